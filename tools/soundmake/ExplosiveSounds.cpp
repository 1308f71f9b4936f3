// The explosives' sounds: blasts, bounces, pins, clicks, launches and reloads, and the air
// strike's radio calls. Each is a decaying tone at a base frequency of its own
// (ExplosiveSoundPitch, starting above the characters' range), so a test can tell which one played;
// the radio calls last 0.5 to 1 s so that the strike's 2, 6 and 12 s sequence is heard apart in the
// demo.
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

struct tExplosiveSound
{
    const char* m_name; // under "Sound\"
    double m_seconds;
};

const tExplosiveSound kSounds[] = {
    {"W\\rl_s.wav", 0.6},     {"W\\st_e.wav", 0.6},     {"Hits\\gr_d2.wav", 0.2},
    {"Hits\\gr_m.wav", 0.15}, {"Hits\\gr_d.wav", 0.15}, {"Hits\\gr_w.wav", 0.15},
    {"W\\lb_s.wav", 0.6},     {"W\\gr_i.wav", 0.4},     {"W\\gl_e.wav", 0.5},
    {"W\\gr_pin2.wav", 0.15}, {"W\\p_e.wav", 0.9},      {"W\\p_ak.wav", 0.7},
    {"W\\p_j.wav", 1.0},      {"W\\l_rj.wav", 0.6},     {"W\\det_clk.wav", 0.1},
    {"W\\l_f.wav", 0.2},      {"W\\rl_f.wav", 0.3},     {"W\\rl_l.wav", 0.4},
    {"W\\gl_f.wav", 0.25},    {"W\\gl_l1.wav", 0.2},    {"W\\gl_l2.wav", 0.2},
    {"W\\gl_l3.wav", 0.2},    {"W\\st_f.wav", 0.3},
};

std::vector<int> Decay(double pitch, int rate, double seconds)
{
    const int count = int(lround(seconds * rate));
    std::vector<int> samples(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        const double t = double(i) / rate;
        const double envelope = std::min(1.0, t * 200.0) * std::exp(-t * 3.0 / seconds);
        samples[size_t(i)] =
            int(lround(envelope * 0.6 * std::sin(2.0 * kPi * pitch * t) * 32767.0));
    }
    return samples;
}
} // namespace

double ExplosiveSoundPitch(int index)
{
    return 1400.0 * std::pow(2.0, double(index) / 24.0);
}

std::vector<std::string> ExplosiveSoundNames()
{
    std::vector<std::string> names;
    for (const tExplosiveSound& s : kSounds)
        names.push_back(s.m_name);
    return names;
}

std::vector<tMadeFile> ExplosiveSounds()
{
    std::vector<tMadeFile> files;
    int index = 0;
    for (const tExplosiveSound& s : kSounds)
    {
        const double pitch = ExplosiveSoundPitch(index++);
        files.push_back({std::string("Sound\\") + s.m_name,
                         Wav(1, kRate, 16, Decay(pitch, kRate, s.m_seconds))});
        files.push_back({std::string("Sound\\11k\\") + s.m_name,
                         Wav(1, kRate / 2, 16, Decay(pitch, kRate / 2, s.m_seconds))});
    }
    return files;
}
} // namespace soundmake
