// The debriefing over a real single-player game: the game server and client on the loopback
// driver, a level script with objective triggers, the real game rules' debriefing lines and the
// real player's statistics. What the screen lists, and what its three buttons write into the
// profile on disk and ask of the in-game host.
#include "MenuTestSupport.h"
#include "foundation/common/List.h"
#include "foundation/common/Queue.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/FileManager.h"
#include "game/GameFlags.h"
#include "menu/GameMenu.h"
#include "menu/PrjDebriefing.h"
#include "menu/Profile.h"
#include "objects/GameData.h"
#include "objects/ai/ObjTeam.h"
#include "objects/character/Player.h"
#include "objects/level/GameRules.h"
#include "platform/MsgBox.h"
#include "render/Font.h"
#include "support/GameTestSupport.h"
#include "ui/Button.h"
#include "ui/StaticText.h"
#include "world/light/LightEngine.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace menutest;
namespace fs = std::filesystem;

namespace
{
// Levels: the mission, a multiplayer map, a second mission, another map. Characters: "id" 1 at
// rows 0 and 3 (the last one is the debriefing's record).
constexpr const char* kDebriefGameData = R"(
DefineLevel() Set("name", "Training Yard") Set("bsp", "yard") Set("singleplayer", "1")
DefineLevel() Set("name", "Arena") Set("bsp", "arena") Set("singleplayer", "0")
DefineLevel() Set("name", "Harbour") Set("bsp", "harbour") Set("singleplayer", "1")
DefineLevel() Set("name", "Pit") Set("bsp", "pit") Set("singleplayer", "0")
DefineCharacter() Set("id", "1") Set("name", "Odo Brack") Set("modeltype", "1")
DefineCharacter() Set("id", "2") Set("name", "Trooper") Set("modeltype", "2")
DefineCharacter() Set("id", "3") Set("name", "Raider") Set("modeltype", "2")
DefineCharacter() Set("id", "1") Set("name", "Tamsin Vale") Set("modeltype", "1")
)";

std::string Objective(const char* text, int shown)
{
    return std::string("entity(\"trigger_objective\")\nproperty(\"show objective\", \"") +
           (shown ? "1" : "0") + "\")\nproperty(\"objective text\", \"" + text + "\")\n";
}

const char* const kLongObjective = "Reach the far gate of the training yard before the "
                                   "second whistle and report to the duty officer there";

std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class Debriefing : public MenuFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartGround());
        // The host first: its fonts and skin come from the build's data, the level from the
        // game's home below.
        g_menuMode = GAME_MENU_PAGE_PICK_ITEM;
        Host(new cGameMenu(nullptr));
        gametest::RegisterGameTestClasses();
        SetMessageBoxPolicy(MSGBOX_POLICY_AUTO, 1);
        m_savedSingle = g_singlePlayer;
        m_savedData = g_gameData;
        m_savedProfile = g_profile;
        m_madeEngine = g_lightEngine == nullptr;
        if (m_madeEngine)
            CreateLightEngine();
        ASSERT_EQ(m_data.LoadText(kDebriefGameData, strlen(kDebriefGameData), "debriefing"), 1);
        g_gameData = &m_data;
        m_home = std::make_unique<gametest::cGameHome>();
        m_saveFolder = m_home->Folder() + "/Save";
        fs::create_directories(m_saveFolder);
        m_profile.CreateNewProfile("Tamsin Vale");
        m_profile.CreateNewGame("Yard run");
        m_profile.games[0]->difficulty = 4;
        m_profile.games[0]->currentLevel = 0;
        g_profile = &m_profile;
    }
    void TearDown() override
    {
        delete m_menu;
        m_menu = nullptr;
        g_server = nullptr;
        m_harness.reset();
        m_home.reset();
        if (m_madeEngine)
            DeleteLightEngine();
        g_profile = m_savedProfile;
        g_gameData = m_savedData;
        g_singlePlayer = m_savedSingle;
        SetMessageBoxPolicy(MSGBOX_POLICY_DEFAULT, -1);
        MenuFixture::TearDown();
        g_menuMode = 0;
    }

    // A single-player game on a level with the script, the player joined; its player entity.
    cObjPlayer* StartMission(const std::string& script)
    {
        tLevelDescription level = gametest::SmallLevel();
        level.m_entities = script;
        EXPECT_TRUE(m_home->WriteLevel("yard", level));
        g_singlePlayer = 1;
        m_harness = std::make_unique<gametest::cGameHarness>(false);
        g_server = &m_harness->m_server;
        if (!m_harness->Listen(1, nullptr, 0) || m_harness->m_server.StartGame("yard") != 1)
            return nullptr;
        const int c = m_harness->AddClient("Tamsin Vale", nullptr);
        const bool started = m_harness->FramesUntil(
            [&]
            {
                return m_harness->Client(c).GetClientState() == Client_GameStarted &&
                       g_server->GetTeam() && g_server->GetTeam()->GetPlayer();
            });
        return started ? g_server->GetTeam()->GetPlayer() : nullptr;
    }
    // The debriefing as the host opens it: the result handed over, then the posted command.
    cPrjDebriefing* Open(int won)
    {
        cGameMenu* host = static_cast<cGameMenu*>(m_menu);
        host->SetDebriefingData(won);
        cWnd::PostCommand(UI_EVENT_COMMAND, GAME_MENU_CMD_DEBRIEFING, host);
        MenuFrame();
        return dynamic_cast<cPrjDebriefing*>(host->DialogAt(host->GetOpenCount() - 1));
    }
    cGameMenu* GameHost() { return static_cast<cGameMenu*>(m_menu); }
    void Press(cPrjDebriefing* d, int command)
    {
        ASSERT_NE(d->FindChildrenWithId(command), nullptr) << command;
        cWnd::PostCommand(UI_EVENT_COMMAND, command, d);
        MenuFrame();
    }
    // The dialog's text lines in child order (the tool tip and the buttons' captions are not
    // children of this kind).
    static std::vector<std::pair<std::string, float>> Lines(cPrjDebriefing* d)
    {
        std::vector<std::pair<std::string, float>> out;
        for (cWnd* w = d->m_firstChild; w; w = w->m_nextSibling)
            if (auto* t = dynamic_cast<cStaticText*>(w); t && !dynamic_cast<cToolTip*>(w))
                out.emplace_back(t->GetText() ? t->GetText() : "", w->m_y / g_uiScaleY);
        return out;
    }
    float LineHeight() { return 0.5f * m_menu->GetFont(1)->m_fCellHeight; }
    std::string SavePath() const { return m_saveFolder + "/save1.profile"; }

    cGameData m_data;
    cProfile m_profile;
    std::unique_ptr<gametest::cGameHome> m_home;
    std::unique_ptr<gametest::cGameHarness> m_harness;
    std::string m_saveFolder;
    int m_savedSingle = 0;
    cGameData* m_savedData = nullptr;
    cProfile* m_savedProfile = nullptr;
    bool m_madeEngine = false;
};
} // namespace

// The completed mission's screen: the shown objectives in entity order with their states, the
// rules' lines (a wide one broken into pieces), the leader's statistics and the mission time,
// every line at its place under the difficulty line.
TEST_F(Debriefing, TheScreenListsWhatTheServerKnows)
{
    cObjPlayer* player =
        StartMission(Objective("Find the blue crate", 1) + Objective("Hidden task", 0) +
                     Objective(kLongObjective, 1) + Objective("Leave by the gate", 1));
    ASSERT_NE(player, nullptr);
    // Completing the third objective.
    int seen = 0;
    for (int i = 0; i < g_server->m_nEntities; ++i)
        if (cObjEntity* e = g_server->GetEntity(i);
            e && strcmp(e->GetReplicator()->m_scriptName, "trigger_objective") == 0 && ++seen == 4)
        {
            e->Use(1, nullptr);
            e->Use(1, nullptr);
        }
    ASSERT_EQ(seen, 4);
    player->m_nShotsFired = 12;
    player->m_nHits = 9;
    player->m_nHitsTaken = 3;
    cObjGameRules* rules = g_server->GetGameRules();
    ASSERT_NE(rules, nullptr);
    rules->ClearDebriefing();
    rules->AddDebriefMsg("Crate found");
    rules->AddDebriefMsg(kLongObjective);
    const int seconds = int(g_server->GetGameTime());

    cPrjDebriefing* d = Open(1);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->m_x, -3.0f * g_uiScaleX);
    EXPECT_EQ(d->m_y, 48.0f * g_uiScaleY);
    EXPECT_EQ(d->m_modal, 0);

    ASSERT_EQ(d->objectiveCount, 3);
    EXPECT_STREQ(d->objectives[0].text, "Find the blue crate");
    EXPECT_STREQ(d->objectives[1].text, kLongObjective);
    EXPECT_STREQ(d->objectives[2].text, "Leave by the gate");
    EXPECT_EQ(d->objectives[0].completed, 0);
    EXPECT_EQ(d->objectives[1].completed, 0);
    EXPECT_EQ(d->objectives[2].completed, 1);
    EXPECT_EQ(d->objectives[0].needsWrap, 0);
    EXPECT_EQ(d->objectives[1].needsWrap, 1);

    const float h = LineHeight();
    ASSERT_GT(h, 0.0f);
    const auto lines = Lines(d);
    std::vector<std::string> texts;
    for (const auto& l : lines)
        texts.push_back(l.first);
    ASSERT_GE(texts.size(), 9u);
    EXPECT_EQ(texts[0], "Congratulations! Mission completed");
    EXPECT_EQ(texts[1], "Mission difficulty: Hard");
    EXPECT_EQ(texts[2], "Crate found");
    // The wide line comes in pieces that each fit, and together hold every word.
    size_t k = 3;
    std::string joined;
    cFont* font = m_menu->GetFont(1);
    for (; k < texts.size() && texts[k].rfind("Shots fired", 0) != 0; ++k)
    {
        // Each piece is drawn no wider than the wrap width, and the next word would have been.
        font->m_fScaleX = 0.5f * g_uiScaleX;
        EXPECT_LE(font->GetTextWidth(texts[k].c_str()), d->wrapWidth) << texts[k];
        if (k + 1 < texts.size() && texts[k + 1].rfind("Shots fired", 0) != 0)
        {
            const std::string longer =
                texts[k] + " " + texts[k + 1].substr(0, texts[k + 1].find(' '));
            EXPECT_GT(font->GetTextWidth(longer.c_str()), d->wrapWidth) << longer;
        }
        EXPECT_NE(texts[k][0], ' ');
        joined += (joined.empty() ? "" : " ") + texts[k];
    }
    EXPECT_EQ(joined, kLongObjective);
    const size_t pieces = k - 3;
    EXPECT_GE(pieces, 2u);
    ASSERT_EQ(texts.size(), k + 5);
    EXPECT_EQ(texts[k], "Shots fired: 12");
    EXPECT_EQ(texts[k + 1], "Hits: 9");
    EXPECT_EQ(texts[k + 2], "Accuracy: 75 %");
    EXPECT_EQ(texts[k + 3], "Received: 3");
    char time[64];
    cPrjDebriefing::FormatMissionTime(seconds, time, sizeof time);
    EXPECT_EQ(texts[k + 4], time);
    EXPECT_STREQ(d->missionTime, time);

    // Places: 29, 29 + 2h, then 2h for a line that fits, h for each piece, 2h to the statistics
    // and h between them.
    std::vector<float> want = {29.0f, 29.0f + 2 * h, 29.0f + 4 * h};
    for (size_t i = 0; i < pieces; ++i)
        want.push_back(want.back() + h);
    want.push_back(want.back() + 2 * h);
    for (int i = 0; i < 4; ++i)
        want.push_back(want.back() + h);
    ASSERT_EQ(want.size(), lines.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(lines[i].second, want[i], 0.01f) << texts[i];

    // The buttons of a won mission, in tab order.
    const struct
    {
        int command;
        float x;
    } buttons[] = {
        {DEBRIEFING_CMD_RESTART, 71}, {DEBRIEFING_CMD_MENU, 250}, {DEBRIEFING_CMD_CONTINUE, 429}};
    for (int i = 0; i < 3; ++i)
    {
        cWnd* b = d->FindChildrenWithId(buttons[i].command);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->m_x, buttons[i].x * g_uiScaleX);
        EXPECT_EQ(b->m_y, 374.0f * g_uiScaleY);
        EXPECT_EQ(b->m_tabOrder, i);
    }
    EXPECT_EQ(d->m_tabCount, 3);
    // Drawing runs over every objective.
    m_recorder->TakeBatches();
    m_menu->DrawMenu();
    EXPECT_FALSE(Drawn().quads.empty());
}

// More objectives than the table holds: the first 24 shown ones are listed. A server whose game
// has not started lists none; without a team leader there are no statistics and no time.
TEST_F(Debriefing, ObjectivesAreBoundedAndNeedARunningGame)
{
    std::string script;
    for (int i = 0; i < 30; ++i)
        script += Objective(("Task " + std::to_string(i)).c_str(), 1);
    ASSERT_NE(StartMission(script), nullptr);
    cPrjDebriefing* d = Open(1);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->objectiveCount, cPrjDebriefing::kMaxObjectives);
    EXPECT_STREQ(d->objectives[23].text, "Task 23");
    m_menu->DrawMenu();

    // The same screen with the server stopped.
    cQVServer idle;
    g_server = &idle;
    cPrjDebriefing* late = Open(0);
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(late->objectiveCount, 0);
    EXPECT_STREQ(late->missionTime, "");
    for (const auto& line : Lines(late))
        EXPECT_EQ(line.first.find("Shots"), std::string::npos);
    EXPECT_EQ(Lines(late).size(), 2u) << "the title and the difficulty";
    g_server = &m_harness->m_server;
}

// Continue: the results go into saved game 0 at its current level (the statistics into the last
// "id" 1 character's record, five of six lines, the time), the result is counted, the next
// single-player level (not the multiplayer map between) is unlocked and made current, and the
// profile on disk says so; the host goes on to the single-player screen.
TEST_F(Debriefing, ContinueWritesTheResultsAndUnlocksTheNextMission)
{
    cObjPlayer* player = StartMission(Objective("Find the blue crate", 1));
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(m_profile.Save(nullptr), 1);
    ASSERT_EQ(std::string(m_profile.fileName), "save1.profile");
    player->m_nShotsFired = 20;
    player->m_nHits = 5;
    player->m_nHitsTaken = 2;
    cObjGameRules* rules = g_server->GetGameRules();
    rules->ClearDebriefing();
    for (int i = 0; i < 6; ++i)
        rules->AddDebriefMsg(("Line " + std::to_string(i)).c_str());
    cProfileGame* game = m_profile.games[0];
    game->levels[0].resultCount = 2;
    game->levels[2].resultCount = 9;

    cPrjDebriefing* d = Open(1);
    ASSERT_NE(d, nullptr);
    Press(d, DEBRIEFING_CMD_CONTINUE);
    EXPECT_EQ(GameHost()->m_closeRequested, 1);
    EXPECT_EQ(GameHost()->m_toSinglePlayer, 1);
    EXPECT_EQ(GameHost()->m_toCredits, 0);
    EXPECT_EQ(GameHost()->m_toMainMenu, 0);

    cProfile loaded;
    ASSERT_EQ(loaded.Load("save1.profile"), 1);
    ASSERT_EQ(loaded.gameCount, 1);
    const cProfileGame* g = loaded.games[0];
    EXPECT_EQ(g->currentLevel, 2);
    EXPECT_EQ(g->levels[0].resultCount, 3);
    EXPECT_EQ(g->levels[2].unlocked, 1);
    EXPECT_EQ(g->levels[2].resultCount, 0);
    EXPECT_EQ(g->levels[1].unlocked, m_profile.games[0]->levels[1].unlocked);
    const tLevelProgress& l = g->levels[0];
    EXPECT_EQ(l.characters[3].shotsFired, 20);
    EXPECT_EQ(l.characters[3].hits, 5);
    EXPECT_FLOAT_EQ(l.characters[3].accuracy, 25.0f);
    EXPECT_EQ(l.characters[3].hitsReceived, 2);
    EXPECT_EQ(l.characters[0].shotsFired, 0) << "only the last \"id\" 1 record";
    ASSERT_EQ(l.debriefLineCount, 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(std::string(l.debriefLines[i]), "Line " + std::to_string(i));
    EXPECT_STREQ(l.missionTime, d->missionTime);
    EXPECT_EQ(std::string(l.missionTime).rfind("Time: ", 0), 0u);
    // The screen showed all six lines.
    int shown = 0;
    for (const auto& line : Lines(d))
        shown += line.first.rfind("Line ", 0) == 0;
    EXPECT_EQ(shown, 6);
}

// The last mission: Continue saves and unlocks nothing and goes on to the credits; Menu after a
// won last mission also goes to the credits, after a won mission with one to follow to the main
// menu, and after a failed one straight to the main menu (two buttons). Menu and Restart leave
// the profile file alone.
TEST_F(Debriefing, TheButtonsRequestsByMissionAndResult)
{
    ASSERT_NE(StartMission(Objective("Find the blue crate", 1)), nullptr);
    cProfileGame* game = m_profile.games[0];
    const struct
    {
        int level, won, command;
        int credits, mainMenu, singlePlayer, restart;
        int wantLevel;
        bool saved;
    } cases[] = {
        {2, 1, DEBRIEFING_CMD_CONTINUE, 1, 0, 0, 0, 2, true},
        {2, 1, DEBRIEFING_CMD_MENU, 1, 0, 0, 0, 2, false},
        {0, 1, DEBRIEFING_CMD_MENU, 0, 1, 0, 0, 0, false},
        {0, 0, DEBRIEFING_CMD_MENU, 0, 1, 0, 0, 0, false},
        {0, 1, DEBRIEFING_CMD_RESTART, 0, 0, 0, 1, 0, false},
        {2, 0, DEBRIEFING_CMD_RESTART, 0, 0, 0, 1, 2, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.level) + " " + std::to_string(c.won) + " " +
                     std::to_string(c.command));
        delete m_menu;
        g_menuMode = GAME_MENU_PAGE_PICK_ITEM;
        m_menu = nullptr;
        Host(new cGameMenu(nullptr));
        game->currentLevel = c.level;
        game->levels[c.level].resultCount = 0;
        fs::remove(SavePath());
        ASSERT_EQ(m_profile.Save("save1.profile"), 1);
        const std::vector<uint8_t> before = FileBytes(SavePath());

        cPrjDebriefing* d = Open(c.won);
        ASSERT_NE(d, nullptr);
        if (!c.won)
        {
            EXPECT_EQ(d->FindChildrenWithId(DEBRIEFING_CMD_CONTINUE), nullptr);
            EXPECT_EQ(d->FindChildrenWithId(DEBRIEFING_CMD_RESTART)->m_x, 161.0f * g_uiScaleX);
            EXPECT_EQ(d->FindChildrenWithId(DEBRIEFING_CMD_MENU)->m_x, 340.0f * g_uiScaleX);
            EXPECT_EQ(d->m_tabCount, 2);
        }
        Press(d, c.command);
        cGameMenu* h = GameHost();
        EXPECT_EQ(h->m_closeRequested, 1);
        EXPECT_EQ(h->m_toCredits, c.credits);
        EXPECT_EQ(h->m_toMainMenu, c.mainMenu);
        EXPECT_EQ(h->m_toSinglePlayer, c.singlePlayer);
        EXPECT_EQ(h->m_restartLevel, c.restart);
        EXPECT_EQ(game->currentLevel, c.wantLevel);
        EXPECT_EQ(game->levels[c.level].resultCount, c.saved ? 1 : 0);
        EXPECT_EQ(FileBytes(SavePath()) != before, c.saved);
    }
}

// Game data with 130 characters whose last "id" 1 sits at row 129: a level holds 128 records,
// so Continue writes no statistics at all (not past the level record, not at an earlier row).
TEST_F(Debriefing, AnIdOneCharacterBeyondTheLevelRecordGetsNothing)
{
    std::string text = kDebriefGameData;
    for (int i = 4; i < 130; ++i)
        text += "DefineCharacter() Set(\"id\", \"" + std::to_string(i == 129 ? 1 : 100 + i) +
                "\") Set(\"modeltype\", \"2\")\n";
    cGameData data;
    ASSERT_EQ(data.LoadText(text.c_str(), text.size(), "many"), 1);
    ASSERT_EQ(data.GetCharacterCount(), 130);
    cObjPlayer* player = StartMission(Objective("Find the blue crate", 1));
    ASSERT_NE(player, nullptr);
    g_gameData = &data;
    player->m_nShotsFired = 4;
    ASSERT_EQ(m_profile.Save("save1.profile"), 1);
    cProfileGame* game = m_profile.games[0];
    const tLevelProgress before = game->levels[0];
    const tLevelProgress nextBefore = game->levels[1];
    cPrjDebriefing* d = Open(1);
    ASSERT_NE(d, nullptr);
    Press(d, DEBRIEFING_CMD_CONTINUE);
    EXPECT_EQ(GameHost()->m_closeRequested, 1);
    EXPECT_EQ(memcmp(game->levels[0].characters, before.characters, sizeof before.characters), 0);
    EXPECT_EQ(
        memcmp(game->levels[0].planningSlots, before.planningSlots, sizeof before.planningSlots),
        0);
    EXPECT_EQ(memcmp(&game->levels[1], &nextBefore, sizeof nextBefore), 0);
    EXPECT_EQ(game->levels[0].resultCount, before.resultCount + 1);
    g_gameData = &m_data;
}

// The time text: minutes and seconds below an hour with the prefix, hours from an hour on
// without it, nothing negative.
TEST(DebriefingTime, TheTimeText)
{
    const struct
    {
        int seconds;
        const char* text;
    } cases[] = {{3725, "01:02:05"},   {125, "Time: 02:05"},  {0, "Time: 00:00"},
                 {-40, "Time: 00:00"}, {3599, "Time: 59:59"}, {3600, "01:00:00"},
                 {360000, "100:00:00"}};
    for (const auto& c : cases)
    {
        char text[256];
        cPrjDebriefing::FormatMissionTime(c.seconds, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.seconds;
    }
}

// The screen's drawing: a completed objective gets the mark, an open one the dash; rows stop at
// the bottom of the pad, however many objectives the table holds.
TEST_F(Debriefing, ObjectiveRowsStopAtThePadsBottom)
{
    std::string script;
    for (int i = 0; i < 24; ++i)
        script += Objective(("Task " + std::to_string(i)).c_str(), 1);
    ASSERT_NE(StartMission(script), nullptr);
    for (int i = 0; i < g_server->m_nEntities; ++i)
        if (cObjEntity* e = g_server->GetEntity(i);
            e && strcmp(e->GetReplicator()->m_scriptName, "trigger_objective") == 0)
            e->Use(1, nullptr);
    cPrjDebriefing* d = Open(1);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->objectiveCount, 24);
    const int checkShader = d->GetTex(32)->cell[0][0].shader;
    ASSERT_GE(checkShader, 0);
    auto marks = [&]
    {
        m_recorder->TakeBatches();
        m_menu->DrawMenu();
        std::vector<float> tops;
        for (const uitest::tQuad& q : Drawn().quads)
            if (q.shader == checkShader)
                tops.push_back(q.y0);
        return tops;
    };
    const float h = LineHeight();
    int rows = 0;
    for (float y = 103.0f; y * g_uiScaleY < d->textBottom; y += 2.0f * h)
        ++rows;
    ASSERT_LT(rows, 24) << "the pad holds fewer rows than the table";
    const std::vector<float> tops = marks();
    ASSERT_EQ(int(tops.size()), rows);
    for (int i = 0; i < rows; ++i)
        EXPECT_NEAR(tops[size_t(i)], (103.0f + 2.0f * h * float(i)) * g_uiScaleY, 0.01f);
    // Open objectives have no mark.
    for (int i = 0; i < 24; ++i)
        d->objectives[i].completed = uint8_t(i % 2);
    EXPECT_EQ(int(marks().size()), rows / 2);
}

// A chat line of the running game goes through the server back to the client, whose text hook
// reaches the in-game host's open lobby (and the host alone: it is gone with the host).
TEST_F(Debriefing, TheGamesChatReachesTheOpenLobby)
{
    ASSERT_NE(StartMission(Objective("Find the blue crate", 1)), nullptr);
    struct tLobby : cLobbyTextSink
    {
        void AddNewMessage(const char* text, int mode) override
        {
            m_lines.push_back(std::string(text) + "/" + std::to_string(mode));
        }
        std::vector<std::string> m_lines;
    } lobby;
    GameHost()->m_lobbyDialog = &lobby;
    cQVClient& client = m_harness->Client(0);
    client.SendChat("Odo Brack, hold the gate", 1);
    ASSERT_TRUE(m_harness->FramesUntil([&] { return !lobby.m_lines.empty(); }, 60));
    EXPECT_NE(lobby.m_lines[0].find("Odo Brack, hold the gate"), std::string::npos)
        << lobby.m_lines[0];
    delete m_menu;
    m_menu = nullptr;
    lobby.m_lines.clear();
    client.SendChat("again", 1);
    for (int i = 0; i < 10; ++i)
        m_harness->Frame();
    EXPECT_TRUE(lobby.m_lines.empty());
}

// In-game hosts opened on the debriefing and closed again over a running game leave the
// allocator, the font list and the event queue as they were.
TEST_F(Debriefing, HostCyclesOverARunningGameLeaveNothingBehind)
{
    ASSERT_NE(StartMission(Objective("Find the blue crate", 1)), nullptr);
    g_server->GetGameRules()->AddDebriefMsg("Crate found");
    auto cycle = [&](int i)
    {
        delete m_menu;
        g_menuMode = GAME_MENU_PAGE_DEBRIEFING;
        m_menu = nullptr;
        Host(new cGameMenu(nullptr));
        GameHost()->SetDebriefingData(i % 2);
        MenuFrame();
        ASSERT_EQ(GameHost()->GetOpenCount(), 1);
        m_menu->DrawMenu();
        m_recorder->TakeBatches();
        delete m_menu;
        m_menu = nullptr;
    };
    cycle(0);
    SetMemoryStatistics(1);
    const tMemoryStatistics s0 = GetMemoryStatistics();
    const int fonts = g_uiFonts ? g_uiFonts->Count() : -1;
    for (int i = 0; i < 200; ++i)
        ASSERT_NO_FATAL_FAILURE(cycle(i));
    const tMemoryStatistics s1 = GetMemoryStatistics();
    SetMemoryStatistics(0);
    EXPECT_EQ((s1.m_smalloc + s1.m_snew - s1.m_sfree - s1.m_sdelete) -
                  (s0.m_smalloc + s0.m_snew - s0.m_sfree - s0.m_sdelete),
              0);
    EXPECT_EQ(g_uiFonts ? g_uiFonts->Count() : -1, fonts);
    EXPECT_TRUE(!g_uiEvents || g_uiEvents->IsEmpty());
    EXPECT_EQ(g_menuTextReceiver, nullptr);
}
