#include "app/GameApp.h"

#include "app/FirstPersonGun.h"
#include "app/GameAppFlags.h"
#include "app/InputScript.h"
#include "app/OperatorConsole.h"
#include "foundation/app/Application.h"
#include "foundation/console/Console.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/input/Input.h"
#include "foundation/io/CmdLine.h"
#include "game/World.h"
#include "menu/ChatLine.h"
#include "menu/GameMenu.h"
#include "menu/Menu.h"
#include "model/AnimControl.h"
#include "model/Bone.h"
#include "platform/Time.h"
#include "platform/Win.h"
#include "platform/net/Socket.h"
#include "platform/d3d8/D3D8.h"
#include "render/Render.h"
#include "render/RenderInterface.h"
#include "render/ShaderManager.h"
#include "sound/Music.h"
#include "sound/QVSoundInterface.h"
#include "world/brushmodel/BspModel.h"
#include "world/bsp/BspRecords.h"
#include "world/bsp/BspTree.h"
#include "world/path/PathGrid.h"

#include <cstdio>
#include <cstdlib>

cGameApp* g_app = nullptr;

cGameApp::cGameApp()
    : m_bDrawLevel(1), m_nGridLinesQueued(0), m_nGridRebuilds(0), m_nFramesDrawn(0),
      m_nConsoleShader(-1), m_startTick(GetTickCount()), m_nFrameLimit(0), m_bSnapshotFirst(0),
      m_bGameViewShot(0), m_bPrintScreenLatch(0), m_nMaxFps(100), m_prevPass(0), m_pass(0),
      m_passStep(0), m_accumulated(0), m_lastFrame(0), m_bQuit(0), m_menuMode(3), m_bPauseOwned(0),
      m_bDebug(0), m_bShaderPicker(0), m_bPickerLatch(0)
{
    // Sockets need no start on this system; the call stays for its place in the order.
    WSADATA wsa;
    WSAStartup(0x0001, &wsa);
    g_gameMenu = nullptr;
    g_firstPersonGun = nullptr;
    m_prevPass = m_clock.Time();
    g_frameTime = 0.0;
    rDrawBSPBound = 0;
    g_menuStartRequest = tMenuStartRequest{};
    m_levelName[0] = 0;
    m_loadingName[0] = 0;
    srand(GetTickCount());
}

cGameApp::~cGameApp()
{
    GUARD("cGameApp::~cGameApp");
    // An application ended without Done (the tests) still lets its menus go.
    if (m_pChatLine)
        SDELETE(m_pChatLine);
    m_pChatLine = nullptr;
    if (m_pMenu)
        SDELETE(m_pMenu);
    m_pMenu = nullptr;
    DropGameMenu();
    FreeLevel();
    if (g_firstPersonGun)
        SDELETE(g_firstPersonGun);
    g_firstPersonGun = nullptr;
    RemoveConsoleEntries();
    DoneConsole();
    WSACleanup();
    UNGUARD;
}

const char* cGameApp::GetWindowName()
{
    return "Ostrand: Vardel";
}

const char* cGameApp::GetClassName()
{
    return "ZR_CLASS";
}

const char* const* cGameApp::GetMovieList(int* count)
{
    static const char* const movies[2] = {"Data\\Avi\\brannock.avi", "Data\\Avi\\Vivuzidez.avi"};
    if (count)
        *count = 2;
    return movies;
}

int cGameApp::InitApp()
{
    GUARD("cGameApp::InitApp");
    srand(GetTickCount());
    m_startTick = GetTickCount();
    // The console: its shader in a session of its own, over the application's small font.
    if (shaderManager)
    {
        shaderManager->BeginShadersLoad();
        m_nConsoleShader = shaderManager->LoadShader("ConsoleShader");
        shaderManager->EndShadersLoad();
    }
    const bool created = !g_console;
    if (created)
        g_console = SNEW cConsole();
    if (!g_firstPersonGun)
        g_firstPersonGun = SNEW cFirstPersonGun();
    g_console->Init(m_pFont, m_nConsoleShader, 0, 0, 640, 320);
    SetLogHook(s_Log2Console);
    if (g_input)
        g_input->SetMode(0);
    InitSound(g_hWnd);
    if (created)
        RegisterConsoleEntries();
    cAnimControl::MarkTime();
    rDrawTris = 0;
    if (g_cmdLine)
    {
        // Read before the first front end opens: its main menu depends on it.
        g_legacyMenus = g_cmdLine->Search("-legacymenu", 0) >= 0 ? 1 : 0;
        // A scripted player's input is checked whole before anything starts.
        const int script = g_cmdLine->Search("-inputscript", 0);
        if (script >= 0)
        {
            std::string error;
            if (!LoadInputScript(g_cmdLine->Get(script + 1), error))
                RAISE_ERROR(LOG_APP, "-inputscript: %s\n", error.c_str());
        }
        const int map = g_cmdLine->Search("-map", 0);
        // Without the game's ends the level of "-map" is shown on its own; the start fails
        // without it, after the loader's own report.
        if (g_gameHost)
            g_gameHost->m_start(*this);
        else if (map >= 0 && g_cmdLine->Get(map + 1))
        {
            SetLevelName(g_cmdLine->Get(map + 1));
            if (!LoadLevel(g_cmdLine->Get(map + 1)))
                RAISE_ERROR(LOG_APP, "The level of \"-map\" could not be loaded\n");
        }
        if (g_cmdLine->Search("-sleep", 0) >= 0)
            g_useSleep = 1;
        const int maxFps = g_cmdLine->Search("-maxfps", 0);
        if (maxFps >= 0)
        {
            // A missing or unreadable number is refused like any value out of range.
            const char* value = g_cmdLine->Get(maxFps + 1);
            s_SetMaxFps(value ? atoi(value) : 0);
            if (m_nMaxFps != (value ? atoi(value) : 0))
                LogPrintf(LOG_APP, "-maxfps '%s' refused: the limit stays %d\n", value ? value : "",
                          m_nMaxFps);
        }
        m_bDebug = g_cmdLine->Search("-debug", 0) >= 0 ? 1 : 0;
        const int frames = g_cmdLine->Search("-frames", 0);
        if (frames >= 0 && g_cmdLine->Get(frames + 1))
            m_nFrameLimit =
                atoi(g_cmdLine->Get(frames + 1)) > 0 ? atoi(g_cmdLine->Get(frames + 1)) : 1;
        m_bSnapshotFirst = g_cmdLine->Search("-snapshot", 0) >= 0 ? 1 : 0;
    }
    return 1;
    UNGUARD;
}

int cGameApp::Done()
{
    GUARD("cGameApp::Done");
    if (render)
        LogPrintf(LOG_APP, "Renderer '%s' drew %d frame(s) at %d x %d\n", render->m_szName,
                  m_nFramesDrawn, render->m_config.nWidth, render->m_config.nHeight);
    // A hosted game's loop runs frames that show nothing while no game is going.
    if (g_gameHost)
        LogPrintf(LOG_APP, "The game loop ran %d frame(s)\n", m_nHostFrames);
    // How evenly the frames came, and what went to the display: an operator's (and a test's)
    // view of the limiter and of a server that must show nothing.
    LogPrintf(LOG_APP,
              "Frame pacing: %llu period(s), mean %.3f ms, median %.3f ms, p99 %.3f ms, "
              "max %.3f ms\n",
              (unsigned long long)m_pacing.m_count, m_pacing.Mean() * 1e3,
              m_pacing.Percentile(0.5) * 1e3, m_pacing.Percentile(0.99) * 1e3,
              m_pacing.m_max * 1e3);
    LogPrintf(LOG_APP, "Presented %llu image(s), %d GL context(s) made\n",
              (unsigned long long)D3D8GetPresentCount(), D3D8GetGLContextCount());
    if (g_gameHost)
        LogPlayerPlace("left");
    FreeInputScript();
    // The pictures are for a player who chose to quit: a signal (a service stop, Ctrl+C) or a
    // dedicated server has nobody before them, and must not wait on a key nobody presses.
    const bool advertise = !OutsideQuitRequested() && !g_alwaysRun;
    if (!advertise)
        LogPrintf(LOG_APP, "Ending without the advertising pictures\n");
    // The game's ends go first: their peers hear of the end before the level is let go.
    if (g_gameHost)
        g_gameHost->m_done(*this);
    FreeLevel();
    if (g_firstPersonGun)
        SDELETE(g_firstPersonGun);
    g_firstPersonGun = nullptr;
    if (m_pChatLine)
        SDELETE(m_pChatLine);
    m_pChatLine = nullptr;
    if (m_pMenu)
        SDELETE(m_pMenu);
    m_pMenu = nullptr;
    DropGameMenu();
    RemoveConsoleEntries();
    DoneConsole();
    if (advertise)
        Advertising();
    return cFrameWork::Done();
    UNGUARD;
}

int cGameApp::OnDestroy()
{
    GUARD("cGameApp::OnDestroy");
    LogPrintf(LOG_APP, "WM_DESTROY\n");
    ReleaseMusic();
    return cApplication::OnDestroy();
    UNGUARD;
}

int cGameApp::LoadLevel(const char* name)
{
    GUARD("cGameApp::LoadLevel");
    if (!WorldLoadMap(name))
    {
        LogPrintf(LOG_APP, "Level '%s' could not be loaded\n", name ? name : "");
        return 0;
    }
    return 1;
    UNGUARD;
}

void cGameApp::FreeLevel()
{
    GUARD("cGameApp::FreeLevel");
    WorldUnLoadMap();
    UNGUARD;
}

cBspTree* cGameApp::GetLevel() const
{
    return g_world;
}

cPathGrid* cGameApp::GetPathGrid() const
{
    return GetWorldPathGrid();
}

void cGameApp::UpdateConsole()
{
    GUARD("cGameApp::UpdateConsole");
    if (g_console)
        g_console->Update();
    UNGUARD;
}

void cGameApp::DrawConsole()
{
    GUARD("cGameApp::DrawConsole");
    if (g_console)
        g_console->Draw();
    UNGUARD;
}

void cGameApp::DoneConsole()
{
    GUARD("cGameApp::DoneConsole");
    if (g_console)
    {
        SetLogHook(nullptr);
        StopOperatorConsole();
        SDELETE(g_console);
        g_console = nullptr;
    }
    if (m_nConsoleShader != -1 && shaderManager)
        shaderManager->DeleteShader(m_nConsoleShader);
    m_nConsoleShader = -1;
    UNGUARD;
}

void cGameApp::s_ReportShaders()
{
    GUARD("cGameApp::s_ReportShaders");
    if (shaderManager)
        shaderManager->ReportReferences();
    UNGUARD;
}

int cGameApp::s_Log2Console(const char* text)
{
    GUARD("cGameApp::s_Log2Console");
    return g_console ? g_console->AddLogText(text) : 0;
    UNGUARD;
}
