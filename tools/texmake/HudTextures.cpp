// The head-up display's textures under "Textures\Hud\": the cross-hair sheet, the body-status
// icon, the nine pieces of the panel frame, the notebook icon and the capture-the-flag icons.
// Flat colours throughout, so a screenshot tells the pieces apart; the panel's pieces make one
// framed panel: a light rim with a dark inner line and rounded corners around a dim see-through
// fill.
#include "TexMaker.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace texmake
{
namespace
{
uint32_t Argb(int a, int r, int g, int b)
{
    auto c = [](int v) { return uint32_t(std::clamp(v, 0, 255)); };
    return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

tImage Blank(int w, int h)
{
    tImage im;
    im.width = w;
    im.height = h;
    im.texels.assign(size_t(w) * size_t(h), 0);
    return im;
}

void Fill(tImage& im, int x0, int y0, int x1, int y1, uint32_t colour)
{
    for (int y = std::max(0, y0); y < std::min(im.height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(im.width, x1); ++x)
            im.texels[size_t(y) * size_t(im.width) + size_t(x)] = colour;
}

// The pieces of the cross-hair styles in texels (left, top, right, bottom): style 0's upper,
// left, lower and right arms, then the upper-left, upper-right, lower-right and lower-left
// corners of styles 2 and 3.
const int kPieces[3][4][4] = {
    {{62, 10, 68, 58}, {4, 58, 58, 64}, {62, 68, 68, 116}, {72, 58, 126, 64}},
    {{6, 132, 58, 184}, {72, 132, 124, 184}, {72, 200, 124, 252}, {6, 200, 58, 252}},
    {{144, 18, 184, 58}, {200, 18, 240, 58}, {200, 72, 240, 112}, {144, 72, 184, 112}},
};
} // namespace

uint32_t CrossHairPieceColour(int style, int piece)
{
    const int s = style == 0 ? 0 : style - 1; // styles 0, 2, 3
    return Argb(255, 250 - 90 * s, 40 + 60 * piece, 40 + 90 * s);
}

uint32_t HudPanelRimColour()
{
    return Argb(255, 170, 185, 200);
}

uint32_t HudPanelLineColour()
{
    return Argb(255, 20, 25, 35);
}

uint32_t HudPanelFillColour()
{
    return Argb(200, 24, 34, 48);
}

namespace
{
tImage CrossHairSheet()
{
    tImage im = Blank(256, 256);
    const int styles[3] = {0, 2, 3};
    for (int s = 0; s < 3; ++s)
        for (int p = 0; p < 4; ++p)
        {
            const int* r = kPieces[s][p];
            const uint32_t colour = CrossHairPieceColour(styles[s], p);
            if (s == 0)
            {
                Fill(im, r[0], r[1], r[2], r[3], colour);
                continue;
            }
            // A corner: two bars along the piece's outer edges, a quarter of it thick.
            const int t = (r[2] - r[0]) / 4;
            const bool left = p == 0 || p == 3, top = p == 0 || p == 1;
            Fill(im, r[0], top ? r[1] : r[3] - t, r[2], top ? r[1] + t : r[3], colour);
            Fill(im, left ? r[0] : r[2] - t, r[1], left ? r[0] + t : r[2], r[3], colour);
        }
    return im;
}

// A body in the left 27 columns, white so the health tint shows; a red block right of it that
// only a wrong texture rectangle would show.
tImage Status()
{
    tImage im = Blank(64, 64);
    const uint32_t white = Argb(255, 255, 255, 255);
    for (int y = 2; y < 14; ++y)
        for (int x = 7; x < 20; ++x)
        {
            const int dx = 2 * x - 26, dy = 2 * y - 15;
            if (dx * dx + dy * dy <= 144)
                im.texels[size_t(y) * 64 + size_t(x)] = white;
        }
    Fill(im, 6, 15, 21, 38, white); // torso
    Fill(im, 1, 16, 5, 36, white);  // arms
    Fill(im, 22, 16, 26, 36, white);
    Fill(im, 7, 38, 12, 63, white); // legs
    Fill(im, 15, 38, 20, 63, white);
    Fill(im, 27, 0, 64, 64, Argb(255, 255, 0, 0));
    return im;
}

// Piece p of the panel (row p / 3, column p % 3: corners, edges and the middle). Each texel is
// coloured by its inset, its distance in texels from the panel's outer outline: outside it
// clear, then the rim, the inner line and the fill. A corner's outline is a quarter circle of
// kCapsuleRadius about a point that far in from the piece's outer corner.
tImage Capsule(int piece)
{
    const int size = 32;
    const int row = piece / 3, column = piece % 3;
    tImage im = Blank(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            // Texel centres measured from the outer sides this piece has.
            const double cx = x + 0.5, cy = y + 0.5;
            const double fromLeft = column == 0 ? cx : 1e9, fromRight = column == 2 ? size - cx : 1e9;
            const double fromTop = row == 0 ? cy : 1e9, fromBottom = row == 2 ? size - cy : 1e9;
            const double across = std::min(fromLeft, fromRight), down = std::min(fromTop, fromBottom);
            double inset = std::min(across, down);
            if (across < kCapsuleRadius && down < kCapsuleRadius)
            {
                const double dx = kCapsuleRadius - across, dy = kCapsuleRadius - down;
                inset = kCapsuleRadius - std::sqrt(dx * dx + dy * dy);
            }
            uint32_t texel = 0;
            if (inset >= 5.0)
                texel = HudPanelFillColour();
            else if (inset >= 4.0)
                texel = HudPanelLineColour();
            else if (inset >= 0.0)
                texel = HudPanelRimColour();
            im.texels[size_t(y) * size_t(size) + size_t(x)] = texel;
        }
    return im;
}

// A closed notebook: a brown cover, a light page edge on the right, a band across.
tImage NoteBook()
{
    tImage im = Blank(64, 64);
    Fill(im, 10, 6, 54, 58, Argb(255, 150, 96, 40));
    Fill(im, 50, 8, 54, 56, Argb(255, 240, 236, 220));
    Fill(im, 10, 28, 50, 34, Argb(255, 70, 40, 20));
    Fill(im, 18, 12, 42, 22, Argb(255, 230, 220, 180));
    return im;
}

// A flag on a pole: the pole on the left, the cloth to the right and up, so a mirrored drawing
// shows.
tImage Flag(int r, int g, int b, bool star)
{
    tImage im = Blank(32, 32);
    Fill(im, 4, 2, 7, 30, Argb(255, 200, 200, 200));
    Fill(im, 7, 3, 28, 16, Argb(255, r, g, b));
    if (star)
        Fill(im, 10, 6, 15, 11, Argb(255, 255, 255, 255));
    return im;
}
// A portrait for the team panel: a head of its own skin and hair colours on a coloured ground,
// eyes and mouth, so each character tells itself apart.
tImage Face(int ground, int skin, int hair)
{
    tImage im = Blank(32, 32);
    auto rgb = [](int c) { return Argb(255, c >> 16 & 0xFF, c >> 8 & 0xFF, c & 0xFF); };
    Fill(im, 0, 0, 32, 32, rgb(ground));
    for (int y = 4; y < 30; ++y)
        for (int x = 6; x < 26; ++x)
        {
            const int dx = 2 * x - 31, dy = 2 * y - 33;
            if (dx * dx * 169 + dy * dy * 100 <= 169 * 100 * 4)
                im.texels[size_t(y) * 32 + size_t(x)] = rgb(skin);
        }
    Fill(im, 7, 3, 25, 9, rgb(hair));
    Fill(im, 11, 14, 14, 17, rgb(0x202020));
    Fill(im, 18, 14, 21, 17, rgb(0x202020));
    Fill(im, 12, 23, 20, 25, rgb(0x802020));
    return im;
}
} // namespace

std::vector<tMadeTexture> HudTextures()
{
    std::vector<tMadeTexture> list;
    const tTgaLayout rleTop32{32, true, true, ""};
    list.push_back({"Textures\\Hud\\crosshair.tga", CrossHairSheet(), rleTop32});
    list.push_back({"Textures\\Hud\\status.tga", Status(), rleTop32});
    for (int i = 0; i < 9; ++i)
        list.push_back(
            {"Textures\\Hud\\hudcapsule_" + std::to_string(i) + ".tga", Capsule(i), rleTop32});
    list.push_back({"Textures\\Hud\\infopadicon.tga", NoteBook(), rleTop32});
    list.push_back({"Textures\\Hud\\ctfspecops.tga", Flag(60, 170, 30, true), rleTop32});
    list.push_back({"Textures\\Hud\\ctftangos.tga", Flag(210, 80, 40, false), rleTop32});
    // White, so the HUD's tint gives the carrier its team's colour.
    list.push_back({"Textures\\Hud\\ctfflagcarrier.tga", Flag(255, 255, 255, false), rleTop32});
    // The demo characters' portraits ("shaderFace" of the game data).
    const struct
    {
        const char* name;
        int ground, skin, hair;
    } faces[] = {{"face_varro", 0x3A5A40, 0xE0B090, 0x302010},
                 {"face_trooper", 0x2F4F6F, 0xC89070, 0x101010},
                 {"face_scout", 0x506030, 0xF0C8A0, 0xA07030},
                 {"face_gunman", 0x6A2A2A, 0xB07850, 0x202020},
                 {"face_lookout", 0x5A4A2A, 0xD8A880, 0x505050},
                 {"face_amrein", 0x40506A, 0xF0D0B8, 0xC0A060}};
    for (const auto& f : faces)
        list.push_back({std::string("Textures\\Hud\\") + f.name + ".tga",
                        Face(f.ground, f.skin, f.hair), rleTop32});
    return list;
}
} // namespace texmake
