/*
 * Runs entity scripts in a Lua state with a memory cap and a run budget, and supplies the helpers
 * for the command functions its owner passes in. OpenEntityScript makes the state, RunEntityScript
 * can then be called repeatedly, and CloseEntityScript ends it. Between commands the end holds at
 * most one pending entity with its reference: properties go to it, and TakePendingEntity hands it
 * over. The reading helpers return an error text instead of raising, so that FailEntityScript can
 * raise it as the last step.
 */
#include "game/EntityScript.h"

#include "entity/EntityReplicator.h"
#include "entity/ObjEntity.h"
#include "entity/ObjManager.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/script/ScriptBudget.h"

#include <cstring>
#include <lua.hpp>

namespace
{
// Makes the globals of a run: a new table holding only the end's commands. Run through
// lua_cpcall, so that even a memory error here stays inside Lua.
int MakeGlobals(lua_State* L)
{
    // lua_cpcall passes its pointer as a light userdata, the only value on the stack.
    tEntityScriptEnd* end = static_cast<tEntityScriptEnd*>(lua_touserdata(L, 1));
    lua_pop(L, 1);
    lua_newtable(L);
    // Must come before the lua_setglobal calls, which write into whichever table is the globals
    // table at that moment.
    lua_replace(L, LUA_GLOBALSINDEX);
    struct tCommand
    {
        const char* m_name;
        lua_CFunction m_function;
    };
    const tCommand commands[] = {
        {"entity", end->m_entity},
        {"property", end->m_property},
        {"_ERRORMESSAGE", end->m_errorMessage},
    };
    for (const tCommand& command : commands)
    {
        // A command the owner left null stays undefined, so a script that calls it gets a Lua
        // error.
        if (!command.m_function)
            continue;
        // The owner becomes the closure's first upvalue, where the command function can find it.
        lua_pushlightuserdata(L, end->m_owner);
        lua_pushcclosure(L, command.m_function, 1);
        lua_setglobal(L, command.m_name);
    }
    return 0;
}

int MakeGlobalsOf(tEntityScriptEnd& end)
{
    const int base = lua_gettop(end.m_lua);
    const int status = lua_cpcall(end.m_lua, MakeGlobals, &end);
    // A failed lua_cpcall leaves its error message on the stack; this drops it.
    lua_settop(end.m_lua, base);
    return status;
}

void ReleasePending(tEntityScriptEnd& end)
{
    cObjEntity* pending = end.m_pending;
    // Cleared before the release, so nothing the release leads to can find the pointer and release
    // it twice.
    end.m_pending = nullptr;
    if (pending)
        pending->Release();
}
} // namespace

int OpenEntityScript(tEntityScriptEnd& end, void* owner, lua_CFunction entity,
                     lua_CFunction property, lua_CFunction errorMessage)
{
    GUARD("OpenEntityScript");
    end.m_owner = owner;
    end.m_entity = entity;
    end.m_property = property;
    end.m_errorMessage = errorMessage;
    end.m_pending = nullptr;
    end.m_index = -1;
    end.m_errorText[0] = '\0';
    // Only a state that could not be made gives 0. Failing to make the globals still gives 1,
    // since RunEntityScript makes them anew and reports LUA_ERRMEM if that fails again.
    end.m_lua = NewBudgetedLuaState(kEntityScriptMemoryCap);
    if (!end.m_lua)
        return 0;
    lua_checkstack(end.m_lua, kEntityScriptStack);
    if (MakeGlobalsOf(end) != 0)
        return 1;
    if (errorMessage)
        KeepScriptErrorMessage(end.m_lua);
    else
        KeepNoScriptErrorMessage(end.m_lua);
    return 1;
    UNGUARD;
}

void CloseEntityScript(tEntityScriptEnd& end)
{
    GUARD("CloseEntityScript");
    ReleasePending(end);
    CloseBudgetedLuaState(end.m_lua);
    // A run after closing finds null here and returns LUA_ERRMEM.
    end.m_lua = nullptr;
    UNGUARD;
}

// Returns 0 or a Lua error status. After a run the last entity may still be pending: the caller
// takes it with TakePendingEntity, or the next run or the close releases it.
int RunEntityScript(tEntityScriptEnd& end, const char* chunk)
{
    GUARD("RunEntityScript");
    end.m_errorText[0] = '\0';
    end.m_loggedNames.clear();
    // A failed run leaves its last entity pending; nothing could ever place it.
    ReleasePending(end);
    // TakePendingEntity gives out the index before raising it: the first take of a run gets -1,
    // the second 0, the third 1. A take made before any entity is pending thus uses up the -1.
    end.m_index = -1;
    if (!end.m_lua || !chunk)
        return LUA_ERRMEM;
    lua_State* L = end.m_lua;
    // Fresh globals for each run keep one script's variables from reaching the next.
    if (MakeGlobalsOf(end) != 0)
        return LUA_ERRMEM;
    // The budget's hook puts this handler back before it raises, so the script's own never runs
    // unbounded.
    if (end.m_errorMessage)
        KeepScriptErrorMessage(L);
    else
        KeepNoScriptErrorMessage(L);
    StartScriptBudget(L, kEntityScriptBudget);
    const int result = RunProtectedChunk(L, chunk, strlen(chunk), "=entities");
    // What the chunk built is garbage now; a run that filled the state to its cap must not make
    // the next level fail for memory.
    lua_gc(L, LUA_GCCOLLECT, 0);
    return result;
    UNGUARD;
}

// Returns 1 only the first time a name comes up in a run; repeats and names past the cap give 0.
// RunEntityScript empties the set, and a null name counts as an empty one.
int FirstReportOfName(tEntityScriptEnd& end, const char* name)
{
    GUARD("FirstReportOfName");
    if (end.m_loggedNames.size() > kEntityScriptLoggedNames)
        return 0;
    if (end.m_loggedNames.size() == kEntityScriptLoggedNames)
    {
        end.m_loggedNames.insert(std::string());
        LogPrintf(LOG_DATA, "more than %d names failed in this entity script: no more logged\n",
                  int(kEntityScriptLoggedNames));
        return 0;
    }
    return end.m_loggedNames.insert(name ? name : "").second ? 1 : 0;
    UNGUARD;
}

// Gives null for success, otherwise a constant text that the caller must not free.
const char* GetEntityScriptResultText(int result)
{
    switch (result)
    {
    case 0:
        return nullptr;
    case LUA_ERRRUN:
        return "Error while running the chunk in script\n";
    case LUA_ERRSYNTAX:
        return "Syntax error during pre-compilation in script\n";
    case LUA_ERRMEM:
        return "Memory allocation error while executing script\n";
    case LUA_ERRERR:
        return "Error while running _ERRORMESSAGE in script\n";
    default:
        return "Error in script\n";
    }
}

// The reference passes to the caller, who must place or release the entity. The result is null
// when none was pending, but the index advances all the same.
cObjEntity* TakePendingEntity(tEntityScriptEnd& end, int* index)
{
    cObjEntity* pending = end.m_pending;
    end.m_pending = nullptr;
    if (index)
        *index = end.m_index;
    ++end.m_index;
    return pending;
}

// On 0 the entity has been released and the caller must not touch it again; on 1 the caller still
// holds it. A null entity is only range-checked.
int CheckEntityScriptIndex(int index, cObjEntity* entity)
{
    GUARD("CheckEntityScriptIndex");
    if (index >= 0 && index < cObjManager::kSlots)
        return 1;
    if (entity)
    {
        LogPrintf(LOG_DATA, "entity index %d beyond the table, '%s' skipped\n", index,
                  entity->GetReplicator()->m_scriptName);
        entity->Release();
    }
    return 0;
    UNGUARD;
}

const char* ReadEntityClassName(lua_State* L, char (&name)[kEntityClassNameSize])
{
    if (lua_gettop(L) != 1)
        return "Invalid parameter count (expecting 1 parameters).";
    // lua_isstring also accepts numbers, and lua_tolstring turns them into text in place, so
    // entity(5) reads as "5".
    if (!lua_isstring(L, 1))
        return "Expecting first parameter to be a string.";
    size_t length = 0;
    const char* text = lua_tolstring(L, 1, &length);
    const char* failure = nullptr;
    if (!RunAtLuaBoundary([&]
                          { CopyScriptText(name, sizeof name, text, length, "entity", "class"); }))
        failure = "entity: the class name could not be read";
    return failure;
}

const char* ReadEntityProperty(lua_State* L, char (&key)[kEntityKeySize],
                               char (&value)[kEntityValueSize])
{
    if (lua_gettop(L) != 2)
        return "Invalid parameter count (expecting 2 parameters).";
    if (!lua_isstring(L, 1))
        return "Expecting first parameter to be a string.";
    if (!lua_isstring(L, 2))
        return "Expecting second parameter to be a string.";
    size_t keyLength = 0, valueLength = 0;
    const char* keyText = lua_tolstring(L, 1, &keyLength);
    const char* valueText = lua_tolstring(L, 2, &valueLength);
    const char* failure = nullptr;
    if (!RunAtLuaBoundary(
            [&]
            {
                CopyScriptText(key, sizeof key, keyText, keyLength, "property", "key");
                // Comes after the key's copy because that copy is passed along as the label for
                // the value.
                CopyScriptText(value, sizeof value, valueText, valueLength, "property", key);
            }))
        failure = "property: the key could not be read";
    return failure;
}

// A property with no entity pending is dropped and counts as success. What ParseKey returns is
// ignored, so an unknown key does not give 0 either.
int GiveEntityScriptProperty(tEntityScriptEnd& end, const char* key, const char* value)
{
    cObjEntity* pending = end.m_pending;
    if (!pending)
        return 1;
    return RunAtLuaBoundary([&] { pending->ParseKey(key, value); }) ? 1 : 0;
}

// lua_error does not return; the int result only lets a command write this call as its return
// statement.
int FailEntityScript(lua_State* L, const char* text)
{
    lua_pushstring(L, text);
    return lua_error(L);
}

void KeepEntityScriptError(tEntityScriptEnd& end, lua_State* L)
{
    size_t length = 0;
    const char* message = lua_tolstring(L, 1, &length);
    if (!message)
        message = "(no message)", length = strlen(message);
    // A long message is cut to leave room for the closing zero. The text is copied because Lua may
    // collect its own string later.
    if (length >= sizeof end.m_errorText)
        length = sizeof end.m_errorText - 1;
    memcpy(end.m_errorText, message, length);
    end.m_errorText[length] = '\0';
}
