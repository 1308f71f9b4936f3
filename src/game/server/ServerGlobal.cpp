// The game server's global, which hands the entities the same server.
#include "game/server/QVServer.h"

cGameServerSlot g_server;

cGameServerSlot& cGameServerSlot::operator=(cQVServer* server)
{
    m_server = server;
    g_entityServer = server;
    return *this;
}
