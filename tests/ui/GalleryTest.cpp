// The gallery under Xvfb, driven with xdotool as a person would: clicks, typing with Shift, Enter
// and Escape, the wheel over the viewer, a list click, dragging the scroll bar's thumb and a
// movable dialog; then the controls: the combo opened, scrolled, picked from, refilled and closed
// by a click outside, a portrait dragged onto a slot and onto a slot of another kind, tabbing
// with a line being edited in a tab page, the wheel over a panel and typing into the signed
// entry. Checked through the commands and values the gallery prints and through shots of the
// screen taken between the actions (xwd dumps). Each takes about 20 seconds
// of real time, so they run only when ZR_UI_XVFB_TEST is set, as the test command
// (scripts/test.sh) sets it; then a missing Xvfb, xdotool or xwd fails them. Each starts its own
// Xvfb on a free display and ends it, even when the test process dies.
#include "TexMaker.h"
#include "support/TestSupport.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <sys/prctl.h>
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
            // A test that crashes or is killed by its time-out leaves no server behind.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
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

// A shot of the screen: RGB rows from the top.
struct tShot
{
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    uint32_t At(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return 0;
        const uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
};

// A window dump as xwd writes it (a header of big-endian 32-bit fields, the window's name, the
// colour table, then rows of pixels); true-colour pixels of 24 or 32 bits, else an empty shot.
// Rows may be padded beyond their pixels.
tShot ReadXwd(const std::string& bytes)
{
    auto field = [&](size_t i) -> uint32_t
    {
        if (i * 4 + 4 > bytes.size())
            return 0;
        const auto* p = reinterpret_cast<const uint8_t*>(bytes.data()) + i * 4;
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    };
    const uint32_t headerSize = field(0), version = field(1), format = field(2);
    const uint32_t width = field(4), height = field(5), byteOrder = field(7);
    const uint32_t bitsPerPixel = field(11), bytesPerLine = field(12);
    const uint32_t masks[3] = {field(14), field(15), field(16)};
    const uint32_t colours = field(19);
    if (version != 7 || format != 2 || (bitsPerPixel != 24 && bitsPerPixel != 32) || width == 0 ||
        width > 8192 || height == 0 || height > 8192 || bytesPerLine < width * (bitsPerPixel / 8))
        return tShot();
    const uint32_t step = bitsPerPixel / 8;
    const size_t start = size_t(headerSize) + size_t(colours) * 12;
    if (start + size_t(bytesPerLine) * height > bytes.size())
        return tShot();
    tShot shot;
    shot.width = int(width);
    shot.height = int(height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
        {
            const auto* p = reinterpret_cast<const uint8_t*>(bytes.data()) + start +
                            y * bytesPerLine + x * step;
            uint32_t v = 0;
            for (uint32_t k = 0; k < step; ++k)
                v |= uint32_t(p[byteOrder ? k : step - 1 - k]) << (8 * (step - 1 - k));
            for (uint32_t mask : masks)
            {
                const int shift = mask ? __builtin_ctz(mask) : 0;
                shot.rgb.push_back(uint8_t((v & mask) >> shift));
            }
        }
    return shot;
}

#ifdef ZR_UI_GALLERY
// Starts the gallery with its arguments under a private Xvfb, runs the actions (a bash script
// with W the window, m X Y a pointer move and shot NAME a shot of the screen) and answers what
// the gallery printed; the shots by name into `shots`.
std::string Drive(const std::string& arguments, const std::string& actions,
                  std::map<std::string, tShot>* shots = nullptr)
{
    // The server answers before the gallery starts. A server started right after another one
    // ended may take a display number whose socket is not free yet: then another is started.
    std::unique_ptr<cXvfb> server;
    bool answers = false;
    for (int attempt = 0; attempt < 3 && !answers; ++attempt)
    {
        server = std::make_unique<cXvfb>();
        for (int i = 0; i < 50 && !answers && !server->m_display.empty(); ++i)
        {
            answers = zrtest::RunCommand("DISPLAY=" + server->m_display +
                                         " xdotool getdisplaygeometry >/dev/null 2>&1") == 0;
            if (!answers)
                usleep(100000);
        }
    }
    EXPECT_TRUE(answers) << server->m_display;
    if (!answers)
        return "";
    const cXvfb& x = *server;
    zrtest::TempDir dir;
    const std::string log = dir.File("gallery.txt");
    const std::string env =
        "DISPLAY=" + x.m_display + " SDL_VIDEODRIVER=x11 ALSOFT_DRIVERS=null ZR_MSGBOX=auto ";
    const std::string start = "cd " + dir.Path() + " && " + env + "timeout 60 " + ZR_UI_GALLERY +
                              " " + arguments + " > " + log + " 2>&1 & echo $!";
    std::string pid;
    EXPECT_EQ(zrtest::RunCommand(start, &pid), 0);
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
    EXPECT_FALSE(window.empty()) << x.m_display << "\n" << zrtest::ReadFileText(log);
    while (!window.empty() && (window.back() == '\n' || window.back() == '\r'))
        window.pop_back();
    if (!window.empty())
    {
        const std::string script = "set -e\nexport DISPLAY=" + x.m_display + "\nW=" + window +
                                   "\nxdotool windowfocus $W; sleep 1\n"
                                   "m() { xdotool mousemove --window $W $1 $2; sleep 0.3; }\n"
                                   "shot() { xwd -root -silent > \"" +
                                   dir.Path() + "/$1.xwd\"; }\n" + actions;
        zrtest::WriteFileText(dir.File("drive.sh"), script);
        EXPECT_EQ(zrtest::RunCommand("bash " + dir.File("drive.sh")), 0);
    }
    zrtest::RunCommand("kill -TERM " + pid);
    for (int i = 0; i < 100 && zrtest::RunCommand("kill -0 " + pid + " 2>/dev/null") == 0; ++i)
        usleep(100000);
    if (shots)
    {
        std::string names;
        zrtest::RunCommand("cd " + dir.Path() + " && ls *.xwd 2>/dev/null", &names);
        std::istringstream list(names);
        for (std::string name; list >> name;)
            (*shots)[name.substr(0, name.size() - 4)] =
                ReadXwd(zrtest::ReadFileText(dir.File(name)));
    }
    return zrtest::ReadFileText(log);
}
#endif

// Asked for and unable to run is a failure, not a skip: CI must not pass without real input.
bool Skip(std::string* why)
{
    if (!getenv("ZR_UI_XVFB_TEST"))
        *why = "set ZR_UI_XVFB_TEST to drive the gallery under Xvfb";
    else if (!Have("Xvfb") || !Have("xdotool") || !Have("xwd"))
        ADD_FAILURE() << "ZR_UI_XVFB_TEST is set but Xvfb, xdotool or xwd is missing "
                         "(scripts/deps.sh installs them)";
    return !why->empty() || ::testing::Test::HasFailure();
}
} // namespace

TEST(Gallery, DrivenWithXdotoolUnderXvfb)
{
#ifndef ZR_UI_GALLERY
    GTEST_SKIP() << "no gallery";
#else
    std::string why;
    if (Skip(&why))
        GTEST_SKIP() << why;
    // Bravo; the line edited with Shift and committed with Enter; Alpha's Escape; a list row; the
    // wheel on the viewer; the bar's thumb; the second dialog made movable and dragged.
    const std::string out = Drive("", R"(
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
)");
    for (const char* line :
         {"command 8 Alpha\ncommand 101 Alpha\ncommand 9 Alpha\n", "command 202 Alpha\n",
          "command 201 Alpha\n", "command 301 Lima\ncommand 11 Lima\ncommand 301 Lima\n",
          "command 7 viewer\n", "command 3 bar\n", "lima stays on top 1\n", "lima at 295 30\n",
          "golf text 'xY'\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
#endif
}

TEST(Gallery, ControlsDrivenWithXdotoolUnderXvfb)
{
#ifndef ZR_UI_GALLERY
    GTEST_SKIP() << "no gallery";
#else
    std::string why;
    if (Skip(&why))
        GTEST_SKIP() << why;
    // Romeo raised (a second click in case the first went to the window's focus); the tab
    // page's line clicked, typed into and left with Tab; a check box; a radio of the group; the
    // second tab and back; the combo opened, wheeled, picked from, refilled and closed by a click
    // outside; the wheel over the panel; a portrait dragged onto the first slot and onto the slot
    // of another kind; the signed entry.
    std::map<std::string, tShot> shots;
    const std::string out = Drive("-controls", R"(
m 250 430; xdotool click 1; sleep 0.8; xdotool click 1; sleep 0.8
m 80 172; xdotool click 1; sleep 0.5
xdotool key --delay 120 End; xdotool type --delay 120 xy; xdotool key Tab; sleep 0.4
m 42 42; xdotool click 1; sleep 0.5
m 230 95; xdotool click 1; sleep 0.5
m 115 227; xdotool click 1; sleep 0.4
m 200 227; xdotool click 1; sleep 0.4
m 208 261; xdotool click 1; sleep 0.4
shot open
m 100 320; xdotool click 5; sleep 0.3; xdotool click 5; sleep 0.3
m 100 300; xdotool click 1; sleep 0.4
xdotool key F5; sleep 0.4
m 208 261; xdotool click 1; sleep 0.4
m 250 430; xdotool click 1; sleep 0.4
shot closed
m 100 350; xdotool click 5; sleep 0.3; xdotool click 5; sleep 0.3
m 360 130; xdotool mousedown 1; sleep 0.3; m 400 100; m 450 60; m 466 40; xdotool mouseup 1; sleep 0.5
shot dropped
m 360 130; xdotool mousedown 1; sleep 0.3; m 450 80; m 580 50; m 598 40; xdotool mouseup 1; sleep 0.5
shot wrong
m 500 82; xdotool click 1; sleep 0.3; xdotool type --delay 120 25; xdotool key Return; sleep 0.4
)",
                                  &shots);
    for (const char* line :
         {"command 420 Romeo\n", "command 433 Romeo\ncommand 430 Romeo\n", "command 461 Romeo\n",
          "combo refilled 1 text 'Choice 02'\n", "command 7 panel\n",
          "command 15 slots\ncommand 510 Sierra\n", "combo text 'Choice 02'\n", "signed value 25\n",
          "host name 'Dunexy'\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    // The open list covers what lies under the combo; closed, that shows again.
    for (const char* name : {"open", "closed", "dropped", "wrong"})
        ASSERT_EQ(shots[name].width, 800) << name;
    int changed = 0, area = 0;
    for (int y = 280; y < 400; ++y)
        for (int x = 22; x < 200; ++x, ++area)
            changed += shots["open"].At(x, y) != shots["closed"].At(x, y);
    EXPECT_GT(changed, area / 2);
    // The first slot shows the dragged portrait's icon; the slot of another kind shows none.
    // Points away from the pointer, which the server draws, and from the tool tips.
    const uint32_t icon = texmake::UiFaceColour(0) & 0xFFFFFFu;
    EXPECT_NE(shots["closed"].At(456, 30), icon);
    EXPECT_EQ(shots["dropped"].At(456, 30), icon);
    EXPECT_EQ(shots["wrong"].At(456, 30), icon);
    int iconInWrong = 0;
    for (int y = 24; y < 44; ++y)
        for (int x = 582; x < 592; ++x)
            iconInWrong += shots["wrong"].At(x, y) == icon;
    EXPECT_EQ(iconInWrong, 0);
#endif
}
