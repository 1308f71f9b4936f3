/*
 * Moves grid bytes between memory, files and the layout routine through small reader and writer
 * classes. The readers refuse a request larger than what is left before they touch the
 * destination, and lower their remaining count only after a full read. WritePathGrid puts each
 * count ahead of its tables and stops at the first failed write, so a failure can leave a partial
 * grid in the sink.
 */
#include "world/path/PathGridIo.h"

#include "foundation/debug/Guard.h"
#include "foundation/file/File.h"

#include <cstring>

int cPathMemReader::Read(void* destination, int64_t count)
{
    if (count < 0 || count > Left())
        return 0;
    // A zero count succeeds without the copy, because memcpy needs valid pointers even for no
    // bytes.
    if (count > 0)
        std::memcpy(destination, m_data + m_pos, static_cast<size_t>(count));
    m_pos += static_cast<size_t>(count);
    return 1;
}

cPathFileReader::cPathFileReader(cFile* file, int64_t limit) : m_file(file), m_left(0)
{
    // A negative position, or one past the end, leaves m_left at 0, so only empty reads succeed.
    const int64_t size = file->GetSize(), pos = file->GetPos();
    if (pos >= 0 && size >= pos)
        m_left = size - pos;
    // The limit can only shrink the range: size 100, position 40 and limit 20 leave 20 bytes,
    // while limit 80 leaves 60.
    if (limit >= 0 && limit < m_left)
        m_left = limit;
}

int cPathFileReader::Read(void* destination, int64_t count)
{
    if (count < 0 || count > m_left)
        return 0;
    if (count > 0 && m_file->Read(destination, static_cast<int>(count)) != count)
        return 0;
    m_left -= count;
    return 1;
}

int cPathStdioWriter::Write(const void* data, size_t size)
{
    // fwrite returns 0 for an empty item, which the test below would take for a failure.
    if (size == 0)
        return 1;
    return fwrite(data, size, 1, m_stream) == 1 ? 1 : 0;
}

int cPathBufferWriter::Write(const void* data, size_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    m_out.insert(m_out.end(), bytes, bytes + size);
    return 1;
}

namespace
{
int WriteInt(cPathWriter& out, int32_t value)
{
    return out.Write(&value, sizeof(value));
}

int WriteInts(cPathWriter& out, const int32_t* values, int count)
{
    return count > 0 ? out.Write(values, sizeof(int32_t) * static_cast<size_t>(count)) : 1;
}
} // namespace

int WritePathGrid(cPathWriter& out, const tPathGridView& g)
{
    GUARD("WritePathGrid");
    if (!out.Write(kPathGridVersion, kPathGridVersionLength) || !WriteInt(out, g.nodeCount))
        return 0;
    if (g.nodeCount < 1)
        return 1;
    // Records go out byte for byte: the padding is kept as it was read, so a grid saves back to
    // the bytes it was loaded from.
    if (!out.Write(g.nodes, sizeof(tPathNode) * static_cast<size_t>(g.nodeCount)))
        return 0;
    if (!WriteInt(out, g.linkCount) || !WriteInts(out, g.links, g.linkCount))
        return 0;
    if (!WriteInt(out, g.areaCount) || !WriteInts(out, g.areaFirstEntry, g.areaCount) ||
        !WriteInts(out, g.areaPrimaryCount, g.areaCount))
        return 0;
    if (!WriteInt(out, g.primaryCount))
        return 0;
    // Primaries go out field by field in this fixed order, unlike the node records, so the
    // struct's own layout doesn't reach the output.
    for (int i = 0; i < g.primaryCount; ++i)
    {
        const tPrimaryNode& p = g.primaries[i];
        if (!WriteInt(out, p.m_gridNode) || !WriteInt(out, p.m_areaEntryCount) ||
            !WriteInt(out, p.m_firstAreaEntry))
            return 0;
    }
    if (!WriteInt(out, g.areaEntryCount) || !WriteInts(out, g.areaEntries, g.areaEntryCount))
        return 0;
    if (!WriteInt(out, g.primaryEntryCount) ||
        !WriteInts(out, g.primaryEntries, g.primaryEntryCount))
        return 0;
    if (!WriteInt(out, g.leafCount) || !WriteInts(out, g.leafFirstNode, g.leafCount) ||
        !WriteInts(out, g.leafNodeCount, g.leafCount))
        return 0;
    return 1;
    UNGUARD;
}
