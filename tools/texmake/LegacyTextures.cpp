// The pictures of the older dialog set's level map control: the tool bar's nine frame pieces,
// the zoom and floors pictures, the arrows in their two looks, and the entry-point and
// point-of-interest marks, the agents' faces, the insignia and the weapon pictures. Flat shapes
// from integer formulas, like every demo texture.

#include "TexMaker.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace texmake
{
namespace
{
tImage Blank(int side)
{
    tImage image;
    image.width = image.height = side;
    image.texels.assign(size_t(side) * size_t(side), 0u);
    return image;
}

// A filled disc of radius r (texel centres) around the middle of the image.
void Disc(tImage& image, float r, uint32_t colour)
{
    const float c = float(image.width) * 0.5f;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
        {
            const float dx = float(x) + 0.5f - c, dy = float(y) + 0.5f - c;
            if (dx * dx + dy * dy <= r * r)
                image.texels[size_t(y * image.width + x)] = colour;
        }
}

// A triangle pointing up (or down) that fills the middle of a 16 texel square.
tImage Arrow(bool up, uint32_t colour)
{
    tImage image = Blank(16);
    for (int row = 0; row < 8; ++row)
    {
        const int y = up ? 4 + row : 11 - row;
        for (int x = 7 - row; x <= 8 + row; ++x)
            image.texels[size_t(y * 16 + x)] = colour;
    }
    return image;
}
} // namespace

uint32_t LegacyToolColour(int piece)
{
    // The rim pieces (all but the centre) are light, the centre a see-through dark fill.
    return piece == 4 ? 0xC0101820u : 0xFFB8C4D0u;
}

uint32_t LegacyIconColour(int icon)
{
    static const uint32_t colours[6] = {0xFF7FB2E5u, 0xFFE5C07Fu, 0xFF4FE07Fu,
                                        0xFFF0D040u, 0xFFFFFFFFu, 0xFF8090A0u};
    return icon >= 0 && icon < 6 ? colours[icon] : 0u;
}

std::vector<tMadeTexture> LegacyTextures()
{
    std::vector<tMadeTexture> out;
    const tTgaLayout layout{32, false, false, ""};
    for (int piece = 0; piece < 9; ++piece)
    {
        char name[64];
        snprintf(name, sizeof name, "Textures\\Legacy\\toolbar_%d.tga", piece);
        tImage image = Blank(4);
        image.texels.assign(16, LegacyToolColour(piece));
        out.push_back({name, image, layout});
    }
    // Zoom: a lens with its handle; floors: three stacked slabs.
    tImage zoom = Blank(32);
    Disc(zoom, 11.0f, LegacyIconColour(0));
    for (int i = 0; i < 8; ++i)
        for (int w = 0; w < 3; ++w)
            zoom.texels[size_t((24 + i) * 32 + 22 + i + w - 1)] = LegacyIconColour(0);
    out.push_back({"Textures\\Legacy\\zoomicon.tga", zoom, layout});
    tImage floors = Blank(32);
    for (int slab = 0; slab < 3; ++slab)
        for (int y = 4 + slab * 10; y < 10 + slab * 10; ++y)
            for (int x = 3; x < 29; ++x)
                floors.texels[size_t(y * 32 + x)] = LegacyIconColour(1);
    out.push_back({"Textures\\Legacy\\planeicon.tga", floors, layout});
    out.push_back({"Textures\\Legacy\\alphaarrowup.tga", Arrow(true, LegacyIconColour(4)), layout});
    out.push_back(
        {"Textures\\Legacy\\alphaarrowdown.tga", Arrow(false, LegacyIconColour(4)), layout});
    out.push_back(
        {"Textures\\Legacy\\inactivealphaarrowup.tga", Arrow(true, LegacyIconColour(5)), layout});
    out.push_back({"Textures\\Legacy\\inactivealphaarrowdown.tga",
                   Arrow(false, LegacyIconColour(5)), layout});
    // The entry point: a green disc; a point of interest: a yellow disc.
    tImage spawn = Blank(16);
    Disc(spawn, 7.0f, LegacyIconColour(2));
    out.push_back({"Textures\\Legacy\\spawn.tga", spawn, layout});
    tImage info = Blank(16);
    Disc(info, 7.0f, LegacyIconColour(3));
    out.push_back({"Textures\\Legacy\\info.tga", info, layout});
    // The squad agents' faces for the planning list and the mission results: a disc of the
    // agent's colour on a dark ground, with a lighter face disc inside.
    const struct
    {
        const char* name;
        uint32_t colour;
    } agents[] = {{"barlow", 0xFF3A6EA5u},
                  {"ketter", 0xFFA5633Au},
                  {"imsen", 0xFF4E9A5Bu},
                  {"dalvo", 0xFF8A4FA0u},
                  {"ruun", 0xFFB0A040u}};
    for (const auto& a : agents)
    {
        tImage face = Blank(64);
        face.texels.assign(64 * 64, 0xFF202830u);
        Disc(face, 30.0f, a.colour);
        Disc(face, 16.0f, 0xFFE0B898u);
        out.push_back({std::string("Textures\\Legacy\\face_") + a.name + ".tga", face, layout});
    }
    // The insignia: light shapes on a light ring, so that the tint the player picks colours
    // them; see-through around the ring.
    const char* insignia[] = {"brannock", "anchor", "compass", "lantern",
                              "thistle",  "ripple", "acorn"};
    for (int k = 0; k < 7; ++k)
    {
        tImage badge = Blank(64);
        Disc(badge, 31.0f, 0xFFD8D8D8u);
        Disc(badge, 27.0f, 0xFF606060u);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
            {
                const int dx = x - 32, dy = y - 32;
                const int ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
                bool on = false;
                switch (k)
                {
                case 0: // a star
                    on = ax + ay < 18 && (ax < 4 || ay < 4 || ax == ay);
                    break;
                case 1:
                    on = (ax < 3 && ay < 18) || (dy > 10 && dy < 15 && ax < 14);
                    break;
                case 2:
                    on = ax + ay < 20 && (ax < 3 || ay < 3 || ax + ay > 14);
                    break;
                case 3:
                    on = ax < 9 && dy > -14 && dy < 14;
                    break;
                case 4:
                    on = dx * dx + (dy + 6) * (dy + 6) < 100 || (ax < 3 && dy < 18);
                    break;
                case 5:
                    on = (dx * dx + dy * dy) / 40 % 2 == 0 && dx * dx + dy * dy < 400;
                    break;
                default:
                    on = dx * dx + dy * dy * 2 < 220 || (ax < 10 && dy > -16 && dy < -8);
                }
                if (on)
                    badge.texels[size_t(y * 64 + x)] = 0xFFFFFFFFu;
            }
        out.push_back(
            {std::string("Textures\\Legacy\\insignia_") + insignia[k] + ".tga", badge, layout});
    }
    // The equipment box's weapon pictures (64 x 64, see-through around the shape): a flat
    // silhouette of the kind of item with the short name's first letter in the top left corner.
    const struct
    {
        const char* name;
        char letter;
        int shape; // 0 rifle, 1 pistol, 2 grenade, 3 canister, 4 charge, 5 vest
    } weapons[] = {{"m4", 'M', 0},    {"mp5", 'M', 0},      {"m9", 'M', 1},
                   {"p357", 'P', 1},  {"frag", 'F', 2},     {"flash", 'F', 3},
                   {"smoke", 'S', 3}, {"timebomb", 'T', 4}, {"vest", 'V', 5}};
    for (const auto& w : weapons)
    {
        tImage picture = Blank(64);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                if (LegacyWeaponShapeCovers(w.shape, x, y))
                    picture.texels[size_t(y * 64 + x)] = LegacyWeaponColour();
        // The letter: 3 x 5 cells of 3 texels at (4, 4).
        for (int row = 0; row < 5; ++row)
            for (int col = 0; col < 3; ++col)
                if (LegacyLetterCell(w.letter, row, col))
                    for (int dy = 0; dy < 3; ++dy)
                        for (int dx = 0; dx < 3; ++dx)
                            picture.texels[size_t((4 + row * 3 + dy) * 64 + 4 + col * 3 + dx)] =
                                0xFFFFFFFFu;
        out.push_back({std::string("Textures\\Legacy\\equip_") + w.name + ".tga", picture, layout});
        // The details window's three views at 128 texels: 1 the side the grid shows, 2 the
        // other side, 3 the item stood on end; each with the letter at twice the size.
        for (int view = 1; view <= 3; ++view)
        {
            tImage large = Blank(128);
            for (int y = 0; y < 128; ++y)
                for (int x = 0; x < 128; ++x)
                    if (LegacyWeaponViewCovers(w.shape, view, x, y))
                        large.texels[size_t(y * 128 + x)] = LegacyWeaponColour();
            for (int row = 0; row < 5; ++row)
                for (int col = 0; col < 3; ++col)
                    if (LegacyLetterCell(w.letter, row, col))
                        for (int dy = 0; dy < 6; ++dy)
                            for (int dx = 0; dx < 6; ++dx)
                                large.texels[size_t((8 + row * 6 + dy) * 128 + 8 + col * 6 + dx)] =
                                    0xFFFFFFFFu;
            char name[96];
            snprintf(name, sizeof name, "Textures\\Legacy\\weapon_%s_%d.tga", w.name, view);
            out.push_back({name, large, layout});
        }
    }
    return out;
}

bool LegacyWeaponViewCovers(int shape, int view, int x, int y)
{
    if (x < 0 || x >= 128 || y < 0 || y >= 128)
        return false;
    const int sx = x / 2, sy = y / 2;
    switch (view)
    {
    case 1:
        return LegacyWeaponShapeCovers(shape, sx, sy);
    case 2:
        return LegacyWeaponShapeCovers(shape, 63 - sx, sy);
    default:
        return LegacyWeaponShapeCovers(shape, sy, 63 - sx);
    }
}

uint32_t LegacyWeaponColour()
{
    return 0xFFB8C0C8u;
}

bool LegacyWeaponShapeCovers(int shape, int x, int y)
{
    const int dx = x - 32, dy = y - 32;
    switch (shape)
    {
    case 0: // barrel and body, stock, grip and magazine
        return (y >= 26 && y < 32 && x >= 6 && x < 60) || (y >= 24 && y < 36 && x >= 6 && x < 18) ||
               (y >= 32 && y < 46 && x >= 28 && x < 34) || (y >= 32 && y < 44 && x >= 38 && x < 43);
    case 1: // slide and grip
        return (y >= 22 && y < 30 && x >= 14 && x < 50) || (y >= 30 && y < 48 && x >= 16 && x < 25);
    case 2: // body and lever
        return dx * dx + (dy - 4) * (dy - 4) < 196 || (y >= 12 && y < 20 && x >= 30 && x < 42);
    case 3: // upright canister
        return y >= 16 && y < 54 && x >= 22 && x < 42;
    case 4: // block with a dial
        return (y >= 24 && y < 48 && x >= 10 && x < 54) && !(dx * dx + (dy - 4) * (dy - 4) < 36);
    default: // vest: body with a neck cut and armholes
        return y >= 12 && y < 56 && x >= 14 && x < 50 && !(y < 24 && x >= 26 && x < 38) &&
               !(y < 34 && (x < 19 || x >= 45));
    }
}

bool LegacyLetterCell(char letter, int row, int col)
{
    static const struct
    {
        char letter;
        const char* rows[5];
    } glyphs[] = {
        {'M', {"101", "111", "101", "101", "101"}}, {'P', {"110", "101", "110", "100", "100"}},
        {'F', {"111", "100", "110", "100", "100"}}, {'S', {"011", "100", "010", "001", "110"}},
        {'T', {"111", "010", "010", "010", "010"}}, {'V', {"101", "101", "101", "101", "010"}}};
    if (row < 0 || row >= 5 || col < 0 || col >= 3)
        return false;
    for (const auto& g : glyphs)
        if (g.letter == letter)
            return g.rows[row][col] == '1';
    return false;
}
tImage LegacyFontSample(const tImage& atlas, int cellWidth, int cellHeight,
                        const std::vector<tAtlasCell>& cells, const char* text, int size)
{
    tImage image = Blank(size);
    const int length = int(strlen(text));
    if (cellWidth <= 0 || cellHeight <= 0 || length == 0)
        return image;
    int factor = 1;
    while (length * cellWidth / factor > size || cellHeight / factor > size)
        ++factor;
    const int w = cellWidth / factor, h = cellHeight / factor;
    const int left = (size - length * w) / 2, top = (size - h) / 2;
    for (int i = 0; i < length; ++i)
    {
        const unsigned char code = static_cast<unsigned char>(text[i]);
        if (code >= cells.size() || !cells[code].present)
            continue;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                unsigned sum = 0;
                for (int dy = 0; dy < factor; ++dy)
                    for (int dx = 0; dx < factor; ++dx)
                    {
                        const int ax = cells[code].x + x * factor + dx;
                        const int ay = cells[code].y + y * factor + dy;
                        if (ax >= 0 && ax < atlas.width && ay >= 0 && ay < atlas.height)
                            sum += atlas.texels[size_t(ay * atlas.width + ax)] >> 24;
                    }
                const uint32_t alpha = sum / unsigned(factor * factor);
                image.texels[size_t((top + y) * size + left + i * w + x)] =
                    alpha << 24 | 0x00FFFFFFu;
            }
    }
    return image;
}
} // namespace texmake
