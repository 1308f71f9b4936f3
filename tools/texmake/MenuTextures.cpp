// The menus' skin under "Textures\Menu\": one small texture per skin shader. A nine-piece frame
// set is nine tiles that make one framed box (a khaki rim on the outer edges, a flat centre).
// The palette is dark olive and steel with brass for what is lit, the colours the menus' text
// was chosen for. Every set and every single picture still has a tint of its own, at least 8
// apart in one channel from any other (the four background quarters share one, so that no
// seam shows), so that a screenshot or a pixel test tells the states and the pieces apart.
#include "TexMaker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace texmake
{
namespace
{
struct tSkinEntry
{
    const char* name;
    int size;        // tile size in texels
    bool set;        // nine tiles name_0 .. name_8
    uint32_t colour; // its tint, RGB
};

// Every name the menu hosts ask the shader manager for, in a fixed order (the tint index).
const tSkinEntry kSkin[] = {
    {"slidebarleft", 32, false, 0x56614A},
    {"slidebarright", 32, false, 0x5E674F},
    {"slidebarcursor", 32, false, 0xA9B27A},
    {"hpipe", 8, false, 0x566152},
    {"scrollbarup", 32, false, 0x4E5A44},
    {"scrollbardown", 32, false, 0x5E5E48},
    {"scrollbarcursor", 32, false, 0x9EA873},
    {"vpipe", 8, false, 0x60685A},
    {"checkboxclear", 32, false, 0x18201A},
    {"checkboxchecked", 32, false, 0x9DB860},
    {"radionormal", 32, true, 0x34402C},
    {"radioselect", 32, true, 0x56663A},
    {"radioaction", 32, true, 0x8C7A34},
    {"buttoninactive", 32, true, 0x3A4634},
    {"buttonactive", 32, true, 0x66773C},
    {"smallbutton", 32, true, 0x42432F},
    {"smallbuttonactive", 32, true, 0x6E7F42},
    {"input", 16, true, 0x141B12},
    {"inputsel", 16, true, 0x223020},
    {"tabinactive", 16, true, 0x2A3325},
    {"tab", 16, true, 0x4C5C36},
    {"windowlight", 32, true, 0x2C352D},
    {"windowdark", 32, true, 0x20221B},
    {"cursor", 32, false, 0xE8452C},
    {"MenuLaserRay", 32, false, 0xFF4A30},
    {"combosquare", 16, false, 0x465436},
    {"bubble", 8, true, 0x262F18},
    {"infopad", 32, true, 0x323D34},
    {"infopadscreen", 16, true, 0x0C1610},
    {"logo_a", 16, false, 0x8C8450},
    {"logo_b", 16, false, 0xA88E46},
    {"logo_c", 16, false, 0x6F7B4B},
    {"infopadjointup", 16, false, 0x666350},
    {"infopadjointdown", 16, false, 0x68705C},
    {"speakerhole", 4, false, 0x090C09},
    {"vee", 32, false, 0x8DB04E},
    {"vardel", 256, false, 0x202823},
    {"bkgr1", 256, false, 0x161C22},
    {"bkgr2", 256, false, 0x161C22},
    {"bkgr3", 256, false, 0x161C22},
    {"bkgr4", 256, false, 0x161C22},
    {"display", 32, true, 0x0C2018},
    {"readybuttoninactive", 32, true, 0x5E2C24},
    {"readybuttonactive", 32, true, 0x3F7A30},
    {"menudark", 4, false, 0x000000},
    {"locked", 64, false, 0x6A6A64},
};

uint32_t Pack(int a, int r, int g, int b)
{
    auto c = [](int v) { return uint32_t(std::clamp(v, 0, 255)); };
    return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

tImage Flat(int size, uint32_t colour)
{
    tImage im;
    im.width = im.height = size;
    im.texels.assign(size_t(size) * size_t(size), colour);
    return im;
}

// The frame rim of one tile of a nine-piece set: the outer edges of its place in the box.
void Rim(tImage& im, int cell, uint32_t colour)
{
    const int n = im.width, w = std::max(1, n / 8);
    const int col = cell % 3, row = cell / 3;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
        {
            const bool edge = (col == 0 && x < w) || (col == 2 && x >= n - w) ||
                              (row == 0 && y < w) || (row == 2 && y >= n - w);
            if (edge)
                im.texels[size_t(y) * size_t(n) + size_t(x)] = colour;
        }
}

const uint32_t kKhaki = 0xFFC8C49Au;
const uint32_t kBrass = 0xFFB89A50u;

uint32_t Mix(uint32_t a, uint32_t b, float t)
{
    auto c = [&](int shift)
    {
        const float x = float((a >> shift) & 0xFF), y = float((b >> shift) & 0xFF);
        return int(std::lround(x + (y - x) * t));
    };
    return Pack(c(24), c(16), c(8), c(0));
}

// The pointer's ray: the tint across the beam, its alpha full in the middle and falling to
// nothing at both sides (the texture's u runs across the beam), so that the added glow has no
// hard edge.
void LaserBeam(tImage& im)
{
    const int n = im.width;
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < n; ++x)
        {
            const float off = std::fabs(float(x) + 0.5f - float(n) * 0.5f) / (float(n) * 0.5f);
            const float a = off < 0.2f ? 1.0f : std::max(0.0f, 1.0f - (off - 0.2f) / 0.8f);
            uint32_t& t = im.texels[size_t(y) * size_t(n) + size_t(x)];
            t = (t & 0xFFFFFFu) | uint32_t(std::lround(a * a * 255.0f)) << 24;
        }
}

// The main menu's maker's plaque: the game's initials in brass on the tint, in a brass frame.
// The menu shows the texture's top 114 of 256 rows only, so the plaque is drawn there.
void Plaque(tImage& im)
{
    const int shown = im.height * 114 / 256;
    static const char* const kZ[7] = {"11111", "00001", "00010", "00100",
                                      "01000", "10000", "11111"};
    static const char* const kR[7] = {"11110", "10001", "10001", "11110",
                                      "10100", "10010", "10001"};
    const int n = im.width, cw = n * 9 / 256, chh = cw;
    const int left = (n - 12 * cw) / 2, top = (shown - 7 * chh) / 2;
    auto fill = [&im](int x0, int y0, int x1, int y1, uint32_t c)
    {
        for (int y = std::max(0, y0); y < std::min(im.height, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(im.width, x1); ++x)
                im.texels[size_t(y) * size_t(im.width) + size_t(x)] = c;
    };
    const int rim = std::max(1, n / 40), gap = rim * 2;
    fill(gap, gap, n - gap, gap + rim, kBrass);
    fill(gap, shown - gap - rim, n - gap, shown - gap, kBrass);
    fill(gap, gap, gap + rim, shown - gap, kBrass);
    fill(n - gap - rim, gap, n - gap, shown - gap, kBrass);
    for (int letter = 0; letter < 2; ++letter)
    {
        const char* const* rows = letter == 0 ? kZ : kR;
        const int ox = left + letter * 7 * cw;
        for (int r = 0; r < 7; ++r)
            for (int c = 0; c < 5; ++c)
                if (rows[r][c] == '1')
                    fill(ox + c * cw, top + r * chh, ox + (c + 1) * cw, top + (r + 1) * chh,
                         kBrass);
    }
}
} // namespace

uint32_t MenuCreditsColour(int x, int y)
{
    // Steel blue in the top left to olive in the bottom right, dark enough for the light text.
    return Pack(255, 22 + x * 3 / 32, 30 + y * 3 / 32, 46 - (x + y) * 3 / 128);
}

uint32_t MenuSkinTint(int index)
{
    if (index < 0 || index >= int(sizeof kSkin / sizeof kSkin[0]))
        return 0;
    return 0xFF000000u | kSkin[index].colour;
}

uint32_t MenuSkinRim(int index)
{
    return Mix(MenuSkinTint(index), kKhaki, 0.6f);
}

int MenuSkinIndex(const char* name)
{
    for (size_t i = 0; i < sizeof kSkin / sizeof kSkin[0]; ++i)
        if (std::string(kSkin[i].name) == name)
            return int(i);
    return -1;
}

std::vector<tMadeTexture> MenuTextures()
{
    std::vector<tMadeTexture> out;
    const tTgaLayout layout{32, false, false, ""};
    for (size_t i = 0; i < sizeof kSkin / sizeof kSkin[0]; ++i)
    {
        const tSkinEntry& e = kSkin[i];
        const uint32_t tint = MenuSkinTint(int(i));
        const std::string base = std::string("Textures\\Menu\\") + e.name;
        if (!e.set)
        {
            const std::string name = e.name;
            tImage im = Flat(e.size, tint);
            if (name == "menudark")
                im =
                    Flat(e.size, 0x80000000u); // the dimming under the top dialog: half-clear black
            else if (name == "MenuLaserRay")
                LaserBeam(im);
            else if (name == "vardel")
                Plaque(im);
            out.push_back({base + ".tga", im, layout});
            continue;
        }
        for (int cell = 0; cell < 9; ++cell)
        {
            // The centre is the tint itself; the rim a khaki line lighter than it.
            tImage im = Flat(e.size, tint);
            if (cell != 4)
                Rim(im, cell, MenuSkinRim(int(i)));
            out.push_back({base + "_" + std::to_string(cell) + ".tga", im, layout});
        }
    }
    // The credits' picture: one 512 x 512 dark gradient (see MenuCreditsColour) cut into four
    // 256 x 256 quarters, "credit1" top left to "credit4" bottom right, so that every quarter
    // and every place in it has its own colour.
    for (int q = 0; q < 4; ++q)
    {
        tImage im;
        im.width = im.height = 256;
        im.texels.resize(256 * 256);
        const int ox = (q % 2) * 256, oy = (q / 2) * 256;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
            {
                const int gx = ox + x, gy = oy + y;
                im.texels[size_t(y) * 256 + size_t(x)] = MenuCreditsColour(gx, gy);
            }
        out.push_back({"Textures\\Menu\\credit" + std::to_string(q + 1) + ".tga", im, layout});
    }
    // The demo mission's map picture for the notebook: a dark screen with a faint grid, the
    // outer walls in the pad's green and the rooms' inner walls with their doorways left open.
    {
        tImage im = Flat(256, Pack(255, 0x16, 0x22, 0x18));
        auto set = [&im](int x, int y, uint32_t c)
        {
            if (x >= 0 && y >= 0 && x < 256 && y < 256)
                im.texels[size_t(y) * 256 + size_t(x)] = c;
        };
        const uint32_t grid = Pack(255, 0x24, 0x3A, 0x27), wall = Pack(255, 0x6F, 0xD9, 0x6F);
        for (int i = 0; i < 256; i += 32)
            for (int k = 0; k < 256; ++k)
            {
                set(i, k, grid);
                set(k, i, grid);
            }
        auto box = [&](int x0, int y0, int x1, int y1)
        {
            for (int t = 0; t < 3; ++t)
                for (int x = x0; x <= x1; ++x)
                {
                    set(x, y0 + t, wall);
                    set(x, y1 - t, wall);
                }
            for (int t = 0; t < 3; ++t)
                for (int y = y0; y <= y1; ++y)
                {
                    set(x0 + t, y, wall);
                    set(x1 - t, y, wall);
                }
        };
        box(24, 24, 231, 231);
        for (int y = 24; y <= 231; ++y)
            if (y < 110 || y > 140)
                for (int t = 0; t < 3; ++t)
                    set(127 + t, y, wall);
        for (int x = 24; x <= 127; ++x)
            if (x < 60 || x > 90)
                for (int t = 0; t < 3; ++t)
                    set(x, 150 + t, wall);
        out.push_back({"Textures\\Menu\\demo_map.tga", im, layout});
    }
    return out;
}

std::vector<std::string> MenuSkinShaderNames()
{
    std::vector<std::string> out;
    for (const tSkinEntry& e : kSkin)
    {
        if (!e.set)
            out.push_back(e.name);
        else
            for (int cell = 0; cell < 9; ++cell)
                out.push_back(std::string(e.name) + "_" + std::to_string(cell));
    }
    return out;
}
} // namespace texmake
