// Fuzz target: the movie reader, decoder and scaler over bytes in memory, with outputs that take
// the pictures and the sound into nothing and no pacing. Every input must end (refused, finished
// or given up as damaged) without a crash, a hang or a leak.
#include "platform/Media.h"

#include <cstdint>
#include <vector>

namespace
{
class cNullVideo : public cMediaVideoOut
{
public:
    int Open(int width, int height) override
    {
        m_pixels.assign(size_t(width) * size_t(height) * 4, 0);
        m_pitch = width * 4;
        return 1;
    }
    int Lock(uint8_t** pixels, int* pitch) override
    {
        *pixels = m_pixels.data();
        *pitch = m_pitch;
        return 1;
    }
    void Present() override {}
    void Close() override {}

private:
    std::vector<uint8_t> m_pixels;
    int m_pitch = 0;
};

class cNullAudio : public cMediaAudioOut
{
public:
    int Open() override { return 1; }
    int Room() override { return MEDIA_AUDIO_BUFFER_FRAMES; }
    void Write(const int16_t*, int) override {}
    void Start() override {}
    void Update() override {}
    int Queued() override { return 0; }
    void Close() override {}
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto source = OpenMediaMemory(data, size);
    if (!source)
        return 0;
    cNullVideo video;
    cNullAudio audio;
    PlayMedia(*source, video, &audio, 64, 48, nullptr, 0);
    return 0;
}
