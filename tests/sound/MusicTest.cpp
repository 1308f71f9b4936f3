// Music control on the sound interface with the DirectSound driver on the loopback device and the
// sound maker's tracks: the cross-fade, the four slots, the music volume, the silent driver, the
// stops by track id and the end of a track.

#include "sound/Music.h"

#include "SoundTestSupport.h"
#include "foundation/file/FileManager.h"
#include "sound/QVSoundInterface.h"

#include <gtest/gtest.h>
#include <memory>

using namespace soundtest;

namespace
{
int NoMixer(float*)
{
    return 0;
}

class Music : public testing::Test
{
protected:
    static constexpr int kRate = 22050;

    void SetUp() override
    {
        WriteMadeFiles(m_home);
        SetSoundMixerSource(NoMixer);
        m_home.Mount();
        g_fileManager->SetUserFolder(m_home.Dir().File("user").c_str());
        m_loopback = std::make_unique<cLoopback>(kRate);
        m_si = std::make_unique<cQVSoundInterface>();
        g_soundInterface = m_si.get();
        ASSERT_EQ(m_si->Init(nullptr), 1);
        for (int i = 0; i < m_si->DriverCount(); ++i)
            if (m_si->DriverKind(i) == 2)
                m_driver = i;
        ASSERT_GE(m_driver, 1);
        ASSERT_EQ(m_si->UseDriver(m_driver, 0, kRate), 1);
        SetMusicVolume(80);
    }
    void TearDown() override
    {
        StopMusic();
        g_soundInterface = nullptr;
        m_si.reset();
        m_loopback.reset();
        SetSoundMixerSource(nullptr);
    }
    int Occupied() const
    {
        int n = 0;
        for (int i = 0; i < kMusicSlots; ++i)
            n += GetMusicSlot(i).m_occupied;
        return n;
    }

    cDataHome m_home;
    std::unique_ptr<cLoopback> m_loopback;
    std::unique_ptr<cQVSoundInterface> m_si;
    int m_driver = -1;
};
} // namespace

TEST_F(Music, ASecondTrackFadesTheFirstOutOverTwoSeconds)
{
    const int first = StartMusic("Music\\1.wav", 0);
    ASSERT_GE(first, 0);
    EXPECT_EQ(m_si->Slot(first)->m_effectsOffset, Vol2DB(80)); // the music volume
    EXPECT_EQ(m_si->Slot(first)->m_effectsExempt, 1);
    EXPECT_EQ(m_si->Slot(first)->m_disposable, 1);
    EXPECT_NE(m_si->Slot(first)->m_playing, 0); // started at once
    const int second = StartMusic("Music\\2.wav", 1);
    ASSERT_GE(second, 0);
    EXPECT_EQ(GetMusicSlot(0).m_state, 2);
    EXPECT_EQ(GetMusicSlot(1).m_state, 0);
    EXPECT_EQ(m_si->Slot(second)->m_streamLoop, 1);
    UpdateMusic(1.0);
    EXPECT_FLOAT_EQ(GetMusicSlot(0).m_volume, 50.0f);
    EXPECT_EQ(m_si->Slot(first)->m_volume, Vol2DB(50));
    EXPECT_FLOAT_EQ(GetMusicSlot(1).m_volume, 100.0f);
    // 0.6 is set as 0, and the slot stays until the volume is 0 or less.
    UpdateMusic(0.988);
    EXPECT_NEAR(GetMusicSlot(0).m_volume, 0.6f, 1e-3f);
    EXPECT_EQ(m_si->Slot(first)->m_volume, Vol2DB(0));
    EXPECT_EQ(GetMusicSlot(0).m_occupied, 1);
    UpdateMusic(0.02);
    EXPECT_EQ(GetMusicSlot(0).m_occupied, 0);
    EXPECT_EQ(m_si->Slot(first), nullptr); // stopped, and released as disposable
    EXPECT_EQ(GetMusicSlot(1).m_occupied, 1);
}

TEST_F(Music, FourSlotsTheVolumeAndTheSilentDriver)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_GE(StartMusic("Music\\1.wav", 0), 0) << i;
    EXPECT_EQ(StartMusic("Music\\2.wav", 0), -1);
    EXPECT_EQ(Occupied(), 4);
    SetMusicVolume(0);
    EXPECT_EQ(m_si->m_settings.MusicGain, 0);
    for (int i = 0; i < kMusicSlots; ++i)
        EXPECT_EQ(m_si->Slot(GetMusicSlot(i).m_sound)->m_effectsOffset, Vol2DB(0)) << i;
    StopMusic();
    EXPECT_EQ(Occupied(), 0);
    EXPECT_EQ(StartMusic("Music\\1.wav", 0), -1);
    SetMusicVolume(60);
    ASSERT_EQ(m_si->UseDriver(0, 0, kRate), 1);
    EXPECT_EQ(StartMusic("Music\\1.wav", 0), -1);
    EXPECT_EQ(Occupied(), 0);
}

TEST_F(Music, StopsByTrackIdAndTheEndOfATrack)
{
    const int a = StartMusic("Music\\1.wav", 1);
    m_si->Set(a, 16, 301);
    const int b = StartMusic("Music\\2.wav", 0);
    m_si->Set(b, 16, 302);
    StopLoopingMusicI(301);
    EXPECT_EQ(GetMusicSlot(0).m_occupied, 0);
    ASSERT_NE(m_si->Slot(a), nullptr); // it plays on to its end
    EXPECT_EQ(m_si->Slot(a)->m_streamLoop, 0);
    StopMusicI(999);
    EXPECT_EQ(GetMusicSlot(1).m_occupied, 1);
    // A track that has ended leaves its slot at the next update, without a stop.
    for (int i = 0; i < 40; ++i)
    {
        m_si->Refresh3d();
        m_loopback->Render(kRate / 10);
    }
    UpdateMusic(0.0);
    EXPECT_EQ(GetMusicSlot(1).m_occupied, 0);
    // A track stopped by its id goes at once.
    const int c = StartMusic("Music\\1.wav", 0);
    m_si->Set(c, 16, 303);
    StopMusicI(303);
    EXPECT_EQ(Occupied(), 0);
    ReleaseMusic();
}
