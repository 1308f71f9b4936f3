// The bot's tasks on a built room: the scan turn for every draw, the burst and the wait by
// skill, the aim turn (finite for a target dead ahead or straight above), the respawn wait,
// the attack step's firing and stopping, the pick-up of an item another bot already took, and
// hint-node walks that never go to a node removed from the level.
#include "ObjectsTestSupport.h"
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

// The burst is 5 + the whole part of 20 x skill, cut to the rounds.
TEST(BotTasks, BurstBySkill)
{
    tSkillScope keep;
    cTaskScene s;
    cObjBot* bot = s.Bot(cVector3(10.0f, 0.0f, 10.0f));
    cObjEntity* player = s.m_scene.Spawn("obj_player", cVector3(10.0f, 0.0f, 16.0f));
    ASSERT_TRUE(bot && player);
    cObjEntityWeapon* rifle = s.Arm(bot, "test_rifle", 30);
    ASSERT_NE(rifle, nullptr);
    const struct
    {
        float skill;
        int burst;
    } rows[] = {{0.0f, 5}, {0.25f, 10}, {0.5f, 15}, {0.75f, 20}, {1.0f, 25}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.skill);
        cObjBot::SetSkillLevel(row.skill);
        for (const int rounds : {30, 12})
        {
            rifle->SetClipAmmo(rounds, 1);
            bot->SetTarget(player);
            Task attack = {TASK_ATTACK_TARGET, 3.0f};
            bot->m_nTaskStatus = TASKSTATE_RUNNING;
            bot->StartTaskAttackTarget(&attack);
            EXPECT_EQ(bot->m_nTaskStatus, TASKSTATE_RUNNING);
            EXPECT_EQ(bot->m_nBurst, std::min(row.burst, rounds)) << rounds;
            EXPECT_EQ(bot->m_nAmmoAtAttack, rounds);
        }
    }
    // No rounds: the start raises the empty bit and the task keeps running; no target or no
    // weapon completes it.
    rifle->SetClipAmmo(0, 1);
    Task attack = {TASK_ATTACK_TARGET, 0.0f};
    bot->m_nConditions = 0;
    bot->m_nTaskStatus = TASKSTATE_RUNNING;
    bot->StartTaskAttackTarget(&attack);
    EXPECT_EQ(bot->m_nConditions & COND_BOT_NO_AMMO, uint32_t(COND_BOT_NO_AMMO));
    EXPECT_EQ(bot->m_nTaskStatus, TASKSTATE_RUNNING);
    bot->ResetTarget();
    bot->StartTaskAttackTarget(&attack);
    EXPECT_EQ(bot->m_nTaskStatus, TASKSTATE_COMPLETED);
}

// The aim turn is the signed angle to the target's horizontal direction: finite and within
// [-180, 180] for targets dead ahead at any distance (where the dot product of two unit vectors
// may come out a hair above 1) and 90 for one straight above; the yaw stays finite while the
// rotation runs. A target on the right turns the yaw up, one on the left down.
TEST(BotTasks, AimTurnStaysFinite)
{
    cTaskScene s;
    cObjBot* bot = s.Bot(cVector3(10.0f, 0.0f, 10.0f));
    cObjEntity* player = s.m_scene.Spawn("obj_player", cVector3(10.0f, 0.0f, 16.0f));
    ASSERT_TRUE(bot && player);
    const cVector3 home = player->m_pos;
    srand(4242);
    for (int i = 0; i < 100; ++i)
    {
        const float d = 0.5f + static_cast<float>(rand()) / 32767.0f * 40.0f;
        const float yaw = static_cast<float>(rand() % 360);
        const float r = yaw * 0.017453292f;
        bot->m_angle.Set(0.0f, yaw, 0.0f);
        player->m_pos.Set(bot->m_pos.x + std::sin(r) * d, bot->m_pos.y,
                          bot->m_pos.z + std::cos(r) * d);
        bot->SetTarget(player);
        Task aim = {TASK_BOT_AIM_TARGET, 0.0f};
        bot->StartTaskBotAimTarget(&aim);
        ASSERT_TRUE(std::isfinite(aim.param)) << d << " " << yaw;
        ASSERT_LE(std::fabs(aim.param), 180.0f);
        ASSERT_LT(std::fabs(aim.param), 1.0f) << d << " " << yaw;
    }
    // Straight above: no horizontal direction at all.
    bot->m_angle.Set(0.0f, 0.0f, 0.0f);
    player->m_pos.Set(bot->m_pos.x, bot->m_pos.y + 3.0f, bot->m_pos.z);
    bot->SetTarget(player);
    Task above = {TASK_BOT_AIM_TARGET, 0.0f};
    bot->StartTaskBotAimTarget(&above);
    EXPECT_FLOAT_EQ(above.param, 90.0f);
    bot->m_nTaskStatus = TASKSTATE_RUNNING;
    bot->m_fFrameTime = kTaskDt;
    for (int f = 0; f < 100; ++f)
    {
        bot->RunTaskBotAimTarget(&above);
        ASSERT_TRUE(std::isfinite(bot->m_angle.y));
    }
    // Right and left of a bot facing +z.
    for (const float side : {1.0f, -1.0f})
    {
        bot->m_angle.Set(0.0f, 0.0f, 0.0f);
        player->m_pos.Set(bot->m_pos.x + side * 6.0f, bot->m_pos.y, bot->m_pos.z);
        bot->SetTarget(player);
        Task aim = {TASK_BOT_AIM_TARGET, 0.0f};
        bot->StartTaskBotAimTarget(&aim);
        EXPECT_NEAR(aim.param, side * 90.0f, 1e-3f);
        // At 270 a second the quarter turn takes 20 frames of 1/60 s, then completes.
        bot->m_nTaskStatus = TASKSTATE_RUNNING;
        int frames = 0;
        while (bot->m_nTaskStatus == TASKSTATE_RUNNING && frames < 100)
        {
            bot->RunTaskBotAimTarget(&aim);
            ++frames;
        }
        EXPECT_EQ(bot->m_nTaskStatus, TASKSTATE_COMPLETED);
        EXPECT_NEAR(frames, 21, 1);
        EXPECT_NEAR(bot->m_angle.y, side * 90.0f, 270.0f * kTaskDt + 1e-3f);
    }
    player->m_pos = home;
    // No valid target: the start completes and leaves the parameter.
    bot->ResetTarget();
    Task none = {TASK_BOT_AIM_TARGET, 7.0f};
    bot->m_nTaskStatus = TASKSTATE_RUNNING;
    bot->StartTaskBotAimTarget(&none);
    EXPECT_EQ(bot->m_nTaskStatus, TASKSTATE_COMPLETED);
    EXPECT_EQ(none.param, 7.0f);
}

// The attack step fires through the weapon's own aimed fire and stops a weapon that refuses;
// the rifle (automatic) is stopped once a frame, the pistol (single shots) once more by the
// single-shot rule. An unseen target ends the task; no weapon raises the empty bit.
TEST(BotTasks, AttackStepFiresAndStops)
{
    for (const char* weaponName : {"test_rifle", "test_pistol"})
    {
        SCOPED_TRACE(weaponName);
        cTaskScene s;
        cObjBot* bot = s.Bot(cVector3(10.0f, 0.0f, 10.0f));
        cObjEntity* player = s.m_scene.Spawn("obj_player", cVector3(10.0f, 0.0f, 16.0f));
        ASSERT_TRUE(bot && player);
        cObjEntityWeapon* weapon = s.Arm(bot, weaponName, 30);
        ASSERT_NE(weapon, nullptr);
        objtest::tWeaponLog* log = objtest::WeaponLog(weapon);
        ASSERT_NE(log, nullptr);
        s.m_scene.Relink();
        bot->SetTarget(player);
        ASSERT_TRUE(bot->SeeEntity(player));
        const bool single = !(weapon->m_pri->m_burstAvailable || weapon->m_pri->m_autoAvailable);
        Task attack = {TASK_ATTACK_TARGET, 0.0f};
        bot->m_nTaskStatus = TASKSTATE_RUNNING;
        bot->m_nConditions = 0;
        const int stops = log->m_stops;
        bot->RunTaskAttackTarget(&attack);
        EXPECT_EQ(bot->m_nTaskStatus, TASKSTATE_RUNNING);
        EXPECT_EQ(log->m_stops - stops, single ? 2 : 1);
        EXPECT_EQ(bot->m_bSingleShots, single ? 1 : 0);
        // Thirty rounds: fewer than 50 in total.
        EXPECT_EQ(bot->m_nConditions & COND_BOT_LOW_AMMO, uint32_t(COND_BOT_LOW_AMMO));
        // The bot's own attack task ends on it.
        Task own = {TASK_BOT_ATTACK_TARGET, 0.0f};
        bot->RunTaskBotAttackTarget(&own);
        EXPECT_EQ(bot->m_nTaskStatus, TASKSTATE_COMPLETED);

        // Out of sight: stopped and done.
        player->m_pos.Set(10.0f, -50.0f, 16.0f);
        bot->m_nTaskStatus = TASKSTATE_RUNNING;
        bot->RunTaskAttackTarget(&attack);
        EXPECT_EQ(bot->m_nTaskStatus, TASKSTATE_COMPLETED);
    }
}

// Six walks visit six different nodes before any repeats; a node removed from the level after
// the lists were built is never walked to over 200 seeded walks.
TEST(BotTasks, HintWalksSkipRemovedNodes)
{
    cTaskScene s;
    std::vector<cObjEntity*> nodes;
    for (int i = 0; i < 6; ++i)
    {
        const float a = static_cast<float>(i) * 1.0471976f;
        nodes.push_back(s.m_scene.Spawn("info_hintnode", cVector3(20.0f + 8.0f * std::sin(a), 0.0f,
                                                                  20.0f + 8.0f * std::cos(a))));
        ASSERT_NE(nodes.back(), nullptr);
    }
    cObjBot* bot = s.Bot(cVector3(20.0f, 0.0f, 20.0f));
    ASSERT_NE(bot, nullptr);
    s.m_scene.Frame(kTaskDt); // the first update builds the lists
    ASSERT_EQ(bot->m_nHintNodes, 6);

    auto walk = [&]() -> cObjEntity*
    {
        Task task = {TASK_BOT_WALK_HINT_NODES, 0.0f};
        bot->m_nTaskStatus = TASKSTATE_RUNNING;
        bot->ClearCurrentDestination();
        bot->StartTaskBotWalkHintNodes(&task);
        return bot->m_pDestination;
    };
    srand(77);
    std::set<cObjEntity*> visited;
    for (int i = 0; i < 6; ++i)
    {
        cObjEntity* to = walk();
        ASSERT_NE(to, nullptr);
        EXPECT_TRUE(visited.insert(to).second) << "repeat at walk " << i;
    }
    // One node leaves the level (nothing holds it any more).
    bot->ClearCurrentDestination();
    const cVector3 gone = nodes[2]->m_pos;
    nodes[2]->m_flags |= kEntityFlagRemove;
    s.m_scene.Frame(kTaskDt);
    srand(78);
    int walked = 0;
    for (int i = 0; i < 200; ++i)
    {
        cObjEntity* to = walk();
        if (!to)
            continue;
        ++walked;
        const cVector3 d = VectorSubtract(to->m_pos, gone);
        ASSERT_GT(d.x * d.x + d.z * d.z, 0.01f) << "walk " << i;
    }
    EXPECT_GT(walked, 150);
    bot->ClearCurrentDestination();
}

// A follow ends within 5.5 of the enemy (between positions, strictly) and stops the bot;
// farther, with room ahead, the bot walks on toward him.
TEST(BotTasks, FollowStopsWithinFiveAndAHalf)
{
    cTaskScene s;
    cObjBot* bot = s.Bot(cVector3(10.0f, 0.0f, 10.0f));
    cObjEntity* player = s.m_scene.Spawn("obj_player", cVector3(10.0f, 0.0f, 20.0f));
    ASSERT_TRUE(bot && player);
    s.m_scene.Relink();
    const struct
    {
        float distance;
        int done;
    } rows[] = {{5.4f, 1}, {5.6f, 0}, {10.0f, 0}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.distance);
        player->m_pos.Set(10.0f, 0.0f, 10.0f + row.distance);
        bot->SetTarget(player);
        bot->Stop(1);
        Task follow = {TASK_BOT_FOLLOW_ENEMY, 0.0f};
        bot->m_nTaskStatus = TASKSTATE_RUNNING;
        bot->RunTaskBotFollowEnemy(&follow);
        EXPECT_EQ(bot->m_nTaskStatus, row.done ? TASKSTATE_COMPLETED : TASKSTATE_RUNNING);
        EXPECT_EQ((bot->m_nWalkFlags & WALK_FORWARD) != 0 || bot->m_pDestination == player,
                  row.done == 0);
        bot->ClearCurrentDestination();
    }
    // No valid target: done at once.
    bot->ResetTarget();
    Task follow = {TASK_BOT_FOLLOW_ENEMY, 0.0f};
    bot->m_nTaskStatus = TASKSTATE_RUNNING;
    bot->RunTaskBotFollowEnemy(&follow);
    EXPECT_EQ(bot->m_nTaskStatus, TASKSTATE_COMPLETED);
}

// A bot holding a weapon beside an ammunition pack picks it up and is left with neither an
// ammunition nor a weapon target; a pack out of reach (2 units) stays where it lies, and with
// the automatic pick-up on the task leaves the taking to the touch.
TEST(BotTasks, PickUpAmmunitionBeside)
{
    const int savedAuto = g_autoPickWeapons;
    for (const int autoPick : {0, 1})
    {
        SCOPED_TRACE(autoPick);
        g_autoPickWeapons = autoPick;
        cTaskScene s;
        cObjBot* bot = s.Bot(cVector3(10.0f, 0.0f, 10.0f));
        ASSERT_NE(bot, nullptr);
        ASSERT_NE(s.Arm(bot, "test_rifle", 30), nullptr);
        auto* nearPack =
            s.m_scene.SpawnAs<cObjEntityItem>("test_ammo_42", cVector3(10.5f, 0.0f, 10.5f));
        auto* farPack =
            s.m_scene.SpawnAs<cObjEntityItem>("test_ammo_42", cVector3(13.0f, 0.0f, 10.0f));
        ASSERT_TRUE(nearPack && farPack);
        for (cObjEntityItem* pack : {farPack, nearPack})
        {
            const int id = pack->m_id;
            bot->SetAmmoTarget(pack);
            Task pick = {TASK_BOT_PICK_UP, 0.0f};
            bot->m_nTaskStatus = TASKSTATE_RUNNING;
            bot->StartTaskBotPickUp(&pick);
            EXPECT_EQ(bot->m_nTaskStatus, TASKSTATE_COMPLETED);
            EXPECT_EQ(bot->GetAmmoTarget(), nullptr);
            EXPECT_EQ(bot->GetWeaponTarget(), nullptr);
            const bool taken = pack == nearPack && autoPick == 0;
            // Taken: out of the world, or emptied into the weapon and on its way out.
            EXPECT_EQ(s.m_scene.m_manager.GetEntity(id) != pack ||
                          (pack->m_flags & kEntityFlagRemove) != 0,
                      taken);
        }
    }
    g_autoPickWeapons = savedAuto;
}
