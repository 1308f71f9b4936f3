// The logger: prefixes, the outputs a message reaches, long messages and an unwritable file.
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace
{
// Sends messages through the logger and compares what arrives at standard output, the log file,
// the hook and the back-trace text. The fixture points the log at a file in a temporary folder,
// empties it and installs a hook that records into this vector; each test then captures standard
// output around its calls and reads the file back. The logger's settings are global to the
// process, so TearDown removes the hook and stops the back-trace capture, while tests that narrow
// the overall outputs or channel 9 widen them again themselves.
std::vector<std::string> g_hooked;
int RecordingHook(const char* text)
{
    // Stores a copy of the text, so the record does not depend on how long the logger's buffer
    // lives.
    g_hooked.push_back(text);
    return 1;
}

class LogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The name has to be set before the clear, or the clear would act on whichever file was
        // named before.
        SetLogFileName(m_dir.File("debug.log").c_str());
        ClearLogFile();
        g_hooked.clear();
        SetLogHook(RecordingHook);
    }
    void TearDown() override
    {
        // Without this, messages from later tests would still be recorded here.
        SetLogHook(nullptr);
        SetBackTraceCapture(0);
    }
    std::string LogText() { return zrtest::ReadFileText(m_dir.File("debug.log")); }
    // As a member it exists before SetUp runs and outlives TearDown, so the folder is there for
    // the whole test.
    zrtest::TempDir m_dir;
};
}

TEST_F(LogTest, PrefixesByChannel)
{
    struct Case
    {
        // Short names are padded to eight characters and LIGHTENGINE, with eleven, is not cut.
        // Channels 3 and 999 are unknown, and -1 prints no prefix at all.
        int channel;
        const char* expected;
    } cases[] = {
        {0, "[SYSTEM  ] x=1\n"}, {2, "[SHUTDOWN] x=1\n"}, {3, "[UNKNOWN ] x=1\n"},
        {26, "[CONSOLE ] x=1\n"}, {24, "[LIGHTENGINE] x=1\n"}, {-1, "x=1\n"}, {999, "[UNKNOWN ] x=1\n"},
    };
    for (const Case& c : cases)
    {
        // Emptied for each case, so the file can be compared with one message instead of a growing
        // list.
        ClearLogFile();
        testing::internal::CaptureStdout();
        LogPrintf(c.channel, "x=%d\n", 1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.expected) << c.channel;
        EXPECT_EQ(LogText(), c.expected) << c.channel;
    }
    // The hook never gets a prefix.
    for (const std::string& text : g_hooked)
        EXPECT_EQ(text, "x=1\n");
}

TEST_F(LogTest, EveryOutputGetsTheSameArguments)
{
    SetBackTraceCapture(1);
    testing::internal::CaptureStdout();
    // Strings, an integer and a double are mixed because an output that read an already consumed
    // argument list would print something different here.
    LogPrintf(26, "%s %d %.2f %s\n", "alpha", 42, 2.5, "omega");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[CONSOLE ] alpha 42 2.50 omega\n");
    EXPECT_EQ(LogText(), "[CONSOLE ] alpha 42 2.50 omega\n");
    ASSERT_EQ(g_hooked.size(), 1u);
    EXPECT_EQ(g_hooked[0], "alpha 42 2.50 omega\n");
    EXPECT_STREQ(GetBackTraceText(), "[CONSOLE ] alpha 42 2.50 omega\n");
}

TEST_F(LogTest, OutputsTurnedOffReachNothingAndTheErrorReportFollows)
{
    // A program that must log nowhere: neither lines of any channel nor the error report's
    // location reach the file, standard output, the hook or the back-trace text.
    SetBackTraceCapture(1);
    SetLogOutputs(0);
    testing::internal::CaptureStdout();
    LogPrintf(26, "quiet %d\n", 1);
    LogPrintf(-1, "plain\n");
    LogPrintf(999, "unknown\n");
    AppendLogFile("raw\n");
    bool raised = false;
    try
    {
        GUARD("Quiet");
        RAISE_ERROR(5, "failure %d\n", 2);
        UNGUARD;
    }
    catch (const cBackTraceException&)
    {
        raised = true;
    }
    // Everything is collected while the outputs are still off, and they are restored before the
    // first check, so later messages cannot mix into these results.
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string trace = GetBackTraceText();
    SetLogOutputs(LOG_OUT_ALL);
    EXPECT_TRUE(raised);
    EXPECT_EQ(out, "");
    EXPECT_EQ(LogText(), "");
    EXPECT_TRUE(g_hooked.empty());
    EXPECT_EQ(trace, "");
    // Back on, everything reaches its outputs again.
    testing::internal::CaptureStdout();
    LogPrintf(26, "loud\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[CONSOLE ] loud\n");
    EXPECT_EQ(LogText(), "[CONSOLE ] loud\n");
}

TEST_F(LogTest, LongMessageIsWholeInFileAndCutForTheHook)
{
    const std::string message(600, 'm');
    testing::internal::CaptureStdout();
    // Channel -1 adds no prefix, so the sizes below count the message alone. The hook's 511
    // characters and a terminating zero make 512 bytes.
    LogPrintf(-1, "%s", message.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout().size(), 600u);
    EXPECT_EQ(LogText().size(), 600u);
    ASSERT_EQ(g_hooked.size(), 1u);
    EXPECT_EQ(g_hooked[0].size(), 511u);
}

TEST_F(LogTest, ChannelFlagsAndUnknownOpen)
{
    AddChannel(100, "TEMP");
    // 31 is the five lowest bits set: 1 + 2 + 4 + 8 + 16.
    EXPECT_EQ(GetChannelFlags(100), 31);
    OpenChannel(100, LOG_OUT_FILE);
    testing::internal::CaptureStdout();
    LogPrintf(100, "only in the file\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(LogText(), "[TEMP    ] only in the file\n");
    AddChannel(100, "AGAIN");   // re-adding resets the flags
    EXPECT_EQ(GetChannelFlags(100), 31);
    EXPECT_EQ(GetChannelFlags(3), 0);

    // The earlier line must go first, since the check below compares the whole file. The complaint
    // about channel 3 is logged under SYSTEM and ends without a newline.
    ClearLogFile();
    testing::internal::CaptureStdout();
    OpenChannel(3, 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(LogText(), "[SYSTEM  ] OpenChannel called with unknown channel id 3");
}

TEST_F(LogTest, UnwritableLogFileLeavesOtherOutputs)
{
    if (geteuid() == 0)
    {
        // root writes anywhere: point the log at a folder that does not exist instead.
        SetLogFileName(m_dir.File("missing/debug.log").c_str());
    }
    else
    {
        // Mode 0555 has no write bits, so a user other than root cannot create the log in this
        // folder.
        mkdir(m_dir.File("ro").c_str(), 0555);
        SetLogFileName(m_dir.File("ro/debug.log").c_str());
    }
    testing::internal::CaptureStdout();
    LogPrintf(5, "still here\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[APP     ] still here\n");
    // Exactly one record also means that the failed file write sent no extra message to the hook.
    ASSERT_EQ(g_hooked.size(), 1u);
}

TEST_F(LogTest, ConcurrentMessagesStayWhole)
{
    // File output alone keeps the four threads out of RecordingHook, whose vector takes no lock of
    // its own.
    OpenChannel(9, LOG_OUT_FILE);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                LogPrintf(9, "thread %d line %d\n", t, i);
        });
    // The file is read only after all writers have finished.
    for (auto& th : threads)
        th.join();
    OpenChannel(9, LOG_OUT_ALL);
    const std::string text = LogText();
    size_t lines = 0, pos = 0;
    while ((pos = text.find("[RUNTIME ] thread ", pos)) != std::string::npos)
    {
        ++lines;
        // Steps past the match just found; otherwise find would return the same position forever.
        pos += 1;
    }
    // Four threads with 200 lines each. The search text spans prefix and message, so a line torn
    // between the two would not be counted.
    EXPECT_EQ(lines, 800u);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 800);
}
