/*
 * Creates the main window, pumps its messages and runs a frame operation when none is waiting.
 * Init records the start parameters and ends in InitApplication, which hands the object to the
 * window as its creation parameter; WindowProcedure then finds it in the window's user data and
 * forwards messages to the virtual handlers. The activation and focus handlers set m_active, which
 * Run reads to choose between a frame and sleep. The calls go Init, Run, Done, and g_hWnd and
 * m_savedClip must be set before the window is shown, because activation already uses them.
 */
#include "foundation/app/Application.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Shutdown.h"
#include "foundation/input/Input.h"
#include "platform/Path.h"

#include <cstdio>

#ifndef ZR_BUILD_VERSION
#define ZR_BUILD_VERSION "1.0"
#endif

HINSTANCE g_hInstance = nullptr;
HWND g_hWnd = nullptr;
int g_windowed = 1;
int g_alwaysRun = 0;
char g_appPath[261] = "";

namespace
{
// Message boxes belong to the main window while it is one.
void* MainWindowOwner()
{
    // The handle is checked at each call, so a window destroyed in the meantime yields no owner
    // instead of a stale one.
    return IsWindow(g_hWnd) ? g_hWnd : nullptr;
}

// ClipCursor and SetCursorPos take screen coordinates, so both client corners are converted first.
// A 640 by 480 client area at screen position (100, 50) clips to (100, 50)-(740, 530) and puts the
// cursor at (420, 290). Without a valid window the clip stays as it was.
void ClipToClientArea(HWND window)
{
    RECT client;
    if (!GetClientRect(window, &client))
        return;
    POINT topLeft{client.left, client.top};
    POINT bottomRight{client.right, client.bottom};
    ClientToScreen(window, &topLeft);
    ClientToScreen(window, &bottomRight);
    const RECT screen{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    ClipCursor(&screen);
    SetCursorPos((screen.left + screen.right) / 2, (screen.top + screen.bottom) / 2);
}
} // namespace

cApplication::cApplication()
{
    m_active = 0;
    m_previousInstance = nullptr;
    m_showCommand = SW_SHOWNORMAL;
    m_savedClip = RECT{0, 0, 0, 0};
    g_hInstance = nullptr;
    g_appPath[0] = 0;
}

// The user data is cleared only while it still points to this object, so a window bound to another
// one keeps its link.
cApplication::~cApplication()
{
    // A window that outlives its object must not call into it.
    if (IsWindow(g_hWnd) &&
        GetWindowLongPtrA(g_hWnd, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(this))
        SetWindowLongPtrA(g_hWnd, GWLP_USERDATA, 0);
}

int cApplication::Init(HINSTANCE instance, HINSTANCE previousInstance, const char* commandLine,
                       int showCommand, int windowed, HICON icon)
{
    GUARD("cApplication::Init");
    LogPrintf(LOG_SYSTEM, "#################################################################\n");
    // The stamp is the time this source file was compiled, not the time the program was linked.
    LogPrintf(LOG_SYSTEM, "## CURENT BUILD : %-13s %30s ##\n", ZR_BUILD_VERSION,
              __DATE__ " " __TIME__);
    LogPrintf(LOG_SYSTEM, "## Debug features available  :                                 ##\n");
    LogPrintf(LOG_SYSTEM, "## * trace_system            : system messages                 ##\n");
    LogPrintf(LOG_SYSTEM, "## * error_exit              : throw errors                    ##\n");
    LogPrintf(LOG_SYSTEM, "## * guard/unguard           : TRY/CATCH mechanism             ##\n");
    LogPrintf(LOG_SYSTEM, "## * TRACE_ALLOCATIONS       : Count memory allocations        ##\n");
    LogPrintf(LOG_SYSTEM, "## * CONF_USE_CPP_EXCEPTIONS : Enable C++ exception handling   ##\n");
    LogPrintf(LOG_SYSTEM, "#################################################################\n");
    LogPrintf(LOG_APP, "Application '%s' started\n", GetWindowName());
    (void)commandLine; // switches are read from the global command line
    g_hInstance = instance;
    m_previousInstance = previousInstance;
    m_showCommand = showCommand;
    // Read before the window exists: showing the window can activate it and clip the cursor, and
    // OnActivateApp needs the earlier rectangle to give back.
    GetClipCursor(&m_savedClip);
    ProcesParameters();
    return InitApplication(windowed, icon);
    UNGUARD;
}

int cApplication::InitApplication(int windowed, HICON icon)
{
    GUARD("cApplication::InitApplication");
    HWND window = nullptr;
    {
        GUARD("CreateWindowEx");
        g_windowed = windowed;
        WNDCLASSA wc;
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = WindowProcedure;
        wc.cbClsExtra = 0;
        wc.cbWndExtra = 0;
        wc.hInstance = g_hInstance;
        wc.hIcon = icon;
        // Full screen registers no class cursor; OnSetCursor hides the pointer there.
        wc.hCursor = windowed ? LoadCursorA(nullptr, IDC_ARROW) : nullptr;
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        wc.lpszMenuName = nullptr;
        wc.lpszClassName = GetClassName();
        // A failed registration (the class exists already) shows in the creation.
        RegisterClassA(&wc);
        // The last argument comes back in WM_CREATE as lpCreateParams, which is how
        // WindowProcedure learns the object. The class name must be the one just registered.
        window = CreateWindowExA(0, GetClassName(), GetWindowName(),
                                 windowed ? WS_OVERLAPPEDWINDOW : WS_POPUP, 0, 0, 640, 480, nullptr,
                                 nullptr, g_hInstance, this);
        // Stored before the calls below, since they can send activation messages at once and
        // OnActivateApp clips to g_hWnd.
        g_hWnd = window;
        SetForegroundWindow(window);
        if (!window)
            RAISE_ERROR(LOG_APP, "failed to create window\n");
        SetMessageBoxOwnerSource(MainWindowOwner);
        ShowWindow(window, m_showCommand);
        UpdateWindow(window);
        SetFocus(window);
        UNGUARD;
    }
    return 1;
    UNGUARD;
}

int cApplication::Done()
{
    GUARD("cApplication::Done");
    LogPrintf(LOG_APP, "Application finished\n");
    // DestroyWindow sends WM_DESTROY before it returns, so OnDestroy still runs on this object
    // with g_hWnd set.
    const int result = DestroyWindow(g_hWnd);
    g_hWnd = nullptr;
    return result;
    UNGUARD;
}

int cApplication::Run()
{
    GUARD("cApplication::Run");
    LogPrintf(LOG_APP, "Entering main loop\n");
    int result = 0;
    for (;;)
    {
        MSG msg;
        // The peek leaves the message in the queue, so GetMessageA returns without blocking and
        // can report WM_QUIT by returning 0.
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE))
        {
            if (!GetMessageA(&msg, nullptr, 0, 0))
            {
                result = int(msg.wParam);
                break;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        else if (m_active || g_alwaysRun || RunsWithoutFocus())
        {
            // CloseRequested is not asked on this path; while frames run, MainLoop has to return 0
            // to end the loop, and the result then stays 0.
            if (!MainLoop())
                break;
        }
        else if (CloseRequested())
            break; // a close request or a quit signal ends the loop whatever the focus
        else
            WaitMessage(); // inactive: sleep until something arrives
    }
    LogPrintf(LOG_APP, "Main loop finished\n");
    return result;
    UNGUARD;
}

int cApplication::OnClose()
{
    // Default processing of WM_CLOSE would destroy the window; answering the message here prevents
    // that.
    return 0;
}

int cApplication::CloseRequested()
{
    return 0;
}

int cApplication::OnDestroy()
{
    // No quit message is posted, so destroying the window does not by itself end Run.
    return 0;
}

int cApplication::RunsWithoutFocus()
{
    return 0;
}

int cApplication::OnSetCursor(int, int)
{
    GUARD("cApplication::OnSetCursor");
    // With 0 the window procedure falls back to default processing, which shows the class cursor;
    // 1 stops there and keeps the pointer hidden.
    if (g_windowed)
        return 0;
    SetCursor(nullptr);
    return 1;
    UNGUARD;
}

int cApplication::OnActivate(WPARAM state, int)
{
    GUARD("cApplication::OnActivate");
    // The low word is 0 for deactivation, 1 for activation and 2 for activation by a mouse click;
    // the last two both become 1.
    const int active = LOWORD(state) != 0 ? 1 : 0;
    LogPrintf(LOG_APP, "Application received WM_ACTIVATE: %d\n", active);
    m_active = active;
    return 0;
    UNGUARD;
}

int cApplication::OnActivateApp(int active)
{
    GUARD("cApplication::OnActivateApp");
    LogPrintf(LOG_APP, "Application received WM_ACTIVATEAPP: %d\n", active);
    m_active = active;
    if (active)
        ClipToClientArea(g_hWnd);
    else
        ClipCursor(&m_savedClip);
    return 0;
    UNGUARD;
}

int cApplication::OnSetFocus()
{
    GUARD("cApplication::OnSetFocus");
    LogPrintf(LOG_APP, "Application received focus\n");
    m_active = 1;
    return 0;
    UNGUARD;
}

// Only the flag changes here; the cursor clip is given back by OnActivateApp.
int cApplication::OnKillFocus()
{
    GUARD("cApplication::OnKillFocus");
    LogPrintf(LOG_APP, "Application loses focus\n");
    m_active = 0;
    return 0;
    UNGUARD;
}

void cApplication::ProcesParameters()
{
    GUARD("cApplication::ProcesParameters");
    // A null module means the running executable. The buffer holds 260 characters and the
    // terminator, and a longer path is cut.
    GetModuleFileNameA(nullptr, g_appPath, sizeof g_appPath);
    LogPrintf(LOG_APP, "Current application path       : %s\n", g_appPath);
    UNGUARD;
}

int cApplication::MainLoop()
{
    // The base frame does nothing and keeps Run going.
    return 1;
}

const char* cApplication::GetWindowName()
{
    return "ZU Zazori";
}

const char* cApplication::GetClassName()
{
    return "QV_ENGINE_CLASS";
}

void cApplication::SetWindowSize(int width, int height)
{
    GUARD("cApplication::SetWindowSize");
    // Window style value 3 carries no frame bits: the adjusted rectangle is the client one.
    RECT rect{0, 0, width, height};
    AdjustWindowRect(&rect, 3, 0);
    // SetWindowPos expects a width and a height, not a corner; right and bottom can serve because
    // left and top are 0. The window also moves to the screen's origin.
    SetWindowPos(g_hWnd, nullptr, rect.left, rect.top, rect.right, rect.bottom,
                 SWP_NOZORDER | SWP_SHOWWINDOW);
    if (IsWindow(g_hWnd))
        ClipToClientArea(g_hWnd);
    if (g_input)
        g_input->SetWindow(0, 0, width, height);
    UNGUARD;
}

// Static because the system calls a plain function without an object. Messages that arrive before
// WM_CREATE, such as WM_NCCREATE, find null user data and take the default path.
LRESULT cApplication::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    GUARD("cApplication::WindowProcedure");
    if (message == WM_CREATE)
    {
        const CREATESTRUCTA* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        return DefWindowProcA(window, message, wParam, lParam);
    }
    cApplication* app = reinterpret_cast<cApplication*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (!app)
        return DefWindowProcA(window, message, wParam, lParam);
    switch (message)
    {
    case WM_DESTROY:
        return app->OnDestroy();
    case WM_ACTIVATE:
        return app->OnActivate(wParam, HIWORD(wParam));
    case WM_SETFOCUS:
        return app->OnSetFocus();
    case WM_KILLFOCUS:
        return app->OnKillFocus();
    case WM_CLOSE:
        return app->OnClose();
    case WM_ACTIVATEAPP:
        return app->OnActivateApp(int(wParam));
    case WM_SETCURSOR:
    {
        // The low word is the hit-test code and the high word the mouse message that caused the
        // request.
        const int handled = app->OnSetCursor(LOWORD(uintptr_t(lParam)), HIWORD(uintptr_t(lParam)));
        if (handled)
            return handled;
        return DefWindowProcA(window, message, wParam, lParam);
    }
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
    UNGUARD;
}

void InitCOM()
{
    GUARD("InitCOM");
    // COM is set up for the calling thread, and the matching CoUninitialize has to run on that
    // same thread.
    CoInitialize(nullptr);
    AddShutdownProcedure(CoUninitialize, "DoneCOM");
    UNGUARD;
}
