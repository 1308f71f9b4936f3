// A program that fails on purpose, in the way its first argument names, through the real entry
// routine. The guard tests run it as a child and read what it printed and left in debug.log.
#include "app/EntryRoutine.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/debug/Shutdown.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#if defined(__has_attribute) && __has_attribute(noipa)
#define PROBE __attribute__((noinline, noipa))
#else
#define PROBE __attribute__((noinline))
#endif

volatile int* volatile g_nullPointer = nullptr;
volatile int g_zero = 0;
volatile int g_sink = 0;
const char* g_scenario = "";

PROBE int ProbeInnerRead()
{
    GUARD("ProbeInnerRead");
    return *g_nullPointer;
    UNGUARD;
}

PROBE void ProbeInnerWrite()
{
    GUARD("ProbeInnerWrite");
    *g_nullPointer = 7;
    UNGUARD;
}

PROBE int ProbeInnerDivide()
{
    GUARD("ProbeInnerDivide");
    return 1000 / g_zero;
    UNGUARD;
}

// Runs until the stack is gone, on purpose.
#pragma GCC diagnostic ignored "-Winfinite-recursion"
PROBE int ProbeRecurse(int n)
{
    GUARD("ProbeRecurse");
    volatile char pad[512];
    pad[0] = char(n);
    return ProbeRecurse(n + 1) + pad[0];
    UNGUARD;
}

PROBE void A()
{
    GUARD("A");
    RAISE_ERROR(5, "Something broke: %d\n", 42);
    UNGUARD;
}

PROBE void B()
{
    GUARD("B");
    A();
    UNGUARD;
}

PROBE void ProbeMiddle()
{
    GUARD("ProbeMiddle");
    if (!strcmp(g_scenario, "null_read"))
        g_sink = ProbeInnerRead();
    else if (!strcmp(g_scenario, "null_write"))
        ProbeInnerWrite();
    else if (!strcmp(g_scenario, "div0"))
        g_sink = ProbeInnerDivide();
    UNGUARD;
}

PROBE void ProbeOuter()
{
    GUARD("ProbeOuter");
    ProbeMiddle();
    UNGUARD;
}

void ProbeShutdownFirst()
{
    printf("shutdown first ran\n");
}

void ProbeShutdownSecond()
{
    printf("shutdown second ran\n");
}

// Unguarded: the entry routine's own guard is the next link, so chains end in "<-WinMain".
int ProbeBody(int argc, char** argv)
{
    AddShutdownProcedure(ProbeShutdownFirst, "ProbeShutdownFirst");
    AddShutdownProcedure(ProbeShutdownSecond, "ProbeShutdownSecond");
    void* kept = SMALLOC(3145728);   // shows in the statistics unless freed
    if (!strcmp(g_scenario, "ok"))
    {
        SFREE(kept);
        return 0;
    }
    if (!strcmp(g_scenario, "error"))
        B();
    else if (!strcmp(g_scenario, "stack_overflow"))
        g_sink = ProbeRecurse(0);
    else if (!strcmp(g_scenario, "assert"))
    {
        ASSERT(g_zero == 1);
        printf("assertion passed on\n");
    }
    else if (!strcmp(g_scenario, "oom"))
        SMALLOC(size_t(1) << 62);
    else if (!strcmp(g_scenario, "unknown"))
        throw 42;
    else
        ProbeOuter();
    SFREE(kept);
    return 0;
}

// WinMain's body is the probe: the guard chain ends in "WinMain" as in the game.
int main(int argc, char** argv)
{
    g_scenario = argc > 1 ? argv[1] : "";
    return RunEntryRoutine(argc, argv, ProbeBody);
}
