#pragma once
// cObjHintNode ("info_hintnode"): a point the level designer places to tell the AIs where they
// may idle, wait, hide, raise the alarm or hold, and what to do there (which idle behaviour,
// how long to wait, where to face, which animation, whether to crouch or run there).
//
// Promises:
// - A node never acts on its own: the AIs read its keys, mark it occupied while they target it,
//   and a trigger (or a tango's alarm) uses it, which only changes its own property bits.
// - The keys come from the level's entity script: every value is read through the key readers,
//   so bad text reads as 0 or the zero vector and is never fatal.
// - Server entity of the main thread; it is drawn only as a debug marker.

#include "entity/ObjEntity.h"

#include <cstdint>

// "properties" bits; 0x10 is the run-time mark of a released "Block here".
enum : int32_t
{
    HINTNODE_USE_TURN_DIRECTION = 0x1,
    HINTNODE_ALARM = 0x2,
    HINTNODE_ENABLED_BY_TRIGGER = 0x4,
    HINTNODE_BLOCK_HERE = 0x8,
    HINTNODE_RELEASED = 0x10,
    HINTNODE_TAKE_COVER = 0x20,
};

class cObjHintNode : public cObjEntity
{
public:
    cObjHintNode();

    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    ~cObjHintNode() override;
    void Draw() override;
    void Spawn() override;
    void Use(int mode, cObjEntity* activator) override;

    // A schedule code of the "behaviour" list, chosen at random; -1 when the list is empty.
    int GetSchedule();
    // 1 when no AI may take the node as a free node: occupied, part of a chain (a target or a
    // target name) or still waiting for its trigger.
    int IsOccupied();
    void Occupy(int value) { m_bOccupied = value; }

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;

    static constexpr int kMaxSchedules = 64;

    float m_fStopRadius;
    cVector3 m_vTurnDirection;
    float m_fMinWait;
    float m_fMaxWait;
    int32_t m_nProperties;
    int32_t m_nPlayAnimation; // a move id; -1 none
    int32_t m_nBehaviour;
    int32_t m_nCrouch;
    int32_t m_nRun;
    int32_t m_nSchedules[kMaxSchedules];
    int32_t m_nScheduleCount;
    int32_t m_bOccupied;
};

cObjEntity* CreatecObjHintNode();
