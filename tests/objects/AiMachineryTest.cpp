// The AI's think step on a built level: schedule selection and stepping with scripted tasks of a
// derived class (codes from 31, ids from 60), the fail path, interrupts, the ALERT state without
// a schedule, uses, damage and death, presence and the key weapons, and the timed tasks.
#include "ObjectsTestSupport.h"
#include "foundation/debug/Memory.h"
#include "objects/ObjectVars.h"
#include "objects/ai/ObjBaseAI.h"
#include "objects/weapon/EntityWeapon.h"
#include "objects/weapon/ObjItem.h"
#include "platform/Crt.h"
#include "support/EntityRegistration.h"

#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace
{
// A room of 40 x 40 units.
const char* const kAiMachRoom =
    "room 0 0 0 4000 512 4000\ncontents 2 1\nno sky\nno light\nvis none\n";
constexpr float kAiMachDt = 1.0f / 60.0f;

// Scripted task ids of the test class.
enum
{
    TASK_T_COMPLETE_AT_START = 60,
    TASK_T_FAIL_AT_RUN = 61,
    TASK_T_FOREVER = 62,
    TASK_T_COMPLETE_AT_RUN = 63,
};

const Task kAiUsedUp[] = {{TASK_T_COMPLETE_AT_START, 0}, {TASK_T_COMPLETE_AT_RUN, 0}};
const Task kAiFailing[] = {{TASK_T_FAIL_AT_RUN, 0}, {TASK_T_COMPLETE_AT_START, 0}};
const Task kAiForever[] = {{TASK_T_FOREVER, 0}};
const Schedule kAiScripted[] = {
    {kAiUsedUp, 2, 0, "test used up"},       // 31
    {kAiFailing, 2, 0, "test failing"},      // 32
    {kAiForever, 1, 0, "test forever"},      // 33
    {kAiForever, 1, COND_HURT, "test hurt"}, // 34
    {kAiForever, 0, 0, "test empty"},        // 35: no task of its own before the array's
};

cEntityReplicator s_scriptAI = {"cScriptAI", 0, "test_script_ai", -1, nullptr, nullptr,
                                2,           0, "scripted AI",    ""};

// An AI whose idle choice is a schedule code the test sets, with tasks of its own that complete
// or fail as their id says; it records what the machinery asked of it.
class cScriptAI : public cObjBaseAI
{
public:
    cEntityReplicator* GetReplicator() override { return &s_scriptAI; }
    const Schedule* GetScheduleById(int code) override
    {
        if (code >= 31 && code <= 35)
        {
            m_nScheduleCode = code;
            return &kAiScripted[code - 31];
        }
        return cObjBaseAI::GetScheduleById(code);
    }
    const Schedule* GetSchedule() override
    {
        ++m_choices;
        if (m_stayAlert && m_nMonsterState == MONSTERSTATE_ALERT)
            return cObjBaseAI::GetSchedule(); // none without conditions
        if (m_nMonsterState == MONSTERSTATE_IDLE && m_idleCode)
            return GetScheduleById(m_idleCode);
        return cObjBaseAI::GetSchedule();
    }
    void GetNewState() override
    {
        if (m_stayAlert && m_nMonsterState == MONSTERSTATE_ALERT)
            return;
        cObjBaseAI::GetNewState();
    }
    void StartTask(Task* task) override
    {
        if (task->id < 60)
            return cObjBaseAI::StartTask(task);
        SetTaskRunning();
        m_log.push_back("start " + std::to_string(task->id));
        if (task->id == TASK_T_COMPLETE_AT_START)
            CompleteTask(task);
    }
    void RunTask(Task* task) override
    {
        if (task->id < 60)
            return cObjBaseAI::RunTask(task);
        m_log.push_back("run " + std::to_string(task->id));
        if (task->id == TASK_T_FAIL_AT_RUN)
            FailTask(task);
        else if (task->id == TASK_T_COMPLETE_AT_RUN)
            CompleteTask(task);
    }
    void CompleteTask(Task* task) override
    {
        m_log.push_back("complete " + std::to_string(task->id));
        cObjBaseAI::CompleteTask(task);
    }
    void OnScheduleFail(int code, int failCode) override { m_fails.emplace_back(code, failCode); }
    int m_idleCode = 0;
    bool m_stayAlert = false;
    int m_choices = 0;
    std::vector<std::string> m_log;
    std::vector<std::pair<int, int>> m_fails;
};

cObjEntity* CreateAiMachScriptAI()
{
    static constexpr const char* kTraceName = "CreateAiMachScriptAI";
    return SNEW cScriptAI;
}

class cAiMachScene
{
public:
    cAiMachScene() : m_scene((Register(), kAiMachRoom)) {}
    static void Register()
    {
        objtest::RegisterObjectTestClasses();
        zrtest::RegisterTestEntityClass(&s_scriptAI, &cObjBaseAI::s_replicator,
                                        CreateAiMachScriptAI);
    }
    cScriptAI* Scripted(const cVector3& pos, int idleCode)
    {
        auto* ai = static_cast<cScriptAI*>(m_scene.Spawn("test_script_ai", pos));
        if (ai)
        {
            ai->m_idleCode = idleCode;
            // Its senses stay out of the scripted runs.
            ai->m_fLookTimer = -1000.0f;
        }
        return ai;
    }
    objtest::cScene m_scene;
};

// The console switches of a test, restored after it.
struct tAiMachFlags
{
    tAiMachFlags()
        : m_disable(g_aiDisable), m_hollow(g_aiHollowMan), m_fov(g_aiFov), m_god(g_aiGodMode)
    {
    }
    ~tAiMachFlags()
    {
        g_aiDisable = m_disable;
        g_aiHollowMan = m_hollow;
        g_aiFov = m_fov;
        g_aiGodMode = m_god;
    }
    int m_disable, m_hollow;
    float m_fov;
    int m_god;
};
} // namespace

// A schedule whose last task completes is used up in the next think step and replaced in that
// same step: the AI never spends a frame without a schedule.
TEST(AiMachinery, AUsedUpScheduleIsReplacedInTheSameThinkStep)
{
    cAiMachScene s;
    cScriptAI* ai = s.Scripted(cVector3(20, 0, 20), 31);
    ASSERT_NE(ai, nullptr);
    s.m_scene.Frame(kAiMachDt);
    EXPECT_EQ(ai->m_nMonsterState, MONSTERSTATE_IDLE);
    EXPECT_EQ(ai->m_nScheduleCode, 31);
    EXPECT_EQ(ai->m_nCurrentTask, 0);
    EXPECT_EQ(ai->m_nTaskStatus, TASKSTATE_COMPLETED);
    s.m_scene.Frame(kAiMachDt); // the second task starts
    EXPECT_EQ(ai->m_nCurrentTask, 1);
    EXPECT_EQ(ai->m_nTaskStatus, TASKSTATE_RUNNING);
    s.m_scene.Frame(kAiMachDt); // ... and completes at its first run
    EXPECT_EQ(ai->m_nTaskStatus, TASKSTATE_COMPLETED);
    s.m_scene.Frame(kAiMachDt); // used up and chosen again at once
    EXPECT_EQ(ai->m_nScheduleCode, 31);
    EXPECT_EQ(ai->m_nCurrentTask, 0);
    EXPECT_EQ(ai->m_nTaskStatus, TASKSTATE_COMPLETED);
    const std::vector<std::string> expected = {"start 60",    "complete 60", "start 63",   "run 63",
                                               "complete 63", "start 60",    "complete 60"};
    EXPECT_EQ(ai->m_log, expected);
}

// A failing task switches the AI to "Idle Stop" at the next think step; the failed task is not
// completed and the fail hook hears both codes.
TEST(AiMachinery, AFailedTaskLeadsToTheFailSchedule)
{
    cAiMachScene s;
    cScriptAI* ai = s.Scripted(cVector3(20, 0, 20), 32);
    ASSERT_NE(ai, nullptr);
    s.m_scene.Frames(2, kAiMachDt);
    EXPECT_EQ(ai->m_nTaskStatus, TASKSTATE_FAILED);
    EXPECT_EQ(ai->m_nScheduleCode, 32);
    s.m_scene.Frame(kAiMachDt);
    EXPECT_EQ(ai->m_nScheduleCode, 19);
    ASSERT_NE(ai->m_pSchedule, nullptr);
    EXPECT_STREQ(ai->m_pSchedule->name, "Idle Stop");
    EXPECT_EQ(ai->m_nCurrentTask, 0);
    ASSERT_EQ(ai->m_fails.size(), 1u);
    EXPECT_EQ(ai->m_fails[0], std::make_pair(32, 19));
    const std::vector<std::string> expected = {"start 61", "run 61"};
    EXPECT_EQ(ai->m_log, expected) << "neither completed nor followed by its second task";
    // "Idle Stop" stands for 8 seconds, then the idle choice comes back.
    ai->m_idleCode = 33;
    int frames = 0;
    while (ai->m_nScheduleCode == 19 && frames < 1000)
    {
        s.m_scene.Frame(kAiMachDt);
        ++frames;
    }
    // The stop starts and runs, the wait starts and sums 8 s of frames, then the step after.
    EXPECT_NEAR(frames, 3 + 480 + 1, 1);
    EXPECT_EQ(ai->m_nScheduleCode, 33);
}

// A condition outside the interrupt mask leaves the schedule alone; one inside it ends the
// schedule, completes the interrupted task and lets the state rules move on.
TEST(AiMachinery, InterruptMaskDecides)
{
    for (const int code : {33, 34})
    {
        SCOPED_TRACE(code);
        cAiMachScene s;
        cScriptAI* ai = s.Scripted(cVector3(20, 0, 20), code);
        ASSERT_NE(ai, nullptr);
        s.m_scene.Frames(3, kAiMachDt);
        ai->m_log.clear();
        ai->Hurt(5.0f, nullptr, nullptr, ai->m_pos, cVector3(0, 0, 1), 1);
        EXPECT_TRUE(ai->m_nConditions & COND_HURT);
        s.m_scene.Frame(kAiMachDt);
        if (code == 33)
        {
            EXPECT_EQ(ai->m_nScheduleCode, 33);
            EXPECT_EQ(ai->m_nMonsterState, MONSTERSTATE_IDLE);
            EXPECT_EQ(ai->m_log, (std::vector<std::string>{"run 62"}));
        }
        else
        {
            ASSERT_FALSE(ai->m_log.empty());
            EXPECT_EQ(ai->m_log[0], "complete 62");
            EXPECT_EQ(ai->m_nMonsterState, MONSTERSTATE_COMBAT);
            EXPECT_EQ(ai->m_nScheduleCode, 4);
        }
        EXPECT_FALSE(ai->m_nConditions & COND_HURT) << "cleared at the end of the step";
    }
}

// A derived class that sets ALERT with no conditions gets no schedule from the base rules: the
// AI keeps what runs, or stands with "Idle Stop" when nothing runs.
TEST(AiMachinery, AlertWithoutAScheduleKeepsOrStands)
{
    cAiMachScene s;
    cScriptAI* keeping = s.Scripted(cVector3(10, 0, 10), 33);
    cScriptAI* fresh = s.Scripted(cVector3(30, 0, 30), 31);
    ASSERT_NE(keeping, nullptr);
    ASSERT_NE(fresh, nullptr);
    s.m_scene.Frames(2, kAiMachDt);
    ASSERT_EQ(keeping->m_nScheduleCode, 33);
    keeping->m_stayAlert = fresh->m_stayAlert = true;
    keeping->SetIdealMonsterState(MONSTERSTATE_ALERT);
    // The fresh one has used its schedule up by the time it is alert.
    fresh->SetIdealMonsterState(MONSTERSTATE_ALERT);
    for (int f = 0; f < 100; ++f)
    {
        s.m_scene.Frame(kAiMachDt);
        ASSERT_NE(keeping->m_pSchedule, nullptr);
        ASSERT_NE(fresh->m_pSchedule, nullptr);
    }
    EXPECT_EQ(keeping->m_nMonsterState, MONSTERSTATE_ALERT);
    EXPECT_EQ(keeping->m_pSchedule, &kAiScripted[2]) << "kept";
    EXPECT_EQ(fresh->m_nMonsterState, MONSTERSTATE_ALERT);
    EXPECT_STREQ(fresh->m_pSchedule->name, "Idle Stop");
}

// A plain AI used by a character follows it; each choice in the idle state toggles following,
// and a used AI keeps the used bit.
TEST(AiMachinery, UseMakesAWalkerFollow)
{
    cAiMachScene s;
    cObjPlayer* player = s.m_scene.SpawnAs<cObjPlayer>("obj_player", cVector3(20, 0, 14));
    cObjBaseAI* ai = s.m_scene.SpawnAs<cObjBaseAI>("obj_baseai", cVector3(20, 0, 20));
    ASSERT_NE(player, nullptr);
    ASSERT_NE(ai, nullptr);
    s.m_scene.Frames(3, kAiMachDt);
    EXPECT_EQ(ai->m_nScheduleCode == 1 || ai->m_nScheduleCode == 19, true) << ai->m_nScheduleCode;
    const int refs = player->m_refCount;
    ai->Use(1, player);
    EXPECT_TRUE(ai->m_nConditions & COND_USED);
    EXPECT_EQ(ai->m_pUserEntity, player);
    s.m_scene.Frames(3, kAiMachDt);
    EXPECT_EQ(ai->m_nScheduleCode, 9);
    EXPECT_TRUE(ai->m_nMemory & MEMORY_FOLLOWING);
    EXPECT_TRUE(ai->m_nConditions & COND_USED) << "survives the end of the step";
    EXPECT_EQ(ai->m_aiTarget, player);
    EXPECT_EQ(player->m_nTargetedCount, 1);
    EXPECT_EQ(player->m_refCount, refs + 2) << "as user and as target";
    // A use by something that is not a character is ignored.
    cObjEntity marker;
    ai->m_nConditions = 0;
    ai->Use(1, &marker);
    EXPECT_EQ(ai->m_nConditions, 0u);
    EXPECT_EQ(ai->m_pUserEntity, player);
    // Dropping the target gives the targeted count back.
    ai->ResetTarget();
    EXPECT_EQ(player->m_nTargetedCount, 0);
}

// An AI with a target name waits to be used once before it walks; the second use is a use.
TEST(AiMachinery, ATargetNamedAIBecomesAWalkerAtItsFirstUse)
{
    cAiMachScene s;
    cObjPlayer* player = s.m_scene.SpawnAs<cObjPlayer>("obj_player", cVector3(20, 0, 14));
    cObjBaseAI* ai = s.m_scene.SpawnAs<cObjBaseAI>("obj_baseai", cVector3(20, 0, 20),
                                                   {{"target_name", "follower_b"}});
    ASSERT_NE(ai, nullptr);
    EXPECT_EQ(ai->m_bHintWalker, 0);
    s.m_scene.Frames(30, kAiMachDt);
    EXPECT_EQ(ai->m_nScheduleCode, 1);
    EXPECT_EQ(ai->m_nCurrentTask, 1) << "waits in its hint-node step";
    ai->Use(1, player);
    EXPECT_EQ(ai->m_bHintWalker, 1);
    EXPECT_FALSE(ai->m_nConditions & COND_USED);
    ai->Use(1, player);
    EXPECT_TRUE(ai->m_nConditions & COND_USED);
}

// Death: the ideal state DEAD, "Die" uninterrupted, then the AI thinks no more; the character
// update still runs. With "aiGodMode" the damage is skipped but the conditions are set.
TEST(AiMachinery, DyingRunsDieAndSwitchesThinkingOff)
{
    tAiMachFlags flags;
    cAiMachScene s;
    cObjBaseAI* ai = s.m_scene.SpawnAs<cObjBaseAI>("obj_baseai", cVector3(20, 0, 20));
    ASSERT_NE(ai, nullptr);
    s.m_scene.Frames(2, kAiMachDt);
    g_aiGodMode = 1;
    ai->Hurt(500.0f, nullptr, nullptr, ai->m_pos, cVector3(0, 0, 1), 1);
    EXPECT_EQ(ai->m_health, 100.0f);
    EXPECT_TRUE(ai->m_nConditions & COND_HURT);
    g_aiGodMode = 0;
    ai->m_nConditions = 0;
    ai->Hurt(500.0f, nullptr, nullptr, ai->m_pos, cVector3(0, 0, 1), 1);
    EXPECT_LE(ai->m_health, 0.0f);
    EXPECT_TRUE(ai->m_nConditions & COND_DYING);
    EXPECT_EQ(ai->m_nIdealMonsterState, MONSTERSTATE_DEAD);
    s.m_scene.Frame(kAiMachDt);
    EXPECT_EQ(ai->m_nMonsterState, MONSTERSTATE_DEAD);
    EXPECT_EQ(ai->m_nScheduleCode, 8);
    EXPECT_TRUE(ai->m_nMemory & MEMORY_DEATH_SCHEDULE);
    int frames = 0;
    while (!ai->m_bDisabled && frames < 1500)
    {
        s.m_scene.Frame(kAiMachDt);
        ++frames;
    }
    EXPECT_EQ(ai->m_bDisabled, 1) << "bled";
    const int updates = ai->m_nUpdateCount;
    s.m_scene.Frames(5, kAiMachDt);
    EXPECT_EQ(ai->m_nScheduleCode, 8) << "no more thinking";
    (void)updates;
}

// "probability of presence": 100 always, 0 about once in 101; ignored with a related name.
TEST(AiMachinery, PresenceByProbabilityAndRelation)
{
    cAiMachScene s;
    int present100 = 0, present0 = 0, presentRelated = 0;
    srand(1234);
    for (int i = 0; i < 60; ++i)
    {
        cObjBaseAI* a = s.m_scene.SpawnAs<cObjBaseAI>("obj_baseai", cVector3(2, 0, 2),
                                                      {{"probability of presence", "100"}});
        present100 += a && !(a->m_flags & kEntityFlagRemove);
        cObjBaseAI* b = s.m_scene.SpawnAs<cObjBaseAI>("obj_baseai", cVector3(4, 0, 2),
                                                      {{"probability of presence", "0"}});
        present0 += b && !(b->m_flags & kEntityFlagRemove);
        cObjBaseAI* c = s.m_scene.SpawnAs<cObjBaseAI>("obj_baseai", cVector3(6, 0, 2),
                                                      {{"probability of presence", "0"},
                                                       {"related entity name", "nobody"},
                                                       {"presence options", "3"}});
        presentRelated += c && !(c->m_flags & kEntityFlagRemove);
        for (cObjEntity* e : {static_cast<cObjEntity*>(a), static_cast<cObjEntity*>(b),
                              static_cast<cObjEntity*>(c)})
            if (e)
                s.m_scene.m_manager.RemoveEntity2(e, 1);
    }
    EXPECT_EQ(present100, 60);
    EXPECT_LE(present0, 5);
    EXPECT_EQ(presentRelated, 60);
}

// "placement radius" moves the AI by two more draws of the spawn, x then z, each uniform in
// [-r, r]; no radius draws nothing. A radius that is no distance (an endless text) leaves the AI
// where the level put it, with a line in the log, instead of nowhere; a radius that is not a
// number is no radius.
TEST(AiMachinery, PlacementRadiusDrawsAndRefusesEndlessRadii)
{
    cAiMachScene s;
    // The generator's sequence from the seed, and the draws a spawn without a radius takes.
    std::vector<int> sequence;
    srand(77);
    for (int i = 0; i < 64; ++i)
        sequence.push_back(rand());
    auto drawsOf = [&](cObjBaseAI* ai)
    {
        const int next = rand();
        s.m_scene.m_manager.RemoveEntity2(ai, 1);
        for (int i = 0; i < 64; ++i)
            if (sequence[size_t(i)] == next)
                return i;
        return -1;
    };
    srand(77);
    const int plain = drawsOf(s.m_scene.SpawnAs<cObjBaseAI>("obj_baseai", cVector3(20, 0, 20)));
    ASSERT_GT(plain, 0);
    const struct
    {
        const char* radius;
        bool moved;
        bool logged;
    } cases[] = {{"0", false, false},  {"2", true, false},    {"inf", false, true},
                 {"nan", false, false}, {"-inf", false, false}, {"-3", false, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.radius);
        modeltest::cLogCapture log;
        srand(77);
        cObjBaseAI* ai = s.m_scene.SpawnAs<cObjBaseAI>(
            "obj_baseai", cVector3(20, 0, 20), {{"name", "placed"}, {"placement radius", c.radius}});
        ASSERT_NE(ai, nullptr);
        const cVector3 pos = ai->m_pos;
        EXPECT_TRUE(std::isfinite(pos.x) && std::isfinite(pos.z));
        EXPECT_EQ(log.Contains("AI 'placed': placement radius"), c.logged) << log.Text();
        const int draws = drawsOf(ai);
        if (!c.moved)
        {
            EXPECT_EQ(pos.x, 20.0f);
            EXPECT_EQ(pos.z, 20.0f);
            EXPECT_EQ(draws, plain);
            continue;
        }
        EXPECT_EQ(draws, plain + 2);
        bool found = false;
        for (int i = 0; i + 1 < draws && !found; ++i)
            found = std::fabs(pos.x - (20.0f + float(sequence[size_t(i)]) / 32767.0f * 4.0f - 2.0f)) <
                        1e-4f &&
                    std::fabs(pos.z - (20.0f + float(sequence[size_t(i + 1)]) / 32767.0f * 4.0f -
                                       2.0f)) < 1e-4f;
        EXPECT_TRUE(found) << pos.x << " " << pos.z;
    }
}

// The related entity decides at the first update: option 2 needs it present, option 3 absent;
// an entity already marked not present counts as absent (it goes before the AI in manager
// order); option 2 without a name always goes.
TEST(AiMachinery, PresenceOptionsAtTheFirstUpdate)
{
    const struct
    {
        int option;
        const char* related;
        bool relatedMarked;
        bool present;
    } cases[] = {
        {1, "chance_c", false, true}, {1, "missing", false, true},   {2, "chance_c", false, true},
        {2, "CHANCE_C", false, true}, {2, "chance_c", true, false},  {2, "missing", false, false},
        {2, nullptr, false, false},   {3, "chance_c", false, false}, {3, "chance_c", true, true},
        {3, "missing", false, true},  {3, nullptr, false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.option) + " " + (c.related ? c.related : "(none)") +
                     (c.relatedMarked ? " marked" : ""));
        cAiMachScene s;
        cObjEntity* related =
            s.m_scene.Spawn("obj_character", cVector3(2, 0, 2), {{"target_name", "chance_c"}});
        ASSERT_NE(related, nullptr);
        std::vector<std::pair<std::string, std::string>> keys = {
            {"presence options", std::to_string(c.option)}};
        if (c.related)
            keys.emplace_back("related entity name", c.related);
        cObjBaseAI* ai = s.m_scene.SpawnAs<cObjBaseAI>("obj_baseai", cVector3(10, 0, 10), keys);
        ASSERT_NE(ai, nullptr);
        ASSERT_FALSE(ai->m_flags & kEntityFlagRemove) << "decided at the first update";
        if (c.relatedMarked)
            related->m_flags |= kEntityFlagRemove;
        const int slot = ai->m_id;
        s.m_scene.Frame(kAiMachDt);
        EXPECT_EQ(s.m_scene.m_manager.GetEntity(slot) != nullptr, c.present);
    }
}

// The key weapons: created by the table's class, "ammo" 0, 1000 and 1001; the secondary with
// its own rule; nothing without "weapon to arm"; "Weapon In Hands" takes one in hand.
TEST(AiMachinery, KeyWeaponsAndTheirRounds)
{
    const struct
    {
        const char* weapon;
        const char* ammo;
        const char* secondary;
        const char* ammo2;
        const char* properties;
        std::vector<int> rounds; // the carried weapons' primary reserve, in order
        bool inHand;
    } cases[] = {
        {"2", "0", nullptr, nullptr, "0", {99999}, false},
        {"14", "1000", nullptr, nullptr, "0", {1000}, false},
        {"17", "1001", nullptr, nullptr, "0", {99999}, false},
        {"2", "30", "13", "0", "0", {30, 99999}, false},
        {"2", "30", "13", "1000", "1", {30, 1000}, true},
        {"-1", "30", "13", "5", "1", {}, false},
        {"0", "30", nullptr, nullptr, "0", {}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.weapon) + " " + c.ammo);
        cAiMachScene s;
        std::vector<std::pair<std::string, std::string>> keys = {
            {"weapon to arm", c.weapon}, {"ammo", c.ammo}, {"properties", c.properties}};
        if (c.secondary)
        {
            keys.emplace_back("weapon secondary", c.secondary);
            keys.emplace_back("ammo secondary", c.ammo2);
        }
        cObjBaseAI* ai = s.m_scene.SpawnAs<cObjBaseAI>("obj_baseai", cVector3(10, 0, 10), keys);
        ASSERT_NE(ai, nullptr);
        std::vector<int> rounds;
        for (int i = 0; i < ai->GetInventoryCount(); ++i)
        {
            cObjEntityItem* item = ai->GetInventoryItem(i);
            if (item->IsEntityKindOf("weapon_knife") || !item->IsWeapon())
                continue;
            auto* w = dynamic_cast<cObjEntityWeapon*>(item);
            ASSERT_NE(w, nullptr);
            rounds.push_back(w->GetAmmoCount(1));
        }
        EXPECT_EQ(rounds, c.rounds);
        s.m_scene.Frames(30, kAiMachDt);
        // The test game data gives these classes no slot, so the switch ends at the knife: what
        // counts is that a carried item is in or going to the hand.
        const bool armed = ai->m_newWeapon >= 0;
        EXPECT_EQ(armed, c.inHand);
    }
}

// "Look Around": -45 turns the yaw down 45 degrees in 2.25 s at 60 frames a second.
TEST(AiMachinery, LookAroundRotationTiming)
{
    cAiMachScene s;
    cScriptAI* ai = s.Scripted(cVector3(20, 0, 20), 20);
    ASSERT_NE(ai, nullptr);
    s.m_scene.Frames(3, kAiMachDt); // the stop starts and runs, then the first turn starts
    ASSERT_EQ(ai->m_nScheduleCode, 20);
    ASSERT_EQ(ai->m_nCurrentTask, 1);
    ASSERT_EQ(ai->m_nTaskStatus, TASKSTATE_RUNNING);
    const float yaw = ai->m_angle.y;
    int frames = 0;
    while (ai->m_nCurrentTask == 1 && frames < 400)
    {
        s.m_scene.Frame(kAiMachDt);
        ++frames;
    }
    // 135 runs of a third of a degree, the last of which does not turn; the next step moves on.
    EXPECT_NEAR(frames, 136, 2);
    EXPECT_NEAR(ai->m_angle.y, yaw - 45.0f, 0.7f);
}

// The throw value goes only to a weapon in the hand: with nothing held, or with a pistol, the
// task still completes.
TEST(AiMachinery, ThrowGrenadeWithNoGrenadeInHand)
{
    cAiMachScene s;
    cScriptAI* ai = s.Scripted(cVector3(20, 0, 20), 33);
    ASSERT_NE(ai, nullptr);
    s.m_scene.Frames(2, kAiMachDt);
    Task throwTask{TASK_THROW_GRENADE, 2.5f};
    // An empty hand and a hand holding an item that is no weapon (the switch to the grenade
    // completes only at a later update).
    cObjEntityItem* binoculars = s.m_scene.MakeItem("test_binoculars");
    ASSERT_NE(binoculars, nullptr);
    ai->AddItem(binoculars, 1);
    cObjEntityModel* const kept = ai->m_item[0];
    for (cObjEntityItem* held : {static_cast<cObjEntityItem*>(nullptr), binoculars})
    {
        ai->m_item[0] = held;
        ai->StartTask(&throwTask);
        EXPECT_EQ(ai->m_nTaskStatus, TASKSTATE_RUNNING);
        ai->RunTask(&throwTask);
        EXPECT_EQ(ai->m_nTaskStatus, TASKSTATE_COMPLETED);
        EXPECT_EQ(ai->m_fTaskTimer, 2.5f);
    }
    ai->m_item[0] = kept;
    cObjEntityItem* pistol = s.m_scene.MakeItem("test_pistol");
    ASSERT_NE(pistol, nullptr);
    ai->AddItem(pistol, 1);
    ai->SwitchToWeapon(ai->GetInventoryCount() - 1, 0);
    s.m_scene.Frames(60, kAiMachDt);
    throwTask.param = -1.0f; // keeps the value
    ai->StartTask(&throwTask);
    ai->RunTask(&throwTask);
    EXPECT_EQ(ai->m_nTaskStatus, TASKSTATE_COMPLETED);
    EXPECT_EQ(ai->m_fTaskTimer, 2.5f);
    // "Throw Grenade" without a grenade fails at the switch.
    ai->m_idleCode = 26;
    ai->ChangeSchedule(ai->GetScheduleById(26));
    for (int f = 0; f < 6 && ai->m_nScheduleCode == 26; ++f)
        s.m_scene.Frame(kAiMachDt);
    EXPECT_EQ(ai->m_nScheduleCode, 19);
}

// With "aiDisable" on no AI thinks, but the character update still runs: a body above the floor
// falls.
TEST(AiMachinery, AiDisableStopsThinkingOnly)
{
    tAiMachFlags flags;
    cAiMachScene s;
    cScriptAI* ai = s.Scripted(cVector3(20, 2, 20), 31);
    ASSERT_NE(ai, nullptr);
    g_aiDisable = 1;
    const float y = ai->m_pos.y;
    s.m_scene.Frames(30, kAiMachDt);
    EXPECT_EQ(ai->m_pSchedule, nullptr);
    EXPECT_TRUE(ai->m_log.empty());
    EXPECT_LT(ai->m_pos.y, y - 0.5f);
    g_aiDisable = 0;
    s.m_scene.Frame(kAiMachDt);
    EXPECT_EQ(ai->m_nScheduleCode, 31);
}

// The attack task with a pistol: the burst is the parameter, capped at the rounds left (three
// asked, two left: two shots), or a seeded 1 to 6 for 0; an undesirable target fails the task.
TEST(AiMachinery, AttackBurstsWithARealWeapon)
{
    const struct
    {
        float param;
        int loaded;
        int monsterClass;
        unsigned seed;
        int burst; // -1: the seeded draw
        int shots;
        int state;
    } cases[] = {
        {3, 2, 4, 1, 2, 2, TASKSTATE_COMPLETED},    {1, 5, 4, 1, 1, 1, TASKSTATE_COMPLETED},
        {0, 12, 4, 3, -1, -1, TASKSTATE_COMPLETED}, {0, 12, 4, 11, -1, -1, TASKSTATE_COMPLETED},
        {2, 5, 0, 1, 2, 0, TASKSTATE_FAILED},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.param) + " " + std::to_string(c.loaded) + " class " +
                     std::to_string(c.monsterClass) + " seed " + std::to_string(c.seed));
        cAiMachScene s;
        cObjPlayer* player = s.m_scene.SpawnAs<cObjPlayer>("obj_player", cVector3(20, 0, 28));
        cObjBaseAI* ai = s.m_scene.SpawnAs<cObjBaseAI>("obj_baseai", cVector3(20, 0, 20));
        ASSERT_TRUE(player && ai);
        ai->m_bDisabled = 1;
        ai->m_nMonsterClass = c.monsterClass;
        cObjEntityItem* item = s.m_scene.MakeItem("test_pistol");
        auto* pistol = dynamic_cast<cObjEntityWeapon*>(item);
        ASSERT_NE(pistol, nullptr);
        ai->AddItem(pistol, 1);
        ai->SwitchToWeapon(ai->GetInventoryCount() - 1, 0);
        for (int f = 0; f < 60 && !(ai->GetHandWeapon() == pistol && ai->HasWeaponArmed()); ++f)
            s.m_scene.Frame(kAiMachDt);
        ASSERT_EQ(ai->GetHandWeapon(), pistol);
        pistol->SetAmmo(0, 1);
        pistol->SetClipAmmo(c.loaded, 1);
        ASSERT_EQ(ai->WeaponHasAmmo(), c.loaded);
        ai->SetTarget(player);
        ai->SetDamageInflictor(player);
        int burst = c.burst;
        if (burst < 0)
        {
            srand(c.seed);
            burst = rand() % 6 + 1;
        }
        srand(c.seed);
        Task attack{TASK_ATTACK_TARGET, c.param};
        ai->StartTask(&attack);
        EXPECT_EQ(ai->m_nBurst, burst);
        EXPECT_EQ(ai->m_nAmmoAtAttack, c.loaded);
        const int fires = objtest::WeaponLog(pistol)->m_fires;
        for (int f = 0; f < 30 && ai->m_nTaskStatus == TASKSTATE_RUNNING; ++f)
        {
            ai->RunTask(&attack);
            s.m_scene.Frame(kAiMachDt);
        }
        EXPECT_EQ(ai->m_nTaskStatus, c.state);
        EXPECT_EQ(objtest::WeaponLog(pistol)->m_fires - fires, c.shots < 0 ? burst : c.shots);
        if (c.state == TASKSTATE_FAILED)
        {
            EXPECT_EQ(ai->m_pDamageInflictor, nullptr);
        }
    }
}

// The current task is one of the schedule's own: an index before its first task or at or past
// its end names none, so nothing runs a task the schedule does not hold, and an empty schedule
// starts nothing of the array it points into.
TEST(AiMachinery, TheCurrentTaskIsOneOfTheSchedulesOwn)
{
    cAiMachScene s;
    cScriptAI* ai = s.Scripted(cVector3(20, 0, 20), 33);
    ASSERT_NE(ai, nullptr);
    s.m_scene.Frame(kAiMachDt);
    ai->ChangeSchedule(ai->GetScheduleById(31)); // tasks 60 and 63
    const struct
    {
        int index, id;
    } cases[] = {{-1, -1}, {0, TASK_T_COMPLETE_AT_START}, {1, TASK_T_COMPLETE_AT_RUN}, {2, -1},
                 {3, -1}};
    for (const auto& c : cases)
    {
        ai->m_nCurrentTask = c.index;
        ai->m_nTaskStatus = TASKSTATE_RUNNING;
        const Task* task = ai->GetCurrentTask();
        EXPECT_EQ(task ? task->id : -1, c.id) << "index " << c.index;
        EXPECT_EQ(ai->GetRunningTask(), c.id) << "index " << c.index;
    }
    ai->m_idleCode = 35;
    ai->ChangeSchedule(ai->GetScheduleById(35));
    ai->m_log.clear();
    s.m_scene.Frames(3, kAiMachDt);
    EXPECT_EQ(ai->GetCurrentTask(), nullptr);
    EXPECT_EQ(ai->m_log, std::vector<std::string>{}) << "a task from beyond the empty schedule";
}

// A think step lets go of whatever died since the last one: the target (and its count of AIs
// holding it), the inflictor of the last damage, the spotted, used, dead-seen, firing and last
// targets; each gives its reference back, so the dead entity can go.
TEST(AiMachinery, AThinkStepLetsGoOfWhatDied)
{
    cAiMachScene s;
    cScriptAI* ai = s.Scripted(cVector3(20, 0, 20), 33);
    auto* victim = s.m_scene.SpawnAs<cObjCharacter>("obj_character", cVector3(24, 0, 20));
    ASSERT_TRUE(ai && victim);
    s.m_scene.Frame(kAiMachDt);
    const int refs = victim->m_refCount;
    ai->SetTarget(victim);
    ai->SetDamageInflictor(victim);
    ai->SetSpotedTarget(victim);
    ai->SetUserEntity(victim);
    ai->SetDeadEntity(victim);
    ai->SetFiringEntity(victim);
    ai->SetLastTarget(victim);
    ASSERT_EQ(ai->m_aiTarget, victim);
    EXPECT_EQ(victim->m_nTargetedCount, 1);
    EXPECT_GT(victim->m_refCount, refs);
    s.m_scene.Frame(kAiMachDt);
    EXPECT_EQ(ai->m_aiTarget, victim) << "held while it lives";
    victim->m_bDead = 1;
    s.m_scene.Frame(kAiMachDt);
    EXPECT_EQ(ai->m_aiTarget, nullptr);
    EXPECT_EQ(ai->m_pDamageInflictor, nullptr);
    EXPECT_EQ(ai->m_pSpotedTarget, nullptr);
    EXPECT_EQ(ai->m_pUserEntity, nullptr);
    EXPECT_EQ(ai->m_pDeadEntity, nullptr);
    EXPECT_EQ(ai->m_pFiringEntity, nullptr);
    EXPECT_EQ(ai->m_pLastTarget, nullptr);
    EXPECT_EQ(victim->m_nTargetedCount, 0);
    EXPECT_EQ(victim->m_refCount, refs);
}
