// cDynamicLight: evaluation, hardware record and debug drawing of a pool light.

#include "world/light/DynamicLight.h"

#include "render/Render.h"
#include "world/light/StaticLights.h"

#include <cstring>

// Evaluates a pool light at a point, fills its Direct3D 8 light record and draws its debug shape,
// each time taking m_type 0 as a point light and any other value as a cone built from m_hotspot,
// m_falloff and m_direction.
cDynamicLight::cDynamicLight() : m_hotspot(30.0f), m_falloff(15.0f), m_direction(0, 0, 1)
{
    m_style = 3;
}

void cDynamicLight::Draw(int stamp)
{
    // A light reached twice with the same stamp is drawn once.
    if (stamp == m_drawStamp)
        return;
    m_drawStamp = stamp;
    if (m_type != 0)
        DrawSpotCone(m_position, m_direction, m_hotspot, m_falloff, m_radius, DebugColour());
    else if (render)
        render->DrawSphere(tRenderSphere{m_position, m_radius}, DebugColour());
}

float cDynamicLight::GetDirectional(const cVector3& point, cVector3* direction, float* colour)
{
    if (m_type == 0)
        return EvaluatePointLight(*this, point, direction, colour);
    return EvaluateSpotLight(*this, m_hotspot, m_falloff, m_direction, point, direction, colour);
}

void cDynamicLight::GetLight(D3DLIGHT8* light)
{
    // The point branch returns without setting direction or cone angles, so they must already be
    // zero.
    memset(light, 0, sizeof(*light));
    light->Diffuse = D3DCOLORVALUE{m_colour[0], m_colour[1], m_colour[2], 1.0f};
    light->Specular = light->Diffuse;
    light->Position = D3DVECTOR{m_position.x, m_position.y, m_position.z};
    light->Range = m_radius;
    CalcAten(light, 1.0f, 1.4285715f, 2.0f);
    if (m_type == 0)
    {
        light->Type = D3DLIGHT_POINT;
        return;
    }
    light->Type = D3DLIGHT_SPOT;
    light->Direction = D3DVECTOR{m_direction.x, m_direction.y, m_direction.z};
    light->Falloff = 1.0f;
    const float cap = 1.5707964f;
    const float theta = (m_hotspot + 10.0f) * kDegToRad;
    // With the constructor's 30 and 15 degrees, theta is 40 and phi 65; with 60 and 30 they would
    // be 70 and 110, and phi is held at 90.
    const float phi = (m_hotspot + m_falloff + 20.0f) * kDegToRad;
    light->Theta = theta < cap ? theta : cap;
    light->Phi = phi < cap ? phi : cap;
}
