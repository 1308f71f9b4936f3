// The network client and server managers over the loopback and over UDP on 127.0.0.1, pumped
// frame by frame through the harness: joining, messages both ways, time, lost clients, the
// server's limits and records, and shutdown.
#include "LossyProxy.h"
#include "NetHarness.h"
#include "NetTestSupport.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "entity/ObjEntity.h"
#include "net/LocalDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace nettest;

namespace
{
std::vector<tBytes> Drain(cNetGameState& list)
{
    std::vector<tBytes> out;
    int length = 0;
    while (uint8_t* message = list.ReadCustomMessage(&length))
    {
        out.emplace_back(message, message + length);
        SFREE(message);
    }
    return out;
}

tBytes RandomMessage(std::mt19937& random, int index)
{
    tBytes bytes(1 + random() % 0x8000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(index * 7 + i * 13);
    if (bytes.size() >= 4)
        memcpy(bytes.data(), &index, 4);
    return bytes;
}

// Sends count reliable messages of random sizes each way and checks them byte by byte.
void ExchangeReliable(cNetHarness& h, int count, int boundMs)
{
    cNetClient& client = *h.m_clients[0];
    cNetClientInfo* record = h.m_server.GetClientById(h.m_clientIds[0]);
    ASSERT_NE(record, nullptr);
    std::mt19937 toServer(1), toClient(2), checkServer(1), checkClient(2);
    int sentUp = 0, sentDown = 0, gotUp = 0, gotDown = 0;
    const bool done = h.FramesUntil(
        [&]
        {
            // A few messages in flight each way at a time.
            while (sentUp < count && sentUp - gotUp < 32)
            {
                const tBytes m = RandomMessage(toServer, sentUp++);
                EXPECT_EQ(client.SendCustomSegment(m.data(), int(m.size()), 2), 1);
            }
            while (sentDown < count && sentDown - gotDown < 32)
            {
                const tBytes m = RandomMessage(toClient, sentDown++);
                EXPECT_EQ(record->m_segments.SendCustomSegment(m.data(), int(m.size()), 2), 1);
            }
            for (const tBytes& m : Drain(record->m_segments))
                EXPECT_EQ(m, RandomMessage(checkServer, gotUp++)) << "message " << gotUp - 1 << " to the server";
            for (const tBytes& m : Drain(client.GetSegments()))
                EXPECT_EQ(m, RandomMessage(checkClient, gotDown++)) << "message " << gotDown - 1 << " to the client";
            return gotUp == count && gotDown == count;
        },
        boundMs);
    EXPECT_TRUE(done) << gotUp << " and " << gotDown << " of " << count;
}
}

TEST(NetClient, BeforeAJoinNothingIsConnected)
{
    cNetClient client;
    EXPECT_EQ(client.IsServer(), 0);
    EXPECT_EQ(client.IsConnected(), 0);
    EXPECT_EQ(client.ConnectionSucceeded(), 0);
    EXPECT_STREQ(client.GetRemoteName(), "Not available");
    EXPECT_EQ(client.GetRemotePort(), 0);
    EXPECT_EQ(client.TryConnect(), 0) << "a driver with no attempt started";
    client.SendMessages();
    EXPECT_EQ(client.SendCustomSegment("x", 1, 2), 0);
    const float local = client.cObjManager::GetTime();
    EXPECT_NEAR(client.GetTime(), local, 50.0f);
    int value = 0;
    EXPECT_EQ(client.QueryInfo(2, 1, &value, 4), 0);
    EXPECT_EQ(client.QueryInfo(3, 1, &value, 4), 0);
}

TEST(NetManagers, LoopbackJoinAndMessagesBothWays)
{
    cNetHarness h(false, 1);
    cNetClient& client = *h.m_clients[0];
    EXPECT_EQ(client.TryConnect(), 1) << "pending until the server listens";
    ASSERT_TRUE(h.Join());
    EXPECT_EQ(client.TryConnect(), 0) << "the attempt has ended";
    EXPECT_EQ(h.m_clientIds[0], 1);
    EXPECT_EQ(client.IsConnected(), 1);
    EXPECT_STREQ(client.GetRemoteName(), "127.0.0.1");
    EXPECT_EQ(h.m_server.GetClientCount(), 1);
    const char* count = getenv("ZR_NET_MESSAGES");
    ExchangeReliable(h, count ? atoi(count) : 400, 20000);
    // Nothing waits in either list: the loopback lets each segment go once it is written.
    EXPECT_EQ(client.GetSegments().Size(), 0);
    EXPECT_EQ(h.m_server.GetClientById(1)->m_segments.Size(), 0);
}

// A single-player session: every reliable segment leaves its list once the loopback has written
// it, so a long game keeps its queues empty and its memory flat (ZR_NET_LONG_FRAMES frames,
// default 20,000; the benchmark runs 100,000).
TEST(NetManagers, ALongSinglePlayerGameKeepsItsListsAndMemoryFlat)
{
    const char* frames = getenv("ZR_NET_LONG_FRAMES");
    const int count = frames && atoi(frames) > 0 ? atoi(frames) : 20000;
    cNetHarness h(false, 1);
    ASSERT_TRUE(h.Join());
    cNetClient& client = *h.m_clients[0];
    cNetClientInfo* record = h.m_server.GetClientById(1);
    const tBytes message(64, 'm');
    tMemoryStatistics atStart{};
    SetMemoryStatistics(1);
    int64_t received = 0;
    for (int frame = 0; frame < count; ++frame)
    {
        for (int mode : {1, 2})
        {
            client.SendCustomSegment(message.data(), 64, mode);
            record->m_segments.SendCustomSegment(message.data(), 64, mode);
        }
        h.Frame();
        received += int64_t(Drain(client.GetSegments()).size() + Drain(record->m_segments).size());
        if (frame == 100)
            atStart = GetMemoryStatistics();
    }
    const tMemoryStatistics atEnd = GetMemoryStatistics();
    SetMemoryStatistics(0);
    EXPECT_EQ(received, 4 * int64_t(count));
    EXPECT_EQ(atEnd.m_total, atStart.m_total);
    EXPECT_EQ(client.GetSegments().Size(), 0);
    EXPECT_EQ(record->m_segments.Size(), 0);
}

TEST(NetManagers, UdpJoinAndMessagesBothWays)
{
    cNetHarness h(true, 1);
    ASSERT_TRUE(h.Join());
    cNetClient& client = *h.m_clients[0];
    EXPECT_EQ(client.IsConnected(), 1);
    EXPECT_EQ(client.GetRemotePort(), h.m_port);
    EXPECT_STRNE(client.GetRemoteName(), "Not available");
    char name[128], ip[16];
    cNetClientInfo* record = h.m_server.GetClientById(h.m_clientIds[0]);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetRemoteName(name), 1);
    EXPECT_EQ(record->GetRemoteIp(ip), 1);
    EXPECT_STREQ(ip, "127.0.0.1");
    EXPECT_GT(record->GetRemotePort(), 0);
    ExchangeReliable(h, 200, 20000);
}

TEST(NetManagers, ReliableMessagesComeBeforeUnreliableOnesInAReceiveStep)
{
    cNetHarness h(false, 1);
    ASSERT_TRUE(h.Join());
    cNetClientInfo* record = h.m_server.GetClientById(1);
    // Unreliable first, then reliable: the reader still sees the reliable ones first.
    record->m_segments.SendCustomSegment("u1", 2, 1);
    record->m_segments.SendCustomSegment("r1", 2, 2);
    record->m_segments.SendCustomSegment("u2", 2, 1);
    record->m_segments.SendCustomSegment("r2", 2, 2);
    h.Frame();
    std::vector<std::string> got;
    for (const tBytes& m : Drain(h.m_clients[0]->GetSegments()))
        got.emplace_back(m.begin(), m.end());
    EXPECT_EQ(got, (std::vector<std::string>{"r1", "r2", "u1", "u2"}));
}

TEST(NetManagers, ClientFramesAndTime)
{
    cTickStepper ticks(50000);
    cNetHarness h(false, 1);
    ASSERT_TRUE(h.Join());
    cNetClient& client = *h.m_clients[0];
    const int before = g_receiveFrame;
    for (int i = 0; i < 3; ++i)
        client.ReceiveServerMessages(-1);
    EXPECT_EQ(g_receiveFrame, before + 3);
    // The server counts from its Create; the client reads the same clock.
    ticks.Advance(1234);
    EXPECT_FLOAT_EQ(h.m_server.GetTime(), float(ticks.Now() - h.m_server.GetEpoch()));
    EXPECT_FLOAT_EQ(client.GetTime(), h.m_server.GetTime());
    // A sync request goes out at 5000 ms, not at 4999.
    const int syncs = client.GetTimeSyncs();
    ticks.Advance(5000);
    client.GetTime();
    EXPECT_EQ(client.GetTimeSyncs(), syncs + 1);
    ticks.Advance(4999);
    client.SendMessages();
    EXPECT_EQ(client.GetTimeSyncs(), syncs + 1);
    ticks.Advance(1);
    client.SendMessages();
    EXPECT_EQ(client.GetTimeSyncs(), syncs + 2);
}

// The server's clock counts from its Create; the client's machine reads days of uptime (and
// wraps through 2^32 on the way). The estimate depends on neither: it is asked for as soon as a
// channel is made, also on a second join right after a first one, and then follows the server's
// clock exactly (no way time with a stepped clock).
TEST(NetManagers, TheClientFollowsTheServersClockWhereverItsOwnStands)
{
    cTickStepper ticks(0xFFFF0000u);
    cNetHarness h(true, 1);
    ASSERT_TRUE(h.Join());
    cNetClient& client = *h.m_clients[0];
    EXPECT_EQ(client.GetTimeSyncs(), 1) << "asked for at the join";
    float estimate = 0;
    ASSERT_TRUE(h.FramesUntil([&] { return client.GetChannel()->GetRemoteTime(&estimate) != 0; }, 2000));
    EXPECT_FLOAT_EQ(client.GetTime(), h.m_server.GetTime());
    // Through the wrap of the client's tick count, a sync every 5000 ms.
    for (int i = 0; i < 14; ++i)
    {
        ticks.Advance(i == 0 ? 1234 : 5000);
        h.Frame();
        EXPECT_FLOAT_EQ(client.GetTime(), h.m_server.GetTime()) << ticks.Now();
    }
    EXPECT_LT(ticks.Now(), 0x10000u) << "the clock wrapped";
    EXPECT_EQ(h.m_server.GetClientCount(), 1);
    // A second join 1 ms after a sync: the new channel is asked at once, not 5000 ms later.
    const int syncs = client.GetTimeSyncs();
    ticks.Advance(1);
    client.Init(0, "127.0.0.1", h.m_port);
    h.m_clientIds[0] = -1;
    ASSERT_TRUE(h.Join());
    EXPECT_EQ(h.m_clientIds[0], 2);
    EXPECT_EQ(client.GetTimeSyncs(), syncs + 1);
    ASSERT_TRUE(h.FramesUntil([&] { return client.GetChannel()->GetRemoteTime(&estimate) != 0; }, 2000));
    ticks.Advance(250);
    EXPECT_FLOAT_EQ(client.GetTime(), h.m_server.GetTime());
}

TEST(NetManagers, AClosedChannelIsSeenAfterTheNextReceive)
{
    cNetHarness h(false, 1);
    ASSERT_TRUE(h.Join());
    cNetClient& client = *h.m_clients[0];
    client.GetChannel()->Close();
    EXPECT_EQ(client.IsConnected(), 1);
    client.ReceiveServerMessages(-1);
    EXPECT_EQ(client.IsConnected(), 0);
    EXPECT_EQ(client.ConnectionSucceeded(), 1) << "the channel is still there";
}

TEST(NetManagers, ServerLimitAndClientIds)
{
    cNetHarness h(true, 2, 2);
    ASSERT_TRUE(h.Join());
    EXPECT_EQ(h.m_clientIds, (std::vector<int>{1, 2}));
    EXPECT_EQ(h.m_server.GetClientId(0), 1);
    EXPECT_EQ(h.m_server.GetClientId(2), -1);
    EXPECT_EQ(h.m_server.GetClientId(-1), -1);
    // A third client is not taken while two are there: its attempt is refused.
    auto third = std::make_unique<cNetClient>();
    third->Init(0, "127.0.0.1", h.m_port);
    EXPECT_TRUE(h.FramesUntil([&] { return third->TryConnect() == 0; }));
    EXPECT_EQ(third->ConnectionSucceeded(), 0);
    EXPECT_EQ(h.m_server.CheckNewClients(), -1);
    EXPECT_EQ(h.m_server.GetClientCount(), 2);
    h.m_server.DisconnectClient(1);
    EXPECT_EQ(h.m_server.m_disconnected, (std::vector<int>{1}));
    // Tried again, it gets the next id.
    third->Init(0, "127.0.0.1", h.m_port);
    // The harness's frame accepts it.
    EXPECT_TRUE(h.FramesUntil([&] {
        third->TryConnect();
        return h.m_server.GetClientCount() == 2 && third->ConnectionSucceeded();
    }));
    EXPECT_NE(h.m_server.GetClientById(3), nullptr) << "ids keep growing";
    EXPECT_EQ(h.m_server.GetClientId(0), 2);
    third.reset();
}

TEST(NetManagers, EachLostClientIsReportedOnce)
{
    SetRdpDeadPeerTimeout(300);
    cNetHarness h(true, 3);
    SetRdpDeadPeerTimeout(60000);
    ASSERT_TRUE(h.Join());
    // 1: closes its channel (RST); 2: vanishes without a word; 3: disconnected by the server.
    h.m_clients[0]->GetChannel()->Close();
    static_cast<cRdpDriver*>(h.m_clients[1]->GetDriver())->StopListening();
    h.m_server.DisconnectClient(3);
    EXPECT_TRUE(h.FramesUntil([&] { return h.m_server.m_disconnected.size() == 3; }, 5000));
    for (int i = 0; i < 20; ++i)
        h.Frame();
    std::vector<int> reported = h.m_server.m_disconnected;
    std::sort(reported.begin(), reported.end());
    EXPECT_EQ(reported, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(h.m_server.GetClientCount(), 0);
    EXPECT_EQ(h.m_server.GetClientById(2), nullptr);
}

TEST(NetManagers, BotRecordsAndDispatch)
{
    cNetHarness h(true, 2);
    ASSERT_TRUE(h.Join());
    const int bot = h.m_server.AddBotClient();
    EXPECT_EQ(bot, 3);
    EXPECT_EQ(h.m_server.GetClientCount(), 3);
    EXPECT_EQ(h.m_server.GetConnectionCount(), 3);
    EXPECT_EQ(h.m_server.GetClientId(2), bot);
    cNetClientInfo* record = h.m_server.GetClientById(bot);
    char name[128], ip[16];
    EXPECT_EQ(record->GetRemoteName(name), 0);
    EXPECT_STREQ(name, "Not Connected");
    EXPECT_EQ(record->GetRemoteIp(ip), 0);
    EXPECT_STREQ(ip, "0.0.0.0");
    EXPECT_EQ(record->GetRemotePort(), -1);
    // Three unreliable messages for one client and one for the other all go in one dispatch,
    // and then one step sends the reliable segments.
    cNetClientInfo* first = h.m_server.GetClientById(1);
    cNetClientInfo* second = h.m_server.GetClientById(2);
    cEntityStateStream stream("s", 1);
    const tBytes big(0x5000, 'b'); // two never share a message
    stream.m_bytes.Write(big.data(), int(big.size()));
    cObjEntity entity;
    entity.m_id = 5; // no such entity on the clients: each message read counts one failure
    for (int i = 0; i < 3; ++i)
        first->m_segments.AddUnreliableState(1, &entity, &stream);
    second->m_segments.AddUnreliableState(1, &entity, &stream);
    EXPECT_EQ(first->m_segments.GetUnreliableCount(), 3);
    record->m_segments.AddUnreliableState(1, &entity, &stream); // the bot's: never sent
    ASSERT_EQ(first->m_segments.SendCustomSegment("r", 1, 2), 1);
    first->m_segments.Begin();
    EXPECT_EQ(first->m_segments.Get()->m_sendCount, 0);
    h.m_server.DispatchMessages();
    EXPECT_EQ(first->m_segments.GetUnreliableCount(), 0);
    EXPECT_EQ(second->m_segments.GetUnreliableCount(), 0);
    EXPECT_EQ(record->m_segments.GetUnreliableCount(), 1);
    first->m_segments.Begin();
    ASSERT_NE(first->m_segments.Get(), nullptr);
    EXPECT_EQ(first->m_segments.Get()->m_sendCount, 1) << "sent by the step after the unreliable passes";
    const auto failures = [&](int clientId)
    {
        const size_t index = size_t(std::find(h.m_clientIds.begin(), h.m_clientIds.end(), clientId) - h.m_clientIds.begin());
        return h.m_clients[index]->GetSegments().GetParseFailures(cNetGameState::PARSE_BAD_ENTITY);
    };
    EXPECT_TRUE(h.FramesUntil([&] { return failures(1) == 3 && failures(2) == 1; }, 3000))
        << failures(1) << " and " << failures(2);
    for (int i = 0; i < 10; ++i)
        h.Frame();
    EXPECT_EQ(h.m_server.GetClientById(bot), record) << "a bot is never found closed";
    EXPECT_TRUE(h.m_server.m_disconnected.empty());
}

TEST(NetManagers, ShutdownWithLiveChannelsReportsEveryClient)
{
    cNetHarness h(true, 2);
    ASSERT_TRUE(h.Join());
    h.m_server.AddBotClient();
    EXPECT_EQ(h.m_server.ShutdownServer(), 1);
    std::vector<int> reported = h.m_server.m_disconnected;
    std::sort(reported.begin(), reported.end());
    EXPECT_EQ(reported, (std::vector<int>{1, 2}));
    EXPECT_EQ(h.m_server.GetClientCount(), 1) << "the bot stays";
    EXPECT_EQ(h.m_server.ShutdownServer(), 0);
    EXPECT_EQ(h.m_server.IgnoreRemotes(1), 0);
    // Create shuts down first too: safe again with live channels.
    cNetServer fresh;
    EXPECT_EQ(fresh.ShutdownServer(), 0) << "never created";
}

TEST(NetManagers, EmptyPayloadsAreDroppedAndTheRestRead)
{
    cNetHarness h(true, 0);
    cUdpPeer peer;
    auto seg = [](int type, uint32_t sequence, uint8_t byte) {
        tSegment s;
        s.m_type = type;
        s.m_sequence = sequence;
        s.m_byte = byte;
        s.m_second = 512;
        return Fixed(s);
    };
    peer.SendTo(h.m_port, seg(SEG_SYN, 0, 0));
    tBytes reply;
    ASSERT_TRUE(h.FramesUntil([&] { return peer.Receive(&reply, 1); }, 2000));
    peer.SendTo(h.m_port, tBytes{SEG_ACK, 1});
    ASSERT_TRUE(h.FramesUntil([&] { return h.m_server.GetClientCount() == 1; }, 2000));
    peer.SendTo(h.m_port, MakeSegment(SEG_DATA, 2, {}));
    const tBytes custom = {4, 2, 0, 'o', 'k'};
    peer.SendTo(h.m_port, MakeSegment(SEG_DATA, 3, custom));
    cNetClientInfo* record = h.m_server.GetClientById(1);
    ASSERT_TRUE(h.FramesUntil([&] { return record->m_segments.GetCustomMessageCount() == 1; }, 2000));
    EXPECT_EQ(h.m_server.GetEmptyPayloads(), 1);
    EXPECT_EQ(Drain(record->m_segments), (std::vector<tBytes>{{'o', 'k'}}));
}

TEST(NetManagers, MessagesThroughALossyProxy)
{
    cNetHarness h(true, 0);
    cLossyProxy::tFaults faults;
    faults.m_loss = 0.10;
    faults.m_jitterUs = 20000;
    faults.m_duplicate = 0.02;
    cLossyProxy proxy(h.m_port, faults, faults, 7);
    h.m_clients.push_back(std::make_unique<cNetClient>());
    h.m_clients[0]->Init(0, "127.0.0.1", proxy.FrontPort());
    h.m_clientIds.push_back(-1);
    ASSERT_TRUE(h.Join(20000));
    ExchangeReliable(h, 150, 30000);
    EXPECT_GT(proxy.ToServer().m_dropped.load() + proxy.ToClient().m_dropped.load(), 0);
}
