#include "app/EntryRoutine.h"
#include "app/FrameWork.h"

#include "app/GameApp.h"
#include "entity/EntityReplicator.h"
#include "entity/ObjManager.h"
#include "foundation/app/Application.h"
#include "foundation/app/ConsoleWnd.h"
#include "foundation/console/Console.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/debug/Shutdown.h"
#include "foundation/file/FileManager.h"
#include "foundation/input/Input.h"
#include "foundation/io/CmdLine.h"
#include "foundation/io/RegistryValues.h"
#include "model/ModelData.h"
#include "platform/MsgBox.h"
#include "platform/Sync.h"
#include "render/Camera.h"
#include "render/Render.h"
#include "render/RenderInterface.h"
#include "sound/QVSoundInterface.h"
#include "world/bsp/BspRecords.h"
#include "world/bsp/BspTree.h"
#include "world/light/LightEngine.h"
#include "world/path/PathGrid.h"

#include <cstdio>
#include <cstdlib>

namespace
{
HANDLE g_instanceMutex = nullptr;

void DestroyMutex()
{
    if (g_instanceMutex)
    {
        ReleaseMutex(g_instanceMutex);
        CloseHandle(g_instanceMutex);
        g_instanceMutex = nullptr;
    }
}

// The data homes: the install folder's Data (registry "Path1", else ".\.."), then "+path".
void SetGameDirectories()
{
    GUARD("SetGameDirectories");
    char install[1024] = "";
    DWORD type = 0, size = sizeof install;
    if (!GetRegVal(PRODUCT_REGISTRY_KEY, "Path1", &type, install, &size) || !install[0])
        snprintf(install, sizeof install, ".\\..");
    char home[1100];
    snprintf(home, sizeof home, "%s\\Data\\", install);
    g_fileManager->AddHomeDirectory(home);
    const int plus = g_cmdLine->Search("+path", 0);
    if (plus >= 0 && g_cmdLine->Get(plus + 1))
    {
        LogPrintf(33, "+path '%s'\n", g_cmdLine->Get(plus + 1));
        g_fileManager->AddHomeDirectory(g_cmdLine->Get(plus + 1));
    }
    g_fileManager->SetTraceState(g_cmdLine->Search("-files", 0) >= 0 ? 1 : 0);
    UNGUARD;
}

// The parental lock value exists, empty when nobody set one.
void CheckRegistryKeys()
{
    GUARD("CheckRegistryKeys");
    char lock[1024];
    DWORD type = 0, size = sizeof lock;
    if (!GetRegVal(PARENTAL_REGISTRY_KEY, "Lock", &type, lock, &size))
        SetRegVal(PARENTAL_REGISTRY_KEY, "Lock", "");
    UNGUARD;
}

void LoadLevelReport(const char* name)
{
    GUARD("LoadLevelReport");
    char path[300];
    snprintf(path, sizeof path, "Bsp\\%s.bsp", name);
    cBspTree* tree = SNEW cBspTree();
    const int mask = BSP_LOAD_ALL & ~(BSP_LOAD_SHADERS | BSP_LOAD_LIGHTMAPS);
    if (tree->Load(path, mask, 1))
    {
        tree->Scale(0.01f);
        LogPrintf(5, "Level '%s': %d planes, %d nodes, %d leaves, %d surfaces, %d brushes, %d zones\n", name,
                  tree->m_planeCount, tree->m_nodeCount, tree->m_leafCount, tree->m_surfaceCount,
                  tree->m_brushCount, tree->m_zoneCount);
        cPathGrid* grid = SNEW cPathGrid();
        if (grid->LoadFromLevel(tree))
            LogPrintf(5, "Level '%s': path grid of %d nodes\n", name, grid->GetNodeCount());
        else
            LogPrintf(5, "Level '%s' has no path grid\n", name);
        SDELETE(grid);
        // The level's ambience: its rooms and one instance per placement.
        if (g_soundInterface)
        {
            g_soundInterface->SetBSP(tree);
            LogPrintf(10, "Level '%s': %d environment sound instances in %d rooms\n", name,
                      g_soundInterface->InstanceCount(), g_soundInterface->RoomCount());
            g_soundInterface->SetBSP(nullptr);
        }
    }
    else
        LogPrintf(5, "Level '%s' could not be loaded\n", name);
    SDELETE(tree);
    UNGUARD;
}

// The drawn level ("-map"): loaded with its shaders and light maps once the renderer and the
// shader scripts exist, seen from the middle of its first zone, looking along +z at eye height.
cBspTree* LoadDrawnLevel(const char* name, cCamera& camera)
{
    GUARD("LoadDrawnLevel");
    char path[300];
    snprintf(path, sizeof path, "Bsp\\%s.bsp", name);
    cBspTree* tree = SNEW cBspTree();
    if (!tree->Load(path, BSP_LOAD_ALL, 1))
    {
        SDELETE(tree);
        return nullptr;
    }
    g_world = tree;
    // A new tree draws leaf colours ("DrawBsp 2"); the game shows the textured level.
    tree->m_drawMode = 1;
    camera.SetProjection(90.0f, 0.75f, 1.0f, 4.0f, 20000.0f);
    cVector3 eye(0.0f, 0.0f, 0.0f);
    if (tree->m_zoneCount > 0)
    {
        const tAABB& box = tree->m_zones[0].m_bounds;
        eye.Set((box.m_min.x + box.m_max.x) * 0.5f, box.m_min.y + (box.m_max.y - box.m_min.y) * 0.4f,
                (box.m_min.z + box.m_max.z) * 0.5f);
    }
    camera.SetRotation(10.0f, 20.0f, 0.0f);
    camera.SetPosition(eye);
    return tree;
    UNGUARD;
}

// The window and the renderer: the framework's part of the start-up, as far as it exists. The
// window opens, the renderer comes from "Cfg\render.cfg" (a failure shows "Render error" and
// ends the start), the shader scripts run, the application font and the console come up, and
// frames are drawn: input read, the console updated, cleared, the level ("-map") drawn by the
// zone walk from a fixed camera, whatever is queued and the open console drawn, presented
// ("-frames N", one by default; "-snapshot" writes a screenshot of the first). A lost device
// rebuilds the renderer with the current configuration.
void RunRenderer(const char* mapName)
{
    GUARD("RunRenderer");
    cGameApp application;
    SetWindowOpenGL(1);
    if (!application.Init(GetModuleHandleA(nullptr), nullptr, "", SW_SHOW, 1, nullptr))
        RAISE_ERROR(5, "The application window could not be opened.\n");
    if (!renderInterface->CreateRender(g_hWnd, "Cfg\\render.cfg"))
    {
        MessageBoxA(g_hWnd, renderInterface->m_szError, "Render error", MB_OK);
        application.Done();
        RAISE_ERROR(22, "%s\n", renderInterface->m_szError);
    }
    application.LoadShaderScripts();
    if (!application.LoadFonts())
        LogPrintf(5, "The application font could not be loaded\n");
    InputInit(g_hWnd, GetModuleHandleA(nullptr), 0);
    application.InitApp();
    if (g_console)
        RegisterBspConsoleEntries(*g_console);
    cCamera camera;
    cBspTree* level = mapName ? LoadDrawnLevel(mapName, camera) : nullptr;
    if (mapName)
        LogPrintf(5, level ? "Drawing level '%s'\n" : "Level '%s' could not be loaded for drawing\n", mapName);
    const int framesAt = g_cmdLine->Search("-frames", 0);
    int frames = framesAt >= 0 && g_cmdLine->Get(framesAt + 1) ? atoi(g_cmdLine->Get(framesAt + 1)) : 1;
    if (frames < 0)
        frames = 0;
    const bool snapshot = g_cmdLine->Search("-snapshot", 0) >= 0;
    for (int i = 0; i < frames; ++i)
    {
        PumpPlatformEvents();
        if (g_input)
            g_input->Refresh();
        application.UpdateConsole();
        render->BeginFrame(0xFF000000);
        if (level)
        {
            // The light appearances run on the frame clock until the game client sets it.
            if (g_lightEngine)
                g_lightEngine->m_currentTime = (float)i / 30.0f;
            render->SetCamera(&camera);
            DrawBspFrame(level);
        }
        application.DrawConsole();
        if (!render->EndFrame(1))
            renderInterface->ResetRender(g_hWnd, render->m_nApi, &renderInterface->m_displayConfig, 0);
        if (i == 0 && snapshot)
            render->SnapShoot();
    }
    LogPrintf(5, "Renderer '%s' drew %d frame(s) at %d x %d\n", render->m_szName, frames, render->m_config.nWidth,
              render->m_config.nHeight);
    if (level)
    {
        g_world = nullptr;
        SDELETE(level);
    }
    application.DoneConsole();
    application.FreeFonts();
    InputDone();
    renderInterface->DestroyRender();
    application.Done();
    UNGUARD;
}

// The game's start, run inside the entry routine's guard. Services join here as they exist.
int GameMain(int argc, char** argv)
{
    GUARD("GameMain");
    CmdInit(argc, argv);

    // One copy at a time, unless this one serves or joins a game.
    // ZR_INSTANCE_LOCK renames the lock, so that separate test runs do not count as copies.
    const char* lockName = getenv("ZR_INSTANCE_LOCK");
    g_instanceMutex = CreateMutex(nullptr, 1, lockName && *lockName ? lockName : "ZR UNIQUE MUTEX");
    if (GetLastError() == ERROR_ALREADY_EXISTS && g_cmdLine->Search("-dedicated", 0) < 0 &&
        g_cmdLine->Search("-join", 0) < 0)
    {
        AddShutdownProcedure(DestroyMutex, "DestroyMutex");
        return 0;
    }
    AddShutdownProcedure(DestroyMutex, "DestroyMutex");

    InitCOM();
    InitConsole();
    InitFileManager(".zip", 2);
    SetGameDirectories();
    CheckRegistryKeys();
    InitModelCache();

    RegisterEntityClasses();
    if (g_cmdLine->Search("-buildai", 0) >= 0)
    {
        WriteClassDefinitionScript("ai.lua");
        return 0;
    }

    const char* folders[] = {"Save", "Data\\Library"};
    for (const char* folder : folders)
        if (!IoToolMakeDirectory(g_fileManager->GetInstallPath(folder)))
            RAISE_ERROR(5, "Could not create directories required by game.");

    InitRenderInterface();
    InstallBspEntityServices();
    // Sound before the level: "-map" gives the level's ambience to it.
    InitSound(nullptr);
    // "-map": load the level and report it (a dedicated server only checks it); the renderer
    // loads it again with its shaders and light maps and draws it.
    const int map = g_cmdLine->Search("-map", 0);
    if (map >= 0 && g_cmdLine->Get(map + 1))
        LoadLevelReport(g_cmdLine->Get(map + 1));
    if (g_cmdLine->Search("-dedicated", 0) < 0)
        RunRenderer(map >= 0 ? g_cmdLine->Get(map + 1) : nullptr);
    LogPrintf(5, "Started with %d argument(s)\n", argc - 1);
    return 0;
    UNGUARD;
}
}

int WinMain(int argc, char** argv)
{
    return RunEntryRoutine(argc, argv, GameMain);
}
