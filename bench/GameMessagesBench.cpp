// The game messages' sound paths, each beside its reference in the same run:
// - HearSound: 64 listeners each asking over 256 live events (shots, bounces, blasts, impacts
//   and steps; a third within range) on the demo's 10 x 10 grid level, beside the same 16,384
//   Point2Point line tests made directly (target at most 1.2x); the time per server frame for
//   the 64 listeners is printed;
// - the client's sound message path: 400 plays (message 21) parsed and played in one client
//   frame through the sound interface on the "No sound" driver, beside the same 400
//   Duplicate + nine Set + Play calls made directly (target at most 1.3x); the accounted
//   allocations a message of both are printed (the interface's slot record is the only one, on
//   both sides). The interface holds 512 sounds, so a frame plays 400, and the played sounds are
//   released between frames, outside the timing;
// - FindSpawnPoint over a full table of 1,024 entities with 256 spawn points, beside one plain
//   pass collecting the same points (target at most 2x and 20 us);
// - the per-frame stats and scores, UpdateClientStats plus SendGameScores for 32 clients: when
//   nothing changed beside a loop that only reads the changed bits (target at most 2x and
//   2 us a frame), and when every client changed beside the same 32 stats records and one game
//   scores message written by the writers alone (target at most 1.5x and 30 us);
// - the effect receivers: 1,000 messages 36 of type 1 on the demo's grid (in frames of 125, the
//   temporary table holding 1,024 entities) beside the same six RayHit and six CreateEntity +
//   AddTempEntity calls alone (target at most 1.5x);
// and the size of the client's sound tables (target at most 64 KiB) and of the server's sound
// cache with its events (per client at most 8 KiB).
#include "CpuClock.h"
#include "LevelBuilder.h"
#include "SideBySide.h"
#include "entity/ObjEntity.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/FileManager.h"
#include "foundation/script/ScriptRunner.h"
#include "fx/FXManager.h"
#include "game/GameMessages.h"
#include "game/World.h"
#include "game/client/QVClient.h"
#include "game/server/QVServer.h"
#include "objects/level/SpawnPoint.h"
#include "render/Render.h"
#include "render/ShaderManager.h"
#include "sound/QVSoundInterface.h"
#include "sound/drivers/SndDrvNone.h"
#include "support/GameTestSupport.h"
#include "support/RenderRecorder.h"
#include "world/bsp/BspTree.h"
#include "world/bsp/RenderBspServices.h"
#include "world/decal/DecalManager.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
cSndDrvBase* Silent(int)
{
    const char* kTraceName = "GameMessagesBench";
    return SNEW cSndDrvNone;
}

int NoMixer(float*)
{
    return 0;
}

// The demo's grid: 10 x 10 rooms of 5.12 units joined by corridors.
cBspTree* DemoGrid()
{
    static cBspTree* tree = nullptr;
    if (tree)
        return tree;
    tLevelDescription d;
    std::string error;
    tBuiltLevel built;
    cLevelBuilder builder;
    if (!ParseLevelDescription("grid 10\nno light\nno models\nno map\n", d, error) ||
        !builder.Build(d, built, error))
    {
        fprintf(stderr, "level: %s\n", error.c_str());
        abort();
    }
    const std::vector<uint8_t> bytes = WriteLevel(built);
    tree = new cBspTree;
    tree->LoadFromMemory(bytes.data(), bytes.size(),
                         BSP_LOAD_ALL & ~(BSP_LOAD_SHADERS | BSP_LOAD_LIGHTMAPS));
    tree->Scale(0.01f);
    return tree;
}

// A point inside one of the rooms.
cVector3 InRoom(std::mt19937& rng)
{
    std::uniform_int_distribution<int> room(0, 9);
    std::uniform_real_distribution<float> offset(0.5f, 4.6f);
    return cVector3(float(room(rng)) * 7.68f + offset(rng), 1.0f,
                    float(room(rng)) * 7.68f + offset(rng));
}

struct tHearing
{
    cQVServer m_server;
    std::vector<cVector3> m_listeners;
    std::vector<cVector3> m_events;
    tHearing()
    {
        g_world = DemoGrid();
        std::mt19937 rng(11);
        for (int i = 0; i < 64; ++i)
            m_listeners.push_back(InRoom(rng));
        const int kinds[5] = {1, 3, 5, 8, 9};
        for (int i = 0; i < 256; ++i)
        {
            // A third close to a listener, the rest anywhere.
            cVector3 at = InRoom(rng);
            if (i % 3 == 0)
            {
                const cVector3& l = m_listeners[size_t(i % 64)];
                at = cVector3(l.x + 1.5f, l.y, l.z + 1.0f);
            }
            m_server.SetPlayIdCounter(i);
            m_server.AddSoundEvent(kinds[i % 5], at, -1, i % 7 == 0);
            m_events.push_back(at);
        }
    }
};

void BM_HearSound(benchmark::State& state)
{
    tHearing h;
    std::vector<tSoundEvent> out(256);
    int heard = 0;
    zrbench::Compare(
        state, 1, 1,
        [&]
        {
            for (const cVector3& l : h.m_listeners)
                heard += h.m_server.HearSound(l, out.data(), 256);
        },
        [&]
        {
            int free = 0;
            for (const cVector3& l : h.m_listeners)
                for (const cVector3& e : h.m_events)
                    free += g_world->Point2Point(l, e, 0);
            benchmark::DoNotOptimize(free);
        });
    benchmark::DoNotOptimize(heard);
    state.counters["frame_ms"] = state.counters["us"] / 1000.0;
}
BENCHMARK(BM_HearSound)->Unit(benchmark::kMillisecond);

// A full entity table: 256 spawn points of the game (team 3) among 768 other entities.
void BM_FindSpawnPoint(benchmark::State& state)
{
    gametest::RegisterGameTestClasses();
    cQVServer server;
    for (int i = 0; i < cObjManager::kSlots; ++i)
    {
        cObjEntity* e = server.CreateEntity(i % 4 == 0 ? "info_spawn_point" : "test_mirrored", 0);
        if (!e)
            abort();
        e->m_pos = cVector3(float(i % 32), 0, float(i / 32));
        server.Set(i, e);
    }
    cVector3 position, angles;
    const cVector3 none(0, 0, 0);
    zrbench::Compare(
        state, 64, 64,
        [&]
        {
            server.FindSpawnPoint(&position, &angles, 3, none);
            benchmark::DoNotOptimize(position);
        },
        [&]
        {
            cObjSpawnPoint* points[256];
            int count = 0;
            for (int i = 0; i < server.m_nEntities && count < 256; ++i)
            {
                cObjEntity* e = server.GetEntity(i);
                if (e && e->GetReplicator() == &cObjSpawnPoint::s_replicator &&
                    static_cast<cObjSpawnPoint*>(e)->GetTeam() == 3)
                    points[count++] = static_cast<cObjSpawnPoint*>(e);
            }
            benchmark::DoNotOptimize(points[rand() % count]);
        });
}
BENCHMARK(BM_FindSpawnPoint);

// ---------------------------------------------------------------------------------------------
// The per-frame stats and scores: UpdateClientStats and SendGameScores for 32 clients in the
// game without a connection (their messages go nowhere, so the network is not measured).

struct tScores
{
    cQVServer m_server;
    std::vector<int> m_ids;
    cByteStream m_stream;
    tScores()
    {
        auto& records = tServerTestAccess::Clients(m_server);
        for (int c = 0; c < 32; ++c)
        {
            const int id = m_server.AddBotClient();
            ClientInfo& info = records[id];
            info.m_state = ClientInfo_GameStarted;
            info.m_viewMode = 1;
            m_ids.push_back(id);
        }
        Ours();
    }
    // Every client's stats changed and the team score too: 32 whole stats records and every
    // client's game scores are due.
    void ChangeAll()
    {
        for (int id : m_ids)
            m_server.InitClientStats(id, 0xFF);
        m_server.AddTeamAScore(1);
    }
    void Ours()
    {
        m_server.UpdateClientStats();
        for (int n = 0, count = m_server.GetClientCount(); n < count; ++n)
            m_server.SendGameScores(n);
    }
    // Nothing changed: the changed bits read, nothing more.
    int ReferenceUnchanged()
    {
        int changed = 0;
        for (const auto& [id, info] : tServerTestAccess::Clients(m_server))
            changed |= info.m_statsChanged;
        return changed;
    }
    // Every client changed: the 32 records and one message 71 by the writers alone.
    void ReferenceChanged()
    {
        m_stream.Empty();
        cGameMsgWriter out(m_stream);
        const ClientInfo* last = nullptr;
        for (const auto& [id, info] : tServerTestAccess::Clients(m_server))
        {
            tStatsMsg m;
            m.m_clientId = id;
            m.m_bits = STATS_ALL;
            m.m_kills = info.m_kills;
            m.m_score = info.m_score;
            m.m_deaths = info.m_deaths;
            m.m_team = info.m_team;
            m.m_teamAScore = info.m_teamAScore;
            m.m_teamTScore = info.m_teamTScore;
            m.m_ready = info.m_ready;
            WriteStatsMsg(out, m);
            last = &info;
        }
        WriteGameScoresMsg(out, {last->m_teamAScore, last->m_teamTScore, 0});
        benchmark::DoNotOptimize(m_stream.GetBuffer());
    }
};

// Every client changed: each frame needs the change made before it, which is not ours to time.
// Batches of frames in the thread's CPU time, alternately: the change alone, the change and
// ours, the change and the reference; each side's time is its batch less the change's.
template <class tSetUp, class tOurs, class tRef>
void CompareChangedFrames(benchmark::State& state, tSetUp setUp, tOurs ours, tRef ref)
{
    constexpr int kFrames = 64;
    double setUpTime = 0, ourTime = 0, refTime = 0;
    int64_t frames = 0;
    for (auto _ : state)
    {
        double start = zrbench::tClock::now();
        for (int i = 0; i < kFrames; ++i)
            setUp();
        setUpTime += zrbench::Seconds(start);
        start = zrbench::tClock::now();
        for (int i = 0; i < kFrames; ++i)
        {
            setUp();
            ours();
        }
        ourTime += zrbench::Seconds(start);
        start = zrbench::tClock::now();
        for (int i = 0; i < kFrames; ++i)
        {
            setUp();
            ref();
        }
        refTime += zrbench::Seconds(start);
        frames += kFrames;
    }
    const double o = (ourTime - setUpTime) / double(frames);
    const double r = (refTime - setUpTime) / double(frames);
    state.counters["us"] = o * 1e6;
    state.counters["ref_us"] = r * 1e6;
    state.counters["change_us"] = setUpTime / double(frames) * 1e6;
    state.counters["ratio"] = o / r;
}

void BM_StatsNothingChanged(benchmark::State& state)
{
    tScores s;
    int changed = 0;
    zrbench::Compare(
        state, 64, 64, [&] { s.Ours(); }, [&] { changed |= s.ReferenceUnchanged(); });
    benchmark::DoNotOptimize(changed);
}
BENCHMARK(BM_StatsNothingChanged)->Iterations(20000);

void BM_StatsEveryClientChanged(benchmark::State& state)
{
    tScores s;
    CompareChangedFrames(
        state, [&] { s.ChangeAll(); }, [&] { s.Ours(); }, [&] { s.ReferenceChanged(); });
}
BENCHMARK(BM_StatsEveryClientChanged)->Iterations(2000);

// ---------------------------------------------------------------------------------------------
// The effect receivers: 1,000 messages 36 of type 1 (six particle systems and six blast-decal
// rays each) on the demo's grid, with the effect script's 83 effects, the recording renderer and
// the level's decal manager, the level's shaders giving its surfaces their materials (so the
// blast decals are kept). The temporary table holds 1,024 entities, so the messages come in
// eight frames of 125 (750 systems), the table emptied between frames, untimed. The reference
// makes the same six RayHit calls and the six CreateEntity + AddTempEntity calls alone, each
// entity placed (position and bounds) at the effect.

constexpr int kEffectMessages = 1000;
constexpr int kEffectFrame = 125;

struct tEffects
{
    gametest::cGameHome m_home;
    cRender* m_savedRender = render;
    zrtest::cRenderRecorder* m_render = nullptr;
    cShaderManager* m_savedShaders = shaderManager;
    cShaderManager* m_shaders = nullptr;
    std::unique_ptr<cQVClient> m_client;
    std::vector<std::vector<uint8_t>> m_frames;
    std::vector<cVector3> m_points;
    tEffects()
    {
        gametest::RegisterGameTestClasses();
        std::string script;
        for (int i = 0; i < 83; ++i)
            script += "function e" + std::to_string(i) + "() MaxParticles(8) end DefineFX(\"e" +
                      std::to_string(i) + "\")\n";
        m_home.Write("Fx\\Scripts\\init.fx", std::vector<uint8_t>(script.begin(), script.end()));
        tLevelDescription d;
        std::string error;
        if (!ParseLevelDescription("grid 10\nno light\nno models\nno map\n", d, error) ||
            !m_home.WriteLevel("demo", d))
        {
            fprintf(stderr, "level: %s\n", error.c_str());
            abort();
        }
        render = m_render = new zrtest::cRenderRecorder();
        shaderManager = m_shaders = new cShaderManager();
        m_shaders->LoadTextures(0);
        m_shaders->ExecuteBuffer("function fx_decalexp() BeginShader() BufferType(SHADER_FX) "
                                 "EndShader() end");
        // The level's own shaders give its surfaces their materials ("wall" 2, "floor" 1), so
        // the blast decals are kept as in the game, not cut and dropped.
        std::ifstream levelShaders(ZR_LEVEL_SHADERS);
        const std::string text((std::istreambuf_iterator<char>(levelShaders)),
                               std::istreambuf_iterator<char>());
        if (text.empty() || m_shaders->ExecuteBuffer(text.c_str()) != 1)
        {
            fprintf(stderr, "the level's shaders did not load\n");
            abort();
        }
        m_shaders->BeginShadersLoad();
        m_shaders->LoadShader("fx_decalexp");
        m_shaders->EndShadersLoad();
        InstallRenderBspServices();
        SetScriptFileReader(ReadGameFile);
        if (WorldLoadMap("demo") != 1 || !g_fxManager || g_fxManager->m_nFX != 83)
        {
            fprintf(stderr, "the effects' level did not load\n");
            abort();
        }
        m_client = std::make_unique<cQVClient>();
        std::mt19937 rng(36);
        for (int f = 0; f < kEffectMessages / kEffectFrame; ++f)
        {
            cByteStream stream;
            cGameMsgWriter out(stream);
            for (int i = 0; i < kEffectFrame; ++i)
            {
                const cVector3 at = InRoom(rng);
                m_points.push_back(at);
                WriteFXMsg(out, {at, cVector3(-90, 0, 0), 1});
            }
            m_frames.emplace_back(stream.GetBuffer(), stream.GetBuffer() + stream.GetLength());
        }
    }
    ~tEffects()
    {
        m_client.reset();
        WorldUnLoadMap();
        SetScriptFileReader(nullptr);
        RemoveRenderBspServices();
        shaderManager = m_savedShaders;
        delete m_shaders;
        render = m_savedRender;
        delete m_render;
    }
    void Ours(int frame)
    {
        cByteStream& in = m_client->GetReceiveStream();
        in.Empty();
        in.SetBuf(m_frames[size_t(frame)].data(), int(m_frames[size_t(frame)].size()));
        m_client->Reader().Attach();
        m_client->ParseMessage();
        in.SetBuf(nullptr, 0);
    }
    void Reference(int frame)
    {
        const cVector3 rays[6] = {g_axisNegY, g_axisY, g_axisNegX, g_axisX, g_axisNegZ, g_axisZ};
        int hits = 0;
        for (int i = 0; i < kEffectFrame; ++i)
        {
            const cVector3& at = m_points[size_t(frame * kEffectFrame + i)];
            for (const cVector3& direction : rays)
            {
                tRayHit hit;
                hits += g_world->RayHit(at, direction, 2.0f, &hit, 0x435);
            }
            // Placed where the effect is, so that linking it costs what it costs ours: the
            // bounds follow the position (a fresh entity's lie at the origin).
            for (int s = 0; s < 6; ++s)
                if (cObjEntity* e = m_client->CreateEntity("fx_ps_system", 1))
                {
                    e->m_pos = at;
                    e->UpdateAABB();
                    if (m_client->AddTempEntity(e) < 0)
                        e->Release();
                }
        }
        benchmark::DoNotOptimize(hits);
    }
};

void BM_EffectReceivers(benchmark::State& state)
{
    tEffects fx;
    const int frames = kEffectMessages / kEffectFrame;
    // One untimed round of both first: the world's link pools grow to their working size once
    // (a pool that grows copies itself), which would otherwise fall on the first side timed.
    for (int f = 0; f < frames; ++f)
    {
        fx.Ours(f);
        fx.m_client->DeleteAllObjects();
        fx.Reference(f);
        fx.m_client->DeleteAllObjects();
    }
    double ourTime = 0, refTime = 0;
    int64_t rounds = 0;
    for (auto _ : state)
    {
        for (int f = 0; f < frames; ++f)
        {
            double start = zrbench::tClock::now();
            fx.Ours(f);
            ourTime += zrbench::Seconds(start);
            fx.m_client->DeleteAllObjects();
            start = zrbench::tClock::now();
            fx.Reference(f);
            refTime += zrbench::Seconds(start);
            fx.m_client->DeleteAllObjects();
        }
        ++rounds;
    }
    state.counters["ms_per_1000"] = ourTime / double(rounds) * 1e3;
    state.counters["ref_ms_per_1000"] = refTime / double(rounds) * 1e3;
    state.counters["ratio"] = ourTime / refTime;
    state.counters["refused"] = g_fxTableFull;
    // The decals the ring holds at the end (it keeps 1,000): the blasts' decals are kept.
    state.counters["decals"] = g_decalManager ? g_decalManager->Count() : 0;
    // Pieces whose polygon found no room in the manager's polygon ring and was allocated alone.
    state.counters["polygons_alone"] =
        g_decalManager ? double(g_decalManager->AllocatedPolygons()) : 0.0;
}
BENCHMARK(BM_EffectReceivers)->Iterations(20)->Unit(benchmark::kMillisecond);

constexpr int kPlays = 400;

struct tClientPlays
{
    std::unique_ptr<cQVSoundInterface> m_si;
    std::unique_ptr<cQVClient> m_client;
    std::vector<uint8_t> m_frame;
    tClientPlays()
    {
        SetSndDriverFactory(Silent);
        SetSoundMixerSource(NoMixer);
        m_si = std::make_unique<cQVSoundInterface>();
        m_si->Init(nullptr);
        m_si->UseDriver(1, 0, 44100);
        g_soundInterface = m_si.get();
        m_client = std::make_unique<cQVClient>();
        m_client->LoadSound(5, "Sound\\Fx\\shot.wav", 0, 2.0f, 1);
        cByteStream stream;
        cGameMsgWriter out(stream);
        for (int i = 0; i < kPlays; ++i)
            WritePlaySoundMsg(out, SvMsg_PlaySound,
                              {5, uint16_t(i + 1), 0, cVector3(float(i % 20), 1, 3), 80, 0});
        m_frame.assign(stream.GetBuffer(), stream.GetBuffer() + stream.GetLength());
    }
    ~tClientPlays()
    {
        m_client.reset();
        g_soundInterface = nullptr;
    }
    void Ours()
    {
        cByteStream& in = m_client->GetReceiveStream();
        in.Empty();
        in.SetBuf(m_frame.data(), int(m_frame.size()));
        m_client->Reader().Attach();
        m_client->ParseMessage();
        // Given back before the stream's buffer goes.
        in.SetBuf(nullptr, 0);
    }
    void Reference()
    {
        cQVSoundInterface& si = *m_si;
        const int source = m_client->GetSoundEntry(5).m_sound;
        for (int i = 0; i < kPlays; ++i)
        {
            const cVector3 at(float(i % 20), 1, 3);
            const int sound = si.Duplicate(source);
            si.Set(sound, 15, 1);
            si.Set(sound, 16, i + 1);
            si.Set(sound, 25, 2.0f);
            si.Set(sound, 26, 40.0f);
            si.Set(sound, 19, 1);
            si.Set(sound, 40, 1);
            si.Set(sound, 7, 80);
            si.Set(sound, 27, &at);
            si.Set(sound, 1, 0);
            si.Play(sound);
        }
    }
};

// The best of five runs of a frame, the played sounds released between frames, untimed.
double BestFrame(tClientPlays& p, const std::function<void()>& frame, int64_t* allocations)
{
    double best = 1e30;
    for (int round = 0; round < 5; ++round)
    {
        const int64_t before = GetMemoryStatistics().m_smalloc + GetMemoryStatistics().m_snew;
        const auto start = std::chrono::steady_clock::now();
        frame();
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        *allocations = GetMemoryStatistics().m_smalloc + GetMemoryStatistics().m_snew - before;
        p.m_si->ReleaseAllDisposable();
    }
    return best;
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    SetMemoryStatistics(1);
    {
        tClientPlays plays;
        double ours = 1e30, reference = 1e30;
        int64_t ourAllocations = 0, refAllocations = 0;
        // Alternating, so that a burst of other work on the machine falls on both.
        for (int i = 0; i < 20; ++i)
        {
            ours = std::min(ours, BestFrame(
                                      plays, [&] { plays.Ours(); }, &ourAllocations));
            reference =
                std::min(reference, BestFrame(
                                        plays, [&] { plays.Reference(); }, &refAllocations));
        }
        printf("client sound messages: %d plays in %.1f us, reference %.1f us, ours / reference = "
               "%.3f; accounted allocations a message %.2f, reference %.2f\n",
               kPlays, ours * 1e6, reference * 1e6, ours / reference,
               double(ourAllocations) / kPlays, double(refAllocations) / kPlays);
    }
    printf("client sound tables: %zu bytes; server sound cache: %zu bytes\n",
           sizeof(tClientSoundTables), sizeof(tSvSoundEntry) * kSoundCacheSize);
    benchmark::Shutdown();
    return 0;
}
