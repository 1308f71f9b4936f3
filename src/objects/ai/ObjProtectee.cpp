/*
 * Runs an escorted civilian that obeys commands given in a character's name. A command method
 * raises the command condition and stores the command with its character; GetSchedule later turns
 * that into one of the schedules tabled below, and StartTask carries out the task ids those tables
 * add to the civilian's. For commands other than the push, GetSchedule also sets a memory bit, so
 * the same order is chosen again once the condition is gone. Commands count just in the idle and
 * panic states; in other states the civilian's choice applies. Beside this, three marker entities
 * are created in Spawn, moved in Update and given back in the destructor.
 */
#include "objects/ai/ObjProtectee.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "foundation/math/Geometry.h"
#include "objects/ObjectVars.h"
#include "objects/ai/ObjTeam.h"
#include "physics/PhysicsObject.h"
#include "platform/Time.h"
#include "render/Render.h"

#include <cmath>
#include <cstdio>

cEntityReplicator cObjProtectee::s_replicator = {
    "cObjProtectee",
    static_cast<int32_t>(sizeof(cObjProtectee)),
    "obj_protectee",
    -1,
    nullptr,
    nullptr,
    2,
    0x0000FF,
    "Protectee AI",
    "model,health,placement radius,presence options,probability of presence,related entity "
    "name,target,target_name,guard team,use when die",
};

cEntityClassKeys cObjProtectee::s_classKeys(&cObjProtectee::s_replicator,
                                            &cObjCivilian::s_classKeys, 1.2f, 3.6f, 1.2f, -1.2f,
                                            -3.6f, -1.2f);

// In point, middle, rear order, which PlaceMarkers' array must match. It turns x and z by the yaw
// and adds y unturned; y is 0 here, so the markers stay at gun height.
const cVector3 cObjProtectee::kMarkerOffsets[3] = {
    cVector3(0.0f, 0.0f, 4.0f), cVector3(2.0f, 0.0f, -2.0f), cVector3(0.0f, 0.0f, -4.0f)};

namespace
{
// Pi / 180: m_angle.y is in degrees, so a yaw of 90 becomes about 1.5708 for sinf and cosf.
constexpr float kProtecteeYawToRadians = 0.017453292f;
// The protectee takes a use at most this often.
constexpr uint32_t kProtecteeUseDebounceMs = 2000;
// A push away from a character nearer than this that it sees is no push.
constexpr float kPushNearest = 2.0f;
// The push direction is normalized first, so this is the whole strength of a push, whatever the
// distance between the two.
constexpr float kPushImpulse = 1550.0f;
constexpr float kMarkerHalfSize = 0.5f;
constexpr uint32_t kMarkerColour = 0xFFFF0000u;
// The base's "Get Down".
constexpr int kGetDownSchedule = 14;

#define TASKS(name) const Task name[] =
// The length is taken from the array itself, so adding a task to a table needs no second edit. The
// argument must be an array: a pointer would give a wrong count.
#define SCHEDULE(tasks, mask, text)                                                                \
    {                                                                                              \
        tasks, int32_t(sizeof tasks / sizeof tasks[0]), mask, text                                 \
    }
using P = cObjProtectee;
TASKS(kRefuseCommand){{TASK_STOP, 0.0f},       {P::TASK_SET_COMMAND_AGENT_TARGET, 0.0f},
                      {TASK_PLAY_ANIM, 44.0f}, {TASK_FACE_TARGET, 0.0f},
                      {TASK_PLAY_SOUND, 3.0f}, {TASK_WAIT_ANIM, 0.0f}};
// The parameter picks the stance in StartTask: 1 crouches, 0 stands up, 2 flips the present
// stance.
TASKS(kCrouch){{TASK_STOP, 0.0f}, {P::TASK_SET_CROUCH, 1.0f}};
TASKS(kUncrouch){{TASK_STOP, 0.0f}, {P::TASK_SET_CROUCH, 0.0f}};
// The agent must become the target before the follow step, which works on the target. If the
// commanding character is gone, that middle step fails instead of following an old target.
TASKS(kFollowAgent){{TASK_STOP, 0.0f},
                    {P::TASK_SET_COMMAND_AGENT_TARGET, 0.0f},
                    {TASK_CLOSE_FOLLOW_TARGET, 2.0f}};
// The middle step copies the commanded point into m_pointTarget, because the walk goes to a target
// entity and not to a bare position.
TASKS(kGoToPoint){{TASK_STOP, 0.0f},
                  {P::TASK_SET_COMMAND_POINT_TARGET, 0.0f},
                  {TASK_WALK_TO_TARGET, 2.0f}};
// Needs no commanding character, which is why WaitHere may be given null.
TASKS(kStop){{TASK_STOP, 0.0f}, {TASK_WAIT, 1.0f}};
TASKS(kApplyForce){{TASK_STOP, 0.0f},
                   {P::TASK_SET_COMMAND_AGENT_TARGET, 0.0f},
                   {P::TASK_APPLY_FORCE, 0.0f}};
TASKS(kToggleCrouch){{TASK_STOP, 0.0f}, {P::TASK_SET_CROUCH, 2.0f}};

// COND_PROTECTEE_COMMAND (0x40000000) is in none of these masks; OnScheduleChange adds it, so a
// new command can still break a running schedule.
const Schedule kRefuseCommandSchedule = SCHEDULE(kRefuseCommand, 0xc48u, "Refuse Command");
const Schedule kCrouchSchedule = SCHEDULE(kCrouch, 0xc48u, "Crouch");
const Schedule kUncrouchSchedule = SCHEDULE(kUncrouch, 0xc48u, "Uncrouch");
// Keeps just the 0x40 bit of the 0xc48 its neighbours use, so fewer conditions break off the
// following.
const Schedule kFollowAgentSchedule = SCHEDULE(kFollowAgent, 0x40u, "Follow Agent");
const Schedule kGoToPointSchedule = SCHEDULE(kGoToPoint, 0xc48u, "Go to Point");
const Schedule kStopSchedule = SCHEDULE(kStop, 0xc48u, "Stop");
const Schedule kApplyForceSchedule = SCHEDULE(kApplyForce, 0xc48u, "Apply Force");
const Schedule kToggleCrouchSchedule = SCHEDULE(kToggleCrouch, 0xc48u, "Toggle Crouch");
#undef TASKS
#undef SCHEDULE
} // namespace

cObjEntity* CreatecObjProtectee()
{
    GUARD("CreatecObjProtectee");
    return SNEW cObjProtectee;
    UNGUARD;
}

cObjProtectee::cObjProtectee() {}

cObjProtectee::~cObjProtectee()
{
    GUARD("cObjProtectee::~cObjProtectee");
    // Agents may still follow a marker: each goes when its last holder lets go.
    for (cObjEntity** marker : {&m_pPointMarker, &m_pMiddleMarker, &m_pRearMarker})
        if (cObjEntity* held = *marker)
        {
            *marker = nullptr;
            // The member is already null here, so code run by the release cannot reach the marker
            // through it.
            held->InternalRelease();
        }
    UNGUARD;
}

cEntityReplicator* cObjProtectee::GetReplicator()
{
    return &s_replicator;
}

void cObjProtectee::DumpKeys(FILE* file)
{
    GUARD("cObjProtectee::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

// A marker is created just where none is held, so a second spawn keeps the three it has and loses
// no reference.
void cObjProtectee::Spawn()
{
    GUARD("cObjProtectee::Spawn");
    cObjCivilian::Spawn();
    m_nMonsterClass = 3;
    for (cObjEntity** marker : {&m_pPointMarker, &m_pMiddleMarker, &m_pRearMarker})
        if (!*marker)
            *marker = SNEW cObjEntity;
    // Without a name the text already in m_szName stays. A name longer than 127 characters is cut
    // to fit with its terminator.
    if (m_name && *m_name)
        snprintf(m_szName, sizeof m_szName, "%s", m_name);
    // Gives the new markers a real position at once, before the first Update.
    PlaceMarkers();
    UNGUARD;
}

int cObjProtectee::Release()
{
    GUARD("cObjProtectee::Release");
    // Done here and not left to the destructor, or the commanding character would stay counted
    // until then or until the next command.
    ClearCommandAgent();
    return cObjCivilian::Release();
    UNGUARD;
}

// Turns each offset about the vertical axis. At yaw 90, s is 1 and c is 0, so the point offset (0,
// 0, 4) lands 4 along +x from the gun, and the middle one (2, 0, -2) lands at x - 2, z - 2.
void cObjProtectee::PlaceMarkers()
{
    GUARD("cObjProtectee::PlaceMarkers");
    cVector3 gun;
    GetGunPos(gun);
    const float yaw = m_angle.y * kProtecteeYawToRadians;
    const float s = sinf(yaw);
    const float c = cosf(yaw);
    cObjEntity* markers[3] = {m_pPointMarker, m_pMiddleMarker, m_pRearMarker};
    // Before Spawn the pointers are null and the loop moves nothing.
    for (int i = 0; i < 3; ++i)
        if (markers[i])
        {
            const cVector3& o = kMarkerOffsets[i];
            markers[i]->m_pos =
                cVector3(gun.x + o.x * c + o.z * s, gun.y + o.y, gun.z - o.x * s + o.z * c);
        }
    UNGUARD;
}

void cObjProtectee::Update(float frameTime)
{
    GUARD("cObjProtectee::Update");
    // Runs before the civilian's update, so movement made in that update reaches the markers on
    // the next frame.
    PlaceMarkers();
    cObjCivilian::Update(frameTime);
    UNGUARD;
}

void cObjProtectee::Draw()
{
    GUARD("cObjProtectee::Draw");
    // Without a renderer the boxes are skipped, but the civilian's Draw is still called.
    if (render)
        for (cObjEntity* marker : {m_pPointMarker, m_pMiddleMarker, m_pRearMarker})
            if (marker)
            {
                tBox box;
                MakeBox(kMarkerHalfSize, kMarkerHalfSize, kMarkerHalfSize, box);
                box.m_center = marker->m_pos;
                TransformBox(box);
                render->DrawBox(box, kMarkerColour);
            }
    cObjCivilian::Draw();
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Commands.

void cObjProtectee::SetCommandAgent(cObjEntity* character)
{
    m_pCommandAgent.Set(character);
}

void cObjProtectee::ClearCommandAgent()
{
    m_pCommandAgent.Clear();
}

// The command methods share this pattern. Clearing the memory bit ends the previous standing
// order, and raising the condition lets GetSchedule see the new one and set the bit again. Until
// that happens the new command is not a standing one.
int cObjProtectee::FollowAgent(cObjEntity* character)
{
    GUARD("cObjProtectee::FollowAgent");
    m_nMemory &= ~MEMORY_PROTECTEE_COMMAND;
    m_nConditions |= COND_PROTECTEE_COMMAND;
    SetCommandAgent(character);
    m_nCommand = PCMD_FOLLOW;
    return 1;
    UNGUARD;
}

int cObjProtectee::MoveTo(cObjEntity* character, const cVector3& point)
{
    GUARD("cObjProtectee::MoveTo");
    m_nMemory &= ~MEMORY_PROTECTEE_COMMAND;
    m_nConditions |= COND_PROTECTEE_COMMAND;
    SetCommandAgent(character);
    m_nCommand = PCMD_MOVE_TO;
    // Kept by value; TASK_SET_COMMAND_POINT_TARGET reads it when it starts, so a later MoveTo
    // replaces a point not yet taken up.
    m_vCommandPoint = point;
    return 1;
    UNGUARD;
}

int cObjProtectee::WaitHere(cObjEntity* character)
{
    GUARD("cObjProtectee::WaitHere");
    m_nMemory &= ~MEMORY_PROTECTEE_COMMAND;
    m_nConditions |= COND_PROTECTEE_COMMAND;
    if (character)
        SetCommandAgent(character);
    else
        ClearCommandAgent();
    m_nCommand = PCMD_WAIT;
    return 1;
    UNGUARD;
}

int cObjProtectee::ApplyForce(cObjEntity* character)
{
    GUARD("cObjProtectee::ApplyForce");
    // Both tests must hold for the early exit: an unseen character at 1.5 units still pushes, and
    // so does a seen one at exactly 2. On the exit the standing command is untouched, and the
    // answer is 1 either way.
    if (character && SeeEntity(character))
    {
        cVector3 own, other;
        GetGunPos(own);
        character->GetGunPos(other);
        if (VectorSubtract(own, other).Length() < kPushNearest)
            return 1;
    }
    m_nMemory &= ~MEMORY_PROTECTEE_COMMAND;
    m_nConditions |= COND_PROTECTEE_COMMAND;
    SetCommandAgent(character);
    m_nCommand = PCMD_PUSH_AWAY;
    return 1;
    UNGUARD;
}

// The stance is flipped when the task runs, not here, so two calls before GetSchedule acts make
// one flip.
int cObjProtectee::CommandCrouch(cObjEntity* character)
{
    GUARD("cObjProtectee::CommandCrouch");
    m_nMemory &= ~MEMORY_PROTECTEE_COMMAND;
    m_nConditions |= COND_PROTECTEE_COMMAND;
    SetCommandAgent(character);
    m_nCommand = PCMD_TOGGLE_CROUCH;
    return 1;
    UNGUARD;
}

cObjEntity* cObjProtectee::GetAttacker()
{
    // The field is left as it is when the inflictor dies, so its state is tested on each call.
    cObjEntity* e = m_pDamageInflictor;
    return e && !e->m_bDead && e->IsEntityKindOf("obj_character") ? e : nullptr;
}

void cObjProtectee::Use(int mode, cObjEntity* activator)
{
    GUARD("cObjProtectee::Use");
    (void)mode;
    if (!AcceptUse(activator, m_nLastUseTime, kProtecteeUseDebounceMs))
        return;
    // The user entity is the switch's state: one accepted use sets it and starts following, the
    // next clears it and orders a wait at that spot.
    if (m_pUserEntity)
    {
        ClearUserEntity();
        WaitHere(activator);
    }
    else
    {
        SetUserEntity(activator);
        FollowAgent(activator);
    }
    UNGUARD;
}

void cObjProtectee::Hurt(float amount, cObjEntity* inflictor, cObjEntity* attacker,
                         const cVector3& point, const cVector3& direction, int damageType)
{
    GUARD("cObjProtectee::Hurt");
    // Leaves before the base call, so with this switch on a hit changes neither health nor the
    // AI's state.
    if (g_aiProtectProtectee)
        return;
    // The civilian's kill count is not the protectee's.
    cObjBaseAI::Hurt(amount, inflictor, attacker, point, direction, damageType);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The AI.

const Schedule* cObjProtectee::GetScheduleById(int code)
{
    GUARD("cObjProtectee::GetScheduleById");
    const Schedule* own = nullptr;
    // Must run before the civilian's lookup, which has its own schedules for codes 42 to 44.
    switch (code)
    {
    case SCHED_REFUSE_COMMAND: own = &kRefuseCommandSchedule; break;
    case SCHED_CROUCH: own = &kCrouchSchedule; break;
    case SCHED_UNCROUCH: own = &kUncrouchSchedule; break;
    case SCHED_FOLLOW_AGENT: own = &kFollowAgentSchedule; break;
    case SCHED_GO_TO_POINT: own = &kGoToPointSchedule; break;
    case SCHED_STOP: own = &kStopSchedule; break;
    case SCHED_APPLY_FORCE: own = &kApplyForceSchedule; break;
    case SCHED_TOGGLE_CROUCH: own = &kToggleCrouchSchedule; break;
    default: return cObjCivilian::GetScheduleById(code);
    }
    // Needed because the civilian's lookup, which the default case leaves this to, is not called
    // for these codes. The call therefore changes state: ask just for a schedule that is about to
    // be used.
    m_nScheduleCode = code;
    return own;
    UNGUARD;
}

void cObjProtectee::OnScheduleChange(int code, uint32_t interruptMask)
{
    GUARD("cObjProtectee::OnScheduleChange");
    // In place of the civilian's additions.
    cObjBaseAI::OnScheduleChange(code, interruptMask);
    // Added after the base call, so a mask stored there cannot drop them.
    m_interruptMask |= COND_PROTECTEE_COMMAND | COND_GET_DOWN;
    UNGUARD;
}

void cObjProtectee::Preschedule()
{
    GUARD("cObjProtectee::Preschedule");
    cObjCivilian::Preschedule();
    // Once a dead commander is dropped, a standing follow or push fails at its agent target step.
    if (m_pCommandAgent.Get() && m_pCommandAgent.Get()->m_bDead)
        ClearCommandAgent();
    // Comes after the civilian's part, so the team gets the conditions as that left them.
    if (m_pTeam)
        m_pTeam->UpdateProtecteeEvents(m_nConditions);
    UNGUARD;
}

const Schedule* cObjProtectee::GetSchedule()
{
    GUARD("cObjProtectee::GetSchedule");
    if (m_nMonsterState != MONSTERSTATE_IDLE && m_nMonsterState != MONSTERSTATE_PANIC)
        return cObjCivilian::GetSchedule();
    // Getting down beats a command. This path does not set the memory bit, so a command given at
    // the same moment does not become a standing one here.
    if (m_nConditions & COND_GET_DOWN)
        return GetScheduleById(kGetDownSchedule);
    if (m_nConditions & COND_PROTECTEE_COMMAND)
    {
        // A push acts once; the other commands stand.
        if (m_nCommand != PCMD_PUSH_AWAY)
            m_nMemory |= MEMORY_PROTECTEE_COMMAND;
        // Indexed by m_nCommand, so the order must follow the PCMD values; slot 0 is a filler
        // because they start at 1. PCMD_WAIT, 3, gives SCHED_STOP.
        static const int kByCommand[] = {0, SCHED_FOLLOW_AGENT, SCHED_GO_TO_POINT, SCHED_STOP,
                                         SCHED_APPLY_FORCE, SCHED_TOGGLE_CROUCH};
        if (m_nCommand >= PCMD_FOLLOW && m_nCommand <= PCMD_TOGGLE_CROUCH)
        {
            // The fallback is the same schedule, so a command that fails is tried again.
            m_nFailSchedule = kByCommand[m_nCommand];
            return GetScheduleById(kByCommand[m_nCommand]);
        }
        return cObjCivilian::GetSchedule();
    }
    if (m_nMemory & MEMORY_PROTECTEE_COMMAND)
    {
        switch (m_nCommand)
        {
        case PCMD_FOLLOW: return GetScheduleById(SCHED_FOLLOW_AGENT);
        case PCMD_MOVE_TO: return GetScheduleById(SCHED_GO_TO_POINT);
        case PCMD_WAIT: return GetScheduleById(SCHED_STOP);
        case PCMD_PUSH_AWAY: return GetScheduleById(SCHED_APPLY_FORCE);
        case PCMD_TOGGLE_CROUCH:
            // The stance the toggle reached stays.
            return GetScheduleById(m_bCrouch ? SCHED_CROUCH : SCHED_UNCROUCH);
        default: break;
        }
    }
    return cObjCivilian::GetSchedule();
    UNGUARD;
}

void cObjProtectee::StartTask(Task* task)
{
    GUARD("cObjProtectee::StartTask");
    // The civilian sees the task first; the switch then handles the protectee's own ids, 69 to 72.
    cObjCivilian::StartTask(task);
    if (!task)
        return;
    switch (task->id)
    {
    case TASK_SET_COMMAND_AGENT_TARGET:
        if (m_pCommandAgent.Get())
        {
            SetTarget(m_pCommandAgent.Get());
            CompleteTask(task);
        }
        else
            FailTask(task);
        break;
    case TASK_SET_COMMAND_POINT_TARGET:
        m_pointTarget.m_pos = m_vCommandPoint;
        SetTarget(&m_pointTarget);
        CompleteTask(task);
        break;
    case TASK_SET_CROUCH:
        // Exact comparison works because the parameters are literals from the tables above.
        // Another value would change nothing and still complete.
        if (task->param == 0.0f)
            Crouch(0);
        else if (task->param == 1.0f)
            Crouch(1);
        else if (task->param == 2.0f)
            Crouch(m_bCrouch ? 0 : 1);
        CompleteTask(task);
        break;
    case TASK_APPLY_FORCE:
        if (m_physModel && !m_bDead && m_aiTarget)
        {
            cVector3 own, other;
            GetGunPos(own);
            m_aiTarget->GetGunPos(other);
            // Own position minus the other's points away from the character. The task completes
            // even when no push was possible, so the schedule does not hang on it.
            TaskApplyForce(VectorSubtract(own, other));
        }
        CompleteTask(task);
        break;
    default:
        break;
    }
    UNGUARD;
}

void cObjProtectee::TaskApplyForce(const cVector3& direction)
{
    GUARD("cObjProtectee::TaskApplyForce");
    if (!m_physModel)
        return;
    cVector3 push = direction;
    // A zero vector is left alone, since normalizing it would divide by zero; the impulse is then
    // zero. Otherwise (3, 0, 4) becomes (0.6, 0, 0.8) and the impulse (930, 0, 1240).
    if (push.Length() != 0.0f)
        push.Normalize();
    cVector3 gun;
    GetGunPos(gun);
    m_physModel->AddImpulse(cVector3(push.x * kPushImpulse, push.y * kPushImpulse,
                                     push.z * kPushImpulse),
                            gun);
    UNGUARD;
}
