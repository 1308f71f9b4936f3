// Hosting and finding a game through the live menus, the way two players on one machine do it:
// two real programs, each on its own private X server, each started at the front end and driven
// by xdotool's pointer and keys. The first makes a profile, opens Multiplayer, hosts a locked
// Team Deathmatch and must show its lobby; the second makes its profile, opens the Join page,
// types its name and the password and presses Refresh, and must list the first one's game with
// its padlock, then joins it into the lobby, where each one's chat line reaches the other's chat
// panel. Checked through the programs' Print Screen shots and their logs.
#include "GameChild.h"
#include "support/TestSupport.h"
#include "support/XvfbSupport.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>

#ifdef ZR_HAVE_XLIB
namespace
{
std::string Environment(const zrtest::cXvfb& server)
{
    const char* asan = getenv("ASAN_OPTIONS");
    // The X client libraries keep a few blocks to the end; not the game's to report.
    return "DISPLAY=" + server.Display() + " SDL_VIDEODRIVER=x11 ASAN_OPTIONS='" +
           std::string(asan ? asan : "") + ":detect_leaks=0'";
}

std::string FrontEndArguments()
{
    return std::string("+path '") + ZR_DEMO_DATA + "' -nointro";
}

void Pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A player's hand on one display. The menus' pointer follows the mouse's motion, not its place
// on the X screen, so every click first pushes the pointer into the top-left corner, where the
// menus hold it, and then moves it by the target's coordinates (640 x 480 window units).
class cHand
{
public:
    explicit cHand(const zrtest::cXvfb& display)
        : m_xdotool("DISPLAY=" + display.Display() + " xdotool")
    {
    }
    void Click(int x, int y) const
    {
        zrtest::RunCommand(m_xdotool + " mousemove_relative -- -2000 -2000");
        Pause(200);
        zrtest::RunCommand(m_xdotool + " mousemove_relative -- " + std::to_string(x) + " " +
                           std::to_string(y));
        Pause(300);
        // Held over a few frames, as a finger does.
        zrtest::RunCommand(m_xdotool + " mousedown 1");
        Pause(300);
        zrtest::RunCommand(m_xdotool + " mouseup 1");
        Pause(600);
    }
    void Type(const std::string& text) const
    {
        zrtest::RunCommand(m_xdotool + " type --delay 80 '" + text + "'");
        Pause(300);
    }
    void Keys(const std::string& keys) const
    {
        zrtest::RunCommand(m_xdotool + " key --delay 80 " + keys);
        Pause(300);
    }

private:
    std::string m_xdotool;
};

// The profile box a new user meets first: New, the name, its Ok, then the box's Ok.
void MakeProfile(const cHand& hand, const std::string& name)
{
    hand.Click(497, 150);
    hand.Type(name);
    hand.Click(225, 330);
    hand.Click(497, 402);
}

// Whether a pixel of a shot shows the skin's cyan boxes (the lobby's panels, the list's padlock
// excepted) rather than the dialogs' red.
bool Cyan(const zrtest::tShot& shot, int x, int y)
{
    const uint8_t* p = shot.At(x, y);
    return p[2] < 120 && p[1] > 150 && p[0] > 150;
}

zrtest::tShot LastShot(const std::string& folder)
{
    const std::vector<std::string> shots = zrtest::Shots(folder);
    return shots.empty() ? zrtest::tShot{} : zrtest::ReadShot(shots.back());
}
} // namespace
#endif

TEST(MultiplayerRun, AGameHostedFromTheMenusShowsItsLobbyAndASecondCopyFindsItLockedAndJoins)
{
#ifdef ZR_HAVE_XLIB
    if (!zrtest::InPath("Xvfb") || !zrtest::InPath("xdotool"))
        GTEST_SKIP() << "Xvfb and xdotool are needed";
    zrtest::cXvfb hostDisplay, guestDisplay;
    ASSERT_FALSE(hostDisplay.Display().empty()) << "Xvfb did not start";
    ASSERT_FALSE(guestDisplay.Display().empty()) << "Xvfb did not start";
    zrtest::GamePortLock port;
    zrtest::TempDir dir;

    // The host: a profile, Multiplayer, the Host page with its lock and password, Team
    // Deathmatch from the type list, then Lobby.
    zrtest::cGameChild host(dir.File("host"), FrontEndArguments(), Environment(hostDisplay));
    ASSERT_TRUE(host.WaitFor("front-end menu opened in mode 3", 120.0)) << host.Output();
    ASSERT_TRUE(zrtest::FocusGameWindow(hostDisplay.Display()));
    const cHand hostHand(hostDisplay);
    MakeProfile(hostHand, "Tamsin");
    hostHand.Click(456, 206);
    hostHand.Click(416, 213);
    hostHand.Click(332, 210);
    hostHand.Type("key");
    hostHand.Click(457, 249);
    hostHand.Click(340, 293);
    hostHand.Click(566, 455);
    ASSERT_TRUE(host.WaitFor("1 client(s) on the server", 120.0)) << host.Output();
    EXPECT_NE(host.Output().find("Game type: Team Deathmatch"), std::string::npos);
    // No game runs yet: the lobby is all there is to draw, and it is drawn (its roster and chat
    // panels stand where the host page had its red dialog).
    ASSERT_TRUE(zrtest::ShotsWithKeys(hostDisplay.Display(), host.Folder(), "", 2, 60.0))
        << "the host draws nothing in its lobby\n"
        << host.Output();
    const zrtest::tShot lobby = LastShot(host.Folder());
    ASSERT_EQ(lobby.m_width, 640);
    ASSERT_EQ(lobby.m_height, 480);
    EXPECT_TRUE(Cyan(lobby, 500, 200)) << "the roster panel";
    EXPECT_TRUE(Cyan(lobby, 200, 310)) << "the chat panel";

    // The second player: a profile, Multiplayer, the Join page, its own name and the password,
    // then Refresh.
    zrtest::cGameChild guest(dir.File("guest"), FrontEndArguments(), Environment(guestDisplay));
    ASSERT_TRUE(guest.WaitFor("front-end menu opened in mode 3", 120.0)) << guest.Output();
    ASSERT_TRUE(zrtest::FocusGameWindow(guestDisplay.Display()));
    const cHand guestHand(guestDisplay);
    MakeProfile(guestHand, "Odo");
    guestHand.Click(456, 206);
    guestHand.Click(505, 397);
    ASSERT_TRUE(zrtest::ShotsWithKeys(guestDisplay.Display(), guest.Folder(), "", 1, 60.0));
    const zrtest::tShot before = LastShot(guest.Folder());
    guestHand.Click(230, 109);
    guestHand.Keys("End BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace "
                   "BackSpace BackSpace BackSpace BackSpace BackSpace");
    guestHand.Type("Odo Brack");
    guestHand.Click(500, 109);
    guestHand.Type("key");
    guestHand.Click(141, 339);
    ASSERT_TRUE(zrtest::ShotsWithKeys(guestDisplay.Display(), guest.Folder(), "", 1, 60.0));
    const zrtest::tShot found = LastShot(guest.Folder());
    ASSERT_EQ(found.m_width, before.m_width);
    // The first row (under the column titles) now holds the game, with the padlock left of it.
    EXPECT_GT(zrtest::ChangedShare(before, found, 75, 176, 560, 196), 0.03) << "no row";
    EXPECT_GT(zrtest::ChangedShare(before, found, 55, 177, 71, 193), 0.5) << "no padlock";
    EXPECT_LT(zrtest::ChangedShare(before, found, 75, 200, 560, 300), 0.01) << "a second row";

    // The row picked and joined: the guest is the host's second client, in its lobby.
    guestHand.Click(300, 186);
    guestHand.Click(565, 456);
    EXPECT_TRUE(host.WaitFor("2 client(s) on the server", 60.0)) << host.Output() << guest.Output();
    EXPECT_EQ(guest.Output().find("CLIENT ERROR"), std::string::npos) << guest.Output();

    // Chat both ways: a line typed into one lobby's chat line and sent with Enter shows in the
    // other lobby's chat panel, under what was there (the join notices have come by then).
    const auto chatReaches = [](const cHand& from, const zrtest::cXvfb& toDisplay,
                                const zrtest::cGameChild& to, const std::string& text)
    {
        Pause(1500);
        if (!zrtest::ShotsWithKeys(toDisplay.Display(), to.Folder(), "", 1, 60.0))
            return -1.0;
        const zrtest::tShot quiet = LastShot(to.Folder());
        from.Click(150, 388);
        from.Type(text);
        from.Keys("Return");
        Pause(1500);
        if (!zrtest::ShotsWithKeys(toDisplay.Display(), to.Folder(), "", 1, 60.0))
            return -1.0;
        return zrtest::ChangedShare(quiet, LastShot(to.Folder()), 56, 262, 360, 364);
    };
    EXPECT_GT(chatReaches(guestHand, hostDisplay, host, "hello from the yard"), 0.004)
        << "the guest's line is not in the host's chat panel";
    EXPECT_GT(chatReaches(hostHand, guestDisplay, guest, "welcome aboard"), 0.004)
        << "the host's line is not in the guest's chat panel";

    EXPECT_EQ(guest.Stop(SIGTERM, 30.0), 0) << guest.Output();
    EXPECT_EQ(host.Stop(SIGTERM, 30.0), 0) << host.Output();
#else
    GTEST_SKIP() << "the X11 headers are needed";
#endif
}
