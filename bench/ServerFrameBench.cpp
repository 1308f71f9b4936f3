// The dedicated server's own work a frame on the bots' arena, as an operator runs it
// ("-dedicated -gametype 0 -map arena"), with 0, 8, 16 and 32 bots fighting: the server's step
// alone (commands, every entity's update, physics, rules, snapshots), no drawing and no frame
// limiter, at the default limit's 100 frames a second of game time (10 ms steps). Each frame with
// the bots is timed beside the next frame of the same game with the bots' Update left out, on
// alternate frames: "ratio" is ours / that reference, what the bots' thinking and bodies cost
// beside what their presence costs the rest of the frame. Thread CPU time (one core). Target:
// 32 bots at most 1 ms a frame. "per_bot_us" is the frame's growth a bot over the frame without
// bots of the same run; "deaths" counts the bots that died while it was measured (a frame of a
// fight, not of bots standing about).
#include "CpuClock.h"
#include "GameAppBench.h"
#include "SideBySide.h"
#include "app/GameApp.h"
#include "app/GameAppFlags.h"
#include "app/HostRestrictions.h"
#include "entity/EntityReplicator.h"
#include "foundation/console/Console.h"
#include "foundation/io/CmdLine.h"
#include "game/client/QVClient.h"
#include "game/server/QVServer.h"
#include "model/AnimControl.h"
#include "objects/GameData.h"
#include "objects/ai/ObjBot.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

namespace
{
constexpr float kStep = 0.01f;
constexpr int kWarmFrames = 500;   // 5 s of game: the bots have left their spawn points
constexpr int kTimedPairs = 1500;  // 15 s of game on each side

struct tResult
{
    double ours = 0.0; // ms a frame
    double ref = 0.0;
};
std::map<int, tResult> s_results;

void Data()
{
    static benchapp::cDemoData data("zr_serverframebench", true);
    CmdDone();
    CmdInit("-nointro -dedicated -gametype 0");
}

// Living bots whose bodies died since the last count.
int Deaths(cQVServer& server, std::vector<int>& lastDead)
{
    int deaths = 0;
    lastDead.resize(size_t(server.GetClientCount()), 0);
    for (int n = 0; n < server.GetClientCount(); ++n)
    {
        const ClientInfo* info = server.GetClientInfo(server.GetClientId(n));
        cObjEntity* e = info ? server.GetEntity(info->m_playerEntity) : nullptr;
        const int dead = e && e->m_bDead ? info->m_playerEntity + 1 : 0;
        if (dead && dead != lastDead[size_t(n)])
            ++deaths;
        lastDead[size_t(n)] = dead;
    }
    return deaths;
}

// The host frame's own clock before the server's step: the animation clock moves on while the
// game runs, as the program's host frame moves it. A weapon's draw and fire end on that clock, so
// without it no bot ever fires.
void Step(cQVServer& server)
{
    AdvanceGlobalTime(kStep);
    server.Update(kStep);
}

void ServerFrame(benchmark::State& state)
{
    const int bots = int(state.range(0));
    Data();
    cGameApp app;
    // A dedicated server starts without a renderer, as the operator's does.
    if (!app.cFrameWork::InitApp(GetModuleHandleA(nullptr), nullptr, "", SW_SHOW, 0))
    {
        state.SkipWithError("the dedicated server's application did not start");
        return;
    }
    g_console = new cConsole();
    g_console->Init(nullptr, -1, 0, 0, 640, 320);
    g_app = &app;
    InstallGameHost();
    g_server = new cQVServer();
    g_server->m_listenPort = 0;
    g_client = new cQVClient();
    cQVServer& server = *g_server;
    // As a command-line dedicated host starts its game: a deathmatch, the untouched setup's
    // equipment.
    g_mpGameTypeIndex = 0;
    g_networkGame = 1;
    g_singlePlayer = 0;
    // One game through the whole measure: no kill, time or respawn limit ends it (the program
    // shows its end table then, a frame that is not a fight's).
    g_mpGameTypes[0].m_killLimit = 0;
    g_mpGameTypes[0].m_useTimeLimit = 0;
    g_mpGameTypes[0].m_useRespawnLimit = 0;
    uint8_t restrictions[64];
    BuildHostRestrictions(restrictions);
    const bool started = server.IsDedicated() && server.StartListen(32, "", 0);
    if (started)
        server.SetRestrictions(restrictions);
    if (!started || !server.StartGame("arena"))
        state.SkipWithError("the dedicated server could not start the arena");
    else
    {
        srand(3);
        cObjBot::SetSkillLevel(0.8f);
        for (int i = 0; i < bots; ++i)
        {
            server.AddBot(server.GetBestTeamForClient(-1));
            Step(server);
        }
        int joined = 0;
        for (int n = 0; n < server.GetClientCount(); ++n)
            joined += server.GetClientInfo(server.GetClientId(n))->m_bBot != 0;
        if (joined != bots)
            state.SkipWithError("not every bot joined");
        for (int i = 0; i < kWarmFrames; ++i)
            Step(server);
        const auto trace = [&]
        {
            if (!getenv("ZR_BENCH_TRACE"))
                return;
            for (int n = 0; n < server.GetClientCount(); ++n)
            {
                const ClientInfo* info = server.GetClientInfo(server.GetClientId(n));
                auto* e = dynamic_cast<cObjBot*>(server.GetEntity(info->m_playerEntity));
                printf("time %.2f client %d %s at %.2f %.2f sched %s dis %d dead %d\n",
                       double(server.GetGameTime()), n, e ? "bot" : "-", e ? double(e->m_pos.x) : 0.0,
                       e ? double(e->m_pos.z) : 0.0, e && e->m_pSchedule ? e->m_pSchedule->name : "",
                       e ? e->m_bDisabled : -1, e ? e->m_bDead : -1);
            }
        };
        trace();
        std::vector<int> lastDead;
        Deaths(server, lastDead);
        double ourTime = 0.0, refTime = 0.0;
        int64_t frames = 0, deaths = 0;
        std::vector<double> ratios;
        for (auto _ : state)
        {
            AdvanceGlobalTime(kStep);
            double start = zrbench::tClock::now();
            server.Update(kStep);
            const double ours = zrbench::tClock::now() - start;
            server.SkipBotUpdates(true);
            AdvanceGlobalTime(kStep);
            start = zrbench::tClock::now();
            server.Update(kStep);
            const double ref = zrbench::tClock::now() - start;
            server.SkipBotUpdates(false);
            deaths += Deaths(server, lastDead);
            ourTime += ours;
            refTime += ref;
            ++frames;
            if (ref > 0.0)
                ratios.push_back(ours / ref);
        }
        trace();
        if (server.IsPaused())
            state.SkipWithError("the game ended while it was measured");
        zrbench::SetRatioCounters(state, ourTime, refTime, double(frames), ratios);
        state.counters["deaths"] = double(deaths);
        tResult& r = s_results[bots];
        r.ours = 1e3 * ourTime / double(frames);
        r.ref = 1e3 * refTime / double(frames);
        if (bots > 0 && s_results.count(0))
            state.counters["per_bot_us"] = 1e3 * (r.ours - s_results[0].ours) / bots;
    }
    app.StopGame();
    delete g_client;
    g_client = nullptr;
    delete g_server;
    g_server = nullptr;
    g_gameHost = nullptr;
    g_app = nullptr;
    delete g_console;
    g_console = nullptr;
    app.cFrameWork::Done();
}
} // namespace

BENCHMARK(ServerFrame)
    ->Name("BM_DedicatedServerFrameArena")
    ->ArgName("bots")
    ->Arg(0)
    ->Arg(8)
    ->Arg(16)
    ->Arg(32)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(kTimedPairs);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (!s_results.empty())
    {
        printf("dedicated server frame on the arena (ms a frame, thread CPU time):\n");
        printf("%6s %10s %22s %8s\n", "bots", "frame", "bots' Update skipped", "ratio");
        for (const auto& [bots, r] : s_results)
            printf("%6d %10.3f %22.3f %8.2f\n", bots, r.ours, r.ref,
                   r.ref > 0.0 ? r.ours / r.ref : 0.0);
    }
    if (s_results.count(32))
        printf("server: 32 bots %.3f ms a frame (target <= 1 ms): %s\n", s_results[32].ours,
               s_results[32].ours <= 1.0 ? "met" : "NOT met");
    benchmark::Shutdown();
    return 0;
}
