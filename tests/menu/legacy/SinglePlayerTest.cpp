// The single-player page on the test host with real input: the careers and the open missions
// of the chosen one (the list walk and the position-to-level walk), the details of a mission not
// yet played (its objectives file) and of a played one (results and one block per agent), the
// caption of the play button, deleting a career through its question, the roads to the
// briefing and the main menu, and profiles whose level indices name no level of the game data.
#include "LegacySupport.h"
#include "foundation/file/FileManager.h"
#include "menu/legacy/DlgBriefing.h"
#include "menu/legacy/DlgConfirmationInput.h"
#include "menu/legacy/DlgSinglePlayer.h"
#include "menu/legacy/MessageBox.h"
#include "ui/Button.h"
#include "ui/GeneralScroller.h"
#include "ui/ListBox.h"
#include "ui/Scroller.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

using namespace legacytest;

namespace
{
// Levels: 0 "Harbour Gate" (mission), 1 "Demo arena" (multiplayer), 2 "Signal Hill" (mission),
// 3 "Quarry Road" ("singleplayer" 2: counted by the position walk, never listed). Characters: a
// skin, the player (id 1), two agents.
std::string SinglePlayerData()
{
    std::string s;
    const char* weapons[3][3] = {
        {"Rifle M4", "11", "10"}, {"Pistol", "12", "30"}, {"Vest", "13", "40"}};
    for (auto& w : weapons)
        s += std::string("DefineWeapon()\nSet(\"name\", \"") + w[0] + "\")\nSet(\"type\", \"" +
             w[1] + "\")\nSet(\"id\", \"" + w[2] + "\")\n";
    const char* characters[4][2] = {
        {"Skin", "40"}, {"Ansel Varro", "1"}, {"Barlow", "11"}, {"Ketter", "12"}};
    for (auto& c : characters)
        s += std::string("DefineCharacter()\nSet(\"name\", \"") + c[0] + "\")\nSet(\"id\", \"" +
             c[1] + "\")\nSet(\"shaderFace\", \"uitest_face0\")\n";
    const char* levels[4][2] = {
        {"Harbour Gate", "1"}, {"Demo arena", "0"}, {"Signal Hill", "1"}, {"Quarry Road", "2"}};
    for (auto& l : levels)
        s += std::string("DefineLevel()\nSet(\"name\", \"") + l[0] +
             "\")\nSet(\"singleplayer\", \"" + l[1] +
             "\")\nSet(\"objectives\", \"Script\\\\Legacy\\\\obj.txt\")\n";
    return s;
}

class LegacySinglePlayer : public LegacyFixture
{
protected:
    void SetUp() override
    {
        StartAt(640, 480);
        LoadGameData(SinglePlayerData());
        const std::string dir = m_dir.File("legacyhome/Script/Legacy");
        std::filesystem::create_directories(dir);
        std::ofstream(dir + "/obj.txt") << "Reach the gate.\r\nKeep the doctor alive.\n"
                                        << std::string(300, 'x') << "\nLast line";
        // A home's files are listed when it is added.
        m_files->AddHomeDirectory(m_dir.File("legacyhome").c_str());
    }
    // Open blocks 0, 1, 2 and 3, each naming its own level.
    cTestProfile& Career(int current = 0)
    {
        cTestProfile& saved = Saved(current);
        strcpy(saved.m_game.name, "Northbay");
        saved.m_game.difficulty = 2;
        for (int l = 0; l < 4; ++l)
        {
            saved.Block(l)[0] = 1;
            saved.Block(l)[2] = l;
        }
        return saved;
    }
    cDlgSinglePlayer* Open()
    {
        const char* kTraceName = "SinglePlayer::Open";
        cDlgSinglePlayer* page = SNEW cDlgSinglePlayer(m_host);
        page->CreateDlg();
        Deliver();
        Commands();
        return page;
    }
    static cListBox* List(cDlgSinglePlayer* page, int id)
    {
        return static_cast<cListBox*>(page->FindChildrenWithId(id));
    }
    static std::vector<std::string> Items(cListBox* list)
    {
        std::vector<std::string> out;
        for (int i = 0; list->GetTextItem(i); ++i)
            out.push_back(list->GetTextItem(i));
        return out;
    }
    // Every line of the details panel's viewers, in order.
    static std::vector<std::string> Details(cDlgSinglePlayer* page)
    {
        std::vector<std::string> out;
        if (!page->m_details)
            return out;
        for (cWnd* c = page->m_details->m_firstChild; c; c = c->m_nextSibling)
            if (cTextViewer* v = dynamic_cast<cTextViewer*>(c))
                for (int i = 0; v->GetLine(i); ++i)
                    out.push_back(v->GetLine(i));
        return out;
    }
    // The texts without their spaces and line ends: what wrapping must keep.
    static std::string Squash(const std::vector<std::string>& lines)
    {
        std::string out;
        for (const std::string& l : lines)
            for (char c : l)
                if (c != ' ')
                    out += c;
        return out;
    }
    // The rows the page accounts in its content height (the agents' name blocks are placed in
    // their 69-unit picture rows instead), and whether every row fits its wrap width.
    static int AccountedRows(cDlgSinglePlayer* page, bool* fits)
    {
        int rows = 0;
        *fits = true;
        for (cWnd* c = page->m_details->m_firstChild; c; c = c->m_nextSibling)
            if (cTextViewer* v = dynamic_cast<cTextViewer*>(c))
            {
                *fits = *fits && v->m_wrapWidth > 0.0f && v->WidestLine() <= v->m_wrapWidth;
                if (v->m_x != 84.0f * g_uiScaleX)
                    rows += v->m_lineCount;
            }
        return rows;
    }
    void ClickItem(cListBox* list, int row)
    {
        float x, y;
        list->GetGlobalPos(&x, &y);
        Click(int(x + 20), int(y + 15 * row + 7));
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

// Only open blocks of levels whose "singleplayer" is exactly 1 are listed; a position picks
// the p-th level whose "singleplayer" is not 0 over the whole level list.
TEST_F(LegacySinglePlayer, MissionListAndPositions)
{
    cTestProfile& saved = Career(0);
    saved.Block(1)[0] = 1; // the arena's block is open too, and still not listed
    cDlgSinglePlayer* page = Open();
    cListBox* missions = List(page, cDlgSinglePlayer::kMissionListId);
    ASSERT_NE(missions, nullptr);
    EXPECT_EQ(Items(List(page, cDlgSinglePlayer::kCampaignListId)),
              std::vector<std::string>{"Northbay"});
    EXPECT_EQ(Items(missions), (std::vector<std::string>{"Harbour Gate", "Signal Hill"}));
    EXPECT_EQ(missions->GetSelectedItem(), 0);
    ClickItem(missions, 1);
    EXPECT_EQ(saved.m_game.currentLevel, 2);
    // Block 2 closed: the list shrinks, the same position now walks to the same level.
    saved.Block(2)[0] = 2;
    cWnd::PostCommand(UI_EVENT_COMMAND, 507, page);
    Deliver();
    EXPECT_EQ(Items(missions), std::vector<std::string>{"Harbour Gate"});
}

// A mission not played: the difficulty, an empty line, then the objectives file cut into lines
// of at most 255 characters; the caption " Next ". The content size follows the lines.
TEST_F(LegacySinglePlayer, DetailsOfAMissionNotPlayed)
{
    Career(0);
    cDlgSinglePlayer* page = Open();
    ASSERT_NE(page->m_details, nullptr);
    const std::vector<std::string> lines = Details(page);
    // Wrapped inside the panel: nothing lost, every row fits, each row accounted.
    const std::vector<std::string> file = {"Difficulty: Normal",     "",
                                           "Reach the gate.",        "Keep the doctor alive.",
                                           std::string(255, 'x'),    std::string(45, 'x'),
                                           "Last line"};
    ASSERT_GT(lines.size(), file.size());
    EXPECT_EQ(lines[0], "Difficulty: Normal");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines.back(), "Last line");
    EXPECT_EQ(Squash(lines), Squash(file));
    bool fits = false;
    EXPECT_EQ(AccountedRows(page, &fits), int(lines.size()));
    EXPECT_TRUE(fits);
    EXPECT_FLOAT_EQ(page->m_detailsHeight, 10.0f + float(lines.size()) * 15.0f);
    EXPECT_FLOAT_EQ(page->m_details->m_contentHeight / g_uiScaleY, page->m_detailsHeight + 22.0f);
    cButton* play = static_cast<cButton*>(page->FindChildrenWithId(cDlgSinglePlayer::kPlayId));
    EXPECT_STREQ(play->m_caption, " Next ");
}

// A played mission: casualties, the debriefing lines, "Team:", then one block per agent in the
// mission (assignment other than 25) with its face, state, kit (a missing id reads "None") and
// statistics; 269 units a block; the caption "Replay". The width only grows.
TEST_F(LegacySinglePlayer, DetailsOfAPlayedMission)
{
    cTestProfile& saved = Career(0);
    int32_t* block = saved.Block(0);
    block[1] = 1;
    block[3] = 4;
    tLevelProgress* level = reinterpret_cast<tLevelProgress*>(block);
    level->debriefLineCount = 2;
    strcpy(level->debriefLines[0], "Mission accomplished");
    memset(level->debriefLines[1], 'w', sizeof level->debriefLines[1]); // no end in its bytes
    int32_t* barlow = block + kLegacyAgentBlock + kLegacyAgentBlockInts * 2;
    barlow[8] = 27;
    barlow[2] = 10;
    barlow[3] = 99; // no such weapon
    barlow[4] = 40;
    barlow[5] = barlow[6] = -1;
    barlow[12] = 30;
    barlow[13] = 12;
    const float accuracy = 40.4f;
    memcpy(&barlow[14], &accuracy, 4);
    barlow[15] = 3;
    barlow[18] = 2;
    int32_t* ketter = block + kLegacyAgentBlock + kLegacyAgentBlockInts * 3;
    ketter[8] = 26;
    ketter[18] = 7;
    cDlgSinglePlayer* page = Open();
    const std::vector<std::string> lines = Details(page);
    const std::vector<std::string> head = {"Difficulty: Normal",
                                           "",
                                           "Civilian Casualties: 4",
                                           "Mission accomplished",
                                           std::string(1023, 'w'),
                                           "",
                                           "Team:"};
    ASSERT_GE(lines.size(), head.size() + 2 * 15);
    const std::vector<std::string> barlowLines = {"Name: Barlow",
                                                  "State: KIA",
                                                  "Primary: Rifle M4",
                                                  "Sidearm: None",
                                                  "Armor: Vest",
                                                  "Equipment: None",
                                                  "Equipment: None",
                                                  "",
                                                  "Shots fired: 30",
                                                  "Hits: 12",
                                                  "Accuracy: 40 %",
                                                  "Hostiles neutralized: 3",
                                                  "Explosives used: 0",
                                                  "Explosives kills: 0",
                                                  ""};
    // Wrapped inside the panel: in order, nothing lost, every row fits and is accounted (a
    // block of 74 units for each agent's picture row, then its sheet's rows).
    std::vector<std::string> all = head;
    all.insert(all.end(), barlowLines.begin(), barlowLines.end());
    for (const char* l : {"Name: Ketter", "State: Unknown", "Primary: None", "Sidearm: None",
                          "Armor: None", "Equipment: None", "Equipment: None", "", "Shots fired: 0",
                          "Hits: 0", "Accuracy: 0 %", "Hostiles neutralized: 0",
                          "Explosives used: 0", "Explosives kills: 0", ""})
        all.push_back(l);
    EXPECT_EQ(Squash(lines), Squash(all));
    EXPECT_EQ(lines[0], "Difficulty: Normal");
    bool fits = false;
    const int rows = AccountedRows(page, &fits);
    EXPECT_TRUE(fits);
    EXPECT_FLOAT_EQ(page->m_detailsHeight, 10.0f + float(rows) * 15.0f + 2 * 74.0f);
    cButton* play = static_cast<cButton*>(page->FindChildrenWithId(cDlgSinglePlayer::kPlayId));
    EXPECT_STREQ(play->m_caption, "Replay");
    const float wide = page->m_detailsWidth;
    // To the mission not played: narrower lines, the width stays.
    ClickItem(List(page, cDlgSinglePlayer::kMissionListId), 1);
    EXPECT_EQ(saved.m_game.currentLevel, 2);
    EXPECT_EQ(page->m_detailsWidth, wide);
    EXPECT_STREQ(play->m_caption, " Next ");
}

// Deleting a career: with none selected the message box; else the question names it, No keeps
// it, Yes removes it from the list and the profile and the mission list follows the new
// current career. With the last one gone the lists are empty and the panel is gone.
TEST_F(LegacySinglePlayer, DeleteCareer)
{
    cTestProfile& saved = Career(0);
    cDlgSinglePlayer* page = Open();
    cListBox* campaigns = List(page, cDlgSinglePlayer::kCampaignListId);
    Trail(page);
    cWnd::PostCommand(UI_EVENT_COMMAND, 119, page);
    Deliver();
    ASSERT_EQ(m_host->GetOpenCount(), 2);
    EXPECT_NE(dynamic_cast<cDlgConfirmation2*>(m_host->DialogAt(1)), nullptr);
    EXPECT_EQ(page->m_nAction, 3);
    Tap(SDL_SCANCODE_ESCAPE);
    Deliver();
    EXPECT_EQ(saved.m_profile.gameCount, 1);
    // The profile's own games array is the test's: the delete works on a heap copy.
    cProfileGame* copy = new cProfileGame();
    memcpy(copy->name, saved.m_game.name, sizeof copy->name);
    cProfileGame** games = new cProfileGame* [1] { copy };
    saved.m_profile.games = games;
    cWnd::PostCommand(UI_EVENT_COMMAND, 119, page);
    Deliver();
    Tap(SDL_SCANCODE_RETURN);
    Deliver();
    EXPECT_EQ(saved.m_profile.gameCount, 0);
    EXPECT_EQ(saved.m_profile.currentGame, -1);
    EXPECT_TRUE(Items(campaigns).empty());
    EXPECT_TRUE(Items(List(page, cDlgSinglePlayer::kMissionListId)).empty());
    EXPECT_EQ(page->m_details, nullptr);
    delete[] saved.m_profile.games;
    saved.m_profile.games = nullptr;
    // Nothing selected now: the message box.
    cWnd::PostCommand(UI_EVENT_COMMAND, 119, page);
    Deliver();
    ASSERT_EQ(m_host->GetOpenCount(), 2);
    EXPECT_NE(dynamic_cast<cMessageBox*>(m_host->DialogAt(1)), nullptr);
}

// The play button closes the page and opens the briefing; "Menu" and Escape the main menu; a
// profile without a current career asks for a new one at once (not in this build: one line).
TEST_F(LegacySinglePlayer, RoadsOutOfThePage)
{
    Career(0);
    cDlgSinglePlayer* page = Open();
    cWnd::PostCommand(UI_EVENT_COMMAND, 122, page);
    Deliver();
    // (900: the briefing's first tab taking its check as the page is made.)
    EXPECT_EQ(Trail(page),
              (std::vector<std::string>{"122@page", "19@page", "900@other", "574@host"}));
    ASSERT_EQ(m_host->GetOpenCount(), 1);
    EXPECT_NE(dynamic_cast<cDlgBriefing*>(m_host->DialogAt(0)), nullptr);
    cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, m_host->DialogAt(0));
    Deliver();

    page = Open();
    Tap(SDL_SCANCODE_ESCAPE);
    Deliver();
    EXPECT_EQ(Trail(page),
              (std::vector<std::string>{"136@page", "19@page", "574@host", "571@host"}));
    ASSERT_EQ(m_host->GetOpenCount(), 1);
    EXPECT_EQ(m_host->DialogAt(0)->m_id, 1137);
    cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, m_host->DialogAt(0));
    Deliver();

    m_saved->m_profile.currentGame = -1;
    page = Open();
    // Without a career the page asks for a new one at once; with that box closed unanswered, a
    // start asks for a game.
    EXPECT_EQ(page->m_nAction, 1);
    ASSERT_EQ(m_host->GetOpenCount(), 2);
    EXPECT_NE(dynamic_cast<cDlgConfirmationInput*>(m_host->DialogAt(1)), nullptr);
    cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, m_host->DialogAt(1));
    Deliver();
    ASSERT_EQ(m_host->GetOpenCount(), 1);
    cWnd::PostCommand(UI_EVENT_COMMAND, 122, page);
    Deliver();
    ASSERT_EQ(m_host->GetOpenCount(), 2);
    EXPECT_NE(dynamic_cast<cMessageBox*>(m_host->DialogAt(1)), nullptr);
}

// Profiles from a bigger game or a damaged file: current levels and block level indices the
// game data does not have show empty lists and panels, and nothing reads outside (ASan).
TEST_F(LegacySinglePlayer, LevelIndicesOutsideTheGameData)
{
    struct tCase
    {
        int current, blockLevel, played;
        size_t missions;
    };
    const tCase cases[] = {{300, 0, 0, 4}, {0, 77, 0, 0}, {0, -5, 1, 0},
                           {5, 77, 1, 0},  {0, 4, 0, 0},  {127, 1, 0, 0}};
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.current) + " " + std::to_string(c.blockLevel));
        cTestProfile& saved = Career(c.current);
        for (int l = 0; l < kProfileLevels; ++l)
        {
            saved.Block(l)[0] = 1;
            saved.Block(l)[1] = c.played;
            saved.Block(l)[2] = c.blockLevel;
            saved.Block(l)[kLegacyAgentBlock + 8] = 27;
        }
        cDlgSinglePlayer* page = Open();
        EXPECT_EQ(Items(List(page, cDlgSinglePlayer::kMissionListId)).size(), c.missions);
        ClickItem(List(page, cDlgSinglePlayer::kMissionListId), 0);
        cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, page);
        Deliver();
    }
}
