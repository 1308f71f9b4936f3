// The datagram transport side by side with ENet (Debian's libenet, linked here only), in one
// run, each scenario printing ours / ENet:
//   - reliable latency under loss: one 32-byte reliable message a millisecond for 3 s through
//     the fault-injecting proxy dropping 0, 5, 10 and 20 % each way; p50 / p99 / max;
//   - throughput over 127.0.0.1 without loss, 64 messages in flight, 32-byte and 1 KiB;
//   - a 60 Hz server frame with 64 clients (each client 60 unreliable 64-byte and 10 reliable
//     32-byte messages a second, the server 60 unreliable 600-byte and 10 reliable 100-byte
//     messages a second to each): server CPU per frame;
//   - the loopback driver's frame (100 reliable and 100 unreliable 64-byte segments each way)
//     against a pair of deques, and its cost at frame 100 against frame 100,000.
// ZR_NET_BENCH=latency,throughput,connections,loopback picks scenarios (default: all).
#include "LossyProxy.h"
#include "NetTestSupport.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "net/LocalDriver.h"
#include "net/RdpDriver.h"

#include <benchmark/benchmark.h>
#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <poll.h>
#include <string>
#include <time.h>
#include <vector>

using namespace nettest;

namespace
{
constexpr const char* kTraceName = "NetBench";

int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double ThreadCpuMs()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

void WaitAny(std::initializer_list<int> sockets, int microseconds)
{
    std::vector<pollfd> fds;
    for (int s : sockets)
        if (s >= 0)
            fds.push_back({s, POLLIN, 0});
    timespec ts{0, long(microseconds) * 1000};
    ppoll(fds.data(), fds.size(), &ts, nullptr);
}

bool Wanted(const char* name)
{
    const char* pick = getenv("ZR_NET_BENCH");
    return !pick || strstr(pick, name) != nullptr;
}

// ---------------------------------------------------------------------------------------------
// Connected pairs.

struct tOurPair
{
    // The managers give their drivers 32 MiB a second; the raw transport is measured unbudgeted.
    explicit tOurPair(uint32_t bandwidth = kRdpBandwidth) : server(bandwidth), client(bandwidth) {}
    cRdpDriver server;
    cRdpDriver client;
    std::unique_ptr<cLanDataChannel> serverChannel;
    std::unique_ptr<cLanDataChannel> clientChannel;
    cTestSegmentList serverList;
    cTestSegmentList clientList;

    // Connects through the given port (the server's own, or a proxy's front).
    bool Connect(int port)
    {
        if (!client.StartConnect("127.0.0.1", port))
            return false;
        cLanDataChannel* out = nullptr;
        cLanDataChannel* accepted = nullptr;
        const int64_t until = NowNs() + 10'000'000'000;
        while ((!out || !accepted) && NowNs() < until)
        {
            if (!out && !client.UpdateConnectStatus(&out))
                return false;
            server.RxTx();
            if (!accepted)
                accepted = server.Listen(server.GetPort(), 64);
            WaitAny({server.GetSocket(), client.GetSocket()}, 200);
        }
        clientChannel.reset(out);
        serverChannel.reset(accepted);
        if (!out || !accepted)
            return false;
        clientChannel->SetSegList(&clientList);
        serverChannel->SetSegList(&serverList);
        return true;
    }
};

ENetAddress EnetLoopback(int port)
{
    ENetAddress a;
    a.host = 0x0100007F; // 127.0.0.1, network order
    a.port = uint16_t(port);
    return a;
}

struct tEnetPair
{
    ENetHost* server = nullptr;
    ENetHost* client = nullptr;
    ENetPeer* peer = nullptr; // the client's peer (the server)
    int serverPort = 0;

    tEnetPair()
    {
        ENetAddress any = EnetLoopback(0);
        server = enet_host_create(&any, 64, 2, 0, 0);
        client = enet_host_create(nullptr, 1, 2, 0, 0);
        ENetAddress bound;
        enet_socket_get_address(server->socket, &bound);
        serverPort = bound.port;
    }
    ~tEnetPair()
    {
        enet_host_destroy(client);
        enet_host_destroy(server);
    }
    bool Connect(int port)
    {
        ENetAddress target = EnetLoopback(port);
        peer = enet_host_connect(client, &target, 2, 0);
        bool clientUp = false, serverUp = false;
        const int64_t until = NowNs() + 10'000'000'000;
        ENetEvent event;
        while ((!clientUp || !serverUp) && NowNs() < until)
        {
            while (enet_host_service(client, &event, 0) > 0)
                clientUp |= event.type == ENET_EVENT_TYPE_CONNECT;
            while (enet_host_service(server, &event, 0) > 0)
                serverUp |= event.type == ENET_EVENT_TYPE_CONNECT;
            WaitAny({int(server->socket), int(client->socket)}, 200);
        }
        return clientUp && serverUp;
    }
};

// ---------------------------------------------------------------------------------------------
// Latency under loss.

struct tLatency
{
    std::vector<double> m_ms; // per delivered message
    int m_sent = 0;
    bool m_inOrder = true;
    double Percentile(double p) const
    {
        if (m_ms.empty())
            return -1;
        std::vector<double> sorted = m_ms;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, size_t(p * double(sorted.size())))];
    }
};

constexpr int kLatencyMessages = 3000;

cLossyProxy::tFaults Loss(double p)
{
    cLossyProxy::tFaults f;
    f.m_loss = p;
    return f;
}

// Sends message i at start + i ms; the receiver's reads record the delivery times.
template <class tSend, class tPump, class tRead>
tLatency RunLatency(tSend send, tPump pump, tRead read)
{
    tLatency result;
    std::vector<int64_t> queued(kLatencyMessages, 0);
    const int64_t start = NowNs();
    const int64_t until = start + int64_t(kLatencyMessages + 10000) * 1'000'000;
    int expected = 0;
    while (int(result.m_ms.size()) < kLatencyMessages && NowNs() < until)
    {
        while (result.m_sent < kLatencyMessages && NowNs() >= start + int64_t(result.m_sent) * 1'000'000)
        {
            queued[size_t(result.m_sent)] = NowNs();
            send(result.m_sent);
            ++result.m_sent;
        }
        pump();
        read(
            [&](int index)
            {
                if (index != expected)
                    result.m_inOrder = false;
                expected = index + 1;
                if (index >= 0 && index < kLatencyMessages)
                    result.m_ms.push_back(double(NowNs() - queued[size_t(index)]) / 1e6);
            });
    }
    return result;
}

tLatency OursLatency(double loss)
{
    tOurPair pair;
    pair.server.Listen(0, 4);
    cLossyProxy proxy(pair.server.GetPort(), Loss(loss), Loss(loss), 42);
    if (!pair.Connect(proxy.FrontPort()))
        return {};
    std::vector<uint8_t> message(32, 'm');
    return RunLatency(
        [&](int index)
        {
            memcpy(message.data(), &index, 4);
            pair.clientList.SendReliable(message);
            pair.client.RxTx(); // out at once
        },
        [&]
        {
            WaitAny({pair.server.GetSocket(), pair.client.GetSocket()}, 100);
            pair.client.RxTx();
            pair.server.RxTx();
        },
        [&](auto deliver)
        {
            for (;;)
            {
                int length = 0;
                uint8_t* payload = pair.serverChannel->Read(&length);
                if (!payload)
                    break;
                int index = -1;
                if (length >= 4)
                    memcpy(&index, payload, 4);
                SFREE(payload);
                deliver(index);
            }
        });
}

tLatency EnetLatency(double loss)
{
    tEnetPair pair;
    cLossyProxy proxy(pair.serverPort, Loss(loss), Loss(loss), 42);
    if (!pair.Connect(proxy.FrontPort()))
        return {};
    std::vector<uint8_t> message(32, 'm');
    std::vector<int> arrived;
    ENetEvent event;
    return RunLatency(
        [&](int index)
        {
            memcpy(message.data(), &index, 4);
            enet_peer_send(pair.peer, 0, enet_packet_create(message.data(), message.size(), ENET_PACKET_FLAG_RELIABLE));
            enet_host_flush(pair.client);
        },
        [&]
        {
            WaitAny({int(pair.server->socket), int(pair.client->socket)}, 100);
            while (enet_host_service(pair.client, &event, 0) > 0)
                if (event.type == ENET_EVENT_TYPE_RECEIVE)
                    enet_packet_destroy(event.packet);
            while (enet_host_service(pair.server, &event, 0) > 0)
                if (event.type == ENET_EVENT_TYPE_RECEIVE)
                {
                    int index = -1;
                    if (event.packet->dataLength >= 4)
                        memcpy(&index, event.packet->data, 4);
                    arrived.push_back(index);
                    enet_packet_destroy(event.packet);
                }
        },
        [&](auto deliver)
        {
            for (int index : arrived)
                deliver(index);
            arrived.clear();
        });
}

void LatencyTable()
{
    printf("\nReliable latency, one 32-byte message a ms for 3 s, loss each way (ms: p50 / p99 / max)\n");
    printf("%6s | %-28s | %-28s | %s\n", "loss", "ENet", "ours", "p99 ours/ENet");
    for (double loss : {0.0, 0.05, 0.10, 0.20})
    {
        const tLatency enet = EnetLatency(loss);
        const tLatency ours = OursLatency(loss);
        printf("%5.0f%% | %7.2f / %7.2f / %7.2f | %7.2f / %7.2f / %7.2f | %.2f   (delivered %zu/%d %s, ENet %zu/%d %s)\n",
               loss * 100, enet.Percentile(0.5), enet.Percentile(0.99), enet.Percentile(1.0), ours.Percentile(0.5),
               ours.Percentile(0.99), ours.Percentile(1.0), ours.Percentile(0.99) / enet.Percentile(0.99),
               ours.m_ms.size(), ours.m_sent, ours.m_inOrder ? "in order" : "OUT OF ORDER", enet.m_ms.size(),
               enet.m_sent, enet.m_inOrder ? "in order" : "OUT OF ORDER");
        fflush(stdout);
    }
}

// ---------------------------------------------------------------------------------------------
// Throughput.

constexpr double kThroughputSeconds = 2.0;

// Messages a second of wall time; *perCpu gets them per second of this thread's CPU time, which
// a loaded machine disturbs less.
double OursThroughput(int size, double* perCpu)
{
    tOurPair pair(0xFFFFFFFFu);
    pair.server.Listen(0, 4);
    if (!pair.Connect(pair.server.GetPort()))
        return 0;
    std::vector<uint8_t> message(size_t(size), 'x');
    int64_t sent = 0, delivered = 0;
    const double cpuStart = ThreadCpuMs();
    const int64_t start = NowNs();
    const int64_t until = start + int64_t(kThroughputSeconds * 1e9);
    while (NowNs() < until)
    {
        while (sent - delivered < 64)
        {
            pair.clientList.SendReliable(message);
            ++sent;
        }
        pair.client.RxTx();
        pair.server.RxTx();
        for (;;)
        {
            int length = 0;
            uint8_t* payload = pair.serverChannel->Read(&length);
            if (!payload)
                break;
            SFREE(payload);
            ++delivered;
        }
    }
    *perCpu = double(delivered) / ((ThreadCpuMs() - cpuStart) / 1e3);
    return double(delivered) / (double(NowNs() - start) / 1e9);
}

double EnetThroughput(int size, double* perCpu)
{
    tEnetPair pair;
    if (!pair.Connect(pair.serverPort))
        return 0;
    std::vector<uint8_t> message(size_t(size), 'x');
    int64_t sent = 0, delivered = 0;
    ENetEvent event;
    const double cpuStart = ThreadCpuMs();
    const int64_t start = NowNs();
    const int64_t until = start + int64_t(kThroughputSeconds * 1e9);
    while (NowNs() < until)
    {
        while (sent - delivered < 64)
        {
            enet_peer_send(pair.peer, 0, enet_packet_create(message.data(), message.size(), ENET_PACKET_FLAG_RELIABLE));
            ++sent;
        }
        while (enet_host_service(pair.client, &event, 0) > 0)
        {
        }
        while (enet_host_service(pair.server, &event, 0) > 0)
            if (event.type == ENET_EVENT_TYPE_RECEIVE)
            {
                enet_packet_destroy(event.packet);
                ++delivered;
            }
    }
    *perCpu = double(delivered) / ((ThreadCpuMs() - cpuStart) / 1e3);
    return double(delivered) / (double(NowNs() - start) / 1e9);
}

void ThroughputTable()
{
    printf("\nThroughput over 127.0.0.1, no loss, 64 messages in flight\n");
    for (int size : {32, 1024})
    {
        double enetCpu = 0, oursCpu = 0;
        const double enet = EnetThroughput(size, &enetCpu);
        const double ours = OursThroughput(size, &oursCpu);
        printf("%5d bytes: ENet %9.0f msg/s (%6.1f MB/s), ours %9.0f msg/s (%6.1f MB/s), ours/ENet %.2f; "
               "per CPU second: ENet %9.0f, ours %9.0f, ours/ENet %.2f\n",
               size, enet, enet * size / 1e6, ours, ours * size / 1e6, ours / enet, enetCpu, oursCpu, oursCpu / enetCpu);
        fflush(stdout);
    }
}

// ---------------------------------------------------------------------------------------------
// 64 clients at 60 Hz.

constexpr int kClients = 64;
constexpr int kFrames = 120;

struct tFrameCost
{
    double m_stepMs = 0;  // RxTx plus reading every channel
    double m_totalMs = 0; // and the server's sends
    int64_t m_received = 0;
    int64_t m_expected = 0;
};

tFrameCost OursConnections()
{
    tFrameCost cost;
    cRdpDriver server;
    server.Listen(0, kClients);
    struct tClient
    {
        cRdpDriver driver;
        std::unique_ptr<cLanDataChannel> channel;
        cTestSegmentList list;
    };
    std::vector<std::unique_ptr<tClient>> clients;
    std::vector<std::unique_ptr<cLanDataChannel>> serverChannels;
    std::vector<std::unique_ptr<cTestSegmentList>> serverLists;
    for (int i = 0; i < kClients; ++i)
    {
        clients.push_back(std::make_unique<tClient>());
        clients.back()->driver.StartConnect("127.0.0.1", server.GetPort());
    }
    const int64_t until = NowNs() + 10'000'000'000;
    while (int(serverChannels.size()) < kClients && NowNs() < until)
    {
        for (auto& c : clients)
            if (!c->channel)
            {
                cLanDataChannel* out = nullptr;
                c->driver.UpdateConnectStatus(&out);
                if (out)
                {
                    c->channel.reset(out);
                    out->SetSegList(&c->list);
                }
            }
        server.RxTx();
        while (cLanDataChannel* accepted = server.Listen(server.GetPort(), kClients))
        {
            serverChannels.emplace_back(accepted);
            serverLists.push_back(std::make_unique<cTestSegmentList>());
            accepted->SetSegList(serverLists.back().get());
        }
        WaitAny({server.GetSocket()}, 200);
    }
    if (int(serverChannels.size()) < kClients)
        return cost;
    const std::vector<uint8_t> clientUnreliable(64, 'c'), clientReliable(32, 'C');
    const std::vector<uint8_t> serverUnreliable(600, 's'), serverReliable(100, 'S');
    const int64_t frameNs = 1'000'000'000 / 60;
    int64_t next = NowNs();
    for (int frame = 0; frame < kFrames; ++frame)
    {
        for (auto& c : clients)
        {
            c->list.SendUnreliable(clientUnreliable);
            if (frame % 6 == 0)
                c->list.SendReliable(clientReliable);
            c->driver.RxTx();
            ReadAll(c->channel.get(), true);
            ReadAll(c->channel.get(), false);
        }
        cost.m_expected += kClients + (frame % 6 == 0 ? kClients : 0);
        const double begin = ThreadCpuMs();
        server.RxTx();
        for (auto& channel : serverChannels)
            for (bool reliable : {true, false})
                for (;;)
                {
                    int length = 0;
                    uint8_t* payload = reliable ? channel->Read(&length) : channel->ReadUnreliable(&length);
                    if (!payload)
                        break;
                    SFREE(payload);
                    ++cost.m_received;
                }
        const double stepped = ThreadCpuMs();
        for (auto& list : serverLists)
        {
            list->SendUnreliable(serverUnreliable);
            if (frame % 6 == 0)
                list->SendReliable(serverReliable);
        }
        const double end = ThreadCpuMs();
        cost.m_stepMs += stepped - begin;
        cost.m_totalMs += end - begin;
        next += frameNs;
        while (NowNs() < next)
            WaitAny({server.GetSocket()}, int((next - NowNs()) / 1000));
    }
    cost.m_stepMs /= kFrames;
    cost.m_totalMs /= kFrames;
    return cost;
}

tFrameCost EnetConnections()
{
    tFrameCost cost;
    ENetAddress any = EnetLoopback(0);
    ENetHost* server = enet_host_create(&any, kClients, 2, 0, 0);
    ENetAddress bound;
    enet_socket_get_address(server->socket, &bound);
    std::vector<ENetHost*> clients;
    std::vector<ENetPeer*> peers;
    ENetAddress target = EnetLoopback(bound.port);
    for (int i = 0; i < kClients; ++i)
    {
        clients.push_back(enet_host_create(nullptr, 1, 2, 0, 0));
        peers.push_back(enet_host_connect(clients.back(), &target, 2, 0));
    }
    std::vector<ENetPeer*> serverPeers;
    ENetEvent event;
    const int64_t until = NowNs() + 10'000'000'000;
    while (int(serverPeers.size()) < kClients && NowNs() < until)
    {
        for (ENetHost* c : clients)
            while (enet_host_service(c, &event, 0) > 0)
            {
            }
        while (enet_host_service(server, &event, 0) > 0)
            if (event.type == ENET_EVENT_TYPE_CONNECT)
                serverPeers.push_back(event.peer);
        WaitAny({int(server->socket)}, 200);
    }
    const std::vector<uint8_t> clientUnreliable(64, 'c'), clientReliable(32, 'C');
    const std::vector<uint8_t> serverUnreliable(600, 's'), serverReliable(100, 'S');
    const int64_t frameNs = 1'000'000'000 / 60;
    int64_t next = NowNs();
    for (int frame = 0; frame < kFrames && int(serverPeers.size()) == kClients; ++frame)
    {
        for (int i = 0; i < kClients; ++i)
        {
            enet_peer_send(peers[size_t(i)], 1, enet_packet_create(clientUnreliable.data(), 64, 0));
            if (frame % 6 == 0)
                enet_peer_send(peers[size_t(i)], 0, enet_packet_create(clientReliable.data(), 32, ENET_PACKET_FLAG_RELIABLE));
            while (enet_host_service(clients[size_t(i)], &event, 0) > 0)
                if (event.type == ENET_EVENT_TYPE_RECEIVE)
                    enet_packet_destroy(event.packet);
        }
        cost.m_expected += kClients + (frame % 6 == 0 ? kClients : 0);
        const double begin = ThreadCpuMs();
        while (enet_host_service(server, &event, 0) > 0)
            if (event.type == ENET_EVENT_TYPE_RECEIVE)
            {
                enet_packet_destroy(event.packet);
                ++cost.m_received;
            }
        const double stepped = ThreadCpuMs();
        for (ENetPeer* p : serverPeers)
        {
            enet_peer_send(p, 1, enet_packet_create(serverUnreliable.data(), 600, 0));
            if (frame % 6 == 0)
                enet_peer_send(p, 0, enet_packet_create(serverReliable.data(), 100, ENET_PACKET_FLAG_RELIABLE));
        }
        enet_host_flush(server);
        const double end = ThreadCpuMs();
        cost.m_stepMs += stepped - begin;
        cost.m_totalMs += end - begin;
        next += frameNs;
        while (NowNs() < next)
            WaitAny({int(server->socket)}, int((next - NowNs()) / 1000));
    }
    cost.m_stepMs /= kFrames;
    cost.m_totalMs /= kFrames;
    for (ENetHost* c : clients)
        enet_host_destroy(c);
    enet_host_destroy(server);
    return cost;
}

void ConnectionsTable()
{
    printf("\n64 clients, 60 Hz, 2 s: server CPU per frame\n");
    const tFrameCost enet = EnetConnections();
    const tFrameCost ours = OursConnections();
    printf("ENet: receive step %.3f ms, with sends %.3f ms (received %lld of %lld)\n", enet.m_stepMs, enet.m_totalMs,
           (long long)enet.m_received, (long long)enet.m_expected);
    printf("ours: RxTx + reads %.3f ms, with sends %.3f ms (received %lld of %lld)\n", ours.m_stepMs, ours.m_totalMs,
           (long long)ours.m_received, (long long)ours.m_expected);
    printf("ours/ENet: receive step %.2f, whole server part %.2f\n", ours.m_stepMs / enet.m_stepMs,
           ours.m_totalMs / enet.m_totalMs);
    fflush(stdout);
}

// ---------------------------------------------------------------------------------------------
// The loopback frame.

struct tLoopback
{
    cLocalDriver server, client;
    std::unique_ptr<cLanDataChannel> serverChannel, clientChannel;
    cTestSegmentList serverList, clientList;
    std::vector<uint8_t> message = std::vector<uint8_t>(64, 'l');

    tLoopback()
    {
        ResetLocalDriverState();
        client.StartConnect("127.0.0.1", 7778);
        serverChannel.reset(server.Listen(7778, 1));
        cLanDataChannel* out = nullptr;
        client.UpdateConnectStatus(&out);
        clientChannel.reset(out);
        serverChannel->SetSegList(&serverList);
        clientChannel->SetSegList(&clientList);
    }
    ~tLoopback()
    {
        clientChannel.reset();
        serverChannel.reset();
        ResetLocalDriverState();
    }
    int Frame()
    {
        for (int i = 0; i < 100; ++i)
        {
            clientList.SendReliable(message);
            clientList.SendUnreliable(message);
            serverList.SendReliable(message);
            serverList.SendUnreliable(message);
        }
        client.RxTx();
        server.RxTx();
        int read = 0;
        for (cLanDataChannel* channel : {serverChannel.get(), clientChannel.get()})
            for (bool reliable : {true, false})
                for (;;)
                {
                    int length = 0;
                    uint8_t* payload = reliable ? channel->Read(&length) : channel->ReadUnreliable(&length);
                    if (!payload)
                        break;
                    SFREE(payload);
                    ++read;
                }
        return read;
    }
};

void BM_LoopbackFrame(benchmark::State& state)
{
    tLoopback loopback;
    for (auto _ : state)
        benchmark::DoNotOptimize(loopback.Frame());
}
BENCHMARK(BM_LoopbackFrame);

// The floor of any in-process queue: the same bytes through two deques.
int DequeFrame(std::deque<std::vector<uint8_t>> (&queues)[4], const std::vector<uint8_t>& message)
{
    for (int i = 0; i < 100; ++i)
        for (auto& q : queues)
            q.push_back(message);
    int read = 0;
    for (auto& q : queues)
        while (!q.empty())
        {
            benchmark::DoNotOptimize(q.front().data());
            q.pop_front();
            ++read;
        }
    return read;
}

void BM_LoopbackReferenceDeques(benchmark::State& state)
{
    std::deque<std::vector<uint8_t>> queues[4];
    const std::vector<uint8_t> message(64, 'l');
    for (auto _ : state)
        benchmark::DoNotOptimize(DequeFrame(queues, message));
}
BENCHMARK(BM_LoopbackReferenceDeques);

void LoopbackTable()
{
    tLoopback loopback;
    std::deque<std::vector<uint8_t>> queues[4];
    const std::vector<uint8_t> message(64, 'l');
    auto timeFrames = [&](int count)
    {
        const int64_t start = NowNs();
        for (int i = 0; i < count; ++i)
            loopback.Frame();
        return double(NowNs() - start) / count / 1e3;
    };
    const double early = (timeFrames(100), timeFrames(1000));
    for (int i = 0; i < 97900; ++i)
        loopback.Frame();
    const double late = timeFrames(1000);
    int64_t start = NowNs();
    for (int i = 0; i < 10000; ++i)
        DequeFrame(queues, message);
    const double reference = double(NowNs() - start) / 10000 / 1e3;
    printf("\nLoopback frame, 100 reliable + 100 unreliable 64-byte segments each way\n");
    printf("frames 100-1100: %.1f us, frames 99000-100000: %.1f us, deques: %.1f us; ours/deques %.2f, late/early %.2f\n",
           early, late, reference, late / reference, late / early);
    printf("left in the lists after 100,000 frames: %d + %d segments\n", loopback.clientList.Size(),
           loopback.serverList.Size());
    fflush(stdout);
}
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (enet_initialize() != 0)
    {
        printf("ENet did not start\n");
        return 1;
    }
    if (Wanted("loopback"))
        LoopbackTable();
    if (Wanted("throughput"))
        ThroughputTable();
    if (Wanted("connections"))
        ConnectionsTable();
    if (Wanted("latency"))
        LatencyTable();
    enet_deinitialize();
    benchmark::Shutdown();
    return 0;
}
