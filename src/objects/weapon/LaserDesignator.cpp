/*
 * Fires by creating a plane bomb entity, aiming it with Designate and putting it on the launch
 * list inherited from the launchers. FirePrimary refuses while that list holds an entry, so the
 * next strike waits until the inherited RemoveBomb has taken the last bomb off. A round is spent
 * only when Designate succeeds.
 */
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "objects/character/Character.h"
#include "objects/weapon/BombPlacement.h"
#include "objects/weapon/ExplosiveWeapons.h"
#include "objects/weapon/ObjAmmos.h"
#include "objects/weapon/ObjBombs.h"

#include <algorithm>

cEntityReplicator cObjEntityWeaponLaserDesignator::s_replicator = {
    "cObjEntityWeaponLaserDesignator",
    static_cast<int32_t>(sizeof(cObjEntityWeaponLaserDesignator)),
    "weapon_laserdesignator",
    -1,
    nullptr,
    nullptr,
    2,
    0xFF0000,
    "weapon entity",
    "",
};

cEntityClassKeys
    cObjEntityWeaponLaserDesignator::s_classKeys(&cObjEntityWeaponLaserDesignator::s_replicator,
                                                 &cObjEntityWeaponAALauncher::s_classKeys, 1.0f,
                                                 1.0f, 1.0f, -1.0f, -1.0f, -1.0f);

cObjEntity* CreatecObjEntityWeaponLaserDesignator()
{
    GUARD("CreatecObjEntityWeaponLaserDesignator");
    return SNEW cObjEntityWeaponLaserDesignator;
    UNGUARD;
}

// Runs after the constructors of both launcher classes, so it overwrites their values and keeps
// the launch list already made there.
cObjEntityWeaponLaserDesignator::cObjEntityWeaponLaserDesignator()
{
    SetOwnedText(m_weaponFile1ST, "objects/weapons/laserdesignator/st.model");
    m_effectiveRange = 999999.0f;
    m_hasBombs = 1;
    tWeaponStyle& p = *m_pri;
    p.m_ammoType = 64;
    // Four rounds at one per shot allow four successful designations.
    p.m_loaded = 4;
    p.m_clipSize = 0;
    p.m_reloadAmount = 0;
    p.m_ammoPerShot = 1;
    p.m_charged = 1;
    p.m_chargedByDefault = 1;
    p.m_refirePoint = 1.0f;
    p.m_fireInterval = 0.0f;
    p.m_autoAvailable = 0;
    p.m_burstAvailable = 0;
    p.m_burstLength = 0;
    p.m_shellEjection = 0;
    p.m_muzzleTrail = 0;
    p.m_recoilStrength = 0.0f;
    p.m_recoilReturn = 0.0f;
    p.m_spread = 0.0f;
    m_modPri = 1;
    m_modSec = 1;
    // Releases the reserve made by the anti-air launcher's constructor and puts an empty one of
    // the right kind in its place.
    ReplaceReserve(this, CreatecObjAmmoLaserDesignator());
    m_muzzleVelocity = 0.0f;
    m_nWeaponZoomMode = 21;
    m_fWeaponZoomFactorMax = 0.5f;
    m_bWeaponZoomAuto = 0;
    m_fCapsMoveFactor = 3.8f;
    m_fCapsRecovery = 7.0f;
    m_fCapsMoving = 2.5f;
    CalcTotalAmmo();
}

cEntityReplicator* cObjEntityWeaponLaserDesignator::GetReplicator()
{
    return &s_replicator;
}

void cObjEntityWeaponLaserDesignator::DumpKeys(FILE* file)
{
    GUARD("cObjEntityWeaponLaserDesignator::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

int cObjEntityWeaponLaserDesignator::ParseKey(const char* key, const char* value)
{
    GUARD("cObjEntityWeaponLaserDesignator::ParseKey");
    return cObjEntityWeaponAALauncher::ParseKey(key, value);
    UNGUARD;
}

void cObjEntityWeaponLaserDesignator::Precache()
{
    GUARD("cObjEntityWeaponLaserDesignator::Precache");
    m_loopSoundIndex = ExplosiveSound("W\\l_f.wav", 250, 4.0f, 1);
    m_shootSoundType = 1;
    // -1 is the value for an unregistered sound, so the slots for end and reload stay silent.
    m_endSoundIndex = -1;
    m_reloadSoundIndex = -1;
    UNGUARD;
}

int cObjEntityWeaponLaserDesignator::Open(const char*)
{
    GUARD("cObjEntityWeaponLaserDesignator::Open");
    return cObjEntityWeapon::Open("objects/weapons/laserdesignator/rd.model");
    UNGUARD;
}

int cObjEntityWeaponLaserDesignator::FirePrimary(int soundFlag)
{
    GUARD("cObjEntityWeaponLaserDesignator::FirePrimary");
    // One strike at a time: the marker of the last one still exists.
    if (m_bombs && m_bombs->Count() >= 1)
        return 0;
    // Goes straight to the base weapon and skips the anti-air launcher's movement test, so the
    // designator can fire while its holder runs.
    return cObjEntityWeapon::FirePrimary(soundFlag);
    UNGUARD;
}

void cObjEntityWeaponLaserDesignator::PrimaryEffects()
{
    GUARD("cObjEntityWeaponLaserDesignator::PrimaryEffects");
    cObjEntity* holder = m_parent;
    if (!holder)
        return;
    cVector3 gun;
    holder->GetGunPos(gun);
    cObjEntityBombePlane* bomb =
        dynamic_cast<cObjEntityBombePlane*>(CreateInWorld("planebomb_entity", holder));
    if (!bomb)
        return;
    bomb->Spawn();
    // The designator is the bomb's parent, not the holder; ForgetLaunchedObject needs the weapon
    // there to clear the list.
    bomb->SetObjParent(this);
    // A full entity table refuses the marker; the designator stays free to fire again.
    if (!AddToWorld(bomb, holder))
        return;
    bomb->TransferProperties();
    // Takes the height of the gun but the ground position of the holder. A holder at (10, 0, 5)
    // with the gun at (10.3, 1.6, 5.4) gives (10, 1.6, 5).
    const cVector3 origin(holder->m_pos.x, gun.y, holder->m_pos.z);
    // A failed designation costs nothing; a successful one takes 4 rounds to 3, and the count
    // stops at 0.
    if (Designate(bomb, origin, holder->m_angle))
        m_pri->m_loaded = std::max(0, m_pri->m_loaded - m_pri->m_ammoPerShot);
    if (!m_bombs)
        m_bombs = NewLaunchList();
    // The bomb is listed whether or not Designate succeeded, so FirePrimary stays blocked in both
    // cases until it is removed.
    m_bombs->Insert(bomb);
    UNGUARD;
}
