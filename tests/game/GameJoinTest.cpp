// Joining, authentication and leaving, end to end: one process over the loopback driver and over
// UDP on 127.0.0.1.
#include "support/GameTestSupport.h"

#include <gtest/gtest.h>

using namespace gametest;

TEST(GameJoin, SinglePlayerJoinsItsOwnServerOverLoopback)
{
    cGameHome home;
    ASSERT_TRUE(home.WriteLevel("small", SmallLevel()));
    RegisterGameTestClasses();
    cGameHarness h(false);
    ASSERT_TRUE(h.Listen(1, nullptr, 0));
    ASSERT_EQ(h.m_server.StartGame("small"), 1);
    const int c = h.AddClient("Pell", "");
    ASSERT_TRUE(
        h.FramesUntil([&] { return h.Client(c).GetClientState() == Client_GameStarted; }, 50));
    for (const auto& s : h.States(c))
        printf("%s\n", s.c_str());
}
