#pragma once
// cObjPathWalker ("obj_pathwalker"): a model entity that travels a chain of way points
// ("info_way_point") on the game server: from each way point it builds a timed curve to the next
// one, moves its position and view angles along it frame by frame, turns its roll, waits, looks
// at other entities and runs the way point's command on arrival. It is the base of the cut-scene
// camera and of the non-human actor, which start it with their Use; it is never placed by
// itself.
//
// Way points, the look target and the last activator are kept as slot and serial and resolved
// at each use, so removing any of them mid-path leaves nothing dangling. Arrivals in one frame
// are bounded (a loop of teleports or of segments without length goes on next frame instead of
// recursing without end). Nothing of the walk is saved. Main thread only.

#include "objects/character/EntityRef.h"
#include "objects/character/PathCurve.h"
#include "objects/level/ObjEntityModel.h"

class cObjWayPoint;

class cObjPathWalker : public cObjEntityModel
{
public:
    // Arrivals one update may run before the walk goes on next frame.
    static constexpr int kMaxArrivals = 64;

    cObjPathWalker();

    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    ~cObjPathWalker() override;
    void Update(float frameTime) override;

    // The way point of a target name, or null (no such entity, or not a way point).
    cObjWayPoint* FindWayPoint(const char* targetName) const;
    // The first entity of a target name, or null.
    cObjEntity* FindEntity(const char* targetName) const;
    cObjWayPoint* GetCurrentWayPoint() const;
    cObjWayPoint* GetPreviousWayPoint() const;
    cObjEntity* GetLookTarget() const;
    // Hands a way point's camera mode to every client (mode 0 as (0, 0), 1 to 127 with the
    // level 0.8, 128 and up with 0); nothing without a game server.
    void SendCameraMode(int mode);

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;

    cPathCurve m_curve;
    int32_t m_bActive;
    float m_waitTimer;
    tEntityRef m_currentWayPoint;
    tEntityRef m_previousWayPoint;
    float m_rollStart;
    float m_rollTimer;
    float m_lookFade;  // seconds: positive fades the look in, negative out, 0 none
    float m_lookBlend; // 0 to 1
    tEntityRef m_lookTarget;
    tEntityRef m_lastActivator; // whose Use turned the walker on

private:
    // Takes the next way point on: the arrival steps. 1 when a new segment was built.
    int Arrive(cObjWayPoint* current);
    int m_arrivals = 0;
};

cObjEntity* CreatecObjPathWalker();
