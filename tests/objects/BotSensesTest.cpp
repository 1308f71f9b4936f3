// What a bot perceives and how it judges a fight, on a built level with real bots and the object
// tests' weapons: the look and listen pacing, the cone by skill, the sight list, the target
// comparison and the aim test, the firing ranges, the weapon change and the frame's tests.
#include "ObjectsTestSupport.h"
#include "objects/ai/ObjBot.h"
#include "objects/character/CharacterInternal.h"
#include "platform/Crt.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace
{
const char* const kBotSenseRoom =
    "room 0 0 0 4000 512 4000\ncontents 2 1\nno sky\nno light\nvis none\n";

// The skill for one test, put back after it.
struct tBotSkillScope
{
    explicit tBotSkillScope(float skill) { cObjBot::SetSkillLevel(skill); }
    ~tBotSkillScope() { cObjBot::SetSkillLevel(0.5f); }
};

// A bot that thinks only when the test calls it, facing +z (yaw 0).
cObjBot* StillBot(objtest::cScene& scene, const cVector3& pos, float yaw = 0.0f)
{
    cObjBot* bot = scene.SpawnAs<cObjBot>("obj_Bot", pos);
    if (bot)
    {
        bot->m_bDisabled = 1;
        bot->m_angle.Set(0.0f, yaw, 0.0f);
    }
    return bot;
}

cVector3 BotAt(const cVector3& from, float degrees, float distance)
{
    const float r = degrees * 0.017453292f;
    return cVector3(from.x + std::sin(r) * distance, from.y, from.z + std::cos(r) * distance);
}

// Gives the bot an item of the object tests' classes with that many rounds; weapons go into
// the hand at once when asked.
cObjEntityItem* GiveBot(objtest::cScene& scene, cObjBot* bot, const char* name, int rounds)
{
    cObjEntityItem* item = scene.MakeItem(name);
    if (!item)
        return nullptr;
    bot->AddItem(item, 1);
    if (cObjEntityWeapon* w = AsWeapon(item); w && rounds >= 0)
    {
        w->SetClipAmmo(0, 1);
        w->SetAmmo(rounds, 1);
    }
    return item;
}
} // namespace

// Looking and listening wait strictly longer than 1.4 - skill + the bot's own delay; a look that
// passes zeroes its timer and marks the frame. Blindness above 0.01 s stops the look only.
TEST(BotSenses, LookAndListenPacingIsStrict)
{
    objtest::RegisterObjectTestClasses();
    objtest::cScene scene(kBotSenseRoom);
    cObjBot* bot = StillBot(scene, cVector3(20, 0, 20));
    ASSERT_NE(bot, nullptr);
    const struct
    {
        float skill, delay, timer, blind;
        int look, listen;
    } cases[] = {
        {0.5f, 0.0f, 0.9f, 0.0f, 0, 0},       {0.5f, 0.0f, 0.9001f, 0.0f, 1, 1},
        {0.5f, 0.05f, 0.94f, 0.0f, 0, 0},     {0.5f, 0.05f, 0.9501f, 0.0f, 1, 1},
        {0.0f, 0.0f, 1.4f, 0.0f, 0, 0},       {0.0f, 0.0f, 1.41f, 0.0f, 1, 1},
        {1.0f, 0.0f, 0.41f, 0.0f, 1, 1},      {1.0f, 0.0f, 0.39f, 0.0f, 0, 0},
        {0.5f, 0.0f, 2.0f, 0.02f, 0, 1},      {0.5f, 0.0f, 2.0f, 0.01f, 1, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE("skill " + std::to_string(c.skill) + " timer " + std::to_string(c.timer) +
                     " blind " + std::to_string(c.blind));
        tBotSkillScope skill(c.skill);
        bot->m_fSenseDelay = c.delay;
        bot->m_fSightTimer = bot->m_fHearingTimer = c.timer;
        bot->m_fBlindTime = c.blind;
        bot->m_bLookNow = bot->m_bListenNow = 1 - c.look;
        EXPECT_EQ(bot->CanLook(), c.look);
        EXPECT_EQ(bot->m_bLookNow, c.look);
        EXPECT_FLOAT_EQ(bot->m_fSightTimer, c.look ? 0.0f : c.timer);
        EXPECT_EQ(bot->CanListen(), c.listen);
        EXPECT_EQ(bot->m_bListenNow, c.listen);
        EXPECT_FLOAT_EQ(bot->m_fHearingTimer, c.listen ? 0.0f : c.timer);
    }
}

// The cone takes a cosine of at least 0.3 - skill against the bot's yaw alone: 72.5 degrees
// each side at skill 0, 134.4 at skill 1; the pitch does not narrow it.
TEST(BotSenses, VisibilityConeBySkill)
{
    objtest::RegisterObjectTestClasses();
    const struct
    {
        float skill, angle;
        int seen;
    } cases[] = {
        {0.0f, 0.0f, 1},    {0.0f, 72.0f, 1},   {0.0f, -72.0f, 1}, {0.0f, 73.5f, 0},
        {0.5f, 101.0f, 1},  {0.5f, 102.0f, 0},  {1.0f, 134.0f, 1}, {1.0f, -134.0f, 1},
        {1.0f, 135.0f, 0},  {1.0f, 180.0f, 0},
    };
    objtest::cScene scene(kBotSenseRoom);
    const cVector3 at(20, 0, 20);
    cObjBot* bot = StillBot(scene, at);
    ASSERT_NE(bot, nullptr);
    bot->m_angle.x = 60.0f; // looking down: only the yaw counts
    for (const auto& c : cases)
    {
        SCOPED_TRACE("skill " + std::to_string(c.skill) + " angle " + std::to_string(c.angle));
        tBotSkillScope skill(c.skill);
        cObjBot* other = StillBot(scene, BotAt(at, c.angle, 8.0f));
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(bot->IsInVisibilityCone(other), c.seen);
        other->m_flags |= kEntityFlagRemove;
        scene.Frame();
    }
}

// The sight list walks the entity table in slot order, skips the bot itself, keeps to the range
// (squared distance) and the cone, and stops at its capacity.
TEST(BotSenses, EntitiesInSightInSlotOrderUpToCapacity)
{
    objtest::RegisterObjectTestClasses();
    tBotSkillScope skill(0.0f);
    objtest::cScene scene(kBotSenseRoom);
    const cVector3 at(20, 0, 20);
    cObjBot* bot = StillBot(scene, at);
    ASSERT_NE(bot, nullptr);
    cObjBot* far = StillBot(scene, BotAt(at, 0, 21.0f));    // beyond 20 at skill 0
    cObjBot* a = StillBot(scene, BotAt(at, 10, 5.0f));
    cObjBot* behind = StillBot(scene, BotAt(at, 180, 5.0f)); // out of the cone
    cObjBot* b = StillBot(scene, BotAt(at, -20, 19.0f));
    cObjBot* c = StillBot(scene, BotAt(at, 30, 3.0f));
    ASSERT_TRUE(far && a && behind && b && c);
    scene.Frames(2);
    cObjEntity* out[8] = {};
    ASSERT_EQ(bot->GetEntitiesInSight(out, 8, 20.0f, &scene.m_tree), 3);
    EXPECT_EQ(out[0], a);
    EXPECT_EQ(out[1], b);
    EXPECT_EQ(out[2], c);
    ASSERT_EQ(bot->GetEntitiesInSight(out, 2, 20.0f, &scene.m_tree), 2);
    EXPECT_EQ(out[1], b);
    // Taking none of its own references: the counts are where they were.
    EXPECT_EQ(a->m_refCount, far->m_refCount);
}

// A look's seen list holds a reference on each entity, and the bot's clearing gives each back.
TEST(BotSenses, ClearingTheSeenListGivesEveryReferenceBack)
{
    objtest::RegisterObjectTestClasses();
    objtest::cScene scene(kBotSenseRoom);
    const cVector3 at(20, 0, 20);
    cObjBot* bot = StillBot(scene, at);
    cObjBot* other = StillBot(scene, BotAt(at, 0, 5.0f));
    ASSERT_TRUE(bot && other);
    scene.Frames(2);
    const int before = other->m_refCount;
    // As a look fills it: one reference for each entity in sight.
    bot->m_nSeenEntities =
        bot->GetEntitiesInSight(bot->m_seenEntities, cObjBot::kMaxSeen, 20.0f, &scene.m_tree);
    ASSERT_EQ(bot->m_nSeenEntities, 1);
    ASSERT_EQ(bot->m_seenEntities[0], other);
    other->AddRef();
    bot->ClearSeenEntities();
    EXPECT_EQ(bot->m_nSeenEntities, 0);
    EXPECT_EQ(bot->m_seenEntities[0], nullptr);
    EXPECT_EQ(other->m_refCount, before);
}

// The firing range is the weapon's effective range times 0.6 (knife) or 0.75 approaching, 0.75
// (knife) or 0.8 otherwise; in range is "not above", closing in is "below the wider range"
// while approaching; an empty hand has no range and is never in range.
TEST(BotSenses, FiringRangesAndTheRangeTest)
{
    objtest::RegisterObjectTestClasses();
    objtest::cScene scene(kBotSenseRoom);
    const cVector3 at(20, 0, 20);
    cObjBot* bot = StillBot(scene, at);
    ASSERT_NE(bot, nullptr);
    cObjBot* target = StillBot(scene, BotAt(at, 0, 10.0f));
    ASSERT_NE(target, nullptr);
    bot->SetTarget(target);
    EXPECT_FLOAT_EQ(bot->GetFiringRange(1), 0.0f);
    EXPECT_EQ(bot->TargetIsInEffectiveFiringRange(), 0);

    // Every character carries its knife.
    bot->SwitchToKnife();
    scene.Frames(10);
    cObjEntityWeapon* knife = bot->GetWeaponInHand();
    ASSERT_NE(knife, nullptr);
    ASSERT_TRUE(knife->IsEntityKindOf("weapon_knife"));
    const float k = knife->m_effectiveRange;
    EXPECT_FLOAT_EQ(bot->GetFiringRange(1), 0.6f * k);
    EXPECT_FLOAT_EQ(bot->GetFiringRange(0), 0.75f * k);

    cObjEntityItem* rifle = GiveBot(scene, bot, "test_rifle", 100);
    ASSERT_NE(rifle, nullptr);
    bot->SwitchToPrimary(1);
    scene.Frames(40);
    cObjEntityWeapon* gun = AsWeapon(rifle);
    ASSERT_EQ(bot->GetWeaponInHand(), gun);
    gun->m_effectiveRange = 10.0f;
    EXPECT_FLOAT_EQ(bot->GetFiringRange(1), 7.5f);
    EXPECT_FLOAT_EQ(bot->GetFiringRange(0), 8.0f);

    const struct
    {
        float distance;
        int approaching, inRange, inFlag, closing;
    } cases[] = {
        {7.0f, 1, 1, 1, 0}, {7.8f, 1, 0, 0, 1}, {8.5f, 1, 0, 0, 0},
        {7.8f, 0, 1, 1, 0}, {8.5f, 0, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.distance) + (c.approaching ? " approaching" : ""));
        target->SetPos(BotAt(at, 0, c.distance));
        target->m_pos = BotAt(at, 0, c.distance);
        bot->m_bApproaching = c.approaching;
        bot->m_bInFiringRange = bot->m_bClosingIn = 0;
        EXPECT_EQ(bot->TargetIsInEffectiveFiringRange(), c.inRange);
        EXPECT_EQ(bot->m_bInFiringRange, c.inFlag);
        EXPECT_EQ(bot->m_bClosingIn, c.closing);
    }
}

// The weapon change takes the primary with rounds, else the side arm, else the knife; it leaves
// a held weapon that qualifies alone and changes nothing while dying. The frame's ammunition
// test then raises low below 50 rounds, none at 0, and none for the knife.
TEST(BotSenses, WeaponChangeOrderAndAmmunitionTests)
{
    objtest::RegisterObjectTestClasses();
    const struct
    {
        int rifleRounds, pistolRounds;
        int dying;
        const char* expected; // the script class in the hand afterwards, "" for none
        uint32_t conditions;
    } cases[] = {
        {100, 100, 0, "test_rifle", 0},
        {40, 100, 0, "test_rifle", COND_BOT_LOW_AMMO},
        {0, 100, 0, "test_pistol", 0},
        {0, 20, 0, "test_pistol", COND_BOT_LOW_AMMO},
        {0, 0, 0, "weapon_knife", COND_BOT_NO_AMMO},
        {0, 100, 1, "", COND_BOT_NO_AMMO},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.rifleRounds) + "/" + std::to_string(c.pistolRounds) +
                     (c.dying ? " dying" : ""));
        objtest::cScene scene(kBotSenseRoom);
        cObjBot* bot = StillBot(scene, cVector3(20, 0, 20));
        ASSERT_NE(bot, nullptr);
        GiveBot(scene, bot, "test_rifle", c.rifleRounds);
        GiveBot(scene, bot, "test_pistol", c.pistolRounds);
        bot->m_bDying = c.dying;
        bot->m_nConditions = 0;
        bot->TestLowAmmo();
        scene.Frames(10);
        bot->m_nConditions = 0;
        bot->TestLowAmmo();
        cObjEntityWeapon* hand = bot->GetWeaponInHand();
        if (*c.expected)
        {
            ASSERT_NE(hand, nullptr);
            EXPECT_TRUE(hand->IsEntityKindOf(c.expected)) << hand->GetReplicator()->m_scriptName;
        }
        else
            EXPECT_EQ(hand, nullptr);
        EXPECT_EQ(bot->m_nConditions & (COND_BOT_LOW_AMMO | COND_BOT_NO_AMMO), c.conditions);
    }
}

// Low health is below (30 - 25 skill) percent of the base health; dying below 0.01.
TEST(BotSenses, HealthTestsBySkill)
{
    objtest::RegisterObjectTestClasses();
    objtest::cScene scene(kBotSenseRoom);
    cObjBot* bot = StillBot(scene, cVector3(20, 0, 20));
    ASSERT_NE(bot, nullptr);
    bot->m_baseHealth = 100.0f;
    const struct
    {
        float skill, health;
        uint32_t conditions;
    } cases[] = {
        {0.5f, 17.4f, COND_BOT_LOW_HEALTH}, {0.5f, 17.5f, 0},       {0.0f, 29.9f, COND_BOT_LOW_HEALTH},
        {1.0f, 5.0f, 0},                    {1.0f, 4.9f, COND_BOT_LOW_HEALTH},
        {1.0f, 0.005f, COND_BOT_LOW_HEALTH | COND_DYING},
    };
    for (const auto& c : cases)
    {
        tBotSkillScope skill(c.skill);
        bot->m_health = c.health;
        bot->m_nConditions = 0;
        bot->TestLowHealth();
        EXPECT_EQ(bot->m_nConditions, c.conditions) << c.skill << " " << c.health;
    }
}

// The target comparison: a candidate no enemy gives 0; without a spotted target a seen one gives
// 2; with one, a candidate must aim at the bot, and beats a spotted target that does not aim only
// when seen; when both aim, the healthier spotted target loses, else only a strictly nearer
// candidate wins.
TEST(BotSenses, TargetComparisonSteps)
{
    objtest::RegisterObjectTestClasses();
    tBotSkillScope skill(0.5f);
    objtest::cScene scene(kBotSenseRoom);
    const cVector3 at(20, 0, 20);
    cObjBot* bot = StillBot(scene, at);
    cObjBot* candidate = StillBot(scene, BotAt(at, 20, 6.0f));
    cObjBot* spotted = StillBot(scene, BotAt(at, -20, 6.0f));
    ASSERT_TRUE(bot && candidate && spotted);
    scene.Frames(2);
    // Facing the bot: the yaw from the entity back to the bot.
    auto aimAtBot = [&](cObjBot* e, bool aim) {
        const float dx = at.x - e->m_pos.x, dz = at.z - e->m_pos.z;
        const float yaw = std::atan2(dx, dz) * 57.29578f;
        e->m_angle.Set(0.0f, aim ? yaw : yaw + 90.0f, 0.0f);
    };
    EXPECT_EQ(bot->IsBetterTarget(nullptr), 0);
    EXPECT_EQ(bot->IsBetterTarget(candidate), 2) << "seen, nothing spotted";
    candidate->m_nMonsterClass = 2; // a civilian: no enemy of a bot
    EXPECT_EQ(bot->IsBetterTarget(candidate), 0);
    candidate->m_nMonsterClass = 6;

    bot->SetSpotedTarget(spotted);
    const struct
    {
        bool candidateAims, spottedAims;
        float candidateHealth, spottedHealth, candidateDistance;
        int expected;
    } cases[] = {
        {false, false, 100, 100, 6.0f, 0}, {false, true, 100, 100, 6.0f, 0},
        {true, false, 100, 100, 6.0f, 1},  {true, true, 100, 50, 6.0f, 2},
        {true, true, 50, 100, 6.0f, 0},    {true, true, 100, 100, 6.0f, 0},
        {true, true, 100, 100, 5.0f, 2},   {true, true, 50, 100, 5.0f, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.candidateAims) + std::to_string(c.spottedAims) + " " +
                     std::to_string(c.candidateHealth) + "/" + std::to_string(c.spottedHealth) +
                     " at " + std::to_string(c.candidateDistance));
        candidate->m_pos = BotAt(at, 20, c.candidateDistance);
        aimAtBot(candidate, c.candidateAims);
        aimAtBot(spotted, c.spottedAims);
        candidate->m_health = c.candidateHealth;
        spotted->m_health = c.spottedHealth;
        EXPECT_EQ(bot->IsBetterTarget(candidate), c.expected);
    }
    bot->ClearSpotedTarget();
}

// The aim test of the AI target reads this frame's and the last frame's view: a sweep across the
// bot counts, a turn away does not; an entity without a body never aims.
TEST(BotSenses, AimTestOfTheTargetUsesTwoFrames)
{
    objtest::RegisterObjectTestClasses();
    tBotSkillScope skill(0.5f); // c = 0.89: 27.1 degrees
    objtest::cScene scene(kBotSenseRoom);
    const cVector3 at(20, 0, 20);
    cObjBot* bot = StillBot(scene, at);
    cObjBot* enemy = StillBot(scene, BotAt(at, 0, 10.0f), 180.0f); // looking back at the bot
    ASSERT_TRUE(bot && enemy);
    const struct
    {
        float previousYaw, yaw;
        int aims;
    } cases[] = {
        {180.0f, 180.0f, 1}, {180.0f, 120.0f, 1}, {120.0f, 180.0f, 1},
        {120.0f, 120.0f, 0}, {170.0f, 0.0f, 0},   {200.0f, 185.0f, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.previousYaw) + " -> " + std::to_string(c.yaw));
        enemy->m_angle.Set(0.0f, c.previousYaw, 0.0f);
        bot->SetTarget(enemy);
        bot->UpdateTargetOrientation();
        enemy->m_angle.Set(0.0f, c.yaw, 0.0f);
        EXPECT_EQ(bot->IsPointingAtMe(enemy), c.aims);
    }
    // Not the AI target: this frame's view alone.
    bot->ResetTarget();
    enemy->m_angle.Set(0.0f, 180.0f, 0.0f);
    EXPECT_EQ(bot->IsPointingAtMe(enemy), 1);
    EXPECT_EQ(bot->m_nConditions & COND_BOT_HAS_TARGET, 0u);
    cObjEntityItem* box = scene.MakeItem("test_binoculars");
    ASSERT_NE(box, nullptr);
    box->m_pos = BotAt(at, 0, 5.0f);
    EXPECT_EQ(bot->GetWatchDirectionOfEntity(box).Length(), 0.0f);
    EXPECT_EQ(bot->IsPointingAtMe(box), 0);
    box->InternalRelease();
}

// Setting a target keeps it counted and raises COND_BOT_HAS_TARGET; a dead one leaves none. The
// potential target ignores the dead; the slots give their references back when cleared.
TEST(BotSenses, TargetSlotsCountTheirReferences)
{
    objtest::RegisterObjectTestClasses();
    objtest::cScene scene(kBotSenseRoom);
    const cVector3 at(20, 0, 20);
    cObjBot* bot = StillBot(scene, at);
    cObjBot* other = StillBot(scene, BotAt(at, 0, 5.0f));
    ASSERT_TRUE(bot && other);
    const int before = other->m_refCount;
    bot->SetTarget(other);
    EXPECT_EQ(bot->m_aiTarget, other);
    EXPECT_NE(bot->m_nConditions & COND_BOT_HAS_TARGET, 0u);
    EXPECT_EQ(other->m_refCount, before + 1);
    bot->SetTarget(other); // the same again: still one reference
    EXPECT_EQ(other->m_refCount, before + 1);
    bot->SetPotentialTarget(other);
    bot->SetWeaponTarget(other);
    bot->SetGrenadeTarget(other);
    EXPECT_EQ(other->m_refCount, before + 4);
    bot->SetGrenadeTarget(other);
    EXPECT_EQ(other->m_refCount, before + 4);
    bot->ClearEntities();
    EXPECT_EQ(other->m_refCount, before);
    EXPECT_EQ(bot->m_aiTarget, nullptr);
    EXPECT_EQ(bot->m_pPotentialTarget.Get(), nullptr);
    EXPECT_EQ(bot->m_nConditions & COND_BOT_HAS_TARGET, 0u);

    other->m_bDead = 1;
    bot->SetPotentialTarget(other);
    EXPECT_EQ(bot->m_pPotentialTarget.Get(), nullptr);
    bot->SetTarget(other);
    EXPECT_EQ(bot->m_aiTarget, nullptr);
    EXPECT_EQ(other->m_refCount, before);
    // The point target is never counted.
    bot->SetAmmoTarget(&bot->m_pointTarget);
    EXPECT_EQ(bot->GetAmmoTarget(), &bot->m_pointTarget);
    bot->ClearAmmoTarget();
    other->m_bDead = 0;
}

// The bots' firing calls the weapon's SmartFire for the bot and lets go of the trigger when it
// refuses (the object tests' rifle keeps the weapon base's, which refuses).
TEST(BotSenses, FiringReleasesTheTriggerWhenSmartFireRefuses)
{
    objtest::RegisterObjectTestClasses();
    objtest::cScene scene(kBotSenseRoom);
    const cVector3 at(20, 0, 20);
    cObjBot* bot = StillBot(scene, at);
    cObjBot* enemy = StillBot(scene, BotAt(at, 0, 6.0f));
    ASSERT_TRUE(bot && enemy);
    cObjEntityItem* rifle = GiveBot(scene, bot, "test_rifle", 100);
    bot->SwitchToPrimary(1);
    scene.Frames(10);
    ASSERT_EQ(bot->GetWeaponInHand(), AsWeapon(rifle));
    objtest::tWeaponLog* log = objtest::WeaponLog(rifle);
    ASSERT_NE(log, nullptr);
    const objtest::tWeaponLog start = *log;
    bot->FireWeapon(1);
    EXPECT_EQ(log->m_stops, start.m_stops + 1);
    bot->FireWeapon(0);
    EXPECT_EQ(log->m_stops, start.m_stops + 2);
    bot->FireAt(enemy);
    EXPECT_EQ(log->m_stops, start.m_stops + 3);
}
