/*
 * Runs the hand grenade on the server, from trigger press to launch, and keeps the lists of
 * launched objects. FirePrimary only starts a press clock; StopPrimary begins the throw animation,
 * UpdateRet calls Throw once it passes m_throwTime, and NextInHand brings up the next grenade or
 * another weapon. ZoomOn pulls the pin early: m_timer then counts in UpdateTimer, shortens the
 * fuse and forces the throw past kCookLimit. A negative m_timer means the pin is in, a negative
 * m_press that no press is running, and Throw resets both.
 */
#include "entity/SaveLoad.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "model/AnimControl.h"
#include "model/Bone.h"
#include "model/MeshModel.h"
#include "model/ModelData.h"
#include "objects/EntityServer.h"
#include "objects/character/Character.h"
#include "objects/weapon/ExplosiveWeapons.h"
#include "objects/weapon/ObjAmmos.h"
#include "objects/weapon/ObjGrenades.h"
#include "physics/PhysObj.h"
#include "physics/PhysicsObject.h"

#include <algorithm>
#include <cstring>

// The parent is known before registration: the bomb weapons' kinship with every weapon goes
// through this descriptor.
cEntityReplicator cObjEntityWeaponGrenade::s_replicator = {
    "cObjEntityWeaponGrenade",
    static_cast<int32_t>(sizeof(cObjEntityWeaponGrenade)),
    "weapon_grenade",
    -1,
    &cObjEntityWeapon::s_replicator,
    nullptr,
    2,
    0xFF0000,
    "weapon entity",
    "",
};

cEntityClassKeys cObjEntityWeaponGrenade::s_classKeys(&cObjEntityWeaponGrenade::s_replicator,
                                                      &cObjEntityWeapon::s_classKeys, 1.0f, 1.0f,
                                                      1.0f, -1.0f, -1.0f, -1.0f);

// LoadFields and SaveFields both walk this one table, so its rows fix what is saved, and the count
// below it is kept by hand. The list of launched grenades is not in it.
SAVE_TABLE_BEGIN
const tSaveVar cObjEntityWeaponGrenade::s_saveTable[] = {
    SAVE_VAR(SAVE_ENTITY_REF, cObjEntityWeaponGrenade, m_selected, 1, 4),
    SAVE_VAR(SAVE_FLOAT, cObjEntityWeaponGrenade, m_press, 1, 4),
    SAVE_VAR(SAVE_BOOL, cObjEntityWeaponGrenade, m_pressed, 1, 4),
    SAVE_VAR(SAVE_FLOAT, cObjEntityWeaponGrenade, m_throwTime, 1, 4),
    SAVE_VAR(SAVE_FLOAT, cObjEntityWeaponGrenade, m_timer, 1, 4),
};
SAVE_TABLE_END
const int cObjEntityWeaponGrenade::s_saveTableCount = 5;

cObjEntity* CreatecObjEntityWeaponGrenade()
{
    GUARD("CreatecObjEntityWeaponGrenade");
    return SNEW cObjEntityWeaponGrenade;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The launch lists.

void ReleaseLaunchList(tLaunchList*& list)
{
    GUARD("ReleaseLaunchList");
    if (!list)
        return;
    // The launched items have the weapon as their parent. The link is cut before the list goes, or
    // it could point at a weapon that no longer exists.
    for (int i = 0; i < list->Count(); ++i)
        if (cObjEntityItem* item = dynamic_cast<cObjEntityItem*>(*list->Get(i)))
            item->SetObjParent(nullptr);
    SDELETE(list);
    list = nullptr;
    UNGUARD;
}

void RenewLaunchList(tLaunchList*& list)
{
    ReleaseLaunchList(list);
    list = NewLaunchList();
}

void RecreditLaunchList(tLaunchList* list)
{
    GUARD("RecreditLaunchList");
    if (!list)
        return;
    for (int i = 0; i < list->Count(); ++i)
        if (cObjEntityItem* item = dynamic_cast<cObjEntityItem*>(*list->Get(i)))
            item->TransferProperties();
    UNGUARD;
}

// Cuts the parent link before the entry is removed; an object that is not in the list is left
// untouched.
void ForgetFromLaunchList(tLaunchList* list, cObjEntity* object)
{
    GUARD("ForgetFromLaunchList");
    const int index = FindLaunched(list, object);
    if (index < 0)
        return;
    if (cObjEntityItem* item = dynamic_cast<cObjEntityItem*>(object))
        item->SetObjParent(nullptr);
    RemoveLaunchedAt(list, index);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// weapon_grenade.

cObjEntityWeaponGrenade::cObjEntityWeaponGrenade()
{
    tWeaponStyle& p = *m_pri;
    p.m_ammoType = 70;
    p.m_loaded = 1;
    p.m_clipSize = 1;
    p.m_reloadAmount = 1;
    p.m_ammoPerShot = 1;
    p.m_charged = 1;
    p.m_chargedByDefault = 1;
    p.m_refirePoint = 1.0f;
    p.m_autoAvailable = 0;
    p.m_burstAvailable = 0;
    p.m_fourthAvailable = 1;
    p.m_shellEjection = 0;
    p.m_muzzleTrail = 0;
    p.m_recoilStrength = 0.0f;
    p.m_recoilReturn = 16.0f;
    p.m_burstLength = 0;
    p.m_spread = 0.0f;
    // The secondary record is the weapon's own; the reserve is shared.
    m_sec = static_cast<tWeaponStyle*>(SMALLOC(sizeof(tWeaponStyle)));
    // The record is raw memory: whatever is not set below, m_loaded among it, has to read as 0.
    memset(m_sec, 0, sizeof(tWeaponStyle));
    m_sec->m_raysPerRound = 1;
    {
        tWeaponStyle& s = *m_sec;
        s.m_ammoType = 70;
        s.m_clipSize = 1;
        s.m_reloadAmount = 1;
        s.m_ammoPerShot = 1;
        s.m_charged = 1;
        s.m_chargedByDefault = 1;
        s.m_refirePoint = 0.3f;
        s.m_autoAvailable = 0;
        s.m_burstAvailable = 0;
        s.m_shellEjection = 0;
        s.m_muzzleTrail = 0;
        s.m_recoilStrength = 0.0f;
    }
    ReplaceReserve(this, CreatecObjAmmoGrenade());
    // One reserve serves both records, so it must exist before the pointer is copied. The rounds
    // in hand are counted in m_pri alone; FireSecondary spends from there too.
    m_secAmmo = m_priAmmo;
    m_modPri = 1;
    m_modSec = 1;
    m_secAct = 1;
    m_sameAmmo = 1;
    m_hasBombs = 1;
    m_effectiveRange = 25.0f;
    m_muzzleVelocity = 0.0f;
    m_nWeaponZoomMode = 0;
    m_fWeaponZoomFactorMax = 0.0f;
    m_bWeaponZoomAuto = 0;
    SetOwnedText(m_weaponFile1ST, "objects/weapons/fraggrenade/fraggren.model");
    // The list exists from construction: a loaded game never spawns its weapons.
    m_bombs = NewLaunchList();
    CalcTotalAmmo();
}

cObjEntityWeaponGrenade::~cObjEntityWeaponGrenade()
{
    GUARD("cObjEntityWeaponGrenade::~cObjEntityWeaponGrenade");
    // The shared reserve is given back once, through the primary record, by the weapon's own
    // destructor; a copy a failed load left in the secondary slot is given back there too.
    ReleaseLaunchList(m_bombs);
    if (m_sec)
        SFREE(m_sec);
    // The base destructor runs after this body and must not find the freed record.
    m_sec = nullptr;
    UNGUARD;
}

cEntityReplicator* cObjEntityWeaponGrenade::GetReplicator()
{
    return &s_replicator;
}

void cObjEntityWeaponGrenade::DumpKeys(FILE* file)
{
    GUARD("cObjEntityWeaponGrenade::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

int cObjEntityWeaponGrenade::ParseKey(const char* key, const char* value)
{
    GUARD("cObjEntityWeaponGrenade::ParseKey");
    return cObjEntityWeapon::ParseKey(key, value);
    UNGUARD;
}

int cObjEntityWeaponGrenade::Load(FILE* file)
{
    GUARD("cObjEntityWeaponGrenade::Load");
    if (!cObjEntityWeapon::Load(file))
        return 0;
    return LoadFields(file, "cObjEntityWeaponGrenade", this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

int cObjEntityWeaponGrenade::Save(FILE* file)
{
    GUARD("cObjEntityWeaponGrenade::Save");
    if (!cObjEntityWeapon::Save(file))
        return 0;
    return SaveFields(file, "cObjEntityWeaponGrenade", this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

void cObjEntityWeaponGrenade::EnumEntities(cList<cObjEntity*>* list)
{
    GUARD("cObjEntityWeaponGrenade::EnumEntities");
    cObjEntityWeapon::EnumEntities(list);
    ::EnumEntities(list, this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

cObjCharacter* cObjEntityWeaponGrenade::Holder() const
{
    return dynamic_cast<cObjCharacter*>(m_parent);
}

void cObjEntityWeaponGrenade::Precache()
{
    GUARD("cObjEntityWeaponGrenade::Precache");
    m_pinSound = ExplosiveSound("W\\gr_pin2.wav", 249, 1.0f, 1);
    UNGUARD;
}

void cObjEntityWeaponGrenade::Spawn()
{
    GUARD("cObjEntityWeaponGrenade::Spawn");
    cObjEntityWeapon::Spawn();
    RenewLaunchList(m_bombs);
    UNGUARD;
}

int cObjEntityWeaponGrenade::Open(const char*)
{
    GUARD("cObjEntityWeaponGrenade::Open");
    return cObjEntityWeapon::Open("objects/weapons/fraggrenade/fraggrenrd.model");
    UNGUARD;
}

void cObjEntityWeaponGrenade::SetObjParent(cObjEntity* parent)
{
    GUARD("cObjEntityWeaponGrenade::SetObjParent");
    cObjEntityWeapon::SetObjParent(parent);
    RecreditLaunchList(m_bombs);
    UNGUARD;
}

void cObjEntityWeaponGrenade::RemoveBomb(cObjEntity* object)
{
    GUARD("cObjEntityWeaponGrenade::RemoveBomb");
    // Cleared along with the list entry, so the saved reference does not outlive the grenade.
    if (m_selected == object)
        m_selected = nullptr;
    ForgetFromLaunchList(m_bombs, object);
    UNGUARD;
}

void cObjEntityWeaponGrenade::PlayPinSound()
{
    GUARD("cObjEntityWeaponGrenade::PlayPinSound");
    if (!g_entityServer || m_pinSound < 0 || !m_parent)
        return;
    const cVector3 pos = VectorAdd(m_parent->m_pos, cVector3(0.0f, 1.5f, 0.0f));
    g_entityServer->SvSendPlaySound(m_pinSound, m_parent->m_id, pos, 100, 0, 7);
    UNGUARD;
}

int cObjEntityWeaponGrenade::PlayOnHolder(const char* name)
{
    GUARD("cObjEntityWeaponGrenade::PlayOnHolder");
    cObjEntityModel* holder = dynamic_cast<cObjEntityModel*>(m_parent);
    // Without a holder that has a model, the weapon plays the animation itself and reports whether
    // that worked. On a holder the answer is 1 even when nothing could be played, so StopPrimary
    // still goes on with the throw.
    if (!holder)
        return m_model ? m_model->SetWeaponAnim(name) : 0;
    cBone* root = holder->m_model ? holder->m_model->GetModel() : nullptr;
    cAnimSet* set = m_model ? m_model->GetAnim(name) : nullptr;
    if (root && set)
    {
        root->SetAnimation(set, 1, 0.0f, m_model->GetAnimSpeed(name));
        m_animIndex = m_model->GetAnimIndex(name) | 0x80;
    }
    return 1;
    UNGUARD;
}

int cObjEntityWeaponGrenade::Charge()
{
    GUARD("cObjEntityWeaponGrenade::Charge");
    return SetIdle();
    UNGUARD;
}

int cObjEntityWeaponGrenade::SetIdle()
{
    GUARD("cObjEntityWeaponGrenade::SetIdle");
    if (!cObjEntityWeapon::SetIdle())
        return 0;
    if (m_pri->m_loaded < 1 && Reload())
        return 1;
    PlayAnim(m_timer >= 0.0f ? "hidle" : "idle");
    m_state = WEAPON_STATE_IDLE;
    return 1;
    UNGUARD;
}

int cObjEntityWeaponGrenade::Activate(int flag)
{
    GUARD("cObjEntityWeaponGrenade::Activate");
    // A press begun before the weapon was last put away must not throw the freshly drawn grenade.
    m_press = -1.0f;
    m_pressed = 0;
    return cObjEntityWeapon::Activate(flag);
    UNGUARD;
}

// A grenade with its pin out cannot be kept: holstering, dropping and the holder's death all throw
// it first. This has to run while m_parent is still set, because Throw finds the thrower through
// it.
void cObjEntityWeaponGrenade::ThrowCooked()
{
    GUARD("cObjEntityWeaponGrenade::ThrowCooked");
    if (m_timer < 0.0f)
        return;
    m_pri->m_loaded = std::max(0, m_pri->m_loaded - 1);
    Throw();
    UNGUARD;
}

int cObjEntityWeaponGrenade::Holster()
{
    GUARD("cObjEntityWeaponGrenade::Holster");
    if (m_state & WEAPON_STATE_HOLSTER)
        return 0;
    ThrowCooked();
    StopPrimary(0);
    m_fSecondary = 0;
    m_state = WEAPON_STATE_PUT_AWAY;
    Reload();
    m_pri->m_charged = m_pri->m_chargedByDefault;
    return cObjEntityWeapon::Holster();
    UNGUARD;
}

void cObjEntityWeaponGrenade::Drop()
{
    GUARD("cObjEntityWeaponGrenade::Drop");
    ThrowCooked();
    StopPrimary(0);
    m_fSecondary = 0;
    m_pri->m_charged = m_pri->m_chargedByDefault;
    cObjEntityWeapon::Drop();
    UNGUARD;
}

void cObjEntityWeaponGrenade::ParentDie()
{
    GUARD("cObjEntityWeaponGrenade::ParentDie");
    ThrowCooked();
    StopPrimary(0);
    m_fSecondary = 0;
    m_state = WEAPON_STATE_PUT_AWAY;
    UNGUARD;
}

int cObjEntityWeaponGrenade::FirePrimary(int)
{
    GUARD("cObjEntityWeaponGrenade::FirePrimary");
    // Pressing throws nothing yet. It starts the press clock, which a repeated call does not
    // restart; UpdateTimer runs it, and its length decides the force.
    if (!(m_state & (WEAPON_STATE_AIMING | WEAPON_STATE_IDLE)) || !m_priRel)
        return 0;
    if (m_press < 0.0f)
        m_press = 0.0f;
    m_pressed = 1;
    return 1;
    UNGUARD;
}

void cObjEntityWeaponGrenade::StopPrimary(int flag)
{
    GUARD("cObjEntityWeaponGrenade::StopPrimary");
    if (m_pressed && m_press > 0.0f)
    {
        m_pressed = 0;
        if (m_timer < 0.0f)
        {
            // The pin is still in: the plain throw.
            if (!cObjEntityWeapon::FirePrimary(1))
                return;
            // Spent at the start of the animation. Throw itself takes no round, so every path into
            // it has to pay beforehand.
            m_pri->m_loaded = std::max(0, m_pri->m_loaded - m_pri->m_ammoPerShot);
            PlayPinSound();
            if (Underhand())
            {
                if (!PlayOnHolder("throwu"))
                    return;
                m_state |= WEAPON_STATE_FIRE_PRIMARY;
            }
            return;
        }
        // The pin is out, so this is the cooked throw. FireSecondary clears m_priRel, which is why
        // the flag is handled after it.
        FireSecondary();
    }
    if (flag)
        m_priRel = 1;
    UNGUARD;
}

int cObjEntityWeaponGrenade::FireSecondary()
{
    GUARD("cObjEntityWeaponGrenade::FireSecondary");
    m_secRel = 0;
    m_priRel = 0;
    // Needs the idle or aiming bit, so a throw has to wait until the pin-pulling state 0x2000 has
    // ended and UpdateRet has gone idle.
    if (!m_secAct || m_fPrimary || m_fSecondary || (m_state & WEAPON_STATE_FIRE_SECONDARY) ||
        !(m_state & (WEAPON_STATE_AIMING | WEAPON_STATE_IDLE)))
        return 0;
    if (m_pri->m_loaded < m_pri->m_ammoPerShot)
    {
        m_pri->m_charged = m_pri->m_chargedByDefault;
        if (!Reload())
            SetIdle();
        return 1;
    }
    if (!m_pri->m_charged)
    {
        Charge();
        return 1;
    }
    if (m_parent)
    {
        PlayAnim(Underhand() ? "throwhu" : "throw");
        // The bit is added to the idle or aiming one instead of replacing it, so UpdateRet tests
        // the throw states with & and the others with ==.
        m_state |= WEAPON_STATE_FIRE_SECONDARY;
    }
    m_pri->m_loaded = std::max(0, m_pri->m_loaded - m_pri->m_ammoPerShot);
    m_fSecondary = 1;
    return 1;
    UNGUARD;
}

int cObjEntityWeaponGrenade::ZoomOn()
{
    GUARD("cObjEntityWeaponGrenade::ZoomOn");
    if (m_timer >= 0.0f)
        return 0;
    // With nothing to bring to hand the pin stays in: no cooking clock.
    if (m_pri->m_loaded < 1 && !Reload())
    {
        PlayAnim("idle");
        m_state = WEAPON_STATE_IDLE;
        return 1;
    }
    // Starts the fuse clock. State 0x2000 lasts until the animation ends; SetIdle then plays the
    // idle animation for a pulled pin.
    m_timer = 0.0f;
    PlayAnim("secfire");
    m_state = 0x2000;
    PlayPinSound();
    return 1;
    UNGUARD;
}

void cObjEntityWeaponGrenade::NextInHand()
{
    GUARD("cObjEntityWeaponGrenade::NextInHand");
    // Reload moves a grenade into the hand without an animation, so the weapon is activated again
    // for the new one. With nothing left, the holder is told to switch to another weapon.
    if (Reload())
        Activate(0);
    else
    {
        if (cObjCharacter* holder = Holder())
        {
            holder->SwitchNextWeapon(1);
            holder->SetDelEmptyWeapons();
        }
        m_change = 1;
    }
    UNGUARD;
}

void cObjEntityWeaponGrenade::UpdateTimer(float frameTime)
{
    GUARD("cObjEntityWeaponGrenade::UpdateTimer");
    if (m_timer >= 0.0f)
        m_timer += frameTime;
    if (m_timer > kCookLimit)
    {
        // One round makes one grenade: a throw animation whose grenade is still in hand lets go
        // of that one (its round was spent when it started); else the grenade in hand is spent.
        if ((m_state & (WEAPON_STATE_FIRE_PRIMARY | WEAPON_STATE_FIRE_SECONDARY)) && m_throwPending)
            m_throwPending = 0;
        else
            m_pri->m_loaded = std::max(0, m_pri->m_loaded - 1);
        // Throw sets m_timer to -1, so the limit acts once per grenade. The fuse it works out here
        // is already below 0.
        Throw();
        m_shoot = 1;
        NextInHand();
        m_fSecondary = 0;
    }
    if (m_pressed && m_press >= 0.0f)
        m_press += frameTime;
    if (m_press > kLongestPress)
        StopPrimary(0);
    UNGUARD;
}

int cObjEntityWeaponGrenade::UpdateRet(float frameTime)
{
    GUARD("cObjEntityWeaponGrenade::UpdateRet");
    // Comes first because a fuse that runs out throws the grenade and may change the state that
    // the rest of the method reads.
    UpdateTimer(frameTime);
    if (m_state == WEAPON_STATE_HOLSTER && m_loopSoundId >= 0 && g_entityServer)
        g_entityServer->svSetSoundPos(m_loopSoundId, m_lPos);
    const float p = GetProgress();
    if (m_state == WEAPON_STATE_HOLSTER)
    {
        if (p < 1.0f)
            return 0;
        m_state = WEAPON_STATE_PUT_AWAY;
        m_change = 1;
        m_pri->m_charged = m_pri->m_chargedByDefault;
        return 1;
    }
    if (m_state == WEAPON_STATE_ACTIVATE || m_state == 0x2000)
    {
        if (p >= 1.0f)
            SetIdle();
    }
    else if (m_state & WEAPON_STATE_FIRE_SECONDARY)
    {
        m_shoot = 1;
        if (p < 1.0f)
        {
            // One animation releases one grenade: the flag is cleared here and Reload sets it
            // again for the next. Without it, each later frame past m_throwTime would throw
            // another.
            if (m_throwPending && p > m_throwTime)
            {
                m_throwPending = 0;
                Throw();
            }
        }
        else
        {
            NextInHand();
            m_fSecondary = 0;
        }
    }
    else if (m_state & WEAPON_STATE_FIRE_PRIMARY)
    {
        // Tested before the end of the animation, because NextInHand sets m_throwPending again
        // through Reload. A frame that jumps past both points thus still throws before the next
        // grenade comes up.
        if (m_throwPending && p > m_throwTime)
        {
            m_throwPending = 0;
            Throw();
        }
        if (p >= 1.0f)
        {
            m_shoot = 1;
            NextInHand();
        }
    }
    return cObjEntityWeapon::UpdateRet(frameTime);
    UNGUARD;
}

void cObjEntityWeaponGrenade::Throw()
{
    GUARD("cObjEntityWeaponGrenade::Throw");
    // Without a character as holder no grenade is made, but the recoil and the resets below still
    // run.
    if (cObjCharacter* holder = Holder())
    {
        cVector3 start;
        holder->GetGunPos(start);
        if (Underhand())
            start.y -= 0.8f;
        cObjEntityGrenade* grenade =
            dynamic_cast<cObjEntityGrenade*>(CreateInWorld("grenade_frag", holder));
        if (grenade)
        {
            grenade->SetType(1);
            grenade->Spawn();
            grenade->SetObjParent(this);
        }
        if (grenade && AddToWorld(grenade, holder))
        {
            const cVector3 d = FacingOf(holder->m_angle);
            float carrier = 0.0f;
            // Only the part of the holder's velocity along the view is passed on: facing (0, 0, 1)
            // and moving at (3, 0, 4) gives 4, and a purely sideways run gives 0.
            if (holder->m_physModel && holder->m_physModel->m_body)
                carrier = DotProduct(d, holder->m_physModel->m_body->m_linVel);
            if (m_throwForce > 0.0f)
                m_press = m_throwForce;
            // A set throw force has replaced the press by now, and either is held between 0.1 and
            // kLongestPress. The launch speed is 12.5 per unit plus 10, so the least is 0.1 x 12.5
            // + 10 = 11.25. A grenade cooked off with neither a press nor a set force gets that,
            // its m_press being -1.
            m_press = std::max(std::min(m_press, kLongestPress), 0.1f);
            // Neither the thrower nor the grenade may stop the start point's line tests.
            const uint16_t holderBit = holder->m_properties & 0x400;
            holder->m_properties &= ~0x400;
            grenade->m_properties &= ~0x400;
            grenade->Init(start, holder->m_angle, carrier, m_press * 12.5f + 10.0f);
            // The holder gets the bit back only if it had it before; the grenade gets it in any
            // case.
            holder->m_properties |= holderBit;
            grenade->m_properties |= 0x400;
            grenade->TransferProperties();
            // The time spent cooking comes off the fuse: half the limit cooked leaves the other
            // half. With the pin still in, no time is set here.
            if (m_timer >= 0.0f)
                grenade->SetExplodeTime(kCookLimit - m_timer);
            if (!m_bombs)
                m_bombs = NewLaunchList();
            m_bombs->Insert(grenade);
        }
    }
    AddRecoil(1, 1);
    m_timer = -1.0f;
    m_press = -1.0f;
    UNGUARD;
}

int cObjEntityWeaponGrenade::Reload()
{
    GUARD("cObjEntityWeaponGrenade::Reload");
    StopSound();
    m_fPrimary = 0;
    m_bStoppedByReload = 1;
    m_throwPending = 1;
    if (!m_priAmmo)
        return 0;
    cObjCharacter* holder = Holder();
    if (holder && m_priAmmo->m_ammo < m_pri->m_clipSize)
        holder->MoveAmmo(m_priAmmo->m_bulletT);
    if (m_priAmmo->m_ammo >= 1 && m_pri->m_loaded < m_pri->m_clipSize)
    {
        // The least of the reload amount, the reserve and the free room: with 3 in reserve and an
        // empty hand, 1 moves and 2 stay. A full hand does not get here and the method returns 0.
        int n = std::min(m_pri->m_reloadAmount, m_priAmmo->m_ammo);
        n = std::min(n, m_pri->m_clipSize - m_pri->m_loaded);
        m_priAmmo->m_ammo -= n;
        m_pri->m_loaded += n;
        CalcTotalAmmo();
        return 1;
    }
    return 0;
    UNGUARD;
}

// Refused, like the three aiming calls below: the grenade is thrown one press at a time.
int cObjEntityWeaponGrenade::AutoFireP(int)
{
    return 0;
}

int cObjEntityWeaponGrenade::Aim()
{
    return 0;
}

int cObjEntityWeaponGrenade::UnAim()
{
    return 0;
}

int cObjEntityWeaponGrenade::SetAiming()
{
    return 0;
}

// A throw casts no ray, ejects no shell and leaves no trail.
void cObjEntityWeaponGrenade::PrimaryEffects() {}

int cObjEntityWeaponGrenade::GetCustom()
{
    // A throw started by FireSecondary keeps its idle or aiming bit and so still reports 3, while
    // pulling the pin replaces the state and reports 4.
    return (m_state & (WEAPON_STATE_AIMING | WEAPON_STATE_IDLE)) ? 3 : 4;
}

void cObjEntityWeaponGrenade::SetTimer(float value)
{
    // Sets the cooking clock from outside: 0 or above lets it run on from there, a negative value
    // counts as the pin being in. No round or animation is touched.
    m_timer = value;
}

void cObjEntityWeaponGrenade::SetThrowForce(float value)
{
    // Holds for every later throw until it is changed; at 0 or below the length of the press
    // decides again.
    m_throwForce = value;
}

int cObjEntityWeaponGrenade::GetThrowHint(int)
{
    return 0;
}

void cObjEntityWeaponGrenade::SetThrowHint(int) {}
