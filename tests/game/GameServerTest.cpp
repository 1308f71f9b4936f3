// The game server: its states and texts, the size rule of its messages, its dispatcher, its frame
// in the fixed order, pausing, removal of entities, restarting a game, the angles it takes from a
// body's orientation, and that it is the server the entities reach.
#define GLM_ENABLE_EXPERIMENTAL
#include "entity/ObjEntity.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "game/GameFlags.h"
#include "menu/Profile.h"
#include "net/RdpDriver.h"
#include "objects/GameData.h"
#include "objects/character/Character.h"
#include "physics/PhysManager.h"
#include "physics/PhysObj.h"
#include "physics/PhysicsObject.h"
#include "platform/MsgBox.h"
#include "support/GameTestSupport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <glm/glm.hpp>
#include <glm/gtx/euler_angles.hpp>
#include <gtest/gtest.h>
#include <thread>

using namespace gametest;

namespace
{
// Handlers that count what the clients received, by type.
std::map<const cQVClient*, std::vector<int>> g_seen;

// Entries are keyed by the client's address and kept in arrival order, so tests can compare the
// whole list and catch duplicates as well as losses. SetUp clears the map because those addresses
// mean nothing once a harness is gone.
int Seen(cQVClient& client, int type)
{
    g_seen[&client].push_back(type);
    return cQVClient::PARSE_NEXT;
}
int SeenFree(cQVClient& c)
{
    return Seen(c, 99);
}
// SetMessageHandler puts this in place of the handler for the reset, so it has to do the reset's
// work itself: drop the client's objects and go back to waiting. Without that the client could not
// follow the server into the next game start.
int SeenReset(cQVClient& c)
{
    Seen(c, SvMsg_GameReset);
    c.DeleteAllObjects();
    c.SetState(Client_WaitForGameToStart);
    return cQVClient::PARSE_NEXT;
}
int SeenSnapshot(cQVClient& c)
{
    // The first value is read and dropped, then values are consumed up to the closing 0xFFFF. The
    // LastWhole test also ends the loop when the data runs out. The body has to be read because
    // parsing goes on in the same message after PARSE_NEXT.
    c.Reader().ReadU16(0xFFFF);
    while (c.Reader().ReadU16(0xFFFF) != 0xFFFF && c.Reader().LastWhole())
    {
    }
    return Seen(c, SvMsg_Snapshot);
}
int SeenRemoval(cQVClient& c)
{
    Seen(c, SvMsg_RemoveEntity);
    // The removed slot goes in as a second entry, offset by 1000 so that it cannot be mistaken for
    // a message type: slot 5 is recorded as SvMsg_RemoveEntity followed by 1005.
    g_seen[&c].push_back(1000 + c.Reader().ReadU16(0xFFFF));
    return cQVClient::PARSE_NEXT;
}

int g_serverSeen = 0;
void ServerSeen(cQVServer&, int, int)
{
    ++g_serverSeen;
}

// Returns an empty vector when the level file cannot be opened; the caller asserts that the text
// is not empty, so a missing file fails there and not in the parser.
std::vector<uint8_t> DemoLevelText()
{
    FILE* file = fopen(ZR_SOURCE_DIR "/tools/levelbuild/demo.lvl", "rb");
    std::vector<uint8_t> text;
    if (!file)
        return text;
    // An int, not a byte, because fgetc returns EOF outside the byte range; in a narrower type a
    // 0xFF byte could end the file early.
    int c;
    while ((c = fgetc(file)) != EOF)
        text.push_back(uint8_t(c));
    fclose(file);
    return text;
}

class GameServer : public testing::Test
{
protected:
    // The logs and counters are globals shared by the tests of this process, so each test starts
    // by emptying them. If the level cannot be written, the fatal assertion keeps the test body
    // from running.
    void SetUp() override
    {
        RegisterGameTestClasses();
        ASSERT_TRUE(m_home.WriteLevel("small", SmallLevel()));
        g_seen.clear();
        g_serverSeen = 0;
        UpdateLog().clear();
        ResetGameMsgCounters();
    }
    // Clears the flag here too, so that a test that stops halfway does not leave step recording on
    // for the next one.
    void TearDown() override { g_recordFrameSteps = false; }

    // One client in the game on the small level; its index.
    int StartWithClient(cGameHarness& h, const char* name = "Pell")
    {
        // Uses EXPECT throughout because googletest's fatal assertions only compile in functions
        // returning void. A failed start is therefore reported, but the calling test still
        // continues.
        EXPECT_TRUE(h.Listen(8, nullptr, 0));
        EXPECT_EQ(h.m_server.StartGame("small"), 1);
        const int c = h.AddClient(name, nullptr);
        // Waits for both ends, since the client's own state and the server's record of it change
        // separately. The record is looked up again on each try and may be null until the client
        // has connected. Index 0 is right only while this is the first client.
        EXPECT_TRUE(h.FramesUntil(
            [&]
            {
                const ClientInfo* info = h.m_server.GetClientInfo(h.m_server.GetClientId(0));
                return h.Client(c).GetClientState() == Client_GameStarted && info &&
                       info->m_state == ClientInfo_GameStarted;
            },
            200));
        return c;
    }

    cGameHome m_home;
};
} // namespace

TEST_F(GameServer, StateAndErrorTexts)
{
    // The state numbers have a gap: 2 lies between two valid server states and gets the fallback
    // text, the same text that unknown client states get.
    EXPECT_STREQ(cQVServer::GetServerStateDesc(0), "Server_NotStarted");
    EXPECT_STREQ(cQVServer::GetServerStateDesc(1), "Server_Listening");
    EXPECT_STREQ(cQVServer::GetServerStateDesc(2), "UnknownClientState");
    EXPECT_STREQ(cQVServer::GetServerStateDesc(3), "Server_GameStarted");
    EXPECT_STREQ(cQVServer::GetClientStateDesc(0), "ClientInfo_Joining");
    EXPECT_STREQ(cQVServer::GetClientStateDesc(3), "ClientInfo_GameStarted");
    EXPECT_STREQ(cQVServer::GetClientStateDesc(4), "UnknownClientState");
    const char* texts[] = {"No error", "Unable to load map", "Unable to create server",
                           "Unknown error", "Unknown error"};
    for (int code = 0; code < 5; ++code)
        EXPECT_STREQ(cQVServer::GetErrorMessage(code), texts[code]) << code;
    // A server that never listened must already answer these queries, so the values below are the
    // constructor's defaults.
    cQVServer server;
    EXPECT_EQ(server.GetState(), Server_NotStarted);
    EXPECT_STREQ(server.GetMapName(), "none");
    EXPECT_EQ(server.GetMaxPlayers(), 32);
    EXPECT_EQ(server.GetDifficulty(), 2);
    EXPECT_EQ(server.GetServerGameRulesType(), 255);
    EXPECT_EQ(server.CanOpenMenus(), 1);
    // SetError both stores the code and returns its text, which is why one call is checked in two
    // ways.
    EXPECT_STREQ(server.SetError(2), "Unable to create server");
    EXPECT_EQ(server.GetError(), 2);
}

TEST_F(GameServer, ServerInformationMessageGoldenBytes)
{
    const std::vector<uint8_t> demo = DemoLevelText();
    ASSERT_FALSE(demo.empty());
    tLevelDescription description;
    std::string error;
    ASSERT_EQ(ParseLevelDescription(std::string(demo.begin(), demo.end()), description, error), 1)
        << error;
    ASSERT_TRUE(m_home.WriteLevel("demo", description));
    cGameHarness h(true);
    ASSERT_TRUE(h.Listen(8, "secret", 0x02));
    uint8_t block[64];
    // Gives the bytes 0x80 to 0xBF, all different and none zero, so a block that is shifted, cut
    // short or treated as a string would show in the comparison.
    for (int i = 0; i < 64; ++i)
        block[i] = uint8_t(0x80 | i);
    h.m_server.SetRestrictions(block);
    ASSERT_EQ(h.m_server.StartGame("demo"), 1);
    const int c = h.AddClient("Pell", "secret");
    ASSERT_TRUE(
        h.FramesUntil([&] { return h.Client(c).GetClientState() == Client_GameStarted; }, 400));
    EXPECT_EQ(h.m_server.GetJoinedCount(), 1);

    cStranger stranger(h.Port());
    ASSERT_TRUE(stranger.Greeted(h));
    // Rules type 0: the demo level's rules entity makes it a "kill all tangos" mission.
    std::vector<uint8_t> expected = {1, 0x05, 0x01, 8, 1, 0x03, 0, 'd', 'e', 'm', 'o', 0};
    // The expected message is the 12 bytes above followed by the 64 of the block, 76 in all. Whole
    // vectors are compared, so a missing or extra byte fails as well as a wrong one.
    expected.insert(expected.end(), block, block + 64);
    EXPECT_EQ(stranger.m_messages[0], expected);
}

TEST_F(GameServer, EndMessageSizeLimitAndPastJoiningSends)
{
    cGameHarness h(true);
    ASSERT_TRUE(h.Listen(8, nullptr, 0));
    const int a = h.AddClient("A", nullptr);
    const int b = h.AddClient("B", nullptr);
    ASSERT_TRUE(h.FramesUntil(
        [&]
        {
            return h.Client(a).GetClientState() == Client_WaitForGameToStart &&
                   h.Client(b).GetClientState() == Client_WaitForGameToStart;
        },
        400));
    cStranger stranger(h.Port());
    ASSERT_TRUE(stranger.Greeted(h));
    // The stranger counts among the three although it never gets past joining; that makes it the
    // client the message has to skip.
    ASSERT_EQ(h.m_server.GetClientInfoCount(), 3);
    h.Client(a).SetMessageHandler(99, cQVClient::Entry<SeenFree>);
    h.Client(b).SetMessageHandler(99, cQVClient::Entry<SeenFree>);

    // Every client but the one still joining receives it.
    h.m_server.StartMessage(0);
    // 0x7FFF is 32767 bytes, the largest size that EndMessage takes here; one byte more is refused
    // further down.
    std::vector<uint8_t> big(0x7FFF, 0);
    big[0] = 99;
    h.m_server.GetMessageStream().Write(big.data(), int(big.size()));
    EXPECT_EQ(h.m_server.EndMessage(-1, kGameMsgReliable, 1), 1);
    // Taken before the stranger is pumped again, so a copy of the message sent to it by mistake
    // would raise the count.
    const size_t before = stranger.m_messages.size();
    for (int i = 0; i < 100 && (g_seen[&h.Client(a)].empty() || g_seen[&h.Client(b)].empty()); ++i)
    {
        h.Frame();
        stranger.Pump();
    }
    // The loop above stops as soon as both clients have the message. These extra frames leave time
    // for a second copy, or one for the stranger, to arrive before the lists are compared.
    for (int i = 0; i < 20; ++i)
    {
        h.Frame();
        stranger.Pump();
    }
    EXPECT_EQ(g_seen[&h.Client(a)], std::vector<int>{99});
    EXPECT_EQ(g_seen[&h.Client(b)], std::vector<int>{99});
    EXPECT_EQ(stranger.m_messages.size(), before);

    // 0x8000 bytes: refused with the size error and the assertion, nothing sent.
    cLogLines log;
    // The refused send raises an assertion; with the automatic policy it is answered without
    // waiting for a user. The default policy is put back straight after the call.
    SetMessageBoxPolicy(MSGBOX_POLICY_AUTO, 1);
    // No StartMessage comes first: the stream still holds the 32767 bytes of the message just
    // sent, and this single byte brings it to 32768.
    h.m_server.GetMessageStream().Write(big.data(), 1);
    ASSERT_EQ(h.m_server.GetMessageStream().GetLength(), 0x8000);
    EXPECT_EQ(h.m_server.EndMessage(-1, kGameMsgReliable, 1), 0);
    SetMessageBoxPolicy(MSGBOX_POLICY_DEFAULT, -1);
    EXPECT_TRUE(log.Has("Server::EndMessage Invalid stream size 32768. Must be at most 32768"));
    EXPECT_TRUE(log.Has("ASSERTION FAILED"));
    for (int i = 0; i < 20; ++i)
        h.Frame();
    EXPECT_EQ(g_seen[&h.Client(a)].size(), 1u);
}

TEST_F(GameServer, DispatcherTakesOneMessagePerCustomMessage)
{
    cGameHarness h(false);
    const int c = StartWithClient(h);
    ASSERT_GE(c, 0);
    h.m_server.SetMessageHandler(99, ServerSeen);
    const int id = h.m_server.GetClientId(0);
    cLogLines log;
    // Two messages back to back: the second is never looked at.
    FeedServer(h.m_server, id, {99, 99});
    // An empty message has no type byte to read and is reported as code 255. It counts as unknown
    // just like type 200, which has no handler, and so the counter ends at 2.
    FeedServer(h.m_server, id, {});
    FeedServer(h.m_server, id, {200, 1, 2});
    // One call works through all three queued messages, and an unknown type in one does not stop
    // it from reaching the next.
    h.m_server.CheckAndParseClientMessage(0);
    EXPECT_EQ(g_serverSeen, 1);
    EXPECT_TRUE(log.Has("CheckAndParseClientMessage: invalid message code 255"));
    EXPECT_TRUE(log.Has("CheckAndParseClientMessage: invalid message code 200"));
    EXPECT_EQ(c_gameMsgUnknownId[GAME_SIDE_SERVER], 2);
}

TEST_F(GameServer, ANewConnectionDelaysParsingToTheNextFrame)
{
    cGameHarness h(true);
    StartWithClient(h);
    h.m_server.SetMessageHandler(99, ServerSeen);
    const int id = h.m_server.GetClientId(0);
    // Each frame the client has one message waiting; the frame that accepts the stranger parses
    // none, the next one both.
    cStranger stranger(h.Port());
    int acceptedAt = -1;
    std::vector<int> parsed;
    // Runs until one frame past the one that accepted the stranger, or gives up after 400. If
    // frame 7 accepts, frames 0 to 6 parse one message each, frame 7 parses none and frame 8
    // parses two: the one held back and its own.
    for (int frame = 0; frame < 400 && (acceptedAt < 0 || frame <= acceptedAt + 1); ++frame)
    {
        stranger.Pump();
        // The stranger connects through a real port, so the loop gives its traffic some real time
        // between frames.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        FeedServer(h.m_server, id, {99});
        // Both counts are taken just before Update, so the differences belong to this frame alone.
        const int count = h.m_server.GetClientInfoCount();
        const int seen = g_serverSeen;
        h.m_server.Update(1.0f / 60);
        parsed.push_back(g_serverSeen - seen);
        if (acceptedAt < 0 && h.m_server.GetClientInfoCount() == count + 1)
            acceptedAt = frame;
    }
    ASSERT_GE(acceptedAt, 0);
    for (int frame = 0; frame < acceptedAt; ++frame)
        EXPECT_EQ(parsed[size_t(frame)], 1) << frame;
    EXPECT_EQ(parsed[size_t(acceptedAt)], 0);
    EXPECT_EQ(parsed[size_t(acceptedAt) + 1], 2);
}

namespace
{
// Writes into the same log as the test entities, so the position of "physics" among their lines
// shows when the step ran. The real step still runs afterwards. m_steps counts the steps
// separately and survives clearing the log.
class cRecordingPhysics : public cPhysManager
{
public:
    cRecordingPhysics() : cPhysManager(400, 400) {}
    int Update(float frameTime) override
    {
        UpdateLog().push_back("physics");
        ++m_steps;
        return cPhysManager::Update(frameTime);
    }
    int m_steps = 0;
};

// The entity's m_id is used as its slot by the callers, so it must be read after AddEntity has
// placed it.
cObjEntity* AddServerEntity(cQVServer& server, const char* name)
{
    cObjEntity* entity = server.CreateEntity(name, 0);
    EXPECT_NE(entity, nullptr);
    EXPECT_GE(server.AddEntity(entity), 0);
    return entity;
}
} // namespace

TEST_F(GameServer, FrameStepsInTheirOrder)
{
    cGameHarness h(false);
    // This is a reference to the server's own pointer, so assigning to it installs the recorder.
    // The swap comes before the game starts, so that the level is started with the recorder
    // already in place.
    cPhysManager*& physics = tServerTestAccess::PhysManager(h.m_server);
    delete physics;
    auto* recording = new cRecordingPhysics;
    physics = recording;
    const int c = StartWithClient(h);
    h.Client(c).SetMessageHandler(SvMsg_RemoveEntity, cQVClient::Entry<SeenRemoval>);
    cObjEntity* first = AddServerEntity(h.m_server, "test_recorder");
    cObjEntity* removing = AddServerEntity(h.m_server, "test_self_removing");
    cObjEntity* last = AddServerEntity(h.m_server, "test_recorder");
    // Kept now because the entity removes itself during the frame, after which its pointer must
    // not be used.
    const int removingSlot = removing->m_id;
    // The frames that brought the client into the game have already logged physics steps; they
    // would spoil the exact comparison below.
    UpdateLog().clear();
    g_recordFrameSteps = true;
    h.m_server.Update(1.0f / 60);
    g_recordFrameSteps = false;
    const std::vector<std::string> expected = {"update " + std::to_string(first->m_id),
                                               "remove " + std::to_string(removingSlot),
                                               "update " + std::to_string(last->m_id), "physics"};
    EXPECT_EQ(UpdateLog(), expected);
    // Removed in its own frame and announced to the client in that frame's message.
    EXPECT_EQ(h.m_server.GetEntity(removingSlot), nullptr);
    // Runs the client only. Another server frame could send more and blur which frame announced
    // the removal.
    ClientFrame(h.Client(c), 1.0f / 60);
    EXPECT_EQ(g_seen[&h.Client(c)], (std::vector<int>{SvMsg_RemoveEntity, 1000 + removingSlot}));
}

TEST_F(GameServer, PauseStopsEntitiesPhysicsAndTimeButNotTheFrameMessage)
{
    cGameHarness h(false);
    cPhysManager*& physics = tServerTestAccess::PhysManager(h.m_server);
    delete physics;
    auto* recording = new cRecordingPhysics;
    physics = recording;
    const int c = StartWithClient(h);
    h.Client(c).SetMessageHandler(SvMsg_Snapshot, cQVClient::Entry<SeenSnapshot>);
    // A multiplayer game: its clients keep their snapshots while paused.
    tServerTestAccess::SetGameKind(h.m_server, 2);
    AddServerEntity(h.m_server, "test_recorder");
    h.Frame();
    // Compared later for exact equality, which is sound for a float here because a paused server
    // must not add anything to it.
    const float time = h.m_server.GetGameTime();
    const int steps = recording->m_steps;
    UpdateLog().clear();
    g_seen.clear();
    h.m_server.PauseGame(1);
    for (int i = 0; i < 5; ++i)
        h.Frame();
    EXPECT_EQ(h.m_server.GetGameTime(), time);
    EXPECT_EQ(recording->m_steps, steps);
    EXPECT_TRUE(UpdateLog().empty());
    // Five paused frames must give exactly five snapshots, one per frame.
    EXPECT_EQ(
        std::count(g_seen[&h.Client(c)].begin(), g_seen[&h.Client(c)].end(), int(SvMsg_Snapshot)),
        5);
    EXPECT_EQ(h.Client(c).IsPaused(), 1);
    h.m_server.PauseGame(0);
    h.Frame();
    EXPECT_GT(h.m_server.GetGameTime(), time);
    EXPECT_EQ(recording->m_steps, steps + 1);
    // The log now also holds a "physics" line, so only the lines with the "update " prefix are
    // counted: one entity, one frame.
    EXPECT_EQ(std::count_if(UpdateLog().begin(), UpdateLog().end(),
                            [](const std::string& line) { return line.rfind("update ", 0) == 0; }),
              1);
    EXPECT_EQ(h.Client(c).IsPaused(), 0);
}

TEST_F(GameServer, StartGameOnARunningGameResetsEveryClientFirst)
{
    cGameHarness h(false);
    const int c = StartWithClient(h);
    h.Client(c).SetMessageHandler(SvMsg_GameReset, cQVClient::Entry<SeenReset>);
    ASSERT_EQ(h.m_server.StartGame("small"), 1);
    EXPECT_EQ(h.m_server.GetState(), Server_GameStarted);
    const auto* info = h.m_server.GetClientInfo(h.m_server.GetClientId(0));
    ASSERT_NE(info, nullptr);
    // No frame has run since StartGame, so this is the server's view alone: it has already put the
    // client back to starting, before the client has read the reset.
    EXPECT_EQ(info->m_state, ClientInfo_GameStarting);
    ASSERT_TRUE(
        h.FramesUntil([&] { return h.Client(c).GetClientState() == Client_GameStarted; }, 100));
    EXPECT_EQ(g_seen[&h.Client(c)], std::vector<int>{SvMsg_GameReset});
    // The reset and the new game start came in one frame: the client loaded the level again.
    const auto& states = h.States(c);
    ASSERT_GE(states.size(), 2u);
    EXPECT_EQ(states[states.size() - 2], "Client_StartingGame");
    EXPECT_EQ(states.back(), "Client_GameStarted");
}

TEST_F(GameServer, AMapThatDoesNotLoadLeavesTheServerListening)
{
    cGameHarness h(false);
    ASSERT_TRUE(h.Listen(4, nullptr, 0));
    EXPECT_EQ(h.m_server.StartGame("nosuchmap"), 0);
    EXPECT_EQ(h.m_server.GetState(), Server_Listening);
    EXPECT_EQ(h.m_server.GetError(), SERVER_ERROR_MAP);
    EXPECT_STREQ(cQVServer::GetErrorMessage(h.m_server.GetError()), "Unable to load map");
    // A name the clients could not hold is refused the same way.
    EXPECT_EQ(h.m_server.StartGame(std::string(64, 'm').c_str()), 0);
    EXPECT_EQ(h.m_server.GetError(), SERVER_ERROR_MAP);
    // Without a listening server the start listens first.
    h.m_server.StopServer();
    EXPECT_EQ(h.m_server.GetState(), Server_NotStarted);
    EXPECT_EQ(h.m_server.StartGame("small"), 1);
    EXPECT_EQ(h.m_server.GetState(), Server_GameStarted);
    // The server was not started when StartGame was called, so a previous state of
    // Server_Listening proves that it passed through listening on the way.
    EXPECT_EQ(h.m_server.GetPrevState(), Server_Listening);
}

TEST_F(GameServer, BodyAnglesComeFromItsOrientation)
{
    cGameHarness h(false);
    // Angles in degrees, first about one axis, then combined. Pitch stays well inside plus or
    // minus 90, where yaw and roll would turn about the same axis and could not be told apart.
    struct tCase
    {
        float yaw, pitch, roll;
    } cases[] = {{30, 0, 0}, {-120, 0, 0}, {0, 25, 0}, {45, -30, 0}, {10, 20, 30}, {-150, 60, -75}};
    for (const tCase& c : cases)
    {
        cObjEntity* entity = h.m_server.CreateEntity("test_mirrored", 0);
        entity->m_properties = 0x0080;
        entity->m_physModel = SNEW cPhysicsObject();
        ASSERT_GE(h.m_server.AddEntity(entity), 0);
        const glm::mat4 r =
            glm::yawPitchRoll(glm::radians(c.yaw), glm::radians(c.pitch), glm::radians(c.roll));
        // Row vectors: the rows of our matrix are the columns of GLM's.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                entity->m_physModel->m_body->m_orientation.m[i][j] = r[i][j];
        entity->m_physModel->m_body->m_pos.Set(1, 2, 3);
        // Goes from orientation back to angles: yaw is expected in m_angle.y, pitch in x and roll
        // in z. For {45, -30, 0} that is x = -30, y = 45, z = 0.
        tServerTestAccess::CopyPhysicsToEntities(h.m_server);
        EXPECT_NEAR(entity->m_angle.y, c.yaw, 1e-3) << c.yaw << " " << c.pitch << " " << c.roll;
        EXPECT_NEAR(entity->m_angle.x, c.pitch, 1e-3) << c.yaw << " " << c.pitch << " " << c.roll;
        EXPECT_NEAR(entity->m_angle.z, c.roll, 1e-3) << c.yaw << " " << c.pitch << " " << c.roll;
        EXPECT_EQ(entity->m_pos.y, 2.0f);
        // Taken out before the next case, so that each copy handles only the body under test.
        h.m_server.RemoveEntity2(entity, 1);
    }
}

TEST_F(GameServer, DumpServerInfoListsTheClients)
{
    cGameHarness h(false);
    StartWithClient(h, "Dumped");
    // Capturing starts after the join, so lines logged while the client connected cannot satisfy
    // the checks.
    cLogLines log;
    EXPECT_EQ(h.m_server.DumpServerInfo(), 1);
    EXPECT_TRUE(log.Has("Server Information"));
    EXPECT_TRUE(log.Has("1 Clients connected. Server state is Server_GameStarted."));
    EXPECT_TRUE(log.Has("Current game name: none, Current map: small"));
    EXPECT_TRUE(log.Has("ClientState"));
    EXPECT_TRUE(log.Has("ClientInfo_GameStarted"));
    EXPECT_TRUE(log.Has("Dumped"));
}

TEST_F(GameServer, GameKindAndDifficultyComeFromTheFlagsTheProfileAndTheGameTable)
{
    cGameHarness h(false);
    ASSERT_TRUE(h.Listen(4, nullptr, 0));
    const int savedSingle = g_singlePlayer;
    // Single player: the current saved game's difficulty, 2 without a profile.
    g_singlePlayer = 1;
    ASSERT_EQ(h.m_server.StartGame("small"), 1);
    EXPECT_EQ(h.m_server.GetGameKind(), 1);
    EXPECT_EQ(h.m_server.GetDifficulty(), 2);
    cProfile profile;
    profile.CreateNewGame(nullptr);
    cProfileGame* saved = profile.GetCurrentGame();
    g_profile = &profile;
    // The profile stores 1, 2 and 4 for the levels 1, 2 and 3; 7 is none of these and falls back
    // to 2. Each StartGame reads the value again, so changing the saved game between starts is
    // enough.
    for (const auto& [difficulty, level] :
         std::vector<std::pair<int, int>>{{1, 1}, {2, 2}, {4, 3}, {7, 2}})
    {
        saved->difficulty = difficulty;
        ASSERT_EQ(h.m_server.StartGame("small"), 1);
        EXPECT_EQ(h.m_server.GetDifficulty(), level) << difficulty;
    }
    // The global points at a local profile, so it is cleared before that profile goes out of
    // scope.
    g_profile = nullptr;
    // Multiplayer: the chosen game's teams.
    g_singlePlayer = 0;
    ResetMPGameTypes();
    for (int index = 0; index < kMPGameTypeCount; ++index)
    {
        g_mpGameTypeIndex = index;
        ASSERT_EQ(h.m_server.StartGame("small"), 1);
        EXPECT_EQ(h.m_server.GetGameKind(), g_mpGameTypes[index].m_teamMode) << index;
    }
    ResetMPGameTypes();
    g_singlePlayer = savedSingle;
}

TEST_F(GameServer, ALevelChangeIsPolledAndAnsweredWithARestart)
{
    cGameHarness h(false);
    const int c = StartWithClient(h);
    cLogLines log;
    // Only records the request, with an autosave because of the 1; the new game does not start
    // until RestartGame, which also clears the request.
    h.m_server.RequestNewLevel("small", 1);
    EXPECT_TRUE(log.Has("autosaving profile data"));
    EXPECT_EQ(h.m_server.IsLevelChangeRequested(), 1);
    // A name of 64 characters is not taken over, so the restart still loads "small".
    h.m_server.RequestNewLevel(std::string(64, 'n').c_str(), 0);
    EXPECT_STREQ(h.m_server.GetMapName(), "small");
    EXPECT_EQ(h.m_server.RestartGame(), 1);
    EXPECT_EQ(h.m_server.IsLevelChangeRequested(), 0);
    EXPECT_TRUE(
        h.FramesUntil([&] { return h.Client(c).GetClientState() == Client_GameStarted; }, 50));
}

// A level won in a saved game writes the player's shots, hits, accuracy and hits taken into
// that level's record of the profile, beside the debriefing and the time.
TEST_F(GameServer, AWonLevelWritesThePlayersStatisticsIntoTheProfile)
{
    const int savedSingle = g_singlePlayer;
    g_singlePlayer = 1;
    cGameData* const savedData = g_gameData;
    cGameData data;
    tGameLevel level = {};
    // The level's name has to match the map being played, because that is how the result finds its
    // way to levels[0] of the saved game.
    snprintf(level.m_bsp, sizeof level.m_bsp, "%s", "small");
    data.m_levels.Add(level);
    g_gameData = &data;
    cProfile profile;
    profile.CreateNewGame(nullptr);
    cProfileGame* saved = profile.GetCurrentGame();
    g_profile = &profile;
    {
        // The harness lives in an inner block so that the server is destroyed while the profile
        // and game data globals still point to live objects.
        cGameHarness h(false);
        StartWithClient(h);
        const ClientInfo* info = h.m_server.GetClientInfo(h.m_server.GetClientId(0));
        ASSERT_NE(info, nullptr);
        // The cast gives null both for a missing entity and for one that is not a character, so
        // the one assertion below covers both.
        auto* player = dynamic_cast<cObjCharacter*>(h.m_server.GetEntity(info->m_playerEntity));
        ASSERT_NE(player, nullptr);
        player->m_nShotsFired = 10;
        player->m_nHits = 4;
        player->m_nHitsTaken = 3;
        h.m_server.RequestNewLevel("small", 1);
        // A reference into the profile, so the later check sees whatever the second request does
        // to the record.
        const tCharacterProgress& own = saved->levels[0].characters[0];
        EXPECT_EQ(own.shotsFired, 10);
        EXPECT_EQ(own.hits, 4);
        // Accuracy is a percentage: 4 hits out of 10 shots make 40.
        EXPECT_FLOAT_EQ(own.accuracy, 40.0f);
        EXPECT_EQ(own.hitsReceived, 3);
        EXPECT_EQ(saved->levels[0].resultCount, 1);
        // Without saving the progress the record stays as it was.
        player->m_nShotsFired = 20;
        h.m_server.RequestNewLevel("small", 0);
        EXPECT_EQ(own.shotsFired, 10);
    }
    g_profile = nullptr;
    g_gameData = savedData;
    g_singlePlayer = savedSingle;
}

namespace
{
std::vector<std::string> g_overs;
int OnOverSingle(cQVClient& c)
{
    g_overs.push_back("58:" + std::to_string(c.Reader().ReadU8(255)));
    return cQVClient::PARSE_NEXT;
}
// Serves two message types and records only the text, so the list tells the single-player message
// from the others but not those two from each other.
int OnOverText(cQVClient& c)
{
    char text[64];
    c.Reader().ReadString(text, sizeof text);
    g_overs.push_back(std::string("text:") + text);
    return cQVClient::PARSE_NEXT;
}
} // namespace

TEST_F(GameServer, GameOverPausesAndTellsEveryClient)
{
    cGameHarness h(false);
    const int c = StartWithClient(h);
    h.Client(c).SetMessageHandler(SvMsg_GameOverSinglePlayer, cQVClient::Entry<OnOverSingle>);
    h.Client(c).SetMessageHandler(SvMsg_GameOverNoTeam, cQVClient::Entry<OnOverText>);
    h.Client(c).SetMessageHandler(SvMsg_GameOverTeam, cQVClient::Entry<OnOverText>);
    g_overs.clear();
    // Four rounds leave only three entries, so one kind pauses the server without sending any of
    // the three messages.
    for (int kind : {1, 2, 3, 4})
    {
        tServerTestAccess::SetGameKind(h.m_server, kind);
        // GameOver leaves the server paused; without resuming here, the pause check would pass in
        // later rounds whatever GameOver did.
        h.m_server.PauseGame(0);
        h.m_server.GameOver(1);
        EXPECT_EQ(h.m_server.IsPaused(), 1);
        h.Frame();
    }
    EXPECT_EQ(g_overs, (std::vector<std::string>{"58:1", "text:Game Over", "text:Game Over"}));
}

// The entities talk to the server the game's global names and to no other: setting the global
// sets theirs; an entity finds the server that holds it through its manager, and a manager of
// another kind is no server.
TEST(GameServerGlobal, TheEntitiesServerIsTheGameServer)
{
    cQVServer* const saved = g_server;
    cQVServer first;
    cQVServer second;
    // Includes null and a return to the first server, so that clearing and setting again are
    // covered. The casts matter: the server has more than one base class, and a base pointer need
    // not equal the server's own address.
    for (cQVServer* server : {&first, &second, static_cast<cQVServer*>(nullptr), &first})
    {
        g_server = server;
        EXPECT_EQ(g_entityServer, static_cast<cEntityServer*>(server));
        EXPECT_EQ(static_cast<cQVServer*>(g_server), server);
    }
    // The global names the first server at this point, while the entity is put into the second.
    // EntityServerOf can therefore only give the right answer through the entity's manager.
    cObjEntity* held = second.CreateEntity("obj_explosion", 0);
    ASSERT_NE(held, nullptr);
    ASSERT_GE(second.AddEntity(held), 0);
    ASSERT_EQ(EntityServerOf(held), static_cast<cEntityServer*>(&second));
    EXPECT_EQ(EntityServerOf(held)->GetEntityManager(), static_cast<cObjManager*>(&second));
    cObjManager bare;
    cObjEntity* loose = bare.CreateEntity("obj_explosion", 0);
    ASSERT_NE(loose, nullptr);
    ASSERT_GE(bare.AddEntity(loose), 0);
    EXPECT_EQ(EntityServerOf(loose), nullptr);
    EXPECT_EQ(EntityServerOf(nullptr), nullptr);
    // The entities are deleted while their managers are still alive. The saved global goes back
    // before the local servers are destroyed, so it never points to a dead one.
    bare.DeleteAllObjects();
    second.DeleteAllObjects();
    g_server = saved;
}
