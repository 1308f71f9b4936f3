#pragma once
// The grenades: thrown items that go off.
// cObjEntityGrenade ("grenade_entity"): the fuse against the entity's life time, the link back to
// the weapon that threw it (whose script class a character's pick-up of the live grenade turns
// into a weapon), the blast sound, and going off when the entity dies.
// cObjEntityGrenadeFrag ("grenade_frag"): a blast with area damage credited to the thrower.
// cObjEntityGrenadeSmoke ("grenade_smoke"): a smoke effect; the entity goes at once.
// cObjEntityGrenadeFlash ("grenade_flash"): a flash effect that blinds the players who see it.
// cObjEntityGrenadeG40 ("grenade_g40"): the 40 mm grenade: its fuse starts at the first impact,
// and it explodes only when it flew far enough before it.
// A grenade stays on its weapon's list while it exists. Server main thread only.

#include "objects/weapon/ObjTrowed.h"

class cObjEntityGrenade : public cObjTrowed
{
public:
    cObjEntityGrenade();
    ~cObjEntityGrenade() override;

    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    int Load(FILE* file) override;
    int Save(FILE* file) override;
    void EnumEntities(cList<cObjEntity*>* list) override;
    void Update(float frameTime) override;
    void Precache() override;
    void Spawn() override;
    void Die(const cVector3& point, const cVector3& direction) override;
    void SetObjParent(cObjEntity* parent) override;

    // ---- operations added after the thrown item's, in slot order ----
    virtual void SetType(uint8_t type);
    virtual void UnlinkParent();
    virtual const char* GetBaseClass();

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
    static const tSaveVar s_saveTable[];
    static const int s_saveTableCount;

    // m_flags bit that the level's box query for the AI returns.
    static constexpr uint32_t kFlagAIBox = 0x10;

    uint8_t m_bulletT = 0xFF;
    char* m_baseClass = nullptr; // owned
    int32_t m_sound = -1;

protected:
    // The shared blast of the frag and the armed 40 mm grenade: effect, heard sound, area damage,
    // "blow".
    void FragBlast();
    // After going off: the body held where its state is; removal once "blow" has ended.
    void HoldAndRemove();
};

class cObjEntityGrenadeFrag : public cObjEntityGrenade
{
public:
    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    void Update(float frameTime) override;
    void Precache() override;
    void Spawn() override;
    void Use(int mode, cObjEntity* activator) override;

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
};

class cObjEntityGrenadeSmoke : public cObjEntityGrenade
{
public:
    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    void Precache() override;
    void Use(int mode, cObjEntity* activator) override;

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
};

class cObjEntityGrenadeFlash : public cObjEntityGrenade
{
public:
    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    void Update(float frameTime) override;
    void Precache() override;
    void Spawn() override;
    void Use(int mode, cObjEntity* activator) override;

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
};

class cObjEntityGrenadeG40 : public cObjEntityGrenade
{
public:
    cObjEntityGrenadeG40();

    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    void Update(float frameTime) override;
    void Precache() override;
    void Spawn() override;
    void Use(int mode, cObjEntity* activator) override;
    void Collision() override;

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;

    // The estimated flight before the first impact that arms the grenade.
    static constexpr float kArmingDistance = 5.0f;
    static constexpr float kFuseAfterImpact = 2.0f;

    int32_t m_hitOnce = 0; // not saved
    int32_t m_armed = 0;   // not saved
};

cObjEntity* CreatecObjEntityGrenade();
cObjEntity* CreatecObjEntityGrenadeFrag();
cObjEntity* CreatecObjEntityGrenadeSmoke();
cObjEntity* CreatecObjEntityGrenadeFlash();
cObjEntity* CreatecObjEntityGrenadeG40();
