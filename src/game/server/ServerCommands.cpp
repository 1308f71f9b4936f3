// cQVServer's side of the player commands: message 11 (a full command) and 12 (the last one
// again) handed to the client's player entity or moving an observer's viewpoint, and the use
// action that the player entity asks for.
//
// A command's camera position comes from the client and reaches the viewpoint, the leaf search
// and the snapshot's visibility walk: a message 11 whose position is not finite is dropped and
// counted, and the stored command stays, so a later message 12 repeats the last good one.
#include "entity/ObjEntity.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "game/SnapshotRecord.h"
#include "game/World.h"
#include "game/server/QVServer.h"
#include "objects/character/Player.h"
#include "world/bsp/BspTree.h"

#include <cmath>

namespace
{
// The use action reaches this far from the gun position.
constexpr float kUseDistance = 2.0f;
// What the use ray stops at: entities and the world.
constexpr int kUseMask = 0x200;
constexpr float kDegreesToRadians = 0.017453292f;

cObjEntity* PlayerOf(cQVServer& server, const ClientInfo& info)
{
    cObjEntity* entity = server.GetEntity(info.m_playerEntity);
    return entity && entity->IsEntityKindOf("obj_player") ? entity : nullptr;
}

// The player applies the command; a player entity not built on the player class (a test's)
// takes it through the weak hand-over when a program defines one.
void GiveCommand(cObjEntity* entity, const PlayerCommand* command)
{
    if (cObjPlayer* player = cQVServer::AsPlayer(entity))
        player->SetCommand(command);
    else if (HandPlayerCommand)
        HandPlayerCommand(entity, command);
}

// The observer's viewpoint follows the given command.
void MoveObserver(ClientInfo& info, const PlayerCommand& command)
{
    info.m_observerPos = command.m_position;
    info.m_observerAngles.Set(command.m_pitch, command.m_yaw, command.m_roll);
}
} // namespace

void cQVServer::ReceiveClientCommand(int clientId)
{
    GUARD("cQVServer::ReceiveClientCommand");
    PlayerCommand command = {};
    command.m_sequence = m_reader.ReadU16(0xFFFF);
    command.m_pitch = AngleFromWire(m_reader.ReadU16(0));
    command.m_yaw = AngleFromWire(m_reader.ReadU16(0));
    command.m_roll = AngleFromWire(m_reader.ReadU16(0));
    command.m_position = m_reader.ReadVec3(cVector3(0, 0, 0));
    command.m_buttons = m_reader.ReadU32(0xFFFFFFFFu);
    command.m_teamCommand = m_reader.ReadU8(0xFF);
    ClientInfo* info = GetClientInfo(clientId);
    if (!info)
        return;
    if (!std::isfinite(command.m_position.x) || !std::isfinite(command.m_position.y) ||
        !std::isfinite(command.m_position.z))
    {
        ++g_snapCounters.m_badCommands;
        LogPrintf(LOG_SERVER, "client %d: a command with a position that is not finite, dropped\n",
                  clientId);
        return;
    }
    if (info->m_viewMode == 0)
        MoveObserver(*info, info->m_lastCommand);
    else if (info->m_viewMode == 1)
        if (cObjEntity* player = PlayerOf(*this, *info))
            GiveCommand(player, &command);
    // The player's operations may change the table.
    if ((info = GetClientInfo(clientId)) != nullptr)
        info->m_lastCommand = command;
    UNGUARD;
}

void cQVServer::ReceiveSameClientCommand(int clientId)
{
    GUARD("cQVServer::ReceiveSameClientCommand");
    ClientInfo* info = GetClientInfo(clientId);
    if (!info)
        return;
    if (info->m_viewMode == 0)
        MoveObserver(*info, info->m_lastCommand);
    else if (info->m_viewMode == 1)
        if (cObjEntity* player = PlayerOf(*this, *info))
        {
            const PlayerCommand command = info->m_lastCommand;
            GiveCommand(player, &command);
        }
    UNGUARD;
}

void cQVServer::Use(cObjEntity* character)
{
    GUARD("cQVServer::Use");
    if (!character || !g_world)
        return;
    const double p = double(character->m_angle.x * kDegreesToRadians);
    const double y = double(character->m_angle.y * kDegreesToRadians);
    const cVector3 ahead(float(std::cos(p) * std::sin(y)), float(-std::sin(p)),
                         float(std::cos(p) * std::cos(y)));
    cVector3 start;
    character->GetGunPos(start);
    tRayHit hit = {};
    if (g_world->RayHit(start, ahead, kUseDistance, &hit, kUseMask) && hit.m_kind == BSP_HIT_ENTITY)
    {
        if (!hit.m_entity)
            cDebugSystem::AssertHelper("in.hitEnt!=NULL", __FILE__, __LINE__);
        else
            hit.m_entity->Use(1, character);
    }
    UNGUARD;
}

__attribute__((no_sanitize("vptr"))) cObjPlayer* cQVServer::AsPlayer(cObjEntity* entity)
{
    // The class is checked by its descriptors; the cast stays outside the dynamic type check,
    // which would tie the server to the player's code.
    if (!entity || !entity->IsEntityKindOf("obj_player"))
        return nullptr;
    for (const cEntityReplicator* r = entity->GetReplicator(); r; r = r->m_parent)
        if (r == &cObjCharacter::s_replicator)
            return static_cast<cObjPlayer*>(entity);
    return nullptr;
}
