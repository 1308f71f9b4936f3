// The HUD's geometry from the recording renderer, against the layouts evaluated independently:
// in single precision in the written order (the queued vertices must match to the bit), and in
// double precision (within 1e-4 pixel), at 640 x 480, 800 x 600, 1024 x 768 and 960 x 540.
#include "HudTestSupport.h"
#include "foundation/file/FileManager.h"
#include "game/client/QVClient.h"
#include "render/Font.h"
#include "render/ShaderManager.h"
#include "world/LevelMap.h"
#include "world/bsp/BspTree.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace hudtest;

namespace
{
// The first three sizes are 4:3 and scale both axes alike. 960 x 540 scales x by 1.5 and y by
// 1.125, so a layout that mixes up the two scales fails there.
const int kSizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {960, 540}};

// Pixels per unit of a screen 640 wide: the factor is 1 / 640, so 800 gives 1.25. It is a
// multiplication by a float constant, as a division could differ in the last bit and the vertices
// are compared exactly.
float SX(int w)
{
    return float(w) * 0.0015625f;
}
// The same for a screen 480 high, with 1 / 480 rounded to float.
float SY(int h)
{
    return float(h) * 0.0020833334f;
}

// Draws through the global renderer, like the HUD itself. Expected pieces therefore pass the same
// steps, clipping included, before DrawnBy hands them back for comparison.
void Sprite(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
            int shader, uint32_t c)
{
    tRenderRect rect{x0, y0, x1, y1};
    tTextureRect uv{u0, v0, u1, v1};
    render->DrawSprite(rect, uv, shader, c);
}

void Bar(float x0, float y0, float x1, float y1, uint32_t c)
{
    tRenderRect rect{x0, y0, x1, y1};
    render->DrawBar(rect, c);
}

// The two colours belong to the two ends, which the heart-beat traces need for their fading.
void Line(float x0, float y0, float x1, float y1, uint32_t c0, uint32_t c1)
{
    render->DrawLine2D(tRenderPoint2D{x0, y0}, tRenderPoint2D{x1, y1}, c0, c1);
}

// A rectangle in double precision against a drawn sprite.
void ExpectRect(const tPrim& p, double x0, double y0, double x1, double y1, const char* what)
{
    // Only the corners are compared, within 1e-4 pixel. Colours and texture edges are left to the
    // exact comparison.
    EXPECT_NEAR(p.m_x0, x0, 1e-4) << what;
    EXPECT_NEAR(p.m_y0, y0, 1e-4) << what;
    EXPECT_NEAR(p.m_x1, x1, 1e-4) << what;
    EXPECT_NEAR(p.m_y1, y1, 1e-4) << what;
}

// The cross-hair table in texels of the 256 sheet: w, h, g, then the four rectangles.
struct tStyle
{
    // Style 0 is a cross: w is the thickness and h the length of an arm, g the gap between
    // opposite arms, and the rectangles run upper, left, lower, right. Styles 2 and 3 are four
    // corner pieces of w by h, their rectangles clockwise from the top left.
    float w, h, g;
    int r[4][4];
};
const tStyle kStyles[4] = {
    {3, 15, 24, {{62, 10, 68, 58}, {4, 58, 58, 64}, {62, 68, 68, 116}, {72, 58, 126, 64}}},
    {0, 0, 0, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
    {16, 16, 6, {{6, 132, 58, 184}, {72, 132, 124, 184}, {72, 200, 124, 252}, {6, 200, 58, 252}}},
    {12, 12, 8, {{144, 18, 184, 58}, {200, 18, 240, 58}, {200, 72, 240, 112}, {144, 72, 184, 112}}},
};

// Holds only the game data. Each test makes its own recorder and HUD, since the screen size
// belongs to the recorder and changes within a test.
class HudLayout : public testing::Test
{
protected:
    cHudData m_data;
};
} // namespace

// Every combination of size, style and recoil is checked twice: against float formulas evaluated
// in a fixed order, which must match exactly, and against double formulas, which would reveal a
// float expression that loses precision.
TEST_F(HudLayout, CrossHairPiecesForEveryStyleAndRecoil)
{
    for (const auto& size : kSizes)
    {
        const int W = size[0], H = size[1];
        cRecorder r(W, H);
        std::unique_ptr<cHud> hud = MakeHud();
        const int shader = m_data.Shaders().GetShaderIndex("crosshair");
        // Without this check, a missing shader would let the next line pass with -1 on both sides.
        ASSERT_NE(shader, -1);
        EXPECT_EQ(hud->m_nCrossHairShader, shader);
        for (int style : {0, 1, 2, 3})
            for (float recoil : {3.5f, 0.0f, -2.25f, 17.0f})
            {
                SCOPED_TRACE(std::to_string(W) + " style " + std::to_string(style) + " recoil " +
                             std::to_string(recoil));
                hud->m_nCrossStyle = style;
                hud->SetRecul(recoil);
                // Empties the recorder, so that what is taken after the call is the cross-hair
                // alone.
                TakePrims(r);
                hud->DrawCrossHair();
                const std::vector<tPrim> got = TakePrims(r);
                const tStyle& s = kStyles[style];
                // The recoil enters with its sign turned and in unscaled pixels. Each piece shifts
                // by it, so the gap becomes g * scale - 2 * recoil: style 0 at 640 x 480 has 24 -
                // 7 = 17 pixels at recoil 3.5, and 24 - 34 = -10 at 17, where opposite arms
                // overlap.
                const float sx = SX(W), sy = SY(H), e = -recoil, fw = float(W), fh = float(H);
                // Turns a texel of the table into a texture coordinate, for example 62 / 256 =
                // 0.2421875.
                auto uv = [&](int k, int i) { return float(s.r[k][i]) / 256.0f; };
                const uint32_t c = 0xFF88FF66;
                // The pieces as written, in the order drawn, and in double precision.
                struct tExpect
                {
                    double x0, y0, x1, y1;
                };
                std::vector<tExpect> exact;
                // The doubles start from the float scales, so the tolerance has to cover only the
                // rounding of the layout, not that of the scale.
                const double dsx = sx, dsy = sy, de = e, w = s.w, h = s.h, g = s.g;
                const std::vector<tPrim> expected = DrawnBy(
                    [&]
                    {
                        if (style == 0)
                        {
                            // At 640 x 480 without recoil the upper arm starts at x (640 - 3) / 2
                            // = 318.5 and y (480 - 54) / 2 = 213, and ends at y 228.
                            const float ux0 = (fw - s.w * sx) / 2.0f,
                                        uy0 = (fh - (2.0f * s.h + s.g) * sy) / 2.0f - e;
                            const float ux1 = ux0 + s.w * sx, uy1 = uy0 + s.h * sy;
                            Sprite(ux0, uy0, ux1, uy1, uv(0, 0), uv(0, 1), uv(0, 2), uv(0, 3),
                                   shader, c);
                            // The lower arm is placed from the end of the upper one. The upper
                            // start already moved by -e, so adding 2e moves this arm by +e and the
                            // cross stays centred.
                            const float ly0 = uy1 + s.g * sy + 2.0f * e;
                            Sprite(ux0, ly0, ux1, ly0 + s.h * sy, uv(2, 0), uv(2, 1), uv(2, 2),
                                   uv(2, 3), shader, c);
                            // The side arms lie flat, so w and h change places: the length h is
                            // scaled by sx and the thickness w by sy. At 640 x 480 the left arm
                            // starts at (293, 238.5).
                            const float lx0 = (fw - (2.0f * s.h + s.g) * sx) / 2.0f - e,
                                        ly = (fh - s.w * sy) / 2.0f;
                            const float lx1 = lx0 + s.h * sx;
                            Sprite(lx0, ly, lx1, ly + s.w * sy, uv(1, 0), uv(1, 1), uv(1, 2),
                                   uv(1, 3), shader, c);
                            const float rx0 = lx1 + s.g * sx + 2.0f * e;
                            Sprite(rx0, ly, rx0 + s.h * sx, ly + s.w * sy, uv(3, 0), uv(3, 1),
                                   uv(3, 2), uv(3, 3), shader, c);
                            const double dux0 = (W - w * dsx) / 2,
                                         duy0 = (H - (2 * h + g) * dsy) / 2 - de;
                            const double dlx0 = (W - (2 * h + g) * dsx) / 2 - de,
                                         dly = (H - w * dsy) / 2;
                            // In the order drawn: upper, lower, left, right. The comparison below
                            // pairs them by index.
                            exact = {{dux0, duy0, dux0 + w * dsx, duy0 + h * dsy},
                                     {dux0, duy0 + h * dsy + g * dsy + 2 * de, dux0 + w * dsx,
                                      duy0 + 2 * h * dsy + g * dsy + 2 * de},
                                     {dlx0, dly, dlx0 + h * dsx, dly + w * dsy},
                                     {dlx0 + h * dsx + g * dsx + 2 * de, dly,
                                      dlx0 + 2 * h * dsx + g * dsx + 2 * de, dly + w * dsy}};
                            return;
                        }
                        // The corner styles take the same gap rule on both axes at once. Style 2
                        // at 640 x 480 without recoil has its left pieces at x 301 to 317 and its
                        // right ones at 323 to 339.
                        const float lx0 = (fw - (2.0f * s.w + s.g) * sx) / 2.0f - e;
                        const float ty0 = (fh - (2.0f * s.h + s.g) * sy) / 2.0f - e;
                        const float lx1 = lx0 + s.w * sx, ty1 = ty0 + s.h * sy;
                        const float by0 = ty1 + s.g * sy + 2.0f * e, by1 = by0 + s.h * sy;
                        const float rx0 = lx1 + s.g * sx + 2.0f * e, rx1 = rx0 + s.w * sx;
                        // The pieces are drawn column by column, top left, bottom left, top right,
                        // bottom right, while the table runs clockwise. That is why the table rows
                        // are used in the order 0, 3, 1, 2.
                        Sprite(lx0, ty0, lx1, ty1, uv(0, 0), uv(0, 1), uv(0, 2), uv(0, 3), shader,
                               c);
                        Sprite(lx0, by0, lx1, by1, uv(3, 0), uv(3, 1), uv(3, 2), uv(3, 3), shader,
                               c);
                        Sprite(rx0, ty0, rx1, ty1, uv(1, 0), uv(1, 1), uv(1, 2), uv(1, 3), shader,
                               c);
                        Sprite(rx0, by0, rx1, by1, uv(2, 0), uv(2, 1), uv(2, 2), uv(2, 3), shader,
                               c);
                        const double dlx0 = (W - (2 * w + g) * dsx) / 2 - de,
                                     dty0 = (H - (2 * h + g) * dsy) / 2 - de;
                        const double dby0 = dty0 + h * dsy + g * dsy + 2 * de;
                        const double drx0 = dlx0 + w * dsx + g * dsx + 2 * de;
                        exact = {{dlx0, dty0, dlx0 + w * dsx, dty0 + h * dsy},
                                 {dlx0, dby0, dlx0 + w * dsx, dby0 + h * dsy},
                                 {drx0, dty0, drx0 + w * dsx, dty0 + h * dsy},
                                 {drx0, dby0, drx0 + w * dsx, dby0 + h * dsy}};
                    });
                // Asserted, because the loop below indexes four pieces.
                ASSERT_EQ(got.size(), 4u);
                ExpectSamePrims(got, expected, "cross-hair");
                for (size_t i = 0; i < 4; ++i)
                    ExpectRect(got[i], exact[i].x0, exact[i].y0, exact[i].x1, exact[i].y1,
                               "in double");
                if (style == 1)
                {
                    for (const tPrim& p : got)
                        EXPECT_EQ(p.m_x0, p.m_x1); // no size: four empty pieces
                }
            }
        // A positive recoil moves the pieces inward: style 0's inner ends g / 2 from the centre
        // without recoil.
        hud->m_nCrossStyle = 0;
        hud->SetRecul(0.0f);
        TakePrims(r);
        hud->DrawCrossHair();
        const std::vector<tPrim> plus = TakePrims(r);
        // Piece 0 is the upper arm and piece 3 the right one. Their inner ends must lie half the
        // gap of 24 from the centre, scaled for their own axis.
        EXPECT_NEAR(H / 2.0 - plus[0].m_y1, 12.0 * SY(H), 1e-4);
        EXPECT_NEAR(plus[3].m_x0 - W / 2.0, 12.0 * SX(W), 1e-4);
        // Styles outside 0 to 3 draw nothing.
        for (int style : {-1, 4, 255})
        {
            hud->m_nCrossStyle = style;
            hud->DrawCrossHair();
            EXPECT_TRUE(TakePrims(r).empty());
        }
    }
}

TEST_F(HudLayout, PanelFrameLinesArmourAndStatusIcon)
{
    for (const auto& size : kSizes)
    {
        const int W = size[0], H = size[1];
        SCOPED_TRACE(std::to_string(W) + " x " + std::to_string(H));
        cRecorder r(W, H);
        std::unique_ptr<cHud> hud = MakeHud();
        // These values choose the texts expected below: weapon 2 is "Rifle" with "5.56 NATO", fire
        // mode 1 is "BURST" and armour type 2 is "MEDIUM".
        hud->SetWeapon(2);
        hud->SetFireMode(1);
        hud->SetAmmo(27, 90);
        hud->SetArmorType(2);
        TakePrims(r);
        // The weapons come first because DrawPlayer puts its icon and the armour text relative to
        // the panel placed here.
        hud->DrawWeapons();
        hud->DrawPlayer();
        const std::vector<tPrim> got = TakePrims(r);

        const float sx = SX(W), sy = SY(H);
        const float pw = sx * 113.0f, ph = sy * 60.0f;
        // The panel is 113 x 60 units with a margin of one real pixel at the right and the bottom.
        // At 640 x 480 its corner is (526, 419).
        const float px = float(W) - pw - 1.0f, py = float(H) - ph - 1.0f;
        cFont& font = *hud->m_pFont;
        // The nine frame shaders are numbered row by row from the top left, so 4 is the centre and
        // 8 the bottom right corner.
        int capsule[9];
        for (int i = 0; i < 9; ++i)
        {
            capsule[i] =
                m_data.Shaders().GetShaderIndex(("hudcapsule_" + std::to_string(i)).c_str());
            ASSERT_NE(capsule[i], -1);
        }
        const int status = m_data.Shaders().GetShaderIndex("status");
        ASSERT_NE(status, -1);
        const std::vector<tPrim> expected = DrawnBy(
            [&]
            {
                const float cw = sx * 21.0f, ch = sy * 21.0f, x2 = px + pw, y2 = py + ph;
                const uint32_t white = 0xFFFFFFFF;
                // Corners first, then the edges, then the centre. The corners stay 21 x 21 units
                // and the rest stretches between them, which leaves 113 - 42 = 71 by 60 - 42 = 18
                // units for the centre.
                Sprite(px, py, px + cw, py + ch, 0, 0, 1, 1, capsule[0], white);
                Sprite(x2 - cw, py, x2, py + ch, 0, 0, 1, 1, capsule[2], white);
                Sprite(px, y2 - ch, px + cw, y2, 0, 0, 1, 1, capsule[6], white);
                Sprite(x2 - cw, y2 - ch, x2, y2, 0, 0, 1, 1, capsule[8], white);
                Sprite(px + cw, py, x2 - cw, py + ch, 0, 0, 1, 1, capsule[1], white);
                Sprite(px + cw, y2 - ch, x2 - cw, y2, 0, 0, 1, 1, capsule[7], white);
                Sprite(px, py + ch, px + cw, y2 - ch, 0, 0, 1, 1, capsule[3], white);
                Sprite(x2 - cw, py + ch, x2, y2 - ch, 0, 0, 1, 1, capsule[5], white);
                Sprite(px + cw, py + ch, x2 - cw, y2 - ch, 0, 0, 1, 1, capsule[4], white);
                font.m_colour = 0xFFC3BC69;
                const float tx = px + sx * 11.0f;
                // The font keeps its scale and colour from call to call, so each change has to
                // come before the text it is for and before any width is measured.
                font.m_fScaleX = sx * 0.9f;
                font.m_fScaleY = sy * 0.9f;
                font.Text(tx, py + sy * 9.0f, "27/90");
                font.m_fScaleX = sx * 0.7f;
                font.m_fScaleY = sy * 0.7f;
                font.Text(tx, py + sy * 22.0f, "BURST");
                font.Text(tx, py + sy * 33.0f, "Rifle");
                font.Text(tx, py + sy * 43.0f, "5.56 NATO");
                // Centred on the icon's column, 16 units wide from unit 80. A text wider than the
                // column gets a negative offset and sticks out equally on both sides.
                font.Text(px + sx * 80.0f + (sx * 16.0f - font.GetTextWidth("MEDIUM")) * 0.5f,
                          py + sy * 45.0f, "MEDIUM");
                // The icon at full health: pure green, 27 x 64 texels of 64.
                const float ix = px + sx * 80.0f, iy = py + sy * 8.0f;
                // Only the left 27 of the 64 texels across are used, so the right texture edge is
                // 27 / 64 = 0.421875.
                Sprite(ix, iy, ix + sx * 16.0f, iy + sy * 35.0f, 0.0f, 0.0f, 27.0f / 64.0f,
                       64.0f / 64.0f, status, 0xFF00FF00);
            });
        ExpectSamePrims(got, expected, "panel");
        // The frame's pieces and the icon in double precision.
        const double dsx = SX(W), dsy = SY(H), dpw = dsx * 113, dph = dsy * 60, dpx = W - dpw - 1,
                     dpy = H - dph - 1;
        const double cw = dsx * 21, ch = dsy * 21;
        // Nine frame pieces and the icon are the least that the indices below need.
        ASSERT_GE(got.size(), 10u);
        ExpectRect(got[0], dpx, dpy, dpx + cw, dpy + ch, "top-left");
        ExpectRect(got[3], dpx + dpw - cw, dpy + dph - ch, dpx + dpw, dpy + dph, "bottom-right");
        ExpectRect(got[8], dpx + cw, dpy + ch, dpx + dpw - cw, dpy + dph - ch, "centre");
        // The icon is drawn after all the texts, so it is the last piece.
        const tPrim& icon = got.back();
        ExpectRect(icon, dpx + dsx * 80, dpy + dsy * 8, dpx + dsx * 96, dpy + dsy * 43,
                   "status icon");
        EXPECT_EQ(icon.m_u1, 0.421875f);
        EXPECT_EQ(icon.m_v1, 1.0f);
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(got[size_t(i)].m_colour, 0xFFFFFFFFu);
    }
}

TEST_F(HudLayout, StatusTintFromHealthAndTheHealthLine)
{
    cRecorder r(800, 600);
    std::unique_ptr<cHud> hud = MakeHud();
    // The range runs past both ends, so the limits of the channels are reached as well: at 150 the
    // red value would be 1 - 2 = -1 and is held at 0.
    for (int health = -20; health <= 150; ++health)
    {
        // The added 0.75 shows that the HUD drops the fraction: 49.75 must get the colour of 49,
        // not of 50. Zero and negative health stay whole.
        hud->SetHealth(float(health) + 0.75f * (health > 0));
        TakePrims(r);
        hud->DrawPlayer();
        const std::vector<tPrim> got = TakePrims(r);
        // With no weapon panel drawn and showHealth off, the icon is the only piece.
        ASSERT_EQ(got.size(), 1u);
        // Each channel 255 times its value, the value within 0 and 1 (as written, in float).
        float red = 1.0f, green = 0.0f;
        // From 50 up green is full and red falls by 0.02 a point; below 50 red is full and green
        // falls towards 0. At 75 red is 0.5, stored as 127.
        if (health >= 50)
        {
            red = 1.0f - float(health - 50) * 0.02f;
            green = 1.0f;
        }
        else if (health >= 1)
            green = float(health) * 0.02f;
        // The conversion cuts the fraction off instead of rounding, so 127.5 becomes 127. Alpha is
        // full and blue stays 0.
        const uint32_t expected = 0xFF000000u |
                                  uint32_t(255.0f * std::clamp(red, 0.0f, 1.0f)) << 16 |
                                  uint32_t(255.0f * std::clamp(green, 0.0f, 1.0f)) << 8;
        // The same in double precision, away from the channels' whole-number edges.
        const double dr = health >= 50 ? 1 - (health - 50) * 0.02 : 1, dg = health >= 50 ? 1
                                                                            : health >= 1
                                                                                ? health * 0.02
                                                                                : 0;
        const double rr = 255 * std::clamp(dr, 0.0, 1.0), gg = 255 * std::clamp(dg, 0.0, 1.0);
        // At a whole number the cut can go either way: health 60 gives 255 * 0.8 = 204, which in
        // float may come out just below and become 203. Such values are left to the exact
        // comparison with the drawn colour.
        if (std::fabs(rr - std::round(rr)) > 1e-3)
        {
            EXPECT_EQ(expected >> 16 & 0xFF, uint32_t(rr)) << health;
        }
        if (std::fabs(gg - std::round(gg)) > 1e-3)
        {
            EXPECT_EQ(expected >> 8 & 0xFF, uint32_t(gg)) << health;
        }
        ASSERT_EQ(got[0].m_colour, expected) << "health " << health;
    }
    // Three fixed colours that do not depend on the formulas above: green at 100, yellow at 50 and
    // red with half green at 25.
    hud->SetHealth(100);
    hud->DrawPlayer();
    EXPECT_EQ(TakePrims(r)[0].m_colour, 0xFF00FF00u);
    hud->SetHealth(50);
    hud->DrawPlayer();
    EXPECT_EQ(TakePrims(r)[0].m_colour, 0xFFFFFF00u);
    hud->SetHealth(25);
    hud->DrawPlayer();
    EXPECT_EQ(TakePrims(r)[0].m_colour, 0xFFFF7F00u);

    // "Health %i" with showHealth, above the panel's last place.
    hud->DrawWeapons();
    TakePrims(r);
    // A global switch, turned off again right after the draw so that later draws are without the
    // line.
    showHealth = 1;
    // The fraction is dropped in the text as well as in the tint: 64.9 is shown as 64.
    hud->SetHealth(64.9f);
    hud->DrawPlayer();
    showHealth = 0;
    const std::vector<tPrim> got = TakePrims(r);
    cFont& font = *hud->m_pFont;
    const float py = 600.0f - SY(600) * 60.0f - 1.0f;
    const std::vector<tPrim> expected = DrawnBy(
        [&]
        {
            const float sx = SX(800), sy = SY(600);
            const float ix = 800.0f - sx * 113.0f - 1.0f + sx * 80.0f, iy = py + sy * 8.0f;
            // Health 64 is 14 points above 50, so red is 255 * 0.72 = 183.6, cut to 183, and green
            // is full.
            const uint32_t tint =
                0xFF000000u | uint32_t(255.0f * (1.0f - 14.0f * 0.02f)) << 16 | 0xFF00u;
            Sprite(ix, iy, ix + sx * 16.0f, iy + sy * 35.0f, 0, 0, 27.0f / 64.0f, 1.0f,
                   hud->m_nStatusShader, tint);
            // This scale is not multiplied by the screen's, so the line keeps its size in pixels
            // at every resolution.
            font.m_fScaleX = font.m_fScaleY = 0.7f;
            // Measured after the scale is set, as the text is aligned to end 20 pixels from the
            // right edge. Vertically it stands one text height and 10 pixels above the panel.
            const float x = 800.0f - font.GetTextWidth("Health 64") - 20.0f;
            const float y = py - 0.7f * font.m_fCellHeight - 10.0f;
            // The black copy is drawn first and the coloured one over it, one pixel to the right
            // and up, which gives the text its shadow.
            font.m_colour = 0xFF000000;
            font.Text(x, y, "Health 64");
            font.m_colour = 0xFFC3BC69;
            font.Text(x + 1.0f, y - 1.0f, "Health 64");
        });
    ExpectSamePrims(got, expected, "health line");
}

TEST_F(HudLayout, DrawPlayerUsesTheLastPanelPlaceOrTheCorner)
{
    cRecorder r(640, 480);
    std::unique_ptr<cHud> hud = MakeHud();
    hud->DrawPlayer();
    std::vector<tPrim> got = TakePrims(r);
    ASSERT_EQ(got.size(), 1u);
    // Before any panel has been drawn its place counts as (0, 0), so the icon stands at its bare
    // offset of 80 and 8 units.
    EXPECT_NEAR(got[0].m_x0, 80.0, 1e-4);
    EXPECT_NEAR(got[0].m_y0, 8.0, 1e-4);
    hud->DrawWeapons();
    TakePrims(r);
    r.Resize(1024, 768);
    hud->DrawPlayer(); // the place of the 640 x 480 panel
    got = TakePrims(r);
    // After the resize neither the panel's corner nor the offset is worked out again. The icon
    // stays at 526 + 80 = 606; an offset scaled for 1024 would give 526 + 128 = 654.
    EXPECT_NEAR(got[0].m_x0, 640 - 113 - 1 + 80.0, 1e-4);
}

TEST_F(HudLayout, ThrowBarsAndUsingBar)
{
    for (const auto& size : kSizes)
    {
        const int W = size[0], H = size[1];
        cRecorder r(W, H);
        std::unique_ptr<cHud> hud = MakeHud();
        // The charge is a percentage, and the bar is 100 units wide, so 37.25 fills 37.25 units.
        hud->m_fCharge = 37.25f;
        TakePrims(r);
        // Both bars use the same place and colours. The second has made no progress, so the four
        // expected pieces are a track and a fill for each.
        hud->DrawThrowing();
        hud->DrawUsingBar();
        const std::vector<tPrim> got = TakePrims(r);
        const float sx = SX(W), sy = SY(H);
        const std::vector<tPrim> expected = DrawnBy(
            [&]
            {
                // Centred across the screen: at 800 x 600 the bar starts at x (800 - 125) / 2 =
                // 337.5 and y 500.
                const float x0 = (float(W) - 100.0f * sx) / 2.0f, y0 = sy * 400.0f,
                            y1 = y0 + sy * 5.0f;
                // The track is half transparent and must come first, as the solid fill is drawn
                // over its left part.
                Bar(x0, y0, x0 + 100.0f * sx, y1, 0x8845DC90);
                Bar(x0, y0, x0 + 37.25f * sx, y1, 0xFF45DC90);
                Bar(x0, y0, x0 + 100.0f * sx, y1, 0x8845DC90);
                // A fill of no width is still drawn, and goes through the renderer here as well so
                // that the two lists stay the same length.
                Bar(x0, y0, x0, y1, 0xFF45DC90);
            });
        ExpectSamePrims(got, expected, "throw bars");
        const double x0 = (W - 100.0 * SX(W)) / 2;
        ExpectRect(got[1], x0, SY(H) * 400.0, x0 + 37.25 * SX(W), SY(H) * 405.0, "fill");
    }
}

TEST_F(HudLayout, TeamPanelBoxesStripsAndHeartBeats)
{
    for (const auto& size : kSizes)
    {
        const int W = size[0], H = size[1];
        SCOPED_TRACE(std::to_string(W));
        cRecorder r(W, H);
        std::unique_ptr<cHud> hud = MakeHud();
        // These three calls provide the points of the traces for the heart kinds 0, 1 and 2, so
        // they have to come before the panel is drawn.
        hud->SetHealtyPoints();
        hud->SetWoundedPoints();
        hud->SetDeadPoints();
        // The third agent has no portrait. His box is still drawn, with shader -1.
        const int portraits[3] = {hud->m_nSpecOpsShader, hud->m_nTangosShader, -1};
        const char* weapons[3] = {"RIFLE", "NONE", "SMG"};
        const char* states[3] = {"NONE", "MOVE", "DEAD"};
        hud->m_nAgents = 3;
        for (int i = 0; i < 3; ++i)
        {
            hud->m_nPortrait[i] = portraits[i];
            strcpy(hud->m_szAgentWeapon[i], weapons[i]);
            strcpy(hud->m_szAgentState[i], states[i]);
            hud->m_nHeartKind[i] = i;
        }
        TakePrims(r);
        hud->DrawTeam();
        const std::vector<tPrim> got = TakePrims(r);
        hud->m_nPortrait[0] = hud->m_nPortrait[1] = -1; // not the panel's own references

        const float sx = SX(W), sy = SY(H);
        cFont& font = *hud->m_pFont;
        const uint32_t green = 0xFF45DC90;
        // Frames lie on whole pixels, every edge rounded up: at 800 x 600 the first box starts at
        // 733.75 and its frame at 734. The right line alone runs one pixel further down.
        auto frame = [&](float x0, float y0, float x1, float y1)
        {
            const float X0 = std::ceil(x0), Y0 = std::ceil(y0), X1 = std::ceil(x1),
                        Y1 = std::ceil(y1);
            Line(X0, Y0, X1, Y0, green, green);
            Line(X1, Y0, X1, Y1 + 1.0f, green, green);
            Line(X0, Y0, X0, Y1, green, green);
            Line(X0, Y1, X1, Y1, green, green);
        };
        // The traces with the sweep at 0: every trace split at its first segment.
        static const float kPoints[3][12][2] = {{{0, 0.5f},
                                                 {0.4f, 0.5f},
                                                 {0.45f, 0.8f},
                                                 {0.5f, 0},
                                                 {0.55f, 1},
                                                 {0.6f, 0.5f},
                                                 {1, 0.5f}},
                                                {{0, 0.5f},
                                                 {0.25f, 0.5f},
                                                 {0.3f, 0.8f},
                                                 {0.35f, 0},
                                                 {0.4f, 1},
                                                 {0.45f, 0.5f},
                                                 {0.55f, 0.5f},
                                                 {0.6f, 0.8f},
                                                 {0.65f, 0},
                                                 {0.7f, 1},
                                                 {0.75f, 0.5f},
                                                 {1, 0.5f}},
                                                {{0, 0.5f}, {1, 0.5f}}};
        // Numbers of points, so the traces have 6, 11 and 1 segments.
        const int counts[3] = {7, 12, 2};
        // The mask keeps the channels of the kind's colour: green for healthy, yellow for wounded,
        // red for dead.
        const uint32_t masks[3] = {0x0000FF00, 0x00FFFF00, 0x00FF0000};
        auto colour = [&](int kind, float x)
        {
            // The brightness is first spread over all three channels and then masked: 0.5 gives
            // 127, so a healthy trace gets 0xFF007F00.
            const uint32_t c = uint32_t(255.0f * x);
            return 0xFF000000u | ((c << 16 | c << 8 | c) & masks[kind]);
        };
        const std::vector<tPrim> expected = DrawnBy(
            [&]
            {
                for (int i = 0; i < 3; ++i)
                {
                    // The agents run from the right edge to the left, 45 units apart with boxes 41
                    // wide and a margin of 10 real pixels. At 640 the first spans 585 to 626 and
                    // the second 540 to 581.
                    const float x0 = float(W) - float(i + 1) * sx * 45.0f - 10.0f,
                                x1 = x0 + sx * 41.0f;
                    float y0 = sy * 14.0f, y1 = y0 + sy * 41.0f;
                    Sprite(x0, y0, x1, y1, 0, 0, 1, 1, portraits[i], 0xFFFFFFFF);
                    frame(x0, y0, x1, y1);
                    y0 = y1 + sy * 2.0f;
                    y1 = y0 + sy * 7.0f;
                    Bar(x0, y0, x1, y1, 0x55000000);
                    // The top of the trace is taken as 57 units directly, not from y0 above. Both
                    // mean the same height (14 + 41 + 2), but the sums can differ in the last bit.
                    const float hw = sx * 41.0f, hh = sy * 7.0f, hy0 = sy * 57.0f;
                    for (int j = 0; j + 1 < counts[i]; ++j)
                    {
                        const float* a = kPoints[i][j];
                        const float* b = kPoints[i][j + 1];
                        const float xa = x0 + a[0] * hw, ya = hy0 + a[1] * hh, xb = x0 + b[0] * hw,
                                    yb = hy0 + b[1] * hh;
                        if (j == 0)
                        {
                            // With the sweep at 0 the head lies on the first point, so this line
                            // has no length. It runs up to full brightness at the head, and the
                            // next one starts again from colour 0.
                            Line(xa, ya, x0, ya, colour(i, a[0]), colour(i, 1.0f));
                            Line(x0, ya, xb, yb, 0, colour(i, b[0]));
                        }
                        else
                            Line(xa, ya, xb, yb, colour(i, a[0]), colour(i, b[0]));
                    }
                    // The frame follows the trace, so its lines lie on top where the two touch.
                    frame(x0, y0, x1, y1);
                    for (const char* strip : {weapons[i], states[i]})
                    {
                        // Each strip hangs below the previous box by 2 units: 66 to 76 for the
                        // weapon, then 78 to 88 for the state.
                        y0 = y1 + sy * 2.0f;
                        y1 = y0 + sy * 10.0f;
                        Bar(x0, y0, x1, y1, 0x55000000);
                        frame(x0, y0, x1, y1);
                        font.m_fScaleX = sx * 0.6f;
                        font.m_fScaleY = sy * 0.6f;
                        font.m_colour = green;
                        const float tw = font.GetTextWidth(strip),
                                    th = font.m_fScaleY * font.m_fCellHeight;
                        // The text is centred in the box counted with its last pixel, hence the +
                        // 1, and measured from the corner rounded up like the frame.
                        font.Text(((x1 - x0) + 1.0f - tw) * 0.5f + std::ceil(x0),
                                  ((y1 - y0) + 1.0f - th) * 0.5f + std::ceil(y0), strip);
                    }
                }
            });
        ExpectSamePrims(got, expected, "team panel");
        // The boxes at virtual y 14-55, 57-64, 66-76, 78-88 in double precision: the bars.
        std::vector<const tPrim*> bars;
        for (const tPrim& p : got)
            if (!p.m_line && p.m_colour == 0x55000000)
                bars.push_back(&p);
        // Three agents with three bars each. The first three belong to agent 0, the rightmost.
        ASSERT_EQ(bars.size(), 9u);
        const double dsx = SX(W), dsy = SY(H), x0 = W - 1 * dsx * 45 - 10;
        ExpectRect(*bars[0], x0, dsy * 57, x0 + dsx * 41, dsy * 64, "heart-beat box");
        ExpectRect(*bars[1], x0, dsy * 66, x0 + dsx * 41, dsy * 76, "weapon box");
        ExpectRect(*bars[2], x0, dsy * 78, x0 + dsx * 41, dsy * 88, "state box");
    }
}

TEST_F(HudLayout, HeartBeatSplitsAtAMovedHead)
{
    cRecorder r(640, 480);
    std::unique_ptr<cHud> hud = MakeHud();
    hud->SetHealtyPoints();
    // The sweep is kept per heart kind, not per agent: index 0 is the healthy trace.
    hud->m_fSweep[0] = 0.5f;
    TakePrims(r);
    // The first argument is the agent's place from the right, the second the heart kind. Place 1
    // puts the left edge at 640 - 90 - 10 = 540.
    hud->DrawHeartBeat(1, 0);
    const std::vector<tPrim> got = TakePrims(r);
    // Six segments, the one from 0.5 to 0.55 split at its start: seven lines.
    ASSERT_EQ(got.size(), 7u);
    const double x0 = 640 - 2 * 45 - 10;
    EXPECT_NEAR(got[3].m_x1, x0 + 0.5 * 41, 1e-4);
    EXPECT_EQ(got[3].m_colour1, 0xFF00FF00u);
    EXPECT_EQ(got[4].m_colour, 0u);
    // Brightness x - p, plus one behind the head: the first point is at 0.5, the last at 0.5.
    EXPECT_EQ(got[0].m_colour, 0xFF007F00u);
    EXPECT_EQ(got[6].m_colour1, 0xFF007F00u);
    // Point (0.55, 1): brightness 0.05.
    EXPECT_EQ(got[4].m_colour1, 0xFF000000u | uint32_t(255.0f * (0.55f - 0.5f)) << 8);
    // The dead trace is always split; unknown kinds draw nothing.
    hud->SetDeadPoints();
    // The dead trace is a single segment from 0 to 1, so a head at 0.75 falls inside it and makes
    // two lines.
    hud->m_fSweep[2] = 0.75f;
    hud->DrawHeartBeat(0, 2);
    EXPECT_EQ(TakePrims(r).size(), 2u);
    hud->DrawHeartBeat(0, 3);
    hud->DrawHeartBeat(0, -1);
    EXPECT_TRUE(TakePrims(r).empty());
}

TEST_F(HudLayout, MapBoxCaptionsOnTheDemoLevelsTwoFloors)
{
    cRecorder r(800, 600);
    std::unique_ptr<cHud> hud = MakeHud();
    const float sx = SX(800), sy = SY(600);
    // The box is 138 units square and hangs from its lower edge at 340, so its top is at 202. At
    // 800 x 600 it starts at (20, 252.5).
    const float w = sx * 138.0f, h = sy * 138.0f, x0 = sx * 16.0f, y0 = sy * 340.0f - h;
    cFont& font = *hud->m_pFont;
    // Each caption is drawn in black and then in green one pixel to the right and up. The first
    // caption is complete before the second starts, an order the comparison needs.
    auto captions = [&](const char* first, float fx, float fy, const char* second, float secondX)
    {
        font.m_colour = 0xFF000000;
        font.Text(fx, fy, first);
        font.m_colour = 0xFF45DC90;
        font.Text(fx + 1.0f, fy - 1.0f, first);
        font.m_colour = 0xFF000000;
        font.Text(secondX, fy, second);
        font.m_colour = 0xFF45DC90;
        font.Text(secondX + 1.0f, fy - 1.0f, second);
    };
    // Without a map: the box and "Map\nunavailable" on two lines.
    TakePrims(r);
    hud->DrawMap();
    std::vector<tPrim> got = TakePrims(r);
    std::vector<tPrim> expected = DrawnBy(
        [&]
        {
            Bar(x0, y0, x0 + w, y0 + h, 0x55000000);
            font.m_fScaleX = sx * 0.8f;
            font.m_fScaleY = sy * 0.8f;
            // The notice stands inside the box, at 380 - 138 = 242 units. The second caption is
            // empty here.
            captions("Map\nunavailable", sx * 24.0f, sy * 380.0f - h, "", 0.0f);
        });
    ExpectSamePrims(got, expected, "no map");
    ExpectRect(got[0], SX(800) * 16.0, SY(600) * 202.0, SX(800) * 154.0, SY(600) * 340.0,
               "map box");

    // The demo level's map: the ground floor and the room above the first room.
    cBspTree tree;
    // Shaders and lightmaps are left out of the load; the test uses only the level's map.
    ASSERT_EQ(
        tree.Load("Bsp\\demo.bsp", BSP_LOAD_ALL & ~(BSP_LOAD_SHADERS | BSP_LOAD_LIGHTMAPS), 1), 1);
    // The scaling comes before the floor heights are read, so that the positions made from them
    // below are in the same units as the player's.
    tree.Scale(0.01f);
    ASSERT_NE(tree.m_levelMap, nullptr);
    ASSERT_EQ(tree.m_levelMap->m_floorCount, 2);
    cLevelMap& map = *tree.m_levelMap;
    hud->SetMapLevel(&map);
    hud->SetMapLevel(&map); // twice: the level's map is never freed by the HUD
    EXPECT_EQ(hud->m_fZoom, 8.0f);
    // Entries 2 and 3 bound the second floor: their midpoint has to be captioned "2nd floor", and
    // a height 10 above the upper one belongs to no floor and gives "0th floor".
    const float lower = map.m_floorHeights[2], upper = map.m_floorHeights[3];
    struct tCase
    {
        float y;
        const char* caption;
    };
    const tCase cases[] = {{map.m_floorHeights[0] + 0.5f, "1st floor"},
                           {(lower + upper) * 0.5f, "2nd floor"},
                           {upper + 10.0f, "0th floor"}};
    for (const tCase& c : cases)
    {
        // The player is put 0.1 below the height used for the expected floor, so the HUD must
        // arrive at the floor of c.y from there.
        hud->SetPlayerPosition(cVector3(2.5f, c.y - 0.1f, 2.5f));
        hud->SetPlayerDirection(cVector3(0.0f, 0.0f, 1.0f));
        TakePrims(r);
        hud->DrawMap();
        got = TakePrims(r);
        const int floor = map.GetLevel(c.y);
        expected = DrawnBy(
            [&]
            {
                Bar(x0, y0, x0 + w, y0 + h, 0x55000000);
                font.m_fScaleX = sx * 0.8f;
                font.m_fScaleY = sy * 0.8f;
                // The map starts at whole pixels, cut from the box's corner, so at this size y
                // 252.5 becomes 252 while the bar behind it keeps 252.5. The zoom of 8 is passed
                // as its reciprocal.
                map.Draw(cVector3(0.0f, 0.0f, 1.0f), float(int(x0)), float(int(y0)), w, h, 2.5f,
                         2.5f, 1.0f / 8.0f, floor, 0, -1, 0);
                // Two lines of two pixels cross in the middle of the box and mark the player,
                // whose position the map is drawn around.
                const float cx = x0 + w * 0.5f, cy = y0 + h * 0.5f;
                Line(cx - 1.0f, cy, cx + 1.0f, cy, 0xFF45DC90, 0xFF45DC90);
                Line(cx, cy - 1.0f, cx, cy + 1.0f, 0xFF45DC90, 0xFF45DC90);
                // The zoom text ends 3 units before the box's right edge, so its start depends on
                // the width measured at the current font scale. Both captions stand above the box,
                // at 318 - 138 = 180 units.
                captions(c.caption, sx * 19.0f, sy * 318.0f - h, "Zoom 8",
                         x0 + w - font.GetTextWidth("Zoom 8") - sx * 3.0f);
            });
        ExpectSamePrims(got, expected, c.caption);
    }
    // The tree was declared after the HUD and would be destroyed first, taking the map with it.
    // Letting go of the HUD here means that it never outlives the map it points to.
    hud.reset();
}

TEST_F(HudLayout, CommandPageBoxAndLines)
{
    cRecorder r(1024, 768);
    std::unique_ptr<cHud> hud = MakeHud();
    // The page is filled by hand, with a width not measured from the texts. The box must follow
    // m_widest: (61.5 + 38) * 1.6 = 159.2 pixels at this size.
    tCommandPage& page = hud->m_pages[0];
    page.m_lineCount = 3;
    page.m_widest = 61.5f;
    const char* texts[3] = {"1. Wait here", "2. Go to location", "TAB Cancel"};
    for (int i = 0; i < 3; ++i)
        strcpy(page.m_lines[i].m_text, texts[i]);
    TakePrims(r);
    // A new HUD shows page 0 without being asked to, so no ShowCommand(1) is needed first.
    hud->DrawCommands();
    const std::vector<tPrim> got = TakePrims(r);
    cFont& font = *hud->m_pFont;
    const float sx = SX(1024), sy = SY(768);
    const std::vector<tPrim> expected = DrawnBy(
        [&]
        {
            font.m_fScaleX = sx * 0.7f;
            font.m_fScaleY = sy * 0.7f;
            font.m_colour = 0xFF45DC90;
            // One line takes the scaled text height and 3 real pixels. The box is three such steps
            // high, and the first text starts 2 pixels below its top.
            const float step = font.m_fScaleY * font.m_fCellHeight + 3.0f;
            Bar(sx * 14.0f, sy * 18.0f, sx * 14.0f + (61.5f + 38.0f) * sx, sy * 18.0f + step * 3.0f,
                0x55000000);
            float y = sy * 18.0f + 2.0f;
            for (const char* t : texts)
            {
                font.Text(sx * 24.0f, y, t);
                y += step;
            }
        });
    ExpectSamePrims(got, expected, "command page");
    // Hiding the commands leaves the page filled, yet nothing of it is drawn.
    hud->ShowCommand(0);
    hud->DrawCommands();
    EXPECT_TRUE(TakePrims(r).empty());
}

TEST_F(HudLayout, CaptureTheFlagIconsScoresAndCarriers)
{
    cQVClient client;
    // The HUD reads scores and flags through this global pointer. The client is local to the test,
    // so the pointer is cleared at the end.
    g_client = &client;
    // The scores include a negative and a five-digit one. In the flags only the two lowest bits
    // count: 0xFC sets all the others and must look like 0.
    const struct
    {
        int team0, team1, flags;
    } cases[] = {{0, 0, 0}, {7, 123, 2}, {45, 3, 1}, {-5, 70000, 3}, {9, 9, 0xFC}};
    for (const auto& size : kSizes)
        for (const auto& c : cases)
        {
            const int W = size[0], H = size[1];
            SCOPED_TRACE(testing::Message() << W << "x" << H << " flags " << c.flags);
            cRecorder r(W, H);
            std::unique_ptr<cHud> hud = MakeHud();
            client.SetGameScores(c.team0, c.team1, c.flags);
            TakePrims(r);
            hud->DrawCTF();
            const std::vector<tPrim> got = TakePrims(r);
            const float sx = SX(W), sy = SY(H);
            cFont& font = *hud->m_pFont;
            // The bits are crossed over: bit 1 turns the left icon, of team 0, into a carrier, and
            // bit 0 the right one.
            const bool carried0 = (c.flags & 2) != 0, carried1 = (c.flags & 1) != 0;
            const std::vector<tPrim> expected = DrawnBy(
                [&]
                {
                    if (carried0)
                        Sprite(0.0f - sx * 2.0f, 0.0f, sx * 32.0f - sx * 2.0f, sy * 32.0f, 0, 0, 1,
                               1, hud->m_nCarrierShader, 0xFFCE5125);
                    else
                        Sprite(0.0f, 0.0f, sx * 32.0f, sy * 32.0f, 0, 0, 1, 1,
                               hud->m_nSpecOpsShader, 0xFFFFFFFF);
                    font.m_fScaleX = sx * 1.2f;
                    font.m_fScaleY = sy * 1.2f;
                    const std::string s0 = std::to_string(c.team0), s1 = std::to_string(c.team1);
                    const float ty = (sy * 32.0f - font.m_fScaleY * font.m_fCellHeight) * 0.5f;
                    // The start is centred for the first score only and used again 32 units
                    // further for the second. With 7 and 123 the "123" therefore begins where "7"
                    // does in its own icon, not centred by its own width.
                    const float tx = (sx * 32.0f - font.GetTextWidth(s0.c_str())) * 0.5f;
                    font.m_colour = 0xFF000000;
                    font.Text(tx, ty, s0.c_str());
                    font.m_colour = 0xFFC3BC69;
                    // The coloured copy lies two pixels to the left and up of the black one,
                    // unlike the one pixel right and up of the other texts.
                    font.Text(tx - 2.0f, ty - 2.0f, s0.c_str());
                    // A carrier moves 2 units to the left like the first one, and its texture
                    // edges are swapped from 0..1 to 1..0, so it faces the other way.
                    if (carried1)
                        Sprite(sx * 32.0f - sx * 2.0f, 0.0f, sx * 64.0f - sx * 2.0f, sy * 32.0f, 1,
                               0, 0, 1, hud->m_nCarrierShader, 0xFF3DA614);
                    else
                        Sprite(sx * 32.0f, 0.0f, sx * 64.0f, sy * 32.0f, 0, 0, 1, 1,
                               hud->m_nTangosShader, 0xFFFFFFFF);
                    font.m_colour = 0xFF000000;
                    font.Text(tx + sx * 32.0f, ty, s1.c_str());
                    font.m_colour = 0xFFC3BC69;
                    font.Text(tx + sx * 32.0f - 2.0f, ty - 2.0f, s1.c_str());
                });
            ExpectSamePrims(got, expected, "capture the flag");
            // The icons in double precision: the team-0 icon first, the team-1 icon after the
            // team-0 score's glyphs.
            ASSERT_GE(got.size(), 2u);
            const tPrim& icon0 = got.front();
            // Piece 1 is the first glyph of the team-0 score. The glyphs share one shader, so the
            // first piece after it with another shader is the team-1 icon, however many digits the
            // score has.
            auto icon1 =
                std::find_if(got.begin() + 1, got.end(),
                             [&](const tPrim& p) { return p.m_shader != got[1].m_shader; });
            ASSERT_NE(icon1, got.end());
            const double dx = SX(W), dy = SY(H), shift0 = carried0 ? dx * 2 : 0,
                         shift1 = carried1 ? dx * 2 : 0;
            // The carrier's left edge lies off the screen: the renderer clips it at 0 and moves
            // the texture's left edge with it.
            ExpectRect(icon0, 0, 0, dx * 32 - shift0, dy * 32, "team 0 icon");
            // Of the 32 units, 2 lie off the screen when carried, so the texture starts at 2 / 32
            // = 0.0625; otherwise it starts at 0.
            EXPECT_NEAR(icon0.m_u0, shift0 / (dx * 32), 1e-6);
            ExpectRect(*icon1, dx * 32 - shift1, 0, dx * 64 - shift1, dy * 32, "team 1 icon");
            EXPECT_EQ(icon0.m_shader, carried0 ? hud->m_nCarrierShader : hud->m_nSpecOpsShader);
            EXPECT_EQ(icon0.m_colour, carried0 ? 0xFFCE5125u : 0xFFFFFFFFu);
            EXPECT_EQ(icon1->m_shader, carried1 ? hud->m_nCarrierShader : hud->m_nTangosShader);
            EXPECT_EQ(icon1->m_colour, carried1 ? 0xFF3DA614u : 0xFFFFFFFFu);
            // Mirrored only as team 1's carrier.
            EXPECT_EQ(icon1->m_u0, carried1 ? 1.0f : 0.0f);
            EXPECT_EQ(icon1->m_u1, carried1 ? 0.0f : 1.0f);
        }
    g_client = nullptr;
}

TEST_F(HudLayout, TheCaptureTheFlagDisplayShowsInGameType4WhileTheHudIsVisible)
{
    cRecorder r(800, 600);
    std::unique_ptr<cHud> hud = MakeHud();
    // Draws a whole frame and counts the pieces with either team's icon. The flags are never set
    // in this test, so no carrier replaces an icon and a visible display counts 2.
    auto icons = [&]
    {
        TakePrims(r);
        hud->DrawHud();
        int n = 0;
        for (const tPrim& p : TakePrims(r))
            n += p.m_shader == hud->m_nSpecOpsShader || p.m_shader == hud->m_nTangosShader;
        return n;
    };
    EXPECT_EQ(icons(), 0); // no client
    for (int type : {0, 1, 2, 3, 4, 5, 255})
    {
        cQVClient client;
        g_client = &client;
        EXPECT_EQ(icons(), 0) << "before the server's information";
        // Gives the client a game type as if the server had sent it. Until then the display stays
        // off, whatever type follows.
        gametest::JoinGameType(client, type);
        ASSERT_EQ(client.GetGameType(), type);
        EXPECT_EQ(icons(), type == 4 ? 2 : 0) << type;
        hud->ShowHud(0);
        EXPECT_EQ(icons(), 0) << type;
        // The same HUD serves all the types, so it has to be visible again before the next one.
        hud->ShowHud(1);
        // The client ends with this pass of the loop, so the global pointer is cleared before it
        // goes.
        g_client = nullptr;
    }
}
