// Fuzz target: the texture animation's two loaders (first byte 'B' the binary block, anything
// else the text block) and its drawing form over a small vertex array.
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/MemFile.h"
#include "model/TextureAnim.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool binary = data[0] == 'B';
    uint8_t* block = static_cast<uint8_t*>(SMALLOC(size));
    std::memcpy(block, data + 1, size - 1);
    cMemFile file;
    file.OpenBlock(block, uint32_t(size - 1));
    cTextureAnim anim(nullptr);
    try
    {
        if (binary)
            anim.LoadBIN(&file);
        else
            anim.LoadASCII(&file);
    }
    catch (const cBackTraceException&)
    {
        return 0;
    }
    tMeshVertex vertices[48] = {};
    for (float t : {0.0f, 0.3f, 1.0f, 2.999f, 3.0f, 1e7f, -2.0f})
        anim.Transform(t, vertices, 48);
    anim.GetLength();
    return 0;
}
