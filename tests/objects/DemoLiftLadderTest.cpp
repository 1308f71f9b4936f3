// The demo level's lift and ladder on a running game with one loopback client: the player's use
// action on the button by the lift calls it through the "trigger_elevator" and the platform rises
// floor to floor into the upper room, then comes down after its wait; a player walking into the
// ladder is put on it and climbs up its shaft.
#include "ModelBuilder.h"
#include "ObjectsTestSupport.h"
#include "entity/ObjEntity.h"
#include "game/PlayerCommand.h"
#include "objects/character/Player.h"
#include "objects/mover/BaseMover.h"
#include "support/GameTestSupport.h"
#include "support/TestSupport.h"
#include "world/bsp/BspTree.h"

#include <cmath>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

using namespace gametest;

namespace
{
cObjEntity* FindByClassAndKey(cQVServer& server, const char* script, bool byTarget,
                              const char* value)
{
    for (int i = 0; i < server.m_nEntities; ++i)
        if (cObjEntity* e = server.GetEntity(i))
        {
            const char* text = byTarget ? e->m_target : e->m_targetName;
            if (std::string(e->GetReplicator()->m_scriptName) == script && text &&
                std::string(text) == value)
                return e;
        }
    return nullptr;
}

cObjEntity* FindByClass(cQVServer& server, const char* script)
{
    for (int i = 0; i < server.m_nEntities; ++i)
        if (cObjEntity* e = server.GetEntity(i))
            if (std::string(e->GetReplicator()->m_scriptName) == script)
                return e;
    return nullptr;
}

// The player's use action runs inside the server's frame, on the server's links of the level.
void UseAs(cQVServer& server, cObjEntity* player)
{
    const int side = GetBspSide();
    SetBspSide(1);
    server.Use(player);
    SetBspSide(side);
}

// The demo level and a game on it with one client in the game.
class cDemoGame
{
public:
    cDemoGame() : m_scene("room 0 0 0 256 256 256\nno light\nvis none\n"), m_harness(false)
    {
        // The game loads its own level in the scene's place (the scene puts its own back).
        g_world = nullptr;
        tLevelDescription description;
        std::string error;
        // The demo level without its rain (far from the first room): the scene's shader set has
        // no rain shader, and the level refuses rain it cannot draw.
        std::istringstream lines(
            zrtest::ReadFileText(std::string(ZR_SOURCE_DIR) + "/tools/levelbuild/demo.lvl"));
        std::string text;
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("rain ", 0) != 0)
                text += line + "\n";
        m_ready = ParseLevelDescription(text, description, error) == 1;
        EXPECT_TRUE(m_ready) << error;
        m_ready = m_ready && m_home.WriteLevel("demo", description);
        // The players' models and their knives, and the game's home mounted again to see them.
        for (const auto& files : {modelbuild::DemoFiles(), modelbuild::CharacterFiles(),
                                  modelbuild::WeaponFiles(), modelbuild::ExplosiveFiles()})
            for (const auto& [path, bytes] : files)
                m_home.Write(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
        m_home.Mount();
        m_ready = m_ready && m_harness.Listen(8, nullptr, 0);
        m_ready = m_ready && m_harness.m_server.StartGame("demo") == 1;
        if (!m_ready)
            return;
        const int c = m_harness.AddClient("Pell", nullptr);
        m_ready = m_harness.FramesUntil(
            [&] { return m_harness.Client(c).GetClientState() == Client_GameStarted; }, 300);
    }
    // The models' services, cache and game data the players need, as the character tests have
    // them; the game's home and level come after.
    objtest::cScene m_scene;
    cGameHome m_home;
    cGameHarness m_harness;
    bool m_ready = false;
};
} // namespace

TEST(DemoLiftAndLadder, TheButtonCallsTheLiftUpToTheUpperRoomAndItComesBack)
{
    cDemoGame game;
    ASSERT_TRUE(game.m_ready);
    cGameHarness& h = game.m_harness;
    cQVServer& s = h.m_server;
    auto* lift = static_cast<cObjBaseMover*>(FindByClassAndKey(s, "obj_elevator", false, "lift_a"));
    cObjEntity* call = FindByClassAndKey(s, "trigger_elevator", false, "lift_call");
    cObjEntity* button = FindByClassAndKey(s, "obj_button", true, "lift_call");
    ASSERT_TRUE(lift && call && button);
    ASSERT_TRUE(h.FramesUntil([&] { return button->m_bound.m_max.x > 0.0f; }, 300));
    const float floorY = lift->m_pos.y;
    EXPECT_EQ(lift->m_state, MOVER_STOPPED);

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
    UseAs(s, player);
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
    cDemoGame game;
    ASSERT_TRUE(game.m_ready);
    cGameHarness& h = game.m_harness;
    cQVServer& s = h.m_server;
    cObjEntity* ladder = FindByClass(s, "func_ladder");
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
