#pragma once
// cObjRotatingDoor ("obj_rotating_door"): a brush door hanging on a hinge as a free body of the
// physics world. Characters and objects push it open, shots swing it (at the hit point), hard
// knocks creak, Use locks and unlocks it (2 s apart on the tick clock, optionally only for one
// team's players while locked) and it breaks with its break sound. A broken door cannot stay
// locked: the first hit after it broke frees it.
// cObjWindDoor ("obj_wind_door"): a rotating door pushed along its facing at random moments
// while switched on; its Use switches the gusts instead of the lock.
// Server main thread only; clients mirror the doors.

#include "objects/level/ObjEntityModel.h"

class cJoint;

// Lock states.
enum
{
    RDOOR_LOCKED = 1,
    RDOOR_UNLOCKED = 2,
    RDOOR_LOCK_PENDING = 3, // locked, applied by the first update
};

class cObjRotatingDoor : public cObjEntityModel
{
public:
    cObjRotatingDoor();

    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    int Load(FILE* file) override;
    int Save(FILE* file) override;
    void EnumEntities(cList<cObjEntity*>* list) override;
    ~cObjRotatingDoor() override;
    void Draw() override;
    void Update(float frameTime) override;
    void UpdatePath(cPathGrid* grid) override;
    void Precache() override;
    void Spawn() override;
    void LinkWithPhysics(cPhysManager* manager) override;
    void UnlinkWithPhysics(int deleteBody) override;
    void OnHit(cObjEntity* other, const cVector3& point, const cVector3& direction) override;
    void Use(int mode, cObjEntity* activator) override;
    void Hurt(float amount, cObjEntity* inflictor, cObjEntity* attacker, const cVector3& point,
              const cVector3& direction, int damageType) override;
    void Impulse(const cVector3& point, const cVector3& direction, float strength) override;
    void Die(const cVector3& point, const cVector3& direction) override;

    // ---- added after the model entity's operations ----
    virtual void GetAxeAndPoint(cVector3* axis, cVector3* point);

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
    static const tSaveVar s_saveTable[];
    static const int s_saveTableCount;

    cJoint* m_joint = nullptr; // owned; the hinge
    char* m_pivot = nullptr;   // owned
    int32_t m_axe = 1;
    float m_minAngle = 90.0f;
    float m_maxAngle = 90.0f;
    int32_t m_rlock = RDOOR_UNLOCKED;
    int32_t m_rteam = -1;
    float m_fLastSpd = 0.0f;
    int32_t m_openSound[5] = {-1, -1, -1, -1, -1};
    int32_t m_nSounds = 0;
    cVector3 m_hingeAxis{0.0f, 0.0f, 0.0f};
    cVector3 m_hingePoint{0.0f, 0.0f, 0.0f};
    uint32_t m_lastUseTick = 0;
    int32_t m_openSoundType = 0;
};

class cObjWindDoor : public cObjRotatingDoor
{
public:
    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    void Update(float frameTime) override;
    void Spawn() override;
    void Use(int mode, cObjEntity* activator) override;

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;

    float m_windImpulse = 0.0f;
    float m_windTimer = 0.0f;
    float m_windRandom = 0.0f;
    float m_windClock = 0.0f;
    cVector3 m_windDirection{0.0f, 0.0f, 0.0f};
    int32_t m_bWindOn = 0;
};

// The break sound of a prop or door: the first pick (drawn whatever the style), replaced by the
// style's file ("death sound" 0 to 6).
void PickBreakSound(int style, const char* firstPickFormat, char* out, size_t size);

cObjEntity* CreatecObjRotatingDoor();
cObjEntity* CreatecObjWindDoor();
