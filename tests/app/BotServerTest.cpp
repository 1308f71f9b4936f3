// Bots on a dedicated server, each end a real program over UDP on 127.0.0.1: the operator types
// on the server's standard input, its console answers on its standard output, and it adds three
// bots to a deathmatch ("-gametype 0") once a player is in the game; the server's log names them,
// the joined player is told of each, and both programs play on with them and end cleanly.
// Checked by both logs, under the sanitizers of the test build.
#include "../net/LossyProxy.h"
#include "GameChild.h"
#include "LevelBuilder.h"
#include "support/TestSupport.h"
#include "world/path/PathGridBuilder.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace
{
// One open room, 16 by 10, with crates for cover, eight spawn points of the games without teams
// and six hint nodes to wander between.
constexpr const char* kBotArena = R"(
room 0 0 0 1600 300 1000
vis all
no map
light bake
light point 400 250 500 0.7 0.7 0.7 900
light point 1200 250 500 0.7 0.7 0.7 900
crate 700 0 300 800 100 400
crate 800 0 600 900 100 700
entity info_spawn_point
property position 150 0 150
property team 3
entity info_spawn_point
property position 1450 0 850
property team 3
entity info_spawn_point
property position 150 0 850
property team 3
entity info_spawn_point
property position 1450 0 150
property team 3
entity info_spawn_point
property position 800 0 150
property team 3
entity info_spawn_point
property position 800 0 850
property team 3
entity info_spawn_point
property position 400 0 500
property team 3
entity info_spawn_point
property position 1200 0 500
property team 3
entity info_hintnode
property position 300 0 300
entity info_hintnode
property position 1300 0 300
entity info_hintnode
property position 300 0 700
entity info_hintnode
property position 1300 0 700
entity info_hintnode
property position 600 0 500
entity info_hintnode
property position 1000 0 500
)";

void WriteArena(const zrtest::TempDir& dir)
{
    tLevelDescription description;
    std::string error;
    ASSERT_EQ(ParseLevelDescription(kBotArena, description, error), 1) << error;
    tBuiltLevel level;
    cLevelBuilder builder;
    ASSERT_TRUE(builder.Build(description, level, error)) << error;
    std::vector<uint8_t> bytes = WriteLevel(level);
    // With its path grid, as the level builder writes the game's levels.
    cPathGridBuilder grid;
    for (const tLevelAirBox& air : description.m_air)
        grid.AddFloor(air.m_box.m_min.x, air.m_box.m_min.z, air.m_box.m_max.x, air.m_box.m_max.z,
                      air.m_box.m_min.y);
    ASSERT_TRUE(grid.BuildForLevel(bytes)) << grid.GetError();
    std::filesystem::create_directories(dir.File("Data/Bsp"));
    zrtest::WriteFileText(dir.File("Data/Bsp/botarena.bsp"),
                          std::string(bytes.begin(), bytes.end()));
}

std::string Arguments(const std::string& arguments)
{
    return std::string("+path '") + ZR_DEMO_DATA + "' -nointro " + arguments;
}

// The server stopped by its signal tells the player, both end cleanly, and neither program's
// sanitizers reported anything.
void StopBoth(zrtest::cGameChild& server, zrtest::cGameChild& player)
{
    server.Signal(SIGTERM);
    EXPECT_TRUE(player.WaitFor("CLIENT ERROR: 'Disconnected'", 20.0)) << player.Output();
    EXPECT_EQ(server.Wait(20.0), 0) << server.Output();
    EXPECT_EQ(player.Stop(SIGTERM, 20.0), 1) << player.Output();
    for (const zrtest::cGameChild* game : {&server, &player})
    {
        const std::string out = game->Output();
        EXPECT_EQ(out.find("ERROR: AddressSanitizer"), std::string::npos) << out;
        EXPECT_EQ(out.find("runtime error"), std::string::npos) << out;
    }
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}
} // namespace

TEST(BotServer, TheOperatorTypesOnADedicatedServersInputToAddBotsAndThePlayerIsToldOfThem)
{
    zrtest::GamePortLock port;
    zrtest::TempDir dir;
    ASSERT_NO_FATAL_FAILURE(WriteArena(dir));
    zrtest::cGameChild server(dir.File("server"),
                              Arguments("-dedicated -gametype 0 -maxplayers 4 -map botarena"),
                              "-u DISPLAY -u SDL_VIDEODRIVER", "", true);
    ASSERT_TRUE(server.WaitForLog("Entering main loop", 60.0)) << server.Output();
    // The bots as sharp as they come, a question the console answers, and lines it refuses: a
    // bare name (read as a variable), a line with an escape sequence and one too long for it.
    ASSERT_TRUE(server.Type("srvSetBotSkill(1)\nAppVersion()\nsrvAddBot\n"
                            "srvKickClient(\x1b[2J)\n" +
                            std::string(300, 'x') + "\n"));
    ASSERT_TRUE(server.WaitFor("Console line longer than 255 characters: not run", 30.0))
        << server.Output();
    const std::string answered = server.Output();
    EXPECT_NE(answered.find("\nOstrand: Vardel 1.0\n"), std::string::npos) << answered;
    EXPECT_NE(answered.find("\nsrvAddBot\n"), std::string::npos) << answered;
    EXPECT_NE(answered.find("Console line with control characters: not run"), std::string::npos)
        << answered;

    // The server's game stands still until a player is in it; then each bot asked for joins in
    // the next frame. Three lines pasted at once run a frame apart, so each is a bot of its own;
    // four places refuse a fourth.
    zrtest::cGameChild player(dir.File("player"), Arguments("-join 127.0.0.1 -frames 100000"));
    ASSERT_TRUE(player.WaitFor("player spawned: entity ", 60.0)) << player.Output();
    ASSERT_TRUE(server.Type("srvAddBot()\nsrvAddBot()\nsrvAddBot()\n"));
    ASSERT_TRUE(server.WaitForLog("4 client(s) on the server", 30.0)) << server.Log();
    ASSERT_TRUE(server.Type("srvAddBot()\n"));
    EXPECT_TRUE(server.WaitFor("could not add new bot", 30.0)) << server.Output();
    const std::string added = server.Log();
    EXPECT_EQ(Count(added, "bot '"), 3u) << added;
    EXPECT_EQ(Count(added, ", no team\n"), 4u) << added; // the player's line too
    EXPECT_EQ(added.find("not registered"), std::string::npos) << added;
    // The log's lines reach standard output once, not again through the console's echo.
    EXPECT_EQ(Count(server.Output(), "4 client(s) on the server"), 1u) << server.Output();
    // The player is told of each bot that joins, by the bot's name.
    const auto told = [&] { return Count(player.Output(), " joined the Game\n"); };
    for (int i = 0; i < 200 && told() < 4; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(told(), 4u) << player.Output(); // his own join and the three bots'
    // The end of the operator's input ends the reading, not the server: a few seconds of the
    // bots' play under the sanitizers of both programs.
    server.EndTyping();
    std::this_thread::sleep_for(std::chrono::seconds(2));

    StopBoth(server, player);
}

// Nobody on a dedicated server answers "Restart map?": when a deathmatch ends (here at a kill
// limit of 1, through the game data of the install's own data folder, which a server operator
// may change), the server tells its players, keeps the end table up for a while and then starts
// the map again, and the player plays on in the new game.
TEST(BotServer, ADedicatedServersEndedGameStartsItsMapAgain)
{
    zrtest::GamePortLock port;
    zrtest::TempDir dir;
    ASSERT_NO_FATAL_FAILURE(WriteArena(dir));
    const std::string gameData =
        zrtest::ReadFileText(std::string(ZR_DEMO_DATA) + "/Script/Game/gamedata.lua");
    ASSERT_FALSE(gameData.empty());
    std::filesystem::create_directories(dir.File("Data/Script/Game"));
    zrtest::WriteFileText(dir.File("Data/Script/Game/gamedata.lua"),
                          gameData + "\nDefineMPGame()\nSet(\"index\", \"0\")\n"
                                     "Set(\"kills limit\", \"1\")\n");
    zrtest::cGameChild server(dir.File("server"),
                              Arguments("-dedicated -gametype 0 -maxplayers 4 -map botarena"),
                              "-u DISPLAY -u SDL_VIDEODRIVER", "", true);
    ASSERT_TRUE(server.WaitForLog("Entering main loop", 60.0)) << server.Output();
    EXPECT_NE(server.Output().find("Kills limit: 1\n"), std::string::npos) << server.Output();
    zrtest::cGameChild player(dir.File("player"), Arguments("-join 127.0.0.1 -frames 100000"));
    ASSERT_TRUE(player.WaitFor("player spawned: entity ", 60.0)) << player.Output();
    ASSERT_TRUE(server.Type("srvSetBotSkill(1)\nsrvAddBot()\nsrvAddBot()\n"));

    // The first kill ends the game; the players are told and the server waits.
    ASSERT_TRUE(server.WaitForLog("the game is over: map 'botarena' starts again in 15 s", 180.0))
        << server.Log();
    EXPECT_TRUE(player.WaitFor("Kill limit hit!", 20.0)) << player.Output();
    const size_t spawnsBefore = Count(player.Output(), "player spawned: entity ");
    ASSERT_TRUE(server.WaitForLog("map 'botarena' starts again\n", 60.0)) << server.Log();
    // The new game: the player is placed again, and the bots play on with him.
    for (int i = 0; i < 600 && Count(player.Output(), "player spawned: entity ") == spawnsBefore;
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_GT(Count(player.Output(), "player spawned: entity "), spawnsBefore) << player.Output();
    EXPECT_EQ(Count(server.Log(), "map 'botarena' starts again\n"), 1u) << server.Log();

    server.EndTyping();
    StopBoth(server, player);
}

// A guest on this machine whose link loses datagrams (here a quarter of those to him, through a
// proxy on 127.0.0.1; a guest that draws slower than the server sends overflows his socket's
// buffer the same way) sees the bots fall: every body ends up posed with its model (one whose
// model went astray a moment before it fell is told once and gets it within a second or two),
// and his log stays short. The server sent nothing again to a guest on 127.0.0.1, so a record
// lost once left its entity without a model for good, and its body's bones were refused, 12
// lines of warning a snapshot (25 MB in 10 minutes).
TEST(BotServer, AGuestOnALossyLinkSeesTheBotsBodiesWithTheirModels)
{
    zrtest::GamePortLock port;
    zrtest::TempDir dir;
    ASSERT_NO_FATAL_FAILURE(WriteArena(dir));
    zrtest::cGameChild server(dir.File("server"),
                              Arguments("-dedicated -gametype 0 -maxplayers 9 -map botarena"),
                              "-u DISPLAY -u SDL_VIDEODRIVER", "", true);
    ASSERT_TRUE(server.WaitForLog("Entering main loop", 60.0)) << server.Output();
    cLossyProxy::tFaults clean, lossy;
    lossy.m_loss = 0.25;
    cLossyProxy proxy(7778, clean, lossy, 89);
    zrtest::cGameChild player(dir.File("player"),
                              Arguments("-join 127.0.0.1 -port " +
                                        std::to_string(proxy.FrontPort()) + " -frames 1000000"));
    ASSERT_TRUE(player.WaitFor("player spawned: entity ", 60.0)) << player.Output();
    std::string bots = "srvSetBotSkill(1)\n";
    for (int i = 0; i < 8; ++i)
        bots += "srvAddBot()\n";
    ASSERT_TRUE(server.Type(bots));
    // Bodies fall and are posed on the guest; the run goes on a while after the first ones.
    const auto posed = [&] { return Count(player.Log(), ": body posed by the server, model '"); };
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    while (posed() < 12 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_GE(posed(), 12u) << server.Log();
    // The entities whose bones were refused, each posed since (or within a few seconds).
    const auto unposed = [&]
    {
        const std::string log = player.Log();
        std::string missing;
        const std::string refused = "WARNING: entity ";
        for (size_t at = log.find(refused); at != std::string::npos;
             at = log.find(refused, at + 1))
        {
            const std::string slot =
                log.substr(at + refused.size(), log.find(' ', at + refused.size()) - at -
                                                    refused.size());
            if (log.find("] entity " + slot + ": body posed by the server, model '", at) ==
                std::string::npos)
                missing += " " + slot;
        }
        return missing;
    };
    end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!unposed().empty() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::string log = player.Log();
    EXPECT_EQ(unposed(), "") << log;
    EXPECT_EQ(Count(log, ": body posed by the server, model ''"), 0u) << log;
    EXPECT_EQ(Count(log, "model got bones"), 0u) << log;
    EXPECT_GT(proxy.ToClient().m_dropped.load(), 0);
    EXPECT_LT(log.size(), size_t(1) << 20);

    server.EndTyping();
    StopBoth(server, player);
}
