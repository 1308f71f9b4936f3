// The containers and math routines side by side with the standard library:
//  - cHashTable look-up against std::unordered_map on a few thousand file-like names (with the
//    table's chain statistics: its hash is the plain sum of the characters);
//  - cSort of 1024 entries against std::sort (target: under 50 microseconds);
//  - TransformBox throughput (target: at least 5 million boxes a second);
//  - a long cList built in small steps against std::vector;
//  - the inline vector-times-matrix products, and InvSqrt against 1 / sqrtf.
// Each "ratio" counter is our time / the reference's time, measured alternately in one run.
#include "foundation/common/Hash.h"
#include "foundation/common/List.h"
#include "foundation/common/Sort.h"
#include "foundation/math/Geometry.h"
#include "foundation/math/MathUtil.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
// steady_clock never runs backwards, so an interval stays valid even if the system time is changed
// during a run.
typedef std::chrono::steady_clock tClock;

double Seconds(tClock::time_point start) { return std::chrono::duration<double>(tClock::now() - start).count(); }

// Names as the model, animation and sound caches see them.
std::vector<std::string> FileNames()
{
    // 6 folders x 12 stems x 60 numbers give the 4320 names. Folder, stem and number together
    // differ for each name, so no name repeats and the table and the map are filled with distinct
    // keys.
    static const char* const folders[] = {"MODELS\\CHARACTERS\\", "MODELS\\WEAPONS\\", "ANIMS\\BIPED\\",
                                          "SOUNDS\\WEAPONS\\",    "SOUNDS\\VOICES\\",  "TEXTURES\\LEVELS\\"};
    static const char* const stems[] = {"specops", "tango", "civilian", "m4_fire", "mp5_reload", "door_open",
                                        "walk", "run", "crouch", "explosion", "radio", "brick_wall"};
    static const char* const kinds[] = {".mdl", ".anm", ".wav", ".tga"};
    std::vector<std::string> names;
    char name[128];
    for (const char* folder : folders)
        for (const char* stem : stems)
            for (int i = 0; i < 60; ++i)
            {
                // The extension cycles with the number: "specops" starts with 's' (115), so number
                // 0 takes kinds[115 % 4 = 3], ".tga", and number 1 takes ".mdl". Numbers 04 and 40
                // are 36 apart and so share an extension: such a pair holds the same characters in
                // another order, which a hash that only adds characters cannot tell apart.
                snprintf(name, sizeof name, "%s%s_%02d%s", folder, stem, i, kinds[(i + stem[0]) % 4]);
                names.push_back(name);
            }
    return names;   // 4320 names
}

// Holds the same names in both containers, each with its index as the value, so a full pass over
// either side should add up to the same sum. The cText keys are made here, before the clock
// starts, so that converting strings is not charged to the look-ups.
struct tHashFixture
{
    tHashFixture() : m_names(FileNames())
    {
        for (size_t i = 0; i < m_names.size(); ++i)
        {
            m_texts.emplace_back(m_names[i].c_str());
            m_table.Store(m_texts.back(), tHashValue(i));
            m_map.emplace(m_names[i], tHashValue(i));
        }
    }
    std::vector<std::string> m_names;
    std::vector<cText> m_texts;
    cHashTable m_table{256};
    std::unordered_map<std::string, tHashValue> m_map;
};

void BM_HashLookup(benchmark::State& state)
{
    tHashFixture f;
    const size_t n = f.m_names.size();
    double ours = 0, reference = 0;
    // Both sides run within each iteration, so a slow spell of the machine tends to touch both and
    // disturbs the ratio less than two separate runs would.
    for (auto _ : state)
    {
        auto start = tClock::now();
        tHashValue sum = 0;
        for (size_t i = 0; i < n; ++i)
        {
            tHashValue v = 0;
            f.m_table.Find(f.m_texts[i], v);
            sum += v;
        }
        benchmark::DoNotOptimize(sum);
        ours += Seconds(start);
        start = tClock::now();
        // The result of find is used unchecked because the fixture put each of these names into
        // the map; a name missing there would dereference end().
        for (size_t i = 0; i < n; ++i)
            sum += f.m_map.find(f.m_names[i])->second;
        benchmark::DoNotOptimize(sum);
        reference += Seconds(start);
    }
    // The chains are walked after the timing loop, so the statistics cost neither side anything.
    // An empty bucket adds 0 to used, as the comparison yields 0 or 1.
    int longest = 0, used = 0;
    for (int b = 0; b < f.m_table.GetBucketCount(); ++b)
    {
        int length = 0;
        for (cHashEntry* e = f.m_table.GetBucket(b); e; e = e->m_next)
            ++length;
        longest = std::max(longest, length);
        used += length > 0;
    }
    // 200 iterations x 4320 names make 864,000 look-ups a side; the summed seconds are divided by
    // that and scaled to nanoseconds.
    const double lookups = double(state.iterations()) * double(n);
    state.counters["names"] = double(n);
    state.counters["ns_per_lookup"] = ours / lookups * 1e9;
    state.counters["std_ns_per_lookup"] = reference / lookups * 1e9;
    state.counters["ratio"] = ours / reference;
    state.counters["longest_chain"] = longest;
    state.counters["buckets_used"] = used;
}
BENCHMARK(BM_HashLookup)->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_Sort1024(benchmark::State& state)
{
    // The fixed seed gives the same 1024 entries from run to run with one standard library, which
    // keeps results comparable.
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> distance(0.0f, 4000.0f);
    std::vector<std::pair<uintptr_t, float>> input(1024);
    for (auto& e : input)
        e = {uintptr_t(rng()), distance(rng)};
    auto queue = std::make_unique<cSort<uintptr_t, 1024>>();
    std::vector<std::pair<uintptr_t, float>> reference;
    double ours = 0, theirs = 0;
    for (auto _ : state)
    {
        auto start = tClock::now();
        // Refilling is part of the timed work, since sorting an already sorted queue would measure
        // another case. The reference pays for its refill too, by copying input.
        queue->Reset();
        for (const auto& e : input)
            queue->Add(e.first, e.second);
        queue->Sort(0, queue->Count() - 1);
        benchmark::DoNotOptimize(queue->Get(0));
        ours += Seconds(start);
        start = tClock::now();
        reference = input;
        // Orders by distance with the largest first.
        std::sort(reference.begin(), reference.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        benchmark::DoNotOptimize(reference.data());
        theirs += Seconds(start);
    }
    const double n = double(state.iterations());
    state.counters["us_per_sort"] = ours / n * 1e6;
    state.counters["std_us_per_sort"] = theirs / n * 1e6;
    state.counters["ratio"] = ours / theirs;
}
BENCHMARK(BM_Sort1024)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_TransformBox(benchmark::State& state)
{
    std::vector<tBox> boxes(1024);
    std::vector<cMatrix4> moves(1024);
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> angle(-3.14f, 3.14f), shift(-1.0f, 1.0f);
    for (size_t i = 0; i < boxes.size(); ++i)
    {
        MakeBox(0.3f, 0.9f, 0.3f, boxes[i]);
        const float y = angle(rng);
        // The first pair is the sine and cosine of y, the second that of a zero angle, so the
        // matrix only turns by y.
        moves[i].SetRotationYX(std::sin(y), std::cos(y), 0.0f, 1.0f);
        moves[i].SetTranslation(cVector3(shift(rng), 0.0f, shift(rng)));
    }
    for (auto _ : state)
    {
        for (size_t i = 0; i < boxes.size(); ++i)
            TransformBox(boxes[i], moves[i]);
        benchmark::DoNotOptimize(boxes.data());
    }
    // Counts 1024 boxes an iteration, from which the library derives the boxes a second.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(boxes.size()));
}
BENCHMARK(BM_TransformBox);

void BM_ListAppendSmallSteps(benchmark::State& state)
{
    double ours = 0, theirs = 0;
    static int object;
    for (auto _ : state)
    {
        // The inner braces end each container's life before its clock is read, so growing and
        // freeing count on both sides. The vector gets no reserve and pays for its own regrowth.
        auto start = tClock::now();
        {
            cList<int*> list(10, 10);
            for (int i = 0; i < 20000; ++i)
                list.Add(&object);
            benchmark::DoNotOptimize(list.Get(0));
        }
        ours += Seconds(start);
        start = tClock::now();
        {
            std::vector<int*> list;
            for (int i = 0; i < 20000; ++i)
                list.push_back(&object);
            benchmark::DoNotOptimize(list.data());
        }
        theirs += Seconds(start);
    }
    state.counters["ms_per_20000"] = ours / double(state.iterations()) * 1e3;
    state.counters["ratio"] = ours / theirs;
}
BENCHMARK(BM_ListAppendSmallSteps)->Iterations(50)->Unit(benchmark::kMillisecond);

void BM_MulVectorMatrix33(benchmark::State& state)
{
    cMatrix3 m;
    m.SetRotationDegrees(10, 20, 30);
    std::vector<cVector3> v(4096, cVector3(1, 2, 3));
    for (auto _ : state)
    {
        // Each vector is both source and destination, so a pass works on the results of the last.
        // A rotation keeps lengths, so the values stay near sqrt(14) = 3.74 long instead of
        // growing or fading away.
        for (cVector3& p : v)
            MulVectorMatrix33(p, m, p);
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(v.size()));
}
BENCHMARK(BM_MulVectorMatrix33);

void BM_TransformPoint(benchmark::State& state)
{
    cMatrix4 m;
    // 0.6 and 0.8 are a true sine and cosine pair (0.36 + 0.64 = 1), so the matrix does not scale.
    m.SetRotationYX(0.6f, 0.8f, 0.0f, 1.0f);
    m.SetTranslation(cVector3(1, 2, 3));
    std::vector<cVector3> in(4096, cVector3(1, 2, 3)), out(4096);
    for (auto _ : state)
    {
        for (size_t i = 0; i < in.size(); ++i)
            TransformPoint(in[i], m, out[i]);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}
BENCHMARK(BM_TransformPoint);

void BM_InvSqrt(benchmark::State& state)
{
    std::vector<float> x(4096), y(4096);
    // Inputs run from 0.5 to 4095.5; the half keeps zero out, so neither side divides by zero.
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 0.5f + float(i);
    double ours = 0, theirs = 0;
    for (auto _ : state)
    {
        auto start = tClock::now();
        // 64 rounds of 4096 values make 262,144 results per clock interval, so reading the clock
        // weighs little. DoNotOptimize after each round keeps the compiler from folding the rounds
        // into one. Only speed is compared here, not accuracy.
        for (int r = 0; r < 64; ++r)
        {
            for (size_t i = 0; i < x.size(); ++i)
                y[i] = InvSqrt(x[i]);
            benchmark::DoNotOptimize(y.data());
        }
        ours += Seconds(start);
        start = tClock::now();
        for (int r = 0; r < 64; ++r)
        {
            for (size_t i = 0; i < x.size(); ++i)
                y[i] = 1.0f / sqrtf(x[i]);
            benchmark::DoNotOptimize(y.data());
        }
        theirs += Seconds(start);
    }
    state.counters["ratio"] = ours / theirs;
}
BENCHMARK(BM_InvSqrt)->Iterations(200)->Unit(benchmark::kMillisecond);
}

// Defines main, so it must stand outside the unnamed namespace.
BENCHMARK_MAIN();
