// The profile dialog and its name-entry box on the test host with real input, over a save folder
// of the test's own: what is listed (and what is not), New, Rename, Remove and Ok on disk,
// "profile.cfg" read back byte by byte, the messages of an empty folder, the always-show box,
// and a "profile.cfg" whose name never ends.
#include "DialogSupport.h"
#include "foundation/debug/Memory.h"
#include "menu/Profile.h"
#include "menu/legacy/DlgParental.h"
#include "menu/legacy/DlgProfile.h"
#include "menu/legacy/MessageBox.h"
#include "ui/CheckButton.h"
#include "ui/ListBox.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

using namespace legacytest;
namespace fs = std::filesystem;

namespace
{
struct tProfileList
{
    int32_t flag = 0;
    std::string name;
    size_t size = 0;
};

class ProfileDialog : public DialogFixture
{
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        m_save = m_dir.File("user/Save");
        fs::create_directories(m_save);
        m_savedFlag = g_profileListShowFlag;
        memcpy(m_savedLast, g_lastProfileFile, sizeof m_savedLast);
        memset(g_lastProfileFile, 0, sizeof g_lastProfileFile);
        g_profileListShowFlag = 1;
        m_savedProfile = g_profile;
        g_profile = &m_current;
    }
    void TearDown() override
    {
        g_profile = m_savedProfile;
        g_profileListShowFlag = m_savedFlag;
        memcpy(g_lastProfileFile, m_savedLast, sizeof m_savedLast);
        DialogFixture::TearDown();
    }
    void MakeProfile(const char* file, const char* name)
    {
        cProfile p;
        p.CreateNewProfile(name);
        ASSERT_EQ(p.Save(file), 1);
    }
    cDlgProfile* Open(cWnd** page = nullptr)
    {
        cRecordingDialog* owner = OpenRecording();
        if (page)
            *page = owner;
        const char* kTraceName = "ProfileDialog::Open";
        cDlgProfile* d = SNEW cDlgProfile(owner);
        d->CreateDlg();
        Commands();
        return d;
    }
    static std::vector<std::string> Rows(cDlgProfile* d, int id)
    {
        std::vector<std::string> out;
        auto* list = static_cast<cListBox*>(d->FindChildrenWithId(id));
        for (int i = 0; list && i < list->GetListLines(); ++i)
            out.push_back(list->GetTextItem(i));
        return out;
    }
    static int Selected(cDlgProfile* d)
    {
        return static_cast<cListBox*>(d->FindChildrenWithId(cDlgProfile::kNamesId))
            ->GetSelectedItem();
    }
    static void Select(cDlgProfile* d, int row)
    {
        static_cast<cListBox*>(d->FindChildrenWithId(cDlgProfile::kNamesId))->SelectItem(row);
    }
    // "profile.cfg" as its layout says: a little-endian int32, then the name in 256 bytes.
    tProfileList ReadList()
    {
        tProfileList out;
        std::ifstream in(m_save + "/profile.cfg", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        out.size = bytes.size();
        if (bytes.size() >= 4)
        {
            const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
            out.flag = int32_t(b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24);
            out.name = std::string(bytes.data() + 4, strnlen(bytes.data() + 4, bytes.size() - 4));
        }
        return out;
    }
    // Types a name into the open name-entry box and presses its Ok.
    void EnterName(const std::string& name)
    {
        cDialog* box = Top();
        ASSERT_NE(dynamic_cast<cDlgConfirmationInput2*>(box), nullptr);
        cWnd* line = nullptr;
        for (cWnd* c = box->m_firstChild; c; c = c->m_nextSibling)
            if (c->m_type == WND_INPUTLINE)
                line = c;
        ASSERT_NE(line, nullptr);
        TypeInto(line, name);
        Press(box, "Ok");
    }
    bool HostHeard(int code)
    {
        for (const auto& [c, target] : m_heard)
            if (c == code && target == m_host)
                return true;
        return false;
    }
    void Listen()
    {
        for (const auto& p : Posted())
            m_heard.push_back(p);
    }
    std::vector<std::pair<int, cWnd*>> m_heard;
    std::string m_save;
    cProfile m_current;
    cProfile* m_savedProfile = nullptr;
    int32_t m_savedFlag = 1;
    char m_savedLast[sizeof g_lastProfileFile] = {};
};
} // namespace

// A profile, a folder and a 10-byte file under "save*": the folder is not listed, every row
// names its own file, and removing the second row deletes that file and nothing else.
TEST_F(ProfileDialog, RowsNameTheirOwnFilesAndRemoveDeletesOnlyThat)
{
    MakeProfile("save1.profile", "Ridgeway");
    fs::create_directory(m_save + "/save2.profile");
    std::ofstream(m_save + "/save3.profile", std::ios::binary) << "0123456789";
    cDlgProfile* d = Open();
    EXPECT_EQ(Rows(d, cDlgProfile::kFilesId),
              (std::vector<std::string>{"save1.profile", "save3.profile"}));
    ASSERT_EQ(Rows(d, cDlgProfile::kNamesId).size(), 2u);
    EXPECT_EQ(Rows(d, cDlgProfile::kNamesId)[0], "Ridgeway");
    // Nothing remembered: the last row is selected; there is no Exit with profiles listed.
    EXPECT_EQ(Selected(d), 1);
    EXPECT_EQ(Captioned(d, "Exit"), nullptr);
    EXPECT_EQ(d->m_tabCount, 6);
    Press(d, "Remove");
    ASSERT_NE(dynamic_cast<cDlgConfirmation2*>(Top()), nullptr);
    Press(Top(), "Yes");
    EXPECT_EQ(Top(), d);
    EXPECT_TRUE(fs::exists(m_save + "/save1.profile"));
    EXPECT_TRUE(fs::is_directory(m_save + "/save2.profile"));
    EXPECT_FALSE(fs::exists(m_save + "/save3.profile"));
    EXPECT_EQ(Rows(d, cDlgProfile::kFilesId), (std::vector<std::string>{"save1.profile"}));
    EXPECT_EQ(Selected(d), 0);
    // Removing the only row leaves nothing selected; "profile.cfg" is not touched.
    Press(d, "Remove");
    Press(Top(), "Yes");
    EXPECT_TRUE(Rows(d, cDlgProfile::kNamesId).empty());
    EXPECT_EQ(Selected(d), -1);
    EXPECT_FALSE(fs::exists(m_save + "/save1.profile"));
    EXPECT_FALSE(fs::exists(m_save + "/profile.cfg"));
}

// The remembered profile is selected; a remembered file that is gone selects the last row.
TEST_F(ProfileDialog, RememberedProfileIsSelected)
{
    MakeProfile("save1.profile", "Ridgeway");
    MakeProfile("save2.profile", "Larkspur");
    struct tCase
    {
        const char* remembered;
        int selected;
    };
    for (tCase c : {tCase{"save1.profile", 0}, tCase{"save2.profile", 1}, tCase{"save9.profile", 1},
                    tCase{"", 1}})
    {
        strcpy(g_lastProfileFile, c.remembered);
        cDlgProfile* d = Open();
        EXPECT_EQ(Selected(d), c.selected) << c.remembered;
        Post(d, UI_CMD_CLOSE);
        Deliver();
    }
}

// New through the name box: a new "save2.profile" under the typed name, remembered in
// "profile.cfg", listed and selected; the current profile stays until Ok, which loads it, sends
// 589 to the host and closes the dialog.
TEST_F(ProfileDialog, NewThenOkLoadsAndRemembers)
{
    MakeProfile("save1.profile", "Ridgeway");
    m_current.Load("save1.profile");
    cDlgProfile* d = Open();
    Press(d, "New");
    EnterName("larkspur");
    Listen();
    EXPECT_EQ(Top(), d);
    ASSERT_TRUE(fs::exists(m_save + "/save2.profile"));
    tProfileList list = ReadList();
    EXPECT_EQ(list.size, 260u);
    EXPECT_EQ(list.flag, 1);
    EXPECT_EQ(list.name, "save2.profile");
    EXPECT_EQ(Rows(d, cDlgProfile::kNamesId), (std::vector<std::string>{"Ridgeway", "larkspur"}));
    EXPECT_EQ(Selected(d), 1);
    EXPECT_STREQ(m_current.fileName, "save1.profile");
    Press(d, "Ok");
    Listen();
    EXPECT_STREQ(m_current.fileName, "save2.profile");
    EXPECT_STREQ(m_current.displayName, "larkspur");
    EXPECT_TRUE(HostHeard(589));
    EXPECT_NE(Top(), d);
    EXPECT_EQ(ReadList().name, "save2.profile");
}

// Rename rewrites the display name in the file and the row; a blank name is refused with its
// message and writes nothing; Cancel writes nothing.
TEST_F(ProfileDialog, RenameAndBlankNames)
{
    MakeProfile("save1.profile", "Ridgeway");
    MakeProfile("save2.profile", "Larkspur");
    cDlgProfile* d = Open();
    Select(d, 0);
    Press(d, "Rename");
    EnterName(" ridge way ");
    EXPECT_EQ(Top(), d);
    EXPECT_EQ(Rows(d, cDlgProfile::kNamesId)[0], " ridge way ");
    EXPECT_EQ(Selected(d), 0);
    cProfile p;
    ASSERT_EQ(p.Load("save1.profile"), 1);
    EXPECT_STREQ(p.displayName, " ridge way ");

    Press(d, "New");
    EnterName("   ");
    cDialog* message = Top();
    ASSERT_NE(dynamic_cast<cMessageBox*>(message), nullptr);
    EXPECT_NE(Texts(message).find("Write a profile name first"), std::string::npos);
    Press(message, "Ok");
    ASSERT_NE(dynamic_cast<cDlgConfirmationInput2*>(Top()), nullptr);
    Press(Top(), "Cancel");
    EXPECT_EQ(Top(), d);
    EXPECT_FALSE(fs::exists(m_save + "/save3.profile"));
    EXPECT_FALSE(fs::exists(m_save + "/profile.cfg"));
}

// An empty folder: Ok and Exit; Ok and Escape only show their messages; Exit asks and its Yes
// sends the quit to the host. Unchecking the always-show box changes the flag but nothing on
// disk until an Ok.
TEST_F(ProfileDialog, EmptyFolderMessagesAndExit)
{
    cDlgProfile* d = Open();
    EXPECT_NE(Captioned(d, "Exit"), nullptr);
    EXPECT_EQ(d->m_tabCount, 7);
    Press(d, "Ok");
    ASSERT_NE(dynamic_cast<cMessageBox*>(Top()), nullptr);
    EXPECT_NE(Texts(Top()).find("Select a profile first"), std::string::npos);
    Press(Top(), "Ok");
    Tap(SDL_SCANCODE_ESCAPE);
    Deliver();
    ASSERT_NE(dynamic_cast<cMessageBox*>(Top()), nullptr);
    EXPECT_NE(Texts(Top()).find("No profile selected"), std::string::npos);
    EXPECT_EQ(d->m_nAction, 15);
    Press(Top(), "Ok");
    EXPECT_EQ(Top(), d);

    auto* always = static_cast<cCheckButton*>(d->FindChildrenWithId(cDlgProfile::kAlwaysId));
    EXPECT_EQ(always->GetCheck(), 1);
    ClickAt(always);
    EXPECT_EQ(g_profileListShowFlag, 2);
    EXPECT_FALSE(fs::exists(m_save + "/profile.cfg"));

    Commands();
    Press(d, "Exit");
    ASSERT_NE(dynamic_cast<cDlgConfirmation*>(Top()), nullptr);
    Press(Top(), "Yes");
    Listen();
    EXPECT_TRUE(HostHeard(150));
    EXPECT_EQ(Top(), d);
}

// A "profile.cfg" of 264 'A's read again after a new profile: the remembered name stops inside
// its buffer, and no row matches it.
TEST_F(ProfileDialog, UnterminatedProfileListStaysTerminated)
{
    MakeProfile("save1.profile", "Ridgeway");
    cDlgProfile* d = Open();
    std::ofstream(m_save + "/profile.cfg", std::ios::binary) << std::string(264, 'A');
    Post(d, 555);
    Deliver();
    EXPECT_EQ(g_profileListShowFlag, 0x41414141);
    EXPECT_EQ(strlen(g_lastProfileFile), sizeof g_lastProfileFile - 1);
    EXPECT_EQ(g_lastProfileFile[sizeof g_lastProfileFile - 1], 0);
    EXPECT_EQ(Rows(d, cDlgProfile::kNamesId), (std::vector<std::string>{"Ridgeway"}));
    EXPECT_EQ(Selected(d), -1);
}

// Two hundred openings of the profile dialog (its scratch profile, lists and boxes) and of the
// parental settings box, each closed by the host, leave the allocator as the first one left it.
TEST_F(ProfileDialog, RepeatedOpeningsLeaveTheAllocatorBalanced)
{
    MakeProfile("save1.profile", "Ridgeway");
    MakeProfile("save2.profile", "Larkspur");
    auto opening = [&]
    {
        cWnd* page = nullptr;
        cDlgProfile* d = Open(&page);
        Press(d, "Remove");
        Press(Top(), "No");
        Tap(SDL_SCANCODE_ESCAPE);
        Deliver();
        LegacyOpenViolence(page);
        Press(Top(), "Cancel");
        Post(page, UI_CMD_CLOSE);
        Deliver();
        Commands();
        ASSERT_EQ(m_host->GetOpenCount(), 0);
    };
    opening();
    SetMemoryStatistics(1);
    const int64_t before = GetMemoryStatistics().m_total;
    for (int round = 0; round < 200; ++round)
    {
        opening();
        ASSERT_EQ(GetMemoryStatistics().m_total, before) << round;
    }
    SetMemoryStatistics(0);
}

// The keyboard alone: the name box takes the keys at once, and Enter both ends the typing and
// answers Ok.
TEST_F(ProfileDialog, NewProfileByKeyboardAlone)
{
    cDlgProfile* d = Open();
    Press(d, "New");
    ASSERT_NE(dynamic_cast<cDlgConfirmationInput2*>(Top()), nullptr);
    for (char c : std::string("beacon"))
        Tap(ScanCode(c));
    Tap(SDL_SCANCODE_RETURN);
    Deliver();
    EXPECT_EQ(Top(), d);
    EXPECT_EQ(Rows(d, cDlgProfile::kNamesId), (std::vector<std::string>{"beacon"}));
    EXPECT_EQ(ReadList().name, "save1.profile");
    EXPECT_STRNE(m_current.fileName, "save1.profile");
    // Enter again is the profile box's Ok: the new profile becomes the current one. (The hand
    // has left the mouse: a button under the pointer would take Enter itself.)
    PointerTo(600, 20);
    Pump();
    Tap(SDL_SCANCODE_RETURN);
    Deliver();
    Listen();
    EXPECT_STREQ(m_current.fileName, "save1.profile");
    EXPECT_STREQ(m_current.displayName, "beacon");
    EXPECT_TRUE(HostHeard(589));
    EXPECT_NE(Top(), d);
}
