#include "app/EntryRoutine.h"

#include "entity/EntityReplicator.h"
#include "entity/ObjManager.h"
#include "foundation/app/Application.h"
#include "foundation/app/ConsoleWnd.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/debug/Shutdown.h"
#include "foundation/file/FileManager.h"
#include "foundation/io/CmdLine.h"
#include "foundation/io/RegistryValues.h"
#include "model/ModelData.h"
#include "platform/Sync.h"
#include "world/bsp/BspRecords.h"
#include "world/bsp/BspTree.h"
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
    }
    else
        LogPrintf(5, "Level '%s' could not be loaded\n", name);
    SDELETE(tree);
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

    InstallBspEntityServices();
    // "-map": load the level and report it; nothing draws it yet, so the level is checked
    // and released again.
    const int map = g_cmdLine->Search("-map", 0);
    if (map >= 0 && g_cmdLine->Get(map + 1))
        LoadLevelReport(g_cmdLine->Get(map + 1));
    LogPrintf(5, "Started with %d argument(s)\n", argc - 1);
    return 0;
    UNGUARD;
}
}

int WinMain(int argc, char** argv)
{
    return RunEntryRoutine(argc, argv, GameMain);
}
