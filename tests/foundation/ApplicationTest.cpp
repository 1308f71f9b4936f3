// The application shell: start-up and its log, the activation order reaching the application
// and the input devices, the cursor clip, the message loop (frames only while active, sleeping
// while inactive, quit, close), window sizing, COM, and the console window.
#include "foundation/app/Application.h"
#include "foundation/app/ConsoleWnd.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/debug/Shutdown.h"
#include "foundation/input/Input.h"
#include "support/TestSupport.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
class cRecordingApp : public cApplication
{
public:
    int OnClose() override
    {
        m_calls.push_back("close");
        m_framesAtClose = m_frames;
        return cApplication::OnClose();
    }
    int OnActivate(WPARAM state, int minimized) override
    {
        m_calls.push_back("activate:" + std::to_string(LOWORD(state)));
        return cApplication::OnActivate(state, minimized);
    }
    int OnActivateApp(int active) override
    {
        m_calls.push_back("activateapp:" + std::to_string(active));
        return cApplication::OnActivateApp(active);
    }
    // As the framework does: the devices follow the focus.
    int OnSetFocus() override
    {
        m_calls.push_back("setfocus");
        if (g_input)
            g_input->Acquire();
        return cApplication::OnSetFocus();
    }
    int OnKillFocus() override
    {
        m_calls.push_back("killfocus");
        if (g_input)
            g_input->UnAcquire();
        return cApplication::OnKillFocus();
    }
    int MainLoop() override
    {
        ++m_frames;
        return m_frame ? m_frame(*this) : 0;
    }
    const char* GetWindowName() override { return "Test Window"; }
    const char* GetClassName() override { return m_className; }

    std::vector<std::string> m_calls;
    int m_frames = 0;
    int m_framesAtClose = -1;
    std::function<int(cRecordingApp&)> m_frame;
    const char* m_className = "ZR_TEST_CLASS";
};

class ApplicationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetLogFileName(m_dir.File("debug.log").c_str());
        ClearLogFile();
        ASSERT_TRUE(InitPlatformVideo());
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    }

    void TearDown() override
    {
        InputDone();
        if (g_hWnd)
        {
            DestroyWindow(g_hWnd);
            g_hWnd = nullptr;
        }
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        {
        }
        ClipCursor(nullptr);
        g_alwaysRun = 0;
        SetLogFileName("debug.log");
    }

    void Start(cRecordingApp& app, int windowed = 0)
    {
        ASSERT_EQ(app.Init(GetModuleHandleA(nullptr), nullptr, "", SW_SHOWNORMAL, windowed, nullptr), 1);
        ASSERT_TRUE(IsWindow(g_hWnd));
    }

    static void PushWindowEvent(Uint8 event)
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = SDL_GetWindowID(GetSDLWindow(g_hWnd));
        e.window.event = event;
        SDL_PushEvent(&e);
    }

    // What a message loop does between frames.
    static void Pump()
    {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }

    std::string Log() { return zrtest::ReadFileText(m_dir.File("debug.log")); }

    zrtest::TempDir m_dir;
};

double ThreadCpuMs()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}
}

TEST_F(ApplicationTest, StartWritesTheBannerAndOpensTheWindow)
{
    cRecordingApp app;
    EXPECT_EQ(app.IsActive(), 0);
    Start(app);
    const std::string log = Log();
    const char* const fixed[] = {
        "[SYSTEM  ] #################################################################\n",
        "[SYSTEM  ] ## Debug features available  :                                 ##\n",
        "[SYSTEM  ] ## * trace_system            : system messages                 ##\n",
        "[SYSTEM  ] ## * error_exit              : throw errors                    ##\n",
        "[SYSTEM  ] ## * guard/unguard           : TRY/CATCH mechanism             ##\n",
        "[SYSTEM  ] ## * TRACE_ALLOCATIONS       : Count memory allocations        ##\n",
        "[SYSTEM  ] ## * CONF_USE_CPP_EXCEPTIONS : Enable C++ exception handling   ##\n",
        "[APP     ] Application 'Test Window' started\n",
    };
    size_t at = 0;
    for (const char* line : fixed)
    {
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << log;
        at = found;
    }
    // The build line keeps the frame of the others.
    const size_t build = log.find("[SYSTEM  ] ## CURENT BUILD : ");
    ASSERT_NE(build, std::string::npos);
    EXPECT_EQ(log.find("##\n", build) + 3 - build, strlen(fixed[0]));

    char exe[512];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    exe[n] = 0;
    EXPECT_STREQ(g_appPath, exe);
    EXPECT_NE(log.find(std::string("[APP     ] Current application path       : ") + exe + "\n"),
              std::string::npos);

    // The window: the object in its user data, pop-up in full screen, 640 x 480, shown, active.
    EXPECT_EQ(GetWindowLongPtrA(g_hWnd, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&app));
    EXPECT_EQ(DWORD(GetWindowLongPtrA(g_hWnd, GWL_STYLE)), DWORD(WS_POPUP));
    EXPECT_EQ(g_windowed, 0);
    EXPECT_EQ(g_hInstance, GetModuleHandleA(nullptr));
    RECT client;
    GetClientRect(g_hWnd, &client);
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 480);
    EXPECT_TRUE(IsWindowVisible(g_hWnd));
    EXPECT_EQ(app.IsActive(), 1);
    EXPECT_EQ(app.m_calls, (std::vector<std::string>{"activateapp:1", "activate:1", "setfocus"}));
    const size_t appLine = log.find("[APP     ] Application received WM_ACTIVATEAPP: 1\n");
    const size_t actLine = log.find("[APP     ] Application received WM_ACTIVATE: 1\n");
    const size_t focusLine = log.find("[APP     ] Application received focus\n");
    ASSERT_NE(focusLine, std::string::npos) << log;
    EXPECT_LT(appLine, actLine);
    EXPECT_LT(actLine, focusLine);
    EXPECT_EQ(GetMessageBoxOwner(), g_hWnd);

    HWND window = g_hWnd;
    EXPECT_EQ(app.Done(), 1);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(g_hWnd, nullptr);
    EXPECT_EQ(GetMessageBoxOwner(), nullptr);
    EXPECT_NE(Log().find("[APP     ] Application finished\n"), std::string::npos);
}

TEST_F(ApplicationTest, WindowedStartUsesTheFramedWindow)
{
    cRecordingApp app;
    app.m_className = "ZR_TEST_WINDOWED";
    Start(app, 1);
    EXPECT_EQ(DWORD(GetWindowLongPtrA(g_hWnd, GWL_STYLE)), DWORD(WS_OVERLAPPEDWINDOW));
    EXPECT_EQ(g_windowed, 1);
}

TEST_F(ApplicationTest, NoWindowIsAFatalError)
{
    cRecordingApp app;
    app.m_className = "";   // cannot be registered, so nothing can be created
    EXPECT_THROW(app.Init(GetModuleHandleA(nullptr), nullptr, "", SW_SHOWNORMAL, 0, nullptr),
                 cBackTraceException);
    EXPECT_EQ(g_hWnd, nullptr);
    const std::string log = Log();
    EXPECT_NE(log.find("[APP     ] failed to create window\n"), std::string::npos) << log;
    EXPECT_NE(log.find("CreateWindowEx"), std::string::npos) << log;
}

// The focus leaving and coming back, as the window layer delivers it, with the devices that
// follow the focus and the cursor clip that follows the activation.
TEST_F(ApplicationTest, ActivationReachesTheApplicationAndTheDevicesInOrder)
{
    const RECT before{10, 20, 500, 400};
    ClipCursor(&before);
    cRecordingApp app;
    Start(app);
    InputInit(g_hWnd, g_hInstance, 1);
    struct tRow
    {
        const char* m_what;
        Uint8 m_event;
        std::vector<std::string> m_calls;
        int m_active;
        int m_reading;   // the input devices deliver
        RECT m_clip;
    } rows[] = {
        {"focus lost", SDL_WINDOWEVENT_FOCUS_LOST, {"activate:0", "activateapp:0", "killfocus"}, 0, 0, before},
        {"lost again", SDL_WINDOWEVENT_FOCUS_LOST, {}, 0, 0, before},
        {"focus back", SDL_WINDOWEVENT_FOCUS_GAINED, {"activateapp:1", "activate:1", "setfocus"}, 1, 1, {0, 0, 640, 480}},
        {"gained again", SDL_WINDOWEVENT_FOCUS_GAINED, {}, 1, 1, {0, 0, 640, 480}},
        {"lost once more", SDL_WINDOWEVENT_FOCUS_LOST, {"activate:0", "activateapp:0", "killfocus"}, 0, 0, before},
        {"and back", SDL_WINDOWEVENT_FOCUS_GAINED, {"activateapp:1", "activate:1", "setfocus"}, 1, 1, {0, 0, 640, 480}},
    };
    for (const tRow& row : rows)
    {
        app.m_calls.clear();
        PushWindowEvent(row.m_event);
        Pump();
        EXPECT_EQ(app.m_calls, row.m_calls) << row.m_what;
        EXPECT_EQ(app.IsActive(), row.m_active) << row.m_what;
        EXPECT_EQ(g_input->Refresh(), row.m_reading) << row.m_what;
        RECT clip;
        GetClipCursor(&clip);
        EXPECT_EQ(clip.left, row.m_clip.left) << row.m_what;
        EXPECT_EQ(clip.top, row.m_clip.top) << row.m_what;
        EXPECT_EQ(clip.right, row.m_clip.right) << row.m_what;
        EXPECT_EQ(clip.bottom, row.m_clip.bottom) << row.m_what;
        if (row.m_active)
        {
            POINT p;
            GetCursorPos(&p);
            EXPECT_EQ(p.x, 320) << row.m_what;
            EXPECT_EQ(p.y, 240) << row.m_what;
        }
    }
    const std::string log = Log();
    EXPECT_NE(log.find("[APP     ] Application loses focus\n"), std::string::npos);
    EXPECT_NE(log.find("[APP     ] Application received WM_ACTIVATE: 0\n"), std::string::npos);
    EXPECT_NE(log.find("[APP     ] Application received WM_ACTIVATEAPP: 0\n"), std::string::npos);
}

TEST_F(ApplicationTest, FramesRunOnlyWhileActiveAndTheInactiveLoopSleeps)
{
    cRecordingApp app;
    Start(app);
    std::vector<std::chrono::steady_clock::time_point> frameTimes;
    std::thread helper;
    app.m_frame = [&](cRecordingApp& a) {
        frameTimes.push_back(std::chrono::steady_clock::now());
        if (a.m_frames == 3)
        {
            PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
            const Uint32 id = SDL_GetWindowID(GetSDLWindow(g_hWnd));
            // From elsewhere, while the loop sleeps: a close request, then the focus.
            helper = std::thread([id] {
                SDL_Event e{};
                e.type = SDL_WINDOWEVENT;
                e.window.windowID = id;
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
                e.window.event = SDL_WINDOWEVENT_CLOSE;
                SDL_PushEvent(&e);
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
                e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
                SDL_PushEvent(&e);
            });
        }
        return a.m_frames < 6 ? 1 : 0;
    };
    app.m_calls.clear();
    const double cpu0 = ThreadCpuMs();
    EXPECT_EQ(app.Run(), 0);
    const double cpu = ThreadCpuMs() - cpu0;
    helper.join();

    EXPECT_EQ(app.m_frames, 6);
    // The close request was dispatched while inactive, before any further frame; the default
    // handler leaves the window open.
    EXPECT_EQ(app.m_calls, (std::vector<std::string>{"activate:0", "activateapp:0", "killfocus",
                                                     "close", "activateapp:1", "activate:1",
                                                     "setfocus"}));
    EXPECT_EQ(app.m_framesAtClose, 3);
    EXPECT_TRUE(IsWindow(g_hWnd));
    ASSERT_EQ(frameTimes.size(), 6u);
    EXPECT_GE(frameTimes[3] - frameTimes[2], std::chrono::milliseconds(280));
    // Sleeping, not polling: the 300 ms without frames cost next to no processor time.
    EXPECT_LT(cpu, 60.0);
    const std::string log = Log();
    const size_t entering = log.find("[APP     ] Entering main loop\n");
    const size_t finished = log.find("[APP     ] Main loop finished\n");
    ASSERT_NE(entering, std::string::npos);
    EXPECT_GT(finished, entering);
    EXPECT_NE(finished, std::string::npos);
}

TEST_F(ApplicationTest, AlwaysRunKeepsFramesGoingWhileInactive)
{
    cRecordingApp app;
    Start(app);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    Pump();
    ASSERT_EQ(app.IsActive(), 0);
    g_alwaysRun = 1;
    app.m_frame = [](cRecordingApp& a) { return a.m_frames < 5 ? 1 : 0; };
    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(app.m_frames, 5);
}

TEST_F(ApplicationTest, QuitMessageEndsTheLoopWithItsCode)
{
    cRecordingApp app;
    Start(app);
    app.m_frame = [](cRecordingApp& a) {
        if (a.m_frames == 2)
            PostQuitMessage(9);
        return 1;
    };
    EXPECT_EQ(app.Run(), 9);
    EXPECT_EQ(app.m_frames, 2);
}

TEST_F(ApplicationTest, CursorOverTheWindowHiddenInFullScreenShownWindowed)
{
    for (int windowed = 0; windowed <= 1; ++windowed)
    {
        cRecordingApp app;
        app.m_className = windowed ? "ZR_TEST_WINDOWED" : "ZR_TEST_CLASS";
        Start(app, windowed);
        SetCursor(LoadCursorA(nullptr, IDC_ARROW));
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = SDL_GetWindowID(GetSDLWindow(g_hWnd));
        e.motion.x = 100;
        e.motion.y = 100;
        SDL_PushEvent(&e);
        Pump();
        CURSORINFO info{sizeof(CURSORINFO), 0, nullptr, {0, 0}};
        GetCursorInfo(&info);
        EXPECT_EQ((info.flags & CURSOR_SHOWING) != 0, windowed == 1) << windowed;
        app.Done();
    }
}

TEST_F(ApplicationTest, SetWindowSizeSizesClipsCentresAndTellsTheInput)
{
    cRecordingApp app;
    Start(app);
    InputInit(g_hWnd, g_hInstance, 0);
    cApplication::SetWindowSize(800, 600);
    RECT client;
    GetClientRect(g_hWnd, &client);
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 600);
    RECT clip;
    GetClipCursor(&clip);
    EXPECT_EQ(clip.right, 800);
    EXPECT_EQ(clip.bottom, 600);
    POINT p;
    GetCursorPos(&p);
    EXPECT_EQ(p.x, 400);
    EXPECT_EQ(p.y, 300);
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(GetSDLWindow(g_hWnd));
    e.motion.xrel = 5000;
    e.motion.yrel = 5000;
    SDL_PushEvent(&e);
    ASSERT_EQ(g_input->Refresh(), 1);
    EXPECT_EQ(g_input->m_mouseX, 800);
    EXPECT_EQ(g_input->m_mouseY, 600);
}

TEST_F(ApplicationTest, WindowOutlivingItsObjectGetsDefaultProcessing)
{
    auto* app = new cRecordingApp;
    Start(*app);
    delete app;
    EXPECT_EQ(GetWindowLongPtrA(g_hWnd, GWLP_USERDATA), 0);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    Pump();
    // The default close handling destroys the window; nothing calls into the freed object.
    SendMessageA(g_hWnd, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(g_hWnd));
    g_hWnd = nullptr;
}

TEST_F(ApplicationTest, InitComRegistersDoneCom)
{
    RunShutdownProcedures();
    InitCOM();
    EXPECT_EQ(GetShutdownProcedureCount(), 1);
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);   // already started
    CoUninitialize();
    RunShutdownProcedures();
    EXPECT_EQ(CoInitialize(nullptr), S_OK);      // "DoneCOM" ended it
    CoUninitialize();
    EXPECT_NE(Log().find("> Shutting Down"), std::string::npos);
}

TEST_F(ApplicationTest, ConsoleWindowWritesToStandardOutput)
{
    cConsoleWnd console;
    EXPECT_EQ(console.Write("closed %d\n", 1), 0);
    int column = -1, row = -1;
    console.GetPosition(&column, &row);
    EXPECT_EQ(column, -1);
    console.Init();
    ASSERT_EQ(console.IsOpen(), 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(console.Write("open %d\n", 2), 1);
    console.GotoXY(5, 7);
    console.SetColors(14, 1);
    const std::string out = testing::internal::GetCapturedStdout();
    // Not a terminal here: the text, and no escape sequences.
    EXPECT_EQ(out, "open 2\n");
    console.GetPosition(&column, &row);
    EXPECT_EQ(column, 5);
    EXPECT_EQ(row, 7);
}

TEST_F(ApplicationTest, ConsoleWindowSpeaksAnsiToATerminal)
{
    // A pseudo-terminal stands in for the user's terminal.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    dup2(slave, STDOUT_FILENO);
    {
        cConsoleWnd console;
        console.Init();
        EXPECT_STREQ(console.GetTitle(), ptsname(master));
        console.Write("x");
        console.GotoXY(2, 3);
        console.SetColors(12, 9);   // bright red on bright blue
    }
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(slave);
    std::string got;
    char buffer[256];
    fcntl(master, F_SETFL, O_NONBLOCK);
    ssize_t n;
    while ((n = read(master, buffer, sizeof buffer)) > 0)
        got.append(buffer, size_t(n));
    close(master);
    EXPECT_EQ(got, "x\x1b[4;3H\x1b[91;104m\x1b[0m");
    setvbuf(stdout, nullptr, _IOLBF, 0);
}

TEST_F(ApplicationTest, DoneConsoleWithoutAConsole)
{
    g_consoleWnd = nullptr;
    DoneConsole();
    EXPECT_EQ(GetConsoleHandle(), nullptr);
    g_consoleWnd = SNEW cConsoleWnd;
    EXPECT_EQ(GetConsoleHandle(), nullptr);   // not open
    g_consoleWnd->Init();
    EXPECT_EQ(GetConsoleHandle(), stdout);
    DoneConsole();
    EXPECT_EQ(g_consoleWnd, nullptr);
    EXPECT_EQ(GetConsoleHandle(), nullptr);
}
