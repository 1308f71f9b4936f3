#pragma once
// cObjHumanActor ("obj_human_actor"): a scripted person for staged moments. A full character
// with the AI's keys, weapons and path walking, but no schedules, senses or conditions: once
// used it walks from way point to way point on the level's path grid and carries out each way
// point's command (look or face at someone, use something, play an animation, holster or draw,
// fire a number of rounds at someone). When it dies its body is left lying.
//
// Promises:
// - Way points and command entities are named by the level's entity script and re-found at
//   every use; one that is missing ends the path or skips its command without a message.
// - The round count of "FireAt" comes from outside text: it is always between 1 and 1,000,000,
//   and a burst whose rounds stop going down (a knife, a jammed weapon) ends after 3 seconds.
// - Game server entity of the main thread, updated inside the server's entity update.

#include "objects/ai/ObjBaseAI.h"
#include "objects/character/EntityRef.h"

class cObjWayPoint;

// The actor's actions at a way point.
enum
{
    ACTOR_ACTION_NONE = 0,
    ACTOR_ACTION_DRAW = 2,
    ACTOR_ACTION_FIRE = 3,
    ACTOR_ACTION_ANIMATE = 4,
};

class cObjHumanActor : public cObjBaseAI
{
public:
    cObjHumanActor();

    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    ~cObjHumanActor() override;
    void Update(float frameTime) override;
    void Use(int mode, cObjEntity* activator) override;
    void Die(const cVector3& point, const cVector3& direction) override;

    // The round count of a "FireAt" way point's "roll angle": truncated, at least 1 (also for
    // NaN), at most 1,000,000.
    static int RoundCount(float rollAngle);

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;

    float m_fWaitTimer;
    int32_t m_bActive;
    int32_t m_nAction;
    tEntityRef m_targetWayPoint;
    tEntityRef m_currentWayPoint;
    int32_t m_bDying;
    int32_t m_bDeathFinished;
    // Rounds left at the last shot of a burst and the seconds since one last went.
    int32_t m_nBurstLeft = 0;
    float m_fBurstStall = 0.0f;
    static constexpr float kBurstStallTime = 3.0f;

private:
    cObjWayPoint* WayPointOf(const tEntityRef& ref);
    cObjEntity* CommandEntity(cObjWayPoint* point);
    void ArriveAt(cObjWayPoint* point);
    // Whether the hand does not yet hold what was asked for (a weapon being put away or drawn).
    bool WeaponChangeUnderway();
};

cObjEntity* CreatecObjHumanActor();
