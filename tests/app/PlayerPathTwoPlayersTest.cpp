// Two players on a dedicated server, each a real program over UDP on 127.0.0.1, driven by input
// scripts (headless): one kills the other, the victim comes back when he presses fire after the
// respawn delay, and the server's end ends both games. Checked by their logs and by what the
// victim sees (his HUD's figure: green alive, red dead, green again).
#include "GameChild.h"
#include "LevelBuilder.h"
#include "support/TestSupport.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace
{
// A corridor 16 long (east), 3 wide: the Tango spawn at its west end facing east, the two SpecOps
// spawns down the corridor facing east too, 9 apart (a respawn keeps 7 from where its body died).
// The first player to join is a SpecOps (the game is Team Deathmatch), the second a Tango: the
// second one has the first in his sights, and the first has his back to him.
constexpr const char* kDuelLevel = R"(
room 0 0 0 1600 300 300
vis all
no map
light bake
light point 200 250 150 0.6 0.6 0.6 500
light point 800 250 150 0.6 0.6 0.6 500
light point 1400 250 150 0.6 0.6 0.6 500
entity info_spawn_point
property position 100 0 150
property angle 0 90 0
property team 1
entity info_spawn_point
property position 250 0 150
property angle 0 90 0
property team 0
entity info_spawn_point
property position 1150 0 150
property angle 0 90 0
property team 0
)";

void WriteDuelLevel(const zrtest::TempDir& dir)
{
    tLevelDescription description;
    std::string error;
    ASSERT_EQ(ParseLevelDescription(kDuelLevel, description, error), 1) << error;
    tBuiltLevel level;
    cLevelBuilder builder;
    ASSERT_TRUE(builder.Build(description, level, error)) << error;
    const std::vector<uint8_t> bytes = WriteLevel(level);
    std::filesystem::create_directories(dir.File("Data/Bsp"));
    zrtest::WriteFileText(dir.File("Data/Bsp/duel.bsp"), std::string(bytes.begin(), bytes.end()));
}

std::string DuelArguments(const std::string& arguments)
{
    return std::string("+path '") + ZR_DEMO_DATA + "' -nointro " + arguments;
}

// The places of the "player spawned" lines of a log, in order.
struct tSpawn
{
    int m_entity = -1;
    double m_x = 0, m_y = 0, m_z = 0;
};
std::vector<tSpawn> Spawns(const std::string& log)
{
    std::vector<tSpawn> spawns;
    const std::string mark = "player spawned: entity ";
    for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1))
    {
        tSpawn s;
        if (sscanf(log.c_str() + at + mark.size(), "%d at (%lf, %lf, %lf)", &s.m_entity, &s.m_x,
                   &s.m_y, &s.m_z) == 4)
            spawns.push_back(s);
    }
    return spawns;
}

// The HUD's figure of the player (the lower right corner of a 640 x 480 frame): 'g' when it is
// all green (alive and well), 'r' all red (dead), '?' otherwise.
char Figure(const zrtest::tShot& shot)
{
    if (shot.m_width != 640 || shot.m_height != 480)
        return '?';
    int green = 0, red = 0, other = 0;
    for (int y = 425; y < 466; ++y)
        for (int x = 603; x < 626; ++x)
        {
            const uint8_t* p = shot.At(x, y);
            const int b = p[0], g = p[1], r = p[2];
            if (g > 150 && r < 100 && b < 100)
                ++green;
            else if (r > 150 && g < 100 && b < 100)
                ++red;
            else if (std::max(r, g) > 150 && b < 100)
                ++other;
        }
    if (green > 150 && red == 0 && other == 0)
        return 'g';
    if (red > 150 && green == 0 && other == 0)
        return 'r';
    return '?';
}

using tClock = std::chrono::steady_clock;
double Since(tClock::time_point from)
{
    return std::chrono::duration<double>(tClock::now() - from).count();
}
} // namespace

TEST(PlayerPathTwoPlayers, OneKillsTheOtherWhoComesBackByFireAfterTheDelayAndTheServersEndEndsBoth)
{
    zrtest::GamePortLock port;
    zrtest::TempDir dir;
    ASSERT_NO_FATAL_FAILURE(WriteDuelLevel(dir));
    // The victim presses fire every 5 frames (his first presses shoot his rifle empty into the
    // far wall; the presses come often enough that some fall within the respawn delay even on a
    // slow machine) and takes a shot every 20 frames; the killer holds fire from his 20th frame
    // on.
    std::string victim;
    for (int f = 30; f < 6000; f += 5)
    {
        victim += std::to_string(f) + " button left down\n" + std::to_string(f + 2) +
                  " button left up\n";
        if (f % 20 == 10)
            victim += std::to_string(f + 3) + " key PrintScreen down\n" +
                      std::to_string(f + 4) + " key PrintScreen up\n";
    }
    zrtest::WriteFileText(dir.File("victim.txt"), victim);
    zrtest::WriteFileText(dir.File("killer.txt"), "20 button left down\n");

    // Each program's working folder is beside the level's "Data" (the install folder's data).
    zrtest::cGameChild server(dir.File("server"), DuelArguments("-dedicated -map duel"),
                              "-u DISPLAY -u SDL_VIDEODRIVER");
    ASSERT_TRUE(server.WaitForLog("Entering main loop", 60.0)) << server.Output();
    zrtest::cGameChild victimGame(dir.File("victim"),
                                  DuelArguments("-join 127.0.0.1 -frames 100000 -inputscript '" +
                                                dir.File("victim.txt") + "'"));
    // The killer starts when the victim's program is about to join: it joins several seconds
    // later, second.
    ASSERT_TRUE(victimGame.WaitFor("Entering main loop", 60.0)) << victimGame.Output();
    zrtest::cGameChild killerGame(dir.File("killer"),
                                  DuelArguments("-join 127.0.0.1 -frames 100000 -inputscript '" +
                                                dir.File("killer.txt") + "'"));
    ASSERT_TRUE(victimGame.WaitFor("player spawned: entity ", 60.0)) << victimGame.Output();
    ASSERT_TRUE(killerGame.WaitFor("player spawned: entity ", 60.0)) << killerGame.Output();
    ASSERT_TRUE(server.WaitForLog("2 client(s) on the server", 10.0)) << server.Log();
    {
        // The victim first, a SpecOps; the killer second, a Tango.
        const std::string log = server.Log();
        const size_t specOps = log.find("' joined from 127.0.0.1:");
        const size_t tango = log.find("' joined from 127.0.0.1:", specOps + 1);
        ASSERT_NE(tango, std::string::npos) << log;
        EXPECT_EQ(log.find(", team SpecOps\n", specOps), log.find('\n', specOps) - 14) << log;
        EXPECT_EQ(log.find(", team Tango\n", tango), log.find('\n', tango) - 12) << log;
    }
    const std::vector<tSpawn> first = Spawns(victimGame.Output());
    ASSERT_EQ(first.size(), 1u) << victimGame.Output();
    EXPECT_TRUE(std::fabs(first[0].m_x - 2.5) < 0.01 || std::fabs(first[0].m_x - 11.5) < 0.01)
        << first[0].m_x;

    // The kill, as both players are told, and the victim's return.
    const char* killed = "message of kind 0: Player 'Pell Arvo' was killed by 'Pell Arvo'!";
    ASSERT_TRUE(victimGame.WaitFor(killed, 60.0)) << victimGame.Output();
    const auto death = tClock::now();
    EXPECT_TRUE(killerGame.WaitFor(killed, 5.0)) << killerGame.Output();
    std::vector<tSpawn> spawns;
    while (Since(death) < 30.0 && (spawns = Spawns(victimGame.Output())).size() < 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double away = Since(death);
    ASSERT_EQ(spawns.size(), 2u) << victimGame.Output();
    // Not before the delay (3 s of the server's time; both lines reach the victim from the
    // server alike), and a new body at the other spawn point.
    EXPECT_GT(away, 2.5);
    EXPECT_NE(spawns[1].m_entity, spawns[0].m_entity);
    EXPECT_GE(std::hypot(spawns[1].m_x - spawns[0].m_x, spawns[1].m_z - spawns[0].m_z), 7.0)
        << spawns[0].m_x << " -> " << spawns[1].m_x;

    // A few frames of the new body, then the server ends: both players are told at once and
    // end with the client's error.
    const size_t shotsBack = zrtest::Shots(victimGame.Folder()).size();
    for (int i = 0; i < 1800 && zrtest::Shots(victimGame.Folder()).size() < shotsBack + 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The game as the victim saw it: the shots up to the server's end (the front end's follow).
    const std::vector<std::string> gameShots = zrtest::Shots(victimGame.Folder());
    EXPECT_GE(gameShots.size(), shotsBack + 3) << "the victim's game took no shots of his return";
    const auto asked = tClock::now();
    server.Signal(SIGTERM);
    // Told: the client's error in each output and the front end showing it.
    EXPECT_TRUE(victimGame.WaitFor("CLIENT ERROR: 'Disconnected'", 10.0)) << victimGame.Output();
    EXPECT_TRUE(killerGame.WaitFor("CLIENT ERROR: 'Disconnected'", 10.0)) << killerGame.Output();
    EXPECT_LT(Since(asked), 3.0);
    EXPECT_TRUE(victimGame.WaitForLog("front-end menu opened", 10.0)) << victimGame.Log();
    EXPECT_TRUE(killerGame.WaitForLog("front-end menu opened", 10.0)) << killerGame.Log();
    // The players quit from there; an error was shown, so each program ends with status 1.
    EXPECT_EQ(victimGame.Stop(SIGTERM, 20.0), 1) << victimGame.Output();
    EXPECT_EQ(killerGame.Stop(SIGTERM, 20.0), 1) << killerGame.Output();
    EXPECT_EQ(server.Wait(20.0), 0) << server.Output();
    for (const zrtest::cGameChild* game : {&victimGame, &killerGame})
    {
        const std::string out = game->Output();
        EXPECT_NE(out.find("CLIENT ERROR: 'Disconnected'"), std::string::npos) << out;
        EXPECT_EQ(out.find("not closed"), std::string::npos) << out;
        EXPECT_EQ(out.find("ERROR: AddressSanitizer"), std::string::npos) << out;
    }
    const std::string log = server.Log();
    size_t left = 0;
    for (size_t at = log.find("left: the server stopped"); at != std::string::npos;
         at = log.find("left: the server stopped", at + 1))
        ++left;
    EXPECT_EQ(left, 2u) << log;

    // What the victim saw: alive and well, perhaps hurt, dead (that his presses of fire during
    // the delay did not bring him back is the delay checked above), and alive and well again.
    // The killer's trigger stays held to the end, and on a slow machine his fire can still meet
    // the victim once he is back: anything but the green figure after the return is allowed
    // only when the game told of a second kill, and he is seen alive and well even so.
    std::string figures;
    for (const std::string& path : gameShots)
        figures += Figure(zrtest::ReadShot(path));
    const size_t hurt = figures.find_first_not_of('g');
    const size_t dead = figures.find_first_not_of('?', hurt);
    const size_t back = figures.find_first_not_of('r', dead);
    ASSERT_GT(hurt, 0u) << figures;
    ASSERT_NE(back, std::string::npos) << figures;
    EXPECT_EQ(figures[dead], 'r') << figures;
    const std::string out = victimGame.Output();
    const bool killedAgain = out.find(killed, out.find(killed) + 1) != std::string::npos;
    if (!killedAgain)
        EXPECT_EQ(figures.find_first_not_of('g', back), std::string::npos) << figures;
    else
        EXPECT_NE(figures.find('g', back), std::string::npos) << figures;
}
