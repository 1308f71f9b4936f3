// Placeholders that keep the bot linkable while its state machine, objective list and tasks are
// written (ObjBotSchedules.cpp, ObjBotTasks.cpp): each forwards to the AI base or does nothing.
// Every definition here goes when its real one lands.
#include "foundation/debug/Memory.h"
#include "objects/ai/ObjBot.h"

// ---- states, schedules and the objective list ----
void cObjBot::RunSchedule() {}
int cObjBot::ScheduleValid()
{
    // The qualified name calls the base version directly; a plain ScheduleValid() would come back
    // to this override and recurse without end. The other forwarding bodies rely on the same
    // thing.
    return cObjBaseAI::ScheduleValid();
}
void cObjBot::StartTask(Task* task)
{
    cObjBaseAI::StartTask(task);
}
void cObjBot::RunTask(Task* task)
{
    cObjBaseAI::RunTask(task);
}
void cObjBot::OnScheduleChange(int code, uint32_t interruptMask)
{
    cObjBaseAI::OnScheduleChange(code, interruptMask);
}
// Both codes are dropped, so a reported failure changes no state of the bot.
void cObjBot::OnScheduleFail(int, int) {}
void cObjBot::ChangeSchedule(const Schedule* schedule)
{
    cObjBaseAI::ChangeSchedule(schedule);
}
const Schedule* cObjBot::GetScheduleById(int code)
{
    // No record table is consulted here: the base answers for each code, the bot's own codes
    // included.
    return cObjBaseAI::GetScheduleById(code);
}
// Leaves the ideal state as it stands, so a caller that copies it into the current state sees no
// transition.
void cObjBot::GetNewState() {}
void cObjBot::Preschedule()
{
    cObjBaseAI::Preschedule();
}
const Schedule* cObjBot::GetSchedule()
{
    return cObjBaseAI::GetSchedule();
}
void cObjBot::SelectTargets() {}
void cObjBot::AutoPick() {}
// This and the comparisons below answer 0, meaning "not better", so no candidate offered through
// them is accepted.
int cObjBot::IsBetterCadaverTarget(cObjEntity*)
{
    return 0;
}
int cObjBot::IsBetterGrenadeTarget(cObjEntity*)
{
    return 0;
}
int cObjBot::IsBetterProjectileTarget(cObjEntity*)
{
    return 0;
}
int cObjBot::IsBetterPrimaryAmmoTarget(cObjEntity*)
{
    return 0;
}
int cObjBot::IsBetterSecondaryAmmoTarget(cObjEntity*)
{
    return 0;
}
int cObjBot::IsBetterWeaponTarget(cObjEntity*)
{
    return 0;
}
int cObjBot::IsBetterWeaponSideArmTarget(cObjEntity*)
{
    return 0;
}
void cObjBot::Look1() {}
// The pointer is neither stored nor freed and the count does not move, so ownership stays with the
// caller and the list stays empty.
void cObjBot::AddObjective(cObjective*) {}
int cObjBot::HasThisObjective(cObjective*)
{
    return m_nObjectives;
}
void cObjBot::BuildObjectivesList() {}
void cObjBot::AddCadaverObjective(int) {}
void cObjBot::AddPrimaryWeaponObjective(int) {}
void cObjBot::AddSecondaryWeaponObjective(int) {}
void cObjBot::AddPrimaryWeaponAmmoObjective(int) {}
void cObjBot::AddSecondaryWeaponAmmoObjective(int) {}
void cObjBot::AddEnemyObjective(int) {}
void cObjBot::AddGrenadeObjective(int) {}
void cObjBot::AddProjectileObjective(int) {}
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
void cObjBot::ClearObjectives()
{
    // Resetting the count is enough here: InitObjectives nulls the slots and AddObjective stores
    // nothing, so there is no objective to release.
    m_nObjectives = 0;
}
void cObjBot::InitObjectives()
{
    // Raw storage for kMaxObjectives pointers. It has to be given back with SFREE, as
    // EraseObjectives does, because the two allocation families must not be mixed.
    m_objectives = static_cast<cObjective**>(SMALLOC(sizeof(cObjective*) * kMaxObjectives));
    // Raw memory has no defined content, so each slot is nulled before anything may read it.
    for (int i = 0; i < kMaxObjectives; ++i)
        m_objectives[i] = nullptr;
    m_nObjectives = 0;
}
void cObjBot::EraseObjectives()
{
    if (m_objectives)
        SFREE(m_objectives);
    // Nulling the pointer makes a second call skip the free, so erasing twice does no harm.
    m_objectives = nullptr;
    m_nObjectives = 0;
}
const Schedule* cObjBot::GetCurrentSchedule()
{
    // Hands out the stored pointer itself, which is null while no schedule is set.
    return m_pSchedule;
}
void cObjBot::EndSchedule() {}

// ---- tasks ----
void cObjBot::RunTaskAttackTarget(Task* task)
{
    cObjBaseAI::RunTaskAttackTarget(task);
}
void cObjBot::RunTaskRotate(Task* task)
{
    cObjBaseAI::RunTaskRotate(task);
}
void cObjBot::RunTaskWait(Task* task)
{
    cObjBaseAI::RunTaskWait(task);
}
void cObjBot::StartTaskAimTarget(Task* task)
{
    cObjBaseAI::StartTaskAimTarget(task);
}
void cObjBot::StartTaskAttackTarget(Task* task)
{
    cObjBaseAI::StartTaskAttackTarget(task);
}
void cObjBot::StartTaskBleed(Task* task)
{
    cObjBaseAI::StartTaskBleed(task);
}
void cObjBot::StartTaskDie(Task* task)
{
    cObjBaseAI::StartTaskDie(task);
}
void cObjBot::SyncronizeWithTarget() {}
// The empty starts from here on do not touch the task status, so none of them completes its task.
void cObjBot::StartTaskBotFollowAndShootEnemy(Task*) {}
void cObjBot::StartTaskBotFindAmmo(Task*) {}
void cObjBot::StartTaskBotScanArea(Task*) {}
void cObjBot::StartTaskBotListen(Task*) {}
void cObjBot::StartTaskBotAttackTarget(Task*) {}
void cObjBot::StartTaskBotPickUp(Task*) {}
void cObjBot::StartTaskBotWalkHintNodes(Task*) {}
void cObjBot::StartTaskBotReload(Task*) {}
void cObjBot::StartTaskBotWalkHideNodes(Task*) {}
void cObjBot::StartTaskBotWeep(Task*) {}
void cObjBot::StartTaskBotRespawn(Task*) {}
void cObjBot::StartTaskBotAimTarget(Task*) {}
// The empty run steps likewise leave the status alone: a task that reaches one stays current until
// something else ends it or its schedule.
void cObjBot::RunTaskBotFollowEnemy(Task*) {}
void cObjBot::RunTaskBotFollowAndShootEnemy(Task*) {}
void cObjBot::RunTaskBotAvoidEnemyFire(Task*) {}
void cObjBot::RunTaskBotScanArea(Task*) {}
void cObjBot::RunTaskBotListen(Task*) {}
void cObjBot::RunTaskBotAttackTarget(Task*) {}
void cObjBot::RunTaskBotFindAmmo(Task*) {}
void cObjBot::RunTaskBotWalkHintNodes(Task*) {}
void cObjBot::RunTaskBotWalkHideNodes(Task*) {}
void cObjBot::RunTaskBotAvoidGrenade(Task*) {}
void cObjBot::RunTaskBotAttackEnemyWithKnife(Task*) {}
void cObjBot::RunTaskBotRespawn(Task*) {}
void cObjBot::RunTaskBotAimTarget(Task*) {}
