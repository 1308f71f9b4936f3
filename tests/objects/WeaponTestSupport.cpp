#include "WeaponTestSupport.h"

#include "objects/weapon/EntityWeapon.h"
#include "objects/weapon/ObjAmmos.h"
#include "support/EntityRegistration.h"

namespace objtest
{
void RegisterItemClasses()
{
    using zrtest::RegisterTestEntityClass;
    RegisterTestEntityClass(&cObjEntityItem::s_replicator, &cObjEntityModel::s_replicator,
                            CreatecObjEntityItem);
    RegisterTestEntityClass(&cObjEntityAmmo::s_replicator, &cObjEntityItem::s_replicator,
                            CreatecObjEntityAmmo);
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
    RegisterTestEntityClass(&cObjAmmoRadioDetonator::s_replicator, &cObjAmmoRadioBomb::s_replicator,
                            CreatecObjAmmoRadioDetonator);
    RegisterTestEntityClass(&cObjAmmo40G::s_replicator, &cObjEntityAmmo::s_replicator,
                            CreatecObjAmmo40G);
    RegisterTestEntityClass(&cObjAmmoAALauncher::s_replicator, &cObjEntityAmmo::s_replicator,
                            CreatecObjAmmoAALauncher);
    RegisterTestEntityClass(&cObjAmmoLaserDesignator::s_replicator, &cObjEntityAmmo::s_replicator,
                            CreatecObjAmmoLaserDesignator);
}
} // namespace objtest
