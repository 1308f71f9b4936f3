/*
 * Gives the program's own globals their storage, null or zero before any constructor runs.
 */
#include "app/GameAppFlags.h"

cGameMenu* g_gameMenu = nullptr;
cHud* g_hud = nullptr;
int g_showHealth = 0;
