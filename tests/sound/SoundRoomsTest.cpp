// The level's soundscape and the game's refresh, on levels from the level builder: rooms and
// their fades, environments, random sounds, occlusion from the line of sight, culling, the end
// of sounds; and the whole chain heard on the loopback device.

#include "LevelBuilder.h"
#include "SoundMaker.h"
#include "RecordingDriver.h"
#include "SoundTestSupport.h"

#include "foundation/file/FileManager.h"
#include "foundation/script/ScriptRunner.h"
#include "platform/Crt.h"
#include "platform/DSound.h"
#include "sound/QVSoundInterface.h"
#include "sound/drivers/SndDrvBase.h"
#include "sound/drivers/SndDrvEAX3.h"
#include "world/bsp/BspTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

using namespace soundtest;

namespace
{
constexpr int kNoRender = BSP_LOAD_ALL & ~(BSP_LOAD_SHADERS | BSP_LOAD_LIGHTMAPS);

std::unique_ptr<cBspTree> BuildTree(const std::string& description)
{
    tLevelDescription d;
    std::string error;
    EXPECT_EQ(ParseLevelDescription(description, d, error), 1) << error;
    tBuiltLevel level;
    cLevelBuilder builder;
    EXPECT_EQ(builder.Build(d, level, error), 1) << error;
    const std::vector<uint8_t> bytes = WriteLevel(level);
    auto tree = std::make_unique<cBspTree>();
    EXPECT_EQ(tree->LoadFromMemory(bytes.data(), bytes.size(), kNoRender), 1);
    tree->Scale(0.01f);
    return tree;
}

std::string TwoRooms()
{
    std::ifstream in(FixturePath("tworooms.lvl"));
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const char* const kEnv = R"(
for i = 0, 25 do Environment(i, "E" .. i) end
EnvironmentSound(0, "Ambience\\room1.wav", 0)
EnvironmentSound(1, "Ambience\\room2.wav", 0)
EnvironmentSound(3, "Ambience\\hum.wav", 1, 2.0, 50)
EnvironmentSound(5, "Fx\\drip.wav", 3, 2.0, 0, 10.0)
EnvironmentSound(6, "Fx\\knock.wav", 5, 3.0, 0, 10.0, 2, 5)
EnvironmentSound(7, "Fx\\gust.wav", 4, 5.0, 0, 10.0)
EnvironmentSound(8, "Fx\\knock.wav", 6, 3.0, 0, 10.0, 2, 5)
)";

int NoMixer(float*)
{
    return 0;
}

class SoundRooms : public testing::Test
{
protected:
    void SetUp() override
    {
        SetSndDriverFactory(RecordingFactory);
        SetSoundMixerSource(NoMixer);
        SetScriptFileReader(ReadGameFile);
        g_recordingFailKind = 0;
    }
    void TearDown() override
    {
        m_si.reset();
        SetSndDriverFactory(nullptr);
        SetSoundMixerSource(nullptr);
    }
    void Start(const char* env = kEnv)
    {
        m_home.Write("Sound\\env.cfg", env);
        m_home.Mount();
        g_fileManager->SetUserFolder(m_home.Dir().File("user").c_str());
        m_si = std::make_unique<cQVSoundInterface>();
        ASSERT_EQ(m_si->Init(nullptr), 1);
        ASSERT_EQ(m_si->UseDriver(1, 0, 44100), 1);
    }
    cRecordingDriver& Rec() { return *cRecordingDriver::s_last; }
    // One 16 ms frame with the listener at the point (world units).
    void Frame(float x, float y, float z)
    {
        cTickScope::Advance(16);
        m_si->Set(27, x, y, z);
        m_si->Refresh3d();
    }

    cDataHome m_home;
    std::unique_ptr<cQVSoundInterface> m_si;
};
}

TEST_F(SoundRooms, WalkingBetweenRoomsFadesTheirAmbience)
{
    cTickScope ticks(10000);
    Start();
    auto tree = BuildTree(TwoRooms());
    cQVSoundInterface& si = *m_si;
    si.SetBSP(tree.get());
    si.EnableEnvSound(1);
    ASSERT_EQ(si.RoomCount(), 3);
    ASSERT_EQ(si.RoomSize(0), 1);
    ASSERT_EQ(si.RoomSize(2), 2);
    const int a = si.RoomList(0)[0], b = si.RoomList(2)[0], hum = si.RoomList(2)[1];
    EXPECT_EQ(si.Instance(a).m_volume, 80);
    const int slotA = si.Instance(a).m_sound, slotB = si.Instance(b).m_sound;
    EXPECT_NE(slotA, slotB);
    EXPECT_FLOAT_EQ(si.Slot(si.Instance(hum).m_sound)->m_position.x, 12.0f);

    // Into room A: its loop fades in by 1.28 a frame and reaches 80 after 63 frames.
    Frame(2.56f, 1.28f, 2.56f);
    EXPECT_EQ(si.CurrentRoom(), 0);
    EXPECT_FLOAT_EQ(si.Instance(a).m_fadeLevel, 1.28f);
    for (int f = 1; f < 62; ++f)
        Frame(2.56f, 1.28f, 2.56f);
    EXPECT_LT(si.Instance(a).m_fadeLevel, 80.0f);
    Frame(2.56f, 1.28f, 2.56f);
    EXPECT_FLOAT_EQ(si.Instance(a).m_fadeLevel, 80.0f);
    EXPECT_EQ(si.Instance(a).m_fading, 0);
    EXPECT_EQ(Rec().LastSet1(si.Slot(slotA)->m_handle, 2), Vol2DB(80) + int(si.EffectsOffset()));

    // Into room B: A fades out by 0.64 a frame, B in; B's environment (7) is selected.
    Rec().Clear();
    Frame(10.24f, 1.28f, 2.56f);
    EXPECT_EQ(si.CurrentRoom(), 2);
    EXPECT_FLOAT_EQ(si.Instance(a).m_fadeLevel, 80.0f - 0.64f);
    EXPECT_FLOAT_EQ(si.Instance(b).m_fadeLevel, 60.0f * 0.016f);
    EXPECT_EQ(Rec().Calls("Set5(8,")[0], "Set5(8," + std::to_string(si.Environment(7)->m_handle) + ")");
    for (int f = 0; f < 20; ++f)
        Frame(10.24f, 1.28f, 2.56f);
    // Back to A halfway: both reverse from where they got to.
    const float aLevel = si.Instance(a).m_fadeLevel, bLevel = si.Instance(b).m_fadeLevel;
    Frame(2.56f, 1.28f, 2.56f);
    EXPECT_EQ(si.Instance(a).m_fadeStart, int(aLevel));
    EXPECT_EQ(si.Instance(b).m_fadeStart, int(bLevel));
    EXPECT_EQ(si.Instance(b).m_fadeTarget, 0);
    // B fades out to 0 and is stopped.
    Rec().Clear();
    for (int f = 0; f < 200; ++f)
        Frame(2.56f, 1.28f, 2.56f);
    EXPECT_EQ(si.Instance(b).m_fadeLevel, 0.0f);
    EXPECT_EQ(Rec().Calls("Stop(" + std::to_string(si.Slot(slotB)->m_handle) + ")").size(), 1u);

    // A leaf whose zone is outside the rooms selects the default environment (12).
    tree->m_leaves[tree->GetLeaf(cVector3(10.24f, 1.28f, 2.56f), 0)].m_zone = 99;
    Rec().Clear();
    Frame(10.24f, 1.28f, 2.56f);
    EXPECT_EQ(Rec().Calls("Set5(8,")[0], "Set5(8," + std::to_string(si.Environment(12)->m_handle) + ")");
    si.SetBSP(nullptr);
    EXPECT_EQ(si.InstanceCount(), 0);
}

TEST_F(SoundRooms, PlacementsShareTwoDimensionalSlots)
{
    Start();
    auto tree = BuildTree("room 0 0 0 512 256 512\nno light\nsound 0 0 100 100 100\nsound 0 1 200 100 "
                          "200\nsound 3 80 10 10 10\nsound 3 80 20 20 20\nsound 44 50 30 30 30\n");
    cQVSoundInterface& si = *m_si;
    si.SetBSP(tree.get());
    ASSERT_EQ(si.RoomSize(0), 5);
    const int* list = si.RoomList(0);
    EXPECT_EQ(si.Instance(list[0]).m_sound, si.Instance(list[1]).m_sound);
    EXPECT_EQ(si.Instance(list[1]).m_owner, list[0]);
    EXPECT_NE(si.Instance(list[2]).m_sound, si.Instance(list[3]).m_sound);
    EXPECT_EQ(si.Instance(list[0]).m_volume, 1); // numbers 0 and 1 give volume 1
    EXPECT_EQ(si.Instance(list[1]).m_volume, 1);
    EXPECT_EQ(si.Instance(list[2]).m_volume, 80);
    EXPECT_EQ(list[4], -1); // an undefined type makes no sound
    EXPECT_EQ(si.Slot(si.Instance(list[2]).m_sound)->m_priority, 64);
    EXPECT_EQ(si.Slot(si.Instance(list[0]).m_sound)->m_priority, 256);
}

TEST_F(SoundRooms, ARandomTypeTooRareForTheSessionWaitsItsLongestTime)
{
    cTickScope ticks(10000);
    Start("EnvironmentSound(0, \"Fx\\\\drip.wav\", 3, 2.0, 0, 1e-30)\n");
    auto tree = BuildTree("room 0 0 0 512 256 512\nno light\nsound 0 80 100 100 100\n");
    cQVSoundInterface& si = *m_si;
    srand(1);
    si.Refresh3d(); // the time of the last refresh: 10000
    si.SetBSP(tree.get());
    ASSERT_EQ(si.RoomSize(0), 1);
    const tEnvSound& drip = si.Instance(si.RoomList(0)[0]);
    EXPECT_EQ(drip.m_nextTime - 10000u, 1000000000u);
}

TEST_F(SoundRooms, OcclusionInRoomAndSimpleModes)
{
    cTickScope ticks(10000);
    Start();
    auto tree = BuildTree(TwoRooms());
    cQVSoundInterface& si = *m_si;
    si.SetBSP(tree.get());
    si.EnableEnvSound(1);
    auto check = [&](float sx, float sy, float sz, float minimum, int room, int occlusion, int obstruction) {
        const int s = si.NewSound("Sound\\probe.wav", 1, 1, 1, 1);
        si.Set(s, 8, 100); // room level 0
        si.Set(s, 25, minimum);
        si.Set(s, 1, 1);
        si.Set(s, 27, sx, sy, sz);
        si.Play(s);
        Frame(2.56f, 1.28f, 2.56f);
        const int h = si.Slot(s)->m_handle;
        EXPECT_EQ(Rec().LastSet1(h, 8), room) << sx << "," << sz;
        EXPECT_EQ(Rec().LastSet1(h, 9), occlusion);
        EXPECT_EQ(Rec().LastSet1(h, 12), obstruction);
        si.Set(s, 22, 0);
        si.ReleaseSound(s);
    };
    // Room mode: visible, and hidden at 50 units (in the rock beyond room A).
    check(3.0f, 1.28f, 3.0f, 2.0f, -2000, 0, 0);
    check(2.56f, 1.28f, 52.56f, 2.0f, -6000, -4350, -800);
    check(2.56f, 1.28f, 22.56f, 2.0f, -4000, -2700, -500);
    check(2.56f, 1.28f, 102.56f, 2.0f, -10000, int((30000.0f - 500.0f * 100.0f) * 1.0f), -1000);
    check(2.56f, 1.28f, 52.56f, 5.0f, -6000, int(-4350.0f * 0.5f), -800);
    // Simple mode: a level without sound data.
    auto plain = BuildTree(TwoRooms() + "no eax\n");
    si.SetBSP(plain.get());
    check(2.56f, 1.28f, 52.56f, 2.0f, -5000, -4350, -500);
    check(3.0f, 1.28f, 3.0f, 2.0f, 0, 0, 0);
    // Without a level a positional sound counts as visible.
    si.SetBSP(nullptr);
    check(2.56f, 1.28f, 52.56f, 2.0f, 0, 0, 0);
}

// The refresh keeps each sound's line-of-sight answer while the listener stays within a small
// step in one leaf and the sound stays put; any other move gets a fresh test of the level.
TEST_F(SoundRooms, LineOfSightAnswersAreKeptOnlyForSmallStepsInOneLeaf)
{
    cTickScope ticks(10000);
    Start("for i = 0, 25 do Environment(i, \"E\" .. i) end\n");
    auto tree = BuildTree(TwoRooms());
    cQVSoundInterface& si = *m_si;
    si.SetBSP(tree.get());
    si.EnableEnvSound(1);
    const auto tests = [&] {
        return tree->m_queryCounters[GetBspQueryCategory()][BSP_COUNT_POINT_TO_POINT];
    };
    const int s = si.NewSound("Sound\\probe.wav", 1, 1, 1, 1);
    si.Set(s, 8, 100); // room level 0
    si.Set(s, 1, 1);
    si.Set(s, 27, 10.24f, 1.28f, 2.56f); // the middle of room B, seen down the corridor
    si.Play(s);
    const int h = si.Slot(s)->m_handle;
    struct tStep
    {
        const char* what;
        float lx, lz; // listener (y 1.28)
        float sx, sz; // sound (y 1.28)
        int fresh;    // a test of the level was made
        int room;     // room level sent: -2000 seen, -4000 hidden (nearer than 40)
    };
    const tStep steps[] = {
        {"first frame", 2.56f, 2.56f, 10.24f, 2.56f, 1, -2000},
        {"nothing moved", 2.56f, 2.56f, 10.24f, 2.56f, 0, -2000},
        {"listener 0.2 on, same leaf", 2.56f, 2.76f, 10.24f, 2.56f, 0, -2000},
        {"sound moved behind the wall", 2.56f, 2.76f, 10.24f, 0.3f, 1, -4000},
        {"sound back", 2.56f, 2.76f, 10.24f, 2.56f, 1, -2000},
        {"listener 2 units aside, behind the wall", 2.56f, 0.5f, 10.24f, 2.56f, 1, -4000},
        {"listener back in view", 2.56f, 2.56f, 10.24f, 2.56f, 1, -2000},
        {"at the corridor's mouth", 5.0f, 2.56f, 10.24f, 2.56f, 1, -2000},
    };
    for (const tStep& step : steps)
    {
        si.Set(s, 27, step.sx, 1.28f, step.sz);
        const int before = tests();
        Frame(step.lx, 1.28f, step.lz);
        EXPECT_EQ(tests() - before, step.fresh) << step.what;
        EXPECT_EQ(Rec().LastSet1(h, 8), step.room) << step.what;
    }
    // A step of 0.2 from room A into the corridor crosses a leaf: tested afresh.
    const int leafA = si.ListenerLeaf();
    int before = tests();
    Frame(5.2f, 1.28f, 2.56f);
    ASSERT_NE(si.ListenerLeaf(), leafA);
    EXPECT_EQ(tests() - before, 1);
    // A level set again voids every kept answer, even for the same place.
    si.SetBSP(tree.get());
    si.EnableEnvSound(1);
    Frame(5.2f, 1.28f, 2.56f);
    before = tests();
    si.SetBSP(tree.get());
    si.EnableEnvSound(1);
    Frame(5.2f, 1.28f, 2.56f);
    EXPECT_EQ(tests() - before, 1);
}

TEST_F(SoundRooms, CullingAndTheEndOfSounds)
{
    cTickScope ticks(10000);
    Start();
    cQVSoundInterface& si = *m_si;
    const int s = si.NewSound("Sound\\loop.wav", 1, 1, 1, 1);
    si.Set(s, 26, 100.0f);
    si.Set(s, 1, 1);
    si.Set(s, 19, 1);
    si.Set(s, 2, -100);
    si.Set(s, 27, 0.0f, 0.0f, 0.0f);
    const int h = si.Slot(s)->m_handle;
    si.Play(s);
    Frame(101.0f, 0.0f, 0.0f); // beyond the maximum before it plays: culled, never started
    EXPECT_TRUE(Rec().Calls("Play(" + std::to_string(h)).empty());
    EXPECT_EQ(si.Slot(s)->m_flags & SLOT_CULLED, SLOT_CULLED);
    Frame(96.0f, 0.0f, 0.0f); // above 0.95 M: still culled
    EXPECT_EQ(si.Slot(s)->m_flags & SLOT_CULLED, SLOT_CULLED);
    Frame(94.0f, 0.0f, 0.0f); // restarts below 95
    Frame(94.0f, 0.0f, 0.0f);
    EXPECT_EQ(Rec().Calls("Play(" + std::to_string(h)).size(), 1u);
    Rec().m_state[h] = 3;
    Frame(87.5f, 0.0f, 0.0f);
    EXPECT_EQ(Rec().LastSet1(h, 2), -100 - 750);
    Rec().Clear();
    Frame(87.6f, 0.0f, 0.0f); // within 0.2: not sent again
    EXPECT_TRUE(Rec().Calls("Set1(" + std::to_string(h) + ",2,").empty());
    Frame(70.0f, 0.0f, 0.0f); // below 0.75 M: nothing to do while not culled
    Frame(101.0f, 0.0f, 0.0f); // beyond: stopped and culled
    EXPECT_EQ(Rec().Calls("Stop(" + std::to_string(h) + ")").size(), 1u);
    Frame(50.0f, 0.0f, 0.0f); // back in range below 0.75 M: its own volume
    EXPECT_EQ(Rec().LastSet1(h, 2), -100);

    // A 3D one-shot with a small minimum distance 100 units away never starts.
    const int far = si.NewSound("Sound\\shot.wav", 1, 1, 1, 1);
    si.Set(far, 25, 5.0f);
    si.Set(far, 27, 100.0f, 0.0f, 0.0f);
    si.Set(far, 15, 1);
    si.Play(far);
    const int farHandle = si.Slot(far)->m_handle;
    Rec().m_state[farHandle] = 1;
    Frame(0.0f, 0.0f, 0.0f);
    EXPECT_TRUE(Rec().Calls("Play(" + std::to_string(farHandle)).empty());
    EXPECT_EQ(si.Slot(far)->m_playing, 1);
    Rec().m_state[farHandle] = 0;
    Frame(0.0f, 0.0f, 0.0f);
    EXPECT_EQ(si.Slot(far), nullptr); // ended and released
    const int near = si.NewSound("Sound\\shot.wav", 1, 1, 1, 1);
    si.Set(near, 25, 10.0f);
    si.Set(near, 27, 100.0f, 0.0f, 0.0f);
    si.Play(near);
    Frame(0.0f, 0.0f, 0.0f);
    EXPECT_EQ(Rec().Calls("Play(" + std::to_string(si.Slot(near)->m_handle)).size(), 1u);

    // A disposable time-limited loop ends 5000 ms after it started; a terminated loop resumes.
    const int limited = si.NewSound("Sound\\hum.wav", 1, 0, 1, 1);
    si.Set(limited, 1, 1);
    si.Set(limited, 15, 1);
    si.Play(limited);
    Frame(0.0f, 0.0f, 0.0f);
    cTickScope::Advance(4900);
    Frame(0.0f, 0.0f, 0.0f);
    EXPECT_NE(si.Slot(limited), nullptr);
    cTickScope::Advance(100);
    Frame(0.0f, 0.0f, 0.0f);
    EXPECT_EQ(si.Slot(limited), nullptr);
    const int lost = si.NewSound("Sound\\hum2.wav", 1, 0, 1, 1);
    si.Set(lost, 1, 1);
    si.Play(lost);
    Frame(0.0f, 0.0f, 0.0f);
    Rec().m_state[si.Slot(lost)->m_handle] = 4;
    Rec().m_position[si.Slot(lost)->m_handle] = 0.6f;
    Frame(0.0f, 0.0f, 0.0f);
    Rec().Clear();
    Frame(0.0f, 0.0f, 0.0f);
    const std::string h2 = std::to_string(si.Slot(lost)->m_handle);
    EXPECT_EQ(Rec().Calls("Play(" + h2 + ",0)").size(), 1u);
    EXPECT_EQ(Rec().Calls("Set2(" + h2 + ",23,0.6)").size(), 1u);
    // Without a driver the refresh only keeps the time.
    si.ReleaseDriver();
    EXPECT_EQ(si.Refresh3d(), 0);
}

TEST_F(SoundRooms, RandomSoundsAndBursts)
{
    cTickScope ticks(10000);
    Start();
    auto tree = BuildTree("room 0 0 0 512 256 512\nno light\nsound 5 50 100 100 100\n"
                          "sound 6 50 200 100 200\nsound 7 50 300 100 300\nsound 8 50 400 100 400\n");
    cQVSoundInterface& si = *m_si;
    crt_srand(4242);
    si.SetBSP(tree.get());
    si.EnableEnvSound(1);
    const int drip = si.RoomList(0)[0];
    // The first refresh in the room only draws due times.
    Rec().Clear();
    cTickScope::Advance(1000);
    Frame(2.56f, 1.28f, 2.56f);
    EXPECT_TRUE(Rec().Calls("Play").empty());
    // Later, due plays happen at the placement; gusts and moved bursts around the listener.
    int drips = 0, moved = 0;
    std::vector<int> lengths;
    int wasActive[4] = {0, 0, 0, 0};
    for (int f = 0; f < 3000; ++f)
    {
        Rec().Clear();
        Frame(2.56f, 1.28f, 2.56f);
        for (const std::string& call : Rec().Calls("Set4("))
        {
            int h = 0, id = 0;
            float x = 0, y = 0, z = 0;
            if (sscanf(call.c_str(), "Set4(%d,%d,%f,%f,%f)", &h, &id, &x, &y, &z) != 5 || id != 27)
                continue;
            if (x == 1.0f && z == 1.0f)
                ++drips;
            else if (fabsf(x - 2.56f) >= 9.99f)
            {
                ++moved;
                const float dx = fabsf(x - 2.56f), dy = fabsf(y - 1.28f);
                EXPECT_LE(dx, 59.95f + 1e-3f);
                EXPECT_GE(dy, 10.0f - 1e-3f);
                EXPECT_LE(dy, 59.95f + 1e-3f);
                EXPECT_GE(z - 2.56f, 10.0f - 1e-3f);
            }
        }
        // Bursts: a new one records its length when it starts.
        for (int i : {1, 3})
        {
            const tEnvSound& burst = si.Instance(si.RoomList(0)[i]);
            if (burst.m_burstActive && !wasActive[i])
                lengths.push_back(burst.m_burstLength);
            wasActive[i] = burst.m_burstActive;
        }
    }
    EXPECT_GT(drips, 10);
    EXPECT_GT(moved, 10);
    ASSERT_FALSE(lengths.empty());
    for (int length : lengths)
    {
        EXPECT_GE(length, 2);
        EXPECT_LE(length, 4);
    }
    EXPECT_EQ(si.Instance(drip).m_type, 5);
}

TEST(SoundEndToEnd, ALoopBehindTheWallIsQuieterByTheDriversOcclusion)
{
    cTickScope ticks(10000);
    cDataHome home;
    WriteMadeFiles(home);
    SetSoundMixerSource(NoMixer);
    SetScriptFileReader(ReadGameFile);
    home.Mount();
    g_fileManager->SetUserFolder(home.Dir().File("user").c_str());
    cLoopback loopback(44100);
    auto tree = BuildTree(TwoRooms());
    // A loop 9.5 units to the right, seen through the corridor's opening, or 9.5 units to the
    // left in the rock behind room A's wall; heard on the side it stands.
    auto level = [&](float sx, bool right) {
        cQVSoundInterface si;
        si.Init(nullptr);
        EXPECT_EQ(si.UseDriver(1, 0, 44100), 1);
        si.Set(20, 100);
        si.SetBSP(tree.get());
        si.EnableEnvSound(1);
        const int s = si.NewSound("Sound\\Test\\tone1k.wav", 1, 1, 1, 1);
        si.Set(s, 25, 2.0f);
        si.Set(s, 26, 1000.0f);
        si.Set(s, 1, 1);
        si.Set(s, 27, sx, 1.28f, 2.56f);
        si.Set(29, 0.0f, 0.0f, 1.0f);
        si.Set(30, 0.0f, 1.0f, 0.0f);
        si.Set(27, 2.56f, 1.28f, 2.56f);
        si.Play(s);
        si.Refresh3d();
        si.Refresh3d();
        loopback.Render(2048);
        const tLevel rms = Rms(loopback.Render(8820));
        si.SetBSP(nullptr);
        return right ? rms.m_right : rms.m_left;
    };
    const double seen = level(2.56f + 9.5f, true);
    const double hidden = level(2.56f - 9.5f, false);
    ASSERT_GT(seen, 0.0);
    // Hidden at 9.5 units, minimum distance 2: occlusion (-1800 - 45 d) = -2227, which the DS
    // driver applies as trunc(-2227 x 0.9f) = -2004 hundredths of a decibel.
    const double expected = pow(10.0, -2004.0 / 2000.0);
    EXPECT_NEAR(hidden / seen, expected, 0.03 * expected);
}

TEST(SoundEndToEnd, ALoopPlayingThroughADriverSwitchGoesOnWhereItWas)
{
    cTickScope ticks(10000);
    cDataHome home;
    WriteMadeFiles(home);
    // A loop whose left channel names each block of 256 frames.
    std::vector<int> samples(size_t(44100) * 4);
    for (int i = 0; i < 88200; ++i)
        samples[2 * size_t(i)] = soundmake::MusicCode(i / 256);
    home.Write("Sound\\Test\\coded.wav", WavBytes(2, 44100, 16, samples));
    SetSoundMixerSource(NoMixer);
    SetScriptFileReader(ReadGameFile);
    home.Mount();
    g_fileManager->SetUserFolder(home.Dir().File("user").c_str());
    cLoopback loopback(44100);
    cQVSoundInterface si;
    ASSERT_EQ(si.Init(nullptr), 1);
    si.Set(7, 100); // full master volume: the codes come out as written
    ASSERT_EQ(si.UseDriver(1, 0, 44100), 1);
    si.Set(20, 100);
    const int s = si.NewSound("Sound\\Test\\coded.wav", 1, 0, 1, 1);
    si.Set(s, 1, 1);
    si.Play(s);
    si.Refresh3d();
    std::vector<float> out = loopback.Render(30000);
    const int before = int(lround(double(out[out.size() - 2]) * 32768.0 / soundmake::kCodeStep)) - 1;
    ASSERT_GT(before, 50);
    ASSERT_EQ(si.UseDriver(4, 0, 44100), 1); // EAX 3.0
    EXPECT_STREQ(si.Driver()->m_driverName, "EAX 3.0");
    // OpenAL ramps the new device's first frames in: read 4096 frames on (16 blocks).
    out = loopback.Render(8192);
    const int after = int(lround(double(out[2 * 4096]) * 32768.0 / soundmake::kCodeStep)) - 1;
    EXPECT_LE(std::abs(after - 16 - before), 4) << before << " then " << after;
}

TEST(SoundEndToEnd, CrossingIntoRoomBChangesTheReverbHeard)
{
    cTickScope ticks(10000);
    cDataHome home;
    WriteMadeFiles(home);
    // Room A and the corridor have a short reverberation, room B a long one.
    std::string script;
    for (const char* room : {"Short", "Long"})
    {
        script += std::string("NewEnvironment3(\"") + room + "\")\n";
        script += std::string("Set3(\"flDecayTime\", ") + (strcmp(room, "Short") == 0 ? "1.49" : "4.0") + ")\n";
        script += "Set3(\"lRoom\", 0)\nSet3(\"lReverb\", 0)\nSet3(\"lReflections\", -10000)\n";
        script += "Set3(\"flDecayHFRatio\", 1.0)\nSet3(\"dwFlags\", 0)\n";
    }
    home.Write("Sound\\Env\\env.lua", script);
    home.Write("Sound\\env.cfg", "Environment(0, \"Short\")\nEnvironment(1, \"Short\")\n"
                                 "Environment(7, \"Long\")\nEnvironment(12, \"Short\")\n");
    SetSoundMixerSource(NoMixer);
    SetScriptFileReader(ReadGameFile);
    home.Mount();
    g_fileManager->SetUserFolder(home.Dir().File("user").c_str());
    // The two rooms without their ambience, which would cover the tails.
    auto tree = BuildTree("room 0 0 0 512 256 512\ncorridor 512 0 192 768 192 320\n"
                          "room 768 0 0 1280 256 512\nno light\nno models\nno map\nsoundenv 2 7\n");
    const int rate = 22050;
    cLoopback loopback(rate);
    cQVSoundInterface si;
    ASSERT_EQ(si.Init(nullptr), 1);
    si.Set(7, 100);
    ASSERT_EQ(si.UseDriver(4, 0, rate), 1);
    cSndDrvEAX3* eax = dynamic_cast<cSndDrvEAX3*>(si.Driver());
    ASSERT_NE(eax, nullptr);
    si.Set(20, 100);
    si.SetBSP(tree.get());
    si.EnableEnvSound(1);
    // Only 3D buffers carry a reverberation send: an impulse just ahead of the listener's head.
    const int impulse = si.NewSound("Sound\\Test\\impulse.wav", 1, 1, 1, 1);
    ASSERT_GE(impulse, 0);
    si.Set(impulse, 4, 1);
    si.Set(impulse, 27, 0.0f, 0.0f, 1.0f);
    // The listener stands in a room until the environment has glided there, then hears the
    // impulse's tail.
    auto tail = [&](float x) {
        for (int frame = 0; frame < 20; ++frame)
        {
            cTickScope::Advance(16);
            si.Set(27, x, 1.28f, 2.56f);
            si.Refresh3d();
        }
        si.Play(impulse);
        si.Refresh3d();
        return DecayTime20(loopback.Render(rate * 4), rate, rate / 10);
    };
    const double inA = tail(2.56f);
    EXPECT_EQ(si.CurrentRoom(), 0);
    EXPECT_FLOAT_EQ(eax->CurrentBlock().flDecayTime, 1.49f);
    // Walk east through the corridor into room B.
    for (float x = 2.56f; x < 10.24f; x += 0.32f)
    {
        cTickScope::Advance(16);
        si.Set(27, x, 1.28f, 2.56f);
        si.Refresh3d();
    }
    const double inB = tail(10.24f);
    EXPECT_EQ(si.CurrentRoom(), 2);
    EXPECT_FLOAT_EQ(eax->CurrentBlock().flDecayTime, 4.0f);
    ASSERT_GT(inA, 0.0);
    EXPECT_NEAR(inB / inA, 4.0 / 1.49, 0.15 * 4.0 / 1.49) << inA << " then " << inB;
    si.SetBSP(nullptr);
}
