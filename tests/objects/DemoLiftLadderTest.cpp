// The demo level's lift and ladder on a running game with one loopback client: the player's use
// action on the button by the lift calls it through the "trigger_elevator" and the platform rises
// floor to floor into the upper room, then comes down after its wait; a player walking into the
// ladder is put on it and climbs up its shaft.
#include "WorldEntityTestSupport.h"
#include "entity/ObjEntity.h"
#include "objects/character/Player.h"
#include "objects/character/PlayerCommand.h"
#include "objects/mover/BaseMover.h"
#include "world/bsp/BspTree.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <string>

using namespace gametest;

TEST(DemoLiftAndLadder, TheButtonCallsTheLiftUpToTheUpperRoomAndItComesBack)
{
    movertest::cLevelGame game("demo.lvl", true);
    ASSERT_TRUE(game.m_ready);
    cGameHarness& h = game.m_harness;
    cQVServer& s = h.m_server;
    auto* lift =
        static_cast<cObjBaseMover*>(game.FindByClassAndKey("obj_elevator", false, "lift_a"));
    cObjEntity* call = game.FindByClassAndKey("trigger_elevator", false, "lift_call");
    cObjEntity* button = game.FindByClassAndKey("obj_button", true, "lift_call");
    ASSERT_TRUE(lift && call && button);
    ASSERT_TRUE(h.FramesUntil([&] { return button->m_bound.m_max.x > 0.0f; }, 300));
    const float floorY = lift->m_pos.y;
    EXPECT_EQ(lift->m_state, MOVER_STOPPED);

    // Both call buttons, below and above, stand at least 0.5 across the floor from the platform
    // (its box in x and z; it travels straight up), so whoever presses one is not on the lift.
    int buttons = 0;
    for (int n = 0; cObjEntity* b = game.FindByClass("obj_button", n); ++n)
    {
        if (!b->m_target || std::string(b->m_target) != "lift_call")
            continue;
        ++buttons;
        const tAABB& a = b->m_bound;
        const tAABB& p = lift->m_bound;
        const float dx = std::max({0.0f, a.m_min.x - p.m_max.x, p.m_min.x - a.m_max.x});
        const float dz = std::max({0.0f, a.m_min.z - p.m_max.z, p.m_min.z - a.m_max.z});
        EXPECT_GE(std::sqrt(dx * dx + dz * dz), 0.5f) << "button at " << b->m_pos.x << ", "
                                                      << b->m_pos.y << ", " << b->m_pos.z;
    }
    EXPECT_EQ(buttons, 2);

    // A player standing in the first room, a metre before the button on the north wall, looking
    // at it from the gun's position.
    cObjEntity* player = s.CreateEntity("obj_player", 0);
    ASSERT_NE(player, nullptr);
    ASSERT_GE(s.AddEntity(player), 0);
    player->Spawn();
    player->SetPos(cVector3(button->m_pos.x, 0.0f, button->m_pos.z + 1.0f));
    for (int f = 0; f < 10; ++f)
        h.Frame();
    cVector3 gun;
    player->GetGunPos(gun);
    const cVector3 way = VectorSubtract(button->m_pos, gun);
    player->m_angle = cVector3(-std::asin(way.y / way.Length()) * float(180.0 / M_PI),
                               std::atan2(way.x, way.z) * float(180.0 / M_PI), 0.0f);
    game.Use(player);
    EXPECT_EQ(static_cast<cObjBaseMover*>(button)->m_state, MOVER_TRAVELLING);

    // The button goes in and back, fires the call, and the lift starts to rise.
    ASSERT_TRUE(h.FramesUntil([&] { return lift->m_pos.y - floorY > 0.5f; }, 180));
    // It stops with its top at the upper room's floor (5.12 up; the platform is 0.08 thick).
    float highest = lift->m_pos.y;
    for (int f = 0; f < 60 * 5 && lift->m_state == MOVER_TRAVELLING; ++f)
    {
        h.Frame();
        highest = std::max(highest, lift->m_pos.y);
    }
    EXPECT_EQ(lift->m_state, MOVER_WAITING);
    EXPECT_NEAR(highest - floorY, 5.12f, 0.1f);
    EXPECT_NEAR(lift->m_pos.y - floorY, 5.12f, 0.1f);
    // After its wait it comes down to the first room's floor again.
    ASSERT_TRUE(h.FramesUntil([&] { return lift->m_pos.y - floorY < 0.1f; }, 60 * 12));
    for (int f = 0; f < 60; ++f)
        h.Frame();
    EXPECT_NEAR(lift->m_pos.y, floorY, 0.1f);
}

TEST(DemoLiftAndLadder, APlayerWalkingIntoTheLadderClimbsItsShaft)
{
    movertest::cLevelGame game("demo.lvl", true);
    ASSERT_TRUE(game.m_ready);
    cGameHarness& h = game.m_harness;
    cQVServer& s = h.m_server;
    cObjEntity* ladder = game.FindByClass("func_ladder");
    ASSERT_NE(ladder, nullptr);
    ASSERT_TRUE(h.FramesUntil([&] { return ladder->m_bound.m_max.y > 5.0f; }, 300));

    // A player in the first room, half a metre west of the ladder on the east wall, facing it.
    auto* player = dynamic_cast<cObjPlayer*>(s.CreateEntity("obj_player", 0));
    ASSERT_NE(player, nullptr);
    ASSERT_GE(s.AddEntity(player), 0);
    player->Spawn();
    player->SetPos(cVector3(4.4f, 0.0f, ladder->m_pos.z));
    player->m_angle = cVector3(0.0f, 90.0f, 0.0f);
    for (int f = 0; f < 30; ++f)
        h.Frame();
    const float startY = player->m_pos.y;
    ASSERT_LT(startY, 0.5f);

    // Forward, into the ladder and up: the ceiling of the first room is 2.56 high.
    bool onLadder = false;
    for (int f = 0; f < 60 * 8 && player->m_pos.y < 3.5f; ++f)
    {
        PlayerCommand command = {};
        command.m_buttons = BUTTON_FORWARD;
        player->SetCommand(&command);
        h.Frame();
        onLadder = onLadder || player->m_bOnLadder;
    }
    EXPECT_TRUE(onLadder);
    EXPECT_GT(player->m_pos.y, 3.5f) << "the player did not climb into the ladder's shaft";
}
