// The playable walk: the real program hosts the demo level on a private X server, a player's
// keys come from xdotool, Print Screen shots show the view before and after the walk, and
// SIGTERM ends the game with status 0.
#include "support/TestSupport.h"
#include "support/XvfbSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// A screenshot: its size and its pixels, B, G, R, A as the file holds them.
struct tShot
{
    int m_width = 0, m_height = 0;
    std::vector<uint8_t> m_bgra;
};

// The share of pixels whose colour differs by more than a little between two shots (all of them
// for shots of different sizes).
double ChangedShare(const tShot& a, const tShot& b)
{
    if (a.m_bgra.empty() || a.m_bgra.size() != b.m_bgra.size())
        return 1.0;
    size_t changed = 0;
    for (size_t i = 0; i + 3 < a.m_bgra.size(); i += 4)
    {
        int most = 0;
        for (size_t c = 0; c < 3; ++c)
            most = std::max(most, std::abs(int(a.m_bgra[i + c]) - int(b.m_bgra[i + c])));
        changed += most > 24 ? 1 : 0;
    }
    return double(changed) / double(a.m_bgra.size() / 4);
}
} // namespace

#ifdef ZR_HAVE_XLIB
#include <chrono>
#include <csignal>
#include <filesystem>
#include <sys/file.h>
#include <thread>

namespace
{
// The game in the background in a scratch folder, its output in "out.txt" there.
class cGame
{
public:
    cGame(const zrtest::TempDir& dir, const std::string& environment) : m_dir(dir)
    {
        const std::string command = "cd '" + dir.Path() + "' && exec env ZR_INSTANCE_LOCK='" +
                                    dir.Path() + "' XDG_DATA_HOME='" + dir.File("user") +
                                    "' ZR_REGISTRY_FILE='" + dir.File("registry.ini") + "' " +
                                    environment + " '" + ZR_GAME_PROGRAM + "' +path '" +
                                    ZR_DEMO_DATA + "' -nointro -map demo > out.txt 2>&1";
        m_pid = fork();
        if (m_pid == 0)
        {
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~cGame()
    {
        if (m_pid > 0 && !m_done)
        {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    cGame(const cGame&) = delete;
    cGame& operator=(const cGame&) = delete;

    std::string Output() const { return zrtest::ReadFileText(m_dir.File("out.txt")); }

    // True once the output holds the text; false when the time ran out or the program ended
    // without it.
    bool WaitFor(const std::string& text, double seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end)
        {
            if (Output().find(text) != std::string::npos)
                return true;
            if (Reap(false))
                return Output().find(text) != std::string::npos;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // SIGTERM, then the exit status (-1 when it did not end within the time: killed then).
    int Terminate(double seconds)
    {
        kill(m_pid, SIGTERM);
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!Reap(false) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!m_done)
        {
            kill(m_pid, SIGKILL);
            Reap(true);
            return -1;
        }
        return m_status;
    }

private:
    bool Reap(bool block)
    {
        int status = 0;
        if (!m_done && waitpid(m_pid, &status, block ? 0 : WNOHANG) == m_pid)
        {
            m_done = true;
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return m_done;
    }

    const zrtest::TempDir& m_dir;
    pid_t m_pid = -1;
    bool m_done = false;
    int m_status = -1;
};

// The screenshots under a folder, oldest first (their names are the time they were taken).
std::vector<std::string> Shots(const std::string& folder)
{
    std::vector<std::string> shots;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.path().extension() == ".tga")
            shots.push_back(entry.path().string());
    std::sort(shots.begin(), shots.end(),
              [](const std::string& a, const std::string& b) {
                  return std::filesystem::last_write_time(a) < std::filesystem::last_write_time(b);
              });
    return shots;
}

// An uncompressed 32-bit TGA, as the game writes its shots; empty when it is not one.
tShot ReadShot(const std::string& path)
{
    const std::string file = zrtest::ReadFileText(path);
    tShot shot;
    if (file.size() < 18 || file[2] != 2 || uint8_t(file[16]) != 32)
        return shot;
    const int width = uint8_t(file[12]) | uint8_t(file[13]) << 8;
    const int height = uint8_t(file[14]) | uint8_t(file[15]) << 8;
    const size_t start = 18 + uint8_t(file[0]);
    if (file.size() < start + size_t(width) * size_t(height) * 4)
        return shot;
    shot.m_width = width;
    shot.m_height = height;
    shot.m_bgra.assign(file.begin() + long(start),
                       file.begin() + long(start + size_t(width) * size_t(height) * 4));
    return shot;
}

// Print Screen held over a few frames, so that a frame sees it down; pressed again until the
// shot is written, since a loaded machine may draw no frame while the key is down.
void PrintScreen(const std::string& xdotool, const std::string& folder)
{
    const size_t before = Shots(folder).size();
    for (int press = 0; press < 4 && Shots(folder).size() == before; ++press)
    {
        zrtest::RunCommand(xdotool + " keydown Print");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        zrtest::RunCommand(xdotool + " keyup Print");
        for (int wait = 0; wait < 100 && Shots(folder).size() == before; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}
// One walk: the game hosts the demo level, two shots of the standing player, the forward key
// held, a third shot, then SIGTERM. The shots oldest first; the game's output in "out".
std::vector<tShot> Walk(const zrtest::cXvfb& server, std::string& out, int& status)
{
    const std::string xdotool = "DISPLAY=" + server.Display() + " xdotool";
    const char* asan = getenv("ASAN_OPTIONS");
    // The X client libraries keep a few blocks to the end; not the game's to report.
    const std::string environment = "DISPLAY=" + server.Display() +
                                    " SDL_VIDEODRIVER=x11 ASAN_OPTIONS='" +
                                    std::string(asan ? asan : "") + ":detect_leaks=0'";
    zrtest::GamePortLock port;
    zrtest::TempDir dir;
    cGame game(dir, environment);
    std::vector<tShot> shots;
    status = -1;
    std::string id;
    if (!game.WaitFor("player spawned: entity ", 120.0) ||
        zrtest::RunCommand(xdotool + " search --name 'Ostrand'", &id) != 0 ||
        zrtest::RunCommand(xdotool + " windowfocus --sync " + id) != 0)
    {
        out = game.Output();
        return shots;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    PrintScreen(xdotool, dir.Path());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    PrintScreen(xdotool, dir.Path());
    // The forward key ("w"), held.
    zrtest::RunCommand(xdotool + " keydown w");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    zrtest::RunCommand(xdotool + " keyup w");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    PrintScreen(xdotool, dir.Path());
    status = game.Terminate(20.0);
    out = game.Output();
    for (const std::string& path : Shots(dir.Path()))
        shots.push_back(ReadShot(path));
    return shots;
}
} // namespace
#endif

// Each test starts with one walk on a private X server.
class WalkRun : public testing::Test
{
protected:
    void SetUp() override
    {
#ifdef ZR_HAVE_XLIB
        if (!zrtest::InPath("Xvfb") || !zrtest::InPath("xdotool"))
            GTEST_SKIP() << "Xvfb and xdotool are needed";
        zrtest::cXvfb server;
        ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
        m_shots = Walk(server, m_out, m_status);
        EXPECT_EQ(m_status, 0) << m_out;
        ASSERT_EQ(m_shots.size(), 3u) << m_out;
#else
        GTEST_SKIP() << "the X11 headers are needed";
#endif
    }

    std::string m_out;
    int m_status = -1;
    std::vector<tShot> m_shots;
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
    EXPECT_NEAR(left[1], spawned[1], 0.5) << "the walk stays on the floor";
    EXPECT_GT(ChangedShare(m_shots[1], m_shots[2]), 0.1);
}
