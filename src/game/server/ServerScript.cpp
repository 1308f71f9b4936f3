// cQVServer: the level's entity script on the server. When a game starts the chunk creates the
// server's entities, each at its script index (game/EntityScript.h has the rules both ends
// share). The server creates every registered class but the few that live on clients alone or
// nowhere, and places them without spawning them: the game start spawns the whole table.
#include "entity/ObjEntity.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/script/ScriptBudget.h"
#include "game/server/QVServer.h"

#include <lua.hpp>

namespace
{
cQVServer* ServerOf(lua_State* L)
{
    return static_cast<cQVServer*>(lua_touserdata(L, lua_upvalueindex(1)));
}

// Classes the server never creates: the base class, and what exists on clients only.
bool SkippedOnServer(const char* name)
{
    for (const char* skipped :
         {"base_entity", "fog_ambiental", "light_directional", "fx_ps_system"})
        if (TextEqualNoCase(name, skipped))
            return true;
    return name[0] == '\0';
}

// Places what is pending at its index and advances the index.
void PlacePending(cQVServer& server)
{
    GUARD("PlacePending");
    int index = -1;
    cObjEntity* entity = TakePendingEntity(server.m_script, &index);
    if (entity && CheckEntityScriptIndex(index, entity))
        server.Set(index, entity);
    UNGUARD;
}

void CreateScriptEntity(cQVServer& server, const char* name)
{
    GUARD("CreateScriptEntity");
    PlacePending(server);
    if (SkippedOnServer(name))
        return;
    if (cObjManager::GetClassIdByName(name) < 0)
    {
        if (FirstReportOfName(server.m_script, name))
            LogPrintf(LOG_DATA, "invalid class name : '%s', skipped at loading\n", name);
        return;
    }
    server.m_script.m_pending = server.CreateEntity(name, 0);
    UNGUARD;
}
} // namespace

void cQVServer::ExecuteScript(const char* chunk)
{
    GUARD("cQVServer::ExecuteScript");
    if (!chunk || !chunk[0])
        return;
    const int result = RunEntityScript(m_script, chunk);
    if (result == 0)
    {
        PlacePending(*this);
        return;
    }
    // The raise of "_ERRORMESSAGE" comes here, after Lua has returned: Lua's message on the data
    // channel. A chunk that does not compile is reported by its category, after Lua's message.
    if (m_script.m_errorText[0] && result != LUA_ERRSYNTAX)
        RAISE_ERROR(LOG_DATA, "%s\n", m_script.m_errorText);
    if (m_script.m_errorText[0])
        LogPrintf(LOG_DATA, "%s\n", m_script.m_errorText);
    RAISE_ERROR(LOG_SCRIPT, "%s", GetEntityScriptResultText(result));
    UNGUARD;
}

int cQVServer::s_CreateEntity(lua_State* L)
{
    cQVServer* server = ServerOf(L);
    char name[kEntityClassNameSize];
    if (const char* refusal = ReadEntityClassName(L, name))
        return FailEntityScript(L, refusal);
    if (!RunAtLuaBoundary([&] { CreateScriptEntity(*server, name); }))
    {
        lua_pushfstring(L, "entity '%s' could not be created", name);
        return lua_error(L);
    }
    return 0;
}

int cQVServer::s_SetEntityProperty(lua_State* L)
{
    cQVServer* server = ServerOf(L);
    if (!server->m_script.m_pending)
        return 0;
    char key[kEntityKeySize];
    char value[kEntityValueSize];
    if (const char* refusal = ReadEntityProperty(L, key, value))
        return FailEntityScript(L, refusal);
    if (!GiveEntityScriptProperty(server->m_script, key, value))
    {
        lua_pushfstring(L, "property '%s' could not be given", key);
        return lua_error(L);
    }
    return 0;
}

int cQVServer::s_LuaError(lua_State* L)
{
    KeepEntityScriptError(ServerOf(L)->m_script, L);
    return 0;
}
