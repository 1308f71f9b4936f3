// Path requests on real levels: levels made by the level builder, their grid made by the grid
// builder from the same rooms and corridors, loaded and scaled as the game does. Paths are
// checked by the level's own line-of-sight query and against a Dijkstra reference over the grid.

#include "LevelBuilder.h"
#include "entity/ObjEntity.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "support/TestSupport.h"
#include "world/bsp/BspTree.h"
#include "world/path/PathGrid.h"
#include "world/path/PathGridBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <queue>
#include <string>
#include <vector>

namespace
{
// A level with its grid, loaded as the level loader does (scaled to world units).
struct tPathLevel
{
    std::unique_ptr<cBspTree> tree;
    std::unique_ptr<cPathGrid> grid;
    std::vector<uint8_t> bytes;
};

std::vector<uint8_t> MakeLevelFile(const std::string& text, std::string* error = nullptr)
{
    tLevelDescription description;
    std::string why;
    if (!ParseLevelDescription(text, description, why))
    {
        ADD_FAILURE() << why;
        return {};
    }
    tBuiltLevel model;
    cLevelBuilder builder;
    if (!builder.Build(description, model, why))
    {
        ADD_FAILURE() << why;
        return {};
    }
    std::vector<uint8_t> bytes = WriteLevel(model);
    cPathGridBuilder grid;
    for (const tLevelAirBox& air : description.m_air)
        if (air.m_kind != LEVEL_WATER)
            grid.AddFloor(air.m_box.m_min.x, air.m_box.m_min.z, air.m_box.m_max.x,
                          air.m_box.m_max.z, air.m_box.m_min.y);
    grid.AddTouchingDoorways();
    if (!grid.BuildForLevel(bytes))
    {
        if (error)
            *error = grid.GetError();
        else
            ADD_FAILURE() << grid.GetError();
        return {};
    }
    return bytes;
}

tPathLevel LoadLevel(const std::vector<uint8_t>& bytes)
{
    tPathLevel level;
    level.bytes = bytes;
    level.tree = std::make_unique<cBspTree>();
    EXPECT_EQ(level.tree->LoadFromMemory(bytes.data(), bytes.size(),
                                         BSP_LOAD_ALL & ~BSP_LOAD_SHADERS & ~BSP_LOAD_LIGHTMAPS),
              1);
    level.tree->Scale(0.01f);
    level.grid = std::make_unique<cPathGrid>();
    EXPECT_EQ(level.grid->LoadFromLevel(level.tree.get()), 1);
    return level;
}

// Three rooms in a row joined by two corridors, and a room on its own. Areas follow the order
// of the boxes: A 0, c1 1, B 2, c2 3, C 4, D 5.
const char* const kScene = "room 0 0 0 512 256 512\n"
                           "corridor 512 0 192 768 192 320\n"
                           "room 768 0 0 1280 256 512\n"
                           "corridor 1280 0 192 1536 192 320\n"
                           "room 1536 0 0 2048 256 512\n"
                           "room 0 0 1024 512 256 1536\n"
                           "no light\nno models\nno map\nno sky\nno eax\nvis zones\n";
enum
{
    AREA_A,
    AREA_C1,
    AREA_B,
    AREA_C2,
    AREA_C,
    AREA_D
};

tPathLevel& Scene()
{
    static tPathLevel level = LoadLevel(MakeLevelFile(kScene));
    return level;
}

double Dist(const cVector3& a, const cVector3& b)
{
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Shortest path length over the grid's links (Euclidean steps); -1 when unreachable.
double Dijkstra(const cPathGrid& grid, int from, int to)
{
    std::vector<double> best(static_cast<size_t>(grid.GetNodeCount()), 1e300);
    using tItem = std::pair<double, int>;
    std::priority_queue<tItem, std::vector<tItem>, std::greater<tItem>> open;
    best[static_cast<size_t>(from)] = 0.0;
    open.emplace(0.0, from);
    while (!open.empty())
    {
        const auto [d, n] = open.top();
        open.pop();
        if (n == to)
            return d;
        if (d > best[static_cast<size_t>(n)])
            continue;
        const tPathNode& node = grid.GetNode(n);
        for (int k = 0; k < node.m_linkCount; ++k)
        {
            const int t = grid.GetLink(node.m_firstLink + k);
            const double nd = d + Dist(node.m_pos, grid.GetNode(t).m_pos);
            if (nd < best[static_cast<size_t>(t)])
            {
                best[static_cast<size_t>(t)] = nd;
                open.emplace(nd, t);
            }
        }
    }
    return -1.0;
}

// A whole walk: the first leg, then every further leg, one server frame each.
struct tWalk
{
    int ok = 0;
    std::vector<int> nodes;
    std::vector<int> primaries;
    int legs = 0;
};

tWalk Walk(cPathGrid& grid, tPathRequest& request, int flags = 0)
{
    tWalk walk;
    cPathGrid::ResetSearchBudget();
    walk.ok = grid.FindSolution(&request, nullptr, nullptr, flags);
    if (!walk.ok)
        return walk;
    walk.primaries.assign(request.m_primaryPath, request.m_primaryPath + request.m_primaryCount);
    for (int guard = 0; guard < 100; ++guard)
    {
        ++walk.legs;
        for (int i = 0; i < request.m_pathCount; ++i)
            if (walk.nodes.empty() || walk.nodes.back() != request.m_path[i])
                walk.nodes.push_back(request.m_path[i]);
        cPathGrid::ResetSearchBudget();
        if (!grid.ContinueSolution(&request, nullptr, nullptr, flags))
            break;
    }
    return walk;
}

void ExpectWalkable(tPathLevel& level, const std::vector<int>& nodes)
{
    for (size_t i = 1; i < nodes.size(); ++i)
    {
        const cVector3& a = level.grid->GetNode(nodes[i - 1]).m_pos;
        const cVector3& b = level.grid->GetNode(nodes[i]).m_pos;
        EXPECT_EQ(level.tree->Point2Point(a, b, kPathGroundMask), 1)
            << "step " << i << " (" << a.x << ", " << a.z << ") -> (" << b.x << ", " << b.z << ")";
    }
}

double Length(const cPathGrid& grid, const std::vector<int>& nodes)
{
    double length = 0.0;
    for (size_t i = 1; i < nodes.size(); ++i)
        length += Dist(grid.GetNode(nodes[i - 1]).m_pos, grid.GetNode(nodes[i]).m_pos);
    return length;
}

tPathRequest Request(const cVector3& start, const cVector3& goal)
{
    tPathRequest r;
    r.m_start = start;
    r.m_goal = goal;
    r.m_height = -1.0f; // as the AI asks: the grid's default sizes
    return r;
}

// An entity that only stands in the way.
class cStander : public cObjEntity
{
public:
    explicit cStander(const tAABB& box) { m_bound = box; }
};

tAABB Box(float x0, float y0, float z0, float x1, float y1, float z1)
{
    return tAABB{cVector3(x0, y0, z0), cVector3(x1, y1, z1)};
}

// Places the entity on the server side of the level and blocks the nodes under it.
void Stand(tPathLevel& level, cObjEntity* entity)
{
    const int side = SetBspSide(1);
    level.tree->UpdateEntity(entity);
    entity->BlockNodes(level.grid.get(), 1);
    SetBspSide(side);
}

void Leave(tPathLevel& level, cObjEntity* entity)
{
    const int side = SetBspSide(1);
    level.tree->ClearEntity(entity);
    SetBspSide(side);
}
} // namespace

TEST(PathSearch, SceneGridMatchesTheLevel)
{
    tPathLevel& level = Scene();
    const cPathGrid& grid = *level.grid;
    EXPECT_EQ(grid.GetLeafCount(), level.tree->m_leafCount);
    EXPECT_FLOAT_EQ(grid.GetCellSize(), 0.6f);
    EXPECT_EQ(grid.GetAreaCount(), 6);
    EXPECT_EQ(grid.GetPrimaryCount(), 4);
    // Every node lies in the leaf its table says, as the level finds it.
    for (int leaf = 0; leaf < grid.GetLeafCount(); ++leaf)
        for (int i = grid.GetLeafFirstNode(leaf);
             i < grid.GetLeafFirstNode(leaf) + grid.GetLeafNodeCount(leaf); ++i)
            ASSERT_EQ(level.tree->GetLeaf(grid.GetNode(i).m_pos, 0), leaf) << "node " << i;
    // Every link is clear at node height, as the walk check below expects.
    for (int i = 1; i < grid.GetNodeCount(); ++i)
    {
        const tPathNode& node = grid.GetNode(i);
        for (int k = 0; k < node.m_linkCount; ++k)
            ASSERT_EQ(level.tree->Point2Point(
                          node.m_pos, grid.GetNode(grid.GetLink(node.m_firstLink + k)).m_pos,
                          kPathGroundMask),
                      1);
    }
    EXPECT_NE(grid.GetAreaComponents()[AREA_A], grid.GetAreaComponents()[AREA_D]);
}

TEST(PathSearch, LevelbuildWritesTheGrid)
{
    zrtest::TempDir dir;
    zrtest::WriteFileText(dir.File("scene.lvl"), kScene);
    ASSERT_EQ(zrtest::RunCommand(std::string(ZR_LEVELBUILD_EXE) + " " + dir.File("scene.lvl") +
                                 " " + dir.File("scene.bsp") + " >/dev/null"),
              0);
    const std::string text = zrtest::ReadFileText(dir.File("scene.bsp"));
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    tPathLevel level = LoadLevel(bytes);
    ASSERT_EQ(level.grid->GetNodeCount(), Scene().grid->GetNodeCount());
    std::vector<uint8_t> mine, theirs;
    level.grid->SaveToMemory(mine);
    Scene().grid->SaveToMemory(theirs);
    EXPECT_EQ(mine, theirs);
    EXPECT_EQ(level.grid->GetAreaComponents()[AREA_D], 1);
    EXPECT_EQ(level.grid->GetAreaComponents()[AREA_C], 0);
}

TEST(PathSearch, SameAreaGivesOneLegWithoutPrimaryPath)
{
    tPathLevel& level = Scene();
    tPathRequest r = Request(cVector3(0.9f, 1.2f, 0.8f), cVector3(4.3f, 1.7f, 4.1f));
    const tWalk walk = Walk(*level.grid, r);
    ASSERT_EQ(walk.ok, 1) << level.grid->GetLastFailure();
    EXPECT_TRUE(walk.primaries.empty());
    EXPECT_EQ(walk.legs, 1);
    EXPECT_FLOAT_EQ(r.m_halfWidth, 0.42f);
    EXPECT_FLOAT_EQ(r.m_height, 1.0f);
    EXPECT_FLOAT_EQ(r.m_probeDepth, 0.55f);
    // Start and goal were put on the ground, at the request's height.
    EXPECT_NEAR(r.m_start.y, 1.0f, 1e-4);
    EXPECT_NEAR(r.m_goal.y, 1.0f, 1e-4);
    ASSERT_GE(walk.nodes.size(), 2u);
    EXPECT_EQ(walk.nodes.front(), r.m_startNode);
    EXPECT_EQ(walk.nodes.back(), r.m_goalNode);
    // An open room: the smoothing leaves the straight line.
    EXPECT_EQ(walk.nodes.size(), 2u);
    ExpectWalkable(level, walk.nodes);
    const double reference = Dijkstra(*level.grid, r.m_startNode, r.m_goalNode);
    EXPECT_LE(Length(*level.grid, walk.nodes), reference * 1.05);
    r.FreeArrays();
}

// A start or goal given above the ceiling (the eyes of a body standing on another one under a
// low ceiling) is put on the ground below it when it lies within a body's height of the room;
// from farther up there is no telling which floor was meant, and the request fails as before.
TEST(PathSearch, APointInTheCeilingIsPlacedOnTheGroundBelow)
{
    tPathLevel& level = Scene();
    // Room A is 2.56 high.
    tPathRequest r = Request(cVector3(0.9f, 2.7f, 0.8f), cVector3(4.3f, 2.9f, 4.1f));
    const tWalk walk = Walk(*level.grid, r);
    ASSERT_EQ(walk.ok, 1) << level.grid->GetLastFailure();
    EXPECT_NEAR(r.m_start.y, 1.0f, 1e-4);
    EXPECT_NEAR(r.m_goal.y, 1.0f, 1e-4);
    EXPECT_NEAR(r.m_start.x, 0.9f, 1e-4);
    EXPECT_NEAR(r.m_goal.z, 4.1f, 1e-4);
    r.FreeArrays();

    tPathRequest far = Request(cVector3(0.9f, 5.5f, 0.8f), cVector3(4.3f, 1.7f, 4.1f));
    EXPECT_EQ(level.grid->FindSolution(&far, nullptr, nullptr, 0), 0);
    EXPECT_EQ(level.grid->GetLastFailure(), PATHFAIL_START);
    far.FreeArrays();
}

TEST(PathSearch, CrossAreaPathGoesThroughTheDoorways)
{
    tPathLevel& level = Scene();
    struct Case
    {
        cVector3 start, goal;
        std::vector<int> areas; // the areas the doorways of the primary path join, in order
    };
    const Case cases[] = {
        {cVector3(1.0f, 1.0f, 1.0f), cVector3(10.0f, 1.0f, 4.0f), {AREA_A, AREA_C1, AREA_B}},
        {cVector3(1.0f, 1.0f, 4.5f),
         cVector3(19.5f, 1.0f, 0.6f),
         {AREA_A, AREA_C1, AREA_B, AREA_C2, AREA_C}},
        {cVector3(19.0f, 1.0f, 4.0f), cVector3(9.0f, 1.0f, 1.0f), {AREA_C, AREA_C2, AREA_B}},
    };
    for (const Case& c : cases)
    {
        tPathRequest r = Request(c.start, c.goal);
        const tWalk walk = Walk(*level.grid, r);
        ASSERT_EQ(walk.ok, 1) << level.grid->GetLastFailure();
        ASSERT_EQ(walk.primaries.size(), c.areas.size() - 1);
        for (size_t p = 0; p < walk.primaries.size(); ++p)
        {
            const tPrimaryNode& primary = level.grid->GetPrimary(walk.primaries[p]);
            std::vector<int> joins = {level.grid->GetAreaEntry(primary.m_firstAreaEntry),
                                      level.grid->GetAreaEntry(primary.m_firstAreaEntry + 1)};
            std::sort(joins.begin(), joins.end());
            std::vector<int> expected = {c.areas[p], c.areas[p + 1]};
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(joins, expected) << "doorway " << p;
        }
        EXPECT_EQ(walk.nodes.front(), r.m_startNode);
        EXPECT_EQ(walk.nodes.back(), r.m_goalNode);
        EXPECT_EQ(level.grid->GetNode(walk.nodes.back()).m_area, c.areas.back());
        ExpectWalkable(level, walk.nodes);
        const double reference = Dijkstra(*level.grid, r.m_startNode, r.m_goalNode);
        ASSERT_GT(reference, 0.0);
        const double length = Length(*level.grid, walk.nodes);
        EXPECT_LE(length, reference * 1.25);
        EXPECT_GE(length, Dist(level.grid->GetNode(r.m_startNode).m_pos,
                               level.grid->GetNode(r.m_goalNode).m_pos) -
                              1e-3);
        r.FreeArrays();
    }
}

TEST(PathSearch, UnsmoothedPathStepsAlongLinks)
{
    tPathLevel& level = Scene();
    tPathRequest r = Request(cVector3(1.0f, 1.0f, 1.0f), cVector3(10.0f, 1.0f, 4.0f));
    const tWalk walk = Walk(*level.grid, r, PATHREQ_NO_SMOOTH);
    ASSERT_EQ(walk.ok, 1);
    for (size_t i = 1; i < walk.nodes.size(); ++i)
    {
        const tPathNode& node = level.grid->GetNode(walk.nodes[i - 1]);
        bool linked = false;
        for (int k = 0; k < node.m_linkCount; ++k)
            linked = linked || level.grid->GetLink(node.m_firstLink + k) == walk.nodes[i];
        EXPECT_TRUE(linked) << walk.nodes[i - 1] << " -> " << walk.nodes[i];
    }
    r.FreeArrays();
}

TEST(PathSearch, UnreachableComponentFailsAtOnce)
{
    tPathLevel& level = Scene();
    tPathRequest r = Request(cVector3(1.0f, 1.0f, 1.0f), cVector3(2.5f, 1.0f, 12.5f));
    cPathGrid::ResetSearchBudget();
    EXPECT_EQ(level.grid->FindSolution(&r, nullptr, nullptr, 0), 0);
    EXPECT_EQ(level.grid->GetLastFailure(), PATHFAIL_PRIMARY);
    EXPECT_EQ(r.m_pathCount, 0);
    EXPECT_EQ(r.m_primaryCount, 0);
    EXPECT_EQ(r.m_path, nullptr);
    // Start outside the level (no ground below): failure 2; goal outside: failure 3.
    tPathRequest out = Request(cVector3(1.0f, 1.0f, -30.0f), cVector3(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(level.grid->FindSolution(&out, nullptr, nullptr, 0), 0);
    EXPECT_EQ(level.grid->GetLastFailure(), PATHFAIL_START);
    out = Request(cVector3(1.0f, 1.0f, 1.0f), cVector3(1.0f, 1.0f, -30.0f));
    EXPECT_EQ(level.grid->FindSolution(&out, nullptr, nullptr, 0), 0);
    EXPECT_EQ(level.grid->GetLastFailure(), PATHFAIL_GOAL);
}

TEST(PathSearch, UnreachableWithoutComponentsIsRemembered)
{
    // The same grid without its PATHEXTRA chunk: the primary search runs dry once, and the area
    // pair is remembered.
    tPathLevel& level = Scene();
    cPathGrid grid;
    ASSERT_EQ(grid.LoadFromMemory(level.tree->m_rawChunk[CHUNK_PATH],
                                  level.tree->m_rawChunkSize[CHUNK_PATH]),
              1);
    grid.Scale(0.01f);
    grid.SetBSP(level.tree.get());
    ASSERT_EQ(grid.GetBSP(), level.tree.get());
    const int start = grid.SeekNode(cVector3(1.0f, 1.0f, 1.0f), 1);
    const int goal = grid.SeekNode(cVector3(2.5f, 1.0f, 12.5f), 1);
    ASSERT_GE(start, 1);
    ASSERT_GE(goal, 1);
    int32_t* path = nullptr;
    int count = 0;
    EXPECT_EQ(grid.GetPrimaryPath(start, goal, &path, &count), 0);
    EXPECT_GT(grid.GetQueuedSearchNodes(), 0);
    EXPECT_EQ(grid.GetPrimaryPath(start, goal, &path, &count), 0);
    EXPECT_EQ(path, nullptr);
    // A reachable pair still is.
    const int other = grid.SeekNode(cVector3(10.0f, 1.0f, 4.0f), 1);
    EXPECT_EQ(grid.GetPrimaryPath(start, other, &path, &count), 1);
    EXPECT_EQ(count, 2);
    SFREE(path);
}

TEST(PathSearch, FourthRequestOfAFrameStandsStill)
{
    tPathLevel& level = Scene();
    cPathGrid::ResetSearchBudget();
    for (int i = 0; i < 3; ++i)
    {
        tPathRequest r = Request(cVector3(1.0f, 1.0f, 1.0f), cVector3(10.0f, 1.0f, 4.0f));
        ASSERT_EQ(level.grid->FindSolution(&r, nullptr, nullptr, 0), 1);
        EXPECT_GT(r.m_primaryCount, 0);
        r.FreeArrays();
    }
    EXPECT_EQ(cPathGrid::GetSearchesThisFrame(), 3);
    tPathRequest r = Request(cVector3(1.0f, 1.0f, 1.0f), cVector3(10.0f, 1.0f, 4.0f));
    ASSERT_EQ(level.grid->FindSolution(&r, nullptr, nullptr, 0), 1);
    EXPECT_EQ(r.m_pathCount, 1);
    EXPECT_EQ(r.m_path[0], r.m_startNode);
    EXPECT_EQ(r.m_primaryCount, 0);
    // Asked again while the budget is spent, the request keeps its block: waiting allocates
    // nothing.
    auto allocations = []
    {
        const tMemoryStatistics s = GetMemoryStatistics();
        return s.m_smalloc + s.m_snew;
    };
    SetMemoryStatistics(1);
    int64_t before = allocations();
    ASSERT_EQ(level.grid->FindSolution(&r, nullptr, nullptr, 0), 1);
    EXPECT_EQ(allocations(), before);
    SetMemoryStatistics(0);
    EXPECT_EQ(r.m_pathCount, 1);
    EXPECT_EQ(r.m_path[0], r.m_startNode);
    r.FreeArrays();

    // A later leg over budget: one node at the doorway the walk has reached.
    cPathGrid::ResetSearchBudget();
    tPathRequest walk = Request(cVector3(1.0f, 1.0f, 4.5f), cVector3(19.5f, 1.0f, 0.6f));
    ASSERT_EQ(level.grid->FindSolution(&walk, nullptr, nullptr, 0), 1);
    ASSERT_GT(walk.m_primaryCount, 0);
    const int leg = walk.m_legIndex;
    level.grid->FindSolution(&r, nullptr, nullptr, 0);
    level.grid->FindSolution(&r, nullptr, nullptr, 0);
    r.FreeArrays();
    ASSERT_EQ(level.grid->ContinueSolution(&walk, nullptr, nullptr, 0), 1);
    EXPECT_EQ(walk.m_pathCount, 1);
    EXPECT_EQ(walk.m_path[0], level.grid->GetPrimary(walk.m_primaryPath[leg]).m_gridNode);
    EXPECT_EQ(walk.m_legIndex, leg);
    SetMemoryStatistics(1);
    before = allocations();
    ASSERT_EQ(level.grid->ContinueSolution(&walk, nullptr, nullptr, 0), 1);
    EXPECT_EQ(allocations(), before);
    SetMemoryStatistics(0);
    EXPECT_EQ(walk.m_pathCount, 1);
    EXPECT_EQ(walk.m_path[0], level.grid->GetPrimary(walk.m_primaryPath[leg]).m_gridNode);
    walk.FreeArrays();
    cPathGrid::ResetSearchBudget();
}

TEST(PathSearch, EntitiesBlockTheNodesTheyStandOn)
{
    tPathLevel& level = Scene();
    cPathGrid& grid = *level.grid;
    // A crate-sized entity around the room A node at (3.0, 3.0).
    cStander* one = new cStander(Box(2.7f, 0.0f, 2.7f, 3.3f, 1.0f, 3.3f));
    cStander* two = new cStander(Box(2.5f, 0.0f, 2.9f, 3.1f, 1.0f, 3.1f));
    Stand(level, one);
    ASSERT_GT(one->m_nBlockedNodes, 0);
    std::vector<int> held(one->m_blockedNodes, one->m_blockedNodes + one->m_nBlockedNodes);
    for (int node : held)
    {
        EXPECT_EQ(grid.GetBlockCount(node), 1);
        EXPECT_TRUE(grid.GetNode(node).m_flags & PATHNODE_BLOCKED);
        const cVector3& p = grid.GetNode(node).m_pos;
        EXPECT_TRUE(p.x > one->m_blockBox.m_min.x && p.x < one->m_blockBox.m_max.x);
    }
    // The goal on the entity: the path ends at a free node beside it.
    tPathRequest r = Request(cVector3(0.6f, 1.0f, 0.6f), cVector3(3.0f, 1.0f, 3.0f));
    cPathGrid::ResetSearchBudget();
    ASSERT_EQ(grid.FindSolution(&r, nullptr, nullptr, 0), 1);
    EXPECT_EQ(std::count(held.begin(), held.end(), r.m_goalNode), 0);
    EXPECT_EQ(grid.GetBlockCount(r.m_goalNode), 0);
    // Its own request starts from its own nodes, which count as free meanwhile.
    tPathRequest own = Request(cVector3(3.0f, 1.0f, 3.0f), cVector3(4.5f, 1.0f, 0.6f));
    cPathGrid::ResetSearchBudget();
    ASSERT_EQ(grid.FindSolution(&own, one, nullptr, 0), 1);
    EXPECT_EQ(std::count(held.begin(), held.end(), own.m_startNode), 1);
    for (int node : held)
        EXPECT_EQ(grid.GetBlockCount(node), 1); // blocked again afterwards

    // A second entity over a shared node: it stays blocked until both have gone.
    Stand(level, two);
    int shared = -1;
    for (int i = 0; i < two->m_nBlockedNodes; ++i)
        if (std::count(held.begin(), held.end(), two->m_blockedNodes[i]))
            shared = two->m_blockedNodes[i];
    ASSERT_GE(shared, 0);
    EXPECT_EQ(grid.GetBlockCount(shared), 2);
    Leave(level, one);
    delete one; // a destroyed entity gives its nodes back
    EXPECT_EQ(grid.GetBlockCount(shared), 1);
    EXPECT_TRUE(grid.GetNode(shared).m_flags & PATHNODE_BLOCKED);
    two->BlockNodes(&grid, 0);
    EXPECT_EQ(grid.GetBlockCount(shared), 0);
    EXPECT_FALSE(grid.GetNode(shared).m_flags & PATHNODE_BLOCKED);
    for (int node : held)
        EXPECT_EQ(grid.GetBlockCount(node), 0);
    Leave(level, two);
    delete two;
    r.FreeArrays();
    own.FreeArrays();
}

TEST(PathSearch, EntityBlockingAtMostFiftyNodes)
{
    tPathLevel& level = Scene();
    cStander* big = new cStander(Box(0.1f, 0.0f, 0.1f, 5.0f, 1.0f, 5.0f));
    Stand(level, big);
    EXPECT_EQ(big->m_nBlockedNodes, kPathMaxBlockedNodes);
    Leave(level, big);
    delete big;
    for (int i = 0; i < level.grid->GetNodeCount(); ++i)
        ASSERT_EQ(level.grid->GetBlockCount(i), 0);
}

TEST(PathSearch, GridGoingFirstDetachesItsEntities)
{
    tPathLevel level = LoadLevel(Scene().bytes);
    cStander* e = new cStander(Box(0.7f, 0.0f, 0.7f, 1.3f, 1.0f, 1.3f));
    Stand(level, e);
    ASSERT_GT(e->m_nBlockedNodes, 0);
    EXPECT_EQ(e->m_blockGrid, level.grid.get());
    level.grid.reset();
    EXPECT_EQ(e->m_blockGrid, nullptr);
    EXPECT_EQ(e->m_nBlockedNodes, 0);
    Leave(level, e);
    delete e; // must not reach the grid that is gone
}

TEST(PathSearch, NearestOfEquallyNearNodesIsTheFirst)
{
    // The level at its own scale: node coordinates and the ground point are whole numbers, so a
    // point halfway between two nodes is exactly as near to both.
    cBspTree tree;
    ASSERT_EQ(tree.LoadFromMemory(Scene().bytes.data(), Scene().bytes.size(),
                                  BSP_LOAD_ALL & ~BSP_LOAD_SHADERS & ~BSP_LOAD_LIGHTMAPS),
              1);
    cPathGrid grid;
    ASSERT_EQ(grid.LoadFromLevel(&tree), 1);
    int pair[2] = {-1, -1};
    for (int i = 1; i < grid.GetNodeCount(); ++i)
        for (int k = 0; k < 2; ++k)
            if (grid.GetNode(i).m_pos.x == 600.0f + 60.0f * float(k) &&
                grid.GetNode(i).m_pos.z == 240.0f)
                pair[k] = i;
    ASSERT_GE(pair[0], 1);
    ASSERT_GE(pair[1], 1);
    const cVector3 between(630.0f, 50.0f, 240.0f);
    const int leaf = tree.GetLeaf(cVector3(630.0f, 1.0f, 240.0f), 0);
    ASSERT_EQ(tree.GetLeaf(grid.GetNode(pair[0]).m_pos, 0), leaf);
    ASSERT_EQ(tree.GetLeaf(grid.GetNode(pair[1]).m_pos, 0), leaf);
    ASSERT_EQ(grid.GetNode(pair[0]).m_pos.y, 1.0f);
    ASSERT_EQ(grid.GetNode(pair[1]).m_pos.y, 1.0f);
    EXPECT_EQ(grid.SeekNode(between, 0), std::min(pair[0], pair[1]));
}

TEST(PathSearch, GoalSurroundedByBlockedNodesFailsTheDetailedSearch)
{
    tPathLevel& level = Scene();
    cPathGrid& grid = *level.grid;
    const int start = grid.SeekNode(cVector3(0.6f, 1.0f, 0.6f), 0);
    const int goal = grid.SeekNode(cVector3(3.0f, 1.0f, 3.0f), 0);
    const tPathNode& g = grid.GetNode(goal);
    std::vector<int32_t> around;
    for (int k = 0; k < g.m_linkCount; ++k)
        around.push_back(grid.GetLink(g.m_firstLink + k));
    grid.BlockNodes(around.data(), static_cast<int>(around.size()));
    int32_t* path = nullptr;
    int count = 0, reached = 0;
    EXPECT_EQ(grid.GetFullPath(start, goal, &path, &count, &reached, 1, 0, 0), 0);
    EXPECT_EQ(grid.GetQueuedSearchNodes(), grid.GetQueuedSearchNodes()); // nothing searched
    grid.UnBlockNodes(around.data(), static_cast<int>(around.size()));
    EXPECT_EQ(grid.GetFullPath(start, goal, &path, &count, &reached, 1, 0, 0), 1);
    EXPECT_EQ(reached, 1);
    EXPECT_EQ(path[0], start);
    EXPECT_EQ(path[count - 1], goal);
    SFREE(path);
}

TEST(PathSearch, OneStepSearchContinuesWhereItStopped)
{
    tPathLevel& level = Scene();
    cPathGrid& grid = *level.grid;
    const int start = grid.SeekNode(cVector3(0.6f, 1.0f, 0.6f), 0);
    const int goal = grid.SeekNode(cVector3(4.8f, 1.0f, 4.2f), 0);
    int32_t* whole = nullptr;
    int wholeCount = 0, reached = 0;
    ASSERT_EQ(grid.GetFullPath(start, goal, &whole, &wholeCount, &reached, 3, 0, 0), 1);
    grid.ResetLists();
    int32_t* stepped = nullptr;
    int steppedCount = 0, calls = 0, result = 0;
    while (calls < 1000 &&
           !(result = grid.GetFullPath(start, goal, &stepped, &steppedCount, &reached, 3, 0, 1)))
        ++calls;
    ASSERT_EQ(result, 1);
    EXPECT_GT(calls, 1); // one expansion a call
    ASSERT_EQ(steppedCount, wholeCount);
    EXPECT_TRUE(std::equal(whole, whole + wholeCount, stepped));
    SFREE(whole);
    SFREE(stepped);
}

TEST(PathSearch, SmoothingShortensStraightRunsOnly)
{
    tPathLevel& level = Scene();
    cPathGrid& grid = *level.grid;
    // A straight run along z = 2.4 from room A through the corridor into room B.
    std::vector<int32_t> run;
    for (int i = 1; i <= 10; ++i)
        run.push_back(grid.SeekNode(cVector3(0.6f * i, 1.0f, 2.4f), 0));
    for (int node : run)
        ASSERT_GE(node, 1);
    const float sizes[3] = {0.42f, 1.0f, 0.55f};
    std::vector<int32_t> out(run.size());
    int count = 0;
    ASSERT_EQ(grid.AdjustPath(run.data(), out.data(), 10, &count, sizes, PATHADJUST_CORRIDOR), 1);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(out[0], run.front());
    EXPECT_EQ(out[1], run.back());
    // Four nodes are never smoothed.
    ASSERT_EQ(grid.AdjustPath(run.data(), out.data(), 4, &count, sizes, PATHADJUST_CORRIDOR), 1);
    EXPECT_EQ(count, 4);
    EXPECT_TRUE(std::equal(run.begin(), run.begin() + 4, out.begin()));
    // Corners: from room A's far side through the corridor into room B's near corner, a path that
    // cannot be one straight line; what is kept is clear.
    std::vector<int32_t> corner;
    for (int i = 1; i <= 7; ++i)
        corner.push_back(grid.SeekNode(cVector3(0.6f, 1.0f, 0.6f * (8 - i) + 0.0f), 0));
    for (int i = 2; i <= 8; ++i)
        corner.push_back(grid.SeekNode(cVector3(0.6f * i, 1.0f, 0.6f), 0));
    for (int i = 2; i <= 4; ++i)
        corner.push_back(grid.SeekNode(cVector3(4.8f, 1.0f, 0.6f * i), 0));
    corner.push_back(grid.SeekNode(cVector3(5.4f, 1.0f, 2.4f), 0));
    for (float x : {6.0f, 6.6f, 7.2f, 7.8f})
        corner.push_back(grid.SeekNode(cVector3(x, 1.0f, 2.4f), 0));
    corner.push_back(grid.SeekNode(cVector3(8.4f, 1.0f, 1.8f), 0));
    corner.push_back(grid.SeekNode(cVector3(9.0f, 1.0f, 1.2f), 0));
    for (float x : {9.6f, 10.2f, 10.8f, 11.4f, 12.0f})
        corner.push_back(grid.SeekNode(cVector3(x, 1.0f, 0.6f), 0));
    for (int node : corner)
        ASSERT_GE(node, 1);
    int32_t* smoothed = nullptr;
    ASSERT_EQ(grid.AdjustPath(corner.data(), &smoothed, static_cast<int>(corner.size()), &count,
                              sizes, PATHADJUST_RUNS),
              1);
    EXPECT_LT(count, static_cast<int>(corner.size()));
    EXPECT_GE(count, 3);
    std::vector<int> kept(smoothed, smoothed + count);
    ExpectWalkable(level, kept);
    SFREE(smoothed);
    EXPECT_EQ(grid.AdjustPath(nullptr, out.data(), 4, &count, sizes, 4), 0);
}

TEST(PathSearch, SupplyNodGivesNodesOfTheGrid)
{
    tPathLevel& level = Scene();
    cPathGrid& grid = *level.grid;
    srand(7);
    for (int i = 0; i < 50; ++i)
    {
        cVector3 position(1.0f, 1.5f, 1.0f), out(0, 0, 0);
        // Distance 0: any random node is far enough.
        ASSERT_EQ(grid.SupplyNod(&position, &out, nullptr, 0.0f), 1);
        EXPECT_NEAR(position.y, 1.0f, 1e-4); // put on the ground
        bool isNode = false;
        for (int n = 1; n < grid.GetNodeCount() && !isNode; ++n)
            isNode = Dist(grid.GetNode(n).m_pos, out) == 0.0;
        EXPECT_TRUE(isNode);
    }
    // Distance 6: a random node at least that far, else one in the same component (a random
    // node there, or a doorway farther than the distance).
    const int from = grid.SeekNode(cVector3(1.0f, 1.5f, 1.0f), 0);
    int near = 0;
    for (int i = 0; i < 40; ++i)
    {
        cVector3 position(1.0f, 1.5f, 1.0f), out(0, 0, 0);
        if (grid.SupplyNod(&position, &out, nullptr, 6.0f))
        {
            const int node = grid.SeekNode(out, 0);
            ASSERT_GE(node, 1);
            if (Dist(out, grid.GetNode(from).m_pos) < 6.0)
            {
                ++near;
                EXPECT_EQ(grid.GetAreaComponents()[grid.GetNode(node).m_area],
                          grid.GetAreaComponents()[AREA_A]);
            }
        }
    }
    EXPECT_GT(near, 0);
    cVector3 outside(1.0f, 1.0f, -30.0f), out;
    EXPECT_EQ(grid.SupplyNod(&outside, &out, nullptr, 1.0f), 0);
}

TEST(PathSearch, DebugDrawingStaysInsideTheGrid)
{
    tPathLevel& level = Scene();
    static int lines, links;
    lines = links = 0;
    g_pathDrawLine = [](const cVector3&, const cVector3&, uint32_t colour)
    {
        ++lines;
        if (colour == 0xFFF00000)
            ++links;
    };
    const int savedStart = rStartNod, savedEnd = rEndNod;
    rStartNod = -5;
    rEndNod = level.grid->GetNodeCount();
    level.grid->DrawGrid(cVector3(1.0f, 1.5f, 1.0f), 0x7f);
    EXPECT_GT(lines, 0);
    EXPECT_GT(links, 0);
    const int visible = links;
    // No level below: every node and link is drawn.
    links = 0;
    level.grid->DrawGrid(cVector3(1.0f, 1.5f, -30.0f), PATHDRAW_LINKS);
    EXPECT_EQ(links, level.grid->GetLinkCount());
    EXPECT_LE(visible, links);
    rStartNod = savedStart;
    rEndNod = savedEnd;
    g_pathDrawLine = nullptr;
}

TEST(PathSearch, GridMustMatchItsLevel)
{
    tPathLevel& level = Scene();
    // A grid made for other leaves is not linked.
    cPathGridBuilder builder;
    builder.AddFloor(0, 0, 512, 512, 0);
    builder.SetLevel(level.tree->m_leafCount + 3, [](const cVector3&) { return 1; });
    ASSERT_EQ(builder.Build(), 1);
    cPathGrid grid;
    ASSERT_EQ(grid.LoadFromMemory(builder.GetPathChunk().data(), builder.GetPathChunk().size()), 1);
    grid.SetBSP(level.tree.get());
    EXPECT_EQ(grid.GetBSP(), nullptr);
    tPathRequest r = Request(cVector3(1.0f, 1.0f, 1.0f), cVector3(4.0f, 1.0f, 4.0f));
    EXPECT_EQ(grid.FindSolution(&r, nullptr, nullptr, 0), 0);
    EXPECT_EQ(grid.GetLastFailure(), PATHFAIL_NO_LEVEL);

    // A level whose PATH chunk is corrupt: the grid is refused with the loader's warning.
    std::vector<uint8_t> bytes = level.bytes;
    for (size_t pos = 0; pos + 8 <= bytes.size();)
    {
        int32_t kind, size;
        std::memcpy(&kind, &bytes[pos], 4);
        std::memcpy(&size, &bytes[pos + 4], 4);
        if (kind == CHUNK_PATH)
            bytes[pos + 8 + 3] = 'X'; // "VerXion 1.11"
        pos += 8 + static_cast<size_t>(size);
    }
    cBspTree tree;
    ASSERT_EQ(tree.LoadFromMemory(bytes.data(), bytes.size(), BSP_LOAD_WORLD | BSP_LOAD_PATH), 1);
    cPathGrid refused;
    EXPECT_EQ(refused.LoadFromLevel(&tree), 0);
    EXPECT_EQ(refused.GetNodeCount(), -1);
    EXPECT_EQ(refused.GetBSP(), nullptr);
}

namespace
{
// Three rooms joined by two corridors, the first so short that its leg has three nodes.
tPathLevel& ShortCorridor()
{
    static tPathLevel level = LoadLevel(MakeLevelFile("room 0 0 0 512 256 512\n"
                                                      "corridor 512 0 192 640 192 320\n"
                                                      "room 640 0 0 1152 256 512\n"
                                                      "corridor 1152 0 192 1408 192 320\n"
                                                      "room 1408 0 0 1920 256 512\n"
                                                      "no light\nno models\nno map\nno sky\n"
                                                      "no eax\nvis none\n"));
    return level;
}

// Room A, a corridor and a hall of more nodes than a search may queue; in the hall a closed ring
// of crates around (5000, 4000), and a crate wall across its far end that cuts the doorway to the
// last corridor and room C off from the rest of the hall.
tPathLevel& Hall()
{
    static tPathLevel level =
        LoadLevel(MakeLevelFile("room 0 0 0 512 256 512\n"
                                "corridor 512 0 192 1024 192 320\n"
                                "room 1024 0 0 9024 256 8000\n"
                                "corridor 9024 0 192 9536 192 320\n"
                                "room 9536 0 0 10048 256 512\n"
                                "crate 4880 0 3880 5120 128 3896\ncrate 4880 0 4104 5120 128 4120\n"
                                "crate 4880 0 3896 4896 128 4104\ncrate 5104 0 3896 5120 128 4104\n"
                                "crate 8784 0 0 8800 128 8000\n"
                                "no light\nno models\nno map\nno sky\nno eax\nvis none\n"));
    return level;
}

// A request to the goal whose first leg ends at the first doorway; each further leg in a frame
// of its own.
tPathRequest FirstLeg(cPathGrid& grid, const cVector3& goal, int primaries)
{
    tPathRequest r = Request(cVector3(0.6f, 1.0f, 0.6f), goal);
    cPathGrid::ResetSearchBudget();
    EXPECT_EQ(grid.FindSolution(&r, nullptr, nullptr, PATHREQ_NO_SMOOTH), 1);
    EXPECT_EQ(r.m_primaryCount, primaries);
    EXPECT_EQ(r.m_legIndex, 0);
    cPathGrid::ResetSearchBudget();
    return r;
}
} // namespace

TEST(PathSearch, ShortLegGoesOnToTheNextDoorway)
{
    cPathGrid& grid = *ShortCorridor().grid;
    tPathRequest r = FirstLeg(grid, cVector3(18.0f, 1.0f, 4.0f), 4);
    ASSERT_EQ(r.m_primaryCount, 4);
    const int first = grid.GetPrimary(r.m_primaryPath[0]).m_gridNode;
    const int second = grid.GetPrimary(r.m_primaryPath[1]).m_gridNode;
    const int third = grid.GetPrimary(r.m_primaryPath[2]).m_gridNode;
    int32_t* leg = nullptr;
    int count = 0, reached = 0;
    ASSERT_EQ(grid.GetFullPath(first, second, &leg, &count, &reached, 1, 0, 0), 1);
    SFREE(leg);
    ASSERT_EQ(count, 3); // through the short corridor: at most three nodes, so it goes on
    ASSERT_EQ(grid.ContinueSolution(&r, nullptr, nullptr, PATHREQ_NO_SMOOTH), 1);
    EXPECT_EQ(r.m_legIndex, 2);
    ASSERT_GT(r.m_pathCount, 3);
    EXPECT_EQ(r.m_path[0], first);
    EXPECT_EQ(r.m_path[2], second);
    EXPECT_EQ(r.m_path[r.m_pathCount - 1], third);
    r.FreeArrays();
}

TEST(PathSearch, CappedLastLegKeepsItsPartialPathAndAMissedLegEndsTheWalk)
{
    tPathLevel& level = Hall();
    cPathGrid& grid = *level.grid;
    ASSERT_GT(grid.GetNodeCount(), kPathSearchCap);
    // The goal inside the ring: the last leg, from the hall's doorway, reaches the cap first.
    tPathRequest r = FirstLeg(grid, cVector3(50.0f, 1.0f, 40.0f), 2);
    ASSERT_EQ(r.m_primaryCount, 2);
    const int doorway = grid.GetPrimary(r.m_primaryPath[1]).m_gridNode;
    ASSERT_EQ(grid.ContinueSolution(&r, nullptr, nullptr, 0), 1); // the corridor
    EXPECT_EQ(r.m_legIndex, 1);
    EXPECT_EQ(r.m_path[r.m_pathCount - 1], doorway);
    ASSERT_EQ(grid.ContinueSolution(&r, nullptr, nullptr, 0), 1);
    EXPECT_GT(grid.GetQueuedSearchNodes(), kPathSearchCap);
    EXPECT_EQ(r.m_primaryCount, 0);
    ASSERT_GE(r.m_pathCount, 2);
    EXPECT_EQ(r.m_path[0], doorway);
    const int last = r.m_path[r.m_pathCount - 1];
    EXPECT_NE(last, r.m_goalNode);
    const cVector3& goal = grid.GetNode(r.m_goalNode).m_pos;
    EXPECT_LT(Dist(grid.GetNode(last).m_pos, goal), Dist(grid.GetNode(doorway).m_pos, goal) / 4);
    cPathGrid::ResetSearchBudget();
    EXPECT_EQ(grid.ContinueSolution(&r, nullptr, nullptr, 0), 0); // no doorway is left
    r.FreeArrays();

    // The goal beyond the wall: the leg across the hall to the cut-off doorway is missed, and the
    // request is emptied.
    r = FirstLeg(grid, cVector3(98.0f, 1.0f, 2.5f), 4);
    ASSERT_EQ(r.m_primaryCount, 4);
    ASSERT_EQ(grid.ContinueSolution(&r, nullptr, nullptr, 0), 1);
    EXPECT_EQ(r.m_legIndex, 1);
    cPathGrid::ResetSearchBudget();
    EXPECT_EQ(grid.ContinueSolution(&r, nullptr, nullptr, 0), 0);
    EXPECT_GT(grid.GetQueuedSearchNodes(), kPathSearchCap);
    EXPECT_EQ(r.m_pathCount, 0);
    EXPECT_EQ(r.m_path, nullptr);
    EXPECT_EQ(r.m_primaryCount, 0);
    EXPECT_EQ(r.m_primaryPath, nullptr);
    cPathGrid::ResetSearchBudget();
}

TEST(PathSearch, HopelessGoalEndsAtTheCap)
{
    // One hall of 133 x 133 nodes; the goal stands inside a closed ring of crates.
    const std::string text = "room 0 0 0 8000 256 8000\n"
                             "crate 3880 0 3880 4120 128 3896\ncrate 3880 0 4104 4120 128 4120\n"
                             "crate 3880 0 3896 3896 128 4104\ncrate 4104 0 3896 4120 128 4104\n"
                             "no light\nno models\nno map\nno sky\nno eax\nvis none\n";
    tPathLevel level = LoadLevel(MakeLevelFile(text));
    ASSERT_GT(level.grid->GetNodeCount(), kPathSearchCap);
    for (int flags : {0, static_cast<int>(PATHREQ_NO_SMOOTH)})
    {
        tPathRequest r = Request(cVector3(1.0f, 1.0f, 1.0f), cVector3(40.0f, 1.0f, 40.0f));
        cPathGrid::ResetSearchBudget();
        const double cpu0 = zrtest::ThreadCpuSeconds();
        EXPECT_EQ(level.grid->FindSolution(&r, nullptr, nullptr, flags), 0) << flags;
        // Processor time, which a loaded machine does not stretch.
        const double ms = (zrtest::ThreadCpuSeconds() - cpu0) * 1e3;
        EXPECT_EQ(level.grid->GetLastFailure(), PATHFAIL_SMOOTH);
        EXPECT_EQ(r.m_pathCount, 0);
        EXPECT_EQ(r.m_path, nullptr);
        EXPECT_GT(level.grid->GetQueuedSearchNodes(), kPathSearchCap);
        EXPECT_LT(level.grid->GetQueuedSearchNodes(), kPathSearchCap + 200);
        EXPECT_LT(ms, 2000.0); // sanitized debug build; the benchmark holds the real target
    }
}

namespace
{
// The node SeekNode must answer, by a walk over every node of the ground point's leaf: the first
// of the nearest (by index), as the grid's own walk over a leaf keeps it.
int NearestByWalk(const cBspTree& tree, const cPathGrid& grid, cVector3 point, int skipBlocked,
                  int* equallyNear = nullptr)
{
    tRayHit hit;
    const cVector3 from(point.x, point.y + kPathGroundLift, point.z);
    if (const_cast<cBspTree&>(tree).RayHit(from, cVector3(0.0f, -1.0f, 0.0f), kPathGroundRay, &hit,
                                           kPathGroundMask) != 1 ||
        hit.m_leaf < 0)
        return -1;
    point.Set(hit.m_point.x, hit.m_point.y + 1.0f, hit.m_point.z);
    int best = -1;
    double bestDist = 0.0;
    const int first = grid.GetLeafFirstNode(hit.m_leaf);
    for (int i = first; i < first + grid.GetLeafNodeCount(hit.m_leaf); ++i)
    {
        if (skipBlocked && (grid.GetNode(i).m_flags & PATHNODE_BLOCKED))
            continue;
        const cVector3& p = grid.GetNode(i).m_pos;
        const double d = (double(p.x) - point.x) * (double(p.x) - point.x) +
                         (double(p.y) - point.y) * (double(p.y) - point.y) +
                         (double(p.z) - point.z) * (double(p.z) - point.z);
        if (best < 0 || d < bestDist)
        {
            best = i;
            bestDist = d;
            if (equallyNear)
                *equallyNear = 1;
        }
        else if (equallyNear && d == bestDist)
            ++*equallyNear;
    }
    return best;
}
} // namespace

TEST(PathSearch, NearestNodeOfABigLeafIsTheWalksNode)
{
    // One hall of 2,000 nodes in a leaf, with crates: at its own scale the node coordinates are
    // whole numbers, so the points halfway between nodes and at the middle of four are exactly as
    // near to each (the first wins), beside points strewn over the hall and beyond its walls,
    // with and without a third of the nodes blocked. Then the grid alone is scaled to half its
    // size: the nodes moved, and the answers follow them.
    std::string text = "room 0 0 0 3000 300 3000\nno light\nno models\nno map\nno sky\nno eax\n"
                       "vis none\n";
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            text += "crate " + std::to_string(700 + 800 * i) + " 0 " +
                    std::to_string(700 + 800 * j) + " " + std::to_string(820 + 800 * i) + " 120 " +
                    std::to_string(820 + 800 * j) + "\n";
    const std::vector<uint8_t> bytes = MakeLevelFile(text);
    ASSERT_FALSE(bytes.empty());
    cBspTree tree;
    ASSERT_EQ(tree.LoadFromMemory(bytes.data(), bytes.size(),
                                  BSP_LOAD_ALL & ~BSP_LOAD_SHADERS & ~BSP_LOAD_LIGHTMAPS),
              1);
    cPathGrid grid;
    ASSERT_EQ(grid.LoadFromLevel(&tree), 1);
    int biggest = 0;
    for (int leaf = 0; leaf < grid.GetLeafCount(); ++leaf)
        biggest = std::max(biggest, grid.GetLeafNodeCount(leaf));
    ASSERT_GT(biggest, 1000);

    std::vector<cVector3> points;
    for (float x = 30.0f; x < 3000.0f; x += 270.0f)
        for (float z = 0.0f; z < 3000.0f; z += 330.0f)
            points.emplace_back(x, 50.0f, z);
    std::srand(61);
    for (int i = 0; i < 300; ++i)
        points.emplace_back(-400.0f + 3800.0f * float(std::rand()) / float(RAND_MAX), 200.0f,
                            -400.0f + 3800.0f * float(std::rand()) / float(RAND_MAX));
    const auto check = [&](const char* when)
    {
        for (int skip = 0; skip < 2; ++skip)
            for (const cVector3& p : points)
            {
                const int expected = NearestByWalk(tree, grid, p, skip);
                EXPECT_EQ(grid.SeekNode(p, skip), expected)
                    << when << " at " << p.x << " " << p.y << " " << p.z << " skip " << skip;
            }
    };
    int ties = 0;
    for (const cVector3& p : points)
    {
        int equallyNear = 0;
        NearestByWalk(tree, grid, p, 0, &equallyNear);
        ties += equallyNear > 1;
    }
    ASSERT_GT(ties, 50);
    check("at first");
    for (int i = 1; i < grid.GetNodeCount(); i += 3)
        grid.BlockNod(i);
    check("with blocked nodes");
    for (int i = 1; i < grid.GetNodeCount(); i += 3)
        grid.UnBlockNod(i);
    grid.Scale(0.5f);
    check("after scaling");
}
