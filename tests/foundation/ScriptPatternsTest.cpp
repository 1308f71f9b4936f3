// The scripts' metered pattern functions against Lua 5.1's own (liblua in this process is the
// oracle): the same results, captures and errors on a table of patterns and on many generated
// ones; and hostile patterns that kept Lua's matcher busy for minutes end within the budget of
// their run with the runner's message.
#include "foundation/debug/Guard.h"
#include "foundation/script/Lua4Compat.h"
#include "foundation/script/ScriptRunner.h"
#include "support/TestSupport.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <lua.hpp>
#include <string>
#include <vector>

namespace
{
// Calls one string function with pcall and writes every result (or the error) as text, the same
// way in both states.
const char kPatternProbe[] = R"(
local function pack(...) return select('#', ...), {...} end
local function show(n, t)
  local parts = {}
  for i = 1, n do parts[i] = type(t[i]) .. ':' .. tostring(t[i]) end
  return table.concat(parts, '|')
end
local replacements = {
  fn = function(...)
    local n, t = pack(...)
    return '<' .. show(n, t) .. '>'
  end,
  tbl = setmetatable({a = 'A', ab = 1, b = false}, {}),
  no = function() return nil end,
  bad = function() return {} end,
}
function PatternProbe(kind, s, p, a, b)
  local n, t = pack(pcall(function()
    if kind == 'find' then return string.find(s, p, a, b) end
    if kind == 'match' then return string.match(s, p, a) end
    if kind == 'gsub' then return string.gsub(s, p, replacements[a] or a, b) end
    local out, count = {}, 0
    for x, y in string.gmatch(s, p) do
      count = count + 1
      out[count] = tostring(x) .. ',' .. tostring(y)
      if count > 40 then break end
    end
    return table.concat(out, ';')
  end))
  return show(n, t)
end
)";

// One call for PatternProbe. What the last two fields mean depends on the kind: start position and
// plain flag for find, start position alone for match, replacement and largest count for gsub. The
// gmatch branch uses neither.
struct tPatternCall
{
    // Compared with 'find', 'match' and 'gsub' in the probe; any other text takes the gmatch
    // branch.
    const char* m_kind;
    std::string m_subject;
    std::string m_pattern;
    // Third and fourth arguments: nil when empty; a number when they read as one.
    std::string m_a;
    // For find, "true" arrives as a non-empty string, which Lua takes as true, so it switches on
    // the plain search.
    std::string m_b;
};

// Holds two Lua states with the same probe loaded: one with Lua's standard libraries, whose
// answers count as correct, and one with the libraries under test. A call goes to both as the same
// arguments, and the two result texts are compared, so no expected results have to be written
// down.
class cPatternStates
{
public:
    cPatternStates()
    {
        m_lua = luaL_newstate();
        luaL_openlibs(m_lua);
        m_ours = NewLuaState();
        OpenLua4Libraries(m_ours, LUALIB_ALL_SAFE);
        // EXPECT rather than ASSERT, because ASSERT returns from the function and cannot be used
        // in a constructor. On failure the error message is on top of the stack and is printed.
        for (lua_State* L : {m_lua, m_ours})
            EXPECT_EQ(luaL_dostring(L, kPatternProbe), 0) << lua_tostring(L, -1);
    }
    ~cPatternStates()
    {
        lua_close(m_lua);
        lua_close(m_ours);
    }
    // The destructor closes both states, so a copy would close them a second time.
    cPatternStates(const cPatternStates&) = delete;
    cPatternStates& operator=(const cPatternStates&) = delete;

    // Runs one call and returns its results as one line of text. For gsub on "hello world" with
    // pattern "o", replacement "0" and count "1", the probe gives "boolean:true|string:hell0
    // world|number:1". The leading boolean comes from the probe's own pcall, so a raised error is
    // also an ordinary result: false followed by the message.
    static std::string Probe(lua_State* L, const tPatternCall& call)
    {
        lua_getglobal(L, "PatternProbe");
        lua_pushstring(L, call.m_kind);
        // Subject and pattern are pushed with their lengths, because lua_pushstring would stop at
        // a zero byte.
        lua_pushlstring(L, call.m_subject.data(), call.m_subject.size());
        lua_pushlstring(L, call.m_pattern.data(), call.m_pattern.size());
        for (const std::string* argument : {&call.m_a, &call.m_b})
        {
            char* end = nullptr;
            // For an empty text strtod leaves end at the terminating zero, which looks just like a
            // complete number. The test for empty therefore has to come first, or a missing
            // argument would arrive as 0 instead of nil. "-3" is read to its end and becomes a
            // number; "x%2" is not and stays a string.
            const double number = strtod(argument->c_str(), &end);
            if (argument->empty())
                lua_pushnil(L);
            else if (end && *end == '\0')
                lua_pushnumber(L, number);
            else
                lua_pushlstring(L, argument->data(), argument->size());
        }
        // Five arguments and one result. Errors of the pattern call are caught inside the probe,
        // so a failure here comes from the probe itself.
        if (lua_pcall(L, 5, 1, 0) != 0)
            return std::string("probe failed: ") + lua_tostring(L, -1);
        // Copied before the pop, since Lua may free the string once it has left the stack.
        std::string result = lua_tostring(L, -1);
        lua_pop(L, 1);
        return result;
    }

    // Lua's answer and ours.
    std::pair<std::string, std::string> Both(const tPatternCall& call)
    {
        return {Probe(m_lua, call), Probe(m_ours, call)};
    }

private:
    lua_State* m_lua;
    lua_State* m_ours;
};

std::string PatternCallText(const tPatternCall& call)
{
    std::string text = std::string(call.m_kind) + "('" + call.m_subject + "', '" + call.m_pattern +
                       "', " + call.m_a + ", " + call.m_b + ")";
    // A zero byte would not show in the failure message, so it is printed as '@'.
    for (char& c : text)
        if (c == '\0')
            c = '@';
    return text;
}
} // namespace

TEST(ScriptPatterns, TheTableOfPatternsGivesWhatLuasOwnLibraryGives)
{
    using namespace std::string_literals;
    // The s suffix keeps bytes after a \0; a plain literal would be cut at the first one when it
    // becomes a std::string. The nested captures near the end sit on both sides of Lua's limit of
    // 32: the pattern with 33 is one too many, the one with 32 just fits.
    const tPatternCall calls[] = {
        // Single characters, classes and their complements, "%" before punctuation.
        {"find", "hello world", "o w", "", ""},
        {"find", "hello world", "o", "6", ""},
        {"find", "hello world", "l", "-3", ""},
        {"find", "hello", "", "10", ""},
        {"find", "hello", "", "-10", ""},
        {"find", "a.b", ".", "", "1"},
        {"find", "a+b", "+", "", ""},
        {"find", "a+b", "%+", "", ""},
        {"match", "  x1_Y! \t", "%s*(%w+)", "", ""},
        {"match", "Ab3 \1.", "%a%l%d%s%c%p", "", ""},
        {"match", "Ab3 \1.", "%A*%L*%D", "", ""},
        {"match", "ff0A", "%x+", "", ""},
        {"match", "x\0y"s, "%z", "", ""},
        {"match", "x\0y"s, "[%z]y", "", ""},
        {"match", "x\0y"s, "[^%z]+", "", ""},
        {"match", "UPPERlower", "%u+()", "", ""},
        // Sets: ranges, complements, a "]" first, escapes, "-" at the edges.
        {"match", "abc]def", "[]a-c]+", "", ""},
        {"match", "a-b", "[a-]+", "", ""},
        {"match", "-b", "[-b]+", "", ""},
        {"match", "^x", "[%^x]+", "", ""},
        {"match", "xyz", "[^x]+", "", ""},
        {"match", "a]b", "[%]]", "", ""},
        {"match", "hello", "[h-e]", "", ""},
        {"match", "z9_", "[%d_z]+", "", ""},
        // Quantifiers.
        {"match", "aaab", "a*", "", ""},
        {"match", "aaab", "a+b", "", ""},
        {"match", "aaab", "a-b", "", ""},
        {"match", "aaab", "a-", "", ""},
        {"match", "ab", "a?b?c?", "", ""},
        {"match", "<<a>>", "<(.-)>", "", ""},
        {"match", "<<a>>", "<(.*)>", "", ""},
        {"match", "key = value", "(%w+)%s*=%s*(%w+)", "", ""},
        // Anchors.
        {"find", "abc", "^b", "", ""},
        {"find", "abc", "^b", "2", ""},
        {"find", "abc", "c$", "", ""},
        {"find", "ab$c", "b$c", "", ""},
        {"find", "abc", "^$", "", ""},
        {"find", "", "^$", "", ""},
        {"gsub", "hello world", "^h", "H", ""},
        {"gmatch", "^a^b", "^.", "", ""},
        // Captures, position captures, back-references.
        {"find", "hello world", "(o)(r)", "", ""},
        {"find", "hello", "()ll()", "", ""},
        {"match", "hello", "()", "", ""},
        {"match", "hello", "()", "6", ""},
        {"match", "abab", "(ab)%1", "", ""},
        {"match", "xyzyx", "(.)(.).%2%1", "", ""},
        {"match", "aa", "()a%1", "", ""},
        {"match", "abc", "((a)(b))", "", ""},
        {"match", "say 'hi' or \"no\"", "([\"'])(.-)%1", "", ""},
        // Balances and frontiers.
        {"match", "f(a(b)c) d", "%b()", "", ""},
        {"match", "f(a(b c", "%b()", "", ""},
        {"match", "'abc'", "%b''", "", ""},
        {"gsub", "THE (quick) fox", "%f[%a]%a+", "W", ""},
        {"gsub", "THE (quick) fox", "%f[%A]", "|", ""},
        {"find", "hello", "%f[%z]", "", ""},
        {"find", "", "%f[%z]", "", ""},
        // gsub's replacements and counts.
        {"gsub", "hello world", "o", "0", ""},
        {"gsub", "hello world", "o", "0", "1"},
        {"gsub", "hello world", "(o)", "[%1%0%%]", ""},
        {"gsub", "hello", "", "-", ""},
        {"gsub", "abc", "%w", "%", ""},
        {"gsub", "abc", "%w", "%2", ""},
        {"gsub", "abc", "(a)(b)", "%2%1", ""},
        {"gsub", "a ab b", "%w+", "tbl", ""},
        {"gsub", "a ab b", "(%w)(%w*)", "fn", ""},
        {"gsub", "a ab b", "%w+", "no", ""},
        {"gsub", "a ab b", "%w+", "bad", ""},
        {"gsub", "abc", "()b()", "fn", ""},
        {"gsub", "abc", ".", "5", "2"},
        {"gsub", "abc", ".", "x", "-1"},
        // gmatch, its empty matches included.
        {"gmatch", "one two  three", "%a+", "", ""},
        {"gmatch", "k1=v1, k2=v2", "(%w+)=(%w+)", "", ""},
        {"gmatch", "abc", "%a*", "", ""},
        {"gmatch", "abc", "()", "", ""},
        {"gmatch", "", "x*", "", ""},
        // A pattern ends at its first zero byte; a plain search takes all of its bytes.
        {"find", "a\0b"s, "a\0b"s, "", ""},
        {"find", "a\0b"s, "a\0c"s, "", ""},
        {"find", "a\0(b"s, "a\0("s, "", ""},
        {"match", "abc", "b\0z"s, "", ""},
        {"find", "a.b", ".", "1", "true"},
        // Malformed patterns and bad captures, with their errors.
        {"find", "abc", "%", "", ""},
        {"find", "abc", "a%", "", ""},
        {"find", "xbc", "x[", "", ""},
        {"find", "abc", "x[", "", ""},
        {"find", "abc", "[a", "", ""},
        {"find", "abc", "[^", "", ""},
        {"find", "abc", "(a", "", ""},
        {"find", "abc", "a)", "", ""},
        {"find", "abc", "%1", "", ""},
        {"find", "abc", "(a)%2", "", ""},
        {"find", "abc", "(a%1)", "", ""},
        {"find", "abc", "%b", "", ""},
        {"find", "abc", "%ba", "", ""},
        {"find", "abc", "%f", "", ""},
        {"find", "abc", "%fa", "", ""},
        {"match", "a", std::string(33, '(') + "a" + std::string(33, ')'), "", ""},
        {"match", "a", std::string(32, '(') + "a" + std::string(32, ')'), "", ""},
        {"gsub", "abc", "b", "", ""},
        {"gsub", "abc", "%w", "%9", ""},
        // Arguments that are numbers, and missing ones.
        {"find", "12345", "3", "", ""},
        {"gsub", "12345", "3", "9", ""},
    };
    // One pair of states serves the whole table, so both see the same calls in the same order.
    cPatternStates states;
    for (const tPatternCall& call : calls)
    {
        // The first of the pair is Lua's own answer. EXPECT lets the loop go on, so one run
        // reports each entry that differs.
        const auto [lua, ours] = states.Both(call);
        EXPECT_EQ(ours, lua) << PatternCallText(call);
    }
}

// Many small patterns made of every kind of piece, some of them malformed, on small subjects:
// each call gives the same text in both states.
TEST(ScriptPatterns, GeneratedPatternsGiveWhatLuasOwnLibraryGives)
{
    using namespace std::string_literals;
    // Joined at random, these give valid patterns as well as broken ones, such as an open "[" or
    // "(" or a "%" at the end. The four quantifiers are listed twice and so come up twice as often
    // as a piece listed once.
    const std::vector<std::string> pieces = {
        "a",      "b",   ".",   "%a",     "%d",   "%s", "%W", "[ab]", "[^a]", "[a-c]",
        "[%d_]",  "%]",  "%%",  "(",      ")",    "()", "%1", "%2",   "%b()", "%f[%w]",
        "%f[%W]", "^",   "$",   "*",      "+",    "-",  "?",  "[",    "]",    "%",
        "%z",     "\0"s, "[]]", "[^%s(]", "%bab", "x",  "-",  "*",    "?",    "+"};
    // Kept to characters that the pieces can match, with brackets for the balances and a zero byte
    // for %z.
    const std::vector<std::string> letters = {"a", "b", "(", ")", " ", "1", "_", "x", "\0"s, "]"};
    const char* kinds[] = {"find", "match", "gmatch", "gsub"};
    // Three of the six are empty, so half the draws leave the start position out.
    const char* inits[] = {"", "", "", "2", "-3", "0"};
    const char* replacements[] = {"<%0>", "%1", "fn", "tbl", "%", "x%2"};
    // A fixed seed and plain unsigned arithmetic give the same patterns on every platform, so a
    // difference can be repeated.
    uint32_t seed = 20260101;
    auto next = [&seed](uint32_t range)
    {
        // The product wraps modulo 2^32, which is defined for unsigned values. The low bits of
        // such a generator repeat after short periods, so the lowest eight are dropped before the
        // remainder is taken. The result runs from 0 to range - 1, and range must not be 0.
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % range;
    };
    cPatternStates states;
    int differences = 0;
    // Ten differences end the loop, so that one broken rule does not fill the output with
    // thousands of failures.
    for (int i = 0; i < 6000 && differences < 10; ++i)
    {
        tPatternCall call;
        call.m_kind = kinds[next(4)];
        // The start value is drawn once, so a pattern has 0 to 6 pieces and may be empty.
        for (uint32_t n = next(7); n > 0; --n)
            call.m_pattern += pieces[next(uint32_t(pieces.size()))];
        // At most ten characters. Lua's own matcher has no step limit, so the short subject is
        // what keeps its backtracking small.
        for (uint32_t n = next(11); n > 0; --n)
            call.m_subject += letters[next(uint32_t(letters.size()))];
        if (std::string(call.m_kind) == "gsub")
        {
            // "fn" and "tbl" are names that the probe looks up in its replacements table; the
            // other texts go to gsub as they are.
            call.m_a = replacements[next(6)];
            // One gsub in four is limited to two replacements; the others run without a limit.
            call.m_b = next(4) == 0 ? "2" : "";
        }
        else
        {
            call.m_a = inits[next(6)];
            // Matters for find only, where it asks for a plain search; the probe does not hand
            // this argument to match or gmatch.
            call.m_b = next(5) == 0 ? "true" : "";
        }
        const auto [lua, ours] = states.Both(call);
        // EXPECT_EQ does not tell the code whether it failed, so the count that ends the loop is
        // kept separately.
        if (ours != lua)
            ++differences;
        EXPECT_EQ(ours, lua) << PatternCallText(call);
    }
}

namespace
{
// A lua_CFunction receives only the state, so the recorded messages are kept in a global that the
// test clears before each run.
std::string g_patternMessages;
// Stands in for the script-side error handler and appends each message it is given, closed by a
// "|". An argument that is neither a string nor a number makes lua_tostring return null, which
// must not be appended to a std::string; "?" is recorded instead. Returning 0 tells Lua that there
// are no results.
int RecordPatternMessage(lua_State* L)
{
    g_patternMessages += lua_tostring(L, 1) ? lua_tostring(L, 1) : "?";
    g_patternMessages += "|";
    return 0;
}
} // namespace

// The patterns that kept Lua's own matcher busy for minutes, each in one call, through the
// runner as a settings or data script meets it: each ends with the budget's message, within the
// processor time of one run's budget.
TEST(ScriptPatterns, HostilePatternsEndAtTheRunnersBudget)
{
    // The cost lies in the number of ways to try. Four lazy pieces over 400 characters can be
    // split in about 1.09 billion ways from the first start position alone, and none ends at a
    // 'b'. Other entries spend their steps on long back-references, balances, sets, plain searches
    // or replacements. The loop around pcall checks that a script cannot catch the budget's error
    // and carry on.
    const struct
    {
        const char* m_chunk;
        // Only a part of the message; it is looked up inside the recorded text.
        const char* m_message;
    } hostile[] = {
        {"local s = string.rep('a', 400) local i = string.find(s, '.-.-.-.-b')", "runs too long"},
        {"local s = string.rep('a', 20000) local i = string.find(s, '.-.-.-.-b')", "runs too long"},
        {"local s = string.rep('a', 400) local i = strfind(s, '%a-%a-%a-%a-b')", "runs too long"},
        {"local s = string.rep('a', 400) local i = s:find('.-.-.-.-b')", "runs too long"},
        {"local s = string.rep('a', 40) string.match(s, string.rep('a?', 40) .. s)",
         "runs too long"},
        {"local s = string.rep('a', 400) string.gsub(s, '.-.-.-.-b', 'x')", "runs too long"},
        {"local s = string.rep('a', 400) gsub(s, '.-.-.-.-b', 'x')", "runs too long"},
        {"local s = string.rep('a', 400) for w in string.gmatch(s, '(.-)(.-)(.-)b') do end",
         "runs too long"},
        {"local s = string.rep('a', 400) for w in string.gfind(s, '(.-)(.-)(.-)b') do end",
         "runs too long"},
        {"local s = string.rep('a', 100000) string.find(s, '(.*)%1b')", "runs too long"},
        {"local s = string.rep('(', 200000) string.find(s, '%b()')", "runs too long"},
        {"local s = string.rep('a', 100000) string.find(s, '[' .. string.rep('b', 1000000) .. ']')",
         "runs too long"},
        {"local s = string.rep('a', 10000000) string.find(s, string.rep('a', 1000000) .. 'b', 1, "
         "true)",
         "runs too long"},
        {"local s = string.rep('a', 1000000) string.gsub(s, '', string.rep('%0', 1000000))",
         "runs too long"},
        {"local s = string.rep('a', 400) while 1 do pcall(string.find, s, '.-.-.-.-b') end",
         "runs too long"},
        // Lua's own recursed once for each piece until the stack ran out.
        {"local s = string.rep('a', 100000) string.find(s, string.rep('a?', 100000))",
         "pattern too complex"},
    };
    for (const auto& attack : hostile)
    {
        SCOPED_TRACE(attack.m_chunk);
        // A new state for each chunk, so that what one run leaves behind cannot affect the next.
        lua_State* L = NewLuaState();
        OpenLua4Libraries(L, LUALIB_ALL_SAFE);
        // Registered after the libraries are opened, so that this handler is the one in place when
        // the chunk runs.
        lua_register(L, "_ERRORMESSAGE", RecordPatternMessage);
        g_patternMessages.clear();
        // Created just before the run, so the time checked below includes it.
        const zrtest::ThreadCpuLimit limit(60.0, std::string("hostile pattern ") + attack.m_chunk);
        SetBackTraceCapture(0);
        // Without this flag a chunk that simply ran to its end would skip the handler unnoticed.
        bool raised = false;
        try
        {
            GUARD("HostilePattern");
            // The failure has to reach C++ as a cBackTraceException; the recorded message alone is
            // not enough to pass.
            ExecuteBuffer(L, attack.m_chunk);
            UNGUARD;
        }
        catch (const cBackTraceException&)
        {
            raised = true;
        }
        SetBackTraceCapture(0);
        EXPECT_TRUE(raised);
        EXPECT_NE(g_patternMessages.find(attack.m_message), std::string::npos) << g_patternMessages;
        // One run's budget is twenty million steps: well under a few seconds even sanitized.
        EXPECT_LT(limit.Used(), 10.0);
        // The state runs a good script afterwards.
        EXPECT_EQ(luaL_dostring(L, "R = string.gsub('a-b', '-', '+')"), 0);
        // The assignment keeps only the first of gsub's two results, the text and not the count. A
        // "-" at the start of a pattern has nothing to repeat and stands for itself, so 'a-b'
        // becomes "a+b".
        lua_getglobal(L, "R");
        EXPECT_STREQ(lua_tostring(L, -1), "a+b");
        lua_close(L);
    }
}
