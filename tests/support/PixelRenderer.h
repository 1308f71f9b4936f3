#pragma once
// The renderer a pixel test draws with on llvmpipe: a hidden window, the Direct3D-shaped renderer
// on it installed as `render`, and new texture and shader managers installed beside it. Close
// (or the destructor) deletes them with every texture left and puts back what was there before.

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

class cRender;
class cRenderDX;
class cShaderManager;
class cTextureManager;

namespace zrtest
{
class cGLWindow;

// The capabilities a test gives the device before it starts; 0 leaves one unset.
struct tPixelCaps
{
    int textures = 8;                    // simultaneous textures
    int blendStages = 8;                 // texture blend stages
    uint32_t textureMemory = 256u << 20; // bytes
    int renderToTexture = 0;
};

class cPixelRenderer
{
public:
    cPixelRenderer();
    ~cPixelRenderer();
    cPixelRenderer(const cPixelRenderer&) = delete;
    cPixelRenderer& operator=(const cPixelRenderer&) = delete;

    // width x height in 32-bit colour with a 24-bit depth and stencil buffer, windowed, point
    // filtered without mip levels. Fails with the device's error.
    testing::AssertionResult Open(int width, int height, const tPixelCaps& caps = {});
    void Close();

    cRenderDX* Get() const { return m_r; }
    cRenderDX* operator->() const { return m_r; }

    // One frame cleared to `clear`: draw, the queue flushed, the target read back before the
    // frame ends. The texels, top row first, as 0xAARRGGBB with the alpha the target holds.
    std::vector<uint32_t> Frame(uint32_t clear, const std::function<void()>& draw);

private:
    int m_width = 0, m_height = 0;
    std::unique_ptr<cGLWindow> m_window;
    cRenderDX* m_r = nullptr;
    bool m_open = false;
    cRender* m_savedRender = nullptr;
    cTextureManager* m_savedTextures = nullptr;
    cShaderManager* m_savedShaders = nullptr;
};
} // namespace zrtest
