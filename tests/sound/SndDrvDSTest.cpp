// The DirectSound driver on the loopback device: waves and channels, the parameter table, the
// levels it renders, and streaming checked on the rendered samples of the ramp-coded music.

#include "SoundMaker.h"
#include "SoundTestSupport.h"

#include "platform/Md5.h"
#include "platform/OpenAL.h"
#include "sound/drivers/SndDrvDS.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

using namespace soundtest;

namespace
{
// Runs of equal codes: the music's left channel names the block of 256 frames playing.
struct tRun
{
    int m_code; // block, or -1 for silence, -2 for anything else
    int m_frames;
};

int Decode(float left)
{
    const double v = double(left) * 32768.0 / soundmake::kCodeStep;
    const long code = lround(v);
    if (fabs(v - double(code)) > 0.01)
        return -2;
    return int(code) - 1;
}

void AppendRuns(std::vector<tRun>& runs, const std::vector<float>& stereo)
{
    for (size_t i = 0; i < stereo.size(); i += 2)
    {
        const int code = Decode(stereo[i]);
        if (!runs.empty() && runs.back().m_code == code)
            ++runs.back().m_frames;
        else
            runs.push_back({code, 1});
    }
}

// The blocks a given play order should give, one run each.
std::vector<int> Blocks(std::initializer_list<std::pair<int, int>> ranges)
{
    std::vector<int> blocks;
    for (const auto& r : ranges)
        for (int b = r.first; b < r.second; ++b)
            blocks.push_back(b);
    return blocks;
}

std::string Md5Hex(const std::string& bytes)
{
    tMD5Context context;
    MD5Init(&context);
    MD5Update(&context, bytes.data(), bytes.size());
    uint8_t digest[16];
    MD5Final(digest, &context);
    char text[33];
    for (int i = 0; i < 16; ++i)
        snprintf(text + 2 * i, 3, "%02x", digest[i]);
    return text;
}

class DriverDS : public testing::Test
{
protected:
    void SetUp() override
    {
        WriteMadeFiles(m_home);
    }
    void TearDown() override
    {
        m_driver.reset();
        DirectSoundTestSetHw3DBuffers(-1);
        DirectSoundTestSetNoEfx(0);
    }

    // Mounts the home and opens the driver on the loopback device.
    void Open(int rate = 44100)
    {
        m_home.Mount();
        m_loopback = std::make_unique<cLoopback>(rate);
        m_driver = std::make_unique<cSndDrvDS>();
        ASSERT_EQ(m_driver->Init(nullptr, 16), 1);
        ASSERT_EQ(m_driver->m_deviceCount, 1);
        EXPECT_STREQ(m_driver->m_deviceName[0], "Loopback");
        ASSERT_EQ(m_driver->Set5(31, 0), 1);
    }

    // Frames of 60 Hz at the loopback rate, with the driver's refresh after each.
    std::vector<float> Frames(int count, int frameLength)
    {
        std::vector<float> all;
        for (int i = 0; i < count; ++i)
        {
            std::vector<float> out = m_loopback->Render(frameLength);
            all.insert(all.end(), out.begin(), out.end());
            m_driver->Refresh3dSound();
        }
        return all;
    }

    tLevel SteadyLevel(int sound)
    {
        m_driver->Refresh3dSound();
        m_loopback->Render(2048);
        return Rms(m_loopback->Render(8192));
    }

    cDataHome m_home;
    std::unique_ptr<cLoopback> m_loopback;
    std::unique_ptr<cSndDrvDS> m_driver;
};
}

TEST(SoundMake, TheBuiltSoundsMatchTheListAndTheGenerators)
{
    std::ifstream list(ZR_SOUNDMAKE_LIST);
    ASSERT_TRUE(list.good());
    std::map<std::string, std::string> expected;
    // "hash  path": a path may hold blanks ("Sound/radio/m/all clear.wav").
    std::string line;
    while (std::getline(list, line))
        if (line.size() > 34 && line.compare(32, 2, "  ") == 0)
            expected[line.substr(34)] = line.substr(0, 32);
    ASSERT_GE(expected.size(), 30u);
    const std::vector<tMadeFile>& made = MadeFiles();
    EXPECT_EQ(made.size(), expected.size());
    for (const tMadeFile& file : made)
    {
        std::string relative = file.m_name;
        for (char& c : relative)
            if (c == '\\')
                c = '/';
        ASSERT_TRUE(expected.count(relative)) << relative;
        EXPECT_EQ(Md5Hex(file.m_bytes), expected[relative]) << relative;
        std::ifstream built(std::string(ZR_DEMO_DATA) + "/" + relative, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(built)),
                                std::istreambuf_iterator<char>());
        EXPECT_EQ(Md5Hex(bytes), expected[relative]) << "built " << relative;
    }
}

TEST_F(DriverDS, WavesAreSharedByExactNameAndCounted)
{
    Open();
    cSndDrvDS& d = *m_driver;
    const int a = d.NewSound("Sound\\Fx\\click.wav", 1, 0, 1);
    const int b = d.NewSound("Sound\\Fx\\click.wav", 1, 1, 1);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_NE(a, b);
    const int wave = d.SoundRecord(a)->m_wave;
    EXPECT_EQ(d.SoundRecord(b)->m_wave, wave);
    EXPECT_EQ(d.WaveRecord(wave)->m_references, 2);
    const int length = d.WaveRecord(wave)->m_length;
    EXPECT_EQ(d.m_loadedWaveBytes, length);
    EXPECT_EQ(d.m_soundCount, 2);
    // Another case of letters is another wave.
    const int c = d.NewSound("Sound\\FX\\click.wav", 1, 0, 1);
    ASSERT_GE(c, 0);
    EXPECT_NE(d.SoundRecord(c)->m_wave, wave);
    EXPECT_EQ(d.m_loadedWaveBytes, 2 * length);
    d.ReleaseSound(a);
    EXPECT_EQ(d.WaveRecord(wave)->m_references, 1);
    d.ReleaseSound(b);
    EXPECT_EQ(d.WaveRecord(wave), nullptr);
    EXPECT_EQ(d.m_loadedWaveBytes, length);
    EXPECT_EQ(d.m_soundCount, 1);
    EXPECT_EQ(d.NewSound("Sound\\Fx\\missing.wav", 1, 0, 1), -1);
    EXPECT_EQ(d.NewStreamingSound("Sound\\Music\\missing.wav", 0, 0), -1);
    EXPECT_EQ(d.Play(511, 0), 0);
    EXPECT_EQ(d.Play(-1, 0), 0);
    d.ReleaseSound(400); // nothing there: ignored
    EXPECT_EQ(d.m_soundCount, 1);
    // Durations: the wave's length over its byte rate; none for streams.
    float duration = -1.0f;
    EXPECT_EQ(d.Get2(c, 24, &duration), 1);
    EXPECT_FLOAT_EQ(duration, float(length) / 44100.0f);
    const int stream = d.NewStreamingSound("Sound\\Music\\demo.wav", 0, 0);
    EXPECT_EQ(d.Get2(stream, 24, &duration), 1);
    EXPECT_EQ(duration, 0.0f);
}

TEST_F(DriverDS, ChannelsAreTakenOverByPriority)
{
    DirectSoundTestSetHw3DBuffers(1);
    Open();
    cSndDrvDS& d = *m_driver;
    ASSERT_EQ(d.ChannelCount(), 1);
    const int a = d.NewSound("Sound\\Ambience\\room1.wav", 10, 0, 1);
    const int b = d.NewSound("Sound\\Ambience\\room2.wav", 10, 0, 1);
    const int low = d.NewSound("Sound\\Ambience\\hum.wav", 5, 0, 1);
    d.Set1(a, 1, 1);
    ASSERT_EQ(d.Play(a, 0), 1);
    EXPECT_EQ(d.SoundState(a), 3);
    // A lower priority cannot take a playing channel; equal or higher can.
    EXPECT_EQ(d.Play(low, 0), 0);
    ASSERT_EQ(d.Play(b, 0), 1);
    EXPECT_EQ(d.SoundState(a), 4);
    EXPECT_EQ(d.SoundState(b) & 1, 1);
    // A stopped sound keeps its channel but anyone may take it.
    d.Stop(b);
    EXPECT_EQ(d.SoundState(b), 0);
    ASSERT_EQ(d.Play(low, 0), 1);
    EXPECT_EQ(d.SoundState(b), 0); // taken while idle: not marked terminated
    EXPECT_EQ(d.SoundRecord(b)->m_channel, -1);
    // A new start of the terminated sound takes the channel back (priority 10 over 5).
    ASSERT_EQ(d.Play(a, 0), 1);
    EXPECT_EQ(d.SoundState(a) & 1, 1);
    EXPECT_EQ(d.SoundState(low), 4);

    // A streaming channel is never taken, whatever the priorities.
    const int stream = d.NewStreamingSound("Sound\\Music\\demo.wav", 0, 0);
    d.Stop(a);
    ASSERT_EQ(d.Play(stream, 0), 1);
    EXPECT_EQ(d.SoundState(stream) & 1, 1);
    d.Set1(a, 3, 100000);
    EXPECT_EQ(d.Play(a, 0), 0);
    EXPECT_EQ(d.SoundState(stream) & 1, 1);
}

TEST_F(DriverDS, AStoppedLowPrioritySoundGoesBeforeAPlayingOne)
{
    DirectSoundTestSetHw3DBuffers(2);
    Open();
    cSndDrvDS& d = *m_driver;
    const int stopped = d.NewSound("Sound\\Ambience\\room1.wav", 3, 0, 1);
    const int playing = d.NewSound("Sound\\Ambience\\room2.wav", 1, 0, 1);
    const int fresh = d.NewSound("Sound\\Ambience\\hum.wav", 2, 0, 1);
    d.Set1(stopped, 1, 1);
    d.Set1(playing, 1, 1);
    d.Play(stopped, 0);
    d.Play(playing, 0);
    d.Stop(stopped);
    ASSERT_EQ(d.Play(fresh, 0), 1);
    EXPECT_EQ(d.SoundRecord(stopped)->m_channel, -1);
    EXPECT_EQ(d.SoundState(stopped), 0);
    EXPECT_EQ(d.SoundState(playing), 3);
}

TEST_F(DriverDS, DevicesWithoutHardwareBuffersGetSixteenSoftwareChannels)
{
    DirectSoundTestSetNoEfx(1);
    Open();
    EXPECT_EQ(m_driver->ChannelCount(), 16);
    const int a = m_driver->NewSound("Sound\\Fx\\click.wav", 1, 1, 1);
    ASSERT_EQ(m_driver->Play(a, 0), 1);
    EXPECT_EQ(m_driver->ChannelRecord(m_driver->SoundRecord(a)->m_channel)->m_buffer->Algorithm(),
              DS3DALG_NO_VIRTUALIZATION);
}

TEST_F(DriverDS, AStoppedSoundKeepsItsBufferAndItsPosition)
{
    Open();
    cSndDrvDS& d = *m_driver;
    const int a = d.NewSound("Sound\\Test\\tone1k.wav", 1, 0, 1);
    ASSERT_EQ(d.Play(a, 0), 1);
    m_loopback->Render(1000);
    d.Stop(a);
    const int buffers = AlBuffersCreated();
    float position = 0.0f;
    d.Get2(a, 23, &position);
    EXPECT_FLOAT_EQ(position, 2000.0f / 88200.0f);
    // Set2 id 23 and a start without restart: from there, and again next time.
    EXPECT_EQ(d.Set2(a, 23, 0.5f), 1);
    ASSERT_EQ(d.Play(a, 0), 1);
    EXPECT_EQ(AlBuffersCreated(), buffers);
    d.Get2(a, 23, &position);
    EXPECT_FLOAT_EQ(position, 0.5f);
    m_loopback->Render(441);
    d.Stop(a);
    d.Play(a, 0);
    d.Get2(a, 23, &position);
    EXPECT_FLOAT_EQ(position, 0.5f);
    // A restart begins at 0 and forgets the start position.
    d.Play(a, 1);
    d.Get2(a, 23, &position);
    EXPECT_FLOAT_EQ(position, 0.0f);
    EXPECT_FLOAT_EQ(d.SoundRecord(a)->m_startPosition, 0.0f);
    // Start positions land on a sample frame: a third of 88200 bytes is 29400, of 88199...
    d.Set2(a, 23, 1.0f / 3.0f + 1e-6f);
    d.Play(a, 0);
    DWORD cursor = 0;
    d.ChannelRecord(d.SoundRecord(a)->m_channel)->m_buffer->GetCurrentPosition(&cursor, nullptr);
    EXPECT_EQ(cursor % 2, 0u);
    // Play of a playing sound starts it again from its start position.
    m_loopback->Render(100);
    d.Set2(a, 23, 0.0f);
    d.Play(a, 0);
    d.Get2(a, 23, &position);
    EXPECT_FLOAT_EQ(position, 0.0f);
}

TEST_F(DriverDS, TheParameterTable)
{
    Open();
    cSndDrvDS& d = *m_driver;
    const int flat = d.NewSound("Sound\\Test\\tone1k.wav", 1, 0, 1);
    const int spatial = d.NewSound("Sound\\Test\\tone1k.wav", 1, 1, 1);
    // Start positions are clamped; a value that is not a number becomes 0.
    struct
    {
        float m_in, m_stored;
    } positions[] = {{-0.5f, 0.0f}, {2.0f, 1.0f}, {0.25f, 0.25f}, {NAN, 0.0f}};
    for (const auto& p : positions)
    {
        EXPECT_EQ(d.Set2(flat, 23, p.m_in), 1);
        EXPECT_EQ(d.SoundRecord(flat)->m_startPosition, p.m_stored);
    }
    // 2D sounds have no mode, position or velocity.
    EXPECT_EQ(d.Set1(flat, 4, 1), 0);
    EXPECT_EQ(d.Set4(flat, 27, 1, 2, 3), 0);
    EXPECT_EQ(d.Set3(flat, 28, nullptr), 0);
    EXPECT_EQ(d.Set1(spatial, 4, 1), 1);
    EXPECT_EQ(d.SoundRecord(spatial)->m_3d->dwMode, DWORD(DS3DMODE_HEADRELATIVE));
    const cVector3 v(4, 5, 6);
    EXPECT_EQ(d.Set3(spatial, 28, &v), 1);
    EXPECT_EQ(d.SoundRecord(spatial)->m_3d->vVelocity.z, 6.0f);
    EXPECT_EQ(d.Set2(spatial, 25, 2.0f), 1);
    EXPECT_EQ(d.Set2(spatial, 26, 50.0f), 1);
    EXPECT_EQ(d.SoundRecord(spatial)->m_3d->flMinDistance, 2.0f);
    EXPECT_EQ(d.SoundRecord(spatial)->m_3d->flMaxDistance, 50.0f);
    // Occlusion: trunc(value x 0.9f) after the floor of -8000.
    struct
    {
        int m_in, m_stored;
    } occlusions[] = {{-8000, -7199}, {-100, -89}, {-9000, -7199}, {0, 0}, {-1000, -899}};
    for (const auto& o : occlusions)
    {
        EXPECT_EQ(d.Set1(flat, 9, o.m_in), 1);
        EXPECT_EQ(d.SoundRecord(flat)->m_occlusion, o.m_stored) << o.m_in;
    }
    EXPECT_EQ(d.SetOcclusion(300, -100), 0); // an invalid handle
    // A playing sound gets volume + occlusion, not below -10000.
    d.Set1(flat, 2, -9000);
    d.Set1(flat, 9, -8000);
    d.Set2(flat, 23, 0.0f);
    ASSERT_EQ(d.Play(flat, 0), 1);
    LONG volume = 0;
    d.ChannelRecord(d.SoundRecord(flat)->m_channel)->m_buffer->GetVolume(&volume);
    EXPECT_EQ(volume, -10000);
    int value = 0;
    EXPECT_EQ(d.Get1(flat, 2, &value), 1);
    EXPECT_EQ(value, -9000);
    EXPECT_EQ(d.Get1(400, 2, &value), 0);
    EXPECT_EQ(d.Get1(flat, 6, &value), 1);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(d.Get1(0, 13, &value), 1);
    EXPECT_EQ(value, 10);
    // Get3 id 17 counts the buffers really playing; its result is 0 all the same.
    value = -1;
    EXPECT_EQ(d.Get3(17, &value), 0);
    EXPECT_EQ(value, 1);
    d.Stop(flat);
    EXPECT_EQ(d.Get3(17, &value), 0);
    EXPECT_EQ(value, 0);
    // Unknown ids are accepted and change nothing.
    EXPECT_EQ(d.Set1(flat, 77, 5), 1);
    EXPECT_EQ(d.Set2(flat, 77, 5.0f), 1);
    EXPECT_EQ(d.Set5(77, 5), 1);
    EXPECT_EQ(d.Set6(3, 1.0f), 1);
    EXPECT_EQ(d.Set1(999, 2, 0), 0);
    EXPECT_EQ(d.LoadEnvironment("Hall"), 0);
}

TEST_F(DriverDS, TheMasterVolumeWaitsForTheDevice)
{
    m_home.Mount();
    cLoopback loopback(44100);
    cSndDrvDS driver;
    ASSERT_EQ(driver.Init(nullptr, 16), 1);
    EXPECT_EQ(driver.Set5(2, -602), 1);
    int master = 0;
    EXPECT_EQ(driver.Get3(2, &master), 1);
    EXPECT_EQ(master, -602);
    EXPECT_EQ(driver.Set5(31, 5), 0); // no such device
    ASSERT_EQ(driver.Set5(31, 0), 1);
    EXPECT_EQ(driver.Set5(31, 0), 0); // already open
    const int a = driver.NewSound("Sound\\Test\\tone1k.wav", 1, 0, 1);
    driver.Set1(a, 1, 1);
    driver.Play(a, 0);
    loopback.Render(1024);
    const double half = Rms(loopback.Render(4410)).m_left;
    driver.Set5(2, 0);
    loopback.Render(1024);
    const double full = Rms(loopback.Render(4410)).m_left;
    EXPECT_NEAR(half / full, 0.5, 0.0025);
}

TEST_F(DriverDS, LevelsPanningAndDistanceThroughTheDriver)
{
    Open();
    cSndDrvDS& d = *m_driver;
    const int a = d.NewSound("Sound\\Test\\tone1k.wav", 1, 1, 1);
    d.Set1(a, 1, 1);
    d.Set8(29, 0, 0, 1);
    d.Set8(30, 0, 1, 0);
    d.Set4(a, 27, 0, 0, 1);
    ASSERT_EQ(d.Play(a, 0), 1);
    const double reference = SteadyLevel(a).m_left;
    for (int mB : {-602, -1500})
    {
        d.Set1(a, 2, mB);
        EXPECT_NEAR(SteadyLevel(a).m_left / reference, pow(10.0, mB / 2000.0),
                    0.005 * pow(10.0, mB / 2000.0));
    }
    d.Set1(a, 2, 0);
    // The occlusion of this driver is a volume: -4350 x 0.9 truncated.
    d.Set1(a, 9, -4350);
    EXPECT_NEAR(SteadyLevel(a).m_left / reference, pow(10.0, -3914 / 2000.0), 0.005);
    d.Set1(a, 9, 0);
    // Right of the listener, then the listener turned round.
    d.Set4(a, 27, 1, 0, 0);
    tLevel right = SteadyLevel(a);
    EXPECT_LT(right.m_left / right.m_right, 0.05);
    d.Set8(29, 0, 0, -1);
    tLevel left = SteadyLevel(a);
    EXPECT_LT(left.m_right / left.m_left, 0.05);
    d.Set8(29, 0, 0, 1);
    // min/d between the distances (applied at the next start), flat beyond the maximum.
    d.Set2(a, 25, 2.0f);
    d.Set2(a, 26, 40.0f);
    d.Set4(a, 27, 0, 0, 2);
    d.Play(a, 0);
    const double at2 = SteadyLevel(a).m_left;
    for (float distance : {5.0f, 20.0f, 40.0f, 80.0f})
    {
        d.Set4(a, 27, 0, 0, distance);
        const double expected = 2.0 / std::min(distance, 40.0f);
        EXPECT_NEAR(SteadyLevel(a).m_left / at2, expected, 0.01 * expected) << distance;
    }
    // Head-relative sounds stay where they are when the listener walks.
    d.Set1(a, 4, 1);
    d.Set4(a, 27, 0, 0, 5);
    const double relative = SteadyLevel(a).m_left;
    d.Set8(27, 30, 0, 30);
    EXPECT_NEAR(SteadyLevel(a).m_left / relative, 1.0, 0.002);
    // The DS driver gives pitch no effect.
    d.Set4(a, 27, 0, 0, 2);
    d.Set2(a, 5, 2.0f);
    m_loopback->Render(1024);
    EXPECT_NEAR(CrossingRate(m_loopback->Render(22050), 44100), 2000.0, 20.0);
}

// --- Streaming ---

TEST_F(DriverDS, AStreamPlaysIntroLoopThreeTimesOutroThenSilenceAndFreesItsChannel)
{
    Open(soundmake::kMusicRate);
    cSndDrvDS& d = *m_driver;
    const int s = d.NewStreamingSound("Sound\\Music\\demo.wav", 0, 0);
    ASSERT_GE(s, 0);
    ASSERT_EQ(d.Play(s, 0), 1);
    // No latency: the first frame rendered is the file's first sample.
    std::vector<tRun> runs;
    AppendRuns(runs, m_loopback->Render(1));
    ASSERT_EQ(runs[0].m_code, 0);
    int freedAfter = -1;
    int frames = 1;
    for (int i = 0; i < 60 * 16 && freedAfter < 0; ++i)
    {
        AppendRuns(runs, m_loopback->Render(368));
        frames += 368;
        d.Refresh3dSound();
        if (d.SoundRecord(s)->m_channel < 0)
            freedAfter = frames;
    }
    const std::vector<int> expected = Blocks({{0, 450}, {200, 450}, {200, 450}, {450, 689}});
    ASSERT_GE(runs.size(), expected.size() + 1);
    for (size_t i = 0; i < expected.size(); ++i)
    {
        ASSERT_EQ(runs[i].m_code, expected[i]) << "run " << i;
        EXPECT_EQ(runs[i].m_frames, i == 0 ? 256 : 256) << "run " << i;
    }
    EXPECT_EQ(runs[expected.size()].m_code, -1); // then silence
    // The channel goes one half after the last data began to play: the data ends within the
    // last piece, so it is freed within two pieces (44100 frames) of the end of the data.
    const int endOfData = int(expected.size()) * 256;
    ASSERT_GT(freedAfter, endOfData);
    EXPECT_LE(freedAfter, endOfData + 2 * soundmake::kMusicRate + 368);
    EXPECT_EQ(d.SoundState(s), 0);
}

TEST_F(DriverDS, ParameterThirtyNineEndsTheSampleLoop)
{
    Open(soundmake::kMusicRate);
    cSndDrvDS& d = *m_driver;
    const int s = d.NewStreamingSound("Sound\\Music\\demo.wav", 0, 0);
    ASSERT_EQ(d.Play(s, 0), 1);
    std::vector<tRun> runs;
    for (int i = 0; i < 60 * 10; ++i)
    {
        AppendRuns(runs, m_loopback->Render(368));
        d.Refresh3dSound();
        if (i == 60)
        {
            EXPECT_EQ(d.Set1(s, 39, 0), 1); // one second in: the reading is before the loop end
        }
    }
    const std::vector<int> expected = Blocks({{0, 689}});
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(runs[i].m_code, expected[i]) << "run " << i;
}

TEST_F(DriverDS, ALoopingStreamWrapsWithoutAGap)
{
    Open(soundmake::kMusicRate);
    cSndDrvDS& d = *m_driver;
    const int s = d.NewStreamingSound("Sound\\Music\\demo.wav", 0, 0);
    d.Set1(s, 1, 1);
    ASSERT_EQ(d.Play(s, 0), 1);
    std::vector<tRun> runs;
    int refills = 0, half = 0;
    // 30 seconds at 60 frames a second.
    for (int i = 0; i < 60 * 30; ++i)
    {
        AppendRuns(runs, m_loopback->Render(368));
        d.Refresh3dSound();
        const tDSChannel* channel = d.ChannelRecord(d.SoundRecord(s)->m_channel);
        ASSERT_NE(channel, nullptr);
        if (channel->m_streaming->m_half != half)
        {
            half = channel->m_streaming->m_half;
            ++refills;
        }
    }
    // One refill a second of audio.
    EXPECT_NEAR(refills, 30, 1);
    const std::vector<int> pass = Blocks({{0, 450}, {200, 450}, {200, 450}, {450, 689}});
    size_t at = 0;
    for (size_t i = 0; i + 1 < runs.size(); ++i)
    {
        ASSERT_EQ(runs[i].m_code, pass[at]) << "run " << i;
        ASSERT_EQ(runs[i].m_frames, 256) << "run " << i;
        at = (at + 1) % pass.size();
    }
    EXPECT_GT(runs.size(), pass.size() * 2);
    EXPECT_EQ(d.ChannelRecord(d.SoundRecord(s)->m_channel)->m_buffer->Voice()->Underruns(), 0);
}

TEST_F(DriverDS, StreamsThatCannotStart)
{
    // A file of one and a half seconds, and one of exactly two pieces.
    std::vector<int> samples(size_t(22050 * 3) / 2, 1000);
    m_home.Write("Sound\\Music\\short.wav", WavBytes(1, 22050, 16, samples));
    samples.assign(size_t(22050 * 2), 2000);
    m_home.Write("Sound\\Music\\two.wav", WavBytes(1, 22050, 16, samples));
    Open(soundmake::kMusicRate);
    cSndDrvDS& d = *m_driver;
    {
        cLogCapture log;
        const int s = d.NewStreamingSound("Sound\\Music\\short.wav", 0, 0);
        EXPECT_EQ(d.Play(s, 0), 1); // Play answers 1 for streams ...
        EXPECT_EQ(d.SoundRecord(s)->m_channel, -1); // ... but none started
        EXPECT_EQ(d.SoundState(s), 0);
        EXPECT_EQ(log.Count("ASSERTION FAILED : stream.dataLength>"), 1) << log.Text();
    }
    {
        cLogCapture log;
        const int s = d.NewStreamingSound("Sound\\Music\\two.wav", 0, 0);
        ASSERT_EQ(d.Play(s, 0), 1);
        EXPECT_EQ(d.SoundState(s) & 1, 1);
        EXPECT_EQ(log.Count("ASSERTION FAILED"), 1);
    }
    // A start within the last two seconds fails.
    const int s = d.NewStreamingSound("Sound\\Music\\demo.wav", 0, 0);
    d.Set2(s, 23, 0.9f);
    d.Play(s, 0);
    EXPECT_EQ(d.SoundState(s), 0);
    // From the middle it starts, on a sample frame, and reports where it plays.
    d.Set2(s, 23, 0.5f);
    d.Play(s, 0);
    EXPECT_EQ(d.SoundState(s) & 1, 1);
    const tStreamState* stream = d.ChannelRecord(d.SoundRecord(s)->m_channel)->m_streaming;
    EXPECT_EQ((stream->m_readPosition - 2 * stream->m_pieceSize) % 4, 0);
    // The position read counts from the stream's read position, two pieces ahead.
    float position = 0.0f;
    d.Get2(s, 23, &position);
    EXPECT_FLOAT_EQ(position, float(stream->m_readPosition) / float(stream->m_dataLength));
    // A second start of a playing stream keeps one channel.
    int used = 0;
    d.Play(s, 1);
    for (int c = 0; c < d.ChannelCount(); ++c)
        used += d.ChannelRecord(c) != nullptr;
    EXPECT_EQ(used, 2); // the "two pieces" stream and this one
    d.Stop(s);
    EXPECT_EQ(d.SoundRecord(s)->m_channel, -1);
}

TEST_F(DriverDS, AStreamFromAZipEntryPlaysTheSameSamples)
{
    zrtest::TempDir pack;
    const std::string music = soundmake::MusicWav();
    zrtest::RunCommand("mkdir -p '" + pack.File("Sound/Music") + "'");
    {
        std::ofstream out(pack.File("Sound/Music/zipped.wav"), std::ios::binary);
        out.write(music.data(), std::streamsize(music.size()));
    }
    if (zrtest::RunCommand("cd '" + pack.Path() + "' && zip -q -6 '" + m_home.Root() +
                           "/music.zip' Sound/Music/zipped.wav") != 0)
        GTEST_SKIP() << "no zip tool";
    Open(soundmake::kMusicRate);
    cSndDrvDS& d = *m_driver;
    auto play = [&](const char* name) {
        const int s = d.NewStreamingSound(name, 0, 0);
        d.Play(s, 0);
        std::vector<float> all = Frames(60 * 4, 368);
        d.ReleaseSound(s);
        return all;
    };
    const std::vector<float> loose = play("Sound\\Music\\demo.wav");
    const std::vector<float> zipped = play("Sound\\Music\\zipped.wav");
    ASSERT_EQ(loose.size(), zipped.size());
    EXPECT_TRUE(loose == zipped);
}
