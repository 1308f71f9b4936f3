// The game server's side of the level logic entities' requests (tWorldEntityServer): each
// operation acts only for entities of the running server.
#include "foundation/debug/Guard.h"
#include "game/server/QVServer.h"
#include "objects/level/GameRules.h"
#include "objects/level/LevelEntityHost.h"
#include "objects/level/WorldEntityServer.h"

namespace
{
cQVServer* ServerOf(cObjManager* owner)
{
    return g_server && owner == static_cast<cObjManager*>(g_server) ? g_server : nullptr;
}

void GameOver(cObjManager* owner, int win)
{
    GUARD("WorldEntityServer::GameOver");
    if (cQVServer* server = ServerOf(owner))
        if (cObjGameRules* rules = server->GetGameRules())
            rules->GameOver(win, nullptr);
    UNGUARD;
}

void AddDebriefMsg(cObjManager* owner, const char* text)
{
    GUARD("WorldEntityServer::AddDebriefMsg");
    if (cQVServer* server = ServerOf(owner))
        if (cObjGameRules* rules = server->GetGameRules())
            rules->AddDebriefMsg(text);
    UNGUARD;
}

void RequestNewLevel(cObjManager* owner, const char* level, int record)
{
    GUARD("WorldEntityServer::RequestNewLevel");
    if (cQVServer* server = ServerOf(owner))
        server->RequestNewLevel(level, record);
    UNGUARD;
}

void SendText(cObjManager* owner, const char* text)
{
    GUARD("WorldEntityServer::SendText");
    if (cQVServer* server = ServerOf(owner))
        server->SendTextMessage(text, 0, -1);
    UNGUARD;
}

void PlayDialog(cObjManager* owner, const char* name, int loadFlags, int entity,
                const cVector3& position, float minDistance, int gain, int kind)
{
    GUARD("WorldEntityServer::PlayDialog");
    if (cQVServer* server = ServerOf(owner))
        server->SvPlayDialog(name, uint8_t(loadFlags), entity, position, minDistance, uint8_t(gain),
                             kind);
    UNGUARD;
}

void BreakBsp(cObjManager* owner, int brush, const cVector3& position, const cVector3& direction,
              int kind)
{
    GUARD("WorldEntityServer::BreakBsp");
    if (cQVServer* server = ServerOf(owner))
        server->SendBreakBsp(brush, position, direction, uint8_t(kind));
    UNGUARD;
}

void MenuRequest(cObjManager* owner, int request)
{
    if (cQVServer* server = ServerOf(owner))
        server->m_cutsceneMenuRequest = request;
}
} // namespace

void InstallWorldEntityServer()
{
    g_worldEntityServer.GameOver = GameOver;
    g_worldEntityServer.AddDebriefMsg = AddDebriefMsg;
    g_worldEntityServer.RequestNewLevel = RequestNewLevel;
    g_worldEntityServer.SendText = SendText;
    g_worldEntityServer.PlayDialog = PlayDialog;
    g_worldEntityServer.BreakBsp = BreakBsp;
    g_worldEntityServer.MenuRequest = MenuRequest;
    InstallLevelEntityHost();
}
