#include "foundation/script/ScriptBudget.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/script/ScriptMeter.h"
#include "foundation/script/ScriptRunner.h"

#include <cstdlib>
#include <cstring>
#include <lua.hpp>

namespace
{
// The allocator's user data: the state's bytes and its budget. Reached from any of the state's
// threads through lua_getallocf, which allocates nothing.
struct tScriptBudget
{
    size_t m_used;
    size_t m_cap;
    uint64_t m_taken;        // bytes handed out since the state was made
    uint64_t m_takenAtStart; // ... when the budget was given
    int64_t m_deadline;      // the steady clock's time the run must end by
    int64_t m_remaining;
    int m_spent;
    int m_errorMessage; // registry reference of the owner's "_ERRORMESSAGE"
};

tScriptBudget* GetBudget(lua_State* L)
{
    void* ud = nullptr;
    lua_getallocf(L, &ud);
    return static_cast<tScriptBudget*>(ud);
}

// Lua's allocator contract: nsize 0 frees; shrinking never fails; growing past the cap answers
// null, which Lua turns into its memory error.
void* CappedAlloc(void* ud, void* block, size_t oldSize, size_t newSize)
{
    tScriptBudget* budget = static_cast<tScriptBudget*>(ud);
    if (!block)
        oldSize = 0;
    if (newSize == 0)
    {
        free(block);
        budget->m_used -= oldSize;
        return nullptr;
    }
    if (newSize > oldSize && budget->m_used - oldSize + newSize > budget->m_cap)
        return nullptr;
    void* moved = realloc(block, newSize);
    if (!moved)
        return nullptr;
    budget->m_used = budget->m_used - oldSize + newSize;
    if (newSize > oldSize)
        budget->m_taken += newSize - oldSize;
    return moved;
}

// What the run may still do: the instructions left less the bytes the state was given since the
// budget came; below 0 once it is spent or past its time.
int64_t BudgetLeft(lua_State* L)
{
    const tScriptBudget* budget = GetBudget(L);
    if (budget->m_spent || ScriptClockMs() > budget->m_deadline)
        return -1;
    const int64_t bytes =
        int64_t(budget->m_taken - budget->m_takenAtStart) / kScriptBytesPerInstruction;
    return budget->m_remaining - bytes;
}

void ChargeBudget(lua_State* L, int64_t instructions)
{
    GetBudget(L)->m_remaining -= instructions;
}

int RaiseBudgetSpent(lua_State* L)
{
    tScriptBudget* budget = GetBudget(L);
    budget->m_spent = 1;
    // Lua runs the error handlers of an error raised in the count hook with every hook off, so a
    // handler of the script's own would run unbounded: the owner's handler goes back in place
    // first (raw: no metamethod of the script runs either).
    if (budget->m_errorMessage != LUA_NOREF)
    {
        lua_pushliteral(L, "_ERRORMESSAGE");
        lua_rawgeti(L, LUA_REGISTRYINDEX, budget->m_errorMessage);
        lua_rawset(L, LUA_GLOBALSINDEX);
    }
    return luaL_error(L, "%s", kScriptBudgetMessage);
}

const tScriptWorkMeter kBudgetWorkMeter = {BudgetLeft, ChargeBudget, RaiseBudgetSpent};

void BudgetCountHook(lua_State* L, lua_Debug* ar)
{
    tScriptBudget* budget = GetBudget(L);
    if (ar->event == LUA_HOOKCALL)
    {
        // A call into the game (or a library) is charged; a Lua function's work is its
        // instructions. The charge is looked at by the next count: the owner's own calls
        // between runs (lua_cpcall) must never fail here.
        if (lua_getinfo(L, "S", ar) && ar->what && ar->what[0] == 'C')
            budget->m_remaining -= kScriptCallCost;
        return;
    }
    budget->m_remaining -= kScriptHookInterval;
    if (BudgetLeft(L) < 0)
        RaiseBudgetSpent(L);
}

// An error outside any protected call: Lua would end the process. Only our own calls between
// runs are unprotected, so this is a fault of ours, reported as such.
int Panic(lua_State* L)
{
    GUARD("ScriptBudget::Panic");
    const char* message = lua_tostring(L, -1);
    RAISE_ERROR(LOG_SCRIPT, "unprotected error in a script state: %s\n",
                message ? message : "(no message)");
    UNGUARD;
}

// pcall as the base library has it, except that a spent budget ends the caller too.
int BudgetPcall(lua_State* L)
{
    luaL_checkany(L, 1);
    const int status = lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0);
    if (status != 0 && GetBudget(L)->m_spent)
        return lua_error(L);
    lua_pushboolean(L, status == 0);
    lua_insert(L, 1);
    return lua_gettop(L);
}

// string.rep refuses at once a result the state could never hold, instead of filling the state
// up to its cap one byte at a time.
int BudgetRep(lua_State* L)
{
    size_t length = 0;
    luaL_checklstring(L, 1, &length);
    const lua_Number count = luaL_checknumber(L, 2);
    if (count > 0 && double(length) * count > double(GetBudget(L)->m_cap))
        return luaL_error(L, "not enough memory");
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

// The script's xpcall handler, skipped once the budget is spent: it would then run with every
// hook off (see BudgetCountHook).
int BudgetErrorHandler(lua_State* L)
{
    if (GetBudget(L)->m_spent)
        return 1;
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

int BudgetXpcall(lua_State* L)
{
    luaL_checkany(L, 2);
    lua_settop(L, 2);
    lua_pushcclosure(L, BudgetErrorHandler, 1);
    lua_insert(L, 1); // the handler below the function
    const int status = lua_pcall(L, 0, LUA_MULTRET, 1);
    if (status != 0 && GetBudget(L)->m_spent)
        return lua_error(L);
    lua_pushboolean(L, status == 0);
    lua_replace(L, 1);
    return lua_gettop(L);
}

// coroutine.resume reports a failed coroutine as (false, message); with the budget spent the
// failure is handed on.
int BudgetResume(lua_State* L)
{
    const int arguments = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, arguments, LUA_MULTRET);
    if (GetBudget(L)->m_spent && lua_gettop(L) >= 1 && lua_isboolean(L, 1) && !lua_toboolean(L, 1))
    {
        lua_settop(L, 2);
        return lua_error(L);
    }
    return lua_gettop(L);
}

// One chunk run handed through lua_cpcall.
struct tChunkRun
{
    const char* m_text;
    size_t m_length;
    const char* m_name;
    int m_result;
};

int RunChunkProtected(lua_State* L)
{
    tChunkRun* run = static_cast<tChunkRun*>(lua_touserdata(L, 1));
    lua_pop(L, 1);
    const tBackTraceMark mark = MarkBackTrace();
    try
    {
        run->m_result = RunChunk(L, run->m_text, run->m_length, run->m_name);
    }
    catch (...)
    {
        // Logged by the guards on the way; no C++ exception may leave through Lua.
        ForgetCaughtFailure(mark);
        run->m_result = LUA_ERRRUN;
    }
    return 0;
}
} // namespace

lua_State* NewBudgetedLuaState(size_t byteCap)
{
    GUARD("NewBudgetedLuaState");
    tScriptBudget* budget = static_cast<tScriptBudget*>(calloc(1, sizeof(tScriptBudget)));
    if (!budget)
        return nullptr;
    budget->m_cap = byteCap;
    budget->m_errorMessage = LUA_NOREF;
    lua_State* L = lua_newstate(CappedAlloc, budget);
    if (!L)
    {
        free(budget);
        return nullptr;
    }
    lua_atpanic(L, Panic);
    lua_sethook(L, BudgetCountHook, LUA_MASKCOUNT | LUA_MASKCALL, kScriptHookInterval);
    KeepOwnBudget(L);
    SetScriptWorkMeter(L, &kBudgetWorkMeter);
    return L;
    UNGUARD;
}

// The report of a failure in a state whose owner gave no "_ERRORMESSAGE": the script runner's
// own, a log line on the script channel.
static int LogErrorMessage(lua_State* L)
{
    const char* message = lua_tostring(L, 1);
    try
    {
        LogPrintf(LOG_SCRIPT, "%s\n", message ? message : "(no message)");
    }
    catch (...)
    {
    }
    return 0;
}

void KeepScriptErrorMessage(lua_State* L)
{
    GUARD("KeepScriptErrorMessage");
    tScriptBudget* budget = GetBudget(L);
    lua_getglobal(L, "_ERRORMESSAGE");
    if (!lua_isfunction(L, -1))
    {
        lua_pop(L, 1);
        lua_pushcfunction(L, LogErrorMessage);
        lua_pushvalue(L, -1);
        lua_setglobal(L, "_ERRORMESSAGE");
    }
    if (budget->m_errorMessage != LUA_NOREF && budget->m_errorMessage != LUA_REFNIL)
        luaL_unref(L, LUA_REGISTRYINDEX, budget->m_errorMessage);
    budget->m_errorMessage = luaL_ref(L, LUA_REGISTRYINDEX);
    UNGUARD;
}

void KeepNoScriptErrorMessage(lua_State* L)
{
    tScriptBudget* budget = GetBudget(L);
    if (budget->m_errorMessage != LUA_NOREF && budget->m_errorMessage != LUA_REFNIL)
        luaL_unref(L, LUA_REGISTRYINDEX, budget->m_errorMessage);
    // The registry holds nothing under this reference: the count hook stores nil.
    budget->m_errorMessage = LUA_REFNIL;
}

void CloseBudgetedLuaState(lua_State* L)
{
    GUARD("CloseBudgetedLuaState");
    if (!L)
        return;
    tScriptBudget* budget = GetBudget(L);
    lua_close(L);
    free(budget);
    UNGUARD;
}

void StartScriptBudget(lua_State* L, int64_t instructions)
{
    tScriptBudget* budget = GetBudget(L);
    budget->m_remaining = instructions;
    budget->m_takenAtStart = budget->m_taken;
    budget->m_deadline = ScriptClockMs() + kScriptTimeLimitMs;
    budget->m_spent = 0;
}

int ScriptBudgetSpent(lua_State* L)
{
    return GetBudget(L)->m_spent;
}

size_t GetScriptMemoryUsed(lua_State* L)
{
    return GetBudget(L)->m_used;
}

void ProtectScriptBudget(lua_State* L)
{
    GUARD("ProtectScriptBudget");
    lua_getglobal(L, "pcall");
    const bool hasPcall = lua_isfunction(L, -1);
    lua_pop(L, 1);
    if (hasPcall)
    {
        lua_register(L, "pcall", BudgetPcall);
        lua_register(L, "xpcall", BudgetXpcall);
    }
    // A finaliser runs with every hook off: no script may make a userdata with one.
    lua_pushnil(L);
    lua_setglobal(L, "newproxy");
    lua_getglobal(L, "string");
    if (lua_istable(L, -1))
    {
        lua_getfield(L, -1, "rep");
        if (lua_isfunction(L, -1))
        {
            lua_getglobal(L, "strrep");
            const bool alias = lua_rawequal(L, -1, -2) != 0;
            lua_pop(L, 1);
            lua_pushcclosure(L, BudgetRep, 1);
            if (alias)
            {
                lua_pushvalue(L, -1);
                lua_setglobal(L, "strrep");
            }
            lua_setfield(L, -2, "rep");
        }
        else
            lua_pop(L, 1);
    }
    lua_pop(L, 1);
    lua_getglobal(L, "coroutine");
    if (lua_istable(L, -1))
    {
        lua_getfield(L, -1, "resume");
        if (lua_isfunction(L, -1))
        {
            lua_pushcclosure(L, BudgetResume, 1);
            lua_setfield(L, -2, "resume");
        }
        else
            lua_pop(L, 1);
    }
    lua_pop(L, 1);
    UNGUARD;
}

int RunProtectedChunk(lua_State* L, const char* text, size_t length, const char* chunkName)
{
    GUARD("RunProtectedChunk");
    if (!L || !text)
        return LUA_ERRRUN;
    tChunkRun run = {text, length, chunkName, LUA_ERRMEM};
    const int base = lua_gettop(L);
    const int status = lua_cpcall(L, RunChunkProtected, &run);
    lua_settop(L, base);
    if (status != 0)
        return status == LUA_ERRMEM ? LUA_ERRMEM : LUA_ERRRUN;
    return run.m_result;
    UNGUARD;
}

const char* GetChunkResultText(int result)
{
    switch (result)
    {
    case 0:
        return nullptr;
    case LUA_ERRSYNTAX:
        return "Syntax error during pre-compilation in script\n";
    case LUA_ERRMEM:
        return "Memory allocation error in script\n";
    case LUA_ERRERR:
        return "Error while running _ERRORMESSAGE in script\n";
    default:
        return "Error while running the chunk in script\n";
    }
}

void CopyScriptText(char* field, size_t size, const char* text, size_t length, const char* owner,
                    const char* key)
{
    if (!field || size == 0)
        return;
    if (!text)
        length = 0;
    if (length >= size)
    {
        LogPrintf(LOG_DATA, "%s: value for '%s' cut to %d characters\n", owner, key, int(size - 1));
        length = size - 1;
    }
    if (length)
        memcpy(field, text, length);
    field[length] = '\0';
}
