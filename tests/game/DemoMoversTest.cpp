// The demo level's movers on a running game with one loopback player: the player's use action on
// the button beside room 3's doorway opens the sliding door, and the level's movers, doors, props
// and triggers run for a while without a fault.
#include "entity/ObjEntity.h"
#include "objects/level/ObjEntityModel.h"
#include "objects/mover/BaseMover.h"
#include "support/GameTestSupport.h"
#include "world/bsp/BspTree.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>

using namespace gametest;

namespace
{
cObjEntity* FindByClassAndName(cQVServer& server, const char* script, const char* field,
                               const char* value)
{
    for (int i = 0; i < server.m_nEntities; ++i)
        if (cObjEntity* e = server.GetEntity(i))
        {
            const char* text = std::string(field) == "target" ? e->m_target : e->m_targetName;
            if (std::string(e->GetReplicator()->m_scriptName) == script && text &&
                std::string(text) == value)
                return e;
        }
    return nullptr;
}
} // namespace

TEST(DemoMovers, ThePlayersUseOfTheButtonOpensTheSlidingDoor)
{
    RegisterGameTestClasses();
    cGameHome home;
    tLevelDescription description;
    std::string error;
    FILE* file = fopen(ZR_SOURCE_DIR "/tools/levelbuild/demo.lvl", "rb");
    ASSERT_NE(file, nullptr);
    std::string text;
    for (int c; (c = fgetc(file)) != EOF;)
        text += char(c);
    fclose(file);
    ASSERT_EQ(ParseLevelDescription(text, description, error), 1) << error;
    ASSERT_TRUE(home.WriteLevel("demo", description));

    cGameHarness h(false);
    ASSERT_TRUE(h.Listen(8, nullptr, 0));
    ASSERT_EQ(h.m_server.StartGame("demo"), 1);
    const int c = h.AddClient("Pell", nullptr);
    ASSERT_TRUE(
        h.FramesUntil([&] { return h.Client(c).GetClientState() == Client_GameStarted; }, 300));
    cQVServer& s = h.m_server;
    cObjEntity* door = FindByClassAndName(s, "obj_door", "target_name", "door_a");
    cObjEntity* button = FindByClassAndName(s, "obj_button", "target", "door_a");
    ASSERT_TRUE(door && button);
    // The game runs once the server has the client in the game: the button gets its bounds.
    ASSERT_TRUE(h.FramesUntil([&] { return button->m_bound.m_max.x > 0.0f; }, 300));
    const float closedY = door->m_pos.y;
    // A second player of the game's class list.
    cObjEntity* player = s.CreateEntity("obj_player", 0);
    ASSERT_NE(player, nullptr);
    ASSERT_GE(s.AddEntity(player), 0);
    // In room 3, a metre before the button with its eyes level with it, looking at it (east).
    cVector3 eyes;
    player->m_pos = cVector3();
    const float eyeHeight = player->GetGunPos(eyes).y;
    player->m_pos = cVector3(button->m_pos.x - 1.0f, button->m_pos.y - eyeHeight, button->m_pos.z);
    player->m_angle = cVector3(0.0f, 90.0f, 0.0f);
    // The use action runs inside the server's frame, on the server's links of the level.
    const int side = GetBspSide();
    SetBspSide(1);
    s.Use(player);
    SetBspSide(side);
    EXPECT_EQ(static_cast<cObjBaseMover*>(button)->m_state, MOVER_TRAVELLING);
    // The button goes in and back, then fires the door, which starts to rise.
    ASSERT_TRUE(h.FramesUntil([&] { return door->m_pos.y - closedY > 0.5f; }, 120));

    // It reaches the open position: its height less its lip.
    for (int f = 0; f < 60 * 3; ++f)
        h.Frame();
    EXPECT_NEAR(door->m_pos.y - closedY, 1.92f - 0.16f, 0.02f);
    // The rest of the level's logic keeps running.
    for (int f = 0; f < 60 * 6; ++f)
        h.Frame();
}
