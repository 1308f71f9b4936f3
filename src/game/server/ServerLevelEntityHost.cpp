// The game's side of the level entities' requests (tLevelEntityHost): the game client's overlay.
// Their requests of the server go through the entity server (cEntityServer).
#include "game/client/QVClient.h"
#include "objects/level/LevelEntityHost.h"

namespace
{
void SetClientScript(const char* fileName)
{
    if (g_client)
        g_client->SetClientScript(fileName);
}
} // namespace

void InstallLevelEntityHost()
{
    // The carried object's drop is the player's to install (the server does not link the
    // characters).
    g_levelEntityHost.SetClientScript = SetClientScript;
}
