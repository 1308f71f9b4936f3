// A fight as the player hears it, rendered through OpenAL Soft's loopback device with the game's
// sound interface, the demo level's first room with its ambience and acoustics, the settings'
// default volumes and the sound maker's files: the own rifle at the ear, five more rifles
// around within two metres firing bursts in step, and two blasts close by. The mix keeps its
// headroom: no sample reaches -0.5 dBFS and none is clipped, under each sound driver. A lone
// shot before the fight and one after it are heard at the same level, the one the volumes give:
// the mix is only held back while it is loud.

#include "SoundTestSupport.h"
#include "foundation/file/FileManager.h"
#include "foundation/script/ScriptRunner.h"
#include "render/Camera.h"
#include "sound/QVSoundInterface.h"
#include "world/bsp/BspTree.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <ostream>

using namespace soundtest;

namespace fightmix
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

float Peak(const std::vector<float>& stereo)
{
    float peak = 0.0f;
    for (float v : stereo)
        peak = std::max(peak, std::fabs(v));
    return peak;
}

// The longest run of samples of one channel at or past full scale.
int LongestClippedRun(const std::vector<float>& stereo)
{
    int longest = 0;
    for (int channel = 0; channel < 2; ++channel)
    {
        int run = 0;
        for (size_t i = size_t(channel); i < stereo.size(); i += 2)
        {
            run = std::fabs(stereo[i]) >= 0.999f ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    return longest;
}

struct tDriverCase
{
    const char* m_name;
    int m_kind; // 2 DirectSound, 3 EAX 2.0, 4 EAX 3.0, 5 A3D
};

void PrintTo(const tDriverCase& c, std::ostream* out)
{
    *out << c.m_name;
}

class FightMix : public testing::TestWithParam<tDriverCase>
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
        int driver = -1;
        for (int i = 0; i < m_si->DriverCount(); ++i)
            if (m_si->DriverKind(i) == GetParam().m_kind)
                driver = i;
        ASSERT_GE(driver, 0) << GetParam().m_name;
        ASSERT_EQ(m_si->UseDriver(driver, 0, kRate), 1);
        m_si->SetBSP(m_tree.get());
        m_si->EnableEnvSound(1);
        m_camera.SetPosition(m_ear);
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

    // A positional sound of the demo data, heard in full within two metres as the game's shots.
    int Load(const char* name)
    {
        const int slot = m_si->NewSound(name, 0, 1, 0, 0);
        EXPECT_GE(slot, 0) << name;
        m_si->Set(slot, 25, 2.0f);
        return slot;
    }
    // A copy of the sound at the point that releases itself when it has ended.
    void Fire(int slot, const cVector3& at)
    {
        const int copy = m_si->Duplicate(slot);
        ASSERT_GE(copy, 0);
        m_si->Set(copy, 25, 2.0f);
        m_si->Set(copy, 27, &at);
        m_si->Set(copy, 15, 1);
        m_si->Play(copy);
    }
    // One frame of the game's sound step; its rendered samples are kept.
    void Frame()
    {
        cTickScope::Advance(16);
        SoundListenerFrame(m_camera.m_vPos, m_camera.m_vDir, m_camera.m_vUp, &m_camera.m_mView);
        const std::vector<float> out = m_loopback->Render(kFrameSamples);
        m_heard.insert(m_heard.end(), out.begin(), out.end());
    }
    std::vector<float> Frames(int count)
    {
        m_heard.clear();
        for (int i = 0; i < count; ++i)
            Frame();
        return m_heard;
    }
    cVector3 Around(float x, float z) const { return cVector3(m_ear.x + x, m_ear.y, m_ear.z + z); }

    const cVector3 m_ear = cVector3(2.56f, 1.28f, 2.56f); // the first room
    cDataHome m_home;
    std::unique_ptr<cBspTree> m_tree;
    std::unique_ptr<cLoopback> m_loopback;
    std::unique_ptr<cQVSoundInterface> m_si;
    cCamera m_camera;
    std::vector<float> m_heard;
};
} // namespace fightmix

using fightmix::FightMix;
using fightmix::LongestClippedRun;
using fightmix::Peak;
using fightmix::tDriverCase;

TEST_P(FightMix, AFightKeepsItsHeadroomAndALoneShotKeepsItsLevel)
{
    cTickScope ticks(10000);
    const int rifle = Load("Sound\\W\\ara_s.wav");
    const int carbine = Load("Sound\\W\\arm_s.wav");
    const int blast = Load("Sound\\W\\gl_e.wav");
    // The room's ambience fades in before anything happens.
    Frames(90);
    // A lone shot at the ear.
    Fire(rifle, m_ear);
    const float lone = Peak(Frames(40));
    // The fight: the own rifle and five around, a burst of ten rounds each in step, and two
    // blasts two metres away during it.
    const cVector3 around[] = {Around(1.0f, 0.5f), Around(-1.2f, 0.8f), Around(0.3f, 1.5f),
                               Around(-0.6f, -1.4f), Around(1.5f, -0.9f)};
    m_heard.clear();
    for (int frame = 0; frame < 120; ++frame)
    {
        if (frame % 6 == 0 && frame < 60)
        {
            Fire(rifle, m_ear);
            for (size_t i = 0; i < std::size(around); ++i)
                Fire(i % 2 ? carbine : rifle, around[i]);
        }
        if (frame == 10)
            Fire(blast, Around(0.0f, 2.0f));
        if (frame == 24)
            Fire(blast, Around(-2.0f, 0.0f));
        Frame();
    }
    const std::vector<float> fight = m_heard;
    const float peak = Peak(fight);
    EXPECT_LT(20.0 * std::log10(peak), -0.5) << GetParam().m_name << ": peak " << peak;
    EXPECT_EQ(LongestClippedRun(fight), 0) << GetParam().m_name;
    // The fight is loud all the same: within 6 dB of full scale.
    EXPECT_GT(peak, 0.5f) << GetParam().m_name;
    // Two seconds later a lone shot sounds as the one before the fight.
    Frames(125);
    Fire(rifle, m_ear);
    const float after = Peak(Frames(40));
    EXPECT_GT(after, 0.97f * lone) << GetParam().m_name << ": " << lone << " then " << after;
    // At the level the volumes give (the file's 0.6 of full scale at -2.5 dB master and -1.9 dB
    // effects, panned to the middle), so nothing held the lone shot back.
    EXPECT_GT(lone, 0.6f * 0.75f * 0.8f * 0.55f) << GetParam().m_name;
}

INSTANTIATE_TEST_SUITE_P(Drivers, FightMix,
                         testing::Values(tDriverCase{"DirectSound", 2}, tDriverCase{"Eax2", 3},
                                         tDriverCase{"Eax3", 4}, tDriverCase{"A3d", 5}),
                         [](const testing::TestParamInfo<tDriverCase>& info)
                         { return std::string(info.param.m_name); });
