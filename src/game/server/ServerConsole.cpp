// cQVServer: the commands of the in-game console. They are fed by the local keyboard and the
// local console window only; no game message, chat included, is ever handed to the console. A
// refusal shows in opaque red, a report in white; every handler's result is ignored.
#include "game/server/ServerConsole.h"

#include "entity/ObjEntity.h"
#include "foundation/console/Console.h"
#include "foundation/debug/Guard.h"
#include "game/server/QVServer.h"
#include "objects/ai/ObjBot.h"
#include "objects/character/Player.h"
#include "objects/level/GameRules.h"

namespace
{
constexpr uint32_t kRefusalColour = 0xFFFF0000; // -65536
constexpr uint32_t kReportColour = 0xFFFFFFFF;  // -1

void Refuse(const char* text)
{
    if (g_console)
        g_console->AddText2Display(kRefusalColour, text);
}

// The first entity of the server of that kind (and, when asked, not marked for removal).
cObjEntity* FindFirst(cQVServer& server, const char* kind, bool living)
{
    GUARD("FindFirst");
    for (int i = 0; i < server.m_nEntities; ++i)
    {
        cObjEntity* entity = server.GetEntity(i);
        if (!entity || !entity->IsEntityKindOf(kind))
            continue;
        if (living && (entity->m_flags & kEntityFlagRemove))
            continue;
        return entity;
    }
    return nullptr;
    UNGUARD;
}

// Bots join a running game only; the next frame acts on the request.
int RequestBot(cQVServer* server, int& request)
{
    GUARD("RequestBot");
    if (server->GetState() != Server_GameStarted)
    {
        Refuse("You cannot add bots while game is not started on server");
        return 0;
    }
    request = 1;
    return 1;
    UNGUARD;
}
} // namespace

int cQVServer::s_AddBot(cQVServer* server)
{
    return RequestBot(server, server->m_botRequestAny);
}

int cQVServer::s_AddTangoBot(cQVServer* server)
{
    return RequestBot(server, server->m_botRequestTango);
}

int cQVServer::s_AddSopBot(cQVServer* server)
{
    return RequestBot(server, server->m_botRequestSpecOps);
}

int cQVServer::s_SetBotSkill(cQVServer*, float skill)
{
    cObjBot::SetSkillLevel(skill);
    return 1;
}

int cQVServer::s_KillClient(cQVServer* server, const char* name)
{
    GUARD("cQVServer::s_KillClient");
    if (server->KillClient2(name))
    {
        if (g_console)
            g_console->AddString2Display(kReportColour, "client disconnected");
        return 1;
    }
    Refuse("could not disconnect specified client");
    return 0;
    UNGUARD;
}

int cQVServer::s_DumpServerInfo(cQVServer* server)
{
    return server->DumpServerInfo();
}

// Listens for 32 players without a password: a password built into the program would be known
// to everybody, and bit 0 of the flags would tell clients that there is one.
int cQVServer::s_StartServer(cQVServer* server)
{
    return server->StartListen(32, nullptr, 0);
}

int cQVServer::s_StopServer(cQVServer* server)
{
    return server->StopServer();
}

// The name goes as typed; the level loading's check of map names is the one it passes.
int cQVServer::s_StartGame(cQVServer* server, const char* mapName)
{
    return server->StartGame(mapName);
}

int cQVServer::s_StopGame(cQVServer* server)
{
    return server->StopGame();
}

int cQVServer::s_DumpEntities(cQVServer* server)
{
    server->DumpEntities();
    return 1;
}

int cQVServer::s_DumpTempEntities(cQVServer* server)
{
    server->DumpTempEntities();
    return 1;
}

int cQVServer::s_Teleport(cQVServer* server, float x, float y, float z)
{
    GUARD("cQVServer::s_Teleport");
    cObjEntity* player = FindFirst(*server, "obj_player", false);
    if (!player)
        return 0;
    const char* name = server->GetPlayerName(player);
    if (g_console)
        g_console->AddString2Display(kReportColour, "Teleporting player %s to %.3f, %.3f, %.3f",
                                     name ? name : "", double(x), double(y), double(z));
    player->SetPos(cVector3(x, y, z));
    return 1;
    UNGUARD;
}

int cQVServer::s_DumpAIPos(cQVServer* server)
{
    GUARD("cQVServer::s_DumpAIPos");
    for (int i = 0; i < server->m_nEntities; ++i)
    {
        cObjEntity* entity = server->GetEntity(i);
        if (!entity || !entity->IsEntityKindOf("obj_tango") ||
            (entity->m_flags & kEntityFlagRemove))
            continue;
        if (g_console)
            g_console->AddString2Display(kReportColour, "Ent[%02d] %16s at %.3f, %.3f, %.3f", i,
                                         entity->GetReplicator()->m_className,
                                         double(entity->m_pos.x), double(entity->m_pos.y),
                                         double(entity->m_pos.z));
    }
    return 1;
    UNGUARD;
}

int cQVServer::s_GiveAll(cQVServer* server)
{
    GUARD("cQVServer::s_GiveAll");
    if (!FindFirst(*server, "obj_player", true))
        return 0;
    g_giveAllRequest = 1;
    return 1;
    UNGUARD;
}

int cQVServer::s_GiveAmmo(cQVServer* server)
{
    GUARD("cQVServer::s_GiveAmmo");
    if (!FindFirst(*server, "obj_player", true))
        return 0;
    g_giveAmmoRequest = 1;
    return 1;
    UNGUARD;
}

int cQVServer::s_WinGame(cQVServer* server)
{
    GUARD("cQVServer::s_WinGame");
    if (!server || !server->GetGameRules() || server->GetState() != Server_GameStarted)
        return 0;
    server->GetGameRules()->GameOver(1, "Forced Game Completion");
    return 1;
    UNGUARD;
}
