// The demo's blasts against its shots, as built into the data folder and read with libsndfile:
// every blast the explosives play is louder than every firearm's shot (by the loudest tenth of a
// second) and lasts several times longer (by how long it stays above a hundredth of full scale).
#include "SoundMaker.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#ifdef ZR_HAVE_SNDFILE
#include <sndfile.h>
#endif

namespace
{
struct tSoundLevel
{
    double loudest = 0.0; // RMS of the loudest 100 ms, full scale 1
    double audible = 0.0; // seconds from the start to the last sample above 0.01
};

#ifdef ZR_HAVE_SNDFILE
bool Measure(const std::string& relative, tSoundLevel* level)
{
    SF_INFO info{};
    SNDFILE* file = sf_open((std::string(ZR_DEMO_DATA) + "/" + relative).c_str(), SFM_READ, &info);
    if (!file)
        return false;
    std::vector<double> samples(size_t(info.frames) * size_t(info.channels));
    const sf_count_t read = sf_readf_double(file, samples.data(), info.frames);
    sf_close(file);
    if (read != info.frames || info.channels != 1 || info.samplerate <= 0)
        return false;
    const size_t window = size_t(info.samplerate / 10);
    double sum = 0.0;
    for (size_t i = 0; i < samples.size(); ++i)
    {
        sum += samples[i] * samples[i];
        if (i >= window)
            sum -= samples[i - window] * samples[i - window];
        level->loudest = std::max(level->loudest, std::sqrt(std::max(0.0, sum) / double(window)));
        if (std::fabs(samples[i]) > 0.01)
            level->audible = double(i + 1) / info.samplerate;
    }
    return true;
}
#endif
} // namespace

TEST(BlastSounds, EveryBlastIsLouderAndLongerThanEveryShot)
{
#ifndef ZR_HAVE_SNDFILE
    GTEST_SKIP() << "libsndfile is needed";
#else
    // What the grenades, the bombs, the rocket, the missile and the air strike play when they go
    // off.
    const char* const blasts[] = {"Sound/W/lb_s.wav", "Sound/W/gl_e.wav", "Sound/W/rl_s.wav",
                                  "Sound/W/st_e.wav", "Sound/W/p_e.wav"};
    // The firearms' shots.
    std::vector<std::string> shots;
    for (const std::string& name : soundmake::WeaponSoundNames())
        if (name.size() > 6 && name.compare(name.size() - 6, 6, "_s.wav") == 0)
            shots.push_back("Sound/W/" + name);
    ASSERT_GE(shots.size(), 10u);
    tSoundLevel loudestShot;
    std::string loudestName, longestName;
    double longestShot = 0.0;
    for (const std::string& shot : shots)
    {
        tSoundLevel level;
        ASSERT_TRUE(Measure(shot, &level)) << shot;
        if (level.loudest > loudestShot.loudest)
        {
            loudestShot = level;
            loudestName = shot;
        }
        if (level.audible > longestShot)
        {
            longestShot = level.audible;
            longestName = shot;
        }
    }
    for (const char* blast : blasts)
    {
        tSoundLevel level;
        ASSERT_TRUE(Measure(blast, &level)) << blast;
        // At least 6 dB above the loudest shot, and three times as long as the longest.
        EXPECT_GT(level.loudest, 2.0 * loudestShot.loudest)
            << blast << " against " << loudestName << ": " << level.loudest << " / "
            << loudestShot.loudest;
        EXPECT_GT(level.audible, 3.0 * longestShot)
            << blast << " against " << longestName << ": " << level.audible << " s / "
            << longestShot << " s";
    }
#endif
}
