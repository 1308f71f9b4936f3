// The single-player screen on the real front end: a test game data with three single-player
// missions and a multiplayer map between them, briefings as page files, the current profile in a
// temporary save folder, real clicks.
#include "MenuTestSupport.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/FileManager.h"
#include "menu/Menu.h"
#include "menu/PrjMainMenu.h"
#include "menu/PrjMessageBox.h"
#include "menu/PrjSinglePlayer.h"
#include "menu/Profile.h"
#include "model/AnimManager.h"
#include "model/ModelData.h"
#include "model/ModelManager.h"
#include "objects/GameData.h"
#include "platform/Registry.h"
#include "render/ShaderManager.h"
#include "render/dx/RenderDX.h"
#include "ui/Button.h"
#include "ui/GeneralScroller2.h"
#include "ui/ListBox.h"
#include "ui/RenderWnd.h"
#include "ui/Scroller.h"
#include "ui/StaticText.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace menutest;

namespace
{
namespace fs = std::filesystem;

// Levels 0, 1 and 3 are missions, 2 a multiplayer map; the kit weapons by short name.
constexpr const char* kMissionGameData = R"(
DefineLevel() Set("name", "Training Yard") Set("bsp", "yard") Set("singleplayer", "1") Set("briefing", "Briefings\\yard.txt") Set("defaultEquip", "RIFLE,PISTOL")
DefineLevel() Set("name", "Harbour") Set("bsp", "harbour") Set("singleplayer", "1") Set("briefing", "Briefings\\harbour.txt")
DefineLevel() Set("name", "Arena") Set("bsp", "arena") Set("singleplayer", "0")
DefineLevel() Set("name", "Quarry") Set("bsp", "quarry") Set("singleplayer", "1") Set("briefing", "Briefings\\quarry.txt")
DefineWeapon() Set("shortname", "RIFLE") Set("id", "21") Set("type", "11")
DefineWeapon() Set("shortname", "CARBINE") Set("id", "22") Set("type", "11")
DefineWeapon() Set("shortname", "PISTOL") Set("id", "31") Set("type", "12")
DefineWeapon() Set("shortname", "VEST") Set("id", "41") Set("type", "13")
DefineWeapon() Set("shortname", "FRAG") Set("id", "51") Set("type", "14")
DefineWeapon() Set("shortname", "FLASH") Set("id", "52") Set("type", "14")
DefineWeapon() Set("shortname", "SMOKE") Set("id", "53") Set("type", "15")
DefineWeapon() Set("shortname", "KNIFE") Set("id", "61") Set("type", "16")
DefineCharacter() Set("id", "1") Set("name", "Odo Brack") Set("modeltype", "1")
DefineCharacter() Set("id", "2") Set("name", "Tamsin Vale") Set("modeltype", "1")
)";

std::vector<std::string> ScreenTexts(cWnd* d)
{
    std::vector<std::string> out;
    for (cWnd* c = d->m_firstChild; c; c = c->m_nextSibling)
        if (cStaticText* t = dynamic_cast<cStaticText*>(c))
            out.push_back(t->GetText() ? t->GetText() : "");
    return out;
}

bool ScreenShows(cWnd* d, const std::string& text)
{
    const std::vector<std::string> texts = ScreenTexts(d);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// The briefing view's lines, top to bottom.
std::vector<std::string> BriefingLines(cGeneralScroller2* view)
{
    std::vector<cTextViewer*> viewers;
    for (cWnd* c = view->m_firstChild; c; c = c->m_nextSibling)
        if (cTextViewer* v = dynamic_cast<cTextViewer*>(c))
            viewers.push_back(v);
    std::stable_sort(viewers.begin(), viewers.end(),
                     [](cTextViewer* a, cTextViewer* b) { return a->m_y < b->m_y; });
    std::vector<std::string> out;
    for (cTextViewer* v : viewers)
        for (int i = 0; v->GetLine(i); ++i)
        {
            // A wrapped page's last piece keeps the space its final line end became.
            std::string line = v->GetLine(i);
            while (!line.empty() && (line.back() == ' ' || line.back() == '\n'))
                line.pop_back();
            out.push_back(line);
        }
    return out;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The briefing's lines joined again where the panel wrapped them.
std::string Joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& l : lines)
        out += (out.empty() ? "" : " ") + l;
    return out;
}

class SinglePlayer : public MenuFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartGround());
        m_files->AddHomeDirectory(ZR_MENU_TEST_DATA);
        SetRegistryFile(m_dir.File("registry.txt").c_str());
        fs::create_directories(m_dir.File("user/Save"));
        ASSERT_EQ(m_data.LoadText(kMissionGameData, strlen(kMissionGameData), "missions"), 1);
        m_savedData = g_gameData;
        g_gameData = &m_data;
        g_offerProfileDialog = 0;
        m_profile = new cProfile();
        m_profile->CreateNewProfile("Tamsin Vale");
        m_profile->CreateNewGame("default");
        m_profile->games[0]->difficulty = 2;
        g_profile = m_profile;
    }
    void TearDown() override
    {
        MenuFixture::TearDown();
        SetRegistryFile(nullptr);
        g_profile = nullptr;
        delete m_profile;
        g_gameData = m_savedData;
        g_menuMode = 0;
        g_offerProfileDialog = 1;
    }
    cProfileGame& Game() { return *m_profile->games[0]; }
    cPrjSinglePlayer* Open(int mode = MENU_MODE_SINGLE_PLAYER)
    {
        delete m_menu;
        m_menu = nullptr;
        g_menuMode = mode;
        Host(new cMenu(nullptr));
        MenuFrame();
        cPrjSinglePlayer* d = dynamic_cast<cPrjSinglePlayer*>(Top());
        EXPECT_NE(d, nullptr);
        return d;
    }
    cMenu* Front() { return static_cast<cMenu*>(m_menu); }
    cDialog* Top()
    {
        return m_menu->GetOpenCount() ? m_menu->DialogAt(m_menu->GetOpenCount() - 1) : nullptr;
    }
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
    // Both buttons share one window id; they differ by command.
    cWnd* ButtonOf(cDialog* d, int command)
    {
        for (cWnd* c = d->m_firstChild; c; c = c->m_nextSibling)
            if (dynamic_cast<cButton*>(c) && c->m_command == command)
                return c;
        return nullptr;
    }
    std::vector<std::string> Rows(cListBox* list)
    {
        std::vector<std::string> out;
        for (int i = 0; i < list->GetListLines(); ++i)
            out.push_back(list->GetTextItem(i));
        return out;
    }
    cGameData m_data;
    cGameData* m_savedData = nullptr;
    cProfile* m_profile = nullptr;
};
} // namespace

TEST_F(SinglePlayer, ANewGameListsItsTwoMissionsAndBriefsTheFirst)
{
    cPrjSinglePlayer* d = Open();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->m_id, SINGLE_PLAYER_ID);
    EXPECT_EQ(d->m_width, 640.0f);
    EXPECT_EQ(d->m_parent, static_cast<cWnd*>(m_menu));
    EXPECT_EQ(Rows(d->MissionList()), (std::vector<std::string>{"Training Yard", "Harbour"}));
    EXPECT_EQ(d->MissionList()->GetSelectedItem(), 0);
    const std::vector<std::string> lines = BriefingLines(d->Briefing());
    EXPECT_NE(Joined(lines).find("Cross the yard to the two marked posts."), std::string::npos)
        << Joined(lines);

    EXPECT_FALSE(HasLine(lines, "Mission Results:"));
    EXPECT_TRUE(ScreenShows(d, "Single Player"));
    EXPECT_TRUE(ScreenShows(d, "Profile: Tamsin Vale"));
    EXPECT_TRUE(ScreenShows(d, "Difficulty Normal"));
    // Mode 4 opens the same screen.
    EXPECT_NE(Open(MENU_MODE_SINGLE_PLAYER_AGAIN), nullptr);
}

TEST_F(SinglePlayer, RowsMapToTheSinglePlayerLevelsOfTheGameData)
{
    Game().levels[3].unlocked = 1;
    cPrjSinglePlayer* d = Open();
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(Rows(d->MissionList()),
              (std::vector<std::string>{"Training Yard", "Harbour", "Quarry"}));
    struct
    {
        int row;
        int level;
        const char* briefing;
    } const cases[] = {{2, 3, "Sweep the quarry floor."},
                       {1, 1, "Hold the harbour gate until dawn."},
                       {0, 0, "Cross the yard to the two marked posts."}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.row);
        // A click on the row, as the player selects it.
        cListBox* list = d->MissionList();
        float x, y;
        list->GetGlobalPos(&x, &y);
        MenuFrame(300);
        MenuClick(int(x + 40), int(y + 6 + 15 * c.row + 7));
        for (int i = 0; i < 3; ++i)
            MenuFrame();
        EXPECT_EQ(list->GetSelectedItem(), c.row);
        EXPECT_EQ(Game().currentLevel, c.level);
        const std::vector<std::string> lines = BriefingLines(d->Briefing());
        // The briefing replaced the last one (the closing empty line holds no text).
        EXPECT_EQ(Joined(lines), c.briefing);
    }
}

// Opening the screen reads and lays out the current mission's briefing once: the list's own
// selection, which the first frame delivers, finds it made already. The briefing file is
// rewritten between CreateDlg and that frame, so a second reading would show the new words; a
// player's selection afterwards does read the file again.
TEST_F(SinglePlayer, OpeningReadsTheBriefingOnceAndAPlayersSelectionAgain)
{
    fs::create_directories(m_dir.File("home/Briefings"));
    const std::string file = m_dir.File("home/Briefings/once.txt");
    zrtest::WriteFileText(file, "X 0 Y 0 W 0 H 20 T\n<\nFirst words.\n>\n");
    m_files->AddHomeDirectory(m_dir.File("home").c_str());
    tGameLevel* yard = const_cast<tGameLevel*>(m_data.GetLevel(0));
    snprintf(yard->m_briefing, sizeof yard->m_briefing, "Briefings\\once.txt");
    delete m_menu;
    m_menu = nullptr;
    g_menuMode = MENU_MODE_MAIN;
    Host(new cMenu(nullptr));
    MenuFrame();

    auto* d = new cPrjSinglePlayer(m_menu);
    d->CreateDlg();
    zrtest::WriteFileText(file, "X 0 Y 0 W 0 H 20 T\n<\nSecond words.\n>\n");
    MenuFrame();
    EXPECT_EQ(d->MissionList()->GetSelectedItem(), 0);
    EXPECT_EQ(Game().currentLevel, 0);
    EXPECT_EQ(BriefingLines(d->Briefing()), std::vector<std::string>{"First words."});

    // Harbour, then the yard again: each selection shows what its file holds now.
    cListBox* list = d->MissionList();
    float x, y;
    list->GetGlobalPos(&x, &y);
    for (int row : {1, 0})
    {
        MenuFrame(300);
        MenuClick(int(x + 40), int(y + 6 + 15 * row + 7));
        for (int i = 0; i < 3; ++i)
            MenuFrame();
        ASSERT_EQ(list->GetSelectedItem(), row);
    }
    EXPECT_EQ(BriefingLines(d->Briefing()), std::vector<std::string>{"Second words."});
}

// A current level that is not the list's row of the same number: the screen's selection picks
// the row's mission, and the first frame shows that mission's briefing, not the one made for the
// level the game was on.
TEST_F(SinglePlayer, ASelectionOfAnotherLevelThanTheCurrentOneRemakesTheBriefing)
{
    Game().levels[2].unlocked = 1;
    Game().levels[3].unlocked = 1;
    Game().currentLevel = 2; // the multiplayer map, which is no row of its own
    cPrjSinglePlayer* d = Open();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->MissionList()->GetSelectedItem(), 2);
    EXPECT_EQ(Game().currentLevel, 3);
    EXPECT_TRUE(HasLine(BriefingLines(d->Briefing()), "Sweep the quarry floor."));
}

// The mission a debriefing's Continue made current, past a multiplayer level of the game data:
// the screen opens with its row selected and its briefing, and Start plays it.
TEST_F(SinglePlayer, TheCurrentMissionPastAMultiplayerLevelIsItsOwnRow)
{
    Game().levels[1].unlocked = 1;
    Game().levels[3].unlocked = 1;
    Game().currentLevel = 3;
    cPrjSinglePlayer* d = Open();
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(Rows(d->MissionList()),
              (std::vector<std::string>{"Training Yard", "Harbour", "Quarry"}));
    EXPECT_EQ(d->MissionList()->GetSelectedItem(), 2);
    EXPECT_EQ(Game().currentLevel, 3);
    EXPECT_TRUE(HasLine(BriefingLines(d->Briefing()), "Sweep the quarry floor."));
}

TEST_F(SinglePlayer, ACompletedMissionShowsItsResults)
{
    tLevelProgress& l = Game().levels[0];
    l.resultCount = 1;
    l.debriefLineCount = 2;
    strcpy(l.debriefLines[0], "Both posts reached.");
    strcpy(l.debriefLines[1], "Nobody was hurt.");
    strcpy(l.debriefLines[2], "A stale third line.");
    l.characters[0].shotsFired = 12;
    l.characters[0].hits = 5;
    l.characters[0].accuracy = 41.6f;
    l.characters[0].hitsReceived = 3;
    strcpy(l.missionTime, "Time: 02:05");
    cPrjSinglePlayer* d = Open();
    ASSERT_NE(d, nullptr);
    const std::vector<std::string> lines = BriefingLines(d->Briefing());
    const std::vector<std::string> results = {
        "Mission Results:", "Both posts reached.", "Nobody was hurt.", "Shots fired: 12",
        "Hits: 5",          "Accuracy: 42 %",      "Received: 3",      "Time: 02:05"};
    auto at = std::find(lines.begin(), lines.end(), results[0]);
    ASSERT_NE(at, lines.end());
    EXPECT_EQ(std::vector<std::string>(at, std::min(lines.end(), at + long(results.size()))),
              results);
    EXPECT_FALSE(HasLine(lines, "A stale third line."));
}

TEST_F(SinglePlayer, TheDifficultyText)
{
    const struct
    {
        int difficulty;
        const char* text;
    } cases[] = {
        {1, "Difficulty Easy"}, {2, "Difficulty Normal"}, {4, "Difficulty Hard"}, {0, ""}, {3, ""}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.difficulty);
        Game().difficulty = c.difficulty;
        cPrjSinglePlayer* d = Open();
        ASSERT_NE(d, nullptr);
        const std::vector<std::string> texts = ScreenTexts(d);
        int difficulties = 0;
        for (const std::string& t : texts)
            difficulties += t.rfind("Difficulty", 0) == 0;
        EXPECT_EQ(difficulties, c.text[0] ? 1 : 0);
        EXPECT_TRUE(ScreenShows(d, c.text));
    }
}

TEST_F(SinglePlayer, TheDefaultKitFillsTheLevelsCharacterRecords)
{
    const struct
    {
        const char* equip;
        int32_t items[5];
    } cases[] = {
        {"RIFLE,PISTOL", {21, 31, -1, -1, -1}},
        // A later one of a type replaces the earlier; names are exact.
        {"RIFLE,CARBINE,rifle,VEST", {22, -1, 41, -1, -1}},
        // Equipment: the first to slot 3, the next to slot 4, a third replaces slot 4.
        {"FRAG,FLASH,SMOKE", {-1, -1, -1, 51, 53}},
        {"FRAG,FLASH", {-1, -1, -1, 51, 52}},
        // Unknown pieces and other types are skipped.
        {"BAZOOKA,,KNIFE,PISTOL", {-1, 31, -1, -1, -1}},
    };
    tGameLevel* level = const_cast<tGameLevel*>(m_data.GetLevel(0));
    cPrjSinglePlayer* d = Open();
    ASSERT_NE(d, nullptr);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.equip);
        strcpy(level->m_defaultEquip, c.equip);
        for (tCharacterProgress& ch : Game().levels[0].characters)
            std::fill(std::begin(ch.items), std::end(ch.items), 7);
        d->EquipAgentsWithDefault();
        for (int j = 0; j < 2; ++j)
            EXPECT_EQ(std::vector<int32_t>(Game().levels[0].characters[j].items,
                                           Game().levels[0].characters[j].items + 5),
                      std::vector<int32_t>(c.items, c.items + 5))
                << j;
        // Only the game data's characters get the kit, and only the current level.
        EXPECT_EQ(Game().levels[0].characters[2].items[0], 7);
        EXPECT_NE(Game().levels[1].characters[0].items[0], 21);
    }
    // No weapon named: nothing changes.
    strcpy(level->m_defaultEquip, "BAZOOKA");
    for (tCharacterProgress& ch : Game().levels[0].characters)
        std::fill(std::begin(ch.items), std::end(ch.items), 7);
    d->EquipAgentsWithDefault();
    EXPECT_EQ(Game().levels[0].characters[0].items[1], 7);
}

TEST_F(SinglePlayer, GameDataWithMoreCharactersThanALevelHoldsStopsAt128)
{
    std::string text = kMissionGameData;
    for (int i = 0; i < 128; ++i)
        text += "DefineCharacter() Set(\"id\", \"" + std::to_string(100 + i) + "\")\n";
    cGameData many;
    ASSERT_EQ(many.LoadText(text.c_str(), text.size(), "many"), 1);
    ASSERT_EQ(many.GetCharacterCount(), 130);
    g_gameData = &many;
    cPrjSinglePlayer* d = Open();
    ASSERT_NE(d, nullptr);
    // Right after level 0's 128 character records lie its planning slots: a 129th record's
    // items would land on them.
    std::fill(std::begin(Game().levels[0].planningSlots), std::end(Game().levels[0].planningSlots),
              -1);
    d->EquipAgentsWithDefault();
    EXPECT_EQ(Game().levels[0].characters[127].items[0], 21);
    for (int32_t slot : Game().levels[0].planningSlots)
        EXPECT_EQ(slot, -1);
    g_gameData = &m_data;
}

TEST_F(SinglePlayer, StartSavesEquipsAndAsksTheHostToStart)
{
    cPrjSinglePlayer* d = Open();
    ASSERT_NE(d, nullptr);
    g_startHost = g_startJoin = g_startDemo = 1;
    ClickWnd(ButtonOf(d, SINGLE_PLAYER_CMD_START));
    // Saved under a new name (the profile had none), with the mission selected in memory.
    ASSERT_STREQ(m_profile->fileName, "save1.profile");
    cProfile saved;
    ASSERT_EQ(saved.Load("save1.profile"), 1);
    EXPECT_STREQ(saved.displayName, "Tamsin Vale");
    EXPECT_EQ(saved.currentGame, 0);
    EXPECT_EQ(g_startSinglePlayer, 1);
    EXPECT_EQ(g_startHost, 0);
    EXPECT_EQ(g_startJoin, 0);
    EXPECT_EQ(g_startDemo, 0);
    EXPECT_EQ(Front()->m_startRequested, 1);
    EXPECT_EQ(d->startPending, 0);
    EXPECT_EQ(Game().levels[0].characters[0].items[0], 21);
    EXPECT_EQ(Game().levels[0].characters[1].items[1], 31);
}

TEST_F(SinglePlayer, StartWithoutASavedGameAsksForAMission)
{
    m_profile->DeleteGame(0);
    ASSERT_EQ(m_profile->currentGame, -1);
    cPrjSinglePlayer* d = Open();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->MissionList()->GetListLines(), 0);
    EXPECT_TRUE(BriefingLines(d->Briefing()).empty());
    ClickWnd(ButtonOf(d, SINGLE_PLAYER_CMD_START));
    cDialog* box = Top();
    ASSERT_NE(dynamic_cast<cPrjMessageBox*>(box), nullptr);
    EXPECT_TRUE(ScreenShows(box, "Select a mission first"));
    EXPECT_EQ(box->m_width, 377.0f);
    // OK answers the screen, which starts nothing.
    ClickWnd(box->FindChildrenWithId(UI_CMD_YES));
    EXPECT_EQ(Top(), d);
    EXPECT_EQ(Front()->m_startRequested, 0);
    EXPECT_EQ(g_startSinglePlayer, 0);
    EXPECT_FALSE(fs::exists(m_dir.File("user/Save/save1.profile")));
}

TEST_F(SinglePlayer, FromTheMainMenuAndBack)
{
    g_menuMode = MENU_MODE_MAIN;
    Host(new cMenu(nullptr));
    MenuFrame();
    cPrjMainMenu* main = Front()->m_mainMenuDialog;
    ASSERT_NE(main, nullptr);
    ClickWnd(main->FindChildrenWithId(MAIN_MENU_CMD_SINGLE_PLAYER));
    ASSERT_EQ(m_menu->GetOpenCount(), 1);
    cPrjSinglePlayer* d = dynamic_cast<cPrjSinglePlayer*>(Top());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Front()->m_mainMenuDialog, nullptr);
    // Escape is Back: a new main menu, the host's again.
    MenuTap(SDL_SCANCODE_ESCAPE);
    for (int i = 0; i < 3; ++i)
        MenuFrame();
    ASSERT_EQ(m_menu->GetOpenCount(), 1);
    EXPECT_NE(dynamic_cast<cPrjMainMenu*>(Top()), nullptr);
    EXPECT_EQ(Front()->m_mainMenuDialog, Top());
    // And Back by a click from a second visit.
    ClickWnd(Front()->m_mainMenuDialog->FindChildrenWithId(MAIN_MENU_CMD_SINGLE_PLAYER));
    d = dynamic_cast<cPrjSinglePlayer*>(Top());
    ASSERT_NE(d, nullptr);
    ClickWnd(ButtonOf(d, SINGLE_PLAYER_CMD_BACK));
    EXPECT_EQ(Front()->m_mainMenuDialog, Top());
    EXPECT_EQ(Front()->m_startRequested, 0);
}

// The insignia of the demo data loads as a mesh with its turning animation, on the main menu and
// on this screen alike, and it is about the size its window frames.
TEST_F(SinglePlayer, TheInsigniaIsAModelWithItsTurn)
{
    // The model services the game runs the front end with.
    cAnimManager* savedAnims = animManager;
    cModelManager* savedModels = modelManager;
    ASSERT_EQ(m_shaders->ExecuteScript("Shaders\\models.script"), 1);
    animManager = SNEW cAnimManager();
    modelManager = SNEW cModelManager();
    struct tRestore
    {
        cAnimManager* anims;
        cModelManager* models;
        cBaseMenu*& menu;
        ~tRestore()
        {
            delete menu;
            menu = nullptr;
            SDELETE(modelManager);
            SDELETE(animManager);
            modelManager = models;
            animManager = anims;
        }
    } restore{savedAnims, savedModels, m_menu};
    for (int mode : {int(MENU_MODE_MAIN), int(MENU_MODE_SINGLE_PLAYER)})
    {
        SCOPED_TRACE(mode);
        delete m_menu;
        m_menu = nullptr;
        g_menuMode = mode;
        Host(new cMenu(nullptr));
        MenuFrame();
        cRenderWnd* view = nullptr;
        for (cWnd* c = Top()->m_firstChild; c && !view; c = c->m_nextSibling)
            view = dynamic_cast<cRenderWnd*>(c);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->m_x, 40.0f);
        EXPECT_EQ(view->m_y, 130.0f);
        cModelData* model = view->GetModelData();
        ASSERT_NE(model->GetModel(), nullptr);
        EXPECT_NE(model->GetAnim("menu_idle"), nullptr);
        tAABB box;
        model->GetAABB(box);
        // The turn is about the vertical axis: the height is the badge's whatever the time.
        const float height = box.m_max.y - box.m_min.y;
        const float across = std::max(box.m_max.x - box.m_min.x, box.m_max.z - box.m_min.z);
        EXPECT_GT(height, 1.0f);
        EXPECT_LT(height, 1.6f);
        EXPECT_GT(across, 0.9f);
        EXPECT_LT(across, 1.6f);
    }
}

namespace
{
// The screen as llvmpipe draws it, with the model services the game has.
class SinglePlayerPixels : public SinglePlayer
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartGround(640, 480, true));
        m_files->AddHomeDirectory(ZR_MENU_TEST_DATA);
        SetRegistryFile(m_dir.File("registry.txt").c_str());
        fs::create_directories(m_dir.File("user/Save"));
        ASSERT_EQ(m_data.LoadText(kMissionGameData, strlen(kMissionGameData), "missions"), 1);
        m_savedData = g_gameData;
        g_gameData = &m_data;
        g_offerProfileDialog = 0;
        m_profile = new cProfile();
        m_profile->CreateNewProfile("Tamsin Vale");
        m_profile->CreateNewGame("default");
        m_profile->games[0]->difficulty = 4;
        g_profile = m_profile;
        ASSERT_EQ(m_shaders->ExecuteScript("Shaders\\models.script"), 1);
        m_savedAnims = animManager;
        m_savedModels = modelManager;
        animManager = SNEW cAnimManager();
        modelManager = SNEW cModelManager();
    }
    void TearDown() override
    {
        delete m_menu;
        m_menu = nullptr;
        SDELETE(modelManager);
        SDELETE(animManager);
        modelManager = m_savedModels;
        animManager = m_savedAnims;
        SinglePlayer::TearDown();
    }
    cAnimManager* m_savedAnims = nullptr;
    cModelManager* m_savedModels = nullptr;
};
} // namespace

// The main menu shows the insignia in the open (on the single-player screen the mission list's
// frame lies over it).
TEST_F(SinglePlayerPixels, TheMainMenusInsignia)
{
    g_menuMode = MENU_MODE_MAIN;
    Host(new cMenu(nullptr));
    PointerTo(600, 20);
    MenuPump();
    m_dx->BeginFrame(0xFF000000);
    m_menu->DrawMenu();
    m_dx->Flush();
    const std::vector<uint8_t> p = ReadPixels();
    m_dx->EndFrame(0);
    if (const char* shot = getenv("ZR_MENU_SHOT"))
    {
        FILE* f = fopen(shot, "wb");
        ASSERT_NE(f, nullptr);
        fprintf(f, "P6\n640 480\n255\n");
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
            {
                const uint32_t c = Pixel(p, x, y);
                const unsigned char rgb[3] = {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
                fwrite(rgb, 1, 3, f);
            }
        fclose(f);
    }
    // The badge covers the middle of its window: a lit plate or the star, not the background
    // quarter behind it (a corner of the window still shows the background).
    const uint32_t background = Pixel(p, 42, 132);
    int badge = 0;
    long red = 0, blue = 0;
    for (int y = 200; y < 240; ++y)
        for (int x = 105; x < 145; ++x)
            if (!uitest::Near(Pixel(p, x, y), background, 12))
            {
                ++badge;
                red += long((Pixel(p, x, y) >> 16) & 0xFF);
                blue += long(Pixel(p, x, y) & 0xFF);
            }
    EXPECT_GT(badge, 1200) << std::hex << background;
    // Its materials are an olive plate and a brass star: warm, with more red than blue, as the
    // materials' colours (alpha first, then red, green and blue) give them.
    EXPECT_GT(red, blue + 10L * badge)
        << red / std::max(badge, 1) << " red, " << blue / std::max(badge, 1) << " blue";
}
