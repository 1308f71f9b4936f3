#pragma once
// tLevelEntityHost: what the movers, doors, props, sound sources and world properties ask of
// the game around them: the game server's sound cache, sound and effect messages, music track
// list and player teams, the game client's overlay script, and a player letting go of what it
// carries. The game server installs the operations when it is made; until then each is null and
// the entities go without (a bare manager, a tool that reads levels). The entities reach the
// game only through here, so linking them never drags the server, the client or the characters
// in. Main thread only.

#include "foundation/math/Vector3.h"

#include <cstdint>

class cObjEntity;

struct tLevelEntityHost
{
    // The server's sound cache index of the file (0xFFFF when it cannot be registered).
    uint16_t (*LoadSound)(const char* name, uint8_t loadFlags, float minDistance,
                          uint8_t recordFlag);
    void (*ReleaseSound)(int cacheIndex);
    // The play id, or -1 when nothing was sent.
    int (*PlaySound)(int cacheIndex, const cVector3& pos, uint8_t gain, uint8_t looping, int kind);
    int (*PlaySoundWithEnt)(int cacheIndex, int entity, const cVector3& pos, uint8_t gain,
                            uint8_t looping, int kind);
    void (*StopSound)(int playId);
    void (*StopLoopingSound)(int playId);
    void (*SendFX)(const cVector3& pos, const cVector3& dir, uint8_t type);
    void (*MusicSetTracks)(const char* text);
    // The side the player's client plays on (4 none).
    int (*GetPlayerTeam)(cObjEntity* player);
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

// The operations, each a no-op (or "nothing sent", 0xFFFF, -1, team 4) while not installed.
inline uint16_t HostLoadSound(const char* name, uint8_t loadFlags, float minDistance,
                              uint8_t record)
{
    return g_levelEntityHost.LoadSound
               ? g_levelEntityHost.LoadSound(name, loadFlags, minDistance, record)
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
    if (g_levelEntityHost.ReleaseSound)
        g_levelEntityHost.ReleaseSound(cacheIndex);
}
inline int HostPlaySound(int cacheIndex, const cVector3& pos, uint8_t gain, uint8_t looping,
                         int kind)
{
    return g_levelEntityHost.PlaySound
               ? g_levelEntityHost.PlaySound(cacheIndex, pos, gain, looping, kind)
               : -1;
}
inline int HostPlaySoundWithEnt(int cacheIndex, int entity, const cVector3& pos, uint8_t gain,
                                uint8_t looping, int kind)
{
    return g_levelEntityHost.PlaySoundWithEnt
               ? g_levelEntityHost.PlaySoundWithEnt(cacheIndex, entity, pos, gain, looping, kind)
               : -1;
}
inline void HostStopSound(int playId)
{
    if (g_levelEntityHost.StopSound)
        g_levelEntityHost.StopSound(playId);
}
inline void HostStopLoopingSound(int playId)
{
    if (g_levelEntityHost.StopLoopingSound)
        g_levelEntityHost.StopLoopingSound(playId);
}
inline void HostSendFX(const cVector3& pos, const cVector3& dir, uint8_t type)
{
    if (g_levelEntityHost.SendFX)
        g_levelEntityHost.SendFX(pos, dir, type);
}
inline void HostMusicSetTracks(const char* text)
{
    if (g_levelEntityHost.MusicSetTracks)
        g_levelEntityHost.MusicSetTracks(text);
}
inline int HostGetPlayerTeam(cObjEntity* player)
{
    return g_levelEntityHost.GetPlayerTeam ? g_levelEntityHost.GetPlayerTeam(player) : 4;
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
