// The game server's global and the one lookup other layers make on it without linking the
// server's code.
#include "game/WorldLists.h"
#include "game/server/QVServer.h"

cQVServer* g_server = nullptr;

// Only fields are read. The dynamic-type check of the undefined-behaviour sanitizer would need
// the server's type record, which lives with the server's code, and so would link the whole
// server into every program that has model entities; it is left out here alone.
__attribute__((no_sanitize("vptr"))) int ServerModelNameIndex(const char* name)
{
    cQVServer* server = g_server;
    if (!server || !server->m_modelNames)
        return kNoModelIndex;
    return FindModelNameIndex(server->m_modelNames, server->m_modelNameCount, name);
}
