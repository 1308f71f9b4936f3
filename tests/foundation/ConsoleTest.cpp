/*
 * Checks how a typed console line becomes a variable access or a function call, with no window or
 * drawing involved. A line goes into ProcessCommand; the answers land in a recording output, and
 * the handlers write what they received into a global log, so a test can compare both with
 * expected lists. The fixture's Run helper empties the output, sends the line and strips the echo,
 * while the log is emptied when a test starts. Functions are registered with type codes closed by
 * -1. Later tests cover hidden entries, the help text, refused registrations and overlong input.
 */
#include "foundation/console/ConsoleEntries.h"
#include "foundation/debug/Guard.h"
#include "foundation/io/CmdLine.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace
{
// White is used for the echoed line and variable values, red for errors, yellow for the list that
// ? gives, green for the help text.
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kYellow = 0xFFDDDD00;
constexpr uint32_t kGreen = 0xFF00FF00;

using Line = std::pair<uint32_t, std::string>;
using Lines = std::vector<Line>;

// A display that keeps what it is given.
class cRecordingOutput : public cConsoleOutput
{
public:
    // Null and empty texts are dropped with the result 0, so an empty line sent by the console
    // would not appear in the lists that are compared.
    int AddText2Display(uint32_t colour, const char* text) override
    {
        if (!text || !text[0])
            return 0;
        m_lines.emplace_back(colour, text);
        return int(strlen(text));
    }
    void Add2History(const char* text) override { m_history.push_back(text); }
    void CommandClear() override { ++m_clears; }

    Lines m_lines;
    std::vector<std::string> m_history;
    int m_clears = 0;
};

// What the handlers received, last call first.
struct tCalls
{
    // Calls are appended, so the oldest stands first and the expected lists follow the calling
    // order.
    std::vector<std::string> m_log;
} g_calls;

void s_Exit()
{
    g_calls.m_log.push_back("Exit");
}
void s_Resolution(int width, int height)
{
    g_calls.m_log.push_back("Resolution " + std::to_string(width) + " " + std::to_string(height));
}
// Mixes a float, an int and a text, so that an argument passed as the wrong type or in the wrong
// place changes the logged line.
void s_Probe(float f, int i, const char* s)
{
    char text[128];
    snprintf(text, sizeof text, "Probe %.9g %d [%s]", double(f), i, s);
    g_calls.m_log.push_back(text);
}
void s_Over0()
{
    g_calls.m_log.push_back("Over0");
}
void s_Over2(int a, int b)
{
    g_calls.m_log.push_back("Over2 " + std::to_string(a) + " " + std::to_string(b));
}
// The numbers are logged after they have been narrowed to the parameter types: 300 arrives as 300
// - 256 = 44 and 70000 as 70000 - 65536 = 4464.
void s_Letter(char c, unsigned char byte, unsigned short word)
{
    g_calls.m_log.push_back("Letter " + std::string(1, c) + " " + std::to_string(byte) + " " +
                            std::to_string(word));
}
void s_Fog(float start, float end, int red, int green, int blue)
{
    char text[128];
    snprintf(text, sizeof text, "Fog %g %g %d %d %d", double(start), double(end), red, green, blue);
    g_calls.m_log.push_back(text);
}
// Has sixteen parameters, one above what a call can pass, so its log line must never appear.
void s_Many(int a1, int a2, int a3, int a4, int a5, int a6, int a7, int a8, int a9, int a10,
            int a11, int a12, int a13, int a14, int a15, int a16)
{
    g_calls.m_log.push_back("Many");
}
void s_Fifteen(int a1, int a2, int a3, int a4, int a5, int a6, int a7, int a8, int a9, int a10,
               int a11, int a12, int a13, int a14, int a15)
{
    g_calls.m_log.push_back("Fifteen " + std::to_string(a1) + " " + std::to_string(a15));
}

struct tGame
{
    std::string m_name;
    std::string m_joined;
};
void s_Join(tGame* game, const char* address)
{
    game->m_joined = address;
    g_calls.m_log.push_back(game->m_name + " joins " + address);
}

class ConsoleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_calls.m_log.clear();
        m_console.SetOutput(&m_output);
        // After this the console has its own Help function, which the expected lists include
        // though no test adds it.
        m_console.InitEntries();
    }

    // Runs a line and returns what it showed after the echo of the line itself.
    Lines Run(const std::string& line)
    {
        m_output.m_lines.clear();
        m_console.ProcessCommand(line.c_str());
        EXPECT_FALSE(m_output.m_lines.empty());
        if (m_output.m_lines.empty())
            return {};
        // The echo must repeat the line exactly as typed, with its blanks and full length, even
        // where the interpreter cuts or ignores parts.
        EXPECT_EQ(m_output.m_lines[0], Line(kWhite, line));
        return Lines(m_output.m_lines.begin() + 1, m_output.m_lines.end());
    }

    // Declared before the console, so it is destroyed after it and the pointer given in SetUp
    // stays valid for the console's whole life.
    cRecordingOutput m_output;
    cConsoleEntries m_console;
};
} // namespace

TEST_F(ConsoleTest, TypedLinesGiveTheirTexts)
{
    float camFov = 90.0f;
    int useSleep = 0;
    m_console.AddVariable("camFov", &camFov, CONSOLE_FLOAT);
    m_console.AddVariable("useSleep", &useSleep, CONSOLE_INT);
    // The numbers are type codes, one per parameter, with -1 as the end. The help text expected
    // further down shows their meaning: 1 is byte, 2 char, 3 word, 4 int, 6 float and 7 string.
    m_console.AddFunctionV1("AppResolution", s_Resolution, 4, 4, -1);
    m_console.AddFunctionV1("Exit", s_Exit, -1);

    struct Case
    {
        const char* line;
        Lines shown;
        std::vector<std::string> calls;
    };
    // The cases run in order on one console: useSleep 90 must come before the line that shows 90,
    // and the line with abc must leave that value. Empty parameters are refused before the count
    // is looked at, so (640,,480) gives invalid params and (640) the wrong number, while (  )
    // counts as no parameters.
    const Case cases[] = {
        {"camFov", {{kWhite, "camFov = 90.000000"}}, {}},
        {"  CAMFOV  ", {{kWhite, "camFov = 90.000000"}}, {}},
        {"useSleep 90", {}, {}},
        {"useSleep", {{kWhite, "useSleep = 90"}}, {}},
        {"useSleep abc", {}, {}}, // does not scan: unchanged
        {"useSleep", {{kWhite, "useSleep = 90"}}, {}},
        {"noSuchVar 5", {{kRed, "COMMAND ERROR : Invalid variable name : noSuchVar"}}, {}},
        {"noSuchVar", {{kRed, "COMMAND ERROR : Invalid variable name : noSuchVar"}}, {}},
        {"AppResolution(640", {{kRed, "COMMAND ERROR : ')' not found"}}, {}},
        {"AppResolution(640,,480)", {{kRed, "AppResolution (invalid params)"}}, {}},
        {"AppResolution(,)", {{kRed, "AppResolution (invalid params)"}}, {}},
        {"AppResolution(640,)", {{kRed, "AppResolution (invalid params)"}}, {}},
        {"AppResolution(640)",
         {{kRed, "COMMAND ERROR : invalid number of parameters (1) in function call : "
                 "AppResolution"},
          {kRed, "there is a 'AppResolution' function expecting 2 parameters"}},
         {}},
        {"AppResolution(640, 480)", {}, {"Resolution 640 480"}},
        {"appresolution ( 800 ,600 ) trailing", {}, {"Resolution 800 600"}},
        {"AppResolution(wide,480)", {}, {"Resolution 0 480"}}, // no number: 0
        // A function's name typed alone or with words after it is refused as a variable, with
        // how the function is called.
        {"Exit",
         {{kRed, "COMMAND ERROR : Invalid variable name : Exit"},
          {kRed, "there is a 'Exit' function expecting 0 parameters"}},
         {}},
        {"appResolution 640 480",
         {{kRed, "COMMAND ERROR : Invalid variable name : appResolution"},
          {kRed, "there is a 'AppResolution' function expecting 2 parameters"}},
         {}},
        {"Exit()", {}, {"Exit"}},
        {"exit(  )", {}, {"Exit"}},
        {"Quit()", {{kRed, "COMMAND ERROR : invalid function name : 'Quit'"}}, {}},
        {"(1)", {{kRed, "COMMAND ERROR : invalid function name : ''"}}, {}},
        {"   ", {{kRed, "COMMAND ERROR : Invalid variable name : "}}, {}},
    };
    for (const Case& c : cases)
    {
        g_calls.m_log.clear();
        EXPECT_EQ(Run(c.line), c.shown) << "line: " << c.line;
        EXPECT_EQ(g_calls.m_log, c.calls) << "line: " << c.line;
    }
    EXPECT_EQ(camFov, 90.0f);
    EXPECT_EQ(useSleep, 90);
}

// Floats, ints and texts reach the handler as themselves, not as the bits of another type.
TEST_F(ConsoleTest, HandlersReceiveTypedArguments)
{
    m_console.AddFunctionV1("Probe", s_Probe, 6, 4, 7, -1);
    m_console.AddFunctionV1("rFog", s_Fog, 6, 6, 4, 4, 4, -1);
    m_console.AddFunctionV1("Letter", s_Letter, 2, 1, 3, -1);
    EXPECT_EQ(Run("Probe(1.5, 7, abc)"), Lines{});
    EXPECT_EQ(Run("Probe(-2.25,-7,two words)"), Lines{});
    EXPECT_EQ(Run("Probe(x,y,z)"), Lines{});
    EXPECT_EQ(Run("rFog(10.5, 2e3, 255, 128, 0)"), Lines{});
    EXPECT_EQ(Run("Letter(xyz, 300, 70000)"), Lines{});
    EXPECT_EQ(g_calls.m_log, (std::vector<std::string>{
                                 "Probe 1.5 7 [abc]", "Probe -2.25 -7 [two words]", "Probe 0 0 [z]",
                                 "Fog 10.5 2000 255 128 0", "Letter x 44 4464"}));
}

TEST_F(ConsoleTest, OwnerFormPassesTheOwnerFirst)
{
    tGame game{"game", ""};
    m_console.AddFunctionV2("Join", s_Join, &game, 7, -1);
    EXPECT_EQ(Run("Join(192.168.0.1:2000)"), Lines{});
    EXPECT_EQ(game.m_joined, "192.168.0.1:2000");
}

TEST_F(ConsoleTest, OverloadsAreChosenByArgumentCount)
{
    m_console.AddFunctionV1("Over", s_Over0, -1);
    m_console.AddFunctionV1("Over", s_Over2, 4, 4, -1);
    EXPECT_EQ(Run("Over()"), Lines{});
    EXPECT_EQ(Run("over(1,2)"), Lines{});
    // No overload with one parameter: the oldest of the name answers the error.
    EXPECT_EQ(Run("Over(1)"),
              (Lines{{kRed, "COMMAND ERROR : invalid number of parameters (1) in function call : "
                            "Over"},
                     {kRed, "there is a 'Over' function expecting 0 parameters"}}));
    EXPECT_EQ(g_calls.m_log, (std::vector<std::string>{"Over0", "Over2 1 2"}));
    // FindFun returns the entry with the wanted count, or else the oldest of that name: asked for
    // 5 it gives the one with 0 parameters. A caller therefore has to compare m_paramCount before
    // calling the handler. An unknown name gives null.
    EXPECT_EQ(m_console.FindFun("OVER", 2)->m_paramCount, 2);
    EXPECT_EQ(m_console.FindFun("OVER", 5)->m_paramCount, 0);
    EXPECT_EQ(m_console.FindFun("Under", 0), nullptr);
}

TEST_F(ConsoleTest, CallsAboveFifteenArgumentsAreRefused)
{
    // Registering sixteen parameters is accepted; the refusal comes when the function is called,
    // even though the count matches. Fifteen is the largest count that goes through.
    m_console.AddFunctionV1("Many", s_Many, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, -1);
    m_console.AddFunctionV1("Fifteen", s_Fifteen, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, -1);
    EXPECT_EQ(Run("Many(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16)"),
              (Lines{{kRed, "COMMAND ERROR : invalid number of parameters (16) in function call : "
                            "Many"},
                     {kRed, "expecting 16 parameters"}}));
    EXPECT_EQ(Run("Fifteen(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15)"), Lines{});
    EXPECT_EQ(g_calls.m_log, (std::vector<std::string>{"Fifteen 1 15"}));
}

TEST_F(ConsoleTest, VariablesOfEveryType)
{
    int8_t byteValue = 0;
    char charValue = 'a';
    uint16_t wordValue = 0;
    int32_t intValue = 0;
    uint32_t dwordValue = 0;
    float floatValue = 0.0f;
    // Eight bytes hold seven characters and the closing zero, so hello world is kept as hello w.
    // The size is passed to AddVariable for the text; the numeric types go without.
    char text[8] = "none";
    m_console.AddVariable("b", &byteValue, CONSOLE_BYTE);
    m_console.AddVariable("c", &charValue, CONSOLE_CHAR);
    m_console.AddVariable("w", &wordValue, CONSOLE_WORD);
    m_console.AddVariable("i", &intValue, CONSOLE_INT);
    m_console.AddVariable("d", &dwordValue, CONSOLE_DWORD);
    m_console.AddVariable("f", &floatValue, CONSOLE_FLOAT);
    m_console.AddVariable("s", text, CONSOLE_STRING, sizeof text);

    struct Case
    {
        const char* set;
        const char* shown;
    };
    // The expected values follow from the storage width: 200 - 256 = -56 in a signed byte, 70000 -
    // 65536 = 4464 and 65536 - 1 = 65535 in a word. The dword is clamped at the int limit too and
    // shown signed, so 4000000000 becomes 2147483647 and -1 stays -1.
    const Case cases[] = {
        {"b 200", "b = -56"}, // stored in 8 bits, shown sign-extended
        {"b -5", "b = -5"},
        {"c xyz", "c = x"},
        {"w 70000", "w = 4464"}, // stored in 16 bits, shown zero-extended
        {"w -1", "w = 65535"},
        {"i -123456", "i = -123456"},
        {"i 99999999999", "i = 2147483647"}, // clamped, never undefined
        {"d 4000000000", "d = 2147483647"},
        {"d -1", "d = -1"},
        {"f 0.125", "f = 0.125000"},
        {"f -3e2", "f = -300.000000"},
        {"s hello world", "s = hello w"}, // cut to the buffer
        {"s hi", "s = hi"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Run(c.set), Lines{}) << c.set;
        const std::string name(c.set, 1);
        EXPECT_EQ(Run(name), (Lines{{kWhite, c.shown}})) << c.set;
    }
    EXPECT_EQ(dwordValue, uint32_t(-1));
    EXPECT_STREQ(text, "hi");
}

TEST_F(ConsoleTest, EveryLineGoesToTheHistoryAndClearsTheInput)
{
    Run("foo");
    Run("?");
    Run("bar(1)");
    // Lines that fail, as foo and bar(1) do here, are kept in the history as well, and the input
    // is cleared once per line.
    EXPECT_EQ(m_output.m_history, (std::vector<std::string>{"foo", "?", "bar(1)"}));
    EXPECT_EQ(m_output.m_clears, 3);
}

TEST_F(ConsoleTest, HiddenEntriesAreListedOnlyForTheDeveloper)
{
    int shown = 1, hidden = 2;
    // The same entries are registered in a new console for each pass, first without and then with
    // the extra switch on the command line; the switch is what makes ? list the hidden ones.
    for (int developer = 0; developer < 2; ++developer)
    {
        CmdInit(developer ? "-map x -ZIZOREV" : "-map x");
        cConsoleEntries console;
        cRecordingOutput output;
        console.SetOutput(&output);
        console.InitEntries();
        console.AddVariable("shownVar", &shown, CONSOLE_INT);
        console.AddVariableHidden("hiddenVar", &hidden, CONSOLE_INT);
        console.AddFunctionV1("Exit", s_Exit, -1);
        console.AddFunctionHiddenV1("rShaders", s_Exit, -1);
        tGame game{"g", ""};
        console.AddFunctionHiddenV2("hJoin", s_Join, &game, 7, -1);

        console.ProcessCommand("?");
        // The list starts with the echo, then the variables, then the functions, newest first in
        // both groups; Help was there before the test added its own and so stands last.
        Lines expected = {{kWhite, "?"}};
        if (developer)
            expected.push_back({kYellow, " > hiddenVar"});
        expected.push_back({kYellow, " > shownVar"});
        if (developer)
        {
            expected.push_back({kYellow, " > hJoin"});
            expected.push_back({kYellow, " > rShaders"});
        }
        expected.push_back({kYellow, " > Exit"});
        expected.push_back({kYellow, " > Help"});
        EXPECT_EQ(output.m_lines, expected) << "developer " << developer;

        // Typed by name, hidden entries work either way.
        output.m_lines.clear();
        console.ProcessCommand("hiddenvar 7");
        console.ProcessCommand("hiddenVar");
        console.ProcessCommand("hJoin(somewhere)");
        EXPECT_EQ(output.m_lines, (Lines{{kWhite, "hiddenvar 7"},
                                         {kWhite, "hiddenVar"},
                                         {kWhite, "hiddenVar = 7"},
                                         {kWhite, "hJoin(somewhere)"}}));
        EXPECT_EQ(game.m_joined, "somewhere");
        // Ends this pass's command line before the next CmdInit, and after the last pass leaves
        // none, which the check below the loop relies on.
        CmdDone();
    }
    // Without any command line, entries are hidden.
    EXPECT_EQ(cConsoleEntries::IsDeveloper(), 0);
}

TEST_F(ConsoleTest, HelpListsVisibleFunctionsAndVariables)
{
    int a = 0, b = 0;
    float f = 0;
    m_console.AddVariable("alpha", &a, CONSOLE_INT);
    m_console.AddVariable("beta", &b, CONSOLE_INT);
    m_console.AddVariableHidden("gamma", &f, CONSOLE_FLOAT);
    m_console.AddFunctionV1("AppResolution", s_Resolution, 4, 4, -1);
    m_console.AddFunctionV1("Exit", s_Exit, -1);
    m_console.AddFunctionV1("rFog", s_Fog, 6, 6, 4, 4, 4, -1);
    m_console.AddFunctionV1("Probe", s_Probe, 6, 4, 7, -1);
    m_console.AddFunctionV1("Letter", s_Letter, 2, 1, 3, -1);
    m_console.AddFunctionHiddenV1("secret", s_Exit, -1);

    // Newest entries come first, and gamma and secret are missing because they are hidden. The
    // first line breaks after Probe: it holds 63 characters, rFog with its closing blank needs 34,
    // and 63 + 34 + 2 = 99 exceeds 80.
    const Lines expected = {
        {kGreen, "Help :"},
        {kGreen, "*********************************"},
        {kGreen, "FUNCTIONS : Letter(char, byte, word) Probe(float, int, string) "},
        {kGreen, "rFog(float, float, int, int, int) Exit( ) AppResolution(int, int) Help( ) "},
        {kGreen, "VARIABLES : beta alpha "},
    };
    EXPECT_EQ(Run("Help()"), expected);
    EXPECT_EQ(Run("help ( )"), expected);
}

// An item joins the line while the line, the item and 2 make at most 80 characters.
TEST_F(ConsoleTest, HelpLinesWrapAtEightyCharacters)
{
    for (int length : {62, 63})
    {
        cConsoleEntries console;
        cRecordingOutput output;
        console.SetOutput(&output);
        console.InitEntries();
        const std::string name(size_t(length), 'n');
        console.AddFunctionV1(name.c_str(), s_Exit, -1);
        cConsoleEntries::s_Help(&console);
        Lines expected = {{kGreen, "Help :"}, {kGreen, "*********************************"}};
        if (length == 62) // 12 + 66 + 2 = 80: fits
        {
            expected.push_back({kGreen, "FUNCTIONS : " + name + "( ) "});
            // The line before has reached 78 characters, and 78 + 8 + 2 = 88 is too long, so Help
            // gets a line of its own.
            expected.push_back({kGreen, "Help( ) "});
        }
        else // 12 + 67 + 2 = 81: starts a new line
        {
            expected.push_back({kGreen, "FUNCTIONS : "});
            expected.push_back({kGreen, name + "( ) Help( ) "});
        }
        expected.push_back({kGreen, "VARIABLES : "});
        EXPECT_EQ(output.m_lines, expected) << "name of " << length;
    }
}

TEST_F(ConsoleTest, HideAndRemove)
{
    int a = 0;
    m_console.AddVariable("a", &a, CONSOLE_INT);
    m_console.AddVariable("a", &a, CONSOLE_INT);
    m_console.AddVariable("A", &a, CONSOLE_INT);
    m_console.AddFunctionV1("Exit", s_Exit, -1);
    m_console.AddFunctionV1("Exit", s_Over0, -1);
    m_console.HideFunction("Exit"); // the newest
    m_console.HideVariable("a");
    EXPECT_EQ(
        Run("?"),
        (Lines{{kYellow, " > A"}, {kYellow, " > a"}, {kYellow, " > Exit"}, {kYellow, " > Help"}}));

    m_console.RemoveFunction("Exit", s_Exit); // only the entry with that handler
    // The remaining Exit was hidden above, yet typing its name still calls it: hiding takes an
    // entry out of the list, not out of the lookup.
    EXPECT_EQ(Run("Exit()"), Lines{});
    EXPECT_EQ(g_calls.m_log, (std::vector<std::string>{"Over0"}));
    m_console.RemoveFunction("Exit", s_Over0);
    EXPECT_EQ(Run("Exit()"), (Lines{{kRed, "COMMAND ERROR : invalid function name : 'Exit'"}}));

    m_console.RemoveVariable("a"); // both "a", not "A"
    // Removal compared the case exactly, but this lookup ignores it and so finds A. ASSERT stops
    // the test on null, since the next line reads through the pointer.
    ASSERT_NE(m_console.FindVar("a"), nullptr);
    EXPECT_STREQ(m_console.FindVar("a")->m_name, "A");
    // From here on names must match in case, for variables and functions alike, so a no longer
    // finds A and help no longer finds Help.
    m_console.SetCaseSwitch(1);
    EXPECT_EQ(m_console.FindVar("a"), nullptr);
    EXPECT_EQ(Run("help()"), (Lines{{kRed, "COMMAND ERROR : invalid function name : 'help'"}}));
}

TEST_F(ConsoleTest, RegistrationMistakesAreReported)
{
    int a = 0;
    // A type code that does not fit the handler's parameter.
    EXPECT_THROW(m_console.AddFunctionV1("Bad", s_Resolution, 4, 6, -1), cBackTraceException);
    EXPECT_THROW(m_console.AddFunctionV1("Bad", s_Probe, 6, 4, 4, -1), cBackTraceException);
    // The list must end with -1.
    EXPECT_THROW(m_console.AddFunctionV1("Bad", s_Resolution, 4, 4, 4), cBackTraceException);
    EXPECT_THROW(m_console.AddVariable("Bad", &a, 9), cBackTraceException);
    EXPECT_THROW(m_console.AddVariable("Bad", nullptr, CONSOLE_INT), cBackTraceException);
    // A refused registration must leave nothing behind; an entry added before the check would be
    // found here.
    EXPECT_EQ(m_console.FindFun("Bad", 2), nullptr);
    EXPECT_EQ(m_console.FindVar("Bad"), nullptr);
}

TEST_F(ConsoleTest, LongLinesAreCutNotOverrun)
{
    int value = 0;
    m_console.AddVariable("v", &value, CONSOLE_INT);
    m_console.AddFunctionV1("Exit", s_Exit, -1);

    // The echo shows all 5000 characters, as Run checks, while the error keeps the first 127 of
    // the name.
    const std::string longName(5000, 'x');
    EXPECT_EQ(Run(longName),
              (Lines{{kRed, "COMMAND ERROR : Invalid variable name : " + std::string(127, 'x')}}));

    // The argument text keeps 127 characters: the closing parenthesis is cut off.
    std::string manyArgs = "Exit(";
    for (int i = 0; i < 70; ++i)
        manyArgs += "1,";
    manyArgs += "1)";
    EXPECT_EQ(Run(manyArgs), (Lines{{kRed, "COMMAND ERROR : ')' not found"}}));
    // Builds a 1, 59 commas and a 1, together 61 characters, so the closing parenthesis survives
    // and the empty parameters are what is refused.
    EXPECT_EQ(Run("Exit(" + std::string(61, '1').replace(1, 59, std::string(59, ',')) + ")"),
              (Lines{{kRed, "Exit (invalid params)"}}));
    // Forty digits and 39 commas make 79 characters, which stay under the 127, so the call gets as
    // far as the count check.
    std::string fortyArgs = "Exit(";
    for (int i = 0; i < 40; ++i)
        fortyArgs += i ? ",2" : "2";
    fortyArgs += ")";
    EXPECT_EQ(Run(fortyArgs),
              (Lines{{kRed, "COMMAND ERROR : invalid number of parameters (40) in function call : "
                            "Exit"},
                     {kRed, "there is a 'Exit' function expecting 0 parameters"}}));

    EXPECT_EQ(Run("v " + std::string(3000, '7')), Lines{});
    EXPECT_EQ(value, 2147483647);
    EXPECT_TRUE(g_calls.m_log.empty());
}
