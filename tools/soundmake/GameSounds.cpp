// The game messages' sounds: the surface sounds of bullet impacts, shell casings and breaks by
// material, the shots with their outdoor variants, a step, a dialog voice and two music tracks.
// Each file is a short tone of a pitch of its own (GameSoundPitch), so a test can tell from
// rendered samples which one played.
#include "SoundMaker.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace soundmake
{
namespace
{
constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

// A tone under a 5 ms fade at both ends.
std::vector<int> Tone(double pitch, double seconds, int rate)
{
    const int count = int(lround(seconds * rate));
    const double fade = 0.005 * rate;
    std::vector<int> samples(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        const double edge = std::min(1.0, double(std::min(i, count - 1 - i)) / fade);
        const double x = 0.5 * edge * std::sin(2.0 * kPi * pitch * double(i) / rate);
        samples[size_t(i)] = int(lround(x * 32767.0));
    }
    return samples;
}

std::vector<std::string> Numbered(const std::string& prefix, int count)
{
    std::vector<std::string> names;
    for (int i = 1; i <= count; ++i)
        names.push_back(prefix + std::to_string(i) + ".wav");
    return names;
}
} // namespace

std::vector<std::string> GameSoundNames()
{
    std::vector<std::string> names;
    for (const auto& [prefix, count] : std::vector<std::pair<std::string, int>>{
             {"Hits\\Other", 3},
             {"Hits\\Glass", 3},
             {"Hits\\Wood", 4},
             {"Hits\\metal_thin", 4},
             {"Hits\\metal_heavy", 3},
             {"Hits\\ground", 3},
             {"Hits\\concrete", 3},
             {"Hits\\water", 2},
             {"Hits\\flesh", 3},
             {"Shells\\wood_", 3},
             {"Shells\\concrete_", 3},
             {"Brk\\Glass", 2},
             {"Brk\\el", 1},
         })
    {
        const std::vector<std::string> more = Numbered(prefix, count);
        names.insert(names.end(), more.begin(), more.end());
    }
    for (const char* name :
         {"Weapons\\p1_s.wav", "Weapons\\p1_r.wav", "Weapons\\ara_s.wav", "Weapons\\ara_r.wav",
          "Weapons\\smgs_f.wav", "Steps\\step1.wav", "Voice\\demo_brief.wav"})
        names.push_back(name);
    return names;
}

double GameSoundPitch(int index)
{
    // Two octaves above the characters' sounds, a quarter tone apart.
    return 880.0 * std::pow(2.0, double(index) / 24.0);
}

std::vector<tMadeFile> GameSounds()
{
    std::vector<tMadeFile> files;
    const std::vector<std::string> names = GameSoundNames();
    for (size_t i = 0; i < names.size(); ++i)
        files.push_back(
            {"Sound\\" + names[i], Wav(1, kRate, 16, Tone(GameSoundPitch(int(i)), 0.2, kRate))});
    // A low-rate copy of one hit: the name list leaves "Sound\11k\" out.
    files.push_back({"Sound\\11k\\Hits\\Other1.wav",
                     Wav(1, kRate / 2, 16, Tone(GameSoundPitch(0), 0.2, kRate / 2))});
    // The numbered music tracks, two seconds each, a fifth apart.
    files.push_back({"Music\\1.wav", Wav(1, kRate, 16, Tone(330.0, 2.0, kRate))});
    files.push_back({"Music\\2.wav", Wav(1, kRate, 16, Tone(495.0, 2.0, kRate))});
    return files;
}
} // namespace soundmake
