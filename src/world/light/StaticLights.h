#pragma once
// The three kinds of baked light the level compiler writes into the static light block:
// cDirectionalLight (the sun: one direction, the same strength everywhere), cPointRadialLight
// (falls off linearly to its radius) and cPointSpotLight (a point light inside a cone with a
// full-strength hotspot and a falloff ring). Each reads and writes its own tail of the record
// and knows its hardware light record and its debug drawing. Owned by the light engine.

#include "world/light/BaseLight.h"

class cDirectionalLight : public cBaseStaticLight
{
public:
    cDirectionalLight();
    void Load(const uint8_t* record) override;
    void Save(uint8_t* record) const override;
    int GetSize() const override;
    void Draw(int stamp) override;
    float GetDirectional(const cVector3& point, cVector3* direction, float* colour) override;
    void GetLight(D3DLIGHT8* light) override;

    cVector3 m_direction; // the way the light travels
};

class cPointRadialLight : public cBaseStaticLight
{
public:
    cPointRadialLight();
    void Draw(int stamp) override;
    float GetDirectional(const cVector3& point, cVector3* direction, float* colour) override;
    void GetLight(D3DLIGHT8* light) override;
};

class cPointSpotLight : public cBaseStaticLight
{
public:
    cPointSpotLight();
    void Load(const uint8_t* record) override;
    void Save(uint8_t* record) const override;
    int GetSize() const override;
    void Draw(int stamp) override;
    float GetDirectional(const cVector3& point, cVector3* direction, float* colour) override;
    void GetLight(D3DLIGHT8* light) override;

    float m_hotspot; // degrees of full light around the axis
    float m_falloff; // degrees of the ring beyond it
    cVector3 m_direction;
};

// The shared arithmetic of point and spot lights (static and dynamic).
// Radial falloff: f = 1 - r / radius inside the radius; colour f x (r, g, b), result f x I.
float EvaluatePointLight(const cBaseLight& light, const cVector3& point, cVector3* direction,
                         float* colour);
// The same inside a cone around axis: full inside the hotspot, a linear ramp to the edge of
// hotspot + falloff, nothing beyond.
float EvaluateSpotLight(const cBaseLight& light, float hotspot, float falloff,
                        const cVector3& axis, const cVector3& point, cVector3* direction,
                        float* colour);
// The debug cone of a spot: a ring of ten points at the radius and lines to the apex.
void DrawSpotCone(const cVector3& position, const cVector3& direction, float hotspot,
                  float falloff, float radius, uint32_t colour);
