// cQVServer's dispatcher: exactly one game message of each custom message a client sent, by its
// type byte, through one table of handlers. A connection that has not authenticated is heard
// only for its authentication and its leaving.
#include "entity/ObjEntity.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "game/server/QVServer.h"

namespace
{
// The handlers that live in the dispatcher and in joining; the neighbours' handlers are added
// to the table by their own files' entries below.
struct tBuiltIn
{
    static void Auth(cQVServer& server, int clientId, int clientIndex);
    static void GameLoaded(cQVServer& server, int clientId, int clientIndex);
    static void GameLoadFailed(cQVServer& server, int clientId, int clientIndex);
    static void JoinTeam(cQVServer& server, int clientId, int clientIndex);
    static void RequestJoinInfo(cQVServer& server, int clientId, int)
    {
        server.ReceiveRequestJoinInfo(clientId);
    }
    static void Disconnect(cQVServer& server, int clientId, int)
    {
        if (ClientInfo* info = server.GetClientInfo(clientId))
            info->m_leaveReason = "left the game";
        server.KillClient(clientId);
    }
    static void Command(cQVServer& server, int clientId, int)
    {
        server.ReceiveClientCommand(clientId);
    }
    static void SameCommand(cQVServer& server, int clientId, int)
    {
        server.ReceiveSameClientCommand(clientId);
    }
};
} // namespace

// Reaches the private steps of joining for the table's entries.
struct tServerDispatchAccess
{
    static void Auth(cQVServer& s, int id, int index, ClientInfo& info)
    {
        s.HandleAuth(id, index, info);
    }
    static void GameLoaded(cQVServer& s, int id, int index, ClientInfo& info)
    {
        s.HandleGameLoaded(id, index, info);
    }
    static void GameLoadFailed(cQVServer& s, int id) { s.HandleGameLoadFailed(id); }
    static void JoinTeam(cQVServer& s, int id, int index) { s.HandleJoinTeam(id, index); }
};

void tBuiltIn::Auth(cQVServer& server, int clientId, int clientIndex)
{
    if (ClientInfo* info = server.GetClientInfo(clientId))
        tServerDispatchAccess::Auth(server, clientId, clientIndex, *info);
}

void tBuiltIn::GameLoaded(cQVServer& server, int clientId, int clientIndex)
{
    if (ClientInfo* info = server.GetClientInfo(clientId))
        tServerDispatchAccess::GameLoaded(server, clientId, clientIndex, *info);
}

void tBuiltIn::GameLoadFailed(cQVServer& server, int clientId, int)
{
    tServerDispatchAccess::GameLoadFailed(server, clientId);
}

void tBuiltIn::JoinTeam(cQVServer& server, int clientId, int clientIndex)
{
    tServerDispatchAccess::JoinTeam(server, clientId, clientIndex);
}

cQVServer::tMessageHandler cQVServer::SetMessageHandler(int type, tMessageHandler handler)
{
    if (type < 0 || type > 255)
        return nullptr;
    if (!m_handlersReady)
        InstallMessageHandlers();
    const tMessageHandler previous = m_handlers[type];
    m_handlers[type] = handler;
    return previous;
}

void cQVServer::InstallMessageHandlers()
{
    for (auto& handler : m_handlers)
        handler = nullptr;
    m_handlers[ClMsg_Auth] = tBuiltIn::Auth;
    m_handlers[ClMsg_GameLoaded] = tBuiltIn::GameLoaded;
    m_handlers[ClMsg_GameLoadFailed] = tBuiltIn::GameLoadFailed;
    m_handlers[ClMsg_JoinTeam] = tBuiltIn::JoinTeam;
    m_handlers[ClMsg_RequestJoinInfo] = tBuiltIn::RequestJoinInfo;
    m_handlers[ClMsg_Disconnect] = tBuiltIn::Disconnect;
    m_handlers[ClMsg_Chat] = ReceiveChat;
    m_handlers[ClMsg_Command] = tBuiltIn::Command;
    m_handlers[ClMsg_SameCommand] = tBuiltIn::SameCommand;
    InstallDialogHandlers();
    m_handlersReady = true;
}

void cQVServer::HandleJoinTeam(int clientId, int clientIndex)
{
    GUARD("cQVServer::HandleJoinTeam");
    const int team = m_reader.ReadU8(255);
    if (team != TEAM_SPECOPS && team != TEAM_TANGO && team != TEAM_GAME && team != TEAM_OBSERVERS)
        return;
    ClientInfo* info = GetClientInfo(clientId);
    // Teams are joined in a game the client has loaded.
    if (!info || info->m_state != ClientInfo_GameStarted)
        return;
    // One join per respawn delay: a flood of them neither brings the sender back at will nor
    // fills the entity table with bodies. A new game starts the game time again.
    const float since = m_gameTime - info->m_lastJoinTeamTime;
    if (info->m_lastJoinTeamTime >= 0.0f && since >= 0.0f && since < kRespawnDelay)
    {
        if (!info->m_bJoinTeamRefusalLogged)
        {
            info->m_bJoinTeamRefusalLogged = 1;
            LogPrintf(LOG_SERVER, "client %d joins teams too often: request refused\n", clientId);
        }
        return;
    }
    info->m_lastJoinTeamTime = m_gameTime;
    info->m_bJoinTeamRefusalLogged = 0;
    info->m_pendingJoinTeam = -1;
    if (team == TEAM_OBSERVERS)
    {
        SetClientTeam(clientId, TEAM_OBSERVERS);
        SpawnObserver(clientIndex);
        SendJoinMessage(clientId, TEAM_OBSERVERS);
        return;
    }
    SetClientTeam(clientId, team);
    SetDefaultTeamEquipment(clientIndex, team);
    // The new body comes once the old one has left the table (at the end of this frame's
    // entity pass), so a client never holds two.
    if (cObjEntity* old = GetEntity(info->m_playerEntity))
    {
        info->m_oldBodySlot = old->m_id;
        info->m_oldBodySerial = old->m_serial;
        DropClientBody(*info);
    }
    else
        info->m_oldBodySlot = info->m_oldBodySerial = -1;
    info->m_pendingJoinTeam = team;
    FinishJoinTeam(clientIndex);
    UNGUARD;
}

void cQVServer::FinishJoinTeam(int clientIndex)
{
    GUARD("cQVServer::FinishJoinTeam");
    const int clientId = GetClientId(clientIndex);
    ClientInfo* info = GetClientInfo(clientId);
    if (!info || info->m_pendingJoinTeam < 0)
        return;
    if (info->m_oldBodySlot >= 0)
    {
        const cObjEntity* old = GetEntity(info->m_oldBodySlot);
        if (old && old->m_serial == info->m_oldBodySerial)
            return;
    }
    const int team = info->m_pendingJoinTeam;
    info->m_pendingJoinTeam = -1;
    info->m_oldBodySlot = info->m_oldBodySerial = -1;
    SpawnClient(clientIndex);
    SendPlayerEquipData(clientIndex);
    SendJoinMessage(clientId, team);
    UNGUARD;
}

void cQVServer::CheckAndParseClientMessage(int clientIndex)
{
    GUARD("cQVServer::CheckAndParseClientMessage");
    if (!m_handlersReady)
        InstallMessageHandlers();
    const int clientId = GetClientId(clientIndex);
    if (!GetClientInfo(clientId))
        return;
    while (ReceiveMessage(clientId))
    {
        ClientInfo* info = GetClientInfo(clientId);
        if (!info)
            return;
        const int type = m_reader.ReadU8(kGameMsgNoType);
        info->m_heardTime = m_gameTime;
        if (info->m_state == ClientInfo_Joining && type != ClMsg_Auth && type != ClMsg_Disconnect)
        {
            // Before its password is accepted a connection may only authenticate or leave.
            CountGameMsgRefused(GAME_SIDE_SERVER, GAME_REFUSED_NOT_AUTHENTICATED);
            if (!info->m_bRefusalLogged)
            {
                info->m_bRefusalLogged = 1;
                LogPrintf(LOG_SERVER, "client %d is not authenticated: message %d refused\n",
                          clientId, type);
            }
            continue;
        }
        const tMessageHandler handler = m_handlers[type];
        if (!handler)
        {
            ++c_gameMsgUnknownId[GAME_SIDE_SERVER];
            LogPrintf(LOG_SERVER, "CheckAndParseClientMessage: invalid message code %d\n", type);
            continue;
        }
        handler(*this, clientId, clientIndex);
        // A handler may have dropped the client: its messages go with it.
        if (!GetClientInfo(clientId))
            return;
        clientIndex = GetClientIndex(clientId);
    }
    UNGUARD;
}
