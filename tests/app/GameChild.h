#pragma once
// The game program run as a child of a test: in its own scratch folder (its instance lock, user
// data and registry there, so runs side by side never share them), its standard output and error
// in "out.txt" of that folder, and the Print Screen shots it writes read back.
// Needs ZR_GAME_PROGRAM (the built program) from the test executable's build.
#include "support/TestSupport.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zrtest
{
class cGameChild
{
public:
    // Runs the program with the arguments. The environment text goes to env first (its options,
    // such as "-u DISPLAY", then assignments). The program's working folder is the child's
    // folder unless another is given. Its standard input is empty, or with `typed` what Type
    // writes until EndTyping.
    cGameChild(const std::string& folder, const std::string& arguments,
               const std::string& environment = "", const std::string& workFolder = "",
               bool typed = false)
        : m_folder(folder)
    {
        std::filesystem::create_directories(m_folder);
        const std::string command =
            "cd '" + (workFolder.empty() ? m_folder : workFolder) + "' && exec env " + environment +
            " ZR_INSTANCE_LOCK='" + m_folder + "' XDG_DATA_HOME='" + m_folder +
            "/user' ZR_REGISTRY_FILE='" + m_folder + "/registry.ini' '" + ZR_GAME_PROGRAM + "' " +
            arguments + " > '" + m_folder + "/out.txt' 2>&1";
        // Close-on-exec, so that no other child holds the typing's end open past EndTyping.
        int typing[2] = {-1, -1};
        if (typed && pipe2(typing, O_CLOEXEC) != 0)
            typing[0] = typing[1] = -1;
        m_pid = fork();
        if (m_pid == 0)
        {
            const int input = typing[0] >= 0 ? typing[0] : open("/dev/null", O_RDONLY);
            if (input >= 0)
                dup2(input, STDIN_FILENO);
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        if (typing[0] >= 0)
            close(typing[0]);
        m_typing = typing[1];
    }
    ~cGameChild()
    {
        EndTyping();
        if (m_pid > 0 && !m_done)
        {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    cGameChild(const cGameChild&) = delete;
    cGameChild& operator=(const cGameChild&) = delete;

    const std::string& Folder() const { return m_folder; }
    // The program's process (the shell that started it became the program).
    pid_t Pid() const { return m_pid; }
    std::string Output() const { return ReadFileText(m_folder + "/out.txt"); }
    // The log file the program writes in its working folder.
    std::string Log() const { return ReadFileText(m_folder + "/debug.log"); }

    // True once the output (or the log) holds the text; false when the time ran out or the
    // program ended without it.
    bool WaitFor(const std::string& text, double seconds, bool inLog = false)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        auto has = [&] { return (inLog ? Log() : Output()).find(text) != std::string::npos; };
        while (std::chrono::steady_clock::now() < end)
        {
            if (has())
                return true;
            if (Reap(false))
                return has();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    bool WaitForLog(const std::string& text, double seconds)
    {
        return WaitFor(text, seconds, true);
    }

    void Signal(int signal) { kill(m_pid, signal); }

    // Writes the text to the program's standard input; false when it could not take it all
    // (not started with `typed`, typing ended, or the program gone).
    bool Type(const std::string& text)
    {
        // A program that ended would otherwise end the test with SIGPIPE.
        signal(SIGPIPE, SIG_IGN);
        size_t done = 0;
        while (m_typing >= 0 && done < text.size())
        {
            const ssize_t n = write(m_typing, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += size_t(n);
        }
        return m_typing >= 0;
    }
    // Closes the program's standard input: it reads its end.
    void EndTyping()
    {
        if (m_typing >= 0)
            close(m_typing);
        m_typing = -1;
    }

    // The exit status once the program ended within the time, 128 + the signal when a signal
    // ended it; -1 when it did not end (it is killed then).
    int Wait(double seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!Reap(false) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!m_done)
        {
            kill(m_pid, SIGKILL);
            Reap(true);
            return -1;
        }
        return m_status;
    }

    // The signal, then Wait.
    int Stop(int signal, double seconds)
    {
        Signal(signal);
        return Wait(seconds);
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

    std::string m_folder;
    pid_t m_pid = -1;
    int m_typing = -1;
    bool m_done = false;
    int m_status = -1;
};

// A screenshot: its size and its pixels, B, G, R, A from the top row down.
struct tShot
{
    int m_width = 0, m_height = 0;
    std::vector<uint8_t> m_bgra;

    const uint8_t* At(int x, int y) const
    {
        return &m_bgra[(size_t(y) * size_t(m_width) + size_t(x)) * 4];
    }
};

// An uncompressed 32-bit TGA, as the game writes its shots; empty when it is not one.
inline tShot ReadShot(const std::string& path)
{
    const std::string file = ReadFileText(path);
    tShot shot;
    if (file.size() < 18 || file[2] != 2 || uint8_t(file[16]) != 32)
        return shot;
    const int width = uint8_t(file[12]) | uint8_t(file[13]) << 8;
    const int height = uint8_t(file[14]) | uint8_t(file[15]) << 8;
    const size_t start = 18 + uint8_t(file[0]);
    const size_t row = size_t(width) * 4;
    if (file.size() < start + row * size_t(height))
        return shot;
    shot.m_width = width;
    shot.m_height = height;
    shot.m_bgra.resize(row * size_t(height));
    // Rows go bottom up unless the descriptor's bit 5 says top down.
    const bool topDown = (uint8_t(file[17]) & 0x20) != 0;
    for (int y = 0; y < height; ++y)
    {
        const size_t from = start + row * size_t(topDown ? y : height - 1 - y);
        std::copy(file.begin() + long(from), file.begin() + long(from + row),
                  shot.m_bgra.begin() + long(row * size_t(y)));
    }
    return shot;
}

// The screenshots under a folder, oldest first (their names are the time they were taken).
inline std::vector<std::string> Shots(const std::string& folder)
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

// Whether two pixels differ by more than a little in some colour channel.
inline bool PixelChanged(const uint8_t* a, const uint8_t* b)
{
    int most = 0;
    for (int c = 0; c < 3; ++c)
        most = std::max(most, std::abs(int(a[c]) - int(b[c])));
    return most > 24;
}

// The share of pixels of the rectangle [x0, x1) x [y0, y1) whose colour differs by more than a
// little between two shots (all of them for shots of different sizes); the whole shot by default.
inline double ChangedShare(const tShot& a, const tShot& b, int x0 = 0, int y0 = 0, int x1 = -1,
                           int y1 = -1)
{
    if (a.m_bgra.empty() || a.m_width != b.m_width || a.m_height != b.m_height)
        return 1.0;
    x1 = x1 < 0 ? a.m_width : std::min(x1, a.m_width);
    y1 = y1 < 0 ? a.m_height : std::min(y1, a.m_height);
    size_t changed = 0, all = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++all)
            changed += PixelChanged(a.At(x, y), b.At(x, y)) ? 1 : 0;
    return all ? double(changed) / double(all) : 0.0;
}

// Holds the keys (xdotool key names, space-separated, may be empty) down on the X display and
// presses Print Screen until the program wrote the given number of shots more into the folder,
// one a press, then lets the keys go. A key the game reads through its action table acts a frame
// after the frame that first sees it down: with two shots, the second one shows what it did,
// however slowly the program draws. False when a shot did not come within the time.
inline bool ShotsWithKeys(const std::string& display, const std::string& folder,
                          const std::string& keys, int count, double seconds)
{
    const std::string xdotool = "DISPLAY=" + display + " xdotool";
    if (!keys.empty())
        RunCommand(xdotool + " keydown " + keys);
    bool taken = true;
    for (int i = 0; i < count && taken; ++i)
    {
        const size_t before = Shots(folder).size();
        RunCommand(xdotool + " keydown Print");
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        taken = false;
        while (!taken && std::chrono::steady_clock::now() < end)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            taken = Shots(folder).size() > before;
        }
        RunCommand(xdotool + " keyup Print");
        // A frame sees the key up before it goes down again.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    if (!keys.empty())
        RunCommand(xdotool + " keyup " + keys);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return taken;
}

// How many times a part stands in a text (a log's lines, say).
inline size_t CountOf(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Gives the focus of the X display to the program's window; false when there is none within
// half a minute (a loaded machine's program may log its menu before its window is named).
inline bool FocusGameWindow(const std::string& display)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;)
    {
        std::string ids;
        if (RunCommand("DISPLAY=" + display + " xdotool search --name 'Ostrand'", &ids) == 0)
        {
            const std::string id = ids.substr(0, ids.find('\n'));
            if (!id.empty() &&
                RunCommand("DISPLAY=" + display + " xdotool windowfocus --sync " + id) == 0)
                return true;
        }
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
}
} // namespace zrtest
