/*
 * Creates a pop-up window while the platform's OpenGL window setting is on, and destroys it with
 * its object.
 */
#include "support/GLWindow.h"

namespace zrtest
{
namespace
{
LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

const char* ClassName()
{
    // Registration happens on first use and is skipped for later windows.
    static bool registered = false;
    if (!registered)
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = Procedure;
        wc.lpszClassName = "ZrTestGLWindow";
        RegisterClassA(&wc);
        registered = true;
    }
    return "ZrTestGLWindow";
}
} // namespace

cGLWindow::cGLWindow(int width, int height)
{
    // The setting outlives this call, so the caller's value is put back straight after the
    // creation.
    const int saved = GetWindowOpenGL();
    SetWindowOpenGL(1);
    m_window = CreateWindowExA(0, ClassName(), "gl test", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                               nullptr, nullptr);
    SetWindowOpenGL(saved);
}

cGLWindow::~cGLWindow()
{
    if (m_window)
        DestroyWindow(m_window);
}
} // namespace zrtest
