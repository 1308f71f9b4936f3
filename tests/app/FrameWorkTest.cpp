// The framework's parts that need no renderer: the frame-rate counter, the frame step across the
// clock's wrap, the camera model key, the move speed, the shader name list, the weapon check of
// "-chkweapons" and the focus handlers.
#include "app/FrameWork.h"

#include "app/EntryRoutine.h"
#include "app/GameApp.h"
#include "entity/EntityReplicator.h"
#include "entity/ObjEntity.h"
#include "entity/ObjManager.h"
#include "foundation/debug/Log.h"
#include "foundation/input/Input.h"
#include "objects/GameData.h"
#include "platform/Time.h"
#include "render/RenderInterface.h"
#include "support/TestSupport.h"

#include <SDL.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
// Tests cFrameWork, cGameApp's line helpers and CHKWeapons by driving them directly and checking
// return values, camera state and log text. Time comes from s_now, which stands still unless a
// test adds to it, so a frame step is an exact number of milliseconds. Log text reaches a test
// through Capture and s_log, which have to be set before the call and cleared afterwards. The
// focus tests use a real window and the SDL event queue instead. Globals such as g_input,
// renderInterface and the log hook are shared by the tests, so each test that replaces one puts it
// back.
uint32_t s_now = 0;
uint32_t TestClock()
{
    return s_now;
}

std::string* s_log = nullptr;
// Appends each piece of text to the string s_log points at, so a message logged in several calls
// still compares as one text. With s_log null the text is dropped; the result is 1 either way.
int Capture(const char* text)
{
    if (s_log)
        *s_log += text;
    return 1;
}

// The replaced clock and a plain input object whose key states the test sets by hand.
class FrameStep : public testing::Test
{
protected:
    void SetUp() override
    {
        SetTickSource(TestClock);
        // 256 ms before the 32-bit counter wraps, so a test that adds more than that crosses zero:
        // after 300 ms the clock reads 44. A cFrameWork made in the test body takes its time mark
        // from this value, so the clock has to be set first.
        s_now = 0xFFFFFF00u;
        g_input = &m_input;
    }
    // m_input ends with the fixture, so g_input must not keep pointing at it. The focus test
    // further down also relies on a null g_input to know that no input exists yet.
    void TearDown() override
    {
        g_input = nullptr;
        SetTickSource(nullptr);
    }
    cInput m_input;
};
} // namespace

TEST_F(FrameStep, TheFrameRateCounterMeasuresWholeSecondsAcrossTheWrap)
{
    struct tRow
    {
        const char* what;
        // Added to the clock on top of the earlier rows: 0, 999 and 1 add up to the first full
        // 1000 ms.
        uint32_t advance; // ms before the call
        // Frames counted divided by the seconds really elapsed, not by one. The last row has 500 +
        // 750 = 1250 ms and three frames, so 3 / 1.25 = 2.4. Between measurements the old value
        // stays, hence 3.0 at 500 ms.
        float fps;        // expected value after the call
        int restarted;    // whether the measurement was taken
    };
    cFrameWork frameWork; // its mark is "now": 0xFFFFFF00
    const tRow rows[] = {
        {"first call, nothing elapsed", 0, 0.0f, 0},
        {"999 ms: not yet", 999, 0.0f, 0},
        {"1000 ms: three frames in one second, across the wrap", 1, 3.0f, 1},
        {"counting again from one", 500, 3.0f, 0},
        {"1250 ms later: three frames (the measuring one counts first)", 750, 2.4f, 1},
    };
    for (const tRow& row : rows)
    {
        s_now += row.advance;
        frameWork.CountFrameRate();
        EXPECT_NEAR(frameWork.m_fFps, row.fps, 1e-4f) << row.what;
    }
}

TEST(FrameWorkUnits, TheStepIsTheUnsignedDifferenceOfTwoTickCounts)
{
    // The first row crosses the wrap: 0x100 - 0xFFFFFF00 is 0x200 in unsigned arithmetic, 512 ms.
    // The last one crosses the sign bit, where a signed reading of the counts would see a huge
    // jump instead of 1 ms.
    struct tRow
    {
        uint32_t from, to;
        float seconds;
    } rows[] = {
        {0xFFFFFF00u, 0x00000100u, 0.512f},
        {1000, 1100, 0.1f},
        {5, 5, 0.0f},
        {0x7FFFFFFFu, 0x80000000u, 0.001f},
    };
    for (const tRow& row : rows)
        EXPECT_NEAR(cFrameWork::TickStep(row.from, row.to), row.seconds, 1e-6f) << row.from << " -> " << row.to;
    EXPECT_EQ(cFrameWork::MoveSpeed(0), 6.0f);
    EXPECT_EQ(cFrameWork::MoveSpeed(1), 9.0f);
}

TEST_F(FrameStep, TabCyclesTheCameraModelOncePerPress)
{
    cFrameWork frameWork;
    EXPECT_EQ(frameWork.m_nCameraModel % 3, FW_CAMERA_FLY);
    EXPECT_STREQ(frameWork.GetCameraModelName(), "fly");
    // Starts after "fly", the model a new frame work has, and ends on it again, so the step past
    // the last model is covered too.
    const char* expected[] = {"walk", "free", "fly"};
    for (const char* name : expected)
    {
        m_input.m_keyStates[FW_KEY_TAB] = 1;
        // The clock is not advanced here, so only the change of the key state from up to down can
        // cause a step.
        for (int held = 0; held < 3; ++held) // held down: one step only
        {
            EXPECT_EQ(frameWork.MainLoop(), 1);
            EXPECT_STREQ(frameWork.GetCameraModelName(), name);
        }
        // One frame has to see the key up, or the next round's press would look like the same one
        // still held. The release itself must not change the model.
        m_input.m_keyStates[FW_KEY_TAB] = 0;
        frameWork.MainLoop();
        EXPECT_STREQ(frameWork.GetCameraModelName(), name);
    }
}

TEST_F(FrameStep, HeldKeysMoveAndTurnTheCameraByTheStep)
{
    struct tRow
    {
        const char* what;
        int model;
        int key;
        int shift;
        // The distance is the speed times one second: 6 without shift and 9 with it, negative for
        // back, left and down.
        float forward, right, up; // units along the camera's own axes after one second
    } rows[] = {
        {"fly forward", FW_CAMERA_FLY, FW_KEY_Y, 0, 6.0f, 0.0f, 0.0f},
        {"free forward", FW_CAMERA_FREE, FW_KEY_Y, 0, 6.0f, 0.0f, 0.0f},
        {"walk forward", FW_CAMERA_WALK, FW_KEY_Y, 0, 6.0f, 0.0f, 0.0f},
        {"fly back with shift", FW_CAMERA_FLY, FW_KEY_H, 1, -9.0f, 0.0f, 0.0f},
        {"walk left", FW_CAMERA_WALK, FW_KEY_G, 0, 0.0f, -6.0f, 0.0f},
        {"free right", FW_CAMERA_FREE, FW_KEY_J, 0, 0.0f, 6.0f, 0.0f},
        {"fly up", FW_CAMERA_FLY, FW_KEY_F, 0, 0.0f, 0.0f, 6.0f},
        {"walk down with shift", FW_CAMERA_WALK, FW_KEY_C, 1, 0.0f, 0.0f, -9.0f},
    };
    for (const tRow& row : rows)
    {
        SCOPED_TRACE(row.what);
        // A new object for each row, so neither the camera nor the time mark carries over from the
        // row before, while s_now simply runs on.
        cFrameWork frameWork;
        frameWork.m_nCameraModel = row.model;
        frameWork.m_camera.SetPosition(cVector3(1.0f, 5.0f, -2.0f));
        frameWork.m_camera.m_vAngles = cVector3(10.0f, 30.0f, 0.0f);
        frameWork.m_camera.WalkApply();
        frameWork.MainLoop(); // the first frame has no step
        const cVector3 start = frameWork.m_camera.m_vPos;
        // The axes are taken before the move, and the displacement is measured against them
        // afterwards. They are read after the first frame, so they are the ones that frame left in
        // place.
        const cVector3 dir = frameWork.m_camera.m_vDir, right = frameWork.m_camera.m_vRight,
                       up = frameWork.m_camera.m_vUp;
        m_input.m_keyStates[row.key] = 1;
        m_input.m_keyStates[FW_KEY_LSHIFT] = row.shift;
        // Ten steps of 100 ms make one second, so the total equals the speed. In the first row the
        // third step crosses the clock's wrap.
        for (int i = 0; i < 10; ++i)
        {
            s_now += 100;
            frameWork.MainLoop();
        }
        // m_input is shared by all rows; a key left down would add its movement to the next row
        // and to the turning part below.
        m_input.m_keyStates[row.key] = 0;
        m_input.m_keyStates[FW_KEY_LSHIFT] = 0;
        const cVector3 d(frameWork.m_camera.m_vPos.x - start.x, frameWork.m_camera.m_vPos.y - start.y,
                         frameWork.m_camera.m_vPos.z - start.z);
        if (row.model == FW_CAMERA_WALK)
        {
            // Walking keeps to the ground plane; up and down are straight up and down.
            const float flat = std::sqrt(dir.x * dir.x + dir.z * dir.z);
            const float rflat = std::sqrt(right.x * right.x + right.z * right.z);
            // The camera is tilted, so the level part of its direction is shorter than one.
            // Dividing by that length gives the true distance over the ground, and the tilt must
            // not slow the walk down.
            EXPECT_NEAR((d.x * dir.x + d.z * dir.z) / flat, row.forward, 1e-3f);
            EXPECT_NEAR((d.x * right.x + d.z * right.z) / rflat, row.right, 1e-3f);
            EXPECT_NEAR(d.y, row.up, 1e-3f);
        }
        else
        {
            // Off the ground plane each component is the dot product with one full axis, so a
            // tilted view also moves the camera in height when going forward.
            EXPECT_NEAR(d.x * dir.x + d.y * dir.y + d.z * dir.z, row.forward, 1e-3f);
            EXPECT_NEAR(d.x * right.x + d.y * right.y + d.z * right.z, row.right, 1e-3f);
            EXPECT_NEAR(d.x * up.x + d.y * up.y + d.z * up.z, row.up, 1e-3f);
        }
    }

    // Turning: U +120 and T -120 degrees a second, the mouse a quarter degree per unit; the
    // change is kept as the last angle delta.
    cFrameWork frameWork;
    frameWork.MainLoop();
    m_input.m_keyStates[FW_KEY_U] = 1;
    // Half a second at 120 degrees a second gives 60.
    s_now += 500;
    frameWork.MainLoop();
    EXPECT_NEAR(frameWork.m_camera.m_vAngles.y, 60.0f, 1e-3f);
    m_input.m_keyStates[FW_KEY_U] = 0;
    m_input.m_keyStates[FW_KEY_T] = 1;
    m_input.m_mouseMoveX = 8;
    m_input.m_mouseMoveY = -12;
    // A quarter second of T gives -30 degrees and the 8 mouse units give +2, together -28, so the
    // angle goes from 60 to 32. The mouse part does not depend on the step. Vertically, -12 units
    // give -3.
    s_now += 250;
    frameWork.MainLoop();
    EXPECT_NEAR(frameWork.m_camera.m_vAngleDelta.y, -30.0f + 2.0f, 1e-3f);
    EXPECT_NEAR(frameWork.m_camera.m_vAngleDelta.x, -3.0f, 1e-3f);
    EXPECT_NEAR(frameWork.m_camera.m_vAngles.y, 32.0f, 1e-3f);
    EXPECT_NEAR(frameWork.m_camera.m_vAngles.x, -3.0f, 1e-3f);
}

TEST_F(FrameStep, ACloseRequestEndsTheNextFrame)
{
    cFrameWork frameWork;
    EXPECT_EQ(frameWork.MainLoop(), 1);
    EXPECT_EQ(frameWork.OnClose(), 0); // the window stays
    // OnClose only leaves this flag behind; the loop learns of the request from MainLoop returning
    // 0 on the next frame.
    EXPECT_EQ(frameWork.m_bCloseRequest, 1);
    EXPECT_EQ(frameWork.MainLoop(), 0);
}

TEST(FrameWorkUnits, ShaderScriptNamesCompareWithoutCaseOrSlashKind)
{
    cFrameWork frameWork;
    frameWork.ShaderRegisterBegin();
    // The result is 1 for a name not met since ShaderRegisterBegin and 0 for one already known. A
    // null name also gives 0.
    EXPECT_EQ(frameWork.ShaderRegisterName("a\\b.script"), 1);
    EXPECT_EQ(frameWork.ShaderRegisterName("A/B.SCRIPT"), 0);
    EXPECT_EQ(frameWork.ShaderRegisterName("a\\c.script"), 1);
    EXPECT_EQ(frameWork.ShaderRegisterName(nullptr), 0);
    frameWork.ShaderRegisterEnd();
    // The same name gave 0 above; after ShaderRegisterEnd the earlier names no longer count.
    EXPECT_EQ(frameWork.ShaderRegisterName("A/B.SCRIPT"), 1);
}

namespace
{
cEntityReplicator s_testWeapon = {"cTestWeapon", 0, "weapon_test", -1, nullptr, nullptr, 1, 0, "", ""};
}

TEST(FrameWorkUnits, TheWeaponCheckNamesEachWeaponsClass)
{
    // A class is registered for the whole process, so a repeated run of this test must not
    // register it a second time.
    if (cObjManager::GetClassIdByName("weapon_test") < 0)
        RegisterEntityClass(&s_testWeapon, &cObjEntity::s_replicator, nullptr);
    std::string log;
    s_log = &log;
    SetLogHook(Capture);

    CHKWeapons(nullptr);
    EXPECT_NE(log.find("No game data\n"), std::string::npos) << log;

    cGameData data;
    // Covers a known class, an unknown one, an empty name and a repeat. The empty entry gives no
    // line at all, while the repeated one is reported again, so four weapons make three lines.
    for (const char* name : {"weapon_test", "weapon_nosuch", "", "weapon_test"})
    {
        tGameWeapon weapon;
        memset(&weapon, 0, sizeof weapon);
        snprintf(weapon.m_class, sizeof weapon.m_class, "%s", name);
        data.m_weapons.Add(weapon);
    }
    log.clear();
    CHKWeapons(&data);
    EXPECT_EQ(log, "'weapon_test' OK\n'weapon_nosuch' FAILED\n'weapon_test' OK\n");
    SetLogHook(nullptr);
    // log is a local string, so the pointer to it must not outlive the test.
    s_log = nullptr;
}

namespace
{
// Sends the focus change the way the system would, through the SDL queue, then pumps messages
// until none is left. The window's handlers have therefore run by the time this returns, and other
// waiting messages have been handled too.
void PushFocus(HWND window, Uint8 event)
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(GetSDLWindow(window));
    e.window.event = event;
    SDL_PushEvent(&e);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}
} // namespace

TEST(FrameWorkFocus, FocusAcquiresAndReleasesTheInputOnceItExists)
{
    ASSERT_TRUE(InitPlatformVideo());
    zrtest::TempDir dir;
    SetLogFileName(dir.File("debug.log").c_str());
    cFrameWork frameWork;
    ASSERT_EQ(frameWork.Init(GetModuleHandleA(nullptr), nullptr, "", SW_SHOWNORMAL, 0, nullptr), 1);
    struct tRow
    {
        const char* what;
        // The rows depend on their order: the input is made at the first row that wants it and
        // stays for the rest. For the rows before that, the key and ring columns are not checked.
        bool withInput;
        Uint8 event;
        int active;
        int keyHeld;  // a held key survives only while the devices are not released
        int ringKept; // acquiring empties the ring
    } rows[] = {
        {"no input yet: loss", false, SDL_WINDOWEVENT_FOCUS_LOST, 0, 1, 1},
        {"no input yet: gain", false, SDL_WINDOWEVENT_FOCUS_GAINED, 1, 1, 1},
        {"loss releases", true, SDL_WINDOWEVENT_FOCUS_LOST, 0, 0, 1},
        {"gain acquires", true, SDL_WINDOWEVENT_FOCUS_GAINED, 1, 0, 0},
    };
    for (const tRow& row : rows)
    {
        SCOPED_TRACE(row.what);
        if (row.withInput && !g_input)
            InputInit(g_hWnd, g_hInstance, 1);
        if (g_input)
        {
            g_input->m_keyStates[30] = 1;
            // The loss row leaves its key press in the ring. Emptying it first means each row
            // starts with exactly one entry.
            g_input->EmptyBuffer();
            g_input->PutKey(30, KEY_PRESS);
        }
        PushFocus(g_hWnd, row.event);
        EXPECT_EQ(frameWork.IsActive(), row.active);
        if (g_input)
        {
            EXPECT_EQ(g_input->m_keyStates[30], row.keyHeld);
            EXPECT_EQ(g_input->KeyHit(), row.ringKept);
        }
    }
    InputDone();
    // The qualified name calls cApplication's own Done, even if a derived class overrides it.
    frameWork.cApplication::Done();
    MSG msg;
    // Throws away what closing left in the queue, so that the next test does not receive it.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
    {
    }
    SetLogFileName("/dev/null");
}

TEST(FrameWorkFocus, ACloseRequestOrASignalEndsTheLoopWithoutTheFocus)
{
    // Headless: the window loses the focus, so no frame runs; a close request, then a real
    // SIGTERM, must end the loop at once all the same.
    ASSERT_TRUE(InitPlatformVideo());
    zrtest::TempDir dir;
    SetLogFileName(dir.File("debug.log").c_str());
    struct sigaction previous;
    // With a null new action sigaction only reads the current handler and changes nothing.
    ASSERT_EQ(sigaction(SIGTERM, nullptr, &previous), 0);
    // The platform layer turns SIGTERM into a quit request; without its handler the signal would
    // end this test program.
    const bool signalHandled = previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN;
    for (const bool bySignal : {false, true})
    {
        if (bySignal && !signalHandled)
            continue;
        SCOPED_TRACE(bySignal ? "SIGTERM" : "close request");
        cFrameWork frameWork;
        ASSERT_EQ(frameWork.Init(GetModuleHandleA(nullptr), nullptr, "", SW_SHOWNORMAL, 0, nullptr),
                  1);
        PushFocus(g_hWnd, SDL_WINDOWEVENT_FOCUS_LOST);
        // The checks that can leave the test come before the thread is started: destroying a
        // std::thread that was not joined ends the program.
        ASSERT_EQ(frameWork.IsActive(), 0);
        // Read here so that the helper thread only has to push events and does not touch the
        // window.
        const Uint32 id = SDL_GetWindowID(GetSDLWindow(g_hWnd));
        std::atomic<bool> ended{false};
        std::atomic<bool> focusSent{false};
        std::thread helper(
            [&]
            {
                // Gives Run time to enter its loop, so the request arrives while it is waiting
                // without the focus.
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                if (bySignal)
                    kill(getpid(), SIGTERM);
                else
                {
                    SDL_Event e{};
                    e.type = SDL_WINDOWEVENT;
                    e.window.windowID = id;
                    e.window.event = SDL_WINDOWEVENT_CLOSE;
                    SDL_PushEvent(&e);
                }
                // A loop that does not end is ended after thirty seconds by the focus, and fails.
                for (int waited = 0; waited < 30000 && !ended; waited += 10)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                if (!ended)
                {
                    // Set before the event is pushed, so a loop that ends because of the focus is
                    // sure to be noticed after the join.
                    focusSent = true;
                    SDL_Event e{};
                    e.type = SDL_WINDOWEVENT;
                    e.window.windowID = id;
                    e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
                    SDL_PushEvent(&e);
                }
            });
        EXPECT_EQ(frameWork.Run(), 0);
        // Has to come before the join; otherwise the helper would wait out its thirty seconds and
        // then send the focus. The join in turn keeps the locals it uses by reference alive until
        // it is done.
        ended = true;
        helper.join();
        // Ended by the request, not by the focus the helper sends a loop that did not end.
        EXPECT_FALSE(focusSent);
        // Holds for both rounds: SIGTERM ends up as the same close request as the window's close
        // event.
        EXPECT_EQ(frameWork.m_bCloseRequest, 1);
        EXPECT_EQ(frameWork.IsActive(), 0) << "no frame ran: the focus never came back";
        frameWork.cApplication::Done();
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        {
        }
    }
    SetLogFileName("/dev/null");
}

TEST(FrameWorkUnits, DisplayCommandsOnTheCurrentSettingsChangeNothing)
{
    std::string log;
    s_log = &log;
    SetLogHook(Capture);
    cRenderInterface* saved = renderInterface;
    cRenderInterface ri;
    ri.m_displayConfig.nWidth = 640;
    ri.m_displayConfig.nHeight = 480;
    ri.m_displayConfig.bWindowed = 1;
    // Points at a local object, so the saved pointer must be back in place before the test
    // returns.
    renderInterface = &ri;
    struct tRow
    {
        const char* what;
        void (*call)();
        // Only the start of the output is compared, since the report goes on with a memory figure
        // that differs from run to run. The windowed row passes 7 to show that any nonzero value,
        // not just 1, matches a windowed display.
        const char* expected;
    } rows[] = {
        {"resolution", [] { cFrameWork::s_SetResolution(640, 480); }, "changing resolution : 640x480\nalready in 640x480\n"},
        {"windowed", [] { cFrameWork::s_SetWindowed(7); }, "already in windowed\n"},
        {"report without textures or sound", [] { cFrameWork::s_Report(); },
         "Reporting resource usage :\n  system memory used : "},
    };
    for (const tRow& row : rows)
    {
        SCOPED_TRACE(row.what);
        log.clear();
        row.call();
        EXPECT_EQ(log.find(row.expected), 0u) << log;
        // No renderer was made or reset (a reset without one would be an assertion).
        EXPECT_EQ(render, nullptr);
        EXPECT_EQ(ri.m_displayConfig.nWidth, 640);
        EXPECT_EQ(ri.m_displayConfig.bWindowed, 1);
    }
    // The log is cleared before each row, so it now holds the report's text alone. This check
    // needs the report to stay the last row.
    EXPECT_EQ(log.find("sounds"), std::string::npos) << log;
    EXPECT_EQ(log.find("textures"), std::string::npos) << log;
    renderInterface = saved;
    SetLogHook(nullptr);
    s_log = nullptr;
}

TEST(FrameWorkUnits, GridLinesWhollyOutsideTheViewAreLeftOut)
{
    // At the origin looking along +z: 90 degrees across, 0.75 as high, depth 0.03 to 500.
    cCamera camera;
    camera.SetProjection(90.0f, 0.75f, 1.0f, 0.03f, 500.0f);
    camera.SetPosition(cVector3(0.0f, 0.0f, 0.0f));
    struct tRow
    {
        const char* name;
        cVector3 from, to;
        // The true rows have both ends beyond the same side of the view. At depth 5 the view
        // reaches x = 5 and y = 3.75, so a line from x = -100 to 100 has both ends outside but on
        // different sides, crosses the view and must be kept.
        bool outside;
    } rows[] = {
        {"in front", {0, 0, 5}, {1, 0, 5}, false},
        {"one end in view", {0, 0, 5}, {-100, 0, 5}, false},
        {"behind the eye", {0, 0, -1}, {1, 0, -2}, true},
        {"from behind into view", {0, 0, -1}, {0, 0, 5}, false},
        {"off the left edge", {-100, 0, 5}, {-50, 0, 6}, true},
        {"off the right edge", {50, 0, 5}, {100, 0, 50}, true},
        {"across the view, ends off both edges", {-100, 0, 5}, {100, 0, 5}, false},
        {"above the top", {0, 100, 5}, {5, 100, 5}, true},
        {"below the bottom", {0, -100, 50}, {5, -60, 50}, true},
        {"past the far plane", {0, 0, 600}, {0, 0, 700}, true},
        {"from past the far plane into view", {0, 0, 600}, {0, 0, 400}, false},
        // Just beyond the edge (x = z): kept, the edge's pixels may show it.
        {"on the edge", {5.01f, 0, 5}, {10.02f, 0, 10}, false},
    };
    for (const tRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(cGameApp::LineOutsideView(camera, row.from, row.to), row.outside);
        // Swapping the ends must not change the answer.
        EXPECT_EQ(cGameApp::LineOutsideView(camera, row.to, row.from), row.outside);
    }
    // A parallel view keeps everything.
    camera.SetParalel(10.0f, 10.0f, 0.03f, 500.0f);
    // The same line as "behind the eye", which the perspective view left out.
    EXPECT_FALSE(cGameApp::LineOutsideView(camera, cVector3(0, 0, -1), cVector3(1, 0, -2)));
}

TEST(FrameWorkUnits, TheLineSetKeepsEachLineOnceWhateverTheOrderOfItsEnds)
{
    cGameApp::cLineSet set;
    const cVector3 a(1.0f, 2.0f, 3.0f), b(-4.0f, 5.0f, 0.5f);
    EXPECT_EQ(set.Insert(a, b, 0xFFF00000u), 1);
    EXPECT_EQ(set.Insert(a, b, 0xFFF00000u), 0);
    EXPECT_EQ(set.Insert(b, a, 0xFFF00000u), 0);
    EXPECT_EQ(set.Insert(a, b, 0xFFFFFFFFu), 1); // another colour is another line
    // A line of no length is accepted like any other, which makes this the third new entry after
    // the first line and its second colour.
    EXPECT_EQ(set.Insert(a, a, 0xFFF00000u), 1);
    EXPECT_EQ(set.Count(), 3);
    set.Clear();
    EXPECT_EQ(set.Count(), 0);
    // After Clear a known line is new again, here with its ends swapped.
    EXPECT_EQ(set.Insert(b, a, 0xFFF00000u), 1);
    // Far more lines than the first table holds: every one new once, then known, in either order.
    set.Clear();
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < 20000; ++i)
        {
            // Lays unit lines in rows of 150: i = 151 runs from (1, 0, 1) to (2, 0, 1). Neighbours
            // in a row share an end point, so telling them apart takes both ends.
            const cVector3 p(float(i % 150), 0.0f, float(i / 150));
            const cVector3 q(float(i % 150) + 1.0f, 0.0f, float(i / 150));
            EXPECT_EQ(pass == 0 ? set.Insert(p, q, 1u) : set.Insert(q, p, 1u), pass == 0 ? 1 : 0) << i;
        }
    EXPECT_EQ(set.Count(), 20000);
}
