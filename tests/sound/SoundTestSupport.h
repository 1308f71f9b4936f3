#pragma once
// Helpers of the sound tests: a data home served through the file manager, log capture, WAV
// bytes, the loopback device and measures of rendered samples, and a replaceable tick clock.

#include "support/TestSupport.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class cFileManager;
struct tMadeFile;

namespace soundtest
{
// A temporary data home with its own file manager installed as g_fileManager (the previous one
// comes back at the end). Files are written first, then Mount lists them.
class cDataHome
{
public:
    cDataHome();
    ~cDataHome();
    cDataHome(const cDataHome&) = delete;
    cDataHome& operator=(const cDataHome&) = delete;

    // Writes a file under the home (folders made; backslashes are folder separators).
    void Write(const std::string& name, const std::string& bytes);
    std::string PathOf(const std::string& name) const;
    // (Re)creates the manager over the home as it now stands.
    void Mount();
    const std::string& Root() const { return m_root; }
    const zrtest::TempDir& Dir() const { return m_dir; }

private:
    zrtest::TempDir m_dir;
    std::string m_root;
    cFileManager* m_manager = nullptr;
    cFileManager* m_saved = nullptr;
};

// Captures every log line for a scope.
class cLogCapture
{
public:
    cLogCapture();
    ~cLogCapture();
    bool Contains(const std::string& text) const;
    int Count(const std::string& text) const;
    std::string Text() const;
};

// A PCM WAV file: the samples as they go into the data chunk (8-bit ones as 0..255).
std::string WavBytes(int channels, int rate, int bits, const std::vector<int>& samples,
                     const std::string& extraChunks = "");
// A mono 16-bit sine of the frequency.
std::string ToneWav(double frequency, double seconds, int rate = 22050, double amplitude = 0.5);
// A chunk with its header and pad byte.
std::string Chunk(const char id[4], const std::string& body);
// A "smpl" chunk with one loop (frames, inclusive start, end and play count as stored).
std::string SmplChunk(uint32_t start, uint32_t end, uint32_t playCount);

// Loopback output for a scope (stereo float at the rate).
class cLoopback
{
public:
    explicit cLoopback(int rate = 44100);
    ~cLoopback();
    // Interleaved stereo; empty when no loopback device is open.
    std::vector<float> Render(int frames);
    int Rate() const { return m_rate; }

private:
    int m_rate;
};

struct tLevel
{
    double m_left = 0.0;
    double m_right = 0.0;
};
tLevel Rms(const std::vector<float>& stereo, size_t firstFrame = 0, size_t frames = SIZE_MAX);
// The time from -5 dB to -25 dB of the backward-integrated energy after skipFrames (a decay of
// 20 dB), in seconds.
double DecayTime20(const std::vector<float>& stereo, int rate, size_t skipFrames);
// Zero crossings of the left channel a second.
double CrossingRate(const std::vector<float>& stereo, int rate);

// The tick clock under the test's control for a scope.
class cTickScope
{
public:
    explicit cTickScope(uint32_t start = 1000);
    ~cTickScope();
    static void Set(uint32_t now);
    static void Advance(uint32_t milliseconds);
    static uint32_t Now();
};

// soundmake's files, made once for the whole test program.
const std::vector<tMadeFile>& MadeFiles();
// Writes every one of them into the home.
void WriteMadeFiles(cDataHome& home);

// The folder of the hand-made fixtures.
std::string FixturePath(const std::string& name);
} // namespace soundtest
