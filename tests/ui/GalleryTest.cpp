// The gallery under Xvfb, driven with xdotool as a person would: clicks, typing with Shift, Enter
// and Escape, the wheel over the viewer, a list click, dragging the scroll bar's thumb and a
// movable dialog; then the controls: the combo opened, scrolled, picked from, refilled and closed
// by a click outside, a portrait dragged onto a slot and onto a slot of another kind, tabbing
// with a line being edited in a tab page, the wheel over a panel and typing into the signed
// entry. Checked through the commands and values the gallery prints and through shots of the
// screen taken between the actions (xwd dumps). Each step waits for the gallery to have handled
// the one before, so a loaded machine makes them slower, not wrong; each takes some 10 to 20
// seconds of real time under the sanitizers. They need an X server and xdotool, so they run only
// when ZR_UI_XVFB_TEST is set, as the test command (scripts/test.sh) sets it; then a missing
// Xvfb, xdotool or xwd fails them. Each starts its own Xvfb on a free display and ends it after
// the gallery, even when the test process dies.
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

// A server on a display of our choosing. Xvfb takes the display's lock atomically and ends at
// once when another server holds it; -displayfd then says nothing and m_display stays empty.
// Letting Xvfb pick the number itself (-displayfd alone) is not safe: two servers starting
// together could both take the same one, and a gallery then drew on the other test's screen.
class cXvfb
{
public:
    explicit cXvfb(int number)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        const std::string display = ":" + std::to_string(number);
        m_pid = fork();
        if (m_pid == 0)
        {
            // A test that crashes or is killed by its time-out leaves no server behind.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            dup2(fds[1], 3);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execlp("Xvfb", "Xvfb", display.c_str(), "-displayfd", "3", "-screen", "0", "800x600x24",
                   "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        char buffer[16] = {};
        const ssize_t n = read(fds[0], buffer, sizeof buffer - 1);
        close(fds[0]);
        if (n > 0 && atoi(buffer) == number)
            m_display = display;
    }
    ~cXvfb()
    {
        if (Running())
        {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    // Whether the server is still ours: one that lost its display ends.
    bool Running()
    {
        if (m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) != 0)
            m_pid = -1;
        return m_pid > 0;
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
// The actions' words: each waits until the gallery has handled what it sent (the gallery's
// -sync answer), so the script keeps pace with the gallery however slowly that runs, and a
// lost step is a failure instead of a race. Shift is held across a step of its own, as the
// interface reads it when it takes the key. Each xdotool costs some round trips to the server,
// up to a second on a loaded machine, so a step is one xdotool where that is enough. Keys are
// sent 20 ms apart: SDL takes a release and a press of one key at the same instant for the
// key's auto-repeat and drops them.
const char* const kActionWords = R"(
say() { echo "drive: $*" >&2; }
alive() { kill -0 "$G" 2>/dev/null; }
# Waits for a whole line of the gallery's output; a minute at most, less if the gallery ends.
until_line() {
    local end=$((SECONDS + 60))
    until grep -qx -- "$1" "$D/gallery.txt"; do
        if ! alive || [ $SECONDS -ge $end ]; then say "no line '$1' from the gallery"; exit 1; fi
        sleep 0.02
    done
}
n=0
s() { n=$((n + 1)); echo $n > "$D/sync"; until_line "idle $n"; }
m() { xdotool mousemove --window $W $1 $2; s; }
c() { xdotool click 1; s; }
down() { xdotool mousedown 1; s; }
up() { xdotool mouseup 1; s; }
wheel() { xdotool click 5; s; }
k() { xdotool key --delay 20 "$@"; s; }
shifted() { xdotool keydown shift; s; k $1; xdotool keyup shift; s; }
shot() { s; xwd -root -silent > "$D/$1.xwd"; }
)";

// Starts the gallery with its arguments under a private Xvfb, runs the actions (a bash script of
// the words above, with W the window) and answers what the gallery printed; the shots by name
// into `shots`. The gallery must end cleanly (no leak) when asked to, before its server ends.
std::string Drive(const std::string& arguments, const std::string& actions,
                  std::map<std::string, tShot>* shots = nullptr)
{
    // The server answers before the gallery starts. Displays from one that differs between
    // processes, so that tests run side by side seldom try the same one; a taken one (by another
    // test, another program or a server that has not quite ended) makes us try the next.
    std::unique_ptr<cXvfb> server;
    bool answers = false;
    const int first = 100 + int(getpid() % 400);
    for (int attempt = 0; attempt < 20 && !answers; ++attempt)
    {
        server = std::make_unique<cXvfb>(first + attempt);
        for (int i = 0; i < 100 && !answers && !server->m_display.empty() && server->Running(); ++i)
        {
            answers = zrtest::RunCommand("DISPLAY=" + server->m_display +
                                         " xdotool getdisplaygeometry >/dev/null 2>&1") == 0 &&
                      server->Running();
            if (!answers)
                usleep(100000);
        }
    }
    EXPECT_TRUE(answers) << server->m_display;
    if (!answers)
        return "";
    zrtest::TempDir dir;
    const std::string log = dir.File("gallery.txt");
    // libdbus, which SDL's X11 video loads, keeps blocks to its exit; ours must all be freed.
    zrtest::WriteFileText(dir.File("lsan.txt"), "leak:libdbus-1.so\n");
    // The script starts the gallery and, however it ends, asks the gallery to end and waits for
    // it, so that the server never goes away under a running gallery.
    const std::string script =
        std::string("set -e\nexport DISPLAY=") + server->m_display + "\nD=" + dir.Path() +
        "\ncd \"$D\"\n"
        "SDL_VIDEODRIVER=x11 ALSOFT_DRIVERS=null ZR_MSGBOX=auto "
        "LSAN_OPTIONS=${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$D/lsan.txt "
        "timeout -k 10 120 " ZR_UI_GALLERY " " +
        arguments +
        " -sync \"$D/sync\" > \"$D/gallery.txt\" 2>&1 &\n"
        "G=$!\n"
        "finish() {\n"
        "    local status=$?\n"
        "    kill -TERM $G 2>/dev/null || true\n"
        "    wait $G && return $status\n"
        "    local gallery=$?; say \"the gallery ended with status $gallery\"; exit 1\n"
        "}\n"
        "trap finish EXIT\n" +
        kActionWords +
        "until_line 'gallery ready [0-9]*x[0-9]*'\n"
        "W=$(timeout 60 xdotool search --sync --onlyvisible --name 'ui gallery' | head -1)\n"
        "[ -n \"$W\" ] || { say 'no gallery window'; exit 1; }\n"
        "xdotool windowfocus --sync $W; s\n" +
        actions;
    zrtest::WriteFileText(dir.File("drive.sh"), script);
    std::string said;
    EXPECT_EQ(zrtest::RunCommand("bash " + dir.File("drive.sh") + " 2>&1", &said), 0)
        << said << "\n"
        << zrtest::ReadFileText(log);
    if (shots)
    {
        std::string names;
        zrtest::RunCommand("cd " + dir.Path() + " && ls *.xwd 2>/dev/null", &names);
        std::istringstream list(names);
        for (std::string name; list >> name;)
            (*shots)[name.substr(0, name.size() - 4)] =
                ReadXwd(zrtest::ReadFileText(dir.File(name)));
    }
    // Without the pacing's answers, which fall between the lines a step prints.
    std::istringstream printed(zrtest::ReadFileText(log));
    std::string out;
    for (std::string line; std::getline(printed, line);)
        if (line.rfind("idle ", 0) != 0)
            out += line + "\n";
    return out;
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
m 20 20; m 60 80; c
m 60 200; c
k End BackSpace BackSpace BackSpace BackSpace x; shifted y; k Return
k Escape
m 400 190; c
m 400 80; wheel
m 280 140; down; m 280 170; m 280 200; up
m 500 450; k F2
m 625 200; down; m 610 210; m 600 220; up
k F2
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
m 250 430; c; sleep 0.2; c
m 80 172; c
k End x y Tab
m 42 42; c
m 230 95; c
m 115 227; c
m 200 227; c
m 208 261; c
shot open
m 100 320; wheel; wheel
m 100 300; c
k F5
m 208 261; c
m 250 430; c
shot closed
m 100 350; wheel; wheel
m 360 130; down; m 400 100; m 450 60; m 466 40; up
shot dropped
m 360 130; down; m 450 80; m 580 50; m 598 40; up
shot wrong
m 500 82; c; k 2 5 Return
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
