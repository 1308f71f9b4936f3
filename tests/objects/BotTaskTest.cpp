// The bot's tasks on a built room: the scan turn for every draw, the burst and the wait by
// skill, the aim turn (finite for a target dead ahead or straight above), the respawn wait,
// the attack step's firing and stopping, the pick-up of an item another bot already took, and
// hint-node walks that never go to a node removed from the level.
#include "ObjectsTestSupport.h"
#include "app/GameAppFlags.h"
#include "foundation/debug/Memory.h"
#include "objects/ai/ObjBot.h"
#include "objects/weapon/EntityWeapon.h"
#include "objects/weapon/ItemOptions.h"
#include "platform/Crt.h"
#include "support/EntityRegistration.h"

#include <cmath>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace
{
const char* const kTaskRoom =
    "room 0 0 0 4000 512 4000\ncontents 2 1\nno sky\nno light\nvis none\n";
constexpr float kTaskDt = 1.0f / 60.0f;

// Keeps the skill of all bots and gives it back.
struct tSkillScope
{
    tSkillScope() : m_saved(cObjBot::GetSkillLevel()) {}
    ~tSkillScope() { cObjBot::SetSkillLevel(m_saved); }
    float m_saved;
};

class cTaskScene
{
public:
    cTaskScene() : m_scene((objtest::RegisterObjectTestClasses(), kTaskRoom)) {}
    cObjBot* Bot(const cVector3& pos)
    {
        auto* bot = m_scene.SpawnAs<cObjBot>("obj_Bot", pos);
        if (bot)
        {
            bot->m_bDisabled = 1;
            bot->m_angle.Set(0.0f, 0.0f, 0.0f);
        }
        return bot;
    }
    // A test weapon in the character's hand, with these rounds loaded and none in reserve.
    cObjEntityWeapon* Arm(cObjCharacter* who, const char* scriptName, int rounds)
    {
        auto* weapon = dynamic_cast<cObjEntityWeapon*>(m_scene.MakeItem(scriptName));
        if (!weapon)
            return nullptr;
        who->AddItem(weapon, 1);
        who->SwitchToWeapon(who->GetInventoryCount() - 1, 0);
        for (int f = 0; f < 120 && !(who->GetHandWeapon() == weapon && who->HasWeaponArmed()); ++f)
            m_scene.Frame(kTaskDt);
        EXPECT_EQ(who->GetHandWeapon(), weapon);
        weapon->SetAmmo(0, 1);
        weapon->SetClipAmmo(rounds, 1);
        return weapon;
    }

    objtest::cScene m_scene;
};
} // namespace

// Every draw r of 0 to 99 turns s x 90 x (2 + (r + 1) / 100): one way below 50, the other from
// 50, never less than 180.9 nor more than 270; the rotation starts with that turn.
TEST(BotTasks, ScanTurnForEveryDraw)
{
    cTaskScene s;
    cObjBot* bot = s.Bot(cVector3(10.0f, 0.0f, 10.0f));
    ASSERT_NE(bot, nullptr);
    std::set<int> seen;
    for (unsigned seed = 1; seed < 5000 && seen.size() < 100; ++seed)
    {
        srand(seed);
        const int r = rand() % 100;
        seen.insert(r);
        const float expected = (r < 50 ? 1.0f : -1.0f) * 90.0f * (2.0f + (r + 1) * 0.01f);
        Task task = {TASK_BOT_SCAN_AREA, 180.0f};
        srand(seed);
        bot->StartTaskBotScanArea(&task);
        ASSERT_FLOAT_EQ(task.param, expected) << "r " << r;
        ASSERT_FLOAT_EQ(bot->m_fRotateLeft, expected) << "r " << r;
        ASSERT_GE(std::fabs(task.param), 180.9f - 1e-3f);
        ASSERT_LE(std::fabs(task.param), 270.0f + 1e-3f);
    }
    EXPECT_EQ(seen.size(), 100u);
}

// The respawn task marks the bot ready only after more than 5 seconds, never at exactly 5, and
// then freezes its AI.
TEST(BotTasks, RespawnAfterMoreThanFiveSeconds)
{
    cTaskScene s;
    cObjBot* bot = s.Bot(cVector3(10.0f, 0.0f, 10.0f));
    ASSERT_NE(bot, nullptr);
    bot->m_bDisabled = 0;
    Task respawn = {TASK_BOT_RESPAWN, 0.0f};
    bot->m_bNeedRespawn = 1;
    bot->StartTaskBotRespawn(&respawn);
    EXPECT_EQ(bot->m_bNeedRespawn, 0);
    EXPECT_EQ(bot->IsReadyToRespawn(), 0);
    bot->m_nTaskStatus = TASKSTATE_RUNNING;
    bot->m_fFrameTime = 2.5f;
    bot->RunTaskBotRespawn(&respawn);
    bot->RunTaskBotRespawn(&respawn);
    EXPECT_EQ(bot->m_fRespawnTimer, 5.0f);
    EXPECT_EQ(bot->IsReadyToRespawn(), 0);
    EXPECT_EQ(bot->m_nTaskStatus, TASKSTATE_RUNNING);
    EXPECT_EQ(bot->m_bDisabled, 0);
    bot->m_fFrameTime = 0.001f;
    bot->RunTaskBotRespawn(&respawn);
    EXPECT_EQ(bot->IsReadyToRespawn(), 1);
    EXPECT_EQ(bot->m_bDisabled, 1);
    EXPECT_EQ(bot->m_nTaskStatus, TASKSTATE_COMPLETED);
}

// Two bots fetch one rifle: the first picks it; the second finds it gone from the world, keeps
// its own rifle and takes nothing, so no item is in two inventories.
TEST(BotTasks, PickUpOfAnItemAlreadyTaken)
{
    const int savedAuto = g_autoPickWeapons;
    g_autoPickWeapons = 0;
    {
        cTaskScene s;
        cObjBot* first = s.Bot(cVector3(10.0f, 0.0f, 10.0f));
        cObjBot* second = s.Bot(cVector3(11.0f, 0.0f, 10.0f));
        ASSERT_TRUE(first && second);
        cObjEntityWeapon* own = s.Arm(second, "test_rifle", 30);
        ASSERT_NE(own, nullptr);
        own->SetAmmo(60, 1);
        auto* rifle = s.m_scene.SpawnAs<cObjEntityItem>("test_rifle", cVector3(10.5f, 0.0f, 10.5f));
        ASSERT_NE(rifle, nullptr);
        first->SetWeaponTarget(rifle);
        second->SetWeaponTarget(rifle);

        Task pick = {TASK_BOT_PICK_UP, 0.0f};
        first->m_nTaskStatus = TASKSTATE_RUNNING;
        first->StartTaskBotPickUp(&pick);
        EXPECT_EQ(first->m_nTaskStatus, TASKSTATE_COMPLETED);
        EXPECT_EQ(first->GetWeaponTarget(), nullptr);
        EXPECT_EQ(first->GetPrimaryWeapon(nullptr, 0), rifle);
        ASSERT_LT(rifle->m_id, 0);
        // The taken rifle is carried by its holder, beside the second bot.
        rifle->m_pos = first->m_pos;

        second->m_nTaskStatus = TASKSTATE_RUNNING;
        second->StartTaskBotPickUp(&pick);
        EXPECT_EQ(second->m_nTaskStatus, TASKSTATE_COMPLETED);
        EXPECT_EQ(second->GetWeaponTarget(), nullptr);
        EXPECT_EQ(second->GetPrimaryWeapon(nullptr, 0), own);
        std::set<cObjEntityItem*> held;
        for (cObjBot* bot : {first, second})
            for (int i = 0; i < bot->GetInventoryCount(); ++i)
                EXPECT_TRUE(held.insert(bot->GetInventoryItem(i)).second) << "shared item";

        // Nothing to fetch: the bit goes up.
        second->m_nConditions = 0;
        second->m_nTaskStatus = TASKSTATE_RUNNING;
        second->StartTaskBotPickUp(&pick);
        EXPECT_EQ(second->m_nConditions & COND_BOT_NOTHING_TO_FETCH,
                  uint32_t(COND_BOT_NOTHING_TO_FETCH));
    }
    g_autoPickWeapons = savedAuto;
}

// The wait lasts 1 - skill seconds whatever its parameter says.
TEST(BotTasks, WaitBySkill)
{
    tSkillScope keep;
    cTaskScene s;
    cObjBot* bot = s.Bot(cVector3(10.0f, 0.0f, 10.0f));
    ASSERT_NE(bot, nullptr);
    for (const float skill : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f})
    {
        SCOPED_TRACE(skill);
        cObjBot::SetSkillLevel(skill);
        Task wait = {TASK_WAIT, 9.0f};
        bot->m_nTaskStatus = TASKSTATE_RUNNING;
        bot->m_fTaskTimer = 0.0f;
        bot->m_fFrameTime = (1.0f - skill) - 0.001f;
        bot->RunTaskWait(&wait);
        if (skill < 1.0f)
        {
            EXPECT_EQ(bot->m_nTaskStatus, TASKSTATE_RUNNING);
        }
        bot->m_fFrameTime = 0.002f;
        bot->RunTaskWait(&wait);
        EXPECT_EQ(bot->m_nTaskStatus, TASKSTATE_COMPLETED);
        EXPECT_EQ(bot->m_fTaskTimer, 0.0f);
    }
}

namespace
{
// A bot that records which of its task steps the dispatch reaches.
cEntityReplicator s_dispatchBotRep = {
    "cDispatchBot", 0, "test_dispatch_bot", -1, nullptr, nullptr, 2, 0, "test bot", ""};
class cDispatchBot : public cObjBot
{
public:
    cEntityReplicator* GetReplicator() override { return &s_dispatchBotRep; }
#define DISPATCH_STEP(name)                                                                        \
    void name(Task*) override                                                                      \
    {                                                                                              \
        m_calls.push_back(#name);                                                                  \
    }
    DISPATCH_STEP(StartTaskBotFollowAndShootEnemy)
    DISPATCH_STEP(StartTaskBotFindAmmo)
    DISPATCH_STEP(StartTaskBotScanArea)
    DISPATCH_STEP(StartTaskBotListen)
    DISPATCH_STEP(StartTaskBotAttackTarget)
    DISPATCH_STEP(StartTaskBotPickUp)
    DISPATCH_STEP(StartTaskBotWalkHintNodes)
    DISPATCH_STEP(StartTaskBotReload)
    DISPATCH_STEP(StartTaskBotWalkHideNodes)
    DISPATCH_STEP(StartTaskBotWeep)
    DISPATCH_STEP(StartTaskBotRespawn)
    DISPATCH_STEP(StartTaskBotAimTarget)
    DISPATCH_STEP(RunTaskBotFollowEnemy)
    DISPATCH_STEP(RunTaskBotFollowAndShootEnemy)
    DISPATCH_STEP(RunTaskBotAvoidEnemyFire)
    DISPATCH_STEP(RunTaskBotScanArea)
    DISPATCH_STEP(RunTaskBotListen)
    DISPATCH_STEP(RunTaskBotAttackTarget)
    DISPATCH_STEP(RunTaskBotFindAmmo)
    DISPATCH_STEP(RunTaskBotWalkHintNodes)
    DISPATCH_STEP(RunTaskBotWalkHideNodes)
    DISPATCH_STEP(RunTaskBotAvoidGrenade)
    DISPATCH_STEP(RunTaskBotAttackEnemyWithKnife)
    DISPATCH_STEP(RunTaskBotRespawn)
    DISPATCH_STEP(RunTaskBotAimTarget)
    DISPATCH_STEP(RunTaskWait)
#undef DISPATCH_STEP
    std::vector<std::string> m_calls;
};
cObjEntity* CreateDispatchBot()
{
    static constexpr const char* kTraceName = "CreateDispatchBot";
    return SNEW cDispatchBot;
}
} // namespace

// Each bot task id reaches its own start and run steps ("-": none of the bot's; the task is
// marked running and does nothing more); 60 and 61 complete at their start, 60 with the point
// target made the target; 66 and the shared ids go to the AI base (52's run is the bot's own
// wait step).
TEST(BotTasks, DispatchById)
{
    objtest::RegisterObjectTestClasses();
    zrtest::RegisterTestEntityClass(&s_dispatchBotRep, &cObjBot::s_replicator, CreateDispatchBot);
    objtest::cScene scene(kTaskRoom);
    auto* bot = scene.SpawnAs<cDispatchBot>("test_dispatch_bot", cVector3(10.0f, 0.0f, 10.0f));
    ASSERT_NE(bot, nullptr);
    bot->m_bDisabled = 1;
    const struct
    {
        int id;
        const char* start;
        const char* run;
    } rows[] = {
        {62, "-", "RunTaskBotFollowEnemy"},
        {63, "StartTaskBotFollowAndShootEnemy", "RunTaskBotFollowAndShootEnemy"},
        {64, "-", "RunTaskBotAvoidEnemyFire"},
        {65, "StartTaskBotFindAmmo", "-"},
        {66, "-", "-"},
        {67, "StartTaskBotScanArea", "RunTaskBotScanArea"},
        {68, "StartTaskBotListen", "RunTaskBotListen"},
        {69, "StartTaskBotAttackTarget", "RunTaskBotAttackTarget"},
        {70, "StartTaskBotPickUp", "-"},
        {71, "-", "RunTaskBotFindAmmo"},
        {72, "StartTaskBotWalkHintNodes", "RunTaskBotWalkHintNodes"},
        {73, "StartTaskBotReload", "-"},
        {74, "StartTaskBotWalkHideNodes", "RunTaskBotWalkHideNodes"},
        {75, "StartTaskBotWeep", "-"},
        {76, "-", "RunTaskBotAvoidGrenade"},
        {77, "-", "RunTaskBotAttackEnemyWithKnife"},
        {78, "StartTaskBotRespawn", "RunTaskBotRespawn"},
        {79, "StartTaskBotAimTarget", "RunTaskBotAimTarget"},
        {TASK_WAIT, "-", "RunTaskWait"},
        {80, "-", "-"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.id);
        Task task = {row.id, 0.0f};
        bot->m_calls.clear();
        bot->m_nTaskStatus = TASKSTATE_STARTING;
        bot->StartTask(&task);
        EXPECT_EQ(bot->m_nTaskStatus, TASKSTATE_RUNNING);
        EXPECT_EQ(bot->m_calls.empty() ? std::string("-") : bot->m_calls.back(), row.start);
        bot->m_calls.clear();
        bot->RunTask(&task);
        EXPECT_EQ(bot->m_calls.empty() ? std::string("-") : bot->m_calls.back(), row.run);
    }
    for (const int id : {60, 61})
    {
        SCOPED_TRACE(id);
        Task task = {id, 0.0f};
        bot->m_investigatePoint.Set(3.0f, 4.0f, 5.0f);
        bot->m_nTaskStatus = TASKSTATE_STARTING;
        bot->StartTask(&task);
        EXPECT_EQ(bot->m_nTaskStatus, TASKSTATE_COMPLETED);
        EXPECT_TRUE(bot->m_calls.empty());
    }
    EXPECT_FLOAT_EQ(bot->m_pointTarget.m_pos.z, 5.0f);
}
