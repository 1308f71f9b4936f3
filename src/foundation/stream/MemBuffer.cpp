/*
 * Keeps a byte array whose length changes through ResizeBuffer, Remove and Empty. Add and Insert
 * first let ResizeBuffer raise the length and, if needed, move the storage, then fill the gap; Set
 * and Remove work within the present length. Pointers from GetData may go stale after any growth.
 */
#include "foundation/stream/MemBuffer.h"

#include <climits>
#include <cstring>

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"

namespace
{
constexpr int kMemBufferGrowSize = 2048;
}

cMemBuffer::cMemBuffer() : m_data(nullptr), m_length(0), m_growSize(kMemBufferGrowSize), m_capacity(0) {}

cMemBuffer::cMemBuffer(int growSize)
    : m_data(nullptr), m_length(0), m_growSize(growSize > 0 ? growSize : kMemBufferGrowSize), m_capacity(0)
{
}

cMemBuffer::~cMemBuffer()
{
    GUARD("cMemBuffer::~cMemBuffer");
    if (m_data)
        SFREE(m_data);
    m_data = nullptr;
    UNGUARD;
}

// Raises the length even when the capacity suffices, so callers must save the old length first. A
// count of 0 on a buffer that never allocated returns 0, which makes an empty Add return -1 there.
int cMemBuffer::ResizeBuffer(int count)
{
    GUARD("cMemBuffer::ResizeBuffer");
    if (count < 0)
        return 0;
    const int64_t needed = static_cast<int64_t>(m_length) + count;
    if (needed > INT_MAX)
        return 0;
    if (needed > m_capacity)
    {
        // With blocks of 2048, a length of 2000 plus 100 needs 2100 bytes and gets 4096.
        const int64_t capacity = (needed + m_growSize - 1) / m_growSize * m_growSize;
        if (capacity > INT_MAX)
            return 0;
        uint8_t* grown = static_cast<uint8_t*>(SREALLOC(static_cast<size_t>(capacity), m_data));
        if (!grown)
            return 0;
        m_data = grown;
        m_capacity = static_cast<int>(capacity);
    }
    m_length = static_cast<int>(needed);
    return m_data ? 1 : 0;
    UNGUARD;
}

int cMemBuffer::Add(const void* source, int count)
{
    GUARD("cMemBuffer::Add");
    if (count < 0 || (!source && count > 0))
        return -1;
    const int offset = m_length;
    if (!ResizeBuffer(count))
        return -1;
    if (count > 0)
        std::memcpy(m_data + offset, source, static_cast<size_t>(count));
    return offset;
    UNGUARD;
}

int cMemBuffer::Insert(int offset, const void* source, int count)
{
    GUARD("cMemBuffer::Insert");
    if (offset < 0 || offset > m_length || count < 0 || (!source && count > 0))
        return 0;
    const int oldLength = m_length;
    if (!ResizeBuffer(count))
        return 0;
    if (count > 0)
    {
        // The ranges may overlap, hence memmove. Inserting 3 bytes at offset 2 of 5 moves the last
        // 3 bytes from 2 to 5.
        std::memmove(m_data + offset + count, m_data + offset, static_cast<size_t>(oldLength - offset));
        std::memcpy(m_data + offset, source, static_cast<size_t>(count));
    }
    return 1;
    UNGUARD;
}

int cMemBuffer::Set(int offset, const void* source, int count)
{
    if (!InData(offset, count) || (!source && count > 0))
        return 0;
    if (count > 0)
        std::memcpy(m_data + offset, source, static_cast<size_t>(count));
    return 1;
}

int cMemBuffer::Remove(int offset, int count)
{
    if (!InData(offset, count))
        return 0;
    // Removing 3 bytes at offset 2 of 10 moves the 5 bytes from offset 5 down to 2; the capacity
    // stays.
    if (count > 0)
        std::memmove(m_data + offset, m_data + offset + count, static_cast<size_t>(m_length - offset - count));
    m_length -= count;
    return 1;
}

void cMemBuffer::Empty(int release)
{
    GUARD("cMemBuffer::Empty");
    m_length = 0;
    // A buffer that never allocated has nothing to free (and nothing to complain about).
    if (release && m_data)
    {
        SFREE(m_data);
        m_data = nullptr;
        m_capacity = 0;
    }
    UNGUARD;
}
