// The level's sound as the game's frame plays it, measured in rendered samples: the game's own
// default driver (DirectSound on OpenAL Soft) on the loopback device, the demo level and its
// env.cfg, the listener moved by the frame's sound step. Where a room's ambience plays the render
// has energy; outside the level, where nothing plays, it is silent.

#include "SoundTestSupport.h"
#include "foundation/file/FileManager.h"
#include "foundation/script/ScriptRunner.h"
#include "render/Camera.h"
#include "sound/QVSoundInterface.h"
#include "world/bsp/BspTree.h"

#include <fstream>
#include <gtest/gtest.h>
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

class SoundHeard : public testing::Test
{
protected:
    static constexpr int kRate = 22050;
    static constexpr int kFrameSamples = 353; // 16 ms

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
        // What a first start chooses: the best driver and device, at the settings' rate.
        int driver = -1, device = -1;
        ASSERT_TRUE(m_si->GetBestDriver(&driver, &device));
        ASSERT_EQ(m_si->DriverKind(driver), 2);
        ASSERT_EQ(m_si->UseDriver(driver, device, kRate), 1);
        m_si->SetBSP(m_tree.get());
        m_si->EnableEnvSound(1);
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
    // Frames of the game's sound step with the camera at the point; the rendered samples.
    std::vector<float> Stay(const cVector3& at, int frames)
    {
        std::vector<float> heard;
        m_camera.SetPosition(at);
        for (int i = 0; i < frames; ++i)
        {
            cTickScope::Advance(16);
            SoundListenerFrame(m_camera.m_vPos, m_camera.m_vDir, m_camera.m_vUp, &m_camera.m_mView);
            const std::vector<float> out = m_loopback->Render(kFrameSamples);
            heard.insert(heard.end(), out.begin(), out.end());
        }
        return heard;
    }

    cDataHome m_home;
    std::unique_ptr<cBspTree> m_tree;
    std::unique_ptr<cLoopback> m_loopback;
    std::unique_ptr<cQVSoundInterface> m_si;
    cCamera m_camera;
};
} // namespace

TEST_F(SoundHeard, ARoomsAmbienceIsHeardAndNothingOutsideTheLevel)
{
    cTickScope ticks(10000);
    // Outside the level: no room, nothing started, silence.
    const tLevel outside = Rms(Stay(cVector3(-50.0f, 50.0f, -50.0f), 60));
    EXPECT_EQ(outside.m_left + outside.m_right, 0.0);
    // In the first room: its loops fade in over the first second, then play on.
    const tLevel inside = Rms(Stay(cVector3(2.56f, 1.28f, 2.56f), 190), 94 * kFrameSamples);
    EXPECT_GT(inside.m_left, 1e-3);
    EXPECT_GT(inside.m_right, 1e-3);
}
