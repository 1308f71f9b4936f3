/*
 * Holds the one table of game operations, null until installed.
 */
#include "objects/level/LevelEntityHost.h"

tLevelEntityHost g_levelEntityHost = {};
