// Script-defined shaders with the real texture manager on the Direct3D renderer (llvmpipe): stage
// textures read from TGA files and shared by name, 32 animation frames and the refused 33rd,
// blank textures and render targets made by the manager, the blend class from the files' alpha,
// an animated texture as the pixels show it, and file textures kept across a renderer rebuild.
#include "RenderTestSupport.h"
#include "ShaderTestSupport.h"
#include "TextureTestSupport.h"

#include "platform/d3d8/D3D8.h"
#include "render/Render.h"
#include "render/Texture.h"
#include "render/TextureManager.h"
#include "render/dx/RenderDX.h"
#include "support/GLWindow.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace shadertest;
using texturetest::cTextureHome;
using texturetest::Solid;

namespace
{
class ShaderFileTextures : public testing::Test
{
protected:
    void SetUp() override
    {
        m_window = std::make_unique<zrtest::cGLWindow>(64, 64);
        m_r = new cRenderDX();
        texturetest::SetRenderRecords(*m_r, 64u << 20);
        m_r->m_config.nWidth = m_r->m_config.nHeight = 64;
        m_r->m_config.pfTexture = PF_A8R8G8B8;
        m_r->m_caps.bCanRenderWindowed = 1;
        m_r->m_caps.bHardwareTL = 1;
        m_r->m_caps.nMaxSimultaneousTextures = 2;
        m_r->m_caps.nMaxTextureWidth = m_r->m_caps.nMaxTextureHeight = 4096;
        m_savedRender = render;
        render = m_r;
        ASSERT_EQ(m_r->Init(m_window->Handle()), 1) << m_r->m_szError;
        m_home = std::make_unique<cTextureHome>();
        m_manager = std::make_unique<cManagerScope>(1);
    }
    void TearDown() override
    {
        // The shaders give their textures back before the texture manager goes.
        if (m_manager)
            (*m_manager)->DeleteAll();
        m_manager.reset();
        m_home.reset();
        m_r->Close();
        delete m_r;
        render = m_savedRender;
        m_window.reset();
    }
    cShaderManager& S() const { return **m_manager; }
    cTextureManager& T() const { return *m_home->m_textures; }
    const tShaderStage& Stage(int shader) const { return S().GetShader(shader)->m_pass[0][0]->m_stage[0]; }

    // A 32-bit TGA of one colour under the home.
    void WriteSolid(const std::string& name, uint32_t texel, int side = 8)
    {
        m_home->WriteTga(name, Solid(side, side, texel), texmake::tTgaLayout{32, false, true, ""});
    }
    // The centre pixel (ARGB) after one sprite over the whole screen drawn with the shader.
    uint32_t DrawnColor(int shader)
    {
        m_r->BeginFrame(0xFF000000);
        tRenderRect rect{0, 0, 64, 64};
        tTextureRect uv{0, 0, 1, 1};
        m_r->DrawSprite(rect, uv, shader, 0xFFFFFFFF);
        m_r->EndFrame(0);
        std::vector<uint8_t> pixels;
        int width = 0, height = 0;
        m_r->d3dd->ReadRenderTarget(pixels, &width, &height);
        uint32_t color = 0;
        memcpy(&color, &pixels[(size_t(32) * size_t(width) + 32) * 4], 4);
        return color;
    }
    // Level 0 of a slot's device texture as ARGB texels.
    std::vector<uint32_t> ReadArgb(int slot, int w, int h)
    {
        std::vector<uint32_t> out(size_t(w) * size_t(h));
        glGetTextureImage(T().GetDXTexture(slot)->m_glName, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                          int(out.size() * 4), out.data());
        return out;
    }

    rendertest::cWorkingFolder m_folder;
    std::unique_ptr<zrtest::cGLWindow> m_window;
    cRenderDX* m_r = nullptr;
    cRender* m_savedRender = nullptr;
    std::unique_ptr<cTextureHome> m_home;
    std::unique_ptr<cManagerScope> m_manager;
};

// One overlay shader over the stage commands given: drawn in 2D, coloured by the texture.
std::string Overlay(const std::string& name, const std::string& stage)
{
    return "function " + name +
           "()\n"
           "    BeginShader() BufferType(SHADER_FX) ZFunc(SHADER_ALWAYS) FogDisable() NoMipMap()\n"
           "    BeginStage() ColorGen(SHADER_VERTEX_COLOR) " +
           stage +
           " EndStage()\n"
           "    EndShader()\n"
           "end\n";
}
} // namespace

TEST_F(ShaderFileTextures, StageTexturesComeFromTheirFilesSharedByName)
{
    WriteSolid("Textures\\red.tga", 0xFFFF0000);
    m_manager->Define(Overlay("A", "Texture(\"Textures\\\\red.tga\")") +
                      Overlay("B", "Texture(\"TEXTURES\\\\RED.TGA\")") +
                      Overlay("Missing", "Texture(\"Textures\\\\none.tga\")"));
    cLogCapture log;
    S().BeginShadersLoad();
    const int a = S().LoadShader("A");
    const int b = S().LoadShader("B");
    const int missing = S().LoadShader("Missing");
    // Declared, not read: the pixels come at the session's end.
    const int texture = Stage(a).texture[0];
    EXPECT_FALSE(T().GetTexture(texture)->IsLoaded());
    S().EndShadersLoad();
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ASSERT_EQ(Stage(a).nTextures, 1);
    EXPECT_EQ(Stage(b).texture[0], texture);
    // Each shader holds its references (its script passes and their optimised copies).
    const int references = T().GetTexture(texture)->GetReference();
    EXPECT_GE(references, 2);
    EXPECT_EQ(references % 2, 0);
    EXPECT_TRUE(T().GetTexture(texture)->IsLoaded());
    EXPECT_STREQ(T().GetTextureName(texture), "Textures\\red.tga");
    EXPECT_EQ(ReadArgb(texture, 8, 8)[27], 0xFFFF0000u);
    EXPECT_EQ(DrawnColor(a) & 0xFFFFFF, 0xFF0000u);

    // A missing file: the texture manager logs it, the stage refuses it, the shader still loads
    // with an empty stage.
    EXPECT_TRUE(log.Contains("Texture 'Textures\\none.tga' could not be loaded...\n")) << log.Text();
    EXPECT_TRUE(log.Contains("Texture 'Textures\\none.tga' was not found or too many textures in one stage"))
        << log.Text();
    ASSERT_GE(missing, 0);
    EXPECT_EQ(Stage(missing).nTextures, 0);
    EXPECT_EQ(T().GetTextureCount(), 1);

    S().DeleteShader(a);
    EXPECT_EQ(T().GetTexture(texture)->GetReference(), references / 2);
    S().DeleteShader(b);
    EXPECT_EQ(T().GetTextureCount(), 0);
}

TEST_F(ShaderFileTextures, ThirtyTwoFramesAndTheThirtyThirdRefused)
{
    std::string names;
    for (int i = 0; i < 33; ++i)
    {
        const std::string name = "Textures\\f" + std::to_string(i) + ".tga";
        WriteSolid(name, 0xFF000000u | uint32_t(i), 2);
        names += ", \"Textures\\\\f" + std::to_string(i) + ".tga\"";
    }
    m_manager->Define(Overlay("Frames32", "TextureAnim(1.0" + names.substr(0, names.rfind(", \"")) + ")") +
                      Overlay("Frames33", "TextureAnim(1.0" + names + ")"));
    cLogCapture log;
    const int full = m_manager->Load("Frames32");
    ASSERT_GE(full, 0);
    EXPECT_FALSE(log.Contains("Error '")) << log.Text();
    ASSERT_EQ(Stage(full).nTextures, 32);
    EXPECT_EQ(T().GetTextureCount(), 32);
    const int references = T().GetTexture(Stage(full).texture[0])->GetReference();

    const int over = m_manager->Load("Frames33");
    ASSERT_GE(over, 0);
    EXPECT_TRUE(log.Contains("was not found or too many textures in one stage")) << log.Text();
    // The first 32 stay, shared with the other shader; the 33rd file was never declared.
    ASSERT_EQ(Stage(over).nTextures, 32);
    EXPECT_EQ(T().GetTextureCount(), 32);
    EXPECT_EQ(T().GetTextureIndex("Textures\\f32.tga"), -1);
    for (int i = 0; i < 32; ++i)
    {
        EXPECT_EQ(Stage(over).texture[i], Stage(full).texture[i]);
        EXPECT_EQ(T().GetTexture(Stage(full).texture[i])->GetReference(), 2 * references);
    }
    // Frame i of a one-second loop shows file i.
    S().Animate(31.5f / 32.0f);
    EXPECT_EQ(Stage(full).currentTexture, T().GetTextureIndex("Textures\\f31.tga"));
    EXPECT_EQ(DrawnColor(full) & 0xFFFFFF, 31u);
    S().Animate(2.0f + 5.5f / 32.0f);
    EXPECT_EQ(DrawnColor(full) & 0xFFFFFF, 5u);
}

TEST_F(ShaderFileTextures, BlankTexturesAndRenderTargetsAreTheManagers)
{
    m_manager->Define(Overlay("Blank", "VoidTexture(16, 8)") + Overlay("Target", "Texture(\"*128,64\")") +
                      Overlay("TooWide", "VoidTexture(8192, 8)") + Overlay("Empty", "VoidTexture(0, 8)") +
                      Overlay("BadTarget", "Texture(\"*0,0\")"));
    cLogCapture log;
    const int blank = m_manager->Load("Blank");
    const int blank2 = m_manager->Load("Blank");
    const int target = m_manager->Load("Target");
    ASSERT_GE(blank, 0);
    ASSERT_GE(target, 0);
    EXPECT_EQ(blank2, blank);
    EXPECT_FALSE(log.Contains("Error '")) << log.Text();

    // The blank texture: a light map of texels 0x000000FF, lockable, never resized or mip-mapped.
    const int light = Stage(blank).texture[0];
    EXPECT_STREQ(T().GetTextureName(light), "*LightMap 0");
    EXPECT_EQ(T().GetFlags(light), TEXTURE_NORESIZE | TEXTURE_LOCABLE);
    EXPECT_EQ(T().m_nLightMaps, 1);
    EXPECT_EQ(Stage(blank).noResize, 1);
    EXPECT_NE(S().GetShader(blank)->m_nFlags & SHADER_FLAG_NOMIPMAP, 0);
    const std::vector<uint32_t> texels = ReadArgb(light, 16, 8);
    EXPECT_EQ(std::count(texels.begin(), texels.end(), 0x000000FFu), 16 * 8);

    // The render target: its own 128 x 64 device texture, never shared by name.
    const int rt = Stage(target).texture[0];
    EXPECT_STREQ(T().GetTextureName(rt), "*Renderin2Texture");
    EXPECT_EQ(T().GetFlags(rt), TEXTURE_NORESIZE | TEXTURE_RENDERTARGET);
    D3DSURFACE_DESC desc;
    ASSERT_NE(T().GetDXTexture(rt), nullptr);
    T().GetDXTexture(rt)->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 128u);
    EXPECT_EQ(desc.Height, 64u);
    EXPECT_EQ(T().GetTextureIndex("*Renderin2Texture"), -1);

    // Sides the device cannot hold are refused and take no slot.
    const int count = T().GetTextureCount();
    for (const char* name : {"TooWide", "Empty"})
    {
        log.Clear();
        const int shader = m_manager->Load(name);
        ASSERT_GE(shader, 0) << name;
        EXPECT_EQ(Stage(shader).nTextures, 0) << name;
        EXPECT_TRUE(log.Contains("Can't create a void texture")) << name << log.Text();
    }
    const int bad = m_manager->Load("BadTarget");
    ASSERT_GE(bad, 0);
    EXPECT_EQ(Stage(bad).nTextures, 0);
    EXPECT_EQ(T().GetTextureCount(), count);

    S().DeleteShader(blank);
    S().DeleteShader(blank);
    S().DeleteShader(target);
    EXPECT_EQ(T().m_nLightMaps, 0);
    EXPECT_EQ(T().GetTextureCount(), 0);
}

TEST_F(ShaderFileTextures, TheBlendClassReadsTheFilesAlpha)
{
    // Opaque alpha everywhere, a pane at alpha 96, and a 24-bit file (alpha 0 by the reading rule).
    WriteSolid("Textures\\opaque.tga", 0xFF808080);
    WriteSolid("Textures\\pane.tga", 0x60808080);
    m_home->WriteTga("Textures\\rgb.tga", Solid(8, 8, 0xFF808080), texmake::tTgaLayout{24, false, true, ""});
    auto lit = [](const std::string& name, const std::string& file) {
        return "function " + name + "()\n BeginShader() BeginStage() ColorGen(SHADER_VERTEX_LIGHT) AlphaSource()"
               " Texture(\"Textures\\\\" + file + "\") EndStage() BeginBlend(SHADER_BLEND) EndBlend() EndShader()\nend\n";
    };
    m_manager->Define(lit("LitOpaque", "opaque.tga") + lit("LitPane", "pane.tga") + lit("LitRgb", "rgb.tga") +
                      "function UnlitOpaque()\n BeginShader() BeginStage() ColorGen(SHADER_DISABLE) AlphaSource()"
                      " Texture(\"Textures\\\\opaque.tga\") EndStage() BeginBlend(SHADER_BLEND) EndBlend() EndShader()\n"
                      "end\n");
    S().BeginShadersLoad();
    const int opaque = S().LoadShader("LitOpaque");
    const int pane = S().LoadShader("LitPane");
    const int rgb = S().LoadShader("LitRgb");
    const int unlit = S().LoadShader("UnlitOpaque");
    S().EndShadersLoad();
    int minimum = -1, maximum = -1;
    T().GetAlphaMinMax(Stage(pane).texture[0], &minimum, &maximum);
    EXPECT_EQ(minimum, 0x60);
    EXPECT_EQ(maximum, 0x60);
    EXPECT_EQ(S().GetShader(opaque)->GetBlend(), 2);
    EXPECT_EQ(S().GetShader(pane)->GetBlend(), 6);
    EXPECT_EQ(S().GetShader(rgb)->GetBlend(), 6);
    EXPECT_EQ(S().GetShader(unlit)->GetBlend(), 6);
}

TEST_F(ShaderFileTextures, AnAnimatedTextureShowsItsFrameOnScreen)
{
    WriteSolid("Textures\\red.tga", 0xFFFF0000);
    WriteSolid("Textures\\green.tga", 0xFF00FF00);
    m_manager->Define(Overlay("Blink", "TextureAnim(2.0, \"Textures\\\\red.tga\", \"Textures\\\\green.tga\")") +
                      Overlay("Mirror", "TextureAnimMirror(3.0, \"Textures\\\\red.tga\", \"Textures\\\\green.tga\","
                                        " \"Textures\\\\red.tga\")"));
    const int blink = m_manager->Load("Blink");
    ASSERT_GE(blink, 0);
    ASSERT_EQ(Stage(blink).nTextures, 2);
    S().Animate(0.1f);
    EXPECT_EQ(DrawnColor(blink) & 0xFFFFFF, 0xFF0000u);
    S().Animate(1.1f);
    EXPECT_EQ(DrawnColor(blink) & 0xFFFFFF, 0x00FF00u);
    S().Animate(2.1f);
    EXPECT_EQ(DrawnColor(blink) & 0xFFFFFF, 0xFF0000u);
    // Three frames forth and back over three seconds: the first at the start, the middle one next.
    const int mirror = m_manager->Load("Mirror");
    ASSERT_GE(mirror, 0);
    S().Animate(0.1f);
    EXPECT_EQ(DrawnColor(mirror) & 0xFFFFFF, 0xFF0000u);
    S().Animate(1.1f);
    EXPECT_EQ(DrawnColor(mirror) & 0xFFFFFF, 0x00FF00u);
}

TEST_F(ShaderFileTextures, FileTexturesAreLoadedAgainAfterARebuild)
{
    WriteSolid("Textures\\red.tga", 0xFFFF0000);
    m_manager->Define(Overlay("A", "Texture(\"Textures\\\\red.tga\")"));
    const int a = m_manager->Load("A");
    ASSERT_GE(a, 0);
    const int references = T().GetTexture(Stage(a).texture[0])->GetReference();
    // The rebuild deletes the shaders with their textures and makes both again from the files.
    S().PreReset();
    S().Reset();
    ASSERT_NE(S().GetShader(a), nullptr);
    const int again = Stage(a).texture[0];
    ASSERT_NE(T().GetTexture(again), nullptr);
    EXPECT_TRUE(T().GetTexture(again)->IsLoaded());
    EXPECT_STREQ(T().GetTextureName(again), "Textures\\red.tga");
    EXPECT_EQ(T().GetTexture(again)->GetReference(), references);
    EXPECT_EQ(T().GetTextureCount(), 1);
    EXPECT_EQ(DrawnColor(a) & 0xFFFFFF, 0xFF0000u);
}

TEST_F(ShaderFileTextures, TheOptimisedPassesSetTheTextureFlags)
{
    // What each stage asks of its texture reaches the texture manager before the pixels are read:
    // the type from the alpha use, clamping, mip levels, the fixed size.
    WriteSolid("Textures\\a.tga", 0x80FF0000, 16);
    WriteSolid("Textures\\b.tga", 0xFF00FF00, 16);
    WriteSolid("Textures\\c.tga", 0xFF0000FF, 16);
    m_manager->Define(R"(
function Blended()
    BeginShader() BufferType(SHADER_FX)
    BeginStage() ColorGen(SHADER_VERTEX_COLOR) AlphaSource() Noresize() AddressMode(SHADER_CLAMP)
    Texture("Textures\\a.tga") EndStage()
    BeginBlend(SHADER_BLEND) EndBlend()
    EndShader()
end
function Tested()
    BeginShader() BufferType(SHADER_FX) NoMipMap()
    BeginStage() ColorGen(SHADER_VERTEX_COLOR) AlphaSource() Texture("Textures\\b.tga") EndStage()
    BeginBlend(SHADER_ALPHATEST) AlphaCompare(128) EndBlend()
    EndShader()
end
function Plain()
    BeginShader() BufferType(SHADER_FX)
    BeginStage() ColorGen(SHADER_VERTEX_COLOR) Texture("Textures\\c.tga") EndStage()
    EndShader()
end
)");
    cLogCapture log;
    S().BeginShadersLoad();
    const int blended = S().LoadShader("Blended");
    const int tested = S().LoadShader("Tested");
    const int plain = S().LoadShader("Plain");
    S().EndShadersLoad();
    ASSERT_GE(blended, 0);
    ASSERT_GE(tested, 0);
    ASSERT_GE(plain, 0);
    EXPECT_FALSE(log.Contains("Error '")) << log.Text();
    const int a = T().GetTextureIndex("Textures\\a.tga"), b = T().GetTextureIndex("Textures\\b.tga"),
              c = T().GetTextureIndex("Textures\\c.tga");
    EXPECT_EQ(T().GetType(a), RENDER_TEXTURE_ALPHABLEND);
    EXPECT_EQ(T().GetFlags(a), TEXTURE_CLAMP | TEXTURE_MIPMAP | TEXTURE_NORESIZE);
    EXPECT_EQ(T().GetType(b), RENDER_TEXTURE_ALPHATEST);
    EXPECT_EQ(T().GetFlags(b), 0);
    EXPECT_EQ(T().GetType(c), RENDER_TEXTURE_OPAQ);
    EXPECT_EQ(T().GetFlags(c), TEXTURE_MIPMAP);
    // The device textures in the formats of their types, with the levels asked for.
    ASSERT_NE(T().GetDXTexture(a), nullptr);
    EXPECT_EQ(T().GetDXTexture(a)->GetLevelCount(), 5u);
    EXPECT_EQ(T().GetDXTexture(b)->GetLevelCount(), 1u);
    EXPECT_EQ(T().GetDXTexture(a)->m_format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(T().GetDXTexture(b)->m_format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(T().GetDXTexture(c)->m_format, D3DFMT_A8R8G8B8);
    // The drawn stage binds the slot's device texture: half red over black.
    const uint32_t drawn = DrawnColor(blended);
    EXPECT_NEAR(int((drawn >> 16) & 0xFF), 0x80, 2);
}
