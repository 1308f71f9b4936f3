// The framework on the demo data, offscreen on llvmpipe at 640 x 480:
// - the stand-in frame through the application's real message loop (Run), beside an empty
//   BeginFrame / EndFrame(1), the floor any frame pays. Two forms:
//   - without the level: camera step, status line, path grid of the demo level, no console;
//     the interim frame whose target is at least 100 frames a second;
//   - with the level drawn under its grid, as a player sees the frame (reported, no target).
//   The same frame called without the loop shows what the loop itself costs;
// - where the frame's time goes: the level alone, the path grid as the frame queues it, the
//   status line alone, and the whole path grid queued line by line (every line the grid gives,
//   in view or not, links given twice), each between its own BeginFrame and EndFrame;
// - the framework start with "-nointro" (window, icon, renderer, shader scripts, the three
//   shaders, fonts, camera) and its end; target at most 1 s.
// Prints frames per second, GL draws per frame, and the frame's cost over the empty frame.
// llvmpipe's rasteriser threads (LP_NUM_THREADS, else one a core) are printed, not set.
#include "GameAppBench.h"
#include "app/GameApp.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Shutdown.h"
#include "foundation/file/FileManager.h"
#include "foundation/io/CmdLine.h"
#include "foundation/script/ScriptRunner.h"
#include "platform/d3d8/D3D8.h"
#include "render/Font.h"
#include "render/Render.h"
#include "render/RenderInterface.h"
#include "world/bsp/BspTree.h"
#include "world/path/PathGrid.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
void Data()
{
    static benchapp::cDemoData data("zr_framebench", false);
    static const bool once = []
    {
        CmdInit("-nointro");
        return true;
    }();
    (void)once;
}

// The game application whose loop ends after a given number of frames, so the real message loop
// (Run: messages between frames, the frame when none waits) can be timed.
class cCountedApp : public cGameApp
{
public:
    int MainLoop() override
    {
        const int go = cGameApp::MainLoop();
        return go && --m_nLeft > 0 ? 1 : 0;
    }
    int m_nLeft = 0;
};

// Starts the framework and loads the demo level; false (the state skipped) when it cannot.
bool Start(cGameApp& app, benchmark::State& state)
{
    Data();
    app.cFrameWork::InitApp(GetModuleHandleA(nullptr), nullptr, "", SW_SHOW, 0);
    if (app.LoadLevel("demo") && app.GetPathGrid())
        return true;
    state.SkipWithError("no demo level");
    return false;
}

int s_gridLines = 0;
void CountLine(const cVector3&, const cVector3&, uint32_t)
{
    ++s_gridLines;
}

void GridLine(const cVector3& from, const cVector3& to, uint32_t colour)
{
    render->DrawLine3D(from, to, colour);
}

// Every line the grid gives from the start camera ("rPathGrid" 1).
int GridLineCount(cGameApp& app)
{
    const tPathDrawLine saved = g_pathDrawLine;
    s_gridLines = 0;
    g_pathDrawLine = CountLine;
    app.GetPathGrid()->DrawGrid(app.m_camera.m_vPos, 37);
    g_pathDrawLine = saved;
    return s_gridLines;
}

// Draw calls per frame over the frames since the given count.
double DrawsPerFrame(uint64_t drawsBefore, double frames)
{
    return frames > 0.0 ? double(D3D8GetDrawCount() - drawsBefore) / frames : 0.0;
}

// Argument: 0 without the level (the interim frame of the target), 1 with it.
void Frame(benchmark::State& state)
{
    cCountedApp app;
    if (Start(app, state))
    {
        app.m_bDrawLevel = int(state.range(0));
        // The first frames build the driver's shader variants; they are no steady frame.
        app.m_nLeft = 10;
        app.Run();
        constexpr int kFramesPerRun = 20;
        const int rebuildsBefore = app.m_nGridRebuilds;
        const uint64_t drawsBefore = D3D8GetDrawCount();
        for (auto _ : state)
        {
            app.m_nLeft = kFramesPerRun;
            app.Run();
        }
        const double frames = double(state.iterations()) * kFramesPerRun;
        state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
        state.counters["draws"] = DrawsPerFrame(drawsBefore, frames);
        state.counters["grid_lines"] = GridLineCount(app);
        state.counters["queued_lines"] = app.m_nGridLinesQueued;
        state.counters["grid_rebuilds"] = app.m_nGridRebuilds - rebuildsBefore;
    }
    app.Done();
}

// The same frame called directly, without the message loop around it.
void FrameAlone(benchmark::State& state)
{
    cGameApp app;
    if (Start(app, state))
    {
        for (int i = 0; i < 10; ++i)
            app.MainLoop();
        for (auto _ : state)
            app.MainLoop();
        state.counters["fps"] =
            benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    }
    app.Done();
}

void EmptyFrame(benchmark::State& state)
{
    Data();
    cGameApp app;
    app.cFrameWork::InitApp(GetModuleHandleA(nullptr), nullptr, "", SW_SHOW, 0);
    for (auto _ : state)
    {
        render->BeginFrame(0xFF000000);
        render->EndFrame(1);
    }
    state.counters["fps"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    if (const char* threads = getenv("LP_NUM_THREADS"))
        state.SetLabel(std::string("LP_NUM_THREADS=") + threads);
    else
        state.SetLabel("LP_NUM_THREADS unset: " + std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) +
                       " cores");
    app.Done();
}

// One part of the stand-in frame between its own BeginFrame and EndFrame(1): 0 the level, 1 the
// path grid as the frame queues it, 2 the status line, 3 the whole path grid line by line.
void FramePart(benchmark::State& state)
{
    cGameApp app;
    if (!Start(app, state))
    {
        app.Done();
        return;
    }
    const int part = int(state.range(0));
    cBspTree* level = app.GetLevel();
    // One frame first: the grid's set of lines is built on its first frame.
    render->BeginFrame(0xFF000000);
    app.DrawPathGrid();
    render->EndFrame(1);
    const uint64_t drawsBefore = D3D8GetDrawCount();
    for (auto _ : state)
    {
        render->BeginFrame(0xFF000000);
        render->SetCamera(&app.m_camera);
        if (part == 0)
            DrawBspFrame(level);
        else if (part == 1)
            app.DrawPathGrid();
        else if (part == 2)
            app.m_pFont->TextF(4.0f, 4.0f, "%.1f fps  %s", 123.4, "fly");
        else if (part == 3)
        {
            const tPathDrawLine saved = g_pathDrawLine;
            g_pathDrawLine = GridLine;
            app.GetPathGrid()->DrawGrid(app.m_camera.m_vPos, 37);
            g_pathDrawLine = saved;
        }
        render->EndFrame(1);
    }
    state.counters["fps"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["draws"] = DrawsPerFrame(drawsBefore, double(state.iterations()));
    app.Done();
}

void StartAndEnd(benchmark::State& state)
{
    Data();
    for (auto _ : state)
    {
        cGameApp app;
        app.cFrameWork::InitApp(GetModuleHandleA(nullptr), nullptr, "", SW_SHOW, 0);
        app.Done();
    }
}

double s_frame = 0.0, s_frameWithLevel = 0.0, s_empty = 0.0;

class cRatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            // With repetitions the median stands for the benchmark.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;
            const auto fps = run.counters.find("fps");
            if (fps == run.counters.end())
                continue;
            const std::string name = run.benchmark_name();
            if (name.find("Empty") != std::string::npos)
                s_empty = fps->second.value;
            else if (name.rfind("BM_FrameWorkFrame/level:0/", 0) == 0)
                s_frame = fps->second.value;
            else if (name.rfind("BM_FrameWorkFrame/level:1/", 0) == 0)
                s_frameWithLevel = fps->second.value;
        }
    }
};
} // namespace

BENCHMARK(Frame)
    ->Name("BM_FrameWorkFrame")
    ->ArgName("level")
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();
BENCHMARK(FrameAlone)
    ->Name("BM_FrameWorkFrameWithoutLoop")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();
BENCHMARK(EmptyFrame)
    ->Name("BM_FrameWorkEmptyFrame_Reference")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();
BENCHMARK(FramePart)
    ->Name("BM_FrameWorkPart")
    ->ArgName("level_grid_text_wholegrid")
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->UseRealTime();
BENCHMARK(StartAndEnd)
    ->Name("BM_FrameWorkStartNoIntro")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    cRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (s_frame > 0.0 && s_empty > 0.0)
        printf("framework: frame %.0f fps through the loop (target >= 100), empty frame %.0f fps, "
               "ours / reference "
               "time %.2f\n",
               s_frame, s_empty, s_empty / s_frame);
    if (s_frameWithLevel > 0.0 && s_empty > 0.0)
        printf("framework: frame with the level %.0f fps through the loop (no target), ours / "
               "reference time %.2f\n",
               s_frameWithLevel, s_empty / s_frameWithLevel);
    benchmark::Shutdown();
    return 0;
}
