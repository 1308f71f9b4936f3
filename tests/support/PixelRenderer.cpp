/*
 * Swaps the global renderer, texture manager and shader manager for fresh ones, draws frames with
 * them and reads the pixels back. Open saves the three globals and Close puts them back, so Frame
 * needs an Open that succeeded.
 */
#include "support/PixelRenderer.h"

#include "render/ShaderManager.h"
#include "render/TextureManager.h"
#include "render/dx/RenderDX.h"
#include "support/GLWindow.h"

#include <algorithm>
#include <cstring>

namespace zrtest
{
cPixelRenderer::cPixelRenderer() = default;

cPixelRenderer::~cPixelRenderer()
{
    Close();
}

testing::AssertionResult cPixelRenderer::Open(int width, int height, const tPixelCaps& caps)
{
    // A second Open first undoes the earlier one; otherwise the test's own objects would be saved
    // as the ones to restore.
    Close();
    m_width = width;
    m_height = height;
    m_window = std::make_unique<cGLWindow>(width, height);
    m_savedRender = render;
    m_savedTextures = textureManager;
    m_savedShaders = shaderManager;
    // Set before Init can fail, so that Close also cleans up a failed start. The managers then
    // still equal the saved ones and are not deleted.
    m_open = true;
    m_r = new cRenderDX();
    m_r->m_config = tRenderConfig{0,        width,       height,      0,           1, PF_X8R8G8B8,
                                  PF_D24S8, PF_X8R8G8B8, PF_A8R8G8B8, PF_A8R8G8B8, 1, 1,
                                  0,        0,           50,          50,          50};
    m_r->m_caps.bCanRenderWindowed = 1;
    m_r->m_caps.bHardwareTL = 1;
    m_r->m_caps.bRenderToTexture = caps.renderToTexture;
    m_r->m_caps.nMaxSimultaneousTextures = caps.textures;
    m_r->m_caps.nMaxTextureBlendStages = caps.blendStages;
    m_r->m_caps.nMaxTextureWidth = m_r->m_caps.nMaxTextureHeight = 4096;
    m_r->m_caps.nTextureMemory = caps.textureMemory;
    render = m_r;
    if (m_r->Init(m_window->Handle()) != 1)
        return testing::AssertionFailure() << "the renderer did not start: " << m_r->m_szError;
    textureManager = new cTextureManager();
    shaderManager = new cShaderManager();
    return testing::AssertionSuccess();
}

void cPixelRenderer::Close()
{
    if (!m_open)
        return;
    m_open = false;
    // The shaders first: they release their textures into the manager.
    if (shaderManager != m_savedShaders)
        delete shaderManager;
    shaderManager = m_savedShaders;
    if (textureManager != m_savedTextures)
    {
        // Delete is repeated until the slot reads null, in case one call does not empty it.
        for (int i = 0; i < TEXTUREMANAGER_MAX_TEXTURES; ++i)
            while (textureManager->m_texture[i])
                textureManager->Delete(i);
        delete textureManager;
    }
    textureManager = m_savedTextures;
    // The renderer outlives the managers, whose textures are deleted while it is still the global
    // one, and goes before the window it draws on.
    if (m_r)
    {
        m_r->Close();
        delete m_r;
        m_r = nullptr;
    }
    render = m_savedRender;
    m_window.reset();
}

std::vector<uint32_t> cPixelRenderer::Frame(uint32_t clear, const std::function<void()>& draw)
{
    EXPECT_EQ(m_r->BeginFrame(clear), 1);
    draw();
    m_r->Flush();
    std::vector<uint8_t> bytes;
    int w = 0, h = 0;
    m_r->d3dd->ReadRenderTarget(bytes, &w, &h);
    m_r->EndFrame(0);
    EXPECT_EQ(w, m_width);
    EXPECT_EQ(h, m_height);
    // The result has width times height texels whatever was read: a short read leaves zeros at the
    // end, a long one is cut. At 4 by 2, at most 32 bytes are copied.
    std::vector<uint32_t> texels(size_t(m_width) * size_t(m_height), 0);
    std::memcpy(texels.data(), bytes.data(), std::min(bytes.size(), texels.size() * 4));
    return texels;
}
} // namespace zrtest
