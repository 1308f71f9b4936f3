/*
 * Gives sound tests surroundings they control: a file manager over a temporary folder, a log that
 * can be read back, a tick clock that moves when told and a loopback sound device. Each scope
 * class changes process-wide state in its constructor or in Mount and undoes that in its
 * destructor, so keep only one log capture, loopback or tick scope alive at a time. WAV bytes are
 * built up from Put16 and Put32 through Chunk to WavBytes. The interleaved stereo from Render goes
 * into Rms, CrossingRate or DecayTime20.
 */
#include "SoundTestSupport.h"

#include "SoundMaker.h"

#include "foundation/debug/Log.h"
#include "foundation/file/FileManager.h"
#include "platform/DSound.h"
#include "platform/Time.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace soundtest
{
namespace
{
// Guards both the pointer and the string behind it, as lines may be logged on another thread while
// a test reads.
std::mutex g_captureMutex;
// Null while no capture is alive; the hook then drops the text.
std::string* g_captured = nullptr;

int CaptureHook(const char* text)
{
    std::lock_guard<std::mutex> lock(g_captureMutex);
    if (g_captured)
        g_captured->append(text);
    return 1;
}

// Atomic, so code that reads ticks on another thread can run while the test moves the clock.
std::atomic<uint32_t> g_now{1000};

uint32_t TestTicks()
{
    return g_now.load();
}

// Low byte first, as RIFF stores numbers, whatever the host's order: 0x1234 gives 34 12.
void Put16(std::string& s, uint16_t v)
{
    s.push_back(char(v & 0xFF));
    s.push_back(char(v >> 8));
}

void Put32(std::string& s, uint32_t v)
{
    Put16(s, uint16_t(v & 0xFFFF));
    Put16(s, uint16_t(v >> 16));
}
}

cDataHome::cDataHome() : m_root(m_dir.File("data"))
{
    std::filesystem::create_directories(m_root);
    // Saved once here and not in Mount, so mounting again cannot mistake our own manager for the
    // previous one.
    m_saved = g_fileManager;
}

cDataHome::~cDataHome()
{
    // The global goes back before the delete, so it never points at a freed manager.
    g_fileManager = m_saved;
    delete m_manager;
}

std::string cDataHome::PathOf(const std::string& name) const
{
    std::string relative = name;
    for (char& c : relative)
        if (c == '\\')
            c = '/';
    return m_root + "/" + relative;
}

void cDataHome::Write(const std::string& name, const std::string& bytes)
{
    const std::string path = PathOf(name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

void cDataHome::Mount()
{
    // Same order as in the destructor; on the first Mount there is nothing to delete.
    g_fileManager = m_saved;
    delete m_manager;
    m_manager = new cFileManager(".zip", 2, ".kelto");
    m_manager->AddHomeDirectory(m_root.c_str());
    g_fileManager = m_manager;
}

cLogCapture::cLogCapture()
{
    {
        std::lock_guard<std::mutex> lock(g_captureMutex);
        // The string is there before the hook is set, so the first line is already kept.
        g_captured = new std::string;
    }
    // The log takes its own lock before calling the hook: never the other way round.
    SetLogHook(CaptureHook);
}

cLogCapture::~cLogCapture()
{
    SetLogHook(nullptr);
    std::lock_guard<std::mutex> lock(g_captureMutex);
    delete g_captured;
    g_captured = nullptr;
}

bool cLogCapture::Contains(const std::string& text) const
{
    return Text().find(text) != std::string::npos;
}

int cLogCapture::Count(const std::string& text) const
{
    const std::string all = Text();
    int count = 0;
    // Moves on by one character, so overlapping matches count: "aa" is found twice in "aaa".
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1))
        ++count;
    return count;
}

std::string cLogCapture::Text() const
{
    // Returns a copy, because the string may grow once the lock is released.
    std::lock_guard<std::mutex> lock(g_captureMutex);
    return g_captured ? *g_captured : std::string();
}

std::string Chunk(const char id[4], const std::string& body)
{
    std::string s(id, 4);
    Put32(s, uint32_t(body.size()));
    s += body;
    // The pad keeps the next chunk on an even offset and is not in the size field: a 3-byte body
    // stores 3 and takes 12 bytes.
    if (body.size() & 1)
        s.push_back('\0');
    return s;
}

std::string SmplChunk(uint32_t start, uint32_t end, uint32_t playCount)
{
    std::string body;
    const uint32_t header[9] = {0, 0, 45351, 60, 0, 0, 0, 1, 0};
    for (uint32_t v : header)
        Put32(body, v);
    // The loop follows 36 header bytes, so start, end and play count lie at body offsets 44, 48
    // and 56.
    const uint32_t loop[6] = {0, 0, start, end, 0, playCount};
    for (uint32_t v : loop)
        Put32(body, v);
    return Chunk("smpl", body);
}

std::string WavBytes(int channels, int rate, int bits, const std::vector<int>& samples,
                     const std::string& extraChunks)
{
    std::string format;
    const int align = channels * bits / 8;
    Put16(format, 1);
    Put16(format, uint16_t(channels));
    Put32(format, uint32_t(rate));
    Put32(format, uint32_t(rate * align));
    Put16(format, uint16_t(align));
    Put16(format, uint16_t(bits));
    std::string data;
    for (int s : samples)
    {
        if (bits == 8)
            data.push_back(char(uint8_t(s)));
        else
            Put16(data, uint16_t(int16_t(s)));
    }
    std::string body = "WAVE" + Chunk("fmt ", format) + Chunk("data", data) + extraChunks;
    std::string file = "RIFF";
    // Counts all but the first 8 bytes: with 4 data bytes and no extras it is 4 + 24 + 12 = 40 in
    // a file of 48.
    Put32(file, uint32_t(body.size()));
    return file + body;
}

std::string ToneWav(double frequency, double seconds, int rate, double amplitude)
{
    std::vector<int> samples(size_t(seconds * rate));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int(lround(32767.0 * amplitude * sin(2.0 * M_PI * frequency * double(i) / rate)));
    return WavBytes(1, rate, 16, samples);
}

cLoopback::cLoopback(int rate) : m_rate(rate)
{
    DirectSoundSetLoopback(rate);
}

cLoopback::~cLoopback()
{
    DirectSoundSetLoopback(0);
}

std::vector<float> cLoopback::Render(int frames)
{
    std::vector<float> out(size_t(frames) * 2);
    if (!DirectSoundRenderLoopback(out.data(), frames))
        return {};
    return out;
}

tLevel Rms(const std::vector<float>& stereo, size_t firstFrame, size_t frames)
{
    tLevel r;
    const size_t total = stereo.size() / 2;
    // SIZE_MAX is taken apart because adding firstFrame to it would wrap round.
    const size_t end = frames == SIZE_MAX ? total : std::min(total, firstFrame + frames);
    if (end <= firstFrame)
        return r;
    for (size_t i = firstFrame; i < end; ++i)
    {
        r.m_left += double(stereo[2 * i]) * stereo[2 * i];
        r.m_right += double(stereo[2 * i + 1]) * stereo[2 * i + 1];
    }
    r.m_left = sqrt(r.m_left / double(end - firstFrame));
    r.m_right = sqrt(r.m_right / double(end - firstFrame));
    return r;
}

double CrossingRate(const std::vector<float>& stereo, int rate)
{
    const size_t frames = stereo.size() / 2;
    int crossings = 0;
    // A sine crosses twice a cycle, so 440 Hz gives about 880. Zero counts as positive.
    for (size_t i = 1; i < frames; ++i)
        if ((stereo[2 * i - 2] < 0.0f) != (stereo[2 * i] < 0.0f))
            ++crossings;
    return frames ? double(crossings) * rate / double(frames) : 0.0;
}

cTickScope::cTickScope(uint32_t start)
{
    g_now = start;
    SetTickSource(TestTicks);
}

cTickScope::~cTickScope()
{
    SetTickSource(nullptr);
}

void cTickScope::Set(uint32_t now)
{
    g_now = now;
}

void cTickScope::Advance(uint32_t milliseconds)
{
    g_now += milliseconds;
}

uint32_t cTickScope::Now()
{
    return g_now.load();
}

const std::vector<tMadeFile>& MadeFiles()
{
    static const std::vector<tMadeFile> files = soundmake::MakeAll();
    return files;
}

void WriteMadeFiles(cDataHome& home)
{
    for (const tMadeFile& file : MadeFiles())
        home.Write(file.m_name, file.m_bytes);
}

std::string FixturePath(const std::string& name)
{
    return std::string(ZR_TEST_DATA_DIR) + "/sound/data/" + name;
}

// The time from -5 dB to -25 dB of the tail's backward-integrated energy (the decay of 20 dB).
double DecayTime20(const std::vector<float>& stereo, int rate, size_t skipFrames)
{
    const size_t frames = stereo.size() / 2;
    // energy[i] is the sum of squares of both channels from frame i to the end; the extra last
    // slot is the zero the sum starts from.
    std::vector<double> energy(frames + 1, 0.0);
    for (size_t i = frames; i-- > skipFrames;)
        energy[i] = energy[i + 1] + double(stereo[2 * i]) * stereo[2 * i] +
                    double(stereo[2 * i + 1]) * stereo[2 * i + 1];
    const double total = energy[skipFrames];
    if (total <= 0.0)
        return 0.0;
    size_t at5 = 0, at25 = 0;
    for (size_t i = skipFrames; i < frames; ++i)
    {
        // The tiny addend keeps log10 finite where the tail is pure silence.
        const double db = 10.0 * log10(energy[i] / total + 1e-30);
        if (!at5 && db <= -5.0)
            at5 = i;
        if (!at25 && db <= -25.0)
        {
            at25 = i;
            break;
        }
    }
    return double(at25 - at5) / rate;
}

} // namespace soundtest
