// The pump shotguns: the shell stack, the reload loop, the slug choice of the M870.
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "model/AnimControl.h"
#include "model/Bone.h"
#include "model/MeshModel.h"
#include "model/ModelData.h"
#include "objects/EntityServer.h"
#include "objects/weapon/ObjWeapons.h"
#include "objects/weapon/Shooting.h"

namespace
{

constexpr uint32_t kStateReloadLoop = 2048;
constexpr uint32_t kStateReloadEnd = 4096;
constexpr uint32_t kStateReloadEndEject = 0x8000;

// RegisterShotgunSounds fixes the order: shot, reload, reload from empty, change, pump stroke,
// loop step, loop end. Moving an entry gives its sound to another event.
const char* const kM590Sounds[7] = {"W\\shm_s.wav",  "W\\shm_l.wav",   "W\\shm_l_1.wav",
                                    "W\\shm_as.wav", "W\\shm_l_a.wav", "W\\shm_l.wav",
                                    "W\\shm_l_2.wav"};
const char* const kM870Sounds[7] = {"W\\shr_s.wav",  "W\\shr_l.wav",   "W\\shr_l_1.wav",
                                    "W\\shr_as.wav", "W\\shr_l_a.wav", "W\\shr_l.wav",
                                    "W\\shr_l_2.wav"};

// Both classes' values that differ.
struct tShotgun
{
    int m_clip;
    float m_spread, m_muzzle;
    uint8_t m_zoomMode;
    float m_capsMove, m_capsRecovery, m_capsMoving;
    const char* m_firstPerson;
};
const tShotgun kM590 = {8, 5.0f, 400.0f, 7, 5.0f, 8.0f, 3.0f, "objects/weapons/M590/st.model"};
const tShotgun kM870 = {5, 5.3f, 350.0f, 8, 7.0f, 6.0f, 4.5f, "objects/weapons/M870/st.model"};

// Takes the M590 type because the M870 derives from it. An M870 therefore runs this twice, first
// from the M590 constructor with the M590's values, then from its own constructor with the M870's.
void ApplyShotgun(cObjEntityWeaponM590& w, const tShotgun& v)
{
    tWeaponStyle& r = *w.m_pri;
    r.m_ammoType = 40;
    r.m_loaded = v.m_clip;
    r.m_clipSize = v.m_clip;
    r.m_reloadAmount = 1;
    r.m_ammoPerShot = 1;
    r.m_raysPerRound = 9;
    // A new gun holds shells but has none chambered. With m_chargedByDefault at 0, the reload that
    // follows ends with a pump stroke, and a filled chamber then allows one round above the clip.
    r.m_charged = 0;
    r.m_chargedByDefault = 0;
    r.m_refirePoint = 0.7f;
    r.m_fireInterval = 1.0f;
    r.m_autoAvailable = 0;
    r.m_burstAvailable = 0;
    r.m_shellEjection = 1;
    r.m_muzzleTrail = 1;
    r.m_recoilStrength = 2.0f;
    r.m_recoilReturn = 5.0f;
    r.m_burstLength = 0;
    r.m_spread = v.m_spread;
    w.m_muzzleVelocity = v.m_muzzle;
    w.m_modPri = w.m_modSec = 1;
    w.m_hasArm = 0;
    w.m_hasTraces = 0;
    w.m_effectiveRange = 20.0f;
    w.m_nWeaponZoomMode = v.m_zoomMode;
    w.m_fWeaponZoomFactorMax = 0.2f;
    w.m_bWeaponZoomAuto = 1;
    w.m_fCapsMoveFactor = v.m_capsMove;
    w.m_fCapsRecovery = v.m_capsRecovery;
    w.m_fCapsMoving = v.m_capsMoving;
    w.m_shootSoundType = 1;
    SetFirstPersonModel(w, v.m_firstPerson);
    static constexpr const char* kTraceName = "Shotguns";
    cObjEntityAmmo* buckshot = SNEW cObjAmmo12G00;
    buckshot->m_own = 1;
    w.SetPrimaryAmmo(buckshot);
    w.m_priAmmo->m_bulletT = 40;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Descriptors and construction.

cEntityReplicator cObjEntityWeaponM590::s_replicator = {
    "cObjEntityWeaponM590",
    static_cast<int32_t>(sizeof(cObjEntityWeaponM590)),
    "weapon_m590",
    -1,
    nullptr,
    nullptr,
    1,
    0xFF0000,
    "weapon entity",
    "",
};
cEntityReplicator cObjEntityWeaponM870::s_replicator = {
    "cObjEntityWeaponM870",
    static_cast<int32_t>(sizeof(cObjEntityWeaponM870)),
    "weapon_m870",
    -1,
    nullptr,
    nullptr,
    2,
    0xFF0000,
    "weapon entity",
    "",
};
cEntityClassKeys cObjEntityWeaponM590::s_classKeys(&cObjEntityWeaponM590::s_replicator,
                                                   &cObjEntityWeapon::s_classKeys, 1.0f, 1.0f, 1.0f,
                                                   -1.0f, -1.0f, -1.0f);
cEntityClassKeys cObjEntityWeaponM870::s_classKeys(&cObjEntityWeaponM870::s_replicator,
                                                   &cObjEntityWeaponM590::s_classKeys, 1.0f, 1.0f,
                                                   1.0f, -1.0f, -1.0f, -1.0f);

cObjEntity* CreatecObjEntityWeaponM590()
{
    GUARD("CreatecObjEntityWeaponM590");
    return SNEW cObjEntityWeaponM590;
    UNGUARD;
}

cObjEntity* CreatecObjEntityWeaponM870()
{
    GUARD("CreatecObjEntityWeaponM870");
    return SNEW cObjEntityWeaponM870;
    UNGUARD;
}

cObjEntityWeaponM590::cObjEntityWeaponM590()
{
    GUARD("cObjEntityWeaponM590::cObjEntityWeaponM590");
    ApplyShotgun(*this, kM590);
    // The slug object, owned like every object a weapon constructor makes.
    cObjEntityAmmo* slugs = SNEW cObjAmmo12GSlug;
    slugs->m_own = 1;
    SetSecondaryAmmo(slugs);
    UNGUARD;
}

cObjEntityWeaponM870::cObjEntityWeaponM870()
{
    GUARD("cObjEntityWeaponM870::cObjEntityWeaponM870");
    ApplyShotgun(*this, kM870);
    CalcTotalAmmo();
    UNGUARD;
}

cObjEntityWeaponM590::~cObjEntityWeaponM590() {}
cObjEntityWeaponM870::~cObjEntityWeaponM870() {}

cEntityReplicator* cObjEntityWeaponM590::GetReplicator()
{
    return &s_replicator;
}
cEntityReplicator* cObjEntityWeaponM870::GetReplicator()
{
    return &s_replicator;
}

void cObjEntityWeaponM590::DumpKeys(FILE* file)
{
    GUARD("cObjEntityWeaponM590::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}
void cObjEntityWeaponM870::DumpKeys(FILE* file)
{
    GUARD("cObjEntityWeaponM870::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

int cObjEntityWeaponM590::ParseKey(const char* key, const char* value)
{
    GUARD("cObjEntityWeaponM590::ParseKey");
    return cObjEntityWeapon::ParseKey(key, value);
    UNGUARD;
}
int cObjEntityWeaponM870::ParseKey(const char* key, const char* value)
{
    GUARD("cObjEntityWeaponM870::ParseKey");
    return cObjEntityWeapon::ParseKey(key, value);
    UNGUARD;
}

void cObjEntityWeaponM590::RegisterShotgunSounds(const char* const files[7])
{
    GUARD("cObjEntityWeaponM590::RegisterShotgunSounds");
    // Gives -1 both without a server and for the server's 0xFFFF answer. Without the test, 0xFFFF
    // would widen to 65535 and pass for a valid index.
    auto load = [](const char* file, uint8_t flags, float distance) -> int32_t
    {
        if (!g_entityServer)
            return -1;
        const uint16_t index = g_entityServer->svLoadSound(file, flags, distance, 1);
        return index == 0xFFFF ? -1 : int32_t(index);
    };
    // The shot sound sits in the loop sound's field; FirePrimary and AutoFireP send it from there.
    m_loopSoundIndex = load(files[0], 250, 6.0f);
    m_reloadSoundIndex = load(files[1], 249, 1.0f);
    m_reloadEmptySoundIndex = load(files[2], 249, 1.0f);
    m_changeSoundIndex = load(files[3], 249, 1.0f);
    m_reloadChargeSoundIndex = load(files[4], 249, 1.0f);
    m_reloadLoopSoundIndex = load(files[5], 249, 1.0f);
    m_reloadEndSoundIndex = load(files[6], 249, 1.0f);
    m_endSoundIndex = -1;
    m_shootSoundType = 1;
    UNGUARD;
}

void cObjEntityWeaponM590::Precache()
{
    GUARD("cObjEntityWeaponM590::Precache");
    RegisterShotgunSounds(kM590Sounds);
    UNGUARD;
}
void cObjEntityWeaponM870::Precache()
{
    GUARD("cObjEntityWeaponM870::Precache");
    RegisterShotgunSounds(kM870Sounds);
    UNGUARD;
}

void cObjEntityWeaponM590::Spawn()
{
    GUARD("cObjEntityWeaponM590::Spawn");
    cObjEntityWeapon::Spawn();
    UNGUARD;
}
void cObjEntityWeaponM870::Spawn()
{
    GUARD("cObjEntityWeaponM870::Spawn");
    cObjEntityWeapon::Spawn();
    UNGUARD;
}

int cObjEntityWeaponM590::Open(const char*)
{
    GUARD("cObjEntityWeaponM590::Open");
    return cObjEntityWeapon::Open("objects/weapons/M590/rd.model");
    UNGUARD;
}
int cObjEntityWeaponM870::Open(const char*)
{
    GUARD("cObjEntityWeaponM870::Open");
    return cObjEntityWeapon::Open("objects/weapons/M870/rd.model");
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The shell stack.

int cObjEntityWeaponM590::ShellAt(int index) const
{
    // Places 1 to m_loaded hold the kinds of the loaded shells, and the one at m_loaded fires
    // next; place 0 keeps the kind fired last. Kind 1 is buckshot, 2 a slug. An index outside the
    // stack reads as buckshot.
    return (index >= 0 && index < kShellSlots) ? m_shells[index] : 1;
}

void cObjEntityWeaponM590::SetShell(int index, int kind)
{
    if (index >= 0 && index < kShellSlots)
        m_shells[index] = uint8_t(kind);
}

// Place 0 tells which kind the last shot was, so the answer holds for that shot only. Anything but
// a slug is worked out by the base weapon from the primary ammunition's side.
float cObjEntityWeaponM590::GetInflictedDamageAmount(int zone, int armor, float speed)
{
    if (m_shells[0] == 2)
        return GetSlugsDamageAmount(zone, armor, speed);
    return cObjEntityWeapon::GetInflictedDamageAmount(zone, armor, speed);
}

float cObjEntityWeaponM590::GetSlugsDamageAmount(int zone, int armor, float speed)
{
    return m_secAmmo ? m_secAmmo->BulletDamage(zone, armor, speed) : 0.0f;
}

// ---------------------------------------------------------------------------------------------
// Firing.

int cObjEntityWeaponM590::FirePrimary(int soundFlag)
{
    GUARD("cObjEntityWeaponM590::FirePrimary");
    // A fresh pull of the trigger asks a running reload to stop, even if the base then refuses the
    // shot. UpdateRet sees the flag when the current animation ends, counts that shell and closes
    // the reload.
    if (m_priRel)
        m_stopReload = 1;
    if (!cObjEntityWeapon::FirePrimary(0))
        return 0;
    if (soundFlag && m_parent && g_entityServer)
        g_entityServer->SvSendPlaySound(m_loopSoundIndex, m_parent->m_id, SoundPos(), 100, 0,
                                  m_shootSoundType);
    // An empty gun has nothing chambered: the flag falls back to 0 for both shotguns, so the next
    // reload ends with a pump stroke.
    if (m_pri->m_loaded < 1)
        m_pri->m_charged = m_pri->m_chargedByDefault;
    m_stopReload = 0;
    return 1;
    UNGUARD;
}

int cObjEntityWeaponM590::AutoFireP(int soundFlag)
{
    GUARD("cObjEntityWeapon::AutoFireP");
    if (!cObjEntityWeapon::AutoFireP(0))
        return 0;
    if (soundFlag && m_parent && g_entityServer)
        g_entityServer->SvSendPlaySound(m_loopSoundIndex, m_parent->m_id, SoundPos(), 100, 0,
                                  m_shootSoundType);
    return 1;
    UNGUARD;
}

int cObjEntityWeaponM590::Charge()
{
    GUARD("cObjEntityWeaponM590::Charge");
    m_pri->m_charged = 1;
    return cObjEntityWeapon::Charge();
    UNGUARD;
}

// Spends the rounds and casts the rays for the kind on top. Without a holder only the visuals run
// and no round is spent.
void cObjEntityWeaponM590::PrimaryEffects()
{
    GUARD("cObjEntityWeaponM590::PrimaryEffects");
    ShotVisuals();
    if (!m_parent)
        return;
    m_lastPrimary = 1;
    cVector3 origin;
    m_parent->GetGunPos(origin);
    cVector3 direction = ShotAnglesToForward(m_parent->m_angle);
    int k = 0;
    const int n = RoundsForShot(&k);
    m_pri->m_loaded -= n;
    if (m_pri->m_loaded < 0)
        m_pri->m_loaded = 0;
    // The count is already lowered, so n is added back to reach the shell that was on top: with 5
    // loaded and n 1, the count is now 4 and place 5 is read.
    const int kind = ShellAt(m_pri->m_loaded + n);
    // Must come before rayhit, because GetInflictedDamageAmount chooses between buckshot and slug
    // damage by place 0.
    m_shells[0] = uint8_t(kind);
    const float friction = m_priAmmo ? m_priAmmo->GetAirFriction() : 2.0f;
    // Both factors scale the shell's own spread, while m_fAimingCaps is added unscaled: factors of
    // 1.5 and 1 with m_fAimingCaps 2 turn the M590's 5 degrees into 9.5.
    const float factors = m_spreadFactor * m_spreadRecoilFactor;
    if (kind == 1)
        rayhit(origin, direction, m_muzzleVelocity, m_pri->m_spread * factors + m_fAimingCaps,
               m_pri->m_raysPerRound * n, this, m_parent, 1.0f, friction);
    else if (kind == 2)
        rayhit(origin, direction, m_slugMuzzleVelocity, m_slugSpread * factors + m_fAimingCaps, n,
               this, m_parent, 1.0f, friction);
    AddRecoil(k + 1, 1);
    EndBurstAfterShot();
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The reload loop.

int cObjEntityWeaponM590::Reload()
{
    GUARD("cObjEntityWeaponM590::Reload");
    // A stop request left by an earlier trigger pull would end the new reload after its first
    // shell.
    m_stopReload = 0;
    return cObjEntityWeapon::Reload();
    UNGUARD;
}

void cObjEntityWeaponM590::TransferAmmo()
{
    GUARD("cObjEntityWeaponM590::TransferAmmo");
    if (!m_priAmmo)
        return;
    tWeaponStyle& r = *m_pri;
    const int loaded = r.m_loaded;
    // The chambered round comes on top of the clip: a charged M870 takes 5 + 1 = 6, an uncharged
    // one 5. With 6 already loaded, n becomes 5 - 6 + 1 = 0 and nothing moves.
    const int extra = (r.m_charged && !r.m_chargedByDefault) ? r.m_ammoPerShot : 0;
    int n = r.m_reloadAmount < m_priAmmo->m_ammo ? r.m_reloadAmount : m_priAmmo->m_ammo;
    if (loaded + n > r.m_clipSize + extra)
        n = r.m_clipSize - loaded + extra;
    // The stack has ten places: a count set from outside never writes past them.
    if (loaded + n > kShellSlots - 1)
        n = kShellSlots - 1 - loaded;
    if (n <= 0)
    {
        CalcTotalAmmo();
        return;
    }
    // A chambered shell stays on top and the new ones go in below it. With 3 loaded, buckshot
    // chambered and a slug to load, place 3 becomes the slug and the buckshot moves to place 4. An
    // empty or uncharged gun simply stacks upwards.
    if (loaded > 0 && r.m_charged)
    {
        const int chambered = ShellAt(loaded);
        for (int i = loaded; i < loaded + n; ++i)
            SetShell(i, m_nextShell);
        SetShell(loaded + n, chambered);
    }
    else
        for (int i = loaded + 1; i <= loaded + n; ++i)
            SetShell(i, m_nextShell);
    r.m_loaded += n;
    m_priAmmo->m_ammo -= n;
    CalcTotalAmmo();
    UNGUARD;
}

// Runs when a loading animation has ended, so a shell counts only once its animation has played
// out. It then starts the next turn of the loop, or closes it when the reserve is empty or the gun
// full.
int cObjEntityWeaponM590::ReloadLoop()
{
    GUARD("cObjEntityWeaponM590::ReloadLoop");
    TransferAmmo();
    if (!m_priAmmo || m_priAmmo->m_ammo < 1)
        return ReloadEnd();
    const tWeaponStyle& r = *m_pri;
    if (r.m_loaded >= r.m_clipSize + ((r.m_charged && !r.m_chargedByDefault) ? 1 : 0))
        return ReloadEnd();
    // With a holder the result of PlayAnim is ignored and the loop goes on even where nothing can
    // play; without one a failed animation leaves the state unchanged.
    if (m_parent)
    {
        PlayAnim("reloadloop");
        if (HolderTreeOf(m_parent))
            PlaySound(m_reloadLoopSoundIndex, SoundPos(), 100, 0, 7);
    }
    else
    {
        if (!PlayAnim("reloadloop"))
            return 0;
        if (cBone* root = m_model ? m_model->GetModel() : nullptr)
            root->UpdateAnimation(GetGlobalTime());
    }
    m_state = kStateReloadLoop;
    return 1;
    UNGUARD;
}

// The pump stroke is needed when the chamber is empty, and also when it holds another kind than
// m_nextShell: with buckshot chambered and slugs chosen, the stroke throws the buckshot out and
// the slug below comes up.
int cObjEntityWeaponM590::ReloadEnd()
{
    GUARD("cObjEntityWeaponM590::ReloadEnd");
    tWeaponStyle& r = *m_pri;
    const int chambered = ShellAt(r.m_loaded);
    const bool pump =
        !(r.m_charged && chambered == m_nextShell) && !(!r.m_charged && r.m_chargedByDefault);
    // The sounds come before the animation; without a holder nothing sounds.
    PlaySound(m_reloadEndSoundIndex, SoundPos(), 100, 0, 7);
    if (pump)
        PlaySound(m_reloadChargeSoundIndex, SoundPos(), 100, 0, 7);
    if (!PlayAnim(pump ? "reloadendarm" : "reloadend"))
        return 0;
    // Only a chambered shell of the wrong kind needs the ejecting state, in which UpdateRet gives
    // that round back. Filling an empty chamber leaves the count alone, because the chambered
    // round is one of the m_loaded ones.
    if (r.m_charged)
        m_state = chambered == m_nextShell ? kStateReloadEnd : kStateReloadEndEject;
    else
    {
        m_state = kStateReloadEnd;
        r.m_charged = 1;
    }
    return 1;
    UNGUARD;
}

int cObjEntityWeaponM590::UpdateRet(float frameTime)
{
    GUARD("cObjEntityWeaponM590::UpdateRet");
    const float p = GetProgress();
    const uint32_t before = m_state;
    bool acted = false;
    if (p >= 1.0f)
    {
        acted = true;
        tWeaponStyle& r = *m_pri;
        switch (m_state)
        {
        case WEAPON_STATE_RELOAD:
        case WEAPON_STATE_RELOAD_EMPTY:
        case kStateReloadLoop:
            // The stop path transfers first, since the shell whose animation has just ended
            // belongs in the gun. ReloadLoop does that transfer itself, so adding one there would
            // load two shells.
            if (m_stopReload)
            {
                TransferAmmo();
                ReloadEnd();
            }
            else
                ReloadLoop();
            break;
        // The M870's Reload comes here with a full gun and the wrong kind on top: 6 loaded become
        // 5, the round returns to the reserve, and the freed place lets the reload take a shell of
        // the chosen kind.
        case WEAPON_STATE_CHARGE:
            r.m_charged = 1;
            r.m_loaded -= r.m_ammoPerShot;
            if (m_priAmmo)
                m_priAmmo->m_ammo += r.m_ammoPerShot;
            CalcTotalAmmo();
            m_state = WEAPON_STATE_IDLE;
            // The qualified call goes past the M870's override, whose chamber check has just been
            // dealt with.
            if (!cObjEntityWeaponM590::Reload())
                SetIdle();
            m_deltaFire = 0.0f;
            break;
        case kStateReloadEndEject:
            r.m_charged = 1;
            // Lowering the count is what removes the top shell: with buckshot at place 5 and a
            // slug at place 4, a count of 4 makes the slug the next to fire.
            r.m_loaded -= r.m_ammoPerShot;
            if (m_priAmmo)
                m_priAmmo->m_ammo += r.m_ammoPerShot;
            CalcTotalAmmo();
            [[fallthrough]];
        case kStateReloadEnd:
            RestoreZoomAfterReload();
            if (r.m_chargedByDefault || r.m_charged)
                SetIdle();
            else
                Charge();
            break;
        default:
            acted = false;
            break;
        }
    }
    // A step of the loop started a new animation; the base reads the progress again and would
    // see a finished one where no animation plays (a holder without a bone tree): it only runs
    // the recoil then.
    if (acted && m_state != before && GetProgress() >= 1.0f)
    {
        UpdateRecoil(frameTime);
        return 0;
    }
    return cObjEntityWeapon::UpdateRet(frameTime);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The M870's slug choice.

int cObjEntityWeaponM870::Reload()
{
    GUARD("cObjEntityWeaponM870::Reload");
    if (!(m_state & (WEAPON_STATE_IDLE | WEAPON_STATE_AIMING)))
        return 0;
    // Above the clip size TransferAmmo finds no room, so a charged M870 with 6 rounds could not
    // change kind. The arm stroke takes the chambered round out first, and UpdateRet starts the
    // real reload when it ends.
    if (m_pri->m_loaded > m_pri->m_clipSize && ShellAt(m_pri->m_loaded) != m_nextShell)
    {
        if (!PlayAnim("arm"))
            return 0;
        m_state = WEAPON_STATE_CHARGE;
        return 1;
    }
    return cObjEntityWeaponM590::Reload();
    UNGUARD;
}

// Switches what later reloads put in, from buckshot to slugs and back. Shells already stacked keep
// their kind, so the next shot can still be of the old one.
int cObjEntityWeaponM870::NextFireMode(int)
{
    m_nextShell = m_nextShell == 1 ? 2 : 1;
    return 0;
}

int cObjEntityWeaponM870::GetFireMode(int)
{
    return m_nextShell + 252;
}

int cObjEntityWeaponM870::GetCustom()
{
    // Reports the kind that fires next, or for an empty gun the kind that will be loaded.
    return m_pri->m_loaded > 0 ? ShellAt(m_pri->m_loaded) : m_nextShell;
}

int cObjEntityWeaponM870::SmartFire(cObjEntity*, int soundFlag)
{
    GUARD("cObjEntityWeaponM870::SmartFire");
    return FirePrimary(soundFlag);
    UNGUARD;
}
