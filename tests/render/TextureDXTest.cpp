// Direct3D textures on llvmpipe: the pixel formats read back as converted, mip levels averaged
// from the full image, locks, references and release, light maps and render targets made from
// memory, and what happens when the device texture cannot be made.
#include "RenderTestSupport.h"
#include "TextureTestSupport.h"

#include "platform/d3d8/D3D8.h"
#include "render/Texture.h"
#include "render/TextureManager.h"
#include "render/dx/RenderDX.h"
#include "render/dx/TextureDX.h"
#include "support/GLWindow.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using texturetest::cTextureHome;
using texturetest::Pattern;
using texturetest::Solid;

namespace
{
class TextureDX : public testing::Test
{
protected:
    void SetUp() override
    {
        m_window = std::make_unique<zrtest::cGLWindow>(64, 64);
        m_r = new cRenderDX();
        texturetest::SetRenderRecords(*m_r, 64u << 20);
        m_r->m_config.nWidth = m_r->m_config.nHeight = 64;
        m_r->m_config.nMinFilter = m_r->m_config.nMagFilter = 1;
        m_r->m_caps.bCanRenderWindowed = 1;
        m_r->m_caps.nMaxSimultaneousTextures = 2;
        m_r->m_caps.nMaxTextureWidth = m_r->m_caps.nMaxTextureHeight = 16384;
        m_saved = render;
        render = m_r;
        ASSERT_EQ(m_r->Init(m_window->Handle()), 1) << m_r->m_szError;
        m_home = std::make_unique<cTextureHome>();
    }
    void TearDown() override
    {
        m_home.reset();
        m_r->Close();
        delete m_r;
        render = m_saved;
        m_window.reset();
    }
    cTextureManager& M() { return *m_home->m_textures; }
    cTextureDX* DX(int slot) { return dynamic_cast<cTextureDX*>(M().m_texture[slot]); }
    // One texture file declared and loaded in its own session, with optional flags.
    int LoadOne(const std::string& name, const texmake::tImage& image, bool mip = false)
    {
        m_home->WriteTga(name, image, texmake::tTgaLayout{32, false, true, ""});
        M().BeginTextureLoad();
        int slot = M().LoadTexture(name.c_str());
        if (mip)
            M().SetMipMap(slot);
        EXPECT_EQ(M().EndTextureLoad(), 1);
        return slot;
    }
    // A level as GL holds it, expanded to 8-bit RGBA.
    std::vector<uint8_t> ReadRgba(int slot, int level, int w, int h)
    {
        std::vector<uint8_t> out(size_t(w) * size_t(h) * 4);
        glGetTextureImage(M().GetDXTexture(slot)->m_glName, level, GL_RGBA, GL_UNSIGNED_BYTE, int(out.size()),
                          out.data());
        return out;
    }
    std::vector<uint32_t> ReadArgb(int slot, int level, int w, int h)
    {
        std::vector<uint32_t> out(size_t(w) * size_t(h));
        glGetTextureImage(M().GetDXTexture(slot)->m_glName, level, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                          int(out.size() * 4), out.data());
        return out;
    }

    rendertest::cWorkingFolder m_folder;
    std::unique_ptr<zrtest::cGLWindow> m_window;
    cRenderDX* m_r = nullptr;
    cRender* m_saved = nullptr;
    std::unique_ptr<cTextureHome> m_home;
};

// A channel of n bits as GL expands it to 8 (v / (2^n - 1) in unsigned normalised form; drivers
// may replicate bits instead of rounding, which differs by at most one).
int Expand(uint32_t channel, int bits)
{
    const uint32_t v = channel >> (8 - bits);
    return int(std::lround(double(v) * 255.0 / double((1u << bits) - 1)));
}

// Alpha 1: the light maps' opaque format.
std::vector<uint32_t> Opaque(std::vector<uint32_t> texels)
{
    for (uint32_t& t : texels)
        t |= 0xFF000000u;
    return texels;
}
} // namespace

TEST_F(TextureDX, FormatsReadBackAsConverted)
{
    texmake::tImage image = Solid(2, 2, 0);
    image.texels = {0x80FF8000, 0x00000000, 0xFF123456, 0x40A0C0E0};
    const struct
    {
        int format;
        bool opaque; // an X format or one without alpha: alpha reads 1
    } formats[] = {{PF_A8R8G8B8, false}, {PF_X8R8G8B8, true}, {PF_R5G6B5, true}, {PF_A1R5G5B5, false},
                   {PF_A4R4G4B4, false}};
    int n = 0;
    for (const auto& f : formats)
    {
        SCOPED_TRACE(f.format);
        m_r->m_config.pfTexture = f.format;
        const int slot = LoadOne("Textures\\f" + std::to_string(n++) + ".tga", image);
        ASSERT_GE(slot, 0);
        ASSERT_NE(M().GetDXTexture(slot), nullptr);
        EXPECT_EQ(int(M().GetDXTexture(slot)->m_format), f.format);
        int A, R, G, B;
        GetARGBBpp(f.format, &A, &R, &G, &B);
        const std::vector<uint8_t> back = ReadRgba(slot, 0, 2, 2);
        for (int i = 0; i < 4; ++i)
        {
            const uint32_t t = image.texels[size_t(i)];
            EXPECT_NEAR(back[size_t(i) * 4 + 0], Expand((t >> 16) & 0xFF, R), 1) << i;
            EXPECT_NEAR(back[size_t(i) * 4 + 1], Expand((t >> 8) & 0xFF, G), 1) << i;
            EXPECT_NEAR(back[size_t(i) * 4 + 2], Expand(t & 0xFF, B), 1) << i;
            EXPECT_NEAR(back[size_t(i) * 4 + 3], f.opaque ? 255 : Expand(t >> 24, A), 1) << i;
        }
        // Nothing of the pixels stays in system memory.
        EXPECT_EQ(M().m_texture[slot]->m_pData, nullptr);
        int low = 0, high = 0;
        M().GetAlphaMinMax(slot, &low, &high);
        EXPECT_EQ(low, 0);
        EXPECT_EQ(high, 255);
    }
}

TEST_F(TextureDX, MipLevelsAverageTheFullImage)
{
    m_r->m_config.pfTexture = PF_A8R8G8B8;
    const texmake::tImage image = Pattern(256, 256, 9);
    const int slot = LoadOne("Textures\\mip.tga", image, true);
    IDirect3DTexture8* t = M().GetDXTexture(slot);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetLevelCount(), 9u);
    EXPECT_EQ(ReadArgb(slot, 0, 256, 256), image.texels);
    for (int level : {1, 2})
    {
        const int d = 1 << level, w = 256 / d;
        const std::vector<uint32_t> back = ReadArgb(slot, level, w, w);
        int wrong = 0;
        for (int y = 0; y < w; ++y)
            for (int x = 0; x < w; ++x)
                wrong += back[size_t(y * w + x)] !=
                         cTexture::GetRectColor(x * d, y * d, x * d + d, y * d + d, image.texels.data(), 256);
        EXPECT_EQ(wrong, 0) << "level " << level;
    }
    EXPECT_EQ(M().GetSize(slot), 349524);
}

TEST_F(TextureDX, LocksReferencesAndRelease)
{
    const texmake::tImage image = Pattern(4, 4, 1);
    const int slot = M().LoadLightMap(image.texels.data(), 4, 4);
    ASSERT_GE(slot, 0);
    cTexture* t = M().GetTexture(slot);
    EXPECT_STREQ(t->GetName(), "*LightMap 0");
    EXPECT_EQ(t->GetFlags(), TEXTURE_NORESIZE | TEXTURE_LOCABLE);
    EXPECT_EQ(M().m_nLightMaps, 1);
    EXPECT_EQ(ReadArgb(slot, 0, 4, 4), Opaque(image.texels));

    void* bits = nullptr;
    int pitch = 0;
    ASSERT_EQ(t->Lock(nullptr, &bits, &pitch), 1);
    EXPECT_EQ(t->Lock(nullptr, &bits, &pitch), 0);
    EXPECT_EQ(pitch, 16);
    static_cast<uint32_t*>(bits)[5] = 0x11223344;
    EXPECT_EQ(t->Unlock(), 1);
    EXPECT_EQ(t->Unlock(), 0);
    EXPECT_EQ(ReadArgb(slot, 0, 4, 4)[5], 0xFF223344u);
    // A rectangle: the address of its first texel.
    RECT rect{1, 2, 3, 4};
    ASSERT_EQ(t->Lock(&rect, &bits, &pitch), 1);
    static_cast<uint32_t*>(bits)[0] = 0xCAFEBABE;
    t->Unlock();
    EXPECT_EQ(ReadArgb(slot, 0, 4, 4)[2 * 4 + 1], 0xFFFEBABEu);

    // Two references: the first Delete keeps the GL texture, the second releases it.
    const GLuint name = M().GetDXTexture(slot)->m_glName;
    EXPECT_EQ(M().Duplicate(slot), slot);
    M().Delete(slot);
    EXPECT_TRUE(glIsTexture(name));
    EXPECT_NE(M().m_texture[slot], nullptr);
    M().Delete(slot);
    EXPECT_FALSE(glIsTexture(name));
    EXPECT_EQ(M().m_texture[slot], nullptr);
    EXPECT_EQ(M().m_nLightMaps, 0);
    EXPECT_EQ(M().m_nTextures, 0);
}

TEST_F(TextureDX, LightMapsAndRenderTargetsFromMemory)
{
    const texmake::tImage image = Solid(8, 8, 0xFF808080);
    const int first = M().LoadLightMap(image.texels.data(), 8, 8);
    const int second = M().LoadLightMap(image.texels.data(), 8, 8);
    EXPECT_STREQ(M().GetTextureName(second), "*LightMap 1");
    M().Delete(first);
    // The running number went down: the next light map repeats a name still in use.
    int third = M().LoadLightMap(image.texels.data(), 8, 8);
    EXPECT_EQ(third, first);
    EXPECT_STREQ(M().GetTextureName(third), "*LightMap 1");
    // Names of textures made from memory are never shared or found.
    EXPECT_EQ(M().GetTextureIndex("*LightMap 1"), -1);
    M().BeginTextureLoad();
    M().SetType(third, 2);
    EXPECT_EQ(third, first);
    EXPECT_EQ(M().GetTexture(third)->GetFormat(), 2);
    // A light map has no file to be made again from.
    EXPECT_STREQ(M().GetTexture(third)->GetLastError(), "Can't reload a texture loaded from memory");
    EXPECT_EQ(M().EndTextureLoad(), 1);

    // Sides from outside input are checked before anything is made.
    for (auto [w, h] : {std::pair{0, 8}, {8, -1}, {16385, 8}, {100000, 100000}})
    {
        EXPECT_EQ(M().LoadLightMap(image.texels.data(), w, h), -1) << w << "x" << h;
        EXPECT_EQ(M().CreateRenderIn2Texture(w, h, 0), -1) << w << "x" << h;
    }
    EXPECT_STREQ(M().GetLastError(), "CreateRenderIn2Texture: size (100000, 100000) out of range");
    const int target = M().CreateRenderIn2Texture(64, 32, 1);
    ASSERT_GE(target, 0);
    IDirect3DTexture8* t = M().GetDXTexture(target);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->m_format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(t->GetLevelCount(), 1u);
    EXPECT_EQ(t->m_pool, D3DPOOL_DEFAULT);
    EXPECT_EQ(t->m_usage, DWORD(D3DUSAGE_RENDERTARGET));
    EXPECT_EQ(M().GetTexture(target)->GetFlags(), TEXTURE_NORESIZE | TEXTURE_RENDERTARGET);
    EXPECT_STREQ(M().GetTextureName(target), "*Renderin2Texture");
    EXPECT_EQ(M().m_nTextures, 3);
    EXPECT_EQ(M().m_nLightMaps, 2);
}

TEST_F(TextureDX, DeviceTextureThatCannotBeMade)
{
    // A format the device does not offer: the creation fails, is logged, and nothing stays.
    m_r->m_config.pfTexture = PF_A8R3G3B2;
    const texmake::tImage image = Solid(4, 4, 0xFFFFFFFF);
    EXPECT_EQ(M().LoadLightMap(image.texels.data(), 4, 4), -1);
    EXPECT_EQ(M().m_nTextures, 0);
    EXPECT_EQ(M().GetTextureCount(), 0);
    EXPECT_NE(m_folder.RenderLog().find("((cRenderDX *)render)->d3dd->CreateTexture (m_nWidth, m_nHeight, "
                                        "textureLevels, usage, textureFormat, texturePool, &texture)"),
              std::string::npos);
    // A file texture in that format is loaded without a device texture: locks answer 0.
    const int slot = LoadOne("Textures\\no.tga", image);
    EXPECT_EQ(M().GetDXTexture(slot), nullptr);
    void* bits = nullptr;
    int pitch = 0;
    EXPECT_EQ(M().GetTexture(slot)->Lock(nullptr, &bits, &pitch), 0);
}

TEST_F(TextureDX, ScaleChangesReloadTheFile)
{
    m_r->m_config.pfTexture = PF_A8R8G8B8;
    const int slot = LoadOne("Textures\\s.tga", Pattern(64, 64));
    D3DSURFACE_DESC desc;
    M().GetDXTexture(slot)->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 64u);
    // Memory for a quarter of it: the texture is made again at half its sides.
    m_r->m_caps.nTextureMemory = 64 * 64;
    EXPECT_EQ(M().SetScale(1.0f), 1);
    EXPECT_EQ(M().SetScale(0.5f), 1);
    EXPECT_EQ(M().SetScale(1.0f), 1);
    M().GetDXTexture(slot)->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 32u);
    EXPECT_EQ(desc.Height, 32u);
    EXPECT_TRUE(M().GetTexture(slot)->IsLoaded());
    // Raising the type makes it again in the blended format.
    m_r->m_config.pfTextureAlphaBlend = PF_A4R4G4B4;
    M().BeginTextureLoad();
    int moved = slot;
    M().SetType(moved, 2);
    EXPECT_EQ(M().EndTextureLoad(), 1);
    EXPECT_EQ(moved, slot);
    EXPECT_EQ(M().GetDXTexture(slot)->m_format, D3DFMT_A4R4G4B4);
}
