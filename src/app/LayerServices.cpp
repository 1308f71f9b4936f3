#include "app/LayerServices.h"

#include "app/FirstPersonGun.h"
#include "app/GameAppFlags.h"
#include "app/hud/Hud.h"
#include "entity/EntityReplicator.h"
#include "game/client/ClientOverlays.h"
#include "menu/Profile.h"
#include "objects/ObjectClasses.h"
#include "physics/EntityPhysicsOps.h"
#include "objects/SavedGame.h"
#include "render/ConsoleDrawing.h"
#include "world/RenderCompanions.h"
#include "world/brushmodel/BrushModelOps.h"

namespace
{
// The client's way to the program's head-up display and first-person gun.
void InstallClientOverlays()
{
    g_clientOverlays.createHud = CreateHud;
    g_clientOverlays.deleteHud = DeleteHud;
    g_clientOverlays.hudHoldsKey = [](int key) -> int
    { return g_hud && g_hud->CommandMenuHoldsKey(key) ? 1 : 0; };
    g_clientOverlays.hudTeamCommand = []() -> int { return g_hud ? g_hud->GetTeamCommand() : 0; };
    g_clientOverlays.gunExhaust = [](uint16_t owner, cVector3* pos, cVector3* angles) -> int
    {
        if (!g_firstPersonGun || owner != g_firstPersonGun->GetOwnerId())
            return 0;
        *pos = g_firstPersonGun->GetExhaustPos();
        *angles = g_firstPersonGun->GetExhaustAngles();
        return 1;
    };
}

// The server's and the entities' way to the menus' profile's saved games.
void InstallSavedGames()
{
    g_savedGames.hasProfile = []() -> int { return g_profile ? 1 : 0; };
    g_savedGames.current = []() -> tSavedGame*
    { return g_profile ? g_profile->GetCurrentGame() : nullptr; };
}
} // namespace

void InstallLayerServices()
{
    // The objects' registration registers the effects' classes first: their ids come first.
    SetEntityClassRegistration(RegisterObjectEntityClasses);
    InstallConsoleDrawing();
    InstallRenderCompanions();
    InstallBrushModelOps();
    InstallEntityPhysics();
    InstallClientOverlays();
    InstallSavedGames();
}
