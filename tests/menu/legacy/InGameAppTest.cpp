// The older set's in-game boxes inside the running game application (a real server and client
// in one process on the loopback driver, "-legacymenu" on): Escape opens the in-game menu box,
// and the item boxes take the client's lists and, on Ok, hand the player's choice back to the
// client, which sends it to the server; Cancel sends the cancel instead.
#include "InGameSupport.h"
#include "app/GameApp.h"
#include "app/GameAppFlags.h"
#include "entity/ObjEntity.h"
#include "foundation/input/Input.h"
#include "menu/GameMenu.h"
#include "menu/legacy/DlgEnterIP.h"
#include "menu/legacy/DlgGameMainMenu.h"
#include "menu/legacy/DlgInventory.h"
#include "menu/legacy/DlgPickItem.h"
#include "menu/legacy/DlgSelectTeam.h"
#include "net/LocalDriver.h"
#include "objects/GameData.h"
#include "objects/character/Player.h"
#include "objects/level/ObjEntityModel.h"
#include "support/EntityRegistration.h"
#include "support/GameTestSupport.h"
#include "support/RenderRecorder.h"
#include "ui/CheckButton.h"
#include "ui/StaticText.h"

#include <gtest/gtest.h>
#include <memory>

using namespace gametest;

namespace
{
// A player whose item operations record what the server hands them from the boxes' results.
class cLegacyItemPlayer : public cObjPlayer
{
public:
    cEntityReplicator* GetReplicator() override { return &s_replicator; }
    void Spawn() override {}
    void Update(float) override {}
    void UpdateWeaponsInfo(const tWeaponInfo* records, int count, uint8_t key) override
    {
        Note("kept", records, count);
    }
    void UpdateDropedInfo(const tWeaponInfo* records, int count, uint8_t key) override
    {
        Note("dropped", records, count);
    }
    void UpdateDropedInfo() override { m_log.push_back("close"); }
    void Note(const char* what, const tWeaponInfo* records, int count)
    {
        std::string line = what;
        for (int i = 0; i < count; ++i)
            line += " " + std::to_string(records[i].m_itemId) + "x" +
                    std::to_string(records[i].m_count);
        m_log.push_back(line);
    }
    std::vector<std::string> m_log;
    static cEntityReplicator s_replicator;
};
cEntityReplicator cLegacyItemPlayer::s_replicator = {"cLegacyItemPlayer",
                                                     sizeof(cLegacyItemPlayer),
                                                     "test_legacy_item_player",
                                                     -1,
                                                     nullptr,
                                                     nullptr,
                                                     2,
                                                     0xFFFFFF,
                                                     "legacy item player",
                                                     ""};

void RegisterItemPlayer()
{
    // Until the game's list registers the player and the character, their descriptors are
    // chained here so that the test class is known as a player character.
    if (cObjCharacter::s_replicator.m_classId < 0)
        cObjCharacter::s_replicator.m_parent = &cObjEntityModel::s_replicator;
    if (cObjPlayer::s_replicator.m_classId < 0)
        cObjPlayer::s_replicator.m_parent = &cObjCharacter::s_replicator;
    zrtest::RegisterTestEntityClass(&cLegacyItemPlayer::s_replicator, &cObjPlayer::s_replicator,
                                    []() -> cObjEntity* { return new cLegacyItemPlayer; });
}

class LegacyInGameApp : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterGameTestClasses();
        RegisterItemPlayer();
        ASSERT_TRUE(m_home.WriteLevel("small", SmallLevel()));
        ResetLocalDriverState();
        m_savedFlag = g_networkGame;
        m_savedSingle = g_singlePlayer;
        m_savedData = g_gameData;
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
        // The boxes read the weapon table of the test's own.
        m_data = std::make_unique<cGameData>();
        const std::string script = legacytest::ItemWeaponsScript();
        ASSERT_EQ(m_data->LoadText(script.data(), script.size(), "items"), 1);
        g_gameData = m_data.get();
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
    template <class T> T* OpenBox(int frames = 5)
    {
        T* box = nullptr;
        FramesUntil(
            [&]
            {
                const int n = g_gameMenu ? g_gameMenu->GetOpenCount() : 0;
                box = n ? dynamic_cast<T*>(g_gameMenu->DialogAt(n - 1)) : nullptr;
                return box != nullptr;
            },
            frames);
        return box;
    }
    // A left press on one window and its release on another, as the pointer gives them.
    static void Drag(const cWnd* from, const cWnd* to)
    {
        int x, y;
        legacytest::InGameFixture::CentreOfWindow(from, &x, &y);
        Post(UI_EVENT_PRESS, x, y);
        legacytest::InGameFixture::CentreOfWindow(to, &x, &y);
        Post(UI_EVENT_RELEASE, x, y);
    }
    static void Post(int type, int x, int y)
    {
        tEvent e = tEvent();
        e.type = type;
        e.input.x = x;
        e.input.y = y;
        e.input.key = UI_KEY_MOUSE_LEFT;
        cWnd::SetEvent(&e);
    }

    cGameHome m_home;
    cTicks m_ticks;
    cLogLines m_log;
    zrtest::cRenderRecorder m_render;
    cInput m_input;
    std::unique_ptr<cGameApp> m_app;
    std::unique_ptr<cGameData> m_data;
    cGameData* m_savedData = nullptr;
    int m_savedFlag = 0;
    int m_savedSingle = 1;
};
} // namespace

TEST_F(LegacyInGameApp, EscapeOpensTheMenuBoxAndReturnToGameClosesIt)
{
    m_input.m_keyStates[1] = 1;
    m_app->HostFrame(0.02);
    m_input.m_keyStates[1] = 0;
    auto* menu = OpenBox<cDlgGameMainMenu>();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->m_bSinglePlayer, 1);
    // A mission has no server settings to show.
    EXPECT_EQ(g_gameMenu->GetOpenCount(), 1);
    EXPECT_EQ(g_server->IsPaused(), 1);
    cWnd::PostCommand(UI_EVENT_COMMAND, 622, menu);
    EXPECT_TRUE(FramesUntil([] { return g_gameMenu == nullptr; }, 5));
    EXPECT_EQ(g_server->IsPaused(), 0);
}

// A pack of 5 tops the rifle of 20 up; Ok hands the rifle of 25 and an empty ground to the client.
TEST_F(LegacyInGameApp, PickItemOkHandsTheChoiceToTheClient)
{
    const tItemInfo own[1] = {legacytest::Item(1, 11, 20, 42)};
    const tItemInfo ground[1] = {legacytest::Item(42, 14, 5, 0, 0)};
    g_client->SetPickData(own, 1, ground, 1, nullptr, 0);
    m_app->OpenPickItemDialog();
    auto* box = OpenBox<cDlgPickItem>();
    ASSERT_NE(box, nullptr);
    Drag(box->m_groundCells[1].window, box->m_playerCells[0].window);
    cWnd::PostCommand(UI_EVENT_COMMAND, 612, box);
    ASSERT_TRUE(FramesUntil([] { return g_gameMenu == nullptr; }, 5));
    tItemInfo player[kClientDialogList], left[kClientDialogList];
    int np = 0, ng = 0;
    g_client->GetPickData(player, &np, left, &ng);
    ASSERT_EQ(np, 1);
    EXPECT_EQ(legacytest::Describe(player[0]), "1/11/25/42/1");
    EXPECT_EQ(ng, 0);
}

// Cancel leaves the client's lists as they came.
TEST_F(LegacyInGameApp, InventoryCancelLeavesTheClientsList)
{
    const tItemInfo own[2] = {legacytest::Item(1, 11, 20, 42), legacytest::Item(20, 14, 3)};
    g_client->SetPickData(own, 2, nullptr, 0, nullptr, 0);
    m_app->OpenInventoryDialog();
    auto* box = OpenBox<cDlgInventory>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->m_playerCells[2].bullets, 3);
    cWnd::PostCommand(UI_EVENT_COMMAND, 628, box);
    ASSERT_TRUE(FramesUntil([] { return g_gameMenu == nullptr; }, 5));
    tItemInfo player[kClientDialogList];
    int np = 0;
    g_client->GetInventoryData(player, &np);
    ASSERT_EQ(np, 2);
    EXPECT_EQ(legacytest::Describe(player[1]), "20/14/3/0/1");
}

// Ok after dropping the rifle: the client keeps the grenade and learns of the dropped rifle.
TEST_F(LegacyInGameApp, InventoryOkHandsTheKeptItemsToTheClient)
{
    const tItemInfo own[2] = {legacytest::Item(1, 11, 20, 42), legacytest::Item(20, 14, 3)};
    g_client->SetPickData(own, 2, nullptr, 0, nullptr, 0);
    m_app->OpenInventoryDialog();
    auto* box = OpenBox<cDlgInventory>();
    ASSERT_NE(box, nullptr);
    int x, y;
    legacytest::InGameFixture::CentreOfWindow(box->m_playerCells[0].window, &x, &y);
    Post(UI_EVENT_PRESS, x, y);
    Post(UI_EVENT_RELEASE, 600, 20);
    cWnd::PostCommand(UI_EVENT_COMMAND, 629, box);
    ASSERT_TRUE(FramesUntil([] { return g_gameMenu == nullptr; }, 5));
    tItemInfo player[kClientDialogList];
    int np = 0;
    g_client->GetInventoryData(player, &np);
    ASSERT_EQ(np, 1);
    EXPECT_EQ(legacytest::Describe(player[0]), "20/14/3/0/1");
}

// The server's inventory message opens and fills the box; the grenade of 1 dragged onto the
// grenade of 3
// keeps its own count, and the server hears of the rifle and the grenade of 1 kept and the grenade
// of 3 dropped: the counts it sent.
TEST_F(LegacyInGameApp, TheServerGetsBackTheCountsItSent)
{
    ClientInfo& record = tServerTestAccess::Clients(*g_server)[g_server->GetClientId(0)];
    ASSERT_TRUE(FramesUntil([&] { return record.m_playerEntity >= 0; }, 20));
    auto* player =
        static_cast<cLegacyItemPlayer*>(g_server->CreateEntity("test_legacy_item_player", 0));
    ASSERT_NE(player, nullptr);
    ASSERT_GE(g_server->AddEntity(player), 0);
    record.m_playerEntity = player->m_id;
    const tItemInfo items[3] = {legacytest::Item(1, 11, 20, 42), legacytest::Item(20, 14, 1),
                                legacytest::Item(20, 14, 3)};
    ASSERT_EQ(g_server->SendPlayerInventoryDialogData(player, items, 3), 1);
    // The application opens the box when the client has the list.
    auto* box = OpenBox<cDlgInventory>(20);
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->m_playerCells[2].bullets, 1);
    ASSERT_EQ(box->m_playerCells[3].bullets, 3);
    Drag(box->m_playerCells[2].window, box->m_playerCells[3].window);
    cWnd::PostCommand(UI_EVENT_COMMAND, 629, box);
    ASSERT_TRUE(FramesUntil([&] { return !player->m_log.empty(); }, 20));
    ASSERT_GE(player->m_log.size(), 2u);
    EXPECT_EQ(player->m_log[0], "kept 1x20 20x1");
    EXPECT_EQ(player->m_log[1], "dropped 20x3");
}

// The server's pick message opens and fills the box; a pack of 5 from the body tops the rifle of 20
// up, and the server hands the player the rifle of 25 and the body what is left on it.
TEST_F(LegacyInGameApp, ThePickedItemsReachTheServer)
{
    ClientInfo& record = tServerTestAccess::Clients(*g_server)[g_server->GetClientId(0)];
    ASSERT_TRUE(FramesUntil([&] { return record.m_playerEntity >= 0; }, 20));
    auto* player =
        static_cast<cLegacyItemPlayer*>(g_server->CreateEntity("test_legacy_item_player", 0));
    auto* body =
        static_cast<cLegacyItemPlayer*>(g_server->CreateEntity("test_legacy_item_player", 0));
    ASSERT_GE(g_server->AddEntity(player), 0);
    ASSERT_GE(g_server->AddEntity(body), 0);
    record.m_playerEntity = player->m_id;
    body->m_bPicked = 1;
    player->m_characterPickedRef.Set(body);
    const tItemInfo mine[1] = {legacytest::Item(1, 11, 20, 42)};
    const tItemInfo theirs[2] = {legacytest::Item(42, 14, 5, 0, 0),
                                 legacytest::Item(3, 12, 7, 48, 0)};
    ASSERT_EQ(g_server->SendPlayerPickDialogData(player, mine, 1, theirs, 2), 1);
    auto* box = OpenBox<cDlgPickItem>(20);
    ASSERT_NE(box, nullptr);
    Drag(box->m_groundCells[1].window, box->m_playerCells[0].window);
    cWnd::PostCommand(UI_EVENT_COMMAND, 612, box);
    ASSERT_TRUE(FramesUntil([&] { return !player->m_log.empty() && !body->m_log.empty(); }, 20));
    EXPECT_EQ(player->m_log[0], "kept 1x25");
    EXPECT_EQ(body->m_log[0], "kept 3x7");
}

// In a multiplayer game Escape shows the game's settings under the menu box, as the client got
// them with the game's start, in the skin's box colour; the box made again after a display-mode
// change finds them still there.
TEST_F(LegacyInGameApp, AMultiplayerMenuShowsTheGamesSettingsUnderIt)
{
    g_singlePlayer = 0;
    tCompactServerInfo& info = tClientTestAccess::GameStart(*g_client).m_compact;
    info = tCompactServerInfo{};
    info.m_gameType = 2;
    info.m_killsLimit = 30;
    info.m_timeLimit = 20;
    info.m_respawnLimit = 0xFFFF;
    info.m_suicideScore = -1;
    info.m_typeFields[0] = 1;
    m_input.m_keyStates[1] = 1;
    m_app->HostFrame(0.02);
    m_input.m_keyStates[1] = 0;
    auto* menu = OpenBox<cDlgGameMainMenu>();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->m_bSinglePlayer, 0);
    const auto infoWindows = []
    {
        std::vector<cDlgServerInfo*> found;
        for (int i = 0; i < g_gameMenu->GetOpenCount(); ++i)
            if (auto* w = dynamic_cast<cDlgServerInfo*>(g_gameMenu->DialogAt(i)))
                found.push_back(w);
        return found;
    };
    ASSERT_EQ(g_gameMenu->GetOpenCount(), 2);
    ASSERT_EQ(infoWindows().size(), 1u);
    cDlgServerInfo* info0 = infoWindows()[0];
    EXPECT_EQ(g_gameMenu->DialogAt(0), info0);
    EXPECT_EQ(info0->m_tints[0], g_gameMenu->GetColor(2, -1));
    std::vector<std::string> lines;
    for (cWnd* c = info0->m_firstChild; c; c = c->m_nextSibling)
        if (c->m_type == WND_STATICTEXT)
            lines.push_back(static_cast<cStaticText*>(c)->m_text);
    const std::vector<std::string> expected = {
        "Server Info",       "Game type: Deathmatch", "Kills limit: 30", "Time limit: 20 minutes",
        "No respawn limit.", "Scoring strategy:",     "Suicide: -1",     "Kill: 1"};
    EXPECT_EQ(lines, expected);

    cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, menu);
    cWnd::PostCommand(UI_EVENT_COMMAND, GAME_MENU_CMD_MAIN_MENU, g_gameMenu);
    menu = OpenBox<cDlgGameMainMenu>();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(g_gameMenu->GetOpenCount(), 2);
    ASSERT_EQ(infoWindows().size(), 1u);
    EXPECT_EQ(infoWindows()[0], info0);
    cWnd::PostCommand(UI_EVENT_COMMAND, 622, menu);
    EXPECT_TRUE(FramesUntil([] { return g_gameMenu == nullptr; }, 5));
}

// A game joined by address ("-join", the console's "Join") is a network game even after a
// mission: its menu box has no Replay and shows the server's settings under it.
TEST_F(LegacyInGameApp, AGameJoinedByAddressIsNoMission)
{
    ASSERT_EQ(g_singlePlayer, 1);
    cGameApp::s_Join("127.0.0.2");
    ASSERT_NE(m_app->OpenGameMenu(GAME_MENU_PAGE_MAIN), nullptr);
    auto* menu = OpenBox<cDlgGameMainMenu>(1);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->m_bSinglePlayer, 0);
    ASSERT_EQ(g_gameMenu->GetOpenCount(), 2);
    EXPECT_NE(dynamic_cast<cDlgServerInfo*>(g_gameMenu->DialogAt(0)), nullptr);
}

// An inventory list that comes while the menu box is open waits for it and opens its box once the
// menu is closed; without the switch the live pages have no box for it and none opens.
TEST_F(LegacyInGameApp, TheInventoryWaitsForTheOpenMenu)
{
    ClientInfo& record = tServerTestAccess::Clients(*g_server)[g_server->GetClientId(0)];
    ASSERT_TRUE(FramesUntil([&] { return record.m_playerEntity >= 0; }, 20));
    auto* player =
        static_cast<cLegacyItemPlayer*>(g_server->CreateEntity("test_legacy_item_player", 0));
    ASSERT_GE(g_server->AddEntity(player), 0);
    record.m_playerEntity = player->m_id;
    const tItemInfo items[2] = {legacytest::Item(1, 11, 20, 42), legacytest::Item(20, 14, 3)};
    const auto listArrived = []
    {
        tItemInfo list[kClientDialogList];
        int n = 0;
        g_client->GetInventoryData(list, &n);
        return n == 2;
    };

    g_legacyMenus = 0;
    ASSERT_EQ(g_server->SendPlayerInventoryDialogData(player, items, 2), 1);
    ASSERT_TRUE(FramesUntil(listArrived, 20));
    EXPECT_FALSE(FramesUntil([] { return g_gameMenu != nullptr; }, 5));
    g_legacyMenus = 1;

    ASSERT_NE(m_app->OpenGameMenu(GAME_MENU_PAGE_MAIN), nullptr);
    auto* menu = OpenBox<cDlgGameMainMenu>();
    ASSERT_NE(menu, nullptr);
    g_client->SetPickData(nullptr, 0, nullptr, 0, nullptr, 0);
    ASSERT_EQ(g_server->SendPlayerInventoryDialogData(player, items, 2), 1);
    ASSERT_TRUE(FramesUntil(listArrived, 20));
    for (int i = 0; i < 3; ++i)
        m_app->HostFrame(0.02);
    EXPECT_EQ(OpenBox<cDlgGameMainMenu>(), menu);
    cWnd::PostCommand(UI_EVENT_COMMAND, 622, menu);
    auto* box = OpenBox<cDlgInventory>(5);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->m_playerCells[0].bullets, 20);
    EXPECT_EQ(box->m_playerCells[2].bullets, 3);
}

// In a team game the team choice opens with the three sides; "Join Observers" reaches the server
// as the side the player joins.
TEST_F(LegacyInGameApp, TheChosenSideReachesTheServer)
{
    ClientInfo& record = tServerTestAccess::Clients(*g_server)[g_server->GetClientId(0)];
    tClientTestAccess::SetGameKind(*g_client, 3, 3);
    m_app->OpenJoinDialog();
    auto* box = OpenBox<cDlgSelectTeam>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->m_bTeamGame, 1);
    ASSERT_NE(record.m_team, 2);
    cWnd::PostCommand(UI_EVENT_COMMAND, 599, box);
    ASSERT_TRUE(FramesUntil([] { return g_gameMenu == nullptr; }, 5));
    EXPECT_TRUE(FramesUntil([&] { return record.m_team == 2; }, 20));
}

// "Replay" in a single-player mission and "Yes" of "Restart map?" close the menu and the level
// starts again; "Return to game" and Escape of the question go on with the same game.
TEST_F(LegacyInGameApp, ReplayAndRestartStartTheLevelAgain)
{
    const struct
    {
        int page, code;
        bool restarts;
    } cases[] = {
        {GAME_MENU_PAGE_MAIN, 622, false},
        {GAME_MENU_PAGE_MAIN, 702, true},
        {GAME_MENU_PAGE_RESTART_MAP, 641, false},
        {GAME_MENU_PAGE_RESTART_MAP, 640, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.code);
        ASSERT_TRUE(FramesUntil([] { return g_server->GetGameTime() > 0.5f; }, 100));
        const float before = g_server->GetGameTime();
        cDialog* box = nullptr;
        if (c.page == GAME_MENU_PAGE_MAIN)
        {
            ASSERT_NE(m_app->OpenGameMenu(c.page), nullptr);
            box = OpenBox<cDlgGameMainMenu>();
        }
        else
        {
            m_app->OpenMultiplayerGameOver();
            box = OpenBox<cDlgRestartMap>();
        }
        ASSERT_NE(box, nullptr);
        cWnd::PostCommand(UI_EVENT_COMMAND, c.code, box);
        ASSERT_TRUE(FramesUntil([] { return g_gameMenu == nullptr; }, 5));
        const bool restarted = FramesUntil(
            [&] {
                return g_client->GetClientState() == Client_GameStarted &&
                       g_server->GetGameTime() < before;
            },
            40);
        EXPECT_EQ(restarted, c.restarts);
    }
}
