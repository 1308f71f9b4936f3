// The single-player missions through the real program on a private X server, from an empty save
// folder, the way a player reaches them: a new profile, Single Player, Start, and each won
// mission's debriefing Continue opening the next (the console's "WinLevel()" wins one).
//   - In the demo mission the squad menu (F7) has no agents to order, and says so.
//   - The third mission, Training Block, plays the squad level: F7, "1. Team", "3. Follow me"
//     and both agents come after the player through the doorway into the next room; F7,
//     "1. Team", "1. Wait here" and they stay when he goes off; its end shows its debriefing,
//     whose Continue leads on to the Single Player page.
//   - Killed by a tango in the demo mission: the death line names the tango, and no respawn
//     limit is spoken of in a mission.
// The AIs are kept from seeing the player where only the orders are tried ("aiHollowMan").
#include "GameChild.h"
#include "XdoHand.h"
#include "support/TestSupport.h"
#include "support/XvfbSupport.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#ifdef ZR_HAVE_XLIB
namespace
{
using zrtest::cHand;

// A place of the last "srvDumpEntities()" line of the entity of the class and name.
struct tMissionPlace
{
    bool m_found = false;
    float x = 0.0f, z = 0.0f;
};

tMissionPlace LastPlace(const std::string& log, const std::string& scriptName,
                        const std::string& name)
{
    tMissionPlace p;
    const std::string mark = " " + scriptName + " '" + name + "' at (";
    const size_t at = log.rfind(mark);
    float y = 0.0f;
    if (at != std::string::npos &&
        std::sscanf(log.c_str() + at + mark.size(), "%f, %f, %f)", &p.x, &y, &p.z) == 3)
        p.m_found = true;
    return p;
}

float Flat(const tMissionPlace& a, const tMissionPlace& b)
{
    return std::hypot(a.x - b.x, a.z - b.z);
}

bool WaitForCount(const zrtest::cGameChild& game, const std::string& what, size_t count,
                  double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end)
    {
        if (zrtest::CountOf(game.Log(), what) >= count)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

// The front end of a first start: a profile made (New, a name, Enter, Ok) and Single Player's
// Start: the first mission is played.
void StartFirstMission(const zrtest::cXvfb& server, zrtest::cGameChild& game, const cHand& player)
{
    ASSERT_TRUE(game.WaitForLog("Entering main loop", 120.0)) << game.Output();
    ASSERT_TRUE(zrtest::FocusGameWindow(server.Display())) << game.Output();
    ASSERT_TRUE(zrtest::Ready(server, game)) << game.Log();
    player.Click(496, 150);
    player.Type("Tamsin Vale");
    player.Keys("Return");
    player.Click(496, 404);
    player.Click(455, 151);
    player.Click(576, 450);
    ASSERT_TRUE(WaitForCount(game, "player spawned", 1, 120.0)) << game.Log();
}

// The console's "WinLevel()", the debriefing it opens, and Continue back to the Single Player
// page, whose Start plays the mission it opened.
void WinAndPlayTheNext(zrtest::cGameChild& game, const cHand& player, size_t missionsPlayed)
{
    player.Console("WinLevel()");
    ASSERT_TRUE(WaitForCount(game, "Forced Game Completion", missionsPlayed, 60.0)) << game.Log();
    std::this_thread::sleep_for(std::chrono::seconds(4));
    player.Click(498, 443);
    ASSERT_TRUE(WaitForCount(game, "front-end menu opened in mode 4", missionsPlayed, 60.0))
        << game.Log();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    player.Click(576, 450);
    ASSERT_TRUE(WaitForCount(game, "player spawned", missionsPlayed + 1, 120.0)) << game.Log();
    std::this_thread::sleep_for(std::chrono::seconds(2));
}

// A console line followed by an entity dump that shows it ran: on a loaded machine a key of
// the console's can be lost, leaving the console shut where it was thought open, so a line whose
// dump does not come is typed again after one more press of the console key.
bool ConsoleLine(zrtest::cGameChild& game, const cHand& player, const std::string& line)
{
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const size_t dumps = zrtest::CountOf(game.Log(), "] entity 0 ");
        if (attempt > 0)
            player.Press("grave");
        if (!line.empty())
            player.Console(line);
        player.Console("srvDumpEntities()");
        if (WaitForCount(game, "] entity 0 ", dumps + 1, 15.0))
            return true;
    }
    return false;
}

// Dumps the entities until the test holds of the latest places, at most for the seconds given.
template <class T>
bool DumpUntil(zrtest::cGameChild& game, const cHand& player, double seconds, T holds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end)
    {
        if (!ConsoleLine(game, player, ""))
            return false;
        if (holds(game.Log()))
            return true;
    }
    return false;
}
} // namespace
#endif

TEST(SquadMissionRun, FromTheMainMenuToTheSquadMissionItsOrdersAndItsDebriefing)
{
#ifdef ZR_HAVE_XLIB
    if (!zrtest::InPath("Xvfb") || !zrtest::InPath("xdotool"))
        GTEST_SKIP() << "Xvfb and xdotool are needed";
    zrtest::cXvfb server;
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    zrtest::GamePortLock port;
    zrtest::TempDir dir;
    // "-zizorev" gives the console its key and the developer's lines.
    zrtest::cGameChild game(dir.Path(),
                            std::string("+path '") + ZR_DEMO_DATA + "' -nointro -zizorev",
                            zrtest::GameOnDisplay(server));
    const cHand player(server.Display());
    StartFirstMission(server, game, player);
    std::this_thread::sleep_for(std::chrono::seconds(2));

    // The demo mission has no agents: "1. Team" says so.
    player.Press("F7");
    player.Press("1");
    ASSERT_TRUE(game.WaitForLog("squad menu: No agents", 30.0)) << game.Log();

    // The demo mission won, then Harbour Gate: the third is the squad mission.
    WinAndPlayTheNext(game, player, 1);
    WinAndPlayTheNext(game, player, 2);
    const std::string log = game.Log();
    ASSERT_NE(log.find("CreateTeam: the level's agent 'Barlow' joins the squad"), std::string::npos)
        << log;
    ASSERT_NE(log.find("CreateTeam: the level's agent 'Ketter' joins the squad"),
              std::string::npos);
    EXPECT_EQ(log.find("client script 'Script\\Splash\\squad_splash.lua' not run"),
              std::string::npos);
    ASSERT_TRUE(ConsoleLine(game, player, "aiHollowMan 1")) << game.Log();

    // The agents stand by the start room's south wall; the player orders the team to follow and
    // is put in the middle of the room east of it (x 10 to 18): they leave the start room through
    // its doorways and come up to within 6 units of him (a follower stops some units off).
    player.Press("F7");
    player.Press("1");
    player.Press("3");
    ASSERT_TRUE(ConsoleLine(game, player, "srvTeleportPlayer(15, 0, 6.5)")) << game.Log();
    std::string walk;
    const bool followed =
        DumpUntil(game, player, 60.0,
                  [&](const std::string& now)
                  {
                      const tMissionPlace me = LastPlace(now, "obj_player", "");
                      const tMissionPlace b = LastPlace(now, "obj_agent", "Barlow");
                      const tMissionPlace k = LastPlace(now, "obj_agent", "Ketter");
                      walk += "player (" + std::to_string(me.x) + ", " + std::to_string(me.z) +
                              ") Barlow (" + std::to_string(b.x) + ", " + std::to_string(b.z) +
                              ") Ketter (" + std::to_string(k.x) + ", " + std::to_string(k.z) +
                              ")\n";
                      return me.m_found && b.m_found && k.m_found && b.x > 10.5f && k.x > 10.5f &&
                             Flat(b, me) < 6.0f && Flat(k, me) < 6.0f;
                  });
    EXPECT_TRUE(followed) << walk;

    // "Wait here", then the player goes back west into the start room: they stay.
    player.Press("F7");
    player.Press("1");
    player.Press("1");
    // They come to a stand first: on a loaded machine a follower may still be on his last steps
    // towards the player when the order comes. Still means two dumps a second apart that agree.
    tMissionPlace lastBarlow, lastKetter;
    auto lastDump = std::chrono::steady_clock::now() - std::chrono::seconds(10);
    const bool settled = DumpUntil(
        game, player, 30.0,
        [&](const std::string& now)
        {
            if (std::chrono::steady_clock::now() - lastDump < std::chrono::seconds(1))
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                return false;
            }
            lastDump = std::chrono::steady_clock::now();
            const tMissionPlace b = LastPlace(now, "obj_agent", "Barlow");
            const tMissionPlace k = LastPlace(now, "obj_agent", "Ketter");
            const bool still = lastBarlow.m_found && lastKetter.m_found && b.m_found &&
                               k.m_found && Flat(b, lastBarlow) < 0.1f &&
                               Flat(k, lastKetter) < 0.1f;
            lastBarlow = b;
            lastKetter = k;
            return still;
        });
    EXPECT_TRUE(settled) << "the agents never stood still";
    const std::string before = game.Log();
    const tMissionPlace barlow = LastPlace(before, "obj_agent", "Barlow");
    const tMissionPlace ketter = LastPlace(before, "obj_agent", "Ketter");
    ASSERT_TRUE(ConsoleLine(game, player, "srvTeleportPlayer(3, 0, 6)")) << game.Log();
    std::this_thread::sleep_for(std::chrono::seconds(6));
    ASSERT_TRUE(ConsoleLine(game, player, "")) << game.Log();
    const std::string after = game.Log();
    const tMissionPlace me = LastPlace(after, "obj_player", "");
    EXPECT_LT(me.x, 5.0f) << "the player went back";
    // Told to wait, each stays where he was (a step aside for a neighbour at most) while the
    // player is 8 units and more away.
    EXPECT_LT(Flat(LastPlace(after, "obj_agent", "Barlow"), barlow), 1.5f) << "Barlow waited";
    EXPECT_LT(Flat(LastPlace(after, "obj_agent", "Ketter"), ketter), 1.5f) << "Ketter waited";
    EXPECT_GT(Flat(LastPlace(after, "obj_agent", "Barlow"), me), 8.0f);
    EXPECT_GT(Flat(LastPlace(after, "obj_agent", "Ketter"), me), 8.0f);

    // The mission's end: its debriefing, and Continue to the Single Player page.
    ASSERT_TRUE(zrtest::ShotsWithKeys(server.Display(), dir.Path(), "", 1, 30.0)) << game.Log();
    player.Console("WinLevel()");
    ASSERT_TRUE(WaitForCount(game, "Forced Game Completion", 3, 60.0)) << game.Log();
    std::this_thread::sleep_for(std::chrono::seconds(4));
    ASSERT_TRUE(zrtest::ShotsWithKeys(server.Display(), dir.Path(), "", 1, 30.0)) << game.Log();
    player.Click(498, 443);
    ASSERT_TRUE(WaitForCount(game, "front-end menu opened in mode 4", 3, 60.0)) << game.Log();
    EXPECT_EQ(game.Stop(SIGTERM, 30.0), 0) << game.Output();

    const std::vector<std::string> shots = zrtest::Shots(dir.Path());
    ASSERT_GE(shots.size(), 2u);
    const zrtest::tShot played = zrtest::ReadShot(shots[shots.size() - 2]);
    const zrtest::tShot debriefing = zrtest::ReadShot(shots.back());
    // The debriefing's two pages (70..570 x 50..410) cover the game's view.
    EXPECT_GT(zrtest::ChangedShare(played, debriefing, 70, 50, 570, 410), 0.5);
#else
    GTEST_SKIP() << "the X11 headers are needed";
#endif
}

TEST(SquadMissionRun, KilledByATangoInTheDemoMissionTheDeathLineNamesItAndNoRespawnLimit)
{
#ifdef ZR_HAVE_XLIB
    if (!zrtest::InPath("Xvfb") || !zrtest::InPath("xdotool"))
        GTEST_SKIP() << "Xvfb and xdotool are needed";
    zrtest::cXvfb server;
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    zrtest::GamePortLock port;
    zrtest::TempDir dir;
    zrtest::cGameChild game(dir.Path(),
                            std::string("+path '") + ZR_DEMO_DATA + "' -nointro -zizorev",
                            zrtest::GameOnDisplay(server));
    // Paced by the program's frames: a loaded machine's front end still meets each click.
    const cHand player(server.Display(), 640, cHand::kSteady, game);
    StartFirstMission(server, game, player);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    // Into room 33 (x 23 to 28, z 23 to 28), where the tango "rook" walks his loop with a rifle.
    player.Console("srvTeleportPlayer(24, 0, 27)");
    ASSERT_TRUE(game.WaitForLog("was killed by '", 90.0)) << game.Log();
    ASSERT_TRUE(game.WaitForLog("Player died!", 30.0)) << game.Log();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(game.Stop(SIGTERM, 30.0), 0) << game.Output();
    const std::string log = game.Log();
    // The death line: the profile's player killed by a tango of the mission, named as the level
    // names him.
    const std::string line = "Player 'Tamsin Vale' was killed by '";
    const size_t at = log.find(line);
    ASSERT_NE(at, std::string::npos) << log;
    const std::string killer =
        log.substr(at + line.size(), log.find('\'', at + line.size()) - at - line.size());
    EXPECT_TRUE(killer == "rook" || killer == "vane" || killer == "krall") << killer;
    EXPECT_EQ(log.find("hit respawn limit"), std::string::npos) << log;
    EXPECT_EQ(log.find("Player 'Tamsin Vale' died!"), std::string::npos) << log;
#else
    GTEST_SKIP() << "the X11 headers are needed";
#endif
}
