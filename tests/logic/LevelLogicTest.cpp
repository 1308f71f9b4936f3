// The condition trigger against an independent model over every short sequence of uses, the
// objective trigger's three states and its accessors, the usable objects' edge cases and the
// save tables of the three classes that keep fields.
#include "WorldLogicTestSupport.h"
#include "entity/SaveLoad.h"
#include "objects/level/Objectives.h"
#include "objects/level/Usable.h"
#include "objects/trigger/TriggerBreak.h"
#include "objects/trigger/TriggerCondition.h"
#include "objects/trigger/TriggerObjective.h"
#include "physics/PhysicsObject.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace worldtest;

namespace
{
// Drives the condition, objective, usable and break triggers through Use calls and reads the
// outcome from the uses a cTestTarget recorded, from the Calls() log and from the objects' own
// fields. The condition trigger is also run side by side with tConditionModel: both get the same
// uses, and the model's fired count must equal the number of uses that reached the door. Targets
// are reached by target_name, while condition inputs are matched by name, which is why Named takes
// both. A door often serves several steps of one test, so a step either clears its record or
// expects a running total.
class LevelLogic : public testing::Test
{
protected:
    // Declared before m_world, so it is constructed first and destroyed last, and the world never
    // outlives the recorder.
    cRecordServer m_record;
    cWorld m_world;
    cTestTarget* Named(const char* name, const char* targetName = "")
    {
        return m_world.MakeAs<cTestTarget>("test_target",
                                           {{"name", name}, {"target_name", targetName}});
    }
};

// The condition as its rules read, written apart from the class: inputs by name (the last of a
// name wins), flags, count.
struct tConditionModel
{
    // Type 0 fires on a single input, type 2 wants the inputs switched on in order, and the
    // remaining value used here, 1, wants them all on in whatever order.
    int type;
    // Activations left. Zero refuses every use, and a negative value only moves further from zero,
    // so -1 acts as no limit in these short runs.
    int count;
    std::vector<std::string> inputs;
    std::vector<int> on;
    int fired = 0;
    void Use(int mode, const std::string& name)
    {
        if (count == 0)
            return;
        // The loop does not stop at the first match, so with inputs a, a, b a use by "a" picks
        // index 1. Slot 0 then stays off but is still counted below, and types 1 and 2 can never
        // fire with that set.
        int index = -1;
        for (size_t i = 0; i < inputs.size(); ++i)
            if (!inputs[i].empty() && inputs[i] == name)
                index = int(i);
        if (index < 0)
            return;
        auto fire = [&]
        {
            --count;
            ++fired;
        };
        // With type 0, mode 1 fires even if the input is already on, mode 2 only clears it, and
        // mode 3 fires only when the toggle ends in the on state.
        if (type == 0)
        {
            if (mode == 1)
                on[size_t(index)] = 1, fire();
            else if (mode == 2)
                on[size_t(index)] = 0;
            else if (mode == 3 && (on[size_t(index)] = !on[size_t(index)]))
                fire();
            return;
        }
        // The order check comes before the state change, so a refused use leaves the input as it
        // was, whatever its mode. With inputs a, "", b, the use by b needs only a, because the
        // empty slot is skipped.
        if (type == 2)
            for (int i = 0; i < index; ++i)
                if (!inputs[size_t(i)].empty() && !on[size_t(i)])
                    return;
        if (mode == 1)
            on[size_t(index)] = 1;
        else if (mode == 2)
            on[size_t(index)] = 0;
        else if (mode == 3)
            on[size_t(index)] = !on[size_t(index)];
        int set = 0, inputsCount = 0;
        for (size_t i = 0; i < inputs.size(); ++i)
        {
            set += on[i];
            inputsCount += inputs[i].empty() ? 0 : 1;
        }
        // States are not cleared after firing, so a repeated mode 1 with all inputs on fires
        // again: input c alone with count 2 fires on the first two uses and ignores the third.
        if (set == inputsCount)
            fire();
    }
};

TEST_F(LevelLogic, ConditionMatchesTheModelOverEveryShortSequence)
{
    cTestTarget* door = Named("door_keeper", "door");
    // The activators outlive the runs and are shared by them. Some input sets leave one or two of
    // these names out, which covers uses by an entity that is no input.
    cObjEntity* names[3] = {Named("a"), Named("b"), Named("c")};
    const std::vector<std::vector<std::string>> inputSets = {
        {"a", "b", "c"}, {"a", "", "b"}, {"a", "a", "b"}, {"c"}};
    int runs = 0;
    for (int type = 0; type <= 2; ++type)
        for (int count : {1, 2, 0, -1})
            for (const auto& inputs : inputSets)
                // Every sequence of four uses over three names and three modes.
                for (int code = 0; code < 9 * 9 * 9 * 9; ++code)
                {
                    tConditionModel model{type, count, inputs, std::vector<int>(inputs.size(), 0)};
                    std::vector<std::pair<std::string, std::string>> keys = {
                        {"condition", std::to_string(type)},
                        {"count", std::to_string(count)},
                        {"target", "door"}};
                    // The keys count from 1 while the vector counts from 0, so inputs[0] becomes
                    // "input1".
                    for (size_t i = 0; i < inputs.size(); ++i)
                        keys.push_back({"input" + std::to_string(i + 1), inputs[i]});
                    cObjEntity* trigger = m_world.Make("trigger_condition", keys);
                    // The same door collects the uses of all runs, so its record has to be emptied
                    // before each sequence.
                    door->m_uses.clear();
                    // Each base-9 digit of code is one use, lowest digit first. Code 14 gives
                    // digits 5, 1, 0, 0: b with mode 3, a with mode 2, then a with mode 1 twice.
                    for (int step = 0, c = code; step < 4; ++step, c /= 9)
                    {
                        const int who = (c % 9) / 3, mode = c % 3 + 1;
                        model.Use(mode, names[who]->m_name);
                        trigger->Use(mode, names[who]);
                    }
                    ASSERT_EQ(int(door->m_uses.size()), model.fired)
                        << "type " << type << " count " << count << " code " << code;
                    // Without the removal, hundreds of thousands of triggers would pile up in the
                    // manager during the loops.
                    m_world.m_manager.RemoveEntity2(trigger, 1);
                    ++runs;
                }
    // Three types, four counts and four input sets over 9^4 = 6561 sequences make 314928 runs; the
    // check catches a loop that was cut short.
    EXPECT_EQ(runs, 3 * 4 * 4 * 6561);
}

TEST_F(LevelLogic, ConditionIgnoresTargetNamesAndNoActivatorAndSavesItsInputs)
{
    cTestTarget* door = Named("keeper", "door");
    cObjTriggerCondition* trigger = m_world.MakeAs<cObjTriggerCondition>(
        "trigger_condition", {{"input1", "a"}, {"input3", "b"}, {"target", "door"}});
    // Filled inputs are counted, not the highest slot number: input1 and input3 give 2, and slot 1
    // between them stays empty.
    EXPECT_EQ(trigger->m_nInputs, 2);
    cObjEntity* impostor = m_world.Make("test_target", {{"target_name", "a"}});
    trigger->Use(1, impostor);
    trigger->Use(1, nullptr);
    EXPECT_EQ(door->m_uses.size(), 0u);
    trigger->Use(2, Named("b"));
    // Set directly so that the saved state has one input on and one off, and the load checks can
    // tell the two apart.
    trigger->m_condition[0].activated = 1;

    FILE* file = tmpfile();
    ASSERT_NE(file, nullptr);
    // The class's own table (the model entity's fields go through the saved game's reference
    // fix-up, which is not run here).
    ASSERT_EQ(SaveFields(file, "cObjTriggerCondition", trigger, cObjTriggerCondition::s_saveTable,
                         cObjTriggerCondition::s_saveTableCount),
              1);
    // Starts with another input in a slot that the saved object has empty, so loading must also
    // reset that pointer to null and not merely fill slots.
    cObjTriggerCondition* loaded =
        m_world.MakeAs<cObjTriggerCondition>("trigger_condition", {{"input2", "z"}});
    rewind(file);
    ASSERT_EQ(LoadFields(file, "cObjTriggerCondition", loaded, cObjTriggerCondition::s_saveTable,
                         cObjTriggerCondition::s_saveTableCount),
              1);
    fclose(file);
    ASSERT_NE(loaded->m_condition[0].input, nullptr);
    EXPECT_STREQ(loaded->m_condition[0].input, "a");
    EXPECT_EQ(loaded->m_condition[1].input, nullptr);
    EXPECT_STREQ(loaded->m_condition[2].input, "b");
    EXPECT_EQ(loaded->m_condition[0].activated, 1);
    EXPECT_EQ(loaded->m_condition[2].activated, 0);
}

TEST_F(LevelLogic, ObjectivesRevealCompleteAndHide)
{
    cTestTarget* door = Named("keeper", "door");
    cObjTriggerObjective* hidden = m_world.MakeAs<cObjTriggerObjective>(
        "trigger_objective",
        {{"show objective", "0"}, {"objective text", "find the key"}, {"target", "door"}});
    // The flag is a global, so it is zeroed before a step to show that this very step raised it.
    g_objectiveUpdated = 0;
    EXPECT_EQ(hidden->ShowObjective(), 0);
    hidden->Use(1, nullptr);
    EXPECT_EQ(hidden->ShowObjective(), 1);
    EXPECT_EQ(hidden->ObjectiveCompleted(), 0);
    EXPECT_EQ(g_objectiveUpdated, 1);
    EXPECT_EQ(door->m_uses.size(), 0u);
    g_objectiveUpdated = 0;
    // The first use only revealed the objective; this second one completes it and is the one that
    // reaches the target.
    hidden->Use(1, nullptr);
    EXPECT_EQ(hidden->ObjectiveCompleted(), 1);
    EXPECT_EQ(g_objectiveUpdated, 1);
    EXPECT_EQ(door->m_uses.size(), 1u);
    hidden->Use(1, nullptr);
    EXPECT_EQ(door->m_uses.size(), 1u);
    // OFF hides a completed one without the flag; an activation shows it again, completed, and
    // fires nothing.
    g_objectiveUpdated = 0;
    hidden->Use(2, nullptr);
    EXPECT_EQ(hidden->ShowObjective(), 0);
    EXPECT_EQ(g_objectiveUpdated, 0);
    hidden->Use(1, nullptr);
    EXPECT_EQ(hidden->ShowObjective(), 1);
    EXPECT_EQ(hidden->ObjectiveCompleted(), 1);
    EXPECT_EQ(door->m_uses.size(), 1u);
    EXPECT_STREQ(hidden->GetObjectiveDescription(), "find the key");

    // Without a "show objective" key the first use already completes the objective. The debriefing
    // text loses its leading '#', and a missing objective text reads as an empty string.
    cObjTriggerObjective* winning = m_world.MakeAs<cObjTriggerObjective>(
        "trigger_objective", {{"target", "win_game"}, {"display text", "#All done"}});
    Calls().clear();
    winning->Use(1, nullptr);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"gameover 1", "debrief All done"}));
    EXPECT_STREQ(winning->GetObjectiveDescription(), "");
    m_world.m_manager.RemoveEntity2(winning, 1);
    EXPECT_EQ(g_objectiveUpdated, 0);
}

TEST_F(LevelLogic, UsableObjectsAreUsedOnce)
{
    cTestTarget* door = Named("keeper", "door");
    cObjUsable* shown =
        m_world.MakeAs<cObjUsable>("obj_usable", {{"show object", "1"}, {"target", "door"}});
    EXPECT_EQ(shown->m_properties & (kPropHidden | kPropShown | kPropQueried),
              kPropShown | kPropQueried);
    // The mode given here is 2, but the target receives 1: a usable object does not pass on the
    // mode it was used with.
    shown->Use(2, nullptr);
    ASSERT_EQ(door->m_uses.size(), 1u);
    EXPECT_EQ(door->m_uses[0].m_mode, 1);
    EXPECT_EQ(shown->m_properties & (kPropHidden | kPropShown | kPropQueried), kPropHidden);
    shown->Use(1, nullptr);
    EXPECT_EQ(door->m_uses.size(), 1u);

    cObjUsable* hidden = m_world.MakeAs<cObjUsable>("obj_usable", {{"target", "door"}});
    EXPECT_EQ(hidden->m_properties & kPropHidden, kPropHidden);
    hidden->Use(1, nullptr);
    EXPECT_EQ(hidden->m_properties & (kPropHidden | kPropShown), kPropShown);

    // The activator's target must contain the object's target_name, case included. "panel10" is
    // accepted because it contains "panel1", while "Panel1" is not.
    const struct
    {
        const char* activatorTarget;
        bool accepted;
    } cases[] = {{"door1,panel1", true}, {"panel10", true}, {"", false}, {"Panel1", false}};
    for (const auto& c : cases)
    {
        cObjUsable* named = m_world.MakeAs<cObjUsable>(
            "obj_usable", {{"target_name", "panel1"}, {"target", "door"}});
        cObjEntity* user = m_world.Make("test_target", {{"target", c.activatorTarget}});
        const size_t before = door->m_uses.size();
        named->Use(1, user);
        // Adds nothing in either case: an accepted object is already used up, and after a refusal
        // a missing activator is refused too.
        named->Use(1, nullptr);
        EXPECT_EQ(door->m_uses.size() - before, c.accepted ? 1u : 0u) << c.activatorTarget;
        m_world.m_manager.RemoveEntity2(named, 1);
    }

    // An empty string stands for leaving the key out, in which case the target must receive mode
    // 1.
    for (const char* mode : {"3", ""})
    {
        door->m_uses.clear();
        std::vector<std::pair<std::string, std::string>> keys = {{"target", "door"}};
        if (*mode)
            keys.push_back({"use mode", mode});
        cObjUsablePannel* panel = m_world.MakeAs<cObjUsablePannel>("obj_usable_pannel", keys);
        EXPECT_EQ(panel->m_health, 9999999.0f);
        // In two's complement -8 has every bit set except the lowest three.
        EXPECT_EQ(panel->m_physModel->m_testColisions, -8);
        panel->Use(1, nullptr);
        panel->Use(1, nullptr);
        ASSERT_EQ(door->m_uses.size(), 1u);
        EXPECT_EQ(door->m_uses[0].m_mode, *mode ? 3 : 1);
    }
}

TEST_F(LevelLogic, BreakTriggerWithoutAModelOnlyLogs)
{
    cObjTriggerBreak* trigger = m_world.MakeAs<cObjTriggerBreak>("trigger_break", {});
    trigger->Use(1, nullptr);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(trigger->m_bAlreadyBreak, 0);
}
} // namespace
