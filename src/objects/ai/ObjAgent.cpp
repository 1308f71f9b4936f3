/*
 * Decides what a squad agent does: it holds the task tables, the choice between them, and the task
 * steps the base AI lacks. GetNewState settles the monster state and Preschedule turns the team's
 * event flags into condition bits. GetSchedule weighs those bits against the memory bits, the
 * current command and the agent type, and has GetScheduleById turn the resulting code into a
 * table. StartTask then carries out the agent's own tasks, mostly by setting the target that later
 * tasks of the same table walk to, face or shoot at. The team pointer may be null, so every path
 * through it tests it first.
 */
#include "objects/ai/ObjAgent.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "objects/ai/ObjProtectee.h"
#include "objects/ai/ObjTeam.h"
#include "objects/character/Player.h"
#include "platform/Crt.h"

#include <cstdio>
#include <cstring>

// The values go by position. The key list is one string built from adjacent literals, so the space
// that ends the first piece matters: without it the key would read "related entityname".
cEntityReplicator cObjAgent::s_replicator = {
    "cObjAgent",
    static_cast<int32_t>(sizeof(cObjAgent)),
    "obj_agent",
    -1,
    nullptr,
    nullptr,
    2,
    0xFF00FF,
    "Agent AI",
    "model,health,placement radius,presence options,probability of presence,related entity "
    "name,target,target_name,weapon to arm,use when die,properties",
};

// Names the base AI's class keys as parent, which ties this class into the kind chain that
// IsEntityKindOf tests rely on.
cEntityClassKeys cObjAgent::s_classKeys(&cObjAgent::s_replicator, &cObjBaseAI::s_classKeys, 1.2f,
                                        3.6f, 1.2f, -1.2f, -3.6f, -1.2f);

int cObjAgent::s_bStaticSightReported = 0;

cObjEntity* CreatecObjAgent()
{
    GUARD("CreatecObjAgent");
    return SNEW cObjAgent;
    UNGUARD;
}

cObjAgent::cObjAgent()
{
    m_nMonsterClass = 5;
}

cObjAgent::~cObjAgent()
{
    // The person goes back with its handle; the base gives back the rest.
}

cEntityReplicator* cObjAgent::GetReplicator()
{
    return &s_replicator;
}

void cObjAgent::DumpKeys(FILE* file)
{
    GUARD("cObjAgent::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

int cObjAgent::ParseKey(const char* key, const char* value)
{
    GUARD("cObjAgent::ParseKey");
    return cObjBaseAI::ParseKey(key, value);
    UNGUARD;
}

void cObjAgent::Spawn()
{
    GUARD("cObjAgent::Spawn");
    cObjBaseAI::Spawn();
    // A null or empty level name leaves m_szName as it was, "Zelt" unless something has written to
    // it. A longer name is cut to 127 characters plus the terminator.
    if (m_name && *m_name)
        snprintf(m_szName, sizeof m_szName, "%s", m_name);
    UNGUARD;
}

int cObjAgent::Release()
{
    GUARD("cObjAgent::Release");
    // The person's reference goes back here, ahead of the base's release; the handle's destructor
    // later finds it null and does nothing, so it is never given back twice.
    ClearPerson();
    return cObjBaseAI::Release();
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Schedules.

namespace
{
#define TASKS(name) const Task name[] =
// The task count comes from sizeof, so the first argument must be the array itself; a pointer
// would compile and give a wrong count.
#define SCHEDULE(tasks, mask, text)                                                                \
    {                                                                                              \
        tasks, int32_t(sizeof tasks / sizeof tasks[0]), mask, text                                 \
    }

using A = cObjAgent;

// The hint node has to become the target before the walk, since the walk goes to whatever target
// is set; the turn, animation and wait belong to the node reached.
TASKS(kAgentIdle){{TASK_STOP, 0.0f},
                  {TASK_SET_HINT_NODE_TARGET, 0.0f},
                  {TASK_WALK_TO_TARGET, 1.0f},
                  {TASK_ROTATE_HINT_NODE, 0.0f},
                  {TASK_SUGEST_HINT_NODE_SCHEDULE, 0.0f},
                  {TASK_PLAY_HINT_NODE_ANIM, 0.0f},
                  {TASK_WAIT_IN_HINT_NODE, 0.0f}};
// The three formation tables differ only in the first task, which picks the marker. They don't
// open with TASK_STOP, so an agent already on its way isn't halted whenever its table is chosen
// again.
TASKS(kFollowPoint){{A::TASK_SET_POINT_POSITION_TARGET, 0.0f}, {TASK_FOLLOW_POINT, 0.0f}};
TASKS(kFollowMiddle){{A::TASK_SET_MIDDLE_POSITION_TARGET, 0.0f}, {TASK_FOLLOW_POINT, 0.0f}};
TASKS(kFollowRear){{A::TASK_SET_REAR_POSITION_TARGET, 0.0f}, {TASK_FOLLOW_POINT, 0.0f}};
// The turns add up to zero (-45 + 90 - 45), so the agent looks to both sides of the point and ends
// facing it, ready for the table to run again without drifting.
TASKS(kWatchDirection){{TASK_STOP, 0.0f},   {TASK_SET_POINT_TARGET, 0.0f}, {TASK_FACE_TARGET, 0.0f},
                       {TASK_ROTATE, -45.0f}, {TASK_WAIT, 1.0f},           {TASK_ROTATE, 90.0f},
                       {TASK_WAIT, 1.0f},     {TASK_ROTATE, -45.0f},       {TASK_WAIT, 1.0f}};
TASKS(kWatchPerson){
    {TASK_STOP, 0.0f}, {A::TASK_SET_PERSON_TARGET, 0.0f}, {TASK_FACE_TARGET, 0.0f}};
// The person becomes the target first because chasing, aiming and attacking all work on the
// target. With no person held that task fails before a weapon is drawn.
TASKS(kAttackPerson){{TASK_STOP, 0.0f},         {A::TASK_SET_PERSON_TARGET, 0.0f},
                     {TASK_ARM_WEAPON, 0.0f},   {TASK_CHASE_TARGET, 0.0f},
                     {TASK_AIM_TARGET, 0.0f},   {TASK_WAIT, 0.5f},
                     {TASK_ATTACK_TARGET, 0.0f}};
TASKS(kStopFire){{TASK_STOP, 0.0f}, {TASK_STOP_FIRE, 0.0f}, {TASK_HOLSTER_WEAPON, 0.0f}};
// Joining comes before the player is targeted, so the agent is on the team's roster by the time it
// starts to follow.
TASKS(kJoinTeam){{TASK_STOP, 0.0f},
                 {A::TASK_JOIN_TEAM, 0.0f},
                 {A::TASK_SET_PLAYER_TARGET, 0.0f},
                 {TASK_CLOSE_FOLLOW_TARGET, 0.0f}};
TASKS(kTakeCover){{TASK_STOP, 0.0f},         {TASK_FIND_COVER_FROM_POSITION, 0.0f},
                  {TASK_WAIT, 1.0f},         {TASK_FACE_TARGET, 0.0f},
                  {TASK_WALK_TO_TARGET, 2.0f}, {TASK_FACE_TARGET, 0.0f},
                  {TASK_WAIT, 2.0f}};
TASKS(kShadowPerson){{A::TASK_SET_PERSON_TARGET, 0.0f}, {TASK_CLOSE_FOLLOW_TARGET, 1.0f}};
// The radio code travels in the float parameter: RADIO_TASK_DONE is 18, which a float holds
// exactly. It comes after the walk, so the agent reports only once the walking task is over.
TASKS(kGoToPoint){{TASK_STOP, 0.0f},
                  {TASK_SET_POINT_TARGET, 0.0f},
                  {TASK_WALK_TO_TARGET, 2.0f},
                  {TASK_PLAY_SOUND, float(A::RADIO_TASK_DONE)}};
TASKS(kFollowPerson){{TASK_STOP, 0.0f},
                     {A::TASK_SET_PERSON_TARGET, 0.0f},
                     {TASK_CLOSE_FOLLOW_TARGET, 2.0f}};
TASKS(kReportStatus){{A::TASK_REPORT_STATUS, 0.0f}};
TASKS(kFollowPlayer){{TASK_STOP, 0.0f},
                     {A::TASK_SET_PLAYER_TARGET, 0.0f},
                     {TASK_CLOSE_FOLLOW_TARGET, 0.0f}};
// Short on purpose of the loop: when the wait ends, the standing order in GetSchedule picks this
// table again as long as MEMORY_COMMAND is set.
TASKS(kWaitHere){{TASK_STOP, 0.0f}, {TASK_WAIT, 1.0f}};
// The turns sweep to -25, -50, back to 0, then 25, 50 and 0 again, pausing between them. The crowd
// is scanned last, with the agent facing the way it started.
TASKS(kUseSensor){{TASK_STOP, 0.0f},    {TASK_WAIT, 0.5f},   {TASK_ROTATE, -25.0f},
                  {TASK_WAIT, 0.5f},    {TASK_ROTATE, -25.0f}, {TASK_WAIT, 0.5f},
                  {TASK_ROTATE, 50.0f}, {TASK_WAIT, 0.5f},   {TASK_ROTATE, 25.0f},
                  {TASK_WAIT, 0.5f},    {TASK_ROTATE, 25.0f}, {TASK_WAIT, 0.5f},
                  {TASK_ROTATE, -50.0f}, {A::TASK_SCAN_CROWD, 0.0f}};
TASKS(kWarnSpotedEnemy){{TASK_SET_SPOTED_TARGET, 0.0f},
                        {TASK_FACE_TARGET, 0.0f},
                        {TASK_PLAY_SOUND, 11.0f},
                        {TASK_WAIT, 2.0f}};

// Codes 31 to 49 in order; "Static Agent Idle" runs the tasks of "Agent Idle".
const Schedule kAgentSchedules[] = {
    SCHEDULE(kAgentIdle, 0x1200e2c2u, "Agent Idle"),
    SCHEDULE(kFollowPoint, 0x120002c0u, "Follow Protectee Point Position"),
    SCHEDULE(kFollowMiddle, 0x120002c0u, "Follow Protectee Middle Position"),
    SCHEDULE(kFollowRear, 0x120002c0u, "Follow Protectee Rear Position"),
    SCHEDULE(kWatchDirection, 0x2c8u, "Agent Watch Direction"),
    SCHEDULE(kWatchPerson, 0x2c8u, "Watch Person"),
    SCHEDULE(kAttackPerson, 0x2c0u, "Attack Person"),
    SCHEDULE(kStopFire, 0x120002c0u, "Stop Fire"),
    SCHEDULE(kJoinTeam, 0x2c0u, "Join Team"),
    SCHEDULE(kTakeCover, 0x2c0u, "Agent Take Cover"),
    SCHEDULE(kShadowPerson, 0x2c8u, "Shadow Person"),
    SCHEDULE(kGoToPoint, 0x120042c8u, "Go To Point"),
    SCHEDULE(kFollowPerson, 0x12004248u, "Follow Person"),
    SCHEDULE(kReportStatus, 0x280u, "Report Status"),
    SCHEDULE(kFollowPlayer, 0x120042c8u, "Follow Player"),
    SCHEDULE(kWaitHere, 0x120002c0u, "Wait Here"),
    SCHEDULE(kUseSensor, 0x2c0u, "Use Sensor"),
    SCHEDULE(kAgentIdle, 0xe2d8u, "Static Agent Idle"),
    SCHEDULE(kWarnSpotedEnemy, 0x2c0u, "Warn Spoted Enemy"),
};
// Codes 31 to 49 need 19 rows. This catches a missing or extra row but not two rows swapped, so a
// new code must get its row at the matching place.
static_assert(sizeof kAgentSchedules / sizeof kAgentSchedules[0] ==
              cObjAgent::SCHED_AGENT_LAST - cObjAgent::SCHED_AGENT_IDLE + 1);
#undef TASKS
#undef SCHEDULE

// The base's schedules the agent chooses by code.
enum
{
    // These numbers must agree with the base's own schedule codes. All lie below SCHED_AGENT_IDLE,
    // so GetScheduleById hands them to the base.
    BASE_ARM_WEAPON = 2,
    BASE_ATTACK_ATTACKER = 3,
    BASE_ATTACK_ENEMY = 4,
    BASE_ATTACK_CURRENT_TARGET = 5,
    BASE_CROUCH_AND_WEEP = 7,
    BASE_FACE_MOVE_SOUND = 11,
    BASE_FACE_WEAPON_SOUND = 12,
    BASE_INVESTIGATE_WEAPON_SOUND = 16,
    BASE_THROW_FLASHBANG = 25,
    BASE_THROW_GRENADE = 26,
    BASE_THROW_SMOKE = 27,
};

// The entity is alive and of the kind, else null.
cObjEntity* LivingOfKind(cObjEntity* entity, const char* kind)
{
    // Null is tested first, so callers may pass an unset pointer.
    return entity && !entity->m_bDead && entity->IsEntityKindOf(kind) ? entity : nullptr;
}
} // namespace

const Schedule* cObjAgent::GetScheduleById(int code)
{
    GUARD("cObjAgent::GetScheduleById");
    // Codes outside 31 to 49 belong to the base, which gets them unchanged.
    if (code < SCHED_AGENT_IDLE || code > SCHED_AGENT_LAST)
        return cObjBaseAI::GetScheduleById(code);
    // The code is kept because the table alone can't tell it: codes 31 and 48 share one task list.
    // Code 35 gives row 35 - 31 = 4, "Agent Watch Direction".
    m_nScheduleCode = code;
    return &kAgentSchedules[code - SCHED_AGENT_IDLE];
    UNGUARD;
}

void cObjAgent::OnScheduleChange(int code, uint32_t interruptMask)
{
    GUARD("cObjAgent::OnScheduleChange");
    // The base goes first and the bits are added on top of the mask afterwards. A table with mask
    // 0x2c0, such as "Join Team", ends up with 0x121002c0 if the base stores the mask as given; an
    // attack keeps the mask the base left.
    cObjBaseAI::OnScheduleChange(code, interruptMask);
    // A new order or an attack on the player or the protectee ends everything but an attack,
    // dying included.
    if (code != BASE_ATTACK_ATTACKER && code != BASE_ATTACK_ENEMY &&
        code != BASE_ATTACK_CURRENT_TARGET)
        m_interruptMask |= COND_NEW_COMMAND | COND_PLAYER_ATTACKED | COND_PROTECTEE_ATTACKED;
    UNGUARD;
}

// Maps m_nCommand to a schedule code, 0 meaning that the command asks for nothing and the caller
// should look further. It doesn't test whether the command still stands; GetSchedule does that
// through the condition and memory bits.
int cObjAgent::GetCommand()
{
    GUARD("cObjAgent::GetCommand");
    switch (m_nCommand)
    {
    case CMD_WATCH_DIRECTION:
        return SCHED_WATCH_DIRECTION;
    case CMD_WATCH_PERSON:
        return SCHED_WATCH_PERSON;
    case CMD_ATTACK_PERSON:
        // An agent without ammunition stops firing and holsters instead of chasing someone it
        // can't shoot.
        return WeaponHasAmmo() > 0 ? SCHED_ATTACK_PERSON : SCHED_STOP_FIRE;
    case CMD_STOP_FIRE:
        return SCHED_STOP_FIRE;
    case CMD_JOIN_TEAM:
        return SCHED_JOIN_TEAM;
    case CMD_CARRY_ON:
        // Carrying on means returning to the formation place, so the agent type decides; a type
        // outside the five gives 0.
        switch (m_nAgentType)
        {
        case AGENT_POINT:
            return SCHED_FOLLOW_POINT_POSITION;
        case AGENT_MIDDLE:
            return SCHED_FOLLOW_MIDDLE_POSITION;
        case AGENT_REAR:
            return SCHED_FOLLOW_REAR_POSITION;
        case AGENT_DYNAMIC:
            return SCHED_FOLLOW_PLAYER;
        case AGENT_STATIC:
            return SCHED_STATIC_IDLE;
        default:
            return 0;
        }
    case CMD_TAKE_COVER:
        // This makes the call more than a lookup: a failed schedule leads to another try at cover.
        // Don't call GetCommand just to peek at the code.
        m_nFailSchedule = SCHED_TAKE_COVER;
        return SCHED_TAKE_COVER;
    case CMD_SHADOW_PERSON:
        return SCHED_SHADOW_PERSON;
    case CMD_GO_TO_POINT:
        return SCHED_GO_TO_POINT;
    case CMD_FOLLOW_PERSON:
        return SCHED_FOLLOW_PERSON;
    case CMD_WAIT_HERE:
        return SCHED_WAIT_HERE;
    case CMD_REPORT_STATUS:
        return SCHED_REPORT_STATUS;
    case CMD_USE_SENSOR:
        return SCHED_USE_SENSOR;
    case CMD_THROW_FLASHBANG:
        return BASE_THROW_FLASHBANG;
    case CMD_THROW_GRENADE:
        return BASE_THROW_GRENADE;
    case CMD_THROW_SMOKE:
        return BASE_THROW_SMOKE;
    default:
        return 0; // none, and Snipe
    }
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Choices.

int cObjAgent::CanFire()
{
    if (WeaponHasAmmo() < 1)
        return 0;
    // An agent told to wait holds its fire, but only while the order stands. The rule reaches
    // every choice in GetSchedule that tests CanFire, so such an agent also gives up an attack
    // already under way.
    if ((m_nMemory & MEMORY_COMMAND) && m_nCommand == CMD_WAIT_HERE)
        return 0;
    return 1;
}

cObjEntity* cObjAgent::GetAttacker()
{
    return LivingOfKind(m_pDamageInflictor, "obj_baseai");
}

cObjEntity* cObjAgent::GetSpotedEntity()
{
    return LivingOfKind(m_pSpotedTarget, "obj_baseai");
}

cObjEntity* cObjAgent::GetProtectee()
{
    // Null without a team; with one, whatever protectee the team has, dead or alive.
    return m_pTeam ? m_pTeam->GetProtectee() : nullptr;
}

int cObjAgent::IsDesirableTarget(cObjEntity* entity)
{
    GUARD("cObjAgent::IsDesirableTarget");
    // The base's verdict is enough by itself; the player's hits only add the player to the targets
    // and never remove anyone.
    if (cObjBaseAI::IsDesirableTarget(entity))
        return 1;
    // From the player's third hit on, the player is fair game.
    return entity && entity->IsEntityKindOf("obj_player") && m_nPlayerHits > 2 ? 1 : 0;
    UNGUARD;
}

int cObjAgent::ShouldStrafe()
{
    // Scales rand() to a percentage and compares it with 12.5 per difficulty step. A roll of 8192
    // gives about 25.0: at difficulty 3 the limit is 37.5 and the agent strafes, at difficulty 2
    // the limit is 25 and it does not. Difficulty 0 never strafes.
    return float(rand()) * 100.0f / 32767.0f < 12.5f * float(m_nDifficulty) ? 1 : 0;
}

void cObjAgent::GetNewState()
{
    GUARD("cObjAgent::GetNewState");
    switch (m_nMonsterState)
    {
    case MONSTERSTATE_NONE:
        SetIdealMonsterState(MONSTERSTATE_IDLE);
        break;
    case MONSTERSTATE_IDLE:
        // Being hurt is the one way from idle to combat here. Attacks begun from the idle state
        // don't need the change, since GetSchedule treats idle, alert and combat alike.
        if (m_nConditions & COND_HURT)
            SetIdealMonsterState(MONSTERSTATE_COMBAT);
        break;
    case MONSTERSTATE_ALERT:
    case MONSTERSTATE_COMBAT:
        // Alert is handled as combat. Either being calmed or having no target left ends the fight,
        // and the trigger is let go at the same time so that the weapon doesn't keep firing in the
        // idle state.
        if ((m_nMemory & MEMORY_CALM) || !m_aiTarget)
        {
            SetIdealMonsterState(MONSTERSTATE_IDLE);
            StopPrimaryFire();
            SetIdle(0);
        }
        else
            SetIdealMonsterState(MONSTERSTATE_COMBAT);
        break;
    default:
        break;
    }
    UNGUARD;
}

void cObjAgent::Preschedule()
{
    GUARD("cObjAgent::Preschedule");
    cObjBaseAI::Preschedule();
    if (m_pTeam)
    {
        // Both the event flag and a known attacker are needed, so the condition is never raised
        // with nobody to strike back at.
        if ((m_pTeam->m_nProtecteeEvents & cObjTeam::kProtecteeAttacked) &&
            m_pTeam->GetProtecteeAttacker())
            m_nConditions |= COND_PROTECTEE_ATTACKED;
        // Two cases are left out for the player that count for the protectee: an agent that is
        // hurt itself deals with its own attacker first, and a hit by another agent doesn't turn
        // the squad on one of its own.
        cObjEntity* attacker = m_pTeam->GetPlayerAttacker();
        if ((m_pTeam->m_nPlayerEvents & cObjTeam::kPlayerAttacked) &&
            !(m_nConditions & COND_HURT) && attacker && !attacker->IsEntityKindOf("obj_agent"))
            m_nConditions |= COND_PLAYER_ATTACKED;
    }
    // A dead person is let go at once, which gives back the counted reference. A later
    // TASK_SET_PERSON_TARGET then fails instead of chasing a body.
    if (m_pPerson.Get() && m_pPerson.Get()->m_bDead)
        ClearPerson();
    UNGUARD;
}

int cObjAgent::GetCommonSchedule()
{
    GUARD("cObjAgent::GetCommonSchedule");
    // The order is the priority: an armed enemy in sight, then the protectee's attacker, then the
    // player's. 0 leaves the choice to the caller, which falls back to its formation schedule.
    if (m_nConditions & COND_SEE_ARMED_ENEMY)
        return BASE_ATTACK_ENEMY;
    if ((m_nConditions & COND_PROTECTEE_ATTACKED) && m_pTeam && m_pTeam->GetProtecteeAttacker())
    {
        // The attacker is stored as this agent's damage inflictor, so the attack-attacker schedule
        // serves for hits on others as well as on the agent itself.
        SetDamageInflictor(m_pTeam->GetProtecteeAttacker());
        return BASE_ATTACK_ATTACKER;
    }
    if ((m_nConditions & COND_PLAYER_ATTACKED) && m_pTeam && m_pTeam->GetPlayerAttacker())
    {
        // The same handover as for the protectee, reached only if the protectee gave no attacker.
        SetDamageInflictor(m_pTeam->GetPlayerAttacker());
        return BASE_ATTACK_ATTACKER;
    }
    return 0;
    UNGUARD;
}

int cObjAgent::GetPointAgentSchedule()
{
    const int code = GetCommonSchedule();
    return code ? code : SCHED_FOLLOW_POINT_POSITION;
}

int cObjAgent::GetMiddleAgentSchedule()
{
    const int code = GetCommonSchedule();
    return code ? code : SCHED_FOLLOW_MIDDLE_POSITION;
}

int cObjAgent::GetRearAgentSchedule()
{
    const int code = GetCommonSchedule();
    return code ? code : SCHED_FOLLOW_REAR_POSITION;
}

int cObjAgent::GetDynamicAgentSchedule()
{
    const int code = GetCommonSchedule();
    return code ? code : SCHED_AGENT_IDLE;
}

int cObjAgent::GetStaticAgentSchedule()
{
    GUARD("cObjAgent::GetStaticAgentSchedule");
    if (m_nConditions & COND_SEE_ARMED_ENEMY)
    {
        // A static agent that sees an armed enemy but not the player stays idle; it acts only with
        // the player in view.
        if (!(m_nConditions & COND_SEE_PLAYER))
            return SCHED_STATIC_IDLE;
        // Both see an armed enemy: arm first, then warn while the warning stands, else attack.
        if (HasWeaponArmed())
            return BASE_ARM_WEAPON;
        if (m_nMemory & MEMORY_WARNED)
            return SCHED_WARN_SPOTED_ENEMY;
        m_nMemory &= ~MEMORY_WARNED;
        return BASE_ATTACK_ENEMY;
    }
    m_nMemory &= ~MEMORY_WARNED;
    // Movement wins over weapon noise when both are heard, and either one only matters while no
    // armed enemy is in sight.
    if (m_nConditions & COND_HEAR_MOVE)
        return BASE_FACE_MOVE_SOUND;
    if (m_nConditions & COND_HEAR_WEAPON)
        return BASE_INVESTIGATE_WEAPON_SOUND;
    return SCHED_STATIC_IDLE;
    UNGUARD;
}

const Schedule* cObjAgent::GetSchedule()
{
    GUARD("cObjAgent::GetSchedule");
    // Dying is entirely the base's affair and must come before the tests below, which would
    // otherwise send a dead agent to the idle table.
    if (m_nMonsterState == MONSTERSTATE_DEAD)
        return cObjBaseAI::GetSchedule();
    // Any other state, MONSTERSTATE_NONE included, gets the idle table without a look at
    // conditions or orders.
    if (m_nMonsterState != MONSTERSTATE_IDLE && m_nMonsterState != MONSTERSTATE_ALERT &&
        m_nMonsterState != MONSTERSTATE_COMBAT)
        return GetScheduleById(SCHED_AGENT_IDLE);

    // 1. An attack goes on while the target is worth it and the agent can fire.
    if (m_nMemory & MEMORY_ATTACKING)
    {
        // While this holds, nothing below is reached, not even a new order. The target is judged
        // afresh on each call, so losing it, emptying the weapon or being told to wait ends the
        // attack.
        if (m_aiTarget && IsDesirableTarget(m_aiTarget) && CanFire())
            return GetScheduleById(BASE_ATTACK_CURRENT_TARGET);
        // The bit is dropped before going on, so the same call can still pick a new attack or an
        // order.
        m_nMemory &= ~MEMORY_ATTACKING;
    }
    // 2. Hurt: say so once, then fight back or take it.
    if (m_nConditions & COND_HURT)
    {
        if (!m_bHitReported && m_nAgentType != AGENT_STATIC)
        {
            m_bHitReported = 1;
            PlaySound(RADIO_IM_HIT);
            Report("I'm hit");
        }
        // Fighting back takes a known inflictor, worth attacking, and the ability to fire. If one
        // is missing the agent cowers, and in both cases the orders below wait.
        if (m_pDamageInflictor && IsDesirableTarget(m_pDamageInflictor) && CanFire())
        {
            m_nMemory |= MEMORY_ATTACKING;
            return GetScheduleById(BASE_ATTACK_ATTACKER);
        }
        return GetScheduleById(BASE_CROUCH_AND_WEEP);
    }
    // 3. A new order.
    if (m_nConditions & COND_NEW_COMMAND)
    {
        // A command that maps to 0, such as Snipe, falls through to the standing order and the
        // formation place. The squad reactions are skipped then, since they hang on the else
        // branch.
        if (const int code = GetCommand())
            return GetScheduleById(code);
    }
    // 4. What happens around a squad agent.
    else if (m_nAgentType != AGENT_STATIC)
    {
        // Static agents skip this block and get their reactions from GetStaticAgentSchedule. A
        // failed test here doesn't end the search: the next threat is tried, the protectee's
        // before the player's.
        if (m_nConditions & COND_PROTECTEE_ATTACKED)
        {
            cObjEntity* attacker = m_pTeam ? m_pTeam->GetProtecteeAttacker() : nullptr;
            if (attacker && IsDesirableTarget(attacker) && CanFire())
            {
                SetDamageInflictor(attacker);
                m_nMemory |= MEMORY_ATTACKING;
                return GetScheduleById(BASE_ATTACK_ATTACKER);
            }
        }
        if (m_nConditions & COND_PLAYER_ATTACKED)
        {
            cObjEntity* attacker = m_pTeam ? m_pTeam->GetPlayerAttacker() : nullptr;
            if (attacker && IsDesirableTarget(attacker) && CanFire())
            {
                SetDamageInflictor(attacker);
                m_nMemory |= MEMORY_ATTACKING;
                return GetScheduleById(BASE_ATTACK_ATTACKER);
            }
        }
        // The spotted target itself is attacked here, so the damage inflictor stays untouched.
        if ((m_nConditions & (COND_SEE_ARMED_ENEMY | COND_ENEMY_FIRING)) && m_pSpotedTarget &&
            IsDesirableTarget(m_pSpotedTarget) && CanFire())
        {
            m_nMemory |= MEMORY_ATTACKING;
            return GetScheduleById(BASE_ATTACK_ENEMY);
        }
        // Heard last: the agent only turns towards the noise if none of the attacks above could be
        // started.
        if (m_nConditions & COND_HEAR_WEAPON)
            return GetScheduleById(BASE_FACE_WEAPON_SOUND);
    }
    // 5. The standing order.
    if (m_nMemory & MEMORY_COMMAND)
        if (const int code = GetCommand())
            return GetScheduleById(code);
    // 6. The formation place.
    switch (m_nAgentType)
    {
    // Reached when no order gave a schedule. The squad types run GetCommonSchedule before settling
    // for their place.
    case AGENT_POINT:
        return GetScheduleById(GetPointAgentSchedule());
    case AGENT_MIDDLE:
        return GetScheduleById(GetMiddleAgentSchedule());
    case AGENT_REAR:
        return GetScheduleById(GetRearAgentSchedule());
    case AGENT_DYNAMIC:
        return GetScheduleById(GetDynamicAgentSchedule());
    case AGENT_STATIC:
        return GetScheduleById(GetStaticAgentSchedule());
    default:
        return GetScheduleById(SCHED_AGENT_IDLE);
    }
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Tasks.

void cObjAgent::StartTask(Task* task)
{
    GUARD("cObjAgent::StartTask");
    // The base sees each task first, and the null test only guards the agent's part. Ids 60 to 67
    // are the agent's own; TASK_SWITCH_GRENADE is handled a second time on purpose.
    cObjBaseAI::StartTask(task);
    if (!task)
        return;
    switch (task->id)
    {
    case TASK_SWITCH_GRENADE:
    {
        // The agent's pass ends the task last, so its result stands over the base's.
        const char* name = nullptr;
        // The parameter chooses the grenade and also rewrites m_nCommand, so a standing order now
        // means that throw. A parameter other than 1, 2 or 3 leaves the name null and the command
        // as it was.
        if (task->param == 1.0f)
        {
            m_nCommand = CMD_THROW_FLASHBANG;
            name = "weapon_flash";
        }
        else if (task->param == 2.0f)
        {
            m_nCommand = CMD_THROW_SMOKE;
            name = "weapon_smoke";
        }
        else if (task->param == 3.0f)
        {
            m_nCommand = CMD_THROW_GRENADE;
            name = "weapon_grenade";
        }
        // Only an index above 0 counts as found; an unmatched parameter gives -1 without a search,
        // and the task fails.
        const int index = name ? SeekItem(name, 0) : -1;
        if (index > 0)
        {
            SwitchToWeapon(index, 1);
            CompleteTask(task);
        }
        else
            FailTask(task);
        break;
    }
    case TASK_SET_POINT_POSITION_TARGET:
    case TASK_SET_MIDDLE_POSITION_TARGET:
    case TASK_SET_REAR_POSITION_TARGET:
    {
        // Without a team or protectee the old target stays and the task completes all the same.
        if (m_pTeam)
            if (cObjProtectee* protectee = m_pTeam->GetProtectee())
            {
                // Relies on the three ids being consecutive: 61 - 60 = 1 gives the middle marker.
                const int which = task->id - TASK_SET_POINT_POSITION_TARGET;
                SetTarget(which == 0   ? protectee->m_pPointMarker
                          : which == 1 ? protectee->m_pMiddleMarker
                                       : protectee->m_pRearMarker);
            }
        CompleteTask(task);
        break;
    }
    case TASK_SET_PERSON_TARGET:
        if (m_pPerson.Get())
        {
            SetTarget(m_pPerson.Get());
            CompleteTask(task);
        }
        else
            FailTask(task);
        break;
    case TASK_JOIN_TEAM:
        // The limit is tested before adding: with two agents on the team this one gets in, with
        // three the task fails. The agent joins as the dynamic type, whose carry-on schedule
        // follows the player.
        if (m_pTeam && m_pTeam->GetAgentCount() < 3)
        {
            // The team writes the name into this agent: hand it a copy.
            char name[sizeof m_szName];
            snprintf(name, sizeof name, "%s", m_szName);
            m_pTeam->AddAgent(this, AGENT_DYNAMIC, m_nId, name);
            CompleteTask(task);
        }
        else
            FailTask(task);
        break;
    case TASK_SET_PLAYER_TARGET:
        // Needs a team with a player; otherwise the task fails and the target is left alone.
        if (m_pTeam && m_pTeam->GetPlayer())
        {
            SetTarget(m_pTeam->GetPlayer());
            CompleteTask(task);
        }
        else
            FailTask(task);
        break;
    case TASK_REPORT_STATUS:
        TaskReportStatus();
        CompleteTask(task);
        break;
    case TASK_SCAN_CROWD:
        TaskScanCrowd();
        CompleteTask(task);
        break;
    default:
        break;
    }
    UNGUARD;
}
