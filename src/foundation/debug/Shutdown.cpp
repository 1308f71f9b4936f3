#include "foundation/debug/Shutdown.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"

#include <cstdint>
#include <cstdio>
#include <list>

namespace
{
struct tShutdownEntry
{
    tShutdownProcedure m_procedure;
    char m_name[128];
};

std::list<tShutdownEntry>& List()
{
    static std::list<tShutdownEntry> s_list;
    return s_list;
}

unsigned long long Addr(tShutdownProcedure procedure)
{
    return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(procedure));
}
}

void AddShutdownProcedure(tShutdownProcedure procedure, const char* name)
{
    for (const tShutdownEntry& entry : List())
        if (entry.m_procedure == procedure)
        {
            LogPrintf(2, "The shutdown function with the address 0x%llx is already registered.",
                      Addr(procedure));
            return;
        }
    tShutdownEntry entry;
    entry.m_procedure = procedure;
    snprintf(entry.m_name, sizeof entry.m_name, "%s", name ? name : "");
    List().push_back(entry);
}

void RunShutdownProcedures()
{
    LogPrintf(2, "> Shutting Down\n");
    // The entry leaves the list before it runs: a procedure that registers another has it run
    // next, and none runs twice.
    while (!List().empty())
    {
        const tShutdownEntry entry = List().back();
        List().pop_back();
        const tBackTraceMark mark = MarkBackTrace();
        try
        {
            entry.m_procedure();
        }
        catch (...)
        {
            LogPrintf(-1, "\n");
            LogPrintf(2, "The shutdown procedure '%s' with address 0x%llx failed !\n", entry.m_name,
                      Addr(entry.m_procedure));
            // Reported; the list goes on, and the failure is not left to collect what follows.
            ForgetCaughtFailure(mark);
        }
    }
    LogPrintf(2, "< Shutting Down\n");
}

void Shutdown()
{
    RunShutdownProcedures();
}

int GetShutdownProcedureCount()
{
    return static_cast<int>(List().size());
}
