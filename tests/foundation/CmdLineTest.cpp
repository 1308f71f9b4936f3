/*
 * Checks how a command line is turned into tokens and looked up again. Text is split at separators
 * outside quotes, while an argument array is taken one token per argument, and further reads
 * append to the same list. Tokens are then fetched by index, searched without regard to case, or
 * joined into a bounded buffer. Later tests cover the global command line, which CmdInit creates
 * and CmdDone or the shutdown procedures remove. One test starts this same binary again through a
 * shell to see real arguments arrive, and the last reads tokens through an installed file reader.
 */
#include "foundation/io/CmdLine.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "foundation/debug/Shutdown.h"
#include "support/TestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Walks up from index 0 until Get returns null. An empty token is a valid pointer to "", so it is
// collected and does not end the loop.
std::vector<std::string> Tokens(cCmdLine& line)
{
    std::vector<std::string> tokens;
    for (int i = 0; line.Get(i); ++i)
        tokens.push_back(line.Get(i));
    return tokens;
}

using Strings = std::vector<std::string>;
} // namespace

TEST(CmdLine, TextsSplitIntoTokens)
{
    struct Case
    {
        const char* text;
        Strings tokens;
    };
    const Case cases[] = {
        {"", {}},
        {" \t\r\n  ", {}},
        {"-dedicated", {"-dedicated"}},
        {"  -map   level1\t-port\n2000\r\n", {"-map", "level1", "-port", "2000"}},
        {"-map \"two words\" -x", {"-map", "two words", "-x"}},
        {"ab\"c d\"ef", {"abc def"}},              // quotes inside a word join around them
        {"\"\" -a \"\"", {"-a"}},                  // an empty quoted pair makes no token
        {"\"a\tb\nc\"", {"a\tb\nc"}},              // separators inside quotes are kept
        {"-password \"x y", {"-password", "x y"}}, // unterminated: the last token is kept
    };
    for (const Case& c : cases)
    {
        cCmdLine line;
        // The result is 1 even for empty or blank text: finding no tokens is not a failure.
        EXPECT_EQ(line.ReadFromString(c.text), 1);
        EXPECT_EQ(Tokens(line), c.tokens) << "text: " << c.text;
    }
}

TEST(CmdLine, TextEndingInsideQuotesDoesNotSpoilTheNextText)
{
    cCmdLine line;
    // The quote left open ends with its text. If that state carried over, the next text would come
    // out as the single token "-a b" and not as two.
    line.ReadFromString("-name \"open quote");
    line.ReadFromString("-a b");
    EXPECT_EQ(Tokens(line), (Strings{"-name", "open quote", "-a", "b"}));
}

TEST(CmdLine, ReadsAppend)
{
    cCmdLine line;
    line.ReadFromString("-a 1");
    line.ReadFromString("-b 2");
    EXPECT_EQ(Tokens(line), (Strings{"-a", "1", "-b", "2"}));
    EXPECT_EQ(line.Count(), 4);
    // Forget drops the tokens but leaves the object usable; the next read starts again at index 0.
    line.Forget();
    EXPECT_EQ(line.Get(0), nullptr);
    EXPECT_EQ(line.Count(), 0);
    line.ReadFromString("-c");
    EXPECT_EQ(Tokens(line), (Strings{"-c"}));
}

TEST(CmdLine, LongTokensKeepTheirFirst1024Characters)
{
    // The limit is tried on a plain word, a quoted one and an argument. The 476 characters beyond
    // it are dropped and do not spill into a second token, so "-b" and "-c" keep their places.
    const std::string longText(1500, 'x');
    cCmdLine line;
    line.ReadFromString(("-a " + longText + " -b \"" + longText + "\"").c_str());
    const char* args[] = {longText.c_str(), "-c"};
    line.ReadFromArgs(2, args);
    EXPECT_EQ(Tokens(line), (Strings{"-a", std::string(1024, 'x'), "-b", std::string(1024, 'x'),
                                     std::string(1024, 'x'), "-c"}));
}

TEST(CmdLine, SearchIgnoresCase)
{
    cCmdLine line;
    // The tokens are -DEDICATED at 0, -Map at 1, a at 2, -map at 3 and b at 4. The search includes
    // its starting index, so starting at 2 or 3 finds 3, and starting at 4 finds nothing.
    line.ReadFromString("-DEDICATED -Map a -map b");
    EXPECT_EQ(line.Search("-dedicated", 0), 0);
    EXPECT_EQ(line.Search("-map", 0), 1);
    EXPECT_EQ(line.Search("-MAP", 2), 3);
    EXPECT_EQ(line.Search("-map", 3), 3);
    EXPECT_EQ(line.Search("-map", 4), -1);
    EXPECT_EQ(line.Search("-map", 99), -1);
    EXPECT_EQ(line.Search("-map", -1), -1);
    EXPECT_EQ(line.Search("-port", 0), -1);
    // Only whole tokens match; a prefix is not enough.
    EXPECT_EQ(line.Search("-ma", 0), -1);
    // An option's value is the token after it. A missing option would make this index -1 + 1 = 0,
    // the first token, so callers must make sure that the option is there.
    EXPECT_STREQ(line.Get(line.Search("-map", 0) + 1), "a");
    EXPECT_EQ(line.Get(-1), nullptr);
    EXPECT_EQ(line.Get(5), nullptr);

    cCmdLine empty;
    empty.ReadFromString("   ");
    EXPECT_EQ(empty.Get(0), nullptr);
    // An empty name must not match in a list without tokens.
    EXPECT_EQ(empty.Search("", 0), -1);
    EXPECT_EQ(empty.Search("-map", 0), -1);
}

TEST(CmdLine, SeparatorsCanBeChanged)
{
    cCmdLine line;
    // The new set replaces the old one, so the blank in "a b" is now an ordinary character. A run
    // such as ";;" still makes no empty token, and quotes still protect a separator.
    line.SetSeparators(",;");
    line.ReadFromString("a b,c;;d\",\"e");
    EXPECT_EQ(Tokens(line), (Strings{"a b", "c", "d,e"}));
}

TEST(CmdLine, JoinStopsWhereTheOutputIsFull)
{
    cCmdLine line;
    line.ReadFromString("ab cd ef");
    struct Case
    {
        int size;
        int result;
        const char* output;
    };
    // "ab cd ef" is 8 characters; after the last token the separator must still fit.
    const Case cases[] = {
        {1, 1, ""},                          // too small for the first token
        {2, 2, ""},                          // "ab" needs 3 bytes
        {3, 3, "ab"},                        // "ab" fits, the separator does not
        {4, 4, "ab "},                       // "cd" does not fit after "ab "
        {5, 5, "ab "},      {6, 6, "ab cd"}, // "ab cd" fits, the separator does not
        {9, 9, "ab cd ef"}, {10, 0, "ab cd ef"}, {64, 0, "ab cd ef"},
    };
    for (const Case& c : cases)
    {
        char output[64];
        // The filler makes a missing terminator show up in the string comparison.
        memset(output, '#', sizeof output);
        // The result is 0 when everything was joined, and otherwise the buffer size. At size 9 the
        // whole text and its terminator fit, yet the result is 9, because the separator after "ef"
        // would need a tenth byte. A nonzero result thus does not prove that a token is missing.
        EXPECT_EQ(line.Join(output, " ", c.size), c.result) << "size " << c.size;
        EXPECT_STREQ(output, c.output) << "size " << c.size;
    }
    char output[16];
    // Ten characters, the trailing two-byte separator and the terminator need 13 of the 16 bytes.
    // That last separator counts for the room but does not stay in the output.
    EXPECT_EQ(line.Join(output, ", ", 16), 0);
    EXPECT_STREQ(output, "ab, cd, ef");

    cCmdLine empty;
    output[0] = 'x';
    EXPECT_EQ(empty.Join(output, " ", 16), 0);
    EXPECT_STREQ(output, "");
}

TEST(CmdLine, InitMakesTheGlobalAndItsShutdownProcedure)
{
    // Other procedures may already be registered, so the test compares with this count and not
    // with a fixed number.
    const int before = GetShutdownProcedureCount();
    CmdInit("-map \"two words\" -DEDICATED");
    ASSERT_NE(g_cmdLine, nullptr);
    EXPECT_EQ(GetShutdownProcedureCount(), before + 1);
    EXPECT_STREQ(g_cmdLine->Get(g_cmdLine->Search("-map", 0) + 1), "two words");
    EXPECT_EQ(g_cmdLine->Search("-dedicated", 0), 2);
    RunShutdownProcedures();
    EXPECT_EQ(g_cmdLine, nullptr);

    // A null text still creates the object, only without tokens, so callers can use g_cmdLine
    // without a special case.
    CmdInit(nullptr);
    ASSERT_NE(g_cmdLine, nullptr);
    EXPECT_EQ(g_cmdLine->Get(0), nullptr);
    CmdDone();
    EXPECT_EQ(g_cmdLine, nullptr);
}

TEST(CmdLine, InitFromArgumentsKeepsEachArgumentWhole)
{
    // The program name is left out. Arguments are not parsed again: the blank stays, the quotes
    // stay as characters, and the empty argument is kept, whereas an empty quoted pair in a text
    // makes no token.
    const char* argv[] = {"zrgame", "-map", "two words", "", "say \"hi\"", "-DEDICATED"};
    CmdInit(6, argv);
    ASSERT_NE(g_cmdLine, nullptr);
    EXPECT_EQ(Tokens(*g_cmdLine), (Strings{"-map", "two words", "", "say \"hi\"", "-DEDICATED"}));
    CmdDone();
}

// The child half of the next test: run with ZR_CMDLINE_CHILD set, it builds the command line
// from the arguments the kernel delivered and prints them, then the tokens, each hex-encoded.
// Disabled so that it runs only when the test below starts it as a child.
TEST(CmdLineChild, DISABLED_PrintTokens)
{
    // Running all disabled tests by hand also reaches this one, so the variable and not the filter
    // decides whether it does anything.
    if (!getenv("ZR_CMDLINE_CHILD"))
        GTEST_SKIP() << "runs only as the child of ShellQuotedArgumentsStayWhole";
    std::string raw = zrtest::ReadFileText("/proc/self/cmdline");
    std::vector<std::string> args;
    for (size_t at = 0; at < raw.size();)
    {
        // The kernel ends each argument with a zero byte. Two zeros in a row give end == at, which
        // stores an empty argument.
        size_t end = raw.find('\0', at);
        args.push_back(raw.substr(at, end - at));
        at = end + 1;
    }
    std::vector<const char*> argv;
    // These pointers refer into the strings of args, so args must not change while argv is in use.
    for (auto& a : args)
        argv.push_back(a.c_str());
    CmdInit(int(argv.size()), argv.data());
    // Hex keeps tabs and empty strings intact on one output line. Going through unsigned char
    // matters: a negative char would be widened and print more than the two digits that b has room
    // for.
    auto hex = [](const std::string& s)
    {
        std::string out;
        char b[3];
        for (unsigned char c : s)
        {
            snprintf(b, sizeof b, "%02x", c);
            out += b;
        }
        return out;
    };
    // Starts at 1 to leave out the program path, as CmdInit does, so both lists line up.
    for (size_t i = 1; i < args.size(); ++i)
        printf("ARG[%s]\n", hex(args[i]).c_str());
    for (int i = 0; g_cmdLine->Get(i); ++i)
        printf("TOKEN[%s]\n", hex(g_cmdLine->Get(i)).c_str());
    fflush(stdout);
    CmdDone();
}

TEST(CmdLine, ShellQuotedArgumentsStayWhole)
{
    char self[4096];
    // readlink does not terminate its result. The size is one less than the buffer, to leave room
    // for the zero stored below.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    const std::string longArg(1500, 'q');
    // The settings before the path apply to the child alone and select just the printing test. The
    // $'...' form, which turns \t into a real tab, is a bash feature, hence the explicit bash
    // below.
    const std::string script =
        "ZR_CMDLINE_CHILD=1 GTEST_FILTER=CmdLineChild.DISABLED_PrintTokens GTEST_ALSO_RUN_DISABLED_TESTS=1 '" + std::string(self) +
        "' -map \"two words\" -DEDICATED -Port 2000 '' $'tab\\there' " + longArg;
    std::string output;
    ASSERT_EQ(zrtest::RunCommand(
                  "bash -c '" +
                      [&]
                      {
                          // The script travels as one single-quoted argument. A quote inside it is
                          // written as '\'': close the string, add an escaped quote, open it
                          // again.
                          std::string quoted;
                          for (char c : script)
                              quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
                          return quoted;
                      }() +
                      "'",
                  &output),
              0)
        << output;

    auto unhex = [](const std::string& h)
    {
        std::string s;
        for (size_t i = 0; i + 1 < h.size(); i += 2)
            s += char(std::stoi(h.substr(i, 2), nullptr, 16));
        return s;
    };
    Strings args, tokens;
    std::istringstream lines(output);
    std::string text;
    while (std::getline(lines, text))
    {
        // Lines of the test framework itself are passed over. "ARG[" and "]" take five characters,
        // so a line of exactly five stands for an empty argument.
        if (text.size() >= 5 && text.compare(0, 4, "ARG[") == 0 && text.back() == ']')
            args.push_back(unhex(text.substr(4, text.size() - 5)));
        else if (text.size() >= 7 && text.compare(0, 6, "TOKEN[") == 0 && text.back() == ']')
            tokens.push_back(unhex(text.substr(6, text.size() - 7)));
    }
    const Strings expected = {"-map", "two words", "-DEDICATED", "-Port",
                              "2000", "",          "tab\there",  std::string(1024, 'q')};
    EXPECT_EQ(tokens, expected);
    // The loop below indexes tokens with the positions of args, so the sizes must agree before it
    // runs.
    ASSERT_EQ(args.size(), tokens.size());
    ASSERT_FALSE(args.empty());
    for (size_t i = 0; i < args.size(); ++i)
        EXPECT_EQ(args[i].substr(0, 1024), tokens[i]) << "argument " << i;
    // The last argument reached the child with all 1500 characters, which shows that the cut to
    // 1024 happened in the command line and not on the way.
    EXPECT_EQ(args.back().size(), 1500u);
}

namespace
{
// The reader is a plain function without a context parameter, so its folder has to come from here.
// Set it before a read goes through the reader.
std::string g_readerRoot;

// Reads loose files below g_readerRoot, as the file manager's reader does for its homes.
char* ReadLooseFile(const char* fileName, size_t* size)
{
    const std::string path = g_readerRoot + "/" + fileName;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return nullptr;
    std::string text;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0)
        text.append(chunk, n);
    fclose(f);
    // One byte more than the contents for a terminator, which *size does not count. The buffer
    // passes to the caller.
    char* buffer = static_cast<char*>(SMALLOC(text.size() + 1));
    memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = 0;
    *size = text.size();
    return buffer;
}
} // namespace

TEST(CmdLine, ReadFromFileTakesTheTokensOfAGameFile)
{
    zrtest::TempDir dir;
    g_readerRoot = dir.Path();
    // The zero byte is added as a string of its own because a literal would end there. It does not
    // end the file either: it becomes a blank, and since the quote before it is still open, the
    // token is "open after".
    zrtest::WriteFileText(dir.File("args.txt"),
                          std::string("-map \"two words\"\r\n-port 2000\n\"open") +
                              std::string("\0", 1) + "after");
    zrtest::WriteFileText(dir.File("more.txt"), "-x");

    cCmdLine line;
    EXPECT_EQ(line.ReadFromFile("args.txt"), 0); // no reader yet: nothing can be opened
    SetCmdFileReader(ReadLooseFile);
    // A file that cannot be opened gives 0 and adds no tokens.
    EXPECT_EQ(line.ReadFromFile("missing.txt"), 0);
    EXPECT_EQ(line.Get(0), nullptr);
    EXPECT_EQ(line.ReadFromFile("args.txt"), 1);
    EXPECT_EQ(line.ReadFromFile("more.txt"), 1);
    // The reader is shared by all command lines, so it is taken out again before later tests run.
    SetCmdFileReader(nullptr);
    EXPECT_EQ(Tokens(line), (Strings{"-map", "two words", "-port", "2000", "open after", "-x"}));
}
