// The game protocol's costs, each beside its reference in one run, printing ours / reference:
//   - client dispatch: ParseMessage over a per-frame message of twenty broadcast messages (the
//     sizes of the message tables) followed by 15, 14 and a snapshot without records, with
//     handlers that only read their fields; the reference walks the same bytes by hand, reading
//     each type byte and skipping the type's fixed field length (the floor). Target: at most 2x.
//   - the server frame with idle clients: cQVServer::Update in a running game with no entities
//     (the clients join and go over to the observers, so no body of theirs is in the table, and
//     the row fails when an entity is) and M = 1, 8, 32 clients in the game over UDP on
//     127.0.0.1, each sending a one-byte message 12 a frame; the reference is the network server's
//     own steps (RxTx, ReceiveClientMessages, DispatchMessages) over the same clients with the work
//     a hand-written server would do between them: each client's message taken off its record,
//     looked at and freed, and the same per-frame bytes the game sends (the game time, then a
//     snapshot without records) built and handed to each record. Measured alternately; the bytes
//     each client received a frame are printed for both, so that the two can be seen to do the
//     same. Target: at most 1.3x, and at most 0.5 ms a frame with 32 clients.
#include "app/GameAppFlags.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "net/NetClient.h"
#include "net/RdpDriver.h"
#include "objects/GameData.h"
#include "support/GameTestSupport.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <thread>
#include <vector>

using namespace gametest;

namespace
{
// ---------------------------------------------------------------------------------------------
// Client dispatch.

// Field bytes after the type byte of the messages in the frame.
int FieldBytes(int type)
{
    switch (type)
    {
    case SvMsg_Time:
        return 4;
    case SvMsg_RemoveEntity:
        return 2;
    case SvMsg_LightState:
        return 3;
    case SvMsg_StopSound:
        return 2;
    case SvMsg_PlaySound:
        return 18;
    case SvMsg_FX:
        return 25;
    case SvMsg_ClientData:
        return 1;
    case SvMsg_ViewEntity:
        return 4;
    default:
        return 0;
    }
}

std::vector<uint8_t> FrameMessage()
{
    const int broadcast[] = {SvMsg_Time,      SvMsg_RemoveEntity, SvMsg_LightState,
                             SvMsg_StopSound, SvMsg_PlaySound,    SvMsg_FX};
    std::vector<uint8_t> frame;
    for (int i = 0; i < 20; ++i)
    {
        const int type = broadcast[i % 6];
        frame.push_back(uint8_t(type));
        for (int b = 0; b < FieldBytes(type); ++b)
            frame.push_back(uint8_t(i + b));
    }
    frame.insert(frame.end(), {SvMsg_ClientData, 0, SvMsg_ViewEntity, 3, 0, 0, 0, SvMsg_Snapshot, 9,
                               0, 0xFF, 0xFF});
    return frame;
}

// The handlers only read their fields; what they read goes to one sink, so that nothing is kept
// from the optimiser between the reads.
uint32_t g_sink = 0;

int ReadRemove(cQVClient& c)
{
    g_sink += c.Reader().ReadU16(0xFFFF);
    return cQVClient::PARSE_NEXT;
}
int ReadLight(cQVClient& c)
{
    cGameMsgReader& in = c.Reader();
    g_sink += in.ReadU16(0xFFFF) + in.ReadU8(0xFF);
    return cQVClient::PARSE_NEXT;
}
int ReadStop(cQVClient& c)
{
    g_sink += c.Reader().ReadU16(0);
    return cQVClient::PARSE_NEXT;
}
int ReadPlay(cQVClient& c)
{
    cGameMsgReader& in = c.Reader();
    const uint32_t index = in.ReadU16(0);
    const uint32_t play = in.ReadU16(0);
    const cVector3 at = in.ReadVec3(cVector3(0, 0, 0));
    const uint32_t gain = in.ReadU8(255);
    const uint32_t loop = in.ReadU8(255);
    g_sink +=
        index + play + gain + loop + std::bit_cast<uint32_t>(at.x) + std::bit_cast<uint32_t>(at.z);
    return cQVClient::PARSE_NEXT;
}
int ReadFx(cQVClient& c)
{
    cGameMsgReader& in = c.Reader();
    const cVector3 at = in.ReadVec3(cVector3(0, 0, 0));
    const cVector3 direction = in.ReadVec3(cVector3(0, 0, 0));
    g_sink += in.ReadU8(0) + std::bit_cast<uint32_t>(at.x) + std::bit_cast<uint32_t>(direction.z);
    return cQVClient::PARSE_NEXT;
}
int ReadClientData(cQVClient& c)
{
    g_sink += c.Reader().ReadU8(0);
    return cQVClient::PARSE_NEXT;
}

struct tDispatch
{
    tDispatch()
    {
        client.SetMessageHandler(SvMsg_RemoveEntity, cQVClient::Entry<ReadRemove>);
        client.SetMessageHandler(SvMsg_LightState, cQVClient::Entry<ReadLight>);
        client.SetMessageHandler(SvMsg_StopSound, cQVClient::Entry<ReadStop>);
        client.SetMessageHandler(SvMsg_PlaySound, cQVClient::Entry<ReadPlay>);
        client.SetMessageHandler(SvMsg_FX, cQVClient::Entry<ReadFx>);
        client.SetMessageHandler(SvMsg_ClientData, cQVClient::Entry<ReadClientData>);
    }
    cQVClient client;
    std::vector<uint8_t> frame = FrameMessage();
};

tDispatch& Dispatch()
{
    static tDispatch* dispatch = new tDispatch;
    return *dispatch;
}

// The floor: the type byte, then the type's fixed field length skipped (the snapshot read to its
// end mark).
int ReferenceWalk(const std::vector<uint8_t>& frame, const int* sizes)
{
    const uint8_t* p = frame.data();
    const uint8_t* end = p + frame.size();
    int count = 0;
    while (p < end)
    {
        const int type = *p++;
        if (type == SvMsg_Snapshot)
        {
            p += 2;
            while (p + 2 <= end && !(p[0] == 0xFF && p[1] == 0xFF))
                p += 2;
            p += 2;
        }
        else
            p += sizes[type];
        ++count;
    }
    return count;
}

double Now();
// Every run's result (one a repetition); the summary prints the median run by its ratio.
std::vector<std::pair<double, double>> g_dispatchRuns; // ours, reference (ns a frame)

// Ours and the reference in alternating batches of the same run, so that a change of the
// machine's pace weighs on both alike.
void BM_ClientDispatch(benchmark::State& state)
{
    tDispatch& d = Dispatch();
    int sizes[256];
    for (int i = 0; i < 256; ++i)
        sizes[i] = FieldBytes(i);
    constexpr int kBatch = 256;
    double ours = 0, reference = 0;
    int64_t batches = 0;
    for (auto _ : state)
    {
        double start = Now();
        for (int i = 0; i < kBatch; ++i)
        {
            d.client.GetReceiveStream().SetBuf(d.frame.data(), int(d.frame.size()));
            d.client.Reader().Attach();
            benchmark::DoNotOptimize(d.client.ParseMessage());
        }
        ours += Now() - start;
        start = Now();
        for (int i = 0; i < kBatch; ++i)
        {
            benchmark::DoNotOptimize(d.frame.data());
            benchmark::DoNotOptimize(ReferenceWalk(d.frame, sizes));
        }
        reference += Now() - start;
        ++batches;
    }
    benchmark::DoNotOptimize(g_sink);
    const double o = ours * 1e9 / double(batches * kBatch);
    const double r = reference * 1e9 / double(batches * kBatch);
    g_dispatchRuns.push_back({o, r});
    state.counters["ours_ns"] = o;
    state.counters["reference_ns"] = r;
    state.counters["ours/reference"] = o / r;
}

// ---------------------------------------------------------------------------------------------
// The server frame with idle clients.

void SameCommand(cQVServer&, int, int) {}

// The entities in the server's table.
int EntityCount(const cQVServer& server)
{
    int count = 0;
    for (int i = 0; i < server.m_nEntities; ++i)
        count += server.GetEntity(i) != nullptr;
    return count;
}

// A running multiplayer game on a small level with M network clients in the game, each a plain
// client manager that speaks the join itself and then chooses to watch: an observer has no body,
// so the game runs with its clients and no entity.
struct tServerFrame
{
    explicit tServerFrame(int clients)
    {
        RegisterGameTestClasses();
        home.WriteLevel("small", SmallLevel());
        g_networkGame = 1;
        m_savedSinglePlayer = g_singlePlayer;
        m_savedGameType = g_mpGameTypeIndex;
        g_singlePlayer = 0;
        g_mpGameTypeIndex = 0;
        server.m_listenPort = 0;
        server.StartListen(64, nullptr, 0);
        server.StartGame("small");
        server.SetMessageHandler(ClMsg_SameCommand, SameCommand);
        port = static_cast<cRdpDriver*>(server.GetDriver())->GetPort();
        for (int i = 0; i < clients; ++i)
        {
            m_clients.push_back(std::make_unique<cNetClient>());
            m_clients.back()->Init(0, "127.0.0.1", port);
        }
        // Connect, authenticate and report the level loaded, through the game server's frames.
        std::vector<int> step(size_t(clients), 0);
        for (int frame = 0; frame < 4000; ++frame)
        {
            server.Update(1.0f / 60);
            int playing = 0;
            for (size_t i = 0; i < m_clients.size(); ++i)
            {
                cNetClient& c = *m_clients[i];
                if (step[i] == 0 && !c.TryConnect() && c.ConnectionSucceeded())
                    step[i] = 1;
                c.SendMessages();
                c.RxTx();
                c.ReceiveServerMessages(-1);
                int length = 0;
                while (uint8_t* message = c.ReadCustomMessage(&length))
                {
                    if (step[i] == 1 && length > 0 && message[0] == SvMsg_ServerInfo)
                    {
                        const uint8_t auth[] = {ClMsg_Auth, 0, 0, 0, 0, 0, 0, 0,   0, 0,
                                                0,          0, 0, 0, 0, 0, 0, 'b', 0};
                        c.SendCustomSegment(auth, sizeof auth, kGameMsgReliable);
                        step[i] = 2;
                    }
                    else if (step[i] == 2 && length > 0 && message[0] == SvMsg_GameStart)
                    {
                        const uint8_t loaded = ClMsg_GameLoaded;
                        c.SendCustomSegment(&loaded, 1, kGameMsgReliable);
                        step[i] = 3;
                    }
                    SFREE(message);
                }
                playing += step[i] == 3;
            }
            if (playing == clients && server.CanUpdateGame())
            {
                int started = 0;
                for (int n = 0; n < server.GetClientCount(); ++n)
                    if (const ClientInfo* info = server.GetClientInfo(server.GetClientId(n)))
                        started += info->m_state == ClientInfo_GameStarted;
                if (started == clients)
                    break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        // Each client goes over to the observers; the bodies they were given leave the table in
        // the server's next frame.
        const uint8_t watch[] = {ClMsg_JoinTeam, TEAM_OBSERVERS};
        for (auto& c : m_clients)
            c->SendCustomSegment(watch, sizeof watch, kGameMsgReliable);
        for (int frame = 0; frame < 4000; ++frame)
        {
            server.Update(1.0f / 60);
            ClientsReceive();
            for (auto& c : m_clients)
                c->SendMessages();
            int watching = 0;
            for (int n = 0; n < server.GetClientCount(); ++n)
                if (const ClientInfo* info = server.GetClientInfo(server.GetClientId(n)))
                    watching += info->m_team == TEAM_OBSERVERS && info->m_playerEntity < 0;
            if (watching == clients && EntityCount(server) == 0)
                break;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }
    ~tServerFrame()
    {
        server.StopServer();
        g_mpGameTypeIndex = m_savedGameType;
        g_singlePlayer = m_savedSinglePlayer;
    }

    // The clients' half of a frame: each sends message 12 and takes what came.
    void ClientsSend()
    {
        const uint8_t same = ClMsg_SameCommand;
        for (auto& c : m_clients)
        {
            c->SendCustomSegment(&same, 1, kGameMsgUnreliable);
            c->SendMessages();
        }
    }
    // What came to the clients: the bytes of their messages.
    int64_t ClientsReceive()
    {
        int64_t bytes = 0;
        for (auto& c : m_clients)
        {
            c->RxTx();
            c->ReceiveServerMessages(-1);
            int length = 0;
            while (uint8_t* message = c->ReadCustomMessage(&length))
            {
                bytes += length;
                SFREE(message);
            }
        }
        return bytes;
    }

    // The reference frame: the network server's steps, each client's message taken and freed,
    // and the frame's bytes (message 17 with the game time, message 13 with the acknowledged
    // command 0 and no record) sent to every client without a reliable delivery.
    void ReferenceFrame()
    {
        m_referenceTime += 1.0f / 60;
        server.RxTx();
        server.ReceiveClientMessages();
        uint8_t frame[10] = {SvMsg_Time, 0, 0, 0, 0, SvMsg_Snapshot, 0, 0, 0xFF, 0xFF};
        memcpy(frame + 1, &m_referenceTime, 4);
        for (int n = 0, count = server.GetClientCount(); n < count; ++n)
        {
            cNetClientInfo* record = server.GetClientById(server.GetClientId(n));
            if (!record)
                continue;
            int length = 0;
            while (uint8_t* message = record->m_segments.ReadCustomMessage(&length))
            {
                m_referenceCommands += length == 1 && message[0] == ClMsg_SameCommand;
                SFREE(message);
            }
            record->m_segments.SendCustomSegment(frame, sizeof frame, kGameMsgUnreliable);
        }
        server.DispatchMessages();
    }

    cGameHome home;
    cQVServer server;
    int port = 0;
    int m_savedGameType = 0;
    int m_savedSinglePlayer = 0;
    float m_referenceTime = 0;
    int64_t m_referenceCommands = 0;
    std::vector<std::unique_ptr<cNetClient>> m_clients;
};

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::map<int, std::vector<std::pair<double, double>>> g_serverRuns; // by M: ours, reference (ms)

void BM_ServerFrameIdleClients(benchmark::State& state)
{
    const int clients = int(state.range(0));
    tServerFrame world(clients);
    if (world.server.GetClientInfoCount() != clients)
    {
        state.SkipWithError("the clients did not all join");
        return;
    }
    if (EntityCount(world.server) != 0)
    {
        state.SkipWithError("entities in the table before the frames");
        return;
    }
    std::vector<double> ours, reference;
    int64_t ourBytes = 0, referenceBytes = 0, ourFrames = 0, referenceFrames = 0;
    bool oursTurn = true;
    for (auto _ : state)
    {
        world.ClientsSend();
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        const double start = Now();
        if (oursTurn)
            world.server.Update(1.0f / 60);
        else
            world.ReferenceFrame();
        const double elapsed = Now() - start;
        state.SetIterationTime(elapsed);
        (oursTurn ? ours : reference).push_back(elapsed);
        // What a frame sent arrives with the clients' next step; it is counted for the side
        // that sent it.
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        const int64_t received = world.ClientsReceive();
        (oursTurn ? ourBytes : referenceBytes) += received;
        ++(oursTurn ? ourFrames : referenceFrames);
        oursTurn = !oursTurn;
        // The row is a game without entities: a client given a body would measure its physics.
        if (const int entities = EntityCount(world.server); entities != 0)
        {
            char text[64];
            snprintf(text, sizeof text, "%d entities in the table", entities);
            state.SkipWithError(text);
            break;
        }
    }
    if (state.error_occurred())
        return;
    auto median = [](std::vector<double> v)
    {
        if (v.empty())
            return 0.0;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double o = median(ours) * 1e3, r = median(reference) * 1e3;
    g_serverRuns[clients].push_back({o, r});
    state.counters["ours_ms"] = o;
    state.counters["reference_ms"] = r;
    state.counters["ours/reference"] = r > 0 ? o / r : 0;
    state.counters["entities"] = EntityCount(world.server);
    state.counters["ours_bytes_per_client"] =
        double(ourBytes) / double(std::max<int64_t>(ourFrames, 1) * clients);
    state.counters["reference_bytes_per_client"] =
        double(referenceBytes) / double(std::max<int64_t>(referenceFrames, 1) * clients);
}
// The run whose ours / reference is the median of the runs'.
std::pair<double, double> MedianRun(std::vector<std::pair<double, double>> runs)
{
    std::sort(runs.begin(), runs.end(),
              [](const auto& a, const auto& b) { return a.first * b.second < b.first * a.second; });
    return runs[runs.size() / 2];
}
} // namespace

BENCHMARK(BM_ClientDispatch)->Iterations(4000);
BENCHMARK(BM_ServerFrameIdleClients)->Arg(1)->Arg(8)->Arg(32)->UseManualTime()->Iterations(2000);

int main(int argc, char** argv)
{
    RegisterDebugChannels();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    if (!g_dispatchRuns.empty())
    {
        const auto [o, r] = MedianRun(g_dispatchRuns);
        printf("client dispatch (median of %zu runs): ours %.1f ns, reference %.1f ns, "
               "ours/reference %.2f (target 2.0)\n",
               g_dispatchRuns.size(), o, r, o / r);
    }
    for (const auto& [clients, runs] : g_serverRuns)
    {
        const auto [o, r] = MedianRun(runs);
        printf("server frame, %2d idle clients (median of %zu runs): ours %.4f ms, reference "
               "%.4f ms, ours/reference %.2f (target 1.3, at most 0.5 ms at 32)\n",
               clients, runs.size(), o, r, r > 0 ? o / r : 0.0);
    }
    benchmark::Shutdown();
    return 0;
}
