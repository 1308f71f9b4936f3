// Fonts: the ".fnt" reader with its outside-input checks, the sprites text queues (read back from
// the recording renderer's batches), widths and wrapping, 3D text, the generated fonts of the
// build's data, and "Hello" drawn on llvmpipe.
#include "RenderTestSupport.h"
#include "ShaderTestSupport.h"
#include "TextureTestSupport.h"

#include "foundation/file/FileManager.h"
#include "foundation/script/ScriptRunner.h"
#include "render/Font.h"
#include "render/Texture.h"
#include "render/TextureManager.h"
#include "render/dx/RenderDX.h"
#include "support/GLWindow.h"
#include "support/RenderRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

using texturetest::cTextureHome;

namespace
{
// A font file of its parts.
struct tFontFile
{
    std::string shader = "testfont";
    uint32_t values[7] = {16, 20, 6, 1, 2, 256, 128}; // cell w, h, space, spacing, gap, texture w, h
    struct tRecord
    {
        int code, x, y, left, width;
    };
    std::vector<tRecord> records = {{'A', 0, 0, 0, 10}, {'B', 16, 0, 2, 9}, {'C', 32, 20, 0, 11}};
    std::vector<uint8_t> Bytes() const
    {
        std::vector<uint8_t> out = {'S', 'F', 'N', 'T'};
        out.insert(out.end(), shader.begin(), shader.end());
        out.push_back(0);
        for (uint32_t v : values)
            for (int i = 0; i < 4; ++i)
                out.push_back(uint8_t(v >> (8 * i)));
        for (const tRecord& r : records)
            out.insert(out.end(), {uint8_t(r.code), uint8_t(r.x), uint8_t(r.x >> 8), uint8_t(r.y), uint8_t(r.y >> 8),
                                   uint8_t(r.left), uint8_t(r.width)});
        return out;
    }
};

struct tSprite
{
    float x0, y0, x1, y1; // pixels
    float uL, vT, uR, vB;
    uint32_t colour;
};

// The sprites of the recorded batches, mapped back from the 2D plane to pixels.
std::vector<tSprite> Sprites(zrtest::cRenderRecorder& r)
{
    std::vector<tSprite> out;
    const float w = float(r.m_config.nWidth), h = float(r.m_config.nHeight);
    for (const zrtest::tRecordedBatch& b : r.TakeBatches())
    {
        const std::vector<tRenderVertex> v = b.RenderVertices();
        for (size_t i = 0; i + 3 < v.size(); i += 4)
        {
            auto px = [&](float x) { return x * w / r.m_camera.m_fPlaneWidth + w * 0.5f; };
            auto py = [&](float y) { return h * 0.5f - y * h / r.m_camera.m_fPlaneHeight; };
            out.push_back(tSprite{px(v[i].x), py(v[i].y), px(v[i + 2].x), py(v[i + 2].y), v[i].u, v[i].v, v[i + 2].u,
                                  v[i + 2].v, v[i].color});
        }
    }
    return out;
}

// A recording renderer, a data home and a plain shader manager that knows "testfont".
class Font : public testing::Test
{
protected:
    void SetUp() override
    {
        texturetest::SetRenderRecords(m_render);
        m_shaders.Define("function testfont() BeginShader() BufferType(SHADER_FX) BeginStage() "
                         "ColorGen(SHADER_VERTEX_COLOR) EndStage() EndShader() end");
    }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) { m_home.Write(name, bytes); }

    zrtest::cRenderRecorder m_render;
    cTextureHome m_home;
    shadertest::cManagerScope m_shaders;
};
} // namespace

TEST_F(Font, LoadsTheFileAndRefusesBrokenOnes)
{
    tFontFile file;
    file.records.push_back({200, 1, 1, 1, 1}); // outside 33..127: skipped
    file.records.push_back({32, 1, 1, 1, 1});  // the space has no glyph record
    file.records.push_back({'C', 48, 40, 3, 12}); // a later record replaces an earlier one
    std::vector<uint8_t> bytes = file.Bytes();
    bytes.insert(bytes.end(), {'D', 1, 2, 3}); // a short last record is ignored
    Write("Fonts\\test.fnt", bytes);
    cFont font;
    EXPECT_EQ(font.Load("Fonts\\test.fnt"), 1);
    EXPECT_GE(font.m_nShader, 0);
    EXPECT_FLOAT_EQ(font.m_fCellWidth, 16.0f);
    EXPECT_FLOAT_EQ(font.m_fCellHeight, 20.0f);
    EXPECT_FLOAT_EQ(font.m_fSpaceWidth, 6.0f);
    EXPECT_FLOAT_EQ(font.m_fSpacing, 1.0f);
    EXPECT_FLOAT_EQ(font.m_fLineGap, 2.0f);
    EXPECT_EQ(font.m_nTextureWidth, 256);
    EXPECT_EQ(font.m_nTextureHeight, 128);
    EXPECT_EQ(font.m_glyphs['B' - 33].left, 2);
    EXPECT_EQ(font.m_glyphs['C' - 33].x, 48);
    EXPECT_EQ(font.m_glyphs['C' - 33].width, 12);
    EXPECT_EQ(font.m_glyphs['D' - 33].width, 0);
    EXPECT_EQ(font.m_glyphs[0].width, 0);
    const int shader = font.m_nShader;
    const int references = m_shaders->GetShader(shader)->m_nRefCount;

    // Broken files leave the font as it was and take no shader reference.
    std::vector<std::vector<uint8_t>> broken;
    std::vector<uint8_t> magic = bytes;
    magic[3] = 'X';
    broken.push_back(magic);
    const std::vector<uint8_t> whole = tFontFile().Bytes();
    const size_t header = 4 + 9 + 28;
    for (size_t n : {size_t(0), size_t(3), size_t(4), size_t(8), size_t(13), size_t(20), header - 1})
        broken.emplace_back(whole.begin(), whole.begin() + std::ptrdiff_t(n)); // short and unterminated
    for (uint32_t side : {0u, 1u})
    {
        tFontFile small;
        small.values[5] = side;
        broken.push_back(small.Bytes());
    }
    int n = 0;
    for (const auto& b : broken)
    {
        const std::string name = "Fonts\\broken" + std::to_string(n++) + ".fnt";
        Write(name, b);
        EXPECT_EQ(font.Load(name.c_str()), -1) << name;
        EXPECT_EQ(font.m_nShader, shader);
        EXPECT_FLOAT_EQ(font.m_fCellWidth, 16.0f);
        EXPECT_EQ(font.m_glyphs['C' - 33].x, 48);
        EXPECT_EQ(m_shaders->GetShader(shader)->m_nRefCount, references);
    }
    EXPECT_EQ(font.Load("Fonts\\missing.fnt"), 0);
    tFontFile unknown;
    unknown.shader = "noSuchShader";
    Write("Fonts\\unknown.fnt", unknown.Bytes());
    EXPECT_EQ(font.Load("Fonts\\unknown.fnt"), 0);
    EXPECT_EQ(font.m_nShader, shader);

    // A reload gives the old reference back.
    EXPECT_EQ(font.Load("Fonts\\test.fnt"), 1);
    EXPECT_EQ(font.m_nShader, shader);
    EXPECT_EQ(m_shaders->GetShader(shader)->m_nRefCount, references);
    {
        cFont other;
        EXPECT_EQ(other.Load("Fonts\\test.fnt"), 1);
        EXPECT_EQ(m_shaders->GetShader(shader)->m_nRefCount, references + 1);
    }
    EXPECT_EQ(m_shaders->GetShader(shader)->m_nRefCount, references);
}

TEST_F(Font, TextQueuesOneSpritePerGlyph)
{
    Write("Fonts\\test.fnt", tFontFile().Bytes());
    cFont font;
    ASSERT_EQ(font.Load("Fonts\\test.fnt"), 1);
    font.m_colour = 0xFF336699;

    // "A", a line feed, "B": B at the start x, one line (gap + cell height) lower, drawn its
    // left offset left of the pen.
    font.Text(100, 50, "A\nB");
    std::vector<tSprite> s = Sprites(m_render);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_NEAR(s[0].x0, 100, 1e-3);
    EXPECT_NEAR(s[0].y0, 50, 1e-3);
    EXPECT_NEAR(s[0].x1, 116, 1e-3);
    EXPECT_NEAR(s[0].y1, 70, 1e-3);
    EXPECT_NEAR(s[1].x0, 98, 1e-3);
    EXPECT_NEAR(s[1].y0, 72, 1e-3);
    EXPECT_EQ(s[0].colour, 0xFF336699u);
    // The texture rectangle divides by the size minus one: u from 0 to 16/255.
    EXPECT_FLOAT_EQ(s[0].uL, 0.0f);
    EXPECT_FLOAT_EQ(s[0].uR, 16.0f / 255.0f);
    EXPECT_FLOAT_EQ(s[0].vB, 20.0f / 127.0f);
    EXPECT_FLOAT_EQ(s[1].uL, 16.0f / 255.0f);

    // A tab is four spaces with their spacing; a byte 233, a missing glyph ('D') and the
    // carriage return.
    font.Text(0, 0, "\tA");
    font.Text(0, 100, "A\xE9" "A");
    font.Text(0, 200, "ADA");
    font.Text(0, 300, "AA\rB");
    s = Sprites(m_render);
    ASSERT_EQ(s.size(), 8u);
    EXPECT_NEAR(s[0].x0, 4 * (1 + 6), 1e-3);
    EXPECT_NEAR(s[2].x0, 11, 1e-3);       // 233 moved nothing
    EXPECT_NEAR(s[4].x0, 11 + 1, 1e-3);   // 'D' advanced by the spacing only
    EXPECT_NEAR(s[7].x1, -2 + 16, 1e-3);  // back at x, left offset 2 (clipped at the left edge)
    EXPECT_FLOAT_EQ(font.GetTextWidth("\t"), 0.0f);
    EXPECT_FLOAT_EQ(font.GetCharWidth(233), 0.0f);
    EXPECT_FLOAT_EQ(font.GetCharWidth(' '), 6.0f);
    EXPECT_FLOAT_EQ(font.GetCharWidth('A'), 10.0f);
    EXPECT_FLOAT_EQ(font.GetTextWidth("A B\n"), 11 + 7 + 10);
    EXPECT_FLOAT_EQ(font.GetTextWidth(nullptr), 0.0f);

    // Scales apply to every step.
    font.m_fScaleX = 2.0f;
    font.m_fScaleY = 3.0f;
    font.Text(10, 10, "BA");
    s = Sprites(m_render);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_NEAR(s[0].x0, 10 - 4, 1e-3);
    EXPECT_NEAR(s[0].y1, 10 + 60, 1e-3);
    EXPECT_NEAR(s[1].x0, 10 + 20, 1e-3);
    EXPECT_FLOAT_EQ(font.GetCharWidth('A'), 20.0f);

    // One batch for a whole text; formatted text is cut, never overrun.
    font.m_fScaleX = 0.01f; // every glyph stays on the screen
    font.m_fScaleY = 1.0f;
    const std::string longText(3000, 'A');
    font.TextF(0, 0, "%s", longText.c_str());
    const std::vector<zrtest::tRecordedBatch> batches = m_render.TakeBatches();
    size_t sprites = 0;
    for (const auto& b : batches)
        sprites += b.RenderVertices().size() / 4;
    EXPECT_EQ(sprites, 1279u);
    font.TextF(0, 0, nullptr);
    EXPECT_TRUE(Sprites(m_render).empty());
}

TEST_F(Font, CheckBreaksAtTheLastSpace)
{
    tFontFile file;
    file.records.clear();
    for (int c = 'a'; c <= 'z'; ++c)
        file.records.push_back({c, 0, 0, 0, 10});
    Write("Fonts\\test.fnt", file.Bytes());
    cFont font;
    ASSERT_EQ(font.Load("Fonts\\test.fnt"), 1);
    int position = -1;
    // Widths without spacing: five letters are 50, the space 6.
    EXPECT_EQ(font.Check("hello world", 80.0f, &position), 0);
    EXPECT_EQ(position, 5);
    EXPECT_EQ(font.Check("helloworld", 80.0f, &position), 0);
    EXPECT_EQ(position, 8);
    EXPECT_EQ(font.Check("hello world", 106.0f, &position), 1);
    EXPECT_EQ(position, 11);
    EXPECT_EQ(font.Check("", 0.0f, &position), 1);
    EXPECT_EQ(position, 0);
}

// The measure that also gives the width of the part before the break: the same answer and break
// as Check, and exactly GetTextWidth's number for that part, over random texts (spaces, bytes
// without a glyph, control bytes), widths, spacings and scales.
TEST(FontCheck, PartWidthIsGetTextWidthOfThePartBeforeTheBreak)
{
    const unsigned seed = 6507;
    std::printf("seed %u\n", seed);
    std::mt19937 rng(seed);
    cFont font;
    for (int c = FONT_FIRST_CHAR; c <= FONT_LAST_CHAR; ++c)
        font.m_glyphs[c - FONT_FIRST_CHAR].width = uint8_t(c % 7 == 0 ? 0 : 3 + c % 11);
    const float spacings[] = {0.0f, 1.0f, 0.37f, -0.5f};
    const float scales[] = {1.0f, 0.4f, 0.4f * 1.6f, 0.713f};
    std::uniform_int_distribution<int> length(0, 300), byte(1, 255), kind(0, 9), limit(0, 400);
    for (int round = 0; round < 2000; ++round)
    {
        font.m_fSpaceWidth = float(1 + round % 6);
        font.m_fSpacing = spacings[round % 4];
        font.m_fScaleX = scales[(round / 4) % 4];
        std::string text;
        for (int n = length(rng); n > 0; --n)
        {
            const int k = kind(rng);
            text += char(k < 3 ? ' ' : k < 8 ? 'a' + byte(rng) % 26 : byte(rng));
        }
        const float width = float(limit(rng)) * 0.75f;
        int position = -7, plainPosition = -7;
        float part = -1.0f;
        const int fits = font.Check(text.c_str(), width, &position, &part);
        ASSERT_EQ(fits, font.Check(text.c_str(), width, &plainPosition)) << round;
        ASSERT_EQ(position, plainPosition) << round;
        ASSERT_GE(position, 0);
        ASSERT_LE(size_t(position), text.size());
        const std::string before = text.substr(0, size_t(position));
        const float expected = font.GetTextWidth(before.c_str());
        ASSERT_EQ(std::memcmp(&part, &expected, sizeof part), 0)
            << round << ": " << part << " against " << expected;
    }
}

TEST_F(Font, TextInTheWorld)
{
    Write("Fonts\\test.fnt", tFontFile().Bytes());
    cFont font;
    ASSERT_EQ(font.Load("Fonts\\test.fnt"), 1);
    cCamera camera;
    camera.SetProjection(90.0f, 0.75f, 1.0f, 0.1f, 1000.0f);
    m_render.m_camera = camera;
    font.m_fSize3D = 10.0f;
    font.Text3D(cVector3(0, 0, 10), "A");
    font.Text3D(cVector3(0, 0, 20), "A");
    font.Text3D(cVector3(0, 0, -5), "A"); // behind the camera
    font.TextF3D(0, 0, 0.05f, "%s", "A"); // in front of the near plane
    font.Char3D(cVector3(0, 0, 10), 'A');
    font.Char3D(cVector3(0, 0, 10), ' ');
    EXPECT_FLOAT_EQ(font.m_fScaleX, 1.0f);
    EXPECT_FLOAT_EQ(font.m_fScaleY, 1.0f);
    const std::vector<tSprite> s = Sprites(m_render);
    ASSERT_EQ(s.size(), 3u);
    // The screen's centre; at twice the distance half the size.
    EXPECT_NEAR(s[0].x0, 320, 1e-3);
    EXPECT_NEAR(s[0].y0, 240, 1e-3);
    const float near = s[0].x1 - s[0].x0, far = s[1].x1 - s[1].x0;
    EXPECT_NEAR(near, 16.0f * 10.0f / 10.0f, 1e-3);
    EXPECT_NEAR(far * 2.0f, near, 1e-3);
    EXPECT_NEAR((s[0].y1 - s[0].y0), 20.0f * 10.0f / (10.0f * 0.75f), 1e-3);
    // Off to the right and up: x = (vx / (vz tanX) + 1) W / 2, y = H / 2 (1 - vy / (vz tanY)).
    font.Text3D(cVector3(5, 3, 10), "A");
    const std::vector<tSprite> t = Sprites(m_render);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_NEAR(t[0].x0, (5.0f / 10.0f + 1.0f) * 320.0f, 1e-3);
    EXPECT_NEAR(t[0].y0, 240.0f * (1.0f - 3.0f / (10.0f * 0.75f)), 1e-3);
}

// --- the generated fonts of the build's data ---

namespace
{
const char* const kFonts[] = {"fontsmall", "fontlarge", "verdanafont10_16", "verdanafont21_32", "stencilfont10_16",
                              "stencilfont21_32"};
}

TEST(GeneratedFonts, EveryFontLoadsAndItsGlyphsStayInTheirCells)
{
    cFileManager* saved = g_fileManager;
    cFileManager files(".zip", 2, ".kelto");
    files.AddHomeDirectory(ZR_DEMO_DATA);
    g_fileManager = &files;
    SetScriptFileReader(ReadGameFile);
    {
        shadertest::cManagerScope shaders;
        ASSERT_EQ(shaders->ExecuteScript("Shaders\\ui.script"), 1);
        for (const char* name : kFonts)
        {
            SCOPED_TRACE(name);
            cFont font;
            ASSERT_EQ(font.Load((std::string("Fonts\\") + name + ".fnt").c_str()), 1);
            EXPECT_STREQ(shaders->GetShader(font.m_nShader)->m_name, name);
            EXPECT_EQ(font.m_nTextureWidth, 256);
            EXPECT_FLOAT_EQ(font.m_fSpacing, 1.0f);
            EXPECT_FLOAT_EQ(font.m_fLineGap, 2.0f);
            EXPECT_GT(font.m_fSpaceWidth, 0.0f);
            cTexture reader;
            uint32_t* atlas = reader.LoadTga((std::string("Fonts\\") + name + ".tga").c_str());
            ASSERT_NE(atlas, nullptr);
            ASSERT_EQ(reader.m_nOriginalWidth, 256);
            // Which texel belongs to which glyph's cell.
            std::vector<int> owner(256 * 256, -1);
            int glyphs = 0;
            for (int c = 33; c <= 127; ++c)
            {
                const tFontGlyph& g = font.m_glyphs[c - 33];
                if (!g.width)
                    continue;
                ++glyphs;
                for (int y = g.y; y < g.y + int(font.m_fCellHeight); ++y)
                    for (int x = g.x; x < g.x + int(font.m_fCellWidth); ++x)
                    {
                        ASSERT_TRUE(x < 256 && y < 256);
                        EXPECT_EQ(owner[size_t(y * 256 + x)], -1) << "cells overlap";
                        owner[size_t(y * 256 + x)] = c;
                    }
            }
            EXPECT_GE(glyphs, 94);
            int outside = 0;
            std::vector<int> covered(128, 0);
            for (int i = 0; i < 256 * 256; ++i)
                if (atlas[i] >> 24)
                {
                    if (owner[size_t(i)] < 0)
                        ++outside;
                    else
                        ++covered[size_t(owner[size_t(i)])];
                }
            EXPECT_EQ(outside, 0);
            // A quad reaches up to a texel into the next cell (the coordinates' divisor is the
            // size minus one), so a cell's first column is empty unless its glyph spans the whole
            // cell: no stray mark after the glyph before it.
            for (int c = 33; c <= 127; ++c)
            {
                const tFontGlyph& g = font.m_glyphs[c - 33];
                if (!g.width)
                    continue;
                auto columnCovered = [&](int x)
                {
                    for (int y = g.y; y < g.y + int(font.m_fCellHeight); ++y)
                        if (atlas[y * 256 + x] >> 24)
                            return true;
                    return false;
                };
                if (columnCovered(g.x))
                {
                    EXPECT_TRUE(columnCovered(g.x + int(font.m_fCellWidth) - 1))
                        << char(c) << " touches its cell's first column with room to its right";
                }
            }
            for (int c : {'A', 'g', 'W', '@', '|', '.'})
                EXPECT_GT(covered[size_t(c)], 0) << char(c);
            safe_free(atlas, __FILE__, __LINE__, "test");
        }
    }
    SetScriptFileReader(nullptr);
    g_fileManager = saved;
}

// "Hello" in the small font on llvmpipe: covered pixels only inside the glyph rectangles the
// queue holds.
TEST(GeneratedFonts, HelloOnLlvmpipe)
{
    rendertest::cWorkingFolder folder;
    zrtest::cGLWindow window(160, 64);
    cRenderDX* r = new cRenderDX();
    texturetest::SetRenderRecords(*r, 64u << 20);
    r->m_config.nWidth = 160;
    r->m_config.nHeight = 64;
    r->m_config.nMinFilter = r->m_config.nMagFilter = 1;
    r->m_caps.bCanRenderWindowed = 1;
    r->m_caps.nMaxSimultaneousTextures = 2;
    cRender* savedRender = render;
    render = r;
    ASSERT_EQ(r->Init(window.Handle()), 1) << r->m_szError;
    cFileManager* savedFiles = g_fileManager;
    auto* files = new cFileManager(".zip", 2, ".kelto");
    files->AddHomeDirectory(ZR_DEMO_DATA);
    g_fileManager = files;
    SetScriptFileReader(ReadGameFile);
    cTextureManager* savedTextures = textureManager;
    textureManager = new cTextureManager();
    {
        shadertest::cManagerScope shaders(1);
        ASSERT_EQ(shaders->ExecuteScript("Shaders\\ui.script"), 1);
        cFont font;
        ASSERT_EQ(font.Load("Fonts\\fontsmall.fnt"), 1);
        ASSERT_NE(textureManager->GetTextureIndex("Fonts\\fontsmall.tga"), -1);
        EXPECT_TRUE(textureManager->GetTexture(textureManager->GetTextureIndex("Fonts\\fontsmall.tga"))->IsLoaded());
        // Around a device reset the shaders give their textures back and load them again.
        shaders->PreReset();
        shaders->Reset();
        const int atlas = textureManager->GetTextureIndex("Fonts\\fontsmall.tga");
        ASSERT_NE(atlas, -1);
        EXPECT_TRUE(textureManager->GetTexture(atlas)->IsLoaded());
        EXPECT_NE(textureManager->GetDXTexture(atlas), nullptr);
        ASSERT_NE(shaders->GetShader(font.m_nShader), nullptr);
        r->BeginFrame(0xFF000000);
        font.Text(20.0f, 20.0f, "Hello");
        // The five sprites of the queue, in pixels.
        ASSERT_EQ(r->m_nVertices, 20);
        std::vector<tRenderRect> rects;
        const auto* v = reinterpret_cast<const tRenderVertex*>(r->m_pVB);
        for (int i = 0; i < 20; i += 4)
        {
            auto px = [&](float x) { return x * 160.0f / r->m_camera.m_fPlaneWidth + 80.0f; };
            auto py = [&](float y) { return 32.0f - y * 64.0f / r->m_camera.m_fPlaneHeight; };
            rects.push_back(tRenderRect{px(v[i].x), py(v[i].y), px(v[i + 2].x), py(v[i + 2].y)});
        }
        r->Flush();
        std::vector<uint8_t> pixels;
        int w = 0, h = 0;
        r->d3dd->ReadRenderTarget(pixels, &w, &h);
        r->EndFrame(0);
        ASSERT_EQ(w, 160);
        int covered = 0, outside = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const uint8_t* p = &pixels[size_t(y * w + x) * 4];
                if (p[0] < 16 && p[1] < 16 && p[2] < 16)
                    continue;
                ++covered;
                bool inside = false;
                for (const tRenderRect& rc : rects)
                    inside |= x + 0.5f >= rc.x0 - 0.5f && x + 0.5f <= rc.x1 + 0.5f && y + 0.5f >= rc.y0 - 0.5f &&
                              y + 0.5f <= rc.y1 + 0.5f;
                outside += !inside;
            }
        EXPECT_GT(covered, 40);
        EXPECT_EQ(outside, 0);

        // The menus' captions, in their font at their scale with bilinear filtering: nothing is
        // drawn past the last glyph (a sliver of the atlas's next glyph used to show a few pixels
        // after a closing "e" or "s").
        cFont caption;
        ASSERT_EQ(caption.Load("Fonts\\stencilfont21_32.fnt"), 1);
        caption.m_fScaleX = caption.m_fScaleY = 0.8f;
        r->SetFilters(2, 2, 0);
        for (const char* text : {"Rename", "Profiles", "Select Profile"})
        {
            SCOPED_TRACE(text);
            r->BeginFrame(0xFF000000);
            caption.Text(10.0f, 20.0f, text);
            r->Flush();
            r->d3dd->ReadRenderTarget(pixels, &w, &h);
            r->EndFrame(0);
            const int end = int(10.0f + caption.GetTextWidth(text)) + 2;
            int drawn = 0, past = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                {
                    const uint8_t* p = &pixels[size_t(y * w + x) * 4];
                    if (p[0] < 16 && p[1] < 16 && p[2] < 16)
                        continue;
                    ++drawn;
                    past += x >= end;
                }
            EXPECT_GT(drawn, 60);
            EXPECT_EQ(past, 0);
        }
    }
    for (int i = 0; i < TEXTUREMANAGER_MAX_TEXTURES; ++i)
        while (textureManager->m_texture[i])
            textureManager->Delete(i);
    delete textureManager;
    textureManager = savedTextures;
    SetScriptFileReader(nullptr);
    g_fileManager = savedFiles;
    delete files;
    r->Close();
    delete r;
    render = savedRender;
}
