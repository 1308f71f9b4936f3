#include "foundation/script/ScriptRunner.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/script/ScriptMeter.h"

#include <cstring>
#include <lua.hpp>

namespace
{
// State of one protected run, reached by the message handler through its upvalue.
struct tRunState
{
    bool m_inHandler = false;
    bool m_handlerFailed = false;
};

// The budget of one run: the work it was charged (instructions counted by the hook, calls of C
// functions), the bytes its state had been given when it started, and its deadline.
struct tRunBudget
{
    int64_t m_charged = 0;
    uint64_t m_bytesAtStart = 0;
    int64_t m_deadline = 0;
    bool m_spent = false;
};

// The budget of the run whose code runs now: runs nest (a command that loads another script),
// and only the innermost one's code runs at a time.
thread_local tRunBudget* g_run = nullptr;

constexpr int kHookInterval = 1000;
constexpr int64_t kRunBudget = int64_t(kScriptInstructionsPerHook) * kScriptHookLimit;

// What the run may still do: its budget less the work charged and the bytes its state was
// given; below 0 once it is spent or past its time.
int64_t RunLeft(lua_State* L, const tRunBudget& run)
{
    if (run.m_spent || ScriptClockMs() > run.m_deadline)
        return -1;
    const int64_t bytes =
        int64_t(GetScriptBytesTaken(L) - run.m_bytesAtStart) / kScriptBytesPerInstruction;
    return kRunBudget - run.m_charged - bytes;
}

void CountHook(lua_State* L, lua_Debug* ar);

int RaiseRunSpent(lua_State* L)
{
    if (g_run)
    {
        g_run->m_spent = true;
        // From now on every instruction fails, so a script that catches the error with pcall
        // and loops on cannot go on either.
        lua_sethook(L, CountHook, LUA_MASKCOUNT, 1);
    }
    return luaL_error(L, "script runs too long (more than %d instructions' work or %d ms)",
                      kScriptInstructionsPerHook * kScriptHookLimit, kScriptTimeLimitMs);
}

void CountHook(lua_State* L, lua_Debug* ar)
{
    tRunBudget* run = g_run;
    if (!run)
        return;
    if (!run->m_spent)
    {
        if (ar->event == LUA_HOOKCALL)
        {
            // Only a C function's call is charged (a Lua function's work is its instructions),
            // and the charge is looked at by the next count.
            if (lua_getinfo(L, "S", ar) && ar->what && ar->what[0] == 'C')
                run->m_charged += kScriptCallCost;
            return;
        }
        run->m_charged += kHookInterval;
        if (RunLeft(L, *run) >= 0)
            return;
    }
    RaiseRunSpent(L);
}

// The runner's budget as a C function's own work is charged to it. Outside any run (a state
// called into directly) each call may do one run's work.
int64_t RunWorkLeft(lua_State* L)
{
    return g_run ? RunLeft(L, *g_run) : kRunBudget;
}

void ChargeRunWork(lua_State*, int64_t instructions)
{
    if (g_run)
        g_run->m_charged += instructions;
}

const tScriptWorkMeter kRunWorkMeter = {RunWorkLeft, ChargeRunWork, RaiseRunSpent};

// The registry key of SetScriptWorkMeter (its address is the key).
const char kWorkMeterKey = 0;

// Calls the state's "_ERRORMESSAGE" with the message; false when the handler itself failed.
// Without a handler, Lua's description is logged so that the script line is not lost.
bool CallErrorMessage(lua_State* L, const char* message)
{
    lua_getglobal(L, "_ERRORMESSAGE");
    if (!lua_isfunction(L, -1))
    {
        lua_pop(L, 1);
        LogPrintf(32, "%s\n", message ? message : "(no message)");
        return true;
    }
    lua_pushstring(L, message ? message : "");
    if (lua_pcall(L, 1, 0, 0) != 0)
    {
        lua_pop(L, 1);
        return false;
    }
    return true;
}

// Lua 5.1 runs a precompiled chunk without verifying it, and a crafted one corrupts memory: our
// scripts come from data homes, zips and packs anyone can put together, so only text is run.
bool IsPrecompiled(const char* text, size_t length)
{
    return length > 0 && text[0] == LUA_SIGNATURE[0];
}

int MessageHandler(lua_State* L)
{
    tRunState* run = static_cast<tRunState*>(lua_touserdata(L, lua_upvalueindex(1)));
    // 5.1 calls the handler again for an error raised inside it; answer once only.
    if (run->m_inHandler)
        return 1;
    run->m_inHandler = true;
    const char* message = lua_tostring(L, 1);
    // A spent budget raised its error inside the hook, and Lua runs the handler with every hook
    // off: a script's own handler would then run unbounded, so only one of the program's is called.
    // Otherwise the handler runs under what is left of the budget.
    if (g_run && g_run->m_spent)
    {
        lua_getglobal(L, "_ERRORMESSAGE");
        const bool ours = lua_iscfunction(L, -1);
        lua_pop(L, 1);
        if (!ours)
            LogPrintf(32, "%s\n", message ? message : "(no message)");
        else if (!CallErrorMessage(L, message))
            run->m_handlerFailed = true;
    }
    else if (!CallErrorMessage(L, message))
        run->m_handlerFailed = true;
    run->m_inHandler = false;
    return 1;
}

// The registry key of KeepOwnBudget (its address is the key).
const char kOwnBudgetKey = 0;

bool HasOwnBudget(lua_State* L)
{
    lua_pushlightuserdata(L, const_cast<char*>(&kOwnBudgetKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    const bool own = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return own;
}
} // namespace

void SetScriptWorkMeter(lua_State* L, const tScriptWorkMeter* meter)
{
    lua_pushlightuserdata(L, const_cast<char*>(&kWorkMeterKey));
    if (meter)
        lua_pushlightuserdata(L, const_cast<tScriptWorkMeter*>(meter));
    else
        lua_pushnil(L);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

const tScriptWorkMeter* GetScriptWorkMeter(lua_State* L)
{
    lua_pushlightuserdata(L, const_cast<char*>(&kWorkMeterKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    const void* meter = lua_touserdata(L, -1);
    lua_pop(L, 1);
    return meter ? static_cast<const tScriptWorkMeter*>(meter) : &kRunWorkMeter;
}

void KeepOwnBudget(lua_State* L)
{
    lua_pushlightuserdata(L, const_cast<char*>(&kOwnBudgetKey));
    lua_pushboolean(L, 1);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

int CallWithBudget(lua_State* L, int arguments, int results, int handler)
{
    if (HasOwnBudget(L))
    {
        // The owner's hook bounds the run; no budget of an enclosing run applies inside it.
        tRunBudget* const outer = g_run;
        g_run = nullptr;
        const int status = lua_pcall(L, arguments, results, handler);
        g_run = outer;
        return status;
    }
    // The hook the state had before comes back afterwards.
    const lua_Hook savedHook = lua_gethook(L);
    const int savedMask = lua_gethookmask(L);
    const int savedCount = lua_gethookcount(L);
    tRunBudget run;
    run.m_bytesAtStart = GetScriptBytesTaken(L);
    run.m_deadline = ScriptClockMs() + kScriptTimeLimitMs;
    tRunBudget* const outer = g_run;
    g_run = &run;
    lua_sethook(L, CountHook, LUA_MASKCOUNT | LUA_MASKCALL, kHookInterval);
    const int status = lua_pcall(L, arguments, results, handler);
    lua_sethook(L, savedHook, savedMask, savedCount);
    g_run = outer;
    return status;
}

int ScriptCommandFailed(lua_State* L, const char* failure)
{
    lua_pushstring(L, failure ? failure : "command failed");
    return lua_error(L);
}

void SetScriptFileReader(tScriptFileReader reader)
{
    SetGameFileReader(reader);
}

int RunChunk(lua_State* L, const char* text, size_t length, const char* chunkName)
{
    GUARD("RunChunk");
    if (!L || !text)
        return LUA_ERRRUN;
    // A script is a C string: it ends at its first zero byte, and what follows is never run.
    if (const void* zero = memchr(text, 0, length))
        length = size_t(static_cast<const char*>(zero) - text);
    if (!chunkName)
        chunkName = "=buffer";
    const int base = lua_gettop(L);
    int result = 0;
    tRunState run;

    int loaded;
    if (IsPrecompiled(text, length))
    {
        // Refused as a chunk that does not compile, with a description for the state's handler.
        lua_pushfstring(L, "%s: precompiled chunks are not run",
                        *chunkName == '@' || *chunkName == '=' ? chunkName + 1 : chunkName);
        loaded = LUA_ERRSYNTAX;
    }
    else
        loaded = luaL_loadbuffer(L, text, length, chunkName);
    if (loaded == LUA_ERRSYNTAX)
    {
        // Syntax errors never reach a message handler; give the state's handler the message.
        if (!CallErrorMessage(L, lua_tostring(L, -1)))
            run.m_handlerFailed = true;
        result = run.m_handlerFailed ? LUA_ERRERR : LUA_ERRSYNTAX;
    }
    else if (loaded == LUA_ERRMEM)
        result = LUA_ERRMEM;
    else if (loaded != 0)
        result = LUA_ERRRUN;
    else
    {
        lua_pushlightuserdata(L, &run);
        lua_pushcclosure(L, MessageHandler, 1);
        lua_insert(L, -2);
        const int status = CallWithBudget(L, 0, 0, base + 1);
        switch (status)
        {
        case 0:
            break;
        case LUA_ERRMEM:
        case LUA_ERRERR:
            result = status;
            break;
        default:
            result = run.m_handlerFailed ? LUA_ERRERR : LUA_ERRRUN;
            break;
        }
    }
    lua_settop(L, base);
    return result;
    UNGUARD;
}

int ExecuteChunk(lua_State* L, const char* text, size_t length, const char* chunkName)
{
    GUARD("ExecuteBuffer");
    if (!L || !text)
        return 0;
    const char* category = nullptr;
    switch (RunChunk(L, text, length, chunkName))
    {
    case 0:
        break;
    case LUA_ERRSYNTAX:
        category = "Syntax error during pre-compilation in script\n";
        break;
    case LUA_ERRMEM:
        category = "Memory allocation error in script\n";
        break;
    case LUA_ERRERR:
        category = "Error while running _ERRORMESSAGE in script\n";
        break;
    default:
        category = "Error while running the chunk in script\n";
        break;
    }
    if (category)
    {
        char message[128];
        snprintf(message, sizeof message, "%s", category);
        RAISE_ERROR(32, "%s", message);
    }
    return 1;
    UNGUARD;
}

// The guard of ExecuteChunk carries this function's trace name.
int ExecuteBuffer(lua_State* L, const char* text)
{
    if (!L || !text)
        return 0;
    return ExecuteChunk(L, text, strlen(text), "=buffer");
}

int ExecuteScript(lua_State* L, const char* fileName)
{
    GUARD("ExecuteScript");
    if (!L || !fileName)
        return 0;
    cGameFileBuffer file(fileName);
    if (!file.Data())
        return 0;
    char chunkName[300];
    snprintf(chunkName, sizeof chunkName, "@%s", fileName);
    ExecuteChunk(L, file.Data(), file.Size(), chunkName);
    return 1;
    UNGUARD;
}
