#pragma once
// The small level the game's fuzz targets play on: message boxes answer by policy, the test
// classes are registered and the level is written into a temporary home that lives as long as
// the returned object.
#include "game/server/QVServer.h"
#include "platform/MsgBox.h"
#include "support/GameTestSupport.h"

#include <memory>

inline std::unique_ptr<gametest::cGameHome> MakeFuzzGameHome()
{
    SetMessageBoxPolicy(MSGBOX_POLICY_AUTO, 1);
    gametest::RegisterGameTestClasses();
    auto home = std::make_unique<gametest::cGameHome>();
    home->WriteLevel("small", gametest::SmallLevel());
    return home;
}

// A server with no port of its own running a game on the small level; null when it cannot start.
inline std::unique_ptr<cQVServer> StartFuzzServer(int maxClients, const char* password)
{
    auto server = std::make_unique<cQVServer>();
    server->m_listenPort = 0;
    if (!server->StartListen(maxClients, password, 0) || !server->StartGame("small"))
        return nullptr;
    return server;
}
