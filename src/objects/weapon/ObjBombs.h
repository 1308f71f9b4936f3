#pragma once
// The bombs: charges that stay where they are put and go off later.
// cObjEntityBombe ("bomb_entity"): the base: type code, blast sound, placement range and timer.
// cObjEntityBombeLaser ("laserbomb_entity"): arms 2 s after it was made and shows a beam
// (cObjEntityBeam); crossing the beam, touching the bomb while armed or shooting it sets it off.
// cObjEntityBombeTime ("timebomb_entity"): goes off when its life time passes its timer.
// cObjEntityBombeRadio ("radiobomb_entity"): goes off when its detonator fires.
// cObjEntityBombePlane ("planebomb_entity"): the marker of an air strike: the pilot answers at 2 s,
// the jet passes at 6 s, the strike lands at 12 s and hurts everything in reach, walls or not;
// a point without open sky above is refused and ends without a blast. It cannot be hurt.
//
// A bomb keeps its placing weapon as parent and the character behind it as m_oldParent, so its
// blast credits that character; destroyed, it takes itself off the weapon's list and removes its
// beam. Blasts of the laser family hurt only what the blast point sees. Server main thread only.

#include "objects/weapon/ExplosivesCommon.h"
#include "objects/weapon/ObjBeam.h"
#include "objects/weapon/ObjStickyItem.h"

class cObjEntityBombe : public cObjEntityStickyItem
{
public:
    cObjEntityBombe();

    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    int Load(FILE* file) override;
    int Save(FILE* file) override;
    void EnumEntities(cList<cObjEntity*>* list) override;

    // ---- operations added after the sticky item's, in slot order ----
    virtual void SetType(int type);
    // Switches the laser on; answers the beam (the base: nothing).
    virtual cObjEntity* Energize();

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
    static const tSaveVar s_saveTable[];
    static const int s_saveTableCount;

    uint8_t m_bulletT = 255;
    int32_t m_sound = -1;
    float m_placeRange = 2.0f;
    float m_timer = 0.0f;
};

class cObjEntityBombeLaser : public cObjEntityBombe, public cBeamOwner
{
public:
    cObjEntityBombeLaser();
    ~cObjEntityBombeLaser() override;

    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    int Load(FILE* file) override;
    int Save(FILE* file) override;
    void EnumEntities(cList<cObjEntity*>* list) override;
    void Update(float frameTime) override;
    void Precache() override;
    void Spawn() override;
    void Use(int mode, cObjEntity* activator) override;
    void Die(const cVector3& point, const cVector3& direction) override;
    void InisPhysics() override;
    cObjEntity* Energize() override;

    // ---- operations added after the bomb's, in slot order ----
    // Forgets the beam (the beam calls it when it goes first).
    void RemoveBeam() override;
    virtual void OnCollide();

    // The body's collision callback: the bomb's OnCollide when both are present.
    static void OnCollision(void* self, void* other);

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
    static const tSaveVar s_saveTable[];
    static const int s_saveTableCount;

    static constexpr float kArmingDelay = 2.0f;
    static constexpr float kHealth = 10.0f;

    cVector3 m_p1{0.0f, 0.0f, 0.0f}; // the laser's emitter point
    cObjEntity* m_beam = nullptr;
    int32_t m_on = 0;
    int32_t m_blowRequest = 0;  // not saved
    tAnimIndexCache m_blowAnim; // not saved

protected:
    // The laser family's blast; lineOfSight picks the damage filter.
    void Blast(uint8_t effect, int lineOfSight);
    // Removal once "blow" has ended; 1 when the bomb has gone off (nothing else to do).
    int UpdateAfterBlast();
    // Marks the beam for removal, detaches it and forgets it.
    void DropBeam();
    // The bomb family's body settings (callback, masks) over the sticky item's body.
    void LaserPhysics();
};

class cObjEntityBombeTime : public cObjEntityBombeLaser
{
public:
    cObjEntityBombeTime();

    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    void Update(float frameTime) override;
    void Precache() override;
    cObjEntity* Energize() override;
    void OnCollide() override;

    // ---- operations added after the laser bomb's, in slot order ----
    virtual void ModifyTimer(float time);
    virtual float GetTimeLeft();

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
};

class cObjEntityBombeRadio : public cObjEntityBombeLaser
{
public:
    cObjEntityBombeRadio();
    ~cObjEntityBombeRadio() override;

    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    void Update(float frameTime) override;
    void Precache() override;
    cObjEntity* Energize() override;
    void OnCollide() override;

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
};

class cObjEntityBombePlane : public cObjEntityBombeTime
{
public:
    cObjEntityBombePlane();

    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    int Load(FILE* file) override;
    int Save(FILE* file) override;
    void EnumEntities(cList<cObjEntity*>* list) override;
    void Update(float frameTime) override;
    void Precache() override;
    void Use(int mode, cObjEntity* activator) override;
    void Hurt(float amount, cObjEntity* inflictor, cObjEntity* attacker, const cVector3& point,
              const cVector3& direction, int damageType) override;
    void InisPhysics() override;

    // ---- operation added after the time bomb's ----
    virtual void SetValid(int valid);

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
    static const tSaveVar s_saveTable[];
    static const int s_saveTableCount;

    static constexpr float kStrikeTime = 12.0f;
    static constexpr float kAnswerTime = 2.0f;
    static constexpr float kJetTime = 6.0f;

    int32_t m_jet = 1;
    int32_t m_pil = 1;
    int32_t m_valid = 0;
    int32_t m_ackSound = -1;
    int32_t m_jetSound = -1;
    int32_t m_rejectSound = -1;
};

cObjEntity* CreatecObjEntityBombe();
cObjEntity* CreatecObjEntityBombeLaser();
cObjEntity* CreatecObjEntityBombeTime();
cObjEntity* CreatecObjEntityBombeRadio();
cObjEntity* CreatecObjEntityBombePlane();
