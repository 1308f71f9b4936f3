#pragma once
// The ground of the toolkit's tests: a fake tick clock, the input object on SDL events pushed
// to a test window, the recording renderer (or the real one on llvmpipe), a shader manager that
// knows the gallery skin, the file manager over the build's data and the tests' own files, the
// sound interface on the sound tests' recording driver, and the test host with the gallery
// skin, the two fonts and the tones.

#include "UiTestHost.h"
#include "support/GLWindow.h"
#include "support/InputTestSupport.h"
#include "support/RenderRecorder.h"
#include "support/TestSupport.h"

#include <SDL.h>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class cFileManager;
class cInput;
class cRenderDX;
class cQVSoundInterface;
class cShaderManager;
class cTextureManager;

namespace uitest
{
// A drawn quad in screen pixels, with its texture rectangle, colour and shader.
struct tQuad
{
    float x0, y0, x1, y1;
    float uL, vT, uR, vB;
    uint32_t colour;
    int shader;
};
// A drawn one-pixel line in screen pixels.
struct tLine
{
    float x0, y0, x1, y1;
    uint32_t colour;
};
// What was drawn since the last call, in order (the queue is flushed first).
struct tDrawn
{
    std::vector<tQuad> quads;
    std::vector<tLine> lines;
};

class UiFixture : public zrtest::InputFixture
{
protected:
    // The whole stack at a screen size; gl draws on llvmpipe instead of the recorder.
    void Start(int width = 640, int height = 480, bool gl = false);
    void TearDown() override;

    // --- input through SDL events ---
    // Moves the pointer to a screen position (a relative motion from where it will be).
    void PointerTo(int x, int y);
    void Button(int button, bool down); // SDL_BUTTON_LEFT, ...
    void Click(int x, int y, int button = SDL_BUTTON_LEFT);
    void Key(SDL_Scancode key, bool down);
    void Tap(SDL_Scancode key);
    void Wheel(int notches);
    // One UI frame: the clock moves on, input is read, the host updates and the sound refreshes.
    void Frame(uint32_t advance = 0);
    // Frames until every pending input has become an event and been delivered.
    void Pump(int maxFrames = 64);

    // --- what happened ---
    tDrawn Drawn();
    // The commands the host took out of its queue since the last call.
    std::vector<tEvent> Commands();
    // The tone numbers (0..12) started since the last call, in slot order.
    std::vector<int> Tones();
    // Pixels of the frame drawn by the real renderer (BGRA, top row first).
    std::vector<uint8_t> ReadPixels();
    uint32_t Pixel(const std::vector<uint8_t>& pixels, int x, int y) const; // 0xAARRGGBB

    int m_width = 640, m_height = 480;
    bool m_gl = false;
    cUiTestHost* m_host = nullptr;
    cInput* m_input = nullptr;
    std::unique_ptr<zrtest::cRenderRecorder> m_recorder;
    std::unique_ptr<zrtest::cGLWindow> m_glWindow;
    cRenderDX* m_dx = nullptr;
    cShaderManager* m_shaders = nullptr;
    cTextureManager* m_textures = nullptr;
    cFileManager* m_files = nullptr;
    cQVSoundInterface* m_sound = nullptr;
    zrtest::TempDir m_dir;
    std::vector<tEvent> m_commands;
    std::map<int, int> m_handleTone; // driver handle -> tone number
    int m_nextHandle = 100;
    int m_px = 0, m_py = 0;
};

// The gallery colour i as drawn on the screen (opaque ARGB).
uint32_t GalleryColour(int i);
// True when two ARGB colours differ by at most tolerance in each channel.
bool Near(uint32_t a, uint32_t b, int tolerance = 2);
// A command event for comparisons.
tEvent Command(int code, cWnd* target, int type = UI_EVENT_COMMAND);
bool SameCommand(const tEvent& a, const tEvent& b);
std::string Describe(const std::vector<tEvent>& events);
} // namespace uitest
