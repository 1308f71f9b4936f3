// The A3D-shaped driver on the loopback device: the gain table, shared data and the counters,
// pitch, environments, the end-of-loop watcher, and streams checked on rendered samples.

#include "SoundMaker.h"
#include "SoundTestSupport.h"

#include "platform/DSound.h"
#include "platform/OpenAL.h"
#include "sound/drivers/SndDrvA3D.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

using namespace soundtest;

namespace
{
// A 16-bit stereo file whose left channel names each block of 256 frames (as the music does).
std::string CodedWav(int frames, int rate, const std::string& extra = "")
{
    std::vector<int> samples(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i)
    {
        // Frames 0 to 255 carry the code of block 0, frames 256 to 511 that of block 1. A file of
        // 100000 frames ends in block 390, so a lost, repeated or misplaced piece shows up in the
        // decoded numbers.
        samples[2 * size_t(i)] = soundmake::MusicCode(i / 256);
        samples[2 * size_t(i) + 1] = 0;
    }
    return WavBytes(2, rate, 16, samples, extra);
}

// Turns a rendered sample back into its block number. Silence gives -1, which keeps it apart from
// block 0, and a sample more than 0.01 of a step away from a whole code gives -2, as a mixed or
// scaled one would.
int Decode(float left)
{
    const double v = double(left) * 32768.0 / soundmake::kCodeStep;
    const long code = lround(v);
    return fabs(v - double(code)) > 0.01 ? -2 : int(code) - 1;
}

// Each test calls Open itself, after SetUp has written the files, and may choose the device's
// rate. The loopback device has to exist before the driver is initialised and to outlive it, hence
// the order in Open and TearDown.
class DriverA3D : public testing::Test
{
protected:
    void SetUp() override
    {
        WriteMadeFiles(m_home);
        // Four bytes a frame make this 400000 bytes, and the next file 200000. The stream tests
        // depend on both sizes.
        m_home.Write("Sound\\Test\\coded400k.wav", CodedWav(100000, 44100));
        m_home.Write("Sound\\Test\\short.wav", CodedWav(50000, 44100));
        m_home.Write("Sound\\Env\\env.lua", R"(
NewEnvironment2("Hall")
Set2("flDecayTime", 2.0)
Set2("lRoom", 0)
Set2("lReverb", 0)
Set2("flEnvironmentDiffusion", 0.5)
NewEnvironment3("Hall")
)");
    }
    void TearDown() override
    {
        m_driver.reset();
        // The forced failure is global state and would otherwise carry over into the next test.
        AlSetForceOpenFailure(0);
    }
    void Open(int rate = 44100)
    {
        m_home.Mount();
        // Destroys an old device before the new one is made; the assignment alone would construct
        // the new one while the old one still existed.
        m_loopback.reset();
        m_loopback = std::make_unique<cLoopback>(rate);
        m_driver = std::make_unique<cSndDrvA3D>();
        ASSERT_EQ(m_driver->Init(nullptr, 16), 1);
        ASSERT_EQ(m_driver->m_deviceCount, 1);
        EXPECT_STREQ(m_driver->m_deviceName[0], "Primary Sound Driver");
        ASSERT_EQ(m_driver->Set5(31, 0), 1);
    }

    cDataHome m_home;
    std::unique_ptr<cLoopback> m_loopback;
    std::unique_ptr<cSndDrvA3D> m_driver;
};
}

TEST_F(DriverA3D, TheGainTableAndTheSumOfLevels)
{
    Open();
    cSndDrvA3D& d = *m_driver;
    EXPECT_EQ(d.Gain(0), 1.0f);
    // Levels are hundredths of a decibel, so the gain is 10^(level / 2000): -1000 gives 0.316 and
    // -4000 gives 0.01. From -10000 down it is exactly 0.
    EXPECT_NEAR(d.Gain(-1000), 0.316228f, 1e-5f);
    EXPECT_NEAR(d.Gain(-4000), 0.01f, 1e-7f);
    EXPECT_EQ(d.Gain(-10000), 0.0f);
    EXPECT_EQ(d.Gain(-13000), 0.0f);
    // Volume -3000 and occlusion -8000: the sum is clamped to silence.
    const int s = d.NewSound("Sound\\Test\\tone1k.wav", 1, 0, 1);
    ASSERT_GE(s, 0);
    d.Set1(s, 1, 1);
    // Together with the next call this makes -11000, below the -10000 at which the gain becomes 0.
    EXPECT_EQ(d.Set1(s, 2, -3000), 1);
    EXPECT_EQ(d.Set1(s, 9, -8000), 1);
    EXPECT_EQ(d.Set1(s, 77, 0), 0);
    ASSERT_EQ(d.Play(s, 0), 1);
    // The first frames after a change are rendered and thrown away, so that the measured stretch
    // holds only the new level.
    m_loopback->Render(1024);
    EXPECT_EQ(Rms(m_loopback->Render(4410)).m_left, 0.0);
    d.Set1(s, 9, 0);
    d.Refresh3dSound();
    m_loopback->Render(1024);
    const double level = Rms(m_loopback->Render(4410)).m_left;
    d.Set1(s, 2, 0);
    d.Refresh3dSound();
    m_loopback->Render(1024);
    // The quieter level was taken at -3000 and this one at 0, so the ratio is 10^(-3000 / 2000),
    // about 0.0316, allowed to be off by half a percent.
    EXPECT_NEAR(level / Rms(m_loopback->Render(4410)).m_left, pow(10.0, -1.5), 0.005 * pow(10.0, -1.5));
    EXPECT_EQ(d.SoundState(s), 3);
    d.Stop(s);
    EXPECT_EQ(d.SoundState(s), 0);
}

TEST_F(DriverA3D, DuplicatesShareDataAndTheCountersStayTrue)
{
    Open();
    cSndDrvA3D& d = *m_driver;
    const int a = d.NewSound("Sound\\Test\\tone1k.wav", 1, 1, 1);
    const int b = d.NewSound("Sound\\Test\\tone1k.wav", 1, 1, 1);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    // A second load of the same name is linked to the first by its parent handle and has no name
    // of its own.
    EXPECT_EQ(d.Record(b)->m_parent, a);
    EXPECT_EQ(d.Record(b)->m_name, nullptr);
    EXPECT_EQ(d.Record(a)->m_source->Voice()->Size(), d.Record(b)->m_source->Voice()->Size());
    EXPECT_EQ(d.m_soundCount, 2);
    // 44100 frames of two bytes, counted once although two sounds use them.
    EXPECT_EQ(d.m_loadedWaveBytes, 88200);
    // Releasing the first gives the second its own name; a third load duplicates the second.
    d.ReleaseSound(a);
    EXPECT_EQ(d.m_soundCount, 1);
    EXPECT_EQ(d.m_loadedWaveBytes, 88200); // the bytes are still there, with the second
    ASSERT_NE(d.Record(b)->m_name, nullptr);
    EXPECT_STREQ(d.Record(b)->m_name, "Sound\\Test\\tone1k.wav");
    EXPECT_EQ(d.Record(b)->m_parent, -1);
    const int c = d.NewSound("Sound\\Test\\tone1k.wav", 1, 1, 1);
    EXPECT_EQ(d.Record(c)->m_parent, b);
    // The duplicate plays the shared data.
    d.Set1(c, 4, 1);
    ASSERT_EQ(d.Play(c, 0), 1);
    m_loopback->Render(512);
    EXPECT_GT(Rms(m_loopback->Render(4410)).m_left, 0.05);
    d.ReleaseSound(c);
    d.ReleaseSound(b);
    EXPECT_EQ(d.m_soundCount, 0);
    EXPECT_EQ(d.m_loadedWaveBytes, 0);
    EXPECT_EQ(d.NewSound("Sound\\Test\\missing.wav", 1, 1, 1), -1);
    // The handle has been released, so calls with it answer 0 instead of acting.
    EXPECT_EQ(d.Play(a, 0), 0);
    EXPECT_EQ(d.Stop(a), 0);
    float duration = 1.0f;
    EXPECT_EQ(d.Get2(a, 24, &duration), 0);
}

TEST_F(DriverA3D, PitchDoublesTheFrequency)
{
    Open();
    cSndDrvA3D& d = *m_driver;
    const int s = d.NewSound("Sound\\Test\\tone1k.wav", 1, 0, 1);
    // Looping is needed here: at double pitch the measuring uses up far more than the tone's 44100
    // frames.
    d.Set1(s, 1, 1);
    d.Play(s, 0);
    m_loopback->Render(1024);
    const double plain = CrossingRate(m_loopback->Render(22050), 44100);
    EXPECT_EQ(d.Set2(s, 5, 2.0f), 0); // answers 0 by design
    m_loopback->Render(1024);
    const double doubled = CrossingRate(m_loopback->Render(22050), 44100);
    // A 1 kHz tone crosses zero twice in each cycle, hence 2000 crossings a second.
    EXPECT_NEAR(plain, 2000.0, 10.0);
    EXPECT_NEAR(doubled / plain, 2.0, 0.01);
}

TEST_F(DriverA3D, EnvironmentsAndTheirLimits)
{
    Open();
    cSndDrvA3D& d = *m_driver;
    ASSERT_EQ(d.DefinitionCount(), 1);
    // Definitions are counted from 1, while the handle LoadEnvironment gives for the same "Hall"
    // below is 0. The script sets only decay time, diffusion, room and reverb; the sizes, type,
    // density and reference frequency checked here are not from it.
    const tA3dReverbProperties& hall = d.Definition(1).m_properties;
    EXPECT_EQ(hall.m_size, 60u);
    EXPECT_EQ(hall.m_type, 2u);
    EXPECT_EQ(hall.m_innerSize, 52u);
    EXPECT_FLOAT_EQ(hall.m_decayTime, 2.0f);
    EXPECT_FLOAT_EQ(hall.m_diffusion, 0.5f);
    EXPECT_FLOAT_EQ(hall.m_density, 0.5f);
    EXPECT_FLOAT_EQ(hall.m_hfReference, 5000.0f);
    EXPECT_EQ(d.LoadEnvironment("Hall"), 0);
    EXPECT_EQ(d.LoadEnvironment("Nope"), -1);
    ASSERT_EQ(d.ReverbAvailable(), 1);
    // A free entry changes nothing; a loaded one reaches the reverb at once.
    EXPECT_EQ(d.Set5(8, 5), 1);
    EXPECT_EQ(d.Reverb()->Properties().m_room, -10000);
    EXPECT_EQ(d.Set5(8, 0), 1);
    EXPECT_EQ(d.Reverb()->Properties().m_room, 0);
    EXPECT_EQ(d.Set5(12, 0), 0);
    // A tail after an impulse.
    const int s = d.NewSound("Sound\\Test\\impulse.wav", 1, 1, 1);
    d.Set1(s, 4, 1);
    d.Set4(s, 27, 0, 0, 1);
    d.Set1(s, 8, 0);
    d.Play(s, 0);
    const std::vector<float> out = m_loopback->Render(44100);
    // Measured some way behind the start, where the level that is left comes from the reverb.
    EXPECT_GT(Rms(out, 8820, 22050).m_left, 1e-4);

    // The 128th definition is too many.
    const std::string overflow = "for i = 1, 200 do NewEnvironment2('E' .. i) end";
    cLogCapture log;
    d.RunScriptText(overflow.data(), overflow.size());
    EXPECT_TRUE(log.Contains("Too many environments types (max was supposed to be 128)\n"));
    // "Hall" is already there, so 126 of the 200 new definitions fit before the limit.
    EXPECT_EQ(d.DefinitionCount(), 127);
}

TEST_F(DriverA3D, NoDeviceIsListedWhenA3DCannotStart)
{
    m_home.Mount();
    cLoopback loopback;
    // The flag makes opening the device fail although a loopback device exists. Every later call
    // on the driver must then answer with its failure value.
    AlSetForceOpenFailure(1);
    cSndDrvA3D driver;
    EXPECT_EQ(driver.Init(nullptr, 16), 0);
    EXPECT_EQ(driver.m_deviceCount, 0);
    EXPECT_EQ(driver.Set5(31, 0), 0);
    EXPECT_EQ(driver.NewSound("Sound\\Test\\tone1k.wav", 1, 1, 1), -1);
    EXPECT_EQ(driver.Refresh3dSound(), 0);
}

TEST_F(DriverA3D, LoopingOffStopsNearTheEndOfThePass)
{
    Open();
    cSndDrvA3D& d = *m_driver;
    const int s = d.NewSound("Sound\\Test\\tone1k.wav", 1, 0, 1); // 44100 frames, 88200 bytes
    d.Set1(s, 1, 1);
    ASSERT_EQ(d.Play(s, 0), 1);
    m_loopback->Render(1000);
    // Clearing the loop flag of a playing sound doesn't stop it: a watcher is started that ends it
    // shortly before the current pass is over.
    ASSERT_EQ(d.Set1(s, 1, 0), 1);
    ASSERT_NE(d.Record(s)->m_watcher, nullptr);
    // The stop point is byte 82200 of 88200; at two bytes a frame that is frame 41100, 3000 frames
    // before the end.
    const int stopFrame = 82200 / 2;
    int rendered = 1000, stoppedAt = -1;
    // The limit of 60000 frames ends the loop if the sound is never stopped, and the check after
    // it then fails.
    while (rendered < 60000 && stoppedAt < 0)
    {
        m_loopback->Render(64);
        // Small steps keep the measured stop frame accurate to 64 frames.
        rendered += 64;
        if (rendered < stopFrame)
            continue;
        // The watcher runs on its own thread: give it the time to act.
        for (int wait = 0; wait < 500 && (d.SoundState(s) & 1); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!(d.SoundState(s) & 1))
            stoppedAt = rendered;
    }
    ASSERT_GT(stoppedAt, 0);
    EXPECT_GE(stoppedAt, stopFrame);
    // Allows 441 frames, 10 ms at this rate, for the watcher to react and one render step on top:
    // frame 41605 at the latest.
    EXPECT_LE(stoppedAt, stopFrame + 441 + 64);

    // Past the stop point already: stopped at once, no watcher.
    d.Set1(s, 1, 1);
    // 0.95 of the one-second tone is frame 41895, past the stop point at 41100.
    d.Set2(s, 23, 0.95f);
    d.Play(s, 0);
    ASSERT_EQ(d.SoundState(s) & 1, 1);
    d.Set1(s, 1, 0);
    EXPECT_EQ(d.Record(s)->m_watcher, nullptr);
    EXPECT_EQ(d.SoundState(s), 0);

    // Released, stopped or looped again while a watcher waits: it ends cleanly.
    for (int how = 0; how < 3; ++how)
    {
        const int t = d.NewSound("Sound\\Test\\tone1k.wav", 1, 0, 1);
        d.Set1(t, 1, 1);
        d.Play(t, 0);
        d.Set1(t, 1, 0);
        ASSERT_NE(d.Record(t)->m_watcher, nullptr);
        if (how == 0)
            d.ReleaseSound(t);
        else if (how == 1)
        {
            d.Stop(t);
            EXPECT_EQ(d.Record(t)->m_watcher, nullptr);
        }
        else
        {
            d.Set1(t, 1, 1);
            EXPECT_EQ(d.Record(t)->m_watcher, nullptr);
            // A full second takes the sound beyond the stop point, where a watcher still alive
            // would have ended it.
            m_loopback->Render(44100);
            EXPECT_EQ(d.SoundState(t) & 1, 1); // looping again: nothing stops it
        }
    }
}

TEST_F(DriverA3D, AStreamOfFourHundredThousandBytes)
{
    Open();
    cSndDrvA3D& d = *m_driver;
    const int s = d.NewStreamingSound("Sound\\Test\\coded400k.wav", 0, 0);
    ASSERT_GE(s, 0);
    const tA3DSound* r = d.Record(s);
    // Two pieces of 176400 bytes, one second each, are read on loading. That leaves 47200 of the
    // 400000 bytes for a refill.
    EXPECT_EQ(r->m_readPosition, 352800);
    EXPECT_EQ(r->m_pieceSize, 176400);
    float duration = 5.0f;
    d.Get2(s, 24, &duration);
    // A stream reports a length of 0, overwriting the 5 set before the call.
    EXPECT_EQ(duration, 0.0f);
    EXPECT_EQ(d.Play(s, 0), 0); // by design
    std::vector<int> codes;
    std::vector<int> states;
    for (int frame = 0; frame < 60 * 4; ++frame)
    {
        // 735 frames are a sixtieth of a second at 44100, so the 240 rounds cover four seconds,
        // well past the 2.27 seconds of the file.
        const std::vector<float> out = m_loopback->Render(735);
        for (size_t i = 0; i < out.size(); i += 2)
            codes.push_back(Decode(out[i]));
        d.Refresh3dSound();
        // Only changes are kept, so the list shows the order of the states and not how long each
        // lasted.
        if (states.empty() || states.back() != r->m_streamState)
            states.push_back(r->m_streamState);
    }
    // 1 streaming, 2 after the refill that held the last 47200 bytes, 4, then stopped.
    EXPECT_EQ(states, (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(r->m_readPosition, 400000);
    EXPECT_EQ(d.SoundState(s), 0);
    // Every block in order, then silence.
    for (int i = 0; i < 100000; ++i)
        ASSERT_EQ(codes[size_t(i)], i / 256) << i;
    // The first frame after the data is silent, which Decode gives as -1.
    EXPECT_EQ(codes[100000], -1);
}

TEST_F(DriverA3D, ALoopingStreamWrapsAndTooShortFilesAreRefused)
{
    Open();
    cSndDrvA3D& d = *m_driver;
    const int s = d.NewStreamingSound("Sound\\Test\\coded400k.wav", 0, 0);
    d.Set1(s, 1, 1); // not playing yet: the flag is kept for the refills
    d.Play(s, 0);
    std::vector<int> codes;
    int wraps = 0;
    for (int frame = 0; frame < 60 * 6; ++frame)
    {
        // The 360 rounds render 264600 frames, a little over two and a half passes through the
        // file.
        const std::vector<float> out = m_loopback->Render(735);
        for (size_t i = 0; i < out.size(); i += 2)
            codes.push_back(Decode(out[i]));
        const int before = d.Record(s)->m_readPosition;
        d.Refresh3dSound();
        // The read position only falls when a refill has gone back to the start of the data.
        if (d.Record(s)->m_readPosition < before)
        {
            ++wraps;
            if (wraps == 1)
            {
                // The refill takes the last 47200 bytes and fills the rest of its 176400 from the
                // start: 176400 - 47200 = 129200.
                EXPECT_EQ(d.Record(s)->m_readPosition, 129200);
            }
        }
    }
    EXPECT_GE(wraps, 1);
    // The expected block restarts at 0 every 100000 frames, so a gap or a repeat at the seam fails
    // at its exact frame.
    for (size_t i = 0; i < codes.size(); ++i)
        ASSERT_EQ(codes[i], int(i % 100000) / 256) << i;
    {
        cLogCapture log;
        // The file's 200000 bytes are fewer than the 352800 that two pieces need.
        EXPECT_EQ(d.NewStreamingSound("Sound\\Test\\short.wav", 0, 0), -1);
        EXPECT_TRUE(log.Contains("ASSERTION FAILED : m_SB[i]->dataLength > __CHUNK_LENGTH__*2"));
    }
}

TEST_F(DriverA3D, TheMusicPlaysItsLoopThreeTimes)
{
    WriteMadeFiles(m_home);
    // The device runs at the music's own rate, because resampling would blend neighbouring samples
    // and spoil the codes.
    Open(soundmake::kMusicRate);
    cSndDrvA3D& d = *m_driver;
    const int s = d.NewStreamingSound("Sound\\Music\\demo.wav", 0, 0);
    ASSERT_GE(s, 0);
    d.Play(s, 0);
    std::vector<int> runs;
    // A start value unlike the first block's code, so that the first block is recorded as well.
    int last = -3;
    for (int frame = 0; frame < 60 * 16; ++frame)
    {
        const std::vector<float> out = m_loopback->Render(368);
        for (size_t i = 0; i < out.size(); i += 2)
        {
            const int code = Decode(out[i]);
            if (code != last)
                runs.push_back(code);
            last = code;
        }
        d.Refresh3dSound();
    }
    // Blocks 0 to 449 play once, 200 to 449 twice more, then 450 to 688, and silence ends the
    // list. Blocks 200 to 449 are thus heard three times, and 1189 blocks in all precede the -1.
    std::vector<int> expected;
    for (auto range : {std::pair{0, 450}, {200, 450}, {200, 450}, {450, 689}})
        for (int b = range.first; b < range.second; ++b)
            expected.push_back(b);
    expected.push_back(-1);
    // Checked first because the loop below indexes runs up to the expected length.
    ASSERT_GE(runs.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(runs[i], expected[i]) << i;
    // The stream's position moves with a start point set before a refill.
    EXPECT_EQ(d.SoundState(s), 0);
}

TEST(SndDrvA3DNames, ErrorNames)
{
    // No Init is needed, as the names don't depend on an open device.
    cSndDrvA3D driver;
    EXPECT_STREQ(driver.GetErrorName(int(0x80040001u)), "A3DERROR_MEMORY_ALLOCATION");
    EXPECT_STREQ(driver.GetErrorName(int(0x8004005Du)), "A3DERROR_AC3_FALLBACK_REQUIRES_DVD_DRIVE");
    // A code in this range without a name of its own is spelled out in hexadecimal, while 0x1234
    // below gets the general text.
    EXPECT_STREQ(driver.GetErrorName(int(0x80040010u)), "A3DERROR_0x80040010");
    EXPECT_STREQ(driver.GetErrorName(int(0x80070057u)), "E_INVALIDARG");
    EXPECT_STREQ(driver.GetErrorName(1), "S_FALSE");
    EXPECT_STREQ(driver.GetErrorName(0x1234), "UNKNOWN ERROR");
    EXPECT_STREQ(driver.m_driverName, "Aureal Vortex 3D");
}
