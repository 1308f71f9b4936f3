#pragma once
// cFrameWork: the layer of the application object between the shell (cApplication) and the
// game (cGameApp): it turns a bare window and message loop into a drawing program.
//
// InitApp reads the display size from "Cfg\render.cfg", opens the window, plays the intro
// movies, starts input, creates the renderer, runs every shader script of the data tree once,
// gives the renderer its line, triangle and wireframe shaders, loads the two fonts and sets up
// the camera. Its own frame (MainLoop) moves that camera from the keyboard and mouse and draws
// nothing; the game replaces it. Done takes it all down again in the reverse order that matters:
// fonts (they hold shader slots), input, renderer, window.
//
// What it promises:
// - A close request (the window's close message, a quit signal) only sets the close-request
//   flag; the next frame returns 0 and so ends the message loop, and while the window lacks the
//   focus (no frames run) the loop ends on the flag itself. A close request during the intro
//   also skips the movies still to come.
// - Frame times and the frame-rate counter use the unsigned difference of two tick counts, so
//   they stay right across the tick clock's wrap.
// - Focus changes acquire and release the input devices only once the input object exists.
// Main thread only.

#include "foundation/app/Application.h"
#include "foundation/common/List.h"
#include "render/Camera.h"

#include <cstdint>

class cFont;

// Key codes the bare frame reads (DirectInput scan codes).
enum : int
{
    FW_KEY_TAB = 15,
    FW_KEY_T = 20,
    FW_KEY_Y = 21,
    FW_KEY_U = 22,
    FW_KEY_F = 33,
    FW_KEY_G = 34,
    FW_KEY_H = 35,
    FW_KEY_J = 36,
    FW_KEY_LSHIFT = 42,
    FW_KEY_C = 46,
};

// Camera models of the bare frame, by m_nCameraModel modulo 3.
enum : int
{
    FW_CAMERA_WALK = 0,
    FW_CAMERA_FREE = 1,
    FW_CAMERA_FLY = 2,
};

class cFrameWork : public cApplication
{
public:
    cFrameWork();
    ~cFrameWork() override;

    // --- the virtual operations this layer gives ---
    int Done() override;
    // Sets the close-request flag; 0 keeps the window.
    int OnClose() override;
    // The close-request flag: the message loop ends on it even while the window lacks focus.
    int CloseRequested() override { return m_bCloseRequest; }
    int OnSetFocus() override;
    int OnKillFocus() override;
    // The bare frame: frame rate, time step, camera model, movement and turning, the camera to
    // the renderer. 0 once a close was requested.
    int MainLoop() override;
    // The framework start. Raises an error when the renderer cannot be created ("Render error").
    virtual int InitApp(HINSTANCE instance, HINSTANCE previousInstance, const char* commandLine, int showCommand,
                        int windowed);
    // The intro movies, relative to the install folder: none here.
    virtual const char* const* GetMovieList(int* count);

    // --- the shader script names already run ---
    // Begin empties the list; Name keeps the path upper-cased with '\' turned into '/' and
    // answers 1 when no kept path equals it, else 0; End frees the list.
    void ShaderRegisterBegin();
    int ShaderRegisterName(const char* path);
    void ShaderRegisterEnd();

    // Sets the texture manager's load budget (32,768,000 bytes), runs every file whose name ends
    // in ".script" once ("Loading shaders : '%s'" / "Skiping shaders : ..." on channel 31), then
    // loads "LineShader", "TriangleShader" and "WireShader" in one session for the renderer. The
    // shader manager must exist.
    void LoadShaderScripts();
    // The small font "Fonts\fontsmall.fnt" (horizontal scale 0.8) and the large one
    // "Fonts\fontlarge.fnt" (both scales 1.8); 1 when both loaded (the fonts exist either way
    // and draw nothing when they did not).
    int LoadFonts();
    // Gives the fonts back (before the shaders go).
    void FreeFonts();

    // Counts a frame; once at least 1000 ms have passed since the last measurement, m_fFps
    // becomes frames x 1000 / elapsed milliseconds and the count starts again at 1.
    void CountFrameRate();
    // Seconds between two tick counts, across the clock's wrap.
    static float TickStep(uint32_t from, uint32_t to) { return float(uint32_t(to - from)) * 0.001f; }
    // Units a second the camera moves, with or without the left shift key.
    static float MoveSpeed(int shiftDown) { return 3.0f * (shiftDown ? 1.0f : 0.0f) + 6.0f; }
    // "walk", "free" or "fly".
    const char* GetCameraModelName() const;

    // --- console functions ("AppReport", "AppResolution", "AppWindowed") ---
    static void s_Report();
    static void s_SetResolution(int width, int height);
    static void s_SetWindowed(int windowed);

    int m_bCloseRequest;
    cCamera m_camera;
    // The small and the large font (owned); the small one is the application font that the
    // console and the debug texts borrow.
    cFont* m_pFont;
    cFont* m_pLargeFont;
    int m_nCameraModel;
    float m_fFps;

protected:
    // The display size the window was opened with.
    int m_nWidth;
    int m_nHeight;
    int m_bWindowed;

private:
    cList<char*>* m_shaderPaths;
    // Time step and counters of the bare frame.
    uint32_t m_lastTick;
    int m_bHaveTick;
    int m_bTabLatch;
    int m_nFrameCount;
    uint32_t m_fpsMark;
};
