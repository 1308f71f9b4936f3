// The mission briefing page on the test host with real input: the default equipment against a
// table of comma lists and agents (what counts as unequipped, the slots each kind fills), the
// tab pages and focus, the roads out of the page (back, planning, the immediate start of a
// "noplanning" mission with the player's place and the profile written, the main-menu
// question), and profiles whose level indices name no level of the game data.
#include "LegacySupport.h"
#include "foundation/file/FileManager.h"
#include "menu/Menu.h"
#include "menu/legacy/DlgBriefing.h"
#include "menu/legacy/DlgPlanning.h"
#include "menu/legacy/DlgSinglePlayer.h"
#include "menu/legacy/MessageBox.h"
#include "ui/Button.h"
#include "ui/GeneralScroller.h"
#include "ui/TabControl.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

using namespace legacytest;

namespace
{
// Weapons of every kind; character 1 is the player (id 1), listed after a skin.
std::string BriefingData(const std::string& defaultEquip, int noPlanning = 0,
                         const std::string& pages = "")
{
    struct tWeapon
    {
        const char* shortName;
        int type, id;
    };
    const tWeapon weapons[] = {{"RIF", 11, 10}, {"MED", 14, 20}, {"PST", 12, 30},
                               {"VST", 13, 40}, {"KIT", 14, 50}, {"NVG", 14, 60},
                               {"TOY", 7, 70},  {"ZER", 14, 0},  {"RIF2", 11, 11}};
    std::string s;
    for (const tWeapon& w : weapons)
        s += std::string("DefineWeapon()\nSet(\"shortname\", \"") + w.shortName +
             "\")\nSet(\"type\", \"" + std::to_string(w.type) + "\")\nSet(\"id\", \"" +
             std::to_string(w.id) + "\")\n";
    const int ids[3] = {40, 1, 12};
    for (int id : ids)
        s += "DefineCharacter()\nSet(\"id\", \"" + std::to_string(id) + "\")\n";
    s += "DefineLevel()\nSet(\"name\", \"Harbour Gate\")\nSet(\"singleplayer\", \"1\")\n"
         "Set(\"defaultEquip\", \"" +
         defaultEquip + "\")\nSet(\"noplanning\", \"" + std::to_string(noPlanning) + "\")\n" +
         pages;
    return s;
}

class Briefing : public LegacyFixture
{
protected:
    void SetUp() override { StartAt(640, 480); }
    void TearDown() override
    {
        g_startSinglePlayer = 0;
        LegacyFixture::TearDown();
    }
    cDlgBriefing* Open()
    {
        const char* kTraceName = "Briefing::Open";
        cDlgBriefing* page = SNEW cDlgBriefing(m_host);
        page->CreateDlg();
        Deliver();
        Commands();
        return page;
    }
    static int32_t* Agent(int32_t* block, int a)
    {
        return block + kLegacyAgentBlock + kLegacyAgentBlockInts * a;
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

// Each case: the level's comma list and what an agent carrying `before` carries afterwards.
TEST_F(Briefing, DefaultEquipmentByKindAndState)
{
    using tKit = std::array<int32_t, 5>;
    const tKit bare = {-1, -1, -1, -1, -1};
    struct tCase
    {
        const char* list;
        tKit before, after;
    };
    const tCase cases[] = {
        {"RIF,MED", bare, {10, -1, -1, 20, -1}},
        {"RIF,PST,VST,MED,KIT", bare, {10, 30, 40, 20, 50}},
        // A third equipment item replaces the second; a later primary replaces the first.
        {"MED,KIT,NVG,RIF,RIF2", bare, {11, -1, -1, 20, 60}},
        // An item with id 0 leaves the first slot counting as empty.
        {"ZER,MED", bare, {-1, -1, -1, 20, -1}},
        // A kind outside 11..14 matches (so something is written) but fills nothing.
        {"TOY", {0, 0, 0, 0, 0}, bare},
        {"Nothing,,rif", {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
        {"", bare, bare},
        // One item above 0 keeps the whole kit; zeros and -1 alone count as bare.
        {"RIF,MED", {-1, -1, -1, 5, -1}, {-1, -1, -1, 5, -1}},
        {"RIF,MED", {0, -1, 0, 0, 0}, {10, -1, -1, 20, -1}},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.list);
        LoadGameData(BriefingData(c.list));
        cTestProfile& saved = Saved(0);
        for (int a = 0; a < 3; ++a)
            memcpy(Agent(saved.Block(0), a) + 2, c.before.data(), sizeof c.before);
        // An agent past the game data's characters is not touched.
        memcpy(Agent(saved.Block(0), 3) + 2, bare.data(), sizeof bare);
        cDlgBriefing::EquipAgentsWithDefault();
        for (int a = 0; a < 3; ++a)
        {
            tKit got;
            memcpy(got.data(), Agent(saved.Block(0), a) + 2, sizeof got);
            EXPECT_EQ(got, c.after) << "agent " << a;
        }
        tKit past;
        memcpy(past.data(), Agent(saved.Block(0), 3) + 2, sizeof past);
        EXPECT_EQ(past, bare);
    }
}

// The tabs, the pages they show, the focus and the Tab order; the briefing tab shows page 1052
// with the level's briefing file, the intelligence tab page 1051 with its own.
TEST_F(Briefing, LayoutTabsAndPages)
{
    const std::string dir = m_dir.File("legacyhome/Script/Legacy");
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/b.txt") << "X 0 Y 0 W 200 H 40 T\n<\nBriefing line\n>\n";
    std::ofstream(dir + "/i.txt") << "X 0 Y 0 W 200 H 40 T\n<\nIntel one\nIntel two\n>\n"
                                  << "X 0 Y 60 W 200 H 40 T\n<\nIntel three\n>\n";
    // A home's files are listed when it is added.
    m_files->AddHomeDirectory(m_dir.File("legacyhome").c_str());
    LoadGameData(BriefingData("RIF", 0,
                              "Set(\"briefing\", \"Script\\\\Legacy\\\\b.txt\")\n"
                              "Set(\"intelligence\", \"Script\\\\Legacy\\\\i.txt\")\n"));
    cTestProfile& saved = Saved(0);
    saved.Block(0)[2] = 0;
    cDlgBriefing* page = Open();
    EXPECT_EQ(page->m_id, 1138);
    EXPECT_EQ(page->m_modal, 0);
    cTabControl* tabs = static_cast<cTabControl*>(page->FindChildrenWithId(1049));
    ASSERT_NE(tabs, nullptr);
    ASSERT_NE(tabs->m_firstPage, nullptr);
    EXPECT_EQ(tabs->m_firstPage->m_id, 1052);
    EXPECT_EQ(tabs->m_page, tabs->m_firstPage);
    ASSERT_NE(tabs->PageAt(1), nullptr);
    EXPECT_EQ(tabs->PageAt(1)->m_id, 1051);
    // The page file's elements: the panel's children other than its bars and corner.
    auto elements = [](cWnd* tabPage)
    {
        cGeneralScroller* panel = static_cast<cGeneralScroller*>(tabPage->m_firstChild.Get());
        int texts = 0;
        for (cWnd* c = panel ? panel->m_firstChild.Get() : nullptr; c; c = c->m_nextSibling)
            texts += c != panel->m_hBar && c != panel->m_vBar && c != panel->m_corner;
        return texts;
    };
    EXPECT_EQ(elements(tabs->PageAt(0)), 1);
    EXPECT_GT(elements(tabs->PageAt(1)), elements(tabs->PageAt(0)));
    cButton* next = Captioned(page, "Next");
    EXPECT_EQ(page->m_focus, next);
    EXPECT_EQ(next->m_state, 1);
    EXPECT_EQ(page->m_tabCount, 5);
    const char* order[5] = {"Back", "Next", nullptr, "Back To Main", "Options"};
    for (int i = 0; i < 5; ++i)
    {
        cWnd* w = order[i] ? static_cast<cWnd*>(Captioned(page, order[i])) : tabs;
        ASSERT_NE(w, nullptr) << i;
        EXPECT_EQ(w->m_tabOrder, i) << i;
    }
    // A block that names no level: both panels stay empty.
    cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, page);
    Deliver();
    saved.Block(0)[2] = -1;
    page = Open();
    tabs = static_cast<cTabControl*>(page->FindChildrenWithId(1049));
    EXPECT_EQ(elements(tabs->PageAt(0)), 0);
    EXPECT_EQ(elements(tabs->PageAt(1)), 0);
}

// "Back" and Escape return to the single-player page; "Next" goes to the planning page; the
// question of "Back To Main": No keeps the page, Yes replaces it with the main menu.
TEST_F(Briefing, RoadsOutOfThePage)
{
    LoadGameData(BriefingData("RIF"));
    Saved(0);
    cDlgBriefing* page = Open();
    Press(page, "Back");
    // The single-player page is made (its career selected) before the announcements go.
    EXPECT_EQ(Trail(page), (std::vector<std::string>{"123@page", "19@page", "507@other", "574@host",
                                                     "572@host", "525@other"}));
    ASSERT_EQ(m_host->GetOpenCount(), 1);
    EXPECT_NE(dynamic_cast<cDlgSinglePlayer*>(m_host->DialogAt(0)), nullptr);
    cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, m_host->DialogAt(0));
    Deliver();

    page = Open();
    Tap(SDL_SCANCODE_ESCAPE);
    Deliver();
    ASSERT_EQ(m_host->GetOpenCount(), 1);
    EXPECT_NE(dynamic_cast<cDlgSinglePlayer*>(m_host->DialogAt(0)), nullptr);
    cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, m_host->DialogAt(0));
    Deliver();

    page = Open();
    Press(page, "Next");
    EXPECT_EQ(Trail(page),
              (std::vector<std::string>{"124@page", "19@page", "900@other", "574@host"}));
    ASSERT_EQ(m_host->GetOpenCount(), 1);
    EXPECT_NE(dynamic_cast<cDlgPlanning*>(m_host->DialogAt(0)), nullptr);
    cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, m_host->DialogAt(0));
    Deliver();

    page = Open();
    Press(page, "Back To Main");
    ASSERT_EQ(m_host->GetOpenCount(), 2);
    EXPECT_NE(dynamic_cast<cDlgConfirmation*>(m_host->DialogAt(1)), nullptr);
    EXPECT_EQ(page->m_nAction, 1);
    Tap(SDL_SCANCODE_ESCAPE);
    Deliver();
    EXPECT_EQ(m_host->GetOpenCount(), 1);
    EXPECT_EQ(page->m_nAction, 1);
    Trail(page);
    Press(page, "Back To Main");
    Tap(SDL_SCANCODE_RETURN);
    Deliver();
    EXPECT_EQ(Trail(page), (std::vector<std::string>{"130@page", "17@other", "19@other", "20@host",
                                                     "19@page", "574@host", "571@host"}));
    ASSERT_EQ(m_host->GetOpenCount(), 1);
    EXPECT_EQ(m_host->DialogAt(0)->m_id, 1137);
}

// "Next" on a "noplanning" mission starts it from the page: the player's character (the first
// with id 1) becomes protector 1 in cell 0, the profile is written with it, the start request
// says single player and 151 goes to the host.
TEST_F(Briefing, NoPlanningStartsTheMission)
{
    LoadGameData(BriefingData("RIF", 1));
    cTestProfile& saved = Saved(0);
    strcpy(saved.m_profile.displayName, "Briefing");
    std::filesystem::create_directories(m_dir.File("user/Save"));
    g_startHost = g_startJoin = g_startDemo = 1;
    cDlgBriefing* page = Open();
    Press(page, "Next");
    EXPECT_EQ(Trail(page),
              (std::vector<std::string>{"124@page", "20@page", "19@page", "151@host"}));
    EXPECT_EQ(m_host->GetOpenCount(), 0);
    const int32_t* player = Agent(saved.Block(0), 1);
    EXPECT_EQ(player[7], 23);
    EXPECT_EQ(player[8], 27);
    EXPECT_EQ(player[9], 0);
    EXPECT_EQ(player[10], 0);
    EXPECT_EQ(Agent(saved.Block(0), 0)[8], 25);
    EXPECT_EQ(g_startSinglePlayer, 1);
    EXPECT_EQ(g_startHost + g_startJoin + g_startDemo, 0);
    // The file holds the player's place and the default kit.
    ASSERT_NE(saved.m_profile.fileName[0], 0);
    cProfile read;
    ASSERT_EQ(read.Load(saved.m_profile.fileName), 1);
    ASSERT_EQ(read.gameCount, 1);
    const tCharacterProgress& p = read.games[0]->levels[0].characters[1];
    EXPECT_EQ(p.teamState, 27);
    EXPECT_EQ(p.position, 0);
    EXPECT_EQ(p.items[0], 10);
}

// Profiles whose indices name no level of the game data: nothing is written, no page file is
// read, "Next" takes the planning road; nothing reads outside the lists (ASan).
TEST_F(Briefing, LevelIndicesOutsideTheGameData)
{
    LoadGameData(BriefingData("RIF", 1));
    struct tCase
    {
        int current, blockLevel;
    };
    const tCase cases[] = {{300, 0}, {-5, 0}, {5, 77}, {0, 77}, {0, -5}, {127, 127}};
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.current) + " " + std::to_string(c.blockLevel));
        cTestProfile& saved = Saved(c.current);
        for (int l = 0; l < kProfileLevels; ++l)
            saved.Block(l)[2] = c.blockLevel;
        cDlgBriefing* page = Open();
        // Only an existing current level gets its default kit (a new saved game carries none).
        for (int l = 0; l < kProfileLevels; ++l)
            ASSERT_EQ(Agent(saved.Block(l), 0)[2], l == 0 && c.current == 0 ? 10 : -1) << l;
        Press(page, "Next");
        if (c.current == 0)
        {
            // Level 0 exists and says "noplanning": the start goes ahead.
            EXPECT_EQ(g_startSinglePlayer, 1);
            g_startSinglePlayer = 0;
        }
        else
        {
            // The planning road: its page shows no map for a level the data does not have.
            EXPECT_EQ(g_startSinglePlayer, 0);
            ASSERT_EQ(m_host->GetOpenCount(), 1);
            EXPECT_NE(dynamic_cast<cDlgPlanning*>(m_host->DialogAt(0)), nullptr);
            cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, m_host->DialogAt(0));
            Deliver();
        }
        EXPECT_EQ(m_host->GetOpenCount(), 0);
    }
}
