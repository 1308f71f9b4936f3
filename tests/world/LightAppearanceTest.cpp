// Light appearances: the built-in set, the on flag over time, the classes and the script
// commands with their failures.

#include "WorldTestSupport.h"
#include "support/TestSupport.h"
#include "world/light/LightAppearance.h"

#include <gtest/gtest.h>
#include <string>

using namespace worldtest;

namespace
{
int FlagAt(const cLightAppearance& a, const char* name, float elapsed, int before)
{
    const int index = a.Find(name);
    EXPECT_GE(index, 0) << name;
    int flag = before;
    float colour[4] = {1, 2, 3, 4};
    a.UpdateParams(index, 1000.0f + elapsed, 1000.0f, colour, &flag);
    EXPECT_EQ(colour[0], 1.0f); // colour keys never change the light
    return flag;
}
} // namespace

TEST(LightAppearance, BuiltInSetIsNumberedInOrder)
{
    cLightAppearance a;
    a.LoadBuffer(cLightAppearance::s_builtIn);
    ASSERT_EQ(a.GetCount(), 16);
    const char* names[16] = {"normal",       "on",           "off",          "throb01",
                             "throb02",      "throb03",      "fast_throb01", "fast_throb02",
                             "fast_throb03", "throb_on01",   "throb_on02",   "throb_off01",
                             "throb_off02",  "fire_throb01", "fire_throb02", "fire_throb03"};
    for (int i = 0; i < 16; ++i)
        EXPECT_STREQ(a.Get(i).m_name, names[i]);
    EXPECT_EQ(a.Get(0).m_pattern, nullptr);
    EXPECT_EQ(a.Get(3).m_playType, APPEARANCE_REPEAT);
    EXPECT_EQ(a.Get(9).m_playType, APPEARANCE_NORMAL);
    EXPECT_EQ(a.Get(15).m_patternLength, 25);
    EXPECT_FLOAT_EQ(a.Get(7).m_switchRate, 14.0f);
    // Records past the count are empty.
    EXPECT_EQ(a.Get(16).m_name, nullptr);
}

TEST(LightAppearance, OnFlagOverTime)
{
    cLightAppearance a;
    a.LoadBuffer(cLightAppearance::s_builtIn);
    struct
    {
        const char* m_name;
        float m_elapsed;
        int m_before;
        int m_expected;
    } const cases[] = {
        {"throb02", 0.3f, 0, 1},       {"throb02", 0.5f, 1, 0},
        {"throb01", 0.0f, 0, 1},       {"throb01", 1.0f / 7.0f + 0.01f, 1, 0},
        {"throb01", 2.0f / 7.0f + 0.01f, 0, 1},
        {"throb_on02", 100.0f, 0, 1},  {"throb_off02", 100.0f, 1, 0},
        {"throb_on01", 8.0f / 14.0f + 0.5f, 0, 1},
        {"on", -5.0f, 0, 1},           {"off", 50.0f, 1, 0},
        {"normal", 3.0f, 1, 1},        {"normal", 3.0f, 0, 0},
        // A start time after the current time plays from the first character.
        {"throb03", -2.0f, 1, 0},      {"throb_on02", -1.0f, 0, 1},
        {"fire_throb03", 1.0f / 14.0f + 0.001f, 0, 1},
        {"fire_throb03", 2.0f / 14.0f + 0.001f, 1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FlagAt(a, c.m_name, c.m_elapsed, c.m_before), c.m_expected)
            << c.m_name << " at " << c.m_elapsed;
}

TEST(LightAppearance, ClassesAndCombinedClasses)
{
    cLightAppearance a;
    a.LoadBuffer("CreateAppearance('none')\n"
                 "CreateAppearance('three_on') AppearanceSwitch(5, '111')\n"
                 "CreateAppearance('one_x_one') AppearanceSwitch(5, '1x1')\n"
                 "CreateAppearance('off') AppearanceSwitch(1, '0')\n"
                 "CreateAppearance('keys') AppearanceSwitch(2, '10') "
                 "AppearanceColor(1, 1, 0, 0, 0, 1, 0, 9)\n"
                 "CreateAppearance('short_keys') AppearanceColor(1, 1, 0, 0, 0, 1)\n"
                 "CreateAppearance('keys_only') AppearanceColor(3, 1, 0, 0, 0, 1, 0)\n");
    ASSERT_EQ(a.GetCount(), 7);
    EXPECT_EQ(a.GetStyle(0), 0);
    EXPECT_EQ(a.GetStyle(1), 0);
    EXPECT_EQ(a.GetStyle(2), 1);
    EXPECT_EQ(a.GetStyle(3), 0);
    EXPECT_EQ(a.GetStyle(4), 2);
    EXPECT_EQ(a.Get(4).m_colourKeyCount, 2); // the seventh number is ignored
    EXPECT_FLOAT_EQ(a.Get(4).m_colourKeys[4 + 1], 1.0f);
    EXPECT_EQ(a.Get(5).m_colourKeys, nullptr); // six arguments: ignored
    EXPECT_EQ(a.GetStyle(5), 0);
    EXPECT_EQ(a.GetStyle(6), 2);
    // 'x' means off.
    EXPECT_EQ(FlagAt(a, "one_x_one", 0.25f, 1), 0);
    EXPECT_EQ(FlagAt(a, "three_on", 0.25f, 0), 1);
    // Colour keys without a pattern leave the flag.
    EXPECT_EQ(FlagAt(a, "keys_only", 1.0f, 1), 1);
    EXPECT_EQ(FlagAt(a, "keys_only", 1.0f, 0), 0);

    EXPECT_EQ(a.GetStyle(0, 2), 1); // a without pattern: b's class
    EXPECT_EQ(a.GetStyle(2, 0), 1); // b without pattern: a's class
    EXPECT_EQ(a.GetStyle(2, 1), 1);
    EXPECT_EQ(a.GetStyle(4, 2), 2);
    EXPECT_EQ(a.GetStyle(4, 1), 0);
    EXPECT_EQ(a.GetStyle(1, 2), 0);
    EXPECT_EQ(a.GetStyle(1, 3), 1); // steady on against steady off
    EXPECT_EQ(a.GetStyle(1, 1), 0);
}

TEST(LightAppearance, NegativeRatesClampTheIndex)
{
    cLightAppearance a;
    a.LoadBuffer("CreateAppearance('back') AppearanceSwitch(-7, '100')\n"
                 "CreateAppearance('back_loop') AppearanceSwitch(-7, '100') "
                 "AppearanceType(APPEARANCE_REPEAT)\n"
                 "CreateAppearance('still') AppearanceSwitch(0, '01') "
                 "AppearanceType(APPEARANCE_REPEAT)\n"
                 "CreateAppearance('odd_type') AppearanceSwitch(1, '01') AppearanceType(7)\n");
    EXPECT_EQ(FlagAt(a, "back", 3.0f, 0), 1);
    EXPECT_EQ(FlagAt(a, "back_loop", 3.3f, 0), 1);
    EXPECT_EQ(FlagAt(a, "still", 3.3f, 1), 0);
    EXPECT_EQ(FlagAt(a, "odd_type", 1.5f, 0), 0);
    EXPECT_EQ(FlagAt(a, "odd_type", 1.5f, 1), 1);
    int flag = 0;
    a.UpdateParams(1, INFINITY, 0.0f, nullptr, &flag);
    EXPECT_EQ(flag, 1);
}

TEST(LightAppearance, FortyDefinitionsKeepThirtyOne)
{
    cLightAppearance a;
    a.LoadBuffer("for i = 1, 40 do CreateAppearance('a' .. i) AppearanceSwitch(1, '10') end");
    EXPECT_EQ(a.GetCount(), 31);
    EXPECT_STREQ(a.Get(30).m_name, "a31");
    EXPECT_EQ(a.Find("a32"), -1);
    EXPECT_EQ(a.Get(31).m_name, nullptr);
    // Redefining starts from 0 again and gives the earlier texts back (the allocator counts).
    a.LoadBuffer(cLightAppearance::s_builtIn);
    EXPECT_EQ(a.GetCount(), 16);
    EXPECT_EQ(a.Get(20).m_name, nullptr);
}

TEST(LightAppearance, ScriptFailuresGiveTheirMessages)
{
    struct
    {
        const char* m_text;
        const char* m_message;
    } const cases[] = {
        {"CreateAppearance()", "Error while running the chunk in buffer: 'CreateAppearance()'"},
        {"CreateAppearance('a', 'b')", "Error while running the chunk in buffer"},
        {"this is not lua", "Syntax error during pre-compilation in buffer: 'this is not lua'"},
        {"_ERRORMESSAGE = function() error('y') end error('x')",
         "Error while running _ERRORMESSAGE in buffer"},
        {nullptr, "Error opening the buffer: ''"},
    };
    for (const auto& c : cases)
    {
        cLightAppearance a;
        cLogCapture log;
        EXPECT_THROW(a.LoadBuffer(c.m_text), cBackTraceException);
        EXPECT_TRUE(log.Contains(c.m_message)) << log.Text();
    }
    // Wrong argument counts of the other commands are ignored.
    cLightAppearance a;
    a.LoadBuffer("AppearanceSwitch(1, '1') CreateAppearance('x') AppearanceSwitch(1) "
                 "AppearanceType() AppearanceColor(1, 2)");
    EXPECT_EQ(a.GetCount(), 1);
    EXPECT_EQ(a.Get(0).m_pattern, nullptr);
}

TEST(LightAppearance, OutOfMemoryInACommandFailsTheChunkAndKeepsTheState)
{
    // Each accounted allocation the built-in set makes fails once in turn: the failure comes back
    // through Lua as the chunk's error, and the same object then loads the set whole.
    int failures = 0;
    for (int n = 0; n < 100; ++n)
    {
        cLightAppearance a;
        bool failed = false;
        {
            cLogCapture log;
            FailAllocationAfter(n);
            try
            {
                a.LoadBuffer(cLightAppearance::s_builtIn);
            }
            catch (const cBackTraceException&)
            {
                failed = true;
            }
            FailAllocationAfter(-1);
            SetBackTraceCapture(0);
            if (failed)
            {
                EXPECT_TRUE(log.Contains("Error while running the chunk in buffer")) << n << "\n"
                                                                                     << log.Text();
            }
        }
        if (!failed)
            break;
        ++failures;
        a.LoadBuffer(cLightAppearance::s_builtIn);
        EXPECT_EQ(a.GetCount(), 16);
        EXPECT_EQ(a.Get(15).m_patternLength, 25);
    }
    // A name and, for all but "normal", a pattern each.
    EXPECT_EQ(failures, 31);
}

// A runaway definition whose work is in a C function (a string that grows with every turn) is
// stopped by its run's budget within a second, and the appearances it made before are kept.
TEST(LightAppearance, ARunawayDefinitionIsStoppedWithinASecondAndKeepsItsRecords)
{
    for (const char* loop :
         {"for i = 1, 4/0 do local x = strrep('11', i) end",
          "while 1 do CreateAppearance('again') end", "local x = strrep('11', 2000000000)"})
    {
        SCOPED_TRACE(loop);
        cLightAppearance a;
        const std::string text = std::string("CreateAppearance('kept') "
                                             "AppearanceSwitch(10, '1010') ") +
                                 loop;
        // Processor time: the machine may be shared.
        const zrtest::ThreadCpuLimit limit(30.0, std::string("runaway appearance ") + loop);
        {
            cLogCapture log;
            EXPECT_THROW(a.LoadBuffer(text.c_str()), cBackTraceException);
            SetBackTraceCapture(0);
        }
        // A second in the game; the sanitizers' checks make the same work up to twice as slow.
#if defined(__SANITIZE_ADDRESS__)
        EXPECT_LT(limit.Used(), 2.0);
#else
        EXPECT_LT(limit.Used(), 1.0);
#endif
        ASSERT_GE(a.GetCount(), 1);
        EXPECT_STREQ(a.Get(0).m_name, "kept");
        EXPECT_EQ(a.Get(0).m_patternLength, 4);
    }
}
