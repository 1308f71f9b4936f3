/*
 * Serves the accounted allocation calls from malloc and the global operator new, keeping a running
 * total of held bytes and four call counts. An allocation asks InjectedFailure first, raises an
 * error on a null block, and only then touches the counters. Releases subtract the size while the
 * block is still allocated. The total balances only when a block is counted at both ends, so
 * switching statistics while blocks are live skews it.
 */
#include "foundation/debug/Memory.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"

#include <atomic>
#include <cstdlib>
#include <malloc.h>

namespace
{
std::atomic<int64_t> g_total{0};
std::atomic<int64_t> g_smalloc{0};
std::atomic<int64_t> g_sfree{0};
std::atomic<int64_t> g_snew{0};
std::atomic<int64_t> g_sdelete{0};
std::atomic<int> g_statistics{0};
std::atomic<int> g_finished{0};
// One more than the number of allocations still to succeed; 0 means no failure is pending.
std::atomic<int> g_failAfter{0};

// Whether this allocation is the one FailAllocationAfter asked to fail.
bool InjectedFailure()
{
    int left = g_failAfter.load(std::memory_order_relaxed);
    // A failed exchange reloads left, so concurrent allocations each take their own step and just
    // one sees 1. After FailAllocationAfter(2) the counter holds 3: two calls lower it to 1 and
    // succeed, the third lowers it to 0 and fails.
    while (left > 0)
        if (g_failAfter.compare_exchange_weak(left, left - 1, std::memory_order_relaxed))
            return left == 1;
    return false;
}

// The usable size may exceed the size asked for; adding and subtracting both use it, so they
// cancel.
int64_t BlockSize(const void* block)
{
    return static_cast<int64_t>(malloc_usable_size(const_cast<void*>(block)));
}

// Objects come from the global operator new, so that the ordinary delete that follows
// debug_delete gives them back to the heap they came from.
void* AccountedNew(size_t size, bool array, const char* file, int line, const char* function)
{
    GUARD("new");
    void* block = InjectedFailure() ? nullptr
                  : array           ? ::operator new[](size, std::nothrow)
                                    : ::operator new(size, std::nothrow);
    if (!block)
        RAISE_ERROR(1, "Out of memory at line %d in file %s in function %s !\n", line, file, function);
    if (g_statistics.load(std::memory_order_relaxed))
    {
        g_total += BlockSize(block);
        ++g_snew;
    }
    return block;
    UNGUARD;
}

// Takes the bytes of an object whose constructor threw off the total but leaves the snew count, so
// snew can exceed sdelete without a leak.
void AccountedPlacementDelete(void* block, bool array)
{
    if (!block)
        return;
    if (g_statistics.load(std::memory_order_relaxed))
        g_total -= BlockSize(block);
    if (array)
        ::operator delete[](block);
    else
        ::operator delete(block);
}
}

void* safe_malloc(size_t size, const char* file, int line, const char* function)
{
    GUARD("safe_malloc");
    // malloc(0) may return null, which would pass for an exhausted heap, so at least one byte is
    // asked for.
    void* block = InjectedFailure() ? nullptr : malloc(size ? size : 1);
    if (!block)
        RAISE_ERROR(1, "Out of memory at line %d in file %s in function %s\n", line, file, function);
    if (g_statistics.load(std::memory_order_relaxed))
    {
        g_total += BlockSize(block);
        ++g_smalloc;
    }
    return block;
    UNGUARD;
}

void* safe_realloc(size_t size, void* block, const char* file, int line, const char* function)
{
    GUARD("safe_realloc");
    // Read before realloc, which may free the old block.
    const int64_t oldSize = block ? BlockSize(block) : 0;
    void* grown = InjectedFailure() ? nullptr : realloc(block, size ? size : 1);
    if (!grown)
        RAISE_ERROR(1, "Out of memory at line %d in file %s in function %s\n", line, file, function);
    if (g_statistics.load(std::memory_order_relaxed))
    {
        // Only the difference counts: growing from 24 to 40 usable bytes adds 16. A null old block
        // counts as an smalloc, since a later sfree will answer it.
        g_total += BlockSize(grown) - oldSize;
        if (!block)
            ++g_smalloc;
    }
    return grown;
    UNGUARD;
}

void safe_free(void* block, const char* file, int line, const char* function)
{
    if (!block)
    {
        LogPrintf(1, "Passed NULL pointer for freeing in function %s file %s line %d !\n", function,
                  file, line);
        return;
    }
    if (g_statistics.load(std::memory_order_relaxed))
    {
        g_total -= BlockSize(block);
        ++g_sfree;
    }
    free(block);
}

void debug_delete(const void* block, const char* file, int line, const char* function)
{
    // Tested before the null check, so a null delete is logged only while deletes are being
    // counted.
    if (g_finished.load(std::memory_order_relaxed) || !g_statistics.load(std::memory_order_relaxed))
        return;
    if (!block)
    {
        LogPrintf(1, "Passed NULL pointer for delete in %s at line %d in function %s !\n", file, line,
                  function);
        return;
    }
    g_total -= BlockSize(block);
    ++g_sdelete;
}

void* operator new(size_t size, const char* file, int line, const char* function)
{
    return AccountedNew(size, false, file, line, function);
}

void* operator new[](size_t size, const char* file, int line, const char* function)
{
    return AccountedNew(size, true, file, line, function);
}

void operator delete(void* block, const char*, int, const char*) noexcept
{
    AccountedPlacementDelete(block, false);
}

void operator delete[](void* block, const char*, int, const char*) noexcept
{
    AccountedPlacementDelete(block, true);
}

void DumpStatistics()
{
    GUARD("DumpStatistics");
    // Loaded once, so the sign test and the printed figures agree while other threads allocate.
    const int64_t total = g_total.load();
    LogPrintf(1, "------------------ Allocation Statistics ------------------\n");
    if (total < 0)
        LogPrintf(1,
                  "Total allocated memory is negative (%lld). Probably you've allocated memory with "
                  "libc functions (malloc, realloc etc.) and freed it with sfree.\n",
                  static_cast<long long>(total));
    else
        LogPrintf(1, "Total allocated memory %lld (%lldKb) (%lldMb)\n", static_cast<long long>(total),
                  static_cast<long long>(total / 1024), static_cast<long long>(total / 1048576));
    LogPrintf(1, "smalloc called %lld times\n", static_cast<long long>(g_smalloc.load()));
    LogPrintf(1, "sfree called %lld times\n", static_cast<long long>(g_sfree.load()));
    LogPrintf(1, "snew called %lld times\n", static_cast<long long>(g_snew.load()));
    LogPrintf(1, "sdelete called %lld times\n", static_cast<long long>(g_sdelete.load()));
    UNGUARD;
}

tMemoryStatistics GetMemoryStatistics()
{
    // Five separate loads: with other threads allocating, the figures may belong to slightly
    // different moments.
    return {g_total.load(), g_smalloc.load(), g_sfree.load(), g_snew.load(), g_sdelete.load()};
}

void SetMemoryStatistics(int on)
{
    g_statistics.store(on);
}

void FailAllocationAfter(int count)
{
    g_failAfter.store(count >= 0 ? count + 1 : 0, std::memory_order_relaxed);
}

void SetMemoryFinished(int finished)
{
    g_finished.store(finished);
}
