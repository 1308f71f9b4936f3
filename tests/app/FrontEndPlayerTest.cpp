// A player's first evening through the real program on a private X server, from an empty save
// folder: the front end asks for a profile (New, a typed name, Enter, Ok), Single Player lists
// the demo mission, Start plays it, the console's "WinLevel()" ends it as won, the debriefing
// shows over the game, and Continue returns to the single-player screen with the result saved
// and the next mission unlocked in the profile file on disk. The pointer is the game's own: it
// follows relative motion from xdotool, sent from the top left corner where it stops.
#include "GameChild.h"
#include "SavedProfileLayout.h"
#include "XdoHand.h"
#include "support/TestSupport.h"
#include "support/XvfbSupport.h"

#include <chrono>
#include <cstdint>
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
using zrtest::WindowSize;

bool WaitForWindowSize(const std::string& display, const std::string& size, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end)
    {
        if (WindowSize(display) == size)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

// Whether a shot's pixel is close to a colour given as another shot's pixel.
bool SameColour(const zrtest::tShot& a, int ax, int ay, const zrtest::tShot& b, int bx, int by)
{
    return !zrtest::PixelChanged(a.At(ax, ay), b.At(bx, by));
}

bool WaitForFile(const std::string& path, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end)
    {
        if (std::filesystem::exists(path))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}
} // namespace
#endif

TEST(FrontEndPlayer, NewProfileDemoMissionWonDebriefingAndTheNextMissionUnlocked)
{
#ifdef ZR_HAVE_XLIB
    if (!zrtest::InPath("Xvfb") || !zrtest::InPath("xdotool"))
        GTEST_SKIP() << "Xvfb and xdotool are needed";
    zrtest::cXvfb server;
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    const std::string environment = zrtest::GameOnDisplay(server);
    zrtest::GamePortLock port;
    zrtest::TempDir dir;
    // "-zizorev" gives the console its key and the developer's "WinLevel()".
    zrtest::cGameChild game(
        dir.Path(), std::string("+path '") + ZR_DEMO_DATA + "' -nointro -zizorev", environment);
    ASSERT_TRUE(game.WaitForLog("front-end menu opened in mode 3", 120.0)) << game.Output();
    ASSERT_TRUE(game.WaitForLog("Entering main loop", 60.0)) << game.Output();
    ASSERT_TRUE(zrtest::FocusGameWindow(server.Display())) << game.Output();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const cHand player(server.Display());

    // The profile dialog over the main menu: New, the name, Enter; the file is there at once.
    player.Click(496, 150);
    player.Type("Tamsin Vale");
    player.Keys("Return");
    const std::string profile = dir.File("user/zr/Save/save1.profile");
    ASSERT_TRUE(WaitForFile(profile, 30.0)) << game.Log();
    const std::string made = zrtest::ReadFileText(profile);
    ASSERT_EQ(made.compare(0, 12, "Tamsin Vale\0", 12), 0);
    EXPECT_EQ(Word(made, kLevel0 + 4), 0); // the demo mission not completed yet

    // Ok, Single Player, Start: the mission is played.
    player.Click(496, 404);
    player.Click(455, 151);
    player.Click(576, 450);
    ASSERT_TRUE(game.WaitForLog("player spawned: entity ", 120.0)) << game.Log();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_TRUE(zrtest::ShotsWithKeys(server.Display(), dir.Path(), "", 1, 30.0)) << game.Log();

    // The console's "WinLevel()": the rules end the mission as won and the debriefing opens.
    player.Press("grave");
    player.Type("WinLevel()");
    player.Press("Return");
    player.Press("grave");
    ASSERT_TRUE(game.WaitForLog("Forced Game Completion", 30.0)) << game.Log();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    ASSERT_TRUE(zrtest::ShotsWithKeys(server.Display(), dir.Path(), "", 1, 30.0)) << game.Log();

    // Continue: back to the single-player screen, the result written to the file.
    player.Click(498, 443);
    ASSERT_TRUE(game.WaitForLog("front-end menu opened in mode 4", 60.0)) << game.Log();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(game.Stop(SIGTERM, 30.0), 0) << game.Output();

    const std::vector<std::string> shots = zrtest::Shots(dir.Path());
    ASSERT_EQ(shots.size(), 2u);
    const zrtest::tShot played = zrtest::ReadShot(shots[0]);
    const zrtest::tShot debriefing = zrtest::ReadShot(shots[1]);
    ASSERT_EQ(played.m_width, 640);
    // The debriefing's two pages (70..570 x 50..410) cover the game's view.
    EXPECT_GT(zrtest::ChangedShare(played, debriefing, 70, 50, 570, 410), 0.5);

    const std::string saved = zrtest::ReadFileText(profile);
    ASSERT_GE(saved.size(), kCurrentLevel + 4);
    EXPECT_EQ(Word(saved, kLevel0 + 4), 1); // the demo mission completed once
    const int32_t next = Word(saved, kCurrentLevel);
    ASSERT_GT(next, 0);
    ASSERT_LT(next, 128);
    EXPECT_EQ(Word(saved, kLevel0 + size_t(next) * kLevelSize), 1); // unlocked
    // The rules' debriefing line is kept with the result.
    const std::string demo = saved.substr(kLevel0, kLevelSize);
    EXPECT_NE(demo.find("Forced Game Completion"), std::string::npos);
#else
    GTEST_SKIP() << "the X11 headers are needed";
#endif
}

// The options' Video page under X: the windowed resolution list's 800 x 600 and Accept make the
// window 800 x 600, save it in "Cfg\\render.cfg" and rebuild the main menu at the new scale; the
// same way back gives 640 x 480 again. Print Screen shots of the main menu at each size.
TEST(FrontEndPlayer, TheVideoPageChangesTheWindowTo800x600AndBack)
{
#ifdef ZR_HAVE_XLIB
    if (!zrtest::InPath("Xvfb") || !zrtest::InPath("xdotool"))
        GTEST_SKIP() << "Xvfb and xdotool are needed";
    zrtest::cXvfb server;
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    const std::string environment = zrtest::GameOnDisplay(server);
    zrtest::GamePortLock port;
    zrtest::TempDir dir;
    zrtest::cGameChild game(dir.Path(), std::string("+path '") + ZR_DEMO_DATA + "' -nointro",
                            environment);
    ASSERT_TRUE(game.WaitForLog("Entering main loop", 120.0)) << game.Output();
    ASSERT_TRUE(zrtest::FocusGameWindow(server.Display())) << game.Output();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const cHand player(server.Display());
    ASSERT_EQ(WindowSize(server.Display()), "640x480");

    // A profile first (New, a name, Enter, Ok), then the main menu as it is.
    player.Click(496, 150);
    player.Type("Tamsin Vale");
    player.Keys("Return");
    ASSERT_TRUE(WaitForFile(dir.File("user/zr/Save/save1.profile"), 30.0)) << game.Log();
    player.Click(496, 404);
    ASSERT_TRUE(zrtest::ShotsWithKeys(server.Display(), dir.Path(), "", 1, 30.0)) << game.Log();

    // Options, the resolution list's button, its second line (800 x 600), Accept.
    const std::string config = dir.File("user/zr/Data/Cfg/render.cfg");
    auto pick = [&](int width, int line)
    {
        const cHand scaled(server.Display(), width);
        scaled.Click(455, 265);
        scaled.Click(252, 180);
        scaled.Click(205, 209 + 15 * line);
        scaled.Click(400, 415);
    };
    pick(640, 1);
    ASSERT_TRUE(WaitForWindowSize(server.Display(), "800x600", 30.0)) << game.Log();
    EXPECT_NE(zrtest::ReadFileText(config).find("WIDTH = 800"), std::string::npos);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_TRUE(zrtest::ShotsWithKeys(server.Display(), dir.Path(), "", 1, 30.0)) << game.Log();

    // And back through the menu made at the new size.
    pick(800, 0);
    ASSERT_TRUE(WaitForWindowSize(server.Display(), "640x480", 30.0)) << game.Log();
    EXPECT_NE(zrtest::ReadFileText(config).find("WIDTH = 640"), std::string::npos);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_TRUE(zrtest::ShotsWithKeys(server.Display(), dir.Path(), "", 1, 30.0)) << game.Log();
    EXPECT_EQ(game.Stop(SIGTERM, 30.0), 0) << game.Output();
    // Closing the dialog in the front end deletes no page twice and no null one.
    EXPECT_EQ(game.Log().find("Passed NULL pointer"), std::string::npos) << game.Log();

    const std::vector<std::string> shots = zrtest::Shots(dir.Path());
    ASSERT_EQ(shots.size(), 3u);
    const zrtest::tShot before = zrtest::ReadShot(shots[0]);
    const zrtest::tShot wide = zrtest::ReadShot(shots[1]);
    const zrtest::tShot back = zrtest::ReadShot(shots[2]);
    ASSERT_EQ(before.m_width, 640);
    ASSERT_EQ(wide.m_width, 800);
    ASSERT_EQ(wide.m_height, 600);
    ASSERT_EQ(back.m_width, 640);
    // The main menu's buttons at each scale: the Single Player button's face (455, 151 of the
    // 640 x 480 frame) and the gap above it (455, 125) land at 1.25 times their places at 800
    // wide, where the frame's old place of the gap lies on the Profile button instead.
    EXPECT_TRUE(SameColour(before, 455, 151, wide, 569, 189));
    EXPECT_TRUE(SameColour(before, 455, 125, wide, 569, 156));
    EXPECT_FALSE(SameColour(before, 455, 125, before, 455, 151));
    EXPECT_TRUE(SameColour(wide, 455, 125, before, 455, 151));
    EXPECT_TRUE(SameColour(back, 455, 151, before, 455, 151));
    EXPECT_TRUE(SameColour(back, 455, 125, before, 455, 125));
#else
    GTEST_SKIP() << "the X11 headers are needed";
#endif
}
