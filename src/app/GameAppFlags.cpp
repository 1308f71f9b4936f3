#include "app/GameAppFlags.h"

int g_singlePlayer = 1;
int g_otherView = 0;
int g_gameMenuOpen = 0;
int g_chatOpen = 0;
double g_frameTime = 0.0;
cHud* g_hud = nullptr;
int g_noClip = 0;
float g_godTime = 2.0f;
int g_god = 0;
int g_playerTired = 1;
int g_camThirdPerson = 0;
int g_rDrawPhysModel = 0;
int g_rDrawPivot = 0;
int g_rDrawAABB = 0;
int g_showModelInfo = 0;
cFont* g_gameFont = nullptr;
