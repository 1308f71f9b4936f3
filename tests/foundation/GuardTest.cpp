// The back-trace guard, the error report and the fault translator: in process for the chain
// mechanics, and through a child program (built at the release optimisation level) for the
// whole path from a failure to the last-chance handler.
#if defined(__GNUC__) && !defined(__clang__)
// libstdc++'s <regex> compiler copies std::function members that GCC, with the sanitizers on,
// takes for uninitialized; the warning is about the library, not these tests.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <string>

namespace
{
// Innermost link of the chains under test. The name given to GUARD is the text that later shows in
// the report, so the expected strings depend on it. RAISE_ERROR leaves by exception, which is what
// makes the noreturn promise hold.
[[noreturn]] void Fail()
{
    GUARD("Fail");
    RAISE_ERROR(3, "broken\n");
    UNGUARD;
}

// Lets the failure from Fail pass through a second guard, which adds its own name behind the
// first: "Fail<-Middle", innermost first.
void Middle()
{
    GUARD("Middle");
    Fail();
    UNGUARD;
}

// Throws something that is not a cBackTraceException. The tests still catch it as one, so the
// guard has to turn a foreign exception into its own kind and log it as unknown.
void ThrowsInt()
{
    GUARD("ThrowsInt");
    throw 5;
    UNGUARD;
}

// Cleans up by running something that fails and is handled, while the owner's failure travels.
struct tFailingCleanup
{
    // Runs while the owner's exception is unwinding the stack. An exception leaving a destructor
    // at that point would end the program through std::terminate, so the inner failure must be
    // caught right here.
    ~tFailingCleanup()
    {
        // Taken before the inner failure, so that ForgetCaughtFailure can go back to this point
        // and drop only what Middle added, not the text of the failure already travelling.
        const tBackTraceMark mark = MarkBackTrace();
        try
        {
            Middle();
        }
        catch (const cBackTraceException&)
        {
            ForgetCaughtFailure(mark);
        }
    }
};

// The cleanup object is built before the raise, so its destructor runs after "outer" has been
// reported but before the exception leaves this function. That puts a complete second failure in
// the middle of the first one.
void FailsWithCleanup()
{
    GUARD("FailsWithCleanup");
    tFailingCleanup cleanup;
    RAISE_ERROR(3, "outer\n");
    UNGUARD;
}

// Hands the translator a made-up exception record, so the path is tested without a real processor
// fault. The expected text in the test shows that this code gets the general "unknown" wording.
void ThrowsStructured()
{
    GUARD("ThrowsStructured");
    tExceptionInfo info{0x12345678, 0x1000, {0, 0}};
    TranslateStructuredException(info);
    UNGUARD;
}

class GuardTest : public ::testing::Test
{
protected:
    // Log name and capture state are global and outlive a test. Each test therefore gets its own
    // log file, and capture is switched off so that the first failure starts a new text instead of
    // adding to an older one.
    void SetUp() override
    {
        SetLogFileName(m_dir.File("debug.log").c_str());
        SetBackTraceCapture(0);
    }
    void TearDown() override { SetBackTraceCapture(0); }
    zrtest::TempDir m_dir;
};
}

TEST_F(GuardTest, ErrorLeavesLocationMessageAndChainInBackTrace)
{
    // Starts at -1 so that a Middle that returned without throwing would fail the check below,
    // which wants the 0 carried by the exception.
    int counter = -1;
    try
    {
        Middle();
    }
    catch (const cBackTraceException& e)
    {
        counter = e.m_counter;
    }
    EXPECT_EQ(counter, 0);
    const std::string text = GetBackTraceText();
    // The path and the line number are left open, since both change with the build and with edits.
    // regex_match has to cover the whole text, so a stray line before or after the report fails
    // too.
    const std::regex expected("Error in file .*GuardTest\\.cpp at line [0-9]+ in function Fail:\n"
                              "\\[UNKNOWN \\] broken\nCaught in function Fail<-Middle");
    EXPECT_TRUE(std::regex_match(text, expected)) << text;
    // The log file gets the same lines.
    const std::string log = zrtest::ReadFileText(m_dir.File("debug.log"));
    EXPECT_NE(log.find("[UNKNOWN ] broken\nCaught in function Fail<-Middle"), std::string::npos) << log;
}

TEST_F(GuardTest, CaptureKeepsTextUntilSwitchedOffThenStartsAfresh)
{
    try { Middle(); } catch (const cBackTraceException&) {}
    // Capture is still on from the failure above, so this text is added to it and both reports can
    // be found together afterwards.
    try { ThrowsInt(); } catch (const cBackTraceException&) {}
    std::string text = GetBackTraceText();
    EXPECT_NE(text.find("Fail<-Middle"), std::string::npos);
    EXPECT_NE(text.find("[SYSTEM  ] Unknown exception caught in function ThrowsInt\n"), std::string::npos);

    // Switching capture off does not itself have to clear the text. The next failure starts a new
    // one, which the exact comparison below proves: nothing of "Fail<-Middle" may be left.
    SetBackTraceCapture(0);
    try { ThrowsInt(); } catch (const cBackTraceException&) {}
    text = GetBackTraceText();
    EXPECT_EQ(text, "[SYSTEM  ] Unknown exception caught in function ThrowsInt\n");
}

TEST_F(GuardTest, CaughtFailuresLeaveNothingBehindAndTheTextStaysBounded)
{
    const std::regex ownChain("Error in file .*GuardTest\\.cpp at line [0-9]+ in function Fail:\n"
                              "\\[UNKNOWN \\] broken\nCaught in function Fail<-Middle");
    // Twenty thousand failures' worth of lines: kept off the terminal and out of a log file.
    SetLogFileName(m_dir.File("none/debug.log").c_str());
    // Must be paired with GetCapturedStdout further down. Until then all standard output of both
    // loops is collected instead of shown.
    testing::internal::CaptureStdout();
    // Failures handled where the program goes on: each is forgotten, capture goes back off.
    bool clean = true;
    for (int i = 0; i < 10000; ++i)
    {
        // The order in each pass is mark, fail, forget. Afterwards capture must be off and the
        // text empty, as it was when the mark was taken.
        const tBackTraceMark mark = MarkBackTrace();
        try
        {
            Middle();
        }
        catch (const cBackTraceException&)
        {
            ForgetCaughtFailure(mark);
        }
        // Folded into one flag so that a defect gives one failed check instead of ten thousand.
        // Once false it stays false.
        clean = clean && GetBackTraceCapture() == 0 && *GetBackTraceText() == 0;
    }
    EXPECT_TRUE(clean);
    // The next failure that is not handled shows its own chain only.
    try { Middle(); } catch (const cBackTraceException&) {}
    EXPECT_TRUE(std::regex_match(std::string(GetBackTraceText()), ownChain)) << GetBackTraceText();

    // Failures nobody forgets: the text keeps the newest part, says so, and stays bounded.
    size_t longest = 0;
    // Capture was left on by the unforgotten failure above, so every pass here adds to the same
    // text until the limit makes it drop the oldest part.
    for (int i = 0; i < 10000; ++i)
    {
        try { Middle(); } catch (const cBackTraceException&) {}
        // Measured after every pass, because a text that overshoots and is trimmed later would
        // look fine if only its final length were checked.
        longest = std::max(longest, strlen(GetBackTraceText()));
    }
    testing::internal::GetCapturedStdout();
    const std::string text = GetBackTraceText();
    EXPECT_LE(longest, kMaxBackTraceText);
    // The lower bound catches trimming that is too eager: the text must have been allowed to grow
    // to at least half the limit.
    EXPECT_GE(longest, kMaxBackTraceText / 2);
    // rfind with position 0 can match only at the very start, so this is a "begins with" test.
    EXPECT_EQ(text.rfind("(older back-trace text dropped)\n", 0), 0u) << text.substr(0, 100);
    const std::string newest = "Caught in function Fail<-Middle";
    // Stops the test here if the text is too short. The subtraction in the next line is unsigned
    // and would wrap to a huge position.
    ASSERT_GT(text.size(), newest.size());
    EXPECT_EQ(text.substr(text.size() - newest.size()), newest);
    // After a switch-off the notice about dropped text must be gone as well, so the next failure
    // again matches its own chain and nothing else.
    SetBackTraceCapture(0);
    try { Middle(); } catch (const cBackTraceException&) {}
    EXPECT_TRUE(std::regex_match(std::string(GetBackTraceText()), ownChain)) << GetBackTraceText();
}

TEST_F(GuardTest, FailureHandledWhileAnotherTravelsKeepsTheOuterText)
{
    try { FailsWithCleanup(); } catch (const cBackTraceException&) {}
    // Neither "broken" nor "Fail<-Middle" from the cleanup may appear, although both were reported
    // while this failure was on its way.
    const std::regex outer("Error in file .*GuardTest\\.cpp at line [0-9]+ in function "
                           "FailsWithCleanup:\n\\[UNKNOWN \\] outer\nCaught in function FailsWithCleanup");
    EXPECT_TRUE(std::regex_match(std::string(GetBackTraceText()), outer)) << GetBackTraceText();
    // The outer failure has not been forgotten, so capture is still on. Forgetting the inner one
    // must go back to the state at its mark, not simply to off.
    EXPECT_EQ(GetBackTraceCapture(), 1);
}

TEST_F(GuardTest, StructuredExceptionIsLoggedOnSystemAndChainGoesOn)
{
    try
    {
        GUARD("Outer");
        ThrowsStructured();
        UNGUARD;
    }
    catch (const cBackTraceException& e)
    {
        EXPECT_EQ(e.m_counter, 0);
    }
    // After the translator's line the chain grows as for an ordinary error: the guard in
    // ThrowsStructured comes first, then the one in the test body.
    EXPECT_STREQ(GetBackTraceText(),
                 "[SYSTEM  ] Unknown structured exception caught in function ThrowsStructured<-Outer");
}

TEST(StructuredExceptionText, TableAndAccessViolation)
{
    // For an access violation the first parameter chooses the wording, 0 for reading and 1 for
    // writing, and the second is the address touched. The address after the code is the
    // instruction: {1, 0x7ffff0000010} at 0x7ffff7a0c123 names both. The texts are compared letter
    // for letter with what the translator writes.
    struct Case
    {
        tExceptionInfo info;
        const char* text;
    } cases[] = {
        {{EXCEPTION_ACCESS_VIOLATION, 0x401000, {0, 0}},
         "Access violation exception while reading from address 0x0 at address 0x401000"},
        {{EXCEPTION_ACCESS_VIOLATION, 0x7ffff7a0c123, {1, 0x7ffff0000010}},
         "Access violation exception while writting to address 0x7ffff0000010 at address 0x7ffff7a0c123"},
        {{EXCEPTION_INT_DIVIDE_BY_ZERO, 0x10, {0, 0}},
         "Divide by zero exception (EXCEPTION_INT_DIVIDE_BY_ZERO) at adress 0x10"},
        {{EXCEPTION_INT_OVERFLOW, 0x20, {0, 0}}, "Owerflow exception (EXCEPTION_INT_OVERFLOW) at adress 0x20"},
        {{EXCEPTION_PRIV_INSTRUCTION, 0x30, {0, 0}},
         "Privileaged instruction exception (EXCEPTION_PRIV_INSTRUCTION) at adress 0x30"},
        {{EXCEPTION_STACK_OVERFLOW, 0x40, {0, 0}},
         "Stack overflow exception (EXCEPTION_STACK_OVERFLOW) at adress 0x40"},
        {{EXCEPTION_BREAKPOINT, 0x50, {0, 0}}, "Breakpoint exception (EXCEPTION_BREAKPOINT) at adress 0x50"},
    };
    for (const Case& c : cases)
    {
        char buffer[256];
        ASSERT_EQ(GetStructuredExceptionText(buffer, sizeof buffer, c.info), 1);
        EXPECT_STREQ(buffer, c.text);
    }
    // A buffer that is too small still counts as success. The text is cut to 15 characters plus
    // the terminating zero, which is why strlen is 15 for 16 bytes.
    char small[16];
    ASSERT_EQ(GetStructuredExceptionText(small, sizeof small, cases[0].info), 1);
    EXPECT_EQ(strlen(small), 15u);
    // A code outside the table returns 0, so the caller can tell that no text was made.
    tExceptionInfo unknown{0xE06D7363, 0, {0, 0}};
    char buffer[256];
    EXPECT_EQ(GetStructuredExceptionText(buffer, sizeof buffer, unknown), 0);
}

TEST(MemoryDump, PrintableBytesPaddingAndUnreadableMemory)
{
    char out[128];
    FormatMemoryDump(out, sizeof out, "ab\ncd", 5);
    // The part between the brackets is padded to 48 characters: 5 from the data, with the line
    // feed shown as a dot, and 43 spaces.
    EXPECT_EQ(std::string(out), "Dump [ab.cd" + std::string(43, ' ') + "]");
    // Address 16 lies in the lowest page, which is normally not mapped. The dump has to notice
    // this without faulting; its notice of 23 characters plus 25 spaces again fills 48.
    FormatMemoryDump(out, sizeof out, reinterpret_cast<const void*>(16), 8);
    EXPECT_EQ(std::string(out), "Dump [ <<< Not accessible >>>" + std::string(25, ' ') + "]");
    std::string wide(60, 'x');
    // 48 is a minimum width and not a limit: 60 bytes come out whole and without padding.
    FormatMemoryDump(out, sizeof out, wide.data(), 60);
    EXPECT_EQ(std::string(out), "Dump [" + wide + "]");
}

TEST(Assertion, AnsweredYesReturnsToTheCaller)
{
    zrtest::TempDir dir;
    SetLogFileName(dir.File("debug.log").c_str());
    // Answers the assertion box without a user. The variable belongs to the whole process and is
    // inherited by the probe programs started later, so it has to be removed again.
    setenv("ZR_MSGBOX_ANSWER", "yes", 1);
    bool passed = false;
    // False on purpose. With the answer "yes" control must come back to the next line, which is
    // what sets the flag.
    ASSERT(1 + 1 == 3);
    passed = true;
    unsetenv("ZR_MSGBOX_ANSWER");
    EXPECT_TRUE(passed);
    // 6 is the value Windows uses for the Yes button (IDYES).
    EXPECT_EQ(cDebugSystem::s_lastAnswer, 6);
    EXPECT_NE(zrtest::ReadFileText(dir.File("debug.log")).find("ASSERTION FAILED : 1 + 1 == 3\n\nIn file '"),
              std::string::npos);
}

// ---- The whole path, through the child program ----

namespace
{
struct ProbeRun
{
    int status;
    std::string out;   // standard output and error
    std::string log;   // debug.log
};

// The probe runs inside a fresh folder, so the debug.log it writes to its current folder lands
// there. ZR_MSGBOX=auto lets boxes be answered without a user, and extra assignments in env apply
// to this one command only. Standard error is joined to standard output in run.out.
ProbeRun RunProbe(const std::string& scenario, const std::string& env = "")
{
    zrtest::TempDir dir;
    ProbeRun run;
    run.status = zrtest::RunCommand("cd '" + dir.Path() + "' && ZR_MSGBOX=auto " + env + " '" +
                                        ZR_FAULT_PROBE + "' " + scenario + " 2>&1",
                                    &run.out);
    // Read while dir still exists, as its lifetime ends with this function.
    run.log = zrtest::ReadFileText(dir.File("debug.log"));
    return run;
}

// Returns the demangled function name followed by the source position. addr2line expects addresses
// as they stand in the program file, so the probe must report its addresses in that form.
std::string Addr2Line(const std::string& address)
{
    std::string out;
    zrtest::RunCommand("addr2line -C -f -e '" + std::string(ZR_FAULT_PROBE) + "' " + address, &out);
    return out;
}
}

TEST(FaultProbe, ErrorEndsInExceptionBoxShutdownListAndNonZeroExit)
{
    ProbeRun run = RunProbe("error");
    EXPECT_EQ(run.status, 1) << run.out;
    // The "EXCEPTION" box shows the three-part back-trace text.
    const std::regex box("\\[EXCEPTION\\]\nError in file [^\n]*FaultProbe\\.cpp at line [0-9]+ in "
                         "function A:\n\\[APP     \\] Something broke: 42\nCaught in function "
                         "A<-B<-WinMain\n\n\\[answered OK\\]");
    EXPECT_TRUE(std::regex_search(run.out, box)) << run.out;
    // One string for the four lines, so their order is checked too: "second" runs before "first",
    // and both lie between the opening and closing lines.
    const std::string tail = "[SHUTDOWN] > Shutting Down\nshutdown second ran\nshutdown first ran\n"
                             "[SHUTDOWN] < Shutting Down\n";
    EXPECT_NE(run.out.find(tail), std::string::npos) << run.out;
    // The 3 MiB block the probe keeps shows in the statistics, in bytes, Kb and Mb.
    std::smatch m;
    // Must be an ASSERT, as the groups below exist only after a match. The groups point into
    // run.out, so it has to stay unchanged while they are read.
    ASSERT_TRUE(std::regex_search(run.out, m, std::regex("Total allocated memory ([0-9]+) \\(([0-9]+)Kb\\) \\(([0-9]+)Mb\\)\n")));
    const long long total = std::stoll(m[1]);
    // 3 x 1048576 = 3145728. More is allowed, as other blocks may be alive. Kb and Mb are rounded
    // down: exactly 3145728 would show as 3072Kb and 3Mb.
    EXPECT_GE(total, 3145728);
    EXPECT_EQ(std::stoll(m[2]), total / 1024);
    EXPECT_EQ(std::stoll(m[3]), total / 1048576);
    EXPECT_NE(run.log.find("Caught in function A<-B<-WinMain\n"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("\nForced exit.\n"), std::string::npos);
}

TEST(FaultProbe, ProcessorFaultsGiveTheirTextAndChain)
{
    struct Case
    {
        const char* scenario;
        const char* text;
        const char* inner;
    } cases[] = {
        {"null_read", "Access violation exception while reading from address 0x0 at address 0x",
         "ProbeInnerRead"},
        {"null_write", "Access violation exception while writting to address 0x0 at address 0x",
         "ProbeInnerWrite"},
        {"div0", "Divide by zero exception (EXCEPTION_INT_DIVIDE_BY_ZERO) at adress 0x", "ProbeInnerDivide"},
    };
    // Each scenario needs a process of its own, because the fault ends the program.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.scenario);
        ProbeRun run = RunProbe(c.scenario);
        EXPECT_EQ(run.status, 1) << run.out;
        // The literal text becomes part of a pattern, so its round brackets get a backslash first:
        // "(EXCEPTION" turns into "\(EXCEPTION". The text stops right after "0x", so the only
        // group takes the digits of the instruction address.
        const std::regex line(std::string("\\[SYSTEM  \\] ") +
                              std::regex_replace(c.text, std::regex("[()]"), "\\$&") +
                              "([0-9a-f]+) caught in function " + c.inner + "<-ProbeMiddle<-ProbeOuter<-WinMain\n");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(run.log, m, line)) << run.log;
        // The reported instruction lies in the faulting function.
        EXPECT_NE(Addr2Line("0x" + m[1].str()).find(c.inner), std::string::npos) << m[1];
        EXPECT_NE(run.out.find("shutdown first ran"), std::string::npos);
        EXPECT_NE(run.log.find("Forced exit."), std::string::npos);
    }
}

TEST(FaultProbe, StackOverflowStillPrintsTheChainAndEnds)
{
    ProbeRun run = RunProbe("stack_overflow");
    // Only a non-zero status is asked for, unlike the exact 1 of the other faults.
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.log.find("caught in function ProbeRecurse<-ProbeRecurse<-"), std::string::npos)
        << run.log.substr(0, 2000);
    // Together with the check above this covers both ends of the chain: it starts in the deepest
    // call and gets all the way out to WinMain.
    EXPECT_NE(run.log.find("<-ProbeRecurse<-WinMain"), std::string::npos);
}

TEST(FaultProbe, AssertionAnsweredNoFails)
{
    // No answer is given in the environment here, and the probe then behaves as for "no": the
    // assertion raises an error from AssertHelper and the line after it is not reached.
    ProbeRun run = RunProbe("assert");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out.find("assertion passed on"), std::string::npos);
    EXPECT_NE(run.out.find("[ASSERTION FAILED]\ng_zero == 1\n\nIn file '"), std::string::npos) << run.out;
    EXPECT_NE(run.log.find("Assertion Failed\nCaught in function cDebugSystem::AssertHelper<-WinMain"),
              std::string::npos)
        << run.log;

    // The same scenario with the answer "yes" goes on past the assertion and ends normally with
    // status 0.
    ProbeRun yes = RunProbe("assert", "ZR_MSGBOX_ANSWER=yes");
    EXPECT_EQ(yes.status, 0) << yes.out;
    EXPECT_NE(yes.out.find("assertion passed on"), std::string::npos);
}

TEST(FaultProbe, OutOfMemoryNamesTheCaller)
{
    // In a build with the address sanitizer, a huge request would normally end the process inside
    // the allocator. The first option makes it return null instead, so that the program's own
    // check is reached; the second lets the program install its own fault handler.
    ProbeRun run = RunProbe("oom", "ASAN_OPTIONS=allocator_may_return_null=1:allow_user_segv_handler=1");
    EXPECT_EQ(run.status, 1) << run.out;
    const std::regex line("\\[MEMORY  \\] Out of memory at line [0-9]+ in file [^\n]*FaultProbe\\.cpp "
                          "in function \\(unguarded\\)\nCaught in function safe_malloc<-WinMain");
    EXPECT_TRUE(std::regex_search(run.log, line)) << run.log;
}

TEST(FaultProbe, ForeignExceptionAndNormalEnd)
{
    ProbeRun run = RunProbe("unknown");
    EXPECT_EQ(run.status, 1);
    // No guard lies further in, so the outermost one in WinMain has to catch the foreign
    // exception, and the chain is that one name.
    EXPECT_NE(run.log.find("[SYSTEM  ] Unknown exception caught in function WinMain\n"), std::string::npos);

    ProbeRun ok = RunProbe("ok");
    EXPECT_EQ(ok.status, 0) << ok.out;
    // A normal end also writes the memory statistics, here with one allocation matched by one
    // release and nothing left over. The forced-exit line must be missing.
    EXPECT_NE(ok.log.find("[MEMORY  ] Total allocated memory 0 (0Kb) (0Mb)\n[MEMORY  ] smalloc called 1 times\n"
                          "[MEMORY  ] sfree called 1 times\n"),
              std::string::npos)
        << ok.log;
    EXPECT_EQ(ok.log.find("Forced exit."), std::string::npos);
}
