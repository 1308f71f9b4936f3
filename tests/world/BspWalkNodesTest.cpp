// The walks' 16-byte node copy against the level's own nodes and planes: the copy matches them
// node by node (also after a scale), and the point and ray walks over it answer exactly what a
// walk over the file's nodes answers, on the demo level and a built grid. The nodes' and leaves'
// cells hold only their own points, and a ray given the leaf of its start answers exactly as one
// walked from the root.

#include "WorldTestSupport.h"
#include "support/TestSupport.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <vector>

using namespace worldtest;

namespace
{
// ---- the reference: the walks over the file's nodes and plane records ----
float Dist(const tBspPlane& p, const cVector3& v)
{
    return p.m_type < 3 ? v[p.m_type] - p.m_dist : DotProduct(p.m_normal, v) - p.m_dist;
}

int Sign(float d)
{
    return d > 0.0f ? 1 : (d < 0.0f ? -1 : 0);
}

int ReferenceLeaf(const cBspTree& tree, const cVector3& point)
{
    int node = 0;
    for (;;)
    {
        const tBspNode& n = tree.m_nodes[node];
        const int child = Dist(tree.m_planes[n.m_plane], point) > 0.0f ? n.m_children[0]
                                                                         : n.m_children[1];
        if (child <= 0)
            return child == 0 ? -1 : -(child + 1);
        node = child;
    }
}

// What the ray walk leaves behind: the stop (kind, leaf, point), the plane that stopped it at
// solid space, and the contents on both sides of a change.
struct tWalk
{
    bool m_contents = false;
    int m_kind = BSP_HIT_NONE;
    int m_leaf = -1;
    cVector3 m_point{0.0f, 0.0f, 0.0f};
    bool m_haveNormal = false;
    cVector3 m_normal{0.0f, 0.0f, 0.0f};
    bool m_haveContent = false;
    int m_before = 0, m_after = 0, m_lastLeaf = -1;
};

int WalkLeaf(const cBspTree& tree, tWalk& w, const cVector3& start, int leaf)
{
    w.m_leaf = leaf;
    if (w.m_contents)
    {
        const int content = tree.m_leaves[leaf].m_content;
        if (!w.m_haveContent)
        {
            w.m_haveContent = true;
            w.m_before = content;
        }
        else if (content != w.m_before)
        {
            w.m_after = content;
            w.m_leaf = w.m_lastLeaf;
            w.m_kind = BSP_HIT_CONTENT;
            w.m_point = start;
            return 1;
        }
        w.m_lastLeaf = leaf;
    }
    w.m_kind = BSP_HIT_WORLD;
    return 0;
}

int Walk(const cBspTree& tree, tWalk& w, cVector3 start, cVector3 end, int node)
{
    if (node < 0)
        return WalkLeaf(tree, w, start, -(node + 1));
    const tBspNode& n = tree.m_nodes[node];
    const tBspPlane& p = tree.m_planes[n.m_plane];
    const float ds = Dist(p, start), de = Dist(p, end);
    if (Sign(ds) == Sign(de) || ds == 0.0f)
    {
        const int child = (ds != 0.0f ? ds : de) > 0.0f ? n.m_children[0] : n.m_children[1];
        if (child == 0)
        {
            w.m_point = start;
            return 1;
        }
        return Walk(tree, w, start, end, child);
    }
    const float t = ds / (ds - de);
    cVector3 mid(start.x + (end.x - start.x) * t, start.y + (end.y - start.y) * t,
                 start.z + (end.z - start.z) * t);
    if (p.m_type < 3)
        mid[p.m_type] = p.m_dist;
    const int nearSide = ds > 0.0f ? 0 : 1;
    if (n.m_children[nearSide] == 0)
    {
        w.m_point = start;
        return 1;
    }
    if (Walk(tree, w, start, mid, n.m_children[nearSide]))
        return 1;
    const float sign = nearSide == 0 ? 1.0f : -1.0f;
    w.m_normal = VectorScale(p.m_normal, sign);
    if (p.m_type < 3)
    {
        w.m_normal.Set(0.0f, 0.0f, 0.0f);
        w.m_normal[p.m_type] = sign;
    }
    w.m_haveNormal = true;
    if (n.m_children[nearSide ^ 1] == 0)
    {
        w.m_point = mid;
        return 1;
    }
    return Walk(tree, w, mid, end, n.m_children[nearSide ^ 1]);
}

void ExpectSameVector(const cVector3& a, const cVector3& b, const char* what, int i)
{
    EXPECT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z)
        << what << " of ray " << i << ": (" << a.x << " " << a.y << " " << a.z << ") against ("
        << b.x << " " << b.y << " " << b.z << ")";
}

void ExpectWalkNodesMatch(const cBspTree& tree)
{
    ASSERT_NE(tree.m_walkNodes, nullptr);
    for (int i = 0; i < tree.m_nodeCount; ++i)
    {
        const tBspNode& n = tree.m_nodes[i];
        const tBspPlane& p = tree.m_planes[n.m_plane];
        const tBspWalkNode& w = tree.m_walkNodes[i];
        ASSERT_EQ(w.m_dist, p.m_dist) << "node " << i;
        ASSERT_EQ(w.m_axis, p.m_type < 3 ? int(p.m_type) : 3 + n.m_plane) << "node " << i;
        ASSERT_EQ(w.m_children[0], n.m_children[0]) << "node " << i;
        ASSERT_EQ(w.m_children[1], n.m_children[1]) << "node " << i;
    }
}

// Leaf centres (those inside their own leaf) with the leaf's content, for rays aimed at a change
// of content.
using tCentre = std::pair<cVector3, int>;
std::vector<tCentre> ContentCentres(const cBspTree& tree)
{
    std::vector<tCentre> centres;
    for (int l = 0; l < tree.m_leafCount; ++l)
    {
        const tAABB& b = tree.m_leaves[l].m_bounds;
        const cVector3 c = VectorScale(VectorAdd(b.m_min, b.m_max), 0.5f);
        if (ReferenceLeaf(tree, c) == l)
            centres.emplace_back(c, tree.m_leaves[l].m_content);
    }
    return centres;
}

// The ray from a random centre to the nearest centre of a leaf of another content (water seen
// from the air, and back); unchanged when there is none.
void AimAtOtherContent(const std::vector<tCentre>& centres, std::mt19937& rng, cVector3& start,
                       cVector3& dir, float& length)
{
    const auto& [from, content] =
        centres[std::uniform_int_distribution<size_t>(0, centres.size() - 1)(rng)];
    float best = -1.0f;
    for (const auto& [to, other] : centres)
    {
        const float d = VectorSubtract(to, from).Length();
        if (other != content && d > 0.0f && (best < 0.0f || d < best))
        {
            best = d;
            dir = VectorScale(VectorSubtract(to, from), 1.0f / d);
        }
    }
    if (best > 0.0f)
    {
        start = from;
        length = best;
    }
}

// The demo level and a built grid of three rooms.
std::vector<tLevel> DemoAndGrid()
{
    tLevelDescription demo;
    std::string error;
    EXPECT_EQ(ParseLevelDescription(
                  zrtest::ReadFileText(std::string(ZR_SOURCE_DIR) + "/tools/levelbuild/demo.lvl"),
                  demo, error),
              1)
        << error;
    std::vector<tLevel> levels;
    levels.push_back(BuildLevel(demo));
    levels.push_back(BuildGrid(3));
    return levels;
}

// 10,000 points and 10,000 rays (a third of them a prop's short step, the rest up to across the
// level; every other one with the content-change mask) against the reference walks.
void CompareWalks(cBspTree& tree, const tBuiltLevel& model, float scale, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> logLength(std::log(0.05f), std::log(3000.0f));
    int leafMismatches = 0, stops[3] = {};
    for (int i = 0; i < 10000; ++i)
    {
        const cVector3 p = VectorScale(RandomAirPoint(model, rng), scale);
        const int leaf = tree.GetLeaf(p, 0);
        if (leaf != ReferenceLeaf(tree, p) && ++leafMismatches <= 5)
            ADD_FAILURE() << "point " << i << ": leaf " << leaf;
    }
    EXPECT_EQ(leafMismatches, 0);
    const std::vector<tCentre> centres = ContentCentres(tree);
    ASSERT_FALSE(centres.empty());
    for (int i = 0; i < 10000; ++i)
    {
        cVector3 start = VectorScale(RandomAirPoint(model, rng), scale);
        cVector3 dir = RandomDirection(rng);
        float length = (i % 3 == 0 ? 0.35f : std::exp(logLength(rng))) * scale;
        const bool contents = i % 2 == 1;
        // Every fourth content ray goes from a leaf's centre to another content.
        if (contents && i % 8 == 1)
            AimAtOtherContent(centres, rng, start, dir, length);
        tRayHit hit{};
        const int r = tree.RayHit(start, dir, length, &hit, contents ? 0x800 : 0);
        tWalk w;
        w.m_contents = contents;
        const cVector3 end(start.x + dir.x * length, start.y + dir.y * length,
                           start.z + dir.z * length);
        const int stopped = Walk(tree, w, start, end, 0);
        ++stops[stopped ? (w.m_kind == BSP_HIT_CONTENT ? 2 : 1) : 0];
        ASSERT_EQ(tree.m_lastRay.m_kind, w.m_kind) << "ray " << i;
        ASSERT_EQ(tree.m_lastRay.m_leaf, w.m_leaf) << "ray " << i;
        if (stopped)
            ExpectSameVector(tree.m_lastRay.m_point, w.m_point, "stop", i);
        if (!stopped)
            EXPECT_EQ(r, 0) << "ray " << i;
        else if (!contents && w.m_kind == BSP_HIT_WORLD)
        {
            // The world mask without surfaces: the stop's normal is the plane that stopped it.
            ASSERT_EQ(r, 1) << "ray " << i;
            ExpectSameVector(hit.m_point, w.m_point, "hit", i);
            ExpectSameVector(hit.m_normal,
                             w.m_haveNormal ? w.m_normal : cVector3(0.0f, 0.0f, 0.0f), "normal",
                             i);
        }
        else if (r == 1 && w.m_kind == BSP_HIT_CONTENT)
        {
            ExpectSameVector(hit.m_point, w.m_point, "hit", i);
            EXPECT_EQ(hit.m_leaf, w.m_leaf) << "ray " << i;
            EXPECT_EQ(hit.m_contentBefore, w.m_before) << "ray " << i;
            EXPECT_EQ(hit.m_contentAfter, w.m_after) << "ray " << i;
        }
    }
    // Rays that pass, stop at walls, and cross contents.
    EXPECT_GT(stops[0], 500);
    EXPECT_GT(stops[1], 2000);
    EXPECT_GT(stops[2], 50);
}
} // namespace

TEST(BspWalkNodes, PointAndRayWalksAnswerAsTheFileNodesDo)
{
    const std::vector<tLevel> levels = DemoAndGrid();
    unsigned seed = 11;
    for (const tLevel& level : levels)
    {
        cBspTree tree;
        ASSERT_EQ(tree.LoadFromMemory(level.m_bytes.data(), level.m_bytes.size(), kNoRender), 1);
        ExpectWalkNodesMatch(tree);
        CompareWalks(tree, level.m_model, 1.0f, seed++);
        // The game's scale moves every plane: the copy follows.
        tree.Scale(0.01f);
        ExpectWalkNodesMatch(tree);
        CompareWalks(tree, level.m_model, 0.01f, seed++);
    }
}

// ---- walks that begin at the leaf of their start ----
namespace
{
bool StrictlyInsideCell(const tBspWalkCell& c, const cVector3& p)
{
    for (int a = 0; a < 3; ++a)
        if (!(p[a] - c.m_lo[a] > 0.0f && p[a] - c.m_hi[a] < 0.0f))
            return false;
    return true;
}

// Every leaf's cell holds only points that the point walk sends to that leaf; on a level of
// axial planes most points lie strictly inside their own leaf's cell.
void CheckCells(cBspTree& tree, const tBuiltLevel& model, float scale, unsigned seed,
                int minInsideOwn)
{
    ASSERT_NE(tree.m_walkCells, nullptr);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> anyLeaf(0, tree.m_leafCount - 1);
    int insideOwn = 0, wrong = 0;
    for (int i = 0; i < 2000; ++i)
    {
        const cVector3 p = VectorScale(RandomAirPoint(model, rng), scale);
        const int leaf = tree.GetLeaf(p, 0);
        ASSERT_GE(leaf, 0);
        insideOwn += StrictlyInsideCell(tree.m_walkCells[tree.m_nodeCount + leaf], p);
        for (int k = 0; k < 50; ++k)
        {
            const int other = anyLeaf(rng);
            if (other != leaf &&
                StrictlyInsideCell(tree.m_walkCells[tree.m_nodeCount + other], p) && ++wrong <= 5)
                ADD_FAILURE() << "point " << i << " of leaf " << leaf << " inside leaf " << other;
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GE(insideOwn, minInsideOwn);
}

// Rays with the start's leaf (and with wrong leaves) against the same rays from the root: the
// whole answer, the last-ray record and the visited leaves agree bit for bit.
void CompareStartLeafRays(cBspTree& tree, const tBuiltLevel& model, float scale, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> logLength(std::log(0.05f), std::log(3000.0f));
    std::uniform_int_distribution<int> anyLeaf(-2, tree.m_leafCount + 1);
    const int masks[] = {0xC35, BSP_MASK_CONTENT_CHANGE | BSP_MASK_SURFACE, 0,
                         BSP_MASK_BRUSHES | BSP_MASK_SURFACE | BSP_MASK_VISITED};
    const std::vector<tCentre> centres = ContentCentres(tree);
    ASSERT_FALSE(centres.empty());
    int belowRoot = 0, hits = 0, crossings = 0;
    for (int i = 0; i < 8000; ++i)
    {
        cVector3 start = VectorScale(RandomAirPoint(model, rng), scale);
        cVector3 dir = RandomDirection(rng);
        float length = (i % 3 == 0 ? 0.35f : std::exp(logLength(rng))) * scale;
        const int mask = masks[i % 4];
        // Every other ray of the props' mask goes from a leaf's centre to another content, as a
        // prop falls into water.
        if (i % 8 == 0)
            AimAtOtherContent(centres, rng, start, dir, length);
        const int own = tree.GetLeaf(start, 0);
        const int hint = i % 8 == 7 ? anyLeaf(rng) : own;
        tRayHit fromRoot, fromLeaf;
        std::memset(&fromRoot, 0, sizeof fromRoot);
        std::memset(&fromLeaf, 0, sizeof fromLeaf);
        const int r0 = tree.RayHit(start, dir, length, &fromRoot, mask);
        const tRayHit last0 = tree.m_lastRay;
        const std::vector<int> visited0(tree.m_visitedLeaves,
                                        tree.m_visitedLeaves + tree.m_visitedLeafCount);
        const int r1 = tree.RayHit(start, dir, length, &fromLeaf, mask, hint);
        ASSERT_EQ(r1, r0) << "ray " << i << " hint " << hint;
        ASSERT_EQ(std::memcmp(&fromRoot, &fromLeaf, sizeof fromRoot), 0)
            << "ray " << i << " hint " << hint;
        ASSERT_EQ(tree.m_lastRay.m_kind, last0.m_kind) << "ray " << i;
        ASSERT_EQ(tree.m_lastRay.m_leaf, last0.m_leaf) << "ray " << i;
        ExpectSameVector(tree.m_lastRay.m_point, last0.m_point, "last stop", i);
        if (mask & BSP_MASK_VISITED)
        {
            ASSERT_EQ(std::vector<int>(tree.m_visitedLeaves,
                                       tree.m_visitedLeaves + tree.m_visitedLeafCount),
                      visited0)
                << "ray " << i;
        }
        hits += r0 == 1;
        crossings += r0 == 1 && fromRoot.m_kind == BSP_HIT_CONTENT;
        // The walk can begin below the root: both ends lie strictly inside the cell of the node
        // above the start's leaf.
        const cVector3 end = VectorAdd(start, VectorScale(dir, length));
        if (hint == own && own >= 0)
        {
            const int parent = tree.m_walkCells[tree.m_nodeCount + own].m_parent;
            belowRoot += parent > 0 && StrictlyInsideCell(tree.m_walkCells[parent], start) &&
                         StrictlyInsideCell(tree.m_walkCells[parent], end);
        }
    }
    EXPECT_GT(belowRoot, 1000);
    EXPECT_GT(hits, 1200);
    EXPECT_GT(crossings, 30);
}
} // namespace

TEST(BspWalkNodes, RaysFromTheStartLeafAnswerAsRaysFromTheRoot)
{
    const std::vector<tLevel> levels = DemoAndGrid();
    unsigned seed = 101;
    for (const tLevel& level : levels)
    {
        cBspTree tree;
        ASSERT_EQ(tree.LoadFromMemory(level.m_bytes.data(), level.m_bytes.size(), kNoRender), 1);
        CheckCells(tree, level.m_model, 1.0f, seed, 1000);
        CompareStartLeafRays(tree, level.m_model, 1.0f, seed++);
        // The cells follow the planes when the game scales the level.
        tree.Scale(0.01f);
        CheckCells(tree, level.m_model, 0.01f, seed, 1000);
        CompareStartLeafRays(tree, level.m_model, 0.01f, seed++);
    }
}
