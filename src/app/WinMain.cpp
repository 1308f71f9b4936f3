#include "app/EntryRoutine.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"

namespace
{
// The game's start, run inside the entry routine's guard. Services join here as they exist.
int GameMain(int argc, char** argv)
{
    GUARD("GameMain");
    LogPrintf(5, "Starting with %d argument(s)\n", argc - 1);
    return 0;
    UNGUARD;
}
}

int WinMain(int argc, char** argv)
{
    return RunEntryRoutine(argc, argv, GameMain);
}
