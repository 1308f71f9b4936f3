#pragma once
// cMemBuffer: a growable byte array with an explicit length, in which the network layer builds
// and edits segment payloads: bytes are appended, inserted, overwritten and removed at offsets.
//
// It always owns its storage, which grows in whole blocks of the grow size and shrinks only by
// Empty(1). Every offset and count is checked against the data: an operation out of range
// answers its failure value and changes nothing. A source must not point into the buffer itself
// (growth may move the storage). Main thread only.

#include <cstdint>

class cMemBuffer
{
public:
    cMemBuffer();
    // A grow size not above 0 means 2048.
    explicit cMemBuffer(int growSize);
    ~cMemBuffer();

    cMemBuffer(const cMemBuffer&) = delete;
    cMemBuffer& operator=(const cMemBuffer&) = delete;

    // Makes room for count more bytes and counts them in (their contents are undefined).
    // 1 when there is data afterwards; 0 for a negative count, an int overflow, or no data.
    int ResizeBuffer(int count);
    // Appends; returns the offset at which the bytes landed, -1 when nothing was added.
    int Add(const void* source, int count);
    // Inserts at an offset from 0 to the length, moving what follows up; 1 or 0.
    int Insert(int offset, const void* source, int count);
    // Overwrites count bytes at the offset, all within the data; 1 or 0.
    int Set(int offset, const void* source, int count);
    // Removes count bytes at the offset, all within the data, moving what follows down; 1 or 0.
    int Remove(int offset, int count);
    // Length 0; with release, the storage is freed too.
    void Empty(int release);

    uint8_t* GetData() const { return m_data; }
    int GetLength() const { return m_length; }
    int GetCapacity() const { return m_capacity; }
    int GetGrowSize() const { return m_growSize; }

private:
    // Offset and count name bytes inside the data.
    bool InData(int offset, int count) const
    {
        return offset >= 0 && count >= 0 && static_cast<int64_t>(offset) + count <= m_length;
    }

    uint8_t* m_data;
    int m_length;
    int m_growSize;
    int m_capacity;
};
