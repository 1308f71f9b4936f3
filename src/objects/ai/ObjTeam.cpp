/*
 * Keeps the group around the player (the player, one protectee and a table of agents), passes
 * spoken orders on to its members and records who attacked the player or the protectee. The
 * members are held by counted references, and agents and protectee also carry a pointer back to
 * the team, so both links have to be made and cut together. Orders start from what the player aims
 * at or from a list of agent ids, and are carried out at once. The exception is the order for
 * civilians to get down, which sets a flag that the next Update consumes. InternalRelease undoes
 * all the links.
 */
#include "objects/ai/ObjTeam.h"

#include "entity/ObjManager.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "objects/EntityServer.h"
#include "objects/ai/ObjAgent.h"
#include "objects/ai/ObjProtectee.h"
#include "objects/character/CharacterInternal.h"
#include "objects/character/Player.h"
#include "world/bsp/BspTree.h"

#include <cmath>
#include <cstdio>

namespace
{
// How far the player's aim reaches for the person commands and the targeted agent.
constexpr float kAimRange = 100.0f;
// The get-down order reaches the civilians this near the player, seen from it.
constexpr float kGetDownRadius = 30.0f;
// Size of the pointer array that Update puts on the stack, and the limit it passes to the sphere
// query.
constexpr int kGetDownMaximum = 256;
// Agents farther than this from a grenade's target are never chosen to throw.
constexpr float kThrowerRange = 1e9f;
// Identity given to a protectee that the team picks up by itself, either in the constructor or
// when the player aims at one while the team has none.
constexpr int kProtecteeId = 15;
constexpr const char* kProtecteeName = "Protectee";
constexpr int kNameSize = 128;

// The head-up display calls from the client's side: world queries run on the server's.
class cServerSideScope
{
public:
    // The side in force is saved and put back by the destructor, so early returns restore it too,
    // and nested scopes unwind in the right order.
    cServerSideScope() : m_saved(GetBspSide()) { SetBspSide(1); }
    ~cServerSideScope() { SetBspSide(m_saved); }
    cServerSideScope(const cServerSideScope&) = delete;
    cServerSideScope& operator=(const cServerSideScope&) = delete;

private:
    int m_saved;
};

// The entity as a class of the artificial intelligence, found by its script class kind. The
// class name is asked too, so that an entity that only borrows the script name (a test stand-in)
// is never taken for one.
template <class T> T* AsKind(cObjEntity* entity, const char* scriptName, const char* className)
{
    // Null gives null, so callers can pass the result of a look-up or an aim query straight in and
    // test only the outcome.
    return entity && entity->IsEntityKindOf(scriptName) && entity->IsClassKindOf(className)
               ? static_cast<T*>(entity)
               : nullptr;
}
cObjAgent* AsAgent(cObjEntity* entity)
{
    return AsKind<cObjAgent>(entity, "obj_agent", "cObjAgent");
}
cObjProtectee* AsProtectee(cObjEntity* entity)
{
    return AsKind<cObjProtectee>(entity, "obj_protectee", "cObjProtectee");
}
cObjCivilian* AsCivilian(cObjEntity* entity)
{
    return AsKind<cObjCivilian>(entity, "obj_civilian", "cObjCivilian");
}

// A null name leaves the old text as it was. Longer names are cut to 127 characters and a
// terminator, so the target must have room for kNameSize bytes.
void CopyName(char* out, const char* name)
{
    if (name)
        snprintf(out, kNameSize, "%s", name);
}
} // namespace

// A slot owns one reference to what it holds, and storing null just gives that reference back. The
// agent table does its own counting, in AddAgent and InternalRelease.
template <class T> void cObjTeam::Replace(T*& slot, T* entity)
{
    // The new reference first: storing the entity already held must not free it.
    if (entity)
        entity->AddRef();
    T* old = slot;
    // The slot changes before the old entity is released, so code that runs during the release
    // cannot reach the old entity through it.
    slot = entity;
    if (old)
        old->InternalRelease();
}

// Without a server the manager is null, and the team starts with no protectee.
cObjTeam::cObjTeam()
    : cObjTeam(g_entityServer ? g_entityServer->GetEntityManager() : nullptr)
{
}

cObjTeam::cObjTeam(cObjManager* entities)
    : m_pProtectee(nullptr), m_pProtecteeAttacker(nullptr), m_pPlayer(nullptr),
      m_pPlayerAttacker(nullptr), m_nProtecteeEvents(0), m_nPlayerEvents(0),
      m_nAgentCount(0), m_agents{}, m_bGetDown(0)
{
    GUARD("cObjTeam::cObjTeam");
    if (!entities)
        return;
    // The first protectee in table order wins; later ones are ignored.
    for (int i = 0; i < entities->m_nEntities; ++i)
        if (cObjProtectee* protectee = AsProtectee(entities->m_entities[i]))
        {
            SetProtectee(protectee, kProtecteeId, kProtecteeName);
            break;
        }
    UNGUARD;
}

// Gives no references back. InternalRelease does that, so it has to run before the team is
// destroyed.
cObjTeam::~cObjTeam() {}

// ---------------------------------------------------------------------------------------------
// Members.

void cObjTeam::SetPlayer(cObjPlayer* player)
{
    GUARD("cObjTeam::SetPlayer");
    Replace(m_pPlayer, player);
    UNGUARD;
}

cObjProtectee* cObjTeam::SetProtectee(cObjProtectee* protectee, int id, const char* name)
{
    GUARD("cObjTeam::SetProtectee");
    // The former protectee is detached before Replace, which may drop its last reference. One that
    // already points to another team is left alone.
    if (m_pProtectee && m_pProtectee != protectee && m_pProtectee->m_pTeam == this)
        m_pProtectee->m_pTeam = nullptr;
    Replace(m_pProtectee, protectee);
    if (protectee)
    {
        protectee->m_pTeam = this;
        CopyName(protectee->m_szName, name);
        protectee->m_nId = id;
    }
    return protectee;
    UNGUARD;
}

int cObjTeam::AddAgent(cObjAgent* agent, int agentType, int id, const char* name)
{
    GUARD("cObjTeam::AddAgent");
    // A refused agent is left untouched: no reference is taken and its fields stay as they were.
    if (!agent || m_nAgentCount >= kMaxAgents)
        return 0;
    // Point, middle and rear agents take their formation places around the protectee; the
    // protectee's markers keep the same offsets from it.
    if (m_pProtectee && agentType >= AGENT_POINT && agentType <= AGENT_REAR)
    {
        // Indexed by type minus AGENT_POINT, so the point, middle and rear constants must stay
        // consecutive and in this order.
        static const cVector3 kOffsets[3] = {
            cVector3(0.0f, 0.0f, 4.0f), cVector3(2.0f, 0.0f, -2.0f), cVector3(0.0f, 0.0f, -4.0f)};
        const cVector3& o = kOffsets[agentType - AGENT_POINT];
        const float yaw = m_pProtectee->m_angle.y * kDegreesToRadians;
        const float s = sinf(yaw);
        const float c = cosf(yaw);
        // Turns the offset about the vertical axis by the protectee's yaw. At yaw 0 the point
        // agent stands at z +4; at yaw 90 the sine is 1 and the cosine 0, so (0, 0, 4) becomes (4,
        // 0, 0). The agent is placed once, here, and is not moved along afterwards by this method.
        const cVector3 world(o.x * c + o.z * s, o.y, -o.x * s + o.z * c);
        agent->SetPos(VectorAdd(m_pProtectee->m_pos, world));
    }
    agent->AddRef();
    m_agents[m_nAgentCount] = agent;
    agent->m_pTeam = this;
    // Equals the agent's slot in m_agents. Slots are filled in order and emptied only together, in
    // InternalRelease, so the index stays valid until then.
    agent->m_nTeamIndex = m_nAgentCount;
    agent->m_nAgentType = agentType;
    agent->m_nId = id;
    CopyName(agent->m_szName, name);
    ++m_nAgentCount;
    return 1;
    UNGUARD;
}

void cObjTeam::ClearProtectee()
{
    GUARD("cObjTeam::ClearProtectee");
    if (m_pProtectee && m_pProtectee->m_pTeam == this)
        m_pProtectee->m_pTeam = nullptr;
    Replace(m_pProtectee, static_cast<cObjProtectee*>(nullptr));
    UNGUARD;
}

void cObjTeam::ClearPlayer()
{
    GUARD("cObjTeam::ClearPlayer");
    Replace(m_pPlayer, static_cast<cObjPlayer*>(nullptr));
    UNGUARD;
}

// The event goes with the attacker, so no attack stays reported after its attacker has been
// forgotten.
void cObjTeam::ClearPlayerAttacker()
{
    GUARD("cObjTeam::ClearPlayerAttacker");
    Replace(m_pPlayerAttacker, static_cast<cObjEntity*>(nullptr));
    m_nPlayerEvents = 0;
    UNGUARD;
}

void cObjTeam::ClearProtecteeAttacker()
{
    GUARD("cObjTeam::ClearProtecteeAttacker");
    Replace(m_pProtecteeAttacker, static_cast<cObjEntity*>(nullptr));
    UNGUARD;
}

void cObjTeam::InternalRelease()
{
    GUARD("cObjTeam::InternalRelease");
    // The members may outlive the team (the server's table, other references): none keeps a
    // pointer to it.
    if (m_pProtectee && m_pProtectee->m_pTeam == this)
        m_pProtectee->m_pTeam = nullptr;
    // All back pointers are cut while the references are still held; once these are given back, a
    // member may no longer exist.
    for (int i = 0; i < m_nAgentCount; ++i)
        if (m_agents[i] && m_agents[i]->m_pTeam == this)
        {
            m_agents[i]->m_pTeam = nullptr;
            m_agents[i]->m_nTeamIndex = -1;
        }
    ClearProtectee();
    ClearPlayer();
    ClearProtecteeAttacker();
    ClearPlayerAttacker();
    // Emptied as well, so that a second release gives nothing back twice.
    const int count = m_nAgentCount;
    // The count drops to zero before the agents are released, so a look-up made during a release
    // finds no agent.
    m_nAgentCount = 0;
    for (int i = 0; i < count; ++i)
    {
        cObjAgent* agent = m_agents[i];
        m_agents[i] = nullptr;
        if (agent)
            agent->InternalRelease();
    }
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Look-ups.

cObjAgent* cObjTeam::GetAgent(int index)
{
    // Out-of-range indexes give null, which the getters below turn into their own "none" value: 0
    // for the name, -1 for the numbers.
    return index >= 0 && index < m_nAgentCount ? m_agents[index] : nullptr;
}

int cObjTeam::GetAgentName(int index, char* buffer)
{
    cObjAgent* agent = GetAgent(index);
    if (!agent || !buffer)
        return 0;
    snprintf(buffer, kNameSize, "%s", agent->m_szName);
    return 1;
}

int cObjTeam::GetAgentId(int index)
{
    cObjAgent* agent = GetAgent(index);
    return agent ? agent->m_nId : -1;
}

int cObjTeam::GetAgentType(int index)
{
    cObjAgent* agent = GetAgent(index);
    return agent ? agent->m_nAgentType : -1;
}

int cObjTeam::GetAgentAction(int index)
{
    cObjAgent* agent = GetAgent(index);
    return agent ? agent->m_nCommand : -1;
}

cObjAgent* cObjTeam::GetAgentById(int id)
{
    for (int i = 0; i < m_nAgentCount; ++i)
        if (m_agents[i] && m_agents[i]->m_nId == id)
            return m_agents[i];
    return nullptr;
}

int cObjTeam::GetProtecteeName(char* buffer)
{
    if (!m_pProtectee || !buffer)
        return 0;
    snprintf(buffer, kNameSize, "%s", m_pProtectee->m_szName);
    return 1;
}

// Here 0 means no protectee, unlike the agent getters, which answer -1.
int cObjTeam::GetProtecteeId()
{
    return m_pProtectee ? m_pProtectee->m_nId : 0;
}

// Answers 1 with kind 1 for the protectee or kind 2 for an agent. On 0 the outputs are not
// written. It can also change the team, since an aimed protectee is adopted when there is none
// yet.
int cObjTeam::GetTargetedAgent(int* outId, int* outKind)
{
    GUARD("cObjTeam::GetTargetedAgent");
    if (!m_pPlayer)
        return 0;
    cObjEntity* aimed = nullptr;
    {
        cServerSideScope side;
        aimed = m_pPlayer->GetTargetedEntity(kAimRange);
    }
    if (!aimed || aimed->m_bDead)
        return 0;
    int id = -1;
    int kind = 0;
    if (cObjProtectee* protectee = AsProtectee(aimed))
    {
        if (!m_pProtectee)
            SetProtectee(protectee, kProtecteeId, kProtecteeName);
        else if (m_pProtectee != protectee)
            return 0;
        id = protectee->m_nId;
        kind = 1;
    }
    else if (cObjAgent* agent = AsAgent(aimed))
    {
        id = agent->m_nId;
        kind = 2;
    }
    // The id -1 stands for "none", so a member carrying that id is not reported.
    if (kind == 0 || id == -1)
        return 0;
    if (outId)
        *outId = id;
    if (outKind)
        *outKind = kind;
    return 1;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Events.

void cObjTeam::SetPlayerAttacker(cObjEntity* attacker)
{
    GUARD("cObjTeam::SetPlayerAttacker");
    Replace(m_pPlayerAttacker, attacker);
    // Set outright, even for a null attacker, while the protectee's event below needs a known one.
    m_nPlayerEvents = kPlayerAttacked;
    UNGUARD;
}

void cObjTeam::UpdateProtecteeEvents(uint32_t conditions)
{
    GUARD("cObjTeam::UpdateProtecteeEvents");
    if (!(conditions & kCondHurt))
        return;
    // A hurt without a known attacker clears the one stored before, but event bits already raised
    // stay until ClearEvents.
    Replace(m_pProtecteeAttacker, m_pProtectee ? m_pProtectee->GetAttacker() : nullptr);
    if (m_pProtecteeAttacker)
        m_nProtecteeEvents |= kProtecteeAttacked;
    UNGUARD;
}

void cObjTeam::ClearEvents()
{
    m_nPlayerEvents = 0;
    m_nProtecteeEvents = 0;
}

// ---------------------------------------------------------------------------------------------
// Commands.

void cObjTeam::ExecCommand(int command, const int* ids, int count)
{
    GUARD("cObjTeam::ExecCommand");
    cServerSideScope side;
    if (command == CMD_GET_DOWN)
    {
        m_bGetDown = 1;
        return;
    }
    if (!ids)
        count = 0;

    // What the player points at, asked once and only by the commands that need it.
    cVector3 point;
    int pointState = -1; // -1 not asked, 0 none, 1 point
    auto targetPoint = [&]() -> const cVector3*
    {
        // A failed query is remembered as 0, so an order to three agents still asks only once. The
        // grenade part below shares the same answer.
        if (pointState < 0)
            pointState = m_pPlayer && m_pPlayer->GetTargetPoint(point) ? 1 : 0;
        return pointState ? &point : nullptr;
    };
    cObjEntity* aimed = nullptr;
    bool aimedAsked = false;
    auto aimedEntity = [&]() -> cObjEntity*
    {
        if (!aimedAsked && m_pPlayer)
            aimed = m_pPlayer->GetTargetedEntity(kAimRange);
        aimedAsked = true;
        return aimed;
    };

    for (int i = 0; i < count; ++i)
    {
        // An unknown id or a dead agent is skipped, and the rest of the list still gets the order.
        cObjAgent* agent = GetAgentById(ids[i]);
        if (!agent || agent->m_bDead)
            continue;
        switch (command)
        {
        case CMD_WAIT_HERE:
            agent->WaitHere();
            break;
        case CMD_GO_TO_POINT:
            if (const cVector3* p = targetPoint())
                agent->GoToPoint(*p);
            break;
        case CMD_FOLLOW_ME:
            if (m_pPlayer)
                agent->FollowPerson(m_pPlayer);
            break;
        case CMD_STOP_FIRE:
            agent->StopFire();
            break;
        case CMD_REPORT_STATUS:
            agent->ReportStatus();
            break;
        case CMD_ATTACK:
            if (cObjEntity* e = aimedEntity(); e && e->IsEntityKindOf("obj_character"))
                agent->AttackPerson(e);
            break;
        case CMD_WATCH_DIRECTION:
            if (const cVector3* p = targetPoint())
                agent->WatchDirection(*p);
            break;
        case CMD_WATCH_PERSON:
            if (cObjEntity* e = aimedEntity(); e && e->IsEntityKindOf("obj_character"))
                agent->WatchPerson(e);
            break;
        case CMD_USE_SENSOR:
            agent->UseSensor();
            break;
        case CMD_FOLLOW_PERSON:
            if (m_pPlayer)
                agent->FollowPerson(aimedEntity());
            break;
        // Grenade commands pass through here without effect; they need all candidates compared
        // first, which happens after the loop.
        default:
            break;
        }
    }

    // A grenade order: only the selected agent nearest to the point throws.
    if (command == CMD_FLASHBANG || command == CMD_GRENADE || command == CMD_SMOKE)
    {
        const cVector3* p = targetPoint();
        if (!p)
            return;
        cObjAgent* thrower = nullptr;
        float best = kThrowerRange;
        for (int i = 0; i < count; ++i)
        {
            cObjAgent* agent = GetAgentById(ids[i]);
            if (!agent || agent->m_bDead)
                continue;
            cVector3 gun;
            agent->GetGunPos(gun);
            const float d = VectorSubtract(gun, *p).Length();
            // The strict comparison keeps the earlier id on a tie: with distances 12, 8 and 8 the
            // second agent throws. Distance is measured from the gun position.
            if (d < best)
            {
                best = d;
                thrower = agent;
            }
        }
        // With no living agent among the ids the order lapses. The kind passed on is 1 for a
        // flashbang, 2 for smoke and 3 for a grenade.
        if (thrower)
            thrower->ThrowGrenade(*p, command == CMD_FLASHBANG ? 1
                                      : command == CMD_GRENADE ? 3
                                                               : 2);
    }
    UNGUARD;
}

void cObjTeam::ExecProtecteeCommand(int command)
{
    GUARD("cObjTeam::ExecProtecteeCommand");
    if (!m_pProtectee || !m_pPlayer)
        return;
    cServerSideScope side;
    switch (command)
    {
    case CMD_WAIT_HERE:
        m_pProtectee->WaitHere(m_pPlayer);
        break;
    case CMD_GO_TO_POINT:
    {
        cVector3 point;
        if (m_pPlayer->GetTargetPoint(point))
            m_pProtectee->MoveTo(m_pPlayer, point);
        break;
    }
    case CMD_FOLLOW_ME:
        m_pProtectee->FollowAgent(m_pPlayer);
        break;
    case CMD_PROTECTEE_FOLLOW_AGENT:
        // Unless the player aims at an agent, the protectee gets no new order and keeps the one it
        // has.
        if (cObjAgent* agent = AsAgent(m_pPlayer->GetTargetedEntity(kAimRange)))
            m_pProtectee->FollowAgent(agent);
        break;
    case CMD_GET_DOWN:
        m_pProtectee->CommandCrouch(m_pPlayer);
        break;
    default:
        break;
    }
    UNGUARD;
}

void cObjTeam::Update(float)
{
    GUARD("cObjTeam::Update");
    if (!m_bGetDown)
        return;
    // Cleared before the player is tested, so an order given without a player is dropped instead
    // of waiting for one. Several orders between two updates count as one.
    m_bGetDown = 0;
    if (!m_pPlayer)
        return;
    cObjEntity* found[kGetDownMaximum];
    const int n = m_pPlayer->GetEntitiesInSphere(found, kGetDownMaximum, kGetDownRadius, g_world);
    for (int i = 0; i < n; ++i)
        if (cObjCivilian* civilian = AsCivilian(found[i]); civilian && !civilian->m_bDead)
            civilian->OrderGetDown();
    UNGUARD;
}
