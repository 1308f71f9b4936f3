// The shared tasks (ids 1 to 59): their dispatch by id and their start and run operations.
#include "entity/ObjManager.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "model/Bone.h"
#include "model/MeshModel.h"
#include "model/ModelData.h"
#include "objects/ai/ObjBaseAI.h"
#include "objects/ai/ObjHintNode.h"
#include "objects/character/CharacterInternal.h"
#include "objects/weapon/EntityWeapon.h"
#include "physics/PhysicsObject.h"
#include "platform/Crt.h"
#include "world/bsp/BspTree.h"

#include <cstdlib>

namespace
{
using tTaskOp = void (cObjBaseAI::*)(Task*);

// Start operations by id; null: none.
const tTaskOp kStartOps[TASK_SHARED_COUNT] = {
    nullptr,                                      // 0
    &cObjBaseAI::StartTaskAimGrenade,             // 1
    &cObjBaseAI::StartTaskAimTarget,              // 2
    &cObjBaseAI::StartTaskArmWeapon,              // 3
    &cObjBaseAI::StartTaskAttackTarget,           // 4
    &cObjBaseAI::StartTaskBleed,                  // 5
    &cObjBaseAI::StartTaskBlock,                  // 6
    &cObjBaseAI::StartTaskCloseFollowTarget,      // 7
    &cObjBaseAI::StartTaskClearLastPos,           // 8
    &cObjBaseAI::StartTaskClearLastTarget,        // 9
    &cObjBaseAI::StartTaskCloseFollowTarget,      // 10
    &cObjBaseAI::StartTaskCrouch,                 // 11
    &cObjBaseAI::StartTaskDie,                    // 12
    &cObjBaseAI::StartTaskFaceTarget,             // 13
    &cObjBaseAI::StartTaskCloseFollowTarget,      // 14
    &cObjBaseAI::StartTaskCloseFollowTarget,      // 15
    &cObjBaseAI::StartTaskFindCoverFromPosition,  // 16
    &cObjBaseAI::StartTaskFindCoverFromSound,     // 17
    &cObjBaseAI::StartTaskFindCoverFromEnemy,     // 18
    &cObjBaseAI::StartTaskCoverFromSpotedEnemy,   // 19
    &cObjBaseAI::StartTaskGetIntoFiringPosition,  // 20
    nullptr,                                      // 21
    &cObjBaseAI::StartTaskHolsterWeapon,          // 22
    nullptr,                                      // 23
    &cObjBaseAI::StartTaskPain,                   // 24
    &cObjBaseAI::StartTaskPlayHintNodeAnim,       // 25
    nullptr,                                      // 26
    nullptr,                                      // 27
    nullptr,                                      // 28
    &cObjBaseAI::StartTaskRotate,                 // 29
    &cObjBaseAI::StartTaskRotateHintNode,         // 30
    &cObjBaseAI::StartTaskSetMoveSoundTarget,     // 31
    &cObjBaseAI::StartTaskSetWeaponSoundTarget,   // 32
    &cObjBaseAI::StartTaskSetDieSoundTarget,      // 33
    &cObjBaseAI::StartTaskSetLastPosTarget,       // 34
    &cObjBaseAI::StartTaskSetEnemyTarget,         // 35
    nullptr,                                      // 36
    &cObjBaseAI::StartTaskSetSpotedEnemyTarget,   // 37
    nullptr,                                      // 38
    &cObjBaseAI::StartTaskSetUsedTarget,          // 39
    &cObjBaseAI::StartTaskSetLastTarget,          // 40
    &cObjBaseAI::StartTaskSetFollowTimeOut,       // 41
    &cObjBaseAI::StartTaskSetPointTarget,         // 42
    &cObjBaseAI::StartTaskSugestHintNodeSchedule, // 43
    &cObjBaseAI::StartTaskSwitchGrenade,          // 44
    nullptr,                                      // 45
    &cObjBaseAI::StartTaskStopFire,               // 46
    &cObjBaseAI::StartTaskStoreLastTarget,        // 47
    &cObjBaseAI::StartTaskStoreLastPos,           // 48
    &cObjBaseAI::StartTaskWalkToTargetProximity,  // 49
    &cObjBaseAI::StartTaskWalkToTargetProximity,  // 50
    nullptr,                                      // 51
    &cObjBaseAI::StartTaskWait,                   // 52
    nullptr,                                      // 53
    &cObjBaseAI::StartTaskWaitInHintNode,         // 54
    nullptr,                                      // 55
    nullptr,                                      // 56
    &cObjBaseAI::StartTaskThrowGrenade,           // 57
    nullptr,                                      // 58: its empty start is never dispatched
    &cObjBaseAI::StartTaskAvoidExplosion,         // 59
};

// Run operations by id; null: none.
const tTaskOp kRunOps[TASK_SHARED_COUNT] = {
    nullptr,                                   // 0
    nullptr,                                   // 1
    nullptr,                                   // 2
    &cObjBaseAI::RunTaskArmWeapon,             // 3
    &cObjBaseAI::RunTaskAttackTarget,          // 4
    nullptr,                                   // 5
    &cObjBaseAI::RunTaskBlock,                 // 6
    &cObjBaseAI::RunTaskChaseTarget,           // 7
    nullptr,                                   // 8
    nullptr,                                   // 9
    &cObjBaseAI::RunTaskCloseFollowTarget,     // 10
    nullptr,                                   // 11
    &cObjBaseAI::RunTaskDie,                   // 12
    nullptr,                                   // 13
    &cObjBaseAI::RunTaskFollowPoint,           // 14
    &cObjBaseAI::RunTaskFollowTarget,          // 15
    nullptr,                                   // 16
    nullptr,                                   // 17
    nullptr,                                   // 18
    nullptr,                                   // 19
    &cObjBaseAI::RunTaskGetIntoFiringPosition, // 20
    &cObjBaseAI::RunTaskGetDown,               // 21
    &cObjBaseAI::RunTaskHolsterWeapon,         // 22
    &cObjBaseAI::RunTaskIdle,                  // 23
    &cObjBaseAI::RunTaskPain,                  // 24
    &cObjBaseAI::RunTaskPlayHintNodeAnim,      // 25
    &cObjBaseAI::RunTaskPlayAnim,              // 26
    &cObjBaseAI::RunTaskPlaySound,             // 27
    &cObjBaseAI::RunTaskRemoveBody,            // 28
    &cObjBaseAI::RunTaskRotate,                // 29
    nullptr,                                   // 30
    nullptr,                                   // 31
    nullptr,                                   // 32
    nullptr,                                   // 33
    nullptr,                                   // 34
    nullptr,                                   // 35
    &cObjBaseAI::RunTaskSetHintNodeTarget,     // 36
    nullptr,                                   // 37
    &cObjBaseAI::RunTaskSetSpotedTarget,       // 38
    nullptr,                                   // 39
    nullptr,                                   // 40
    nullptr,                                   // 41
    nullptr,                                   // 42
    nullptr,                                   // 43
    nullptr,                                   // 44
    &cObjBaseAI::RunTaskStop,                  // 45
    nullptr,                                   // 46
    nullptr,                                   // 47
    nullptr,                                   // 48
    &cObjBaseAI::RunTaskWalkToTarget,          // 49
    &cObjBaseAI::RunTaskWalkToTargetProximity, // 50
    &cObjBaseAI::RunTaskWeep,                  // 51
    &cObjBaseAI::RunTaskWait,                  // 52
    nullptr,                                   // 53
    &cObjBaseAI::RunTaskWaitInHintNode,        // 54
    &cObjBaseAI::RunTaskWaitAnim,              // 55
    nullptr,                                   // 56
    &cObjBaseAI::RunTaskThrowGrenade,          // 57
    &cObjBaseAI::RunTaskAvoidGrenade,          // 58
    &cObjBaseAI::RunTaskAvoidExplosion,        // 59
};

// Null gives 0 here, so callers may pass m_aiTarget without testing it first.
int IsHintNode(cObjEntity* entity)
{
    return entity && entity->IsEntityKindOf("info_hintnode");
}

// Straight-line distance between the two gun positions. Both pointers are used without a test, so
// a caller has to rule out a null target before asking.
float GunDistance(cObjEntity* a, cObjEntity* b)
{
    cVector3 pa, pb;
    a->GetGunPos(pa);
    b->GetGunPos(pb);
    return VectorSubtract(pa, pb).Length();
}

// Calls the table's operation of the task's id (ids checked by the caller); none: nothing.
void Dispatch(cObjBaseAI* ai, const tTaskOp (&table)[TASK_SHARED_COUNT], Task* task)
{
    // The array reference keeps the table's size in its type, but the index itself is not checked
    // here. An entry that is null leaves the task's status untouched: a null start leaves the task
    // running for its run operation, and an id that is null in both tables, such as 53 or 56, is
    // neither completed nor failed by this dispatch.
    const tTaskOp& op = table[task->id];
    if (op != nullptr)
        (ai->*op)(task);
}

// Null when the entity has no model, so callers must test the result before asking for the
// animation status.
cBone* RootBone(cObjEntityModel* entity)
{
    return entity->m_model ? entity->m_model->GetModel() : nullptr;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Dispatch.

void cObjBaseAI::StartTask(Task* task)
{
    GUARD("cObjBaseAI::StartTask");
    try
    {
        // Set before the dispatch because many start operations complete or fail the task
        // themselves; setting it afterwards would overwrite their result. It is set even for a
        // null task or an id outside the shared range, for which nothing else happens here.
        m_nTaskStatus = TASKSTATE_RUNNING;
        if (task && task->id > 0 && task->id < TASK_SHARED_COUNT)
            Dispatch(this, kStartOps, task);
    }
    catch (...)
    {
        // The log line has to survive the same bad state that may have caused the exception, so a
        // null task prints as -1 with 0.0 and a null schedule as NONE.
        LogPrintf(LOG_AI,
                  "StartTask: Current task: %d, param=%f, Current schedule: '%s', state: '%s'\n",
                  task ? task->id : -1, task ? double(task->param) : 0.0,
                  m_pSchedule ? m_pSchedule->name : "NONE", GetMonsterStateDesc(m_nMonsterState));
        // Rethrows the same exception, so the caller still sees the failure; the handler only adds
        // the task and schedule to the log.
        throw;
    }
    UNGUARD;
}

// Performs one step of the current task. Operations here do not loop or wait: one that is not
// finished simply returns and is entered again on a later call.
void cObjBaseAI::RunTask(Task* task)
{
    GUARD("cObjBaseAI::RunTask");
    try
    {
        // A task whose start operation already moved the status away from running is not run. Task
        // 3 with the weapon ready, for instance, is completed by StartTaskArmWeapon and never
        // reaches RunTaskArmWeapon. The null test comes before the id is read.
        if (m_nTaskStatus == TASKSTATE_RUNNING && task && task->id > 0 &&
            task->id < TASK_SHARED_COUNT)
            Dispatch(this, kRunOps, task);
    }
    catch (...)
    {
        LogPrintf(LOG_AI,
                  "RunTask: Current task: %d, param=%f, Current schedule: '%s', state: '%s'\n",
                  task ? task->id : -1, task ? double(task->param) : 0.0,
                  m_pSchedule ? m_pSchedule->name : "NONE", GetMonsterStateDesc(m_nMonsterState));
        throw;
    }
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Aiming, arming and fighting.

void cObjBaseAI::StartTaskAimGrenade(Task* task)
{
    GUARD("cObjBaseAI::StartTaskAimGrenade");
    if (!m_aiTarget)
    {
        FailTask(task);
        return;
    }
    // The target was tested above, as GunDistance needs. Both ends of the range count as inside,
    // and writing the test as a negated range makes a distance that is not a number fail as well.
    const float d = GunDistance(this, m_aiTarget);
    if (!(d >= 10.0f && d <= 50.0f))
    {
        FailTask(task);
        return;
    }
    if (ShouldStrafe())
        Strafe();
    cVector3 aim;
    m_aiTarget->GetGunPos(aim);
    // Beyond 15 the aim point is raised by half of the excess plus 5, otherwise it is lowered by
    // 3. At a distance of 35 it goes up by 20 * 0.5 + 5 = 15; at exactly 15 it goes down by 3.
    if (d > 15.0f)
        aim.y = aim.y + (d - 15.0f) * 0.5f + 5.0f;
    else
        aim.y = aim.y - 3.0f;
    LookAt(aim);
    // The timer carries the throw force here, not a time: RunTaskThrowGrenade passes it to
    // SetThrowForce. A distance of 30 gives 20, and the accepted range gives about 6.7 to 33.3.
    // Tasks that use the same field, such as StartTaskWait, overwrite the value if they are
    // scheduled between the aim and the throw.
    m_fTaskTimer = d * 0.6666667f;
    CompleteTask(task);
    UNGUARD;
}

// Aims once at the target's present gun position and completes in the same call. There is no run
// operation for it, so a moving target is tracked only by scheduling the task again.
void cObjBaseAI::StartTaskAimTarget(Task* task)
{
    GUARD("cObjBaseAI::StartTaskAimTarget");
    if (!m_aiTarget)
    {
        FailTask(task);
        return;
    }
    if (ShouldStrafe())
        Strafe();
    Crouch(ShouldCrouch());
    cVector3 aim;
    m_aiTarget->GetGunPos(aim);
    LookAt(aim);
    // The spread is computed for the very point just aimed at. It is written only when a weapon is
    // armed and the hand really yields a weapon object, since both can differ.
    if (HasWeaponArmed())
        if (cObjEntityWeapon* weapon = GetHandWeapon())
            weapon->m_spreadFactor = GetGunSpread(aim);
    CompleteTask(task);
    UNGUARD;
}

// Settles only the two quick cases. With ammunition but no ready weapon the task stays running,
// and RunTaskArmWeapon does the switching.
void cObjBaseAI::StartTaskArmWeapon(Task* task)
{
    GUARD("cObjBaseAI::StartTaskArmWeapon");
    if (!WeaponHasAmmo())
        FailTask(task);
    else if (m_bWeaponReady)
        CompleteTask(task);
    UNGUARD;
}

void cObjBaseAI::RunTaskArmWeapon(Task* task)
{
    GUARD("cObjBaseAI::RunTaskArmWeapon");
    if (!m_bWeaponReady)
    {
        // Tried in order of preference: each switch is attempted only if the one before it
        // returned zero, and the knife is the last resort, whose result is judged by the check
        // below.
        if (!SwitchToPrimary(1))
            if (!SwitchToSidearm(1))
                SwitchToKnife();
        // Read after the switch, so the test sees what is in the hand now. A grenade does not
        // count as being armed, and the ready flag is set only once this test is passed;
        // StartTaskHolsterWeapon clears it again.
        cObjEntityWeapon* weapon = GetHandWeapon();
        if (!HasWeaponArmed() || (weapon && weapon->IsEntityKindOf("weapon_grenade")))
        {
            FailTask(task);
            return;
        }
        m_bWeaponReady = 1;
    }
    CompleteTask(task);
    UNGUARD;
}

// Prepares a burst: faces the target, then fixes how many rounds to fire and remembers the
// ammunition count. RunTaskAttackTarget measures its progress against these two numbers, so they
// must be set before its first run.
void cObjBaseAI::StartTaskAttackTarget(Task* task)
{
    GUARD("cObjBaseAI::StartTaskAttackTarget");
    // Counted ahead of the checks below, so a start that completes or fails at once is counted
    // too.
    if (IsEntityKindOf("obj_tango"))
        ++g_nAttackingTangos;
    // Nothing to shoot at, or nothing to shoot with, counts as done rather than failed; only an
    // empty weapon further down fails the task.
    if (!m_aiTarget || !HasWeaponArmed())
    {
        CompleteTask(task);
        return;
    }
    cVector3 at;
    m_aiTarget->GetGunPos(at);
    FaceAt(at);
    if (!WeaponHasAmmo())
    {
        FailTask(task);
        return;
    }
    // A nonzero parameter gives the burst length, cut to a whole number; zero picks 1 to 6 at
    // random.
    m_nBurst = task->param != 0.0f ? int(task->param) : rand() % 6 + 1;
    m_nAmmoAtAttack = WeaponHasAmmo();
    // Caps the burst at what is loaded: a burst of 5 with 2 rounds left becomes 2, so the count of
    // fired rounds can still reach it.
    if (m_nAmmoAtAttack < m_nBurst)
        m_nBurst = m_nAmmoAtAttack;
    UNGUARD;
}

// One step of the burst begun by StartTaskAttackTarget. Conditions that end the attack are tested
// first, then the fire mode is chosen, and only then is a shot made or the trigger released.
void cObjBaseAI::RunTaskAttackTarget(Task* task)
{
    GUARD("cObjBaseAI::RunTaskAttackTarget");
    if (!HasWeaponArmed())
    {
        CompleteTask(task);
        return;
    }
    // A target that is gone or dead means success, and the damage inflictor is forgotten with it
    // so that it is not taken up again as an enemy.
    if (!m_aiTarget || m_aiTarget->m_bDead)
    {
        ClearDamageInflictor();
        CompleteTask(task);
        return;
    }
    // Unlike a dead target, one that is no longer desirable fails the task, though the inflictor
    // is cleared in both cases.
    if (!IsDesirableTarget(m_aiTarget))
    {
        ClearDamageInflictor();
        FailTask(task);
        return;
    }
    // Out of range ends the burst as completed, leaving it to the following tasks to close the
    // distance.
    if (GunDistance(this, m_aiTarget) > GetAttackRange())
    {
        CompleteTask(task);
        return;
    }
    cObjEntityWeapon* weapon = GetHandWeapon();
    bool modeOne = false;
    if (weapon)
    {
        const tWeaponStyle* primary = weapon->m_pri;
        if (primary && primary->m_burstAvailable && weapon->GetFireMode(1) != 2)
            weapon->SetFireMode(2, 1);
        else if (primary && primary->m_autoAvailable && weapon->GetFireMode(1) != 3)
            weapon->SetFireMode(3, 1);
        else
        {
            weapon->SetFireMode(1, 1);
            // Remembered for this step only; the end of the method uses it to decide whether the
            // trigger must be released.
            modeOne = true;
        }
    }
    const int ammo = WeaponHasAmmo();
    // Rounds fired are derived from the drop in ammunition, not counted per shot. Starting at 30
    // with a burst of 4, the task completes once 26 or fewer remain. An empty weapon ends it as
    // well.
    if (m_nAmmoAtAttack - ammo >= m_nBurst || ammo == 0)
    {
        CompleteTask(task);
        return;
    }
    if (SeeEntity(m_aiTarget))
    {
        if (weapon)
            weapon->FirePrimary(1);
    }
    else
    {
        // Losing sight of the target must also release the trigger, or the weapon would be left
        // firing after the task has completed.
        if (weapon)
            weapon->StopPrimary(1);
        CompleteTask(task);
    }
    cVector3 at;
    m_aiTarget->GetGunPos(at);
    // Fetched again because firing or stopping may have changed what is in the hand; the null test
    // has to be repeated for the same reason.
    weapon = GetHandWeapon();
    if (weapon && (weapon->m_state & (WEAPON_STATE_FIRE_PRIMARY | WEAPON_STATE_FIRE_SECONDARY)))
        FaceAt(at);
    else
    {
        // In mode 1 the trigger is released as soon as the weapon is in neither firing state. The
        // other modes keep it held between steps. The AI turns to the target in both branches.
        if (modeOne && weapon)
            weapon->StopPrimary(1);
        FaceAt(at);
    }
    UNGUARD;
}

void cObjBaseAI::StartTaskGetIntoFiringPosition(Task* task)
{
    GUARD("cObjBaseAI::StartTaskGetIntoFiringPosition");
    if (!m_aiTarget)
    {
        FailTask(task);
        return;
    }
    // Both conditions are needed: a target in range but out of sight, or visible but too far,
    // still starts the follow.
    if (SeeEntity(m_aiTarget) && GunDistance(this, m_aiTarget) < GetAttackRange())
    {
        CompleteTask(task);
        return;
    }
    StartTargetFollow(task->param);
    PlaySound(7);
    UNGUARD;
}

// The attack range is passed for both distances. Any nonzero result completes the task, where
// RunTaskChaseTarget would fail on a result other than 2, so a follow that ends early still lets
// the schedule go on.
void cObjBaseAI::RunTaskGetIntoFiringPosition(Task* task)
{
    GUARD("cObjBaseAI::RunTaskGetIntoFiringPosition");
    const float range = GetAttackRange();
    if (RunFollowTarget(task->param, range, range, 7.0f, 1) != 0)
        CompleteTask(task);
    UNGUARD;
}

void cObjBaseAI::StartTaskHolsterWeapon(Task* task)
{
    GUARD("cObjBaseAI::StartTaskHolsterWeapon");
    if (!HasWeaponArmed())
    {
        CompleteTask(task);
        return;
    }
    SwitchNoWeapon();
    // Cleared so that the next arm task picks a weapon again instead of completing at once. The
    // task itself stays running until RunTaskHolsterWeapon finds nothing armed.
    m_bWeaponReady = 0;
    UNGUARD;
}

void cObjBaseAI::RunTaskHolsterWeapon(Task* task)
{
    GUARD("cObjBaseAI::RunTaskHolsterWeapon");
    if (!HasWeaponArmed())
        CompleteTask(task);
    UNGUARD;
}

void cObjBaseAI::StartTaskStopFire(Task* task)
{
    GUARD("cObjBaseAI::StartTaskStopFire");
    StopPrimaryFire();
    StopSecondaryFire();
    CompleteTask(task);
    UNGUARD;
}

void cObjBaseAI::StartTaskSwitchGrenade(Task* task)
{
    GUARD("cObjBaseAI::StartTaskSwitchGrenade");
    const char* name = nullptr;
    // Exact comparison is sound here, as small whole numbers are represented exactly in a float.
    if (task->param == 1.0f)
        name = "weapon_flash";
    else if (task->param == 2.0f)
        name = "weapon_smoke";
    else if (task->param == 3.0f)
        name = "weapon_grenade";
    if (!name)
        return; // stays running
    const int index = SeekItem(name, 0);
    if (index < 0)
    {
        FailTask(task);
        return;
    }
    SwitchToWeapon(index, 1);
    CompleteTask(task);
    UNGUARD;
}

// Keeps the force left in the timer by StartTaskAimGrenade unless the parameter is positive, in
// which case the parameter replaces it. The task is left running for RunTaskThrowGrenade to
// finish.
void cObjBaseAI::StartTaskThrowGrenade(Task* task)
{
    GUARD("cObjBaseAI::StartTaskThrowGrenade");
    if (task->param > 0.0f)
        m_fTaskTimer = task->param;
    // The qualified name calls the character's own version directly, bypassing any override in a
    // derived class.
    cObjCharacter::FirePrimary();
    UNGUARD;
}

void cObjBaseAI::RunTaskThrowGrenade(Task* task)
{
    GUARD("cObjBaseAI::RunTaskThrowGrenade");
    cObjCharacter::FireSecondary();
    // The switch to the grenade completes at a later update and a derived class may start this
    // task without one: only a weapon in the hand takes the throw value.
    cObjEntityItem* held = GetHandItem();
    // The kind is tested before the conversion, and the force is handed over while the secondary
    // fire is still on, before StopSecondaryFire below ends it.
    if (held && held->IsWeapon())
        if (cObjEntityWeapon* weapon = AsWeapon(held))
            weapon->SetThrowForce(m_fTaskTimer);
    StopSecondaryFire();
    CompleteTask(task);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Following and walking.

void cObjBaseAI::StartTaskCloseFollowTarget(Task* task)
{
    // Shared start of tasks 7, 10, 14 and 15, which differ only in their run operations. A follow
    // that cannot be started fails the task, so no run operation works on a follow that never
    // began.
    GUARD("cObjBaseAI::StartTaskCloseFollowTarget");
    if (!StartTargetFollow(task->param))
        FailTask(task);
    UNGUARD;
}

// Result 0 means the follow goes on, 2 means it has succeeded, and any other value is a failure.
// The other follow tasks read the same codes differently.
void cObjBaseAI::RunTaskChaseTarget(Task* task)
{
    GUARD("cObjBaseAI::RunTaskChaseTarget");
    const int r = RunFollowTarget(task->param, 4.0f, 8.0f, 7.0f, 1);
    if (r == 2)
        CompleteTask(task);
    else if (r != 0)
        FailTask(task);
    UNGUARD;
}

// Has no success: the task lasts as long as RunFollowTarget returns 0 and fails on anything else,
// even on the 2 that completes a chase. The schedule therefore leaves it by failure or by being
// changed from outside.
void cObjBaseAI::RunTaskCloseFollowTarget(Task* task)
{
    GUARD("cObjBaseAI::RunTaskCloseFollowTarget");
    if (RunFollowTarget(task->param, 0.9f, 4.0f, 5.0f, 0) != 0)
        FailTask(task);
    UNGUARD;
}

// Ends on its first run whatever happens, because a follow still in progress (0) is taken as
// completed just like 2.
void cObjBaseAI::RunTaskFollowPoint(Task* task)
{
    GUARD("cObjBaseAI::RunTaskFollowPoint");
    const int r = RunFollowTarget(task->param, 0.5f, 1.0f, 2.0f, 0);
    if (r == 0 || r == 2)
        CompleteTask(task);
    else
        FailTask(task);
    UNGUARD;
}

// Open-ended like RunTaskCloseFollowTarget, with the distances of the chase.
void cObjBaseAI::RunTaskFollowTarget(Task* task)
{
    GUARD("cObjBaseAI::RunTaskFollowTarget");
    if (RunFollowTarget(task->param, 4.0f, 8.0f, 7.0f, 0) != 0)
        FailTask(task);
    UNGUARD;
}

// Start of both walk tasks, 49 and 50. Only a result of exactly 1 counts as started.
void cObjBaseAI::StartTaskWalkToTargetProximity(Task* task)
{
    GUARD("cObjBaseAI::StartTaskWalkToTargetProximity");
    if (StartWalkToTarget(task->param) != 1)
        FailTask(task);
    UNGUARD;
}

// The codes differ from those of RunFollowTarget: here 0 is the failure, 2 is success and any
// other value keeps the task running. RunTaskWalkToTargetProximity reads them the same way and
// differs only in passing 10 instead of 0.5.
void cObjBaseAI::RunTaskWalkToTarget(Task* task)
{
    GUARD("cObjBaseAI::RunTaskWalkToTarget");
    const int r = RunWalkToTarget(task->param, 0, 0.5f);
    if (r == 0)
        FailTask(task);
    else if (r == 2)
        CompleteTask(task);
    UNGUARD;
}

void cObjBaseAI::RunTaskWalkToTargetProximity(Task* task)
{
    GUARD("cObjBaseAI::RunTaskWalkToTargetProximity");
    const int r = RunWalkToTarget(task->param, 0, 10.0f);
    if (r == 0)
        FailTask(task);
    else if (r == 2)
        CompleteTask(task);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Targets and points.

void cObjBaseAI::StartTaskClearLastPos(Task* task)
{
    GUARD("cObjBaseAI::StartTaskClearLastPos");
    // The origin stands for no stored position. The current target is dropped too, as it may be
    // the point entity placed at the old position.
    m_vLastPos.Set(0.0f, 0.0f, 0.0f);
    ResetTarget();
    CompleteTask(task);
    UNGUARD;
}

void cObjBaseAI::StartTaskClearLastTarget(Task* task)
{
    GUARD("cObjBaseAI::StartTaskClearLastTarget");
    ClearLastTarget();
    CompleteTask(task);
    UNGUARD;
}

void cObjBaseAI::StartTaskFaceTarget(Task* task)
{
    GUARD("cObjBaseAI::StartTaskFaceTarget");
    // The target only decides whether to turn; the direction comes from the stored m_vTargetPos,
    // which is not refreshed here.
    if (m_aiTarget)
        FaceAt(m_vTargetPos);
    CompleteTask(task);
    UNGUARD;
}

namespace
{
// Keeps the two search values the same for all four cover tasks. Null means no cover was found.
cObjEntity* FindCover(cObjBaseAI* ai, const cVector3& from)
{
    return ai->FindCoverHintNode(from, 3.0f, 50.0f);
}

// The cover found from the point becomes the target and the task is done; without one it fails.
void TakeCoverFrom(cObjBaseAI* ai, Task* task, const cVector3& from)
{
    if (cObjEntity* cover = FindCover(ai, from))
    {
        ai->SetTarget(cover);
        ai->CompleteTask(task);
    }
    else
        ai->FailTask(task);
}
} // namespace

// Searches from the AI's own gun position, so it needs no enemy or sound to be known.
void cObjBaseAI::StartTaskFindCoverFromPosition(Task* task)
{
    GUARD("cObjBaseAI::StartTaskFindCoverFromPosition");
    cVector3 gun;
    GetGunPos(gun);
    TakeCoverFrom(this, task, gun);
    UNGUARD;
}

void cObjBaseAI::StartTaskFindCoverFromSound(Task* task)
{
    GUARD("cObjBaseAI::StartTaskFindCoverFromSound");
    TakeCoverFrom(this, task, m_vWeaponSoundPos);
    UNGUARD;
}

void cObjBaseAI::StartTaskFindCoverFromEnemy(Task* task)
{
    GUARD("cObjBaseAI::StartTaskFindCoverFromEnemy");
    // Without a known attacker there is no point to hide from, so the task fails before any
    // search.
    if (!m_pDamageInflictor)
    {
        FailTask(task);
        return;
    }
    cVector3 from;
    m_pDamageInflictor->GetGunPos(from);
    TakeCoverFrom(this, task, from);
    UNGUARD;
}

void cObjBaseAI::StartTaskCoverFromSpotedEnemy(Task* task)
{
    GUARD("cObjBaseAI::StartTaskCoverFromSpotedEnemy");
    if (!m_pSpotedTarget)
    {
        FailTask(task);
        return;
    }
    cVector3 from;
    m_pSpotedTarget->GetGunPos(from);
    TakeCoverFrom(this, task, from);
    UNGUARD;
}

namespace
{
// The point family: the private point entity moved there and made the target.
void TargetPoint(cObjBaseAI* ai, const cVector3& point)
{
    // One point entity per AI serves all the point tasks, so setting a new point also moves the
    // target set by an earlier one. It is moved first so that SetTarget already finds it in place.
    ai->m_pointTarget.m_pos = point;
    ai->SetTarget(&ai->m_pointTarget);
}
} // namespace

void cObjBaseAI::StartTaskSetMoveSoundTarget(Task* task)
{
    TargetPoint(this, m_vMoveSoundPos);
    CompleteTask(task);
}

void cObjBaseAI::StartTaskSetWeaponSoundTarget(Task* task)
{
    TargetPoint(this, m_vWeaponSoundPos);
    CompleteTask(task);
}

void cObjBaseAI::StartTaskSetDieSoundTarget(Task* task)
{
    TargetPoint(this, m_vDieSoundPos);
    CompleteTask(task);
}

// Aims at the position saved by StartTaskStoreLastPos; after StartTaskClearLastPos this is the
// origin, as no check for an unset position is made.
void cObjBaseAI::StartTaskSetLastPosTarget(Task* task)
{
    TargetPoint(this, m_vLastPos);
    CompleteTask(task);
}

void cObjBaseAI::StartTaskSetPointTarget(Task* task)
{
    TargetPoint(this, m_vPoint);
    CompleteTask(task);
}

void cObjBaseAI::StartTaskSetEnemyTarget(Task* task)
{
    GUARD("cObjBaseAI::StartTaskSetEnemyTarget");
    if (!m_pDamageInflictor)
    {
        FailTask(task);
        return;
    }
    SetTarget(m_pDamageInflictor);
    // Written after SetTarget so that this value is the one that stands; StartTaskFaceTarget turns
    // towards it.
    m_pDamageInflictor->GetGunPos(m_vTargetPos);
    CompleteTask(task);
    UNGUARD;
}

void cObjBaseAI::StartTaskSetSpotedEnemyTarget(Task* task)
{
    GUARD("cObjBaseAI::StartTaskSetSpotedEnemyTarget");
    if (!m_pSpotedTarget)
    {
        FailTask(task);
        return;
    }
    SetTarget(m_pSpotedTarget);
    CompleteTask(task);
    UNGUARD;
}

// Always completes, where StartTaskSetSpotedEnemyTarget fails without a spotted enemy. A dead one
// is forgotten and the target reset; with none at all the present target is kept.
void cObjBaseAI::RunTaskSetSpotedTarget(Task* task)
{
    GUARD("cObjBaseAI::RunTaskSetSpotedTarget");
    if (m_pSpotedTarget && m_pSpotedTarget->m_bDead)
    {
        ClearSpotedTarget();
        ResetTarget();
    }
    else if (m_pSpotedTarget)
        SetTarget(m_pSpotedTarget);
    CompleteTask(task);
    UNGUARD;
}

void cObjBaseAI::StartTaskSetUsedTarget(Task* task)
{
    GUARD("cObjBaseAI::StartTaskSetUsedTarget");
    if (!m_pUserEntity)
    {
        FailTask(task);
        return;
    }
    SetTarget(m_pUserEntity);
    CompleteTask(task);
    UNGUARD;
}

void cObjBaseAI::StartTaskSetLastTarget(Task* task)
{
    GUARD("cObjBaseAI::StartTaskSetLastTarget");
    // A missing last target is no failure: the current target is cleared instead, so the state
    // matches what was stored.
    if (m_pLastTarget)
        SetTarget(m_pLastTarget);
    else
        ResetTarget();
    CompleteTask(task);
    UNGUARD;
}

void cObjBaseAI::StartTaskSetFollowTimeOut(Task* task)
{
    m_fFollowTimeOut = task->param;
    CompleteTask(task);
}

void cObjBaseAI::StartTaskStoreLastTarget(Task* task)
{
    GUARD("cObjBaseAI::StartTaskStoreLastTarget");
    SetLastTarget(m_aiTarget);
    CompleteTask(task);
    UNGUARD;
}

void cObjBaseAI::StartTaskStoreLastPos(Task* task)
{
    GUARD("cObjBaseAI::StartTaskStoreLastPos");
    GetGunPos(m_vLastPos);
    CompleteTask(task);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Hint nodes.

namespace
{
// The cast has no check of its own and relies on the kind test before it. Null covers both a
// missing target and a target of another kind, so one test is enough for callers.
cObjHintNode* HintNodeOf(cObjEntity* entity)
{
    return IsHintNode(entity) ? static_cast<cObjHintNode*>(entity) : nullptr;
}
} // namespace

void cObjBaseAI::RunTaskBlock(Task* task)
{
    // Held until the node is used: "Block here" gone and the released mark up.
    cObjHintNode* node = HintNodeOf(m_aiTarget);
    // A target that is not a hint node also ends the block, since nothing could release it any
    // more. Clearing the block flag alone is not enough; the released mark must be set as well.
    if (!node ||
        (!(node->m_nProperties & HINTNODE_BLOCK_HERE) && (node->m_nProperties & HINTNODE_RELEASED)))
        CompleteTask(task);
}

// Deliberately does nothing, so the task stays running and RunTaskBlock decides when it ends.
void cObjBaseAI::StartTaskBlock(Task* task)
{
    (void)task;
}

void cObjBaseAI::StartTaskPlayHintNodeAnim(Task* task)
{
    GUARD("cObjBaseAI::StartTaskPlayHintNodeAnim");
    cObjHintNode* node = HintNodeOf(m_aiTarget);
    if (!node)
    {
        FailTask(task);
        return;
    }
    // -1 means the node has no animation, which counts as done.
    if (node->m_nPlayAnimation == -1)
    {
        CompleteTask(task);
        return;
    }
    // A zero result means there is no move to wait for. Otherwise the task stays running until
    // RunTaskPlayHintNodeAnim sees the animation end.
    if (SetMove(node->m_nPlayAnimation) == 0)
        CompleteTask(task);
    UNGUARD;
}

void cObjBaseAI::RunTaskPlayHintNodeAnim(Task* task)
{
    GUARD("cObjBaseAI::RunTaskPlayHintNodeAnim");
    cBone* root = RootBone(this);
    // An animation status of 1.0 or more means it has played through. Without a model the task
    // completes, or the schedule would hang here.
    if (!root || root->GetAnimationStatus() >= 1.0f)
        CompleteTask(task);
    UNGUARD;
}

void cObjBaseAI::StartTaskRotateHintNode(Task* task)
{
    GUARD("cObjBaseAI::StartTaskRotateHintNode");
    cObjHintNode* node = HintNodeOf(m_aiTarget);
    if (node && (node->m_nProperties & HINTNODE_USE_TURN_DIRECTION))
    {
        cVector3 gun;
        GetGunPos(gun);
        // Turns towards a point 10 units from the gun along the node's direction: with the gun at
        // (5, 2, 3) and a direction of (1, 0, 0) that is (15, 2, 3).
        FaceAt(VectorAdd(gun, VectorScale(node->m_vTurnDirection, 10.0f)));
    }
    CompleteTask(task);
    UNGUARD;
}

void cObjBaseAI::RunTaskSetHintNodeTarget(Task* task)
{
    GUARD("cObjBaseAI::RunTaskSetHintNodeTarget");
    // For an AI that is not a hint walker the task is neither completed nor failed and stays
    // running.
    if (!m_bHintWalker)
        return;
    FindHintNode();
    if (m_aiTarget)
        CompleteTask(task);
    else
        FailTask(task);
    UNGUARD;
}

void cObjBaseAI::StartTaskSugestHintNodeSchedule(Task* task)
{
    GUARD("cObjBaseAI::StartTaskSugestHintNodeSchedule");
    if (cObjHintNode* node = HintNodeOf(m_aiTarget))
    {
        // Blocking takes precedence: schedule 6 is used whatever schedule the node names.
        // Otherwise the node's own schedule applies, and -1 keeps the current one.
        if (node->m_nProperties & HINTNODE_BLOCK_HERE)
            ChangeSchedule(GetScheduleById(6));
        else
        {
            const int code = node->GetSchedule();
            if (code != -1)
                ChangeSchedule(GetScheduleById(code));
        }
        Crouch(node->m_nCrouch);
    }
    // Completed after the change: the new schedule's first task counts as done.
    CompleteTask(task);
    UNGUARD;
}

void cObjBaseAI::StartTaskWaitInHintNode(Task* task)
{
    cObjHintNode* node = HintNodeOf(m_aiTarget);
    if (!node)
    {
        CompleteTask(task);
        return;
    }
    m_fTaskTimer = node->m_fMinWait;
    // Spreads the wait evenly between the two limits: with 2 and 6, a rand() of 0 gives 2, 32767
    // gives 6 and about half of that gives 4. Equal limits skip the random part.
    if (node->m_fMaxWait != node->m_fMinWait)
        m_fTaskTimer += float(rand()) / 32767.0f * (node->m_fMaxWait - node->m_fMinWait);
}

void cObjBaseAI::RunTaskWaitInHintNode(Task* task)
{
    cObjHintNode* node = HintNodeOf(m_aiTarget);
    if (!node)
    {
        CompleteTask(task);
        return;
    }
    // Counts down even while the node blocks, so once the block flag is cleared an expired wait
    // ends on the same step.
    m_fTaskTimer -= m_fFrameTime;
    if (node->m_nProperties & HINTNODE_BLOCK_HERE)
        return;
    // The released mark cuts the wait short, but only after the block test above has let it
    // through.
    if (m_fTaskTimer <= 0.0f || (node->m_nProperties & HINTNODE_RELEASED))
        CompleteTask(task);
}

// ---------------------------------------------------------------------------------------------
// Body, moves and time.

void cObjBaseAI::StartTaskBleed(Task* task)
{
    GUARD("cObjBaseAI::StartTaskBleed");
    m_bDisabled = 1;
    EndDie();
    CompleteTask(task);
    UNGUARD;
}

void cObjBaseAI::StartTaskCrouch(Task* task)
{
    GUARD("cObjBaseAI::StartTaskCrouch");
    Crouch(task->param != 0.0f ? 1 : 0);
    CompleteTask(task);
    UNGUARD;
}

// Begins the death and leaves the task running; RunTaskDie completes it once IsDeathEnded reports
// the end. The target is reset last, after the steps that may still need it.
void cObjBaseAI::StartTaskDie(Task* task)
{
    GUARD("cObjBaseAI::StartTaskDie");
    (void)task;
    DropPrimary();
    ReleaseReferencedEntities();
    BeginDie();
    ResetTarget();
    UNGUARD;
}

void cObjBaseAI::RunTaskDie(Task* task)
{
    GUARD("cObjBaseAI::RunTaskDie");
    if (!IsDeathEnded())
        return;
    if (cBone* root = RootBone(this))
        root->FinishAnimation();
    CompleteTask(task);
    UNGUARD;
}

void cObjBaseAI::RunTaskGetDown(Task* task)
{
    GUARD("cObjBaseAI::RunTaskGetDown");
    if (m_physModel)
        USER_STOP(m_physModel);
    m_nWalkFlags = 0;
    // A weeping AI keeps its present move instead of being given move 26.
    if (!m_bWeep)
        SetMove(26);
    CompleteTask(task);
    UNGUARD;
}

void cObjBaseAI::RunTaskIdle(Task* task)
{
    GUARD("cObjBaseAI::RunTaskIdle");
    SetIdle(1);
    CompleteTask(task);
    UNGUARD;
}

// Resets the state that Pain() works through, so a new hit starts from the beginning rather than
// from where the last one stopped.
void cObjBaseAI::StartTaskPain(Task* task)
{
    (void)task;
    m_nPainState = -1;
    m_nPainHitType = 0;
}

void cObjBaseAI::RunTaskPain(Task* task)
{
    GUARD("cObjBaseAI::RunTaskPain");
    if (Pain() == 0)
        CompleteTask(task);
    UNGUARD;
}

// Starts the move and completes at once; a schedule that needs the animation to end must follow it
// with RunTaskWaitAnim.
void cObjBaseAI::RunTaskPlayAnim(Task* task)
{
    GUARD("cObjBaseAI::RunTaskPlayAnim");
    SetMove(int(task->param));
    CompleteTask(task);
    UNGUARD;
}

void cObjBaseAI::RunTaskPlaySound(Task* task)
{
    GUARD("cObjBaseAI::RunTaskPlaySound");
    PlaySound(int(task->param));
    CompleteTask(task);
    UNGUARD;
}

void cObjBaseAI::RunTaskRemoveBody(Task* task)
{
    // Only marks the entity for removal. Nothing is deleted here, which is why the task can still
    // be completed on it.
    m_flags |= kEntityFlagRemove;
    CompleteTask(task);
}

void cObjBaseAI::StartTaskRotate(Task* task)
{
    m_fRotateLeft = task->param;
}

// Turns by 20 times the frame time per run, in the direction of the parameter's sign. The step
// that uses up the remainder is not applied, so the turn never overshoots: 10 at a frame time of
// 0.125 takes steps of 2.5, and the fourth run completes after 7.5 have been turned. A parameter
// of 0 completes on the first run without turning.
void cObjBaseAI::RunTaskRotate(Task* task)
{
    const float step = 20.0f * m_fFrameTime;
    if (task->param < 0.0f)
    {
        m_fRotateLeft += step;
        if (m_fRotateLeft >= 0.0f)
        {
            CompleteTask(task);
            return;
        }
        m_angle.y -= step;
    }
    else
    {
        m_fRotateLeft -= step;
        if (m_fRotateLeft <= 0.0f)
        {
            CompleteTask(task);
            return;
        }
        m_angle.y += step;
    }
}

void cObjBaseAI::RunTaskStop(Task* task)
{
    GUARD("cObjBaseAI::RunTaskStop");
    Stop(1);
    SetMove(1);
    CompleteTask(task);
    UNGUARD;
}

void cObjBaseAI::RunTaskWeep(Task* task)
{
    GUARD("cObjBaseAI::RunTaskWeep");
    Fright();
    CompleteTask(task);
    UNGUARD;
}

void cObjBaseAI::StartTaskWait(Task* task)
{
    (void)task;
    m_fTaskTimer = 0.0f;
}

// Counts up to the parameter, unlike RunTaskWaitInHintNode, which counts the same field down. The
// field is zeroed at the end so that no old time is left for the next user.
void cObjBaseAI::RunTaskWait(Task* task)
{
    m_fTaskTimer += m_fFrameTime;
    if (m_fTaskTimer >= task->param)
    {
        m_fTaskTimer = 0.0f;
        CompleteTask(task);
    }
}

void cObjBaseAI::RunTaskWaitAnim(Task* task)
{
    GUARD("cObjBaseAI::RunTaskWaitAnim");
    cBone* root = RootBone(this);
    if (root)
    {
        // The AI keeps turning towards the target on every run while the animation plays. The
        // target is optional: without one only the animation is awaited.
        if (m_aiTarget)
        {
            cVector3 at;
            m_aiTarget->GetGunPos(at);
            FaceAt(at);
        }
        if (root->GetAnimationStatus() < 1.0f)
            return;
    }
    CompleteTask(task);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Grenades and explosions.

void cObjBaseAI::StartTaskAvoidGrenade(Task* task)
{
    (void)task;
}

void cObjBaseAI::RunTaskAvoidGrenade(Task* task)
{
    GUARD("cObjBaseAI::RunTaskAvoidGrenade");
    // The target is what is being avoided. The tests run left to right, so the sight check is made
    // only for a target that exists and has a valid id.
    if (m_aiTarget && m_aiTarget->m_id >= 0 && SeeEntity(m_aiTarget))
    {
        AvoidGrenade();
        // AvoidGrenade sets this flag for as long as there is more to do; the target is kept until
        // then.
        if (m_bAvoidingGrenade)
            return;
        ResetTarget();
        CompleteTask(task);
        return;
    }
    ResetTarget();
    // AvoidGrenade was not called on this path, so the flag has to be cleared here, or it would
    // stay set after the task has ended.
    m_bAvoidingGrenade = 0;
    CompleteTask(task);
    UNGUARD;
}

void cObjBaseAI::StartTaskAvoidExplosion(Task* task)
{
    (void)task;
    m_fAvoidTime = 0.0f;
}

// Moves away from the explosion as long as all four conditions below hold, and completes as soon
// as one fails. Running out of time or getting stuck is therefore also a normal end, not a
// failure.
void cObjBaseAI::RunTaskAvoidExplosion(Task* task)
{
    GUARD("cObjBaseAI::RunTaskAvoidExplosion");
    m_fAvoidTime += m_fFrameTime;
    cVector3 gun;
    GetGunPos(gun);
    const bool going = m_nDestinationStatus != -1 && m_nDestinationStatus != -3;
    // GotStuck is evaluated on every run, as it stands first. Being stuck three times or more ends
    // the task only while dodging.
    const bool notStuck = GotStuck() < 3 || m_bDodging != 1;
    // Tests the line from the gun to the explosion. Once it is no longer clear, the AI is out of
    // the explosion's sight and can stop; with no world loaded the task also ends.
    const bool clear = g_world && g_world->Point2Point(gun, m_vExplosionPos, 0x233) == 1;
    // The limit of 7 applies only while dodging: at 7.2 a dodging AI stops, while one that is not
    // dodging goes on until another condition ends it.
    const bool inTime = m_bDodging != 1 || m_fAvoidTime < 7.0f;
    if (going && notStuck && clear && inTime)
        AvoidExplosion();
    else
        CompleteTask(task);
    UNGUARD;
}
