// The Windows-shaped window layer over SDL: classes and creation, the activation order, the
// message queue and its filters, SDL events turned into messages, waiting, and the cursor.
#include "platform/Win.h"

#include <SDL.h>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The receiving window is not kept, so a test with two windows can check only the order and
// content of the messages.
struct tRecorded
{
    UINT m_message;
    WPARAM m_wParam;
    LPARAM m_lParam;
};
// The window procedures are plain functions without an object, so what they see and what they
// should answer pass through these globals. SetUp clears the log and the result before each test.
std::vector<tRecorded> g_log;
// The answer to WM_CREATE; -1 makes the creation fail.
LRESULT g_createResult = 0;
void* g_createParam = nullptr;

// Only these messages are logged, because several tests compare the whole log and any other
// message would upset them.
bool Recorded(UINT message)
{
    switch (message)
    {
    case WM_NCCREATE:
    case WM_CREATE:
    case WM_DESTROY:
    case WM_NCDESTROY:
    case WM_ACTIVATE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_CLOSE:
    case WM_ACTIVATEAPP:
    case WM_SETCURSOR:
    case WM_USER:
        return true;
    default:
        return false;
    }
}

// Records what it is sent and leaves everything else to the default processing, as a plain
// window would.
LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Logged before it is handled, so messages caused by the default processing come after the one
    // that caused them.
    if (Recorded(message))
        g_log.push_back({message, wParam, lParam});
    if (message == WM_CREATE)
    {
        // The structure is reached through lParam while the message is being handled, so the one
        // pointer the test needs is copied out.
        g_createParam = reinterpret_cast<const CREATESTRUCTA*>(lParam)->lpCreateParams;
        return g_createResult;
    }
    // The doubled value lets a test prove that the procedure's own result comes back to the
    // caller: 21 gives 42.
    if (message == WM_USER)
        return LRESULT(wParam * 2);
    return DefWindowProcA(window, message, wParam, lParam);
}

// A window procedure that handles activation itself, as the application shell does.
LRESULT SwallowingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (Recorded(message))
        g_log.push_back({message, wParam, lParam});
    // These never reach the default processing, so the sequences seen with this procedure don't
    // depend on what that would do, such as setting the focus on activation.
    if (message == WM_ACTIVATE || message == WM_ACTIVATEAPP || message == WM_SETFOCUS ||
        message == WM_KILLFOCUS)
        return 0;
    return DefWindowProcA(window, message, wParam, lParam);
}

// Peeking also turns waiting SDL events into messages, so this is how pushed events reach a window
// procedure. WM_QUIT is taken off but not dispatched, as it belongs to no window.
void DrainQueue()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        if (msg.message != WM_QUIT)
            DispatchMessageA(&msg);
}

// The event takes the same way through SDL's queue as a real one, and the window id ties it to its
// window. The function returns void because ASSERT_EQ needs that.
void PushWindowEvent(HWND window, Uint8 event)
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(GetSDLWindow(window));
    e.window.event = event;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}

class WinTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InitPlatformVideo());
        // From the second test on these registrations fail, since the names are still taken. The
        // result is ignored because the class registered first has the same procedure.
        RegisterClassA(&MakeClass("WinTestRecording", RecordingProc));
        RegisterClassA(&MakeClass("WinTestSwallowing", SwallowingProc));
        // SDL's events go first and posted messages second. The log is cleared last, because
        // dispatching what was left over may add to it.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        DrainQueue();
        g_log.clear();
        g_createResult = 0;
    }

    void TearDown() override
    {
        // Covers the windows a test leaves behind. Tests that destroy their window themselves
        // empty the list first.
        for (HWND w : m_windows)
            DestroyWindow(w);
        DrainQueue();
        // The clip rectangle outlives a window, so it is lifted here to keep it from the next
        // test.
        ClipCursor(nullptr);
    }

    // Returns a reference to a single static object so that callers can take its address. Each
    // call overwrites the last, so a class must be registered before the next one is made.
    static WNDCLASSA& MakeClass(const char* name, WNDPROC proc)
    {
        static WNDCLASSA wc;
        // Clears every field, so a background brush set by one test doesn't leak into the next
        // class.
        wc = WNDCLASSA{};
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.lpszClassName = name;
        return wc;
    }

    // A window that could not be created is not listed, so TearDown only gets handles that once
    // were valid.
    HWND Create(const char* cls = "WinTestRecording", DWORD style = WS_POPUP, void* param = nullptr)
    {
        HWND w = CreateWindowExA(0, cls, "test", style, 0, 0, 640, 480, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), param);
        if (w)
            m_windows.push_back(w);
        return w;
    }

    std::vector<HWND> m_windows;
};
} // namespace

TEST_F(WinTest, CreationSendsNcCreateThenCreateWithTheParameter)
{
    // Only the address of this variable matters: it must come through the creation call unchanged.
    int marker = 0;
    HWND w = Create("wintestRECORDING", WS_POPUP, &marker); // class names ignore case
    ASSERT_NE(w, nullptr);
    ASSERT_GE(g_log.size(), 2u);
    EXPECT_EQ(g_log[0].m_message, UINT(WM_NCCREATE));
    EXPECT_EQ(g_log[1].m_message, UINT(WM_CREATE));
    EXPECT_EQ(g_createParam, &marker);
    EXPECT_TRUE(IsWindow(w));
    EXPECT_FALSE(IsWindowVisible(w)); // no WS_VISIBLE: hidden until shown
    RECT client;
    ASSERT_TRUE(GetClientRect(w, &client));
    EXPECT_EQ(client.right - client.left, 640);
    EXPECT_EQ(client.bottom - client.top, 480);
    EXPECT_EQ(GetWindowLongPtrA(w, GWL_STYLE), LONG_PTR(WS_POPUP));
}

TEST_F(WinTest, CreateReturningMinusOneFailsAndDestroys)
{
    // The refusal comes after the window exists, so it has to be taken down again. WM_NCDESTROY as
    // the last message shows that this happened before null was returned.
    g_createResult = -1;
    HWND w = Create();
    EXPECT_EQ(w, nullptr);
    ASSERT_FALSE(g_log.empty());
    EXPECT_EQ(g_log.back().m_message, UINT(WM_NCDESTROY));
}

TEST_F(WinTest, ClassRegistrationRules)
{
    // A second registration of a name fails whatever its case; an unknown class creates nothing.
    EXPECT_EQ(RegisterClassA(&MakeClass("WINTESTRECORDING", RecordingProc)), 0);
    // A class without a window procedure is refused.
    EXPECT_EQ(RegisterClassA(&MakeClass("WinTestNoProc", nullptr)), 0);
    EXPECT_EQ(Create("NoSuchClass"), nullptr);
    EXPECT_NE(RegisterClassA(&MakeClass("WinTestTemporary", RecordingProc)), 0);
    EXPECT_TRUE(UnregisterClassA("WinTestTemporary", nullptr));
    // The first call removed the name, so there is nothing left to remove.
    EXPECT_FALSE(UnregisterClassA("WinTestTemporary", nullptr));
}

// Gain, loss, gain again, and the ways each is reached: each row's messages in the Windows order.
TEST_F(WinTest, ActivationSequences)
{
    HWND w = Create("WinTestSwallowing");
    ASSERT_NE(w, nullptr);
    // The steps share one window and each starts from the state the last one left, so their order
    // can't be changed freely.
    struct tStep
    {
        const char* m_what;
        // A plain function pointer can't hold a capture, so the window is passed in.
        void (*m_action)(HWND);
        std::vector<std::pair<UINT, WPARAM>> m_expected;
        HWND m_active; // 0: none, 1: the window
    };
    // On gain the application hears first and the window after it; on loss the window hears before
    // the application. The focus message ends both.
    const std::vector<std::pair<UINT, WPARAM>> gain = {
        {WM_ACTIVATEAPP, 1}, {WM_ACTIVATE, WA_ACTIVE}, {WM_SETFOCUS, 0}};
    const std::vector<std::pair<UINT, WPARAM>> loss = {
        {WM_ACTIVATE, WA_INACTIVE}, {WM_ACTIVATEAPP, 0}, {WM_KILLFOCUS, 0}};
    const tStep steps[] = {
        {"show", [](HWND h) { ShowWindow(h, SW_SHOWNORMAL); }, gain, w},
        {"show again", [](HWND h) { ShowWindow(h, SW_SHOW); }, {}, w},
        {"SDL focus lost",
         [](HWND h)
         {
             PushWindowEvent(h, SDL_WINDOWEVENT_FOCUS_LOST);
             DrainQueue();
         },
         loss, nullptr},
        {"SDL focus lost twice",
         [](HWND h)
         {
             // The window is already inactive, so a repeated loss must send nothing.
             PushWindowEvent(h, SDL_WINDOWEVENT_FOCUS_LOST);
             DrainQueue();
         },
         {},
         nullptr},
        {"SDL focus gained",
         [](HWND h)
         {
             PushWindowEvent(h, SDL_WINDOWEVENT_FOCUS_GAINED);
             DrainQueue();
         },
         gain, w},
        {"focus taken away", [](HWND) { SetFocus(nullptr); }, {{WM_KILLFOCUS, 0}}, w},
        {"focus given back", [](HWND h) { SetFocus(h); }, {{WM_SETFOCUS, 0}}, w},
        {"hidden", [](HWND h) { ShowWindow(h, SW_HIDE); }, loss, nullptr},
        {"brought to the foreground", [](HWND h) { SetForegroundWindow(h); }, gain, w},
    };
    for (const tStep& step : steps)
    {
        g_log.clear();
        step.m_action(w);
        std::vector<std::pair<UINT, WPARAM>> seen;
        // Cursor requests are left out, as they are no part of activation. The focus messages
        // carry a window handle in wParam, which is replaced by 0; for the others only the low
        // word counts, since the high word of WM_ACTIVATE tells whether the window is minimised.
        for (const tRecorded& r : g_log)
            if (r.m_message != WM_SETCURSOR)
                seen.push_back(
                    {r.m_message, r.m_message == WM_SETFOCUS || r.m_message == WM_KILLFOCUS
                                      ? 0
                                      : WPARAM(LOWORD(r.m_wParam))});
        EXPECT_EQ(seen, step.m_expected) << step.m_what;
        EXPECT_EQ(GetActiveWindow(), step.m_active) << step.m_what;
    }
}

TEST_F(WinTest, FocusMovesBetweenTwoWindowsWithoutLeavingTheApplication)
{
    HWND a = Create();
    HWND b = Create();
    // Makes a the active window first; the log is cleared afterwards so that only the change to b
    // is seen.
    ShowWindow(a, SW_SHOW);
    g_log.clear();
    SetFocus(b);
    // a: deactivated and loses focus; b: activated and focused; no WM_ACTIVATEAPP at all.
    std::vector<UINT> seen;
    for (const tRecorded& r : g_log)
        seen.push_back(r.m_message);
    EXPECT_EQ(seen, (std::vector<UINT>{WM_ACTIVATE, WM_KILLFOCUS, WM_ACTIVATE, WM_SETFOCUS}));
    EXPECT_EQ(GetActiveWindow(), b);
    EXPECT_EQ(GetFocus(), b);
}

TEST_F(WinTest, DestroyingTheActiveWindowDeactivatesThenDestroys)
{
    HWND w = Create();
    ShowWindow(w, SW_SHOW);
    // Left in the queue on purpose, to see whether it outlives its window.
    PostMessageA(w, WM_USER, 1, 0);
    g_log.clear();
    ASSERT_TRUE(DestroyWindow(w));
    // The window is gone, so TearDown must not get its handle.
    m_windows.clear();
    std::vector<UINT> seen;
    for (const tRecorded& r : g_log)
        seen.push_back(r.m_message);
    // The loss of activation is complete before WM_DESTROY, so the procedure still handles it with
    // a living window.
    EXPECT_EQ(seen, (std::vector<UINT>{WM_ACTIVATE, WM_ACTIVATEAPP, WM_KILLFOCUS, WM_DESTROY,
                                       WM_NCDESTROY}));
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(GetActiveWindow(), nullptr);
    EXPECT_EQ(GetFocus(), nullptr);
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)); // its posted message went too
    EXPECT_FALSE(DestroyWindow(w));
}

TEST_F(WinTest, QueueOrderFiltersAndQuit)
{
    HWND a = Create();
    HWND b = Create();
    // The queue holds, by wParam, 1 for a, 2 for b and the key message 3 for a, with the quit
    // request 7 behind them.
    PostMessageA(a, WM_USER, 1, 0);
    PostMessageA(b, WM_USER + 1, 2, 0);
    PostMessageA(a, WM_KEYDOWN, 3, 0);
    PostQuitMessage(7);
    // The address of the log is no window, so the post is refused and the order above stays as it
    // is.
    EXPECT_FALSE(PostMessageA(reinterpret_cast<HWND>(&g_log), WM_USER, 0, 0));

    MSG msg;
    // A range filter skips what lies outside it; a window filter skips other windows.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE));
    // The key message is third in line, yet the filter reaches it past the other two, and
    // PM_NOREMOVE leaves it there.
    EXPECT_EQ(msg.wParam, 3u);
    // Taken out of the middle; 1 and 3 keep their order.
    ASSERT_TRUE(PeekMessageA(&msg, b, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, UINT(WM_USER + 1));
    // Peeking without removal leaves the message first in line.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.wParam, 1u);
    // GetMessageA answers 1 for an ordinary message, 0 for WM_QUIT and -1 for a bad window, so a
    // loop that tests only for non-zero would run on after an error.
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.hwnd, a);
    EXPECT_EQ(DispatchMessageA(&msg), 2); // the procedure's result for WM_USER 1
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.message, UINT(WM_KEYDOWN));
    // WM_QUIT comes last, whatever the filter, and only once.
    ASSERT_EQ(GetMessageA(&msg, a, WM_USER, WM_USER), 0);
    EXPECT_EQ(msg.message, UINT(WM_QUIT));
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    // A window that doesn't exist gives -1 at once, although the queue is empty and a valid call
    // would wait.
    EXPECT_EQ(GetMessageA(&msg, reinterpret_cast<HWND>(&g_log), 0, 0), -1);
}

TEST_F(WinTest, CloseRequestIsPostedAndTheDefaultDestroys)
{
    HWND w = Create();
    PushWindowEvent(w, SDL_WINDOWEVENT_CLOSE);
    MSG msg;
    // The close request waits in the queue, so the window lives on until the message is dispatched
    // and the application can still decide.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, UINT(WM_CLOSE));
    EXPECT_EQ(msg.hwnd, w);
    // The recording procedure passes WM_CLOSE on to the default processing, which destroys the
    // window.
    DispatchMessageA(&msg);
    EXPECT_FALSE(IsWindow(w));
    m_windows.clear();
}

TEST_F(WinTest, QuitRequestAsksEveryWindowToClose)
{
    HWND a = Create();
    HWND b = Create();
    SDL_Event e{};
    // This event names no window, so each open one gets its own WM_CLOSE, in the order they were
    // created.
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
    std::vector<HWND> closed;
    MSG msg;
    // The messages are collected and not dispatched, so both windows still exist for TearDown.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        if (msg.message == WM_CLOSE)
            closed.push_back(msg.hwnd);
    EXPECT_EQ(closed, (std::vector<HWND>{a, b}));
}

TEST_F(WinTest, KeyEventsBecomeKeyMessagesWithScanCodes)
{
    HWND w = Create();
    ShowWindow(w, SW_SHOW);
    // In lParam the low word is the repeat count 1, bits 16 to 23 hold the scan code, bit 24 marks
    // an extended key, bit 30 a key that was already down and bit 31 a release. A has code 0x1E:
    // pressed 0x001E0001, repeated 0x401E0001, released 0xC01E0001. Keypad Enter shares 0x1C with
    // the main Enter key and differs by bit 24, hence 0x011C0001.
    struct tCase
    {
        SDL_Scancode m_scancode;
        Uint32 m_type;
        Uint8 m_repeat;
        UINT m_message;
        WPARAM m_vk;
        LPARAM m_lParam;
    } cases[] = {
        {SDL_SCANCODE_A, SDL_KEYDOWN, 0, WM_KEYDOWN, 'A', 0x001E0001},
        {SDL_SCANCODE_A, SDL_KEYDOWN, 1, WM_KEYDOWN, 'A', 0x401E0001},
        {SDL_SCANCODE_A, SDL_KEYUP, 0, WM_KEYUP, 'A', LPARAM(0xC01E0001u)},
        {SDL_SCANCODE_KP_ENTER, SDL_KEYDOWN, 0, WM_KEYDOWN, 0x0D, 0x011C0001},
        {SDL_SCANCODE_F1, SDL_KEYDOWN, 0, WM_KEYDOWN, 0x70, 0x003B0001},
        {SDL_SCANCODE_ESCAPE, SDL_KEYUP, 0, WM_KEYUP, 0x1B, LPARAM(0xC0010001u)},
    };
    for (const tCase& c : cases)
    {
        SDL_Event e{};
        e.type = c.m_type;
        e.key.windowID = SDL_GetWindowID(GetSDLWindow(w));
        e.key.repeat = c.m_repeat;
        // Only the scan code is filled in and the key symbol stays 0, so the virtual key has to be
        // derived from the scan code.
        e.key.keysym.scancode = c.m_scancode;
        SDL_PushEvent(&e);
        MSG msg;
        // The filter keeps messages left over from showing the window out of the way.
        ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE));
        EXPECT_EQ(msg.hwnd, w);
        EXPECT_EQ(msg.message, c.m_message);
        EXPECT_EQ(msg.wParam, c.m_vk);
        EXPECT_EQ(msg.lParam, c.m_lParam) << std::hex << msg.lParam;
    }
}

TEST_F(WinTest, MouseEventsAskForTheCursorBeforeTheirMessage)
{
    HWND w = Create();
    ShowWindow(w, SW_SHOW);
    const Uint32 id = SDL_GetWindowID(GetSDLWindow(w));
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = id;
    e.button.button = SDL_BUTTON_RIGHT;
    e.button.x = 30;
    e.button.y = 40;
    SDL_PushEvent(&e);
    // SDL_Event is a union, so it is cleared before reuse; otherwise bytes of the button event
    // would show up in the wheel event.
    e = SDL_Event{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = id;
    e.wheel.y = -1;
    SDL_PushEvent(&e);
    // Showing the window has already logged messages, and the size check below counts from zero.
    g_log.clear();

    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    ASSERT_EQ(g_log.size(), 1u); // sent before the button message is taken
    EXPECT_EQ(g_log[0].m_message, UINT(WM_SETCURSOR));
    // The low word tells which part of the window was hit, the high word which mouse message
    // caused the request.
    EXPECT_EQ(LOWORD(g_log[0].m_lParam), HTCLIENT);
    EXPECT_EQ(HIWORD(g_log[0].m_lParam), WM_RBUTTONDOWN);
    EXPECT_EQ(msg.message, UINT(WM_RBUTTONDOWN));
    EXPECT_EQ(GET_X_LPARAM(msg.lParam), 30);
    EXPECT_EQ(GET_Y_LPARAM(msg.lParam), 40);
    // The button counts as down in its own message, though the event was pushed by hand and no
    // real button is held.
    EXPECT_EQ(LOWORD(msg.wParam) & MK_RBUTTON, UINT(MK_RBUTTON));
    POINT p;
    GetCursorPos(&p);
    // The window was created at 0,0 without a frame, so the client position of the event is the
    // screen position too.
    EXPECT_EQ(p.x, 30);
    EXPECT_EQ(p.y, 40);

    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, UINT(WM_MOUSEWHEEL));
    // One notch is 120. The high word holds 0xFF88, that is 65416, and reads as -120 only when
    // taken as signed 16 bits.
    EXPECT_EQ(int16_t(HIWORD(msg.wParam)), -120);
}

TEST_F(WinTest, MouseMovesAreCoalescedLikeWindows)
{
    HWND w = Create();
    const Uint32 id = SDL_GetWindowID(GetSDLWindow(w));
    for (int i = 1; i <= 3; ++i)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = id;
        // The three moves go to 10, 20 and 30. They merge into one message that carries the last
        // position.
        e.motion.x = 10 * i;
        e.motion.y = 5;
        SDL_PushEvent(&e);
    }
    MSG msg;
    int moves = 0;
    int lastX = 0;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        if (msg.message == WM_MOUSEMOVE)
        {
            ++moves;
            lastX = GET_X_LPARAM(msg.lParam);
        }
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(lastX, 30);
}

TEST_F(WinTest, WaitMessageSleepsUntilAnEventArrives)
{
    HWND w = Create();
    const Uint32 id = SDL_GetWindowID(GetSDLWindow(w));
    // The id is read beforehand and captured by value, so the thread touches nothing but SDL's
    // event queue.
    std::thread pusher(
        [id]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            SDL_Event e{};
            e.type = SDL_WINDOWEVENT;
            e.window.windowID = id;
            e.window.event = SDL_WINDOWEVENT_CLOSE;
            SDL_PushEvent(&e);
        });
    timespec cpu0, cpu1;
    // This clock counts only the processor time of the calling thread, so the pusher's work
    // doesn't enter the measurement.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu0);
    const auto start = std::chrono::steady_clock::now();
    MSG msg;
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), 1);
    const auto waited = std::chrono::steady_clock::now() - start;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu1);
    pusher.join();
    EXPECT_EQ(msg.message, UINT(WM_CLOSE));
    // The pusher starts its 150 ms before the clock is read, so the measured wait may be a little
    // shorter; 10 ms are allowed for that.
    EXPECT_GE(waited, std::chrono::milliseconds(140));
    // The nanosecond part may be negative and the sum is still right: from 1.9 s to 2.1 s gives
    // 1000 - 800 = 200 ms.
    const double cpuMs = (cpu1.tv_sec - cpu0.tv_sec) * 1e3 + (cpu1.tv_nsec - cpu0.tv_nsec) / 1e6;
    // A loop that polled without sleeping would burn the whole wait; the margin allows for a
    // loaded machine.
    EXPECT_LT(cpuMs, 100.0);
}

TEST_F(WinTest, CursorShowCountAndShape)
{
    CURSORINFO info{sizeof(CURSORINFO), 0, nullptr, {0, 0}};
    ASSERT_TRUE(GetCursorInfo(&info));
    const bool shownAtStart = info.flags & CURSOR_SHOWING;
    // Calls are counted: hiding takes the count from 0 to -1, and the cursor shows only while it
    // is not negative. Each hide therefore needs one matching show.
    EXPECT_EQ(ShowCursor(0), -1);
    GetCursorInfo(&info);
    EXPECT_EQ(info.flags & CURSOR_SHOWING, 0u);
    // The count must reach SDL's own cursor too, not just the reported flag.
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    EXPECT_EQ(ShowCursor(1), 0);
    // Hands back the previous shape, which is needed to restore it below.
    HCURSOR arrow = SetCursor(nullptr); // no shape: hidden whatever the count says
    GetCursorInfo(&info);
    EXPECT_EQ(info.flags & CURSOR_SHOWING, 0u);
    SetCursor(arrow);
    GetCursorInfo(&info);
    EXPECT_EQ(bool(info.flags & CURSOR_SHOWING), shownAtStart);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    // The size field tells which structure the caller has, so a wrong size is refused.
    info.cbSize = 3;
    EXPECT_FALSE(GetCursorInfo(&info));
}

TEST_F(WinTest, DefaultCursorHandlingShowsTheClassCursor)
{
    HWND w = Create();
    // With the shape taken away, only the default processing can bring the arrow back.
    HCURSOR arrow = SetCursor(nullptr);
    // For a hit in the client area the default processing sets the cursor of the window's class,
    // here the arrow from MakeClass, and answers 1 for handled.
    EXPECT_EQ(DefWindowProcA(w, WM_SETCURSOR, WPARAM(w), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)), 1);
    EXPECT_EQ(GetCursor(), arrow);
}

TEST_F(WinTest, ClipRectangleBoundsTheCursor)
{
    RECT desktop;
    // With no clip set, the rectangle is the whole screen.
    ASSERT_TRUE(GetClipCursor(&desktop));
    EXPECT_EQ(desktop.left, 0);
    EXPECT_EQ(desktop.right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(desktop.bottom, GetSystemMetrics(SM_CYSCREEN));

    const RECT clip{100, 50, 300, 250};
    ClipCursor(&clip);
    RECT now;
    GetClipCursor(&now);
    EXPECT_EQ(now.left, 100);
    EXPECT_EQ(now.bottom, 250);
    struct
    {
        // The position asked for and the one expected. Right and bottom lie outside the rectangle,
        // so 999,999 ends at 299,249, while 0,0 is moved to the corner 100,50 that still belongs
        // to it.
        int x, y, ex, ey;
    } moves[] = {{150, 60, 150, 60}, {0, 0, 100, 50}, {999, 999, 299, 249}, {299, 249, 299, 249}};
    for (const auto& m : moves)
    {
        SetCursorPos(m.x, m.y);
        POINT p;
        GetCursorPos(&p);
        EXPECT_EQ(p.x, m.ex);
        EXPECT_EQ(p.y, m.ey);
    }
    ClipCursor(nullptr);
    GetClipCursor(&now);
    EXPECT_EQ(now.right, desktop.right);
    // 500 lies beyond the old right edge of 300, so reaching it proves that the limit is gone.
    SetCursorPos(500, 400);
    POINT p;
    GetCursorPos(&p);
    EXPECT_EQ(p.x, 500);
}

TEST_F(WinTest, GeometryAndSystemMetrics)
{
    HWND w = Create("WinTestRecording", WS_OVERLAPPEDWINDOW);
    RECT r{0, 0, 800, 600};
    ASSERT_TRUE(AdjustWindowRect(&r, 3, 0));
    EXPECT_EQ(r.right, 800); // client sizes are exact: nothing to add for a frame
    ASSERT_TRUE(SetWindowPos(w, nullptr, 20, 30, 800, 600, SWP_NOZORDER));
    RECT client;
    GetClientRect(w, &client);
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 600);
    POINT p{5, 5};
    ClientToScreen(w, &p);
    RECT outer;
    GetWindowRect(w, &outer);
    // Client and outer area share their left edge, so client 5 lies 5 to the right of the window's
    // position, and the way back gives 5 again.
    EXPECT_EQ(p.x, outer.left + 5);
    ScreenToClient(w, &p);
    EXPECT_EQ(p.x, 5);

    EXPECT_GT(GetSystemMetrics(SM_CXSCREEN), 0);
    // The variable is looked up when the metric is asked for, so it takes effect without a
    // restart. It is removed again below so that later tests see the real screen.
    setenv("ZR_DESKTOP_SIZE", "1280x720", 1);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 720);
    unsetenv("ZR_DESKTOP_SIZE");
    // An index the layer doesn't know gives 0 and not an error.
    EXPECT_EQ(GetSystemMetrics(99), 0);

    char title[64];
    SetWindowTextA(w, "Renamed");
    // The length returned leaves out the terminator.
    EXPECT_EQ(GetWindowTextA(w, title, sizeof title), 7);
    EXPECT_STREQ(title, "Renamed");
}

TEST_F(WinTest, UserDataAndProcedureSlots)
{
    HWND w = Create();
    int object = 0;
    // Setting a slot returns its former value, and a new window's user data is 0.
    EXPECT_EQ(SetWindowLongPtrA(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&object)), 0);
    EXPECT_EQ(GetWindowLongPtrA(w, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&object));
    EXPECT_EQ(GetWindowLongPtrA(w, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&RecordingProc));
    // Sending calls the procedure directly, without the queue, and returns its result.
    EXPECT_EQ(SendMessageA(w, WM_USER, 21, 0), 42);
    EXPECT_EQ(SendMessageA(nullptr, WM_USER, 21, 0), 0);
}

TEST_F(WinTest, ModuleAndComStandIns)
{
    EXPECT_NE(GetModuleHandleA(nullptr), nullptr);
    // Only null, meaning the program itself, has a module.
    EXPECT_EQ(GetModuleHandleA("other.dll"), nullptr);
    EXPECT_NE(GetStockObject(BLACK_BRUSH), nullptr);
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    // Initialisation is counted. The repeated call answers S_FALSE but still counts, so two calls
    // to CoUninitialize are needed before the next one is a first again and answers S_OK.
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    CoUninitialize();
}

// A window without GL (a dedicated server's) shows its class's background: filled when it is
// first shown and again each time the display exposes it, and never otherwise; a window that
// carries GL is left to its renderer. The fill is read back from the window's surface.
TEST_F(WinTest, AWindowWithoutGLIsFilledWithItsBackgroundOnShowingAndExposure)
{
    WNDCLASSA& wc = MakeClass("WinTestGrey", RecordingProc);
    // Set before registration through the reference to the shared class object, which the next
    // call to MakeClass will overwrite.
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    RegisterClassA(&wc);
    SetWindowOpenGL(0);
    // The counter runs on across windows and tests, so only differences from this value mean
    // anything.
    const int before = GetWindowBackgroundFills();
    HWND w = Create("WinTestGrey");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(GetWindowBackgroundFills(), before); // hidden: nothing to fill
    ShowWindow(w, SW_SHOW);
    UpdateWindow(w);
    EXPECT_EQ(GetWindowBackgroundFills(), before + 1);
    SDL_Surface* surface = SDL_GetWindowSurface(GetSDLWindow(w));
    ASSERT_NE(surface, nullptr);
    // The pixels of a surface may be read only while it is locked.
    ASSERT_EQ(SDL_LockSurface(surface), 0);
    Uint8 r = 0, g = 0, b = 0;
    // One pixel, the top left one, stands for the fill. Its bytes depend on the surface format, so
    // SDL_GetRGB splits it into colours; the stock grey is 128 in each.
    const Uint32 pixel = *static_cast<const Uint32*>(surface->pixels);
    SDL_GetRGB(pixel, surface->format, &r, &g, &b);
    SDL_UnlockSurface(surface);
    EXPECT_EQ(r, 128);
    EXPECT_EQ(g, 128);
    EXPECT_EQ(b, 128);
    // Frames of a server go by: nothing is filled again until the display asks.
    for (int i = 0; i < 50; ++i)
        DrainQueue();
    EXPECT_EQ(GetWindowBackgroundFills(), before + 1);
    PushWindowEvent(w, SDL_WINDOWEVENT_EXPOSED);
    DrainQueue();
    EXPECT_EQ(GetWindowBackgroundFills(), before + 2);
}
