#include "NetHarness.h"

#include "net/LocalDriver.h"
#include "net/RdpDriver.h"

#include <chrono>
#include <thread>

namespace nettest
{
cRecordingServer::~cRecordingServer()
{
    // The records go while this class can still hear of them.
    ShutdownServer();
}

cNetHarness::cNetHarness(bool udp, int clients, int maxClients) : m_savedFlag(g_networkGame), m_udp(udp)
{
    ResetLocalDriverState();
    g_networkGame = udp ? 1 : 0;
    // Port 0: the driver takes a free one, read back once it listens.
    m_server.Create(0, 0, maxClients);
    m_server.CheckNewClients(); // opens the listening end
    if (udp)
        m_port = static_cast<cRdpDriver*>(m_server.GetDriver())->GetPort();
    for (int i = 0; i < clients; ++i)
    {
        m_clients.push_back(std::make_unique<cNetClient>());
        m_clients.back()->Init(0, "127.0.0.1", m_port);
        m_clientIds.push_back(-1);
    }
}

cNetHarness::~cNetHarness()
{
    m_clients.clear();
    m_server.ShutdownServer();
    ResetLocalDriverState();
    g_networkGame = m_savedFlag;
}

bool cNetHarness::Join(int boundFrames)
{
    std::vector<bool> pending(m_clients.size(), true);
    for (int frame = 0; frame < boundFrames; ++frame)
    {
        bool all = true;
        for (size_t i = 0; i < m_clients.size(); ++i)
            if (pending[i])
                pending[i] = m_clients[i]->TryConnect() == 1;
        m_server.RxTx();
        for (int id; (id = m_server.CheckNewClients()) >= 0;)
            for (size_t i = 0; i < m_clientIds.size(); ++i)
                if (m_clientIds[i] < 0)
                {
                    m_clientIds[i] = id;
                    break;
                }
        for (size_t i = 0; i < m_clients.size(); ++i)
            all = all && !pending[i] && m_clients[i]->ConnectionSucceeded() && m_clientIds[i] >= 0;
        if (all)
            return true;
        if (m_udp)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

void cNetHarness::Frame()
{
    for (auto& client : m_clients)
        client->SendMessages();
    m_server.RxTx();
    m_server.ReceiveClientMessages();
    m_server.CheckNewClients();
    m_server.DispatchMessages();
    for (auto& client : m_clients)
    {
        client->RxTx();
        client->ReceiveServerMessages(-1);
    }
}

bool cNetHarness::FramesUntil(const std::function<bool()>& done, int boundMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    for (;;)
    {
        Frame();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > until)
            return false;
        if (m_udp)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}
}
