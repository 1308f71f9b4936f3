// Hosting and playing a game through the live menus, the way two players on one machine do it:
// two real programs, each on its own private X server, each started at the front end and driven
// by xdotool's pointer and keys. The first makes a profile, opens Multiplayer, hosts a locked
// Team Deathmatch and must show its lobby; the second makes its profile, opens the Join page,
// types its name and the password and presses Refresh, and must list the first one's game with
// its padlock, then joins it into the lobby, where each one's chat line reaches the other's chat
// panel and each one's team line only its own. In the lobby the guest changes teams and picks its
// weapon, the host plays one round through Settings, the guest's Ready waits and the host's
// starts the game for both; in the game the host's and then the guest's F5, F6, F8 and F7 show
// their pages, and the guest's move to the observers ends the round;
// the end table stays up on both, the menu key asks the guest to wait and the host to restart,
// and the host's Yes starts the map again. Checked through the programs' Print Screen shots and
// their logs.
#include "GameChild.h"
#include "TexMaker.h"
#include "XdoHand.h"
#include "support/TestSupport.h"
#include "support/XvfbSupport.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <thread>

#ifdef ZR_HAVE_XLIB
namespace
{
using zrtest::cHand;
using zrtest::LastShot;
using zrtest::Pause;
using zrtest::Ready;
using zrtest::Shot;

std::string FrontEndArguments()
{
    return std::string("+path '") + ZR_DEMO_DATA + "' -nointro";
}

// The profile box a new user meets first: New, the name, its Ok, then the box's Ok.
void MakeProfile(const cHand& hand, const std::string& name)
{
    hand.Click(497, 150);
    hand.Type(name);
    hand.Click(225, 330);
    hand.Click(497, 402);
}

bool Near(const zrtest::tShot& shot, int x, int y, uint32_t rgb)
{
    if (shot.m_bgra.empty() || x >= shot.m_width || y >= shot.m_height)
        return false;
    const uint8_t* p = shot.At(x, y);
    return std::abs(p[2] - int(rgb >> 16 & 0xFF)) < 8 &&
           std::abs(p[1] - int(rgb >> 8 & 0xFF)) < 8 && std::abs(p[0] - int(rgb & 0xFF)) < 8;
}

// A skin piece's colour as the made texture gives it, times a window's colour.
uint32_t Tinted(uint32_t texel, uint32_t colour)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8)
        out |= ((texel >> shift & 0xFF) * (colour >> shift & 0xFF) + 127) / 255 << shift;
    return out;
}

// The lobby's panels (its input boxes).
bool Panel(const zrtest::tShot& shot, int x, int y)
{
    return Near(shot, x, y, texmake::MenuSkinTint(texmake::MenuSkinIndex("input")));
}

// The dialogs and boxes.
bool Box(const zrtest::tShot& shot, int x, int y)
{
    return Near(shot, x, y, texmake::MenuSkinTint(texmake::MenuSkinIndex("windowlight")));
}

// The frame of the score table and the server information over the game: the boxes' rim in the
// statistics' green.
bool TableFrame(const zrtest::tShot& shot)
{
    const uint32_t rim =
        Tinted(texmake::MenuSkinRim(texmake::MenuSkinIndex("windowlight")), 0xFF45DC90u);
    return Near(shot, 12, 70, rim) && Near(shot, 320, 12, rim);
}

// The line of the text that holds what, "" when none does.
std::string LineWith(const std::string& text, const std::string& what)
{
    const size_t at = text.find(what);
    if (at == std::string::npos)
        return "";
    const size_t start = text.rfind('\n', at);
    const size_t end = text.find('\n', at);
    return text.substr(start == std::string::npos ? 0 : start + 1,
                       end == std::string::npos
                           ? std::string::npos
                           : end - (start == std::string::npos ? 0 : start + 1));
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
    zrtest::cGameChild host(dir.File("host"), FrontEndArguments(),
                            zrtest::GameOnDisplay(hostDisplay));
    ASSERT_TRUE(host.WaitFor("front-end menu opened in mode 3", 120.0)) << host.Output();
    ASSERT_TRUE(zrtest::FocusGameWindow(hostDisplay.Display()));
    ASSERT_TRUE(Ready(hostDisplay, host)) << host.Output();
    const cHand hostHand(hostDisplay.Display(), 640, cHand::kBrisk, host);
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
    // panels stand where the host page had its dialog).
    ASSERT_TRUE(zrtest::ShotsWithKeys(hostDisplay.Display(), host.Folder(), "", 2, 60.0))
        << "the host draws nothing in its lobby\n"
        << host.Output();
    const zrtest::tShot lobby = LastShot(host.Folder());
    ASSERT_EQ(lobby.m_width, 640);
    ASSERT_EQ(lobby.m_height, 480);
    EXPECT_TRUE(Panel(lobby, 500, 200)) << "the roster panel";
    EXPECT_TRUE(Panel(lobby, 200, 310)) << "the chat panel";

    // The second player: a profile, Multiplayer, the Join page, its own name and the password,
    // then Refresh.
    zrtest::cGameChild guest(dir.File("guest"), FrontEndArguments(),
                             zrtest::GameOnDisplay(guestDisplay));
    ASSERT_TRUE(guest.WaitFor("front-end menu opened in mode 3", 120.0)) << guest.Output();
    ASSERT_TRUE(zrtest::FocusGameWindow(guestDisplay.Display()));
    ASSERT_TRUE(Ready(guestDisplay, guest)) << guest.Output();
    const cHand guestHand(guestDisplay.Display(), 640, cHand::kBrisk, guest);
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
        // The line crosses two programs' frames: on a loaded machine that takes a while, so look
        // again until it shows (or half a minute has gone).
        double share = 0.0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (share <= 0.004 && std::chrono::steady_clock::now() < end)
        {
            Pause(1000);
            if (!zrtest::ShotsWithKeys(toDisplay.Display(), to.Folder(), "", 1, 60.0))
                return -1.0;
            share = zrtest::ChangedShare(quiet, LastShot(to.Folder()), 56, 262, 360, 364);
        }
        return share;
    };
    // Each program's log keeps the lines it was sent, so a line missing from a panel tells
    // whether it never came or came and was not shown.
    const auto heard = [](const zrtest::cGameChild& game, const std::string& text)
    { return game.Output().find("] " + text + "\n") != std::string::npos; };
    EXPECT_GT(chatReaches(guestHand, hostDisplay, host, "hello from the yard"), 0.004)
        << "the guest's line is not in the host's chat panel";
    EXPECT_TRUE(heard(host, "hello from the yard")) << host.Output();
    EXPECT_GT(chatReaches(hostHand, guestDisplay, guest, "welcome aboard"), 0.004)
        << "the host's line is not in the guest's chat panel";
    EXPECT_TRUE(heard(guest, "welcome aboard")) << guest.Output();

    // Team chat: with its Teamchat box ticked, a player's line goes to its own team only. The
    // guest is on Tango and the host on SpecOps: each one's team line comes back into its own
    // chat panel (the server sent it to the team) and never shows in the other's, looked at
    // again well after the line came back.
    const auto teamChat = [](const cHand& from, const zrtest::cXvfb& fromDisplay,
                             const zrtest::cGameChild& fromGame, const zrtest::cXvfb& otherDisplay,
                             const zrtest::cGameChild& other, const std::string& text,
                             double* ownShare, double* otherShare)
    {
        *ownShare = *otherShare = -1.0;
        Pause(1500);
        const zrtest::tShot ownQuiet = Shot(fromDisplay, fromGame);
        const zrtest::tShot otherQuiet = Shot(otherDisplay, other);
        if (ownQuiet.m_bgra.empty() || otherQuiet.m_bgra.empty())
            return;
        from.Click(304, 387);
        from.Click(150, 388);
        from.Type(text);
        from.Keys("Return");
        double own = 0.0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (own <= 0.004 && std::chrono::steady_clock::now() < end)
        {
            Pause(1000);
            own = zrtest::ChangedShare(ownQuiet, Shot(fromDisplay, fromGame), 56, 262, 360, 364);
        }
        *ownShare = own;
        // The other program has had the same time and more to show it, had it been sent there.
        Pause(3000);
        *otherShare =
            zrtest::ChangedShare(otherQuiet, Shot(otherDisplay, other), 56, 262, 360, 364);
        // Teamchat off again: the lines that follow are everybody's.
        from.Click(304, 387);
    };
    double own = 0.0, other = 0.0;
    teamChat(guestHand, guestDisplay, guest, hostDisplay, host, "tango keeps the yard", &own,
             &other);
    EXPECT_GT(own, 0.004) << "the guest's team line did not come back to its own chat panel";
    EXPECT_GE(other, 0.0) << "no shot of the host";
    EXPECT_LT(other, 0.001) << "the guest's team line reached the host on the other team";
    EXPECT_TRUE(heard(guest, "tango keeps the yard")) << guest.Output();
    EXPECT_FALSE(heard(host, "tango keeps the yard")) << host.Output();
    teamChat(hostHand, hostDisplay, host, guestDisplay, guest, "specops hold the gate", &own,
             &other);
    EXPECT_GT(own, 0.004) << "the host's team line did not come back to its own chat panel";
    EXPECT_GE(other, 0.0) << "no shot of the guest";
    EXPECT_LT(other, 0.001) << "the host's team line reached the guest on the other team";
    EXPECT_TRUE(heard(host, "specops hold the gate")) << host.Output();
    EXPECT_FALSE(heard(guest, "specops hold the gate")) << guest.Output();

    // Teams: the server put the guest with Tango. Its move to SpecOps shows in the host's
    // counters ("S: 2  T: 0"), and its move back restores them.
    const zrtest::tShot teams = Shot(hostDisplay, host);
    guestHand.Click(399, 108);
    Pause(1500);
    EXPECT_GT(zrtest::ChangedShare(teams, Shot(hostDisplay, host), 480, 126, 600, 144), 0.02)
        << "the move to SpecOps is not in the host's counters";
    guestHand.Click(476, 108);
    Pause(1500);
    EXPECT_LT(zrtest::ChangedShare(teams, Shot(hostDisplay, host), 480, 126, 600, 144), 0.005)
        << "the move back to Tango is not in the host's counters";
    // The kit: the weapon list's fourth row, "Shotgun A" (after "none", "MP5", "Rifle A").
    guestHand.Click(185, 181);
    guestHand.Click(140, 257);

    // The host's Settings: one round to play, accepted into the game to come. Each step waits
    // till the program has drawn the last one (a click into the first slow frames of a new
    // dialog on a busy machine is lost).
    hostHand.Click(320, 456);
    Shot(hostDisplay, host);
    hostHand.Click(353, 195);
    Shot(hostDisplay, host);
    hostHand.Keys("End BackSpace BackSpace BackSpace");
    hostHand.Type("1");
    Shot(hostDisplay, host);
    hostHand.Click(330, 424);

    // Ready: the guest's puts up its waiting box over the lobby; the host's starts the game
    // for both, each with the team and the kit chosen.
    guestHand.Click(402, 456);
    const zrtest::tShot waiting = Shot(guestDisplay, guest);
    EXPECT_TRUE(Box(waiting, 320, 200) && Box(waiting, 100, 160)) << "no waiting box on the guest";
    hostHand.Click(484, 456);
    ASSERT_TRUE(host.WaitFor("player 'Odo Brack' joined from", 120.0)) << host.Output();
    ASSERT_TRUE(guest.WaitFor("player spawned", 120.0)) << guest.Output();
    ASSERT_TRUE(host.WaitFor("player spawned", 60.0)) << host.Output();
    EXPECT_NE(LineWith(host.Output(), "player 'Odo Brack' joined from").find("team Tango"),
              std::string::npos)
        << host.Output();
    EXPECT_NE(host.Output().find("Number of rounds: 1"), std::string::npos) << host.Output();
    EXPECT_NE(guest.Output().find("first-person gun: 'OBJECTS/WEAPONS/M590/"), std::string::npos)
        << "the guest does not hold the shotgun it chose\n"
        << guest.Output();

    // In the game, on the host and then on the guest: F5 the score table and F6 the server
    // information, each over the game while its key is held; F8 the equipment dialog, which
    // Escape closes; F7 the team dialog. The host's Escape leaves its team as it was; on the
    // guest, Observers leaves Tango without players and so ends the one round.
    Pause(1000);
    EXPECT_FALSE(TableFrame(Shot(hostDisplay, host)));
    const zrtest::tShot hostScores = Shot(hostDisplay, host, "F5");
    EXPECT_TRUE(TableFrame(hostScores)) << "no score table on the host's F5";
    const zrtest::tShot hostInformation = Shot(hostDisplay, host, "F6");
    EXPECT_TRUE(TableFrame(hostInformation)) << "no server information on the host's F6";
    EXPECT_GT(zrtest::ChangedShare(hostScores, hostInformation, 30, 40, 600, 130), 0.02)
        << "the host's F6 shows the score table again";
    hostHand.Press("F8");
    EXPECT_TRUE(Box(Shot(hostDisplay, host), 200, 120)) << "no equipment dialog on the host's F8";
    hostHand.Press("Escape");
    EXPECT_FALSE(Box(Shot(hostDisplay, host), 200, 120))
        << "Escape leaves the host's equipment open";
    hostHand.Press("F7");
    EXPECT_TRUE(Box(Shot(hostDisplay, host), 320, 200)) << "no team dialog on the host's F7";
    hostHand.Press("Escape");
    EXPECT_FALSE(Box(Shot(hostDisplay, host), 320, 200)) << "Escape leaves the host's team open";
    const zrtest::tShot playing = Shot(guestDisplay, guest);
    EXPECT_FALSE(TableFrame(playing));
    const zrtest::tShot scores = Shot(guestDisplay, guest, "F5");
    EXPECT_TRUE(TableFrame(scores)) << "no score table on F5";
    const zrtest::tShot information = Shot(guestDisplay, guest, "F6");
    EXPECT_TRUE(TableFrame(information)) << "no server information on F6";
    EXPECT_GT(zrtest::ChangedShare(scores, information, 30, 40, 600, 130), 0.02)
        << "F6 shows the score table again";
    guestHand.Press("F8");
    EXPECT_TRUE(Box(Shot(guestDisplay, guest), 200, 120)) << "no equipment dialog on F8";
    guestHand.Press("Escape");
    EXPECT_FALSE(Box(Shot(guestDisplay, guest), 200, 120)) << "Escape leaves the equipment open";
    guestHand.Press("F7");
    EXPECT_TRUE(Box(Shot(guestDisplay, guest), 320, 200)) << "no team dialog on F7";
    guestHand.Click(320, 302);
    ASSERT_TRUE(host.WaitFor("Team SpecOps has won this match!", 60.0)) << host.Output();

    // The end: on both, the score table comes with the end line and stays up.
    const auto endTable = [](const zrtest::cXvfb& display, const zrtest::cGameChild& game)
    {
        for (int i = 0; i < 15; ++i)
        {
            if (TableFrame(Shot(display, game)))
                return true;
            Pause(1000);
        }
        return false;
    };
    EXPECT_TRUE(endTable(hostDisplay, host)) << "no end table on the host";
    EXPECT_TRUE(endTable(guestDisplay, guest)) << "no end table on the guest";
    Pause(3000);
    EXPECT_TRUE(TableFrame(Shot(hostDisplay, host))) << "the host's end table went";
    EXPECT_TRUE(TableFrame(Shot(guestDisplay, guest))) << "the guest's end table went";

    // Then the menu key: "Wait for server?" on the guest, whose Yes stays; "Restart map?" on
    // the host, whose Yes (Enter) starts the map again for both, without the end table. (The
    // in-game main menu stands at x 140 to 500: the questions' boxes reach further left.)
    guestHand.Press("Escape");
    const zrtest::tShot wait = Shot(guestDisplay, guest);
    EXPECT_TRUE(Box(wait, 100, 170) && Box(wait, 540, 170)) << "no \"Wait for server?\"";
    guestHand.Press("Return");
    EXPECT_FALSE(Box(Shot(guestDisplay, guest), 100, 170)) << "Yes leaves the question up";
    // The new game's join lines tell each program that it is in again (the map stays loaded,
    // and the guest, now an observer, gets no body).
    const std::string joined = "message of kind 0: Tamsin joined SpecOps";
    const size_t hostJoins = zrtest::CountOf(host.Output(), joined);
    const size_t guestJoins = zrtest::CountOf(guest.Output(), joined);
    hostHand.Press("Escape");
    const zrtest::tShot restart = Shot(hostDisplay, host);
    EXPECT_TRUE(Box(restart, 100, 170) && Box(restart, 540, 170)) << "no \"Restart map?\"";
    hostHand.Press("Return");
    const auto inAgain = [&joined](const zrtest::cGameChild& game, size_t before)
    {
        for (int i = 0; i < 600 && zrtest::CountOf(game.Output(), joined) <= before; ++i)
            Pause(100);
        return zrtest::CountOf(game.Output(), joined) > before;
    };
    EXPECT_TRUE(inAgain(host, hostJoins)) << host.Output();
    EXPECT_TRUE(inAgain(guest, guestJoins)) << guest.Output();
    Pause(1000);
    EXPECT_FALSE(TableFrame(Shot(hostDisplay, host))) << "the restarted game shows the end";
    EXPECT_FALSE(TableFrame(Shot(guestDisplay, guest))) << "the restarted game shows the end";

    EXPECT_EQ(guest.Stop(SIGTERM, 30.0), 0) << guest.Output();
    EXPECT_EQ(host.Stop(SIGTERM, 30.0), 0) << host.Output();
#else
    GTEST_SKIP() << "the X11 headers are needed";
#endif
}
