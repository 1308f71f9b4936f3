/*
 * Turns flat rectangular floors and the doorways between them into the byte image of a navigation
 * grid, plus one component byte per area. Callers add floors and doorways, hand over the level's
 * leaf lookup with SetLevel, then call Build; WriteGridFile saves the image Build left in memory.
 * Build lays lattice points on the walkable region, links neighbours, picks a primary node per
 * open doorway, joins areas into components, then renumbers the nodes by leaf and fills the
 * tables. Every refusal inside Build goes through Fail, so the results are either complete or
 * empty.
 */
#include "world/path/PathGridBuilder.h"

#include "foundation/debug/Guard.h"
#include "world/path/PathGridIo.h"
#include "world/path/PathRecords.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <numeric>
#include <tuple>

namespace
{
// The attribute makes the compiler check the arguments against the format string, as it does for
// printf.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    // vsnprintf cuts a longer message at 511 characters and still ends it with a zero.
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return text;
}

// Returns the root of i's set in a union-find forest, where a root is its own parent.
int Find(std::vector<int>& parent, int i)
{
    while (parent[static_cast<size_t>(i)] != i)
    {
        // Each visited entry is hung on its grandparent, which shortens later walks. In the chain
        // 0, 1, 2, 3 with root 3, Find(0) sets parent[0] to 2, steps to 2, then to 3, and returns
        // 3.
        parent[static_cast<size_t>(i)] =
            parent[static_cast<size_t>(parent[static_cast<size_t>(i)])];
        i = parent[static_cast<size_t>(i)];
    }
    return i;
}
} // namespace

// The leaf count starts at zero, so Build refuses until SetLevel has supplied a level. The other
// defaults give a lattice of 60 units, 15 units of clearance around a node, nodes 1 unit above the
// floor and link tests 50 units above it.
cPathGridBuilder::cPathGridBuilder()
    : m_cellSize(60.0f), m_clearance(15.0f), m_nodeLift(1.0f), m_linkTestHeight(50.0f),
      m_leafCount(0), m_primaryCount(0), m_nodeCount(0), m_linkCount(0), m_componentCount(0)
{
}

// The returned index is what AddDoorway expects for its floors, and it becomes the area number in
// the built grid.
int cPathGridBuilder::AddFloor(float minX, float minZ, float maxX, float maxZ, float y)
{
    m_floors.push_back(tRect{minX, minZ, maxX, maxZ, y});
    return static_cast<int>(m_floors.size()) - 1;
}

int cPathGridBuilder::AddDoorway(int floorA, int floorB, float minX, float minZ, float maxX,
                                 float maxZ)
{
    // Floor indices are stored unchecked and the height is a placeholder; Build checks the indices
    // and takes the height from floorA.
    m_doorways.push_back(tDoorway{floorA, floorB, tRect{minX, minZ, maxX, maxZ, 0.0f}});
    return static_cast<int>(m_doorways.size()) - 1;
}

// leafCount and getLeaf are required by Build. An empty lineTest is allowed and skips the obstacle
// tests, leaving the rectangles alone to decide what is walkable.
void cPathGridBuilder::SetLevel(int leafCount, tLeafLookup getLeaf, tLineTest lineTest)
{
    m_leafCount = leafCount;
    m_getLeaf = std::move(getLeaf);
    m_lineTest = std::move(lineTest);
}

// Drops all results of this and earlier builds but keeps the floors and doorways, so the caller
// can correct the input and build again. It returns 0 so that Build can return the call directly,
// and the empty path makes WriteGridFile refuse.
int cPathGridBuilder::Fail(const std::string& message)
{
    m_error = message;
    m_path.clear();
    m_extra.clear();
    m_doorwayNodes.clear();
    m_doorwayPrimaries.clear();
    m_primaryCount = m_nodeCount = m_linkCount = m_componentCount = 0;
    return 0;
}

// Adds a doorway for each pair of floors of equal height that overlap or share an edge, and
// returns how many were added. It uses the current cell size, so set that first. Doorways already
// present are not looked for: a second call adds the same ones again, and Build refuses two
// doorways that choose the same node.
int cPathGridBuilder::AddTouchingDoorways()
{
    const float half = 0.5f * m_cellSize;
    int added = 0;
    for (size_t i = 0; i < m_floors.size(); ++i)
        for (size_t j = i + 1; j < m_floors.size(); ++j)
        {
            const tRect& a = m_floors[i];
            const tRect& b = m_floors[j];
            if (a.y != b.y)
                continue;
            // The intersection of the two rectangles: negative in one direction means apart, zero
            // in one means a shared edge, zero in both means they touch at a corner, which nobody
            // can walk through.
            const float x0 = std::max(a.minX, b.minX), x1 = std::min(a.maxX, b.maxX);
            const float z0 = std::max(a.minZ, b.minZ), z1 = std::min(a.maxZ, b.maxZ);
            if (x1 < x0 || z1 < z0 || (x1 == x0 && z1 == z0))
                continue;
            // A shared edge has no width, so it is widened by half a cell to each side. The result
            // is one cell wide and therefore holds a lattice column wherever the edge lies: with
            // cell 60 an edge at x = 310 gives 280 to 340, which holds x = 300.
            if (x1 == x0)
                AddDoorway(static_cast<int>(i), static_cast<int>(j), x0 - half, z0, x0 + half, z1);
            else if (z1 == z0)
                AddDoorway(static_cast<int>(i), static_cast<int>(j), x0, z0 - half, x1, z0 + half);
            else
                AddDoorway(static_cast<int>(i), static_cast<int>(j), x0 - half, z0 - half,
                           x1 + half, z1 + half);
            ++added;
        }
    return added;
}

// Heights are compared exactly, which works because callers pass heights copied from the floors,
// not computed ones. Doorways count as walkable ground too, so one can bridge a gap between
// floors; their heights are valid once Build has set them.
bool cPathGridBuilder::PointWalkable(float x, float z, float y) const
{
    for (const tRect& f : m_floors)
        if (f.y == y && f.Contains(x, z))
            return true;
    for (const tDoorway& d : m_doorways)
        if (d.rect.y == y && d.rect.Contains(x, z))
            return true;
    return false;
}

// Exact for a union of axis-aligned rectangles: the square is cut at every rectangle edge that
// crosses it, and each piece must lie in some rectangle.
bool cPathGridBuilder::SquareWalkable(float x, float z, float y, float half) const
{
    // Without this case the square would have only zero-width pieces, all of them skipped below,
    // and any point would pass.
    if (half <= 0.0f)
        return PointWalkable(x, z, y);
    std::vector<float> xs = {x - half, x + half}, zs = {z - half, z + half};
    auto addEdges = [&](const tRect& r)
    {
        if (r.y != y)
            return;
        // Edges on the square's border cut nothing, so only those strictly inside are added.
        for (float e : {r.minX, r.maxX})
            if (e > x - half && e < x + half)
                xs.push_back(e);
        for (float e : {r.minZ, r.maxZ})
            if (e > z - half && e < z + half)
                zs.push_back(e);
    };
    for (const tRect& f : m_floors)
        addEdges(f);
    for (const tDoorway& d : m_doorways)
        addEdges(d.rect);
    std::sort(xs.begin(), xs.end());
    std::sort(zs.begin(), zs.end());
    for (size_t i = 0; i + 1 < xs.size(); ++i)
        for (size_t k = 0; k + 1 < zs.size(); ++k)
        {
            // Edges shared by several rectangles appear more than once and give empty pieces.
            if (xs[i] == xs[i + 1] || zs[k] == zs[k + 1])
                continue;
            // No edge runs through the inside of a piece, so its middle answers for all of it. A
            // square from 45 to 75 cut at x = 60 is tested at 52.5 and 67.5.
            if (!PointWalkable(0.5f * (xs[i] + xs[i + 1]), 0.5f * (zs[k] + zs[k + 1]), y))
                return false;
        }
    return true;
}

// Samples 17 points including both ends, 3.75 units apart on a straight link of 60. Unlike
// SquareWalkable it applies no clearance to the points between the nodes.
bool cPathGridBuilder::SegmentWalkable(const cVector3& a, const cVector3& b, float y) const
{
    for (int s = 0; s <= 16; ++s)
    {
        const float t = static_cast<float>(s) / 16.0f;
        if (!PointWalkable(a.x + (b.x - a.x) * t, a.z + (b.z - a.z) * t, y))
            return false;
    }
    return true;
}

// Returns 1 with all results set, or 0 with the reason in m_error. The steps depend on each other:
// doorway heights before any walkable test, links before primaries, primaries before components,
// and the final numbering before any table that stores node indices.
int cPathGridBuilder::Build()
{
    GUARD("cPathGridBuilder::Build");
    m_error.clear();
    // The negated comparison also refuses a cell size that is not a number.
    if (!(m_cellSize > 0.0f) || m_clearance < 0.0f)
        return Fail(
            Format("cell size %g and clearance %g make no lattice", m_cellSize, m_clearance));
    if (m_floors.empty())
        return Fail("no floors");
    // Node records store the area in a uint16_t.
    if (m_floors.size() > 65535)
        return Fail(Format("%zu floors; areas are 16-bit", m_floors.size()));
    if (m_leafCount < 1 || !m_getLeaf)
        return Fail("no level to sort the nodes by");
    const int floorCount = static_cast<int>(m_floors.size());
    for (size_t d = 0; d < m_doorways.size(); ++d)
    {
        tDoorway& door = m_doorways[d];
        if (door.floorA < 0 || door.floorA >= floorCount || door.floorB < 0 ||
            door.floorB >= floorCount || door.floorA == door.floorB)
            return Fail(Format("doorway %zu joins floors %d and %d of %d", d, door.floorA,
                               door.floorB, floorCount));
        // A doorway has a single height, and lattice neighbours are looked up at equal height, so
        // floors at different heights could not be linked.
        if (m_floors[static_cast<size_t>(door.floorA)].y !=
            m_floors[static_cast<size_t>(door.floorB)].y)
            return Fail(Format("doorway %zu joins floors of different heights", d));
        door.rect.y = m_floors[static_cast<size_t>(door.floorA)].y;
    }

    // Lattice points on the walkable region, in a fixed order.
    struct tNode
    {
        cVector3 pos;
        float floorY;
        int i, k;
        int area;
        int leaf;
        bool doorway;
        std::vector<int> links;
    };
    std::vector<tNode> nodes;
    std::map<std::tuple<float, int, int>, int> byCell;
    std::vector<tRect> rects(m_floors);
    for (const tDoorway& d : m_doorways)
        rects.push_back(d.rect);
    // Candidates are collected from every rectangle as height, row k, column i. Doorways usually
    // overlap floors and produce the same cell again, so the list is sorted and made unique to get
    // one node per cell.
    std::vector<std::tuple<float, int, int>> cells;
    for (const tRect& r : rects)
    {
        // Rounding inwards keeps the points within the rectangle, edges included: with cell 60, a
        // span from 10 to 130 gives i = 1 and 2, that is x = 60 and 120.
        const int i0 = static_cast<int>(std::ceil(r.minX / m_cellSize)),
                  i1 = static_cast<int>(std::floor(r.maxX / m_cellSize));
        const int k0 = static_cast<int>(std::ceil(r.minZ / m_cellSize)),
                  k1 = static_cast<int>(std::floor(r.maxZ / m_cellSize));
        for (int k = k0; k <= k1; ++k)
            for (int i = i0; i <= i1; ++i)
                cells.emplace_back(r.y, k, i);
    }
    std::sort(cells.begin(), cells.end());
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    for (const auto& [y, k, i] : cells)
    {
        const float x = static_cast<float>(i) * m_cellSize, z = static_cast<float>(k) * m_cellSize;
        if (!SquareWalkable(x, z, y, m_clearance))
            continue;
        // A vertical probe from the node up to the link test height; a false answer means the line
        // is obstructed.
        if (m_lineTest &&
            !m_lineTest(cVector3(x, y + m_nodeLift, z), cVector3(x, y + m_linkTestHeight, z)))
            continue; // something stands on the floor here
        tNode n;
        n.pos = cVector3(x, y + m_nodeLift, z);
        n.floorY = y;
        n.i = i;
        n.k = k;
        n.area = -1;
        // Where floors overlap, the one added first owns the node. A node lying on a doorway but
        // on no floor goes to that doorway's floorA, so every node ends up with an area.
        for (int f = 0; f < floorCount && n.area < 0; ++f)
            if (m_floors[static_cast<size_t>(f)].y == y &&
                m_floors[static_cast<size_t>(f)].Contains(x, z))
                n.area = f;
        n.doorway = false;
        for (const tDoorway& d : m_doorways)
            if (d.rect.y == y && d.rect.Contains(x, z))
            {
                n.doorway = true;
                if (n.area < 0)
                    n.area = d.floorA;
            }
        // The leaf is looked up at the lifted position, the one stored in the grid. An index
        // outside the level fails the whole build, since the leaf tables are indexed by it.
        n.leaf = m_getLeaf(n.pos);
        if (n.leaf < 0 || n.leaf >= m_leafCount)
            return Fail(Format("node at (%g, %g, %g) lies in leaf %d of %d", n.pos.x, n.pos.y,
                               n.pos.z, n.leaf, m_leafCount));
        byCell[std::make_tuple(y, k, i)] = static_cast<int>(nodes.size());
        nodes.push_back(std::move(n));
    }
    if (nodes.empty())
        return Fail("the floors hold no lattice point");

    // Which pairs of areas a doorway joins.
    auto joined = [&](int a, int b, const tNode& p, const tNode& q)
    {
        // The doorway must join exactly these two areas and hold at least one end of the link.
        // Floors that merely touch therefore stay unlinked unless a doorway was added.
        for (const tDoorway& d : m_doorways)
            if (((d.floorA == a && d.floorB == b) || (d.floorA == b && d.floorB == a)) &&
                d.rect.y == p.floorY &&
                (d.rect.Contains(p.pos.x, p.pos.z) || d.rect.Contains(q.pos.x, q.pos.z)))
                return true;
        return false;
    };
    int linkCount = 0;
    for (size_t n = 0; n < nodes.size(); ++n)
    {
        tNode& p = nodes[n];
        for (int dk = -1; dk <= 1; ++dk)
            for (int di = -1; di <= 1; ++di)
            {
                if (!di && !dk)
                    continue;
                // The key carries the height, so floors stacked above each other do not link.
                auto it = byCell.find(std::make_tuple(p.floorY, p.k + dk, p.i + di));
                if (it == byCell.end())
                    continue;
                const tNode& q = nodes[static_cast<size_t>(it->second)];
                if (!SegmentWalkable(p.pos, q.pos, p.floorY))
                    continue;
                if (p.area != q.area && !joined(p.area, q.area, p, q))
                    continue;
                if (m_lineTest)
                {
                    // Positions already include the node lift, so adding the difference puts the
                    // line at the link test height above the floor: 1 + 49 = 50 with the defaults.
                    const float lift = m_linkTestHeight - m_nodeLift;
                    if (!m_lineTest(cVector3(p.pos.x, p.pos.y + lift, p.pos.z),
                                    cVector3(q.pos.x, q.pos.y + lift, q.pos.z)))
                        continue;
                }
                p.links.push_back(it->second);
                ++linkCount;
            }
    }
    // Links are written both ways: keep only pairs that hold in both directions.
    for (size_t n = 0; n < nodes.size(); ++n)
    {
        std::vector<int>& links = nodes[n].links;
        // Erasing during the pass is harmless: a link dropped here had no counterpart, so no later
        // node's check depends on it.
        links.erase(std::remove_if(links.begin(), links.end(),
                                   [&](int t)
                                   {
                                       const std::vector<int>& back =
                                           nodes[static_cast<size_t>(t)].links;
                                       return std::find(back.begin(), back.end(),
                                                        static_cast<int>(n)) == back.end();
                                   }),
                    links.end());
    }

    // One primary node per open doorway: of its nodes linked across it, the one nearest its centre.
    std::vector<int> doorwayNode(m_doorways.size(), -1);
    // A doorway whose nodes have no link across stays at -1: it is closed, and gets neither a
    // primary node nor a part in joining components. One that holds no node at all fails the build
    // instead.
    for (size_t d = 0; d < m_doorways.size(); ++d)
    {
        const tDoorway& door = m_doorways[d];
        const float cx = 0.5f * (door.rect.minX + door.rect.maxX),
                    cz = 0.5f * (door.rect.minZ + door.rect.maxZ);
        float bestDist = 0.0f;
        bool any = false;
        for (size_t n = 0; n < nodes.size(); ++n)
        {
            const tNode& p = nodes[n];
            if (p.floorY != door.rect.y || !door.rect.Contains(p.pos.x, p.pos.z))
                continue;
            any = true;
            // For a node of neither floor this yields floorA, but the area test below rejects such
            // a node.
            const int other = p.area == door.floorA ? door.floorB : door.floorA;
            bool across = false;
            for (int t : p.links)
                across = across || nodes[static_cast<size_t>(t)].area == other;
            if (!across || (p.area != door.floorA && p.area != door.floorB))
                continue;
            const float dist = (p.pos.x - cx) * (p.pos.x - cx) + (p.pos.z - cz) * (p.pos.z - cz);
            // The strict comparison keeps the lower node index when two are equally near.
            if (doorwayNode[d] < 0 || dist < bestDist)
            {
                doorwayNode[d] = static_cast<int>(n);
                bestDist = dist;
            }
        }
        if (!any)
            return Fail(Format(
                "doorway %zu (%g, %g)-(%g, %g) holds no lattice point %g from its edges", d,
                door.rect.minX, door.rect.minZ, door.rect.maxX, door.rect.maxZ, m_clearance));
        for (size_t e = 0; e < d; ++e)
            if (doorwayNode[d] >= 0 && doorwayNode[e] == doorwayNode[d])
                return Fail(Format("doorways %zu and %zu share their node", e, d));
    }

    // Components: areas joined through open doorways.
    std::vector<int> parent(static_cast<size_t>(floorCount));
    std::iota(parent.begin(), parent.end(), 0);
    // Each open doorway hangs the root of one floor's set under the root of the other's.
    for (size_t d = 0; d < m_doorways.size(); ++d)
        if (doorwayNode[d] >= 0)
            parent[static_cast<size_t>(Find(parent, m_doorways[d].floorA))] =
                Find(parent, m_doorways[d].floorB);
    std::vector<int> componentOf(static_cast<size_t>(floorCount), -1),
        rootComponent(static_cast<size_t>(floorCount), -1);
    int components = 0;
    for (int a = 0; a < floorCount; ++a)
    {
        // Components are numbered in order of their lowest area. With three floors and one open
        // doorway between 0 and 2, the areas get components 0, 1 and 0.
        const int root = Find(parent, a);
        if (rootComponent[static_cast<size_t>(root)] < 0)
            rootComponent[static_cast<size_t>(root)] = components++;
        componentOf[static_cast<size_t>(a)] = rootComponent[static_cast<size_t>(root)];
    }
    if (components > 256)
        return Fail(Format("%d components; PATHEXTRA holds bytes", components));

    // Order: node 0 the sentinel, then the nodes by leaf (stable).
    std::vector<int> order(nodes.size());
    std::iota(order.begin(), order.end(), 0);
    // Sorting by leaf makes each leaf's nodes one unbroken run, which a first index and a count
    // can describe.
    std::stable_sort(
        order.begin(), order.end(),
        [&](int a, int b)
        { return nodes[static_cast<size_t>(a)].leaf < nodes[static_cast<size_t>(b)].leaf; });
    std::vector<int> newIndex(nodes.size());
    // The inverse of order, shifted by one for the sentinel. For nodes in leaves 3, 1, 3 the order
    // is 1, 0, 2, and the new indices are 2, 1 and 3.
    for (size_t s = 0; s < order.size(); ++s)
        newIndex[static_cast<size_t>(order[s])] = static_cast<int>(s) + 1;

    const int gridCount = static_cast<int>(nodes.size()) + 1;
    std::vector<tPathNode> records(static_cast<size_t>(gridCount));
    std::vector<int32_t> links;
    links.reserve(static_cast<size_t>(linkCount));
    // Clears the fields not set below, among them the sentinel's link count.
    std::memset(records.data(), 0, sizeof(tPathNode) * records.size());
    const tNode& firstReal = nodes[static_cast<size_t>(order[0])];
    // The sentinel borrows a real position and area so that it holds valid values, but it has no
    // links and belongs to no leaf's run.
    records[0].m_pos = firstReal.pos;
    records[0].m_area = static_cast<uint16_t>(firstReal.area);
    for (size_t s = 0; s < order.size(); ++s)
    {
        const tNode& p = nodes[static_cast<size_t>(order[s])];
        tPathNode& r = records[s + 1];
        r.m_pos = p.pos;
        r.m_area = static_cast<uint16_t>(p.area);
        r.m_flags = p.doorway ? PATHNODE_COMPILER_MARK : 0;
        r.m_firstLink = static_cast<int32_t>(links.size());
        // There are at most eight neighbours, so the count fits the signed byte.
        r.m_linkCount = static_cast<int8_t>(p.links.size());
        for (int t : p.links)
            links.push_back(newIndex[static_cast<size_t>(t)]);
    }

    std::vector<int> doorwayPrimary(m_doorways.size(), -1);
    std::vector<tPrimaryNode> primaries;
    std::vector<int32_t> areaEntries;
    for (size_t d = 0; d < m_doorways.size(); ++d)
    {
        if (doorwayNode[d] < 0)
            continue;
        // Primaries are numbered over open doorways alone, so a primary index can be lower than
        // its doorway index.
        doorwayPrimary[d] = static_cast<int>(primaries.size());
        tPrimaryNode p;
        p.m_gridNode = newIndex[static_cast<size_t>(doorwayNode[d])];
        p.m_firstAreaEntry = static_cast<int32_t>(areaEntries.size());
        p.m_areaEntryCount = 2;
        primaries.push_back(p);
        areaEntries.push_back(m_doorways[d].floorA);
        areaEntries.push_back(m_doorways[d].floorB);
    }
    const int primaryCount = static_cast<int>(primaries.size());
    std::vector<int32_t> areaFirst(static_cast<size_t>(floorCount)),
        areaCount(static_cast<size_t>(floorCount));
    std::vector<int32_t> primaryEntries;
    for (int a = 0; a < floorCount; ++a)
    {
        // Each area owns a run of primaryEntries. If doorway 0 joins areas 0 and 1 and doorway 1
        // joins 1 and 2, the entries are 0, 0, 1, 1 with firsts 0, 1, 3 and counts 1, 2, 1.
        areaFirst[static_cast<size_t>(a)] = static_cast<int32_t>(primaryEntries.size());
        for (size_t d = 0; d < m_doorways.size(); ++d)
            if (doorwayPrimary[d] >= 0 && (m_doorways[d].floorA == a || m_doorways[d].floorB == a))
                primaryEntries.push_back(doorwayPrimary[d]);
        areaCount[static_cast<size_t>(a)] =
            static_cast<int32_t>(primaryEntries.size()) - areaFirst[static_cast<size_t>(a)];
    }
    std::vector<int32_t> leafFirst(static_cast<size_t>(m_leafCount), 0),
        leafCount(static_cast<size_t>(m_leafCount), 0);
    for (size_t s = 0; s < order.size(); ++s)
    {
        const int leaf = nodes[static_cast<size_t>(order[s])].leaf;
        // Nodes come in leaf order, so the first one met starts the run. A leaf without nodes
        // keeps first 0 and count 0.
        if (leafCount[static_cast<size_t>(leaf)]++ == 0)
            leafFirst[static_cast<size_t>(leaf)] = static_cast<int32_t>(s) + 1;
    }

    m_path.clear();
    cPathBufferWriter writer(m_path);
    // The view points into the local vectors, so they must not change before WritePathGrid has
    // run.
    const tPathGridView view = {gridCount,
                                records.data(),
                                static_cast<int>(links.size()),
                                links.data(),
                                floorCount,
                                areaFirst.data(),
                                areaCount.data(),
                                primaryCount,
                                primaries.data(),
                                static_cast<int>(areaEntries.size()),
                                areaEntries.data(),
                                static_cast<int>(primaryEntries.size()),
                                primaryEntries.data(),
                                m_leafCount,
                                leafFirst.data(),
                                leafCount.data()};
    WritePathGrid(writer, view);
    m_extra.assign(static_cast<size_t>(floorCount), 0);
    for (int a = 0; a < floorCount; ++a)
        m_extra[static_cast<size_t>(a)] = static_cast<uint8_t>(componentOf[static_cast<size_t>(a)]);
    // Callers get final grid indices here, one entry per doorway, with -1 for a closed one.
    m_doorwayNodes.assign(m_doorways.size(), -1);
    for (size_t d = 0; d < m_doorways.size(); ++d)
        if (doorwayNode[d] >= 0)
            m_doorwayNodes[d] = newIndex[static_cast<size_t>(doorwayNode[d])];
    m_doorwayPrimaries = doorwayPrimary;
    m_primaryCount = primaryCount;
    m_nodeCount = gridCount;
    m_linkCount = static_cast<int>(links.size());
    m_componentCount = components;
    return 1;
    UNGUARD;
}

// Saves the grid image without the component bytes. Returns 0 when there is no name, no successful
// build or a failed write.
int cPathGridBuilder::WriteGridFile(const char* name) const
{
    GUARD("cPathGridBuilder::WriteGridFile");
    if (!name || m_path.empty())
        return 0;
    FILE* out = fopen(name, "wb");
    if (!out)
        return 0;
    int ok = fwrite(m_path.data(), m_path.size(), 1, out) == 1;
    // Buffered bytes may reach the disk only at the close, so a failed close counts as a failed
    // write.
    if (fclose(out) != 0)
        ok = 0;
    return ok;
    UNGUARD;
}
