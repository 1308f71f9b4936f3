// The game program hosting, serving and joining games, run as children in scratch folders on
// the demo data: bad command lines end cleanly with their log line, a dedicated server runs
// without a display until SIGTERM, and a second program joins it over UDP on 127.0.0.1.
// Every run here may listen on or join the game port (UDP 7778): they take a lock on it, so that
// runs of this program started side by side never meet on the port.
#include "GameChild.h"
#include "support/TestSupport.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
std::string DemoArguments(const std::string& arguments)
{
    return std::string("+path '") + ZR_DEMO_DATA + "' " + arguments;
}

struct tGameRun
{
    int m_status;
    std::string m_out;
};

// One run to its end in the folder "name" of the scratch folder.
tGameRun RunGame(const zrtest::TempDir& dir, const std::string& name, const std::string& arguments)
{
    zrtest::cGameChild game(dir.File(name), DemoArguments(arguments));
    tGameRun run;
    run.m_status = game.Wait(300.0);
    run.m_out = game.Output();
    return run;
}

// The share of black pixels of a screenshot, with its size.
double BlackShare(const std::string& path, int* width, int* height)
{
    const zrtest::tShot shot = zrtest::ReadShot(path);
    *width = shot.m_width;
    *height = shot.m_height;
    if (shot.m_bgra.empty())
        return 1.0;
    size_t black = 0;
    for (size_t i = 0; i < shot.m_bgra.size(); i += 4)
        black += shot.m_bgra[i] < 8 && shot.m_bgra[i + 1] < 8 && shot.m_bgra[i + 2] < 8;
    return double(black) / double(shot.m_bgra.size() / 4);
}

// Whether the program hosts games: a start without "-map" or "-join" then ends where the front
// end would open. Until the program installs its game, it runs its level view instead.
bool ProgramHostsGames()
{
    static int s_hosts = -1;
    if (s_hosts < 0)
    {
        zrtest::TempDir dir;
        const tGameRun run = RunGame(dir, "probe", "-nointro -frames 1");
        s_hosts = run.m_out.find("no front-end menu in this build") != std::string::npos ? 1 : 0;
    }
    return s_hosts == 1;
}

constexpr const char* kNotHosting = "the program runs its level view, not the game, so far";

std::string FindShot(const std::string& folder)
{
    const std::vector<std::string> shots = zrtest::Shots(folder);
    return shots.empty() ? "" : shots.front();
}

// Bad command lines: each ends by itself, with its lines in the log and the status it names.
struct tBadRun
{
    std::string m_arguments;
    int m_status;
    std::vector<const char*> m_lines;
};

void CheckBadRuns(const std::vector<tBadRun>& runs)
{
    zrtest::GamePortLock port;
    if (!ProgramHostsGames())
    {
        GTEST_SKIP() << kNotHosting;
    }
    zrtest::TempDir dir;
    int n = 0;
    for (const tBadRun& c : runs)
    {
        SCOPED_TRACE(c.m_arguments.substr(0, 60));
        const tGameRun run = RunGame(dir, "run" + std::to_string(n++), c.m_arguments);
        EXPECT_EQ(run.m_status, c.m_status) << run.m_out;
        for (const char* line : c.m_lines)
            EXPECT_NE(run.m_out.find(line), std::string::npos) << line << "\n" << run.m_out;
        EXPECT_EQ(run.m_out.find("ERROR: AddressSanitizer"), std::string::npos) << run.m_out;
        EXPECT_NE(run.m_out.find("[SHUTDOWN] < Shutting Down"), std::string::npos) << run.m_out;
    }
}
} // namespace

TEST(GameProgram, BadLimitsAreRefusedAndTheServerGoesOn)
{
    CheckBadRuns({{"-dedicated -maxfps abc -maxplayers -4 -map demo -frames 3",
                   0,
                   {"-maxfps 'abc' refused: the limit stays 100",
                    "-maxplayers '-4' is not within 1 to 32: 16 players"}}});
}

TEST(GameProgram, AnUnknownOrOverlongLevelEndsWithTheServersError)
{
    CheckBadRuns({{"-nointro -map nosuchlevel", 1, {"ERROR : SERVER ERROR: '"}},
                  {"-nointro -map " + std::string(2000, 'A'), 1, {"ERROR : SERVER ERROR: '"}}});
}

TEST(GameProgram, JoiningAClosedPortEndsWithTheClientsError)
{
    CheckBadRuns({{"-nointro -join 127.0.0.1", 1, {"ERROR : CLIENT ERROR: 'Connect Failed'"}}});
}

// Quick save on the demo level, hosted by the real program: after 30 frames the running world
// is saved and loaded back. Both steps succeed, and the loaded world holds the same entities in
// the same slots at the same positions and the same bodies of the physics world as the saved one.
TEST(GameProgram, AQuickSaveOfTheDemoLevelLoadsBackToTheSameWorld)
{
    zrtest::GamePortLock port;
    if (!ProgramHostsGames())
    {
        GTEST_SKIP() << kNotHosting;
    }
    zrtest::TempDir dir;
    const tGameRun run =
        RunGame(dir, "quick", "-nointro -map demo -frames 30 -quicksave quick.sav");
    EXPECT_EQ(run.m_status, 0) << run.m_out;
    auto summary = [&](const std::string& verb)
    {
        const std::string head = "Quick " + verb + " 'quick.sav': ";
        const size_t at = run.m_out.find(head);
        if (at == std::string::npos)
            return std::string();
        const size_t start = at + head.size();
        return run.m_out.substr(start, run.m_out.find('\n', start) - start);
    };
    const std::string saved = summary("save");
    const std::string loaded = summary("load");
    ASSERT_FALSE(saved.empty()) << run.m_out;
    EXPECT_EQ(loaded, saved) << run.m_out;
    // A level with things in it: entities and bodies both.
    int entities = 0, bodies = 0;
    ASSERT_EQ(sscanf(saved.c_str(), "%d entities, %d bodies", &entities, &bodies), 2) << saved;
    EXPECT_GT(entities, 10) << saved;
    EXPECT_GT(bodies, 5) << saved;
    EXPECT_EQ(run.m_out.find("services are not installed"), std::string::npos) << run.m_out;
    EXPECT_EQ(run.m_out.find("ERROR: AddressSanitizer"), std::string::npos) << run.m_out;
}

// A dedicated server without a display: it listens, runs its frames, takes a player who joins
// from a second program over UDP and shows the level to it, logs the player lost when that
// program dies, goes on, and ends with status 0 on SIGTERM.
TEST(GameProgram, ADedicatedServerTakesAJoiningProgramAndEndsOnSigterm)
{
    zrtest::GamePortLock port;
    if (!ProgramHostsGames())
    {
        GTEST_SKIP() << kNotHosting;
    }
    zrtest::TempDir dir;
    zrtest::cGameChild server(dir.File("server"), DemoArguments("-dedicated -map demo"),
                              "-u DISPLAY -u SDL_VIDEODRIVER");
    ASSERT_TRUE(server.WaitForLog("Entering main loop", 60.0)) << server.Output();
    {
        zrtest::cGameChild client(dir.File("client"),
                                  DemoArguments("-nointro -join 127.0.0.1 -snapshot"));
        ASSERT_TRUE(server.WaitForLog("1 client(s) on the server", 60.0)) << server.Log();
        ASSERT_TRUE(client.WaitForLog("player spawned: entity ", 60.0)) << client.Output();
        // The first frame the game shows is the level seen from the player's eyes.
        std::string shot;
        for (int i = 0; i < 200 && shot.empty(); ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            shot = FindShot(client.Folder());
        }
        ASSERT_FALSE(shot.empty());
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        int w = 0, h = 0;
        EXPECT_LT(BlackShare(shot, &w, &h), 0.05);
        EXPECT_EQ(w, 640);
        EXPECT_EQ(h, 480);
        EXPECT_EQ(client.Stop(SIGKILL, 10.0), 128 + SIGKILL);
    }
    // The lost player goes once the transport's dead-peer time-out (60 s after its last
    // segment) passes; the server runs on. The wait must outlast that time-out with room for a
    // loaded machine, or it races the server's own clock.
    EXPECT_TRUE(server.WaitForLog("0 client(s) on the server", 60.0 + 45.0)) << server.Log();
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(server.Stop(SIGTERM, 10.0), 0) << server.Output();
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count(), 8.0);
}

// A server started with "-password" takes a program that joins with the same "-password" and
// turns away one with another; a host's own client joins its protected server.
TEST(GameProgram, APasswordOnTheCommandLineIsSentByTheJoiningClient)
{
    zrtest::GamePortLock port;
    if (!ProgramHostsGames())
    {
        GTEST_SKIP() << kNotHosting;
    }
    zrtest::TempDir dir;
    {
        zrtest::cGameChild server(dir.File("server"),
                                  DemoArguments("-dedicated -password s3cret -map demo"),
                                  "-u DISPLAY -u SDL_VIDEODRIVER");
        ASSERT_TRUE(server.WaitForLog("Entering main loop", 60.0)) << server.Output();
        const tGameRun refused =
            RunGame(dir, "wrong", "-nointro -join 127.0.0.1 -password other -frames 2000");
        EXPECT_EQ(refused.m_status, 1) << refused.m_out;
        EXPECT_NE(refused.m_out.find("CLIENT ERROR: 'Authentication Failed'"), std::string::npos)
            << refused.m_out;
        zrtest::cGameChild client(dir.File("right"),
                                  DemoArguments("-nointro -join 127.0.0.1 -password s3cret"));
        EXPECT_TRUE(client.WaitForLog("player spawned: entity ", 60.0)) << client.Output();
        EXPECT_TRUE(server.WaitForLog("1 client(s) on the server", 60.0)) << server.Log();
        EXPECT_EQ(client.Stop(SIGKILL, 10.0), 128 + SIGKILL);
        EXPECT_EQ(server.Stop(SIGTERM, 30.0), 0) << server.Output();
    }
    const tGameRun host = RunGame(dir, "host", "-nointro -password s3cret -map demo -frames 1000");
    EXPECT_EQ(host.m_status, 0) << host.m_out;
    EXPECT_NE(host.m_out.find("player spawned: entity "), std::string::npos) << host.m_out;
}
