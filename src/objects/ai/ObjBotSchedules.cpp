// The bot's decisions: its state machine, its schedules and their run, the dispatch of its task
// ids, and the objective list that each look rebuilds to choose what the bot goes for next.
#include "entity/ObjManager.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "objects/ai/BotObjective.h"
#include "objects/ai/ObjBot.h"
#include "objects/weapon/EntityWeapon.h"
#include "world/bsp/BspTree.h"

// ---------------------------------------------------------------------------------------------
// The schedule records. The tables are writable: the scan and aim starts write their turn into
// the task before the rotation reads it.

namespace
{
// The count comes from the array's own size, so adding a task needs no second edit: s_activeIdle
// has four entries and yields 4. This holds for real arrays; a pointer passed as tasks would give
// a wrong count.
#define BOT_SCHEDULE(tasks, mask, text)                                                            \
    {                                                                                              \
        tasks, int32_t(sizeof tasks / sizeof tasks[0]), mask, text                                 \
    }

Task s_activeIdle[] = {{TASK_STOP, 0.0f},
                       {TASK_ROTATE_HINT_NODE, 0.0f},
                       {TASK_PLAY_HINT_NODE_ANIM, 0.0f},
                       {TASK_WAIT_IN_HINT_NODE, 0.0f}};
Task s_takeDamageAndAttack[] = {
    {TASK_PLAY_SOUND, 8.0f},       {TASK_SET_ENEMY_TARGET, 0.0f},
    {TASK_ARM_WEAPON, 0.0f},       {TASK_GET_INTO_FIRING_POSITION, 0.0f},
    {TASK_AIM_TARGET, 0.0f},       {TASK_WAIT, 0.0f},
    {TASK_BOT_ATTACK_TARGET, 0.0f}};
Task s_takeDamageAndCover[] = {{TASK_STOP, 0.0f}, {TASK_PLAY_SOUND, 8.0f}};
Task s_attackEnemy[] = {{TASK_SET_SPOTED_TARGET, 0.0f}, {TASK_PLAY_SOUND, 9.0f},
                        {TASK_ARM_WEAPON, 0.0f},        {TASK_GET_INTO_FIRING_POSITION, 0.0f},
                        {TASK_BOT_AIM_TARGET, 0.0f},    {TASK_WAIT, 0.0f},
                        {TASK_BOT_ATTACK_TARGET, 0.0f}};
// The first task moves the bot's point target to the stored location and makes it the target, so
// it has to come before the walk.
Task s_investigateLocation[] = {{TASK_BOT_SET_INVESTIGATE_TARGET, 0.0f},
                                {TASK_WALK_TO_TARGET, 2.0f}};
Task s_followEnemy[] = {{TASK_SET_SPOTED_TARGET, 0.0f}, {TASK_BOT_FOLLOW_ENEMY, 0.0f}};
// Arming and aiming come before the shooting task. The follow-and-shoot and avoid-fire tasks each
// get their own objective list in BuildObjectivesList, so replacing either id here also changes
// what the bot looks for.
Task s_followAndShootEnemy[] = {{TASK_ARM_WEAPON, 0.0f},
                                {TASK_BOT_AIM_TARGET, 0.0f},
                                {TASK_BOT_FOLLOW_AND_SHOOT_ENEMY, 0.0f},
                                {TASK_BOT_AVOID_ENEMY_FIRE, 0.0f},
                                {TASK_STOP, 0.0f}};
// Turns, listens, turns again, then walks. BuildObjectivesList fills the list for the walk alone,
// so a look during the scans or the listening has no objective to offer entities to.
Task s_findEnemy[] = {{TASK_BOT_SCAN_AREA, 180.0f},
                      {TASK_BOT_LISTEN, 1.0f},
                      {TASK_BOT_SCAN_AREA, 180.0f},
                      {TASK_BOT_WALK_HINT_NODES, 0.0f}};
Task s_findHidingPlace[] = {{TASK_STOP, 0.0f},      {TASK_BOT_WALK_HIDE_NODES, 0.0f},
                            {TASK_STOP, 0.0f},      {TASK_BOT_WEEP, 0.0f},
                            {TASK_WAIT_ANIM, 0.0f}, {TASK_STOP, 0.0f}};
// The walk to ammo is the step that has an objective list; arming and reloading wait until that
// walk has ended.
Task s_findAmmoAndDefend[] = {{TASK_BOT_FIND_AMMO, 0.0f},
                              {TASK_BOT_WALK_TO_AMMO, 0.0f},
                              {TASK_ARM_WEAPON, 0.0f},
                              {TASK_BOT_RELOAD, 0.0f}};
Task s_avoidGrenade[] = {{TASK_BOT_AVOID_GRENADE, 0.0f}};
Task s_attackWithKnife[] = {{TASK_BOT_ATTACK_WITH_KNIFE, 0.0f}};
// The order matters: respawning comes last, after the death and bleeding tasks have had their
// turn.
Task s_die[] = {{TASK_STOP, 0.0f}, {TASK_DIE, 0.0f}, {TASK_BLEED, 0.0f}, {TASK_BOT_RESPAWN, 0.0f}};
} // namespace

// The hexadecimal value is the interrupt mask that ScheduleValid tests against m_nConditions: one
// shared bit is enough to end the schedule. Bit 0x200 is in the mask of each schedule here but the
// death one.
Schedule g_botScheduleActiveIdle = BOT_SCHEDULE(s_activeIdle, 0x6242u, "Bot Active Idle");
Schedule g_botScheduleTakeDamageAndAttack =
    BOT_SCHEDULE(s_takeDamageAndAttack, 0x400240u, "Take damage and attack");
Schedule g_botScheduleTakeDamageAndCover =
    BOT_SCHEDULE(s_takeDamageAndCover, 0x240u, "Take damage and take cover");
Schedule g_botScheduleAttackEnemy = BOT_SCHEDULE(s_attackEnemy, 0x340u, "Bot attack enemy");
Schedule g_botScheduleInvestigateLocation =
    BOT_SCHEDULE(s_investigateLocation, 0x24au, "Investigate location");
Schedule g_botScheduleFollowEnemy = BOT_SCHEDULE(s_followEnemy, 0x1600340u, "Bot follow enemy");
Schedule g_botScheduleFollowAndShootEnemy =
    BOT_SCHEDULE(s_followAndShootEnemy, 0x1780200u, "Bot follow and shoot enemy");
Schedule g_botScheduleFindEnemy = BOT_SCHEDULE(s_findEnemy, 0x10220242u, "Bot Find Enemy");
Schedule g_botScheduleFindHidingPlace =
    BOT_SCHEDULE(s_findHidingPlace, 0x3000200u, "Bot Find Hiding Place");
Schedule g_botScheduleFindAmmoAndDefend =
    BOT_SCHEDULE(s_findAmmoAndDefend, 0x23a00200u, "Bot Find Ammo And Defend");
Schedule g_botScheduleAvoidGrenade = BOT_SCHEDULE(s_avoidGrenade, 0x1400200u, "Bot Avoid Grenade");
Schedule g_botScheduleAttackEnemyWithKnife =
    BOT_SCHEDULE(s_attackWithKnife, 0x1400200u, "Bot Attack enemy with Knife");
// With a mask of 0 no condition can interrupt dying; the schedule ends when its code becomes 0 or
// another schedule replaces it.
Schedule g_botScheduleDie = BOT_SCHEDULE(s_die, 0u, "Die");
#undef BOT_SCHEDULE

namespace
{
// Returns the square to spare a root, so callers must compare it with a squared range or another
// squared distance. An offset of (3, 4, 0) gives 25, not 5. Both entities must be non-null.
float GunDistanceSquared(cObjEntity* a, cObjEntity* b)
{
    cVector3 pa, pb;
    a->GetGunPos(pa);
    b->GetGunPos(pb);
    const cVector3 d = VectorSubtract(pa, pb);
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

// The total ammunition of an item that is a weapon; 0 for anything else.
int WeaponAmmo(cObjEntity* entity)
{
    // A dynamic_cast of null yields null, so a null entity also counts as 0.
    auto* weapon = dynamic_cast<cObjEntityWeapon*>(entity);
    return weapon ? weapon->GetTotalAmmo(1) : 0;
}

// Whether the item lies inside its own damage range of its thrower, and the two see each other.
int ThrowerInRangeAndSeen(cObjEntity* thrown)
{
    auto* item = dynamic_cast<cObjEntityItem*>(thrown);
    // An entity that is no item, or an item without a parent, has no thrower to measure against
    // and answers 0.
    cObjEntity* parent = item ? item->m_parent : nullptr;
    if (!parent)
        return 0;
    const float range = thrown->GetDamageRange();
    // The limit itself is outside: with a range of 10 the squared distance must be below 100.
    // Written as a negated "less than", the test also rejects a distance that is not a number.
    if (!(GunDistanceSquared(thrown, parent) < range * range))
        return 0;
    // Sight is traced through the world, so without one the answer is no.
    if (!g_world)
        return 0;
    cVector3 a, b;
    thrown->GetGunPos(a);
    parent->GetGunPos(b);
    return g_world->EntSeeEnt(thrown, a, parent, b, 0) ? 1 : 0;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Schedules by code.

const Schedule* cObjBot::GetScheduleById(int code)
{
    GUARD("cObjBot::GetScheduleById");
    // The lookup has a side effect: the code is recorded before the record is found, and
    // ScheduleValid, OnScheduleChange, SelectTargets and BuildObjectivesList all read it. Calling
    // this just to inspect a record would change what the bot believes it is running.
    m_nScheduleCode = code;
    switch (code)
    {
    case SCHED_BOT_ACTIVE_IDLE:
        return &g_botScheduleActiveIdle;
    case SCHED_BOT_TAKE_DAMAGE_AND_ATTACK:
        return &g_botScheduleTakeDamageAndAttack;
    case SCHED_BOT_TAKE_DAMAGE_AND_COVER:
        return &g_botScheduleTakeDamageAndCover;
    case SCHED_BOT_ATTACK_ENEMY:
        return &g_botScheduleAttackEnemy;
    case SCHED_BOT_INVESTIGATE_LOCATION:
        return &g_botScheduleInvestigateLocation;
    case SCHED_BOT_FOLLOW_ENEMY:
        return &g_botScheduleFollowEnemy;
    case SCHED_BOT_FOLLOW_AND_SHOOT_ENEMY:
        return &g_botScheduleFollowAndShootEnemy;
    case SCHED_BOT_FIND_ENEMY:
        return &g_botScheduleFindEnemy;
    case SCHED_BOT_FIND_HIDING_PLACE:
        return &g_botScheduleFindHidingPlace;
    case SCHED_BOT_FIND_AMMO_AND_DEFEND:
        return &g_botScheduleFindAmmoAndDefend;
    case SCHED_BOT_AVOID_GRENADE:
        return &g_botScheduleAvoidGrenade;
    case SCHED_BOT_ATTACK_WITH_KNIFE:
        return &g_botScheduleAttackEnemyWithKnife;
    case SCHED_BOT_DIE:
        return &g_botScheduleDie;
    default:
        // The code is already recorded at this point, so a schedule supplied by the base is
        // tracked in the same way as the bot's own.
        return cObjBaseAI::GetScheduleById(code);
    }
    UNGUARD;
}

const Schedule* cObjBot::GetCurrentSchedule()
{
    // The record is not owned by the bot; for its own schedules this points at one of the shared
    // records above. It can be null.
    return m_pSchedule;
}

// ---------------------------------------------------------------------------------------------
// The state machine.

void cObjBot::GetNewState()
{
    GUARD("cObjBot::GetNewState");
    // Works on one copy of the conditions, so the whole decision rests on the same set. The result
    // goes into the ideal state alone; RunSchedule then makes it the current one.
    const uint32_t c = m_nConditions;
    // Death is tested first and low health second, whatever the current state, so a dying bot with
    // low health goes to the dead state and not into hiding.
    if (c & COND_DYING)
    {
        SetIdealMonsterState(MONSTERSTATE_DEAD);
        return;
    }
    if (c & COND_BOT_LOW_HEALTH)
    {
        SetIdealMonsterState(MONSTERSTATE_BOT_HIDE);
        return;
    }
    const uint32_t lowAmmo = COND_BOT_LOW_AMMO | COND_BOT_NO_AMMO;
    switch (m_nMonsterState)
    {
    case MONSTERSTATE_NONE:
        SetIdealMonsterState(MONSTERSTATE_IDLE);
        break;
    case MONSTERSTATE_IDLE:
        // Ammunition comes before fighting: a bot short of it turns alert even when it has a
        // target.
        if (c & lowAmmo)
            SetIdealMonsterState(MONSTERSTATE_ALERT);
        else if (!(c & COND_BOT_HAS_TARGET))
        {
            // Who hurt or was seen becomes the target to kill.
            if (c & (COND_SEE_ENEMY | COND_SEE_ARMED_ENEMY | COND_HURT))
            {
                ResetTarget();
                // Whoever did the damage is preferred over whoever was merely spotted. Either must
                // still be desirable, otherwise no kill target is set here.
                if (m_pDamageInflictor && IsDesirableTarget(m_pDamageInflictor))
                {
                    SetKillTarget(m_pDamageInflictor);
                    SetIdealMonsterState(MONSTERSTATE_COMBAT);
                }
                else if (m_pSpotedTarget && IsDesirableTarget(m_pSpotedTarget))
                {
                    SetKillTarget(m_pSpotedTarget);
                    SetIdealMonsterState(MONSTERSTATE_COMBAT);
                }
            }
            // A target kept from an earlier frame still counts.
            if (m_aiTarget && IsDesirableTarget(m_aiTarget))
                SetIdealMonsterState(MONSTERSTATE_COMBAT);
            // Then the enemy only heard.
            cObjEntity* heard = m_pPotentialTarget.Get();
            // A sound condition alone is not enough: the remembered entity must still exist and
            // still be a desirable target.
            if ((c & (COND_HEAR_WEAPON | COND_HEAR_MOVE)) && heard && IsDesirableTarget(heard))
            {
                SetTarget(heard);
                // The heard entity has been used up as the target, so it is not taken again on a
                // later decision unless it is heard anew.
                ClearPotentialTarget();
                SetIdealMonsterState(MONSTERSTATE_COMBAT);
            }
        }
        else
            SetIdealMonsterState(MONSTERSTATE_COMBAT);
        break;
    case MONSTERSTATE_ALERT:
        // Alert lasts while ammunition is low or a grenade is about. In that case nothing is set
        // and the ideal state stays as it was.
        if (!(c & (lowAmmo | COND_BOT_GRENADE)))
            SetIdealMonsterState(MONSTERSTATE_IDLE);
        break;
    case MONSTERSTATE_COMBAT:
        // Combat holds for one decision at a time. The next one falls back to alert or idle, and
        // from idle a bot that still has a target returns to combat on the decision after that.
        SetIdealMonsterState((c & lowAmmo) ? MONSTERSTATE_ALERT : MONSTERSTATE_IDLE);
        break;
    // A state without a case keeps its ideal state, so leaving it takes one of the two tests at
    // the top or a change made elsewhere.
    default:
        break;
    }
    UNGUARD;
}

const Schedule* cObjBot::GetSchedule()
{
    GUARD("cObjBot::GetSchedule");
    const uint32_t c = m_nConditions;
    const uint32_t lowAmmo = COND_BOT_LOW_AMMO | COND_BOT_NO_AMMO;
    // Expects the state that GetNewState chose to be current already. Each result goes through
    // GetScheduleById, which also records the code that ChangeSchedule passes on.
    switch (m_nMonsterState)
    {
    case MONSTERSTATE_IDLE:
        // Needed for the first decision: GetNewState moves from no state to idle without looking
        // at ammunition, so a bot that starts out short of it is caught here.
        if (c & lowAmmo)
            return GetScheduleById(SCHED_BOT_FIND_AMMO_AND_DEFEND);
        if (c & COND_HURT)
        {
            // Checks the weapon itself as well as the conditions, so a bot that was hurt does not
            // start a fight without a round to fire.
            if (WeaponHasAmmo() < 1)
                return GetScheduleById(SCHED_BOT_FIND_AMMO_AND_DEFEND);
            SetTarget(m_pDamageInflictor);
            return GetScheduleById(SCHED_BOT_FOLLOW_AND_SHOOT_ENEMY);
        }
        return GetScheduleById(SCHED_BOT_FIND_ENEMY);
    case MONSTERSTATE_DEAD:
        return GetScheduleById(SCHED_BOT_DIE);
    case MONSTERSTATE_ALERT:
        // A grenade outranks missing ammunition, since the bot can fetch ammunition after it has
        // got away.
        if (c & COND_BOT_GRENADE)
            return GetScheduleById(SCHED_BOT_AVOID_GRENADE);
        if (c & lowAmmo)
            return GetScheduleById((c & COND_BOT_LOW_HEALTH) ? SCHED_BOT_FIND_HIDING_PLACE
                                                             : SCHED_BOT_FIND_AMMO_AND_DEFEND);
        return GetScheduleById(SCHED_BOT_FIND_ENEMY);
    case MONSTERSTATE_COMBAT:
        // The combat state does not guarantee a target; if it is no longer valid the bot goes back
        // to searching.
        return GetScheduleById(TargetIsValid() ? SCHED_BOT_FOLLOW_AND_SHOOT_ENEMY
                                               : SCHED_BOT_FIND_ENEMY);
    case MONSTERSTATE_BOT_HIDE:
        return GetScheduleById(SCHED_BOT_FIND_HIDING_PLACE);
    default:
        return GetScheduleById(SCHED_BOT_FIND_ENEMY);
    }
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The schedule run: at most one new schedule a frame, and a failed task simply moves on.

void cObjBot::RunSchedule()
{
    GUARD("cObjBot::RunSchedule");
    // One call runs the current task, then lets the look and hearing results choose a target, then
    // replaces a finished or interrupted schedule. ScheduleValid is more than a question: when it
    // answers 0 it has already ended the schedule.
    if (ScheduleValid())
    {
        if (Task* task = GetCurrentTask())
        {
            if (m_nTaskStatus == TASKSTATE_STARTING)
                StartTask(task);
            else if (m_nTaskStatus == TASKSTATE_RUNNING)
                RunTask(task);
            // Also catches a task that ended within its own start, so that one does not need a run
            // step first. The list advances by at most one task a call, so even instant tasks take
            // a frame each.
            if (m_nTaskStatus != TASKSTATE_STARTING && m_nTaskStatus != TASKSTATE_RUNNING)
                GetNextTask();
        }
    }
    // Runs even when the schedule was invalid above. EndSchedule has then emptied the list and
    // cleared the look and listen flags, so there is nothing left to choose from.
    SelectTargets();
    // Asked a second time because the task or the target choice may have raised an interrupting
    // condition, or the last task may have finished and left the code at 0.
    if (!ScheduleValid())
    {
        // The order is fixed: GetNewState sets the ideal state, SetMonsterState makes it current,
        // and GetSchedule switches on the current one. Choosing the schedule earlier would use the
        // old state.
        GetNewState();
        SetMonsterState(m_nIdealMonsterState);
        ChangeSchedule(GetSchedule());
    }
    UNGUARD;
}

int cObjBot::ScheduleValid()
{
    GUARD("cObjBot::ScheduleValid");
    // For example, a mask of 0x240 with condition 0x40 set gives 0x40, which is not 0, so the
    // schedule is over. A code of 0 ends it even when no condition interferes.
    if (m_pSchedule && (m_nConditions & m_interruptMask) == 0 && m_nScheduleCode != 0)
        return 1;
    // In one frame EndSchedule can run up to three times, from both checks in RunSchedule and from
    // ChangeSchedule, so whatever is added to it must bear repeating.
    EndSchedule();
    return 0;
    UNGUARD;
}

void cObjBot::ChangeSchedule(const Schedule* schedule)
{
    GUARD("cObjBot::ChangeSchedule");
    // Must come before m_pSchedule is replaced, because EndSchedule compares it with the records
    // to see which schedule is being left.
    EndSchedule();
    m_pSchedule = schedule;
    m_nCurrentTask = 0;
    // Makes the next RunSchedule call StartTask on the first task rather than RunTask.
    m_nTaskStatus = TASKSTATE_STARTING;
    // A null schedule gets an empty mask; ScheduleValid refuses the null pointer itself, so the
    // next frame chooses again.
    m_interruptMask = schedule ? schedule->interruptMask : 0;
    TraceSchedule(schedule);
    // Comes last, so the entry work is not wiped by EndSchedule. The code is the one
    // GetScheduleById recorded, so a schedule passed in here should have been looked up through
    // it.
    OnScheduleChange(m_nScheduleCode, m_interruptMask);
    UNGUARD;
}

void cObjBot::EndSchedule()
{
    GUARD("cObjBot::EndSchedule");
    // Objectives belong to the schedule that built them; freeing them here keeps the next one from
    // acting on an old choice.
    ClearObjectives();
    ClearCurrentDestination();
    Stop(1);
    // With both flags down, SelectTargets does nothing until a new look or listen raises them.
    m_bLookNow = 0;
    m_bListenNow = 0;
    m_bDefend = 0;
    m_bApproaching = 0;
    m_bInFiringRange = 0;
    m_bClosingIn = 0;
    if (cObjEntityWeapon* weapon = GetHandWeapon())
        weapon->StopPrimary(1);
    // The record still current is the one being left (the looked-up code may already be the
    // next one's, or 0 after the last task).
    if (m_pSchedule == &g_botScheduleFindEnemy)
    {
        // A search that ends without a valid target falls back on whoever last did damage. This
        // happens before GetNewState and GetSchedule run, so they already see the new target.
        if (m_pDamageInflictor && !TargetIsValid())
            SetTarget(m_pDamageInflictor);
    }
    else if (m_pSchedule == &g_botScheduleAttackEnemyWithKnife)
    {
        if (cObjEntityWeapon* weapon = GetHandWeapon())
            weapon->StopPrimary(1);
    }
    UNGUARD;
}

void cObjBot::OnScheduleChange(int code, uint32_t interruptMask)
{
    GUARD("cObjBot::OnScheduleChange");
    // Entry work for the new schedule. The first group has none and is listed so that its codes do
    // not fall through to the base.
    switch (code)
    {
    case SCHED_BOT_ACTIVE_IDLE:
    case SCHED_BOT_TAKE_DAMAGE_AND_ATTACK:
    case SCHED_BOT_TAKE_DAMAGE_AND_COVER:
    case SCHED_BOT_ATTACK_ENEMY:
    case SCHED_BOT_INVESTIGATE_LOCATION:
    case SCHED_BOT_FIND_HIDING_PLACE:
    case SCHED_BOT_ATTACK_WITH_KNIFE:
        break;
    case SCHED_BOT_FOLLOW_ENEMY:
    case SCHED_BOT_FOLLOW_AND_SHOOT_ENEMY:
        ClearCurrentDestination();
        break;
    case SCHED_BOT_FIND_ENEMY:
        // Look and listen at once.
        m_fSightTimer = 2.0f;
        m_fHearingTimer = 2.0f;
        break;
    case SCHED_BOT_FIND_AMMO_AND_DEFEND:
        // EndSchedule clears this flag for each schedule, so it stays up just for the length of
        // this one.
        m_bDefend = 1;
        break;
    case SCHED_BOT_DIE:
        if (cObjEntityWeapon* weapon = GetHandWeapon())
            weapon->StopPrimary(1);
        // Unlike the flags set per schedule, this one is not reset by EndSchedule, so it outlives
        // the death schedule.
        m_bDying = 1;
        break;
    default:
        cObjBaseAI::OnScheduleChange(code, interruptMask);
        break;
    }
    UNGUARD;
}

// RunSchedule already handles a failed task by moving to the next, so no recovery is needed here.
void cObjBot::OnScheduleFail(int code, int failCode)
{
    (void)code;
    (void)failCode;
}

void cObjBot::Preschedule()
{
    GUARD("cObjBot::Preschedule");
    cObjBaseAI::Preschedule();
    // Checked after the base step, so it judges the target that step leaves behind. Dropping a
    // dead one here keeps the bot from going on fighting it.
    if (m_aiTarget && m_aiTarget->m_bDead)
        ClearKillTarget();
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Task dispatch.

void cObjBot::StartTask(Task* task)
{
    GUARD("cObjBot::StartTask");
    // Has to come before the switch: a case that completes its task at once changes the status,
    // and setting it to running afterwards would undo that.
    SetTaskRunning();
    if (!task)
        return;
    switch (task->id)
    {
    case TASK_BOT_SET_INVESTIGATE_TARGET:
        // The target is a member of the bot, so its address stays good as long as the bot does.
        // The position is written first, so the target is right from the moment it is set.
        m_pointTarget.m_pos = m_investigatePoint;
        SetTarget(&m_pointTarget);
        CompleteTask(task);
        break;
    case TASK_BOT_NOTHING:
        CompleteTask(task);
        break;
    case TASK_BOT_FOLLOW_ENEMY:
    case TASK_BOT_AVOID_ENEMY_FIRE:
    case TASK_BOT_WALK_TO_AMMO:
    case TASK_BOT_AVOID_GRENADE:
    case TASK_BOT_ATTACK_WITH_KNIFE:
        break; // driven by the run step alone
    case TASK_BOT_FOLLOW_AND_SHOOT_ENEMY:
        StartTaskBotFollowAndShootEnemy(task);
        break;
    case TASK_BOT_FIND_AMMO:
        StartTaskBotFindAmmo(task);
        break;
    case TASK_BOT_SCAN_AREA:
        StartTaskBotScanArea(task);
        break;
    case TASK_BOT_LISTEN:
        StartTaskBotListen(task);
        break;
    case TASK_BOT_ATTACK_TARGET:
        StartTaskBotAttackTarget(task);
        break;
    case TASK_BOT_PICK_UP:
        StartTaskBotPickUp(task);
        break;
    case TASK_BOT_WALK_HINT_NODES:
        StartTaskBotWalkHintNodes(task);
        break;
    case TASK_BOT_RELOAD:
        StartTaskBotReload(task);
        break;
    case TASK_BOT_WALK_HIDE_NODES:
        StartTaskBotWalkHideNodes(task);
        break;
    case TASK_BOT_WEEP:
        StartTaskBotWeep(task);
        break;
    case TASK_BOT_RESPAWN:
        StartTaskBotRespawn(task);
        break;
    case TASK_BOT_AIM_TARGET:
        StartTaskBotAimTarget(task);
        break;
    // Shared ids such as TASK_STOP or TASK_ARM_WEAPON are started by the base.
    default:
        cObjBaseAI::StartTask(task);
        break;
    }
    UNGUARD;
}

void cObjBot::RunTask(Task* task)
{
    GUARD("cObjBot::RunTask");
    if (!task)
        return;
    switch (task->id)
    {
    case TASK_BOT_FOLLOW_ENEMY:
        RunTaskBotFollowEnemy(task);
        break;
    case TASK_BOT_FOLLOW_AND_SHOOT_ENEMY:
        RunTaskBotFollowAndShootEnemy(task);
        break;
    case TASK_BOT_AVOID_ENEMY_FIRE:
        RunTaskBotAvoidEnemyFire(task);
        break;
    // These tasks have no work per frame; their start, or something outside this switch, must
    // change the status before the schedule can move on.
    case TASK_BOT_FIND_AMMO:
    case TASK_BOT_PICK_UP:
    case TASK_BOT_RELOAD:
    case TASK_BOT_WEEP:
        break;
    case TASK_BOT_SCAN_AREA:
        RunTaskBotScanArea(task);
        break;
    case TASK_BOT_LISTEN:
        RunTaskBotListen(task);
        break;
    case TASK_BOT_ATTACK_TARGET:
        RunTaskBotAttackTarget(task);
        break;
    // The names cross here: the walk to ammo is driven by RunTaskBotFindAmmo, while
    // TASK_BOT_FIND_AMMO has a start and no run step.
    case TASK_BOT_WALK_TO_AMMO:
        RunTaskBotFindAmmo(task);
        break;
    case TASK_BOT_WALK_HINT_NODES:
        RunTaskBotWalkHintNodes(task);
        break;
    case TASK_BOT_WALK_HIDE_NODES:
        RunTaskBotWalkHideNodes(task);
        break;
    case TASK_BOT_AVOID_GRENADE:
        RunTaskBotAvoidGrenade(task);
        break;
    case TASK_BOT_ATTACK_WITH_KNIFE:
        RunTaskBotAttackEnemyWithKnife(task);
        break;
    case TASK_BOT_RESPAWN:
        RunTaskBotRespawn(task);
        break;
    case TASK_BOT_AIM_TARGET:
        RunTaskBotAimTarget(task);
        break;
    // Takes the shared ids, and would also take a bot task that completes in its start, should one
    // be run after all.
    default:
        cObjBaseAI::RunTask(task);
        break;
    }
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The objective list.

void cObjBot::InitObjectives()
{
    GUARD("cObjBot::InitObjectives");
    // The trailing parentheses null every slot, which EraseObjectives needs since it walks the
    // whole array. Pair this with EraseObjectives: a second call without it would lose the first
    // array.
    m_objectives = SNEW cObjective* [kMaxObjectives]();
    m_nObjectives = 0;
    UNGUARD;
}

void cObjBot::ClearObjectives()
{
    GUARD("cObjBot::ClearObjectives");
    // The array may not exist yet, as EndSchedule can run before InitObjectives; then just the
    // count is reset.
    if (m_objectives)
        for (int i = 0; i < m_nObjectives && i < kMaxObjectives; ++i)
        {
            cObjective* objective = m_objectives[i];
            // The slot is emptied before the delete, so the list at no time holds a pointer to a
            // freed objective.
            m_objectives[i] = nullptr;
            if (objective)
                SDELETE(objective);
        }
    m_nObjectives = 0;
    UNGUARD;
}

void cObjBot::EraseObjectives()
{
    GUARD("cObjBot::EraseObjectives");
    if (m_objectives)
    {
        // Walks the full capacity instead of the count, so an objective is freed even if the count
        // no longer covers it. Deleting the array alone would free the pointers and not what they
        // point to.
        for (int i = 0; i < kMaxObjectives; ++i)
            if (cObjective* objective = m_objectives[i])
            {
                m_objectives[i] = nullptr;
                SDELETE(objective);
            }
        SDELETE_ARRAY(m_objectives);
        // Lets a second erase, or a later clear, find null and leave the memory alone.
        m_objectives = nullptr;
    }
    m_nObjectives = 0;
    UNGUARD;
}

// Takes ownership in both outcomes: the objective is either stored, to be deleted by a clear or
// erase, or deleted at once. The caller must not use the pointer afterwards.
void cObjBot::AddObjective(cObjective* objective)
{
    GUARD("cObjBot::AddObjective");
    if (!objective)
        return;
    // A full list keeps what it has; the refused handle is not kept.
    if (!m_objectives || m_nObjectives >= kMaxObjectives)
    {
        SDELETE(objective);
        return;
    }
    // Fills the list without gaps: with a count of 3 the objective goes into slot 3 and the count
    // becomes 4.
    m_objectives[m_nObjectives++] = objective;
    UNGUARD;
}

int cObjBot::HasThisObjective(cObjective* objective)
{
    (void)objective;
    return m_nObjectives;
}

namespace
{
void AddKind(cObjBot* bot, int kind, int priority)
{
    static constexpr const char* kTraceName = "AddKind";
    cObjective* objective = SNEW cObjective(kind);
    // Parent and priority are set before the hand-over, because AddObjective may delete the
    // objective when the list is full.
    objective->SetParent(bot);
    objective->SetPriority(priority);
    bot->AddObjective(objective);
}
} // namespace

void cObjBot::AddCadaverObjective(int priority)
{
    GUARD("cObjBot::AddCadaverObjective");
    ClearCadaverTarget();
    AddKind(this, OBJECTIVE_CADAVER, priority);
    UNGUARD;
}

void cObjBot::AddPrimaryWeaponObjective(int priority)
{
    GUARD("cObjBot::AddPrimaryWeaponObjective");
    // The old choice is dropped before the test, so a bot that may not pick things up does not
    // keep a weapon target from an earlier look.
    ClearWeaponTarget();
    if (!m_bTouchPick)
        return;
    AddKind(this, OBJECTIVE_PRIMARY_WEAPON, priority);
    UNGUARD;
}

void cObjBot::AddSecondaryWeaponObjective(int priority)
{
    GUARD("cObjBot::AddSecondaryWeaponObjective");
    ClearWeaponSideArmTarget();
    // A bot that already carries a sidearm does not look for another.
    if (!m_bTouchPick || GetSidearmWeapon(nullptr, 0))
        return;
    AddKind(this, OBJECTIVE_SIDEARM, priority);
    UNGUARD;
}

void cObjBot::AddPrimaryWeaponAmmoObjective(int priority)
{
    GUARD("cObjBot::AddPrimaryWeaponAmmoObjective");
    ClearAmmoTarget();
    if (!m_bTouchPick)
        return;
    cObjEntityWeapon* primary = GetPrimaryWeapon(nullptr, 0);
    // Ammunition is sought up to and including one default pack: with a pack of 30, a total of 30
    // still adds the objective and 31 does not. Without a primary weapon there is nothing to feed.
    if (!primary || primary->GetTotalAmmo(1) > primary->GetDefaultPack())
        return;
    AddKind(this, OBJECTIVE_PRIMARY_AMMO, priority);
    UNGUARD;
}

void cObjBot::AddSecondaryWeaponAmmoObjective(int priority)
{
    GUARD("cObjBot::AddSecondaryWeaponAmmoObjective");
    if (!m_bTouchPick)
        return;
    cObjEntityWeapon* sidearm = GetSidearmWeapon(nullptr, 0);
    // Same threshold as for the primary weapon: exactly one default pack still counts as needing
    // more.
    if (!sidearm || sidearm->GetTotalAmmo(1) > sidearm->GetDefaultPack())
        return;
    ClearAmmoSideArmTarget();
    AddKind(this, OBJECTIVE_SIDEARM_AMMO, priority);
    UNGUARD;
}

void cObjBot::AddEnemyObjective(int priority)
{
    GUARD("cObjBot::AddEnemyObjective");
    ClearSpotedTarget();
    AddKind(this, OBJECTIVE_ENEMY, priority);
    UNGUARD;
}

void cObjBot::AddGrenadeObjective(int priority)
{
    GUARD("cObjBot::AddGrenadeObjective");
    ClearGrenadeTarget();
    // Once IsBetterGrenadeTarget has put the bot on the run from a grenade, no further grenade
    // objective is added until that flag is cleared.
    if (m_bAvoidingGrenade)
        return;
    AddKind(this, OBJECTIVE_GRENADE, priority);
    UNGUARD;
}

void cObjBot::AddProjectileObjective(int priority)
{
    GUARD("cObjBot::AddProjectileObjective");
    ClearProjectileTarget();
    AddKind(this, OBJECTIVE_PROJECTILE, priority);
    UNGUARD;
}

int cObjBot::TestPrimaryWeaponTarget()
{
    return 0;
}
int cObjBot::TestSecondaryWeaponTarget()
{
    return 0;
}
int cObjBot::TestPrimaryAmmoTarget()
{
    return 0;
}
int cObjBot::TestSecondaryAmmoTarget()
{
    return 0;
}
int cObjBot::TestGrenadeTarget()
{
    return 0;
}
int cObjBot::TestProjectileTarget()
{
    return 0;
}

void cObjBot::BuildObjectivesList()
{
    GUARD("cObjBot::BuildObjectivesList");
    // Starts from an empty list, so pointers to objectives of the previous look are dead after
    // this call.
    ClearObjectives();
    Task* task = GetCurrentTask();
    const int taskId = task ? task->id : -1;
    switch (m_nScheduleCode)
    {
    case SCHED_BOT_FOLLOW_AND_SHOOT_ENEMY:
        // Tasks of this schedule other than the two named leave the list empty. Higher numbers win
        // in SelectTargets, so here an enemy (10) beats a grenade (8).
        if (taskId == TASK_BOT_FOLLOW_AND_SHOOT_ENEMY)
        {
            AddEnemyObjective(10);
            AddGrenadeObjective(8);
        }
        else if (taskId == TASK_BOT_AVOID_ENEMY_FIRE)
        {
            AddEnemyObjective(12);
            // Sight of the target decides the order: while it is seen, ammunition ranks 5, below
            // the grenade's 7; once out of sight it ranks 8 and goes ahead of the grenade. The
            // enemy leads either way with 12.
            AddPrimaryWeaponAmmoObjective(SeesEntity(m_aiTarget) ? 5 : 8);
            AddGrenadeObjective(7);
        }
        break;
    case SCHED_BOT_FIND_ENEMY:
        // While the bot roams, a grenade (20) outranks an enemy (15), and supplies come after
        // both.
        if (taskId == TASK_BOT_WALK_HINT_NODES)
        {
            AddEnemyObjective(15);
            AddPrimaryWeaponAmmoObjective(12);
            AddSecondaryWeaponObjective(10);
            AddSecondaryWeaponAmmoObjective(8);
            AddGrenadeObjective(20);
        }
        break;
    case SCHED_BOT_FIND_AMMO_AND_DEFEND:
        // The order turns round while the bot fetches ammunition: primary ammo leads with 15 and
        // an enemy comes last with 1, so a fight does not draw it away from supplies it has found.
        if (taskId == TASK_BOT_WALK_TO_AMMO)
        {
            AddEnemyObjective(1);
            AddPrimaryWeaponObjective(10);
            AddPrimaryWeaponAmmoObjective(15);
            AddSecondaryWeaponObjective(6);
            AddSecondaryWeaponAmmoObjective(8);
            AddGrenadeObjective(5);
        }
        break;
    // Schedules without a list of their own put the grenade (10) first, then ammunition (5), then
    // the enemy (3).
    default:
        AddEnemyObjective(3);
        AddPrimaryWeaponAmmoObjective(5);
        AddGrenadeObjective(10);
        break;
    }
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The look and the choice.

void cObjBot::Look1()
{
    GUARD("cObjBot::Look1");
    if (!CanLook())
        return;
    // The list must stand before the sight query, since the seen entities are offered to it below.
    BuildObjectivesList();
    // Gives back what an earlier look may still hold before the array is overwritten.
    ClearSeenEntities();
    // Sight reaches further with skill: 20 at skill 0, 35 at 1 and 50 at 2. At most kMaxSeen
    // entities are asked for.
    const int count =
        GetEntitiesInSight(m_seenEntities, kMaxSeen, 20.0f + 15.0f * s_fSkill, g_world);
    // The seen list holds counted references; ClearSeenEntities gives them back.
    m_nSeenEntities = count;
    // All references are taken before the first comparison, so no entity can go away while the
    // objectives are looking at it.
    for (int i = 0; i < count; ++i)
        if (m_seenEntities[i])
            m_seenEntities[i]->AddRef();
    for (int i = 0; i < count; ++i)
    {
        cObjEntity* seen = m_seenEntities[i];
        // The first objective that accepts an entity keeps it and the rest are not asked. The
        // order of the Add calls in BuildObjectivesList therefore decides who gets first refusal,
        // while the priority decides later which objective wins.
        for (int j = 0; seen && j < m_nObjectives; ++j)
            if (m_objectives[j] && m_objectives[j]->IsBetterObjective(seen) > 0)
                break;
    }
    ClearSeenEntities();
    UNGUARD;
}

void cObjBot::SelectTargets()
{
    GUARD("cObjBot::SelectTargets");
    if (m_bLookNow)
    {
        cObjective* best = nullptr;
        for (int i = 0; i < m_nObjectives; ++i)
        {
            cObjective* objective = m_objectives[i];
            // Objectives that found nothing are passed over, however high their priority. The
            // strict comparison keeps the earlier one on a tie.
            if (objective && objective->GetObjective() &&
                (!best || objective->GetPriority() > best->GetPriority()))
                best = objective;
        }
        if (best)
        {
            // An objective of the target kind becomes the target and ends the choice, so what was
            // heard is ignored this time. Any other becomes a place to walk to, and the hearing
            // check below still runs.
            if (best->IsTargetObjective())
            {
                SetTarget(best->GetObjective());
                return;
            }
            SetCurrentDestination(best->GetObjective(), 0.5f);
        }
    }
    // Hearing can set a target just while the bot is searching, so a noise does not pull it out of
    // another schedule.
    if (m_bListenNow && m_nScheduleCode == SCHED_BOT_FIND_ENEMY &&
        (m_nConditions & COND_BOT_HEAR_ENEMY))
    {
        SetTarget(m_pPotentialTarget.Get());
        ClearPotentialTarget();
    }
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The comparisons the objectives ask for.

int cObjBot::IsBetterCadaverTarget(cObjEntity* entity)
{
    (void)entity;
    return 0;
}

int cObjBot::IsBetterPrimaryAmmoTarget(cObjEntity* item)
{
    GUARD("cObjBot::IsBetterPrimaryAmmoTarget");
    cObjEntity* current = GetAmmoTarget();
    if (!item)
        return 0;
    // The nearest item wins. With the current one 5 away (25) a candidate at 4 (16) is better,
    // while one equally far is not, which keeps the bot from switching between equals.
    return (!current || GunDistanceSquared(this, item) < GunDistanceSquared(this, current)) ? 1 : 0;
    UNGUARD;
}

int cObjBot::IsBetterSecondaryAmmoTarget(cObjEntity* item)
{
    GUARD("cObjBot::IsBetterSecondaryAmmoTarget");
    cObjEntity* current = GetAmmoSideArmTarget();
    if (!item)
        return 0;
    return (!current || GunDistanceSquared(this, item) < GunDistanceSquared(this, current)) ? 1 : 0;
    UNGUARD;
}

int cObjBot::IsBetterWeaponTarget(cObjEntity* weapon)
{
    GUARD("cObjBot::IsBetterWeaponTarget");
    if (!weapon)
        return 0;
    cObjEntityWeapon* held = GetWeaponInHand();
    const int heldAmmo = held ? held->GetTotalAmmo(1) : 0;
    // The candidate must hold strictly more than the weapon in hand, and empty hands count as 0.
    // An empty weapon, or an entity that is no weapon, is therefore refused even by an unarmed
    // bot.
    if (heldAmmo >= WeaponAmmo(weapon))
        return 0;
    cObjEntity* current = GetWeaponTarget();
    return (!current || GunDistanceSquared(this, weapon) < GunDistanceSquared(this, current)) ? 1
                                                                                              : 0;
    UNGUARD;
}

int cObjBot::IsBetterWeaponSideArmTarget(cObjEntity* weapon)
{
    GUARD("cObjBot::IsBetterWeaponSideArmTarget");
    if (!weapon || GetSidearmWeapon(nullptr, 0))
        return 0;
    cObjEntity* current = GetWeaponSideArmTarget();
    // With no choice to compare against, the sidearm needs a total of at least 2; one with a
    // single round is passed over.
    if (!current)
        return WeaponAmmo(weapon) > 1 ? 1 : 0;
    // To replace the current choice it must have more ammunition and also be nearer; a fuller one
    // further off, or a nearer one with less, is refused.
    return (WeaponAmmo(weapon) > WeaponAmmo(current) &&
            GunDistanceSquared(this, weapon) < GunDistanceSquared(this, current))
               ? 1
               : 0;
    UNGUARD;
}

int cObjBot::IsBetterGrenadeTarget(cObjEntity* grenade)
{
    GUARD("cObjBot::IsBetterGrenadeTarget");
    if (!grenade || m_bAvoidingGrenade)
        return 0;
    const float range = grenade->GetDamageRange();
    // Inside the grenade's own range the bot itself is threatened. Accepting it raises the flag,
    // so this test has a side effect: later grenades are refused until the flag is cleared.
    if (GunDistanceSquared(this, grenade) < range * range)
    {
        m_bAvoidingGrenade = 1;
        return 1;
    }
    // A grenade too far off to hurt the bot is taken if there is no other. To replace one already
    // chosen, it must threaten its own thrower and be in that thrower's sight.
    if (!GetGrenadeTarget())
        return 1;
    return ThrowerInRangeAndSeen(grenade);
    UNGUARD;
}

int cObjBot::IsBetterProjectileTarget(cObjEntity* projectile)
{
    GUARD("cObjBot::IsBetterProjectileTarget");
    if (!projectile)
        return 0;
    const float range = projectile->GetDamageRange();
    if (GunDistanceSquared(this, projectile) < range * range)
        return 0;
    return ThrowerInRangeAndSeen(projectile);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Picking up the item the bot walked to.

void cObjBot::AutoPick()
{
    GUARD("cObjBot::AutoPick");
    // Held in a local so that the steps below work on the same entity even if a call changes the
    // bot's destination.
    cObjEntity* destination = m_pDestination;
    // Hint nodes and characters are also walked to, but they are not things to pick up.
    if (!destination || destination->IsEntityKindOf("info_hintnode") ||
        destination->IsEntityKindOf("obj_character"))
        return;
    auto* item = dynamic_cast<cObjEntityItem*>(destination);
    if (!item)
        return;
    // Only one weapon of each kind is carried: the carried one makes room.
    int index = -1;
    // The lookup writes the slot of the carried weapon into index, which starts at -1 so that an
    // unwritten slot is not dropped. Items of other types make the bot drop nothing.
    if (item->GetItemType() == ITEM_TYPE_PRIMARY && GetPrimaryWeapon(&index, 0) && index >= 0)
        DropItem(index, 1);
    else if (item->GetItemType() == ITEM_TYPE_SIDEARM && GetSidearmWeapon(&index, 0) && index >= 0)
        DropItem(index, 1);
    if (m_bTouchPick)
    {
        // The bot is turned to the item before it picks it up.
        LookAt(item->m_pos);
        PickItem(item);
    }
    // Runs whether or not something was picked up, since the drop above may have changed what the
    // bot carries.
    AutoChangeWeapon();
    UNGUARD;
}
