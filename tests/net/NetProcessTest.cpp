// The managers with their clients in other processes (net_test_peer client): a checked message
// stream through the fault-injecting proxy with the client's clock far from the server's, and
// a server whose client processes are killed without a word.
//
// Sizes are kept small for CI; the long forms run with
//   ZR_NET_PROCESS_MESSAGES=10000 (messages each way, sizes 1 to 0x8000 bytes), and
//   ZR_NET_CHILD_CLIENTS=64 ZR_NET_DEAD_PEER_MS=20000 (every client a process).
#include "LossyProxy.h"
#include "NetHarness.h"
#include "NetTestSupport.h"
#include "net/RdpDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <set>
#include <thread>

using namespace nettest;

namespace
{
int Budget(const char* variable, int fallback)
{
    const char* value = getenv(variable);
    return value && atoi(value) > 0 ? atoi(value) : fallback;
}

std::chrono::steady_clock::time_point Now()
{
    return std::chrono::steady_clock::now();
}

double Since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Now() - start).count();
}
}

// Reliable messages of random sizes up to 0x8000 bytes each way, byte-identical, in order and
// once, and unreliable ones never out of order, through 10 % loss, 0-20 ms of jitter and 2 %
// duplication. The client's tick clock starts 4 s before it wraps through 2^32, days ahead of
// the server's clock (which counts from its Create): the child checks that its GetTime agrees
// with the server's clock stamps once the first estimate came.
TEST(NetProcess, AClientProcessThroughALossyProxyWithItsClockFarAhead)
{
    const int count = Budget("ZR_NET_PROCESS_MESSAGES", 150);
    cNetHarness h(true, 0);
    cLossyProxy::tFaults faults;
    faults.m_loss = 0.10;
    faults.m_jitterUs = 20000;
    faults.m_duplicate = 0.02;
    cLossyProxy proxy(h.m_port, faults, faults, 11);
    const int seconds = 30 + count / 20;
    ASSERT_EQ(h.StartProcessClient(count, 0x8000, seconds, proxy.FrontPort(), 0xFFFFF060u), 0);
    cServerStreams streams(count, 0x8000);
    bool done = false;
    const auto until = Now() + std::chrono::seconds(seconds + 5);
    // The child ends half a second after both directions are complete.
    while (Now() < until && h.Child(0).Running())
    {
        streams.Send(h.m_server);
        h.Frame();
        static_cast<cRdpDriver*>(h.m_server.GetDriver())->WaitForPacket(1000);
        ASSERT_TRUE(streams.Receive(h.m_server)) << streams.m_error;
        if (h.m_server.GetClientCount() == 1)
        {
            cNetClientInfo* record = h.m_server.GetClientById(h.m_server.GetClientId(0));
            done = done || (streams.Of(record->m_clientId) && streams.Of(record->m_clientId)->Done(record->m_segments));
        }
    }
    EXPECT_EQ(h.Child(0).Wait(5000), 0) << "see the peer's messages above";
    EXPECT_TRUE(done) << "the server's end did not complete";
    ASSERT_NE(streams.Of(1), nullptr);
    EXPECT_EQ(streams.Of(1)->m_peerTag, h.ChildPid(0));
    EXPECT_EQ(streams.Of(1)->m_received, count);
    EXPECT_GT(streams.Of(1)->m_unreliableReceived, 0);
    EXPECT_GT(proxy.ToServer().m_dropped.load() + proxy.ToClient().m_dropped.load(), 0);
}

// 64 clients on one server over UDP; 8 of them are client processes that get SIGKILLed (no RST
// can go out). The server reports exactly those 8, each once, within the dead-peer time-out,
// and the other 56 keep their streams flowing both ways. In CI the other 56 are client managers
// in this process; ZR_NET_CHILD_CLIENTS=64 makes every client a process.
TEST(NetProcess, EightOfSixtyFourClientProcessesKilledAreReportedAndTheRestFlow)
{
    constexpr int kClients = 64;
    constexpr int kKilled = 8;
    const int children = std::clamp(Budget("ZR_NET_CHILD_CLIENTS", kKilled), kKilled, kClients);
    const int deadAfter = Budget("ZR_NET_DEAD_PEER_MS", 3000);
    const uint32_t savedTimeout = GetRdpDeadPeerTimeout();
    SetRdpDeadPeerTimeout(uint32_t(deadAfter));
    cNetHarness h(true, kClients - children, kClients);
    SetRdpDeadPeerTimeout(savedTimeout);
    for (int i = 0; i < children; ++i)
        ASSERT_GE(h.StartProcessClient(-1, 64, 120), 0);
    // In-process clients run the same streams as the processes (stream 2 up, stream 1 down),
    // with a game's few messages in flight: a window of 16 for each of 64 clients both ways was
    // a hundred thousand datagrams a second, which overflowed the server's socket on a busy
    // machine until the SYNs of a joining process and whole clients were lost for seconds.
    std::vector<std::unique_ptr<cMessageStream>> local;
    for (size_t i = 0; i < h.m_clients.size(); ++i)
        local.push_back(std::make_unique<cMessageStream>(2, 1, -1, 64, kEndlessWindow));
    cServerStreams streams(-1, 64, kEndlessWindow);
    double worstFrameMs = 0;
    // 100 frames a second at most, as a server's frame rate would: back-to-back frames on a busy
    // machine would only flood the sockets.
    auto nextFrame = Now();
    auto frame = [&]
    {
        std::this_thread::sleep_until(nextFrame);
        nextFrame = std::max(nextFrame + std::chrono::milliseconds(10), Now());
        const auto frameStart = Now();
        struct tMeasure
        {
            double& m_worst;
            std::chrono::steady_clock::time_point m_start;
            ~tMeasure() { m_worst = std::max(m_worst, Since(m_start)); }
        } measure{worstFrameMs, frameStart};
        // In the harness's turns for this frame (an unreliable message leaves at once).
        for (size_t k = 0; k < h.m_clients.size(); ++k)
        {
            const size_t i = h.Turn(k);
            if (h.m_clients[i]->GetChannel())
                local[i]->Send(h.m_clients[i]->GetSegments(), h.m_clients[i]->GetTime());
        }
        streams.Send(h.m_server);
        h.Frame();
        for (size_t i = 0; i < h.m_clients.size(); ++i)
            if (!local[i]->Receive(h.m_clients[i]->GetSegments()))
                return false;
        return streams.Receive(h.m_server);
    };
    // Everyone joins, and every child's stream has said who it is.
    const auto testStart = Now();
    const auto joinUntil = Now() + std::chrono::seconds(60);
    bool joined = false;
    while (!joined && Now() < joinUntil)
    {
        for (auto& client : h.m_clients)
            client->TryConnect();
        ASSERT_TRUE(frame()) << streams.m_error;
        joined = h.m_server.GetClientCount() == kClients;
        for (int i = 0; joined && i < children; ++i)
            joined = streams.ClientOfTag(h.ChildPid(i)) >= 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    int tagged = 0, connected = 0;
    for (int i = 0; i < children; ++i)
        tagged += streams.ClientOfTag(h.ChildPid(i)) >= 0;
    for (auto& client : h.m_clients)
        connected += client->ConnectionSucceeded();
    ASSERT_TRUE(joined) << h.m_server.GetClientCount() << " clients accepted, " << connected
                        << " in this process connected, " << tagged << " processes heard from";
    for (int i = 0; i < children; ++i)
        ASSERT_TRUE(h.Child(i).Running()) << "child " << i << " ended early with " << h.Child(i).Status();
    // Some traffic from everyone first.
    auto receivedBy = [&](int clientId) { return streams.Of(clientId) ? streams.Of(clientId)->m_received : 0; };
    const double joinedMs = Since(testStart);
    const auto flowUntil = Now() + std::chrono::seconds(20);
    bool flowing = false;
    while (!flowing && Now() < flowUntil)
    {
        ASSERT_TRUE(frame()) << streams.m_error;
        flowing = true;
        for (int i = 0; i < kClients && flowing; ++i)
            flowing = receivedBy(h.m_server.GetClientId(i)) >= 3;
    }
    std::string slow;
    for (int i = 0; i < h.m_server.GetClientCount(); ++i)
        if (receivedBy(h.m_server.GetClientId(i)) < 3)
            slow += " " + std::to_string(h.m_server.GetClientId(i)) + ":" + std::to_string(receivedBy(h.m_server.GetClientId(i)));
    for (int id : h.m_server.m_disconnected)
        slow += " lost " + std::to_string(id);
    for (int i = 0; i < children; ++i)
        if (!h.Child(i).Running())
            slow += " child " + std::to_string(i) + " ended with " + std::to_string(h.Child(i).Status());
    ASSERT_TRUE(flowing) << h.m_server.GetClientCount() << " clients; (id:received) still quiet:" << slow;
    // The last 8 children go without a word.
    std::set<int> killed;
    for (int i = children - kKilled; i < children; ++i)
    {
        killed.insert(streams.ClientOfTag(h.ChildPid(i)));
        h.Child(i).Kill(SIGKILL);
    }
    const double flowingMs = Since(testStart);
    const auto killedAt = Now();
    for (int i = children - kKilled; i < children; ++i)
        EXPECT_EQ(h.Child(i).Wait(5000), 128 + SIGKILL);
    std::map<int, double> reportedAfter;
    size_t seen = 0;
    while (reportedAfter.size() < kKilled && Since(killedAt) < deadAfter + 5000)
    {
        ASSERT_TRUE(frame()) << streams.m_error;
        for (; seen < h.m_server.m_disconnected.size(); ++seen)
            reportedAfter.emplace(h.m_server.m_disconnected[seen], Since(killedAt));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::set<int> reported;
    for (auto& [id, ms] : reportedAfter)
    {
        reported.insert(id);
        EXPECT_LE(ms, deadAfter + 1000.0) << "client " << id << " reported late";
    }
    EXPECT_EQ(reported, killed) << "longest frame so far " << worstFrameMs << " ms";
    EXPECT_EQ(h.m_server.m_disconnected.size(), size_t(kKilled)) << "each reported once";
    EXPECT_EQ(h.m_server.GetClientCount(), kClients - kKilled);
    // The other 56 still flow, both ways.
    std::map<int, int> upBefore;
    for (int i = 0; i < h.m_server.GetClientCount(); ++i)
        upBefore[h.m_server.GetClientId(i)] = receivedBy(h.m_server.GetClientId(i));
    std::vector<int> downBefore;
    for (auto& stream : local)
        downBefore.push_back(stream->m_received);
    const double reportedMs = Since(testStart);
    const auto afterUntil = Now() + std::chrono::seconds(20);
    bool more = false;
    while (!more && Now() < afterUntil)
    {
        ASSERT_TRUE(frame()) << streams.m_error;
        more = true;
        for (auto& [id, before] : upBefore)
            more = more && receivedBy(id) >= before + 3;
        for (size_t i = 0; i < local.size(); ++i)
            more = more && local[i]->m_received >= downBefore[i] + 3 && local[i]->m_error.empty();
    }
    printf("%d processes: joined after %.0f ms, flowing after %.0f ms, the killed reported after %.0f ms, survivors "
           "checked after %.0f ms; longest frame %.0f ms\n",
           children, joinedMs, flowingMs, reportedMs, Since(testStart), worstFrameMs);
    int closedHere = 0;
    for (auto& client : h.m_clients)
        closedHere += client->IsConnected() ? 0 : 1;
    EXPECT_TRUE(more) << "the survivors stopped flowing; " << closedHere << " clients in this process saw their "
                      << "connection close";
    EXPECT_EQ(h.m_server.m_disconnected.size(), size_t(kKilled));
    for (int i = 0; i < children - kKilled; ++i)
        EXPECT_TRUE(h.Child(i).Running()) << "surviving child " << i;
}
