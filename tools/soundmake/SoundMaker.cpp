/*
 * Synthesises test sounds in memory and returns them as a list of paths with their file contents;
 * nothing here writes to disk. A generator yields doubles at kRate, nominally -1 to 1, To16 or To8
 * turns them into integers, and Wav wraps those in a RIFF file. MakeAll drives this from the Specs
 * table, adds a half-rate copy of each table entry, then appends the fixed test files, the music,
 * the reverb script and the lists made by the other sound functions. Noise comes from fixed seeds,
 * so a generator gives the same samples on each call.
 */
#include "SoundMaker.h"

#include <AL/efx-presets.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>

namespace soundmake
{
namespace
{
// The rate the generators work at; half of it, 11025, is the rate of the 11k copies. The filter
// poles and the decays counted in samples, as in Click and Crackle, are tuned to it, so a new rate
// would change their sound and not just their length.
constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

// The generators' one source of noise: xorshift32 from a seed.
class cNoise
{
public:
    // Zero is the one state xorshift cannot leave: it would return -1 for ever, so seed 0 is
    // replaced by 1.
    explicit cNoise(uint32_t seed) : m_state(seed ? seed : 1) {}
    // -1 .. 1
    double Next()
    {
        // The three shifts and their order belong together: this triple steps through all nonzero
        // 32-bit states before it repeats.
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        // The state runs from 1 to 2^32 - 1, so the result stays strictly between -1 and 1.
        // MusicWav relies on never getting 1 when it picks a note.
        return double(m_state) / 2147483648.0 - 1.0;
    }

private:
    uint32_t m_state;
};

// RIFF numbers are little-endian, so the low byte goes first whatever the byte order of the
// machine. Bits above the sixteenth are dropped.
void Put16(std::string& s, uint32_t v)
{
    s.push_back(char(v & 0xFF));
    s.push_back(char((v >> 8) & 0xFF));
}

void Put32(std::string& s, uint32_t v)
{
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

// Builds one RIFF chunk: a four-character id, the body's size, the body. The id must have at least
// four characters, which is why "fmt " ends in a space.
std::string Chunk(const char* id, const std::string& body)
{
    std::string s(id, 4);
    // The size counts the body alone. The pad byte below keeps the next chunk on an even offset
    // and is not part of the count: a 5-byte body says 5 but takes 6.
    Put32(s, uint32_t(body.size()));
    s += body;
    if (body.size() & 1)
        s.push_back('\0');
    return s;
}

// Float samples (-1..1) to 16-bit values, clipped.
std::vector<int> To16(const std::vector<double>& x)
{
    std::vector<int> out(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        out[i] = int(lround(std::clamp(x[i], -1.0, 1.0) * 32767.0));
    return out;
}

// 8-bit WAV samples are unsigned with silence at 128, so -1, 0 and 1 become 1, 128 and 255. Louder
// input is clipped first, as in To16.
std::vector<int> To8(const std::vector<double>& x)
{
    std::vector<int> out(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        out[i] = int(lround(std::clamp(x[i], -1.0, 1.0) * 127.0)) + 128;
    return out;
}

// A silent buffer of the given length at kRate, which the generators fill or add to: 0.2 seconds
// give 4410 samples.
std::vector<double> Samples(double seconds)
{
    return std::vector<double>(size_t(lround(seconds * kRate)), 0.0);
}

// Seeded noise through a one-pole low-pass, made to loop without a seam: the tail that follows
// the loop is cross-faded into its head.
std::vector<double> RoomTone(uint32_t seed, double seconds, double pole, double amplitude)
{
    const size_t n = size_t(lround(seconds * kRate));
    // A quarter of a second, 5512 samples. The sound should last longer than this, or the
    // cross-fade would never reach the plain signal.
    const size_t fade = size_t(kRate / 4);
    cNoise noise(seed);
    std::vector<double> raw(n + fade);
    double y = 0.0;
    // Runs the filter in before anything is kept, so the noise does not swell up from zero. At the
    // slowest pole in use, 0.01, the filter settles over about 100 samples, so 2000 are plenty.
    for (size_t i = 0; i < 2000; ++i)
        y += pole * (noise.Next() - y);
    for (double& v : raw)
    {
        y += pole * (noise.Next() - y);
        v = y;
    }
    // The tiny start value keeps the division below from dividing by zero. The peak covers the
    // tail as well, and a cross-fade never exceeds the louder of its two parts, so the output
    // stays within the amplitude.
    double peak = 1e-9;
    for (double v : raw)
        peak = std::max(peak, fabs(v));
    std::vector<double> out(n);
    for (size_t i = 0; i < n; ++i)
    {
        double v = raw[i];
        if (i < fade)
        {
            const double t = double(i) / double(fade);
            // At i = 0 this is purely raw[n], the sample that followed raw[n - 1] in the filter,
            // so the jump from the last output sample back to the first is an ordinary step of the
            // noise.
            v = raw[i] * t + raw[n + i] * (1.0 - t);
        }
        out[i] = v / peak * amplitude;
    }
    return out;
}

// A 60 Hz mains-like hum with two harmonics and a little noise. For the tones to loop without a
// click the length must hold whole cycles: two seconds hold 120, 240 and 360 of them.
std::vector<double> Hum(double seconds)
{
    std::vector<double> out = Samples(seconds);
    cNoise noise(77);
    for (size_t i = 0; i < out.size(); ++i)
    {
        const double t = double(i) / kRate;
        out[i] = 0.25 * sin(2 * kPi * 60 * t) + 0.12 * sin(2 * kPi * 120 * t) +
                 0.06 * sin(2 * kPi * 180 * t) + 0.01 * noise.Next();
    }
    return out;
}

// Mixes a decaying sweep into the buffer from sample at, on top of what is there; whatever would
// pass the buffer's end is cut off.
void AddDrip(std::vector<double>& out, size_t at, double from, double to, double amplitude)
{
    const size_t length = size_t(0.15 * kRate);
    double phase = 0.0;
    for (size_t i = 0; i < length && at + i < out.size(); ++i)
    {
        const double t = double(i) / double(length);
        // The phase is summed step by step because the frequency changes. Multiplying the current
        // frequency by the time instead would sweep well past the target.
        phase += 2 * kPi * (from + (to - from) * t) / kRate;
        // Here t runs from 0 to 1 over the drip, so it fades to exp(-6), about a quarter of a per
        // cent, and ends without a click.
        out[at + i] += amplitude * exp(-6.0 * t) * sin(phase);
    }
}

// Six drips over a quiet looping room tone. They are added after the tone's cross-fade, so they
// must not reach the loop's end themselves.
std::vector<double> DripLoop()
{
    std::vector<double> out = RoomTone(31, 3.0, 0.02, 0.05);
    cNoise noise(32);
    for (int d = 0; d < 6; ++d)
    {
        // Each drip starts within 0.05 s of its place in a 0.45 s grid. The first cannot start
        // before 0.05 s, and the last starts by 2.4 s and is over by 2.55 s, inside the three
        // seconds. Starts are at least 0.35 s apart, so the 0.15 s drips never overlap.
        const size_t at = size_t((0.1 + 0.45 * d + 0.05 * noise.Next()) * kRate);
        AddDrip(out, at, 700 + 200 * noise.Next(), 1500 + 300 * noise.Next(), 0.5);
    }
    return out;
}

// The sign flips on each sample, which is the highest frequency the rate can hold, under a decay
// that falls to about a third every 40 samples.
std::vector<double> Click()
{
    std::vector<double> out = Samples(0.03);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = 0.8 * exp(-double(i) / 40.0) * (i % 2 ? -1.0 : 1.0);
    return out;
}

// One drip of 0.15 s in a 0.2 s buffer, so the last 50 ms are silence.
std::vector<double> Drip()
{
    std::vector<double> out = Samples(0.2);
    AddDrip(out, 0, 800, 1600, 0.7);
    return out;
}

// A sweep from 2000 to 4000 Hz, its phase summed as in AddDrip. The half-sine envelope starts at
// zero and returns almost to it, and the top pitch still fits below the 5512 Hz limit of the
// half-rate copy.
std::vector<double> Chirp()
{
    std::vector<double> out = Samples(0.2);
    double phase = 0.0;
    for (size_t i = 0; i < out.size(); ++i)
    {
        const double t = double(i) / double(out.size());
        phase += 2 * kPi * (2000 + 2000 * t) / kRate;
        out[i] = 0.5 * sin(kPi * t) * sin(phase);
    }
    return out;
}

// Low-passed noise plus a 90 Hz thump under one decay: steps, shots and knocks differ only in the
// arguments. The decay is per second, a higher pole lets more treble through, and thump is the
// sine's level against the noise. The sum is not normalised, so any peak beyond full scale is
// clipped in To16.
std::vector<double> Burst(uint32_t seed, double seconds, double decay, double pole, double thump,
                          double amplitude)
{
    std::vector<double> out = Samples(seconds);
    cNoise noise(seed);
    double y = 0.0;
    for (size_t i = 0; i < out.size(); ++i)
    {
        const double t = double(i) / kRate;
        y += pole * (noise.Next() - y);
        out[i] = amplitude * exp(-decay * t) * (y + thump * sin(2 * kPi * 90 * t));
    }
    return out;
}

// The same 0.1 s burst twice, at 0 and at 0.18 s. The second ends at 0.28 s, inside the 0.35 s
// buffer, and the two do not overlap.
std::vector<double> Knock()
{
    std::vector<double> out = Samples(0.35);
    const std::vector<double> one = Burst(41, 0.1, 40, 0.3, 1.5, 0.5);
    for (size_t start : {size_t(0), size_t(0.18 * kRate)})
        for (size_t i = 0; i < one.size() && start + i < out.size(); ++i)
            out[start + i] += one[i];
    return out;
}

// A voice-like sound: a pulse train through a few resonators, under an envelope.
std::vector<double> Formant(double seconds, double pitch, double vibrato,
                            std::vector<double> formants, uint32_t seed)
{
    std::vector<double> out = Samples(seconds);
    cNoise noise(seed);
    struct tResonator
    {
        double a1, a2, gain, y1 = 0, y2 = 0;
    };
    std::vector<tResonator> resonators;
    for (double f : formants)
    {
        // The radius of the filter's poles. Below 1 the ringing dies away, at 1 or above it would
        // grow without end; 0.985 gives each formant a bandwidth of roughly 106 Hz at this rate.
        const double r = 0.985;
        resonators.push_back({2 * r * cos(2 * kPi * f / kRate), -r * r, 1.0 - r});
    }
    double phase = 0.0;
    for (size_t i = 0; i < out.size(); ++i)
    {
        const double t = double(i) / kRate;
        const double f0 = pitch * (1.0 + vibrato * sin(2 * kPi * 5.0 * t));
        phase += f0 / kRate;
        double excitation = 0.0;
        if (phase >= 1.0)
        {
            // Subtracting 1 rather than resetting to 0 keeps the fraction, so the average pitch
            // holds even when a period is not a whole number of samples: 220 Hz needs a pulse
            // about every 100.2 samples.
            phase -= 1.0;
            excitation = 1.0;
        }
        // A little noise goes into the resonators with the pulses, so the voice sounds breathy
        // between them.
        excitation += 0.02 * noise.Next();
        double sum = 0.0;
        for (tResonator& r : resonators)
        {
            const double y = r.gain * excitation + r.a1 * r.y1 + r.a2 * r.y2;
            // The older output must be moved before the newer one is overwritten, or the filter
            // would lose its second delay.
            r.y2 = r.y1;
            r.y1 = y;
            sum += y;
        }
        const double envelope = sin(kPi * t / seconds);
        out[i] = 2.0 * envelope * sum;
    }
    // The resonators' level depends on pitch and formants, so the result is scaled to a peak of
    // 0.6 whatever they are. This also cancels the constant factor in the loop above; the tiny
    // start value guards a silent result.
    double peak = 1e-9;
    for (double v : out)
        peak = std::max(peak, fabs(v));
    for (double& v : out)
        v = v / peak * 0.6;
    return out;
}

// A one-shot: the half-sine envelope brings the room tone up from silence and back down over its
// 1.5 seconds.
std::vector<double> Gust()
{
    std::vector<double> out = RoomTone(51, 1.5, 0.08, 0.6);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] *= sin(kPi * double(i) / double(out.size()));
    return out;
}

// Out of breath: low-passed noise swelling in and out twice over its two seconds, so that it
// loops without a seam.
std::vector<double> Breath()
{
    std::vector<double> out = RoomTone(81, 2.0, 0.12, 0.5);
    for (size_t i = 0; i < out.size(); ++i)
    {
        const double t = double(i) / double(out.size());
        // The gain is 0.15 at the start, 1 at a quarter, 0.15 at the middle, 1 at three quarters
        // and 0.15 again at the end. Equal gain at both ends keeps RoomTone's seamless loop
        // intact.
        out[i] *= 0.15 + 0.85 * (0.5 - 0.5 * cos(4 * kPi * t));
    }
    return out;
}

// The HUD's command voices: short formant bursts, each on a pitch of its own.
std::vector<double> HudVoice(int index)
{
    // Pitch, first formant and seed all follow the index: 0 gives 100 Hz, 500 Hz and 101, and 9
    // gives 280 Hz, 860 Hz and 110.
    return Formant(0.5, 100.0 + 20.0 * index, 0.02, {500.0 + 40.0 * index, 1500.0, 2500.0},
                   uint32_t(101 + index));
}

// Every second sample of a 22050 Hz sound (after a two-tap average): the low-rate copy.
// A fire's crackle for a loop: short seeded pops over a soft hiss, the pops placed by the same
// seeded noise, none within the last 50 ms so the loop has no seam.
std::vector<double> Crackle()
{
    std::vector<double> out = RoomTone(91, 1.5, 0.3, 0.06);
    cNoise noise(92);
    // Pops start only before this sample. The subtraction is unsigned, so the loop must be longer
    // than 50 ms.
    const size_t last = out.size() - size_t(0.05 * kRate);
    // The noise spans a width of 2, so a draw passes 0.995 about once in 400 samples, or some 80
    // pops in the loop. Each pop lasts 120 samples, about 5 ms, and may overlap the next.
    for (size_t i = 0; i < last; ++i)
        if (noise.Next() > 0.995)
            for (size_t k = 0; k < 120 && i + k < out.size(); ++k)
                out[i + k] += 0.5 * exp(-double(k) / 25.0) * (k % 2 ? -1.0 : 1.0);
    return out;
}

// A one-shot fizz: high-passed noise dying away in half a second.
std::vector<double> Fizz()
{
    std::vector<double> out = Samples(0.5);
    cNoise noise(93);
    double last = 0.0;
    for (size_t i = 0; i < out.size(); ++i)
    {
        const double n = noise.Next();
        // The difference of neighbouring noise samples removes the low frequencies. It stays below
        // 2 in size, so with the factor 0.4 the output never reaches clipping. The decay leaves
        // about 5 per cent at the end.
        out[i] = 0.4 * exp(-6.0 * double(i) / kRate) * (n - last);
        last = n;
    }
    return out;
}

// Averages each pair of samples into one, which softens the treble that the lower rate cannot
// carry. An odd last sample is dropped: 11025 samples give 5512.
std::vector<double> Halve(const std::vector<double>& x)
{
    std::vector<double> out(x.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = 0.5 * (x[2 * i] + x[2 * i + 1]);
    return out;
}

// One row of the table in Specs: where the sound goes, how to make it, and how it is stored. The
// maker returns samples at kRate; MakeAll derives the half-rate copy from the same result.
struct tSpec
{
    const char* m_name; // under "Sound\"
    std::function<std::vector<double>()> m_make;
    int m_bits;
};

// The table is built on the first call and kept. Its order is the order of the files MakeAll
// returns, and the numbers in it, seeds included, fix the exact samples, so changing one changes
// that sound.
const std::vector<tSpec>& Specs()
{
    static const std::vector<tSpec> specs = {
        {"Ambience\\room1.wav", [] { return RoomTone(11, 3.0, 0.05, 0.2); }, 16},
        {"Ambience\\room2.wav", [] { return RoomTone(12, 2.0, 0.15, 0.15); }, 16},
        {"Ambience\\room3.wav", [] { return RoomTone(13, 4.0, 0.01, 0.3); }, 8},
        {"Ambience\\hum.wav", [] { return Hum(2.0); }, 16},
        {"Ambience\\drips.wav", DripLoop, 16},
        {"Fx\\click.wav", Click, 16},
        {"Fx\\click8.wav", Click, 8},
        {"Fx\\drip.wav", Drip, 16},
        {"Fx\\chirp.wav", Chirp, 16},
        {"Fx\\step1.wav", [] { return Burst(21, 0.08, 60, 0.4, 0.8, 0.5); }, 16},
        {"Fx\\step2.wav", [] { return Burst(22, 0.08, 60, 0.4, 0.8, 0.5); }, 16},
        {"Fx\\shot.wav", [] { return Burst(23, 0.3, 18, 0.9, 0.5, 0.9); }, 16},
        {"Fx\\knock.wav", Knock, 16},
        {"Fx\\gust.wav", Gust, 16},
        {"Fx\\crackle.wav", Crackle, 16},
        {"Fx\\fizz.wav", Fizz, 16},
        {"Fx\\call.wav",
         [] {
             return Formant(0.6, 220, 0.03, {600, 1100, 2400}, 61);
         },
         16},
        {"Voice\\voice1.wav",
         [] {
             return Formant(0.8, 130, 0.02, {700, 1200, 2600}, 71);
         },
         16},
        {"Voice\\voice2.wav",
         [] {
             return Formant(0.8, 180, 0.02, {400, 2000, 2800}, 72);
         },
         16},
        {"Hud\\breath.wav", Breath, 16},
        {"Hud\\WAIT_HERE.wav", [] { return HudVoice(0); }, 16},
        {"Hud\\GO_THERE.wav", [] { return HudVoice(1); }, 16},
        {"Hud\\GO_LOCATION.wav", [] { return HudVoice(2); }, 16},
        {"Hud\\COME_WITH_ME_c_mon.wav", [] { return HudVoice(3); }, 16},
        {"Hud\\COME_WITH_ME_come.wav", [] { return HudVoice(4); }, 16},
        {"Hud\\COME_WITH_ME_follow.wav", [] { return HudVoice(5); }, 16},
        {"Hud\\HOLD_hold.wav", [] { return HudVoice(6); }, 16},
        {"Hud\\REPORT_status.wav", [] { return HudVoice(7); }, 16},
        {"Hud\\ATTACK_THIS_PERSON.wav", [] { return HudVoice(8); }, 16},
        {"Hud\\WATCH_THIS_DIRECTION.wav", [] { return HudVoice(9); }, 16},
    };
    return specs;
}

// One second of 1000 Hz at half of full scale. It is made at 44100 Hz, not at kRate, and holds
// exactly 1000 cycles, so it also repeats without a jump.
std::string ToneFile()
{
    std::vector<int> samples(44100);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int(lround(16383.0 * sin(2 * kPi * 1000.0 * double(i) / 44100.0)));
    return Wav(1, 44100, 16, samples);
}

// A single sample at nine tenths of full scale (0.9 * 32767 = 29490), then silence up to a tenth
// of a second.
std::string ImpulseFile()
{
    std::vector<int> samples(4410, 0);
    samples[0] = 29490;
    return Wav(1, 44100, 16, samples);
}

// Turns a linear gain into hundredths of a decibel: 1 gives 0, 0.5 gives -602, and gains above 1
// come out positive. The floor of -10000 is reached at a gain of 0.00001. Zero is caught first
// because its logarithm is minus infinity.
int Millibels(float gain)
{
    if (gain <= 0.0f)
        return -10000;
    return std::max(-10000, int(lround(2000.0 * log10(double(gain)))));
}

// Six significant digits without trailing zeros, so 1.0 is written as 1.
std::string Number(double v)
{
    char text[64];
    snprintf(text, sizeof text, "%.6g", v);
    return text;
}
} // namespace

// Samples are interleaved frame by frame, and for 8 bits they must already be unsigned as To8
// makes them. Only 8 and 16 bits are handled. The extra chunks are appended as they come, so they
// must be complete and padded, as Chunk returns them.
std::string Wav(int channels, int rate, int bits, const std::vector<int>& samples,
                const std::string& extraChunks)
{
    std::string format;
    // Bytes per frame, from which the byte rate follows: 16-bit mono at 22050 Hz gives 2 and
    // 44100.
    const int align = channels * bits / 8;
    Put16(format, 1);
    Put16(format, uint32_t(channels));
    Put32(format, uint32_t(rate));
    Put32(format, uint32_t(rate * align));
    Put16(format, uint32_t(align));
    Put16(format, uint32_t(bits));
    std::string data;
    data.reserve(samples.size() * size_t(bits / 8));
    for (int s : samples)
    {
        if (bits == 8)
            data.push_back(char(uint8_t(s)));
        else
            Put16(data, uint32_t(uint16_t(int16_t(s))));
    }
    std::string body = "WAVE" + Chunk("fmt ", format) + Chunk("data", data) + extraChunks;
    std::string file = "RIFF";
    // The RIFF size counts the word WAVE and all chunks but not these first eight bytes.
    Put32(file, uint32_t(body.size()));
    return file + body;
}

// Stereo music with two jobs: the left channel holds MusicCode of the current block, constant
// through that block, and the right channel holds an audible tune. A smpl chunk at the end marks
// the loop between intro and outro.
std::string MusicWav()
{
    const int frames = kMusicBlocks * kBlockFrames;
    std::vector<int> samples(size_t(frames) * 2);
    // The tune: a note every quarter second, from a scale, in three moods.
    const double scale[] = {220.0, 246.94, 277.18, 329.63, 369.99, 440.0, 493.88, 554.37};
    cNoise noise(91);
    const int noteFrames = kMusicRate / 4;
    double frequency = scale[0], phase = 0.0;
    for (int i = 0; i < frames; ++i)
    {
        const int block = i / kBlockFrames;
        if (i % noteFrames == 0)
        {
            // The noise maps to 0 to 7, an index into the eight-note scale. It is drawn even when
            // the intro or outro replaces the step, so the random notes depend on the note's
            // number and not on how long the intro is.
            int step = int((noise.Next() + 1.0) * 4.0) & 7;
            if (block < kLoopFirstBlock)
                step = (i / noteFrames) % 4 * 2; // intro: a rising arpeggio
            else if (block >= kLoopEndBlock)
                step = 7 - (i / noteFrames) % 8; // outro: falling
            frequency = scale[step];
        }
        const double t = double(i % noteFrames) / noteFrames;
        // The phase runs on from note to note, so the waveform does not restart when the frequency
        // changes; only the decay does.
        phase += 2 * kPi * frequency / kMusicRate;
        const double tune = 0.3 * exp(-3.0 * t) * sin(phase);
        samples[2 * size_t(i)] = MusicCode(block);
        samples[2 * size_t(i) + 1] = int(lround(tune * 32767.0));
    }
    std::string smpl;
    // The fields of the smpl header in file order. The third is the length of one sample in
    // nanoseconds, and the 1 near the end is the number of loop records that follow.
    const uint32_t header[9] = {0, 0, uint32_t(1000000000 / kMusicRate), 60, 0, 0, 0, 1, 0};
    for (uint32_t v : header)
        Put32(smpl, v);
    // Start and end are counted in frames, not in bytes or single channel samples, so they follow
    // from the block numbers directly.
    const uint32_t loop[6] = {0,
                              0,
                              uint32_t(kLoopFirstBlock * kBlockFrames),
                              uint32_t(kLoopEndBlock * kBlockFrames),
                              0,
                              uint32_t(kLoopPlayCount)};
    for (uint32_t v : loop)
        Put32(smpl, v);
    return Wav(2, kMusicRate, 16, samples, Chunk("smpl", smpl));
}

// Writes each preset twice, in an EAX 2.0 and an EAX 3.0 form. The second adds what the first has
// no keys for: low-frequency values, panning, echo and modulation.
std::string EnvironmentScript()
{
    struct tPreset
    {
        const char* m_name;
        EFXEAXREVERBPROPERTIES m_p;
    };
    // The order matters: a preset's position is written as its dwEnvironment, from 0 for GENERIC
    // to 25 for PSYCHOTIC. Inserting a row in the middle would renumber those after it.
    const tPreset presets[] = {
        {"GENERIC", EFX_REVERB_PRESET_GENERIC},
        {"PADDEDCELL", EFX_REVERB_PRESET_PADDEDCELL},
        {"ROOM", EFX_REVERB_PRESET_ROOM},
        {"BATHROOM", EFX_REVERB_PRESET_BATHROOM},
        {"LIVINGROOM", EFX_REVERB_PRESET_LIVINGROOM},
        {"STONEROOM", EFX_REVERB_PRESET_STONEROOM},
        {"AUDITORIUM", EFX_REVERB_PRESET_AUDITORIUM},
        {"CONCERTHALL", EFX_REVERB_PRESET_CONCERTHALL},
        {"CAVE", EFX_REVERB_PRESET_CAVE},
        {"ARENA", EFX_REVERB_PRESET_ARENA},
        {"HANGAR", EFX_REVERB_PRESET_HANGAR},
        {"CARPETEDHALLWAY", EFX_REVERB_PRESET_CARPETEDHALLWAY},
        {"HALLWAY", EFX_REVERB_PRESET_HALLWAY},
        {"STONECORRIDOR", EFX_REVERB_PRESET_STONECORRIDOR},
        {"ALLEY", EFX_REVERB_PRESET_ALLEY},
        {"FOREST", EFX_REVERB_PRESET_FOREST},
        {"CITY", EFX_REVERB_PRESET_CITY},
        {"MOUNTAINS", EFX_REVERB_PRESET_MOUNTAINS},
        {"QUARRY", EFX_REVERB_PRESET_QUARRY},
        {"PLAIN", EFX_REVERB_PRESET_PLAIN},
        {"PARKINGLOT", EFX_REVERB_PRESET_PARKINGLOT},
        {"SEWERPIPE", EFX_REVERB_PRESET_SEWERPIPE},
        {"UNDERWATER", EFX_REVERB_PRESET_UNDERWATER},
        {"DRUGGED", EFX_REVERB_PRESET_DRUGGED},
        {"DIZZY", EFX_REVERB_PRESET_DIZZY},
        {"PSYCHOTIC", EFX_REVERB_PRESET_PSYCHOTIC},
    };
    std::string s =
        "-- Acoustic environments for the EAX 2.0, EAX 3.0 and A3D drivers, made by\n"
        "-- soundmake from OpenAL Soft's reverb presets: gains as hundredths of a\n"
        "-- decibel (2000 log10), the size from the density (cube root of 16 density).\n\n";
    int index = 0;
    for (const tPreset& preset : presets)
    {
        const EFXEAXREVERBPROPERTIES& p = preset.m_p;
        // Undoes density = size^3 / 16: a density of 1 gives a size of about 2.52.
        const double size = cbrt(16.0 * double(p.flDensity));
        const std::string name = std::string("\"") + preset.m_name + "\"";
        const int flags = p.iDecayHFLimit ? 0x20 : 0;
        auto set2 = [&](const char* key, const std::string& value)
        { s += std::string("Set2(\"") + key + "\", " + value + ")\n"; };
        auto set3 = [&](const char* key, const std::string& value)
        { s += std::string("Set3(\"") + key + "\", " + value + ")\n"; };
        auto vec = [](const float v[3])
        { return "\"" + Number(v[0]) + " " + Number(v[1]) + " " + Number(v[2]) + "\""; };
        // The Set2 lines carry no environment name, so they have to stay right behind this one;
        // the same goes for Set3 and NewEnvironment3.
        s += "NewEnvironment2(" + name + ")\n";
        set2("lRoom", std::to_string(Millibels(p.flGain)));
        set2("lRoomHF", std::to_string(Millibels(p.flGainHF)));
        set2("flRoomRolloffFactor", Number(p.flRoomRolloffFactor));
        set2("flDecayTime", Number(p.flDecayTime));
        set2("flDecayHFRatio", Number(p.flDecayHFRatio));
        set2("lReflections", std::to_string(Millibels(p.flReflectionsGain)));
        set2("flReflectionsDelay", Number(p.flReflectionsDelay));
        set2("lReverb", std::to_string(Millibels(p.flLateReverbGain)));
        set2("flReverbDelay", Number(p.flLateReverbDelay));
        set2("dwEnvironment", std::to_string(index));
        set2("flEnvironmentSize", Number(size));
        set2("flEnvironmentDiffusion", Number(p.flDiffusion));
        // Not passed through Millibels, which rounds to whole numbers: this value is small, and a
        // gain of 0.994 should stay near -5.23 and not become -5.
        set2("flAirAbsorptionHF", Number(2000.0 * log10(double(p.flAirAbsorptionGainHF))));
        set2("dwFlags", std::to_string(flags));
        s += "NewEnvironment3(" + name + ")\n";
        set3("dwEnvironment", std::to_string(index));
        set3("flEnvironmentSize", Number(size));
        set3("flEnvironmentDiffusion", Number(p.flDiffusion));
        set3("lRoom", std::to_string(Millibels(p.flGain)));
        set3("lRoomHF", std::to_string(Millibels(p.flGainHF)));
        set3("lRoomLF", std::to_string(Millibels(p.flGainLF)));
        set3("flDecayTime", Number(p.flDecayTime));
        set3("flDecayHFRatio", Number(p.flDecayHFRatio));
        set3("flDecayLFRatio", Number(p.flDecayLFRatio));
        set3("lReflections", std::to_string(Millibels(p.flReflectionsGain)));
        set3("flReflectionsDelay", Number(p.flReflectionsDelay));
        set3("vReflectionsPan", vec(p.flReflectionsPan));
        set3("lReverb", std::to_string(Millibels(p.flLateReverbGain)));
        set3("flReverbDelay", Number(p.flLateReverbDelay));
        set3("vReverbPan", vec(p.flLateReverbPan));
        set3("flEchoTime", Number(p.flEchoTime));
        set3("flEchoDepth", Number(p.flEchoDepth));
        set3("flModulationTime", Number(p.flModulationTime));
        set3("flModulationDepth", Number(p.flModulationDepth));
        set3("flAirAbsorptionHF", Number(2000.0 * log10(double(p.flAirAbsorptionGainHF))));
        set3("flHFReference", Number(p.flHFReference));
        set3("flLFReference", Number(p.flLFReference));
        set3("flRoomRolloffFactor", Number(p.flRoomRolloffFactor));
        set3("dwFlags", std::to_string(flags));
        s += "\n";
        ++index;
    }
    return s;
}

std::vector<tMadeFile> UiTestTones()
{
    // A tenth of a second each, a semitone apart from 440 Hz, faded in and out over 5 ms.
    std::vector<tMadeFile> out;
    for (int i = 0; i < kUiToneCount; ++i)
    {
        const double frequency = 440.0 * std::pow(2.0, double(i) / 12.0);
        const size_t n = size_t(kRate / 10);
        const size_t fade = size_t(kRate / 200);
        std::vector<double> x(n);
        for (size_t k = 0; k < n; ++k)
        {
            // The gain rises over the first 110 of 2205 samples and falls over the last 110,
            // counted from the nearer end. The first and last samples are exactly zero, so the
            // tone starts and stops without a click.
            const double edge = std::min(1.0, double(std::min(k, n - 1 - k)) / double(fade));
            x[k] = 0.5 * edge * sin(2 * kPi * frequency * double(k) / kRate);
        }
        char name[64];
        snprintf(name, sizeof name, "Sound\\UiTest\\tone%02d.wav", i);
        out.push_back({name, Wav(1, kRate, 16, To16(x))});
    }
    return out;
}

// Collects the whole set in a fixed order: the table's sounds, their half-rate copies, then the
// rest. The lists from the other functions are moved in, not copied, since their temporaries are
// not used again.
std::vector<tMadeFile> MakeAll()
{
    std::vector<tMadeFile> files;
    std::vector<tMadeFile> low;
    for (const tSpec& entry : Specs())
    {
        const std::vector<double> x = entry.m_make();
        // Halved before conversion, so the low-rate copy is rounded only once.
        const std::vector<double> half = Halve(x);
        // The converter and the bit depth given to Wav must match: To8 output is offset by 128,
        // which would be wrong in a 16-bit file.
        if (entry.m_bits == 8)
        {
            files.push_back({std::string("Sound\\") + entry.m_name, Wav(1, kRate, 8, To8(x))});
            low.push_back(
                {std::string("Sound\\11k\\") + entry.m_name, Wav(1, kRate / 2, 8, To8(half))});
        }
        else
        {
            files.push_back({std::string("Sound\\") + entry.m_name, Wav(1, kRate, 16, To16(x))});
            low.push_back(
                {std::string("Sound\\11k\\") + entry.m_name, Wav(1, kRate / 2, 16, To16(half))});
        }
    }
    // The copies were gathered apart so that they follow all the full-rate files instead of
    // alternating with them.
    files.insert(files.end(), low.begin(), low.end());
    files.push_back({"Sound\\Test\\tone1k.wav", ToneFile()});
    files.push_back({"Sound\\Test\\impulse.wav", ImpulseFile()});
    files.push_back({"Sound\\Music\\demo.wav", MusicWav()});
    files.push_back({"Sound\\Env\\env.lua", EnvironmentScript()});
    for (tMadeFile& tone : UiTestTones())
        files.push_back(std::move(tone));
    for (tMadeFile& sound : CharacterSounds())
        files.push_back(std::move(sound));
    for (tMadeFile& sound : GameSounds())
        files.push_back(std::move(sound));
    for (tMadeFile& sound : WeaponSounds())
        files.push_back(std::move(sound));
    for (tMadeFile& sound : MoverSounds())
        files.push_back(std::move(sound));
    for (tMadeFile& sound : ExplosiveSounds())
        files.push_back(std::move(sound));
    for (tMadeFile& sound : MenuSounds())
        files.push_back(std::move(sound));
    for (tMadeFile& sound : AiSounds())
        files.push_back(std::move(sound));
    for (tMadeFile& sound : RadioSounds())
        files.push_back(std::move(sound));
    return files;
}
} // namespace soundmake
