#pragma once
// Tests under a real X server: a private Xvfb, and the few Xlib calls a test makes to play the
// window manager (another window takes the focus, a close request arrives as WM_DELETE_WINDOW).
// Xlib is found at run time, so the tests do not link X; without the headers, the library,
// Xvfb or xdotool the tests that need them skip.

// Xlib's macros (None, Status, Bool, ...) must come after GoogleTest, which uses the names.
#include <gtest/gtest.h>

#if __has_include(<X11/Xlib.h>)
#define ZR_HAVE_XLIB 1
#include "support/TestSupport.h"

#include <X11/Xlib.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <type_traits>
#include <unistd.h>

namespace zrtest
{
struct tXlib
{
    void* m_library = nullptr;
    Display* (*OpenDisplay)(const char*) = nullptr;
    int (*CloseDisplay)(Display*) = nullptr;
    Atom (*InternAtom)(Display*, const char*, Bool) = nullptr;
    Status (*SendEvent)(Display*, Window, Bool, long, XEvent*) = nullptr;
    int (*Flush)(Display*) = nullptr;
    Window (*RootWindowOf)(Display*) = nullptr;
    Window (*CreateSimpleWindow)(Display*, Window, int, int, unsigned, unsigned, unsigned,
                                 unsigned long, unsigned long) = nullptr;
    int (*MapWindow)(Display*, Window) = nullptr;
    int (*SetInputFocus)(Display*, Window, int, Time) = nullptr;
    int (*Sync)(Display*, Bool) = nullptr;

    bool Load()
    {
        m_library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!m_library)
            return false;
        auto get = [this](auto& f, const char* name)
        {
            f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(dlsym(m_library, name));
            return f != nullptr;
        };
        return get(OpenDisplay, "XOpenDisplay") && get(CloseDisplay, "XCloseDisplay") &&
               get(InternAtom, "XInternAtom") && get(SendEvent, "XSendEvent") &&
               get(Flush, "XFlush") && get(RootWindowOf, "XDefaultRootWindow") &&
               get(CreateSimpleWindow, "XCreateSimpleWindow") && get(MapWindow, "XMapWindow") &&
               get(SetInputFocus, "XSetInputFocus") && get(Sync, "XSync");
    }

    // Sends the window manager's close request (WM_PROTOCOLS with WM_DELETE_WINDOW) to a window.
    void RequestClose(Display* d, Window window) const
    {
        XEvent close{};
        close.xclient.type = ClientMessage;
        close.xclient.window = window;
        close.xclient.message_type = InternAtom(d, "WM_PROTOCOLS", False);
        close.xclient.format = 32;
        close.xclient.data.l[0] = long(InternAtom(d, "WM_DELETE_WINDOW", False));
        close.xclient.data.l[1] = CurrentTime;
        SendEvent(d, window, False, NoEventMask, &close);
        Flush(d);
    }
};

inline bool InPath(const char* program)
{
    return RunCommand(std::string("command -v ") + program + " >/dev/null 2>&1") == 0;
}

// A private Xvfb for the life of the object; Display() is "" when it did not start, and the
// reason is printed. On a loaded machine the server's start (it compiles its keyboard map with a
// program of its own) takes many seconds, so it is waited for up to a deadline, not a moment; a
// server that ended before it told its display (another took the display it chose) is started
// once more.
class cXvfb
{
public:
    cXvfb()
    {
        std::string why;
        for (int attempt = 0; attempt < 4 && m_display.empty(); ++attempt)
            why = Start();
        if (m_display.empty())
            fprintf(stderr, "Xvfb did not start: %s\n", why.c_str());
    }
    ~cXvfb() { End(); }
    cXvfb(const cXvfb&) = delete;
    cXvfb& operator=(const cXvfb&) = delete;

    const std::string& Display() const { return m_display; }

    // How long a start may take before it counts as failed.
    static constexpr int kStartSeconds = 120;

private:
    // Starts the server and reads its display number; "" on success, else why not.
    std::string Start()
    {
        // The display number is taken here, under a lock file of our own held for the server's
        // life: each program test runs in a network namespace of its own, where Xvfb's own
        // search finds display 0 free every time, and a second server of that number takes the
        // socket path a first one's clients outside its namespace connect through.
        const std::string display = TakeDisplayNumber();
        if (display.empty())
            return "no display number free";
        // The server tells its display number through a pipe, and its complaints go to a file.
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return "no pipe";
        char errors[] = "/tmp/zr-xvfb-XXXXXX";
        const int errorFd = mkstemp(errors);
        m_pid = fork();
        if (m_pid == 0)
        {
            // A test that crashes or is ended by its time-out leaves no server behind.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            dup2(fds[1], 3); // dup2 clears close-on-exec on the copy
            dup2(errorFd >= 0 ? errorFd : open("/dev/null", O_WRONLY), STDERR_FILENO);
            // No key repeats a held key: on a loaded machine xdotool's release of a typed key
            // can come later than the repeat delay, and the line typed then has doubled
            // characters ("hello     from"); a key a test holds down is one press.
            execlp("Xvfb", "Xvfb", display.c_str(), "-displayfd", "3", "-screen", "0",
                   "1024x768x24", "-nolisten",
                   "tcp", "-ardelay", "60000", "-arinterval", "60000",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        bool ended = false;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::seconds(kStartSeconds);
        while (m_pid > 0)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            pollfd p{fds[0], POLLIN, 0};
            if (left <= 0 || poll(&p, 1, int(left)) <= 0)
                break;
            char c;
            const ssize_t n = read(fds[0], &c, 1);
            if (n == 0)
            {
                ended = true; // the server went before it told its number
                break;
            }
            if (n < 0 || c == '\n')
                break;
            number += c;
        }
        close(fds[0]);
        std::string why;
        if (m_pid < 0)
            why = "could not fork";
        else if (!number.empty() && !ended)
            m_display = ":" + number;
        else
        {
            why = ended ? "the server ended at its start" : "no display number within " +
                                                              std::to_string(kStartSeconds) + " s";
            End();
        }
        if (errorFd >= 0)
        {
            if (m_display.empty())
            {
                const std::string text = ReadFileText(errors);
                why += text.empty() ? "" : ": " + text.substr(0, 2000);
            }
            close(errorFd);
            unlink(errors);
        }
        return why;
    }
    // ":N" for the first number from 40 up whose lock file this process could lock, or "".
    std::string TakeDisplayNumber()
    {
        for (int n = m_nextNumber; n < 1000; ++n)
        {
            const std::string path = "/tmp/zr-xvfb-" + std::to_string(n) + ".lock";
            const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            if (fd < 0)
                continue;
            if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            {
                m_lockFd = fd;
                m_nextNumber = n + 1; // a number whose server would not start is not tried again
                return ":" + std::to_string(n);
            }
            close(fd);
        }
        return "";
    }
    void End()
    {
        if (m_pid > 0)
        {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        m_pid = -1;
        if (m_lockFd >= 0)
            close(m_lockFd);
        m_lockFd = -1;
    }

    int m_lockFd = -1;
    int m_nextNumber = 40;
    pid_t m_pid = -1;
    std::string m_display;
};

// The environment a game program is started with to draw on the server's display. The X client
// libraries keep a few blocks to the end; not the game's to report.
inline std::string GameOnDisplay(const cXvfb& server)
{
    const char* asan = getenv("ASAN_OPTIONS");
    return "DISPLAY=" + server.Display() + " SDL_VIDEODRIVER=x11 ASAN_OPTIONS='" +
           std::string(asan ? asan : "") + ":detect_leaks=0'";
}
} // namespace zrtest
#endif
