#pragma once
// The script runner: runs a Lua chunk in the caller's state and turns a Lua failure into the
// error report on channel 32 ("SCRIPT"). The caller owns the state and its "_ERRORMESSAGE"
// handler, which gets Lua's own description of a failure (with the script line) before the
// runner reports the category. Every call into Lua is protected, and the stack is left as found.
//
// ExecuteChunk, and RunChunk under it, are the one way in for every script text from a file or
// from outside. They run text only: the text ends at its first zero byte, and a precompiled chunk
// (first byte ESC) is refused as a syntax error, since Lua 5.1 runs such chunks unverified.
//
// Scripts are data, and data must not hang the program: every run gets a budget of
// kScriptInstructionsPerHook x kScriptHookLimit Lua instructions (twenty million, far beyond any
// settings or data script), counted by a hook installed for the run alone, which also charges
// the calls of C functions, the bytes the state was given and the wall-clock time
// (ScriptMeter.h). A chunk that spends it fails with a run-time error ("script runs too long
// ...") like any other. The state's
// "_ERRORMESSAGE" runs under what is left of the budget; once the budget is spent only a handler
// of the program's own (a C function) is called, since Lua runs the handler of an error raised in
// a hook with every hook off. A state whose owner keeps a budget of its own (KeepOwnBudget) runs
// under that one alone.

#include "foundation/io/GameFileBuffer.h"

#include <cstddef>

struct lua_State;
struct tScriptWorkMeter;

constexpr int kScriptInstructionsPerHook = 100000;
constexpr int kScriptHookLimit = 200;

// Marks a state whose owner installed a counting hook of its own that bounds every run: the
// runner then adds no budget of its own over it.
void KeepOwnBudget(lua_State* L);
// The meter a C function charges its own work to (ScriptMeter.h): the owner's, set here with
// its budget, or else the runner's budget of the run in progress.
void SetScriptWorkMeter(lua_State* L, const tScriptWorkMeter* meter);
const tScriptWorkMeter* GetScriptWorkMeter(lua_State* L);

// Reads the file through the file manager and runs it: 1 when found and run, 0 when it can't be
// opened (the state is then untouched).
int ExecuteScript(lua_State* L, const char* fileName);
// Runs a text: 1 when it ran; 0 at once for a null state or text.
int ExecuteBuffer(lua_State* L, const char* text);
// The same with a length (the text still ends at a zero byte before it) and the chunk name Lua's
// messages carry ("@Cfg/render.cfg").
int ExecuteChunk(lua_State* L, const char* text, size_t length, const char* chunkName);
// Runs a text without reporting: 0 when it ran, else what failed, by meaning: LUA_ERRSYNTAX,
// LUA_ERRMEM, LUA_ERRRUN, or LUA_ERRERR when the state's "_ERRORMESSAGE" failed. For callers
// with failure texts of their own; ExecuteChunk reports through it.
int RunChunk(lua_State* L, const char* text, size_t length, const char* chunkName);

// lua_pcall under the budget of instructions every chunk runs with: for the script functions a
// caller calls by name after their chunk ran (shader definitions).
int CallWithBudget(lua_State* L, int arguments, int results, int handler);

// Pushes the text and raises it as a Lua error; does not return.
int ScriptCommandFailed(lua_State* L, const char* failure);

// Runs the body of a function Lua calls so that no C++ exception crosses a Lua frame: whatever
// the body throws (the error report, std::bad_alloc, ...) becomes a Lua error with the failure
// text, raised once the exception and everything the body made are gone. The body returns the
// function's result count and raises no Lua error itself.
template <class tBody> int ScriptCommand(lua_State* L, const char* failure, tBody&& body)
{
    bool failed = false;
    int results = 0;
    try
    {
        results = body();
    }
    catch (...)
    {
        failed = true;
    }
    return failed ? ScriptCommandFailed(L, failure) : results;
}

// Installs the game-file reader ExecuteScript uses; the same hook as SetGameFileReader.
typedef tGameFileReader tScriptFileReader;
void SetScriptFileReader(tScriptFileReader reader);
