// The AI's think step and its schedule machinery: the update, RunAI, the state rules, the
// schedule choice and the task life cycle.
#include "entity/EntityReplicator.h"
#include "entity/ObjManager.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "objects/ObjectVars.h"
#include "objects/ai/ObjBaseAI.h"
#include "objects/weapon/EntityWeapon.h"
#include "physics/PhysicsObject.h"

#include <cmath>

namespace
{
// The state value is the index into this table, so the order must follow the numeric values of the
// states. A new state needs an entry here and a higher upper bound in GetMonsterStateDesc.
const char* const kMonsterStates[] = {"MONSTERSTATE_NONE", "MONSTERSTATE_IDLE", "MONSTERSTATE_DEAD",
                                      "MONSTERSTATE_ALERT", "MONSTERSTATE_COMBAT"};
const char* const kTaskStates[] = {"TASKSTATE_STARTING", "TASKSTATE_RUNNING", "TASKSTATE_COMPLETED",
                                   "TASKSTATE_FAILED"};

// The reselection never takes more passes than this in one frame.
constexpr int kMaxReselectPasses = 10;
// The fail schedule and the stand-in when a state offers no schedule at all.
constexpr int kIdleStopSchedule = 19;
} // namespace

const char* cObjBaseAI::GetMonsterStateDesc(int state)
{
    return (state >= 0 && state <= 4) ? kMonsterStates[state] : "MONSTERSTATE_INVALID";
}

const char* cObjBaseAI::GetTaskStateDesc(int state)
{
    return (state >= 0 && state <= 3) ? kTaskStates[state] : "TASKSTATE_INVALID";
}

// ---------------------------------------------------------------------------------------------
// The update.

void cObjBaseAI::Update(float frameTime)
{
    GUARD("cObjBaseAI::Update");
    if (m_bJustSpawned)
    {
        m_bJustSpawned = 0;
        // Presence against the related entity, looked up by its target name. One already marked
        // not present counts as absent, so chains of presence follow the manager's order.
        cObjManager* manager = GetObjMgr();
        cObjEntity* related = nullptr;
        if (manager && m_szRelatedEntity && *m_szRelatedEntity)
            related =
                manager->GetEntity(manager->GetEntityByTargetName(m_szRelatedEntity, nullptr));
        const bool present = related && !(related->m_flags & kEntityFlagRemove);
        // Option 2 requires the related entity to be there and option 3 requires it to be absent;
        // other values skip the test. An empty target name leaves related null, which removes an
        // option 2 entity and keeps an option 3 one.
        if ((m_nPresenceOptions == 2 && !present) || (m_nPresenceOptions == 3 && present))
        {
            m_flags |= kEntityFlagRemove;
            return;
        }
    }
    if (!g_aiDisable && !m_bDisabled)
    {
        // The member holds the frame time only while the AI thinks and goes back to 0 after RunAI,
        // so task code reads the elapsed time from it without a parameter.
        m_fFrameTime = frameTime;
        UpdateSoundCategories(frameTime);
        if (m_bMakingWay && !m_bDead)
        {
            // While MakeWay returns nonzero it owns the frame: the stop check, RunAI and
            // cObjCharacter::Update are all skipped.
            if (MakeWay(m_bMakeWayKeepFacing))
                return;
            m_bMakingWay = 0;
            m_bSteppingAside = 0;
        }
        if (m_bDodging && m_physModel && m_physModel->m_movementDone)
        {
            m_bDodging = 0;
            Stop(1);
        }
        // A body that keeps its walk flags but does not get anywhere is stopped.
        m_fStopCheckClock += frameTime;
        if (m_fStopCheckClock > 1.0f)
        {
            // The position is sampled about once a second. A body that still has a moving flag but
            // is less than 1 unit from the last sample gets Stop(1).
            if ((m_nWalkFlags & WALK_MOVING) &&
                VectorSubtract(m_pos, m_vStopCheckPos).Length() < 1.0f)
                Stop(1);
            m_fStopCheckClock = 0.0f;
            m_vStopCheckPos = m_pos;
        }
        UpdateStress();
        RunAI();
        m_fFrameTime = 0.0f;
    }
    cObjCharacter::Update(frameTime);
    UNGUARD;
}

// One think step: the senses fill the condition bits, movement towards the destination runs, dead
// references are dropped, and only then does the schedule read the result. ClearEvents comes last
// because RunSchedule tests the bits gathered before it.
void cObjBaseAI::RunAI()
{
    GUARD("cObjBaseAI::RunAI");
    m_fLookTimer += m_fFrameTime;
    // The think time is in milliseconds while the look and blind timers are in seconds: a frame of
    // 0.02 adds 20 here and 0.02 to m_fLookTimer. ShouldCrouch compares against the millisecond
    // value.
    m_fThinkTime += m_fFrameTime * 1000.0f;
    m_fBlindTime -= m_fFrameTime;
    if (m_nMonsterState != MONSTERSTATE_DEAD)
    {
        if (m_fLookTimer >= m_fReactionTime && !g_aiDisableEyes)
        {
            // The timer restarts even when blindness suppresses Look, so after the blindness ends
            // the next look can be up to one reaction time away.
            m_fLookTimer = 0.0f;
            if (!(m_fBlindTime > 0.0f))
                Look(m_fSightRange);
        }
        if (!g_aiDisableEars)
            Listen();
    }
    // Reset first, so that UpdateStuckDetector does not see the result of the previous frame's
    // GoToDestination.
    m_nDestinationStatus = -1;
    UpdateStuckDetector();
    m_nDestinationStatus = GoToDestination(1);
    Preschedule();
    RunSchedule();
    ClearEvents();
    UNGUARD;
}

void cObjBaseAI::Preschedule()
{
    GUARD("cObjBaseAI::Preschedule");
    // Each entry holds a counted reference, so it is released before it is nulled. The count stays
    // as it is, which leaves holes in the list: readers must test every entry for null.
    for (int i = 0; i < m_nSeenEntities; ++i)
        if (m_seenEntities[i] && m_seenEntities[i]->m_bDead)
        {
            m_seenEntities[i]->InternalRelease();
            m_seenEntities[i] = nullptr;
        }
    if (m_aiTarget && m_aiTarget->m_bDead)
        ResetTarget();
    if (m_pDamageInflictor && m_pDamageInflictor->m_bDead)
        ClearDamageInflictor();
    if (m_pSpotedTarget && m_pSpotedTarget->m_bDead)
        ClearSpotedTarget();
    if (m_pUserEntity && m_pUserEntity->m_bDead)
        ClearUserEntity();
    if (m_pDeadEntity && m_pDeadEntity->m_bDead)
        ClearDeadEntity();
    if (m_pFiringEntity && m_pFiringEntity->m_bDead)
        ClearFiringEntity();
    if (m_pLastTarget && m_pLastTarget->m_bDead)
        ClearLastTarget();
    if (m_nConditions & COND_HEAR_MOVE)
    {
        cVector3 gun;
        GetGunPos(gun);
        const float dx = gun.x - m_vMoveSoundPos.x;
        const float dz = gun.z - m_vMoveSoundPos.z;
        // The distance ignores height, so a sound on another floor counts by its x and z offset
        // only. With offsets of 3 and 4 it is 5, and the condition survives if the listen range is
        // at least 5.
        if (std::sqrt(dx * dx + dz * dz) > GetListenRange())
            m_nConditions &= ~uint32_t(COND_HEAR_MOVE);
    }
    UNGUARD;
}

void cObjBaseAI::ClearEvents()
{
    // The mask keeps COND_USED and drops every other condition, so the rest must be raised again
    // to count in the next think step.
    m_nConditions &= COND_USED;
}

// ---------------------------------------------------------------------------------------------
// The schedule.

void cObjBaseAI::RunSchedule()
{
    // The steps run in a fixed order: a failed task switches to the fail schedule, a completed one
    // advances, an invalid schedule or a wanted state change causes a new choice, and finally the
    // current task is started or run.
    GUARD("cObjBaseAI::RunSchedule");
    try
    {
        if (m_pSchedule)
        {
            if (m_nTaskStatus == TASKSTATE_FAILED)
            {
                // The failed task is not completed: the index goes first.
                m_nCurrentTask = -1;
                OnScheduleFail(m_nScheduleCode, m_nFailSchedule);
                if (const Schedule* fail = GetScheduleById(m_nFailSchedule))
                    ChangeSchedule(fail);
                // ChangeSchedule left the fail schedule at its first task in TASKSTATE_STARTING,
                // so that task is started by the next RunSchedule, not in this frame.
                return;
            }
            if (m_nTaskStatus == TASKSTATE_COMPLETED)
                GetNextTask();
        }
        if (!ScheduleValid() || m_nIdealMonsterState != m_nMonsterState)
        {
            // The task and its status are remembered before CompleteTask overwrites the status,
            // because the reselection may find no new schedule and must then let the old task go
            // on.
            Task* kept = GetCurrentTask();
            const int keptStatus = m_nTaskStatus;
            if (kept)
                CompleteTask(kept);
            for (int pass = 0; pass < kMaxReselectPasses; ++pass)
            {
                // The state rules are asked only when no change is pending. If something already
                // set a different ideal state, that request is taken first and GetNewState does
                // not get to replace it.
                if (m_nIdealMonsterState == m_nMonsterState)
                    GetNewState();
                SetMonsterState(m_nIdealMonsterState);
                const Schedule* next = GetSchedule();
                if (!next)
                {
                    // A state without a schedule keeps what runs, its task going on as it was;
                    // with nothing running the AI stands.
                    if (kept && GetCurrentTask() == kept)
                    {
                        // CompleteTask has already lowered the count for this attack, so
                        // continuing the task must raise it again to keep the count in balance.
                        if (kept->id == TASK_ATTACK_TARGET && IsEntityKindOf("obj_tango"))
                            ++g_nAttackingTangos; // the attack goes on
                        m_nTaskStatus = keptStatus;
                        break;
                    }
                    next = GetScheduleById(kIdleStopSchedule);
                }
                ChangeSchedule(next);
                if (m_nTaskStatus == TASKSTATE_STARTING)
                    break;
                if (m_nTaskStatus == TASKSTATE_RUNNING)
                {
                    if (Task* current = GetCurrentTask())
                        StartTask(current);
                    break;
                }
            }
        }
        Task* task = GetCurrentTask();
        if (task)
        {
            // A task gets either its start or its run in this step. One that StartTask puts into
            // TASKSTATE_RUNNING here has its first RunTask in a later call.
            if (m_nTaskStatus == TASKSTATE_RUNNING)
                RunTask(task);
            else if (m_nTaskStatus == TASKSTATE_STARTING)
                StartTask(task);
        }
    }
    catch (...)
    {
        Task* task = GetCurrentTask();
        LogPrintf(LOG_AI, "Current Schedule: %s, Current Task: %d\n",
                  m_pSchedule ? m_pSchedule->name : "NULL", task ? task->id : -1);
        throw;
    }
    UNGUARD;
}

int cObjBaseAI::ScheduleValid()
{
    // A schedule stays valid while none of its interrupt bits is raised. A mask of 0, as in the
    // Die schedule, cannot be interrupted by conditions, and a schedule code of 0 always forces a
    // new choice.
    return (m_pSchedule && (m_nConditions & m_interruptMask) == 0 && m_nScheduleCode != 0) ? 1 : 0;
}

void cObjBaseAI::GetNewState()
{
    GUARD("cObjBaseAI::GetNewState");
    switch (m_nMonsterState)
    {
    case MONSTERSTATE_NONE:
        SetIdealMonsterState(MONSTERSTATE_IDLE);
        break;
    case MONSTERSTATE_IDLE:
        // Being hurt is tested first, so an idle AI that is hurt and sees an enemy in the same
        // step goes straight to combat instead of alert.
        if (m_nConditions & COND_HURT)
            SetIdealMonsterState(MONSTERSTATE_COMBAT);
        else if (m_nConditions & (COND_SEE_ENEMY | COND_SEE_ARMED_ENEMY))
            SetIdealMonsterState(MONSTERSTATE_ALERT);
        break;
    case MONSTERSTATE_ALERT:
    case MONSTERSTATE_COMBAT:
        // Alert and combat share one rule: without MEMORY_CALM the next state is combat, with it
        // the AI stops firing and returns to idle. The dead state falls to the default and is
        // never left through these rules.
        if (m_nMemory & MEMORY_CALM)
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

// Not a plain query: it can flip the following bit or set MEMORY_DEATH_SCHEDULE, and each
// GetScheduleById it reaches overwrites m_nScheduleCode. A null result means that the state has
// nothing to offer, which RunSchedule handles.
const Schedule* cObjBaseAI::GetSchedule()
{
    GUARD("cObjBaseAI::GetSchedule");
    switch (m_nMonsterState)
    {
    case MONSTERSTATE_NONE:
        return GetScheduleById(1);
    case MONSTERSTATE_IDLE:
        if (m_nConditions & COND_USED)
        {
            // Use works as a toggle: the first one sets the bit and gives schedule 9 (Follow
            // Target), the next clears it and gives schedule 1 (Active Idle). This comes before
            // the sound and sight rules, so they cannot swallow a use.
            if (m_nMemory & MEMORY_FOLLOWING)
            {
                m_nMemory &= ~uint32_t(MEMORY_FOLLOWING);
                return GetScheduleById(1);
            }
            m_nMemory |= MEMORY_FOLLOWING;
            return GetScheduleById(9);
        }
        if (m_nMemory & MEMORY_FOLLOWING)
            return GetScheduleById(9);
        if (m_nConditions & (COND_HEAR_DIE | COND_HEAR_WEAPON))
            return GetScheduleById(16);
        if (m_nConditions & (COND_SEE_FRIEND | COND_SEE_ARMED_FRIEND))
            return GetScheduleById(10);
        if (m_nConditions & COND_HEAR_MOVE)
            return GetScheduleById(11);
        if (m_nConditions & COND_SEE_PLAYER)
            return GetScheduleById(18);
        return GetScheduleById(1);
    case MONSTERSTATE_DEAD:
        m_nMemory |= MEMORY_DEATH_SCHEDULE;
        return GetScheduleById(8);
    case MONSTERSTATE_ALERT:
        if (m_nConditions & COND_HURT)
            return GetScheduleById(3);
        if (m_nConditions & (COND_SEE_ENEMY | COND_SEE_ARMED_ENEMY))
            return GetScheduleById(4);
        return nullptr;
    case MONSTERSTATE_COMBAT:
        return GetScheduleById(4);
    default:
        return nullptr;
    }
    UNGUARD;
}

// Expects GetScheduleById to have stored the code of this schedule already, since OnScheduleChange
// is given m_nScheduleCode. A null schedule is accepted: the mask becomes 0 and GetCurrentTask
// returns null.
void cObjBaseAI::ChangeSchedule(const Schedule* schedule)
{
    GUARD("cObjBaseAI::ChangeSchedule");
    m_pSchedule = schedule;
    m_nCurrentTask = 0;
    m_nTaskStatus = TASKSTATE_STARTING;
    m_interruptMask = schedule ? schedule->interruptMask : 0;
    TraceSchedule(schedule);
    OnScheduleChange(m_nScheduleCode, m_interruptMask);
    Stop(1);
    UNGUARD;
}

void cObjBaseAI::TraceSchedule(const Schedule* schedule)
{
    if (!g_aiTrace)
        return;
    const cEntityReplicator* replicator = GetReplicator();
    LogPrintf(LOG_SERVER, "ai %d %s '%.64s' takes schedule '%s'\n", m_id,
              replicator && replicator->m_scriptName ? replicator->m_scriptName : "?",
              m_name ? m_name : "", schedule && schedule->name ? schedule->name : "none");
}

void cObjBaseAI::OnScheduleChange(int code, uint32_t interruptMask)
{
    GUARD("cObjBaseAI::OnScheduleChange");
    (void)code;
    (void)interruptMask;
    // The character's StopPrimaryFire, without the call: every schedule change makes it.
    if (cObjEntityWeapon* weapon = GetHandWeapon())
        weapon->StopPrimary(1);
    UNGUARD;
}

void cObjBaseAI::OnScheduleFail(int code, int failCode)
{
    (void)code;
    (void)failCode;
}

void cObjBaseAI::SetMonsterState(int state)
{
    m_nMonsterState = state;
}

// Only records a wish. RunSchedule notices that it differs from the current state, ends the
// running task and applies it through SetMonsterState.
void cObjBaseAI::SetIdealMonsterState(int state)
{
    m_nIdealMonsterState = state;
}

// ---------------------------------------------------------------------------------------------
// Tasks.

void cObjBaseAI::CompleteTask(Task* task)
{
    GUARD("cObjBaseAI::CompleteTask");
    if (task && task->id == TASK_ATTACK_TARGET)
    {
        // The attack task is the one with something to undo: the shared count of attacking
        // obj_tango entities, the trigger and the move. Completion by reselection passes here too,
        // so an interrupted attack also gives its place back.
        if (IsEntityKindOf("obj_tango"))
            --g_nAttackingTangos;
        StopPrimaryFire();
        SetMove(1);
    }
    m_nTaskStatus = TASKSTATE_COMPLETED;
    UNGUARD;
}

void cObjBaseAI::FailTask(Task* task)
{
    (void)task;
    m_nTaskStatus = TASKSTATE_FAILED;
}

void cObjBaseAI::SetTaskRunning()
{
    m_nTaskStatus = TASKSTATE_RUNNING;
}

Task* cObjBaseAI::GetCurrentTask()
{
    // The index can be -1 after a failure or lie past the end after the last task; both give null,
    // as does having no schedule.
    if (!m_pSchedule || m_nCurrentTask < 0 || m_nCurrentTask >= m_pSchedule->count)
        return nullptr;
    // The cast removes const from a table entry that is itself constant and shared by every AI on
    // this schedule, so callers must only read through the pointer.
    return const_cast<Task*>(&m_pSchedule->tasks[m_nCurrentTask]);
}

int cObjBaseAI::GetRunningTask()
{
    Task* task = GetCurrentTask();
    // A task that has not yet been started counts as running here. Completed and failed ones give
    // -1, the same as no task.
    if (task && (m_nTaskStatus == TASKSTATE_STARTING || m_nTaskStatus == TASKSTATE_RUNNING))
        return task->id;
    return -1;
}
