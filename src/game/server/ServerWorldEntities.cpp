// The game server's side of the level logic entities' requests (tWorldEntityServer): each
// operation acts only for entities of the running server.
#include "entity/WorldEntityServer.h"
#include "foundation/debug/Guard.h"
#include "game/server/QVServer.h"
#include "objects/level/GameRules.h"
#include "objects/level/LevelEntityHost.h"
#include "objects/weapon/Shooting.h"

namespace
{
// Gives the running server only when the asking entity's manager is that server itself, and null
// otherwise, so a request from another manager ends in the caller's test without any effect. The
// null test on the global comes first, so a null owner never matches a server that is not running.
cQVServer* ServerOf(cObjManager* owner)
{
    cQVServer* server = g_server;
    return server && owner == static_cast<cObjManager*>(server) ? server : nullptr;
}

// Needs both a running server and its game rules object; with either one absent the request is
// dropped silently.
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

// Mode 0 with sender -1 takes the unnamed path of SendTextMessage: the text goes to all clients as
// kind 0, with no name in front. A null text is dropped there.
void SendText(cObjManager* owner, const char* text)
{
    GUARD("WorldEntityServer::SendText");
    if (cQVServer* server = ServerOf(owner))
        server->SendTextMessage(text, 0, -1);
    UNGUARD;
}

// The load flags and the gain travel as single bytes, so they must lie in 0 to 255: a gain of 256
// would arrive as 0.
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

// Holds one request, not a queue: a second call before the first is read replaces it.
void MenuRequest(cObjManager* owner, int request)
{
    if (cQVServer* server = ServerOf(owner))
        server->m_cutsceneMenuRequest = request;
}

int IsRunningServer(cObjManager* owner)
{
    return ServerOf(owner) ? 1 : 0;
}

void SendFX(cObjManager* owner, const cVector3& position, const cVector3& direction, int type)
{
    GUARD("WorldEntityServer::SendFX");
    if (cQVServer* server = ServerOf(owner))
        server->SendFX(position, direction, uint8_t(type));
    UNGUARD;
}

// A nonzero exit reports the bullet leaving the entity, zero reports it striking; the other
// arguments are passed on alike.
void SendBulletEnt(cObjManager* owner, int exit, int entity, uint32_t surface,
                   const cVector3& point, const cVector3& origin, int kind)
{
    GUARD("WorldEntityServer::SendBulletEnt");
    if (cQVServer* server = ServerOf(owner))
    {
        if (exit)
            server->SendBulletOutEnt(entity, surface, point, origin, uint8_t(kind));
        else
            server->SendBulletHitEnt(entity, surface, point, origin, uint8_t(kind));
    }
    UNGUARD;
}

// Message 36: the one writer of the light state.
void SendLightState(cObjManager* owner, int light, int appearance)
{
    GUARD("WorldEntityServer::SendLightState");
    cQVServer* server = ServerOf(owner);
    if (!server)
        return;
    // The message must be opened before the writer is made on its stream, and EndMessage below
    // closes what was written in between.
    server->StartMessage(0);
    cGameMsgWriter out(server->GetMessageStream());
    // The light number is cut to 16 bits and the appearance to 8: light 65536 would go out as
    // light 0.
    WriteLightStateMsg(out, uint16_t(light), uint8_t(appearance));
    server->EndMessage(-1, kGameMsgReliable, 1);
    UNGUARD;
}
} // namespace

// Fills the table of function pointers through which level entities reach the server, so it has to
// run before an entity calls through it. SphericalDamage is entered directly, while the other
// entries are the functions above.
void InstallWorldEntityServer()
{
    g_worldEntityServer.GameOver = GameOver;
    g_worldEntityServer.AddDebriefMsg = AddDebriefMsg;
    g_worldEntityServer.RequestNewLevel = RequestNewLevel;
    g_worldEntityServer.SendText = SendText;
    g_worldEntityServer.PlayDialog = PlayDialog;
    g_worldEntityServer.BreakBsp = BreakBsp;
    g_worldEntityServer.MenuRequest = MenuRequest;
    g_worldEntityServer.IsRunningServer = IsRunningServer;
    g_worldEntityServer.SendFX = SendFX;
    g_worldEntityServer.SendBulletEnt = SendBulletEnt;
    g_worldEntityServer.SendLightState = SendLightState;
    g_worldEntityServer.SphericalDamage = SphericalDamage;
    InstallLevelEntityHost();
}
