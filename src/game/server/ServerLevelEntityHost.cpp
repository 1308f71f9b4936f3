// The game's side of the level entities' requests (tLevelEntityHost): the running game server's
// sounds, effects, music and teams, and the game client's overlay.
#include "foundation/debug/Guard.h"
#include "game/client/QVClient.h"
#include "game/server/QVServer.h"
#include "objects/level/LevelEntityHost.h"

namespace
{
uint16_t LoadSound(const char* name, uint8_t loadFlags, float minDistance, uint8_t record)
{
    return g_server ? g_server->svLoadSound(name, loadFlags, minDistance, record) : 0xFFFF;
}
void ReleaseSound(int cacheIndex)
{
    if (g_server)
        g_server->SvReleaseSound(cacheIndex);
}
int PlaySound(int cacheIndex, const cVector3& pos, uint8_t gain, uint8_t looping, int kind)
{
    return g_server ? g_server->SvSendPlaySound(cacheIndex, pos, gain, looping, kind) : -1;
}
int PlaySoundWithEnt(int cacheIndex, int entity, const cVector3& pos, uint8_t gain, uint8_t looping,
                     int kind)
{
    return g_server ? g_server->SvSendPlaySound(cacheIndex, entity, pos, gain, looping, kind) : -1;
}
void StopSound(int playId)
{
    if (g_server)
        g_server->svStopSound(playId);
}
void StopLoopingSound(int playId)
{
    if (g_server)
        g_server->svStopLoopingSound(playId);
}
void SendFX(const cVector3& pos, const cVector3& dir, uint8_t type)
{
    if (g_server)
        g_server->SendFX(pos, dir, type);
}
void MusicSetTracks(const char* text)
{
    if (g_server)
        g_server->MusicSetTracks(text);
}
int GetPlayerTeam(cObjEntity* player)
{
    return g_server ? g_server->GetPlayerTeam(player) : 4;
}
void SetClientScript(const char* fileName)
{
    if (g_client)
        g_client->SetClientScript(fileName);
}
} // namespace

void InstallLevelEntityHost()
{
    // The carried object's drop is the player's to install (the server does not link the
    // characters); the other operations are the server's and the client's.
    const auto drop = g_levelEntityHost.DropPickedObject;
    g_levelEntityHost = {LoadSound,     ReleaseSound,     PlaySound, PlaySoundWithEnt,
                         StopSound,     StopLoopingSound, SendFX,    MusicSetTracks,
                         GetPlayerTeam, SetClientScript,  drop};
}
