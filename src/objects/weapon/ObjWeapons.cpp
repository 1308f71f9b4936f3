/*
 * Builds the firearms from one table row each and gives two weapon lines their own handling. The
 * ZR_FIREARM macro writes each class's common operations around its row: the constructor applies
 * the row and then counts the ammunition, Precache loads the row's sounds, and Open uses the row's
 * world model whatever name it is given. A class derived from another firearm applies its parent's
 * row first and its own over it. The P357 methods, which the M9 inherits, share the loaded count,
 * the charged flag, the total ammunition and the state bits to tell an empty weapon from a ready
 * one.
 */
#include "objects/weapon/ObjWeapons.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "objects/EntityServer.h"

#include <cstring>

namespace
{
// Everything a firearm's constructor sets, in one row.
struct tFirearm
{
    // The rows below fill this struct by position, so a field added, removed or moved here has to
    // be changed at the same place in all of them; many neighbours have the same type and would
    // swap without an error. The number goes together with the maker below it: the rows with 48
    // that name a maker all use cObjAmmo9X19, and both rows with 42 use cObjAmmo556X45.
    uint8_t m_ammoType;
    // A function rather than an object, because each weapon built from the row needs ammunition of
    // its own.
    cObjEntityAmmo* (*m_makeAmmo)(); // null: keep the parent's ammunition object
    // The loaded count may exceed the clip size: the P357 starts with 13 for a clip of 12 and the
    // M9 with 16 for 15. The other rows start with the two equal.
    int m_loaded, m_clip, m_reload, m_perShot;
    // The first is the state at construction. The second is what the P357 line writes back into it
    // after its last round, so the two may differ, as they do in the P357 and M9 rows.
    int m_charged, m_chargedByDefault;
    float m_refire, m_interval;
    // A row that allows bursts also needs a burst length below: the three that set m_burst give 3,
    // the rest leave both at 0.
    int m_auto, m_burst, m_shell, m_trail;
    float m_recoilStrength, m_recoilReturn;
    int8_t m_burstLength;
    float m_spread, m_muzzle, m_range;
    int m_traces;
    // Fire modes, where 3 is automatic and 1 is single. They are applied before the macro's extra
    // statement runs, so that statement can still step them.
    int8_t m_modPri, m_modSec;
    uint8_t m_zoomMode;
    float m_zoomMax;
    int m_zoomAuto;
    float m_capsMove, m_capsRecovery, m_capsMoving;
    const char* m_firstPerson;
    // Not copied into the weapon by ApplyFirearm; Open reads it from the row each time, so the row
    // must outlive the weapons, which its static storage ensures.
    const char* m_world;
    int m_soundKind;
    tWeaponSounds m_sounds;
};

template <class T> cObjEntityAmmo* MakeAmmo()
{
    static constexpr const char* kTraceName = "ObjWeapons";
    // The pointer converts to the ammunition base, which gives the makers of all calibres one
    // signature and lets them share a field of the row.
    return SNEW T;
}

void ApplyFirearm(cObjEntityWeapon& w, const tFirearm& f)
{
    // The weapon's primary style must already exist, since it is written through without a test.
    // The base constructor has run by the time a firearm's constructor calls this. For a derived
    // firearm this is the second pass: every value below is overwritten, so nothing of the
    // parent's row survives in these fields, and a row has to be complete rather than list only
    // its differences.
    tWeaponStyle& r = *w.m_pri;
    r.m_ammoType = f.m_ammoType;
    r.m_loaded = f.m_loaded;
    r.m_clipSize = f.m_clip;
    r.m_reloadAmount = f.m_reload;
    r.m_ammoPerShot = f.m_perShot;
    r.m_charged = f.m_charged;
    r.m_chargedByDefault = f.m_chargedByDefault;
    r.m_refirePoint = f.m_refire;
    r.m_fireInterval = f.m_interval;
    r.m_autoAvailable = f.m_auto;
    r.m_burstAvailable = f.m_burst;
    r.m_shellEjection = f.m_shell;
    r.m_muzzleTrail = f.m_trail;
    r.m_recoilStrength = f.m_recoilStrength;
    r.m_recoilReturn = f.m_recoilReturn;
    r.m_burstLength = f.m_burstLength;
    r.m_spread = f.m_spread;
    // From here on the values belong to the weapon as a whole and not to its primary style.
    w.m_muzzleVelocity = f.m_muzzle;
    w.m_effectiveRange = f.m_range;
    w.m_hasTraces = f.m_traces;
    w.m_modPri = f.m_modPri;
    w.m_modSec = f.m_modSec;
    w.m_nWeaponZoomMode = f.m_zoomMode;
    w.m_fWeaponZoomFactorMax = f.m_zoomMax;
    w.m_bWeaponZoomAuto = f.m_zoomAuto;
    w.m_fCapsMoveFactor = f.m_capsMove;
    w.m_fCapsRecovery = f.m_capsRecovery;
    w.m_fCapsMoving = f.m_capsMoving;
    w.m_shootSoundType = f.m_soundKind;
    // On the second pass this releases the parent's path and stores the new one: an M9 first holds
    // the P357's first-person model name and then its own.
    SetFirstPersonModel(w, f.m_firstPerson);
    // Without a maker the object set by the parent's constructor stays in place. That is valid
    // only for a class whose parent has set one, as the Mp_5c does for the Mp_5s.
    if (f.m_makeAmmo)
    {
        cObjEntityAmmo* ammo = f.m_makeAmmo();
        // Marked before the object is handed over, so SetPrimaryAmmo already sees the flag.
        ammo->m_own = 1;
        w.SetPrimaryAmmo(ammo);
    }
}

// The fire intervals as the rates give them.
constexpr float kMp5cInterval = 1.0f / 15.0f;
// 950 shots a minute, or about 0.063 seconds between shots.
constexpr float kM10Interval = 60.0f / 950.0f;
// The same as 60 / 775: 775 shots a minute, or about 0.077 seconds between shots.
constexpr float kM47Interval = 12.0f / 155.0f;

// Neither automatic fire nor bursts are allowed, yet the primary mode starts at 3; the
// constructor's NextFireMode call then steps it to single. The charged flag starts at 1 with a
// default of 0, so the last round leaves the weapon uncharged, and SetIdle and Activate build on
// that.
const tFirearm kP357 = {50,
                        MakeAmmo<cObjAmmo357SIG>,
                        13,
                        12,
                        12,
                        1,
                        1,
                        0,
                        0.1f,
                        0.0f,
                        0,
                        0,
                        1,
                        1,
                        1.2f,
                        12.0f,
                        0,
                        3.4f,
                        405,
                        30,
                        0,
                        3,
                        3,
                        0,
                        0.0f,
                        1,
                        4.0f,
                        12.0f,
                        3.0f,
                        "objects/weapons/P357/st.model",
                        "objects/weapons/P357/rd.model",
                        1,
                        {"W\\pp_s.wav", 4.0f, "W\\pp_e_s.wav", 4.0f, nullptr, 1.0f, "W\\pp_i_a.wav",
                         "W\\pp_l.wav", "W\\pp_l_e.wav", "W\\pp_l_a.wav", "W\\pp_d_f.wav"}};
// The primary mode is 1 here, not 3, because this row is applied after the P357 constructor has
// stepped the mode, and a 3 would put automatic back with no further step to follow. The default
// charge of 0 is needed as well, since the class inherits the P357's handling of the last round.
const tFirearm kM9 = {48,
                      MakeAmmo<cObjAmmo9X19>,
                      16,
                      15,
                      15,
                      1,
                      1,
                      0,
                      0.1f,
                      0.0f,
                      0,
                      0,
                      1,
                      1,
                      1.0f,
                      12.0f,
                      0,
                      3.1f,
                      300,
                      30,
                      0,
                      1,
                      3,
                      0,
                      0.0f,
                      0,
                      4.0f,
                      7.0f,
                      2.5f,
                      "objects/weapons/M9/st.model",
                      "objects/weapons/M9/rd.model",
                      1,
                      {"W\\pb_s.wav", 4.0f, "W\\pb_e_s.wav", 4.0f, nullptr, 1.0f, "W\\pb_i_a.wav",
                       "W\\pb_l.wav", "W\\pb_l_e.wav", "W\\pb_l_a.wav", "W\\pb_d_f.wav"}};
// Automatic fire and bursts of three are both available, at 15 shots a second. Two of the reload
// entries name the same file, so both events sound alike.
const tFirearm kMp5c = {48,
                        MakeAmmo<cObjAmmo9X19>,
                        30,
                        30,
                        30,
                        1,
                        0,
                        0,
                        0.05f,
                        kMp5cInterval,
                        1,
                        1,
                        1,
                        1,
                        0.4f,
                        8.0f,
                        3,
                        1.8f,
                        375,
                        50,
                        1,
                        3,
                        3,
                        4,
                        0.2f,
                        1,
                        4.0f,
                        6.0f,
                        3.0f,
                        "objects/weapons/MP_5C/st.model",
                        "objects/weapons/MP_5C/rd.model",
                        1,
                        {"W\\smgk_f.wav", 6.0f, nullptr, 1.0f, "W\\smgk_s.wav", 4.0f,
                         "W\\smgk_i_a.wav", "W\\smgk_l.wav", "W\\smgk_l_a.wav", "W\\smgk_l_a.wav",
                         "W\\smgk_d_f.wav"}};
const tFirearm kMp5s = {48,
                        nullptr,
                        30,
                        30,
                        30,
                        1,
                        0,
                        0,
                        0.045f,
                        0.075f,
                        1,
                        1,
                        1,
                        1,
                        0.35f,
                        8.0f,
                        3,
                        1.5f,
                        284,
                        50,
                        1,
                        3,
                        3,
                        4,
                        0.2f,
                        1,
                        4.5f,
                        5.5f,
                        3.3f,
                        "objects/weapons/MP_5S/st.model",
                        "objects/weapons/MP_5S/rd.model",
                        2,
                        {"W\\smgs_f.wav", 2.6f, nullptr, 1.0f, "W\\smgs_end.wav", 2.5f,
                         "W\\smgk_i_a.wav", "W\\smgk_l.wav", "W\\smgk_l_a.wav", "W\\smgk_l_a.wav",
                         "W\\smgk_d_f.wav"}};
// The charged flag and its default are both 1, unlike in the P357 row. The default is only read by
// the P357 line's last-round code, which this class does not inherit.
const tFirearm kM10 = {48,
                       MakeAmmo<cObjAmmo9X19>,
                       32,
                       32,
                       32,
                       1,
                       1,
                       1,
                       0.01f,
                       kM10Interval,
                       1,
                       0,
                       1,
                       1,
                       0.35f,
                       9.0f,
                       0,
                       2.8f,
                       350,
                       50,
                       1,
                       3,
                       3,
                       6,
                       0.2f,
                       1,
                       4.0f,
                       6.0f,
                       3.5f,
                       "objects/weapons/M10/st.model",
                       "objects/weapons/M10/rd.model",
                       1,
                       {"W\\smgm_f.wav", 5.0f, nullptr, 1.0f, "W\\smgm_s.wav", 4.0f,
                        "W\\smgm_i_a.wav", "W\\smgm_l.wav", "W\\smgm_l_a.wav", "W\\smgm_l_a.wav",
                        "W\\smgm_d_f.wav"}};
// Names its own maker although the parent M10 has already created ammunition of the same class, so
// SetPrimaryAmmo is called a second time during construction. An interval of 0.1 seconds gives 600
// shots a minute against the parent's 950.
const tFirearm kUzi = {48,
                       MakeAmmo<cObjAmmo9X19>,
                       32,
                       32,
                       32,
                       1,
                       1,
                       1,
                       0.01f,
                       0.1f,
                       1,
                       0,
                       1,
                       1,
                       0.4f,
                       9.0f,
                       0,
                       2.4f,
                       381,
                       50,
                       1,
                       3,
                       3,
                       10,
                       0.2f,
                       1,
                       4.0f,
                       7.0f,
                       2.8f,
                       "objects/weapons/uzi/st.model",
                       "objects/weapons/uzi/rd.model",
                       1,
                       {"W\\smgu_f.wav", 5.0f, nullptr, 1.0f, "W\\smgu_s.wav", 4.0f,
                        "W\\smgu_i_a.wav", "W\\smgu_l.wav", "W\\smgu_l_a.wav", "W\\smgu_l_a.wav",
                        "W\\smgu_d_f.wav"}};
// Starts uncharged like the other rifles' rows, but its class replaces Activate and Charge further
// down, so a change to the charge values should be checked against those two.
const tFirearm kM47ar = {46,
                         MakeAmmo<cObjAmmo762X39>,
                         30,
                         30,
                         30,
                         1,
                         0,
                         0,
                         0.05f,
                         kM47Interval,
                         1,
                         0,
                         1,
                         1,
                         0.5f,
                         6.0f,
                         0,
                         0.6f,
                         710,
                         100,
                         1,
                         3,
                         3,
                         5,
                         0.2f,
                         1,
                         9.0f,
                         6.0f,
                         4.0f,
                         "objects/weapons/M47AR/st.model",
                         "objects/weapons/M47AR/rd.model",
                         1,
                         {"W\\ara_f.wav", 6.0f, nullptr, 1.0f, "W\\ara_s.wav", 4.0f,
                          "W\\ara_i_a.wav", "W\\ara_l.wav", "W\\ara_l_a.wav", "W\\ara_l_a.wav",
                          "W\\ara_d_f.wav"}};
// The only row outside the Mp_5c line that allows bursts, so its burst length of 3 has to stay
// above zero. The interval of 0.075 seconds is 800 shots a minute.
const tFirearm kM4 = {42,
                      MakeAmmo<cObjAmmo556X45>,
                      30,
                      30,
                      30,
                      1,
                      0,
                      0,
                      0.1f,
                      0.075f,
                      1,
                      1,
                      1,
                      1,
                      0.6f,
                      6.0f,
                      3,
                      0.3f,
                      885,
                      100,
                      1,
                      3,
                      3,
                      3,
                      0.2f,
                      1,
                      7.0f,
                      6.0f,
                      3.8f,
                      "objects/weapons/m4/st.model",
                      "objects/weapons/m4/rd.model",
                      1,
                      {"W\\arm_f.wav", 6.0f, nullptr, 1.0f, "W\\arm_s.wav", 4.0f, "W\\arm_i_a.wav",
                       "W\\arm_l.wav", "W\\arm_l_a.wav", "W\\arm_l_a.wav", "W\\arm_d_f.wav"}};
// Shares ammunition type and class with the M4 but allows no bursts, hence the burst length of 0.
// The interval of 0.08 seconds is 750 shots a minute.
const tFirearm kUDR = {42,
                       MakeAmmo<cObjAmmo556X45>,
                       30,
                       30,
                       30,
                       1,
                       0,
                       0,
                       0.1f,
                       0.08f,
                       1,
                       0,
                       1,
                       1,
                       0.5f,
                       6.0f,
                       0,
                       0.2f,
                       920,
                       100,
                       1,
                       3,
                       3,
                       23,
                       0.6f,
                       0,
                       7.0f,
                       6.0f,
                       4.0f,
                       "objects/weapons/UDR/st.model",
                       "objects/weapons/UDR/rd.model",
                       1,
                       {"W\\arg_f.wav", 6.0f, nullptr, 1.0f, "W\\arg_s.wav", 4.0f, "W\\arg_i_a.wav",
                        "W\\arg_l.wav", "W\\arg_l_a.wav", "W\\arg_l_a.wav", "W\\arg_d_f.wav"}};
// Both automatic fire and bursts are off and both modes are 1, so no step in the constructor is
// needed, unlike for the P357. The two null sound names load as -1, which leaves one named shot
// sound. The interval stays above zero although automatic fire is not available.
const tFirearm kM25 = {44,
                       MakeAmmo<cObjAmmo762X51>,
                       20,
                       20,
                       20,
                       1,
                       0,
                       0,
                       0.1f,
                       0.075f,
                       0,
                       0,
                       1,
                       1,
                       1.2f,
                       5.5f,
                       0,
                       0.08f,
                       875,
                       300,
                       1,
                       1,
                       1,
                       1,
                       1.0f,
                       0,
                       9.0f,
                       6.0f,
                       4.5f,
                       "objects/weapons/M25/st.model",
                       "objects/weapons/M25/rd.model",
                       1,
                       {nullptr, 1.0f, nullptr, 1.0f, "W\\srs_s.wav", 6.0f, "W\\srs_i_a.wav",
                        "W\\srs_l.wav", "W\\srs_l_a.wav", "W\\srs_l_a.wav", "W\\srs_d_f.wav"}};
} // namespace

// ---------------------------------------------------------------------------------------------
// Shared helpers.

void SetFirstPersonModel(cObjEntityWeapon& weapon, const char* file)
{
    static constexpr const char* kTraceName = "ObjWeapons";
    // The weapon owns this string, so it must be null or come from SMALLOC. The old one goes
    // before the new name is read, so a caller must not pass the weapon's own m_weaponFile1ST as
    // the file.
    if (weapon.m_weaponFile1ST)
        SFREE(weapon.m_weaponFile1ST);
    // Cleared before the test for a null name, so that passing null leaves the weapon without a
    // model name and not with a pointer to released memory.
    weapon.m_weaponFile1ST = nullptr;
    if (!file)
        return;
    const size_t length = strlen(file);
    // One byte more than strlen counts, for the terminator, which the copy below takes along:
    // "objects/weapons/M9/st.model" has 27 characters and takes 28 bytes.
    weapon.m_weaponFile1ST = static_cast<char*>(SMALLOC(length + 1));
    memcpy(weapon.m_weaponFile1ST, file, length + 1);
}

void RegisterWeaponSounds(cObjEntityWeapon& weapon, const tWeaponSounds& s)
{
    GUARD("RegisterWeaponSounds");
    auto load = [](const char* file, uint8_t flags, float distance) -> int32_t
    {
        // A sound that the row leaves out and a missing server both give -1, so a weapon can be
        // precached without a server and simply holds no sound handles.
        if (!file || !g_entityServer)
            return -1;
        const uint16_t index = g_entityServer->svLoadSound(file, flags, distance, 1);
        // The server's index is 16 bits wide and 0xFFFF marks a failed load. Widened as it is, it
        // would become 65535 and look like a real index, so it is turned into the same -1 as a
        // missing name.
        return index == 0xFFFF ? -1 : int32_t(index);
    };
    // The names differ between the two sides: the row's shot sound goes to the loop handle and its
    // last-shot sound to the second loop handle, which is the one FirePrimary plays for the P357's
    // final round. These first three take their distance from the row.
    weapon.m_loopSoundIndex = load(s.m_shot, 250, s.m_shotDistance);
    weapon.m_loop2SoundIndex = load(s.m_lastShot, 250, s.m_lastShotDistance);
    weapon.m_endSoundIndex = load(s.m_end, 250, s.m_endDistance);
    // The handling sounds share one fixed distance of 1.0 and another flag value than the shots,
    // so the row carries only names for them.
    weapon.m_changeSoundIndex = load(s.m_change, 249, 1.0f);
    weapon.m_reloadSoundIndex = load(s.m_reload, 249, 1.0f);
    weapon.m_reloadEmptySoundIndex = load(s.m_reloadEmpty, 249, 1.0f);
    weapon.m_reloadChargeSoundIndex = load(s.m_reloadCharge, 249, 1.0f);
    weapon.m_drySoundIndex = load(s.m_dry, 249, 1.0f);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The classes' common operations.

#define ZR_FIREARM(cls, parent, script, kind, values, extra)                                       \
    cEntityReplicator cls::s_replicator = {#cls,                                                   \
                                           static_cast<int32_t>(sizeof(cls)),                      \
                                           script,                                                 \
                                           -1,                                                     \
                                           nullptr,                                                \
                                           nullptr,                                                \
                                           kind,                                                   \
                                           0xFF0000,                                               \
                                           "weapon entity",                                        \
                                           ""};                                                    \
    cEntityClassKeys cls::s_classKeys(&cls::s_replicator, &parent::s_classKeys, 1.0f, 1.0f, 1.0f,  \
                                      -1.0f, -1.0f, -1.0f);                                        \
    cObjEntity* Create##cls()                                                                      \
    {                                                                                              \
        GUARD("Create" #cls);                                                                      \
        return SNEW cls;                                                                           \
        UNGUARD;                                                                                   \
    }                                                                                              \
    cls::cls()                                                                                     \
    {                                                                                              \
        GUARD(#cls "::" #cls);                                                                     \
        ApplyFirearm(*this, values);                                                               \
        extra;                                                                                     \
        CalcTotalAmmo();                                                                           \
        UNGUARD;                                                                                   \
    }                                                                                              \
    cls::~cls() {}                                                                                 \
    cEntityReplicator* cls::GetReplicator()                                                        \
    {                                                                                              \
        return &s_replicator;                                                                      \
    }                                                                                              \
    void cls::DumpKeys(FILE* file)                                                                 \
    {                                                                                              \
        GUARD(#cls "::DumpKeys");                                                                  \
        DumpClassKeys(file, s_classKeys);                                                          \
        UNGUARD;                                                                                   \
    }                                                                                              \
    int cls::ParseKey(const char* key, const char* value)                                          \
    {                                                                                              \
        GUARD(#cls "::ParseKey");                                                                  \
        return cObjEntityWeapon::ParseKey(key, value);                                             \
        UNGUARD;                                                                                   \
    }                                                                                              \
    void cls::Precache()                                                                           \
    {                                                                                              \
        GUARD(#cls "::Precache");                                                                  \
        RegisterWeaponSounds(*this, values.m_sounds);                                              \
        UNGUARD;                                                                                   \
    }                                                                                              \
    void cls::Spawn()                                                                              \
    {                                                                                              \
        GUARD(#cls "::Spawn");                                                                     \
        cObjEntityWeapon::Spawn();                                                                 \
        UNGUARD;                                                                                   \
    }                                                                                              \
    int cls::Open(const char*)                                                                     \
    {                                                                                              \
        GUARD(#cls "::Open");                                                                      \
        return cObjEntityWeapon::Open(values.m_world);                                             \
        UNGUARD;                                                                                   \
    }

// The P357 steps its fire mode once, from automatic to single (the only mode it allows); the M9
// keeps the result. The M25 sets both modes to single in its row.
ZR_FIREARM(cObjEntityWeaponP357, cObjEntityWeapon, "weapon_p357", 1, kP357, NextFireMode(1))
ZR_FIREARM(cObjEntityWeaponM9, cObjEntityWeaponP357, "weapon_m9", 2, kM9, (void)0)
ZR_FIREARM(cObjEntityWeaponMp_5c, cObjEntityWeapon, "weapon_mp_5c", 1, kMp5c, (void)0)
ZR_FIREARM(cObjEntityWeaponMp_5s, cObjEntityWeaponMp_5c, "weapon_mp_5s", 2, kMp5s, (void)0)
ZR_FIREARM(cObjEntityWeaponM10, cObjEntityWeapon, "weapon_m10", 1, kM10, (void)0)
ZR_FIREARM(cObjEntityWeaponUzi, cObjEntityWeaponM10, "weapon_uzi", 2, kUzi, (void)0)
ZR_FIREARM(cObjEntityWeaponM47ar, cObjEntityWeapon, "weapon_m47ar", 2, kM47ar, (void)0)
ZR_FIREARM(cObjEntityWeaponM4, cObjEntityWeapon, "weapon_m4", 2, kM4, (void)0)
ZR_FIREARM(cObjEntityWeaponUDR, cObjEntityWeapon, "weapon_udr", 2, kUDR, (void)0)
ZR_FIREARM(cObjEntityWeaponM25, cObjEntityWeapon, "weapon_m25", 2, kM25, (void)0)

// ---------------------------------------------------------------------------------------------
// The P357 line: open after the last round.

int cObjEntityWeaponP357::FirePrimary(int soundFlag)
{
    GUARD("cObjEntityWeaponP357::FirePrimary");
    // At least one round remains after this shot, so the base's normal firing is enough. One round
    // or none goes on below.
    if (m_pri->m_loaded >= 2)
        return cObjEntityWeapon::FirePrimary(1);
    // The base is told to stay silent because the last round has its own sounds here. If it does
    // not fire, nothing is touched: charge, animation and state stay as the base left them.
    if (!cObjEntityWeapon::FirePrimary(0))
        return 0;
    // The default is 0 for both the P357 and the M9, so the weapon is now uncharged. With no round
    // loaded either, SetIdle will choose the empty pose, and the next Activate will find that the
    // weapon has to be charged.
    m_pri->m_charged = m_pri->m_chargedByDefault;
    PlayAnim("esfire");
    // Added to the state and not assigned, so the bits the base set while firing are kept.
    m_state |= WEAPON_STATE_FIRE_PRIMARY;
    if (soundFlag)
    {
        PlaySound(m_loop2SoundIndex, SoundPos(), 100, 0, 7);
        PlaySound(m_endSoundIndex, SoundPos(), 100, 0, 7);
    }
    return 1;
    UNGUARD;
}

int cObjEntityWeaponP357::SetIdle()
{
    GUARD("cObjEntityWeaponP357::SetIdle");
    // The base decides whether idling is allowed at all; when it refuses, neither the animation
    // nor the state changes.
    if (!cObjEntityWeapon::SetIdle())
        return 0;
    // Either a loaded round or the charged flag is enough for the normal pose. After the last
    // shot, with 0 loaded and charged at 0, the empty one is played.
    PlayAnim(m_pri->m_loaded >= 1 || m_pri->m_charged ? "idle" : "eidle");
    // A plain assignment drops every other bit. UpdateRet depends on this: with the activate bit
    // gone, its end-of-draw branch does not run again on the next frame.
    m_state = WEAPON_STATE_IDLE;
    return 1;
    UNGUARD;
}

int cObjEntityWeaponP357::Charge()
{
    GUARD("cObjEntityWeaponP357::Charge");
    // Looks at the loaded count alone and does not ask the base first. With 0 loaded and the
    // charged flag at 1 this plays the empty pose, where SetIdle would play the normal one.
    PlayAnim(m_pri->m_loaded >= 1 ? "idle" : "eidle");
    m_state = WEAPON_STATE_IDLE;
    return 1;
    UNGUARD;
}

int cObjEntityWeaponP357::Reload()
{
    GUARD("cObjEntityWeaponP357::Reload");
    // The result is kept because the count below has to run whether or not the reload succeeded;
    // Activate and UpdateRet decide by m_totalAmmo.
    const int result = cObjEntityWeapon::Reload();
    CalcTotalAmmo();
    // Any non-zero result of the base is reported as exactly 1.
    return result ? 1 : 0;
    UNGUARD;
}

int cObjEntityWeaponP357::Activate(int flag)
{
    GUARD("cObjEntityWeaponP357::Activate");
    // Recounted first, because the test below must not work with a total from before the weapon
    // was put away.
    CalcTotalAmmo();
    // Three outcomes follow for an uncharged weapon: rounds loaded, rounds only in the total, or
    // no ammunition at all. The last shares the outer else with a weapon that is already charged.
    if (!m_pri->m_charged && m_totalAmmo > 0)
    {
        if (m_pri->m_loaded >= m_pri->m_ammoPerShot)
        {
            // Enough rounds for a shot are loaded but the weapon is uncharged, so the draw
            // includes the charging: it has its own animation and sound, and the flag is set at
            // once, not when the animation ends.
            PlayAnim("eactivate");
            m_state = WEAPON_STATE_ACTIVATE;
            PlaySound(m_changeSoundIndex, SoundPos(), 100, 0, 7);
            m_pri->m_charged = 1;
        }
        else
        {
            // Too few rounds are loaded although the total is above zero. The charged flag is left
            // at 0 here; UpdateRet sees the low count when the draw has ended and goes on with the
            // empty reload.
            PlayAnim("activate");
            m_state = WEAPON_STATE_ACTIVATE;
        }
    }
    else
    {
        PlayAnim("activate");
        m_state = WEAPON_STATE_ACTIVATE;
        m_pri->m_charged = 1;
    }
    // No trigger counts as pressed after a draw, so a shot requested with the previous weapon does
    // not carry over.
    m_fPrimary = m_fSecondary = 0;
    // The release marks are set only on request; without the flag they keep their values from
    // before the draw.
    if (flag)
        m_priRel = m_secRel = 1;
    m_shoot = m_finished = 1;
    return 1;
    UNGUARD;
}

int cObjEntityWeaponP357::UpdateRet(float frameTime)
{
    GUARD("cObjEntityWeaponP357::UpdateRet");
    // Read before anything below starts another animation, so it is the progress of the one that
    // was running when the frame began.
    const float p = GetProgress();
    // A progress above 1.0 means the draw has played to its end. At exactly 1.0 the branch still
    // waits for the next call.
    if ((m_state & WEAPON_STATE_ACTIVATE) && p > 1.0f)
    {
        // Idles when a shot is ready, or when there is nothing to load. With 0 loaded, 1 per shot
        // and a total of 12, neither holds and the weapon goes on to arm itself.
        if (m_pri->m_loaded >= m_pri->m_ammoPerShot || m_totalAmmo <= 0)
            SetIdle();
        else
        {
            PlayAnim("reloadarm");
            // Assigned, so the activate bit goes and this branch is entered once per draw. The
            // base call at the end then already works with the new state in the same frame.
            m_state = WEAPON_STATE_RELOAD_EMPTY;
            PlaySound(m_reloadChargeSoundIndex, SoundPos(), 100, 0, 7);
            // Set when the arming starts, together with its animation, and not when it finishes.
            m_pri->m_charged = 1;
        }
    }
    // Runs on every call, whichever branch was taken, and its result is the one returned.
    return cObjEntityWeapon::UpdateRet(frameTime);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The M47ar: the base's draw without the arm test; charging only idles.

int cObjEntityWeaponM47ar::Activate(int flag)
{
    GUARD("cObjEntityWeaponM47ar::Activate");
    // The caller's flag is passed on unchanged, so it keeps its meaning, and the base's shared
    // draw does the rest; no charge flag or state is set here, in contrast to the P357.
    return ActivateWith(flag, false);
    UNGUARD;
}

int cObjEntityWeaponM47ar::Charge()
{
    GUARD("cObjEntityWeaponM47ar::Charge");
    // Returns what SetIdle returns, so charging can report a refusal here, while the P357's Charge
    // returns 1 in every case.
    return SetIdle();
    UNGUARD;
}
