// The older dialog set ("-legacymenu") through the real program on private X servers, driven by
// xdotool's pointer and keys as a player drives it, and checked through the program's Print
// Screen shots, its log and the profile file it writes.
// - One program in an 800 x 600 window: a profile, a career, the demo mission's briefing and the
//   mission itself, won through the console, its debriefing and Continue back to the
//   single-player page with the next mission open; that mission's planning page, where an agent
//   dragged onto the map takes a place, its start, and the in-game menu box's Abort Mission back
//   to the front end with the plan kept in the file.
// - Two programs: one hosts from the host page, the other joins it through the join page's
//   "Enter IP" (127.0.0.1: no search goes out on the network), both play, and at the end of the
//   game each one's menu key shows the score table with both players over its own question.
#include "GameChild.h"
#include "SavedProfileLayout.h"
#include "TexMaker.h"
#include "XdoHand.h"
#include "support/TestSupport.h"
#include "support/XvfbSupport.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>

#ifdef ZR_HAVE_XLIB
namespace
{
using namespace savedprofile;
using zrtest::cHand;
using zrtest::LastShot;
using zrtest::Pause;
using zrtest::Ready;
using zrtest::Shot;

// "-zizorev" gives the console its key and the developer's "WinLevel()".
std::string Arguments()
{
    return std::string("+path '") + ZR_DEMO_DATA + "' -nointro -legacymenu -zizorev";
}

// A shot's view of the 640 x 480 frame: points are given in the frame and read at the window's
// scale.
class cFrame
{
public:
    explicit cFrame(const zrtest::tShot& shot) : m_shot(shot), m_scale(shot.m_width / 640.0) {}
    bool Valid() const { return !m_shot.m_bgra.empty(); }
    // R, G, B of the frame's point.
    void Rgb(int x, int y, int* r, int* g, int* b) const
    {
        const int sx = int(x * m_scale), sy = int(y * m_scale);
        if (!Valid() || sx >= m_shot.m_width || sy >= m_shot.m_height)
        {
            *r = *g = *b = -1;
            return;
        }
        const uint8_t* p = m_shot.At(sx, sy);
        *r = p[2];
        *g = p[1];
        *b = p[0];
    }
    bool Near(int x, int y, int r, int g, int b, int within) const
    {
        int pr, pg, pb;
        Rgb(x, y, &pr, &pg, &pb);
        return pr >= 0 && std::abs(pr - r) < within && std::abs(pg - g) < within &&
               std::abs(pb - b) < within;
    }
    // The pointer's faint ray may lie over a black point.
    bool Black(int x, int y) const { return Near(x, y, 0, 0, 0, 24); }
    // The share of the frame's rectangle that differs from the other shot.
    double Changed(const cFrame& other, int x0, int y0, int x1, int y1) const
    {
        return zrtest::ChangedShare(m_shot, other.m_shot, int(x0 * m_scale), int(y0 * m_scale),
                                    int(x1 * m_scale), int(y1 * m_scale));
    }
    // The pixels of the frame's rectangle light enough to be the menus' text.
    int Light(int x0, int y0, int x1, int y1) const
    {
        int n = 0;
        for (int y = int(y0 * m_scale); y < int(y1 * m_scale) && y < m_shot.m_height; ++y)
            for (int x = int(x0 * m_scale); x < int(x1 * m_scale) && x < m_shot.m_width; ++x)
            {
                const uint8_t* p = m_shot.At(x, y);
                n += p[0] > 200 && p[1] > 200 && p[2] > 200;
            }
        return n;
    }
    // Whether the frame's rectangle and the one dx to its right differ in some pixels.
    bool Differs(int x0, int y0, int x1, int y1, int dx) const
    {
        int n = 0;
        const int shift = int(dx * m_scale);
        for (int y = int(y0 * m_scale); y < int(y1 * m_scale) && y < m_shot.m_height; ++y)
            for (int x = int(x0 * m_scale); x < int(x1 * m_scale) && x + shift < m_shot.m_width;
                 ++x)
                n += zrtest::PixelChanged(m_shot.At(x, y), m_shot.At(x + shift, y));
        return n > 20;
    }
    // The point's colour, for the messages.
    std::string Describe(int x, int y) const
    {
        int r, g, b;
        Rgb(x, y, &r, &g, &b);
        return "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " + std::to_string(r) +
               " " + std::to_string(g) + " " + std::to_string(b);
    }
    const zrtest::tShot& Shot() const { return m_shot; }

private:
    zrtest::tShot m_shot;
    double m_scale;
};

// The set's skin, told by the made textures' own tints: the buttons, the boxes, the pages and a
// button under the pointer; a failure names the piece and the colour found. The skin is dark,
// so a box over a box changes fewer pixels by much than a page of another colour would.
::testing::AssertionResult Skin(const char* piece, const cFrame& f, int x, int y)
{
    const uint32_t c = texmake::MenuSkinTint(texmake::MenuSkinIndex(piece));
    const int r = int(c >> 16 & 0xFF), g = int(c >> 8 & 0xFF), b = int(c & 0xFF);
    // With 16-bit textures each channel keeps its top four bits.
    auto four = [](int v) { return (v >> 4) * 17; };
    if (f.Near(x, y, r, g, b, 8) || f.Near(x, y, four(r), four(g), four(b), 4))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << f.Describe(x, y) << ", not " << piece;
}
::testing::AssertionResult Button(const cFrame& f, int x, int y)
{
    return Skin("buttoninactive", f, x, y);
}
::testing::AssertionResult Box(const cFrame& f, int x, int y)
{
    return Skin("windowlight", f, x, y);
}
::testing::AssertionResult Page(const cFrame& f, int x, int y)
{
    return Skin("windowdark", f, x, y);
}
::testing::AssertionResult Lit(const cFrame& f, int x, int y)
{
    return Skin("buttonactive", f, x, y);
}
::testing::AssertionResult Black(const cFrame& f, int x, int y)
{
    if (f.Black(x, y))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << f.Describe(x, y) << ", not black";
}

bool WaitForCount(const zrtest::cGameChild& game, const std::string& what, size_t count,
                  double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end)
    {
        if (zrtest::CountOf(game.Output(), what) >= count)
            return true;
        Pause(100);
    }
    return false;
}

// The set's profile box, which a first start opens over its main menu: New, the name, Enter,
// the box's Ok.
void MakeProfile(const cHand& hand, const std::string& name)
{
    hand.Click(155, 150);
    hand.Type(name);
    hand.Keys("Return");
    hand.Click(361, 379);
}
} // namespace
#endif

TEST(LegacyMenusRun, At800x600ACareerWinsTheDemoThenPlansTheNextMissionPlaysItAndAbortsToTheMenu)
{
#ifdef ZR_HAVE_XLIB
    if (!zrtest::InPath("Xvfb") || !zrtest::InPath("xdotool"))
        GTEST_SKIP() << "Xvfb and xdotool are needed";
    zrtest::cXvfb server;
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    zrtest::GamePortLock port;
    zrtest::TempDir dir;
    // The window size the player chose earlier, in the user's display settings.
    zrtest::WriteFileText(dir.File("user/zr/Data/Cfg/render.cfg"),
                          "WINDOWED = 1\nWIDTH = 800\nHEIGHT = 600\n");
    zrtest::cGameChild game(dir.Path(), Arguments(), zrtest::GameOnDisplay(server));
    ASSERT_TRUE(game.WaitForLog("front-end menu opened in mode 3", 120.0)) << game.Output();
    ASSERT_TRUE(game.WaitForLog("Entering main loop", 60.0)) << game.Output();
    ASSERT_TRUE(zrtest::FocusGameWindow(server.Display())) << game.Output();
    ASSERT_EQ(zrtest::WindowSize(server.Display()), "800x600");
    ASSERT_TRUE(Ready(server, game)) << game.Output();
    const cHand hand(server.Display(), 800, cHand::kSteady, game);

    // The set's main menu at 1.25 times the frame: its column of buttons with black gaps
    // between them on the right, "Menu Off" at the bottom left; over it, since no profile is
    // remembered, the profile box with its list.
    const cFrame menu(LastShot(dir.Path()));
    ASSERT_EQ(menu.Shot().m_width, 800);
    ASSERT_EQ(menu.Shot().m_height, 600);
    // (Away from the pointer, which starts in the middle with its stick down to the right.)
    for (int y : {84, 132, 180, 228, 276, 324, 372})
    {
        EXPECT_TRUE(Button(menu, 585, y)) << "no button at " << y;
        EXPECT_TRUE(Black(menu, 585, y + 24)) << "no gap below " << y;
    }
    EXPECT_FALSE(Black(menu, 30, 462)) << "no Menu Off";
    EXPECT_TRUE(Black(menu, 30, 300));
    EXPECT_TRUE(Box(menu, 150, 330)) << "no profile box";
    EXPECT_TRUE(Page(menu, 400, 250)) << "no profile list";

    // A profile, then Single Player: without a career the new-career box opens at once.
    MakeProfile(hand, "Tamsin Vale");
    const std::string profile = dir.File("user/zr/Save/save1.profile");
    ASSERT_EQ(zrtest::ReadFileText(profile).compare(0, 12, "Tamsin Vale\0", 12), 0);
    hand.Click(471, 135);
    const cFrame career(Shot(server, game));
    EXPECT_GT(career.Changed(menu, 140, 108, 500, 372), 0.12) << "no new-career box";
    EXPECT_TRUE(Box(career, 150, 330)) << "no new-career box";
    hand.Type("Northbay");
    hand.Click(314, 331);
    const cFrame missions(Shot(server, game));
    // The mission list holds the demo's row (framed as the chosen one), and no second one yet.
    EXPECT_GT(missions.Light(20, 268, 150, 282), 20) << "no mission row";
    EXPECT_LT(missions.Light(20, 286, 150, 298), 5) << "a second mission before the first";

    // Next: the briefing's page; Next again starts the demo, which plans nothing.
    hand.Click(577, 22);
    const cFrame briefing(Shot(server, game));
    EXPECT_TRUE(Page(briefing, 300, 250)) << "no briefing page";
    EXPECT_TRUE(Page(briefing, 40, 320)) << "no briefing page";
    EXPECT_GT(briefing.Light(25, 75, 600, 110), 200) << "no briefing text";
    hand.Click(577, 22);
    ASSERT_TRUE(game.WaitForLog("player spawned: entity ", 120.0)) << game.Log();
    Pause(2000);
    const cFrame demo(Shot(server, game));

    // Won through the console: the debriefing box stands over the game at (47, 39), 545 x 402.
    hand.Console("WinLevel()");
    ASSERT_TRUE(game.WaitForLog("Forced Game Completion", 30.0)) << game.Log();
    Pause(3000);
    const cFrame debriefing(Shot(server, game));
    EXPECT_GT(debriefing.Changed(demo, 50, 42, 590, 438), 0.6) << "no debriefing over the game";
    EXPECT_TRUE(Box(debriefing, 60, 400)) << "no debriefing box";
    EXPECT_TRUE(Box(debriefing, 580, 60)) << "no debriefing box";

    // Continue: the single-player page again, the next mission open under the demo, the result
    // and the opening in the file.
    hand.Click(140, 279);
    ASSERT_TRUE(game.WaitForLog("front-end menu opened in mode 4", 60.0)) << game.Log();
    Pause(1000);
    const cFrame results(Shot(server, game));
    EXPECT_GT(results.Light(20, 268, 150, 282), 20) << "no demo row";
    EXPECT_GT(results.Light(20, 286, 150, 298), 20) << "no second mission";
    std::string saved = zrtest::ReadFileText(profile);
    EXPECT_EQ(saved.compare(kGame0, 9, "Northbay\0", 9), 0) << "no career";
    EXPECT_EQ(Word(saved, kLevel0 + 4), 1) << "the demo not completed once";
    const int32_t next = Word(saved, kCurrentLevel);
    ASSERT_GT(next, 0);
    ASSERT_LT(next, 128);
    EXPECT_EQ(Word(saved, kLevel0 + size_t(next) * kLevelSize), 1) << "the next mission is shut";
    EXPECT_NE(saved.substr(kLevel0, kLevelSize).find("Forced Game Completion"), std::string::npos);

    // The second mission, its briefing, then its planning page: the squad's pictures on the
    // left, the level map in the middle with its four places left.
    hand.Click(86, 289);
    hand.Click(577, 22);
    hand.Click(577, 22);
    const cFrame planning(Shot(server, game));
    EXPECT_GT(planning.Changed(results, 120, 110, 620, 420), 0.2) << "no planning page";
    EXPECT_TRUE(Page(planning, 200, 200)) << "no level map";
    // The second picture (the first agent after the player) dragged onto the map's place at
    // the bottom left: its line under the picture and the places-left count change.
    hand.Drag(40, 276, 149, 394);
    const cFrame placed(Shot(server, game));
    EXPECT_GT(placed.Changed(planning, 22, 298, 110, 318), 0.05) << "the agent's line is as it was";
    EXPECT_GT(placed.Changed(planning, 140, 380, 370, 398), 0.01) << "the count is as it was";

    // Start: the mission is played. The menu key shows the in-game menu box over it, whose
    // Abort Mission asks first; Yes returns to the front end.
    hand.Click(577, 22);
    ASSERT_TRUE(WaitForCount(game, "player spawned: entity ", 2, 120.0)) << game.Log();
    Pause(2000);
    const cFrame mission(Shot(server, game));
    hand.Press("Escape");
    const cFrame box(Shot(server, game));
    EXPECT_GT(box.Changed(mission, 150, 50, 490, 430), 0.6) << "no menu box";
    // Seven buttons, one of them perhaps under the pointer.
    for (int y : {94, 141, 188, 235, 282, 329, 376})
        EXPECT_TRUE(Button(box, 230, y) || Lit(box, 230, y))
            << "no button at " << y << ": " << box.Describe(230, y);
    hand.Click(321, 188);
    const cFrame question(Shot(server, game));
    EXPECT_GT(question.Changed(box, 140, 150, 500, 320), 0.2) << "no question";
    hand.Click(270, 270);
    ASSERT_TRUE(game.WaitForLog("front-end menu opened in mode 1", 60.0)) << game.Log();
    Pause(1000);
    const cFrame back(Shot(server, game));
    EXPECT_GT(back.Light(20, 268, 150, 282), 20) << "not the single-player page";
    EXPECT_EQ(game.Stop(SIGTERM, 30.0), 0) << game.Output();

    // The plan went into the file before the start: the agent (the character after the five
    // multiplayer records and the protectee, by the game data's order) holds the map's first
    // place ("static" 26) on the ground floor of the mission played.
    saved = zrtest::ReadFileText(profile);
    const int32_t played = Word(saved, kCurrentLevel);
    ASSERT_GT(played, 0);
    ASSERT_LT(played, 128);
    EXPECT_EQ(Word(saved, AgentInt(played, 6, 8)), 26);
    EXPECT_EQ(Word(saved, AgentInt(played, 6, 9)), 0);
    EXPECT_EQ(Word(saved, AgentInt(played, 6, 11)), 0);
    // The next agent stayed off the map.
    EXPECT_EQ(Word(saved, AgentInt(played, 7, 8)), 25);
#else
    GTEST_SKIP() << "the X11 headers are needed";
#endif
}

TEST(LegacyMenusRun, OneProgramHostsASecondJoinsByAddressBothPlayAndTheScoreTableShowsBoth)
{
#ifdef ZR_HAVE_XLIB
    if (!zrtest::InPath("Xvfb") || !zrtest::InPath("xdotool"))
        GTEST_SKIP() << "Xvfb and xdotool are needed";
    zrtest::cXvfb hostDisplay, guestDisplay;
    ASSERT_FALSE(hostDisplay.Display().empty()) << "Xvfb did not start";
    ASSERT_FALSE(guestDisplay.Display().empty()) << "Xvfb did not start";
    zrtest::GamePortLock port;
    zrtest::TempDir dir;

    // The host: a profile, Multiplayer (the host page first), its player's name, Start.
    zrtest::cGameChild host(dir.File("host"), Arguments(), zrtest::GameOnDisplay(hostDisplay));
    ASSERT_TRUE(host.WaitForLog("front-end menu opened in mode 3", 120.0)) << host.Output();
    ASSERT_TRUE(host.WaitForLog("Entering main loop", 60.0)) << host.Output();
    ASSERT_TRUE(zrtest::FocusGameWindow(hostDisplay.Display()));
    ASSERT_TRUE(Ready(hostDisplay, host)) << host.Output();
    const cHand hostHand(hostDisplay.Display());
    MakeProfile(hostHand, "Finch");
    hostHand.Click(471, 183);
    const cFrame hostPage(Shot(hostDisplay, host));
    ASSERT_EQ(hostPage.Shot().m_width, 640);
    // The host page: its panel with the map and game-type lists, the map list's first
    // row chosen.
    EXPECT_TRUE(Page(hostPage, 14, 300)) << "no host page";
    EXPECT_GT(hostPage.Light(30, 225, 200, 285), 100) << "no game types";
    hostHand.Retype(160, 149, "Finch Hale");
    hostHand.Click(577, 22);
    ASSERT_TRUE(host.WaitFor("1 client(s) on the server", 120.0)) << host.Output();

    // The guest: a profile, Multiplayer, the join page, its name, then Enter IP with the
    // loopback address, whose Ok joins.
    zrtest::cGameChild guest(dir.File("guest"), Arguments(), zrtest::GameOnDisplay(guestDisplay));
    ASSERT_TRUE(guest.WaitForLog("front-end menu opened in mode 3", 120.0)) << guest.Output();
    ASSERT_TRUE(guest.WaitForLog("Entering main loop", 60.0)) << guest.Output();
    ASSERT_TRUE(zrtest::FocusGameWindow(guestDisplay.Display()));
    ASSERT_TRUE(Ready(guestDisplay, guest)) << guest.Output();
    const cHand guestHand(guestDisplay.Display());
    MakeProfile(guestHand, "Wren");
    guestHand.Click(471, 183);
    guestHand.Click(405, 465);
    const cFrame joinPage(Shot(guestDisplay, guest));
    EXPECT_GT(joinPage.Changed(hostPage, 20, 110, 610, 420), 0.15) << "no join page";
    EXPECT_TRUE(Box(joinPage, 300, 200)) << "no server list";
    EXPECT_TRUE(Box(joinPage, 300, 380)) << "no server information";
    guestHand.Retype(320, 80, "Wren Odo");
    guestHand.Click(215, 273);
    const cFrame address(Shot(guestDisplay, guest));
    EXPECT_GT(address.Changed(joinPage, 175, 170, 465, 310), 0.1) << "no Enter IP box";
    guestHand.Click(312, 218);
    guestHand.Type("127.0.0.1");
    guestHand.Click(277, 268);
    ASSERT_TRUE(host.WaitFor("2 client(s) on the server", 120.0))
        << host.Output() << guest.Output();
    EXPECT_EQ(guest.Output().find("CLIENT ERROR"), std::string::npos) << guest.Output();

    // Both ready in the lobby: the host's Ready starts the game for both.
    Pause(1000);
    guestHand.Click(402, 455);
    hostHand.Click(484, 455);
    ASSERT_TRUE(host.WaitFor("player 'Wren Odo' joined from 127.0.0.1", 120.0)) << host.Output();
    ASSERT_TRUE(host.WaitFor("player spawned", 120.0)) << host.Output();
    ASSERT_TRUE(guest.WaitFor("player spawned", 120.0)) << guest.Output();
    EXPECT_NE(host.Output().find("player 'Finch Hale' joined from"), std::string::npos);

    // The host ends the game through its console; then the menu key shows, on each program,
    // the set's score table at the top with the host's "Restart map?" or the guest's "Wait for
    // server?" under it.
    Pause(2000);
    hostHand.Console("WinLevel()");
    ASSERT_TRUE(host.WaitFor("Forced Game Completion", 60.0)) << host.Output();
    ASSERT_TRUE(guest.WaitFor("Forced Game Completion", 60.0)) << guest.Output();
    Pause(2000);
    hostHand.Press("Escape");
    guestHand.Press("Escape");
    const cFrame hostEnd(Shot(hostDisplay, host));
    const cFrame guestEnd(Shot(guestDisplay, guest));
    for (const cFrame* end : {&hostEnd, &guestEnd})
    {
        const char* who = end == &hostEnd ? "host" : "guest";
        for (int x : {20, 240, 620})
            EXPECT_TRUE(Box(*end, x, 60)) << "no score table on the " << who;
        EXPECT_GT(end->Light(20, 25, 110, 45), 40) << "no \"Players\" on the " << who;
        // One row on each half: the first player on the left, the second on the right, each
        // with its number, name and counts.
        EXPECT_GT(end->Light(26, 88, 310, 103), 60) << "no first player on the " << who;
        EXPECT_GT(end->Light(325, 88, 610, 103), 60) << "no second player on the " << who;
        EXPECT_LT(end->Light(26, 106, 610, 118), 5) << "a third row on the " << who;
        EXPECT_TRUE(Box(*end, 180, 180)) << "no question on the " << who;
        EXPECT_TRUE(Box(*end, 460, 300)) << "no question on the " << who;
    }
    // Both tables are the same table; the two rows are two players; the questions differ.
    EXPECT_LT(hostEnd.Changed(guestEnd, 12, 12, 628, 126), 0.01);
    EXPECT_TRUE(hostEnd.Differs(83, 88, 160, 103, 299)) << "one name on both halves";
    EXPECT_GT(zrtest::ChangedShare(hostEnd.Shot(), guestEnd.Shot(), 240, 205, 400, 222), 0.02)
        << "the same question on both";

    EXPECT_EQ(guest.Stop(SIGTERM, 30.0), 0) << guest.Output();
    EXPECT_EQ(host.Stop(SIGTERM, 30.0), 0) << host.Output();
#else
    GTEST_SKIP() << "the X11 headers are needed";
#endif
}
