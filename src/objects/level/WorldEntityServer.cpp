/*
 * Holds the one g_worldEntityServer, initialised from empty braces.
 */
#include "objects/level/WorldEntityServer.h"

tWorldEntityServer g_worldEntityServer = {};
