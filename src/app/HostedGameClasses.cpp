// The classes of the hosted game's actors: the model entity, the characters and the player, the
// way points and the walkers, and the items they carry. The game program appends them after the
// game's class list (so every copy of one build numbers them alike); test programs register their
// own stand-ins under some of these names instead, so the list lives apart from the base one.
#include "app/GameApp.h"
#include "entity/EntityReplicator.h"
#include "entity/ObjEntity.h"
#include "foundation/debug/Guard.h"
#include "objects/character/Character.h"
#include "objects/character/GameCamera.h"
#include "objects/character/NonHumanActor.h"
#include "objects/character/PathWalker.h"
#include "objects/character/Player.h"
#include "objects/level/ObjEntityModel.h"
#include "objects/level/WayPoint.h"
#include "objects/weapon/EntityWeapon.h"
#include "objects/weapon/ObjAmmos.h"
#include "objects/weapon/ObjWeapons.h"

namespace
{
// Each row gives a class's replicator, its parent's replicator and the function that makes an
// object of the class. A parent listed here stands above its children, so a walk from top to
// bottom meets cObjAmmo12G00 before cObjAmmo12GSlug and cObjEntityWeaponP357 before
// cObjEntityWeaponM9; keep that order when adding a row. cObjEntity is the one parent without a
// row of its own. Rows are registered in this order, so moving or inserting one can change the ids
// of those after it. The row of null pointers ends the walk and must stay last.
const tEntityClassEntry kHostedGameClasses[] = {
    {&cObjEntityModel::s_replicator, &cObjEntity::s_replicator, CreatecObjEntityModel},
    {&cObjCharacter::s_replicator, &cObjEntityModel::s_replicator, CreatecObjCharacter},
    {&cObjPlayer::s_replicator, &cObjCharacter::s_replicator, CreatecObjPlayer},
    {&cObjWayPoint::s_replicator, &cObjEntity::s_replicator, CreatecObjWayPoint},
    {&cObjPivotPoint::s_replicator, &cObjEntity::s_replicator, CreatecObjPivotPoint},
    {&cObjPathWalker::s_replicator, &cObjEntityModel::s_replicator, CreatecObjPathWalker},
    {&cObjCamera::s_replicator, &cObjPathWalker::s_replicator, CreatecObjCamera},
    {&cObjNonHumanActor::s_replicator, &cObjPathWalker::s_replicator, CreatecObjNonHumanActor},
    // Items: the bases, the calibres' packs, the empty hands and the firearms.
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
    {&cObjEntityWeaponKnife::s_replicator, &cObjEntityWeapon::s_replicator,
     CreatecObjEntityWeaponKnife},
    {&cObjEntityWeaponM590::s_replicator, &cObjEntityWeapon::s_replicator,
     CreatecObjEntityWeaponM590},
    {&cObjEntityWeaponM870::s_replicator, &cObjEntityWeaponM590::s_replicator,
     CreatecObjEntityWeaponM870},
    {nullptr, nullptr, nullptr},
};
} // namespace

// Registers the base classes and then the table's in a single pass, skipping a class that already
// holds an id. The parent and factory of a row are handed on as they stand, with no check here, so
// a new row needs both filled in. The outcome depends on the order of calls: whatever was
// registered before this function runs keeps its number, and the remaining rows follow in table
// order.
void RegisterHostedGameClasses()
{
    GUARD("RegisterHostedGameClasses");
    // The base registration has to come ahead of the loop. The first row already names cObjEntity
    // as its parent, as do the way point and pivot point rows, and that class is not in the table.
    // Running it first also keeps the hosted classes behind the base ones in the numbering.
    RegisterEntityClasses();
    // A negative m_classId means that the class has no id yet. A row whose class holds, say, id 12
    // is passed over, while one at -1 goes on to RegisterEntityClass. The end is found by the null
    // m_replicator and not by a count, so rows can be added without changing anything here.
    for (const tEntityClassEntry* entry = kHostedGameClasses; entry->m_replicator; ++entry)
        if (entry->m_replicator->m_classId < 0)
            RegisterEntityClass(entry->m_replicator, entry->m_parent, entry->m_factory);
    UNGUARD;
}
