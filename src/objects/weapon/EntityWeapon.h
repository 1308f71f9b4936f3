#pragma once
// cObjEntityWeapon: the base of every weapon a character can hold, from the empty hands to the
// rocket launcher: an item with two fire-mode records, the ammunition items that feed them, the
// animation state word, the zoom settings the player drives, recoil and aiming caps, and the
// weapon's sounds. Each action plays a named animation on the holder's bones and sets the state
// word; the per-frame UpdateRet follows the animation and moves to the next state. A weapon
// whose put-away animation has ended raises m_change; the holder then hands the next weapon.
//
// cObjEntityWeaponNone ("weapon_none"): the weapon every character holds when no weapon is
// selected; it answers every action with "nothing happened" and completes a put-away at once.
//
// This header fixes the fields that the characters and the snapshots read and write and the
// slot order of the 57 virtual operations the weapon adds after the item's; the weapon classes
// give the operations their bodies. Server main thread only.

#include "objects/weapon/ObjAmmos.h"

class cBone;
class cMatrix4;

// One fire-mode record of a weapon (84 bytes, saved whole).
struct tWeaponStyle
{
    uint8_t m_ammoType;     // calibre code of the rounds, 255 none
    int32_t m_loaded;       // rounds in the clip (and chamber)
    int32_t m_clipSize;     // clip capacity
    int32_t m_reloadAmount; // most rounds one reload moves into the clip
    int32_t m_ammoPerShot;  // rounds one shot needs and uses
    int32_t m_raysPerRound; // hit-scan rays per round
    int32_t m_charged;      // a round is chambered
    int32_t m_chargedByDefault;
    float m_refirePoint;     // animation progress after which the next shot may follow
    float m_fireInterval;    // seconds between automatic shots
    int32_t m_autoAvailable; // fire mode 3 (secondary: the secondary fire repeats)
    int32_t m_burstAvailable;
    int32_t m_fourthAvailable;
    int32_t m_shellEjection;
    int32_t m_muzzleTrail;
    int32_t m_reserved0;
    float m_recoilStrength;
    float m_recoilReturn;
    int8_t m_burstLength;
    float m_spread; // degrees
    int32_t m_reserved1;
};
static_assert(sizeof(tWeaponStyle) == 84, "a fire-mode record is 84 bytes");

// Bits of the weapon's state word m_state.
enum tWeaponState : uint32_t
{
    WEAPON_STATE_PUT_AWAY = 0,
    WEAPON_STATE_RELOAD = 1,
    WEAPON_STATE_FIRE_PRIMARY = 2,
    WEAPON_STATE_FIRE_SECONDARY = 4,
    WEAPON_STATE_HOLSTER = 8,
    WEAPON_STATE_ACTIVATE = 16,
    WEAPON_STATE_AIM = 32,
    WEAPON_STATE_UNAIM = 64,
    WEAPON_STATE_AIMING = 128,
    WEAPON_STATE_IDLE = 256,
    WEAPON_STATE_CHARGE = 512,
    WEAPON_STATE_RELOAD_EMPTY = 1024,
};

class cObjEntityWeapon : public cObjEntityItem
{
public:
    cObjEntityWeapon();

    // ---- overrides of the entity's, the model entity's and the item's operations ----
    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    int Load(FILE* file) override;
    int Save(FILE* file) override;
    void EnumEntities(cList<cObjEntity*>* list) override;
    ~cObjEntityWeapon() override;
    void Draw() override;
    // UpdateRet, then the item's update.
    void Update(float frameTime) override;
    void Precache() override;
    void Spawn() override;
    // The loaded ammunition's answers (primary after a primary shot, else secondary).
    float GetInflictedDamageAmount(int zone, int armor, float speed) override;
    float GetSpeedLoss(int zone, int material, int armor, float speed, float thickness) override;
    int GetInflictedDamageType() override;
    float GetDamageRange() override;
    void InisPhysics() override;
    // Also takes the holder's neck bone (or none) as the source of the animation progress.
    void SetObjParent(cObjEntity* parent) override;
    void Drop() override;
    void SetID() override;

    // ---- virtual operations added after the item's, in slot order ----
    virtual uint32_t GetState();
    virtual void SetMatrix(const cMatrix4* matrix);
    virtual int GetCamera(cVector3* position, cVector3* angles, const cMatrix4* matrix);
    virtual int Open(const char* fileName);
    virtual void InitBones();
    virtual int Charge();
    virtual int Holster();
    virtual int Activate(int flag);
    virtual int FirePrimary(int soundFlag);
    virtual void SetRecul(int flag);
    virtual int AutoFireP(int soundFlag);
    virtual void StopPrimary(int flag);
    virtual int FireSecondary();
    virtual void StopSecondary();
    virtual int AutoFireS();
    virtual int SmartFire(cObjEntity* shooter, int soundFlag);
    virtual int Reload();
    virtual int Aim();
    virtual int UnAim();
    virtual int SetIdle();
    virtual int ForceIdle();
    virtual int SetAiming();
    // The per-frame step; 1 when a put-away animation has ended.
    virtual int UpdateRet(float frameTime);
    virtual void PrimaryEffects();
    virtual void AddRecoil(int shots, int flag);
    virtual int IsHolstered();
    virtual int IsActivating();
    virtual int NextFireMode(int flag);
    virtual int ZoomOn();
    virtual void RemoveBomb(cObjEntity* object);
    virtual void ParentDie();
    // m_totalAmmo: the reserve plus the holder's loose rounds of its type.
    virtual void CalcTotalAmmo();
    virtual int GetFireMode(int flag);
    virtual void SetFireMode(int code, int flag);
    virtual int GetAmmoCount(int flag);
    virtual int GetClipAmmo(int flag);
    virtual int GetTotalAmmo(int flag);
    virtual int GetClipSize(int flag);
    virtual int GetAmmoPerShot(int flag);
    virtual int GetCustom();
    virtual int GetReloadAmount(int flag);
    virtual int GetAmmoType(int flag);
    virtual float GetSpreadFactor();
    virtual float GetEffectiveRange();
    virtual void SetAmmo(int count, int flag);
    virtual void SetClipAmmo(int count, int flag);
    virtual void SetClipSize(int count, int flag);
    virtual void SetAmmoPerShot(int count, int flag);
    virtual void SetReloadAmount(int count, int flag);
    virtual void SetAmmoType(uint8_t type, int flag);
    virtual void SetSpreadFactor(float factor);
    virtual int PlaySound(int sound, const cVector3& position, int volume, int loop, int kind);
    virtual void StopSound();
    virtual float GetRecoilAngle();
    virtual int HasBombs();
    virtual int HasTraces();
    virtual void SetThrowForce(float value);

    // ---- non-virtual operations ----
    void SetStyle(const tWeaponStyle* primary, const tWeaponStyle* secondary);
    void GetStyle(tWeaponStyle* primary, tWeaponStyle* secondary);
    void SetPrimaryAmmo(cObjEntityAmmo* ammo);
    void SetSecondaryAmmo(cObjEntityAmmo* ammo);

    // Clears the zoom: bIsZoomed, fZoomFactor, nZoomMode and bOldKey.
    void ResetZoom()
    {
        bIsZoomed = 0;
        fZoomFactor = 0.0f;
        nZoomMode = 0;
        bOldKey = 0;
    }

    // Starts the named animation: on the holder's bones and the weapon model (holder with a
    // bone tree), nothing (holder without one), or the weapon model alone (no holder; 0 when it
    // has no such animation).
    int PlayAnim(const char* name);
    // The animation progress that drives the state word: the holder's neck, else the weapon
    // model's root bone; without a model the animation counts as finished.
    float GetProgress();
    // The bone tree of a holder's model, or null (no holder, no model, no tree).
    static cBone* HolderTreeOf(cObjEntity* holder);
    // The draw: "activate", or "activatearm" (charging, with the change sound) for an uncharged
    // weapon with rounds loaded; armTest: a weapon with an "arm" animation always plays
    // "activate".
    int ActivateWith(int flag, bool armTest);
    // The holder's position raised by 1.5, where the weapon's sounds start.
    cVector3 SoundPos() const;
    // The reload's zoom suspension and its restore after the reload (shared with the shotguns).
    void SuspendZoomForReload();
    void RestoreZoomAfterReload();
    // The recoil kick and the return to aim of one frame, cut into slices of 0.01 s.
    void UpdateRecoil(float frameTime);
    // UpdateRet's fire states (bits 2 and 4) at animation progress `progress`.
    void UpdateFire(float frameTime, float progress);
    // The muzzle side of a shot: the aimed spine, the muzzle trail and the ejected shell.
    void ShotVisuals();
    // The rounds one primary shot fires (single: rounds per shot; otherwise the whole fire
    // intervals in m_deltaFire, burst- and clip-limited), at least 1; steps: the intervals.
    int RoundsForShot(int* steps);
    // In burst mode with the burst used up: the end sound and the stop of the loop.
    void EndBurstAfterShot();
    // The server plays `sound` once at the holder (volume 100, no loop, the given kind).
    void PlayOnce(int sound, int kind);
    // Moves up to `amount` rounds from the reserve into the record (room permitting).
    static void FillRecord(tWeaponStyle* record, cObjEntityAmmo* reserve, int amount);

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
    static const tSaveVar s_saveTable[];
    static const int s_saveTableCount;

    // ---- fields ----
    int32_t m_animationIndex = -1;
    char* m_weaponName = nullptr;        // owned; the model given to Open
    char* m_weaponFile1ST = nullptr;     // owned; the first-person model
    tWeaponStyle* m_pri = nullptr;       // owned
    tWeaponStyle* m_sec = nullptr;       // owned
    cObjEntityAmmo* m_priAmmo = nullptr; // the reserve of the primary fire
    cObjEntityAmmo* m_secAmmo = nullptr;
    int32_t m_fPrimary = 0;
    int32_t m_fSecondary = 0;
    int32_t m_hasArm = 0;
    int32_t m_secAct = 0;
    int32_t m_sameAmmo = 0;
    uint32_t m_state = WEAPON_STATE_PUT_AWAY; // tWeaponState
    int32_t m_shoot = 1;
    int32_t m_finished = 1;
    int32_t m_restart = 1;
    int32_t m_autoCycle = 1;
    int32_t m_totalAmmo = 0;
    float m_recAngle = 0.0f;
    float m_recEffectX = 0.0f;
    float m_recEffectY = 0.0f;
    float m_spreadRecoilFactor = 1.0f;
    float m_recAngleX = 0.0f;
    float m_recAngleY = 0.0f;
    float m_retAngleVX = 0.0f;
    float m_retAngleVY = 0.0f;
    float m_deltaFire = 0.0f;
    uint8_t rnd = 0;
    int8_t m_modPri = 3;
    int8_t m_modSec = 3;
    int32_t m_priCount = 0;
    int32_t m_secCount = 0;
    int32_t m_loopSoundIndex = -1;
    int32_t m_loop2SoundIndex = -1;
    int32_t m_endSoundIndex = -1;
    int32_t m_reloadSoundIndex = -1;
    int32_t m_reloadEmptySoundIndex = -1;
    int32_t m_changeSoundIndex = -1;
    int32_t m_reloadChargeSoundIndex = -1;
    int32_t m_drySoundIndex = -1;
    int32_t m_loopSoundId = -1;
    int32_t m_shootSoundType = 1;
    float m_muzzleVelocity = 0.0f;
    int32_t m_priRel = 1;
    int32_t m_secRel = 1;
    cVector3 m_lPos{0.0f, 0.0f, 0.0f};
    int32_t m_bStoppedByReload = 0;
    int32_t m_lastPrimary = 1;
    cBone* m_flame = nullptr;
    cBone* m_chamber = nullptr;
    cBone* m_camera = nullptr;
    cBone* m_neck = nullptr;
    int32_t m_recoilOn = 0; // the recoil switch of SetRecul
    // Zoom, driven by the player.
    uint8_t m_nWeaponZoomMode = 0; // 0: the weapon has no zoom
    float m_fWeaponZoomFactorMax = 0.0f;
    int32_t m_bWeaponZoomAuto = 0;
    int32_t bIsZoomed = 0;
    float fZoomFactor = 0.0f;
    uint8_t nZoomMode = 0;
    int32_t bOldKey = 0;    // the zoom key was held in the previous command
    int32_t bIsHolding = 0; // zoom suspended while running or reloading
    uint8_t nOldZoomMode = 0;
    float fOldZoomFactor = 0.0f;
    int32_t bWeaponReload = 0;
    int32_t bPlayerRun = 0;
    // Aiming caps: the movement spread the player computes each frame from these settings.
    float m_fCapsMoveFactor = 8.0f;
    float m_fCapsRecovery = 10.0f;
    float m_fAimingCaps = 0.0f;
    float m_fCapsMoving = 3.0f;
    float m_spreadFactor = 1.0f;
    int32_t m_hasBombs = 0;
    int32_t m_hasTraces = 1;
    float m_effectiveRange = 100.0f;
};

cObjEntity* CreatecObjEntityWeapon();

// The empty hands ("weapon_none"): no fields of its own.
class cObjEntityWeaponNone : public cObjEntityWeapon
{
public:
    cObjEntityWeaponNone();
    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    ~cObjEntityWeaponNone() override;
    void Precache() override;
    void Spawn() override;
    int Open(const char* fileName) override;
    void InitBones() override;
    int Charge() override;
    // Complete at once: m_change is 1 on return.
    int Holster() override;
    int Activate(int flag) override;
    int FirePrimary(int soundFlag) override;
    int AutoFireP(int soundFlag) override;
    void StopPrimary(int flag) override;
    int Reload() override;
    int Aim() override;
    int UnAim() override;
    int SetIdle() override;
    int SetAiming() override;
    // The model's animation only; never reports the end of a put-away.
    int UpdateRet(float frameTime) override;
    int NextFireMode(int flag) override;

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
};

cObjEntity* CreatecObjEntityWeaponNone();
