// The front-end main menu on the test host with real input: the page's widgets where the layout
// puts them, the Tab order from "Menu Off" down the column, the exit question (Escape, No, Yes
// and the quit request after the profile's save), the pages that replace it (its close queued
// before the new page, the announcements to the host), and the boxes and pages not yet in the
// build (one log line each, nothing opened).
#include "menu/legacy/DlgMainMenu.h"

#include "LegacySupport.h"
#include "foundation/debug/Log.h"
#include "menu/legacy/DlgCredit.h"
#include "menu/legacy/DlgDemo.h"
#include "menu/legacy/DlgHiddenMenu.h"
#include "menu/legacy/DlgProfile.h"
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

// "Single Player" and "Multiplayer" close the page and announce the new one to the host in one
// update; the boxes not yet in the build leave it open. Each missing dialog is named once in the
// log.
TEST_F(MainMenu, PagesAndBoxesNotYetInTheBuild)
{
    struct tCase
    {
        const char* caption;
        std::vector<std::string> trail;
        bool closes;
        const char* logged;
    };
    const tCase cases[] = {
        {"Single Player",
         {"103@page", "20@page", "19@page", "574@host", "572@host"},
         true,
         "cDlgSinglePlayer"},
        {"Multiplayer",
         {"104@page", "20@page", "19@page", "574@host", "573@host"},
         true,
         "cDlgMultiplayer"},
        {"Options", {"126@page"}, false, "cOptions"},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.caption);
        cDlgMainMenu* page = Open();
        for (int twice = 0; twice < (c.closes ? 1 : 2); ++twice)
            Press(page, c.caption);
        std::vector<std::string> trail = Trail(page);
        if (!c.closes)
            trail.resize(1);
        EXPECT_EQ(trail, c.trail);
        EXPECT_EQ(m_host->GetOpenCount(), c.closes ? 0 : 1);
        const std::string line = std::string("legacy dialog ") + c.logged + " is not in this build";
        const size_t at = g_mainMenuLog.find(line);
        EXPECT_NE(at, std::string::npos) << g_mainMenuLog;
        EXPECT_EQ(g_mainMenuLog.find(line, at + 1), std::string::npos);
        if (!c.closes)
        {
            cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, page);
            Deliver();
        }
        Commands();
    }
}

// "Credits" and "Menu Off" replace the page by theirs under the host, registered before the page
// goes; "Profile" and "Library" open their boxes over the page.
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
