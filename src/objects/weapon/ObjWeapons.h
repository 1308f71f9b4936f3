#pragma once
// The magazine firearms: the weapon base configured by each constructor (fire record, calibre,
// speeds, zoom, movement spread, models, sounds). Two lines of classes change behaviour: the
// P357 (and the M9 on it) stays open after its last round ("esfire", "eidle", "eactivate",
// "reloadarm"), and the M47ar draws without the arm test and charges by idling. The shotguns and
// the knife live beside them. Server main thread only.

#include "objects/weapon/EntityWeapon.h"

// The sounds of a weapon class: shot, last shot, end, draw charge, reload, reload uncharged,
// reload charge, dry; null for none. The shot, last-shot and end sounds carry their distance.
struct tWeaponSounds
{
    const char* m_shot;
    float m_shotDistance;
    const char* m_lastShot;
    float m_lastShotDistance;
    const char* m_end;
    float m_endDistance;
    const char* m_change;
    const char* m_reload;
    const char* m_reloadEmpty;
    const char* m_reloadCharge;
    const char* m_dry;
};

// Registers a class's sounds with the server's sound cache into the weapon's indices (-1 for a
// sound that cannot be registered, or without a server).
void RegisterWeaponSounds(cObjEntityWeapon& weapon, const tWeaponSounds& sounds);
// Replaces the weapon's first-person model text.
void SetFirstPersonModel(cObjEntityWeapon& weapon, const char* file);

#define ZR_WEAPON_CLASS_COMMON(cls)                                                                \
public:                                                                                            \
    cls();                                                                                         \
    cEntityReplicator* GetReplicator() override;                                                   \
    void DumpKeys(FILE* file) override;                                                            \
    int ParseKey(const char* key, const char* value) override;                                     \
    ~cls() override;                                                                               \
    void Precache() override;                                                                      \
    void Spawn() override;                                                                         \
    int Open(const char* fileName) override;                                                       \
    static cEntityReplicator s_replicator;                                                         \
    static cEntityClassKeys s_classKeys;

class cObjEntityWeaponP357 : public cObjEntityWeapon
{
    ZR_WEAPON_CLASS_COMMON(cObjEntityWeaponP357)
    // Idles by the rounds loaded; neither charges nor plays "arm".
    int Charge() override;
    int Activate(int flag) override;
    // The last round: "esfire", the last-shot sound, the weapon left open.
    int FirePrimary(int soundFlag) override;
    int Reload() override;
    // "idle", or "eidle" when open and empty.
    int SetIdle() override;
    // Reloads at once ("reloadarm") after drawing an empty weapon with spare rounds.
    int UpdateRet(float frameTime) override;
    // A bot fires and releases the trigger at once (single fire needs a released trigger).
    int SmartFire(cObjEntity* shooter, int soundFlag) override;
};

class cObjEntityWeaponM9 : public cObjEntityWeaponP357
{
    ZR_WEAPON_CLASS_COMMON(cObjEntityWeaponM9)
};

class cObjEntityWeaponMp_5c : public cObjEntityWeapon
{
    ZR_WEAPON_CLASS_COMMON(cObjEntityWeaponMp_5c)
    int SmartFire(cObjEntity* shooter, int soundFlag) override;
};

class cObjEntityWeaponMp_5s : public cObjEntityWeaponMp_5c
{
    ZR_WEAPON_CLASS_COMMON(cObjEntityWeaponMp_5s)
};

class cObjEntityWeaponM10 : public cObjEntityWeapon
{
    ZR_WEAPON_CLASS_COMMON(cObjEntityWeaponM10)
    int SmartFire(cObjEntity* shooter, int soundFlag) override;
};

class cObjEntityWeaponUzi : public cObjEntityWeaponM10
{
    ZR_WEAPON_CLASS_COMMON(cObjEntityWeaponUzi)
};

class cObjEntityWeaponM47ar : public cObjEntityWeapon
{
    ZR_WEAPON_CLASS_COMMON(cObjEntityWeaponM47ar)
    int Charge() override;
    int Activate(int flag) override;
    int SmartFire(cObjEntity* shooter, int soundFlag) override;
};

class cObjEntityWeaponM4 : public cObjEntityWeapon
{
    ZR_WEAPON_CLASS_COMMON(cObjEntityWeaponM4)
    int SmartFire(cObjEntity* shooter, int soundFlag) override;
};

class cObjEntityWeaponUDR : public cObjEntityWeapon
{
    ZR_WEAPON_CLASS_COMMON(cObjEntityWeaponUDR)
    int SmartFire(cObjEntity* shooter, int soundFlag) override;
};

class cObjEntityWeaponM25 : public cObjEntityWeapon
{
    ZR_WEAPON_CLASS_COMMON(cObjEntityWeaponM25)
    int SmartFire(cObjEntity* shooter, int soundFlag) override;
};

// The pump shotguns: a tube loaded shell by shell, each shell buckshot (1, nine pellets) or slug
// (2, one ray from the slug ammunition), reloaded in a loop that a fresh trigger pull ends. The
// M870 chooses the kind loaded next with the fire-mode key and pumps out a chambered shell of the
// other kind. The grenade launcher reuses the loop.
class cObjEntityWeaponM590 : public cObjEntityWeapon
{
    ZR_WEAPON_CLASS_COMMON(cObjEntityWeaponM590)
    // The kind of the shell fired last chooses the ammunition that answers.
    float GetInflictedDamageAmount(int zone, int armor, float speed) override;
    int Charge() override;
    int FirePrimary(int soundFlag) override;
    int AutoFireP(int soundFlag) override;
    int Reload() override;
    int UpdateRet(float frameTime) override;
    void PrimaryEffects() override;
    int SmartFire(cObjEntity* shooter, int soundFlag) override;

    // ---- virtual operations added after the weapon's, in slot order ----
    virtual float GetSlugsDamageAmount(int zone, int armor, float speed);
    virtual int ReloadLoop();
    virtual int ReloadEnd();
    virtual void TransferAmmo();

    // The shell stack: element 0 the kind fired last, 1 to 10 the loaded shells from the bottom;
    // indices outside 0 to 10 (a loaded count set from outside) read buckshot and write nothing.
    int ShellAt(int index) const;
    void SetShell(int index, int kind);

    static constexpr int kShellSlots = 11;
    int32_t m_stopReload = 0;
    int32_t m_reloadLoopSoundIndex = -1;
    int32_t m_reloadEndSoundIndex = -1;
    uint8_t m_nextShell = 1;
    uint8_t m_shells[kShellSlots] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    float m_slugSpread = 0.8f;
    float m_slugMuzzleVelocity = 600.0f;

protected:
    // Registers the sounds of the class (shot, reload start charged and not, change, pump,
    // loop, end).
    void RegisterShotgunSounds(const char* const files[7]);
};

class cObjEntityWeaponM870 : public cObjEntityWeaponM590
{
    ZR_WEAPON_CLASS_COMMON(cObjEntityWeaponM870)
    // Pumps out a chambered shell of the other kind when the tube is full, else the M590's.
    int Reload() override;
    // Alternates the kind loaded next; the fire mode stays single.
    int NextFireMode(int flag) override;
    // 253 with buckshot selected, 254 with slugs.
    int GetFireMode(int flag) override;
    // The chambered shell's kind, or the selected kind when empty.
    int GetCustom() override;
    int SmartFire(cObjEntity* shooter, int soundFlag) override;
};

// The knife: slashes (single press, a random one of five) and alternating stabs (held), one
// short ray of 1.3 units each.
class cObjEntityWeaponKnife : public cObjEntityWeapon
{
    ZR_WEAPON_CLASS_COMMON(cObjEntityWeaponKnife)
    void InitBones() override;
    int Charge() override;
    int Holster() override;
    int Activate(int flag) override;
    int Reload() override;
    int Aim() override;
    int UnAim() override;
    int SetIdle() override;
    int SetAiming() override;
    int NextFireMode(int flag) override;
    int FirePrimary(int soundFlag) override;
    int AutoFireP(int soundFlag) override;
    void StopPrimary(int flag) override;
    int UpdateRet(float frameTime) override;
    void PrimaryEffects() override;
    int SmartFire(cObjEntity* shooter, int soundFlag) override;
    // 100 for hit types 0 to 4 (the ammunition of a blade is the blade).
    float GetInflictedDamageAmount(int zone, int armor, float speed) override;

    int32_t m_slash2SoundIndex = -1;
    int32_t m_stabSoundIndex = -1;
    int32_t m_holsterSoundIndex = -1;
    float m_hitDamage[5] = {100.0f, 100.0f, 100.0f, 100.0f, 100.0f};
};

cObjEntity* CreatecObjEntityWeaponP357();
cObjEntity* CreatecObjEntityWeaponM9();
cObjEntity* CreatecObjEntityWeaponMp_5c();
cObjEntity* CreatecObjEntityWeaponMp_5s();
cObjEntity* CreatecObjEntityWeaponM10();
cObjEntity* CreatecObjEntityWeaponUzi();
cObjEntity* CreatecObjEntityWeaponM47ar();
cObjEntity* CreatecObjEntityWeaponM4();
cObjEntity* CreatecObjEntityWeaponUDR();
cObjEntity* CreatecObjEntityWeaponM25();
cObjEntity* CreatecObjEntityWeaponKnife();
cObjEntity* CreatecObjEntityWeaponM590();
cObjEntity* CreatecObjEntityWeaponM870();
