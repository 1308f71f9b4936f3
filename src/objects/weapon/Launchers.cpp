/*
 * Three weapons that shoot physical objects: a rocket launcher, an anti-air launcher built on it,
 * and a grenade launcher built on the M590 shotgun. Their PrimaryEffects pays for the shot,
 * creates the object in the holder's world, makes the weapon its parent and adds it to the launch
 * list. That list is made in the constructor, renewed by Spawn, updated when the weapon changes
 * its parent and released by the destructor. The rocket and anti-air launchers share Launch, while
 * the grenade launcher creates its grenades in its own loop.
 */
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "foundation/math/MathUtil.h"
#include "model/Bone.h"
#include "model/MeshModel.h"
#include "model/ModelData.h"
#include "objects/EntityServer.h"
#include "objects/character/Character.h"
#include "objects/weapon/ExplosiveWeapons.h"
#include "objects/weapon/ObjAmmos.h"
#include "objects/weapon/ObjGrenades.h"
#include "objects/weapon/ObjProjectile.h"
#include "objects/weapon/Shooting.h"
#include "physics/PhysObj.h"
#include "physics/PhysicsObject.h"

#include <algorithm>
#include <cmath>

namespace
{
// The launchers differ only in these three values. The size must be that of the class named beside
// it.
cEntityReplicator MakeWeaponReplicator(const char* className, int32_t size, const char* scriptName)
{
    return {className, size, scriptName, -1, nullptr, nullptr, 2, 0xFF0000, "weapon entity", ""};
}

// The holder's body and spine turned to the view, as every shot does.
void AimSpine(cObjEntity* holder)
{
    cObjEntityModel* model = dynamic_cast<cObjEntityModel*>(holder);
    cBone* tree = model && model->m_model ? model->m_model->GetModel() : nullptr;
    cBone* spine = tree ? tree->FindBone("Bip01_Spine1") : nullptr;
    // A holder without a model, or whose skeleton lacks this bone, is left as it stands, and the
    // shot goes on.
    if (!spine)
        return;
    // Builds a turn about the vertical axis from degrees; the factor is pi / 180. For 90 degrees
    // the sine is 1 and the cosine 0, so the third row, the facing, becomes (1, 0, 0).
    auto yaw = [](float degrees)
    {
        const float a = degrees * 0.017453292f, s = sinf(a), c = cosf(a);
        cMatrix3 m;
        m.m[0][0] = c, m.m[0][1] = 0.0f, m.m[0][2] = -s;
        m.m[1][0] = 0.0f, m.m[1][1] = 1.0f, m.m[1][2] = 0.0f;
        m.m[2][0] = s, m.m[2][1] = 0.0f, m.m[2][2] = c;
        return m;
    };
    tree->SetRot(yaw(holder->m_angle.y));
    // The same matrix form serves for the pitch, because it is applied to the spine bone rather
    // than the root. The sign of the angle is reversed.
    spine->SetRot(yaw(-holder->m_angle.x));
}

// The single-shot record of a launcher.
void LauncherRecord(tWeaponStyle& p, uint8_t type, int clip, float recoil, float recoilReturn,
                    float spread)
{
    // Writes the values common to the launchers, with one round loaded and one used per shot. A
    // constructor that wants other values must set them after this call, as the grenade launcher
    // does.
    p.m_ammoType = type;
    p.m_loaded = 1;
    p.m_clipSize = clip;
    p.m_reloadAmount = 1;
    p.m_ammoPerShot = 1;
    p.m_charged = 1;
    p.m_chargedByDefault = 1;
    p.m_refirePoint = 1.0f;
    p.m_fireInterval = 0.0f;
    p.m_autoAvailable = 0;
    p.m_burstAvailable = 0;
    p.m_shellEjection = 0;
    p.m_muzzleTrail = 0;
    p.m_recoilStrength = recoil;
    p.m_recoilReturn = recoilReturn;
    p.m_burstLength = 0;
    p.m_spread = spread;
}
} // namespace

cEntityReplicator cObjEntityWeaponRpgl::s_replicator = MakeWeaponReplicator(
    "cObjEntityWeaponRpgl", static_cast<int32_t>(sizeof(cObjEntityWeaponRpgl)), "weapon_rpgl");
cEntityReplicator cObjEntityWeaponAALauncher::s_replicator = MakeWeaponReplicator(
    "cObjEntityWeaponAALauncher", static_cast<int32_t>(sizeof(cObjEntityWeaponAALauncher)),
    "weapon_aalauncher");

cEntityReplicator cObjEntityWeaponGrenadeLauncer::s_replicator = MakeWeaponReplicator(
    "cObjEntityWeaponGrenadeLauncer", static_cast<int32_t>(sizeof(cObjEntityWeaponGrenadeLauncer)),
    "weapon_grenadelauncer");

cEntityClassKeys
    cObjEntityWeaponGrenadeLauncer::s_classKeys(&cObjEntityWeaponGrenadeLauncer::s_replicator,
                                                &cObjEntityWeaponM590::s_classKeys, 1.0f, 1.0f,
                                                1.0f, -1.0f, -1.0f, -1.0f);
cEntityClassKeys cObjEntityWeaponRpgl::s_classKeys(&cObjEntityWeaponRpgl::s_replicator,
                                                   &cObjEntityWeapon::s_classKeys, 1.0f, 1.0f, 1.0f,
                                                   -1.0f, -1.0f, -1.0f);
cEntityClassKeys cObjEntityWeaponAALauncher::s_classKeys(&cObjEntityWeaponAALauncher::s_replicator,
                                                         &cObjEntityWeaponRpgl::s_classKeys, 1.0f,
                                                         1.0f, 1.0f, -1.0f, -1.0f, -1.0f);

cObjEntity* CreatecObjEntityWeaponRpgl()
{
    GUARD("CreatecObjEntityWeaponRpgl");
    return SNEW cObjEntityWeaponRpgl;
    UNGUARD;
}

cObjEntity* CreatecObjEntityWeaponAALauncher()
{
    GUARD("CreatecObjEntityWeaponAALauncher");
    return SNEW cObjEntityWeaponAALauncher;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// weapon_rpgl.

cObjEntityWeaponRpgl::cObjEntityWeaponRpgl()
{
    // One rocket in a clip of one, with no spread.
    LauncherRecord(*m_pri, 56, 1, 3.0f, 6.0f, 0.0f);
    m_modPri = 1;
    m_modSec = 1;
    // ForgetLaunchedObject tests this flag before it calls RemoveBomb, so without it finished
    // rockets would stay on the list.
    m_hasBombs = 1;
    m_hasTraces = 0;
    m_effectiveRange = 200.0f;
    m_muzzleVelocity = 0.0f;
    m_nWeaponZoomMode = 22;
    m_fWeaponZoomFactorMax = 0.75f;
    m_bWeaponZoomAuto = 0;
    m_fCapsMoveFactor = 10.0f;
    m_fCapsRecovery = 6.0f;
    m_fCapsMoving = 4.0f;
    // The new reserve starts empty; its round type is then set to 56, the same as m_ammoType in
    // the record above.
    ReplaceReserve(this, CreatecObjAmmoRPG());
    if (m_priAmmo)
        m_priAmmo->m_bulletT = 56;
    SetOwnedText(m_weaponFile1ST, "objects/weapons/RPGL/st.model");
    // The list exists from construction: a loaded game never spawns its weapons.
    m_bombs = NewLaunchList();
    // Comes last, once the loaded round and the new reserve are in place.
    CalcTotalAmmo();
}

// The launchers derived from this class use the same list and need no release of their own.
cObjEntityWeaponRpgl::~cObjEntityWeaponRpgl()
{
    GUARD("cObjEntityWeaponRpgl::~cObjEntityWeaponRpgl");
    // Rockets still in flight fly on with neither launcher nor shooter.
    ReleaseLaunchList(m_bombs);
    UNGUARD;
}

cEntityReplicator* cObjEntityWeaponRpgl::GetReplicator()
{
    return &s_replicator;
}

void cObjEntityWeaponRpgl::DumpKeys(FILE* file)
{
    GUARD("cObjEntityWeaponRpgl::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

int cObjEntityWeaponRpgl::ParseKey(const char* key, const char* value)
{
    GUARD("cObjEntityWeaponRpgl::ParseKey");
    return cObjEntityWeapon::ParseKey(key, value);
    UNGUARD;
}

void cObjEntityWeaponRpgl::Precache()
{
    GUARD("cObjEntityWeaponRpgl::Precache");
    m_loopSoundIndex = ExplosiveSound("W\\rl_f.wav", 250, 4.0f, 1);
    m_reloadSoundIndex = ExplosiveSound("W\\rl_l.wav", 249, 1.0f, 1);
    m_endSoundIndex = -1;
    m_shootSoundType = 1;
    UNGUARD;
}

void cObjEntityWeaponRpgl::Spawn()
{
    GUARD("cObjEntityWeaponRpgl::Spawn");
    cObjEntityWeapon::Spawn();
    // Follows the base Spawn and drops whatever was listed before, so a respawned weapon starts
    // with no launched objects.
    RenewLaunchList(m_bombs);
    UNGUARD;
}

int cObjEntityWeaponRpgl::Open(const char*)
{
    GUARD("cObjEntityWeaponRpgl::Open");
    // The argument is ignored; the model is fixed for this weapon.
    return cObjEntityWeapon::Open("objects/weapons/RPGL/rd.model");
    UNGUARD;
}

void cObjEntityWeaponRpgl::SetObjParent(cObjEntity* parent)
{
    GUARD("cObjEntityWeaponRpgl::SetObjParent");
    cObjEntityWeapon::SetObjParent(parent);
    // Must follow the base call, so the listed rockets are updated when the new parent is already
    // set.
    RecreditLaunchList(m_bombs);
    UNGUARD;
}

void cObjEntityWeaponRpgl::RemoveBomb(cObjEntity* object)
{
    GUARD("cObjEntityWeaponRpgl::RemoveBomb");
    ForgetFromLaunchList(m_bombs, object);
    UNGUARD;
}

int cObjEntityWeaponRpgl::PlayLoadedAnim(const char* loaded, const char* empty)
{
    // Any loaded round selects the first name. After the single rocket is fired, m_loaded is 0 and
    // "eidle" plays instead of "idle".
    return PlayAnim(m_pri->m_loaded > 0 ? loaded : empty);
}

int cObjEntityWeaponRpgl::Charge()
{
    GUARD("cObjEntityWeaponRpgl::Charge");
    return SetIdle();
    UNGUARD;
}

int cObjEntityWeaponRpgl::SetIdle()
{
    GUARD("cObjEntityWeaponRpgl::SetIdle");
    // The base class goes first, then the animation that fits the load. If either fails, the
    // method returns 0 without setting the state itself.
    if (!cObjEntityWeapon::SetIdle() || !PlayLoadedAnim("idle", "eidle"))
        return 0;
    m_state = WEAPON_STATE_IDLE;
    return 1;
    UNGUARD;
}

int cObjEntityWeaponRpgl::Holster()
{
    GUARD("cObjEntityWeaponRpgl::Holster");
    // Follows the pattern of SetIdle: a refusal by the base class skips the animation, and a
    // missing animation leaves the state assignment undone.
    if (!cObjEntityWeapon::Holster() || !PlayLoadedAnim("holster", "eholster"))
        return 0;
    m_state = WEAPON_STATE_HOLSTER;
    return 1;
    UNGUARD;
}

int cObjEntityWeaponRpgl::Activate(int flag)
{
    GUARD("cObjEntityWeaponRpgl::Activate");
    // Does not call the base Activate, so the flags a fresh weapon needs are all set here. Nothing
    // is changed if the animation does not start.
    if (!PlayLoadedAnim("activate", "eactivate"))
        return 0;
    m_state = WEAPON_STATE_ACTIVATE;
    CalcTotalAmmo();
    m_fPrimary = 0;
    m_fSecondary = 0;
    // A nonzero flag treats both triggers as released. With zero, their earlier condition carries
    // over into the activated weapon.
    if (flag)
    {
        m_priRel = 1;
        m_secRel = 1;
    }
    m_shoot = 1;
    m_finished = 1;
    return 1;
    UNGUARD;
}

int cObjEntityWeaponRpgl::UpdateRet(float frameTime)
{
    GUARD("cObjEntityWeaponRpgl::UpdateRet");
    return cObjEntityWeapon::UpdateRet(frameTime);
    UNGUARD;
}

// Creates one object at the gun and returns it, or null when nothing was launched. The weapon must
// have a holder, because its angles are read without a test; both callers check this first.
cObjEntity* cObjEntityWeaponRpgl::Launch(const char* scriptName, const cVector3& gun)
{
    GUARD("cObjEntityWeaponRpgl::Launch");
    cObjEntity* holder = m_parent;
    cObjProjectile* projectile = dynamic_cast<cObjProjectile*>(CreateInWorld(scriptName, holder));
    if (!projectile)
        return nullptr;
    // Position and angles are set before Spawn, so the object spawns where the gun is and not at
    // its default place.
    projectile->SetPos(gun);
    projectile->m_pos = gun;
    projectile->m_angle = holder->m_angle;
    projectile->Spawn();
    // On refusal the object is already released. Returning here keeps a dead pointer off the
    // launch list.
    if (!AddToWorld(projectile, holder))
        return nullptr;
    // The physics model, if there is one, is turned to the view separately, since the entity's
    // angles were set before it was spawned.
    if (projectile->m_physModel)
    {
        projectile->m_physModel->SetOrientation2(ShotAnglesToMatrix(holder->m_angle));
        projectile->m_physModel->SetState();
    }
    projectile->SetObjParent(this);
    projectile->TransferProperties();
    if (!m_bombs)
        m_bombs = NewLaunchList();
    // Listed last, so each rocket on the list has been accepted by the world and has this weapon
    // as its parent.
    m_bombs->Insert(projectile);
    return projectile;
    UNGUARD;
}

void cObjEntityWeaponRpgl::PrimaryEffects()
{
    GUARD("cObjEntityWeaponRpgl::PrimaryEffects");
    if (cObjEntity* holder = m_parent)
    {
        AimSpine(m_parent);
        cVector3 gun;
        holder->GetGunPos(gun);
        // Paid before the launch, so a rocket that cannot be created still costs its round. The
        // count goes from 1 to 0 and not below.
        m_pri->m_loaded = std::max(0, m_pri->m_loaded - m_pri->m_ammoPerShot);
        // Without a rocket there is neither back-blast nor smoke effect, only the recoil further
        // down.
        if (cObjEntity* rocket = Launch("obj_projectile", gun))
        {
            // The third row of the matrix is the forward direction f, and the first row is the
            // sideways direction s.
            const cMatrix3 r = ShotAnglesToMatrix(holder->m_angle);
            const cVector3 f(r.m[2][0], r.m[2][1], r.m[2][2]);
            const cVector3 s(r.m[0][0], r.m[0][1], r.m[0][2]);
            // The back-blast: the rocket is spared as its source; the shooter is not.
            const cVector3 blast =
                VectorAdd(VectorSubtract(gun, VectorScale(f, 1.75f)), VectorScale(s, 0.25f));
            // The centre lies 1.75 behind the gun and 0.25 to the side. With the gun at (0, 1.5,
            // 0), f = (0, 0, 1) and s = (1, 0, 0), that is (0.25, 1.5, -1.75).
            SphericalDamage(blast.x, blast.y, blast.z, 1.0f, 25.0f, rocket, holder, 1);
            cMatrix3 back;
            // The effect faces backwards, so the forward direction is negated, made into a matrix
            // and then taken apart into the angles that SendFX receives.
            DirectionToMatrix(VectorScale(f, -1.0f), back);
            float roll = 0.0f, pitch = 0.0f, yaw = 0.0f;
            MatrixToAngles(back, roll, pitch, yaw);
            // Only the effect depends on the server. It sits 0.75 behind the gun, nearer than the
            // damage centre.
            if (g_entityServer)
                g_entityServer->SendFX(
                    VectorAdd(VectorSubtract(gun, VectorScale(f, 0.75f)), VectorScale(s, 0.25f)),
                    cVector3(roll, pitch, yaw), 11);
        }
    }
    // Outside the holder test, so the recoil is added even when no rocket was launched.
    AddRecoil(1, 1);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// weapon_aalauncher.

cObjEntityWeaponAALauncher::cObjEntityWeaponAALauncher()
{
    // The rocket launcher's constructor has already run; this overwrites its record. The clip size
    // is 0, yet one round is loaded.
    LauncherRecord(*m_pri, 62, 0, 3.5f, 6.0f, 1.0f);
    m_modPri = 1;
    m_modSec = 1;
    m_hasBombs = 1;
    m_effectiveRange = 200.0f;
    m_muzzleVelocity = 0.0f;
    m_nWeaponZoomMode = 20;
    m_fWeaponZoomFactorMax = 0.75f;
    m_bWeaponZoomAuto = 0;
    m_fCapsMoveFactor = 10.0f;
    m_fCapsRecovery = 6.0f;
    m_fCapsMoving = 4.0f;
    // Releases the rocket reserve made by the base constructor. The launch list is kept, so none
    // is made here.
    ReplaceReserve(this, CreatecObjAmmoAALauncher());
    if (m_priAmmo)
        m_priAmmo->m_bulletT = 62;
    SetOwnedText(m_weaponFile1ST, "objects/weapons/aalauncher/st.model");
    CalcTotalAmmo();
}

cEntityReplicator* cObjEntityWeaponAALauncher::GetReplicator()
{
    return &s_replicator;
}

void cObjEntityWeaponAALauncher::DumpKeys(FILE* file)
{
    GUARD("cObjEntityWeaponAALauncher::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

int cObjEntityWeaponAALauncher::ParseKey(const char* key, const char* value)
{
    GUARD("cObjEntityWeaponAALauncher::ParseKey");
    return cObjEntityWeaponRpgl::ParseKey(key, value);
    UNGUARD;
}

void cObjEntityWeaponAALauncher::Precache()
{
    GUARD("cObjEntityWeaponAALauncher::Precache");
    m_loopSoundIndex = ExplosiveSound("W\\st_f.wav", 250, 4.0f, 1);
    m_reloadSoundIndex = -1;
    m_endSoundIndex = -1;
    m_shootSoundType = 1;
    // Clears the reserve but not the loaded round. Spawn does the same, so either call leaves only
    // what is in the tube.
    if (m_priAmmo)
        m_priAmmo->m_ammo = 0;
    UNGUARD;
}

void cObjEntityWeaponAALauncher::Spawn()
{
    GUARD("cObjEntityWeaponAALauncher::Spawn");
    cObjEntityWeaponRpgl::Spawn();
    if (m_priAmmo)
        m_priAmmo->m_ammo = 0;
    UNGUARD;
}

int cObjEntityWeaponAALauncher::Open(const char*)
{
    GUARD("cObjEntityWeaponAALauncher::Open");
    // Calls the weapon base directly, since the rocket launcher's Open would load its own model.
    return cObjEntityWeapon::Open("objects/weapons/aalauncher/rd.model");
    UNGUARD;
}

int cObjEntityWeaponAALauncher::FirePrimary(int soundFlag)
{
    GUARD("cObjEntityWeaponAALauncher::FirePrimary");
    // Not while running: forward, back, or strafing either way.
    if (cObjCharacter* holder = dynamic_cast<cObjCharacter*>(m_parent))
    {
        const int move = holder->GetMoveState();
        if (move == 4 || move == 5 || move == 8 || move == 9)
            return 0;
    }
    return cObjEntityWeapon::FirePrimary(soundFlag);
    UNGUARD;
}

int cObjEntityWeaponAALauncher::Reload()
{
    GUARD("cObjEntityWeaponAALauncher::Reload");
    // Just returns to idle and moves no ammunition; the refill happens in PrimaryEffects.
    return SetIdle();
    UNGUARD;
}

int cObjEntityWeaponAALauncher::SetIdle()
{
    GUARD("cObjEntityWeaponAALauncher::SetIdle");
    // Bypasses the rocket launcher's version, which would ask for "eidle" when empty. This weapon
    // uses one animation for both cases, and Holster and Activate do the same.
    if (!cObjEntityWeapon::SetIdle() || !PlayAnim("idle"))
        return 0;
    m_state = WEAPON_STATE_IDLE;
    return 1;
    UNGUARD;
}

int cObjEntityWeaponAALauncher::Holster()
{
    GUARD("cObjEntityWeaponAALauncher::Holster");
    if (!cObjEntityWeapon::Holster() || !PlayAnim("holster"))
        return 0;
    m_state = WEAPON_STATE_HOLSTER;
    return 1;
    UNGUARD;
}

int cObjEntityWeaponAALauncher::Activate(int flag)
{
    GUARD("cObjEntityWeaponAALauncher::Activate");
    // As with the rocket launcher, a failed animation returns before any flag is touched, and the
    // base Activate is not called.
    if (!PlayAnim("activate"))
        return 0;
    m_state = WEAPON_STATE_ACTIVATE;
    CalcTotalAmmo();
    m_fPrimary = 0;
    m_fSecondary = 0;
    if (flag)
    {
        m_priRel = 1;
        m_secRel = 1;
    }
    m_shoot = 1;
    m_finished = 1;
    return 1;
    UNGUARD;
}

void cObjEntityWeaponAALauncher::PrimaryEffects()
{
    GUARD("cObjEntityWeaponAALauncher::PrimaryEffects");
    if (cObjEntity* holder = m_parent)
    {
        cVector3 gun;
        holder->GetGunPos(gun);
        tWeaponStyle& p = *m_pri;
        // May fall below 0 for a moment; the clamp comes after the refill. With 1 loaded and 2 in
        // reserve, it drops to 0, then the refill makes it 1 and leaves 1 in reserve. With an
        // empty reserve it stays at 0.
        p.m_loaded -= p.m_ammoPerShot;
        // Ammunition moved into the launcher since is loaded at once; it never reloads.
        if (m_priAmmo && m_priAmmo->m_ammo >= p.m_reloadAmount)
        {
            p.m_loaded += p.m_reloadAmount;
            m_priAmmo->m_ammo -= p.m_reloadAmount;
            CalcTotalAmmo();
        }
        p.m_loaded = std::max(0, p.m_loaded);
        // The result is not used, so a failed launch costs the round all the same. There is no
        // back-blast and no turning of the spine here.
        Launch("obj_aalauncher", gun);
    }
    AddRecoil(1, 1);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// weapon_grenadelauncer.

cObjEntity* CreatecObjEntityWeaponGrenadeLauncher()
{
    GUARD("CreatecObjEntityWeaponGrenadeLauncher");
    return SNEW cObjEntityWeaponGrenadeLauncer;
    UNGUARD;
}

cObjEntityWeaponGrenadeLauncer::cObjEntityWeaponGrenadeLauncer()
{
    // The shotgun's shell stack, slug object and slug values stay; its own shot uses none.
    tWeaponStyle& p = *m_pri;
    // Must come before the lines below, which raise the loaded count from 1 to the full clip of 6,
    // set a firing interval and turn automatic fire on.
    LauncherRecord(p, 60, 6, 2.0f, 5.0f, 2.4f);
    p.m_loaded = 6;
    p.m_raysPerRound = 1;
    p.m_fireInterval = 0.5f;
    p.m_autoAvailable = 1;
    m_modPri = 3;
    m_modSec = 1;
    m_hasArm = 0;
    m_hasBombs = 1;
    m_effectiveRange = 20.0f;
    m_muzzleVelocity = 350.0f;
    m_nWeaponZoomMode = 11;
    m_fWeaponZoomFactorMax = 0.2f;
    m_bWeaponZoomAuto = 1;
    m_fCapsMoveFactor = 7.5f;
    m_fCapsRecovery = 6.0f;
    m_fCapsMoving = 4.5f;
    // Also clears the secondary slot if it held the same object as the primary one.
    ReplaceReserve(this, CreatecObjAmmo40G());
    if (m_priAmmo)
        m_priAmmo->m_bulletT = 60;
    SetOwnedText(m_weaponFile1ST, "objects/weapons/grenadelauncher/st.model");
    // This class does not derive from the rocket launcher, so it has to make its own list.
    m_bombs = NewLaunchList();
    CalcTotalAmmo();
}

cObjEntityWeaponGrenadeLauncer::~cObjEntityWeaponGrenadeLauncer()
{
    GUARD("cObjEntityWeaponGrenadeLauncer::~cObjEntityWeaponGrenadeLauncer");
    ReleaseLaunchList(m_bombs);
    UNGUARD;
}

cEntityReplicator* cObjEntityWeaponGrenadeLauncer::GetReplicator()
{
    return &s_replicator;
}

void cObjEntityWeaponGrenadeLauncer::DumpKeys(FILE* file)
{
    GUARD("cObjEntityWeaponGrenadeLauncer::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

int cObjEntityWeaponGrenadeLauncer::ParseKey(const char* key, const char* value)
{
    GUARD("cObjEntityWeaponGrenadeLauncer::ParseKey");
    return cObjEntityWeapon::ParseKey(key, value);
    UNGUARD;
}

void cObjEntityWeaponGrenadeLauncer::Precache()
{
    GUARD("cObjEntityWeaponGrenadeLauncer::Precache");
    // The position in the array decides the use of each sound, so the null entries must stay to
    // keep the last two in place. Entries 1 and 2 share one file.
    static const char* const kSounds[7] = {"W\\gl_f.wav", "W\\gl_l1.wav", "W\\gl_l1.wav", nullptr,
                                           nullptr,       "W\\gl_l2.wav", "W\\gl_l3.wav"};
    RegisterShotgunSounds(kSounds);
    UNGUARD;
}

void cObjEntityWeaponGrenadeLauncer::Spawn()
{
    GUARD("cObjEntityWeaponGrenadeLauncer::Spawn");
    cObjEntityWeapon::Spawn();
    // Renewed after the base Spawn, in the same order as in the rocket launcher.
    RenewLaunchList(m_bombs);
    UNGUARD;
}

int cObjEntityWeaponGrenadeLauncer::Open(const char*)
{
    GUARD("cObjEntityWeaponGrenadeLauncer::Open");
    return cObjEntityWeapon::Open("objects/weapons/grenadelauncher/rd.model");
    UNGUARD;
}

void cObjEntityWeaponGrenadeLauncer::SetObjParent(cObjEntity* parent)
{
    GUARD("cObjEntityWeaponGrenadeLauncer::SetObjParent");
    cObjEntityWeaponM590::SetObjParent(parent);
    // The shotgun base sets the parent first, so the grenades are updated with the new holder in
    // place.
    RecreditLaunchList(m_bombs);
    UNGUARD;
}

void cObjEntityWeaponGrenadeLauncer::RemoveBomb(cObjEntity* object)
{
    GUARD("cObjEntityWeaponGrenadeLauncer::RemoveBomb");
    ForgetFromLaunchList(m_bombs, object);
    UNGUARD;
}

void cObjEntityWeaponGrenadeLauncer::PrimaryEffects()
{
    GUARD("cObjEntityWeaponGrenadeLauncer::PrimaryEffects");
    cObjEntity* holder = m_parent;
    if (!holder)
        return;
    m_lastPrimary = 1;
    tWeaponStyle& p = *m_pri;
    // At least one round is charged, even if m_ammoPerShot were 0. A normal shot takes 6 loaded
    // rounds to 5.
    const int n = std::max(1, p.m_ammoPerShot);
    p.m_loaded = std::max(0, p.m_loaded - n);
    // One ray per round times one round gives a single grenade; raising either value would fire
    // several at once.
    const int count = p.m_raysPerRound * n;
    AddRecoil(1, 1);
    const cVector3 f = ShotAnglesToForward(holder->m_angle);
    float carrier = 0.0f;
    // The holder's speed along the line of fire is added to the launch. Moving at (3, 0, 4) and
    // aiming along (0, 0, 1) gives 4, and backing away gives a negative value. Without a physics
    // body it stays 0.
    if (holder->m_physModel && holder->m_physModel->m_body)
        carrier = DotProduct(f, holder->m_physModel->m_body->m_linVel);
    for (int i = 0; i < count; ++i)
    {
        cVector3 gun;
        holder->GetGunPos(gun);
        cObjEntityGrenade* grenade =
            dynamic_cast<cObjEntityGrenade*>(CreateInWorld("grenade_g40", holder));
        // One failed grenade does not stop the others, and the rounds were already paid above.
        if (!grenade)
            continue;
        // The type is set before Spawn, so it is known while the grenade spawns.
        grenade->SetType(1);
        grenade->Spawn();
        grenade->SetObjParent(this);
        // A refused grenade has been released, so the loop must go on without touching it again.
        if (!AddToWorld(grenade, holder))
            continue;
        // Done only after the world has accepted the grenade; its physics model, if present, is
        // turned to the view right after.
        grenade->Init(gun, holder->m_angle, carrier, kLaunchSpeed);
        if (grenade->m_physModel)
        {
            grenade->m_physModel->SetOrientation2(ShotAnglesToMatrix(holder->m_angle));
            grenade->m_physModel->SetState();
        }
        grenade->TransferProperties();
        if (!m_bombs)
            m_bombs = NewLaunchList();
        // Only grenades that joined the world reach the list, which RemoveBomb later shortens.
        m_bombs->Insert(grenade);
    }
    UNGUARD;
}
