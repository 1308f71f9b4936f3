// The zoom of the view effects: its requests, its level over the frames and its overlays (scope,
// binocular, weapon sights, launchers).

#include "foundation/debug/Guard.h"
#include "fx/FXEye.h"
#include "fx/FXEyeOverlay.h"
#include "fx/GameSettings.h"
#include "render/Camera.h"
#include "render/Font.h"
#include "render/Render.h"

#include <cmath>

using namespace fxeye;

// Records what is wanted and leaves the level and the present kind alone; UpdateZoom carries the
// request out. Repeating an unchanged request has no effect, which lets callers ask every frame.
void cFXEye::Zoom(float level, int kind)
{
    if (kind == 255)
    {
        // Freezes the zoom where it is.
        if (m_nZoomKind != 0)
        {
            // Both the target and the next level take the present value, so neither UpdateZoom nor
            // a pending level moves the zoom on. A later request with another level starts it
            // again.
            m_fZoomTarget = m_fZoomLevel;
            m_fZoomNextLevel = m_fZoomLevel;
        }
        return;
    }
    if (kind == m_nZoomNextKind && level == m_fZoomNextLevel)
        return;
    if (kind == 0)
    {
        Zoom();
        return;
    }
    // The same kind at another level glides there directly, without passing through 0.
    if (kind == m_nZoomKind)
    {
        m_fZoomNextLevel = level;
        m_fZoomTarget = level;
        return;
    }
    // Another kind: the present one is retracted first.
    if (m_nZoomKind != 0)
        m_fZoomTarget = 0.0f;
    m_nZoomNextKind = kind;
    m_fZoomNextLevel = level;
}

// The present kind stays set while the level runs down, so its overlay remains visible until
// UpdateZoom reaches level 0 and takes over kind 0.
void cFXEye::Zoom()
{
    m_fZoomTarget = 0.0f;
    m_nZoomNextKind = 0;
    m_fZoomNextLevel = 0.0f;
}

// Moves the level, then switches the kind, then applies both to the camera. Going from kind 1 at
// level 1 to kind 3 at level 0.5, the level falls at 6 per time unit, kind 3 is taken over at 0,
// and the level then rises at 2 per time unit to 0.5.
void cFXEye::UpdateZoom()
{
    GUARD("cFXEye::UpdateZoom");
    if (m_nZoomKind == 0 && m_nZoomNextKind == 0)
        return;
    if (m_fZoomLevel != m_fZoomTarget)
    {
        const float dt = FrameTime();
        if (!m_bZoomSmooth)
            m_fZoomLevel = m_fZoomTarget;
        else if (m_fZoomLevel < m_fZoomTarget)
        {
            m_fZoomLevel += m_fZoomSpeed * dt;
            // Stopping exactly on the target ends the movement and makes the exact comparison with
            // 0 below dependable; an overshoot would swing around the target and could miss the
            // change of kind.
            if (m_fZoomLevel > m_fZoomTarget)
                m_fZoomLevel = m_fZoomTarget;
        }
        else
        {
            // Zooming out is twice as fast.
            m_fZoomLevel -= 2.0f * m_fZoomSpeed * dt;
            if (m_fZoomLevel < m_fZoomTarget)
                m_fZoomLevel = m_fZoomTarget;
        }
    }
    // A change of kind takes effect only at level 0.
    if (m_fZoomLevel == 0.0f)
    {
        // With no kind waiting this sets kind 0, and later calls return at the top. The camera
        // block below still runs this once and clears the zoom's draw flag.
        m_nZoomKind = m_nZoomNextKind;
        m_fZoomTarget = m_fZoomNextLevel;
    }
    if (m_bZoomCamera && m_pCamera)
    {
        // The zoom is subtracted from the field of view the camera has now, so the camera step
        // must set that afresh every frame, or the narrowing would add up. With a field of view of
        // 90, a range of 80 and level 0.5 the result is 50.
        float fov = m_pCamera->m_fFov - m_fZoomFovRange * m_fZoomLevel;
        // The projection depends on the tangent of half the angle, which degenerates at 0 and 180
        // degrees.
        fov = fov < 1.0f ? 1.0f : (fov > 179.0f ? 179.0f : fov);
        m_pCamera->SetFov(fov);
        // The speed follows the kind just taken over and is used from the next update on. Kinds
        // outside 1 to 10 keep the speed set before.
        if (m_nZoomKind == 1 || m_nZoomKind == 2)
            m_fZoomSpeed = 3.0f;
        else if (m_nZoomKind >= 3 && m_nZoomKind <= 10)
            m_fZoomSpeed = 2.0f;
        // Bit 0x80 is carried over, bit 0x01 is set for kinds 1 and 2, and the other bits are
        // dropped.
        m_pCamera->m_nDrawFlags =
            (m_pCamera->m_nDrawFlags & 0x80) | (m_nZoomKind == 1 || m_nZoomKind == 2 ? 0x01 : 0);
    }
    UNGUARD;
}

namespace
{
// Picture size and vertical anchor of the sight pictures of kinds 3 to 10.
const float kAimSize[8] = {400, 400, 400, 400, 400, 600, 400, 400};
// The share of the picture's height that lies above the screen centre, indexed by kind - 3. Kind 3
// is 400 high with 0.34375, so 137.5 units stand above the centre and 262.5 below.
const float kAimAnchor[8] = {0.34375f,   0.5078125f, 0.28125f,   0.546875f,
                             0.5078125f, 0.5078125f, 0.3359375f, 0.5f};

// Angle 0 points right; as screen y grows downwards, growing angles turn clockwise.
void Point(float cx, float cy, float radius, float a, float out[2])
{
    out[0] = cx + radius * cosf(a);
    out[1] = cy + radius * sinf(a);
}

// A band between two radii from angle a0 to a1 about (cx, cy), two triangles.
void ArcBand(float cx, float cy, float inner, float outer, float a0, float a1, bool mirror,
             uint32_t colour)
{
    float p[4][2];
    // The corners go round the band's rim. Quad splits along the first and third, so a crossed
    // order would leave gaps and overlaps.
    Point(cx, cy, inner, a0, p[0]);
    Point(cx, cy, inner, a1, p[1]);
    Point(cx, cy, outer, a1, p[2]);
    Point(cx, cy, outer, a0, p[3]);
    if (mirror)
        for (auto& q : p)
            q[0] = 2.0f * cx - q[0];
    Quad(p[0], p[1], p[2], p[3], colour);
}
} // namespace

// The kind in force selects the overlay, not the requested one, so a change shows no new picture
// before the old zoom has run down. The hole and binocular shaders are required for all kinds,
// even those drawn from lines alone.
void cFXEye::DrawZoom()
{
    GUARD("cFXEye::DrawZoom");
    if ((m_nZoomKind == 0 && m_nZoomNextKind == 0) || !m_bZoomCamera || m_nHoleShader == -1 ||
        m_nBinocularShader == -1)
        return;
    const float W = float(render->m_config.nWidth), H = float(render->m_config.nHeight);
    const float cx = W / 2.0f, cy = H / 2.0f;
    // r is 1 for a 4:3 display and when the display size is not set; 1920 by 1080 gives 0.75.
    // Horizontal lengths are divided by it, so Rx is then a third larger than R.
    const float r =
        render->m_nDisplayWidth > 0 && render->m_nDisplayHeight > 0
            ? 4.0f * float(render->m_nDisplayHeight) / (3.0f * float(render->m_nDisplayWidth))
            : 1.0f;
    const float R = cy, Rx = cy / r;
    const uint32_t black = 0xFF000000u, white = 0xFFFFFFFFu;
    if (m_pFont)
    {
        // The zoom texts are laid out on a 1280 by 600 screen.
        m_pFont->m_fScaleX = W / 1280.0f;
        m_pFont->m_fScaleY = H / 600.0f;
    }
    const int kind = m_nZoomKind;
    // These kinds share the round mask: one quarter picture mirrored four ways, with bars covering
    // what remains at the left and right. It is drawn before the reticle so that the reticle lies
    // on top.
    if (kind == 1 || (kind >= 20 && kind <= 23))
    {
        const int s = m_nHoleShader;
        Sprite(cx - Rx, 0.0f, cx, cy, 0.0f, 0.0f, 1.0f, 1.0f, s, white);
        Sprite(cx, 0.0f, cx + Rx, cy, 1.0f, 0.0f, 0.0f, 1.0f, s, white);
        Sprite(cx - Rx, cy, cx, H, 0.0f, 1.0f, 1.0f, 0.0f, s, white);
        Sprite(cx, cy, cx + Rx, H, 1.0f, 1.0f, 0.0f, 0.0f, s, white);
        Bar(0.0f, 0.0f, cx - Rx, H, black);
        Bar(cx + Rx, 0.0f, W, H, black);
    }
    switch (kind)
    {
    case 1: // scope with a mil-dot reticle
    {
        const float L = m_fZoomLevel;
        // s is the spacing of the dots; it grows with the level, so the marks spread as the view
        // is magnified. For R = 300 and level 0.8 it is 20.4, rounded up to 21, and a vertical dot
        // reaches 3 pixels to either side.
        const float s = ceilf(0.2f * R * (0.1f + 0.3f * L));
        const float tV = ceilf(s / 8.0f), tH = ceilf(s / (8.0f * r));
        Line(cx - Rx, cy, cx + Rx, cy, black);
        Line(cx, 0.0f, cx, H, black);
        // The thick posts run from the rim to five spacings from the centre. The four dots of each
        // arm end at four spacings and so stay on the thin part of the cross.
        const float post = (R - 5.0f * s) / r;
        for (float d : {-2.0f, -1.0f, 1.0f, 2.0f})
        {
            Line(cx - Rx, cy + d, cx - Rx + post, cy + d, black);
            Line(cx + Rx, cy + d, cx + Rx - post, cy + d, black);
            Line(cx + d, 0.0f, cx + d, cy - 5.0f * s, black);
            Line(cx + d, H, cx + d, H - (cy - 5.0f * s), black);
        }
        for (int i = 1; i <= 4; ++i)
        {
            for (float x : {cx - float(i) * s / r, cx + float(i) * s / r})
                for (float y : {cy - 1.0f, cy + 1.0f})
                    Line(x - tH, y, x + tH, y, black);
            for (float y : {cy - float(i) * s, cy + float(i) * s})
                for (float x : {cx - 1.0f, cx + 1.0f})
                    Line(x, y - tV, x, y + tV, black);
        }
        if (m_nLaserPointShader != -1)
        {
            const float d = 0.0125f * Rx;
            Sprite(cx - d, cy - d, cx + d, cy + d, 0.0f, 0.0f, 1.0f, 1.0f, m_nLaserPointShader,
                   0xFFD50000u);
        }
        break;
    }
    case 2: // binocular
    {
        // When the configured and the display size agree, this works out at half the screen width:
        // 640 by 480 gives 320. Side bars are then not needed, hence the two tests.
        const float Rb = (4.0f / 3.0f) * cy / r;
        if (cx - Rb > 0.0f)
            Bar(0.0f, 0.0f, cx - Rb, H, black);
        if (cx + Rb < W)
            Bar(cx + Rb, 0.0f, W, H, black);
        const int s = m_nBinocularShader;
        Sprite(cx - Rb, 0.0f, cx, cy, 0.0f, 0.25f, 1.0f, 1.0f, s, white);
        Sprite(cx, 0.0f, cx + Rb, cy, 1.0f, 0.25f, 0.0f, 1.0f, s, white);
        Sprite(cx - Rb, cy, cx, H, 0.0f, 1.0f, 1.0f, 0.25f, s, white);
        Sprite(cx, cy, cx + Rb, H, 1.0f, 1.0f, 0.0f, 0.25f, s, white);
        // The scale runs from the centre to the left, and every third tick, starting with the
        // first, is twice as high.
        for (int i = 0; i < 16; ++i)
        {
            const float x = cx - 0.05175f * Rb * float(i);
            const float k = i % 3 == 0 ? 1.0f : 0.0f;
            Line(x, cy - 0.02f * cy - k * 0.02f * cy, x, cy, black);
        }
        break;
    }
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10: // weapon sights
        if ((g_gameSettings.aimStyle == 1 || g_gameSettings.aimStyle == 2) && m_nAimShader != -1)
        {
            // The sheet has four columns and two rows of cells, each holding the left half of a
            // sight. Kind 8 gives i = 5, the second column of the lower row.
            const int i = kind - 3, c = i % 4, row = i / 4;
            const float S = kAimSize[i], f = kAimAnchor[i];
            const float sx = W / 640.0f, sy = H / 480.0f;
            // A is the picture's height below the centre, on a 480-unit screen with 240 units
            // there. The sprite always ends at the screen's bottom, so v1 is moved to keep the
            // scale: for kind 3, A = 262.5, 22.5 units are cut off and v1 is 22.5 / 800 = 0.028.
            const float A = (1.0f - f) * S;
            const float u0 = float(c) / 4.0f, u1 = float(c) / 4.0f + 0.25f;
            const float v0 = 0.5f;
            // Row 0 reads its cell upwards.
            const float v1 =
                row == 0 ? (A - 240.0f) / (2.0f * S) : 1.0f + (240.0f - A) / (2.0f * S);
            const float top = (240.0f - S * f) * sy;
            // The inset of 0.002 keeps texture filtering from picking up the neighbouring cells.
            // The second sprite swaps the u ends to mirror the half.
            Sprite((320.0f - S / 2.0f) * sx, top, 320.0f * sx, 480.0f * sy, u0 + 0.002f,
                   v0 + 0.002f, u1 - 0.002f, v1 - 0.002f, m_nAimShader, white);
            Sprite(320.0f * sx, top, (320.0f + S / 2.0f) * sx, 480.0f * sy, u1 - 0.002f,
                   v0 + 0.002f, u0 + 0.002f, v1 - 0.002f, m_nAimShader, white);
        }
        else if (g_gameSettings.aimStyle == 0 || m_nAimShader == -1)
        {
            const uint32_t green = 0xFF6DBD52u;
            Line(cx - 0.06f * Rx, cy, cx + 0.06f * Rx, cy, green);
            Line(cx, cy - 0.06f * cy, cx, cy + 0.06f * cy, green);
        }
        break;
    case 11: // grenade launcher post
    {
        const float u = cy / 120.0f;
        const uint32_t orange = 0xA0B01000u;
        // Bar and tip meet at one edge without overlapping; with this half-transparent colour an
        // overlap would show darker.
        Bar(cx - u, cy + u, cx + u, cy + cy / 9.0f, orange);
        Triangle(cx + u, cy + u, cx - u, cy + u, cx, cy, orange);
        break;
    }
    case 20: // two bracket arcs on each side
    {
        const float rho = cy / 4.0f;
        const uint32_t shade = 0x80000000u;
        // The angle steps as a float, as many times as it stays below 60 degrees.
        float previous = -1.0471976f;
        bool first = true;
        for (float a = -1.0471976f; a < 1.0471976f; a += 0.0872665f)
        {
            // A band needs two angles, so the first pass just records its own.
            if (!first)
                for (bool mirror : {false, true})
                {
                    ArcBand(cx, cy, rho, 1.06f * rho, previous, a, mirror, shade);
                    ArcBand(cx, cy, 0.5f * rho, 0.53f * rho, previous, a, mirror, shade);
                }
            previous = a;
            first = false;
        }
        break;
    }
    case 21: // laser designator
    {
        const uint32_t shade = 0x80000000u;
        const float e = cy / 60.0f;
        // A diamond about the centre whose edges are thickened outwards by e. With cy = 240 the
        // corners lie 40 above and below and 30 to the sides, each edge is 50 long and e is 4.
        const float corners[4][2] = {
            {cx, cy - cy / 6.0f}, {cx - cy / 8.0f, cy}, {cx, cy + cy / 6.0f}, {cx + cy / 8.0f, cy}};
        for (int k = 0; k < 4; ++k)
        {
            const float* p = corners[k];
            const float* q = corners[(k + 1) % 4];
            float nx = q[1] - p[1], ny = -(q[0] - p[0]);
            const float length = sqrtf(nx * nx + ny * ny);
            nx /= length;
            ny /= length;
            // Outwards, away from the centre.
            const float mx = (p[0] + q[0]) * 0.5f - cx, my = (p[1] + q[1]) * 0.5f - cy;
            // The perpendicular's side depends on the edge's direction, so it is compared with the
            // way from the centre to the edge's middle. In the example the first edge yields (0.8,
            // 0.6) with its middle at (-15, -20) and is turned round.
            if (nx * mx + ny * my < 0.0f)
                nx = -nx, ny = -ny;
            const float p2[2] = {p[0] + e * nx, p[1] + e * ny};
            const float q2[2] = {q[0] + e * nx, q[1] + e * ny};
            Quad(p, q, q2, p2, shade);
        }
        if (m_pFont)
        {
            const cCamera& camera = render->m_camera;
            m_pFont->m_colour = black;
            const float x0 = cx + (5.0f / 22.0f) * Rx;
            m_pFont->TextF(x0, cy - 14.0f, "zoom %.1f", 200.0f * m_fZoomLevel);
            const float p[3] = {camera.m_vPos.x, camera.m_vPos.y, camera.m_vPos.z};
            const float a[3] = {camera.m_vAngles.x, camera.m_vAngles.y, camera.m_vAngles.z};
            for (int k = 0; k < 3; ++k)
            {
                const float v = p[k];
                // Converting a NaN or a float beyond the integer range is undefined, so such a
                // coordinate is shown as 0.
                const int whole = std::isfinite(v) && fabsf(v) < 2.0e9f ? int(v) : 0;
                m_pFont->TextF(x0 + 20.0f * float(k), cy - 6.0f, "%i", whole);
                m_pFont->TextF(x0 + 20.0f * float(k), cy + 2.0f, "%.1f", a[k]);
            }
        }
        break;
    }
    case 22: // rocket launcher
    {
        const float u = cy / 120.0f;
        // The added pixel makes the bars 2u - 1 thick: 3 pixels at a height of 480, where u is 2.
        Bar(cx - u + 1.0f, 0.0f, cx + u, H, black);
        Bar(cx - Rx, cy - u + 1.0f, cx + Rx, cy + u, black);
        if (m_nLaserPointShader != -1)
            Sprite(cx - 3.5f * u, cy - 3.5f * u, cx + 3.5f * u, cy + 3.5f * u, 0.0f, 0.0f, 1.0f,
                   1.0f, m_nLaserPointShader, black);
        break;
    }
    case 23:
    {
        Line(cx - Rx, cy, cx + Rx, cy, black);
        Line(cx, cy - cy / 24.0f, cx, cy + cy / 24.0f, black);
        const float d = 0.0125f * Rx;
        for (float y : {cy + (5.0f / 48.0f) * cy, cy + cy / 6.0f})
        {
            Line(cx - d + 1.0f, y, cx + d, y, black);
            Line(cx, y - d + 1.0f, cx, y + d, black);
        }
        const float y2 = cy + cy / 6.0f;
        for (float y : {y2, y2 + 1.0f})
            Line(cx - 0.5625f * Rx, y, cx - 0.5f * Rx + Rx / 18.0f, y, black);
        if (m_pFont)
        {
            // The label is a quarter taller than the other zoom texts, so the font's scale is put
            // back afterwards.
            const float scaleX = m_pFont->m_fScaleX, scaleY = m_pFont->m_fScaleY;
            m_pFont->m_colour = black;
            m_pFont->m_fScaleY = scaleY * 1.25f;
            m_pFont->Text(cx - 0.5625f * Rx, 1.1f * cy, "8 6 4 2");
            m_pFont->m_fScaleX = scaleX;
            m_pFont->m_fScaleY = scaleY;
        }
        const float rho = cy / 26.0f;
        const float step = 0.0872665f;
        // Each band reaches a full step beyond its start, so the ring closes whatever the rounding
        // of the summed angle. The colour is opaque, so an overlap at the seam does not show.
        for (float a = 0.0f; a < 6.2831853f; a += step)
            ArcBand(cx, cy, rho, 1.2f * rho, a, a + step, false, black);
        break;
    }
    default:
        break;
    }
    UNGUARD;
}
