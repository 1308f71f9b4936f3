// The sound step of the game's frame on the demo level: a listener walks with a camera from the
// first room through a corridor into the second and the third, each frame through
// SoundListenerFrame as the frame loop calls it, with the EAX 3.0 driver on the loopback device.
// Each room's ambience and acoustic environment are heard in it, and left behind after it.

#include "SoundMaker.h"
#include "SoundTestSupport.h"

#include "foundation/file/FileManager.h"
#include "foundation/script/ScriptRunner.h"
#include "render/Camera.h"
#include "sound/QVSoundInterface.h"
#include "sound/drivers/SndDrvEAX3.h"
#include "world/bsp/BspTree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

using namespace soundtest;

namespace
{
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int NoMixer(float*)
{
    return 0;
}

// The walk's frames: 16 ms of the clock and of rendered sound each.
class SoundWalk : public testing::Test
{
protected:
    static constexpr int kRate = 22050;
    static constexpr int kFrameSamples = 353;

    void SetUp() override
    {
        const std::string bsp = ReadFile(std::string(ZR_DEMO_DATA) + "/Bsp/demo.bsp");
        const std::string envCfg = ReadFile(std::string(ZR_DEMO_DATA) + "/Sound/env.cfg");
        ASSERT_FALSE(bsp.empty());
        ASSERT_FALSE(envCfg.empty());
        WriteMadeFiles(m_home);
        m_home.Write("Sound\\env.cfg", envCfg);
        SetSoundMixerSource(NoMixer);
        SetScriptFileReader(ReadGameFile);
        m_home.Mount();
        g_fileManager->SetUserFolder(m_home.Dir().File("user").c_str());
        m_tree = std::make_unique<cBspTree>();
        ASSERT_EQ(m_tree->LoadFromMemory(reinterpret_cast<const uint8_t*>(bsp.data()), bsp.size(),
                                         BSP_LOAD_ALL & ~(BSP_LOAD_SHADERS | BSP_LOAD_LIGHTMAPS)),
                  1);
        m_tree->Scale(0.01f);
        m_loopback = std::make_unique<cLoopback>(kRate);
        m_si = std::make_unique<cQVSoundInterface>();
        g_soundInterface = m_si.get();
        ASSERT_EQ(m_si->Init(nullptr), 1);
        ASSERT_EQ(m_si->UseDriver(4, 0, kRate), 1);
        m_eax = dynamic_cast<cSndDrvEAX3*>(m_si->Driver());
        ASSERT_NE(m_eax, nullptr);
        m_si->SetBSP(m_tree.get());
        m_si->EnableEnvSound(1);
        // Facing along +x, the way the walk goes.
        m_camera.SetRotation(0.0f, 90.0f, 0.0f);
    }
    void TearDown() override
    {
        if (m_si)
            m_si->SetBSP(nullptr);
        g_soundInterface = nullptr;
        m_si.reset();
        m_loopback.reset();
        SetSoundMixerSource(nullptr);
    }

    // One frame with the camera at x (the rooms' middle line); its rendered samples are kept.
    void Frame(float x)
    {
        cTickScope::Advance(16);
        m_camera.SetPosition(cVector3(x, 1.28f, 2.56f));
        SoundListenerFrame(m_camera.m_vPos, m_camera.m_vDir, m_camera.m_vUp, &m_camera.m_mView);
        const std::vector<float> out = m_loopback->Render(kFrameSamples);
        m_heard.insert(m_heard.end(), out.begin(), out.end());
    }
    void WalkTo(float x)
    {
        const float from = m_camera.m_vPos.x;
        const int steps = int(fabsf(x - from) / 0.08f) + 1;
        for (int i = 1; i <= steps; ++i)
            Frame(from + (x - from) * float(i) / float(steps));
    }
    // Three seconds in place: the old room's ambience has faded out, the new one's in.
    tLevel Stay()
    {
        m_heard.clear();
        for (int i = 0; i < 190; ++i)
            Frame(m_camera.m_vPos.x);
        return Rms(m_heard, m_heard.size() / 4);
    }
    bool Playing(int slot)
    {
        int state = 0;
        return m_si->Geti(slot, 6, &state) == 1 && (state & 1) != 0;
    }
    // The slots of a room's loops (ambience and positional loops).
    std::vector<int> Loops(int room)
    {
        std::vector<int> slots;
        for (int i = 0; i < m_si->RoomSize(room); ++i)
        {
            const tEnvSound& e = m_si->Instance(m_si->RoomList(room)[i]);
            if (e.m_type >= 0 && (m_si->Type(e.m_type).kind == 0 || m_si->Type(e.m_type).kind == 1))
                slots.push_back(m_si->Instance(e.m_owner).m_sound);
        }
        return slots;
    }
    // The environment the room's sound record names, as env.cfg declares it, is the one the
    // driver has glided to.
    void ExpectEnvironmentOf(int room)
    {
        const tSoundEnvironment* environment = m_si->Environment(m_tree->m_soundZones[room].m_environment);
        ASSERT_NE(environment, nullptr) << room;
        EXPECT_EQ(m_eax->CurrentEnvironment(), environment->m_handle) << room;
        EXPECT_EQ(m_eax->InTransition(), 0);
        const tEAX3EnvironmentDef* definition = nullptr;
        for (int i = 1; i <= m_eax->DefinitionCount(); ++i)
            if (m_eax->Definition(i).m_name && strcmp(m_eax->Definition(i).m_name, environment->m_name) == 0)
                definition = &m_eax->Definition(i);
        ASSERT_NE(definition, nullptr) << environment->m_name;
        EXPECT_EQ(memcmp(&m_eax->CurrentBlock(), &definition->m_properties, sizeof(EAX30LISTENERPROPERTIES)), 0)
            << environment->m_name;
    }

    cDataHome m_home;
    std::unique_ptr<cBspTree> m_tree;
    std::unique_ptr<cLoopback> m_loopback;
    std::unique_ptr<cQVSoundInterface> m_si;
    cSndDrvEAX3* m_eax = nullptr;
    cCamera m_camera;
    std::vector<float> m_heard;
};
}

TEST_F(SoundWalk, EachRoomIsHeardWithItsAmbienceAndEnvironment)
{
    cTickScope ticks(10000);
    // Rooms 0, 1 and 2 of the grid's first row (x 0..5.12, 7.68..12.8 and 15.36..20.48) and
    // the corridor between the first two, which is a zone of its own.
    const float stops[4] = {2.56f, 6.4f, 10.24f, 17.92f};
    m_camera.SetPosition(cVector3(stops[0], 1.28f, 2.56f));
    std::vector<int> passed;
    std::vector<double> levels;
    for (float x : stops)
    {
        WalkTo(x);
        const tLevel level = Stay();
        const int zone = m_tree->m_leaves[m_tree->GetLeaf(cVector3(x, 1.28f, 2.56f), 0)].m_zone;
        EXPECT_EQ(m_si->CurrentRoom(), zone);
        ExpectEnvironmentOf(zone);
        // The zone's own loops play and are heard; those of the zones behind have stopped.
        for (int slot : Loops(zone))
            EXPECT_TRUE(Playing(slot)) << zone << " slot " << slot;
        for (int behind : passed)
            for (int slot : Loops(behind))
                EXPECT_FALSE(Playing(slot)) << zone << " behind " << behind;
        if (!Loops(zone).empty())
        {
            EXPECT_GT(level.m_left + level.m_right, 1e-3) << zone;
        }
        levels.push_back(level.m_left + level.m_right);
        passed.push_back(zone);
    }
    EXPECT_EQ(passed[0], 0);
    EXPECT_GE(passed[1], 100);
    EXPECT_EQ(passed[2], 1);
    EXPECT_EQ(passed[3], 2);
    EXPECT_FALSE(Loops(0).empty());
    EXPECT_FALSE(Loops(1).empty());
    EXPECT_FALSE(Loops(2).empty());
    // The corridor has no loops of its own: once the first room's have faded out, little is
    // left to hear there.
    EXPECT_TRUE(Loops(passed[1]).empty());
    EXPECT_LT(levels[1], 0.1 * levels[0]);
}
