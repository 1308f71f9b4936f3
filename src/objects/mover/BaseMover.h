#pragma once
// The movers: brush entities that slide along straight lines under physical control.
// cObjBaseMover ("obj_base_mover") carries a mover body held on its line by a prismatic joint
// and steps a small state machine (waiting, stopped, travelling, and the trains' two starting
// states); Start, Next and Stop are its three added operations.
// cObjTrain ("obj_train") runs from way point to way point at the speed of the way point it
// leaves, waits the wait of the one it reaches and fires the departed way point's associated
// targets as it sets out.
// cObjDoor ("obj_door"), cObjButton ("obj_button") and cObjElevator ("obj_elevator") slide open
// by their brush extent along their direction less the lip, wait, fire their targets and close,
// then wait before they can be used again; a touch works as a use, and once broken every hit
// opens them.
//
// Other entities (the last way point, the door's toucher) are kept as (id, serial) pairs and
// resolved at each use, so an entity removed in between is simply none. Server main thread only;
// clients mirror the movers like every entity.

#include "objects/character/EntityRef.h"
#include "objects/level/ObjEntityModel.h"
#include "objects/mover/ModelClock.h"

class cJoint;

// Mover states.
enum
{
    MOVER_WAITING = 1,     // at a reached point, counting its wait
    MOVER_STOPPED = 2,     // idle
    MOVER_TRAVELLING = 3,  // on its way to m_nextTargetPoint
    MOVER_PLACE_START = 4, // trains: placed at the first way point, then started
    MOVER_PLACE_STAY = 5,  // trains: placed at the first way point, then stopped
};

class cObjBaseMover : public cObjEntityModel
{
public:
    cObjBaseMover();

    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    int Load(FILE* file) override;
    int Save(FILE* file) override;
    void EnumEntities(cList<cObjEntity*>* list) override;
    ~cObjBaseMover() override;
    void Draw() override;
    void Update(float frameTime) override;
    void Precache() override;
    void Spawn() override;
    void LinkWithPhysics(cPhysManager* manager) override;
    void UnlinkWithPhysics(int deleteBody) override;
    void Use(int mode, cObjEntity* activator) override;

    // ---- virtual operations added after the model entity's, in slot order ----
    virtual void Start();
    virtual void Next();
    virtual void Stop();

    // Places the mover at the point at once (the joint's line collapses onto it).
    void SetTargetNow(const cVector3* point);
    // Starts the travel from where the mover stands to the point at m_speed.
    void SetTarget(const cVector3* point);
    // The way point last taken as target, or null when it has gone.
    cObjEntity* GetLastTarget();
    // Starts the movement sound (when there is one) and keeps its play id.
    void StartMoveSound();

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
    static const tSaveVar s_saveTable[];
    static const int s_saveTableCount;

    cJoint* m_joint = nullptr; // owned; the prismatic joint, made by Spawn
    float m_timer = 0.0f;
    float m_delayTime = 1.0f;
    int32_t m_bTargetReached = 1;
    tEntityRef m_lastTarget;
    float m_speed = 1.0f;
    cVector3 m_direction{0.0f, 0.0f, 0.0f};
    cVector3 m_vectSpeed{0.0f, 0.0f, 0.0f};
    cVector3 m_nextTargetPoint{0.0f, 0.0f, 0.0f};
    int32_t m_soundIndex = -1;
    int32_t m_soundHandle = -1;
    int32_t m_bLoopSound = 0;
    int32_t m_soundKind = 0;
    // What every update reads comes last, without padding, next to the first fields of the
    // doors, which an idle door's update reads too: 28 bytes together.
    int32_t m_state = MOVER_STOPPED;
    // The save field of the last target: written just before a save, read by a load, and
    // turned into m_lastTarget at the next update.
    cObjEntity* m_pLastTarget = nullptr;

protected:
    // The mover's update: the loaded last target adopted, the model update, then the state
    // step (none for a stopped mover). Inline, so a door's update is one call of its own.
    void MoverUpdate(float frameTime)
    {
        AdoptLoadedTarget();
        UpdateModelEntity(*this, frameTime);
        if (m_state != MOVER_STOPPED)
            StepState(frameTime);
    }
    // The state step of Update.
    void StepState(float frameTime);
    // A loaded last target becomes a reference once the loaded entities are in place.
    void AdoptLoadedTarget()
    {
        if (!m_pLastTarget)
            return;
        if (!m_lastTarget.IsSet())
            m_lastTarget.Set(m_pLastTarget);
        m_pLastTarget = nullptr;
    }
};

class cObjTrain : public cObjBaseMover
{
public:
    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    void Precache() override;
    void Spawn() override;
    void Next() override;

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;

private:
    // The target text becomes the next way point's: copied over the present text when it is no
    // longer, so a train going round names of one length never allocates.
    void Retarget(const char* text);
};

// Door phases.
enum
{
    DOOR_CLOSED = 0,
    DOOR_OPEN = 1,
    DOOR_CLOSING = 2,
};

class cObjDoor : public cObjBaseMover
{
public:
    cObjDoor();

    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    int Load(FILE* file) override;
    int Save(FILE* file) override;
    void EnumEntities(cList<cObjEntity*>* list) override;
    void Update(float frameTime) override;
    void UpdatePath(cPathGrid* grid) override;
    void Precache() override;
    void Spawn() override;
    void Use(int mode, cObjEntity* activator) override;
    void Hurt(float amount, cObjEntity* inflictor, cObjEntity* attacker, const cVector3& point,
              const cVector3& direction, int damageType) override;
    void Next() override;

    // The body's contact callback (the door, the touching body's owner).
    static void OnCollision(void* owner, void* other);

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
    static const tSaveVar s_saveTable[];
    static const int s_saveTableCount;

    // The pending toucher and its save field (see m_pLastTarget): read by every update, so
    // first, beside the mover's state.
    tEntityRef m_objectHitDoor;
    cObjEntity* m_pObjectHitDoor = nullptr;
    float m_wait = 1.0f;
    float m_waitBeforeReactivate = 1.0f;
    float m_lip = 0.0f;
    int32_t m_point = DOOR_CLOSED;
    cVector3 m_dest[2];
    int32_t m_bCanOpenOnHurt = 0;
    int32_t m_nUseMessage = 3;
    int32_t m_lock = 2;
    int32_t m_team = -1;
    int32_t m_bNoMove = 0;
    int32_t m_soundType = 0;
};

class cObjButton : public cObjDoor
{
public:
    cObjButton();

    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    void Precache() override;

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
};

class cObjElevator : public cObjDoor
{
public:
    cObjElevator();

    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
};

cObjEntity* CreatecObjBaseMover();
cObjEntity* CreatecObjTrain();
cObjEntity* CreatecObjDoor();
cObjEntity* CreatecObjButton();
cObjEntity* CreatecObjElevator();
