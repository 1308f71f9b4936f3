// Whole custom messages from a server into the game client's dispatcher: a client in the game on
// a small level, with the test entity classes registered and sounds playing on OpenAL Soft's null
// device. A game-start message goes on to load the level as the client's next frame would. Checks
// that nothing reads or writes outside the message or the client's storage (the sanitizers), and
// that the dispatcher always ends.
//
// Input: one custom message (at most 0x7FFF bytes; the rest is cut).
#include "game/World.h"
#include "platform/MsgBox.h"
#include "sound/QVSoundInterface.h"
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
        // The sounds play through the sound interface on OpenAL Soft's null device, from a cache
        // holding a positional, a shot with its outdoor variant and a plain entry.
        setenv("ALSOFT_DRIVERS", "null", 0);
        m_sound = std::make_unique<cQVSoundInterface>();
        m_sound->Init(nullptr);
        for (int i = 0; i < m_sound->DriverCount(); ++i)
            if (m_sound->DriverKind(i) == 2)
                m_sound->UseDriver(i, 0, 22050);
        g_soundInterface = m_sound.get();
        m_client = std::make_unique<cQVClient>();
        m_client->LoadSound(0, "Sound\\step.wav", 0, 1.0f, 1);
        m_client->LoadSound(1, "Sound\\Weapons\\p1_s.wav", 2, 2.0f, 0);
        m_client->LoadSound(2, "Sound\\voice.wav", 0, -1.0f, 1);
    }
    std::unique_ptr<gametest::cGameHome> m_home;
    std::unique_ptr<cQVSoundInterface> m_sound;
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
