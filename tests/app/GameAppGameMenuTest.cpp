// The application's in-game menus over a real game server and client in one process on the
// loopback driver: the in-game host's opening and closing (pause, input mode, the five stopping
// requests against a model of the last-set rule), the finished mission's debriefing reached
// through host frames, the chat line's nesting, the page openers whose dialogs this build lacks,
// the pick-item exchange with the client, and the menu, chat and notebook keys.
#include "app/GameApp.h"
#include "app/GameAppFlags.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/input/Input.h"
#include "game/client/KeyActions.h"
#include "menu/ChatLine.h"
#include "menu/GameMenu.h"
#include "menu/Menu.h"
#include "menu/PrjDebriefing.h"
#include "menu/PrjEquipMultiplayer.h"
#include "menu/PrjGameMainMenu.h"
#include "menu/PrjLobby.h"
#include "menu/PrjNoteBook.h"
#include "menu/PrjSelectTeam.h"
#include "menu/PrjWaiting.h"
#include "menu/Profile.h"
#include "net/LocalDriver.h"
#include "net/NetClient.h"
#include "objects/GameData.h"
#include "objects/level/GameRules.h"
#include "support/GameTestSupport.h"
#include "support/RenderRecorder.h"
#include "support/TestSupport.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>

using namespace gametest;

namespace
{
class GameAppGameMenu : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterGameTestClasses();
        ASSERT_TRUE(m_home.WriteLevel("small", SmallLevel()));
        ResetLocalDriverState();
        m_savedFlag = g_networkGame;
        m_savedSingle = g_singlePlayer;
        m_savedGameIndex = g_mpGameTypeIndex;
        g_networkGame = 0;
        g_singlePlayer = 1;
        m_render.m_config.nWidth = 640;
        m_render.m_config.nHeight = 480;
        InstallGameHost();
        g_server = new cQVServer();
        g_server->m_listenPort = 0;
        g_client = new cQVClient();
        g_input = &m_input;
        m_app = std::make_unique<cGameApp>();
        g_app = m_app.get();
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
        g_mpGameTypeIndex = m_savedGameIndex;
        for (int a : {KEYACTION_SAY_ALL, KEYACTION_SAY_TEAM, KEYACTION_NOTE_BOOK})
            g_keyActions[a].m_value = 0.0f;
    }
    void StartLoopbackGame()
    {
        ASSERT_EQ(g_server->StartListen(1, "", 0), 1);
        g_server->IgnoreRemotes(1);
        ASSERT_EQ(g_server->StartGame("small"), 1);
        ASSERT_EQ(g_client->Join("127.0.0.1", "Tamsin Vale", "", cQVClient::kGamePort), 1);
        ASSERT_TRUE(FramesUntil([] { return g_client->GetClientState() == Client_GameStarted; }));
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
    std::unique_ptr<cGameApp> m_app;
    int m_savedFlag = 0;
    int m_savedSingle = 1;
    int m_savedGameIndex = 0;
};
} // namespace

// Over a single-player game the host pauses the game it did not find paused, takes the input,
// and gives both back when it closes; a second host does not open over the first.
TEST_F(GameAppGameMenu, TheHostPausesASinglePlayerGameAndGivesItBack)
{
    StartLoopbackGame();
    for (int pausedBefore : {0, 1})
    {
        SCOPED_TRACE(pausedBefore);
        g_server->PauseGame(pausedBefore);
        cGameMenu* menu = m_app->OpenGameMenu(GAME_MENU_PAGE_PICK_ITEM);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(g_gameMenu, menu);
        EXPECT_EQ(g_gameMenuOpen, 1);
        EXPECT_EQ(menu->m_singlePlayer, 1);
        EXPECT_EQ(g_server->IsPaused(), 1);
        EXPECT_EQ(m_input.GetMode(), 1);
        EXPECT_EQ(m_app->OpenGameMenu(GAME_MENU_PAGE_INVENTORY), nullptr);
        EXPECT_EQ(g_gameMenu, menu);
        // The paused world stands still while frames run.
        const float time = g_server->GetGameTime();
        for (int i = 0; i < 5; ++i)
            m_app->HostFrame(0.02);
        EXPECT_EQ(g_server->GetGameTime(), time);
        EXPECT_EQ(g_gameMenu, menu);
        menu->CloseGameMenu();
        m_app->HostFrame(0.02);
        EXPECT_EQ(g_gameMenu, nullptr);
        EXPECT_EQ(g_gameMenuOpen, 0);
        EXPECT_EQ(g_server->IsPaused(), pausedBefore);
        EXPECT_EQ(m_input.GetMode(), 0);
    }
}

// The game takes the mouse as the profile's Mouse options set it (inverted vertical axis, swapped
// buttons); an open menu has it upright and unswapped, and closing gives the options back.
TEST_F(GameAppGameMenu, TheGameTakesTheMouseAsTheProfileSetsItAndAMenuHasItUpright)
{
    cProfile profile;
    const zrtest::cKeep<cProfile*> keep(g_profile, &profile);
    StartLoopbackGame();
    for (int on : {1, 0})
    {
        SCOPED_TRACE(on);
        profile.controls.invertVerticalAxis = on;
        profile.controls.invertMouseButtons = on;
        cGameMenu* menu = m_app->OpenGameMenu(GAME_MENU_PAGE_PICK_ITEM);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(m_input.GetMode(), 1);
        EXPECT_EQ(m_input.YAxeInverted(), 0);
        EXPECT_EQ(m_input.ButtonsSwapped(), 0);
        menu->CloseGameMenu();
        m_app->HostFrame(0.02);
        ASSERT_EQ(g_gameMenu, nullptr);
        EXPECT_EQ(m_input.GetMode(), 0);
        EXPECT_EQ(m_input.YAxeInverted(), on);
        EXPECT_EQ(m_input.ButtonsSwapped(), on);
    }
}

// A finished mission opens only its debriefing: the client's game-over request reaches the
// host through the frame, the debriefing shows the won mission, and its Restart closes the
// host and restarts the level.
TEST_F(GameAppGameMenu, AFinishedMissionShowsItsDebriefingAndRestarts)
{
    StartLoopbackGame();
    cObjGameRules* rules = g_server->GetGameRules();
    ASSERT_NE(rules, nullptr);
    rules->GameOver(1, "Yard cleared");
    ASSERT_EQ(rules->IsGameFinished(), 1);
    // The single-player rules end the game three seconds later.
    ASSERT_TRUE(FramesUntil([] { return g_gameMenu != nullptr; }, 400));
    EXPECT_EQ(g_menuMode, GAME_MENU_PAGE_DEBRIEFING);
    m_app->HostFrame(0.02);
    ASSERT_EQ(g_gameMenu->GetOpenCount(), 1);
    auto* debriefing = dynamic_cast<cPrjDebriefing*>(g_gameMenu->DialogAt(0));
    ASSERT_NE(debriefing, nullptr);
    EXPECT_EQ(debriefing->missionWon, 1);
    EXPECT_EQ(g_server->IsPaused(), 1);

    // Nothing but the debriefing opens over a finished mission.
    cGameMenu* open = g_gameMenu;
    g_gameMenu = nullptr;
    EXPECT_EQ(m_app->OpenGameMenu(GAME_MENU_PAGE_PICK_ITEM), nullptr);
    g_gameMenu = open;

    cWnd::PostCommand(UI_EVENT_COMMAND, DEBRIEFING_CMD_RESTART, debriefing);
    const int restartsBefore = m_log.Count("RestartGame");
    m_app->HostFrame(0.02);
    EXPECT_EQ(g_gameMenu, nullptr);
    EXPECT_EQ(g_server->IsPaused(), 0);
    ASSERT_TRUE(FramesUntil([] { return g_client->GetClientState() == Client_GameStarted; }));
    EXPECT_EQ(g_server->GetGameRules()->IsGameFinished(), 0) << "a new game of the level";
    (void)restartsBefore;
}

// The five stopping requests: the game stops, the host goes and the front end opens in the mode
// of the last request set (credits over multiplayer over single player over main menu); abort
// alone keeps the mode. Every combination, against a model of the rule.
TEST_F(GameAppGameMenu, StoppingRequestsChooseTheFrontEndsMode)
{
    int mode = MENU_MODE_MAIN;
    for (int bits = 1; bits < 32; ++bits)
    {
        SCOPED_TRACE(bits);
        cGameMenu* menu = m_app->OpenGameMenu(GAME_MENU_PAGE_PICK_ITEM);
        ASSERT_NE(menu, nullptr);
        menu->m_abortMission = bits & 1;
        menu->m_toMainMenu = (bits >> 1) & 1;
        menu->m_toSinglePlayer = (bits >> 2) & 1;
        menu->m_toMultiplayer = (bits >> 3) & 1;
        menu->m_toCredits = (bits >> 4) & 1;
        // The model: the requests in the order the host reads them, the last one set deciding.
        const int modes[5] = {0, MENU_MODE_MAIN, MENU_MODE_SINGLE_PLAYER_AGAIN,
                              MENU_MODE_MULTIPLAYER, MENU_MODE_CREDITS};
        for (int r = 1; r < 5; ++r)
            if (bits >> r & 1)
                mode = modes[r];
        m_app->CloseGameMenu();
        EXPECT_EQ(g_gameMenu, nullptr);
        EXPECT_EQ(g_gameMenuOpen, 0);
        ASSERT_TRUE(m_app->IsMenuOpen());
        EXPECT_EQ(g_menuMode, mode);
        m_app->CloseMenu();
    }
    // An error's way back to the front end takes an open in-game host first.
    StartLoopbackGame();
    ASSERT_NE(m_app->OpenGameMenu(GAME_MENU_PAGE_PICK_ITEM), nullptr);
    m_app->Return2Menu("SERVER ERROR: 'lost'");
    EXPECT_EQ(g_gameMenu, nullptr);
    EXPECT_EQ(g_gameMenuOpen, 0);
    EXPECT_TRUE(m_app->IsMenuOpen());
}

// The chat line and the in-game host: the host closes an open chat line before it opens (the
// managers go in reverse order), and no chat line opens over the host.
TEST_F(GameAppGameMenu, ChatAndHostNeverNestTheWrongWay)
{
    StartLoopbackGame();
    m_app->OpenChat(2);
    ASSERT_NE(m_app->m_pChatLine, nullptr);
    EXPECT_EQ(g_chatOpen, 1);
    EXPECT_EQ(m_app->m_pChatLine->m_mode, 2);
    ASSERT_NE(m_app->OpenGameMenu(GAME_MENU_PAGE_PICK_ITEM), nullptr);
    EXPECT_EQ(m_app->m_pChatLine, nullptr);
    EXPECT_EQ(g_chatOpen, 0);
    m_app->OpenChat(1);
    EXPECT_EQ(m_app->m_pChatLine, nullptr);
    m_app->HostFrame(0.02);
    m_app->CloseGameMenu();
    EXPECT_EQ(g_gameMenu, nullptr);
}

// The chat keys by game kind: none in single player, "say all" in any multiplayer game, "say
// team" only with teams.
TEST_F(GameAppGameMenu, TheChatKeysByGameKind)
{
    StartLoopbackGame();
    const struct
    {
        int kind, action, wantMode; // 0: no chat
    } cases[] = {
        {1, KEYACTION_SAY_ALL, 0},  {1, KEYACTION_SAY_TEAM, 0}, {2, KEYACTION_SAY_ALL, 1},
        {2, KEYACTION_SAY_TEAM, 0}, {3, KEYACTION_SAY_TEAM, 2}, {3, KEYACTION_SAY_ALL, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.action));
        tClientTestAccess::SetGameKind(*g_client, c.kind, g_client->GetGameType());
        g_keyActions[c.action].m_value = 1.0f;
        m_app->UpdateMenuKeys();
        g_keyActions[c.action].m_value = 0.0f;
        if (c.wantMode)
        {
            ASSERT_NE(m_app->m_pChatLine, nullptr);
            EXPECT_EQ(m_app->m_pChatLine->m_mode, c.wantMode);
        }
        else
            EXPECT_EQ(m_app->m_pChatLine, nullptr);
        m_app->CloseChat();
    }
}

// Escape in a running mission opens the in-game main menu when the key is let go (its release
// does not reach the menu), with the restart offered and the game paused; Escape on the menu
// returns to the running game, and so does "Return to game".
TEST_F(GameAppGameMenu, EscapeOpensTheInGameMainMenuAndEscapeReturns)
{
    StartLoopbackGame();
    for (const char* back : {"escape", "return"})
    {
        SCOPED_TRACE(back);
        m_input.m_keyStates[1] = 1;
        m_app->UpdateMenuKeys();
        EXPECT_EQ(g_gameMenu, nullptr) << "not while the key is down";
        m_input.m_keyStates[1] = 0;
        m_app->UpdateMenuKeys();
        ASSERT_NE(g_gameMenu, nullptr);
        EXPECT_EQ(g_menuMode, GAME_MENU_PAGE_MAIN);
        ASSERT_EQ(g_gameMenu->GetOpenCount(), 1);
        auto* menu = dynamic_cast<cPrjGameMainMenu*>(g_gameMenu->DialogAt(0));
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->restartAllowed, 1);
        EXPECT_EQ(g_server->IsPaused(), 1);
        EXPECT_FALSE(m_log.Has("is not in this build"));
        // A second press while the menu is open opens nothing more.
        m_input.m_keyStates[1] = 1;
        m_app->UpdateMenuKeys();
        m_input.m_keyStates[1] = 0;
        m_app->UpdateMenuKeys();
        EXPECT_EQ(g_gameMenu->GetOpenCount(), 1);
        if (std::string(back) == "escape")
        {
            // What the menu's Escape posts when the key is let go over it.
            ASSERT_EQ(menu->m_escapeCode, GAME_MAIN_MENU_CMD_RETURN);
            ASSERT_EQ(menu->m_escapeTarget, menu);
        }
        cWnd::PostCommand(UI_EVENT_COMMAND, GAME_MAIN_MENU_CMD_RETURN, menu);
        m_app->HostFrame(0.02);
        EXPECT_EQ(g_gameMenu, nullptr);
        EXPECT_EQ(g_gameMenuOpen, 0);
        EXPECT_EQ(g_server->IsPaused(), 0);
        EXPECT_EQ(m_input.GetMode(), 0);
        EXPECT_EQ(g_client->GetClientState(), Client_GameStarted);
    }
}

// The menu's answers through the application: Restart level restarts the mission and returns to
// it; Abort Mission and Main menu, each answered yes, stop the game and open the front end (in
// its mode, or on the main menu); Exit game answered yes quits.
TEST_F(GameAppGameMenu, TheInGameMainMenusAnswers)
{
    const struct
    {
        int button;
        bool question;
        const char* outcome;
    } cases[] = {
        {GAME_MAIN_MENU_CMD_RESTART, false, "restart"},
        {GAME_MAIN_MENU_CMD_ABORT, true, "front end"},
        {GAME_MAIN_MENU_CMD_MAIN_MENU, true, "main menu"},
        {GAME_MAIN_MENU_CMD_EXIT, true, "quit"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.outcome);
        StartLoopbackGame();
        ASSERT_NE(m_app->OpenGameMenu(GAME_MENU_PAGE_MAIN), nullptr);
        cDialog* menu = g_gameMenu->DialogAt(0);
        ASSERT_NE(menu, nullptr);
        // The application's share of the frame for its menus (a frame would draw the front end
        // that the stopping answers open).
        cWnd::PostCommand(UI_EVENT_COMMAND, c.button, menu);
        m_app->UpdateGameMenu();
        if (c.question)
        {
            ASSERT_NE(g_gameMenu, nullptr) << "nothing happens before the answer";
            ASSERT_EQ(g_gameMenu->GetOpenCount(), 2);
            cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_YES, g_gameMenu->DialogAt(1));
            for (int i = 0; i < 3 && g_gameMenu && !m_app->IsQuitting(); ++i)
                m_app->UpdateGameMenu();
        }
        const std::string outcome = c.outcome;
        if (outcome == "restart")
        {
            EXPECT_EQ(g_gameMenu, nullptr);
            ASSERT_TRUE(
                FramesUntil([] { return g_client->GetClientState() == Client_GameStarted; }));
            EXPECT_EQ(g_server->IsPaused(), 0);
            EXPECT_LT(g_server->GetGameTime(), 1.0f) << "a new game of the level";
        }
        else if (outcome == "quit")
        {
            // The last case: the application stays quitting.
            EXPECT_EQ(m_app->IsQuitting(), 1);
            EXPECT_NE(g_gameMenu, nullptr) << "the program quits from the open menu";
            m_app->DropGameMenu();
        }
        else
        {
            EXPECT_EQ(g_gameMenu, nullptr);
            ASSERT_TRUE(m_app->IsMenuOpen());
            if (outcome == "main menu")
            {
                EXPECT_EQ(g_menuMode, MENU_MODE_MAIN);
            }
            m_app->CloseMenu();
        }
        m_app->StopGame();
    }
}

// Team selection by the game's kind: page 4 without teams, page 3 with, none in a mission. The
// choice reaches the server when the menu closes; Escape sends none. (The player starts in the
// game's team, 3.)
TEST_F(GameAppGameMenu, TeamSelectionOpensByKindAndSendsTheChoice)
{
    StartLoopbackGame();
    tClientTestAccess::SetGameKind(*g_client, 1, g_client->GetGameType());
    m_app->OpenJoinDialog();
    EXPECT_EQ(g_gameMenu, nullptr);
    const int id = g_client->GetClientId();
    ASSERT_EQ(g_server->GetClientTeam(id), 3);
    const struct
    {
        int kind, page, button, team;
    } cases[] = {
        {2, GAME_MENU_PAGE_TEAM_SELECT_ANY, SELECT_TEAM_CMD_ESCAPE, 3},
        {3, GAME_MENU_PAGE_TEAM_SELECT, SELECT_TEAM_CMD_TANGO, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.kind);
        tClientTestAccess::SetGameKind(*g_client, c.kind, g_client->GetGameType());
        m_app->OpenJoinDialog();
        ASSERT_NE(g_gameMenu, nullptr);
        EXPECT_EQ(g_menuMode, c.page);
        auto* teams = dynamic_cast<cPrjSelectTeam*>(g_gameMenu->DialogAt(0));
        ASSERT_NE(teams, nullptr);
        EXPECT_EQ(teams->m_teamGame, c.kind == 3 ? 1 : 0);
        cWnd::PostCommand(UI_EVENT_COMMAND, c.button, teams);
        m_app->HostFrame(0.02);
        EXPECT_EQ(g_gameMenu, nullptr);
        EXPECT_TRUE(FramesUntil([&] { return g_server->GetClientTeam(id) == c.team; }, 20))
            << g_server->GetClientTeam(id);
    }
}

// The equipment page: opened only with a known team, filled from the client's next-respawn
// record; Accept hands the edited record back to the client, Cancel leaves it.
TEST_F(GameAppGameMenu, TheEquipmentGoesBackToTheClientUnlessCancelled)
{
    StartLoopbackGame();
    int team = -1;
    if (!g_client->GetClientTeam(&team))
    {
        m_app->OpenEquipDialog();
        EXPECT_EQ(g_gameMenu, nullptr) << "no team known, no page";
        tClientTestAccess::AddPlayer(*g_client, g_client->GetClientId(), "Tamsin Vale", 0, 0, 0, 2);
    }
    ASSERT_TRUE(g_client->GetClientTeam(&team));
    tClientTestAccess::SetGameKind(*g_client, 3, g_client->GetGameType());
    tRespawnEquipment record{};
    for (int i = 0; i < 6; ++i)
        record.m_slots[i] = uint16_t(100 + i);
    snprintf(record.m_text, sizeof record.m_text, "%s", "objects/models/demo/model.model");
    g_client->SetNextRespawnEquipment(&record);
    for (const char* end : {"cancel", "accept"})
    {
        SCOPED_TRACE(end);
        m_app->OpenEquipDialog();
        ASSERT_NE(g_gameMenu, nullptr);
        EXPECT_EQ(g_menuMode, GAME_MENU_PAGE_EQUIPMENT);
        EXPECT_EQ(g_gameMenu->m_equipment.m_slots[1], 101) << "the client's record";
        EXPECT_EQ(g_gameMenu->m_equipTeamMode, 1);
        m_app->HostFrame(0.02);
        ASSERT_EQ(g_gameMenu->GetOpenCount(), 1);
        auto* equip = dynamic_cast<cPrjEquipMultiplayer*>(g_gameMenu->DialogAt(0));
        ASSERT_NE(equip, nullptr);
        EXPECT_EQ(equip->team, team);
        // What the restrictions left of the record.
        int16_t choice[6];
        memcpy(choice, equip->choice, sizeof choice);
        const bool accept = std::string(end) == "accept";
        cWnd::PostCommand(UI_EVENT_COMMAND, accept ? EQUIP_CMD_ACCEPT : EQUIP_CMD_CANCEL, equip);
        for (int i = 0; i < 3 && g_gameMenu; ++i)
            m_app->HostFrame(0.02);
        EXPECT_EQ(g_gameMenu, nullptr);
        tRespawnEquipment now{};
        g_client->GetNextRespawnEquipment(&now);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(int16_t(now.m_slots[i]), accept ? choice[i] : int16_t(100 + i)) << i;
        EXPECT_STREQ(now.m_text, record.m_text);
    }
}

// The notebook key in a mission opens the notebook a moment into the game and closes it again.
TEST_F(GameAppGameMenu, TheNotebookKeyOpensAndClosesTheNotebook)
{
    StartLoopbackGame();
    g_keyActions[KEYACTION_NOTE_BOOK].m_value = 1.0f;
    m_app->UpdateNoteBookKey();
    g_keyActions[KEYACTION_NOTE_BOOK].m_value = 0.0f;
    m_app->UpdateNoteBookKey();
    ASSERT_TRUE(FramesUntil([] { return g_gameMenu != nullptr; }, 100));
    EXPECT_EQ(g_menuMode, GAME_MENU_PAGE_NOTEBOOK);
    EXPECT_EQ(g_gameMenu->m_noteBookOpen, 1);
    EXPECT_NE(dynamic_cast<cPrjNoteBook*>(g_gameMenu->DialogAt(0)), nullptr);
    EXPECT_EQ(g_drawMenuPointer, 0);
    EXPECT_EQ(g_server->IsPaused(), 1);
    g_keyActions[KEYACTION_NOTE_BOOK].m_value = 1.0f;
    m_app->UpdateNoteBookKey();
    g_keyActions[KEYACTION_NOTE_BOOK].m_value = 0.0f;
    EXPECT_EQ(g_gameMenu, nullptr);
    EXPECT_EQ(g_drawMenuPointer, 1);
    EXPECT_EQ(g_server->IsPaused(), 0);
}

// After a hosted multiplayer game's end the menu key asks "Restart map?"; Yes restarts the
// server's map.
TEST_F(GameAppGameMenu, TheGameOverMenuKeyAsksToRestartTheMap)
{
    StartLoopbackGame();
    m_app->OpenMultiplayerGameOver();
    ASSERT_NE(g_gameMenu, nullptr);
    EXPECT_EQ(g_menuMode, GAME_MENU_PAGE_RESTART_MAP);
    auto* question = dynamic_cast<cPrjRestartMap*>(g_gameMenu->DialogAt(0));
    ASSERT_NE(question, nullptr);
    for (int i = 0; i < 20; ++i)
        m_app->HostFrame(0.02);
    const float before = g_server->GetGameTime();
    ASSERT_GT(before, 0.0f);
    cWnd::PostCommand(UI_EVENT_COMMAND, RESTART_MAP_CMD_YES, question);
    m_app->HostFrame(0.02);
    EXPECT_EQ(g_gameMenu, nullptr);
    ASSERT_TRUE(FramesUntil([] { return g_client->GetClientState() == Client_GameStarted; }));
    EXPECT_LT(g_server->GetGameTime(), before) << "the map began again";
}

// A hosted team game that its server ended: the menu key asks "Restart map?" for as long as the
// end table stands (not only in the frame the end came), Yes restarts the map, and the new game
// has no end table, so the key opens the in-game main menu again.
TEST_F(GameAppGameMenu, TheMenuKeyAfterATeamGamesEndAsksToRestartUntilTheMapRestarts)
{
    g_singlePlayer = 0;
    g_mpGameTypeIndex = 1;
    StartLoopbackGame();
    ASSERT_EQ(g_client->GetGameMode(), 3);
    const auto pressEscape = [this]
    {
        m_input.m_keyStates[1] = 1;
        m_app->UpdateMenuKeys();
        m_input.m_keyStates[1] = 0;
        m_app->UpdateMenuKeys();
    };
    for (int i = 0; i < 20; ++i)
        m_app->HostFrame(0.02);
    g_server->GameOver(1);
    ASSERT_TRUE(FramesUntil([] { return g_client->m_bShowStats == 1; }));
    for (int i = 0; i < 10; ++i)
        m_app->HostFrame(0.02);
    pressEscape();
    ASSERT_NE(g_gameMenu, nullptr);
    EXPECT_EQ(g_menuMode, GAME_MENU_PAGE_RESTART_MAP);
    auto* question = dynamic_cast<cPrjRestartMap*>(g_gameMenu->DialogAt(0));
    ASSERT_NE(question, nullptr);
    const float before = g_server->GetGameTime();
    cWnd::PostCommand(UI_EVENT_COMMAND, RESTART_MAP_CMD_YES, question);
    m_app->HostFrame(0.02);
    EXPECT_EQ(g_gameMenu, nullptr);
    ASSERT_TRUE(FramesUntil(
        [&]
        {
            return g_client->GetClientState() == Client_GameStarted &&
                   g_client->GetServerGameTime() < before;
        }));
    EXPECT_EQ(g_client->m_bShowStats, 0);
    for (int i = 0; i < 10; ++i)
        m_app->HostFrame(0.02);
    pressEscape();
    ASSERT_NE(g_gameMenu, nullptr);
    EXPECT_EQ(g_menuMode, GAME_MENU_PAGE_MAIN);
}

// The lobby's host flag is the own server's: while none runs (a second copy on this machine that
// joined another program's game over 127.0.0.1) the client is a guest, whose Ready must wait for
// that server; once the own server runs the game its client is in, or its lobby, the client is
// the host.
TEST_F(GameAppGameMenu, TheLobbysHostFlagIsTheOwnRunningServers)
{
    ASSERT_EQ(g_server->GetState(), Server_NotStarted);
    EXPECT_EQ(m_app->LobbyHostFlag(), 0);
    StartLoopbackGame();
    EXPECT_EQ(m_app->LobbyHostFlag(), 1);
    // Back in its lobby the server still runs: still the host.
    g_server->StopGame();
    ASSERT_EQ(g_server->GetState(), Server_Listening);
    EXPECT_EQ(m_app->LobbyHostFlag(), 1);
}

// A lobby request opens by the game definition of the client's game type: none matching opens
// nothing and says nothing; a known one opens the host on the page of its team mode with the
// host flag, and the lobby on the host's first update.
TEST_F(GameAppGameMenu, ALobbyOpensByTheGameDefinitionOfTheClientsType)
{
    JoinGameType(*g_client, 77);
    ASSERT_EQ(g_client->GetGameType(), 77);
    m_app->OpenLobbyDialog(1);
    EXPECT_EQ(g_gameMenu, nullptr);
    EXPECT_FALSE(m_log.Has("menu page lobby"));
    for (int d : {0, 2})
    {
        SCOPED_TRACE(d);
        JoinGameType(*g_client, g_mpGameTypes[d].m_type);
        m_app->OpenLobbyDialog(d == 0 ? 1 : 0);
        ASSERT_NE(g_gameMenu, nullptr);
        EXPECT_EQ(g_menuMode, g_mpGameTypes[d].m_teamMode == 3 ? GAME_MENU_PAGE_LOBBY_TEAMS
                                                               : GAME_MENU_PAGE_LOBBY);
        EXPECT_EQ(g_gameMenu->m_lobbyHostFlag, d == 0 ? 1 : 0);
        g_gameMenu->UpdateMenu();
        ASSERT_NE(g_gameMenu->m_lobbyDialog, nullptr);
        auto* lobby = dynamic_cast<cPrjLobby*>(g_gameMenu->m_lobbyDialog);
        ASSERT_NE(lobby, nullptr);
        EXPECT_EQ(lobby->m_host, d == 0 ? 1 : 0);
        EXPECT_EQ(lobby->m_teamGame, g_mpGameTypes[d].m_teamMode == 3 ? 1 : 0);
        m_app->DropGameMenu();
    }
    EXPECT_FALSE(m_log.Has("menu page lobby"));
}

// After a game that another machine's server ended, the menu's question is the guest's "Wait
// for server?": Yes closes the menu and stays, restarting nothing.
TEST_F(GameAppGameMenu, AGuestWhoseServerEndedTheGameIsAskedToWait)
{
    ASSERT_NE(g_server->GetState(), Server_GameStarted);
    m_app->OpenMultiplayerGameOver();
    ASSERT_NE(g_gameMenu, nullptr);
    EXPECT_EQ(g_menuMode, GAME_MENU_PAGE_WAIT_SERVER);
    ASSERT_EQ(g_gameMenu->GetOpenCount(), 1);
    cDialog* question = g_gameMenu->DialogAt(0);
    ASSERT_NE(dynamic_cast<cPrjWaitServer*>(question), nullptr);
    cWnd::PostCommand(UI_EVENT_COMMAND, cPrjWaitServer::CMD_WAIT, question);
    m_app->UpdateGameMenu();
    EXPECT_EQ(g_gameMenu, nullptr);
    EXPECT_EQ(g_gameMenuOpen, 0);
    EXPECT_FALSE(m_log.Has("menu page"));
}

// The pick-item exchange: the client's lists go into the host (four cells a side at most), and
// an accepted exchange hands the host's cells back to the client when the host closes.
TEST_F(GameAppGameMenu, PickItemCellsGoToTheHostAndBack)
{
    StartLoopbackGame();
    tItemInfo own[6], ground[2];
    for (int i = 0; i < 6; ++i)
    {
        own[i] = tItemInfo{};
        own[i].m_type = uint8_t(10 + i);
    }
    for (int i = 0; i < 2; ++i)
    {
        ground[i] = tItemInfo{};
        ground[i].m_type = uint8_t(40 + i);
    }
    g_client->SetPickData(own, 6, ground, 2, nullptr, 0);
    m_app->OpenPickItemDialog();
    ASSERT_NE(g_gameMenu, nullptr);
    EXPECT_EQ(g_menuMode, GAME_MENU_PAGE_PICK_ITEM);
    EXPECT_EQ(g_gameMenu->m_playerCellCount, 4);
    EXPECT_EQ(g_gameMenu->m_groundCellCount, 2);
    EXPECT_EQ(g_gameMenu->m_playerCells[3].m_type, 13);
    EXPECT_EQ(g_gameMenu->m_groundCells[1].m_side, 0);
    // Accepted with one ground item moved into the first equipped cell.
    g_gameMenu->m_equippedCells[0] = g_gameMenu->m_groundCells[1];
    g_gameMenu->m_groundCells[1].m_type = cGameMenu::kEmptyItem;
    g_gameMenu->m_pickItemAccepted = 1;
    m_app->CloseGameMenu();
    EXPECT_EQ(g_gameMenu, nullptr);
    tItemInfo player[kClientDialogList], left[kClientDialogList];
    int np = 0, ng = 0;
    g_client->GetPickData(player, &np, left, &ng);
    EXPECT_EQ(np, 4);
    ASSERT_EQ(ng, 1);
    EXPECT_EQ(left[0].m_type, 40);
    EXPECT_EQ(player[3].m_type, 13);
}
