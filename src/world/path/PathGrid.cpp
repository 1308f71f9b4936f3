/*
 * Loads, checks, saves and frees a path grid: nodes joined by links, areas, primary nodes tied to
 * areas, and node ranges per leaf. The grid loaders and Convert end in ReadGrid, which starts from
 * Reset, reads the tables in file order, checks their indices against each other and hands the new
 * tables to the search lists; a failure resets again and returns 0. Saving passes the same tables
 * to WritePathGrid. The open and closed lists share one store and mark nodes in the tables, so a
 * search must be ended before the tables are freed.
 */
#include "world/path/PathGrid.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/DiskFile.h"

#include <cmath>
#include <cstring>

namespace
{
// A count of zero or less, which a file may hold, gives a null table instead of an allocation.
// FreeTables skips such tables.
template <class T> T* AllocTable(int64_t count)
{
    static constexpr const char* kTraceName = "cPathGrid::Load";
    return count > 0 ? static_cast<T*>(SMALLOC(sizeof(T) * static_cast<size_t>(count))) : nullptr;
}

int ReadInt(cPathReader& in, int32_t* value)
{
    return in.Read(value, sizeof(int32_t));
}

// An empty table counts as read, so a count of zero or less does not fail the load.
int ReadInts(cPathReader& in, int32_t* values, int count)
{
    return count > 0 ? in.Read(values, static_cast<int64_t>(sizeof(int32_t)) * count) : 1;
}

// The sum is taken in 64 bits, so two large 32-bit values from a file cannot wrap round to a small
// one. With size 10, first 8 and count 2 fit, while count 3 does not.
bool RangeIn(int64_t first, int64_t count, int64_t size)
{
    return first >= 0 && count >= 0 && first + count <= size;
}
} // namespace

tPathRequest::tPathRequest()
    : m_start(0.0f, 0.0f, 0.0f), m_goal(0.0f, 0.0f, 0.0f), m_startLeaf(-1), m_goalLeaf(-1),
      m_startNode(-1), m_goalNode(-1), m_primaryPath(nullptr), m_path(nullptr), m_primaryCount(0),
      m_pathCount(0), m_legIndex(0), m_flags(0), m_halfWidth(0.42f), m_height(1.0f),
      m_probeDepth(0.55f), m_currentNode(0)
{
}

void tPathRequest::FreeArrays()
{
    GUARD("tPathRequest::FreeArrays");
    if (m_primaryPath)
        SFREE(m_primaryPath);
    if (m_path)
        SFREE(m_path);
    // Clearing the pointers and counts lets a second call find nothing to free.
    m_primaryPath = nullptr;
    m_path = nullptr;
    m_primaryCount = 0;
    m_pathCount = 0;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Construction

cPathGrid::cPathGrid()
    : m_store(), m_open(&m_store, nullptr, 2000), m_primaryOpen0(&m_store, nullptr, nullptr, 2000),
      m_primaryOpen1(&m_store, nullptr, nullptr, 2000), m_closed(&m_store, nullptr, 2000),
      m_primaryClosed0(&m_store, nullptr, nullptr, 2000),
      m_primaryClosed1(&m_store, nullptr, nullptr, 2000), m_pathBuffer(nullptr), m_nodeCount(-1),
      m_linkCount(-1), m_primaryCount(-1), m_areaCount(-1), m_areaEntryCount(-1),
      m_primaryEntryCount(-1), m_leafCount(-1), m_primaries(nullptr), m_leafFirstNode(nullptr),
      m_leafNodeCount(nullptr), m_areaFirstEntry(nullptr), m_primaryEntries(nullptr),
      m_areaPrimaryCount(nullptr), m_areaEntries(nullptr), m_links(nullptr), m_nodes(nullptr),
      m_current(-1), m_areaComponents(nullptr), m_level(nullptr), m_lastFailure(0),
      m_blockCounts(nullptr), m_cellSize(60.0f), m_halfCell(30.0f),
      m_failureCache(kPathFailureCacheSize), m_queued(0), m_lastQueued(0)
{
    GUARD("cPathGrid::cPathGrid");
    // This buffer belongs to the grid object and not to a loaded file: FreeTables leaves it alone,
    // and it lasts until the destructor.
    m_pathBuffer = static_cast<int32_t*>(SMALLOC(sizeof(int32_t) * kPathBufferSize));
    InstallPathGridServices();
    Reset();
    UNGUARD;
}

cPathGrid::~cPathGrid()
{
    GUARD("cPathGrid::~cPathGrid");
    // Reset comes first because it still walks the search lists and the node tables to clear their
    // marks.
    Reset();
    DetachHolders();
    SFREE(m_pathBuffer);
    m_pathBuffer = nullptr;
    UNGUARD;
}

void cPathGrid::FreeTables()
{
    GUARD("cPathGrid::FreeTables");
    void* tables[] = {m_primaries,      m_leafFirstNode,    m_leafNodeCount, m_areaFirstEntry,
                      m_primaryEntries, m_areaPrimaryCount, m_areaEntries,   m_links,
                      m_nodes,          m_areaComponents,   m_blockCounts};
    for (void* table : tables)
        if (table)
            SFREE(table);
    m_primaries = nullptr;
    m_leafFirstNode = nullptr;
    m_leafNodeCount = nullptr;
    m_areaFirstEntry = nullptr;
    m_primaryEntries = nullptr;
    m_areaPrimaryCount = nullptr;
    m_areaEntries = nullptr;
    m_links = nullptr;
    m_nodes = nullptr;
    m_areaComponents = nullptr;
    m_blockCounts = nullptr;
    // A node count of -1 means that no grid is loaded, while 0 is a loaded but empty one;
    // WriteGrid tells the two apart. Loops over the nodes run zero times with either value.
    m_nodeCount = m_linkCount = m_primaryCount = m_areaCount = -1;
    m_areaEntryCount = m_primaryEntryCount = m_leafCount = -1;
    DropLeafBuckets();
    UNGUARD;
}

// The order matters. ResetLists clears marks through m_nodes and m_primaries, so it has to run
// while they still exist, and AttachTables comes last so that the lists are given the null
// pointers in place of the freed tables.
void cPathGrid::Reset()
{
    GUARD("cPathGrid::Reset");
    ResetLists();
    FreeTables();
    m_failureCache.Reset();
    AttachTables();
    UNGUARD;
}

// Has to follow each change of m_nodes or m_primaries. The primary lists take both tables, because
// their records name a primary node whose marks lie on its grid node.
void cPathGrid::AttachTables()
{
    m_open.SetNodes(m_nodes);
    m_closed.SetNodes(m_nodes);
    m_primaryOpen0.SetTables(m_primaries, m_nodes);
    m_primaryOpen1.SetTables(m_primaries, m_nodes);
    m_primaryClosed0.SetTables(m_primaries, m_nodes);
    m_primaryClosed1.SetTables(m_primaries, m_nodes);
}

// ---------------------------------------------------------------------------------------------
// Loading and saving

int cPathGrid::Load(cFile* file)
{
    GUARD("cPathGrid::Load");
    if (!file)
        return 0;
    cPathFileReader in(file, -1);
    return Load(in);
    UNGUARD;
}

int cPathGrid::Load(const char* name)
{
    GUARD("cPathGrid::Load");
    cDiskFile file;
    if (!name || !file.Open(name, -1))
        return 0;
    const int result = Load(&file);
    file.Close();
    return result;
    UNGUARD;
}

int cPathGrid::LoadFromMemory(const void* data, size_t size)
{
    GUARD("cPathGrid::LoadFromMemory");
    // A null block is refused only when it claims to have a size.
    if (!data && size)
        return 0;
    cPathMemReader in(data, size);
    return Load(in);
    UNGUARD;
}

int cPathGrid::Load(cPathReader& in)
{
    GUARD("cPathGrid::Load");
    return ReadGrid(in, 0);
    UNGUARD;
}

// The first argument must be a string literal, since it is joined to the prefix at compile time.
// The message is printed before Reset because its arguments may read the very tables that Reset
// frees. The do-while makes the macro a single statement, so it can stand under an if without
// braces.
#define GRID_FAIL(...)                                                                             \
    do                                                                                             \
    {                                                                                              \
        LogPrintf(LOG_PATH, "pathgrid: " __VA_ARGS__);                                             \
        Reset();                                                                                   \
        return 0;                                                                                  \
    } while (0)

// With oldLayout set, the file has no version text, uses a different node record and ends without
// leaf tables; Convert reads such files. The block order is fixed: nodes, links, areas, primary
// nodes, area entries, primary entries, leaves. The checks between tables wait until all of them
// are in memory.
int cPathGrid::ReadGrid(cPathReader& in, int oldLayout)
{
    GUARD("cPathGrid::ReadGrid");
    Reset();
    if (!oldLayout)
    {
        char version[kPathGridVersionLength];
        if (!in.Read(version, kPathGridVersionLength))
            GRID_FAIL("no version text\n");
        if (std::memcmp(version, kPathGridVersion, kPathGridVersionLength) != 0)
            GRID_FAIL("version text \"%.12s\" is not \"%s\"\n", version, kPathGridVersion);
    }
    int32_t nodeCount;
    if (!ReadInt(in, &nodeCount))
        GRID_FAIL("no node count\n");
    // A negative count is treated like 0. The tables stay null from the Reset above, and nothing
    // after the count is read.
    if (nodeCount < 1)
    {
        // An empty grid, which saves back as the version text and the count 0.
        m_nodeCount = 0;
        return 1;
    }
    const int recordSize = oldLayout ? kOldPathNodeSize : static_cast<int>(sizeof(tPathNode));
    // The size is checked before memory is asked for, so a damaged count fails here and not in the
    // allocator. The product needs 64 bits: 60 million records of 40 bytes make 2.4 billion, more
    // than a 32-bit int holds.
    if (static_cast<int64_t>(nodeCount) * recordSize > in.Left())
        GRID_FAIL("%d nodes of %d bytes, %lld bytes are left\n", nodeCount, recordSize,
                  (long long)in.Left());
    m_nodes = AllocTable<tPathNode>(nodeCount);
    m_nodeCount = nodeCount;
    for (int i = 0; i < nodeCount; ++i)
    {
        // Records of both layouts are read into this buffer, so tPathNode must not grow beyond
        // kOldPathNodeSize.
        uint8_t record[kOldPathNodeSize];
        if (!in.Read(record, recordSize))
            GRID_FAIL("node %d cannot be read\n", i);
        tPathNode& node = m_nodes[i];
        // Fields that the old layout does not supply, such as the padding, stay zero and are saved
        // that way.
        std::memset(&node, 0, sizeof(node));
        std::memcpy(&node.m_pos, record, 12);
        if (oldLayout)
        {
            // Fields are copied by byte offset because the old record packs them without
            // alignment: the first link starts at byte 14, where a direct 32-bit read would be
            // misaligned.
            node.m_linkCount = static_cast<int8_t>(record[12]);
            std::memcpy(&node.m_firstLink, record + 14, 4);
            std::memcpy(&node.m_area, record + 18, 2);
            std::memcpy(&node.m_openPos, record + 22, 4);
            std::memcpy(&node.m_closedPos, record + 26, 4);
            std::memcpy(&node.m_flags, record + 38, 2);
        }
        else
        {
            node.m_linkCount = static_cast<int8_t>(record[12]);
            std::memcpy(node.m_pad0, record + 13, 3);
            std::memcpy(&node.m_firstLink, record + 16, 4);
            std::memcpy(&node.m_area, record + 20, 2);
            std::memcpy(&node.m_pad1, record + 22, 2);
            std::memcpy(&node.m_openPos, record + 24, 4);
            std::memcpy(&node.m_closedPos, record + 28, 4);
            std::memcpy(&node.m_flags, record + 32, 2);
            std::memcpy(&node.m_pad2, record + 34, 2);
        }
        // Infinities are refused as well as values that are not numbers.
        if (!std::isfinite(node.m_pos.x) || !std::isfinite(node.m_pos.y) ||
            !std::isfinite(node.m_pos.z))
            GRID_FAIL("node %d has a position that is not a number\n", i);
        // The count is a signed byte, so 127 is the highest a node can have; a stored 200 arrives
        // as -56 and is refused.
        if (node.m_linkCount < 0)
            GRID_FAIL("node %d has %d links\n", i, node.m_linkCount);
        // No search is under way on a grid being read, and no entity blocks it yet.
        node.m_flags &= static_cast<uint16_t>(~PATHNODE_RUNTIME_FLAGS);
    }

    if (!ReadInt(in, &m_linkCount))
        GRID_FAIL("no link count\n");
    // A negative count passes this test, then gets a null table from AllocTable and reads nothing,
    // so it acts as an empty table. The same holds for the tables that follow.
    if (static_cast<int64_t>(m_linkCount) * 4 > in.Left())
        GRID_FAIL("%d links, %lld bytes are left\n", m_linkCount, (long long)in.Left());
    m_links = AllocTable<int32_t>(m_linkCount);
    if (!ReadInts(in, m_links, m_linkCount))
        GRID_FAIL("the links cannot be read\n");

    if (!ReadInt(in, &m_areaCount))
        GRID_FAIL("no area count\n");
    // Eight bytes per area, stored as two tables one after the other: first all the first-entry
    // indices, then all the counts.
    if (static_cast<int64_t>(m_areaCount) * 8 > in.Left())
        GRID_FAIL("%d areas, %lld bytes are left\n", m_areaCount, (long long)in.Left());
    m_areaFirstEntry = AllocTable<int32_t>(m_areaCount);
    m_areaPrimaryCount = AllocTable<int32_t>(m_areaCount);
    if (!ReadInts(in, m_areaFirstEntry, m_areaCount) ||
        !ReadInts(in, m_areaPrimaryCount, m_areaCount))
        GRID_FAIL("the area tables cannot be read\n");

    if (!ReadInt(in, &m_primaryCount))
        GRID_FAIL("no primary-node count\n");
    if (static_cast<int64_t>(m_primaryCount) * 12 > in.Left())
        GRID_FAIL("%d primary nodes, %lld bytes are left\n", m_primaryCount, (long long)in.Left());
    m_primaries = AllocTable<tPrimaryNode>(m_primaryCount);
    for (int i = 0; i < m_primaryCount; ++i)
    {
        // The three integers are read one by one in file order, grid node, entry count, first
        // entry, so the order of the members in tPrimaryNode does not matter.
        tPrimaryNode& p = m_primaries[i];
        if (!ReadInt(in, &p.m_gridNode) || !ReadInt(in, &p.m_areaEntryCount) ||
            !ReadInt(in, &p.m_firstAreaEntry))
            GRID_FAIL("primary node %d cannot be read\n", i);
    }

    if (!ReadInt(in, &m_areaEntryCount))
        GRID_FAIL("no area-entry count\n");
    if (static_cast<int64_t>(m_areaEntryCount) * 4 > in.Left())
        GRID_FAIL("%d area entries, %lld bytes are left\n", m_areaEntryCount, (long long)in.Left());
    m_areaEntries = AllocTable<int32_t>(m_areaEntryCount);
    if (!ReadInts(in, m_areaEntries, m_areaEntryCount))
        GRID_FAIL("the area entries cannot be read\n");

    if (!ReadInt(in, &m_primaryEntryCount))
        GRID_FAIL("no primary-entry count\n");
    if (static_cast<int64_t>(m_primaryEntryCount) * 4 > in.Left())
        GRID_FAIL("%d primary entries, %lld bytes are left\n", m_primaryEntryCount,
                  (long long)in.Left());
    m_primaryEntries = AllocTable<int32_t>(m_primaryEntryCount);
    if (!ReadInts(in, m_primaryEntries, m_primaryEntryCount))
        GRID_FAIL("the primary entries cannot be read\n");

    // With -1 leaves, RepairLeafTables has nothing to walk and the leaf tables stay null.
    if (oldLayout)
        m_leafCount = -1;
    else
    {
        if (!ReadInt(in, &m_leafCount))
            GRID_FAIL("no leaf count\n");
        if (static_cast<int64_t>(m_leafCount) * 8 > in.Left())
            GRID_FAIL("%d leaves, %lld bytes are left\n", m_leafCount, (long long)in.Left());
        m_leafFirstNode = AllocTable<int32_t>(m_leafCount);
        m_leafNodeCount = AllocTable<int32_t>(m_leafCount);
        if (!ReadInts(in, m_leafFirstNode, m_leafCount) ||
            !ReadInts(in, m_leafNodeCount, m_leafCount))
            GRID_FAIL("the leaf tables cannot be read\n");
    }

    // Cross-references: every index must land inside its table.
    const int64_t links = m_linkCount > 0 ? m_linkCount : 0;
    // Negative counts are taken as 0 from here on, so the loops skip those tables and an index
    // into one of them fails its check.
    const int64_t areas = m_areaCount > 0 ? m_areaCount : 0;
    const int64_t primaries = m_primaryCount > 0 ? m_primaryCount : 0;
    const int64_t areaEntries = m_areaEntryCount > 0 ? m_areaEntryCount : 0;
    const int64_t primaryEntries = m_primaryEntryCount > 0 ? m_primaryEntryCount : 0;
    for (int i = 0; i < m_nodeCount; ++i)
    {
        const tPathNode& node = m_nodes[i];
        // The first link of a node without links is not looked at, so it may hold any value.
        if (node.m_linkCount > 0 && !RangeIn(node.m_firstLink, node.m_linkCount, links))
            GRID_FAIL("node %d: links %d+%d outside the %lld links\n", i, node.m_firstLink,
                      node.m_linkCount, (long long)links);
        if (node.m_area >= areas)
            GRID_FAIL("node %d: area %d outside the %lld areas\n", i, node.m_area,
                      (long long)areas);
    }
    for (int64_t i = 0; i < links; ++i)
        if (m_links[i] < 0 || m_links[i] >= m_nodeCount)
            GRID_FAIL("link %lld leads to node %d of %d\n", (long long)i, m_links[i], m_nodeCount);
    // A count of 0 excuses the first entry from the check, but a negative count goes on to RangeIn
    // and fails there.
    for (int64_t a = 0; a < areas; ++a)
        if (m_areaPrimaryCount[a] != 0 &&
            !RangeIn(m_areaFirstEntry[a], m_areaPrimaryCount[a], primaryEntries))
            GRID_FAIL("area %lld: primary entries %d+%d outside the %lld entries\n", (long long)a,
                      m_areaFirstEntry[a], m_areaPrimaryCount[a], (long long)primaryEntries);
    for (int64_t p = 0; p < primaries; ++p)
    {
        const tPrimaryNode& primary = m_primaries[p];
        if (primary.m_gridNode < 0 || primary.m_gridNode >= m_nodeCount)
            GRID_FAIL("primary node %lld lies at node %d of %d\n", (long long)p, primary.m_gridNode,
                      m_nodeCount);
        if (primary.m_areaEntryCount != 0 &&
            !RangeIn(primary.m_firstAreaEntry, primary.m_areaEntryCount, areaEntries))
            GRID_FAIL("primary node %lld: area entries %d+%d outside the %lld entries\n",
                      (long long)p, primary.m_firstAreaEntry, primary.m_areaEntryCount,
                      (long long)areaEntries);
    }
    {
        // One search record per grid node at a time: two doorways on one grid node would share
        // its list positions.
        std::vector<uint8_t> used(static_cast<size_t>(m_nodeCount), 0);
        // This pass must come after the range check above, because it uses the grid node as an
        // index without testing it again.
        for (int64_t p = 0; p < primaries; ++p)
        {
            uint8_t& mark = used[static_cast<size_t>(m_primaries[p].m_gridNode)];
            if (mark)
                GRID_FAIL("primary node %lld shares node %d with another\n", (long long)p,
                          m_primaries[p].m_gridNode);
            mark = 1;
        }
    }
    for (int64_t i = 0; i < areaEntries; ++i)
        if (m_areaEntries[i] < 0 || m_areaEntries[i] >= areas)
            GRID_FAIL("area entry %lld names area %d of %lld\n", (long long)i, m_areaEntries[i],
                      (long long)areas);
    for (int64_t i = 0; i < primaryEntries; ++i)
        if (m_primaryEntries[i] < 0 || m_primaryEntries[i] >= primaries)
            GRID_FAIL("primary entry %lld names primary node %d of %lld\n", (long long)i,
                      m_primaryEntries[i], (long long)primaries);
    // The comparison needs a level to be set, and the old layout brings no leaves to compare.
    if (m_level && !oldLayout && m_leafCount != LevelLeafCount())
        GRID_FAIL("%d leaves, the level has %d\n", m_leafCount, LevelLeafCount());

    // Bad leaf ranges are mended rather than failing the load, unlike the indices checked above.
    RepairLeafTables();
    DropLeafBuckets();
    // The counts start at zero to agree with the blocked flags, which were cleared as the nodes
    // were read. There is at least one node at this point, so the table is not null.
    m_blockCounts = AllocTable<int32_t>(m_nodeCount);
    std::memset(m_blockCounts, 0, sizeof(int32_t) * static_cast<size_t>(m_nodeCount));
    AttachTables();
    return 1;
    UNGUARD;
}

#undef GRID_FAIL

// Makes each leaf range lie within the nodes. With 100 nodes, first 90 and count 10 stay as they
// are; first 95 and count 10 would end at 105, so the leaf becomes empty; first -3 with count 20
// becomes the range from 0 to 19. A first index equal to the node count is accepted, as an empty
// range at the end.
void cPathGrid::RepairLeafTables()
{
    for (int leaf = 0; leaf < m_leafCount; ++leaf)
    {
        if (m_leafFirstNode[leaf] < 0 || m_leafFirstNode[leaf] > m_nodeCount)
            m_leafFirstNode[leaf] = 0;
        const int64_t end = static_cast<int64_t>(m_leafFirstNode[leaf]) + m_leafNodeCount[leaf];
        if (end < 0 || end > m_nodeCount || m_leafNodeCount[leaf] < 0)
        {
            m_leafFirstNode[leaf] = 0;
            m_leafNodeCount[leaf] = 0;
        }
    }
}

// A grid that never loaded writes only the version text and reports failure.
int cPathGrid::WriteGrid(cPathWriter& out)
{
    GUARD("cPathGrid::WriteGrid");
    if (m_nodeCount < 0)
    {
        out.Write(kPathGridVersion, kPathGridVersionLength);
        return 0;
    }
    // The view is filled by position, so this list must follow the member order of tPathGridView.
    // It borrows the tables and copies none of them.
    const tPathGridView view = {
        m_nodeCount,      m_nodes,          m_linkCount,        m_links,
        m_areaCount,      m_areaFirstEntry, m_areaPrimaryCount, m_primaryCount,
        m_primaries,      m_areaEntryCount, m_areaEntries,      m_primaryEntryCount,
        m_primaryEntries, m_leafCount,      m_leafFirstNode,    m_leafNodeCount};
    return WritePathGrid(out, view);
    UNGUARD;
}

int cPathGrid::Save(FILE* out)
{
    GUARD("cPathGrid::Save");
    // The stream stays open; closing it is left to the caller.
    if (!out)
        return 0;
    cPathStdioWriter writer(out);
    return WriteGrid(writer);
    UNGUARD;
}

int cPathGrid::Save(const char* name)
{
    GUARD("cPathGrid::Save");
    FILE* out = name ? fopen(name, "wb") : nullptr;
    if (!out)
        return 0;
    int result = Save(out);
    // Buffered bytes may reach the disk only on closing, so a failed close makes the whole save a
    // failure.
    if (fclose(out) != 0)
        result = 0;
    return result;
    UNGUARD;
}

int cPathGrid::SaveToMemory(std::vector<uint8_t>& out)
{
    GUARD("cPathGrid::SaveToMemory");
    cPathBufferWriter writer(out);
    return WriteGrid(writer);
    UNGUARD;
}

int cPathGrid::SaveExtra(FILE* out)
{
    GUARD("cPathGrid::SaveExtra");
    if (!out)
        return 0;
    // Having no components to write counts as success.
    if (!m_areaComponents || m_areaCount < 1)
        return 1;
    // The block goes out as one item of m_areaCount bytes, one byte per area, so a result of 1
    // means that all of it was written.
    return fwrite(m_areaComponents, static_cast<size_t>(m_areaCount), 1, out) == 1 ? 1 : 0;
    UNGUARD;
}

int cPathGrid::SaveExtraToMemory(std::vector<uint8_t>& out)
{
    GUARD("cPathGrid::SaveExtraToMemory");
    // The bytes are added at the end, and what the vector already holds is kept.
    if (m_areaComponents && m_areaCount > 0)
        out.insert(out.end(), m_areaComponents, m_areaComponents + m_areaCount);
    return 1;
    UNGUARD;
}

int cPathGrid::LoadExtra(cFile* file)
{
    GUARD("cPathGrid::LoadExtra");
    if (!file)
        return 0;
    cPathFileReader in(file, -1);
    return LoadExtra(in);
    UNGUARD;
}

int cPathGrid::LoadExtraFromMemory(const void* data, size_t size)
{
    GUARD("cPathGrid::LoadExtraFromMemory");
    if (!data && size)
        return 0;
    cPathMemReader in(data, size);
    return LoadExtra(in);
    UNGUARD;
}

// The data carries no length of its own, so the grid must be loaded first: m_areaCount says how
// many bytes to take. The previous components are freed before the new ones are checked, so after
// a failure there are none. Unlike a failed ReadGrid, this leaves the rest of the grid in place.
int cPathGrid::LoadExtra(cPathReader& in)
{
    GUARD("cPathGrid::LoadExtra");
    if (m_areaCount < 1)
        return 1;
    if (m_areaComponents)
        SFREE(m_areaComponents);
    m_areaComponents = nullptr;
    if (m_areaCount > in.Left())
    {
        LogPrintf(LOG_PATH, "pathgrid: %d area components, %lld bytes are left\n", m_areaCount,
                  (long long)in.Left());
        return 0;
    }
    uint8_t* components = static_cast<uint8_t*>(SMALLOC(static_cast<size_t>(m_areaCount)));
    if (!in.Read(components, m_areaCount))
    {
        SFREE(components);
        LogPrintf(LOG_PATH, "pathgrid: the area components cannot be read\n");
        return 0;
    }
    // The member is set only after a complete read; until then the local pointer owns the block
    // and is freed on failure.
    m_areaComponents = components;
    return 1;
    UNGUARD;
}

// Rewrites a file of the old layout in place. The grid held before is lost: this object ends up
// with the converted one, or empty if the read fails.
int cPathGrid::Convert(const char* name)
{
    GUARD("cPathGrid::Convert");
    cDiskFile file;
    if (!name || !file.Open(name, -1))
        return 0;
    cPathFileReader in(&file, -1);
    const int read = ReadGrid(in, 1);
    // The file has to be closed before Save opens the same name for writing, which truncates it.
    // On a failed read the function leaves before that, and the file keeps its contents.
    file.Close();
    if (!read)
        return 0;
    return Save(name);
    UNGUARD;
}

void cPathGrid::Scale(float factor)
{
    GUARD("cPathGrid::Scale");
    for (int i = 0; i < m_nodeCount; ++i)
    {
        m_nodes[i].m_pos.x *= factor;
        m_nodes[i].m_pos.y *= factor;
        m_nodes[i].m_pos.z *= factor;
    }
    // The cell size follows the positions, and the half is worked out anew from it: a factor of 2
    // turns 60 and 30 into 120 and 60.
    m_cellSize *= factor;
    m_halfCell = m_cellSize * 0.5f;
    DropLeafBuckets();
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Blocking

void cPathGrid::BlockNod(int node)
{
    // Blocks are counted, so a node blocked twice stays blocked until it has been released twice.
    // The range test also drops every index while no grid is loaded, when m_blockCounts is null.
    if (node < 0 || node >= m_nodeCount)
        return;
    ++m_blockCounts[node];
    m_nodes[node].m_flags |= PATHNODE_BLOCKED;
}

void cPathGrid::UnBlockNod(int node)
{
    if (node < 0 || node >= m_nodeCount)
        return;
    // A surplus release stops at 0; a negative count would swallow the next block.
    if (m_blockCounts[node] > 0)
        --m_blockCounts[node];
    if (m_blockCounts[node] < 1)
        m_nodes[node].m_flags &= static_cast<uint16_t>(~PATHNODE_BLOCKED);
}

void cPathGrid::BlockNodes(const int32_t* nodes, int count)
{
    GUARD("cPathGrid::BlockNodes");
    if (!nodes)
        return;
    // A node listed twice is counted twice, so the same list should be handed to UnBlockNodes.
    // Indices out of range are skipped one by one.
    for (int i = 0; i < count; ++i)
        BlockNod(nodes[i]);
    UNGUARD;
}

void cPathGrid::UnBlockNodes(const int32_t* nodes, int count)
{
    GUARD("cPathGrid::UnBlockNodes");
    if (!nodes)
        return;
    for (int i = 0; i < count; ++i)
        UnBlockNod(nodes[i]);
    UNGUARD;
}

void cPathGrid::UnBlockAll()
{
    GUARD("cPathGrid::UnBlockAll");
    for (int i = 0; i < m_nodeCount; ++i)
    {
        // The count is cleared along with the flag. A count left standing would keep the node
        // blocked after a later block and release.
        m_blockCounts[i] = 0;
        m_nodes[i].m_flags &= static_cast<uint16_t>(~PATHNODE_BLOCKED);
    }
    UNGUARD;
}

// Ends a search: clears the open and closed marks of every node the lists hold, then empties the
// lists and the store.
void cPathGrid::ResetLists()
{
    GUARD("cPathGrid::ResetLists");
    // Only the two search bits are masked out, so a node's PATHNODE_BLOCKED flag outlives the
    // search.
    const uint16_t marks = static_cast<uint16_t>(~(PATHNODE_OPEN | PATHNODE_CLOSED));
    auto clearClosed = [&](cCloseList& list, bool primary)
    {
        for (int i = 0; i < list.Count(); ++i)
        {
            const int node = m_store.At(*list.Get(i)).m_node;
            // A record in a primary list names a primary node, and its marks lie on the grid node
            // beneath it; in the plain lists the record names the grid node itself.
            m_nodes[primary ? m_primaries[node].m_gridNode : node].m_flags &= marks;
        }
        list.Reset();
    };
    auto clearOpen = [&](cPathQueue& queue, bool primary)
    {
        int element = 0;
        for (int more = queue.LFirst(element); more; more = queue.LNext(element))
        {
            const int node = m_store.At(element).m_node;
            m_nodes[primary ? m_primaries[node].m_gridNode : node].m_flags &= marks;
        }
        // The queue is emptied only after the walk, which needs its elements to find the marked
        // nodes.
        queue.Reset();
    };
    clearClosed(m_closed, false);
    clearClosed(m_primaryClosed0, true);
    clearClosed(m_primaryClosed1, true);
    clearOpen(m_primaryOpen0, true);
    clearOpen(m_primaryOpen1, true);
    clearOpen(m_open, false);
    // A reset with nothing queued, such as the second of two in a row, keeps the last figure above
    // zero.
    if (m_queued > 0)
        m_lastQueued = m_queued;
    m_queued = 0;
    // The store goes after all six lists, because their elements are looked up in it while the
    // marks are cleared.
    m_store.Reset();
    m_current = -1;
    UNGUARD;
}
