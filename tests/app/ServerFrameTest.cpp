// The frame loop as an operator and his players meet it, each program a real child: the frame
// limiter's pacing and an idle dedicated server's processor time (read from /proc), a dedicated
// server started with no display at all that plays a game with a joined player and never draws,
// presents or makes a GL context, its port open at once (no intro movie before it), and a
// network game that goes on while a window has lost the focus. The programs log their pacing,
// their presents and their GL contexts at the end, and their focus changes as they come.
#include "GameChild.h"
#include "support/TestSupport.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
using FrameClock = std::chrono::steady_clock;

std::string FrameArguments(const std::string& arguments)
{
    return std::string("+path '") + ZR_DEMO_DATA + "' " + arguments;
}

double FrameSince(FrameClock::time_point start)
{
    return std::chrono::duration<double>(FrameClock::now() - start).count();
}

struct tFramePacingSeen
{
    bool m_found = false;
    unsigned long long m_periods = 0;
    double m_mean = 0.0, m_median = 0.0, m_p99 = 0.0, m_max = 0.0;
};

tFramePacingSeen FrameReadPacing(const std::string& log)
{
    tFramePacingSeen pacing;
    const size_t at = log.find("Frame pacing: ");
    if (at != std::string::npos)
        pacing.m_found =
            sscanf(log.c_str() + at,
                   "Frame pacing: %llu period(s), mean %lf ms, median %lf ms, p99 %lf ms, "
                   "max %lf ms",
                   &pacing.m_periods, &pacing.m_mean, &pacing.m_median, &pacing.m_p99,
                   &pacing.m_max) == 5;
    return pacing;
}

// The processor seconds (user and system) the process has had; -1 when it cannot be read.
double FrameCpuSeconds(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1.0;
    std::istringstream in(text.substr(close + 2));
    std::string field;
    // From the state (field 3) on; user time is field 14, system time field 15.
    unsigned long long user = 0, system = 0;
    for (int i = 3; i <= 15 && in >> field; ++i)
    {
        if (i == 14)
            user = std::stoull(field);
        if (i == 15)
            system = std::stoull(field);
    }
    return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

// Whether a UDP socket is bound to the port in this network namespace.
bool FrameUdpPortOpen(int port)
{
    char hex[8];
    snprintf(hex, sizeof hex, ":%04X ", port);
    std::ifstream file("/proc/net/udp");
    std::string line;
    std::getline(file, line);
    while (std::getline(file, line))
    {
        // "  sl  local_address rem_address ...": the local address is the second column.
        std::istringstream in(line);
        std::string slot, local;
        in >> slot >> local;
        if ((local + " ").find(hex) != std::string::npos)
            return true;
    }
    return false;
}

// The number after the text in the log, -1 when it is not there.
long FrameNumberAfter(const std::string& log, const std::string& text)
{
    const size_t at = log.rfind(text);
    return at == std::string::npos ? -1 : strtol(log.c_str() + at + text.size(), nullptr, 10);
}
} // namespace

// At -maxfps 100 the frames come every 10 ms, late only by a wake-up; an idle dedicated server
// sleeps between them instead of spinning a core. On an idle machine the mean is within 0.3 ms of
// 10 and the 99th percentile under 12 ms; the bounds here hold on a loaded one too, and the real
// figures are printed.
TEST(ServerFrame, TheLimiterPacesTheFramesAndAnIdleServerSleepsBetweenThem)
{
    zrtest::GamePortLock port;
    zrtest::TempDir dir;
    zrtest::cGameChild server(dir.File("server"),
                              FrameArguments("-dedicated -map demo -maxfps 100 -frames 800"),
                              "-u DISPLAY -u SDL_VIDEODRIVER");
    ASSERT_TRUE(server.WaitForLog("Entering main loop", 120.0)) << server.Output();
    const double cpuBefore = FrameCpuSeconds(server.Pid());
    const auto start = FrameClock::now();
    // A stretch of its running (it runs 8 s in all), not a wait for something to happen.
    std::this_thread::sleep_for(std::chrono::seconds(4));
    const double cpuAfter = FrameCpuSeconds(server.Pid());
    const double wall = FrameSince(start);
    ASSERT_GE(cpuBefore, 0.0);
    ASSERT_GE(cpuAfter, 0.0);
    const double share = (cpuAfter - cpuBefore) / wall;
    EXPECT_EQ(server.Wait(120.0), 0) << server.Output();
    const tFramePacingSeen pacing = FrameReadPacing(server.Log());
    ASSERT_TRUE(pacing.m_found) << server.Log();
    std::cout << "idle dedicated server: " << share * 100.0 << " % of a core over " << wall
              << " s; pacing over " << pacing.m_periods << " periods: mean " << pacing.m_mean
              << " ms, median " << pacing.m_median << " ms, p99 " << pacing.m_p99 << " ms, max "
              << pacing.m_max << " ms\n";
    ::testing::Test::RecordProperty("idle_cpu_percent", std::to_string(share * 100.0));
    ::testing::Test::RecordProperty("pacing_mean_ms", std::to_string(pacing.m_mean));
    ::testing::Test::RecordProperty("pacing_p99_ms", std::to_string(pacing.m_p99));
    // It used to spin whole periods away: a full core.
    EXPECT_LT(share, 0.25);
    EXPECT_GE(pacing.m_periods, 500u);
    // Never early, and the usual frame within half a millisecond of the period (the median, to
    // the histogram's 50 us). A machine busy with other work wakes the server late now and then:
    // measured here under a load of 24 on 8 cores, mean 11.1 to 11.6 ms and p99 30 to 38 ms (a
    // sanitizer build: mean 12.5, p99 45; the release server at real-time priority on that
    // machine: mean 10.1, p99 12.9), so the mean and the tail are held to bounds such a machine
    // keeps, and the median to the period.
    EXPECT_GE(pacing.m_mean, 9.99);
    EXPECT_LE(pacing.m_median, 10.5);
    EXPECT_LE(pacing.m_mean, 16.0);
    EXPECT_LT(pacing.m_p99, 120.0);
}

// A dedicated server as a service runs it: no DISPLAY and no driver named, so the program takes
// SDL's dummy driver itself; no intro movie holds its port (the demo data has the movies), no GL
// context is made and no image presented, while a player joined from a second program plays on
// it for over a thousand of its frames.
TEST(ServerFrame, ADedicatedServerWithoutADisplayServesAGameAndShowsNothing)
{
    zrtest::GamePortLock port;
    zrtest::TempDir dir;
    ASSERT_FALSE(FrameUdpPortOpen(7778));
    const auto started = FrameClock::now();
    zrtest::cGameChild server(dir.File("server"), FrameArguments("-dedicated -map demo"),
                              "-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER");
    double opened = -1.0;
    while (opened < 0.0 && FrameSince(started) < 120.0)
    {
        if (FrameUdpPortOpen(7778))
            opened = FrameSince(started);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GE(opened, 0.0) << server.Output();
    std::cout << "the dedicated server's port opened " << opened << " s after its start\n";
    ::testing::Test::RecordProperty("port_open_seconds", std::to_string(opened));
    // Measured at 1.3 s on this machine under load (a release build); the bound holds for a
    // sanitizer build while other tests load the machine.
    EXPECT_LT(opened, 20.0);
    ASSERT_TRUE(server.WaitForLog("Entering main loop", 60.0)) << server.Output();

    zrtest::cGameChild player(dir.File("player"), FrameArguments("-nointro -join 127.0.0.1"));
    ASSERT_TRUE(player.WaitFor("player spawned: entity ", 120.0)) << player.Output();
    // A stretch of play: at 100 frames a second, over a thousand server frames.
    std::this_thread::sleep_for(std::chrono::seconds(12));
    EXPECT_EQ(player.Output().find("CLIENT ERROR"), std::string::npos) << player.Output();
    server.Signal(SIGTERM);
    EXPECT_TRUE(player.WaitFor("CLIENT ERROR: 'Disconnected'", 20.0)) << player.Output();
    EXPECT_EQ(server.Wait(30.0), 0) << server.Output();
    EXPECT_EQ(player.Stop(SIGTERM, 30.0), 1) << player.Output();

    const std::string log = server.Log();
    EXPECT_NE(log.find("Video driver 'dummy'"), std::string::npos) << log;
    EXPECT_NE(log.find("a dedicated server plays no intro movies"), std::string::npos) << log;
    EXPECT_EQ(log.find("play movie"), std::string::npos) << log;
    EXPECT_NE(log.find("1 client(s) on the server"), std::string::npos) << log;
    EXPECT_GE(FrameNumberAfter(log, "The game loop ran "), 1000) << log;
    EXPECT_NE(log.find("Presented 0 image(s), 0 GL context(s) made"), std::string::npos) << log;
    // The player's program, for contrast, presents what it draws.
    EXPECT_GT(FrameNumberAfter(player.Log(), "Presented "), 0) << player.Log();
    for (const zrtest::cGameChild* game : {&server, &player})
    {
        EXPECT_EQ(game->Output().find("ERROR: AddressSanitizer"), std::string::npos);
        EXPECT_EQ(game->Output().find("runtime error"), std::string::npos);
    }
}

// A window that loses the focus to another one (the display's focus event, through the scripted
// input) keeps a network game going: at the frame limit, its input let go, so that a guest is
// not dropped by the server's time-out for silence and a host's game does not freeze for its
// guest (each end's time-out is 8 s here, 20 s by default, room for a loaded machine's level
// load; the focus stays away for 1,500 frames or more, at least 15 s). Then the focus comes back and both still play.
TEST(ServerFrame, ANetworkGameGoesOnWhileAWindowHasLostTheFocus)
{
    const struct
    {
        const char* m_who;
        bool m_host; // whose window loses the focus
        int m_lost, m_gained;
    } cases[] = {{"guest", false, 400, 2000}, {"host", true, 2000, 3500}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_who);
        zrtest::GamePortLock port;
        zrtest::TempDir dir;
        const std::string script = dir.File("focus.txt");
        zrtest::WriteFileText(script, std::to_string(c.m_lost) + " focus lost\n" +
                                          std::to_string(c.m_gained) + " focus gained\n");
        const std::string scripted = " -inputscript '" + script + "'";
        zrtest::cGameChild host(dir.File("host"),
                                FrameArguments("-nointro -timeout 8 -map demo" +
                                               std::string(c.m_host ? scripted : "")));
        ASSERT_TRUE(host.WaitForLog("Entering main loop", 120.0)) << host.Output();
        zrtest::cGameChild guest(dir.File("guest"),
                                 FrameArguments("-nointro -timeout 8 -join 127.0.0.1" +
                                                std::string(c.m_host ? "" : scripted)));
        ASSERT_TRUE(guest.WaitFor("player spawned: entity ", 120.0)) << guest.Output();
        const auto spawned = FrameClock::now();
        zrtest::cGameChild& unfocused = c.m_host ? host : guest;
        ASSERT_TRUE(unfocused.WaitForLog("Application loses focus", 120.0)) << unfocused.Log();
        const auto lost = std::max(spawned, FrameClock::now());
        // Frames go on without the focus: the script reaches the frame that gives it back (the
        // start's own focus line comes before the loss).
        const auto regained = [&]
        {
            const std::string log = unfocused.Log();
            const size_t at = log.find("Application loses focus");
            return at != std::string::npos &&
                   log.find("Application received focus", at) != std::string::npos;
        };
        while (!regained() && FrameSince(lost) < 120.0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(regained()) << unfocused.Log();
        const double away = FrameSince(lost);
        std::cout << c.m_who << "'s window was without focus for " << away << " s of the game\n";
        // Longer than a silent peer's time-out.
        EXPECT_GT(away, 8.0);
        // Both still play: a few more frames, then neither was dropped nor lost the other.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        for (const zrtest::cGameChild* game : {&host, &guest})
        {
            const std::string out = game->Output();
            EXPECT_EQ(out.find("CLIENT ERROR"), std::string::npos) << out;
            EXPECT_EQ(out.find("dropped: silent for"), std::string::npos) << out;
            EXPECT_EQ(out.find("has been silent for"), std::string::npos) << out;
            EXPECT_EQ(out.find("ERROR: AddressSanitizer"), std::string::npos) << out;
            EXPECT_EQ(out.find("runtime error"), std::string::npos) << out;
        }
        // The host's own player and the guest, still on its server.
        const std::string hostLog = host.Log();
        const size_t last = hostLog.rfind(" client(s) on the server");
        ASSERT_NE(last, std::string::npos) << hostLog;
        ASSERT_GE(last, 2u);
        EXPECT_EQ(hostLog.substr(last - 2, 2), " 2") << hostLog;
        EXPECT_EQ(host.Stop(SIGTERM, 30.0), 0) << host.Output();
        guest.Stop(SIGTERM, 30.0);
    }
}
