/*
 * Defines the switches and numbers that the game's entities read, with starting values that hold
 * until something writes others. The arrays run from easy to hard: g_aiLookDelay gives 0.3 at
 * index 0 and 0.1 at index 2.
 */
#include "objects/ObjectVars.h"

int g_noClip = 0;
float g_godTime = 2.0f;
int g_god = 0;
int g_playerTired = 1;
int g_camThirdPerson = 0;
int g_rDrawPhysModel = 0;
int g_rDrawPivot = 0;
int g_rDrawAABB = 0;
int g_showModelInfo = 0;
int g_rModelMaxShadows = 1;
int g_aiDisable = 0;
int g_aiUsePathFinding = 1;
int g_aiHollowMan = 0;
int g_aiGodMode = 0;
int g_aiProtectProtectee = 0;
int g_aiDisableEyes = 0;
int g_aiDisableEars = 0;
float g_aiHearRange[3] = {30.0f, 40.0f, 50.0f};
float g_aiPlayerDamage[3] = {20.0f, 7.0f, 3.0f};
float g_aiLookDelay[3] = {0.3f, 0.2f, 0.1f};
float g_aiGunSpread[3] = {4.0f, 2.5f, 1.0f};
float g_aiFov = -0.5f;
float g_aiDarkSpread = 3.0f;
int g_aiTrace = 0;
float g_ctfFlagReturnTime = 45.0f;
cFont* g_gameFont = nullptr;
