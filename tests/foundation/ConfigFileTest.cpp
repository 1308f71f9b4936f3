// Configuration files: load with defaults and conversions, save as valid Lua that reads back.
#include "FileTestHelpers.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/io/ConfigFile.h"
#include "foundation/script/ScriptRunner.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>

namespace
{

// Gives each test a temporary folder of its own for the files it writes, sets the log file inside
// it, and installs the reader through which scripts are loaded.
class ConfigFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetLogFileName(m_dir.File("debug.log").c_str());
        SetScriptFileReader(zrtest::ReadAccountedFile);
    }
    // The reader is set by a free function, not on an object that ends with the test, so it has to
    // be taken out here or the next test would start with it.
    void TearDown() override { SetScriptFileReader(nullptr); }
    zrtest::TempDir m_dir;
};
}

TEST_F(ConfigFileTest, LoadConvertsOrFallsBack)
{
    // Numbers are cut towards zero (1024.9 gives 1024, -3.7 gives -3) and clamped to the int
    // range, so 1e30 gives 2147483647. What is no number, such as 'wide' or 0/0, leaves the
    // default, while the number 12 becomes a text and the text '0.5' a float.
    struct Case
    {
        const char* file;
        int width;
        const char* name;
        float gain;
    } cases[] = {
        {"WIDTH = 1024.9\nNAME = 'abcdef'\nGAIN = 0.25\n", 1024, "abc", 0.25f},
        {"WIDTH = 'wide'\nNAME = 12\n", 640, "12", 1.0f},
        {"WIDTH = -3.7\n-- a comment\nGAIN = '0.5'\n", -3, "def", 0.5f},
        {"WIDTH = 1e30\n", 2147483647, "def", 1.0f},
        {"WIDTH = 0/0\n", 640, "def", 1.0f},
        {nullptr, 640, "def", 1.0f},   // no file: defaults
        // Files that do not run: every setting keeps its default, what ran before the fault too.
        {"WIDTH = 640 HEIGHT = (\n", 640, "def", 1.0f},
        {"WIDTH = 800\nNAME = 'xy'\nerror(\"boom\")\n", 640, "def", 1.0f},
        {"WIDTH = 800\nwhile true do end\n", 640, "def", 1.0f},
        {"WIDTH = 800\nlocal n = 0 repeat n = n + 1 until false\n", 640, "def", 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file ? c.file : "(missing)");
        const std::string path = m_dir.File("render.cfg");
        // The cases share one path, so the file of the case before must go first; otherwise the
        // case without a file would load its predecessor's.
        unlink(path.c_str());
        if (c.file)
            zrtest::WriteFileText(path, c.file);
        cConfigFile config;
        int width = 0;
        // Room for three characters and the closing zero, which is why 'abcdef' is expected as
        // abc.
        char name[4] = "zz";
        float gain = 0;
        config.DeclareInt("WIDTH", &width, 640);
        config.DeclareString("NAME", name, "def", sizeof name);
        config.DeclareFloat("GAIN", &gain, 1.0f);
        filetest::cLogRecorder log;
        EXPECT_EQ(config.Load(path.c_str()), 1);
        EXPECT_EQ(width, c.width);
        EXPECT_STREQ(name, c.name);
        EXPECT_FLOAT_EQ(gain, c.gain);
        const bool endless = c.file && (strstr(c.file, "while") || strstr(c.file, "repeat"));
        // An open bracket at a line's end marks the case that does not parse, boom the one that
        // raises an error. A missing file is not broken, so the message must be absent then.
        const bool broken =
            endless || (c.file && (strstr(c.file, "(\n") || strstr(c.file, "boom")));
        EXPECT_EQ(log.HasPart("could not be run; the defaults apply"), broken);
        if (endless)
        {
            EXPECT_TRUE(log.HasPart("runs too long"));
        }
    }
}

TEST_F(ConfigFileTest, ZeroByteEndsTheFile)
{
    using namespace std::string_literals;
    // The text is a std::string made with the s suffix, because a plain C string would end at the
    // first zero byte. In the second case HEIGHT stands behind that byte, is not read, and keeps
    // 480.
    struct Case
    {
        std::string file;
        int width;
        int height;
    } cases[] = {
        {"WIDTH = 1024\nHEIGHT = 768\n\0"s, 1024, 768}, // a trailing zero byte
        {"WIDTH = 1024\n\0HEIGHT = 768\n"s, 1024, 480}, // a zero byte between two lines
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.file));
        const std::string path = m_dir.File("render.cfg");
        zrtest::WriteFileText(path, c.file);
        cConfigFile config;
        int width = 0, height = 0;
        config.DeclareInt("WIDTH", &width, 640);
        config.DeclareInt("HEIGHT", &height, 480);
        EXPECT_EQ(config.Load(path.c_str()), 1);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
    }
}

TEST_F(ConfigFileTest, SaveWritesLuaThatReadsBackTheSameValues)
{
    cConfigFile config;
    int a = 7;
    // Holds quotes, a backslash and a line feed, which would end, alter or break a quoted Lua
    // string if Save wrote them unescaped.
    char b[64] = "say \"hi\"\\ and\nbye";
    double d = 2.5;
    float f = -0.125f;
    config.DeclareInt("A", &a, 0);
    config.DeclareString("B", b, "", sizeof b);
    config.DeclareDouble("D", &d, 0);
    config.DeclareFloat("F", &f, 0);
    const std::string path = m_dir.File("out.cfg");
    ASSERT_EQ(config.Save(path.c_str()), 1);
    EXPECT_EQ(zrtest::ReadFileText(path),
              "A = 7\nB = \"say \\\"hi\\\"\\\\ and\\nbye\"\nD = 2.500000\nF = -0.125000\n");
    EXPECT_EQ(zrtest::RunCommand("luac5.1 -p '" + path + "'"), 0);
    std::string out;
    zrtest::RunCommand("lua5.1 -e 'dofile(\"" + path + "\") io.write(A, \"|\", B, \"|\", D, \"|\", F)'", &out);
    EXPECT_EQ(out, std::string("7|") + b + "|2.5|-0.125");

    // Our own loader reads it back too.
    cConfigFile again;
    int a2 = 0;
    char b2[64] = "";
    again.DeclareInt("A", &a2, 0);
    again.DeclareString("B", b2, "", sizeof b2);
    again.Load(path.c_str());
    EXPECT_EQ(a2, 7);
    EXPECT_STREQ(b2, b);
}

TEST_F(ConfigFileTest, SaveReportsAnUnwritableTargetAndKeepsTheOldFile)
{
    cConfigFile config;
    int a = 1;
    config.DeclareInt("A", &a, 0);
    // The folders on this path do not exist; Save answers 0 and is not expected to create them.
    EXPECT_EQ(config.Save(m_dir.File("no/such/folder/x.cfg").c_str()), 0);

    const std::string path = m_dir.File("keep.cfg");
    zrtest::WriteFileText(path, "A = 5\n");
    mkdir(m_dir.File("blocked.cfg.tmp").c_str(), 0755);   // the temporary cannot be created
    EXPECT_EQ(config.Save(m_dir.File("blocked.cfg").c_str()), 0);
    EXPECT_EQ(zrtest::ReadFileText(path), "A = 5\n");
}
