#pragma once
// What bounds every run of a script besides its count of Lua instructions, so that the work a
// script makes C functions do is bounded too:
// - a state made here has an allocator with a byte ceiling (growing past it fails as Lua's memory
//   error) that also counts every byte it hands out; a run is charged one instruction for every
//   kScriptBytesPerInstruction bytes, so a loop that makes ever longer strings runs out;
// - every call of a C function (a command of the game or a library function) is charged
//   kScriptCallCost instructions, so a loop of cheap instructions around a costly call runs out;
// - the hook looks at the wall clock, and a run past kScriptTimeLimitMs is stopped whatever it
//   was charged.
// The runner (ScriptRunner.h) and the fenced states (game/ScriptBudget.h) apply these.
// Main thread only; a state and its meter are never shared between threads.

#include <chrono>
#include <cstddef>
#include <cstdint>

struct lua_State;

inline constexpr size_t kScriptMemoryCap = size_t(64) << 20;
inline constexpr int kScriptCallCost = 200;
inline constexpr int kScriptBytesPerInstruction = 2;
inline constexpr int kScriptTimeLimitMs = 3000;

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
