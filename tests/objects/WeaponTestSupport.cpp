/*
 * Enters the item, ammunition and weapon classes in the test class list, one call per class, so
 * that tests can create them as entities. Each call ties a class's replicator to that of its
 * parent and to the function that makes an instance. The calls form a tree below the model entity:
 * the item base comes first, ammunition and weapons branch from it, and a few variants hang from a
 * sibling instead of the branch's base. The sequence matters to the reader as well as the tree,
 * since a parent registered here comes before its children.
 */
#include "WeaponTestSupport.h"

#include "objects/weapon/EntityWeapon.h"
#include "objects/weapon/ObjAmmos.h"
#include "objects/weapon/ObjWeapons.h"
#include "support/EntityRegistration.h"

namespace objtest
{
// Keeps no record of having run, so it relies on its caller or on RegisterTestEntityClass to deal
// with a second call. A new class belongs below the row of its parent.
void RegisterItemClasses()
{
    using zrtest::RegisterTestEntityClass;
    // The root of this tree. Its parent, the model entity, has no row here, so that class has to
    // be registered by the caller beforehand.
    RegisterTestEntityClass(&cObjEntityItem::s_replicator, &cObjEntityModel::s_replicator,
                            CreatecObjEntityItem);
    RegisterTestEntityClass(&cObjEntityAmmo::s_replicator, &cObjEntityItem::s_replicator,
                            CreatecObjEntityAmmo);
    // Ammunition and weapons are siblings below the item: what is registered under one branch does
    // not descend from the other.
    RegisterTestEntityClass(&cObjEntityWeapon::s_replicator, &cObjEntityItem::s_replicator,
                            CreatecObjEntityWeapon);
    RegisterTestEntityClass(&cObjEntityWeaponNone::s_replicator, &cObjEntityWeapon::s_replicator,
                            CreatecObjEntityWeaponNone);
    RegisterTestEntityClass(&cObjAmmo762X51::s_replicator, &cObjEntityAmmo::s_replicator,
                            CreatecObjAmmo762X51);
    RegisterTestEntityClass(&cObjAmmo556X45::s_replicator, &cObjEntityAmmo::s_replicator,
                            CreatecObjAmmo556X45);
    RegisterTestEntityClass(&cObjAmmo12G00::s_replicator, &cObjEntityAmmo::s_replicator,
                            CreatecObjAmmo12G00);
    // A variant whose parent is another calibre: its chain runs cObjAmmo12GSlug, cObjAmmo12G00,
    // cObjEntityAmmo, cObjEntityItem, so the cObjAmmo12G00 row has to stay above this one.
    RegisterTestEntityClass(&cObjAmmo12GSlug::s_replicator, &cObjAmmo12G00::s_replicator,
                            CreatecObjAmmo12GSlug);
    RegisterTestEntityClass(&cObjAmmo762X39::s_replicator, &cObjEntityAmmo::s_replicator,
                            CreatecObjAmmo762X39);
    RegisterTestEntityClass(&cObjAmmo9X19::s_replicator, &cObjEntityAmmo::s_replicator,
                            CreatecObjAmmo9X19);
    RegisterTestEntityClass(&cObjAmmo357SIG::s_replicator, &cObjEntityAmmo::s_replicator,
                            CreatecObjAmmo357SIG);
    RegisterTestEntityClass(&cObjAmmoRPG::s_replicator, &cObjEntityAmmo::s_replicator,
                            CreatecObjAmmoRPG);
    RegisterTestEntityClass(&cObjAmmoGrenade::s_replicator, &cObjEntityAmmo::s_replicator,
                            CreatecObjAmmoGrenade);
    RegisterTestEntityClass(&cObjAmmoLaserBomb::s_replicator, &cObjEntityAmmo::s_replicator,
                            CreatecObjAmmoLaserBomb);
    RegisterTestEntityClass(&cObjAmmoRadioBomb::s_replicator, &cObjEntityAmmo::s_replicator,
                            CreatecObjAmmoRadioBomb);
    // Parented to cObjAmmoRadioBomb and not to the ammunition base, so a test for the bomb's class
    // by ancestry would take in the detonator too.
    RegisterTestEntityClass(&cObjAmmoRadioDetonator::s_replicator, &cObjAmmoRadioBomb::s_replicator,
                            CreatecObjAmmoRadioDetonator);
    RegisterTestEntityClass(&cObjAmmo40G::s_replicator, &cObjEntityAmmo::s_replicator,
                            CreatecObjAmmo40G);
    RegisterTestEntityClass(&cObjAmmoAALauncher::s_replicator, &cObjEntityAmmo::s_replicator,
                            CreatecObjAmmoAALauncher);
    RegisterTestEntityClass(&cObjAmmoLaserDesignator::s_replicator, &cObjEntityAmmo::s_replicator,
                            CreatecObjAmmoLaserDesignator);
    RegisterTestEntityClass(&cObjEntityWeaponP357::s_replicator, &cObjEntityWeapon::s_replicator,
                            CreatecObjEntityWeaponP357);
    // The first weapon that is two steps from the weapon base: M9, P357, cObjEntityWeapon. Mp_5s,
    // Uzi and M870 below follow the same pattern, each placed directly after its parent.
    RegisterTestEntityClass(&cObjEntityWeaponM9::s_replicator, &cObjEntityWeaponP357::s_replicator,
                            CreatecObjEntityWeaponM9);
    RegisterTestEntityClass(&cObjEntityWeaponMp_5c::s_replicator, &cObjEntityWeapon::s_replicator,
                            CreatecObjEntityWeaponMp_5c);
    RegisterTestEntityClass(&cObjEntityWeaponMp_5s::s_replicator,
                            &cObjEntityWeaponMp_5c::s_replicator, CreatecObjEntityWeaponMp_5s);
    RegisterTestEntityClass(&cObjEntityWeaponM10::s_replicator, &cObjEntityWeapon::s_replicator,
                            CreatecObjEntityWeaponM10);
    RegisterTestEntityClass(&cObjEntityWeaponUzi::s_replicator, &cObjEntityWeaponM10::s_replicator,
                            CreatecObjEntityWeaponUzi);
    RegisterTestEntityClass(&cObjEntityWeaponM47ar::s_replicator, &cObjEntityWeapon::s_replicator,
                            CreatecObjEntityWeaponM47ar);
    RegisterTestEntityClass(&cObjEntityWeaponM4::s_replicator, &cObjEntityWeapon::s_replicator,
                            CreatecObjEntityWeaponM4);
    RegisterTestEntityClass(&cObjEntityWeaponUDR::s_replicator, &cObjEntityWeapon::s_replicator,
                            CreatecObjEntityWeaponUDR);
    RegisterTestEntityClass(&cObjEntityWeaponM25::s_replicator, &cObjEntityWeapon::s_replicator,
                            CreatecObjEntityWeaponM25);
    RegisterTestEntityClass(&cObjEntityWeaponKnife::s_replicator, &cObjEntityWeapon::s_replicator,
                            CreatecObjEntityWeaponKnife);
    RegisterTestEntityClass(&cObjEntityWeaponM590::s_replicator, &cObjEntityWeapon::s_replicator,
                            CreatecObjEntityWeaponM590);
    // Hangs from M590, so moving or dropping the row above would leave this one naming a parent
    // that has not been registered.
    RegisterTestEntityClass(&cObjEntityWeaponM870::s_replicator,
                            &cObjEntityWeaponM590::s_replicator, CreatecObjEntityWeaponM870);
}
} // namespace objtest
