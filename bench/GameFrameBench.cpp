// The game application's frame on the demo data, offscreen on llvmpipe at 640 x 480:
// - the dedicated server's frame (HostFrame: the server's step on the demo level, then the black
//   frame with the console), beside the floor every frame pays: the empty BeginFrame /
//   EndFrame(1) with the console. Targets: at most 3 x the floor and at most 1.5 ms;
// - the frame limiter at "-maxfps" 60 over 600 frames on the real clock: the mean interval
//   between frames, target within 2 % of 16.67 ms.
// Prints ours / reference and the verdicts. llvmpipe's rasteriser threads (LP_NUM_THREADS, else
// one a core) are printed, not set.
#include "app/GameApp.h"
#include "app/GameAppFlags.h"
#include "entity/EntityReplicator.h"
#include "entity/ObjManager.h"
#include "foundation/console/Console.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Shutdown.h"
#include "foundation/file/FileManager.h"
#include "foundation/io/CmdLine.h"
#include "foundation/script/ScriptRunner.h"
#include "game/GameData.h"
#include "game/WorldLists.h"
#include "game/client/QVClient.h"
#include "game/server/QVServer.h"
#include "model/ModelData.h"
#include "platform/d3d8/D3D8.h"
#include "render/Render.h"
#include "render/RenderInterface.h"
#include "world/bsp/BspTree.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
// The demo data behind a first home that holds a 640 x 480 windowed render.cfg.
class cDemoData
{
public:
    cDemoData()
    {
        m_home = (std::filesystem::temp_directory_path() /
                  ("zr_gameframebench_" + std::to_string(getpid())))
                     .string();
        std::filesystem::create_directories(m_home + "/Cfg");
        std::ofstream(m_home + "/Cfg/render.cfg") << "WINDOWED = 1\nWIDTH = 640\nHEIGHT = 480\n";
        SetLogFileName("/dev/null");
        InitPlatformVideo();
        SetResourceFolder(ZR_RESOURCE_FOLDER);
        m_files = new cFileManager(".zip", 2, ".kelto");
        m_files->AddHomeDirectory(m_home.c_str());
        m_files->AddHomeDirectory(ZR_DEMO_DATA);
        g_fileManager = m_files;
        SetScriptFileReader(ReadGameFile);
        // A dedicated server's command line: the server made after it is dedicated.
        CmdInit("-nointro -dedicated");
        InitModelCache();
        RegisterEntityClasses();
        InitRenderInterface();
        InstallBspEntityServices();
        BuildWorldModelList();
        CreateSoundNameList();
        AddShutdownProcedure(DeleteSoundNameList, "DeleteSoundNameList");
        InitGameData();
    }
    ~cDemoData()
    {
        RunShutdownProcedures();
        SetScriptFileReader(nullptr);
        g_fileManager = nullptr;
        delete m_files;
        std::error_code ec;
        std::filesystem::remove_all(m_home, ec);
    }

private:
    std::string m_home;
    cFileManager* m_files;
};

cDemoData& Data()
{
    static cDemoData data;
    return data;
}

// The framework with the application's console, as the game's start makes them.
bool Start(cGameApp& app, benchmark::State& state)
{
    Data();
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

double s_floor = 0.0, s_dedicated = 0.0, s_interval = 0.0;

// The floor: clear, console, present.
void EmptyFrame(benchmark::State& state)
{
    cGameApp app;
    if (!Start(app, state))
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
    if (!Start(app, state))
        return;
    InstallGameHost();
    g_server = new cQVServer();
    g_server->m_listenPort = 0;
    g_client = new cQVClient();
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
    app.StopGame();
    delete g_client;
    g_client = nullptr;
    delete g_server;
    g_server = nullptr;
    g_gameHost = nullptr;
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
        }
        ConsoleReporter::ReportRuns(runs);
    }
};
} // namespace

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
    if (s_floor > 0.0 && s_dedicated > 0.0)
        printf("game: dedicated server frame %.3f ms, floor %.3f ms, ours / reference %.2f "
               "(target <= 3.00 and <= 1.5 ms): %s\n",
               s_dedicated, s_floor, s_dedicated / s_floor,
               s_dedicated <= 3.0 * s_floor && s_dedicated <= 1.5 ? "met" : "NOT met");
    if (s_interval > 0.0)
        printf("game: limiter at 60 fps, mean interval %.3f ms (target 16.667 ms +- 2 %%): %s\n",
               s_interval * 1000.0,
               s_interval * 60.0 > 0.98 && s_interval * 60.0 < 1.02 ? "met" : "NOT met");
    benchmark::Shutdown();
    return 0;
}
