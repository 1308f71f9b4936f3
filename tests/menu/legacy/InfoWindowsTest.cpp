// The set's read-only windows and the two front-end pages of its own on the test host: the help's
// level (career, multiplayer map, none), the information box, the library's list of the user
// folder's records and its start request, and the credits' scroll and its way back to the main
// menu after a key release.
#include "DialogSupport.h"
#include "menu/Menu.h"
#include "menu/Profile.h"
#include "menu/legacy/DlgCredit.h"
#include "menu/legacy/DlgDemo.h"
#include "menu/legacy/DlgHelp.h"
#include "menu/legacy/DlgMainMenu.h"
#include "sound/Music.h"
#include "ui/GeneralScroller.h"
#include "ui/ListBox.h"
#include "ui/TextScrolling.h"

#include <algorithm>
#include <filesystem>

using namespace legacytest;
namespace fs = std::filesystem;

namespace
{
class InfoWindows : public DialogFixture
{
protected:
    template <class T> T* Find(const cWnd* w, int type)
    {
        for (cWnd* c = w->m_firstChild; c; c = c->m_nextSibling)
            if (c->m_type == type)
                return static_cast<T*>(c);
        return nullptr;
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
};
} // namespace

// The help's level: the career's level block in a mission, the profile's map in a multiplayer
// game, none without a career or a profile; its page is filled only for a level the data has.
TEST_F(InfoWindows, HelpShowsThePlayedLevel)
{
    LoadGameData("DefineLevel()\nSet(\"briefing\", \"pages\\\\noextra.txt\")\n"
                 "DefineLevel()\nSet(\"briefing\", \"pages\\\\basic.txt\")\n");
    cTestProfile& saved = Saved(3);
    saved.Block(3)[2] = 1;
    saved.m_profile.multiplayer.mapIndex = 0;
    EXPECT_EQ(cDlgHelp::HelpLevel(1), 1);
    EXPECT_EQ(cDlgHelp::HelpLevel(0), 0);
    saved.m_profile.currentGame = -1;
    EXPECT_EQ(cDlgHelp::HelpLevel(1), -1);
    saved.m_profile.currentGame = 0;

    struct tCase
    {
        int singlePlayer;
        int mapIndex;
        bool filled;
    };
    // Level 1's page (career) and level 0's (multiplayer) are different files of different
    // heights.
    std::vector<float> heights;
    for (tCase c : {tCase{1, 0, true}, tCase{0, 0, true}, tCase{0, 7, false}})
    {
        saved.m_profile.multiplayer.mapIndex = c.mapIndex;
        cRecordingDialog* owner = OpenRecording();
        const char* kTraceName = "HelpShowsThePlayedLevel";
        cDlgHelp* help = SNEW cDlgHelp(owner);
        help->CreateDlg(c.singlePlayer);
        EXPECT_EQ(help->m_modal, 0);
        EXPECT_EQ(help->m_stayOnTop, 1);
        float gx, gy;
        help->GetGlobalPos(&gx, &gy);
        EXPECT_EQ(gx, 7.0f);
        EXPECT_EQ(gy, 39.0f);
        cGeneralScroller* page = nullptr;
        for (cWnd* w = help->m_firstChild; w; w = w->m_nextSibling)
            if (dynamic_cast<cGeneralScroller*>(w))
                page = static_cast<cGeneralScroller*>(w);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->m_contentHeight > 0.0f, c.filled) << c.singlePlayer << c.mapIndex;
        heights.push_back(page->m_contentHeight);
        // Enter closes it, and the owner hears nothing.
        Tap(SDL_SCANCODE_RETURN);
        Deliver();
        EXPECT_EQ(Top(), owner);
        EXPECT_EQ(std::count(owner->m_received.begin(), owner->m_received.end(), 20), 0);
        Post(owner, UI_CMD_CLOSE);
        Deliver();
    }
    EXPECT_NE(heights[0], heights[1]);
}

// The information box lands at (131, 146), modal, its text centred on the box's middle even
// when wider than the box; Ok closes it.
TEST_F(InfoWindows, InformationBox)
{
    cRecordingDialog* owner = OpenRecording(40, 30, 500, 400);
    const std::string wide(120, 'W');
    for (const char* text : {"Agents placed", wide.c_str()})
    {
        const char* kTraceName = "InformationBox";
        cDlgInfo* info = SNEW cDlgInfo(owner);
        info->CreateDlg(text);
        float gx, gy;
        info->GetGlobalPos(&gx, &gy);
        EXPECT_EQ(gx, 131.0f);
        EXPECT_EQ(gy, 146.0f);
        EXPECT_EQ(info->m_modal, 1);
        cStaticText* t = Find<cStaticText>(info, WND_STATICTEXT);
        ASSERT_NE(t, nullptr);
        const float width = LegacyTextWidth(info, 1, 0.8f, text);
        EXPECT_NEAR(t->m_x + width * 0.5f, 377.0f * 0.5f, 1.0f);
        Press(info, "Ok");
        EXPECT_EQ(Top(), owner);
    }
}

// Every entry of the user folder's library but "." and "..", sub-folders too, the last one
// selected; Play fills only the play-back request and sends 151 to the host; with nothing
// listed Play does nothing and the box stays.
TEST_F(InfoWindows, LibraryListsAndPlays)
{
    const std::string library = m_dir.File("user/Data/Library");
    fs::create_directories(library + "/old games");
    for (const char* name : {"beacon.dem", "acorn.dem", "Compass.dem"})
        WriteFile(library + "/" + name, "x");
    g_startSinglePlayer = g_startJoin = g_startHost = 1;
    g_startDemo = 0;
    cRecordingDialog* menu = OpenRecording();
    const char* kTraceName = "LibraryListsAndPlays";
    cDlgDemo* box = SNEW cDlgDemo(menu);
    box->CreateDlg();
    auto* list = static_cast<cListBox*>(box->FindChildrenWithId(cDlgDemo::kListId));
    ASSERT_NE(list, nullptr);
    std::vector<std::string> rows;
    for (int i = 0; i < list->GetListLines(); ++i)
        rows.push_back(list->GetTextItem(i));
    EXPECT_EQ(rows,
              (std::vector<std::string>{"acorn.dem", "beacon.dem", "Compass.dem", "old games"}));
    EXPECT_EQ(list->GetSelectedItem(), 3);
    list->SelectItem(1);
    Commands();
    Press(box, "Play");
    Listen();
    EXPECT_TRUE(HostHeard(151));
    EXPECT_STREQ(g_menuStartRequest.m_recordFile, "beacon.dem");
    EXPECT_EQ(g_startDemo, 1);
    EXPECT_EQ(g_startSinglePlayer + g_startJoin + g_startHost, 0);
    EXPECT_EQ(Top(), box);
    Press(box, "Cancel");
    EXPECT_EQ(Top(), menu);

    fs::remove_all(library);
    m_heard.clear();
    box = SNEW cDlgDemo(menu);
    box->CreateDlg();
    Press(box, "Play");
    Listen();
    EXPECT_FALSE(HostHeard(151));
    EXPECT_EQ(Top(), box);
    g_startDemo = 0;
}

// One pixel up per step of at least 36 ms, the first line advancing every 16th step; a key
// release brings the music back and then the main menu under the host, announced with 574
// and 571.
TEST_F(InfoWindows, CreditsScrollAndReturn)
{
    const char* kTraceName = "CreditsScrollAndReturn";
    cDlgCredit* page = SNEW cDlgCredit(m_host);
    page->CreateDlg("credits.txt", 0);
    Settle();
    ASSERT_NE(page->m_pText, nullptr);
    const std::string first = page->m_pText->CurrentLine();
    for (int step = 1; step <= 15; ++step)
    {
        Frame(36);
        EXPECT_EQ(page->m_nScrollStep, step);
        EXPECT_EQ(page->m_pText->m_y, -float(step));
    }
    Frame(35);
    EXPECT_EQ(page->m_nScrollStep, 15);
    Frame(1);
    EXPECT_EQ(page->m_nScrollStep, 0);
    EXPECT_EQ(page->m_pText->m_y, 0.0f);
    EXPECT_NE(std::string(page->m_pText->CurrentLine()), first);

    // Let the first fade end, then release a key: the page goes only after the second.
    for (int i = 0; i < 40; ++i)
        Frame(50);
    Commands();
    Tap(SDL_SCANCODE_SPACE);
    bool back = false;
    for (int i = 0; i < 200 && !back; ++i)
    {
        Frame(50);
        Listen();
        back = HostHeard(571);
    }
    ASSERT_TRUE(back);
    EXPECT_TRUE(HostHeard(574));
    ASSERT_EQ(m_host->GetOpenCount(), 1);
    cDialog* menu = m_host->DialogAt(0);
    EXPECT_NE(dynamic_cast<cDlgMainMenu*>(menu), nullptr);
    EXPECT_EQ(menu->m_parent.Get(), m_host);
    StopMusic();
}

// The final form: the closing sound plays first, then the credits music; a release stops the
// sound if it still plays and fades the music out, and the main menu comes back.
TEST_F(InfoWindows, FinalCreditsPlayTheirSoundThenReturn)
{
    const char* kTraceName = "FinalCreditsPlayTheirSoundThenReturn";
    cDlgCredit* page = SNEW cDlgCredit(m_host);
    page->CreateDlg("credits.txt", 1);
    EXPECT_EQ(page->m_bFinal, 1);
    EXPECT_GE(page->m_nFinalSound, 0);
    EXPECT_EQ(page->m_bFadeMusic, 0);
    // The test driver reports every sound as ended: the first update starts the credits music.
    Settle();
    EXPECT_EQ(page->m_nFinalSound, -1);
    EXPECT_EQ(page->m_bFadeMusic, 0);
    bool credits = false;
    for (int slot = 0; slot < kMusicSlots; ++slot)
        credits = credits || GetMusicSlot(slot).m_occupied;
    EXPECT_TRUE(credits);
    Tap(SDL_SCANCODE_SPACE);
    EXPECT_EQ(page->m_bFadeMusic, 1);
    bool back = false;
    for (int i = 0; i < 200 && !back; ++i)
    {
        Frame(50);
        Listen();
        back = HostHeard(571);
    }
    ASSERT_TRUE(back);
    EXPECT_TRUE(HostHeard(574));
    ASSERT_EQ(m_host->GetOpenCount(), 1);
    EXPECT_NE(dynamic_cast<cDlgMainMenu*>(m_host->DialogAt(0)), nullptr);
    StopMusic();
}
