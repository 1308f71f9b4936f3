// The AI's voices: panic cries, screams, surrender calls, chase and hit shouts, the tangos'
// threats and their "get him" calls, 47 files in all. Each is a short tone burst at a frequency
// of its own from the table below, so a listener can tell them apart by ear and a test by the
// sound cache's file name.
#include "SoundMaker.h"

#include <cstdint>

namespace soundmake
{
namespace
{
constexpr int kRate = 22050;

struct tAiSound
{
    const char* m_name; // under "Sound\"
    double m_pitch;     // Hz
    double m_seconds;
};

// The children's and women's cries high, the men's low, the tangos' shouts in between; every
// frequency differs from every other by at least a few per cent.
const tAiSound kSounds[] = {
    {"panic\\1.wav", 1180, 0.40},        {"panic\\2.wav", 1240, 0.40},
    {"panic\\3.wav", 1300, 0.40},        {"panic\\4.wav", 1370, 0.40},
    {"panic\\5.wav", 1440, 0.30},        {"panic\\6.wav", 1510, 0.30},
    {"panic\\7.wav", 1590, 0.30},        {"panic\\8.wav", 1670, 0.30},
    {"panic\\9.wav", 1750, 0.30},        {"panic\\10.wav", 1840, 0.30},
    {"screams\\man1.wav", 300, 0.50},    {"screams\\man2.wav", 318, 0.50},
    {"screams\\man3.wav", 337, 0.50},    {"screams\\man4.wav", 357, 0.50},
    {"screams\\man5.wav", 378, 0.50},    {"screams\\man6.wav", 400, 0.50},
    {"screams\\woman1.wav", 900, 0.45},  {"screams\\woman2.wav", 950, 0.45},
    {"screams\\woman3.wav", 1000, 0.45}, {"screams\\woman4.wav", 1060, 0.45},
    {"screams\\woman_old.wav", 820, 0.50}, {"Sur\\1.wav", 424, 0.35},
    {"Sur\\2.wav", 449, 0.35},           {"Sur\\3.wav", 476, 0.35},
    {"Chase\\1.wav", 504, 0.25},         {"Chase\\2.wav", 534, 0.25},
    {"Chase\\3.wav", 566, 0.25},         {"Chase\\4.wav", 600, 0.25},
    {"Chase\\5.wav", 636, 0.25},         {"Chase\\6.wav", 674, 0.25},
    {"Chase\\7.wav", 714, 0.25},         {"Chase\\8.wav", 757, 0.25},
    {"Chase\\9.wav", 790, 0.25},         {"IAmHit\\1.wav", 260, 0.20},
    {"Terr\\1.wav", 2000, 0.30},         {"Terr\\2.wav", 2120, 0.30},
    {"Terr\\3.wav", 2250, 0.30},         {"Terr\\4.wav", 2380, 0.30},
    {"Terr\\5.wav", 2520, 0.30},         {"Terr\\6.wav", 2670, 0.30},
    {"Terr\\7.wav", 2830, 0.30},         {"Terr\\8.wav", 3000, 0.30},
    {"GetHim\\1.wav", 3180, 0.20},       {"GetHim\\2.wav", 3370, 0.20},
    {"GetHim\\3.wav", 3570, 0.20},       {"GetHim\\4.wav", 3780, 0.20},
    {"GetHim\\5.wav", 4000, 0.20},
};
static_assert(sizeof kSounds / sizeof kSounds[0] == 47, "every category file of the AI");
} // namespace

std::vector<std::string> AiSoundNames()
{
    std::vector<std::string> names;
    for (const tAiSound& s : kSounds)
        names.emplace_back(s.m_name);
    return names;
}

double AiSoundPitch(int index)
{
    return kSounds[index].m_pitch;
}

std::vector<tMadeFile> AiSounds()
{
    std::vector<tMadeFile> files;
    uint32_t seed = 2000;
    for (const tAiSound& s : kSounds)
        files.push_back({std::string("Sound\\") + s.m_name,
                         Wav(1, kRate, 16, Tone(s.m_pitch, seed++, kRate, s.m_seconds))});
    return files;
}
} // namespace soundmake
