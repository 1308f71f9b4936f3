#pragma once
// cObjLadder ("func_ladder"): a brush that characters climb. Its body's collision callback sets
// the touching entity's m_bOnLadder and zeroes its m_fLadderTimer while they touch; the
// character's movement climbs while m_bOnLadder is set and leaves the ladder by its own timer.
// A ladder without a brush model is linked without a collision model and touches nothing.
// cObjRollingBand ("obj_rolling_band"): a conveyor whose rolling-band body carries what lies on
// it towards its pivot entity, at its speed; the direction is fixed once, when it joins the
// physics world, and the pivot is kept as an (id, serial) pair, drawn only while it lives.
// Server main thread only.

#include "objects/character/EntityRef.h"
#include "objects/level/ObjEntityModel.h"

class cObjLadder : public cObjEntityModel
{
public:
    cObjLadder();

    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    void UpdatePath(cPathGrid* grid) override;
    void Precache() override;
    void Spawn() override;
    void LinkWithPhysics(cPhysManager* manager) override;

    // The body's collision callback (owner, the touching body's owner).
    static void OnCollision(void* owner, void* other);

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
};

class cObjRollingBand : public cObjEntityModel
{
public:
    cObjRollingBand();

    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    ~cObjRollingBand() override;
    void Draw() override;
    void Update(float frameTime) override;
    void UpdatePath(cPathGrid* grid) override;
    void Spawn() override;
    void LinkWithPhysics(cPhysManager* manager) override;
    void UnlinkWithPhysics(int deleteBody) override;

    // The pivot found when the band joined the physics world, while it lives.
    cObjEntity* GetPivot() const;

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;

    char* m_pivotName = nullptr; // owned
    float m_bandSpeed = 1.0f;
    tEntityRef m_pivotEntity;
};

cObjEntity* CreatecObjLadder();
cObjEntity* CreatecObjRollingBand();
