#include "app/EntryRoutine.h"
#include "app/FrameWork.h"
#include "app/GameApp.h"
#include "app/LayerServices.h"
#include "entity/EntityReplicator.h"
#include "entity/ObjManager.h"
#include "foundation/app/Application.h"
#include "foundation/app/ConsoleWnd.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/debug/Shutdown.h"
#include "foundation/file/FileManager.h"
#include "foundation/input/Input.h"
#include "foundation/io/CmdLine.h"
#include "foundation/io/RegistryValues.h"
#include "game/WorldLists.h"
#include "menu/Profile.h"
#include "model/ModelData.h"
#include "model/ModelEntityServices.h"
#include "objects/GameData.h"
#include "platform/MsgBox.h"
#include "platform/Sync.h"
#include "platform/VideoQuit.h"
#include "render/RenderInterface.h"
#include "sound/QVSoundInterface.h"
#include "world/bsp/BspRecords.h"
#include "world/bsp/BspTree.h"
#include "world/path/PathGrid.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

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

// The threads the process still has once everything else has ended: the program's own and the
// libraries' (sound mixer, GL driver) should all be gone by then, leaving the main thread alone
// for the exit handlers and the leak checker that runs among them.
void ReportThreads()
{
    int threads = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc/self/task", error), end; !error && it != end;
         it.increment(error))
        ++threads;
    LogPrintf(2, "Threads left at exit: %d\n", threads);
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

// The application object when a fatal error ended the start or the loop: its end still runs
// (fonts, input, renderer, window), after the "EXCEPTION" box has been shown over its window.
void DoneApplication()
{
    GUARD("DoneApplication");
    if (!g_app)
        return;
    cGameApp* app = g_app;
    g_app = nullptr;
    app->Done();
    SDELETE(app);
    UNGUARD;
}

// The game's start, run inside the entry routine's guard. Services join here as they exist.
int GameMain(int argc, char** argv)
{
    GUARD("GameMain");
    CmdInit(argc, argv);
    // The shutdown list runs newest first: these two end it, after everything that uses a window,
    // the GL driver or SDL.
    AddShutdownProcedure(ReportThreads, "ReportThreads");
    AddShutdownProcedure(QuitPlatformVideo, "QuitPlatformVideo");

    // One copy at a time, unless this one serves or joins a game.
    // ZR_INSTANCE_LOCK renames the lock, so that separate test runs do not count as copies.
    const char* lockName = getenv("ZR_INSTANCE_LOCK");
    g_instanceMutex = CreateMutex(nullptr, 1, lockName && *lockName ? lockName : "ZR UNIQUE MUTEX");
    if (GetLastError() == ERROR_ALREADY_EXISTS && g_cmdLine->Search("-dedicated", 0) < 0 &&
        g_cmdLine->Search("-join", 0) < 0)
    {
        // Whoever started this copy sees nothing else of it: say why it ends.
        fprintf(stderr, "zrgame: another copy of the game is running; only one may run at a "
                        "time unless it serves (-dedicated) or joins (-join) a game\n");
        fflush(stderr);
        AddShutdownProcedure(DestroyMutex, "DestroyMutex");
        return 1;
    }
    AddShutdownProcedure(DestroyMutex, "DestroyMutex");

    InitCOM();
    InitConsole();
    InitFileManager(".zip", 2);
    SetGameDirectories();
    CheckRegistryKeys();
    InitModelCache();

    // The game's server and client on the application: hosting, joining, the game's frame.
    InstallGameHost();
    InstallLayerServices();
    RegisterEntityClasses();
    if (g_cmdLine->Search("-buildai", 0) >= 0)
    {
        // The switch exists only to write the file: failing to is a failure.
        return WriteClassDefinitionScript("ai.lua") ? 0 : 1;
    }

    const char* folders[] = {"Save", "Data\\Library"};
    for (const char* folder : folders)
    {
        // The path buffer is the file manager's, shared: the name is kept for the report.
        std::string path = g_fileManager->GetInstallPath(folder);
        if (!IoToolMakeDirectory(path.c_str()))
        {
            std::replace(path.begin(), path.end(), '\\', '/');
            RAISE_ERROR(5,
                        "Could not create directories required by game: '%s' cannot be made "
                        "(the user folder must be writable; XDG_DATA_HOME chooses it).",
                        path.c_str());
        }
    }

    InitRenderInterface();
    InstallBspEntityServices();
    // Saving a level's entities names their models, animations and shaders through these.
    InstallModelEntityServices();
    // The name lists both ends of the game index, and the game's catalogue.
    BuildWorldModelList();
    CreateSoundNameList();
    AddShutdownProcedure(DeleteSoundNameList, "DeleteSoundNameList");
    InitGameData();
    // Before the dedicated branch: a dedicated server reads the difficulty and the agents'
    // kits from the profile too.
    InitGameProfile();
    if (g_cmdLine->Search("-chkweapons", 0) >= 0)
    {
        CHKWeapons(g_gameData);
        return 0;
    }

    if (g_cmdLine->Search("-dedicated", 0) >= 0 && !g_gameHost)
    {
        // Without the game's ends a dedicated start only checks the level of "-map".
        InitSound(nullptr);
        const int map = g_cmdLine->Search("-map", 0);
        if (map >= 0 && g_cmdLine->Get(map + 1))
        {
            cGameApp level;
            level.LoadLevel(g_cmdLine->Get(map + 1));
            level.FreeLevel();
        }
        LogPrintf(5, "Started with %d argument(s)\n", argc - 1);
        return 0;
    }

    g_app = SNEW cGameApp();
    AddShutdownProcedure(DoneApplication, "DoneApplication");
    g_app->cFrameWork::InitApp(GetModuleHandleA(nullptr), nullptr, "", SW_SHOW, 0);
    g_app->InitApp();
    LogPrintf(5, "Started with %d argument(s)\n", argc - 1);
    g_app->Run();
    // An error that ended the game where the menus would have opened ends the program with 1.
    const int status = g_app->GetExitStatus();
    g_app->Done();
    SDELETE(g_app);
    g_app = nullptr;
    return status;
    UNGUARD;
}
} // namespace

int WinMain(int argc, char** argv)
{
    return RunEntryRoutine(argc, argv, GameMain);
}
