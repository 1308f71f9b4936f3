// A player's paths through the real program, headless: the game hosts a level, its input comes
// from an input script (keys, mouse and console lines at given frames, through the window's event
// queue like a real keyboard and mouse), and Print Screen shots show what the player saw.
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

} // namespace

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
        {"# comment\n\n10 jump\n", "3: unknown action 'jump' (key, move, wheel, console)"},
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
