// The characters' sound files the sound maker writes: every name the characters register, in
// both qualities, each a tone at its own pitch (counted here by zero crossings).
#include "SoundMaker.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace
{
// The frequency of a 16-bit mono PCM WAV's tone: upward zero crossings, placed between their
// samples, over the loud part of the tone (10 to 150 ms).
double Pitch(const std::string& wav, int* rate)
{
    uint32_t r = 0;
    memcpy(&r, wav.data() + 24, 4);
    *rate = int(r);
    const size_t data = wav.find("data");
    if (data == std::string::npos)
        return 0.0;
    std::vector<int16_t> s((wav.size() - data - 8) / 2);
    memcpy(s.data(), wav.data() + data + 8, s.size() * 2);
    const size_t first = r / 100, last = std::min(s.size(), size_t(r) * 3 / 20);
    double firstAt = -1.0, lastAt = -1.0;
    int crossings = 0;
    for (size_t i = first + 1; i < last; ++i)
        if (s[i - 1] < 0 && s[i] >= 0)
        {
            const double at = double(i - 1) + double(-s[i - 1]) / double(s[i] - s[i - 1]);
            if (firstAt < 0.0)
                firstAt = at;
            lastAt = at;
            ++crossings;
        }
    return crossings > 1 ? (crossings - 1) / ((lastAt - firstAt) / r) : 0.0;
}
} // namespace

TEST(CharacterSounds, EveryFileAtItsOwnPitch)
{
    const std::vector<std::string> names = soundmake::CharacterSoundNames();
    ASSERT_EQ(names.size(), 59u);
    const std::vector<tMadeFile> files = soundmake::CharacterSounds();
    ASSERT_EQ(files.size(), 2 * names.size());
    std::set<std::string> made;
    for (const tMadeFile& f : files)
        made.insert(f.m_name);
    for (const char* name :
         {"Dth\\5.wav", "Dth\\f3.wav", "Rollover\\Water3.wav", "W\\pick.wav", "W\\change2.wav",
          "FallDamage\\6.wav", "Steps\\gravel_land.wav", "S\\Def1.wav", "S\\Wt4.wav", "S\\Fl2.wav"})
    {
        EXPECT_TRUE(made.count(std::string("Sound\\") + name)) << name;
        EXPECT_TRUE(made.count(std::string("Sound\\11k\\") + name)) << name;
    }
    for (size_t i = 0; i < files.size(); ++i)
    {
        int rate = 0;
        const double pitch = Pitch(files[i].m_bytes, &rate);
        const double expected = soundmake::CharacterSoundPitch(int(i / 2));
        EXPECT_EQ(rate, i % 2 ? 11025 : 22050) << files[i].m_name;
        // Neighbours lie a quarter tone (3%) apart.
        EXPECT_NEAR(pitch, expected, expected * 0.005) << files[i].m_name;
    }
}
