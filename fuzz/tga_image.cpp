// Fuzz target: the TGA reader over a memory file, then the steps a loaded image goes through:
// resampling to a scale taken from the input and conversion to a 16-bit and a 32-bit format.
// The invalid-format report (a bit count below 24) is an expected outcome.
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/MemFile.h"
#include "render/Render.h"
#include "render/Texture.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint8_t* block = static_cast<uint8_t*>(SMALLOC(size ? size : 1));
    if (size)
        std::memcpy(block, data, size);
    cMemFile file;
    file.OpenBlock(block, uint32_t(size));
    cTexture texture;
    // The last byte picks a scale, so every resampling branch is reached.
    texture.SetScale(size ? 0.01f + float(data[size - 1] % 100) / 99.0f : 1.0f);
    uint32_t* texels = nullptr;
    try
    {
        texels = texture.LoadTga(&file, "fuzz.tga");
    }
    catch (const cBackTraceException&)
    {
        return 0;
    }
    if (!texels)
        return 0;
    // Enlarging too: the current size up to twice the original.
    if (size && (data[0] & 1))
    {
        texture.m_nWidth = texture.m_nOriginalWidth + (data[size - 1] & 7);
        texture.m_nHeight = texture.m_nOriginalHeight + ((data[size - 1] >> 3) & 7);
    }
    uint32_t* resized = texture.ResizeTga(texels);
    if (!resized)
        return 0;
    GetARGBBpp((size && (data[0] & 2)) ? PF_A4R4G4B4 : PF_A8R8G8B8, &texture.m_nAlphaBits, &texture.m_nRedBits,
               &texture.m_nGreenBits, &texture.m_nBlueBits);
    uint8_t* converted = texture.ConvertTga(resized);
    SFREE(converted);
    return 0;
}
