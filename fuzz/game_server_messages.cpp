// Whole custom messages from a client into the game server's dispatcher: a server running a game
// on a small level with one client record in each state (joining, authenticated, starting,
// playing), each without a connection. Every input goes to each record in turn. Checks that
// nothing reads outside the message (the sanitizers), that a record still joining is never
// taken further by anything but an authentication, and that the player count never goes below 0.
//
// Input: one custom message (at most 0x7FFF bytes; the rest is cut).
#include "FuzzGameWorld.h"
#include "net/LocalDriver.h"
#include "platform/MsgBox.h"
#include "support/GameTestSupport.h"

#include <cstdlib>
#include <memory>

namespace
{
struct tWorld
{
    tWorld()
    {
        m_home = MakeFuzzGameHome();
        g_networkGame = 0;
        m_server = StartFuzzServer(32, "secret");
        if (!m_server)
            abort();
    }
    // One record without a connection in each state.
    void Records()
    {
        auto& clients = tServerTestAccess::Clients(*m_server);
        for (int state = ClientInfo_Joining; state <= ClientInfo_GameStarted; ++state)
        {
            int& id = m_ids[state];
            if (id < 0 || !m_server->GetClientById(id))
                id = m_server->AddBotClient();
            ClientInfo& info = clients[id];
            info.m_state = state;
            info.m_viewMode = state == ClientInfo_GameStarted ? 1 : 2;
        }
    }
    std::unique_ptr<gametest::cGameHome> m_home;
    std::unique_ptr<cQVServer> m_server;
    int m_ids[4] = {-1, -1, -1, -1};
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static tWorld* world = new tWorld;
    cQVServer& server = *world->m_server;
    const std::vector<uint8_t> message(data, data + std::min<size_t>(size, kMaxGameMessage));
    for (int state = ClientInfo_Joining; state <= ClientInfo_GameStarted; ++state)
    {
        world->Records();
        const int id = world->m_ids[state];
        gametest::FeedServer(server, id, message);
        const int index = server.GetClientIndex(id);
        if (index < 0)
            abort();
        server.CheckAndParseClientMessage(index);
        const ClientInfo* info = server.GetClientInfo(id);
        if (state == ClientInfo_Joining && info && info->m_state != ClientInfo_Joining &&
            !(message.size() >= 1 && message[0] == ClMsg_Auth))
            abort();
        if (server.GetJoinedCount() < 0)
            abort();
    }
    return 0;
}
