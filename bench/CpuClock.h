// Thread CPU time for benchmarks that time each side themselves.
#pragma once

#include <algorithm>
#include <ctime>
#include <vector>

namespace zrbench
{
// Intervals are measured in the thread's CPU time: on a shared machine the wall clock also counts
// the time other processes hold the core, which says nothing about either side. The cost of one
// pair of readings is measured once and taken off every interval.
struct tClock
{
    static double now()
    {
        timespec ts;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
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
