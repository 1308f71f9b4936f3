/*
 * Passes the client's display and gun calls on through g_clientOverlays. A null entry makes the
 * call do nothing or return 0; for gunExhaust, pos and angles then stay as the caller set them.
 */
#include "game/client/ClientOverlays.h"

tClientOverlays g_clientOverlays;

void ClientCreateHud()
{
    if (g_clientOverlays.createHud)
        g_clientOverlays.createHud();
}

void ClientDeleteHud()
{
    if (g_clientOverlays.deleteHud)
        g_clientOverlays.deleteHud();
}

int ClientHudHoldsKey(int key)
{
    return g_clientOverlays.hudHoldsKey ? g_clientOverlays.hudHoldsKey(key) : 0;
}

int ClientHudTeamCommand()
{
    return g_clientOverlays.hudTeamCommand ? g_clientOverlays.hudTeamCommand() : 0;
}

int ClientGunExhaust(uint16_t owner, cVector3* pos, cVector3* angles)
{
    return g_clientOverlays.gunExhaust ? g_clientOverlays.gunExhaust(owner, pos, angles) : 0;
}
