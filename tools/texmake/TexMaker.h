#pragma once
// The demo textures and the TGA writer: every image comes from fixed integer formulas, so the
// bytes are the same on every run and every machine. The font maker writes its atlases with the
// same writer; the tests write their TGA variants with it.

#include <cstdint>
#include <string>
#include <vector>

namespace texmake
{
// An image of 32-bit texels (alpha 24-31, red 16-23, green 8-15, blue 0-7), top row first.
struct tImage
{
    int width = 0;
    int height = 0;
    std::vector<uint32_t> texels;
};

// How a TGA file is laid out.
struct tTgaLayout
{
    int bits = 32;        // 24 or 32
    bool rle = false;     // image type 10 instead of 2
    bool topDown = false; // descriptor bit 0x20
    std::string id;       // the identification field (at most 255 bytes)
};

// A whole TGA file. 24 bits drop the alpha; run-length packets never cross a row.
std::vector<uint8_t> EncodeTga(const tImage& image, const tTgaLayout& layout);

struct tMadeTexture
{
    std::string name; // relative, backslashes ("Textures\wall.tga")
    tImage image;
    tTgaLayout layout;
};

// Every demo texture, in a fixed order.
std::vector<tMadeTexture> DemoTextures();
// The line across the bottom of the exit pictures ("Textures\Advert\advertising01.tga" and
// "...02.tga", 256 x 256, each on its flat colour): the game waits for a key or a mouse button
// while one shows. Written in a 5 x 7 font at twice its size, 12 texels a letter.
inline constexpr const char* kExitPictureNotice = "PRESS A KEY TO SKIP";
// The head-up display's textures ("Textures\Hud\..."), written beside the demo textures; the
// flat colours of the cross-hair pieces (styles 0, 2 and 3; pieces in the order of the style's
// rectangles). The nine panel-frame pieces (32 x 32, row-major: corners, edges, middle) make a
// framed panel: from its outer outline in, a rim 4 texels wide, an inner line of 1 texel and the
// see-through fill; at the corners the outline is a quarter circle of kCapsuleRadius texels.
std::vector<tMadeTexture> HudTextures();
uint32_t CrossHairPieceColour(int style, int piece);
inline constexpr double kCapsuleRadius = 12.0;
uint32_t HudPanelRimColour();
uint32_t HudPanelLineColour();
uint32_t HudPanelFillColour();
// The reader's test variants of one fixed image: 24/32 bits, raw/RLE, both row orders, and one
// with an identification field ("variant_<bits>_<raw|rle>_<top|bottom>.tga", "variant_id.tga").
std::vector<tMadeTexture> TestVariants();
// The image of the variants.
tImage VariantImage();

// The program's window icon: 32 x 32, a red disc with a gold rim and a white V on a clear
// background.
tImage ProgramIcon();
// The program's icon resources ("icon104.tga": the window icon, 32 bits, bottom row first).
std::vector<tMadeTexture> ProgramIcons();

// The interface toolkit's gallery skin ("Textures\UiTest\..."): 48 flat 8 x 8 colours
// "uitest_c00.tga" .. "uitest_c47.tga", the 16 x 16 "uitest_checker.tga" whose every texel is
// unique, and the dimming picture "uitest_dark.tga" (black at alpha 0x80); the colour picker's
// 64 x 64 triangle "colortriangle64.tga" (UiColourTriangle); five portraits
// "uitest_face0.tga" .. "uitest_face4.tga" (41 x 41 at the top left of a 64 texture: a flat
// colour inside a two-texel white border) and their drag icons "uitest_icon0.tga" ..
// "uitest_icon4.tga" (52 x 52 likewise, with a black border).
std::vector<tMadeTexture> UiTestTextures();
// The picker's triangle over a square of side w: seven points (the three corners red, blue and
// green at the bottom left, bottom right and top, the edges' middles magenta, yellow and cyan,
// white at two thirds of the height, which is 0.875 w) and six sub-triangles blended linearly;
// 0 (clear) outside the triangle. Texel centres are sampled.
uint32_t UiColourTriangle(float x, float y, float w);
// The flat colour of portrait i (0..4).
uint32_t UiFaceColour(int i);
// Colour i (0..47) of the gallery skin: hue i x 7.5 degrees, full saturation, value 0.9, opaque.
uint32_t UiTestColour(int i);
// Texel (x, y) of the checker: red 8 + 16x, green 8 + 16y, blue 0x20 or 0xE0 by the checker's
// parity, opaque.
uint32_t UiTestChecker(int x, int y);

// The older dialog set's level map pictures ("Textures\Legacy\..."): "toolbar_0" .. "toolbar_8"
// (4 x 4 frame pieces in LegacyToolColour), "zoomicon" and "planeicon" (32 x 32), the arrows
// "alphaarrowup", "alphaarrowdown" and their "inactive..." looks (16 x 16), "spawn" and "info"
// (16 x 16 discs), the agents' faces, the insignia and the equipment box's weapon pictures
// "equip_m4" .. "equip_vest" (64 x 64) with their three 128 x 128 views "weapon_m4_1" ..
// "weapon_vest_3". Clear where a shape leaves its square.
std::vector<tMadeTexture> LegacyTextures();
// The flat colour of frame piece 0..8 (the centre, 4, is a see-through fill).
uint32_t LegacyToolColour(int piece);
// The weapon pictures "equip_<name>" (64 x 64): the silhouette's colour, whether a texel lies in
// a shape (0 rifle, 1 pistol, 2 grenade, 3 canister, 4 charge, 5 vest), and the cells of the
// 3 x 5 letters the pictures carry (M, P, F, S, T, V; none for another letter).
uint32_t LegacyWeaponColour();
bool LegacyWeaponShapeCovers(int shape, int x, int y);
bool LegacyLetterCell(char letter, int row, int col);
// Where a character's cell sits in a font atlas (fontmake's layout: one cell a character).
struct tAtlasCell
{
    int x = 0, y = 0;
    bool present = false;
};
// A font sample picture of the options box's Skin page (size x size, see-through, white): the
// text's characters copied from their atlas cells (cellWidth x cellHeight, indexed by character
// code 0..127) side by side, shrunk by the smallest whole factor that makes the text fit, each
// texel's alpha the mean of the atlas alphas it covers, centred. A character without a cell
// leaves its place empty.
tImage LegacyFontSample(const tImage& atlas, int cellWidth, int cellHeight,
                        const std::vector<tAtlasCell>& cells, const char* text, int size);
// The details window's pictures "weapon_<name>_1" .. "_3" (128 x 128): whether a texel lies in
// view 1 (the 64 texel shape at twice the size), 2 (mirrored left to right) or 3 (turned a
// quarter, stood on end). Their letter sits at (8, 8) in cells of 6 texels.
bool LegacyWeaponViewCovers(int shape, int view, int x, int y);
// The colour of icon 0 zoom, 1 floors, 2 entry point, 3 point of interest, 4 active arrow,
// 5 inactive arrow.
uint32_t LegacyIconColour(int icon);
// The menus' skin ("Textures\Menu\..."): one texture per skin shader name, a nine-piece set
// as the nine tiles "<set>_0.tga" .. "<set>_8.tga" (a framed box: a light rim on the outer
// edges, the set's tint inside), every other name one flat tile of its tint ("menudark" is
// half-clear black), but for the pointer's ray (its alpha falls off across the beam) and the
// main menu's plaque ("vardel": the game's initials).
std::vector<tMadeTexture> MenuTextures();
// Every shader name of the skin, the nine tiles of a set each by its own name.
std::vector<std::string> MenuSkinShaderNames();
// The tint of a skin entry (its place in the skin's table), and that place for a name (a set's
// or a single picture's; -1 for an unknown name).
uint32_t MenuSkinTint(int index);
int MenuSkinIndex(const char* name);
// The rim of a nine-piece set's outer tiles: its tint lightened toward khaki.
uint32_t MenuSkinRim(int index);
// The credits' 512 x 512 picture's colour at (x, y): red grows across, green down, blue falls
// along the diagonal.
uint32_t MenuCreditsColour(int x, int y);

// Writes the files under the folder, creating sub-folders; false on the first failure.
bool WriteAll(const std::string& folder, const std::vector<tMadeTexture>& files);
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
} // namespace texmake
