// cQVServer's side of joining, authentication and leaving: the answer to a password digest, the
// player lists of every client, the game-start message, a client's entry into the game, the
// server information of the network search, and the departure of a client.
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "game/server/QVServer.h"
#include "net/LocalDriver.h"
#include "objects/level/GameRules.h"
#include "world/bsp/BspRecords.h"
#include "world/bsp/BspTree.h"
#include "world/light/LightEngine.h"

#include <cstring>
#include <vector>

namespace
{
// The broken brushes a game-start message lists at most.
constexpr int kMaxBrokenBrushes = 10240;
} // namespace

// ---------------------------------------------------------------------------------------------
// Authentication.

void cQVServer::HandleAuth(int clientId, int clientIndex, ClientInfo& info)
{
    GUARD("cQVServer::HandleAuth");
    // Joining is the sole state that may authenticate. Acceptance moves the record on to
    // Authenticated, so a repeated message ends here and cannot raise m_joinedCount a second time
    // for the same connection.
    if (info.m_state != ClientInfo_Joining)
    {
        LogPrintf(LOG_SERVER,
                  "ParseClientMsg: Received an authentication message in an invalid state %s\n",
                  GetClientStateDesc(info.m_state));
        CountGameMsgRefused(GAME_SIDE_SERVER, GAME_REFUSED_AUTH_STATE);
        return;
    }
    uint8_t digest[kPasswordDigestSize] = {};
    const int got = m_reader.ReadBytes(digest, kPasswordDigestSize);
    // A short digest is only logged here. On a server without a password the client still goes on
    // to be accepted; with one, the next test refuses it.
    if (got < kPasswordDigestSize)
        LogPrintf(LOG_SERVER, "CheckAndParseClientMessage: Invalid auth message !\n");
    // Without a password no digest is compared. With one, bytes that did not come are never
    // compared: a short digest is refused as a wrong one.
    if (m_bPassword && (got < kPasswordDigestSize || !DigestsEqual(digest, m_passwordDigest)))
    {
        CountGameMsgRefused(GAME_SIDE_SERVER, got < kPasswordDigestSize
                                                  ? GAME_REFUSED_SHORT_DIGEST
                                                  : GAME_REFUSED_WRONG_PASSWORD);
        // The reply's number carries the verdict: -1 for a refusal, the client's own id for an
        // acceptance.
        StartMessage(0);
        cGameMsgWriter out(m_message);
        WriteAuthReplyMsg(out, -1);
        EndMessage(clientId, kGameMsgReliable, 0);
        // One network step lets the refusal leave before the connection goes.
        RxTx();
        // info refers to an entry of m_clients, and ClientDisconnected erases such entries, so
        // nothing may use the reference after this call.
        KillClient(clientId);
        return;
    }
    // Must be set before SendJoinInfoToClient, which skips records that are neither Authenticated
    // nor GameStarted: left in Joining, the newcomer would not receive its own list entry.
    info.m_state = ClientInfo_Authenticated;
    m_reader.ReadString(info.m_name, sizeof info.m_name);
    // The name goes into the log, the operator's terminal and every player's lists: a control
    // character in it would forge log lines or reach a terminal as an escape sequence.
    for (char* c = info.m_name; *c; ++c)
        if (static_cast<unsigned char>(*c) < 32 || *c == 127)
            *c = '?';
    StartMessage(0);
    {
        cGameMsgWriter out(m_message);
        WriteAuthReplyMsg(out, clientId);
    }
    EndMessage(clientId, kGameMsgReliable, 0);
    SendJoinInfoToClient(clientIndex);

    // Joining a running game: the newcomer gets the full statistics, a team with its equipment and
    // the game state, and then the others get the newcomer's statistics. If no team is found, the
    // record keeps the team it has.
    if (m_state == Server_GameStarted)
    {
        StartMessage(0);
        BuildStatsSegment(&m_message, 1);
        EndMessage(clientId, kGameMsgReliable, 1);
        const int team = GetBestTeamForClient(clientId);
        if (team != TEAM_NONE)
        {
            SetClientTeam(clientId, team);
            SetDefaultTeamEquipment(clientIndex, team);
        }
        SendGameStateToClient(clientId);
        StartMessage(0);
        PackStatsForClient(clientId, &m_message, 1);
        // The message is built once and ended once per recipient, so nothing may start another
        // message inside this loop.
        for (const auto& [id, other] : m_clients)
            if (id != clientId)
                EndMessage(id, kGameMsgReliable, 1);
    }
    else if (m_bLobby && m_state == Server_Listening)
    {
        SetClientTeam(clientId, TEAM_NONE);
        const int team = GetBestTeamForClient(clientId);
        SetClientTeam(clientId, team);
        SetDefaultTeamEquipment(clientIndex, team);
        // In a lobby this sends the open-lobby message and leaves the client Authenticated; the
        // game-start message is not built.
        SendGameStateToClient(clientId);
        SendJoinMessage(clientId, team);
    }
    // The record may have gone meanwhile (a handler of a neighbour dropped it).
    if (ClientInfo* still = GetClientInfo(clientId))
        still->m_bCounted = 1;
    ++m_joinedCount;
    SetServerInfo(m_mapName, GetServerGameRulesType());
    UNGUARD;
}

// Completes the entry that SendGameStateToClient begins by setting GameStarting. A message that
// comes early or twice finds another state and is ignored, so the client is not spawned again by
// it.
void cQVServer::HandleGameLoaded(int clientId, int clientIndex, ClientInfo& info)
{
    GUARD("cQVServer::HandleGameLoaded");
    if (info.m_state != ClientInfo_GameStarting)
        return;
    info.m_state = ClientInfo_GameStarted;
    SvSendCachedSounds2Client(clientId);
    ClientJoinGame(clientIndex);
    EnableRemotePing(clientId, 0);
    // Built after ClientJoinGame, so the statistics sent are those that hold once the client's
    // states have been reset and its entry is done.
    StartMessage(0);
    BuildStatsSegment(&m_message, 1);
    EndMessage(clientId, kGameMsgReliable, 1);
    UNGUARD;
}

// The record stays in GameStarting and the client is not dropped here, so a later loaded message
// is still accepted by HandleGameLoaded.
void cQVServer::HandleGameLoadFailed(int clientId)
{
    EnableRemotePing(clientId, 0);
}

// ---------------------------------------------------------------------------------------------
// The player lists.

void cQVServer::SendJoinInfoToClient(int connectionIndex)
{
    GUARD("cQVServer::SendJoinInfoToClient");
    const int newId = GetClientId(connectionIndex);
    const ClientInfo* newInfo = GetClientInfo(newId);
    if (!newInfo)
        return;
    // One pass serves both directions. If client 5 joins while 1 and 3 are in, 5 receives the
    // entries of 1, 3 and 5, and 1 and 3 each receive the entry of 5.
    for (const auto& [id, info] : m_clients)
    {
        // A record in another state is skipped both ways: the newcomer does not hear of it, and it
        // does not hear of the newcomer.
        if (info.m_state != ClientInfo_Authenticated && info.m_state != ClientInfo_GameStarted)
            continue;
        StartMessage(0);
        {
            cGameMsgWriter out(m_message);
            WriteClientJoinedMsg(out, id, info.m_name);
        }
        EndMessage(newId, kGameMsgReliable, 1);
        if (id == newId)
            continue;
        StartMessage(0);
        {
            cGameMsgWriter out(m_message);
            WriteClientJoinedMsg(out, newId, newInfo->m_name);
        }
        EndMessage(id, kGameMsgReliable, 1);
    }
    UNGUARD;
}

// Sends one client's list entry to another, with the statistics appended to the same message on
// request. An id that is unknown, or whose client is in neither of the two accepted states,
// produces no message at all.
void cQVServer::SendJoinInfo(int describedId, int addressedId, int withStatistics)
{
    GUARD("cQVServer::SendJoinInfo");
    const ClientInfo* info = GetClientInfo(describedId);
    if (!info ||
        (info->m_state != ClientInfo_Authenticated && info->m_state != ClientInfo_GameStarted))
        return;
    StartMessage(0);
    cGameMsgWriter out(m_message);
    WriteClientJoinedMsg(out, describedId, info->m_name);
    if (withStatistics)
        PackStatsForClient(describedId, &m_message, 1);
    EndMessage(addressedId, kGameMsgReliable, 1);
    UNGUARD;
}

void cQVServer::ReceiveRequestJoinInfo(int clientId)
{
    GUARD("cQVServer::ReceiveRequestJoinInfo");
    // The id is the client's choice. SendJoinInfo looks it up and stays silent when there is no
    // such record, so a wrong number gets no answer.
    const int requested = m_reader.ReadI32(0);
    SendJoinInfo(requested, clientId, 1);
    UNGUARD;
}

void cQVServer::SendPartInfo(int clientId)
{
    GUARD("cQVServer::SendPartInfo");
    StartMessage(0);
    cGameMsgWriter out(m_message);
    WriteClientLeftMsg(out, clientId);
    // ClientDisconnected has already erased the record when it calls this, so the test matters
    // only to a caller whose leaving client is still in the map.
    for (const auto& [id, info] : m_clients)
        if (id != clientId)
            EndMessage(id, kGameMsgReliable, 1);
    UNGUARD;
}

void cQVServer::SendJoinMessage(int clientId, int team)
{
    GUARD("cQVServer::SendJoinMessage");
    // Teams 0 to 3 can be announced. A team of -1 or 4 is logged and no text goes out.
    if (team < 0 || team > 3)
    {
        LogPrintf(LOG_SERVER, "invalid team number: %d\n", team);
        return;
    }
    const ClientInfo* info = GetClientInfo(clientId);
    char text[256];
    snprintf(text, sizeof text, "%s joined %s", info ? info->m_name : "", GetTeamName(team));
    SendTextMessage(text, 0, -1);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The game start.

int cQVServer::GatherBrokenBrushes(uint16_t* brushes, int capacity)
{
    if (!g_world || !g_world->m_brushes)
        return 0;
    int count = 0;
    // Collects the indices of brushes whose standing flag is clear and stops at capacity. With
    // five brushes of which 1 and 4 are broken, the array starts 1, 4 and the result is 2.
    for (int i = 0; i < g_world->m_brushCount && count < capacity; ++i)
        if (!(g_world->m_brushes[i].m_flags & BSP_BRUSH_STANDING))
            brushes[count++] = uint16_t(i);
    return count;
}

// Has three outcomes for a known client: in a lobby, Authenticated and an open-lobby message; for
// a bot, GameStarted and no message; otherwise GameStarting and the full game-start message. The
// lobby is tested first, so it applies to bots too. An unknown id returns 0.
int cQVServer::SendGameStateToClient(int clientId)
{
    GUARD("cQVServer::SendGameStateToClient");
    ClientInfo* info = GetClientInfo(clientId);
    if (!info)
        return 0;
    if (m_bLobby)
    {
        info->m_state = ClientInfo_Authenticated;
        StartMessage(0);
        cGameMsgWriter out(m_message);
        WriteIdMsg(out, SvMsg_OpenLobby);
        EndMessage(clientId, kGameMsgReliable, 1);
        return 1;
    }
    info->m_state = ClientInfo_GameStarting;
    // A bot has no connection that could report the game as loaded, so it skips the waiting state
    // that HandleGameLoaded would end.
    if (info->m_bBot)
    {
        info->m_state = ClientInfo_GameStarted;
        return 1;
    }
    StartMessage(0);
    cGameMsgWriter out(m_message);
    WriteGameStartHead(out, m_mapName, m_gameKind, uint8_t(GetServerGameRulesType()),
                       m_modelNameCount);
    SvSendLoadSoundList();
    uint8_t* lights = nullptr;
    int lightBytes = 0;
    // Pointer and size must agree for the tail. Without a light engine, with a size of 0, or when
    // no buffer comes back, the tail is given a null pointer and 0 bytes.
    if (g_lightEngine)
    {
        lightBytes = g_lightEngine->GetLightsStatesSize();
        if (lightBytes > 0)
            g_lightEngine->GetLightsStates(&lights);
        if (!lights)
            lightBytes = 0;
    }
    // Room for 10240 indices of two bytes, 20480 bytes, is taken from the heap and not the stack.
    // Just the first brushCount entries are meaningful.
    std::vector<uint16_t> brushes(kMaxBrokenBrushes);
    const int brushCount = GatherBrokenBrushes(brushes.data(), kMaxBrokenBrushes);
    WriteGameStartTail(out, lights, lightBytes, brushes.data(), brushCount, &m_compactInfo);
    // The light buffer belongs to this method once filled, and may be freed only after the tail
    // has been written from it.
    if (lights)
        SFREE(lights);
    EndMessage(clientId, kGameMsgReliable, 1);
    EnableRemotePing(clientId, 0);
    return 1;
    UNGUARD;
}

// Gives a client its body or observer view according to the game kind. It needs a running game and
// an existing record; otherwise nothing is reset or spawned.
void cQVServer::ClientJoinGame(int connectionIndex)
{
    GUARD("cQVServer::ClientJoinGame");
    if (m_state != Server_GameStarted)
    {
        LogPrintf(LOG_SERVER, "client %d refused becose server is in state '%s'\n", connectionIndex,
                  GetServerStateDesc(m_state));
        return;
    }
    const int clientId = GetClientId(connectionIndex);
    ClientInfo* info = GetClientInfo(clientId);
    if (!info)
        return;
    ResetClientStates(clientId, 0, 0);
    const int team = info->m_team;
    // Kind 1 puts the client in TEAM_GAME, makes a team from its new body and returns without
    // equipment data or a join text. Kind 2 leaves observers as they are and moves the rest to
    // TEAM_GAME. Kind 3 spawns SpecOps and Tango players and turns any other team into observers.
    // Another kind spawns nothing.
    switch (m_gameKind)
    {
    case 1:
        SetClientTeam(clientId, TEAM_GAME);
        CreateTeam(SpawnClient(connectionIndex));
        LogJoin(connectionIndex);
        return;
    case 2:
        if (team == TEAM_OBSERVERS)
            SpawnObserver(connectionIndex);
        else
        {
            SetClientTeam(clientId, TEAM_GAME);
            SpawnClient(connectionIndex);
        }
        break;
    case 3:
        if (team == TEAM_SPECOPS || team == TEAM_TANGO)
            SpawnClient(connectionIndex);
        else
        {
            SetClientTeam(clientId, TEAM_OBSERVERS);
            SpawnObserver(connectionIndex);
        }
        break;
    default:
        return;
    }
    SendPlayerEquipData(connectionIndex);
    SendJoinMessage(clientId, team);
    LogJoin(connectionIndex);
    UNGUARD;
}

// Writes the join line once per record. m_bJoinLogged also decides whether ClientDisconnected
// writes a leave line, so the two come in pairs and bots get neither.
void cQVServer::LogJoin(int connectionIndex)
{
    GUARD("cQVServer::LogJoin");
    ClientInfo* info = GetClientInfo(GetClientId(connectionIndex));
    if (!info || info->m_bBot || info->m_bJoinLogged)
        return;
    info->m_bJoinLogged = 1;
    char ip[16] = "0.0.0.0";
    int port = -1;
    cNetClientInfo* record = GetClientByIndex(connectionIndex);
    // The program's own player has no address: its loopback channel answers placeholders.
    if (record && dynamic_cast<cLocalDataChannel*>(record->m_channel))
    {
        LogPrintf(LOG_SERVER, "player '%s' joined from this program, %s\n", info->m_name,
                  GetTeamLogText(info->m_team));
        return;
    }
    if (record)
    {
        record->GetRemoteIp(ip);
        port = record->GetRemotePort();
    }
    LogPrintf(LOG_SERVER, "player '%s' joined from %s:%d, %s\n", info->m_name, ip, port,
              GetTeamLogText(info->m_team));
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The server information of the network search, and leaving.

int cQVServer::GetCountedPlayers() const
{
    // The server list showed 1/8 with a player and three bots in.
    int count = m_joinedCount;
    // Bots do not pass through HandleAuth and so are not in m_joinedCount. One player and three
    // bots give 1 + 3 = 4.
    for (const auto& [id, info] : m_clients)
        count += info.m_bBot ? 1 : 0;
    // SetServerInfo stores the result in one byte, where 256 would wrap to 0.
    return count < 255 ? count : 255;
}

// Rebuilds the whole search record from the current members, so a caller has to update the counts
// and the client map first.
void cQVServer::SetServerInfo(const char* mapName, int rulesType)
{
    GUARD("cQVServer::SetServerInfo");
    tServerInfoRecord record;
    record.m_playerCount = uint8_t(GetCountedPlayers());
    record.m_maxPlayers = uint8_t(m_maxPlayers);
    record.m_rulesType = uint8_t(rulesType);
    record.m_flags = uint8_t(m_bPassword ? 1 : 0);
    record.m_compact = &m_compactInfo;
    record.m_restrictions = m_restrictions;
    // A null map name becomes empty and a long one is cut to 63 characters. The buffer has to
    // outlive the BuildServerInfoRecord call below.
    char map[64];
    snprintf(map, sizeof map, "%s", mapName ? mapName : "");
    record.m_mapName = map;
    const std::vector<uint8_t> bytes = BuildServerInfoRecord(record);
    if (cLanDriver* driver = GetDriver())
        driver->SetServerInfo(bytes.data(), int(bytes.size()));
    UNGUARD;
}

// An id of -1 addresses all clients, and then nothing is sent if there are none; any other id
// addresses that client alone.
void cQVServer::SendDisconnectMsg(int clientId)
{
    GUARD("cQVServer::SendDisconnectMsg");
    StartMessage(0);
    cGameMsgWriter out(m_message);
    WriteIdMsg(out, SvMsg_Disconnect);
    if (clientId != -1)
    {
        EndMessage(clientId, kGameMsgUnreliable, 0);
        return;
    }
    if (!m_clients.empty())
        EndMessage(-1, kGameMsgUnreliable, 0);
    UNGUARD;
}

void cQVServer::ClientDisconnected(int clientId)
{
    GUARD("cQVServer::ClientDisconnected");
    // The base class runs first, and also for a connection that has no record here.
    cNetServer::ClientDisconnected(clientId);
    auto it = m_clients.find(clientId);
    if (it == m_clients.end())
        return;
    ClientInfo& info = it->second;
    if (info.m_bJoinLogged)
        LogPrintf(LOG_SERVER, "player '%s' left: %s\n", info.m_name,
                  info.m_leaveReason ? info.m_leaveReason : "connection lost");
    // Entity slot 0 is valid; a negative number means no body.
    if (info.m_playerEntity >= 0)
    {
        if (cObjEntity* entity = GetEntity(info.m_playerEntity))
            RemoveEntity2(entity, 1);
        info.m_playerEntity = -1;
    }
    // The text and the three flags are copied out now because info dies with the erase below.
    char text[128];
    snprintf(text, sizeof text, "Player '%s' has quit", info.m_name);
    const bool spawned = info.m_viewMode != 2;
    const bool named = info.m_name[0] != 0;
    // Only a connection an accepted authentication counted is a player to take off the count: a
    // refused one, a scanner and a bot never were.
    const bool counted = info.m_bCounted != 0;
    // Erased before the server information is rebuilt, because GetCountedPlayers walks this map: a
    // leaving bot lowers the count through the erase, a player through m_joinedCount.
    m_clients.erase(it);
    SendPartInfo(clientId);
    // The count must not fall below 0: as a byte in the server information, -1 would read as 255.
    if (counted && m_joinedCount > 0)
        --m_joinedCount;
    SetServerInfo(m_mapName, GetServerGameRulesType());
    if (spawned && named)
        SendTextMessage(text, 0, -1);
    UNGUARD;
}
