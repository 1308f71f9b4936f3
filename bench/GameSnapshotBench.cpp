// The snapshots' costs, each beside its reference in one run, printing ours / reference:
//   - bytes per client per second: N = 256 mirrored entities, all visible, 25 % (and 100 %) of
//     them moving each frame, 30 server frames a second; ours are the delta records the server
//     writes, the reference a naive full-state encoder in the same record format (every entity,
//     every field but bones, every frame). Targets: at most 0.15x at 25 % moving, 0.5x at 100 %.
//     The share of the refresh of lost updates (a connection that is not local) is printed
//     beside it: at most 1.2x the bytes without it.
//   - the server frame: cQVServer::Update with N = 64, 256, 1000 entities (25 % moving) and
//     M = 1, 8, 32 clients in the game without a connection (their messages go nowhere, so the
//     network is not measured); the snapshot phase alone (every client's records) against the
//     naive encoder over the same entities and clients. Targets: at most 0.5x, at most 40 ns a
//     visible (entity, client) pair, and the whole frame at N = 256, M = 32 within 1 ms.
//   - client apply: the client's handler of a 256-record snapshot with positions and angles
//     against a handler that only reads the same records (the floor). Target: at most 3x.
#include "entity/ObjEntity.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "game/SnapshotRecord.h"
#include "game/World.h"
#include "net/NetClient.h"
#include "support/GameTestSupport.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

using namespace gametest;

namespace
{
constexpr float kFrameTime = 1.0f / 30.0f;

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A server running a game on the small level with N mirrored entities and M clients without a
// connection, each an observer standing in the room (every entity is in view).
struct tScene
{
    tScene(int entities, int clients)
    {
        gametest::RegisterGameTestClasses();
        m_home.WriteLevel("small", SmallLevel());
        g_networkGame = 0;
        m_server = std::make_unique<cQVServer>();
        m_server->m_listenPort = 0;
        m_server->StartListen(64, nullptr, 0);
        m_server->StartGame("small");
        for (int i = 0; i < entities; ++i)
        {
            cObjEntity* e = m_server->CreateEntity("test_mirrored", 0);
            m_server->AddEntity(e);
            m_entities.push_back(e);
            Place(e, i, 0);
        }
        auto& records = tServerTestAccess::Clients(*m_server);
        for (int c = 0; c < clients; ++c)
        {
            const int id = m_server->AddBotClient();
            ClientInfo& info = records[id];
            info.m_state = ClientInfo_GameStarted;
            info.m_viewMode = 0;
            info.m_observerPos.Set(2.56f, 1.28f, 2.56f);
            m_ids.push_back(id);
        }
    }
    ~tScene()
    {
        m_server.reset();
        WorldUnLoadMap();
    }
    // Entity i on its small circle at frame f, with a bound around it, linked.
    void Place(cObjEntity* e, int i, int f)
    {
        const float a = float(i) * 0.37f + float(f) * 0.05f;
        const float x = 0.4f + float(i % 40) * 0.1f + 0.03f * std::cos(a);
        const float z = 0.4f + float(i / 40 % 40) * 0.1f + 0.03f * std::sin(a);
        e->m_pos.Set(x, 0.64f, z);
        e->m_angle.Set(0.0f, std::fmod(float(f) * 3.0f + float(i), 360.0f), 0.0f);
        e->m_bound.m_min.Set(x - 0.01f, 0.63f, z - 0.01f);
        e->m_bound.m_max.Set(x + 0.01f, 0.65f, z + 0.01f);
        m_server->LinkEntity(e);
    }
    // The server's own frame (the game time goes on, the entities update) without the clients'
    // messages: their view mode is 2 meanwhile, so that their records are written by hand after
    // it, each measured apart.
    void ServerFrame()
    {
        for (int id : m_ids)
            m_server->GetClientInfo(id)->m_viewMode = 2;
        m_server->Update(kFrameTime);
        for (int id : m_ids)
            m_server->GetClientInfo(id)->m_viewMode = 0;
    }
    // One frame's movement: the share of the entities that move (by a fixed pattern).
    void Move(int percent)
    {
        ++m_frame;
        for (size_t i = 0; i < m_entities.size(); ++i)
            if (int((i * 37 + size_t(m_frame) * 11) % 100) < percent)
                Place(m_entities[i], int(i), m_frame);
    }
    // Every client's records of this frame, as the server writes them: their bytes.
    size_t Snapshots()
    {
        m_server->PrepareSnapshots(kFrameTime);
        size_t bytes = 0;
        for (int id : m_ids)
        {
            m_server->StartMessage(0);
            m_server->WriteSnapshotRecords(id, *m_server->GetClientInfo(id));
            bytes += size_t(m_server->GetMessageStream().GetLength());
        }
        return bytes;
    }
    // The reference: every entity in full to every client, in the same record format.
    size_t Naive()
    {
        if (m_scratch.size() < size_t(kMaxSnapRecordBytes))
            m_scratch.resize(size_t(kMaxSnapRecordBytes));
        m_naive.resize(size_t(kMaxGameMessage) * 4);
        size_t bytes = 0;
        for (size_t c = 0; c < m_ids.size(); ++c)
        {
            size_t at = 0;
            for (cObjEntity* e : m_entities)
            {
                tSnapValues v;
                v.m_pos = e->m_pos;
                v.m_angle = e->m_angle;
                v.m_properties = uint16_t(e->m_properties);
                const int size = WriteSnapRecord(m_scratch.data(), uint16_t(e->m_id), 0xFDDF,
                                                 e->GetReplicator()->m_scriptName, v, nullptr, 0);
                if (at + size_t(size) > m_naive.size())
                    m_naive.resize(m_naive.size() * 2);
                memcpy(m_naive.data() + at, m_scratch.data(), size_t(size));
                at += size_t(size);
            }
            bytes += at;
        }
        benchmark::DoNotOptimize(m_naive.data());
        return bytes;
    }

    cGameHome m_home;
    std::unique_ptr<cQVServer> m_server;
    std::vector<cObjEntity*> m_entities;
    std::vector<int> m_ids;
    std::vector<uint8_t> m_scratch, m_naive;
    int m_frame = 0;
};

// ---------------------------------------------------------------------------------------------
// Bytes per client per second.

void BM_SnapshotBytes(benchmark::State& state)
{
    const int percent = int(state.range(0));
    double ours = 0, reference = 0, refreshed = 0;
    for (auto _ : state)
    {
        tScene scene(256, 2);
        // Client 0 is local, client 1 is not (the refresh runs for it).
        scene.m_server->m_localAsRemote = 0;
        size_t local = 0, remote = 0, naive = 0;
        const int frames = 300;
        const int kWarmUp = 60;
        for (int f = 0; f < frames; ++f)
        {
            scene.Move(percent);
            scene.ServerFrame();
            ClientInfo& a = *scene.m_server->GetClientInfo(scene.m_ids[0]);
            ClientInfo& b = *scene.m_server->GetClientInfo(scene.m_ids[1]);
            scene.m_server->StartMessage(0);
            scene.m_server->WriteSnapshotRecords(scene.m_ids[0], a);
            // The first two seconds fill the client's mirror and send the classes (which the
            // refresh sends again during an entity's first two seconds in view); the steady
            // state is measured.
            if (f >= kWarmUp)
                local += size_t(scene.m_server->GetMessageStream().GetLength());
            scene.m_server->m_localAsRemote = 1;
            scene.m_server->StartMessage(0);
            scene.m_server->WriteSnapshotRecords(scene.m_ids[1], b);
            scene.m_server->m_localAsRemote = 0;
            if (f >= kWarmUp)
                remote += size_t(scene.m_server->GetMessageStream().GetLength());
            if (f >= kWarmUp)
                naive += scene.Naive() / 2;
        }
        const double seconds = double(frames - kWarmUp) * double(kFrameTime);
        ours = double(local) / seconds;
        refreshed = double(remote) / seconds;
        reference = double(naive) / seconds;
    }
    state.counters["ours_B_per_s"] = ours;
    state.counters["ref_B_per_s"] = reference;
    state.counters["ours/ref"] = ours / reference;
    state.counters["refresh/no_refresh"] = refreshed / ours;
}

// ---------------------------------------------------------------------------------------------
// The server frame.

void BM_ServerFrame(benchmark::State& state)
{
    const int entities = int(state.range(0));
    const int clients = int(state.range(1));
    tScene scene(entities, clients);
    // Fill every client's mirror first: the steady state is measured.
    for (int f = 0; f < 5; ++f)
    {
        scene.Move(25);
        scene.m_server->Update(kFrameTime);
    }
    double frame = 0, phase = 0, naive = 0;
    int64_t n = 0;
    for (auto _ : state)
    {
        scene.Move(25);
        double t0 = Now();
        scene.m_server->Update(kFrameTime);
        double t1 = Now();
        frame += t1 - t0;
        scene.Move(25);
        t0 = Now();
        benchmark::DoNotOptimize(scene.Snapshots());
        t1 = Now();
        phase += t1 - t0;
        state.SetIterationTime(t1 - t0);
        t0 = Now();
        benchmark::DoNotOptimize(scene.Naive());
        t1 = Now();
        naive += t1 - t0;
        ++n;
    }
    const double pairs = double(entities) * double(clients);
    state.counters["frame_us"] = frame / double(n) * 1e6;
    state.counters["snap_us"] = phase / double(n) * 1e6;
    state.counters["naive_us"] = naive / double(n) * 1e6;
    state.counters["ns_per_pair"] = phase / double(n) / pairs * 1e9;
    state.counters["ours/ref"] = phase / naive;
}

// ---------------------------------------------------------------------------------------------
// Client apply.

uint32_t g_sink = 0;

// The floor: reads every record of the snapshot and nothing else.
int ReadOnly(cQVClient& client)
{
    static tSnapRecordIn record;
    static tBoneRecord bones[kMaxSnapshotBones];
    g_sink += client.Reader().ReadU16(0xFFFF);
    while (ReadSnapRecord(client.Reader(), record, bones))
        g_sink += record.m_slot + uint32_t(record.m_values.m_pos.x);
    return cQVClient::PARSE_NEXT;
}

void BM_ClientApply(benchmark::State& state)
{
    RegisterGameTestClasses();
    cGameHome home;
    home.WriteLevel("small", SmallLevel());
    WorldLoadMap("small");
    {
        cQVClient client;
        client.SetState(Client_GameStarted);
        std::vector<uint8_t> first = {SvMsg_Snapshot, 1, 0}, steady = {SvMsg_Snapshot, 2, 0};
        std::vector<uint8_t> scratch(static_cast<size_t>(kMaxSnapRecordBytes));
        for (int i = 0; i < 256; ++i)
        {
            tSnapValues v;
            v.m_pos.Set(0.4f + float(i % 16) * 0.2f, 0.64f, 0.4f + float(i / 16) * 0.2f);
            v.m_angle.Set(0, float(i), 0);
            v.m_properties = 0x0010 | 0x1000;
            int size =
                WriteSnapRecord(scratch.data(), uint16_t(i),
                                UPDATE_CLASS | UPDATE_POSITION | UPDATE_ANGLE | UPDATE_PROPERTIES,
                                "test_mirrored", v, nullptr, 0);
            first.insert(first.end(), scratch.begin(), scratch.begin() + size);
            size = WriteSnapRecord(scratch.data(), uint16_t(i), UPDATE_POSITION | UPDATE_ANGLE,
                                   nullptr, v, nullptr, 0);
            steady.insert(steady.end(), scratch.begin(), scratch.begin() + size);
        }
        first.insert(first.end(), {0xFF, 0xFF});
        steady.insert(steady.end(), {0xFF, 0xFF});
        const auto parse = [&](const std::vector<uint8_t>& message)
        {
            FeedClient(client, message);
            client.ReceiveMessage();
            client.ParseMessage();
        };
        parse(first);
        const cQVClient::tMessageEntry real =
            client.SetMessageHandler(SvMsg_Snapshot, cQVClient::Entry<ReadOnly>);
        double ours = 0, floor = 0;
        int64_t n = 0;
        for (auto _ : state)
        {
            client.SetMessageHandler(SvMsg_Snapshot, real);
            double t0 = Now();
            parse(steady);
            double t1 = Now();
            ours += t1 - t0;
            client.SetMessageHandler(SvMsg_Snapshot, cQVClient::Entry<ReadOnly>);
            t0 = Now();
            parse(steady);
            t1 = Now();
            floor += t1 - t0;
            state.SetIterationTime(t1 - t0);
            ++n;
        }
        state.counters["apply_us"] = ours / double(n) * 1e6;
        state.counters["floor_us"] = floor / double(n) * 1e6;
        state.counters["ours/ref"] = ours / floor;
    }
    WorldUnLoadMap();
}
} // namespace

BENCHMARK(BM_SnapshotBytes)->Arg(25)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServerFrame)
    ->ArgsProduct({{64, 256, 1000}, {1, 8, 32}})
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClientApply)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    RegisterDebugChannels();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
