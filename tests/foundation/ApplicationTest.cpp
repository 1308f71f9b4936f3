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
#include "foundation/io/CmdLine.h"
#include "platform/Time.h"
#include "support/TestSupport.h"
#include "support/XvfbSupport.h"

#include <SDL.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>
#ifdef ZR_HAVE_XLIB
#include <SDL_syswm.h>
#include <sstream>
#endif

namespace
{
// Test double for the application. Each message override notes its call first and then hands it to
// cApplication, so the default behaviour still takes place and a test can compare m_calls with an
// exact sequence. MainLoop counts the frame and leaves the decision to go on to m_frame.
class cRecordingApp : public cApplication
{
public:
    int OnClose() override
    {
        m_calls.push_back("close");
        // Keeps the frame count at the moment of the close request, so a test can tell that the
        // request was handled between two given frames.
        m_framesAtClose = m_frames;
        return cApplication::OnClose();
    }
    int OnActivate(WPARAM state, int minimized) override
    {
        // WM_ACTIVATE packs the activation state in the low word and the minimized flag in the
        // high word, so the record takes the low word: 1 for activated, 0 for deactivated.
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
        // The window gets its first focus inside Init, before a test has called InputInit, so
        // there may be no devices yet.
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
        // Returning 0 ends Run, so an application without a frame function stops after its first
        // frame instead of looping for good.
        return m_frame ? m_frame(*this) : 0;
    }
    const char* GetWindowName() override { return "Test Window"; }
    const char* GetClassName() override { return m_className; }

    std::vector<std::string> m_calls;
    int m_frames = 0;
    // Stays -1 until a close request arrives, which keeps "no close" apart from "closed before the
    // first frame" (0).
    int m_framesAtClose = -1;
    std::function<int(cRecordingApp&)> m_frame;
    const char* m_className = "ZR_TEST_CLASS";
};

class ApplicationTest : public ::testing::Test
{
protected:
    // Gives each test its own empty log and a known start: video running, no SDL events left from
    // the test before, which would otherwise be delivered to the new window, and the arrow as
    // cursor.
    void SetUp() override
    {
        SetLogFileName(m_dir.File("debug.log").c_str());
        ClearLogFile();
        ASSERT_TRUE(InitPlatformVideo());
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    }

    // Undoes the global state a test may leave. The application object is local to the test body
    // and already gone, so the window is destroyed here without it. The input goes first, since it
    // was set up on that window.
    void TearDown() override
    {
        InputDone();
        if (g_hWnd)
        {
            DestroyWindow(g_hWnd);
            g_hWnd = nullptr;
        }
        MSG msg;
        // Empties the queue. A WM_QUIT left in it would end the next test's Run before its first
        // frame.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        {
        }
        ClipCursor(nullptr);
        g_alwaysRun = 0;
        // Moves the log away from m_dir, which is destroyed together with the fixture.
        SetLogFileName("debug.log");
    }

    // Opens the window through Init and checks the result. The ASSERT macros return from the
    // function they stand in, which is why this one has to return void.
    void Start(cRecordingApp& app, int windowed = 0)
    {
        ASSERT_EQ(
            app.Init(GetModuleHandleA(nullptr), nullptr, "", SW_SHOWNORMAL, windowed, nullptr), 1);
        ASSERT_TRUE(IsWindow(g_hWnd));
    }

    // Queues an SDL window event for the current window, as the system would on a focus change.
    // Nothing reaches the application yet: the event is handled when messages are next fetched, by
    // Pump or by Run.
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
        // PeekMessageA returns 0 at once on an empty queue, so this ends when there is nothing
        // left to deliver, where GetMessageA would wait.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }

    std::string Log() { return zrtest::ReadFileText(m_dir.File("debug.log")); }

    zrtest::TempDir m_dir;
};

// Processor time of the calling thread in milliseconds; 2 s and 500000 ns give 2000.5. Time spent
// asleep does not count, and neither does the time of other threads.
double ThreadCpuMs()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}
} // namespace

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
    // Each search starts where the previous line was found, so the lines have to appear in this
    // order and not just somewhere in the log.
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
    // The build line varies, so its length is checked instead of its text: from its first
    // character to the closing "##\n", whose 3 characters are added, it must be as long as the
    // first frame line.
    EXPECT_EQ(log.find("##\n", build) + 3 - build, strlen(fixed[0]));

    char exe[512];
    // readlink writes no terminating zero, so one byte of the buffer is kept back and the zero is
    // put in by hand at the returned length.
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
    // On gaining the focus the application hears first that it is active, then that its window is,
    // and last that the window has the keyboard. The log lines below must show the same order.
    EXPECT_EQ(app.m_calls, (std::vector<std::string>{"activateapp:1", "activate:1", "setfocus"}));
    const size_t appLine = log.find("[APP     ] Application received WM_ACTIVATEAPP: 1\n");
    const size_t actLine = log.find("[APP     ] Application received WM_ACTIVATE: 1\n");
    const size_t focusLine = log.find("[APP     ] Application received focus\n");
    ASSERT_NE(focusLine, std::string::npos) << log;
    EXPECT_LT(appLine, actLine);
    EXPECT_LT(actLine, focusLine);
    EXPECT_EQ(GetMessageBoxOwner(), g_hWnd);

    // Done sets g_hWnd to null, so the handle is kept to ask afterwards whether the window itself
    // is gone.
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
    app.m_className = ""; // cannot be registered, so nothing can be created
    // Init is called directly because Start expects it to return 1. Here it has to throw, leave
    // g_hWnd null and name the failed call in the log.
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
    // A clip that differs from the window's own area. When the focus goes, exactly this rectangle
    // must come back, which shows that the application saved the earlier clip rather than just
    // lifting its own.
    const RECT before{10, 20, 500, 400};
    ClipCursor(&before);
    cRecordingApp app;
    Start(app);
    // Comes after Start because it needs the window handle. From here on the focus handlers of
    // cRecordingApp find a device object to acquire and release.
    InputInit(g_hWnd, g_hInstance, 1);
    // One step of a sequence. The rows share one application and each starts from the state the
    // previous one left, so their order matters. A repeated event changes nothing and therefore
    // expects an empty list of calls.
    struct tRow
    {
        const char* m_what;
        Uint8 m_event;
        std::vector<std::string> m_calls;
        int m_active;
        int m_reading; // the input devices deliver
        RECT m_clip;
    } rows[] = {
        {"focus lost",
         SDL_WINDOWEVENT_FOCUS_LOST,
         {"activate:0", "activateapp:0", "killfocus"},
         0,
         0,
         before},
        {"lost again", SDL_WINDOWEVENT_FOCUS_LOST, {}, 0, 0, before},
        {"focus back",
         SDL_WINDOWEVENT_FOCUS_GAINED,
         {"activateapp:1", "activate:1", "setfocus"},
         1,
         1,
         {0, 0, 640, 480}},
        {"gained again", SDL_WINDOWEVENT_FOCUS_GAINED, {}, 1, 1, {0, 0, 640, 480}},
        {"lost once more",
         SDL_WINDOWEVENT_FOCUS_LOST,
         {"activate:0", "activateapp:0", "killfocus"},
         0,
         0,
         before},
        {"and back",
         SDL_WINDOWEVENT_FOCUS_GAINED,
         {"activateapp:1", "activate:1", "setfocus"},
         1,
         1,
         {0, 0, 640, 480}},
    };
    for (const tRow& row : rows)
    {
        // Drops the calls of the step before, and in the first round those of the start, so that
        // each row is compared with its own calls alone.
        app.m_calls.clear();
        PushWindowEvent(row.m_event);
        Pump();
        EXPECT_EQ(app.m_calls, row.m_calls) << row.m_what;
        EXPECT_EQ(app.IsActive(), row.m_active) << row.m_what;
        // Refresh returns 1 while the devices are acquired and 0 after UnAcquire, so its result
        // shows whether the focus handlers ran.
        EXPECT_EQ(g_input->Refresh(), row.m_reading) << row.m_what;
        RECT clip;
        GetClipCursor(&clip);
        EXPECT_EQ(clip.left, row.m_clip.left) << row.m_what;
        EXPECT_EQ(clip.top, row.m_clip.top) << row.m_what;
        EXPECT_EQ(clip.right, row.m_clip.right) << row.m_what;
        EXPECT_EQ(clip.bottom, row.m_clip.bottom) << row.m_what;
        // The cursor is put in the middle of the window on activation: 640 / 2 = 320 and 480 / 2 =
        // 240. Its place while inactive is left unchecked.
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
    // The third frame takes the focus away and starts a helper that wakes the loop twice: a close
    // request after about 150 ms and the focus after about 300 ms. Frames four to six then follow,
    // and the sixth returns 0 to end Run.
    app.m_frame = [&](cRecordingApp& a)
    {
        frameTimes.push_back(std::chrono::steady_clock::now());
        if (a.m_frames == 3)
        {
            PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
            // The window id is read on this thread and handed over by value, so the helper needs
            // nothing but SDL_PushEvent, which may be called from another thread.
            const Uint32 id = SDL_GetWindowID(GetSDLWindow(g_hWnd));
            // From elsewhere, while the loop sleeps: a close request, then the focus.
            helper = std::thread(
                [id]
                {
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
    // Start has already recorded its three activation calls; they would spoil the comparison after
    // the loop.
    app.m_calls.clear();
    const double cpu0 = ThreadCpuMs();
    EXPECT_EQ(app.Run(), 0);
    const double cpu = ThreadCpuMs() - cpu0;
    // Joined before the first ASSERT below: a fatal failure returns from the test, and destroying
    // a thread that is still joinable ends the whole program.
    helper.join();

    EXPECT_EQ(app.m_frames, 6);
    // The close request was dispatched while inactive, before any further frame; the default
    // handler leaves the window open.
    EXPECT_EQ(app.m_calls,
              (std::vector<std::string>{"activate:0", "activateapp:0", "killfocus", "close",
                                        "activateapp:1", "activate:1", "setfocus"}));
    EXPECT_EQ(app.m_framesAtClose, 3);
    EXPECT_TRUE(IsWindow(g_hWnd));
    ASSERT_EQ(frameTimes.size(), 6u);
    // Entries 2 and 3 are the third and fourth frame. The helper sleeps 150 ms twice between them,
    // about 300 ms in all, and the limit leaves 20 ms of slack.
    EXPECT_GE(frameTimes[3] - frameTimes[2], std::chrono::milliseconds(280));
    // Sleeping, not polling: the 300 ms without frames cost next to no processor time.
    EXPECT_LT(cpu, 60.0);
    const std::string log = Log();
    const size_t entering = log.find("[APP     ] Entering main loop\n");
    const size_t finished = log.find("[APP     ] Main loop finished\n");
    ASSERT_NE(entering, std::string::npos);
    // npos is the largest value of its type, so this comparison would also hold for a missing
    // line; the check after it rules that out.
    EXPECT_GT(finished, entering);
    EXPECT_NE(finished, std::string::npos);
}

TEST_F(ApplicationTest, AlwaysRunKeepsFramesGoingWhileInactive)
{
    cRecordingApp app;
    Start(app);
    // The application is made inactive before the flag is set. Nothing more is pushed later that
    // could wake a sleeping loop, so the five frames can come only from g_alwaysRun.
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
    app.m_frame = [](cRecordingApp& a)
    {
        // Posted from inside the second frame, which itself asks to go on by returning 1. The loop
        // must find the message before a third frame and return 9, the code given here.
        if (a.m_frames == 2)
            PostQuitMessage(9);
        return 1;
    };
    EXPECT_EQ(app.Run(), 9);
    EXPECT_EQ(app.m_frames, 2);
}

TEST_F(ApplicationTest, CursorOverTheWindowHiddenInFullScreenShownWindowed)
{
    // The same steps for both kinds of window: pass 0 in full screen expects a hidden cursor, pass
    // 1 windowed expects a visible one.
    for (int windowed = 0; windowed <= 1; ++windowed)
    {
        cRecordingApp app;
        app.m_className = windowed ? "ZR_TEST_WINDOWED" : "ZR_TEST_CLASS";
        Start(app, windowed);
        // Puts a visible cursor in place after the start, so that a hidden one below can come only
        // from the window's reaction to the motion.
        SetCursor(LoadCursorA(nullptr, IDC_ARROW));
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = SDL_GetWindowID(GetSDLWindow(g_hWnd));
        e.motion.x = 100;
        e.motion.y = 100;
        SDL_PushEvent(&e);
        Pump();
        // The first member holds the structure's size, which GetCursorInfo requires to be set
        // before the call.
        CURSORINFO info{sizeof(CURSORINFO), 0, nullptr, {0, 0}};
        GetCursorInfo(&info);
        EXPECT_EQ((info.flags & CURSOR_SHOWING) != 0, windowed == 1) << windowed;
        // Closes this window before the next pass opens its own, since both use the global g_hWnd.
        app.Done();
    }
}

TEST_F(ApplicationTest, SetWindowSizeSizesClipsCentresAndTellsTheInput)
{
    cRecordingApp app;
    Start(app);
    InputInit(g_hWnd, g_hInstance, 0);
    // A static call that works on the global window. It has to reach four places: the client area,
    // the cursor clip, the cursor, centred at 800 / 2 = 400 and 600 / 2 = 300, and the limits of
    // the input's mouse position.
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
    // A motion far larger than the window. The position must stop at 800 and 600, the limits
    // passed on by SetWindowSize; with the old ones it would stop short of them.
    e.motion.xrel = 5000;
    e.motion.yrel = 5000;
    SDL_PushEvent(&e);
    // Refresh picks up the queued motion itself, so no Pump is needed before it.
    ASSERT_EQ(g_input->Refresh(), 1);
    EXPECT_EQ(g_input->m_mouseX, 800);
    EXPECT_EQ(g_input->m_mouseY, 600);
}

TEST_F(ApplicationTest, WindowOutlivingItsObjectGetsDefaultProcessing)
{
    // Created with new so that the object can be destroyed while its window lives on.
    auto* app = new cRecordingApp;
    Start(*app);
    delete app;
    // The destructor clears the pointer in the window's user data. The messages sent below find no
    // object there and fall to the default processing.
    EXPECT_EQ(GetWindowLongPtrA(g_hWnd, GWLP_USERDATA), 0);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    Pump();
    // The default close handling destroys the window; nothing calls into the freed object.
    SendMessageA(g_hWnd, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(g_hWnd));
    // The window is already destroyed, so TearDown must not do it again.
    g_hWnd = nullptr;
}

TEST_F(ApplicationTest, InitComRegistersDoneCom)
{
    // Empties the shutdown list first, so the count of 1 below belongs to InitCOM alone.
    RunShutdownProcedures();
    InitCOM();
    EXPECT_EQ(GetShutdownProcedureCount(), 1);
    // S_FALSE still counts as a successful start and needs its own CoUninitialize. After that pair
    // just the start made by InitCOM is left, and the shutdown list has to end it.
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE); // already started
    CoUninitialize();
    RunShutdownProcedures();
    // S_OK means that COM was not running on this thread any more. This start is balanced on the
    // next line.
    EXPECT_EQ(CoInitialize(nullptr), S_OK); // "DoneCOM" ended it
    CoUninitialize();
    EXPECT_NE(Log().find("> Shutting Down"), std::string::npos);
}

TEST_F(ApplicationTest, ConsoleWindowWritesToStandardOutput)
{
    cConsoleWnd console;
    EXPECT_EQ(console.Write("closed %d\n", 1), 0);
    int column = -1, row = -1;
    // On a console that is not open GetPosition leaves its arguments alone, so column keeps the -1
    // it was given.
    console.GetPosition(&column, &row);
    EXPECT_EQ(column, -1);
    console.Init();
    ASSERT_EQ(console.IsOpen(), 1);
    // The capture sends standard output to a file, so the console finds no terminal. Position and
    // colours then write nothing, but the position is still remembered, as GetPosition shows
    // below.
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
    // Text still buffered from earlier tests must go to the old output, or it would turn up among
    // the bytes read from the pseudo-terminal.
    fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    dup2(slave, STDOUT_FILENO);
    {
        // The inner block makes the destructor run while standard output is still the
        // pseudo-terminal; its closing colour reset is part of the expected text.
        cConsoleWnd console;
        console.Init();
        EXPECT_STREQ(console.GetTitle(), ptsname(master));
        console.Write("x");
        console.GotoXY(2, 3);
        console.SetColors(12, 9); // bright red on bright blue
    }
    // Pushes out what the console wrote before standard output is switched back, since buffered
    // text goes wherever the descriptor points when it is flushed.
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(slave);
    std::string got;
    char buffer[256];
    // Without this the last read could wait for more output. Now it returns -1 when nothing is
    // left, which ends the loop.
    fcntl(master, F_SETFL, O_NONBLOCK);
    ssize_t n;
    while ((n = read(master, buffer, sizeof buffer)) > 0)
        got.append(buffer, size_t(n));
    close(master);
    // The sequence wants row before column, both counted from 1, so GotoXY(2, 3) becomes 4;3. The
    // colours change their bit order: 12 is bright red, 90 + 1 = 91, and 9 is bright blue, 100 + 4
    // = 104 as a background.
    EXPECT_EQ(got, "x\x1b[4;3H\x1b[91;104m\x1b[0m");
    setvbuf(stdout, nullptr, _IOLBF, 0);
}

TEST_F(ApplicationTest, DoneConsoleWithoutAConsole)
{
    g_consoleWnd = nullptr;
    // With no console object this call has to do nothing and leave the handle null.
    DoneConsole();
    EXPECT_EQ(GetConsoleHandle(), nullptr);
    g_consoleWnd = SNEW cConsoleWnd;
    EXPECT_EQ(GetConsoleHandle(), nullptr); // not open
    g_consoleWnd->Init();
    EXPECT_EQ(GetConsoleHandle(), stdout);
    DoneConsole();
    EXPECT_EQ(g_consoleWnd, nullptr);
    EXPECT_EQ(GetConsoleHandle(), nullptr);
}

TEST_F(ApplicationTest, InitConsoleFollowsTheSwitches)
{
    // The switch is matched without regard to case, and -console98 opens the console as well. A
    // command line without either switch, or an empty one, opens none.
    const struct
    {
        const char* m_commandLine;
        bool m_open;
    } cases[] = {{"-map x", false}, {"-CONSOLE", true}, {"-console98 -map x", true}, {"", false}};
    for (const auto& c : cases)
    {
        // Clears the procedures and the console of the round before, so each case starts with an
        // empty shutdown list.
        RunShutdownProcedures();
        CmdInit(c.m_commandLine);
        InitConsole();
        EXPECT_EQ(g_consoleWnd != nullptr, c.m_open) << c.m_commandLine;
        EXPECT_EQ(GetConsoleHandle() != nullptr, c.m_open) << c.m_commandLine;
        // Holds for the rows without a console too: InitConsole registers its shutdown procedure
        // whether or not it opened one.
        EXPECT_EQ(GetShutdownProcedureCount(), 2) << c.m_commandLine; // "DoneCmd", "DoneConsole"
        RunShutdownProcedures();
        EXPECT_EQ(g_consoleWnd, nullptr);
        // Standard output still works after the console is gone.
        testing::internal::CaptureStdout();
        printf("after %s\n", c.m_commandLine);
        fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  std::string("after ") + c.m_commandLine + "\n");
    }
    // The -console98 case turns the yield after each message on; it is switched off for the tests
    // that follow.
    SetStdoutYield(0);
}

// The child side of the yield count: opens the console as the switch says and logs five lines.
TEST(ConsoleChild, DISABLED_LogFiveLines)
{
    // The parent test passes the switch through the environment. Without it the test skips itself,
    // so running the disabled tests by hand has no effect here.
    const char* switches = getenv("ZR_CONSOLE_SWITCH");
    if (!switches)
        GTEST_SKIP();
    CmdInit(switches);
    InitConsole();
    for (int i = 0; i < 5; ++i)
        LogPrintf(LOG_APP, "line %d\n", i);
    // Writes two more log lines, which the parent includes in its count.
    RunShutdownProcedures();
}

TEST(ConsoleWindow, Console98YieldsAfterEveryStandardOutputMessage)
{
    if (zrtest::RunCommand("command -v strace >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace is needed";
    zrtest::TempDir dir;
    // Runs the child test under strace with the given switch and returns how many sched_yield
    // calls the trace holds, or -1 if the command failed.
    auto yields = [&](const char* switches)
    {
        const std::string trace = dir.File(std::string("trace") + switches);
        // The program is named through this process's id, because "self" would mean whichever
        // process in the command opens the path. Option -f also traces the child's other threads,
        // and -o keeps the trace apart from the program's output.
        const std::string command =
            // The leak checker cannot run under a tracer.
            std::string("cd ") + dir.Path() + " && ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\"" +
            " ZR_CONSOLE_SWITCH=" + switches + " strace -f -qq -e trace=sched_yield -o " + trace +
            " /proc/" + std::to_string(getpid()) +
            "/exe --gtest_filter=ConsoleChild.DISABLED_LogFiveLines"
            " --gtest_also_run_disabled_tests >/dev/null 2>&1";
        if (zrtest::RunCommand(command) != 0)
            return -1;
        const std::string text = zrtest::ReadFileText(trace);
        int count = 0;
        for (size_t at = text.find("sched_yield"); at != std::string::npos;
             at = text.find("sched_yield", at + 1))
            ++count;
        return count;
    };
    // The run with the plain switch gives the number of yields made for other reasons. Taking the
    // difference cancels them, so just those made per message remain.
    const int plain = yields("-console");
    const int yielding = yields("-console98");
    // The second run needs no such check: its -1 would make the difference negative, which cannot
    // equal 7.
    ASSERT_GE(plain, 0);
    // The five lines and the shutdown list's two ("> Shutting Down", "< Shutting Down").
    EXPECT_EQ(yielding - plain, 7);
}

// --- Under a real X server ---------------------------------------------------------------------
//
// The game runs in a child process on Xvfb; xdotool types and clicks through the X server (XTEST)
// and this process plays the window manager with Xlib: another window takes the focus, and the
// close request arrives as WM_DELETE_WINDOW. The child reports what reaches the application.

#ifdef ZR_HAVE_XLIB
namespace
{
// The application on the child's side. It writes what reaches it as text lines, a word for the
// kind and then numbers, and tChildLines reads them in the parent. The output file belongs to the
// caller, which opens it before and closes it after the run.
class cXvfbChild : public cApplication
{
public:
    explicit cXvfbChild(FILE* out) : m_out(out) {}

    int OnClose() override
    {
        fprintf(m_out, "close %u\n", GetTickCount());
        // Asks the next frame to report on the window. Whether it stays open is not settled until
        // the default handling below has finished.
        m_closed = 1;
        return cApplication::OnClose();
    }
    int OnSetFocus() override
    {
        // The devices are acquired before the line is written, so a parent that has seen "active
        // 1" can send input straight away.
        if (g_input)
            g_input->Acquire();
        fprintf(m_out, "active 1 %u\n", GetTickCount());
        return cApplication::OnSetFocus();
    }
    int OnKillFocus() override
    {
        if (g_input)
            g_input->UnAcquire();
        fprintf(m_out, "active 0 %u\n", GetTickCount());
        return cApplication::OnKillFocus();
    }
    int MainLoop() override
    {
        ++m_frames;
        const uint32_t now = GetTickCount();
        int code, kind;
        // Writes the running total and not the single step, so the parent can take the last such
        // line and need not add up the others.
        if (g_input && g_input->Refresh() && g_input->m_mouseMoveX)
            fprintf(m_out, "move %lld\n", m_movedX += g_input->m_mouseMoveX);
        // Each key line also gives the tick of the frame before, which read no such key.
        if (g_input)
            while (g_input->GetKey(&code, &kind))
            {
                fprintf(m_out, "key %u %d %d %u\n", GetTickCount(), code, kind, m_lastFrame);
                if (code == 1 && kind == KEY_PRESS)
                    return 0; // Escape ends the run
            }
        CURSORINFO info{sizeof(CURSORINFO), 0, nullptr, {0, 0}};
        GetCursorInfo(&info);
        // The cursor counts as visible when both the window layer and SDL itself show it; either
        // of them can hide it.
        const int shown = (info.flags & CURSOR_SHOWING) && SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE;
        // Reported on change only. The starting value of -1 equals neither state, so the first
        // frame always writes a line.
        if (shown != m_reportedCursor)
            fprintf(m_out, "cursor %d\n", m_reportedCursor = shown);
        if (m_closed == 1)
        {
            fprintf(m_out, "open-after-close %d\n", IsWindow(g_hWnd));
            m_closed = 2;
        }
        // At most one report in 100 ms keeps the file short. The unsigned difference stays right
        // even when the tick counter wraps around.
        if (now - m_lastReport >= 100)
        {
            fprintf(m_out, "frames %d %u\n", m_frames, now);
            m_lastReport = now;
        }
        // Set after the key lines are written, so that those lines carry the tick of the frame
        // before and not of this one.
        m_lastFrame = now;
        SDL_Delay(2);
        // Ends the run after 60 seconds of its own accord, in case no Escape arrives.
        return now - m_start < 60000 ? 1 : 0;
    }
    const char* GetWindowName() override { return "Xvfb Test"; }

    int m_frames = 0;

private:
    FILE* m_out;
    long long m_movedX = 0;
    int m_reportedCursor = -1;
    int m_closed = 0;
    uint32_t m_lastReport = 0;
    uint32_t m_start = GetTickCount();
    uint32_t m_lastFrame = GetTickCount();
};

// The parent's view of the child's report file. Each look reads the whole file again, and m_seen
// marks how far the waits have used it up, so the same line does not satisfy two waits.
struct tChildLines
{
    std::string m_file;
    size_t m_seen = 0; // lines already consumed by the waits

    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        std::istringstream in(zrtest::ReadFileText(m_file));
        std::string line;
        while (std::getline(in, line))
            lines.push_back(line);
        return lines;
    }

    // Waits for a line starting with the prefix after the ones already seen; returns it.
    std::string WaitFor(const std::string& prefix, int timeoutMs = 5000)
    {
        // The count covers the sleeps alone: 5000 ms in steps of 20 give 251 looks, and reading
        // the file adds to the time.
        for (int waited = 0; waited <= timeoutMs; waited += 20)
        {
            const std::vector<std::string> lines = Lines();
            for (size_t i = m_seen; i < lines.size(); ++i)
                if (lines[i].rfind(prefix, 0) == 0)
                {
                    // Lines passed over on the way to the match are used up as well, so waits have
                    // to follow the order in which the child reports. On a timeout m_seen stays
                    // where it was.
                    m_seen = i + 1;
                    return lines[i];
                }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return "";
    }

    // The key events reported after the ones seen, once the given number has arrived.
    std::vector<std::vector<unsigned>> WaitForKeys(size_t count, int timeoutMs = 5000)
    {
        std::vector<std::vector<unsigned>> keys;
        for (int waited = 0; waited <= timeoutMs; waited += 20)
        {
            // Every look collects from m_seen afresh; without the clearing, events found by an
            // earlier look would be counted twice.
            keys.clear();
            const std::vector<std::string> lines = Lines();
            size_t last = m_seen;
            for (size_t i = m_seen; i < lines.size() && keys.size() < count; ++i)
            {
                unsigned tick, code, kind;
                if (sscanf(lines[i].c_str(), "key %u %u %u", &tick, &code, &kind) == 3)
                {
                    keys.push_back({tick, code, kind});
                    last = i + 1;
                }
            }
            if (keys.size() == count)
            {
                // Moves just past the last counted event, so further events stay for the next
                // call. On a timeout m_seen is not moved, and the caller gets the events found so
                // far.
                m_seen = last;
                return keys;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return keys;
    }

    int LastFrames() const
    {
        int frames = -1;
        // A line of another kind does not match and leaves the number alone, so the last report
        // wins; -1 means there was none.
        for (const std::string& line : Lines())
            sscanf(line.c_str(), "frames %d", &frames);
        return frames;
    }
};

// Processor time the process has used, user and system together, in clock ticks, or -1 when its
// stat file gives nothing to read.
long ProcessCpuTicks(pid_t pid)
{
    const std::string stat = zrtest::ReadFileText("/proc/" + std::to_string(pid) + "/stat");
    // The second field is the program name in parentheses and may itself hold spaces or brackets.
    // The search therefore starts from the last bracket, and skipping ") " leads to field 3, where
    // the loop starts counting.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream in(stat.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && in >> field; ++i)
    {
        if (i == 14)
            utime = std::stol(field);
        if (i == 15)
            stime = std::stol(field);
    }
    return utime + stime;
}

// An expected event without its time. The kinds used in these tests are 1 for a press, 2 for a
// release, 3 for the second press of a double click and 4 for a repeat.
std::vector<unsigned> Key(unsigned code, unsigned kind)
{
    return {code, kind};
}

// Drops the tick at index 0, which differs from run to run, so that events can be compared with
// fixed lists.
std::vector<std::vector<unsigned>> CodesAndKinds(const std::vector<std::vector<unsigned>>& keys)
{
    std::vector<std::vector<unsigned>> out;
    for (const auto& k : keys)
        out.push_back({k[1], k[2]});
    return out;
}
} // namespace

// The child side: runs only when the test below starts this program with the variable set.
TEST(ApplicationXvfbChild, DISABLED_Run)
{
    const char* outName = getenv("ZR_XVFB_OUT");
    if (!outName)
        GTEST_SKIP();
    FILE* out = fopen(outName, "w");
    ASSERT_NE(out, nullptr);
    // Line buffering puts each finished line into the file at once; the parent reads it while this
    // process is still running.
    setvbuf(out, nullptr, _IOLBF, 0);
    cXvfbChild app(out);
    ASSERT_EQ(app.Init(GetModuleHandleA(nullptr), nullptr, "", SW_SHOWNORMAL, 0, nullptr), 1);
    InputInit(g_hWnd, g_hInstance, 1);
    SDL_SysWMinfo info;
    // SDL checks the version in the structure before it fills in the rest, so it has to be set
    // first.
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(GetSDLWindow(g_hWnd), &info));
    fprintf(out, "driver %s\n", SDL_GetCurrentVideoDriver());
    // The X server's own number for the window, which the parent needs for xdotool and its Xlib
    // calls. The x11 member is valid because the parent selects the x11 driver.
    fprintf(out, "window %lu\n", static_cast<unsigned long>(info.info.x11.window));
    app.Run();
    fprintf(out, "done %d\n", app.m_frames);
    InputDone();
    app.Done();
    fclose(out);
}

TEST(ApplicationXvfb, RealKeysButtonsFocusAndClose)
{
    if (!zrtest::InPath("Xvfb") || !zrtest::InPath("xdotool"))
        GTEST_SKIP() << "Xvfb and xdotool are needed";
    zrtest::tXlib x;
    if (!x.Load())
        GTEST_SKIP() << "libX11 is needed";
    zrtest::TempDir dir;
    zrtest::cXvfb server;
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    const std::string display = server.Display();

    tChildLines child;
    child.m_file = dir.File("child.txt");
    const std::string childLog = dir.File("child.log");
    // The forked copy only sets up its environment and output and then replaces itself with a
    // fresh start of this program, so no test state is carried over.
    const pid_t game = fork();
    ASSERT_GE(game, 0);
    if (game == 0)
    {
        setenv("DISPLAY", display.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("ZR_XVFB_OUT", child.m_file.c_str(), 1);
        // The X client libraries keep a few blocks to the end; not ours to report.
        const char* asan = getenv("ASAN_OPTIONS");
        setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
        // Files the child opens under a relative name land in the temporary directory.
        chdir(dir.Path().c_str());
        const int log = open(childLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(log, STDOUT_FILENO);
        dup2(log, STDERR_FILENO);
        execl("/proc/self/exe", "test_foundation",
              "--gtest_filter=ApplicationXvfbChild.DISABLED_Run", "--gtest_also_run_disabled_tests",
              static_cast<char*>(nullptr));
        // Reached when the program could not be started. _exit leaves without running the exit
        // handlers copied from the parent.
        _exit(127);
    }
    // Ends the child when a failed ASSERT leaves the test early. It is declared after the X server
    // object and so destroyed before it, which stops the child while its display still exists.
    // Once waitpid has collected the child m_done is set, since the process id may then be used
    // again.
    struct tReap
    {
        pid_t m_pid;
        bool m_done = false;
        ~tReap()
        {
            if (!m_done)
            {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, nullptr, 0);
            }
        }
    } reap{game};

    const std::string windowLine = child.WaitFor("window ", 15000);
    ASSERT_FALSE(windowLine.empty()) << zrtest::ReadFileText(childLog);
    const unsigned long window = std::stoul(windowLine.substr(7));
    auto xdo = [&](const std::string& args)
    { return zrtest::RunCommand("DISPLAY=" + display + " xdotool " + args + " 2>&1"); };
    // Waits until the window has the focus; keys typed earlier would go elsewhere.
    ASSERT_EQ(xdo("windowfocus --sync " + std::to_string(window)), 0);

    // A press and a release.
    ASSERT_EQ(xdo("key a"), 0);
    EXPECT_EQ(CodesAndKinds(child.WaitForKeys(2)),
              (std::vector<std::vector<unsigned>>{Key(30, 1), Key(30, 2)}));

    // Held: the first repeat after at least 250 ms, then every 32 ms, each with the first frame
    // that finds its time over (on a loaded machine frames come late, and the repeats with them:
    // the frame before a repeat had not reached its time).
    // Held long enough for a few repeats even when a loaded machine stalls a frame or two.
    ASSERT_EQ(xdo("keydown a sleep 1.5 keyup a"), 0);
    child.WaitFor("frames", 2000);
    std::vector<std::vector<unsigned>> held;
    for (int waited = 0; waited < 5000; waited += 50)
    {
        const std::vector<std::string> lines = child.Lines();
        held.clear();
        for (size_t i = 0; i < lines.size(); ++i)
        {
            unsigned tick, code, kind, before;
            if (sscanf(lines[i].c_str(), "key %u %u %u %u", &tick, &code, &kind, &before) == 4)
                held.push_back({tick, code, kind, before});
        }
        // More than three events are required because the single key press above already left a
        // press and a release. Without that condition the older release would end the wait at
        // once.
        if (!held.empty() && held.back()[1] == 30 && held.back()[2] == 2 && held.size() > 3)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // held: all key events so far; the second press is the one after the first release.
    ASSERT_GE(held.size(), 4u);
    // Entries 0 and 1 are the first press and release, so the held key starts at entry 2.
    // Everything between it and the final release must be a repeat.
    const auto press = held.begin() + 2;
    ASSERT_EQ(CodesAndKinds({*press}), (std::vector<std::vector<unsigned>>{Key(30, 1)}));
    ASSERT_EQ(CodesAndKinds({held.back()}), (std::vector<std::vector<unsigned>>{Key(30, 2)}));
    std::vector<unsigned> repeats, frameBefore;
    for (auto it = press + 1; it + 1 != held.end(); ++it)
    {
        EXPECT_EQ((*it)[2], 4u);
        repeats.push_back((*it)[0]);
        frameBefore.push_back((*it)[3]);
    }
    ASSERT_GE(repeats.size(), 5u);
    // The ticks are read when the events are taken, after their own time: by a millisecond on a
    // quiet machine, by a few under a loaded one (248 was seen), against the 250 ms delay.
    EXPECT_GE(repeats[0] - (*press)[0], 240u);
    // (The frame before may be the press's own, whose tick comes before the press is taken.)
    const auto since = [](unsigned later, unsigned earlier) { return int(later) - int(earlier); };
    EXPECT_LT(since(frameBefore[0], (*press)[0]), 250) << "a frame past the delay gave no repeat";
    for (size_t i = 1; i < repeats.size(); ++i)
    {
        EXPECT_GE(repeats[i] - repeats[i - 1], 31u);
        // If the frame before this repeat had come 32 ms or more after the last one, it should
        // have delivered the repeat itself. A late frame thus excuses a late repeat, but a missed
        // one fails.
        EXPECT_LT(since(frameBefore[i], repeats[i - 1]), 32) << "a frame past the interval, " << i;
    }
    // The average over all gaps, one fewer than the repeats. Single gaps may measure 31 ms through
    // rounding of the ticks, but over the whole run the rate must not be faster than one in 32 ms.
    const double interval = double(repeats.back() - repeats[0]) / double(repeats.size() - 1);
    EXPECT_GE(interval, 32.0);
    // Skips everything the held key produced, so the next wait does not count it.
    child.m_seen = child.Lines().size();

    // A double click, then the wheel both ways.
    ASSERT_EQ(xdo("mousemove --window " + std::to_string(window) + " 200 200"), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The pointer movement has been reported by now; the clicks are looked for after it.
    child.m_seen = child.Lines().size();
    ASSERT_EQ(xdo("click --repeat 2 --delay 40 1"), 0);
    // The second press comes soon enough after the first to be reported as kind 3, while both
    // releases stay kind 2.
    EXPECT_EQ(
        CodesAndKinds(child.WaitForKeys(4)),
        (std::vector<std::vector<unsigned>>{Key(256, 1), Key(256, 2), Key(256, 3), Key(256, 2)}));
    // X reports the wheel as buttons 4 and 5. Each notch has to arrive as a press and a release,
    // with code 264 for one direction and 265 for the other.
    ASSERT_EQ(xdo("click 4 sleep 0.2 click 5"), 0);
    EXPECT_EQ(
        CodesAndKinds(child.WaitForKeys(4)),
        (std::vector<std::vector<unsigned>>{Key(264, 1), Key(264, 2), Key(265, 1), Key(265, 2)}));

    // The mouse is read, not the pointer: motion goes on past the edge of the screen.
    long long movedBefore = 0;
    for (const std::string& line : child.Lines())
        sscanf(line.c_str(), "move %lld", &movedBefore);
    // The double dash keeps xdotool from reading the numbers as options. The distance is wider
    // than the window, yet all 3000 units must arrive.
    ASSERT_EQ(xdo("mousemove_relative -- 3000 0"), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    long long movedAfter = 0;
    for (const std::string& line : child.Lines())
        sscanf(line.c_str(), "move %lld", &movedAfter);
    EXPECT_EQ(movedAfter - movedBefore, 3000);

    // The cursor is hidden over the full-screen window.
    std::string cursor;
    // The lines are written on change, so the last one tells the present state.
    for (const std::string& line : child.Lines())
        if (line.rfind("cursor ", 0) == 0)
            cursor = line;
    EXPECT_EQ(cursor, "cursor 0");

    // Another window takes the focus: the frames stop and the process sleeps.
    Display* d = x.OpenDisplay(display.c_str());
    ASSERT_NE(d, nullptr);
    // Closes the connection on every way out of the test, and before the X server object is
    // destroyed, as it is declared later.
    struct tCloseDisplay
    {
        zrtest::tXlib& m_x;
        Display* m_d;
        ~tCloseDisplay() { m_x.CloseDisplay(m_d); }
    } closeDisplay{x, d};
    const Window other = x.CreateSimpleWindow(d, x.RootWindowOf(d), 700, 0, 100, 100, 0, 0, 0);
    x.MapWindow(d, other);
    // Makes sure that the server has handled the mapping, because it refuses the focus to a window
    // that is not viewable.
    x.Sync(d, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    x.SetInputFocus(d, other, RevertToParent, CurrentTime);
    x.Sync(d, False);
    ASSERT_NE(child.WaitFor("active 0"), "") << zrtest::ReadFileText(child.m_file);
    // Lets the last frames and their report reach the file before the counts are taken.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const int framesBefore = child.LastFrames();
    const long cpuBefore = ProcessCpuTicks(game);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const long cpuAfter = ProcessCpuTicks(game);
    EXPECT_EQ(child.LastFrames(), framesBefore);
    // Ticks become seconds and then a share of the 3 seconds waited. At 100 ticks a second, 15
    // ticks are 0.15 s, or 0.05 of a core, which is already too much.
    const double share = double(cpuAfter - cpuBefore) / double(sysconf(_SC_CLK_TCK)) / 3.0;
    EXPECT_LT(share, 0.05) << "inactive process used " << share * 100 << "% of a core";

    // The focus back: frames again.
    x.SetInputFocus(d, Window(window), RevertToParent, CurrentTime);
    x.Sync(d, False);
    ASSERT_NE(child.WaitFor("active 1"), "");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_GT(child.LastFrames(), framesBefore);

    // A window manager's close request reaches OnClose; the default leaves the window open.
    x.RequestClose(d, Window(window));
    EXPECT_NE(child.WaitFor("close"), "");
    EXPECT_EQ(child.WaitFor("open-after-close"), "open-after-close 1");

    // Escape ends the run.
    ASSERT_EQ(xdo("windowfocus --sync " + std::to_string(window) + " key Escape"), 0);
    EXPECT_NE(child.WaitFor("done", 5000), "") << zrtest::ReadFileText(childLog);
    int status = 0;
    for (int waited = 0; waited < 5000 && !reap.m_done; waited += 20)
    {
        // waitpid with WNOHANG returns 0 while the child still runs, so a child that hangs fails
        // the test after about 5 seconds instead of blocking it.
        reap.m_done = waitpid(game, &status, WNOHANG) == game;
        if (!reap.m_done)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(reap.m_done);
    // The child is a test program too, so a failed check on its side also shows as a non-zero exit
    // code.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << zrtest::ReadFileText(childLog);
    const std::string log = zrtest::ReadFileText(childLog);
    EXPECT_NE(log.find("[APP     ] Application received WM_ACTIVATEAPP: 0"), std::string::npos);
    EXPECT_NE(log.find("[SYSTEM  ] ## CURENT BUILD : "), std::string::npos);
}
#endif
