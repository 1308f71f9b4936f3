#include "foundation/io/Clock.h"

#include <ctime>
#include <gtest/gtest.h>

namespace
{
double MonotonicSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void SleepSeconds(double seconds)
{
    timespec ts{time_t(seconds), long((seconds - double(time_t(seconds))) * 1e9)};
    while (nanosleep(&ts, &ts) != 0)
    {
    }
}
} // namespace

// The clock's count across a sleep agrees with the monotonic clock read around it.
TEST(Clock, ElapsedTimeFollowsTheMonotonicClock)
{
    cClock clock;
    for (double sleep : {0.016, 1.0, 10.0})
    {
        const double before = MonotonicSeconds();
        const double t0 = clock.Time();
        SleepSeconds(sleep);
        const double t1 = clock.Time();
        const double after = MonotonicSeconds();
        EXPECT_NEAR(t1 - t0, after - before, 0.001) << "sleep " << sleep;
        EXPECT_GE(t1 - t0, sleep) << "sleep " << sleep;
    }
}

TEST(Clock, LockedTimeIsDropped)
{
    cClock clock;
    SleepSeconds(0.05);
    const double atLock = clock.Time();
    clock.Lock();
    SleepSeconds(1.0);
    clock.Unlock();
    // The wall clock's window opens before the first reading after the unlock, so that a
    // preemption between the two readings cannot put counted time outside it.
    const double before = MonotonicSeconds();
    const double afterUnlock = clock.Time();
    EXPECT_NEAR(afterUnlock, atLock, 0.001);
    EXPECT_GE(afterUnlock, atLock - 0.001);

    // Counting goes on after the unlock.
    SleepSeconds(0.016);
    const double counted = clock.Time() - afterUnlock;
    const double after = MonotonicSeconds();
    EXPECT_GE(counted, 0.016);
    EXPECT_LE(counted, after - before + 0.001);
}

TEST(Clock, ResetStartsAgainNearZero)
{
    cClock clock;
    SleepSeconds(0.05);
    EXPECT_GE(clock.Time(), 0.05);
    clock.Reset();
    const double t = clock.Time();
    EXPECT_GE(t, 0.0);
    EXPECT_LT(t, 0.001);
}

TEST(Clock, AllClocksShareOneCount)
{
    cClock first;
    SleepSeconds(0.02);
    cClock second; // construction resets the shared count
    EXPECT_LT(first.Time(), 0.005);
    SleepSeconds(0.02);
    const double a = first.Time();
    const double b = second.Time();
    EXPECT_GE(b, a);
    EXPECT_NEAR(a, b, 0.001);
    EXPECT_GE(a, 0.02);
}

TEST(Clock, SuccessiveReadingsNeverGoBack)
{
    cClock clock;
    double last = clock.Time();
    for (int i = 0; i < 100000; ++i)
    {
        const double t = clock.Time();
        ASSERT_GE(t, last);
        last = t;
    }
}
