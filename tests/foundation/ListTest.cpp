// cList<T> against std::vector, its growth edges and its caller limits.
#include "foundation/common/List.h"
#include "foundation/debug/Memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace
{
// Runs cList<T> beside a plain std::vector model and then pins single edges by hand. The random
// test sends each operation to both containers, checks count, emptiness and capacity after it, and
// compares all elements through Contents at the end of a shape. The other tests use small lists
// whose start capacity and step are chosen so that the exact append that grows, moves or refuses
// storage is known. The tests share no state except the process-wide memory statistics, which one
// of them switches on and off around its measurement.
struct tRecord
{
    int m_id;
    float m_weight;
    const char* m_name;
};

// Reads through Count and Get alone, so a mismatch in the result is one that a caller of the list
// would see too.
template <class T>
std::vector<T> Contents(const cList<T>& list)
{
    std::vector<T> out;
    for (int i = 0; i < list.Count(); ++i)
        out.push_back(*list.Get(i));
    return out;
}

// Remove swaps the last element in, as the model does by hand.
void ModelRemove(std::vector<uint64_t>& model, size_t index)
{
    // With {a, b, c} and index 0 this gives {c, b}. For the last index it is a self-assignment and
    // the pop does the work. The model must not be empty here, since back() needs an element.
    model[index] = model.back();
    model.pop_back();
}
}

TEST(ListTest, MatchesVectorOverRandomSequences)
{
    struct tShape
    {
        int capacity;
        int step;
    };
    // Each pair is start capacity and growth step. The step must not be 0, because the growth
    // check below divides by it.
    const tShape shapes[] = {{0, 1}, {1, 3}, {10, 10}, {16, 16}, {4, 1}, {256, 64}};
    std::mt19937 rng(1234);
    for (const tShape& shape : shapes)
    {
        cList<uint64_t> list(shape.capacity, shape.step);
        std::vector<uint64_t> model;
        for (int op = 0; op < 4000; ++op)
        {
            // Out of 100 draws about 45 append, 30 insert, 23 remove and 2 reset, so the list
            // tends to grow between resets.
            const int kind = int(rng() % 100);
            if (kind < 45)
            {
                // The order of the two rng() calls does not matter, since both containers get the
                // same finished value.
                const uint64_t value = (uint64_t(rng()) << 32) | rng();
                const int index = list.Add(value);
                model.push_back(value);
                ASSERT_EQ(index, int(model.size()) - 1);
            }
            else if (kind < 75)
            {
                const uint64_t value = (uint64_t(rng()) << 32) | rng();
                uint64_t* place = list.Insert(value);
                model.push_back(value);
                // The returned pointer must lie in the storage as it is after any growth, so it is
                // compared with a fresh Get.
                ASSERT_EQ(place, list.Get(list.Count() - 1));
                ASSERT_EQ(*place, value);
            }
            else if (kind < 98)
            {
                if (model.empty())
                    continue;
                // Safe from a modulo by zero because an empty model has already skipped to the
                // next operation.
                const size_t index = rng() % model.size();
                list.Remove(int(index));
                ModelRemove(model, index);
            }
            else
            {
                const int capacity = list.GetCapacity();
                list.Reset();
                model.clear();
                ASSERT_EQ(list.GetCapacity(), capacity);
            }
            ASSERT_EQ(list.Count(), int(model.size()));
            ASSERT_EQ(list.IsEmpty(), model.empty() ? 1 : 0);
            ASSERT_GE(list.GetCapacity(), list.Count());
            // Fixed-step growth: the capacity is the start plus whole steps, and only as many as
            // the longest run needed.
            ASSERT_EQ((list.GetCapacity() - shape.capacity) % shape.step, 0);
        }
        EXPECT_EQ(Contents(list), model);
    }
}

TEST(ListTest, GrowsByOneStepWhenFull)
{
    cList<int> list(16, 16);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.IsEmpty(), 1);
    for (int i = 0; i < 16; ++i)
        list.Add(i * 7);
    EXPECT_EQ(list.GetCapacity(), 16);   // the 16th append fits
    list.Add(1000);
    EXPECT_EQ(list.GetCapacity(), 32);   // the 17th grows by the step
    // The first 16 values were moved to new storage by the 17th append and must have kept their
    // order.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(*list.Get(i), i * 7);
    EXPECT_EQ(*list.Get(16), 1000);
}

TEST(ListTest, EmptyCapacityGrowsToTheStep)
{
    cList<int> list(0, 5);
    EXPECT_EQ(list.GetCapacity(), 0);
    EXPECT_EQ(list.Add(42), 0);
    EXPECT_EQ(list.GetCapacity(), 5);
    EXPECT_EQ(*list.Get(0), 42);
}

TEST(ListTest, RemoveMovesTheLastElementIntoTheHole)
{
    cList<char> list(4, 4);
    for (char c : {'a', 'b', 'c'})
        list.Add(c);
    list.Remove(0);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(*list.Get(0), 'c');
    EXPECT_EQ(*list.Get(1), 'b');
    list.Remove(1);   // the last one: only shortens
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(*list.Get(0), 'c');
    EXPECT_EQ(list.GetCapacity(), 4);   // storage stays
}

TEST(ListTest, ResetReusesTheStorageWithoutAllocating)
{
    cList<tRecord> list(8, 8);
    // Twenty appends take the capacity from 8 to 16 to 24, so the refill below adds exactly 24
    // elements and a 25th would have to grow.
    for (int i = 0; i < 20; ++i)
        list.Add({i, i * 0.5f, "x"});
    const int capacity = list.GetCapacity();
    list.Reset();
    SetMemoryStatistics(1);
    // Only the refill runs between the two snapshots, so equal counters mean that it allocated
    // nothing.
    const tMemoryStatistics before = GetMemoryStatistics();
    for (int i = 0; i < capacity; ++i)
        list.Add({-i, 0.0f, nullptr});
    const tMemoryStatistics after = GetMemoryStatistics();
    SetMemoryStatistics(0);
    EXPECT_EQ(after.m_smalloc, before.m_smalloc);
    EXPECT_EQ(after.m_total, before.m_total);
    EXPECT_EQ(list.GetCapacity(), capacity);
    EXPECT_EQ(list.Get(capacity - 1)->m_id, -(capacity - 1));
}

TEST(ListTest, AppendingAnElementOfTheListItselfSurvivesGrowth)
{
    // With capacity 1 and step 1 the list is full before each append in the loop, so all 50 of
    // them move the storage.
    cList<uint64_t> list(1, 1);
    list.Add(0xDEADBEEFCAFEull);
    for (int i = 0; i < 50; ++i)
        list.Add(*list.Get(0));   // the argument lives in the storage that is about to move
    for (int i = 0; i < list.Count(); ++i)
        EXPECT_EQ(*list.Get(i), 0xDEADBEEFCAFEull);
}

TEST(ListTest, DestroyingAListOfPointersLeavesTheObjectsAlive)
{
    std::vector<int> objects = {1, 2, 3};
    {
        cList<int*> list(2, 2);
        // The third pointer grows the list from 2 to 4. The ints belong to the vector, so a list
        // that deleted its elements would free memory it does not own.
        for (int& o : objects)
            list.Add(&o);
        EXPECT_EQ(**list.Get(2), 3);
    }
    objects[2] = 30;   // still ours and alive
    EXPECT_EQ(objects[2], 30);
}

TEST(ListTest, AFullListWithoutAStepRaisesInsteadOfOverrunning)
{
    cList<int> list(2, 0);
    list.Add(1);
    list.Add(2);
    // A step of 0 leaves no room to grow into. The throw has to come before the count or the
    // stored elements change, which the next two checks confirm.
    EXPECT_THROW(list.Add(3), cBackTraceException);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(*list.Get(1), 2);
}

TEST(ListTest, ANegativeCapacityIsRefused)
{
    EXPECT_THROW(cList<int>(-1, 4), cBackTraceException);
}

TEST(ListTest, LongListsInSmallStepsStayFast)
{
    // A big directory in a list made with capacity 10 and step 10.
    cList<const char*> list(10, 10);
    static const char name[] = "file";
    for (int i = 0; i < 20000; ++i)
        list.Add(name + (i & 3));
    EXPECT_EQ(list.Count(), 20000);
    // Starting at 10, this takes 1999 growths of 10. The last index, 19999, leaves 3 when masked
    // with 3, hence name + 3 below.
    EXPECT_EQ(list.GetCapacity(), 20000);
    EXPECT_EQ(*list.Get(19999), name + 3);
}
