#pragma once
// What bounds every run of a script besides its count of Lua instructions, so that the work a
// script makes C functions do is bounded too:
// - a state made here has an allocator with a byte ceiling (growing past it fails as Lua's memory
//   error) that also counts every byte it hands out; a run is charged one instruction for every
//   kScriptBytesPerInstruction bytes, so a loop that makes ever longer strings runs out;
// - every call of a C function (a command of the game or a library function) is charged
//   kScriptCallCost instructions, so a loop of cheap instructions around a costly call runs out;
// - the hook looks at the wall clock, and a run past kScriptTimeLimitMs is stopped whatever it
//   was charged;
// - the work a C function does inside one call, which no hook sees (the steps of a pattern
//   match), is charged through the state's work meter at kScriptMatchStepCost a step, and the
//   function stops when the run's budget is spent.
// The runner (ScriptRunner.h) and the fenced states (ScriptBudget.h) apply these.
// Main thread only; a state and its meter are never shared between threads.

#include <chrono>
#include <cstddef>
#include <cstdint>

struct lua_State;

inline constexpr size_t kScriptMemoryCap = size_t(64) << 20;
inline constexpr int kScriptCallCost = 200;
inline constexpr int kScriptBytesPerInstruction = 2;
inline constexpr int kScriptTimeLimitMs = 3000;
inline constexpr int kScriptMatchStepCost = 1;

// The budget of the run in progress, as a C function's own work is charged to it. A state whose
// owner keeps a budget of its own gives its meter (SetScriptWorkMeter); the others are charged to
// the script runner's budget of the run (GetScriptWorkMeter, ScriptRunner.h).
struct tScriptWorkMeter
{
    // Instructions' work the run may still do; 0 or less once it is spent.
    int64_t (*m_left)(lua_State* L);
    // Takes work done from the run's budget.
    void (*m_charge)(lua_State* L, int64_t instructions);
    // Marks the budget spent and raises its error, as its count hook would: does not return.
    // The caller's frames must hold nothing with a destructor.
    int (*m_raise)(lua_State* L);
};

// A state whose allocator meters it; null when even the state cannot be made. lua_close frees the
// meter with the state.
lua_State* NewMeteredLuaState(size_t byteCap);
// Bytes handed out to the state since it was made (never goes down); 0 for a state not made here.
uint64_t GetScriptBytesTaken(lua_State* L);
// Bytes the state holds now; 0 for a state not made here.
size_t GetScriptBytesHeld(lua_State* L);
// The state's byte ceiling; 0 for a state not made here.
size_t GetScriptBytesCap(lua_State* L);

// The steady clock the runs are timed with.
inline int64_t ScriptClockMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
