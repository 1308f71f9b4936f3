#pragma once
// The demo sounds: every file soundmake writes, made by seeded generators only, so the bytes are
// the same on every run and every machine. The tests make the same files in-process.
//
// The music stream "Sound\Music\demo.wav" is 16-bit stereo at 22050 Hz: its left channel holds a
// code per block of 256 frames (block k: the constant 40 * (k + 1)), so a test can tell from
// rendered samples which part of the file plays; its right channel is an audible tune. Blocks 0
// to 199 are the intro, 200 to 449 the loop (play count 3), 450 to 688 the outro.

#include <cstdint>
#include <string>
#include <vector>

struct tMadeFile
{
    std::string m_name; // relative, backslashes ("Sound\Fx\click.wav")
    std::string m_bytes;
};

namespace soundmake
{
constexpr int kMusicRate = 22050;
constexpr int kBlockFrames = 256;
constexpr int kMusicBlocks = 689;
constexpr int kLoopFirstBlock = 200;
constexpr int kLoopEndBlock = 450; // first block after the loop
constexpr int kLoopPlayCount = 3;
constexpr int kCodeStep = 40;

// The interface toolkit's gallery tones "Sound\UiTest\tone00.wav" .. "tone12.wav": one per
// menu sound number, each at its own pitch.
constexpr int kUiToneCount = 13;
std::vector<tMadeFile> UiTestTones();

// The characters' sounds (CharacterSounds.cpp): each name under "Sound\" (and "Sound\11k\"), a
// tone of the pitch of its index in CharacterSoundNames, a quarter tone above the one before.
std::vector<std::string> CharacterSoundNames();
double CharacterSoundPitch(int index);
std::vector<tMadeFile> CharacterSounds();

// The game messages' sounds (GameSounds.cpp): each name under "Sound\", a 0.2 s tone of the
// pitch of its index in GameSoundNames; then a "Sound\11k\" copy of the first hit and the
// music tracks "Music\1.wav" (330 Hz) and "Music\2.wav" (495 Hz), 3 s each.
std::vector<std::string> GameSoundNames();
double GameSoundPitch(int index);
std::vector<tMadeFile> GameSounds();

// The weapons' sounds (WeaponSounds.cpp): each name under "Sound\W\", a tone of the pitch of
// its index in WeaponSoundNames, 0.3 s for shots and tails, 0.1 s for handling sounds.
std::vector<std::string> WeaponSoundNames();
double WeaponSoundPitch(int index);
std::vector<tMadeFile> WeaponSounds();

// The menus' sounds (MenuSounds.cpp): the thirteen interface sounds under "Sound\Menu\" in the
// order of the menu hosts' sound numbers, each a short tone of MenuSoundPitch of its number, and
// the looping menu phrase "Music\menu101.wav" (4 s, a "smpl" loop over the whole of it).
std::vector<std::string> MenuSoundNames();
double MenuSoundPitch(int index);
std::vector<tMadeFile> MenuSounds();

// A tone of the pitch under a fast attack and an exponential decay, with seeded noise: 16-bit
// samples at the rate.
std::vector<int> Tone(double pitch, uint32_t seed, int rate, double seconds);

// The movers', doors', props' and triggers' sounds (MoverSounds.cpp): each name under "Sound\"
// (and "Sound\11k\"), a tone that goes on up the characters' ladder of pitches.
std::vector<std::string> MoverSoundNames();
double MoverSoundPitch(int index);
std::vector<tMadeFile> MoverSounds();

// The explosives' sounds (ExplosiveSounds.cpp): each name under "Sound\" (and "Sound\11k\"): the
// blasts a boom of seeded low noise near full scale, about two seconds long; the others a
// decaying tone of the pitch of its index in ExplosiveSoundNames.
std::vector<std::string> ExplosiveSoundNames();
double ExplosiveSoundPitch(int index);
std::vector<tMadeFile> ExplosiveSounds();

// The AI's category sounds (AiSounds.cpp): the 47 files of its panic, scream, surrender, chase,
// hit and shout categories under "Sound\", each a 0.2 to 0.5 s tone burst at the frequency of
// its index in AiSoundNames.
std::vector<std::string> AiSoundNames();
double AiSoundPitch(int index);
std::vector<tMadeFile> AiSounds();

// The squad's radio voices (RadioSounds.cpp): the nine calls of an agent under
// "Sound\radio\m\" and, an octave up, "Sound\radio\f\", each a pair of 0.15 s tones, the first
// of the pitch of its index in RadioSoundNames.
std::vector<std::string> RadioSoundNames();
double RadioSoundPitch(int index);
std::vector<tMadeFile> RadioSounds();

// Every file, in a fixed order: WAVs, their "Sound\11k\" copies, the music, "Sound\Env\env.lua",
// the gallery tones, the characters' sounds, the game messages' sounds, the weapons' sounds, the
// movers' sounds, the explosives' sounds, the menus' sounds, the AI's category sounds, the radio
// voices.
std::vector<tMadeFile> MakeAll();
// The pieces, for tests that want one alone.
std::string MusicWav();
std::string EnvironmentScript();
// A PCM WAV file of interleaved samples (8-bit ones given as 0..255); extra chunks follow.
std::string Wav(int channels, int rate, int bits, const std::vector<int>& samples,
                const std::string& extraChunks = "");
// The left-channel code of music block k.
inline int MusicCode(int block)
{
    return kCodeStep * (block + 1);
}
} // namespace soundmake
