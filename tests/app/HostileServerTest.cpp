// The game program joined to a hostile server: an independent server written from the message
// tables (tests/game/peer/hostile_server.py) lets the client in and then announces twenty
// thousand players. The client keeps the game's most players, says once that it refused the
// rest, and runs its frames to the end.
#include "GameChild.h"
#include "support/TestSupport.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

TEST(HostileServer, TwentyThousandPlayersAnnouncedLeaveTheClientRunningItsFrames)
{
    if (access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "python3 is not installed";
    zrtest::TempDir dir;
    const std::string command = std::string("/usr/bin/python3 '") + ZR_HOSTILE_SERVER_SCRIPT +
                                "' '" + ZR_RDP_PEER_DIR + "' 20000 8";
    FILE* server = popen(command.c_str(), "r");
    ASSERT_NE(server, nullptr);
    char line[256] = "";
    ASSERT_NE(fgets(line, sizeof line, server), nullptr);
    const std::string listening = line;
    ASSERT_EQ(listening.rfind("listening ", 0), 0u) << listening;
    const int port = atoi(line + 10);
    {
        zrtest::cGameChild game(dir.File("game"), std::string("+path '") + ZR_DEMO_DATA +
                                                      "' -nointro -join 127.0.0.1 -port " +
                                                      std::to_string(port) + " -frames 400");
        EXPECT_EQ(game.Wait(120.0), 0) << game.Output();
        const std::string out = game.Output();
        EXPECT_EQ(
            zrtest::CountOf(out, "the server announced more than 32 players: player 34 refused"),
            1u)
            << out;
        EXPECT_EQ(zrtest::CountOf(out, "announced more than"), 1u) << out;
        EXPECT_NE(out.find("The game loop ran 400 frame(s)"), std::string::npos) << out;
        EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
    }
    std::string rest;
    while (fgets(line, sizeof line, server))
        rest += line;
    EXPECT_EQ(pclose(server), 0) << rest;
    EXPECT_NE(rest.find("authenticated "), std::string::npos) << rest;
    EXPECT_NE(rest.find("announced 20000"), std::string::npos) << rest;
}
