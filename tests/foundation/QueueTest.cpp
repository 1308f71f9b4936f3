// cQueue<T> against std::deque with a capacity, and its walk-cursor edges.
#include "foundation/common/Queue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <random>

namespace
{
// The queue as the design describes it: a bounded deque and a cursor counted from the head.
struct tModel
{
    // A capacity of 0 is legal here and describes a queue that is empty and full at once.
    explicit tModel(int capacity) : m_capacity(capacity) {}
    int m_capacity;
    std::deque<uint64_t> m_items;
    // Next moves the cursor on before it reads, so -1 makes a first Next without any First land on
    // the head, index 0.
    int m_cursor = -1;
};
}

TEST(QueueTest, MatchesABoundedDequeOverRandomSequences)
{
    // The fixed seed repeats the same operations in each run. It is not seeded again per capacity,
    // so the capacities get different stretches of the sequence.
    std::mt19937 rng(99);
    for (int capacity : {0, 1, 2, 3, 7, 50, 128})
    {
        cQueue<uint64_t> queue(capacity);
        tModel model(capacity);
        for (int op = 0; op < 5000; ++op)
        {
            // Out of 100 draws, 35 enqueue, 15 dequeue by pointer, 12 dequeue by copy, 8 call
            // First, 28 call Next and 2 call Reset. Enqueues outnumber dequeues 35 to 27, so the
            // queue tends to grow between resets.
            const int kind = int(rng() % 100);
            // A marker value: a copying DeQ on an empty queue has to leave it untouched.
            uint64_t out = 0x5555;
            if (kind < 35)
            {
                const uint64_t value = (uint64_t(rng()) << 32) | rng();
                // Half the elements go in through the place Append hands out.
                if (kind % 2)
                    queue.EnQ(value);
                else if (uint64_t* place = queue.Append())
                    *place = value;
                else
                    ASSERT_EQ(int(model.m_items.size()), capacity);
                // The model drops the value when full, as the queue must. It is updated after the
                // queue's turn, so the check on a null Append above still sees the size from
                // before the operation.
                if (int(model.m_items.size()) < capacity)
                    model.m_items.push_back(value);
            }
            else if (kind < 50)
            {
                uint64_t* place = queue.DeQ();
                if (model.m_items.empty())
                    ASSERT_EQ(place, nullptr);
                else
                {
                    // ASSERT leaves the test on failure, so the next line does not dereference a
                    // null pointer.
                    ASSERT_NE(place, nullptr);
                    ASSERT_EQ(*place, model.m_items.front());
                    model.m_items.pop_front();
                }
            }
            else if (kind < 62)
            {
                queue.DeQ(out);
                if (model.m_items.empty())
                    ASSERT_EQ(out, 0x5555u);
                else
                {
                    ASSERT_EQ(out, model.m_items.front());
                    model.m_items.pop_front();
                }
            }
            else if (kind < 70)
            {
                const int got = queue.First(out);
                if (model.m_items.empty())
                    ASSERT_EQ(got, 0);
                else
                {
                    ASSERT_EQ(got, 1);
                    ASSERT_EQ(out, model.m_items.front());
                    model.m_cursor = 0;
                }
            }
            else if (kind < 98)
            {
                // On an empty queue Next returns 0 and the model's cursor stays where it was; only
                // a Next on a non-empty queue moves it.
                const int got = queue.Next(out);
                if (model.m_items.empty())
                    ASSERT_EQ(got, 0);
                else
                {
                    // The step is counted even when it runs past the end. With 3 elements and the
                    // cursor at 2, Next moves it to 3 and returns 0, and another call moves it to
                    // 4.
                    ++model.m_cursor;
                    if (model.m_cursor >= int(model.m_items.size()))
                        ASSERT_EQ(got, 0);
                    else
                    {
                        ASSERT_EQ(got, 1);
                        ASSERT_EQ(out, model.m_items[model.m_cursor]);
                    }
                }
            }
            else
            {
                // The model's cursor is kept over a Reset, so the queue has to keep its own as
                // well: with the cursor at 1, a Reset and three enqueues, Next gives the element
                // at index 2.
                queue.Reset();
                model.m_items.clear();
            }
            ASSERT_EQ(queue.Count(), int(model.m_items.size()));
            ASSERT_EQ(queue.IsEmpty(), model.m_items.empty() ? 1 : 0);
            ASSERT_EQ(queue.IsFull(), int(model.m_items.size()) == capacity ? 1 : 0);
            ASSERT_EQ(queue.IsLastElement(), queue.IsFull());
        }
    }
}

TEST(QueueTest, AFullQueueDropsNewElements)
{
    cQueue<char> queue(3);
    for (char c : {'a', 'b', 'c', 'd'})
        queue.EnQ(c);
    EXPECT_EQ(queue.IsFull(), 1);
    char out = 0;
    for (char expected : {'a', 'b', 'c'})
    {
        queue.DeQ(out);
        EXPECT_EQ(out, expected);
    }
    EXPECT_EQ(queue.IsEmpty(), 1);
}

TEST(QueueTest, WrapsAroundThePlaces)
{
    cQueue<char> queue(3);
    for (char c : {'a', 'b', 'c'})
        queue.EnQ(c);
    char out = 0;
    queue.DeQ(out);
    queue.DeQ(out);
    // Two places were freed at the front, so 'd' and 'e' reuse them while 'c' is still the head.
    // Order of arrival has to survive the wrap.
    queue.EnQ('d');
    queue.EnQ('e');
    EXPECT_EQ(queue.IsFull(), 1);
    for (char expected : {'c', 'd', 'e'})
    {
        queue.DeQ(out);
        EXPECT_EQ(out, expected);
    }
}

TEST(QueueTest, DeQOnAnEmptyQueueHandsOutNothing)
{
    cQueue<int> queue(4);
    queue.EnQ(11);
    ASSERT_NE(queue.DeQ(), nullptr);
    // The place of the element just taken still holds 11: it must not come back as if queued.
    EXPECT_EQ(queue.DeQ(), nullptr);
    EXPECT_EQ(queue.Count(), 0);
    int out = -7;
    queue.DeQ(out);
    EXPECT_EQ(out, -7);
    queue.EnQ(12);   // head and count were left alone: the queue works on
    int* next = queue.DeQ();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(*next, 12);
}

TEST(QueueTest, WalkingLeavesTheElementsQueued)
{
    cQueue<char> queue(5);
    for (char c : {'a', 'b', 'c'})
        queue.EnQ(c);
    char out = 0;
    ASSERT_EQ(queue.First(out), 1);
    EXPECT_EQ(out, 'a');
    ASSERT_EQ(queue.Next(out), 1);
    EXPECT_EQ(out, 'b');
    ASSERT_EQ(queue.Next(out), 1);
    EXPECT_EQ(out, 'c');
    EXPECT_EQ(queue.Next(out), 0);
    EXPECT_EQ(queue.Count(), 3);
    // An element queued after the end is seen only by a new walk.
    queue.EnQ('d');
    // The failed Next above left the cursor at 3, which is where 'd' now stands. This call moves
    // to 4 before it looks, so 'd' is passed over.
    EXPECT_EQ(queue.Next(out), 0);
    ASSERT_EQ(queue.First(out), 1);
    EXPECT_EQ(out, 'a');
}

TEST(QueueTest, DeQDuringAWalkMovesTheWalkOn)
{
    cQueue<char> queue(5);
    for (char c : {'a', 'b', 'c'})
        queue.EnQ(c);
    char out = 0;
    ASSERT_EQ(queue.First(out), 1);
    EXPECT_EQ(out, 'a');
    ASSERT_EQ(*queue.DeQ(), 'a');
    // The cursor counts from the head. After First it is 0; the DeQ makes 'b' element 0, so Next
    // moves to 1 and gives 'c', and the walk never shows 'b'.
    ASSERT_EQ(queue.Next(out), 1);
    EXPECT_EQ(out, 'c');
}

TEST(QueueTest, NextOnAFreshQueueStartsAtTheHead)
{
    cQueue<int> queue(2);
    queue.EnQ(5);
    int out = 0;
    ASSERT_EQ(queue.Next(out), 1);
    EXPECT_EQ(out, 5);
}

TEST(QueueTest, ResetEmptiesAndRestoresTheFullCapacity)
{
    cQueue<int> queue(3);
    for (int i = 0; i < 3; ++i)
        queue.EnQ(i);
    int out = 0;
    // Taking one element moves the head off its first place, so the Reset is tried on a queue that
    // does not start there.
    queue.DeQ(out);
    queue.Reset();
    EXPECT_EQ(queue.IsEmpty(), 1);
    for (int i = 10; i < 13; ++i)
        queue.EnQ(i);
    EXPECT_EQ(queue.IsFull(), 1);
    for (int expected = 10; expected < 13; ++expected)
    {
        queue.DeQ(out);
        EXPECT_EQ(out, expected);
    }
}

TEST(QueueTest, KeepingTheNewestByTakingTheOldestOut)
{
    // The client's command history: when full, drop the oldest first.
    cQueue<int> queue(128);
    for (int i = 0; i < 1000; ++i)
    {
        // Without this DeQ a full queue would drop the new element and keep the oldest. The first
        // removal comes at i = 128, which takes out 0.
        if (queue.IsLastElement())
            queue.DeQ();
        queue.EnQ(i);
    }
    int out = 0;
    ASSERT_EQ(queue.First(out), 1);
    // The last 128 of the values 0 to 999 remain, so the head is 872.
    EXPECT_EQ(out, 1000 - 128);
    EXPECT_EQ(queue.Count(), 128);
}
