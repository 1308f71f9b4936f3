// Script-defined shaders on the Direct3D renderer (llvmpipe): the manager makes Direct3D
// shaders, optimises them at the session's end, animates their colours by time functions as the
// pixels show, answers blend classes, and rebuilds them around a new device.
#include "ShaderTestSupport.h"

#include "RenderTestSupport.h"
#include "render/Render.h"
#include "render/TextureManager.h"
#include "render/dx/RenderDX.h"
#include "render/dx/ShaderDX.h"
#include "support/GLWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace shadertest;

namespace
{
// A renderer on a hidden window and a shader manager with Direct3D shaders (no textures).
class ShaderDevice : public testing::Test
{
protected:
    void SetUp() override
    {
        m_window = std::make_unique<zrtest::cGLWindow>(640, 480);
        m_r = new cRenderDX();
        m_r->m_config = tRenderConfig{0, 640, 480, 0, 1, PF_X8R8G8B8, PF_D24S8, PF_X8R8G8B8, PF_A8R8G8B8,
                                      PF_A8R8G8B8, 1, 1, 0, 0, 50, 50, 50};
        m_r->m_caps.bCanRenderWindowed = 1;
        m_r->m_caps.bHardwareTL = 1;
        m_r->m_caps.nMaxSimultaneousTextures = 8;
        m_savedRender = render;
        // The global is pointed at this renderer for the whole test, and the previous one is kept
        // for TearDown to put back.
        render = m_r;
        ASSERT_EQ(m_r->Init(m_window->Handle()), 1) << m_r->m_szError;
        m_savedTextures = textureManager;
        // With no texture manager the shaders here work on colours alone.
        textureManager = nullptr;
        m_manager = std::make_unique<cManagerScope>(1);
    }
    // Takes things down in the reverse order of SetUp: the shaders go while their device still
    // exists, then the renderer, and last the window it draws into.
    void TearDown() override
    {
        m_manager.reset();
        textureManager = m_savedTextures;
        m_r->Close();
        delete m_r;
        render = m_savedRender;
        m_window.reset();
    }
    cShaderManager& Manager() const { return **m_manager; }

    // The colour of the screen's centre after one sprite drawn with the shader.
    uint32_t DrawnColor(int shader)
    {
        m_r->BeginFrame(0xFF000000);
        tRenderRect rect{100, 100, 200, 200};
        tTextureRect uv{0, 0, 1, 1};
        m_r->DrawSprite(rect, uv, shader, 0xFFFFFFFF);
        m_r->EndFrame(0);
        std::vector<uint8_t> pixels;
        int width = 0, height = 0;
        m_r->d3dd->ReadRenderTarget(pixels, &width, &height);
        // The pixel read is (150, 150), the middle of the sprite, which covers 100 to 200 both
        // ways. With four bytes a pixel and a width of 640 it starts at byte (150 * 640 + 150) * 4
        // = 384600.
        uint32_t color = 0;
        memcpy(&color, &pixels[(size_t(150) * size_t(width) + 150) * 4], 4);
        return color;
    }

    // Declared first and therefore destroyed last, so the test stays in its temporary folder until
    // the other members are gone.
    rendertest::cWorkingFolder m_folder;
    std::unique_ptr<zrtest::cGLWindow> m_window;
    cRenderDX* m_r = nullptr;
    cRender* m_savedRender = nullptr;
    cTextureManager* m_savedTextures = nullptr;
    std::unique_ptr<cManagerScope> m_manager;
};

const char kShaders[] = R"(
function RedSin()
    BeginShader()
    BufferType(SHADER_FX)
    Cull(SHADER_NONE)
    ZFunc(SHADER_ALWAYS)
    FogDisable()
    BeginStage()
    ColorGen(SHADER_CUSTOM)
    MaterialDiffuse(1, "SIN", 0.5, 0.5, 2, 0, 0, 0)
    EndStage()
    EndShader()
end
function Glass()
    BeginShader()
    BeginStage() ColorGen(SHADER_DISABLE) EndStage()
    BeginBlend(SHADER_BLEND) SrcBlend(SHADER_SRCALPHA) DestBlend(SHADER_INVSRCALPHA) EndBlend()
    EndShader()
end
function LitGlass()
    BeginShader()
    BeginStage() ColorGen(SHADER_VERTEX_LIGHT) AlphaSource() EndStage()
    BeginBlend(SHADER_BLEND) EndBlend()
    EndShader()
end
function Opaque()
    BeginShader()
    BeginStage() ColorGen(SHADER_VERTEX_COLOR) EndStage()
    EndShader()
end
)";
}

TEST_F(ShaderDevice, TimeFunctionsDriveTheDrawnColour)
{
    cManagerScope& manager = *m_manager;
    manager.Define(kShaders);
    const int shader = manager.Load("RedSin");
    ASSERT_GE(shader, 0);
    cShader* s = Manager().GetShader(shader);
    ASSERT_NE(dynamic_cast<cShaderDX*>(s), nullptr);
    EXPECT_EQ(s->m_bOptimised, 1);
    EXPECT_EQ(s->m_nActivePasses, 1);

    // RedSin's red follows 0.5 + 0.5 * sin(2 * pi * t / 2). At 0 seconds that is 0.5, about 127 of
    // 255; at 0.5 the sine peaks and gives 255; at 1.5 it is at its lowest and gives 0.
    Manager().Animate(0.0f);
    EXPECT_NEAR(int((DrawnColor(shader) >> 16) & 0xFF), 127, 2);
    Manager().Animate(0.5f);
    EXPECT_NEAR(int((DrawnColor(shader) >> 16) & 0xFF), 255, 2);
    Manager().Animate(1.5f);
    EXPECT_NEAR(int((DrawnColor(shader) >> 16) & 0xFF), 0, 2);
}

TEST_F(ShaderDevice, BlendClassesAfterOptimise)
{
    cManagerScope& manager = *m_manager;
    manager.Define(kShaders);
    // The session is opened by hand, rather than through the scope's Load, so that a blend class
    // can be read before EndShadersLoad optimises the shaders.
    Manager().BeginShadersLoad();
    const int glass = Manager().LoadShader("Glass");
    const int lit = Manager().LoadShader("LitGlass");
    const int opaque = Manager().LoadShader("Opaque");
    // Nothing is optimised before the session's end.
    EXPECT_EQ(Manager().GetShader(glass)->GetBlend(), 0);
    Manager().EndShadersLoad();
    EXPECT_EQ(Manager().GetShader(glass)->GetBlend(), 6);
    // Lit and alpha-blended, with no texture giving alpha: opaque after all.
    EXPECT_EQ(Manager().GetShader(lit)->GetBlend(), 2);
    EXPECT_EQ(Manager().GetShader(opaque)->GetBlend(), 0);
}

TEST_F(ShaderDevice, ARebuiltDeviceRebuildsTheOptimisedShaders)
{
    cManagerScope& manager = *m_manager;
    manager.Define(kShaders);
    const int red = manager.Load("RedSin");
    // Loading a name again adds a reference to the same shader. With the load in the session below
    // there are three, all under one index.
    manager.Load("RedSin");
    Manager().BeginShadersLoad();
    const int unfinished = Manager().LoadShader("RedSin");
    Manager().EndShadersLoad();
    ASSERT_EQ(unfinished, red);
    Manager().PreReset();
    EXPECT_EQ(Manager().GetShader(red), nullptr);
    // One entry is saved for the shader, not one for each of its three references.
    EXPECT_EQ(Manager().m_nSavedShaders, 1);
    Manager().Reset();
    ASSERT_NE(Manager().GetShader(red), nullptr);
    // The shader returns under its old index with its count intact, so numbers held by callers
    // stay valid and each of the three loads can still be released.
    EXPECT_EQ(Manager().GetShader(red)->m_nRefCount, 3);
    EXPECT_EQ(Manager().GetShader(red)->m_bOptimised, 1);
    // Drawing once more shows that the rebuilt shader kept its time function as well: half a
    // second in, red is again at its peak.
    Manager().Animate(0.5f);
    EXPECT_NEAR(int((DrawnColor(red) >> 16) & 0xFF), 255, 2);
}
