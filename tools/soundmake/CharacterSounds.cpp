// The characters' sounds: death cries, water splashes, item handling, fall damage, landings and
// the 32 footsteps. Each file is a short tone with a little seeded noise under it, at a pitch of
// its own (CharacterSoundPitch), so a test can tell from rendered samples which one played.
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

// The names under "Sound\", in the order that gives each its pitch.
std::vector<std::string> Names()
{
    std::vector<std::string> names;
    for (int i = 1; i <= 5; ++i)
        names.push_back("Dth\\" + std::to_string(i) + ".wav");
    for (int i = 1; i <= 3; ++i)
        names.push_back("Dth\\f" + std::to_string(i) + ".wav");
    for (int i = 1; i <= 3; ++i)
        names.push_back("Rollover\\Water" + std::to_string(i) + ".wav");
    for (const char* name : {"pick", "drop", "change1", "change2"})
        names.push_back(std::string("W\\") + name + ".wav");
    for (int i = 1; i <= 6; ++i)
        names.push_back("FallDamage\\" + std::to_string(i) + ".wav");
    for (const char* surface : {"concrete", "default", "grass", "gravel", "metal", "wood"})
        names.push_back(std::string("Steps\\") + surface + "_land.wav");
    for (const char* group : {"Def", "Cn", "Met", "Grs", "Wd", "Grv", "Fl", "Wt"})
        for (int v = 1; v <= 4; ++v)
            names.push_back(std::string("S\\") + group + std::to_string(v) + ".wav");
    return names;
}

} // namespace

// A tone of the pitch under a fast attack and an exponential decay, with seeded noise.
std::vector<int> Tone(double pitch, uint32_t seed, int rate, double seconds)
{
    const int count = int(lround(seconds * rate));
    std::vector<int> samples(static_cast<size_t>(count));
    uint32_t state = seed * 2654435761u + 1u;
    for (int i = 0; i < count; ++i)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const double noise = double(state) / 2147483648.0 - 1.0;
        const double t = double(i) / rate;
        const double envelope = std::min(1.0, t * 200.0) * std::exp(-t * 6.0);
        const double x = envelope * (0.6 * std::sin(2.0 * kPi * pitch * t) + 0.01 * noise);
        samples[size_t(i)] = int(lround(x * 32767.0));
    }
    return samples;
}

double CharacterSoundPitch(int index)
{
    return 220.0 * std::pow(2.0, double(index) / 24.0);
}

std::vector<tMadeFile> CharacterSounds()
{
    std::vector<tMadeFile> files;
    const std::vector<std::string> names = Names();
    for (size_t i = 0; i < names.size(); ++i)
    {
        const double pitch = CharacterSoundPitch(int(i));
        files.push_back(
            {"Sound\\" + names[i], Wav(1, kRate, 16, Tone(pitch, uint32_t(i + 1), kRate, 0.25))});
        files.push_back({"Sound\\11k\\" + names[i],
                         Wav(1, kRate / 2, 16, Tone(pitch, uint32_t(i + 1), kRate / 2, 0.25))});
    }
    return files;
}

std::vector<std::string> CharacterSoundNames()
{
    return Names();
}
} // namespace soundmake
