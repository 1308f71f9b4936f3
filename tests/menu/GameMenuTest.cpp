// The in-game menu host on the real skin, fonts and sounds: what each page opens and when, the
// host's commands, the requests its dialogs raise, the item cells and the equipment record it
// keeps for the application, and the client's text messages it passes to an open lobby.
#include "menu/GameMenu.h"

#include "MenuTestSupport.h"
#include "foundation/debug/Log.h"
#include "game/client/QVClient.h"
#include "menu/Menu.h"
#include "menu/PrjDebriefing.h"
#include "menu/PrjEquipMultiplayer.h"
#include "menu/PrjGameMainMenu.h"
#include "menu/PrjLobby.h"
#include "menu/PrjNoteBook.h"
#include "menu/PrjSelectTeam.h"
#include "menu/PrjWaiting.h"
#include "render/Camera.h"
#include "render/Render.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

using namespace menutest;

namespace
{
std::string* s_gameMenuLog = nullptr;

class GameMenu : public MenuFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartGround());
        s_gameMenuLog = &m_log;
        SetLogHook([](const char* text) { return (*s_gameMenuLog += text), 1; });
    }
    void TearDown() override
    {
        SetLogHook(nullptr);
        s_gameMenuLog = nullptr;
        MenuFixture::TearDown();
        g_menuMode = 0;
        g_startDemo = 0;
    }
    cGameMenu* Open(int page)
    {
        delete m_menu;
        g_menuMode = page;
        cGameMenu* m = new cGameMenu(nullptr);
        Host(m);
        return m;
    }
    cGameMenu* GameHost() { return static_cast<cGameMenu*>(m_menu); }
    int LinesOf(const std::string& page) const
    {
        const std::string line = "menu page " + page + " is not in this build";
        int n = 0;
        for (size_t at = m_log.find(line); at != std::string::npos; at = m_log.find(line, at + 1))
            ++n;
        return n;
    }
    std::string m_log;
};

tItemInfo Item(uint8_t id, int amount, uint8_t side)
{
    tItemInfo i{};
    i.m_type = id;
    i.m_amount = amount;
    i.m_side = side;
    return i;
}

struct tRecordedLobby : cLobbyTextSink
{
    void AddNewMessage(const char* text, int mode) override { m_lines.emplace_back(text, mode); }
    std::vector<std::pair<std::string, int>> m_lines;
};
} // namespace

// Each page opens its dialog, during InitMenu or (equipment, debriefing, lobby) through its
// posted command on the first update; pick item, inventory and unknown pages open nothing and
// say nothing.
TEST_F(GameMenu, EachPageOpensItsDialogOrSaysItIsMissing)
{
    const struct
    {
        int page;
        const char* missing; // null: no line
        int openAtInit, openAfterFrame;
        const char* type;
    } cases[] = {
        {1, nullptr, 1, 1, typeid(cPrjGameMainMenu).name()},
        {2, nullptr, 0, 1, typeid(cPrjEquipMultiplayer).name()},
        {3, nullptr, 1, 1, typeid(cPrjSelectTeam).name()},
        {4, nullptr, 1, 1, typeid(cPrjSelectTeam).name()},
        {5, nullptr, 0, 0, nullptr},
        {6, nullptr, 0, 0, nullptr},
        {7, nullptr, 0, 1, typeid(cPrjDebriefing).name()},
        {8, nullptr, 1, 1, typeid(cPrjWaitServer).name()},
        {9, nullptr, 1, 1, typeid(cPrjRestartMap).name()},
        {10, nullptr, 1, 1, typeid(cPrjNoteBook).name()},
        {11, nullptr, 0, 1, typeid(cPrjLobby).name()},
        {12, nullptr, 0, 1, typeid(cPrjLobby).name()},
        {13, nullptr, 1, 1, typeid(cPrjConnecting).name()},
        {0, nullptr, 0, 0, nullptr},
        {14, nullptr, 0, 0, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.page);
        const std::string before = m_log;
        cGameMenu* m = Open(c.page);
        EXPECT_EQ(m->GetOpenCount(), c.openAtInit);
        MenuFrame();
        ASSERT_EQ(m->GetOpenCount(), c.openAfterFrame);
        if (c.type)
        {
            EXPECT_STREQ(typeid(*m->DialogAt(0)).name(), c.type);
            EXPECT_EQ(m->DialogAt(0)->m_parent, m);
        }
        if (c.missing)
        {
            EXPECT_EQ(LinesOf(c.missing), 1) << m_log;
        }
        else
        {
            EXPECT_EQ(m_log.find("menu page", before.size()), std::string::npos) << m_log;
        }
        EXPECT_EQ(m->m_noteBookOpen, c.page == GAME_MENU_PAGE_NOTEBOOK ? 1 : 0);
        // The host keeps the lobby it opened, of the page's kind of game.
        if (auto* lobby = dynamic_cast<cPrjLobby*>(m->DialogAt(0)))
        {
            EXPECT_EQ(m->m_lobbyDialog, static_cast<cLobbyTextSink*>(lobby));
            EXPECT_EQ(lobby->m_teamGame, c.page == GAME_MENU_PAGE_LOBBY_TEAMS ? 1 : 0);
        }
        else
            EXPECT_EQ(m->m_lobbyDialog, nullptr);
        EXPECT_EQ(m->m_closeRequested, 0);
        EXPECT_EQ(g_drawMenuPointer, c.page == GAME_MENU_PAGE_NOTEBOOK ? 0 : 1);
        delete m_menu;
        m_menu = nullptr;
        EXPECT_EQ(g_drawMenuPointer, 1) << "the notebook gives the pointer back";
    }
    // While a recording plays back, the menu key's page is the playback twin.
    g_startDemo = 1;
    cGameMenu* m = Open(1);
    ASSERT_EQ(m->GetOpenCount(), 1);
    EXPECT_NE(dynamic_cast<cPrjGameMainMenuDemo*>(m->DialogAt(0)), nullptr);
    EXPECT_EQ(m_log.find("in-game main menu"), std::string::npos);
}

// The host's 550 opens a fresh in-game main menu of the game's kind; 600 the equipment dialog
// with the record the application handed over.
TEST_F(GameMenu, TheHostReopensTheMainMenuAndOpensTheEquipment)
{
    cGameMenu* m = Open(GAME_MENU_PAGE_PICK_ITEM);
    m->m_singlePlayer = 1;
    cWnd::PostCommand(UI_EVENT_COMMAND, GAME_MENU_CMD_MAIN_MENU, m);
    MenuFrame();
    ASSERT_EQ(m->GetOpenCount(), 1);
    auto* menu = dynamic_cast<cPrjGameMainMenu*>(m->DialogAt(0));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->restartAllowed, 1);
    g_startDemo = 1;
    cWnd::PostCommand(UI_EVENT_COMMAND, GAME_MENU_CMD_MAIN_MENU, m);
    MenuFrame();
    ASSERT_EQ(m->GetOpenCount(), 2);
    EXPECT_NE(dynamic_cast<cPrjGameMainMenuDemo*>(m->DialogAt(1)), nullptr);
    g_startDemo = 0;

    tRespawnEquipment record{};
    const uint16_t ids[6] = {4, 7, 9, 11, 13, 15};
    memcpy(record.m_slots, ids, sizeof ids);
    m->SetEquipData(record, 1, 0);
    cWnd::PostCommand(UI_EVENT_COMMAND, GAME_MENU_CMD_EQUIPMENT, m);
    MenuFrame();
    ASSERT_EQ(m->GetOpenCount(), 3);
    auto* equip = dynamic_cast<cPrjEquipMultiplayer*>(m->DialogAt(2));
    ASSERT_NE(equip, nullptr);
    EXPECT_EQ(equip->m_parent, m);
}

// The data handed over right after InitMenu reaches the debriefing, which is made on the first
// update: the won mission's three buttons, the failed one's two.
TEST_F(GameMenu, TheDebriefingTakesTheMissionResultHandedOverAfterInitMenu)
{
    for (int won : {1, 0})
    {
        SCOPED_TRACE(won);
        cGameMenu* m = Open(GAME_MENU_PAGE_DEBRIEFING);
        m->SetDebriefingData(won);
        MenuFrame();
        ASSERT_EQ(m->GetOpenCount(), 1);
        auto* d = dynamic_cast<cPrjDebriefing*>(m->DialogAt(0));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->missionWon, won);
        EXPECT_EQ(d->m_parent, m);
        EXPECT_EQ(d->FindChildrenWithId(DEBRIEFING_CMD_CONTINUE) != nullptr, won == 1);
    }
}

// The host's own commands: 626 closes; commands for another window are not the host's.
TEST_F(GameMenu, TheHostsCommands)
{
    cGameMenu* m = Open(5);
    cDialog* other = new cDialog(m);
    other->SetWnd(0, 0, 100, 100, 7);
    other->ExecuteDlg(other);
    MenuFrame();
    cWnd::PostCommand(UI_EVENT_COMMAND, GAME_MENU_CMD_CLOSE, other);
    cWnd::PostCommand(UI_EVENT_COMMAND, GAME_MENU_CMD_DEBRIEFING, other);
    MenuFrame();
    EXPECT_EQ(m->m_closeRequested, 0);
    EXPECT_EQ(m->GetOpenCount(), 1);
    cWnd::PostCommand(UI_EVENT_COMMAND, GAME_MENU_CMD_CLOSE, m);
    MenuFrame();
    EXPECT_EQ(m->m_closeRequested, 1);
    EXPECT_EQ(m->m_exitRequested, 0);
    cWnd::PostCommand(UI_EVENT_COMMAND, GAME_MENU_CMD_DEBRIEFING, m);
    MenuFrame();
    EXPECT_EQ(m->GetOpenCount(), 2);
}

// Each request sets its own flags; the exit request leaves the menu open (no close request).
TEST_F(GameMenu, RequestsSetTheirFlags)
{
    const struct
    {
        void (cGameMenu::*request)();
        int exit, close, abort, mainMenu;
    } cases[] = {
        {&cGameMenu::CloseGameMenu, 0, 1, 0, 0},
        {&cGameMenu::CloseGameMenuAbortMission, 0, 1, 1, 0},
        {&cGameMenu::CloseGameMenuMainMenu, 0, 1, 0, 1},
        {&cGameMenu::CloseGameMenuExit, 1, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        cGameMenu m(nullptr);
        EXPECT_EQ(m.m_team, -1);
        (m.*c.request)();
        EXPECT_EQ(m.m_exitRequested, c.exit);
        EXPECT_EQ(m.m_closeRequested, c.close);
        EXPECT_EQ(m.m_abortMission, c.abort);
        EXPECT_EQ(m.m_toMainMenu, c.mainMenu);
        EXPECT_EQ(m.m_toCredits + m.m_toSinglePlayer + m.m_toMultiplayer + m.m_restartLevel +
                      m.m_restartMap + m.m_lobbyStart + m.m_equipCancelled,
                  0);
    }
}

// The item cells: at most four a side, owner flags by side, empty cells skipped on the way back,
// equipped cells empty until something fills them.
TEST_F(GameMenu, PickItemAndInventoryCells)
{
    const struct
    {
        std::vector<tItemInfo> player, ground;
        int wantPlayer, wantGround;
    } cases[] = {
        {{Item(3, 30, 0), Item(7, 1, 0)}, {}, 2, 0},
        {{}, {Item(9, 5, 1)}, 0, 1},
        // An empty id in the middle is skipped; the order of the rest stays.
        {{Item(1, 1, 1), Item(255, 0, 1), Item(2, 2, 1)}, {Item(4, 4, 0), Item(5, 5, 0)}, 2, 2},
        {{Item(1, 1, 1), Item(2, 1, 1), Item(3, 1, 1), Item(4, 1, 1)},
         {Item(5, 1, 0), Item(6, 1, 0), Item(7, 1, 0), Item(8, 1, 0)},
         4,
         4},
    };
    for (const auto& c : cases)
    {
        cGameMenu m(nullptr);
        // A fuller set first: the second call replaces it whole.
        const tItemInfo full[4] = {Item(20, 1, 1), Item(21, 1, 1), Item(22, 1, 1), Item(23, 1, 1)};
        m.SetPickItemPlayerData(full, 4);
        m.SetPickItemGroundData(full, 4);
        m.SetPickItemPlayerData(c.player.data(), int(c.player.size()));
        m.SetPickItemGroundData(c.ground.data(), int(c.ground.size()));
        tItemInfo player[4], ground[4], equipped[7];
        int np = -1, ng = -1, ne = -1;
        m.GetPickItemData(player, &np, ground, &ng, equipped, &ne);
        ASSERT_EQ(np, c.wantPlayer);
        ASSERT_EQ(ng, c.wantGround);
        EXPECT_EQ(ne, 0);
        std::vector<int> ids;
        for (int i = 0; i < np; ++i)
        {
            EXPECT_EQ(player[i].m_side, 1);
            ids.push_back(player[i].m_type);
        }
        for (int i = 0; i < ng; ++i)
        {
            EXPECT_EQ(ground[i].m_side, 0);
            ids.push_back(ground[i].m_type);
        }
        std::vector<int> want;
        for (const auto* side : {&c.player, &c.ground})
            for (const tItemInfo& i : *side)
                if (i.m_type != 255)
                    want.push_back(i.m_type);
        EXPECT_EQ(ids, want);
        int ip = -1, ie = -1;
        tItemInfo invPlayer[4], invEquipped[4];
        m.GetInventoryData(invPlayer, &ip, invEquipped, &ie);
        EXPECT_EQ(ip, c.wantPlayer);
        EXPECT_EQ(ie, 0);
    }
    // The amounts travel with the cells.
    cGameMenu m(nullptr);
    const tItemInfo one = Item(12, 77, 0);
    m.SetPickItemPlayerData(&one, 1);
    tItemInfo out[4];
    int n = 0;
    m.GetPickItemData(out, &n, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(out[0].m_amount, 77);
}

// The equipment record comes back as it was stored; a shorter model name over a longer one
// leaves exactly the new name, and a name of 64 characters or more is cut to 63.
TEST_F(GameMenu, TheEquipmentRecord)
{
    cGameMenu m(nullptr);
    tRespawnEquipment first{};
    memset(first.m_text, 0, sizeof first.m_text);
    strcpy(first.m_text, "a-thirty-character-model-name!");
    ASSERT_EQ(strlen(first.m_text), 30u);
    m.SetEquipData(first, 1, 0);
    tRespawnEquipment second{};
    for (int i = 0; i < 6; ++i)
        second.m_slots[i] = uint16_t(100 + i);
    second.m_value = 7;
    second.m_value2 = 0x12345678;
    strcpy(second.m_text, "ten-chars!");
    m.SetEquipData(second, 0, 1);
    tRespawnEquipment out;
    memset(&out, 0xCD, sizeof out);
    m.GetEquipData(&out);
    EXPECT_EQ(m.m_equipTeamMode, 0);
    EXPECT_EQ(m.m_equipTeam, 1);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(out.m_slots[i], 100 + i);
    EXPECT_EQ(out.m_value, 7);
    EXPECT_EQ(out.m_value2, 0x12345678u);
    EXPECT_STREQ(out.m_text, "ten-chars!");
    for (size_t i = strlen("ten-chars!"); i < sizeof out.m_text; ++i)
        EXPECT_EQ(out.m_text[i], 0) << i;

    tRespawnEquipment full{};
    memset(full.m_text, 'x', sizeof full.m_text); // no terminator
    m.SetEquipData(full, 0, 0);
    m.GetEquipData(&out);
    EXPECT_EQ(strlen(out.m_text), 63u);
}

// The client's text hook reaches the open lobby while the host lives and nothing after it goes;
// without a lobby a text changes nothing.
TEST_F(GameMenu, TextMessagesGoToTheOpenLobby)
{
    ASSERT_EQ(g_menuTextReceiver, nullptr);
    cGameMenu* m = Open(5);
    ASSERT_NE(g_menuTextReceiver, nullptr);
    g_menuTextReceiver("Odo Brack: ready", 1);
    EXPECT_EQ(m->GetOpenCount(), 0);
    tRecordedLobby lobby;
    m->m_lobbyDialog = &lobby;
    g_menuTextReceiver("Odo Brack: go", 2);
    m->AddNewMessage(nullptr, 1);
    ASSERT_EQ(lobby.m_lines.size(), 2u);
    EXPECT_EQ(lobby.m_lines[0], (std::pair<std::string, int>{"Odo Brack: go", 2}));
    EXPECT_EQ(lobby.m_lines[1], (std::pair<std::string, int>{"", 1}));
    delete m_menu;
    m_menu = nullptr;
    EXPECT_EQ(g_menuTextReceiver, nullptr);
}

// The host draws in the camera's own space and gives the game's camera back: the view the game
// set is the renderer's again after the menu has drawn.
TEST_F(GameMenu, DrawingLeavesTheGamesCameraAsItWas)
{
    cGameMenu* m = Open(GAME_MENU_PAGE_DEBRIEFING);
    MenuFrame();
    cCamera game = render->m_camera;
    cMatrix4 view = g_identity44;
    view.m[3][0] = 4.0f;
    view.m[3][2] = -9.5f;
    game.SetMatrix(view);
    render->SetCamera(&game);
    const cMatrix4 before = render->m_camera.m_mView;
    ASSERT_NE(memcmp(&before, &g_identity44, sizeof before), 0);
    const int calls = m_recorder->m_setCameraCalls;
    m->DrawMenu();
    EXPECT_EQ(m_recorder->m_setCameraCalls - calls, 2) << "the flat copy, then the game's";
    EXPECT_EQ(memcmp(&render->m_camera.m_mView, &before, sizeof before), 0);
    EXPECT_FALSE(Drawn().quads.empty());
}
