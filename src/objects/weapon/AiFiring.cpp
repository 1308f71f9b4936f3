#include "objects/weapon/AiFiring.h"

#include "foundation/debug/Guard.h"
#include "objects/weapon/ObjWeapons.h"
#include "world/bsp/BspTree.h"

#include <cmath>

namespace
{
constexpr float kGravity = 10.0f;
constexpr float kRadToDeg = 57.295776f;
constexpr int kCloseRangeMask = 0x63d;
} // namespace

float BallisticPitch(const cVector3& from, const cVector3& to, float v)
{
    const float dx = to.x - from.x, dz = to.z - from.z;
    const float dh = sqrtf(dx * dx + dz * dz);
    const float dy = to.y - from.y;
    if (dh < 1e-6f)
        return dy >= 0.0f ? -90.0f : 90.0f;
    const float v2 = v * v;
    const float disc = v2 * v2 - kGravity * (kGravity * dh * dh + 2.0f * dy * v2);
    if (disc < 0.0f || v2 <= 0.0f)
        return -45.0f;
    const float root = sqrtf(disc);
    // Elevation above the horizon; the pitch convention looks down for positive values.
    const float flat = atanf((v2 - root) / (kGravity * dh)) * kRadToDeg;
    if (flat > -90.0f && flat < 90.0f)
        return -flat;
    return -(atanf((v2 + root) / (kGravity * dh)) * kRadToDeg);
}

cVector3 CloseRangeAimPoint(cBspTree* tree, const cVector3& gun, const cVector3& target,
                            const cVector3& targetGun)
{
    GUARD("CloseRangeAimPoint");
    const float dist = VectorSubtract(target, gun).Length();
    cVector3 flat(target.x - gun.x, 0.0f, target.z - gun.z);
    if (flat.Length() < 1e-6f || !tree)
        return target;
    flat.Normalize();
    const cVector3 shortOf(target.x - flat.x * 0.5f, target.y, target.z - flat.z * 0.5f);
    cVector3 dir = VectorSubtract(shortOf, gun);
    if (dir.Length() < 1e-6f)
        return target;
    dir.Normalize();
    tRayHit hit{};
    hit.m_kind = -1;
    const int blocked = tree->RayHit(gun, dir, dist, &hit, kCloseRangeMask);
    return (blocked && hit.m_kind != -1) ? targetGun : target;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The classes' SmartFire: the firearms fire at once.

int cObjEntityWeaponM9::SmartFire(cObjEntity*, int soundFlag)
{
    GUARD("cObjEntityWeaponM9::SmartFire");
    const int fired = FirePrimary(soundFlag);
    StopPrimary(1);
    return fired;
    UNGUARD;
}

int cObjEntityWeaponMp_5s::SmartFire(cObjEntity*, int soundFlag)
{
    GUARD("cObjEntityWeaponMp_5s");
    return FirePrimary(soundFlag);
    UNGUARD;
}

int cObjEntityWeaponUzi::SmartFire(cObjEntity*, int soundFlag)
{
    GUARD("cObjEntityWeaponUzi::SmartFire");
    return FirePrimary(soundFlag);
    UNGUARD;
}

int cObjEntityWeaponM47ar::SmartFire(cObjEntity*, int soundFlag)
{
    GUARD("cObjEntityWeaponM47ar::SmartFire");
    return FirePrimary(soundFlag);
    UNGUARD;
}

int cObjEntityWeaponM4::SmartFire(cObjEntity*, int soundFlag)
{
    GUARD("cObjEntityWeaponM4::SmartFire");
    return FirePrimary(soundFlag);
    UNGUARD;
}

int cObjEntityWeaponM25::SmartFire(cObjEntity*, int soundFlag)
{
    GUARD("cObjEntityWeaponM25::SmartFire");
    return FirePrimary(soundFlag);
    UNGUARD;
}

int cObjEntityWeaponKnife::SmartFire(cObjEntity*, int soundFlag)
{
    GUARD("cObjEntityWeaponKnife::SmartFire");
    return FirePrimary(soundFlag);
    UNGUARD;
}
