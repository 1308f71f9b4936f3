// The mixer volume: the conversions, the error texts, and the real ALSA path (no card here:
// MixerInit gives 0; a machine with a card reads its synthesizer line or reports it missing).

#include "sound/drivers/Mixer.h"

#include <gtest/gtest.h>

TEST(Mixer, Conversions)
{
    EXPECT_NEAR(MixerValueToPercent(65535), 100.0f, 1e-3f);
    EXPECT_NEAR(MixerValueToPercent(32768), 50.0f, 0.01f);
    EXPECT_EQ(MixerValueToPercent(0), 0.0f);
    EXPECT_EQ(MixerPercentToValue(50.0f), 32767u);
    EXPECT_EQ(MixerPercentToValue(100.0f), 65535u);
    EXPECT_EQ(MixerPercentToValue(0.0f), 0u);
}

TEST(Mixer, ErrorTexts)
{
    const std::pair<MMRESULT, const char*> texts[] = {
        {2, "The hmxobj parameter specifies an invalid device identifier."},
        {5, "The hmxobj parameter specifies an invalid handle."},
        {6, "No driver"},
        {10, "One or more flags are invalid."},
        {11, "One or more parameters are invalid."},
        {1025, "The control reference is invalid."},
        {1, "Unknown Error"},
        {1024, "Unknown Error"},
    };
    for (const auto& t : texts)
        EXPECT_STREQ(MixerError(t.first), t.second);
}

TEST(Mixer, WithoutAnOpenMixerNothingIsReadOrWritten)
{
    MixerClose();
    float percent = 75.0f;
    EXPECT_EQ(MixerGetVolume(4100, &percent), 0);
    EXPECT_EQ(percent, 75.0f);
    EXPECT_EQ(MixerSetVolume(4100, 50.0f), 0);
    EXPECT_EQ(MixerClose(), 1);
}

TEST(Mixer, TheSystemMixer)
{
    const int init = MixerInit();
    if (mixerGetNumDevs() == 0)
    {
        // The path CI runs: no card, no mixer, the caller's default stays.
        EXPECT_EQ(init, 0);
        EXPECT_EQ(MixerOpen(0), 0);
        float percent = 75.0f;
        EXPECT_EQ(MixerGetVolume(4100, &percent), 0);
        EXPECT_EQ(percent, 75.0f);
        MixerClose();
        GTEST_SKIP() << "no sound card: the card checks do not apply";
    }
    ASSERT_EQ(init, 1);
    EXPECT_GE(MixerDeviceCount(), 1);
    EXPECT_NE(MixerDeviceName(0), nullptr);
    ASSERT_EQ(MixerOpen(0), 1);
    float percent = -1.0f;
    if (MixerGetVolume(4100, &percent))
    {
        EXPECT_GE(percent, 0.0f);
        EXPECT_LE(percent, 100.01f);
    }
    MixerClose();
}
