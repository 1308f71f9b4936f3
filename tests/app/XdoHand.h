#pragma once
// A player's hand on a private X server, through xdotool, and the looks at the program's window
// and shots that the tests driving the real program through its menus share.
// The menus' pointer follows the mouse's motion, not its place on the X screen, so every move
// first pushes it into the top-left corner, where the menus hold it, then moves it by the
// target's place in the 640 x 480 frame scaled to the window's width.
#include "GameChild.h"
#include "support/TestSupport.h"
#include "support/XvfbSupport.h"

#ifdef ZR_HAVE_XLIB
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace zrtest
{
inline void Pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

class cHand
{
public:
    // The waits of a click, in milliseconds: after the push into the corner, after the move, the
    // button held (over a few frames, as a finger does), and after the release. A long game with
    // many clicks takes the brisk pace; the steady one suits slow first frames of a scaled window.
    struct tPace
    {
        int m_corner, m_moved, m_held, m_after, m_typed;
    };
    static constexpr tPace kSteady{300, 500, 300, 1200, 400};
    static constexpr tPace kBrisk{200, 300, 300, 600, 300};

    explicit cHand(const std::string& display, int width = 640, tPace pace = kSteady)
        : m_xdotool("DISPLAY=" + display + " xdotool"), m_display(display), m_width(width),
          m_pace(pace)
    {
    }
    // Paced by the program as well: each click, drag step and typing ends once the program has
    // drawn a frame since (a Print Screen shot into its folder), one that read it, so the next
    // action meets the page it opened however slowly a loaded machine draws; a fixed pause alone
    // let a click land in the last page's frames. (Held keys, Press, the tests follow with shots.)
    cHand(const std::string& display, int width, tPace pace, const cGameChild& game)
        : cHand(display, width, pace)
    {
        m_folder = game.Folder();
    }
    void Click(int x, int y) const
    {
        To(x, y);
        Run("mousedown 1");
        Pause(m_pace.m_held);
        Run("mouseup 1");
        Pause(m_pace.m_after);
        Settle();
    }
    // Pressed at one point, carried over in steps the frames see, let go at the other.
    void Drag(int x0, int y0, int x1, int y1) const
    {
        To(x0, y0);
        Run("mousedown 1");
        Pause(500);
        Settle();
        for (int i = 0; i < 4; ++i)
        {
            Run("mousemove_relative -- " + std::to_string((x1 - x0) * m_width / 640 / 4) + " " +
                std::to_string((y1 - y0) * m_width / 640 / 4));
            Pause(400);
            Settle();
        }
        Pause(300);
        Run("mouseup 1");
        Pause(m_pace.m_after);
        Settle();
    }
    void Type(const std::string& text) const
    {
        Run("type --delay 80 '" + text + "'");
        Pause(m_pace.m_typed);
        Settle();
    }
    // Keys pressed and released at once, one after another, as xdotool types them.
    void Keys(const std::string& keys) const
    {
        Run("key --delay 80 " + keys);
        Pause(m_pace.m_typed);
        Settle();
    }
    // One key held over a few frames, for the keys the game reads once a frame.
    void Press(const std::string& key) const
    {
        Run("keydown " + key);
        Pause(300);
        Run("keyup " + key);
        Pause(800);
    }
    // A line of the console, which "-zizorev" opens with its key.
    void Console(const std::string& line) const
    {
        Press("grave");
        Type(line);
        Press("Return");
        Press("grave");
    }
    // Clicks into an input line and replaces its text.
    void Retype(int x, int y, const std::string& text) const
    {
        Click(x, y);
        Keys("End BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace "
             "BackSpace BackSpace BackSpace BackSpace");
        Type(text);
    }

private:
    void To(int x, int y) const
    {
        Run("mousemove_relative -- -3000 -3000");
        Pause(m_pace.m_corner);
        Run("mousemove_relative -- " + std::to_string(x * m_width / 640) + " " +
            std::to_string(y * m_width / 640));
        Pause(m_pace.m_moved);
    }
    void Run(const std::string& words) const { RunCommand(m_xdotool + " " + words); }
    void Settle() const
    {
        if (!m_folder.empty())
            ShotsWithKeys(m_display, m_folder, "", 1, 60.0);
    }
    std::string m_xdotool;
    std::string m_display;
    std::string m_folder;
    int m_width;
    tPace m_pace;
};

// The game window's size as the X server has it ("WxH"), empty when there is no window.
inline std::string WindowSize(const std::string& display)
{
    std::string out;
    RunCommand("DISPLAY=" + display +
                   " xdotool search --name 'Ostrand' getwindowgeometry | "
                   "sed -n 's/.*Geometry: //p' | head -1",
               &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

inline tShot LastShot(const std::string& folder)
{
    const std::vector<std::string> shots = Shots(folder);
    return shots.empty() ? tShot{} : ReadShot(shots.back());
}

// A new shot of the program (the keys held while it is taken); empty when none came.
inline tShot Shot(const cXvfb& display, const cGameChild& game, const std::string& keys = "")
{
    if (!ShotsWithKeys(display.Display(), game.Folder(), keys, 1, 60.0))
        return tShot{};
    return LastShot(game.Folder());
}

// Whether the program, its front end just opened, takes input: on a busy machine its first
// frames come slowly and a click into them is lost, so the hand waits till a key of its own (a
// Print Screen) is answered and a moment more.
inline bool Ready(const cXvfb& display, const cGameChild& game)
{
    Pause(2000);
    return ShotsWithKeys(display.Display(), game.Folder(), "", 1, 60.0);
}
} // namespace zrtest
#endif
