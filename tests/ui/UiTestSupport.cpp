/*
 * Builds the toolkit's stack around a test, drives it with SDL events and turns what it drew,
 * posted and played into values to compare. Start sets up the window and renderer, then files,
 * shaders, sound, input and the host, which draws on the globals set before it; TearDown begins
 * with the host and works back. A pushed event reaches the widgets only when Frame runs, directly
 * or through Pump, Click or Tap. Drawn, Commands and Tones take away what they report, so a test
 * can check one step at a time.
 */
#include "UiTestSupport.h"

#include "RecordingDriver.h"
#include "TexMaker.h"
#include "foundation/common/Queue.h"
#include "foundation/file/FileManager.h"
#include "foundation/input/Input.h"
#include "foundation/script/ScriptRunner.h"
#include "render/ShaderManager.h"
#include "render/TextureManager.h"
#include "render/dx/RenderDX.h"
#include "sound/QVSoundInterface.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <unistd.h>

namespace uitest
{
namespace
{
int NoMixer(float*)
{
    return 0;
}
} // namespace

// The ASSERT macros return from this function only, so a caller has to wrap the call in
// ASSERT_NO_FATAL_FAILURE to stop on a half-built stack.
void UiFixture::Start(int width, int height, bool gl)
{
    m_width = width;
    m_height = height;
    m_gl = gl;
    ASSERT_EQ(chdir(m_dir.Path().c_str()), 0); // render.log lands here
    // Events left in SDL's queue by an earlier test would otherwise be read as this test's input.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    if (gl)
    {
        ASSERT_TRUE(InitPlatformVideo());
        SetTickSource(FakeClock);
        s_now = 1000;
        m_glWindow = std::make_unique<zrtest::cGLWindow>(width, height);
        m_window = m_glWindow->Handle();
        m_dx = new cRenderDX();
        m_dx->m_config = tRenderConfig{
            0,           width, height, 0, 1, PF_X8R8G8B8, PF_D24S8, PF_X8R8G8B8, PF_A8R8G8B8,
            PF_A8R8G8B8, 1,     1,      0, 0, 50,          50,       50};
        m_dx->m_caps.bCanRenderWindowed = 1;
        m_dx->m_caps.nMaxSimultaneousTextures = 2;
        m_dx->m_caps.nMaxTextureWidth = m_dx->m_caps.nMaxTextureHeight = 4096;
        render = m_dx;
        ASSERT_EQ(m_dx->Init(m_window), 1) << m_dx->m_szError;
        m_dx->m_caps.nTextureMemory = 64u << 20;
        // Point sampling: a flat texel colour reaches every pixel exactly.
        m_dx->SetFilters(1, 1, 0);
    }
    else
    {
        ASSERT_NO_FATAL_FAILURE(OpenTestWindow("UiTest", "ui", width, height));
        // Line, wire and solid primitives on slots the skin's shaders never take.
        m_recorder = std::make_unique<zrtest::cRenderRecorder>(4093, 4094, 4095);
        m_recorder->m_config.nWidth = width;
        m_recorder->m_config.nHeight = height;
        m_recorder->SetClippingRect(nullptr);
    }
    m_files = new cFileManager(".zip", 2, ".kelto");
    m_files->AddHomeDirectory(ZR_DEMO_DATA);
    m_files->AddHomeDirectory(ZR_UI_TEST_DATA);
    m_files->SetUserFolder(m_dir.File("user").c_str());
    g_fileManager = m_files;
    SetScriptFileReader(ReadGameFile);
    // With the recorder there is no texture manager, and the shaders are told below not to load
    // textures.
    if (gl)
        textureManager = m_textures = new cTextureManager();
    shaderManager = m_shaders = new cShaderManager();
    m_shaders->LoadTextures(gl ? 1 : 0);
    m_shaders->m_bNoNameList = 1;
    ASSERT_EQ(m_shaders->ExecuteScript("Shaders\\ui.script"), 1);
    ASSERT_EQ(m_shaders->ExecuteScript("Shaders\\uitest.script"), 1);
    if (gl)
    {
        // The lines and bars of the real renderer, as the framework sets them.
        ASSERT_EQ(m_shaders->ExecuteScript("Shaders\\renderer.script"), 1);
        m_shaders->BeginShadersLoad();
        m_dx->SetLineShader(m_shaders->LoadShader("LineShader"));
        m_dx->SetTriangleShader(m_shaders->LoadShader("TriangleShader"));
        m_shaders->EndShadersLoad();
    }

    SetSndDriverFactory(RecordingFactory);
    SetSoundMixerSource(NoMixer);
    // The fail kind is a global that another test may have set, so it is cleared before the driver
    // is made.
    g_recordingFailKind = 0;
    m_sound = new cQVSoundInterface();
    g_soundInterface = m_sound;
    ASSERT_EQ(m_sound->Init(nullptr), 1);
    ASSERT_EQ(m_sound->UseDriver(1, 0, 44100), 1);

    m_input = new cInput();
    ASSERT_EQ(m_input->Init(m_window, GetModuleHandleA(nullptr)), 1);
    g_input = m_input;
    m_input->SetMode(1);
    // The bounds are inclusive: a width of 640 lets the pointer run from 0 to 639.
    m_input->SetWindow(0, 0, width - 1, height - 1);
    // PointerTo sends differences from m_px and m_py, so these must start where the pointer
    // starts.
    m_px = m_py = 0;
    g_uiPointerX = g_uiPointerY = 0;

    m_host = new cUiTestHost();
    cUiTestHost::SetScaleFromScreen();
    ASSERT_EQ(m_host->LoadSkin("gallery_skin.txt"), 1);
    ASSERT_EQ(m_host->LoadFonts(), 2);
    ASSERT_EQ(m_host->LoadSounds(), cUiTestHost::kSounds);
    // A lambda without captures converts to the plain function pointer the host wants; the fixture
    // travels as the context.
    m_host->m_commandLog = [](const tEvent& e, void* self)
    { static_cast<UiFixture*>(self)->m_commands.push_back(e); };
    m_host->m_commandContext = this;
    // Draining the log here also fills the handle map, without which later plays could not be
    // named.
    Tones(); // the tones' own creation
}

void UiFixture::TearDown()
{
    // The host goes first because its destructor releases its sounds through g_soundInterface,
    // which must still be alive.
    delete m_host;
    m_host = nullptr;
    g_uiScaleX = g_uiScaleY = 1.0f;
    g_input = nullptr;
    delete m_input;
    m_input = nullptr;
    g_soundInterface = nullptr;
    delete m_sound;
    m_sound = nullptr;
    SetSndDriverFactory(nullptr);
    SetSoundMixerSource(nullptr);
    delete m_shaders;
    shaderManager = m_shaders = nullptr;
    if (m_textures)
    {
        // Delete is repeated until the slot reads null, as one call need not empty it.
        for (int i = 0; i < TEXTUREMANAGER_MAX_TEXTURES; ++i)
            while (textureManager->m_texture[i])
                textureManager->Delete(i);
        delete m_textures;
        textureManager = m_textures = nullptr;
        textureLoadScale = 0.0f;
    }
    SetScriptFileReader(nullptr);
    g_fileManager = nullptr;
    delete m_files;
    m_files = nullptr;
    m_recorder.reset();
    if (m_dx)
    {
        // The renderer is closed while the window it was initialised on still exists.
        m_dx->Close();
        delete m_dx;
        m_dx = nullptr;
        render = nullptr;
    }
    if (m_glWindow)
    {
        m_glWindow.reset();
        SetTickSource(nullptr);
    }
    else if (m_window)
        CloseTestWindow();
    m_window = nullptr;
    // Leaves the temporary directory that Start entered, before m_dir is destroyed with the
    // fixture.
    if (chdir("/") != 0)
        ADD_FAILURE() << "chdir";
}

// From (10, 10) to (25, 5) this pushes a motion of 15, -5. The target is remembered at once, so
// several moves can be queued before a frame runs.
void UiFixture::PointerTo(int x, int y)
{
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(GetSDLWindow(m_window));
    e.motion.xrel = x - m_px;
    e.motion.yrel = y - m_py;
    SDL_PushEvent(&e);
    m_px = x;
    m_py = y;
}

void UiFixture::Button(int button, bool down)
{
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = SDL_GetWindowID(GetSDLWindow(m_window));
    e.button.button = Uint8(button);
    SDL_PushEvent(&e);
}

// The move, the press and the release each get a frame of their own, so the widget is highlighted
// before it is pressed and pressed before it is released.
void UiFixture::Click(int x, int y, int button)
{
    PointerTo(x, y);
    Frame();
    Button(button, true);
    Frame();
    Button(button, false);
    Pump();
}

void UiFixture::Key(SDL_Scancode key, bool down)
{
    zrtest::PushKey(key, down);
}

void UiFixture::Tap(SDL_Scancode key)
{
    Key(key, true);
    Key(key, false);
    Pump();
}

void UiFixture::Wheel(int notches)
{
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = SDL_GetWindowID(GetSDLWindow(m_window));
    e.wheel.y = notches;
    SDL_PushEvent(&e);
}

// Clock and input come before the host so that it works with this frame's time and events. With
// the default advance of 0 time stands still: two clicks in a row fall on the same tick, and a
// test that wants them apart must move s_now itself.
void UiFixture::Frame(uint32_t advance)
{
    s_now += advance;
    m_input->Refresh();
    m_host->UpdateMenu();
    m_sound->Refresh3d();
}

void UiFixture::Pump(int maxFrames)
{
    Frame();
    // Goes on while a key is waiting or the interface's pointer lags behind the input's. The limit
    // stops a test from hanging if that never settles: 64 allows 65 frames with the first.
    for (int i = 0; i < maxFrames && (m_input->KeyHit() || m_input->m_mouseX != g_uiPointerX ||
                                      m_input->m_mouseY != g_uiPointerY);
         ++i)
        Frame();
}

tDrawn UiFixture::Drawn()
{
    tDrawn out;
    // The real renderer records nothing, so there the result is empty and ReadPixels is the way to
    // look.
    if (!m_recorder)
        return out;
    zrtest::cRenderRecorder& r = *m_recorder;
    const float w = float(r.m_config.nWidth), h = float(r.m_config.nHeight);
    // Camera units have their origin in the middle and y upwards; screen pixels start at the top
    // left. On a 640 by 480 plane and screen, (-320, 240) becomes (0, 0) and (0, 0) becomes (320,
    // 240).
    auto px = [&](float x) { return x * w / r.m_camera.m_fPlaneWidth + w * 0.5f; };
    auto py = [&](float y) { return h * 0.5f - y * h / r.m_camera.m_fPlaneHeight; };
    for (const zrtest::tRecordedBatch& b : r.TakeBatches())
    {
        const std::vector<tRenderVertex> v = b.RenderVertices();
        if (b.m_shader == g_lineShader)
        {
            for (size_t i = 0; i + 1 < v.size(); i += 2)
                out.lines.push_back(
                    tLine{px(v[i].x), py(v[i].y), px(v[i + 1].x), py(v[i + 1].y), v[i].color});
            continue;
        }
        // Four vertices make a quad; the first and third are opposite corners, enough for an
        // upright rectangle. The colour is the first vertex's, so a gradient would not show.
        for (size_t i = 0; i + 3 < v.size(); i += 4)
            out.quads.push_back(tQuad{px(v[i].x), py(v[i].y), px(v[i + 2].x), py(v[i + 2].y),
                                      v[i].u, v[i].v, v[i + 2].u, v[i + 2].v, v[i].color,
                                      b.m_shader});
    }
    return out;
}

std::vector<tEvent> UiFixture::Commands()
{
    std::vector<tEvent> out;
    out.swap(m_commands);
    return out;
}

// Rebuilds tone numbers from the driver's call log, where a play names only a handle. Handles are
// taken to count up from 100 in order of creation, so m_nextHandle is advanced for each creation:
// if tone07.wav is the eighth sound made, it gets 107, and "Play(107" later yields 7.
std::vector<int> UiFixture::Tones()
{
    std::vector<int> out;
    cRecordingDriver* d = cRecordingDriver::s_last;
    if (!d)
        return out;
    for (const std::string& c : d->m_calls)
    {
        if (c.rfind("NewSound(", 0) == 0 || c.rfind("NewStreamingSound(", 0) == 0)
        {
            const size_t at = c.find("tone");
            // A sound that is no tone still uses up a handle and is stored as -1, which keeps the
            // count in step with the driver.
            m_handleTone[m_nextHandle++] = at == std::string::npos ? -1 : atoi(c.c_str() + at + 4);
        }
        else if (c.rfind("Play(", 0) == 0)
        {
            const auto it = m_handleTone.find(atoi(c.c_str() + 5));
            out.push_back(it == m_handleTone.end() ? -1 : it->second);
        }
    }
    d->Clear();
    return out;
}

// Without the real renderer the sizes stay 0 and the two expectations fail, so a test must have
// called Start with gl set.
std::vector<uint8_t> UiFixture::ReadPixels()
{
    std::vector<uint8_t> pixels;
    int w = 0, h = 0;
    if (m_dx)
        m_dx->d3dd->ReadRenderTarget(pixels, &w, &h);
    EXPECT_EQ(w, m_width);
    EXPECT_EQ(h, m_height);
    return pixels;
}

uint32_t UiFixture::Pixel(const std::vector<uint8_t>& pixels, int x, int y) const
{
    // A point off the screen or a buffer too short gives 0, which reads as fully transparent
    // black.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height ||
        pixels.size() < size_t(m_width * m_height * 4))
        return 0;
    // Rows follow each other without padding, four bytes a pixel: at width 640, pixel (2, 1)
    // begins at byte 2568.
    const uint8_t* p = &pixels[size_t(y * m_width + x) * 4];
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

uint32_t GalleryColour(int i)
{
    return texmake::UiTestColour(i);
}

bool Near(uint32_t a, uint32_t b, int tolerance)
{
    // The shifts 0, 8 and 16 cover blue, green and red; alpha is not compared. With a tolerance of
    // 2, 0x10 matches 0x12 but not 0x13.
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

tEvent Command(int code, cWnd* target, int type)
{
    tEvent e = tEvent();
    e.type = type;
    // The event holds the code in 16 bits, so a code has to fit in that range to compare equal
    // later.
    e.command.code = int16_t(code);
    e.command.target = target;
    return e;
}

// Looks at type, code and target alone; other contents of the events may differ.
bool SameCommand(const tEvent& a, const tEvent& b)
{
    return a.type == b.type && a.command.code == b.command.code &&
           a.command.target == b.command.target;
}

// Gives failure messages the same three fields that SameCommand compares, with the target as an
// address.
std::string Describe(const std::vector<tEvent>& events)
{
    std::ostringstream out;
    for (const tEvent& e : events)
        out << "{" << e.type << "," << e.command.code << ","
            << static_cast<const void*>(e.command.target) << "} ";
    return out.str();
}
} // namespace uitest
