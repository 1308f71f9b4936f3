// The AI's added virtual operations sit in the class's table in the design's slot order, one
// after the other, right after the operations it inherits, so that derived classes written
// against that order (and the dispatch tables of the shared tasks) reach the operation they
// name. The order below is written from the design, not from the header.
#include "ObjectsTestSupport.h"
#include "objects/ai/ObjBaseAI.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace aislots
{
// The table index of a virtual member function under the Itanium C++ ABI (GCC and Clang on
// Linux): a pointer to a virtual member holds 1 + the entry's byte offset; -1 for a non-virtual.
template <class F> long SlotOf(F function)
{
    static_assert(sizeof(F) == 2 * sizeof(void*), "the Itanium member pointer layout");
    struct
    {
        uintptr_t m_ptr;
        ptrdiff_t m_adj;
    } raw;
    memcpy(&raw, &function, sizeof raw);
    if (!(raw.m_ptr & 1))
        return -1;
    return long((raw.m_ptr - 1) / sizeof(void*));
}

struct tSlot
{
    const char* m_name;
    long m_slot;
};

#define AI_SLOT(name) tSlot{#name, SlotOf(&cObjBaseAI::name)}

std::vector<tSlot> DesignOrder()
{
    return {
        AI_SLOT(PlaySound), AI_SLOT(UpdateStress), AI_SLOT(StartTargetFollow),
        AI_SLOT(RunFollowTarget), AI_SLOT(SetTaskRunning), AI_SLOT(IsMakingWay),
        AI_SLOT(StopMakingWay), AI_SLOT(RunSchedule), AI_SLOT(ScheduleValid), AI_SLOT(ClearEvents),
        AI_SLOT(ClearSeenEntities), AI_SLOT(IsDesirableTarget), AI_SLOT(ResetCommands),
        AI_SLOT(UpdateCommands), AI_SLOT(ExecuteCommands), AI_SLOT(StartTask), AI_SLOT(RunTask),
        AI_SLOT(CompleteTask), AI_SLOT(SetTarget), AI_SLOT(ResetTarget), AI_SLOT(Look),
        AI_SLOT(Listen), AI_SLOT(OnScheduleChange), AI_SLOT(OnScheduleFail),
        AI_SLOT(GetAttackRange), AI_SLOT(Strafe), AI_SLOT(ChangeSchedule),
        AI_SLOT(GetScheduleById), AI_SLOT(RunAI), AI_SLOT(SetMonsterState), AI_SLOT(GetNewState),
        AI_SLOT(SetIdealMonsterState), AI_SLOT(Preschedule), AI_SLOT(GetSchedule),
        AI_SLOT(GetRunningTask), AI_SLOT(GetEntitiesInSight), AI_SLOT(ShouldStrafe),
        AI_SLOT(ShouldCrouch), AI_SLOT(ShouldWalk), AI_SLOT(SetForwardAnimation),
        AI_SLOT(SetBackwardAnimation), AI_SLOT(SetStrafeLeftAnimation),
        AI_SLOT(SetStrafeRightAnimation), AI_SLOT(GetListenRange), AI_SLOT(GetGunSpread),
        AI_SLOT(GetReactionTime), AI_SLOT(AvoidGrenade), AI_SLOT(AvoidExplosion),
        AI_SLOT(CanStrafeLeft), AI_SLOT(CanStrafeRight), AI_SLOT(CanWalkForward),
        AI_SLOT(CanWalkBackward), AI_SLOT(RandomBoolean), AI_SLOT(SetCollider),
        AI_SLOT(ClearCollider), AI_SLOT(SetCurrentDestination), AI_SLOT(ClearCurrentDestination),
        AI_SLOT(GoToDestination), AI_SLOT(IsDestinationValid), AI_SLOT(GotStuck),
        AI_SLOT(ResetStuckDetector), AI_SLOT(InitStuckDetector), AI_SLOT(UpdateStuckDetector),
        // The run operations, by the first task id that uses each.
        AI_SLOT(RunTaskArmWeapon), AI_SLOT(RunTaskAttackTarget), AI_SLOT(RunTaskBlock),
        AI_SLOT(RunTaskChaseTarget), AI_SLOT(RunTaskCloseFollowTarget), AI_SLOT(RunTaskDie),
        AI_SLOT(RunTaskFollowPoint), AI_SLOT(RunTaskFollowTarget),
        AI_SLOT(RunTaskGetIntoFiringPosition), AI_SLOT(RunTaskGetDown),
        AI_SLOT(RunTaskHolsterWeapon), AI_SLOT(RunTaskIdle), AI_SLOT(RunTaskPain),
        AI_SLOT(RunTaskPlayHintNodeAnim), AI_SLOT(RunTaskPlayAnim), AI_SLOT(RunTaskPlaySound),
        AI_SLOT(RunTaskRemoveBody), AI_SLOT(RunTaskRotate), AI_SLOT(RunTaskSetHintNodeTarget),
        AI_SLOT(RunTaskSetSpotedTarget), AI_SLOT(RunTaskStop), AI_SLOT(RunTaskWalkToTarget),
        AI_SLOT(RunTaskWalkToTargetProximity), AI_SLOT(RunTaskWeep), AI_SLOT(RunTaskWait),
        AI_SLOT(RunTaskWaitInHintNode), AI_SLOT(RunTaskWaitAnim), AI_SLOT(RunTaskThrowGrenade),
        AI_SLOT(RunTaskAvoidGrenade), AI_SLOT(RunTaskAvoidExplosion),
        // The start operations, by the first task id that uses each.
        AI_SLOT(StartTaskAimGrenade), AI_SLOT(StartTaskAimTarget), AI_SLOT(StartTaskArmWeapon),
        AI_SLOT(StartTaskAttackTarget), AI_SLOT(StartTaskBleed), AI_SLOT(StartTaskBlock),
        AI_SLOT(StartTaskCloseFollowTarget), AI_SLOT(StartTaskClearLastPos),
        AI_SLOT(StartTaskClearLastTarget), AI_SLOT(StartTaskCrouch), AI_SLOT(StartTaskDie),
        AI_SLOT(StartTaskFaceTarget), AI_SLOT(StartTaskFindCoverFromPosition),
        AI_SLOT(StartTaskFindCoverFromSound), AI_SLOT(StartTaskFindCoverFromEnemy),
        AI_SLOT(StartTaskCoverFromSpotedEnemy), AI_SLOT(StartTaskGetIntoFiringPosition),
        AI_SLOT(StartTaskHolsterWeapon), AI_SLOT(StartTaskPain),
        AI_SLOT(StartTaskPlayHintNodeAnim), AI_SLOT(StartTaskRotate),
        AI_SLOT(StartTaskRotateHintNode), AI_SLOT(StartTaskSetMoveSoundTarget),
        AI_SLOT(StartTaskSetWeaponSoundTarget), AI_SLOT(StartTaskSetDieSoundTarget),
        AI_SLOT(StartTaskSetLastPosTarget), AI_SLOT(StartTaskSetEnemyTarget),
        AI_SLOT(StartTaskSetSpotedEnemyTarget), AI_SLOT(StartTaskSetUsedTarget),
        AI_SLOT(StartTaskSetLastTarget), AI_SLOT(StartTaskSetFollowTimeOut),
        AI_SLOT(StartTaskSetPointTarget), AI_SLOT(StartTaskSugestHintNodeSchedule),
        AI_SLOT(StartTaskSwitchGrenade), AI_SLOT(StartTaskStopFire),
        AI_SLOT(StartTaskStoreLastTarget), AI_SLOT(StartTaskStoreLastPos),
        AI_SLOT(StartTaskWalkToTargetProximity), AI_SLOT(StartTaskWait),
        AI_SLOT(StartTaskWaitInHintNode), AI_SLOT(StartTaskThrowGrenade),
        AI_SLOT(StartTaskAvoidGrenade), AI_SLOT(StartTaskAvoidExplosion),
    };
}
#undef AI_SLOT

// The character's operations the AI overrides keep the character's slots.
#define CHARACTER_SLOT(name) tSlot{#name, SlotOf(&cObjCharacter::name)}
std::vector<tSlot> InheritedOverrides()
{
    return {CHARACTER_SLOT(Update),       CHARACTER_SLOT(Spawn),       CHARACTER_SLOT(Hurt),
            CHARACTER_SLOT(Stop),         CHARACTER_SLOT(Forward1),    CHARACTER_SLOT(StrafeRight),
            CHARACTER_SLOT(Crouch),       CHARACTER_SLOT(GetCharacterStress),
            CHARACTER_SLOT(StopSound)};
}
#undef CHARACTER_SLOT
} // namespace aislots

TEST(AiSlots, TheAddedOperationsFollowTheDesignsOrder)
{
    const std::vector<aislots::tSlot> slots = aislots::DesignOrder();
    ASSERT_EQ(slots.size(), 63u + 30u + 43u);
    ASSERT_GE(slots[0].m_slot, 0) << "PlaySound is virtual";
    for (size_t i = 0; i < slots.size(); ++i)
        EXPECT_EQ(slots[i].m_slot, slots[0].m_slot + long(i))
            << slots[i].m_name << " is not the " << i << "th added operation";
    // Nothing the character declares comes after the first added slot.
    for (const aislots::tSlot& inherited : aislots::InheritedOverrides())
    {
        EXPECT_GE(inherited.m_slot, 0) << inherited.m_name;
        EXPECT_LT(inherited.m_slot, slots[0].m_slot) << inherited.m_name;
    }
}

// A class derived from the AI, as the later AIs are, that overrides two of the added operations
// reaches its own through a pointer to the base, in the base's slots.
namespace aislots
{
class cSlotProbe : public cObjBaseAI
{
public:
    void UpdateStress() override { m_calls.push_back("UpdateStress"); }
    void RunTaskAvoidExplosion(Task*) override { m_calls.push_back("RunTaskAvoidExplosion"); }
    std::vector<std::string> m_calls;
};
} // namespace aislots

TEST(AiSlots, ADerivedClassIsReachedThroughTheBasesSlots)
{
    objtest::RegisterObjectTestClasses();
    aislots::cSlotProbe probe;
    cObjBaseAI* base = &probe;
    // Call through the raw table entry the design's order gives, as a caller compiled against
    // that order would.
    const std::vector<aislots::tSlot> slots = aislots::DesignOrder();
    using tVoid = void (*)(cObjBaseAI*);
    using tTaskOp = void (*)(cObjBaseAI*, Task*);
    void** table = *reinterpret_cast<void***>(base);
    reinterpret_cast<tVoid>(table[slots[1].m_slot])(base);
    Task task = {TASK_AVOID_EXPLOSION, 0};
    reinterpret_cast<tTaskOp>(table[slots[63 + 29].m_slot])(base, &task);
    EXPECT_EQ(probe.m_calls, (std::vector<std::string>{"UpdateStress", "RunTaskAvoidExplosion"}));
}
