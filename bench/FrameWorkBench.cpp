// The framework on the demo data, offscreen on llvmpipe at 640 x 480:
// - the stand-in frame (camera step, level and path grid of the demo level, status line, no
//   console) beside an empty BeginFrame / EndFrame(1), the floor any frame pays; target at least
//   100 frames a second;
// - the framework start with "-nointro" (window, renderer, shader scripts, the three shaders,
//   fonts, camera) and its end; target at most 1 s.
// Prints frames per second and the frame's cost over the empty frame.
#include <benchmark/benchmark.h>

#include "app/GameApp.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Shutdown.h"
#include "foundation/file/FileManager.h"
#include "foundation/io/CmdLine.h"
#include "foundation/script/ScriptRunner.h"
#include "render/Render.h"
#include "render/RenderInterface.h"

#include <cstdio>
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
        m_home = (std::filesystem::temp_directory_path() / ("zr_framebench_" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(m_home + "/Cfg");
        std::ofstream(m_home + "/Cfg/render.cfg") << "WINDOWED = 1\nWIDTH = 640\nHEIGHT = 480\n";
        SetLogFileName("/dev/null");
        InitPlatformVideo();
        m_files = new cFileManager(".zip", 2, ".kelto");
        m_files->AddHomeDirectory(m_home.c_str());
        m_files->AddHomeDirectory(ZR_DEMO_DATA);
        g_fileManager = m_files;
        SetScriptFileReader(ReadGameFile);
        CmdInit("-nointro");
        InitRenderInterface();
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

double s_frame = 0.0, s_empty = 0.0;

void Frame(benchmark::State& state)
{
    Data();
    cGameApp app;
    app.cFrameWork::InitApp(GetModuleHandleA(nullptr), nullptr, "", SW_SHOW, 0);
    if (!app.LoadLevel("demo"))
        state.SkipWithError("no demo level");
    for (auto _ : state)
        app.MainLoop();
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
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
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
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

class cRatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            const auto fps = run.counters.find("fps");
            if (fps == run.counters.end())
                continue;
            if (run.benchmark_name().find("Empty") != std::string::npos)
                s_empty = fps->second.value;
            else
                s_frame = fps->second.value;
        }
    }
};
} // namespace

BENCHMARK(Frame)->Name("BM_FrameWorkFrame")->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(EmptyFrame)->Name("BM_FrameWorkEmptyFrame_Reference")->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(StartAndEnd)->Name("BM_FrameWorkStartNoIntro")->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    cRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (s_frame > 0.0 && s_empty > 0.0)
        printf("framework: frame %.0f fps (target >= 100), empty frame %.0f fps, ours / reference time %.2f\n", s_frame,
               s_empty, s_empty / s_frame);
    benchmark::Shutdown();
    return 0;
}
