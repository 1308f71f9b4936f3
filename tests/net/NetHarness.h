#pragma once
// A server manager and N client managers in one process, pumped frame by frame in the game's
// order: each client's SendMessages, the server's RxTx, ReceiveClientMessages, CheckNewClients,
// DispatchMessages, then each client's RxTx and ReceiveServerMessages. Loopback (one client) or
// UDP on 127.0.0.1 (any number, the server on a free port), with the tick clock real or
// stepped by the test. Later issues build their game-level tests on it.

#include "net/NetClient.h"
#include "net/NetServer.h"

#include <functional>
#include <memory>
#include <vector>

namespace nettest
{
// A server that records every ClientDisconnected.
class cRecordingServer : public cNetServer
{
public:
    ~cRecordingServer() override;
    void ClientDisconnected(int clientId) override { m_disconnected.push_back(clientId); }
    std::vector<int> m_disconnected;
};

class cNetHarness
{
public:
    // udp: the network-game flag for the managers' drivers (restored when the harness goes).
    cNetHarness(bool udp, int clients, int maxClients = 64);
    ~cNetHarness();

    // Frames until every client is connected and accepted, or the bound (frames) passes.
    bool Join(int boundFrames = 2000);
    // One frame in the game's order; each client's wait gives the socket a moment (UDP).
    void Frame();
    // Frames until the condition holds or the bound passes (real milliseconds).
    bool FramesUntil(const std::function<bool()>& done, int boundMs = 5000);

    cRecordingServer m_server;
    std::vector<std::unique_ptr<cNetClient>> m_clients;
    std::vector<int> m_clientIds; // by client index, -1 until accepted
    int m_port = 0;

private:
    int m_savedFlag;
    bool m_udp;
};
}
