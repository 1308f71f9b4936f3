// The front-end main menu on the test host with real input: the page's widgets where the layout
// puts them, the Tab order from "Menu Off" down the column, the exit question (Escape, No, Yes
// and the quit request after the profile's save), the pages that replace it (its close queued
// before the new page, the announcements to the host), and the boxes and pages not yet in the
// build (one log line each, nothing opened).
#include "menu/legacy/DlgConfirmationInput.h"
#include "menu/legacy/DlgMainMenu.h"

#include "LegacySupport.h"
#include "foundation/debug/Log.h"
#include "menu/legacy/DlgCredit.h"
#include "menu/legacy/DlgDemo.h"
#include "menu/legacy/DlgHiddenMenu.h"
#include "menu/legacy/DlgProfile.h"
#include "menu/legacy/Options.h"
#include "menu/legacy/MessageBox.h"
#include "ui/Button.h"

#include <string>

using namespace legacytest;

namespace
{
std::string g_mainMenuLog;
int MainMenuLogHook(const char* text)
{
    g_mainMenuLog += text;
    return DefaultLogHook(text);
}

class MainMenu : public LegacyFixture
{
protected:
    void SetUp() override
    {
        StartAt(640, 480);
        g_mainMenuLog.clear();
        SetLogHook(MainMenuLogHook);
    }
    void TearDown() override
    {
        SetLogHook(nullptr);
        LegacyFixture::TearDown();
    }
    cDlgMainMenu* Open()
    {
        const char* kTraceName = "MainMenu::Open";
        cDlgMainMenu* page = SNEW cDlgMainMenu(m_host);
        page->CreateDlg();
        Commands();
        return page;
    }
    static cButton* Captioned(const cWnd* w, const char* caption)
    {
        for (cWnd* c = w->m_firstChild; c; c = c->m_nextSibling)
            if (c->m_type == WND_BUTTON && static_cast<cButton*>(c)->m_caption &&
                std::string(static_cast<cButton*>(c)->m_caption) == caption)
                return static_cast<cButton*>(c);
        return nullptr;
    }
    void Press(const cWnd* page, const char* caption)
    {
        cButton* b = Captioned(page, caption);
        ASSERT_NE(b, nullptr) << caption;
        int x, y;
        CentreOf(b, &x, &y);
        Click(x, y);
        Deliver();
    }
    // The commands taken from the queue with their targets reduced to names.
    std::vector<std::string> Trail(const cWnd* page)
    {
        std::vector<std::string> out;
        for (const auto& [code, target] : Posted())
            if (code != UI_CMD_BUTTON_DOWN && code != UI_CMD_BUTTON_UP)
                out.push_back(std::to_string(code) + (target == m_host ? "@host"
                                                      : target == page ? "@page"
                                                                       : "@other"));
        return out;
    }
};
} // namespace

// The column of seven buttons 48 apart, "Menu Off" in the corner with the focus, the lines, the
// page's id and flags; Tab runs from "Menu Off" down the column and back.
TEST_F(MainMenu, LayoutAndTabOrder)
{
    cDlgMainMenu* page = Open();
    EXPECT_EQ(page->m_id, 1137);
    EXPECT_EQ(page->m_modal, 0);
    EXPECT_EQ(page->m_stayOnTop, 0);
    EXPECT_EQ(page->m_tabCount, 8);
    EXPECT_NE(page->m_toolTipWnd, nullptr);
    const char* column[7] = {"Profile", "Single Player", "Multiplayer", "Options",
                             "Library", "Credits",       "Exit Game"};
    const char* tips[7] = {"Profile menu",        "Single player menu",   "Multiplayer menu",
                           "Options menu",        "Library with records", "Credits menu",
                           "Exit Game to Windows"};
    for (int i = 0; i < 7; ++i)
    {
        cButton* b = Captioned(page, column[i]);
        ASSERT_NE(b, nullptr) << column[i];
        EXPECT_EQ(b->m_x, 338.0f);
        EXPECT_EQ(b->m_y, 72.0f + 48.0f * float(i));
        EXPECT_EQ(b->m_width, 264.0f);
        EXPECT_EQ(b->m_tabOrder, i + 1);
        EXPECT_STREQ(b->GetToolTipText(), tips[i]);
    }
    cButton* off = Captioned(page, "Menu Off");
    ASSERT_NE(off, nullptr);
    EXPECT_EQ(off->m_x, 7.0f);
    EXPECT_EQ(off->m_y, 442.0f);
    EXPECT_EQ(page->m_focus, off);
    EXPECT_EQ(off->m_state, 1);
    // The two lines: 2 pixels wide, a pixel taller than the page.
    int lines = 0;
    for (cWnd* c = page->m_firstChild; c; c = c->m_nextSibling)
        if (c->m_type == WND_IMAGE && c->m_width == 2.0f)
        {
            ++lines;
            EXPECT_EQ(c->m_height, 481.0f);
            EXPECT_TRUE(c->m_x == 618.0f || c->m_x == 378.0f);
        }
    EXPECT_EQ(lines, 2);
    for (int i = 0; i < 8; ++i)
    {
        Tap(SDL_SCANCODE_TAB);
        EXPECT_EQ(page->m_focus, i < 7 ? Captioned(page, column[i]) : off) << i;
    }
}

// Escape opens the exit question over the page; its No (Escape) leaves the page with nothing
// done; Yes saves the profile and then asks the host to quit.
TEST_F(MainMenu, ExitQuestion)
{
    cDlgMainMenu* page = Open();
    Tap(SDL_SCANCODE_ESCAPE);
    Deliver();
    ASSERT_EQ(m_host->GetOpenCount(), 2);
    cDialog* box = m_host->DialogAt(1);
    EXPECT_NE(dynamic_cast<cDlgConfirmation*>(box), nullptr);
    EXPECT_EQ(page->m_nAction, 3);
    Trail(page);
    Tap(SDL_SCANCODE_ESCAPE);
    Deliver();
    EXPECT_EQ(m_host->GetOpenCount(), 1);
    EXPECT_EQ(Trail(page), (std::vector<std::string>{"18@other", "19@other"}));
    EXPECT_EQ(page->m_nAction, 3);
    Press(page, "Exit Game");
    ASSERT_EQ(m_host->GetOpenCount(), 2);
    Trail(page);
    g_mainMenuLog.clear();
    Tap(SDL_SCANCODE_RETURN);
    Deliver();
    EXPECT_EQ(Trail(page),
              (std::vector<std::string>{"17@other", "19@other", "20@page", "150@host"}));
    EXPECT_EQ(page->m_nAction, 0);
    EXPECT_EQ(m_host->GetOpenCount(), 1);
}

// "Single Player" and "Multiplayer" close the page, open theirs under the host and announce the
// new one to the host in one update.
TEST_F(MainMenu, SinglePlayerAndMultiplayerReplaceThePage)
{
    struct tCase
    {
        const char* caption;
        std::vector<std::string> trail;
        int open; // dialogs open afterwards
        int firstId;
    };
    const tCase cases[] = {
        // The single-player page opens; without a career it asks for a new one at once (the
        // new-career box over it).
        {"Single Player",
         {"103@page", "20@page", "19@page", "116@other", "574@host", "572@host", "900@other"},
         2,
         1019},
        // The multiplayer screen's locked box sets its password line as it is built.
        {"Multiplayer",
         {"104@page", "20@page", "19@page", "900@other", "564@other", "574@host", "573@host"},
         1,
         1053},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.caption);
        cDlgMainMenu* page = Open();
        Press(page, c.caption);
        EXPECT_EQ(Trail(page), c.trail);
        ASSERT_EQ(m_host->GetOpenCount(), c.open);
        EXPECT_EQ(m_host->DialogAt(0)->m_id, c.firstId);
        if (c.open == 2)
        {
            EXPECT_NE(dynamic_cast<cDlgConfirmationInput*>(m_host->DialogAt(1)), nullptr);
        }
        for (int i = c.open - 1; i >= 0; --i)
            cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, m_host->DialogAt(i));
        Deliver();
        EXPECT_EQ(g_mainMenuLog.find("is not in this build"), std::string::npos);
        Commands();
    }
}

// "Credits" and "Menu Off" replace the page by theirs under the host, registered before the page
// goes; "Profile", "Library" and "Options" open their boxes over the page.
TEST_F(MainMenu, PagesAndBoxesOfTheSet)
{
    struct tCase
    {
        const char* caption;
        bool replaces;
        bool (*opened)(cDialog*);
    };
    const tCase cases[] = {
        {"Credits", true, [](cDialog* d) { return dynamic_cast<cDlgCredit*>(d) != nullptr; }},
        {"Menu Off", true, [](cDialog* d) { return dynamic_cast<cDlgHiddenMenu*>(d) != nullptr; }},
        {"Profile", false, [](cDialog* d) { return dynamic_cast<cDlgProfile*>(d) != nullptr; }},
        {"Library", false, [](cDialog* d) { return dynamic_cast<cDlgDemo*>(d) != nullptr; }},
        {"Options", false, [](cDialog* d) { return dynamic_cast<cOptions*>(d) != nullptr && !static_cast<cOptions*>(d)->m_inGame; }},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.caption);
        cDlgMainMenu* page = Open();
        Press(page, c.caption);
        ASSERT_EQ(m_host->GetOpenCount(), c.replaces ? 1 : 2);
        cDialog* top = m_host->DialogAt(m_host->GetOpenCount() - 1);
        EXPECT_TRUE(c.opened(top));
        EXPECT_EQ(top->m_parent.Get(), c.replaces ? static_cast<cWnd*>(m_host) : page);
        for (int i = m_host->GetOpenCount() - 1; i >= 0; --i)
            cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, m_host->DialogAt(i));
        Deliver();
        Commands();
    }
}
