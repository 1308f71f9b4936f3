// The weapons' sounds under "Sound\W\": shots (0.3 s) and handling clicks (0.1 s), each a tone of
// a pitch of its own (WeaponSoundPitch), so a test can tell them apart by frequency.
#include "SoundMaker.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace soundmake
{
namespace
{
constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

std::vector<int> Burst(double pitch, double seconds)
{
    const int count = int(lround(seconds * kRate));
    const double fade = 0.004 * kRate;
    std::vector<int> samples(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        const double edge = std::min(1.0, double(std::min(i, count - 1 - i)) / fade);
        const double decay = std::exp(-3.0 * double(i) / count);
        samples[size_t(i)] = int(
            lround(0.6 * edge * decay * std::sin(2.0 * kPi * pitch * double(i) / kRate) * 32767.0));
    }
    return samples;
}

// Shots, their outdoor forms, last shots and tails are long; everything else is a click.
bool IsShot(const std::string& name)
{
    const std::string stem = name.substr(0, name.size() - 4);
    return stem.size() > 2 &&
           (stem.compare(stem.size() - 2, 2, "_s") == 0 ||
            stem.compare(stem.size() - 2, 2, "_r") == 0 ||
            stem.compare(stem.size() - 2, 2, "_f") == 0 || stem.find("end") != std::string::npos);
}
} // namespace

std::vector<std::string> WeaponSoundNames()
{
    static const char* const kStems[] = {"pp",   "pb",  "smgk", "smgs", "smgm",
                                         "smgu", "ara", "arm",  "arg",  "srs"};
    std::vector<std::string> names;
    std::set<std::string> seen;
    auto add = [&](const std::string& n)
    {
        if (seen.insert(n).second)
            names.push_back(n);
    };
    for (const char* stem : kStems)
    {
        const std::string s = stem;
        for (const char* suffix : {"_s", "_e_s", "_f", "_i_a", "_l", "_l_e", "_l_a", "_d_f"})
            add(s + suffix + ".wav");
    }
    add("smgs_end.wav");
    for (const char* stem : {"shm", "shr"})
        for (const char* suffix : {"_s", "_l", "_l_1", "_as", "_l_a", "_l_2"})
            add(std::string(stem) + suffix + ".wav");
    for (const char* k : {"k_f1", "k_f2", "k_f3", "k_f4", "k_a", "k_h"})
        add(std::string(k) + ".wav");
    // The outdoor forms the client loads beside a shot ("_s" to "_r"); listed last so that
    // every earlier name keeps its pitch.
    for (const char* stem : {"pp", "pb", "smgk", "smgm", "smgu", "ara", "arm", "arg", "srs"})
        add(std::string(stem) + "_r.wav");
    for (const char* stem : {"pp", "pb"})
        add(std::string(stem) + "_e_r.wav");
    for (const char* stem : {"shm", "shr"})
        add(std::string(stem) + "_r.wav");
    return names;
}

double WeaponSoundPitch(int index)
{
    // Below the characters' sounds, a quarter tone apart.
    return 180.0 * std::pow(2.0, double(index) / 24.0);
}

std::vector<tMadeFile> WeaponSounds()
{
    std::vector<tMadeFile> files;
    const std::vector<std::string> names = WeaponSoundNames();
    for (size_t i = 0; i < names.size(); ++i)
        files.push_back(
            {"Sound\\W\\" + names[i],
             Wav(1, kRate, 16, Burst(WeaponSoundPitch(int(i)), IsShot(names[i]) ? 0.3 : 0.1))});
    return files;
}
} // namespace soundmake
