#include "TexMaker.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace texmake
{
namespace
{
uint32_t Argb(int a, int r, int g, int b)
{
    auto c = [](int v) { return uint32_t(std::clamp(v, 0, 255)); };
    return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

// A small integer hash: the same "noise" everywhere, no generator state.
int Hash(int x, int y, int seed)
{
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return int((h ^ (h >> 16)) & 0xFF);
}

// A triangle wave of period p over 0..255.
int Triangle(int v, int p)
{
    const int m = ((v % p) + p) % p;
    return m < p / 2 ? m * 510 / p : (p - m) * 510 / p;
}

tImage Make(int w, int h)
{
    tImage im;
    im.width = w;
    im.height = h;
    im.texels.resize(size_t(w) * size_t(h));
    return im;
}

uint32_t& At(tImage& im, int x, int y) { return im.texels[size_t(y) * size_t(im.width) + size_t(x)]; }

tImage Bricks()
{
    tImage im = Make(128, 128);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
        {
            const int row = y / 16;
            const int shifted = x + (row % 2) * 16;
            const int brick = shifted / 32;
            const bool mortar = y % 16 < 2 || shifted % 32 < 2;
            const int n = Hash(x, y, 1) / 16;
            if (mortar)
                At(im, x, y) = Argb(0, 150 + n, 146 + n, 138 + n);
            else
            {
                const int tone = Hash(brick, row, 2) / 6;
                At(im, x, y) = Argb(0, 150 + tone + n, 62 + tone / 2 + n, 44 + n);
            }
        }
    return im;
}

tImage Checker()
{
    tImage im = Make(128, 128);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
        {
            const bool dark = ((x / 16) + (y / 16)) % 2 != 0;
            const int n = Hash(x, y, 3) / 20;
            At(im, x, y) = dark ? Argb(0, 70 + n, 72 + n, 80 + n) : Argb(0, 190 + n, 188 + n, 178 + n);
        }
    return im;
}

tImage Crate()
{
    tImage im = Make(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            const bool frame = x < 6 || y < 6 || x >= 58 || y >= 58;
            const bool brace = std::abs(x - y) < 4 || std::abs(x + y - 63) < 4;
            const int grain = Triangle(y * 3 + Hash(x / 8, 0, 4) / 8, 24) / 8;
            const int base = frame || brace ? 120 : 160;
            At(im, x, y) = Argb(0, base + grain, base * 3 / 4 + grain, base / 3);
        }
    return im;
}

tImage Door()
{
    tImage im = Make(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            const bool panel = (x >= 8 && x < 28 && ((y >= 6 && y < 28) || (y >= 36 && y < 58))) ||
                               (x >= 36 && x < 56 && ((y >= 6 && y < 28) || (y >= 36 && y < 58)));
            const bool handle = x >= 50 && x < 54 && y >= 30 && y < 34;
            const int n = Hash(x, y, 5) / 24;
            if (handle)
                At(im, x, y) = Argb(0, 220, 200, 80);
            else
                At(im, x, y) = panel ? Argb(0, 90 + n, 60 + n, 40 + n) : Argb(0, 120 + n, 84 + n, 56 + n);
        }
    return im;
}

// One face of the sky box (px, py, pz, nx, ny, nz): an overcast grey-blue with soft cloud
// shading, the same on the four sides and the top so that no edge of the box shows, darker
// below the horizon. The shading is a sum of waves that wrap at the texture's edges.
tImage SkyFace(int face)
{
    const bool below = face == 4;
    tImage im = Make(64, 64);
    const double k = 2.0 * 3.14159265358979 / 64.0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            const double cloud = std::sin(k * (x + 2 * y)) + std::sin(k * (3 * x - y) + 1.3) +
                                 0.5 * std::sin(k * (5 * y + 2 * x) + 0.7);
            const int n = int(std::lround(cloud * 5.0));
            At(im, x, y) = below ? Argb(0, 58 + n / 2, 64 + n / 2, 70 + n / 2)
                                 : Argb(0, 124 + n, 138 + n, 153 + n);
        }
    return im;
}

tImage Water(int frame)
{
    tImage im = Make(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            const int ripple = (Triangle(x * 4 + frame * 16, 64) + Triangle(y * 4 + x + frame * 8, 48)) / 4;
            At(im, x, y) = Argb(160, 20 + ripple / 4, 60 + ripple / 2, 120 + ripple / 2);
        }
    return im;
}

tImage Glass()
{
    tImage im = Make(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            const bool streak = std::abs((x + y) % 32 - 16) < 2;
            At(im, x, y) = streak ? Argb(96, 230, 240, 250) : Argb(96, 170, 200, 210);
        }
    return im;
}

// A bullet hole in a cell of a decal atlas: a dark core, a broken rim of the struck surface
// around it whose edge the hash roughens, and clear alpha outside, so a hole lies on any wall
// without a square around it. The rim's colour is multiplied by the light map under the hole.
struct tHoleLook
{
    int rim[3];      // the struck surface's colour at the rim
    int roughness;   // 0 .. 100: how far the rim's edge wanders
    int rimWidth;    // the rim's outer radius in 1/100 of the half cell
};

void Hole(tImage& im, int x0, int y0, int cell, const tHoleLook& look, int seed)
{
    const int half = cell / 2;
    for (int y = 0; y < cell; ++y)
        for (int x = 0; x < cell; ++x)
        {
            // Distance from the cell's middle in 1/100 of the half cell.
            const double dx = (x + 0.5 - half) / half, dy = (y + 0.5 - half) / half;
            const int d = int(std::sqrt(dx * dx + dy * dy) * 100.0);
            // The rim's edge wanders by the angle: eight spokes, blended, opposite ones alike so
            // that the hole's weight stays in its middle. The angle is the "diamond" one (0 .. 1
            // round the middle), exact in plain arithmetic on every machine.
            const double ax = std::fabs(dx), ay = std::fabs(dy), sum = std::max(1e-9, ax + ay);
            const double quarter = dy >= 0 ? (dx >= 0 ? dy / sum : 1.0 + ax / sum)
                                            : (dx < 0 ? 2.0 + ay / sum : 3.0 + ax / sum);
            const double angle = std::min(0.999999, quarter / 4.0);
            const int spoke = int(angle * 8.0) % 8;
            const double between = angle * 8.0 - std::floor(angle * 8.0);
            const int a = Hash(spoke % 4, 0, seed) - 128, b = Hash((spoke + 1) % 4, 0, seed) - 128;
            const int wander = int((a * (1.0 - between) + b * between) * look.roughness / 400.0);
            const int edge = std::min(96, look.rimWidth + wander);
            const int core = 26 + wander / 4;
            const int grain = Hash(x0 + x, y0 + y, seed) / 12 - 10;
            uint32_t texel = 0;
            if (d < core - 6)
                texel = Argb(255, 16 + grain / 4, 13 + grain / 4, 11 + grain / 4);
            else if (d < core)
            {
                // The core's edge: darkened surface, scorched by the shot.
                const int t = (core - d) * 255 / 6;
                texel = Argb(255, (look.rim[0] / 3) * (255 - t) / 255 + 16 * t / 255,
                             (look.rim[1] / 3) * (255 - t) / 255 + 13 * t / 255,
                             (look.rim[2] / 3) * (255 - t) / 255 + 11 * t / 255);
            }
            else if (d < edge)
            {
                // The rim fades out towards its edge, with grains of the surface in it.
                const int alpha = 230 * (edge - d) / std::max(1, edge - core);
                const int shade = 70 + 40 * (d - core) / std::max(1, edge - core) + grain;
                texel = Argb(alpha + grain, look.rim[0] * shade / 100, look.rim[1] * shade / 100,
                             look.rim[2] * shade / 100);
            }
            At(im, x0 + x, y0 + y) = texel;
        }
}

// The bullet holes of the first decal atlas, 4 x 4 cells, a look for each material's styles:
// stone and concrete (0 to 2) chipped grey, wood (3, 7) splintered brown, glass (4 to 6) a
// starred crack, crates (8, 9) brown, earth (10, 11), the dense ones (12, 13) dark, and the
// common clean hole with a scraped rim (14, 15).
tImage HoleAtlas()
{
    static const tHoleLook kLooks[16] = {
        {{165, 160, 150}, 90, 80}, {{150, 148, 140}, 80, 75}, {{170, 165, 155}, 100, 85},
        {{150, 105, 60}, 100, 85}, {{220, 230, 235}, 100, 95}, {{210, 220, 230}, 100, 90},
        {{215, 225, 235}, 90, 95}, {{140, 95, 55}, 90, 80}, {{160, 115, 70}, 100, 90},
        {{150, 110, 65}, 90, 85}, {{110, 85, 60}, 60, 85}, {{95, 75, 50}, 70, 80},
        {{90, 88, 85}, 40, 65}, {{80, 78, 76}, 50, 60}, {{200, 200, 205}, 10, 55},
        {{190, 185, 180}, 15, 60}};
    const int size = 128, cell = 32;
    tImage im = Make(size, size);
    for (int i = 0; i < 16; ++i)
        Hole(im, (i % 4) * cell, (i / 4) * cell, cell, kLooks[i], 40 + i);
    return im;
}

// The second atlas, 8 x 8 cells of small marks (chips and ricochet scrapes): small holes of
// greys and browns.
tImage MarkAtlas()
{
    const int size = 128, cell = 16;
    tImage im = Make(size, size);
    for (int i = 0; i < 64; ++i)
    {
        const int grey = 110 + (i * 37) % 90;
        const tHoleLook look{{grey, grey - (i % 3) * 10, grey - (i % 5) * 12}, 30 + (i * 13) % 70,
                             60 + (i * 7) % 30};
        Hole(im, (i % 8) * cell, (i / 8) * cell, cell, look, 200 + i);
    }
    return im;
}

// Blood by quadrant: four reds, opaque.
tImage Blood()
{
    static const int kRed[4][3] = {{200, 20, 20}, {150, 10, 30}, {230, 60, 40}, {110, 0, 0}};
    tImage im = Make(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            const int* c = kRed[(y / 32) * 2 + x / 32];
            At(im, x, y) = Argb(255, c[0], c[1], c[2]);
        }
    return im;
}

// A scorch mark: dark in the middle, its alpha falling off with the distance from it.
tImage Scorch()
{
    tImage im = Make(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            const int dx = 2 * x - 63, dy = 2 * y - 63;
            const int d2 = dx * dx + dy * dy; // up to 2 * 63^2
            const int alpha = d2 >= 63 * 63 ? 0 : 255 - d2 * 255 / (63 * 63);
            const int level = 20 + d2 * 60 / (63 * 63);
            At(im, x, y) = Argb(alpha, level, level * 3 / 4, level / 2);
        }
    return im;
}

// A rain streak: a bright vertical line, its alpha falling off across it and towards the ends.
tImage RainStreak()
{
    tImage im = Make(16, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 16; ++x)
        {
            const int across = 255 - std::abs(2 * x - 15) * 255 / 15;
            const int along = std::min(255, std::min(y, 63 - y) * 32);
            At(im, x, y) = Argb(across * along / 255 * 3 / 4, 200, 210, 230);
        }
    return im;
}

tImage Console()
{
    tImage im = Make(256, 128);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 256; ++x)
            At(im, x, y) = Argb(200, 8, 16, 48 + y / 8);
    return im;
}

// ---- the effect textures: flat colours and known shapes the overlay tests look for ----

// The alpha of a soft disc: 255 at the centre falling to 0 at the radius (integer arithmetic).
int Soft(int dx2, int dy2, int radius2)
{
    const int d2 = dx2 * dx2 + dy2 * dy2;
    return d2 >= radius2 ? 0 : 255 - d2 * 255 / radius2;
}

// A soft round puff in one colour (twice-size coordinates keep the centre between texels).
tImage Puff(int size, int r, int g, int b)
{
    tImage im = Make(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            At(im, x, y) = Argb(Soft(2 * x - size + 1, 2 * y - size + 1, size * size), r, g, b);
    return im;
}

// The glare atlas of the lights: 2 x 2 soft glows of `size`, each quadrant its own flat colour
// (upper left, upper right, lower left, lower right), so a picture tells which one was drawn.
tImage GlareAtlas(int size, const int (&colours)[4][3])
{
    tImage im = Make(2 * size, 2 * size);
    for (int y = 0; y < 2 * size; ++y)
        for (int x = 0; x < 2 * size; ++x)
        {
            const int q = (y / size) * 2 + x / size, cx = x % size, cy = y % size;
            At(im, x, y) = Argb(Soft(2 * cx - size + 1, 2 * cy - size + 1, size * size),
                                colours[q][0], colours[q][1], colours[q][2]);
        }
    return im;
}

// The flame sheet: 4 x 4 cells of 32, each a flame of its own height and tone.
tImage FlameSheet()
{
    tImage im = Make(128, 128);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
        {
            const int cell = (y / 32) * 4 + x / 32, cx = x % 32, cy = y % 32;
            const int height = 10 + cell; // half height of the flame
            const int dx = 2 * cx - 31, dy = (2 * cy - 31) * 16 / height;
            At(im, x, y) = Argb(Soft(dx, dy, 31 * 31), 255, 120 + 8 * cell, 20);
        }
    return im;
}

// A ring of water: opaque between 80 % and 95 % of the radius.
tImage WaterRing()
{
    tImage im = Make(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            const int dx = 2 * x - 63, dy = 2 * y - 63, d2 = dx * dx + dy * dy;
            const bool ring = d2 >= 51 * 51 && d2 <= 60 * 60;
            At(im, x, y) = Argb(ring ? 200 : 0, 200, 220, 255);
        }
    return im;
}

// A strip along u, opaque in its middle rows.
tImage Strip(int r, int g, int b, int edge)
{
    tImage im = Make(64, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 64; ++x)
            At(im, x, y) = Argb(y < edge || y >= 8 - edge ? 64 : 255, r, g, b);
    return im;
}

// One quarter of a round window: black and opaque outside the circle about the lower-right
// corner, clear inside it. rows: the window fills the lower rows of the image only.
tImage QuarterWindow(int size, int firstRow)
{
    tImage im = Make(size, size);
    const int h = size - firstRow;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            bool inside = false;
            if (y >= firstRow)
            {
                const int dx = (size - x) * h, dy = (size - (y - firstRow)) * size;
                inside = int64_t(dx) * dx + int64_t(dy) * dy < int64_t(size * h) * (size * h);
            }
            At(im, x, y) = inside ? Argb(0, 0, 0, 0) : Argb(255, 0, 0, 0);
        }
    return im;
}

// A grid cell: white lines along its top and left edges over a faint fill.
tImage GridCell()
{
    tImage im = Make(32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            At(im, x, y) = (x == 0 || y == 0) ? Argb(255, 255, 255, 255) : Argb(48, 255, 255, 255);
    return im;
}

// The sight pictures: 4 x 2 cells of 128, each the left half of a sight, a post of its own
// colour up the right edge (the picture's middle) over a clear background.
tImage AimSheet()
{
    tImage im = Make(512, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 512; ++x)
        {
            const int cell = (y / 128) * 4 + x / 128, cx = x % 128, cy = y % 128;
            const bool post = cx >= 120 && cy >= 16 && cy < 112;
            const bool bar = cy >= 60 && cy < 68 && cx >= 32;
            At(im, x, y) = post || bar ? Argb(255, 30 * cell, 255 - 30 * cell, 60) : 0u;
        }
    return im;
}

// Television noise, grey.
tImage TvNoise()
{
    tImage im = Make(32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
        {
            const int n = Hash(x, y, 11);
            At(im, x, y) = Argb(255, n, n, n);
        }
    return im;
}

// The flash's blind spot: a white glow in the top-right eighth, clear elsewhere.
tImage BlindSpot()
{
    tImage im = Make(128, 128);
    for (int y = 0; y < 16; ++y)
        for (int x = 112; x < 128; ++x)
            At(im, x, y) = Argb(Soft(2 * (x - 112) - 15, 2 * y - 15, 16 * 16), 255, 255, 255);
    return im;
}

void Put16(std::vector<uint8_t>& out, int v)
{
    out.push_back(uint8_t(v & 0xFF));
    out.push_back(uint8_t((v >> 8) & 0xFF));
}

void PutTexel(std::vector<uint8_t>& out, uint32_t t, int bytes)
{
    out.push_back(uint8_t(t));
    out.push_back(uint8_t(t >> 8));
    out.push_back(uint8_t(t >> 16));
    if (bytes == 4)
        out.push_back(uint8_t(t >> 24));
}
} // namespace

std::vector<uint8_t> EncodeTga(const tImage& image, const tTgaLayout& layout)
{
    std::vector<uint8_t> out;
    const int bytes = layout.bits == 32 ? 4 : 3;
    const size_t idLength = std::min<size_t>(layout.id.size(), 255);
    out.push_back(uint8_t(idLength));
    out.push_back(0);                          // no colour map
    out.push_back(layout.rle ? 10 : 2);        // true colour
    for (int i = 0; i < 5; ++i)                // colour map fields: first entry, length, entry size
        out.push_back(0);
    Put16(out, 0);                             // x origin
    Put16(out, 0);                             // y origin
    Put16(out, image.width);
    Put16(out, image.height);
    out.push_back(uint8_t(layout.bits));
    out.push_back(uint8_t((layout.topDown ? 0x20 : 0) | (bytes == 4 ? 8 : 0)));
    out.insert(out.end(), layout.id.begin(), layout.id.begin() + std::ptrdiff_t(idLength));
    const uint32_t mask = bytes == 4 ? 0xFFFFFFFFu : 0x00FFFFFFu;
    for (int r = 0; r < image.height; ++r)
    {
        const int y = layout.topDown ? r : image.height - 1 - r;
        const uint32_t* row = image.texels.data() + size_t(y) * size_t(image.width);
        if (!layout.rle)
        {
            for (int x = 0; x < image.width; ++x)
                PutTexel(out, row[x], bytes);
            continue;
        }
        for (int x = 0; x < image.width;)
        {
            // A run of equal texels, else a raw packet up to the next run of two.
            int run = 1;
            while (x + run < image.width && run < 128 && (row[x + run] & mask) == (row[x] & mask))
                ++run;
            if (run >= 2)
            {
                out.push_back(uint8_t(0x80 | (run - 1)));
                PutTexel(out, row[x], bytes);
                x += run;
                continue;
            }
            int raw = 1;
            while (x + raw < image.width && raw < 128 &&
                   !(x + raw + 1 < image.width && (row[x + raw] & mask) == (row[x + raw + 1] & mask)))
                ++raw;
            out.push_back(uint8_t(raw - 1));
            for (int i = 0; i < raw; ++i)
                PutTexel(out, row[x + i], bytes);
            x += raw;
        }
    }
    return out;
}

// ---- the loading screens and the exit pictures: flat colours the screenshot tests tell apart ----

tImage Flat(int w, int h, int r, int g, int b)
{
    tImage im = Make(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            At(im, x, y) = Argb(255, r, g, b);
    return im;
}

// The demo level's loading picture: four quadrants of known colours with a white cross between
// them, so a test can find its corners and its orientation.
tImage DemoLoading()
{
    tImage im = Make(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
        {
            const bool cross = (x >= 124 && x < 132) || (y >= 124 && y < 132);
            const int q = (x >= 128 ? 1 : 0) + (y >= 128 ? 2 : 0);
            static const int kColours[4][3] = {{200, 40, 40}, {40, 200, 40}, {40, 40, 200}, {200, 200, 40}};
            At(im, x, y) = cross ? Argb(255, 255, 255, 255) : Argb(255, kColours[q][0], kColours[q][1], kColours[q][2]);
        }
    return im;
}

// The characters' skin: woodland fatigues (blotches of four greens and browns from the hash,
// smoothed over 8 texels) over the texture, bare skin in the quarter at u 0.5 .. 0.75,
// v 0.5 .. 1.
tImage CharacterSkin()
{
    static const int kCamo[4][3] = {{86, 96, 58}, {58, 70, 40}, {104, 88, 60}, {40, 44, 34}};
    tImage im = Make(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            if (x >= 32 && x < 48 && y >= 32)
            {
                const int n = Hash(x, y, 7) / 32;
                At(im, x, y) = Argb(255, 210 + n, 160 + n, 130 + n);
                continue;
            }
            // The blotch of the 8 x 8 cell, its edges pushed about by the hash.
            const int jx = x + Hash(x / 4, y / 4, 5) / 64 - 2, jy = y + Hash(y / 4, x / 4, 6) / 64 - 2;
            const int* c = kCamo[Hash((jx & 63) / 8, (jy & 63) / 8, 9) % 4];
            const int n = Hash(x, y, 8) / 20 - 6;
            At(im, x, y) = Argb(255, c[0] + n, c[1] + n, c[2] + n);
        }
    return im;
}

// A 5 x 7 capital font for the pictures' words: seven rows of five bits, the high bit leftmost.
// Each letter is one connected piece, so a screenshot counts letters as pieces.
const uint8_t* Glyph(char c)
{
    static const uint8_t kLetters[26][7] = {
        {14, 17, 17, 31, 17, 17, 17}, {30, 17, 17, 30, 17, 17, 30}, {14, 17, 16, 16, 16, 17, 14},
        {30, 17, 17, 17, 17, 17, 30}, {31, 16, 16, 30, 16, 16, 31}, {31, 16, 16, 30, 16, 16, 16},
        {14, 17, 16, 23, 17, 17, 15}, {17, 17, 17, 31, 17, 17, 17}, {14, 4, 4, 4, 4, 4, 14},
        {7, 2, 2, 2, 2, 18, 12},      {17, 18, 20, 24, 20, 18, 17}, {16, 16, 16, 16, 16, 16, 31},
        {17, 27, 21, 21, 17, 17, 17}, {17, 25, 21, 19, 17, 17, 17}, {14, 17, 17, 17, 17, 17, 14},
        {30, 17, 17, 30, 16, 16, 16}, {14, 17, 17, 17, 21, 18, 13}, {30, 17, 17, 30, 20, 18, 17},
        {15, 16, 16, 14, 1, 1, 30},   {31, 4, 4, 4, 4, 4, 4},       {17, 17, 17, 17, 17, 17, 14},
        {17, 17, 17, 17, 17, 10, 4},  {17, 17, 17, 21, 21, 21, 10}, {17, 17, 10, 4, 10, 17, 17},
        {17, 17, 10, 4, 4, 4, 4},     {31, 1, 2, 4, 8, 16, 31}};
    return c >= 'A' && c <= 'Z' ? kLetters[c - 'A'] : nullptr;
}

// The width in texels of a line of the font at the scale: 5 a letter and 1 between them.
int TextWidth(const std::string& text, int scale)
{
    return text.empty() ? 0 : (int(text.size()) * 6 - 1) * scale;
}

// Writes a line of capitals (spaces between words) centred on x, its top at y.
void Text(tImage& im, const std::string& text, int centreX, int top, int scale, uint32_t colour)
{
    int x = centreX - TextWidth(text, scale) / 2;
    for (char c : text)
    {
        if (const uint8_t* rows = Glyph(c))
            for (int row = 0; row < 7; ++row)
                for (int column = 0; column < 5; ++column)
                    if (rows[row] & (16 >> column))
                        for (int dy = 0; dy < scale; ++dy)
                            for (int dx = 0; dx < scale; ++dx)
                            {
                                const int px = x + column * scale + dx, py = top + row * scale + dy;
                                if (px >= 0 && py >= 0 && px < im.width && py < im.height)
                                    At(im, px, py) = colour;
                            }
        x += 6 * scale;
    }
}

// An exit picture: the game's name large on a band across the top, a line under it, and across
// the bottom a band that tells the player a key skips the picture, on the picture's flat colour.
tImage ExitPicture(int r, int g, int b, const std::string& line)
{
    tImage im = Flat(256, 256, r, g, b);
    const uint32_t band = Argb(255, r / 3, g / 3, b / 3);
    for (int y = 24; y < 104; ++y)
        for (int x = 0; x < 256; ++x)
            At(im, x, y) = band;
    for (int y = 212; y < 244; ++y)
        for (int x = 0; x < 256; ++x)
            At(im, x, y) = band;
    Text(im, "ZR", 128, 36, 8, Argb(255, 250, 250, 250));
    Text(im, line, 128, 140, 2, Argb(255, 250, 250, 250));
    Text(im, kExitPictureNotice, 128, 221, 2, Argb(255, 255, 220, 90));
    return im;
}

std::vector<tMadeTexture> DemoTextures()
{
    std::vector<tMadeTexture> list;
    const tTgaLayout raw24{24, false, false, ""};
    const tTgaLayout top24{24, false, true, ""};
    const tTgaLayout rle32{32, true, false, ""};
    const tTgaLayout rleTop32{32, true, true, ""};
    const tTgaLayout rle24{24, true, true, ""};
    list.push_back({"Textures\\wall.tga", Bricks(), raw24});
    list.push_back({"Textures\\floor.tga", Checker(), raw24});
    list.push_back({"Textures\\crate.tga", Crate(), raw24});
    list.push_back({"Textures\\door.tga", Door(), top24});
    static const char* const kFaces[6] = {"px", "py", "pz", "nx", "ny", "nz"};
    for (int f = 0; f < 6; ++f)
        list.push_back({std::string("Textures\\sky_test_") + kFaces[f] + ".tga", SkyFace(f), top24});
    for (int i = 0; i < 4; ++i)
        list.push_back({"Textures\\water" + std::to_string(i) + ".tga", Water(i), rle32});
    list.push_back({"Textures\\glass.tga", Glass(), rleTop32});
    list.push_back({"Textures\\demo_skin.tga", CharacterSkin(), top24});
    list.push_back({"Textures\\console.tga", Console(), rleTop32});
    // The decal atlases: 4 x 4 cells of bullet holes, blood by quadrant, 8 x 8 small marks.
    list.push_back({"Textures\\fx_decal1.tga", HoleAtlas(), rleTop32});
    list.push_back({"Textures\\fx_blood.tga", Blood(), rleTop32});
    list.push_back({"Textures\\fx_decal2.tga", MarkAtlas(), rleTop32});
    list.push_back({"Textures\\fx_decalexp.tga", Scorch(), rleTop32});
    list.push_back({"Textures\\rain.tga", RainStreak(), rleTop32});
    // The effects: particle sheets, the marks of pools and shadows, the strips of tracers and
    // trails, the overlays of the view effects.
    list.push_back({"Textures\\fx_smoke.tga", Puff(64, 180, 180, 180), rleTop32});
    list.push_back({"Textures\\fx_spark.tga", Puff(32, 255, 230, 150), rleTop32});
    list.push_back({"Textures\\fx_flame.tga", FlameSheet(), rleTop32});
    list.push_back({"Textures\\fx_waterring.tga", WaterRing(), rleTop32});
    list.push_back({"Textures\\fx_shadow.tga", Puff(64, 0, 0, 0), rleTop32});
    list.push_back({"Textures\\fx_trasor1.tga", Strip(255, 255, 255, 2), rleTop32});
    list.push_back({"Textures\\fx_trail1.tga", Strip(220, 220, 220, 3), rleTop32});
    // The laser beam's strip: white, tinted by the beam's colour.
    list.push_back({"Textures\\red_laser.tga", Strip(255, 255, 255, 1), rleTop32});
    list.push_back({"Textures\\hole4.tga", QuarterWindow(128, 0), rleTop32});
    list.push_back({"Textures\\grid.tga", GridCell(), rleTop32});
    list.push_back({"Textures\\aim.tga", AimSheet(), rleTop32});
    list.push_back({"Textures\\binoculars4.tga", QuarterWindow(128, 32), rleTop32});
    list.push_back({"Textures\\tv.tga", TvNoise(), rleTop32});
    list.push_back({"Textures\\laserpoint.tga", Puff(32, 255, 255, 255), rleTop32});
    list.push_back({"Textures\\fx_blindspot.tga", BlindSpot(), rleTop32});
    // The lights' glare: coronas and flares, the sun, the moon and the beams.
    static const int kGlare[4][3] = {
        {255, 240, 200}, {255, 120, 40}, {120, 200, 255}, {200, 255, 120}};
    static const int kSky[4][3] = {
        {255, 255, 220}, {230, 230, 255}, {255, 200, 120}, {180, 180, 200}};
    list.push_back({"Textures\\fx_light.tga", GlareAtlas(32, kGlare), rleTop32});
    list.push_back({"Textures\\fx_sky.tga", GlareAtlas(32, kSky), rleTop32});
    list.push_back({"Textures\\fx_lightflat.tga", Puff(16, 255, 255, 255), rleTop32});
    // The loading screen, its bar's four pieces, the demo's loading picture and the exit pictures.
    list.push_back({"Textures\\Loading\\loadscreen.tga", Flat(64, 64, 40, 90, 200), top24});
    list.push_back({"Textures\\Loading\\loadingbar_left.tga", Flat(16, 16, 220, 40, 40), top24});
    list.push_back({"Textures\\Loading\\loadingbar_right.tga", Flat(16, 16, 40, 200, 60), top24});
    list.push_back({"Textures\\Loading\\loadingbar_pipe.tga", Flat(16, 16, 90, 90, 90), top24});
    list.push_back({"Textures\\Loading\\loadingbar_link.tga", Flat(16, 16, 230, 210, 30), top24});
    list.push_back({"Textures\\Loading\\demo_loading.tga", DemoLoading(), top24});
    list.push_back({"Textures\\Advert\\advertising01.tga",
                    ExitPicture(30, 120, 160, "THANKS FOR PLAYING"), rle24});
    list.push_back({"Textures\\Advert\\advertising02.tga",
                    ExitPicture(160, 120, 30, "SEE YOU IN THE FIELD"), rle24});
    return list;
}

tImage VariantImage()
{
    tImage im = Make(19, 11);
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x)
            At(im, x, y) = y % 4 == 0 ? Argb(77, 10, 200, 30 * (x / 5))
                                      : Argb(Hash(x, y, 6), Hash(x, y, 7), Hash(x, y, 8), Hash(x, y, 9));
    return im;
}

std::vector<tMadeTexture> TestVariants()
{
    std::vector<tMadeTexture> list;
    const tImage image = VariantImage();
    for (int bits : {24, 32})
        for (bool rle : {false, true})
            for (bool top : {true, false})
            {
                char name[64];
                snprintf(name, sizeof name, "variant_%d_%s_%s.tga", bits, rle ? "rle" : "raw", top ? "top" : "bottom");
                list.push_back({name, image, tTgaLayout{bits, rle, top, ""}});
            }
    list.push_back({"variant_id.tga", image, tTgaLayout{32, true, false, "texmake variant"}});
    return list;
}

tImage ProgramIcon()
{
    tImage im = Make(32, 32);
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x)
        {
            // Doubled coordinates from the centre keep the disc symmetric in integers.
            const int cx = 2 * x + 1 - 32;
            const int cy = 2 * y + 1 - 32;
            const int d2 = cx * cx + cy * cy;
            uint32_t texel = 0;
            if (d2 > 30 * 30)
                texel = 0;
            else if (d2 > 26 * 26)
                texel = Argb(255, 216, 160, 64);
            else if (y >= 8 && y <= 23 && std::abs(std::abs(cx) - (23 - y)) <= 2)
                texel = Argb(255, 250, 250, 245);
            else
                texel = Argb(255, 170 - 2 * y, 30 + y, 40);
            At(im, x, y) = texel;
        }
    return im;
}

std::vector<tMadeTexture> ProgramIcons()
{
    return {{"icon104.tga", ProgramIcon(), tTgaLayout{32, false, false, ""}}};
}

uint32_t UiTestColour(int i)
{
    // HSV to RGB with s = 1, v = 0.9: the channels are 0.9 x 255 and a ramp between.
    const double v = 0.9 * 255.0;
    const double h = double(i) * 7.5 / 60.0; // sector 0..6
    const int sector = int(h) % 6;
    const double f = h - double(int(h));
    const double up = v * f, down = v * (1.0 - f);
    double r = 0, g = 0, b = 0;
    switch (sector)
    {
    case 0: r = v; g = up; b = 0; break;
    case 1: r = down; g = v; b = 0; break;
    case 2: r = 0; g = v; b = up; break;
    case 3: r = 0; g = down; b = v; break;
    case 4: r = up; g = 0; b = v; break;
    default: r = v; g = 0; b = down; break;
    }
    auto c = [](double x) { return uint32_t(std::lround(x)) & 0xFF; };
    return 0xFF000000u | c(r) << 16 | c(g) << 8 | c(b);
}

uint32_t UiTestChecker(int x, int y)
{
    const uint32_t blue = ((x + y) & 1) ? 0xE0 : 0x20;
    return 0xFF000000u | uint32_t(8 + 16 * x) << 16 | uint32_t(8 + 16 * y) << 8 | blue;
}

uint32_t UiColourTriangle(float x, float y, float w)
{
    // Point positions as (x, y) fractions of (w, 0.875 w) and their colours.
    struct tPoint
    {
        double x, y, r, g, b;
    };
    const tPoint p[7] = {{0, 1, 1, 0, 0},      {0.5, 1, 1, 0, 1}, {1, 1, 0, 0, 1},
                         {0.25, 0.5, 1, 1, 0}, {0.5, 0, 0, 1, 0}, {0.75, 0.5, 0, 1, 1},
                         {0.5, 2.0 / 3.0, 1, 1, 1}};
    const int tri[6][3] = {{0, 6, 1}, {1, 6, 2}, {0, 6, 3}, {3, 6, 4}, {4, 6, 5}, {5, 6, 2}};
    const double h = 0.875 * w;
    for (const auto& t : tri)
    {
        // Barycentric weights by areas.
        const tPoint &a = p[t[0]], &b = p[t[1]], &c = p[t[2]];
        const double ax = a.x * w, ay = a.y * h, bx = b.x * w, by = b.y * h, cx = c.x * w,
                     cy = c.y * h;
        const double area = (bx - ax) * (cy - ay) - (cx - ax) * (by - ay);
        const double wa = ((bx - x) * (cy - y) - (cx - x) * (by - y)) / area;
        const double wb = ((cx - x) * (ay - y) - (ax - x) * (cy - y)) / area;
        const double wc = 1.0 - wa - wb;
        if (wa < 0 || wb < 0 || wc < 0)
            continue;
        auto ch = [](double v)
        { return int(std::lround(std::min(1.0, std::max(0.0, v)) * 255.0)); };
        return Argb(255, ch(wa * a.r + wb * b.r + wc * c.r), ch(wa * a.g + wb * b.g + wc * c.g),
                    ch(wa * a.b + wb * b.b + wc * c.b));
    }
    return 0;
}

uint32_t UiFaceColour(int i)
{
    static const uint32_t faces[5] = {0xFFC04030, 0xFF30A050, 0xFF3050C0, 0xFFC0A020, 0xFF9040B0};
    return faces[i % 5];
}

namespace
{
// A 64 x 64 picture with a flat square of the given side at its top left, framed by a border of
// two texels; clear elsewhere.
tImage FramedSquare(int side, uint32_t fill, uint32_t border)
{
    tImage im;
    im.width = im.height = 64;
    im.texels.assign(64 * 64, 0u);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            At(im, x, y) = (x < 2 || y < 2 || x >= side - 2 || y >= side - 2) ? border : fill;
    return im;
}
} // namespace

std::vector<tMadeTexture> UiTestTextures()
{
    std::vector<tMadeTexture> out;
    const tTgaLayout layout{32, false, false, ""};
    for (int i = 0; i < 48; ++i)
    {
        char name[64];
        snprintf(name, sizeof name, "Textures\\UiTest\\uitest_c%02d.tga", i);
        tImage image;
        image.width = image.height = 8;
        image.texels.assign(64, UiTestColour(i));
        out.push_back({name, image, layout});
    }
    tImage checker;
    checker.width = checker.height = 16;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            checker.texels.push_back(UiTestChecker(x, y));
    out.push_back({"Textures\\UiTest\\uitest_checker.tga", checker, layout});
    tImage dark;
    dark.width = dark.height = 8;
    dark.texels.assign(64, 0x80000000u);
    out.push_back({"Textures\\UiTest\\uitest_dark.tga", dark, layout});
    tImage triangle;
    triangle.width = triangle.height = 64;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            triangle.texels.push_back(UiColourTriangle(float(x) + 0.5f, float(y) + 0.5f, 64.0f));
    out.push_back({"Textures\\UiTest\\colortriangle64.tga", triangle, layout});
    for (int i = 0; i < 5; ++i)
    {
        char name[64];
        snprintf(name, sizeof name, "Textures\\UiTest\\uitest_face%d.tga", i);
        out.push_back({name, FramedSquare(41, UiFaceColour(i), 0xFFFFFFFFu), layout});
        snprintf(name, sizeof name, "Textures\\UiTest\\uitest_icon%d.tga", i);
        out.push_back({name, FramedSquare(52, UiFaceColour(i), 0xFF000000u), layout});
    }
    return out;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

bool WriteAll(const std::string& folder, const std::vector<tMadeTexture>& files)
{
    for (const tMadeTexture& file : files)
    {
        std::string relative = file.name;
        std::replace(relative.begin(), relative.end(), '\\', '/');
        const std::filesystem::path path = std::filesystem::path(folder) / relative;
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
        if (!WriteFile(path.string(), EncodeTga(file.image, file.layout)))
        {
            fprintf(stderr, "texmake: cannot write %s\n", path.string().c_str());
            return false;
        }
    }
    return true;
}
} // namespace texmake
