// The in-game menu box and the two end-of-game questions on the real in-game host, driven with
// the mouse and keys: the rows with and without the mission's Replay, what each button and key
// asks of the host, the questions in front of leaving, and the host's pages that open them.
#include "InGameSupport.h"
#include "foundation/debug/Memory.h"
#include "menu/legacy/DlgEnterIP.h"
#include "menu/legacy/DlgGameMainMenu.h"
#include "menu/legacy/DlgHelp.h"
#include "menu/legacy/DlgInventory.h"
#include "menu/legacy/DlgPickItem.h"
#include "menu/legacy/DlgSelectTeam.h"
#include "menu/legacy/MessageBox.h"
#include "menu/legacy/Options.h"
#include "render/ShaderManager.h"
#include "ui/CheckButton.h"

#include <vector>

using namespace legacytest;

namespace
{
class GameMainMenu : public InGameFixture
{
protected:
    // The requests of the host as one text: close, restart level, restart map, abort, main
    // menu, multiplayer, exit.
    std::string Requests() const
    {
        const cGameMenu* h = GameHost();
        char text[64];
        snprintf(text, sizeof text, "c%d r%d m%d a%d M%d P%d x%d", h->m_closeRequested,
                 h->m_restartLevel, h->m_restartMap, h->m_abortMission, h->m_toMainMenu,
                 h->m_toMultiplayer, h->m_exitRequested);
        return text;
    }
};
} // namespace

TEST_F(GameMainMenu, RowsWithAndWithoutTheMissionsReplay)
{
    for (int single : {1, 0})
    {
        SCOPED_TRACE(single);
        cGameMenu* host = Open(GAME_MENU_PAGE_MAIN, single);
        // A multiplayer game's settings lie under the box.
        ASSERT_EQ(host->GetOpenCount(), single ? 1 : 2);
        if (!single)
        {
            EXPECT_NE(dynamic_cast<cDlgServerInfo*>(host->DialogAt(0)), nullptr);
        }
        auto* menu = dynamic_cast<cDlgGameMainMenu*>(Top());
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->m_id, 1229);
        EXPECT_EQ(menu->m_modal, 0);
        EXPECT_EQ(menu->m_stayOnTop, 1);
        std::vector<std::string> captions;
        std::vector<int> ys, tabs;
        for (cWnd* c = menu->m_firstChild; c; c = c->m_nextSibling)
            if (c->m_type == WND_BUTTON)
            {
                captions.push_back(static_cast<cButton*>(c)->m_caption);
                ys.push_back(int(c->m_y));
                tabs.push_back(c->m_tabOrder);
            }
        const std::vector<std::string> expected =
            single ? std::vector<std::string>{"Return to game", "Options", "Abort Mission",
                                              "Main menu",      "Replay",  "Help",
                                              "Exit game"}
                   : std::vector<std::string>{"Return to game", "Options", "Abort Mission",
                                              "Main menu",      "Help",    "Exit game"};
        EXPECT_EQ(captions, expected);
        const std::vector<int> rows = single ? std::vector<int>{40, 87, 134, 181, 228, 275, 322}
                                             : std::vector<int>{65, 112, 159, 206, 253, 300};
        EXPECT_EQ(ys, rows);
        EXPECT_EQ(menu->m_tabCount, single ? 7 : 6);
        for (size_t i = 0; i < tabs.size(); ++i)
            EXPECT_EQ(tabs[i], int(i));
        EXPECT_EQ(menu->m_focus, Captioned(menu, "Return to game"));
        EXPECT_EQ(host->m_closeRequested, 0);
    }
}

// Each way out, from the first press to what the host holds afterwards.
TEST_F(GameMainMenu, EachButtonAndKeyAsksTheHost)
{
    struct tCase
    {
        const char* button; // null: a key
        SDL_Scancode key;
        const char* answer;  // the confirmation's button, null for none
        float questionWidth; // of the confirmation, 0 for none
        int code;            // the question's command
        const char* requests;
    };
    const tCase cases[] = {
        {"Return to game", SDL_SCANCODE_UNKNOWN, nullptr, 0, 0, "c1 r0 m0 a0 M0 P0 x0"},
        {nullptr, SDL_SCANCODE_ESCAPE, nullptr, 0, 0, "c1 r0 m0 a0 M0 P0 x0"},
        {"Replay", SDL_SCANCODE_UNKNOWN, nullptr, 0, 0, "c1 r1 m0 a0 M0 P0 x0"},
        {"Abort Mission", SDL_SCANCODE_UNKNOWN, "Yes", 377, 623, "c1 r0 m0 a1 M0 P0 x0"},
        {"Main menu", SDL_SCANCODE_UNKNOWN, "Yes", 400, 624, "c1 r0 m0 a0 M1 P0 x0"},
        {"Exit game", SDL_SCANCODE_UNKNOWN, "Yes", 377, 145, "c0 r0 m0 a0 M0 P0 x1"},
        {"Abort Mission", SDL_SCANCODE_UNKNOWN, "No", 377, 623, "c0 r0 m0 a0 M0 P0 x0"},
        {"Exit game", SDL_SCANCODE_UNKNOWN, "No", 377, 145, "c0 r0 m0 a0 M0 P0 x0"},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.button ? c.button : "key") + " " + (c.answer ? c.answer : ""));
        cGameMenu* host = Open(GAME_MENU_PAGE_MAIN, 1);
        cDialog* menu = Top();
        if (c.button)
            Press(menu, c.button);
        else
            MenuTap(c.key);
        if (c.answer)
        {
            // The question stands alone over the menu until it is answered.
            EXPECT_EQ(Requests(), "c0 r0 m0 a0 M0 P0 x0");
            auto* box = dynamic_cast<cDlgConfirmation*>(Top());
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(float(box->m_width), c.questionWidth);
            Press(box, c.answer);
            EXPECT_EQ(Top(), menu);
            // Yes is acted on and forgotten; No leaves the question pending.
            EXPECT_EQ(static_cast<cDlgGameMainMenu*>(menu)->m_nAction,
                      std::string(c.answer) == "Yes" ? -1 : c.code);
        }
        EXPECT_EQ(Requests(), c.requests);
        EXPECT_EQ(host->GetOpenCount(), 1);
    }
}

// A No keeps the pending question; the next button replaces it, so a later Yes acts on that one.
TEST_F(GameMainMenu, ANoKeepsTheQuestionUntilTheNextButton)
{
    Open(GAME_MENU_PAGE_MAIN, 0);
    auto* menu = static_cast<cDlgGameMainMenu*>(Top());
    Press(menu, "Exit game");
    Press(Top(), "No");
    EXPECT_EQ(menu->m_nAction, 145);
    Press(menu, "Main menu");
    EXPECT_EQ(menu->m_nAction, 624);
    Press(Top(), "Yes");
    EXPECT_EQ(GameHost()->m_toMainMenu, 1);
    EXPECT_EQ(GameHost()->m_exitRequested, 0);
    EXPECT_EQ(menu->m_nAction, -1);
}

TEST_F(GameMainMenu, OptionsAndHelpOpenAboveTheMenu)
{
    Open(GAME_MENU_PAGE_MAIN, 1);
    cDialog* menu = Top();
    Press(menu, "Help");
    EXPECT_NE(dynamic_cast<cDlgHelp*>(Top()), nullptr);
    EXPECT_EQ(Top()->m_parent, menu);
    cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, Top());
    MenuFrame();
    EXPECT_EQ(Top(), menu);
    Press(menu, "Options");
    EXPECT_NE(dynamic_cast<cOptions*>(Top()), nullptr);
    EXPECT_EQ(GameHost()->m_closeRequested, 0);
}

// Escape returns to the game; Enter restarts the map; No leaves for the multiplayer page. The
// joined machine's question has no restart.
TEST_F(GameMainMenu, TheEndOfGameQuestions)
{
    struct tCase
    {
        int page;
        const char* button; // null: the key
        SDL_Scancode key;
        const char* requests;
    };
    const tCase cases[] = {
        {GAME_MENU_PAGE_RESTART_MAP, "Yes", SDL_SCANCODE_UNKNOWN, "c1 r0 m1 a0 M0 P0 x0"},
        {GAME_MENU_PAGE_RESTART_MAP, nullptr, SDL_SCANCODE_RETURN, "c1 r0 m1 a0 M0 P0 x0"},
        {GAME_MENU_PAGE_RESTART_MAP, nullptr, SDL_SCANCODE_ESCAPE, "c1 r0 m0 a0 M0 P0 x0"},
        {GAME_MENU_PAGE_RESTART_MAP, "No", SDL_SCANCODE_UNKNOWN, "c1 r0 m0 a0 M0 P1 x0"},
        {GAME_MENU_PAGE_WAIT_SERVER, "Yes", SDL_SCANCODE_UNKNOWN, "c1 r0 m0 a0 M0 P0 x0"},
        {GAME_MENU_PAGE_WAIT_SERVER, nullptr, SDL_SCANCODE_RETURN, "c1 r0 m0 a0 M0 P0 x0"},
        {GAME_MENU_PAGE_WAIT_SERVER, nullptr, SDL_SCANCODE_ESCAPE, "c1 r0 m0 a0 M0 P0 x0"},
        {GAME_MENU_PAGE_WAIT_SERVER, "No", SDL_SCANCODE_UNKNOWN, "c1 r0 m0 a0 M0 P1 x0"},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.page) + " " + (c.button ? c.button : "key"));
        cGameMenu* host = Open(c.page);
        // The score table lies under the question.
        ASSERT_EQ(host->GetOpenCount(), 2);
        EXPECT_NE(dynamic_cast<cDlgStatistics*>(host->DialogAt(0)), nullptr);
        cDialog* box = Top();
        if (c.page == GAME_MENU_PAGE_RESTART_MAP)
            ASSERT_NE(dynamic_cast<cDlgRestartMap*>(box), nullptr);
        else
            ASSERT_NE(dynamic_cast<cDlgWaitServer*>(box), nullptr);
        EXPECT_EQ(int(box->m_x), 170);
        EXPECT_EQ(int(box->m_y), 157);
        EXPECT_EQ(int(box->m_width), 300);
        EXPECT_EQ(int(box->m_height), 165);
        if (c.button)
            Press(box, c.button);
        else
            MenuTap(c.key);
        EXPECT_EQ(Requests(), c.requests);
    }
}

// Without the switch the host's own pages stay as they were: no box of the older set opens.
TEST_F(GameMainMenu, WithoutTheSwitchNoOlderBoxOpens)
{
    g_legacyMenus = 0;
    for (int page : {GAME_MENU_PAGE_MAIN, GAME_MENU_PAGE_RESTART_MAP, GAME_MENU_PAGE_TEAM_SELECT,
                     GAME_MENU_PAGE_INVENTORY})
    {
        SCOPED_TRACE(page);
        cGameMenu* host = Open(page);
        // The live set's page (if it has one for the page) opens, never an older box.
        for (int i = 0; i < host->GetOpenCount(); ++i)
        {
            cDialog* d = host->DialogAt(i);
            EXPECT_EQ(dynamic_cast<cDlgGameMainMenu*>(d), nullptr);
            EXPECT_EQ(dynamic_cast<cDlgRestartMap*>(d), nullptr);
            EXPECT_EQ(dynamic_cast<cDlgSelectTeam*>(d), nullptr);
            EXPECT_EQ(dynamic_cast<cDlgInventory*>(d), nullptr);
        }
    }
    g_legacyMenus = 1;
    for (int page :
         {GAME_MENU_PAGE_MAIN, GAME_MENU_PAGE_TEAM_SELECT, GAME_MENU_PAGE_TEAM_SELECT_ANY,
          GAME_MENU_PAGE_WAIT_SERVER, GAME_MENU_PAGE_RESTART_MAP})
        EXPECT_EQ(cGameMenu::MissingPageName(page), nullptr) << page;
    // The display-mode change's command opens the menu box again, over the game's settings
    // that stayed.
    cGameMenu* host = Open(GAME_MENU_PAGE_MAIN, 0);
    cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, Top());
    cWnd::PostCommand(UI_EVENT_COMMAND, GAME_MENU_CMD_MAIN_MENU, host);
    MenuFrame();
    ASSERT_EQ(host->GetOpenCount(), 2);
    EXPECT_NE(dynamic_cast<cDlgServerInfo*>(host->DialogAt(0)), nullptr);
    EXPECT_NE(dynamic_cast<cDlgGameMainMenu*>(Top()), nullptr);
}

// Every in-game page of the older set, opened, used and closed with its host again and again,
// leaves the allocator and the shaders as the first opening left them.
TEST_F(GameMainMenu, RepeatedPagesLeaveTheAllocatorBalanced)
{
    const tItemInfo own[3] = {Item(1, 11, 20, 42), Item(3, 12, 15, 48), Item(20, 14, 3)};
    const tItemInfo ground[2] = {Item(42, 14, 5, 0, 0), Item(21, 14, 2, 0, 0)};
    const auto round = [&]
    {
        Open(GAME_MENU_PAGE_MAIN, 1);
        Press(Top(), "Exit game");
        Press(Top(), "No");
        Open(GAME_MENU_PAGE_RESTART_MAP);
        Open(GAME_MENU_PAGE_TEAM_SELECT);
        Press(Top(), "Join Agents");
        Open(GAME_MENU_PAGE_PICK_ITEM, 0, own, 3, ground, 2);
        auto* pick = static_cast<cDlgPickItem*>(Top());
        DragOnto(pick->m_groundCells[1].window, pick->m_playerCells[0].window);
        DragTo(pick->m_playerCells[2].window, 600, 20);
        Press(pick, "Ok");
        Open(GAME_MENU_PAGE_INVENTORY, 0, own, 3);
        auto* inventory = static_cast<cDlgInventory*>(Top());
        DragOnto(inventory->m_playerCells[2].window, inventory->m_playerCells[3].window);
        Press(inventory, "Ok");
        delete m_menu;
        m_menu = nullptr;
    };
    SetMemoryStatistics(1);
    round();
    const int64_t before = GetMemoryStatistics().m_total;
    const int shaders = shaderManager->GetShadersCount();
    for (int r = 1; r <= 5; ++r)
    {
        round();
        EXPECT_EQ(GetMemoryStatistics().m_total, before) << r;
    }
    EXPECT_EQ(shaderManager->GetShadersCount(), shaders);
    SetMemoryStatistics(0);
}
