// Joining across processes: the test program game_node as a dedicated server and as a client
// over UDP on 127.0.0.1, a session recorded by a client and played back without a server, and an
// independent peer in Python joining our server.
#include "support/GameTestSupport.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace gametest;

#ifdef ZR_GAME_NODE_PROGRAM
namespace
{
class GameProcess : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_home.WriteLevel("small", SmallLevel())); }

    // Starts a server node on a free port; the port, 0 when it did not come up.
    int StartServer(cNodeProcess& server, std::vector<std::string> extra)
    {
        std::vector<std::string> argv = {
            ZR_GAME_NODE_PROGRAM, "server",    "--port", "0", "--map", "small", "--data",
            m_home.Root(),        "--seconds", "30"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        if (!server.Start(argv))
            return 0;
        const std::string line = server.WaitFor("listening ", 60000);
        return line.empty() ? 0 : atoi(line.c_str() + 10);
    }

    std::vector<std::string> Client(int port, std::vector<std::string> extra, int* status)
    {
        cNodeProcess client;
        std::vector<std::string> argv = {
            ZR_GAME_NODE_PROGRAM, "client", "--connect",   "127.0.0.1", "--port",
            std::to_string(port), "--data", m_home.Root(), "--seconds", "20"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        EXPECT_TRUE(client.Start(argv));
        *status = client.Wait(30000);
        return client.Lines();
    }

    static std::vector<std::string> Only(const std::vector<std::string>& lines,
                                         const std::string& prefix)
    {
        std::vector<std::string> out;
        for (const std::string& line : lines)
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line.substr(prefix.size()));
        return out;
    }

    cGameHome m_home;
};

const std::vector<std::string> kJoinAndLeave = {"Client_Joining", "Client_WaitForGameToStart",
                                                "Client_StartingGame", "Client_GameStarted",
                                                "Client_Disconnected"};
} // namespace

TEST_F(GameProcess, ADedicatedServerAndAClientJoinOverUdp)
{
    cNodeProcess server;
    const int port = StartServer(server, {"--password", "sesame", "--max", "4"});
    ASSERT_GT(port, 0);
    int status = -1;
    const auto lines =
        Client(port, {"--name", "Remote", "--password", "sesame", "--leave-after", "30"}, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Only(lines, "state "), kJoinAndLeave);
    EXPECT_EQ(Only(lines, "map "), std::vector<std::string>{"small"});
    ASSERT_FALSE(Only(lines, "players ").empty());
    EXPECT_EQ(Only(lines, "players ").back(), "1:Remote");
    EXPECT_TRUE(Only(lines, "error ").empty());
    EXPECT_FALSE(server.WaitFor("client 1 gone", 5000).empty());
    const auto clientStates = Only(server.Lines(), "client 1 ");
    const std::vector<std::string> expected = {"ClientInfo_Joining", "ClientInfo_GameStarting",
                                               "ClientInfo_GameStarted", "gone"};
    EXPECT_EQ(clientStates, expected);
    EXPECT_EQ(Only(server.Lines(), "players ").back(), "0");
}

TEST_F(GameProcess, AWrongPasswordEndsInAuthenticationFailed)
{
    cNodeProcess server;
    const int port = StartServer(server, {"--password", "sesame"});
    ASSERT_GT(port, 0);
    int status = -1;
    const auto lines = Client(port, {"--name", "Eve", "--password", "guess"}, &status);
    EXPECT_EQ(status, 1);
    const std::vector<std::string> expected = {"Client_Joining", "Client_AuthFailed",
                                               "Client_Disconnected"};
    EXPECT_EQ(Only(lines, "state "), expected);
    EXPECT_EQ(Only(lines, "error "), std::vector<std::string>{"Authentication Failed"});
}

TEST_F(GameProcess, ARecordedSessionPlaysBackWithoutTheServer)
{
    const std::string record = m_home.Folder() + "/session.rec";
    std::vector<std::string> recorded;
    {
        cNodeProcess server;
        const int port = StartServer(server, {});
        ASSERT_GT(port, 0);
        int status = -1;
        recorded =
            Client(port, {"--name", "Taper", "--record", record, "--leave-after", "60"}, &status);
        EXPECT_EQ(status, 0);
    }
    EXPECT_EQ(Only(recorded, "state "), kJoinAndLeave);
    cNodeProcess player;
    ASSERT_TRUE(player.Start({ZR_GAME_NODE_PROGRAM, "client", "--play", record, "--data",
                              m_home.Root(), "--seconds", "20"}));
    EXPECT_EQ(player.Wait(30000), 0);
    const auto played = player.Lines();
    EXPECT_EQ(Only(played, "state "), kJoinAndLeave);
    EXPECT_EQ(Only(played, "map "), Only(recorded, "map "));
    ASSERT_FALSE(Only(played, "players ").empty());
    EXPECT_EQ(Only(played, "players ").back(), Only(recorded, "players ").back());
}

namespace
{
const char* Python()
{
    for (const char* path : {"/usr/bin/python3", "/usr/local/bin/python3"})
        if (access(path, X_OK) == 0)
            return path;
    return nullptr;
}
} // namespace

TEST_F(GameProcess, AnIndependentPeerJoinsOurServer)
{
    const char* python = Python();
    if (!python)
        GTEST_SKIP() << "python3 is not installed";
    cNodeProcess server;
    const int port =
        StartServer(server, {"--password", "opensesame", "--max", "6", "--flags", "2"});
    ASSERT_GT(port, 0);
    struct tCase
    {
        const char* mode;
        int status;
    } cases[] = {{"right", 0}, {"wrong", 0}, {"short", 0}};
    int joined = 0;
    for (const tCase& test : cases)
    {
        cNodeProcess peer;
        ASSERT_TRUE(peer.Start({python, ZR_GAME_PEER_SCRIPT, ZR_RDP_PEER_DIR, std::to_string(port),
                                test.mode, "opensesame", "Snake"}));
        EXPECT_EQ(peer.Wait(20000), test.status) << test.mode;
        const auto info = Only(peer.Lines(), "serverinfo ");
        ASSERT_EQ(info.size(), 1u) << test.mode;
        // What the peer read equals how the server was set up (rules type 32: the level has no
        // rules entity).
        EXPECT_EQ(info[0], "version=261 max=6 count=" + std::to_string(joined) +
                               " flags=3 type=32 map=small")
            << test.mode;
        if (std::string(test.mode) == "right")
        {
            ++joined;
            const auto auth = Only(peer.Lines(), "auth id=");
            ASSERT_EQ(auth.size(), 1u);
            EXPECT_GE(atoi(auth[0].c_str()), 1);
            EXPECT_EQ(Only(peer.Lines(), "joined id=" + auth[0] + " name=").size(), 1u);
        }
        else
        {
            EXPECT_EQ(Only(peer.Lines(), "auth id="), std::vector<std::string>{"-1"}) << test.mode;
            EXPECT_EQ(Only(peer.Lines(), "dropped").size(), 1u) << test.mode;
        }
    }
}

// A peer that floods the server with 2,000 team joins in one burst: the server takes one, plays
// on with its other player, and the flooder ends with one body.
TEST_F(GameProcess, AFloodOfTeamJoinsLeavesTheServerPlayingAndOneBodyForTheFlooder)
{
    const char* python = Python();
    if (!python)
        GTEST_SKIP() << "python3 is not installed";
    cNodeProcess server;
    const int port = StartServer(server, {"--password", "door", "--seconds", "9"});
    ASSERT_GT(port, 0);
    cNodeProcess calm;
    ASSERT_TRUE(calm.Start({ZR_GAME_NODE_PROGRAM, "client", "--connect", "127.0.0.1", "--port",
                            std::to_string(port), "--data", m_home.Root(), "--seconds", "20",
                            "--name", "Calm", "--password", "door", "--leave-after", "300"}));
    ASSERT_FALSE(calm.WaitFor("map ", 10000).empty());
    ASSERT_FALSE(server.WaitFor("bodies 1", 5000).empty());
    cNodeProcess peer;
    ASSERT_TRUE(peer.Start({python, ZR_GAME_PEER_SCRIPT, ZR_RDP_PEER_DIR, std::to_string(port),
                            "flood", "door", "Flood"}));
    EXPECT_EQ(peer.Wait(20000), 0);
    EXPECT_EQ(Only(peer.Lines(), "flooded").size(), 1u);
    EXPECT_EQ(calm.Wait(20000), 0);
    EXPECT_EQ(Only(calm.Lines(), "state "), kJoinAndLeave);
    EXPECT_EQ(server.Wait(20000), 0);
    const auto lines = server.Lines();
    EXPECT_TRUE(Only(lines, "SERVER ERROR").empty());
    // One body for each player at most, whatever the flood asked for.
    const auto bodies = Only(lines, "bodies ");
    ASSERT_FALSE(bodies.empty());
    for (const std::string& count : bodies)
        EXPECT_LE(atoi(count.c_str()), 2) << count;
    EXPECT_NE(std::find(bodies.begin(), bodies.end(), "2"), bodies.end());
}

namespace
{
// The resident memory of a running process in kilobytes; 0 when it cannot be read.
long ResidentKilobytes(int pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return atol(line.c_str() + 6);
    return 0;
}
} // namespace

// A hostile client floods the chat (near a thousand lines a second, thirty to a segment) while
// others play: when a player joins during the flood, the player who was there all along hears of
// it within a second (not behind thousands of the flood's lines), the players see a few of the
// flood's lines, and the server keeps no backlog of the rest (its memory stays within 5 MB of
// what it held when the flood began).
TEST_F(GameProcess, AChatFloodLagsNobodyElseAndDoesNotGrowTheServer)
{
    const char* python = Python();
    if (!python)
        GTEST_SKIP() << "python3 is not installed";
    cNodeProcess server;
    const int port = StartServer(server, {"--seconds", "90"});
    ASSERT_GT(port, 0);
    auto startClient = [&](cNodeProcess& node, const char* name)
    {
        return node.Start({ZR_GAME_NODE_PROGRAM, "client", "--connect", "127.0.0.1", "--port",
                           std::to_string(port), "--data", m_home.Root(), "--seconds", "90",
                           "--name", name, "--leave-after", "100000", "--join-team", "0"});
    };
    cNodeProcess early;
    ASSERT_TRUE(startClient(early, "Early"));
    ASSERT_FALSE(early.WaitFor("text Early joined", 30000).empty());

    cNodeProcess flood;
    ASSERT_TRUE(flood.Start(
        {python, ZR_GAME_PEER_SCRIPT, ZR_RDP_PEER_DIR, std::to_string(port), "chat", "", "Flood"}));
    ASSERT_FALSE(flood.WaitFor("flooding", 30000).empty());
    const long startKb = ResidentKilobytes(server.Pid());
    ASSERT_GT(startKb, 0);
    ASSERT_FALSE(flood.WaitFor("flooded 6000", 30000).empty());

    // A player joins during the flood; the player who was there all along hears of it at once,
    // not behind thousands of the flood's lines.
    cNodeProcess late;
    ASSERT_TRUE(startClient(late, "Late"));
    ASSERT_FALSE(late.WaitFor("text Late joined", 30000).empty());
    const auto lateHeard = std::chrono::steady_clock::now();
    ASSERT_FALSE(early.WaitFor("text Late joined", 30000).empty());
    const double earlyLag =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - lateHeard).count();
    EXPECT_LT(earlyLag, 1.0);

    ASSERT_FALSE(flood.WaitFor("flood over", 30000).empty());
    const long endKb = ResidentKilobytes(server.Pid());
    EXPECT_LT(endKb - startKb, 5 * 1024) << startKb << " kB before the flood";
    EXPECT_EQ(flood.Wait(10000), 0);
    early.Poll();
    const size_t seen = Only(early.Lines(), "text [Flood] ").size();
    EXPECT_GE(seen, 5u);
    EXPECT_LT(seen, 60u);
}

#endif
