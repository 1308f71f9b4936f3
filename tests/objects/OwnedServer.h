#pragma once
// A game server a test world makes for the shots and sounds of its entities, which live in the
// world's own scene: the server and the sound name list go when it does, and the server that was
// current before comes back.
#include "game/WorldLists.h"
#include "game/server/QVServer.h"

#include <memory>

namespace objtest
{
struct tOwnedServer
{
    tOwnedServer() = default;
    tOwnedServer(const tOwnedServer&) = delete;
    tOwnedServer& operator=(const tOwnedServer&) = delete;
    ~tOwnedServer()
    {
        if (!m_server)
            return;
        m_server.reset();
        DeleteSoundNameList();
        g_server = m_saved;
    }
    // The sound name list and a fresh server, made current.
    void Start()
    {
        CreateSoundNameList();
        m_server = std::make_unique<cQVServer>();
        g_server = m_server.get();
    }

    cQVServer* m_saved = g_server;
    std::unique_ptr<cQVServer> m_server;
};
} // namespace objtest
