// The trigger counter and its family on a bare entity manager, with the server operations
// recorded: counts, filters, waits, the mission-ending and level-changing targets, texts and
// sounds, contacts (also of entities removed before the update), hurting, the elevator, auto,
// delay, end-of-cut-scene, random and clock triggers.
#include "WorldLogicTestSupport.h"
#include "objects/trigger/TriggerFamily.h"
#include "physics/PhysicsObject.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace worldtest;

namespace
{
using tKeys = std::vector<std::pair<std::string, std::string>>;
// Exercises trigger entities through Use, OnCollision, Update and whole world frames, and compares
// what they caused with recorded results: cTestTarget keeps uses and hurts, and Calls() keeps the
// server operations. A use without a wait fires inside Use itself, whereas a contact is only noted
// and takes effect in the next Frame. Waits run on cWorld::s_time, which frames advance, so timed
// checks allow a tolerance of a frame or two. Many tests keep one door for several triggers, so
// the expected use counts are running totals unless the record is cleared. kDt is the length of
// one frame at 60 frames a second.
constexpr float kDt = 1.0f / 60.0f;

class Triggers : public testing::Test
{
protected:
    // Constructed before the world and destroyed after it, because members are built in
    // declaration order and torn down in reverse.
    cRecordServer m_record;
    cWorld m_world;
    cTestTarget* Target(const char* name)
    {
        return m_world.MakeAs<cTestTarget>("test_target", {{"target_name", name}});
    }
    // Frames until the time passes `until` (seconds).
    void RunUntil(double until)
    {
        // The time is absolute, so callers wanting a span add cWorld::s_time themselves, and a
        // time already reached runs no frame. The small margin keeps the rounding of summed frame
        // times from adding an extra frame.
        while (cWorld::s_time + 1e-9 < until)
            m_world.Frame(kDt);
    }
};

TEST_F(Triggers, CountFiresOnTheNthAcceptedUseAndEveryLaterOne)
{
    // With count 3 the first two uses are swallowed, the third fires and so does each later one,
    // giving 0, 0, 1, 2, 3. Counts of 0 and -1 behave like 1.
    const struct
    {
        const char* count;
        std::vector<int> fired; // target use count after each of five uses
    } cases[] = {{"3", {0, 0, 1, 2, 3}},
                 {"-1", {1, 2, 3, 4, 5}},
                 {"0", {1, 2, 3, 4, 5}},
                 {"1", {1, 2, 3, 4, 5}}};
    for (const auto& c : cases)
    {
        // Each case gets its own world, so a door or trigger of an earlier case cannot disturb its
        // counts.
        cWorld world;
        cTestTarget* door = world.MakeAs<cTestTarget>("test_target", {{"target_name", "door"}});
        cObjEntity* trigger = world.Make(
            "trigger_counter", {{"count", c.count}, {"target", "door"}, {"use mode", "3"}});
        for (size_t i = 0; i < c.fired.size(); ++i)
        {
            // The mode the counter is used with does not matter; its own goes to the targets.
            trigger->Use(int(i % 3) + 1, nullptr);
            EXPECT_EQ(door->m_uses.size(), size_t(c.fired[i])) << c.count << " use " << i;
        }
        for (const tUseRecord& use : door->m_uses)
        {
            EXPECT_EQ(use.m_mode, 3);
            // Targets see the trigger as their activator, not whoever used the trigger.
            EXPECT_EQ(use.m_activator, trigger);
        }
    }
}

TEST_F(Triggers, NameAndTypeFiltersAcceptWhomTheySay)
{
    cTestTarget* plain = m_world.MakeAs<cTestTarget>("test_target", {{"target_name", "Door"}});
    cObjEntity* tango = m_world.Make("obj_character", {{"target_name", "door"}});
    cObjEntity* player = m_world.Make("obj_player", {});
    cObjEntity* protectee = m_world.Make("obj_protectee", {});
    cObjEntity* other = m_world.Make("trigger_counter", {});
    // Type 1 accepts anyone, 2 the player, 3 a character, 4 a protectee, and the unlisted value 9
    // accepts like 1. The name filter compares with the activator's target_name, so "door" lets
    // tango in but not plain, whose target_name is "Door". The row with other shows a trigger
    // passing both filters although it is neither a player nor named door.
    const struct
    {
        const char* byType;
        const char* byName;
        cObjEntity* activator;
        bool accepted;
    } cases[] = {
        {"1", "", plain, true},       {"1", "", nullptr, true},
        {"2", "", player, true},      {"2", "", tango, false},
        {"2", "", plain, false},      {"3", "", tango, true},
        {"3", "", player, false},     {"4", "", protectee, true},
        {"4", "", tango, false},      {"9", "", plain, true},
        {"1", "door", tango, true},   {"1", "door", plain, false}, // case-sensitive
        {"1", "door", player, false}, {"2", "door", other, true},  // triggers pass
        {"3", "door", nullptr, true},                              // no activator passes
    };
    for (const auto& c : cases)
    {
        cTestTarget* target = Target("t");
        cObjEntity* trigger = m_world.Make(
            "trigger_counter",
            {{"trigger by type", c.byType}, {"trigger by name", c.byName}, {"target", "t"}});
        trigger->Use(1, c.activator);
        EXPECT_EQ(target->m_uses.size(), c.accepted ? 1u : 0u)
            << c.byType << " '" << c.byName << "' "
            << (c.activator ? c.activator->GetReplicator()->m_scriptName : "none");
        // Changing the first letter means the next case's trigger, which also targets "t", reaches
        // only its own new target.
        target->m_targetName[0] = 'x'; // out of the next cases' way
    }
}

TEST_F(Triggers, WaitBeforeTriggerRestartsOnEachUseAndReactivationFollowsOnlyUpdates)
{
    cTestTarget* door = Target("door");
    cObjTriggerCounter* trigger = m_world.MakeAs<cObjTriggerCounter>(
        "trigger_counter", {{"count", "-1"}, {"wait before trigger", "2"}, {"target", "door"}});
    // Used at 0 s and again at 1.5 s with a wait of 2 s, the trigger fires once at about 3.5 s; if
    // the second use did not restart the wait, it would fire at 2 s.
    trigger->Use(1, nullptr);
    RunUntil(1.5);
    trigger->Use(1, nullptr);
    RunUntil(6.0);
    ASSERT_EQ(door->m_uses.size(), 1u);
    EXPECT_NEAR(door->m_uses[0].m_time, 3.5, 1.5 * kDt);

    // No wait: fires at once and starts no reactivation wait.
    cObjTriggerCounter* at_once = m_world.MakeAs<cObjTriggerCounter>(
        "trigger_counter",
        {{"count", "-1"}, {"wait before reactivation", "5"}, {"target", "door"}});
    at_once->Use(1, nullptr);
    EXPECT_EQ(door->m_uses.size(), 2u);
    EXPECT_EQ(at_once->m_bWaitingReactivation, 0);

    // With a wait of 1 the update's activation starts a 5 s reactivation wait, and a body's
    // collision classes stay suspended for it.
    cObjTriggerCounter* waited =
        m_world.MakeAs<cObjTriggerCounter>("trigger_counter", {{"count", "-1"},
                                                               {"wait before trigger", "1"},
                                                               {"wait before reactivation", "5"},
                                                               {"target", "door"}});
    // Time has already moved on in this test, so the waits are measured from here: the activation
    // comes near start + 1 and the reactivation wait ends near start + 6. The checks at 1.5 and
    // 6.1 leave room for frame rounding.
    const double start = cWorld::s_time;
    waited->Use(1, nullptr);
    RunUntil(start + 1.5);
    // One use from each of the three triggers made so far.
    EXPECT_EQ(door->m_uses.size(), 3u);
    EXPECT_EQ(waited->m_bWaitingReactivation, 1);
    RunUntil(start + 6.1);
    EXPECT_EQ(waited->m_bWaitingReactivation, 0);
}

TEST_F(Triggers, MissionEndsLevelChangesTextsAndSounds)
{
    // Mission ends repeat for every use, but their text comes once with flags 0 and each time with
    // flags 1; the other texts and the sound follow the same rule. A leading '#' is stripped and
    // sends the text to the debriefing, where mission-ending texts go even without it. "minimap=x"
    // changes the level because "map=" may stand inside the string, "maze=x" is an ordinary target
    // name, and "Win_game" ends nothing because case matters.
    const struct
    {
        const char* target;
        const char* text;
        const char* flags;
        int uses;
        std::vector<std::string> calls;
    } cases[] = {
        {"win_game",
         "#Mission complete",
         "0",
         2,
         {"gameover 1", "debrief Mission complete", "gameover 1"}},
        {"loose_game",
         "lost",
         "1",
         2,
         {"gameover 0", "debrief lost", "gameover 0", "debrief lost"}},
        {"map=level2", "", "0", 1, {"level level2 1"}},
        {"minimap=x", "", "0", 1, {"level x 1"}},
        {"maze=x", "hello", "0", 2, {"text hello", "dialog bell.wav 1 2 3 7"}},
        {"",
         "hello",
         "1",
         2,
         {"text hello", "dialog bell.wav 1 2 3 7", "text hello", "dialog bell.wav 1 2 3 7"}},
        {"", "#note", "0", 2, {"debrief note", "dialog bell.wav 1 2 3 7"}},
        {"Win_game", "", "0", 1, {"dialog bell.wav 1 2 3 7"}},
    };
    for (const auto& c : cases)
    {
        // The call log is shared by all cases, so it is emptied before each one.
        Calls().clear();
        // Present in every case, so that a target string which is not an exact match can be seen
        // to leave it alone.
        cTestTarget* maze = Target("maze=x");
        cObjEntity* trigger = m_world.Make("trigger_counter", {{"count", "-1"},
                                                               {"target", c.target},
                                                               {"display text", c.text},
                                                               {"flags", c.flags},
                                                               {"play sound", "bell.wav"},
                                                               {"min distance", "7"}});
        // The position and the "min distance" key come back as the numbers 1 2 3 7 in the recorded
        // dialog call.
        trigger->m_pos = cVector3(1, 2, 3);
        for (int i = 0; i < c.uses; ++i)
            trigger->Use(1, nullptr);
        EXPECT_EQ(Calls(), c.calls) << c.target << " / " << c.text;
        EXPECT_EQ(maze->m_uses.size(), std::string(c.target) == "maze=x" ? size_t(c.uses) : 0u);
        maze->m_targetName[0] = 'x';
    }
}

TEST_F(Triggers, OnceAndMultipleFixTheirCounts)
{
    cTestTarget* door = Target("door");
    // The count of 5 is overridden, as one accepted use is enough. The second use at 1 s restarts
    // the 2 s wait, so firing moves from 2 s to 3 s, and a use after that does nothing.
    cObjEntity* once = m_world.Make(
        "trigger_once", {{"count", "5"}, {"wait before trigger", "2"}, {"target", "door"}});
    once->Use(1, nullptr);
    RunUntil(1.0);
    once->Use(1, nullptr);
    RunUntil(4.0);
    ASSERT_EQ(door->m_uses.size(), 1u);
    EXPECT_NEAR(door->m_uses[0].m_time, 3.0, 1.5 * kDt);
    once->Use(1, nullptr);
    RunUntil(7.0);
    EXPECT_EQ(door->m_uses.size(), 1u);

    cObjEntity* multiple = m_world.Make("trigger_multiple", {{"count", "3"}, {"target", "door"}});
    for (int i = 0; i < 3; ++i)
        multiple->Use(1, nullptr);
    // One use from the once trigger and three from this one: its count key of 3 does not hold back
    // the first two.
    EXPECT_EQ(door->m_uses.size(), 4u);
}

TEST_F(Triggers, HitTriggerAcceptsLiveContactsOnly)
{
    cTestTarget* door = Target("door");
    cObjTriggerHit* hit = m_world.MakeAs<cObjTriggerHit>("trigger_hit", {{"target", "door"}});
    ASSERT_NE(hit->m_physModel, nullptr);
    EXPECT_EQ(hit->m_physModel->m_testColisions, -8);
    EXPECT_EQ(hit->m_physModel->m_solveColisions, -8);
    cObjEntity* walker = m_world.Make("obj_player", {});
    // Default keys: every update with a contact fires.
    for (int i = 0; i < 3; ++i)
    {
        // Calls the contact callback directly, in place of a real collision; the Frame that
        // follows handles the contact.
        cObjTriggerHit::OnCollision(hit, walker);
        m_world.Frame();
    }
    EXPECT_EQ(door->m_uses.size(), 3u);
    // A frame without a new contact must add nothing, which shows that the previous contact was
    // consumed.
    m_world.Frame();
    EXPECT_EQ(door->m_uses.size(), 3u);

    // A contact whose entity leaves before the update does nothing, also when another entity
    // takes the freed slot.
    cObjTriggerHit::OnCollision(hit, walker);
    // The id has to be read before the removal, since walker must not be touched afterwards.
    const int slot = walker->m_id;
    m_world.m_manager.RemoveEntity2(walker, 1);
    cObjEntity* newcomer = m_world.m_manager.CreateEntity("obj_player", 0);
    // Puts a different entity under the old id, so looking the contact up by slot number alone
    // would find the newcomer and fire.
    m_world.m_manager.Set(slot, newcomer);
    EXPECT_EQ(m_world.m_manager.GetEntity(slot), newcomer);
    m_world.Frame();
    EXPECT_EQ(door->m_uses.size(), 3u);
    // A body without an entity reports the trigger itself.
    cObjTriggerHit::OnCollision(hit, nullptr);
    m_world.Frame();
    EXPECT_EQ(door->m_uses.size(), 4u);
}

TEST_F(Triggers, CountedHitFiresOnceAndWaitsSuspendTheBody)
{
    cTestTarget* door = Target("door");
    cObjEntity* walker = m_world.Make("obj_player", {});
    cObjEntity* tango = m_world.Make("obj_character", {});
    cObjTriggerHit* counted = m_world.MakeAs<cObjTriggerHit>(
        "trigger_hit", {{"count", "3"}, {"target", "door"}, {"trigger by type", "2"}});
    // Contact 0 is the tango, refused by the player filter. Contacts 1, 2 and 3 count up to 3 and
    // fire in the fourth frame; the trigger is then disabled, so contacts 4 and 5 add nothing.
    for (int i = 0; i < 6; ++i)
    {
        cObjTriggerHit::OnCollision(counted, i == 0 ? tango : walker);
        m_world.Frame();
    }
    EXPECT_EQ(door->m_uses.size(), 1u); // the tango is not counted; the 4th frame fires
    EXPECT_EQ(counted->m_bDisabled, 1);
    EXPECT_EQ(counted->m_physModel->m_ignoreColisions & 7, 7);

    cObjTriggerHit* waited = m_world.MakeAs<cObjTriggerHit>(
        "trigger_hit",
        {{"target", "door"}, {"wait before trigger", "1"}, {"wait before reactivation", "4"}});
    // A bit outside the three suspended classes is set beforehand to show that it survives: 0x100
    // | 7 is 0x107.
    waited->m_physModel->m_ignoreColisions = 0x100;
    const double start = cWorld::s_time;
    cObjTriggerHit::OnCollision(waited, walker);
    m_world.Frame();
    EXPECT_EQ(waited->m_physModel->m_ignoreColisions, 0x107);
    while (cWorld::s_time < start + 5.5)
    {
        cObjTriggerHit::OnCollision(waited, walker); // ignored while waiting
        m_world.Frame();
        // The checked span stays clear of the firing near 1 s and the resuming near 5 s, where the
        // exact frame of the change may vary.
        if (cWorld::s_time > start + 1.2 && cWorld::s_time < start + 4.9)
        {
            EXPECT_EQ(waited->m_physModel->m_ignoreColisions, 0x107);
        }
    }
    // Fired at 1 s; the contacts during the waits were ignored; resumed at 5 s, after which the
    // next contact starts the next wait.
    ASSERT_EQ(door->m_uses.size(), 2u);
    EXPECT_NEAR(door->m_uses[1].m_time, start + 1.0 + kDt, 2 * kDt);
    EXPECT_EQ(waited->m_physModel->m_ignoreColisions, 0x107);
    // The loop runs to 5.5 s, so the wait begun by the contact just after 5 s is still open. Its
    // activation would come near 6 s, which is why the door has only two uses, one of them from
    // the counted trigger.
    EXPECT_EQ(waited->m_bWaitingTrigger, 1);
}

TEST_F(Triggers, HurtTakesItsShareFromTheTouchingEntityAndNobodyGone)
{
    cTestTarget* victim = m_world.MakeAs<cTestTarget>("test_target", {});
    cObjEntity* hurt =
        m_world.Make("trigger_hurt", {{"hurt", "10"}, {"wait before reactivation", "3"}});
    // All three contacts hurt although a reactivation wait is set, because without a wait before
    // the trigger that second wait never starts.
    for (int i = 0; i < 3; ++i)
    {
        cObjTriggerHit::OnCollision(hurt, victim);
        m_world.Frame();
    }
    ASSERT_EQ(victim->m_hurts.size(), 3u);
    EXPECT_EQ(victim->m_hurts[0], std::make_pair(10.0f, 2));
    // A character of the game takes it into its health.
    cObjEntity* character = m_world.Make("obj_character", {});
    ASSERT_NE(character, nullptr);
    // Read before the contact, so the check measures the loss itself and does not depend on a
    // starting health.
    const float health = character->m_health;
    cObjEntity* hurtCharacter = m_world.Make("trigger_hurt", {{"hurt", "10"}});
    cObjTriggerHit::OnCollision(hurtCharacter, character);
    m_world.Frame();
    EXPECT_FLOAT_EQ(character->m_health, health - 10.0f);

    // The activator recorded before a wait is gone when the wait ends: nobody is hurt.
    cObjTriggerHurt* delayed = m_world.MakeAs<cObjTriggerHurt>(
        "trigger_hurt", {{"hurt", "10"}, {"wait before trigger", "1"}});
    cObjEntity* other = m_world.Make("obj_character", {});
    cObjTriggerHit::OnCollision(delayed, other);
    m_world.Frame();
    // Removed while the 1 s wait is running, so the remembered activator must turn into null and
    // not remain a pointer to a deleted entity.
    m_world.m_manager.RemoveEntity2(other, 1);
    RunUntil(cWorld::s_time + 2.0);
    EXPECT_EQ(delayed->GetActivator(), nullptr);
}

TEST_F(Triggers, ElevatorHandsTheButtonsFloorOn)
{
    cTestTarget* lift = Target("lift");
    cObjEntity* elevator = m_world.Make("trigger_elevator", {{"target", "lift"}});
    cObjEntity* button = m_world.Make("test_target", {{"used object", "floor2"}});
    // The mode passes through unchanged, the button's "used object" value ends up as the lift's
    // target, and the elevator itself is named as the activator.
    elevator->Use(3, button);
    ASSERT_EQ(lift->m_uses.size(), 1u);
    EXPECT_EQ(lift->m_uses[0].m_mode, 3);
    EXPECT_EQ(lift->m_uses[0].m_activator, elevator);
    ASSERT_NE(lift->m_target, nullptr);
    EXPECT_STREQ(lift->m_target, "floor2");
    // With no activator there is no floor to hand on, so the lift is not used at all.
    elevator->Use(1, nullptr);
    EXPECT_EQ(lift->m_uses.size(), 1u);
}

TEST_F(Triggers, AutoAndDelayFireByThemselves)
{
    cTestTarget* door = Target("door");
    // Nobody uses this one: it starts its wait by itself when the level begins and fires at about
    // 3 s.
    m_world.Make("trigger_auto", {{"target", "door"}, {"wait before trigger", "3"}});
    RunUntil(5.0);
    ASSERT_EQ(door->m_uses.size(), 1u);
    EXPECT_NEAR(door->m_uses[0].m_time, 3.0, 1.5 * kDt);

    // Waiting for a use without a wait: one activation per use, and only the first use counts.
    cObjEntity* used = m_world.Make("trigger_auto", {{"target", "door"}, {"target_name", "go"}});
    RunUntil(6.0);
    EXPECT_EQ(door->m_uses.size(), 1u);
    used->Use(1, nullptr);
    RunUntil(7.0);
    used->Use(1, nullptr);
    EXPECT_EQ(door->m_uses.size(), 2u);

    cObjEntity* delay =
        m_world.Make("trigger_delay",
                     {{"target", "door"}, {"trigger number", "2"}, {"wait before trigger", "1"}});
    // Each round lasts 1.5 s, longer than the 1 s delay, so the delay is over before the next
    // round. The first two rounds fire and use up the trigger number of 2; the third adds nothing,
    // giving 2 + 2 = 4.
    for (int i = 0; i < 3; ++i)
    {
        delay->Use(1, nullptr);
        RunUntil(cWorld::s_time + 0.5);
        delay->Use(1, nullptr); // during the delay: ignored
        RunUntil(cWorld::s_time + 1.0);
    }
    EXPECT_EQ(door->m_uses.size(), 4u);

    // A trigger number of 0 sets no limit: three uses give three activations, 4 + 3 = 7, and the
    // trigger stays enabled.
    cObjTriggerDelay* endless = m_world.MakeAs<cObjTriggerDelay>(
        "trigger_delay", {{"target", "door"}, {"trigger number", "0"}});
    for (int i = 0; i < 3; ++i)
    {
        endless->Use(1, nullptr);
        m_world.Frame();
    }
    EXPECT_EQ(door->m_uses.size(), 7u);
    EXPECT_EQ(endless->m_bDisabled, 0);
}

TEST_F(Triggers, EndCutSceneRandomAndClock)
{
    cObjEntity* credits = m_world.Make("trigger_endcutscene", {{"target", "credits"}});
    cObjEntity* next = m_world.Make("trigger_endcutscene", {{"target", "level3"}});
    cObjEntity* empty = m_world.Make("trigger_endcutscene", {});
    // Each is used twice, yet the log holds only two calls: a trigger acts on its first use only,
    // and one without a target does nothing. The target "credits" opens a menu where another name
    // loads a level.
    for (int i = 0; i < 2; ++i)
    {
        credits->Use(1, nullptr);
        next->Use(1, nullptr);
        empty->Use(1, nullptr);
    }
    EXPECT_EQ(Calls(), (std::vector<std::string>{"menu 3", "level level3 0"}));

    // The random trigger against the same draws made here.
    cTestTarget* door = Target("door");
    for (int probability : {0, 30, 100})
    {
        door->m_uses.clear();
        cObjEntity* random = m_world.Make(
            "trigger_random",
            {{"target", "door"}, {"count", "-1"}, {"probability", std::to_string(probability)}});
        // The seed is set twice so that the loop here and the trigger draw the same numbers. This
        // holds only while the trigger draws exactly once per use and nothing else calls rand in
        // between; creating the trigger first keeps that step out of the sequence.
        srand(1234);
        int expected = 0;
        for (int i = 0; i < 2020; ++i)
            expected += rand() % 101 < probability ? 1 : 0;
        srand(1234);
        for (int i = 0; i < 2020; ++i)
            random->Use(1, nullptr);
        EXPECT_EQ(int(door->m_uses.size()), expected) << probability;
        if (probability == 100)
        {
            // About 100 of every 101 draws pass, and 2020 * 100 / 101 is 2000; the margin of 60 is
            // there for the randomness.
            EXPECT_NEAR(expected, 2000, 60);
        }
    }

    // The clock: one activation in a long frame and the rest carried over.
    door->m_uses.clear();
    cObjTriggerAlways* clock = m_world.MakeAs<cObjTriggerAlways>(
        "trigger_always", {{"target", "door"}, {"delay", "0.5"}, {"use mode", "2"}});
    // Two whole delays of 0.5 fit into 1.2, yet the target is used once, and only the remainder of
    // 0.2 stays in the timer.
    clock->Update(1.2f);
    EXPECT_EQ(door->m_uses.size(), 1u);
    EXPECT_NEAR(clock->m_fTimer, 0.2f, 1e-5f);
    EXPECT_EQ(door->m_uses[0].m_mode, 2);
    cObjTriggerAlways* zero =
        m_world.MakeAs<cObjTriggerAlways>("trigger_always", {{"target", "door"}, {"delay", "0"}});
    // A delay of 0 fires on every update, so three updates bring the total from 1 to 4.
    for (int i = 0; i < 3; ++i)
        zero->Update(kDt);
    EXPECT_EQ(door->m_uses.size(), 4u);
}

TEST(PhysicsObjectColisions, SuspendAndResumeTouchOnlyTheThreeClasses)
{
    cPhysicsObject body(0.0f, 0);
    // Resuming clears the three low bits and does not restore what they were: 5 becomes 7 when
    // suspended and 0 when resumed, while 0x100 becomes 0x107 and then 0x100 again. The negative
    // words check that the high bits stay as they are.
    for (int32_t word : {0, 0x100, -8, 5, -1})
    {
        body.m_ignoreColisions = word;
        body.SuspendColisions();
        EXPECT_EQ(body.m_ignoreColisions, word | 7);
        body.ResumeColisions();
        EXPECT_EQ(body.m_ignoreColisions, word & ~7);
    }
}
} // namespace
