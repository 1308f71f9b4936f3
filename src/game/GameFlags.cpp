/*
 * Gives the four shared flags their storage and starting values.
 */
#include "game/GameFlags.h"

int g_singlePlayer = 1;
int g_otherView = 0;
int g_gameMenuOpen = 0;
int g_chatOpen = 0;
