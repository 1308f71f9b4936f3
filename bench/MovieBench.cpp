// The intro movie player, unpaced, on a 640 x 480, 25 fps MPEG-4 movie made by the movie maker:
// (a) the whole path (read, decode, stretch, present into a 640 x 480 offscreen window) beside
// (b) libavcodec decoding the same packets alone, the reference. Prints frames per second, the
// multiple of the movie's own 25 fps (target: at least 10), and (a) / (b). A last benchmark plays
// the demo intro movie 100 times and reports how much resident memory grew after the first play
// (target: under 1 MiB).
#include <benchmark/benchmark.h>

#include "../tests/app/PinLibraries.h"
#include "MovieMaker.h"
#include "foundation/debug/Log.h"
#include "platform/Media.h"
#include "platform/Time.h"
#include "platform/Win.h"
#include "render/Render.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
constexpr int kFrames = 50;

const std::string& Movie()
{
    static std::string path;
    if (path.empty())
    {
        path = (std::filesystem::temp_directory_path() / ("zr_moviebench_" + std::to_string(getpid()) + ".avi")).string();
        tMovieSpec spec;
        spec.width = 640;
        spec.height = 480;
        spec.fps = 25;
        spec.frames = kFrames;
        spec.gop = 12;
        std::string error;
        if (!WriteMovie(path.c_str(), spec, &error))
            fprintf(stderr, "movie: %s\n", error.c_str());
    }
    return path;
}

HWND s_window = nullptr;
HWND Window()
{
    HWND& window = s_window;
    if (!window)
    {
        InitPlatformVideo();
        WNDCLASSA wc{};
        wc.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT { return DefWindowProcA(w, m, wp, lp); };
        wc.lpszClassName = "ZrMovieBench";
        RegisterClassA(&wc);
        SetWindowOpenGL(1);
        window = CreateWindowExA(0, "ZrMovieBench", "movie", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
        SetWindowOpenGL(0);
    }
    return window;
}

double s_ours = 0.0, s_reference = 0.0;

void Report()
{
    if (s_ours > 0.0 && s_reference > 0.0)
        printf("movie: whole path %.0f fps (%.1fx real time at 25 fps), decoding alone %.0f fps, ours / reference "
               "time %.2f\n",
               s_ours, s_ours / 25.0, s_reference, s_reference / s_ours);
}

// (a) read, decode, stretch and present every picture, as fast as it goes.
void WholePath(benchmark::State& state)
{
    const HWND window = Window();
    int64_t frames = 0;
    for (auto _ : state)
    {
        auto source = OpenMediaDiskFile(Movie().c_str());
        cMediaWindowVideo video(window, RECT{0, 0, 640, 480});
        const tMediaResult result = PlayMedia(*source, video, nullptr, 640, 480, nullptr, 0);
        if (result.m_framesShown != kFrames)
            state.SkipWithError(("frames shown: " + std::to_string(result.m_framesShown) + " " + result.m_error).c_str());
        frames += result.m_framesShown;
    }
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}

// (b) the same packets through libavcodec alone, one thread, nothing shown.
void DecodeOnly(benchmark::State& state)
{
    int64_t frames = 0;
    for (auto _ : state)
    {
        AVFormatContext* format = nullptr;
        if (avformat_open_input(&format, Movie().c_str(), nullptr, nullptr) < 0 ||
            avformat_find_stream_info(format, nullptr) < 0)
        {
            state.SkipWithError("cannot open the movie");
            break;
        }
        const AVCodec* codec = nullptr;
        const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
        AVCodecContext* context = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(context, format->streams[stream]->codecpar);
        context->thread_count = 1;
        avcodec_open2(context, codec, nullptr);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        while (av_read_frame(format, packet) >= 0)
        {
            if (packet->stream_index == stream && avcodec_send_packet(context, packet) >= 0)
                while (avcodec_receive_frame(context, frame) >= 0)
                    ++frames;
            av_packet_unref(packet);
        }
        avcodec_send_packet(context, nullptr);
        while (avcodec_receive_frame(context, frame) >= 0)
            ++frames;
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&context);
        avformat_close_input(&format);
    }
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}

long ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// The movie routine logs a line only when a movie does not play.
int s_movieComplaints = 0;
int CountComplaint(const char*)
{
    ++s_movieComplaints;
    return 1;
}

// A tick clock that leaps a second at every reading: the plays keep their pacing code but wait
// for nothing.
uint32_t s_leapingNow = 0;
uint32_t LeapingClock()
{
    return s_leapingNow += 1000;
}

// The intro movie brannock.avi played 100 times through the engine's movie routine (window
// output, sound on its own device, the memory handed back after each movie), on the leaping
// clock: resident memory after the 1st, 10th and 100th play. Target: the 100th within 1 MiB of
// the 1st. ZR_MOVIE_PLAYS sets another count. Only an optimised build tells: AddressSanitizer
// keeps freed memory resident on purpose.
void HundredPlays(benchmark::State& state)
{
    const char* count = getenv("ZR_MOVIE_PLAYS");
    const int plays = count && atoi(count) > 1 ? atoi(count) : 100;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zr_moviebench_demo_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::string error;
    if (!WriteDemoMovies(folder.string().c_str(), &error))
    {
        state.SkipWithError(("demo movies: " + error).c_str());
        std::filesystem::remove_all(folder);
        return;
    }
    const std::string movie = (folder / "brannock.avi").string();
    const HWND window = Window();
    const RECT rect{0, 0, 640, 480};
    SetTickSource(LeapingClock);
    SetLogHook(CountComplaint);
    long first = 0, tenth = 0, last = 0;
    for (auto _ : state)
        for (int i = 0; i < plays; ++i)
        {
            cRender::PlayMovie(window, movie.c_str(), &rect);
            last = ResidentKiB();
            if (i == 0)
                first = last;
            if (i == std::min(plays, 10) - 1)
                tenth = last;
        }
    SetTickSource(nullptr);
    SetLogHook(nullptr);
    std::filesystem::remove_all(folder);
    if (s_movieComplaints)
        state.SkipWithError("the movie did not play");
    state.counters["rss_first_kib"] = double(first);
    state.counters["rss_growth_kib"] = double(last - first);
    printf("movie: resident memory %ld KiB after play 1, %ld KiB after play %d, %ld KiB after play %d: grew %ld "
           "KiB (target < 1024)\n",
           first, tenth, std::min(plays, 10), last, plays, last - first);
}
} // namespace

BENCHMARK(WholePath)->Name("BM_MovieWholePath")->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(DecodeOnly)->Name("BM_MovieDecodeOnly_Reference")->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(HundredPlays)->Name("BM_MovieHundredPlays")->Unit(benchmark::kMillisecond)->Iterations(1);

// The ratio needs both rates: a reporter that keeps them as they are printed.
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
            if (run.benchmark_name().find("WholePath") != std::string::npos)
                s_ours = fps->second.value;
            else if (run.benchmark_name().find("DecodeOnly") != std::string::npos)
                s_reference = fps->second.value;
        }
    }
};

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    cRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    Report();
    std::error_code ec;
    std::filesystem::remove(Movie(), ec);
    if (s_window)
    {
        // The GL driver stays loaded: unloaded with the last window, what it keeps for good
        // would show as leaks of an unknown module.
        zrtest::PinLoadedLibraries();
        DestroyWindow(s_window);
    }
    benchmark::Shutdown();
    return 0;
}
