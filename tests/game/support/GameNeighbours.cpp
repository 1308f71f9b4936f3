// Test definitions of the operations the game server and client call in the parts of their
// neighbours that have not come yet. Each group is as small as the joining, leaving and frame
// tests need, and goes when its owner's own definitions come:
//   client sounds, dialogs and equipment, the per-frame message and prediction, and the
//   player's team.
// None of this is part of the game.
#include "GameTestSupport.h"
#include "entity/ObjEntity.h"
#include "game/client/QVClient.h"
#include "game/server/QVServer.h"
#include "objects/ai/ObjTeam.h"
#include "objects/level/GameRules.h"

#include <cstdio>
#include <cstring>
#include <vector>

// ---------------------------------------------------------------------------------------------
// The client's sounds: none.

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
// The player's team: never made by the test definitions above.

cObjTeam::cObjTeam() {}

cObjTeam::~cObjTeam() {}

void cObjTeam::SetPlayer(cObjEntity*) {}

void cObjTeam::AddAgent(cObjEntity*, int, int, const char*) {}

void cObjTeam::SetProtectee(cObjEntity*, int, const char*) {}

void cObjTeam::Update(float) {}

void cObjTeam::ClearEvents() {}

void cObjTeam::InternalRelease() {}

