// The profile dialogs on the real front end: real profile files in a temporary save folder, the
// real "profile.cfg", real clicks and keys. The dialog opens over the first main menu as a first
// run shows it, and through the main menu's Profile button.
#include "MenuTestSupport.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "menu/Menu.h"
#include "menu/PrjMainMenu.h"
#include "menu/PrjMessageBox.h"
#include "menu/PrjProfile.h"
#include "menu/Profile.h"
#include "platform/Registry.h"
#include "ui/Button.h"
#include "ui/CheckButton.h"
#include "ui/ListBox.h"
#include "ui/StaticText.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace menutest;

namespace
{
namespace fs = std::filesystem;

std::string* s_profileDialogLog = nullptr;

// The texts a dialog shows.
std::vector<std::string> BoxTexts(cWnd* d)
{
    std::vector<std::string> out;
    for (cWnd* c = d->m_firstChild; c; c = c->m_nextSibling)
        if (cStaticText* t = dynamic_cast<cStaticText*>(c))
            out.push_back(t->GetText() ? t->GetText() : "");
    return out;
}

bool BoxShows(cWnd* d, const std::string& text)
{
    for (const std::string& t : BoxTexts(d))
        if (t == text)
            return true;
    return false;
}

class ProfileDialogs : public MenuFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartGround());
        SetRegistryFile(m_dir.File("registry.txt").c_str());
        m_save = m_dir.File("user/Save");
        fs::create_directories(m_save);
        m_profile = new cProfile();
        m_profile->CreateNewProfile("Tamsin Vale");
        g_profile = m_profile;
        g_profileListShowFlag = 1;
        memset(g_lastProfileFile, 0, sizeof g_lastProfileFile);
        s_profileDialogLog = &m_log;
        SetLogHook([](const char* text) { return (*s_profileDialogLog += text), 1; });
    }
    void TearDown() override
    {
        SetLogHook(nullptr);
        s_profileDialogLog = nullptr;
        MenuFixture::TearDown();
        SetRegistryFile(nullptr);
        g_profile = nullptr;
        delete m_profile;
        g_menuMode = 0;
        g_offerProfileDialog = 1;
        g_profileListShowFlag = 1;
        memset(g_lastProfileFile, 0, sizeof g_lastProfileFile);
    }

    // A profile file of the save folder with that display name.
    void MakeProfile(const char* file, const char* name)
    {
        cProfile p;
        p.CreateNewProfile(name);
        ASSERT_EQ(p.Save(file), 1);
    }
    // The front end as a first run opens it: the main menu with the profile dialog over it.
    cPrjProfile* OpenFirstRun()
    {
        g_offerProfileDialog = 1;
        g_menuMode = MENU_MODE_MAIN;
        Host(new cMenu(nullptr));
        MenuFrame();
        cPrjProfile* d = dynamic_cast<cPrjProfile*>(Top());
        EXPECT_NE(d, nullptr);
        return d;
    }
    cMenu* Front() { return static_cast<cMenu*>(m_menu); }
    cDialog* Top() { return m_menu->DialogAt(m_menu->GetOpenCount() - 1); }
    void ClickWnd(cWnd* w)
    {
        ASSERT_NE(w, nullptr);
        // Apart from the last click by more than the double-click time.
        MenuFrame(300);
        float x, y;
        w->GetGlobalPos(&x, &y);
        MenuClick(int(x + w->m_width / 2), int(y + w->m_height / 2));
        for (int i = 0; i < 3; ++i)
            MenuFrame();
    }
    void ClickId(cDialog* d, int id) { ClickWnd(d->FindChildrenWithId(id)); }
    // Each key pressed and released over a few frames, as a finger does.
    void Type(const std::vector<SDL_Scancode>& keys)
    {
        for (SDL_Scancode k : keys)
        {
            Key(k, true);
            MenuFrame();
            Key(k, false);
            MenuFrame();
        }
    }
    // Closes the message box on top with Enter (its OK is focused) and checks its text.
    void ExpectMessage(const char* text)
    {
        cDialog* box = Top();
        ASSERT_NE(dynamic_cast<cPrjMessageBox*>(box), nullptr) << text;
        EXPECT_TRUE(BoxShows(box, text)) << text;
        EXPECT_EQ(box->m_width, 377.0f);
        EXPECT_EQ(box->m_height, 187.0f);
        MenuTap(SDL_SCANCODE_ESCAPE);
        for (int i = 0; i < 3; ++i)
            MenuFrame();
        EXPECT_EQ(dynamic_cast<cPrjMessageBox*>(Top()), nullptr) << text;
    }
    std::vector<std::string> Rows(cListBox* list)
    {
        std::vector<std::string> out;
        for (int i = 0; i < list->GetListLines(); ++i)
            out.push_back(list->GetTextItem(i));
        return out;
    }
    // "profile.cfg" as written: the flag and the name.
    std::pair<int32_t, std::string> ListFile()
    {
        std::ifstream in(m_save + "/profile.cfg", std::ios::binary);
        std::vector<char> b((std::istreambuf_iterator<char>(in)), {});
        if (b.size() < 4)
            return {-99, ""};
        int32_t flag;
        memcpy(&flag, b.data(), 4);
        EXPECT_EQ(b.size(), 260u);
        return {flag, std::string(b.data() + 4, strnlen(b.data() + 4, b.size() - 4))};
    }

    std::string m_save;
    std::string m_log;
    cProfile* m_profile = nullptr;
};
} // namespace

TEST_F(ProfileDialogs, AnEmptySaveFolderOffersExitAndAsksForASelection)
{
    // A folder is no profile, whatever its name; nor is a file of another name.
    fs::create_directories(m_save + "/saves_old");
    std::ofstream(m_save + "/notes.profile") << "x";
    cPrjProfile* d = OpenFirstRun();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->m_id, PROFILE_DIALOG_ID);
    EXPECT_EQ(d->m_x, 40.0f);
    EXPECT_EQ(d->m_y, 27.0f);
    EXPECT_EQ(d->m_width, 559.0f);
    EXPECT_EQ(d->m_modal, 1);
    EXPECT_EQ(d->m_stayOnTop, 0);
    EXPECT_EQ(d->m_parent, Front()->m_mainMenuDialog);
    EXPECT_EQ(d->NameList()->GetListLines(), 0);
    EXPECT_EQ(d->FileList()->GetListLines(), 0);
    EXPECT_EQ(d->FileList()->m_visible, 0);
    ASSERT_NE(d->FindChildrenWithId(PROFILE_CMD_EXIT), nullptr);
    EXPECT_EQ(d->m_tabCount, 7);
    EXPECT_EQ(g_offerProfileDialog, 0);

    ClickId(d, PROFILE_CMD_OK);
    ExpectMessage("Select a profile first");
    ClickId(d, PROFILE_CMD_REMOVE);
    ExpectMessage("Select a profile first");
    ClickId(d, PROFILE_CMD_RENAME);
    ExpectMessage("Select a profile first");
    // Escape without a selection keeps the dialog.
    MenuTap(SDL_SCANCODE_ESCAPE);
    MenuFrame();
    EXPECT_EQ(d->pendingQuestion, PROFILE_PENDING_NOTHING_SELECTED);
    ExpectMessage("No profile selected");
    EXPECT_EQ(Top(), d);
    // Exit, then Yes: the host quits.
    ClickId(d, PROFILE_CMD_EXIT);
    ASSERT_NE(dynamic_cast<cPrjConfirmation*>(Top()), nullptr);
    ClickId(Top(), UI_CMD_YES);
    EXPECT_EQ(Front()->m_quitRequested, 1);
}

TEST_F(ProfileDialogs, ANewHardProfileIsWrittenAndSelectedButNotMadeCurrent)
{
    cPrjProfile* d = OpenFirstRun();
    ASSERT_NE(d, nullptr);
    ClickId(d, PROFILE_CMD_NEW);
    cDialog* input = Top();
    ASSERT_NE(dynamic_cast<cPrjConfirmationInput*>(input), nullptr);
    EXPECT_EQ(input->m_x, 80.0f - 40.0f); // centred on the screen, relative to the dialog
    EXPECT_EQ(input->m_y, 104.0f - 27.0f);
    EXPECT_EQ(input->m_tabCount, 4);
    EXPECT_EQ(input->FindChildrenWithId(PROFILE_CMD_NAME_OK)->m_y, 205.0f);
    EXPECT_EQ(input->FindChildrenWithId(PROFILE_CMD_NAME_OK)->m_x, 78.0f);
    EXPECT_TRUE(BoxShows(input, "Enter Profile Name"));
    Type({SDL_SCANCODE_O, SDL_SCANCODE_D, SDL_SCANCODE_O});
    ClickId(input, PROFILE_HARD_ID);
    ClickId(input, PROFILE_CMD_NAME_OK);
    EXPECT_EQ(Top(), d);

    // The file: one game "default", Hard, current.
    ASSERT_TRUE(fs::exists(m_save + "/save1.profile"));
    cProfile loaded;
    ASSERT_EQ(loaded.Load("save1.profile"), 1);
    EXPECT_STREQ(loaded.displayName, "odo");
    ASSERT_EQ(loaded.gameCount, 1);
    EXPECT_EQ(loaded.currentGame, 0);
    EXPECT_STREQ(loaded.games[0]->name, "default");
    EXPECT_EQ(loaded.games[0]->difficulty, 4);
    // Listed, selected, remembered; the current profile is still the old one.
    EXPECT_EQ(Rows(d->NameList()), std::vector<std::string>{"odo"});
    EXPECT_EQ(Rows(d->FileList()), std::vector<std::string>{"save1.profile"});
    EXPECT_EQ(d->NameList()->GetSelectedItem(), 0);
    EXPECT_EQ(ListFile().second, "save1.profile");
    EXPECT_STREQ(g_profile->displayName, "Tamsin Vale");

    // Ok selects it: the profile loads, the dialog closes and the main menu is rebuilt.
    cPrjMainMenu* before = Front()->m_mainMenuDialog;
    (void)before;
    ClickId(d, PROFILE_CMD_OK);
    EXPECT_STREQ(g_profile->displayName, "odo");
    EXPECT_STREQ(g_profile->fileName, "save1.profile");
    EXPECT_EQ(ListFile(), std::make_pair(int32_t(1), std::string("save1.profile")));
    ASSERT_EQ(m_menu->GetOpenCount(), 1);
    ASSERT_NE(Front()->m_mainMenuDialog, nullptr);
    EXPECT_EQ(Top(), Front()->m_mainMenuDialog);
}

TEST_F(ProfileDialogs, BlankNamesAreRefused)
{
    struct
    {
        std::vector<SDL_Scancode> keys;
        bool accepted;
        const char* name;
    } const cases[] = {
        {{SDL_SCANCODE_SPACE, SDL_SCANCODE_SPACE, SDL_SCANCODE_SPACE}, false, ""},
        {{}, false, ""},
        {{SDL_SCANCODE_SPACE, SDL_SCANCODE_Q}, true, " q"},
    };
    cPrjProfile* d = OpenFirstRun();
    ASSERT_NE(d, nullptr);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClickId(d, PROFILE_CMD_NEW);
        cDialog* input = Top();
        ASSERT_NE(dynamic_cast<cPrjConfirmationInput*>(input), nullptr);
        Type(c.keys);
        // Enter: its press ends the entry, its release is the dialog's Ok.
        MenuTap(SDL_SCANCODE_RETURN);
        MenuFrame();
        if (!c.accepted)
        {
            ExpectMessage("Write a name first");
            EXPECT_EQ(Top(), input);
            ClickId(input, UI_CMD_NO);
            EXPECT_EQ(Top(), d);
            continue;
        }
        EXPECT_EQ(Top(), d);
    }
    EXPECT_EQ(Rows(d->NameList()), std::vector<std::string>{" q"});
    // Only the accepted name made a file.
    int files = 0;
    for (const auto& e : fs::directory_iterator(m_save))
        files += e.path().extension() == ".profile";
    EXPECT_EQ(files, 1);
}

// The keyboard alone, as a first start goes: New, a name and Enter make the profile; Enter
// again is the profile box's Ok, which makes it the current one and rebuilds the main menu.
TEST_F(ProfileDialogs, ANewProfileIsMadeAndTakenWithEnterAlone)
{
    cPrjProfile* d = OpenFirstRun();
    ASSERT_NE(d, nullptr);
    ClickId(d, PROFILE_CMD_NEW);
    ASSERT_NE(dynamic_cast<cPrjConfirmationInput*>(Top()), nullptr);
    Type({SDL_SCANCODE_W, SDL_SCANCODE_R, SDL_SCANCODE_E, SDL_SCANCODE_N});
    MenuTap(SDL_SCANCODE_RETURN);
    MenuFrame();
    ASSERT_EQ(Top(), d);
    EXPECT_EQ(Rows(d->NameList()), std::vector<std::string>{"wren"});
    EXPECT_STREQ(g_profile->displayName, "Tamsin Vale");
    // The hand leaves the mouse (a button under the pointer would take Enter itself).
    PointerTo(20, 460);
    MenuPump();
    MenuTap(SDL_SCANCODE_RETURN);
    MenuFrame();
    EXPECT_STREQ(g_profile->displayName, "wren");
    EXPECT_EQ(ListFile(), std::make_pair(int32_t(1), std::string("save1.profile")));
    ASSERT_EQ(m_menu->GetOpenCount(), 1);
    EXPECT_EQ(Top(), Front()->m_mainMenuDialog);
}

TEST_F(ProfileDialogs, TheCheckBoxChoosesTheFlagOkWrites)
{
    MakeProfile("save1.profile", "Odo Brack");
    for (int flag : {2, 1})
    {
        SCOPED_TRACE(flag);
        g_profileListShowFlag = 1;
        if (m_menu)
        {
            delete m_menu;
            m_menu = nullptr;
        }
        cPrjProfile* d = OpenFirstRun();
        ASSERT_NE(d, nullptr);
        cCheckButton* check =
            static_cast<cCheckButton*>(d->FindChildrenWithId(PROFILE_SHOW_CHECK_ID));
        ASSERT_NE(check, nullptr);
        EXPECT_EQ(check->GetCheck(), 1);
        // The box is drawn in opaque tints.
        for (uint32_t tint : check->m_tints)
            EXPECT_EQ(tint >> 24, 0xFFu);
        // Unchecked, and for flag 1 checked again.
        ClickWnd(check);
        if (flag == 1)
            ClickWnd(check);
        EXPECT_EQ(g_profileListShowFlag, flag);
        ClickId(d, PROFILE_CMD_OK);
        EXPECT_EQ(ListFile(), std::make_pair(int32_t(flag), std::string("save1.profile")));
    }
}

TEST_F(ProfileDialogs, RenamingChangesOnlyItsRowAndTheCurrentProfilesName)
{
    const char* names[] = {"Ash", "Birch", "Cedar", "Dune", "Elm"};
    for (int i = 0; i < 5; ++i)
        MakeProfile(("save" + std::to_string(i + 1) + ".profile").c_str(), names[i]);
    // The current profile was loaded from row 3's file.
    ASSERT_EQ(g_profile->Load("save4.profile"), 1);
    strcpy(g_lastProfileFile, "save2.profile");
    cPrjProfile* d = OpenFirstRun();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Rows(d->NameList()),
              (std::vector<std::string>{"Ash", "Birch", "Cedar", "Dune", "Elm"}));
    // The remembered profile's row is selected.
    EXPECT_EQ(d->NameList()->GetSelectedItem(), 1);
    // No Exit button beside a list.
    EXPECT_EQ(d->FindChildrenWithId(PROFILE_CMD_EXIT), nullptr);
    EXPECT_EQ(d->m_tabCount, 6);

    d->NameList()->SelectItem(3);
    MenuFrame();
    ClickId(d, PROFILE_CMD_RENAME);
    cPrjConfirmationInput2* input = dynamic_cast<cPrjConfirmationInput2*>(Top());
    ASSERT_NE(input, nullptr);
    EXPECT_STREQ(input->selectedFile, "save4.profile");
    EXPECT_STREQ(input->selectedName, "Dune");
    EXPECT_EQ(input->m_y, 145.0f - 27.0f);
    EXPECT_EQ(input->FindChildrenWithId(PROFILE_CMD_NAME_OK)->m_y, 121.0f);
    EXPECT_EQ(input->FindChildrenWithId(UI_CMD_NO)->m_x, 267.0f);
    // The entry starts with the old name: two Backspaces and a new ending.
    Type({SDL_SCANCODE_BACKSPACE, SDL_SCANCODE_BACKSPACE, SDL_SCANCODE_S, SDL_SCANCODE_K});
    ClickId(input, PROFILE_CMD_NAME_OK);
    EXPECT_EQ(Top(), d);
    EXPECT_EQ(Rows(d->NameList()),
              (std::vector<std::string>{"Ash", "Birch", "Cedar", "Dusk", "Elm"}));
    EXPECT_EQ(d->NameList()->GetSelectedItem(), 3);
    cProfile loaded;
    ASSERT_EQ(loaded.Load("save4.profile"), 1);
    EXPECT_STREQ(loaded.displayName, "Dusk");
    // The current profile follows its file, so a later save keeps the new name.
    EXPECT_STREQ(g_profile->displayName, "Dusk");

    // A blank rename is refused.
    ClickId(d, PROFILE_CMD_RENAME);
    ASSERT_NE(dynamic_cast<cPrjConfirmationInput2*>(Top()), nullptr);
    Type(std::vector<SDL_Scancode>(4, SDL_SCANCODE_BACKSPACE));
    Type({SDL_SCANCODE_SPACE});
    ClickId(Top(), PROFILE_CMD_NAME_OK);
    ExpectMessage("Write a profile name first");
}

TEST_F(ProfileDialogs, RemovingDeletesTheFileAndForgetsItIfRemembered)
{
    MakeProfile("save1.profile", "Ash");
    MakeProfile("save2.profile", "Birch");
    MakeProfile("save3.profile", "Cedar");
    strcpy(g_lastProfileFile, "save3.profile");
    ASSERT_EQ(WriteProfileList(), 1);
    cPrjProfile* d = OpenFirstRun();
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->NameList()->GetSelectedItem(), 2);

    struct
    {
        int row;
        const char* file;
        std::vector<std::string> left;
        int selected;
        const char* remembered;
    } const steps[] = {
        // The last row: the selection moves to the new last row; the list file forgets it.
        {2, "save3.profile", {"Ash", "Birch"}, 1, ""},
        // The first row: the selection stays on row 0.
        {0, "save1.profile", {"Birch"}, 0, ""},
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE(s.file);
        d->NameList()->SelectItem(s.row);
        MenuFrame();
        ClickId(d, PROFILE_CMD_REMOVE);
        cDialog* question = Top();
        ASSERT_NE(dynamic_cast<cPrjConfirmation2*>(question), nullptr);
        EXPECT_TRUE(BoxShows(question, "Delete profile"));
        EXPECT_TRUE(BoxShows(question, std::string("<") + (s.row == 2 ? "Cedar" : "Ash") + ">"));
        ClickId(question, UI_CMD_YES);
        EXPECT_FALSE(fs::exists(m_save + "/" + s.file));
        EXPECT_EQ(Rows(d->NameList()), s.left);
        EXPECT_EQ(Rows(d->FileList()).size(), s.left.size());
        EXPECT_EQ(d->NameList()->GetSelectedItem(), s.selected);
        EXPECT_STREQ(g_lastProfileFile, s.remembered);
        EXPECT_EQ(ListFile().second, s.remembered);
        EXPECT_EQ(d->pendingQuestion, PROFILE_PENDING_NONE);
    }
    // The current profile is left as it was.
    EXPECT_STREQ(g_profile->displayName, "Tamsin Vale");
    // No on the question removes nothing.
    ClickId(d, PROFILE_CMD_REMOVE);
    ClickId(Top(), UI_CMD_NO);
    EXPECT_TRUE(fs::exists(m_save + "/save2.profile"));
    EXPECT_EQ(d->NameList()->GetListLines(), 1);
}

TEST_F(ProfileDialogs, TheMainMenusProfileButtonOpensTheDialogOverIt)
{
    MakeProfile("save1.profile", "Ash");
    strcpy(g_lastProfileFile, "save1.profile");
    g_profileListShowFlag = 2;
    g_menuMode = MENU_MODE_MAIN;
    Host(new cMenu(nullptr));
    MenuFrame();
    // Remembered, and not asked for at every start: no offer.
    ASSERT_EQ(m_menu->GetOpenCount(), 1);
    cPrjMainMenu* main = Front()->m_mainMenuDialog;
    ClickId(main, MAIN_MENU_CMD_PROFILE);
    cPrjProfile* d = dynamic_cast<cPrjProfile*>(Top());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->m_parent, main);
    cCheckButton* check = static_cast<cCheckButton*>(d->FindChildrenWithId(PROFILE_SHOW_CHECK_ID));
    EXPECT_EQ(check->GetCheck(), 0);
    // Escape with a selection closes it and changes nothing.
    MenuTap(SDL_SCANCODE_ESCAPE);
    for (int i = 0; i < 3; ++i)
        MenuFrame();
    EXPECT_EQ(m_menu->GetOpenCount(), 1);
    EXPECT_STREQ(g_profile->displayName, "Tamsin Vale");
    EXPECT_EQ(m_log.find("menu page profile"), std::string::npos);
}

// The dialogs give back all they take: the scratch profile, the lists' rows, the name dialogs.
TEST_F(ProfileDialogs, OpeningAndClosingThemLeavesTheAllocatorBalanced)
{
    MakeProfile("save1.profile", "Ash");
    MakeProfile("save2.profile", "Birch");
    SetMemoryStatistics(1);
    auto live = []
    {
        const tMemoryStatistics s = GetMemoryStatistics();
        return s.m_smalloc + s.m_snew - s.m_sfree - s.m_sdelete;
    };
    auto cycle = [&]
    {
        cPrjProfile* d = OpenFirstRun();
        ASSERT_NE(d, nullptr);
        ClickId(d, PROFILE_CMD_NEW);
        ClickId(Top(), UI_CMD_NO);
        ClickId(d, PROFILE_CMD_RENAME);
        ClickId(Top(), UI_CMD_NO);
        ClickId(d, PROFILE_CMD_REMOVE);
        ClickId(Top(), UI_CMD_NO);
        MenuTap(SDL_SCANCODE_ESCAPE);
        for (int i = 0; i < 3; ++i)
            MenuFrame();
        ASSERT_EQ(m_menu->GetOpenCount(), 1);
        delete m_menu;
        m_menu = nullptr;
    };
    // The first host loads what later ones find.
    ASSERT_NO_FATAL_FAILURE(cycle());
    const int64_t before = live();
    for (int i = 0; i < 5; ++i)
        ASSERT_NO_FATAL_FAILURE(cycle()) << i;
    EXPECT_EQ(live() - before, 0);
    SetMemoryStatistics(0);
}
