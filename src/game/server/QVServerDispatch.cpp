// cQVServer's dispatcher: exactly one game message of each custom message a client sent, by its
// type byte, through one table of handlers. A connection that has not authenticated is heard
// only for its authentication and its leaving.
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
    static void Disconnect(cQVServer& server, int clientId, int) { server.KillClient(clientId); }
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
    switch (team)
    {
    case TEAM_SPECOPS:
    case TEAM_TANGO:
    case TEAM_GAME:
        SetClientTeam(clientId, team);
        SetDefaultTeamEquipment(clientIndex, team);
        SpawnClient(clientIndex);
        SendPlayerEquipData(clientIndex);
        SendJoinMessage(clientId, team);
        break;
    case TEAM_OBSERVERS:
        SetClientTeam(clientId, TEAM_OBSERVERS);
        SpawnObserver(clientIndex);
        SendJoinMessage(clientId, TEAM_OBSERVERS);
        break;
    default:
        break;
    }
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
