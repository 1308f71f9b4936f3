// The game application's frame on the demo data, offscreen on llvmpipe at 640 x 480:
// - the walking frame: the game in-process on the demo level over the loopback driver, one
//   player holding the forward key and turning now and then, so that the walk goes through
//   several rooms; each frame split into input, server (its step, physics included), client
//   (commands, exchange, messages, step), sound and drawing (up to and including EndFrame).
//   Targets: mean at most 16 ms and 99th percentile at most 25 ms; at most 1.15 x the level
//   reference (the level's frame alone, DrawBspFrame and present, from the cameras the walk
//   recorded); the non-drawing share at most 1.5 ms;
// - the dedicated server's frame (HostFrame: the server's step on the demo level, then the black
//   frame with the console), beside the floor every frame pays: the empty BeginFrame /
//   EndFrame(1) with the console. Targets: at most 3 x the floor and at most 1.5 ms;
// - the squad level along a fixed camera path (1,560 frames of 20 ms: the start room with the
//   agents and the protectee, the civilians' room, the tangos' rooms, the hall and its sniper),
//   the local client an observer that nobody fights, beside the same path on the same level
//   built without its people (and without its rules, whose mission would end at once with no
//   tango left). Printed: frames a second, the 50th and 99th percentile frame times, the ratio,
//   and the process's CPU time a frame (every thread, llvmpipe's included), which a machine busy
//   with other work does not lengthen. Targets: at least 100 frames a second, 99th percentile at
//   most 25 ms, at most 1.25 x the level without people;
// - the frame limiter at "-maxfps" 60 over 600 frames on the real clock: the mean interval
//   between frames, target within 2 % of 16.67 ms.
// Prints ours / reference and the verdicts. llvmpipe's rasteriser threads (LP_NUM_THREADS, else
// one a core) are printed, not set.
#include "GameAppBench.h"
#include "app/GameApp.h"
#include "app/GameAppFlags.h"
#include "entity/EntityReplicator.h"
#include "entity/ObjEntity.h"
#include "entity/ObjManager.h"
#include "foundation/console/Console.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Shutdown.h"
#include "foundation/file/FileManager.h"
#include "foundation/input/Input.h"
#include "foundation/io/CmdLine.h"
#include "foundation/script/ScriptRunner.h"
#include "game/WorldLists.h"
#include "game/client/QVClient.h"
#include "game/server/QVServer.h"
#include "model/ModelData.h"
#include "net/NetClient.h"
#include "objects/GameData.h"
#include "objects/GameRecords.h"
#include "platform/d3d8/D3D8.h"
#include "render/Camera.h"
#include "render/Render.h"
#include "render/RenderInterface.h"
#include "world/bsp/BspTree.h"

#include <SDL.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// The command line decides whether the server made after it is dedicated.
void Data(const char* commandLine)
{
    static benchapp::cDemoData data("zr_gameframebench", true);
    CmdDone();
    CmdInit(commandLine);
}

// The framework with the application's console, as the game's start makes them.
bool Start(cGameApp& app, benchmark::State& state, const char* commandLine)
{
    Data(commandLine);
    if (!app.cFrameWork::InitApp(GetModuleHandleA(nullptr), nullptr, "", SW_SHOW, 0) || !render)
    {
        state.SkipWithError("no renderer");
        return false;
    }
    g_console = new cConsole();
    g_console->Init(nullptr, -1, 0, 0, 640, 320);
    return true;
}

void End(cGameApp& app)
{
    delete g_console;
    g_console = nullptr;
    app.cFrameWork::Done();
}

// The game's server and client, as the application's start makes them (the command line given
// to Start decides whether the server is dedicated).
void StartGameEnds(cGameApp& app)
{
    g_app = &app;
    InstallGameHost();
    g_server = new cQVServer();
    g_server->m_listenPort = 0;
    g_client = new cQVClient();
}

void EndGame(cGameApp& app)
{
    app.StopGame();
    delete g_client;
    g_client = nullptr;
    delete g_server;
    g_server = nullptr;
    g_gameHost = nullptr;
    g_app = nullptr;
    End(app);
}

double s_floor = 0.0, s_dedicated = 0.0, s_interval = 0.0;
double s_walk = 0.0, s_walkP99 = 0.0, s_walkNonDrawing = 0.0, s_walkLevel = 0.0;
double s_walkPhases[4] = {};

// The floor: clear, console, present.
void EmptyFrame(benchmark::State& state)
{
    cGameApp app;
    if (!Start(app, state, "-nointro"))
        return;
    for (int i = 0; i < 10; ++i)
    {
        render->BeginFrame(0xff000000u);
        app.DrawConsole();
        render->EndFrame(1);
    }
    for (auto _ : state)
    {
        render->BeginFrame(0xff000000u);
        app.DrawConsole();
        render->EndFrame(1);
    }
    End(app);
}

// The dedicated server's frame on the demo level, its game running.
void DedicatedFrame(benchmark::State& state)
{
    cGameApp app;
    if (!Start(app, state, "-nointro -dedicated"))
        return;
    StartGameEnds(app);
    if (!g_server->IsDedicated() || !g_server->StartListen(16, "", 0) ||
        !g_server->StartGame("demo"))
    {
        state.SkipWithError("the dedicated server could not start the demo level");
    }
    else
    {
        // A step of two periods of the default limit: every call is one frame.
        for (int i = 0; i < 10; ++i)
            app.HostFrame(0.02);
        const int drawn = app.m_nFramesDrawn;
        for (auto _ : state)
            app.HostFrame(0.02);
        // Frames drawn a call: 1 when every call was a whole frame.
        state.counters["drawn_per_call"] = benchmark::Counter(double(app.m_nFramesDrawn - drawn),
                                                              benchmark::Counter::kAvgIterations);
    }
    EndGame(app);
}

// The cameras of the walking frames, for the level reference.
std::vector<cCamera> s_walkCameras;

void PushKey(SDL_Scancode key, bool down)
{
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = key;
    SDL_PushEvent(&e);
}

void PushTurn(int dx)
{
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.xrel = dx;
    SDL_PushEvent(&e);
}

double Percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(share * double(values.size())))];
}

// The walking frame: the game on the demo level over the loopback, the player walking.
void WalkFrame(benchmark::State& state)
{
    cGameApp app;
    if (!Start(app, state, "-nointro"))
        return;
    StartGameEnds(app);
    const int savedNetwork = g_networkGame;
    g_networkGame = 0;
    bool shown = false;
    if (g_server->StartListen(1, "", 0) && (g_server->IgnoreRemotes(1), true) &&
        g_server->StartGame("demo") &&
        g_client->Join("127.0.0.1", "Pell Arvo", "", cQVClient::kGamePort))
        for (int i = 0; i < 3000 && !shown; ++i)
        {
            app.HostFrame(0.02);
            shown = app.GameStarted() && app.m_nFramesDrawn > 2 &&
                    g_client->GetPlayerEntity() >= 0 &&
                    g_client->GetEntity(g_client->GetPlayerEntity());
        }
    if (!shown)
        state.SkipWithError("the player was not shown on the demo level");
    else
    {
        const cVector3 start = g_client->GetEntity(g_client->GetPlayerEntity())->m_pos;
        // The window has the focus as a player's would: the input devices hear the keys.
        if (g_input)
            g_input->Acquire();
        PushKey(SDL_SCANCODE_W, true);
        for (int i = 0; i < 30; ++i)
            app.HostFrame(0.02);
        std::vector<double> frames, nonDrawing;
        cGameApp::tFramePhases sum;
        s_walkCameras.clear();
        int k = 0;
        for (auto _ : state)
        {
            // A quarter turn now and then: along the corridors and through the doors.
            if (++k % 90 == 0)
                PushTurn(k % 360 == 0 ? -300 : 300);
            const auto t0 = std::chrono::steady_clock::now();
            app.HostFrame(0.02);
            frames.push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
            const cGameApp::tFramePhases& p = app.m_phases;
            sum.m_input += p.m_input;
            sum.m_server += p.m_server;
            sum.m_client += p.m_client;
            sum.m_sound += p.m_sound;
            sum.m_draw += p.m_draw;
            nonDrawing.push_back(p.m_input + p.m_server + p.m_client + p.m_sound);
            s_walkCameras.push_back(app.m_camera);
        }
        PushKey(SDL_SCANCODE_W, false);
        app.HostFrame(0.02);
        const double n = double(frames.size());
        state.counters["p99_ms"] = Percentile(frames, 0.99) * 1e3;
        state.counters["input_ms"] = sum.m_input / n * 1e3;
        state.counters["server_ms"] = sum.m_server / n * 1e3;
        state.counters["client_ms"] = sum.m_client / n * 1e3;
        state.counters["sound_ms"] = sum.m_sound / n * 1e3;
        state.counters["draw_ms"] = sum.m_draw / n * 1e3;
        state.counters["nondraw_ms"] =
            (sum.m_input + sum.m_server + sum.m_client + sum.m_sound) / n * 1e3;
        const cVector3 end = g_client->GetEntity(g_client->GetPlayerEntity())
                                 ? g_client->GetEntity(g_client->GetPlayerEntity())->m_pos
                                 : start;
        const cVector3 d(end.x - start.x, end.y - start.y, end.z - start.z);
        state.counters["walked_units"] = d.Length();
    }
    g_networkGame = savedNetwork;
    EndGame(app);
}

// The level reference: the demo level's frame alone (zone walk, lights, present) from the
// cameras of the walk, without a game.
void WalkLevelFrame(benchmark::State& state)
{
    cGameApp app;
    if (!Start(app, state, "-nointro"))
        return;
    if (s_walkCameras.empty() || !app.LoadLevel("demo") || !app.GetLevel())
        state.SkipWithError("no walk recorded, or no demo level");
    else
    {
        cBspTree* level = app.GetLevel();
        size_t i = 0;
        for (auto _ : state)
        {
            cCamera& camera = s_walkCameras[i++ % s_walkCameras.size()];
            render->SetCamera(&camera);
            render->BeginFrame(0xff000000u);
            DrawBspFrame(level);
            render->EndFrame(1);
        }
    }
    app.FreeLevel();
    End(app);
}

// The limiter at 60 frames a second on the application clock: the mean interval over 600 frames.
void Limiter(benchmark::State& state)
{
    cGameApp app;
    g_app = &app;
    cGameApp::s_SetMaxFps(60);
    g_app = nullptr;
    double mean = 0.0;
    for (auto _ : state)
    {
        cClock& clock = app.GetClock();
        double prev = clock.Time(), first = -1.0, last = 0.0;
        int frames = 0;
        while (frames < 601)
        {
            const double t = clock.Time();
            const double step = t - prev;
            prev = t;
            if (app.SlowEnough(step))
            {
                if (first < 0.0)
                    first = t;
                last = t;
                ++frames;
            }
        }
        mean = (last - first) / 600.0;
    }
    state.counters["interval_ms"] = mean * 1000.0;
    state.counters["error_pct"] = 100.0 * (mean * 60.0 - 1.0);
    s_interval = mean;
}

// ---------------------------------------------------------------------------------------------
// The squad level along a camera path, beside the same level without its people.

// A key of the path: at frame m_frame the eye stands at (x, z), 1.6 above the floor, facing the
// yaw (degrees, 0 north along +z, 90 east; counted on, so a turn goes the short way).
struct tPathKey
{
    int m_frame;
    float m_x, m_z, m_yaw;
};

// From the start room (the agents and the protectee behind, the clerk ahead) north through the
// civilians' room and the wanderers' rooms, east along the top row past the guards, south to the
// rifle guard, west and north into the patrolling rifleman's room, then east into the hall,
// looking down it at the sniper.
const tPathKey kSquadPath[] = {
    {0, 4.0f, 6.5f, 180.0f},      {60, 4.0f, 6.5f, 180.0f},     {120, 4.0f, 6.5f, 360.0f},
    {220, 4.0f, 12.0f, 360.0f},   {320, 4.0f, 22.0f, 360.0f},   {420, 4.0f, 32.0f, 360.0f},
    {470, 4.0f, 34.0f, 450.0f},   {570, 14.0f, 34.0f, 450.0f},  {670, 24.0f, 34.0f, 450.0f},
    {720, 24.0f, 34.0f, 540.0f},  {820, 24.0f, 24.0f, 540.0f},  {920, 24.0f, 14.0f, 540.0f},
    {960, 24.0f, 14.0f, 630.0f},  {1060, 14.0f, 14.0f, 630.0f}, {1100, 14.0f, 14.0f, 720.0f},
    {1200, 14.0f, 24.0f, 720.0f}, {1240, 14.0f, 24.0f, 810.0f}, {1340, 24.0f, 24.0f, 810.0f},
    {1420, 33.0f, 24.0f, 810.0f}, {1460, 33.0f, 24.0f, 720.0f}, {1560, 33.0f, 34.0f, 720.0f},
};
constexpr int kSquadPathFrames = 1560;

// The eye and view angles of a frame of the path.
void SquadPathPose(int frame, cVector3* eye, cVector3* angles)
{
    const size_t keys = sizeof kSquadPath / sizeof kSquadPath[0];
    size_t k = 0;
    while (k + 2 < keys && kSquadPath[k + 1].m_frame <= frame)
        ++k;
    const tPathKey& a = kSquadPath[k];
    const tPathKey& b = kSquadPath[k + 1];
    const float t = std::clamp(float(frame - a.m_frame) / float(b.m_frame - a.m_frame), 0.0f, 1.0f);
    eye->Set(a.m_x + (b.m_x - a.m_x) * t, 1.6f, a.m_z + (b.m_z - a.m_z) * t);
    angles->Set(0.0f, a.m_yaw + (b.m_yaw - a.m_yaw) * t, 0.0f);
}

// The squad level without its people (built with the level tool into the benchmark's own data
// home), found by the file manager after the demo data.
void AddBenchData()
{
    static bool added = false;
    if (!added && g_fileManager)
        g_fileManager->AddHomeDirectory(ZR_BENCH_DATA);
    added = true;
}

struct tPathResult
{
    double m_mean = 0.0, m_p50 = 0.0, m_p99 = 0.0;
    double m_cpu = 0.0; // the process's CPU time a frame, every thread (llvmpipe's included)
};

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
tPathResult s_squadPeople, s_squadEmpty;

// The game on the level, its local client an observer whose camera the path places before each
// frame: the whole frame (server, client, sound, drawing up to EndFrame), one a path frame.
void SquadPathFrame(benchmark::State& state, const char* level, tPathResult* result)
{
    cGameApp app;
    if (!Start(app, state, "-nointro -gametype 0"))
        return;
    StartGameEnds(app);
    const int savedNetwork = g_networkGame;
    g_networkGame = 0;
    bool shown = false;
    AddBenchData();
    if (g_server->StartListen(1, "", 0) && (g_server->IgnoreRemotes(1), true) &&
        g_server->StartGame(level) &&
        g_client->Join("127.0.0.1", "Pell Arvo", "", cQVClient::kGamePort))
    {
        for (int i = 0; i < 3000 && !shown; ++i)
        {
            app.HostFrame(0.02);
            shown = app.GameStarted() && app.m_nFramesDrawn > 2 && g_client->GetPlayerEntity() >= 0;
        }
        // Watching: nobody's target, the camera where the path puts it.
        g_client->SendJoinTeam(TEAM_OBSERVERS);
        for (int i = 0; i < 200 && shown && g_client->GetJoinState() != 0; ++i)
            app.HostFrame(0.02);
        shown = shown && g_client->GetJoinState() == 0;
    }
    if (!shown)
        state.SkipWithError("the level did not start, or its client could not watch");
    else
    {
        cVector3 eye, angles;
        SquadPathPose(0, &eye, &angles);
        for (int i = 0; i < 50; ++i)
        {
            g_client->m_cameraPos = eye;
            g_client->m_viewAngles = angles;
            app.HostFrame(0.02);
        }
        std::vector<double> frames;
        int frame = 0;
        const double cpu0 = ProcessCpuSeconds();
        const uint64_t draws0 = D3D8GetDrawCount(), gl0 = D3D8GetGLCallCount();
        cGameApp::tFramePhases phases;
        for (auto _ : state)
        {
            SquadPathPose(frame++ % kSquadPathFrames, &eye, &angles);
            g_client->m_cameraPos = eye;
            g_client->m_viewAngles = angles;
            const auto t0 = std::chrono::steady_clock::now();
            app.HostFrame(0.02);
            frames.push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
            phases.m_server += app.m_phases.m_server;
            phases.m_client += app.m_phases.m_client;
            phases.m_draw += app.m_phases.m_draw;
        }
        result->m_cpu = (ProcessCpuSeconds() - cpu0) / double(frames.size());
        double sum = 0.0;
        for (double f : frames)
            sum += f;
        result->m_mean = sum / double(frames.size());
        result->m_p50 = Percentile(frames, 0.5);
        result->m_p99 = Percentile(frames, 0.99);
        state.counters["fps"] = 1.0 / result->m_mean;
        state.counters["p50_ms"] = result->m_p50 * 1e3;
        state.counters["p99_ms"] = result->m_p99 * 1e3;
        state.counters["cpu_ms"] = result->m_cpu * 1e3;
        state.counters["draws"] = double(D3D8GetDrawCount() - draws0) / double(frames.size());
        state.counters["gl_calls"] = double(D3D8GetGLCallCount() - gl0) / double(frames.size());
        // Where the frame goes: the server's step (the AIs), the client's (the bodies'
        // animation), the drawing up to EndFrame.
        state.counters["server_ms"] = phases.m_server / double(frames.size()) * 1e3;
        state.counters["client_ms"] = phases.m_client / double(frames.size()) * 1e3;
        state.counters["draw_ms"] = phases.m_draw / double(frames.size()) * 1e3;
    }
    g_networkGame = savedNetwork;
    EndGame(app);
}

void SquadPeopleFrame(benchmark::State& state)
{
    SquadPathFrame(state, "squad", &s_squadPeople);
}

void SquadEmptyFrame(benchmark::State& state)
{
    SquadPathFrame(state, "squadempty", &s_squadEmpty);
}

class cReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            // With repetitions, the mean stands for the row.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "mean")
                continue;
            const double ms = run.GetAdjustedRealTime();
            if (run.benchmark_name().find("Floor") != std::string::npos)
                s_floor = ms;
            else if (run.benchmark_name().find("Dedicated") != std::string::npos)
                s_dedicated = ms;
            else if (run.benchmark_name().find("WalkLevel") != std::string::npos)
                s_walkLevel = ms;
            else if (run.benchmark_name().find("Walk") != std::string::npos)
            {
                s_walk = ms;
                auto counter = [&run](const char* name)
                {
                    const auto c = run.counters.find(name);
                    return c == run.counters.end() ? 0.0 : c->second.value;
                };
                s_walkP99 = counter("p99_ms");
                s_walkNonDrawing = counter("nondraw_ms");
                s_walkPhases[0] = counter("input_ms");
                s_walkPhases[1] = counter("server_ms");
                s_walkPhases[2] = counter("client_ms");
                s_walkPhases[3] = counter("sound_ms");
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};
} // namespace

BENCHMARK(SquadPeopleFrame)
    ->Name("BM_GameSquadPathFrame")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kSquadPathFrames)
    ->UseRealTime();
BENCHMARK(SquadEmptyFrame)
    ->Name("BM_GameSquadPathFrame_WithoutPeople_Reference")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kSquadPathFrames)
    ->UseRealTime();
BENCHMARK(WalkFrame)
    ->Name("BM_GameWalkingFrame")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();
BENCHMARK(WalkLevelFrame)
    ->Name("BM_GameWalkLevelFrame_Reference")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();
BENCHMARK(EmptyFrame)
    ->Name("BM_GameFloorFrame_Reference")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->UseRealTime();
BENCHMARK(DedicatedFrame)
    ->Name("BM_GameDedicatedServerFrame")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->UseRealTime();
BENCHMARK(Limiter)->Name("BM_GameLimiterAt60")->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const char* threads = getenv("LP_NUM_THREADS");
    printf("llvmpipe threads: %s\n", threads ? threads : "one a core");
    cReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (s_walk > 0.0)
        printf(
            "game: walking frame mean %.3f ms (target <= 16), 99th percentile %.3f ms (target <= "
            "25): %s\n",
            s_walk, s_walkP99, s_walk <= 16.0 && s_walkP99 <= 25.0 ? "met" : "NOT met");
    if (s_walk > 0.0 && s_walkLevel > 0.0)
        printf(
            "game: walking frame %.3f ms, level reference %.3f ms, ours / reference %.2f (target "
            "<= 1.15): %s\n",
            s_walk, s_walkLevel, s_walk / s_walkLevel,
            s_walk <= 1.15 * s_walkLevel ? "met" : "NOT met");
    if (s_walk > 0.0)
        printf("game: walking frame without drawing %.3f ms (input %.3f, server %.3f, client %.3f, "
               "sound %.3f; target <= 1.5 ms): %s\n",
               s_walkNonDrawing, s_walkPhases[0], s_walkPhases[1], s_walkPhases[2], s_walkPhases[3],
               s_walkNonDrawing <= 1.5 ? "met" : "NOT met");
    if (s_floor > 0.0 && s_dedicated > 0.0)
        printf("game: dedicated server frame %.3f ms, floor %.3f ms, ours / reference %.2f "
               "(target <= 3.00 and <= 1.5 ms): %s\n",
               s_dedicated, s_floor, s_dedicated / s_floor,
               s_dedicated <= 3.0 * s_floor && s_dedicated <= 1.5 ? "met" : "NOT met");
    if (s_squadPeople.m_mean > 0.0 && s_squadEmpty.m_mean > 0.0)
    {
        const tPathResult& p = s_squadPeople;
        const tPathResult& e = s_squadEmpty;
        printf("game: squad level path, with its people %.1f frames a second (p50 %.2f ms, p99 "
               "%.2f ms), without them %.1f (p50 %.2f ms, p99 %.2f ms); ours / reference %.2f "
               "(of the medians %.2f)\n",
               1.0 / p.m_mean, p.m_p50 * 1e3, p.m_p99 * 1e3, 1.0 / e.m_mean, e.m_p50 * 1e3,
               e.m_p99 * 1e3, p.m_mean / e.m_mean, p.m_p50 / e.m_p50);
        printf("game: squad level path targets: >= 100 frames a second %s, p99 <= 25 ms %s, "
               "ratio <= 1.25 %s\n",
               1.0 / p.m_mean >= 100.0 ? "met" : "NOT met", p.m_p99 <= 0.025 ? "met" : "NOT met",
               p.m_mean <= 1.25 * e.m_mean ? "met" : "NOT met");
        // On a machine busy with other work the wall clock waits for it; the CPU time the
        // process spends a frame (all its threads) does not.
        printf("game: squad level path, CPU time a frame (all threads) with its people %.2f ms, "
               "without them %.2f ms; ours / reference %.2f\n",
               p.m_cpu * 1e3, e.m_cpu * 1e3, p.m_cpu / e.m_cpu);
    }
    if (s_interval > 0.0)
        printf("game: limiter at 60 fps, mean interval %.3f ms (target 16.667 ms +- 2 %%): %s\n",
               s_interval * 1000.0,
               s_interval * 60.0 > 0.98 && s_interval * 60.0 < 1.02 ? "met" : "NOT met");
    benchmark::Shutdown();
    return 0;
}
