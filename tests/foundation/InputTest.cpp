// The input devices folded into key codes: the ring and its edges, key repeat and double-click
// timing on a replaced clock, the mouse curve and window, joystick axes and hats, names and
// characters, acquisition, and the start-up failure.
#include "foundation/input/Input.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "platform/Time.h"
#include "support/InputTestSupport.h"
#include "support/TestSupport.h"

#include <SDL.h>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace
{
typedef std::pair<int, int> tEvent; // code, kind

// The helpers only put SDL events into the queue. Nothing reaches the input object until a
// refresh, and the time it sees is s_now, so a test decides exactly which events share a refresh
// and how many milliseconds lie between two of them.
class InputTest : public zrtest::InputFixture
{
protected:
    void SetUp() override
    {
        // An ASSERT that fails inside the helper only returns from the helper. This wrapper makes
        // SetUp stop as well.
        ASSERT_NO_FATAL_FAILURE(OpenTestWindow("InputTest", "input", 640, 480));
    }

    // The input goes first, as it was started on the window and the joysticks that are taken away
    // after it.
    void TearDown() override
    {
        delete m_input;
        m_input = nullptr;
        DropJoysticks();
        CloseTestWindow();
    }

    // Overwrites m_input, so a test that starts a second input has to delete the first one itself,
    // as the double-click test does.
    cInput& Start()
    {
        // Creating the window or attaching joysticks can leave events in the queue. They are
        // thrown away so that the first refresh sees only what the test pushes.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        m_input = new cInput();
        // EXPECT and not ASSERT, because the fatal form needs a function that returns nothing.
        EXPECT_EQ(m_input->Init(m_window, GetModuleHandleA(nullptr)), 1);
        return *m_input;
    }

    // Joysticks exist before the input starts, as DirectInput enumerates them once.
    SDL_JoystickID AttachJoystick()
    {
        if (!SDL_WasInit(SDL_INIT_JOYSTICK))
        {
            // Set before the subsystem starts. Without it SDL ignores joystick input while the
            // program has no focus, which is common for a test window.
            SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
            SDL_InitSubSystem(SDL_INIT_JOYSTICK);
        }
        // Eight axes, 32 buttons and one hat, enough for the highest indices used in the tests:
        // axis 7, button 31 and hat 0.
        AttachVirtualJoystick(8, 32, 1);
        return m_virtual.back();
    }

    static void Key(SDL_Scancode scancode, bool down) { zrtest::PushKey(scancode, down); }
    // The event carries the number of the test window, so it looks like one that SDL itself made
    // for that window. Move and Wheel do the same.
    void Button(Uint8 button, bool down)
    {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = SDL_GetWindowID(GetSDLWindow(m_window));
        e.button.button = button;
        SDL_PushEvent(&e);
    }
    void Move(int dx, int dy)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = SDL_GetWindowID(GetSDLWindow(m_window));
        e.motion.xrel = dx;
        e.motion.yrel = dy;
        SDL_PushEvent(&e);
    }
    void Wheel(int y)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = SDL_GetWindowID(GetSDLWindow(m_window));
        e.wheel.y = y;
        SDL_PushEvent(&e);
    }
    // SDL_Event is a union, so only the member that belongs to the type may be filled. For buttons
    // the type alone says down or up, and the value is not used.
    static void JoyEvent(SDL_JoystickID id, Uint32 type, int index, int value)
    {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_JOYAXISMOTION)
        {
            e.jaxis.which = id;
            e.jaxis.axis = Uint8(index);
            e.jaxis.value = Sint16(value);
        }
        else if (type == SDL_JOYHATMOTION)
        {
            e.jhat.which = id;
            e.jhat.hat = Uint8(index);
            e.jhat.value = Uint8(value);
        }
        else
        {
            e.jbutton.which = id;
            e.jbutton.button = Uint8(index);
        }
        SDL_PushEvent(&e);
    }

    // Empties the ring in order. KeyHit is asked first because GetKey on an empty ring fails and
    // sets the last error.
    std::vector<tEvent> Events()
    {
        std::vector<tEvent> out;
        int code, kind;
        while (m_input->KeyHit() && m_input->GetKey(&code, &kind))
            out.push_back({code, kind});
        return out;
    }

    // The clock is set before the refresh, since repeats and double clicks are decided from it.
    // The ring is emptied afterwards, so each result holds the events of this one refresh.
    std::vector<tEvent> RefreshAt(uint32_t now)
    {
        s_now = now;
        EXPECT_EQ(m_input->Refresh(), 1);
        return Events();
    }

    cInput* m_input = nullptr;
};
} // namespace

TEST_F(InputTest, PressAndReleaseInEachMode)
{
    cInput& in = Start();
    EXPECT_EQ(in.GetMode(), 1);
    Key(SDL_SCANCODE_A, true);
    Key(SDL_SCANCODE_A, false);
    // A press and a release that come in the same refresh are both reported, in order. 30 is the
    // code of the A key.
    EXPECT_EQ(RefreshAt(1000), (std::vector<tEvent>{{30, KEY_PRESS}, {30, KEY_RELEASE}}));

    // In mode 0 keys put nothing into the ring. They show only in m_keyStates, which follows the
    // key down and up.
    in.SetMode(0);
    Key(SDL_SCANCODE_A, true);
    EXPECT_TRUE(RefreshAt(1010).empty());
    EXPECT_EQ(in.m_keyStates[30], 1);
    Key(SDL_SCANCODE_A, false);
    EXPECT_TRUE(RefreshAt(1020).empty());
    EXPECT_EQ(in.m_keyStates[30], 0);
}

TEST_F(InputTest, HeldKeyRepeatsAfterTheDelayThenAtTheInterval)
{
    Start();
    Key(SDL_SCANCODE_A, true);
    EXPECT_EQ(RefreshAt(10000), (std::vector<tEvent>{{30, KEY_PRESS}}));
    // Pressed at 10000, the first repeat is due 250 ms later, at 10250, and the next ones 32 ms
    // after the last: 10282, 10314. The late refresh at 10400 gives one repeat, not the two that
    // would have fitted, and the interval starts again from there, so 10401 gives none.
    const struct
    {
        uint32_t m_now;
        bool m_repeat;
    } steps[] = {{10100, false}, {10249, false}, {10250, true}, {10270, false}, {10281, false},
                 {10282, true},  {10313, false}, {10314, true}, {10400, true},  {10401, false}};
    for (const auto& s : steps)
    {
        const std::vector<tEvent> repeat = {{30, KEY_REPEAT}};
        EXPECT_EQ(RefreshAt(s.m_now), s.m_repeat ? repeat : std::vector<tEvent>())
            << "at " << s.m_now;
    }
    Key(SDL_SCANCODE_A, false);
    EXPECT_EQ(RefreshAt(10500), (std::vector<tEvent>{{30, KEY_RELEASE}}));
    EXPECT_TRUE(RefreshAt(11000).empty());
}

TEST_F(InputTest, OnlyTheLastKeyPressedRepeats)
{
    cInput& in = Start();
    // The first value is in milliseconds and loses its fraction; the second is a rate per second,
    // 1000 / 20 = 50 ms.
    in.SetKeyDelays(500.9f, 20); // 500 ms, then every 50 ms
    Key(SDL_SCANCODE_A, true);
    RefreshAt(1000);
    Key(SDL_SCANCODE_S, true);
    EXPECT_EQ(RefreshAt(1100), (std::vector<tEvent>{{31, KEY_PRESS}}));
    // A, pressed at 1000, would have been due at 1500. Nothing has come by 1599, so pressing S
    // took the repeat away from A. S, pressed at 1100, is due at 1600.
    EXPECT_TRUE(RefreshAt(1599).empty());
    EXPECT_EQ(RefreshAt(1600), (std::vector<tEvent>{{31, KEY_REPEAT}}));
    EXPECT_EQ(RefreshAt(1650), (std::vector<tEvent>{{31, KEY_REPEAT}}));
    // Releasing the last key stops the repeats even though A is still held.
    Key(SDL_SCANCODE_S, false);
    EXPECT_EQ(RefreshAt(1700), (std::vector<tEvent>{{31, KEY_RELEASE}}));
    EXPECT_TRUE(RefreshAt(2000).empty());
    EXPECT_EQ(in.m_keyStates[30], 1);
}

TEST_F(InputTest, ShiftCountsInEventOrderWithinOneFrame)
{
    cInput& in = Start();
    Key(SDL_SCANCODE_LSHIFT, true);
    Key(SDL_SCANCODE_A, true);
    Key(SDL_SCANCODE_LSHIFT, false);
    Key(SDL_SCANCODE_B, true);
    s_now = 2000;
    // Refresh is called directly, because RefreshAt would empty the ring before the test could ask
    // for the Shift state of each event.
    ASSERT_EQ(in.Refresh(), 1);
    struct
    {
        int m_code;
        int m_kind;
        int m_shifted;
    } expected[] = {
        {42, KEY_PRESS, 1}, {30, KEY_PRESS, 1}, {42, KEY_RELEASE, 0}, {48, KEY_PRESS, 0}};
    for (const auto& e : expected)
    {
        ASSERT_TRUE(in.KeyHit());
        // Has to be asked before GetKey takes the event out: the answer belongs to the event at
        // the head of the ring. One Shift state for the whole refresh would treat A and B alike,
        // yet A must come out shifted and B not.
        const int shifted = in.GetShifted();
        int code, kind;
        ASSERT_TRUE(in.GetKey(&code, &kind));
        EXPECT_EQ(code, e.m_code);
        EXPECT_EQ(kind, e.m_kind);
        EXPECT_EQ(shifted, e.m_shifted) << code;
        if (code == 30)
        {
            EXPECT_EQ(in.Scan2ASCII(code, shifted), 'A');
        }
        if (code == 48)
        {
            EXPECT_EQ(in.Scan2ASCII(code, shifted), 'b');
        }
    }
}

// Fast typing on a slow frame: Shift tapped with "9" for a "(" in one refresh is held for the
// next refresh, for play; the "t" pressed in that next refresh is still typed unshifted.
TEST_F(InputTest, AShiftTappedInOneRefreshDoesNotShiftTheNextRefreshsKeys)
{
    cInput& in = Start();
    Key(SDL_SCANCODE_LSHIFT, true);
    Key(SDL_SCANCODE_9, true);
    Key(SDL_SCANCODE_9, false);
    Key(SDL_SCANCODE_LSHIFT, false);
    s_now = 2000;
    ASSERT_EQ(in.Refresh(), 1);
    std::string typed;
    auto read = [&]
    {
        while (in.KeyHit())
        {
            const int shifted = in.GetShifted();
            int code, kind;
            // A failed ASSERT in here leaves only the lambda, not the test.
            ASSERT_TRUE(in.GetKey(&code, &kind));
            // The Shift press has no character and gives 0, so it adds nothing to the text.
            if (kind == KEY_PRESS && in.Scan2ASCII(code, shifted))
                typed += in.Scan2ASCII(code, shifted);
        }
    };
    read();
    // The state still says pressed although the release has already been read from the ring.
    // GetShifted must therefore not take its answer for the next "t" from this state.
    EXPECT_EQ(in.m_keyStates[KEY_LSHIFT], 1) << "the tap is held for a refresh";
    Key(SDL_SCANCODE_T, true);
    Key(SDL_SCANCODE_T, false);
    s_now = 2016;
    ASSERT_EQ(in.Refresh(), 1);
    read();
    EXPECT_EQ(typed, "(t");
    EXPECT_EQ(in.m_keyStates[KEY_LSHIFT], 0);
}

TEST_F(InputTest, DoubleClickWithinTimeAndDistance)
{
    // Both limits are inclusive: 160 ms still makes a double click and 161 does not; 4 units in
    // either direction do and 5 do not.
    struct tCase
    {
        const char* m_what;
        uint32_t m_gap; // between the two presses
        int m_dx;       // movement between them
        int m_secondKind;
    } cases[] = {
        {"quick and still", 100, 0, KEY_DOUBLECLICK},
        {"at the limit", 160, 0, KEY_DOUBLECLICK},
        {"too late", 161, 0, KEY_PRESS},
        {"moved 4", 50, 4, KEY_DOUBLECLICK},
        {"moved 5", 50, 5, KEY_PRESS},
        {"moved back 4", 50, -4, KEY_DOUBLECLICK},
    };
    for (const tCase& c : cases)
    {
        // A fresh input for each case, so that the last click of one case cannot pair with the
        // first click of the next.
        delete m_input;
        m_input = nullptr;
        cInput& in = Start();
        // Moves the pointer away from the corner, so that the case that goes back by 4 has room to
        // do so.
        Move(200, 200);
        Button(SDL_BUTTON_LEFT, true);
        Button(SDL_BUTTON_LEFT, false);
        EXPECT_EQ(RefreshAt(5000), (std::vector<tEvent>{{256, KEY_PRESS}, {256, KEY_RELEASE}}))
            << c.m_what;
        // Queued before the press, so the movement already counts when the second click is judged.
        Move(c.m_dx, 0);
        Button(SDL_BUTTON_LEFT, true);
        Button(SDL_BUTTON_LEFT, false);
        EXPECT_EQ(RefreshAt(5000 + c.m_gap),
                  (std::vector<tEvent>{{256, c.m_secondKind}, {256, KEY_RELEASE}}))
            << c.m_what;
        EXPECT_EQ(in.m_keyStates[256], 0);
    }
    // After a double click the next press is an ordinary one again, and may start another.
    Button(SDL_BUTTON_LEFT, true);
    // The last case ended with a double click at 5050. This press comes 150 ms later, inside the
    // limit of 160, and is still ordinary: a double click uses up its first press. The press at
    // 5210 then pairs with this one.
    EXPECT_EQ(RefreshAt(5200), (std::vector<tEvent>{{256, KEY_PRESS}}));
    Button(SDL_BUTTON_LEFT, false);
    Button(SDL_BUTTON_LEFT, true);
    EXPECT_EQ(RefreshAt(5210), (std::vector<tEvent>{{256, KEY_RELEASE}, {256, KEY_DOUBLECLICK}}));
}

TEST_F(InputTest, DoubleClickDelayCanChange)
{
    cInput& in = Start();
    // Given in seconds: 0.3 is 300 ms, and the press exactly 300 ms after the first still counts.
    in.SetDoubleClickDelay(0.3f);
    Button(SDL_BUTTON_RIGHT, true);
    EXPECT_EQ(RefreshAt(1000), (std::vector<tEvent>{{257, KEY_PRESS}}));
    Button(SDL_BUTTON_RIGHT, false);
    Button(SDL_BUTTON_RIGHT, true);
    EXPECT_EQ(RefreshAt(1300), (std::vector<tEvent>{{257, KEY_RELEASE}, {257, KEY_DOUBLECLICK}}));
    in.SetDoubleClickDelay(-2.0f); // counts as 0: only presses in the same millisecond
    Button(SDL_BUTTON_RIGHT, false);
    Button(SDL_BUTTON_RIGHT, true);
    // Ordinary in any case, because the double click at 1300 used up the earlier press. It becomes
    // the first press for the next check.
    EXPECT_EQ(RefreshAt(1301), (std::vector<tEvent>{{257, KEY_RELEASE}, {257, KEY_PRESS}}));
    Button(SDL_BUTTON_RIGHT, false);
    Button(SDL_BUTTON_RIGHT, true);
    // 1 ms after the press at 1301 is already too late with a delay of 0. The press after this one
    // comes in the same millisecond, 1302, and so does make a double click.
    EXPECT_EQ(RefreshAt(1302), (std::vector<tEvent>{{257, KEY_RELEASE}, {257, KEY_PRESS}}));
    Button(SDL_BUTTON_RIGHT, false);
    Button(SDL_BUTTON_RIGHT, true);
    EXPECT_EQ(RefreshAt(1302), (std::vector<tEvent>{{257, KEY_RELEASE}, {257, KEY_DOUBLECLICK}}));
}

TEST_F(InputTest, SwappedButtonsAndTheOtherButtons)
{
    cInput& in = Start();
    // Only left and right change places: left now gives 257 and right 256. The middle button and
    // X2 keep 258 and 260.
    in.SwapButtons(1);
    Button(SDL_BUTTON_LEFT, true);
    Button(SDL_BUTTON_RIGHT, true);
    Button(SDL_BUTTON_MIDDLE, true);
    Button(SDL_BUTTON_X2, true);
    EXPECT_EQ(RefreshAt(1000),
              (std::vector<tEvent>{
                  {257, KEY_PRESS}, {256, KEY_PRESS}, {258, KEY_PRESS}, {260, KEY_PRESS}}));
    EXPECT_EQ(in.m_keyStates[257], 1);
    EXPECT_EQ(in.m_keyStates[260], 1);
}

TEST_F(InputTest, WheelNotchesArePressAndReleaseInEitherMode)
{
    cInput& in = Start();
    for (int mode = 0; mode <= 1; ++mode)
    {
        in.SetMode(mode);
        Wheel(1);
        Wheel(-1);
        // Unlike a key, a notch goes into the ring in mode 0 as well. It has no release of its
        // own, so the press and the release are made together.
        EXPECT_EQ(RefreshAt(1000),
                  (std::vector<tEvent>{
                      {264, KEY_PRESS}, {264, KEY_RELEASE}, {265, KEY_PRESS}, {265, KEY_RELEASE}}))
            << mode;
        EXPECT_EQ(in.m_mouseWheel, 0);
        Wheel(2);
        RefreshAt(1001);
        // One notch counts 120, so a record of two gives 240 for this refresh.
        EXPECT_EQ(in.m_mouseMoveWheel, 240);
        // Brings the wheel total back to zero, so that the check of m_mouseWheel also holds in the
        // second pass of the loop.
        Wheel(-2);
        RefreshAt(1002);
    }
}

// Play reads key states: each notch holds its wheel key for one refresh, and two notches are two
// presses with a released refresh between them, whichever refresh they come in.
TEST_F(InputTest, EachWheelNotchHoldsItsKeyForOneRefresh)
{
    cInput& in = Start();
    in.SetMode(0);
    // The steps build on each other. One record of two notches reads 1, 0, 1, 0 over four
    // refreshes. A second notch down that comes right after the first has to wait: its refresh
    // shows released and the next one pressed. Up and down are separate keys, so a change of
    // direction needs no gap.
    struct tRefresh
    {
        int m_notches; // wheel records before the refresh: +1 up, -1 down, +2 one record of two
        int m_up, m_down;
    } steps[] = {
        {0, 0, 0}, {1, 1, 0}, {0, 0, 0}, {0, 0, 0},  {-1, 0, 1}, {0, 0, 0},
        {2, 1, 0}, {0, 0, 0}, {0, 1, 0}, {0, 0, 0},  {-1, 0, 1}, {-1, 0, 0},
        {0, 0, 1}, {0, 0, 0}, {1, 1, 0}, {-1, 0, 1}, {0, 0, 0},
    };
    uint32_t now = 1000;
    int n = 0;
    for (const tRefresh& step : steps)
    {
        if (step.m_notches)
            Wheel(step.m_notches);
        RefreshAt(now++);
        EXPECT_EQ(in.m_keyStates[264], step.m_up) << "refresh " << n;
        EXPECT_EQ(in.m_keyStates[265], step.m_down) << "refresh " << n;
        ++n;
    }
}

// Play reads key states: a key or a mouse button pressed and let go again before the refresh
// (a quick tap, a slow frame) is held for that refresh and let go at the next; two such taps are
// two presses with a released refresh between them; a tap followed by a hold is one press.
TEST_F(InputTest, AKeyOrButtonTappedBetweenTwoRefreshesHoldsForOneRefresh)
{
    cInput& in = Start();
    in.SetMode(0);
    // "dudu" reads 1, 0, 1, 0: the second tap waits until a released refresh has been seen. "dud"
    // ends with the key held, so it reads 1, 1 with no gap and drops only with the "u". The last
    // steps leave the key up.
    struct tRefresh
    {
        const char* m_events; // before the refresh: d down, u up
        int m_state;
    } steps[] = {
        {"", 0},  {"du", 1}, {"", 0},  {"dudu", 1}, {"", 0}, {"", 1},  {"", 0},
        {"d", 1}, {"", 1},   {"u", 0}, {"dud", 1},  {"", 1}, {"u", 0}, {"", 0},
    };
    // The same steps run for a key and for a mouse button, as both must keep the same rules.
    for (int device = 0; device < 2; ++device)
    {
        const int code = device == 0 ? 30 : KEY_MOUSE1;
        uint32_t now = 1000;
        int n = 0;
        for (const tRefresh& step : steps)
        {
            for (const char* e = step.m_events; *e; ++e)
            {
                if (device == 0)
                    Key(SDL_SCANCODE_A, *e == 'd');
                else
                    Button(SDL_BUTTON_LEFT, *e == 'd');
            }
            RefreshAt(now++);
            EXPECT_EQ(in.m_keyStates[code], step.m_state)
                << "device " << device << " refresh " << n;
            ++n;
        }
    }
}

TEST_F(InputTest, MouseCurveWindowAndInvertedAxis)
{
    cInput& in = Start();
    in.SetWindow(0, 0, 640, 480);
    Move(100, 50);
    RefreshAt(1000);
    EXPECT_EQ(in.m_mouseX, 100);
    EXPECT_EQ(in.m_mouseY, 50);
    EXPECT_EQ(in.m_mouseMoveX, 100);

    // The exponent is 0.5 plus a hundredth of the sensitivity. Hence X gives 4 to the power 1.5 =
    // 8, and Y the square root of 9 = 3.
    in.SetSensitivity(150, -5); // clamped to 100 and 0: exponents 1.5 and 0.5
    Move(4, 9);
    RefreshAt(1010);
    EXPECT_EQ(in.m_mouseMoveX, 8);
    EXPECT_EQ(in.m_mouseMoveY, 3);
    // The curve works on the size of the movement and the sign is put back, so the way back is as
    // long as the way out and the pointer returns to 100.
    Move(-4, -9);
    RefreshAt(1020);
    EXPECT_EQ(in.m_mouseMoveX, -8);
    EXPECT_EQ(in.m_mouseMoveY, -3);
    EXPECT_EQ(in.m_mouseX, 100);

    in.SetSensitivity(50, 50); // linear
    // Inverting changes the reported movement and the pointer alike: 10 becomes -10, and Y goes
    // from 50 to 40.
    in.SwapYAxe(1);
    Move(0, 10);
    RefreshAt(1030);
    EXPECT_EQ(in.m_mouseMoveY, -10);
    EXPECT_EQ(in.m_mouseY, 40);
    // Far beyond the window in both directions. With Y inverted, -5000 counts as downwards, so the
    // pointer stops at 640 and 480; the far edges themselves can be reached.
    Move(5000, -5000);
    RefreshAt(1040);
    EXPECT_EQ(in.m_mouseX, 640);
    EXPECT_EQ(in.m_mouseY, 480);
    EXPECT_TRUE(RefreshAt(1050).empty());
    EXPECT_EQ(in.m_mouseMoveX, 0); // the movement is that of the last refresh only
}

TEST_F(InputTest, JoystickAxesHatsAndButtonsFromSdlEvents)
{
    const SDL_JoystickID first = AttachJoystick();
    const SDL_JoystickID second = AttachJoystick();
    cInput& in = Start();
    // Each row starts from the state the rows before it left. The scaled value is (raw + 1) x
    // 0.030517576, cut to a whole number: 15597 gives 476 and 15564 gives 475. An axis key goes
    // down above 524 and comes up only at 475, so a stick resting near one limit does not flicker.
    // On a swing across the middle the old direction is released before the new one is pressed.
    struct tRow
    {
        const char* m_what;
        SDL_JoystickID m_which;
        Uint32 m_type;
        int m_index;
        int m_value;
        std::vector<tEvent> m_events;
    } rows[] = {
        {"X under the press point", first, SDL_JOYAXISMOTION, 0, 17200, {}}, // value 524
        {"X past 525", first, SDL_JOYAXISMOTION, 0, 17300, {{299, KEY_PRESS}}},
        {"X full", first, SDL_JOYAXISMOTION, 0, 32767, {}},
        {"X back to 476", first, SDL_JOYAXISMOTION, 0, 15597, {}},
        {"X back to 475", first, SDL_JOYAXISMOTION, 0, 15564, {{299, KEY_RELEASE}}},
        {"X full again", first, SDL_JOYAXISMOTION, 0, 32767, {{299, KEY_PRESS}}},
        {"X swings to full negative",
         first,
         SDL_JOYAXISMOTION,
         0,
         -32768,
         {{299, KEY_RELEASE}, {298, KEY_PRESS}}},
        {"X to rest", first, SDL_JOYAXISMOTION, 0, 0, {{298, KEY_RELEASE}}},
        {"X positive then straight to rest",
         first,
         SDL_JOYAXISMOTION,
         0,
         32767,
         {{299, KEY_PRESS}}},
        {"", first, SDL_JOYAXISMOTION, 0, -1, {{299, KEY_RELEASE}}},
        {"slider 2 of joystick 2",
         second,
         SDL_JOYAXISMOTION,
         7,
         32767,
         {{266 + 56 + 32 + 15, KEY_PRESS}}},
        {"hat of joystick 2 right", second, SDL_JOYHATMOTION, 0, SDL_HAT_RIGHT, {{372, KEY_PRESS}}},
        {"hat of joystick 2 down",
         second,
         SDL_JOYHATMOTION,
         0,
         SDL_HAT_DOWN,
         {{372, KEY_RELEASE}, {370 + 4, KEY_PRESS}}},
        {"hat centred", second, SDL_JOYHATMOTION, 0, SDL_HAT_CENTERED, {{374, KEY_RELEASE}}},
        {"button 1 of joystick 1", first, SDL_JOYBUTTONDOWN, 0, 1, {{266, KEY_PRESS}}},
        {"button 32 of joystick 2", second, SDL_JOYBUTTONDOWN, 31, 1, {{266 + 56 + 31, KEY_PRESS}}},
        {"button 1 up", first, SDL_JOYBUTTONUP, 0, 0, {{266, KEY_RELEASE}}},
    };
    uint32_t now = 3000;
    for (const tRow& row : rows)
    {
        JoyEvent(row.m_which, row.m_type, row.m_index, row.m_value);
        // 17 rows of 10 ms take 170 ms, less than the 250 ms before a first repeat, so no
        // KEY_REPEAT can slip into the expected events.
        EXPECT_EQ(RefreshAt(now += 10), row.m_events) << row.m_what;
    }
    // A joystick takes 56 codes from 266 on: 32 buttons, 16 axis directions, 8 hat directions.
    // Button 32 of the second one is 266 + 56 + 31 = 353, and no row lets it go.
    EXPECT_EQ(in.m_keyStates[266 + 56 + 31], 1);
    EXPECT_EQ(in.m_keyStates[299], 0);
    EXPECT_EQ(in.m_joyAxes[0][0], 0);
    EXPECT_EQ(in.m_joyAxes[1][7], 999); // 32768 x 0.030517576, truncated
    // The hats of the second joystick begin at 266 + 56 + 48 = 370. Directions count clockwise
    // from up in eighths, so right is 2, which gives 372; the names count from 1, hence Hat3.
    EXPECT_STREQ(in.GetKeyName(372), "Joy2-Hat3");
}

TEST_F(InputTest, AxisEventsComeInEitherModeButHatsAndButtonsOnlyInModeOne)
{
    const SDL_JoystickID id = AttachJoystick();
    cInput& in = Start();
    in.SetMode(0);
    JoyEvent(id, SDL_JOYAXISMOTION, 1, 32767);
    JoyEvent(id, SDL_JOYHATMOTION, 0, SDL_HAT_UP);
    JoyEvent(id, SDL_JOYBUTTONDOWN, 2, 1);
    // 301 is the positive direction of axis 1: 298 + 2 x 1 + 1. The hat and the button leave no
    // event in mode 0, but their states are set, as the next two checks show.
    EXPECT_EQ(RefreshAt(1000), (std::vector<tEvent>{{301, KEY_PRESS}}));
    EXPECT_EQ(in.m_keyStates[314], 1);
    EXPECT_EQ(in.m_keyStates[268], 1);
}

TEST_F(InputTest, RingHoldsAtMost255Events)
{
    cInput& in = Start();
    // Goes through all four kinds, which relies on their values following one another from
    // KEY_PRESS.
    for (int i = 0; i < 255; ++i)
        ASSERT_EQ(in.PutKey(i % 300, KEY_PRESS + i % 4), 1) << i;
    // A full ring refuses the new event and does not overwrite the oldest; the loop below still
    // reads all 255 in order.
    EXPECT_EQ(in.PutKey(5, KEY_PRESS), 0);
    EXPECT_STREQ(in.GetLastError(), "Key Buffer full");
    for (int i = 0; i < 255; ++i)
    {
        int code, kind;
        ASSERT_EQ(in.GetKey(&code, &kind), 1);
        EXPECT_EQ(code, i % 300);
        EXPECT_EQ(kind, KEY_PRESS + i % 4);
    }
    int code, kind;
    EXPECT_EQ(in.GetKey(&code, &kind), 0);
    EXPECT_STREQ(in.GetLastError(), "Key Buffer empty");
    EXPECT_EQ(in.KeyHit(), 0);

    // Across the wrap-around the order holds.
    for (int round = 0; round < 3; ++round)
    {
        // Three rounds of 200 go past the end of a ring that holds 255, so the read and write
        // positions have to wrap and still agree.
        for (int i = 0; i < 200; ++i)
            ASSERT_EQ(in.PutKey(i, KEY_RELEASE), 1);
        for (int i = 0; i < 200; ++i)
        {
            ASSERT_EQ(in.GetKey(&code, &kind), 1);
            ASSERT_EQ(code, i);
            ASSERT_EQ(kind, KEY_RELEASE);
        }
    }
    // What the encoding cannot carry is refused.
    EXPECT_EQ(in.PutKey(1024, KEY_PRESS), 0);
    EXPECT_EQ(in.PutKey(-1, KEY_PRESS), 0);
    EXPECT_EQ(in.PutKey(3, 5), 0);
    EXPECT_EQ(in.KeyHit(), 0);
}

TEST_F(InputTest, ModeChangeEmptiesTheRing)
{
    cInput& in = Start();
    in.PutKey(1, KEY_PRESS);
    in.SetMode(1); // unchanged: kept
    EXPECT_EQ(in.KeyHit(), 1);
    in.SetMode(0);
    EXPECT_EQ(in.KeyHit(), 0);
    in.PutKey(1, KEY_PRESS);
    in.EmptyBuffer();
    EXPECT_EQ(in.KeyHit(), 0);
}

TEST_F(InputTest, NotReadyBeforeInit)
{
    // Created without Init: every call has to report failure through its return value instead of
    // touching devices that were not opened.
    cInput in;
    EXPECT_EQ(in.IsReady(), 0);
    EXPECT_EQ(in.Refresh(), 0);
    EXPECT_STREQ(in.GetLastError(), "Refresh: Input not initialized or devices not acquired");
    // Its result is not checked; what matters is that nothing can be read afterwards.
    in.PutKey(30, KEY_PRESS);
    EXPECT_EQ(in.KeyHit(), 0);
    int code, kind;
    EXPECT_EQ(in.GetKey(&code, &kind), 0);
    EXPECT_EQ(in.Acquire(), 0);
    EXPECT_EQ(in.UnAcquire(), 0);
}

TEST_F(InputTest, AcquireStartsCleanAndUnAcquireStopsReading)
{
    cInput& in = Start();
    EXPECT_EQ(in.IsReady(), 1);
    // Queued but not yet refreshed when the devices are acquired. The key is then known as held,
    // yet gives no press event, since it went down before the acquisition.
    Key(SDL_SCANCODE_W, true);
    in.PutKey(7, KEY_PRESS);
    ASSERT_EQ(in.Acquire(), 1);
    EXPECT_EQ(in.KeyHit(), 0); // what was buffered is dropped
    EXPECT_EQ(in.m_keyStates[17], 0);
    EXPECT_EQ(RefreshAt(1000), std::vector<tEvent>{});
    EXPECT_EQ(in.m_keyStates[17], 1); // the device still knows it is held

    ASSERT_EQ(in.UnAcquire(), 1);
    EXPECT_EQ(in.m_keyStates[17], 0);
    // Let go while nothing is acquired. After the next Acquire no release for it turns up; only
    // the press of E does.
    Key(SDL_SCANCODE_W, false);
    s_now = 1100;
    EXPECT_EQ(in.Refresh(), 0);
    ASSERT_EQ(in.Acquire(), 1);
    Key(SDL_SCANCODE_E, true);
    EXPECT_EQ(RefreshAt(1200), (std::vector<tEvent>{{18, KEY_PRESS}}));
}

TEST_F(InputTest, ExclusiveDevicesAreLostWithTheFocusAndComeBackWithIt)
{
    cInput& in = Start();
    EXPECT_EQ(in.SetAsExclusive(1), 1);
    // Asking again for what is already set must succeed too.
    EXPECT_EQ(in.SetAsExclusive(1), 1);
    ASSERT_EQ(in.IsReady(), 1);
    Key(SDL_SCANCODE_D, true);
    EXPECT_EQ(RefreshAt(1000), (std::vector<tEvent>{{32, KEY_PRESS}}));

    ShowWindow(m_window, SW_HIDE); // the window is no longer the active one
    s_now = 1100;
    // This refresh discovers the loss and reports it. The second one shows that the input does not
    // take the devices back by itself.
    EXPECT_EQ(in.Refresh(), 0);
    EXPECT_EQ(in.Refresh(), 0); // not acquired until the focus handler acquires
    ShowWindow(m_window, SW_SHOW);
    ASSERT_EQ(in.Acquire(), 1);
    Key(SDL_SCANCODE_F, true);
    // D was still down when the devices were lost. Neither a press nor a release of it is reported
    // after the return, only the new key F.
    EXPECT_EQ(RefreshAt(1200), (std::vector<tEvent>{{33, KEY_PRESS}}));
    EXPECT_EQ(in.SetAsExclusive(0), 1);
    EXPECT_EQ(in.IsReady(), 1);
}

TEST_F(InputTest, KeyNamesAndCharacters)
{
    cInput& in = Start();
    // Mostly the edges of the ranges: keys up to 255, mouse from 256, wheel 264 and 265, then four
    // joysticks of 56 codes, 266 + 4 x 56 = 490, which is the first invalid code. A valid code
    // without a name gives "<>", one outside the range "Invalid key".
    const struct
    {
        int m_code;
        const char* m_name;
    } names[] = {
        {-1, "Invalid key"},  {0, "<>"},
        {1, "escape"},        {11, "0"},
        {56, "l-alt"},        {84, "<>"},
        {183, "sysrq"},       {201, "PgUp"},
        {237, "mediaselect"}, {255, "<>"},
        {256, "Mouse 1"},     {263, "Mouse 8"},
        {264, "Wheel Up"},    {265, "Wheel Dn"},
        {266, "Joy1-B1"},     {297, "Joy1-B32"},
        {298, "Joy1-AxeX-"},  {299, "Joy1-AxeX+"},
        {308, "Joy1-RotZ-"},  {313, "Joy1-S2+"},
        {314, "Joy1-Hat1"},   {321, "Joy1-Hat8"},
        {322, "Joy2-B1"},     {372, "Joy2-Hat3"},
        {489, "Joy4-Hat8"},   {490, "Invalid key"},
    };
    for (const auto& n : names)
        EXPECT_EQ(std::string(in.GetKeyName(n.m_code)), n.m_name) << n.m_code;

    // 0 means that the key types nothing. The number pad digits 71, 76 and 82 give a character
    // only when shifted, and mouse codes and negative codes are answered with 0 as well.
    const struct
    {
        int m_code;
        char m_plain;
        char m_shifted;
    } chars[] = {{2, '1', '!'},  {3, '2', '@'},   {13, '=', '+'},  {16, 'q', 'Q'},  {27, ']', '}'},
                 {30, 'a', 'A'}, {40, '\'', '"'}, {41, '`', '~'},  {43, '\\', '|'}, {53, '/', '?'},
                 {55, '*', '*'}, {57, ' ', ' '},  {71, 0, '7'},    {76, 0, '5'},    {82, 0, '0'},
                 {83, '.', '.'}, {141, '=', '='}, {181, '/', '/'}, {1, 0, 0},       {28, 0, 0},
                 {256, 0, 0},    {-3, 0, 0}};
    for (const auto& c : chars)
    {
        EXPECT_EQ(in.Scan2ASCII(c.m_code, 0), c.m_plain) << c.m_code;
        EXPECT_EQ(in.Scan2ASCII(c.m_code, 1), c.m_shifted) << c.m_code;
    }
}

TEST_F(InputTest, EveryNamedKeyCanBeTypedExceptThePc98Keys)
{
    cInput& in = Start();
    // Marks each code that some SDL scancode is turned into. Code 0 may be marked too, which does
    // no harm because the loop below starts at 1.
    bool reachable[256] = {};
    for (int s = 0; s < SDL_NUM_SCANCODES; ++s)
        reachable[DikFromSdlScancode(s)] = true;
    const int unreachable[] = {DIK_AT, DIK_COLON, DIK_UNDERLINE, DIK_AX, DIK_UNLABELED, DIK_WAKE};
    for (int code = 1; code < 256; ++code)
    {
        if (!strcmp(in.GetKeyName(code), "<>"))
        {
            // The rule holds in both directions: a key that can be pressed must have a name, and a
            // named key must be reachable.
            EXPECT_FALSE(reachable[code]) << code << " has no name";
            continue;
        }
        bool exception = false;
        for (int u : unreachable)
            exception |= u == code;
        // Compares for equality, so a listed key that becomes reachable fails as well and the list
        // has to be kept up to date.
        EXPECT_EQ(reachable[code], !exception) << in.GetKeyName(code);
    }
}

TEST_F(InputTest, DirectInputResultTexts)
{
    EXPECT_STREQ(GetDIError(DI_OK), "DI_OK The operation completed successfully");
    EXPECT_STREQ(GetDIError(DIERR_INPUTLOST),
                 "DIERR_INPUTLOST Access to the input device has been lost. It must be reacquired");
    EXPECT_STREQ(GetDIError(HRESULT(0x80001234u)), "Unknown DI Error ");
    // Some DirectInput names share one value, and the text can carry only one of them:
    // DI_NOTATTACHED reads as DI_BUFFEROVERFLOW, DIERR_OTHERAPPHASPRIO as DIERR_HANDLEEXISTS and
    // DIERR_NOTFOUND as DIERR_OBJECTNOTFOUND.
    const struct
    {
        HRESULT m_code;
        const char* m_name;
    } named[] = {
        {DI_BUFFEROVERFLOW, "DI_BUFFEROVERFLOW"},
        {DI_NOTATTACHED, "DI_BUFFEROVERFLOW"},
        {DI_POLLEDDEVICE, "DI_POLLEDDEVICE"},
        {DI_TRUNCATEDANDRESTARTED, "DI_TRUNCATEDANDRESTARTED"},
        {DI_WRITEPROTECT, "DI_WRITEPROTECT"},
        {DIERR_NOTACQUIRED, "DIERR_NOTACQUIRED"},
        {DIERR_OTHERAPPHASPRIO, "DIERR_HANDLEEXISTS"},
        {DIERR_NOTFOUND, "DIERR_OBJECTNOTFOUND"},
        {DIERR_UNPLUGGED, "DIERR_UNPLUGGED"},
        {E_HANDLE, "E_HANDLE"},
        {CO_E_NOTINITIALIZED, "CO_E_NOTINITIALIZED"},
        {E_PENDING, "E_PENDING"},
        {DIERR_UNSUPPORTED, "DIERR_UNSUPPORTED"},
        {DIERR_GENERIC, "DIERR_GENERIC"},
        {DIERR_MAPFILEFAIL, "DIERR_MAPFILEFAIL"},
        {DIERR_DEVICENOTREG, "DIERR_DEVICENOTREG"},
    };
    for (const auto& n : named)
    {
        const std::string text = GetDIError(n.m_code);
        // The text must begin with the name and a space. The length check after it makes sure that
        // a description follows and not just the bare name.
        EXPECT_EQ(text.rfind(std::string(n.m_name) + " ", 0), 0u) << text;
        EXPECT_GT(text.size(), strlen(n.m_name) + 10) << text;
    }
}

TEST_F(InputTest, InputInitAndInputDone)
{
    // Works on the global g_input and not on the fixture's m_input, which stays null. The last
    // argument is the starting mode, and InputDone must set the global back to null.
    InputInit(m_window, GetModuleHandleA(nullptr), 0);
    ASSERT_NE(g_input, nullptr);
    EXPECT_EQ(g_input->GetMode(), 0);
    EXPECT_EQ(g_input->IsReady(), 1);
    InputDone();
    EXPECT_EQ(g_input, nullptr);
}

TEST_F(InputTest, InputInitFailureEndsTheProgramThroughTheErrorReport)
{
    zrtest::TempDir dir;
    SetLogFileName(dir.File("debug.log").c_str());
    ClearLogFile();
    // A window that is gone cannot own the devices.
    HWND gone = CreateWindowExA(0, "InputTest", "gone", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    DestroyWindow(gone);
    // A failed start is raised as an error and not returned, so a caller needs no check of its
    // own. The log must hold both the message and the name of the function it passed through.
    EXPECT_THROW(InputInit(gone, GetModuleHandleA(nullptr), 0), cBackTraceException);
    const std::string log = zrtest::ReadFileText(dir.File("debug.log"));
    EXPECT_NE(log.find("[INPUT   ] Input could not initialize\n"), std::string::npos) << log;
    EXPECT_NE(log.find("InputInit"), std::string::npos) << log;
    // Called after the failed start as well, so that no global input is left for the tests that
    // follow.
    InputDone();
    // The log name is global and still points into the temporary folder of this test, so it is set
    // to a plain name before that folder's object goes away.
    SetLogFileName("debug.log");
}
