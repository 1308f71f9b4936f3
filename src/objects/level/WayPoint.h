#pragma once
// cObjWayPoint ("info_way_point"): a node of the paths that trains, movers, path walkers (the
// actors and the cut-scene camera) and moving particle systems follow. Each way point's "target"
// names the "target_name" of the next one. A way point does nothing at run time: it is a record
// of keys the follower reads when it arrives (the speed and wait of the next leg, the curve to
// the next point and its tangents, a command with its parameter, camera and walk modes, a roll,
// targets to use). A path walker writes the speed it substitutes for 0 back into the way point.
//
// cObjPivotPoint ("info_pivot_point"): a named point that other objects turn around.
//
// Both are point entities made from the level's entity script, kept for the level's life and
// never updated. Main thread only.

#include "entity/ObjEntity.h"

// Way point "type" values.
enum
{
    WAYPOINT_NORMAL = 0,
    WAYPOINT_TELEPORT = 2,
};
// Way point "path type" values.
enum
{
    PATH_LINEAR = 0,
    PATH_HERMITE_AUTO = 1,
    PATH_HERMITE_MANUAL = 2,
};
// Way point "command" values.
enum
{
    WAYPOINT_CMD_NOTHING = 0,
    WAYPOINT_CMD_WAIT = 1,
    WAYPOINT_CMD_LOOK_AT = 2,
    WAYPOINT_CMD_FACE_AT = 3,
    WAYPOINT_CMD_USE_ON = 4,
    WAYPOINT_CMD_USE_OFF = 5,
    WAYPOINT_CMD_USE_TOGGLE = 6,
    WAYPOINT_CMD_PLAY_ANIMATION_HERE = 7,
    WAYPOINT_CMD_CAMERA_FOV = 8,
    WAYPOINT_CMD_HOLSTER = 9,
    WAYPOINT_CMD_UNHOLSTER = 10,
    WAYPOINT_CMD_FIRE_AT = 11,
    WAYPOINT_CMD_START_ANIMATION = 12,
};

// The point entities' m_properties bit.
inline constexpr uint16_t kPropPointEntity = 0x0008;

class cObjWayPoint : public cObjEntity
{
public:
    cObjWayPoint();

    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    int Load(FILE* file) override;
    int Save(FILE* file) override;
    void EnumEntities(cList<cObjEntity*>* list) override;
    ~cObjWayPoint() override;
    void Draw() override;
    void Precache() override;
    void Spawn() override;

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
    static const tSaveVar s_saveTable[];
    static const int s_saveTableCount;

    float m_newSpeed;            // "speed": of the leg that starts here; 0 keeps the old one
    float m_waitTime;            // "wait"
    int32_t m_bLockTangents;     // "lock in/out tangents"
    int32_t m_type;              // "type"
    int32_t m_pathType;          // "path type"
    int32_t m_command;           // "command"
    int32_t m_walkMode;          // "walk mode": 0 walk, 1 run
    int32_t m_cameraMode;        // "camera mode"
    char* m_commandParams;       // owned; "command params"
    cVector3 m_vecTStart;        // "start tangent"
    cVector3 m_vecTEnd;          // "end tangent"
    int32_t m_associatedUseMode; // "asociated use mode"
    char* m_associatedTarget;    // owned; "asociated target"
    float m_rollAngle;           // "roll angle", degrees
    float m_rollTransition;      // "roll transition", seconds
};

class cObjPivotPoint : public cObjEntity
{
public:
    cObjPivotPoint();

    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    ~cObjPivotPoint() override;

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
};

cObjEntity* CreatecObjWayPoint();
cObjEntity* CreatecObjPivotPoint();
