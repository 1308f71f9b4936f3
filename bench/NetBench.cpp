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
// And through the network managers and the connections' segment lists:
//   - the single-player message path (100 reliable and 100 unreliable 64-byte messages a frame
//     each way, SendCustomSegment to ReadCustomMessage) against the deques, early and late;
//   - the server's frame with 64 client managers over UDP, the same traffic as above, against
//     ENet with 64 peers;
//   - reliable latency under loss through the managers, against ENet;
//   - playing back a 100 MB record file against fread in 64 KiB blocks;
//   - placing 1,024 entities' three changed states on 4 connections against a naive writer.
// ZR_NET_BENCH=latency,throughput,connections,loopback,messagepath,managers,managerlatency,
// record,replication picks scenarios (default: all).
#include "LossyProxy.h"
#include "NetHarness.h"
#include "NetTestSupport.h"
#include "entity/EntityReplicator.h"
#include "entity/ObjEntity.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "net/LocalDriver.h"
#include "net/RdpDriver.h"

#include <benchmark/benchmark.h>
#include <enet/enet.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <poll.h>
#include <string>
#include <time.h>
#include <unistd.h>
#include <vector>

using namespace nettest;

namespace
{
constexpr const char* kTraceName = "NetBench";

// Read from the steady clock, so a change of the system time can't bend a measured span or a
// deadline. Every wall-clock deadline below is one of these readings plus a count of nanoseconds.
int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// CPU time of the calling thread alone, in milliseconds: 2 s and 500,000,000 ns give 2500. Time
// spent sleeping in WaitAny or taken by other processes hardly counts. Since both ends of a
// benchmark run on this thread, a difference of two readings covers whichever ends were worked
// between them.
double ThreadCpuMs()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Sleeps until one of the sockets is readable or the time is up. The result is ignored, because
// callers poll their hosts afterwards either way. Negative sockets are left out, and with none
// left it is a plain sleep.
void WaitAny(std::initializer_list<int> sockets, int microseconds)
{
    std::vector<pollfd> fds;
    for (int s : sockets)
        if (s >= 0)
            fds.push_back({s, POLLIN, 0});
    // The whole timeout goes into the nanosecond field, which must stay below one second, so
    // callers may ask for less than 1,000,000 microseconds. The longest wait asked for here is one
    // 60 Hz frame, about 16,667.
    timespec ts{0, long(microseconds) * 1000};
    ppoll(fds.data(), fds.size(), &ts, nullptr);
}

// Unset, the variable selects every scenario; set but empty, it selects none.
bool Wanted(const char* name)
{
    const char* pick = getenv("ZR_NET_BENCH");
    if (!pick)
        return true;
    // Commas round both the list and the name make only whole entries match: "managerlatency"
    // becomes ",managerlatency,", which does not contain ",latency,". Spaces are not trimmed, so
    // an entry written after a blank is not found.
    const std::string list = std::string(",") + pick + ",";
    return list.find(std::string(",") + name + ",") != std::string::npos;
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
        // The server must be listening already, since its port, or that of a proxy in front of it,
        // is what gets passed in.
        if (!client.StartConnect("127.0.0.1", port))
            return false;
        cLanDataChannel* out = nullptr;
        cLanDataChannel* accepted = nullptr;
        // Ten seconds in nanoseconds, so that a lost or refused handshake ends the scenario
        // instead of hanging it.
        const int64_t until = NowNs() + 10'000'000'000;
        while ((!out || !accepted) && NowNs() < until)
        {
            // A zero return is a failure and ends the attempt; a non-zero one with out still null
            // means the handshake is under way, and the loop asks again.
            if (!out && !client.UpdateConnectStatus(&out))
                return false;
            // Both ends share this thread, so the server has to be pumped here as well, or the
            // client's handshake would never be answered.
            server.RxTx();
            // Called again on the port already in use, Listen hands over a newly accepted channel,
            // or null while there is none.
            if (!accepted)
                accepted = server.Listen(server.GetPort(), 64);
            WaitAny({server.GetSocket(), client.GetSocket()}, 200);
        }
        // Ownership is taken before the success check, so that a channel which came up on one side
        // only is still freed with the pair.
        clientChannel.reset(out);
        serverChannel.reset(accepted);
        if (!out || !accepted)
            return false;
        // The channels are given their segment lists only now; the benchmarks send by putting
        // messages into these lists, which RxTx then carries.
        clientChannel->SetSegList(&clientList);
        serverChannel->SetSegList(&serverList);
        return true;
    }
};

// Port 0 asks the system for a free port.
ENetAddress EnetLoopback(int port)
{
    ENetAddress a;
    // On a little-endian machine this number lies in memory as 7F 00 00 01. The port below stays
    // in host order, because ENet converts it itself.
    a.host = 0x0100007F; // 127.0.0.1, network order
    a.port = uint16_t(port);
    return a;
}

// Needs enet_initialize to have run, which main does before the first table.
struct tEnetPair
{
    ENetHost* server = nullptr;
    ENetHost* client = nullptr;
    ENetPeer* peer = nullptr; // the client's peer (the server)
    int serverPort = 0;

    tEnetPair()
    {
        ENetAddress any = EnetLoopback(0);
        // Up to 64 peers, two channels and no bandwidth limit either way: channel 0 carries the
        // reliable messages and channel 1 the unreliable ones throughout these benchmarks.
        server = enet_host_create(&any, 64, 2, 0, 0);
        client = enet_host_create(nullptr, 1, 2, 0, 0);
        ENetAddress bound;
        // The host was bound to port 0, so the port really given has to be read back from the
        // socket before a client or a proxy can be pointed at it.
        enet_socket_get_address(server->socket, &bound);
        serverPort = bound.port;
    }
    // Destroying a host frees its peers too, so peer dangles from here on and is not freed
    // separately. No disconnect is sent first.
    ~tEnetPair()
    {
        enet_host_destroy(client);
        enet_host_destroy(server);
    }
    bool Connect(int port)
    {
        ENetAddress target = EnetLoopback(port);
        // This only queues the request; it leaves when the client host is serviced in the loop
        // below.
        peer = enet_host_connect(client, &target, 2, 0);
        bool clientUp = false, serverUp = false;
        const int64_t until = NowNs() + 10'000'000'000;
        ENetEvent event;
        while ((!clientUp || !serverUp) && NowNs() < until)
        {
            // Servicing with a timeout of 0 sends and receives what is ready and returns at once,
            // so the two hosts can take turns on one thread. The connection counts as up only when
            // both sides have reported it.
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
    // Nearest-rank percentile on a sorted copy; m_ms keeps its order of delivery. With 3000
    // samples 0.5 reads index 1500 and 0.99 index 2970, while 1.0 would read one past the end and
    // is clamped to 2999, the maximum. Without samples it gives -1.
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

// A fraction, not a percentage: 0.05 drops 5 %. The proxy's other faults keep their defaults.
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
    // The sending takes 3 s, and a further 10 s is allowed for retransmissions. Whatever has not
    // arrived after 13 s is missing from m_ms and shows up in the table as delivered less than
    // sent.
    const int64_t until = start + int64_t(kLatencyMessages + 10000) * 1'000'000;
    int expected = 0;
    while (int(result.m_ms.size()) < kLatencyMessages && NowNs() < until)
    {
        // A loop rather than a single send: if a turn took 5 ms, the messages that fell due
        // meanwhile all go out now, which keeps the average rate at one a millisecond.
        while (result.m_sent < kLatencyMessages && NowNs() >= start + int64_t(result.m_sent) * 1'000'000)
        {
            // Stamped just before the send, not with the time the message was due, so the latency
            // includes the cost of sending but not the delay of a late turn.
            queued[size_t(result.m_sent)] = NowNs();
            send(result.m_sent);
            ++result.m_sent;
        }
        pump();
        read(
            [&](int index)
            {
                // A jump in the numbering marks the run as out of order for good. expected then
                // follows the number just received, and a payload too short to hold one arrives as
                // -1: it fails the order check and is not timed.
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
    // The server listens first because the proxy needs its port. The proxy gets the same faults in
    // both directions and the same last argument as in EnetLatency and ManagerLatency, so the
    // sides differ in the transport and not in the setup. The handshake passes through the lossy
    // proxy as well.
    cLossyProxy proxy(pair.server.GetPort(), Loss(loss), Loss(loss), 42);
    if (!pair.Connect(proxy.FrontPort()))
        return {};
    std::vector<uint8_t> message(32, 'm');
    return RunLatency(
        [&](int index)
        {
            // The number travels in the first four of the 32 bytes; both ends are this process, so
            // byte order does not matter.
            memcpy(message.data(), &index, 4);
            pair.clientList.SendReliable(message);
            pair.client.RxTx(); // out at once
        },
        [&]
        {
            // Waits at most 100 microseconds, which keeps the loop well inside the one-millisecond
            // sending interval. The client is pumped too, since it has to take in the
            // acknowledgements and repeat what was lost.
            WaitAny({pair.server.GetSocket(), pair.client.GetSocket()}, 100);
            pair.client.RxTx();
            pair.server.RxTx();
        },
        [&](auto deliver)
        {
            for (;;)
            {
                int length = 0;
                // The payload belongs to the reader, who frees it; null means that nothing more
                // can be read for now.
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
    // ENet delivers messages as events while it is being serviced, so the pump notes their numbers
    // here and the read step hands them on right afterwards. The packets themselves are freed in
    // the pump.
    std::vector<int> arrived;
    ENetEvent event;
    return RunLatency(
        [&](int index)
        {
            memcpy(message.data(), &index, 4);
            enet_peer_send(pair.peer, 0, enet_packet_create(message.data(), message.size(), ENET_PACKET_FLAG_RELIABLE));
            // enet_peer_send only queues the packet; the flush puts it on the wire at once, as the
            // RxTx call does on the other side.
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

// One row of a latency table: both sides' p50 / p99 / max and what was delivered.
void PrintLatencyRow(double loss, const tLatency& enet, const tLatency& ours)
{
    printf("%5.0f%% | %7.2f / %7.2f / %7.2f | %7.2f / %7.2f / %7.2f | %.2f   (delivered %zu/%d %s, ENet %zu/%d %s)\n",
           loss * 100, enet.Percentile(0.5), enet.Percentile(0.99), enet.Percentile(1.0), ours.Percentile(0.5),
           ours.Percentile(0.99), ours.Percentile(1.0), ours.Percentile(0.99) / enet.Percentile(0.99), ours.m_ms.size(),
           ours.m_sent, ours.m_inOrder ? "in order" : "OUT OF ORDER", enet.m_ms.size(), enet.m_sent,
           enet.m_inOrder ? "in order" : "OUT OF ORDER");
    fflush(stdout);
}

void LatencyTable()
{
    printf("\nReliable latency, one 32-byte message a ms for 3 s, loss each way (ms: p50 / p99 / max)\n");
    printf("%6s | %-28s | %-28s | %s\n", "loss", "ENet", "ours", "p99 ours/ENet");
    for (double loss : {0.0, 0.05, 0.10, 0.20})
    {
        // The two sides run one after the other, each with its own pair and its own proxy, so they
        // do not compete for the processor.
        const tLatency enet = EnetLatency(loss);
        const tLatency ours = OursLatency(loss);
        PrintLatencyRow(loss, enet, ours);
    }
}

// ---------------------------------------------------------------------------------------------
// Throughput.

constexpr double kThroughputSeconds = 2.0;

// Messages a second of wall time; *perCpu gets them per second of this thread's CPU time, which
// a loaded machine disturbs less.
double OursThroughput(int size, double* perCpu)
{
    // The largest possible bandwidth takes the place of the default budget, so that the
    // transport's own speed is measured and not its limiter.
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
        // Keeps 64 messages under way: a new one is added only when one has been read at the far
        // end. Without that bound the list would grow as fast as this loop can fill it.
        while (sent - delivered < 64)
        {
            pair.clientList.SendReliable(message);
            ++sent;
        }
        // Sender and receiver work on the same thread, so the rate includes the cost of both ends,
        // and the CPU figure below does too.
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
    // Divides by the time really elapsed, since the last round may run past the two seconds. On a
    // failed connection the function returns 0 and leaves *perCpu untouched, which is why callers
    // set it to 0 first.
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
            // enet_packet_create copies the message, so one buffer serves for all sends, and ENet
            // frees the packet once it has been queued and is done with.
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
        // MB/s counts payload bytes only, without headers: 1,000,000 messages of 32 bytes a second
        // are 32 MB/s. These are rates, so a ratio above 1 favours ours, the reverse of the
        // latency table.
        printf("%5d bytes: ENet %9.0f msg/s (%6.1f MB/s), ours %9.0f msg/s (%6.1f MB/s), ours/ENet %.2f; "
               "per CPU second: ENet %9.0f, ours %9.0f, ours/ENet %.2f\n",
               size, enet, enet * size / 1e6, ours, ours * size / 1e6, ours / enet, enetCpu, oursCpu, oursCpu / enetCpu);
        fflush(stdout);
    }
}

// ---------------------------------------------------------------------------------------------
// 64 clients at 60 Hz.

constexpr int kClients = 64;
// Two seconds at 60 Hz.
constexpr int kFrames = 120;

// The two times are summed over the frames and divided by their number at the end. The counts
// cover only messages from clients to server; a full run expects 64 x 120 unreliable and 64 x 20
// reliable ones, 8960 in all.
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
        // Only clients without a channel are asked again; each one's list is attached as soon as
        // its channel appears.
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
        // Accepts every connection that is ready in this turn, not just one, as many of the 64
        // handshakes can finish together. The lists are held by pointer, so they stay in place
        // while the vector grows.
        while (cLanDataChannel* accepted = server.Listen(server.GetPort(), kClients))
        {
            serverChannels.emplace_back(accepted);
            serverLists.push_back(std::make_unique<cTestSegmentList>());
            accepted->SetSegList(serverLists.back().get());
        }
        WaitAny({server.GetSocket()}, 200);
    }
    // Returns all zeros when not every client was accepted in time, so no figures are given for a
    // smaller load.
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
            // Every sixth frame of 60 a second gives the 10 reliable messages a second.
            if (frame % 6 == 0)
                c->list.SendReliable(clientReliable);
            c->driver.RxTx();
            ReadAll(c->channel.get(), true);
            ReadAll(c->channel.get(), false);
        }
        cost.m_expected += kClients + (frame % 6 == 0 ? kClients : 0);
        // The clock starts only after the clients have done their work, so their share of this
        // thread's CPU time stays out of the server's figure.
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
        // These sends only fill the lists. The RxTx that takes them up is the one at the start of
        // the next frame, so part of their cost falls into that frame's m_stepMs, whereas ENet
        // flushes inside its sending part. The whole server part is therefore the fairer
        // comparison.
        for (auto& list : serverLists)
        {
            list->SendUnreliable(serverUnreliable);
            if (frame % 6 == 0)
                list->SendReliable(serverReliable);
        }
        const double end = ThreadCpuMs();
        cost.m_stepMs += stepped - begin;
        cost.m_totalMs += end - begin;
        // The deadline moves on by a fixed step from the previous deadline, not from now, so a
        // late frame is followed by a shorter wait and the rate does not drift. The waiting lies
        // outside both measured spans.
        next += frameNs;
        while (NowNs() < next)
            WaitAny({server.GetSocket()}, int((next - NowNs()) / 1000));
    }
    cost.m_stepMs /= kFrames;
    cost.m_totalMs /= kFrames;
    return cost;
}

// The same load and the same schedule as OursConnections, with ENet's receive events in place of
// the channel reads.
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
        // The client's own connect events are of no interest here; servicing the host is what
        // drives its handshake. The server's events decide when all 64 are in.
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
    // The peer count in the condition skips the whole run when some client did not connect,
    // leaving the costs at zero while the hosts below are still destroyed.
    for (int frame = 0; frame < kFrames && int(serverPeers.size()) == kClients; ++frame)
    {
        for (int i = 0; i < kClients; ++i)
        {
            // Flags of 0 make the packet unreliable but sequenced: one that arrives after a newer
            // one on channel 1 is dropped, so the received count may stay below the expected one.
            enet_peer_send(peers[size_t(i)], 1, enet_packet_create(clientUnreliable.data(), 64, 0));
            if (frame % 6 == 0)
                enet_peer_send(peers[size_t(i)], 0, enet_packet_create(clientReliable.data(), 32, ENET_PACKET_FLAG_RELIABLE));
            // Servicing both sends what was just queued and takes in the server's packets of the
            // frame before, which have to be freed here.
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
        // Sends everything queued for the 64 peers within the measured part.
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
    // CPU times, so a ratio below 1 favours ours.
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
        // The local drivers share state outside the objects, so it is cleared before a pair is
        // made and again after it is gone; one loopback can't see what another left.
        ResetLocalDriverState();
        // No waiting loop is needed in-process: the request is made first, then Listen returns the
        // server's end, and only then is the client asked for its own.
        client.StartConnect("127.0.0.1", 7778);
        serverChannel.reset(server.Listen(7778, 1));
        cLanDataChannel* out = nullptr;
        client.UpdateConnectStatus(&out);
        clientChannel.reset(out);
        serverChannel->SetSegList(&serverList);
        clientChannel->SetSegList(&clientList);
    }
    // The channels go first, while the lists they point to still exist and before the shared state
    // is cleared. Left to the members' own order of destruction, the lists would go before the
    // channels.
    ~tLoopback()
    {
        clientChannel.reset();
        serverChannel.reset();
        ResetLocalDriverState();
    }
    int Frame()
    {
        // Four messages a turn, so a frame that reads all it sent returns 400.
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
    // The four queues stand for reliable and unreliable in each direction. Every push copies the
    // 64 bytes into a vector of its own, so the reference pays for 400 allocations a frame and is
    // not a bare pointer exchange.
    for (int i = 0; i < 100; ++i)
        for (auto& q : queues)
            q.push_back(message);
    int read = 0;
    for (auto& q : queues)
        while (!q.empty())
        {
            // Makes the contents count as used, so that the compiler can't drop the copies.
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
        // Gives microseconds a frame: nanoseconds divided by the number of frames and by 1000.
        const int64_t start = NowNs();
        for (int i = 0; i < count; ++i)
            loopback.Frame();
        return double(NowNs() - start) / count / 1e3;
    };
    // The comma operator runs 100 frames first and throws their time away, so early holds the
    // figure for the 1000 frames after them.
    const double early = (timeFrames(100), timeFrames(1000));
    // 100 + 1000 + 97,900 makes 99,000 frames, so late covers the last 1000 of 100,000. If the
    // cost grew with the number of messages ever sent, late / early would rise above 1.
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
    // What is still held after all frames: a count that grew with the number of frames would mean
    // that segments are not let go once delivered.
    printf("left in the lists after 100,000 frames: %d + %d segments\n", loopback.clientList.Size(),
           loopback.serverList.Size());
    fflush(stdout);
}
}

namespace
{
// ---------------------------------------------------------------------------------------------
// The managers: the single-player message path.

int DrainMessages(cNetGameState& list)
{
    int read = 0;
    int length = 0;
    // Each message read belongs to the caller and is freed at once; null ends the loop. Besides
    // counting, this keeps a list from filling up with messages that nobody looks at.
    while (uint8_t* message = list.ReadCustomMessage(&length))
    {
        SFREE(message);
        ++read;
    }
    return read;
}

struct tManagerLoopback
{
    cNetHarness harness{false, 1};
    cNetClient* client = nullptr;
    cNetClientInfo* record = nullptr;
    std::vector<uint8_t> message = std::vector<uint8_t>(64, 'p');

    tManagerLoopback()
    {
        // After a failed join client and record stay null and Frame must not be called;
        // MessagePathTable checks client for this.
        if (!harness.Join())
            return;
        // Both pointers refer to objects the harness owns and live as long as it does.
        client = harness.m_clients[0].get();
        record = harness.m_server.GetClientById(harness.m_clientIds[0]);
    }
    // Sends, one frame in the game's order, reads and frees: the messages read.
    int Frame()
    {
        // Mode 2 sends reliably and mode 1 unreliably. The client sends through its manager, the
        // server straight into the segment list it keeps for this client.
        for (int i = 0; i < 100; ++i)
            for (int mode : {2, 1})
            {
                client->SendCustomSegment(message.data(), 64, mode);
                record->m_segments.SendCustomSegment(message.data(), 64, mode);
            }
        harness.Frame();
        return DrainMessages(client->GetSegments()) + DrainMessages(record->m_segments);
    }
};

void BM_ManagerMessagePathFrame(benchmark::State& state)
{
    tManagerLoopback loopback;
    for (auto _ : state)
        benchmark::DoNotOptimize(loopback.Frame());
}
BENCHMARK(BM_ManagerMessagePathFrame);

void MessagePathTable()
{
    tManagerLoopback loopback;
    if (!loopback.client)
    {
        printf("message path: the loopback join failed\n");
        return;
    }
    std::deque<std::vector<uint8_t>> queues[4];
    const std::vector<uint8_t> message(64, 'p');
    int read = 0;
    // CPU time of this thread (all of the path runs on it), in rounds of 100 frames of ours
    // then 100 of the deques, and the median of the rounds: the figures hold on a busy machine.
    struct tRound
    {
        // Microseconds a frame for either side within the same round.
        double m_ours, m_reference;
    };
    auto measure = [&](int rounds)
    {
        std::vector<tRound> all;
        for (int r = 0; r < rounds; ++r)
        {
            double start = ThreadCpuMs();
            for (int i = 0; i < 100; ++i)
                read = loopback.Frame();
            // The reading is in milliseconds for 100 frames, so times 10 gives microseconds a
            // frame: 5 ms become 50.
            const double ours = (ThreadCpuMs() - start) * 10;
            start = ThreadCpuMs();
            for (int i = 0; i < 100; ++i)
                DequeFrame(queues, message);
            all.push_back({ours, (ThreadCpuMs() - start) * 10});
        }
        // Sorts a copy of one figure of every round and takes the element at half the size; with
        // 10 rounds that is index 5, the upper of the two middle ones.
        auto median = [&](auto key)
        {
            std::vector<double> values;
            for (const tRound& round : all)
                values.push_back(key(round));
            std::sort(values.begin(), values.end());
            return values[values.size() / 2];
        };
        // The third figure is the median of the rounds' own ratios, not the ratio of the two
        // medians. Both halves of a round ran back to back, so a slow spell of the machine largely
        // cancels out.
        return std::array<double, 3>{median([](const tRound& x) { return x.m_ours; }),
                                     median([](const tRound& x) { return x.m_reference; }),
                                     median([](const tRound& x) { return x.m_ours / x.m_reference; })};
    };
    for (int i = 0; i < 100; ++i)
        loopback.Frame();
    const auto early = measure(10); // frames 100 to 1100
    // 100 + 1000 + 98,000 frames come before the late measurement.
    for (int i = 0; i < 98000; ++i)
        loopback.Frame();
    const auto late = measure(10); // frames 99100 to 100100
    printf("\nSingle-player message path, 100 reliable + 100 unreliable 64-byte messages a frame each way, "
           "SendCustomSegment to ReadCustomMessage (thread CPU time, medians of 10 rounds of 100 frames)\n");
    printf("frames 100-1100: %.1f us a frame, deques %.1f us, ours/deques %.2f; frames 99100-100100: %.1f us, "
           "deques %.1f us, ours/deques %.2f (target <= 4); late/early %.2f (%d messages read a frame)\n",
           early[0], early[1], early[2], late[0], late[1], late[2], late[0] / early[0], read);
    printf("left in the lists after 100,000 frames: %d + %d segments\n", loopback.client->GetSegments().Size(),
           loopback.record->m_segments.Size());
    fflush(stdout);
}

// ---------------------------------------------------------------------------------------------
// The managers: a 60 Hz server frame with 64 clients over UDP.

tFrameCost OursManagerConnections()
{
    tFrameCost cost;
    cNetHarness h(true, kClients, kClients);
    if (!h.Join(50000))
        return cost;
    const std::vector<uint8_t> clientUnreliable(64, 'c'), clientReliable(32, 'C');
    const std::vector<uint8_t> serverUnreliable(600, 's'), serverReliable(100, 'S');
    // The cast relies on the harness having been made for UDP, where the driver is a cRdpDriver;
    // it is needed only for the socket to wait on.
    cRdpDriver* serverDriver = static_cast<cRdpDriver*>(h.m_server.GetDriver());
    const int64_t frameNs = 1'000'000'000 / 60;
    int64_t next = NowNs();
    for (int frame = 0; frame < kFrames; ++frame)
    {
        // Each client first takes in and frees what the server sent, then queues its own messages
        // and sends them, all before the server's clock starts.
        for (auto& client : h.m_clients)
        {
            client->RxTx();
            client->ReceiveServerMessages(-1);
            DrainMessages(client->GetSegments());
            client->SendCustomSegment(clientUnreliable.data(), 64, 1);
            if (frame % 6 == 0)
                client->SendCustomSegment(clientReliable.data(), 32, 2);
            client->SendMessages();
        }
        cost.m_expected += kClients + (frame % 6 == 0 ? kClients : 0);
        const double begin = ThreadCpuMs();
        h.m_server.RxTx();
        h.m_server.ReceiveClientMessages();
        // Clients are walked by index, but looked up by the id that belongs to the index. Reading
        // the messages is part of the receive step, as it is for ENet.
        for (int i = 0; i < h.m_server.GetClientCount(); ++i)
            cost.m_received += DrainMessages(h.m_server.GetClientById(h.m_server.GetClientId(i))->m_segments);
        const double stepped = ThreadCpuMs();
        for (int i = 0; i < h.m_server.GetClientCount(); ++i)
        {
            cNetGameState& list = h.m_server.GetClientById(h.m_server.GetClientId(i))->m_segments;
            list.SendCustomSegment(serverUnreliable.data(), 600, 1);
            if (frame % 6 == 0)
                list.SendCustomSegment(serverReliable.data(), 100, 2);
        }
        // Counted in the total but not in the receive step, as the flush is on ENet's side.
        h.m_server.DispatchMessages();
        const double end = ThreadCpuMs();
        cost.m_stepMs += stepped - begin;
        cost.m_totalMs += end - begin;
        next += frameNs;
        while (NowNs() < next)
            WaitAny({serverDriver->GetSocket()}, int((next - NowNs()) / 1000));
    }
    cost.m_stepMs /= kFrames;
    cost.m_totalMs /= kFrames;
    return cost;
}

void ManagerConnectionsTable()
{
    printf("\nManagers: 64 client managers over UDP, 60 Hz, 2 s: the server's CPU per frame\n");
    // ENet is run again and not taken over from ConnectionsTable, which may not have been
    // selected; this also puts the two measurements close together in time.
    const tFrameCost enet = EnetConnections();
    const tFrameCost ours = OursManagerConnections();
    printf("ENet: receive step %.3f ms, with sends %.3f ms (received %lld of %lld)\n", enet.m_stepMs, enet.m_totalMs,
           (long long)enet.m_received, (long long)enet.m_expected);
    printf("ours: RxTx + ReceiveClientMessages + reading %.3f ms, with the sends and DispatchMessages %.3f ms "
           "(received %lld of %lld)\n",
           ours.m_stepMs, ours.m_totalMs, (long long)ours.m_received, (long long)ours.m_expected);
    printf("ours/ENet: receive step %.2f, whole server part %.2f (targets: <= 1 ms, <= 1.5)\n",
           ours.m_stepMs / enet.m_stepMs, ours.m_totalMs / enet.m_totalMs);
    fflush(stdout);
}

// ---------------------------------------------------------------------------------------------
// The managers: reliable latency under loss.

tLatency ManagerLatency(double loss)
{
    // Made without clients, because a client of the harness would not go through the proxy. The
    // one client is added by hand below and pointed at the proxy's front port, with an id entry
    // beside it that is -1 until Join has run.
    cNetHarness h(true, 0);
    cLossyProxy proxy(h.m_port, Loss(loss), Loss(loss), 42);
    h.m_clients.push_back(std::make_unique<cNetClient>());
    h.m_clientIds.push_back(-1);
    cNetClient& client = *h.m_clients[0];
    client.Init(0, "127.0.0.1", proxy.FrontPort());
    if (!h.Join(50000))
        return {};
    // The id is read only after Join; before that there is no record for this client on the
    // server.
    cNetClientInfo* record = h.m_server.GetClientById(h.m_clientIds[0]);
    cRdpDriver* serverDriver = static_cast<cRdpDriver*>(h.m_server.GetDriver());
    cRdpDriver* clientDriver = static_cast<cRdpDriver*>(client.GetDriver());
    std::vector<uint8_t> message(32, 'm');
    return RunLatency(
        [&](int index)
        {
            memcpy(message.data(), &index, 4);
            client.SendCustomSegment(message.data(), 32, 2);
            client.SendMessages(); // out at once
        },
        [&]
        {
            // One turn of both managers. The server has to dispatch as well, although it sends no
            // messages of its own here, so that whatever it owes the client gets out. The client's
            // incoming messages are drained only to free them.
            WaitAny({serverDriver->GetSocket(), clientDriver->GetSocket()}, 100);
            client.RxTx();
            client.ReceiveServerMessages(-1);
            DrainMessages(client.GetSegments());
            h.m_server.RxTx();
            h.m_server.ReceiveClientMessages();
            h.m_server.DispatchMessages();
        },
        [&](auto deliver)
        {
            int length = 0;
            while (uint8_t* m = record->m_segments.ReadCustomMessage(&length))
            {
                int index = -1;
                if (length >= 4)
                    memcpy(&index, m, 4);
                SFREE(m);
                deliver(index);
            }
        });
}

void ManagerLatencyTable()
{
    printf("\nManagers: reliable latency, one 32-byte message a ms for 3 s, client manager to server manager, "
           "loss each way (ms: p50 / p99 / max)\n");
    printf("%6s | %-28s | %-28s | %s\n", "loss", "ENet", "managers", "p99 ours/ENet (target <= 0.8 at 5-20 %)");
    for (double loss : {0.0, 0.05, 0.10, 0.20})
    {
        const tLatency enet = EnetLatency(loss);
        const tLatency ours = ManagerLatency(loss);
        PrintLatencyRow(loss, enet, ours);
    }
}

// ---------------------------------------------------------------------------------------------
// The managers: playing back a record file.

// Writes a record file of about `bytes` bytes: payloads of `records` custom records of
// `messageSize` bytes, two payloads a recorded frame. The payloads written.
int64_t WriteRecordFile(const char* path, int64_t bytes, int records, int messageSize)
{
    FILE* file = fopen(path, "wb");
    if (!file)
        return 0;
    // The 15 characters of the heading without a terminating zero; written starts at 15 for them.
    fwrite("QV_Record_File\n", 1, 15, file);
    std::vector<uint8_t> payload;
    for (int r = 0; r < records; ++r)
    {
        // Each record is a type byte 4, its length in two bytes with the low one first, and the
        // data. A length of 16000 is 0x3E80 and is written as 80 3E; messageSize must stay below
        // 65536 to fit.
        payload.push_back(4);
        payload.push_back(uint8_t(messageSize));
        payload.push_back(uint8_t(messageSize >> 8));
        for (int i = 0; i < messageSize; ++i)
            payload.push_back(uint8_t(r * 31 + i));
    }
    int64_t written = 15, count = 0;
    // The size is checked only between frames, so the file ends on a whole frame and may pass the
    // requested size by up to two payloads. With 8 records of 120 bytes a payload has 8 x 123 =
    // 984 bytes and 993 with its head, which makes 52,799 frames or 105,598 payloads for 100 MiB.
    for (uint32_t frame = 1; written < bytes; ++frame)
        for (int k = 0; k < 2; ++k)
        {
            // Nine bytes before each payload: a 1, the payload's length and the frame number, the
            // last two as 32-bit values in the machine's own byte order. Both payloads of a frame
            // carry the same number.
            uint8_t head[9] = {1};
            const uint32_t length = uint32_t(payload.size());
            memcpy(head + 1, &length, 4);
            memcpy(head + 5, &frame, 4);
            fwrite(head, 1, 9, file);
            fwrite(payload.data(), 1, payload.size(), file);
            written += 9 + int64_t(payload.size());
            ++count;
        }
    fclose(file);
    return count;
}

void RecordTable()
{
    printf("\nManagers: playing back a 100 MB record file (ReadRecordSegment, ParseNetSegment, the messages read "
           "and freed) against fread in 64 KiB blocks, file cached\n");
    char path[] = "/tmp/zr_record_bench_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return;
    // mkstemp has created the file to reserve its name; from here on it is opened by that name, so
    // the descriptor is not needed.
    close(fd);
    constexpr int64_t kBytes = 100 << 20;
    struct tShape
    {
        int m_records, m_size;
    } shapes[] = {{8, 120}, {4, 2000}, {2, 16000}};
    for (const tShape& shape : shapes)
    {
        const int64_t payloads = WriteRecordFile(path, kBytes, shape.m_records, shape.m_size);
        FILE* file = fopen(path, "rb");
        fseek(file, 0, SEEK_END);
        const double size = double(ftell(file));
        fclose(file);
        // The best of three runs counts for each side, as interruptions can only make a run
        // slower.
        double best = 1e30, bestRead = 1e30;
        int64_t messages = 0;
        for (int run = 0; run < 3; ++run)
        {
            std::vector<uint8_t> block(65536);
            int64_t start = NowNs();
            FILE* in = fopen(path, "rb");
            size_t got = 0, total = 0;
            while ((got = fread(block.data(), 1, block.size(), in)) > 0)
                total += got;
            fclose(in);
            // Keeps the reading loop's result in use.
            benchmark::DoNotOptimize(total);
            bestRead = std::min(bestRead, double(NowNs() - start) / 1e9);

            // A new client for every run, so each playback starts from the first frame with empty
            // lists. messages is reset too and ends up as the count of one run, not of three.
            cNetClient client;
            messages = 0;
            start = NowNs();
            client.PlayRecordFile(path);
            // Each turn takes in some of the file and frees what it delivered, so the messages
            // don't pile up in memory; the loop ends when the client reports that playback is
            // over.
            while (client.IsPlaying())
            {
                client.ReceiveServerMessages(-1);
                messages += DrainMessages(client.GetSegments());
            }
            best = std::min(best, double(NowNs() - start) / 1e9);
        }
        // Both sides handle the same number of bytes, so the ratio of the speeds is the inverse
        // ratio of the times: 0.05 s for fread against 0.1 s for ours gives 0.5.
        printf("%lld payloads of %d messages of %d bytes: ours %.0f MB/s (%lld messages), fread %.0f MB/s; "
               "ours/fread %.2f (target >= 0.3)\n",
               (long long)payloads, shape.m_records, shape.m_size, size / best / 1e6, (long long)messages,
               size / bestRead / 1e6, bestRead / best);
        fflush(stdout);
    }
    unlink(path);
}

// ---------------------------------------------------------------------------------------------
// The managers: placing replicated states.

// An entity with three reliable fixed states (4, 6 and 12 bytes), all changed every frame.
class cBenchEntity : public cObjEntity
{
public:
    cEntityReplicator* GetReplicator() override { return &s_replicator; }
    int GetStateCount() override { return 3; }
    tEntityStateDesc* GetStateTable() override { return s_states; }
    // The mask chooses the state that the following writes belong to, and what is written under
    // each must add up to the size in s_states: 4, then 2 + 4 = 6, then 3 x 4 = 12.
    int WriteStates(cEntityAllStates* states) override
    {
        // Counts calls, not frames: the naive writer alone calls this once for every connection.
        // Each call thus writes values that differ from the last ones, which keeps all three
        // states changed.
        ++m_frame;
        states->SetCurrentStateMask(0x1);
        states->WriteInt(m_frame);
        states->SetCurrentStateMask(0x2);
        states->WriteShort(short(m_frame));
        states->WriteInt(m_frame * 3);
        states->SetCurrentStateMask(0x4);
        states->WriteFloat(float(m_frame));
        states->WriteFloat(1.0f);
        states->WriteFloat(2.0f);
        return 1;
    }
    int m_frame = 0;
    static tEntityStateDesc s_states[3];
    static cEntityReplicator s_replicator;
};
// Name, size in bytes and mask bit of each state; sizes and bits have to agree with WriteStates.
tEntityStateDesc cBenchEntity::s_states[3] = {{"a", 4, 0x1, 0}, {"b", 6, 0x2, 0}, {"c", 12, 0x4, 0}};
cEntityReplicator cBenchEntity::s_replicator = {"cBenchEntity", sizeof(cBenchEntity), "bench_entity", -1};

cObjEntity* MakeBenchEntity()
{
    return SNEW cBenchEntity;
}

// Numbers segments and sends nothing: the frame's segments are marked sent and acknowledged
// by the benchmark itself.
class cBenchChannel : public cLanDataChannel
{
public:
    // Gives the segment the next number and reports the same number to the caller. Numbers start
    // at 2 and are separate for each channel.
    int InitDataSeg(cDataSegment* segment, int* sequence) override
    {
        segment->m_sequence = m_next;
        *sequence = m_next++;
        return 1;
    }
    int SendUnreliable(uint8_t*, int) override { return 1; }
    int IsClosed() override { return 0; }
    int m_next = 2;
};

constexpr int kConnections = 4;

// The naive writer: every frame, every connection's segments written anew from each entity's
// states (the same state writer), one block per entity, a new segment at 0x8000 bytes.
struct tNaiveWriter
{
    // One flat array, connection by connection: entity 5 of connection 2 is at 2 x 1024 + 5 =
    // 2053. It must be filled in that order before Frame is called.
    std::vector<std::unique_ptr<cEntityAllStates>> m_states; // per connection and entity
    std::vector<std::vector<uint8_t>> m_segments[kConnections];
    int64_t Frame(cObjManager& manager, int entities)
    {
        int64_t bytes = 0;
        for (int c = 0; c < kConnections; ++c)
        {
            std::vector<std::vector<uint8_t>>& segments = m_segments[c];
            segments.clear();
            for (int e = 0; e < entities; ++e)
            {
                cObjEntity* entity = manager.GetEntity(e);
                cEntityAllStates& states = *m_states[size_t(c * entities + e)];
                entity->WriteStates(&states);
                // Starts a new segment once the current one has reached 32,704 bytes, leaving 64
                // for a block. A block here takes 4 + 3 + 22 = 29 bytes, so 1024 of them make 7 +
                // 29,696 = 29,703 bytes and fit one segment. Larger states would need a larger
                // reserve.
                if (segments.empty() || segments.back().size() + 64 >= 0x8000)
                {
                    // A seven-byte head: type 4 in the first byte and, in the last two, the length
                    // that is filled in below.
                    segments.emplace_back(7, 0);
                    segments.back()[0] = 4;
                }
                std::vector<uint8_t>& out = segments.back();
                // The entity's number takes two bytes, low one first, followed by how many states
                // come after it.
                const uint8_t head[4] = {1, uint8_t(e), uint8_t(e >> 8), uint8_t(states.m_streamCount)};
                out.insert(out.end(), head, head + 4);
                for (const cEntityStateStream& stream : states)
                {
                    out.push_back(uint8_t(StateIndex(stream.m_stateBit)));
                    const uint8_t* data = stream.m_bytes.GetBuffer();
                    out.insert(out.end(), data, data + stream.m_bytes.GetLength());
                }
                // Set again after every entity, so the head is right whichever block turns out to
                // be the last. The length leaves out the seven bytes of the head and fits 16 bits
                // because segments stay below 0x8000.
                const uint16_t length = uint16_t(out.size() - 7);
                memcpy(out.data() + 5, &length, 2);
            }
            for (auto& segment : segments)
                bytes += int64_t(segment.size());
        }
        return bytes;
    }
};

void ReplicationTable()
{
    constexpr int kEntities = 1024;
    RegisterEntityClasses();
    // The parent's replicator is named here, so the common entity classes are registered first.
    // The returned id is what CreateEntity needs.
    const int classId = RegisterEntityClass(&cBenchEntity::s_replicator, &cObjEntity::s_replicator, MakeBenchEntity);
    cObjManager manager;
    for (int e = 0; e < kEntities; ++e)
        manager.Set(e, manager.CreateEntity(classId, 3));
    cNetGameState lists[kConnections];
    cBenchChannel channels[kConnections];
    for (int c = 0; c < kConnections; ++c)
        channels[c].SetSegList(&lists[c]);
    tNaiveWriter naive;
    // The order of the two loops sets the index that tNaiveWriter::Frame computes.
    for (int c = 0; c < kConnections; ++c)
        for (int e = 0; e < kEntities; ++e)
            naive.m_states.push_back(std::make_unique<cEntityAllStates>(manager.GetEntity(e), &lists[c]));

    constexpr int kFramesTimed = 300;
    // Thread CPU time per frame, and the medians over the frames: a frame that another process
    // interrupted (the machine may be busy) moves a mean, not a median.
    std::vector<double> placement, transport, reference, ratio;
    int64_t ourBytes = 0, naiveBytes = 0;
    // The first 20 frames build up the lists' and writers' buffers and are left out of times and
    // byte counts alike.
    for (int frame = 0; frame < kFramesTimed + 20; ++frame)
    {
        const double start = ThreadCpuMs();
        for (int c = 0; c < kConnections; ++c)
            for (int e = 0; e < kEntities; ++e)
                lists[c].UpdateObjectState(manager.GetEntity(e));
        const double placed = ThreadCpuMs();
        // The transport's part: every segment goes out and is acknowledged.
        for (int c = 0; c < kConnections; ++c)
        {
            // Marks each segment as sent once, as a real driver would have done, and adds up the
            // sizes while the segments still exist.
            for (auto at = lists[c].Begin(); at != lists[c].End(); at = lists[c].Next())
            {
                lists[c].Get()->m_sendCount = 1;
                if (frame >= 20)
                    ourBytes += lists[c].Get()->GetSize();
            }
            // Acknowleadge removes the current segment and returns the next position, so the loop
            // must not step on by itself. Without this part the segments of every frame would stay
            // in the lists and the next placement would meet a different state.
            for (auto at = lists[c].Begin(); at != lists[c].End();)
                at = lists[c].Acknowleadge();
        }
        const double acknowledged = ThreadCpuMs();
        // Runs after the placement, on the same entities and with the same WriteStates, so the two
        // differ in how the bytes are gathered and laid out.
        const int64_t bytes = naive.Frame(manager, kEntities);
        const double rebuilt = ThreadCpuMs();
        if (frame >= 20)
        {
            placement.push_back(placed - start);
            transport.push_back(acknowledged - placed);
            reference.push_back(rebuilt - acknowledged);
            // Taken frame by frame, so the printed placement/naive is the median of these and need
            // not equal the quotient of the two printed medians.
            ratio.push_back((placed - start) / (rebuilt - acknowledged));
            naiveBytes += bytes;
        }
    }
    // Takes its vector by value, so the sorting leaves the caller's samples alone; with 300 of
    // them it returns index 150.
    auto median = [](std::vector<double> values)
    {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    printf("\nReplication: 1,024 entities x 3 fixed states (4, 6, 12 bytes) changed every frame, "
           "UpdateObjectState for all on 4 connections (thread CPU time, medians of %d frames)\n",
           kFramesTimed);
    // The byte figures are for all four connections together.
    printf("placement %.3f ms a frame (target <= 2), acknowledging %.3f ms, naive writer %.3f ms; "
           "placement/naive %.2f (target <= 1); bytes a frame: ours %lld, naive %lld\n",
           median(placement), median(transport), median(reference), median(ratio),
           (long long)(ourBytes / kFramesTimed), (long long)(naiveBytes / kFramesTimed));
    // Detaches the channels while lists and channels both still exist.
    for (int c = 0; c < kConnections; ++c)
        channels[c].SetSegList(nullptr);
    fflush(stdout);
}
}

int main(int argc, char** argv)
{
    // Takes the benchmark library's own flags out of the arguments. The registered benchmarks run
    // first and whatever ZR_NET_BENCH says; none of them uses ENet, which is started only
    // afterwards.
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
    if (Wanted("messagepath"))
        MessagePathTable();
    if (Wanted("managers"))
        ManagerConnectionsTable();
    if (Wanted("managerlatency"))
        ManagerLatencyTable();
    if (Wanted("record"))
        RecordTable();
    if (Wanted("replication"))
        ReplicationTable();
    // Every ENet host has been destroyed inside its scenario by now, as it must be before the
    // library is shut down.
    enet_deinitialize();
    benchmark::Shutdown();
    return 0;
}
