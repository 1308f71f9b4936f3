// cQVServer's frame: listening for clients, the per-frame step in its fixed order, and the start,
// stop, end and restart of a game.
#include "entity/EntityReplicator.h"
#include "entity/ObjEntity.h"
#include "foundation/console/Console.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "game/GameFlags.h"
#include "game/World.h"
#include "game/WorldLists.h"
#include "game/server/QVServer.h"
#include "objects/GameData.h"
#include "objects/SavedGame.h"
#include "objects/ai/ObjTeam.h"
#include "objects/character/Player.h"
#include "objects/level/GameRules.h"
#include "objects/level/VerboseServerInfo.h"
#include "physics/PhysManager.h"
#include "physics/PhysObj.h"
#include "physics/PhysicsObject.h"
#include "platform/Time.h"
#include "world/bsp/BspTree.h"
#include "world/path/PathGrid.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// This is 180 divided by pi: a quarter turn of 1.5707963 radians comes out as 90 degrees.
constexpr float kRadiansToDegrees = 57.295776f;
// Query-statistics categories of the world.
constexpr int kQueryAI = 0;
constexpr int kQueryPhysics = 1;
constexpr uint32_t kConsoleRed = 0xFFFF0000u; // -65536

// Copies a map name that fits the 64-byte field: the name travels to every client, whose
// storage holds 63 characters, so a longer one could only load another map there.
bool StoreMapName(char (&field)[64], const char* name, const char* caller)
{
    // Up to 63 characters fit beside the terminating zero, so a name of 64 is refused. On refusal
    // the field keeps its old name, and the log prints at most 63 characters of the new one.
    const size_t length = strlen(name);
    if (length >= sizeof field)
    {
        LogPrintf(LOG_SERVER, "%s: map name '%.63s...' is too long\n", caller, name);
        return false;
    }
    memcpy(field, name, length + 1);
    return true;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Clients.

void cQVServer::ResetClientStates(int clientId, int resetEquipment, int keepEntityRecords)
{
    // Puts a client's record back to its state before play. Equipment is cleared only on request
    // and the entity records are kept only on request; everything below those two blocks is reset
    // either way. An unknown id is ignored.
    GUARD("cQVServer::ResetClientStates");
    ClientInfo* info = GetClientInfo(clientId);
    if (!info)
        return;
    if (!keepEntityRecords)
    {
        for (tSnapEntityRecord& record : info->m_entityRecords)
        {
            record.m_visibleSince = 0;
            ResetSnapRecord(record);
        }
        info->m_refreshSlot = 0;
        info->m_refreshCarry = 0;
        memset(info->m_removalRepeats, 0, sizeof info->m_removalRepeats);
    }
    if (resetEquipment)
    {
        for (uint16_t& slot : info->m_equipment.m_slots)
            slot = 0xFFFF;
        info->m_equipment.m_text[0] = 0;
        info->m_equipment.m_value = 0xFFFF;
        info->m_equipment.m_value2 = 0xFFFFFFFFu;
    }
    memset(info->m_pendingSounds, 0, sizeof info->m_pendingSounds);
    info->m_pendingSoundCount = 0;
    info->m_lastTeamAScore = -1;
    info->m_lastTeamTScore = -1;
    info->m_lastFlagBits = 0;
    // A negative time means no join yet: HandleJoinTeam applies the respawn delay only from zero
    // up, so the first join after a reset is never held back.
    info->m_lastJoinTeamTime = -1.0f;
    // With no pending team FinishJoinTeam returns at once, so a join begun before the reset cannot
    // spawn a body after it.
    info->m_pendingJoinTeam = -1;
    info->m_oldBodySlot = info->m_oldBodySerial = -1;
    InitClientStats(clientId, kStatsKeepTeam);
    info->m_headHeight = -1;
    info->m_weaponModel = 0xFFFE;
    info->m_weaponType = 255;
    info->m_weaponAnim = 255;
    info->m_fireMode = -1;
    info->m_recoil = -1;
    info->m_zoomKind = 240;
    info->m_zoomLevel = -1;
    info->m_shotsLeft = 0;
    info->m_ammoKind = 0;
    info->m_clips = 0;
    info->m_healthPercent = 100;
    info->m_armorType = 255;
    info->m_eyeBits = 255;
    info->m_bombClock = -1;
    info->m_shellKind = 0;
    info->m_playerEntity = -1;
    info->m_viewEntity = -1;
    // CanUpdateGame does not count a client in view mode 2, so a client just reset does not keep
    // the game running by itself.
    info->m_viewMode = 2;
    info->m_lastPause = 1;
    // The bot mark is lost here too. A caller that resets a bot has to save it and put it back, as
    // ResetConnectedClients does.
    info->m_bBot = 0;
    info->m_lastViewEntity = -1;
    memset(&info->m_lastCommand, 0, sizeof info->m_lastCommand);
    UNGUARD;
}

// Drops connections that stay in the joining state for kJoiningTimeout milliseconds or longer;
// bots are exempt. The ids are gathered first because dropping a client changes m_clients, which
// must not happen while it is being walked.
void cQVServer::DropUnauthenticated()
{
    GUARD("cQVServer::DropUnauthenticated");
    // The unsigned difference stays right when the tick counter wraps: created at 0xFFFFFF00 and
    // seen at 0x00000100 gives 0x200, or 512 ms.
    const uint32_t now = GetTickCount();
    std::vector<int> late;
    for (const auto& [id, info] : m_clients)
        if (info.m_state == ClientInfo_Joining && !info.m_bBot &&
            uint32_t(now - info.m_createdTick) >= kJoiningTimeout)
            late.push_back(id);
    for (int id : late)
    {
        LogPrintf(LOG_SERVER, "client %d dropped: not authenticated after %u ms\n", id,
                  kJoiningTimeout);
        CountGameMsgRefused(GAME_SIDE_SERVER, GAME_REFUSED_JOIN_TIMEOUT);
        // When KillClient reports failure the record is erased directly; otherwise the same id
        // would be found late again on the next call.
        if (!KillClient(id))
            m_clients.erase(id);
    }
    UNGUARD;
}

// Drops players whose channel has been quiet for longer than g_gamePeerTimeout; a timeout of zero
// turns the check off. It gathers first and drops afterwards, for the same reason as
// DropUnauthenticated.
void cQVServer::DropSilentClients()
{
    GUARD("cQVServer::DropSilentClients");
    if (g_gamePeerTimeout == 0)
        return;
    // Only clients in the game: one that loads its level says nothing until it is done.
    std::vector<std::pair<int, uint32_t>> silent;
    for (const auto& [id, info] : m_clients)
    {
        if (info.m_state != ClientInfo_GameStarted || info.m_bBot)
            continue;
        cNetClientInfo* record = GetClientById(id);
        // A client without a network record or channel counts as silent for 0 ms, so it is never
        // dropped here. The comparison is strict: a silence equal to the timeout is still allowed.
        const uint32_t silence =
            record && record->m_channel ? record->m_channel->GetSilence() : 0;
        if (silence > g_gamePeerTimeout)
            silent.push_back({id, silence});
    }
    for (const auto& [id, silence] : silent)
    {
        LogPrintf(LOG_SERVER, "client %d dropped: silent for %u ms\n", id, silence);
        if (!KillClient(id))
            m_clients.erase(id);
    }
    UNGUARD;
}

// Serves the connections once: drops the overdue ones, then either welcomes one new client or
// reads the messages of the present ones. Returns 0 without doing anything unless the server is
// listening or in a game.
int cQVServer::Listen()
{
    GUARD("cQVServer::Listen");
    if (m_state != Server_Listening && m_state != Server_GameStarted)
        return 0;
    // Both counts are taken before the drops, so that a client dropped below is noticed at the end
    // and the send step runs for it.
    const uint32_t queuedBefore = m_queuedMessages;
    const int clientsBefore = GetClientCount();
    DropUnauthenticated();
    DropSilentClients();
    // A negative id means nobody new. When somebody is new, the other clients' messages are not
    // parsed in this call and wait for a later one.
    const int newId = CheckNewClients();
    if (newId < 0)
    {
        // A handler may drop a client (and so move the others' indices): each client is looked
        // up again by its id.
        std::vector<int> ids;
        for (int n = 0, count = GetClientCount(); n < count; ++n)
            ids.push_back(GetClientId(n));
        for (int id : ids)
        {
            const int index = GetClientIndex(id);
            // CheckAndParseClientMessage takes an index, so it is looked up just before use; a
            // negative one means an earlier client's handler has removed this client.
            if (index >= 0)
                CheckAndParseClientMessage(index);
        }
    }
    else
    {
        // The subscript makes the record if there is none, and the assignment wipes whatever an
        // earlier holder of the same id left. The creation tick must be set after that wipe, since
        // DropUnauthenticated measures from it.
        ClientInfo& info = m_clients[newId];
        info = ClientInfo();
        info.m_createdTick = GetTickCount();
        InitClientStats(newId, kStatsKeepNothing);
        ResetClientStates(newId, 1, 0);
        // The server information goes out at once, before the client has authenticated. It is sent
        // reliably and to the new client alone.
        StartMessage(0);
        cGameMsgWriter out(m_message);
        tServerInfoMessage message;
        message.m_maxPlayers = uint8_t(m_maxPlayers);
        message.m_playerCount = uint8_t(GetCountedPlayers());
        message.m_flags = uint8_t(m_serverFlags);
        message.m_rulesType = uint8_t(GetServerGameRulesType());
        message.m_mapName = m_mapName;
        memcpy(message.m_restrictions, m_restrictions, sizeof m_restrictions);
        WriteServerInfoMsg(out, message);
        EndMessage(newId, kGameMsgReliable, 0);
    }
    // The send step runs when these steps queued a message or changed the client list. In any
    // other frame it would only run the driver's step that Update's own send step runs at the
    // frame's end anyway, and on a network driver that step costs a system call.
    if (m_queuedMessages != queuedBefore || GetClientCount() != clientsBefore || newId >= 0)
        DispatchMessages();
    return 1;
    UNGUARD;
}

// Tells whether anybody is there to play for: one client with its game started and a view mode
// other than 2 is enough. Without one, Update leaves the entities, the physics and the rules
// standing still.
int cQVServer::CanUpdateGame()
{
    GUARD("cQVServer::CanUpdateGame");
    for (int n = 0, count = GetClientCount(); n < count; ++n)
    {
        const ClientInfo* info = GetClientInfo(GetClientId(n));
        if (info && info->m_state == ClientInfo_GameStarted && info->m_viewMode != 2)
            return 1;
    }
    return 0;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The frame.

void cQVServer::HandleBotRequests()
{
    // Adds at most one bot a call from the three request flags. A request for TEAM_TANGO wins over
    // the others, and one for TEAM_SPECOPS replaces the team chosen for a request without a team.
    // Both named teams need game kind 3.
    GUARD("cQVServer::HandleBotRequests");
    if (!m_botRequestAny && !m_botRequestTango && !m_botRequestSpecOps)
        return;
    int team = -1;
    bool refused = false;
    if (m_botRequestAny)
        team = GetBestTeamForClient(-1);
    if (m_botRequestSpecOps)
    {
        if (m_gameKind == 3)
            team = TEAM_SPECOPS;
        else
        {
            // A refused request also cancels a simultaneous request for any team. In game kind 2
            // with both flags set, a best team may be found above, yet no bot is added.
            refused = true;
            if (g_console)
                g_console->AddText2Display(kConsoleRed, "could not add new bot; not a team game");
        }
    }
    bool tried = false;
    bool added = false;
    if (m_botRequestTango)
    {
        if (m_gameKind == 3)
        {
            tried = true;
            added = AddBot(TEAM_TANGO) != nullptr;
        }
        else if (g_console)
            g_console->AddText2Display(kConsoleRed, "could not add new bot; not a team game");
    }
    else if (!refused && team >= 0)
    {
        tried = true;
        added = AddBot(team) != nullptr;
    }
    // The general failure line is only for a real attempt; a refusal for lack of teams has already
    // printed its own text.
    if (tried && !added && g_console)
        g_console->AddText2Display(kConsoleRed, "could not add new bot");
    // All the flags are cleared together, whatever came of them. If both named teams were asked
    // for in one frame, only the TEAM_TANGO bot is tried and the other request is gone.
    m_botRequestAny = m_botRequestTango = m_botRequestSpecOps = 0;
    UNGUARD;
}

// Carries the results of the physics step over to the entities. It has to run after the physics
// update and before RelinkEntities, which works from the new positions. Entities without a body
// keep the position they have.
void cQVServer::CopyPhysicsToEntities()
{
    GUARD("cQVServer::CopyPhysicsToEntities");
    for (int i = 0; i < m_nEntities; ++i)
    {
        cObjEntity* entity = m_entities[i];
        if (!entity || !entity->m_physModel || !entity->m_physModel->m_body)
            continue;
        const cPhysObj* body = entity->m_physModel->m_body;
        entity->m_pos = body->m_pos;
        if (entity->m_properties & 0x0040)
        {
            // A character's body stands on its centre: the entity stands on its feet.
            entity->m_pos.y -= entity->m_physModel->m_dimensions.y;
        }
        else if (entity->m_properties & 0x0080)
        {
            // The orientation's rows are the body's axes for row vectors: the third is where it
            // looks (yaw, pitch); the first, turned back by those two, gives the roll.
            const cMatrix3& m = body->m_orientation;
            const float x = m.m[2][0], y = m.m[2][1], z = m.m[2][2];
            // Yaw is measured from +z towards +x, and a look towards +y gives a negative pitch. A
            // look row of (1, 0, 0) gives yaw 90 and pitch 0 degrees, and (0, 1, 0) gives pitch
            // -90.
            const float yaw = atan2f(x, z);
            const float pitch = atan2f(-y, sqrtf(x * x + z * z));
            const float cy = cosf(yaw), sy = sinf(yaw), cp = cosf(pitch), sp = sinf(pitch);
            // First row times the inverse of Ry(yaw) (rotation about y), then of Rx(pitch).
            const float ax = m.m[0][0] * cy - m.m[0][2] * sy;
            const float ay = m.m[0][1];
            const float az = m.m[0][0] * sy + m.m[0][2] * cy;
            const float p = ax;
            const float q = ay * cp + az * sp;
            const float roll = atan2f(q, p);
            entity->m_angle.Set(pitch * kRadiansToDegrees, yaw * kRadiansToDegrees,
                                roll * kRadiansToDegrees);
        }
    }
    // Temporary entities take over the position only: neither the shift to the feet nor the angles
    // are applied to them.
    for (int i = 0; i < m_nTempEntities; ++i)
    {
        cObjEntity* entity = m_tempEntities[i];
        if (entity && entity->m_physModel && entity->m_physModel->m_body)
            entity->m_pos = entity->m_physModel->m_body->m_pos;
    }
    UNGUARD;
}

// Renews each entity's bounding box, then its place in the world, then its path data, in that
// order so that the later steps find the box already moved. Temporary entities get no path update.
void cQVServer::RelinkEntities()
{
    GUARD("cQVServer::RelinkEntities");
    cPathGrid* grid = GetWorldPathGrid();
    for (int i = 0; i < m_nEntities; ++i)
    {
        cObjEntity* entity = m_entities[i];
        if (!entity)
            continue;
        entity->UpdateAABB();
        entity->m_bBoundUpdated = 1;
        if (g_world)
            g_world->UpdateEntity(entity);
        entity->UpdatePath(grid);
    }
    for (int i = 0; i < m_nTempEntities; ++i)
    {
        cObjEntity* entity = m_tempEntities[i];
        if (!entity)
            continue;
        entity->UpdateAABB();
        entity->m_bBoundUpdated = 1;
        if (g_world)
            g_world->UpdateEntity(entity);
    }
    UNGUARD;
}

// Runs one server frame. Input is received first, then the game advances, then snapshots and
// messages are made from the result, and the send step comes last. m_broadcast gathers what is
// meant for everybody during the frame and is emptied at both ends, so nothing carries over to the
// next one.
void cQVServer::Update(float frameTime)
{
    GUARD("cQVServer::Update");
    // Game time stands still in a pause, and with it whatever is measured against m_gameTime, such
    // as the respawn delay in HandleJoinTeam.
    if (!m_bPaused)
        m_gameTime += frameTime;
    SetBspSide(1);
    m_broadcast.Empty();
    RxTx();
    ReceiveClientMessages();
    if (m_state == Server_Listening)
    {
        Listen();
        UpdateClientStats();
        // While listening, no snapshots are prepared and SendClientMessages is not called, so the
        // gathered broadcast is wrapped in a message of its own and sent to everybody (id -1).
        if (m_broadcast.GetLength() > 0)
        {
            StartMessage(0);
            m_message.Write(m_broadcast.GetBuffer(), m_broadcast.GetLength());
            EndMessage(-1, kGameMsgReliable, 1);
        }
    }
    else if (m_state == Server_GameStarted)
    {
        Listen();
        if (CanUpdateGame())
        {
            if (!m_bPaused)
            {
                HandleBotRequests();
                SvRefreshMusic(m_gameTime);
                AgeSoundEvents(frameTime);
                cGameMsgWriter broadcast(m_broadcast);
                WriteTimeMsg(broadcast, m_gameTime);
                BspQueryLogin(kQueryAI);
                // The AIs' path searches share a budget of three a frame.
                cPathGrid::ResetSearchBudget();
                // The team thinks before its members, and its events are cleared only after both
                // entity loops, so every entity updated in this frame can still see them.
                if (m_team)
                    m_team->Update(frameTime);
                for (int i = 0; i < m_nEntities; ++i)
                {
                    cObjEntity* entity = m_entities[i];
                    if (!entity)
                        continue;
                    if (m_bSkipBotUpdates && entity->IsEntityKindOf("obj_Bot"))
                        continue;
                    entity->Update(frameTime);
                    // An entity's own update may empty or refill its slot. The slot is compared
                    // first, and only if it still holds the same entity are its flags read, since
                    // the pointer might otherwise no longer be valid.
                    if (m_entities[i] == entity && (entity->m_flags & kEntityFlagRemove))
                    {
                        RemoveEntity2(entity, 1);
                        // The clients are told of the removal by slot number. The loop for
                        // temporary entities below broadcasts no such message.
                        WriteRemoveEntityMsg(broadcast, uint16_t(i));
                    }
                }
                for (int i = 0; i < m_nTempEntities; ++i)
                {
                    cObjEntity* entity = m_tempEntities[i];
                    if (!entity)
                        continue;
                    entity->Update(frameTime);
                    if (m_tempEntities[i] == entity && (entity->m_flags & kEntityFlagRemove))
                        RemoveTempEntity2(entity, 1);
                }
                if (m_team)
                    m_team->ClearEvents();
                BspQueryLogout(kQueryAI);
                BspQueryLogin(kQueryPhysics);
                // Physics runs after the entities, so it works with what they decided in this
                // frame; the copy and the relinking then bring its results back before any
                // snapshot is taken.
                if (m_physManager)
                    m_physManager->Update(frameTime);
                BspQueryLogout(kQueryPhysics);
                CopyPhysicsToEntities();
                RelinkEntities();
            }
            // The rules are updated in a pause as well, as long as CanUpdateGame finds a client to
            // play for.
            if (m_gameRules)
                m_gameRules->Update(frameTime);
        }
        UpdateClientStats();
        PrepareSnapshots(frameTime);
        for (int n = 0, count = GetClientCount(); n < count; ++n)
            SendClientMessages(n);
        // This must follow the sending loop: cleared earlier, the bits would be gone before the
        // clients' messages were made.
        ClearAttachmentAnimBits();
    }
    m_broadcast.Empty();
    DispatchMessages();
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Starting and ending a game.

namespace
{
// Steps 1 to 3 of a game's and a lobby's start that touch the clients: every connected client's
// record made or found and reset, its bot flag kept (a bot plays at once in a game).
void ResetConnectedClients(cQVServer& server, cClientRecords<ClientInfo>& clients, bool botsPlay)
{
    for (int n = 0, count = server.GetClientCount(); n < count; ++n)
    {
        const int id = server.GetClientId(n);
        // The reference is used across the reset so that the bot mark can be saved before it and
        // restored after it. A bot that plays gets view mode 1 in place of the reset's 2, which
        // lets CanUpdateGame count it.
        ClientInfo& info = clients[id];
        const int bot = info.m_bBot;
        server.ResetClientStates(id, 0, 0);
        info.m_bBot = bot;
        if (bot && botsPlay)
            info.m_viewMode = 1;
    }
}
} // namespace

// Does the common first part of StartGame and StartLoby. On success it returns 1 with the server
// listening, the clients reset and the map name stored. A running game is stopped before the name
// is checked, so a name that is too long still ends that game.
int cQVServer::BeginStart(const char* map, bool lobby, const char* caller)
{
    GUARD("cQVServer::BeginStart");
    m_bLobby = lobby ? 1 : 0;
    m_cutsceneMenuRequest = -1;
    SetBspSide(1);
    ClearSoundEvents();
    ResetConnectedClients(*this, m_clients, !lobby);
    m_gameTime = 0;
    m_bPaused = 0;
    m_bLevelChange = 0;
    m_teamAScore = 0;
    m_teamTScore = 0;
    // The third value of the game scores stays while the lobby runs.
    if (!lobby)
        m_flagBits = 0;
    SvSoundinit();
    // The rules type is settled only when SetGameRules has run; both callers therefore set the
    // server information a second time afterwards.
    SetServerInfo(map, 255);
    if (m_state == Server_NotStarted)
    {
        // Listening again keeps the digest: it is of the whole password, the kept text only of
        // its first 64 characters.
        uint8_t digest[kPasswordDigestSize];
        memcpy(digest, m_passwordDigest, sizeof digest);
        // The flag and the digest are saved before StartListen because it sets the password up
        // anew from the kept text. For a password of 80 characters that digest would cover only 64
        // of them.
        const int hadPassword = m_bPassword;
        StartListen(m_maxPlayers, m_password, m_serverFlags);
        if (hadPassword)
            memcpy(m_passwordDigest, digest, sizeof digest);
    }
    else if (m_state == Server_GameStarted)
        StopGame();
    // StopGame leaves the server listening, so this catches a StartListen that did not succeed.
    if (m_state != Server_Listening)
        return 0;
    if (!StoreMapName(m_mapName, map, caller))
    {
        SetError(SERVER_ERROR_MAP);
        return 0;
    }
    return 1;
    UNGUARD;
}

// Sends the game's state to the clients waiting for a game. StopGame puts the accepted clients
// back into that state, which is how players of the last game are taken along into the next. The
// ids are gathered first, so the sending may change the client list.
void cQVServer::SendGameStateToAuthenticated()
{
    GUARD("cQVServer::SendGameStateToAuthenticated");
    std::vector<int> authenticated;
    for (const auto& [id, info] : m_clients)
        if (info.m_state == ClientInfo_Authenticated)
            authenticated.push_back(id);
    for (int id : authenticated)
        SendGameStateToClient(id);
    UNGUARD;
}

// Starts a game on the named map. Loading, entity creation, spawning and rules depend on one
// another in that order, and the state changes to started only at the end, so a failed load leaves
// the server listening.
int cQVServer::StartGame(const char* mapName)
{
    GUARD("cQVServer::StartGame");
    char map[256];
    // The copy keeps the name intact even if the caller passes m_mapName itself, and turns null
    // into an empty name. A very long name is cut to 255 characters, which is still too long for
    // StoreMapName and so is refused.
    snprintf(map, sizeof map, "%s", mapName ? mapName : "");
    if (!BeginStart(map, false, "StartGame"))
        return 0;
    WorldAllowMapReset(1);
    const int loaded = WorldLoadMap(m_mapName);
    WorldAllowMapReset(0);
    if (!loaded)
    {
        SetError(SERVER_ERROR_MAP);
        return 0;
    }
    m_modelNameCount = 0;
    memset(m_modelNames, 0, sizeof(tWorldModelName) * kMaxWorldModels);
    DuplicateWorldModelList(m_modelNames, &m_modelNameCount);
    ExecuteScript(g_world ? g_world->m_entityText : nullptr);
    // The count is read anew on each pass, so an entity that a Spawn call appends to the table is
    // spawned and linked as well.
    for (int i = 0; i < m_nEntities; ++i)
        if (cObjEntity* entity = m_entities[i])
        {
            entity->Spawn();
            LinkEntity(entity);
        }
    // This has to follow the script, because the rules data is searched for among the entities.
    SetGameRules();
    SendGameStateToAuthenticated();
    SetServerInfo(m_mapName, GetServerGameRulesType());
    RespawnAllPlayers();
    for (int n = 0, count = GetClientCount(); n < count; ++n)
        InitClientStats(GetClientId(n), kStatsKeepTeam);
    SetState(Server_GameStarted);
    return 1;
    UNGUARD;
}

// Opens a lobby for the named map: the same start as a game's, but no map is loaded and nothing is
// spawned, and the server goes on listening.
int cQVServer::StartLoby(const char* mapName)
{
    GUARD("cQVServer::StartLoby");
    char map[256];
    snprintf(map, sizeof map, "%s", mapName ? mapName : "");
    if (!BeginStart(map, true, "StartLoby"))
        return 0;
    SetGameRules();
    SendGameStateToAuthenticated();
    SetServerInfo(m_mapName, GetServerGameRulesType());
    SetState(Server_Listening);
    return 1;
    UNGUARD;
}

// Ends a running game and returns to listening, keeping the accepted clients connected. Outside a
// game it only selects the server's BSP side and permits a map reset, and still returns 1.
int cQVServer::StopGame()
{
    GUARD("cQVServer::StopGame");
    SetBspSide(1);
    WorldAllowMapReset(1);
    if (m_state == Server_GameStarted)
    {
        StartMessage(0);
        cGameMsgWriter out(m_message);
        WriteIdMsg(out, SvMsg_GameReset);
        for (auto& [id, info] : m_clients)
        {
            // A connection still joining has not been accepted: it stays where it is.
            if (info.m_state == ClientInfo_Joining)
                continue;
            // The reset message is written once and then sent to each accepted client by id,
            // rather than to everybody, which would include connections still joining.
            EndMessage(id, kGameMsgReliable, 1);
            info.m_state = ClientInfo_Authenticated;
            // The entity number is forgotten before the objects are deleted, so no client record
            // goes on naming an entity that is gone.
            info.m_playerEntity = -1;
        }
        DeleteAllObjects();
        SetState(Server_Listening);
    }
    return 1;
    UNGUARD;
}

void cQVServer::GameOver(int won)
{
    GUARD("cQVServer::GameOver");
    // The pause comes before the check of the game kind, so the game stands still even when no
    // message is sent.
    PauseGame(1);
    if (m_gameKind < 1 || m_gameKind > 3)
        return;
    StartMessage(0);
    cGameMsgWriter out(m_message);
    if (m_gameKind == 1)
        WriteGameOverSinglePlayerMsg(out, won ? 1 : 0);
    else
    {
        const char* line = m_gameRules ? m_gameRules->GetDebriefLine(0) : nullptr;
        WriteGameOverTextMsg(out, m_gameKind == 2 ? SvMsg_GameOverNoTeam : SvMsg_GameOverTeam,
                             line ? line : "Game Over");
    }
    EndMessage(-1, kGameMsgReliable, 1);
    UNGUARD;
}

int cQVServer::RestartGame()
{
    GUARD("cQVServer::RestartGame");
    m_bLevelChange = 0;
    char map[sizeof m_mapName];
    memcpy(map, m_mapName, sizeof map);
    return StartGame(map);
    UNGUARD;
}

void cQVServer::SetDifficultyLevel(int profileDifficulty)
{
    GUARD("cQVServer::SetDifficultyLevel");
    // Profile value 1 becomes level 1, 4 becomes 3, and any other value becomes 2. The entities
    // count from zero: a profile value of 4 is stored as 3 and handed to them as 2. Dead entities
    // are passed over.
    m_difficulty = profileDifficulty == 1 ? 1 : profileDifficulty == 4 ? 3 : 2;
    for (int i = 0; i < m_nEntities; ++i)
        if (cObjEntity* entity = m_entities[i])
            if (!entity->m_bDead)
                entity->SetDifficultyLevel(m_difficulty - 1);
    UNGUARD;
}

void cQVServer::SetGameRules()
{
    GUARD("cQVServer::SetGameRules");
    cObjGameRulesData* data = nullptr;
    for (int i = 0; i < m_nEntities && !data; ++i)
        if (cObjEntity* entity = m_entities[i])
            if (entity->GetReplicator() == &cObjGameRulesData::s_replicator)
                data = static_cast<cObjGameRulesData*>(entity);
    if (m_gameRules)
        m_gameRules->StartGame(data);
    if (g_singlePlayer)
    {
        m_gameKind = 1;
        const tSavedGame* game = CurrentSavedGame();
        // With no saved game the difficulty falls back to 2, the middle level.
        SetDifficultyLevel(game ? game->difficulty : 2);
    }
    else
    {
        // The chosen multiplayer game's "server" value: 2 without teams, 3 with.
        const int index =
            g_mpGameTypeIndex >= 0 && g_mpGameTypeIndex < kMPGameTypeCount ? g_mpGameTypeIndex : 0;
        m_gameKind = uint8_t(g_mpGameTypes[index].m_teamMode);
        if (m_gameRules)
            m_gameRules->SetMultiPlayerOptions(index);
    }
    if (m_gameRules)
        m_gameRules->GetCompactServerInfo(&m_compactInfo);
    if (!g_singlePlayer)
    {
        char text[512] = "";
        VerboseServerInfo(&m_compactInfo, text, sizeof text);
        LogPrintf(LOG_SERVER, "%s", text);
    }
    UNGUARD;
}

// Asks for a level change without loading anything: it stores the name and sets m_bLevelChange.
// RestartGame is the method here that starts the stored map and clears the flag.
void cQVServer::RequestNewLevel(const char* levelName, int saveProgress)
{
    GUARD("cQVServer::RequestNewLevel");
    if (saveProgress)
    {
        LogPrintf(LOG_SERVER, "autosaving profile data\n");
        // The finished level is looked up by the current map name, so the progress must be
        // recorded before that name is replaced at the end.
        const tGameLevel* level = g_gameData ? g_gameData->FindLevelByMap(m_mapName) : nullptr;
        tSavedGame* game = CurrentSavedGame();
        cObjPlayer* player = m_team ? m_team->GetPlayer() : nullptr;
        if (level && game && player)
        {
            const int index = int(level - g_gameData->GetLevel(0));
            // The level's position in the game data is also its place in the profile, which holds
            // only kProfileLevels entries; a level beyond them is not recorded.
            if (index >= 0 && index < kProfileLevels)
            {
                tLevelProgress& progress = game->levels[index];
                // The player is the game data's first character; the debriefing reads his
                // shots, hits, accuracy and hits taken from here.
                tAIStats stats{};
                player->GetAIStats(&stats);
                tCharacterProgress& own = progress.characters[0];
                own.shotsFired = stats.m_shotsFired;
                own.hits = stats.m_hits;
                own.accuracy = stats.m_accuracy;
                own.hitsReceived = stats.m_hitsTaken;
                progress.debriefLineCount = 0;
                const int lines = m_gameRules ? m_gameRules->GetDebriefLineCount() : 0;
                // The count grows only when a line is written, so a null line leaves no gap, and
                // lines beyond kProfileDebriefLines are left out.
                for (int i = 0; i < lines && progress.debriefLineCount < kProfileDebriefLines; ++i)
                    if (const char* line = m_gameRules->GetDebriefLine(i))
                        snprintf(progress.debriefLines[progress.debriefLineCount++],
                                 kProfileDebriefLineSize, "%s", line);
                // Fractions of a second are cut off. From an hour up the hours are shown: 3725
                // seconds gives 01:02:05, while 125 gives Time: 02:05.
                const int seconds = int(m_gameTime);
                if (seconds >= 3600)
                    snprintf(progress.missionTime, sizeof progress.missionTime, "%02i:%02i:%02i",
                             seconds / 3600, seconds / 60 % 60, seconds % 60);
                else
                    snprintf(progress.missionTime, sizeof progress.missionTime, "Time: %02i:%02i",
                             seconds / 60, seconds % 60);
                ++progress.resultCount;
            }
        }
    }
    // With a name that is too long the old map name stays and no change is requested, though
    // progress recorded above is kept.
    if (StoreMapName(m_mapName, levelName ? levelName : "", "RequestNewLevel"))
        m_bLevelChange = 1;
    UNGUARD;
}
