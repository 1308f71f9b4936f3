// cSort: descending order against std::stable_sort (as a multiset: equal keys may reorder), its
// edges, NaN keys, and its fixed capacity.
#include "foundation/common/Sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace
{
typedef cSort<uintptr_t, 1024> tDrawQueue;

// The shadow-light instantiation carries a 104-byte light record.
struct tLightRecord
{
    uint8_t m_bytes[104];
};

// Reads the places in their present order. The key comes first in each pair, so sorting the pairs
// orders them by key and then by payload.
template <class T, int N>
std::vector<std::pair<float, T>> Places(const cSort<T, N>& sort)
{
    std::vector<std::pair<float, T>> out;
    for (int i = 0; i < sort.Count(); ++i)
        out.emplace_back(sort.Get(i)->m_key, sort.Get(i)->m_payload);
    return out;
}
}

TEST(SortTest, SortsLargestKeyFirstKeepingPayloadsWithKeys)
{
    tDrawQueue queue;
    // The payloads need more than 32 bits. Cut to 32 bits this one would become 1, and the
    // comparison below would fail.
    queue.Add(uintptr_t(0x1000000001ull), 1.0f);
    queue.Add(uintptr_t(0x3000000003ull), 3.0f);
    queue.Add(uintptr_t(0x2000000002ull), 2.0f);
    // Both bounds are places, and the last one is included, hence Count() - 1.
    queue.Sort(0, queue.Count() - 1);
    const auto places = Places(queue);
    ASSERT_EQ(places.size(), 3u);
    EXPECT_EQ(places[0], std::make_pair(3.0f, uintptr_t(0x3000000003ull)));
    EXPECT_EQ(places[1], std::make_pair(2.0f, uintptr_t(0x2000000002ull)));
    EXPECT_EQ(places[2], std::make_pair(1.0f, uintptr_t(0x1000000001ull)));
}

TEST(SortTest, EmptyAndSingleBuffersAreLeftAlone)
{
    auto queue = std::make_unique<tDrawQueue>();
    // With nothing added the range runs from 0 to -1, which must be taken as empty.
    queue->Sort(0, queue->Count() - 1);
    EXPECT_EQ(queue->Count(), 0);
    queue->Add(7, 0.5f);
    queue->Sort(0, queue->Count() - 1);
    EXPECT_EQ(queue->Get(0)->m_payload, 7u);
    EXPECT_EQ(queue->Get(0)->m_key, 0.5f);
}

TEST(SortTest, EqualAndNegativeKeys)
{
    cSort<int, 8> lights;
    for (int i = 0; i < 8; ++i)
        lights.Add(i, 4.0f);
    lights.Sort(0, lights.Count() - 1);
    std::vector<int> payloads;
    for (int i = 0; i < 8; ++i)
        payloads.push_back(lights.Get(i)->m_payload);
    // The order among equal keys is not promised, so the payloads are put in order first and only
    // checked for loss or repetition.
    std::sort(payloads.begin(), payloads.end());
    EXPECT_EQ(payloads, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));

    // Empties the buffer, so the five keys below start again at place 0.
    lights.Reset();
    for (float key : {-1.0f, 0.0f, -0.5f, 2.0f, -3.0f})
        lights.Add(0, key);
    lights.Sort(0, lights.Count() - 1);
    const float expected[] = {2.0f, 0.0f, -0.5f, -1.0f, -3.0f};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(lights.Get(i)->m_key, expected[i]);
}

TEST(SortTest, MatchesStableSortDescendingAsAMultiset)
{
    std::mt19937 rng(31337);
    auto queue = std::make_unique<tDrawQueue>();
    for (int round = 0; round < 300; ++round)
    {
        queue->Reset();
        std::vector<std::pair<float, uintptr_t>> model;
        // Ranges from 0 to 1024, so both the empty and the completely full buffer can come up.
        const int count = int(rng() % 1025);
        const int distinct = 1 + int(rng() % 64);   // few distinct keys: many ties
        for (int i = 0; i < count; ++i)
        {
            // Odd rounds draw from a few whole numbers around zero: with distinct at 5 the keys
            // are -2 to 2. Even rounds scale their keys by powers of two from -10 to 9, for widely
            // differing sizes.
            const float key = round % 2 ? float(int(rng() % unsigned(distinct)) - distinct / 2)
                                        : std::ldexp(float(rng() % 100000) - 50000.0f, int(rng() % 20) - 10);
            // The index in the low half makes each payload unique, so a lost or doubled record
            // cannot hide behind an equal one.
            const uintptr_t payload = (uintptr_t(rng()) << 32) | uintptr_t(i);
            ASSERT_EQ(queue->Add(payload, key), 1);
            model.emplace_back(key, payload);
        }
        queue->Sort(0, queue->Count() - 1);
        std::stable_sort(model.begin(), model.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        auto places = Places(*queue);
        ASSERT_EQ(places.size(), model.size());
        for (size_t i = 0; i < places.size(); ++i)
            ASSERT_EQ(places[i].first, model[i].first) << "place " << i;   // same key order
        // Sorting both sides by key and payload removes the differences in tie order that the
        // check above had to allow.
        std::sort(places.begin(), places.end());
        std::sort(model.begin(), model.end());
        ASSERT_EQ(places, model);   // and the same records
    }
}

// Comparisons with NaN are false, so no key order can be expected here. The test asks only that
// the sort ends and that each payload is still there once.
TEST(SortTest, NaNKeysDoNotStopTheSort)
{
    std::mt19937 rng(5);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto queue = std::make_unique<tDrawQueue>();
    for (int round = 0; round < 100; ++round)
    {
        queue->Reset();
        std::vector<uintptr_t> payloads;
        const int count = 2 + int(rng() % 1000);
        for (int i = 0; i < count; ++i)
        {
            // Each tenth round has nothing but NaN keys; in the others about one key in four is
            // NaN.
            const float key = (round % 10 == 0 || rng() % 4 == 0) ? nan : float(rng() % 50);
            queue->Add(uintptr_t(i), key);
            payloads.push_back(uintptr_t(i));
        }
        queue->Sort(0, queue->Count() - 1);
        std::vector<uintptr_t> sorted;
        for (int i = 0; i < queue->Count(); ++i)
            sorted.push_back(queue->Get(i)->m_payload);
        std::sort(sorted.begin(), sorted.end());
        // The payloads were added in rising order, so the list needs no sorting of its own.
        ASSERT_EQ(sorted, payloads);
    }
}

TEST(SortTest, AddsPastTheLastPlaceAreDropped)
{
    auto queue = std::make_unique<tDrawQueue>();
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(queue->Add(uintptr_t(i), float(i)), 1);
    // The key is larger than those already in place, so a record that got in would come out first
    // and break the check on place 0.
    for (int i = 0; i < 1024; ++i)
        EXPECT_EQ(queue->Add(uintptr_t(99999), 1e9f), 0);
    EXPECT_EQ(queue->Count(), 1024);
    queue->Sort(0, queue->Count() - 1);
    EXPECT_EQ(queue->Get(0)->m_key, 1023.0f);
    EXPECT_EQ(queue->Get(1023)->m_key, 0.0f);
}

TEST(SortTest, TheLightInstantiationCopiesWholeRecords)
{
    cSort<tLightRecord, 8> lights;
    // Nine records for eight places: the one filled with 8 is dropped, leaving the keys 0, 1, 2,
    // 0, 1, 2, 0, 1.
    for (int i = 0; i < 9; ++i)
    {
        tLightRecord record;
        memset(record.m_bytes, i, sizeof record.m_bytes);
        lights.Add(record, float(i % 3));
    }
    EXPECT_EQ(lights.Count(), 8);
    lights.Sort(0, lights.Count() - 1);
    for (int i = 0; i < 8; ++i)
    {
        const auto* place = lights.Get(i);
        const int fill = place->m_payload.m_bytes[0];
        // The fill byte gives back the key the record was added with, so a record separated from
        // its key is noticed. The loop below then finds records copied only in part.
        EXPECT_EQ(float(fill % 3), place->m_key);
        for (uint8_t b : place->m_payload.m_bytes)
            ASSERT_EQ(b, fill);
        if (i > 0)
        {
            EXPECT_GE(lights.Get(i - 1)->m_key, place->m_key);
        }
    }
}

TEST(SortTest, ASubRangeIsSortedAlone)
{
    cSort<int, 16> sort;
    const float keys[] = {1, 2, 3, 4, 5, 6};
    for (int i = 0; i < 6; ++i)
        sort.Add(i, keys[i]);
    // Sorts places 2 to 4, both included: 3, 4, 5 become 5, 4, 3 and the neighbours stay.
    sort.Sort(2, 4);
    const float expected[] = {1, 2, 5, 4, 3, 6};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(sort.Get(i)->m_key, expected[i]);
    sort.Sort(-5, 100);   // clipped to the places in use
    EXPECT_EQ(sort.Get(0)->m_key, 6.0f);
    EXPECT_EQ(sort.Get(5)->m_key, 1.0f);
}
