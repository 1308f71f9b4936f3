// obj_train: a mover that travels a chain of way points.
#include "entity/SaveLoad.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "objects/level/LevelEntityHost.h"
#include "objects/level/WayPoint.h"
#include "objects/mover/BaseMover.h"

#include <cstring>

cEntityReplicator cObjTrain::s_replicator = {
    "cObjTrain",
    static_cast<int32_t>(sizeof(cObjTrain)),
    "obj_train",
    -1,
    nullptr,
    nullptr,
    4,
    0xFFFFFF,
    "base travelling train",
    "speed,target,target_name,direction,collision type",
};

cEntityClassKeys cObjTrain::s_classKeys(&cObjTrain::s_replicator, &cObjBaseMover::s_classKeys, 1.0f,
                                        1.0f, 1.0f, -1.0f, -1.0f, -1.0f);

cObjEntity* CreatecObjTrain()
{
    GUARD("CreatecObjTrain");
    return SNEW cObjTrain;
    UNGUARD;
}

cEntityReplicator* cObjTrain::GetReplicator()
{
    return &s_replicator;
}

void cObjTrain::DumpKeys(FILE* file)
{
    GUARD("cObjTrain::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

void cObjTrain::Precache()
{
    GUARD("cObjTrain::Precache");
    m_soundIndex = HostLoadSoundIndex("Sound\\fx\\train.wav", 130, 2.0f);
    m_bLoopSound = 1;
    UNGUARD;
}

void cObjTrain::Spawn()
{
    GUARD("cObjTrain::Spawn");
    Precache();
    // The base Spawn runs before m_state is chosen, so it cannot overwrite the choice.
    cObjBaseMover::Spawn();
    ASSERT(m_target);
    // Nobody can use a train without a target name, so it sets out by itself.
    m_state = (!m_targetName || !*m_targetName) ? MOVER_PLACE_START : MOVER_PLACE_STAY;
    UNGUARD;
}

// Copies a name that fits over the old one and leaves longer ones to SetTargetEntity. Room is
// judged by the current text, not by the memory behind it: after "wp10" becomes "wp2", only three
// characters count as fitting. memmove allows text to lie inside m_target.
void cObjTrain::Retarget(const char* text)
{
    GUARD("cObjTrain::Retarget");
    if (text && m_target && m_target != text && strlen(text) <= strlen(m_target))
    {
        memmove(m_target, text, strlen(text) + 1);
        return;
    }
    SetTargetEntity(text);
    UNGUARD;
}

// Starts the next leg. The point being left supplies the new speed and the targets to fire; the
// point ahead supplies the wait time, the position and the name of the stop after it.
void cObjTrain::Next()
{
    GUARD("cObjTrain::Next");
    cObjEntity* last = GetLastTarget();
    cObjWayPoint* lastPoint =
        last && last->IsEntityKindOf("info_way_point") ? static_cast<cObjWayPoint*>(last) : nullptr;
    // The way point being left fires its associated targets as the train departs.
    if (lastPoint && lastPoint->m_associatedTarget && *lastPoint->m_associatedTarget)
        ActivateTargets(lastPoint->m_associatedUseMode, lastPoint->m_associatedTarget);

    // Looked up before Retarget below replaces m_target with the name of the following stop.
    cObjEntity* next = FindNextTarget(nullptr);
    if (!next)
    {
        Stop();
        return;
    }
    if (!next->IsClassKindOf("cObjWayPoint"))
    {
        cDebugSystem::AssertHelper("next->IsClassKindOf(\"cObjWayPoint\") == TRUE", __FILE__,
                                   __LINE__);
        // Reading way-point fields of another class would read garbage: end as an open chain.
        LogPrintf(LOG_TRIGGER, "train '%s': its next stop '%s' is a '%s', not a way point\n",
                  m_name ? m_name : "", next->m_targetName ? next->m_targetName : "",
                  next->GetReplicator()->m_scriptName);
        Stop();
        return;
    }
    cObjWayPoint* nextPoint = static_cast<cObjWayPoint*>(next);
    // A speed of 0 or less at the point keeps the present speed; 0 does not halt the train.
    if (lastPoint && lastPoint->m_newSpeed > 0.0f)
        m_speed = lastPoint->m_newSpeed;
    m_timer = 0.0f;
    m_bTargetReached = 0;
    m_delayTime = nextPoint->m_waitTime;
    m_nextTargetPoint = nextPoint->m_pos;
    const cVector3 target = m_nextTargetPoint;
    SetTarget(&target);
    m_state = MOVER_TRAVELLING;
    // A running train hums; its stop ends the loop.
    if (m_soundHandle == -1)
        StartMoveSound();
    Retarget(nextPoint->m_target);
    // Set last, since lastPoint had to be the old stop until here; the next call treats this point
    // as the one being left.
    m_lastTarget.Set(nextPoint);
    UNGUARD;
}
