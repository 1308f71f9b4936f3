#pragma once
// cObjAgentBot ("obj_agentBot") and cObjTangoBot ("obj_tangoBot"): the bots of a team game that
// keep to a side. Each is a multiplayer bot (cObjBot) that chooses its enemies by the players'
// teams and by what others aim at, and follows one leader of its side: the first bot of the side
// whose frame finds no living leader takes the place, and the others walk to it, re-plan every
// 2 s, stop within 15 units in sight of it, and take over a bot leader's target.
//
// Promises:
// - One leader per side, shared by every bot of that side: agent bots and tango bots each have
//   their own. A leader is kept as its (id, serial) in its manager and resolved at every use, so
//   a leader that left the world is no leader; a bot not yet in a manager (just made) is held by
//   pointer until it is, and any bot of the side that dies or is destroyed clears the side's
//   leader, so that pointer never outlives its bot.
// - A tango bot is built on the agent bot but never touches the agent bots' leader, and its
//   registered parent is "obj_Bot": its kind tests never answer "obj_agentBot".
// - A character no client plays (team 4: tangos, agents, civilians) is never their target.
// - Game server only, main thread, inside the server's entity update. No keys and no saved
//   fields of their own.

#include "objects/ai/ObjBot.h"
#include "objects/character/EntityRef.h"

// The leader of one side: the bot's (id, serial) once it is in a manager, its pointer before.
class cSideLeader
{
public:
    // Null or a dead entity only clears.
    void Set(cObjEntity* entity);
    void Clear();
    // The leader resolved in the manager: null once it left it (or another took its slot).
    cObjEntity* Get(const cObjManager* manager);

private:
    tEntityRef m_ref;
    cObjEntity* m_pending = nullptr; // made, not yet in a manager
};

class cObjAgentBot : public cObjBot
{
public:
    cObjAgentBot();

    // ---- overrides of the entity's operations ----
    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    ~cObjAgentBot() override;

    // ---- overrides of the AI's and the bot's operations ----
    int IsDesirableTarget(cObjEntity* entity) override;
    void Look(float range) override;
    void Preschedule() override;
    int GoToDestination(int run) override;
    void StartTaskDie(Task* task) override;
    int IsBetterTarget(cObjEntity* candidate) override;
    void ClearEntities() override;
    // The hint-node walk's start (tasks 65, 72 and the hiding walk's fallback): a follower walks
    // to its leader instead.
    void StartTaskBotWalkHintNodes(Task* task) override;
    void RunTaskBotWalkHintNodes(Task* task) override;

    // ---- virtual operations the side bots add ----
    // In sight and less than 15 units away (feet positions).
    virtual int CloseToLeader();
    // An AI whose target this bot would shoot.
    virtual int IsValidTargetOfEntity(cObjEntity* entity);
    // An AI aiming at a character this bot counts as a friend (relationship 1 or 3).
    virtual int IsFriendTargetOfEntity(cObjEntity* entity);
    virtual cObjEntity* GetLeader();
    // Clears the side's leader, then makes the entity leader when it is there and alive.
    virtual void SetLeader(cObjEntity* entity);
    virtual void ClearLeader();
    // A living leader: true; otherwise the leader is cleared.
    virtual int IsLeaderValid();
    // Raises COND_BOT_LEADER for a follower with no destination and no valid target that is out
    // of sight of its leader or more than 15 units from it. Only the (unused) Look reaches it.
    virtual void WatchLeader();

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;

    // The 15-unit reach around the leader, squared.
    static constexpr float kLeaderReach2 = 225.0f;
    // Seconds of walking toward the leader before its path is asked for again.
    static constexpr float kLeaderReplan = 2.0f;

    // ---- fields ----
    // 1: may take the lead when the side has none; set every frame, cleared on giving it up.
    int32_t m_bCanLead = 1;
    float m_fLeaderWalkTime = 0.0f;

protected:
    // The tango bot's way in: it must not take the agent bots' lead, even for a moment.
    explicit cObjAgentBot(bool agentSide);

private:
    // The agent bots' leader.
    static cSideLeader s_leader;
    // The side this bot's destructor clears: only the agent bot's own.
    bool m_bAgentSide;
};

class cObjTangoBot : public cObjAgentBot
{
public:
    cObjTangoBot();

    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    ~cObjTangoBot() override;

    cObjEntity* GetLeader() override;
    void SetLeader(cObjEntity* entity) override;
    void ClearLeader() override;

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;

private:
    // The tango bots' leader.
    static cSideLeader s_leader;
};

cObjEntity* CreatecObjAgentBot();
cObjEntity* CreatecObjTangoBot();
