// The texture manager without a device: slots and references, sessions and the errors of its
// callers, the memory budget and its rescaling, the load scale, the report.
#include "RenderTestSupport.h"
#include "TextureTestSupport.h"

#include "foundation/debug/Guard.h"
#include "render/Texture.h"
#include "render/TextureManager.h"
#include "support/RenderRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

using texturetest::cTextureHome;
using texturetest::Solid;

namespace
{
constexpr uint32_t kMB = 1u << 20;

// A renderer record, a data home and the manager, for one test.
class TextureManager : public testing::Test
{
protected:
    void SetUp() override { texturetest::SetRenderRecords(m_render, 8 * kMB); }
    cTextureManager& M() { return *m_home.m_textures; }
    // A one-colour texture file (run-length, so big images stay small files).
    void Tga(const std::string& name, int w, int h, int bits = 32)
    {
        m_home.WriteTga(name, Solid(w, h, 0x80402010), texmake::tTgaLayout{bits, true, false, ""});
    }
    uint64_t CurrentSum()
    {
        uint64_t sum = 0;
        for (cTexture* t : M().m_texture)
            if (t)
                sum += t->GetSize64();
        return sum;
    }

    zrtest::cRenderRecorder m_render;
    cTextureHome m_home;
};

std::string FatalText(const std::function<void()>& call)
{
    rendertest::cLogLines log;
    try
    {
        call();
    }
    catch (const cBackTraceException&)
    {
        return log.Text();
    }
    return "";
}
} // namespace

TEST_F(TextureManager, SharingReferencesAndSlots)
{
    Tga("Textures\\a.tga", 8, 8);
    Tga("Textures\\b.tga", 8, 8);
    M().BeginTextureLoad();
    const int a = M().LoadTexture("Textures\\a.tga");
    const int again = M().LoadTexture("TEXTURES\\A.TGA");
    const int b = M().LoadTexture("Textures\\b.tga");
    EXPECT_EQ(M().LoadTexture("Textures\\none.tga"), -1);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(again, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(M().m_texture[0]->GetReference(), 2);
    EXPECT_EQ(M().m_texture[0]->IsLoaded(), 0); // only the header was read
    EXPECT_EQ(M().m_texture[0]->m_nOriginalWidth, 8);
    // Getters wait for the session's end.
    EXPECT_EQ(M().GetTextureIndex("Textures\\a.tga"), -1);
    EXPECT_STREQ(M().GetLastError(),
                 "GetTextureIndex : Function MUST be called outside loading session (BeginTextureLoad.. EndTextureLoad)");
    EXPECT_EQ(M().GetSize(a), -1);
    EXPECT_STREQ(M().GetLastError(),
                 "GetSize: Function MUST be called outside loading session (BeginTextureLoad.. EndTextureLoad)");
    M().BeginTextureLoad();
    EXPECT_STREQ(M().GetLastError(), "There can be more than one session of loading in the same time");
    EXPECT_EQ(M().EndTextureLoad(), 1);
    EXPECT_EQ(M().EndTextureLoad(), 0);
    EXPECT_TRUE(M().m_texture[0]->IsLoaded());
    EXPECT_EQ(M().GetTextureIndex("textures\\B.tga"), 1);
    EXPECT_STREQ(M().GetTextureName(1), "Textures\\b.tga");
    EXPECT_EQ(M().GetSize(0), 8 * 8 * 4);
    EXPECT_EQ(M().GetType(0), 0);
    EXPECT_EQ(M().GetFlags(0), 0);
    EXPECT_FLOAT_EQ(M().GetScale(0), 1.0f);
    EXPECT_EQ(M().m_nTextures, 2);

    // Outside a session nothing is declared and no flag is set.
    EXPECT_EQ(M().LoadTexture("Textures\\a.tga"), -1);
    EXPECT_STREQ(M().GetLastError(),
                 "Can't load a texture outside a loading session (BeginTextureLoad .. EndTextureLoad)");
    int slot = 0;
    M().SetClamp(slot);
    EXPECT_STREQ(M().GetLastError(),
                 "Can't set a texture flag outside a loading session (BeginTextureLoad .. EndTextureLoad)");

    // Bad and empty slots name the operation.
    M().BeginTextureLoad();
    slot = 600;
    M().SetClamp(slot);
    EXPECT_STREQ(M().GetLastError(), "SetClamp: Texture Index out of array size");
    slot = 7;
    M().SetNoResize(slot);
    EXPECT_STREQ(M().GetLastError(), "SetNoResize: Texture Pointer is NULL (7)");
    M().SetType(slot, 2);
    EXPECT_STREQ(M().GetLastError(), "SetType: Texture Pointer is NULL (7)");
    EXPECT_EQ(M().EndTextureLoad(), 1);
    M().Delete(-1);
    EXPECT_STREQ(M().GetLastError(), "Delete: Texture Index out of array size");
    M().Delete(9);
    EXPECT_STREQ(M().GetLastError(), "Delete: Texture Pointer is NULL (9)");
    EXPECT_EQ(M().GetType(9), -1);
    EXPECT_STREQ(M().GetLastError(), "GetType: Texture Pointer is NULL (9)");
    EXPECT_FLOAT_EQ(M().GetScale(512), -1.0f);
    EXPECT_STREQ(M().GetLastError(), "GetScale: Texture Index out of array size");

    // Two references: the first Delete keeps it, the second destroys it; the freed lowest slot
    // is taken first.
    M().Delete(0);
    EXPECT_NE(M().m_texture[0], nullptr);
    M().Delete(0);
    EXPECT_EQ(M().m_texture[0], nullptr);
    EXPECT_EQ(M().m_nTextures, 1);
    Tga("Textures\\c.tga", 4, 4);
    M().BeginTextureLoad();
    EXPECT_EQ(M().LoadTexture("Textures\\c.tga"), 0);
    EXPECT_EQ(M().Duplicate(0), 0);
    EXPECT_EQ(M().m_texture[0]->GetReference(), 2);
    EXPECT_EQ(M().EndTextureLoad(), 1);
    EXPECT_EQ(M().GetTextureCount(), 2);

    // A texture file that was declared but vanished before the end stays unloaded.
    std::filesystem::remove(m_home.Path("Textures\\b.tga"));
    m_home.Rescan();
    Tga("Textures\\gone.tga", 4, 4);
    M().BeginTextureLoad();
    const int gone = M().LoadTexture("Textures\\gone.tga");
    std::filesystem::remove(m_home.Path("Textures\\gone.tga"));
    m_home.Rescan();
    EXPECT_EQ(M().EndTextureLoad(), 1);
    EXPECT_FALSE(M().m_texture[gone]->IsLoaded());
    EXPECT_STREQ(M().m_texture[gone]->GetLastError(), "Textures\\gone.tga not found");
}

TEST_F(TextureManager, SetTypeRaisesOrMovesToTheSharedSlot)
{
    Tga("Textures\\w.tga", 4, 4);
    M().BeginTextureLoad();
    int slot = M().LoadTexture("Textures\\w.tga");
    // The same file held by a second slot already blended (the manager's own slots by hand).
    int found = 0;
    cTexture* other = M().CreateNewTexture("textures\\W.TGA", RENDER_TEXTURE_ALPHABLEND, &found);
    ASSERT_EQ(found, 1);
    M().m_texture[5] = other;
    ++M().m_nTextures;
    int keep = slot;
    M().SetType(keep, 0); // type 0 changes nothing
    EXPECT_EQ(keep, slot);
    M().SetType(slot, 2);
    EXPECT_EQ(slot, 5);
    EXPECT_EQ(M().m_texture[0], nullptr);
    EXPECT_EQ(other->GetReference(), 2);
    // Without such a slot the texture takes the type itself.
    Tga("Textures\\v.tga", 4, 4);
    int own = M().LoadTexture("Textures\\v.tga");
    const int before = own;
    M().SetType(own, 1);
    EXPECT_EQ(own, before);
    EXPECT_EQ(M().m_texture[own]->GetFormat(), 1);
    M().SetType(own, 1); // already that high: nothing
    EXPECT_EQ(M().EndTextureLoad(), 1);
    M().Delete(own);
    M().Delete(slot);
    M().Delete(slot);
    EXPECT_EQ(M().GetTextureCount(), 0);
}

TEST_F(TextureManager, TheLimitOf512IsFatal)
{
    for (int i = 0; i < 512; ++i)
        texmake::WriteFile(m_home.m_dir.File("t" + std::to_string(i) + ".tga"),
                           texmake::EncodeTga(Solid(1, 1, 0), texmake::tTgaLayout{}));
    texmake::WriteFile(m_home.m_dir.File("last.tga"), texmake::EncodeTga(Solid(1, 1, 0), texmake::tTgaLayout{}));
    m_home.Rescan();
    M().BeginTextureLoad();
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ(M().LoadTexture(("t" + std::to_string(i) + ".tga").c_str()), i);
    EXPECT_NE(FatalText([&] { M().LoadTexture("last.tga"); }).find("Too many textures\n"), std::string::npos);
    const uint32_t texel = 0;
    EXPECT_NE(FatalText([&] { M().LoadLightMap(&texel, 1, 1); }).find("To manny textures.\n"), std::string::npos);
    EXPECT_NE(FatalText([&] { M().CreateRenderIn2Texture(8, 8, 0); }).find("To manny textures.\n"), std::string::npos);
    M().Delete(100);
    EXPECT_EQ(M().LoadTexture("last.tga"), 100);
    EXPECT_EQ(M().EndTextureLoad(), 1);
}

TEST_F(TextureManager, FittingIntoTheTextureMemory)
{
    // Three 4 MB resizable textures into 8 MB: scaled until their sizes add up to at most 8 MB,
    // the largest share first.
    Tga("Textures\\big0.tga", 1024, 1024);
    Tga("Textures\\big1.tga", 1024, 1024);
    Tga("Textures\\big2.tga", 1024, 512);
    Tga("Textures\\small.tga", 512, 512);
    M().BeginTextureLoad();
    for (const char* n : {"Textures\\big0.tga", "Textures\\big1.tga", "Textures\\big2.tga", "Textures\\small.tga"})
        ASSERT_GE(M().LoadTexture(n), 0);
    EXPECT_EQ(M().EndTextureLoad(), 1);
    EXPECT_LE(CurrentSum(), uint64_t(8 * kMB));
    EXPECT_GT(CurrentSum(), uint64_t(6 * kMB)); // leftover bytes were handed on, not wasted
    for (cTexture* t : M().m_texture)
        if (t)
        {
            EXPECT_TRUE(t->IsLoaded());
            EXPECT_LT(t->GetScale(), 1.0f);
        }
    uint32_t a, b, c, d, na, nb, nc, nd;
    M().GetMemoryStatus(&a, &b, &c, &d, &na, &nb, &nc, &nd);
    EXPECT_EQ(a, 11u * kMB);
    EXPECT_EQ(na, 4u);
    EXPECT_EQ(b + c + d + nb + nc + nd, 0u);
    M().GetMemoryScaledStatus(&a, &b, &c, &d, &na, &nb, &nc, &nd);
    EXPECT_EQ(uint64_t(a), CurrentSum());
    EXPECT_EQ(M().GetTextureMemory(), uint32_t(CurrentSum()));
    EXPECT_EQ(M().GetTexturesSize(), 11u * kMB);
    EXPECT_EQ(M().GetLightMapSize(), 0u);

    // No-resize textures beyond the memory: the session fails and nothing of it loads.
    Tga("Textures\\fixed.tga", 1024, 1024);
    M().BeginTextureLoad();
    for (int i = 0; i < 3; ++i)
    {
        int s = M().LoadTexture("Textures\\fixed.tga");
        M().SetNoResize(s);
    }
    Tga("Textures\\fixed2.tga", 1024, 1024);
    int s2 = M().LoadTexture("Textures\\fixed2.tga");
    M().SetNoResize(s2);
    // 4 + 4 = 8 MB fit exactly; one more megabyte does not.
    Tga("Textures\\fixed3.tga", 512, 512);
    int s3 = M().LoadTexture("Textures\\fixed3.tga");
    M().SetNoResize(s3);
    EXPECT_EQ(M().EndTextureLoad(), 0);
    EXPECT_STREQ(M().GetLastError(), "Not enoght memory for textures. There are to many textures with NORESIZE");
    EXPECT_EQ(M().IsLoading(), 1);
    EXPECT_FALSE(M().m_texture[s3]->IsLoaded());
    M().Delete(s3);
    M().Delete(s2);
    // 4 MB stay fixed: the resizable textures, loaded or not, share the other 4 MB.
    EXPECT_EQ(M().EndTextureLoad(), 1);
    EXPECT_LE(CurrentSum(), uint64_t(8 * kMB));
    EXPECT_GT(CurrentSum(), uint64_t(7 * kMB));
}

TEST_F(TextureManager, RescalingRules)
{
    EXPECT_EQ(M().ApplyScaleToAll(0.005f), 0);
    EXPECT_STREQ(M().GetLastError(), "Scale is to small");
    EXPECT_EQ(M().ApplyScaleToNew(NAN), 0);
    for (float bad : {1.5f, 0.001f, float(NAN)})
    {
        M().PostError("");
        EXPECT_EQ(M().SetScale(bad), 0);
        EXPECT_STREQ(M().GetLastError(), "Scale out of range");
    }
    EXPECT_EQ(M().SetScale(0.5f), 1); // no textures: only stored
    EXPECT_FLOAT_EQ(M().GetScale(), 0.5f);
    EXPECT_EQ(M().GetRelayMemory(), 4 * kMB);
    EXPECT_EQ(M().GetRelayMemoryNotScaled(), 8 * kMB);
    EXPECT_EQ(M().SetScale(1.0f), 1);

    // Only no-resize textures loaded: nothing to rescale and nothing divided by zero.
    Tga("Textures\\n.tga", 512, 512);
    M().BeginTextureLoad();
    int n = M().LoadTexture("Textures\\n.tga");
    M().SetNoResize(n);
    EXPECT_EQ(M().SetScale(0.5f), 0);
    EXPECT_STREQ(M().GetLastError(),
                 "SetScale: Function MUST be called outside loading session (BeginTextureLoad.. EndTextureLoad)");
    EXPECT_EQ(M().EndTextureLoad(), 1);
    EXPECT_EQ(M().SetScale(0.5f), 1);
    EXPECT_FLOAT_EQ(M().GetScale(), 0.5f);
    // Less memory than the no-resize textures need: the scale they need, and 0.
    // (B over the relay memory before the change: 1 MB of 4 MB.)
    EXPECT_EQ(M().SetScale(0.1f), 0);
    EXPECT_FLOAT_EQ(M().GetScale(), 0.25f);

    // With resizable textures loaded, SetScale shrinks them into the new share.
    EXPECT_EQ(M().SetScale(1.0f), 1);
    Tga("Textures\\r.tga", 1024, 1024);
    M().BeginTextureLoad();
    const int r = M().LoadTexture("Textures\\r.tga");
    EXPECT_EQ(M().EndTextureLoad(), 1);
    EXPECT_FLOAT_EQ(M().m_texture[r]->GetScale(), 1.0f);
    EXPECT_EQ(M().SetScale(0.25f), 1);
    EXPECT_LE(M().m_texture[r]->GetSize64() + M().m_texture[n]->GetSize64(), uint64_t(2 * kMB));
    EXPECT_TRUE(M().m_texture[r]->IsLoaded());
    EXPECT_EQ(M().m_texture[r]->m_nWidth, M().m_texture[r]->m_nHeight);

    // A share no scale can reach (a mip-mapped texture keeps one texel) ends at 0.01; its debt is
    // carried, signed, to the next one, which must not be handed a wrapped-around credit.
    Tga("Textures\\dot.tga", 1, 1);
    Tga("Textures\\dot2.tga", 1, 1);
    M().BeginTextureLoad();
    int dot = M().LoadTexture("Textures\\dot.tga");
    M().SetMipMap(dot);
    const int dot2 = M().LoadTexture("Textures\\dot2.tga");
    EXPECT_EQ(M().ApplyScaleToNew(0.01f), 1);
    EXPECT_FLOAT_EQ(M().m_texture[dot]->GetScale(), 0.01f);
    EXPECT_EQ(M().m_texture[dot]->GetSize64(), 4u);
    EXPECT_FLOAT_EQ(M().m_texture[dot2]->GetScale(), 0.01f);
    EXPECT_EQ(M().EndTextureLoad(), 1);
}

TEST_F(TextureManager, LoadScaleFromTheExpectedAmount)
{
    m_render.m_caps.nTextureMemory = 16 * kMB;
    M().SetLoadMemoryAmount(64 * kMB);
    EXPECT_FLOAT_EQ(textureLoadScale, 0.5f);
    EXPECT_EQ(M().GetLoadMemoryAmount(), 64 * kMB);
    Tga("Textures\\s.tga", 256, 128);
    M().BeginTextureLoad();
    const int s = M().LoadTexture("Textures\\s.tga");
    EXPECT_EQ(M().m_texture[s]->m_nOriginalWidth, -1); // only looked for
    EXPECT_EQ(M().EndTextureLoad(), 1);
    EXPECT_FLOAT_EQ(M().GetScale(s), 0.5f);
    EXPECT_EQ(M().m_texture[s]->m_nWidth, 128);
    EXPECT_EQ(M().m_texture[s]->m_nHeight, 64);

    m_render.m_config.pfTexture = PF_R5G6B5;
    M().SetLoadMemoryAmount(64 * kMB);
    EXPECT_FLOAT_EQ(textureLoadScale, std::sqrt(0.5f));
    M().SetLoadMemoryAmount(8 * kMB);
    EXPECT_FLOAT_EQ(textureLoadScale, 1.0f);
    M().SetLoadMemoryAmount(0);
    EXPECT_EQ(textureLoadScale, 0.0f);
    EXPECT_EQ(M().GetLoadMemoryAmount(), 0u);
}

TEST_F(TextureManager, ReportListsEveryTextureAndTotals)
{
    Tga("Textures\\alpha.tga", 16, 16);
    Tga("Textures\\Zeta.tga", 8, 8);
    M().BeginTextureLoad();
    int a = M().LoadTexture("Textures\\alpha.tga");
    int z = M().LoadTexture("Textures\\Zeta.tga");
    M().SetNoResize(z);
    M().SetType(a, 2);
    EXPECT_EQ(M().EndTextureLoad(), 1);
    rendertest::cLogLines log;
    M().Report();
    const std::string sep(94, '-');
    const std::string& text = log.Text();
    const size_t head = text.find("Texture Manager report\n");
    ASSERT_NE(head, std::string::npos);
    EXPECT_TRUE(log.Contains(sep + "\n"));
    // Decreasing names: Zeta first.
    const size_t zeta = text.find(" Texture 0\n");
    EXPECT_LT(zeta, text.find("Textures\\Zeta.tga"));
    EXPECT_LT(text.find("Textures\\Zeta.tga"), text.find(" Texture 1\n"));
    EXPECT_LT(text.find(" Texture 1\n"), text.find("Textures\\alpha.tga"));
    EXPECT_TRUE(log.Contains(" Texture Status: Loaded \n"));
    EXPECT_TRUE(log.Contains("         Texture Name                   : Textures\\Zeta.tga \n"));
    EXPECT_TRUE(log.Contains("Active textures                 : 2\n"));
    EXPECT_TRUE(log.Contains("Memory in kb                    : 1.250000\n"));
    EXPECT_TRUE(log.Contains("      No Resize (Count / Size)  : 1 / 0.250000\n"));
    EXPECT_TRUE(log.Contains("         Resize (count / Size)  : 1 / 1.000000\n"));
    EXPECT_TRUE(log.Contains("Active LightMaps                : 0\n"));
    EXPECT_TRUE(log.Contains("Number of opaque textures       : 1\n"));
    EXPECT_TRUE(log.Contains("  Size of opaque textures       : 0.250000\n"));
    EXPECT_TRUE(log.Contains("Number of alpha  textures       : 1\n"));
    EXPECT_TRUE(log.Contains("          Alphatest textures    : 0\n"));
    EXPECT_TRUE(log.Contains("          Alphablend textures   : 1\n"));
    M().PostError(std::string(300, 'e').c_str());
    EXPECT_EQ(strlen(M().GetLastError()), 255u);
}
