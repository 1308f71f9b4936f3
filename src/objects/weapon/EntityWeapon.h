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
    // ---- virtual operations added after the item's, in slot order ----
    virtual uint32_t GetState() = 0;
    virtual void SetMatrix(const cMatrix4* matrix) = 0;
    virtual int GetCamera(cVector3* position, cVector3* angles, const cMatrix4* matrix) = 0;
    virtual int Open(const char* fileName) = 0;
    virtual void InitBones() = 0;
    virtual int Charge() = 0;
    virtual int Holster() = 0;
    virtual int Activate(int flag) = 0;
    virtual int FirePrimary(int soundFlag) = 0;
    virtual void SetRecul(int flag) = 0;
    virtual int AutoFireP(int soundFlag) = 0;
    virtual void StopPrimary(int flag) = 0;
    virtual int FireSecondary() = 0;
    virtual void StopSecondary() = 0;
    virtual int AutoFireS() = 0;
    virtual int SmartFire(cObjEntity* shooter, int soundFlag) = 0;
    virtual int Reload() = 0;
    virtual int Aim() = 0;
    virtual int UnAim() = 0;
    virtual int SetIdle() = 0;
    virtual int ForceIdle() = 0;
    virtual int SetAiming() = 0;
    // The per-frame step; 1 when a put-away animation has ended.
    virtual int UpdateRet(float frameTime) = 0;
    virtual void PrimaryEffects() = 0;
    virtual void AddRecoil(int shots, int flag) = 0;
    virtual int IsHolstered() = 0;
    virtual int IsActivating() = 0;
    virtual int NextFireMode(int flag) = 0;
    virtual int ZoomOn() = 0;
    virtual void RemoveBomb(cObjEntity* object) = 0;
    virtual void ParentDie() = 0;
    // m_totalAmmo: the reserve plus the holder's loose rounds of its type.
    virtual void CalcTotalAmmo() = 0;
    virtual int GetFireMode(int flag) = 0;
    virtual void SetFireMode(int code, int flag) = 0;
    virtual int GetAmmoCount(int flag) = 0;
    virtual int GetClipAmmo(int flag) = 0;
    virtual int GetTotalAmmo(int flag) = 0;
    virtual int GetClipSize(int flag) = 0;
    virtual int GetAmmoPerShot(int flag) = 0;
    virtual int GetCustom() = 0;
    virtual int GetReloadAmount(int flag) = 0;
    virtual int GetAmmoType(int flag) = 0;
    virtual float GetSpreadFactor() = 0;
    virtual float GetEffectiveRange() = 0;
    virtual void SetAmmo(int count, int flag) = 0;
    virtual void SetClipAmmo(int count, int flag) = 0;
    virtual void SetClipSize(int count, int flag) = 0;
    virtual void SetAmmoPerShot(int count, int flag) = 0;
    virtual void SetReloadAmount(int count, int flag) = 0;
    virtual void SetAmmoType(uint8_t type, int flag) = 0;
    virtual void SetSpreadFactor(float factor) = 0;
    virtual int PlaySound(int sound, const cVector3& position, int volume, int loop, int kind) = 0;
    virtual void StopSound() = 0;
    virtual float GetRecoilAngle() = 0;
    virtual int HasBombs() = 0;
    virtual int HasTraces() = 0;
    virtual void SetThrowForce(float value) = 0;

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

    static cEntityReplicator s_replicator;

    // ---- fields ----
    int32_t m_animationIndex = -1;
    char* m_weaponName = nullptr;        // owned; the model given to Open
    char* m_weaponFile1ST = nullptr;     // owned; the first-person model
    tWeaponStyle* m_pri = nullptr;       // owned
    tWeaponStyle* m_sec = nullptr;       // owned unless m_sameAmmo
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

// The empty hands ("weapon_none"): no fields of its own.
class cObjEntityWeaponNone : public cObjEntityWeapon
{
public:
    static cEntityReplicator s_replicator;
};
