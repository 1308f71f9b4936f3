// cQVClient: its life, console entries, states and errors, the entity tables, the player list,
// the server search and the resets. The frame is in QVClientFrame.cpp, joining and leaving in
// QVClientJoin.cpp, the dispatcher in QVClientDispatch.cpp.
#include "game/client/QVClient.h"

#include "entity/ObjEntity.h"
#include "foundation/console/Console.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/script/Lua4Compat.h"
#include "game/World.h"
#include "platform/Time.h"
#include "platform/net/Socket.h"
#include "world/bsp/BspTree.h"

#include <algorithm>
#include <cstring>

// The Lua header is plain C. Without C linkage its functions would get C++ names and fail to link.
extern "C"
{
#include <lua.h>
}

// Starts null, and neither the constructor nor the destructor below touches it, so creating a
// client does not by itself make it reachable here.
cQVClient* g_client = nullptr;
tWorldModelName g_clientModelNames[kMaxWorldModels];
int g_clientModelCount = 0;

// The console is given the addresses of these six values, so an edit there takes effect directly.
// They live outside the client: ResetClientStates leaves them alone, and they outlast one client
// and carry over to the next.
float g_obsMoveSpeed = 5.0f;
float g_obsStrafeSpeed = 5.0f;
float g_obsPitchSpeed = 50.0f;
float g_obsYawSpeed = 50.0f;
float g_obsMouseSpeed = 0.25f;
float g_obsRunFactor = 2.0f;

// Brings up a disconnected client with no id and no view model. Members that a later step reads
// are set before that step, and the error is cleared last, so no code set on the way remains.
cQVClient::cQVClient()
{
    GUARD("cQVClient::cQVClient");
    // This is raw zeroed memory, not a constructed object, so tGameStartData has to stay a plain
    // struct. The client owns the block and the destructor gives it back with SFREE.
    m_gameStart = static_cast<tGameStartData*>(SMALLOC(sizeof(tGameStartData)));
    memset(m_gameStart, 0, sizeof *m_gameStart);
    m_state = m_prevState = Client_Disconnected;
    m_clientId = -1;
    m_connectTick = m_authTick = 0xFFFFFFFFu;
    m_bServerInfo = 0;
    m_playerName[0] = 0;
    // The wait in SearchServers goes through this pointer, so it can be replaced. The argument is
    // in milliseconds.
    m_sleep = Sleep;
    InstallMessageHandlers();
    RegisterConsoleEntries();
    // ResetClientStates releases any view model that is not null, so the pointer must be null
    // before that call.
    m_viewModel = nullptr;
    ResetClientStates();
    // The script gets this client as its context along with the two static callbacks, so it must
    // be closed before the client is gone; the destructor does that.
    OpenEntityScript(m_script, this, s_CreateEntity, s_SetEntityProperty, nullptr);
    ClSoundInit();
    ResetMenuBools();
    ClearRestrictions();
    m_bPaused = 0;
    m_rulesType = 0xFF;
    ClearClientScript();
    SetError(CLIENT_ERROR_NONE);
    UNGUARD;
}

// Undoes the constructor's set-up and frees what the client has gathered since. Pointers are set
// to null after their release, so nothing that runs later can release them twice.
cQVClient::~cQVClient()
{
    GUARD("cQVClient::~cQVClient");
    // The overlay never outlives the client whose level made it.
    ClearClientScript();
    // The records hold their info blocks by plain pointer, and destroying the list alone would not
    // free them.
    ClearFoundServersList();
    if (m_viewModel)
        m_viewModel->Release();
    m_viewModel = nullptr;
    // The console functions were registered with this client as their argument. They have to go
    // before the object does, or typing cliInfo later would call into freed memory.
    RemoveConsoleEntries();
    CloseEntityScript(m_script);
    if (m_incoming)
        SFREE(m_incoming);
    m_incoming = nullptr;
    ClSoundReleaseAll();
    if (m_gameStart)
        SFREE(m_gameStart);
    m_gameStart = nullptr;
    UNGUARD;
}

// Without a console nothing is registered and the client still works. Each name added here needs
// its counterpart in RemoveConsoleEntries.
void cQVClient::RegisterConsoleEntries()
{
    GUARD("cQVClient::RegisterConsoleEntries");
    if (!g_console)
        return;
    g_console->AddVariableHidden("obsMoveSpeed", &g_obsMoveSpeed, CONSOLE_FLOAT);
    g_console->AddVariableHidden("obsStrafeSpeed", &g_obsStrafeSpeed, CONSOLE_FLOAT);
    g_console->AddVariableHidden("obsPitchSpeed", &g_obsPitchSpeed, CONSOLE_FLOAT);
    g_console->AddVariableHidden("obsYawSpeed", &g_obsYawSpeed, CONSOLE_FLOAT);
    g_console->AddVariableHidden("obsMouseSpeed", &g_obsMouseSpeed, CONSOLE_FLOAT);
    g_console->AddVariableHidden("obsRunFactor", &g_obsRunFactor, CONSOLE_FLOAT);
    // The list of argument types ends with -1. An entry that lists CONSOLE_STRING, such as
    // cliJoin, has a handler that takes the text after the client pointer, so the list and the
    // handler's parameters have to change together.
    g_console->AddFunctionHiddenV2("cliInfo", s_DumpClientInfo, this, -1);
    g_console->AddFunctionHiddenV2("cliSearchServers", s_SearchServers, this, -1);
    g_console->AddFunctionHiddenV2("cliDisconnect", s_Disconnect, this, -1);
    g_console->AddFunctionHiddenV2("cliJoin", s_Join, this, CONSOLE_STRING, -1);
    g_console->AddFunctionHiddenV2("cliChat", s_Chat, this, CONSOLE_STRING, -1);
    g_console->AddFunctionHiddenV2("cliDumpEntities", s_DumpEntities, this, -1);
    g_console->AddFunctionHiddenV2("cliDumpTempEntities", s_DumpTempEntities, this, -1);
    g_console->AddFunctionHiddenV2("cliPlayRecord", s_PlayRecord, this, CONSOLE_STRING, -1);
    g_console->AddFunctionHiddenV2("cliRecord", s_RecordToFile, this, CONSOLE_STRING, -1);
    g_console->AddFunctionHiddenV2("cliDumpPlayerStats", s_DumpPlayerStats, this, -1);
    UNGUARD;
}

// Variables are removed by name alone, functions by name and handler, so both must be the same as
// at registration.
void cQVClient::RemoveConsoleEntries()
{
    GUARD("cQVClient::RemoveConsoleEntries");
    if (!g_console)
        return;
    for (const char* name : {"obsMoveSpeed", "obsStrafeSpeed", "obsPitchSpeed", "obsYawSpeed",
                             "obsMouseSpeed", "obsRunFactor"})
        g_console->RemoveVariable(name);
    g_console->RemoveFunction("cliInfo", s_DumpClientInfo);
    g_console->RemoveFunction("cliSearchServers", s_SearchServers);
    g_console->RemoveFunction("cliDisconnect", s_Disconnect);
    g_console->RemoveFunction("cliJoin", s_Join);
    g_console->RemoveFunction("cliChat", s_Chat);
    g_console->RemoveFunction("cliDumpEntities", s_DumpEntities);
    g_console->RemoveFunction("cliDumpTempEntities", s_DumpTempEntities);
    g_console->RemoveFunction("cliPlayRecord", s_PlayRecord);
    g_console->RemoveFunction("cliRecord", s_RecordToFile);
    g_console->RemoveFunction("cliDumpPlayerStats", s_DumpPlayerStats);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// States and errors.

void cQVClient::SetState(int state)
{
    // The old state is saved before it is overwritten. Only one step back is remembered: setting
    // Client_GameStarted twice leaves it in both members.
    m_prevState = m_state;
    m_state = state;
}

// The result is a string literal: nobody frees it, and it is never null, so it can go straight
// into a %s even for a value outside the list.
const char* cQVClient::GetStateDescOf(int state)
{
    switch (state)
    {
    case Client_Joining:
        return "Client_Joining";
    case Client_WaitForGameToStart:
        return "Client_WaitForGameToStart";
    case Client_StartingGame:
        return "Client_StartingGame";
    case Client_GameStarted:
        return "Client_GameStarted";
    case Client_Disconnected:
        return "Client_Disconnected";
    case Client_ConnectFailed:
        return "Client_ConnectFailed";
    case Client_AuthFailed:
        return "Client_AuthFailed";
    default:
        return "Client_UnknownState";
    }
}

// Stores the code and returns its text in one call. A code outside the list is stored as it is and
// only its text falls back to the default.
const char* cQVClient::SetError(int code)
{
    m_error = code;
    return GetErrorMessage(code);
}

// The text for CLIENT_ERROR_UNKNOWN and the one for an unlisted code differ only in the capital E,
// which tells the two cases apart in a log.
const char* cQVClient::GetErrorMessage(int code)
{
    switch (code)
    {
    case CLIENT_ERROR_NONE:
        return "No error";
    case CLIENT_ERROR_DISCONNECTED:
        return "Disconnected";
    case CLIENT_ERROR_AUTH:
        return "Authentication Failed";
    case CLIENT_ERROR_CONNECT:
        return "Connect Failed";
    case CLIENT_ERROR_MAP:
        return "Unable to load map";
    case CLIENT_ERROR_UNKNOWN:
        return "Unknown Error";
    case CLIENT_ERROR_VERSION:
        return "Invalid Protocol Version";
    case CLIENT_ERROR_MISMATCH:
        return "Client\\Server data mismatch";
    case CLIENT_ERROR_NO_SUCH_HOST:
        return "Unknown server name";
    default:
        return "Unknown error";
    }
}

// ---------------------------------------------------------------------------------------------
// The entity tables.

void cQVClient::LinkEntity(cObjEntity* entity)
{
    GUARD("cQVClient::LinkEntity");
    if (!entity || !g_world)
        return;
    // Stamps the entity with the current world count, which UnlinkClientEntity compares before it
    // touches the world. Without a world the return above leaves the old stamp.
    entity->m_nWorldRef = GetWorldRefCount();
    // The client's own link set, whoever runs at the moment.
    const int side = GetBspSide();
    SetBspSide(0);
    g_world->UpdateEntity(entity);
    SetBspSide(side);
    UNGUARD;
}

// The base class picks the slot. A negative slot means it did not take the entity, which is then
// not linked, so a refused entity leaves no links in the world.
int cQVClient::AddEntity(cObjEntity* entity)
{
    GUARD("cQVClient::AddEntity");
    const int slot = cObjManager::AddEntity(entity);
    if (slot >= 0)
        LinkEntity(entity);
    return slot;
    UNGUARD;
}

// Same steps as AddEntity for the table of temporary entities; RemoveTempEntity2 is its
// counterpart.
int cQVClient::AddTempEntity(cObjEntity* entity)
{
    GUARD("cQVClient::AddTempEntity");
    const int slot = cObjManager::AddTempEntity(entity);
    if (slot >= 0)
        LinkEntity(entity);
    return slot;
    UNGUARD;
}

namespace
{
// Shared first half of both removals. World links are undone only when the entity's stamp equals
// the current count: an entity linked at count 4 and removed at count 5 was linked into an earlier
// world, so the present one is not asked to clear it. The physics unlink runs in both cases.
void UnlinkClientEntity(cObjEntity* entity, int release)
{
    SetBspSide(0);
    if (!entity)
        return;
    if (g_world && entity->m_nWorldRef == GetWorldRefCount())
    {
        entity->LightsClear();
        g_world->ClearEntity(entity);
        // Marks the entity as not linked, so a second pass does not clear it from the world again.
        entity->m_nWorldRef = -1;
    }
    entity->UnlinkWithPhysics(release);
}
} // namespace

// The links are undone first, while the entity is certain to exist; the base removal gets the
// release flag and may end its life. A null entity gives 0.
int cQVClient::RemoveEntity2(cObjEntity* entity, int release)
{
    GUARD("cQVClient::RemoveEntity2");
    UnlinkClientEntity(entity, release);
    return entity ? cObjManager::RemoveEntity2(entity, release) : 0;
    UNGUARD;
}

// Keeps the order of RemoveEntity2, unlinking before the table lets go, and also returns 0 for
// null.
int cQVClient::RemoveTempEntity2(cObjEntity* entity, int release)
{
    GUARD("cQVClient::RemoveTempEntity2");
    UnlinkClientEntity(entity, release);
    return entity ? cObjManager::RemoveTempEntity2(entity, release) : 0;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The player list.

tJoinedClient* cQVClient::FindJoinedClient(int clientId)
{
    // The result points into the list itself, so it must not be kept across an AddJoinedClient or
    // RemoveJoinedClient.
    for (tJoinedClient& record : m_players)
        if (record.m_clientId == clientId)
            return &record;
    return nullptr;
}

// The own player is the record whose id equals m_clientId. The starting id of -1 finds nothing,
// because AddJoinedClient takes ids from 1 up, so callers have to expect null.
const tJoinedClient* cQVClient::FindOwnRecord() const
{
    for (const tJoinedClient& record : m_players)
        if (record.m_clientId == m_clientId)
            return &record;
    return nullptr;
}

// Announcing a known id again changes nothing, not even the name. Ids below 1 are ignored.
void cQVClient::AddJoinedClient(int clientId, const char* name)
{
    if (clientId < 1 || FindJoinedClient(clientId))
        return;
    // No game holds more players: a server announcing more is refused, once a game in the log,
    // so it cannot grow the list (and the score table and lobby drawn from it) without end.
    if (m_players.size() >= size_t(kGameMaxPlayers))
    {
        if (!m_bPlayerListFullLogged)
        {
            m_bPlayerListFullLogged = 1;
            LogPrintf(LOG_CLIENT, "the server announced more than %d players: player %d refused\n",
                      kGameMaxPlayers, clientId);
        }
        return;
    }
    tJoinedClient record;
    // Scores, team and ready flag start at 0. Clearing bytes this way needs tJoinedClient to stay
    // a plain struct.
    memset(&record, 0, sizeof record);
    record.m_clientId = clientId;
    // A name that is too long is cut and still terminated; a null name becomes an empty one.
    snprintf(record.m_name, sizeof record.m_name, "%s", name ? name : "");
    m_players.push_back(record);
}

// Later records move down one place, so an index for GetJoinedClientInfo may mean another player
// afterwards: with ids 3, 5 and 8, removing 5 puts 8 at index 1.
void cQVClient::RemoveJoinedClient(int clientId)
{
    if (clientId < 1)
        return;
    for (auto it = m_players.begin(); it != m_players.end(); ++it)
        if (it->m_clientId == clientId)
        {
            // Erasing invalidates the iterator, so the loop must end here. AddJoinedClient refuses
            // duplicates, so no second match is left behind.
            m_players.erase(it);
            return;
        }
}

namespace
{
// Each output is optional and a null one is skipped. The name also needs a size above 0, which
// keeps nameSize - 1 from wrapping round to a huge size_t.
void CopyRecord(const tJoinedClient& record, int* score, int* teamAScore, int* teamTScore,
                int* kills, int* deaths, int* team, char* name, int nameSize, int* ready)
{
    if (score)
        *score = record.m_score;
    if (teamAScore)
        *teamAScore = record.m_teamAScore;
    if (teamTScore)
        *teamTScore = record.m_teamTScore;
    if (kills)
        *kills = record.m_kills;
    if (deaths)
        *deaths = record.m_deaths;
    if (team)
        *team = record.m_team;
    if (name && nameSize > 0)
    {
        // A plain bounded copy: the score table asks for every player's name each time it
        // opens, and printf's machinery was most of the read.
        const size_t n = strnlen(record.m_name, std::min(sizeof record.m_name, size_t(nameSize) - 1));
        // n is at most nameSize - 1, which leaves room for the terminator: a name of 10 characters
        // read with nameSize 8 is cut to 7, and the zero goes to name[7].
        memcpy(name, record.m_name, n);
        name[n] = '\0';
    }
    if (ready)
        *ready = record.m_ready;
}
} // namespace

// The index is a position in the list, from 0 to the count less one, and not a client id; the id
// comes back through clientId. Out of range, it returns 0 and writes nothing.
int cQVClient::GetJoinedClientInfo(int index, int* score, int* teamAScore, int* teamTScore,
                                   int* kills, int* deaths, int* team, int* clientId, char* name,
                                   int nameSize, int* ready) const
{
    if (index < 0 || index >= int(m_players.size()))
        return 0;
    const tJoinedClient& record = m_players[size_t(index)];
    CopyRecord(record, score, teamAScore, teamTScore, kills, deaths, team, name, nameSize, ready);
    if (clientId)
        *clientId = record.m_clientId;
    return 1;
}

// While the own record is not in the list this returns 0 and leaves the outputs untouched, so
// callers check the result or set their variables first.
int cQVClient::GetClientInfo(int* score, int* teamAScore, int* teamTScore, int* kills, int* deaths,
                             int* team, char* name, int nameSize, int* ready) const
{
    const tJoinedClient* record = FindOwnRecord();
    if (!record)
        return 0;
    CopyRecord(*record, score, teamAScore, teamTScore, kills, deaths, team, name, nameSize, ready);
    return 1;
}

// This getter and the six after it pass null for all outputs but one, and the place of out among
// the nulls selects the field. The compiler cannot notice a wrong place, since the number outputs
// are all int pointers. A result of 0 means out was not written.
int cQVClient::GetClientTeamAScore(int* out) const
{
    return GetClientInfo(nullptr, out, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
}

int cQVClient::GetClientTeamTScore(int* out) const
{
    return GetClientInfo(nullptr, nullptr, out, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
}

int cQVClient::GetClientScore(int* out) const
{
    return GetClientInfo(out, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
}

int cQVClient::GetClientKills(int* out) const
{
    return GetClientInfo(nullptr, nullptr, nullptr, out, nullptr, nullptr, nullptr, 0, nullptr);
}

int cQVClient::GetClientDeaths(int* out) const
{
    return GetClientInfo(nullptr, nullptr, nullptr, nullptr, out, nullptr, nullptr, 0, nullptr);
}

int cQVClient::GetClientTeam(int* out) const
{
    return GetClientInfo(nullptr, nullptr, nullptr, nullptr, nullptr, out, nullptr, 0, nullptr);
}

// The name is passed as null with size 0, so CopyRecord skips it and fills only the ready flag.
int cQVClient::GetClientReady(int* out) const
{
    return GetClientInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, out);
}

// ---------------------------------------------------------------------------------------------
// The server search.

int cQVClient::SearchServers()
{
    GUARD("cQVClient::SearchServers");
    // Without a driver there is nothing to ask: the list is emptied and the search still returns
    // 1. Only a failed request returns 0.
    cLanDriver* driver = GetDriver();
    if (driver)
    {
        if (!driver->RequestServerList(m_searchPort))
        {
            LogPrintf(LOG_CLIENT, "Server list request failed !\n");
            // What an earlier search found is not what this one would: nothing is listed.
            ClearFoundServersList();
            return 0;
        }
        // Gives the servers time to answer. With the default Sleep, 50 rounds of 3 ms block the
        // caller for at least 150 ms, and RxTx runs in every round so that network traffic is
        // handled meanwhile.
        for (int i = 0; i < 50; ++i)
        {
            m_sleep(3);
            RxTx();
        }
    }
    // The earlier results stay listed during the wait and are freed here, before the new ones are
    // added.
    ClearFoundServersList();
    if (driver)
    {
        tLanServerInfo record;
        // Each record is copied with its m_info pointer, and from then on the list is responsible
        // for freeing that block. The loop ends when the driver has no further record.
        while (driver->GetServerInfo(&record))
            m_foundServers.push_back(record);
    }
    return 1;
    UNGUARD;
}

// Copies the record but not the block behind m_info, which still belongs to the list. The caller
// must not free it, nor use it after the next search or clear.
int cQVClient::GetFoundServerInfo(int index, tLanServerInfo* out) const
{
    if (index < 0 || index >= int(m_foundServers.size()) || !out)
        return 0;
    *out = m_foundServers[size_t(index)];
    return 1;
}

void cQVClient::ClearFoundServersList()
{
    GUARD("cQVClient::ClearFoundServersList");
    for (tLanServerInfo& record : m_foundServers)
        if (record.m_info)
        {
            SFREE(record.m_info);
            record.m_info = nullptr;
        }
    // Dropping the records also drops their pointers, so the blocks have to be freed before this.
    m_foundServers.clear();
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Resets.

void cQVClient::ResetClientStates()
{
    GUARD("cQVClient::ResetClientStates");
    m_cameraPos.Set(0, 0, 0);
    m_viewAngles.Set(0, 0, 0);
    // Table slots start at 0, so -1 stands for no entity in both members.
    m_playerEntity = -1;
    m_viewEntity = -1;
    m_joinState = 2;
    m_health = 100;
    // The server forgets what it sent when a game (re)starts and sends only what differs from its
    // starting values: the copy starts again from the same values, or the last game's weapon and
    // magazines would stay on the head-up display.
    m_clientData = tClientData{};
    // This has to follow the assignment above, which replaces the whole struct.
    m_clientData.m_healthPercent = 100;
    ResetClientVisualStates();
    ResetPredictionStates();
    // The client gives up its hold on the entity and then forgets it, so neither the next reset
    // nor the destructor releases it again.
    if (m_viewModel)
        m_viewModel->Release();
    m_viewModel = nullptr;
    // The next game's view model shows whatever its first client data names.
    m_weaponModel = 0xFFFE;
    // ApplyWeaponView uses 255 for "no animation started", so the next one to start counts as a
    // change: a byte of 0x83 gives animation 3, which differs from 255.
    m_weaponAnim = 255;
    m_framesSinceFullCommand = 0;
    memset(&m_lastCommand, 0, sizeof m_lastCommand);
    // The sway values are globals, so without this they would carry over from one game, or one
    // client, to the next.
    g_swayPeriod = 0;
    g_swayTime = 0;
    g_swayDivisor = 0;
    UNGUARD;
}

// Clears the camera effect that OnCameraParams stores and the effects of both eyes. Being
// separate, it can run without losing health, weapon or entity state.
void cQVClient::ResetClientVisualStates()
{
    m_cameraEffect = 0;
    m_cameraEffectLevel = 0;
    m_eyeEffect[0] = m_eyeEffect[1] = 0;
    m_eyeEffectLevel[0] = m_eyeEffectLevel[1] = 0;
}

// ---------------------------------------------------------------------------------------------
// Dumps and console entries.

void cQVClient::DumpInfo()
{
    GUARD("cQVClient::DumpInfo");
    static const char kDashes[] = "---------------------------------------------\n";
    LogPrintf(LOG_CLIENT, "Client Information\n");
    LogPrintf(LOG_CLIENT, kDashes);
    LogPrintf(LOG_CLIENT, "Client Id: %d, UserName: %s, Client State: %s\n", m_clientId,
              m_playerName, GetStateDesc());
    LogPrintf(LOG_CLIENT, "%d entities and %d temporary entities created on client\n", m_nEntities,
              m_nTempEntities);
    // The range test relies on the order of the state enumerators; a state inserted between these
    // two would count as connected as well.
    if (m_state >= Client_WaitForGameToStart && m_state <= Client_GameStarted)
    {
        char address[16];
        FormatDottedAddress(GetRemoteInetAddr(), address, sizeof address);
        LogPrintf(LOG_CLIENT, "Connected to %s (%s:%d)\n", GetRemoteName(), address,
                  GetRemotePort());
        if (GetDriver() && GetChannel())
            LogPrintf(LOG_CLIENT, "Remote pinging is '%d'\n", GetChannel()->m_keepAlive);
    }
    DumpGameMsgCounters(GAME_SIDE_CLIENT, LOG_CLIENT);
    LogPrintf(LOG_CLIENT, kDashes);
    UNGUARD;
}

// The widths only pad: a name shorter than 16 characters is filled up to keep the columns
// straight, and a longer one is printed whole.
void cQVClient::DumpPlayerStats()
{
    GUARD("cQVClient::DumpPlayerStats");
    LogPrintf(LOG_CLIENT, "%d joined clients\n", GetJoinedClientCount());
    for (const tJoinedClient& r : m_players)
        LogPrintf(LOG_CLIENT,
                  "%4d %16s score: %2d team A score: %d team T score: %d frags: %2d deaths: %2d "
                  "team: %2d, "
                  "ready: '%s'\n",
                  r.m_clientId, r.m_name, r.m_score, r.m_teamAScore, r.m_teamTScore, r.m_kills,
                  r.m_deaths, r.m_team, r.m_ready ? "YES" : "NO");
    UNGUARD;
}

// The console entries are static functions, so each gets back the client it was registered with as
// its first argument and forwards the call to it.
void cQVClient::s_DumpClientInfo(cQVClient* client)
{
    client->DumpInfo();
}

void cQVClient::s_SearchServers(cQVClient* client)
{
    GUARD("cQVClient::s_SearchServers");
    LogPrintf(LOG_CLIENT, "Serching servers listening on %d...\n", kGamePort);
    // The result is not needed here: a failed request leaves the list empty, and the lines below
    // then report 0 servers.
    client->SearchServers();
    LogPrintf(LOG_CLIENT, "Found servers list (%d servers)\n", client->GetFoundServersCount());
    for (const tLanServerInfo& record : client->m_foundServers)
    {
        char address[16];
        FormatDottedAddress(record.m_address, address, sizeof address);
        char host[sizeof record.m_hostName];
        snprintf(host, sizeof host, "%s", record.m_hostName);
        LogPrintf(LOG_CLIENT, "%s (%s:%d)\n", host, address, int(record.m_port));
        tServerInfoAnswer answer;
        // The block comes from any host on the network: it is read within its length only.
        if (!ParseServerInfoRecord(record.m_info, int(record.m_infoLength), &answer))
        {
            // A refused answer is counted and skipped, and the loop goes on, so one bad reply does
            // not hide the servers after it. Its address is already in the log from the line
            // above.
            CountGameMsgRefused(GAME_SIDE_CLIENT, GAME_REFUSED_SEARCH_ANSWER);
            LogPrintf(LOG_CLIENT, "Invalid server info !\n");
            continue;
        }
        LogPrintf(LOG_CLIENT, "ServerVersion %04x, Users: %d/%d Game Type: %d Map: %s\n",
                  answer.m_version, answer.m_playerCount, answer.m_maxPlayers, answer.m_rulesType,
                  answer.m_mapName);
    }
    LogPrintf(LOG_CLIENT, "SearchServers: End of server list\n");
    UNGUARD;
}

void cQVClient::s_Disconnect(cQVClient* client)
{
    client->Disconnect();
}

void cQVClient::s_Join(cQVClient* client, const char* address)
{
    GUARD("cQVClient::s_Join");
    if (g_console)
        g_console->AddString2Display("Connecting to '%s'\n", address ? address : "");
    // Any present connection is closed first, so that Join does not start on top of it.
    client->Disconnect();
    // No password is built into the program: the console joins without one.
    client->Join(address, "no_name", nullptr, kGamePort);
    UNGUARD;
}

// Chat typed at the console goes out with the fixed mode 1, through the same SendChat as other
// chat.
void cQVClient::s_Chat(cQVClient* client, const char* text)
{
    client->SendChat(text, 1);
}

void cQVClient::s_DumpEntities(cQVClient* client)
{
    client->DumpEntities();
}

void cQVClient::s_DumpTempEntities(cQVClient* client)
{
    client->DumpTempEntities();
}

// The text given to cliPlayRecord arrives as the file name and is handed on unchanged; cliRecord
// does the same for recording.
void cQVClient::s_PlayRecord(cQVClient* client, const char* fileName)
{
    client->PlayRecordFile(fileName);
}

void cQVClient::s_RecordToFile(cQVClient* client, const char* fileName)
{
    client->RecordToFile(fileName);
}

void cQVClient::s_DumpPlayerStats(cQVClient* client)
{
    client->DumpPlayerStats();
}
