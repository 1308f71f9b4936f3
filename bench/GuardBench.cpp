// The back-trace guard's cost: a hot loop of small guarded calls against the same loop without
// the guard. The "ratio" counter is guarded time / unguarded time (target: below 1.05).
#include "foundation/debug/Guard.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace
{
struct tSmallList
{
    std::vector<int> m_items = std::vector<int>(1 << 16);
    unsigned m_count = 0;
};

__attribute__((noinline)) int AddUnguarded(tSmallList& list, int value)
{
    const unsigned index = list.m_count++ & 0xFFFF;
    list.m_items[index] = value;
    return int(index);
}

__attribute__((noinline)) int AddGuarded(tSmallList& list, int value)
{
    GUARD("cList::Add");
    const unsigned index = list.m_count++ & 0xFFFF;
    list.m_items[index] = value;
    return int(index);
    UNGUARD;
}

template <int (*Add)(tSmallList&, int)> double TimeLoop(tSmallList& list, int n)
{
    const auto start = std::chrono::steady_clock::now();
    int sum = 0;
    for (int i = 0; i < n; ++i)
        sum += Add(list, i);
    benchmark::DoNotOptimize(sum);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_Unguarded(benchmark::State& state)
{
    tSmallList list;
    for (auto _ : state)
        benchmark::DoNotOptimize(AddUnguarded(list, 1));
}
BENCHMARK(BM_Unguarded);

void BM_Guarded(benchmark::State& state)
{
    tSmallList list;
    for (auto _ : state)
        benchmark::DoNotOptimize(AddGuarded(list, 1));
}
BENCHMARK(BM_Guarded);

// Both loops in one run, alternated, so that the ratio is not skewed by a change of machine load.
void BM_GuardRatio(benchmark::State& state)
{
    tSmallList list;
    double guarded = 0, unguarded = 0;
    for (auto _ : state)
    {
        unguarded += TimeLoop<AddUnguarded>(list, 1000000);
        guarded += TimeLoop<AddGuarded>(list, 1000000);
    }
    state.counters["ratio"] = guarded / unguarded;
}
BENCHMARK(BM_GuardRatio)->Iterations(10)->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();
