// The menu key through the real program, headless: a hosted game of the demo level, Escape from
// an input script, and Print Screen shots of the game, of the in-game main menu over it, and of
// the game again after Escape on the menu.
#include "GameChild.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
std::string MenuKeyPress(int frame, const char* key)
{
    return std::to_string(frame) + " key " + key + " down\n" + std::to_string(frame + 3) + " key " +
           key + " up\n";
}
std::string MenuShot(int frame)
{
    return std::to_string(frame) + " key PrintScreen down\n" + std::to_string(frame + 1) +
           " key PrintScreen up\n";
}
} // namespace

// Escape opens the in-game main menu over the running game (its column covers the middle of the
// screen), and Escape on the menu gives the game's picture back.
TEST(InGameMenuPath, EscapeOpensTheMenuAndEscapeReturnsToTheGame)
{
    zrtest::TempDir dir;
    const std::string script = MenuShot(60) + MenuKeyPress(70, "Escape") + MenuShot(100) +
                               MenuKeyPress(110, "Escape") + MenuShot(140);
    zrtest::WriteFileText(dir.File("input.txt"), script);
    std::vector<zrtest::tShot> shots;
    std::string out;
    int status = -1;
    {
        zrtest::GamePortLock port;
        zrtest::cGameChild game(dir.File("run"),
                                std::string("+path '") + ZR_DEMO_DATA +
                                    "' -nointro -map demo -frames 160 -inputscript '" +
                                    dir.File("input.txt") + "'");
        status = game.Wait(240.0);
        out = game.Output();
    }
    ASSERT_EQ(status, 0) << out;
    for (const std::string& path : zrtest::Shots(dir.File("run")))
        shots.push_back(zrtest::ReadShot(path));
    ASSERT_EQ(shots.size(), 3u) << out;
    const zrtest::tShot& game = shots[0];
    const zrtest::tShot& menu = shots[1];
    const zrtest::tShot& back = shots[2];
    ASSERT_GT(game.m_width, 0);
    // The menu's column (140..500 x 46..434 of the 640 x 480 frame), left of the first-person
    // gun's corner, whose idle sway moves it between any two frames.
    const int w = game.m_width, h = game.m_height;
    const int x0 = w * 140 / 640, y0 = h * 46 / 480, x1 = w * 19 / 32, y1 = h * 7 / 12;
    EXPECT_GT(zrtest::ChangedShare(game, menu, x0, y0, x1, y1), 0.5);
    EXPECT_LT(zrtest::ChangedShare(game, back, x0, y0, x1, y1), 0.05);
    // Outside the column the game shows through the menu.
    EXPECT_LT(zrtest::ChangedShare(game, menu, 0, y0, x0 - w / 64, y1), 0.05);
}
