/*
 * Brings up the application's window, input, renderer, shaders and fonts, runs a simple camera
 * frame, and takes everything down again. InitApp goes from configuration to window, intro movies
 * and input, and then to the renderer and what draws with it; a dedicated server leaves before the
 * renderer. Done releases the fonts before the renderer and ends the base application last.
 * MainLoop turns key and mouse state into camera movement and reports through its result whether
 * to go on. The console functions at the end report resource use and reset the renderer with a
 * changed display configuration.
 */
#include "app/FrameWork.h"

#include "foundation/common/Text.h"
#include "foundation/console/Console.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/FileManager.h"
#include "foundation/input/Input.h"
#include "foundation/io/CmdLine.h"
#include "foundation/io/ConfigFile.h"
#include "platform/MsgBox.h"
#include "platform/Sync.h"
#include "platform/Time.h"
#include "render/Font.h"
#include "render/Render.h"
#include "render/RenderInterface.h"
#include "render/ShaderManager.h"
#include "render/TextureManager.h"
#include "sound/QVSoundInterface.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// Console colours of the application's reports.
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kYellow = 0xFFFFFF00;

// One report line into the console, or into the log while there is no console.
void Say(uint32_t colour, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Say(uint32_t colour, const char* format, ...)
{
    // Longer reports are cut to 1023 characters. The finished text is then passed on as an
    // argument of "%s", so a percent sign in it is not read as a format.
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (g_console)
        g_console->AddString2Display(colour, "%s", text);
    else
        LogPrintf(LOG_APP, "%s\n", text);
}

// Whether a found name is a shader script: it ends in ".script", whatever the letter case.
bool IsScriptName(const char* name)
{
    // The length test comes first because the pointer to the last seven characters would otherwise
    // start before the name.
    const size_t length = strlen(name);
    return length >= 7 && strcasecmp(name + length - 7, ".script") == 0;
}
} // namespace

cFrameWork::cFrameWork()
    : m_bCloseRequest(0), m_pFont(nullptr), m_pLargeFont(nullptr), m_nCameraModel(2), m_fFps(0.0f), m_nWidth(640),
      m_nHeight(480), m_bWindowed(0), m_shaderPaths(nullptr), m_lastTick(0), m_bHaveTick(0), m_bTabLatch(0),
      m_nFrameCount(0), m_fpsMark(GetTickCount())
{
}

// Both calls do nothing when their pointers are already null, so destruction after Done frees
// nothing twice.
cFrameWork::~cFrameWork()
{
    GUARD("cFrameWork::~cFrameWork");
    ShaderRegisterEnd();
    FreeFonts();
    UNGUARD;
}

// --- start and end ----------------------------------------------------------------------------

int cFrameWork::InitApp(HINSTANCE instance, HINSTANCE previousInstance, const char* commandLine, int showCommand,
                        int windowed)
{
    GUARD("cFrameWork::InitApp");
    // The display size; the renderer reads the same file for its own settings.
    {
        cConfigFile config;
        config.DeclareInt("WINDOWED", &m_bWindowed, 0);
        config.DeclareInt("WIDTH", &m_nWidth, 640);
        config.DeclareInt("HEIGHT", &m_nHeight, 480);
        config.Load("Cfg\\render.cfg");
    }
    // The choice follows WINDOWED from the configuration file, not the windowed argument, which is
    // only handed to the base class. Full screen replaces the configured size with the screen's
    // own.
    if (!m_bWindowed)
    {
        m_nWidth = GetSystemMetrics(SM_CXSCREEN);
        m_nHeight = GetSystemMetrics(SM_CYSCREEN);
    }
    ShowCursor(0);
    // The window's icon; without it the window simply has none.
    HICON icon = LoadIconA(instance, MAKEINTRESOURCEA(104));
    if (!icon)
        LogPrintf(LOG_APP, "No window icon (resource 104 in '%s', error %u)\n", GetResourceFolder().c_str(),
                  unsigned(GetLastError()));

    // A dedicated server shows nothing: no renderer, no GL context, no movie, nothing presented;
    // it needs no display at all. Its window (where the display has one) shows its background.
    const bool dedicated = g_cmdLine && g_cmdLine->Search("-dedicated", 0) >= 0;
    // Decided before the base Init, as is the GL setting below, because Init creates the window
    // that depends on both.
    if (dedicated)
        PreferHeadlessVideo();
    // The renderer draws into this window later: it must be able to carry a GL context.
    SetWindowOpenGL(dedicated ? 0 : 1);
    cApplication::Init(instance, previousInstance, commandLine, showCommand, windowed, icon);
    cApplication::SetWindowSize(m_nWidth, m_nHeight);
    LogPrintf(LOG_APP, "Video driver '%s'\n", GetPlatformVideoDriver());

    // Search gives a negative number when the option is absent. This option is tested first, so a
    // dedicated server started with it logs the skip line.
    if (g_cmdLine && g_cmdLine->Search("-nointro", 0) >= 0)
        LogPrintf(LOG_APP, "skip intro movies\n");
    else if (dedicated)
        LogPrintf(LOG_APP, "a dedicated server plays no intro movies\n");
    else
    {
        // The count starts at 0 and the loop also tests the list itself, so a null list plays
        // nothing.
        int count = 0;
        const char* const* movies = GetMovieList(&count);
        const RECT screen{0, 0, m_nWidth, m_nHeight};
        // A close request during a movie ends the intro: the rest is not played.
        for (int i = 0; movies && i < count && !m_bCloseRequest; ++i)
        {
            const std::string path = g_fileManager ? g_fileManager->GetInstallReadPath(movies[i]) : movies[i];
            LogPrintf(LOG_APP, "play movie : '%s'\n", path.c_str());
            cRender::PlayMovie(g_hWnd, path.c_str(), &screen);
        }
    }

    // Input is bound to the window, so this has to follow the base Init. It comes before the
    // dedicated exit, so a server gets an input object too.
    InputInit(g_hWnd, instance, 0);
    g_input->SetAsExclusive(0);

    if (dedicated)
    {
        LogPrintf(LOG_APP, "Dedicated server: no renderer, nothing is drawn\n");
        // The scripts are run even without a renderer; LoadShaderScripts itself skips handing
        // shaders to a null one.
        LoadShaderScripts();
        m_nCameraModel = FW_CAMERA_FLY;
        return 1;
    }

    // An interface that answers success without a renderer (an API it does not build) fails too:
    // everything after this step draws.
    if (!renderInterface || !renderInterface->CreateRender(g_hWnd, "Cfg\\render.cfg") || !render)
    {
        // Takes the first explanation that applies. The interface's own error text is looked at
        // only once the interface is known to exist.
        const char* text = !renderInterface ? "no render interface"
                           : renderInterface->m_szError[0] ? renderInterface->m_szError
                                                            : "no renderer was created";
        MessageBoxA(g_hWnd, text, "Render error", MB_OK);
        RAISE_ERROR(LOG_RENDER, "ERROR: %s\n", text);
    }

    // The cursor stays inside the client area, in its centre.
    RECT client;
    if (GetClientRect(g_hWnd, &client))
    {
        LogPrintf(LOG_APP, "Window client area %d x %d\n", int(client.right - client.left),
                  int(client.bottom - client.top));
        // GetClientRect answers relative to the window, while ClipCursor and SetCursorPos take
        // screen coordinates. A 640 x 480 client area whose corner lies at (100, 50) clips to 100,
        // 50, 740, 530 and puts the cursor at (420, 290).
        POINT topLeft{client.left, client.top};
        POINT bottomRight{client.right, client.bottom};
        ClientToScreen(g_hWnd, &topLeft);
        ClientToScreen(g_hWnd, &bottomRight);
        const RECT area{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
        ClipCursor(&area);
        SetCursorPos((area.left + area.right) / 2, (area.top + area.bottom) / 2);
    }

    // Run ahead of the fonts, which take shader slots of their own.
    LoadShaderScripts();
    // A font that does not load draws nothing; the start goes on.
    if (!LoadFonts())
        LogPrintf(LOG_APP, "The application fonts could not be loaded\n");

    m_nCameraModel = FW_CAMERA_FLY;
    // Height over width: 640 x 480 gives 0.75.
    const float aspect = float(render->m_config.nHeight) / float(render->m_config.nWidth);
    // Compares the display's shape with 4:3. A 1024 x 768 display gives 1.0 and a 1920 x 1080 one
    // 0.75; an unknown width falls back to 1.0 instead of dividing by zero.
    const float ratio = render->m_nDisplayWidth > 0
                            ? float(render->m_nDisplayHeight * 4) / float(render->m_nDisplayWidth * 3)
                            : 1.0f;
    m_camera.SetProjection(90.0f, aspect, ratio, 0.03f, 500.0f);
    render->SetCamera(&m_camera);
    m_camera.FlyMove(cVector3(0.0f, 5.0f, 0.0f));
    m_camera.FlyApply();
    return 1;
    UNGUARD;
}

int cFrameWork::Done()
{
    GUARD("cFrameWork::Done");
    // The fonts hold shader slots: they go before the renderer and its shader manager.
    FreeFonts();
    // Input and renderer were both created on the window, so they end before the base class that
    // made it.
    InputDone();
    if (renderInterface)
        renderInterface->DestroyRender();
    return cApplication::Done();
    UNGUARD;
}

const char* const* cFrameWork::GetMovieList(int* count)
{
    // A caller may pass null when it does not want the count.
    if (count)
        *count = 0;
    return nullptr;
}

// --- window messages --------------------------------------------------------------------------

int cFrameWork::OnClose()
{
    // Only records the request. MainLoop finishes its current frame and then returns 0, and the
    // intro loop in InitApp starts no further movie.
    m_bCloseRequest = 1;
    return 0;
}

int cFrameWork::OnSetFocus()
{
    GUARD("cFrameWork::OnSetFocus");
    // The window exists before InputInit runs, so a focus message can arrive while there is no
    // input object.
    if (g_input)
        g_input->Acquire();
    cApplication::OnSetFocus();
    return 0;
    UNGUARD;
}

int cFrameWork::OnKillFocus()
{
    GUARD("cFrameWork::OnKillFocus");
    if (g_input)
        g_input->UnAcquire();
    cApplication::OnKillFocus();
    return 0;
    UNGUARD;
}

// --- the bare frame ---------------------------------------------------------------------------

void cFrameWork::CountFrameRate()
{
    ++m_nFrameCount;
    const uint32_t now = GetTickCount();
    // Unsigned subtraction gives the right distance even when the tick counter wraps past zero
    // between the two readings.
    const uint32_t elapsed = now - m_fpsMark;
    if (elapsed >= 1000)
    {
        // Scaled by the time that really passed, since the interval ends on the first frame at or
        // after one second: 60 counted over 1200 ms gives 50.
        m_fFps = float(m_nFrameCount) * 1000.0f / float(elapsed);
        m_fpsMark = now;
        m_nFrameCount = 1;
    }
}

const char* cFrameWork::GetCameraModelName() const
{
    static const char* const names[3] = {"walk", "free", "fly"};
    // The model number is only ever counted up, so it is reduced here. Adding 3 before the second
    // remainder keeps a negative number in range: -1 becomes 2, "fly".
    return names[((m_nCameraModel % 3) + 3) % 3];
}

int cFrameWork::MainLoop()
{
    GUARD("cFrameWork::MainLoop");
    CountFrameRate();
    const uint32_t now = GetTickCount();
    // The first frame has no earlier tick to measure from, so its step is 0 and held keys do not
    // move the camera.
    const float dt = m_bHaveTick ? TickStep(m_lastTick, now) : 0.0f;
    m_lastTick = now;
    m_bHaveTick = 1;

    const int* keys = g_input ? g_input->m_keyStates : nullptr;
    // Answers exactly 1 or 0, so the differences below are -1, 0 or 1 and opposite keys cancel
    // out. Without an input object every key counts as up.
    auto down = [keys](int code) { return keys && keys[code] ? 1 : 0; };
    // TAB steps through walk, free and fly, once per press.
    if (down(FW_KEY_TAB))
    {
        // The latch stays set while the key is held, so the model advances only on the frame of
        // the press.
        if (!m_bTabLatch)
            ++m_nCameraModel;
        m_bTabLatch = 1;
    }
    else
        m_bTabLatch = 0;

    // Speed times frame time, so that the distance covered does not depend on the frame rate.
    const float step = MoveSpeed(down(FW_KEY_LSHIFT)) * dt;
    cVector3 move(0.0f, 0.0f, 0.0f);
    move.z += step * float(down(FW_KEY_Y) - down(FW_KEY_H));
    move.x += step * float(down(FW_KEY_J) - down(FW_KEY_G));
    move.y += step * float(down(FW_KEY_F) - down(FW_KEY_C));

    // Key turning is a rate, 120 a second, or 2.4 in a frame of 0.02 seconds. The mouse values
    // below are already amounts moved, so they are not multiplied by the frame time: 10 counts
    // turn by 2.5.
    float yaw = 120.0f * dt * float(down(FW_KEY_U) - down(FW_KEY_T));
    float pitch = 0.0f;
    if (g_input)
    {
        yaw += 0.25f * float(g_input->m_mouseMoveX);
        pitch += 0.25f * float(g_input->m_mouseMoveY);
    }
    // Angles and their change are stored before the camera model's move and apply calls, so those
    // work with this frame's turn.
    m_camera.m_vAngles.x += pitch;
    m_camera.m_vAngles.y += yaw;
    m_camera.m_vAngleDelta = cVector3(pitch, yaw, 0.0f);
    switch (((m_nCameraModel % 3) + 3) % 3)
    {
    case FW_CAMERA_WALK:
        m_camera.WalkMove(move);
        m_camera.WalkApply();
        break;
    case FW_CAMERA_FREE:
        m_camera.FreeMove(move);
        m_camera.FreeApply();
        break;
    default:
        m_camera.FlyMove(move);
        m_camera.FlyApply();
        break;
    }
    if (render)
        render->SetCamera(&m_camera);
    return m_bCloseRequest ? 0 : 1;
    UNGUARD;
}

// --- shader scripts ---------------------------------------------------------------------------

void cFrameWork::ShaderRegisterBegin()
{
    GUARD("cFrameWork::ShaderRegisterBegin");
    // Releases a list left from an earlier registration, which would leak if the pointer were
    // simply overwritten.
    ShaderRegisterEnd();
    m_shaderPaths = SNEW cList<char*>(16, 16);
    UNGUARD;
}

int cFrameWork::ShaderRegisterName(const char* path)
{
    GUARD("cFrameWork::ShaderRegisterName");
    if (!path)
        return 0;
    // Registration also works without a Begin call; the list is then made on the first name.
    if (!m_shaderPaths)
        m_shaderPaths = SNEW cList<char*>(16, 16);
    char* kept = sstrdup(path);
    // Brings the copy to one spelling, so that "Scripts\a.script" and "scripts/A.SCRIPT" both
    // become "SCRIPTS/A.SCRIPT" and compare equal. The cast to unsigned char matters because
    // toupper is undefined for negative values.
    for (char* c = kept; *c; ++c)
        *c = *c == '\\' ? '/' : (char)toupper((unsigned char)*c);
    for (int i = 0; i < m_shaderPaths->Count(); ++i)
        if (strcmp(*m_shaderPaths->Get(i), kept) == 0)
        {
            // The duplicate's copy is not in the list, so it must be freed here. A new name's copy
            // belongs to the list until ShaderRegisterEnd.
            SFREE(kept);
            return 0;
        }
    m_shaderPaths->Add(kept);
    return 1;
    UNGUARD;
}

void cFrameWork::ShaderRegisterEnd()
{
    GUARD("cFrameWork::ShaderRegisterEnd");
    if (!m_shaderPaths)
        return;
    // The list holds bare pointers to the copies, so each string is freed before the list itself
    // goes.
    for (int i = 0; i < m_shaderPaths->Count(); ++i)
        SFREE(*m_shaderPaths->Get(i));
    SDELETE(m_shaderPaths);
    m_shaderPaths = nullptr;
    UNGUARD;
}

void cFrameWork::LoadShaderScripts()
{
    GUARD("cFrameWork::LoadShaderScripts");
    // The textures the game loads at start-up are expected to take this much memory.
    if (textureManager)
        textureManager->SetLoadMemoryAmount(32768000);
    // The texture memory amount above is set even when there is no shader manager to run scripts.
    if (!shaderManager)
        return;
    // The scripts only define functions; nothing needs the list of their names.
    shaderManager->m_bNoNameList = 1;
    ShaderRegisterBegin();
    if (g_fileManager)
        for (const char* found = g_fileManager->FindFirst(".script"); found; found = g_fileManager->FindNext())
        {
            // The search matches ".script" anywhere in a name: "old.script.bak" is no script, and
            // a script's error would be fatal.
            if (!IsScriptName(found))
                continue;
            // The search's text lives only until its next call; running a script reads files.
            const std::string path = found;
            // The first hit of a path wins. A later one that differs only in letter case or
            // slashes is logged and not run, so its functions are not defined twice.
            if (ShaderRegisterName(path.c_str()))
            {
                LogPrintf(LOG_DATA, "Loading shaders : '%s'\n", path.c_str());
                shaderManager->ExecuteScript(path.c_str());
            }
            else
                LogPrintf(LOG_DATA, "Skiping shaders : '%s' (already found a file with same name)\n", path.c_str());
        }
    ShaderRegisterEnd();

    // These three load after the search, when the scripts have already run and their functions are
    // defined.
    shaderManager->BeginShadersLoad();
    const int line = shaderManager->LoadShader("LineShader");
    const int triangle = shaderManager->LoadShader("TriangleShader");
    const int wire = shaderManager->LoadShader("WireShader");
    shaderManager->EndShadersLoad();
    // A dedicated server has no renderer at this point, so the shaders are loaded but not
    // assigned.
    if (render)
    {
        render->SetLineShader(line);
        render->SetTriangleShader(triangle);
        render->SetWireShader(wire);
    }
    UNGUARD;
}

int cFrameWork::LoadFonts()
{
    GUARD("cFrameWork::LoadFonts");
    // Existing font objects are kept, so a second call loads into them again instead of leaking
    // them.
    if (!m_pFont)
        m_pFont = SNEW cFont();
    if (!m_pLargeFont)
        m_pLargeFont = SNEW cFont();
    // Each result is stored before the two are combined, so a failure of the small font does not
    // stop the large one from loading. The scales are set whatever the outcome.
    const int small = m_pFont->Load("Fonts\\fontsmall.fnt") == 1;
    const int large = m_pLargeFont->Load("Fonts\\fontlarge.fnt") == 1;
    m_pFont->m_fScaleX = 0.8f;
    m_pFont->m_fScaleY = 1.0f;
    m_pLargeFont->m_fScaleX = 1.8f;
    m_pLargeFont->m_fScaleY = 1.8f;
    return small && large;
    UNGUARD;
}

void cFrameWork::FreeFonts()
{
    GUARD("cFrameWork::FreeFonts");
    if (m_pFont)
    {
        SDELETE(m_pFont);
        // Cleared so that the destructor, which also calls this after Done, finds nothing left to
        // free.
        m_pFont = nullptr;
    }
    if (m_pLargeFont)
    {
        SDELETE(m_pLargeFont);
        m_pLargeFont = nullptr;
    }
    UNGUARD;
}

// --- console functions ------------------------------------------------------------------------

void cFrameWork::s_Report()
{
    GUARD("cFrameWork::s_Report");
    Say(kGreen, "Reporting resource usage :");
    // Byte counts pass 2^31 on a 64-bit machine: printed unsigned and 64 bits wide.
    Say(kGreen, "  system memory used : %llu", (unsigned long long)GetMemoryStatistics().m_total);
    // A manager that does not exist leaves its lines out of the report, so this can be called at
    // any stage.
    if (textureManager)
    {
        Say(kGreen, "  textures : %d", textureManager->GetTextureCount());
        Say(kGreen, "  texture loaded size: %llu", (unsigned long long)textureManager->GetTextureMemory());
        Say(kGreen, "  texture size not scaled: %llu", (unsigned long long)textureManager->GetTexturesSize());
        Say(kGreen, "  lightmap size         : %llu", (unsigned long long)textureManager->GetLightMapSize());
    }
    if (g_soundInterface)
    {
        // Both start at 0, so a query that writes nothing prints 0 and not a stray value.
        int sounds = 0, bytes = 0;
        g_soundInterface->Get(35, &sounds);
        g_soundInterface->Get(34, &bytes);
        Say(kGreen, "  sounds : %d", sounds);
        Say(kGreen, "  sounds memory: %d", bytes);
    }
    UNGUARD;
}

void cFrameWork::s_SetResolution(int width, int height)
{
    GUARD("cFrameWork::s_SetResolution");
    Say(kYellow, "changing resolution : %dx%d", width, height);
    if (!renderInterface)
        return;
    // A copy is edited, so the interface's own configuration stays unchanged until ResetRender
    // receives the new one. The copy also carries over the settings that this call does not
    // change.
    tDisplayConfig config = renderInterface->m_displayConfig;
    if (config.nWidth == width && config.nHeight == height)
    {
        Say(kYellow, "already in %dx%d", width, height);
        return;
    }
    Say(kYellow, "switch to %dx%d", width, height);
    config.nWidth = width;
    config.nHeight = height;
    // The current API is passed back in, so only the size differs. A failure is reported and
    // nothing more is done here.
    if (!renderInterface->ResetRender(g_hWnd, renderInterface->m_nApi, &config, 0))
        Say(kYellow, "failed to switch to %dx%d", width, height);
    UNGUARD;
}

void cFrameWork::s_SetWindowed(int windowed)
{
    GUARD("cFrameWork::s_SetWindowed");
    const char* text = windowed ? "windowed" : "full screen";
    if (!renderInterface)
        return;
    tDisplayConfig config = renderInterface->m_displayConfig;
    // Both sides are reduced to true or false first, so an argument of 5 matches a stored 1 and
    // the renderer is not reset for nothing.
    if ((config.bWindowed != 0) == (windowed != 0))
    {
        Say(kYellow, "already in %s", text);
        return;
    }
    Say(kYellow, "switch to %s", text);
    config.bWindowed = windowed ? 1 : 0;
    if (!renderInterface->ResetRender(g_hWnd, renderInterface->m_nApi, &config, 0))
        Say(kYellow, "failed to switch to %s", text);
    UNGUARD;
}
