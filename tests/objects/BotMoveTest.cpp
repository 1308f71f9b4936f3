// How a bot moves, on built levels with real bots: the walk zones and the walk animation chosen
// against the direction of travel, the side steps in tight places with the seeded coin, the
// hint-node lists that survive a removed node, and the footstep pacing.
#include "ObjectsTestSupport.h"
#include "objects/ai/ObjBot.h"
#include "objects/ai/ObjHintNode.h"
#include "physics/PhysicsObject.h"
#include "platform/Crt.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace
{
const char* const kBotMoveRoom =
    "room 0 0 0 4000 512 4000\ncontents 2 1\nno sky\nno light\nvis none\n";
// A corridor 2 units wide along z: no room to either side of a bot in its middle.
const char* const kBotCorridor =
    "room 0 0 0 200 512 4000\ncontents 2 1\nno sky\nno light\nvis none\n";

cObjBot* MoveBot(objtest::cScene& scene, const cVector3& pos, float yaw = 0.0f)
{
    cObjBot* bot = scene.SpawnAs<cObjBot>("obj_Bot", pos);
    if (bot)
    {
        bot->m_bDisabled = 1;
        bot->m_angle.Set(0.0f, yaw, 0.0f);
    }
    return bot;
}

float Degrees(float radians)
{
    return std::round(radians * 57.2957795f * 100.0f) / 100.0f;
}
} // namespace

// The zone bounds are the midpoints between the eight directions at the body's walking and
// running speeds, and each zone has its move type.
TEST(BotMove, WalkZonesFromTheBodySpeeds)
{
    cObjBot bot;
    bot.InitZones();
    const struct
    {
        float walkLow, walkHigh, runLow, runHigh;
        int type;
    } zones[cObjBot::kZones] = {
        {0.0f, 13.28f, 0.0f, 16.81f, 2},         {13.28f, 58.28f, 16.81f, 61.81f, 18},
        {58.28f, 121.72f, 61.81f, 118.19f, 16},  {121.72f, 166.72f, 118.19f, 163.19f, 20},
        {166.72f, 193.28f, 163.19f, 196.81f, 4}, {193.28f, 238.28f, 196.81f, 241.81f, 12},
        {238.28f, 301.72f, 241.81f, 298.19f, 8}, {301.72f, 346.72f, 298.19f, 343.19f, 10},
        {346.72f, 360.0f, 343.19f, 360.0f, 2},
    };
    const float* walk = cObjBot::GetZoneTable(0);
    const float* run = cObjBot::GetZoneTable(1);
    for (int z = 0; z < cObjBot::kZones; ++z)
    {
        SCOPED_TRACE("zone " + std::to_string(z));
        EXPECT_FLOAT_EQ(Degrees(walk[z * 2]), zones[z].walkLow);
        EXPECT_FLOAT_EQ(Degrees(walk[z * 2 + 1]), zones[z].walkHigh);
        EXPECT_FLOAT_EQ(Degrees(run[z * 2]), zones[z].runLow);
        EXPECT_FLOAT_EQ(Degrees(run[z * 2 + 1]), zones[z].runHigh);
        EXPECT_EQ(cObjBot::GetZoneMoveType(z), zones[z].type);
    }
    const float pi = 3.14159265f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        float angle;
        int running, zone;
    } angles[] = {
        {pi, 0, 4},     {pi * 0.5f, 0, 2}, {pi * 1.5f, 1, 6}, {0.0f, 0, 0},
        {0.24f, 0, 1},  {0.24f, 1, 0},     {2 * pi - 0.1f, 0, 8},
        {2 * pi, 0, 0}, {-0.1f, 0, 0},     {nan, 1, 0},
    };
    for (const auto& a : angles)
        EXPECT_EQ(bot.GetAngleZone(a.angle, a.running), a.zone) << a.angle << " " << a.running;
    EXPECT_EQ(bot.InZone(4, pi, 0), 1);
    EXPECT_EQ(bot.InZone(3, pi, 0), 0);
}

// Walking forward along +z while facing the target elsewhere picks the zone of the angle between
// the two: behind gives a backward walk, a target to the right a strafe to the left; one ahead
// gives the full turn, which no zone holds, so zone 0's forward walk. The type reaches the body.
TEST(BotMove, WalkModeAgainstTheDirectionOfTravel)
{
    objtest::RegisterObjectTestClasses();
    const struct
    {
        cVector3 direction;
        float yaw;
        int expected; // the body's move type afterwards
    } cases[] = {
        {cVector3(0, 0, -1), 0.0f, BOT_MOVE_BACKWARD},
        {cVector3(1, 0, 0), 0.0f, BOT_MOVE_STRAFE_LEFT},
        {cVector3(-1, 0, 0), 0.0f, BOT_MOVE_STRAFE_RIGHT},
        {cVector3(0, 0, 1), 0.0f, BOT_MOVE_FORWARD},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.direction.x) + "," + std::to_string(c.direction.z));
        objtest::cScene scene(kBotMoveRoom);
        cObjBot* bot = MoveBot(scene, cVector3(20, 0, 10), c.yaw);
        ASSERT_NE(bot, nullptr);
        bot->m_nWalkMode = WALK_MODE_RUN;
        const cVector3 goal(20, 0, 30);
        bot->Forward1(&goal, 1);
        ASSERT_FALSE(bot->m_physModel->m_movementDone);
        bot->m_physModel->SetMoveType(0);
        bot->SelectBestWalkMode(c.direction);
        EXPECT_EQ(bot->GetMoveType(), c.expected);
    }
}

// In a corridor the strafe finds no room and changes nothing; the forward or backward step
// follows the seeded coin (even: forward) to 1.5 units from the gun position. In the open a
// strafe takes the coin too (even: left). Avoid strafes or walks as the skill's draw says and
// walks in the same frame when the strafe found no room.
TEST(BotMove, SideStepsFollowRoomAndTheCoin)
{
    objtest::RegisterObjectTestClasses();
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u})
    {
        SCOPED_TRACE("seed " + std::to_string(seed));
        {
            objtest::cScene scene(kBotCorridor);
            cObjBot* bot = MoveBot(scene, cVector3(1, 0, 20));
            ASSERT_NE(bot, nullptr);
            scene.Frames(2);
            bot->Strafe();
            EXPECT_EQ(bot->m_bDodging, 0);
            srand(seed);
            const bool forward = rand() % 2 == 0;
            srand(seed);
            ASSERT_EQ(bot->Walk(), 1);
            EXPECT_EQ(bot->m_bDodging, 1);
            EXPECT_EQ(bot->m_nWalkMode, WALK_MODE_RUN);
            cVector3 gun;
            bot->GetGunPos(gun);
            EXPECT_NEAR(bot->m_vStrafePoint.z, gun.z + (forward ? 1.5f : -1.5f), 1e-4f);
            EXPECT_NEAR(bot->m_vStrafePoint.x, gun.x, 1e-4f);
            EXPECT_EQ(bot->GetMoveType(), forward ? BOT_MOVE_FORWARD : BOT_MOVE_BACKWARD);

            // Avoid: a strafe without room is followed by a walk in the same frame.
            bot->Stop(1);
            bot->m_bDodging = 0;
            cObjBot::SetSkillLevel(0.0f); // strafes but for the top draw
            srand(seed);
            rand();
            const bool forward2 = rand() % 2 == 0;
            srand(seed);
            bot->Avoid();
            EXPECT_EQ(bot->m_bDodging, 1);
            EXPECT_EQ(bot->GetMoveType(), forward2 ? BOT_MOVE_FORWARD : BOT_MOVE_BACKWARD);
            cObjBot::SetSkillLevel(0.5f);
        }
        {
            objtest::cScene scene(kBotMoveRoom);
            cObjBot* bot = MoveBot(scene, cVector3(20, 0, 20));
            ASSERT_NE(bot, nullptr);
            scene.Frames(2);
            srand(seed);
            const bool left = rand() % 2 == 0;
            srand(seed);
            bot->Strafe();
            EXPECT_EQ(bot->m_bDodging, 1);
            cVector3 gun;
            bot->GetGunPos(gun);
            // Facing +z, left is -x.
            EXPECT_NEAR(bot->m_vStrafePoint.x, gun.x + (left ? -1.5f : 1.5f), 1e-4f);
            EXPECT_EQ(bot->GetMoveType(), left ? BOT_MOVE_STRAFE_LEFT : BOT_MOVE_STRAFE_RIGHT);
        }
    }
}

// The lists are built on the first update, hiding places apart, as (id, serial) pairs: a node
// removed afterwards resolves to nothing while the others still resolve, and the lengths stay.
TEST(BotMove, HintNodeListsSurviveARemovedNode)
{
    objtest::RegisterObjectTestClasses();
    objtest::cScene scene(kBotMoveRoom);
    cObjHintNode* nodes[6] = {};
    for (int i = 0; i < 6; ++i)
    {
        nodes[i] = scene.SpawnAs<cObjHintNode>("info_hintnode", cVector3(5.0f + 5.0f * i, 0, 30));
        ASSERT_NE(nodes[i], nullptr);
        if (i % 2)
            nodes[i]->m_nProperties |= HINTNODE_TAKE_COVER;
    }
    cObjBot* bot = MoveBot(scene, cVector3(20, 0, 10));
    ASSERT_NE(bot, nullptr);
    scene.Frame();
    ASSERT_EQ(bot->m_bNodeListsBuilt, 1);
    ASSERT_EQ(bot->m_nHintNodes, 6);
    ASSERT_EQ(bot->m_nHideNodes, 3);
    ASSERT_EQ(bot->m_nUnvisited, 6);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(bot->GetHintNode(i), nodes[i]);
        EXPECT_EQ(bot->m_unvisited[i], i);
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(bot->GetHideNode(i), nodes[i * 2 + 1]);

    nodes[3]->m_flags |= kEntityFlagRemove;
    scene.Frame();
    // A new entity in the freed slot is not the node either.
    cObjEntity* newcomer = scene.Spawn("info_hintnode", cVector3(1, 0, 1));
    ASSERT_NE(newcomer, nullptr);
    EXPECT_EQ(bot->m_nHintNodes, 6);
    EXPECT_EQ(bot->GetHintNode(3), nullptr);
    EXPECT_EQ(bot->GetHideNode(1), nullptr);
    for (int i : {0, 1, 2, 4, 5})
        EXPECT_EQ(bot->GetHintNode(i), nodes[i]);
    EXPECT_EQ(bot->GetHintNode(6), nullptr);
    EXPECT_EQ(bot->GetHintNode(-1), nullptr);

    bot->ClearEntities();
    EXPECT_EQ(bot->m_nHintNodes, 0);
    EXPECT_EQ(bot->m_nUnvisited, 0);
    EXPECT_EQ(bot->m_bNodeListsBuilt, 0);
    EXPECT_EQ(bot->GetHintNode(0), nullptr);
}

// Footsteps wait until the timer exceeds the gait's interval (0.3 running, 0.5 crouched walking,
// 0.39 walking), then start it again; two steps never use the same variant.
TEST(BotMove, FootstepPacingAndVariants)
{
    objtest::RegisterObjectTestClasses();
    objtest::cScene scene(kBotMoveRoom);
    cObjBot* bot = MoveBot(scene, cVector3(20, 0, 20));
    ASSERT_NE(bot, nullptr);
    scene.Frames(2);
    const struct
    {
        int running, crouch;
        float timer;
        bool steps;
    } cases[] = {
        {1, 0, 0.3f, false},  {1, 0, 0.31f, true},  {1, 1, 0.31f, true},
        {0, 1, 0.5f, false},  {0, 1, 0.51f, true},  {0, 0, 0.39f, false},
        {0, 0, 0.4f, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.running) + std::to_string(c.crouch) + " " +
                     std::to_string(c.timer));
        bot->m_bCrouch = c.crouch;
        bot->m_fStepTimer = c.timer;
        bot->m_lastStepVariant = -1;
        bot->PlayStepSound(c.running, 0, cVector3(0, 0, 0), 0);
        EXPECT_FLOAT_EQ(bot->m_fStepTimer, c.steps ? 0.0f : c.timer);
        EXPECT_EQ(bot->m_lastStepVariant >= 0, c.steps);
    }
    bot->m_bCrouch = 0;
    srand(7);
    int last = -1;
    for (int i = 0; i < 200; ++i)
    {
        bot->m_fStepTimer = 1.0f;
        bot->PlayStepSound(1, 0, cVector3(0, 0, 0), 0);
        ASSERT_GE(bot->m_lastStepVariant, 0);
        ASSERT_LT(bot->m_lastStepVariant, 4);
        ASSERT_NE(bot->m_lastStepVariant, last) << i;
        last = bot->m_lastStepVariant;
    }
    // Over empty space nothing plays and the timer keeps running.
    objtest::cScene tall("room 0 0 0 4000 4000 4000\ncontents 2 1\nno sky\nno light\nvis none\n");
    cObjBot* high = MoveBot(tall, cVector3(20, 20, 20));
    ASSERT_NE(high, nullptr);
    high->m_fStepTimer = 1.0f;
    high->m_lastStepVariant = -1;
    high->PlayStepSound(1, 0, cVector3(0, 0, 0), 0);
    EXPECT_FLOAT_EQ(high->m_fStepTimer, 1.0f);
    EXPECT_EQ(high->m_lastStepVariant, -1);
}

// Backing away from a grenade: out of its blast, or with no grenade, the bot stops avoiding and
// stays; inside it, the bot drops its destination, looks at the grenade and takes the first
// room its queries give, backward first, and counts as dodging (a second call while dodging
// moves nothing more).
TEST(BotMove, GrenadeAvoidanceInsideTheBlastOnly)
{
    objtest::RegisterObjectTestClasses();
    const struct
    {
        float distance, range;
        bool moves;
    } cases[] = {{3.0f, 5.0f, true}, {8.0f, 5.0f, false}, {3.0f, 0.0f, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.distance) + " in " + std::to_string(c.range));
        objtest::cScene scene(kBotMoveRoom);
        cObjBot* bot = MoveBot(scene, cVector3(20, 0, 20));
        auto* grenade =
            scene.SpawnAs<cObjEntityItem>("grenade_frag", cVector3(20, 0.5f, 20 + c.distance));
        ASSERT_TRUE(bot && grenade);
        grenade->m_fRange = c.range;
        scene.Frames(2);
        ASSERT_TRUE(bot->SeeEntity(grenade));
        bot->SetGrenadeTarget(grenade);
        bot->m_bAvoidingGrenade = 1;
        bot->m_bDodging = 0;
        bot->AvoidGrenade();
        EXPECT_EQ(bot->m_bAvoidingGrenade, c.moves ? 1 : 0);
        EXPECT_EQ(bot->m_bDodging, c.moves ? 1 : 0);
        EXPECT_EQ(bot->GetMoveType(), c.moves ? BOT_MOVE_BACKWARD : 0);
        if (c.moves)
        {
            const cVector3 kept = bot->m_physModel->m_points[0];
            bot->AvoidGrenade();
            EXPECT_EQ(bot->m_physModel->m_points[0].z, kept.z);
        }
        bot->ClearGrenadeTarget();
        bot->m_bAvoidingGrenade = 1;
        bot->AvoidGrenade();
        EXPECT_EQ(bot->m_bAvoidingGrenade, 0);
    }
}
