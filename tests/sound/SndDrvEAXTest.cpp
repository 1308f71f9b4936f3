// The EAX 2.0 and 3.0 drivers: their environment scripts (good and broken), loading and
// selecting environments, the per-sound EAX values, the 3.0 transitions, and reverb heard on
// the loopback device.

#include "SoundMaker.h"
#include "SoundTestSupport.h"

#include "platform/OpenAL.h"
#include "sound/drivers/SndDrvEAX.h"
#include "sound/drivers/SndDrvEAX3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

using namespace soundtest;

namespace
{
// Runs the two EAX drivers against scripts that the tests write as env.lua into a data home. The
// fixture's Open and Open3 write the script, mount the home, start a loopback device and then
// start the driver, which has run the script by the time they return. Tests look up what the
// script defined, load environments by name into handles, select a handle and call Refresh3dSound,
// which carries the change to the listener. What is heard comes from rendering the loopback
// device, and time moves by cTickScope where a test needs it.
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The lower-case lroom lines check that field names match by exact case: lRoom must stay at -1000
// for 2.0. The quoted 1.49 checks that a number may come as a string.
const char* const kHallScript = R"(
NewEnvironment2("Hall")
Set2("flDecayTime", "1.49")
Set2("lRoom", -1000)
Set2("lroom", -5)
Set2("lReverb", -321)
NewEnvironment3("Hall")
Set3("flDecayTime", "1.49")
Set3("lRoom", "abc")
Set3("lReverb", -321)
Set3("vReverbPan", "1 0 0")
Set3("vReflectionsPan", "0.5 nope")
Set3("lroom", -5)
)";

// Two rooms that differ in decay time only (1.49 s and 4.0 s), for both drivers.
std::string DecayScript()
{
    // Both rooms have their reflections at -10000, that is -100 dB, so the late reverberation is
    // what gets measured. A high-frequency ratio of 1.0 makes high tones fade as fast as the rest,
    // which leaves one clear decay slope for an impulse.
    std::string s;
    for (const char* name : {"Short", "Long"})
    {
        // name is a plain char pointer, so == would compare addresses and not the text.
        const char* decay = strcmp(name, "Short") == 0 ? "1.49" : "4.0";
        s += std::string("NewEnvironment2(\"") + name + "\")\n";
        s += std::string("Set2(\"flDecayTime\", ") + decay + ")\n";
        s += "Set2(\"lRoom\", 0)\nSet2(\"lReverb\", 0)\nSet2(\"lReflections\", -10000)\n";
        s += "Set2(\"flDecayHFRatio\", 1.0)\nSet2(\"dwFlags\", 0)\n";
        s += std::string("NewEnvironment3(\"") + name + "\")\n";
        s += std::string("Set3(\"flDecayTime\", ") + decay + ")\n";
        s += "Set3(\"lRoom\", 0)\nSet3(\"lReverb\", 0)\nSet3(\"lReflections\", -10000)\n";
        s += "Set3(\"flDecayHFRatio\", 1.0)\nSet3(\"dwFlags\", 0)\n";
    }
    return s;
}

// Owns the data home, the loopback device and one driver of each version. Members are destroyed in
// reverse order, so a driver goes before the loopback device it plays on.
class EaxDrivers : public testing::Test
{
protected:
    void SetUp() override
    {
        // rfind with position 0 can match only at the start of the name, so this is a starts-with
        // test.
        for (const tMadeFile& file : MadeFiles())
            if (file.m_name.rfind("Sound\\Test\\", 0) == 0)
                m_home.Write(file.m_name, file.m_bytes);
        // Two tones far apart in pitch let the occlusion test compare low and high frequencies;
        // the 200 Hz one is also the steady loop of the glide test.
        m_home.Write("Sound\\Test\\tone200.wav", ToneWav(200.0, 0.5, 44100));
        m_home.Write("Sound\\Test\\tone8k.wav", ToneWav(8000.0, 0.5, 44100));
    }
    void TearDown() override
    {
        // The drivers close while the loopback device still exists. The no-EFX switch is not part
        // of the fixture, so left on it would carry over into the next test.
        m_eax2.reset();
        m_eax3.reset();
        DirectSoundTestSetNoEfx(0);
    }

    // Opens both drivers on the loopback device with the script (none: no env.lua at all).
    void Open(const char* script, int rate = 44100)
    {
        // A null script skips the write, so the driver finds whatever the home already holds.
        if (script)
            m_home.Write("Sound\\Env\\env.lua", script);
        m_home.Mount();
        m_loopback.reset(); // the old scope would switch loopback output off after the new one
        m_loopback = std::make_unique<cLoopback>(rate);
        // make_unique builds the new driver before the assignment deletes an old one. The loops
        // below therefore reset the pointer themselves before they open again.
        m_eax2 = std::make_unique<cSndDrvEAX>();
        // A failed ASSERT leaves this helper only, and the calling test goes on with its next
        // line.
        ASSERT_EQ(m_eax2->Init(nullptr, 16), 1);
        ASSERT_EQ(m_eax2->m_deviceCount, 1);
        ASSERT_EQ(m_eax2->Set5(31, 0), 1);
    }
    // Same steps for the 3.0 driver, from the same env.lua. Each driver counts just the
    // environments of its own NewEnvironment function, so kHallScript gives a count of 1 in both.
    void Open3(const char* script, int rate = 44100)
    {
        if (script)
            m_home.Write("Sound\\Env\\env.lua", script);
        m_home.Mount();
        m_loopback.reset(); // the old scope would switch loopback output off after the new one
        m_loopback = std::make_unique<cLoopback>(rate);
        m_eax3 = std::make_unique<cSndDrvEAX3>();
        ASSERT_EQ(m_eax3->Init(nullptr, 16), 1);
        ASSERT_EQ(m_eax3->Set5(31, 0), 1);
    }

    // An impulse heard in front of the listener; the rendered output from its start.
    std::vector<float> ImpulseTail(cSndDrvDS& driver, int frames)
    {
        // Takes the DS base class so that the plain driver and both EAX drivers go through the
        // same steps. The position is refreshed before Play, and nothing is rendered between Play
        // and Render, so the output begins with the sound. The checks are EXPECT because ASSERT
        // cannot be used in a function that returns a value.
        const int s = driver.NewSound("Sound\\Test\\impulse.wav", 1, 1, 1);
        EXPECT_GE(s, 0);
        driver.Set1(s, 4, 1);
        driver.Set4(s, 27, 0, 0, 1);
        driver.Refresh3dSound();
        EXPECT_EQ(driver.Play(s, 0), 1);
        return m_loopback->Render(frames);
    }

    cDataHome m_home;
    std::unique_ptr<cLoopback> m_loopback;
    std::unique_ptr<cSndDrvEAX> m_eax2;
    std::unique_ptr<cSndDrvEAX3> m_eax3;
};

}

TEST_F(EaxDrivers, TheScriptDefinesAndLoadsEnvironments2)
{
    Open(kHallScript);
    cSndDrvEAX& d = *m_eax2;
    // Definitions are numbered from 1, while the handles LoadEnvironment returns start at 0.
    ASSERT_EQ(d.DefinitionCount(), 1);
    EXPECT_STREQ(d.Definition(1).m_name, "Hall");
    EXPECT_FLOAT_EQ(d.Definition(1).m_properties.flDecayTime, 1.49f);
    EXPECT_EQ(d.Definition(1).m_properties.lRoom, -1000);
    // Unset fields are the generic environment's.
    EXPECT_EQ(d.Definition(1).m_properties.lRoomHF, -100);
    // A second load of the same name gives a new handle instead of the first one again.
    EXPECT_EQ(d.LoadEnvironment("Hall"), 0);
    EXPECT_EQ(d.LoadEnvironment("Hall"), 1);
    {
        cLogCapture log;
        // Names match by exact case, so hall is not Hall.
        EXPECT_EQ(d.LoadEnvironment("hall"), -1);
        EXPECT_TRUE(log.Contains("The environment 'hall' was not defined\n"));
    }
    int reverb = 0;
    // Parameter 13 reads the reverb level of a loaded handle, here -321 from the script.
    EXPECT_EQ(d.Get1(1, 13, &reverb), 1);
    EXPECT_EQ(reverb, -321);
    // Handle 5 is not loaded: the call still answers 1 but leaves the variable alone, which the 77
    // put in beforehand shows.
    reverb = 77;
    EXPECT_EQ(d.Get1(5, 13, &reverb), 1);
    EXPECT_EQ(reverb, 77);
    // Selecting reaches the listener at the next refresh.
    EXPECT_EQ(d.Set5(8, 1), 1);
    EXPECT_EQ(d.EnvironmentChanged(), 1);
    d.Refresh3dSound();
    EXPECT_EQ(d.EnvironmentChanged(), 0);
    // A handle that is not loaded is kept and tried again every frame.
    d.Set5(8, 40);
    d.Refresh3dSound();
    EXPECT_EQ(d.EnvironmentChanged(), 1);
}

TEST_F(EaxDrivers, TheScriptDefinesAndLoadsEnvironments3)
{
    Open3(kHallScript);
    cSndDrvEAX3& d = *m_eax3;
    ASSERT_EQ(d.DefinitionCount(), 1);
    const EAX30LISTENERPROPERTIES& p = d.Definition(1).m_properties;
    EXPECT_STREQ(d.Definition(1).m_name, "Hall");
    EXPECT_FLOAT_EQ(p.flDecayTime, 1.49f);
    EXPECT_EQ(p.lRoom, 0); // "abc" parses to 0
    EXPECT_EQ(p.vReverbPan.x, 0.0f);
    // Reading the vector stops at the word that is not a number: x is 0.5 and y stays 0.
    EXPECT_FLOAT_EQ(p.vReflectionsPan.x, 0.5f);
    EXPECT_EQ(p.vReflectionsPan.y, 0.0f);
    EXPECT_EQ(d.LoadEnvironment("Hall"), 0);
    EXPECT_EQ(d.LoadEnvironment("Hall"), 1);
    EXPECT_EQ(d.LoadEnvironment("Cave"), -1);
    // Primed with a value the driver would not return, so that an answer which writes nothing can
    // be told from one that does.
    int value = 5;
    d.Get1(0, 13, &value);
    EXPECT_EQ(value, -321);
    value = 5;
    EXPECT_EQ(d.Get1(0, 6, &value), 1); // only ids 2 and 13 are answered
    EXPECT_EQ(value, 5);
}

TEST_F(EaxDrivers, BrokenScriptsKeepTheDefinitionsMadeBefore)
{
    // One fixture file holds a fault for both drivers; m_text2 is what the 2.0 driver must log for
    // it and m_text3 what the 3.0 driver must log.
    struct tCase
    {
        const char* m_file;
        const char* m_text2;
        const char* m_text3;
    };
    const tCase cases[] = {
        {"too_few.lua", "Too few parameters in script function NewEnvironment2(STRING)\n",
         "Too few parameters in script function NewEnvironment3(STRING)\n"},
        {"too_many.lua", "Too many parameters in script function NewEnvironment2(STRING)\n",
         "Too many parameters in script function NewEnvironment3(STRING)\n"},
        {"bad_type.lua", "Invalid parameter in script function NewEnvironment2(STRING)\n",
         "Invalid parameter in script function NewEnvironment3(STRING)\n"},
        {"set_count.lua", "Too few parameters in script function Set2(STRING, STRING)\n",
         "Too few parameters in script function Set3(STRING)\n"},
        {"set_type.lua", "Invalid parameter in script function Set2(STRING, STRING)\n",
         "Invalid parameter in script function Set3(STRING)\n"},
        {"syntax.lua", "Environment script stopped at its first fault",
         "Environment script stopped at its first fault"},
    };
    for (const tCase& c : cases)
    {
        const std::string script = ReadBytes(FixturePath(std::string("env/") + c.m_file));
        {
            // The capture has to start before Open, because the faults are logged while the driver
            // starts.
            cLogCapture log;
            Open(script.c_str());
            EXPECT_TRUE(log.Contains(c.m_text2)) << c.m_file << log.Text();
            const int hall = m_eax2->LoadEnvironment("Hall");
            // Lua compiles a whole chunk before it runs any of it, so a syntax error means that
            // not even the first line ran and Hall does not exist. The other faults occur while
            // running, after Hall was made.
            EXPECT_EQ(hall, strcmp(c.m_file, "syntax.lua") == 0 ? -1 : 0) << c.m_file;
            EXPECT_EQ(m_eax2->LoadEnvironment("Never"), -1) << c.m_file;
            // The driver plays all the same.
            const int s = m_eax2->NewSound("Sound\\Test\\tone1k.wav", 1, 1, 1);
            EXPECT_EQ(m_eax2->Play(s, 0), 1);
            // The driver must be gone before Open3 replaces the loopback device under it.
            m_eax2.reset();
        }
        {
            cLogCapture log;
            Open3(script.c_str());
            EXPECT_TRUE(log.Contains(c.m_text3)) << c.m_file << log.Text();
            EXPECT_EQ(m_eax3->LoadEnvironment("Never"), -1) << c.m_file;
            m_eax3.reset();
        }
    }
    // Overflow: the count stays at its maximum, and what was defined is there.
    const std::string overflow = ReadBytes(FixturePath("env/overflow.lua"));
    cLogCapture log;
    Open(overflow.c_str());
    EXPECT_TRUE(log.Contains("Too many environments types (max was supposed to be 256)\n"));
    // The message speaks of 256, but 255 definitions fit: Env255 can be loaded and Env256 cannot.
    EXPECT_EQ(m_eax2->DefinitionCount(), 255);
    EXPECT_GE(m_eax2->LoadEnvironment("Env255"), 0);
    EXPECT_EQ(m_eax2->LoadEnvironment("Env256"), -1);
    Open3(overflow.c_str());
    EXPECT_EQ(m_eax3->DefinitionCount(), 255);
    EXPECT_GE(m_eax3->LoadEnvironment("Env1"), 0);
}

TEST_F(EaxDrivers, ARunawayScriptIsStopped)
{
    cLogCapture log;
    // The loop has no end, so without a limit on the script's run Open would not return. Hall was
    // made before it and has to survive the stop.
    Open("NewEnvironment2(\"Hall\")\nwhile 1 do end\n");
    EXPECT_TRUE(log.Contains("runs too long")) << log.Text();
    EXPECT_EQ(m_eax2->LoadEnvironment("Hall"), 0);
}

TEST_F(EaxDrivers, WithoutAScriptSoundsPlayAndNothingIsDefined)
{
    cLogCapture log;
    Open(nullptr);
    // The text names env.cfg although the file these drivers look for here is env.lua; the check
    // follows the logged words exactly.
    EXPECT_TRUE(log.Contains("*ERROR*: env.cfg not found. Ignored, but no environmental sound...\n"));
    EXPECT_EQ(m_eax2->LoadEnvironment("GENERIC"), -1);
    const int s = m_eax2->NewSound("Sound\\Test\\tone1k.wav", 1, 0, 1);
    ASSERT_EQ(m_eax2->Play(s, 0), 1);
    // 4410 frames are the first 0.1 s at 44100 Hz, so the sound has to be audible at once.
    EXPECT_GT(Rms(m_loopback->Render(4410)).m_left, 0.05);
}

TEST_F(EaxDrivers, PerSoundValuesAreClamped)
{
    Open(kHallScript);
    cSndDrvEAX& d = *m_eax2;
    const int s = d.NewSound("Sound\\Test\\tone1k.wav", 1, 1, 1);
    ASSERT_NE(d.SoundProperties(s), nullptr);
    // The default room ratio differs by version: 0.5 here and 1.5 for the 3.0 driver below.
    EXPECT_FLOAT_EQ(d.SoundProperties(s)->flOcclusionRoomRatio, 0.5f);
    // Occlusion is held to -10000..0: -12000 becomes -10000 and 50 becomes 0. It is kept in the
    // EAX block, while the m_occlusion of the sound record stays 0.
    EXPECT_EQ(d.Set1(s, 9, -12000), 1);
    EXPECT_EQ(d.SoundProperties(s)->lOcclusion, -10000);
    EXPECT_EQ(d.SoundRecord(s)->m_occlusion, 0);
    d.Set1(s, 9, 50);
    EXPECT_EQ(d.SoundProperties(s)->lOcclusion, 0);
    // The room level may go above zero, up to 1000, unlike occlusion.
    d.Set1(s, 8, 1500);
    EXPECT_EQ(d.SoundProperties(s)->lRoom, 1000);
    d.Set1(s, 12, -20000);
    EXPECT_EQ(d.SoundProperties(s)->lObstruction, -10000);
    EXPECT_EQ(d.Set2(s, 10, 0.7f), 1);
    EXPECT_FLOAT_EQ(d.SoundProperties(s)->flOcclusionLFRatio, 0.7f);
    EXPECT_EQ(d.Set2(s, 11, 3.0f), 1); // no clamp
    EXPECT_FLOAT_EQ(d.SoundProperties(s)->flOcclusionRoomRatio, 3.0f);
    // 400 is not a sound's handle, so the call answers 0.
    EXPECT_EQ(d.Set2(400, 10, 0.7f), 0);
    // Streams have no block: the settings answer 0 and change nothing.
    const int stream = d.NewStreamingSound("Sound\\Test\\tone1k.wav", 0, 0);
    EXPECT_EQ(d.SoundProperties(stream), nullptr);
    EXPECT_EQ(d.Set1(stream, 9, -100), 0);
    // Set2 answers 1 for a stream where Set1 answers 0, so a caller cannot tell from this result
    // that nothing was stored.
    EXPECT_EQ(d.Set2(stream, 10, 0.7f), 1);
    int volume = 1;
    EXPECT_EQ(d.Get1(s, 2, &volume), 1);
    EXPECT_EQ(volume, 0);
    EXPECT_EQ(d.Get1(300, 2, &volume), 0);

    Open3(kHallScript);
    cSndDrvEAX3& e = *m_eax3;
    const int t = e.NewSound("Sound\\Test\\tone1k.wav", 1, 1, 1);
    EXPECT_FLOAT_EQ(e.SoundProperties(t)->flOcclusionRoomRatio, 1.5f);
    e.Set1(t, 9, -12000);
    EXPECT_EQ(e.SoundProperties(t)->lOcclusion, -10000);
    e.Set1(t, 9, 50);
    EXPECT_EQ(e.SoundProperties(t)->lOcclusion, 0);
    e.Set1(t, 8, 1500);
    EXPECT_EQ(e.SoundProperties(t)->lRoom, 1000);
}

TEST_F(EaxDrivers, OcclusionLowersHighFrequenciesMore)
{
    Open(kHallScript);
    cSndDrvEAX& d = *m_eax2;
    // Plays one tone in a loop at the given occlusion and returns its level. The first 2048 frames
    // are dropped so that the start does not count. The 8820 frames measured are 0.2 s, a whole
    // number of periods of both tones (40 and 1600), so the phase does not sway the result.
    auto level = [&](const char* name, int occlusion) {
        const int s = d.NewSound(name, 1, 1, 1);
        d.Set1(s, 1, 1);
        d.Set1(s, 4, 1);
        d.Set4(s, 27, 0, 0, 1);
        d.Set1(s, 9, occlusion);
        d.Play(s, 0);
        d.Refresh3dSound();
        m_loopback->Render(2048);
        const double rms = Rms(m_loopback->Render(8820)).m_left;
        // Without the release this loop would still sound in the next measurement.
        d.ReleaseSound(s);
        return rms;
    };
    // Dividing by the level without occlusion cancels the loudness of the tone itself and leaves
    // the gain that -3000 gives at that frequency.
    const double low = level("Sound\\Test\\tone200.wav", -3000) / level("Sound\\Test\\tone200.wav", 0);
    const double high = level("Sound\\Test\\tone8k.wav", -3000) / level("Sound\\Test\\tone8k.wav", 0);
    EXPECT_LT(high, 0.6 * low);
    // The low tone must drop as well, so a driver that filters high frequencies alone would fail.
    EXPECT_LT(low, 0.95);
}

TEST_F(EaxDrivers, AnEnvironmentGivesAReverbTailAndDecayTimesDiffer)
{
    const std::string script = DecayScript();
    // The DS driver: nothing after the impulse.
    {
        m_home.Mount();
        m_loopback.reset();
        m_loopback = std::make_unique<cLoopback>(22050);
        cSndDrvDS ds;
        ASSERT_EQ(ds.Init(nullptr, 16), 1);
        ASSERT_EQ(ds.Set5(31, 0), 1);
        // Selecting an environment must not add any reverb in the plain driver.
        ds.Set5(8, 0);
        const std::vector<float> out = ImpulseTail(ds, 33075);
        // Frame 4410 is 0.2 s in at 22050 Hz, after the 0.1 s file has ended, so the silence has
        // to be exact.
        EXPECT_EQ(Rms(out, 4410, 22050).m_left, 0.0);
    }
    for (int version : {2, 3})
    {
        double times[2] = {0, 0};
        for (int which = 0; which < 2; ++which)
        {
            cTickScope ticks;
            if (version == 2)
                Open(script.c_str(), 22050);
            else
                Open3(script.c_str(), 22050);
            // The cast gives both branches of the conditional the same base type; the two driver
            // classes would otherwise not combine.
            cSndDrvDS& d = version == 2 ? static_cast<cSndDrvDS&>(*m_eax2) : *m_eax3;
            const int handle = d.LoadEnvironment(which == 0 ? "Short" : "Long");
            ASSERT_EQ(handle, 0);
            d.Set5(8, handle);
            cTickScope::Advance(500); // the 3.0 driver glides there within 200 ms
            d.Refresh3dSound();
            const std::vector<float> out = ImpulseTail(d, 22050 * 4);
            // A tail after the 100 ms of the impulse's file.
            EXPECT_GT(Rms(out, 4410, 22050).m_left, 1e-4) << version;
            // Frame 2205 is where the impulse's 100 ms file ends at 22050 Hz.
            times[which] = DecayTime20(out, 22050, 2205);
            m_eax2.reset();
            m_eax3.reset();
        }
        // The two decay times are compared as a ratio, so a constant error in measuring them
        // cancels out. 4.0 / 1.49 is about 2.68, and 15 percent allows roughly 2.28 to 3.09.
        EXPECT_NEAR(times[1] / times[0], 4.0 / 1.49, 0.15 * 4.0 / 1.49) << version;
    }
}

TEST_F(EaxDrivers, TransitionsTakeTwoHundredMilliseconds)
{
    const char* script = R"(
NewEnvironment3("A")
Set3("flDecayTime", 1.0)
Set3("lRoom", -1000)
Set3("flReflectionsDelay", 0.0)
Set3("dwEnvironment", 3)
Set3("dwFlags", 33)
NewEnvironment3("B")
Set3("flDecayTime", 4.0)
Set3("lRoom", -2001)
Set3("flReflectionsDelay", 0.3)
Set3("dwEnvironment", 7)
Set3("dwFlags", 35)
)";
    cTickScope ticks(5000);
    Open3(script);
    cSndDrvEAX3& d = *m_eax3;
    const int a = d.LoadEnvironment("A");
    const int b = d.LoadEnvironment("B");
    d.Set5(8, a);
    // One second is past the 200 ms of the transition, so a single refresh arrives and the current
    // block equals A byte for byte.
    cTickScope::Advance(1000);
    d.Refresh3dSound();
    EXPECT_EQ(d.InTransition(), 0);
    EXPECT_EQ(memcmp(&d.CurrentBlock(), &d.Definition(1).m_properties, sizeof(EAX30LISTENERPROPERTIES)), 0);

    d.Set5(8, b);
    // Steps of 50 ms out of 200 ms give quarters. The refresh that reaches 1.0 is also the one
    // that ends the transition.
    const float expected[] = {0.25f, 0.5f, 0.75f, 1.0f};
    for (int i = 0; i < 4; ++i)
    {
        cTickScope::Advance(50);
        d.Refresh3dSound();
        EXPECT_FLOAT_EQ(d.TransitionFraction(), expected[i]);
        EXPECT_EQ(d.InTransition(), i < 3 ? 1 : 0);
        if (i == 1)
        {
            const EAX30LISTENERPROPERTIES& c = d.CurrentBlock();
            // Half way from A to B. The decay time blends geometrically, sqrt(1.0 x 4.0) = 2.0,
            // where a plain average would give 2.5.
            EXPECT_NEAR(c.flDecayTime, 2.0f, 1e-5f);
            // The levels blend linearly: -1000 and -2001 give -1500.5, and the fraction is dropped
            // toward zero.
            EXPECT_EQ(c.lRoom, -1500);
            // 26 is neither A's 3 nor B's 7: a blend does not count as either preset. The flags
            // come out as 33, which is both A's value and the bits that 33 and 35 share.
            EXPECT_EQ(c.ulEnvironment, 26u);
            EXPECT_EQ(c.ulFlags, 33u);
            // The delays blend by logarithm with 0.0001 added first, because A's delay is 0 and
            // its logarithm would be infinite. The result is about 0.0055.
            EXPECT_NEAR(c.flReflectionsDelay, exp((log(0.0001) + log(0.3001)) / 2.0), 1e-5);
        }
    }
    EXPECT_EQ(memcmp(&d.CurrentBlock(), &d.Definition(2).m_properties, sizeof(EAX30LISTENERPROPERTIES)), 0);
    // A transition started mid-way begins from where the listener is.
    d.Set5(8, a);
    // Half way back from B to A gives sqrt(4.0 x 1.0) = 2.0. The turn toward B then starts from
    // that 2.0, so half of it gives sqrt(8), about 2.83, and not the 2.0 that a start from A would
    // give.
    cTickScope::Advance(100);
    d.Refresh3dSound();
    const float midway = d.CurrentBlock().flDecayTime;
    EXPECT_NEAR(midway, 2.0f, 1e-5f);
    d.Set5(8, b);
    cTickScope::Advance(100);
    d.Refresh3dSound();
    EXPECT_NEAR(d.CurrentBlock().flDecayTime, sqrtf(2.0f * 4.0f), 1e-4f);
}

TEST(Eax3Interpolate, TheRules)
{
    EAX30LISTENERPROPERTIES a = EaxGenericListener3(), b = EaxGenericListener3(), r;
    // Length 3 is cut to 1 and length 0.5 is kept, so half way lies at (0.5, 0.25, 0). Without the
    // cut x would be 1.5.
    a.vReverbPan = {3, 0, 0};
    b.vReverbPan = {0, 0.5f, 0};
    // Equal delays must come back as they are. A logarithmic blend with 0.0001 added, as in the
    // transition test, would return 0.1001.
    a.flReverbDelay = 0.1f;
    b.flReverbDelay = 0.1f;
    ASSERT_TRUE(EAX3ListenerInterpolate(&a, &b, 0.5f, &r, false));
    // Vectors are clamped to length 1 first.
    EXPECT_FLOAT_EQ(r.vReverbPan.x, 0.5f);
    EXPECT_FLOAT_EQ(r.vReverbPan.y, 0.25f);
    EXPECT_EQ(r.vReverbPan.z, 0.0f);
    EXPECT_FLOAT_EQ(r.flReverbDelay, 0.1f);
    // Ends copy the blocks; not a number counts as the end.
    ASSERT_TRUE(EAX3ListenerInterpolate(&a, &b, NAN, &r, false));
    EXPECT_EQ(memcmp(&r, &b, sizeof r), 0);
    // A fraction below 0 counts as the start and copies the first block.
    ASSERT_TRUE(EAX3ListenerInterpolate(&a, &b, -1.0f, &r, false));
    EXPECT_EQ(memcmp(&r, &a, sizeof r), 0);
    // With check, a block out of range is refused and the result left alone.
    EXPECT_TRUE(CheckEAX3LP(&b));
    a.flDecayTime = 0.0f;
    EXPECT_FALSE(CheckEAX3LP(&a));
    // A marker value that shows whether the refused call wrote to the result.
    r.lRoom = 12345;
    EXPECT_FALSE(EAX3ListenerInterpolate(&a, &b, 0.5f, &r, true));
    EXPECT_EQ(r.lRoom, 12345);
    // Without check the arithmetic runs; the EFX layer clamps what reaches the device.
    EXPECT_TRUE(EAX3ListenerInterpolate(&a, &b, 0.5f, &r, false));
    // A geometric blend with 0 gives 0, because the logarithm of 0 is minus infinity and its
    // exponential is 0.
    EXPECT_EQ(r.flDecayTime, 0.0f);
}

TEST_F(EaxDrivers, DevicesWithoutEfxAreNotListed)
{
    m_home.Mount();
    cLoopback loopback;
    // Set before the drivers start, since Init is where the devices are listed. TearDown switches
    // it off again.
    DirectSoundTestSetNoEfx(1);
    cSndDrvEAX eax2;
    cSndDrvEAX3 eax3;
    cSndDrvDS ds;
    EXPECT_EQ(eax2.Init(nullptr, 16), 0);
    EXPECT_EQ(eax3.Init(nullptr, 16), 0);
    // The plain driver does not need EFX and still starts on the same device.
    EXPECT_EQ(ds.Init(nullptr, 16), 1);
    EXPECT_EQ(eax2.m_deviceCount, 0);
}

// The reverb of a steady loop, its direct path shut, while the listener glides from a room
// whose reverberation is 40 dB down to one at full level: 10 ms windows of the rendered output
// climb along the glide (linear in hundredths of a decibel) and arrive after 200 ms. The 2.0
// driver, which has no glide, jumps in the first window.
TEST_F(EaxDrivers, AGlideChangesTheReverbEnergySmoothlyOverTwoHundredMilliseconds)
{
    // The rooms differ in room level only, -4000 against 0. The decay is a short 0.5 s, so the
    // reverb settles well within the second rendered before the glide.
    std::string script;
    for (int version : {2, 3})
        for (const char* room : {"Quiet", "Loud"})
        {
            const std::string v = std::to_string(version);
            script += "NewEnvironment" + v + "(\"" + room + "\")\n";
            script += "Set" + v + "(\"lRoom\", " + (strcmp(room, "Quiet") == 0 ? "-4000" : "0") + ")\n";
            script += "Set" + v + "(\"flDecayTime\", 0.5)\n";
        }
    constexpr int kWindow = 441; // 10 ms
    // Returns 40 windows of 10 ms in decibels, measured from the moment the loud room is selected.
    // A window holds exactly two periods of the 200 Hz tone, so a steady loop gives the same
    // energy in each.
    auto windows = [&](cSndDrvDS& d, int quiet, int loud) {
        const int s = d.NewSound("Sound\\Test\\tone200.wav", 1, 1, 1);
        EXPECT_GE(s, 0);
        d.Set1(s, 1, 1);
        d.Set1(s, 4, 1);
        d.Set4(s, 27, 0, 0, 1);
        // The direct path shut (-100 dB), the room send left open.
        d.Set2(s, 10, 1.0f);
        // Zero keeps the occlusion out of the room send. The 1.0 set before it makes the occlusion
        // as deep at low frequencies as at high ones, which a 200 Hz tone needs to be shut out.
        d.Set2(s, 11, 0.0f);
        d.Set1(s, 9, -10000);
        d.Set5(8, quiet);
        // Goes past the 200 ms, so that the 3.0 driver stands fully in the quiet room before
        // anything is measured.
        cTickScope::Advance(500);
        d.Refresh3dSound();
        EXPECT_EQ(d.Play(s, 0), 1);
        m_loopback->Render(44100); // the reverberation settles
        d.Set5(8, loud);
        std::vector<double> db;
        for (int w = 0; w < 40; ++w)
        {
            cTickScope::Advance(10);
            d.Refresh3dSound();
            const tLevel rms = Rms(m_loopback->Render(kWindow));
            // The small addend keeps the logarithm finite if a window is silent.
            db.push_back(20.0 * log10(rms.m_left + rms.m_right + 1e-12));
        }
        // Relative to the level the room arrives at.
        const double end = (db[35] + db[36] + db[37] + db[38] + db[39]) / 5.0;
        for (double& x : db)
            x -= end;
        return db;
    };
    cTickScope ticks(5000);
    Open3(script.c_str());
    const int quiet3 = m_eax3->LoadEnvironment("Quiet"), loud3 = m_eax3->LoadEnvironment("Loud");
    const std::vector<double> glide = windows(*m_eax3, quiet3, loud3);
    // Closed before Open replaces the loopback device it plays on.
    m_eax3.reset();
    Open(script.c_str());
    const int quiet2 = m_eax2->LoadEnvironment("Quiet"), loud2 = m_eax2->LoadEnvironment("Loud");
    const std::vector<double> jump = windows(*m_eax2, quiet2, loud2);
    // Window w ends at 10 (w + 1) ms of the glide; OpenAL ramps each change across the window,
    // so it holds the level of the glide's midpoint, -40 dB x (1 - (w + 0.5) / 20).
    for (int w = 0; w < 20; ++w)
        EXPECT_NEAR(glide[size_t(w)], -40.0 * (1.0 - (w + 0.5) / 20.0), 1.0) << w;
    for (int w = 1; w < 20; ++w)
    {
        // 40 dB over 20 windows is 2 dB a window. This catches uneven steps that the 1 dB allowed
        // above for each level would let through.
        EXPECT_GT(glide[size_t(w)] - glide[size_t(w) - 1], 1.5) << w;
        EXPECT_LT(glide[size_t(w)] - glide[size_t(w) - 1], 2.5) << w;
    }
    for (size_t w = 20; w < glide.size(); ++w)
        EXPECT_NEAR(glide[w], 0.0, 0.5) << w;
    // The old room lies 40 dB down, so less than 10 dB below the end in the first window means the
    // change was not spread out.
    EXPECT_GT(jump[0], -10.0);
    for (size_t w = 1; w < jump.size(); ++w)
        EXPECT_NEAR(jump[w], 0.0, 0.5) << w;
}
