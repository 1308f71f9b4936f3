// The sound drivers on the loopback device (44100 Hz stereo float), each beside a reference:
// - mixing 16 moving 3D voices: cSndDrvDS and cSndDrvEAX3 (reverb, occlusion filters, a
//   transition running) against plain OpenAL making the same calls by hand (voice-seconds mixed
//   per second, ratio driver / reference; target at least 0.9);
// - the EAX 3.0 driver's own frame (Refresh3dSound and 16 x (position + occlusion)) against
//   the same AL calls (target at most 50 us and 1.3x);
// - LoadWave of a 1 MB file, loose and from a stored zip, against libsndfile's sf_read_raw
//   (target at least 0.8 of its throughput);
// - StreamPiece of a one-second 44.1 kHz 16-bit stereo piece, loose and from a deflated zip,
//   against fread plus alBufferData (target at most 1 ms and 1.5x), and PlayStreaming's start
//   (target at most 3 ms).
#define AL_ALEXT_PROTOTYPES
#include "SoundMaker.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/FileManager.h"
#include "platform/DSound.h"
#include "sound/drivers/SndDrvDS.h"
#include "sound/drivers/SndDrvEAX3.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kRate = 44100;
// One sixtieth of a second of sound: 44100 / 735 = 60 frames a second.
constexpr int kFrame = 735;
constexpr int kVoices = 16;

// The data folder: soundmake's files, a 1 MB file, and two zips.
struct tData
{
    std::string m_root;
    cFileManager* m_manager = nullptr;
    tData()
    {
        // mkdtemp overwrites the XXXXXX in place, so the path has to sit in a writable string.
        std::string pattern = (std::filesystem::temp_directory_path() / "zrbench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            abort();
        m_root = pattern;
        // Takes names with backslashes, as the sound calls below use them, and turns them into
        // paths under the data folder: "Sound\Bench\big.wav" lands in data/Sound/Bench/big.wav.
        // The stream is a temporary, so the file is flushed and closed before the lambda returns
        // and the shell commands further down can copy it.
        auto write = [&](const std::string& name, const std::string& bytes) {
            std::string relative = name;
            for (char& c : relative)
                if (c == '\\')
                    c = '/';
            const std::filesystem::path path = std::filesystem::path(m_root) / "data" / relative;
            std::filesystem::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        };
        for (const tMadeFile& file : soundmake::MakeAll())
            write(file.m_name, file.m_bytes);
        // 262144 stereo frames of 16 bits make 262144 x 2 x 2 = 1048576 bytes of samples, the
        // figure the byte rates below are counted with. That is about 5.9 seconds of sound.
        std::vector<int> samples(size_t(262144) * 2);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = int(8000.0 * sin(double(i) * 0.01));
        write("Sound\\Bench\\big.wav", soundmake::Wav(2, kRate, 16, samples));
        const std::string sound = m_root + "/data/Sound/Bench";
        // Needs a shell and the zip tool. The loose copies in z are removed after zipping, so the
        // names z\stored.wav and z\deflated.wav exist as archive entries alone and loading them
        // has to go through a zip. Option -0 stores the bytes as they are, -6 deflates them.
        std::system(("cd '" + m_root + "/data' && mkdir -p z && cp Sound/Bench/big.wav z/stored.wav && "
                     "cp Sound/Bench/big.wav z/deflated.wav && zip -q -0 stored.zip z/stored.wav && "
                     "zip -q -6 deflated.zip z/deflated.wav && rm -r z").c_str());
        m_manager = new cFileManager(".zip", 2, ".kelto");
        m_manager->AddHomeDirectory((m_root + "/data").c_str());
        g_fileManager = m_manager;
    }
    ~tData()
    {
        // The global is cleared before the manager is deleted, so it does not point at a dead
        // object in between.
        g_fileManager = nullptr;
        delete m_manager;
        // With an error code remove_all reports a failure instead of throwing, which would end the
        // program from a destructor.
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }
};

// Builds the folder and sets g_fileManager on the first call; later calls return the same object,
// which lives until the program exits. The benchmarks that call it just for this effect do so
// ahead of their loops, which keeps the setup out of the measured time.
tData& Data()
{
    static tData data;
    return data;
}

// Both sides render into this one buffer. It holds kFrame stereo frames, 1470 floats, so a render
// call may ask for at most kFrame.
std::vector<float> g_out(size_t(kFrame) * 2);

// Where voice v is at frame f: a slow circle around the listener.
void VoicePosition(int v, int f, float* p)
{
    // Neighbouring voices stand 0.39 radians apart, close to a sixteenth of a turn, so the 16
    // voices spread round the whole circle. At 0.01 a frame a full turn takes about 628 frames.
    const float a = float(v) * 0.39f + float(f) * 0.01f;
    p[0] = 5.0f * cosf(a);
    p[1] = 0.5f * float(v % 3);
    p[2] = 5.0f * sinf(a);
}

// --- mixing through the drivers ---

struct tDriverScene
{
    std::unique_ptr<cSndDrvDS> m_driver;
    std::vector<int> m_sounds;
    int m_frame = 0;
    bool m_eax = false;
    explicit tDriverScene(bool eax)
    {
        Data();
        m_eax = eax;
        // The loopback is set before the driver is created, and the destructor turns it off after
        // the driver is gone. Keep that nesting.
        DirectSoundSetLoopback(kRate);
        if (eax)
            m_driver = std::make_unique<cSndDrvEAX3>();
        else
            m_driver = std::make_unique<cSndDrvDS>();
        m_driver->Init(nullptr, 16);
        m_driver->Set5(31, 0);
        if (eax)
        {
            // Frame later passes plain 0 and 1 with the same code 8, not the values returned here,
            // so it relies on these two loads and their order.
            m_driver->Set5(8, m_driver->LoadEnvironment("HALLWAY"));
            m_driver->LoadEnvironment("CAVE");
        }
        const char* names[] = {"Sound\\Ambience\\room1.wav", "Sound\\Ambience\\room2.wav",
                               "Sound\\Ambience\\hum.wav", "Sound\\Ambience\\drips.wav"};
        // Four voices share each file. The handles are kept in voice order because Frame finds the
        // sound of voice v at index v.
        for (int v = 0; v < kVoices; ++v)
        {
            const int s = m_driver->NewSound(names[v % 4], 1, 1, 1);
            m_driver->Set1(s, 1, 1);
            m_driver->Play(s, 0);
            m_sounds.push_back(s);
        }
    }
    ~tDriverScene()
    {
        m_driver.reset();
        DirectSoundSetLoopback(0);
    }
    void Frame(bool render)
    {
        for (int v = 0; v < kVoices; ++v)
        {
            float p[3];
            VoicePosition(v, m_frame, p);
            m_driver->Set4(m_sounds[size_t(v)], 27, p[0], p[1], p[2]);
            // Runs from 0 down to -2999 and starts again, with neighbouring voices 100 apart: in
            // frame 0 voice 3 gets -300. tAlScene::Frame uses the same formula, so the two must be
            // changed together.
            if (m_eax)
                m_driver->Set1(m_sounds[size_t(v)], 9, -((m_frame + v * 100) % 3000));
        }
        // A transition to the other room every 20 frames.
        if (m_eax && m_frame % 20 == 0)
            m_driver->Set5(8, (m_frame / 20) % 2);
        m_driver->Refresh3dSound();
        // Without rendering nothing is mixed, and a frame costs just the parameter calls above.
        if (render)
            DirectSoundRenderLoopback(g_out.data(), kFrame);
        ++m_frame;
    }
};

// --- the same by hand on plain OpenAL ---

struct tAlScene
{
    ALCdevice* m_device = nullptr;
    ALCcontext* m_context = nullptr;
    // Parallel lists indexed by voice. Without eax the two filter lists hold zeros, which the
    // destructor skips.
    std::vector<ALuint> m_sources, m_buffers, m_filters, m_sendFilters;
    ALuint m_slot = 0, m_effect = 0;
    int m_frame = 0;
    bool m_eax = false;
    explicit tAlScene(bool eax)
    {
        m_eax = eax;
        // A loopback device plays nothing by itself; sound is mixed when alcRenderSamplesSOFT asks
        // for it, on the calling thread's request and not at real-time pace.
        m_device = alcLoopbackOpenDeviceSOFT(nullptr);
        // The format has to match g_out, since rendering writes stereo floats straight into it.
        // HRTF is off, so the mix is not burdened with headphone filtering. The closing 0 ends the
        // list.
        const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT,
                                     ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                                     ALC_FREQUENCY, kRate, ALC_HRTF_SOFT, ALC_FALSE,
                                     ALC_MONO_SOURCES, 240, ALC_STEREO_SOURCES, 16, 0};
        m_context = alcCreateContext(m_device, attributes);
        // The al calls that follow act on the current context, so this comes before them.
        alcMakeContextCurrent(m_context);
        alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
        if (eax)
        {
            alGenAuxiliaryEffectSlots(1, &m_slot);
            alGenEffects(1, &m_effect);
            // The type is set first, because the reverb properties Frame changes exist only on an
            // effect of this type.
            alEffecti(m_effect, AL_EFFECT_TYPE, AL_EFFECT_EAXREVERB);
            alAuxiliaryEffectSloti(m_slot, AL_EFFECTSLOT_EFFECT, m_effect);
        }
        // 88200 samples, played as mono at 22050 Hz, last 4 seconds before the loop starts over.
        std::vector<short> data(size_t(kRate) * 2);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = short(3000.0 * sin(double(i) * 0.05));
        for (int v = 0; v < kVoices; ++v)
        {
            ALuint buffer, source, filter = 0, sendFilter = 0;
            alGenBuffers(1, &buffer);
            // Mono matters here: OpenAL does not position stereo buffers in space, and the voices
            // would skip the 3D work being measured.
            alBufferData(buffer, AL_FORMAT_MONO16, data.data(), ALsizei(data.size() * 2), 22050);
            alGenSources(1, &source);
            alSourcei(source, AL_BUFFER, 0);
            // Queueing the buffer makes this a streaming source, and AL_LOOPING then repeats the
            // whole queue.
            alSourceQueueBuffers(source, 1, &buffer);
            alSourcei(source, AL_LOOPING, AL_TRUE);
            // The reference distance keeps its default of 1, so a voice 5 units away plays at 1 /
            // (1 + (5 - 1)) = 0.2 of its gain, well inside this limit.
            alSourcef(source, AL_MAX_DISTANCE, 300.0f);
            if (eax)
            {
                alGenFilters(1, &filter);
                alFilteri(filter, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
                alGenFilters(1, &sendFilter);
                alFilteri(sendFilter, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
                alSource3i(source, AL_AUXILIARY_SEND_FILTER, ALint(m_slot), 0, ALint(sendFilter));
            }
            alSourcePlay(source);
            m_buffers.push_back(buffer);
            m_sources.push_back(source);
            m_filters.push_back(filter);
            m_sendFilters.push_back(sendFilter);
        }
    }
    ~tAlScene()
    {
        alcMakeContextCurrent(m_context);
        for (size_t v = 0; v < m_sources.size(); ++v)
        {
            // Sources go first: a buffer still queued on a source cannot be deleted, nor can an
            // effect slot that a source still sends to.
            alDeleteSources(1, &m_sources[v]);
            alDeleteBuffers(1, &m_buffers[v]);
            if (m_filters[v])
                alDeleteFilters(1, &m_filters[v]);
            if (m_sendFilters[v])
                alDeleteFilters(1, &m_sendFilters[v]);
        }
        if (m_eax)
        {
            alDeleteAuxiliaryEffectSlots(1, &m_slot);
            alDeleteEffects(1, &m_effect);
        }
        // The context is released before it is destroyed, and the device is closed last, once it
        // has no context left.
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(m_context);
        alcCloseDevice(m_device);
    }
    void Frame(bool render)
    {
        for (int v = 0; v < kVoices; ++v)
        {
            float p[3];
            VoicePosition(v, m_frame, p);
            // The driver gets z as it is, while OpenAL's axes are right-handed with -z ahead,
            // hence the changed sign.
            alSource3f(m_sources[size_t(v)], AL_POSITION, p[0], p[1], -p[2]);
            if (m_eax)
            {
                const float occlusion = -float((m_frame + v * 100) % 3000);
                // The occlusion is in hundredths of a decibel, so a gain is 10 to the power of
                // value / 2000. For -2000 the quarter share gives 10^-0.25 = 0.56 overall, the
                // three-quarter share below 10^-0.75 = 0.18 for the high frequencies, and the
                // send's 1.5 share 10^-1.5 = 0.03.
                alFilterf(m_filters[size_t(v)], AL_LOWPASS_GAIN, powf(10.0f, occlusion * 0.25f / 2000.0f));
                alFilterf(m_filters[size_t(v)], AL_LOWPASS_GAINHF, powf(10.0f, occlusion * 0.75f / 2000.0f));
                // A source copies a filter's settings when it is attached, so the filter is
                // attached again after each change; otherwise the new gains would not be heard.
                // The send filter below follows the same rule.
                alSourcei(m_sources[size_t(v)], AL_DIRECT_FILTER, ALint(m_filters[size_t(v)]));
                // The occlusion reaches the reverb send too.
                alFilterf(m_sendFilters[size_t(v)], AL_LOWPASS_GAIN, powf(10.0f, occlusion * 1.5f / 2000.0f));
                alSource3i(m_sources[size_t(v)], AL_AUXILIARY_SEND_FILTER, ALint(m_slot), 0,
                           ALint(m_sendFilters[size_t(v)]));
            }
        }
        if (m_eax)
        {
            // A transition changes the reverb every frame; its pan turns with the listener.
            alEffectf(m_effect, AL_EAXREVERB_DECAY_TIME, 1.0f + float(m_frame % 20) * 0.1f);
            const float pan[3] = {0.0f, 0.0f, 0.0f};
            alEffectfv(m_effect, AL_EAXREVERB_LATE_REVERB_PAN, pan);
            // The slot holds a copy of the effect too, so the new decay time takes hold with this
            // call.
            alAuxiliaryEffectSloti(m_slot, AL_EFFECTSLOT_EFFECT, ALint(m_effect));
        }
        if (render)
            alcRenderSamplesSOFT(m_device, g_out.data(), kFrame);
        ++m_frame;
    }
};

// Makes one of the two scenes before the loop, so that opening devices and loading sounds is not
// timed, and runs one frame of it per iteration.
void Mixing(benchmark::State& state, bool driver, bool eax, bool render)
{
    std::unique_ptr<tDriverScene> d;
    std::unique_ptr<tAlScene> a;
    if (driver)
        d = std::make_unique<tDriverScene>(eax);
    else
        a = std::make_unique<tAlScene>(eax);
    for (auto _ : state)
    {
        if (d)
            d->Frame(render);
        else
            a->Frame(render);
    }
    // An iteration mixes 16 x 735 / 44100 = 0.267 voice-seconds; kIsRate divides the sum by the
    // elapsed time. Unrendered runs mix nothing and get no counter.
    if (render)
        state.counters["voice_s_per_s"] = benchmark::Counter(
            double(kVoices) * kFrame / kRate * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_MixDS(benchmark::State& s) { Mixing(s, true, false, true); }
void BM_MixDSReference(benchmark::State& s) { Mixing(s, false, false, true); }
void BM_MixEAX3(benchmark::State& s) { Mixing(s, true, true, true); }
void BM_MixEAX3Reference(benchmark::State& s) { Mixing(s, false, true, true); }
// The frame pair passes render as false, which leaves the cost of the calls without the mixing.
void BM_FrameEAX3(benchmark::State& s) { Mixing(s, true, true, false); }
void BM_FrameEAX3Reference(benchmark::State& s) { Mixing(s, false, true, false); }
BENCHMARK(BM_MixDS);
BENCHMARK(BM_MixDSReference);
BENCHMARK(BM_MixEAX3);
BENCHMARK(BM_MixEAX3Reference);
BENCHMARK(BM_FrameEAX3);
BENCHMARK(BM_FrameEAX3Reference);

// --- WAV loading ---

void LoadOurs(const char* name)
{
    // LoadWave hands back a buffer that the caller frees, so freeing is part of the measured run,
    // as it is for the vector in LoadSndfile.
    tWaveInfo info;
    uint8_t* data = nullptr;
    const int length = cSndDrvBase::LoadWave(name, &data, &info);
    benchmark::DoNotOptimize(length);
    const char* kTraceName = "LoadOurs";
    if (data)
        SFREE(data);
}

void LoadSndfile()
{
    // libsndfile wants the format field zeroed before opening a file for reading.
    SF_INFO info{};
    SNDFILE* file = sf_open((Data().m_root + "/data/Sound/Bench/big.wav").c_str(), SFM_READ, &info);
    // Two bytes a sample: 262144 x 2 x 2 = 1048576. sf_read_raw copies these bytes without
    // converting them.
    std::vector<char> bytes(size_t(info.frames) * size_t(info.channels) * 2);
    benchmark::DoNotOptimize(sf_read_raw(file, bytes.data(), sf_count_t(bytes.size())));
    sf_close(file);
}

void BM_LoadWaveLoose(benchmark::State& s)
{
    Data();
    for (auto _ : s)
        LoadOurs("Sound\\Bench\\big.wav");
    // Counts the sample bytes and leaves out the file's header.
    s.SetBytesProcessed(int64_t(s.iterations()) * 1048576);
}
void BM_LoadWaveStoredZip(benchmark::State& s)
{
    Data();
    for (auto _ : s)
        LoadOurs("z\\stored.wav");
    s.SetBytesProcessed(int64_t(s.iterations()) * 1048576);
}
void BM_LoadWaveLibsndfile(benchmark::State& s)
{
    Data();
    for (auto _ : s)
        LoadSndfile();
    s.SetBytesProcessed(int64_t(s.iterations()) * 1048576);
}
BENCHMARK(BM_LoadWaveLoose);
BENCHMARK(BM_LoadWaveStoredZip);
BENCHMARK(BM_LoadWaveLibsndfile);

// --- streaming ---

struct tStreamScene
{
    std::unique_ptr<cSndDrvDS> m_driver;
    int m_sound = -1;
    explicit tStreamScene(const char* name)
    {
        Data();
        DirectSoundSetLoopback(kRate);
        m_driver = std::make_unique<cSndDrvDS>();
        m_driver->Init(nullptr, 16);
        m_driver->Set5(31, 0);
        m_sound = m_driver->NewStreamingSound(name, 0, 0);
        m_driver->Play(m_sound, 0);
    }
    ~tStreamScene()
    {
        m_driver.reset();
        DirectSoundSetLoopback(0);
    }
    int Channel() const { return m_driver->SoundRecord(m_sound)->m_channel; }
};

void StreamPieces(benchmark::State& s, const char* name)
{
    tStreamScene scene(name);
    // Looked up once, after the constructor has started the sound, and used for the whole loop.
    const int channel = scene.Channel();
    for (auto _ : s)
    {
        // Called directly, so each iteration writes a piece without waiting for playback to need
        // one. The 64 frames rendered after it are about 1.5 ms of sound, and the reference
        // renders as many.
        scene.m_driver->StreamPiece(channel);
        // Play a little so the ring keeps taking the pieces written.
        DirectSoundRenderLoopback(g_out.data(), 64);
    }
}
void BM_StreamPieceLoose(benchmark::State& s) { StreamPieces(s, "Sound\\Bench\\big.wav"); }
void BM_StreamPieceDeflatedZip(benchmark::State& s) { StreamPieces(s, "z\\deflated.wav"); }
void BM_StreamPieceReference(benchmark::State& s)
{
    // Supplies the device and the current context that the buffer calls below need. It is
    // destroyed after the buffer, which is deleted at the end of the function.
    tAlScene scene(false);
    const std::string path = Data().m_root + "/data/Sound/Bench/big.wav";
    // One second: 44100 frames x 2 channels x 2 bytes.
    std::vector<char> piece(176400);
    ALuint buffer;
    alGenBuffers(1, &buffer);
    for (auto _ : s)
    {
        FILE* f = fopen(path.c_str(), "rb");
        // Skips the 44 bytes of a plain WAV header, so every pass reads the first second of
        // samples.
        fseek(f, 44, SEEK_SET);
        benchmark::DoNotOptimize(fread(piece.data(), 1, piece.size(), f));
        fclose(f);
        // The buffer is not attached to a source, which is what lets it be refilled on each pass.
        alBufferData(buffer, AL_FORMAT_STEREO16, piece.data(), ALsizei(piece.size()), kRate);
        alcRenderSamplesSOFT(scene.m_device, g_out.data(), 64);
    }
    alDeleteBuffers(1, &buffer);
}
BENCHMARK(BM_StreamPieceLoose)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StreamPieceDeflatedZip)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StreamPieceReference)->Unit(benchmark::kMicrosecond);

void BM_PlayStreamingStart(benchmark::State& s)
{
    tStreamScene scene("Sound\\Bench\\big.wav");
    for (auto _ : s)
    {
        // The stop makes the next call a fresh start, and its own cost is included in the time.
        scene.m_driver->Stop(scene.m_sound);
        scene.m_driver->Play(scene.m_sound, 1);
    }
}
BENCHMARK(BM_PlayStreamingStart)->Unit(benchmark::kMicrosecond);

// Best of several timed runs, for the printed ratios.
double Best(const std::function<void()>& run, int count)
{
    double best = 1e30;
    // The fastest of five rounds is kept, since other work on the machine can only lengthen a
    // round. The result is seconds per run: a best round of 0.05 s over 200 runs gives 0.00025.
    for (int round = 0; round < 5; ++round)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i)
            run();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best / count;
}
} // namespace

// Runs the registered benchmarks, then measures the printed ratios separately with Best, in
// wall-clock time. Each scene lives in a block of its own, so one is torn down before the next
// opens its device.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    {
        double ds, ref;
        {
            tDriverScene d(false);
            ds = Best([&] { d.Frame(true); }, 200);
        }
        {
            tAlScene a(false);
            ref = Best([&] { a.Frame(true); }, 200);
        }
        // Throughput is the inverse of time, so the reference's time stands on top: 0.09 ms
        // against the driver's 0.10 ms prints 0.900.
        printf("Mixing 16 voices, DS driver / plain OpenAL throughput = %.3f (%.0f voice-s/s)\n",
               ref / ds, kVoices * double(kFrame) / kRate / ds);
        double eax, eaxRef, frame, frameRef;
        {
            tDriverScene d(true);
            eax = Best([&] { d.Frame(true); }, 200);
            // Goes on with the same scene and its frame counter. The shorter unrendered frames get
            // more runs per round.
            frame = Best([&] { d.Frame(false); }, 1000);
        }
        {
            tAlScene a(true);
            eaxRef = Best([&] { a.Frame(true); }, 200);
            frameRef = Best([&] { a.Frame(false); }, 1000);
        }
        printf("Mixing 16 voices, EAX 3.0 driver / plain OpenAL throughput = %.3f (%.0f voice-s/s)\n",
               eaxRef / eax, kVoices * double(kFrame) / kRate / eax);
        // This one is a ratio of times, the other way up from the throughputs: below 1 the driver
        // is the faster.
        printf("EAX 3.0 frame: %.1f us, driver / reference time = %.3f\n", frame * 1e6,
               frame / frameRef);
    }
    {
        Data();
        const double loose = Best([] { LoadOurs("Sound\\Bench\\big.wav"); }, 20);
        const double zipped = Best([] { LoadOurs("z\\stored.wav"); }, 20);
        const double sndfile = Best(LoadSndfile, 20);
        // Again the reference's time is divided by ours, so a figure above 1 means LoadWave is
        // faster than libsndfile.
        printf("LoadWave 1 MB: loose / libsndfile throughput = %.3f, stored zip / libsndfile = %.3f\n",
               sndfile / loose, sndfile / zipped);
    }
    benchmark::Shutdown();
    return 0;
}
