#pragma once
// Byte sources and sinks of the grid reader and writer, and the one routine that writes the grid
// layout, shared by cPathGrid::Save and the grid builder so the layout lives in one place.
//
// Sources read all or nothing and know how many bytes are left, so every count in a grid can be
// checked against what the input can still hold before anything is allocated.

#include "world/path/PathRecords.h"

#include <cstdint>
#include <cstdio>
#include <vector>

class cFile;

class cPathReader
{
public:
    virtual ~cPathReader() {}
    // 1 when exactly count bytes were read, else 0 (the position is then unspecified).
    virtual int Read(void* destination, int64_t count) = 0;
    // Bytes that can still be read.
    virtual int64_t Left() const = 0;
};

// Reads a byte block in memory; the block is borrowed.
class cPathMemReader : public cPathReader
{
public:
    cPathMemReader(const void* data, size_t size)
        : m_data(static_cast<const uint8_t*>(data)), m_size(size)
    {
    }
    int Read(void* destination, int64_t count) override;
    int64_t Left() const override { return static_cast<int64_t>(m_size - m_pos); }
    size_t GetPos() const { return m_pos; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// Reads a game file object from its current position; at most limit bytes when limit >= 0.
class cPathFileReader : public cPathReader
{
public:
    cPathFileReader(cFile* file, int64_t limit);
    int Read(void* destination, int64_t count) override;
    int64_t Left() const override { return m_left; }

private:
    cFile* m_file;
    int64_t m_left;
};

class cPathWriter
{
public:
    virtual ~cPathWriter() {}
    // 1 when every byte was written, else 0.
    virtual int Write(const void* data, size_t size) = 0;
};

class cPathStdioWriter : public cPathWriter
{
public:
    explicit cPathStdioWriter(FILE* stream) : m_stream(stream) {}
    int Write(const void* data, size_t size) override;

private:
    FILE* m_stream;
};

class cPathBufferWriter : public cPathWriter
{
public:
    explicit cPathBufferWriter(std::vector<uint8_t>& out) : m_out(out) {}
    int Write(const void* data, size_t size) override;

private:
    std::vector<uint8_t>& m_out;
};

// The tables of a grid as the layout orders them. A table is written only when its count is
// above 0; a node count below 1 writes the version text and the count and nothing more.
struct tPathGridView
{
    int nodeCount;
    const tPathNode* nodes;
    int linkCount;
    const int32_t* links;
    int areaCount;
    const int32_t* areaFirstEntry;
    const int32_t* areaPrimaryCount;
    int primaryCount;
    const tPrimaryNode* primaries;
    int areaEntryCount;
    const int32_t* areaEntries;
    int primaryEntryCount;
    const int32_t* primaryEntries;
    int leafCount;
    const int32_t* leafFirstNode;
    const int32_t* leafNodeCount;
};

// Writes the grid layout; 1 on success, 0 on a short write.
int WritePathGrid(cPathWriter& out, const tPathGridView& grid);
