// Scores, statistics and game over: kills and civilian kills with their limits through the rules,
// team scores, the once-a-frame statistics and the scores message on change, and the client's
// side of 16, 71 and the game-over messages.
#include "entity/ObjEntity.h"
#include "game/GameMessages.h"
#include "game/client/QVClient.h"
#include "game/server/QVServer.h"
#include "objects/character/Character.h"
#include "objects/level/GameRules.h"
#include "support/GameTestSupport.h"

#include <gtest/gtest.h>
#include <map>
#include <vector>

using namespace gametest;

namespace
{
std::map<int, int> g_counts; // message id -> times seen by the client
int CountStats(cQVClient& c)
{
    ++g_counts[SvMsg_Stats];
    tStatsMsg m;
    ReadStatsMsg(c.Reader(), &m);
    return cQVClient::PARSE_NEXT;
}
int CountScores(cQVClient& c)
{
    ++g_counts[SvMsg_GameScores];
    tGameScoresMsg m;
    ReadGameScoresMsg(c.Reader(), &m);
    return cQVClient::PARSE_NEXT;
}
int g_requested = -2;
void RecordRequest(cQVServer& s, int, int)
{
    g_requested = s.Reader().ReadI32(-1);
}

class ServerScores : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterGameTestClasses();
        ASSERT_TRUE(m_home.WriteLevel("small", SmallLevel()));
        g_counts.clear();
    }
    int Start(cGameHarness& h)
    {
        EXPECT_TRUE(h.Listen(8, nullptr, 0));
        EXPECT_EQ(h.m_server.StartGame("small"), 1);
        const int c = h.AddClient("Pell", nullptr);
        EXPECT_TRUE(
            h.FramesUntil([&] { return h.Client(c).GetClientState() == Client_GameStarted; }, 200));
        for (int i = 0; i < 5; ++i)
            h.Frame();
        return c;
    }
    // The joined player's client record and entity.
    static ClientInfo* Joined(cQVServer& s, int& id, cObjEntity*& entity)
    {
        id = s.GetClientId(0);
        ClientInfo* info = s.GetClientInfo(id);
        entity = info ? s.GetEntity(info->m_playerEntity) : nullptr;
        return info;
    }
    cGameHome m_home;
};
} // namespace

TEST_F(ServerScores, KillsSuicidesAndCivilians)
{
    cGameHarness h(false);
    Start(h);
    cQVServer& s = h.m_server;
    int id = -1;
    cObjEntity* me = nullptr;
    ClientInfo* info = Joined(s, id, me);
    ASSERT_NE(info, nullptr);
    ASSERT_NE(me, nullptr);
    cObjEntity* civilian = s.CreateEntity("obj_civilian", 0);
    cObjEntity* protectee = s.CreateEntity("obj_protectee", 0);
    s.AddEntity(civilian);
    s.AddEntity(protectee);

    // The server's own rules, with no multiplayer game: a civilian costs 3, with the kill and
    // the count.
    s.AddKillingScoreForPlayer(me, civilian);
    EXPECT_EQ(s.GetClientKills(id), 1);
    EXPECT_EQ(s.GetClientScore(id), -3);
    EXPECT_EQ(info->m_civilianKills, 1);

    cObjGameRules rules;
    cObjGameRules* const own = tServerTestAccess::GameRules(s);
    tServerTestAccess::GameRules(s) = &rules;
    s.AddKillingScoreForPlayer(me, me); // suicide: the rules' value, no kill
    EXPECT_EQ(s.GetClientKills(id), 1);
    EXPECT_EQ(s.GetClientScore(id), -4);
    s.AddKillingScoreForPlayer(me, protectee);
    EXPECT_EQ(info->m_civilianKills, 1);
    for (int i = 0; i < 3; ++i)
        s.AddKillingScoreForPlayer(me, civilian);
    EXPECT_EQ(rules.m_bRequestGameOver, 0);
    s.AddKillingScoreForPlayer(me, civilian); // the fifth with a limit of 5
    EXPECT_EQ(rules.m_bRequestGameOver, 1);
    EXPECT_EQ(rules.m_bRequestWin, 0);
    EXPECT_STREQ(rules.m_requestMessage, "Too many civilian casualties!");
    EXPECT_EQ(s.GetClientKills(id), 6);
    EXPECT_EQ(s.GetClientKills(999), -1);
    EXPECT_EQ(s.GetClientDeaths(999), -1);
    s.AddKillingScoreForPlayer(nullptr, civilian); // not a client's
    tServerTestAccess::GameRules(s) = own;
}

// Damage that kills a character credits the kill to the attacker once, as it happens in play: a
// shot, a grenade or a fall all end in the character's Hurt.
TEST_F(ServerScores, AKillByDamageIsCreditedOnceToTheAttacker)
{
    cGameHarness h(false);
    Start(h);
    cQVServer& s = h.m_server;
    int id = -1;
    cObjEntity* me = nullptr;
    ClientInfo* info = Joined(s, id, me);
    ASSERT_NE(info, nullptr);
    ASSERT_NE(dynamic_cast<cObjCharacter*>(me), nullptr);
    auto character = [&]
    {
        cObjEntity* e = s.CreateEntity("obj_character", 0);
        s.AddEntity(e);
        e->m_health = 100.0f;
        return e;
    };
    const cVector3 at(0, 0, 0), dir(0, 0, 1);
    cObjEntity* victim = character();
    ASSERT_NE(dynamic_cast<cObjCharacter*>(victim), nullptr);
    victim->Hurt(40.0f, me, me, at, dir, 1); // wounded: nothing yet
    EXPECT_EQ(s.GetClientKills(id), 0);
    victim->Hurt(0.0f, me, me, at, dir, 3); // a kind of damage that changes nothing
    victim->Hurt(80.0f, me, me, at, dir, 1);
    EXPECT_EQ(s.GetClientKills(id), 1);
    EXPECT_EQ(s.GetClientScore(id), 1);
    victim->Hurt(80.0f, me, me, at, dir, 1); // the dead again: no second kill
    EXPECT_EQ(s.GetClientKills(id), 1);
    // Without an attacker nobody is credited; a civilian costs the rules' 3.
    character()->Hurt(500.0f, nullptr, nullptr, at, dir, 1);
    cObjEntity* civilian = s.CreateEntity("obj_civilian", 0);
    s.AddEntity(civilian);
    civilian->m_health = 100.0f;
    civilian->Hurt(500.0f, me, me, at, dir, 1);
    EXPECT_EQ(s.GetClientKills(id), 2);
    EXPECT_EQ(s.GetClientScore(id), -2);
    EXPECT_EQ(info->m_civilianKills, 1);
}

TEST_F(ServerScores, TeamScoresReachTheClientSignedAndOnlyOnChange)
{
    cGameHarness h(false);
    const int c = Start(h);
    cQVServer& s = h.m_server;
    cQVClient& client = h.Client(c);
    s.SendGameScores(0);
    h.Frame();
    // Quiet frames: neither 16 nor 71.
    const auto stats = client.SetMessageHandler(SvMsg_Stats, cQVClient::Entry<CountStats>);
    const auto scores = client.SetMessageHandler(SvMsg_GameScores, cQVClient::Entry<CountScores>);
    for (int i = 0; i < 2; ++i)
    {
        s.SendGameScores(0);
        h.Frame();
    }
    EXPECT_EQ(g_counts[SvMsg_Stats], 0);
    EXPECT_EQ(g_counts[SvMsg_GameScores], 0);
    // A change: one of each.
    s.AddTeamAScore(70000);
    s.SendGameScores(0);
    h.Frame();
    EXPECT_EQ(g_counts[SvMsg_Stats], 1);
    EXPECT_EQ(g_counts[SvMsg_GameScores], 1);

    // The real receivers: 70000 arrives as the low half, read signed.
    client.SetMessageHandler(SvMsg_Stats, stats);
    client.SetMessageHandler(SvMsg_GameScores, scores);
    s.AddTeamAScore(-70000 + 40000);
    s.AddTeamTScore(-5);
    s.m_flagBits = 2; // SpecOps' flag is carried
    s.SendGameScores(0);
    h.Frame();
    // As the head-up display reads them: team 0 SpecOps, team 1 Tango.
    EXPECT_EQ(client.GetTeamScore(0), int16_t(40000));
    EXPECT_EQ(client.GetTeamScore(1), -5);
    EXPECT_EQ(client.GetCtfFlags(), 2);
    int teamA = 0;
    ASSERT_EQ(client.GetClientTeamAScore(&teamA), 1);
    EXPECT_EQ(teamA, int16_t(40000));

    // With rules, the capture limit names the winner.
    cObjGameRules rules;
    cObjGameRules* const own = tServerTestAccess::GameRules(s);
    tServerTestAccess::GameRules(s) = &rules;
    s.AddTeamTScore(0x100005);
    EXPECT_EQ(rules.m_bRequestGameOver, 1);
    EXPECT_STREQ(rules.m_requestMessage, "Tango win!");
    tServerTestAccess::GameRules(s) = own;
}

// Every client due the scores in a frame gets them, and each change (also back to earlier
// values) reaches all of them with the values of that moment.
TEST_F(ServerScores, TeamScoresReachEveryClientAfterEachChange)
{
    cGameHarness h(true);
    ASSERT_TRUE(h.Listen(8, nullptr, 0));
    ASSERT_EQ(h.m_server.StartGame("small"), 1);
    for (const char* name : {"Pell", "Mora"})
    {
        const int c = h.AddClient(name, nullptr);
        ASSERT_TRUE(
            h.FramesUntil([&] { return h.Client(c).GetClientState() == Client_GameStarted; }, 400));
    }
    cQVServer& s = h.m_server;
    ASSERT_EQ(s.GetClientCount(), 2);
    auto frame = [&]
    {
        for (int n = 0; n < s.GetClientCount(); ++n)
            s.SendGameScores(n);
        for (int i = 0; i < 3; ++i)
            h.Frame();
    };
    const struct
    {
        int a, t, flags;
    } steps[] = {{7, 0, 0}, {7, 3, 0}, {7, 3, 1}, {7, 0, 0}, {-2, 0, 0}};
    for (const auto& step : steps)
    {
        s.AddTeamAScore(step.a - s.m_teamAScore);
        s.AddTeamTScore(step.t - s.m_teamTScore);
        s.m_flagBits = uint8_t(step.flags);
        frame();
        for (int c = 0; c < 2; ++c)
        {
            EXPECT_EQ(h.Client(c).GetTeamScore(0), step.a) << c;
            EXPECT_EQ(h.Client(c).GetTeamScore(1), step.t) << c;
            EXPECT_EQ(h.Client(c).GetCtfFlags(), step.flags) << c;
        }
    }
}

TEST_F(ServerScores, UnknownClientInStatsAsksTheServerAndChangesNothing)
{
    cGameHarness h(false);
    const int c = Start(h);
    cQVClient& client = h.Client(c);
    g_requested = -2;
    h.m_server.SetMessageHandler(ClMsg_RequestJoinInfo, RecordRequest);
    int kills = 0;
    ASSERT_EQ(client.GetClientKills(&kills), 1);
    cByteStream stream;
    cGameMsgWriter out(stream);
    tStatsMsg m;
    m.m_clientId = 4242;
    m.m_bits = STATS_ALL;
    m.m_kills = 9;
    WriteStatsMsg(out, m);
    FeedClient(client,
               std::vector<uint8_t>(stream.GetBuffer(), stream.GetBuffer() + stream.GetLength()));
    ClientFrame(client, 1.0f / 60.0f);
    for (int i = 0; i < 3 && g_requested == -2; ++i)
        h.Frame();
    EXPECT_EQ(g_requested, 4242);
    int after = -1;
    client.GetClientKills(&after);
    EXPECT_EQ(after, kills);
}

TEST_F(ServerScores, GameOverMessagesOnTheClient)
{
    cGameHarness h(false);
    const int c = Start(h);
    cQVClient& client = h.Client(c);
    client.m_cameraEffect = 5;
    FeedClient(client, {SvMsg_GameOverSinglePlayer});
    ClientFrame(client, 1.0f / 60.0f);
    EXPECT_EQ(client.m_bDebriefRequest, 1);
    EXPECT_EQ(client.m_bWon, 0); // a missing byte counts as lost
    EXPECT_EQ(client.m_cameraEffect, 0);
    FeedClient(client,
               {SvMsg_GameOverTeam, 'S', 'p', 'e', 'c', 'O', 'p', 's', ' ', 'w', 'i', 'n', '!', 0});
    ClientFrame(client, 1.0f / 60.0f);
    EXPECT_EQ(client.m_bShowStats, 1);
    EXPECT_EQ(client.m_bCloseGameMenu, 1);
    EXPECT_STREQ(client.m_gameOverText, "SpecOps win!");
    // The end table lasts past the parse, till the next game: the server's restart of its map
    // starts one, whose players see no end table and no result text.
    for (int i = 0; i < 5; ++i)
        h.Frame();
    EXPECT_EQ(client.m_bShowStats, 1);
    ASSERT_EQ(h.m_server.RestartGame(), 1);
    ASSERT_TRUE(h.FramesUntil([&] { return client.GetClientState() != Client_GameStarted; }, 200));
    ASSERT_TRUE(h.FramesUntil([&] { return client.GetClientState() == Client_GameStarted; }, 200));
    EXPECT_EQ(client.m_bShowStats, 0);
    EXPECT_STREQ(client.m_gameOverText, "");
}
