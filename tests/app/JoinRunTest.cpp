// Joining a server, through the real program, the ways a join goes wrong: the connecting box shows
// from the first frame with the address and a Cancel that gives the join up for the multiplayer
// menu; a server that does not answer and a server name without an address end with an error
// that says which it was (both were "Connect Failed" after seconds of a black window); and a
// search of the local network that cannot be sent says so on the Join page, not only in the log.
// The cases that would reach a network (a name's look-up, a broadcast) run the program in a
// network namespace of its own, with no network at all.
#include "GameChild.h"
#include "XdoHand.h"
#include "support/TestSupport.h"
#include "support/XvfbSupport.h"

#include <csignal>
#include <gtest/gtest.h>
#include <string>

namespace
{
std::string JoinArguments(const std::string& arguments)
{
    return std::string("+path '") + ZR_DEMO_DATA + "' -nointro " + arguments;
}

bool Dark(const zrtest::tShot& shot, int x, int y)
{
    const uint8_t* p = shot.At(x, y);
    return p[0] < 16 && p[1] < 16 && p[2] < 16;
}

// An environment text for cGameChild whose last word runs the program in a network namespace of
// its own (the child's own assignments then go to a second env).
bool CanUnshare()
{
    return zrtest::RunCommand("unshare -n true 2>/dev/null") == 0;
}
const char* const kNoNetwork = "unshare -n env";
} // namespace

// "-join" to an address where nobody answers: its first frame is the connecting box (the address,
// Cancel) over an empty screen, and once the attempts are over the player is told that the server
// at that address and port did not answer.
TEST(JoinRun, TheConnectingBoxShowsFromTheFirstFrameAndASilentServerIsNamed)
{
    zrtest::GamePortLock port;
    zrtest::TempDir dir;
    zrtest::cGameChild game(dir.File("join"), JoinArguments("-join 127.0.0.99 -snapshot"));
    ASSERT_TRUE(game.WaitForLog("front-end menu opened", 120.0)) << game.Output();
    const std::string log = game.Log();
    const size_t box = log.find("connecting to '127.0.0.99' port 7778");
    EXPECT_LT(box, log.find("front-end menu opened")) << log;
    EXPECT_NE(game.Output().find("zrgame: CLIENT ERROR: 'Connect Failed': the server at "
                                 "127.0.0.99 port 7778 did not answer"),
              std::string::npos)
        << game.Output();
    EXPECT_EQ(game.Stop(SIGTERM, 30.0), 1) << game.Output();

    const std::vector<std::string> shots = zrtest::Shots(game.Folder());
    ASSERT_FALSE(shots.empty()) << "no first frame";
    const zrtest::tShot first = zrtest::ReadShot(shots.front());
    ASSERT_EQ(first.m_width, 640);
    ASSERT_EQ(first.m_height, 480);
    // The box (80..559 x 157..321) with its frame, message and button; nothing around it.
    EXPECT_TRUE(Dark(first, 20, 20) && Dark(first, 620, 20) && Dark(first, 20, 460));
    EXPECT_FALSE(Dark(first, 85, 240)) << "no box";
    EXPECT_FALSE(Dark(first, 300, 275)) << "no Cancel";
}

// Escape on the connecting box (its Cancel) gives the join up: the multiplayer menu opens, and no
// error is told.
TEST(JoinRun, CancelOnTheConnectingBoxGoesBackToTheMultiplayerMenu)
{
    zrtest::GamePortLock port;
    zrtest::TempDir dir;
    const std::string keys = dir.File("keys.txt");
    zrtest::WriteFileText(keys, "10 key Escape down\n12 key Escape up\n");
    zrtest::cGameChild game(dir.File("join"),
                            JoinArguments("-join 127.0.0.99 -inputscript '" + keys + "'"));
    ASSERT_TRUE(game.WaitForLog("front-end menu opened", 120.0)) << game.Output();
    const std::string log = game.Log();
    EXPECT_NE(log.find("joining '127.0.0.99' given up"), std::string::npos) << log;
    EXPECT_NE(log.find("front-end menu opened in mode 2\n"), std::string::npos) << log;
    EXPECT_EQ(game.Output().find("CLIENT ERROR"), std::string::npos) << game.Output();
    EXPECT_EQ(game.Stop(SIGTERM, 30.0), 0) << game.Output();
}

// A server name that has no address is said to be one, without attempts to reach it.
TEST(JoinRun, AServerNameWithoutAnAddressIsSaidToBeOne)
{
    if (!CanUnshare())
        GTEST_SKIP() << "no network namespace can be made here";
    zrtest::TempDir dir;
    zrtest::cGameChild game(dir.File("join"), JoinArguments("-join bogus_host.invalid"),
                            kNoNetwork);
    ASSERT_TRUE(game.WaitForLog("front-end menu opened", 120.0)) << game.Output();
    EXPECT_NE(game.Output().find("zrgame: CLIENT ERROR: 'Unknown server name': no address was "
                                 "found for the server name 'bogus_host.invalid'"),
              std::string::npos)
        << game.Output();
    EXPECT_EQ(game.Stop(SIGTERM, 30.0), 1) << game.Output();
}

// The Join page's Refresh where no broadcast can go out: a box on the page says that the search
// could not be sent, and the list stays empty.
TEST(JoinRun, ASearchThatCannotBeSentIsSaidOnTheJoinPage)
{
#ifdef ZR_HAVE_XLIB
    if (!zrtest::InPath("Xvfb") || !zrtest::InPath("xdotool"))
        GTEST_SKIP() << "Xvfb and xdotool are needed";
    if (!CanUnshare())
        GTEST_SKIP() << "no network namespace can be made here";
    zrtest::cXvfb display;
    ASSERT_FALSE(display.Display().empty()) << "Xvfb did not start";
    zrtest::TempDir dir;
    zrtest::cGameChild game(dir.File("search"), JoinArguments(""),
                            zrtest::GameOnDisplay(display) + " " + kNoNetwork);
    ASSERT_TRUE(game.WaitForLog("front-end menu opened in mode 3", 120.0)) << game.Output();
    ASSERT_TRUE(zrtest::FocusGameWindow(display.Display())) << game.Output();
    ASSERT_TRUE(zrtest::Ready(display, game)) << game.Output();
    const zrtest::cHand hand(display.Display());
    // A profile, Multiplayer, the Join page; its look before Refresh and after.
    hand.Click(497, 150);
    hand.Type("Tamsin");
    hand.Click(225, 330);
    hand.Click(497, 402);
    hand.Click(456, 206);
    hand.Click(505, 397);
    ASSERT_TRUE(zrtest::ShotsWithKeys(display.Display(), game.Folder(), "", 1, 60.0));
    const zrtest::tShot before = zrtest::ReadShot(zrtest::Shots(game.Folder()).back());
    hand.Click(141, 339);
    ASSERT_TRUE(game.WaitForLog("Server list request failed !", 30.0)) << game.Log();
    ASSERT_TRUE(zrtest::ShotsWithKeys(display.Display(), game.Folder(), "", 1, 60.0));
    const zrtest::tShot after = zrtest::ReadShot(zrtest::Shots(game.Folder()).back());
    ASSERT_EQ(after.m_width, before.m_width);
    // The box stands over the page's middle, its Ok where the list was empty.
    EXPECT_GT(zrtest::ChangedShare(before, after, 265, 285, 375, 315), 0.5) << "no box";
    EXPECT_EQ(game.Stop(SIGTERM, 30.0), 0) << game.Output();
#else
    GTEST_SKIP() << "the X11 headers are needed";
#endif
}
