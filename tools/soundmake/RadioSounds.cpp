// The squad's radio voices: the nine calls of an agent ("roger.wav", "cant comply.wav", ...) in
// a man's folder "Sound\radio\m\" and a woman's "Sound\radio\f\". Each is a pair of short tones,
// the second a major third above the first, at a pitch of its own; the woman's are an octave
// above the man's, so a listener tells the calls and the voices apart by ear.
#include "SoundMaker.h"

#include <cstdint>

namespace soundmake
{
namespace
{
constexpr int kRate = 22050;

struct tRadioCall
{
    const char* m_name;
    double m_pitch; // Hz, the man's first tone
};

// Between the AI's shouts: every pitch differs from the next by a few per cent.
const tRadioCall kCalls[] = {
    {"all clear.wav", 410},   {"bad guys in sight.wav", 435}, {"badly injured.wav", 461},
    {"injured.wav", 489},     {"roger.wav", 518},             {"task done.wav", 549},
    {"cant comply.wav", 582}, {"incontact.wav", 617},         {"im hit.wav", 654},
};
static_assert(sizeof kCalls / sizeof kCalls[0] == 9, "every radio call of an agent");
} // namespace

std::vector<std::string> RadioSoundNames()
{
    std::vector<std::string> names;
    for (const char* folder : {"m", "f"})
        for (const tRadioCall& c : kCalls)
            names.push_back(std::string("radio\\") + folder + "\\" + c.m_name);
    return names;
}

double RadioSoundPitch(int index)
{
    const int count = int(sizeof kCalls / sizeof kCalls[0]);
    return kCalls[index % count].m_pitch * (index >= count ? 2.0 : 1.0);
}

std::vector<tMadeFile> RadioSounds()
{
    std::vector<tMadeFile> files;
    uint32_t seed = 3000;
    const std::vector<std::string> names = RadioSoundNames();
    for (size_t i = 0; i < names.size(); ++i)
    {
        const double pitch = RadioSoundPitch(int(i));
        std::vector<int> samples = Tone(pitch, seed++, kRate, 0.15);
        const std::vector<int> second = Tone(pitch * 1.25, seed++, kRate, 0.15);
        samples.insert(samples.end(), second.begin(), second.end());
        files.push_back({"Sound\\" + names[i], Wav(1, kRate, 16, samples)});
    }
    return files;
}
} // namespace soundmake
