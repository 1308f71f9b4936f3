// The equipment box in its multiplayer mode inside the running game application (a real server
// and client in one process on the loopback driver, "-legacymenu" on): the application's
// equipment page opens the older set's box on the client's next-respawn record, and "Join" hands
// the edited record back to the client while Cancel leaves it.
#include "InGameSupport.h"
#include "app/GameApp.h"
#include "app/GameAppFlags.h"
#include "foundation/input/Input.h"
#include "menu/GameMenu.h"
#include "menu/Profile.h"
#include "menu/legacy/DlgEquipAgent.h"
#include "net/LocalDriver.h"
#include "objects/GameData.h"
#include "support/GameTestSupport.h"
#include "support/RenderRecorder.h"

#include <gtest/gtest.h>
#include <memory>

using namespace gametest;

namespace
{
// Weapons 1 (primary), 3 (sidearm) and 40 (armour); two SpecOps models (ids 21, 22) and a Tango
// model (31).
const char kData[] = "DefineWeapon()\nSet(\"shortname\", \"M4\")\nSet(\"type\", \"11\")\n"
                     "Set(\"id\", \"1\")\nSet(\"weight\", \"3.4\")\n"
                     "DefineWeapon()\nSet(\"shortname\", \"M9\")\nSet(\"type\", \"12\")\n"
                     "Set(\"id\", \"3\")\nSet(\"weight\", \"1.0\")\n"
                     "DefineWeapon()\nSet(\"shortname\", \"VEST\")\nSet(\"type\", \"13\")\n"
                     "Set(\"id\", \"40\")\nSet(\"weight\", \"4.2\")\n"
                     "DefineCharacter()\nSet(\"shortname\", \"SpecA\")\nSet(\"id\", \"21\")\n"
                     "Set(\"modeltype\", \"2\")\nSet(\"team\", \"0\")\n"
                     "DefineCharacter()\nSet(\"shortname\", \"SpecB\")\nSet(\"id\", \"22\")\n"
                     "Set(\"modeltype\", \"2\")\nSet(\"team\", \"0\")\n"
                     "DefineCharacter()\nSet(\"shortname\", \"TangoA\")\nSet(\"id\", \"31\")\n"
                     "Set(\"modeltype\", \"2\")\nSet(\"team\", \"1\")\n";

class LegacyEquipApp : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterGameTestClasses();
        ASSERT_TRUE(m_home.WriteLevel("small", SmallLevel()));
        ResetLocalDriverState();
        m_savedFlag = g_networkGame;
        m_savedSingle = g_singlePlayer;
        m_savedData = g_gameData;
        m_savedProfile = g_profile;
        g_networkGame = 0;
        g_singlePlayer = 1;
        g_legacyMenus = 1;
        m_render.m_config.nWidth = 640;
        m_render.m_config.nHeight = 480;
        InstallGameHost();
        g_server = new cQVServer();
        g_server->m_listenPort = 0;
        g_client = new cQVClient();
        g_input = &m_input;
        m_app = std::make_unique<cGameApp>();
        g_app = m_app.get();
        ASSERT_EQ(g_server->StartListen(1, "", 0), 1);
        g_server->IgnoreRemotes(1);
        ASSERT_EQ(g_server->StartGame("small"), 1);
        ASSERT_EQ(g_client->Join("127.0.0.1", "Tamsin Vale", "", cQVClient::kGamePort), 1);
        ASSERT_TRUE(FramesUntil([] { return g_client->GetClientState() == Client_GameStarted; }));
        m_data = std::make_unique<cGameData>();
        ASSERT_EQ(m_data->LoadText(kData, sizeof kData - 1, "equip"), 1);
        g_gameData = m_data.get();
        snprintf(m_profile.multiplayer.playerName, sizeof m_profile.multiplayer.playerName, "%s",
                 "Wren");
        g_profile = &m_profile;
        // No companion window wanted from an earlier case.
        g_detailsOpen = 0;
        g_statsOpen = 0;
        g_insigniaOpen = 0;
    }
    void TearDown() override
    {
        m_app->CloseGameMenu();
        m_app->StopGame();
        delete g_client;
        g_client = nullptr;
        delete g_server;
        g_server = nullptr;
        g_app = nullptr;
        m_app.reset();
        g_input = nullptr;
        g_gameHost = nullptr;
        g_networkGame = m_savedFlag;
        g_singlePlayer = m_savedSingle;
        g_gameData = m_savedData;
        g_profile = m_savedProfile;
        g_legacyMenus = 0;
    }
    bool FramesUntil(const std::function<bool()>& done, int bound = 60)
    {
        for (int i = 0; i < bound; ++i)
        {
            m_app->HostFrame(0.02);
            if (done())
                return true;
        }
        return false;
    }

    cGameHome m_home;
    cTicks m_ticks;
    cLogLines m_log;
    zrtest::cRenderRecorder m_render;
    cInput m_input;
    cProfile m_profile;
    std::unique_ptr<cGameApp> m_app;
    std::unique_ptr<cGameData> m_data;
    cGameData* m_savedData = nullptr;
    cProfile* m_savedProfile = nullptr;
    int m_savedFlag = 0;
    int m_savedSingle = 1;
};
} // namespace

// A SpecOps player in a team game: the box lists the SpecOps models with the record's one
// chosen; a new primary and "Join" reach the client's next-respawn record, Cancel leaves it.
TEST_F(LegacyEquipApp, JoinHandsTheChoiceToTheClientAndCancelDoesNot)
{
    // The player joins the SpecOps side as the team choice sends it.
    g_client->SendJoinTeam(0);
    int team = -1;
    ASSERT_TRUE(FramesUntil([&] { return g_client->GetClientTeam(&team) && team == 0; }, 40))
        << team;
    tClientTestAccess::SetGameKind(*g_client, 3, g_client->GetGameType());
    tRespawnEquipment record{};
    const uint16_t start[6] = {22, 0xFFFF, 3, 40, 0xFFFF, 0xFFFF};
    memcpy(record.m_slots, start, sizeof start);
    record.m_value = 5;
    g_client->SetNextRespawnEquipment(&record);
    for (const char* end : {"cancel", "join"})
    {
        SCOPED_TRACE(end);
        m_app->OpenEquipDialog();
        ASSERT_NE(g_gameMenu, nullptr);
        m_app->HostFrame(0.02);
        ASSERT_EQ(g_gameMenu->GetOpenCount(), 1);
        auto* box = dynamic_cast<cDlgEquipAgent*>(g_gameMenu->DialogAt(0));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->m_singlePlayer, 0);
        EXPECT_EQ(box->m_teamGame, 1);
        EXPECT_EQ(box->m_team, 0);
        EXPECT_EQ(box->m_agent, 1); // SpecB, the record's model
        g_dragDrop = tDragDrop{};
        g_dragDrop.kind = 11;
        g_dragDrop.value = 1;
        cWnd::PostCommand(UI_EVENT_COMMAND, 598, box);
        m_app->HostFrame(0.02);
        const bool join = std::string(end) == "join";
        cWnd::PostCommand(UI_EVENT_COMMAND, join ? 510 : 511, box);
        ASSERT_TRUE(FramesUntil([] { return g_gameMenu == nullptr; }, 5));
        tRespawnEquipment now{};
        g_client->GetNextRespawnEquipment(&now);
        const uint16_t joined[6] = {22, 1, 3, 40, 0xFFFF, 0xFFFF};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(now.m_slots[i], join ? joined[i] : start[i]) << i;
        EXPECT_EQ(now.m_value, 5);
    }
}
