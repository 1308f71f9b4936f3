// The back-trace guard's cost: a hot loop of small guarded calls against the same loop without
// the guard. The "ratio" counter is guarded time / unguarded time (target: below 1.05).
#include "foundation/debug/Guard.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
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

// The shape of the growable list's append: a virtual call, a capacity test, a bitwise copy.
struct tVec
{
    float x, y, z;
};

class cListLike
{
public:
    virtual ~cListLike() { free(m_elements); }
    virtual int AddUnguarded(const tVec& v)
    {
        if (m_capacity - m_last < 2)
            Grow();
        m_elements[++m_last] = v;
        return m_last;
    }
    virtual int AddGuarded(const tVec& v)
    {
        GUARD("cList<T>::Add");
        if (m_capacity - m_last < 2)
            Grow();
        m_elements[++m_last] = v;
        return m_last;
        UNGUARD;
    }
    void Reset() { m_last = -1; }

private:
    void Grow()
    {
        m_elements = static_cast<tVec*>(realloc(m_elements, sizeof(tVec) * size_t(m_capacity + m_step)));
        m_capacity += m_step;
    }
    int m_last = -1;
    int m_step = 1 << 20;
    int m_capacity = 0;
    tVec* m_elements = nullptr;
};

double TimeListLoop(cListLike& list, bool guarded, int n)
{
    list.Reset();
    const tVec v{1, 2, 3};
    const auto start = std::chrono::steady_clock::now();
    int sum = 0;
    if (guarded)
        for (int i = 0; i < n; ++i)
            sum += list.AddGuarded(v);
    else
        for (int i = 0; i < n; ++i)
            sum += list.AddUnguarded(v);
    benchmark::DoNotOptimize(sum);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// 10^6 list appends through the virtual table, guarded against unguarded, alternated.
void BM_ListAddGuardRatio(benchmark::State& state)
{
    cListLike list;
    benchmark::DoNotOptimize(&list);
    double guarded = 1e9, unguarded = 1e9;
    for (auto _ : state)
    {
        unguarded = std::min(unguarded, TimeListLoop(list, false, 1000000));
        guarded = std::min(guarded, TimeListLoop(list, true, 1000000));
    }
    state.counters["ratio"] = guarded / unguarded;
}
BENCHMARK(BM_ListAddGuardRatio)->Iterations(100)->Unit(benchmark::kMillisecond);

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

// Both loops in one run, alternated, the fastest of each kept, so that the ratio is not skewed by
// a change of machine load.
void BM_GuardRatio(benchmark::State& state)
{
    tSmallList list;
    double guarded = 1e9, unguarded = 1e9;
    for (auto _ : state)
    {
        unguarded = std::min(unguarded, TimeLoop<AddUnguarded>(list, 1000000));
        guarded = std::min(guarded, TimeLoop<AddGuarded>(list, 1000000));
    }
    state.counters["ratio"] = guarded / unguarded;
}
BENCHMARK(BM_GuardRatio)->Iterations(100)->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();
