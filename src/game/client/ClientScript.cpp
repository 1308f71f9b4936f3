// cQVClient: the client's own scripts of a level.
//
// The entity script: when the level has loaded, the same chunk the server ran makes the client's
// own entities: lights, world properties and particle systems (game/EntityScript.h has the rules
// both ends share). A class mirrored from the server by index takes its script index here too;
// the others live only on this client, as temporary entities. Every other class only advances the
// index, so the indices agree with the server's.
//
// The overlay: the hooks over g_clientScript (game/client/SplashScreen.h), which the level's world
// properties make and every level load and disconnect delete.
#include "entity/ObjEntity.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/script/ScriptBudget.h"
#include "game/client/QVClient.h"
#include "game/client/SplashScreen.h"
#include "render/Render.h"

#include <lua.hpp>

namespace
{
// Mirrored to clients by index (the entity's property word).
constexpr uint16_t kMirroredByIndex = 0x0010;

cQVClient* ClientOf(lua_State* L)
{
    return static_cast<cQVClient*>(lua_touserdata(L, lua_upvalueindex(1)));
}

// The classes the client makes itself, and their temporary flag; -1 for any other name.
int ClientClassFlag(const char* name)
{
    for (const char* temporary : {"light_point_radial", "light_point_spot", "light_directional",
                                  "world_properties", "fx_ps_system"})
        if (TextEqualNoCase(name, temporary))
            return 1;
    return TextEqualNoCase(name, "fx_ps_mov") ? 0 : -1;
}

// Places what is pending and advances the index: a mirrored class at its index, spawned and
// linked into the level; any other as a temporary entity of the client, spawned first.
void PlacePending(cQVClient& client)
{
    GUARD("PlacePending");
    int index = -1;
    cObjEntity* entity = TakePendingEntity(client.m_script, &index);
    if (!entity)
        return;
    if (entity->m_properties & kMirroredByIndex)
    {
        if (!CheckEntityScriptIndex(index, entity))
            return;
        client.Set(index, entity);
        entity->Spawn();
        client.LinkEntity(entity);
        return;
    }
    try
    {
        entity->Spawn();
    }
    catch (...)
    {
        entity->Release();
        throw;
    }
    if (client.AddTempEntity(entity) < 0)
    {
        LogPrintf(LOG_DATA, "no temporary slot left, '%s' skipped\n",
                  entity->GetReplicator()->m_scriptName);
        entity->Release();
    }
    UNGUARD;
}

void CreateScriptEntity(cQVClient& client, const char* name)
{
    GUARD("CreateScriptEntity");
    PlacePending(client);
    const int temporary = ClientClassFlag(name);
    if (temporary < 0 || cObjManager::GetClassIdByName(name) < 0)
        return;
    client.m_script.m_pending = client.CreateEntity(name, temporary);
    UNGUARD;
}
} // namespace

void cQVClient::ExecuteScript(const char* chunk)
{
    GUARD("cQVClient::ExecuteScript");
    // The entities' spawning may draw; what is queued goes first.
    if (render && (render->m_nVertices > 0 || render->m_nIndices > 0))
        render->Flush();
    if (!chunk || !chunk[0])
        return;
    const int result = RunEntityScript(m_script, chunk);
    if (result == 0)
    {
        PlacePending(*this);
        return;
    }
    RAISE_ERROR(LOG_SCRIPT, "%s", GetEntityScriptResultText(result));
    UNGUARD;
}

int cQVClient::s_CreateEntity(lua_State* L)
{
    cQVClient* client = ClientOf(L);
    char name[kEntityClassNameSize];
    if (const char* refusal = ReadEntityClassName(L, name))
        return FailEntityScript(L, refusal);
    if (!RunAtLuaBoundary([&] { CreateScriptEntity(*client, name); }))
    {
        lua_pushfstring(L, "entity '%s' could not be created", name);
        return lua_error(L);
    }
    return 0;
}

int cQVClient::s_SetEntityProperty(lua_State* L)
{
    cQVClient* client = ClientOf(L);
    if (!client->m_script.m_pending)
        return 0;
    char key[kEntityKeySize];
    char value[kEntityValueSize];
    if (const char* refusal = ReadEntityProperty(L, key, value))
        return FailEntityScript(L, refusal);
    if (!GiveEntityScriptProperty(client->m_script, key, value))
    {
        lua_pushfstring(L, "property '%s' could not be given", key);
        return lua_error(L);
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The overlay's hooks.

void cQVClient::SetClientScript(const char* fileName)
{
    GUARD("cQVClient::SetClientScript");
    if (!fileName || !fileName[0])
        return;
    // One overlay at a time: a second script takes the place of the first.
    ClearClientScript();
    cSplashScreen* overlay = SNEW cSplashScreen();
    g_clientScript = overlay;
    if (m_missionTitle[0])
        overlay->SetGlobalText("MissionTitle", m_missionTitle);
    // A script that does not run, or exhausts itself preparing, is deleted at once; none of its
    // functions runs again.
    if (!overlay->Load(fileName) || !overlay->Precache())
    {
        LogPrintf(LOG_CLIENT, "client script '%s' not run\n", fileName);
        g_clientScript = nullptr;
        SDELETE(overlay);
    }
    UNGUARD;
}

void cQVClient::SetMissionTitle(const char* title)
{
    snprintf(m_missionTitle, sizeof m_missionTitle, "%s", title ? title : "");
}

void cQVClient::ClearClientScript()
{
    GUARD("cQVClient::ClearClientScript");
    cSplashScreen* overlay = g_clientScript;
    if (!overlay)
        return;
    overlay->Destroy();
    g_clientScript = nullptr;
    SDELETE(overlay);
    UNGUARD;
}

void cQVClient::UpdateClientScript(float frameTime)
{
    if (g_clientScript)
        g_clientScript->Update(frameTime);
}

void cQVClient::PreDrawClientScript()
{
    GUARD("cQVClient::PreDrawClientScript");
    if (g_clientScript)
        g_clientScript->PreDraw();
    UNGUARD;
}

void cQVClient::PostDrawClientScript()
{
    GUARD("cQVClient::PostDrawClientScript");
    if (g_clientScript)
        g_clientScript->PostDraw();
    UNGUARD;
}
