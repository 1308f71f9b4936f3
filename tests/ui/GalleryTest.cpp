// The gallery under Xvfb, driven with xdotool as a person would: clicks, typing with Shift, Enter
// and Escape, the wheel over the viewer, a list click, dragging the scroll bar's thumb and a
// movable dialog; checked through the commands the gallery prints. It takes about 20 seconds of
// real time, so it runs only when ZR_UI_XVFB_TEST is set (and Xvfb, xdotool and the gallery are
// there).
#include "support/TestSupport.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
bool Have(const char* program)
{
    return zrtest::RunCommand(std::string("command -v ") + program + " >/dev/null 2>&1") == 0;
}

class cXvfb
{
public:
    cXvfb()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0)
        {
            dup2(fds[1], 3);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "800x600x24", "-nolisten",
                   "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        char buffer[16] = {};
        const ssize_t n = read(fds[0], buffer, sizeof buffer - 1);
        close(fds[0]);
        if (n > 0)
            m_display =
                ":" + std::string(buffer, size_t(n)).substr(0, std::string(buffer).find('\n'));
    }
    ~cXvfb()
    {
        if (m_pid > 0)
        {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    std::string m_display;
    pid_t m_pid = -1;
};
} // namespace

TEST(Gallery, DrivenWithXdotoolUnderXvfb)
{
#ifndef ZR_UI_GALLERY
    GTEST_SKIP() << "no gallery";
#else
    if (!getenv("ZR_UI_XVFB_TEST"))
        GTEST_SKIP() << "set ZR_UI_XVFB_TEST to drive the gallery under Xvfb";
    if (!Have("Xvfb") || !Have("xdotool"))
        GTEST_SKIP() << "Xvfb or xdotool missing";
    cXvfb x;
    ASSERT_FALSE(x.m_display.empty());
    // The server answers before the gallery starts.
    bool answers = false;
    for (int i = 0; i < 50 && !answers; ++i)
    {
        answers = zrtest::RunCommand("DISPLAY=" + x.m_display +
                                     " xdotool getdisplaygeometry >/dev/null 2>&1") == 0;
        if (!answers)
            usleep(100000);
    }
    ASSERT_TRUE(answers) << x.m_display;
    zrtest::TempDir dir;
    const std::string log = dir.File("gallery.txt");
    const std::string env =
        "DISPLAY=" + x.m_display + " SDL_VIDEODRIVER=x11 ALSOFT_DRIVERS=null ZR_MSGBOX=auto ";
    const std::string start = "cd " + dir.Path() + " && " + env + "timeout 60 " + ZR_UI_GALLERY +
                              " > " + log + " 2>&1 & echo $!";
    std::string pid;
    ASSERT_EQ(zrtest::RunCommand(start, &pid), 0);
    while (!pid.empty() && (pid.back() == '\n' || pid.back() == '\r'))
        pid.pop_back();
    // The window, then the script of a person's actions.
    const std::string xdo = "DISPLAY=" + x.m_display + " xdotool ";
    std::string window;
    for (int i = 0; i < 100 && window.empty(); ++i)
    {
        zrtest::RunCommand(xdo + "search --name 'ui gallery' 2>/dev/null | head -1", &window);
        if (window.empty())
            usleep(100000);
    }
    ASSERT_FALSE(window.empty()) << x.m_display << "\n" << zrtest::ReadFileText(log);
    while (!window.empty() && (window.back() == '\n' || window.back() == '\r'))
        window.pop_back();
    const std::string script = "set -e\nexport DISPLAY=" + x.m_display + "\nW=" + window + R"(
xdotool windowfocus $W; sleep 1
m() { xdotool mousemove --window $W $1 $2; sleep 0.3; }
m 20 20; m 60 80; xdotool click 1; sleep 0.4
m 60 200; xdotool click 1; sleep 0.3
xdotool key --delay 120 End BackSpace BackSpace BackSpace BackSpace
xdotool type --delay 120 x; xdotool key --delay 120 shift+y; sleep 0.2; xdotool key Return; sleep 0.4
xdotool key Escape; sleep 0.4
m 400 190; xdotool click 1; sleep 0.4
m 400 80; xdotool click 5; sleep 0.4
m 280 140; xdotool mousedown 1; sleep 0.3; m 280 170; m 280 200; xdotool mouseup 1; sleep 0.4
m 500 450; xdotool key F2; sleep 0.4
m 625 200; xdotool mousedown 1; sleep 0.3; m 610 210; m 600 220; xdotool mouseup 1; sleep 0.5
xdotool key F2; sleep 0.3
)";
    // Bravo; the line edited with Shift and committed with Enter; Alpha's Escape; a list row; the
    // wheel on the viewer; the bar's thumb; the second dialog made movable and dragged.
    zrtest::WriteFileText(dir.File("drive.sh"), script);
    EXPECT_EQ(zrtest::RunCommand("bash " + dir.File("drive.sh")), 0);
    zrtest::RunCommand("kill -TERM " + pid);
    for (int i = 0; i < 100 && zrtest::RunCommand("kill -0 " + pid + " 2>/dev/null") == 0; ++i)
        usleep(100000);
    const std::string out = zrtest::ReadFileText(log);
    for (const char* line :
         {"command 8 Alpha\ncommand 101 Alpha\ncommand 9 Alpha\n", "command 202 Alpha\n",
          "command 201 Alpha\n", "command 301 Lima\ncommand 11 Lima\ncommand 301 Lima\n",
          "command 7 viewer\n", "command 3 bar\n", "lima stays on top 1\n", "lima at 295 30\n",
          "golf text 'xY'\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
#endif
}
