// Test definitions of the operations the game server and client call in the parts of their
// neighbours that have not come yet. Each group is as small as the joining, leaving and frame
// tests need, and goes when its owner's own definitions come:
//   spawning and teams, scores, the sound cache and client sounds, texts, dialogs and equipment,
//   the per-frame message and prediction, bots, the player's team and the game rules.
// None of this is part of the game.
#include "GameTestSupport.h"
#include "entity/ObjEntity.h"
#include "game/client/QVClient.h"
#include "game/server/QVServer.h"
#include "objects/ai/ObjTeam.h"
#include "objects/level/GameRules.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Spawning and teams.

const char* cQVServer::GetTeamName(int index)
{
    static const char* const kNames[] = {"SpecOps", "Tango", "Observers", "the Game", "NONE"};
    return index >= 0 && index <= 4 ? kNames[index] : "NONE";
}

void cQVServer::SetClientTeam(int clientId, int team)
{
    ClientInfo* info = GetClientInfo(clientId);
    if (!info || info->m_team == team)
        return;
    info->m_team = team;
    info->m_statsChanged |= 0x08;
    m_bClientListChanged = 1;
}

int cQVServer::GetBestTeamForClient(int clientId)
{
    if (clientId != -1)
    {
        const ClientInfo* info = GetClientInfo(clientId);
        if (!info)
            return -1;
        if (info->m_team != TEAM_NONE)
            return info->m_team;
    }
    if (GetGameKind() == 1 || GetGameKind() == 2)
        return TEAM_GAME;
    if (GetGameKind() == 3)
    {
        int counts[2] = {0, 0};
        for (int n = 0; n < GetClientCount(); ++n)
        {
            const int id = GetClientId(n);
            const ClientInfo* other = GetClientInfo(id);
            if (id != clientId && other && (other->m_team == 0 || other->m_team == 1))
                ++counts[other->m_team];
        }
        return counts[1] < counts[0] ? TEAM_TANGO : TEAM_SPECOPS;
    }
    return TEAM_NONE;
}

cObjEntity* cQVServer::SpawnClient(int clientIndex)
{
    const int id = GetClientId(clientIndex);
    ClientInfo* info = GetClientInfo(id);
    if (!info)
        return nullptr;
    if (cObjEntity* old = GetEntity(info->m_playerEntity))
        old->m_flags |= kEntityFlagRemove;
    cObjEntity* player = CreateEntity("obj_player", 0);
    const int slot = player ? AddEntity(player) : -1;
    info->m_playerEntity = info->m_viewEntity = slot;
    info->m_viewMode = 1;
    StartMessage(0);
    cGameMsgWriter out(GetMessageStream());
    WriteJoinStateMsg(out, 1);
    WriteEntitySlotMsg(out, SvMsg_PlayerEntity, slot);
    EndMessage(id, kGameMsgReliable, 1);
    return player;
}

void cQVServer::SpawnObserver(int clientIndex)
{
    const int id = GetClientId(clientIndex);
    ClientInfo* info = GetClientInfo(id);
    if (!info)
        return;
    if (cObjEntity* old = GetEntity(info->m_playerEntity))
        old->m_flags |= kEntityFlagRemove;
    info->m_playerEntity = info->m_viewEntity = -1;
    info->m_viewMode = 0;
    StartMessage(0);
    cGameMsgWriter out(GetMessageStream());
    WriteJoinStateMsg(out, 0);
    WriteEntitySlotMsg(out, SvMsg_PlayerEntity, -1);
    EndMessage(id, kGameMsgReliable, 1);
}

int cQVServer::KillClient(int clientId)
{
    ClientInfo* info = GetClientInfo(clientId);
    if (!info)
        return 0;
    if (cObjEntity* player = GetEntity(info->m_playerEntity))
        player->m_flags |= kEntityFlagRemove;
    info->m_playerEntity = info->m_viewEntity = -1;
    DisconnectClient(clientId);
    return 1;
}

int cQVServer::KillClient2(const char* name)
{
    if (!name || !name[0])
        return 0;
    std::vector<int> named;
    for (int n = 0; n < GetClientCount(); ++n)
    {
        const ClientInfo* info = GetClientInfo(GetClientId(n));
        if (info && TextEqualNoCase(info->m_name, name))
            named.push_back(GetClientId(n));
    }
    int kicked = 0;
    for (int id : named)
        kicked |= KillClient(id);
    return kicked;
}

const char* cQVServer::GetPlayerName(cObjEntity* entity)
{
    return entity ? GetPlayerName(entity->m_id) : nullptr;
}

const char* cQVServer::GetPlayerName(int entityIndex)
{
    for (const auto& [id, info] : m_clients)
        if (entityIndex >= 0 && info.m_playerEntity == entityIndex)
            return info.m_name;
    return nullptr;
}

int cQVServer::RespawnAllPlayers()
{
    for (int n = 0; n < GetClientCount(); ++n)
    {
        const ClientInfo* info = GetClientInfo(GetClientId(n));
        if (info && info->m_viewMode == 1)
            SpawnClient(n);
    }
    return GetClientCount();
}

void cQVServer::CreateTeam(cObjEntity*) {}

// ---------------------------------------------------------------------------------------------
// Scores.

void cQVServer::InitClientStats(int clientId, uint8_t keepBits)
{
    ClientInfo* info = GetClientInfo(clientId);
    if (!info)
        return;
    info->m_statsChanged = 0x7F;
    if (!(keepBits & 0x01))
        info->m_kills = 0;
    if (!(keepBits & 0x02))
        info->m_score = 0;
    if (!(keepBits & 0x04))
        info->m_deaths = 0;
    if (!(keepBits & 0x08))
        info->m_team = TEAM_NONE;
    if (!(keepBits & 0x10))
        info->m_teamAScore = 0;
    if (!(keepBits & 0x20))
        info->m_teamTScore = 0;
    if (!(keepBits & 0x40))
        info->m_ready = 0;
    m_bClientListChanged = 1;
}

void cQVServer::UpdateClientStats()
{
    if (gametest::g_recordFrameSteps)
        gametest::UpdateLog().push_back("stats");
}

void cQVServer::BuildStatsSegment(cByteStream*, int) {}

void cQVServer::PackStatsForClient(int, cByteStream*, int) {}

// ---------------------------------------------------------------------------------------------
// The sound cache: an empty one.

void cQVServer::SvSoundinit() {}

void cQVServer::SvSendLoadSoundList()
{
    cGameMsgWriter out(GetMessageStream());
    out.WriteU16(0);
}

void cQVServer::SvSendCachedSounds2Client(int) {}

void cQVServer::SvRefreshMusic(float)
{
    if (gametest::g_recordFrameSteps)
        gametest::UpdateLog().push_back("music");
}

void cQVServer::AgeSoundEvents(float)
{
    if (gametest::g_recordFrameSteps)
        gametest::UpdateLog().push_back("heard sounds");
}

void cQVServer::ClearSoundEvents() {}

void cQVClient::ClSoundInit() {}

void cQVClient::ClSoundReleaseAll() {}

int cQVClient::clLoadSoundList()
{
    const int count = Reader().ReadU16(0);
    for (int i = 0; i < count; ++i)
    {
        uint8_t record[5];
        if (Reader().ReadBytes(record, 5) < 5)
            return 0;
    }
    return 1;
}

void cQVClient::clLoadMaterialSounds() {}

void cQVClient::ClRefreshSound(float) {}

// ---------------------------------------------------------------------------------------------
// Texts: server texts to everybody.

int cQVServer::SendTextMessage(const char* text, uint8_t mode, int)
{
    if (!text || mode != 0)
        return 1;
    StartMessage(0);
    cGameMsgWriter out(GetMessageStream());
    out.WriteU8(SvMsg_Text);
    out.WriteU8(0);
    out.WriteString(text);
    EndMessage(-1, kGameMsgReliable, 1);
    return 1;
}

int cQVClient::SendChat(const char* text, uint8_t mode)
{
    StartMessage(0);
    cGameMsgWriter out(GetMessageStream());
    out.WriteU8(ClMsg_Chat);
    out.WriteU8(mode);
    out.WriteString(text);
    EndMessage(kGameMsgReliable);
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Dialogs and equipment.

void cQVServer::SetDefaultTeamEquipment(int, int) {}

void cQVServer::SendPlayerEquipData(int) {}

void cQVClient::ResetMenuBools() {}

void cQVClient::SetRestrictions(const uint8_t* block)
{
    if (block)
        memcpy(m_restrictions, block, sizeof m_restrictions);
}

void cQVClient::GetRestrictions(uint8_t* block) const
{
    if (block)
        memcpy(block, m_restrictions, sizeof m_restrictions);
}

void cQVClient::ClearRestrictions()
{
    memset(m_restrictions, 0, sizeof m_restrictions);
}

// ---------------------------------------------------------------------------------------------
// The per-frame message: the frame's broadcast messages, the pause when it changed, and a
// snapshot without records.

void cQVServer::SendClientMessages(int clientIndex)
{
    const int id = GetClientId(clientIndex);
    if (gametest::g_recordFrameSteps)
        gametest::UpdateLog().push_back("send " + std::to_string(clientIndex));
    ClientInfo* info = GetClientInfo(id);
    if (!info || info->m_state != ClientInfo_GameStarted || info->m_viewMode == 2 || info->m_bBot)
        return;
    StartMessage(0);
    cGameMsgWriter out(GetMessageStream());
    out.WriteBytes(GetBroadcastStream().GetBuffer(), GetBroadcastStream().GetLength());
    if (info->m_lastPause != IsPaused())
    {
        info->m_lastPause = IsPaused();
        WritePauseMsg(out, uint8_t(IsPaused()));
    }
    out.WriteU8(SvMsg_Snapshot);
    out.WriteU16(uint16_t(info->m_lastCommand.m_sequence));
    out.WriteU16(0xFFFF);
    EndMessage(id, kGameMsgUnreliable, 1);
}

void cQVClient::ClInterpolation() {}

void cQVClient::ResetPredictionStates() {}

void cQVClient::ClUpdatePrediction() {}

void cQVClient::ClPrediction() {}

// ---------------------------------------------------------------------------------------------
// Bots: none.

cObjEntity* cQVServer::AddBot(int)
{
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// The player's team: never made by the test definitions above.

cObjTeam::cObjTeam() {}

cObjTeam::~cObjTeam() {}

void cObjTeam::SetPlayer(cObjEntity*) {}

void cObjTeam::AddAgent(cObjEntity*, int, int, const char*) {}

void cObjTeam::SetProtectee(cObjEntity*, int, const char*) {}

void cObjTeam::Update(float) {}

void cObjTeam::ClearEvents() {}

void cObjTeam::InternalRelease() {}

// ---------------------------------------------------------------------------------------------
// The game rules: the server holds none until the rules come; only the class's life, frame and
// end are defined, for the checks of a build with the sanitizers and the console's "WinLevel".

cObjGameRules::cObjGameRules() {}

cObjGameRules::~cObjGameRules() {}

void cObjGameRules::Update(float) {}

void cObjGameRules::GameOver(int win, const char* message)
{
    if (m_bGameOver)
        return;
    m_bGameOver = 1;
    m_bWin = win;
    snprintf(m_requestMessage, sizeof m_requestMessage, "%s", message ? message : "");
}

// ---------------------------------------------------------------------------------------------
// The messages and rules the level logic entities ask for: recorded as lines for the tests
// ("dialog NAME x y z DIST", "break INDEX KIND", "debrief TEXT").

std::vector<std::string>& gametest::WorldEntityCalls()
{
    static std::vector<std::string> calls;
    return calls;
}

void cQVServer::SvPlayDialog(const char* name, uint8_t, int, const cVector3& position,
                             float minDistance, uint8_t, int)
{
    if (!name)
        return;
    char line[600];
    snprintf(line, sizeof line, "dialog %s %g %g %g %g", name, position.x, position.y, position.z,
             minDistance);
    gametest::WorldEntityCalls().push_back(line);
}

void cQVServer::SendBreakBsp(int brush, const cVector3&, const cVector3&, uint8_t kind)
{
    gametest::WorldEntityCalls().push_back("break " + std::to_string(brush) + " " +
                                           std::to_string(int(kind)));
}

void cObjGameRules::AddDebriefMsg(const char* text)
{
    gametest::WorldEntityCalls().push_back(std::string("debrief ") + (text ? text : ""));
}
