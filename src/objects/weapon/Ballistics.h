#pragma once
// The ballistic tables of a bullet calibre and their two lookups. Every bullet that meets a
// body or a wall asks them, so they live here inline: a caller that asks both for one hit
// (damage and remaining speed) shares the band search between them.

#include "fx/Material.h"

#include <algorithm>

// The ballistic data of one bullet calibre, in the order the ammunition keeps it: per speed band
// (rows 0 to 7) the damage of body zones 0 to 4, then their speed-loss values; the reference
// speed (band = floor(speed / reference x 8)); per band the torso speed reduction in percent of
// armour classes 1 to 3.
struct tBallistics
{
    float m_table[8][10];
    float m_referenceSpeed;
    float m_armourTable[8][3];
};

namespace ballistics
{
// A speed maps to a band and a fraction inside it; bands from 7 up take row 7 as it stands (no
// extrapolation past the reference speed). The band comes from a clamp rather than from tests:
// the speeds of a burst fall in random bands, and a mispredicted jump costs more than the lookup.
struct tBand
{
    int m_band; // 0 to 7
    int m_next; // the row interpolated towards: m_band + 1, or 7 in the top band
    float m_fraction;
};

// Clamps to 0 to 7 (NaN to 0).
inline float ClampBand(float x)
{
    return std::min(std::max(0.0f, x), 7.0f);
}

inline tBand BandOf(float speed, float referenceSpeed)
{
    // Negative speeds (and NaN) are band 0 with fraction 0; the top band has fraction 0.
    const float x = ClampBand(speed / referenceSpeed * 8.0f);
    const int band = int(x); // x is 0 to 7 here: truncation is the floor
    return {band, band + int(band < 7), x - float(band)};
}

// Zone outside 0 to 4 is "other"; armour acts on torso hits only, by the band of the speed
// before the reduction.
inline float ArmouredSpeed(const tBallistics& b, int& zone, int armour, float speed)
{
    zone = static_cast<unsigned>(zone) > 4u ? 0 : zone;
    if (zone == 4 && static_cast<unsigned>(armour - 1) < 3u)
    {
        const float percent = b.m_armourTable[BandOf(speed, b.m_referenceSpeed).m_band][armour - 1];
        speed = speed - speed * percent * 0.01f;
    }
    return speed;
}

// Column `column` of the tables at the band and fraction (row 7 as it stands in the top band).
inline float Interpolate(const tBallistics& b, tBand at, int column)
{
    const float low = b.m_table[at.m_band][column];
    return low + at.m_fraction * (b.m_table[at.m_next][column] - low);
}
} // namespace ballistics

// Damage of one bullet striking body zone `zone` (0 other, 1 head, 2 arm, 3 leg, 4 torso; any
// other value counts as 0) of a target with armour class `armour` at speed `speed`. A reference
// speed of 0 or below answers 0. Pure arithmetic: no guard, no allocation.
inline float BallisticDamage(const tBallistics& b, int zone, int armour, float speed)
{
    // A calibre without tables (reference speed 0) never divides by its reference speed.
    if (!(b.m_referenceSpeed > 0.0f))
        return 0.0f;
    speed = ballistics::ArmouredSpeed(b, zone, armour, speed);
    return ballistics::Interpolate(b, ballistics::BandOf(speed, b.m_referenceSpeed), zone);
}

// Fraction of its speed a bullet loses passing `thickness` units (below 0.001 counts as 10) of
// material `material` (outside 0 to 31 counts as 1).
inline float BallisticSpeedLoss(const tBallistics& b, int zone, int material, int armour,
                                float speed, float thickness)
{
    if (!(b.m_referenceSpeed > 0.0f))
        return 0.0f;
    if (thickness < 0.001f)
        thickness = 10.0f;
    speed = ballistics::ArmouredSpeed(b, zone, armour, speed);
    const ballistics::tBand at = ballistics::BandOf(speed, b.m_referenceSpeed);
    if (static_cast<unsigned>(material) >= static_cast<unsigned>(kMaterialCount))
        material = 1;
    const float resistance = g_materials[material].fPenetration;
    // The top band uses its own scale (0.0001) against the interpolated bands' 0.00004.
    const float scale = at.m_band >= 7 ? 0.0001f : 0.00004f;
    return ballistics::Interpolate(b, at, 5 + zone) * resistance * thickness * scale;
}
