// Whole custom messages from a server into the game client's dispatcher: a client in the game on
// a small level, with the test entity classes registered. A game-start message goes on to load
// the level as the client's next frame would. Checks that nothing reads or writes outside the
// message or the client's storage (the sanitizers), and that the dispatcher always ends.
//
// Input: one custom message (at most 0x7FFF bytes; the rest is cut).
#include "game/World.h"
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
        SetMessageBoxPolicy(MSGBOX_POLICY_AUTO, 1);
        gametest::RegisterGameTestClasses();
        m_home = std::make_unique<gametest::cGameHome>();
        m_home->WriteLevel("small", gametest::BreakableLevel(2));
        WorldLoadMap("small");
        m_client = std::make_unique<cQVClient>();
    }
    std::unique_ptr<gametest::cGameHome> m_home;
    std::unique_ptr<cQVClient> m_client;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static tWorld* world = new tWorld;
    cQVClient& client = *world->m_client;
    client.SetError(CLIENT_ERROR_NONE);
    client.SetState(Client_GameStarted);
    const std::vector<uint8_t> message(data, data + std::min<size_t>(size, kMaxGameMessage));
    gametest::FeedClient(client, message);
    if (!client.ReceiveMessage())
        abort();
    client.ParseMessage();
    if (client.GetClientState() == Client_StartingGame)
        client.Update(1.0 / 60);
    if (client.Reader().Remaining() < 0)
        abort();
    return 0;
}
