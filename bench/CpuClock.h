// Thread CPU time for benchmarks that time each side themselves.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace zrbench
{
// Intervals are measured in the thread's CPU time: on a shared machine the wall clock also counts
// the time other processes hold the core, which says nothing about either side. The cost of one
// pair of readings is measured once and taken off every interval.
//
// A thread CPU time reading is a system call, and on virtual machines it costs a microsecond or
// more and leaves the caches and address translations cold for the code after it: an interval of
// a few microseconds reads up to twice its cost, and each reading that splits a side adds about a
// microsecond to it. ZR_BENCH_CLOCK=wall reads the monotonic clock instead, in user space, to see
// either side without that; it counts preemption too, so use it on a quiet core (taskset).
struct tClock
{
    static double now()
    {
        static const clockid_t id = WallClockAsked() ? CLOCK_MONOTONIC : CLOCK_THREAD_CPUTIME_ID;
        timespec ts;
        clock_gettime(id, &ts);
        return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
    }
    static bool WallClockAsked()
    {
        const char* asked = std::getenv("ZR_BENCH_CLOCK");
        return asked && std::strcmp(asked, "wall") == 0;
    }
};

inline double TimerCost()
{
    static const double cost = []
    {
        std::vector<double> pairs;
        for (int i = 0; i < 1001; ++i)
        {
            const double a = tClock::now();
            pairs.push_back(tClock::now() - a);
        }
        std::sort(pairs.begin(), pairs.end());
        return pairs[pairs.size() / 2];
    }();
    return cost;
}

// Seconds of this thread's CPU time since start (a tClock::now() reading).
inline double Seconds(double start)
{
    return std::max(0.0, tClock::now() - start - TimerCost());
}
} // namespace zrbench
