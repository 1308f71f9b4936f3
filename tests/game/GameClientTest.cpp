// The game client: its dispatcher over whole server messages, the texts, the game start with its
// bounds and its checks of what a server may send, pausing, the player list, the server search
// and the bytes it sends when it authenticates and leaves.
#include "entity/ObjEntity.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "game/World.h"
#include "net/NetServer.h"
#include "net/RdpDriver.h"
#include "support/GameTestSupport.h"
#include "world/bsp/BspTree.h"
#include "world/light/LightEngine.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace gametest;

namespace
{
// Each entry is "label:bytes read", in the order the handlers ran. It is global because the
// handlers below are plain functions passed as template arguments and can capture nothing, so
// SetUp empties it between tests.
std::vector<std::string> g_handled;

// Shared body of the test handlers. It takes the payload off the client's reader, so that the
// dispatcher finds the next type byte right behind it, and logs the count really read, which would
// be below the one asked for if the message ended early.
int Record(cQVClient& c, const char* what, int bytes)
{
    std::vector<uint8_t> field(size_t(bytes > 0 ? bytes : 1));
    const int got = bytes > 0 ? c.Reader().ReadBytes(field.data(), bytes) : 0;
    g_handled.push_back(std::string(what) + ":" + std::to_string(got));
    return cQVClient::PARSE_NEXT;
}
// Three bytes, matching the 16-bit index and the 8-bit state the tests write after the type.
int OnLight(cQVClient& c)
{
    return Record(c, "36", 3);
}
int OnRemove(cQVClient& c)
{
    return Record(c, "35", 2);
}
int OnSound(cQVClient& c)
{
    return Record(c, "22", 2);
}
int OnClientData(cQVClient& c)
{
    return Record(c, "15", 1);
}
// Four bytes, for the two 16-bit values written after the snapshot type.
int OnSnapshot(cQVClient& c)
{
    return Record(c, "13", 4);
}

// The copy outlives the stream, so a message can be built in a local stream and handed on by
// value.
std::vector<uint8_t> Bytes(const cByteStream& stream)
{
    return std::vector<uint8_t>(stream.GetBuffer(), stream.GetBuffer() + stream.GetLength());
}

// A game-start message with an empty sound list.
std::vector<uint8_t> GameStart(const std::string& map, int modelCount, int lightBytes,
                               int brushCount, uint16_t firstBrush = 0)
{
    // The parts have to come in this order: the head, the 16-bit sound count (0 here), then the
    // tail with its light and brush blocks.
    cByteStream stream;
    cGameMsgWriter out(stream);
    WriteGameStartHead(out, map.c_str(), 2, 255, modelCount);
    out.WriteU16(0);
    // At least one element is kept, so data() points at real storage even when the block sent has
    // length 0.
    std::vector<uint8_t> lights(size_t(lightBytes > 0 ? lightBytes : 1), 0x11);
    // Brush indices run upward from firstBrush: with a count of 10240 and the default start they
    // are 0 to 10239.
    std::vector<uint16_t> brushes(size_t(brushCount > 0 ? brushCount : 1));
    for (int i = 0; i < brushCount; ++i)
        brushes[size_t(i)] = uint16_t(firstBrush + i);
    WriteGameStartTail(out, lights.data(), lightBytes, brushes.data(), brushCount, nullptr);
    return Bytes(stream);
}

// Common ground of the client tests. GoogleTest builds a new fixture for each test, so each gets
// its own m_home to write levels into, while the global counters and the handler log have to be
// reset by hand in SetUp.
class GameClient : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterGameTestClasses();
        ResetGameMsgCounters();
        g_handled.clear();
    }
    // The client handles one whole message as its frame would.
    int Parse(cQVClient& client, const std::vector<uint8_t>& message)
    {
        FeedClient(client, message);
        // The fed bytes must first be reported as one received message; ParseMessage then works on
        // that message, and its result goes back to the test.
        EXPECT_EQ(client.ReceiveMessage(), 1);
        return client.ParseMessage();
    }
    // The client reads a game start while waiting for one, then loads the level.
    void StartGame(cQVClient& client, const std::vector<uint8_t>& message)
    {
        // The state is forced, so a test can start a game without joining a server first. The
        // level loads in Update, one frame of 1/60 second, which runs only if parsing left the
        // client in Client_StartingGame; a message that led to any other state gets no frame.
        client.SetState(Client_WaitForGameToStart);
        Parse(client, message);
        if (client.GetClientState() == Client_StartingGame)
            client.Update(1.0 / 60);
    }
    cGameHome m_home;
};
} // namespace

// The position in each array is the numeric code, so the order of the entries is part of the
// check. The second half pins what a client reports before it has joined anything.
TEST_F(GameClient, StateAndErrorTexts)
{
    const char* states[] = {"Client_Joining",      "Client_WaitForGameToStart",
                            "Client_StartingGame", "Client_GameStarted",
                            "Client_Disconnected", "Client_ConnectFailed",
                            "Client_AuthFailed",   "Client_UnknownState"};
    for (int state = 0; state < 8; ++state)
        EXPECT_STREQ(cQVClient::GetStateDescOf(state), states[state]);
    const char* errors[] = {"No error",
                            "Disconnected",
                            "Authentication Failed",
                            "Connect Failed",
                            "Unable to load map",
                            "Unknown Error",
                            "Invalid Protocol Version",
                            "Client\\Server data mismatch",
                            "Unknown server name",
                            "Unknown error"};
    for (int code = 0; code < 10; ++code)
        EXPECT_STREQ(cQVClient::GetErrorMessage(code), errors[code]) << code;
    cQVClient client;
    // The values for "nothing known yet" differ by field: -1 for the id and the player limit, a
    // null map name, 0xFF for the rules type and 0 for flags and counts.
    EXPECT_EQ(client.GetClientState(), Client_Disconnected);
    EXPECT_EQ(client.GetClientId(), -1);
    EXPECT_EQ(client.GetMapName(), nullptr);
    EXPECT_EQ(client.GetMaxClients(), -1);
    EXPECT_EQ(client.GetGameFlags(), 0);
    EXPECT_EQ(client.GetGameRulesType(), 0xFF);
    EXPECT_EQ(client.GetJoinedClientCount(), 0);
    tLanServerInfo info;
    // Index 0 of an empty server list already lies past its end and is answered with 0.
    EXPECT_EQ(client.GetFoundServerInfo(0, &info), 0);
}

// Packs many small messages into one buffer and checks that dispatching stays aligned to the end.
// Five types get recording handlers; the time and view entity messages keep the client's own, and
// their effects are read from the client afterwards.
TEST_F(GameClient, APerFrameMessageIsHandledWholeAndInOrder)
{
    cQVClient client;
    client.SetMessageHandler(SvMsg_LightState, cQVClient::Entry<OnLight>);
    client.SetMessageHandler(SvMsg_RemoveEntity, cQVClient::Entry<OnRemove>);
    client.SetMessageHandler(SvMsg_StopSound, cQVClient::Entry<OnSound>);
    client.SetMessageHandler(SvMsg_ClientData, cQVClient::Entry<OnClientData>);
    client.SetMessageHandler(SvMsg_Snapshot, cQVClient::Entry<OnSnapshot>);
    // Set beforehand so that the 0 checked at the end has to come from handling this message.
    client.m_bGameOver = 1;
    cByteStream stream;
    cGameMsgWriter out(stream);
    std::vector<std::string> expected;
    // Twenty rounds over four kinds give five of each. The time messages fall on i = 0, 4, 8, 12
    // and 16 and add nothing to the expected log, since no recording handler is set for them.
    for (int i = 0; i < 20; ++i)
        switch (i % 4)
        {
        case 0:
            WriteTimeMsg(out, float(i));
            break;
        case 1:
            out.WriteU8(SvMsg_LightState);
            out.WriteU16(uint16_t(i));
            out.WriteU8(1);
            expected.push_back("36:3");
            break;
        case 2:
            WriteRemoveEntityMsg(out, uint16_t(i));
            expected.push_back("35:2");
            break;
        default:
            out.WriteU8(SvMsg_StopSound);
            out.WriteU16(uint16_t(i));
            expected.push_back("22:2");
            break;
        }
    out.WriteU8(SvMsg_ClientData);
    out.WriteU8(0);
    WriteEntitySlotMsg(out, SvMsg_ViewEntity, 12);
    out.WriteU8(SvMsg_Snapshot);
    out.WriteU16(7);
    out.WriteU16(0xFFFF);
    expected.push_back("15:1");
    expected.push_back("13:4");
    EXPECT_EQ(Parse(client, Bytes(stream)), 1);
    EXPECT_EQ(g_handled, expected);
    EXPECT_EQ(client.GetViewEntity(), 12);
    // The last time written is 16 and the one before it 12, hence an interval of 4.
    EXPECT_EQ(client.GetServerGameTime(), 16.0f);
    EXPECT_EQ(client.m_serverTimeInterval, 4.0f);
    EXPECT_EQ(client.m_bGameOver, 0);
    // A handler that read too few bytes would leave the rest to be taken as message types, so zero
    // unknown types shows that the lengths matched.
    EXPECT_EQ(c_gameMsgUnknownId[GAME_SIDE_CLIENT], 0);
}

// Covers the dispatcher's ways through awkward input: types nobody handles, a message whose
// payload must be consumed although it has no visible effect, and messages that end before their
// field does.
TEST_F(GameClient, TypesWithoutHandlersAreSkippedOneByteAtATime)
{
    cQVClient client;
    client.SetMessageHandler(SvMsg_LightState, cQVClient::Entry<OnLight>);
    // 90 and 91 have no handler: each byte is taken as a type in turn.
    EXPECT_EQ(Parse(client, {90, 91, SvMsg_LightState, 1, 0, 1}), 1);
    EXPECT_EQ(c_gameMsgUnknownId[GAME_SIDE_CLIENT], 2);
    EXPECT_EQ(g_handled, std::vector<std::string>{"36:3"});
    // Message 28 takes its cache index with it: indices 5, 7 and 100 start nothing.
    client.SetState(Client_WaitForGameToStart);
    for (uint16_t index : {5, 7, 100})
    {
        // The index goes low byte first, with a join state message right behind it. If the index
        // were left unread, its bytes would be taken as types; reading join state 1 and an
        // unchanged unknown count show that parsing resumed in the right place.
        const std::vector<uint8_t> message = {SvMsg_ReleaseSound, uint8_t(index), 0,
                                              SvMsg_JoinState, 1};
        EXPECT_EQ(Parse(client, message), 1);
        EXPECT_EQ(client.GetClientState(), Client_WaitForGameToStart) << index;
        EXPECT_EQ(client.GetError(), CLIENT_ERROR_NONE) << index;
        EXPECT_EQ(client.GetJoinState(), 1);
    }
    EXPECT_EQ(c_gameMsgUnknownId[GAME_SIDE_CLIENT], 2);
    // A short field reads as its default.
    EXPECT_EQ(Parse(client, {SvMsg_JoinState}), 1);
    // The type byte stands alone here, so the join state becomes 0xFF and does not keep the 1 from
    // the loop above.
    EXPECT_EQ(client.GetJoinState(), 0xFF);
    // Two bytes are too few for this field: the result is the default -1, not a value made of the
    // bytes that did arrive.
    EXPECT_EQ(Parse(client, {SvMsg_PlayerEntity, 1, 2}), 1);
    EXPECT_EQ(client.GetPlayerEntity(), -1);
    // One for the join state and one for the player entity: each cut message counts once.
    EXPECT_EQ(c_gameMsgShort[GAME_SIDE_CLIENT], 2);
}

// Four joins leave two records. The second join for id 2 does not replace the first name, and id 0
// is not listed, so the list holds ids 2 and 5 in the order they arrived.
TEST_F(GameClient, ThePlayerListFollowsJoinsAndLeaves)
{
    cQVClient client;
    cByteStream stream;
    cGameMsgWriter out(stream);
    WriteClientJoinedMsg(out, 2, "Other");
    WriteClientJoinedMsg(out, 2, "Again");
    WriteClientJoinedMsg(out, 0, "Zero");
    WriteClientJoinedMsg(out, 5, std::string(40, 'n').c_str());
    EXPECT_EQ(Parse(client, Bytes(stream)), 1);
    ASSERT_EQ(client.GetJoinedClientCount(), 2);
    char name[64];
    int id = 0;
    ASSERT_EQ(client.GetJoinedClientInfo(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         &id, name, sizeof name, nullptr),
              1);
    EXPECT_EQ(id, 2);
    EXPECT_STREQ(name, "Other");
    // The size passed includes the terminator: of the 40 letters, 7 fit into 8 bytes.
    ASSERT_EQ(client.GetJoinedClientInfo(1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         &id, name, 8, nullptr),
              1);
    EXPECT_STREQ(name, "nnnnnnn");
    EXPECT_EQ(client.GetJoinedClientInfo(2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         &id, name, 8, nullptr),
              0);
    EXPECT_EQ(client.GetJoinedClientInfo(-1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, 0, nullptr),
              0);
    // Not this client's own record: no client information yet.
    int score = -5;
    // Besides returning 0, the call must leave the caller's variable as it was, which the starting
    // value -5 makes visible.
    EXPECT_EQ(client.GetClientScore(&score), 0);
    EXPECT_EQ(score, -5);
    cByteStream left;
    cGameMsgWriter leftOut(left);
    // Id 9 never joined, so its leaving changes nothing. When id 2 goes, id 5 moves from index 1
    // down to index 0.
    WriteClientLeftMsg(leftOut, 9);
    WriteClientLeftMsg(leftOut, 2);
    EXPECT_EQ(Parse(client, Bytes(left)), 1);
    ASSERT_EQ(client.GetJoinedClientCount(), 1);
    client.GetJoinedClientInfo(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &id,
                               nullptr, 0, nullptr);
    EXPECT_EQ(id, 5);
}

// A hostile server announcing twenty thousand players: the list keeps the game's most, the rest
// are refused with one log line, and a player who leaves makes room for the next.
TEST_F(GameClient, ThePlayerListKeepsTheGamesMostPlayers)
{
    cQVClient client;
    cLogLines log;
    for (int batch = 0; batch < 20; ++batch)
    {
        cByteStream stream;
        cGameMsgWriter out(stream);
        // Ids run from 2 to 20001 over the 20 batches. Ids 2 to 33 take the 32 places, so 34 is
        // the first one refused and the one the log line names.
        for (int i = 0; i < 1000; ++i)
            WriteClientJoinedMsg(out, 2 + batch * 1000 + i, "Ghost");
        EXPECT_EQ(Parse(client, Bytes(stream)), 1);
    }
    EXPECT_EQ(client.GetJoinedClientCount(), kGameMaxPlayers);
    EXPECT_EQ(log.Count("the server announced more than 32 players: player 34 refused"), 1);
    // The shorter text would also match lines about other players, so a count of 1 rules out a log
    // line for each refusal.
    EXPECT_EQ(log.Count("announced more than"), 1);
    cByteStream left;
    cGameMsgWriter leftOut(left);
    // Both messages travel in one buffer, so the place freed by id 2 must be usable at once. The
    // newcomer goes to the end of the list, at index kGameMaxPlayers - 1.
    WriteClientLeftMsg(leftOut, 2);
    WriteClientJoinedMsg(leftOut, 40000, "Late");
    EXPECT_EQ(Parse(client, Bytes(left)), 1);
    ASSERT_EQ(client.GetJoinedClientCount(), kGameMaxPlayers);
    int id = 0;
    client.GetJoinedClientInfo(kGameMaxPlayers - 1, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, &id, nullptr, 0, nullptr);
    EXPECT_EQ(id, 40000);
}

// Besides the state and the error left behind by the server's message, this checks when recording
// may begin: it is accepted while disconnected and turned down once a game has started.
TEST_F(GameClient, TheServersDisconnectEndsTheGame)
{
    cQVClient client;
    client.SetState(Client_WaitForGameToStart);
    EXPECT_EQ(Parse(client, {SvMsg_Disconnect}), 1);
    EXPECT_EQ(client.GetClientState(), Client_Disconnected);
    EXPECT_EQ(client.GetError(), CLIENT_ERROR_DISCONNECTED);
    EXPECT_STREQ(cQVClient::GetErrorMessage(client.GetError()), "Disconnected");
    EXPECT_EQ(client.RecordToFile((m_home.Root() + "/r.rec").c_str()), 1);
    client.SetState(Client_GameStarted);
    EXPECT_EQ(client.RecordToFile((m_home.Root() + "/s.rec").c_str()), 0);
    // A refusal must come before the file is opened, or an empty one would be left behind.
    EXPECT_FALSE(std::filesystem::exists(m_home.Root() + "/s.rec"));
}

TEST_F(GameClient, AGameStartLoadsTheLevelAndMarksItsBrokenBrushes)
{
    ASSERT_TRUE(m_home.WriteLevel("crates", BreakableLevel(3)));
    cQVClient client;
    // Loaded once ahead of the client, because the message needs a real brush index and the
    // level's brush count.
    ASSERT_EQ(WorldLoadMap("crates"), 1);
    const int brushes = g_world->m_brushCount;
    int crate = -1;
    // Stops at the first brush that carries flag 0x20; crate stays -1 if there is none, which the
    // assertion below catches.
    for (int i = 0; i < brushes && crate < 0; ++i)
        if (g_world->m_brushes[i].m_flags & 0x20)
            crate = i;
    ASSERT_GE(crate, 0);
    cLogLines log;
    // One brush the level has and two it does not: the first past its end, and one further.
    cByteStream stream;
    cGameMsgWriter out(stream);
    WriteGameStartHead(out, "crates", 2, 255, 3);
    out.WriteU16(0);
    // Valid indices run from 0 to brushes - 1, so the second entry is the smallest bad one. The
    // good entry comes first and must still take effect although the other two are refused.
    const uint16_t list[3] = {uint16_t(crate), uint16_t(brushes), uint16_t(brushes + 7)};
    WriteGameStartTail(out, nullptr, 0, list, 3, nullptr);
    StartGame(client, Bytes(stream));
    EXPECT_EQ(client.GetClientState(), Client_GameStarted);
    EXPECT_EQ(client.GetError(), CLIENT_ERROR_NONE);
    EXPECT_EQ(g_world->m_brushes[crate].m_flags & BSP_BRUSH_STANDING, 0);
    // The counter rises once for the whole list, while the log line gives the number of bad
    // entries, 2.
    EXPECT_EQ(c_gameMsgRefused[GAME_SIDE_CLIENT][GAME_REFUSED_BRUSH_INDEX], 1);
    EXPECT_TRUE(log.Has("2 broken brushes are not in the level"));
    EXPECT_EQ(client.GetGameMode(), 2);
    // The game start asked the game menu to close; the level's start then took back every
    // dialog request, that one too.
    EXPECT_EQ(client.m_bCloseGameMenu, 0);
    // The world is global and would otherwise still be loaded when the next test begins.
    WorldUnLoadMap();
}

// Walks the limits of a game start from both sides: 2048 light bytes, 10240 brushes and a
// 63-character name are taken, and one more of any of them is a mismatch. The refused column
// counts just the oversized blocks; a wrong model count gives the same error but leaves it at 0.
TEST_F(GameClient, GameStartBlocksOverTheClientsStorageMakeItUnusable)
{
    ASSERT_TRUE(m_home.WriteLevel("small", SmallLevel()));
    struct tCase
    {
        const char* name;
        std::vector<uint8_t> message;
        int error;
        int refused;
    } cases[] = {
        {"largest blocks", GameStart("small", 3, 2048, 10240), CLIENT_ERROR_NONE, 0},
        {"63-character name", GameStart(std::string(63, 'x'), 3, 0, 0), CLIENT_ERROR_MAP, 0},
        {"2049 light bytes", GameStart("small", 3, 2049, 0), CLIENT_ERROR_MISMATCH, 1},
        {"10241 brushes", GameStart("small", 3, 0, 10241), CLIENT_ERROR_MISMATCH, 1},
        {"64-character name", GameStart(std::string(64, 'x'), 3, 0, 0), CLIENT_ERROR_MISMATCH, 1},
        {"no models", GameStart("small", 0, 0, 0), CLIENT_ERROR_MISMATCH, 0},
        {"other model count", GameStart("small", 5, 0, 0), CLIENT_ERROR_MISMATCH, 0},
    };
    for (const tCase& test : cases)
    {
        // Reset for each case, so the count compared below is that of a single message.
        ResetGameMsgCounters();
        cQVClient client;
        cLogLines log;
        StartGame(client, test.message);
        EXPECT_EQ(client.GetError(), test.error) << test.name;
        EXPECT_EQ(c_gameMsgRefused[GAME_SIDE_CLIENT][GAME_REFUSED_GAME_START], test.refused)
            << test.name;
        // Whatever failed, the client says it is in the game so that its error shows; a map that
        // does not load sends it back to waiting.
        EXPECT_EQ(client.GetClientState(),
                  test.error == CLIENT_ERROR_MAP ? Client_WaitForGameToStart : Client_GameStarted)
            << test.name;
        if (test.error == CLIENT_ERROR_NONE)
        {
            // The brush block at its largest size has to arrive with its full count, not cut down.
            EXPECT_EQ(client.GetGameStartData().m_brushCount, 10240);
        }
        WorldUnLoadMap();
    }
}

// A new game start takes the client out of the game it played until the server places it in
// the new one.
TEST_F(GameClient, AGameStartTakesTheClientOutOfTheGameItPlayed)
{
    ASSERT_TRUE(m_home.WriteLevel("small", SmallLevel()));
    cQVClient client;
    // A client that has not been in a game already reports 2, the value a game start must bring
    // back below.
    EXPECT_EQ(client.GetJoinState(), 2);
    for (int played : {0, 1})
    {
        // Join states 0 and 1 are set directly, so that the 2 found afterwards can come only from
        // the game start and not from the client's initial value.
        tClientTestAccess::SetJoinState(client, played);
        StartGame(client, GameStart("small", 3, 0, 0));
        EXPECT_EQ(client.GetClientState(), Client_GameStarted) << played;
        EXPECT_EQ(client.GetJoinState(), 2) << played;
        EXPECT_EQ(client.GetViewEntity(), -1) << played;
        EXPECT_EQ(client.GetPlayerEntity(), -1) << played;
        WorldUnLoadMap();
    }
}

TEST_F(GameClient, MapNamesReachingOutOfTheDataHomeAreNotLoaded)
{
    // Valid levels where the names would lead: beside the data home and in it.
    ASSERT_TRUE(m_home.WriteLevel("small", SmallLevel()));
    // The level is built in memory and written by hand, so the bytes at both places are loadable
    // and a failure has to come from the name.
    tBuiltLevel level;
    std::string error;
    cLevelBuilder builder;
    ASSERT_EQ(builder.Build(SmallLevel(), level, error), 1);
    const std::vector<uint8_t> bytes = WriteLevel(level);
    for (const std::string& path : {m_home.Folder() + "/x.bsp", m_home.Root() + "/x.bsp"})
    {
        FILE* file = fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
    }
    // Mounted after both files are written, so they are there when the data home is set up.
    m_home.Mount();
    // One and two steps up, a drive prefix and a leading separator: different ways for a name to
    // leave the folder of the levels.
    for (const char* name : {"..\\x", "..\\..\\x", "C:x", "\\x"})
    {
        cQVClient client;
        StartGame(client, GameStart(name, 3, 0, 0));
        EXPECT_EQ(client.GetError(), CLIENT_ERROR_MAP) << name;
        EXPECT_EQ(client.GetClientState(), Client_WaitForGameToStart) << name;
        // The error alone would not show that nothing was loaded; the global world must have
        // stayed null as well.
        EXPECT_EQ(g_world, nullptr) << name;
    }
}

// The number of light bytes the level needs is taken from the light engine, then one game start is
// sent with one byte too many and one with the exact size. Neither stops the game from starting;
// the difference shows in the log.
TEST_F(GameClient, LightStatesOfAnotherSizeAreIgnoredWithAWarning)
{
    ASSERT_TRUE(m_home.WriteLevel("lights", LightsLevel()));
    // The engine is global. It is created here only if none exists, and deleted at the end only in
    // that case, so one set up elsewhere survives the test.
    const bool made = g_lightEngine == nullptr;
    if (made)
        CreateLightEngine();
    ASSERT_EQ(WorldLoadMap("lights"), 1);
    const int size = g_lightEngine->GetLightsStatesSize();
    ASSERT_GT(size, 0);
    uint8_t* states = nullptr;
    // The call hands over a block that belongs to the caller; it is sent in the second game start
    // and released with SFREE after that.
    g_lightEngine->GetLightsStates(&states);
    ASSERT_NE(states, nullptr);
    {
        cLogLines log;
        cQVClient client;
        StartGame(client, GameStart("lights", 3, size + 1, 0));
        EXPECT_EQ(client.GetClientState(), Client_GameStarted);
        EXPECT_TRUE(log.Has("WARNING: got " + std::to_string(size + 1) + " lights but map has " +
                            std::to_string(size) + " lights!, message ignored."));
    }
    {
        // A log and client of its own, so the warning provoked above cannot be found by the check
        // that there is none.
        cLogLines log;
        cQVClient client;
        cByteStream stream;
        cGameMsgWriter out(stream);
        WriteGameStartHead(out, "lights", 2, 255, 3);
        out.WriteU16(0);
        WriteGameStartTail(out, states, size, nullptr, 0, nullptr);
        StartGame(client, Bytes(stream));
        EXPECT_EQ(client.GetClientState(), Client_GameStarted);
        EXPECT_FALSE(log.Has("WARNING"));
    }
    SFREE(states);
    WorldUnLoadMap();
    if (made)
        DeleteLightEngine();
}

// Runs a real server and client through the harness and compares three things across the pause:
// entity updates, the client's game clock and message handling. The final part lifts the pause,
// which shows that the silence before it came from the pause and not from a recorder that never
// runs.
TEST_F(GameClient, WhilePausedMessagesAreReadButNothingMoves)
{
    ASSERT_TRUE(m_home.WriteLevel("small", SmallLevel()));
    cGameHarness h(false);
    ASSERT_TRUE(h.Listen(1, nullptr, 0));
    ASSERT_EQ(h.m_server.StartGame("small"), 1);
    const int c = h.AddClient("Pell", nullptr);
    // Waits for the client to be in the game, for at most 50 frames, since joining takes several
    // exchanges with the server.
    ASSERT_TRUE(
        h.FramesUntil([&] { return h.Client(c).GetClientState() == Client_GameStarted; }, 50));
    cQVClient& client = h.Client(c);
    cObjEntity* recorder = client.CreateEntity("test_recorder", 0);
    ASSERT_GE(client.AddEntity(recorder), 0);
    tClientTestAccess::SetPaused(client, 1);
    h.m_server.PauseGame(1);
    // Emptied after both sides are paused, so updates from the frames before the pause do not
    // count.
    UpdateLog().clear();
    const float sinceStart = client.m_timeSinceGameStart;
    const float serverTime = client.GetServerGameTime();
    for (int i = 0; i < 5; ++i)
        h.Frame();
    EXPECT_TRUE(UpdateLog().empty());
    EXPECT_EQ(client.m_timeSinceGameStart, sinceStart);
    EXPECT_EQ(client.IsPaused(), 1);
    // Messages are still read: the server's time stands, and a text gets through.
    EXPECT_EQ(client.GetServerGameTime(), serverTime);
    // Has to be set up before the text is sent, or the message would go by unrecorded.
    RecordTexts(client);
    h.m_server.SendTextMessage("still here", 0, -1);
    h.Frame();
    EXPECT_EQ(TextsOf(client), std::vector<std::string>{"still here"});
    h.m_server.PauseGame(0);
    // The server's call does not touch the client directly; these frames carry the change across
    // and let the client's world move again.
    h.Frame();
    h.Frame();
    EXPECT_EQ(client.IsPaused(), 0);
    EXPECT_FALSE(UpdateLog().empty());
    EXPECT_GT(client.m_timeSinceGameStart, sinceStart);
}

namespace
{
// A network server manager in front of one client: it answers with the server information and
// keeps whatever the client sends.
struct tListeningPeer
{
    tListeningPeer()
    {
        g_networkGame = 1;
        m_server.Create(0, 0, 4);
        m_server.CheckNewClients();
        // The port is read back from the driver, so a test passes m_port to Join and needs no
        // fixed number.
        m_port = static_cast<cRdpDriver*>(m_server.GetDriver())->GetPort();
    }
    ~tListeningPeer() { m_server.ShutdownServer(); }
    void Frame()
    {
        m_server.RxTx();
        m_server.ReceiveClientMessages();
        const int id = m_server.CheckNewClients();
        // CheckNewClients gives a negative id when nobody new is there, so the information is sent
        // once per arrival, not once per frame. The id is kept because later frames read that
        // client's messages through it.
        if (id >= 0)
        {
            m_id = id;
            cByteStream stream;
            cGameMsgWriter out(stream);
            tServerInfoMessage message;
            message.m_maxPlayers = 4;
            message.m_mapName = "small";
            WriteServerInfoMsg(out, message);
            m_server.GetClientById(id)->m_segments.SendCustomSegment(stream.GetBuffer(),
                                                                     stream.GetLength(), 2);
        }
        // There may be no record for m_id, which is -1 until the first client arrives, so the
        // lookup is tested each frame.
        if (cNetClientInfo* record = m_server.GetClientById(m_id))
        {
            int length = 0;
            // Drains everything waiting, until null. Each message is a block the reader must
            // release, so it is copied into m_received before SFREE.
            while (uint8_t* message = record->m_segments.ReadCustomMessage(&length))
            {
                m_received.emplace_back(message, message + length);
                SFREE(message);
            }
        }
        m_server.DispatchMessages();
    }
    cNetServer m_server;
    int m_port = 0;
    int m_id = -1;
    std::vector<std::vector<uint8_t>> m_received;
};
} // namespace

// Fixes the wire format of two client messages byte for byte. The client joins over the loopback
// address, answers the peer's server information with its authentication, and then leaves.
TEST_F(GameClient, TheClientsAuthenticationAndDisconnectBytes)
{
    tListeningPeer peer;
    cQVClient client;
    ASSERT_EQ(client.Join("127.0.0.1", "Pell", "abc", peer.m_port), 1);
    // Both ends must be driven in turn for the exchange to proceed. The loop ends with the first
    // message received, and the limit of 400 rounds keeps a broken exchange from hanging the test.
    for (int i = 0; i < 400 && peer.m_received.empty(); ++i)
    {
        peer.Frame();
        ClientFrame(client, 1.0f / 60);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_EQ(peer.m_received.size(), 1u);
    // Twenty-two bytes: the leading 8, sixteen bytes, and the name "Pell" with its terminating
    // zero. The password given to Join does not appear as text.
    const std::vector<uint8_t> auth = {8,    0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f,
                                       0xb0, 0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f,
                                       0x72, 'P',  'e',  'l',  'l',  0};
    EXPECT_EQ(peer.m_received[0], auth);
    // The player limit and map name are those the peer put into its server information, so the
    // client had read that message by now.
    EXPECT_EQ(client.GetMaxClients(), 4);
    EXPECT_STREQ(client.GetMapName(), "small");
    client.Disconnect();
    EXPECT_EQ(client.GetClientState(), Client_Disconnected);
    // Only the peer is driven here; the client gets no further frames, so its leaving must not
    // depend on them. Four messages are awaited: the authentication and three copies of the leave
    // message.
    for (int i = 0; i < 50 && peer.m_received.size() < 4; ++i)
    {
        peer.Frame();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const std::vector<uint8_t> leave = {0x64, 0, 0, 0};
    // Stops the test before the loop below would index messages that never came.
    ASSERT_EQ(peer.m_received.size(), 4u);
    for (size_t i = 1; i < 4; ++i)
        EXPECT_EQ(peer.m_received[i], leave);
}

namespace
{
// A UDP socket on 127.0.0.<host>, port chosen by the system (or given).
int OpenPeerSocket(int host, int port, int* boundPort)
{
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The host number fills the lowest byte: host 2 gives 0x7F000002, which is 127.0.0.2.
    address.sin_addr.s_addr = htonl(0x7F000000u | uint32_t(host));
    address.sin_port = htons(uint16_t(port));
    if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return -1;
    socklen_t length = sizeof address;
    // With port 0 the system picks one at bind time, so the real number has to be asked for
    // afterwards.
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    *boundPort = ntohs(address.sin_port);
    return s;
}
} // namespace

// Plays three servers answering one search, with a thread replying while the client searches on
// the test's own thread. Each answer has 93 fixed bytes followed by the map name, and the three
// differ in how that name ends or whether it is there at all.
TEST_F(GameClient, SearchAnswersAreReadWithinTheirBlocks)
{
    // Three answering hosts: one answer too short, one without a terminator, one whole.
    std::vector<uint8_t> whole(93, 0);
    // The first five bytes show up again in the log line checked below: version 0105, 3 of 8 users
    // and game type 2. The name "demo" and its zero follow at offset 93, for 98 bytes in all.
    whole[0] = 0x05;
    whole[1] = 0x01;
    whole[2] = 3;
    whole[3] = 8;
    whole[4] = 2;
    for (char ch : std::string("demo"))
        whole.push_back(uint8_t(ch));
    whole.push_back(0);
    // Filled with 'z', which is 122, so the user counts and the game type all read 122. Seven
    // letters lie past the fixed part with no zero behind them, so the name must stop at the end
    // of the block as "zzzzzzz".
    std::vector<uint8_t> open(100, 'z');
    open[0] = 0x05;
    open[1] = 0x01;
    const std::vector<uint8_t> answers[] = {std::vector<uint8_t>(93, 1), open, whole};
    int port = 0;
    int sockets[3];
    sockets[0] = OpenPeerSocket(1, 0, &port);
    ASSERT_GE(sockets[0], 0);
    for (int i = 1; i < 3; ++i)
    {
        int ignored = 0;
        sockets[i] = OpenPeerSocket(1 + i, 0, &ignored);
        ASSERT_GE(sockets[i], 0);
    }
    // Directs the search at the first socket's address. The setting is global and is put back to 0
    // once the search is over.
    SetRdpSearchTarget(htonl(0x7F000001u));
    std::atomic<bool> answered{false};
    std::thread answerer(
        [&]
        {
            uint8_t request[16];
            sockaddr_in from{};
            socklen_t length = sizeof from;
            // Without a limit the thread would wait forever if no request came, and the join below
            // with it; after two seconds it gives up and answered stays false.
            timeval wait{2, 0};
            setsockopt(sockets[0], SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            // The request must be exactly one byte with the value 10.
            if (recvfrom(sockets[0], request, sizeof request, 0, reinterpret_cast<sockaddr*>(&from),
                         &length) != 1 ||
                request[0] != 10)
                return;
            for (int i = 0; i < 3; ++i)
            {
                // Each reply starts with 11 and a 16-bit length, low byte first: the 93-byte
                // answer begins 11, 93, 0.
                std::vector<uint8_t> segment = {11, uint8_t(answers[i].size()),
                                                uint8_t(answers[i].size() >> 8)};
                segment.insert(segment.end(), answers[i].begin(), answers[i].end());
                sendto(sockets[i], segment.data(), segment.size(), 0,
                       reinterpret_cast<sockaddr*>(&from), length);
            }
            answered = true;
        });
    cQVClient client;
    client.m_searchPort = port;
    // A real sleep, so the answering thread gets time to reply while the search waits.
    client.m_sleep = [](uint32_t milliseconds)
    { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); };
    cLogLines log;
    cQVClient::s_SearchServers(&client);
    // The thread uses the sockets, so it must have finished before they are closed.
    answerer.join();
    SetRdpSearchTarget(0);
    for (int s : sockets)
        close(s);
    ASSERT_TRUE(answered);
    EXPECT_TRUE(log.Has("Serching servers listening on 7778..."));
    // The answer that was too short still counts as a host found, although its information is
    // refused; hence 3 here, one refusal below, and index 2 as the last valid one.
    EXPECT_EQ(client.GetFoundServersCount(), 3);
    EXPECT_EQ(log.Count("Invalid server info !"), 1);
    EXPECT_TRUE(log.Has("ServerVersion 0105, Users: 122/122 Game Type: 122 Map: zzzzzzz"));
    EXPECT_TRUE(log.Has("ServerVersion 0105, Users: 3/8 Game Type: 2 Map: demo"));
    EXPECT_TRUE(log.Has("SearchServers: End of server list"));
    EXPECT_EQ(c_gameMsgRefused[GAME_SIDE_CLIENT][GAME_REFUSED_SEARCH_ANSWER], 1);
    tLanServerInfo found;
    EXPECT_EQ(client.GetFoundServerInfo(2, &found), 1);
    EXPECT_EQ(client.GetFoundServerInfo(3, &found), 0);
    client.ClearFoundServersList();
    EXPECT_EQ(client.GetFoundServersCount(), 0);
}
