#pragma once
// What the two ends of a level's entity script share. Every map carries its entities as a Lua
// chunk (cBspTree::m_entityText): the game server runs it when a game starts, the game client when
// it has loaded the level. An "entity" command makes an entity of a class and leaves it pending;
// "property" hands the pending entity one map key; the next "entity" command, or the end of a
// chunk that ran without error, places the pending entity at the script index. Every "entity"
// command advances the index, also for a class that is skipped, so the n-th entity of the chunk
// has the same slot on both ends. Which classes an end creates and how it places them is the end's
// own rule (ServerScript.cpp, ClientScript.cpp); this is the state, the run and the commands'
// argument rules that they share.
//
// A level is outside input, so the chunk runs fenced (script/ScriptBudget.h): text only, a byte
// cap, an instruction budget, no library at all, and new globals at every run holding only the
// end's commands, so nothing one level's chunk leaves behind reaches the next. Class names, keys
// and values longer than their buffers are cut with a log line. No C++ exception crosses a Lua
// frame: a failure inside a command becomes a Lua error, and the end raises its error report once
// Lua has returned.
//
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

class cObjEntity;
struct lua_State;
typedef int (*lua_CFunction)(lua_State* L);

inline constexpr int kEntityScriptStack = 10240;
inline constexpr size_t kEntityScriptMemoryCap = size_t(64) << 20;
inline constexpr int64_t kEntityScriptBudget = 20000000;
inline constexpr int kEntityClassNameSize = 256;
inline constexpr size_t kEntityScriptLoggedNames = 64;
inline constexpr int kEntityKeySize = 256;
inline constexpr int kEntityValueSize = 1280;
// The server's "_ERRORMESSAGE" keeps at most 500 characters of Lua's message.
inline constexpr int kEntityScriptErrorSize = 501;

// One end's entity script.
struct tEntityScriptEnd
{
    lua_State* m_lua = nullptr;
    // Made by the last "entity" command and not placed yet; owned (one reference) while pending.
    cObjEntity* m_pending = nullptr;
    // -1 when a chunk starts.
    int32_t m_index = -1;
    // What the commands are bound to (their one upvalue), and the commands.
    void* m_owner = nullptr;
    lua_CFunction m_entity = nullptr;
    lua_CFunction m_property = nullptr;
    lua_CFunction m_errorMessage = nullptr; // null: the end has none
    // What the end's "_ERRORMESSAGE" was told during the last run; empty when nothing.
    char m_errorText[kEntityScriptErrorSize] = {};
    // The names a failure was logged for in this run: a chunk that repeats a bad name is logged
    // once per name, not once per call.
    std::set<std::string> m_loggedNames;
};

// 1 the first time in a run that a failure for this name is to be logged, else 0. After
// kEntityScriptLoggedNames names, one line says that no more are logged, and then 0.
int FirstReportOfName(tEntityScriptEnd& end, const char* name);

// Opens the end's state (stack 10240, no library) with its commands bound to the owner.
// errorMessage may be null. 1, or 0 when no state could be made (every run then fails for
// memory).
int OpenEntityScript(tEntityScriptEnd& end, void* owner, lua_CFunction entity,
                     lua_CFunction property, lua_CFunction errorMessage);
// Releases a pending entity and closes the state.
void CloseEntityScript(tEntityScriptEnd& end);

// Runs a chunk: a pending entity left by a failed run is released, the index becomes -1, the
// globals are made anew, and the chunk runs under its budget. Lua's result by meaning: 0 when it
// ran (the caller then places what is pending), else LUA_ERRSYNTAX, LUA_ERRMEM, LUA_ERRRUN or
// LUA_ERRERR.
int RunEntityScript(tEntityScriptEnd& end, const char* chunk);
// The error report's text of a failed run's result.
const char* GetEntityScriptResultText(int result);

// Takes the pending entity (null when none) with the index it is to be placed at, and advances
// the index: what an "entity" command and the end of a chunk do before the end's own rule.
cObjEntity* TakePendingEntity(tEntityScriptEnd& end, int* index);
// 1 when the index names a slot of an entity table; otherwise the entity is released and
// "entity index %d beyond the table, '%s' skipped" logged, and 0.
int CheckEntityScriptIndex(int index, cObjEntity* entity);

// ---- the commands' halves, for the ends' C functions ----
// The end a command of the state belongs to: its upvalue is the owner, whose end is given by
// the caller; these read the arguments. Each returns null when the arguments are good, else the
// text of the Lua error to raise.
const char* ReadEntityClassName(lua_State* L, char (&name)[kEntityClassNameSize]);
const char* ReadEntityProperty(lua_State* L, char (&key)[kEntityKeySize],
                               char (&value)[kEntityValueSize]);
// Gives the pending entity the key; 0 when it raised (the caller makes that a Lua error).
int GiveEntityScriptProperty(tEntityScriptEnd& end, const char* key, const char* value);
// Raises the Lua error with the text. Nothing with a destructor may be alive in the caller.
int FailEntityScript(lua_State* L, const char* text);
// The server's "_ERRORMESSAGE": keeps at most 500 characters of the message for the report that
// follows the run.
void KeepEntityScriptError(tEntityScriptEnd& end, lua_State* L);
