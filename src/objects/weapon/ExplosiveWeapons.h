#pragma once
// The weapons that throw, place or launch objects instead of firing rays:
// cObjEntityWeaponGrenade ("weapon_grenade"): the hand grenade. Fire held builds throw strength
// for up to 0.4 s; the throw animation releases a "grenade_frag" at 85 %. The ready-weapon key
// pulls the pin: the grenade cooks, its fuse shortened by the cooking, and leaves the hand on its
// own 7 s after the pin. Fire mode 1 throws overhand, mode 4 underhand.
// cObjEntityLaserBomb ("weapon_laserbomb"), cObjEntityRadioBomb ("weapon_radiobomb"): place a bomb
// on the aimed wall within 2 units or on the floor below; each radio bomb loads the holder's
// cObjEntityWeaponDetonator ("weapon_detonator"), which sets them all off at once.
// cObjEntityWeaponRpgl ("weapon_rpgl"): the rocket launcher, with a back-blast behind the shooter.
// cObjEntityWeaponAALauncher ("weapon_aalauncher"): one missile, no reload, not while running.
// cObjEntityWeaponLaserDesignator ("weapon_laserdesignator"): marks an air strike; one at a time.
// cObjEntityWeaponGrenadeLauncer ("weapon_grenadelauncer"): six 40 mm grenades loaded shell by
// shell through the pump shotgun's loop, thrown at 20 units a second, automatic every 0.5 s.
//
// Each keeps the objects it launched that still name it as parent in its own list (made at
// construction, so a loaded game that never spawns the weapon still has one); a launched object
// takes itself off when it goes, a change of holder re-credits them all, and a destroyed weapon
// detaches them. Server main thread only.

#include "objects/weapon/EntityWeapon.h"
#include "objects/weapon/ExplosivesCommon.h"
#include "objects/weapon/ObjWeapons.h"

class cObjEntityWeaponGrenade : public cObjEntityWeapon
{
public:
    cObjEntityWeaponGrenade();
    ~cObjEntityWeaponGrenade() override;
    // The bots' firing: the aim finished for the AI shooter's current target, then FirePrimary.
    int SmartFire(cObjEntity* shooter, int soundFlag) override;

    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    int Load(FILE* file) override;
    int Save(FILE* file) override;
    void EnumEntities(cList<cObjEntity*>* list) override;
    void Precache() override;
    void Spawn() override;
    void SetObjParent(cObjEntity* parent) override;
    void Drop() override;
    int Open(const char* fileName) override;
    int Charge() override;
    int Holster() override;
    int Activate(int flag) override;
    int FirePrimary(int soundFlag) override;
    int AutoFireP(int soundFlag) override;
    void StopPrimary(int flag) override;
    int FireSecondary() override;
    int Reload() override;
    int Aim() override;
    int UnAim() override;
    int SetIdle() override;
    int SetAiming() override;
    int UpdateRet(float frameTime) override;
    void PrimaryEffects() override;
    int ZoomOn() override;
    void RemoveBomb(cObjEntity* object) override;
    void ParentDie() override;
    int GetCustom() override;
    void SetThrowForce(float value) override;

    // ---- operations added after the weapon's, in slot order ----
    // Creates and launches (or places) the object in hand.
    virtual void Throw();
    virtual void UpdateTimer(float frameTime);
    // The cooking clock: the pick-up of a live grenade passes its explode time.
    virtual void SetTimer(float value);
    // Two operations without effect in the grenade family.
    virtual int GetThrowHint(int value);
    virtual void SetThrowHint(int value);

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
    static const tSaveVar s_saveTable[];
    static const int s_saveTableCount;

    static constexpr float kCookLimit = 7.0f;
    static constexpr float kLongestPress = 0.4f;

    // ---- fields: the saved ones first ----
    cObjEntity* m_selected = nullptr;
    float m_press = -1.0f;
    int32_t m_pressed = 0;
    float m_throwTime = 0.85f;
    float m_timer = -1.0f;
    int32_t m_throwPending = 1;
    tLaunchList* m_bombs = nullptr; // owned
    float m_throwForce = -1.0f;
    int32_t m_pinSound = -1;

protected:
    // The holder as a character, or null.
    class cObjCharacter* Holder() const;
    // The pin (and placement) sound, attached to the holder.
    void PlayPinSound();
    // Spends the grenade in hand and throws it (holster, drop, death with a cooked grenade).
    void ThrowCooked();
    // After a throw animation: the next grenade comes to hand, or the holder moves on.
    void NextInHand();
    // Starts the animation on the holder's bones only (the underhand throw).
    int PlayOnHolder(const char* name);
    int Underhand() const { return m_modPri == 4; }
};

class cObjEntityLaserBomb : public cObjEntityWeaponGrenade
{
public:
    cObjEntityLaserBomb();

    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    int Open(const char* fileName) override;
    int FirePrimary(int soundFlag) override;
    void StopPrimary(int flag) override;
    int FireSecondary() override;
    int SetIdle() override;
    int NextFireMode(int flag) override;
    int ZoomOn() override;
    void ParentDie() override;
    void Throw() override;
    void UpdateTimer(float frameTime) override;

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;

protected:
    // Places a bomb of the class; the placed bomb, or null.
    cObjEntity* PlaceBomb(const char* scriptName);
};

class cObjEntityRadioBomb : public cObjEntityLaserBomb
{
public:
    cObjEntityRadioBomb();

    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    int Open(const char* fileName) override;
    int SmartFire(cObjEntity* shooter, int soundFlag) override;
    int UpdateRet(float frameTime) override;
    int NextFireMode(int flag) override;
    void Throw() override;

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
};

class cObjEntityWeaponDetonator : public cObjEntityWeapon
{
public:
    cObjEntityWeaponDetonator();
    ~cObjEntityWeaponDetonator() override;

    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    void Precache() override;
    void Spawn() override;
    void SetObjParent(cObjEntity* parent) override;
    int Open(const char* fileName) override;
    void InitBones() override;
    int Charge() override;
    int FirePrimary(int soundFlag) override;
    int AutoFireP(int soundFlag) override;
    void StopPrimary(int flag) override;
    int Aim() override;
    int UnAim() override;
    int SetAiming() override;
    int UpdateRet(float frameTime) override;
    int NextFireMode(int flag) override;
    void RemoveBomb(cObjEntity* object) override;

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;

    tLaunchList* m_bombs = nullptr; // owned
};

class cObjEntityWeaponRpgl : public cObjEntityWeapon
{
public:
    cObjEntityWeaponRpgl();
    ~cObjEntityWeaponRpgl() override;
    // The bots' firing: the aim finished for the AI shooter's current target, then FirePrimary.
    int SmartFire(cObjEntity* shooter, int soundFlag) override;

    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    void Precache() override;
    void Spawn() override;
    void SetObjParent(cObjEntity* parent) override;
    int Open(const char* fileName) override;
    int Charge() override;
    int Holster() override;
    int Activate(int flag) override;
    int SetIdle() override;
    int UpdateRet(float frameTime) override;
    void PrimaryEffects() override;
    void RemoveBomb(cObjEntity* object) override;

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;

    tLaunchList* m_bombs = nullptr; // owned

protected:
    // Creates, places, spawns, adds, orients, parents and lists a projectile of the class at the
    // holder's gun; the projectile, or null when the table refused it.
    cObjEntity* Launch(const char* scriptName, const cVector3& gun);
    // The animation by the loaded state (idle, holster, activate or their empty forms).
    int PlayLoadedAnim(const char* loaded, const char* empty);
};

class cObjEntityWeaponAALauncher : public cObjEntityWeaponRpgl
{
public:
    cObjEntityWeaponAALauncher();
    // The rocket launcher's close-range aim, then FirePrimary.
    int SmartFire(cObjEntity* shooter, int soundFlag) override;

    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    void Precache() override;
    void Spawn() override;
    int Open(const char* fileName) override;
    int Holster() override;
    int Activate(int flag) override;
    int FirePrimary(int soundFlag) override;
    int Reload() override;
    int SetIdle() override;
    void PrimaryEffects() override;

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
};

class cObjEntityWeaponLaserDesignator : public cObjEntityWeaponAALauncher
{
public:
    cObjEntityWeaponLaserDesignator();

    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    void Precache() override;
    int Open(const char* fileName) override;
    int FirePrimary(int soundFlag) override;
    void PrimaryEffects() override;

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
};

class cObjEntityWeaponGrenadeLauncer : public cObjEntityWeaponM590
{
public:
    cObjEntityWeaponGrenadeLauncer();
    ~cObjEntityWeaponGrenadeLauncer() override;
    // The bots' firing: the aim finished for the AI shooter's current target, then FirePrimary.
    int SmartFire(cObjEntity* shooter, int soundFlag) override;

    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    void Precache() override;
    void Spawn() override;
    void SetObjParent(cObjEntity* parent) override;
    int Open(const char* fileName) override;
    void PrimaryEffects() override;
    void RemoveBomb(cObjEntity* object) override;

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;

    static constexpr float kLaunchSpeed = 20.0f;

    tLaunchList* m_bombs = nullptr; // owned
};

cObjEntity* CreatecObjEntityWeaponGrenade();
cObjEntity* CreatecObjEntityLaserBomb();
cObjEntity* CreatecObjEntityRadioBomb();
cObjEntity* CreatecObjEntityWeaponDetonator();
cObjEntity* CreatecObjEntityWeaponRpgl();
cObjEntity* CreatecObjEntityWeaponAALauncher();
cObjEntity* CreatecObjEntityWeaponLaserDesignator();
cObjEntity* CreatecObjEntityWeaponGrenadeLauncher();

// Detaches every listed object from its weapon and frees the list.
void ReleaseLaunchList(tLaunchList*& list);
// Every listed object takes its damage and shooter from its weapon again.
void RecreditLaunchList(tLaunchList* list);
// Forgets one listed object: it loses its parent and leaves the list.
void ForgetFromLaunchList(tLaunchList* list, cObjEntity* object);
