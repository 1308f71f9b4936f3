// cBaseLight and cBaseStaticLight: the record fields, switching and the attenuation terms.

#include "world/light/BaseLight.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "world/bsp/BspTree.h"

#include <cmath>
#include <cstring>

namespace
{
// Scales a 0..1 component to 0..255, cutting the fraction off: 0.5 gives 127.5 and so 127. The
// negated test sends NaN to 0 along with zero and negatives, and values from 1.0 up give 255, so
// the cast only sees numbers that fit a byte.
uint32_t ColourByte(float c)
{
    const float v = c * 255.0f;
    if (!(v > 0.0f))
        return 0;
    return v >= 255.0f ? 255u : (uint32_t)v;
}
} // namespace

// The tree stays null until SetMap; until then switching a static light changes its on flag but no
// surface.
cBaseLight::cBaseLight()
    : m_position(0.0f, 0.0f, 0.0f), m_colour{0.0f, 1.0f, 1.0f, 1.0f}, m_radius(500.0f), m_type(0),
      m_style(0), m_on(1), m_appearance(0), m_appearanceStart(0.0f), m_initialAppearance(0),
      m_initialOn(0), m_drawStamp(-1), m_tree(nullptr)
{
}

cBaseLight::~cBaseLight() {}

// Reads the first 44 bytes of the record: position at 0, colour at 12, radius at 28, then style,
// on flag and appearance from 32. m_type and m_appearanceStart are not in the record and keep
// their values.
void cBaseLight::Load(const uint8_t* record)
{
    for (int i = 0; i < 3; ++i)
        m_position[i] = ReadLightFloat(record + i * 4);
    for (int i = 0; i < 4; ++i)
        m_colour[i] = ReadLightFloat(record + 12 + i * 4);
    m_radius = ReadLightFloat(record + 28);
    m_style = ReadLightInt(record + 32);
    m_on = ReadLightInt(record + 36);
    m_initialOn = m_on;
    m_appearance = ReadLightInt(record + 40);
    m_initialAppearance = m_appearance;
}

// Writes the current on flag and appearance, not the initial ones, so a light switched off before
// saving loads as off, with m_initialOn 0 too.
void cBaseLight::Save(uint8_t* record) const
{
    for (int i = 0; i < 3; ++i)
        WriteLightFloat(record + i * 4, m_position[i]);
    for (int i = 0; i < 4; ++i)
        WriteLightFloat(record + 12 + i * 4, m_colour[i]);
    WriteLightFloat(record + 28, m_radius);
    WriteLightInt(record + 32, m_style);
    WriteLightInt(record + 36, m_on);
    WriteLightInt(record + 40, m_appearance);
    // The reserved word at 44 is the writer's: a file writer puts 0 there.
}

int cBaseLight::GetSize() const
{
    return kLightBaseRecordSize;
}

void cBaseLight::Draw(int) {}

// The base light reaches no point: it returns 0 and leaves direction and colour unwritten, so a
// caller must not read them after a 0 from here.
float cBaseLight::GetDirectional(const cVector3&, cVector3*, float*)
{
    return 0.0f;
}

void cBaseLight::GetLight(D3DLIGHT8*) {}

void cBaseLight::SetAppearance(int appearance, float startTime)
{
    m_appearance = appearance;
    m_appearanceStart = startTime;
}

// Packs alpha, then components 0, 1 and 2 from the top byte down. The constructor's colour (0, 1,
// 1, 1) gives 0xFF00FFFF.
uint32_t cBaseLight::DebugColour() const
{
    return ColourByte(m_colour[3]) << 24 | ColourByte(m_colour[0]) << 16 |
           ColourByte(m_colour[1]) << 8 | ColourByte(m_colour[2]);
}

void CalcAten(D3DLIGHT8* light, float a0, float a, float b)
{
    const float R = light->Range;
    // Both terms below divide by the range. The negated compare catches NaN as well as zero and
    // negatives; isfinite adds infinity.
    if (!(R > 0.0f) || !std::isfinite(R))
    {
        light->Range = 0.0f;
        light->Attenuation0 = 1.0f;
        light->Attenuation1 = 0.0f;
        light->Attenuation2 = 0.0f;
        return;
    }
    light->Attenuation0 = a0;
    light->Attenuation1 = (4.0f * a - b - 3.0f) / (2.0f * R);
    light->Attenuation2 = (2.0f * b - 4.0f * a + 2.0f) / (2.0f * R);
}

// --- cBaseStaticLight ---

cBaseStaticLight::cBaseStaticLight() : m_links(nullptr), m_linkCount(0) {}

cBaseStaticLight::~cBaseStaticLight()
{
    GUARD("cBaseStaticLight::~cBaseStaticLight");
    if (m_links)
        SFREE(m_links);
    m_links = nullptr;
    UNGUARD;
}

// May be called again on the same light: the old links are freed first. The link count follows the
// base record at 48 and the 8-byte pairs start at 52, so link 2 has its surface at 68 and its bit
// at 72. The record must hold as many pairs as its count says.
void cBaseStaticLight::Load(const uint8_t* record)
{
    GUARD("cBaseStaticLight::Load");
    cBaseLight::Load(record);
    if (m_links)
        SFREE(m_links);
    m_links = nullptr;
    m_linkCount = ReadLightInt(record + kLightBaseRecordSize);
    if (m_linkCount < 0)
        m_linkCount = 0;
    if (m_linkCount > 0)
    {
        m_links = static_cast<tLightLink*>(SMALLOC((size_t)m_linkCount * sizeof(tLightLink)));
        for (int i = 0; i < m_linkCount; ++i)
        {
            m_links[i].m_surface = ReadLightInt(record + kLightBaseRecordSize + 4 + i * 8);
            m_links[i].m_bit = ReadLightInt(record + kLightBaseRecordSize + 8 + i * 8);
        }
    }
    UNGUARD;
}

void cBaseStaticLight::Save(uint8_t* record) const
{
    cBaseLight::Save(record);
    WriteLightInt(record + kLightBaseRecordSize, m_linkCount);
    for (int i = 0; i < m_linkCount; ++i)
    {
        WriteLightInt(record + kLightBaseRecordSize + 4 + i * 8, m_links[i].m_surface);
        WriteLightInt(record + kLightBaseRecordSize + 8 + i * 8, m_links[i].m_bit);
    }
}

// The bytes Save writes, plus the base record's reserved word: three links take 48 + 4 + 24 = 76.
int cBaseStaticLight::GetSize() const
{
    return kLightBaseRecordSize + 4 + 8 * m_linkCount;
}

// Only marks surfaces; the current variant is left alone. With wanted and current both 5,
// switching on bit 1 makes wanted 7 and sets the changed flag. Switching it off again brings
// wanted back to 5, equal to current, and clears the flag. Repeating a switch changes nothing
// more.
void cBaseStaticLight::SwitchLinks(int on)
{
    if (m_style != 1 || !m_tree)
        return;
    for (int i = 0; i < m_linkCount; ++i)
    {
        const tLightLink& link = m_links[i];
        // The block was checked at load; a link outside this tree (another level) changes nothing.
        if (link.m_surface < 0 || link.m_surface >= m_tree->m_surfaceCount || link.m_bit < 0 ||
            link.m_bit > 31)
            continue;
        tBspSurface& surface = m_tree->m_surfaces[link.m_surface];
        const uint32_t bit = 1u << link.m_bit;
        uint32_t wanted = (uint32_t)surface.m_wantedVariant;
        wanted = on ? (wanted | bit) : (wanted & ~bit);
        surface.m_wantedVariant = (int32_t)wanted;
        if (surface.m_wantedVariant == surface.m_currentVariant)
            surface.m_flags &= ~BSP_SURF_LIGHTING_CHANGED;
        else
            surface.m_flags |= BSP_SURF_LIGHTING_CHANGED;
    }
}

void cBaseStaticLight::TurnOn()
{
    m_on = 1;
    SwitchLinks(1);
}

void cBaseStaticLight::TurnOff()
{
    m_on = 0;
    SwitchLinks(0);
}

// Any nonzero m_on counts as on, and the links follow through TurnOn or TurnOff.
void cBaseStaticLight::Toggle()
{
    if (m_on)
    {
        TurnOff();
        m_on = 0;
    }
    else
    {
        m_on = 1;
        TurnOn();
    }
}

int cBaseStaticLight::IsOn() const
{
    return m_on;
}
