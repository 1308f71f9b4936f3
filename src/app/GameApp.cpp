#include "app/GameApp.h"

#include "foundation/console/Console.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/io/CmdLine.h"
#include "game/World.h"
#include "model/Bone.h"
#include "platform/Time.h"
#include "render/Render.h"
#include "render/RenderInterface.h"
#include "render/ShaderManager.h"
#include "sound/QVSoundInterface.h"
#include "world/brushmodel/BspModel.h"
#include "world/bsp/BspRecords.h"
#include "world/bsp/BspTree.h"
#include "world/path/PathGrid.h"

#include <cstdio>
#include <cstdlib>

cGameApp* g_app = nullptr;

cGameApp::cGameApp()
    : m_bDrawLevel(1), m_nGridLinesQueued(0), m_nGridRebuilds(0), m_nFramesDrawn(0), m_nConsoleShader(-1), m_startTick(GetTickCount()), m_nFrameLimit(0),
      m_bSnapshotFirst(0), m_bPrintScreenLatch(0)
{
}

cGameApp::~cGameApp()
{
    GUARD("cGameApp::~cGameApp");
    FreeLevel();
    DoneConsole();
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
    g_console->Init(m_pFont, m_nConsoleShader, 0, 0, 640, 320);
    // The modules' debug switches join a console once, when it is made.
    if (created)
    {
        RegisterModelConsoleVariables(*g_console);
        RegisterBrushModelConsoleVariables(*g_console);
        RegisterBspConsoleEntries(*g_console);
        // The renderer's overlays: normals of meshes and the wireframe of queued batches.
        g_console->AddVariable("rDrawNormals", &rDrawNormals, CONSOLE_INT);
        g_console->AddVariable("rDrawTris", &rDrawTris, CONSOLE_INT);
    }
    SetLogHook(s_Log2Console);
    g_console->AddFunctionV1("AppReport", s_Report, -1);
    g_console->AddFunctionV1("AppResolution", s_SetResolution, CONSOLE_INT, CONSOLE_INT, -1);
    g_console->AddFunctionV1("AppWindowed", s_SetWindowed, CONSOLE_INT, -1);
    g_console->AddFunctionHiddenV1("rShaders", s_ReportShaders, -1);

    InitSound(g_hWnd);
    if (g_cmdLine)
    {
        const int map = g_cmdLine->Search("-map", 0);
        // The level asked for on the command line is the run's purpose: without it the start
        // fails, after the loader's own report.
        if (map >= 0 && g_cmdLine->Get(map + 1) && !LoadLevel(g_cmdLine->Get(map + 1)))
            RAISE_ERROR(LOG_APP, "The level of \"-map\" could not be loaded\n");
        const int frames = g_cmdLine->Search("-frames", 0);
        if (frames >= 0 && g_cmdLine->Get(frames + 1))
            m_nFrameLimit = atoi(g_cmdLine->Get(frames + 1)) > 0 ? atoi(g_cmdLine->Get(frames + 1)) : 1;
        m_bSnapshotFirst = g_cmdLine->Search("-snapshot", 0) >= 0 ? 1 : 0;
    }
    return 1;
    UNGUARD;
}

int cGameApp::Done()
{
    GUARD("cGameApp::Done");
    if (render)
        LogPrintf(LOG_APP, "Renderer '%s' drew %d frame(s) at %d x %d\n", render->m_szName, m_nFramesDrawn,
                  render->m_config.nWidth, render->m_config.nHeight);
    FreeLevel();
    DoneConsole();
    return cFrameWork::Done();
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
    cBspTree* tree = g_world;
    LogPrintf(LOG_APP, "Level '%s': %d planes, %d nodes, %d leaves, %d surfaces, %d brushes, %d zones\n", name,
              tree->m_planeCount, tree->m_nodeCount, tree->m_leafCount, tree->m_surfaceCount, tree->m_brushCount,
              tree->m_zoneCount);
    if (cPathGrid* grid = GetWorldPathGrid())
        LogPrintf(LOG_APP, "Level '%s': path grid of %d nodes\n", name, grid->GetNodeCount());
    else
        LogPrintf(LOG_APP, "Level '%s' has no path grid\n", name);
    // The level's ambience: its rooms and one instance per placement.
    if (g_soundInterface)
        LogPrintf(LOG_SOUND, "Level '%s': %d environment sound instances in %d rooms\n", name,
                  g_soundInterface->InstanceCount(), g_soundInterface->RoomCount());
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
    return g_console ? g_console->AddString2Display("%s", text) : 0;
    UNGUARD;
}
