// The knife: a tap slashes (one of five at random), a held trigger stabs ("sfire", "sfire1" in
// turn), a release after stabbing recovers ("sfireout"). Never empty, never reloads, never aims.
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "model/MeshModel.h"
#include "model/ModelData.h"
#include "objects/EntityServer.h"
#include "objects/weapon/ObjWeapons.h"
#include "objects/weapon/Shooting.h"
#include "platform/Crt.h"

#include <cmath>

namespace
{
// State word while the stab's recovery plays.
constexpr uint32_t kStateStabOut = 0x4000;

} // namespace

cEntityReplicator cObjEntityWeaponKnife::s_replicator = {
    "cObjEntityWeaponKnife",
    static_cast<int32_t>(sizeof(cObjEntityWeaponKnife)),
    "weapon_knife",
    -1,
    nullptr,
    nullptr,
    2,
    0xFF0000,
    "weapon entity",
    "",
};

cEntityClassKeys cObjEntityWeaponKnife::s_classKeys(&cObjEntityWeaponKnife::s_replicator,
                                                    &cObjEntityWeapon::s_classKeys, 1.0f, 1.0f,
                                                    1.0f, -1.0f, -1.0f, -1.0f);

cObjEntity* CreatecObjEntityWeaponKnife()
{
    GUARD("CreatecObjEntityWeaponKnife");
    return SNEW cObjEntityWeaponKnife;
    UNGUARD;
}

cObjEntityWeaponKnife::cObjEntityWeaponKnife()
{
    GUARD("cObjEntityWeaponKnife::cObjEntityWeaponKnife");
    tWeaponStyle& r = *m_pri;
    r.m_ammoType = 105; // not copied into the ammunition object
    r.m_loaded = 1;
    r.m_clipSize = 0;
    r.m_reloadAmount = 0;
    // An attack costs no rounds, and PrimaryEffects takes nothing from m_loaded, so the one loaded
    // round set above is not spent there.
    r.m_ammoPerShot = 0;
    r.m_raysPerRound = 1;
    r.m_charged = 1;
    r.m_chargedByDefault = 1;
    r.m_refirePoint = 0.8f;
    // PrimaryEffects divides the saved-up firing time by this interval to get its number of rays.
    r.m_fireInterval = 0.5f;
    m_modPri = m_modSec = 1;
    m_hasArm = 0;
    m_effectiveRange = 1.3f;
    m_muzzleVelocity = 0.0f;
    m_priAmmo->m_ammo = 0;
    m_shootSoundType = 1;
    SetFirstPersonModel(*this, "objects/weapons/knife/st.model");
    CalcTotalAmmo();
    UNGUARD;
}

cObjEntityWeaponKnife::~cObjEntityWeaponKnife() {}

cEntityReplicator* cObjEntityWeaponKnife::GetReplicator()
{
    return &s_replicator;
}

void cObjEntityWeaponKnife::DumpKeys(FILE* file)
{
    GUARD("cObjEntityWeaponKnife::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

int cObjEntityWeaponKnife::ParseKey(const char* key, const char* value)
{
    GUARD("cObjEntityWeaponKnife::ParseKey");
    return cObjEntityWeapon::ParseKey(key, value);
    UNGUARD;
}

void cObjEntityWeaponKnife::Precache()
{
    GUARD("cObjEntityWeaponKnife::Precache");
    // Turns the unregistered index 0xFFFF into -1, the same value as for a missing server, so one
    // negative test covers both cases.
    auto load = [](const char* file, float distance) -> int32_t
    {
        if (!g_entityServer)
            return -1;
        const uint16_t index = g_entityServer->svLoadSound(file, 249, distance, 1);
        return index == 0xFFFF ? -1 : int32_t(index);
    };
    // The first four sounds belong to the attacks and are paired with the slash animations in
    // FirePrimary. The fourth serves two slashes and both stabs.
    m_loopSoundIndex = load("W\\k_f1.wav", 0.6f);
    m_slash2SoundIndex = load("W\\k_f2.wav", 0.6f);
    m_loop2SoundIndex = load("W\\k_f3.wav", 0.6f);
    m_stabSoundIndex = load("W\\k_f4.wav", 0.6f);
    m_changeSoundIndex = load("W\\k_a.wav", 0.7f);
    m_holsterSoundIndex = load("W\\k_h.wav", 0.7f);
    UNGUARD;
}

void cObjEntityWeaponKnife::Spawn()
{
    GUARD("cObjEntityWeaponKnife::Spawn");
    cObjEntityWeapon::Spawn();
    UNGUARD;
}

int cObjEntityWeaponKnife::Open(const char*)
{
    GUARD("cObjEntityWeaponKnife::Open");
    // The file name passed in is ignored; the knife opens its own model.
    return cObjEntityWeapon::Open("objects/weapons/knife/rd.model");
    UNGUARD;
}

void cObjEntityWeaponKnife::InitBones() {}

int cObjEntityWeaponKnife::Charge()
{
    GUARD("cObjEntityWeaponKnife::Charge");
    return SetIdle();
    UNGUARD;
}

int cObjEntityWeaponKnife::Holster()
{
    GUARD("cObjEntityWeaponKnife::Holster");
    // The base class decides first, so a refused holster returns 0 without a sound. Activate
    // follows the same order.
    if (!cObjEntityWeapon::Holster())
        return 0;
    if (m_parent)
        PlaySound(m_holsterSoundIndex, SoundPos(), 100, 0, 7);
    return 1;
    UNGUARD;
}

int cObjEntityWeaponKnife::Activate(int flag)
{
    GUARD("cObjEntityWeaponKnife::Activate");
    if (!cObjEntityWeapon::Activate(flag))
        return 0;
    if (m_parent)
        PlaySound(m_changeSoundIndex, SoundPos(), 100, 0, 7);
    return 1;
    UNGUARD;
}

int cObjEntityWeaponKnife::Reload()
{
    return 0;
}

int cObjEntityWeaponKnife::Aim()
{
    return 0;
}

int cObjEntityWeaponKnife::UnAim()
{
    return 0;
}

int cObjEntityWeaponKnife::SetAiming()
{
    return 0;
}

int cObjEntityWeaponKnife::SetIdle()
{
    GUARD("cObjEntityWeaponKnife::SetIdle");
    return cObjEntityWeapon::SetIdle();
    UNGUARD;
}

int cObjEntityWeaponKnife::NextFireMode(int)
{
    return 1;
}

float cObjEntityWeaponKnife::GetInflictedDamageAmount(int zone, int, float)
{
    // Damage depends on the zone alone. Zones 0 to 4 index the table, and any other number gives 0
    // instead of reading outside it.
    return (zone >= 0 && zone <= 4) ? m_hitDamage[zone] : 0.0f;
}

// Chooses between slash and stab. A slash needs both m_finished and m_priRel set; if either is
// clear, the trigger counts as held and AutoFireP stabs instead.
int cObjEntityWeaponKnife::FirePrimary(int soundFlag)
{
    GUARD("cObjEntityWeaponKnife::FirePrimary");
    if (!(m_state & (WEAPON_STATE_IDLE | WEAPON_STATE_AIMING)) || !m_shoot)
        return 0;
    m_priCount = 0;
    if (!m_finished || !m_priRel)
    {
        m_priRel = 0;
        return AutoFireP(soundFlag);
    }
    // UpdateRet reads this flag later: 1 leaves the slash to the base class, 0 makes a released
    // stab play its recovery.
    m_autoCycle = 1; // a slash
    if (m_fSecondary)
        return 0;
    static const char* const kSlashes[5] = {"fire", "fire1", "fire2", "fire3", "fire4"};
    // One draw picks both the animation and the sound. With r = 1 it is "fire1" with
    // m_slash2SoundIndex; 3 and 4 have their own animations but share m_stabSoundIndex.
    const int r = rand() % 5;
    const int sounds[5] = {m_loopSoundIndex, m_slash2SoundIndex, m_loop2SoundIndex,
                           m_stabSoundIndex, m_stabSoundIndex};
    // If the animation does not start, the method leaves before the state, the sound and the hit,
    // so no damage comes without a visible slash.
    if (!PlayAnim(kSlashes[r]))
        return 0;
    m_state |= WEAPON_STATE_FIRE_PRIMARY;
    if (soundFlag && m_parent)
        PlaySound(sounds[r], SoundPos(), 100, 0, m_shootSoundType);
    m_fPrimary = 1;
    PrimaryEffects();
    return 1;
    UNGUARD;
}

int cObjEntityWeaponKnife::AutoFireP(int soundFlag)
{
    GUARD("cObjEntityWeaponKnife::AutoFireP");
    if (!(m_state & (WEAPON_STATE_IDLE | WEAPON_STATE_AIMING)))
        return 0;
    m_autoCycle = 0; // a stab
    if (m_parent)
    {
        // Flips between 0 and 1. From 0 it becomes 1 and "sfire1" plays; the next stab returns to
        // 0 and plays "sfire".
        rnd = uint8_t((rnd + 1) % 2);
        // Only the animation depends on the holder's tree. Without one, the stab still changes
        // state, sounds and hits.
        if (HolderTreeOf(m_parent))
            PlayAnim(rnd == 0 ? "sfire" : "sfire1");
        m_state |= WEAPON_STATE_FIRE_PRIMARY;
        if (soundFlag)
            PlaySound(m_stabSoundIndex, SoundPos(), 100, 0, m_shootSoundType);
    }
    PrimaryEffects();
    m_fPrimary = 1;
    return 1;
    UNGUARD;
}

void cObjEntityWeaponKnife::StopPrimary(int flag)
{
    // A zero flag changes nothing. Otherwise the trigger counts as released, which lets UpdateRet
    // end a stab and lets FirePrimary slash again.
    if (flag)
        m_priRel = 1;
}

// Ends a stab in two steps: once its animation is complete and the trigger is released, "sfireout"
// plays, and when that is complete the knife goes idle. The base update follows unless the
// recovery animation fails to start.
int cObjEntityWeaponKnife::UpdateRet(float frameTime)
{
    GUARD("cObjEntityWeaponKnife::UpdateRet");
    const float p = GetProgress();
    if ((m_state & WEAPON_STATE_FIRE_PRIMARY) && p >= 1.0f && !m_autoCycle && m_priRel)
    {
        if (!PlayAnim("sfireout"))
            return 0;
        // The whole state word is replaced, so no other state bit survives into the recovery.
        m_state = kStateStabOut;
    }
    else if (m_state == kStateStabOut && p >= 1.0f)
    {
        // Both flags are set before going idle, since FirePrimary needs m_shoot to attack at all
        // and m_finished to slash.
        m_shoot = m_finished = 1;
        SetIdle();
    }
    return cObjEntityWeapon::UpdateRet(frameTime);
    UNGUARD;
}

void cObjEntityWeaponKnife::PrimaryEffects()
{
    GUARD("cObjEntityWeaponKnife::PrimaryEffects");
    if (!m_parent)
        return;
    cVector3 gun;
    m_parent->GetGunPos(gun);
    const cMatrix3 aim = ShotAnglesToMatrix(m_parent->m_angle);
    m_lastPrimary = 1;
    const float interval = m_pri->m_fireInterval;
    // Counts the whole intervals saved up in m_deltaFire. With an interval of 0.5 and 1.2 saved, n
    // is 2 and 0.2 stays for the next attack. With 0.3 saved, n is 0, nothing is subtracted, and
    // the minimum below still gives one ray. An interval of 0 also gives one ray, without a
    // division.
    int n = interval > 0.0f ? int(floorf(m_deltaFire / interval)) : 0;
    if (n > 0)
        m_deltaFire -= float(n) * interval;
    if (n < 1)
        n = 1;
    // Each ray starts at the same point and follows row 2 of the aim matrix, the forward
    // direction.
    for (int i = 0; i < n; ++i)
        rayhit(gun, aim.GetRow(2), this, m_parent);
    UNGUARD;
}
