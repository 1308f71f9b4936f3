// The directional, point radial and point spot lights of the static light block.

#include "world/light/StaticLights.h"

#include "render/Render.h"

#include <cmath>
#include <cstring>

namespace
{
float Strongest(const float* colour)
{
    float i = colour[0];
    if (colour[1] > i)
        i = colour[1];
    if (colour[2] > i)
        i = colour[2];
    return i;
}

void SetColour(D3DCOLORVALUE& out, float r, float g, float b, float a)
{
    out.r = r;
    out.g = g;
    out.b = b;
    out.a = a;
}
} // namespace

// The outputs are written only when the point is lit: a return of 0 leaves direction and colour as
// they were, so callers must look at the result first. With radius 10, distance 4 and colour (0.5,
// 1, 0.25), f is 0.6, colour becomes (0.3, 0.6, 0.15) and the result is 0.6.
float EvaluatePointLight(const cBaseLight& light, const cVector3& point, cVector3* direction,
                         float* colour)
{
    const float I = Strongest(light.m_colour);
    // The negated comparison also turns away a strength that is not a number, which a plain "I <=
    // 0" would let through.
    if (!(I > 0.0f))
        return 0.0f;
    const cVector3 d = VectorSubtract(point, light.m_position);
    const float r = d.Length();
    // A point exactly at the radius is dark. A radius of zero or less rejects every point, so the
    // division below has a positive divisor.
    if (!(r < light.m_radius))
        return 0.0f;
    const float f = 1.0f - r / light.m_radius;
    if (colour)
    {
        colour[0] = f * light.m_colour[0];
        colour[1] = f * light.m_colour[1];
        colour[2] = f * light.m_colour[2];
    }
    // A point on the light itself has no direction; any unit vector will do for the callers.
    if (direction)
        *direction = r > 0.0f ? VectorScale(d, 1.0f / r) : g_axisNegY;
    return f * I;
}

float EvaluateSpotLight(const cBaseLight& light, float hotspot, float falloff,
                        const cVector3& axis, const cVector3& point, cVector3* direction,
                        float* colour)
{
    const float I = Strongest(light.m_colour);
    if (!(I > 0.0f))
        return 0.0f;
    const cVector3 d = VectorSubtract(point, light.m_position);
    const float r = d.Length();
    // The apex itself is dark here, unlike in EvaluatePointLight, because it has no direction to
    // compare with the axis.
    if (!(r < light.m_radius) || !(r > 0.0f))
        return 0.0f;
    const float f = 1.0f - r / light.m_radius;
    const cVector3 unit = VectorScale(d, 1.0f / r);
    // This is the cosine of the angle off the axis only if axis has unit length; it is used as
    // given.
    const float c = DotProduct(unit, axis);
    // Both angles are measured from the axis. Cosine shrinks as the angle grows, so cosOut, the
    // rim of the cone, is the smaller of the two.
    const float cosOut = cosf((hotspot + falloff) * kDegToRad);
    const float cosIn = cosf(hotspot * kDegToRad);
    if (c < cosOut)
        return 0.0f;
    float k = f;
    // The ramp is linear in the cosine, not in the angle. With hotspot 30 and falloff 15 the
    // limits are 0.866 and 0.707, so c = 0.787 gives about half of f. A falloff of 0 makes both
    // limits equal, and then the test above has already turned away whatever would reach this
    // division.
    if (c < cosIn)
        k = f * (c - cosOut) / (cosIn - cosOut);
    if (colour)
    {
        colour[0] = k * light.m_colour[0];
        colour[1] = k * light.m_colour[1];
        colour[2] = k * light.m_colour[2];
    }
    if (direction)
        *direction = unit;
    return k * I;
}

void DrawSpotCone(const cVector3& position, const cVector3& direction, float hotspot,
                  float falloff, float radius, uint32_t colour)
{
    if (!render)
        return;
    const float ring = sinf((hotspot + falloff) * kDegToRad) * radius;
    const float h = sqrtf(direction.x * direction.x + direction.z * direction.z);
    const float l = direction.Length();
    // These defaults mean no turn: a direction of zero length leaves the cone pointing along +z.
    float sp = 0.0f, cp = 1.0f, sy = 0.0f, cy = 1.0f;
    if (l != 0.0f)
    {
        sp = -direction.y / l;
        cp = h / l;
        // A direction straight up or down has no yaw, so pitch does all the turning. For (0, -1,
        // 0), sp is 1 and cp is 0, which carries (0, 0, radius) to (0, -radius, 0).
        if (h != 0.0f)
        {
            sy = direction.x / h;
            cy = direction.z / h;
        }
    }
    cVector3 points[10];
    for (int k = 0; k < 10; ++k)
    {
        const float theta = (float)k * 0.31415927f;
        const cVector3 p(ring * cosf(theta), ring * sinf(theta), radius);
        // Pitch about x, then yaw about y, for row vectors: z forward becomes the direction.
        const cVector3 pitched(p.x, p.y * cp - p.z * sp, p.y * sp + p.z * cp);
        const cVector3 turned(pitched.x * cy + pitched.z * sy, pitched.y,
                              -pitched.x * sy + pitched.z * cy);
        points[k] = VectorAdd(turned, position);
    }
    for (int k = 1; k < 10; ++k)
    {
        render->DrawLine3D(points[k], points[k - 1], colour);
        render->DrawLine3D(points[k], position, colour);
    }
}

// --- cDirectionalLight ---

cDirectionalLight::cDirectionalLight() : m_direction(0.0f, 0.0f, 0.0f)
{
    m_type = LIGHT_DIRECTIONAL;
}

void cDirectionalLight::Load(const uint8_t* record)
{
    cBaseStaticLight::Load(record);
    // The qualified call avoids virtual dispatch: the override counts the tail as well and would
    // point past it. The base part ends where these three floats begin.
    const uint8_t* tail = record + cBaseStaticLight::GetSize();
    for (int i = 0; i < 3; ++i)
        m_direction[i] = ReadLightFloat(tail + i * 4);
}

void cDirectionalLight::Save(uint8_t* record) const
{
    cBaseStaticLight::Save(record);
    uint8_t* tail = record + cBaseStaticLight::GetSize();
    for (int i = 0; i < 3; ++i)
        WriteLightFloat(tail + i * 4, m_direction[i]);
}

int cDirectionalLight::GetSize() const
{
    return cBaseStaticLight::GetSize() + 12;
}

// The stamp is ignored, so this light is drawn again on each call.
void cDirectionalLight::Draw(int)
{
    if (!render)
        return;
    render->DrawSphere(tRenderSphere{m_position, 0.25f}, 0xffffffffu);
    render->DrawDart(m_position, m_direction, 0xffffffffu, 1.0f);
}

// The point plays no part, and the outputs are filled even when the strength is zero. The copy
// takes the whole of m_colour, fourth component included, so colour needs room for more than the
// three floats the other lights write.
float cDirectionalLight::GetDirectional(const cVector3&, cVector3* direction, float* colour)
{
    if (direction)
        *direction = m_direction;
    if (colour)
        memcpy(colour, m_colour, sizeof(m_colour));
    return Strongest(m_colour);
}

void cDirectionalLight::GetLight(D3DLIGHT8* light)
{
    memset(light, 0, sizeof(*light));
    light->Type = D3DLIGHT_DIRECTIONAL;
    SetColour(light->Diffuse, m_colour[0], m_colour[1], m_colour[2], m_colour[3]);
    light->Specular = light->Diffuse;
    light->Direction = D3DVECTOR{m_direction.x, m_direction.y, m_direction.z};
}

// --- cPointRadialLight ---

cPointRadialLight::cPointRadialLight()
{
    m_type = LIGHT_POINT_RADIAL;
}

void cPointRadialLight::Draw(int stamp)
{
    // A light reached twice with the same stamp is drawn once. Without a renderer it returns
    // before the stamp is stored.
    if (stamp == m_drawStamp || !render)
        return;
    m_drawStamp = stamp;
    render->DrawSphere(tRenderSphere{m_position, m_radius}, DebugColour());
}

float cPointRadialLight::GetDirectional(const cVector3& point, cVector3* direction,
                                        float* colour)
{
    return EvaluatePointLight(*this, point, direction, colour);
}

void cPointRadialLight::GetLight(D3DLIGHT8* light)
{
    memset(light, 0, sizeof(*light));
    light->Type = D3DLIGHT_POINT;
    SetColour(light->Diffuse, m_colour[0], m_colour[1], m_colour[2], 1.0f);
    light->Specular = light->Diffuse;
    light->Position = D3DVECTOR{m_position.x, m_position.y, m_position.z};
    light->Range = m_radius;
    CalcAten(light, 1.0f, 1.4285715f, 2.0f);
}

// --- cPointSpotLight ---

cPointSpotLight::cPointSpotLight() : m_hotspot(30.0f), m_falloff(15.0f), m_direction(0, 0, 1)
{
    m_type = LIGHT_POINT_SPOT;
}

// The tail holds the hotspot at byte 0, the falloff at 4 and the direction from 8 to 19. Save must
// keep the same offsets, and GetSize counts these 20 bytes.
void cPointSpotLight::Load(const uint8_t* record)
{
    cBaseStaticLight::Load(record);
    const uint8_t* tail = record + cBaseStaticLight::GetSize();
    m_hotspot = ReadLightFloat(tail);
    m_falloff = ReadLightFloat(tail + 4);
    for (int i = 0; i < 3; ++i)
        m_direction[i] = ReadLightFloat(tail + 8 + i * 4);
}

void cPointSpotLight::Save(uint8_t* record) const
{
    cBaseStaticLight::Save(record);
    uint8_t* tail = record + cBaseStaticLight::GetSize();
    WriteLightFloat(tail, m_hotspot);
    WriteLightFloat(tail + 4, m_falloff);
    for (int i = 0; i < 3; ++i)
        WriteLightFloat(tail + 8 + i * 4, m_direction[i]);
}

int cPointSpotLight::GetSize() const
{
    return cBaseStaticLight::GetSize() + 20;
}

void cPointSpotLight::Draw(int stamp)
{
    if (stamp == m_drawStamp)
        return;
    m_drawStamp = stamp;
    DrawSpotCone(m_position, m_direction, m_hotspot, m_falloff, m_radius, DebugColour());
}

float cPointSpotLight::GetDirectional(const cVector3& point, cVector3* direction, float* colour)
{
    return EvaluateSpotLight(*this, m_hotspot, m_falloff, m_direction, point, direction, colour);
}

void cPointSpotLight::GetLight(D3DLIGHT8* light)
{
    memset(light, 0, sizeof(*light));
    light->Type = D3DLIGHT_SPOT;
    SetColour(light->Diffuse, m_colour[0], m_colour[1], m_colour[2], 1.0f);
    light->Specular = light->Diffuse;
    light->Position = D3DVECTOR{m_position.x, m_position.y, m_position.z};
    light->Direction = D3DVECTOR{m_direction.x, m_direction.y, m_direction.z};
    light->Range = m_radius;
    // An exponent of 1 keeps the hardware ramp between the two cones linear in the cosine, as in
    // EvaluateSpotLight.
    light->Falloff = 1.0f;
    light->Theta = m_hotspot * kDegToRad;
    light->Phi = (m_hotspot + m_falloff) * kDegToRad;
    CalcAten(light, 1.0f, 1.4285715f, 2.0f);
}
