/*
 * Start values of the shared front-end state: an empty request, main menu mode.
 */
#include "menu/MenuState.h"

tMenuStartRequest g_menuStartRequest = {};
int g_menuMode = 3;
int g_legacyMenus = 0;
