// The glare of the lights: coronas at the light, a flare whose strength follows how straight the
// camera looks at it, and the lens-flare chain through the screen centre. Each routine builds
// its sprites into a fixed array, then queues them; nothing is allocated per frame.
#include "foundation/debug/Guard.h"
#include "objects/light/LightPointRadial.h"

#include <cmath>
#include <cstdint>

namespace
{
// The flare strength of a bulb or sun: above 0.98 of straight at the light.
float StraightOn(float c)
{
    return c > 0.98f ? (c - 0.98f) * 50.0f : 0.0f;
}

tGlarePointSprite PointSprite(const cVector3& pos, float size, float rotation, uint32_t colour,
                              float u0, float v0, float u1, float v1, int shader)
{
    tGlarePointSprite s;
    s.m_pos = pos;
    s.m_size = size;
    s.m_rotation = rotation;
    s.m_colour = colour;
    s.m_uv = {u0, v0, u1, v1};
    s.m_shader = shader;
    return s;
}

struct tLensElement
{
    float m_p, m_w, m_h;
    int m_power; // the strength's power: G^2 / 2 and the like, by kind below
    float m_factor;
    tTextureRect m_uv;
};

// Lens-flare chains: position along the line, width and height (of the half screen width),
// the strength's power and factor, and the texture quarter.
const tLensElement kLensBulb[] = {
    {4.8f, 0.1f, 0.1f, 2, 0.5f, {0.0f, 0.5f, 0.5f, 1.0f}},
    {2.2f, 0.08f, 0.08f, 2, 0.5f, {0.5f, 0.0f, 1.0f, 0.5f}},
    {3.0f, 0.2f, 0.2f, 2, 0.5f, {0.0f, 0.5f, 0.5f, 1.0f}},
    {-0.01f, 0.6f, 0.6f, 3, 0.5f, {0.5f, 0.0f, 1.0f, 0.5f}},
};
const tLensElement kLensSun[] = {
    {2.5f, 0.2f, 0.2f, 2, 1.0f, {0.5f, 0.0f, 1.0f, 0.5f}},
    {3.0f, 0.6f, 0.6f, 2, 0.25f, {0.0f, 0.5f, 0.5f, 1.0f}},
    {4.0f, 0.4f, 0.4f, 2, 0.25f, {0.0f, 0.5f, 0.5f, 1.0f}},
    {4.0f, 0.4f, 0.4f, 2, 0.25f, {0.0f, 0.5f, 0.5f, 1.0f}},
    {5.0f, 0.2f, 0.2f, 2, 0.25f, {0.5f, 0.5f, 1.0f, 1.0f}},
    {-0.01f, 5.0f, 5.0f, 4, 1.0f, {0.5f, 0.0f, 1.0f, 0.5f}},
};
const tLensElement kLensSpot[] = {
    {0.0f, 0.8f, 0.02f, 3, 0.5f, {0.0f, 0.0f, 0.5f, 0.5f}},
    {2.2f, 0.2f, 0.08f, 2, 0.5f, {0.5f, 0.0f, 1.0f, 0.5f}},
    {3.0f, 0.2f, 0.2f, 2, 0.5f, {0.0f, 0.5f, 0.5f, 1.0f}},
    {-0.01f, 2.0f, 2.0f, 3, 1.0f, {0.5f, 0.0f, 1.0f, 0.5f}},
};
} // namespace

namespace
{
// The plain conversion is undefined for the products outside the 32-bit integers (a light at a
// place that is not a number gives such intensities); the floats beyond them are multiples of
// 256, so 0 is their low byte as well.
uint32_t ChannelByte(float product)
{
    if (!(product > -2147483648.0f && product < 2147483648.0f))
        return 0;
    return uint32_t(int32_t(product)) & 0xFF;
}
} // namespace

uint32_t ScaledColour(uint32_t colour, float k, uint32_t alpha)
{
    const uint32_t r = ChannelByte(float((colour >> 16) & 0xFF) * k);
    const uint32_t g = ChannelByte(float((colour >> 8) & 0xFF) * k);
    const uint32_t b = ChannelByte(float(colour & 0xFF) * k);
    return (alpha << 24) | (r << 16) | (g << 8) | b;
}

// A light whose distance from the camera is not a finite number (a place that is not a number,
// infinite, or too far to square) has no place for its glare on the screen: none is built.
bool cObjLightPointRadial::Measurable() const
{
    return std::isfinite(m_camDistance);
}

uint32_t cObjLightPointRadial::GlareColour(float intensity) const
{
    return ScaledColour(m_color, intensity, 0xFF);
}

int cObjLightPointRadial::BuildCoronas(int kind, tGlarePointSprite* out) const
{
    if (!render || !Measurable())
        return 0;
    const cCamera& camera = render->m_camera;
    float s = camera.m_fTanX * m_glareScale * m_camDistance * 0.14f;
    auto fallOff = [&](float size)
    {
        const float d = m_camDistance - m_radius;
        return d > 10.0f ? size / (d * d * 0.01f) : size;
    };
    const float spin = m_camDot * 720.0f;
    const float roll = -camera.m_vAngles.z;
    int n = 0;
    // A faded sprite: only with glare, size and shader, scaled by the glare.
    auto faded = [&](float size, float rotation, float intensity, float u0, float v0, float u1,
                     float v1, int shader)
    {
        if (m_glare != 0.0f && size != 0.0f && shader != -1)
            out[n++] = PointSprite(m_pos, size * m_glare, rotation, GlareColour(intensity), u0, v0,
                                   u1, v1, shader);
    };
    switch (kind)
    {
    case 0:
        faded(fallOff(s), spin, 1.0f, 0.5f, 0.0f, 1.0f, 0.5f, m_shaderLight);
        break;
    case 1:
        s *= 0.55f;
        if (m_shaderSunHalo != -1)
            out[n++] =
                PointSprite(m_pos, s, roll, 0xFFFFFFFF, 0.0f, 0.0f, 0.5f, 0.5f, m_shaderSunHalo);
        faded(s * 1.5f, spin, 0.3f, 0.5f, 0.0f, 1.0f, 0.5f, m_shaderSunFlare);
        break;
    case 2:
        if (m_shaderSunHalo != -1)
            out[n++] = PointSprite(m_pos, 2.0f * s, roll, 0x80808080, 0.0f, 0.0f, 0.5f, 0.5f,
                                   m_shaderSunHalo);
        if (m_shaderMoon != -1)
            out[n++] = PointSprite(m_pos, s * 0.6666667f, roll, 0xFFFFFFFF, 0.0f, 0.0f, 1.0f, 1.0f,
                                   m_shaderMoon);
        break;
    case 3:
        faded(fallOff(s) * 4.0f, spin, 0.5f, 0.0f, 0.0f, 0.5f, 0.5f, m_shaderLight2);
        break;
    default:
        break;
    }
    return n;
}

int cObjLightPointRadial::BuildFlare(int kind, tGlarePointSprite* out) const
{
    if (!render || m_glare == 0.0f || !Measurable())
        return 0;
    const cCamera& camera = render->m_camera;
    const float s0 = camera.m_fTanX * m_glareScale * m_camDistance * 0.14f;
    const float d = m_camDistance - m_radius;
    const float fallen = d > 10.0f ? s0 / (d * d * 0.01f) : s0;
    const float c = m_camDot, D = m_camDistance;
    float size = 0.0f, intensity = 0.0f;
    int shader = m_shaderLight;
    switch (kind)
    {
    case 0:
        size = fallen * 4.0f;
        intensity = D > 10.0f ? 0.0f : StraightOn(c) * 0.5f * (10.0f - D) * 0.1f;
        break;
    case 1:
        size = fallen * 6.0f;
        intensity = D > 20.0f ? 0.0f : (1.0f - c) * (20.0f - D) * 0.05f;
        break;
    case 2:
    {
        const float f = StraightOn(c) * 0.5f;
        size = s0 * 16.0f * f * f;
        intensity = f * 0.5f;
        shader = m_shaderSunFlare;
        break;
    }
    case 3:
        intensity = D > 20.0f ? 0.0f : (1.0f - c) * (20.0f - D) * 0.05f;
        size = fallen * 10.0f * intensity * intensity;
        break;
    case 4:
        size = fallen * 4.0f * 3.6f;
        intensity = (D > 10.0f ? 0.0f : StraightOn(c) * 0.5f * (10.0f - D) * 0.1f) * 0.5f;
        shader = m_shaderLight2;
        break;
    case 5:
    {
        const float f = 0.5f * (c > 0.7f ? (c - 0.7f) * 3.3333333f : 0.0f);
        size = s0 * 48.0f * f * f;
        intensity = f * 0.5f;
        shader = m_shaderSunFlare;
        break;
    }
    default:
        return 0;
    }
    if (shader == -1)
        return 0;
    // A zero intensity still draws, in black.
    out[0] = PointSprite(m_pos, size * m_glare, 0.0f, GlareColour(intensity), 0.0f, 0.0f, 0.5f,
                         0.5f, shader);
    return 1;
}

int cObjLightPointRadial::BuildLensFlare(int kind, tGlareScreenSprite* out) const
{
    if (!render || m_glare == 0.0f || kind < 0 || kind > 2 || !Measurable())
        return 0;
    const cCamera& camera = render->m_camera;
    const int shader = kind == 1 ? m_shaderSunFlare : m_shaderLight;
    if (shader == -1)
        return 0;
    cVector3 view;
    TransformPoint(m_pos, camera.m_mView, view);
    if (view.z < camera.m_fZNear)
        return 0;
    const float w2 = float(render->m_nDisplayWidth) * 0.5f;
    const float h2 = float(render->m_nDisplayHeight) * 0.5f;
    const float sx = (view.x / (view.z * camera.m_fTanX) + 1.0f) * w2;
    const float sy = 2.0f * h2 - (view.y / (view.z * camera.m_fTanY) + 1.0f) * h2;
    const float r = (w2 < h2 ? w2 : h2) * 0.5f;
    const float e = std::sqrt((sx - w2) * (sx - w2) + (sy - h2) * (sy - h2));
    if (e > r || r <= 0.0f)
        return 0;
    const float fov = camera.m_fFov;
    const float k =
        fov <= 90.0f ? 4.0f - (fov - 10.0f) * 0.0125f * 3.0f : 1.0f - (fov - 90.0f) * 0.009375f;
    const float m =
        (k != 0.0f ? VectorSubtract(m_pos, camera.m_vPos).Length() / k : 0.0f) - m_radius;
    const float a = m <= 1.0f ? 1.0f : m > 20.0f ? 0.0f : 1.0f - (m - 1.0f) * 0.05263158f;
    const float f = (1.0f - e / r) * m_glare;
    const float g = f * a;
    const tLensElement* elements = kind == 0 ? kLensBulb : kind == 1 ? kLensSun : kLensSpot;
    const int count = kind == 1 ? 6 : 4;
    // The sun's chain has no distance attenuation.
    const float strength = kind == 1 ? f : g;
    int n = 0;
    for (int i = 0; i < count; ++i)
    {
        const tLensElement& el = elements[i];
        const float intensity = std::pow(strength, float(el.m_power)) * el.m_factor;
        const uint32_t colour = GlareColour(intensity);
        if (colour == 0xFF000000u)
            continue;
        const float width = w2 * el.m_w * 2.0f, height = w2 * el.m_h * 2.0f;
        const float cx = w2 + el.m_p * (sx - w2), cy = h2 + el.m_p * (sy - h2);
        tGlareScreenSprite& sprite = out[n++];
        sprite.m_rect = {cx - width * 0.5f, cy - height * 0.5f, cx + width * 0.5f,
                         cy + height * 0.5f};
        sprite.m_uv = el.m_uv;
        sprite.m_colour = colour;
        sprite.m_shader = shader;
    }
    return n;
}

void cObjLightPointRadial::DrawCoronas(int kind)
{
    GUARD("cObjLightPointRadial::DrawCoronas");
    tGlarePointSprite sprites[2];
    const int n = BuildCoronas(kind, sprites);
    for (int i = 0; i < n; ++i)
        render->DrawPointSprite(sprites[i].m_pos, sprites[i].m_size, sprites[i].m_rotation,
                                sprites[i].m_colour, sprites[i].m_uv, sprites[i].m_shader);
    UNGUARD;
}

void cObjLightPointRadial::DrawFlare(int kind)
{
    GUARD("cObjLightPointRadial::DrawFlare");
    tGlarePointSprite sprite;
    if (BuildFlare(kind, &sprite))
        render->DrawPointSprite(sprite.m_pos, sprite.m_size, sprite.m_rotation, sprite.m_colour,
                                sprite.m_uv, sprite.m_shader);
    UNGUARD;
}

void cObjLightPointRadial::DrawLensFlare(int kind)
{
    GUARD("cObjLightPointRadial::DrawLensFlare");
    tGlareScreenSprite sprites[6];
    const int n = BuildLensFlare(kind, sprites);
    for (int i = 0; i < n; ++i)
        render->DrawSprite(sprites[i].m_rect, sprites[i].m_uv, sprites[i].m_shader,
                           sprites[i].m_colour);
    UNGUARD;
}
