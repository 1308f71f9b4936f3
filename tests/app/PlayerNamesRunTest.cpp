// The names in a multiplayer game, through the real programs: two players each make a profile in
// the front end on a private X server (New, a name, Ok), then join a dedicated server from the
// command line, and each is in the game under his profile's name; the operator adds eight bots of
// the data's four skins, and the eight have eight names. Every player was "Pell Arvo" before, and
// bots of one skin had one name, so the score table could not tell them apart.
#include "GameChild.h"
#include "XdoHand.h"
#include "support/TestSupport.h"
#include "support/XvfbSupport.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <thread>

#ifdef ZR_HAVE_XLIB
namespace
{
std::string NamesArguments(const std::string& arguments)
{
    return std::string("+path '") + ZR_DEMO_DATA + "' -nointro " + arguments;
}

// A first start of the front end in the folder: the profile box's New, the name, its Ok, the
// box's Ok; the program ends once the profile and the list that remembers it are written.
::testing::AssertionResult MakeProfileInFrontEnd(const zrtest::cXvfb& display,
                                                 const std::string& folder, const std::string& name)
{
    zrtest::cGameChild game(folder, NamesArguments(""), zrtest::GameOnDisplay(display));
    if (!game.WaitForLog("front-end menu opened in mode 3", 120.0) ||
        !zrtest::FocusGameWindow(display.Display()) || !zrtest::Ready(display, game))
        return ::testing::AssertionFailure() << "no front end\n" << game.Output();
    // Paced by the program's frames: a loaded machine's front end still meets each click.
    const zrtest::cHand hand(display.Display(), 640, zrtest::cHand::kSteady, game);
    hand.Click(497, 150);
    hand.Type(name);
    hand.Click(225, 330);
    hand.Click(497, 402);
    const std::string list = folder + "/user/zr/Save/profile.cfg";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (zrtest::ReadFileText(list).find("save1.profile") == std::string::npos &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (zrtest::ReadFileText(list).find("save1.profile") == std::string::npos)
        return ::testing::AssertionFailure() << "the profile was not remembered\n" << game.Log();
    if (game.Stop(SIGTERM, 30.0) != 0)
        return ::testing::AssertionFailure() << "the front end did not end\n" << game.Output();
    return ::testing::AssertionSuccess();
}

} // namespace
#endif

TEST(PlayerNamesRun, TwoProfilesJoinUnderTheirOwnNamesAndEightBotsHaveEightNames)
{
#ifdef ZR_HAVE_XLIB
    if (!zrtest::InPath("Xvfb") || !zrtest::InPath("xdotool"))
        GTEST_SKIP() << "Xvfb and xdotool are needed";
    zrtest::cXvfb display;
    ASSERT_FALSE(display.Display().empty()) << "Xvfb did not start";
    zrtest::GamePortLock port;
    zrtest::TempDir dir;
    ASSERT_TRUE(MakeProfileInFrontEnd(display, dir.File("anna"), "Anna Kestrel"));
    ASSERT_TRUE(MakeProfileInFrontEnd(display, dir.File("boris"), "Boris Lind"));

    zrtest::cGameChild server(dir.File("server"),
                              NamesArguments("-dedicated -gametype 0 -maxplayers 10 -map arena"),
                              "-u DISPLAY -u SDL_VIDEODRIVER", "", true);
    ASSERT_TRUE(server.WaitForLog("Entering main loop", 60.0)) << server.Output();
    zrtest::cGameChild anna(dir.File("anna"), NamesArguments("-join 127.0.0.1 -frames 100000"));
    ASSERT_TRUE(anna.WaitFor("player spawned: entity ", 60.0)) << anna.Output();
    zrtest::cGameChild boris(dir.File("boris"), NamesArguments("-join 127.0.0.1 -frames 100000"));
    ASSERT_TRUE(boris.WaitFor("player spawned: entity ", 60.0)) << boris.Output();
    EXPECT_TRUE(server.WaitForLog("player 'Anna Kestrel' joined from 127.0.0.1:", 10.0))
        << server.Log();
    EXPECT_TRUE(server.WaitForLog("player 'Boris Lind' joined from 127.0.0.1:", 10.0))
        << server.Log();
    // Each is told of the other by name.
    EXPECT_TRUE(anna.WaitFor("message of kind 0: Boris Lind joined the Game", 20.0))
        << anna.Output();

    std::string bots;
    for (int i = 0; i < 8; ++i)
        bots += "srvAddBot()\n";
    ASSERT_TRUE(server.Type(bots));
    ASSERT_TRUE(server.WaitForLog("10 client(s) on the server", 60.0)) << server.Log();
    const std::string log = server.Log();
    std::set<std::string> names;
    for (size_t at = log.find("bot '"); at != std::string::npos; at = log.find("bot '", at + 1))
    {
        const size_t end = log.find("' joined", at);
        ASSERT_NE(end, std::string::npos) << log;
        names.insert(log.substr(at + 5, end - at - 5));
    }
    EXPECT_EQ(zrtest::CountOf(log, "bot '"), 8u) << log;
    EXPECT_EQ(names.size(), 8u) << log;
    // The player learns them by those names too.
    EXPECT_TRUE(boris.WaitFor(" 2 joined the Game", 20.0)) << boris.Output();

    server.EndTyping();
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(30.0), 0) << server.Output();
    for (zrtest::cGameChild* player : {&anna, &boris})
    {
        EXPECT_TRUE(player->WaitFor("CLIENT ERROR: 'Disconnected'", 20.0)) << player->Output();
        EXPECT_EQ(player->Stop(SIGTERM, 30.0), 1) << player->Output();
    }
#else
    GTEST_SKIP() << "the X11 headers are needed";
#endif
}
