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
#include <string>
#include <vector>

// ---------------------------------------------------------------------------------------------
// The client's sounds: none.

// The cache's quick-save block in its format: an empty cache writes its count 0; a block read
// back is walked whole (count, then per entry index, path length, path, flags, distance,
// references, record flag) and its entries dropped.
int cQVServer::SaveSound(FILE* file)
{
    const int32_t count = 0;
    return fwrite(&count, 4, 1, file) == 1 ? 1 : 0;
}

int cQVServer::LoadSound(FILE* file)
{
    int32_t count = 0;
    if (fread(&count, 4, 1, file) != 1 || count < 0 || count > 512)
        return 0;
    for (int i = 0; i < count; ++i)
    {
        int32_t index = 0, length = 0, references = 0;
        char path[260];
        uint8_t flags = 0, recordFlag = 0;
        float distance = 0;
        if (fread(&index, 4, 1, file) != 1 || index < 0 || index >= 512 ||
            fread(&length, 4, 1, file) != 1 || length < 1 || length > int32_t(sizeof path) ||
            fread(path, size_t(length), 1, file) != 1 || fread(&flags, 1, 1, file) != 1 ||
            fread(&distance, 4, 1, file) != 1 || fread(&references, 4, 1, file) != 1 ||
            fread(&recordFlag, 1, 1, file) != 1)
            return 0;
    }
    return 1;
}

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
// The player's team: never made by the test definitions above.

cObjTeam::cObjTeam() {}

cObjTeam::~cObjTeam() {}

void cObjTeam::SetPlayer(cObjEntity*) {}

void cObjTeam::AddAgent(cObjEntity*, int, int, const char*) {}

void cObjTeam::SetProtectee(cObjEntity*, int, const char*) {}

void cObjTeam::Update(float) {}

void cObjTeam::ClearEvents() {}

void cObjTeam::InternalRelease() {}
