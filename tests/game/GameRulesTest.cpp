// The game rules on the real game server (loopback, one client), and their compact record with
// its text: limits and scores as tables, game timelines read back from the texts and dialog
// sounds the client received and from the server's pause, the compact record against an
// encoder written from the byte table, and the text bounded in any buffer state.
#include "objects/level/GameRules.h"

#include "entity/ObjEntity.h"
#include "entity/WorldEntityServer.h"
#include "foundation/debug/Memory.h"
#include "game/GameFlags.h"
#include "objects/GameData.h"
#include "objects/level/VerboseServerInfo.h"
#include "platform/MsgBox.h"
#include "support/EntityRegistration.h"
#include "support/GameTestSupport.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

using namespace gametest;

namespace
{
void RegisterRulesTestClasses()
{
    static bool done = false;
    // The kinds the end checks count ("obj_Bot", "obj_civilian") are the shared test classes.
    RegisterGameTestClasses();
    if (done)
        return;
    done = true;
    zrtest::RegisterTestEntityClass(&cObjGameRulesData::s_replicator, &cObjEntity::s_replicator,
                                    CreatecObjGameRulesData);
}

std::map<const cQVClient*, std::vector<std::string>> g_dialogs;
int OnDialog(cQVClient& client)
{
    char name[256];
    client.Reader().ReadString(name, sizeof name);
    uint8_t rest[22]; // play id, entity, position, distance, load flags, gain
    client.Reader().ReadBytes(rest, sizeof rest);
    g_dialogs[&client].push_back(name);
    return cQVClient::PARSE_NEXT;
}

// ---------------------------------------------------------------------------------------------
// The compact record as the byte table gives it, written byte by byte.

void Put16(std::vector<uint8_t>& b, int at, int value)
{
    b[size_t(at)] = uint8_t(value & 0xFF);
    b[size_t(at) + 1] = uint8_t((value >> 8) & 0xFF);
}

std::vector<uint8_t> Encode(const tMPGameType* g)
{
    std::vector<uint8_t> b(23, 0);
    if (!g)
    {
        b[0] = 0xFF;
        return b;
    }
    b[0] = uint8_t(g->m_type);
    Put16(b, 1, g->m_killLimit);
    Put16(b, 3, g->m_captureLimit);
    Put16(b, 5, g->m_hasTimeLimit ? g->m_timeLimit : 0xFFFF);
    Put16(b, 7, g->m_hasRespawnLimit ? g->m_respawnLimit : 0xFFFF);
    Put16(b, 9, g->m_suicideScore);
    if (g->m_type == 1 || g->m_type == 2)
        Put16(b, 11, g->m_killScore);
    else if (g->m_type == 3)
    {
        Put16(b, 11, g->m_rounds);
        Put16(b, 13, g->m_teamKillScore);
        Put16(b, 15, g->m_otherKillScore);
    }
    else if (g->m_type == 4)
    {
        const int v[6] = {g->m_teamKillScore,     g->m_otherKillScore,   g->m_playerCaptureScore,
                          g->m_playerReturnScore, g->m_teamCaptureScore, g->m_teamReturnScore};
        for (int i = 0; i < 6; ++i)
            Put16(b, 11 + 2 * i, v[i]);
    }
    return b;
}

std::vector<uint8_t> Bytes(const tCompactServerInfo& info)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&info);
    return std::vector<uint8_t>(p, p + sizeof info);
}

tMPGameType CtfExample()
{
    tMPGameType g = {};
    g.m_type = 4;
    g.m_killLimit = -1;
    g.m_captureLimit = 8;
    g.m_hasTimeLimit = 1;
    g.m_timeLimit = 20;
    g.m_hasRespawnLimit = 0;
    g.m_suicideScore = -1;
    g.m_teamKillScore = -3;
    g.m_otherKillScore = 1;
    g.m_playerCaptureScore = 3;
    g.m_playerReturnScore = 1;
    g.m_teamCaptureScore = 1;
    g.m_teamReturnScore = 0;
    return g;
}

tMPGameType TdmExample()
{
    tMPGameType g = {};
    g.m_type = 3;
    g.m_killLimit = 20;
    g.m_captureLimit = -1;
    g.m_hasTimeLimit = 1;
    g.m_timeLimit = 5;
    g.m_hasRespawnLimit = 1;
    g.m_respawnLimit = 10;
    g.m_hasRounds = 1;
    g.m_rounds = 20;
    g.m_suicideScore = -1;
    g.m_teamKillScore = -3;
    g.m_otherKillScore = 1;
    return g;
}

class GameRulesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterRulesTestClasses();
        ASSERT_TRUE(m_home.WriteLevel("small", SmallLevel()));
        m_savedSingle = g_singlePlayer;
        ResetMPGameTypes();
        g_dialogs.clear();
    }
    void TearDown() override
    {
        g_singlePlayer = m_savedSingle;
        g_server = nullptr;
        ResetMPGameTypes();
    }

    // A game of the chosen kind with one client in it; the rules.
    cObjGameRules* Start(cGameHarness& h, int single, int mpIndex)
    {
        g_singlePlayer = single;
        g_mpGameTypeIndex = mpIndex;
        g_server = &h.m_server; // the one server the rules and the game's entities talk to
        EXPECT_TRUE(h.Listen(8, nullptr, 0));
        EXPECT_EQ(h.m_server.StartGame("small"), 1);
        const int c = h.AddClient("Pell", nullptr);
        RecordTexts(h.Client(c));
        h.Client(c).SetMessageHandler(SvMsg_PlayDialog, cQVClient::Entry<OnDialog>);
        EXPECT_TRUE(h.FramesUntil(
            [&]
            {
                const ClientInfo* info = h.m_server.GetClientInfo(h.m_server.GetClientId(0));
                return h.Client(c).GetClientState() == Client_GameStarted && info &&
                       info->m_state == ClientInfo_GameStarted;
            }));
        h.Frame(0.0f);
        m_joinTexts = TextsOf(h.Client(c)).size(); // the join's own texts come first
        // The rules start again with the client in: the game clock counts from here.
        h.m_server.SetGameRules();
        // Respawns keep the client's player where it is (the test definition of the respawn
        // would make the client join again).
        Info(h)->m_viewMode = 0;
        return h.m_server.GetGameRules();
    }
    // The client's player entity and its record.
    ClientInfo* Info(cGameHarness& h)
    {
        return h.m_server.GetClientInfo(h.m_server.GetClientId(0));
    }
    cObjEntity* Player(cGameHarness& h) { return h.m_server.GetEntity(Info(h)->m_playerEntity); }
    cObjEntity* Add(cGameHarness& h, const char* scriptName)
    {
        cObjEntity* entity = h.m_server.CreateEntity(scriptName, 0);
        EXPECT_NE(entity, nullptr) << scriptName;
        EXPECT_GE(h.m_server.AddEntity(entity), 0);
        return entity;
    }
    // Frames of dt seconds until the server pauses (its game over) or the bound; the game time
    // the rules had when it paused.
    float RunUntilPaused(cGameHarness& h, float dt, int bound)
    {
        for (int i = 0; i < bound && !h.m_server.IsPaused(); ++i)
            h.Frame(dt);
        return h.m_server.IsPaused() ? h.m_server.GetGameRules()->m_time : -1.0f;
    }
    std::vector<std::string> Texts(cGameHarness& h)
    {
        const std::vector<std::string>& all = TextsOf(h.Client(0));
        return std::vector<std::string>(all.begin() + long(m_joinTexts), all.end());
    }

    cGameHome m_home;
    int m_savedSingle = 0;
    size_t m_joinTexts = 0;
};
} // namespace

// ---------------------------------------------------------------------------------------------
// The compact record and its text.

TEST(CompactServerInfo, WorkedRecordsByteForByte)
{
    cObjGameRules rules;
    tCompactServerInfo info;
    rules.GetCompactServerInfo(&info);
    std::vector<uint8_t> none(23, 0);
    none[0] = 0xFF;
    EXPECT_EQ(Bytes(info), none);
    char text[400] = "";
    VerboseServerInfo(&info, text, sizeof text);
    EXPECT_STREQ(text, "Server not configured!\n");

    const tMPGameType saved = g_mpGameTypes[0];
    g_mpGameTypes[0] = CtfExample();
    rules.SetMultiPlayerOptions(0);
    rules.GetCompactServerInfo(&info);
    EXPECT_EQ(Bytes(info), (std::vector<uint8_t>{0x04, 0xFF, 0xFF, 0x08, 0x00, 0x14, 0x00, 0xFF,
                                                 0xFF, 0xFF, 0xFF, 0xFD, 0xFF, 0x01, 0x00, 0x03,
                                                 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00}));
    VerboseServerInfo(&info, text, sizeof text);
    EXPECT_STREQ(text, "Game type: Capture The Flag\n\nCapture limit: 8\nTime limit: 20 minutes\n"
                       "No respawn limit.\n\nScoring strategy:\nSuicide: -1\nKill same team: -3\n"
                       "Kill other team: 1\nPlayer captures the flag: 3\nPlayer returns the flag: "
                       "1\nTeam captures the flag: 1\nTeam returns the flag: 0\n");

    g_mpGameTypes[0] = TdmExample();
    rules.GetCompactServerInfo(&info);
    EXPECT_EQ(Bytes(info), (std::vector<uint8_t>{0x03, 0x14, 0x00, 0xFF, 0xFF, 0x05, 0x00, 0x0A,
                                                 0x00, 0xFF, 0xFF, 0x14, 0x00, 0xFD, 0xFF, 0x01,
                                                 0x00, 0,    0,    0,    0,    0,    0}));
    VerboseServerInfo(&info, text, sizeof text);
    EXPECT_STREQ(text, "Game type: Team Deathmatch\n\nKills limit: 20\nTime limit: 5 minutes\n"
                       "Respawn limit: 10\nNumber of rounds: 20\n\nScoring strategy:\nSuicide: -1\n"
                       "Kill same team: -3\nKill other team: 1\n");

    // A Deathmatch kills limit of -1 prints unsigned.
    tMPGameType dm = g_mpGameTypes[4];
    dm.m_killLimit = -1;
    g_mpGameTypes[0] = dm;
    rules.GetCompactServerInfo(&info);
    VerboseServerInfo(&info, text, sizeof text);
    EXPECT_NE(strstr(text, "Kills limit: 65535\n"), nullptr) << text;
    g_mpGameTypes[0] = saved;
}

// Random definitions of every type: the record equals the byte table's encoding; the live
// switches never change it.
TEST(CompactServerInfo, RandomDefinitionsMatchTheByteTable)
{
    std::mt19937 rng(43);
    std::uniform_int_distribution<int> any(-70000, 70000);
    const tMPGameType saved = g_mpGameTypes[1];
    cObjGameRules rules;
    rules.SetMultiPlayerOptions(1);
    for (int n = 0; n < 2000; ++n)
    {
        tMPGameType g;
        int32_t* words = reinterpret_cast<int32_t*>(reinterpret_cast<char*>(&g) + 128);
        for (int i = 0; i < 30; ++i)
            words[i] = any(rng);
        g.m_type = n % 6 == 5 ? any(rng) & 0xFF : n % 6;
        g.m_hasTimeLimit = rng() & 1;
        g.m_hasRespawnLimit = rng() & 1;
        g_mpGameTypes[1] = g;
        tCompactServerInfo info;
        memset(&info, 0xAB, sizeof info);
        rules.GetCompactServerInfo(&info);
        ASSERT_EQ(Bytes(info), Encode(&g)) << n;
    }
    g_mpGameTypes[1] = saved;
}

// Whatever the 23 bytes and whatever the buffer holds, nothing is written past its size and it
// stays terminated; an unknown type appends.
TEST(CompactServerInfo, TextStaysInsideAnyBuffer)
{
    tCompactServerInfo info = {};
    info.m_gameType = 7;
    char buffer[64 + 16];
    memset(buffer, 0x5A, sizeof buffer);
    memset(buffer, 'x', 50);
    buffer[50] = 0;
    VerboseServerInfo(&info, buffer, 64);
    EXPECT_EQ(strnlen(buffer, 64), 63u);
    EXPECT_EQ(std::string(buffer, 50), std::string(50, 'x'));
    EXPECT_EQ(std::string(buffer + 50, 13), std::string("\nKills limit:"));
    for (int i = 64; i < int(sizeof buffer); ++i)
        EXPECT_EQ(buffer[i], 0x5A);

    std::mt19937 rng(7);
    for (int n = 0; n < 3000; ++n)
    {
        uint8_t bytes[23];
        for (uint8_t& b : bytes)
            b = uint8_t(rng());
        if (n % 3 == 0)
            bytes[0] = uint8_t(n % 9);
        memcpy(&info, bytes, sizeof bytes);
        const size_t size = 1 + rng() % 400;
        std::vector<char> text(size + 32, 0x5A);
        const size_t prior = rng() % (size + 8);
        for (size_t i = 0; i < prior && i < size; ++i)
            text[i] = char('a' + i % 26); // unterminated when prior reaches the size
        if (prior < size)
            text[prior] = 0;
        VerboseServerInfo(&info, text.data(), size);
        ASSERT_LT(strnlen(text.data(), size), size) << n;
        for (size_t i = size; i < text.size(); ++i)
            ASSERT_EQ(text[i], 0x5A) << n;
    }
}

// ---------------------------------------------------------------------------------------------
// Limits and scores.

TEST_F(GameRulesTest, LimitsAndScoresFollowTheDefinition)
{
    cGameHarness h(false);
    cObjGameRules* rules = Start(h, 0, 1); // Team Deathmatch
    ASSERT_NE(rules, nullptr);
    EXPECT_EQ(rules->GetGameType(), 3);
    EXPECT_EQ(h.m_server.GetServerGameRulesType(), 3);
    tMPGameType& g = g_mpGameTypes[1];
    struct
    {
        int useTime, minutes;
        float seconds;
    } times[] = {{0, 20, 86400.0f}, {1, 20, 1200.0f}, {1, 0, 5.0f}, {1, -4, 5.0f}};
    for (const auto& t : times)
    {
        g.m_useTimeLimit = t.useTime;
        g.m_timeLimit = t.minutes;
        EXPECT_FLOAT_EQ(rules->GetTimeLimit(), t.seconds) << t.minutes;
    }
    g.m_killLimit = 0;
    g.m_captureLimit = -1;
    EXPECT_EQ(rules->GetKillLimit(), 0x100000);
    EXPECT_EQ(rules->GetFlagCaptureLimit(), 0x100000);
    g.m_killLimit = 12;
    g.m_captureLimit = 3;
    EXPECT_EQ(rules->GetKillLimit(), 12);
    EXPECT_EQ(rules->GetFlagCaptureLimit(), 3);
    g.m_useRespawnLimit = 0;
    EXPECT_EQ(rules->GetRespawnLimit(), 0x100000);
    g.m_useRespawnLimit = 1;
    for (int limit : {-2, 0, 7})
    {
        g.m_respawnLimit = limit;
        EXPECT_EQ(rules->GetRespawnLimit(), limit); // used as given
    }
    g.m_weaponInHand = 1;
    EXPECT_EQ(rules->PlayerIsInitialyArmed(), 1);
    EXPECT_EQ(rules->GetCiviliansKilledLimit(), 5); // no rules entity

    // Kill scores: suicide, a non-player victim, team and other team, and a killer of nobody's.
    g.m_suicideScore = -7;
    g.m_killScore = 4;
    g.m_teamKillScore = -3;
    g.m_otherKillScore = 2;
    cObjEntity* player = Player(h);
    ASSERT_NE(player, nullptr);
    cObjEntity* bot = Add(h, "obj_Bot");
    cObjEntity* civilian = Add(h, "obj_civilian");
    Info(h)->m_team = TEAM_SPECOPS;
    EXPECT_EQ(rules->GetKillingScore(player, nullptr), 0);
    EXPECT_EQ(rules->GetKillingScore(player, player), -7);
    EXPECT_EQ(rules->GetKillingScore(player, civilian), 4);
    EXPECT_EQ(rules->GetKillingScore(player, bot), 2);     // the bot has no client: team 4
    EXPECT_EQ(rules->GetKillingScore(nullptr, player), 2); // the world killed
    EXPECT_EQ(rules->GetKillingScore(civilian, player), 2);
    Info(h)->m_team = TEAM_NONE;
    EXPECT_EQ(rules->GetKillingScore(bot, player), -3); // both without a team: same team
    g_mpGameTypes[1].m_type = 2;
    rules->SetMultiPlayerOptions(1);
    EXPECT_EQ(rules->GetKillingScore(bot, player), 4); // not a team game
}

TEST_F(GameRulesTest, SinglePlayerReadsTheLevelsRulesEntity)
{
    cGameHarness h(false);
    cObjGameRules* rules = Start(h, 1, 0);
    EXPECT_EQ(rules->GetGameType(), 32); // the small level has no rules entity
    EXPECT_EQ(rules->GetMPGT(), nullptr);
    EXPECT_EQ(rules->GetRespawnLimit(), 1);
    EXPECT_EQ(rules->GetCiviliansKilledLimit(), 5);
    EXPECT_EQ(rules->PlayerIsInitialyArmed(), 0);
    cObjEntity* civilian = Add(h, "obj_civilian");
    cObjEntity* player = Player(h);
    EXPECT_EQ(rules->GetKillingScore(player, player), -1);
    EXPECT_EQ(rules->GetKillingScore(player, civilian), -3);
    EXPECT_EQ(rules->GetKillingScore(civilian, player), 1);

    cObjEntity* data = Add(h, "game_rules_data");
    EXPECT_EQ(data->ParseKey("Game Type", "33"), 1);
    EXPECT_EQ(data->ParseKey("civilians killed limit", "0"), 1);
    EXPECT_EQ(data->ParseKey("player properties", "1"), 1);
    h.m_server.SetGameRules();
    EXPECT_EQ(rules->GetGameType(), 33);
    EXPECT_EQ(h.m_server.CanOpenMenus(), 0);
    EXPECT_EQ(rules->GetCiviliansKilledLimit(), 100000);
    EXPECT_EQ(rules->PlayerIsInitialyArmed(), 1);
    data->ParseKey("civilians killed limit", "3");
    EXPECT_EQ(rules->GetCiviliansKilledLimit(), 3);
    // The entity leaves the table: the rules read none, and nothing dangles.
    h.m_server.RemoveEntity2(data, 1);
    EXPECT_EQ(rules->GetRulesData(), nullptr);
    EXPECT_EQ(rules->GetCiviliansKilledLimit(), 5);
    h.Frame(0.1f);
}

// ---------------------------------------------------------------------------------------------
// Timelines.

// Kill all tangos on a level without tangos: the first check after 10 s ends the mission, the
// server's game over 3 s later; its targets fire once at the first update.
TEST_F(GameRulesTest, KillAllTangosEndsAtTheFirstCheck)
{
    cGameHarness h(false);
    cObjGameRules* rules = Start(h, 1, 0);
    cObjEntity* data = Add(h, "game_rules_data");
    data->ParseKey("game type", "0");
    data->ParseKey("target", "nobody");
    cObjEntity* tango = Add(h, "obj_tango");
    h.m_server.SetGameRules();
    rules->AddDebriefMsg("kept line");
    ASSERT_EQ(rules->GetDebriefLineCount(), 1);
    EXPECT_EQ(static_cast<cObjGameRulesData*>(data)->m_bTargetsFired, 0);
    h.Frame(0.5f);
    EXPECT_EQ(static_cast<cObjGameRulesData*>(data)->m_bTargetsFired, 1);
    for (int i = 0; i < 30; ++i)
        h.Frame(0.5f);
    EXPECT_EQ(rules->IsGameFinished(), 0); // the tango lives
    tango->m_bDead = 1;
    const float paused = RunUntilPaused(h, 0.5f, 40);
    EXPECT_TRUE(rules->IsGameFinished());
    EXPECT_EQ(rules->m_bWin, 1);
    ASSERT_EQ(rules->GetDebriefLineCount(), 2); // the mission's line stays in single player
    EXPECT_STREQ(rules->GetDebriefLine(1), "You've killed all the terrorists!");
    EXPECT_NEAR(paused, 16.0f + 3.0f, 0.51f); // the check at 16 s found it, 3 s later the end
}

// Survival: the last player in the game after two is the survivor; a bot without a client has
// no name and the text names nobody. The server's game over comes at once.
TEST_F(GameRulesTest, SurvivalNamesTheLastPlayerEvenWithoutAName)
{
    cGameHarness h(false);
    g_mpGameTypes[3].m_useRespawnLimit = 1;
    g_mpGameTypes[3].m_respawnLimit = 2;
    cObjGameRules* rules = Start(h, 0, 3);
    ASSERT_EQ(rules->GetGameType(), 1);
    Add(h, "obj_Bot");
    for (int i = 0; i < 22; ++i) // checks at 10 s and 12 s see two
        h.Frame(0.5f);
    EXPECT_EQ(rules->m_nMaxAlive, 2);
    cObjEntity* player = Player(h);
    player->m_bDead = 1;
    Info(h)->m_deaths = 1; // a respawn left: still in the game
    for (int i = 0; i < 4; ++i)
        h.Frame(0.5f);
    EXPECT_EQ(rules->IsGameFinished(), 0);
    Info(h)->m_deaths = 2;
    const float paused = RunUntilPaused(h, 0.5f, 10);
    EXPECT_FLOAT_EQ(paused, 14.0f); // the check at 14 s, the server's game over at once
    ASSERT_EQ(rules->GetDebriefLineCount(), 1);
    EXPECT_STREQ(rules->GetDebriefLine(0), " is the survivor!");
    h.Frame(0.1f);
    EXPECT_EQ(Texts(h).back(), " is the survivor!");
}

// Survival with one player from the start never ends by survival.
TEST_F(GameRulesTest, SurvivalAloneNeverEnds)
{
    cGameHarness h(false);
    cObjGameRules* rules = Start(h, 0, 3);
    for (int i = 0; i < 60; ++i)
        h.Frame(0.5f);
    EXPECT_EQ(rules->m_nMaxAlive, 1);
    EXPECT_EQ(rules->IsGameFinished(), 0);
}

// Team Deathmatch with two rounds of 5 s ("0 minutes"): the first round's time runs out, a new
// round starts with the clock at 0 and the draw sound; the second ends the match, the texts
// name team T first, and the server's game over follows 7 s later.
TEST_F(GameRulesTest, TeamDeathmatchRoundsRunOutIntoADraw)
{
    cGameHarness h(false);
    tMPGameType& g = g_mpGameTypes[1];
    g.m_hasRounds = 1;
    g.m_rounds = 2;
    g.m_useTimeLimit = 1;
    g.m_timeLimit = 0;
    cObjGameRules* rules = Start(h, 0, 1);
    for (int i = 0; i < 10; ++i)
        h.Frame(0.5f);
    EXPECT_EQ(rules->m_nRound, 2);
    EXPECT_FLOAT_EQ(rules->m_time, 0.0f);
    EXPECT_EQ(rules->IsGameFinished(), 0);
    for (int i = 0; i < 10; ++i)
        h.Frame(0.5f);
    EXPECT_EQ(rules->IsGameFinished(), 1);
    EXPECT_EQ(rules->m_bWin, 0);
    ASSERT_EQ(rules->GetDebriefLineCount(), 1);
    EXPECT_STREQ(rules->GetDebriefLine(0), "This match was a draw!");
    const float paused = RunUntilPaused(h, 0.5f, 40);
    EXPECT_FLOAT_EQ(paused, 5.0f + 7.0f);
    h.Frame(0.1f);
    EXPECT_EQ(Texts(h), (std::vector<std::string>{"Round time is over!", "This match was a draw!",
                                                  "Tango won 0 rounds.", "SpecOps won 0 rounds."}));
    // (Only the dialogs before the game over: the client of these tests has no reader of the
    // game-over message that follows.)
    const std::vector<std::string>& dialogs = g_dialogs[&h.Client(0)];
    ASSERT_GE(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0], "Sound\\mp\\drow.wav");
    EXPECT_EQ(dialogs[1], "Sound\\mp\\drow.wav");
}

// A team wiped out wins the round for the other; "Kill limit hit!" ends a match with rounds at
// once, whatever the round; two requests in one frame: the later one counts.
TEST_F(GameRulesTest, TeamDeathmatchRoundWinAndKillLimit)
{
    cGameHarness h(false);
    g_mpGameTypes[1].m_rounds = 5;
    cObjGameRules* rules = Start(h, 0, 1);
    Info(h)->m_team = TEAM_TANGO;
    cObjEntity* bot = Add(h, "obj_Bot"); // no client: team 4, not counted for a team
    (void)bot;
    for (int i = 0; i < 21; ++i)
        h.Frame(0.5f);
    EXPECT_EQ(rules->m_nMaxAliveTeamT, 1);
    EXPECT_EQ(rules->m_nMaxAliveTeamA, 0);
    EXPECT_EQ(rules->IsGameFinished(), 0); // team A never had anybody
    // Move the player to team A and give team T a phantom maximum: T is wiped out.
    Info(h)->m_team = TEAM_SPECOPS;
    rules->m_nMaxAliveTeamT = 1;
    for (int i = 0; i < 4; ++i)
        h.Frame(0.5f);
    EXPECT_EQ(h.m_server.m_teamAScore, 1);
    EXPECT_EQ(rules->m_nRound, 2);
    EXPECT_EQ(rules->IsGameFinished(), 0);
    rules->RequestGameOver(0, "first");
    rules->RequestGameOver(1, "kill LIMIT hit!");
    h.Frame(0.5f);
    EXPECT_EQ(rules->IsGameFinished(), 1);
    EXPECT_EQ(rules->m_bWin, 1);
    ASSERT_EQ(rules->GetDebriefLineCount(), 1);
    EXPECT_STREQ(rules->GetDebriefLine(0), "Team SpecOps has won this match!");
    h.Frame(0.1f);
    const std::vector<std::string> texts = Texts(h);
    ASSERT_GE(texts.size(), 4u);
    EXPECT_EQ(texts[0], "SpecOps won this round!");
    EXPECT_EQ(texts[texts.size() - 2], "Tango won 0 rounds.");
    EXPECT_EQ(texts.back(), "SpecOps won 1 round.");
    EXPECT_EQ(g_dialogs[&h.Client(0)].front(), "Sound\\mp\\agents_victory.wav");
    // Game over after the end changes nothing.
    rules->GameOver(0, "late");
    EXPECT_EQ(rules->m_bWin, 1);
    EXPECT_EQ(rules->GetDebriefLineCount(), 1);
}

// Capture The Flag: the capture that reaches the limit queues "%s win!"; the debriefing gets the
// match winner and the server's game over (message 60 with that line) comes 7 s later. A
// request survives a restart of the rules.
TEST_F(GameRulesTest, CaptureLimitEndsTheGameSevenSecondsLater)
{
    cGameHarness h(false);
    cObjGameRules* rules = Start(h, 0, 2);
    ASSERT_EQ(rules->GetGameType(), 4);
    ASSERT_EQ(rules->GetFlagCaptureLimit(), 8);
    h.m_server.AddTeamTScore(7);
    h.Frame(0.5f);
    EXPECT_EQ(rules->IsGameFinished(), 0);
    h.m_server.AddTeamTScore(1);
    rules->StartGame(nullptr); // the request outlives a restart
    rules->SetMultiPlayerOptions(2);
    const float paused = RunUntilPaused(h, 0.5f, 40);
    EXPECT_FLOAT_EQ(paused, 7.0f); // the restart put the clock at 0
    ASSERT_EQ(rules->GetDebriefLineCount(), 1);
    EXPECT_STREQ(rules->GetDebriefLine(0), "Team Tango has won this match!");
}

// ---------------------------------------------------------------------------------------------
// Timelines: scripted games on the real server against a small model of the rules written here.
// The model runs the same frames and events and predicts the texts, the debriefing, the scores
// and the game time at which the server pauses for its game over.

namespace
{
enum eStep
{
    STEP_KILL,     // the player kills a bot
    STEP_SUICIDE,  // the player kills himself
    STEP_CIVILIAN, // the player kills a civilian
    STEP_WIN,      // a "win_game" trigger
    STEP_LOOSE,    // a "loose_game" trigger
    STEP_DEATH,    // the server's respawn check finds the single player dead
    STEP_DEBRIEF,  // a level entity adds a debriefing line
};

struct tTimedStep
{
    float m_at;
    eStep m_step;
};

struct tTimeline
{
    const char* m_name;
    int m_single;
    int m_mpIndex;
    int m_killLimit;        // multiplayer: the definition's value
    int m_timeLimitMinutes; // multiplayer: -1 leaves the time limit off
    int m_dataType;         // single player: the rules entity's "game type"
    int m_civiliansLimit;   // single player: "civilians killed limit"
    std::vector<tTimedStep> m_steps;
};

struct tOutcome
{
    std::vector<std::string> m_texts;
    std::vector<std::string> m_debrief;
    std::vector<std::string> m_dialogs;
    int m_score = 0;
    int m_kills = 0;
    int m_win = -1;
    float m_pausedAt = -1.0f;
};

constexpr float kStep = 0.5f;

// The rules as a game designer states them, for a game without rounds and with no tangos, one
// client and at most one bot.
class cRulesModel
{
public:
    explicit cRulesModel(const tTimeline& t) : m_t(t)
    {
        if (!t.m_single)
            m_def = g_mpGameTypes[t.m_mpIndex];
        m_type = t.m_single ? t.m_dataType : m_def.m_type;
    }

    tOutcome Run(int frames)
    {
        for (int f = 0; f < frames && m_out.m_pausedAt < 0.0f; ++f)
        {
            for (const tTimedStep& s : m_t.m_steps)
                if (std::fabs(s.m_at - m_time) < 1e-3f)
                    Apply(s.m_step);
            Frame();
        }
        m_out.m_win = m_over ? m_win : -1;
        return m_out;
    }

private:
    void Text(const std::string& s) { m_out.m_texts.push_back(s); }
    void Debrief(const std::string& s)
    {
        m_out.m_debrief.push_back(s);
        Text(s);
    }
    int CivilianLimit() const { return m_t.m_civiliansLimit == 0 ? 100000 : m_t.m_civiliansLimit; }
    int KillLimit() const
    {
        return m_t.m_single || m_def.m_killLimit < 1 ? 0x100000 : m_def.m_killLimit;
    }
    float TimeLimit() const
    {
        if (m_t.m_single || !m_def.m_useTimeLimit)
            return 86400.0f;
        return m_def.m_timeLimit < 1 ? 5.0f : float(m_def.m_timeLimit) * 60.0f;
    }
    void Kill(int score)
    {
        m_out.m_score += score;
        if (++m_out.m_kills >= KillLimit())
            Request(1, "Kill limit hit!");
    }
    void Request(int win, const char* message)
    {
        m_requested = true;
        m_requestWin = win;
        m_requestMessage = message;
    }
    void Apply(eStep step)
    {
        switch (step)
        {
        case STEP_KILL: // a bot of no client: team 4, never the player's
            Kill(m_t.m_single                             ? 1
                 : m_def.m_type == 3 || m_def.m_type == 4 ? m_def.m_otherKillScore
                                                          : m_def.m_killScore);
            break;
        case STEP_SUICIDE:
            m_out.m_score += m_t.m_single ? -1 : m_def.m_suicideScore;
            break;
        case STEP_CIVILIAN:
            Kill(m_t.m_single ? -3 : m_def.m_killScore);
            ++m_civilians;
            Text(m_civilians == 1 ? std::string("You've killed 1 civilian.")
                                  : "You've killed " + std::to_string(m_civilians) + " civilians.");
            if (m_civilians >= CivilianLimit())
                Request(0, "Too many civilian casualties!");
            break;
        case STEP_WIN:
        case STEP_LOOSE:
            GameOver(step == STEP_WIN ? 1 : 0, nullptr);
            break;
        case STEP_DEATH:
            if (!m_over)
                GameOver(0, "Player died!");
            break;
        case STEP_DEBRIEF:
            Debrief("Secret files found.");
            break;
        }
    }
    void GameOver(int win, const char* message)
    {
        if (m_over)
            return;
        if (!m_t.m_single)
            m_out.m_debrief.clear();
        if (!m_t.m_single && m_def.m_type == 4)
        {
            Debrief("This match was a draw!"); // nobody scored
            m_overTime = m_time + 7.0f;
        }
        else
        {
            if (message)
                Debrief(message);
            m_overTime = m_time + (m_t.m_single ? 3.0f : 0.0f);
        }
        m_over = true;
        m_win = win;
    }
    void Check()
    {
        if (!m_over && m_type == 0)
            GameOver(1, "You've killed all the terrorists!");
    }
    void Frame()
    {
        if (m_requested)
        {
            m_requested = false;
            GameOver(m_requestWin, m_requestMessage.c_str());
        }
        m_time += kStep;
        if (!m_over)
        {
            m_checkTimer -= kStep;
            if (m_checkTimer <= 0.0f)
            {
                m_checkTimer = 2.0f;
                Check();
            }
            if (m_time >= TimeLimit())
            {
                Check();
                if (!m_over)
                {
                    GameOver(0, m_type == 3 ? "Round time is over!" : "Time limit hit!");
                    if (m_type == 3)
                        m_out.m_dialogs.push_back("Sound\\mp\\drow.wav");
                }
            }
        }
        if (m_over && m_overTime > 0.0f && m_time >= m_overTime)
            m_out.m_pausedAt = m_time;
    }

    const tTimeline& m_t;
    tMPGameType m_def = {};
    int m_type = 32;
    tOutcome m_out;
    float m_time = 0.0f;
    float m_checkTimer = 10.0f;
    float m_overTime = -1.0f;
    bool m_over = false;
    int m_win = 0;
    bool m_requested = false;
    int m_requestWin = 0;
    std::string m_requestMessage;
    int m_civilians = 0;
};

const tTimeline kTimelines[] = {
    {"DeathmatchKillLimit",
     0,
     0,
     3,
     -1,
     0,
     0,
     {{1.0f, STEP_KILL}, {1.5f, STEP_SUICIDE}, {2.0f, STEP_KILL}, {3.0f, STEP_KILL}}},
    {"DeathmatchTimeLimit", 0, 0, 30, 0, 0, 0, {{1.0f, STEP_KILL}, {2.5f, STEP_SUICIDE}}},
    {"SurvivalTimeLimit", 0, 3, 30, 0, 0, 0, {}},
    {"TeamDeathmatchWithoutRoundsTimeLimit", 0, 1, 20, 0, 0, 0, {{1.0f, STEP_KILL}}},
    {"CaptureTheFlagTimeLimitDraw", 0, 2, -1, 0, 0, 0, {{2.0f, STEP_KILL}}},
    {"MissionWinGame",
     1,
     0,
     0,
     -1,
     32,
     0,
     {{1.0f, STEP_KILL}, {1.5f, STEP_DEBRIEF}, {2.0f, STEP_WIN}, {3.0f, STEP_LOOSE}}},
    {"MissionLooseGame", 1, 0, 0, -1, 33, 0, {{1.0f, STEP_SUICIDE}, {2.5f, STEP_LOOSE}}},
    {"MissionPlayerDeath",
     1,
     0,
     0,
     -1,
     32,
     0,
     {{0.5f, STEP_DEBRIEF}, {1.5f, STEP_DEATH}, {2.0f, STEP_DEATH}}},
    {"MissionCivilianDeaths",
     1,
     0,
     0,
     -1,
     32,
     2,
     {{1.0f, STEP_CIVILIAN}, {1.5f, STEP_KILL}, {2.0f, STEP_CIVILIAN}, {4.0f, STEP_WIN}}},
    {"MissionKillAllTangosWithNone", 1, 0, 0, -1, 0, 0, {{4.0f, STEP_KILL}}},
};

class RulesTimeline : public GameRulesTest, public testing::WithParamInterface<tTimeline>
{
};
} // namespace

TEST_P(RulesTimeline, MatchesTheModel)
{
    const tTimeline& t = GetParam();
    if (!t.m_single)
    {
        tMPGameType& g = g_mpGameTypes[t.m_mpIndex];
        g.m_killLimit = t.m_killLimit;
        g.m_useTimeLimit = t.m_timeLimitMinutes >= 0 ? 1 : 0;
        g.m_timeLimit = t.m_timeLimitMinutes >= 0 ? t.m_timeLimitMinutes : 20;
        g.m_hasRounds = 0;
    }
    const int frames = 60;
    const tOutcome want = cRulesModel(t).Run(frames);

    cGameHarness h(false);
    cObjGameRules* rules = Start(h, t.m_single, t.m_single ? 0 : t.m_mpIndex);
    if (t.m_single)
    {
        cObjEntity* data = Add(h, "game_rules_data");
        data->ParseKey("game type", std::to_string(t.m_dataType).c_str());
        data->ParseKey("civilians killed limit", std::to_string(t.m_civiliansLimit).c_str());
        h.m_server.SetGameRules();
    }
    cObjEntity* player = Player(h);
    ASSERT_NE(player, nullptr);
    cObjManager* owner = &h.m_server;
    tOutcome got;
    float time = 0.0f;
    for (int f = 0; f < frames && !h.m_server.IsPaused(); ++f)
    {
        for (const tTimedStep& s : t.m_steps)
        {
            if (std::fabs(s.m_at - time) >= 1e-3f)
                continue;
            switch (s.m_step)
            {
            case STEP_KILL:
                h.m_server.AddKillingScoreForPlayer(player, Add(h, "obj_Bot"));
                break;
            case STEP_SUICIDE:
                h.m_server.AddKillingScoreForPlayer(player, player);
                break;
            case STEP_CIVILIAN:
                h.m_server.AddKillingScoreForPlayer(player, Add(h, "obj_civilian"));
                break;
            case STEP_WIN:
            case STEP_LOOSE:
                ASSERT_NE(g_worldEntityServer.GameOver, nullptr);
                g_worldEntityServer.GameOver(owner, s.m_step == STEP_WIN ? 1 : 0);
                break;
            case STEP_DEATH:
                EXPECT_EQ(h.m_server.CanRespawnClient(0), 0);
                break;
            case STEP_DEBRIEF:
                g_worldEntityServer.AddDebriefMsg(owner, "Secret files found.");
                break;
            }
        }
        h.Frame(kStep);
        time += kStep;
    }
    if (h.m_server.IsPaused())
        got.m_pausedAt = rules->m_time;
    h.Frame(0.1f); // the last texts reach the client
    got.m_texts = Texts(h);
    for (int i = 0; i < rules->GetDebriefLineCount(); ++i)
        got.m_debrief.push_back(rules->GetDebriefLine(i));
    got.m_dialogs = g_dialogs[&h.Client(0)];
    got.m_score = Info(h)->m_score;
    got.m_kills = Info(h)->m_kills;
    got.m_win = rules->IsGameFinished() ? rules->m_bWin : -1;

    EXPECT_EQ(got.m_texts, want.m_texts);
    EXPECT_EQ(got.m_debrief, want.m_debrief);
    EXPECT_EQ(got.m_dialogs, want.m_dialogs);
    EXPECT_EQ(got.m_score, want.m_score);
    EXPECT_EQ(got.m_kills, want.m_kills);
    EXPECT_EQ(got.m_win, want.m_win);
    EXPECT_GT(want.m_pausedAt, 0.0f); // every timeline ends
    EXPECT_FLOAT_EQ(got.m_pausedAt, want.m_pausedAt);
}

INSTANTIATE_TEST_SUITE_P(Games, RulesTimeline, testing::ValuesIn(kTimelines),
                         [](const testing::TestParamInfo<tTimeline>& info)
                         { return std::string(info.param.m_name); });

// A thousand frames of the rules with their periodic checks over the server's table (Survival,
// Team Deathmatch, kill all tangos, none of them ending) allocate nothing.
TEST_F(GameRulesTest, ChecksAllocateNothing)
{
    for (const int mpIndex : {3, 1, -1})
    {
        SCOPED_TRACE(mpIndex);
        if (mpIndex >= 0)
            g_mpGameTypes[mpIndex].m_useTimeLimit = 0;
        cGameHarness h(false);
        cObjGameRules* rules = Start(h, mpIndex < 0 ? 1 : 0, mpIndex < 0 ? 0 : mpIndex);
        if (mpIndex < 0)
        {
            Add(h, "game_rules_data")->ParseKey("game type", "0");
            h.m_server.SetGameRules();
        }
        for (int i = 0; i < 40; ++i)
            Add(h, i % 2 ? "obj_tango" : "obj_Bot");
        const int checkType = rules->GetGameType();
        SetMemoryStatistics(1);
        const tMemoryStatistics before = GetMemoryStatistics();
        for (int f = 0; f < 1000; ++f)
            rules->Update(0.1f); // a check every 20 frames
        const tMemoryStatistics after = GetMemoryStatistics();
        EXPECT_EQ(after.m_smalloc - before.m_smalloc, 0);
        EXPECT_EQ(after.m_snew - before.m_snew, 0);
        EXPECT_EQ(rules->IsGameFinished(), 0) << checkType;
        EXPECT_NEAR(rules->m_time, 100.0f, 0.01f);
    }
}
