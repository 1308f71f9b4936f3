// The playable walk: the real program hosts the demo level on a private X server, a player's
// keys come from xdotool, Print Screen shots show the view before and after the walk, and
// SIGTERM ends the game with status 0.
#include "GameChild.h"
#include "support/TestSupport.h"
#include "support/XvfbSupport.h"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using zrtest::ChangedShare;
using zrtest::tShot;

#ifdef ZR_HAVE_XLIB
namespace
{
// One walk: the game hosts the demo level, two shots of the standing player, the forward key
// held, a third shot, then SIGTERM. The shots oldest first; the game's output in "out".
std::vector<tShot> Walk(const zrtest::cXvfb& server, std::string& out, int& status)
{
    const std::string xdotool = "DISPLAY=" + server.Display() + " xdotool";
    const std::string environment = zrtest::GameOnDisplay(server);
    zrtest::GamePortLock port;
    zrtest::TempDir dir;
    zrtest::cGameChild game(
        dir.Path(), std::string("+path '") + ZR_DEMO_DATA + "' -nointro -map demo", environment);
    std::vector<tShot> shots;
    status = -1;
    if (!game.WaitFor("player spawned: entity ", 120.0) ||
        !zrtest::FocusGameWindow(server.Display()))
    {
        out = game.Output();
        return shots;
    }
    for (int i = 0; i < 2; ++i)
        if (!zrtest::ShotsWithKeys(server.Display(), dir.Path(), "", 1, 30.0))
        {
            out = game.Output();
            return shots;
        }
    // The forward key ("w"), held.
    zrtest::RunCommand(xdotool + " keydown w");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    zrtest::RunCommand(xdotool + " keyup w");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    zrtest::ShotsWithKeys(server.Display(), dir.Path(), "", 1, 30.0);
    status = game.Stop(SIGTERM, 20.0);
    out = game.Output();
    for (const std::string& path : zrtest::Shots(dir.Path()))
        shots.push_back(zrtest::ReadShot(path));
    return shots;
}
} // namespace
#endif

// One walk on a private X server serves the suite's tests: each walk costs a start of the
// program and a level load under the sanitizers.
class WalkRun : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
#ifdef ZR_HAVE_XLIB
        if (!zrtest::InPath("Xvfb") || !zrtest::InPath("xdotool"))
            return;
        zrtest::cXvfb server;
        s_started = !server.Display().empty();
        if (s_started)
            s_shots = Walk(server, s_out, s_status);
#endif
    }

    void SetUp() override
    {
#ifdef ZR_HAVE_XLIB
        if (!zrtest::InPath("Xvfb") || !zrtest::InPath("xdotool"))
            GTEST_SKIP() << "Xvfb and xdotool are needed";
        ASSERT_TRUE(s_started) << "Xvfb did not start";
        EXPECT_EQ(s_status, 0) << s_out;
        ASSERT_EQ(s_shots.size(), 3u) << s_out;
#else
        GTEST_SKIP() << "the X11 headers are needed";
#endif
    }

    static inline bool s_started = false;
    static inline std::string s_out;
    static inline int s_status = -1;
    static inline std::vector<tShot> s_shots;
    const std::string& m_out = s_out;
    const std::vector<tShot>& m_shots = s_shots;
};

TEST_F(WalkRun, TheHostedGameTakesKeysShowsItsViewInShotsAndEndsOnSigterm)
{
    for (const char* text : {"player spawned: entity ", "Main loop finished",
                             "Application finished", "< Shutting Down"})
        EXPECT_NE(m_out.find(text), std::string::npos) << text << "\n" << m_out;
    // Each Print Screen press wrote one shot of the game's window (640 x 480 by default).
    for (const tShot& shot : m_shots)
    {
        EXPECT_EQ(shot.m_width, 640);
        EXPECT_EQ(shot.m_height, 480);
    }
    // The view is drawn: the level, not a cleared frame.
    EXPECT_GT(ChangedShare(m_shots[0], tShot{640, 480, std::vector<uint8_t>(640 * 480 * 4, 0)}),
              0.5);
}

// The place the log gives for "player <what>: entity N at (x, y, z)"; false when it has none.
bool LoggedPlace(const std::string& out, const std::string& what, double place[3])
{
    const size_t at = out.find("player " + what + ": entity ");
    if (at == std::string::npos)
        return false;
    const size_t open = out.find('(', at);
    return open != std::string::npos &&
           sscanf(out.c_str() + open, "(%lf, %lf, %lf)", &place[0], &place[1], &place[2]) == 3;
}

// Holding the forward key walks the hosted player: it leaves the game well away from where it
// came in, and the shot after the walk shows another view. The place is the measure, since the
// flickering lights change much of a standing view too, and a loaded machine draws fewer frames.
TEST_F(WalkRun, TheForwardKeyWalksThePlayerThroughTheDemoLevel)
{
    double spawned[3] = {}, left[3] = {};
    ASSERT_TRUE(LoggedPlace(m_out, "spawned", spawned)) << m_out;
    ASSERT_TRUE(LoggedPlace(m_out, "left", left)) << m_out;
    const double dx = left[0] - spawned[0], dz = left[2] - spawned[2];
    EXPECT_GT(std::sqrt(dx * dx + dz * dz), 1.0) << m_out;
    EXPECT_NEAR(left[1], spawned[1], 0.5) << "the walk stays on the floor\n" << m_out;
    EXPECT_GT(ChangedShare(m_shots[1], m_shots[2]), 0.1);
}
