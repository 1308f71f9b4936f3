#pragma once
// cApplication: the base of the game's application object. It owns the one top-level window,
// its window class and the message loop, and turns the window messages the game cares about
// into virtual operations; the framework and the game application derive from it and override
// MainLoop (one game frame) and the handlers.
//
// What it promises:
// - The application object lives in the window's user data from WM_CREATE on; messages before
//   that, and after the object is gone, get default processing.
// - Run dispatches every waiting message first and runs one frame only when none waits and the
//   application is active (or always, with g_alwaysRun for a dedicated server). While inactive
//   it sleeps until a message arrives instead of spinning, and ends as soon as CloseRequested
//   answers 1: a close request or a quit signal is honoured whatever the focus.
// - Activation and focus each overwrite the active flag, in the order the window layer sends
//   them (activate-app, activate, focus; on loss: activate, activate-app, kill-focus).
// - Deactivation gives back the cursor clip that was in force before the application started;
//   activation clips the cursor to the client area and centres it.
// Main thread only; the window procedure runs inside Run's dispatch.

#include "platform/Win.h"

class cApplication
{
public:
    cApplication();
    virtual ~cApplication();

    virtual int Init(HINSTANCE instance, HINSTANCE previousInstance, const char* commandLine,
                     int showCommand, int windowed, HICON icon);
    virtual int Done();
    // Returns the quit message's code, or 0 when MainLoop ended the loop.
    virtual int Run();
    virtual int OnClose();
    virtual int OnDestroy();
    virtual int OnSetCursor(int hitTest, int mouseMessage);
    virtual int OnActivate(WPARAM state, int minimized);
    virtual int OnActivateApp(int active);
    virtual int OnSetFocus();
    virtual int OnKillFocus();
    virtual void ProcesParameters();
    // One frame; 0 ends Run.
    virtual int MainLoop();
    virtual const char* GetWindowName();
    virtual const char* GetClassName();
    // Whether the application has been asked to close (its window's close request, a quit
    // signal); the base never is, as its OnClose keeps the window.
    virtual int CloseRequested();
    // Whether frames go on while the window has no focus: a game that others play with goes on
    // whatever this window's state. The base runs only with focus (or the dedicated-run flag).
    virtual int RunsWithoutFocus();

    int InitApplication(int windowed, HICON icon);
    int IsActive() const { return m_active; }

    // Sizes the main window's client area, clips and centres the cursor and tells the input
    // devices the new area.
    static void SetWindowSize(int width, int height);
    static LRESULT WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    HINSTANCE m_previousInstance;
    int m_showCommand;
    RECT m_savedClip; // the cursor clip in force before the application started
    int m_active;
};

// Process-wide state of the shell.
extern HINSTANCE g_hInstance;
extern HWND g_hWnd;         // the main window, null when there is none
extern int g_windowed;      // 1 windowed, 0 full screen
extern int g_alwaysRun;     // frames run while inactive (dedicated server)
extern char g_appPath[261]; // the program's module path, empty until ProcesParameters

// Starts COM for the process and registers "DoneCOM".
void InitCOM();
