// The game program hosting, serving and joining games, run as children in scratch folders on
// the demo data: bad command lines end cleanly with their log line, a dedicated server runs
// without a display until SIGTERM, and a second program joins it over UDP on 127.0.0.1.
// Every run here may listen on or join the game port (UDP 7778): they take a lock on it, so that
// runs of this program started side by side never meet on the port.
#include "GameChild.h"
#include "support/TestSupport.h"
#include "support/XvfbSupport.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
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

// A run that fails to the front end: the player quits there (SIGTERM) once it shows.
tGameRun RunGameToMenu(const zrtest::TempDir& dir, const std::string& name,
                       const std::string& arguments)
{
    zrtest::cGameChild game(dir.File(name), DemoArguments(arguments));
    tGameRun run;
    run.m_status =
        game.WaitForLog("front-end menu opened", 120.0) ? game.Stop(SIGTERM, 60.0) : game.Wait(1.0);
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
    zrtest::TempDir dir;
    int n = 0;
    for (const tBadRun& c : runs)
    {
        SCOPED_TRACE(c.m_arguments.substr(0, 60));
        // An error sends the player to the front end, which shows it; the run ends there.
        const std::string name = "run" + std::to_string(n++);
        const tGameRun run = c.m_status == 1 ? RunGameToMenu(dir, name, c.m_arguments)
                                             : RunGame(dir, name, c.m_arguments);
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

// A start that cannot go on says why on standard error, naming the level and the data folders,
// the server's address, or the user folder it could not make, and ends with status 1. The run
// here keeps standard error apart from the output. The read-only home is tried as a user that
// cannot write it ("nobody" when the tests run as root).
TEST(GameProgram, AFailedStartSaysWhyOnStandardError)
{
    zrtest::GamePortLock port;
    zrtest::TempDir dir;
    std::filesystem::permissions(dir.Path(), std::filesystem::perms::all);
    const std::string readOnly = dir.File("readonly");
    std::filesystem::create_directories(readOnly);
    std::filesystem::permissions(
        readOnly, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                      std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
                      std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
    const std::string asUser =
        geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    struct tCase
    {
        const char* m_name;
        std::string m_arguments;
        std::string m_home;   // XDG_DATA_HOME; the run's own folder when empty
        std::string m_prefix; // what runs the program
        std::string m_error;  // on standard error
    };
    const std::vector<tCase> cases = {
        {"map", "-map nosuch", "", "",
         "zrgame: SERVER ERROR: 'Unable to load map': no level 'nosuch' in the data folders '"},
        {"join", "-join 127.0.0.2", "", "",
         "zrgame: CLIENT ERROR: 'Connect Failed': the server at 127.0.0.2 port 7778"},
        {"home", "-map demo -frames 3", readOnly, asUser,
         "'" + readOnly + "/zr/Save' cannot be made"},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.m_name);
        const std::string folder = dir.File(c.m_name);
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::all);
        if (!c.m_prefix.empty() && zrtest::RunCommand(c.m_prefix + "test -x '" + ZR_GAME_PROGRAM +
                                                      "' -a -r '" + ZR_DEMO_DATA + "'") != 0)
        {
            // A build in a folder only its owner may enter (a clone under /root): the case
            // needs another user, and there is none that can run the program.
            std::cout << "[  SKIPPED ] the read-only home: the program cannot be run as another "
                         "user from its build folder\n";
            continue;
        }
        // A failed game start ends at the front end, which the player quits (SIGTERM) once it
        // shows; a start that cannot make its folders ends by itself.
        const std::string command =
            "cd '" + folder + "' && { " + c.m_prefix + "env -u DISPLAY -u SDL_VIDEODRIVER" +
            " ZR_INSTANCE_LOCK='" + folder + "' XDG_DATA_HOME='" +
            (c.m_home.empty() ? folder + "/user" : c.m_home) + "' ZR_REGISTRY_FILE='" + folder +
            "/registry.ini' '" + ZR_GAME_PROGRAM + "' " +
            DemoArguments("-nointro " + c.m_arguments) +
            " > out.txt 2> err.txt & pid=$!; i=0; while [ $i -lt 1200 ] && kill -0 $pid "
            "2>/dev/null" +
            " && ! grep -qs 'front-end menu opened' debug.log; do sleep 0.1; i=$((i+1)); done;" +
            " kill -TERM $pid 2>/dev/null; wait $pid; }";
        const int status = zrtest::RunCommand(command);
        const std::string error = zrtest::ReadFileText(folder + "/err.txt");
        EXPECT_EQ(status, 1) << error << zrtest::ReadFileText(folder + "/out.txt");
        EXPECT_NE(error.find(c.m_error), std::string::npos) << c.m_error << "\n" << error;
        if (std::string(c.m_name) == "map")
        {
            EXPECT_NE(error.find(ZR_DEMO_DATA), std::string::npos) << error;
        }
    }
}

// A second copy of the game beside a running one ends at once with status 1 and says why on
// standard error; a copy that joins a game may run beside it.
TEST(GameProgram, ASecondCopyEndsAndSaysWhy)
{
    zrtest::GamePortLock port;
    zrtest::TempDir dir;
    zrtest::cGameChild first(dir.File("first"), DemoArguments("-nointro -map demo"));
    ASSERT_TRUE(first.WaitForLog("Started with", 120.0)) << first.Output();
    const std::string folder = dir.File("second");
    std::filesystem::create_directories(folder);
    // The same instance lock as the first copy's: what two copies of one user share.
    const auto run = [&](const std::string& arguments)
    {
        return zrtest::RunCommand("cd '" + folder + "' && env -u DISPLAY ZR_INSTANCE_LOCK='" +
                                  first.Folder() + "' XDG_DATA_HOME='" + folder +
                                  "/user' ZR_REGISTRY_FILE='" + folder +
                                  "/registry.ini' timeout 120 '" + ZR_GAME_PROGRAM + "' " +
                                  DemoArguments(arguments) + " > out.txt 2> err.txt");
    };
    EXPECT_EQ(run("-nointro -map demo -frames 5"), 1);
    const std::string error = zrtest::ReadFileText(folder + "/err.txt");
    EXPECT_NE(error.find("zrgame: another copy of the game is running"), std::string::npos)
        << error;
    EXPECT_EQ(run("-nointro -join 127.0.0.1 -frames 5"), 0)
        << zrtest::ReadFileText(folder + "/out.txt");
    EXPECT_EQ(first.Stop(SIGTERM, 60.0), 0) << first.Output();
}

// A dedicated server without a display, full with one player: it listens, runs its frames, takes
// a player who joins from a second program over UDP and shows the level to it; when that program
// dies, the server drops it once it has been silent for the time-out ("-timeout 8" here, 20 s
// by default, long enough for a loaded machine's level load) and a new program takes its place;
// SIGTERM then ends the server at once with status 0, and its player hears of it and is back at
// the front end with the client's error.
TEST(GameProgram, ADedicatedServerFreesTheSlotOfALostPlayerAndTellsItsEnd)
{
    zrtest::GamePortLock port;
    zrtest::TempDir dir;
    zrtest::cGameChild server(dir.File("server"),
                              DemoArguments("-dedicated -maxplayers 1 -timeout 8 -map demo"),
                              "-u DISPLAY -u SDL_VIDEODRIVER");
    ASSERT_TRUE(server.WaitForLog("Entering main loop", 60.0)) << server.Output();
    {
        zrtest::cGameChild client(dir.File("client"),
                                  DemoArguments("-nointro -join 127.0.0.1 -snapshot"));
        ASSERT_TRUE(server.WaitForLog("1 client(s) on the server", 60.0)) << server.Log();
        ASSERT_TRUE(client.WaitForLog("player spawned: entity ", 60.0)) << client.Output();
        // The first frame of the game is the level seen from the player's eyes ("-snapshot"
        // shoots the connecting box first, then the game's own first frame).
        std::vector<std::string> shots;
        for (int i = 0; i < 400 && shots.size() < 2; ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            shots = zrtest::Shots(client.Folder());
        }
        ASSERT_FALSE(shots.empty());
        const std::string shot = shots.back();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        int w = 0, h = 0;
        EXPECT_LT(BlackShare(shot, &w, &h), 0.05);
        EXPECT_EQ(w, 640);
        EXPECT_EQ(h, 480);
        EXPECT_EQ(client.Stop(SIGKILL, 10.0), 128 + SIGKILL);
    }
    const auto killed = std::chrono::steady_clock::now();
    ASSERT_TRUE(server.WaitForLog("0 client(s) on the server", 25.0)) << server.Log();
    EXPECT_NE(server.Log().find("dropped: silent for "), std::string::npos) << server.Log();
    EXPECT_EQ(server.Log().find("0 client(s) on the server"),
              server.Log().rfind("0 client(s) on the server"))
        << "dropped before it was lost\n"
        << server.Log();
    // Not before the time-out: the last it heard of the player came a little before the kill.
    EXPECT_GT(std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count(),
              1.5);
    // The one place is free again.
    zrtest::cGameChild next(dir.File("next"), DemoArguments("-nointro -join 127.0.0.1"));
    ASSERT_TRUE(next.WaitForLog("player spawned: entity ", 60.0)) << next.Output();
    ASSERT_TRUE(server.WaitForLog("1 client(s) on the server", 10.0)) << server.Log();
    const auto asked = std::chrono::steady_clock::now();
    server.Signal(SIGTERM);
    EXPECT_TRUE(next.WaitFor("CLIENT ERROR: 'Disconnected'", 10.0)) << next.Output();
    // Told by the server's end, well before its own silence time-out (20 s) would have told it;
    // the bound leaves room for a loaded machine's sanitizer build (5.7 s seen at load 20).
    const double told =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    EXPECT_LT(told, 10.0);
    EXPECT_EQ(server.Wait(10.0), 0) << server.Output();
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count(),
              12.0);
    // The player is back at the front end; quitting there ends with status 1 for the error.
    EXPECT_TRUE(next.WaitForLog("front-end menu opened", 10.0)) << next.Log();
    EXPECT_EQ(next.Stop(SIGTERM, 20.0), 1) << next.Output();
}

// A server that stops answering (stopped, not ended: nothing tells its players) ends its
// player's game once it has been silent for the time-out: the front end shows the client's
// error.
TEST(GameProgram, APlayerOfASilentServerEndsWithTheClientsError)
{
    zrtest::GamePortLock port;
    zrtest::TempDir dir;
    zrtest::cGameChild server(dir.File("server"), DemoArguments("-dedicated -map demo"),
                              "-u DISPLAY -u SDL_VIDEODRIVER");
    ASSERT_TRUE(server.WaitForLog("Entering main loop", 60.0)) << server.Output();
    zrtest::cGameChild client(dir.File("client"),
                              DemoArguments("-nointro -timeout 2 -join 127.0.0.1"));
    ASSERT_TRUE(client.WaitForLog("player spawned: entity ", 60.0)) << client.Output();
    server.Signal(SIGSTOP);
    const auto stopped = std::chrono::steady_clock::now();
    const bool told = client.WaitFor("CLIENT ERROR: 'Disconnected'", 15.0);
    const double after =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count();
    server.Signal(SIGCONT);
    EXPECT_TRUE(told) << client.Output();
    EXPECT_GT(after, 1.5);
    EXPECT_LT(after, 6.0);
    EXPECT_NE(client.Log().find("the server has been silent for "), std::string::npos)
        << client.Log();
    // The player is back at the front end; quitting there ends with status 1 for the error.
    EXPECT_TRUE(client.WaitForLog("front-end menu opened", 10.0)) << client.Log();
    EXPECT_EQ(client.Stop(SIGTERM, 20.0), 1) << client.Output();
    EXPECT_EQ(server.Stop(SIGTERM, 10.0), 0) << server.Output();
}

// A signal ends a game at once with status 0: the advertising pictures, which wait up to 7 s
// each for a key, are for a player who quits, not for a service stop or Ctrl+C. Headless and on a
// real X server (where the pictures would be shown and waited on), well within the 7 s of one
// picture: 2 s on an idle machine, under 3 s seen with the sanitizers' exit scan at load 20.
TEST(GameProgram, ASignalEndsAGameAtOnce)
{
    zrtest::GamePortLock port;
    struct tCase
    {
        const char* m_name;
        bool m_x;
        int m_signal;
    };
    const tCase cases[] = {
        {"headless", false, SIGTERM}, {"x", true, SIGTERM}, {"xint", true, SIGINT}};
    zrtest::TempDir dir;
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.m_name);
        std::string environment = "-u DISPLAY -u SDL_VIDEODRIVER";
#ifdef ZR_HAVE_XLIB
        std::unique_ptr<zrtest::cXvfb> display;
        if (c.m_x)
        {
            if (!zrtest::InPath("Xvfb"))
                continue;
            display = std::make_unique<zrtest::cXvfb>();
            ASSERT_FALSE(display->Display().empty());
            environment = zrtest::GameOnDisplay(*display);
        }
#else
        if (c.m_x)
            continue;
#endif
        zrtest::cGameChild game(dir.File(c.m_name), DemoArguments("-nointro -map demo"),
                                environment);
        ASSERT_TRUE(game.WaitForLog("player spawned: entity ", 60.0)) << game.Output();
        const auto asked = std::chrono::steady_clock::now();
        EXPECT_EQ(game.Stop(c.m_signal, 20.0), 0) << game.Output();
        // On X the window and its GL context take a moment more to go than headless: still
        // below the 7 s that one advertising picture waits.
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count(),
                  c.m_x ? 6.0 : 5.0);
    }
}

// A server started with "-password" takes a program that joins with the same "-password" and
// turns away one with another; a host's own client joins its protected server.
TEST(GameProgram, APasswordOnTheCommandLineIsSentByTheJoiningClient)
{
    zrtest::GamePortLock port;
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
