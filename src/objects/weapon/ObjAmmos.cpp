#include "objects/weapon/ObjAmmos.h"

#include "fx/Material.h"

#include <cmath>

// ---------------------------------------------------------------------------------------------
// The lookups. A speed maps to a band and a fraction inside it; bands from 7 up take row 7 as it
// stands (no extrapolation past the reference speed).

namespace
{
struct tBand
{
    int m_band;
    float m_fraction;
};

tBand BandOf(float speed, float referenceSpeed)
{
    const float x = speed / referenceSpeed * 8.0f;
    if (!(x > 0.0f)) // negative speeds (and NaN) are band 0 with fraction 0
        return {0, 0.0f};
    if (x >= 7.0f)
        return {7, 0.0f};
    const float band = std::floor(x);
    return {int(band), x - band};
}

// Zone outside 0 to 4 is "other"; armour acts on torso hits only, by the band of the speed
// before the reduction.
float ArmouredSpeed(const tBallistics& b, int& zone, int armour, float speed)
{
    if (zone < 0 || zone > 4)
        zone = 0;
    if (zone == 4 && armour >= 1 && armour <= 3)
    {
        const int band = BandOf(speed, b.m_referenceSpeed).m_band;
        const float percent = b.m_armourTable[band][armour - 1];
        speed = speed - speed * percent * 0.01f;
    }
    return speed;
}
} // namespace

float BallisticDamage(const tBallistics& b, int zone, int armour, float speed)
{
    // A calibre without tables (reference speed 0) never divides by its reference speed.
    if (!(b.m_referenceSpeed > 0.0f))
        return 0.0f;
    speed = ArmouredSpeed(b, zone, armour, speed);
    const tBand at = BandOf(speed, b.m_referenceSpeed);
    if (at.m_band >= 7)
        return b.m_table[7][zone];
    const float low = b.m_table[at.m_band][zone];
    return low + at.m_fraction * (b.m_table[at.m_band + 1][zone] - low);
}

float BallisticSpeedLoss(const tBallistics& b, int zone, int material, int armour, float speed,
                         float thickness)
{
    if (!(b.m_referenceSpeed > 0.0f))
        return 0.0f;
    if (thickness < 0.001f)
        thickness = 10.0f;
    speed = ArmouredSpeed(b, zone, armour, speed);
    const tBand at = BandOf(speed, b.m_referenceSpeed);
    if (material < 0 || material >= kMaterialCount)
        material = 1;
    const float resistance = g_materials[material].fPenetration;
    // The top band uses its own scale (0.0001) against the interpolated bands' 0.00004.
    if (at.m_band >= 7)
        return b.m_table[7][5 + zone] * resistance * thickness * 0.0001f;
    const float low = b.m_table[at.m_band][5 + zone];
    const float value = low + at.m_fraction * (b.m_table[at.m_band + 1][5 + zone] - low);
    return value * resistance * thickness * 0.00004f;
}

// ---------------------------------------------------------------------------------------------
// The bullet calibres' tables.

const tBallistics kBallistics762X51 = {
    {
        {5.0f, 20.0f, 5.0f, 5.0f, 10.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f},
        {8.0f, 45.0f, 11.0f, 12.0f, 10.0f, 100.0f, 100.0f, 67.0f, 100.0f, 100.0f},
        {10.0f, 80.0f, 11.0f, 20.0f, 18.0f, 100.0f, 100.0f, 39.0f, 100.0f, 100.0f},
        {15.0f, 100.0f, 13.0f, 25.0f, 45.0f, 95.0f, 95.0f, 28.0f, 85.0f, 89.0f},
        {20.0f, 100.0f, 14.0f, 27.0f, 55.0f, 80.0f, 78.0f, 21.0f, 68.0f, 70.0f},
        {25.0f, 100.0f, 15.0f, 30.0f, 65.0f, 68.0f, 64.0f, 17.0f, 54.0f, 59.0f},
        {30.0f, 100.0f, 20.0f, 30.0f, 80.0f, 55.0f, 53.0f, 15.0f, 45.0f, 50.0f},
        {35.0f, 100.0f, 25.0f, 30.0f, 80.0f, 50.0f, 47.0f, 13.0f, 38.0f, 43.0f},
    },
    890.0f,
    {
        {70.0f, 100.0f, 100.0f},
        {50.0f, 100.0f, 85.0f},
        {35.0f, 90.0f, 70.0f},
        {20.0f, 80.0f, 50.0f},
        {10.0f, 67.0f, 35.0f},
        {0.0f, 55.0f, 20.0f},
        {0.0f, 50.0f, 10.0f},
        {0.0f, 50.0f, 0.0f},
    },
};
const tBallistics kBallistics556X45 = {
    {
        {8.0f, 10.0f, 1.0f, 1.0f, 1.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f},
        {10.0f, 25.0f, 10.0f, 10.0f, 10.0f, 100.0f, 100.0f, 67.0f, 100.0f, 100.0f},
        {12.0f, 50.0f, 15.0f, 20.0f, 25.0f, 100.0f, 100.0f, 39.0f, 100.0f, 100.0f},
        {15.0f, 75.0f, 15.0f, 25.0f, 30.0f, 95.0f, 95.0f, 28.0f, 85.0f, 89.0f},
        {13.0f, 100.0f, 20.0f, 27.0f, 30.0f, 78.0f, 78.0f, 21.0f, 68.0f, 70.0f},
        {13.0f, 100.0f, 20.0f, 30.0f, 47.5f, 64.0f, 64.0f, 17.0f, 54.0f, 59.0f},
        {15.0f, 100.0f, 25.0f, 35.0f, 80.0f, 53.0f, 53.0f, 15.0f, 45.0f, 100.0f},
        {18.0f, 100.0f, 25.0f, 45.0f, 90.0f, 47.0f, 47.0f, 13.0f, 38.0f, 100.0f},
    },
    960.0f,
    {
        {50.0f, 100.0f, 100.0f},
        {35.0f, 100.0f, 85.0f},
        {20.0f, 100.0f, 50.0f},
        {10.0f, 75.0f, 35.0f},
        {0.0f, 50.0f, 22.0f},
        {0.0f, 40.0f, 11.0f},
        {0.0f, 35.0f, 5.0f},
        {0.0f, 30.0f, 0.0f},
    },
};
const tBallistics kBallistics12G00 = {
    {
        {3.0f, 1.0f, 1.0f, 1.0f, 1.0f, 400.0f, 100.0f, 100.0f, 100.0f, 100.0f},
        {4.0f, 5.0f, 1.0f, 1.0f, 1.0f, 400.0f, 100.0f, 100.0f, 100.0f, 100.0f},
        {5.0f, 10.0f, 5.0f, 5.0f, 5.0f, 400.0f, 100.0f, 100.0f, 100.0f, 100.0f},
        {6.0f, 20.0f, 5.0f, 10.0f, 10.0f, 400.0f, 100.0f, 100.0f, 100.0f, 100.0f},
        {8.0f, 30.0f, 10.0f, 15.0f, 20.0f, 300.0f, 100.0f, 100.0f, 100.0f, 100.0f},
        {10.0f, 35.0f, 15.0f, 25.0f, 30.0f, 300.0f, 100.0f, 100.0f, 100.0f, 100.0f},
        {13.0f, 40.0f, 15.0f, 25.0f, 30.0f, 300.0f, 100.0f, 80.0f, 100.0f, 100.0f},
        {14.0f, 50.0f, 15.0f, 25.0f, 35.0f, 400.0f, 100.0f, 70.0f, 100.0f, 100.0f},
    },
    400.0f,
    {
        {100.0f, 100.0f, 100.0f},
        {100.0f, 100.0f, 100.0f},
        {100.0f, 100.0f, 100.0f},
        {100.0f, 95.0f, 100.0f},
        {95.0f, 92.0f, 100.0f},
        {90.0f, 90.0f, 95.0f},
        {85.0f, 87.0f, 90.0f},
        {75.0f, 85.0f, 85.0f},
    },
};
const tBallistics kBallistics12GSlug = {
    {
        {1.0f, 19.0f, 3.0f, 5.0f, 10.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f},
        {10.0f, 30.0f, 8.0f, 11.0f, 21.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f},
        {15.0f, 50.0f, 15.0f, 25.0f, 30.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f},
        {20.0f, 90.0f, 20.0f, 40.0f, 40.0f, 100.0f, 100.0f, 70.0f, 100.0f, 100.0f},
        {25.0f, 100.0f, 25.0f, 45.0f, 50.0f, 100.0f, 100.0f, 55.0f, 95.0f, 100.0f},
        {35.0f, 100.0f, 28.0f, 50.0f, 65.0f, 100.0f, 100.0f, 45.0f, 85.0f, 90.0f},
        {40.0f, 100.0f, 30.0f, 55.0f, 75.0f, 80.0f, 90.0f, 35.0f, 70.0f, 80.0f},
        {45.0f, 100.0f, 30.0f, 55.0f, 75.0f, 60.0f, 75.0f, 30.0f, 60.0f, 70.0f},
    },
    400.0f,
    {
        {100.0f, 100.0f, 100.0f},
        {100.0f, 100.0f, 100.0f},
        {100.0f, 90.0f, 100.0f},
        {95.0f, 80.0f, 95.0f},
        {80.0f, 70.0f, 90.0f},
        {50.0f, 65.0f, 80.0f},
        {30.0f, 60.0f, 40.0f},
        {5.0f, 55.0f, 20.0f},
    },
};
const tBallistics kBallistics762X39 = {
    {
        {5.0f, 20.0f, 5.0f, 5.0f, 10.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f},
        {8.0f, 45.0f, 11.0f, 12.0f, 10.0f, 100.0f, 100.0f, 67.0f, 100.0f, 100.0f},
        {10.0f, 80.0f, 11.0f, 20.0f, 18.0f, 100.0f, 100.0f, 39.0f, 100.0f, 100.0f},
        {15.0f, 100.0f, 13.0f, 25.0f, 35.0f, 95.0f, 95.0f, 28.0f, 85.0f, 89.0f},
        {20.0f, 100.0f, 14.0f, 27.0f, 35.0f, 78.0f, 78.0f, 21.0f, 68.0f, 70.0f},
        {25.0f, 100.0f, 15.0f, 30.0f, 35.0f, 64.0f, 64.0f, 17.0f, 54.0f, 59.0f},
        {30.0f, 100.0f, 18.0f, 30.0f, 40.0f, 53.0f, 53.0f, 15.0f, 45.0f, 50.0f},
        {35.0f, 100.0f, 20.0f, 30.0f, 60.0f, 47.0f, 47.0f, 13.0f, 38.0f, 43.0f},
    },
    715.0f,
    {
        {90.0f, 100.0f, 100.0f},
        {70.0f, 100.0f, 90.0f},
        {50.0f, 90.0f, 70.0f},
        {35.0f, 80.0f, 50.0f},
        {15.0f, 70.0f, 35.0f},
        {5.0f, 65.0f, 25.0f},
        {0.0f, 60.0f, 15.0f},
        {0.0f, 55.0f, 5.0f},
    },
};
const tBallistics kBallistics9X19 = {
    {
        {3.0f, 35.0f, 5.0f, 8.0f, 10.0f, 300.0f, 100.0f, 100.0f, 100.0f, 100.0f},
        {4.0f, 45.0f, 7.0f, 17.0f, 20.0f, 220.0f, 100.0f, 52.0f, 100.0f, 100.0f},
        {5.0f, 55.0f, 7.0f, 20.0f, 28.0f, 180.0f, 100.0f, 35.0f, 65.0f, 100.0f},
        {7.0f, 75.0f, 10.0f, 22.0f, 30.0f, 140.0f, 100.0f, 26.0f, 52.0f, 78.0f},
        {9.0f, 90.0f, 10.0f, 24.0f, 30.0f, 120.0f, 75.0f, 21.0f, 41.0f, 63.0f},
        {12.0f, 100.0f, 15.0f, 26.0f, 35.0f, 110.0f, 55.0f, 18.0f, 35.0f, 52.0f},
        {14.0f, 100.0f, 20.0f, 30.0f, 45.0f, 100.0f, 50.0f, 15.0f, 30.0f, 44.0f},
        {18.0f, 100.0f, 25.0f, 30.0f, 70.0f, 100.0f, 45.0f, 15.0f, 26.0f, 39.0f},
    },
    400.0f,
    {
        {100.0f, 100.0f, 100.0f},
        {100.0f, 100.0f, 100.0f},
        {100.0f, 100.0f, 100.0f},
        {95.0f, 93.0f, 100.0f},
        {89.0f, 87.0f, 100.0f},
        {81.0f, 80.0f, 95.0f},
        {55.0f, 75.0f, 89.0f},
        {30.0f, 70.0f, 81.0f},
    },
};
const tBallistics kBallistics357SIG = {
    {
        {4.0f, 35.0f, 5.0f, 8.0f, 10.0f, 400.0f, 100.0f, 100.0f, 100.0f, 100.0f},
        {4.0f, 45.0f, 7.0f, 17.0f, 20.0f, 300.0f, 100.0f, 52.0f, 100.0f, 100.0f},
        {5.0f, 55.0f, 7.0f, 20.0f, 28.0f, 200.0f, 100.0f, 35.0f, 65.0f, 100.0f},
        {7.0f, 75.0f, 10.0f, 22.0f, 30.0f, 150.0f, 100.0f, 26.0f, 52.0f, 78.0f},
        {8.0f, 90.0f, 10.0f, 24.0f, 30.0f, 120.0f, 75.0f, 21.0f, 41.0f, 63.0f},
        {10.0f, 100.0f, 15.0f, 26.0f, 35.0f, 110.0f, 55.0f, 18.0f, 35.0f, 52.0f},
        {13.0f, 100.0f, 20.0f, 30.0f, 45.0f, 100.0f, 50.0f, 15.0f, 30.0f, 44.0f},
        {16.0f, 100.0f, 25.0f, 30.0f, 50.0f, 100.0f, 45.0f, 15.0f, 26.0f, 39.0f},
    },
    400.0f,
    {
        {100.0f, 100.0f, 100.0f},
        {100.0f, 100.0f, 100.0f},
        {95.0f, 100.0f, 100.0f},
        {90.0f, 93.0f, 95.0f},
        {80.0f, 87.0f, 89.0f},
        {70.0f, 80.0f, 83.0f},
        {65.0f, 75.0f, 78.0f},
        {60.0f, 70.0f, 75.0f},
    },
};

// ---------------------------------------------------------------------------------------------
// cObjEntityAmmo.

float cObjEntityAmmo::GetInflictedDamageAmount(int zone, int armor, float speed)
{
    return BallisticDamage(m_ballistics, zone, armor, speed);
}

float cObjEntityAmmo::GetSpeedLoss(int zone, int material, int armor, float speed, float thickness)
{
    return BallisticSpeedLoss(m_ballistics, zone, material, armor, speed, thickness);
}

int cObjEntityAmmo::GetInflictedDamageType()
{
    return 1;
}

float cObjEntityAmmo::GetDamageRange()
{
    return m_fRange;
}

float cObjEntityAmmo::GetAirFriction()
{
    return m_airFriction;
}

void cObjEntityAmmo::SetRange(float range)
{
    m_fRange = range;
}

const char* cObjEntityAmmo::GetWeaponClass(int itemId)
{
    // Throwable packs come in pairs of ids (small and big pack) naming one throwing weapon.
    switch (itemId)
    {
    case 70:
    case 71:
        return "weapon_grenade";
    case 72:
    case 73:
        return "weapon_laserbomb";
    case 74:
    case 75:
        return "weapon_timebomb";
    case 76:
    case 77:
        return "weapon_radiobomb";
    case 78:
    case 79:
        return "weapon_smoke";
    case 80:
    case 81:
        return "weapon_flash";
    default:
        return "";
    }
}
