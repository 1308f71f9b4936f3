/*
 * Serves the tick count, the high-resolution counter and both sleeps from CLOCK_MONOTONIC unless a
 * replacement function is installed, and formats the local date and time from the wall clock. Each
 * call loads its atomic pointer once and calls the value it got, so a source removed by another
 * thread between the test and the call cannot become a null call. The four replacements are
 * independent, except that SleepUntilCounter also looks at the counter's.
 */
#include "platform/Time.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <sched.h>

namespace
{
std::atomic<tTickSource> g_tickSource{nullptr};
std::atomic<tCounterSource> g_counterSource{nullptr};
std::atomic<tSleepSource> g_sleepSource{nullptr};
std::atomic<tSleepUntilSource> g_sleepUntilSource{nullptr};

int64_t MonotonicNanoseconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
} // namespace

uint32_t GetTickCount()
{
    if (tTickSource source = g_tickSource.load(std::memory_order_relaxed))
        return source();
    // The narrowing is the wrap at 2^32: 4294967297 ms on the clock gives 1, so elapsed time must
    // be computed as a uint32_t difference.
    return uint32_t(uint64_t(MonotonicNanoseconds() / 1000000));
}

int QueryPerformanceCounter(int64_t* count)
{
    if (tCounterSource source = g_counterSource.load(std::memory_order_relaxed))
        *count = source();
    else
        *count = MonotonicNanoseconds();
    return 1;
}

int QueryPerformanceFrequency(int64_t* frequency)
{
    *frequency = 1000000000;
    return 1;
}

void Sleep(uint32_t milliseconds)
{
    if (tSleepSource source = g_sleepSource.load(std::memory_order_relaxed))
    {
        source(milliseconds);
        return;
    }
    if (milliseconds == 0)
    {
        sched_yield();
        return;
    }
    // 1500 ms becomes 1 s and 500000000 ns. An interrupted nanosleep writes the time left back
    // into ts, so the loop sleeps only the rest.
    timespec ts{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000};
    while (nanosleep(&ts, &ts) != 0)
    {
    }
}

void SleepUntilCounter(int64_t deadline)
{
    if (tSleepUntilSource source = g_sleepUntilSource.load(std::memory_order_relaxed))
    {
        source(deadline);
        return;
    }
    if (g_counterSource.load(std::memory_order_relaxed) || deadline <= 0)
        return;
    const timespec at{time_t(deadline / 1000000000), long(deadline % 1000000000)};
    // A signal handled on the way wakes it early: the same deadline is slept again.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR)
    {
    }
}

void SetSleepUntilSource(tSleepUntilSource source)
{
    g_sleepUntilSource.store(source, std::memory_order_relaxed);
}

void SetTickSource(tTickSource source)
{
    g_tickSource.store(source, std::memory_order_relaxed);
}

void SetCounterSource(tCounterSource source)
{
    g_counterSource.store(source, std::memory_order_relaxed);
}

void SetSleepSource(tSleepSource source)
{
    g_sleepSource.store(source, std::memory_order_relaxed);
}

static void FormatLocal(char* buffer, int size, const char* format)
{
    time_t now = time(nullptr);
    tm local;
    localtime_r(&now, &local);
    // strftime returns 0 when text and terminator do not fit ("%m%d" needs 5 bytes) and leaves the
    // buffer's content undefined.
    if (strftime(buffer, size_t(size), format, &local) == 0 && size > 0)
        buffer[0] = 0;
}

void FormatLocalDate(char* buffer, int size)
{
    FormatLocal(buffer, size, "%m%d");
}

void FormatLocalTime(char* buffer, int size)
{
    FormatLocal(buffer, size, "%H%M%S");
}
