// Texts, chat, camera and pause between the server and its clients: chat kinds by team, team
// chat only to the team, departed senders, hostile lines kept as data, notices to one player and
// the camera and view entity.
#include "entity/ObjEntity.h"
#include "game/GameMessages.h"
#include "game/client/QVClient.h"
#include "game/server/QVServer.h"
#include "platform/Time.h"
#include "support/GameTestSupport.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

using namespace gametest;

namespace
{
// What each client's display received: kind and text, by client.
std::map<const cQVClient*, std::vector<std::pair<int, std::string>>> g_lines;
const cQVClient* g_current = nullptr;

void Receive(const char* text, int kind)
{
    g_lines[g_current].emplace_back(kind, text);
}

class ServerText : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterGameTestClasses();
        ASSERT_TRUE(m_home.WriteLevel("small", SmallLevel()));
        g_lines.clear();
        g_hudTextReceiver = Receive;
    }
    void TearDown() override { g_hudTextReceiver = nullptr; }

    // Frames of the server, then each client's frame with its lines noted as its own.
    void Frames(cGameHarness& h, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            h.m_server.Update(1.0f / 60.0f);
            for (auto& client : h.m_clients)
            {
                g_current = client.get();
                ClientFrame(*client, 1.0f / 60.0f);
            }
        }
        g_current = nullptr;
    }

    // n clients in a team game on the small level.
    void Start(cGameHarness& h, const std::vector<const char*>& names)
    {
        ASSERT_TRUE(h.Listen(8, nullptr, 0));
        ASSERT_EQ(h.m_server.StartGame("small"), 1);
        for (const char* name : names)
            h.AddClient(name, nullptr);
        ASSERT_TRUE(h.FramesUntil(
            [&]
            {
                for (auto& c : h.m_clients)
                    if (c->GetClientState() != Client_GameStarted)
                        return false;
                return true;
            },
            400));
        Frames(h, 5);
        g_lines.clear();
    }

    cGameHome m_home;
};
} // namespace

TEST_F(ServerText, ChatKindsTeamChatAndDepartedSenders)
{
    cGameHarness h(true);
    Start(h, {"Ann", "Bob", "Cid"});
    cQVServer& s = h.m_server;
    // The ids of Ann, Bob and Cid, as the harness added them.
    int ids[3];
    for (int i = 0; i < 3; ++i)
        ids[i] = h.Client(i).GetClientId();
    ASSERT_STREQ(s.GetClientInfo(ids[0])->m_name, "Ann");
    s.SetClientTeam(ids[0], TEAM_SPECOPS);
    s.SetClientTeam(ids[1], TEAM_TANGO);
    s.SetClientTeam(ids[2], TEAM_SPECOPS);
    const int ann = 0;
    h.Client(ann).SendChat("team plan", 2);
    Frames(h, 6);
    for (int i = 0; i < 3; ++i)
    {
        const auto& lines = g_lines[&h.Client(i)];
        const char* name = s.GetClientInfo(h.Client(i).GetClientId())->m_name;
        if (std::string(name) == "Bob")
            EXPECT_TRUE(lines.empty());
        else
        {
            ASSERT_EQ(lines.size(), 1u) << name;
            EXPECT_EQ(lines[0], (std::pair<int, std::string>(2, "[Ann] team plan")));
        }
    }

    // Chat to all: kinds by team; an observer's 5.
    g_lines.clear();
    s.SetClientTeam(ids[2], TEAM_OBSERVERS);
    s.SendTextMessage("hello", 1, ids[0]);
    s.SendTextMessage("hi", 1, ids[1]);
    s.SendTextMessage("look", 1, ids[2]);
    s.SendTextMessage("notice", 0, ids[2]);
    s.SendTextMessage("ignored", 3, ids[0]);
    EXPECT_EQ(s.SendTextMessage(nullptr, 1, ids[0]), 1);
    Frames(h, 6);
    const std::vector<std::pair<int, std::string>> all = {
        {3, "[Ann] hello"}, {4, "[Bob] hi"}, {5, "[Cid] look"}, {0, "notice"}};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(g_lines[&h.Client(i)], all) << i;

    // A sender that is gone: no name, kind 1 or 2, to everybody.
    g_lines.clear();
    s.SendTextMessage("ghost", 1, 999);
    s.SendTextMessage("ghost team", 2, 999);
    Frames(h, 6);
    const std::vector<std::pair<int, std::string>> ghost = {{1, "ghost"}, {2, "ghost team"}};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(g_lines[&h.Client(i)], ghost) << i;
}

TEST_F(ServerText, HostileLinesArriveCutAndAsData)
{
    cGameHarness h(false);
    Start(h, {"Pell"});
    cQVServer& s = h.m_server;
    const int id = s.GetClientId(0);
    ClientInfo* info = s.GetClientInfo(id);
    const std::string name64(63, 'N');
    snprintf(info->m_name, sizeof info->m_name, "%s", name64.c_str());
    const std::string hostile = std::string("%s%n\n\x1B") + std::string(300, 'x');
    h.Client(0).SendChat(hostile.c_str(), 1);
    h.Client(0).SendChat("%s%n", 0);
    Frames(h, 6);
    const auto& lines = g_lines[&h.Client(0)];
    ASSERT_EQ(lines.size(), 2u);
    // The client sends 255 characters; the server's line is cut at 255.
    const std::string line = "[" + name64 + "] " + hostile.substr(0, 255);
    EXPECT_EQ(lines[0].first, 1); // team 3 after the join
    EXPECT_EQ(lines[0].second, line.substr(0, 255));
    // Asked for as server text, it is his chat all the same.
    EXPECT_EQ(lines[1], (std::pair<int, std::string>(1, "[" + name64 + "] %s%n")));
}

// A player's line never passes for the server's word: sent as server text (mode 0), it shows
// with his name as chat to everybody, while the server's own announcement stays unnamed.
TEST_F(ServerText, AServerTextFromAPlayerShowsWithHisName)
{
    cGameHarness h(true);
    Start(h, {"Ann", "Mallory"});
    cQVServer& s = h.m_server;
    const int mallory =
        std::string(s.GetClientInfo(h.Client(0).GetClientId())->m_name) == "Mallory" ? 0 : 1;
    h.Client(mallory).SendChat("client 'Ann' was kicked by server", 0);
    Frames(h, 6);
    s.SendTextMessage("client 'Cid' was kicked by server", 0, -1);
    Frames(h, 6);
    const std::vector<std::pair<int, std::string>> expected = {
        {1, "[Mallory] client 'Ann' was kicked by server"},
        {0, "client 'Cid' was kicked by server"}};
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(g_lines[&h.Client(i)], expected) << i;
}

// One client's flood of chat or of team selections costs the others a few lines: five at once,
// then two a second (team selections three, then one a second); the rest is refused with one log
// line a flood, and a quiet spell lets the next flood be logged again.
TEST_F(ServerText, FloodsOfChatAndTeamSelectionsAreHeldToTheirRates)
{
    cGameHarness h(true);
    Start(h, {"Ann", "Flood"});
    cQVServer& s = h.m_server;
    const int flood =
        std::string(s.GetClientInfo(h.Client(0).GetClientId())->m_name) == "Flood" ? 0 : 1;
    const int ann = 1 - flood;
    cTicks ticks(GetTickCount());
    cLogLines log;
    auto chatLines = [&]
    {
        std::vector<std::string> lines;
        for (const auto& [kind, text] : g_lines[&h.Client(ann)])
            if (text.rfind("[Flood] ", 0) == 0)
                lines.push_back(text.substr(8));
        return lines;
    };
    auto flood100 = [&](int first)
    {
        for (int i = first; i < first + 100; ++i)
            h.Client(flood).SendChat(("line " + std::to_string(i)).c_str(), 1);
        Frames(h, 40);
    };
    flood100(0);
    EXPECT_EQ(chatLines(),
              (std::vector<std::string>{"line 0", "line 1", "line 2", "line 3", "line 4"}));
    EXPECT_EQ(log.Count("chats too often: line refused"), 1);
    cTicks::Advance(1000);
    flood100(100);
    EXPECT_EQ(chatLines().size(), 7u);
    EXPECT_EQ(chatLines().back(), "line 101");
    EXPECT_EQ(log.Count("chats too often: line refused"), 1);
    cTicks::Advance(10000);
    flood100(200);
    EXPECT_EQ(chatLines().size(), 12u);
    EXPECT_EQ(log.Count("chats too often: line refused"), 2);

    g_lines.clear();
    for (int i = 0; i < 50; ++i)
        h.Client(flood).SendClientSelectTeam(i % 2 ? TEAM_SPECOPS : TEAM_TANGO);
    Frames(h, 40);
    int joins = 0;
    for (const auto& [kind, text] : g_lines[&h.Client(ann)])
        joins += text.rfind("Flood joined ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(joins, 3);
    EXPECT_EQ(log.Count("selects teams too often: selection refused"), 1);
    EXPECT_EQ(s.GetClientInfo(h.Client(flood).GetClientId())->m_team, TEAM_TANGO);
}

// A client that does not keep up (here: does not run at all) is sent no more texts once its
// reliable queue holds kTextQueueBound of them, with one log line; the server holds no more for
// it, the player who keeps up gets every text, and the other's texts come again once it caught
// up.
TEST_F(ServerText, TheTextsQueuedForAClientThatDoesNotKeepUpAreBounded)
{
    cGameHarness h(true);
    Start(h, {"Ann", "Bob"});
    cQVServer& s = h.m_server;
    cTicks ticks(GetTickCount());
    cLogLines log;
    const int annId = h.Client(0).GetClientId();
    int sent = 0;
    for (int frame = 0; frame < 200; ++frame)
    {
        for (int i = 0; i < 5; ++i)
            s.SendTextMessage(("notice " + std::to_string(sent++)).c_str(), 0, -1);
        s.Update(1.0f / 60.0f);
        g_current = &h.Client(1);
        ClientFrame(h.Client(1), 1.0f / 60.0f);
        g_current = nullptr;
        ASSERT_LE(s.GetClientById(annId)->m_segments.Size(), cQVServer::kTextQueueBound + 16);
    }
    EXPECT_EQ(log.Count("client " + std::to_string(annId) + " is "), 1);
    EXPECT_EQ(log.Count("texts to it dropped"), 1);
    Frames(h, 60);
    EXPECT_EQ(g_lines[&h.Client(1)].size(), size_t(sent));
    const size_t caught = g_lines[&h.Client(0)].size();
    EXPECT_GE(caught, size_t(cQVServer::kTextQueueBound) - 16);
    EXPECT_LE(caught, size_t(cQVServer::kTextQueueBound));
    // Caught up: the next text reaches both.
    s.SendTextMessage("after", 0, -1);
    Frames(h, 6);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(g_lines[&h.Client(i)].back(), (std::pair<int, std::string>(0, "after"))) << i;
}

TEST_F(ServerText, NoticeToOnePlayerCameraAndViewEntity)
{
    cGameHarness h(false);
    Start(h, {"Pell"});
    cQVServer& s = h.m_server;
    ClientInfo* info = s.GetClientInfo(s.GetClientId(0));
    cObjEntity* body = s.GetEntity(info->m_playerEntity);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(s.SendTextMessage2Player(body, "picked up"), 1);
    EXPECT_EQ(s.SendTextMessage2Player(nullptr, "x"), 0);
    EXPECT_EQ(s.SendTextMessage2Player(body, nullptr), 0);
    cObjEntity* other = s.CreateEntity("test_mirrored", 0);
    EXPECT_EQ(s.SendTextMessage2Player(other, "nobody"), 1); // no slot: at once
    s.AddEntity(other);
    EXPECT_EQ(s.SendTextMessage2Player(other, "nobody"), 1); // nobody owns it
    // The camera's message joins the frame's broadcast; the client takes it from a frame.
    const int before = s.GetBroadcastStream().GetLength();
    s.SendCameraParams(129, 0.8f);
    const cByteStream& broadcast = s.GetBroadcastStream();
    ASSERT_EQ(broadcast.GetLength(), before + 6);
    const std::vector<uint8_t> camera(broadcast.GetBuffer() + before,
                                      broadcast.GetBuffer() + before + 6);
    EXPECT_EQ(camera[0], SvMsg_CameraParams);
    EXPECT_EQ(camera[1], 129);
    Frames(h, 4);
    FeedClient(h.Client(0), camera);
    ClientFrame(h.Client(0), 1.0f / 60.0f);
    ASSERT_EQ(g_lines[&h.Client(0)].size(), 1u);
    EXPECT_EQ(g_lines[&h.Client(0)][0], (std::pair<int, std::string>(0, "picked up")));
    EXPECT_EQ(h.Client(0).m_cameraEffect, 129);
    EXPECT_FLOAT_EQ(h.Client(0).m_cameraEffectLevel, 0.8f);

    s.SetViewEntity(other, 0);
    EXPECT_EQ(info->m_viewEntity, info->m_playerEntity);
    s.SetViewEntity(other, 1);
    EXPECT_EQ(info->m_viewEntity, other->m_id);
    s.EndCameraSession(body);
    EXPECT_EQ(info->m_viewEntity, other->m_id);
    s.EndCameraSession(other);
    EXPECT_EQ(info->m_viewEntity, info->m_playerEntity);
}

TEST_F(ServerText, PauseByteOtherThanOneMeansRunning)
{
    cGameHarness h(false);
    Start(h, {"Pell"});
    for (uint8_t byte : {1, 2, 0, 1, 255})
    {
        FeedClient(h.Client(0), {SvMsg_Pause, byte});
        ClientFrame(h.Client(0), 1.0f / 60.0f);
        EXPECT_EQ(h.Client(0).IsPaused(), byte == 1 ? 1 : 0) << int(byte);
    }
}
