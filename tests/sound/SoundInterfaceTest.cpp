// The game's sound interface through a recording driver: slots and driver choice, the
// parameter table, speakers and sets, the environment file and the settings file.

#include "RecordingDriver.h"
#include "SoundTestSupport.h"

#include "foundation/debug/Guard.h"
#include "foundation/file/FileManager.h"
#include "foundation/script/ScriptRunner.h"
#include "platform/Crt.h"
#include "sound/QVSoundInterface.h"
#include "sound/drivers/SndDrvNone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace soundtest;

namespace
{
// Checks cQVSoundInterface without real audio: a factory hands it recording drivers that write
// down the calls they get as text, and tests set m_state and m_position to decide what a driver
// reports back. The SoundInterface fixture installs the hooks first; Start then mounts the home,
// lets Init probe the drivers and picks one. The interface numbers sounds by slot while a driver
// uses its own handle, so the recorded calls are matched through the slot's m_handle. A slot lasts
// across a change of driver, but its handle belongs to the current one.
int NoMixer(float*)
{
    return 0;
}

// Reports a level with a fraction, which shows that the Gain default drops it: 63.7 becomes 63.
// NoMixer answers 0 instead, meaning that there is no level to use.
int Mixer63(float* percent)
{
    *percent = 63.7f;
    return 1;
}

// Holds the home and the interface under test. The hooks it sets are global, so they go in before
// the interface starts and are taken out after it has gone.
class SoundInterface : public testing::Test
{
protected:
    void SetUp() override
    {
        SetSndDriverFactory(RecordingFactory);
        SetSoundMixerSource(NoMixer);
        SetScriptFileReader(ReadGameFile);
        // The variable is global, and a test that made a kind fail may have left it set.
        g_recordingFailKind = 0;
    }
    void TearDown() override
    {
        // Destroying the interface writes the settings file, so this has to come while the home
        // and the hooks are still in place.
        m_si.reset();
        SetSndDriverFactory(nullptr);
        SetSoundMixerSource(nullptr);
    }
    // Mounts the home (with a user folder for what is written) and starts the interface on the
    // recording DirectSound driver.
    void Start(bool useDriver = true)
    {
        m_home.Mount();
        g_fileManager->SetUserFolder(m_home.Dir().File("user").c_str());
        m_si = std::make_unique<cQVSoundInterface>();
        ASSERT_EQ(m_si->Init(nullptr), 1);
        // Without a driver the interface is left as Init made it, probed but silent, for the tests
        // that look at probing and the settings.
        if (useDriver)
        {
            ASSERT_EQ(m_si->UseDriver(1, 0, 44100), 1);
        }
    }
    // Refers to the recording driver made last. After UseDriver it is another object, so a
    // reference taken earlier must be fetched again.
    cRecordingDriver& Rec() { return *cRecordingDriver::s_last; }
    // Reads the settings file as the interface last wrote it to the user folder.
    std::string Written()
    {
        return zrtest::ReadFileText(m_home.Dir().File("user") + "/Data/Cfg/sound.cfg");
    }

    cDataHome m_home;
    std::unique_ptr<cQVSoundInterface> m_si;
};
}

TEST(SoundUnits, VolumesInPercentAndMillibels)
{
    // Hundredths of a decibel, 2000 x log10(percent / 100): 50 gives -602 and 1 gives -4000. Zero
    // and below, where the logarithm fails, give the floor of -10000, and above 100 gives 0.
    EXPECT_EQ(Vol2DB(50), -602);
    EXPECT_EQ(Vol2DB(1), -4000);
    EXPECT_EQ(Vol2DB(0), -10000);
    EXPECT_EQ(Vol2DB(-3), -10000);
    EXPECT_EQ(Vol2DB(100), 0);
    EXPECT_EQ(Vol2DB(150), 0);
    EXPECT_EQ(DB2Vol(-602), 50);
    EXPECT_EQ(DB2Vol(-10000), 0);
    EXPECT_EQ(DB2Vol(5), 100);
    // Both directions return whole numbers, so a round trip may be off by one percent.
    for (int p = 0; p <= 100; ++p)
        EXPECT_NEAR(DB2Vol(Vol2DB(p)), p, 1) << p;
    const char* text = "Data\\SOUND\\11k\\x.wav";
    // The result points into the searched text, five characters in, after Data and its backslash.
    // Case is ignored on both sides.
    EXPECT_EQ(stristr(text, "sound\\11K"), text + 5);
    EXPECT_EQ(stristr(text, "nothing"), nullptr);
}

TEST_F(SoundInterface, ProbingListsTheFiveKindsAndUseDriverFallsBack)
{
    // Kinds are numbered one above the driver index: failing kind 3 empties index 2, and index 4
    // reports kind 5.
    g_recordingFailKind = 3; // the A3D kind's probing fails
    Start(false);
    cQVSoundInterface& si = *m_si;
    // The failed kind keeps its place in the list, so the other indices do not shift.
    ASSERT_EQ(si.DriverCount(), 5);
    EXPECT_STREQ(si.DriverName(0), "No sound");
    EXPECT_STREQ(si.DeviceName(0, 0), "No sound");
    EXPECT_STREQ(si.DriverName(1), "Direct Sound 8");
    EXPECT_STREQ(si.DeviceName(1, 0), "Recorder device");
    EXPECT_EQ(si.DriverKind(2), -1);
    EXPECT_EQ(si.DriverAvailable(2), 0);
    EXPECT_EQ(si.DriverKind(4), 5);
    int driver = -1, device = -1;
    EXPECT_EQ(si.GetBestDriver(&driver, &device), 1);
    EXPECT_EQ(driver, 1);
    EXPECT_EQ(device, 0);
    // Probing and asking for the best driver do not start one.
    EXPECT_EQ(si.Driver(), nullptr);

    ASSERT_EQ(si.UseDriver(1, 0, 22050), 1);
    cSndDrvBase* ds = si.Driver();
    EXPECT_EQ(Rec().Calls("Init")[0], "Init(22050)");
    // A device equal to the count: 0, the driver stays.
    EXPECT_EQ(si.UseDriver(1, 1, 44100), 0);
    // The same pointer shows that the driver was not rebuilt.
    EXPECT_EQ(si.Driver(), ds);
    // A kind whose probing failed: 0, and the indices still name the driver in use.
    EXPECT_EQ(si.UseDriver(2, 0, 44100), 0);
    EXPECT_EQ(si.Driver(), ds);
    EXPECT_EQ(si.CurrentDriver(), 1);
    EXPECT_EQ(si.CurrentDevice(), 0);
    EXPECT_EQ(si.m_settings.Driver, 1);
    EXPECT_EQ(si.UseDriver(-1, 0, 44100), 0);
    // Driver 7: "No sound", and 0.
    EXPECT_EQ(si.UseDriver(7, 0, 44100), 0);
    // An index past the end of the list does replace the driver, and the stored setting follows it
    // to 0.
    ASSERT_NE(si.Driver(), nullptr);
    EXPECT_STREQ(si.Driver()->m_driverName, "No sound");
    EXPECT_EQ(si.CurrentDriver(), 0);
    EXPECT_EQ(si.m_settings.Driver, 0);
}

TEST_F(SoundInterface, SlotsNamesAndTheLowRateCopies)
{
    // The content does not matter to the recording driver; the file just has to exist.
    m_home.Write("Sound\\11k\\Fx\\click.wav", "x");
    Start();
    cQVSoundInterface& si = *m_si;
    // The last argument decides on sharing: 0 accepts an existing slot of the same name, 1 asks
    // for a slot of its own.
    const int a = si.NewSound("Sound\\Fx\\click.wav", 1, 0, 1, 0);
    // Emptied so that the next check sees nothing but calls made by the second request.
    Rec().Clear();
    EXPECT_EQ(si.NewSound("Sound\\Fx\\click.wav", 1, 0, 1, 0), a); // shared, nothing loaded
    EXPECT_TRUE(Rec().m_calls.empty());
    const int b = si.NewSound("Sound\\Fx\\click.wav", 1, 0, 1, 1);
    EXPECT_NE(b, a);
    // High quality 0: the copy under "Sound\11k\" when it exists, for names under "Sound\" only.
    si.SetHighQuality(0);
    // The prefix matches whatever its case and slashes, and is replaced by the low-rate folder.
    // The rest of the name stays as the caller wrote it, forward slash included.
    const int low = si.NewSound("sound/Fx/click.wav", 1, 0, 1, 1);
    EXPECT_STREQ(si.Slot(low)->m_name, "Sound\\11k\\Fx/click.wav");
    // No low-rate copy of this one exists, so the name stays unchanged.
    const int none = si.NewSound("Sound\\Fx\\drip.wav", 1, 0, 1, 1);
    EXPECT_STREQ(si.Slot(none)->m_name, "Sound\\Fx\\drip.wav");
    const int other = si.NewSound("Music\\Fx\\click.wav", 1, 0, 1, 1);
    EXPECT_STREQ(si.Slot(other)->m_name, "Music\\Fx\\click.wav");
    si.SetHighQuality(1);
    // The low-rate name finds the high-quality slot.
    EXPECT_EQ(si.GetByName("SOUND\\11K\\fx\\CLICK.wav"), a);
    EXPECT_EQ(si.GetByName("Sound\\nothing.wav"), -1);
    // Parameter 16 gives the slot an id of the caller's choosing, which GetById looks up.
    si.Set(b, 16, 77);
    EXPECT_EQ(si.GetById(77), b);
    // 512 slots, then -1.
    int made = 0;
    while (si.NewSound("Sound\\Fx\\x.wav", 1, 0, 1, 1) >= 0)
        ++made;
    // Five slots are in use already: a, b, low, none and other.
    EXPECT_EQ(made, 512 - 5);
    si.ReleaseSound(b);
    EXPECT_GE(si.NewSound("Sound\\Fx\\x.wav", 1, 0, 1, 1), 0);
    // A locked slot survives ReleaseSound and ReleaseAllSounds.
    si.Set(a, 22, 1);
    si.ReleaseSound(a);
    EXPECT_NE(si.Slot(a), nullptr);
    si.ReleaseAllSounds();
    EXPECT_NE(si.Slot(a), nullptr);
    // The slot without a lock is gone, so ReleaseAllSounds did run.
    EXPECT_EQ(si.Slot(none), nullptr);
}

TEST_F(SoundInterface, PlayStopAndPause)
{
    Start();
    cQVSoundInterface& si = *m_si;
    const int a = si.NewSound("Sound\\a.wav", 1, 0, 1, 0);
    const int culled = si.NewSound("Sound\\c.wav", 1, 0, 1, 0);
    const int music = si.NewStreamingSound("Sound\\m.wav", 0, 0);
    si.Set(a, 1, 1);
    ASSERT_EQ(si.Play(a), 1);
    // Play only marks the slot; the driver hears of it in Refresh3d.
    EXPECT_EQ(si.Slot(a)->m_flags & SLOT_START_PENDING, SLOT_START_PENDING);
    EXPECT_TRUE(Rec().Calls("Play").empty()); // starts at the next refresh
    si.Play(culled);
    si.Play(music);
    si.Refresh3d();
    EXPECT_EQ(Rec().Calls("Play").size(), 3u);
    // Pause twice acts once; the stream plays on.
    Rec().Clear();
    // Makes the driver report a quarter of the way through, so the test can follow the position
    // into the slot at the pause and back to the driver at the resume.
    Rec().m_position[si.Slot(a)->m_handle] = 0.25f;
    si.Pause(1);
    si.Pause(1);
    // One Stop each for a and culled. The second Pause adds none, and the stream gets none.
    EXPECT_EQ(Rec().Calls("Stop").size(), 2u);
    EXPECT_EQ(si.Slot(music)->m_paused, 0);
    EXPECT_FLOAT_EQ(si.Slot(a)->m_savedPosition, 0.25f);
    // Slot hands out a const pointer, and the cast lets the test set the flag by hand. A culled
    // sound must not be started again by the resume.
    const_cast<tSoundSlot*>(si.Slot(culled))->m_flags |= SLOT_CULLED;
    si.Pause(0);
    EXPECT_EQ(si.Slot(a)->m_flags & SLOT_START_PENDING, SLOT_START_PENDING);
    EXPECT_EQ(si.Slot(culled)->m_flags & SLOT_START_PENDING, 0);
    // The saved position goes back to the driver as parameter 23.
    EXPECT_EQ(Rec().Calls("Set2(" + std::to_string(si.Slot(a)->m_handle) + ",23,0.25)").size(), 1u);
    // Stop of a disposable slot frees it.
    si.Set(a, 15, 1);
    // Parameter 15 marks the slot disposable, so that stopping it also releases it.
    EXPECT_EQ(si.Stop(a), 1);
    EXPECT_EQ(si.Slot(a), nullptr);
    // PlayDuplicate of a free slot leaves nothing behind.
    int used = 0;
    for (int i = 0; i < 512; ++i)
        used += si.Slot(i) != nullptr;
    // Slot 400 is free. The slots in use are counted before and after, because a failed copy could
    // otherwise stay behind in a slot.
    si.PlayDuplicate(400);
    int after = 0;
    for (int i = 0; i < 512; ++i)
        after += si.Slot(i) != nullptr;
    EXPECT_EQ(after, used);
}

TEST_F(SoundInterface, ADriverSwitchRebuildsEverySoundAndResumesIt)
{
    Start();
    cQVSoundInterface& si = *m_si;
    const int s = si.NewSound("Sound\\loop.wav", 7, 1, 1, 0);
    // Each value set from here on must come out again in the expected list after the switch.
    si.Set(s, 1, 1);
    si.Set(s, 4, 1);
    si.Set(s, 26, 80.0f);
    si.Set(s, 25, 3.0f);
    si.Set(s, 27, 1.0f, 2.0f, 3.0f);
    si.Set(s, 28, 0.5f, 0.0f, 0.0f);
    si.Set(s, 8, 50);
    si.Set(s, 2, -300);
    si.Set(s, 5, 1.5f);
    // Without a slot number Set addresses the listener. Parameter 27 then belongs to the listener
    // and not to the sound.
    si.Set(27, 9.0f, 8.0f, 7.0f);
    si.Play(s);
    si.Refresh3d();
    const int oldHandle = si.Slot(s)->m_handle;
    // State and position are what the old driver reports at the switch; they decide that the sound
    // is resumed, and where.
    Rec().m_state[oldHandle] = 3;
    Rec().m_position[oldHandle] = 0.4f;
    si.Set(2, -1200); // the master attenuation the new driver gets
    ASSERT_EQ(si.UseDriver(3, 0, 44100), 1); // EAX 2.0
    cRecordingDriver& r = Rec();
    // Read after the switch, because the slot now holds a handle given by the new driver.
    const int h = si.Slot(s)->m_handle;
    // The full order in which a sound is rebuilt: made, placed, levels, loop, pitch, position, and
    // Play last, so that it does not start with wrong values. The listener and the master level
    // follow, then one refresh. Room level 50 percent arrives as -602, and the sound's -300 has
    // the effects offset added.
    const std::vector<std::string> expected = {
        "Init(44100)",
        "Set5(31,0)",
        "NewSound(Sound\\loop.wav,7,1,1)",
        "Set1(" + std::to_string(h) + ",4,1)",
        "Set2(" + std::to_string(h) + ",26,80)",
        "Set2(" + std::to_string(h) + ",25,3)",
        "Set4(" + std::to_string(h) + ",27,1,2,3)",
        "Set4(" + std::to_string(h) + ",28,0.5,0,0)",
        "Set1(" + std::to_string(h) + ",8,-602)",
        "Set1(" + std::to_string(h) + ",3,7)",
        "Set1(" + std::to_string(h) + ",2," + std::to_string(-300 + int(si.EffectsOffset())) + ")",
        "Set1(" + std::to_string(h) + ",1,1)",
        "Set2(" + std::to_string(h) + ",5,1.5)",
        "Set2(" + std::to_string(h) + ",23,0.4)",
        "Play(" + std::to_string(h) + ",0)",
        "Set8(27,9,8,7)",
        "Set8(28,0,0,0)",
        "Set8(29,1,0,0)",
        "Set8(30,0,1,0)",
        "Set5(2,-1200)",
        "Refresh3dSound()",
    };
    // Comparing the whole list also catches calls that are extra or out of order.
    EXPECT_EQ(r.m_calls, expected);
}

TEST_F(SoundInterface, TheParameterTable)
{
    Start();
    cQVSoundInterface& si = *m_si;
    const int s = si.NewSound("Sound\\p.wav", 1, 1, 1, 0);
    const int h = si.Slot(s)->m_handle;
    cRecordingDriver& r = Rec();
    // Volume in percent is cut to 0..100 before the conversion, so 150 gives 0 and -5 gives
    // -10000.
    si.Set(s, 7, 150);
    EXPECT_EQ(si.Slot(s)->m_volume, 0);
    si.Set(s, 7, -5);
    EXPECT_EQ(si.Slot(s)->m_volume, -10000);
    // Room level in percent may go above 100, where it turns into a gain: 105 gives 500, and 200
    // is cut to the limit of 1000. Up to 100 it converts like a volume.
    const std::pair<int, int> rooms[] = {{105, 500}, {200, 1000}, {-1, -10000}, {50, -602}, {100, 0}};
    for (const auto& room : rooms)
    {
        si.Set(s, 8, room.first);
        EXPECT_EQ(si.Slot(s)->m_roomLevel, room.second) << room.first;
        EXPECT_EQ(r.LastSet1(h, 8), room.second);
    }
    r.Clear();
    // Parameter 5 is held to 0.05..8 before it reaches the driver.
    si.Set(s, 5, 10.0f);
    si.Set(s, 5, 0.0f);
    EXPECT_EQ(r.Calls("Set2"), (std::vector<std::string>{"Set2(" + std::to_string(h) + ",5,8)",
                                                          "Set2(" + std::to_string(h) + ",5,0.05)"}));
    // The effects volume at 80 percent: offset -193; a sound made at 100 percent and marked
    // exempt keeps its level.
    si.Set(20, 100);
    const int exempt = si.NewSound("Sound\\music.wav", 1, 0, 1, 0);
    // Parameter 38 exempts the sound from the effects volume. It is set while that volume is 100
    // percent, before any offset applies.
    si.Set(exempt, 38, 1);
    si.Set(20, 80);
    // 2000 x log10(0.8) is about -193.8, and the fraction is dropped.
    EXPECT_EQ(int(si.EffectsOffset()), -193);
    si.Set(s, 2, -500);
    // -500 with the offset of -193 added. The exempt sound below gets its plain -500.
    EXPECT_EQ(r.LastSet1(h, 2), -693);
    si.Set(exempt, 2, -500);
    EXPECT_EQ(r.LastSet1(si.Slot(exempt)->m_handle, 2), -500);
    // The master volume.
    si.Set(2, 500);
    // The master attenuation is held to -10000..0.
    EXPECT_EQ(si.MasterAttenuation(), 0);
    si.Set(2, -20000);
    EXPECT_EQ(si.MasterAttenuation(), -10000);
    // Without a slot, parameter 7 is the master volume in percent. It reads back as the 50 that
    // was set.
    si.Set(7, 50);
    float percent = 0.0f;
    si.Get(7, &percent);
    EXPECT_EQ(percent, 50.0f);
    // Loop off restarts the length timer.
    si.Set(s, 1, 0);
    EXPECT_EQ(si.Slot(s)->m_loop, 0);
    // Free slots and index 512 answer 0 and send nothing.
    r.Clear();
    // A free slot, the first number past the end, and a negative one.
    for (int slot : {400, 512, -1})
    {
        EXPECT_EQ(si.Set(slot, 2, 0), 0);
        EXPECT_EQ(si.Set(slot, 5, 1.0f), 0);
        EXPECT_EQ(si.Set(slot, 27, 1.0f, 1.0f, 1.0f), 0);
        int i = 5;
        float f = 5.0f;
        EXPECT_EQ(si.Geti(slot, 6, &i), 0);
        EXPECT_EQ(si.Getf(slot, 24, &f), 0);
        EXPECT_EQ(si.Get3f(slot, 27, &f, &f, &f), 0);
    }
    EXPECT_TRUE(r.m_calls.empty());
    int value = -1;
    EXPECT_EQ(si.Geti(s, 18, &value), 1);
    EXPECT_EQ(value, 1);
    // An unknown parameter of a valid slot also answers 0.
    EXPECT_EQ(si.Geti(s, 99, &value), 0);
    si.Get(35, &value);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(si.Set(31, 1.0f, 1.0f, 1.0f), 0); // an unknown listener id
}

TEST_F(SoundInterface, SpeakersAndSets)
{
    // Speakers are dropped by age, so the test drives the clock itself.
    cTickScope ticks(1000);
    Start();
    cQVSoundInterface& si = *m_si;
    int ids[8];
    for (int i = 0; i < 8; ++i)
    {
        // Gives each speaker a start time of its own, so that it is clear which is the oldest.
        cTickScope::Advance(10);
        ids[i] = si.SpeakerNew(("Sound\\Voice\\v" + std::to_string(i) + ".wav").c_str(), 1, 0);
        // Speaker ids start at 65537, far above the slot numbers 0 to 511, and count upward.
        EXPECT_EQ(ids[i], 65537 + i);
        // The recording driver does not play by itself, so the test marks the sound as playing.
        Rec().m_state[si.Slot(si.SpeakerQuery(ids[i]))->m_handle] = 1;
    }
    // All play: the oldest goes and its slot with it.
    const int oldestSlot = si.SpeakerQuery(ids[0]);
    // Eight speakers is the limit, so the ninth has to push one out.
    cTickScope::Advance(10);
    const int ninth = si.SpeakerNew("Sound\\Voice\\v8.wav", 1, 0);
    EXPECT_EQ(si.SpeakerQuery(ids[0]), -1);
    EXPECT_GE(si.SpeakerQuery(ninth), 0);
    EXPECT_EQ(si.SpeakerQuery(ninth), oldestSlot); // the freed slot is taken again
    // The oldest silent one goes before older playing ones.
    Rec().m_state[si.Slot(si.SpeakerQuery(ids[4]))->m_handle] = 0;
    cTickScope::Advance(10);
    si.SpeakerNew("Sound\\Voice\\v9.wav", 1, 0);
    EXPECT_EQ(si.SpeakerQuery(ids[4]), -1);
    // The speaker dropped is v4, the silent one, although v1 is older: it plays and is kept.
    EXPECT_GE(si.SpeakerQuery(ids[1]), 0);
    // A speaker's slot released and reused by another name is not released again.
    const int slot2 = si.SpeakerQuery(ids[2]);
    si.ReleaseSound(slot2);
    const int stranger = si.NewSound("Sound\\other.wav", 1, 0, 1, 1);
    // The new sound lands in the freed slot, so the speaker's record now points at a sound that is
    // not its own.
    EXPECT_EQ(stranger, slot2);
    for (int i = 0; i < 8; ++i)
        if (si.SpeakerQuery(65537 + i) >= 0)
            Rec().m_state[si.Slot(si.SpeakerQuery(65537 + i))->m_handle] = 1;
    // Makes that speaker look silent, so it is the next one dropped. Its slot must live on,
    // because the name in it is no longer the speaker's.
    Rec().m_state[si.Slot(slot2)->m_handle] = 0;
    si.SpeakerNew("Sound\\Voice\\v10.wav", 1, 0);
    EXPECT_EQ(si.SpeakerQuery(ids[2]), -1);
    EXPECT_NE(si.Slot(stranger), nullptr);
    EXPECT_STREQ(si.Slot(stranger)->m_name, "Sound\\other.wav");
    EXPECT_EQ(si.SpeakerRelease(ids[3]), 1);
    EXPECT_EQ(si.SpeakerRelease(12345), 0);

    // Sets: seven members, not eight.
    const int set = si.RSAlloc();
    EXPECT_EQ(set, 0);
    for (int m = 0; m < 7; ++m)
        EXPECT_EQ(si.RSPut(set, si.NewSound(("Sound\\m" + std::to_string(m) + ".wav").c_str(), 1, 0, 1, 1)), 1);
    // An eighth member is refused, as are a set number out of range and a negative slot below.
    EXPECT_EQ(si.RSPut(set, 3), 0);
    EXPECT_EQ(si.RSPut(40, 3), 0);
    EXPECT_EQ(si.RSPut(1, -1), 0);
    // Two members alternate; one member always comes back; one slot put twice returns at once.
    const int pair = si.RSAlloc();
    EXPECT_EQ(pair, 1);
    si.RSPut(pair, 10);
    si.RSPut(pair, 11);
    // A fixed seed makes the picks the same on each run.
    crt_srand(12345);
    int last = si.RSGet(pair);
    for (int i = 0; i < 20; ++i)
    {
        const int pick = si.RSGet(pair);
        // A pick never repeats the one before it, so a pair has to alternate.
        EXPECT_NE(pick, last);
        last = pick;
    }
    // Sets 2 and 3 are filled by number without RSAlloc.
    si.RSPut(2, 20);
    EXPECT_EQ(si.RSGet(2), 20);
    EXPECT_EQ(si.RSGet(2), 20);
    si.RSPut(3, 30);
    si.RSPut(3, 30);
    EXPECT_EQ(si.RSGet(3), 30);
    EXPECT_EQ(si.RSGet(3), 30); // the mended loop: no member differs from the last pick
    // Set 9 has no members, which gives -1.
    EXPECT_EQ(si.RSGet(9), -1);
    si.RSRelease();
    // After the release numbering starts again at 0.
    EXPECT_EQ(si.RSAlloc(), 0);
    // Environments by exact name; 128 of them.
    EXPECT_EQ(si.LoadEnvironment("Hall"), si.LoadEnvironment("Hall"));
    // Starts at 1 because Hall already takes one place. E1 to E127 then fit and E128 fails, which
    // leaves made at 128.
    int made = 1;
    while (si.LoadEnvironment(("E" + std::to_string(made)).c_str()) >= 0)
        ++made;
    EXPECT_EQ(made, 128);
}

TEST_F(SoundInterface, TheEnvironmentFile)
{
    Start();
    cQVSoundInterface& si = *m_si;
    const std::string text = R"(
Environment(3, "CAVE")
Environment("x", "CAVE")
Environment(200, "CAVE")
Environment(-1, "CAVE")
Environment(4)
EnvironmentSound(1, "Fx\\drip.wav")
EnvironmentSound(2, "Fx\\knock.wav", 5, 3.0, 40, 0.5, 4, 4, 1)
EnvironmentSound(3, "Ambience\\hum.wav", 1, 2.5, 70)
EnvironmentSound(600, "Fx\\drip.wav")
EnvironmentSound(4)
EnvironmentSound(5, {})
EnvironmentSound(6, ")" + std::string(260, 'n') + R"(.wav")
Outdoor(2, 5, 400, "7")
EnvironmentSound(7, "Fx\\knock.wav", 6, 1.0, 1e300, 0.5, -1e300, 0/0, 1e300)
EnvironmentSound(8, "Fx\\knock.wav", 2222222229)
)";
    // Started before the text runs, since the counts below depend on the messages logged for it.
    cLogCapture log;
    si.RunEnvText(text.data(), text.size());
    ASSERT_NE(si.Environment(3), nullptr);
    EXPECT_STREQ(si.Environment(3)->m_name, "CAVE");
    // Three lines have a bad index ("x", 200 and -1). Environment(4) has no name and logs this
    // message as well as the one for too few parameters, which makes four.
    EXPECT_EQ(log.Count("*ERROR*: Invalid parameters in lua - Environment (ignoring)\n"), 4);
    EXPECT_EQ(log.Count("*ERROR*: too few actual parameters in lua - Environment (ignoring)\n"), 1);
    const envSndProto& drip = si.Type(1);
    // The file gives names relative to the Sound folder, and the prefix is added when they are
    // stored. Parameters left out get defaults, such as a minimum distance of 1.
    EXPECT_STREQ(drip.name, "Sound\\Fx\\drip.wav");
    EXPECT_EQ(drip.kind, 0);
    EXPECT_EQ(drip.roomLevel, 0);
    EXPECT_EQ(drip.minDistance, 1.0f);
    const envSndProto& knock = si.Type(2);
    EXPECT_EQ(knock.kind, 5);
    EXPECT_FLOAT_EQ(knock.frequency, 0.5f);
    // The line gives 4 for both counts. The minimum has to lie below the maximum, so the maximum
    // is raised to 5 and the failed check is logged.
    EXPECT_EQ(knock.minCount, 4);
    EXPECT_EQ(knock.maxCount, 5); // corrected: the burst plays minCount times
    EXPECT_TRUE(log.Contains("ASSERTION FAILED : _this->envSndProto[index].minCount<_this->envSndProto[index].maxCount\n"));
    EXPECT_EQ(si.Type(3).roomLevel, 70);
    EXPECT_FLOAT_EQ(si.Type(3).minDistance, 2.5f);
    // A table in place of a name, and the name of 260 letters two lines below, leave the type
    // empty.
    EXPECT_EQ(si.Type(5).name, nullptr);
    EXPECT_EQ(si.Type(6).name, nullptr);
    // Four again: index 600, the table, the long name, and EnvironmentSound(4), which logs both
    // messages.
    EXPECT_EQ(log.Count("*ERROR*: Invalid parameters in lua - Environment sound (ignoring)\n"), 4);
    EXPECT_EQ(log.Count("*ERROR*: too few actual parameters in lua - Environment sound (ignoring)\n"), 1);
    // Rooms 2 and 5 are taken from the Outdoor line. 400 is out of range and "7" is a string, and
    // the whole call logs a single message.
    for (int room = 0; room < 10; ++room)
        EXPECT_EQ(si.IsOutdoor(room), room == 2 || room == 5 ? 1 : 0) << room;
    EXPECT_EQ(si.IsOutdoor(128), 0);
    EXPECT_EQ(si.IsOutdoor(-1), 0);
    EXPECT_EQ(log.Count("Invalid parameters in lua - Outdoor"), 1);
    // Numbers beyond int (or none at all) saturate inside it, and not a number reads 0.
    EXPECT_EQ(si.Type(7).roomLevel, 1000000000);
    // The count of -1e300 stops at minus one billion. The maximum is 0/0, which reads as 0 and
    // still lies above it, so no correction follows.
    EXPECT_EQ(si.Type(7).minCount, -1000000000);
    EXPECT_EQ(si.Type(7).maxCount, 0);
    EXPECT_EQ(si.Type(7).pitchVariation, 1000000000);
    // 2222222229 does not fit a 32-bit int, whose largest value is 2147483647.
    EXPECT_EQ(si.Type(8).kind, 1000000000);
    // The kinds.
    EXPECT_EQ(cQVSoundInterface::IsEnvTypeLoopable(1), 1);
    EXPECT_EQ(cQVSoundInterface::IsEnvType3D(2), 0);
    EXPECT_EQ(cQVSoundInterface::IsEnvTypeRandom(6), 1);
    EXPECT_EQ(cQVSoundInterface::IsEnvTypeRandom(7), 0);
}

TEST_F(SoundInterface, TheSettingsFileOnAFirstStart)
{
    cLogCapture log;
    // Init alone writes the file, before a driver is used. Driver = 1 is the best one that the
    // probing found.
    Start(false);
    EXPECT_TRUE(log.Contains("*ERROR*: env.cfg not found. Ignored, but no environmental sound...\n"));
    const std::string written = Written();
    // Compared as a whole, so the order of the lines and their format count too.
    EXPECT_EQ(written, "BPS = 44100\nGain = 75\nMusicGain = 40\nDriver = 1\nDevice = 0\n"
                       "ShootGain = 60\nFxGain = 80\nHighQuality = 1\nMusicSleepNeeded = 1\n");
    // Debian's lua5.1 interpreter reads the same values.
    std::string printed;
    const std::string path = m_home.Dir().File("user") + "/Data/Cfg/sound.cfg";
    // This check is passed over where the interpreter is missing or the command fails.
    if (zrtest::RunCommand("lua5.1 -e 'dofile(\"" + path +
                               "\") print(BPS, Gain, MusicGain, Driver, Device, ShootGain, FxGain, "
                               "HighQuality, MusicSleepNeeded)'",
                           &printed) == 0)
    {
        EXPECT_EQ(printed, "44100\t75\t40\t1\t0\t60\t80\t1\t1\n");
    }
    // The options dialogs' defaults differ on purpose.
    g_soundInterface = m_si.get();
    // The global interface is set just for this call and cleared right after, so that it does not
    // outlive the object in m_si.
    tSoundSettings defaults{};
    GetDefaultSoundSettings(&defaults);
    g_soundInterface = nullptr;
    EXPECT_EQ(defaults.BPS, 22050);
    EXPECT_EQ(defaults.Gain, 60);
    EXPECT_EQ(defaults.FxGain, 75);
    EXPECT_EQ(defaults.Driver, 1);
}

TEST_F(SoundInterface, ASettingsFileNamingNoDriverFallsBack)
{
    // Index 9 lies beyond the five drivers, but the value is kept as read until UseDriver is
    // called.
    m_home.Write("Cfg\\sound.cfg", "Driver = 9\nDevice = 3\nGain = 30\nHighQuality = 0\n");
    // The file names a Gain of 30, which has to win over the mixer's 63.
    SetSoundMixerSource(Mixer63);
    Start(false);
    cQVSoundInterface& si = *m_si;
    EXPECT_EQ(si.m_settings.Driver, 9);
    EXPECT_EQ(si.GetHighQuality(), 0);
    EXPECT_EQ(si.UseDriver(si.m_settings.Driver, si.m_settings.Device, si.m_settings.BPS), 0);
    EXPECT_STREQ(si.Driver()->m_driverName, "No sound");
    const std::string written = Written();
    // The fall-back rewrites the driver and the device and leaves the other settings as they were.
    EXPECT_NE(written.find("Driver = 0\nDevice = 0\n"), std::string::npos) << written;
    EXPECT_NE(written.find("Gain = 30\n"), std::string::npos);
    // The interface writes its settings as it ends, so it must be gone before another home is
    // mounted.
    m_si.reset();
    // Without a file the mixer's line gives the Gain default.
    cDataHome fresh;
    fresh.Mount();
    g_fileManager->SetUserFolder(fresh.Dir().File("user").c_str());
    cQVSoundInterface si2;
    si2.Init(nullptr);
    EXPECT_EQ(si2.m_settings.Gain, 63);
}

// A driver the probing found that cannot start on this run (its device busy or gone for the
// moment) leaves the run silent but stays the choice: the settings written at the fall-back and
// at the end keep it, and the next start plays through it again.
TEST_F(SoundInterface, ADriverThatCannotStartThisRunStaysChosenForTheNext)
{
    // Probing has to succeed first. If the failure were set before this, index 1 would be missing
    // from the list instead of failing to start.
    Start(false);
    g_recordingFailKind = 2; // DirectSound's Init fails from now on
    cLogCapture log;
    EXPECT_EQ(m_si->UseDriver(1, 0, 44100), 0);
    EXPECT_STREQ(m_si->Driver()->m_driverName, "No sound");
    EXPECT_TRUE(log.Contains("The sound driver 'Direct Sound 8' did not start")) << log.Text();
    // Driver 1 stays in the file, unlike the unknown index 9 in the test before, which was
    // replaced by 0.
    EXPECT_NE(Written().find("Driver = 1\nDevice = 0\n"), std::string::npos) << Written();
    m_si.reset(); // the end writes the settings again
    EXPECT_NE(Written().find("Driver = 1\nDevice = 0\n"), std::string::npos) << Written();

    g_recordingFailKind = 0;
    // A new interface reads the file written by the last one, as a second run of the game would.
    m_si = std::make_unique<cQVSoundInterface>();
    ASSERT_EQ(m_si->Init(nullptr), 1);
    EXPECT_EQ(m_si->UseDriver(m_si->m_settings.Driver, m_si->m_settings.Device, 44100), 1);
    EXPECT_STREQ(m_si->Driver()->m_driverName, "Direct Sound 8");
    // A pick that works again is written as it plays.
    EXPECT_EQ(m_si->UseDriver(0, 0, 44100), 1);
    m_si.reset();
    // Here silence was picked and did start, so this time 0 is stored.
    EXPECT_NE(Written().find("Driver = 0\nDevice = 0\n"), std::string::npos) << Written();
}

TEST_F(SoundInterface, InitSoundAndDoneSound)
{
    // Written before mounting and without Start, because InitSound makes its own interface and
    // runs this file itself.
    m_home.Write("Sound\\env.cfg", "Environment(12, \"HALLWAY\")\n");
    m_home.Mount();
    g_fileManager->SetUserFolder(m_home.Dir().File("user").c_str());
    cLogCapture log;
    InitSound(nullptr);
    ASSERT_NE(g_soundInterface, nullptr);
    EXPECT_STREQ(g_soundInterface->Driver()->m_driverName, "Direct Sound 8");
    EXPECT_STREQ(g_soundInterface->Environment(12)->m_name, "HALLWAY");
    // An environment named by the file is loaded into the driver exactly once.
    EXPECT_EQ(Rec().Calls("LoadEnvironment(HALLWAY)").size(), 1u);
    // The fixture's m_si does not hold this interface, so the test has to end it; the global
    // pointer is null afterwards.
    DoneSound();
    EXPECT_EQ(g_soundInterface, nullptr);
    EXPECT_TRUE(log.Contains("Initializing sound...\n"));
    EXPECT_TRUE(log.Contains("Destroying sound system\n"));
    EXPECT_TRUE(log.Contains("Closing sound..."));
    EXPECT_TRUE(log.Contains("OK\n"));
}
