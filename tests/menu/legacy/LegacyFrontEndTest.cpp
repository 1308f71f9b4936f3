// The "-legacymenu" switch on the real front-end host: with it the host's first main menu, its
// rebuild (548) and the one after a profile change (589) are the older set's, and the
// single-player modes open the older set's single-player page; without it the host's own main
// menu shows, unchanged.
#include "MenuTestSupport.h"
#include "menu/Menu.h"
#include "menu/PrjMainMenu.h"
#include "menu/PrjMultiplayer.h"
#include "menu/PrjProfile.h"
#include "menu/PrjSinglePlayer.h"
#include "menu/legacy/DlgMainMenu.h"
#include "menu/legacy/DlgMultiplayer.h"
#include "menu/legacy/DlgProfile.h"
#include "menu/legacy/DlgSinglePlayer.h"

#include <gtest/gtest.h>

using namespace menutest;

namespace
{
class LegacyFrontEnd : public MenuFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartGround());
        g_offerProfileDialog = 0;
    }
    void TearDown() override
    {
        MenuFixture::TearDown();
        g_legacyMenus = 0;
        g_menuMode = 0;
        g_offerProfileDialog = 1;
    }
    cMenu* Open(int mode, int legacy)
    {
        g_legacyMenus = legacy;
        g_menuMode = mode;
        cMenu* m = new cMenu(nullptr);
        Host(m);
        MenuFrame();
        return m;
    }
    template <class T> int CountOpen(cMenu* m)
    {
        int n = 0;
        for (int i = 0; i < m->GetOpenCount(); ++i)
            n += dynamic_cast<T*>(m->DialogAt(i)) != nullptr;
        return n;
    }
};
} // namespace

TEST_F(LegacyFrontEnd, TheSwitchChoosesTheMainMenu)
{
    for (int legacy = 0; legacy < 2; ++legacy)
    {
        SCOPED_TRACE(legacy);
        cMenu* m = Open(MENU_MODE_MAIN, legacy);
        ASSERT_EQ(m->GetOpenCount(), 1);
        EXPECT_EQ(CountOpen<cDlgMainMenu>(m), legacy);
        EXPECT_EQ(CountOpen<cPrjMainMenu>(m), 1 - legacy);
        EXPECT_EQ(m->m_mainMenuDialog != nullptr, legacy == 0);
        EXPECT_EQ(m->m_legacyMainDialog != nullptr, legacy == 1);
        // A profile change replaces the main menu with one of the same set, twice over.
        for (int i = 0; i < 2; ++i)
        {
            cWnd::PostCommand(UI_EVENT_COMMAND, MENU_CMD_SETTINGS_CHANGED, m);
            MenuFrame();
            EXPECT_EQ(m->GetOpenCount(), 1);
            EXPECT_EQ(CountOpen<cDlgMainMenu>(m), legacy);
            EXPECT_EQ(CountOpen<cPrjMainMenu>(m), 1 - legacy);
        }
        delete m_menu;
        m_menu = nullptr;
    }
}

// At a first start (no profile remembered) the profile selection of the set in use opens over
// its main menu, so that the careers made next belong to a profile that is saved.
TEST_F(LegacyFrontEnd, TheFirstStartOffersTheProfileSelectionOfTheSetInUse)
{
    for (int legacy = 0; legacy < 2; ++legacy)
    {
        SCOPED_TRACE(legacy);
        g_lastProfileFile[0] = 0;
        g_offerProfileDialog = 1;
        cMenu* m = Open(MENU_MODE_MAIN, legacy);
        EXPECT_EQ(g_offerProfileDialog, 0);
        ASSERT_EQ(m->GetOpenCount(), 2);
        EXPECT_EQ(CountOpen<cDlgProfile>(m), legacy);
        EXPECT_EQ(CountOpen<cPrjProfile>(m), 1 - legacy);
        cWnd* profiles = m->DialogAt(1);
        EXPECT_EQ(profiles->m_parent, legacy ? static_cast<cWnd*>(m->m_legacyMainDialog)
                                             : static_cast<cWnd*>(m->m_mainMenuDialog));
        delete m_menu;
        m_menu = nullptr;
    }
}

// A main menu that closed itself for another page leaves its pointer behind: the profile change
// then closes nothing else and opens one main menu.
TEST_F(LegacyFrontEnd, AProfileChangeAfterTheMainMenuLeft)
{
    cMenu* m = Open(MENU_MODE_MAIN, 1);
    cDialog* other = new cDialog(m);
    other->SetWnd(0, 0, 100, 100, 7);
    other->ExecuteDlg(other);
    cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, m->m_legacyMainDialog);
    MenuFrame();
    ASSERT_EQ(m->GetOpenCount(), 1);
    cWnd::PostCommand(UI_EVENT_COMMAND, MENU_CMD_SETTINGS_CHANGED, m);
    MenuFrame();
    EXPECT_EQ(m->GetOpenCount(), 2);
    EXPECT_EQ(CountOpen<cDlgMainMenu>(m), 1);
    EXPECT_EQ(m->DialogAt(0), other);
}

TEST_F(LegacyFrontEnd, SinglePlayerModesOpenTheSinglePlayerPage)
{
    for (int mode : {MENU_MODE_SINGLE_PLAYER, MENU_MODE_SINGLE_PLAYER_AGAIN})
    {
        SCOPED_TRACE(mode);
        cMenu* m = Open(mode, 1);
        EXPECT_EQ(CountOpen<cDlgSinglePlayer>(m), 1);
        delete m_menu;
        m_menu = nullptr;
        // Without the switch the live single-player screen opens.
        m = Open(mode, 0);
        EXPECT_EQ(CountOpen<cDlgSinglePlayer>(m), 0);
        EXPECT_EQ(CountOpen<cPrjSinglePlayer>(m), 1);
        delete m_menu;
        m_menu = nullptr;
    }
}

// Back from a multiplayer game, the switch opens the older multiplayer screen.
TEST_F(LegacyFrontEnd, MultiplayerModeOpensTheMultiplayerScreen)
{
    cMenu* m = Open(MENU_MODE_MULTIPLAYER, 1);
    EXPECT_EQ(CountOpen<cDlgMultiplayer>(m), 1);
    EXPECT_EQ(CountOpen<cPrjMultiplayer>(m), 0);
    delete m_menu;
    m_menu = nullptr;
    m = Open(MENU_MODE_MULTIPLAYER, 0);
    EXPECT_EQ(CountOpen<cDlgMultiplayer>(m), 0);
    EXPECT_EQ(CountOpen<cPrjMultiplayer>(m), 1);
    delete m_menu;
    m_menu = nullptr;
}
