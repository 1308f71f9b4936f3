// The game program run as a child, headless, until it is asked to stop: the intro, the shader
// scripts and the frame loop on the demo data, the way out through SIGTERM, the renderer's
// refusal, the full-screen size, the shader script homes and the tool switches.
#include "GameChild.h"
#include "support/TestSupport.h"
#include "support/XvfbSupport.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
// One run of the game in a scratch folder, holding the game port: "-map" hosts a game on it.
class cGameChild : private zrtest::GamePortLock, public zrtest::cGameChild
{
public:
    cGameChild(const zrtest::TempDir& dir, const std::string& arguments,
               const std::string& environment = "", const std::string& workFolder = "")
        : zrtest::cGameChild(dir.Path(), arguments, environment, workFolder)
    {
    }
    void Terminate() { Signal(SIGTERM); }
};

// Positions of the texts in the output, in order; npos from the first one missing.
void ExpectInOrder(const std::string& out, std::initializer_list<const char*> texts)
{
    size_t at = 0;
    for (const char* text : texts)
    {
        const size_t found = out.find(text, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << text << "\n" << out;
        at = found + 1;
    }
}

std::string DemoData()
{
    return std::string("+path '") + ZR_DEMO_DATA + "'";
}
} // namespace

TEST(FrameWorkRun, PlaysTheIntroRunsTheFrameAndEndsOnSigterm)
{
    zrtest::TempDir dir;
    cGameChild game(dir, DemoData() + " -map demo");
    ASSERT_TRUE(game.WaitFor("Entering main loop", 120.0)) << game.Output();
    // A few frames run before the end is asked for.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    game.Terminate();
    EXPECT_EQ(game.Wait(60.0), 0);
    const std::string out = game.Output();
    ExpectInOrder(out,
                  {"[APP     ] Application 'Ostrand: Vardel' started", "[APP     ] play movie : '",
                   "brannock.avi'", "[APP     ] play movie : '", "Vivuzidez.avi'",
                   "Loading shaders : '", "Level 'demo': ", "Entering main loop",
                   "Main loop finished", "Application finished", "< Shutting Down"});
    EXPECT_EQ(zrtest::CountOf(out, "play movie : '"), 2u);
    EXPECT_EQ(out.find("not played"), std::string::npos) << out;
    // The movies came through the file manager; what it made was given back.
    EXPECT_NE(out.find("[MEMORY  ] Total allocated memory 0 (0Kb)"), std::string::npos) << out;
    EXPECT_EQ(out.find("Forced exit."), std::string::npos) << out;
    // The program's icon resource sits beside it.
    EXPECT_EQ(out.find("No window icon"), std::string::npos) << out;
}

TEST(FrameWorkRun, SigtermAndCloseEndTheGameWhileAnotherWindowHasTheFocus)
{
#ifdef ZR_HAVE_XLIB
    if (!zrtest::InPath("Xvfb") || !zrtest::InPath("xdotool"))
        GTEST_SKIP() << "Xvfb and xdotool are needed";
    zrtest::tXlib x;
    if (!x.Load())
        GTEST_SKIP() << "libX11 is needed";
    zrtest::cXvfb server;
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    Display* d = x.OpenDisplay(server.Display().c_str());
    ASSERT_NE(d, nullptr);
    // Another client's window, to take the focus from the game.
    const Window other = x.CreateSimpleWindow(d, x.RootWindowOf(d), 700, 0, 100, 100, 0, 0, 0);
    x.MapWindow(d, other);
    x.Sync(d, False);
    const std::string environment = zrtest::GameOnDisplay(server);
    for (const bool bySignal : {true, false})
    {
        SCOPED_TRACE(bySignal ? "SIGTERM" : "close request");
        zrtest::TempDir dir;
        cGameChild game(dir, DemoData() + " -nointro -map demo", environment);
        ASSERT_TRUE(game.WaitFor("Entering main loop", 120.0)) << game.Output();
        std::string id;
        ASSERT_EQ(zrtest::RunCommand(
                      "DISPLAY=" + server.Display() + " xdotool search --name 'Ostrand'", &id),
                  0);
        const Window window = Window(std::stoul(id));
        ASSERT_EQ(
            zrtest::RunCommand("DISPLAY=" + server.Display() + " xdotool windowfocus --sync " + id),
            0);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        x.SetInputFocus(d, other, RevertToParent, CurrentTime);
        x.Sync(d, False);
        ASSERT_TRUE(game.WaitFor("Application loses focus", 20.0)) << game.Output();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (bySignal)
            game.Terminate();
        else
            x.RequestClose(d, window);
        EXPECT_EQ(game.Wait(20.0), 0) << game.Output();
        const std::string out = game.Output();
        ExpectInOrder(out, {"Application loses focus", "Main loop finished", "Application finished",
                            "< Shutting Down"});
        // It ended without the focus coming back.
        EXPECT_EQ(out.find("Application received focus", out.find("Application loses focus")),
                  std::string::npos)
            << out;
    }
    x.CloseDisplay(d);
#else
    GTEST_SKIP() << "the X11 headers are needed";
#endif
}

TEST(FrameWorkRun, NoIntroSkipsTheMovies)
{
    zrtest::TempDir dir;
    cGameChild game(dir, DemoData() + " -nointro -frames 2");
    EXPECT_EQ(game.Wait(60.0), 0) << game.Output();
    const std::string out = game.Output();
    EXPECT_NE(out.find("[APP     ] skip intro movies\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("play movie"), std::string::npos) << out;
    // No game is going: the front end shows for the two frames.
    EXPECT_NE(out.find("front-end menu opened in mode 3"), std::string::npos) << out;
    EXPECT_NE(out.find("Main loop finished"), std::string::npos) << out;
    EXPECT_NE(out.find("drew 2 frame(s)"), std::string::npos) << out;
}

TEST(FrameWorkRun, FullScreenTakesTheDesktopSize)
{
    zrtest::TempDir dir;
    std::filesystem::create_directories(dir.File("home/Cfg"));
    zrtest::WriteFileText(dir.File("home/Cfg/render.cfg"),
                          "WINDOWED = 0\nWIDTH = 320\nHEIGHT = 200\n");
    cGameChild game(dir, "+path '" + dir.File("home") + "' " + DemoData() + " -nointro -frames 1");
    EXPECT_EQ(game.Wait(60.0), 0) << game.Output();
    EXPECT_NE(game.Output().find("[APP     ] Window client area 1024 x 768\n"), std::string::npos)
        << game.Output();
}

TEST(FrameWorkRun, TheFirstShaderScriptOfANameWinsAndOtherNamesAreNoScripts)
{
    // Two homes: the install's Data folder (the working folder's parent holds it) and "+path".
    zrtest::TempDir dir;
    std::filesystem::create_directories(dir.File("work"));
    // The later home's copy is no Lua: running it would end the program with a script error.
    for (const char* home : {"Data", "one"})
    {
        std::filesystem::create_directories(dir.File(std::string(home) + "/Shaders"));
        zrtest::WriteFileText(dir.File(std::string(home) + "/Shaders/extra.script"),
                              std::string(home) == "Data" ? "-- the first\n"
                                                          : "this is ( not lua\n");
    }
    // Not Lua: running it would be a fatal script error.
    zrtest::WriteFileText(dir.File("one/Shaders/x.script.bak"), "this is ( not lua\n");
    cGameChild game(dir, "+path '" + dir.File("one") + "' -nointro -frames 1", "",
                    dir.File("work"));
    EXPECT_EQ(game.Wait(60.0), 0) << game.Output();
    const std::string out = game.Output();
    EXPECT_EQ(zrtest::CountOf(out, "Loading shaders : '"), 1u) << out;
    EXPECT_EQ(zrtest::CountOf(out, "Skiping shaders : '"), 1u) << out;
    // The search gives names upper-cased.
    ExpectInOrder(
        out, {"Loading shaders : 'SHADERS\\EXTRA.SCRIPT'\n",
              "Skiping shaders : 'SHADERS\\EXTRA.SCRIPT' (already found a file with same name)\n"});
    EXPECT_EQ(out.find("X.SCRIPT.BAK"), std::string::npos) << out;
    EXPECT_EQ(out.find("x.script.bak"), std::string::npos) << out;
    // These homes hold no fonts: the start says so and goes on to its loop without text.
    EXPECT_NE(out.find("[APP     ] The application fonts could not be loaded\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("Main loop finished"), std::string::npos) << out;
}

TEST(FrameWorkRun, ToolSwitchesEndTheStart)
{
    zrtest::TempDir dir;
    {
        // The game data is read before the check: without a data script it holds no weapon.
        cGameChild game(dir, "-chkweapons");
        EXPECT_EQ(game.Wait(60.0), 0) << game.Output();
        EXPECT_EQ(game.Output().find("No game data"), std::string::npos) << game.Output();
        EXPECT_EQ(game.Output().find("' FAILED"), std::string::npos) << game.Output();
        EXPECT_EQ(game.Output().find("Application '"), std::string::npos);
    }
    {
        // The demo data's weapons, each checked against the registered classes: the firearms,
        // the explosives and every pack are the game's own classes.
        cGameChild game(dir, DemoData() + " -chkweapons");
        EXPECT_EQ(game.Wait(60.0), 0) << game.Output();
        const char* const classes[] = {"weapon_m4",
                                       "weapon_mp_5s",
                                       "weapon_m9",
                                       "weapon_p357",
                                       "weapon_grenade",
                                       "weapon_mp_5c",
                                       "weapon_m10",
                                       "weapon_uzi",
                                       "weapon_m47ar",
                                       "weapon_udr",
                                       "weapon_m25",
                                       "weapon_m590",
                                       "weapon_m870",
                                       "weapon_knife",
                                       "ammo_12G00",
                                       "ammo_556X45",
                                       "ammo_762X51",
                                       "ammo_762X39",
                                       "ammo_9X19",
                                       "ammo_357SIG",
                                       "ammo_12GSlug",
                                       "weapon_rpgl",
                                       "weapon_grenadelauncer",
                                       "weapon_aalauncher",
                                       "weapon_laserbomb",
                                       "weapon_radiobomb",
                                       "weapon_detonator",
                                       "weapon_laserdesignator",
                                       "ammo_RPG",
                                       "ammo_40G",
                                       "ammo_aalauncher",
                                       "ammo_laserdesignator",
                                       "ammo_grenade",
                                       "ammo_laserbomb",
                                       "ammo_radiobomb",
                                       "ammo_detonator"};
        for (const char* name : classes)
        {
            EXPECT_NE(game.Output().find(std::string("'") + name + "' OK\n"), std::string::npos)
                << name << "\n"
                << game.Output();
        }
        // The flash, smoke and time-bomb records of the equipment menus name weapons that no
        // class throws or places: the check reports them.
        for (const char* name : {"weapon_flash", "weapon_smoke", "weapon_timebomb"})
            EXPECT_NE(game.Output().find(std::string("'") + name + "' FAILED\n"), std::string::npos)
                << name;
    }
    {
        // Only the first switch runs.
        cGameChild game(dir, "-buildai -chkweapons");
        EXPECT_EQ(game.Wait(60.0), 0) << game.Output();
        EXPECT_TRUE(std::filesystem::exists(dir.File("ai.lua")));
        EXPECT_EQ(game.Output().find("No game data"), std::string::npos) << game.Output();
    }
    {
        // A folder where "ai.lua" cannot be written: the switch fails.
        std::filesystem::create_directories(dir.File("locked/ai.lua"));
        zrtest::TempDir other;
        std::filesystem::create_directories(other.File("ai.lua")); // a folder of that name
        cGameChild game(other, "-buildai");
        EXPECT_NE(game.Wait(60.0), 0) << game.Output();
        EXPECT_NE(game.Output().find("Could not open"), std::string::npos) << game.Output();
    }
}

TEST(FrameWorkRun, ARendererThatCannotBeMadeEndsTheStartWithRenderError)
{
    // Every value of render.cfg is corrected to a usable one; what the interface refuses is a GL
    // stack that cannot give the device its context.
    zrtest::TempDir dir;
    cGameChild game(dir, DemoData() + " -nointro", "MESA_GL_VERSION_OVERRIDE=2.1 ZR_MSGBOX=auto");
    EXPECT_EQ(game.Wait(60.0), 1) << game.Output();
    const std::string out = game.Output();
    ExpectInOrder(out,
                  {"[Render error]\n", "[RENDER  ] ERROR: ", "< Shutting Down", "Forced exit."});
    EXPECT_EQ(out.find("Entering main loop"), std::string::npos) << out;
}

TEST(FrameWorkRun, ACloseRequestDuringTheIntroSkipsTheRestAndEndsTheFirstFrame)
{
    zrtest::TempDir dir;
    cGameChild game(dir, DemoData() + " -map demo");
    ASSERT_TRUE(game.WaitFor("brannock.avi'", 120.0)) << game.Output();
    game.Terminate();
    EXPECT_EQ(game.Wait(60.0), 0) << game.Output();
    const std::string out = game.Output();
    EXPECT_EQ(zrtest::CountOf(out, "play movie : '"), 1u) << out;
    ExpectInOrder(out, {"brannock.avi'", "Loading shaders : '", "Level 'demo': ",
                        "Entering main loop", "Main loop finished", "< Shutting Down"});
    // The loop ended at its first pass, before the game showed anything.
    // (The limiter may let that pass's frame run or not, by the clock.)
    EXPECT_TRUE(out.find("The game loop ran 0 frame(s)") != std::string::npos ||
                out.find("The game loop ran 1 frame(s)") != std::string::npos)
        << out;
    EXPECT_NE(out.find("drew 0 frame(s)"), std::string::npos) << out;
}
