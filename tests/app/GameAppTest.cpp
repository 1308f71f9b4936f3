// The game application without a display: the frame limiter on an exact counter, the console
// commands and variables it registers (and removes), the statistics rows' layout, and the
// escaping of picture names pasted into a shader script.
#include "app/GameApp.h"

#include "app/GameAppFlags.h"
#include "foundation/console/Console.h"
#include "foundation/io/CmdLine.h"
#include "objects/ai/ObjBaseAI.h"
#include "platform/Time.h"
#include "render/Render.h"
#include "support/RenderRecorder.h"
#include "support/TestSupport.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
int64_t s_counter = 0;
int s_sleeps = 0;
// How far ahead of the counter each sleep until a deadline was asked to wake (nanoseconds).
std::vector<int64_t> s_wakes;
int64_t Counter()
{
    return s_counter;
}
void CountSleep(uint32_t)
{
    ++s_sleeps;
}
void RecordWake(int64_t deadline)
{
    s_wakes.push_back(deadline - s_counter);
}

// The counter and the sleep replaced for a scope.
struct tClockScope
{
    tClockScope()
    {
        s_counter = 5'000'000'000;
        s_sleeps = 0;
        s_wakes.clear();
        SetCounterSource(Counter);
        SetSleepSource(CountSleep);
        SetSleepUntilSource(RecordWake);
    }
    ~tClockScope()
    {
        SetCounterSource(nullptr);
        SetSleepSource(nullptr);
        SetSleepUntilSource(nullptr);
        g_fixedFrameTime = 0.0f;
        g_frameTime = 0.0;
    }
};

// The last line the console shows.
std::string LastLine()
{
    const tConsoleLine* line = g_console ? g_console->GetFirstLine() : nullptr;
    if (!line)
        return "";
    while (line->next)
        line = line->next;
    return line->text;
}

// The names of every console entry, in order.
std::vector<std::string> Names()
{
    std::vector<std::string> names;
    for (const tConsCell* c = g_console->GetVariables(); c; c = c->m_next)
        names.push_back(c->m_name);
    for (const tConsCell* c = g_console->GetFunctions(); c; c = c->m_next)
        names.push_back(c->m_name);
    return names;
}

// A console of its own, as the start makes it, for a scope.
struct tConsoleScope
{
    explicit tConsoleScope(const char* commandLine)
    {
        CmdInit(commandLine);
        g_console = new cConsole();
        g_console->Init(nullptr, -1, 0, 0, 640, 320);
    }
    ~tConsoleScope()
    {
        delete g_console;
        g_console = nullptr;
        CmdDone();
    }
};
} // namespace

TEST(GameAppLimiter, ExactStepTables)
{
    tClockScope clock;
    cGameApp app;
    EXPECT_EQ(app.GetMaxFps(), 100);
    // Limit 100, passes of 4 ms: a frame every third pass, 12 ms each.
    std::vector<int> due;
    for (int pass = 0; pass < 9; ++pass)
    {
        due.push_back(app.SlowEnough(0.004));
        if (due.back())
        {
            EXPECT_NEAR(g_frameTime, 0.012, 1e-9);
        }
    }
    EXPECT_EQ(due, (std::vector<int>{0, 0, 1, 0, 0, 1, 0, 0, 1}));
    // A pass without a frame sleeps until a millisecond before the frame is due (6 ms left:
    // 5 ms; 2 ms left: 1 ms); nothing is slept a millisecond at a time.
    ASSERT_EQ(s_wakes.size(), 6u);
    for (size_t i = 0; i < s_wakes.size(); ++i)
        EXPECT_NEAR(double(s_wakes[i]), i % 2 ? 1'000'000.0 : 5'000'000.0, 1000.0) << i;
    EXPECT_EQ(s_sleeps, 0);

    // A step above 1 s or below 0 restarts the timing from the clock and gives no frame.
    s_counter += 7'000'000'000;
    for (double stall : {1.5, -0.25})
    {
        EXPECT_EQ(app.SlowEnough(stall), 0);
        EXPECT_DOUBLE_EQ(app.GetAccumulatedTime(), app.GetLastFrameTime());
        EXPECT_DOUBLE_EQ(app.GetAccumulatedTime(), app.GetClock().Time());
    }

    // "frameTime" fixes the frame time.
    g_fixedFrameTime = 0.05f;
    EXPECT_EQ(app.SlowEnough(0.011), 1);
    EXPECT_NEAR(g_frameTime, 0.05, 1e-7);
}

TEST(GameAppLimiter, SleepsUntilAMillisecondBeforeTheFrameAndWaitsTheLastPartOnTheClock)
{
    tClockScope clock;
    tConsoleScope console("");
    cGameApp app;
    cGameApp* saved = g_app;
    g_app = &app;
    cGameApp::s_SetMaxFps(10); // a 100 ms period
    g_app = saved;
    ASSERT_EQ(app.GetMaxFps(), 10);
    // The wake asked for (ns ahead of now), -1 for none: with 50 ms left, 49; with 21 ms left,
    // 20; within the last millisecond, to 0.1 ms before; within the last 0.1 ms no sleep at all.
    const struct
    {
        double m_step;
        int m_frame;
        double m_wake;
    } passes[] = {{0.05, 0, 49e6},     {0.029, 0, 20e6},    {0.0205, 0, 0.4e6},
                  {0.00045, 0, -1.0},  {0.0001, 1, -1.0},   {0.05, 0, 49e6}};
    for (const auto& p : passes)
    {
        s_wakes.clear();
        EXPECT_EQ(app.SlowEnough(p.m_step), p.m_frame) << p.m_step;
        if (p.m_wake < 0.0)
            EXPECT_TRUE(s_wakes.empty()) << p.m_step;
        else
        {
            ASSERT_EQ(s_wakes.size(), 1u) << p.m_step;
            EXPECT_NEAR(double(s_wakes[0]), p.m_wake, 1000.0) << p.m_step;
        }
    }
    EXPECT_NEAR(g_frameTime, 0.10005, 1e-9);
    EXPECT_EQ(s_sleeps, 0);
    // The time a pass took before its frame was asked for is not slept again: 50 ms left, of
    // which the pass already took 10 since its step was measured, leaves a sleep of 39 ms.
    s_wakes.clear();
    s_counter += 10'000'000;
    EXPECT_EQ(app.SlowEnough(0.0), 0);
    ASSERT_EQ(s_wakes.size(), 1u);
    EXPECT_NEAR(double(s_wakes[0]), 39e6, 1000.0);
}

TEST(GameAppConsole, SetFpsAcceptsTenTo300)
{
    tConsoleScope console("");
    cGameApp app;
    cGameApp* saved = g_app;
    g_app = &app;
    const struct
    {
        int m_fps;
        const char* m_text;
        int m_limit;
    } cases[] = {{300, "target fps = 300", 300},
                 {301, "fps could not excede 300", 300},
                 {5, "fps must be at least 10", 300},
                 {10, "target fps = 10", 10}};
    for (const auto& c : cases)
    {
        cGameApp::s_SetMaxFps(c.m_fps);
        EXPECT_EQ(LastLine(), c.m_text);
        EXPECT_EQ(app.GetMaxFps(), c.m_limit);
    }
    g_app = saved;
}

TEST(GameAppConsole, RegistrationTableAndRemoval)
{
    const struct
    {
        const char* m_name;
        int m_type;
        bool m_developer;
    } variables[] = {
        {"playerTired", CONSOLE_INT, true},
        {"noClip", CONSOLE_INT, true},
        {"camThirdPerson", CONSOLE_INT, false},
        {"camDistance", CONSOLE_FLOAT, false},
        {"camAngle", CONSOLE_FLOAT, false},
        {"camAngleUp", CONSOLE_FLOAT, false},
        {"camRotateWithObject", CONSOLE_FLOAT, true},
        {"camFov", CONSOLE_FLOAT, false},
        {"gunFov", CONSOLE_FLOAT, true},
        {"useSleep", CONSOLE_INT, false},
        {"frameTime", CONSOLE_FLOAT, false},
        {"rStartNod", CONSOLE_INT, true},
        {"rEndNod", CONSOLE_INT, true},
        {"rPathGrid", CONSOLE_INT, true},
        {"rFromServer", CONSOLE_INT, true},
        {"rDrawNormals", CONSOLE_INT, true},
        {"rDrawTris", CONSOLE_INT, true},
        {"rVis", CONSOLE_INT, true},
        {"rZones", CONSOLE_INT, true},
        {"rDrawTotalAABB", CONSOLE_INT, true},
        {"rDrawSkel", CONSOLE_INT, true},
        {"rDrawModel", CONSOLE_INT, true},
        {"rDrawBound", CONSOLE_INT, true},
        {"rDrawAxis", CONSOLE_INT, true},
        {"rDrawPivot", CONSOLE_INT, true},
        {"rDrawPhysModel", CONSOLE_INT, true},
        {"rDrawAABB", CONSOLE_INT, true},
        {"rDrawLights", CONSOLE_INT, true},
        {"rUseLights", CONSOLE_INT, true},
        {"rDrawBSPBound", CONSOLE_INT, true},
        {"rDrawPlanes", CONSOLE_INT, true},
        {"rMaxLodLevel", CONSOLE_INT, true},
        {"rMinLodLevel", CONSOLE_INT, true},
        {"showModelInfo", CONSOLE_INT, true},
        {"showMemory", CONSOLE_INT, true},
        {"showPosition", CONSOLE_INT, true},
        {"showStatsEx", CONSOLE_INT, true},
        {"showStats", CONSOLE_INT, true},
        {"rModelMaxShadows", CONSOLE_INT, true},
        {"showHealth", CONSOLE_INT, true},
        {"godTime", CONSOLE_FLOAT, true},
        {"god", CONSOLE_INT, true},
        {"aiTrace", CONSOLE_INT, true},
        {"aiDisable", CONSOLE_INT, true},
        {"aiUsePathFinding", CONSOLE_INT, true},
        {"aiHollowMan", CONSOLE_INT, true},
        {"aiGodMode", CONSOLE_INT, true},
        {"aiProtectProtectee", CONSOLE_INT, true},
        {"aiDisableEyes", CONSOLE_INT, true},
        {"aiDisableEars", CONSOLE_INT, true},
        {"aiHearRangeE", CONSOLE_FLOAT, true},
        {"aiHearRangeM", CONSOLE_FLOAT, true},
        {"aiHearRangeH", CONSOLE_FLOAT, true},
        {"aiPlayerDamageE", CONSOLE_FLOAT, true},
        {"aiPlayerDamageM", CONSOLE_FLOAT, true},
        {"aiPlayerDamageH", CONSOLE_FLOAT, true},
        {"aiLookDelayE", CONSOLE_FLOAT, true},
        {"aiLookDelayM", CONSOLE_FLOAT, true},
        {"aiLookDelayH", CONSOLE_FLOAT, true},
        {"aiGunSpreadE", CONSOLE_FLOAT, true},
        {"aiGunSpreadM", CONSOLE_FLOAT, true},
        {"aiGunSpreadH", CONSOLE_FLOAT, true},
        {"aiFov", CONSOLE_FLOAT, true},
        {"aiDarkSpread", CONSOLE_FLOAT, true},
        {"ctf_flagReturnTime", CONSOLE_FLOAT, false},
    };
    const struct
    {
        const char* m_name;
        int m_params;
        bool m_developer;
    } functions[] = {
        {"Exit", 0, false},          {"AppVersion", 0, false},  {"AppReport", 0, false},
        {"AppResolution", 2, false}, {"AppWindowed", 1, false}, {"SetFps", 1, false},
        {"DrawBsp", 1, true},        {"rShaders", 0, true},     {"rBspShaders", 0, true},
        {"rFog", 5, true},           {"rDisplayFog", 0, true},  {"rDumpTextures", 0, true}};
    for (const char* line : {"", "-zizorev"})
    {
        const bool developer = *line != 0;
        tConsoleScope console(line);
        cGameApp app;
        const std::vector<std::string> before = Names();
        app.RegisterConsoleEntries();
        for (const auto& v : variables)
        {
            // Developer entries exist only hidden (unusable) without "-zizorev".
            tConsCell* cell = g_console->FindVar(v.m_name);
            ASSERT_NE(cell, nullptr) << v.m_name << line;
            EXPECT_EQ(cell->m_type, v.m_type) << v.m_name;
            EXPECT_EQ(cell->m_visible != 0, !v.m_developer || developer) << v.m_name;
        }
        for (const auto& f : functions)
        {
            tConsCell* cell = g_console->FindFun(f.m_name, f.m_params);
            ASSERT_NE(cell, nullptr) << f.m_name;
            EXPECT_EQ(cell->m_visible != 0, !f.m_developer || developer) << f.m_name;
        }
        // Defaults.
        EXPECT_EQ(g_camFov, 90.0f);
        EXPECT_EQ(g_gunFov, 60.0f);
        EXPECT_EQ(g_camDistance, 1.5f);
        EXPECT_EQ(g_camAngleUp, 25.0f);
        EXPECT_EQ(g_ctfFlagReturnTime, 45.0f);
        EXPECT_EQ(g_aiFov, -0.5f);
        app.RemoveConsoleEntries();
        EXPECT_EQ(Names(), before);
    }
}

TEST(GameAppConsole, FogFlushesOnlyOnAChange)
{
    tConsoleScope console("-zizorev");
    zrtest::cRenderRecorder recorder;
    cGameApp app;
    app.RegisterConsoleEntries();
    cGameApp::s_SetFog(10.0f, 50.0f, 1, 2, 3);
    EXPECT_EQ(recorder.m_flushCalls, 1);
    cGameApp::s_SetFog(10.0f, 50.0f, 1, 2, 3);
    EXPECT_EQ(recorder.m_flushCalls, 1);
    EXPECT_EQ(recorder.m_fogColor, 0x010203u);
    cGameApp::s_DisplayFog();
    EXPECT_EQ(LastLine(), "Fog color: (1, 2, 3)");
    // "DrawBsp" with no level prints nothing.
    g_console->ProcessCommand("DrawBsp(5)");
    EXPECT_EQ(LastLine(), "DrawBsp(5)"); // the echo, nothing after it
    app.RemoveConsoleEntries();
}

TEST(GameAppStatistics, RowsAndColumns)
{
    cGameApp app;
    std::vector<cGameApp::tStatRow> rows;
    app.BuildStatisticsRows(rows);
    EXPECT_TRUE(rows.empty());
    g_showPosition = 1;
    app.BuildStatisticsRows(rows);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].m_y, 12.0f);
    EXPECT_EQ(rows[0].m_x, 10.0f);
    EXPECT_STREQ(rows[0].m_label, "camera position");
    g_showStats = g_showStatsEx = g_showMemory = 1;
    // The last row is the shared count of the tangos inside an attack.
    const int savedTangos = g_nAttackingTangos;
    g_nAttackingTangos = 7;
    app.BuildStatisticsRows(rows);
    g_nAttackingTangos = savedTangos;
    g_showPosition = g_showStats = g_showStatsEx = g_showMemory = 0;
    // The row at y 204 ends the first column; the next starts at x 270, then 530.
    ASSERT_GT(rows.size(), 18u);
    EXPECT_EQ(rows[16].m_y, 204.0f);
    EXPECT_EQ(rows[16].m_x, 10.0f);
    EXPECT_EQ(rows[17].m_x, 270.0f);
    EXPECT_EQ(rows[17].m_y, 12.0f);
    // Byte counts are not negative however large.
    for (const auto& row : rows)
        if (std::string(row.m_label).rfind("mem.dw", 0) == 0)
        {
            EXPECT_NE(row.m_value[0], '-') << row.m_label;
        }
    EXPECT_STREQ(rows.back().m_label, "tangos firing");
    EXPECT_STREQ(rows.back().m_value, "7");
}

TEST(GameAppDraw, PictureNamesAreEscapedLuaStrings)
{
    char out[64];
    const struct
    {
        const char* m_in;
        const char* m_out;
    } cases[] = {{"Textures\\a.tga", "\"Textures\\\\a.tga\""},
                 {"a\"); os.exit(1) --", "\"a\\\"); os.exit(1) --\""},
                 {"plain", "\"plain\""}};
    for (const auto& c : cases)
    {
        ASSERT_TRUE(cGameApp::QuoteLuaString(c.m_in, out, sizeof out)) << c.m_in;
        EXPECT_STREQ(out, c.m_out);
    }
    EXPECT_FALSE(cGameApp::QuoteLuaString("a\nb", out, sizeof out));
    EXPECT_FALSE(cGameApp::QuoteLuaString(std::string(100, 'x').c_str(), out, sizeof out));
}

TEST(GameAppDraw, LevelNameKeepsAtMost1023Characters)
{
    cGameApp app;
    const std::string longName(2000, 'd');
    app.SetLevelName(longName.c_str());
    EXPECT_EQ(strlen(app.GetLevelName()), 1023u);
    app.SetLevelName(nullptr);
    EXPECT_STREQ(app.GetLevelName(), "");
}
