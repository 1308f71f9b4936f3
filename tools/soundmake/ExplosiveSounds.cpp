// The explosives' sounds: blasts, bounces, pins, clicks, launches and reloads, and the air
// strike's radio calls. The blasts (a grenade's, a rocket's, a missile's, the air strike's) are
// booms of seeded low noise, near full scale and about two seconds long, so that a blast is
// heard well above and well after a shot (0.3 s at 0.6 of full scale). Everything else is a
// decaying tone at a base frequency of its own (ExplosiveSoundPitch, starting above the
// characters' range), so a test can tell which one played; the radio calls last 0.5 to 1 s so
// that the strike's 2, 6 and 12 s sequence is heard apart in the demo.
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
    bool m_blast;
};

const tExplosiveSound kSounds[] = {
    {"W\\rl_s.wav", 2.2, true},      {"W\\st_e.wav", 2.0, true},     {"Hits\\gr_d2.wav", 0.2, false},
    {"Hits\\gr_m.wav", 0.15, false}, {"Hits\\gr_d.wav", 0.15, false}, {"Hits\\gr_w.wav", 0.15, false},
    {"W\\lb_s.wav", 2.0, true},      {"W\\gr_i.wav", 0.4, false},    {"W\\gl_e.wav", 1.8, true},
    {"W\\gr_pin2.wav", 0.15, false}, {"W\\p_e.wav", 2.6, true},      {"W\\p_ak.wav", 0.7, false},
    {"W\\p_j.wav", 1.0, false},      {"W\\l_rj.wav", 0.6, false},    {"W\\det_clk.wav", 0.1, false},
    {"W\\l_f.wav", 0.2, false},      {"W\\rl_f.wav", 0.3, false},    {"W\\rl_l.wav", 0.4, false},
    {"W\\gl_f.wav", 0.25, false},    {"W\\gl_l1.wav", 0.2, false},   {"W\\gl_l2.wav", 0.2, false},
    {"W\\gl_l3.wav", 0.2, false},    {"W\\st_f.wav", 0.3, false},
    // The launchers' outdoor forms, last so that every earlier sound keeps its seed and pitch.
    {"W\\rl_r.wav", 2.4, true},      {"W\\lb_r.wav", 2.2, true},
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
// A blast: a crack of bright noise for the first 30 ms over a rumble of low noise (two one-pole
// low-passes) and a falling 70 Hz to 35 Hz thump, under a fast attack, an exponential decay and a
// short fade at the end, driven into a soft clip (tanh) so that it stays near full scale while it
// is loud, then normalised to 0.95 of full scale. The noise is xorshift32 from the seed.
std::vector<int> Boom(uint32_t seed, int rate, double seconds)
{
    const int count = int(lround(seconds * rate));
    std::vector<double> x(static_cast<size_t>(count));
    uint32_t state = seed ? seed : 1;
    auto noise = [&state]
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return double(state) / 2147483648.0 - 1.0;
    };
    const double pole = 1.0 - std::exp(-2.0 * kPi * 160.0 / rate);
    double low1 = 0.0, low2 = 0.0, phase = 0.0, peak = 1e-9;
    for (int i = 0; i < count; ++i)
    {
        const double t = double(i) / rate;
        const double n = noise();
        low1 += pole * (n - low1);
        low2 += pole * (low1 - low2);
        phase += 2.0 * kPi * (35.0 + 35.0 * std::exp(-t * 4.0)) / rate;
        const double crack = t < 0.03 ? n * (1.0 - t / 0.03) : 0.0;
        const double envelope = std::min(1.0, t * 400.0) * std::exp(-t * 4.0 / seconds) *
                                std::min(1.0, (seconds - t) / 0.1);
        x[size_t(i)] = std::tanh(3.0 * (6.0 * low2 + 0.8 * std::sin(phase) + crack) * envelope);
        peak = std::max(peak, std::fabs(x[size_t(i)]));
    }
    std::vector<int> samples(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        samples[size_t(i)] = int(lround(x[size_t(i)] / peak * 0.95 * 32767.0));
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
        const double pitch = ExplosiveSoundPitch(index);
        const uint32_t seed = 9001u + uint32_t(index++);
        for (const int rate : {kRate, kRate / 2})
            files.push_back({std::string(rate == kRate ? "Sound\\" : "Sound\\11k\\") + s.m_name,
                             Wav(1, rate, 16,
                                 s.m_blast ? Boom(seed, rate, s.m_seconds)
                                           : Decay(pitch, rate, s.m_seconds))});
    }
    return files;
}
} // namespace soundmake
