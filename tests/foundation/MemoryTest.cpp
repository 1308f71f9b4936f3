// The accounted allocator's counters.
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{
// Its constructor always throws, so the block obtained by SNEW has to be given back before the
// exception reaches the test.
struct Throws
{
    Throws() { throw std::runtime_error("constructor fails"); }
    char m_payload[100];
};

struct Plain
{
    int m_values[10];
};

class MemoryTest : public ::testing::Test
{
protected:
    // Finished is reset here because a test may leave it at 1, and debug_delete then stays silent.
    void SetUp() override
    {
        SetLogFileName(m_dir.File("debug.log").c_str());
        SetMemoryStatistics(1);
        SetMemoryFinished(0);
    }
    void TearDown() override { SetMemoryStatistics(0); }
    zrtest::TempDir m_dir;
};
}

TEST_F(MemoryTest, CountsFollowTheCalls)
{
    // The counters belong to the process, not to the test, so the tests compare differences from a
    // snapshot and not absolute values.
    const tMemoryStatistics before = GetMemoryStatistics();
    void* a = SMALLOC(100);
    void* b = SREALLOC(50, nullptr);   // a null block is a fresh allocation
    // The total counts what the heap really handed out, which can be more than the 100 and 50
    // bytes requested.
    const int64_t held = int64_t(malloc_usable_size(a) + malloc_usable_size(b));
    tMemoryStatistics now = GetMemoryStatistics();
    EXPECT_EQ(now.m_total - before.m_total, held);
    EXPECT_EQ(now.m_smalloc - before.m_smalloc, 2);

    b = SREALLOC(5000, b);   // resizing changes only the total
    now = GetMemoryStatistics();
    EXPECT_EQ(now.m_smalloc - before.m_smalloc, 2);
    // The resized block replaces its old share of the total; the old 50-byte block must no longer
    // be counted.
    EXPECT_EQ(now.m_total - before.m_total, int64_t(malloc_usable_size(a) + malloc_usable_size(b)));

    SFREE(a);
    SFREE(b);
    Plain* p = SNEW Plain();
    SDELETE(p);
    now = GetMemoryStatistics();
    EXPECT_EQ(now.m_total, before.m_total);
    // Only the two SFREE calls count here; SDELETE has a counter of its own.
    EXPECT_EQ(now.m_sfree - before.m_sfree, 2);
    EXPECT_EQ(now.m_snew - before.m_snew, 1);
    EXPECT_EQ(now.m_sdelete - before.m_sdelete, 1);
}

TEST_F(MemoryTest, NullBlocksAreLoggedAndIgnored)
{
    const tMemoryStatistics before = GetMemoryStatistics();
    testing::internal::CaptureStdout();
    safe_free(nullptr, "f.cpp", 12, "Caller");
    debug_delete(nullptr, "g.cpp", 34, "Other");
    const std::string out = testing::internal::GetCapturedStdout();
    // The two functions word their messages differently, and the whole text is compared, spaces
    // and order included. The channel name is padded to eight characters.
    EXPECT_EQ(out, "[MEMORY  ] Passed NULL pointer for freeing in function Caller file f.cpp line 12 !\n"
                   "[MEMORY  ] Passed NULL pointer for delete in g.cpp at line 34 in function Other !\n");
    const tMemoryStatistics now = GetMemoryStatistics();
    // A null block is reported but not counted, so the counters still reflect real blocks.
    EXPECT_EQ(now.m_sfree, before.m_sfree);
    EXPECT_EQ(now.m_sdelete, before.m_sdelete);

    // Once finished, debug_delete neither logs nor counts.
    SetMemoryFinished(1);
    testing::internal::CaptureStdout();
    debug_delete(nullptr, "g.cpp", 34, "Other");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(MemoryTest, ThrowingConstructorGivesTheBlockBack)
{
    const tMemoryStatistics before = GetMemoryStatistics();
    // When a constructor throws, C++ calls the placement delete that matches the new expression.
    // The total returns to its old value only if that delete also does the accounting.
    EXPECT_THROW(SNEW Throws(), std::runtime_error);
    EXPECT_EQ(GetMemoryStatistics().m_total, before.m_total);
    // LeakSanitizer reports the block if the placement delete did not free it.
}

TEST_F(MemoryTest, StatisticsText)
{
    // Exactly 3 * 1048576 bytes, so that the Mb figure is not zero.
    void* big = SMALLOC(3145728);
    // Read while the block is still held and before the dump, so both see the same counters; SFREE
    // comes after the text is captured.
    const tMemoryStatistics stats = GetMemoryStatistics();
    testing::internal::CaptureStdout();
    DumpStatistics();
    const std::string out = testing::internal::GetCapturedStdout();
    SFREE(big);
    // The %lld format needs long long, and int64_t may be a different type of the same size.
    const long long total = stats.m_total;
    char expected[512];
    snprintf(expected, sizeof expected,
             "[MEMORY  ] ------------------ Allocation Statistics ------------------\n"
             "[MEMORY  ] Total allocated memory %lld (%lldKb) (%lldMb)\n"
             "[MEMORY  ] smalloc called %lld times\n[MEMORY  ] sfree called %lld times\n"
             "[MEMORY  ] snew called %lld times\n[MEMORY  ] sdelete called %lld times\n",
             total, total / 1024, total / 1048576, (long long)stats.m_smalloc, (long long)stats.m_sfree,
             (long long)stats.m_snew, (long long)stats.m_sdelete);
    EXPECT_EQ(out, expected);
    EXPECT_GE(total / 1048576, 3);
}

TEST_F(MemoryTest, ThreadsCountWithoutLosingUpdates)
{
    const tMemoryStatistics before = GetMemoryStatistics();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            // Sizes run from 16 to 215 bytes, so the threads add and subtract differing amounts.
            for (int i = 0; i < 10000; ++i)
                SFREE(SMALLOC(size_t(16 + i % 200)));
        });
    // The counters are final only after every thread has been joined.
    for (auto& th : threads)
        th.join();
    const tMemoryStatistics now = GetMemoryStatistics();
    EXPECT_EQ(now.m_total, before.m_total);
    // 4 threads times 10000 passes; an increment that is not atomic would end up below 40000.
    EXPECT_EQ(now.m_smalloc - before.m_smalloc, 40000);
    EXPECT_EQ(now.m_sfree - before.m_sfree, 40000);
}
