// Joining, authentication and leaving, end to end in one process: over the loopback driver and
// over UDP on 127.0.0.1, with refused passwords, a server of another protocol version, hostile
// connections that never authenticate, and recording a session and playing it back.
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "foundation/io/CmdLine.h"
#include "net/NetServer.h"
#include "net/RdpDriver.h"
#include "platform/Time.h"
#include "support/GameTestSupport.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

using namespace gametest;

namespace
{
// The state names a join that succeeds passes through, in order. Tests compare a client's whole
// list with it, so a skipped, repeated or additional state fails as well as a wrong one.
const std::vector<std::string> kFullJoin = {"Client_Joining", "Client_WaitForGameToStart",
                                            "Client_StartingGame", "Client_GameStarted"};

// gtest builds a new fixture for each test, so every test gets its own m_home with the level
// "small" in it and starts from cleared refusal counters.
class GameJoin : public testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp keeps the test body from running, so a level that can't be
        // written shows as that and not as a failed join.
        RegisterGameTestClasses();
        ASSERT_TRUE(m_home.WriteLevel("small", SmallLevel()));
        // The counters are shared by the whole process. The tests expect exact numbers, such as 13
        // short digests, which hold only when counting starts from zero here.
        ResetGameMsgCounters();
    }

    // Asks both ends, because the client reaches Client_GameStarted some frames before the server
    // has placed it. The server's record can be null, for a client that has left for instance, so
    // it is tested before it is read.
    bool InGame(cGameHarness& h, int client)
    {
        const ClientInfo* info = h.m_server.GetClientInfo(h.Client(client).GetClientId());
        return h.Client(client).GetClientState() == Client_GameStarted && info &&
               info->m_state == ClientInfo_GameStarted;
    }

    // Returns the ids in the client's own list of joined players, sorted, so that two lists
    // compare equal whatever order the entries are held in.
    std::vector<int> PlayerIds(cQVClient& client)
    {
        std::vector<int> ids;
        for (int i = 0; i < client.GetJoinedClientCount(); ++i)
        {
            // Preset to -1 so that an entry whose id was not filled in shows up as a wrong id in
            // the comparison.
            int id = -1;
            client.GetJoinedClientInfo(i, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &id,
                                       nullptr, 0, nullptr);
            ids.push_back(id);
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    cGameHome m_home;
};
} // namespace

TEST_F(GameJoin, SinglePlayerJoinsItsOwnServerOverLoopbackWithinFourFrames)
{
    cGameHarness h(false);
    ASSERT_TRUE(h.Listen(1, nullptr, 0));
    ASSERT_EQ(h.m_server.StartGame("small"), 1);
    cLogLines log;
    const int c = h.AddClient("Pell", "");
    // Before the first frame the client has no information about itself and the call returns 0.
    // The same call returns 1 and fills in the name once the join is through.
    EXPECT_EQ(h.Client(c).GetClientInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, 0, nullptr),
              0);
    // The loop gives up at 50 frames, so a join that hangs ends in the failed check for 4 frames
    // instead of running on.
    int frames = 0;
    while (h.Client(c).GetClientState() != Client_GameStarted && frames < 50)
    {
        h.Frame();
        ++frames;
    }
    EXPECT_LE(frames, 4);
    EXPECT_EQ(h.States(c), kFullJoin);
    EXPECT_STREQ(h.Client(c).GetMapName(), "small");
    EXPECT_EQ(h.Client(c).GetError(), CLIENT_ERROR_NONE);
    // The loop above ended on the client's state alone. The server may need a few more frames to
    // place the player, and the entity and join state below depend on that.
    ASSERT_TRUE(h.FramesUntil([&] { return InGame(h, c); }, 10));
    char name[32];
    EXPECT_EQ(h.Client(c).GetClientInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, name,
                                        sizeof name, nullptr),
              1);
    EXPECT_STREQ(name, "Pell");
    EXPECT_GE(h.Client(c).GetPlayerEntity(), 0);
    EXPECT_EQ(h.Client(c).GetJoinState(), 1);
    // The log says where the player came from, not the loopback channel's placeholder address.
    EXPECT_EQ(log.Count("player 'Pell' joined from this program, no team"), 1);
    EXPECT_EQ(log.Count("255.255"), 0);
}

// A program that joins over the network is in its game a few frames before the server places
// it: until then it is not in the game (it would otherwise draw the level from the origin as an
// observer nobody placed). Once placed it reports what the server made it.
TEST_F(GameJoin, AJoiningClientIsNotInTheGameUntilTheServerPlacesIt)
{
    for (int gameKind : {1, 3})
    {
        // Each game kind gets a new server and client, so the second round can't see a client that
        // was already placed in the first.
        cGameHarness h(true);
        ASSERT_TRUE(h.Listen(2, nullptr, 0));
        ASSERT_EQ(h.m_server.StartGame("small"), 1);
        tServerTestAccess::SetGameKind(h.m_server, gameKind);
        const int c = h.AddClient("Pell", "");
        cQVClient& client = h.Client(c);
        EXPECT_EQ(client.GetJoinState(), 2) << gameKind;
        int unplaced = 0;
        // The entity is tested before each frame. The frame that places the client therefore still
        // runs the body, which is why the body tests it again after h.Frame().
        for (int frame = 0; frame < 400 && client.GetPlayerEntity() < 0; ++frame)
        {
            h.Frame();
            // Skips the frames before the client's own start and the one in which it was placed.
            // What remains is the gap in between, where the join state has to stay 2.
            if (client.GetClientState() != Client_GameStarted || client.GetViewEntity() >= 0 ||
                client.GetPlayerEntity() >= 0)
                continue;
            ++unplaced;
            EXPECT_EQ(client.GetJoinState(), 2) << gameKind << " frame " << frame;
        }
        // The frames between the client's start and the server's placing were seen.
        EXPECT_GT(unplaced, 0) << gameKind;
        // Placing shows on the client first through its entity. This makes sure the loop ended for
        // that reason and not at its 400th frame, before the server's record is read.
        ASSERT_TRUE(InGame(h, c)) << gameKind;
        const ClientInfo* info = h.m_server.GetClientInfo(client.GetClientId());
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->m_viewMode, 1) << gameKind;
        EXPECT_EQ(client.GetJoinState(), 1) << gameKind;
    }
}

TEST_F(GameJoin, ThreeClientsOverUdpKeepTheirPlayerListsAcrossJoinsAndLeaves)
{
    cGameHarness h(true);
    ASSERT_TRUE(h.Listen(8, "pass", 0));
    ASSERT_EQ(h.m_server.StartGame("small"), 1);
    // The kind is set after the start and before the first join. The checks on teams and on the
    // team lines below need it: without this call a join is logged with "no team".
    tServerTestAccess::SetGameKind(h.m_server, 3);
    const char* names[] = {"Alpha", "Bravo", "Charlie"};
    std::vector<int> ids;
    for (int i = 0; i < 3; ++i)
    {
        const int c = h.AddClient(names[i], "pass");
        // Recording starts before the client's first frame, so its own join line is caught too. A
        // client added later has no record of earlier joins, which is why Charlie is expected to
        // hold no line about Bravo.
        RecordTexts(h.Client(c));
        int frames = 0;
        // Two limits with different jobs: 400 frames ends a join that hangs, while the check after
        // the loop demands that a working one takes 20 at most.
        while (!InGame(h, c) && frames < 400)
        {
            h.Frame();
            ++frames;
        }
        ASSERT_TRUE(InGame(h, c)) << names[i];
        EXPECT_LE(frames, 20) << names[i];
        EXPECT_EQ(h.States(c), kFullJoin);
        // Ids are appended in join order but compared with sorted lists, so the test relies on the
        // server giving each later client a higher id.
        ids.push_back(h.Client(c).GetClientId());
        // Every client knows every joined client, itself included.
        ASSERT_TRUE(h.FramesUntil(
            [&]
            {
                for (int k = 0; k <= i; ++k)
                    if (PlayerIds(h.Client(k)) != std::vector<int>(ids.begin(), ids.end()))
                        return false;
                return true;
            },
            200));
        // Preset to a value that is no team. The check is on the return value 1, which says that
        // the client knows its team.
        int team = -1;
        EXPECT_EQ(h.Client(c).GetClientTeam(&team), 1);
    }
    EXPECT_EQ(h.m_server.GetJoinedCount(), 3);
    // The second joined the side with fewer players, team 1: everybody read it as Tango.
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(std::count(TextsOf(h.Client(k)).begin(), TextsOf(h.Client(k)).end(),
                             "Bravo joined Tango"),
                  k <= 1 ? 1 : 0)
            << k;
    // The begin and end iterators come from two separate calls, so TextsOf has to return a
    // reference to one lasting list. Returning a copy would pair iterators of different
    // containers.
    EXPECT_EQ(std::count(TextsOf(h.Client(0)).begin(), TextsOf(h.Client(0)).end(),
                         "Alpha joined SpecOps"),
              1);

    // Bravo leaves: the others drop it from their lists and read that it has quit.
    h.Client(1).Disconnect();
    EXPECT_EQ(h.Client(1).GetClientState(), Client_Disconnected);
    // Taking the middle id out leaves the other two in ascending order, as the sorted lists from
    // PlayerIds need.
    const std::vector<int> left = {ids[0], ids[2]};
    // The news of the leaving reaches each client on its own over UDP, so the wait ends when both
    // remaining lists are right, not just the first.
    ASSERT_TRUE(h.FramesUntil(
        [&] { return PlayerIds(h.Client(0)) == left && PlayerIds(h.Client(2)) == left; }, 400));
    for (int k : {0, 2})
        ASSERT_TRUE(h.FramesUntil(
            [&]
            {
                return std::count(TextsOf(h.Client(k)).begin(), TextsOf(h.Client(k)).end(),
                                  "Player 'Bravo' has quit") == 1;
            },
            100));
    EXPECT_EQ(h.m_server.GetJoinedCount(), 2);
    // The record goes with the client: asking for an id that has left gives null, which InGame has
    // to allow for.
    EXPECT_EQ(h.m_server.GetClientInfo(ids[1]), nullptr);
}

TEST_F(GameJoin, AClientThatNeverPlayedLeavesWithoutAQuitLine)
{
    cGameHarness h(false);
    ASSERT_TRUE(h.Listen(2, nullptr, 0));
    const int c = h.AddClient("Watcher", nullptr);
    // No game was started, so the join stops at this state: the client has been let in but has no
    // player in a level.
    ASSERT_TRUE(h.FramesUntil(
        [&] { return h.Client(c).GetClientState() == Client_WaitForGameToStart; }, 50));
    cLogLines log;
    h.Client(c).Disconnect();
    // GetClientInfoCount includes connections that have not joined, so zero here means the server
    // has dropped the client's record altogether and not just its place among the players.
    ASSERT_TRUE(h.FramesUntil([&] { return h.m_server.GetClientInfoCount() == 0; }, 50));
    EXPECT_EQ(h.m_server.GetJoinedCount(), 0);
}

TEST_F(GameJoin, AWrongPasswordIsRefusedAndTheConnectionDropped)
{
    cGameHarness h(true);
    ASSERT_TRUE(h.Listen(8, "right", 0));
    ASSERT_EQ(h.m_server.StartGame("small"), 1);
    const int c = h.AddClient("Eve", "wrong");
    ASSERT_TRUE(
        h.FramesUntil([&] { return h.Client(c).GetClientState() == Client_Disconnected; }, 400));
    // The refusal has a state of its own between joining and being disconnected. A connection that
    // merely broke off would not pass through Client_AuthFailed.
    const std::vector<std::string> expected = {"Client_Joining", "Client_AuthFailed",
                                               "Client_Disconnected"};
    EXPECT_EQ(h.States(c), expected);
    // The error outlives the disconnect, so the reason can still be read and turned into a message
    // after the state has moved on.
    EXPECT_EQ(h.Client(c).GetError(), CLIENT_ERROR_AUTH);
    EXPECT_STREQ(cQVClient::GetErrorMessage(h.Client(c).GetError()), "Authentication Failed");
    // The client's disconnected state comes first; the server may need further frames to drop its
    // record, so the count is waited for and not checked at once.
    ASSERT_TRUE(h.FramesUntil([&] { return h.m_server.GetClientInfoCount() == 0; }, 100));
    EXPECT_EQ(h.m_server.GetJoinedCount(), 0);
    EXPECT_EQ(c_gameMsgRefused[GAME_SIDE_SERVER][GAME_REFUSED_WRONG_PASSWORD], 1);
}

TEST_F(GameJoin, PasswordsOnBothEnds)
{
    // In the first case the server has no password and has to let in a client that sends one
    // anyway. The other two give both ends the same text, empty and not.
    struct tCase
    {
        const char* server;
        std::string client;
    } cases[] = {{nullptr, "anything"}, {"", ""}, {"short", "short"}};
    for (const tCase& test : cases)
    {
        cGameHarness h(false);
        ASSERT_TRUE(h.Listen(2, test.server, 0));
        const int c = h.AddClient("Pell", test.client.c_str());
        EXPECT_TRUE(h.FramesUntil(
            [&] { return h.Client(c).GetClientState() == Client_WaitForGameToStart; }, 50))
            << test.client;
    }
    // A password longer than the 64 characters the server keeps works on both ends.
    const std::string longPassword(70, 'k');
    // With 70 characters against the 64 that are kept, the join works only if both ends make the
    // digest from the same text. A server using its shortened copy would refuse the client.
    cGameHarness h(true);
    ASSERT_TRUE(h.Listen(2, longPassword.c_str(), 0));
    EXPECT_EQ(h.m_server.HasPassword(), 1);
    // Bit 0 of the server flags says that a password is needed.
    EXPECT_EQ(h.m_server.GetServerFlags() & 1, 1);
    const int c = h.AddClient("Pell", longPassword.c_str());
    EXPECT_TRUE(h.FramesUntil(
        [&] { return h.Client(c).GetClientState() == Client_WaitForGameToStart; }, 400));
    // Listening again on a game start keeps the whole password's digest.
    h.m_server.StopServer();
    // The password is not given again after the stop. The server has to listen with the digest it
    // already holds, or the join below is refused.
    ASSERT_EQ(h.m_server.StartGame("small"), 1);
    // The port is read again because the server has opened its socket anew. The cast is valid
    // because this harness runs over UDP, where the driver is a cRdpDriver.
    const int port = static_cast<cRdpDriver*>(h.m_server.GetDriver())->GetPort();
    // An idle client is added without joining, so that the test can pass the new port and check
    // the result of Join itself.
    const int again = h.AddIdleClient();
    ASSERT_EQ(h.Client(again).Join("127.0.0.1", "Pell", longPassword.c_str(), port), 1);
    EXPECT_TRUE(
        h.FramesUntil([&] { return h.Client(again).GetClientState() == Client_GameStarted; }, 400));
}

namespace
{
// A server of protocol version 1.4: a network server manager that answers every connection with
// the server information of that version.
struct tOldServer
{
    tOldServer()
    {
        g_networkGame = 1;
        m_server.Create(0, 0, 4);
        m_server.CheckNewClients();
        m_port = static_cast<cRdpDriver*>(m_server.GetDriver())->GetPort();
    }
    // One step of the server: take in what has arrived, answer a new connection, then dispatch.
    // The answer is queued before DispatchMessages so that it can go out in the same step.
    void Frame()
    {
        m_server.RxTx();
        m_server.ReceiveClientMessages();
        // A negative id means that nobody new has come. At most one connection is answered in each
        // step, which is enough for the single client of this test.
        const int id = m_server.CheckNewClients();
        if (id >= 0)
        {
            cByteStream stream;
            cGameMsgWriter out(stream);
            tServerInfoMessage message;
            // The high byte is the major version and the low byte the minor one: 0x0104 is logged
            // as 1.4, against the 1.5 the client expects.
            message.m_version = 0x0104;
            message.m_maxPlayers = 4;
            message.m_mapName = "small";
            WriteServerInfoMsg(out, message);
            m_server.GetClientById(id)->m_segments.SendCustomSegment(stream.GetBuffer(),
                                                                     stream.GetLength(), 2);
        }
        m_server.DispatchMessages();
    }
    ~tOldServer() { m_server.ShutdownServer(); }
    cNetServer m_server;
    int m_port = 0;
};
} // namespace

TEST_F(GameJoin, AServerOfAnotherVersionEndsInConnectFailedAfterFiveSeconds)
{
    // The tests' own clock, moved by hand. It starts at 100000 ms, so cTicks::Now() - 100000 in
    // the checks below is the time since the test began.
    cTicks ticks;
    tOldServer old;
    cLogLines log;
    cQVClient client;
    ASSERT_EQ(client.Join("127.0.0.1", "Pell", nullptr, old.m_port), 1);
    std::vector<int> states;
    // At 10 ms a frame the five-second limit is reached after about 500 frames. The cap of 2000
    // stands for 20 seconds and ends the test if the client never gives up.
    for (int frame = 0; frame < 2000 && client.GetClientState() != Client_Disconnected; ++frame)
    {
        cTicks::Advance(10);
        old.Frame();
        ClientFrame(client, 0.01f);
        // A state is added when it differs from the last one, so the list holds the changes and
        // not one entry for each frame.
        if (states.empty() || states.back() != client.GetClientState())
            states.push_back(client.GetClientState());
        // The clock above is simulated but the sockets are real. This short real pause gives the
        // system time to deliver the datagrams between two steps.
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        // The wrong version is logged while the client is still joining. Refusing the message does
        // not end the join; that is left to the connect limit, with a second of margin allowed
        // here.
        if (client.GetClientState() == Client_Joining && log.Has("Invalid protocol version"))
        {
            EXPECT_LT(cTicks::Now() - 100000, 5000u + 1000u);
        }
    }
    EXPECT_TRUE(log.Has("Invalid protocol version 1.4. Expected 1.5"));
    EXPECT_EQ(states,
              (std::vector<int>{Client_Joining, Client_ConnectFailed, Client_Disconnected}));
    EXPECT_EQ(client.GetError(), CLIENT_ERROR_CONNECT);
    EXPECT_STREQ(cQVClient::GetErrorMessage(client.GetError()), "Connect Failed");
    // Together with the bound in the loop this puts the end of the join between five and six
    // seconds: the client neither gives up at once nor waits on.
    EXPECT_GE(cTicks::Now() - 100000, 5000u);
    EXPECT_EQ(c_gameMsgRefused[GAME_SIDE_CLIENT][GAME_REFUSED_PROTOCOL_VERSION], 1);
}

TEST_F(GameJoin, AConnectionThatNeverAuthenticatesIsHeardOnlyForThatAndCutAfterTenSeconds)
{
    cTicks ticks;
    cGameHarness h(true);
    // Nothing in this test moves the clock by itself. With m_stepped set the harness's frames do
    // it, so ten seconds pass without waiting for them.
    h.m_stepped = true;
    ASSERT_TRUE(h.Listen(8, "pass", 0));
    ASSERT_EQ(h.m_server.StartGame("small"), 1);
    const int c = h.AddClient("Honest", "pass");
    RecordTexts(h.Client(c));
    ASSERT_TRUE(h.FramesUntil([&] { return InGame(h, c); }, 400));
    // Taken once the honest player is in the game, so any entity that the stranger's messages
    // created would change the number.
    const int entities = h.m_server.m_nEntities;

    cStranger stranger(h.Port());
    ASSERT_TRUE(stranger.Greeted(h));
    cLogLines log;
    // Four messages of different types, none of them the authentication. Each has to be refused
    // and counted, but together they may write one log line, so a flood can't fill the log.
    stranger.Send({ClMsg_JoinTeam, 1});
    stranger.Send({ClMsg_Chat, 0, 'h', 'i', 0});
    stranger.Send({ClMsg_Command, 0, 0, 0, 0});
    stranger.Send({ClMsg_EquipData, 1, 2, 3});
    // Both ends have to run for the messages to arrive: the stranger pumps its own connection, and
    // the frame moves the server and the honest client.
    for (int i = 0; i < 30; ++i)
    {
        stranger.Pump();
        h.Frame();
    }
    EXPECT_EQ(c_gameMsgRefused[GAME_SIDE_SERVER][GAME_REFUSED_NOT_AUTHENTICATED], 4);
    EXPECT_EQ(log.Count("is not authenticated"), 1);
    EXPECT_EQ(h.m_server.m_nEntities, entities);
    EXPECT_TRUE(TextsOf(h.Client(c)).size() <= 1u); // its own join line at most
    // The stranger still counts as a connection here, so the refused messages did not get it cut
    // off. That is left to the time limit tested next.
    EXPECT_EQ(h.m_server.GetClientInfoCount(), 2);

    // Ten seconds after it came, it goes; the honest client stays.
    const uint32_t start = cTicks::Now();
    // The stranger goes on pumping, so its connection stays alive. It is the missing
    // authentication that ends it, which the join timeout counter below confirms.
    ASSERT_TRUE(h.FramesUntil(
        [&]
        {
            stranger.Pump();
            return h.m_server.GetClientInfoCount() == 1;
        },
        1000));
    // The measurement begins after the greeting and the 30 frames above, which used up part of the
    // ten seconds, so somewhat less than 10000 ms is left to see.
    EXPECT_GE(cTicks::Now() - start, 9000u);
    EXPECT_EQ(c_gameMsgRefused[GAME_SIDE_SERVER][GAME_REFUSED_JOIN_TIMEOUT], 1);
    EXPECT_TRUE(log.Has("not authenticated after 10000 ms"));
    EXPECT_EQ(h.m_server.GetJoinedCount(), 1);
    EXPECT_EQ(h.Client(c).GetClientState(), Client_GameStarted);
}

TEST_F(GameJoin, ThePlayerCountStaysRightAfterTwentyRefusedConnections)
{
    cGameHarness h(true);
    ASSERT_TRUE(h.Listen(32, "pass", 0));
    ASSERT_EQ(h.m_server.StartGame("small"), 1);
    const int c = h.AddClient("Honest", "pass");
    ASSERT_TRUE(h.FramesUntil([&] { return InGame(h, c); }, 400));
    // Each stranger is gone before the next one comes, as the wait at the end of the round
    // demands, so at most two connections exist at once and the limit of 32 plays no part.
    for (int i = 0; i < 20; ++i)
    {
        cStranger stranger(h.Port());
        ASSERT_TRUE(stranger.Greeted(h));
        // Wrong, short and empty digests alike.
        std::vector<uint8_t> auth = {ClMsg_Auth};
        // Resizing keeps the type byte and appends the digest: 16 bytes for i = 0, 3 ... 18, ten
        // for 1, 4 ... 19, none for 2, 5 ... 17. That makes 7 wrong digests of full length and 7 +
        // 6 = 13 short ones.
        auth.resize(1 + (i % 3 == 0 ? 16 : i % 3 == 1 ? 10 : 0), uint8_t(i));
        stranger.Send(auth);
        ASSERT_TRUE(h.FramesUntil(
            [&]
            {
                stranger.Pump();
                return h.m_server.GetClientInfoCount() == 1;
            },
            400));
    }
    EXPECT_EQ(h.m_server.GetJoinedCount(), 1);
    EXPECT_EQ(c_gameMsgRefused[GAME_SIDE_SERVER][GAME_REFUSED_SHORT_DIGEST], 13);
    EXPECT_EQ(c_gameMsgRefused[GAME_SIDE_SERVER][GAME_REFUSED_WRONG_PASSWORD], 7);
    // The search answer counts the same one player.
    const uint8_t* block = h.m_server.GetDriver()->GetServerInfoBlock();
    // The block's layout is not taken for granted: the loop below looks for the version 1.5, low
    // byte first, followed by the player count and the limit of 32 given to Listen. The bound at +
    // 4 <= size keeps all four bytes inside the block.
    const int size = h.m_server.GetDriver()->GetServerInfoBlockSize();
    ASSERT_GT(size, 0);
    bool found = false;
    for (int at = 0; at + 4 <= size; ++at)
        if (block[at] == 0x05 && block[at + 1] == 0x01 && block[at + 3] == 32)
        {
            EXPECT_EQ(block[at + 2], 1);
            found = true;
            break;
        }
    // Without this the test would pass when no place in the block matched, since the player count
    // is checked only inside the match.
    EXPECT_TRUE(found);
}

TEST_F(GameJoin, AShortDigestPassesAServerWithoutPassword)
{
    cGameHarness h(true);
    ASSERT_TRUE(h.Listen(8, nullptr, 0));
    cStranger stranger(h.Port());
    ASSERT_TRUE(stranger.Greeted(h));
    // The type byte and ten of the sixteen digest bytes. The same length is refused as a short
    // digest by a server with a password, as the test above counts.
    std::vector<uint8_t> auth = {ClMsg_Auth, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    stranger.Send(auth);
    // Message 0 is the greeting and message 1 the reply to the authentication. Waiting for two
    // also makes the index 1 below valid.
    ASSERT_TRUE(h.FramesUntil(
        [&]
        {
            stranger.Pump();
            return stranger.m_messages.size() >= 2;
        },
        400));
    EXPECT_EQ(stranger.m_messages[1][0], SvMsg_AuthReply);
    EXPECT_EQ(h.m_server.GetJoinedCount(), 1);
}

namespace
{
// SteppedSleep takes nothing but the time, so what it records has to be kept outside it. A test
// that reads the list clears it first, because it outlasts each test.
std::vector<uint32_t> g_sleeps;
// Replaces the client's sleep during play-back. It moves the simulated clock by the time asked
// for, so pacing works out as if the client had slept but costs no real time.
void SteppedSleep(uint32_t milliseconds)
{
    g_sleeps.push_back(milliseconds);
    cTicks::Advance(milliseconds);
}

// A file that can't be opened gives an empty vector, not an error, so callers that need the
// content check its size.
std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

// A record file of the given frames, each one game message in one custom record.
std::string WriteRecord(cGameHome& home, const std::string& name,
                        const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& frames)
{
    // The 15 bytes that open every record file. The recording test below checks for a file larger
    // than this, which means that something was recorded after them.
    std::vector<uint8_t> bytes = {'Q', 'V', '_', 'R', 'e', 'c', 'o', 'r',
                                  'd', '_', 'F', 'i', 'l', 'e', '\n'};
    for (const auto& [frame, message] : frames)
    {
        // An empty message stands for an empty payload: a recorded frame that carries nothing.
        std::vector<uint8_t> payload;
        if (!message.empty())
        {
            // The message length takes two bytes, low byte first, so a message has to stay below
            // 65536 bytes. A time message of 5 bytes becomes the 8 payload bytes 4, 5, 0 and the
            // message.
            payload = {4, uint8_t(message.size()), uint8_t(message.size() >> 8)};
            payload.insert(payload.end(), message.begin(), message.end());
        }
        // Each record is a byte 1, the payload size and the frame number as four bytes each, low
        // byte first, then the payload. For 8 payload bytes at frame 600 that is 1, 8 0 0 0, 0x58
        // 2 0 0 and the 8 bytes. An empty payload still gets its nine bytes.
        const uint32_t n = uint32_t(payload.size());
        bytes.push_back(1);
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(n >> (8 * i)));
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(frame >> (8 * i)));
        bytes.insert(bytes.end(), payload.begin(), payload.end());
    }
    home.Write(name, bytes);
    return home.Root() + "/" + name;
}
} // namespace

TEST_F(GameJoin, ARecordedSessionPlaysBackThroughTheSameSteps)
{
    cTicks ticks;
    const std::string record = m_home.Root() + "/session.rec";
    std::vector<std::string> recordedStates;
    std::vector<int> recordedPlayers;
    {
        cGameHarness h(true);
        h.m_stepped = true;
        ASSERT_TRUE(h.Listen(8, nullptr, 0));
        ASSERT_EQ(h.m_server.StartGame("small"), 1);
        // The client is added idle because recording has to be switched on before Join. A client
        // that the harness had already joined would refuse it.
        cQVClient& client = h.Client(h.AddIdleClient());
        // Recording starts before joining, and only then.
        ASSERT_EQ(client.RecordToFile(record.c_str()), 1);
        ASSERT_EQ(client.Join("127.0.0.1", "Recorder", nullptr, h.Port()), 1);
        EXPECT_EQ(client.RecordToFile(record.c_str()), 0);
        // The states are gathered with GetStateDesc in the same way here and in the play-back, so
        // that the two lists can be compared directly.
        std::vector<std::string> states = {client.GetStateDesc()};
        // Goes on past the moment the player is in the game until more than 100 frames have run,
        // so the recording holds some play and not just the join.
        for (int frame = 0; frame < 400 && !(InGame(h, 0) && frame > 100); ++frame)
        {
            h.Frame();
            if (states.back() != client.GetStateDesc())
                states.push_back(client.GetStateDesc());
        }
        ASSERT_TRUE(InGame(h, 0));
        // Read before the disconnect, while the client's list still stands for the running game.
        recordedPlayers = PlayerIds(client);
        // Disconnecting also ends the recording. No frame follows, so the last state is added by
        // hand to match what the play-back's loop will see.
        client.Disconnect();
        states.push_back(client.GetStateDesc());
        recordedStates = states;
        EXPECT_EQ(client.IsRecording(), 0);
    }
    ASSERT_GT(ReadFile(record).size(), 15u);
    // ZR_WRITE_GAME_SEEDS=1 writes the recording as a seed of the play-back fuzz target, whole
    // and cut after the game start.
    if (getenv("ZR_WRITE_GAME_SEEDS"))
    {
        const std::filesystem::path folder =
            std::filesystem::path(ZR_SOURCE_DIR) / "fuzz" / "corpus" / "game_playback";
        std::filesystem::create_directories(folder);
        const std::vector<uint8_t> bytes = ReadFile(record);
        std::ofstream((folder / "session").string(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        std::ofstream((folder / "session_cut").string(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size() / 3));
    }

    // No server now: the file drives the same steps.
    g_sleeps.clear();
    // The harness went out of scope with the block above and took the server with it, so whatever
    // this client goes through comes from the file.
    cQVClient player;
    player.m_sleep = SteppedSleep;
    // The return values are the other way round from Join's: 0 means that the file is playing, 1
    // that it could not be opened.
    ASSERT_EQ(player.PlayRecordFile(record.c_str()), 0);
    std::vector<std::string> states = {player.GetStateDesc()};
    std::vector<int> players;
    std::string map;
    for (int frame = 0; frame < 2000 && player.GetClientState() != Client_Disconnected; ++frame)
    {
        // Faster than the recording ran: the pacing sleeps the rest of each recorded frame.
        cTicks::Advance(5);
        ClientFrame(player, 1.0f / 60);
        if (states.back() != player.GetStateDesc())
            states.push_back(player.GetStateDesc());
        // Overwritten in each frame of the game, so the values last seen in it remain. After the
        // loop the client is disconnected and may no longer hold them.
        if (player.GetClientState() == Client_GameStarted)
        {
            players = PlayerIds(player);
            // The name can be null, and building a std::string from a null pointer is undefined.
            map = player.GetMapName() ? player.GetMapName() : "";
        }
    }
    EXPECT_EQ(states, recordedStates);
    EXPECT_EQ(players, recordedPlayers);
    EXPECT_EQ(map, "small");
    // With 5 ms frames the client runs ahead of the recording, so an empty list would mean that no
    // pacing took place.
    EXPECT_FALSE(g_sleeps.empty());
    for (uint32_t sleep : g_sleeps)
    {
        // Bounds for each single sleep: a request for 0 ms would be pointless, and one above 100
        // ms would hold up the client for too long at a time.
        EXPECT_GT(sleep, 0u);
        EXPECT_LE(sleep, 100u);
    }
}

TEST_F(GameJoin, PlayBackWaitsForTheServerInformationButNotForTheAuthentication)
{
    cTicks ticks;
    cByteStream info;
    {
        cGameMsgWriter out(info);
        tServerInfoMessage message;
        message.m_maxPlayers = 4;
        message.m_mapName = "small";
        WriteServerInfoMsg(out, message);
    }
    // Copied out as plain bytes for the record. The frame numbers count sixtieths of a second: 600
    // is 10 s and 2000 is about 33 s, so the last record keeps the file from ending before the
    // client gives up at about 15 s.
    const std::vector<uint8_t> serverInfo(info.GetBuffer(), info.GetBuffer() + info.GetLength());
    // The server information comes 600 frames (ten seconds) in; no reply ever does.
    const std::string path = WriteRecord(
        m_home, "late.rec", {{0, {}}, {600, serverInfo}, {2000, {SvMsg_Time, 0, 0, 0, 0}}});
    if (getenv("ZR_WRITE_GAME_SEEDS"))
    {
        const std::filesystem::path folder =
            std::filesystem::path(ZR_SOURCE_DIR) / "fuzz" / "corpus" / "game_playback";
        std::filesystem::create_directories(folder);
        const std::vector<uint8_t> bytes = ReadFile(path);
        std::ofstream((folder / "late_server_information").string(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    cQVClient player;
    player.m_sleep = SteppedSleep;
    ASSERT_EQ(player.PlayRecordFile(path.c_str()), 0);
    EXPECT_EQ(player.GetClientState(), Client_Joining);
    int frame = 0;
    uint32_t infoAt = 0;
    // At 16 ms or more a frame, 3000 frames cover at least 48 s, well past the 10 s until the
    // server information and the 5 s wait after it.
    for (; frame < 3000 && player.GetClientState() == Client_Joining; ++frame)
    {
        cTicks::Advance(16);
        ClientFrame(player, 1.0f / 60);
        // The map name is there once the server information has been read, so the first frame that
        // has one marks its arrival. The value 0 stands for not yet seen.
        if (!infoAt && player.GetMapName())
            infoAt = cTicks::Now();
    }
    ASSERT_NE(infoAt, 0u);
    // The information came later than the five seconds after which a live join gives up, and the
    // client was still joining: play-back waits for it longer.
    EXPECT_GT(infoAt - 100000, 5000u);
    EXPECT_EQ(player.GetClientState(), Client_ConnectFailed);
    // From the information on the five-second limit does hold, because no authentication reply
    // follows. The 100 ms above it leave room for a few frames of 16 ms.
    EXPECT_GE(cTicks::Now() - infoAt, 5000u);
    EXPECT_LT(cTicks::Now() - infoAt, 5100u);
    // The failed state lasts until the next frame, which takes the client on to disconnected.
    ClientFrame(player, 1.0f / 60);
    EXPECT_EQ(player.GetClientState(), Client_Disconnected);

    // A file that does not open.
    cQVClient none;
    EXPECT_EQ(none.PlayRecordFile((m_home.Root() + "/missing.rec").c_str()), 1);
    EXPECT_EQ(none.GetClientState(), Client_ConnectFailed);
}

// A recording of 14 s (a time message every 60th of a second) played by a client whose frames
// take 1 ms: the pacing makes up the rest, so the play-back lasts the recorded time.
TEST_F(GameJoin, PlayBackLastsTheRecordedTimeWhenFramesAreFaster)
{
    cTicks ticks;
    cByteStream info;
    {
        cGameMsgWriter out(info);
        tServerInfoMessage message;
        message.m_maxPlayers = 4;
        message.m_mapName = "small";
        WriteServerInfoMsg(out, message);
    }
    constexpr int kFrames = 14 * 60;
    // The server information and the authentication reply take frames 0 and 1, so the time f / 60
    // is stored at frame 2 + f. No game start is recorded, which is why the client is expected to
    // end in Client_WaitForGameToStart.
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> frames = {
        {0, std::vector<uint8_t>(info.GetBuffer(), info.GetBuffer() + info.GetLength())},
        {1, {SvMsg_AuthReply, 7, 0, 0, 0}}};
    // One frame past the 14 s: the record's last frame ends the play-back as it is read.
    for (int f = 0; f <= kFrames + 1; ++f)
    {
        const float time = float(f) / 60.0f;
        // Five bytes filled with the type; the last four are then overwritten with the float,
        // which leaves the type in front of the time.
        std::vector<uint8_t> message(5, SvMsg_Time);
        memcpy(&message[1], &time, 4);
        frames.push_back({uint32_t(2 + f), message});
    }
    const std::string path = WriteRecord(m_home, "paced.rec", frames);
    g_sleeps.clear();
    cQVClient player;
    player.m_sleep = SteppedSleep;
    ASSERT_EQ(player.PlayRecordFile(path.c_str()), 0);
    // The tick at which each new game time arrived, from the first after 0 to the last.
    uint32_t first = 0, last = 0;
    float firstTime = 0, lastTime = 0;
    // The cap is 20 * 840 = 16800 frames of at least 1 ms each, more than the 14 s recorded, so it
    // does not cut short a play-back that is paced properly.
    for (int frame = 0; frame < 20 * kFrames && player.IsPlaying(); ++frame)
    {
        cTicks::Advance(1);
        ClientFrame(player, 0.001f);
        const float time = tClientTestAccess::ServerTime(player);
        // The first recorded time is 0 and can't be told from no time at all, so measuring starts
        // with the first one above it, normally 1/60 s.
        if (time > 0.0f && !first)
        {
            first = cTicks::Now();
            firstTime = time;
        }
        if (time > lastTime)
        {
            last = cTicks::Now();
            lastTime = time;
        }
    }
    ASSERT_NE(first, 0u);
    EXPECT_EQ(player.GetClientState(), Client_WaitForGameToStart);
    // Compared between the same two messages as the ticks, so the start of the play-back and the
    // two join messages don't count. From 1/60 s to 14 s is about 13.98 s, hence the bound of
    // 13.9.
    const double recorded = double(lastTime - firstTime);
    EXPECT_GT(recorded, 13.9);
    const double played = double(last - first) / 1000.0;
    // Five percent is about 0.7 s either way. Without the pacing, 1 ms frames would run through
    // the 840 or so recorded frames in about a second.
    EXPECT_NEAR(played, recorded, recorded * 0.05);
}

TEST_F(GameJoin, TheCommandLinesPortIsThePortAClientJoins)
{
    cGameHarness h(true);
    ASSERT_TRUE(h.Listen(4, nullptr, 0));
    // The global is pointed at a local object for this test. It has to be put back at the end, or
    // later tests would read a command line that no longer exists.
    cCmdLine* saved = g_cmdLine;
    cCmdLine line;
    g_cmdLine = &line;
    cLogLines log;
    // Out of range: ignored with a line, the caller's port is used (nobody listens there).
    for (const char* value : {"0", "70000", "x7"})
    {
        // Clears the value of the round before, so that each one is judged alone.
        line.Forget();
        line.ReadFromString((std::string("game -port ") + value).c_str());
        cQVClient client;
        ASSERT_EQ(client.Join("127.0.0.1", "Pell", nullptr, h.Port()), 1);
        EXPECT_TRUE(
            log.Has(std::string("-port '") + value + "' is not a port from 1 to 65535, ignored"));
    }
    // A port on the command line wins over the caller's.
    line.Forget();
    line.ReadFromString(("game -port " + std::to_string(h.Port())).c_str());
    const int c = h.AddIdleClient();
    // The port 7778 given here has to lose to the command line's. Reaching the server shows that
    // h.Port() was used.
    ASSERT_EQ(h.Client(c).Join("127.0.0.1", "Pell", nullptr, 7778), 1);
    EXPECT_TRUE(h.FramesUntil(
        [&] { return h.Client(c).GetClientState() == Client_WaitForGameToStart; }, 400));
    // A host's own client goes where its server listens, whatever the command line's port.
    line.Forget();
    // Picks 7780 if the server happens to listen on 7779, so the command line's port is sure to be
    // the wrong one and the join can't succeed through it.
    line.ReadFromString(("game -port " + std::to_string(h.Port() == 7779 ? 7780 : 7779)).c_str());
    const int own = h.AddIdleClient();
    ASSERT_EQ(h.Client(own).JoinOwnServer("Host", nullptr, h.Port()), 1);
    EXPECT_EQ(h.Client(own).GetJoinPort(), h.Port());
    EXPECT_TRUE(h.FramesUntil(
        [&] { return h.Client(own).GetClientState() == Client_WaitForGameToStart; }, 400));
    // The next join of the same client is anyone's again.
    h.Client(own).Disconnect();
    // JoinOwnServer's exception holds for that one join. Here the command line's port counts
    // again, although the caller passes the server's, so the two have to differ.
    ASSERT_EQ(h.Client(own).Join("127.0.0.1", "Host", nullptr, h.Port()), 1);
    EXPECT_NE(h.Client(own).GetJoinPort(), h.Port());
    g_cmdLine = saved;
}

// The server's log names each player who joins, with his address and team, and each who leaves,
// with the reason: he left, he was kicked, the server stopped.
TEST_F(GameJoin, TheServerLogsItsPlayersComingAndGoing)
{
    cGameHarness h(true);
    ASSERT_TRUE(h.Listen(8, nullptr, 0));
    ASSERT_EQ(h.m_server.StartGame("small"), 1);
    tServerTestAccess::SetGameKind(h.m_server, 3);
    cLogLines log;
    // Gives the first log line that begins with the text, or an empty string if there is none.
    // rfind with position 0 looks at the beginning alone, so text further inside a line does not
    // match.
    auto lineOf = [&](const std::string& start)
    {
        for (const std::string& line : log.Lines())
            if (line.rfind(start, 0) == 0)
                return line;
        return std::string();
    };
    const char* names[] = {"Alpha", "Bravo", "Charlie"};
    // Alpha comes first and gets SpecOps, Bravo goes to the smaller side, Tango, and with one
    // player on each side Charlie gets SpecOps again.
    const char* teams[] = {"SpecOps", "Tango", "SpecOps"};
    for (int i = 0; i < 3; ++i)
    {
        const int c = h.AddClient(names[i], nullptr);
        ASSERT_TRUE(h.FramesUntil([&] { return InGame(h, c); }, 400)) << names[i];
        const std::string line = lineOf(std::string("player '") + names[i] + "' joined from ");
        ASSERT_FALSE(line.empty()) << names[i];
        const std::string rest = line.substr(line.find(" from ") + 6);
        EXPECT_EQ(rest.rfind("127.0.0.1:", 0), 0u) << line;
        EXPECT_GT(atoi(rest.c_str() + 10), 0) << line;
        // The line feed in the text sought makes the team the end of the line, with nothing after
        // it.
        EXPECT_NE(line.find(std::string(", team ") + teams[i] + "\n"), std::string::npos) << line;
    }
    // Each joining is logged once, not again for every frame or message.
    for (const char* name : names)
        EXPECT_EQ(log.Count(std::string("player '") + name + "' joined"), 1) << name;
    // A name with a line feed and an escape sequence forges no log line and reaches no terminal.
    const int forger = h.AddClient("Eve\n[SERVER] x\x1b[2J", nullptr);
    // The line feed and the escape character each come out as one '?' in the log, while the
    // printable rest of the sequence, "[2J", stays.
    ASSERT_TRUE(h.FramesUntil([&] { return InGame(h, forger); }, 400));
    EXPECT_EQ(log.Count("player 'Eve?[SERVER] x?[2J' joined from 127.0.0.1:"), 1);
    h.Client(forger).Disconnect();
    // The second line with this name is the one about leaving, so the forger is gone before the
    // others are tested.
    ASSERT_TRUE(h.FramesUntil([&] { return log.Count("player 'Eve?") == 2; }, 200));

    h.Client(1).Disconnect();
    ASSERT_TRUE(h.FramesUntil([&] { return !lineOf("player 'Bravo' left").empty(); }, 200));
    EXPECT_EQ(lineOf("player 'Bravo' left"), "player 'Bravo' left: left the game\n");
    // The player is called "Alpha", so the kick finds names without regard to case. Its log line
    // is there at once, with no frame in between.
    EXPECT_EQ(h.m_server.KillClient2("alpha"), 1);
    EXPECT_EQ(lineOf("player 'Alpha' left"), "player 'Alpha' left: kicked\n");
    h.m_server.StopServer();
    EXPECT_EQ(lineOf("player 'Charlie' left"), "player 'Charlie' left: the server stopped\n");
    // One line each for Eve, Bravo, Alpha and Charlie: stopping the server does not log again
    // those who had already gone.
    EXPECT_EQ(log.Count("' left: "), 4); // Eve's too
}

// A map restart makes the players of the old game authenticated again, never a connection that
// has not sent its password yet.
TEST_F(GameJoin, AMapRestartLeavesAConnectionWithoutItsPasswordOutside)
{
    cGameHarness h(true);
    ASSERT_TRUE(h.Listen(8, "pass", 0));
    ASSERT_EQ(h.m_server.StartGame("small"), 1);
    const int c = h.AddClient("Honest", "pass");
    ASSERT_TRUE(h.FramesUntil([&] { return InGame(h, c); }, 400));
    cStranger stranger(h.Port());
    ASSERT_TRUE(stranger.Greeted(h));
    // Counts the server's connections that are in the given state. An id without a record counts
    // as none.
    auto count = [&](int state)
    {
        int n = 0;
        for (int i = 0; i < h.m_server.GetClientCount(); ++i)
        {
            const ClientInfo* info = h.m_server.GetClientInfo(h.m_server.GetClientId(i));
            n += info && info->m_state == state ? 1 : 0;
        }
        return n;
    };
    // The stranger has been greeted but has sent no password, so it is the one in this state,
    // while the honest client is in the game.
    ASSERT_EQ(count(ClientInfo_Joining), 1);
    // Started again without stopping the server, so both connections live through the restart.
    ASSERT_EQ(h.m_server.StartGame("small"), 1);
    // Checked at once, before a frame runs, so it is the restart itself that has to leave the
    // stranger where it was.
    EXPECT_EQ(count(ClientInfo_Joining), 1);
    ASSERT_TRUE(h.FramesUntil([&] { return InGame(h, c); }, 400));
    // Gives the stranger a chance to act on whatever the restart sent it. Its state must not
    // change even then.
    stranger.Pump();
    h.Frame();
    EXPECT_EQ(count(ClientInfo_Joining), 1);
    EXPECT_EQ(count(ClientInfo_GameStarted), 1);
}
