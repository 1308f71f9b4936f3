// Fuzz target: the font file reader over a memory file, with a shader manager whose scripts
// define every name asked for, then a text drawn with whatever loaded into a queue that is only
// emptied.
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/MemFile.h"
#include "render/Font.h"
#include "render/Render.h"
#include "render/ShaderManager.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace
{
// A renderer whose flush empties the queue without drawing.
class cDiscardRender : public cRender
{
public:
    cDiscardRender()
    {
        m_config.nWidth = 640;
        m_config.nHeight = 480;
        AllocateQueue();
        SetClippingRect(nullptr);
    }
    void Flush() override { DiscardQueue(); }
    void DrawMesh(const cMatrix4&, const tMeshVertex*, int, const uint16_t*, int, int) override {}
};

// Any name is a plain shader.
const char* const kAnyName = "setmetatable(_G, {__index = function(t, name) return function() "
                             "BeginShader() BufferType(SHADER_FX) BeginStage() ColorGen(SHADER_VERTEX_COLOR) "
                             "EndStage() EndShader() end end})";
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = []
    {
        shaderManager = new cShaderManager();
        shaderManager->LoadTextures(0);
        shaderManager->ExecuteBuffer(kAnyName);
        // The harness is worth nothing if names are refused: the glyphs would never be read.
        shaderManager->BeginShadersLoad();
        const int probe = shaderManager->LoadShader("anyName");
        shaderManager->EndShadersLoad();
        if (probe == -1)
            abort();
        shaderManager->DeleteShader(probe);
        render = new cDiscardRender();
        return true;
    }();
    (void)ready;
    uint8_t* block = static_cast<uint8_t*>(SMALLOC(size ? size : 1));
    if (size)
        std::memcpy(block, data, size);
    cMemFile file;
    file.OpenBlock(block, uint32_t(size));
    cFont font;
    try
    {
        if (font.LoadFromFile(&file) == 1)
        {
            char text[96];
            for (int i = 0; i < 95; ++i)
                text[i] = char(33 + i);
            text[95] = 0;
            font.Text(10.0f, 10.0f, text);
            font.Text3D(cVector3(0, 0, 5), "Fuzz\t\n\r");
            font.GetTextWidth(text);
            int position = 0;
            font.Check(text, 100.0f, &position);
        }
    }
    catch (const cBackTraceException&)
    {
    }
    return 0;
}
