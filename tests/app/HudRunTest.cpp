// The head-up display in the running game: the real program hosts the demo level on one private
// X server, a second real program joins it from another (each has its own focus: a hosting game
// that loses the focus stops its frames, as a game does), the "toggle HUD" key hides and shows
// the HUD in the host's Print Screen shots, and a chat line the second player types into its
// console shows in the host's message list.
#include "GameChild.h"
#include "support/TestSupport.h"
#include "support/XvfbSupport.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#ifdef ZR_HAVE_XLIB
namespace
{
constexpr const char* kChat = "the quick brown fox jumps over the lazy dog and runs far away";

// The panel in the bottom-right corner and the message list on the left, at 640 x 480.
constexpr int kPanel[4] = {528, 421, 640, 480};
constexpr int kMessages[4] = {0, 270, 330, 476};

std::string DemoArguments(const std::string& arguments)
{
    return std::string("+path '") + ZR_DEMO_DATA + "' -nointro " + arguments;
}

// The message list's text as the difference between a shot with the HUD and one without it,
// taken a frame or so apart. The list's lines start at its left edge and their strokes lie a
// few pixels apart, so a row's text is the stretch of changed pixels from the left edge on up
// to the first wide gap; a body that moved or a light that changed between the two shots
// elsewhere in the row is not part of it. Rows whose stretch holds six or more separate runs,
// as a line of characters does, count; -1, -1 without text.
struct tText
{
    int m_rows = -1;
    int m_right = -1;
};
tText ListText(const zrtest::tShot& on, const zrtest::tShot& off)
{
    constexpr int kStart = 24; // the lines begin 10 pixels in at 640 x 480
    constexpr int kGap = 24;   // wider than a space between words
    tText text;
    if (on.m_bgra.empty() || on.m_width != off.m_width || on.m_height != off.m_height ||
        on.m_width < kMessages[2] || on.m_height < kMessages[3])
        return text;
    for (int y = kMessages[1]; y < kMessages[3]; ++y)
    {
        int runs = 0, right = -1;
        bool inRun = false;
        for (int x = kMessages[0]; x < kMessages[2]; ++x)
        {
            const bool changed = zrtest::PixelChanged(on.At(x, y), off.At(x, y));
            if (changed)
            {
                if (right < 0 ? x > kStart : x - right > kGap)
                    break;
                runs += inRun ? 0 : 1;
                right = x;
            }
            inRun = changed;
        }
        if (runs >= 6)
        {
            text.m_rows = std::max(text.m_rows, 0) + 1;
            text.m_right = std::max(text.m_right, right);
        }
    }
    return text;
}

// The rows of the message list that show text in one shot and not in the other: rows whose
// changed pixels come in at least six separate runs, as the strokes of a line of characters do.
// A part of the level that the lights or a moving body changed between the shots changes a few
// stretches of a row, however long the time between the shots was.
int TextRows(const zrtest::tShot& a, const zrtest::tShot& b)
{
    if (a.m_bgra.empty() || a.m_width != b.m_width || a.m_height != b.m_height ||
        a.m_width < kMessages[2] || a.m_height < kMessages[3])
        return -1;
    int rows = 0;
    for (int y = kMessages[1]; y < kMessages[3]; ++y)
    {
        int runs = 0;
        bool inRun = false;
        for (int x = kMessages[0]; x < kMessages[2]; ++x)
        {
            const bool changed = zrtest::PixelChanged(a.At(x, y), b.At(x, y));
            runs += changed && !inRun ? 1 : 0;
            inRun = changed;
        }
        rows += runs >= 6 ? 1 : 0;
    }
    return rows;
}
} // namespace
#endif

TEST(HudRun, TheToggleKeyHidesAndShowsTheHudAndAnotherPlayersChatShowsInTheList)
{
#ifdef ZR_HAVE_XLIB
    if (!zrtest::InPath("Xvfb") || !zrtest::InPath("xdotool"))
        GTEST_SKIP() << "Xvfb and xdotool are needed";
    zrtest::cXvfb hostDisplay, joinDisplay;
    ASSERT_FALSE(hostDisplay.Display().empty()) << "Xvfb did not start";
    ASSERT_FALSE(joinDisplay.Display().empty()) << "Xvfb did not start";
    zrtest::GamePortLock port;
    zrtest::TempDir dir;
    zrtest::cGameChild host(dir.File("host"), DemoArguments("-map demo"),
                            zrtest::GameOnDisplay(hostDisplay));
    ASSERT_TRUE(host.WaitFor("player spawned: entity ", 120.0)) << host.Output();
    ASSERT_TRUE(zrtest::FocusGameWindow(hostDisplay.Display()));
    zrtest::cGameChild joiner(dir.File("join"), DemoArguments("-join 127.0.0.1"),
                              zrtest::GameOnDisplay(joinDisplay));
    ASSERT_TRUE(joiner.WaitFor("player spawned: entity ", 120.0)) << joiner.Output();
    ASSERT_TRUE(host.WaitFor("2 client(s) on the server", 60.0)) << host.Output();
    ASSERT_TRUE(zrtest::FocusGameWindow(joinDisplay.Display()));

    // The host's view with its HUD, without it ("toggle HUD" is Home), and with it again; the
    // second shot of a press shows what the key did.
    const std::string& shots = host.Folder();
    const std::string& display = hostDisplay.Display();
    ASSERT_TRUE(zrtest::ShotsWithKeys(display, shots, "", 1, 60.0)) << host.Output();
    ASSERT_TRUE(zrtest::ShotsWithKeys(display, shots, "Home", 2, 60.0)) << host.Output();
    ASSERT_TRUE(zrtest::ShotsWithKeys(display, shots, "", 1, 60.0)) << host.Output();
    ASSERT_TRUE(zrtest::ShotsWithKeys(display, shots, "Home", 2, 60.0)) << host.Output();

    // The second player opens its console (the grave accent), says the line and closes it. Each
    // step waits for what the joiner did with the last, not for a fixed time a slow frame
    // outlasts: the console opens in the frame that reads the key, and only from the next frame
    // on do typed characters go into it (a shot taken with the key held is such a frame); it
    // takes one typed key a frame, and closing it drops what it has not taken, so it is closed
    // only once the host has the line.
    const std::string xdotool = "DISPLAY=" + joinDisplay.Display() + " xdotool";
    ASSERT_TRUE(zrtest::ShotsWithKeys(joinDisplay.Display(), joiner.Folder(), "grave", 1, 60.0))
        << joiner.Output();
    zrtest::RunCommand(xdotool + " type --delay 80 'cliChat(" + std::string(kChat) + ")'");
    zrtest::RunCommand(xdotool + " key Return");
    // The host's HUD took it: shots with the list and without it.
    ASSERT_TRUE(host.WaitFor(std::string("] ") + kChat, 120.0))
        << host.Output() << "\n--- the joiner:\n"
        << joiner.Output();
    ASSERT_TRUE(zrtest::ShotsWithKeys(display, shots, "", 1, 60.0)) << host.Output();
    ASSERT_TRUE(zrtest::ShotsWithKeys(display, shots, "Home", 2, 60.0)) << host.Output();
    ASSERT_TRUE(zrtest::ShotsWithKeys(joinDisplay.Display(), joiner.Folder(), "grave", 1, 60.0))
        << joiner.Output();

    // The joiner first: a client whose server ends goes with the server's end, status 1.
    EXPECT_EQ(joiner.Stop(SIGTERM, 30.0), 0) << joiner.Output();
    EXPECT_EQ(host.Stop(SIGTERM, 30.0), 0) << host.Output();
    std::vector<zrtest::tShot> all;
    for (const std::string& path : zrtest::Shots(shots))
        all.push_back(zrtest::ReadShot(path));
    ASSERT_EQ(all.size(), 9u);
    for (const zrtest::tShot& s : all)
    {
        ASSERT_EQ(s.m_width, 640);
        ASSERT_EQ(s.m_height, 480);
    }
    // With the HUD, without it twice, with it again; after the chat with it and without it.
    const zrtest::tShot* shot[6] = {&all[0], &all[2], &all[3], &all[5], &all[6], &all[8]};
    // The panel's frame and lines are opaque, its fill see-through: showing or hiding it changes
    // about two fifths of its box (a little less where the scene behind the see-through fill
    // changes between the shots), a hidden or unchanged HUD about a tenth (more on a loaded
    // machine, where more of the scene moves between two shots); a fifth and a quarter tell them
    // apart.
    const auto panel = [&shot](int a, int b) {
        return zrtest::ChangedShare(*shot[a], *shot[b], kPanel[0], kPanel[1], kPanel[2], kPanel[3]);
    };
    EXPECT_GT(panel(0, 1), 0.25);
    EXPECT_LT(panel(1, 2), 0.2) << "the HUD stays hidden";
    EXPECT_GT(panel(2, 3), 0.25);
    EXPECT_LT(panel(0, 3), 0.2) << "the same HUD came back";
    EXPECT_LT(panel(3, 4), 0.2);
    EXPECT_GT(panel(4, 5), 0.25);
    // Before the chat the list holds at most the two players' joining notices; the chat line
    // (the sender's name and the text) wraps into two lines, the first far wider than any notice.
    // The older lines fade meanwhile, so only the new width tells.
    const tText before = ListText(*shot[3], *shot[2]);
    const tText after = ListText(*shot[4], *shot[5]);
    EXPECT_GT(before.m_rows, 0);
    EXPECT_GE(after.m_rows, 16);
    // The list wraps where its characters' widths pass 200 pixels (the spacing between them
    // drawn on top), from its left edge at 10: the chat's first line fills all of that.
    EXPECT_GE(after.m_right, 200) << before.m_right << " wide before the chat";
    // Nothing of the list is shown with the HUD hidden: the two hidden shots, taken a second or
    // more apart (far more on a loaded machine), differ in no line of characters, while the same
    // measure finds the lines of the shown list (each line of characters is some ten rows).
    EXPECT_GE(TextRows(*shot[3], *shot[2]), 8);
    EXPECT_GE(TextRows(*shot[4], *shot[5]), 16);
    EXPECT_LT(TextRows(*shot[1], *shot[2]), 3);
#else
    GTEST_SKIP() << "the X11 headers are needed";
#endif
}
