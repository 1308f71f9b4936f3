// The menus' skin under "Textures\Menu\": one small texture per skin shader. A nine-piece frame
// set is nine tiles that make one framed box (a light rim on the outer edges, a flat centre);
// every set and every single picture has its own tint, so that a screenshot or a pixel test
// tells the states and the pieces apart.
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
    int size; // tile size in texels
    bool set; // nine tiles name_0 .. name_8
};

// Every name the menu hosts ask the shader manager for, in a fixed order (the tint index).
const tSkinEntry kSkin[] = {
    {"slidebarleft", 32, false},
    {"slidebarright", 32, false},
    {"slidebarcursor", 32, false},
    {"hpipe", 8, false},
    {"scrollbarup", 32, false},
    {"scrollbardown", 32, false},
    {"scrollbarcursor", 32, false},
    {"vpipe", 8, false},
    {"checkboxclear", 32, false},
    {"checkboxchecked", 32, false},
    {"radionormal", 32, true},
    {"radioselect", 32, true},
    {"radioaction", 32, true},
    {"buttoninactive", 32, true},
    {"buttonactive", 32, true},
    {"smallbutton", 32, true},
    {"smallbuttonactive", 32, true},
    {"input", 16, true},
    {"inputsel", 16, true},
    {"tabinactive", 16, true},
    {"tab", 16, true},
    {"windowlight", 32, true},
    {"windowdark", 32, true},
    {"cursor", 32, false},
    {"MenuLaserRay", 32, false},
    {"combosquare", 16, false},
    {"bubble", 8, true},
    {"infopad", 32, true},
    {"infopadscreen", 16, true},
    {"logo_a", 16, false},
    {"logo_b", 16, false},
    {"logo_c", 16, false},
    {"infopadjointup", 16, false},
    {"infopadjointdown", 16, false},
    {"speakerhole", 4, false},
    {"vee", 32, false},
    {"vardel", 256, false},
    {"bkgr1", 256, false},
    {"bkgr2", 256, false},
    {"bkgr3", 256, false},
    {"bkgr4", 256, false},
    {"display", 32, true},
    {"readybuttoninactive", 32, true},
    {"readybuttonactive", 32, true},
    {"menudark", 4, false},
    {"locked", 64, false},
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
} // namespace

uint32_t MenuSkinTint(int index)
{
    // Hues a golden angle apart, so that neighbours in the table never look alike.
    const double h = std::fmod(index * 137.508, 360.0) / 60.0, v = 0.85, s = 0.7;
    const double c = v * s, x = c * (1 - std::fabs(std::fmod(h, 2.0) - 1)), m = v - c;
    double r = 0, g = 0, b = 0;
    switch (int(h))
    {
    case 0:
        r = c, g = x;
        break;
    case 1:
        r = x, g = c;
        break;
    case 2:
        g = c, b = x;
        break;
    case 3:
        g = x, b = c;
        break;
    case 4:
        r = x, b = c;
        break;
    default:
        r = c, b = x;
        break;
    }
    return Pack(255, int(std::lround((r + m) * 255)), int(std::lround((g + m) * 255)),
                int(std::lround((b + m) * 255)));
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
            uint32_t colour = tint;
            if (std::string(e.name) == "menudark")
                colour = 0x80000000u; // the dimming under the top dialog: half-clear black
            out.push_back({base + ".tga", Flat(e.size, colour), layout});
            continue;
        }
        for (int cell = 0; cell < 9; ++cell)
        {
            // The centre is the tint itself; the rim a lighter line of it.
            tImage im = Flat(e.size, tint);
            if (cell != 4)
                Rim(im, cell, Pack(255, 0xF0, 0xF0, 0xF0));
            out.push_back({base + "_" + std::to_string(cell) + ".tga", im, layout});
        }
    }
    // The credits' picture: one 512 x 512 gradient (red across, green down, blue falling along
    // the diagonal) cut into four 256 x 256 quarters, "credit1" top left to "credit4" bottom
    // right, so that every quarter and every place in it has its own colour.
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
                im.texels[size_t(y) * 256 + size_t(x)] = Pack(255, 32 + gx * 3 / 8, 32 + gy * 3 / 8, 224 - (gx + gy) * 3 / 16);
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
