// The game server's frame under hostile traffic: message sequences from client records in each
// state (joining, authenticated, starting, playing), each record without a connection,
// interleaved with cQVServer::Update, on a server running a game on a small level. A flood of
// one message (the join-team request, 57, a hundred to a frame) is the shape its seeds start
// from. Checks that nothing reads or writes outside a message or the server's storage (the
// sanitizers), that the server neither ends nor leaves its game, that a record still joining is
// never taken further by anything but an authentication, and that the player count never goes
// below 0.
//
// Input: steps until the input ends, at most 4,096 of them and 256 frames: one byte whose low two
// bits pick the record (its state) and whose bit 7 runs a server frame of 1/60 s after the
// message, a u16 length (little-endian), then the message's bytes (cut to what is left and to
// 0x7FFF).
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
    // One record without a connection in each state. At the start of an input every record is
    // put in its state; during it the messages move them on, and only a record the server
    // dropped is made again.
    void Records(bool reset)
    {
        auto& clients = tServerTestAccess::Clients(*m_server);
        for (int state = ClientInfo_Joining; state <= ClientInfo_GameStarted; ++state)
        {
            int& id = m_ids[state];
            const bool made = id < 0 || !m_server->GetClientById(id);
            if (made)
                id = m_server->AddBotClient();
            if (made || reset)
            {
                ClientInfo& info = clients[id];
                info.m_state = state;
                info.m_viewMode = state == ClientInfo_GameStarted ? 1 : 2;
            }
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
    world->Records(true);
    size_t at = 0;
    int frames = 0;
    for (int step = 0; step < 4096 && at + 3 <= size; ++step)
    {
        const uint8_t control = data[at];
        size_t length = size_t(data[at + 1]) | size_t(data[at + 2]) << 8;
        at += 3;
        length = std::min({length, size - at, size_t(kMaxGameMessage)});
        const std::vector<uint8_t> message(data + at, data + at + length);
        at += length;

        world->Records(false);
        const int state = control & 3;
        const int id = world->m_ids[state];
        const ClientInfo* before = server.GetClientInfo(id);
        const int joining = before && before->m_state == ClientInfo_Joining;
        gametest::FeedServer(server, id, message);
        const int index = server.GetClientIndex(id);
        if (index < 0)
            abort();
        server.CheckAndParseClientMessage(index);
        const ClientInfo* info = server.GetClientInfo(id);
        if (joining && info && info->m_state != ClientInfo_Joining &&
            !(message.size() >= 1 && message[0] == ClMsg_Auth))
            abort();
        if ((control & 0x80) && frames < 256)
        {
            ++frames;
            server.Update(1.0f / 60);
        }
        if (server.GetJoinedCount() < 0 || server.GetState() != Server_GameStarted)
            abort();
    }
    return 0;
}
