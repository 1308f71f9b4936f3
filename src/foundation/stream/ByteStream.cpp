/*
 * Builds messages in one growing byte buffer and reads them back through the same position. Write
 * has GrowStream enlarge an owned buffer, then moves the position and pulls the length up behind
 * it. Read and ReadString advance that position too, so a stream just written must go back to its
 * start before it is read. SetBuf swaps in a caller's block and thereby turns writing off; Empty
 * or Close makes the stream writable again.
 */
#include "foundation/stream/ByteStream.h"

#include <climits>

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"

namespace
{
constexpr int kDefaultGrowSize = 1024;
}

// The position stays 0 after an initial length, so the first write overwrites the zero bytes
// instead of following them.
cByteStream::cByteStream(int growSize, int length)
    : m_growSize(growSize > 0 ? growSize : kDefaultGrowSize),
      m_position(0),
      m_capacity(0),
      m_length(0),
      m_ownsBuffer(1),
      m_buffer(nullptr),
      m_limit(-1)
{
    GUARD("cByteStream::cByteStream");
    // The data must always lie inside the buffer, so an initial length is real zero bytes.
    if (length > 0)
    {
        if (!GrowStream(length))
            RAISE_ERROR(LOG_SYSTEM, "cByteStream: cannot hold an initial length of %d\n", length);
        std::memset(m_buffer, 0, static_cast<size_t>(length));
        m_length = length;
    }
    UNGUARD;
}

cByteStream::~cByteStream()
{
    GUARD("cByteStream::~cByteStream");
    Close();
    UNGUARD;
}

int cByteStream::Write(const void* source, int count)
{
    GUARD("cByteStream::Write");
    if (count < 0 || !m_ownsBuffer)
        return 0;
    // Tested before the source, so an empty write succeeds even with a null pointer.
    if (count == 0)
        return 1;
    if (!source)
        return 0;
    // Summed in 64 bits, since a position near INT_MAX plus the count would overflow an int before
    // the checks below.
    const int64_t end = static_cast<int64_t>(m_position) + count;
    if (end > INT_MAX)
        return 0;
    if (m_limit > 0 && end > m_limit)
        return 0;
    if (end > m_capacity && !GrowStream(static_cast<int>(end)))
        return 0;
    // The messages write their fields one by one: the common sizes copy without a library call.
    uint8_t* const to = m_buffer + m_position;
    switch (count)
    {
    case 1:
        *to = *static_cast<const uint8_t*>(source);
        break;
    case 2:
        std::memcpy(to, source, 2);
        break;
    case 4:
        std::memcpy(to, source, 4);
        break;
    default:
        std::memcpy(to, source, static_cast<size_t>(count));
        break;
    }
    m_position = static_cast<int>(end);
    // Overwriting after a Seek keeps the tail: 4 bytes written at position 2 of 10 leave the
    // position at 6 and the length at 10.
    if (m_position > m_length)
        m_length = m_position;
    return 1;
    UNGUARD;
}

int cByteStream::GrowStream(int needed)
{
    GUARD("cByteStream::GrowStream");
    if (needed <= m_capacity)
        return 1;
    // A borrowed block belongs to someone else: it is never resized.
    if (!m_ownsBuffer)
        return 0;
    // Close sets the grow size to 0, which would divide by zero below.
    const int64_t grow = m_growSize > 0 ? m_growSize : kDefaultGrowSize;
    // Rounds up to whole blocks: 1500 bytes with a grow size of 1024 make (1500 + 1023) / 1024 = 2
    // blocks, 2048 bytes.
    const int64_t capacity = (static_cast<int64_t>(needed) + grow - 1) / grow * grow;
    if (capacity > INT_MAX)
        return 0;
    uint8_t* grown = static_cast<uint8_t*>(SREALLOC(static_cast<size_t>(capacity), m_buffer));
    if (!grown)
        return 0;
    m_buffer = grown;
    m_capacity = static_cast<int>(capacity);
    return 1;
    UNGUARD;
}

// At the exact end of a buffer the pointer is not null while got is 0, so callers must test got.
// With 2 bytes left, a request for 4 gives got 2.
const uint8_t* cByteStream::Read(int count, int& got)
{
    got = 0;
    if (count <= 0 || m_position < 0 || m_position > m_length || !m_buffer)
        return nullptr;
    const int left = m_length - m_position;
    got = count < left ? count : left;
    const uint8_t* p = m_buffer + m_position;
    m_position += got;
    return p;
}

int cByteStream::ReadString(char* destination, int max)
{
    GUARD("cByteStream::ReadString");
    if (!destination || max <= 0)
        return READSTRING_END;
    if (!m_buffer || m_position < 0 || m_position >= m_length)
    {
        destination[0] = 0;
        return READSTRING_END;
    }
    const uint8_t* start = m_buffer + m_position;
    const size_t left = static_cast<size_t>(m_length - m_position);
    const uint8_t* terminator = static_cast<const uint8_t*>(std::memchr(start, 0, left));
    const size_t length = terminator ? static_cast<size_t>(terminator - start) : left;
    const size_t room = static_cast<size_t>(max) - 1;
    const size_t stored = length < room ? length : room;
    std::memcpy(destination, start, stored);
    destination[stored] = 0;
    if (!terminator)
    {
        m_position = m_length;
        return READSTRING_END;
    }
    // Steps over the whole string, not just the stored part: with max 4, "hello" stores "hel" and
    // moves 6 bytes.
    m_position += static_cast<int>(length) + 1;
    return stored < length ? READSTRING_TRUNCATED : READSTRING_OK;
    UNGUARD;
}

int cByteStream::Seek(int offset, int origin)
{
    int64_t base;
    switch (origin)
    {
    case 0: base = 0; break;
    case 1: base = m_position; break;
    case 2: base = m_length; break;
    default: return -1;
    }
    const int64_t position = base + offset;
    if (position < 0 || position > m_length)
        return -1;
    m_position = static_cast<int>(position);
    return m_position;
}

void cByteStream::Empty()
{
    m_position = 0;
    m_length = 0;
    // Capacity 0 and ownership together make the next write allocate a fresh buffer instead of
    // touching the caller's block.
    if (!m_ownsBuffer)
    {
        m_buffer = nullptr;
        m_capacity = 0;
        m_ownsBuffer = 1;
    }
}

void cByteStream::SetBuf(const void* block, int size)
{
    GUARD("cByteStream::SetBuf");
    if (size < 0 || (!block && size > 0))
        RAISE_ERROR(LOG_SYSTEM, "cByteStream::SetBuf: invalid block (%p, %d bytes)\n", block, size);
    // Only an owned buffer is freed; an earlier borrowed block is simply forgotten.
    if (m_ownsBuffer && m_buffer)
        SFREE(m_buffer);
    // Never written through: Write and GrowStream refuse while the block is borrowed.
    m_buffer = static_cast<uint8_t*>(const_cast<void*>(block));
    m_ownsBuffer = 0;
    m_position = 0;
    m_length = size;
    m_capacity = size;
    UNGUARD;
}

void cByteStream::Close()
{
    GUARD("cByteStream::Close");
    if (m_ownsBuffer && m_buffer)
        SFREE(m_buffer);
    m_buffer = nullptr;
    m_ownsBuffer = 1;
    m_growSize = 0;
    m_position = 0;
    m_length = 0;
    m_capacity = 0;
    UNGUARD;
}
