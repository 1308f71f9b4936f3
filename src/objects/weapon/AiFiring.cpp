#include "objects/weapon/AiFiring.h"

#include "entity/EntityReplicator.h"
#include "foundation/debug/Guard.h"
#include "objects/ai/ObjBaseAI.h"
#include "objects/weapon/ExplosiveWeapons.h"
#include "objects/weapon/ObjWeapons.h"
#include "physics/PhysObj.h"
#include "physics/PhysicsObject.h"
#include "world/bsp/BspTree.h"

#include <cmath>
#include <cstring>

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
// The classes' SmartFire: the firearms fire at once. Every firearm a bot can be handed answers
// here or through the class it is built on (the M9 on the P357, the Mp_5s on the Mp_5c, the Uzi
// on the M10): one left on the weapon base's refusal would make its bot harmless for a whole
// life, as a bot keeps the primary it was given while that has rounds.

int cObjEntityWeaponP357::SmartFire(cObjEntity*, int soundFlag)
{
    GUARD("cObjEntityWeaponP357::SmartFire");
    const int fired = FirePrimary(soundFlag);
    StopPrimary(1);
    return fired;
    UNGUARD;
}

int cObjEntityWeaponMp_5c::SmartFire(cObjEntity*, int soundFlag)
{
    GUARD("cObjEntityWeaponMp_5c::SmartFire");
    return FirePrimary(soundFlag);
    UNGUARD;
}

int cObjEntityWeaponM10::SmartFire(cObjEntity*, int soundFlag)
{
    GUARD("cObjEntityWeaponM10::SmartFire");
    return FirePrimary(soundFlag);
    UNGUARD;
}

int cObjEntityWeaponUDR::SmartFire(cObjEntity*, int soundFlag)
{
    GUARD("cObjEntityWeaponUDR::SmartFire");
    return FirePrimary(soundFlag);
    UNGUARD;
}

int cObjEntityWeaponM590::SmartFire(cObjEntity*, int soundFlag)
{
    GUARD("cObjEntityWeaponM590::SmartFire");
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

// ---------------------------------------------------------------------------------------------
// The explosives' SmartFire: the aim is finished for the shooter's current target first.

namespace
{
// The shooter as an AI character, when its class descends from the AI base; null otherwise.
// The class tree answers, so no type information of the AI base is asked for.
cObjBaseAI* AiShooter(cObjEntity* shooter)
{
    if (!shooter)
        return nullptr;
    for (const cEntityReplicator* r = shooter->GetReplicator(); r; r = r->m_parent)
        if (r->m_scriptName && std::strcmp(r->m_scriptName, "obj_baseai") == 0)
            return static_cast<cObjBaseAI*>(shooter);
    return nullptr;
}

cObjEntity* CurrentTarget(cObjBaseAI* ai)
{
    return ai ? ai->m_aiTarget : nullptr;
}

// The ballistic aim of the throwing and lobbing weapons: pitch for the body's speed plus the
// offset, looking at the target. 0 when the shooter has no target or no body (nothing fired).
int AimBallistic(cObjEntity* shooter, float offset)
{
    cObjBaseAI* ai = AiShooter(shooter);
    cObjEntity* target = CurrentTarget(ai);
    if (!target || !ai->m_physModel || !ai->m_physModel->m_body)
        return 0;
    cVector3 gun;
    ai->GetGunPos(gun);
    const float speed = ai->m_physModel->m_body->m_linVel.Length() + offset;
    const float pitch = BallisticPitch(gun, target->m_pos, speed);
    ai->LookAt(target->m_pos);
    ai->m_angle.x = pitch;
    return 1;
}

// The launchers' close-range aim: inside the blast radius the shooter looks at the target's
// feet, or at its gun position when something stands in the way. 0 without a target.
int AimCloseRange(cObjEntity* shooter, float range)
{
    cObjBaseAI* ai = AiShooter(shooter);
    cObjEntity* target = CurrentTarget(ai);
    if (!target)
        return 0;
    const cVector3 feet(target->m_pos.x, target->m_pos.y + 0.1f, target->m_pos.z);
    cVector3 gun;
    ai->GetGunPos(gun);
    if (!(VectorSubtract(feet, gun).Length() < range))
        return 1;
    cVector3 targetGun;
    target->GetGunPos(targetGun);
    // The look-up ray is as long as the way to the feet, so it ends inside the target's own
    // box: the target is not its own cover, its bit is off for the cast.
    const uint16_t own = target->m_properties & 0x400;
    target->m_properties &= uint16_t(~0x400);
    const cVector3 aim = CloseRangeAimPoint(g_world, gun, feet, targetGun);
    target->m_properties |= own;
    ai->LookAt(aim);
    return 1;
}
} // namespace

int cObjEntityWeaponGrenade::SmartFire(cObjEntity* shooter, int soundFlag)
{
    GUARD("cObjEntityWeaponGrenade::SmartFire");
    return AimBallistic(shooter, 10.0f) ? FirePrimary(soundFlag) : 0;
    UNGUARD;
}

int cObjEntityWeaponGrenadeLauncer::SmartFire(cObjEntity* shooter, int soundFlag)
{
    GUARD("cObjEntityWeaponGrenadeLauncher::SmartFire");
    return AimBallistic(shooter, 20.0f) ? FirePrimary(soundFlag) : 0;
    UNGUARD;
}

int cObjEntityWeaponRpgl::SmartFire(cObjEntity* shooter, int soundFlag)
{
    GUARD("cObjEntityWeaponRpgl::SmartFire");
    return AimCloseRange(shooter, GetDamageRange()) ? FirePrimary(soundFlag) : 0;
    UNGUARD;
}

int cObjEntityWeaponAALauncher::SmartFire(cObjEntity* shooter, int soundFlag)
{
    GUARD("cObjEntityWeaponAALauncher::SmartFire");
    return AimCloseRange(shooter, GetDamageRange()) ? FirePrimary(soundFlag) : 0;
    UNGUARD;
}
