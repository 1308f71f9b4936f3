#pragma once
// A hidden window that can carry an OpenGL context (the renderer's device draws on it), on
// SDL's offscreen driver in tests. Destroyed with the object.

#include "platform/Win.h"

namespace zrtest
{
class cGLWindow
{
public:
    explicit cGLWindow(int width = 640, int height = 480);
    ~cGLWindow();
    cGLWindow(const cGLWindow&) = delete;
    cGLWindow& operator=(const cGLWindow&) = delete;
    HWND Handle() const { return m_window; }

private:
    HWND m_window;
};
} // namespace zrtest
