// The older set's debriefing over a real single-player game: the game server and client on the
// loopback driver, the player and squad agents of the server's team with statistics written on
// the characters, the real game rules' debriefing lines. What the box lists, and what its
// buttons write into the profile on disk and ask of the in-game host.
#include "MenuTestSupport.h"
#include "app/GameAppFlags.h"
#include "foundation/debug/Memory.h"
#include "menu/GameMenu.h"
#include "menu/Profile.h"
#include "menu/legacy/DlgDebriefing.h"
#include "menu/legacy/Legacy.h"
#include "menu/legacy/MessageBox.h"
#include "objects/GameData.h"
#include "objects/ai/ObjAgent.h"
#include "objects/ai/ObjTeam.h"
#include "objects/character/Player.h"
#include "objects/level/GameRules.h"
#include "platform/MsgBox.h"
#include "support/GameTestSupport.h"
#include "ui/Button.h"
#include "world/light/LightEngine.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>

using namespace menutest;
namespace fs = std::filesystem;

namespace
{
// Levels: a mission, an arena, a second mission. Characters: "id" 1 at rows 0 and 3 (the last is
// the player's block), agents 11 and 12. Weapons with ids 5, 7, 9, 30.
constexpr const char* kData = R"(
DefineLevel() Set("name", "Harbour Gate") Set("bsp", "yard") Set("singleplayer", "1")
DefineLevel() Set("name", "Demo arena") Set("bsp", "arena") Set("singleplayer", "0")
DefineLevel() Set("name", "Signal Hill") Set("bsp", "hill") Set("singleplayer", "1")
DefineCharacter() Set("id", "1") Set("name", "Ansel Varro") Set("modeltype", "1")
DefineCharacter() Set("id", "11") Set("name", "Barlow") Set("modeltype", "1") Set("shaderFace", "uitest_face0")
DefineCharacter() Set("id", "12") Set("name", "Ketter") Set("modeltype", "1") Set("shaderFace", "uitest_face0")
DefineCharacter() Set("id", "1") Set("name", "Ansel Varro") Set("modeltype", "1")
DefineWeapon() Set("id", "5") Set("name", "Carbine") Set("type", "11")
DefineWeapon() Set("id", "7") Set("name", "Pistol") Set("type", "12")
DefineWeapon() Set("id", "9") Set("name", "Vest") Set("type", "13")
DefineWeapon() Set("id", "30") Set("name", "Medikit") Set("type", "14")
)";

struct tStats
{
    int shots, hits, hostiles, used, kills, civilians;
    float health;
};

void Write(cObjCharacter* c, const tStats& s)
{
    c->m_nShotsFired = s.shots;
    c->m_nHits = s.hits;
    c->m_nHostilesNeutralized = s.hostiles;
    c->m_nExplosivesUsed = s.used;
    c->m_nExplosivesKills = s.kills;
    c->m_nCiviliansKilled = s.civilians;
    c->m_health = s.health;
}

int32_t* AgentBlock(cProfileGame* g, int level, int character)
{
    return reinterpret_cast<int32_t*>(&g->levels[level]) + kLegacyAgentBlock +
           kLegacyAgentBlockInts * character;
}

class LegacyDebriefing : public MenuFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartGround());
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
        ASSERT_EQ(m_data.LoadText(kData, strlen(kData), "debriefing"), 1);
        g_gameData = &m_data;
        m_home = std::make_unique<gametest::cGameHome>();
        fs::create_directories(m_home->Folder() + "/Save");
        m_profile.CreateNewProfile("Ansel Varro");
        m_profile.CreateNewGame("Northbay");
        m_profile.games[0]->difficulty = 2;
        m_profile.games[0]->currentLevel = 0;
        g_profile = &m_profile;
        g_legacyMenus = 1;
    }
    void TearDown() override
    {
        g_legacyMenus = 0;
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

    cObjPlayer* StartMission()
    {
        tLevelDescription level = gametest::SmallLevel();
        EXPECT_TRUE(m_home->WriteLevel("yard", level));
        g_singlePlayer = 1;
        m_harness = std::make_unique<gametest::cGameHarness>(false);
        g_server = &m_harness->m_server;
        if (!m_harness->Listen(1, nullptr, 0) || m_harness->m_server.StartGame("yard") != 1)
            return nullptr;
        const int c = m_harness->AddClient("Ansel Varro", nullptr);
        const bool started = m_harness->FramesUntil(
            [&]
            {
                return m_harness->Client(c).GetClientState() == Client_GameStarted &&
                       g_server->GetTeam() && g_server->GetTeam()->GetPlayer();
            });
        return started ? g_server->GetTeam()->GetPlayer() : nullptr;
    }
    // An agent handed to the server's team, which then holds its only reference.
    cObjAgent* AddAgent(int id, const char* name, const tStats& s)
    {
        const char* kTraceName = "LegacyDebriefing::AddAgent";
        cObjAgent* agent = SNEW cObjAgent;
        Write(agent, s);
        EXPECT_EQ(g_server->GetTeam()->AddAgent(agent, AGENT_DYNAMIC, id, name), 1);
        agent->Release();
        return agent;
    }
    // The box as the application opens it: a host for the debriefing page, the outcome handed
    // over after its InitMenu, then a frame.
    cDlgDebriefing* Open(int won)
    {
        delete m_menu;
        m_menu = nullptr;
        g_menuMode = GAME_MENU_PAGE_DEBRIEFING;
        Host(new cGameMenu(nullptr));
        GameHost()->SetDebriefingData(won);
        MenuFrame();
        const int n = m_menu->GetOpenCount();
        return n ? dynamic_cast<cDlgDebriefing*>(m_menu->DialogAt(n - 1)) : nullptr;
    }
    cGameMenu* GameHost() { return static_cast<cGameMenu*>(m_menu); }
    void Command(cDialog* d, int code)
    {
        cWnd::PostCommand(UI_EVENT_COMMAND, code, d);
        MenuFrame();
    }
    static std::string Line(cDlgDebriefing* d, int row, int column)
    {
        return d->m_szLines[row][column];
    }

    cGameData m_data;
    cProfile m_profile;
    std::unique_ptr<gametest::cGameHome> m_home;
    std::unique_ptr<gametest::cGameHarness> m_harness;
    int m_savedSingle = 0;
    cGameData* m_savedData = nullptr;
    cProfile* m_savedProfile = nullptr;
    bool m_madeEngine = false;
};
} // namespace

// A won mission, first time: the rows of the player and three agents (one whose id the game data
// does not know), their states by health, kit and statistics; "Continue" stores each known
// character's results in its own block, the first five rules' lines and the casualties, opens the
// next mission past the arena with the killed agent unavailable there, and leaves for the
// single-player page with the profile on disk saying so.
TEST_F(LegacyDebriefing, ContinueStoresEachAgentsResultsInItsOwnBlock)
{
    cObjPlayer* player = StartMission();
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(m_profile.Save(nullptr), 1);
    cProfileGame* game = m_profile.games[0];
    for (int a = 0; a < 4; ++a)
        AgentBlock(game, 0, a)[0] = 1;
    int32_t* playerKit = AgentBlock(game, 0, 3);
    playerKit[2] = 5;
    playerKit[3] = 7;
    playerKit[4] = 9;
    playerKit[5] = 30;
    playerKit[6] = 44; // no such weapon
    AgentBlock(game, 0, 1)[3] = 7;
    const int32_t arenaBefore = AgentBlock(game, 1, 2)[0];

    Write(player, {10, 4, 2, 1, 1, 1, 80.0f});
    AddAgent(11, "Barlow", {3, 0, 0, 0, 0, 0, 74.0f});
    AddAgent(99, "Stranger", {50, 50, 9, 9, 9, 2, 100.0f});
    AddAgent(12, "Ketter", {8, 6, 3, 0, 0, 0, 0.0f});
    cObjGameRules* rules = g_server->GetGameRules();
    ASSERT_NE(rules, nullptr);
    rules->ClearDebriefing();
    for (int i = 0; i < 6; ++i)
        rules->AddDebriefMsg(("Line " + std::to_string(i)).c_str());

    cDlgDebriefing* d = Open(1);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->m_x, 47.0f * g_uiScaleX);
    EXPECT_EQ(d->m_y, 39.0f * g_uiScaleY);
    EXPECT_EQ(d->m_modal, 1);
    EXPECT_EQ(d->m_tabCount, 3);
    ASSERT_EQ(d->m_nRows, 4);
    EXPECT_EQ(d->m_nAgents, 3);
    EXPECT_EQ(d->m_nCasualties, 3);
    const char* const playerRow[] = {"Primary: Carbine",
                                     "Sidearm: Pistol",
                                     "Armor: Vest",
                                     "Equipment: Medikit",
                                     "Equipment: None",
                                     "Shots fired: 10",
                                     "Hits: 4",
                                     "Accuracy: 40 %",
                                     "Hostiles neutralized: 2",
                                     "Explosives used: 1",
                                     "Explosives kills: 1"};
    for (int c = 2; c <= 12; ++c)
        EXPECT_EQ(Line(d, 0, c), playerRow[c - 2]) << c;
    const struct
    {
        const char *name, *state, *sidearm, *accuracy;
        bool face;
    } rows[] = {
        {"Name: Barlow", "State: WIA", "Sidearm: Pistol", "Accuracy: 0 %", true},
        {"Name: Stranger", "State: OK", "Sidearm: None", "Accuracy: 100 %", false},
        {"Name: Ketter", "State: KIA", "Sidearm: None", "Accuracy: 75 %", true},
    };
    for (int r = 1; r < 4; ++r)
    {
        SCOPED_TRACE(r);
        EXPECT_EQ(Line(d, r, 0), rows[r - 1].name);
        EXPECT_EQ(Line(d, r, 1), rows[r - 1].state);
        EXPECT_EQ(Line(d, r, 3), rows[r - 1].sidearm);
        EXPECT_EQ(Line(d, r, 9), rows[r - 1].accuracy);
        EXPECT_EQ(d->m_nFaceShader[r] >= 0, rows[r - 1].face);
    }
    m_menu->DrawMenu();

    Command(d, cDlgDebriefing::kContinueId);
    EXPECT_EQ(GameHost()->m_closeRequested, 1);
    EXPECT_EQ(GameHost()->m_toSinglePlayer, 1);
    EXPECT_EQ(GameHost()->m_toCredits, 0);

    cProfile loaded;
    ASSERT_EQ(loaded.Load("save1.profile"), 1);
    cProfileGame* g = loaded.games[0];
    EXPECT_EQ(g->currentLevel, 2);
    EXPECT_EQ(g->levels[0].resultCount, 1);
    EXPECT_EQ(g->levels[2].unlocked, 1);
    EXPECT_EQ(g->levels[2].resultCount, 0);
    const int32_t* level0 = reinterpret_cast<const int32_t*>(&g->levels[0]);
    EXPECT_EQ(level0[3], 3);
    ASSERT_EQ(g->levels[0].debriefLineCount, 5);
    EXPECT_STREQ(g->levels[0].debriefLines[4], "Line 4");
    // +12 shots, +13 hits, +14 accuracy bits, +15 hostiles, +16 used, +17 kills, +18 state.
    const struct
    {
        int character;
        int32_t shots, hits;
        float accuracy;
        int32_t hostiles, used, kills, state;
    } blocks[] = {
        {3, 10, 4, 40.0f, 2, 1, 1, 0},
        {1, 3, 0, 0.0f, 0, 0, 0, 1},
        {2, 8, 6, 75.0f, 3, 0, 0, 2},
        {0, 0, 0, 0.0f, 0, 0, 0, 0}, // the first "id" 1 record is not the player's
    };
    for (const auto& b : blocks)
    {
        SCOPED_TRACE(b.character);
        const int32_t* a = AgentBlock(g, 0, b.character);
        float accuracy;
        memcpy(&accuracy, &a[14], sizeof accuracy);
        EXPECT_EQ(a[12], b.shots);
        EXPECT_EQ(a[13], b.hits);
        EXPECT_EQ(accuracy, b.accuracy);
        EXPECT_EQ(a[15], b.hostiles);
        EXPECT_EQ(a[16], b.used);
        EXPECT_EQ(a[17], b.kills);
        EXPECT_EQ(a[18], b.state);
    }
    // The next mission's availability: the killed agent is out; the arena's block untouched.
    EXPECT_EQ(AgentBlock(g, 2, 1)[0], 1);
    EXPECT_EQ(AgentBlock(g, 2, 2)[0], 0);
    EXPECT_EQ(AgentBlock(g, 2, 3)[0], 1);
    EXPECT_EQ(AgentBlock(g, 1, 2)[0], arenaBefore);
}

// The buttons by outcome and played count: which exist, what Replay, Menu and Continue ask of the
// host, and that only the first win's Continue writes results.
TEST_F(LegacyDebriefing, ButtonsByOutcome)
{
    ASSERT_NE(StartMission(), nullptr);
    cProfileGame* game = m_profile.games[0];
    const struct
    {
        int level, played, won, command;
        bool withContinue, asks;
        int restart, abort, singlePlayer, credits, wantPlayed;
    } cases[] = {
        {0, 0, 0, cDlgDebriefing::kReplayId, false, false, 1, 0, 0, 0, 0},
        {0, 0, 1, cDlgDebriefing::kReplayId, true, true, 1, 0, 0, 0, 0},
        {0, 2, 1, cDlgDebriefing::kMenuId, false, false, 0, 1, 0, 0, 2},
        {2, 0, 1, cDlgDebriefing::kContinueId, true, false, 0, 0, 0, 1, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.command + 1000 * c.won + 10000 * c.level);
        game->currentLevel = c.level;
        game->levels[c.level].resultCount = c.played;
        cDlgDebriefing* d = Open(c.won);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->FindChildrenWithId(cDlgDebriefing::kContinueId) != nullptr, c.withContinue);
        EXPECT_EQ(d->m_tabCount, c.withContinue ? 3 : 2);
        Command(d, c.command);
        if (c.asks)
        {
            const int n = m_menu->GetOpenCount();
            ASSERT_GT(n, 0);
            EXPECT_NE(dynamic_cast<cDlgConfirmation*>(m_menu->DialogAt(n - 1)), nullptr);
            EXPECT_EQ(GameHost()->m_restartLevel, 0) << "not before the answer";
            Command(m_menu->DialogAt(n - 1), 17); // its Yes
        }
        EXPECT_EQ(GameHost()->m_restartLevel, c.restart);
        EXPECT_EQ(GameHost()->m_abortMission, c.abort);
        EXPECT_EQ(GameHost()->m_toSinglePlayer, c.singlePlayer);
        EXPECT_EQ(GameHost()->m_toCredits, c.credits);
        EXPECT_EQ(GameHost()->m_closeRequested, 1);
        EXPECT_EQ(game->levels[c.level].resultCount, c.wantPlayed);
        EXPECT_EQ(game->currentLevel, c.level);
    }
}
