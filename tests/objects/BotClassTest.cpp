// The bot class itself: its descriptor and registration, the order of the operations it adds,
// its values after construction, and the one skill of all bots.
#include "ObjectsTestSupport.h"
#include "entity/EntityReplicator.h"
#include "objects/ai/ObjBot.h"
#include "platform/Crt.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

namespace
{
// The vtable byte offset of a virtual member function (the Itanium ABI stores offset + 1 in the
// pointer of a virtual one).
template <class F> std::ptrdiff_t SlotOf(F f)
{
    static_assert(sizeof(F) == 2 * sizeof(std::ptrdiff_t));
    std::ptrdiff_t words[2];
    std::memcpy(words, &f, sizeof words);
    return words[0] - 1;
}
} // namespace

// "obj_Bot" is the game's bot, on the AI base, with its editor values and key list.
TEST(BotClass, DescriptorAndRegistration)
{
    objtest::RegisterObjectTestClasses();
    RegisterEntityClasses();
    const cEntityReplicator& r = cObjBot::s_replicator;
    EXPECT_STREQ(r.m_className, "cObjBot");
    EXPECT_STREQ(r.m_scriptName, "obj_Bot");
    EXPECT_EQ(r.m_flags, 2);
    EXPECT_EQ(r.m_parent, &cObjBaseAI::s_replicator);
    EXPECT_EQ(r.m_factory, &CreatecObjBot);
    EXPECT_EQ(r.m_editorColor, 0xFF0000u);
    EXPECT_STREQ(r.m_description, "Bot AI");
    EXPECT_STREQ(r.m_editorKeys,
                 "model,health,placement radius,presence options,probability of presence,related "
                 "entity name,target,target_name,weapon to arm,ammo,use when die,flashlight,"
                 "properties");
    const float box[6] = {1.2f, 3.6f, 1.2f, -1.2f, -3.6f, -1.2f};
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(cObjBot::s_classKeys.m_box[i], box[i]) << i;
    EXPECT_EQ(cObjBot::s_classKeys.m_parent, &cObjBaseAI::s_classKeys);
    std::unique_ptr<cObjEntity> made(r.CreateObject());
    ASSERT_NE(made, nullptr);
    EXPECT_NE(dynamic_cast<cObjBot*>(made.get()), nullptr);
    EXPECT_TRUE(made->IsEntityKindOf("obj_baseai"));
    EXPECT_TRUE(made->IsEntityKindOf("obj_character"));
}

// The operations the bot adds follow the AI base's, group after group in their order: one from
// each group, and the first and last of the task operations.
TEST(BotClass, SlotOrderOfTheAddedOperations)
{
    const std::ptrdiff_t slots[] = {
        SlotOf(&cObjBaseAI::StartTaskAvoidExplosion), // the AI base's last
        SlotOf(&cObjBot::BuildUnvisitedHintnodesList),
        SlotOf(&cObjBot::EraseUnvisitedHintNodesList),
        SlotOf(&cObjBot::UpdateTargetOrientation),
        SlotOf(&cObjBot::SelectBestWalkMode),
        SlotOf(&cObjBot::InitZones),
        SlotOf(&cObjBot::ClearPotentialTarget),
        SlotOf(&cObjBot::SetKillTarget),
        SlotOf(&cObjBot::TargetIsValid),
        SlotOf(&cObjBot::Cover),
        SlotOf(&cObjBot::SetTeam),
        SlotOf(&cObjBot::GetTeam),
        SlotOf(&cObjBot::SetCadaverTarget),
        SlotOf(&cObjBot::IsGrenadeValid),
        SlotOf(&cObjBot::ClearProjectileTarget),
        SlotOf(&cObjBot::GetFiringRange),
        SlotOf(&cObjBot::IsBetterCadaverTarget),
        SlotOf(&cObjBot::IsBetterTarget),
        SlotOf(&cObjBot::IsBetterWeaponSideArmTarget),
        SlotOf(&cObjBot::SelectTargets),
        SlotOf(&cObjBot::AutoChangeWeapon),
        SlotOf(&cObjBot::GetIntoEffectiveFiringPosition),
        SlotOf(&cObjBot::TestCriticalEvents),
        SlotOf(&cObjBot::Look1),
        SlotOf(&cObjBot::EraseObjectives),
        SlotOf(&cObjBot::LookForAmmoAndEnemy),
        SlotOf(&cObjBot::GetWeaponInHand),
        SlotOf(&cObjBot::ResetAnimation),
        SlotOf(&cObjBot::GetMoveType),
        SlotOf(&cObjBot::IsReadyToRespawn),
        SlotOf(&cObjBot::SetMultiplayerSkin),
        SlotOf(&cObjBot::PlayStepSound),
        SlotOf(static_cast<int (cObjBot::*)(cObjEntity*)>(&cObjBot::IsInVisibilityCone)),
        SlotOf(&cObjBot::DoAditionalMoves),
        SlotOf(&cObjBot::AvoidProjectile),
        SlotOf(&cObjBot::CanListen),
        SlotOf(&cObjBot::FireWeapon),
        SlotOf(&cObjBot::GetCurrentSchedule),
        SlotOf(&cObjBot::EndSchedule),
        SlotOf(&cObjBot::StrafeArroundAttacker),
        SlotOf(&cObjBot::MakeWayToTarget),
        SlotOf(&cObjBot::ClearEntities),
        SlotOf(&cObjBot::StartTaskBotFollowAndShootEnemy),
        SlotOf(&cObjBot::StartTaskBotAimTarget),
        SlotOf(&cObjBot::RunTaskBotFollowEnemy),
        SlotOf(&cObjBot::RunTaskBotAimTarget),
    };
    for (size_t i = 1; i < std::size(slots); ++i)
        EXPECT_EQ(slots[i] - slots[i - 1] > 0, true) << "operation " << i;
    // The overrides take no slot of their own: the bot's first operation follows the base's last.
    EXPECT_EQ(slots[1] - slots[0], std::ptrdiff_t(sizeof(void*)));
    // So do the agent bot's overrides: they answer through the bot's slots.
    EXPECT_EQ(SlotOf(&cObjBot::IsDesirableTarget), SlotOf(&cObjBaseAI::IsDesirableTarget));
    EXPECT_EQ(SlotOf(&cObjBot::GoToDestination), SlotOf(&cObjBaseAI::GoToDestination));
}

// The values a new bot holds, and the three timers it draws, in order, from the game's generator.
TEST(BotClass, ConstructionValuesAndTimerDraws)
{
    // The AI base's constructor draws its own first: a base AI made from the same seed leaves
    // the generator where the bot's own draws start.
    srand(1234);
    delete new cObjBaseAI;
    const float r1 = float(rand()) / 32767.0f, r2 = float(rand()) / 32767.0f,
                r3 = float(rand()) / 32767.0f;
    srand(1234);
    std::unique_ptr<cObjBot> bot(new cObjBot);
    EXPECT_FLOAT_EQ(bot->m_fHearingTimer, 0.2f * r1);
    EXPECT_FLOAT_EQ(bot->m_fSightTimer, 0.3f * r2);
    EXPECT_FLOAT_EQ(bot->m_fSenseDelay, 0.05f * r3);
    EXPECT_EQ(bot->m_nMonsterClass, 6);
    EXPECT_FLOAT_EQ(bot->m_health, 100.0f);
    EXPECT_EQ(bot->m_bPathDriven, 0);
    EXPECT_EQ(bot->m_bTouchPick, 1);
    EXPECT_EQ(bot->m_nPainLoopsMin, 1);
    EXPECT_EQ(bot->m_nPainLoopsMax, 2);
    EXPECT_FLOAT_EQ(bot->m_fDestinationRadius, 1.0f);
    EXPECT_EQ(bot->m_pDestination, nullptr);
    EXPECT_EQ(bot->m_team, -1);
    EXPECT_EQ(bot->m_lastStepVariant, -1);
    for (const auto& group : bot->m_stepSounds)
        for (int32_t index : group)
            EXPECT_EQ(index, -1);
    EXPECT_STREQ(bot->m_szSkin, "");
    ASSERT_NE(bot->m_objectives, nullptr);
    for (int i = 0; i < cObjBot::kMaxObjectives; ++i)
        EXPECT_EQ(bot->m_objectives[i], nullptr);
    EXPECT_EQ(bot->m_nObjectives, 0);
    EXPECT_EQ(bot->IsReadyToRespawn(), 0);
    bot->m_bNeedRespawn = 1;
    EXPECT_EQ(bot->IsReadyToRespawn(), 1);
    bot->SetTeam(3);
    EXPECT_EQ(bot->GetTeam(), 3);
}

// The skill is clamped to [0, 1], and a value that is not a number stores 0.
TEST(BotClass, SkillIsClampedAndNaNStoresZero)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        float in, out;
    } cases[] = {{-3.0f, 0.0f}, {7.0f, 1.0f}, {0.25f, 0.25f}, {nan, 0.0f},
                 {-inf, 0.0f},  {inf, 1.0f},  {3e38f, 1.0f},  {1.0f, 1.0f}};
    for (const auto& c : cases)
    {
        cObjBot::SetSkillLevel(0.5f);
        cObjBot::SetSkillLevel(c.in);
        EXPECT_FLOAT_EQ(cObjBot::GetSkillLevel(), c.out) << c.in;
    }
    cObjBot::SetSkillLevel(0.5f);
}
