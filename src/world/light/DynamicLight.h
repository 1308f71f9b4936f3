#pragma once
// cDynamicLight: one light of the light engine's per-frame pool, placed by a dynamic light
// entity (or a model's light bone) every frame. Type 0 is a point light, any other type a spot.
// It lights models like a static light; its hardware cone is 10 degrees wider inside and 20
// wider outside than its own, never above 90 degrees. Style 3 always: no surface links.

#include "world/light/BaseLight.h"

class cDynamicLight : public cBaseLight
{
public:
    cDynamicLight();
    void Draw(int stamp) override;
    float GetDirectional(const cVector3& point, cVector3* direction, float* colour) override;
    void GetLight(D3DLIGHT8* light) override;

    float m_hotspot;
    float m_falloff;
    cVector3 m_direction;
};
