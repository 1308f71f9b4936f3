#pragma once
// Side-by-side timing of a benchmark against its reference, in the thread's CPU time.

#include "CpuClock.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <vector>

namespace zrbench
{
// Ours on a batch, then the reference on a batch, alternately; both rates and the ratio. The
// ratio of the totals is "ratio"; on a shared machine a burst of other work can fall on one
// side's batch, so the median of the batch pairs' ratios is given too ("ratio_median").
// "ratio_median": the median of the batch pairs' ratios (reorders them).
inline void SetMedianRatio(benchmark::State& state, std::vector<double>& ratios)
{
    if (ratios.empty())
        return;
    std::nth_element(ratios.begin(), ratios.begin() + long(ratios.size() / 2), ratios.end());
    state.counters["ratio_median"] = ratios[ratios.size() / 2];
}

template <class tOurs, class tRef>
void Compare(benchmark::State& state, int batch, int refBatch, tOurs ours, tRef ref)
{
    double ourTime = 0.0, refTime = 0.0;
    int64_t n = 0, refN = 0;
    std::vector<double> ratios;
    for (auto _ : state)
    {
        auto start = tClock::now();
        for (int i = 0; i < batch; ++i)
            ours();
        const double ourBatch = Seconds(start);
        ourTime += ourBatch;
        n += batch;
        start = tClock::now();
        for (int i = 0; i < refBatch; ++i)
            ref();
        const double refBatchTime = Seconds(start);
        refTime += refBatchTime;
        refN += refBatch;
        if (refBatchTime > 0.0)
            ratios.push_back((ourBatch / batch) / (refBatchTime / refBatch));
    }
    state.counters["us"] = 1e6 * ourTime / (double)n;
    state.counters["ref_us"] = 1e6 * refTime / (double)refN;
    state.counters["ratio"] = (ourTime / (double)n) / (refTime / (double)refN);
    SetMedianRatio(state, ratios);
}

// The counters of a side-by-side loop timed by hand over count units of work (frames, rounds)
// on each side: "us" and "ref_us" per unit, "ratio" of the totals and "ratio_median" of the
// batch pairs' ratios.
inline void SetRatioCounters(benchmark::State& state, double ourTime, double refTime,
                             double count, std::vector<double>& ratios)
{
    state.counters["us"] = 1e6 * ourTime / count;
    state.counters["ref_us"] = 1e6 * refTime / count;
    state.counters["ratio"] = ourTime / refTime;
    SetMedianRatio(state, ratios);
}
} // namespace zrbench
