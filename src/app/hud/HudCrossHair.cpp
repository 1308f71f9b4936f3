// The cross-hair in the middle of the screen, pushed by the weapon's recoil, and the power bar
// of a grenade throw below it.
#include "app/hud/Hud.h"
#include "app/hud/HudInternal.h"
#include "foundation/debug/Guard.h"

namespace
{
// Draws the cross-hair from four textured pieces around the screen's centre, and runs and draws
// the charge of a throw. SetCrossHairs copies the style table into the HUD before DrawCrossHair
// reads it; the recoil then spreads the pieces evenly. UpdateThrowing turns the held fire key into
// m_fCharge, which DrawThrowing shows as a bar. DrawUsingBar draws a like bar for
// m_fUsingProgress.
constexpr uint32_t kCrossHairColour = 0xFF88FF66;
// The fill's colour at about half opacity, so the part not yet filled shows as a paler strip.
constexpr uint32_t kBarBackground = 0x8845DC90;
constexpr uint32_t kBarFill = 0xFF45DC90;
// The charge a second, in fractions of the maximum: full power in 0.4 s.
constexpr double kChargeRate = 2.4999999627470975;

// Turns a texel edge into a texture coordinate, for example 62 into 0.2421875. Dividing by a power
// of two keeps these values exact.
constexpr float T(int texels)
{
    return float(texels) / 256.0f;
}

// Per style: the four pieces (style 0: upper, left, lower, right arm; styles 2 and 3:
// upper-left, upper-right, lower-right, lower-left corner), then w, h and g. Every coordinate is
// a texel edge of the 256 x 256 sheet.
const tCrossHairStyle kStyles[4] = {
    {{{T(62), T(10), T(68), T(58)},
      {T(4), T(58), T(58), T(64)},
      {T(62), T(68), T(68), T(116)},
      {T(72), T(58), T(126), T(64)}},
     3.0f,
     15.0f,
     24.0f},
    {{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, 0.0f, 0.0f, 0.0f},
    {{{T(6), T(132), T(58), T(184)},
      {T(72), T(132), T(124), T(184)},
      {T(72), T(200), T(124), T(252)},
      {T(6), T(200), T(58), T(252)}},
     16.0f,
     16.0f,
     6.0f},
    {{{T(144), T(18), T(184), T(58)},
      {T(200), T(18), T(240), T(58)},
      {T(200), T(72), T(240), T(112)},
      {T(144), T(72), T(184), T(112)}},
     12.0f,
     12.0f,
     8.0f},
};

// Does not test the renderer; DrawCrossHair has done so before the first piece.
void Piece(float x0, float y0, float x1, float y1, const tHudTexRect& t, int shader)
{
    tRenderRect rect{x0, y0, x1, y1};
    tTextureRect uv{t.m_u0, t.m_v0, t.m_u1, t.m_v1};
    render->DrawSprite(rect, uv, shader, kCrossHairColour);
}
} // namespace

void cHud::SetCrossHairs()
{
    for (int i = 0; i < 4; ++i)
        m_crossHairs[i] = kStyles[i];
}

void cHud::DrawCrossHair()
{
    GUARD("cHud::DrawCrossHair");
    // A style outside 0 to 3 draws nothing, and the test also guards the index into m_crossHairs.
    if (!render || m_nCrossStyle < 0 || m_nCrossStyle > 3)
        return;
    const tCrossHairStyle& style = m_crossHairs[m_nCrossStyle];
    const float W = hud::ScreenWidth(), H = hud::ScreenHeight();
    // The recoil is in screen pixels: unlike w, h and g it is not multiplied by m_sx or m_sy.
    const float w = style.m_w, h = style.m_h, g = style.m_g, e = m_fRecoil;
    const float sx = m_sx, sy = m_sy;
    const int shader = m_nCrossHairShader;
    if (m_nCrossStyle == 0)
    {
        // A plus of four arms.
        const float ux0 = (W - w * sx) / 2.0f;
        // Here w is an arm's thickness, h its length and g the gap between opposite arms. On a 640
        // x 480 screen at scale 1 without recoil, the upper arm runs from 213 to 228 and the lower
        // from 252 to 267, both 12 pixels from the centre at 240.
        const float uy0 = (H - (2.0f * h + g) * sy) / 2.0f - e;
        const float ux1 = ux0 + w * sx;
        const float uy1 = uy0 + h * sy;
        Piece(ux0, uy0, ux1, uy1, style.m_pieces[0], shader);
        // The upper arm has already moved up by e, so the gap grows by twice that to push the
        // lower arm down by e. A recoil of 5 puts the arms' inner ends at 223 and 257.
        const float ly0 = uy1 + g * sy + 2.0f * e;
        Piece(ux0, ly0, ux1, ly0 + h * sy, style.m_pieces[2], shader);
        const float lx0 = (W - (2.0f * h + g) * sx) / 2.0f - e;
        const float ly = (H - w * sy) / 2.0f;
        const float lx1 = lx0 + h * sx;
        Piece(lx0, ly, lx1, ly + w * sy, style.m_pieces[1], shader);
        const float rx0 = lx1 + g * sx + 2.0f * e;
        Piece(rx0, ly, rx0 + h * sx, ly + w * sy, style.m_pieces[3], shader);
        return;
    }
    // Four corner pieces.
    const float lx0 = (W - (2.0f * w + g) * sx) / 2.0f - e;
    // Same scheme with w and h as a corner's size. Style 2 spans 16 + 6 + 16 = 38 units, so at 640
    // pixels and scale 1 its left pieces start at 301 and its right ones at 323. Style 1 has only
    // zero sizes and gives empty rectangles.
    const float ty0 = (H - (2.0f * h + g) * sy) / 2.0f - e;
    const float lx1 = lx0 + w * sx;
    const float ty1 = ty0 + h * sy;
    Piece(lx0, ty0, lx1, ty1, style.m_pieces[0], shader);
    const float by0 = ty1 + g * sy + 2.0f * e;
    const float by1 = by0 + h * sy;
    // The pieces are stored clockwise from the upper left, so the lower left is number 3, not 2.
    Piece(lx0, by0, lx1, by1, style.m_pieces[3], shader);
    const float rx0 = lx1 + g * sx + 2.0f * e;
    const float rx1 = rx0 + w * sx;
    Piece(rx0, ty0, rx1, ty1, style.m_pieces[1], shader);
    Piece(rx0, by0, rx1, by1, style.m_pieces[2], shader);
    UNGUARD;
}

void cHud::InitThrowing()
{
    m_bThrowing = 1;
    m_fCharge = 0.0f;
}

// Called with the time step in seconds and the state of the fire key. A charge begun in this call
// already gains this step's dt.
void cHud::UpdateThrowing(double dt, int fireHeld)
{
    if (fireHeld)
    {
        m_bThrowReleased = 0;
        // The armed flag keeps a key that is still held from starting a new charge after the last
        // one ended. This method only clears it, so it must be set again elsewhere.
        if (!m_bThrowing && m_bThrowArmed && m_nWeapon != 255 && m_bMayThrow)
            InitThrowing();
    }
    else
    {
        m_bThrowReleased = 1;
        // Letting go ends only a charge in progress; a release without one leaves the weapon
        // armed.
        if (m_bThrowing)
        {
            StopThrowing();
            m_bThrowArmed = 0;
            m_bThrowReady = 0;
        }
    }
    if (m_bThrowing)
    {
        // The step is a fraction of the maximum, so the time to full power does not depend on it.
        // With a maximum of 100 and steps of 0.1 s the charge grows by about 25, reaches about 100
        // on the fourth step and passes it on the fifth.
        m_fCharge = float(double(m_fCharge) + dt * kChargeRate * double(m_fChargeMax));
        // Past full power the bar goes: the throw is the weapon's on the server.
        if (m_fCharge > m_fChargeMax)
        {
            StopThrowing();
            m_bThrowArmed = 0;
            m_bThrowReady = 0;
        }
    }
}

void cHud::DrawThrowing()
{
    GUARD("cHud::DrawThrowing");
    if (!render)
        return;
    const float x0 = (hud::ScreenWidth() - m_fChargeMax * m_sx) / 2.0f;
    const float y0 = m_sy * 400.0f;
    const float y1 = y0 + m_sy * 5.0f;
    tRenderRect back{x0, y0, x0 + 100.0f * m_sx, y1};
    render->DrawBar(back, kBarBackground);
    tRenderRect fill{x0, y0, x0 + m_fCharge * m_sx, y1};
    // Drawn after the background, as the opaque fill has to cover its left part.
    render->DrawBar(fill, kBarFill);
    UNGUARD;
}

void cHud::DrawUsingBar()
{
    GUARD("cHud::DrawUsingBar");
    if (!render)
        return;
    // Progress counts from 0 to 100 in the bar's own units. On a screen 1280 wide with m_sx 2 the
    // bar runs from 540 to 740, and a progress of 40 fills it up to 620.
    const float x0 = (hud::ScreenWidth() - 100.0f * m_sx) / 2.0f;
    const float y0 = m_sy * 400.0f;
    const float y1 = y0 + m_sy * 5.0f;
    tRenderRect back{x0, y0, x0 + 100.0f * m_sx, y1};
    render->DrawBar(back, kBarBackground);
    tRenderRect fill{x0, y0, x0 + m_fUsingProgress * m_sx, y1};
    render->DrawBar(fill, kBarFill);
    UNGUARD;
}
