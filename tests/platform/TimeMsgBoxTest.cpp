// The tick clock and the message-box policy.
#include "platform/MsgBox.h"
#include "platform/Time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace
{
// FakeTicks takes no arguments, so the test moves the clock by changing this variable.
uint32_t g_fakeTicks = 0;
uint32_t FakeTicks()
{
    return g_fakeTicks;
}
}

TEST(TickClock, MonotonicReplaceableAndWrapsUnsigned)
{
    const uint32_t a = GetTickCount();
    Sleep(20);
    const uint32_t elapsed = GetTickCount() - a;
    EXPECT_GE(elapsed, 19u);
    EXPECT_LT(elapsed, 2000u);

    SetTickSource(FakeTicks);
    g_fakeTicks = 0xFFFFFFF0u;
    const uint32_t before = GetTickCount();
    // The sum wraps to 0x10, and 0x10 - 0xFFFFFFF0 in 32-bit unsigned arithmetic is 0x20. Code
    // that compares differences therefore works across the wrap.
    g_fakeTicks += 0x20;   // past the wrap
    EXPECT_EQ(GetTickCount() - before, 0x20u);
    // Null brings the real clock back, which later tests in the process rely on.
    SetTickSource(nullptr);
    EXPECT_NE(GetTickCount(), g_fakeTicks);

    int64_t f = 0, c1 = 0, c2 = 0;
    EXPECT_EQ(QueryPerformanceFrequency(&f), 1);
    // One count is one nanosecond, so the deadlines in the sleep test are written in nanoseconds.
    EXPECT_EQ(f, 1000000000);
    QueryPerformanceCounter(&c1);
    QueryPerformanceCounter(&c2);
    EXPECT_GE(c2, c1);
}

TEST(DateText, FormatsAreDigitsOnly)
{
    // Eight bytes hold the longer text, six digits, and its terminator.
    char date[8], time[8];
    FormatLocalDate(date, sizeof date);
    FormatLocalTime(time, sizeof time);
    EXPECT_EQ(strlen(date), 4u);
    EXPECT_EQ(strlen(time), 6u);
    EXPECT_EQ(strspn(date, "0123456789"), 4u);
    EXPECT_EQ(strspn(time, "0123456789"), 6u);
}

TEST(MessageBox, AutomaticPolicyAnswersAndPrints)
{
    ASSERT_TRUE(IsMessageBoxAutomatic());   // the test main asks for it
    struct Case
    {
        unsigned type;
        // The preset choice matters only for yes/no boxes; a box with just OK answers IDOK whether
        // it is 0 or 1.
        int yes;
        int answer;
    } cases[] = {
        {MB_OK | MB_ICONEXCLAMATION, 0, IDOK},
        {MB_YESNO | MB_ICONEXCLAMATION, 0, IDNO},
        {MB_YESNO, 1, IDYES},
        {MB_OK | MB_ICONERROR, 1, IDOK},
    };
    for (const Case& c : cases)
    {
        SetMessageBoxPolicy(MSGBOX_POLICY_AUTO, c.yes);
        testing::internal::CaptureStderr();
        EXPECT_EQ(MessageBoxA(nullptr, "body text", "Title", c.type), c.answer);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("[Title]\nbody text\n"), std::string::npos) << err;
    }
    // Without a display the default policy never blocks.
    SetMessageBoxPolicy(MSGBOX_POLICY_DEFAULT, -1);
    EXPECT_TRUE(IsMessageBoxAutomatic());
}

// A sleep until a deadline on the counter wakes at it, never before; a deadline already past
// returns at once.
TEST(TickClock, SleepUntilCounterWakesAtTheDeadlineNeverBefore)
{
    int64_t start = 0;
    QueryPerformanceCounter(&start);
    for (int i = 1; i <= 20; ++i)
    {
        // Deadlines are counted from the start and not from the last wake, so late wakes don't add
        // up. The last one is 20 * 2 ms = 40 ms.
        const int64_t deadline = start + int64_t(i) * 2'000'000; // every 2 ms
        SleepUntilCounter(deadline);
        int64_t now = 0;
        QueryPerformanceCounter(&now);
        EXPECT_GE(now, deadline) << i;
    }
    int64_t end = 0;
    QueryPerformanceCounter(&end);
    EXPECT_GE(end - start, 40'000'000);
    EXPECT_LT(end - start, 2'000'000'000);
    // One second in the past: treating the gap as a time to sleep would exceed the half second
    // allowed below.
    const int64_t past = end - 1'000'000'000;
    SleepUntilCounter(past);
    int64_t after = 0;
    QueryPerformanceCounter(&after);
    EXPECT_LT(after - end, 500'000'000);
}
