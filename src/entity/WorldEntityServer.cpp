/*
 * Defines the shared operation table, zeroed before any dynamic initialiser runs.
 */
#include "entity/WorldEntityServer.h"

tWorldEntityServer g_worldEntityServer = {};
