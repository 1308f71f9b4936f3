#pragma once
// Lua states for scripts that come from levels and mods (the game data script, the level entity
// scripts, the levels' overlays). Such a script must not be able to hang or exhaust the game:
//
// - the state's allocator refuses to grow past a byte cap, so a runaway table or string ends in
//   Lua's memory error, never in the process's out-of-memory report;
// - a count hook every 1,000 instructions takes from an instruction budget that the owner sets
//   before each run, and so does every call of a C function and every byte the state is given,
//   at the rates of foundation/script/ScriptMeter.h, and a run past its time limit is over too;
// - the work of a library call that no count sees (each step of a pattern match, ScriptPatterns.h)
//   is taken from the same budget through the state's work meter, and such a call ends with the
//   budget's error once it is spent;
//   once it is spent, the hook raises "script ran out of its instruction budget" at every later
//   count, and the protected-call functions of the base library hand
//   that error on instead of swallowing it (see ProtectScriptBudget), so the run really ends.
//
// Main thread only; one budget per state, shared by its coroutines.

#include "foundation/debug/Guard.h"

#include <cstddef>
#include <cstdint>

struct lua_State;

inline constexpr const char* kScriptBudgetMessage = "script ran out of its instruction budget";
inline constexpr int kScriptHookInterval = 1000;

// A new state with no library, a byte cap and the count hook (with an empty budget); null when
// even the state cannot be made. Close it with CloseBudgetedLuaState.
lua_State* NewBudgetedLuaState(size_t byteCap);
void CloseBudgetedLuaState(lua_State* L);
// Gives the state a new budget of instructions and forgets a spent one.
void StartScriptBudget(lua_State* L, int64_t instructions);
// 1 once the current budget is spent.
int ScriptBudgetSpent(lua_State* L);
// Bytes the state holds now.
size_t GetScriptMemoryUsed(lua_State* L);
// Runs a text chunk through the script runner's RunChunk (text only, the state's
// "_ERRORMESSAGE" told of a failure) inside a protected call of its own, so that even the
// runner's own steps before and after the chunk cannot throw a Lua error past the caller, which
// may be a C++ frame or a command called from another chunk. The runner's result: 0 when the
// chunk ran, else LUA_ERRSYNTAX, LUA_ERRMEM, LUA_ERRRUN or LUA_ERRERR.
int RunProtectedChunk(lua_State* L, const char* text, size_t length, const char* chunkName);
// The script runner's category text of a result code ("Syntax error during pre-compilation in
// script\n", ...); null for 0.
const char* GetChunkResultText(int result);
// Remembers the state's "_ERRORMESSAGE" (a C function of the owner; without one, a handler that
// logs the message on the script channel is installed) and puts it back when the budget runs
// out: handlers of an error raised by the count hook run with every hook off, so one of the
// script's own could run forever. Call once the owner's globals are registered.
void KeepScriptErrorMessage(lua_State* L);
// For a state whose owner gives no "_ERRORMESSAGE" and wants none visible to its scripts: once
// the budget runs out, one the script set is taken away, so the runner logs the message itself.
void KeepNoScriptErrorMessage(lua_State* L);
// Replaces pcall, xpcall and coroutine.resume (where the state has them) by forms that raise the
// error again when the budget is spent (and skip the script's xpcall handler then), has
// string.rep refuse a result larger than the cap at once, and removes newproxy (a finaliser runs
// with every hook off). Call after opening the libraries.
void ProtectScriptBudget(lua_State* L);

// Copies a script's text (of known length) into a field of size bytes; a longer text is cut, with
// the line "<owner>: value for '<key>' cut to <n> characters" on the data channel.
void CopyScriptText(char* field, size_t size, const char* text, size_t length, const char* owner,
                    const char* key);

// Runs the work of a C function that Lua called: true when it ended normally; false, with the
// failure forgotten (the caller turns it into a Lua error), when it raised. No C++ exception may
// unwind through Lua's C frames, and nothing with a destructor may be alive in the caller when
// it then calls lua_error.
template <class F> bool RunAtLuaBoundary(F&& work)
{
    const tBackTraceMark mark = MarkBackTrace();
    try
    {
        work();
        return true;
    }
    catch (...)
    {
        ForgetCaughtFailure(mark);
        return false;
    }
}
