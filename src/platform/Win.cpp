/*
 * Provides the Win32 window, message and cursor calls, with a few system ones, on top of SDL.
 * PumpPlatformEvents takes SDL's events, RouteEvent shows each to the listeners and then
 * translates it into g_posted, the messages the program fetches, or g_pending, the actions
 * PeekMessageA runs straight into the window procedures. Windows, activation, focus and cursor
 * live in plain variables of this file without a lock, so the calls belong on one thread. A window
 * procedure may destroy windows or move the focus while it runs, so state read before a delivery
 * has to be checked again after it.
 */
#include "platform/Win.h"

#include "platform/DInput.h"
#include "platform/ScriptedInput.h"
#include "platform/Time.h"
#include "platform/VideoQuit.h"

#include <SDL.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <strings.h>
#include <vector>

namespace
{
struct tWindowClass
{
    std::string m_name;
    WNDCLASSA m_class;
};

// What the layer keeps per window; the window handle is the SDL window itself.
struct tWindowData
{
    // The address of this SDL window is what callers hold as the HWND, so Find compares handles
    // with it.
    SDL_Window* m_sdl = nullptr;
    WNDPROC m_proc = nullptr;
    LONG_PTR m_userData = 0;
    HINSTANCE m_instance = nullptr;
    DWORD m_style = 0;
    DWORD m_exStyle = 0;
    HCURSOR m_classCursor = nullptr;
    HICON m_icon = nullptr;
    // What ShowWindow last asked for, not what the display reports; PaintBackground,
    // RequestSystemFocus and SetCursorPos go by it.
    bool m_visible = false;
    // Set by ShowWindow and by SDL's own minimise and restore events. SetForegroundWindow reads it
    // to activate a minimised window without giving it the focus.
    bool m_minimized = false;
    // Set at the start of DestroyWindow. A handler of WM_DESTROY that destroys the same window
    // again then gets 1 at once instead of a second deletion.
    bool m_destroying = false;
    // A window without GL shows its class's background brush (a grey level; -1 for none), filled
    // when it is first shown and whenever the display asks for its content again.
    bool m_gl = false;
    int m_backgroundGrey = -1;
};

// A message sent from outside the window procedures (a focus change SDL reported, a cursor
// request before a mouse message): delivered at the next PeekMessage, GetMessage or WaitMessage.
struct tPendingAction
{
    enum eKind
    {
        SEND,
        ACTIVATE,
        DEACTIVATE,
    };
    eKind m_kind;
    HWND m_window;
    UINT m_message;
    WPARAM m_wParam;
    LPARAM m_lParam;
};

// Function and context together identify a listener, so one function can be registered for several
// contexts.
struct tListener
{
    tPlatformEventListener m_listener;
    void* m_context;
};

// SetCursorPos moves the real pointer; the motion SDL then reports is not the player's.
struct tWarp
{
    bool m_pending = false;
    uint32_t m_windowId = 0;
    // Position inside the window, as motion events give it, so RouteEvent can compare the two
    // directly.
    int m_x = 0;
    int m_y = 0;
    uint32_t m_time = 0;
};

// Only the address counts: cursor, module and stock-object handles are pointers to such tokens,
// which makes them distinct and non-null without any content behind them.
struct tToken
{
    int m_unused;
};

std::vector<tWindowClass> g_classes;
// Owns the window data, in order of creation. QuitPlatformVideo depends on that order to end the
// newest window first.
std::vector<tWindowData*> g_windows;
std::deque<MSG> g_posted;
std::deque<tPendingAction> g_pending;
std::vector<tListener> g_listeners;
bool g_quitPosted = false;
int g_quitCode = 0;
// Set by SDL_QUIT and not cleared again, so OutsideQuitRequested keeps answering 1 even if the
// program ignores the WM_CLOSE messages.
int g_outsideQuit = 0;
// The active window need not have the focus: a minimised one can be active while g_focus is null.
HWND g_active = nullptr;
HWND g_focus = nullptr;
int g_pumpDepth = 0;
// MK_ bits of the mouse buttons held, kept up to date from the button events.
UINT g_buttonState = 0;
tWarp g_warp;

// The cursor shows while this is 0 or more and a cursor is set. Hiding twice gives -2, and it
// takes two calls to show it again.
int g_showCount = 0;
tToken g_arrowToken;
tToken g_moduleToken;
tToken g_stockTokens[20];
int g_backgroundFills = 0;

// The grey level of a stock brush (white, light grey, grey, dark grey, black); -1 for the null
// brush and anything else.
int BrushGrey(HBRUSH brush)
{
    // Indexed like GetStockObject: index 2 returns the address of the third token, which is found
    // here as i == 2 and gives 128.
    static const int kGreys[] = {255, 192, 128, 64, 0};
    for (int i = 0; i < 5; ++i)
        if (static_cast<const void*>(brush) == static_cast<const void*>(&g_stockTokens[i]))
            return kGreys[i];
    return -1;
}

// Accepts null, so callers can pass the result of Find unchecked. GL windows are left out because
// SDL does not allow a window surface and a GL context on the same window.
void PaintBackground(tWindowData* d)
{
    if (!d || d->m_gl || d->m_backgroundGrey < 0 || !d->m_visible || d->m_destroying)
        return;
    // A plain surface in memory: SDL would otherwise back it with a renderer of its own, and
    // so load the GL driver for a window that must need none.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Fetched for every fill and not kept, because SDL invalidates the surface when the window
    // changes size.
    SDL_Surface* surface = SDL_GetWindowSurface(d->m_sdl);
    if (!surface)
    {
        SDL_ClearError();
        return;
    }
    const Uint8 grey = Uint8(d->m_backgroundGrey);
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, grey, grey, grey));
    SDL_UpdateWindowSurface(d->m_sdl);
    ++g_backgroundFills;
}
HCURSOR g_cursor = reinterpret_cast<HCURSOR>(&g_arrowToken);
POINT g_cursorPos = {0, 0};
bool g_clipped = false;
RECT g_clip = {0, 0, 0, 0};
int g_comCount = 0;
int g_windowOpenGL = 0;
tWindowDestroyHook g_windowDestroyHook = nullptr;
tVideoQuitHook g_videoQuitHook = nullptr;

// Compares addresses without reading through the handle, so the handle of a destroyed window gives
// null instead of touching freed memory. Callers repeat the look-up after a delivery for that
// reason.
tWindowData* Find(HWND window)
{
    if (!window)
        return nullptr;
    for (tWindowData* d : g_windows)
        if (reinterpret_cast<HWND>(d->m_sdl) == window)
            return d;
    return nullptr;
}

HWND Handle(const tWindowData* d)
{
    return reinterpret_cast<HWND>(d->m_sdl);
}

// Ignores case, as Windows does for class names. The pointer leads into g_classes and is good only
// until a class is registered or unregistered.
tWindowClass* FindClass(const char* name)
{
    if (!name)
        return nullptr;
    for (tWindowClass& c : g_classes)
        if (!strcasecmp(c.m_name.c_str(), name))
            return &c;
    return nullptr;
}

// Runs the window procedure on the caller's stack, so its effects are complete when this returns
// and it can re-enter the functions here. An unknown window gives 0, the value CreateWindowExA
// takes as a refusal of WM_NCCREATE.
LRESULT Deliver(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    tWindowData* d = Find(window);
    if (!d || !d->m_proc)
        return 0;
    return d->m_proc(window, message, wParam, lParam);
}

bool VideoReady()
{
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

// GetSystemMetrics may start the video to answer. If that fails the rectangle is empty, which
// ClampCursorToClip tests for.
RECT DesktopRect()
{
    return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

// SDL positions and sizes describe the content without the frame, so this rectangle is also the
// client area on the screen. Right and bottom are exclusive: x 100 and width 640 give right 740,
// and the last column is 739.
bool WindowScreenRect(const tWindowData* d, RECT* rect)
{
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(d->m_sdl, &x, &y);
    SDL_GetWindowSize(d->m_sdl, &w, &h);
    *rect = RECT{x, y, x + w, y + h};
    return true;
}

bool Intersect(const RECT& a, const RECT& b, RECT* out)
{
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    // Touching edges are no overlap: 0 to 10 and 10 to 20 give left 10 and right 10. The output is
    // not written then.
    if (r.left >= r.right || r.top >= r.bottom)
        return false;
    *out = r;
    return true;
}

// Before the video runs only the state is recorded; InitPlatformVideo calls this again to apply
// it.
void ApplyCursorVisibility()
{
    if (!VideoReady())
        return;
    const bool visible = g_showCount >= 0 && g_cursor != nullptr;
    SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

// Confines the pointer of every window that overlaps the clip rectangle to the overlap.
void ApplyClip()
{
    for (tWindowData* d : g_windows)
    {
        RECT wr, overlap;
        WindowScreenRect(d, &wr);
        if (g_clipped && Intersect(g_clip, wr, &overlap))
        {
            // SDL wants the rectangle relative to the window: a clip from 100 to 500 on a window
            // from 80 to 720 gives x 20 and width 400. It goes stale when the window moves or
            // changes size, so those paths call ApplyClip again.
            SDL_Rect rel{int(overlap.left - wr.left), int(overlap.top - wr.top),
                         int(overlap.right - overlap.left), int(overlap.bottom - overlap.top)};
            SDL_SetWindowMouseRect(d->m_sdl, &rel);
        }
        else
            SDL_SetWindowMouseRect(d->m_sdl, nullptr);
    }
}

void ClampCursorToClip()
{
    const RECT c = g_clipped ? g_clip : DesktopRect();
    // std::clamp is undefined when its lower bound exceeds its upper one, which an empty rectangle
    // would cause.
    if (c.right <= c.left || c.bottom <= c.top)
        return;
    // The right edge is exclusive, so a clip from 0 to 640 lets x reach 639.
    g_cursorPos.x = std::clamp<LONG>(g_cursorPos.x, c.left, c.right - 1);
    g_cursorPos.y = std::clamp<LONG>(g_cursorPos.y, c.top, c.bottom - 1);
}

// The new focus is recorded before either message goes out, so GetFocus called from the
// WM_KILLFOCUS handler already names the new window. Activation is not touched; the callers see to
// it that the window is active.
void SetFocusInternal(HWND window)
{
    HWND old = g_focus;
    g_focus = window;
    if (old && old != window)
        Deliver(old, WM_KILLFOCUS, WPARAM(window), 0);
    Deliver(window, WM_SETFOCUS, WPARAM(old), 0);
}

// The gain sequence: WM_ACTIVATEAPP(1) (when no window of ours was active), WM_ACTIVATE, and
// the focus unless minimised.
void ActivateWindow(HWND window, bool minimized)
{
    if (!Find(window))
        return;
    // ShowWindow activates at once and also asks the display for the focus, whose event comes back
    // later as an ACTIVATE action. That second call ends here and sends no repeated WM_ACTIVATE.
    if (g_active == window)
    {
        if (!minimized && g_focus != window)
            SetFocusInternal(window);
        return;
    }
    HWND previous = g_active;
    if (previous)
    {
        Deliver(previous, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), LPARAM(window));
        if (g_focus == previous)
        {
            // Cleared before the message, so SetFocusInternal later finds no old focus and does
            // not send WM_KILLFOCUS a second time.
            g_focus = nullptr;
            Deliver(previous, WM_KILLFOCUS, WPARAM(window), 0);
        }
    }
    g_active = window;
    if (!previous)
    {
        Deliver(window, WM_ACTIVATEAPP, 1, 0);
        // The handles are collected first because a handler may create or destroy windows, which
        // would break a loop over g_windows. Deliver ignores those that are gone by their turn.
        std::vector<HWND> others;
        for (tWindowData* d : g_windows)
            if (Handle(d) != window)
                others.push_back(Handle(d));
        for (HWND other : others)
            Deliver(other, WM_ACTIVATEAPP, 1, 0);
    }
    if (g_active != window || !Find(window))
        return; // a handler moved the activation on
    Deliver(window, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, minimized ? 1 : 0), LPARAM(previous));
    // DefWindowProcA gives the focus on WM_ACTIVATE. This covers a procedure that did not pass the
    // message on, and the focus test prevents a second WM_SETFOCUS for one that did.
    if (g_active == window && !minimized && g_focus != window && Find(window))
        SetFocusInternal(window);
}

// The loss sequence: WM_ACTIVATE(WA_INACTIVE), WM_ACTIVATEAPP(0), WM_KILLFOCUS.
void DeactivateWindow(HWND window)
{
    // A loss reported for a window that is no longer active is ignored, so it cannot take the
    // activation from the window that has it now.
    if (!window || g_active != window)
        return;
    g_active = nullptr;
    tWindowData* d = Find(window);
    Deliver(window, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, d && d->m_minimized ? 1 : 0), 0);
    std::vector<HWND> all;
    for (tWindowData* w : g_windows)
        all.push_back(Handle(w));
    // The window losing the activation hears of it first; the others follow in order of creation.
    // The list holds handles, as in ActivateWindow, because the handlers may change g_windows.
    std::stable_partition(all.begin(), all.end(), [&](HWND h) { return h == window; });
    for (HWND h : all)
        Deliver(h, WM_ACTIVATEAPP, 0, 0);
    // Whichever window holds the focus loses it, since the whole program is now inactive.
    if (g_focus)
    {
        HWND focus = g_focus;
        g_focus = nullptr;
        Deliver(focus, WM_KILLFOCUS, 0, 0);
    }
}

// Asks the display for the keyboard focus too; drivers without focus simply say no.
void RequestSystemFocus(tWindowData* d)
{
    if (!d->m_visible || !VideoReady())
        return;
    SDL_RaiseWindow(d->m_sdl);
    SDL_SetWindowInputFocus(d->m_sdl);
    // A refused request leaves an error text in SDL, which a later SDL_GetError would report for
    // an unrelated failure.
    SDL_ClearError();
}

void ProcessPending()
{
    while (!g_pending.empty())
    {
        // Copied and removed before it runs: a handler may call PeekMessageA, which enters this
        // loop again and must go on with the next action, not repeat this one. Actions added
        // meanwhile are run by the same loop.
        tPendingAction action = g_pending.front();
        g_pending.pop_front();
        switch (action.m_kind)
        {
        case tPendingAction::SEND:
            Deliver(action.m_window, action.m_message, action.m_wParam, action.m_lParam);
            break;
        case tPendingAction::ACTIVATE:
            ActivateWindow(action.m_window, false);
            break;
        case tPendingAction::DEACTIVATE:
            DeactivateWindow(action.m_window);
            break;
        }
    }
}

// Tick and cursor position are those of the moment of queueing, so a message fetched late still
// tells when and where it arose. The handle is not checked here; PostMessageA does that for
// outside callers.
void PostInternal(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG msg{window, message, wParam, lParam, GetTickCount(), g_cursorPos};
    g_posted.push_back(msg);
}

// TranslateButton changes g_buttonState before it calls this, so WM_LBUTTONDOWN carries MK_LBUTTON
// and WM_LBUTTONUP no longer does.
UINT MouseKeyState()
{
    UINT state = g_buttonState;
    const SDL_Keymod mod = SDL_GetModState();
    if (mod & KMOD_SHIFT)
        state |= MK_SHIFT;
    if (mod & KMOD_CTRL)
        state |= MK_CONTROL;
    return state;
}

void UpdateCursorFromWindow(HWND window, int x, int y)
{
    tWindowData* d = Find(window);
    if (!d)
        return;
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(d->m_sdl, &wx, &wy);
    // Event positions are relative to the window: 10, 5 in a window at 100, 50 is 110, 55 on the
    // screen.
    g_cursorPos = POINT{wx + x, wy + y};
}

void TranslateWindowEvent(const SDL_WindowEvent& e)
{
    HWND window = GetWindowFromSDL(e.windowID);
    tWindowData* d = Find(window);
    if (!d)
        return;
    switch (e.event)
    {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        // Activation calls window procedures, so it waits in g_pending: translating an event runs
        // none itself, and pumping from a waiting loop does not re-enter them.
        g_pending.push_back({tPendingAction::ACTIVATE, window, 0, 0, 0});
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        g_pending.push_back({tPendingAction::DEACTIVATE, window, 0, 0, 0});
        break;
    case SDL_WINDOWEVENT_CLOSE:
        // Only a request: the window goes when its procedure passes WM_CLOSE to DefWindowProcA,
        // and stays when it does not.
        PostInternal(window, WM_CLOSE, 0, 0);
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        PostInternal(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(e.data1, e.data2));
        ApplyClip();
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        d->m_minimized = true;
        PostInternal(window, WM_SIZE, SIZE_MINIMIZED, 0);
        break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
        d->m_minimized = false;
        break;
    case SDL_WINDOWEVENT_MOVED:
        ApplyClip();
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        PaintBackground(d);
        break;
    default:
        break;
    }
}

void TranslateKey(const SDL_KeyboardEvent& e)
{
    HWND window = GetWindowFromSDL(e.windowID);
    // Keys for an unknown window, such as scripted ones posted with a null handle, go to the
    // window with the focus.
    if (!Find(window))
        window = g_focus;
    if (!window)
        return;
    const int scan = e.keysym.scancode;
    const DWORD dik = DikFromSdlScancode(scan);
    // The Windows layout: repeat count in the low word, scan code from bit 16, extended key in bit
    // 24. A DirectInput code of 0x9D has the high bit set, so its first press gives scan code 0x1D
    // and the value 0x011D0001.
    LPARAM l = 1 | LPARAM((dik & 0x7F) << 16);
    if (dik & 0x80)
        l |= LPARAM(1) << 24;
    // Bit 30 says the key was down before, bit 31 that it is going up. A release sets both and an
    // automatic repeat only bit 30, so a handler can pick out the first press by bit 30 being
    // clear.
    if (e.type == SDL_KEYUP)
        l |= (LPARAM(1) << 30) | (LPARAM(1) << 31);
    else if (e.repeat)
        l |= LPARAM(1) << 30;
    PostInternal(window, e.type == SDL_KEYDOWN ? WM_KEYDOWN : WM_KEYUP,
                 VirtualKeyFromScancode(scan), l);
}

void TranslateMotion(const SDL_MouseMotionEvent& e)
{
    HWND window = GetWindowFromSDL(e.windowID);
    if (!Find(window))
        return;
    UpdateCursorFromWindow(window, e.x, e.y);
    // Queued for every motion, even one that is merged below. It runs before the WM_MOUSEMOVE is
    // fetched, so the cursor is settled when the move arrives.
    g_pending.push_back({tPendingAction::SEND, window, WM_SETCURSOR, WPARAM(window),
                         MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)});
    const LPARAM l = MAKELPARAM(e.x, e.y);
    // Windows keeps one pending WM_MOUSEMOVE: a newer position replaces it.
    if (!g_posted.empty() && g_posted.back().message == WM_MOUSEMOVE &&
        g_posted.back().hwnd == window)
    {
        // Only the newest entry of the queue is replaced. Move, press, move stays three messages,
        // so the press keeps its place and the first move its position.
        g_posted.back().wParam = MouseKeyState();
        g_posted.back().lParam = l;
        g_posted.back().time = GetTickCount();
        g_posted.back().pt = g_cursorPos;
        return;
    }
    PostInternal(window, WM_MOUSEMOVE, MouseKeyState(), l);
}

void TranslateButton(const SDL_MouseButtonEvent& e)
{
    HWND window = GetWindowFromSDL(e.windowID);
    if (!Find(window))
        return;
    // The Windows messages, key-state bit and X button number of each SDL button.
    struct tButton
    {
        Uint8 m_button;
        UINT m_down, m_up, m_bit;
        WORD m_xbutton;
    };
    static const tButton kButtons[] = {
        {SDL_BUTTON_LEFT, WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON, 0},
        {SDL_BUTTON_RIGHT, WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON, 0},
        {SDL_BUTTON_MIDDLE, WM_MBUTTONDOWN, WM_MBUTTONUP, MK_MBUTTON, 0},
        {SDL_BUTTON_X1, WM_XBUTTONDOWN, WM_XBUTTONUP, MK_XBUTTON1, 1},
        {SDL_BUTTON_X2, WM_XBUTTONDOWN, WM_XBUTTONUP, MK_XBUTTON2, 2},
    };
    const tButton* button = nullptr;
    for (const tButton& b : kButtons)
        if (b.m_button == e.button)
            button = &b;
    if (!button)
        return;
    const bool down = e.type == SDL_MOUSEBUTTONDOWN;
    const UINT message = down ? button->m_down : button->m_up;
    const UINT bit = button->m_bit;
    const WORD xbutton = button->m_xbutton;
    // Must come before the calls of MouseKeyState below, which read the new state.
    if (down)
        g_buttonState |= bit;
    else
        g_buttonState &= ~bit;
    UpdateCursorFromWindow(window, e.x, e.y);
    if (down)
        g_pending.push_back({tPendingAction::SEND, window, WM_SETCURSOR, WPARAM(window),
                             MAKELPARAM(HTCLIENT, int(message))});
    // The high word names the X button, 1 or 2, and is 0 for the other three. Pressing the first X
    // button alone gives 0x00010020.
    PostInternal(window, message, MAKEWPARAM(int(MouseKeyState()), xbutton), MAKELPARAM(e.x, e.y));
}

void TranslateWheel(const SDL_MouseWheelEvent& e)
{
    // The wheel belongs to the window with the focus, wherever the pointer is; the event's own
    // window is used only when none has it.
    HWND window = g_focus;
    if (!window)
        window = GetWindowFromSDL(e.windowID);
    if (!Find(window) || e.y == 0)
        return;
    // Two notches give 240. A flipped device reports the opposite sign, and turning it back makes
    // the sign mean the same for both kinds.
    int delta = e.y * int(WHEEL_DELTA);
    if (e.direction == SDL_MOUSEWHEEL_FLIPPED)
        delta = -delta;
    // Unlike the other mouse messages this one carries screen coordinates, hence the recorded
    // cursor position and not the window's.
    PostInternal(window, WM_MOUSEWHEEL, MAKEWPARAM(int(MouseKeyState()), delta),
                 MAKELPARAM(g_cursorPos.x, g_cursorPos.y));
}

void TranslateEvent(const SDL_Event& e)
{
    switch (e.type)
    {
    case SDL_WINDOWEVENT:
        TranslateWindowEvent(e.window);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        TranslateKey(e.key);
        break;
    case SDL_MOUSEMOTION:
        TranslateMotion(e.motion);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        TranslateButton(e.button);
        break;
    case SDL_MOUSEWHEEL:
        TranslateWheel(e.wheel);
        break;
    case SDL_QUIT:
        // A quit request from outside (a signal, the session ending) asks every window to close.
        // The last window closing makes none (SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE is off).
        g_outsideQuit = 1;
        for (tWindowData* d : g_windows)
            PostInternal(Handle(d), WM_CLOSE, 0, 0);
        break;
    default:
        break;
    }
}

void RouteEvent(const SDL_Event& e)
{
    unsigned flags = 0;
    if (e.type == SDL_MOUSEMOTION && g_warp.m_pending)
    {
        // SDL may report no motion for a warp, so the wait ends after 250 ms; otherwise a real
        // motion that later reached the same point would be marked. A motion elsewhere before that
        // leaves the warp pending, because real movement may still be queued ahead of it.
        if (SDL_TICKS_PASSED(e.motion.timestamp, g_warp.m_time + 250))
            g_warp.m_pending = false;
        else if (e.motion.windowID == g_warp.m_windowId && e.motion.x == g_warp.m_x &&
                 e.motion.y == g_warp.m_y)
        {
            flags |= PLATFORM_EVENT_WARP;
            g_warp.m_pending = false;
        }
    }
    // A copy, because a listener may add or remove listeners while it runs. Such a change takes
    // effect with the next event.
    const std::vector<tListener> listeners = g_listeners;
    for (const tListener& l : listeners)
        l.m_listener(e, flags, l.m_context);
    TranslateEvent(e);
}

// Whether SDL can sleep in the display's own wait; otherwise it would poll every millisecond
// (joysticks, drivers without a wait), and sleeping in bigger steps here is cheaper.
bool NativeWaitAvailable()
{
    if (!VideoReady())
        return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || (strcmp(driver, "x11") != 0 && strcmp(driver, "wayland") != 0))
        return false;
    if (SDL_WasInit(SDL_INIT_JOYSTICK) && SDL_NumJoysticks() > 0)
        return false;
    return true;
}

// Returns after one event, a timeout of 100 ms or a sleep of 10 ms, whether or not anything came
// in, so callers must loop and test their own condition again.
void WaitForEvent()
{
    if (SDL_WasInit(SDL_INIT_EVENTS) && NativeWaitAvailable())
    {
        SDL_Event e;
        // The wait removes the event it returns from SDL's queue, so it must be routed here; the
        // pump below would not see it again.
        if (SDL_WaitEventTimeout(&e, 100))
            RouteEvent(e);
    }
    else
        SDL_Delay(10);
    PumpPlatformEvents();
}

// A handle of -1 asks for messages without a window, null for those of every window. The message
// range includes both ends, and 0 to 0 means no range.
bool FilterMatches(const MSG& msg, HWND window, UINT filterMin, UINT filterMax)
{
    if (window == reinterpret_cast<HWND>(-1))
    {
        if (msg.hwnd)
            return false;
    }
    else if (window && msg.hwnd != window)
        return false;
    if (filterMin == 0 && filterMax == 0)
        return true;
    return msg.message >= filterMin && msg.message <= filterMax;
}

bool ParseDesktopOverride(int* w, int* h)
{
    const char* text = getenv("ZR_DESKTOP_SIZE");
    // "1280x720" gives 1280 and 720. A missing or non-positive number rejects the text, and
    // GetSystemMetrics then asks the display.
    return text && sscanf(text, "%dx%d", w, h) == 2 && *w > 0 && *h > 0;
}
} // namespace

// --- Classes and windows ----------------------------------------------------------------------

ATOM RegisterClassA(const WNDCLASSA* windowClass)
{
    if (!windowClass || !windowClass->lpfnWndProc || !windowClass->lpszClassName ||
        !windowClass->lpszClassName[0] || FindClass(windowClass->lpszClassName))
        return 0;
    tWindowClass c;
    c.m_name = windowClass->lpszClassName;
    c.m_class = *windowClass;
    c.m_class.lpszClassName = nullptr; // the copy in m_name is the one that lives
    g_classes.push_back(c);
    // The first class gives 0xC001, and 0 stays free to mean failure. Classes are looked up by
    // name here, not by this number.
    return ATOM(0xC000 + g_classes.size());
}

BOOL UnregisterClassA(const char* className, HINSTANCE)
{
    tWindowClass* c = FindClass(className);
    if (!c)
        return 0;
    for (tWindowData* d : g_windows)
        if (d->m_proc == c->m_class.lpfnWndProc)
            return 0; // windows of the class still exist
    // FindClass returns a pointer into the vector; subtracting the start of its data gives the
    // index to erase.
    g_classes.erase(g_classes.begin() + (c - g_classes.data()));
    return 1;
}

HWND CreateWindowExA(DWORD exStyle, const char* className, const char* windowName, DWORD style,
                     int x, int y, int width, int height, HWND parent, HMENU menu,
                     HINSTANCE instance, void* param)
{
    tWindowClass* c = FindClass(className);
    if (!c || !InitPlatformVideo())
        return nullptr;
    // Class and name are copied because the messages below run a window procedure, which may
    // register another class; g_classes can then grow and leave c dangling.
    const WNDCLASSA wc = c->m_class;
    const std::string name = c->m_name;
    // CW_USEDEFAULT is tested first because it is negative as an int and the maximum would turn it
    // into 1. Sizes of 0 or less do become 1.
    const int w = width == CW_USEDEFAULT ? 640 : std::max(1, width);
    const int h = height == CW_USEDEFAULT ? 480 : std::max(1, height);
    const int px = x == CW_USEDEFAULT ? int(SDL_WINDOWPOS_UNDEFINED) : x;
    const int py = y == CW_USEDEFAULT ? int(SDL_WINDOWPOS_UNDEFINED) : y;
    // Created hidden so that nothing appears before WM_CREATE has been handled; WS_VISIBLE is
    // honoured at the end through ShowWindow, which also activates the window.
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (style & WS_POPUP)
        flags |= SDL_WINDOW_BORDERLESS;
    else if (style & WS_THICKFRAME)
        flags |= SDL_WINDOW_RESIZABLE;
    // SDL must know at creation whether the window will carry an OpenGL context. When GL is
    // asked for but unavailable the window still opens; the renderer then says what failed.
    SDL_Window* sdl = nullptr;
    if (g_windowOpenGL)
        sdl =
            SDL_CreateWindow(windowName ? windowName : "", px, py, w, h, flags | SDL_WINDOW_OPENGL);
    if (!sdl)
        sdl = SDL_CreateWindow(windowName ? windowName : "", px, py, w, h, flags);
    if (!sdl)
        return nullptr;

    tWindowData* d = new tWindowData;
    d->m_sdl = sdl;
    // Read back from SDL and not taken from g_windowOpenGL: the second attempt above opens a
    // window without GL, which then needs its background filled.
    d->m_gl = (SDL_GetWindowFlags(sdl) & SDL_WINDOW_OPENGL) != 0;
    d->m_backgroundGrey = BrushGrey(wc.hbrBackground);
    d->m_proc = wc.lpfnWndProc;
    d->m_instance = instance;
    d->m_style = style;
    d->m_exStyle = exStyle;
    d->m_classCursor = wc.hCursor;
    // The class icon is what the title bar and the task bar show.
    if (SDL_Surface* icon = GetIconSurface(wc.hIcon))
    {
        SDL_SetWindowIcon(sdl, icon);
        d->m_icon = wc.hIcon;
    }
    // Must precede the creation messages, since Deliver finds the procedure through this list.
    // From here on a failure has to go through DestroyWindow.
    g_windows.push_back(d);
    HWND window = Handle(d);
    ApplyClip();

    // Filled by position in the order of the Windows structure, height before width and y before
    // x. The procedure sees the caller's values, so CW_USEDEFAULT arrives unchanged, and pointers
    // such as the class name hold only during these messages.
    CREATESTRUCTA cs{param, instance,    menu,       parent,       h,      w, y,
                     x,     LONG(style), windowName, name.c_str(), exStyle};
    if (!Deliver(window, WM_NCCREATE, 0, LPARAM(&cs)))
    {
        DestroyWindow(window);
        return nullptr;
    }
    // The two creation messages refuse differently: WM_NCCREATE with 0, WM_CREATE with -1. A
    // WM_CREATE handler that returns 0 lets the window open.
    if (Deliver(window, WM_CREATE, 0, LPARAM(&cs)) == -1)
    {
        DestroyWindow(window);
        return nullptr;
    }
    // The procedure may have destroyed its own window and still reported success; returning the
    // handle would hand out a dead one.
    if (!Find(window))
        return nullptr;
    if (style & WS_VISIBLE)
        ShowWindow(window, SW_SHOW);
    return window;
}

BOOL DestroyWindow(HWND window)
{
    tWindowData* d = Find(window);
    if (!d)
        return 0;
    if (d->m_destroying)
        return 1;
    d->m_destroying = true;
    if (d->m_visible)
    {
        SDL_HideWindow(d->m_sdl);
        d->m_visible = false;
    }
    // Done while Find still knows the window, so it gets its deactivation and focus messages
    // before WM_DESTROY.
    if (g_active == window)
        DeactivateWindow(window);
    else if (g_focus == window)
    {
        g_focus = nullptr;
        Deliver(window, WM_KILLFOCUS, 0, 0);
    }
    Deliver(window, WM_DESTROY, 0, 0);
    Deliver(window, WM_NCDESTROY, 0, 0);

    // Cleared after the last delivery so that messages the handlers posted go too. Otherwise
    // PeekMessageA would return messages for a window that no longer exists.
    g_posted.erase(std::remove_if(g_posted.begin(), g_posted.end(),
                                  [&](const MSG& m) { return m.hwnd == window; }),
                   g_posted.end());
    g_pending.erase(std::remove_if(g_pending.begin(), g_pending.end(),
                                   [&](const tPendingAction& a) { return a.m_window == window; }),
                    g_pending.end());
    // A handler may have activated or focused the dying window again. It is dropped without
    // messages, as its procedure has already had WM_NCDESTROY.
    if (g_active == window)
        g_active = nullptr;
    if (g_focus == window)
        g_focus = nullptr;
    if (g_warp.m_windowId == SDL_GetWindowID(d->m_sdl))
        g_warp.m_pending = false;
    // From here Find no longer knows the handle, so GetSDLWindow gives the hook below null for it,
    // although the SDL window itself lives until SDL_DestroyWindow.
    g_windows.erase(std::find(g_windows.begin(), g_windows.end(), d));
    SDL_SetWindowMouseRect(d->m_sdl, nullptr);
    // Whatever lives on the window (a GL context) goes before it.
    if (g_windowDestroyHook)
        g_windowDestroyHook(window);
    SDL_DestroyWindow(d->m_sdl);
    delete d;
    return 1;
}

BOOL IsWindow(HWND window)
{
    return Find(window) != nullptr;
}

BOOL IsWindowVisible(HWND window)
{
    tWindowData* d = Find(window);
    return d && d->m_visible;
}

// Returns whether the window was visible before, as Windows does, not whether the call worked:
// showing a hidden window returns 0.
BOOL ShowWindow(HWND window, int command)
{
    tWindowData* d = Find(window);
    if (!d)
        return 0;
    const BOOL wasVisible = d->m_visible;
    switch (command)
    {
    case SW_HIDE:
        if (d->m_visible)
        {
            SDL_HideWindow(d->m_sdl);
            d->m_visible = false;
        }
        // No other window of the program is activated in its place.
        DeactivateWindow(window);
        return wasVisible;
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
    case SW_SHOWMINIMIZED:
        SDL_ShowWindow(d->m_sdl);
        SDL_MinimizeWindow(d->m_sdl);
        d->m_visible = true;
        d->m_minimized = true;
        // Of the three minimising commands only SW_SHOWMINIMIZED makes the window active, and then
        // without the focus; the other two take the activation away if it had it.
        if (command == SW_SHOWMINIMIZED)
            ActivateWindow(window, true);
        else
            DeactivateWindow(window);
        return wasVisible;
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA:
        SDL_ShowWindow(d->m_sdl);
        d->m_visible = true;
        return wasVisible;
    case SW_SHOWMAXIMIZED:
        SDL_ShowWindow(d->m_sdl);
        SDL_MaximizeWindow(d->m_sdl);
        break;
    case SW_RESTORE:
        SDL_ShowWindow(d->m_sdl);
        SDL_RestoreWindow(d->m_sdl);
        break;
    default: // SW_SHOWNORMAL, SW_SHOW, SW_SHOWDEFAULT and unknown commands
        SDL_ShowWindow(d->m_sdl);
        break;
    }
    // Set before the calls below: RequestSystemFocus does nothing for a window not marked visible,
    // and the activation handlers see the new state.
    d->m_visible = true;
    d->m_minimized = false;
    ApplyClip();
    RequestSystemFocus(d);
    ActivateWindow(window, false);
    return wasVisible;
}

// Sends no WM_PAINT; only the background brush is drawn, and for a GL window nothing happens.
BOOL UpdateWindow(HWND window)
{
    PaintBackground(Find(window));
    return IsWindow(window);
}

BOOL SetForegroundWindow(HWND window)
{
    tWindowData* d = Find(window);
    if (!d)
        return 0;
    RequestSystemFocus(d);
    ActivateWindow(window, d->m_minimized);
    return 1;
}

// Same answer as GetActiveWindow. While another program is in front this is null, where Windows
// would give that program's window.
HWND GetForegroundWindow()
{
    return g_active;
}

HWND GetActiveWindow()
{
    return g_active;
}

HWND SetFocus(HWND window)
{
    HWND old = g_focus;
    if (!window)
    {
        // Taking the focus away leaves the window active; only WM_KILLFOCUS is sent.
        if (old)
        {
            g_focus = nullptr;
            Deliver(old, WM_KILLFOCUS, 0, 0);
        }
        return old;
    }
    tWindowData* d = Find(window);
    // Null here means an unknown window, but null is also the answer when nothing had the focus
    // before.
    if (!d)
        return nullptr;
    // Windows gives the focus only to a window of the active one, so an inactive window is
    // activated first; ActivateWindow ends by giving it the focus.
    if (g_active != window)
    {
        RequestSystemFocus(d);
        ActivateWindow(window, false);
        return old;
    }
    if (g_focus != window)
        SetFocusInternal(window);
    return old;
}

HWND GetFocus()
{
    return g_focus;
}

BOOL SetWindowTextA(HWND window, const char* text)
{
    tWindowData* d = Find(window);
    if (!d)
        return 0;
    SDL_SetWindowTitle(d->m_sdl, text ? text : "");
    return 1;
}

int GetWindowTextA(HWND window, char* text, int size)
{
    tWindowData* d = Find(window);
    if (!d || !text || size <= 0)
        return 0;
    // Cuts a title that does not fit. The result counts what was stored: "Window" with size 5
    // gives "Wind" and 4.
    snprintf(text, size_t(size), "%s", SDL_GetWindowTitle(d->m_sdl));
    return int(strlen(text));
}

LONG_PTR GetWindowLongPtrA(HWND window, int index)
{
    tWindowData* d = Find(window);
    if (!d)
        return 0;
    switch (index)
    {
    case GWLP_USERDATA:
        return d->m_userData;
    case GWLP_WNDPROC:
        return LONG_PTR(d->m_proc);
    case GWLP_HINSTANCE:
        return LONG_PTR(d->m_instance);
    case GWL_STYLE:
        return LONG_PTR(d->m_style);
    case GWL_EXSTYLE:
        return LONG_PTR(d->m_exStyle);
    default:
        return 0;
    }
}

LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value)
{
    tWindowData* d = Find(window);
    if (!d)
        return 0;
    // Read before the change. A result of 0 can be an old value of 0 as well as a failure.
    LONG_PTR previous = GetWindowLongPtrA(window, index);
    switch (index)
    {
    case GWLP_USERDATA:
        d->m_userData = value;
        break;
    case GWLP_WNDPROC:
        // A null procedure is ignored and the old one stays, while the call still returns the
        // current procedure.
        if (value)
            d->m_proc = reinterpret_cast<WNDPROC>(value);
        break;
    case GWLP_HINSTANCE:
        d->m_instance = reinterpret_cast<HINSTANCE>(value);
        break;
    case GWL_STYLE:
        // Only stored, for GetWindowLongPtrA to return; border and resizing of the SDL window were
        // settled at creation.
        d->m_style = DWORD(value);
        break;
    case GWL_EXSTYLE:
        d->m_exStyle = DWORD(value);
        break;
    default:
        return 0;
    }
    return previous;
}

BOOL GetClientRect(HWND window, RECT* rect)
{
    tWindowData* d = Find(window);
    if (!d || !rect)
        return 0;
    int w = 0, h = 0;
    SDL_GetWindowSize(d->m_sdl, &w, &h);
    *rect = RECT{0, 0, w, h};
    return 1;
}

BOOL GetWindowRect(HWND window, RECT* rect)
{
    tWindowData* d = Find(window);
    if (!d || !rect)
        return 0;
    return WindowScreenRect(d, rect);
}

BOOL ClientToScreen(HWND window, POINT* point)
{
    tWindowData* d = Find(window);
    if (!d || !point)
        return 0;
    int x = 0, y = 0;
    SDL_GetWindowPosition(d->m_sdl, &x, &y);
    point->x += x;
    point->y += y;
    return 1;
}

BOOL ScreenToClient(HWND window, POINT* point)
{
    tWindowData* d = Find(window);
    if (!d || !point)
        return 0;
    int x = 0, y = 0;
    SDL_GetWindowPosition(d->m_sdl, &x, &y);
    point->x -= x;
    point->y -= y;
    return 1;
}

// Leaves the rectangle as it is. Window sizes here mean the content without a frame, so a client
// size passed on to CreateWindowExA comes out unchanged.
BOOL AdjustWindowRect(RECT* rect, DWORD, BOOL)
{
    return rect != nullptr;
}

BOOL SetWindowPos(HWND window, HWND, int x, int y, int cx, int cy, UINT flags)
{
    tWindowData* d = Find(window);
    if (!d)
        return 0;
    if (!(flags & SWP_NOMOVE))
        SDL_SetWindowPosition(d->m_sdl, x, y);
    if (!(flags & SWP_NOSIZE))
        SDL_SetWindowSize(d->m_sdl, std::max(1, cx), std::max(1, cy));
    ApplyClip();
    // Goes through ShowWindow so that activation and focus follow. Hiding wins when both flags are
    // set, and the window's place in the stacking order is not changed.
    if (flags & SWP_HIDEWINDOW)
        ShowWindow(window, SW_HIDE);
    else if (flags & SWP_SHOWWINDOW)
        ShowWindow(window, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    return 1;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL)
{
    return SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// --- Messages ---------------------------------------------------------------------------------

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return Deliver(window, message, wParam, lParam);
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A null window is allowed: the message is queued for the thread, PeekMessageA returns it with
    // a null hwnd, and DispatchMessageA drops it.
    if (window && !Find(window))
        return 0;
    PostInternal(window, message, wParam, lParam);
    return 1;
}

// A flag and not a queue entry, so messages posted later still come before WM_QUIT. Calling it
// twice gives one WM_QUIT with the second code.
void PostQuitMessage(int exitCode)
{
    g_quitPosted = true;
    g_quitCode = exitCode;
}

BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    if (!msg)
        return 0;
    // New events are turned into pending actions first, then those run, then the queue is
    // searched. Activation changes and WM_SETCURSOR therefore reach the procedures before a
    // message is returned, even when the filter matches nothing.
    PumpPlatformEvents();
    ProcessPending();
    for (auto it = g_posted.begin(); it != g_posted.end(); ++it)
    {
        if (!FilterMatches(*it, window, filterMin, filterMax))
            continue;
        *msg = *it;
        if (removeFlags & PM_REMOVE)
            g_posted.erase(it);
        return 1;
    }
    // WM_QUIT comes when nothing else waits, whatever the filter asks for.
    if (g_quitPosted)
    {
        *msg = MSG{nullptr, WM_QUIT, WPARAM(g_quitCode), 0, GetTickCount(), g_cursorPos};
        // Without PM_REMOVE the flag stays, and the next call reports WM_QUIT again.
        if (removeFlags & PM_REMOVE)
            g_quitPosted = false;
        return 1;
    }
    return 0;
}

BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax)
{
    // The error is -1, which a loop testing only for non-zero takes as a message; callers should
    // test for a result above 0.
    if (!msg || (window && window != reinterpret_cast<HWND>(-1) && !Find(window)))
        return -1;
    for (;;)
    {
        if (PeekMessageA(msg, window, filterMin, filterMax, PM_REMOVE))
            return msg->message != WM_QUIT;
        WaitForEvent();
    }
}

BOOL WaitMessage()
{
    PumpPlatformEvents();
    // A pending action ends the wait too, although it may yield no message, because it runs only
    // when the program peeks again.
    while (g_posted.empty() && g_pending.empty() && !g_quitPosted)
        WaitForEvent();
    return 1;
}

// Makes no WM_CHAR; key input reaches the program as WM_KEYDOWN and WM_KEYUP only.
BOOL TranslateMessage(const MSG*)
{
    return 0;
}

LRESULT DispatchMessageA(const MSG* msg)
{
    if (!msg || !msg->hwnd)
        return 0;
    return Deliver(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    tWindowData* d = Find(window);
    if (!d)
        return 0;
    switch (message)
    {
    case WM_NCCREATE:
        // Non-zero lets CreateWindowExA go on. A procedure that answers 0 to messages it does not
        // know, instead of calling this, gets no window.
        return 1;
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_ACTIVATE:
        // The high word is the minimised flag. The test of g_active keeps a window from taking the
        // focus when a handler has already moved the activation on.
        if (LOWORD(wParam) != WA_INACTIVE && HIWORD(wParam) == 0 && g_active == window &&
            g_focus != window)
            SetFocusInternal(window);
        return 0;
    case WM_SETCURSOR:
        if (LOWORD(uintptr_t(lParam)) == HTCLIENT && d->m_classCursor)
        {
            SetCursor(d->m_classCursor);
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}

// --- Cursor -----------------------------------------------------------------------------------

BOOL ClipCursor(const RECT* rect)
{
    if (rect)
    {
        RECT r = *rect;
        if (r.right < r.left)
            std::swap(r.left, r.right);
        if (r.bottom < r.top)
            std::swap(r.top, r.bottom);
        RECT clipped;
        // A rectangle off the desktop, or an empty one, becomes a single pixel at its top left
        // corner. On a desktop of 1920 by 1080, 5000, 10 to 5100, 20 gives 5000, 10 to 5001, 11.
        if (!Intersect(r, DesktopRect(), &clipped))
            clipped = RECT{r.left, r.top, r.left + 1, r.top + 1};
        g_clip = clipped;
        g_clipped = true;
    }
    else
        g_clipped = false;
    ApplyClip();
    // Brings the recorded position inside as well, so GetCursorPos is right before SDL reports any
    // motion.
    ClampCursorToClip();
    return 1;
}

BOOL GetClipCursor(RECT* rect)
{
    if (!rect)
        return 0;
    *rect = g_clipped ? g_clip : DesktopRect();
    return 1;
}

BOOL SetCursorPos(int x, int y)
{
    g_cursorPos = POINT{x, y};
    // The recorded position changes even when no window lies under it and the real pointer stays
    // put.
    ClampCursorToClip();
    // The window under the point gets the real pointer moved; the active one first.
    tWindowData* target = nullptr;
    for (tWindowData* d : g_windows)
    {
        RECT wr;
        WindowScreenRect(d, &wr);
        const bool inside = g_cursorPos.x >= wr.left && g_cursorPos.x < wr.right &&
                            g_cursorPos.y >= wr.top && g_cursorPos.y < wr.bottom;
        // The first visible window under the point is taken, and the active one replaces it if it
        // is there too.
        if (d->m_visible && inside && (!target || Handle(d) == g_active))
            target = d;
    }
    // In relative mode the pointer is held by the mouse reading and stays where it is.
    if (target && VideoReady() && !SDL_GetRelativeMouseMode())
    {
        int wx = 0, wy = 0;
        SDL_GetWindowPosition(target->m_sdl, &wx, &wy);
        // Recorded before the pointer moves so that RouteEvent can recognise the motion that
        // follows. The cursor at 110, 55 over a window at 100, 50 is stored as 10, 5.
        g_warp = tWarp{true, SDL_GetWindowID(target->m_sdl), int(g_cursorPos.x - wx),
                       int(g_cursorPos.y - wy), SDL_GetTicks()};
        SDL_WarpMouseInWindow(target->m_sdl, g_warp.m_x, g_warp.m_y);
    }
    return 1;
}

BOOL GetCursorPos(POINT* point)
{
    if (!point)
        return 0;
    *point = g_cursorPos;
    return 1;
}

int ShowCursor(BOOL show)
{
    g_showCount += show ? 1 : -1;
    ApplyCursorVisibility();
    return g_showCount;
}

// Null is a valid cursor and hides the pointer, whatever the show count is.
HCURSOR SetCursor(HCURSOR cursor)
{
    HCURSOR previous = g_cursor;
    g_cursor = cursor;
    ApplyCursorVisibility();
    return previous;
}

HCURSOR GetCursor()
{
    return g_cursor;
}

BOOL GetCursorInfo(CURSORINFO* info)
{
    // The caller must fill in cbSize beforehand, as on Windows.
    if (!info || info->cbSize != sizeof(CURSORINFO))
        return 0;
    info->flags = (g_showCount >= 0 && g_cursor) ? DWORD(CURSOR_SHOWING) : 0u;
    info->hCursor = g_cursor;
    info->ptScreenPos = g_cursorPos;
    return 1;
}

HCURSOR LoadCursorA(HINSTANCE instance, const char*)
{
    // Only the system cursors exist; the program has no cursor resources.
    return instance ? nullptr : reinterpret_cast<HCURSOR>(&g_arrowToken);
}

// --- System -----------------------------------------------------------------------------------

int GetSystemMetrics(int index)
{
    if (index != SM_CXSCREEN && index != SM_CYSCREEN)
        return 0;
    int w = 0, h = 0;
    // With the override set, asking for the screen size does not start the video.
    if (!ParseDesktopOverride(&w, &h))
    {
        SDL_DisplayMode mode;
        // Starts the video if needed, so an early question about the size can already settle which
        // driver is used. The size is that of display 0.
        if (!InitPlatformVideo() || SDL_GetDesktopDisplayMode(0, &mode) != 0)
            return 0;
        w = mode.w;
        h = mode.h;
    }
    return index == SM_CXSCREEN ? w : h;
}

HGDIOBJ GetStockObject(int index)
{
    if (index < 0 || index >= int(sizeof g_stockTokens / sizeof g_stockTokens[0]))
        return nullptr;
    return &g_stockTokens[index];
}

HINSTANCE GetModuleHandleA(const char* moduleName)
{
    return moduleName ? nullptr : reinterpret_cast<HINSTANCE>(&g_moduleToken);
}

// Nothing is started, only counted: the first call returns 0 (S_OK) and further ones 1 (S_FALSE),
// until CoUninitialize has been called as often.
HRESULT CoInitialize(void*)
{
    return g_comCount++ == 0 ? 0 : 1;
}

void CoUninitialize()
{
    if (g_comCount > 0)
        --g_comCount;
}

int OutsideQuitRequested()
{
    return g_outsideQuit;
}

// --- Layer entry points -----------------------------------------------------------------------

int InitPlatformVideo()
{
    if (VideoReady())
        return 1;
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // The click that brings a window to the front also arrives as a button press.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    {
        // No display: a dedicated server still gets its window, on the offscreen driver.
        fprintf(stderr, "SDL video unavailable (%s); using the offscreen driver\n", SDL_GetError());
        // The override priority is needed because a driver named in the environment would
        // otherwise win over the hint, and the second attempt would fail like the first.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
            return 0;
    }
    ApplyCursorVisibility();
    return 1;
}

void QuitPlatformVideo()
{
    // Newest first, each through its own destruction (its GL context goes with it).
    while (!g_windows.empty())
    {
        // DestroyWindow returns without removing a window it is already destroying. Without this
        // count a call from a WM_DESTROY handler would loop for ever.
        const size_t before = g_windows.size();
        DestroyWindow(Handle(g_windows.back()));
        if (g_windows.size() == before) // already being destroyed further up the stack
            return;
    }
    if (g_videoQuitHook)
        g_videoQuitHook();
    SDL_Quit();
}

void SetVideoQuitHook(tVideoQuitHook hook)
{
    g_videoQuitHook = hook;
}

void SetWindowDestroyHook(tWindowDestroyHook hook)
{
    g_windowDestroyHook = hook;
}

void SetWindowOpenGL(int on)
{
    g_windowOpenGL = on ? 1 : 0;
}

int GetWindowOpenGL()
{
    return g_windowOpenGL;
}

int GetWindowBackgroundFills()
{
    return g_backgroundFills;
}

// Has an effect only before InitPlatformVideo starts the video. A variable that is set but empty
// counts as not set.
void PreferHeadlessVideo()
{
    if (VideoReady())
        return;
    // Only where nothing names a display or a driver: an operator's own choice stands.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"})
    {
        const char* value = getenv(name);
        if (value && *value)
            return;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
}

const char* GetPlatformVideoDriver()
{
    const char* name = VideoReady() ? SDL_GetCurrentVideoDriver() : nullptr;
    return name ? name : "none";
}

HICON GetWindowIcon(HWND window)
{
    tWindowData* d = Find(window);
    return d ? d->m_icon : nullptr;
}

SDL_Window* GetSDLWindow(HWND window)
{
    tWindowData* d = Find(window);
    return d ? d->m_sdl : nullptr;
}

HWND GetWindowFromSDL(uint32_t sdlWindowId)
{
    // SDL numbers its windows from 1 and uses 0 for events that belong to none.
    if (sdlWindowId == 0)
        return nullptr;
    for (tWindowData* d : g_windows)
        if (SDL_GetWindowID(d->m_sdl) == sdlWindowId)
            return Handle(d);
    return nullptr;
}

void AddPlatformEventListener(tPlatformEventListener listener, void* context)
{
    // A repeated registration is ignored, so a listener does not get the same event twice.
    for (const tListener& l : g_listeners)
        if (l.m_listener == listener && l.m_context == context)
            return;
    g_listeners.push_back({listener, context});
}

void RemovePlatformEventListener(tPlatformEventListener listener, void* context)
{
    g_listeners.erase(std::remove_if(g_listeners.begin(), g_listeners.end(),
                                     [&](const tListener& l) {
                                         return l.m_listener == listener && l.m_context == context;
                                     }),
                      g_listeners.end());
}

void PumpPlatformEvents()
{
    // A listener may call PeekMessageA and so get here again. The inner call returns at once and
    // leaves the rest to the outer loop, which keeps the events in order.
    if (!SDL_WasInit(SDL_INIT_EVENTS) || g_pumpDepth > 0)
        return;
    ++g_pumpDepth;
    try
    {
        SDL_Event e;
        while (SDL_PollEvent(&e))
            RouteEvent(e);
    }
    catch (...)
    {
        // Without this an exception from a listener would leave the depth above 0, and no later
        // call would pump again.
        --g_pumpDepth;
        throw;
    }
    --g_pumpDepth;
}

namespace
{
// 0 for a null or unknown window. Translation sends such keys to the focus window but drops
// motion, button and focus events, though the listeners still see them.
Uint32 ScriptedWindowId(HWND window)
{
    SDL_Window* sdl = GetSDLWindow(window);
    return sdl ? SDL_GetWindowID(sdl) : 0;
}
} // namespace

int ScriptedKeyKnown(const char* keyName)
{
    return keyName && SDL_GetScancodeFromName(keyName) != SDL_SCANCODE_UNKNOWN ? 1 : 0;
}

int PostScriptedKey(HWND window, const char* keyName, int down)
{
    const SDL_Scancode scancode = keyName ? SDL_GetScancodeFromName(keyName) : SDL_SCANCODE_UNKNOWN;
    if (scancode == SDL_SCANCODE_UNKNOWN)
        return 0;
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = ScriptedWindowId(window);
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    // Only queued in SDL: it takes the same way as a real key at the next pump, through listeners
    // and translation. The result tells that the name is known.
    SDL_PushEvent(&e);
    return 1;
}

void PostScriptedMotion(HWND window, int dx, int dy)
{
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = ScriptedWindowId(window);
    e.motion.x = g_cursorPos.x + dx;
    e.motion.y = g_cursorPos.y + dy;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    SDL_PushEvent(&e);
}

int PostScriptedButton(HWND window, const char* buttonName, int down)
{
    static const struct
    {
        const char* m_name;
        Uint8 m_button;
    } kButtons[] = {
        {"left", SDL_BUTTON_LEFT}, {"right", SDL_BUTTON_RIGHT}, {"middle", SDL_BUTTON_MIDDLE}};
    for (const auto& b : kButtons)
        if (buttonName && strcmp(buttonName, b.m_name) == 0)
        {
            // With a null window nothing is pushed and the call only tests whether the button name
            // is known.
            if (!window)
                return 1;
            SDL_Event e{};
            e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            e.button.windowID = ScriptedWindowId(window);
            e.button.button = b.m_button;
            e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = g_cursorPos.x;
            e.button.y = g_cursorPos.y;
            SDL_PushEvent(&e);
            return 1;
        }
    return 0;
}

void PostScriptedFocus(HWND window, int gained)
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = ScriptedWindowId(window);
    e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&e);
}

// A positive count gives a positive delta, 120 for each notch. TranslateWheel prefers the window
// with the focus, so this window counts only when there is none.
void PostScriptedWheel(HWND window, int notches)
{
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = ScriptedWindowId(window);
    e.wheel.y = notches;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&e);
}

// Goes by the position of the key, not by the keyboard layout in use: the key in the place of the
// US semicolon gives 0xBA whatever is printed on it.
UINT VirtualKeyFromScancode(int scancode)
{
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
        return UINT('A' + (scancode - SDL_SCANCODE_A));
    // SDL places 0 after 9, so only 1 to 9 form a range that runs along with the characters; 0 is
    // in the switch. The keypad digits below are split likewise, and keypad 3 gives 0x63.
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9)
        return UINT('1' + (scancode - SDL_SCANCODE_1));
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12)
        return UINT(0x70 + (scancode - SDL_SCANCODE_F1));
    // Needs a range of its own because SDL's codes for F13 to F24 do not follow F12, while the
    // Windows ones do: F12 is 0x7B and F13 0x7C.
    if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F24)
        return UINT(0x7C + (scancode - SDL_SCANCODE_F13));
    if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9)
        return UINT(0x61 + (scancode - SDL_SCANCODE_KP_1));
    switch (scancode)
    {
    case SDL_SCANCODE_0:
        return '0';
    case SDL_SCANCODE_RETURN:
        return 0x0D;
    case SDL_SCANCODE_ESCAPE:
        return 0x1B;
    case SDL_SCANCODE_BACKSPACE:
        return 0x08;
    case SDL_SCANCODE_TAB:
        return 0x09;
    case SDL_SCANCODE_SPACE:
        return 0x20;
    case SDL_SCANCODE_MINUS:
        return 0xBD;
    case SDL_SCANCODE_EQUALS:
        return 0xBB;
    case SDL_SCANCODE_LEFTBRACKET:
        return 0xDB;
    case SDL_SCANCODE_RIGHTBRACKET:
        return 0xDD;
    case SDL_SCANCODE_BACKSLASH:
        return 0xDC;
    // Shares its code with the backslash key; a handler that must tell them apart needs the scan
    // code in lParam.
    case SDL_SCANCODE_NONUSHASH:
        return 0xDC;
    case SDL_SCANCODE_SEMICOLON:
        return 0xBA;
    case SDL_SCANCODE_APOSTROPHE:
        return 0xDE;
    case SDL_SCANCODE_GRAVE:
        return 0xC0;
    case SDL_SCANCODE_COMMA:
        return 0xBC;
    case SDL_SCANCODE_PERIOD:
        return 0xBE;
    case SDL_SCANCODE_SLASH:
        return 0xBF;
    case SDL_SCANCODE_NONUSBACKSLASH:
        return 0xE2;
    case SDL_SCANCODE_CAPSLOCK:
        return 0x14;
    case SDL_SCANCODE_PRINTSCREEN:
        return 0x2C;
    case SDL_SCANCODE_SCROLLLOCK:
        return 0x91;
    case SDL_SCANCODE_PAUSE:
        return 0x13;
    case SDL_SCANCODE_INSERT:
        return 0x2D;
    case SDL_SCANCODE_HOME:
        return 0x24;
    case SDL_SCANCODE_PAGEUP:
        return 0x21;
    case SDL_SCANCODE_DELETE:
        return 0x2E;
    case SDL_SCANCODE_END:
        return 0x23;
    case SDL_SCANCODE_PAGEDOWN:
        return 0x22;
    case SDL_SCANCODE_RIGHT:
        return 0x27;
    case SDL_SCANCODE_LEFT:
        return 0x25;
    case SDL_SCANCODE_DOWN:
        return 0x28;
    case SDL_SCANCODE_UP:
        return 0x26;
    case SDL_SCANCODE_NUMLOCKCLEAR:
        return 0x90;
    case SDL_SCANCODE_KP_DIVIDE:
        return 0x6F;
    case SDL_SCANCODE_KP_MULTIPLY:
        return 0x6A;
    case SDL_SCANCODE_KP_MINUS:
        return 0x6D;
    case SDL_SCANCODE_KP_PLUS:
        return 0x6B;
    case SDL_SCANCODE_KP_ENTER:
        return 0x0D;
    case SDL_SCANCODE_KP_0:
        return 0x60;
    case SDL_SCANCODE_KP_PERIOD:
        return 0x6E;
    case SDL_SCANCODE_APPLICATION:
        return 0x5D;
    // Left and right modifiers give their separate codes, 0xA2 and 0xA3 for control, not the
    // common 0x11.
    case SDL_SCANCODE_LCTRL:
        return 0xA2;
    case SDL_SCANCODE_LSHIFT:
        return 0xA0;
    case SDL_SCANCODE_LALT:
        return 0xA4;
    case SDL_SCANCODE_LGUI:
        return 0x5B;
    case SDL_SCANCODE_RCTRL:
        return 0xA3;
    case SDL_SCANCODE_RSHIFT:
        return 0xA1;
    case SDL_SCANCODE_RALT:
        return 0xA5;
    case SDL_SCANCODE_RGUI:
        return 0x5C;
    case SDL_SCANCODE_SLEEP:
        return 0x5F;
    case SDL_SCANCODE_AUDIOMUTE:
        return 0xAD;
    case SDL_SCANCODE_VOLUMEDOWN:
        return 0xAE;
    case SDL_SCANCODE_VOLUMEUP:
        return 0xAF;
    case SDL_SCANCODE_AUDIONEXT:
        return 0xB0;
    case SDL_SCANCODE_AUDIOPREV:
        return 0xB1;
    case SDL_SCANCODE_AUDIOSTOP:
        return 0xB2;
    case SDL_SCANCODE_AUDIOPLAY:
        return 0xB3;
    default:
        // No virtual key for this position. TranslateKey still posts the message, with 0 in wParam
        // and the scan code in lParam.
        return 0;
    }
}
