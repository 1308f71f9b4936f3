/*
 * Runs three hand weapons: two that stick a charge to a surface and one that sets charges off.
 * Both bombs go through PlaceBomb, which creates the bomb entity, finds its spot with ThrowBomb
 * and puts it in the world. The laser bomb records the charge in its own launch list; the radio
 * bomb records it with a detonator among the holder's items, creating that detonator when none is
 * there. Firing the detonator empties its list and sets the charges off. The radio bomb and the
 * detonator hand over to each other through their NextFireMode.
 */
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "model/MeshModel.h"
#include "model/ModelData.h"
#include "objects/EntityServer.h"
#include "objects/character/Character.h"
#include "objects/weapon/BombPlacement.h"
#include "objects/weapon/ExplosiveWeapons.h"
#include "objects/weapon/ObjAmmos.h"
#include "objects/weapon/ObjBombs.h"
#include "physics/PhysObj.h"
#include "physics/PhysicsObject.h"

#include <algorithm>
#include <vector>

namespace
{
cEntityReplicator MakeWeaponReplicator(const char* className, int32_t size, const char* scriptName)
{
    return {className, size, scriptName, -1, nullptr, nullptr, 2, 0xFF0000, "weapon entity", ""};
}
} // namespace

cEntityReplicator cObjEntityLaserBomb::s_replicator = MakeWeaponReplicator(
    "cObjEntityLaserBomb", static_cast<int32_t>(sizeof(cObjEntityLaserBomb)), "weapon_laserbomb");
cEntityReplicator cObjEntityRadioBomb::s_replicator = MakeWeaponReplicator(
    "cObjEntityRadioBomb", static_cast<int32_t>(sizeof(cObjEntityRadioBomb)), "weapon_radiobomb");
// The script name is the same string the radio bomb passes to SeekItem, SearchItem and
// CreateInWorld, so the spellings have to agree.
cEntityReplicator cObjEntityWeaponDetonator::s_replicator = MakeWeaponReplicator(
    "cObjEntityWeaponDetonator", static_cast<int32_t>(sizeof(cObjEntityWeaponDetonator)),
    "weapon_detonator");

// The second argument links to the key set of the base class: the laser bomb to the grenade, the
// radio bomb to the laser bomb, the detonator straight to the weapon.
cEntityClassKeys cObjEntityLaserBomb::s_classKeys(&cObjEntityLaserBomb::s_replicator,
                                                  &cObjEntityWeaponGrenade::s_classKeys, 1.0f, 1.0f,
                                                  1.0f, -1.0f, -1.0f, -1.0f);
cEntityClassKeys cObjEntityRadioBomb::s_classKeys(&cObjEntityRadioBomb::s_replicator,
                                                  &cObjEntityLaserBomb::s_classKeys, 1.0f, 1.0f,
                                                  1.0f, -1.0f, -1.0f, -1.0f);
cEntityClassKeys cObjEntityWeaponDetonator::s_classKeys(&cObjEntityWeaponDetonator::s_replicator,
                                                        &cObjEntityWeapon::s_classKeys, 1.0f, 1.0f,
                                                        1.0f, -1.0f, -1.0f, -1.0f);

cObjEntity* CreatecObjEntityLaserBomb()
{
    GUARD("CreatecObjEntityLaserBomb");
    return SNEW cObjEntityLaserBomb;
    UNGUARD;
}

cObjEntity* CreatecObjEntityRadioBomb()
{
    GUARD("CreatecObjEntityRadioBomb");
    return SNEW cObjEntityRadioBomb;
    UNGUARD;
}

cObjEntity* CreatecObjEntityWeaponDetonator()
{
    GUARD("CreatecObjEntityWeaponDetonator");
    return SNEW cObjEntityWeaponDetonator;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// weapon_laserbomb.

cObjEntityLaserBomb::cObjEntityLaserBomb()
{
    SetOwnedText(m_weaponFile1ST, "objects/weapons/laserbomb/laserbomb.model");
    m_effectiveRange = 2.0f;
    m_pri->m_ammoType = 72;
    m_pri->m_fourthAvailable = 0;
    ReplaceReserve(this, CreatecObjAmmoLaserBomb());
    // A grenade shares one reserve between both fires; with this slot cleared the new reserve
    // belongs to the primary fire alone.
    m_secAmmo = nullptr;
    m_nWeaponZoomMode = 0;
    m_fWeaponZoomFactorMax = 0.0f;
    m_bWeaponZoomAuto = 0;
    // Comes after the reserve is replaced, because the total is read from m_priAmmo.
    CalcTotalAmmo();
}

cEntityReplicator* cObjEntityLaserBomb::GetReplicator()
{
    return &s_replicator;
}

void cObjEntityLaserBomb::DumpKeys(FILE* file)
{
    GUARD("cObjEntityLaserBomb::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

int cObjEntityLaserBomb::ParseKey(const char* key, const char* value)
{
    GUARD("cObjEntityLaserBomb::ParseKey");
    return cObjEntityWeaponGrenade::ParseKey(key, value);
    UNGUARD;
}

// The argument is ignored, since cObjEntityWeapon::Spawn passes an empty name and the class
// supplies its own model.
int cObjEntityLaserBomb::Open(const char*)
{
    GUARD("cObjEntityLaserBomb::Open");
    return cObjEntityWeapon::Open("objects/weapons/laserbomb/laserbombrd.model");
    UNGUARD;
}

int cObjEntityLaserBomb::FirePrimary(int)
{
    GUARD("cObjEntityLaserBomb::FirePrimary");
    if (!cObjEntityWeapon::FirePrimary(1))
        return 0;
    // The round is paid for on firing and not in PlaceBomb, so a placement that fails later does
    // not give it back. The clamp keeps the count at 0 or above: 1 loaded with 1 per shot leaves
    // 0, and 0 stays 0.
    m_pri->m_loaded = std::max(0, m_pri->m_loaded - m_pri->m_ammoPerShot);
    PlayPinSound();
    return 1;
    UNGUARD;
}

void cObjEntityLaserBomb::StopPrimary(int)
{
    GUARD("cObjEntityLaserBomb::StopPrimary");
    cObjEntityWeapon::StopPrimary(1);
    UNGUARD;
}

int cObjEntityLaserBomb::FireSecondary()
{
    return 0;
}

int cObjEntityLaserBomb::ZoomOn()
{
    return 0;
}

// A placed charge is never let go by its holder's death, and it never cooks.
void cObjEntityLaserBomb::ParentDie() {}

void cObjEntityLaserBomb::UpdateTimer(float) {}

// The base goes first for two reasons: it answers 0 when the weapon was idle already, so the
// search for a new round runs just on the change to idle, and the base Reload refuses to start
// outside the idle and aiming states. With nothing loaded and nothing to reload, the holder is
// sent to the next weapon and told to drop empty ones.
int cObjEntityLaserBomb::SetIdle()
{
    GUARD("cObjEntityLaserBomb::SetIdle");
    if (!cObjEntityWeapon::SetIdle())
        return 0;
    if (m_pri->m_loaded >= 1 || Reload())
        return 1;
    if (cObjCharacter* holder = Holder())
    {
        holder->SwitchNextWeapon(1);
        holder->SetDelEmptyWeapons();
        m_change = 1;
    }
    return 1;
    UNGUARD;
}

int cObjEntityLaserBomb::NextFireMode(int)
{
    GUARD("cObjEntityLaserBomb::NextFireMode");
    return cObjEntityWeapon::NextFireMode(1);
    UNGUARD;
}

// Gives back a bomb that is in the world and posed, or null when there is no holder, the entity
// cannot be made, no surface is found or AddToWorld refuses it. Spawn runs before ThrowBomb, which
// reads the bomb's model and placement range.
cObjEntity* cObjEntityLaserBomb::PlaceBomb(const char* scriptName)
{
    GUARD("cObjEntityLaserBomb::PlaceBomb");
    cObjCharacter* holder = Holder();
    if (!holder)
        return nullptr;
    cObjEntityBombe* bomb = dynamic_cast<cObjEntityBombe*>(CreateInWorld(scriptName, holder));
    if (!bomb)
        return nullptr;
    int success = 1;
    cVector3 gun;
    holder->GetGunPos(gun);
    bomb->Spawn();
    bomb->SetObjParent(this);
    // The ray starts above the holder's own x and z and takes just the height from the gun, so a
    // gun that pokes past a thin wall does not start it on the far side.
    const cVector3 start(holder->m_pos.x, gun.y, holder->m_pos.z);
    cVector3 position(0.0f, 0.0f, 0.0f), angles(0.0f, 0.0f, 0.0f);
    cMatrix3 orientation;
    orientation.SetIdentity();
    ThrowBomb(bomb, start, holder->m_angle, &success, &position, &orientation, &angles);
    if (!success)
    {
        // Nothing to stick to: the charge is gone, the round stays spent.
        bomb->InternalRelease();
        return nullptr;
    }
    if (!AddToWorld(bomb, holder))
        return nullptr;
    bomb->TransferProperties();
    bomb->SetPos(position);
    bomb->SetStickyWord(0);
    bomb->m_angle = angles;
    // The physics side keeps its own orientations beside m_angle, so the matrix from ThrowBomb is
    // written to the physics object and to both fields of its inner body. A bomb without a physics
    // object gets position and angles alone.
    if (cPhysicsObject* body = bomb->m_physModel)
    {
        body->SetOrientation2(orientation);
        if (body->m_body)
        {
            body->m_body->m_orientation = orientation;
            body->m_body->m_orientation2 = orientation;
        }
    }
    return bomb;
    UNGUARD;
}

void cObjEntityLaserBomb::Throw()
{
    GUARD("cObjEntityLaserBomb::Throw");
    if (cObjEntity* bomb = PlaceBomb("laserbomb_entity"))
    {
        if (!m_bombs)
            m_bombs = NewLaunchList();
        m_bombs->Insert(bomb);
    }
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// weapon_radiobomb.

cObjEntityRadioBomb::cObjEntityRadioBomb()
{
    SetOwnedText(m_weaponFile1ST, "objects/weapons/radiobomb/radiobomb.model");
    // The charges go to the detonator's list, and it is the detonator that sets this flag to 1.
    m_hasBombs = 0;
    m_pri->m_ammoType = 76;
    // UpdateRet places the charge once the animation has passed this fraction, here a fifth of its
    // length.
    m_pri->m_refirePoint = 0.2f;
    ReplaceReserve(this, CreatecObjAmmoRadioBomb());
    m_secAmmo = nullptr;
    CalcTotalAmmo();
}

cEntityReplicator* cObjEntityRadioBomb::GetReplicator()
{
    return &s_replicator;
}

void cObjEntityRadioBomb::DumpKeys(FILE* file)
{
    GUARD("cObjEntityRadioBomb::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

int cObjEntityRadioBomb::ParseKey(const char* key, const char* value)
{
    GUARD("cObjEntityRadioBomb::ParseKey");
    return cObjEntityLaserBomb::ParseKey(key, value);
    UNGUARD;
}

int cObjEntityRadioBomb::Open(const char*)
{
    GUARD("cObjEntityRadioBomb::Open");
    return cObjEntityWeapon::Open("objects/weapons/radiobomb/radiobombrd.model");
    UNGUARD;
}

// The target is not used, because the charge goes where the holder is already facing.
int cObjEntityRadioBomb::SmartFire(cObjEntity*, int soundFlag)
{
    GUARD("cObjEntityRadioBomb::SmartFire");
    return FirePrimary(soundFlag);
    UNGUARD;
}

// Places the charge part of the way through the firing animation and ends the shot when it is
// over. At progress 0.15 nothing happens yet, at 0.25 the charge is placed, and at 1 the weapon
// leaves the fire state.
int cObjEntityRadioBomb::UpdateRet(float frameTime)
{
    GUARD("cObjEntityRadioBomb::UpdateRet");
    const float p = GetProgress();
    if (m_state & WEAPON_STATE_FIRE_PRIMARY)
    {
        if (m_throwPending && p > m_pri->m_refirePoint)
        {
            // Cleared before the throw, or each later frame past the mark would place another
            // charge.
            m_throwPending = 0;
            Throw();
        }
        if (p >= 1.0f)
        {
            Activate(0);
            if (m_parent)
            {
                Reload();
                m_change = 1;
                // The end of a shot hands over to the detonator, if the holder carries one.
                NextFireMode(1);
            }
        }
    }
    return cObjEntityWeaponGrenade::UpdateRet(frameTime);
    UNGUARD;
}

// For this weapon the next fire mode is another weapon, the detonator. A negative index means that
// none is carried; the answer is 1 either way.
int cObjEntityRadioBomb::NextFireMode(int)
{
    GUARD("cObjEntityRadioBomb::NextFireMode");
    m_timer = -1.0f;
    if (cObjCharacter* holder = Holder())
    {
        const int index = holder->SeekItem("weapon_detonator", 0);
        if (index >= 0)
        {
            holder->SwitchToWeapon(index, 1);
            holder->SetDelEmptyWeapons();
        }
    }
    return 1;
    UNGUARD;
}

// Places a charge and hands it to the holder's detonator. A missing detonator is created, spawned
// and moved to the origin, root bone included, before it goes into the holder's items.
void cObjEntityRadioBomb::Throw()
{
    GUARD("cObjEntityRadioBomb::Throw");
    cObjEntity* bomb = PlaceBomb("radiobomb_entity");
    cObjCharacter* holder = Holder();
    if (!bomb || !holder)
        return;
    cObjEntityWeaponDetonator* detonator =
        dynamic_cast<cObjEntityWeaponDetonator*>(holder->SearchItem("weapon_detonator"));
    if (!detonator)
    {
        detonator =
            dynamic_cast<cObjEntityWeaponDetonator*>(CreateInWorld("weapon_detonator", holder));
        if (!detonator)
            return;
        detonator->Spawn();
        const cVector3 zero(0.0f, 0.0f, 0.0f);
        detonator->SetPos(zero);
        if (cBone* root = detonator->m_model ? detonator->m_model->GetModel() : nullptr)
            root->SetPos(zero);
        if (!holder->AddItem(detonator, 1))
            return;
    }
    // A fired detonator has been emptied by its UpdateRet, so a new charge arms it again. The
    // count is set and not added to, and the reserve is held at 0: three charges still make one
    // round, and one shot sets off the three.
    detonator->m_pri->m_loaded = 1;
    detonator->m_pri->m_charged = 1;
    if (detonator->m_priAmmo)
        detonator->m_priAmmo->m_ammo = 0;
    detonator->CalcTotalAmmo();
    cObjEntityItem* item = static_cast<cObjEntityItem*>(bomb);
    // PlaceBomb made this weapon the parent; the detonator takes that place, and
    // TransferProperties is run again for the new parent.
    item->SetObjParent(detonator);
    item->TransferProperties();
    if (!detonator->m_bombs)
        detonator->m_bombs = NewLaunchList();
    detonator->m_bombs->Insert(bomb);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// weapon_detonator.

cObjEntityWeaponDetonator::cObjEntityWeaponDetonator()
{
    SetOwnedText(m_weaponFile1ST, "objects/weapons/Detonator/st.model");
    tWeaponStyle& p = *m_pri;
    p.m_ammoType = 105;
    // One round that is not counted down per shot. With a clip size of 0 and a reserve at 0,
    // Reload finds nothing to move, so the detonator becomes ready again through
    // cObjEntityRadioBomb::Throw.
    p.m_loaded = 1;
    p.m_clipSize = 0;
    p.m_reloadAmount = 0;
    p.m_ammoPerShot = 0;
    p.m_charged = 1;
    p.m_chargedByDefault = 0;
    p.m_refirePoint = 1.0f;
    p.m_fireInterval = 60.0f;
    p.m_autoAvailable = 0;
    p.m_burstAvailable = 0;
    p.m_shellEjection = 0;
    p.m_muzzleTrail = 0;
    p.m_recoilStrength = 0.0f;
    p.m_recoilReturn = 16.0f;
    p.m_burstLength = 3;
    p.m_spread = 0.0f;
    ReplaceReserve(this, CreatecObjAmmoRadioDetonator());
    m_effectiveRange = 999999.0f;
    m_hasBombs = 1;
    m_muzzleVelocity = 0.0f;
    m_bombs = NewLaunchList();
    CalcTotalAmmo();
}

cObjEntityWeaponDetonator::~cObjEntityWeaponDetonator()
{
    GUARD("cObjEntityWeaponDetonator::~cObjEntityWeaponDetonator");
    // The charges stay in the world; nothing sets them off any more.
    ReleaseLaunchList(m_bombs);
    UNGUARD;
}

cEntityReplicator* cObjEntityWeaponDetonator::GetReplicator()
{
    return &s_replicator;
}

void cObjEntityWeaponDetonator::DumpKeys(FILE* file)
{
    GUARD("cObjEntityWeaponDetonator::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

int cObjEntityWeaponDetonator::ParseKey(const char* key, const char* value)
{
    GUARD("cObjEntityWeaponDetonator::ParseKey");
    return cObjEntityWeapon::ParseKey(key, value);
    UNGUARD;
}

// The click goes into the end-sound slot of the base class, from which FirePrimary plays it.
void cObjEntityWeaponDetonator::Precache()
{
    GUARD("cObjEntityWeaponDetonator::Precache");
    m_endSoundIndex = ExplosiveSound("W\\det_clk.wav", 240, 0.6f, 1);
    UNGUARD;
}

void cObjEntityWeaponDetonator::Spawn()
{
    GUARD("cObjEntityWeaponDetonator::Spawn");
    cObjEntityWeapon::Spawn();
    RenewLaunchList(m_bombs);
    UNGUARD;
}

int cObjEntityWeaponDetonator::Open(const char*)
{
    GUARD("cObjEntityWeaponDetonator::Open");
    return cObjEntityWeapon::Open("objects/weapons/Detonator/rd.model");
    UNGUARD;
}

void cObjEntityWeaponDetonator::SetObjParent(cObjEntity* parent)
{
    GUARD("cObjEntityWeaponDetonator::SetObjParent");
    cObjEntityWeapon::SetObjParent(parent);
    RecreditLaunchList(m_bombs);
    UNGUARD;
}

// A charge taken off the list here is one that FirePrimary will no longer set off.
void cObjEntityWeaponDetonator::RemoveBomb(cObjEntity* object)
{
    GUARD("cObjEntityWeaponDetonator::RemoveBomb");
    ForgetFromLaunchList(m_bombs, object);
    UNGUARD;
}

// Leaves out the base's search for a chamber and a flame bone, and also its reset of the two fire
// flags.
void cObjEntityWeaponDetonator::InitBones() {}

// Goes straight to idle with no arming animation and leaves m_charged alone; the answer is 0 when
// the weapon was idle already.
int cObjEntityWeaponDetonator::Charge()
{
    GUARD("cObjEntityWeaponDetonator::Charge");
    return SetIdle();
    UNGUARD;
}

void cObjEntityWeaponDetonator::StopPrimary(int) {}

int cObjEntityWeaponDetonator::AutoFireP(int)
{
    return 0;
}

// Aim, UnAim and SetAiming all refuse, so these calls do not bring the detonator into an aim
// state.
int cObjEntityWeaponDetonator::Aim()
{
    return 0;
}

int cObjEntityWeaponDetonator::UnAim()
{
    return 0;
}

int cObjEntityWeaponDetonator::SetAiming()
{
    return 0;
}

// Sets off the listed charges, then runs the ordinary shot, which is also tried when the list is
// empty.
int cObjEntityWeaponDetonator::FirePrimary(int)
{
    GUARD("cObjEntityWeaponDetonator::FirePrimary");
    if (m_bombs && m_bombs->Count() > 0)
    {
        const cVector3 pos = m_parent ? VectorAdd(m_parent->m_pos, cVector3(0.0f, 1.5f, 0.0f))
                                      : cVector3(0.0f, 0.0f, 0.0f);
        PlayExplosiveSound(m_endSoundIndex, pos, 100, 7);
        // Every charge placed since the last shot, in list order; a blast that sets off a
        // neighbour first leaves that one quiet here.
        std::vector<cObjEntity*> bombs;
        for (int i = 0; i < m_bombs->Count(); ++i)
            bombs.push_back(*m_bombs->Get(i));
        // The list is emptied before the first charge goes off, so a RemoveBomb call made during a
        // blast finds nothing to remove and the loop over the copy is not disturbed.
        while (m_bombs->Count() > 0)
            m_bombs->Remove(m_bombs->Count() - 1);
        for (cObjEntity* bomb : bombs)
        {
            // Use runs while the charge still has the detonator as its parent; the link is cut
            // afterwards. The charge is touched again after Use, so Use must not delete it on the
            // spot.
            bomb->Use(0, nullptr);
            if (cObjEntityItem* item = dynamic_cast<cObjEntityItem*>(bomb))
                item->SetObjParent(nullptr);
        }
    }
    return cObjEntityWeapon::FirePrimary(1);
    UNGUARD;
}

// When the shot is over the detonator is left without a round, reserve or charge. The holder then
// goes back to the radio bomb, or to the previous weapon when NextFireMode answers 0.
int cObjEntityWeaponDetonator::UpdateRet(float frameTime)
{
    GUARD("cObjEntityWeaponDetonator::UpdateRet");
    const float p = GetProgress();
    cObjCharacter* holder = dynamic_cast<cObjCharacter*>(m_parent);
    if ((m_state & WEAPON_STATE_FIRE_PRIMARY) && p >= 1.0f)
    {
        m_pri->m_loaded = 0;
        if (m_priAmmo)
            m_priAmmo->m_ammo = 0;
        CalcTotalAmmo();
        m_pri->m_charged = 0;
        SetIdle();
        if (holder && !NextFireMode(1))
            holder->SwitchPrevWeapon(1);
    }
    else if ((m_state & WEAPON_STATE_HOLSTER) && p >= 1.0f && holder)
        holder->SetDelEmptyWeapons();
    // The base comes last because it turns HOLSTER into PUT_AWAY at the same progress, and the
    // holster test above would then miss the moment.
    return cObjEntityWeapon::UpdateRet(frameTime);
    UNGUARD;
}

// The 0 for "nothing to switch to" matters here: UpdateRet falls back on the previous weapon
// because of it.
int cObjEntityWeaponDetonator::NextFireMode(int)
{
    GUARD("cObjEntityWeaponDetonator::NextFireMode");
    cObjCharacter* holder = dynamic_cast<cObjCharacter*>(m_parent);
    if (!holder)
        return 0;
    const int index = holder->SeekItem("weapon_radiobomb", 1);
    if (index < 0)
        return 0;
    holder->SwitchToWeapon(index, 1);
    return 1;
    UNGUARD;
}
