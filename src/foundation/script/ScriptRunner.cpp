#include "foundation/script/ScriptRunner.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"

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

// The hook calls of the budgeted call whose code runs now: calls nest (a command that loads
// another script), and only the innermost one's code runs at a time.
thread_local int* g_hookCalls = nullptr;

void CountHook(lua_State* L, lua_Debug*)
{
    if (!g_hookCalls || ++*g_hookCalls <= kScriptHookLimit)
        return;
    // From now on every instruction fails, so a script that catches the error with pcall and
    // loops on cannot go on either.
    lua_sethook(L, CountHook, LUA_MASKCOUNT, 1);
    luaL_error(L, "script runs too long (more than %d instructions)",
               kScriptInstructionsPerHook * kScriptHookLimit);
}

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
    // The chunk has failed for good: the state's own handler runs without the budget.
    lua_sethook(L, nullptr, 0, 0);
    run->m_inHandler = true;
    if (!CallErrorMessage(L, lua_tostring(L, 1)))
        run->m_handlerFailed = true;
    run->m_inHandler = false;
    return 1;
}
}

int CallWithBudget(lua_State* L, int arguments, int results, int handler)
{
    // The hook the state had before comes back afterwards.
    const lua_Hook savedHook = lua_gethook(L);
    const int savedMask = lua_gethookmask(L);
    const int savedCount = lua_gethookcount(L);
    int hookCalls = 0;
    int* const outer = g_hookCalls;
    g_hookCalls = &hookCalls;
    lua_sethook(L, CountHook, LUA_MASKCOUNT, kScriptInstructionsPerHook);
    const int status = lua_pcall(L, arguments, results, handler);
    lua_sethook(L, savedHook, savedMask, savedCount);
    g_hookCalls = outer;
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
