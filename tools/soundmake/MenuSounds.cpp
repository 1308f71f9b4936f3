// The menus' sounds: the thirteen interface sounds under "Sound\Menu\" (a short tone each, a
// whole tone apart, so a test can tell from rendered samples which one played) and the menu
// music "Music\menu101.wav", a four-second phrase whose "smpl" chunk loops the whole of it.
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

void Put32(std::string& s, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s.push_back(char((v >> (8 * i)) & 0xFF));
}

std::string Chunk(const char* id, const std::string& body)
{
    std::string s(id, 4);
    Put32(s, uint32_t(body.size()));
    s += body;
    if (body.size() & 1)
        s.push_back('\0');
    return s;
}

std::vector<int> Blip(double pitch, double seconds)
{
    const int count = int(lround(seconds * kRate));
    const double fade = 0.005 * kRate;
    std::vector<int> samples(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        const double edge = std::min(1.0, double(std::min(i, count - 1 - i)) / fade);
        const double x = 0.4 * edge * std::sin(2.0 * kPi * pitch * double(i) / kRate);
        samples[size_t(i)] = int(lround(x * 32767.0));
    }
    return samples;
}
} // namespace

std::vector<std::string> MenuSoundNames()
{
    return {"select_button.wav",
            "push_button.wav",
            "pick_item.wav",
            "drop_item.wav",
            "select_character.wav",
            "assign_character.wav",
            "select_window.wav",
            "fail.wav",
            "fx.wav",
            "weapon.wav",
            "slider.wav",
            "combo.wav",
            "checkin.wav"};
}

double MenuSoundPitch(int index)
{
    return 523.25 * std::pow(2.0, double(index) / 6.0);
}

std::vector<tMadeFile> MenuSounds()
{
    std::vector<tMadeFile> files;
    const std::vector<std::string> names = MenuSoundNames();
    for (size_t i = 0; i < names.size(); ++i)
        files.push_back(
            {"Sound\\Menu\\" + names[i], Wav(1, kRate, 16, Blip(MenuSoundPitch(int(i)), 0.08))});

    // The menu phrase: eight half-second notes of a minor arpeggio, soft, so the loop point
    // (the last sample back to the first) falls on silence between two notes.
    const double notes[8] = {220.0, 261.63, 329.63, 440.0, 329.63, 261.63, 246.94, 196.0};
    const int noteFrames = kRate / 2, count = 8 * noteFrames;
    std::vector<int> samples(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        const int k = i % noteFrames;
        const double t = double(k) / kRate;
        const double edge = std::min(1.0, double(std::min(k, noteFrames - 1 - k)) / (0.01 * kRate));
        const double x =
            0.25 * edge * std::exp(-2.5 * t) * std::sin(2.0 * kPi * notes[i / noteFrames] * t);
        samples[size_t(i)] = int(lround(x * 32767.0));
    }
    std::string smpl;
    const uint32_t header[9] = {0, 0, uint32_t(1000000000 / kRate), 60, 0, 0, 0, 1, 0};
    for (uint32_t v : header)
        Put32(smpl, v);
    const uint32_t loop[6] = {0, 0, 0, uint32_t(count - 1), 0, 0}; // play count 0: for ever
    for (uint32_t v : loop)
        Put32(smpl, v);
    files.push_back({"Music\\menu101.wav", Wav(1, kRate, 16, samples, Chunk("smpl", smpl))});

    // The final credits' closing sound: three seconds of a falling major chord dying away.
    {
        const int frames = 3 * kRate;
        std::vector<int> chord(static_cast<size_t>(frames));
        const double tones[3] = {392.0, 493.88, 587.33};
        for (int i = 0; i < frames; ++i)
        {
            const double t = double(i) / kRate;
            const double bend = 1.0 - 0.05 * t / 3.0;
            double x = 0.0;
            for (double f : tones)
                x += std::sin(2.0 * kPi * f * bend * t);
            const double edge = std::min(1.0, double(frames - 1 - i) / (0.02 * kRate));
            chord[size_t(i)] = int(lround(0.2 * edge * std::exp(-1.2 * t) * x * 32767.0));
        }
        files.push_back({"Sound\\Menu\\final.wav", Wav(1, kRate, 16, chord)});
    }
    // The final credits' music: thirty seconds of slow two-note swells, looped whole; each bar
    // starts and ends on silence so the loop point never clicks.
    {
        const double bars[10][2] = {{196.0, 293.66}, {220.0, 329.63}, {174.61, 261.63},
                                    {196.0, 246.94}, {164.81, 246.94}, {174.61, 220.0},
                                    {196.0, 293.66}, {220.0, 261.63}, {146.83, 220.0},
                                    {196.0, 246.94}};
        const int barFrames = 3 * kRate, frames = 10 * barFrames;
        std::vector<int> music(static_cast<size_t>(frames));
        for (int i = 0; i < frames; ++i)
        {
            const int k = i % barFrames;
            const double t = double(k) / kRate;
            const double swell = std::sin(kPi * double(k) / double(barFrames - 1));
            const double* bar = bars[i / barFrames];
            const double x = std::sin(2.0 * kPi * bar[0] * t) + 0.6 * std::sin(2.0 * kPi * bar[1] * t);
            music[size_t(i)] = int(lround(0.18 * swell * x * 32767.0));
        }
        std::string loop;
        const uint32_t head[9] = {0, 0, uint32_t(1000000000 / kRate), 60, 0, 0, 0, 1, 0};
        for (uint32_t v : head)
            Put32(loop, v);
        const uint32_t whole[6] = {0, 0, 0, uint32_t(frames - 1), 0, 0};
        for (uint32_t v : whole)
            Put32(loop, v);
        files.push_back(
            {"Data\\Music\\credits.wav", Wav(1, kRate, 16, music, Chunk("smpl", loop))});
    }

    // The credits' music: six seconds of a slow major arpeggio that ends (no loop section).
    const double credits[12] = {261.63, 329.63, 392.0, 523.25, 392.0, 329.63,
                                293.66, 349.23, 440.0, 587.33, 440.0, 261.63};
    std::vector<int> tune(static_cast<size_t>(12 * noteFrames));
    for (size_t i = 0; i < tune.size(); ++i)
    {
        const int k = int(i) % noteFrames;
        const double t = double(k) / kRate;
        const double edge = std::min(1.0, double(std::min(k, noteFrames - 1 - k)) / (0.01 * kRate));
        tune[i] = int(lround(0.25 * edge * std::exp(-2.0 * t) * std::sin(2.0 * kPi * credits[i / size_t(noteFrames)] * t) *
                             32767.0));
    }
    files.push_back({"Music\\credits.wav", Wav(1, kRate, 16, tune)});

    // A test clip for the streamed music player: one second of a steady tone with a "smpl"
    // section that loops the whole of it.
    std::vector<int> tone = Blip(330.0, 1.0);
    std::string toneSmpl;
    for (uint32_t v : header)
        Put32(toneSmpl, v);
    const uint32_t toneLoop[6] = {0, 0, 0, uint32_t(tone.size() - 1), 0, 0};
    for (uint32_t v : toneLoop)
        Put32(toneSmpl, v);
    files.push_back({"Sound\\Test\\loop_smpl.wav", Wav(1, kRate, 16, tone, Chunk("smpl", toneSmpl))});
    return files;
}
} // namespace soundmake
