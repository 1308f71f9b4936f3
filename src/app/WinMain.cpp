#include "app/EntryRoutine.h"

#include "entity/EntityReplicator.h"
#include "entity/ObjManager.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Shutdown.h"
#include "foundation/io/CmdLine.h"
#include "platform/Sync.h"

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

// The game's start, run inside the entry routine's guard. Services join here as they exist.
int GameMain(int argc, char** argv)
{
    GUARD("GameMain");
    CmdInit(argc, argv);

    // One copy at a time, unless this one serves or joins a game.
    g_instanceMutex = CreateMutex(nullptr, 1, "ZR UNIQUE MUTEX");
    AddShutdownProcedure(DestroyMutex, "DestroyMutex");
    if (GetLastError() == ERROR_ALREADY_EXISTS && g_cmdLine->Search("-dedicated", 0) < 0 &&
        g_cmdLine->Search("-join", 0) < 0)
        return 0;

    RegisterEntityClasses();
    if (g_cmdLine->Search("-buildai", 0) >= 0)
    {
        WriteClassDefinitionScript("ai.lua");
        return 0;
    }
    LogPrintf(5, "Starting with %d argument(s)\n", argc - 1);
    return 0;
    UNGUARD;
}
}

int WinMain(int argc, char** argv)
{
    return RunEntryRoutine(argc, argv, GameMain);
}
