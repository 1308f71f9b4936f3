/*
 * Wraps a program body so that a normal return, a C++ exception and a processor fault each reach
 * an orderly end. RunEntryRoutine sets up the log and memory statistics, arms a jump buffer and
 * calls GuardedBody. A fault returns through that buffer and an exception through the catch-all,
 * and both go on to LastChance. A separate check looks up weapon class names among the entity
 * classes.
 */
#include "app/EntryRoutine.h"

#include "entity/ObjManager.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/debug/Shutdown.h"
#include "objects/GameData.h"
#include "platform/MsgBox.h"

#include <csetjmp>

namespace
{
tSeTranslator g_previousTranslator = nullptr;

int GuardedBody(int argc, char** argv, tEntryBody body)
{
    GUARD("WinMain");
    RegisterDebugChannels();
    return body(argc, argv);
    UNGUARD;
}

int LastChance()
{
    LogPrintf(-1, "\n");
    MessageBoxA(GetMessageBoxOwner(), GetBackTraceText(), "EXCEPTION", MB_OK | MB_ICONEXCLAMATION);
    SetBackTraceCapture(0);
    RunShutdownProcedures();
    SetMemoryStatistics(0);
    SetMemoryFinished(1);
    _set_se_translator(nullptr);
    DumpStatistics();
    LogPrintf(-1, "\nForced exit.\n");
    // A fatal failure is a failure for whoever started us: never report success.
    return 1;
}
}

int RunEntryRoutine(int argc, char** argv, tEntryBody body)
{
    SetLogFileName("debug.log");
    ClearLogFile();
    AddChannel(0, "SYSTEM");
    AddChannel(1, "MEMORY");
    AddChannel(2, "SHUTDOWN");
    g_previousTranslator = _set_se_translator(ProcessorFaultTranslator);
    SetMemoryStatistics(1);
    SetMemoryFinished(0);

    // Static: a processor fault comes back here through siglongjmp.
    static tLastChance s_lastChance;
    static int s_result;
    // The direct call gives 0 and goes on; a jump back gives non-zero. The second argument saves
    // the signal mask, so the jump restores it and the fault's signal does not stay blocked.
    if (sigsetjmp(s_lastChance.m_env, 1) != 0)
    {
        // Disarmed first, so this buffer does not cover the handler's own work.
        DisarmLastChance();
        return LastChance();
    }
    ArmLastChance(&s_lastChance);
    try
    {
        s_result = GuardedBody(argc, argv, body);
    }
    catch (...)
    {
        DisarmLastChance();
        return LastChance();
    }
    DisarmLastChance();

    RunShutdownProcedures();
    _set_se_translator(g_previousTranslator);
    DumpStatistics();
    SetMemoryFinished(1);
    SetMemoryStatistics(0);
    return s_result;
}

void CHKWeapons(const cGameData* gameData)
{
    GUARD("CHKWeapons");
    if (!gameData)
    {
        LogPrintf(LOG_SYSTEM, "No game data\n");
        return;
    }
    for (int i = 0; i < gameData->GetWeaponCount(); ++i)
    {
        const char* name = gameData->GetWeapon(i)->m_class;
        if (!name[0])
            continue;
        // A negative id means that no class has this name.
        if (cObjManager::GetClassIdByName(name) < 0)
            LogPrintf(LOG_SYSTEM, "'%s' FAILED\n", name);
        else
            LogPrintf(LOG_SYSTEM, "'%s' OK\n", name);
    }
    UNGUARD;
}
