// cQVServer: its life, states, errors, the restriction block, the message streams and the
// entity tables. The frame is in QVServerFrame.cpp, joining and leaving in QVServerJoin.cpp, the
// dispatcher in QVServerDispatch.cpp.
#include "game/server/QVServer.h"

#include "entity/ObjEntity.h"
#include "foundation/console/Console.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/io/CmdLine.h"
#include "foundation/script/Lua4Compat.h"
#include "game/World.h"
#include "game/WorldLists.h"
#include "objects/ai/ObjTeam.h"
#include "objects/level/GameRules.h"
#include "physics/PhysConfig.h"
#include "physics/PhysManager.h"
#include "platform/Time.h"
#include "world/bsp/BspTree.h"
#include "world/path/PathGrid.h"

#include <cstring>

// Runs a game server from construction through listening to teardown, and carries messages and
// entities between the game and its clients. The constructor builds the script, physics and game
// rules; starting to listen first ends any session in progress, then opens the network side and
// moves the state on. Outgoing messages are built in one shared stream, so each must be started,
// written and ended before the next begins, while an incoming one is read from a buffer the server
// holds until another arrives. Entity calls wrap those of cObjManager: adding links the entity to
// physics and world afterwards, removing undoes those links beforehand.
extern "C"
{
#include <lua.h>
}

cQVServer::cQVServer()
{
    GUARD("cQVServer::cQVServer");
    InstallWorldEntityServer();
    m_modelNames = static_cast<char(*)[512]>(SMALLOC(sizeof(tWorldModelName) * kMaxWorldModels));
    // Zeroed memory makes every name an empty string until one is written.
    memset(m_modelNames, 0, sizeof(tWorldModelName) * kMaxWorldModels);

    OpenEntityScript(m_script, this, s_CreateEntity, s_SetEntityProperty, s_LuaError);
    RegisterConsoleEntries();

    m_physManager = SNEW cPhysManager(400, 400);
    // Both pointers name the same object, so the destructor deletes it once and clears both.
    m_physWorld = m_physManager;
    WorldInit(400);
    WorldSetParam("gravity", "9.81f");
    SvSoundinit();
    m_gameRules = SNEW cObjGameRules;
    SetError(SERVER_ERROR_NONE);
    WorldAllowMapReset(1);
    // A search result of 0 counts as found, hence the comparison with >= 0; without a command line
    // the server is not dedicated.
    m_bDedicated = g_cmdLine && g_cmdLine->Search("-dedicated", 0) >= 0 ? 1 : 0;
    InstallMessageHandlers();
    UNGUARD;
}

// The order matters: the entities go while the physics manager they were linked to still exists,
// and the manager itself follows. Pointers are cleared after each release, so later steps that
// test them see nothing left.
cQVServer::~cQVServer()
{
    GUARD("cQVServer::~cQVServer");
    if (m_gameRules)
        SDELETE(m_gameRules);
    m_gameRules = nullptr;
    DeleteAllObjects();
    if (m_physManager)
    {
        m_physManager->Clean();
        WorldRelease();
        SDELETE(m_physManager);
    }
    m_physManager = nullptr;
    m_physWorld = nullptr;
    // The last message taken by ReceiveMessage is still owned here, since that method frees a
    // buffer only when another one replaces it.
    if (m_heldMessage)
        SFREE(m_heldMessage);
    m_heldMessage = nullptr;
    // The console entries were registered with this object's address, so they have to be gone
    // before it is.
    RemoveConsoleEntries();
    CloseEntityScript(m_script);
    SvSoundinit();
    if (m_modelNames)
        SFREE(m_modelNames);
    m_modelNames = nullptr;
    m_clients.clear();
    UNGUARD;
}

// Each entry carries this server as its argument, and the list of parameter types ends with -1:
// srvTeleportPlayer, for example, takes three floats. An entry added here also needs its line in
// RemoveConsoleEntries, or the console keeps a pointer to a deleted server.
void cQVServer::RegisterConsoleEntries()
{
    GUARD("cQVServer::RegisterConsoleEntries");
    if (!g_console)
        return;
    g_console->AddFunctionV2("srvAddBot", s_AddBot, this, -1);
    g_console->AddFunctionV2("srvAddTangoBot", s_AddTangoBot, this, -1);
    g_console->AddFunctionV2("srvAddSopBot", s_AddSopBot, this, -1);
    g_console->AddFunctionV2("srvSetBotSkill", s_SetBotSkill, this, CONSOLE_FLOAT, -1);
    g_console->AddFunctionV2("srvKickClient", s_KillClient, this, CONSOLE_STRING, -1);
    // The developer's commands (cheats among them) exist only with the developer switch.
    if (!cConsoleEntries::IsDeveloper())
        return;
    g_console->AddFunctionHiddenV2("srvInfo", s_DumpServerInfo, this, -1);
    g_console->AddFunctionHiddenV2("srvStart", s_StartServer, this, -1);
    g_console->AddFunctionHiddenV2("srvStop", s_StopServer, this, -1);
    g_console->AddFunctionHiddenV2("srvStartGame", s_StartGame, this, CONSOLE_STRING, -1);
    g_console->AddFunctionHiddenV2("srvStopGame", s_StopGame, this, -1);
    g_console->AddFunctionHiddenV2("srvDumpEntities", s_DumpEntities, this, -1);
    g_console->AddFunctionHiddenV2("srvDumpTempEntities", s_DumpTempEntities, this, -1);
    g_console->AddFunctionHiddenV2("srvTeleportPlayer", s_Teleport, this, CONSOLE_FLOAT,
                                   CONSOLE_FLOAT, CONSOLE_FLOAT, -1);
    g_console->AddFunctionHiddenV2("srvDumpAiPos", s_DumpAIPos, this, -1);
    g_console->AddFunctionHiddenV2("GiveAll", s_GiveAll, this, -1);
    g_console->AddFunctionHiddenV2("GiveAmmo", s_GiveAmmo, this, -1);
    g_console->AddFunctionHiddenV2("WinLevel", s_WinGame, this, -1);
    UNGUARD;
}

// Goes through the developer commands as well without asking for the developer switch, so the
// removal does not depend on the switch still being what it was at registration. Each entry is
// named by its text and its callback, which must match the pair given when it was added.
void cQVServer::RemoveConsoleEntries()
{
    GUARD("cQVServer::RemoveConsoleEntries");
    if (!g_console)
        return;
    g_console->RemoveFunction("srvAddBot", s_AddBot);
    g_console->RemoveFunction("srvAddTangoBot", s_AddTangoBot);
    g_console->RemoveFunction("srvAddSopBot", s_AddSopBot);
    g_console->RemoveFunction("srvSetBotSkill", s_SetBotSkill);
    g_console->RemoveFunction("srvKickClient", s_KillClient);
    g_console->RemoveFunction("srvInfo", s_DumpServerInfo);
    g_console->RemoveFunction("srvStart", s_StartServer);
    g_console->RemoveFunction("srvStop", s_StopServer);
    g_console->RemoveFunction("srvStartGame", s_StartGame);
    g_console->RemoveFunction("srvStopGame", s_StopGame);
    g_console->RemoveFunction("srvDumpEntities", s_DumpEntities);
    g_console->RemoveFunction("srvDumpTempEntities", s_DumpTempEntities);
    g_console->RemoveFunction("srvTeleportPlayer", s_Teleport);
    g_console->RemoveFunction("srvDumpAiPos", s_DumpAIPos);
    g_console->RemoveFunction("GiveAll", s_GiveAll);
    g_console->RemoveFunction("GiveAmmo", s_GiveAmmo);
    g_console->RemoveFunction("WinLevel", s_WinGame);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Starting and stopping.

int cQVServer::StartListen(int maxPlayers, const char* password, int flags)
{
    GUARD("cQVServer::StartListen");
    // Ends the old session before the new limits and password are stored, and leaves the state at
    // Server_NotStarted whatever it was.
    StopServer();
    m_joinedCount = 0;
    m_maxPlayers = maxPlayers;
    // Null and an empty string both mean an open server. The digest is wiped along with the text,
    // so nothing of an earlier session's password stays behind.
    if (!password || !password[0])
    {
        memset(m_password, 0, sizeof m_password);
        memset(m_passwordDigest, 0, sizeof m_passwordDigest);
        m_bPassword = 0;
    }
    else
    {
        // The text is kept to 64 characters; the digest is of the whole text given, as the
        // client takes it, so a longer password still matches.
        snprintf(m_password, sizeof m_password, "%s", password);
        PasswordDigest(password, m_passwordDigest);
        m_bPassword = 1;
    }
    // Bit 0 is set whenever there is a password, whatever the caller passed, and the mask keeps
    // the flags to one byte: 0x104 with a password becomes 0x05.
    m_serverFlags = (flags | (m_bPassword ? 1 : 0)) & 0xFF;
    // A failure here returns with the state still at Server_NotStarted, though the password, flags
    // and player limit already hold the new values.
    if (!Create(0, m_listenPort, maxPlayers) || !GetDriver())
    {
        SetError(SERVER_ERROR_CREATE);
        return 0;
    }
    // The driver listens from the first look for new clients on.
    CheckNewClients();
    ClearRestrictions();
    SetServerInfo("none", 255);
    SetError(SERVER_ERROR_NONE);
    SetState(Server_Listening);
    return 1;
    UNGUARD;
}

int cQVServer::StopServer()
{
    GUARD("cQVServer::StopServer");
    // From here down to the state test everything runs on each call, even for a server that never
    // started; the clients, the network and the entities are torn down only when one did.
    WorldAllowMapReset(1);
    for (int i = 0; i < 3; ++i)
        SendDisconnectMsg(-1);
    // Selects the server's link set for the removals below; it stays selected on return.
    SetBspSide(1);
    if (m_state != Server_NotStarted)
    {
        // Takes the first record afresh each turn instead of iterating, because KillClient may
        // change the table. Every turn has to shrink it, so a client that KillClient reports as
        // not removed is erased directly; without that the loop would not end.
        while (!m_clients.empty())
        {
            const int id = m_clients.begin()->first;
            m_clients.begin()->second.m_leaveReason = "the server stopped";
            if (!KillClient(id))
                m_clients.erase(id);
        }
        ShutdownServer();
        DeleteAllObjects();
        SetState(Server_NotStarted);
    }
    return 1;
    UNGUARD;
}

// Remembers one step only: setting the same state twice makes the previous state equal to the
// current one.
void cQVServer::SetState(int state)
{
    m_prevState = m_state;
    m_state = state;
}

const char* cQVServer::GetServerStateDesc(int state)
{
    switch (state)
    {
    case Server_NotStarted:
        return "Server_NotStarted";
    case Server_Listening:
        return "Server_Listening";
    case Server_GameStarted:
        return "Server_GameStarted";
    default:
        return "UnknownClientState";
    }
}

// DumpServerInfo passes -1 for a client without a server record, which ends in the default text.
const char* cQVServer::GetClientStateDesc(int state)
{
    switch (state)
    {
    case ClientInfo_Joining:
        return "ClientInfo_Joining";
    case ClientInfo_Authenticated:
        return "ClientInfo_Authenticated";
    case ClientInfo_GameStarting:
        return "ClientInfo_GameStarting";
    case ClientInfo_GameStarted:
        return "ClientInfo_GameStarted";
    default:
        return "UnknownClientState";
    }
}

// Stores the code and returns its text, so a caller can set and report an error in one call. An
// unlisted code is stored as it is and reads "Unknown error".
const char* cQVServer::SetError(int code)
{
    m_lastError = code;
    return GetErrorMessage(code);
}

const char* cQVServer::GetErrorMessage(int code)
{
    switch (code)
    {
    case SERVER_ERROR_NONE:
        return "No error";
    case SERVER_ERROR_MAP:
        return "Unable to load map";
    case SERVER_ERROR_CREATE:
        return "Unable to create server";
    default:
        return "Unknown error";
    }
}

// Copies the whole block with no length to check, so the caller must supply at least sizeof
// m_restrictions bytes. Null leaves the present restrictions in place.
void cQVServer::SetRestrictions(const uint8_t* block)
{
    if (block)
        memcpy(m_restrictions, block, sizeof m_restrictions);
}

// The caller's buffer needs room for the whole block; null is ignored.
void cQVServer::GetRestrictions(uint8_t* block) const
{
    if (block)
        memcpy(block, m_restrictions, sizeof m_restrictions);
}

void cQVServer::ClearRestrictions()
{
    memset(m_restrictions, 0, sizeof m_restrictions);
}

// 255 means there are no rules, the same value StartListen gives to SetServerInfo before a game is
// chosen.
int cQVServer::GetServerGameRulesType() const
{
    return m_gameRules ? m_gameRules->GetGameType() : 255;
}

// ---------------------------------------------------------------------------------------------
// Messages.

void cQVServer::StartMessage(int sizeLimit)
{
    // Zero or less sets no new limit, which is how SendBytesAt starts a message.
    if (sizeLimit > 0)
        m_message.SetLimit(sizeLimit);
    m_message.Empty();
}

// Queues the built message for one client, or for all of them when clientId is -1. Returns 0 for a
// bad size, an unknown client or a single client skipped as still joining; a broadcast returns 1
// even if no client took it. The stream is not emptied, so the same message can be ended again for
// another client.
int cQVServer::EndMessage(int clientId, int mode, int onlyPastJoining)
{
    GUARD("cQVServer::EndMessage");
    const int size = m_message.GetLength();
    // The size must stay below the limit, so a message of exactly kGameMsgSizeLimit bytes is
    // refused. An empty broadcast is reported as an error here, while an empty message to one
    // client just returns 0 further down.
    if (size >= kGameMsgSizeLimit || (clientId == -1 && size <= 0))
    {
        LogPrintf(LOG_SERVER, "Server::EndMessage Invalid stream size %d. Must be at most %d\n",
                  size, kGameMsgSizeLimit);
        CountGameMsgRefused(GAME_SIDE_SERVER, GAME_REFUSED_OVERSIZE);
        ASSERT(size > 0 && size < kGameMsgSizeLimit);
        return 0;
    }
    if (size <= 0)
        return 0;
    const uint8_t* bytes = m_message.GetBuffer();
    if (clientId != -1)
    {
        // A client is reachable only when both the server's table and the network's list know it.
        ClientInfo* info = GetClientInfo(clientId);
        cNetClientInfo* record = GetClientById(clientId);
        if (!info || !record || (onlyPastJoining && info->m_state == ClientInfo_Joining))
            return 0;
        record->m_segments.SendCustomSegment(bytes, size, mode);
        ++m_queuedMessages;
        return 1;
    }
    // Both lists run by ascending id: the network's record of each is met walking along.
    const int count = GetClientCount();
    // n only moves forward, so a broadcast is a single pass over both lists. With server ids 3 and
    // 7 and network ids 3, 5 and 7, n stays at 0 for id 3, then steps over 3 and 5 to reach 2 for
    // id 7. An id the network lacks stops n at the next higher one and sends nothing.
    int n = 0;
    for (auto& [id, info] : m_clients)
    {
        if (onlyPastJoining && info.m_state == ClientInfo_Joining)
            continue;
        while (n < count && GetClientId(n) < id)
            ++n;
        if (n < count && GetClientId(n) == id)
        {
            GetClientByIndex(n)->m_segments.SendCustomSegment(bytes, size, mode);
            ++m_queuedMessages;
        }
    }
    return 1;
    UNGUARD;
}

// Does the work of EndMessage for a caller that already walks the clients by index, saving both
// lookups by id. The info must belong to the client at that index; nothing here compares the two.
int cQVServer::EndMessageAt(int clientIndex, ClientInfo* info, int mode, int onlyPastJoining)
{
    return SendBytesAt(clientIndex, info, m_message.GetBuffer(), m_message.GetLength(), mode,
                       onlyPastJoining);
}

int cQVServer::SendBytesAt(int clientIndex, ClientInfo* info, const uint8_t* bytes, int size,
                           int mode, int onlyPastJoining)
{
    GUARD("cQVServer::SendBytesAt");
    cNetClientInfo* record = GetClientByIndex(clientIndex);
    // Anything unusual (a bad length, a record missing) takes the whole path with its reports.
    if (size <= 0 || size >= kGameMsgSizeLimit || !record || !info)
    {
        // EndMessage sends what is in m_message, so bytes from another buffer are copied there
        // first, replacing any message being built. The pointer test keeps the stream from being
        // emptied when the bytes are its own.
        if (bytes != m_message.GetBuffer())
        {
            StartMessage(0);
            m_message.Write(bytes, size);
        }
        return EndMessage(GetClientId(clientIndex), mode, onlyPastJoining);
    }
    if (onlyPastJoining && info->m_state == ClientInfo_Joining)
        return 0;
    record->m_segments.SendCustomSegment(bytes, size, mode);
    ++m_queuedMessages;
    return 1;
    UNGUARD;
}

// Takes the client's next waiting message and sets the shared reader on it. Returns 0 when the
// client is unknown or has nothing waiting, and the message taken before then stays in place.
int cQVServer::ReceiveMessage(int clientId)
{
    GUARD("cQVServer::ReceiveMessage");
    cNetClientInfo* record = GetClientById(clientId);
    if (!record)
        return 0;
    int length = 0;
    uint8_t* message = record->m_segments.ReadCustomMessage(&length);
    if (!message)
        return 0;
    // The new buffer is now the server's to free. It is held until the next message or the
    // destructor, so anything that points into the previous message is dead from here on.
    if (m_heldMessage)
        SFREE(m_heldMessage);
    m_heldMessage = message;
    m_receive.Empty();
    m_receive.SetBuf(message, length);
    m_reader.Attach();
    return 1;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Clients.

int cQVServer::GetClientIndex(int clientId)
{
    // Searches the network's list from the start; the index fits EndMessageAt and SendBytesAt, and
    // holds only while that list does not change. -1 means the id is not in it.
    for (int n = 0, count = GetClientCount(); n < count; ++n)
        if (GetClientId(n) == clientId)
            return n;
    return -1;
}

int cQVServer::DumpServerInfo()
{
    GUARD("cQVServer::DumpServerInfo");
    static const char kDashes[] = "---------------------------------------\n";
    static const char kLongDashes[] =
        "--------------------------------------------------------------------\n";
    LogPrintf(LOG_SERVER, "Server Information\n");
    LogPrintf(LOG_SERVER, kDashes);
    LogPrintf(LOG_SERVER, "%d Clients connected. Server state is %s.\n", GetClientCount(),
              GetServerStateDesc(m_state));
    if (m_state == Server_GameStarted)
        LogPrintf(LOG_SERVER, "Current game name: %s, Current map: %s\n", m_gameName, m_mapName);
    LogPrintf(LOG_SERVER, "%d entities and %d temporary entities created on server.\n", m_nEntities,
              m_nTempEntities);
    LogPrintf(LOG_SERVER, kDashes);
    LogPrintf(LOG_SERVER, "ClientId Host       Address          ClientState               User\n");
    LogPrintf(LOG_SERVER, kLongDashes);
    for (int n = 0, count = GetClientCount(); n < count; ++n)
    {
        const int id = GetClientId(n);
        cNetClientInfo* record = GetClientById(id);
        // The ids come from the network's list, so a client may appear that has no server record
        // yet; it prints with an unknown state and an empty name.
        const ClientInfo* info = GetClientInfo(id);
        char host[128];
        char address[16];
        record->GetRemoteName(host);
        record->GetRemoteIp(address);
        LogPrintf(LOG_SERVER, "%08d %-10s %s:%d %-20s %s\n", id, host, address,
                  record->GetRemotePort(), GetClientStateDesc(info ? info->m_state : -1),
                  info ? info->m_name : "");
    }
    LogPrintf(LOG_SERVER, kLongDashes);
    DumpGameMsgCounters(GAME_SIDE_SERVER, LOG_SERVER);
    return 1;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The entity tables.

void cQVServer::LinkEntity(cObjEntity* entity)
{
    GUARD("cQVServer::LinkEntity");
    if (!entity)
        return;
    if (m_physManager)
        entity->LinkWithPhysics(m_physManager);
    // With no world loaded the entity is linked to the physics alone and m_nWorldRef is left as it
    // was.
    if (g_world)
    {
        // The server's own link set, whoever runs at the moment.
        const int side = GetBspSide();
        SetBspSide(1);
        g_world->UpdateEntity(entity);
        SetBspSide(side);
        // Records which world the entity was linked into. UnlinkServerEntity compares this with
        // the current count, so an entity left from another level is not cleared from a tree it
        // was never in.
        entity->m_nWorldRef = GetWorldRefCount();
    }
    UNGUARD;
}

// The slot comes from cObjManager; a negative one means the entity was not added, and then it is
// neither linked nor are any snapshot records touched.
int cQVServer::AddEntity(cObjEntity* entity)
{
    GUARD("cQVServer::AddEntity");
    const int slot = cObjManager::AddEntity(entity);
    if (slot >= 0)
    {
        LinkEntity(entity);
        // A reused slot goes out whole, class and all: its records hold what was sent of the
        // entity before, and a new one with the same model (every bot of a skin) was diffed
        // against them, so a client that had removed the old one made a bare entity without a
        // model, which drew nothing and refused the body's bones every frame.
        static_assert(cObjManager::kSlots <= kSnapshotRecordSlots);
        for (auto& [id, info] : m_clients)
            ResetSnapRecord(info.m_entityRecords[slot]);
    }
    return slot;
    UNGUARD;
}

int cQVServer::AddTempEntity(cObjEntity* entity)
{
    GUARD("cQVServer::AddTempEntity");
    const int slot = cObjManager::AddTempEntity(entity);
    // Unlike AddEntity, this resets no client's snapshot records; only the links are made.
    if (slot >= 0)
        LinkEntity(entity);
    return slot;
    UNGUARD;
}

namespace
{
// Unlinks an entity of the current level from the leaves and the path grid, and from the
// physics; the server's side of a removal.
void UnlinkServerEntity(cObjEntity* entity, int release)
{
    if (g_world && entity->m_nWorldRef == GetWorldRefCount())
    {
        const int side = GetBspSide();
        SetBspSide(1);
        g_world->ClearEntity(entity);
        SetBspSide(side);
        entity->ReleaseNodes();
        // Marks the entity as linked to no world, so a second removal skips the tree.
        entity->m_nWorldRef = -1;
    }
    // Stands outside the test because the physics link does not depend on the world: it is undone
    // for an entity of an earlier level too.
    entity->UnlinkWithPhysics(release);
}
} // namespace

// The links are undone before cObjManager gets the entity, and the pointer is not used after that
// call. Null returns 0.
int cQVServer::RemoveEntity2(cObjEntity* entity, int release)
{
    GUARD("cQVServer::RemoveEntity2");
    if (!entity)
        return 0;
    UnlinkServerEntity(entity, release);
    return cObjManager::RemoveEntity2(entity, release);
    UNGUARD;
}

int cQVServer::RemoveTempEntity2(cObjEntity* entity, int release)
{
    GUARD("cQVServer::RemoveTempEntity2");
    if (!entity)
        return 0;
    UnlinkServerEntity(entity, release);
    return cObjManager::RemoveTempEntity2(entity, release);
    UNGUARD;
}

void cQVServer::DeleteAllObjects()
{
    GUARD("cQVServer::DeleteAllObjects");
    // The team is released apart from the other entities and ahead of them. Clearing the pointer
    // lets this run again, as it does when StopServer is followed by the destructor.
    if (m_team)
    {
        m_team->InternalRelease();
        SDELETE(m_team);
    }
    m_team = nullptr;
    cObjManager::DeleteAllObjects();
    UNGUARD;
}
