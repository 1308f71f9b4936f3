// The navigation grid as data: what the builder makes, loading and saving it byte for byte, the
// older layout, scaling, block counts, and grids that must be refused.

#include "world/path/PathGrid.h"

#include "foundation/debug/Memory.h"
#include "foundation/file/MemFile.h"
#include "support/TestSupport.h"
#include "world/path/PathGridBuilder.h"

#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace
{
// Three rooms joined in a row by two corridors, and an isolated room: map units, floor at 0.
//   A [0,600]^2 -- c1 -- B [1200,1800]x[0,600] -- c2 -- C [2400,3000]x[0,600];  D far away.
// Walls are 16 thick; each doorway opening spans its wall and reaches into both floors.
struct Scene
{
    int a, c1, b, c2, c, d;
    int doorAc1, doorc1B, doorBc2, doorc2C;
};

// The order of calls matters: the ids returned for floors become area numbers, and doorways become
// primaries in the order they are added. The tests index both tables on that basis.
Scene Describe(cPathGridBuilder& builder)
{
    Scene s;
    s.a = builder.AddFloor(0, 0, 600, 600, 0);
    s.c1 = builder.AddFloor(616, 240, 1184, 360, 0);
    s.b = builder.AddFloor(1200, 0, 1800, 600, 0);
    s.c2 = builder.AddFloor(1816, 240, 2384, 360, 0);
    s.c = builder.AddFloor(2400, 0, 3000, 600, 0);
    s.d = builder.AddFloor(0, 1200, 600, 1800, 0);
    // The opening from x = 585 to 631 takes in the lattice column at 600, which is what gives this
    // doorway a node to stand on.
    s.doorAc1 = builder.AddDoorway(s.a, s.c1, 585, 240, 631, 360);
    s.doorc1B = builder.AddDoorway(s.c1, s.b, 1169, 240, 1215, 360);
    s.doorBc2 = builder.AddDoorway(s.b, s.c2, 1785, 240, 1831, 360);
    s.doorc2C = builder.AddDoorway(s.c2, s.c, 2385, 240, 2431, 360);
    return s;
}

// A stand-in for the level's leaves: two per floor band, split at z = 300; leaf 0 unused.
constexpr int kLeaves = 40;
// Must agree with the leaf count handed to SetLevel: the scene's highest leaf is 22, well below
// kLeaves. It also serves as the reference when the tests check the leaf tables.
int FakeLeaf(const cVector3& p)
{
    // The point (1260, 360) is in band 2 and past the split, so its leaf is 1 + 4 + 1 = 6. Room D
    // starts at z = 1200, which puts it in band 10 and wholly in leaf 22.
    const int band = static_cast<int>(p.x / 600.0f) + (p.z > 900.0f ? 10 : 0);
    return 1 + band * 2 + (p.z > 300.0f ? 1 : 0);
}

// Both out parameters are optional. The chunks are returned by value, so they outlive the local
// builder.
std::vector<uint8_t> BuildScene(Scene* scene = nullptr, std::vector<uint8_t>* extra = nullptr)
{
    cPathGridBuilder builder;
    const Scene s = Describe(builder);
    builder.SetLevel(kLeaves, FakeLeaf);
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
    // returning void.
    EXPECT_EQ(builder.Build(), 1) << builder.GetError();
    if (scene)
        *scene = s;
    if (extra)
        *extra = builder.GetPathExtraChunk();
    return builder.GetPathChunk();
}

// Copies with memcpy because a byte offset need not be aligned for an int. The caller keeps offset
// + 4 within the vector.
void PutInt(std::vector<uint8_t>& bytes, size_t offset, int32_t value)
{
    std::memcpy(&bytes[offset], &value, 4);
}
int32_t GetInt(const std::vector<uint8_t>& bytes, size_t offset)
{
    int32_t v;
    std::memcpy(&v, &bytes[offset], 4);
    return v;
}

// Offsets of the tables of a grid payload.
struct Layout
{
    size_t nodes, linkCount, links, areaCount, areaFirst, areaPrimaryCount, primaryCount, primaries,
        areaEntryCount, areaEntries, primaryEntryCount, primaryEntries, leafCount, leafFirst,
        leafNodeCount, end;
};

// Walks the payload front to back, since each table starts where the one before it ends and that
// depends on its count. Call it on an intact payload with leaf tables, before any count is
// overwritten.
Layout Map(const std::vector<uint8_t>& g)
{
    Layout l;
    // The node count follows the 12 bytes of version text. For the scene's 347 nodes the link
    // count sits at 16 + 36 * 347 = 12508.
    const int n = GetInt(g, 12);
    l.nodes = 16;
    l.linkCount = l.nodes + 36 * static_cast<size_t>(n);
    l.links = l.linkCount + 4;
    l.areaCount = l.links + 4 * static_cast<size_t>(GetInt(g, l.linkCount));
    const size_t areas = static_cast<size_t>(GetInt(g, l.areaCount));
    l.areaFirst = l.areaCount + 4;
    // Areas are stored as two parallel arrays, all first entries and then all primary counts, so
    // the fields of one area are 4 * areas bytes apart. The leaf tables are laid out the same way.
    l.areaPrimaryCount = l.areaFirst + 4 * areas;
    l.primaryCount = l.areaPrimaryCount + 4 * areas;
    l.primaries = l.primaryCount + 4;
    // A primary takes 12 bytes, its grid node first.
    l.areaEntryCount = l.primaries + 12 * static_cast<size_t>(GetInt(g, l.primaryCount));
    l.areaEntries = l.areaEntryCount + 4;
    l.primaryEntryCount = l.areaEntries + 4 * static_cast<size_t>(GetInt(g, l.areaEntryCount));
    l.primaryEntries = l.primaryEntryCount + 4;
    l.leafCount = l.primaryEntries + 4 * static_cast<size_t>(GetInt(g, l.primaryEntryCount));
    const size_t leaves = static_cast<size_t>(GetInt(g, l.leafCount));
    l.leafFirst = l.leafCount + 4;
    l.leafNodeCount = l.leafFirst + 4 * leaves;
    l.end = l.leafNodeCount + 4 * leaves;
    return l;
}
} // namespace

TEST(PathGridBuilder, SceneHasTheShapeTheSearchNeeds)
{
    Scene s;
    std::vector<uint8_t> extra;
    const std::vector<uint8_t> bytes = BuildScene(&s, &extra);
    cPathGrid grid;
    ASSERT_EQ(grid.LoadFromMemory(bytes.data(), bytes.size()), 1);
    ASSERT_EQ(grid.LoadExtraFromMemory(extra.data(), extra.size()), 1);
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), 12), "Version 1.11");
    // The walk ends exactly at the last byte, so no table is missing and nothing trails behind.
    EXPECT_EQ(Map(bytes).end, bytes.size());

    const int n = grid.GetNodeCount();
    // A room gives 9 by 9 points, 60 to 540 on each axis, because its edges are left out. A
    // corridor gives one row of nine, such as x = 660 to 1140 at z = 300. The doorway nodes at x =
    // 600, 1200, 1800 and 2400 fall to the rooms, hence 82, 83 and 82. With the sentinel the sum
    // is 347.
    EXPECT_EQ(n, 1 + 82 + 9 + 83 + 9 + 82 + 81);
    // Node 0: a sentinel in no leaf, without links.
    EXPECT_EQ(grid.GetNode(0).m_linkCount, 0);
    for (int leaf = 0; leaf < grid.GetLeafCount(); ++leaf)
        if (grid.GetLeafNodeCount(leaf) > 0)
        {
            EXPECT_GE(grid.GetLeafFirstNode(leaf), 1);
        }

    // Lattice, floor height, sorted by leaf with tables matching.
    ASSERT_EQ(grid.GetLeafCount(), kLeaves);
    // A node has one leaf, so it can satisfy the check below in one range only. A total of n - 1
    // then means the ranges split nodes 1 to n - 1 without gap or overlap.
    int covered = 0;
    for (int leaf = 0; leaf < kLeaves; ++leaf)
    {
        const int first = grid.GetLeafFirstNode(leaf), count = grid.GetLeafNodeCount(leaf);
        covered += count;
        for (int i = first; i < first + count; ++i)
            EXPECT_EQ(FakeLeaf(grid.GetNode(i).m_pos), leaf) << "node " << i;
    }
    EXPECT_EQ(covered, n - 1);
    for (int i = 1; i < n; ++i)
    {
        const tPathNode& node = grid.GetNode(i);
        // The lattice is anchored at the origin in steps of 60, not at the corner of each floor,
        // so nodes of neighbouring floors line up.
        EXPECT_EQ(std::fmod(node.m_pos.x, 60.0f), 0.0f);
        EXPECT_EQ(std::fmod(node.m_pos.z, 60.0f), 0.0f);
        // Nodes stand one unit above their floor, which is at 0 here.
        EXPECT_EQ(node.m_pos.y, 1.0f);
        // Starts at 2 because the sentinel at index 0 has no place in the leaf order.
        if (i > 1)
        {
            EXPECT_LE(FakeLeaf(grid.GetNode(i - 1).m_pos), FakeLeaf(node.m_pos));
        }
    }

    // Links: both ways, 8-neighbours, at most 127, across areas only at doorways.
    std::set<std::pair<int, int>> links;
    // Links are gathered as ordered pairs first, so the reverse of each can be looked up whatever
    // order the nodes come in.
    for (int i = 0; i < n; ++i)
    {
        const tPathNode& node = grid.GetNode(i);
        ASSERT_LE(node.m_linkCount, 8);
        for (int k = 0; k < node.m_linkCount; ++k)
            links.emplace(i, grid.GetLink(node.m_firstLink + k));
    }
    for (const auto& [from, to] : links)
    {
        EXPECT_TRUE(links.count({to, from})) << from << " -> " << to;
        const cVector3& p = grid.GetNode(from).m_pos;
        const cVector3& q = grid.GetNode(to).m_pos;
        // One cell on each axis, so a diagonal step passes and anything longer fails.
        EXPECT_LE(std::fabs(p.x - q.x), 60.0f);
        EXPECT_LE(std::fabs(p.z - q.z), 60.0f);
        // A marked node at either end is enough, since the doorway node belongs to only one of the
        // two areas it joins.
        if (grid.GetNode(from).m_area != grid.GetNode(to).m_area)
        {
            EXPECT_TRUE((grid.GetNode(from).m_flags | grid.GetNode(to).m_flags) &
                        PATHNODE_COMPILER_MARK);
        }
    }

    // Areas and doorways: one area per floor, one primary per doorway touching both of its areas.
    ASSERT_EQ(grid.GetAreaCount(), 6);
    ASSERT_EQ(grid.GetPrimaryCount(), 4);
    // Same order as the AddDoorway calls, with the two floors of each pair as they were passed.
    const int expectedAreas[4][2] = {{s.a, s.c1}, {s.c1, s.b}, {s.b, s.c2}, {s.c2, s.c}};
    for (int p = 0; p < 4; ++p)
    {
        const tPrimaryNode& primary = grid.GetPrimary(p);
        ASSERT_EQ(primary.m_areaEntryCount, 2);
        const int a0 = grid.GetAreaEntry(primary.m_firstAreaEntry),
                  a1 = grid.GetAreaEntry(primary.m_firstAreaEntry + 1);
        EXPECT_EQ(a0, expectedAreas[p][0]);
        EXPECT_EQ(a1, expectedAreas[p][1]);
        // The node may lie on either side of the wall. In this scene the lattice column falls
        // inside the room, so doorway A to c1 has its node in A.
        const int area = grid.GetNode(primary.m_gridNode).m_area;
        EXPECT_TRUE(area == a0 || area == a1);
        EXPECT_TRUE(grid.GetNode(primary.m_gridNode).m_flags & PATHNODE_COMPILER_MARK);
        for (int e = 0; e < 2; ++e)
        {
            // Checks the tables in the other direction: an area named by a primary must list that
            // primary among its own entries.
            const int ar = grid.GetAreaEntry(primary.m_firstAreaEntry + e);
            bool listed = false;
            for (int k = 0; k < grid.GetAreaPrimaryCount(ar); ++k)
                listed = listed || grid.GetPrimaryEntry(grid.GetAreaFirstEntry(ar) + k) == p;
            EXPECT_TRUE(listed);
        }
    }
    for (int area : {s.a, s.c1, s.b, s.c2, s.c})
        EXPECT_GE(grid.GetAreaPrimaryCount(area), 1);
    EXPECT_EQ(grid.GetAreaPrimaryCount(s.d), 0);
    // One byte per area. The five joined areas share component 0 and the isolated room gets 1,
    // which tells a search at once that no route exists.
    const uint8_t* components = grid.GetAreaComponents();
    ASSERT_NE(components, nullptr);
    for (int area : {s.a, s.c1, s.b, s.c2, s.c})
        EXPECT_EQ(components[area], 0);
    EXPECT_EQ(components[s.d], 1);
}

TEST(PathGridBuilder, RefusesDescriptionsThatCannotMakeAGrid)
{
    struct Case
    {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*describe)(cPathGridBuilder&);
        // Only a fragment of the message, looked up with find, so the wording around it may
        // change.
        const char* expect;
    };
    const Case cases[] = {
        {"no floors", [](cPathGridBuilder&) {}, "no floors"},
        {"doorway off the lattice",
         [](cPathGridBuilder& b)
         {
             // The opening spans x = 605 to 645, between the lattice columns 600 and 660, so no
             // node can stand in it.
             const int a = b.AddFloor(0, 0, 600, 600, 0);
             const int c = b.AddFloor(650, 0, 1200, 600, 0);
             b.AddDoorway(a, c, 605, 200, 645, 400);
         },
         "holds no lattice point"},
        {"doorway to itself",
         [](cPathGridBuilder& b)
         {
             const int a = b.AddFloor(0, 0, 600, 600, 0);
             b.AddDoorway(a, a, 0, 0, 10, 10);
         },
         "joins floors"},
        {"floors at two heights",
         [](cPathGridBuilder& b)
         {
             // The opening from 580 to 620 does hold the column x = 600, so the heights 0 and 64
             // are the only reason left to refuse.
             const int a = b.AddFloor(0, 0, 600, 600, 0);
             const int c = b.AddFloor(600, 0, 1200, 600, 64);
             b.AddDoorway(a, c, 580, 0, 620, 600);
         },
         "different heights"},
    };
    for (const Case& c : cases)
    {
        cPathGridBuilder builder;
        c.describe(builder);
        builder.SetLevel(kLeaves, FakeLeaf);
        EXPECT_EQ(builder.Build(), 0) << c.name;
        EXPECT_NE(builder.GetError().find(c.expect), std::string::npos)
            << c.name << ": " << builder.GetError();
        // A failed build leaves no partial chunk that a caller could store by mistake.
        EXPECT_TRUE(builder.GetPathChunk().empty());
    }
    cPathGridBuilder solid;
    solid.AddFloor(0, 0, 600, 600, 0);
    // Every node gets leaf -1 here, an index no leaf table can hold, so the build has to fail
    // instead of writing it.
    solid.SetLevel(kLeaves, [](const cVector3&) { return -1; });
    EXPECT_EQ(solid.Build(), 0);
    EXPECT_NE(solid.GetError().find("lies in leaf -1"), std::string::npos);
}

TEST(PathGridBuilder, LineTestDropsNodesAndLinksAtObstacles)
{
    // A crate standing at x, z in [270, 330]: nothing may pass through it below its top.
    auto blocked = [](const cVector3& p)
    { return p.x >= 270.0f && p.x <= 330.0f && p.z >= 270.0f && p.z <= 330.0f; };
    cPathGridBuilder builder;
    builder.AddFloor(0, 0, 600, 600, 0);
    int upright = 0, level = 0;
    // The callback returns 1 for a clear line and 0 for a blocked one. The builder asks it two
    // kinds of question, told apart by whether the line is vertical.
    builder.SetLevel(kLeaves, FakeLeaf,
                     [&](const cVector3& a, const cVector3& b)
                     {
                         if (a.x == b.x && a.z == b.z)
                         {
                             ++upright; // the node test: from the node up to the link-test height
                             EXPECT_EQ(a.y, 1.0f);
                             EXPECT_EQ(b.y, 50.0f);
                         }
                         else
                         {
                             ++level; // the link test runs 50 above the floor
                             EXPECT_EQ(a.y, 50.0f);
                             EXPECT_EQ(b.y, 50.0f);
                         }
                         // Samples nine points along the line, 7.5 apart on a straight link. The
                         // bounds are inclusive, so the diagonal from (240, 300) to (300, 240) is
                         // dropped too: its middle, (270, 270), touches the crate's corner.
                         for (int s = 0; s <= 8; ++s)
                             if (blocked(cVector3(a.x + (b.x - a.x) * s / 8.0f, 0.0f,
                                                  a.z + (b.z - a.z) * s / 8.0f)))
                                 return 0;
                         return 1;
                     });
    ASSERT_EQ(builder.Build(), 1);
    // The blocked point is tested as well, so the count is 81 although one of these nodes is then
    // dropped.
    EXPECT_EQ(upright, 81); // every lattice point of the floor
    EXPECT_GT(level, 0);
    cPathGrid grid;
    const std::vector<uint8_t>& bytes = builder.GetPathChunk();
    ASSERT_EQ(grid.LoadFromMemory(bytes.data(), bytes.size()), 1);
    // The sentinel plus 81 points, less the one at (300, 300), the only lattice point inside the
    // crate.
    EXPECT_EQ(grid.GetNodeCount(), 1 + 81 - 1);
    for (int i = 1; i < grid.GetNodeCount(); ++i)
    {
        const tPathNode& node = grid.GetNode(i);
        EXPECT_FALSE(blocked(node.m_pos));
        for (int k = 0; k < node.m_linkCount; ++k)
        {
            // The midpoint is enough to catch a link cutting the crate, as a link spans at most
            // one cell and its ends are checked by the node test above.
            const cVector3& q = grid.GetNode(grid.GetLink(node.m_firstLink + k)).m_pos;
            EXPECT_FALSE(
                blocked(cVector3(0.5f * (node.m_pos.x + q.x), 0.0f, 0.5f * (node.m_pos.z + q.z))));
        }
    }
}

TEST(PathGridBuilder, TouchingFloorsGetDoorwaysAndClosedOnesNoPrimary)
{
    // Rooms and corridors that touch, as the level builder lays them out: room [0,512]^2, a
    // corridor [512,768] x [192,320], a second room from 768, and a room off on its own.
    cPathGridBuilder builder;
    const int a = builder.AddFloor(0, 0, 512, 512, 0);
    const int c = builder.AddFloor(512, 192, 768, 320, 0);
    const int b = builder.AddFloor(768, 0, 1280, 512, 0);
    const int d = builder.AddFloor(0, 1024, 512, 1536, 0);
    // Two shared edges, x = 512 and x = 768. The fourth floor touches nothing and adds none.
    EXPECT_EQ(builder.AddTouchingDoorways(), 2);
    // A pane closes the doorway at x = 768.
    builder.SetLevel(kLeaves, FakeLeaf,
                     [](const cVector3& p, const cVector3& q)
                     { return ((p.x - 768.0f) * (q.x - 768.0f) < 0.0f) ? 0 : 1; });
    // The pane separates the columns 720 and 780: (720 - 768) * (780 - 768) is negative, so that
    // line is blocked. A vertical line gives a square, which is never negative, so the nodes
    // themselves survive.
    ASSERT_EQ(builder.Build(), 1) << builder.GetError();
    // A closed doorway is no build error. It keeps its index and reports node -1, while only the
    // open one becomes a primary.
    EXPECT_EQ(builder.GetPrimaryCount(), 1);
    EXPECT_GE(builder.GetDoorwayNode(0), 1);
    EXPECT_EQ(builder.GetDoorwayNode(1), -1);
    EXPECT_EQ(builder.GetAreaComponent(a), builder.GetAreaComponent(c));
    EXPECT_NE(builder.GetAreaComponent(b), builder.GetAreaComponent(a));
    EXPECT_NE(builder.GetAreaComponent(d), builder.GetAreaComponent(a));
    EXPECT_NE(builder.GetAreaComponent(d), builder.GetAreaComponent(b));
    // First room with corridor, second room, isolated room: closing the pane cuts the second room
    // off.
    EXPECT_EQ(builder.GetComponentCount(), 3);

    cPathGrid grid;
    const std::vector<uint8_t>& bytes = builder.GetPathChunk();
    ASSERT_EQ(grid.LoadFromMemory(bytes.data(), bytes.size()), 1);
    const tPathNode& door = grid.GetNode(builder.GetDoorwayNode(0));
    // The doorway node is linked into both areas it joins.
    std::set<int> areas;
    for (int k = 0; k < door.m_linkCount; ++k)
        areas.insert(grid.GetNode(grid.GetLink(door.m_firstLink + k)).m_area);
    EXPECT_TRUE(areas.count(a));
    EXPECT_TRUE(areas.count(c));
    EXPECT_EQ(grid.GetAreaPrimaryCount(b), 0);
}

TEST(PathGrid, SavesBackTheBytesItLoaded)
{
    std::vector<uint8_t> extra;
    const std::vector<uint8_t> bytes = BuildScene(nullptr, &extra);
    cPathGrid grid;
    ASSERT_EQ(grid.LoadFromMemory(bytes.data(), bytes.size()), 1);
    std::vector<uint8_t> saved;
    ASSERT_EQ(grid.SaveToMemory(saved), 1);
    EXPECT_EQ(saved, bytes);
    // Saving components that were never read succeeds with no bytes, so callers must look at the
    // size and not only at the result.
    std::vector<uint8_t> savedExtra;
    EXPECT_EQ(grid.SaveExtraToMemory(savedExtra), 1);
    EXPECT_TRUE(savedExtra.empty()); // no PATHEXTRA read yet
    ASSERT_EQ(grid.LoadExtraFromMemory(extra.data(), extra.size()), 1);
    ASSERT_EQ(grid.SaveExtraToMemory(savedExtra), 1);
    EXPECT_EQ(savedExtra, extra);

    // The standalone file: same bytes through stdio.
    zrtest::TempDir dir;
    const std::string file = dir.File("grid.pth");
    ASSERT_EQ(grid.Save(file.c_str()), 1);
    // A fresh object, so the bytes compared below can only have come from the file.
    cPathGrid again;
    ASSERT_EQ(again.Load(file.c_str()), 1);
    // Emptied because it still holds the expected bytes from the first save, which would let a
    // save that did nothing pass.
    saved.clear();
    again.SaveToMemory(saved);
    EXPECT_EQ(saved, bytes);
    EXPECT_EQ(again.Load(dir.File("missing.pth").c_str()), 0);
}

TEST(PathGrid, LoadsFromAFileObjectAtItsPosition)
{
    // As the level loader hands it over: a file positioned at the chunk, other bytes around.
    std::vector<uint8_t> extra;
    const std::vector<uint8_t> grid = BuildScene(nullptr, &extra);
    // The filler is not a valid version text, so a loader starting at byte 0 instead of the
    // current position would be refused.
    std::vector<uint8_t> bytes(40, 0xAB);
    bytes.insert(bytes.end(), grid.begin(), grid.end());
    bytes.insert(bytes.end(), extra.begin(), extra.end());
    void* block = SMALLOC(bytes.size());
    std::memcpy(block, bytes.data(), bytes.size());
    cMemFile file;
    ASSERT_EQ(file.Open(block, static_cast<int>(bytes.size())), 1);
    ASSERT_EQ(file.Seek(40, 0), 0);
    cPathGrid loaded;
    ASSERT_EQ(loaded.Load(&file), 1);
    // The grid load must stop exactly at its last byte, because LoadExtra reads on from there
    // without a seek of its own.
    EXPECT_EQ(file.GetPos(), static_cast<int>(40 + grid.size()));
    ASSERT_EQ(loaded.LoadExtra(&file), 1);
    std::vector<uint8_t> saved, savedExtra;
    loaded.SaveToMemory(saved);
    loaded.SaveExtraToMemory(savedExtra);
    EXPECT_EQ(saved, grid);
    EXPECT_EQ(savedExtra, extra);
    // Past the end: nothing left for the components.
    EXPECT_EQ(loaded.LoadExtra(&file), 0);
    // The cast picks the overload taking a file object; a bare nullptr would be ambiguous with the
    // one taking a path.
    cPathGrid none;
    EXPECT_EQ(none.Load(static_cast<cFile*>(nullptr)), 0);
}

TEST(PathGrid, EmptyGridLoadsAndSavesAsCountZero)
{
    // The version text and a zero count make up the whole payload of 16 bytes; no link, area or
    // leaf tables follow.
    std::vector<uint8_t> bytes(kPathGridVersion, kPathGridVersion + 12);
    bytes.resize(16, 0);
    cPathGrid grid;
    ASSERT_EQ(grid.LoadFromMemory(bytes.data(), bytes.size()), 1);
    // A loaded grid without nodes reports 0, which differs from the -1 of a grid that holds
    // nothing.
    EXPECT_EQ(grid.GetNodeCount(), 0);
    std::vector<uint8_t> saved;
    EXPECT_EQ(grid.SaveToMemory(saved), 1);
    EXPECT_EQ(saved, bytes);
    grid.Reset();
    saved.clear();
    EXPECT_EQ(grid.SaveToMemory(saved), 0);        // emptied by Reset: nothing to save
    EXPECT_EQ(grid.LoadExtraFromMemory("", 0), 1); // no areas: nothing to read
}

TEST(PathGrid, RefusesCorruptGridsWithoutHarm)
{
    const std::vector<uint8_t> good = BuildScene();
    const Layout l = Map(good);
    const int n = GetInt(good, 12);
    struct Case
    {
        const char* name;
        size_t offset;
        int32_t value;
    };
    // Each case changes one integer in a good payload, so a refusal can be put down to that field.
    // Most values are the first one out of range: targets run from 0 to n - 1, areas from 0 to 5
    // and primaries from 0 to 3, so n, 6 and 4 must fail. The huge counts check that a size
    // computed from them cannot wrap round and pass.
    const Case cases[] = {
        {"node count beyond the bytes", 12, n + 1},
        {"huge node count", 12, 0x7fffffff},
        {"link target beyond the nodes", l.links + 4 * 5, n},
        {"negative link target", l.links, -1},
        {"link count beyond the bytes", l.linkCount, 0x40000000},
        {"first link beyond the links", l.nodes + 36 * 3 + 16, GetInt(good, l.linkCount)},
        {"negative first link", l.nodes + 36 * 3 + 16, -4},
        {"area beyond the areas", l.nodes + 36 * 2 + 20, 6},
        {"area first entry beyond", l.areaFirst + 4, 1000},
        {"area primary count negative", l.areaPrimaryCount, -2},
        {"primary at no node", l.primaries, n},
        {"primary area entries beyond", l.primaries + 8, 1000},
        {"area entry beyond the areas", l.areaEntries, 6},
        {"primary entry beyond the primaries", l.primaryEntries, 4},
        {"two primaries on one node", l.primaries + 12, GetInt(good, l.primaries)},
        {"leaf count beyond the bytes", l.leafCount, 1000},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bad = good;
        PutInt(bad, c.offset, c.value);
        cPathGrid grid;
        EXPECT_EQ(grid.LoadFromMemory(bad.data(), bad.size()), 0) << c.name;
        // A refused load must leave the object as if nothing had been loaded, with no tables from
        // the part already read.
        EXPECT_EQ(grid.GetNodeCount(), -1) << c.name;
    }
    {
        std::vector<uint8_t> bad = good;
        // Index 8 is the digit after the space, so only the major number changes.
        bad[8] = '2'; // "Version 2.11"
        cPathGrid grid;
        EXPECT_EQ(grid.LoadFromMemory(bad.data(), bad.size()), 0);
    }
    {
        std::vector<uint8_t> bad = good;
        // The link count is a single signed byte at offset 12 of the node, so it is set directly;
        // PutInt would overwrite the three bytes after it.
        bad[l.nodes + 36 * 4 + 12] = 0x80; // link count -128
        cPathGrid grid;
        EXPECT_EQ(grid.LoadFromMemory(bad.data(), bad.size()), 0);
    }
    {
        std::vector<uint8_t> bad = good;
        // A NaN fails every ordered comparison, so a check written as "below the minimum or above
        // the maximum" would let it through.
        const float nan = std::nanf("");
        std::memcpy(&bad[l.nodes + 36 * 7], &nan, 4);
        cPathGrid grid;
        EXPECT_EQ(grid.LoadFromMemory(bad.data(), bad.size()), 0);
    }
    // Every truncation is refused.
    for (size_t size = 0; size < good.size(); size += (size < 64 ? 1 : 37))
    {
        cPathGrid grid;
        EXPECT_EQ(grid.LoadFromMemory(good.data(), size), 0) << size;
    }
    // The components must be there whole.
    cPathGrid grid;
    ASSERT_EQ(grid.LoadFromMemory(good.data(), good.size()), 1);
    // One byte short of the six areas, and a short read must leave no component table at all.
    const uint8_t five[5] = {0, 0, 0, 0, 0};
    EXPECT_EQ(grid.LoadExtraFromMemory(five, 5), 0);
    EXPECT_EQ(grid.GetAreaComponents(), nullptr);
}

TEST(PathGrid, LeafRangesOutsideTheNodesAreEmptied)
{
    // Unlike the errors above, a bad leaf range does not refuse the grid: the load succeeds and
    // the range is emptied or moved.
    std::vector<uint8_t> bytes = BuildScene();
    const Layout l = Map(bytes);
    const int n = GetInt(bytes, 12);
    // Leaf 1 runs past the nodes, leaf 2 starts past them, leaf 3 has a negative count.
    PutInt(bytes, l.leafNodeCount + 4 * 1, n);
    // With a start past the end the range has no valid node, so its start is reset to 0 as well.
    PutInt(bytes, l.leafFirst + 4 * 2, n + 5);
    PutInt(bytes, l.leafNodeCount + 4 * 3, -3);
    // Leaf 6 starts before node 0 and would end inside the nodes; moved to node 0 it runs past.
    PutInt(bytes, l.leafFirst + 4 * 6, -5);
    // Taken as it stands the range ends at -5 + n + 2 = n - 3, which looks valid. Only after the
    // start is moved to 0 does the end, n + 2, exceed the nodes, so the end has to be checked
    // after the move.
    PutInt(bytes, l.leafNodeCount + 4 * 6, n + 2);
    // Leaf 7 starts before node 0 and still fits once moved there.
    PutInt(bytes, l.leafFirst + 4 * 7, -5);
    // Once moved the range covers nodes 0 to 3, and the count of 4 is kept rather than shortened
    // by the five skipped places.
    PutInt(bytes, l.leafNodeCount + 4 * 7, 4);
    cPathGrid grid;
    ASSERT_EQ(grid.LoadFromMemory(bytes.data(), bytes.size()), 1);
    EXPECT_EQ(grid.GetLeafNodeCount(1), 0);
    EXPECT_EQ(grid.GetLeafFirstNode(1), 0);
    EXPECT_EQ(grid.GetLeafFirstNode(2), 0);
    EXPECT_EQ(grid.GetLeafNodeCount(3), 0);
    EXPECT_EQ(grid.GetLeafFirstNode(6), 0);
    EXPECT_EQ(grid.GetLeafNodeCount(6), 0);
    EXPECT_EQ(grid.GetLeafFirstNode(7), 0);
    EXPECT_EQ(grid.GetLeafNodeCount(7), 4);
    EXPECT_GT(grid.GetLeafNodeCount(5), 0); // untouched leaves keep their nodes
}

TEST(PathGrid, RunTimeFlagsOfTheFileAreCleared)
{
    std::vector<uint8_t> bytes = BuildScene();
    const uint16_t flags =
        PATHNODE_OPEN | PATHNODE_CLOSED | PATHNODE_BLOCKED | PATHNODE_COMPILER_MARK;
    // Flags are two bytes at offset 32 of the node, so node 5 has them at 16 + 180 + 32 = 228.
    std::memcpy(&bytes[16 + 36 * 5 + 32], &flags, 2);
    cPathGrid grid;
    ASSERT_EQ(grid.LoadFromMemory(bytes.data(), bytes.size()), 1);
    // Only the builder's mark survives. A blocked flag from the file would have no block count
    // behind it to clear it again.
    EXPECT_EQ(grid.GetNode(5).m_flags, PATHNODE_COMPILER_MARK);
}

TEST(PathGrid, ScaleMultipliesPositionsAndCell)
{
    const std::vector<uint8_t> bytes = BuildScene();
    cPathGrid grid;
    // The cell size is there before anything is loaded.
    EXPECT_EQ(grid.GetCellSize(), 60.0f);
    EXPECT_EQ(grid.GetHalfCell(), 30.0f);
    ASSERT_EQ(grid.LoadFromMemory(bytes.data(), bytes.size()), 1);
    // A copy, since Scale changes the node in place.
    const cVector3 before = grid.GetNode(10).m_pos;
    grid.Scale(0.01f);
    // Compared with a tolerance because 0.01 has no exact binary form.
    EXPECT_FLOAT_EQ(grid.GetCellSize(), 0.6f);
    EXPECT_FLOAT_EQ(grid.GetHalfCell(), 0.3f);
    EXPECT_FLOAT_EQ(grid.GetNode(10).m_pos.x, before.x * 0.01f);
    EXPECT_FLOAT_EQ(grid.GetNode(10).m_pos.y, before.y * 0.01f);
    EXPECT_FLOAT_EQ(grid.GetNode(10).m_pos.z, before.z * 0.01f);
}

TEST(PathGrid, BlockCountsFollowEveryBlocker)
{
    const std::vector<uint8_t> bytes = BuildScene();
    cPathGrid grid;
    ASSERT_EQ(grid.LoadFromMemory(bytes.data(), bytes.size()), 1);
    // Node 8 is in both lists, so it is held by two blockers and must stay blocked until both let
    // go.
    const int32_t first[] = {7, 8, 9};
    const int32_t second[] = {8, 100000, -3}; // out-of-range entries are passed over
    grid.BlockNodes(first, 3);
    grid.BlockNodes(second, 3);
    EXPECT_EQ(grid.GetBlockCount(8), 2);
    EXPECT_TRUE(grid.GetNode(8).m_flags & PATHNODE_BLOCKED);
    // Node 7 had one blocker and is free again, while node 8 drops from 2 to 1 and keeps its flag.
    grid.UnBlockNodes(first, 3);
    EXPECT_EQ(grid.GetBlockCount(7), 0);
    EXPECT_FALSE(grid.GetNode(7).m_flags & PATHNODE_BLOCKED);
    EXPECT_EQ(grid.GetBlockCount(8), 1);
    EXPECT_TRUE(grid.GetNode(8).m_flags & PATHNODE_BLOCKED);
    // The same list is used to release as to block, so its out-of-range entries must be passed
    // over here too.
    grid.UnBlockNodes(second, 3);
    EXPECT_EQ(grid.GetBlockCount(8), 0);
    EXPECT_FALSE(grid.GetNode(8).m_flags & PATHNODE_BLOCKED);
    grid.UnBlockNod(8); // never below 0
    EXPECT_EQ(grid.GetBlockCount(8), 0);
    // Blocked twice so that UnBlockAll has to reset the count to 0 instead of lowering it by one.
    grid.BlockNod(20);
    grid.BlockNod(20);
    grid.UnBlockAll();
    EXPECT_EQ(grid.GetBlockCount(20), 0);
    EXPECT_FALSE(grid.GetNode(20).m_flags & PATHNODE_BLOCKED);
}

TEST(PathGrid, ConvertsTheOlderLayout)
{
    const std::vector<uint8_t> current = BuildScene();
    cPathGrid grid;
    ASSERT_EQ(grid.LoadFromMemory(current.data(), current.size()), 1);
    // Write the same grid in the older layout: no version text, 40-byte nodes, no leaf tables.
    const Layout l = Map(current);
    std::vector<uint8_t> old;
    auto put = [&](const void* p, size_t size)
    {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        old.insert(old.end(), b, b + size);
    };
    const int32_t n = grid.GetNodeCount();
    put(&n, 4);
    for (int i = 0; i < n; ++i)
    {
        const tPathNode& node = grid.GetNode(i);
        // Zeroed first, so the bytes of the older record that have no counterpart here are
        // defined.
        uint8_t record[40] = {};
        std::memcpy(record, &node.m_pos, 12);
        record[12] = static_cast<uint8_t>(node.m_linkCount);
        // The older record is packed: this four-byte field starts at offset 14, so it can only be
        // reached by copying bytes.
        std::memcpy(record + 14, &node.m_firstLink, 4);
        std::memcpy(record + 18, &node.m_area, 2);
        std::memcpy(record + 38, &node.m_flags, 2);
        put(record, 40);
    }
    // From the link count up to the leaf count both layouts agree, so these tables are copied
    // unchanged.
    put(&current[l.linkCount], l.leafCount - l.linkCount);
    zrtest::TempDir dir;
    const std::string file = dir.File("old.pth");
    FILE* f = fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(old.data(), old.size(), 1, f);
    fclose(f);

    cPathGrid converter;
    // Rewrites the file in place; the same path is loaded as a current grid just below.
    ASSERT_EQ(converter.Convert(file.c_str()), 1);
    cPathGrid converted;
    ASSERT_EQ(converted.Load(file.c_str()), 1);
    // The older layout has no leaf tables, and -1 marks them as absent, where 0 would mean a level
    // with no leaves.
    EXPECT_EQ(converted.GetLeafCount(), -1);
    std::vector<uint8_t> saved;
    converted.SaveToMemory(saved);
    // Everything but the leaf tables is the grid we started from.
    ASSERT_EQ(saved.size(), l.leafCount + 4);
    EXPECT_TRUE(
        std::equal(saved.begin(), saved.begin() + static_cast<long>(l.leafCount), current.begin()));
    EXPECT_EQ(GetInt(saved, l.leafCount), -1);

    // A truncated old file is refused and left as it was.
    const std::string cut = dir.File("cut.pth");
    // Half the bytes keep the node count intact but cut the data it promises.
    f = fopen(cut.c_str(), "wb");
    fwrite(old.data(), old.size() / 2, 1, f);
    fclose(f);
    EXPECT_EQ(converter.Convert(cut.c_str()), 0);
    // The size is unchanged, so the converter must have checked the input before opening the file
    // for writing.
    EXPECT_EQ(zrtest::ReadFileText(cut).size(), old.size() / 2);
}
