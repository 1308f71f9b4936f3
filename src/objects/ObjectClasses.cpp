// The ordered list of the game's entity classes. A class's position is its class id, which
// travels in network messages and saved games: append new classes at the end and never reorder,
// so that every process of one build numbers them alike. The effects' classes come first
// (fx/FXClasses.cpp); these take the ids after them.

#include "objects/ObjectClasses.h"

#include "entity/EntityReplicator.h"
#include "entity/ObjEntity.h"
#include "foundation/debug/Guard.h"
#include "fx/FXClasses.h"
#include "fx/FXPSMov.h"
#include "objects/ai/ObjAgent.h"
#include "objects/ai/ObjAgentBot.h"
#include "objects/ai/ObjBaseAI.h"
#include "objects/ai/ObjBot.h"
#include "objects/ai/ObjCivilian.h"
#include "objects/ai/ObjHintNode.h"
#include "objects/ai/ObjHumanActor.h"
#include "objects/ai/ObjProtectee.h"
#include "objects/ai/ObjTango.h"
#include "objects/character/GameCamera.h"
#include "objects/character/NonHumanActor.h"
#include "objects/character/PathWalker.h"
#include "objects/character/Player.h"
#include "objects/level/CtfFlag.h"
#include "objects/level/GameRules.h"
#include "objects/level/MusicSource.h"
#include "objects/level/ObjEntityModel.h"
#include "objects/level/PhysLink.h"
#include "objects/level/SoundSource.h"
#include "objects/level/SpawnPoint.h"
#include "objects/level/Usable.h"
#include "objects/level/WayPoint.h"
#include "objects/level/WorldProperties.h"
#include "objects/light/LightDirectional.h"
#include "objects/light/LightDynamic.h"
#include "objects/light/LightPointRadial.h"
#include "objects/light/LightPointSpot.h"
#include "objects/mover/BaseMover.h"
#include "objects/mover/LadderBand.h"
#include "objects/mover/Movable.h"
#include "objects/mover/RotatingDoor.h"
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
#include "objects/weapon/ObjStickyItem.h"
#include "objects/weapon/ObjTrowed.h"
#include "objects/weapon/ObjWeapons.h"

namespace
{
// Each game class adds its line here: {&cClass::s_replicator, &cParent::s_replicator,
// CreatecClass}. The list ends with an empty line.
const tEntityClassEntry kObjectEntityClasses[] = {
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
    {&cObjGameRulesData::s_replicator, &cObjEntity::s_replicator, CreatecObjGameRulesData},
    {&cObjCTFFlag::s_replicator, &cObjEntityModel::s_replicator, CreatecObjCTFFlag},
    {&cObjLightPointRadial::s_replicator, &cObjEntity::s_replicator, CreatecObjLightPointRadial},
    {&cObjLightPointSpot::s_replicator, &cObjLightPointRadial::s_replicator,
     CreatecObjLightPointSpot},
    {&cObjMusicSource::s_replicator, &cObjEntity::s_replicator, CreatecObjMusicSource},
    {&cObjPhysLink::s_replicator, &cObjEntity::s_replicator, CreatecObjPhysLink},
    {&cObjPhysLinkSpring::s_replicator, &cObjPhysLink::s_replicator, CreatecObjPhysLinkSpring},
    {&cObjPhysLinkBallAndSocket::s_replicator, &cObjPhysLink::s_replicator,
     CreatecObjPhysLinkBallAndSocket},
    {&cObjPhysLinkPendulum::s_replicator, &cObjPhysLink::s_replicator, CreatecObjPhysLinkPendulum},
    {&cObjPhysLinkHinge::s_replicator, &cObjPhysLink::s_replicator, CreatecObjPhysLinkHinge},
    {&cObjPhysLinkUniversal::s_replicator, &cObjPhysLink::s_replicator,
     CreatecObjPhysLinkUniversal},
    {&cObjPhysLinkPrismatic::s_replicator, &cObjPhysLink::s_replicator,
     CreatecObjPhysLinkPrismatic},
    {&cObjLightDynamic::s_replicator, &cObjLightPointRadial::s_replicator, CreatecObjLightDynamic},
    {&cObjLightDirectional::s_replicator, &cObjLightPointRadial::s_replicator,
     CreatecObjLightDirectional},
    {&cObjLightAmbiental::s_replicator, &cObjEntity::s_replicator, CreatecObjLightAmbiental},
    {&cObjEntityModel::s_replicator, &cObjEntity::s_replicator, CreatecObjEntityModel},
    {&cObjCharacter::s_replicator, &cObjEntityModel::s_replicator, CreatecObjCharacter},
    {&cObjPlayer::s_replicator, &cObjCharacter::s_replicator, CreatecObjPlayer},
    {&cObjBaseAI::s_replicator, &cObjCharacter::s_replicator, CreatecObjBaseAI},
    {&cObjWayPoint::s_replicator, &cObjEntity::s_replicator, CreatecObjWayPoint},
    {&cObjPivotPoint::s_replicator, &cObjEntity::s_replicator, CreatecObjPivotPoint},
    {&cObjPathWalker::s_replicator, &cObjEntityModel::s_replicator, CreatecObjPathWalker},
    {&cObjCamera::s_replicator, &cObjPathWalker::s_replicator, CreatecObjCamera},
    {&cObjNonHumanActor::s_replicator, &cObjPathWalker::s_replicator, CreatecObjNonHumanActor},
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
    {&cObjEntityWeaponP357::s_replicator, &cObjEntityWeapon::s_replicator,
     CreatecObjEntityWeaponP357},
    {&cObjEntityWeaponM9::s_replicator, &cObjEntityWeaponP357::s_replicator,
     CreatecObjEntityWeaponM9},
    {&cObjEntityWeaponMp_5c::s_replicator, &cObjEntityWeapon::s_replicator,
     CreatecObjEntityWeaponMp_5c},
    {&cObjEntityWeaponMp_5s::s_replicator, &cObjEntityWeaponMp_5c::s_replicator,
     CreatecObjEntityWeaponMp_5s},
    {&cObjEntityWeaponM10::s_replicator, &cObjEntityWeapon::s_replicator,
     CreatecObjEntityWeaponM10},
    {&cObjEntityWeaponUzi::s_replicator, &cObjEntityWeaponM10::s_replicator,
     CreatecObjEntityWeaponUzi},
    {&cObjEntityWeaponM47ar::s_replicator, &cObjEntityWeapon::s_replicator,
     CreatecObjEntityWeaponM47ar},
    {&cObjEntityWeaponM4::s_replicator, &cObjEntityWeapon::s_replicator, CreatecObjEntityWeaponM4},
    {&cObjEntityWeaponUDR::s_replicator, &cObjEntityWeapon::s_replicator,
     CreatecObjEntityWeaponUDR},
    {&cObjEntityWeaponM25::s_replicator, &cObjEntityWeapon::s_replicator,
     CreatecObjEntityWeaponM25},
    {&cObjEntityWeaponM590::s_replicator, &cObjEntityWeapon::s_replicator,
     CreatecObjEntityWeaponM590},
    {&cObjEntityWeaponM870::s_replicator, &cObjEntityWeaponM590::s_replicator,
     CreatecObjEntityWeaponM870},
    {&cObjEntityWeaponKnife::s_replicator, &cObjEntityWeapon::s_replicator,
     CreatecObjEntityWeaponKnife},
    {&cObjEntityStickyItem::s_replicator, &cObjEntityItem::s_replicator,
     CreatecObjEntityStickyItem},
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
    {&cObjEntityWeaponGrenade::s_replicator, &cObjEntityWeapon::s_replicator,
     CreatecObjEntityWeaponGrenade},
    {&cObjEntityLaserBomb::s_replicator, &cObjEntityWeaponGrenade::s_replicator,
     CreatecObjEntityLaserBomb},
    {&cObjEntityRadioBomb::s_replicator, &cObjEntityLaserBomb::s_replicator,
     CreatecObjEntityRadioBomb},
    {&cObjEntityWeaponDetonator::s_replicator, &cObjEntityWeapon::s_replicator,
     CreatecObjEntityWeaponDetonator},
    {&cObjEntityWeaponRpgl::s_replicator, &cObjEntityWeapon::s_replicator,
     CreatecObjEntityWeaponRpgl},
    {&cObjEntityWeaponAALauncher::s_replicator, &cObjEntityWeaponRpgl::s_replicator,
     CreatecObjEntityWeaponAALauncher},
    {&cObjEntityWeaponLaserDesignator::s_replicator, &cObjEntityWeaponAALauncher::s_replicator,
     CreatecObjEntityWeaponLaserDesignator},
    {&cObjEntityWeaponGrenadeLauncer::s_replicator, &cObjEntityWeaponM590::s_replicator,
     CreatecObjEntityWeaponGrenadeLauncher},
    {&cObjBaseMover::s_replicator, &cObjEntityModel::s_replicator, CreatecObjBaseMover},
    {&cObjTrain::s_replicator, &cObjBaseMover::s_replicator, CreatecObjTrain},
    {&cObjDoor::s_replicator, &cObjBaseMover::s_replicator, CreatecObjDoor},
    {&cObjButton::s_replicator, &cObjDoor::s_replicator, CreatecObjButton},
    {&cObjElevator::s_replicator, &cObjDoor::s_replicator, CreatecObjElevator},
    {&cObjRotatingDoor::s_replicator, &cObjEntityModel::s_replicator, CreatecObjRotatingDoor},
    {&cObjWindDoor::s_replicator, &cObjRotatingDoor::s_replicator, CreatecObjWindDoor},
    {&cObjBaseMovable::s_replicator, &cObjEntityModel::s_replicator, CreatecObjBaseMovable},
    {&cObjBreakable::s_replicator, &cObjBaseMovable::s_replicator, CreatecObjBreakable},
    {&cObjLadder::s_replicator, &cObjEntityModel::s_replicator, CreatecObjLadder},
    {&cObjRollingBand::s_replicator, &cObjEntityModel::s_replicator, CreatecObjRollingBand},
    {&cObjWorld::s_replicator, &cObjEntity::s_replicator, CreatecObjWorld},
    {&cObjSoundSource::s_replicator, &cObjEntity::s_replicator, CreatecObjSoundSource},
    {&cObjHintNode::s_replicator, &cObjEntity::s_replicator, CreatecObjHintNode},
    {&cObjHumanActor::s_replicator, &cObjBaseAI::s_replicator, CreatecObjHumanActor},
    {&cObjAgent::s_replicator, &cObjBaseAI::s_replicator, CreatecObjAgent},
    {&cObjTango::s_replicator, &cObjBaseAI::s_replicator, CreatecObjTango},
    {&cObjCivilian::s_replicator, &cObjBaseAI::s_replicator, CreatecObjCivilian},
    {&cObjProtectee::s_replicator, &cObjCivilian::s_replicator, CreatecObjProtectee},
    {&cObjBot::s_replicator, &cObjBaseAI::s_replicator, CreatecObjBot},
    {&cObjAgentBot::s_replicator, &cObjBot::s_replicator, CreatecObjAgentBot},
    // Built on the agent bot, but registered under the bot: it is no kind of agent bot.
    {&cObjTangoBot::s_replicator, &cObjBot::s_replicator, CreatecObjTangoBot},
    {nullptr, nullptr, nullptr},
};

// Guards the whole registration for the life of the process: it starts false, the first call to
// RegisterObjectEntityClasses turns it true, and nothing here turns it back, so there is no way to
// register afresh. It matters because a class id is a position in the list: a class has to be
// entered at one place only, or its number would no longer be one fixed value. The flag is a plain
// bool without a lock, so the first call has to be finished before another thread may make one.
bool g_objectClassesRegistered = false;
} // namespace

// Builds the class numbering in two steps, the effects' classes and then the table above, and last
// hands the effects a way to ask a way point for its speed. That hook captures nothing and reads
// m_newSpeed when it is called, so a speed changed later is seen. Its static_cast checks neither
// type nor null: whoever calls it must pass a live cObjWayPoint or a class derived from it. Run
// this before anything that needs a class id or the hook. Nothing is returned, so a caller cannot
// tell a first call from a repeated one.
void RegisterObjectEntityClasses()
{
    GUARD("RegisterObjectEntityClasses");
    // A repeated call leaves here with the ids and the hook as the first call set them. Several
    // start-up paths may therefore call the function without agreeing on who goes first. The test
    // covers the effects' classes too, because their registration is started from below this
    // point, and it covers the speed hook: if other code has replaced g_wayPointLegSpeed in the
    // meantime, calling this function again does not put it back.
    if (g_objectClassesRegistered)
        return;
    // Set before the work and not after it, so that a call arriving while the registration is
    // still running returns at once and does not enter the rows a second time. The price is that
    // true means started, not finished: such a nested call may find only part of the classes in
    // place, and a run that is left half way is not taken up again by the next call. The order of
    // the two calls below matters as well: swapped, cObjSpawnPoint would take the place of the
    // first effects' class and the numbers on both sides would change.
    g_objectClassesRegistered = true;
    // Their ids follow the effects'.
    RegisterFxEntityClasses();
    // No count is passed, so the row of nulls is what marks the end of the table, and a new class
    // goes directly above it. If the effects fill n positions, cObjSpawnPoint takes the next one
    // and cObjInfoAgentSpawn the one after; a row put between these two would move every later
    // class up by one, and older saved games would then name the wrong classes. Parents need not
    // come first: cObjTriggerCounter is the 4th row and its parent cObjEntityModel the 36th. The
    // compiler does not check that the three pointers of a row belong together, so compare them by
    // eye.
    RegisterEntityClassTable(kObjectEntityClasses);
    // The moving particle systems of the effects follow the way points.
    g_wayPointLegSpeed = [](const cObjEntity* wayPoint)
    { return static_cast<const cObjWayPoint*>(wayPoint)->m_newSpeed; };
    UNGUARD;
}
