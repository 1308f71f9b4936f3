// A player's paths through the real program, headless: the game hosts a level, its input comes
// from an input script (keys, mouse and console lines at given frames, through the window's event
// queue like a real keyboard and mouse), and Print Screen shots show what the player saw.
//   - night vision, the binoculars and the flash light switched on and off: the frame after is
//     the lit frame from before;
//   - walking into a wall and looking down, and jumping into it: nothing of the room behind;
//   - a wide view turning and looking down: never the own body, which the third person shows;
//   - mouse wheel notches: one weapon step each, spaced or in quick succession, both ways;
//   - a key and a mouse button pressed and let go within one frame: each still acts.
#include "GameChild.h"
#include "LevelBuilder.h"
#include "app/InputScript.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using zrtest::tShot;

namespace
{
// One run: the level of "-map", the script's text, the frame limit. The shots oldest first; the
// program's output in "out"; its exit status in "status".
struct tRun
{
    std::vector<tShot> m_shots;
    std::string m_out;
    int m_status = -1;
};

tRun RunScript(const zrtest::TempDir& dir, const std::string& map, const std::string& script,
               int frames)
{
    tRun run;
    zrtest::WriteFileText(dir.File("input.txt"), script);
    std::filesystem::create_directories(dir.File("run"));
    zrtest::GamePortLock port;
    {
        // The install folder's data (the working folder's "..\Data") holds the test's levels,
        // "+path" the demo data.
        zrtest::cGameChild game(dir.File("run"), std::string("+path '") + ZR_DEMO_DATA +
                                                     "' -nointro -map " + map + " -frames " +
                                                     std::to_string(frames) + " -inputscript '" +
                                                     dir.File("input.txt") + "'");
        run.m_status = game.Wait(240.0);
        run.m_out = game.Output();
    }
    for (const std::string& path : zrtest::Shots(dir.File("run")))
        run.m_shots.push_back(zrtest::ReadShot(path));
    return run;
}

// Script lines for a key held from the frame for six frames (a press the server sees whatever
// the commands' pace).
std::string Press(int frame, const char* key)
{
    return std::to_string(frame) + " key " + key + " down\n" + std::to_string(frame + 6) + " key " +
           key + " up\n";
}
// A Print Screen shot of the frame (one shot a press).
std::string Shot(int frame)
{
    return std::to_string(frame) + " key PrintScreen down\n" + std::to_string(frame + 1) +
           " key PrintScreen up\n";
}

// Two rooms side by side with a wall 0.1 thick between them (map units, 100 a unit): the
// player's room lit in grey, the room behind the wall a unit deeper and lit only in green, by
// lights below the player's floor (the baked light knows no shadows: a light that reached the
// player's room through the wall would colour its floor). The player starts 0.8 from the wall,
// facing it (east).
constexpr const char* kWallLevel = R"(
room 0 0 0 400 300 400
room 410 -100 0 810 300 400
contents 2 1
vis all
no map
light bake
light point 200 250 200 0.5 0.5 0.5 380
light point 450 -50 100 0 1 0 130
light point 450 -50 300 0 1 0 130
light point 600 -50 200 0 1 0 130
entity info_spawn_point
property position 320 0 200
property angle 0 90 0
)";

void WriteWallLevel(const zrtest::TempDir& dir)
{
    tLevelDescription description;
    std::string error;
    ASSERT_EQ(ParseLevelDescription(kWallLevel, description, error), 1) << error;
    tBuiltLevel level;
    cLevelBuilder builder;
    ASSERT_TRUE(builder.Build(description, level, error)) << error;
    const std::vector<uint8_t> bytes = WriteLevel(level);
    std::filesystem::create_directories(dir.File("Data/Bsp"));
    zrtest::WriteFileText(dir.File("Data/Bsp/wall.bsp"), std::string(bytes.begin(), bytes.end()));
}

// A pixel of the green-lit room: green well above red and blue.
bool GreenRoom(const uint8_t* bgra)
{
    const int b = bgra[0], g = bgra[1], r = bgra[2];
    return g >= 40 && g > 2 * r && g > 2 * b;
}
// A pixel of the entities' bound boxes ("rDrawBSPBound"): the relink colour, orange.
bool BoundBox(const uint8_t* bgra)
{
    return std::abs(int(bgra[2]) - 255) <= 16 && std::abs(int(bgra[1]) - 127) <= 16 &&
           bgra[0] <= 16;
}
int Count(const tShot& shot, bool (*is)(const uint8_t*))
{
    int n = 0;
    for (int y = 0; y < shot.m_height; ++y)
        for (int x = 0; x < shot.m_width; ++x)
            n += is(shot.At(x, y)) ? 1 : 0;
    return n;
}

// The share of pixels that changed between two shots, the first-person gun's quarter left out:
// its idle sway moves it between any two frames, and its muzzle reaches up to the middle of the
// view.
double ChangedOutsideTheGun(const tShot& a, const tShot& b)
{
    const int w = a.m_width, h = a.m_height;
    const int gunX = w / 2, gunY = h / 2;
    const double top = zrtest::ChangedShare(a, b, 0, 0, w, gunY);
    const double left = zrtest::ChangedShare(a, b, 0, gunY, gunX, h);
    return (top * double(w * gunY) + left * double(gunX * (h - gunY))) /
           double(w * gunY + gunX * (h - gunY));
}
} // namespace

// Each view effect switched on changes the frame and, switched off, gives back the lit frame
// from before (the HUD, whose clocks run, is hidden first). The wall level: no title overlay,
// nothing that moves.
TEST(PlayerPath, NightVisionFlashLightAndBinocularsOnAndOffGiveTheLitFrameBack)
{
    zrtest::TempDir dir;
    ASSERT_NO_FATAL_FAILURE(WriteWallLevel(dir));
    std::string script = Press(20, "Home") + Shot(60);
    script += Press(70, "V") + Shot(100) + Press(110, "V") + Shot(140);
    script += Press(150, "L") + Shot(170) + Press(180, "L") + Shot(200);
    // The binoculars come up once the weapon in the hands is put away (half a second): the shot
    // 90 frames after the first press (at least 0.9 s, the frames being capped at 100 a second)
    // shows them; after the second press, the lit frame again.
    script += Press(210, "B") + Shot(300) + Press(310, "B") + Shot(400);
    const tRun run = RunScript(dir, "wall", script, 410);
    ASSERT_EQ(run.m_status, 0) << run.m_out;
    ASSERT_EQ(run.m_shots.size(), 7u) << run.m_out;
    const tShot& lit = run.m_shots[0];
    // Night vision: the whole view changes, and back.
    EXPECT_GT(ChangedOutsideTheGun(lit, run.m_shots[1]), 0.3);
    EXPECT_LT(ChangedOutsideTheGun(lit, run.m_shots[2]), 0.002) << "night vision off";
    // The flash light lights only what it meets; off, the lit frame.
    EXPECT_LT(ChangedOutsideTheGun(lit, run.m_shots[4]), 0.002) << "flash light off";
    // The binoculars: up at the first press, down at the second.
    EXPECT_GT(ChangedOutsideTheGun(lit, run.m_shots[5]), 0.3) << "binoculars up";
    EXPECT_LT(ChangedOutsideTheGun(lit, run.m_shots[6]), 0.002) << "binoculars down";
}

// Walking into the wall and looking down, then jumping against it: the eyes stay in the room,
// no pixel of the green room behind the wall is drawn.
TEST(PlayerPath, WalkingIntoAWallAndLookingDownShowNothingBehindIt)
{
    zrtest::TempDir dir;
    ASSERT_NO_FATAL_FAILURE(WriteWallLevel(dir));
    std::string script = Press(20, "Home") + Shot(30);
    script += "40 key W down\n";
    for (int f = 60; f < 90; f += 2)
        script += std::to_string(f) + " move 0 300\n";
    script += Shot(90) + Shot(94);
    // A jump against the wall, forward still held, shots while in the air.
    script += Press(100, "Space");
    for (int f = 104; f < 130; f += 4)
        script += Shot(f);
    script += "135 key W up\n" + Shot(140);
    const tRun run = RunScript(dir, "wall", script, 150);
    ASSERT_EQ(run.m_status, 0) << run.m_out;
    ASSERT_EQ(run.m_shots.size(), 11u) << run.m_out;
    for (size_t i = 0; i < run.m_shots.size(); ++i)
        EXPECT_EQ(Count(run.m_shots[i], GreenRoom), 0) << "shot " << i;
}

// A wide view (camFov 100) turning and looking down shows no part of the own body in any frame:
// with the bound boxes on, the box of every drawn entity shows, and none does; the third person
// (Insert) shows the body and its box.
TEST(PlayerPath, TheOwnBodyIsNeverDrawnInTheFirstPersonAndShowsInTheThird)
{
    zrtest::TempDir dir;
    ASSERT_NO_FATAL_FAILURE(WriteWallLevel(dir));
    std::string script =
        Press(20, "Home") + "25 console camFov 100\n" + "26 console rDrawBSPBound 1\n";
    for (int f = 30; f < 130; f += 2)
        script += std::to_string(f) + " move 60 40\n" + Shot(f);
    script += Press(135, "Insert") + Shot(150);
    const tRun run = RunScript(dir, "wall", script, 160);
    ASSERT_EQ(run.m_status, 0) << run.m_out;
    ASSERT_EQ(run.m_shots.size(), 51u) << run.m_out;
    for (size_t i = 0; i + 1 < run.m_shots.size(); ++i)
        EXPECT_EQ(Count(run.m_shots[i], BoundBox), 0) << "shot " << i;
    EXPECT_GT(Count(run.m_shots.back(), BoundBox), 50);
}

namespace
{
// The first-person guns the program logged, in order, each change once.
std::vector<std::string> Guns(const std::string& out)
{
    std::vector<std::string> guns;
    const std::string mark = "first-person gun: 'OBJECTS/WEAPONS/";
    for (size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + 1))
    {
        const size_t from = at + mark.size();
        const std::string gun = out.substr(from, out.find('/', from) - from);
        if (guns.empty() || guns.back() != gun)
            guns.push_back(gun);
    }
    return guns;
}
} // namespace

// Wheel notches step through the weapons carried (rifle, pistol, knife, round again): two
// notches down far enough apart for each weapon to be drawn, then two up and two down in quick
// succession, each pair landing while the first weapon is still being put away. A pair moves
// two steps: the weapon it passes over may be drawn or not, as the frames fall.
TEST(PlayerPath, EveryWheelNotchStepsOneWeaponSpacedOrInQuickSuccession)
{
    zrtest::TempDir dir;
    ASSERT_NO_FATAL_FAILURE(WriteWallLevel(dir));
    const std::string script = "60 wheel -1\n210 wheel -1\n"
                               "360 wheel 1\n364 wheel 1\n"
                               "510 wheel -1\n514 wheel -1\n";
    const tRun run = RunScript(dir, "wall", script, 660);
    ASSERT_EQ(run.m_status, 0) << run.m_out;
    const std::vector<std::string> guns = Guns(run.m_out);
    std::string seen;
    for (const std::string& gun : guns)
        seen += gun + " ";
    const std::vector<std::string> allowed[] = {
        {"M47AR", "M9", "KNIFE", "M47AR", "KNIFE"},
        {"M47AR", "M9", "KNIFE", "M9", "M47AR", "KNIFE"},
        {"M47AR", "M9", "KNIFE", "M47AR", "M9", "KNIFE"},
        {"M47AR", "M9", "KNIFE", "M9", "M47AR", "M9", "KNIFE"},
    };
    EXPECT_NE(std::find(std::begin(allowed), std::end(allowed), guns), std::end(allowed)) << seen;
}

namespace
{
// A pixel of a bullet hole's dark middle (the wall's bricks and mortar are far lighter).
bool Dark(const uint8_t* bgra)
{
    return bgra[0] < 70 && bgra[1] < 70 && bgra[2] < 70;
}
int CountInCentre(const tShot& shot, bool (*is)(const uint8_t*))
{
    if (shot.m_width < 80 || shot.m_height < 80)
        return -1;
    int n = 0;
    for (int y = shot.m_height / 2 - 40; y < shot.m_height / 2 + 40; ++y)
        for (int x = shot.m_width / 2 - 40; x < shot.m_width / 2 + 40; ++x)
            n += is(shot.At(x, y)) ? 1 : 0;
    return n;
}
} // namespace

// A key or a mouse button pressed and let go again before the next frame reads the input (a
// quick tap, or a slow frame) still acts: the left button tapped within one frame fires (a
// bullet hole in the wall ahead, where the hidden cross hair was), and the key 1 tapped within
// one frame takes the rifle back from the pistol.
TEST(PlayerPath, AKeyOrAButtonLetGoInTheFrameItWentDownStillActs)
{
    zrtest::TempDir dir;
    ASSERT_NO_FATAL_FAILURE(WriteWallLevel(dir));
    std::string script = Press(20, "Home") + Shot(40);
    script += "100 button left down\n100 button left up\n" + Shot(160);
    script += "200 wheel -1\n300 key 1 down\n300 key 1 up\n";
    const tRun run = RunScript(dir, "wall", script, 420);
    ASSERT_EQ(run.m_status, 0) << run.m_out;
    ASSERT_EQ(run.m_shots.size(), 2u) << run.m_out;
    EXPECT_EQ(CountInCentre(run.m_shots[0], Dark), 0);
    EXPECT_GT(CountInCentre(run.m_shots[1], Dark), 40) << "the tapped button fired no shot";
    const std::vector<std::string> guns = Guns(run.m_out);
    const std::vector<std::string> expected = {"M47AR", "M9", "M47AR"};
    EXPECT_EQ(guns, expected) << run.m_out;
}

// The script reader refuses a bad line with the line's number and what is wrong, and keeps
// nothing of the script then.
TEST(PlayerPath, AnInputScriptsBadLineIsRefusedWithItsNumberAndWhy)
{
    zrtest::TempDir dir;
    const struct
    {
        const char* m_script;
        const char* m_reason; // after "<path>:"
    } cases[] = {
        {"10 key NoSuchKey down\n", "1: unknown key 'NoSuchKey'"},
        {"# comment\n\n10 jump\n",
         "3: unknown action 'jump' (key, button, move, wheel, console, focus)"},
        {"7 button back down\n", "1: a button line is: FRAME button left|right|middle down|up"},
        {"7 button left\n", "1: a button line is: FRAME button left|right|middle down|up"},
        {"x move 1 2\n", "1: the frame 'x' is not a number of 0 or more"},
        {"-1 move 1 2\n", "1: the frame '-1' is not a number of 0 or more"},
        {"5 move 1\n", "1: a move line is: FRAME move DX DY"},
        {"5 move 1 2 3\n", "1: unexpected '3' at the end"},
        {"20 wheel 0\n", "1: a wheel line is: FRAME wheel N, N not 0"},
        {"20 wheel 99999999999\n", "1: a wheel line is: FRAME wheel N, N not 0"},
        {"20 console   \n", "1: a console line needs its text"},
        {"3 key W sideways\n", "1: a key line is: FRAME key NAME down|up"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_script);
        const std::string path = dir.File("input.txt");
        zrtest::WriteFileText(path, c.m_script);
        std::string error;
        EXPECT_EQ(LoadInputScript(path.c_str(), error), 0);
        EXPECT_EQ(error, path + ":" + c.m_reason);
        EXPECT_EQ(InputScriptPending(), 0);
    }
    std::string error;
    EXPECT_EQ(LoadInputScript(dir.File("none.txt").c_str(), error), 0);
    EXPECT_NE(error.find("cannot read '" + dir.File("none.txt") + "'"), std::string::npos) << error;
    // Lines out of order go out in frame order.
    zrtest::WriteFileText(dir.File("input.txt"), "20 console camFov 90\n10 wheel 1\n");
    ASSERT_EQ(LoadInputScript(dir.File("input.txt").c_str(), error), 1) << error;
    EXPECT_EQ(InputScriptPending(), 1);
    FreeInputScript();
    EXPECT_EQ(InputScriptPending(), 0);
}

// The program with a bad script ends its start with the reason, before any level is loaded.
TEST(PlayerPath, ABadInputScriptEndsTheStartWithItsReason)
{
    zrtest::TempDir dir;
    const tRun run = RunScript(dir, "demo", "10 key NoSuchKey down\n", 5);
    EXPECT_NE(run.m_status, 0) << run.m_out;
    EXPECT_NE(
        run.m_out.find("-inputscript: " + dir.File("input.txt") + ":1: unknown key 'NoSuchKey'"),
        std::string::npos)
        << run.m_out;
}
