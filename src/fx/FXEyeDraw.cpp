// The view effects' overlays but the zoom's (FXEyeZoom.cpp).

#include "foundation/debug/Guard.h"
#include "fx/FXEye.h"
#include "fx/FXEyeOverlay.h"
#include "fx/FXPSSystem.h"
#include "platform/Time.h"
#include "render/Render.h"

#include <cmath>

namespace fxeye
{
void Bar(float x0, float y0, float x1, float y1, uint32_t colour)
{
    tRenderRect rect{x0, y0, x1, y1};
    render->DrawBar(rect, colour);
}

void Sprite(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
            int shader, uint32_t colour)
{
    tRenderRect rect{x0, y0, x1, y1};
    tTextureRect uv{u0, v0, u1, v1};
    render->DrawSprite(rect, uv, shader, colour);
}

void Line(float x0, float y0, float x1, float y1, uint32_t colour)
{
    render->DrawLine2D(tRenderPoint2D{x0, y0}, tRenderPoint2D{x1, y1}, colour);
}

void Triangle(float x0, float y0, float x1, float y1, float x2, float y2, uint32_t colour)
{
    render->DrawTriangle2D(tRenderPoint2D{x0, y0}, tRenderPoint2D{x1, y1}, tRenderPoint2D{x2, y2},
                           colour);
}

void Quad(const float a[2], const float b[2], const float c[2], const float d[2], uint32_t colour)
{
    Triangle(a[0], a[1], b[0], b[1], c[0], c[1], colour);
    Triangle(a[0], a[1], c[0], c[1], d[0], d[1], colour);
}

// Channels come alpha first and land in the word as A, R, G, B from the high byte down.
// Colour(0.5, 1, 0, 0) gives 0x7FFF0000, since 127.5 is truncated to 127.
uint32_t Colour(float a, float r, float g, float b)
{
    auto byte = [](float v) -> uint32_t
    {
        const float x = v * 255.0f;
        // Limits are applied before the cast because converting a negative or too large float to
        // an unsigned integer is undefined. A NaN fails both comparisons and becomes 0.
        return x >= 255.0f ? 255u : (x > 0.0f ? uint32_t(x) : 0u);
    };
    return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}
} // namespace fxeye

using namespace fxeye;

// The call order is back to front: the storm lies under everything and the fade is painted last,
// over all other overlays. The overlay methods use the renderer and its size without testing them
// again, so they rely on the check made here.
void cFXEye::Draw()
{
    GUARD("cFXEye::Draw");
    // Without a screen size there is nothing to lay the overlays out on.
    if (!render || render->m_config.nWidth <= 0 || render->m_config.nHeight <= 0)
        return;
    DrawStorm();
    DrawNightVision();
    DrawEyeBlind();
    DrawZoom();
    DrawEyeDizzy();
    DrawHurt();
    DrawFade();
    UNGUARD;
}

void cFXEye::DrawStorm()
{
    if (m_bStorm && m_bStormDraw && m_pStormSystem)
        m_pStormSystem->Draw();
}

void cFXEye::DrawNightVision()
{
    GUARD("cFXEye::DrawNightVision");
    if (!m_bNightVision || !m_bNightVisionAllowed)
        return;
    const float W = float(render->m_config.nWidth), H = float(render->m_config.nHeight);
    if (!m_bNightVisionCamera)
    {
        const float b = 0.05f * H;
        // The grid texture repeats every 32 pixels, so its mesh keeps one size at any resolution:
        // a width of 640 gives 20 repeats.
        if (m_nGridShader != -1)
            Sprite(0.0f, b, W, H - b, 0.0f, 0.0f, W / 32.0f, H / 32.0f, m_nGridShader, 0xFF00FF00u);
        if (m_nHoleShader == -1)
            return;
        const uint32_t white = 0xFFFFFFFFu;
        const int s = m_nHoleShader;
        // The hole picture holds one corner of the mask; swapping the u or v ends mirrors it into
        // the other three.
        Sprite(0.0f, b, 0.28f * W, 0.4f * H, 0.0f, 0.0f, 1.0f, 1.0f, s, white);
        Sprite(0.72f * W, b, W, 0.4f * H, 1.0f, 0.0f, 0.0f, 1.0f, s, white);
        Sprite(0.0f, 0.6f * H, 0.28f * W, H - b, 0.0f, 1.0f, 1.0f, 0.0f, s, white);
        Sprite(0.72f * W, 0.6f * H, W, H - b, 1.0f, 1.0f, 0.0f, 0.0f, s, white);
        // The edge strips stretch one texture column or row between the corners and must meet them
        // without a step. A corner is 0.35 H high, so v = 0.25 lies 0.0875 H below its top: 0.05 H
        // + 0.0875 H is the 0.1375 H used here.
        Sprite(0.28f * W, b, 0.72f * W, 0.1375f * H, 1.0f, 0.0f, 1.0f, 0.25f, s, white);
        Sprite(0.28f * W, 0.8625f * H, 0.72f * W, H - b, 1.0f, 0.25f, 1.0f, 0.0f, s, white);
        Sprite(0.0f, 0.4f * H, 0.14f * W, 0.6f * H, 0.0f, 1.0f, 0.5f, 1.0f, s, white);
        Sprite(0.86f * W, 0.4f * H, W, 0.6f * H, 0.5f, 1.0f, 0.0f, 1.0f, s, white);
        Bar(0.0f, 0.0f, W, b, 0xFF000000u);
        Bar(0.0f, H - b, W, H, 0xFF000000u);
        return;
    }
    if (m_nTvShader != -1)
        Sprite(0.0f, 0.0f, W, H, 0.0f, 0.0f, W / 24.0f, H / 24.0f, m_nTvShader, 0xFF054050u);
    if (m_nHoleShader != -1)
    {
        // The scan band moves down 250 pixels a second and starts again above the top.
        const float y = float(fmod(double(GetTickCount()) * 0.25, double(7.0f * H / 6.0f)));
        // y is the lower edge of a band H / 6 high. At 0 the band is just above the screen and at
        // 7 H / 6 just below it, so the jump back is not seen. With H = 600 one pass covers 700
        // pixels in 2.8 seconds.
        Sprite(0.0f, y - H / 6.0f, W, y, 0.9f, 0.2f, 1.0f, 0.0f, m_nHoleShader, 0x20FFFFFFu);
    }
    if (m_nSmokeShader != -1)
    {
        // The two marks are laid out on a 640 by 480 screen and scaled to the real one.
        const float sx = W / 640.0f, sy = H / 480.0f;
        Sprite(16.0f * sx, 16.0f * sy, 64.0f * sx, 64.0f * sy, 0.0f, 0.6f, 0.4f, 1.0f,
               m_nSmokeShader, 0xB0FFFFFFu);
        Sprite(580.0f * sx, 18.0f * sy, 622.0f * sx, 32.0f * sy, 0.5f, 0.6f, 0.735f, 0.7f,
               m_nSmokeShader, 0xB0FFFFFFu);
    }
    UNGUARD;
}

void cFXEye::DrawEyeBlind()
{
    GUARD("cFXEye::DrawEyeBlind");
    if (!m_bBlind || !m_bBlindDraw || m_nBlindSpotShader == -1)
        return;
    const float W = float(render->m_config.nWidth), H = float(render->m_config.nHeight);
    // t is the elapsed share of a blindness of length 30. The bar starts white, turns black by t =
    // 0.02 and fades out linearly all the while: at time 0.3 the grey is 0.5 and alpha 0.99, at
    // time 15 it is black at half alpha.
    const float t = m_fBlindTime / 30.0f;
    const float g = t < 0.02f ? 1.0f - 50.0f * t : 0.0f;
    const float a = 1.0f - t;
    if (a > 0.0f)
        Bar(0.0f, 0.0f, W, H, Colour(a, g, g, g));
    // Colour serves here just to turn the fading alpha into a clamped byte; the tint is fixed. The
    // spot starts at alpha 204 and reaches 0 together with the bar.
    const uint32_t spot = (Colour(0.8f * a, 0.0f, 0.0f, 0.0f) & 0xFF000000u) | 0x00FF00FFu;
    Sprite(m_rBlindSpot[0], m_rBlindSpot[1], m_rBlindSpot[2], m_rBlindSpot[3], 0.875f, 0.0f, 1.0f,
           0.125f, m_nBlindSpotShader, spot);
    UNGUARD;
}

// Dizziness and the hurt shake only move the camera.
void cFXEye::DrawEyeDizzy() {}
void cFXEye::DrawHurt() {}

void cFXEye::DrawFade()
{
    GUARD("cFXEye::DrawFade");
    if (!m_bFade || !m_bFadeDraw)
        return;
    const float W = float(render->m_config.nWidth), H = float(render->m_config.nHeight);
    // Each channel runs linearly from its start to its end value. The arrays hold red, green,
    // blue, alpha, while Colour takes alpha first, hence the changed order in the call below.
    const float f = m_fFadeTime / m_fFadeDuration;
    float c[4];
    for (int i = 0; i < 4; ++i)
        c[i] = m_fadeFrom[i] + (m_fadeTo[i] - m_fadeFrom[i]) * f;
    Bar(0.0f, 0.0f, W, H, Colour(c[3], c[0], c[1], c[2]));
    UNGUARD;
}
