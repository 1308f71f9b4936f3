// The transport against other processes on 127.0.0.1: an independent peer written in Python
// from the segment table, and a second process of ours through the fault-injecting proxy.
#include "LossyProxy.h"
#include "NetTestSupport.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <unistd.h>

using namespace nettest;

namespace
{
// Looks only at these two paths; with an interpreter installed anywhere else the test is skipped,
// not failed.
bool HavePython()
{
    for (const char* path : {"/usr/bin/python3", "/usr/local/bin/python3"})
        if (access(path, X_OK) == 0)
            return true;
    return false;
}

// Unset, non-numeric, zero and negative values all give the fallback, because atoi turns text
// without a leading number into 0.
int Budget(const char* variable, int fallback)
{
    const char* value = getenv(variable);
    return value && atoi(value) > 0 ? atoi(value) : fallback;
}
}

TEST(TransportProcess, AnIndependentPeerSpeaksTheProtocol)
{
    if (!HavePython())
        GTEST_SKIP() << "python3 is not installed";
    cRdpDriver server;
    // Port 0 leaves the choice of a free port to the system, so parallel runs don't collide;
    // GetPort then tells the peer where to connect. No channel can be waiting yet, hence null.
    ASSERT_EQ(server.Listen(0, 4), nullptr);
    cChildProcess peer;
    ASSERT_TRUE(peer.Start({"python3", ZR_NET_PEER_SCRIPT, std::to_string(server.GetPort())}));
    std::unique_ptr<cLanDataChannel> channel;
    std::vector<std::string> read;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (peer.Running() && std::chrono::steady_clock::now() < until)
    {
        server.WaitForPacket(1000);
        server.RxTx();
        // Calling Listen again on the bound port polls for an accepted connection and gives null
        // until there is one. The channel is then owned here and read in the same pass.
        if (!channel)
            channel.reset(server.Listen(server.GetPort(), 4));
        if (channel)
            for (const std::string& s : ReadAll(channel.get()))
                read.push_back(s);
    }
    // The loop also ends at the deadline, so this separates a hung peer from one that exited; only
    // then does its status mean anything.
    ASSERT_FALSE(peer.Running()) << "the peer did not finish in time";
    EXPECT_EQ(peer.Status(), 0) << "see the peer's messages above";
    ASSERT_NE(channel, nullptr);
    // Comparing the whole list catches a lost, repeated or reordered message alike.
    EXPECT_EQ(read, (std::vector<std::string>{"m2", "m3", "m4"}));
}

// Each direction carries `count` reliable messages (ZR_NET_PROXY_MESSAGES, default 1000; the
// soak run uses 5000, 10,000 in all) and an unreliable counter every step, through 10 % loss,
// 0-20 ms of jitter and 2 % duplication both ways.
TEST(TransportProcess, StreamsThroughALossyProxyArriveWholeInOrderAndOnce)
{
    const int count = Budget("ZR_NET_PROXY_MESSAGES", 1000);
    cRdpDriver server;
    ASSERT_EQ(server.Listen(0, 4), nullptr);
    cLossyProxy::tFaults faults;
    faults.m_loss = 0.10;
    faults.m_jitterUs = 20000;
    faults.m_duplicate = 0.02;
    cLossyProxy proxy(server.GetPort(), faults, faults, 42);
    // Grows with the load: 1000 messages get 40 s, 5000 get 120 s. The server's loop runs 5 s
    // longer, so a client that runs out of time can still exit with its own status.
    const int seconds = 20 + count / 50;
    cChildProcess client;
    // The client is given the proxy's port, not the server's, so its traffic passes through the
    // faults.
    ASSERT_TRUE(client.Start({ZR_NET_PEER, "stream", std::to_string(proxy.FrontPort()), std::to_string(count),
                              std::to_string(seconds)}));

    // Mirrors the client's end, which sends stream 2 and expects stream 1.
    cStreamEnd end(1, 2, count);
    std::unique_ptr<cLanDataChannel> channel;
    const auto start = std::chrono::steady_clock::now();
    const auto until = start + std::chrono::seconds(seconds + 5);
    while (std::chrono::steady_clock::now() < until)
    {
        server.WaitForPacket(1000);
        server.RxTx();
        if (!channel)
        {
            if (cLanDataChannel* accepted = server.Listen(server.GetPort(), 4))
            {
                channel.reset(accepted);
                end.Attach(accepted);
            }
            // Nothing can be stepped before a channel is attached; streaming begins on the pass
            // after the accept.
            continue;
        }
        ASSERT_TRUE(end.Step()) << end.m_error;
        ASSERT_FALSE(channel->IsClosed()) << "the connection went down after " << end.m_received;
        // Being done here isn't enough: the client may still need resends or acknowledgements, so
        // the server keeps serving until that process has exited.
        if (end.Done() && !client.Running())
            break;
    }
    const double seconds_taken =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(end.Done()) << end.m_received << " of " << count << " received";
    EXPECT_EQ(client.Wait(5000), 0) << "the client's side failed or timed out";
    // Unreliable messages may be lost for good, so only the arrival of some can be demanded, not a
    // number.
    EXPECT_GT(end.m_unreliableReceived, 0);
    // The proxy did its part, both ways.
    EXPECT_GT(proxy.ToServer().m_dropped.load(), 0);
    // Without drops in both directions the run would pass without having tested recovery.
    // Duplicates, set at 2 % against 10 %, need to appear in only one direction.
    EXPECT_GT(proxy.ToClient().m_dropped.load(), 0);
    EXPECT_GT(proxy.ToServer().m_duplicated.load() + proxy.ToClient().m_duplicated.load(), 0);
    printf("%d messages each way in %.1f s; proxy to server: %lld received, %lld dropped, %lld duplicated; "
           "to client: %lld received, %lld dropped, %lld duplicated; server resends %d\n",
           count, seconds_taken, (long long)proxy.ToServer().m_received.load(),
           (long long)proxy.ToServer().m_dropped.load(), (long long)proxy.ToServer().m_duplicated.load(),
           (long long)proxy.ToClient().m_received.load(), (long long)proxy.ToClient().m_dropped.load(),
           (long long)proxy.ToClient().m_duplicated.load(), server.GetResendCount());
}
