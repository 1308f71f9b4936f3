// The small in-game pages on the real skin, fonts and sounds, driven by clicks and keys: the
// in-game main menu and its playback twin (layout, the questions before the answers that end the
// game, the requests they leave on the host, the options over it and the fresh menu after), team
// selection with and without teams, and the restart-map question.
#include "MenuTestSupport.h"
#include "foundation/common/List.h"
#include "foundation/common/Queue.h"
#include "foundation/debug/Memory.h"
#include "menu/GameMenu.h"
#include "menu/Menu.h"
#include "menu/PrjGameMainMenu.h"
#include "menu/PrjMessageBox.h"
#include "menu/PrjOptions.h"
#include "menu/PrjSelectTeam.h"
#include "ui/Button.h"
#include "ui/StaticText.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace menutest;

namespace
{
class InGamePages : public MenuFixture
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartGround()); }
    void TearDown() override
    {
        MenuFixture::TearDown();
        g_menuMode = 0;
        g_startDemo = 0;
    }
    cGameMenu* Open(int page, int singlePlayer = 0)
    {
        delete m_menu;
        m_menu = nullptr;
        g_menuMode = page;
        cGameMenu* m = new cGameMenu(nullptr);
        m->m_singlePlayer = singlePlayer;
        Host(m);
        return m;
    }
    cGameMenu* GameHost() { return static_cast<cGameMenu*>(m_menu); }
    cDialog* Top() { return m_menu->DialogAt(m_menu->GetOpenCount() - 1); }
    void ClickButton(cDialog* d, int id)
    {
        cWnd* b = d->FindChildrenWithId(id);
        ASSERT_NE(b, nullptr) << id;
        float x, y;
        b->GetGlobalPos(&x, &y);
        MenuClick(int(x + b->m_width / 2), int(y + b->m_height / 2));
        for (int i = 0; i < 3; ++i)
            MenuFrame();
    }
    void Frames(int n = 3)
    {
        for (int i = 0; i < n; ++i)
            MenuFrame();
    }
    // The requests of the host as one text, to compare whole states.
    std::string Requests()
    {
        cGameMenu* m = GameHost();
        return "exit " + std::to_string(m->m_exitRequested) + " close " +
               std::to_string(m->m_closeRequested) + " abort " + std::to_string(m->m_abortMission) +
               " main " + std::to_string(m->m_toMainMenu) + " restart " +
               std::to_string(m->m_restartLevel) + " mp " + std::to_string(m->m_toMultiplayer) +
               " map " + std::to_string(m->m_restartMap) + " team " + std::to_string(m->m_team);
    }
};

struct tMenuButtonRow
{
    int command;
    const char* caption;
    const char* toolTip;
    float y;
    float x = -1.0f; // -1: the column's
};

void ExpectColumn(cDialog* d, const std::vector<tMenuButtonRow>& rows, float x, float width)
{
    int buttons = 0;
    for (cWnd* w = d->m_firstChild; w; w = w->m_nextSibling)
        buttons += dynamic_cast<cButton*>(w) ? 1 : 0;
    EXPECT_EQ(buttons, int(rows.size()));
    EXPECT_EQ(d->m_tabCount, int(rows.size()));
    EXPECT_EQ(d->m_focus, nullptr);
    for (size_t i = 0; i < rows.size(); ++i)
    {
        SCOPED_TRACE(rows[i].caption);
        auto* b = dynamic_cast<cButton*>(d->FindChildrenWithId(rows[i].command));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->m_x, rows[i].x < 0.0f ? x : rows[i].x);
        EXPECT_EQ(b->m_y, rows[i].y);
        EXPECT_EQ(b->m_width, width);
        EXPECT_EQ(b->m_height, 42.0f);
        EXPECT_EQ(b->m_tabOrder, int(i));
        EXPECT_EQ(b->m_state, 0) << "nothing highlighted at the start";
        EXPECT_STREQ(b->GetToolTipText(), rows[i].toolTip);
        ASSERT_NE(b->m_caption, nullptr);
        EXPECT_STREQ(b->m_caption, rows[i].caption);
    }
}
} // namespace

// The column by game kind: a mission offers the restart and starts higher; a multiplayer game
// five buttons from y 65; a recording's twin three buttons. All carry the id the options dialog
// knows its in-game parent by.
TEST_F(InGamePages, TheMainMenusColumnByKindOfGame)
{
    const std::vector<tMenuButtonRow> mission = {
        {622, "Return to game", "Return to game", 40},
        {702, "Restart level", "Restart this mission", 92},
        {623, "Abort Mission", "Abort mission", 144},
        {126, "Options", "Options", 196},
        {624, "Main menu", "Main menu", 248},
        {145, "Exit game", "Exit game", 300},
    };
    std::vector<tMenuButtonRow> multiplayer = mission;
    multiplayer.erase(multiplayer.begin() + 1);
    for (size_t i = 0; i < multiplayer.size(); ++i)
        multiplayer[i].y = 65.0f + 52.0f * float(i);
    const std::vector<tMenuButtonRow> playback = {
        {622, "Return to demo", "Return to demo", 20},
        {624, "Main menu", "Main menu", 77},
        {145, "Exit game", "Exit game", 134},
    };
    const struct
    {
        int single, demo;
        const std::vector<tMenuButtonRow>* rows;
        float y, height;
    } cases[] = {
        {1, 0, &mission, 46, 388},
        {0, 0, &multiplayer, 46, 388},
        {1, 1, &playback, 115, 250},
        {0, 1, &playback, 115, 250},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.single) + " " + std::to_string(c.demo));
        g_startDemo = c.demo;
        cGameMenu* m = Open(GAME_MENU_PAGE_MAIN, c.single);
        ASSERT_EQ(m->GetOpenCount(), 1) << "opened during InitMenu";
        cDialog* d = Top();
        EXPECT_EQ(d->m_parent, m);
        EXPECT_EQ(dynamic_cast<cPrjGameMainMenuDemo*>(d) != nullptr, c.demo == 1);
        EXPECT_EQ(dynamic_cast<cPrjGameMainMenu*>(d) != nullptr, c.demo == 0);
        EXPECT_EQ(d->m_id, kGameMainMenuId);
        EXPECT_EQ(d->m_x, 140.0f);
        EXPECT_EQ(d->m_y, c.y);
        EXPECT_EQ(d->m_width, 360.0f);
        EXPECT_EQ(d->m_height, c.height);
        EXPECT_EQ(d->m_modal, 0);
        EXPECT_EQ(d->m_stayOnTop, 1);
        ExpectColumn(d, *c.rows, 75, 210);
        if (auto* full = dynamic_cast<cPrjGameMainMenu*>(d))
        {
            EXPECT_EQ(full->restartAllowed, c.single);
            EXPECT_EQ(full->pendingCommand, -1);
        }
    }
}

// Escape and "Return to game" close the menu and ask nothing else; "Restart level" closes with
// the restart request.
TEST_F(InGamePages, ReturnEscapeAndRestart)
{
    const struct
    {
        const char* how;
        const char* want;
    } cases[] = {
        {"escape", "exit 0 close 1 abort 0 main 0 restart 0 mp 0 map 0 team -1"},
        {"return", "exit 0 close 1 abort 0 main 0 restart 0 mp 0 map 0 team -1"},
        {"restart", "exit 0 close 1 abort 0 main 0 restart 1 mp 0 map 0 team -1"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.how);
        cGameMenu* m = Open(GAME_MENU_PAGE_MAIN, 1);
        const std::string how = c.how;
        if (how == "escape")
        {
            MenuTap(SDL_SCANCODE_ESCAPE);
            Frames();
        }
        else
            ClickButton(Top(), how == "return" ? 622 : 702);
        EXPECT_EQ(Requests(), c.want);
        EXPECT_EQ(m->GetOpenCount(), 1) << "the application deletes the host with its menu";
    }
}

// The answers that end the game ask first: No asks nothing of the host and keeps the pending
// question; the next question replaces it and a Yes turns on only its own request. Escape on a
// question is No.
TEST_F(InGamePages, QuestionsBeforeAbortMainMenuAndExit)
{
    const struct
    {
        std::vector<std::pair<int, bool>> steps; // button, then Yes (true) or No
        const char* question;                    // of the last step
        const char* want;
    } cases[] = {
        {{{623, false}, {145, true}},
         "Are you sure you want to exit?",
         "exit 1 close 0 abort 0 main 0 restart 0 mp 0 map 0 team -1"},
        {{{624, true}},
         "Are you sure you want to go to the Main Menu?",
         "exit 0 close 1 abort 0 main 1 restart 0 mp 0 map 0 team -1"},
        {{{145, false}, {623, true}},
         "Are you sure you want to abort mission?",
         "exit 0 close 1 abort 1 main 0 restart 0 mp 0 map 0 team -1"},
        {{{624, false}},
         "Are you sure you want to go to the Main Menu?",
         "exit 0 close 0 abort 0 main 0 restart 0 mp 0 map 0 team -1"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.question);
        cGameMenu* m = Open(GAME_MENU_PAGE_MAIN, 1);
        auto* menu = dynamic_cast<cPrjGameMainMenu*>(Top());
        ASSERT_NE(menu, nullptr);
        for (const auto& [button, yes] : c.steps)
        {
            ClickButton(menu, button);
            ASSERT_EQ(m->GetOpenCount(), 2);
            cDialog* box = Top();
            ASSERT_NE(dynamic_cast<cPrjConfirmation*>(box), nullptr);
            EXPECT_EQ(box->m_parent, menu);
            EXPECT_EQ(box->m_x, 80.0f - 140.0f) << "centred on the screen";
            EXPECT_EQ(menu->pendingCommand, button);
            EXPECT_EQ(m->m_closeRequested + m->m_exitRequested, 0) << "nothing before the answer";
            if (yes)
                ClickButton(box, UI_CMD_YES);
            else
            {
                MenuTap(SDL_SCANCODE_ESCAPE);
                Frames();
            }
            EXPECT_EQ(m->GetOpenCount(), 1);
            EXPECT_EQ(menu->pendingCommand, yes ? -1 : button);
        }
        EXPECT_EQ(Requests(), c.want);
    }
}

// The question texts, read from the boxes the three buttons open.
TEST_F(InGamePages, TheQuestionsText)
{
    const struct
    {
        int button;
        const char* text;
    } cases[] = {
        {623, "Are you sure you want to abort mission?"},
        {624, "Are you sure you want to go to the Main Menu?"},
        {145, "Are you sure you want to exit?"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.button);
        cGameMenu* m = Open(GAME_MENU_PAGE_MAIN, 1);
        cWnd::PostCommand(UI_EVENT_COMMAND, c.button, Top());
        Frames();
        ASSERT_EQ(m->GetOpenCount(), 2);
        std::string texts;
        for (cWnd* w = Top()->m_firstChild; w; w = w->m_nextSibling)
            if (auto* t = dynamic_cast<cStaticText*>(w); t && t->m_text)
                texts += t->m_text;
        EXPECT_EQ(texts, c.text);
    }
}

// While a recording plays back the twin ignores the mission's commands (restart, abort, options)
// and still asks before the main menu and exit.
TEST_F(InGamePages, ThePlaybackTwinIgnoresTheMissionsCommands)
{
    g_startDemo = 1;
    cGameMenu* m = Open(GAME_MENU_PAGE_MAIN, 1);
    auto* twin = dynamic_cast<cPrjGameMainMenuDemo*>(Top());
    ASSERT_NE(twin, nullptr);
    for (int code : {702, 623, 126})
        cWnd::PostCommand(UI_EVENT_COMMAND, code, twin);
    Frames();
    EXPECT_EQ(m->GetOpenCount(), 1);
    EXPECT_EQ(twin->pendingCommand, -1);
    EXPECT_EQ(Requests(), "exit 0 close 0 abort 0 main 0 restart 0 mp 0 map 0 team -1");
    ClickButton(twin, 624);
    ASSERT_EQ(m->GetOpenCount(), 2);
    ClickButton(Top(), UI_CMD_YES);
    EXPECT_EQ(Requests(), "exit 0 close 1 abort 0 main 1 restart 0 mp 0 map 0 team -1");
    Open(GAME_MENU_PAGE_MAIN, 1);
    MenuTap(SDL_SCANCODE_ESCAPE);
    Frames();
    EXPECT_EQ(Requests(), "exit 0 close 1 abort 0 main 0 restart 0 mp 0 map 0 team -1");
}

// Options opens the options dialog over the menu in its in-game form; Cancel leaves the menu,
// and when the options rebuild their parent the host opens a fresh menu (command 550) of the
// same kind.
TEST_F(InGamePages, OptionsOverTheMenuAndAFreshMenuAfter)
{
    cGameMenu* m = Open(GAME_MENU_PAGE_MAIN, 1);
    cDialog* menu = Top();
    ClickButton(menu, 126);
    ASSERT_EQ(m->GetOpenCount(), 2);
    auto* options = dynamic_cast<cPrjOptions*>(Top());
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->m_parent, menu);
    EXPECT_EQ(options->m_inGame, 1);
    // Cancel closes the options and leaves the menu under them.
    cWnd::PostCommand(UI_EVENT_COMMAND, OPTIONS_CMD_CANCEL, options);
    Frames();
    ASSERT_EQ(m->GetOpenCount(), 1);
    EXPECT_EQ(Top(), menu);
    EXPECT_EQ(m->m_closeRequested, 0);
    cWnd::PostCommand(UI_EVENT_COMMAND, GAME_MAIN_MENU_CMD_OPTIONS, menu);
    Frames();
    ASSERT_EQ(m->GetOpenCount(), 2);
    options = dynamic_cast<cPrjOptions*>(Top());
    ASSERT_NE(options, nullptr);
    // After a display-mode change the options close the menu under them and ask the host for a
    // fresh one, as here.
    cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, options);
    cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, menu);
    cWnd::PostCommand(UI_EVENT_COMMAND, GAME_MENU_CMD_MAIN_MENU, m);
    Frames(5);
    ASSERT_EQ(m->GetOpenCount(), 1);
    auto* fresh = dynamic_cast<cPrjGameMainMenu*>(Top());
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->restartAllowed, 1);
    EXPECT_EQ(m->m_closeRequested, 0);
}

// Team selection: with teams three buttons from y 42 (SpecOps, Tango, Observers), without two
// from y 73 (the Game, Observers); each asks for its team and closes; Escape closes without one.
TEST_F(InGamePages, TeamSelectionByKindOfGame)
{
    const std::vector<tMenuButtonRow> teams = {
        {539, "SpecOps", "Join SpecOps team", 42},
        {540, "Tango", "Join Tango team", 104},
        {599, "Observers", "Join Observers team", 166},
    };
    const std::vector<tMenuButtonRow> free = {
        {539, "the Game", "Join the Game", 73},
        {599, "Observers", "Join Observers team", 135},
    };
    const struct
    {
        int page;
        const std::vector<tMenuButtonRow>* rows;
        int button; // 0: Escape
        int team;
    } cases[] = {
        {GAME_MENU_PAGE_TEAM_SELECT, &teams, 539, 0},
        {GAME_MENU_PAGE_TEAM_SELECT, &teams, 540, 1},
        {GAME_MENU_PAGE_TEAM_SELECT, &teams, 599, 2},
        {GAME_MENU_PAGE_TEAM_SELECT, &teams, 0, -1},
        {GAME_MENU_PAGE_TEAM_SELECT_ANY, &free, 539, 3},
        {GAME_MENU_PAGE_TEAM_SELECT_ANY, &free, 599, 2},
        {GAME_MENU_PAGE_TEAM_SELECT_ANY, &free, 0, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.page) + " " + std::to_string(c.button));
        cGameMenu* m = Open(c.page);
        ASSERT_EQ(m->GetOpenCount(), 1);
        auto* d = dynamic_cast<cPrjSelectTeam*>(Top());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->m_teamGame, c.page == GAME_MENU_PAGE_TEAM_SELECT ? 1 : 0);
        EXPECT_EQ(d->m_x, 175.0f);
        EXPECT_EQ(d->m_y, 115.0f);
        EXPECT_EQ(d->m_width, 290.0f);
        EXPECT_EQ(d->m_height, 250.0f);
        EXPECT_EQ(d->m_stayOnTop, 1);
        ExpectColumn(d, *c.rows, 48, 194);
        if (c.button)
            ClickButton(d, c.button);
        else
        {
            MenuTap(SDL_SCANCODE_ESCAPE);
            Frames();
        }
        EXPECT_EQ(m->m_team, c.team);
        EXPECT_EQ(m->m_closeRequested, 1);
        EXPECT_EQ(m->m_exitRequested + m->m_toMultiplayer, 0);
    }
}

// Restart map: Yes and Enter close with the restart, No stops the game for the multiplayer
// screen, Escape only closes. The box is centred and has no focused button.
TEST_F(InGamePages, RestartMapAnswers)
{
    const struct
    {
        const char* how;
        const char* want;
    } cases[] = {
        {"yes", "exit 0 close 1 abort 0 main 0 restart 0 mp 0 map 1 team -1"},
        {"enter", "exit 0 close 1 abort 0 main 0 restart 0 mp 0 map 1 team -1"},
        {"no", "exit 0 close 1 abort 0 main 0 restart 0 mp 1 map 0 team -1"},
        {"escape", "exit 0 close 1 abort 0 main 0 restart 0 mp 0 map 0 team -1"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.how);
        cGameMenu* m = Open(GAME_MENU_PAGE_RESTART_MAP);
        ASSERT_EQ(m->GetOpenCount(), 1);
        auto* d = dynamic_cast<cPrjRestartMap*>(Top());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->m_x, 80.0f);
        EXPECT_EQ(d->m_y, 157.0f);
        EXPECT_EQ(d->m_width, 479.0f);
        EXPECT_EQ(d->m_height, 165.0f);
        EXPECT_EQ(d->m_modal, 1);
        ExpectColumn(d,
                     {{640, "Yes", "Restart this map", 98, 78},
                      {639, "No", "Back in Host game menu", 98, 267}},
                     0, 134);
        const std::string how = c.how;
        if (how == "yes")
            ClickButton(d, 640);
        else if (how == "no")
            ClickButton(d, 639);
        else
        {
            MenuTap(how == "enter" ? SDL_SCANCODE_RETURN : SDL_SCANCODE_ESCAPE);
            Frames();
        }
        EXPECT_EQ(Requests(), c.want);
    }
}

// In-game hosts opened on the main menu, with a question answered no and the options opened and
// closed over it, then deleted, leave the allocator, the font list and the event queue as they
// were.
TEST_F(InGamePages, MenuCyclesLeaveNothingBehind)
{
    auto cycle = [&](int i)
    {
        g_startDemo = i % 3 == 2;
        cGameMenu* m = Open(GAME_MENU_PAGE_MAIN, i % 2);
        cDialog* menu = Top();
        cWnd::PostCommand(UI_EVENT_COMMAND, GAME_MAIN_MENU_CMD_EXIT, menu);
        Frames(2);
        ASSERT_EQ(m->GetOpenCount(), 2);
        cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_NO, Top());
        Frames(2);
        ASSERT_EQ(m->GetOpenCount(), 1);
        if (!g_startDemo)
        {
            cWnd::PostCommand(UI_EVENT_COMMAND, GAME_MAIN_MENU_CMD_OPTIONS, menu);
            Frames(2);
            ASSERT_EQ(m->GetOpenCount(), 2);
        }
        m_menu->DrawMenu();
        m_recorder->TakeBatches();
        delete m_menu;
        m_menu = nullptr;
    };
    cycle(0);
    cycle(1);
    SetMemoryStatistics(1);
    const tMemoryStatistics s0 = GetMemoryStatistics();
    const int fonts = g_uiFonts ? g_uiFonts->Count() : -1;
    for (int i = 0; i < 60; ++i)
        ASSERT_NO_FATAL_FAILURE(cycle(i));
    const tMemoryStatistics s1 = GetMemoryStatistics();
    SetMemoryStatistics(0);
    EXPECT_EQ((s1.m_smalloc + s1.m_snew - s1.m_sfree - s1.m_sdelete) -
                  (s0.m_smalloc + s0.m_snew - s0.m_sfree - s0.m_sdelete),
              0);
    EXPECT_EQ(g_uiFonts ? g_uiFonts->Count() : -1, fonts);
    EXPECT_TRUE(!g_uiEvents || g_uiEvents->IsEmpty());
}
