// The side bots: their class data, the two leader stores, the target choice by team and by what
// others aim at, and the walk to the leader in the hint-node walk's place.
#include "objects/ai/ObjAgentBot.h"

#include "entity/ObjManager.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "objects/EntityServer.h"
#include "objects/GameRecords.h"
#include "objects/character/CharacterInternal.h"
#include "physics/PhysicsObject.h"

// ---------------------------------------------------------------------------------------------
// Class data.

namespace
{
// One key list for both side bots. As in any list split over literals, the space ending the first
// piece keeps "related entity name" whole.
constexpr const char* kSideBotKeys =
    "model,health,placement radius,presence options,probability of presence,related entity "
    "name,target,target_name,weapon to arm,ammo,use when die,flashlight,properties";

// Stays squared to spare the square root, so it may only be compared with squared limits or other
// squared distances. Points 3 and 4 apart on two axes give 25, not 5.
float SideBotDistance2(const cObjEntity* a, const cObjEntity* b)
{
    const float dx = a->m_pos.x - b->m_pos.x;
    const float dy = a->m_pos.y - b->m_pos.y;
    const float dz = a->m_pos.z - b->m_pos.z;
    return dx * dx + dy * dy + dz * dz;
}

// The team of the client that plays the entity; 4 for what no client plays.
int SideBotTeamOf(cObjEntity* self, cObjEntity* entity)
{
    // Without a server nobody has a team, which makes IsDesirableTarget refuse everyone.
    cEntityServer* server = EntityServerOf(self);
    return server ? server->GetPlayerTeam(entity) : TEAM_NONE;
}
} // namespace

cEntityReplicator cObjAgentBot::s_replicator = {
    "cObjAgentBot",
    static_cast<int32_t>(sizeof(cObjAgentBot)),
    "obj_agentBot",
    -1,
    nullptr,
    nullptr,
    2,
    0xFF0000,
    "Agent Bot AI - A Bot friend with Agents and Hates Tangos And Bots",
    kSideBotKeys,
};

cEntityClassKeys cObjAgentBot::s_classKeys(&cObjAgentBot::s_replicator, &cObjBot::s_classKeys, 1.2f,
                                           3.6f, 1.2f, -1.2f, -3.6f, -1.2f);

cEntityReplicator cObjTangoBot::s_replicator = {
    "cObjTangoBot",
    static_cast<int32_t>(sizeof(cObjTangoBot)),
    "obj_tangoBot",
    -1,
    nullptr,
    nullptr,
    2,
    0xFF0000,
    "Tango Bot AI - A Bot friend with Tangos",
    kSideBotKeys,
};

// Its kind tests see the bot and above, never the agent bot it is built on.
cEntityClassKeys cObjTangoBot::s_classKeys(&cObjTangoBot::s_replicator, &cObjBot::s_classKeys, 1.2f,
                                           3.6f, 1.2f, -1.2f, -3.6f, -1.2f);

// One leader per side, shared by all bots of that side. The code they have in common goes through
// GetLeader, SetLeader and ClearLeader, which the tango bot overrides to reach its own store.
cSideLeader cObjAgentBot::s_leader;
cSideLeader cObjTangoBot::s_leader;

cObjEntity* CreatecObjAgentBot()
{
    GUARD("CreatecObjAgentBot");
    return SNEW cObjAgentBot;
    UNGUARD;
}

cObjEntity* CreatecObjTangoBot()
{
    GUARD("CreatecObjTangoBot");
    return SNEW cObjTangoBot;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The leader store.

void cSideLeader::Set(cObjEntity* entity)
{
    // The old leader goes first, so passing null or a dead entity leaves the store empty rather
    // than unchanged.
    Clear();
    if (!entity || entity->m_bDead)
        return;
    // A bot that names itself from its constructor may have no manager or slot yet. It is then
    // kept as a plain pointer, which holds no reference; the store must be cleared before such an
    // entity is destroyed.
    if (entity->GetObjMgr() && entity->m_id >= 0)
        m_ref.Set(entity);
    else
        m_pending = entity;
}

void cSideLeader::Clear()
{
    m_ref.Clear();
    m_pending = nullptr;
}

cObjEntity* cSideLeader::Get(const cObjManager* manager)
{
    if (m_pending)
    {
        // A bot made before it was added: named by its slot from the moment it has one.
        if (!m_pending->GetObjMgr() || m_pending->m_id < 0)
            return m_pending;
        // The move from pending pointer to slot reference happens once, on the first call after
        // the entity has both a manager and an id of 0 or more.
        m_ref.Set(m_pending);
        m_pending = nullptr;
    }
    return m_ref.Get(manager);
}

// ---------------------------------------------------------------------------------------------
// Life.

cObjAgentBot::cObjAgentBot() : cObjAgentBot(true) {}

// The flag keeps a tango bot out of the agents' store: while this constructor runs, virtual calls
// still reach cObjAgentBot, so SetLeader would name the tango bot as the agents' leader.
cObjAgentBot::cObjAgentBot(bool agentSide) : m_bAgentSide(agentSide)
{
    GUARD("cObjAgentBot::cObjAgentBot");
    // A tango bot replaces this with 7, as its own constructor body runs after this one.
    m_nMonsterClass = 8;
    // A new bot leads its side until a bot of it dies or leaves.
    if (agentSide)
        SetLeader(this);
    m_fLeaderWalkTime = 0.0f;
    m_bCanLead = 1;
    UNGUARD;
}

cObjAgentBot::~cObjAgentBot()
{
    GUARD("cObjAgentBot::~cObjAgentBot");
    // Virtual calls here reach this class: the tango bot cleared its own side already.
    if (m_bAgentSide)
        ClearLeader();
    UNGUARD;
}

cEntityReplicator* cObjAgentBot::GetReplicator()
{
    return &s_replicator;
}

void cObjAgentBot::DumpKeys(FILE* file)
{
    GUARD("cObjAgentBot::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

int cObjAgentBot::ParseKey(const char* key, const char* value)
{
    GUARD("cObjAgentBot::ParseKey");
    return cObjBot::ParseKey(key, value);
    UNGUARD;
}

cObjTangoBot::cObjTangoBot() : cObjAgentBot(false)
{
    GUARD("cObjTangoBot::cObjTangoBot");
    m_nMonsterClass = 7;
    // By now the object is a tango bot, so this call reaches the tango store.
    SetLeader(this);
    UNGUARD;
}

cObjTangoBot::~cObjTangoBot()
{
    GUARD("cObjTangoBot::~cObjTangoBot");
    // This has to happen here: once the base destructor runs, the tango override can no longer be
    // reached.
    ClearLeader();
    UNGUARD;
}

cEntityReplicator* cObjTangoBot::GetReplicator()
{
    return &s_replicator;
}

void cObjTangoBot::DumpKeys(FILE* file)
{
    GUARD("cObjTangoBot::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

int cObjTangoBot::ParseKey(const char* key, const char* value)
{
    GUARD("cObjTangoBot::ParseKey");
    // Goes to cObjBot directly, past the agent bot, in line with the parent named in the class
    // keys.
    return cObjBot::ParseKey(key, value);
    UNGUARD;
}

void cObjAgentBot::ClearEntities()
{
    GUARD("cObjAgentBot::ClearEntities");
    cObjBot::ClearEntities();
    // Drops the side's leader whoever it is, so no reference outlives the clearing; the next
    // Preschedule of a bot that may lead fills the place again.
    ClearLeader();
    UNGUARD;
}

void cObjAgentBot::StartTaskDie(Task* task)
{
    GUARD("cObjAgentBot::StartTaskDie");
    cObjBot::StartTaskDie(task);
    // Only the leader's own death empties the place; a dying follower leaves it alone.
    if (GetLeader() == this)
        ClearLeader();
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The leader.

cObjEntity* cObjAgentBot::GetLeader()
{
    return s_leader.Get(GetObjMgr());
}

void cObjAgentBot::SetLeader(cObjEntity* entity)
{
    ClearLeader();
    s_leader.Set(entity);
}

void cObjAgentBot::ClearLeader()
{
    s_leader.Clear();
}

cObjEntity* cObjTangoBot::GetLeader()
{
    return s_leader.Get(GetObjMgr());
}

void cObjTangoBot::SetLeader(cObjEntity* entity)
{
    ClearLeader();
    s_leader.Set(entity);
}

void cObjTangoBot::ClearLeader()
{
    s_leader.Clear();
}

int cObjAgentBot::IsLeaderValid()
{
    GUARD("cObjAgentBot::IsLeaderValid");
    cObjEntity* leader = GetLeader();
    // More than a test: a missing or dead leader is also cleared from the store, so after a 0 the
    // place is free for SetLeader.
    if (leader && !leader->m_bDead)
        return 1;
    ClearLeader();
    return 0;
    UNGUARD;
}

int cObjAgentBot::CloseToLeader()
{
    GUARD("cObjAgentBot::CloseToLeader");
    cObjEntity* leader = GetLeader();
    // Distance alone isn't enough, the leader must be seen too. This side uses "less than" and
    // WatchLeader "greater than", so a visible leader at exactly kLeaderReach2 is neither close
    // nor a reason to move.
    return leader && SeeEntity(leader) && SideBotDistance2(this, leader) < kLeaderReach2 ? 1 : 0;
    UNGUARD;
}

void cObjAgentBot::WatchLeader()
{
    GUARD("cObjAgentBot::WatchLeader");
    cObjEntity* leader = GetLeader();
    // The leader has no one to follow, and a bot already walking somewhere or holding a valid
    // target isn't called away.
    if (leader == this || m_pDestination || TargetIsValid())
        return;
    // A missing leader raises the condition as well, not just one out of sight or too far off.
    if (!leader || !SeeEntity(leader) || SideBotDistance2(this, leader) > kLeaderReach2)
        m_nConditions |= COND_BOT_LEADER;
    UNGUARD;
}

void cObjAgentBot::Look(float range)
{
    GUARD("cObjAgentBot::Look");
    // The base looks first, so WatchLeader judges the target as it stands after this look.
    cObjBot::Look(range);
    WatchLeader();
    UNGUARD;
}

void cObjAgentBot::Preschedule()
{
    GUARD("cObjAgentBot::Preschedule");
    // A bot that has just given up the lead skips one turn here, which gives another bot of the
    // side the chance to take it. The flag is set again right after, so if nobody did, this bot
    // may lead on its next pass.
    if (!IsLeaderValid() && m_bCanLead)
        SetLeader(this);
    m_bCanLead = 1;
    cObjBot::Preschedule();
    UNGUARD;
}

int cObjAgentBot::GoToDestination(int run)
{
    GUARD("cObjAgentBot::GoToDestination");
    const int result = cObjBot::GoToDestination(run);
    // A leader that cannot reach where it goes lets another lead.
    if ((m_nConditions & COND_DESTINATION_FAILED) && GetLeader() == this)
    {
        // Both steps are needed: clearing alone would let this bot name itself again in its next
        // Preschedule.
        m_bCanLead = 0;
        ClearLeader();
    }
    return result;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Targets.

int cObjAgentBot::IsDesirableTarget(cObjEntity* entity)
{
    GUARD("cObjAgentBot::IsDesirableTarget");
    // Decides by team alone: a living character played by a client of another team. With teams 1
    // and 2 the bot attacks; with equal teams, or TEAM_NONE for the other, it does not.
    if (!entity || entity->m_bDead || !entity->IsEntityKindOf("obj_character"))
        return 0;
    const int team = SideBotTeamOf(this, entity);
    return team != TEAM_NONE && team != SideBotTeamOf(this, this) ? 1 : 0;
    UNGUARD;
}

int cObjAgentBot::IsValidTargetOfEntity(cObjEntity* entity)
{
    GUARD("cObjAgentBot::IsValidTargetOfEntity");
    // The kind test must come before the cast, since only a base AI has m_aiTarget. A null target
    // is refused by IsDesirableTarget.
    if (!entity || !entity->IsEntityKindOf("obj_baseai"))
        return 0;
    return IsDesirableTarget(static_cast<cObjBaseAI*>(entity)->m_aiTarget);
    UNGUARD;
}

int cObjAgentBot::IsFriendTargetOfEntity(cObjEntity* entity)
{
    GUARD("cObjAgentBot::IsFriendTargetOfEntity");
    if (!entity || !entity->IsEntityKindOf("obj_baseai"))
        return 0;
    cObjEntity* target = static_cast<cObjBaseAI*>(entity)->m_aiTarget;
    if (!target || !target->IsEntityKindOf("obj_character"))
        return 0;
    const int relationship = GetRelationship(target);
    return relationship == 1 || relationship == 3 ? 1 : 0;
    UNGUARD;
}

int cObjAgentBot::IsBetterTarget(cObjEntity* candidate)
{
    GUARD("cObjAgentBot::IsBetterTarget");
    if (!IsDesirableTarget(candidate))
        return 0;
    // Feeds the grade returned: 0 not better, 1 better but unseen, 2 better and in sight.
    const int seen = SeeEntity(candidate) ? 1 : 0;
    cObjEntity* spotted = m_pSpotedTarget;
    if (!spotted)
        return 1 + seen;
    bool better;
    // Example: the spotted one aims at us from 4 away and the candidate is 3 away, so 16 > 9 and
    // the candidate wins. If it were farther, it would still win with a reference count of 2
    // against 3. When the spotted one isn't aiming at us, distance no longer counts, only whether
    // the candidate aims at a friend or at us.
    if (IsPointingAtMe(spotted))
        // The one aiming at us stays unless the candidate is nearer, or fewer hold it.
        better = SideBotDistance2(spotted, this) > SideBotDistance2(candidate, this) ||
                 candidate->m_refCount < spotted->m_refCount;
    else
        better = IsFriendTargetOfEntity(candidate) || IsPointingAtMe(candidate);
    return better ? 1 + seen : 0;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The walk to the leader.

void cObjAgentBot::StartTaskBotWalkHintNodes(Task* task)
{
    GUARD("cObjAgentBot::StartTaskBotWalkHintNodes");
    cObjEntity* leader = GetLeader();
    constexpr uint32_t kWeak = COND_BOT_LOW_AMMO | COND_BOT_NO_AMMO | COND_BOT_LOW_HEALTH;
    // The leader itself, a bot without one, and a bot short of ammunition or health take the
    // ordinary hint-node walk instead of following.
    if (!leader || leader == this || (m_nConditions & kWeak))
    {
        cObjBot::StartTaskBotWalkHintNodes(task);
        // Nowhere to go: someone else leads.
        if (!m_pDestination)
        {
            m_bCanLead = 0;
            ClearLeader();
        }
        return;
    }
    // Already near and in sight, so the task ends without a path being asked for.
    if (CloseToLeader())
    {
        CompleteTask(task);
        return;
    }
    Crouch(0);
    ResetTarget();
    SetCurrentDestination(leader, 4.0f);
    m_fLeaderWalkTime = 0.0f;
    cVector3 gun;
    leader->GetGunPos(gun);
    if (!GetFirstPathNode(gun, leader, 0))
    {
        // The destination must not stay on the leader after a failed path: RunTaskBotWalkHintNodes
        // takes "destination is the leader" as the sign that this walk is on. The plain hint-node
        // walk then replaces it.
        ClearCurrentDestination();
        Stop(1);
        cObjBot::StartTaskBotWalkHintNodes(task);
    }
    UNGUARD;
}

void cObjAgentBot::RunTaskBotWalkHintNodes(Task* task)
{
    GUARD("cObjAgentBot::RunTaskBotWalkHintNodes");
    cObjEntity* leader = GetLeader();
    // The walk isn't aimed at the leader, either by choice at the start or because the leader
    // changed meanwhile, so the base runs it.
    if (!leader || m_pDestination != leader)
    {
        cObjBot::RunTaskBotWalkHintNodes(task);
        return;
    }
    // A bot leader's enemy is the follower's too.
    if (leader->IsEntityKindOf("obj_Bot"))
    {
        cObjEntity* target = static_cast<cObjBaseAI*>(leader)->m_aiTarget;
        // Also covers a leader with no target, as null isn't desirable. Taking the target ends the
        // walk, so the bot can turn to the fight.
        if (IsDesirableTarget(target))
        {
            SetTarget(target);
            CompleteTask(task);
            return;
        }
    }
    if (m_nConditions & (COND_DESTINATION_FAILED | COND_DESTINATION_LOST))
    {
        if (m_pDestination != leader)
        {
            CompleteTask(task);
            return;
        }
        cObjBot::StartTaskBotWalkHintNodes(task);
    }
    // Arrival ends the task and clears the timer, so the next walk starts counting from zero.
    if (m_physModel && m_physModel->m_movementDone)
    {
        CompleteTask(task);
        m_fLeaderWalkTime = 0.0f;
        cObjBot::RunTaskBotWalkHintNodes(task);
        return;
    }
    m_fLeaderWalkTime += m_fFrameTime;
    if (m_fLeaderWalkTime > kLeaderReplan)
    {
        // Ask again for the way to where the leader stands now.
        m_fLeaderWalkTime = 0.0f;
        // Runs the whole start again, so every case there applies anew: a bot now close completes
        // the task, and one that has become weak goes over to hint nodes.
        StartTaskBotWalkHintNodes(task);
        return;
    }
    cObjBot::RunTaskBotWalkHintNodes(task);
    UNGUARD;
}
