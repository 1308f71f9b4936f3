// The sounds of the movers, doors, props and triggers: the train's hum, the sliding doors and
// the button, the hinged doors' creaks, the break sounds, the props' knocks and the trigger
// bell. Each is a short tone at a pitch of its own, above every character sound, so a test can
// tell from rendered samples which one played.
#include "SoundMaker.h"

#include <cmath>

namespace soundmake
{
namespace
{
constexpr int kRate = 22050;

std::vector<std::string> Names()
{
    std::vector<std::string> names = {"Fx\\train.wav", "Drs\\Hangar.wav", "Drs\\stone.wav",
                                      "Drs\\push_button.wav"};
    const struct
    {
        const char* stem;
        int count;
    } runs[] = {{"Drs\\wood", 4},    {"Drs\\metal", 5}, {"Drs\\prison", 3}, {"Brk\\met", 2},
                {"Brk\\glsdoor", 2}, {"Brk\\sb", 2},    {"Brk\\door", 2},   {"Rollover\\Wood", 4}};
    for (const auto& run : runs)
        for (int i = 1; i <= run.count; ++i)
            names.push_back(std::string(run.stem) + std::to_string(i) + ".wav");
    for (const char* name :
         {"Brk\\device1.wav", "Brk\\glass3.wav", "Brk\\exp1.wav", "Fx\\bell.wav"})
        names.push_back(name);
    return names;
}
} // namespace

std::vector<std::string> MoverSoundNames()
{
    return Names();
}

double MoverSoundPitch(int index)
{
    // Past the characters' ladder, a quarter tone apart.
    return CharacterSoundPitch(int(CharacterSoundNames().size()) + index);
}

std::vector<tMadeFile> MoverSounds()
{
    std::vector<tMadeFile> files;
    const std::vector<std::string> names = Names();
    for (size_t i = 0; i < names.size(); ++i)
    {
        const double pitch = MoverSoundPitch(int(i));
        const uint32_t seed = uint32_t(1000 + i);
        files.push_back({"Sound\\" + names[i], Wav(1, kRate, 16, Tone(pitch, seed, kRate, 0.25))});
        files.push_back(
            {"Sound\\11k\\" + names[i], Wav(1, kRate / 2, 16, Tone(pitch, seed, kRate / 2, 0.25))});
    }
    return files;
}
} // namespace soundmake
