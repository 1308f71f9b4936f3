#pragma once
// cBaseLight: what every light of the level has, the baked static lights and the per-frame
// dynamic lights alike: position, colour, radius, type, style, on flag and appearance. It answers
// how strongly it reaches a point (GetDirectional) and what hardware light lights a model with
// it (GetLight).
//
// cBaseStaticLight adds the surface links of a light the level compiler baked: switching a
// style-1 light sets or clears its bit in the wanted light-map variant of every linked surface,
// so the level drawing picks the pre-baked variant with or without it. The links index the
// tree's surfaces; the light engine checks the static light block before any light reads it.
//
// Records of the static light block are little-endian and unaligned; Load and Save copy field
// by field. Main thread only; the light engine owns every light.

#include "foundation/math/MathUtil.h"
#include "foundation/math/Vector3.h"
#include "platform/d3d8/D3D8Types.h"

#include <cstdint>

class cBspTree;

enum
{
    LIGHT_POINT_RADIAL = 0,
    LIGHT_POINT_SPOT = 1,
    LIGHT_DIRECTIONAL = 3,
};

// Bytes of the record fields every light has (position .. reserved word).
inline constexpr int kLightBaseRecordSize = 48;

struct tLightLink
{
    int32_t m_surface;
    int32_t m_bit; // 0..31 of the surface's wanted light-map variant
};

class cBaseLight
{
public:
    cBaseLight();
    virtual ~cBaseLight();

    // record: the light's bytes in the static light block (after its type word).
    virtual void Load(const uint8_t* record);
    virtual void Save(uint8_t* record) const;
    virtual int GetSize() const;
    // Debug drawing through the renderer; stamp: a frame number, drawn once per stamp.
    virtual void Draw(int stamp);
    // The intensity at the point; direction out: from the light towards the point; colour out:
    // the coloured light arriving there (four floats).
    virtual float GetDirectional(const cVector3& point, cVector3* direction, float* colour);
    virtual void GetLight(D3DLIGHT8* light);

    void SetAppearance(int appearance, float startTime);
    void SetMap(cBspTree* tree) { m_tree = tree; }
    // The opaque debug colour of the light: each component x 255, alpha on top.
    uint32_t DebugColour() const;

    cVector3 m_position;
    float m_colour[4];
    float m_radius;
    int32_t m_type;
    int32_t m_style;
    int32_t m_on;
    int32_t m_appearance;
    float m_appearanceStart;
    int32_t m_initialAppearance;
    int32_t m_initialOn;
    int32_t m_drawStamp;

protected:
    cBspTree* m_tree;
};

class cBaseStaticLight : public cBaseLight
{
public:
    cBaseStaticLight();
    ~cBaseStaticLight() override;

    void Load(const uint8_t* record) override;
    void Save(uint8_t* record) const override;
    int GetSize() const override;

    virtual void TurnOn();
    virtual void TurnOff();
    virtual void Toggle();
    virtual int IsOn() const;

    int GetLinkCount() const { return m_linkCount; }
    const tLightLink& GetLink(int i) const { return m_links[i]; }

protected:
    // Sets or clears the light's bit on every linked surface (style 1 only).
    void SwitchLinks(int on);

    tLightLink* m_links;
    int32_t m_linkCount;
};

// Direct3D's attenuation terms for a light record of range R: a0, (4a - b - 3) / 2R and
// (2b - 4a + 2) / 2R. A record of range 0 (or less, or not finite) reaches nothing: it gets
// (1, 0, 0) and range 0 rather than infinite terms.
void CalcAten(D3DLIGHT8* light, float a0, float a, float b);

// Little-endian field access of the light records.
inline int32_t ReadLightInt(const uint8_t* p)
{
    int32_t v;
    __builtin_memcpy(&v, p, 4);
    return v;
}
inline float ReadLightFloat(const uint8_t* p)
{
    float v;
    __builtin_memcpy(&v, p, 4);
    return v;
}
inline void WriteLightInt(uint8_t* p, int32_t v)
{
    __builtin_memcpy(p, &v, 4);
}
inline void WriteLightFloat(uint8_t* p, float v)
{
    __builtin_memcpy(p, &v, 4);
}
