// The shutdown list: order, duplicates, names, throwing procedures, registration while running.
#include "foundation/debug/Shutdown.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

namespace
{
std::string g_calls;
void ProcA()
{
    g_calls += "A";
}
void ProcB()
{
    g_calls += "B";
}
void ProcC()
{
    g_calls += "C";
}
void ProcLate()
{
    g_calls += "L";
}
void ProcRegisters()
{
    g_calls += "R";
    AddShutdownProcedure(ProcLate, "Late");
}
void ProcThrows()
{
    g_calls += "T";
    throw std::runtime_error("no");
}
void ProcFails()
{
    GUARD("ProcFails");
    g_calls += "F";
    RAISE_ERROR(2, "fails\n");
    UNGUARD;
}

class ShutdownTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetLogFileName(m_dir.File("debug.log").c_str());
        ClearLogFile();
        // Tests run before these in the same process (the console's, the command line's, the file
        // manager's) leave their subsystems' procedures registered; they end here as at the
        // program's end, so that each case starts from an empty list.
        testing::internal::CaptureStdout();
        RunShutdownProcedures();
        testing::internal::GetCapturedStdout();
        ClearLogFile();
        g_calls.clear();
    }
    std::string Run()
    {
        testing::internal::CaptureStdout();
        RunShutdownProcedures();
        return testing::internal::GetCapturedStdout();
    }
    zrtest::TempDir m_dir;
};
} // namespace

TEST_F(ShutdownTest, RunsLastRegisteredFirst)
{
    AddShutdownProcedure(ProcA, "A");
    AddShutdownProcedure(ProcB, "B");
    AddShutdownProcedure(ProcC, "C");
    const std::string out = Run();
    EXPECT_EQ(g_calls, "CBA");
    EXPECT_EQ(out, "[SHUTDOWN] > Shutting Down\n[SHUTDOWN] < Shutting Down\n");
    EXPECT_EQ(GetShutdownProcedureCount(), 0);
    EXPECT_EQ(Run(), "[SHUTDOWN] > Shutting Down\n[SHUTDOWN] < Shutting Down\n"); // empty list
    EXPECT_EQ(g_calls, "CBA");
}

TEST_F(ShutdownTest, DuplicateIsRefusedWithItsWholeAddress)
{
    AddShutdownProcedure(ProcA, "A");
    testing::internal::CaptureStdout();
    AddShutdownProcedure(ProcA, "A again");
    const std::string out = testing::internal::GetCapturedStdout();
    char expected[128];
    snprintf(expected, sizeof expected,
             "[SHUTDOWN] The shutdown function with the address 0x%llx is already registered.",
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(&ProcA)));
    EXPECT_EQ(out, expected);
    EXPECT_EQ(GetShutdownProcedureCount(), 1);
    Run();
    EXPECT_EQ(g_calls, "A");
}

TEST_F(ShutdownTest, ThrowingProcedureIsReportedAndTheRestRun)
{
    AddShutdownProcedure(ProcA, "A");
    AddShutdownProcedure(ProcFails, "Fails");
    AddShutdownProcedure(ProcThrows, std::string(200, 'n').c_str());
    AddShutdownProcedure(ProcRegisters, "Registers");
    SetBackTraceCapture(0);
    const std::string out = Run();
    EXPECT_EQ(g_calls, "RLTFA"); // the late registration runs next
    EXPECT_NE(out.find("[SHUTDOWN] fails\nCaught in function ProcFails\n[SHUTDOWN] The shutdown "
                       "procedure 'Fails'"),
              std::string::npos)
        << out;
    // The failures were reported and handled: nothing more is collected for a back-trace.
    EXPECT_EQ(GetBackTraceCapture(), 0);
    EXPECT_STREQ(GetBackTraceText(), "");
    const std::string name127(127, 'n');
    EXPECT_NE(out.find("\n[SHUTDOWN] The shutdown procedure '" + name127 + "' with address 0x"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find(name127 + "n"), std::string::npos);
}
