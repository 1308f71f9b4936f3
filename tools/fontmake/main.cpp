// fontmake: rasterises the game's bitmap fonts from DejaVu with FreeType: for each font a 256 x 256
// 32-bit TGA atlas (white texels, alpha = coverage) and the ".fnt" file that describes it, plus
// the DejaVu copyright beside them; and from those atlases the older options box's ten font
// samples under "Textures/Legacy".
//
//     fontmake FONT_FOLDER LICENSE_FILE OUTPUT_FOLDER     "Fonts/..." under the output folder
//
// One cell per character 33..127, row-major. The pixel size starts at the cell height and goes
// down until no covered texel of any glyph falls outside its cell; a glyph with a negative left
// bearing is shifted right in its cell and the shift becomes its left offset. A glyph that leaves
// room is shifted one texel more, so the first column of its cell stays empty: the game scales
// atlas coordinates by one over the size minus one, so a quad on the right of the atlas reaches
// up to a texel into the next cell, and that column should show nothing. The output is the
// same on every run for one FreeType version.

#include "TexMaker.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
constexpr int kAtlas = 256;
constexpr int kFirst = 33, kLast = 127;
constexpr int kSpacing = 1, kLineGap = 2;

struct tFontSpec
{
    const char* file;    // the ".fnt" and ".tga" base name, also the shader's name
    const char* face;    // the TrueType file in the font folder
    int cellWidth, cellHeight;
};

const tFontSpec kFonts[] = {
    {"fontsmall", "DejaVuSansMono.ttf", 10, 16},
    {"fontlarge", "DejaVuSans.ttf", 16, 32},
    {"verdanafont10_16", "DejaVuSans.ttf", 10, 16},
    {"verdanafont21_32", "DejaVuSans.ttf", 21, 32},
    {"stencilfont10_16", "DejaVuSansCondensed-Bold.ttf", 10, 16},
    {"stencilfont21_32", "DejaVuSansCondensed-Bold.ttf", 21, 32},
};

struct tGlyph
{
    int code = 0;
    bool present = false;
    int advance = 0;
    int shift = 0; // the left offset
    int width = 0, height = 0, left = 0, top = 0;
    std::vector<uint8_t> coverage;
};

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// The glyphs at one pixel size; the number of covered texels that fall outside their cells.
int Rasterise(FT_Face face, int pixels, const tFontSpec& spec, std::vector<tGlyph>& glyphs, int* ascender)
{
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixels));
    *ascender = int((face->size->metrics.ascender + 63) >> 6);
    int clipped = 0;
    glyphs.assign(kLast - kFirst + 1, tGlyph{});
    for (int code = kFirst; code <= kLast; ++code)
    {
        tGlyph& g = glyphs[size_t(code - kFirst)];
        g.code = code;
        const FT_UInt index = FT_Get_Char_Index(face, FT_ULong(code));
        if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0)
            continue;
        const FT_GlyphSlot slot = face->glyph;
        g.present = true;
        g.advance = std::max(1, int((slot->advance.x + 32) >> 6));
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.shift = g.left < 0 ? -g.left : 0;
        g.width = int(slot->bitmap.width);
        g.height = int(slot->bitmap.rows);
        g.coverage.assign(size_t(g.width) * size_t(g.height), 0);
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x)
            {
                const uint8_t c = slot->bitmap.buffer[y * slot->bitmap.pitch + x];
                g.coverage[size_t(y * g.width + x)] = c;
                const int cx = g.shift + g.left + x, cy = *ascender - g.top + y;
                if (c && (cx < 0 || cx >= spec.cellWidth || cy < 0 || cy >= spec.cellHeight))
                    ++clipped;
            }
    }
    return clipped;
}

// A made font as the samples read it.
struct tMadeFont
{
    texmake::tImage atlas;
    std::vector<texmake::tAtlasCell> cells = std::vector<texmake::tAtlasCell>(128);
};

bool MakeFont(FT_Library library, const std::string& fontFolder, const tFontSpec& spec, const std::string& out,
              tMadeFont* made)
{
    FT_Face face = nullptr;
    const std::string path = fontFolder + "/" + spec.face;
    if (FT_New_Face(library, path.c_str(), 0, &face) != 0)
    {
        fprintf(stderr, "fontmake: cannot open %s\n", path.c_str());
        return false;
    }
    const int columns = kAtlas / spec.cellWidth;
    const int rows = (kLast - kFirst + 1 + columns - 1) / columns;
    if (rows * spec.cellHeight > kAtlas)
    {
        fprintf(stderr, "fontmake: %s: %d x %d cells overflow the atlas\n", spec.file, spec.cellWidth, spec.cellHeight);
        FT_Done_Face(face);
        return false;
    }
    std::vector<tGlyph> glyphs;
    int ascender = 0, pixels = spec.cellHeight;
    while (pixels > 4 && Rasterise(face, pixels, spec, glyphs, &ascender) > 0)
        --pixels;
    if (Rasterise(face, pixels, spec, glyphs, &ascender) > 0)
    {
        fprintf(stderr, "fontmake: %s: glyphs do not fit their cells\n", spec.file);
        FT_Done_Face(face);
        return false;
    }
    for (tGlyph& g : glyphs)
    {
        int right = -1;
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x)
                if (g.coverage[size_t(y * g.width + x)])
                    right = std::max(right, g.shift + g.left + x);
        if (right >= 0 && right + 1 < spec.cellWidth)
            ++g.shift;
    }
    int space = 0;
    if (FT_Load_Char(face, ' ', FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT) == 0)
        space = int((face->glyph->advance.x + 32) >> 6);
    FT_Done_Face(face);

    texmake::tImage atlas;
    atlas.width = atlas.height = kAtlas;
    atlas.texels.assign(size_t(kAtlas) * kAtlas, 0x00FFFFFFu);
    std::vector<uint8_t> fnt = {'S', 'F', 'N', 'T'};
    fnt.insert(fnt.end(), spec.file, spec.file + strlen(spec.file) + 1);
    for (uint32_t v : {uint32_t(spec.cellWidth), uint32_t(spec.cellHeight), uint32_t(space), uint32_t(kSpacing),
                       uint32_t(kLineGap), uint32_t(kAtlas), uint32_t(kAtlas)})
        Put32(fnt, v);
    for (const tGlyph& g : glyphs)
    {
        if (!g.present)
            continue;
        const int cell = g.code - kFirst;
        const int cellX = (cell % columns) * spec.cellWidth, cellY = (cell / columns) * spec.cellHeight;
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x)
            {
                const int cx = g.shift + g.left + x, cy = ascender - g.top + y;
                if (cx < 0 || cx >= spec.cellWidth || cy < 0 || cy >= spec.cellHeight)
                    continue;
                atlas.texels[size_t(cellY + cy) * kAtlas + size_t(cellX + cx)] =
                    uint32_t(g.coverage[size_t(y * g.width + x)]) << 24 | 0x00FFFFFFu;
            }
        made->cells[size_t(g.code)] = texmake::tAtlasCell{cellX, cellY, true};
        fnt.push_back(uint8_t(g.code));
        fnt.push_back(uint8_t(cellX));
        fnt.push_back(uint8_t(cellX >> 8));
        fnt.push_back(uint8_t(cellY));
        fnt.push_back(uint8_t(cellY >> 8));
        fnt.push_back(uint8_t(std::min(g.shift, 255)));
        fnt.push_back(uint8_t(std::min(g.advance, 255)));
    }
    made->atlas = atlas;
    const std::string base = out + "/Fonts/" + spec.file;
    return texmake::WriteFile(base + ".fnt", fnt) &&
           texmake::WriteFile(base + ".tga", texmake::EncodeTga(atlas, texmake::tTgaLayout{32, true, true, ""}));
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        fprintf(stderr, "usage: fontmake FONT_FOLDER LICENSE_FILE OUTPUT_FOLDER\n");
        return 2;
    }
    std::error_code ec;
    std::filesystem::create_directories(std::string(argv[3]) + "/Fonts", ec);
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return 1;
    bool ok = true;
    std::vector<tMadeFont> made(sizeof kFonts / sizeof kFonts[0]);
    for (size_t f = 0; f < made.size(); ++f)
        ok = ok && MakeFont(library, argv[1], kFonts[f], argv[3], &made[f]);
    FT_Done_FreeType(library);
    // The options box's font samples ("Textures/Legacy/<name>.tga", 32 x 32): for each of its
    // five font choices a heading sample (a) and a text sample (b), from the fonts made above.
    const struct
    {
        const char* name;
        size_t font;
        const char* text;
    } samples[] = {{"basefontsample_a", 5, "Aa"}, {"basefontsample_b", 3, "Aa"},
                   {"font1sample_a", 1, "Aa"},    {"font1sample_b", 0, "Aa"},
                   {"font2sample_a", 4, "Ab"},    {"font2sample_b", 2, "Ab"},
                   {"font3sample_a", 5, "Zz"},    {"font3sample_b", 2, "Zz"},
                   {"font4sample_a", 4, "Qq"},    {"font4sample_b", 0, "Qq"}};
    std::filesystem::create_directories(std::string(argv[3]) + "/Textures/Legacy", ec);
    for (const auto& sample : samples)
    {
        if (!ok)
            break;
        const tFontSpec& spec = kFonts[sample.font];
        const texmake::tImage picture = texmake::LegacyFontSample(
            made[sample.font].atlas, spec.cellWidth, spec.cellHeight, made[sample.font].cells, sample.text, 32);
        ok = texmake::WriteFile(std::string(argv[3]) + "/Textures/Legacy/" + sample.name + ".tga",
                                texmake::EncodeTga(picture, texmake::tTgaLayout{}));
    }
    std::filesystem::copy_file(argv[2], std::string(argv[3]) + "/Fonts/DEJAVU-LICENSE",
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec)
    {
        fprintf(stderr, "fontmake: cannot copy %s\n", argv[2]);
        ok = false;
    }
    return ok ? 0 : 1;
}
