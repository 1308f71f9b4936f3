#pragma once
// tLevelEntityHost: what the movers, doors, props, sound sources and world properties ask of
// the game around them beside the game server: the game client's overlay script, and a player
// letting go of what it carries. The game installs the client's operation when its server is
// made, the player's class its own; until then each is null and the entities go without (a bare
// manager, a tool that reads levels). The Host* shorthands below also reach the running game
// server (g_entityServer: its sound cache, sound and effect messages, music track list and player
// teams), and do nothing without one. Main thread only.

#include "foundation/math/Vector3.h"
#include "objects/EntityServer.h"

#include <cstdint>

class cObjEntity;

struct tLevelEntityHost
{
    // The game client's overlay script.
    void (*SetClientScript)(const char* fileName);
    // A player drops (throws) what it carries; installed by the player's side. Without it a
    // prop that breaks or leaves the physics world only forgets its carrier, and the player's
    // own update lets go of an object that is gone.
    void (*DropPickedObject)(cObjEntity* player);
};

extern tLevelEntityHost g_levelEntityHost;

// Installs the game's operations (the game server does, when it is made).
void InstallLevelEntityHost();

// The operations, each a no-op (or "nothing sent", 0xFFFF, -1, team 4) without a game server or
// while not installed.
inline uint16_t HostLoadSound(const char* name, uint8_t loadFlags, float minDistance,
                              uint8_t record)
{
    return g_entityServer ? g_entityServer->svLoadSound(name, loadFlags, minDistance, record)
                          : uint16_t(0xFFFF);
}
// The cache index as the movers and props keep it: -1 for none.
inline int HostLoadSoundIndex(const char* name, uint8_t loadFlags, float minDistance)
{
    const uint16_t index = HostLoadSound(name, loadFlags, minDistance, 1);
    return index == 0xFFFF ? -1 : index;
}
inline void HostReleaseSound(int cacheIndex)
{
    if (g_entityServer)
        g_entityServer->SvReleaseSound(cacheIndex);
}
inline int HostPlaySound(int cacheIndex, const cVector3& pos, uint8_t gain, uint8_t looping,
                         int kind)
{
    return g_entityServer ? g_entityServer->SvSendPlaySound(cacheIndex, pos, gain, looping, kind)
                          : -1;
}
inline int HostPlaySoundWithEnt(int cacheIndex, int entity, const cVector3& pos, uint8_t gain,
                                uint8_t looping, int kind)
{
    return g_entityServer
               ? g_entityServer->SvSendPlaySound(cacheIndex, entity, pos, gain, looping, kind)
               : -1;
}
inline void HostStopSound(int playId)
{
    if (g_entityServer)
        g_entityServer->svStopSound(playId);
}
inline void HostStopLoopingSound(int playId)
{
    if (g_entityServer)
        g_entityServer->svStopLoopingSound(playId);
}
inline void HostSendFX(const cVector3& pos, const cVector3& dir, uint8_t type)
{
    if (g_entityServer)
        g_entityServer->SendFX(pos, dir, type);
}
inline void HostMusicSetTracks(const char* text)
{
    if (g_entityServer)
        g_entityServer->MusicSetTracks(text);
}
inline int HostGetPlayerTeam(cObjEntity* player)
{
    return g_entityServer ? g_entityServer->GetPlayerTeam(player) : 4;
}
inline void HostSetClientScript(const char* fileName)
{
    if (g_levelEntityHost.SetClientScript)
        g_levelEntityHost.SetClientScript(fileName);
}
inline void HostDropPickedObject(cObjEntity* player)
{
    if (g_levelEntityHost.DropPickedObject)
        g_levelEntityHost.DropPickedObject(player);
}
