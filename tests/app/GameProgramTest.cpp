// The game program hosting, serving and joining games, run as children in scratch folders on
// the demo data: bad command lines end cleanly with their log line, a dedicated server runs
// without a display until SIGTERM, and a second program joins it over UDP on 127.0.0.1.
// Every run here may listen on or join the game port (UDP 7778): they take a lock on it, so that
// runs of this program started side by side never meet on the port.
#include "support/TestSupport.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
std::string Environment(const zrtest::TempDir& dir, const std::string& name)
{
    return "ZR_INSTANCE_LOCK='" + dir.File(name) + "' XDG_DATA_HOME='" + dir.File(name + "/user") +
           "' ZR_REGISTRY_FILE='" + dir.File(name + "/registry.ini") + "' ";
}

std::string GameCommand(const std::string& arguments)
{
    return std::string("'") + ZR_GAME_PROGRAM + "' +path '" + ZR_DEMO_DATA + "' " + arguments;
}

struct tGameRun
{
    int m_status;
    std::string m_out;
};

// One run to its end in the folder "name" of the scratch folder.
tGameRun RunGame(const zrtest::TempDir& dir, const std::string& name, const std::string& arguments)
{
    std::filesystem::create_directories(dir.File(name));
    tGameRun run;
    run.m_status = zrtest::RunCommand("cd '" + dir.File(name) + "' && " + Environment(dir, name) +
                                          GameCommand(arguments) + " 2>&1",
                                      &run.m_out);
    return run;
}

// A run in the background: its process id; its output goes to "out.txt" of its folder.
class cGameProcess
{
public:
    cGameProcess(const zrtest::TempDir& dir, const std::string& name, const std::string& arguments,
                 const std::string& environment = "")
        : m_folder(dir.File(name))
    {
        std::filesystem::create_directories(m_folder);
        const std::string command = "cd '" + m_folder + "' && exec env " + environment + " " +
                                    Environment(dir, name) + GameCommand(arguments) +
                                    " > out.txt 2>&1";
        m_pid = fork();
        if (m_pid == 0)
        {
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~cGameProcess()
    {
        if (m_pid > 0 && !m_done)
        {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    std::string Log() const { return zrtest::ReadFileText(m_folder + "/debug.log"); }
    std::string Out() const { return zrtest::ReadFileText(m_folder + "/out.txt"); }
    const std::string& Folder() const { return m_folder; }
    // Waits up to the time for the text in the log; false when it did not come.
    bool WaitForLog(const std::string& text, double seconds) const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end)
        {
            if (Log().find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // Sends the signal and waits up to the time for the end: the exit status, -1 when it did not
    // end in time, -2 when a signal ended it.
    int Stop(int signal, double seconds, double* took = nullptr)
    {
        const auto start = std::chrono::steady_clock::now();
        kill(m_pid, signal);
        for (;;)
        {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid)
            {
                m_done = true;
                if (took)
                    *took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                                .count();
                return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
            }
            if (std::chrono::steady_clock::now() - start > std::chrono::duration<double>(seconds))
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

private:
    std::string m_folder;
    pid_t m_pid = -1;
    bool m_done = false;
};

// The share of black pixels of a TGA screenshot (32 bits, uncompressed), with its size.
double BlackShare(const std::string& path, int* width, int* height)
{
    const std::string bytes = zrtest::ReadFileText(path);
    if (bytes.size() < 18)
        return 1.0;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(bytes.data());
    *width = b[12] | b[13] << 8;
    *height = b[14] | b[15] << 8;
    const size_t pixels = size_t(*width) * size_t(*height);
    if (b[2] != 2 || b[16] != 32 || bytes.size() != 18 + pixels * 4)
        return 1.0;
    size_t black = 0;
    for (size_t i = 0; i < pixels; ++i)
    {
        const uint8_t* p = b + 18 + i * 4;
        black += p[0] < 8 && p[1] < 8 && p[2] < 8;
    }
    return double(black) / double(pixels);
}

// Whether the program hosts games: a start without "-map" or "-join" then ends where the front
// end would open. Until the program installs its game, it runs its level view instead.
bool ProgramHostsGames()
{
    static int s_hosts = -1;
    if (s_hosts < 0)
    {
        zrtest::TempDir dir;
        const tGameRun run = RunGame(dir, "probe", "-nointro -frames 1");
        s_hosts = run.m_out.find("no front-end menu in this build") != std::string::npos ? 1 : 0;
    }
    return s_hosts == 1;
}

constexpr const char* kNotHosting = "the program runs its level view, not the game, so far";

std::string FindShot(const std::string& folder)
{
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().extension() == ".tga")
            return e.path().string();
    return "";
}

// Bad command lines: each ends by itself, with its lines in the log and the status it names.
struct tBadRun
{
    std::string m_arguments;
    int m_status;
    std::vector<const char*> m_lines;
};

void CheckBadRuns(const std::vector<tBadRun>& runs)
{
    zrtest::GamePortLock port;
    if (!ProgramHostsGames())
    {
        GTEST_SKIP() << kNotHosting;
    }
    zrtest::TempDir dir;
    int n = 0;
    for (const tBadRun& c : runs)
    {
        SCOPED_TRACE(c.m_arguments.substr(0, 60));
        const tGameRun run = RunGame(dir, "run" + std::to_string(n++), c.m_arguments);
        EXPECT_EQ(run.m_status, c.m_status) << run.m_out;
        for (const char* line : c.m_lines)
            EXPECT_NE(run.m_out.find(line), std::string::npos) << line << "\n" << run.m_out;
        EXPECT_EQ(run.m_out.find("ERROR: AddressSanitizer"), std::string::npos) << run.m_out;
        EXPECT_NE(run.m_out.find("[SHUTDOWN] < Shutting Down"), std::string::npos) << run.m_out;
    }
}
} // namespace

TEST(GameProgram, BadLimitsAreRefusedAndTheServerGoesOn)
{
    CheckBadRuns({{"-dedicated -maxfps abc -maxplayers -4 -map demo -frames 3",
                   0,
                   {"-maxfps 'abc' refused: the limit stays 100",
                    "-maxplayers '-4' is not within 1 to 32: 16 players"}}});
}

TEST(GameProgram, AnUnknownOrOverlongLevelEndsWithTheServersError)
{
    CheckBadRuns({{"-nointro -map nosuchlevel", 1, {"ERROR : SERVER ERROR: '"}},
                  {"-nointro -map " + std::string(2000, 'A'), 1, {"ERROR : SERVER ERROR: '"}}});
}

TEST(GameProgram, JoiningAClosedPortEndsWithTheClientsError)
{
    CheckBadRuns({{"-nointro -join 127.0.0.1", 1, {"ERROR : CLIENT ERROR: 'Connect Failed'"}}});
}

// A dedicated server without a display: it listens, runs its frames, takes a player who joins
// from a second program over UDP and shows the level to it, logs the player lost when that
// program dies, goes on, and ends with status 0 on SIGTERM.
TEST(GameProgram, ADedicatedServerTakesAJoiningProgramAndEndsOnSigterm)
{
    zrtest::GamePortLock port;
    if (!ProgramHostsGames())
    {
        GTEST_SKIP() << kNotHosting;
    }
    zrtest::TempDir dir;
    cGameProcess server(dir, "server", "-dedicated -map demo", "-u DISPLAY -u SDL_VIDEODRIVER");
    ASSERT_TRUE(server.WaitForLog("Entering main loop", 60.0)) << server.Out();
    {
        cGameProcess client(dir, "client", "-nointro -join 127.0.0.1 -snapshot");
        ASSERT_TRUE(server.WaitForLog("1 client(s) on the server", 60.0)) << server.Log();
        ASSERT_TRUE(client.WaitForLog("player spawned: entity ", 60.0)) << client.Out();
        // The first frame the game shows is the level seen from the player's eyes.
        std::string shot;
        for (int i = 0; i < 200 && shot.empty(); ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            shot = FindShot(client.Folder());
        }
        ASSERT_FALSE(shot.empty());
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        int w = 0, h = 0;
        EXPECT_LT(BlackShare(shot, &w, &h), 0.05);
        EXPECT_EQ(w, 640);
        EXPECT_EQ(h, 480);
        EXPECT_EQ(client.Stop(SIGKILL, 10.0), -2);
    }
    // The lost player goes; the server runs on.
    EXPECT_TRUE(server.WaitForLog("0 client(s) on the server", 60.0)) << server.Log();
    double took = 0.0;
    EXPECT_EQ(server.Stop(SIGTERM, 10.0, &took), 0) << server.Out();
    EXPECT_LT(took, 2.0);
}
