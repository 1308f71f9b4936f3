// The intro movie player: pictures read back from the window, the sound rendered through a
// loopback device, the ways a movie ends, and damaged movies.
#include "MovieMaker.h"
#include "PinLibraries.h"
#include "app/GameApp.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/file/FileManager.h"
#include "platform/Media.h"
#include "platform/Time.h"
#include "render/Render.h"
#include "support/GLWindow.h"
#include "support/TestSupport.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace
{
std::string DemoMovie(const char* name)
{
    return std::string(ZR_DEMO_DATA) + "/Avi/" + name;
}


// --- clocks -------------------------------------------------------------------------------------

// The real clock in milliseconds since the test began, with a hook that runs on every reading:
// the player reads the clock between its waits, so events pushed from here arrive on time.
std::function<void(uint32_t)> s_onTick;
std::chrono::steady_clock::time_point s_origin;
uint32_t HookedClock()
{
    const uint32_t now = uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now() - s_origin)
                                      .count()) +
                         1000;
    if (s_onTick)
        s_onTick(now - 1000);
    return now;
}

// A clock that moves 50 ms at every reading: pacing costs no real time.
uint32_t s_fastNow = 0;
uint32_t FastClock()
{
    return s_fastNow += 50;
}

// A clock that leaps a second at every reading: a paced movie never waits.
uint32_t LeapingClock()
{
    return s_fastNow += 1000;
}

class ClockGuard
{
public:
    explicit ClockGuard(tTickSource source)
    {
        s_origin = std::chrono::steady_clock::now();
        s_fastNow = 0xFFFFF000u; // across the wrap as well
        SetTickSource(source);
    }
    ~ClockGuard()
    {
        SetTickSource(nullptr);
        s_onTick = nullptr;
    }
};

// --- outputs ------------------------------------------------------------------------------------

// The window output, reading every drawn picture back before it is presented.
class cReadBackVideo : public cMediaWindowVideo
{
public:
    using cMediaWindowVideo::cMediaWindowVideo;
    void OnDrawn() override
    {
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(m_renderer, &w, &h);
        m_width = w;
        m_height = h;
        m_pixels.assign(size_t(w) * size_t(h) * 4, 0);
        ASSERT_EQ(SDL_RenderReadPixels(m_renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, m_pixels.data(), w * 4), 0)
            << SDL_GetError();
        ++m_presents;
    }
    // Red, green, blue of a pixel.
    void Rgb(int x, int y, int rgb[3]) const
    {
        const uint8_t* p = &m_pixels[(size_t(y) * size_t(m_width) + size_t(x)) * 4];
        rgb[0] = p[2];
        rgb[1] = p[1];
        rgb[2] = p[0];
    }
    std::vector<uint8_t> m_pixels;
    int m_width = 0;
    int m_height = 0;
    int m_presents = 0;
};

// Pictures into memory: no window at all.
class cMemoryVideo : public cMediaVideoOut
{
public:
    int Open(int width, int height) override
    {
        m_width = width;
        m_height = height;
        m_pixels.assign(size_t(width) * size_t(height) * 4, 0);
        return 1;
    }
    int Lock(uint8_t** pixels, int* pitch) override
    {
        *pixels = m_pixels.data();
        *pitch = m_width * 4;
        return 1;
    }
    void Present() override { ++m_presents; }
    void Close() override { ++m_closes; }
    std::vector<uint8_t> m_pixels;
    int m_width = 0;
    int m_height = 0;
    int m_presents = 0;
    int m_closes = 0;
};

// The sound output on a loopback device whose samples the test renders itself: each update
// renders as many frames as the movie clock moved since the previous one.
class cLoopbackAudio : public cMediaOpenALAudio
{
public:
    cLoopbackAudio(ALCdevice* device, const ALCint* attributes)
        : cMediaOpenALAudio(device, attributes), m_loopback(device)
    {
    }
    int Open() override
    {
        m_last = GetTickCount();
        m_render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(m_loopback, "alcRenderSamplesSOFT"));
        return cMediaOpenALAudio::Open();
    }
    void Update() override
    {
        const uint32_t now = GetTickCount();
        const int frames = int(uint64_t(uint32_t(now - m_last)) * MEDIA_AUDIO_RATE / 1000);
        m_last = now;
        std::vector<int16_t> block(size_t(frames) * 2);
        if (frames > 0)
        {
            m_render(m_loopback, block.data(), frames);
            m_samples.insert(m_samples.end(), block.begin(), block.end());
        }
        cMediaOpenALAudio::Update();
    }
    std::vector<int16_t> m_samples; // interleaved stereo
    ALCdevice* m_loopback;
    LPALCRENDERSAMPLESSOFT m_render = nullptr;
    uint32_t m_last = 0;
};

// A loopback device at the movie's rate, 16-bit stereo.
struct tLoopback
{
    ALCdevice* device = nullptr;
    tLoopback()
    {
        auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        if (open)
            device = open(nullptr);
    }
    ~tLoopback()
    {
        if (device)
            alcCloseDevice(device);
    }
};

// What the process holds: resident kilobytes with the system allocator. AddressSanitizer's
// allocator keeps freed memory back on purpose (its quarantine), which makes resident memory
// meaningless there: it counts the kilobytes allocated and not yet freed instead.
long MemoryKiB()
{
#if defined(__SANITIZE_ADDRESS__)
    return long(__sanitizer_get_current_allocated_bytes() / 1024);
#else
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
#endif
}

// Goertzel power of one frequency over the left channel.
double Goertzel(const std::vector<int16_t>& stereo, double frequency)
{
    const double w = 2.0 * M_PI * frequency / MEDIA_AUDIO_RATE;
    const double coefficient = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (size_t i = 0; i < stereo.size(); i += 2)
    {
        const double s = stereo[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

// The window the movie plays in, with the platform video up and the GL driver kept loaded.
class Movie : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InitPlatformVideo());
        zrtest::cGLWindow window(16, 16);
        zrtest::PinLoadedLibraries();
    }
};

void ExpectQuadrants(const cReadBackVideo& video, int frame, int tolerance)
{
    const int w = video.m_width, h = video.m_height;
    const int centres[4][2] = {{w / 4, h / 4}, {3 * w / 4, h / 4}, {w / 4, 3 * h / 4}, {3 * w / 4, 3 * h / 4}};
    for (int q = 0; q < 4; ++q)
    {
        uint8_t expected[3];
        MoviePatternColour(frame, q, expected);
        int got[3];
        video.Rgb(centres[q][0], centres[q][1], got);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(got[c], expected[c], tolerance) << "quadrant " << q << " channel " << c;
    }
}
} // namespace

TEST_F(Movie, TheLastPictureShowsTheGeneratorsColoursStretchedToTheWindow)
{
    zrtest::cGLWindow window(640, 480);
    ASSERT_NE(window.Handle(), nullptr);
    ClockGuard clock(FastClock);
    auto source = OpenMediaDiskFile(DemoMovie("brannock.avi").c_str());
    ASSERT_NE(source, nullptr);
    cReadBackVideo video(window.Handle(), RECT{0, 0, 640, 480});
    const tMediaResult result = PlayMedia(*source, video, nullptr, 640, 480, window.Handle());
    EXPECT_EQ(result.m_end, MEDIA_END_FINISHED) << result.m_error;
    EXPECT_EQ(result.m_framesShown, 20);
    EXPECT_EQ(video.m_presents, 20);
    EXPECT_EQ(result.m_width, 160);
    EXPECT_EQ(result.m_height, 120);
    ASSERT_EQ(video.m_width, 640);
    ExpectQuadrants(video, 19, 4);
    // The renderer went with the movie.
    EXPECT_EQ(SDL_GetRenderer(GetSDLWindow(window.Handle())), nullptr);

    // FFmpeg's own tool, scaling the same way, gives the same picture.
    if (zrtest::RunCommand("command -v ffmpeg > /dev/null") != 0)
        GTEST_SKIP() << "ffmpeg is not installed";
    zrtest::TempDir dir;
    const std::string raw = dir.File("frames.bgra");
    ASSERT_EQ(zrtest::RunCommand("ffmpeg -nostdin -loglevel error -threads 1 -i '" + DemoMovie("brannock.avi") +
                                 "' -vf scale=640:480:flags=bilinear -pix_fmt bgra -f rawvideo '" + raw + "'"),
              0);
    const std::string frames = zrtest::ReadFileText(raw);
    const size_t frameBytes = 640u * 480u * 4u;
    ASSERT_EQ(frames.size(), frameBytes * 20);
    const uint8_t* last = reinterpret_cast<const uint8_t*>(frames.data()) + frameBytes * 19;
    int worst = 0;
    for (size_t i = 0; i < frameBytes; ++i)
        if (i % 4 != 3)
            worst = std::max(worst, std::abs(int(last[i]) - int(video.m_pixels[i])));
    EXPECT_LE(worst, 2);
}

TEST_F(Movie, AFourByThreeMovieFillsAWideRectangle)
{
    zrtest::cGLWindow window(320, 100);
    ClockGuard clock(FastClock);
    auto source = OpenMediaDiskFile(DemoMovie("Vivuzidez.avi").c_str());
    ASSERT_NE(source, nullptr);
    cReadBackVideo video(window.Handle(), RECT{0, 0, 320, 100});
    const tMediaResult result = PlayMedia(*source, video, nullptr, 320, 100, window.Handle());
    EXPECT_EQ(result.m_end, MEDIA_END_FINISHED) << result.m_error;
    EXPECT_EQ(result.m_framesShown, 10);
    ASSERT_EQ(video.m_width, 320);
    ASSERT_EQ(video.m_height, 100);
    // Stretched, not letter-boxed: the corners hold the corner quadrants' colours.
    const int corners[4][2] = {{2, 2}, {317, 2}, {2, 97}, {317, 97}};
    for (int q = 0; q < 4; ++q)
    {
        uint8_t expected[3];
        MoviePatternColour(9, q, expected);
        int got[3];
        video.Rgb(corners[q][0], corners[q][1], got);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(got[c], expected[c], 4) << "corner " << q;
    }
}

namespace
{
// One way of ending a movie: what is sent when, and what must follow.
struct tEndCase
{
    const char* name;
    std::function<void(HWND, uint32_t)> send; // called with the window and the elapsed ms
    eMediaEnd end;
    double minSeconds;
    double maxSeconds;
};

void PushMouseButton(HWND window, Uint8 button, bool down)
{
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = SDL_GetWindowID(GetSDLWindow(window));
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = 10;
    e.button.y = 10;
    SDL_PushEvent(&e);
}

void PushKey(HWND window, bool down)
{
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = SDL_GetWindowID(GetSDLWindow(window));
    e.key.keysym.scancode = SDL_SCANCODE_SPACE;
    e.key.keysym.sym = SDLK_SPACE;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    SDL_PushEvent(&e);
}

// The clock reading at which the last event was sent.
uint32_t s_lastSent = 0;

// Runs a callback once when the movie clock passes a time.
std::function<void(HWND, uint32_t)> At(uint32_t ms, std::function<void(HWND)> what)
{
    auto done = std::make_shared<bool>(false);
    return [=](HWND window, uint32_t now)
    {
        if (!*done && now >= ms)
        {
            *done = true;
            s_lastSent = now;
            what(window);
        }
    };
}

std::function<void(HWND, uint32_t)> Both(std::function<void(HWND, uint32_t)> a, std::function<void(HWND, uint32_t)> b)
{
    return [=](HWND window, uint32_t now)
    {
        a(window, now);
        b(window, now);
    };
}

// Keeps the window on a close request, as the framework does: a case may run again.
LRESULT MovieWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CLOSE)
        return 0;
    return DefWindowProcA(window, message, wParam, lParam);
}
} // namespace

TEST_F(Movie, EndsAtTheEndAtAReleaseOrAtACloseRequest)
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = MovieWindowProc;
    wc.lpszClassName = "ZrMovieTest";
    RegisterClassA(&wc);
    SetWindowOpenGL(1);
    HWND window = CreateWindowExA(0, "ZrMovieTest", "movie", WS_POPUP, 0, 0, 320, 240, nullptr, nullptr, nullptr,
                                  nullptr);
    SetWindowOpenGL(0);
    ASSERT_NE(window, nullptr);
    ShowWindow(window, SW_SHOW);

    // Fresh cases for every attempt: each sender fires once.
    auto makeCases = []
    {
        return std::vector<tEndCase>{
        {"whole movie", nullptr, MEDIA_END_FINISHED, 1.8, 2.4},
        {"key press then release",
         Both(At(500, [](HWND w) { PushKey(w, true); }), At(700, [](HWND w) { PushKey(w, false); })),
         MEDIA_END_INPUT, 0.7, 1.0},
        {"left button release", Both(At(200, [](HWND w) { PushMouseButton(w, SDL_BUTTON_LEFT, true); }),
                                     At(300, [](HWND w) { PushMouseButton(w, SDL_BUTTON_LEFT, false); })),
         MEDIA_END_INPUT, 0.3, 0.6},
        {"right button release", At(300, [](HWND w) { PushMouseButton(w, SDL_BUTTON_RIGHT, false); }), MEDIA_END_INPUT,
         0.3, 0.6},
        {"mouse move, then a release",
         Both(At(100,
                 [](HWND w)
                 {
                     SDL_Event e{};
                     e.type = SDL_MOUSEMOTION;
                     e.motion.windowID = SDL_GetWindowID(GetSDLWindow(w));
                     e.motion.x = 50;
                     e.motion.y = 60;
                     e.motion.xrel = 5;
                     SDL_PushEvent(&e);
                 }),
              At(400, [](HWND w) { PushKey(w, false); })),
         MEDIA_END_INPUT, 0.4, 0.7},
        {"close request", At(300, [](HWND w) { PostMessageA(w, WM_CLOSE, 0, 0); }), MEDIA_END_CLOSE, 0.3, 0.6},
    };
    };
    const size_t caseCount = makeCases().size();
    for (size_t i = 0; i < caseCount; ++i)
    {
        // Wall-clock bounds on a loaded machine (sanitizers on two busy cores stretch the frames):
        // a case whose timing missed runs again, at most five times, and the late side has slack;
        // the end's reason and everything else are checked on every run.
        constexpr int kAttempts = 5;
        constexpr double kLateSlack = 1.0; // seconds: still short of the whole movie's 2 s
        // The whole movie's own: its frames keep their times, so a loaded machine's late frames
        // make it end late (4.2 s seen at load 20), still far from a player left waiting.
        constexpr double kWholeSlack = 3.0;
        // The end's reason shows what ended it; these bounds only say it came with the next
        // frames, and a machine loaded two and a half times over took 300 ms for them.
        constexpr uint32_t kReactionMs = 400;
        for (int attempt = 0; attempt < kAttempts; ++attempt)
        {
            const std::vector<tEndCase> cases = makeCases();
            const tEndCase& c = cases[i];
            SCOPED_TRACE(c.name);
            ClockGuard clock(HookedClock);
            s_onTick = [&](uint32_t now)
            {
                if (c.send)
                    c.send(window, now);
            };
            auto source = OpenMediaDiskFile(DemoMovie("brannock.avi").c_str());
            ASSERT_NE(source, nullptr);
            cMediaWindowVideo video(window, RECT{0, 0, 320, 240});
            cMediaOpenALAudio audio; // OpenAL Soft's null device plays in real time
            const auto started = std::chrono::steady_clock::now();
            const tMediaResult result = PlayMedia(*source, video, &audio, 320, 240, window);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            s_onTick = nullptr;
            MSG msg;
            while (PeekMessageA(&msg, window, 0, 0, PM_REMOVE))
            {
            }
            EXPECT_EQ(result.m_end, c.end) << result.m_error;
            if (c.end == MEDIA_END_FINISHED)
            {
                EXPECT_EQ(result.m_framesShown, 20);
            }
            // Nothing of the movie is left current.
            EXPECT_EQ(alcGetThreadContext(), nullptr);
            // Ended by what was sent last, soon after it; the sound played along.
            const double latest = c.end == MEDIA_END_FINISHED ? c.maxSeconds + kWholeSlack
                                                              : std::min(c.maxSeconds + kLateSlack, 1.9);
            const bool timely = seconds >= c.minSeconds && seconds <= latest &&
                                (!c.send || result.m_endTick - 1000 - s_lastSent <= kReactionMs) &&
                                (c.end != MEDIA_END_FINISHED || audio.PlayedSeconds() > 1.4);
            if (timely)
                break;
            if (attempt == kAttempts - 1)
            {
                EXPECT_GE(seconds, c.minSeconds);
                EXPECT_LE(seconds, latest);
                if (c.send)
                {
                    EXPECT_LE(result.m_endTick - 1000 - s_lastSent, kReactionMs);
                }
                if (c.end == MEDIA_END_FINISHED)
                {
                    EXPECT_GT(audio.PlayedSeconds(), 1.4);
                }
            }
        }
    }
    DestroyWindow(window);
    UnregisterClassA("ZrMovieTest", nullptr);
}

TEST_F(Movie, TheSoundIsTheMoviesToneForTheMoviesLength)
{
    tLoopback loopback;
    if (!loopback.device)
        GTEST_SKIP() << "no loopback device";
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                                 ALC_FREQUENCY, MEDIA_AUDIO_RATE, 0};
    ClockGuard clock(FastClock);
    for (const char* name : {"brannock.avi", "Vivuzidez.avi"})
    {
        SCOPED_TRACE(name);
        auto source = OpenMediaDiskFile(DemoMovie(name).c_str());
        ASSERT_NE(source, nullptr);
        cMemoryVideo video;
        cLoopbackAudio audio(loopback.device, attributes);
        const tMediaResult result = PlayMedia(*source, video, &audio, 160, 120, nullptr);
        EXPECT_EQ(result.m_end, MEDIA_END_FINISHED) << result.m_error;
        size_t signal = 0;
        for (size_t i = 0; i < audio.m_samples.size(); i += 2)
            if (std::abs(audio.m_samples[i]) > 200)
                ++signal;
        if (std::string(name) == "Vivuzidez.avi")
        {
            EXPECT_EQ(signal, 0u);
            EXPECT_EQ(result.m_audioFrames, 0);
            continue;
        }
        // A sine crosses small values twice a period: count the time between the first and the
        // last loud sample instead of the loud samples alone.
        size_t first = 0, last = 0;
        bool seen = false;
        for (size_t i = 0; i < audio.m_samples.size(); i += 2)
            if (std::abs(audio.m_samples[i]) > 200)
            {
                if (!seen)
                    first = i / 2;
                last = i / 2;
                seen = true;
            }
        ASSERT_TRUE(seen);
        const double seconds = double(last - first + 1) / MEDIA_AUDIO_RATE;
        EXPECT_NEAR(seconds, 2.0, 0.1);
        EXPECT_GT(signal, size_t(MEDIA_AUDIO_RATE) * 17 / 10);
        // The dominant frequency between 400 and 480 Hz.
        double best = 0.0, bestPower = -1.0;
        for (double f = 400.0; f <= 480.0; f += 1.0)
        {
            const double power = Goertzel(audio.m_samples, f);
            if (power > bestPower)
                bestPower = power, best = f;
        }
        EXPECT_NEAR(best, 440.0, 2.0);
    }
}

// Played again and again through the movie routine, with its window output and its own sound
// device, the intro movie keeps no memory past the first play (each play builds and drops a
// GL context and a sound device). The movie benchmark runs the hundred-play form.
TEST_F(Movie, PlayingAgainKeepsNoMoreMemory)
{
    zrtest::cGLWindow window(320, 240);
    ASSERT_NE(window.Handle(), nullptr);
    ClockGuard clock(LeapingClock);
    const std::string movie = DemoMovie("brannock.avi");
    const RECT rect{0, 0, 320, 240};
    long first = 0;
    for (int play = 1; play <= 5; ++play)
    {
        EXPECT_EQ(cRender::PlayMovie(window.Handle(), movie.c_str(), &rect), 1);
        if (play == 1)
            first = MemoryKiB();
    }
#if defined(__SANITIZE_ADDRESS__)
    // Nothing a play allocated outlives it: the bytes in use stay as they were.
    EXPECT_LT(MemoryKiB() - first, 64) << "KiB in use after the first play: " << first;
#else
    // The pages the GL driver and the sound library freed went back to the system.
    EXPECT_LT(MemoryKiB() - first, 1024) << "KiB resident after the first play: " << first;
#endif
}
