// Registry values through the file-backed store, with the logged texts, and the folder maker.
#include "foundation/debug/Log.h"
#include "foundation/io/RegistryValues.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <unistd.h>

namespace
{
// Points the log and the registry store at files in a temporary folder. Since gtest builds a new
// fixture object for each test, no test sees keys or log lines of another.
class RegistryValuesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The name is set before the clearing, so that ClearLogFile works on this test's log.
        SetLogFileName(m_dir.File("debug.log").c_str());
        ClearLogFile();
        SetRegistryFile(m_dir.File("registry.ini").c_str());
    }
    // Runs while m_dir still exists, because gtest destroys the fixture object only after
    // TearDown.
    void TearDown() override { SetRegistryFile(nullptr); }
    std::string Log() { return zrtest::ReadFileText(m_dir.File("debug.log")); }
    zrtest::TempDir m_dir;
};
}

TEST_F(RegistryValuesTest, WriteCreatesEveryKeyAndReadsBack)
{
    // Keeps whatever the calls print out of the test output. The captured text is thrown away at
    // the end; the log file is what gets checked.
    testing::internal::CaptureStdout();
    EXPECT_EQ(SetRegVal(PARENTAL_REGISTRY_KEY, "Wounds", "TRUE"), 1);
    char buffer[32] = "";
    // The size goes in as the room in the buffer and comes back as the bytes of the value, so it
    // has to be set again before each read.
    DWORD size = sizeof buffer, type = 0;
    EXPECT_EQ(GetRegVal(PARENTAL_REGISTRY_KEY, "Wounds", &type, buffer, &size), 1);
    EXPECT_STREQ(buffer, "TRUE");
    EXPECT_EQ(type, DWORD(REG_SZ));
    // Four characters and the terminating zero.
    EXPECT_EQ(size, 5u);

    // The parent-and-subkey form needs the parent, then makes the subkey.
    EXPECT_EQ(SetRegVal(HKEY_LOCAL_MACHINE, PRODUCT_REGISTRY_KEY, "Other", "Color", REG_SZ, "blue"), 1);
    // The parent key does not exist, so nothing is made and the call returns 0. This is the source
    // of the single log line expected at the end.
    EXPECT_EQ(SetRegVal(HKEY_LOCAL_MACHINE, "Software\\Nobody", "Sub", "X", REG_SZ, "y"), 0);

    // Case does not matter for keys and values.
    char wide[32] = "";
    size = sizeof wide;
    EXPECT_EQ(GetRegValWide(HKEY_LOCAL_MACHINE, PRODUCT_REGISTRY_KEY "\\OTHER", "color", &type, wide, &size), 1);
    EXPECT_STREQ(wide, "blue");

    EXPECT_EQ(DelRegVal(PARENTAL_REGISTRY_KEY, "Wounds"), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Log(), "[APP     ] Registry error: unable to open registry !\n");
}

TEST_F(RegistryValuesTest, FailuresAreLoggedWithTheSystemText)
{
    testing::internal::CaptureStdout();
    // Four bytes are too few for "/opt/game", which needs ten with its terminating zero; that read
    // fails with error 234.
    char buffer[4];
    DWORD size = sizeof buffer, type = 0;
    // A missing key is logged with a fixed text and no number, unlike a missing value in an
    // existing key, which gives error 2 below.
    EXPECT_EQ(GetRegVal("Software\\Missing", "Path1", &type, buffer, &size), 0);
    EXPECT_EQ(Log(), "[APP     ] Registry error: unable to open registry !\n");

    ClearLogFile();
    ASSERT_EQ(SetRegVal(PRODUCT_REGISTRY_KEY, "Path1", "/opt/game"), 1);
    size = sizeof buffer;
    EXPECT_EQ(GetRegVal(PRODUCT_REGISTRY_KEY, "Nope", &type, buffer, &size), 0);
    EXPECT_STREQ(GetSystemErrorText(2), "The system cannot find the file specified.\r\n");
    size = sizeof buffer;
    EXPECT_EQ(GetRegVal(PRODUCT_REGISTRY_KEY, "Path1", &type, buffer, &size), 0);   // too small
    EXPECT_EQ(DelRegVal(PRODUCT_REGISTRY_KEY, "Nope"), 0);
    testing::internal::GetCapturedStdout();
    // One line each: the system text's own line break is not doubled.
    EXPECT_EQ(Log(), "[APP     ] Registry error #2 : The system cannot find the file specified.\n"
                     "[APP     ] Registry error #234 : More data is available.\n"
                     "[APP     ] Registry error #2 : The system cannot find the file specified.\n");
    // An unknown code gives an empty string rather than a null pointer, which EXPECT_STREQ would
    // tell apart.
    EXPECT_STREQ(GetSystemErrorText(123456), "");
}

TEST_F(RegistryValuesTest, MakeDirectory)
{
    // The current directory is compared before and after, since making a folder must not move the
    // process into it.
    char before[PATH_MAX];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    testing::internal::CaptureStdout();
    EXPECT_EQ(IoToolMakeDirectory(m_dir.File("Save").c_str()), 1);
    EXPECT_EQ(IoToolMakeDirectory(m_dir.File("Save").c_str()), 1);   // exists already
    char after[PATH_MAX];
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(before, after);

    zrtest::WriteFileText(m_dir.File("plain"), "x");
    EXPECT_EQ(IoToolMakeDirectory(m_dir.File("plain").c_str()), 0);   // a file: silently 0
    EXPECT_EQ(IoToolMakeDirectory(m_dir.File("no/parent").c_str()), 0);
    testing::internal::GetCapturedStdout();
    // Only the missing parent is logged; the existing folder and the plain file in the way add no
    // line.
    EXPECT_EQ(Log(), "[SYSTEM  ] Fail to create dir " + m_dir.File("no/parent") + ": path not found\n");
}
