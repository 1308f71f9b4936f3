#pragma once
// The accounted allocator. Every allocation names its caller (file, line, trace name); failure
// is fatal ("Out of memory ..."), never a null result. While statistics are on, the bytes held
// (the heap's usable block sizes) and the calls are counted; DumpStatistics prints them at exit,
// so a leak shows as a non-zero total. Counters are 64-bit atomics: any thread may allocate.

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

void* safe_malloc(size_t size, const char* file, int line, const char* function);
// Note the order: the new size first, the old block second.
void* safe_realloc(size_t size, void* block, const char* file, int line, const char* function);
void safe_free(void* block, const char* file, int line, const char* function);
// Announces the delete that follows; never frees.
void debug_delete(const void* block, const char* file, int line, const char* function);

void* operator new(size_t size, const char* file, int line, const char* function);
void* operator new[](size_t size, const char* file, int line, const char* function);
// Run only when a constructor called through the accounted new throws: gives the block back.
void operator delete(void* block, const char* file, int line, const char* function) noexcept;
void operator delete[](void* block, const char* file, int line, const char* function) noexcept;

void DumpStatistics();

struct tMemoryStatistics
{
    int64_t m_total;
    int64_t m_smalloc;
    int64_t m_sfree;
    int64_t m_snew;
    int64_t m_sdelete;
};
tMemoryStatistics GetMemoryStatistics();
void SetMemoryStatistics(int on);
void SetMemoryFinished(int finished);
// For the tests of the out-of-memory paths: after count more accounted allocations succeed, the
// next one fails as on an exhausted heap (once); a negative count turns a pending failure off.
void FailAllocationAfter(int count);

#define SMALLOC(size) ::safe_malloc((size), __FILE__, __LINE__, kTraceName)
#define SREALLOC(size, block) ::safe_realloc((size), (block), __FILE__, __LINE__, kTraceName)
#define SFREE(block) ::safe_free((block), __FILE__, __LINE__, kTraceName)
// Accounted object creation and deletion: `T* p = SNEW T(args); ... SDELETE(p);`
#define SNEW new (__FILE__, __LINE__, kTraceName)
#define SDELETE(p)                                                                                 \
    do                                                                                             \
    {                                                                                              \
        ::debug_delete((p), __FILE__, __LINE__, kTraceName);                                       \
        delete (p);                                                                                \
    } while (0)
// Arrays only of trivially destructible types: their block starts at the first element.
#define SDELETE_ARRAY(p)                                                                           \
    do                                                                                             \
    {                                                                                              \
        static_assert(std::is_trivially_destructible_v<std::remove_pointer_t<decltype(p)>>);      \
        ::debug_delete((p), __FILE__, __LINE__, kTraceName);                                       \
        delete[] (p);                                                                              \
    } while (0)
