// The bot's tasks on a built room: the scan turn for every draw, the burst and the wait by
// skill, the aim turn (finite for a target dead ahead or straight above), the respawn wait,
// the attack step's firing and stopping, the pick-up of an item another bot already took, and
// hint-node walks that never go to a node removed from the level.
#include "ObjectsTestSupport.h"
#include "app/GameAppFlags.h"
#include "objects/ai/ObjBot.h"
#include "objects/weapon/EntityWeapon.h"
#include "objects/weapon/ItemOptions.h"
#include "platform/Crt.h"

#include <cmath>
#include <gtest/gtest.h>
#include <set>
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
