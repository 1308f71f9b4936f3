// A bot's frame on a built level: what "aiDisable" and the respawn freeze leave running, the
// presence test that ends the frame before anything else, and two armed bots left to their own
// devices that find each other and stay finite.
#include "ObjectsTestSupport.h"
#include "objects/ObjectVars.h"
#include "objects/ai/ObjBot.h"
#include "objects/ai/ObjHintNode.h"
#include "objects/character/CharacterInternal.h"
#include "platform/Crt.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace
{
const char* const kBotLifeRoom =
    "room 0 0 0 4000 512 4000\ncontents 2 1\nno sky\nno light\nvis none\n";

struct tBotAiDisableScope
{
    tBotAiDisableScope() : m_saved(g_aiDisable) {}
    ~tBotAiDisableScope() { g_aiDisable = m_saved; }
    int m_saved;
};

bool BotFinite(const cVector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
} // namespace

// With "aiDisable" on, or the bot frozen for its respawn, it neither thinks nor steps, yet its
// character update runs; with both off the AI frame moves its sense timers on.
TEST(BotLife, AiDisableAndTheFreezeKeepTheCharacterUpdate)
{
    objtest::RegisterObjectTestClasses();
    tBotAiDisableScope scope;
    const struct
    {
        int aiDisable, disabled;
        bool thinks;
    } cases[] = {{1, 0, false}, {0, 1, false}, {0, 0, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.aiDisable) + std::to_string(c.disabled));
        objtest::cScene scene(kBotLifeRoom);
        cObjBot* bot = scene.SpawnAs<cObjBot>("obj_Bot", cVector3(20, 0, 20));
        ASSERT_NE(bot, nullptr);
        g_aiDisable = c.aiDisable;
        bot->m_bDisabled = c.disabled;
        bot->m_fSightTimer = 0.0f;
        bot->m_fStepTimer = 0.0f;
        bot->m_fSplashTimer = 1.0f;
        scene.Frame(0.1f);
        EXPECT_EQ(bot->m_bNodeListsBuilt, 1);
        EXPECT_LT(bot->m_fSplashTimer, 1.0f) << "the character update ran";
        if (c.thinks)
        {
            EXPECT_GT(bot->m_fStepTimer, 0.0f);
            EXPECT_NE(bot->m_fSightTimer, 0.0f);
        }
        else
        {
            EXPECT_EQ(bot->m_fStepTimer, 0.0f);
            EXPECT_EQ(bot->m_fSightTimer, 0.0f);
        }
        g_aiDisable = 0;
    }
}

// A bot whose presence needs a related entity that is missing (option 2), or forbids one that is
// there (option 3), removes itself in its first update and does nothing else in it; the lists are
// built before the test.
TEST(BotLife, PresenceTestEndsTheFirstFrame)
{
    objtest::RegisterObjectTestClasses();
    const struct
    {
        const char* option;
        bool relatedThere, removed;
    } cases[] = {
        {"2", false, true}, {"2", true, false}, {"3", true, true}, {"3", false, false},
        {"1", false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.option) + (c.relatedThere ? " with" : " without"));
        objtest::cScene scene(kBotLifeRoom);
        if (c.relatedThere)
        {
            ASSERT_NE(scene.Spawn("info_hintnode", cVector3(5, 0, 5), {{"target_name", "door"}}),
                      nullptr);
        }
        cObjBot* bot = scene.SpawnAs<cObjBot>(
            "obj_Bot", cVector3(20, 0, 20),
            {{"presence options", c.option}, {"related entity name", "door"}});
        ASSERT_NE(bot, nullptr);
        bot->m_fSplashTimer = 1.0f;
        bot->m_fStepTimer = 0.0f;
        // One update by hand: the scene would free a bot that removes itself.
        bot->Update(0.1f);
        EXPECT_EQ((bot->m_flags & kEntityFlagRemove) != 0, c.removed);
        EXPECT_EQ(bot->m_bNodeListsBuilt, 1);
        EXPECT_EQ(bot->m_fSplashTimer < 1.0f, !c.removed);
        EXPECT_EQ(bot->m_fStepTimer > 0.0f, !c.removed);
    }
}

// Two armed bots in one room with hint nodes, thinking on their own for twenty seconds: each
// walks, looks and takes the other as its target, and no position or angle ever stops being a
// number.
TEST(BotLife, TwoBotsFindEachOtherAndStayFinite)
{
    objtest::RegisterObjectTestClasses();
    cObjBot::SetSkillLevel(0.5f);
    srand(11);
    objtest::cScene scene(kBotLifeRoom);
    for (int i = 0; i < 6; ++i)
        ASSERT_NE(scene.Spawn("info_hintnode", cVector3(6.0f + 5.0f * i, 0, 8.0f + 4.0f * (i % 3))),
                  nullptr);
    cObjBot* a = scene.SpawnAs<cObjBot>("obj_Bot", cVector3(10, 0, 20));
    cObjBot* b = scene.SpawnAs<cObjBot>("obj_Bot", cVector3(30, 0, 20));
    ASSERT_TRUE(a && b);
    a->m_angle.Set(0, 90, 0);
    b->m_angle.Set(0, -90, 0);
    for (cObjBot* bot : {a, b})
    {
        cObjEntityItem* rifle = scene.MakeItem("test_rifle");
        ASSERT_NE(rifle, nullptr);
        bot->AddItem(rifle, 1);
        AsWeapon(rifle)->SetAmmo(200, 1);
    }
    bool targeted[2] = {false, false};
    bool schedules[2] = {false, false};
    for (int frame = 0; frame < 20 * 30; ++frame)
    {
        scene.Frame(1.0f / 30.0f);
        int k = 0;
        for (cObjBot* bot : {a, b})
        {
            ASSERT_TRUE(BotFinite(bot->m_pos)) << frame;
            ASSERT_TRUE(BotFinite(bot->m_angle)) << frame;
            if (bot->m_aiTarget == (bot == a ? b : a))
                targeted[k] = true;
            if (bot->m_pSchedule)
                schedules[k] = true;
            ++k;
        }
    }
    EXPECT_TRUE(schedules[0] && schedules[1]);
    EXPECT_TRUE(targeted[0] || targeted[1]);
    a->ClearEntities();
    b->ClearEntities();
}
