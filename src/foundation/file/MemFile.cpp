/*
 * Reads a file that lies in one block of memory by moving a position through it. Open or OpenBlock
 * hands over the block, the readers and Seek move m_position, and Reset gives the block back
 * through ReleaseBlock. The position never passes m_size, and the readers rely on that when they
 * subtract the two. ReadInt, ReadFloat and ReadString all go through ScanToken, so they split the
 * text in the same way.
 */
#include "foundation/file/MemFile.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"

#include <cstring>
#include <malloc.h>

cMemFile::cMemFile() : m_block(nullptr) {}

cMemFile::~cMemFile()
{
    GUARD("cMemFile::~cMemFile");
    Reset();
    UNGUARD;
}

void cMemFile::ReleaseBlock(uint8_t* block)
{
    SFREE(block);
}

void cMemFile::Reset()
{
    GUARD("cMemFile::Reset");
    if (m_block)
        ReleaseBlock(m_block);
    // Clearing the pointer lets Close, Reset and the destructor follow one another without freeing
    // the block twice.
    m_block = nullptr;
    m_size = 0;
    m_position = 0;
    UNGUARD;
}

void cMemFile::Close()
{
    GUARD("cMemFile::Close");
    Reset();
    UNGUARD;
}

// A size of 0 or less asks the heap, whose answer can be larger than what was requested from it.
// Pass a real size, or use OpenBlock, when the end of the data matters.
int cMemFile::Open(const void* block, int size)
{
    GUARD("cMemFile::Open");
    uint8_t* data = static_cast<uint8_t*>(const_cast<void*>(block));
    // Opening the block already held must not free it; the file then just starts again at position
    // 0.
    if (m_block && m_block != data)
        ReleaseBlock(m_block);
    m_block = data;
    m_position = 0;
    m_size = 0;
    if (!m_block)
        return 0;
    // The accounted allocator's blocks are the heap's own, so the heap can tell their size.
    m_size = size > 0 ? uint32_t(size) : uint32_t(malloc_usable_size(m_block));
    return 1;
    UNGUARD;
}

// Here a size of 0 stays 0: the file counts as open, and is at its end at once.
int cMemFile::OpenBlock(uint8_t* block, uint32_t size)
{
    GUARD("cMemFile::OpenBlock");
    if (m_block && m_block != block)
        ReleaseBlock(m_block);
    m_block = block;
    m_position = 0;
    m_size = block ? size : 0;
    return block ? 1 : 0;
    UNGUARD;
}

int cMemFile::Seek(int offset, int origin)
{
    int64_t target;
    if (origin == 0)
        target = offset;
    else if (origin == 1)
        target = int64_t(m_position) + offset;
    else if (origin == 2)
        target = int64_t(m_size) + offset;
    else
        return 1;
    // Compared as unsigned numbers: a negative position lands past the end too.
    const uint32_t position = uint32_t(target);
    // From position 10, an offset of -20 gives -10, which becomes 4294967286 as an unsigned
    // number. That is above the size, so the position goes to the end and the answer is 1.
    if (position > m_size)
    {
        m_position = m_size;
        return 1;
    }
    m_position = position;
    return 0;
}

int cMemFile::Read(void* destination, int count)
{
    GUARD("cMemFile::Read");
    if (!destination || !m_block || m_position >= m_size || count <= 0)
        return 0;
    uint32_t n = uint32_t(count);
    // Compared with what is left rather than by adding count to the position, which could
    // overflow. With size 10, position 8 and count 5, 2 bytes are copied.
    if (n > m_size - m_position)
        n = m_size - m_position;
    memcpy(destination, m_block + m_position, n);
    m_position += n;
    return int(n);
    UNGUARD;
}

// The buffer needs max + 1 bytes, since the terminator comes after up to max characters. A line
// longer than max continues in the next call. An empty line and the end of the file both answer 0;
// Eof tells them apart.
int cMemFile::ReadStr(char* buffer, int max)
{
    GUARD("cMemFile::ReadStr");
    if (!buffer)
        return 0;
    if (!m_block || m_position >= m_size)
    {
        buffer[0] = 0;
        return 0;
    }
    if (max < 0)
        max = 0;
    uint32_t limit = m_size - m_position;
    if (uint32_t(max) < limit)
        limit = uint32_t(max);
    // Up to and including the line feed, never more than the limit.
    const uint8_t* from = m_block + m_position;
    const void* feed = memchr(from, '\n', limit);
    const uint32_t taken = feed ? uint32_t(static_cast<const uint8_t*>(feed) - from) + 1 : limit;
    memcpy(buffer, from, taken);
    buffer[taken] = 0;
    m_position += taken;
    // The line ending is consumed but not returned: "ab\r\ncd" moves the position by 4 and answers
    // 2.
    size_t n = strcspn(buffer, "\r\n");
    buffer[n] = 0;
    return int(n);
    UNGUARD;
}

// Skips separators, then takes everything up to the next separator or the end of the data. The
// separator after the token stays unread, and the position has moved past the token whatever
// ScanFileToken answers.
int cMemFile::ScanToken(char format, void* value, int valueSize)
{
    if (!value || !m_block || m_position >= m_size)
        return 0;
    while (m_position < m_size && IsFileTokenSeparator(m_block[m_position]))
        ++m_position;
    const uint32_t start = m_position;
    while (m_position < m_size && !IsFileTokenSeparator(m_block[m_position]))
        ++m_position;
    return ScanFileToken(reinterpret_cast<const char*>(m_block + start), int(m_position - start),
                         format, value, valueSize);
}

int cMemFile::ReadInt(int* value)
{
    GUARD("cMemFile::ReadInt");
    return ScanToken('d', value, 0);
    UNGUARD;
}

int cMemFile::ReadFloat(float* value)
{
    GUARD("cMemFile::ReadFloat");
    return ScanToken('f', value, 0);
    UNGUARD;
}

int cMemFile::ReadString(char* destination, int size)
{
    GUARD("cMemFile::ReadString");
    return ScanToken('s', destination, size);
    UNGUARD;
}
