// The ordered list of the game's entity classes. A class's position here is its class id, which
// travels in network messages: append new classes at the end and never reorder, so that every
// process of one build numbers them alike.

#include "entity/EntityReplicator.h"
#include "entity/ObjEntity.h"
#include "foundation/debug/Guard.h"
#include "fx/Explosion.h"
#include "fx/FXBreakSystem.h"
#include "fx/FXGe.h"
#include "fx/FXGeSystem.h"
#include "fx/FXLineSprite.h"
#include "fx/FXPSMov.h"
#include "fx/FXPSSystem.h"
#include "fx/FXPool.h"
#include "fx/RainEntity.h"
#include "objects/level/SpawnPoint.h"
#include "objects/level/Usable.h"
#include "objects/trigger/TriggerBreak.h"
#include "objects/trigger/TriggerCondition.h"
#include "objects/trigger/TriggerFamily.h"
#include "objects/trigger/TriggerObjective.h"
#include "objects/weapon/EntityWeapon.h"
#include "objects/weapon/ExplosiveWeapons.h"
#include "objects/weapon/ObjAmmos.h"
#include "objects/weapon/ObjBeam.h"
#include "objects/weapon/ObjBombs.h"
#include "objects/weapon/ObjGrenades.h"
#include "objects/weapon/ObjItem.h"
#include "objects/weapon/ObjProjectile.h"

namespace
{
// Each game class adds its line here: {&cClass::s_replicator, &cParent::s_replicator,
// CreatecClass}. The list ends with an empty line.
const tEntityClassEntry kEntityClasses[] = {
    {&cObjFXPSSystem::s_replicator, &cObjEntity::s_replicator, CreatecObjFXPSSystem},
    {&cObjFXPSMov::s_replicator, &cObjFXPSSystem::s_replicator, CreatecObjFXPSMov},
    {&cObjFXGeSystem::s_replicator, &cObjEntity::s_replicator, CreatecObjFXGeSystem},
    {&cObjFXGe::s_replicator, &cObjEntity::s_replicator, CreatecObjFXGe},
    {&cObjFXLineSprite::s_replicator, &cObjEntity::s_replicator, CreatecObjFXLineSprite},
    {&cObjFXPool::s_replicator, &cObjEntity::s_replicator, CreatecObjFXPool},
    {&cObjFXBreakSystem::s_replicator, &cObjEntity::s_replicator, CreatecObjFXBreakSystem},
    {&cObjExplosion::s_replicator, &cObjEntity::s_replicator, CreatecObjExplosion},
    {&cObjRain::s_replicator, &cObjEntity::s_replicator, CreatecObjRain},
    {&cObjSpawnPoint::s_replicator, &cObjEntity::s_replicator, CreatecObjSpawnPoint},
    {&cObjInfoAgentSpawn::s_replicator, &cObjSpawnPoint::s_replicator, CreatecObjInfoAgentSpawn},
    {&cObjInfoDescription::s_replicator, &cObjSpawnPoint::s_replicator, CreatecObjInfoDescription},
    {&cObjTriggerCounter::s_replicator, &cObjEntityModel::s_replicator, CreatecObjTriggerCounter},
    {&cObjTriggerOnce::s_replicator, &cObjTriggerCounter::s_replicator, CreatecObjTriggerOnce},
    {&cObjTriggerMultiple::s_replicator, &cObjTriggerCounter::s_replicator,
     CreatecObjTriggerMultiple},
    {&cObjTriggerHit::s_replicator, &cObjTriggerCounter::s_replicator, CreatecObjTriggerHit},
    {&cObjTriggerHurt::s_replicator, &cObjTriggerHit::s_replicator, CreatecObjTriggerHurt},
    {&cObjTriggerEscapeZone::s_replicator, &cObjTriggerHit::s_replicator,
     CreatecObjTriggerEscapeZone},
    {&cObjTriggerElevator::s_replicator, &cObjTriggerCounter::s_replicator,
     CreatecObjTriggerElevator},
    {&cObjTriggerAuto::s_replicator, &cObjTriggerCounter::s_replicator, CreatecObjTriggerAuto},
    {&cObjTriggerDelay::s_replicator, &cObjTriggerAuto::s_replicator, CreatecObjTriggerDelay},
    {&cObjTriggerEndCutScene::s_replicator, &cObjTriggerCounter::s_replicator,
     CreatecObjTriggerEndCutScene},
    {&cObjTriggerRandom::s_replicator, &cObjTriggerCounter::s_replicator, CreatecObjTriggerRandom},
    {&cObjTriggerAlways::s_replicator, &cObjEntity::s_replicator, CreatecObjTriggerAlways},
    {&cObjTriggerCondition::s_replicator, &cObjTriggerCounter::s_replicator,
     CreatecObjTriggerCondition},
    {&cObjTriggerBreak::s_replicator, &cObjTriggerCounter::s_replicator, CreatecObjTriggerBreak},
    {&cObjTriggerObjective::s_replicator, &cObjTriggerCounter::s_replicator,
     CreatecObjTriggerObjective},
    {&cObjUsable::s_replicator, &cObjEntityModel::s_replicator, CreatecObjUsable},
    {&cObjUsablePannel::s_replicator, &cObjEntityModel::s_replicator, CreatecObjUsablePannel},
    {&cObjEntityItem::s_replicator, &cObjEntityModel::s_replicator, CreatecObjEntityItem},
    {&cObjEntityAmmo::s_replicator, &cObjEntityItem::s_replicator, CreatecObjEntityAmmo},
    {&cObjEntityWeapon::s_replicator, &cObjEntityItem::s_replicator, CreatecObjEntityWeapon},
    {&cObjEntityWeaponNone::s_replicator, &cObjEntityWeapon::s_replicator,
     CreatecObjEntityWeaponNone},
    {&cObjAmmo762X51::s_replicator, &cObjEntityAmmo::s_replicator, CreatecObjAmmo762X51},
    {&cObjAmmo556X45::s_replicator, &cObjEntityAmmo::s_replicator, CreatecObjAmmo556X45},
    {&cObjAmmo12G00::s_replicator, &cObjEntityAmmo::s_replicator, CreatecObjAmmo12G00},
    {&cObjAmmo12GSlug::s_replicator, &cObjAmmo12G00::s_replicator, CreatecObjAmmo12GSlug},
    {&cObjAmmo762X39::s_replicator, &cObjEntityAmmo::s_replicator, CreatecObjAmmo762X39},
    {&cObjAmmo9X19::s_replicator, &cObjEntityAmmo::s_replicator, CreatecObjAmmo9X19},
    {&cObjAmmo357SIG::s_replicator, &cObjEntityAmmo::s_replicator, CreatecObjAmmo357SIG},
    {&cObjAmmoRPG::s_replicator, &cObjEntityAmmo::s_replicator, CreatecObjAmmoRPG},
    {&cObjAmmoGrenade::s_replicator, &cObjEntityAmmo::s_replicator, CreatecObjAmmoGrenade},
    {&cObjAmmoLaserBomb::s_replicator, &cObjEntityAmmo::s_replicator, CreatecObjAmmoLaserBomb},
    {&cObjAmmoRadioBomb::s_replicator, &cObjEntityAmmo::s_replicator, CreatecObjAmmoRadioBomb},
    {&cObjAmmoRadioDetonator::s_replicator, &cObjAmmoRadioBomb::s_replicator,
     CreatecObjAmmoRadioDetonator},
    {&cObjAmmo40G::s_replicator, &cObjEntityAmmo::s_replicator, CreatecObjAmmo40G},
    {&cObjAmmoAALauncher::s_replicator, &cObjEntityAmmo::s_replicator, CreatecObjAmmoAALauncher},
    {&cObjAmmoLaserDesignator::s_replicator, &cObjEntityAmmo::s_replicator,
     CreatecObjAmmoLaserDesignator},
    {&cObjProjectile::s_replicator, &cObjEntityItem::s_replicator, CreatecObjProjectile},
    {&cObjAALauncher::s_replicator, &cObjProjectile::s_replicator, CreatecObjAALauncher},
    {&cObjTrowed::s_replicator, &cObjEntityItem::s_replicator, CreatecObjTrowed},
    {&cObjEntityGrenade::s_replicator, &cObjTrowed::s_replicator, CreatecObjEntityGrenade},
    {&cObjEntityGrenadeFrag::s_replicator, &cObjEntityGrenade::s_replicator,
     CreatecObjEntityGrenadeFrag},
    {&cObjEntityGrenadeSmoke::s_replicator, &cObjEntityGrenade::s_replicator,
     CreatecObjEntityGrenadeSmoke},
    {&cObjEntityGrenadeFlash::s_replicator, &cObjEntityGrenade::s_replicator,
     CreatecObjEntityGrenadeFlash},
    {&cObjEntityGrenadeG40::s_replicator, &cObjEntityGrenade::s_replicator,
     CreatecObjEntityGrenadeG40},
    {&cObjEntityStickyItem::s_replicator, &cObjEntityItem::s_replicator,
     CreatecObjEntityStickyItem},
    {&cObjEntityBombe::s_replicator, &cObjEntityStickyItem::s_replicator, CreatecObjEntityBombe},
    {&cObjEntityBombeLaser::s_replicator, &cObjEntityBombe::s_replicator,
     CreatecObjEntityBombeLaser},
    {&cObjEntityBombeTime::s_replicator, &cObjEntityBombeLaser::s_replicator,
     CreatecObjEntityBombeTime},
    {&cObjEntityBombeRadio::s_replicator, &cObjEntityBombeLaser::s_replicator,
     CreatecObjEntityBombeRadio},
    {&cObjEntityBombePlane::s_replicator, &cObjEntityBombeTime::s_replicator,
     CreatecObjEntityBombePlane},
    {&cObjEntityBeam::s_replicator, &cObjEntityModel::s_replicator, CreatecObjEntityBeam},
    {&cObjEntityLaserBomb::s_replicator, &cObjEntityWeaponGrenade::s_replicator,
     CreatecObjEntityLaserBomb},
    {&cObjEntityRadioBomb::s_replicator, &cObjEntityLaserBomb::s_replicator,
     CreatecObjEntityRadioBomb},
    {&cObjEntityWeaponDetonator::s_replicator, &cObjEntityWeapon::s_replicator,
     CreatecObjEntityWeaponDetonator},
    {&cObjEntityWeaponLaserDesignator::s_replicator, &cObjEntityWeaponAALauncher::s_replicator,
     CreatecObjEntityWeaponLaserDesignator},
    {&cObjEntityWeaponRpgl::s_replicator, &cObjEntityWeapon::s_replicator,
     CreatecObjEntityWeaponRpgl},
    {&cObjEntityWeaponAALauncher::s_replicator, &cObjEntityWeaponRpgl::s_replicator,
     CreatecObjEntityWeaponAALauncher},
    {nullptr, nullptr, nullptr},
};

// Local to this source file and shared by every call of the function below. It goes from false to
// true on the first call and nothing here sets it back, so the table is walked at most once per
// process.
bool g_classesRegistered = false;
} // namespace

// Walks the table from top to bottom and lets RegisterEntityClass give each line the next free id.
// From an empty registry cObjFXPSSystem gets 0, cObjFXPSMov 1 and cObjRain 8. A line inserted
// before cObjFXPool would move that class from 5 to 6 and shift each one after it. Parents are
// only stored as pointers, so a class may stand above its parent: cObjEntityWeaponLaserDesignator
// comes before cObjEntityWeaponAALauncher. A parent without a line here, such as cObjEntity or
// cObjEntityModel, gets no id from this table.
void RegisterEntityClasses()
{
    GUARD("RegisterEntityClasses");
    // Later calls must leave before the loop. A second walk would meet cObjFXPSSystem with its id
    // already stored, and RegisterEntityClass raises an error for a replicator whose m_classId is
    // no longer -1. With this test the function can be called before each use of the registry
    // without the caller tracking whether it has already run.
    if (g_classesRegistered)
        return;
    // Set before the loop, so the flag means that registration has begun, not that it has
    // finished. If an error interrupts the walk, the next call does not start again from the top,
    // where the first line would be refused as already registered. The flag is a plain bool
    // without a lock, so the first call must not overlap another one from a second thread.
    g_classesRegistered = true;
    // The loop has no count and stops at the first line whose replicator is null, so the empty
    // last line must stay and new classes go directly above it. An empty line further up would cut
    // the list short: the classes below it would keep the id they started with and
    // GetClassIdByName could not find them, because it searches only the registered ones. The ids
    // returned here are not needed, since RegisterEntityClass also stores each one in its
    // replicator.
    for (const tEntityClassEntry* entry = kEntityClasses; entry->m_replicator; ++entry)
        RegisterEntityClass(entry->m_replicator, entry->m_parent, entry->m_factory);
    UNGUARD;
}
