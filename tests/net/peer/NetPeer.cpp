// The other process of the transport's two-process tests. Modes:
//   net_test_peer stream <port> <count> <seconds>
//     connects to 127.0.0.1:<port> over UDP and runs one end of the checked two-way stream
//     (sending stream 2, expecting stream 1), exits 0 once both directions are complete,
//     1 on a wrong message or a lost connection, 2 when the time runs out.
//   net_test_peer client <port> <count> <max size> <seconds> [start tick]
//     a client manager (UDP) joins the server at 127.0.0.1:<port> and runs one end of a checked
//     message stream (tagged with this process's id, sending stream 2, expecting stream 1;
//     count negative: until killed), pumping itself frame by frame in the game's order. With a
//     start tick, this process's tick clock starts there (far from the server's) and the
//     server's clock stamps must agree with GetTime once the first estimate came, and the
//     stream only ends once they were compared. Exits 0 when both directions are complete, 1
//     on an error, 2 when the time runs out.
//   net_test_peer server <port> <count> <max size> <seconds>
//     a server manager (UDP) on <port> that runs the server's end of that stream with every
//     client that joins, reporting joins, completed streams and lost clients; for trying the
//     managers by hand between two shells. Exits 0 after <seconds>, 1 on a wrong message.
#include "NetHarness.h"
#include "NetTestSupport.h"
#include "foundation/debug/Guard.h"
#include "net/RdpDriver.h"
#include "platform/Time.h"
#include "support/LayerStart.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <thread>
#include <unistd.h>

namespace
{
int Stream(int port, int count, int seconds)
{
    GUARD("Stream");
    cRdpDriver driver;
    if (!driver.StartConnect("127.0.0.1", port))
        return 1;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    cLanDataChannel* out = nullptr;
    while (!out)
    {
        if (!driver.UpdateConnectStatus(&out))
        {
            fprintf(stderr, "peer: connect failed\n");
            return 1;
        }
        driver.WaitForPacket(1000);
        if (std::chrono::steady_clock::now() > until)
            return 2;
    }
    std::unique_ptr<cLanDataChannel> channel(out);
    nettest::cStreamEnd end(2, 1, count);
    end.Attach(channel.get());
    // Keep stepping a little after completion so the last acknowledgements reach the server.
    auto finished = std::chrono::steady_clock::time_point::max();
    while (std::chrono::steady_clock::now() < until)
    {
        driver.WaitForPacket(1000);
        driver.RxTx();
        if (!end.Step())
        {
            fprintf(stderr, "peer: %s\n", end.m_error.c_str());
            return 1;
        }
        if (channel->IsClosed())
        {
            fprintf(stderr, "peer: connection lost after %d messages\n", end.m_received);
            return 1;
        }
        if (end.Done() && finished == std::chrono::steady_clock::time_point::max())
            finished = std::chrono::steady_clock::now();
        if (std::chrono::steady_clock::now() - finished > std::chrono::milliseconds(500))
        {
            printf("peer: %d received, %d unreliable\n", end.m_received, end.m_unreliableReceived);
            return 0;
        }
    }
    fprintf(stderr, "peer: time out with %d of %d received\n", end.m_received, count);
    return 2;
    UNGUARD;
}
}

namespace
{
// The tick clock of a client whose machine's clock reads something else than the server's.
uint32_t g_startTick = 0;
std::chrono::steady_clock::time_point g_startReal;
uint32_t OffsetTicks()
{
    const auto elapsed = std::chrono::steady_clock::now() - g_startReal;
    return g_startTick + uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

int Client(int port, int count, int maxSize, int seconds, uint32_t startTick)
{
    GUARD("Client");
    if (startTick)
    {
        g_startTick = startTick;
        g_startReal = std::chrono::steady_clock::now();
        SetTickSource(OffsetTicks);
    }
    g_networkGame = 1;
    cNetClient client;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    if (!client.Init(0, "127.0.0.1", port))
        return 1;
    cRdpDriver* driver = static_cast<cRdpDriver*>(client.GetDriver());
    while (client.TryConnect())
    {
        driver->WaitForPacket(1000);
        if (std::chrono::steady_clock::now() > until)
            return 2;
    }
    if (!client.ConnectionSucceeded())
    {
        fprintf(stderr, "peer: connect failed\n");
        return 1;
    }
    const auto joined = std::chrono::steady_clock::now();
    cNetGameState& list = client.GetSegments();
    nettest::cMessageStream stream(2, 1, count, maxSize, count < 0 ? nettest::kEndlessWindow : 16);
    stream.m_tag = int(getpid());
    double worstClock = 0, bestLate = 1e300;
    double firstEstimateMs = -1;
    int clockChecks = 0;
    auto finished = std::chrono::steady_clock::time_point::max();
    // Frames at most every 4 ms, and an endless stream (one of many clients) at a game's 60 Hz:
    // a process looping freely would flood the server's socket and crowd out every other
    // client's datagrams.
    const auto framePeriod = std::chrono::milliseconds(count < 0 ? 16 : 4);
    auto nextFrame = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < until)
    {
        nextFrame = std::max(nextFrame + framePeriod, std::chrono::steady_clock::now());
        stream.Send(list, client.GetTime());
        client.SendMessages();
        std::this_thread::sleep_until(nextFrame);
        client.RxTx();
        const int unreliableBefore = stream.m_unreliableReceived;
        client.ReceiveServerMessages(-1);
        if (!stream.Receive(list))
        {
            if (clockChecks > 0 && bestLate > 1000)
            {
                fprintf(stderr, "peer: every server clock stamp read at least %.0f ms late\n", bestLate);
                return 1;
            }
            fprintf(stderr, "peer: %s\n", stream.m_error.c_str());
            return 1;
        }
        if (!client.IsConnected())
        {
            fprintf(stderr, "peer: connection lost after %d messages\n", stream.m_received);
            return 1;
        }
        float estimate = 0;
        const bool synced = client.GetChannel()->GetRemoteTime(&estimate) != 0;
        // A lost request or answer is asked again 5000 ms later: under loss the first estimate
        // may take a few rounds.
        if (synced && firstEstimateMs < 0)
            firstEstimateMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - joined).count();
        if (startTick && synced && stream.m_unreliableReceived > unreliableBefore)
        {
            // The stamp was the server's clock when it sent; ours must read that plus the way.
            // A message that waited (a loaded machine may not run us for a while) only makes
            // ours read later; reading earlier than the stamp is always wrong. So a late reading
            // counts against the clock only when even the promptest message read late.
            const double off = double(client.GetTime()) - double(stream.m_peerClock);
            worstClock = std::max(worstClock, off < 0 ? -off : off);
            bestLate = std::min(bestLate, off);
            ++clockChecks;
            if (off < -1000)
            {
                fprintf(stderr, "peer: the server's clock stamp %.0f, ours %.0f\n", double(stream.m_peerClock),
                        double(client.GetTime()));
                return 1;
            }
        }
        if (stream.Done(list) && (!startTick || clockChecks > 0) && finished == std::chrono::steady_clock::time_point::max())
            finished = std::chrono::steady_clock::now();
        if (std::chrono::steady_clock::now() - finished > std::chrono::milliseconds(500))
        {
            printf("peer: %d received, %d unreliable; first clock estimate %.0f ms after the join, clock checked %d "
                   "times, off by at most %.0f ms\n",
                   stream.m_received, stream.m_unreliableReceived, firstEstimateMs, clockChecks, worstClock);
            return 0;
        }
    }
    fprintf(stderr, "peer: time out with %d of %d received\n", stream.m_received, count);
    return 2;
    UNGUARD;
}
}

namespace
{
// A server manager for trying the managers by hand: every client that joins runs the other end
// of the client mode's stream. Reports joins, completed streams and lost clients.
class cReportingServer : public cNetServer
{
public:
    void ClientDisconnected(int clientId) override { printf("server: client %d lost\n", clientId); }
};

int Server(int port, int count, int maxSize, int seconds)
{
    GUARD("Server");
    g_networkGame = 1;
    cReportingServer server;
    server.Create(0, port, 16);
    server.CheckNewClients(); // opens the listening end
    printf("server: listening on UDP port %d for %d s\n", static_cast<cRdpDriver*>(server.GetDriver())->GetPort(),
           seconds);
    fflush(stdout);
    nettest::cServerStreams streams(count, maxSize);
    std::map<int, bool> reported;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    auto nextFrame = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < until)
    {
        nextFrame = std::max(nextFrame + std::chrono::milliseconds(4), std::chrono::steady_clock::now());
        streams.Send(server);
        server.RxTx();
        server.ReceiveClientMessages();
        for (int id; (id = server.CheckNewClients()) >= 0;)
        {
            char ip[16] = "";
            server.GetClientById(id)->GetRemoteIp(ip);
            printf("server: client %d joined from %s:%d\n", id, ip, server.GetClientById(id)->GetRemotePort());
        }
        server.DispatchMessages();
        if (!streams.Receive(server))
        {
            fprintf(stderr, "server: %s\n", streams.m_error.c_str());
            server.ShutdownServer();
            return 1;
        }
        for (int i = 0; i < server.GetClientCount(); ++i)
        {
            const int id = server.GetClientId(i);
            cNetClientInfo* record = server.GetClientById(id);
            nettest::cMessageStream* stream = streams.Of(id);
            if (record && stream && !reported[id] && stream->Done(record->m_segments))
            {
                reported[id] = true;
                printf("server: client %d: %d messages each way, byte-identical and in order\n", id, count);
            }
        }
        fflush(stdout);
        std::this_thread::sleep_until(nextFrame);
    }
    server.ShutdownServer();
    return 0;
    UNGUARD;
}
}

int main(int argc, char** argv)
{
    InstallLinkedLayerServices();
    if (argc == 5 && strcmp(argv[1], "stream") == 0)
        return Stream(atoi(argv[2]), atoi(argv[3]), atoi(argv[4]));
    if ((argc == 6 || argc == 7) && strcmp(argv[1], "client") == 0)
        return Client(atoi(argv[2]), atoi(argv[3]), atoi(argv[4]), atoi(argv[5]),
                      argc == 7 ? uint32_t(strtoul(argv[6], nullptr, 10)) : 0);
    if (argc == 6 && strcmp(argv[1], "server") == 0)
        return Server(atoi(argv[2]), atoi(argv[3]), atoi(argv[4]), atoi(argv[5]));
    fprintf(stderr, "usage: net_test_peer stream <port> <count> <seconds>\n"
                    "       net_test_peer client <port> <count> <max size> <seconds> [start tick]\n"
                    "       net_test_peer server <port> <count> <max size> <seconds>\n");
    return 3;
}
