// The script runner: each kind of Lua failure gives its category text on "SCRIPT" through the
// error report, the state's "_ERRORMESSAGE" gets Lua's description, and the stack is balanced.
// Scripts are text: they end at their first zero byte, and precompiled chunks are refused.
#include "FileTestHelpers.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/io/ConfigFile.h"
#include "foundation/script/Lua4Compat.h"
#include "foundation/script/ScriptRunner.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <lua.hpp>

namespace
{
// Holds each message the recording handler received, with a bar after it. The tests share it, so
// those that read it clear it before the run they check.
std::string g_errorMessages;
int RecordErrorMessage(lua_State* L)
{
    // lua_tostring gives null for a value that is neither a string nor a number, and appending
    // null to a std::string is undefined, so such a message is recorded as "?".
    g_errorMessages += lua_tostring(L, 1) ? lua_tostring(L, 1) : "?";
    g_errorMessages += "|";
    return 0;
}

// An allocator that refuses once the state holds more than its limit.
struct tLimit
{
    // The sum of the sizes of the blocks the state holds now; LimitedAlloc keeps it at or below
    // m_limit.
    size_t m_used = 0;
    size_t m_limit = 0;
};
// Follows Lua's allocator contract: a new size of zero frees the block and returns null, anything
// else allocates or resizes. A null for a non-zero size is what Lua turns into its memory error.
void* LimitedAlloc(void* ud, void* ptr, size_t osize, size_t nsize)
{
    tLimit* limit = static_cast<tLimit*>(ud);
    if (nsize == 0)
    {
        limit->m_used -= osize;
        free(ptr);
        return nullptr;
    }
    // The old size is taken off first because the block is replaced, not added to. With 1000 bytes
    // held, growing a block from 100 to 200 is checked as 1100. Shrinking always passes this
    // check, which Lua relies on.
    if (limit->m_used - osize + nsize > limit->m_limit)
        return nullptr;
    void* block = realloc(ptr, nsize);
    // When realloc fails the old block stays valid and still belongs to Lua, so the count changes
    // only on success.
    if (block)
        limit->m_used = limit->m_used - osize + nsize;
    return block;
}

// Runs the body under a guard and gives back the text the error report logged ("" when it ran).
std::string Logged(const std::function<void()>& body)
{
    // The capture is reset on both sides of the body, so each call starts and ends with it off
    // whether or not the body raised a report.
    SetBackTraceCapture(0);
    std::string logged;
    try
    {
        // This name becomes the outer end of the trace, which is why the category test looks for
        // "ExecuteBuffer<-Caller".
        GUARD("Caller");
        body();
        UNGUARD;
    }
    catch (const cBackTraceException&)
    {
        // The text is copied out here, ahead of the reset below. Only the error report's exception
        // is caught; any other type passes on to the test.
        logged = GetBackTraceText();
    }
    SetBackTraceCapture(0);
    return logged;
}

std::string RunChunk(lua_State* L, const char* text)
{
    // The check on the return value is reached only when the chunk ran. On a failure ExecuteBuffer
    // throws past it, and the caller judges by the returned text instead.
    return Logged([&] { EXPECT_EQ(ExecuteBuffer(L, text), 1); });
}

// A global that was never set also reads as nil. The value is popped again, so the stack is left
// as it was found and callers can still check its height.
bool IsNil(lua_State* L, const char* global)
{
    lua_getglobal(L, global);
    const bool nil = lua_isnil(L, -1);
    lua_pop(L, 1);
    return nil;
}

}

TEST(ScriptRunner, CategoriesOfFailure)
{
    zrtest::TempDir dir;
    SetLogFileName(dir.File("debug.log").c_str());
    struct Case
    {
        const char* chunk;
        const char* handler;   // the state's _ERRORMESSAGE, in Lua; null: the recording C one
        // Null means that the chunk must run and nothing may be logged.
        const char* category;
        // Null where nothing is compared, as in the rows whose handler is written in Lua and so
        // records nothing.
        const char* described; // part of what the handler received
    } cases[] = {
        {"x = 1", nullptr, nullptr, nullptr},
        {"", nullptr, nullptr, nullptr},
        {"x = = 1", nullptr, "Syntax error during pre-compilation in script\n", "unexpected symbol"},
        {"error('broken here')", nullptr, "Error while running the chunk in script\n", "broken here"},
        {"local t = nil; t.x = 1", nullptr, "Error while running the chunk in script\n", "attempt to index"},
        {"error('first')", "function _ERRORMESSAGE(m) error('second') end",
         "Error while running _ERRORMESSAGE in script\n", nullptr},
        {"x = = 2", "function _ERRORMESSAGE(m) error('second') end",
         "Error while running _ERRORMESSAGE in script\n", nullptr},
        // Endless chunks spend the instruction budget, even one that catches the failure and
        // loops on; the state's own handler then runs without the budget.
        {"while true do end", nullptr, "Error while running the chunk in script\n",
         "runs too long"},
        {"while true do pcall(function() while true do end end) end", nullptr,
         "Error while running the chunk in script\n", "runs too long"},
        {"local t = {} while true do t[1] = 1 end",
         "function _ERRORMESSAGE(m) local n = 0 for i = 1, 1000 do n = n + i end end",
         "Error while running the chunk in script\n", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.chunk);
        // A new state for each case keeps one row's handler and globals from reaching the next.
        lua_State* L = NewLuaState();
        OpenLua4Libraries(L, LUALIB_ALL_SAFE);
        if (c.handler)
            ASSERT_EQ(luaL_dostring(L, c.handler), 0);
        else
            lua_register(L, "_ERRORMESSAGE", RecordErrorMessage);
        g_errorMessages.clear();
        // The marker must still be the only value afterwards, on success and on each kind of
        // failure. That shows the runner removes its own values and no others.
        lua_pushinteger(L, 99);   // something of the caller's on the stack
        const std::string logged = RunChunk(L, c.chunk);
        EXPECT_EQ(lua_gettop(L), 1);
        EXPECT_EQ(lua_tointeger(L, 1), 99);
        if (!c.category)
            EXPECT_EQ(logged, "");
        else
        {
            // The category must stand directly before the trace. For "x = = 1" the log holds
            // "Syntax error during pre-compilation in script", a line break, then "Caught in
            // function ExecuteBuffer<-Caller".
            EXPECT_NE(logged.find(std::string("[SCRIPT  ] ") + c.category + "Caught in function ExecuteBuffer<-Caller"),
                      std::string::npos)
                << logged;
            EXPECT_NE(logged.find("in function ExecuteBuffer:\n"), std::string::npos);
        }
        if (c.described)
        {
            EXPECT_NE(g_errorMessages.find(c.described), std::string::npos) << g_errorMessages;
        }
        lua_close(L);
    }
    // A null state is answered with 0 and no exception; this call has no guard around it.
    EXPECT_EQ(ExecuteBuffer(nullptr, "x = 1"), 0);
}

namespace
{
int g_callerHookCalls = 0;
void CallerHook(lua_State*, lua_Debug*)
{
    ++g_callerHookCalls;
}
} // namespace

TEST(ScriptRunner, TheBudgetHoldsForOneRunAndGivesTheCallersHookBack)
{
    lua_State* L = NewLuaState();
    OpenLua4Libraries(L, LUALIB_ALL_SAFE);
    // The runner's budget has to share the state's single hook with this one, which is called once
    // in every 1000 instructions.
    lua_sethook(L, CallerHook, LUA_MASKCOUNT, 1000);
    // Five million instructions, a quarter of the budget: runs, twice in a row.
    for (int run = 0; run < 2; ++run)
        EXPECT_EQ(RunChunk(L, "local n = 0 for i = 1, 2500000 do n = n + 1 end"), "");
    // Function, mask and count are each compared, since the right function with another count
    // would still change how often the caller is called.
    EXPECT_EQ(lua_gethook(L), CallerHook);
    EXPECT_EQ(lua_gethookmask(L), LUA_MASKCOUNT);
    EXPECT_EQ(lua_gethookcount(L), 1000);
    // A run that ends by spending its budget leaves by the error path, and the caller's hook has
    // to come back there too.
    EXPECT_NE(RunChunk(L, "while 1 do end").find("Error while running the chunk"),
              std::string::npos);
    EXPECT_EQ(lua_gethook(L), CallerHook);
    // A budgeted call of a function the chunk defined.
    EXPECT_EQ(RunChunk(L, "function Forever() while 1 do end end"), "");
    lua_getglobal(L, "Forever");
    // Works on the stack as lua_pcall does: the function is taken off and a failure leaves one
    // message in its place, which is read and then popped below.
    EXPECT_EQ(CallWithBudget(L, 0, 0, 0), LUA_ERRRUN);
    EXPECT_NE(std::string(lua_tostring(L, -1)).find("runs too long"), std::string::npos);
    lua_pop(L, 1);
    EXPECT_EQ(lua_gethookcount(L), 1000);
    // Set back to zero so that only the plain run below is counted.
    g_callerHookCalls = 0;
    EXPECT_EQ(luaL_dostring(L, "local n = 0 for i = 1, 10000 do n = n + 1 end"), 0);
    // The 10000 rounds cost about 20000 instructions, which at one call in 1000 gives about 20
    // calls. The bound of 10 leaves room for a different instruction count.
    EXPECT_GT(g_callerHookCalls, 10);
    lua_close(L);
}

namespace
{
int g_aliveInCommand = 0;
// Counts its living objects. A Lua error that jumps out of the command with longjmp while one is
// alive would skip the destructor and leave the count above zero.
struct tAliveInCommand
{
    tAliveInCommand() { ++g_aliveInCommand; }
    ~tAliveInCommand() { --g_aliveInCommand; }
};

void RaiseReport()
{
    // The report is raised one function below the command, so its exception crosses this guard on
    // the way to ScriptCommand.
    GUARD("RaiseReport");
    RAISE_ERROR(32, "a report from inside a command\n");
    UNGUARD;
}

// Throw(kind): 0 the error report, 1 std::bad_alloc, 2 an int; anything else returns two values.
int ThrowingCommand(lua_State* L)
{
    const int kind = int(lua_tointeger(L, 1));
    // ScriptCommand runs the body and passes on its count of results. Whatever the body throws,
    // the script sees the one text given here as the Lua error.
    return ScriptCommand(L, "Throw : failed",
                         [&]
                         {
                             // Stands before the throws so that it is alive on each path out of
                             // the body.
                             tAliveInCommand alive;
                             if (kind == 0)
                                 RaiseReport();
                             if (kind == 1)
                                 throw std::bad_alloc();
                             // An int does not derive from std::exception, so only a handler for
                             // every type can stop it.
                             if (kind == 2)
                                 throw 7;
                             lua_pushinteger(L, kind);
                             lua_pushinteger(L, kind + 1);
                             return 2;
                         });
}
} // namespace

TEST(ScriptRunner, ScriptCommandsTurnEveryExceptionIntoALuaError)
{
    zrtest::TempDir dir;
    SetLogFileName(dir.File("debug.log").c_str());
    lua_State* L = NewLuaState();
    OpenLua4Libraries(L, LUALIB_ALL_SAFE);
    lua_register(L, "Throw", ThrowingCommand);
    // Kinds 0 to 2 land in R[1] to R[3]. A call that wrongly succeeded would store false there,
    // which lua_tostring reads as null, and the comparison below would fail. Throw(5) hands back 5
    // and 6.
    EXPECT_EQ(
        RunChunk(L, "R = {}\n"
                    "for k = 0, 2 do local ok, e = pcall(Throw, k) R[k + 1] = (not ok) and e end\n"
                    "A, B = Throw(5)\n"),
        "");
    // Four calls made an object, three of them left by an exception, and each object was
    // destroyed.
    EXPECT_EQ(g_aliveInCommand, 0);
    lua_getglobal(L, "R");
    for (int k = 1; k <= 3; ++k)
    {
        // R stays on the stack through the loop; each entry is pushed above it and popped, so
        // index -1 means R again at the next round.
        lua_rawgeti(L, -1, k);
        EXPECT_STREQ(lua_tostring(L, -1), "Throw : failed") << k;
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    lua_getglobal(L, "A");
    lua_getglobal(L, "B");
    EXPECT_EQ(lua_tointeger(L, -2), 5);
    EXPECT_EQ(lua_tointeger(L, -1), 6);
    lua_pop(L, 2);
    // Not caught by the script: the chunk fails as with any Lua error, and the state goes on.
    EXPECT_NE(RunChunk(L, "Throw(1)").find("Error while running the chunk in script"),
              std::string::npos);
    EXPECT_EQ(RunChunk(L, "C = 1"), "");
    EXPECT_EQ(lua_gettop(L), 0);
    lua_close(L);
}

TEST(ScriptRunner, MemoryErrorWithALimitingAllocator)
{
    zrtest::TempDir dir;
    SetLogFileName(dir.File("debug.log").c_str());
    // Lua keeps the address of this object and goes through it for each block, up to and including
    // lua_close, so it must outlive the state.
    tLimit limit;
    // Enough for the state and its libraries but not for the table below. With 16-byte slots,
    // 16384 entries alone would take 262144 bytes, the whole limit.
    limit.m_limit = 256 * 1024;
    lua_State* L = lua_newstate(LimitedAlloc, &limit);
    ASSERT_NE(L, nullptr);
    OpenLua4Libraries(L, LUALIB_ALL_SAFE);
    const std::string logged = RunChunk(L, "local t = {} for i = 1, 10000000 do t[i] = i end");
    EXPECT_NE(logged.find("[SCRIPT  ] Memory allocation error in script\n"), std::string::npos) << logged;
    lua_close(L);
}

TEST(ScriptRunner, ScriptFileMissingLeavesTheStateAndFoundFileRuns)
{
    zrtest::TempDir dir;
    SetLogFileName(dir.File("debug.log").c_str());
    // The reader is shared by the whole process, so the test puts null back at its end.
    SetScriptFileReader(zrtest::ReadAccountedFile);
    lua_State* L = NewLuaState();
    // A missing file is an ordinary result: 0 comes back, nothing is thrown and nothing is left on
    // the stack.
    EXPECT_EQ(ExecuteScript(L, dir.File("missing.lua").c_str()), 0);
    EXPECT_EQ(lua_gettop(L), 0);

    zrtest::WriteFileText(dir.File("ok.lua"), "VALUE = 41 + 1\n");
    EXPECT_EQ(ExecuteScript(L, dir.File("ok.lua").c_str()), 1);
    lua_getglobal(L, "VALUE");
    EXPECT_EQ(lua_tointeger(L, -1), 42);
    lua_close(L);

    // A broken file names itself in Lua's message.
    zrtest::WriteFileText(dir.File("bad.lua"), "\n\nx = = 1\n");
    L = NewLuaState();
    lua_register(L, "_ERRORMESSAGE", RecordErrorMessage);
    g_errorMessages.clear();
    // Called without Logged so that the exception itself can be checked; the capture must then be
    // reset by hand below.
    EXPECT_THROW(ExecuteScript(L, dir.File("bad.lua").c_str()), cBackTraceException);
    EXPECT_NE(g_errorMessages.find("bad.lua:3:"), std::string::npos) << g_errorMessages;
    lua_close(L);
    SetBackTraceCapture(0);
    SetScriptFileReader(nullptr);
}

TEST(Lua4Names, OldGlobalNamesWork)
{
    lua_State* L = NewLuaState();
    OpenLua4Libraries(L, LUALIB_ALL_SAFE);
    // The second line joins "el", "X" and "007". The search finds "ca" at place 3. sin takes
    // degrees, so sin(90) is 1 and R4 is 1000. strfind and gsub give several results, of which the
    // assignment keeps the first.
    const char* script = R"(
        local t = {}
        tinsert(t, "a") tinsert(t, "b")
        R1 = getn(t)
        R2 = strsub("hello", 2, 3) .. strupper("x") .. format("%03d", 7)
        R3 = strfind("abcabc", "ca")
        R4 = floor(sin(90) * 1000 + 0.5)
        R5 = gsub("a-b-c", "-", "+")
        R6 = mod(7, 3)
        R7 = (execute == nil) and (exit == nil) and (dofile == nil)
    )";
    ASSERT_EQ(luaL_dostring(L, script), 0) << lua_tostring(L, -1);
    lua_getglobal(L, "R1");
    EXPECT_EQ(lua_tointeger(L, -1), 2);
    lua_getglobal(L, "R2");
    EXPECT_STREQ(lua_tostring(L, -1), "elX007");
    lua_getglobal(L, "R3");
    EXPECT_EQ(lua_tointeger(L, -1), 3);
    lua_getglobal(L, "R4");
    EXPECT_EQ(lua_tointeger(L, -1), 1000);
    lua_getglobal(L, "R5");
    EXPECT_STREQ(lua_tostring(L, -1), "a+b+c");
    lua_getglobal(L, "R6");
    EXPECT_EQ(lua_tointeger(L, -1), 1);
    lua_getglobal(L, "R7");
    // True only if execute, exit and dofile are all absent from the safe set of libraries.
    EXPECT_TRUE(lua_toboolean(L, -1));
    lua_close(L);
}

TEST(ScriptRunner, PrecompiledChunksAreRefusedOnEveryWayIn)
{
    const std::string chunk = filetest::LuacChunk("PWNED = 1\n");
    if (chunk.empty())
        GTEST_SKIP() << "luac5.1 missing";
    // The escape byte opens each precompiled Lua 5.1 chunk and tells it from text.
    ASSERT_EQ(chunk[0], '\033');
    zrtest::TempDir dir;
    SetLogFileName(dir.File("debug.log").c_str());
    SetScriptFileReader(zrtest::ReadAccountedFile);
    const std::string path = dir.File("compiled.lua");
    zrtest::WriteFileText(path, chunk);
    {
        // The chunk itself is sound: Lua's own loader runs it.
        lua_State* L = NewLuaState();
        // Without this control, a damaged chunk would be refused below for the wrong reason and
        // the test would still pass.
        ASSERT_EQ(luaL_loadbuffer(L, chunk.data(), chunk.size(), "=chunk"), 0);
        ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0);
        EXPECT_FALSE(IsNil(L, "PWNED"));
        lua_close(L);
    }
    // ExecuteBuffer is given no length, so it sees the chunk only up to its first zero byte. The
    // escape byte comes first and is still there to be recognised.
    const std::function<void(lua_State*)> ways[] = {
        [&](lua_State* L) { ExecuteChunk(L, chunk.data(), chunk.size(), "@compiled.lua"); },
        [&](lua_State* L) { ExecuteBuffer(L, chunk.c_str()); },
        [&](lua_State* L) { ExecuteScript(L, path.c_str()); },
    };
    for (const auto& way : ways)
    {
        lua_State* L = NewLuaState();
        OpenLua4Libraries(L, LUALIB_ALL_SAFE);
        lua_register(L, "_ERRORMESSAGE", RecordErrorMessage);
        g_errorMessages.clear();
        const std::string logged = Logged([&] { way(L); });
        EXPECT_NE(logged.find("[SCRIPT  ] Syntax error during pre-compilation in script\n"),
                  std::string::npos)
            << logged;
        EXPECT_NE(g_errorMessages.find("precompiled chunks are not run"), std::string::npos);
        EXPECT_TRUE(IsNil(L, "PWNED"));
        EXPECT_EQ(lua_gettop(L), 0);
        lua_close(L);
    }
    // A configuration file made of it fails the same way; its settings keep their defaults.
    cConfigFile config;
    // Neither the default 7 nor the 1 the chunk would assign, so the final 7 shows that the
    // default was put in.
    int pwned = 5;
    config.DeclareInt("PWNED", &pwned, 7);
    {
        filetest::cLogRecorder log;
        // Unlike the script calls above, Load lets no exception out: the failure shows only in the
        // log, and the recorder has to be in place before the call.
        EXPECT_EQ(Logged([&] { config.Load(path.c_str()); }), "");
        EXPECT_TRUE(log.HasPart("Syntax error during pre-compilation"));
    }
    EXPECT_EQ(pwned, 7);

    // Nor can a script load one it carries in a string; text still loads.
    lua_State* L = NewLuaState();
    OpenLua4Libraries(L, LUALIB_ALL_SAFE);
    // Pushed with its length, because a precompiled chunk contains zero bytes at which
    // lua_pushstring would cut it off.
    lua_pushlstring(L, chunk.data(), chunk.size());
    lua_setglobal(L, "CHUNK");
    // R1 and R2 become the error message when loading was refused and false when it was not. The
    // reader function hands over its piece once and then nil, which ends the input for load.
    const char* script = R"(
        local f, e = loadstring(CHUNK)
        R1 = f == nil and e
        local given = false
        f, e = load(function() if given then return nil end given = true return CHUNK end)
        R2 = f == nil and e
        R3 = dostring(CHUNK) == nil
        loadstring("TEXT1 = 1")()
        given = false
        load(function() if given then return nil end given = true return "TEXT2 = 2" end)()
    )";
    EXPECT_EQ(RunChunk(L, script), "");
    EXPECT_TRUE(IsNil(L, "PWNED"));
    for (const char* refused : {"R1", "R2"})
    {
        lua_getglobal(L, refused);
        // Stops the test on a false value, from which lua_tostring would give null and the
        // std::string below could not be built.
        ASSERT_TRUE(lua_isstring(L, -1)) << refused;
        EXPECT_NE(std::string(lua_tostring(L, -1)).find("precompiled chunks are not run"),
                  std::string::npos);
        lua_pop(L, 1);
    }
    for (const char* set : {"R3", "TEXT1", "TEXT2"})
        EXPECT_FALSE(IsNil(L, set)) << set;
    lua_close(L);
    SetScriptFileReader(nullptr);
}

TEST(ScriptRunner, TextEndsAtTheFirstZeroByte)
{
    zrtest::TempDir dir;
    SetLogFileName(dir.File("debug.log").c_str());
    SetScriptFileReader(zrtest::ReadAccountedFile);
    using namespace std::string_literals;
    struct Case
    {
        // The s suffix keeps the zero bytes in the string; a plain literal would be cut at the
        // first one.
        std::string text;
        bool a, b; // whether A and B are set
    } cases[] = {
        {"A = 1\nB = 2\n\0"s, true, true},          // a trailing zero
        {"A = 1\n\0B = 2\n"s, true, false},         // a zero between two lines
        {"A = 1\0\xff\xfe not Lua at all"s, true, false}, // what follows the zero is never read
        {"\0A = 1\n"s, false, false},                // an empty script
    };
    for (const Case& c : cases)
    {
        // Printed with its special bytes escaped, so a failure shows where the zero stands.
        SCOPED_TRACE(testing::PrintToString(c.text));
        const std::string path = dir.File("zero.lua");
        zrtest::WriteFileText(path, c.text);
        const std::function<int(lua_State*)> ways[] = {
            [&](lua_State* L) { return ExecuteChunk(L, c.text.data(), c.text.size(), "=zero"); },
            [&](lua_State* L) { return ExecuteScript(L, path.c_str()); },
        };
        for (const auto& way : ways)
        {
            lua_State* L = NewLuaState();
            // Even the script that is empty before its zero must count as a success, with 1
            // returned and no report.
            EXPECT_EQ(Logged([&] { EXPECT_EQ(way(L), 1); }), "");
            EXPECT_EQ(!IsNil(L, "A"), c.a);
            EXPECT_EQ(!IsNil(L, "B"), c.b);
            lua_close(L);
        }
    }
    SetScriptFileReader(nullptr);
}
