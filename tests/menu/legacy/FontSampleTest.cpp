// The options box's font sample pictures: how a sample is composed from a font atlas (a made-up
// atlas whose cells hold known patterns), and the ten pictures the build makes from the menus'
// fonts (32 x 32, uncompressed, with something drawn in each).
#include "TexMaker.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
using texmake::tAtlasCell;
using texmake::tImage;

// A 64 x 64 atlas of 8 x 8 cells: 'A' fully covered, 'a' covered in its left half, 'b' with one
// quarter-covered 2 x 2 block per row pair (alpha 200 on one texel of four).
struct tTestAtlas
{
    tImage atlas;
    std::vector<tAtlasCell> cells = std::vector<tAtlasCell>(128);
    tTestAtlas()
    {
        atlas.width = atlas.height = 64;
        atlas.texels.assign(64 * 64, 0x00FFFFFFu);
        cells['A'] = {0, 0, true};
        cells['a'] = {8, 0, true};
        cells['b'] = {16, 0, true};
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
            {
                atlas.texels[size_t(y * 64 + x)] = 0xFFFFFFFFu;
                if (x < 4)
                    atlas.texels[size_t(y * 64 + 8 + x)] = 0xFFFFFFFFu;
                if (x % 2 == 0 && y % 2 == 0)
                    atlas.texels[size_t(y * 64 + 16 + x)] = 0xC8FFFFFFu;
            }
    }
};

uint32_t Alpha(const tImage& i, int x, int y)
{
    return i.texels[size_t(y * i.width + x)] >> 24;
}
} // namespace

// Placement and shrinking: the text centred at full size when it fits, halved (each texel the
// mean of four) when it does not; a character without a cell leaves its place empty.
TEST(FontSample, ComposedFromTheAtlasCells)
{
    const tTestAtlas t;
    const struct
    {
        const char* text;
        int size;
        int left, top, w;               // where each character's box begins, its width
        std::vector<uint32_t> firstRow; // alphas along the row `top`, from `left`
    } cases[] = {
        {"Aa",
         32,
         8,
         12,
         8,
         {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0}},
        {"Aa", 8, 0, 2, 4, {255, 255, 255, 255, 255, 255, 0, 0}},
        {"b", 4, 0, 0, 4, {50, 50, 50, 50}},
        {"Ab", 8, 0, 2, 4, {255, 255, 255, 255, 50, 50, 50, 50}},
        {"A?", 16, 0, 4, 8, {255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.size));
        const tImage s = texmake::LegacyFontSample(t.atlas, 8, 8, t.cells, c.text, c.size);
        ASSERT_EQ(s.width, c.size);
        ASSERT_EQ(s.height, c.size);
        for (size_t i = 0; i < c.firstRow.size(); ++i)
            EXPECT_EQ(Alpha(s, c.left + int(i), c.top), c.firstRow[i]) << i;
        // Nothing above the text, and every texel white.
        for (int x = 0; x < c.size && c.top > 0; ++x)
            EXPECT_EQ(Alpha(s, x, c.top - 1), 0u) << x;
        for (uint32_t texel : s.texels)
            EXPECT_EQ(texel & 0x00FFFFFFu, texel ? 0x00FFFFFFu : 0u);
    }
}

// The ten samples the build makes: 32 x 32 uncompressed 32-bit pictures, each with a text drawn
// (some texels covered, most of the picture clear).
TEST(FontSample, TheBuildMakesTheTenSamples)
{
    const char* names[10] = {
        "basefontsample_a", "basefontsample_b", "font1sample_a", "font1sample_b", "font2sample_a",
        "font2sample_b",    "font3sample_a",    "font3sample_b", "font4sample_a", "font4sample_b"};
    for (const char* name : names)
    {
        SCOPED_TRACE(name);
        const std::string path = std::string(ZR_DEMO_DATA) + "/Textures/Legacy/" + name + ".tga";
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in.good());
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
        ASSERT_EQ(bytes.size(), 18u + 32u * 32u * 4u);
        EXPECT_EQ(bytes[2], 2); // uncompressed true colour
        EXPECT_EQ(bytes[16], 32);
        EXPECT_EQ(bytes[12] | bytes[13] << 8, 32);
        int covered = 0;
        for (size_t i = 18; i < bytes.size(); i += 4)
            covered += bytes[i + 3] > 128;
        EXPECT_GT(covered, 20);
        EXPECT_LT(covered, 32 * 32 / 2);
    }
}
