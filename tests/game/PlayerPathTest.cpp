// What a player meets in a game over the loopback driver, driven by his keys: the magazines his
// HUD reads (the shots in the weapon and the whole clips in reserve), the items lying in the
// level, which stay, beside the ones he drops, which go, his weapons information request, and
// the turn keys beside the mouse.
#include "foundation/input/Input.h"
#include "foundation/io/FrameTime.h"
#include "game/client/KeyActions.h"
#include "game/server/QVServer.h"
#include "objects/character/Player.h"
#include "objects/weapon/EntityWeapon.h"
#include "objects/weapon/ObjItem.h"
#include "support/GameTestSupport.h"
#include "support/TestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

using namespace gametest;

namespace
{
// The drop key of the key table (Tab).
constexpr int kDropKey = 15;

class PlayerPath : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterGameTestClasses();
        m_savedInput = g_input;
        g_input = &m_input;
        // The game's server, as the items ask it which game they are in.
        m_savedServer = g_server;
        g_server = &m_h.m_server;
        ASSERT_TRUE(m_home.WriteLevel("small", SmallLevel()));
        ASSERT_TRUE(m_h.Listen(8, nullptr, 0));
        ASSERT_EQ(m_h.m_server.StartGame("small"), 1);
        // A multiplayer game without teams.
        tServerTestAccess::SetGameKind(m_h.m_server, 2);
        m_c = m_h.AddClient("Pell", nullptr);
        ASSERT_TRUE(m_h.FramesUntil(
            [&] { return m_h.Client(m_c).GetClientState() == Client_GameStarted; }, 200));
        Frames(0.5f);
    }
    void TearDown() override
    {
        g_input = m_savedInput;
        g_server = m_savedServer;
        ResetKeyActions();
    }

    void Frames(float seconds)
    {
        for (float t = 0.0f; t < seconds - 1e-3f; t += kStep)
        {
            // The player's command goes out before the local server's step, as the game's host
            // sends it.
            if (m_h.Client(m_c).GetClientState() == Client_GameStarted)
                m_h.Client(m_c).SendCommandsToServer();
            m_h.Frame(kStep);
        }
    }
    // A key held for a moment and let go, the way a player taps it.
    void Tap(int key)
    {
        m_input.m_keyStates[key] = 1;
        Frames(0.1f);
        m_input.m_keyStates[key] = 0;
        Frames(0.1f);
    }
    // A rifle put into the level as the level's script puts its items.
    cObjEntityWeapon* PlaceRifle(const cVector3& pos)
    {
        auto* rifle = dynamic_cast<cObjEntityWeapon*>(m_h.m_server.CreateEntity("weapon_m4", 0));
        EXPECT_NE(rifle, nullptr);
        if (!rifle)
            return nullptr;
        EXPECT_GE(m_h.m_server.AddEntity(rifle), 0);
        rifle->Spawn();
        rifle->SetPos(pos);
        return rifle;
    }
    // The player takes a rifle into his hands.
    cObjEntityWeapon* ArmWithRifle(cObjPlayer* player)
    {
        cObjEntityWeapon* rifle = PlaceRifle(player->m_pos);
        if (!rifle || player->PickItem(rifle) != 1)
            return nullptr;
        const int index = player->SeekItem("weapon_m4", 0);
        if (index < 0)
            return nullptr;
        // As the equipment gives it: a full clip, and three more in the weapon's reserve.
        if (rifle->m_priAmmo)
            rifle->m_priAmmo->m_ammo = 3 * rifle->GetClipSize(1);
        rifle->CalcTotalAmmo();
        player->SwitchToWeapon(index, 0);
        for (int i = 0; i < 100 && player->GetHandWeapon() != rifle; ++i)
            Frames(0.1f);
        return player->GetHandWeapon() == rifle ? rifle : nullptr;
    }
    cObjPlayer* Body()
    {
        const ClientInfo* info = m_h.m_server.GetClientInfo(m_h.m_server.GetClientId(0));
        return info ? dynamic_cast<cObjPlayer*>(m_h.m_server.GetEntity(info->m_playerEntity))
                    : nullptr;
    }
    // What the HUD prints for the magazines: clips in reserve / shots in the weapon.
    std::string Magazines()
    {
        const tClientData& data = m_h.Client(m_c).GetClientData();
        return std::to_string(int(data.m_clips)) + "/" + std::to_string(int(data.m_shotsLeft));
    }

    static constexpr float kStep = 1.0f / 30.0f;
    cGameHome m_home;
    cGameHarness m_h{false};
    cInput m_input;
    cInput* m_savedInput = nullptr;
    cQVServer* m_savedServer = nullptr;
    int m_c = -1;
};
} // namespace

TEST_F(PlayerPath, TheHudCountsTheClipsInReserveBesideTheShotsInTheWeapon)
{
    cObjPlayer* player = Body();
    ASSERT_NE(player, nullptr);
    cObjEntityWeapon* rifle = ArmWithRifle(player);
    ASSERT_NE(rifle, nullptr);
    // The rounds the weapon holds and its reserve as firing and reloading leave them: fresh, one
    // shot fired, reloaded with the round in the chamber kept, and the reserve used up.
    struct tCase
    {
        int m_loaded;
        int m_reserve;
        const char* m_shown;
    } cases[] = {{30, 90, "3/30"}, {29, 90, "3/29"}, {31, 88, "2/31"}, {31, 0, "0/31"}};
    for (const tCase& c : cases)
    {
        rifle->m_pri->m_loaded = c.m_loaded;
        rifle->m_priAmmo->m_ammo = c.m_reserve;
        rifle->CalcTotalAmmo();
        Frames(0.2f);
        EXPECT_EQ(Magazines(), c.m_shown) << c.m_loaded << " " << c.m_reserve;
    }
}

// A restarted level gives the player a new body: his HUD shows its weapon and magazines, not
// those of the body he had before the restart.
TEST_F(PlayerPath, ARestartedLevelShowsTheNewBodysWeaponNotTheOldOne)
{
    cObjPlayer* player = Body();
    ASSERT_NE(player, nullptr);
    cObjEntityWeapon* rifle = ArmWithRifle(player);
    ASSERT_NE(rifle, nullptr);
    rifle->m_pri->m_loaded = 9;
    rifle->CalcTotalAmmo();
    Frames(0.2f);
    ASSERT_EQ(Magazines(), "3/9");

    ASSERT_EQ(m_h.m_server.RestartGame(), 1);
    ASSERT_TRUE(m_h.FramesUntil(
        [&] { return m_h.Client(m_c).GetClientState() == Client_GameStarted; }, 200));
    Frames(0.5f);
    ASSERT_NE(Body(), nullptr);
    // The client's copy is what the server believes it sent since the restart.
    const ClientInfo* info = m_h.m_server.GetClientInfo(m_h.m_server.GetClientId(0));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(Magazines(), std::to_string(info->m_clips) + "/" + std::to_string(info->m_shotsLeft));
    EXPECT_EQ(int(m_h.Client(m_c).GetClientData().m_weaponType), info->m_weaponType);
    EXPECT_NE(Magazines(), "3/9");
}

// Items the level put down lie on for the whole game; a weapon the player drops with his key
// goes after 15 s on its own.
TEST_F(PlayerPath, LevelItemsStayAndADroppedWeaponGoesAfterFifteenSeconds)
{
    cObjPlayer* player = Body();
    ASSERT_NE(player, nullptr);
    std::vector<std::pair<cObjEntity*, int>> placed;
    for (int i = 0; i < 3; ++i)
    {
        cObjEntity* item = PlaceRifle(cVector3(1.0f + float(i), 0.5f, 6.0f));
        ASSERT_NE(item, nullptr);
        placed.emplace_back(item, item->m_id);
    }
    cObjEntityWeapon* rifle = ArmWithRifle(player);
    ASSERT_NE(rifle, nullptr);
    Tap(kDropKey);
    ASSERT_EQ(rifle->m_parent, nullptr);
    const int droppedSlot = rifle->m_id;
    const int droppedSerial = rifle->m_serial;
    auto present = [&](int slot, cObjEntity* entity)
    { return m_h.m_server.GetEntity(slot) == entity && !(entity->m_flags & kEntityFlagRemove); };
    Frames(13.0f);
    EXPECT_TRUE(present(droppedSlot, rifle));
    Frames(3.0f);
    cObjEntity* now = m_h.m_server.GetEntity(droppedSlot);
    EXPECT_TRUE(!now || now->m_serial != droppedSerial) << "the dropped rifle still lies there";
    Frames(4.0f);
    for (const auto& [item, slot] : placed)
        EXPECT_TRUE(present(slot, item)) << slot;
}

// The weapons information request of a player's command opens his inventory dialog with what he
// carries.
TEST_F(PlayerPath, TheWeaponsInformationRequestOpensTheInventoryDialog)
{
    cObjPlayer* player = Body();
    ASSERT_NE(player, nullptr);
    ASSERT_NE(ArmWithRifle(player), nullptr);
    ClientInfo* info = m_h.m_server.GetClientInfo(m_h.Client(m_c).GetClientId());
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->m_dialog.m_open, DIALOG_NONE);
    PlayerCommand command{};
    command.m_buttons = BUTTON_WEAPONS_INFO;
    player->SetCommand(&command);
    EXPECT_EQ(info->m_dialog.m_open, DIALOG_INVENTORY);
    ASSERT_GE(info->m_dialog.m_count, 1);
    tWeaponInfo carried[4];
    int count = 4;
    player->GetWeaponsInfo(carried, &count);
    ASSERT_EQ(info->m_dialog.m_count, count);
    for (int i = 0; i < count; ++i)
    {
        EXPECT_EQ(info->m_dialog.m_items[i].m_type, carried[i].m_itemId) << i;
        EXPECT_EQ(info->m_dialog.m_items[i].m_amount, carried[i].m_count) << i;
    }
}

TEST_F(PlayerPath, TheRotateKeysTurnTheWayTheirNamesSayAsTheMouseDoes)
{
    cObjPlayer* player = Body();
    ASSERT_NE(player, nullptr);
    // Q for "rotate left" and E for "rotate right", as a player binds them (none by default).
    constexpr int kQ = 16, kE = 18;
    g_keyActions[KEYACTION_ROTATE_LEFT].m_key1 = kQ;
    g_keyActions[KEYACTION_ROTATE_RIGHT].m_key1 = kE;
    const zrtest::cKeep<double> keep(g_frameTime, kStep);
    // How far the body's facing went towards what was on the screen's right before the turn:
    // below 0 for a turn to the left, above 0 for one to the right.
    auto turn = [&](const auto& act)
    {
        const float before = player->m_angle.y * 0.017453292f;
        const float rightX = cosf(before), rightZ = -sinf(before);
        act();
        Frames(0.2f);
        const float after = player->m_angle.y * 0.017453292f;
        return sinf(after) * rightX + cosf(after) * rightZ;
    };
    auto hold = [&](int key)
    {
        return [&, key]
        {
            m_input.m_keyStates[key] = 1;
            Frames(0.3f);
            m_input.m_keyStates[key] = 0;
        };
    };
    auto mouse = [&](int dx)
    {
        return [&, dx]
        {
            m_input.m_mouseMoveX = dx;
            Frames(kStep);
            m_input.m_mouseMoveX = 0;
        };
    };
    const float mouseRight = turn(mouse(40));
    const float mouseLeft = turn(mouse(-40));
    const float keyLeft = turn(hold(kQ));
    const float keyRight = turn(hold(kE));
    EXPECT_GT(mouseRight, 0.05f);
    EXPECT_LT(mouseLeft, -0.05f);
    EXPECT_LT(keyLeft, -0.05f);
    EXPECT_GT(keyRight, 0.05f);
}
