#pragma once
// Windows-shaped windowing over SDL2: window classes, top-level windows, one message queue with
// the Windows message numbers, activation and focus, the cursor (clip, position, show count,
// shape) and the few system queries the game makes.
//
// What it promises:
// - One SDL event stream feeds everything. PumpPlatformEvents drains SDL, hands every event to
//   the registered listeners first (the input devices keep their buffered records there) and
//   then turns it into window messages. Whoever pumps (the message loop, or the input devices'
//   own reads) keeps both fed.
// - Activation arrives in the Windows order, each message overwriting the application's idea of
//   being active: gain = WM_ACTIVATEAPP(1), WM_ACTIVATE(WA_ACTIVE), WM_SETFOCUS; loss =
//   WM_ACTIVATE(WA_INACTIVE), WM_ACTIVATEAPP(0), WM_KILLFOCUS. Showing, SetForegroundWindow
//   and SetFocus run the gain sequence at once, because headless drivers never report focus.
//   Focus changes that SDL reports are sent (not posted) at the next PeekMessage, GetMessage
//   or WaitMessage, as Windows delivers messages sent from elsewhere, so a window procedure
//   never runs inside an input read.
// - Messages produced: WM_CREATE/WM_NCCREATE, WM_DESTROY/WM_NCDESTROY, WM_SIZE, WM_ACTIVATE,
//   WM_SETFOCUS, WM_KILLFOCUS, WM_CLOSE (window close request or a quit signal), WM_QUIT,
//   WM_ACTIVATEAPP, WM_SETCURSOR, WM_KEYDOWN/UP, WM_MOUSEMOVE, the button messages and
//   WM_MOUSEWHEEL. TranslateMessage makes no WM_CHAR (nothing reads it).
// - Client sizes are exact: AdjustWindowRect leaves the rectangle as it is, since an SDL window
//   is sized by its client area.
// - Without a display, windows are created on SDL's offscreen driver.
// Main thread only.

#include <cstdint>
#include <string>

union SDL_Event;
struct SDL_Surface;
struct SDL_Window;

typedef uint32_t UINT;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint16_t WORD;
typedef uint16_t ATOM;
typedef uint8_t BYTE;
typedef int BOOL;
typedef int32_t HRESULT;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef intptr_t LONG_PTR;

typedef struct HWND__* HWND;
typedef struct HINSTANCE__* HINSTANCE;
typedef struct HICON__* HICON;
typedef HICON HCURSOR;
typedef struct HBRUSH__* HBRUSH;
typedef struct HMENU__* HMENU;
typedef void* HGDIOBJ;

typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);

struct RECT
{
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

struct POINT
{
    LONG x;
    LONG y;
};

struct MSG
{
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

struct WNDCLASSA
{
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    const char* lpszMenuName;
    const char* lpszClassName;
};

struct CREATESTRUCTA
{
    void* lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    const char* lpszName;
    const char* lpszClass;
    DWORD dwExStyle;
};

struct CURSORINFO
{
    DWORD cbSize;
    DWORD flags;
    HCURSOR hCursor;
    POINT ptScreenPos;
};

// Message numbers.
enum : UINT
{
    WM_NULL = 0x0000,
    WM_CREATE = 0x0001,
    WM_DESTROY = 0x0002,
    WM_MOVE = 0x0003,
    WM_SIZE = 0x0005,
    WM_ACTIVATE = 0x0006,
    WM_SETFOCUS = 0x0007,
    WM_KILLFOCUS = 0x0008,
    WM_PAINT = 0x000F,
    WM_CLOSE = 0x0010,
    WM_QUIT = 0x0012,
    WM_ACTIVATEAPP = 0x001C,
    WM_SETCURSOR = 0x0020,
    WM_NCCREATE = 0x0081,
    WM_NCDESTROY = 0x0082,
    WM_KEYFIRST = 0x0100,
    WM_KEYDOWN = 0x0100,
    WM_KEYUP = 0x0101,
    WM_CHAR = 0x0102,
    WM_SYSKEYDOWN = 0x0104,
    WM_SYSKEYUP = 0x0105,
    WM_KEYLAST = 0x0109,
    WM_MOUSEFIRST = 0x0200,
    WM_MOUSEMOVE = 0x0200,
    WM_LBUTTONDOWN = 0x0201,
    WM_LBUTTONUP = 0x0202,
    WM_LBUTTONDBLCLK = 0x0203,
    WM_RBUTTONDOWN = 0x0204,
    WM_RBUTTONUP = 0x0205,
    WM_RBUTTONDBLCLK = 0x0206,
    WM_MBUTTONDOWN = 0x0207,
    WM_MBUTTONUP = 0x0208,
    WM_MBUTTONDBLCLK = 0x0209,
    WM_MOUSEWHEEL = 0x020A,
    WM_XBUTTONDOWN = 0x020B,
    WM_XBUTTONUP = 0x020C,
    WM_MOUSELAST = 0x020D,
    WM_USER = 0x0400,
};

enum : UINT
{
    WA_INACTIVE = 0,
    WA_ACTIVE = 1,
    WA_CLICKACTIVE = 2,
};

enum : UINT
{
    SIZE_RESTORED = 0,
    SIZE_MINIMIZED = 1,
    SIZE_MAXIMIZED = 2,
};

enum : int
{
    HTCLIENT = 1,
};

// Key and button state bits of the mouse messages' wParam.
enum : UINT
{
    MK_LBUTTON = 0x0001,
    MK_RBUTTON = 0x0002,
    MK_SHIFT = 0x0004,
    MK_CONTROL = 0x0008,
    MK_MBUTTON = 0x0010,
    MK_XBUTTON1 = 0x0020,
    MK_XBUTTON2 = 0x0040,
};

enum : UINT
{
    WHEEL_DELTA = 120,
};

// Class and window styles.
enum : UINT
{
    CS_VREDRAW = 0x0001,
    CS_HREDRAW = 0x0002,
};

enum : DWORD
{
    WS_OVERLAPPED = 0x00000000,
    WS_POPUP = 0x80000000,
    WS_VISIBLE = 0x10000000,
    WS_CAPTION = 0x00C00000,
    WS_SYSMENU = 0x00080000,
    WS_THICKFRAME = 0x00040000,
    WS_MINIMIZEBOX = 0x00020000,
    WS_MAXIMIZEBOX = 0x00010000,
    WS_OVERLAPPEDWINDOW = 0x00CF0000,
};

inline constexpr int CW_USEDEFAULT = int(0x80000000u);

// ShowWindow commands.
enum : int
{
    SW_HIDE = 0,
    SW_SHOWNORMAL = 1,
    SW_SHOWMINIMIZED = 2,
    SW_SHOWMAXIMIZED = 3,
    SW_SHOWNOACTIVATE = 4,
    SW_SHOW = 5,
    SW_MINIMIZE = 6,
    SW_SHOWMINNOACTIVE = 7,
    SW_SHOWNA = 8,
    SW_RESTORE = 9,
    SW_SHOWDEFAULT = 10,
};

// SetWindowPos flags.
enum : UINT
{
    SWP_NOSIZE = 0x0001,
    SWP_NOMOVE = 0x0002,
    SWP_NOZORDER = 0x0004,
    SWP_NOACTIVATE = 0x0010,
    SWP_SHOWWINDOW = 0x0040,
    SWP_HIDEWINDOW = 0x0080,
    SWP_ASYNCWINDOWPOS = 0x4000,
};

enum : UINT
{
    PM_NOREMOVE = 0x0000,
    PM_REMOVE = 0x0001,
};

enum : int
{
    GWLP_WNDPROC = -4,
    GWLP_HINSTANCE = -6,
    GWL_EXSTYLE = -20,
    GWL_STYLE = -16,
    GWLP_USERDATA = -21,
};

enum : int
{
    SM_CXSCREEN = 0,
    SM_CYSCREEN = 1,
};

enum : int
{
    WHITE_BRUSH = 0,
    LTGRAY_BRUSH = 1,
    GRAY_BRUSH = 2,
    DKGRAY_BRUSH = 3,
    BLACK_BRUSH = 4,
    NULL_BRUSH = 5,
};

enum : DWORD
{
    CURSOR_SHOWING = 0x00000001,
};

#define MAKEINTRESOURCEA(i)                                                                        \
    (reinterpret_cast<const char*>(static_cast<uintptr_t>(static_cast<WORD>(i))))
#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define IDI_APPLICATION MAKEINTRESOURCEA(32512)

inline WORD LOWORD(uintptr_t value)
{
    return WORD(value & 0xFFFF);
}
inline WORD HIWORD(uintptr_t value)
{
    return WORD((value >> 16) & 0xFFFF);
}
inline LPARAM MAKELPARAM(int low, int high)
{
    return LPARAM(uint32_t(WORD(low)) | (uint32_t(WORD(high)) << 16));
}
inline WPARAM MAKEWPARAM(int low, int high)
{
    return WPARAM(uint32_t(WORD(low)) | (uint32_t(WORD(high)) << 16));
}
// Signed coordinates of a mouse message's lParam.
inline int GET_X_LPARAM(LPARAM l)
{
    return int(int16_t(LOWORD(uintptr_t(l))));
}
inline int GET_Y_LPARAM(LPARAM l)
{
    return int(int16_t(HIWORD(uintptr_t(l))));
}

// Window classes. Names compare without regard to case; a second registration of a name fails.
ATOM RegisterClassA(const WNDCLASSA* windowClass);
BOOL UnregisterClassA(const char* className, HINSTANCE instance);

// Windows. Creation sends WM_NCCREATE and WM_CREATE (a WM_CREATE result of -1 fails it); the
// window starts hidden unless the style holds WS_VISIBLE.
HWND CreateWindowExA(DWORD exStyle, const char* className, const char* windowName, DWORD style,
                     int x, int y, int width, int height, HWND parent, HMENU menu,
                     HINSTANCE instance, void* param);
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
BOOL IsWindowVisible(HWND window);
BOOL ShowWindow(HWND window, int command);
BOOL UpdateWindow(HWND window);
BOOL SetForegroundWindow(HWND window);
HWND GetForegroundWindow();
HWND GetActiveWindow();
HWND SetFocus(HWND window);
HWND GetFocus();
BOOL SetWindowTextA(HWND window, const char* text);
int GetWindowTextA(HWND window, char* text, int size);
LONG_PTR GetWindowLongPtrA(HWND window, int index);
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value);
BOOL GetClientRect(HWND window, RECT* rect);
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL ClientToScreen(HWND window, POINT* point);
BOOL ScreenToClient(HWND window, POINT* point);
BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu);
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);

// Messages.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// 1 once a quit request came from outside the program (SIGTERM, SIGINT: SDL's quit event),
// not from a window or the game itself.
int OutsideQuitRequested();
BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
// 0 for WM_QUIT, -1 for a window filter that is not a window, else 1. Blocks until a message.
BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax);
BOOL WaitMessage();
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The cursor. Coordinates are screen coordinates; a window's client origin is its SDL position.
BOOL ClipCursor(const RECT* rect);
BOOL GetClipCursor(RECT* rect);
BOOL SetCursorPos(int x, int y);
BOOL GetCursorPos(POINT* point);
int ShowCursor(BOOL show);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
BOOL GetCursorInfo(CURSORINFO* info);
HCURSOR LoadCursorA(HINSTANCE instance, const char* name);
// The program's icon resources (see WinIcon.cpp): an icon of the module (instance non-null), by
// number (MAKEINTRESOURCEA) or by a plain name. There are no system icons: a null instance gives
// null. Null with ERROR_RESOURCE_NAME_NOT_FOUND when the resource file is missing, or
// ERROR_INVALID_DATA when it is not an icon image this layer reads. A loaded icon lives as long
// as the program (as a shared icon does), so the same resource gives the same handle.
enum : DWORD
{
    ERROR_INVALID_DATA = 13,
    ERROR_RESOURCE_NAME_NOT_FOUND = 1814,
};
HICON LoadIconA(HINSTANCE instance, const char* name);

// The primary screen's size (ZR_DESKTOP_SIZE="WxH" overrides what the display reports).
int GetSystemMetrics(int index);
HGDIOBJ GetStockObject(int index);

// The program's module: a stable non-null handle (its path: GetModuleFileNameA, platform/Path.h).
HINSTANCE GetModuleHandleA(const char* moduleName);

// COM result codes, with the Windows values.
inline bool SUCCEEDED(HRESULT r)
{
    return r >= 0;
}
inline bool FAILED(HRESULT r)
{
    return r < 0;
}
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = HRESULT(0x80004002u);
inline constexpr HRESULT E_POINTER = HRESULT(0x80004003u);
inline constexpr HRESULT E_FAIL = HRESULT(0x80004005u);
inline constexpr HRESULT E_PENDING = HRESULT(0x8000000Au);
inline constexpr HRESULT E_ACCESSDENIED = HRESULT(0x80070005u);
inline constexpr HRESULT E_HANDLE = HRESULT(0x80070006u);
inline constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057u);
inline constexpr HRESULT CO_E_NOTINITIALIZED = HRESULT(0x800401F0u);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = HRESULT(0x80040110u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = HRESULT(0x80040154u);

// COM has no runtime here: the calls keep their results (S_OK, then S_FALSE while already
// initialised) so the start-up and shutdown code reads as on Windows.
HRESULT CoInitialize(void* reserved);
void CoUninitialize();

// --- The layer's own entry points -------------------------------------------------------------

// Starts SDL video (falling back to the offscreen driver when no display can be opened).
// Returns 1 when windows can be created.
int InitPlatformVideo();

// Whether windows created from now on can carry an OpenGL context (the renderer asks before the
// application opens its window). Off by default: a window without GL needs no GL driver.
void SetWindowOpenGL(int on);
int GetWindowOpenGL();
// How many times a window without GL has been filled with its class's background (on UpdateWindow
// and whenever the display exposes it): all that such a window ever shows.
int GetWindowBackgroundFills();
// A program that shows nothing (a dedicated server) starts its video, where nothing names a
// display or a driver (DISPLAY, WAYLAND_DISPLAY, SDL_VIDEODRIVER), on SDL's dummy driver: its
// window needs no display and no GL driver. Call before the first window.
void PreferHeadlessVideo();
// The name of the video driver in use, "none" before video starts.
const char* GetPlatformVideoDriver();

// Called with a window's handle just before its SDL window is destroyed (the renderer's layer
// deletes the GL context it made on it). One hook; null removes it.
typedef void (*tWindowDestroyHook)(HWND window);
void SetWindowDestroyHook(tWindowDestroyHook hook);

// Where the module's resources are: "<folder of the executable>/res" unless set (null: back to
// that). Icon resource N is the file "iconN.tga" there, a plain name "<name>.tga": an
// uncompressed true-colour TGA of 24 or 32 bits, 1 to 256 texels a side, either row order.
void SetResourceFolder(const char* folder);
std::string GetResourceFolder();
// The image behind an icon handle (ARGB8888, owned by the layer), null for anything else.
SDL_Surface* GetIconSurface(HICON icon);
// The icon a window shows: its class icon when it was created (null when none).
HICON GetWindowIcon(HWND window);

// The SDL window behind a window handle (null for anything that is not a window).
SDL_Window* GetSDLWindow(HWND window);
HWND GetWindowFromSDL(uint32_t sdlWindowId);

// Listeners see every SDL event before it becomes window messages. Flags: see below.
enum : unsigned
{
    PLATFORM_EVENT_WARP = 1, // a mouse motion that only echoes SetCursorPos
};
typedef void (*tPlatformEventListener)(const SDL_Event& event, unsigned flags, void* context);
void AddPlatformEventListener(tPlatformEventListener listener, void* context);
void RemovePlatformEventListener(tPlatformEventListener listener, void* context);

// Drains the SDL event queue into the listeners and the message queue.
void PumpPlatformEvents();

// The Windows virtual-key code of an SDL scancode (0 when it has none).
UINT VirtualKeyFromScancode(int sdlScancode);
