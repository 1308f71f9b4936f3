/*
 * Gives hand weapons their common behaviour: a state word driven by animation progress, ammunition
 * counts, sounds, zoom and saving. An action such as Reload, Aim or Holster plays an animation and
 * sets m_state; UpdateRet, run from Update, watches GetProgress and moves on to the next state
 * once it reaches 1. When a reload ends, rounds pass from the reserve objects (m_priAmmo,
 * m_secAmmo) into the loaded counts of the fire records (m_pri, m_sec). The constructor allocates
 * m_pri, and much of the code reads it without a test, whereas m_sec, the reserves and m_parent
 * may be null.
 */
#include "objects/weapon/EntityWeapon.h"

#include "entity/SaveLoad.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/math/Matrix4.h"
#include "model/AnimControl.h"
#include "model/Bone.h"
#include "model/MeshModel.h"
#include "model/ModelData.h"
#include "objects/EntityServer.h"
#include "objects/character/Character.h"
#include "objects/weapon/Shooting.h"

#include <cmath>
#include <cstring>

cEntityReplicator cObjEntityWeapon::s_replicator = {
    "cObjEntityWeapon",
    static_cast<int32_t>(sizeof(cObjEntityWeapon)),
    "weapon_entity",
    -1,
    nullptr,
    nullptr,
    1,
    0xFF0000,
    "weapon entity",
    "",
};

cEntityClassKeys cObjEntityWeapon::s_classKeys(&cObjEntityWeapon::s_replicator,
                                               &cObjEntityItem::s_classKeys, 1.0f, 1.0f, 1.0f,
                                               -1.0f, -1.0f, -1.0f);

// The record goes into the save table as one block of sizeof(tWeaponStyle), so a moved field would
// change what a saved file means. These offsets stop the build when that happens.
static_assert(offsetof(tWeaponStyle, m_loaded) == 4 &&
              offsetof(tWeaponStyle, m_refirePoint) == 32 &&
              offsetof(tWeaponStyle, m_reserved0) == 60 &&
              offsetof(tWeaponStyle, m_recoilStrength) == 64 &&
              offsetof(tWeaponStyle, m_burstLength) == 72 &&
              offsetof(tWeaponStyle, m_spread) == 76 && offsetof(tWeaponStyle, m_reserved1) == 80);

// Save, Load and EnumEntities all work from this one table. The count after it is kept by hand and
// includes the repeated nOldZoomMode; the static_assert catches a mismatch.
SAVE_TABLE_BEGIN
const tSaveVar cObjEntityWeapon::s_saveTable[] = {
    SAVE_VAR(SAVE_INT, cObjEntityWeapon, m_animationIndex, 1, 4),
    SAVE_VAR(SAVE_STRING, cObjEntityWeapon, m_weaponName, 1, 4),
    SAVE_VAR(SAVE_STRING, cObjEntityWeapon, m_weaponFile1ST, 1, 4),
    SAVE_VAR(SAVE_RECORD, cObjEntityWeapon, m_pri, 1, sizeof(tWeaponStyle)),
    SAVE_VAR(SAVE_RECORD, cObjEntityWeapon, m_sec, 1, sizeof(tWeaponStyle)),
    SAVE_VAR(SAVE_ENTITIES, cObjEntityWeapon, m_priAmmo, 1, 4),
    SAVE_VAR(SAVE_ENTITIES, cObjEntityWeapon, m_secAmmo, 1, 4),
    SAVE_VAR(SAVE_BOOL, cObjEntityWeapon, m_fPrimary, 1, 4),
    SAVE_VAR(SAVE_BOOL, cObjEntityWeapon, m_fSecondary, 1, 4),
    SAVE_VAR(SAVE_BOOL, cObjEntityWeapon, m_hasArm, 1, 4),
    SAVE_VAR(SAVE_BOOL, cObjEntityWeapon, m_secAct, 1, 4),
    SAVE_VAR(SAVE_BOOL, cObjEntityWeapon, m_sameAmmo, 1, 4),
    SAVE_VAR(SAVE_BITS, cObjEntityWeapon, m_state, 1, 4),
    SAVE_VAR(SAVE_BOOL, cObjEntityWeapon, m_shoot, 1, 4),
    SAVE_VAR(SAVE_BOOL, cObjEntityWeapon, m_finished, 1, 4),
    SAVE_VAR(SAVE_BOOL, cObjEntityWeapon, m_restart, 1, 4),
    SAVE_VAR(SAVE_FLOAT, cObjEntityWeapon, m_recAngle, 1, 4),
    SAVE_VAR(SAVE_FLOAT, cObjEntityWeapon, m_recEffectX, 1, 4),
    SAVE_VAR(SAVE_FLOAT, cObjEntityWeapon, m_recEffectY, 1, 4),
    SAVE_VAR(SAVE_FLOAT, cObjEntityWeapon, m_recAngleX, 1, 4),
    SAVE_VAR(SAVE_FLOAT, cObjEntityWeapon, m_recAngleY, 1, 4),
    SAVE_VAR(SAVE_FLOAT, cObjEntityWeapon, m_deltaFire, 1, 4),
    SAVE_VAR(SAVE_FLOAT, cObjEntityWeapon, m_retAngleVX, 1, 4),
    SAVE_VAR(SAVE_FLOAT, cObjEntityWeapon, m_retAngleVY, 1, 4),
    SAVE_VAR(SAVE_FLOAT, cObjEntityWeapon, m_spreadRecoilFactor, 1, 4),
    SAVE_VAR(SAVE_UINT8, cObjEntityWeapon, rnd, 1, 1),
    SAVE_VAR(SAVE_UINT8, cObjEntityWeapon, m_modPri, 1, 1),
    SAVE_VAR(SAVE_UINT8, cObjEntityWeapon, m_modSec, 1, 1),
    SAVE_VAR(SAVE_INT, cObjEntityWeapon, m_priCount, 1, 4),
    SAVE_VAR(SAVE_INT, cObjEntityWeapon, m_secCount, 1, 4),
    SAVE_VAR(SAVE_RAW, cObjEntityWeapon, m_loopSoundIndex, 1, 4),
    SAVE_VAR(SAVE_RAW, cObjEntityWeapon, m_loop2SoundIndex, 1, 4),
    SAVE_VAR(SAVE_RAW, cObjEntityWeapon, m_endSoundIndex, 1, 4),
    SAVE_VAR(SAVE_RAW, cObjEntityWeapon, m_reloadSoundIndex, 1, 4),
    SAVE_VAR(SAVE_RAW, cObjEntityWeapon, m_reloadEmptySoundIndex, 1, 4),
    SAVE_VAR(SAVE_RAW, cObjEntityWeapon, m_changeSoundIndex, 1, 4),
    SAVE_VAR(SAVE_RAW, cObjEntityWeapon, m_reloadChargeSoundIndex, 1, 4),
    SAVE_VAR(SAVE_RAW, cObjEntityWeapon, m_drySoundIndex, 1, 4),
    SAVE_VAR(SAVE_RAW, cObjEntityWeapon, m_loopSoundId, 1, 4),
    SAVE_VAR(SAVE_INT, cObjEntityWeapon, m_shootSoundType, 1, 4),
    SAVE_VAR(SAVE_INT, cObjEntityWeapon, m_totalAmmo, 1, 4),
    SAVE_VAR(SAVE_FLOAT, cObjEntityWeapon, m_muzzleVelocity, 1, 4),
    SAVE_VAR(SAVE_BOOL, cObjEntityWeapon, m_priRel, 1, 4),
    SAVE_VAR(SAVE_BOOL, cObjEntityWeapon, m_secRel, 1, 4),
    SAVE_VAR(SAVE_VECTOR, cObjEntityWeapon, m_lPos, 1, 12),
    SAVE_VAR(SAVE_BOOL, cObjEntityWeapon, m_bStoppedByReload, 1, 4),
    SAVE_VAR(SAVE_BOOL, cObjEntityWeapon, m_lastPrimary, 1, 4),
    SAVE_VAR(SAVE_BONE, cObjEntityWeapon, m_flame, 1, 4),
    SAVE_VAR(SAVE_BONE, cObjEntityWeapon, m_chamber, 1, 4),
    SAVE_VAR(SAVE_BONE, cObjEntityWeapon, m_camera, 1, 4),
    SAVE_VAR(SAVE_BONE, cObjEntityWeapon, m_neck, 1, 4),
    SAVE_VAR(SAVE_INT8, cObjEntityWeapon, m_nWeaponZoomMode, 1, 1),
    SAVE_VAR(SAVE_FLOAT, cObjEntityWeapon, m_fWeaponZoomFactorMax, 1, 4),
    SAVE_VAR(SAVE_BOOL, cObjEntityWeapon, m_bWeaponZoomAuto, 1, 4),
    SAVE_VAR(SAVE_BOOL, cObjEntityWeapon, bIsZoomed, 1, 4),
    SAVE_VAR(SAVE_FLOAT, cObjEntityWeapon, fZoomFactor, 1, 4),
    SAVE_VAR(SAVE_INT8, cObjEntityWeapon, nZoomMode, 1, 1),
    SAVE_VAR(SAVE_BOOL, cObjEntityWeapon, bOldKey, 1, 4),
    SAVE_VAR(SAVE_BOOL, cObjEntityWeapon, bIsHolding, 1, 4),
    SAVE_VAR(SAVE_INT8, cObjEntityWeapon, nOldZoomMode, 1, 1),
    SAVE_VAR(SAVE_FLOAT, cObjEntityWeapon, fOldZoomFactor, 1, 4),
    SAVE_VAR(SAVE_BOOL, cObjEntityWeapon, bWeaponReload, 1, 4),
    SAVE_VAR(SAVE_BOOL, cObjEntityWeapon, bPlayerRun, 1, 4),
    SAVE_VAR(SAVE_FLOAT, cObjEntityWeapon, m_spreadFactor, 1, 4),
    SAVE_VAR(SAVE_BOOL, cObjEntityWeapon, m_hasBombs, 1, 4),
    SAVE_VAR(SAVE_BOOL, cObjEntityWeapon, m_hasTraces, 1, 4),
    SAVE_VAR(SAVE_FLOAT, cObjEntityWeapon, m_effectiveRange, 1, 4),
    // Saved twice, as the files have it.
    SAVE_VAR(SAVE_INT8, cObjEntityWeapon, nOldZoomMode, 1, 1),
};
SAVE_TABLE_END
const int cObjEntityWeapon::s_saveTableCount = 68;
static_assert(sizeof(cObjEntityWeapon::s_saveTable) / sizeof(tSaveVar) == 68);

namespace
{
// The animation progress of a bone without animation: finished.
constexpr float kFinishedProgress = 100000000.0f;

cObjEntityModel* HolderModel(cObjEntity* holder)
{
    return dynamic_cast<cObjEntityModel*>(holder);
}
} // namespace

// Null for a null holder, for one that is not a model entity and for one without a model, so
// callers need just one test.
cBone* cObjEntityWeapon::HolderTreeOf(cObjEntity* holder)
{
    cObjEntityModel* model = HolderModel(holder);
    return model && model->m_model ? model->m_model->GetModel() : nullptr;
}

cObjEntity* CreatecObjEntityWeapon()
{
    GUARD("CreatecObjEntityWeapon");
    return SNEW cObjEntityWeapon;
    UNGUARD;
}

cObjEntityWeapon::cObjEntityWeapon()
{
    GUARD("cObjEntityWeapon::cObjEntityWeapon");
    // The record is raw memory, zeroed here and later copied by plain assignment, so tWeaponStyle
    // has to remain plain data without constructors. SetStyle allocates m_sec in the same way, and
    // the destructor frees both.
    m_pri = static_cast<tWeaponStyle*>(SMALLOC(sizeof(tWeaponStyle)));
    memset(m_pri, 0, sizeof(tWeaponStyle));
    m_pri->m_ammoType = kAmmoTypeNone;
    m_pri->m_raysPerRound = 1;
    m_priAmmo = SNEW cObjEntityAmmo;
    // m_own marks a reserve that this weapon must release, in the destructor or when
    // SetPrimaryAmmo replaces it.
    m_priAmmo->m_own = 1;
    m_priAmmo->m_ammo = 0;
    m_priAmmo->m_maxAmmo = 0;
    m_pickable = 1;
    m_animIndex = 255;
    m_parent = nullptr;
    UNGUARD;
}

cObjEntityWeapon::~cObjEntityWeapon()
{
    GUARD("cObjEntityWeapon::~cObjEntityWeapon");
    if (m_pri)
        SFREE(m_pri);
    m_pri = nullptr;
    if (m_sec)
        SFREE(m_sec);
    m_sec = nullptr;
    // Both slots may hold the same reserve. Clearing the secondary one before the release keeps
    // the test further down from releasing the object a second time. A reserve without m_own is
    // left to whoever owns it.
    if (m_priAmmo && m_priAmmo->m_own)
    {
        if (m_secAmmo == m_priAmmo)
            m_secAmmo = nullptr;
        m_priAmmo->InternalRelease();
    }
    m_priAmmo = nullptr;
    if (m_secAmmo && m_secAmmo->m_own)
        m_secAmmo->InternalRelease();
    m_secAmmo = nullptr;
    if (m_weaponName)
        SFREE(m_weaponName);
    if (m_weaponFile1ST)
        SFREE(m_weaponFile1ST);
    m_weaponName = m_weaponFile1ST = nullptr;
    // An id of -1 means that no sound is held.
    if (m_loopSoundId != -1 && g_entityServer)
        g_entityServer->svStopSound(m_loopSoundId);
    UNGUARD;
}

cEntityReplicator* cObjEntityWeapon::GetReplicator()
{
    return &s_replicator;
}

void cObjEntityWeapon::DumpKeys(FILE* file)
{
    GUARD("cObjEntityWeapon::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

int cObjEntityWeapon::ParseKey(const char* key, const char* value)
{
    GUARD("cObjEntityWeapon::ParseKey");
    return cObjEntityItem::ParseKey(key, value);
    UNGUARD;
}

int cObjEntityWeapon::Load(FILE* file)
{
    GUARD("cObjEntityWeapon::Load");
    if (!cObjEntityItem::Load(file))
        return 0;
    // A reserve both fires share (the grenade's) is written once, in the primary slot (see
    // Save): the field load gives it back through that slot alone and the share is made again
    // afterwards. A file that holds a second reserve after all keeps it as the secondary's own.
    const bool shared = m_secAmmo && m_secAmmo == m_priAmmo;
    if (shared)
        m_secAmmo = nullptr;
    // A pointer that differs from these after the load came from the file, which is how ownLoaded
    // tells a new reserve from the one already here.
    const cObjEntityAmmo* before[2] = {m_priAmmo, m_secAmmo};
    // Whatever a (damaged) file says, a reserve read here belongs to this weapon alone: owned,
    // or nothing would give it back.
    auto ownLoaded = [&]
    {
        if (m_priAmmo && m_priAmmo != before[0])
            m_priAmmo->m_own = 1;
        if (m_secAmmo && m_secAmmo != before[1])
            m_secAmmo->m_own = 1;
    };
    int ok = 0;
    // The ownership marks are set on both ways out, because a load that throws may already have
    // stored a new reserve, which the destructor must then release.
    try
    {
        ok = LoadFields(file, "cObjEntityWeapon", this, s_saveTable, s_saveTableCount);
    }
    catch (...)
    {
        ownLoaded();
        throw;
    }
    ownLoaded();
    if (shared && !m_secAmmo)
        m_secAmmo = m_priAmmo;
    return ok;
    UNGUARD;
}

int cObjEntityWeapon::Save(FILE* file)
{
    GUARD("cObjEntityWeapon::Save");
    if (!cObjEntityItem::Save(file))
        return 0;
    // A shared reserve is written once: a load would otherwise make two of it.
    cObjEntityAmmo* const secondary = m_secAmmo;
    if (m_secAmmo == m_priAmmo)
        m_secAmmo = nullptr;
    int ok = 0;
    // The secondary slot may be null during the write. It is restored on both ways out, or a
    // failed save would leave the live weapon without its secondary reserve.
    try
    {
        ok = SaveFields(file, "cObjEntityWeapon", this, s_saveTable, s_saveTableCount);
    }
    catch (...)
    {
        m_secAmmo = secondary;
        throw;
    }
    m_secAmmo = secondary;
    return ok;
    UNGUARD;
}

void cObjEntityWeapon::EnumEntities(cList<cObjEntity*>* list)
{
    GUARD("cObjEntityWeapon::EnumEntities");
    cObjEntityItem::EnumEntities(list);
    ::EnumEntities(list, this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

void cObjEntityWeapon::Draw()
{
    GUARD("cObjEntityWeapon::Draw");
    cObjEntityModel::Draw();
    UNGUARD;
}

// The result of UpdateRet is dropped here; the end of a holster, which it reports as 1, can still
// be seen in m_change.
void cObjEntityWeapon::Update(float frameTime)
{
    GUARD("cObjEntityWeapon::Update");
    UpdateRet(frameTime);
    cObjEntityItem::Update(frameTime);
    UNGUARD;
}

void cObjEntityWeapon::Precache() {}

// The empty name passed to Open leaves the choice of model to a derived class that overrides it.
void cObjEntityWeapon::Spawn()
{
    GUARD("cObjEntityWeapon::Spawn");
    Precache();
    Open("");
    SetID();
    SetItemType();
    ResetZoom();
    // Set after Open, which ends in SetIdle and may have started the idle animation.
    cObjEntityModel::SetAnim("drop");
    if (m_priAmmo)
        m_priAmmo->Spawn();
    // A reserve shared by both fires would otherwise be spawned twice.
    if (m_secAmmo && m_secAmmo != m_priAmmo)
        m_secAmmo->Spawn();
    UNGUARD;
}

// Damage comes from the reserve of the fire used last, as m_lastPrimary records it; without that
// reserve the answer is 0.
float cObjEntityWeapon::GetInflictedDamageAmount(int zone, int armor, float speed)
{
    cObjEntityAmmo* ammo = m_lastPrimary ? m_priAmmo : m_secAmmo;
    return ammo ? ammo->BulletDamage(zone, armor, speed) : 0.0f;
}

float cObjEntityWeapon::GetSpeedLoss(int zone, int material, int armor, float speed,
                                     float thickness)
{
    return m_priAmmo ? m_priAmmo->BulletSpeedLoss(zone, material, armor, speed, thickness) : 0.0f;
}

int cObjEntityWeapon::GetInflictedDamageType()
{
    cObjEntityAmmo* ammo = m_lastPrimary ? m_priAmmo : m_secAmmo;
    return ammo ? ammo->GetInflictedDamageType() : m_nInflictedDamageType;
}

float cObjEntityWeapon::GetDamageRange()
{
    cObjEntityAmmo* ammo = m_lastPrimary ? m_priAmmo : m_secAmmo;
    return ammo ? ammo->GetDamageRange() : 0.0f;
}

void cObjEntityWeapon::InisPhysics()
{
    GUARD("cObjEntityWeapon::InisPhysics");
    m_angle.Set(0.0f, 0.0f, 0.0f);
    cObjEntityItem::InisPhysics();
    UNGUARD;
}

void cObjEntityWeapon::SetObjParent(cObjEntity* parent)
{
    GUARD("cObjEntityWeapon::SetObjParent");
    m_parent = parent;
    // The progress source follows every change of holder: a bone of an earlier holder may be
    // gone with it.
    cBone* tree = HolderTreeOf(parent);
    m_neck = tree ? tree->FindBone("Bip01_Neck") : nullptr;
    UNGUARD;
}

// Aim and zoom belong to the holder, so after the base's drop the spread factor returns to 1, the
// aiming value to 0 and an active zoom is ended.
void cObjEntityWeapon::Drop()
{
    GUARD("cObjEntityWeapon::Drop");
    cObjEntityItem::Drop();
    SetSpreadFactor(1.0f);
    m_fAimingCaps = 0.0f;
    if (bIsZoomed)
        ResetZoom();
    if (m_loopSoundId != -1 && g_entityServer)
        g_entityServer->svStopLoopingSound(m_loopSoundId);
    UNGUARD;
}

void cObjEntityWeapon::SetID()
{
    GUARD("cObjEntityWeapon::SetID");
    cObjEntityItem::SetID();
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Animation, progress and sounds.

int cObjEntityWeapon::PlayAnim(const char* name)
{
    GUARD("cObjEntityWeapon::PlayAnim");
    // While the weapon is held, its own model supplies the clip and the speed, but the holder's
    // bone tree plays it. With a holder the answer is 1 even when no clip was found. A weapon
    // without a holder animates its own model.
    if (m_parent)
    {
        cBone* tree = HolderTreeOf(m_parent);
        if (tree && m_model)
        {
            // The name is looked up once: an automatic weapon plays its shot every few frames.
            const int index = m_model->GetAnimIndex(name);
            if (cAnimSet* set = m_model->GetAnimByIndex(index))
            {
                tree->SetAnimation(set, 1, 0.0f, m_model->GetAnimSpeedByIndex(index));
                m_model->SetAnimByIndex(index);
                m_animIndex = index | 0x80;
            }
        }
        return 1;
    }
    return m_model ? m_model->SetWeaponAnim(name) : 0;
    UNGUARD;
}

// A result of 1 or more means finished. With a holder the neck bone is the clock, since PlayAnim
// put the clip on the holder's tree; without a holder or a neck bone it is the root of the
// weapon's own model. With no bone at all the huge constant is returned, so a state that waits for
// 1 ends at the next update and does not hang.
float cObjEntityWeapon::GetProgress()
{
    if (m_parent && m_neck)
        return m_neck->GetAnimationStatus();
    cBone* root = m_model ? m_model->GetModel() : nullptr;
    return root ? root->GetAnimationStatus() : kFinishedProgress;
}

cVector3 cObjEntityWeapon::SoundPos() const
{
    return m_parent ? cVector3(m_parent->m_pos.x, m_parent->m_pos.y + 1.5f, m_parent->m_pos.z)
                    : m_pos;
}

// Ends the zoom for the length of a reload and keeps its values for RestoreZoomAfterReload.
// bWeaponReload makes a second call do nothing, and bIsHolding says that a zoom is waiting to come
// back, so the kept values are not overwritten. They are copied before ResetZoom, which ends the
// zoom they describe.
void cObjEntityWeapon::SuspendZoomForReload()
{
    if (bWeaponReload)
        return;
    bWeaponReload = 1;
    if (!bIsHolding && bIsZoomed)
    {
        bIsHolding = 1;
        nOldZoomMode = nZoomMode;
        fOldZoomFactor = fZoomFactor;
        ResetZoom();
    }
}

void cObjEntityWeapon::RestoreZoomAfterReload()
{
    if (!bWeaponReload)
        return;
    bWeaponReload = 0;
    // The zoom returns when one was put by, none has been switched on since and the player is not
    // running. While the player runs, bIsHolding stays set.
    if (bIsHolding && !bIsZoomed && !bPlayerRun)
    {
        bIsHolding = 0;
        bIsZoomed = 1;
        nZoomMode = m_nWeaponZoomMode;
        // An automatic zoom gets its old factor back; another kind starts at half its maximum, so
        // a maximum of 8 gives 4.
        fZoomFactor = m_bWeaponZoomAuto ? fOldZoomFactor : m_fWeaponZoomFactorMax * 0.5f;
    }
}

// Moves the smallest of the amount asked, the reserve and the free room into the record. A charged
// record that is not charged by default holds one shot more than its clip. Example: clip 30, 5
// loaded, charged, 1 per shot, amount 30, reserve 100. The capacity is 31 and the room 26, so 31
// end up loaded and 74 stay in reserve.
void cObjEntityWeapon::FillRecord(tWeaponStyle* record, cObjEntityAmmo* reserve, int amount)
{
    if (!record || !reserve)
        return;
    int n = amount < reserve->m_ammo ? amount : reserve->m_ammo;
    int capacity = record->m_clipSize;
    if (record->m_charged && !record->m_chargedByDefault)
        capacity += record->m_ammoPerShot;
    if (n > capacity - record->m_loaded)
        n = capacity - record->m_loaded;
    // A record loaded beyond its capacity gives a negative number here, which would otherwise
    // carry rounds back into the reserve.
    if (n < 0)
        n = 0;
    record->m_loaded += n;
    reserve->m_ammo -= n;
}

// The weapon has one sound slot, m_loopSoundId, so a new sound first stops the one before it; a
// reload sound therefore ends a firing loop. Without a holder or a server the answer is 0 and the
// slot is left as it was.
int cObjEntityWeapon::PlaySound(int sound, const cVector3& position, int volume, int loop, int kind)
{
    GUARD("cObjEntityWeapon::PlaySound");
    if (!m_parent || !g_entityServer)
        return 0;
    if (m_loopSoundId != -1)
        g_entityServer->svStopLoopingSound(m_loopSoundId);
    m_loopSoundId = -1;
    m_loopSoundId = g_entityServer->SvSendPlaySound(sound, m_parent->m_id, position, uint8_t(volume),
                                              uint8_t(loop), kind);
    return m_loopSoundId;
    UNGUARD;
}

void cObjEntityWeapon::StopSound()
{
    GUARD("cObjEntityWeapon::StopSound");
    if (m_loopSoundId != -1)
    {
        if (g_entityServer)
            g_entityServer->svStopLoopingSound(m_loopSoundId);
        m_loopSoundId = -1;
    }
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The state word.

uint32_t cObjEntityWeapon::GetState()
{
    return m_state;
}

void cObjEntityWeapon::SetMatrix(const cMatrix4* matrix)
{
    GUARD("cObjEntityWeapon::SetMatrix");
    if (!matrix)
        return;
    // Row 2 is the forward axis and row 1 the up axis. A forward axis of (1, 0, 0) gives yaw 90
    // and pitch 0; one pointing straight down gives pitch 90, so positive pitch looks down. The
    // factor 57.295776 turns radians into degrees.
    const cVector3 f = matrix->GetRow(2), u = matrix->GetRow(1);
    const float yaw = atan2f(f.x, f.z);
    const float pitch = atan2f(-f.y, sqrtf(f.x * f.x + f.z * f.z));
    // The up axis taken into the frame of that yaw and pitch gives the roll.
    const cMatrix3 frame = ShotAnglesToMatrix(cVector3(pitch * 57.295776f, yaw * 57.295776f, 0.0f));
    const float ux = DotProduct(u, frame.GetRow(0)), uy = DotProduct(u, frame.GetRow(1));
    const float roll = atan2f(-ux, uy);
    const cVector3 angles(pitch * 57.295776f, yaw * 57.295776f, roll * 57.295776f);
    cObjEntityModel* holder = HolderModel(m_parent);
    // The pose goes to the root bone of the holder's model, and to the weapon's own root when
    // there is no holder model.
    cBone* root = holder && holder->m_model ? holder->m_model->GetModel()
                                            : (m_model ? m_model->GetModel() : nullptr);
    if (!root)
        return;
    root->SetPos(matrix->GetTranslation());
    root->SetRot(ShotAnglesToMatrix(angles));
    UNGUARD;
}

// Reads the camera bone's transform as a position and as angles in degrees, worked out as in
// SetMatrix. Either output may be null. The answer is 0, with the outputs untouched, when there is
// no camera bone or no transform.
int cObjEntityWeapon::GetCamera(cVector3* position, cVector3* angles, const cMatrix4* matrix)
{
    GUARD("cObjEntityWeapon::GetCamera");
    // The model is moved before the camera bone is read, so the result belongs to the new pose.
    if (matrix)
        SetMatrix(matrix);
    if (!m_camera)
        return 0;
    const cMatrix4* tm = m_camera->GetTM(GetGlobalTime());
    if (!tm)
        return 0;
    if (position)
        *position = tm->GetTranslation();
    if (angles)
    {
        const cVector3 f = tm->GetRow(2), u = tm->GetRow(1);
        const float yaw = atan2f(f.x, f.z);
        const float pitch = atan2f(-f.y, sqrtf(f.x * f.x + f.z * f.z));
        const cMatrix3 frame =
            ShotAnglesToMatrix(cVector3(pitch * 57.295776f, yaw * 57.295776f, 0.0f));
        const float roll = atan2f(-DotProduct(u, frame.GetRow(0)), DotProduct(u, frame.GetRow(1)));
        angles->Set(pitch * 57.295776f, yaw * 57.295776f, roll * 57.295776f);
    }
    return 1;
    UNGUARD;
}

int cObjEntityWeapon::Open(const char* fileName)
{
    GUARD("cObjEntityWeapon::Open");
    // A weapon whose model does not load goes on without one.
    TryLoadModel(fileName);
    // Looked up again after the load, because bone pointers belong to the model they were found
    // in.
    InitBones();
    char* copy = nullptr;
    if (fileName)
    {
        const size_t length = strlen(fileName);
        // The new name is copied before the old one is freed, so a caller may pass m_weaponName
        // itself.
        copy = static_cast<char*>(SMALLOC(length + 1));
        memcpy(copy, fileName, length + 1);
    }
    if (m_weaponName)
        SFREE(m_weaponName);
    m_weaponName = copy;
    // This is SetIdle's answer: 0 says that the weapon was idle already, not that the model failed
    // to load.
    return SetIdle();
    UNGUARD;
}

void cObjEntityWeapon::InitBones()
{
    GUARD("cObjEntityWeapon::InitBones");
    m_chamber = GetBone("ChamberExhaust");
    m_flame = GetBone("Flame");
    m_fPrimary = m_fSecondary = 0;
    UNGUARD;
}

// Marks the weapon charged at once, before the arming animation has run. Without such an animation
// (m_hasArm 0) it goes straight to idle; otherwise UpdateRet ends the CHARGE state.
int cObjEntityWeapon::Charge()
{
    GUARD("cObjEntityWeapon::Charge");
    m_pri->m_charged = 1;
    if (!m_hasArm)
        SetIdle();
    else
    {
        PlayAnim("arm");
        m_state = WEAPON_STATE_CHARGE;
    }
    if (m_sec)
        m_sec->m_charged = 1;
    return 1;
    UNGUARD;
}

// Refused while a holster is running, so the animation does not start over. Overwriting m_state
// abandons a reload in progress: rounds move when a reload ends, so none are gained.
int cObjEntityWeapon::Holster()
{
    GUARD("cObjEntityWeapon::Holster");
    if (m_state & WEAPON_STATE_HOLSTER)
        return 0;
    PlayAnim("holster");
    m_state = WEAPON_STATE_HOLSTER;
    StopPrimary(0);
    m_fSecondary = 0;
    // Forgets a zoom put by for a reload, so it does not come back after the weapon has been put
    // away.
    bIsHolding = 0;
    if (bIsZoomed)
        ResetZoom();
    return 1;
    UNGUARD;
}

int cObjEntityWeapon::Activate(int flag)
{
    GUARD("cObjEntityWeapon::Activate");
    return ActivateWith(flag, true);
    UNGUARD;
}

int cObjEntityWeapon::ActivateWith(int flag, bool armTest)
{
    GUARD("cObjEntityWeapon::ActivateWith");
    // A weapon with an arming animation draws plainly, and UpdateRet may charge it once the draw
    // is over. One without it, loaded but not charged, is charged as part of the draw. With
    // armTest false, m_hasArm has no say in the choice.
    if ((armTest && m_hasArm) || m_pri->m_charged || m_pri->m_chargedByDefault)
        PlayAnim("activate");
    else if (m_pri->m_loaded >= 1)
    {
        PlayAnim("activatearm");
        m_pri->m_charged = 1;
        if (m_parent && g_entityServer)
            g_entityServer->SvSendPlaySound(m_changeSoundIndex, m_parent->m_id, SoundPos(), 100, 0, 7);
    }
    else
        PlayAnim("activate");
    m_state = WEAPON_STATE_ACTIVATE;
    CalcTotalAmmo();
    m_fPrimary = m_fSecondary = 0;
    if (flag)
        m_priRel = m_secRel = 1;
    m_shoot = m_finished = 1;
    return 1;
    UNGUARD;
}

void cObjEntityWeapon::SetRecul(int flag)
{
    m_recoilOn = flag;
}

int cObjEntityWeapon::SmartFire(cObjEntity*, int)
{
    return 0;
}

// Starts a reload; the rounds themselves move in UpdateRet when the animation ends. Even a refused
// call stops the sound, clears the burst count and the primary trigger, and brings the ammunition
// total up to date.
int cObjEntityWeapon::Reload()
{
    GUARD("cObjEntityWeapon::Reload");
    StopSound();
    m_bStoppedByReload = 1;
    m_priCount = 0;
    m_shoot = 1;
    m_fPrimary = 0;
    CalcTotalAmmo();
    if (cObjCharacter* holder = dynamic_cast<cObjCharacter*>(m_parent))
    {
        // Asks the holder for ammunition before the tests below, because they look at the weapon's
        // own reserves and not at what the holder carries.
        if (m_priAmmo && m_priAmmo->m_ammo < m_pri->m_clipSize)
            holder->MoveAmmo(m_priAmmo->m_bulletT);
        if (m_sec && m_secAmmo)
            holder->MoveAmmo(m_secAmmo->m_bulletT);
        CalcTotalAmmo();
    }
    // A reload needs a round in reserve and room in the record. Without m_chargedByDefault one
    // round above the clip is allowed: with a clip of 30, 30 loaded still passes and 31 does not.
    // With the flag, 30 is already full.
    auto canReload = [](const tWeaponStyle* record, const cObjEntityAmmo* reserve)
    {
        return record && reserve && reserve->m_ammo >= 1 &&
               record->m_loaded < record->m_clipSize + (record->m_chargedByDefault ? 0 : 1);
    };
    if (!canReload(m_pri, m_priAmmo) && !canReload(m_sec, m_secAmmo))
        return 0;
    if (!(m_state & (WEAPON_STATE_AIMING | WEAPON_STATE_IDLE)))
        return 0;
    if (m_state & WEAPON_STATE_AIMING)
    {
        // From the aiming state this call just lowers the weapon and still answers 1. The reload
        // itself needs a further call once the weapon is idle.
        UnAim();
        return 1;
    }
    int sound;
    if (m_pri->m_charged)
    {
        PlayAnim("reload");
        sound = m_reloadSoundIndex;
        m_state = WEAPON_STATE_RELOAD;
    }
    else
    {
        PlayAnim("reloadcharge");
        sound = m_reloadEmptySoundIndex;
        m_state = WEAPON_STATE_RELOAD_EMPTY;
    }
    if (m_parent)
        PlaySound(sound, SoundPos(), 100, 0, 7);
    SuspendZoomForReload();
    return 1;
    UNGUARD;
}

// Aiming runs through IDLE, AIM, AIMING, UNAIM and back to IDLE. Aim and UnAim start the two timed
// steps, and UpdateRet finishes them through SetAiming and SetIdle.
int cObjEntityWeapon::Aim()
{
    GUARD("cObjEntityWeapon::Aim");
    if (!(m_state & WEAPON_STATE_IDLE))
        return 0;
    PlayAnim("aim");
    m_state = WEAPON_STATE_AIM;
    return 1;
    UNGUARD;
}

int cObjEntityWeapon::UnAim()
{
    GUARD("cObjEntityWeapon::UnAim");
    if (!(m_state & WEAPON_STATE_AIMING))
        return 0;
    PlayAnim("unaim");
    m_state = WEAPON_STATE_UNAIM;
    return 1;
    UNGUARD;
}

int cObjEntityWeapon::SetAiming()
{
    GUARD("cObjEntityWeapon::SetAiming");
    PlayAnim("aiming");
    m_state = WEAPON_STATE_AIMING;
    return 1;
    UNGUARD;
}

// Answers 0 and does nothing when the weapon is idle already; overrides use that answer to act
// just on the change. In fire mode 2 the sound is stopped as well.
int cObjEntityWeapon::SetIdle()
{
    GUARD("cObjEntityWeapon::SetIdle");
    if (m_state == WEAPON_STATE_IDLE)
        return 0;
    m_finished = 1;
    if (m_modPri == 2)
        StopSound();
    PlayAnim("idle");
    m_state = WEAPON_STATE_IDLE;
    return 1;
    UNGUARD;
}

// The same change without a call to SetIdle, so neither the sound stop nor the extra work of an
// override, such as the laser bomb's reload, takes place.
int cObjEntityWeapon::ForceIdle()
{
    GUARD("cObjEntityWeapon::ForceIdle");
    if (m_state == WEAPON_STATE_IDLE)
        return 0;
    m_finished = 1;
    PlayAnim("idle");
    m_state = WEAPON_STATE_IDLE;
    return 1;
    UNGUARD;
}

// Advances the state machine by one step. Recoil is updated first, whatever the state. Timed
// states wait for progress 1, and a state without a case of its own goes to UpdateFire. The answer
// is 1 in the update that finishes a holster and 0 otherwise.
int cObjEntityWeapon::UpdateRet(float frameTime)
{
    GUARD("cObjEntityWeapon::UpdateRet");
    UpdateRecoil(frameTime);
    const float p = GetProgress();
    switch (m_state)
    {
    case WEAPON_STATE_RELOAD:
    case WEAPON_STATE_RELOAD_EMPTY:
        if (p >= 1.0f)
        {
            // The record is filled before m_charged is set, and that decides the capacity. With a
            // clip of 30, 1 per shot and no charge by default, a reload from an uncharged weapon
            // ends at 30 and one from a charged weapon at 31.
            FillRecord(m_pri, m_priAmmo, m_pri->m_reloadAmount);
            if (m_secAct && m_sec)
            {
                FillRecord(m_sec, m_secAmmo, m_sec->m_reloadAmount);
                m_sec->m_charged = 1;
            }
            m_pri->m_charged = 1;
            CalcTotalAmmo();
            SetIdle();
            m_deltaFire = 0.0f;
            RestoreZoomAfterReload();
        }
        break;
    case WEAPON_STATE_HOLSTER:
        if (p >= 1.0f)
        {
            // Leaving HOLSTER here makes the answer of 1 come once per holster, since PUT_AWAY
            // does nothing in later updates.
            m_state = WEAPON_STATE_PUT_AWAY;
            m_change = 1;
            return 1;
        }
        break;
    case WEAPON_STATE_ACTIVATE:
        if (p >= 1.0f)
        {
            if (m_pri->m_charged)
                SetIdle();
            else if (m_pri->m_ammoPerShot < m_pri->m_loaded)
                Charge();
            else
            {
                // The reload asks for an idle weapon: the draw is over, so it starts from idle
                // (an empty weapon's draw ends in a reload).
                m_state = WEAPON_STATE_IDLE;
                if (!Reload())
                {
                    // Put back because SetIdle returns at once when the state is IDLE; the idle
                    // animation and the work of an override would then be left out.
                    m_state = WEAPON_STATE_ACTIVATE;
                    SetIdle();
                }
            }
            m_deltaFire = 0.0f;
        }
        break;
    case WEAPON_STATE_AIM:
        if (p >= 1.0f)
            SetAiming();
        break;
    case WEAPON_STATE_UNAIM:
        if (p >= 1.0f)
            SetIdle();
        break;
    case WEAPON_STATE_IDLE:
        m_deltaFire = 0.0f;
        break;
    case WEAPON_STATE_CHARGE:
        if (p >= 1.0f)
        {
            m_pri->m_charged = 1;
            if (m_sec)
                m_sec->m_charged = 1;
            SetIdle();
            m_deltaFire = 0.0f;
        }
        break;
    case WEAPON_STATE_PUT_AWAY:
    // Resting states: they last until another call changes them.
    case WEAPON_STATE_AIMING:
        break;
    default:
        UpdateFire(frameTime, p);
        break;
    }
    return 0;
    UNGUARD;
}

int cObjEntityWeapon::IsHolstered()
{
    return (m_state & WEAPON_STATE_HOLSTER) ? 1 : 0;
}

int cObjEntityWeapon::IsActivating()
{
    return (m_state & WEAPON_STATE_ACTIVATE) ? 1 : 0;
}

// Steps to the next available mode and goes back to 1 after the last, clearing the shot count of
// that fire. A record that offers just the automatic mode alternates between 1 and 3. A mode of 0
// becomes 1. Without a secondary record the answer is still 1.
int cObjEntityWeapon::NextFireMode(int flag)
{
    GUARD("cObjEntityWeapon::NextFireMode");
    StopSound();
    tWeaponStyle* record = flag ? m_pri : m_sec;
    int8_t& mode = flag ? m_modPri : m_modSec;
    (flag ? m_priCount : m_secCount) = 0;
    if (!record)
        return 1;
    // Each available mode in turn; an unknown mode steps to the next number.
    auto next = [record](int m) -> int
    {
        switch (m)
        {
        case 1:
            return record->m_burstAvailable
                       ? 2
                       : (record->m_autoAvailable ? 3 : (record->m_fourthAvailable ? 4 : 1));
        case 2:
            return record->m_autoAvailable ? 3 : (record->m_fourthAvailable ? 4 : 1);
        case 3:
            return record->m_fourthAvailable ? 4 : 1;
        case 4:
            return 1;
        default:
            return m + 1;
        }
    };
    mode = int8_t(next(mode));
    return 1;
    UNGUARD;
}

int cObjEntityWeapon::ZoomOn()
{
    return 0;
}

void cObjEntityWeapon::RemoveBomb(cObjEntity*) {}

void cObjEntityWeapon::ParentDie() {}

// Adds the primary reserve and what the holder carries of the same type; loaded rounds are not in
// the sum. m_totalAmmo is a stored value, so code that changes a reserve has to call this again.
void cObjEntityWeapon::CalcTotalAmmo()
{
    GUARD("cObjEntityWeapon::CalcTotalAmmo");
    m_totalAmmo = m_priAmmo ? m_priAmmo->m_ammo : 0;
    if (cObjCharacter* holder = dynamic_cast<cObjCharacter*>(m_parent))
        if (m_priAmmo)
            m_totalAmmo += holder->CalcTotalAmmo(m_priAmmo->m_bulletT);
    UNGUARD;
}

// Modes are stored from 1 and reported from 0, so stored mode 3 is reported as 2.
int cObjEntityWeapon::GetFireMode(int flag)
{
    return (flag ? m_modPri : m_modSec) - 1;
}

// The codes are not the numbers GetFireMode reports. Codes 2 and 3 select those stored modes when
// the record offers them, and 5 selects mode 1. Another code, or a mode not on offer, keeps the
// mode but still clears the shot count.
void cObjEntityWeapon::SetFireMode(int code, int flag)
{
    GUARD("cObjEntityWeapon::SetFireMode");
    (flag ? m_priCount : m_secCount) = 0;
    tWeaponStyle* record = flag ? m_pri : m_sec;
    if (!record)
        return;
    int8_t& mode = flag ? m_modPri : m_modSec;
    if (code == 2 && record->m_burstAvailable)
        mode = 2;
    else if (code == 3 && record->m_autoAvailable)
        mode = 3;
    else if (code == 5)
        mode = 1;
    UNGUARD;
}

// The primary figure is the stored total, with the holder's share in it; the secondary figure is
// the weapon's own reserve, or -1 when there is none.
int cObjEntityWeapon::GetAmmoCount(int flag)
{
    if (flag)
        return m_totalAmmo;
    return (m_sec && m_secAmmo) ? m_secAmmo->m_ammo : -1;
}

int cObjEntityWeapon::GetClipAmmo(int flag)
{
    const tWeaponStyle* record = flag ? m_pri : m_sec;
    if (!record)
        return 0;
    return record->m_loaded > 0 ? record->m_loaded : 0;
}

// Without a secondary record this is -1 + 0, so -1 still says that there is none.
int cObjEntityWeapon::GetTotalAmmo(int flag)
{
    return GetAmmoCount(flag) + GetClipAmmo(flag);
}

// As in the getters below that return -1, that value means there is no secondary record.
int cObjEntityWeapon::GetClipSize(int flag)
{
    const tWeaponStyle* record = flag ? m_pri : m_sec;
    return record ? record->m_clipSize : -1;
}

int cObjEntityWeapon::GetAmmoPerShot(int flag)
{
    const tWeaponStyle* record = flag ? m_pri : m_sec;
    return record ? record->m_ammoPerShot : -1;
}

int cObjEntityWeapon::GetCustom()
{
    return 0;
}

int cObjEntityWeapon::GetReloadAmount(int flag)
{
    const tWeaponStyle* record = flag ? m_pri : m_sec;
    return record ? record->m_reloadAmount : -1;
}

int cObjEntityWeapon::GetAmmoType(int flag)
{
    if (flag)
        return m_priAmmo ? m_priAmmo->m_bulletT : -1;
    return (m_sec && m_secAmmo) ? m_secAmmo->m_bulletT : -1;
}

float cObjEntityWeapon::GetSpreadFactor()
{
    return m_spreadFactor;
}

float cObjEntityWeapon::GetEffectiveRange()
{
    return m_effectiveRange;
}

void cObjEntityWeapon::SetAmmo(int count, int flag)
{
    GUARD("cObjEntityWeapon::SetAmmo");
    if (!flag && !m_sec)
        return;
    cObjEntityAmmo* ammo = flag ? m_priAmmo : m_secAmmo;
    if (ammo)
        ammo->m_ammo = count;
    // The stored total includes the primary reserve, so it is worked out again after the change.
    CalcTotalAmmo();
    UNGUARD;
}

// The count is stored as given, with no check against the clip size; FillRecord adds nothing to a
// record that is over its capacity.
void cObjEntityWeapon::SetClipAmmo(int count, int flag)
{
    if (tWeaponStyle* record = flag ? m_pri : m_sec)
        record->m_loaded = count;
}

void cObjEntityWeapon::SetClipSize(int count, int flag)
{
    if (tWeaponStyle* record = flag ? m_pri : m_sec)
        record->m_clipSize = count;
}

void cObjEntityWeapon::SetAmmoPerShot(int count, int flag)
{
    if (tWeaponStyle* record = flag ? m_pri : m_sec)
        record->m_ammoPerShot = count;
}

void cObjEntityWeapon::SetReloadAmount(int count, int flag)
{
    if (tWeaponStyle* record = flag ? m_pri : m_sec)
        record->m_reloadAmount = count;
}

void cObjEntityWeapon::SetAmmoType(uint8_t type, int flag)
{
    if (!flag && !m_sec)
        return;
    if (cObjEntityAmmo* ammo = flag ? m_priAmmo : m_secAmmo)
        ammo->m_bulletT = type;
}

void cObjEntityWeapon::SetSpreadFactor(float factor)
{
    m_spreadFactor = factor;
}

float cObjEntityWeapon::GetRecoilAngle()
{
    return m_recAngle;
}

int cObjEntityWeapon::HasBombs()
{
    return m_hasBombs;
}

int cObjEntityWeapon::HasTraces()
{
    return m_hasTraces;
}

void cObjEntityWeapon::SetThrowForce(float) {}

// ---------------------------------------------------------------------------------------------
// The records and the ammunition.

void cObjEntityWeapon::SetStyle(const tWeaponStyle* primary, const tWeaponStyle* secondary)
{
    GUARD("cObjEntityWeapon::SetStyle");
    if (primary)
    {
        *m_pri = *primary;
        // The style is copied, and whether the weapon starts charged comes from
        // m_chargedByDefault, not from the caller's m_charged.
        m_pri->m_charged = m_pri->m_chargedByDefault;
    }
    // A clip size of 0 or below means "no secondary": an existing m_sec then stays as it is. This
    // fits GetStyle, which reports a missing record with -1.
    if (secondary && secondary->m_clipSize > 0)
    {
        if (!m_sec)
            m_sec = static_cast<tWeaponStyle*>(SMALLOC(sizeof(tWeaponStyle)));
        m_sameAmmo = 0;
        *m_sec = *secondary;
        m_sec->m_charged = m_sec->m_chargedByDefault;
        m_secAct = 1;
    }
    UNGUARD;
}

// Copies the records out. Without a secondary record just m_clipSize is written, as -1, and the
// other fields keep the caller's values.
void cObjEntityWeapon::GetStyle(tWeaponStyle* primary, tWeaponStyle* secondary)
{
    if (primary)
        *primary = *m_pri;
    if (secondary)
    {
        if (m_sec)
            *secondary = *m_sec;
        else
            secondary->m_clipSize = -1;
    }
}

// Takes the new reserve with its m_own as the caller set it, which decides whether this weapon
// releases it later. m_totalAmmo is not refreshed here, so CalcTotalAmmo has to follow.
void cObjEntityWeapon::SetPrimaryAmmo(cObjEntityAmmo* ammo)
{
    GUARD("cObjEntityWeapon::SetPrimaryAmmo");
    // Passing the reserve already in place must not release it. If the old one also sits in the
    // secondary slot, that slot is cleared first, or it would point at a released object.
    if (m_priAmmo && m_priAmmo != ammo && m_priAmmo->m_own)
    {
        if (m_secAmmo == m_priAmmo)
            m_secAmmo = nullptr;
        m_priAmmo->InternalRelease();
    }
    m_priAmmo = ammo;
    if (ammo)
        ammo->ClassifyLookups();
    UNGUARD;
}

void cObjEntityWeapon::SetSecondaryAmmo(cObjEntityAmmo* ammo)
{
    GUARD("cObjEntityWeapon::SetSecondaryAmmo");
    // A reserve shared with the primary fire is not released here, because the primary slot still
    // uses it.
    if (m_secAmmo && m_secAmmo != ammo && m_secAmmo != m_priAmmo && m_secAmmo->m_own)
        m_secAmmo->InternalRelease();
    m_secAmmo = ammo;
    if (ammo)
        ammo->ClassifyLookups();
    UNGUARD;
}
