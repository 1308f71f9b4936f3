// Test definitions of the operations the game server and client call in the parts of their
// neighbours that have not come yet. Each group is as small as the joining, leaving and frame
// tests need, and goes when its owner's own definitions come:
//   dialogs and equipment, the per-frame message and prediction, and
//   the player's team.
// None of this is part of the game.
#include "GameTestSupport.h"
#include "entity/ObjEntity.h"
#include "game/client/QVClient.h"
#include "game/server/QVServer.h"
#include "objects/ai/ObjTeam.h"
#include "objects/level/GameRules.h"
#include "objects/weapon/ObjAmmos.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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

// ---------------------------------------------------------------------------------------------
// The ammunition's weapon classes: none. Weak, since the objects tests define their own.

__attribute__((weak)) const char* cObjEntityAmmo::GetWeaponClass(int)
{
    return "";
}
