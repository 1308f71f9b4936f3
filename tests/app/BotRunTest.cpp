// Bots in the running game, added the way a host adds them: the real program hosts a deathmatch
// ("-gametype 0") on the bots' arena on a private X server, with the developer's console entries
// ("-zizorev"), its console is opened with the grave-accent key and
// "srvSetBotSkill(1)" and "srvAddBot()" are typed into it twice, key by key. The two bots join
// (the server's log names them, the host is told of each), walk (two entity dumps typed a few
// seconds apart find them elsewhere) and fight until someone is killed, and the program ends
// cleanly under the sanitizers of the test build. Two bots walking a grid of nine rooms can miss
// each other and the host for minutes, so the host walks in on one (the developer's teleport) that
// stands scanning a room.
#include "GameChild.h"
#include "support/TestSupport.h"
#include "support/XvfbSupport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#ifdef ZR_HAVE_XLIB
namespace
{
size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

struct tPlace
{
    float x = 0.0f, z = 0.0f, yaw = 0.0f;
    bool dead = false;
};

// The bots of the entity dump lines in the text, by slot.
std::map<int, tPlace> BotsIn(const std::string& text)
{
    std::map<int, tPlace> bots;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
    {
        const size_t at = line.find("entity ");
        if (at == std::string::npos || line.find(" obj_Bot ") == std::string::npos)
            continue;
        int slot = -1;
        tPlace p;
        float y = 0.0f;
        const size_t place = line.find("' at (", at);
        if (place == std::string::npos || sscanf(line.c_str() + at, "entity %d", &slot) != 1 ||
            sscanf(line.c_str() + place, "' at (%f, %f, %f) yaw %f", &p.x, &y, &p.z, &p.yaw) != 4)
            continue;
        p.dead = line.find(" dead", place) != std::string::npos;
        bots[slot] = p;
    }
    return bots;
}

class cConsoleHand
{
public:
    explicit cConsoleHand(const zrtest::cXvfb& display)
        : m_xdotool("DISPLAY=" + display.Display() + " xdotool")
    {
    }
    // One key held over a few frames, for the keys the game reads once a frame.
    void Press(const std::string& key) const
    {
        zrtest::RunCommand(m_xdotool + " keydown " + key);
        Pause(1200);
        zrtest::RunCommand(m_xdotool + " keyup " + key);
        Pause(1200);
    }
    // The console opened, the lines typed and entered, the console closed.
    void Lines(const std::vector<std::string>& lines) const
    {
        Press("grave");
        for (const std::string& line : lines)
            Enter(line);
        Press("grave");
    }
    // One line typed and entered into the open console.
    void Enter(const std::string& line) const
    {
        zrtest::RunCommand(m_xdotool + " type --delay 60 '" + line + "'");
        Pause(300);
        Press("Return");
    }
    static void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

private:
    std::string m_xdotool;
};
} // namespace
#endif

TEST(BotRun, BotsTypedIntoTheHostsConsoleJoinWalkAndFight)
{
#ifdef ZR_HAVE_XLIB
    if (!zrtest::InPath("Xvfb") || !zrtest::InPath("xdotool"))
        GTEST_SKIP() << "Xvfb and xdotool are needed";
    zrtest::cXvfb display;
    ASSERT_FALSE(display.Display().empty()) << "Xvfb did not start";
    zrtest::GamePortLock port;
    zrtest::TempDir dir;
    zrtest::cGameChild host(dir.File("host"),
                            std::string("+path '") + ZR_DEMO_DATA +
                                "' -nointro -zizorev -gametype 0 -maxplayers 4 -map arena",
                            zrtest::GameOnDisplay(display));
    ASSERT_TRUE(host.WaitFor("player spawned: entity ", 120.0)) << host.Output();
    ASSERT_TRUE(zrtest::FocusGameWindow(display.Display()));
    cConsoleHand::Pause(3000);
    const cConsoleHand hand(display);
    hand.Lines({"srvSetBotSkill(1)", "srvAddBot()", "srvAddBot()"});

    // They join: the server's log names them, and the host's message list tells of each.
    ASSERT_TRUE(host.WaitForLog("3 client(s) on the server", 60.0)) << host.Log();
    const std::string joined = host.Log();
    EXPECT_EQ(Count(joined, "bot '"), 2u) << joined;
    EXPECT_EQ(joined.find("not registered"), std::string::npos) << joined;
    EXPECT_EQ(joined.find("could not add"), std::string::npos) << joined;

    // They walk: a living bot is found elsewhere, or turned, by an entity dump typed a few seconds
    // after the one before. A bot killed meanwhile lies still until it comes back as another
    // entity, and a sanitized game on a loaded machine runs its game time slower than the clock:
    // the dumps go on until one shows a walk.
    const auto dump = [&](size_t from)
    {
        hand.Lines({"srvDumpEntities()"});
        std::map<int, tPlace> bots;
        for (int i = 0; i < 100 && bots.size() < 2; ++i)
        {
            bots = BotsIn(host.Log().substr(from));
            cConsoleHand::Pause(100);
        }
        return bots;
    };
    std::map<int, tPlace> second = dump(0);
    ASSERT_EQ(second.size(), 2u) << host.Log();
    int moved = 0;
    const auto walkEnd = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (moved == 0 && std::chrono::steady_clock::now() < walkEnd)
    {
        const std::map<int, tPlace> first = second;
        const size_t seen = host.Log().size();
        cConsoleHand::Pause(5000);
        second = dump(seen);
        ASSERT_EQ(second.size(), 2u) << host.Log();
        for (const auto& [slot, p] : first)
        {
            const auto later = second.find(slot);
            if (p.dead || later == second.end() || later->second.dead)
                continue;
            const float d = std::hypot(later->second.x - p.x, later->second.z - p.z);
            moved += d > 0.5f || std::fabs(later->second.yaw - p.yaw) > 10.0f ? 1 : 0;
        }
    }
    EXPECT_GT(moved, 0) << host.Log();

    // They fight, the two bots at their sharpest, until a kill comes up in the message list.
    // A bot found where the dump before found it stands scanning at a hint node: the host is put
    // two units from it towards its room's middle, in its sight, and does not shoot. A sanitized
    // game on a loaded machine draws a few frames a second, so each try waits a while.
    bool killed = false;
    size_t mark = host.Log().size();
    std::map<int, tPlace> before = second;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    hand.Press("grave");
    while (!killed && std::chrono::steady_clock::now() < end)
    {
        hand.Enter("srvDumpEntities()");
        std::map<int, tPlace> now;
        for (int i = 0; i < 100 && now.size() < 2; ++i)
        {
            now = BotsIn(host.Log().substr(mark));
            cConsoleHand::Pause(100);
        }
        mark = host.Log().size();
        const tPlace* still = nullptr;
        for (const auto& [slot, p] : now)
        {
            const auto was = before.find(slot);
            if (!p.dead && was != before.end() &&
                std::hypot(was->second.x - p.x, was->second.z - p.z) < 0.3f)
                still = &p;
        }
        if (still)
        {
            // The rooms are 8 units wide with their walls on multiples of 10.
            const float mx = std::floor(still->x / 10.0f) * 10.0f + 4.0f;
            const float mz = std::floor(still->z / 10.0f) * 10.0f + 4.0f;
            const float dx = mx - still->x, dz = mz - still->z;
            const float d = std::max(std::hypot(dx, dz), 0.001f);
            const float step = std::min(2.0f, d);
            char line[96];
            snprintf(line, sizeof line, "srvTeleportPlayer(%.2f, 0, %.2f)",
                     double(still->x + dx / d * step), double(still->z + dz / d * step));
            hand.Enter(line);
            killed = host.WaitForLog("was killed by '", 30.0);
            before.clear();
        }
        else
        {
            before = now;
            killed = host.WaitForLog("was killed by '", 2.0);
        }
    }
    hand.Press("grave");
    EXPECT_TRUE(killed) << host.Log();

    EXPECT_EQ(host.Stop(SIGTERM, 30.0), 0) << host.Output();
    const std::string out = host.Output();
    EXPECT_EQ(out.find("ERROR: AddressSanitizer"), std::string::npos) << out;
    EXPECT_EQ(out.find("runtime error"), std::string::npos) << out;
#else
    GTEST_SKIP() << "the X11 headers are needed";
#endif
}
