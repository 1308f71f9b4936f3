// cQVServer's spawning, teams and respawn: team names and queries, the best team for a
// newcomer, the spawn-point choice, when a dead client may come back, giving a client a body or
// making it an observer, kicking, and the single-player squad of the mission's plan.
//
// A body is dressed in the client's chosen character, given its chosen items and, when the rules
// say so, the weapon in hand; a body that leaves drops the flag it carries. The squad's
// agents and protectee are the artificial intelligence's classes: until they are registered
// the team holds the player alone.
#include "entity/ObjEntity.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "fx/GameSettings.h"
#include "game/GameMessages.h"
#include "game/server/QVServer.h"
#include "objects/GameData.h"
#include "objects/SavedGame.h"
#include "objects/ai/ObjAgent.h"
#include "objects/ai/ObjProtectee.h"
#include "objects/ai/ObjTeam.h"
#include "objects/character/Player.h"
#include "objects/level/GameRules.h"
#include "objects/level/ObjEntityModel.h"
#include "objects/level/SpawnPoint.h"
#include "world/LevelMap.h"
#include "world/bsp/BspTree.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// The spawn points one search collects, and how far a respawn keeps from its place of death.
constexpr int kMaxSpawnCandidates = 256;
constexpr float kRespawnAvoidDistance = 7.0f;
// An equipment slot without a choice.
constexpr uint16_t kNoEquipment = 0xFFFF;

bool IsOfClass(cObjEntity* entity, const cEntityReplicator* replicator)
{
    for (const cEntityReplicator* r = entity->GetReplicator(); r; r = r->m_parent)
        if (r == replicator)
            return true;
    return false;
}

// How long a player's body has been dead. The caller has checked the class by its script name;
// the read stays outside the dynamic type check, which would tie this file to the player's code.
__attribute__((no_sanitize("vptr"))) float TimeSinceDeath(cObjEntity* player)
{
    return static_cast<cObjPlayer*>(player)->m_respawnTimer;
}
} // namespace

// The team colour mark is the byte the snapshots carry with the body's model.
void cQVServer::SetClientTeamColour(cObjEntity* entity, int team)
{
    if (!entity || !IsOfClass(entity, &cObjEntityModel::s_replicator))
        return;
    cObjEntityModel* model = static_cast<cObjEntityModel*>(entity);
    if (!g_gameSettings.teamColors)
    {
        model->m_modelByte = 0;
        return;
    }
    if (team == TEAM_SPECOPS)
        model->m_modelByte = 1;
    else if (team == TEAM_TANGO)
        model->m_modelByte = 2;
    else if (team == TEAM_GAME)
        model->m_modelByte = 0;
}

namespace
{
// Collects the spawn points of one team in table order: their count. Only the exact class
// counts (its one replicator), so agent spawns and menu descriptions never do.
int CollectSpawnPoints(cQVServer& server, int team, cObjSpawnPoint** out)
{
    int count = 0;
    for (int i = 0; i < server.m_nEntities && count < kMaxSpawnCandidates; ++i)
    {
        cObjEntity* entity = server.m_entities[i];
        if (!entity || entity->GetReplicator() != &cObjSpawnPoint::s_replicator)
            continue;
        cObjSpawnPoint* point = static_cast<cObjSpawnPoint*>(entity);
        if (point->m_nTeam == team)
            out[count++] = point;
    }
    return count;
}

} // namespace

void cQVServer::GiveChosenItems(cObjEntity* body, const ClientInfo& info)
{
    GUARD("cQVServer::GiveChosenItems");
    if (!body || !IsOfClass(body, &cObjCharacter::s_replicator))
        return;
    cObjCharacter* character = static_cast<cObjCharacter*>(body);
    for (int slot = 1; slot <= 5; ++slot)
        if (info.m_equipment.m_slots[slot] != kNoEquipment)
            character->AddMenuItem(int(info.m_equipment.m_slots[slot]));
    UNGUARD;
}

void cQVServer::ArmIfRulesSay(cObjEntity* body)
{
    GUARD("cQVServer::ArmIfRulesSay");
    if (body && m_gameRules && m_gameRules->PlayerIsInitialyArmed() &&
        IsOfClass(body, &cObjCharacter::s_replicator))
        static_cast<cObjCharacter*>(body)->SwitchFiringWeapon();
    UNGUARD;
}

cVector3 cQVServer::DropClientBody(ClientInfo& info)
{
    GUARD("cQVServer::DropClientBody");
    cVector3 previous(0, 0, 0);
    if (cObjEntity* body = GetEntity(info.m_playerEntity))
    {
        // A carried flag goes back into the world before the body leaves it.
        if (IsOfClass(body, &cObjPlayer::s_replicator))
            static_cast<cObjPlayer*>(body)->DropFlag();
        body->m_flags |= kEntityFlagRemove;
        previous = body->m_pos;
    }
    info.m_playerEntity = -1;
    info.m_viewEntity = -1;
    return previous;
    UNGUARD;
}

const char* cQVServer::GetTeamLogText(int index)
{
    // "team the Game" read as a team of that name.
    static const std::string kTexts[] = {std::string("team ") + GetTeamName(TEAM_SPECOPS),
                                         std::string("team ") + GetTeamName(TEAM_TANGO),
                                         std::string("team ") + GetTeamName(TEAM_OBSERVERS)};
    return index >= TEAM_SPECOPS && index <= TEAM_OBSERVERS ? kTexts[index].c_str() : "no team";
}

void cQVServer::SetClientTeam(int clientId, int team)
{
    GUARD("cQVServer::SetClientTeam");
    ClientInfo* info = GetClientInfo(clientId);
    if (!info || info->m_team == team)
        return;
    info->m_team = team;
    info->m_statsChanged |= 0x08;
    m_bClientListChanged = 1;
    SetClientTeamColour(GetEntity(info->m_playerEntity), team);
    UNGUARD;
}

int cQVServer::GetClientTeam(int clientId)
{
    const ClientInfo* info = GetClientInfo(clientId);
    return info ? info->m_team : -1;
}

int cQVServer::GetPlayerId(cObjEntity* entity)
{
    if (!entity || entity->m_id < 0)
        return -1;
    for (const auto& [id, info] : m_clients)
        if (info.m_playerEntity == entity->m_id)
            return id;
    return -1;
}

int cQVServer::GetPlayerTeam(cObjEntity* entity)
{
    const ClientInfo* info = GetClientInfo(GetPlayerId(entity));
    return info ? info->m_team : TEAM_NONE;
}

const char* cQVServer::GetPlayerName(cObjEntity* entity)
{
    return entity ? GetPlayerName(entity->m_id) : nullptr;
}

const char* cQVServer::GetPlayerName(int entityIndex)
{
    if (entityIndex < 0)
        return nullptr;
    for (const auto& [id, info] : m_clients)
        if (info.m_playerEntity == entityIndex)
            return info.m_name;
    return nullptr;
}

void cQVServer::SetClientReady(int clientId, int ready)
{
    ClientInfo* info = GetClientInfo(clientId);
    if (!info || info->m_ready == ready)
        return;
    info->m_ready = ready;
    info->m_statsChanged |= 0x40;
    m_bClientListChanged = 1;
}

int cQVServer::GetClientReady(int clientId)
{
    const ClientInfo* info = GetClientInfo(clientId);
    return info ? info->m_ready : 0;
}

int cQVServer::GetTeamPlayers(int team, int excludedId)
{
    int count = 0;
    for (int n = 0; n < GetClientCount(); ++n)
    {
        const int id = GetClientId(n);
        const ClientInfo* info = GetClientInfo(id);
        if (id != excludedId && info && info->m_team == team)
            ++count;
    }
    return count;
}

int cQVServer::GetBestTeamForClient(int clientId)
{
    GUARD("cQVServer::GetBestTeamForClient");
    if (clientId != -1)
    {
        const ClientInfo* info = GetClientInfo(clientId);
        if (!info)
            return -1;
        if (info->m_team != TEAM_NONE)
            return info->m_team;
    }
    switch (GetGameKind())
    {
    case 1:
    case 2:
        return TEAM_GAME;
    case 3:
        return GetTeamPlayers(TEAM_TANGO, clientId) < GetTeamPlayers(TEAM_SPECOPS, clientId)
                   ? TEAM_TANGO
                   : TEAM_SPECOPS;
    default:
        return TEAM_NONE;
    }
    UNGUARD;
}

void cQVServer::FindSpawnPoint(cVector3* position, cVector3* angles, int team,
                               const cVector3& previous)
{
    GUARD("cQVServer::FindSpawnPoint");
    cObjSpawnPoint* points[kMaxSpawnCandidates];
    int count = CollectSpawnPoints(*this, team, points);
    if (count == 0)
    {
        LogPrintf(LOG_SERVER, "No spawnpoint for team %d; searching all spawns!\n", team);
        count = CollectSpawnPoints(*this, TEAM_GAME, points);
        if (count == 0)
        {
            LogPrintf(LOG_SERVER, "No spawnpoint exists in this level!\n");
            *position = cVector3(0, 0, 0);
            *angles = cVector3(0, 0, 0);
            return;
        }
    }
    const int r = rand();
    int taken = 0;
    if (count > 1)
    {
        bool tried[kMaxSpawnCandidates] = {};
        taken = r % count;
        tried[taken] = true;
        int triedCount = 1;
        const bool avoid = previous.x != 0.0f || previous.y != 0.0f || previous.z != 0.0f;
        while (avoid && triedCount < count)
        {
            const cVector3 d = VectorSubtract(points[taken]->m_pos, previous);
            if (d.Length() >= kRespawnAvoidDistance)
                break;
            taken = rand() % count;
            if (!tried[taken])
            {
                tried[taken] = true;
                ++triedCount;
            }
        }
    }
    *position = points[taken]->m_pos;
    *angles = points[taken]->m_angle;
    UNGUARD;
}

int cQVServer::CanRespawnClient(int clientIndex)
{
    GUARD("cQVServer::CanRespawnClient");
    if (IsPaused())
        return 0;
    if (GetGameKind() == 1)
    {
        if (m_gameRules && !m_gameRules->IsGameFinished())
            m_gameRules->GameOver(0, "Player died!");
        return 0;
    }
    const ClientInfo* info = GetClientInfo(GetClientId(clientIndex));
    if (!info)
        return 0;
    if (m_gameRules && info->m_deaths >= m_gameRules->GetRespawnLimit())
        return 0;
    cObjEntity* body = GetEntity(info->m_playerEntity);
    if (!body)
        return 0;
    if (body->IsEntityKindOf("obj_player"))
        return TimeSinceDeath(body) > cQVServer::kRespawnDelay ? 1 : 0;
    if (body->IsEntityKindOf("obj_Bot"))
        return 1;
    return 0;
    UNGUARD;
}

cObjEntity* cQVServer::SpawnClient(int clientIndex)
{
    GUARD("cQVServer::SpawnClient");
    const int id = GetClientId(clientIndex);
    ClientInfo* info = GetClientInfo(id);
    if (!info)
        return nullptr;
    const cVector3 previous = DropClientBody(*info);
    cObjEntity* player = CreateEntity("obj_player", 0);
    const int slot = player ? AddEntity(player) : -1;
    if (slot < 0)
    {
        // A full entity table costs this client its body, not the game of everyone.
        if (player)
            player->InternalRelease();
        LogPrintf(LOG_SERVER, "failed to create client entity for client %d: no room\n", id);
        return nullptr;
    }
    info->m_playerEntity = slot;
    // Outside single player the client's chosen character dresses the body before it spawns.
    const uint16_t character = info->m_equipment.m_slots[0];
    if (m_gameKind != 1 && character != kNoEquipment && g_gameData &&
        IsOfClass(player, &cObjPlayer::s_replicator))
        for (int k = 1; k < g_gameData->GetCharacterCount(); ++k)
        {
            const tGameCharacter* record = g_gameData->GetCharacter(k);
            if (record->m_id == int(character))
                static_cast<cObjPlayer*>(player)->SetMultiplayerSkin(record->m_model,
                                                                     record->m_gender);
        }
    player->Spawn();
    SetClientTeamColour(player, GetPlayerTeam(player));
    if (m_gameKind != 1)
        GiveChosenItems(player, *info);
    ArmIfRulesSay(player);
    cVector3 pos, angles;
    FindSpawnPoint(&pos, &angles, info->m_team, previous);
    player->SetPos(pos);
    player->m_angle = angles;
    info->m_viewEntity = slot;
    info->m_viewMode = 1;

    StartMessage(0);
    cGameMsgWriter out(GetMessageStream());
    WriteJoinStateMsg(out, 1);
    WriteEntitySlotMsg(out, SvMsg_PlayerEntity, slot);
    EndMessage(id, kGameMsgReliable, 1);
    return player;
    UNGUARD;
}

void cQVServer::SpawnObserver(int clientIndex)
{
    GUARD("cQVServer::SpawnObserver");
    const int id = GetClientId(clientIndex);
    ClientInfo* info = GetClientInfo(id);
    if (!info)
        return;
    DropClientBody(*info);
    FindSpawnPoint(&info->m_observerPos, &info->m_observerAngles, TEAM_GAME, cVector3(0, 0, 0));
    info->m_viewMode = 0;

    StartMessage(0);
    cGameMsgWriter out(GetMessageStream());
    WriteJoinStateMsg(out, 0);
    WriteEntitySlotMsg(out, SvMsg_PlayerEntity, -1);
    // The observer data with its position and angles (bits 1 and 2).
    out.WriteU8(SvMsg_ObserverData);
    out.WriteU8(3);
    out.WriteVec3(info->m_observerPos);
    out.WriteU16(AngleToWire(info->m_observerAngles.x));
    out.WriteU16(AngleToWire(info->m_observerAngles.y));
    out.WriteU16(AngleToWire(info->m_observerAngles.z));
    EndMessage(id, kGameMsgReliable, 1);
    UNGUARD;
}

int cQVServer::KillClient(int clientId)
{
    GUARD("cQVServer::KillClient");
    ClientInfo* info = GetClientInfo(clientId);
    if (!info)
        return 0;
    DropClientBody(*info);
    DisconnectClient(clientId);
    return 1;
    UNGUARD;
}

int cQVServer::KillClient2(const char* name)
{
    GUARD("cQVServer::KillClient2");
    if (!name || !name[0])
        return 0;
    // The names are gathered first: each kick removes a record from the lists walked.
    int named[kMaxSpawnCandidates];
    int count = 0;
    for (int n = 0; n < GetClientCount() && count < kMaxSpawnCandidates; ++n)
    {
        const ClientInfo* info = GetClientInfo(GetClientId(n));
        if (info && TextEqualNoCase(info->m_name, name))
            named[count++] = GetClientId(n);
    }
    int kicked = 0;
    for (int i = 0; i < count; ++i)
    {
        char kickedName[sizeof ClientInfo::m_name];
        ClientInfo* info = GetClientInfo(named[i]);
        snprintf(kickedName, sizeof kickedName, "%s", info->m_name);
        info->m_leaveReason = "kicked";
        if (KillClient(named[i]))
        {
            char line[kGameTextSize];
            snprintf(line, sizeof line, "client '%s' was kicked by server", kickedName);
            SendTextMessage(line, 0, -1);
            kicked = 1;
        }
    }
    return kicked;
    UNGUARD;
}

int cQVServer::RespawnAllPlayers()
{
    GUARD("cQVServer::RespawnAllPlayers");
    for (int i = 0; i < m_nEntities; ++i)
    {
        cObjEntity* entity = m_entities[i];
        if (!entity || !(entity->IsEntityKindOf("obj_player") || entity->IsEntityKindOf("obj_Bot")))
            continue;
        if (ClientInfo* owner = GetClientInfo(GetPlayerId(entity)))
            owner->m_deaths = 0;
    }
    for (int n = 0; n < GetClientCount(); ++n)
    {
        const ClientInfo* info = GetClientInfo(GetClientId(n));
        if (!info || info->m_viewMode != 1)
            continue;
        if (info->m_bBot)
            SpawnBot(n);
        else
            SpawnClient(n);
    }
    return GetClientCount();
    UNGUARD;
}

namespace
{
// The first squad id of a level's own agent that no game-data character names.
constexpr int kLevelAgentIds = 10000;
// The squad grid around the player: 5 x 5 places 0.9 units apart, place 12 the player's own.
cVector3 GridPlace(const cVector3& centre, int place)
{
    return cVector3(centre.x - float(place % 5 - 2) * 0.9f, centre.y,
                    centre.z - float(place / 5 - 2) * 0.9f);
}
} // namespace

// A squad member or the protectee of a mission: made, added, marked, given the character's
// model and spawned; null (with its log line) when the class or a table slot is missing.
cObjBaseAI* cQVServer::CreateTeamMember(const char* scriptName, const char* className,
                                        const tGameCharacter& character)
{
    GUARD("cQVServer::CreateTeamMember");
    cObjEntity* entity = CreateEntity(scriptName, 0);
    if (entity && !(entity->IsEntityKindOf(scriptName) && entity->IsClassKindOf(className)))
    {
        entity->InternalRelease();
        entity = nullptr;
    }
    if (!entity || AddEntity(entity) < 0)
    {
        if (entity)
            entity->InternalRelease();
        LogPrintf(LOG_SERVER, "no '%s' for '%s': the team goes without\n", scriptName,
                  character.m_name);
        return nullptr;
    }
    cObjBaseAI* member = static_cast<cObjBaseAI*>(entity);
    member->m_createdByServer = 1;
    member->m_nCharacterId = cObjCharacter::GetCharacterIndexByName(character.m_model) + 1;
    member->Spawn();
    return member;
    UNGUARD;
}

void cQVServer::CreateTeam(cObjEntity* player)
{
    GUARD("cQVServer::CreateTeam");
    if (!SavedGamesHaveProfile() || m_gameKind != 1)
        return;
    if (m_team)
    {
        m_team->InternalRelease();
        SDELETE(m_team);
    }
    m_team = SNEW cObjTeam(this);
    cObjPlayer* leader =
        player && player->IsEntityKindOf("obj_player") && player->IsClassKindOf("cObjPlayer")
            ? static_cast<cObjPlayer*>(player)
            : nullptr;
    m_team->SetPlayer(leader);
    const cVector3 centre = leader ? leader->m_pos : cVector3(0.0f, 0.0f, 0.0f);

    // The plan of the current mission of the current saved game; without one the player plays
    // alone.
    const tSavedGame* game = CurrentSavedGame();
    if (!game || !g_gameData || game->currentLevel < 0 || game->currentLevel >= kProfileLevels)
        return;
    const tLevelProgress& plan = game->levels[game->currentLevel];
    const int characters = std::min(g_gameData->GetCharacterCount(), kProfileCharacters);
    for (int i = 1; i < characters; ++i)
    {
        const tCharacterProgress& entry = plan.characters[i];
        const tGameCharacter& character = *g_gameData->GetCharacter(i);
        if (entry.teamState != 27 && entry.teamState != 26)
        {
            // 25 is "not in the team"; any other state is a plan this game cannot follow.
            if (entry.teamState != 25)
                LogPrintf(LOG_SERVER, "CreateTeam: '%s' has the unknown team state %d: left out\n",
                          character.m_name, entry.teamState);
            continue;
        }
        // Kept as the plan says (off the grid, or the map's origin), but said.
        if (entry.teamState == 27 && (entry.position < 0 || entry.position > 24))
            LogPrintf(LOG_SERVER, "CreateTeam: '%s' has the formation place %d outside 0..24\n",
                      character.m_name, entry.position);
        cObjAgent* agent =
            static_cast<cObjAgent*>(CreateTeamMember("obj_agent", "cObjAgent", character));
        if (!agent)
            continue;
        if (entry.teamState == 27)
        {
            // With the player, carrying the whole kit.
            agent->SetPos(GridPlace(centre, entry.position));
            for (int item : entry.items)
                agent->AddMenuItem(item);
            m_team->AddAgent(agent, AGENT_DYNAMIC, character.m_id, character.m_name);
            continue;
        }
        // Waiting at its place of the level map, else at a spawn point of the first team.
        cVector3 pos(0.0f, 0.0f, 0.0f), angles(0.0f, 0.0f, 0.0f);
        if (g_world && g_world->m_levelMap)
            g_world->m_levelMap->GetAgentPos(&pos, entry.position);
        else
            FindSpawnPoint(&pos, &angles, TEAM_SPECOPS, cVector3(0.0f, 0.0f, 0.0f));
        agent->SetPos(pos);
        agent->m_angle = angles;
        for (int slot : {0, 1, 3, 4})
            agent->AddMenuItem(entry.items[slot]);
        m_team->AddAgent(agent, AGENT_STATIC, character.m_id, character.m_name);
    }

    JoinLevelSquad();

    // The index comes from the profile's file: checked, since the data's list does not.
    const tGameLevel* level = plan.levelIndex >= 0 && plan.levelIndex < g_gameData->GetLevelCount()
                                  ? g_gameData->GetLevel(plan.levelIndex)
                                  : nullptr;
    if (!level)
    {
        LogPrintf(LOG_SERVER, "CreateTeam: the plan's level %d is no level of the game data\n",
                  plan.levelIndex);
        return;
    }
    // A protectee id the characters lack (a foreign or damaged game data) is said; 0 is none.
    bool protecteeKnown = level->m_protect == 0;
    for (int i = 0; i < characters; ++i)
    {
        const tGameCharacter& character = *g_gameData->GetCharacter(i);
        if (character.m_id != level->m_protect)
            continue;
        protecteeKnown = true;
        cObjProtectee* protectee = static_cast<cObjProtectee*>(
            CreateTeamMember("obj_protectee", "cObjProtectee", character));
        if (!protectee)
            continue;
        protectee->SetPos(GridPlace(centre, plan.characters[i].position));
        // It follows the player from the start.
        protectee->Use(1, leader);
        m_team->SetProtectee(protectee, character.m_id, character.m_name);
    }
    if (!protecteeKnown)
        LogPrintf(LOG_SERVER, "CreateTeam: the level's protectee %d is no character of the game data\n",
                  level->m_protect);
    // A mission whose data names no protectee protects the one its level places, if any.
    if (!m_team->GetProtectee())
        for (int i = 0; i < m_nEntities; ++i)
        {
            cObjEntity* e = m_entities[i];
            if (!e || e->m_bDead || !e->IsEntityKindOf("obj_protectee") ||
                !e->IsClassKindOf("cObjProtectee"))
                continue;
            cObjProtectee* placed = static_cast<cObjProtectee*>(e);
            if (placed->m_createdByServer || placed->m_pTeam)
                continue;
            m_team->SetProtectee(placed, 0, e->m_name && e->m_name[0] ? e->m_name : placed->m_szName);
            break;
        }
    UNGUARD;
}

void cQVServer::JoinLevelSquad()
{
    GUARD("cQVServer::JoinLevelSquad");
    // The agents a level places are the squad of a mission played on it: they join the player's
    // team under their level names, as many as the team holds, so the squad menu reaches them.
    for (int i = 0; i < m_nEntities && m_team->GetAgentCount() < cObjTeam::kMaxAgents; ++i)
    {
        cObjEntity* e = m_entities[i];
        if (!e || e->m_bDead || !e->IsEntityKindOf("obj_agent") || !e->IsClassKindOf("cObjAgent"))
            continue;
        cObjAgent* agent = static_cast<cObjAgent*>(e);
        if (agent->m_createdByServer || agent->m_pTeam || agent->m_health <= 0.0f)
            continue;
        const char* name = e->m_name && e->m_name[0] ? e->m_name : agent->m_szName;
        // A character of the game data by that name lends its id; any other agent takes one
        // past the characters' by its slot, since the squad lists leave out agents of no id.
        int id = kLevelAgentIds + i;
        const int characters = g_gameData ? g_gameData->GetCharacterCount() : 0;
        for (int c = 0; c < characters; ++c)
        {
            const tGameCharacter* character = g_gameData->GetCharacter(c);
            if (character &&
                (strncmp(character->m_shortName, name, sizeof character->m_shortName) == 0 ||
                 strncmp(character->m_name, name, sizeof character->m_name) == 0))
            {
                id = character->m_id;
                break;
            }
        }
        char copy[sizeof agent->m_szName];
        snprintf(copy, sizeof copy, "%s", name);
        if (m_team->AddAgent(agent, AGENT_DYNAMIC, id, copy))
            LogPrintf(LOG_SERVER, "CreateTeam: the level's agent '%s' joins the squad\n", copy);
    }
    UNGUARD;
}
