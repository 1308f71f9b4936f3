// Ray, line-of-sight and point queries against brute-force references and the edge cases.

#include "WorldTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <utility>

using namespace worldtest;

namespace
{
struct tLoaded
{
    tLevel m_level;
    std::unique_ptr<cBspTree> m_tree;
};

tLoaded LoadLevel(const tLevel& level,
                  int mask = BSP_LOAD_ALL & ~(BSP_LOAD_SHADERS | BSP_LOAD_LIGHTMAPS))
{
    tLoaded out{level, std::make_unique<cBspTree>()};
    EXPECT_EQ(out.m_tree->LoadFromMemory(level.m_bytes.data(), level.m_bytes.size(), mask), 1);
    return out;
}

tLevel Described(const std::string& text)
{
    tLevelDescription d;
    std::string error;
    EXPECT_EQ(ParseLevelDescription(text, d, error), 1) << error;
    return BuildLevel(d);
}

// Casts random rays and compares RayHit with the brute-force reference.
void CompareRays(cBspTree& tree, const tBuiltLevel& model, int rays, int mask,
                 const std::vector<cObjEntity*>& entities, unsigned seed, float tolerance)
{
    std::mt19937 rng(seed);
    int mismatches = 0;
    int kinds[10] = {};
    for (int i = 0; i < rays; ++i)
    {
        const cVector3 start = RandomAirPoint(model, rng);
        const cVector3 dir = RandomDirection(rng);
        const float length = 3000.0f;
        tRayHit hit{};
        const int r = tree.RayHit(start, dir, length, &hit, mask);
        const tOracleHit ref = OracleRay(tree, start, dir, length, mask, entities);
        bool same;
        ++kinds[ref.m_kind + 2];
        if (ref.m_kind == -1)
            same = r == -1;
        else if (ref.m_kind == -2)
            same = r == 0;
        else
        {
            const float dx = hit.m_point.x - ref.m_point.x, dy = hit.m_point.y - ref.m_point.y,
                        dz = hit.m_point.z - ref.m_point.z;
            same = r == 1 && hit.m_kind == ref.m_kind &&
                   sqrtf(dx * dx + dy * dy + dz * dz) <= tolerance;
            if (same && ref.m_kind == BSP_HIT_ENTITY)
                same = hit.m_entity == ref.m_entity;
            if (same && ref.m_kind == BSP_HIT_BRUSH)
                same = hit.m_brush == ref.m_brush;
        }
        if (!same && ++mismatches <= 5)
            ADD_FAILURE() << "ray " << i << " from (" << start.x << " " << start.y << " " << start.z
                          << ") dir (" << dir.x << " " << dir.y << " " << dir.z << "): tree " << r
                          << " kind " << hit.m_kind << " at (" << hit.m_point.x << " "
                          << hit.m_point.y << " " << hit.m_point.z << ") surface " << hit.m_surface
                          << "; reference kind " << ref.m_kind << " at (" << ref.m_point.x << " "
                          << ref.m_point.y << " " << ref.m_point.z << ")";
    }
    EXPECT_EQ(mismatches, 0);
    // The rays must have met what the mask selects.
    EXPECT_GT(kinds[BSP_HIT_WORLD + 2], rays / 2);
    if ((mask & BSP_MASK_BRUSHES) && model.m_brushes.size() > 0)
    {
        EXPECT_GT(kinds[BSP_HIT_BRUSH + 2], 0) << "mask " << mask;
    }
    if ((mask & BSP_MASK_ENTITIES) && !entities.empty())
    {
        EXPECT_GT(kinds[BSP_HIT_ENTITY + 2], 0);
    }
}
} // namespace

TEST(BspRay, RandomRaysAgreeWithBruteForceOnEveryLevel)
{
    std::vector<tLevel> levels;
    for (const auto& [name, text] : SmallLevels())
        levels.push_back(Described(text));
    levels.push_back(BuildGrid(3));
    unsigned seed = 1;
    for (const tLevel& level : levels)
    {
        tLoaded loaded = LoadLevel(level);
        for (int mask : {0x400, 0x401, 0x435, 0x43d})
            CompareRays(*loaded.m_tree, level.m_model, 20000 / 4, mask, {}, seed++, 0.05f);
        EXPECT_EQ(loaded.m_tree->m_hitsWithoutSurface, 0u);
    }
}

namespace
{
const tLevel& TwoRoomsLevel()
{
    static const tLevel level = Described(SmallLevels()[1].second);
    return level;
}

cVector3 Dir(float x, float y, float z)
{
    cVector3 d(x, y, z);
    d.Normalize();
    return d;
}
} // namespace

TEST(BspRay, RaysWithLinkedEntitiesAgreeWithBruteForce)
{
    const tLevel level = BuildGrid(3);
    tLoaded loaded = LoadLevel(level);
    SetBspSide(1);
    std::mt19937 rng(99);
    std::vector<std::unique_ptr<cTestEntity>> owned;
    std::vector<cObjEntity*> entities;
    for (int i = 0; i < 200; ++i)
    {
        owned.push_back(std::make_unique<cTestEntity>());
        const cVector3 c = RandomAirPoint(level.m_model, rng);
        owned.back()->SetBox(tAABB{{c.x - 16, c.y - 16, c.z - 16}, {c.x + 16, c.y + 16, c.z + 16}});
        loaded.m_tree->UpdateEntity(owned.back().get());
        entities.push_back(owned.back().get());
    }
    // Rays that start inside an entity box are not counted as hits without 0x1000.
    CompareRays(*loaded.m_tree, level.m_model, 5000, 0xe37 & ~BSP_MASK_CONTENT_CHANGE, entities, 5,
                0.05f);
    CompareRays(*loaded.m_tree, level.m_model, 3000, 0x1635, entities, 6, 0.05f);
    // The other side sees none of them.
    SetBspSide(0);
    CompareRays(*loaded.m_tree, level.m_model, 2000, 0x635, {}, 7, 0.05f);
    SetBspSide(1);
    for (auto& e : owned)
        loaded.m_tree->ClearEntity(e.get());
}

TEST(BspRay, PointQueriesAgreeWithScans)
{
    const tLevel level = BuildGrid(3);
    tLoaded loaded = LoadLevel(level);
    cBspTree& tree = *loaded.m_tree;
    std::mt19937 rng(3);
    const tAABB& world = level.m_model.m_world;
    for (int i = 0; i < 20000; ++i)
    {
        cVector3 p;
        for (int a = 0; a < 3; ++a)
            p[a] = std::uniform_real_distribution<float>(world.m_min[a] - 100.0f,
                                                         world.m_max[a] + 100.0f)(rng);
        const int leaf = tree.GetLeaf(p, 0);
        ASSERT_EQ(leaf, OracleLeaf(tree, p));
        bool inBrush = false;
        for (int b = 0; b < tree.m_brushCount; ++b)
        {
            const tAABB& bb = tree.m_brushes[b].m_bounds;
            if (!(tree.m_brushes[b].m_flags & BSP_BRUSH_SINGLE_POLYGON) && p.x > bb.m_min.x &&
                p.x < bb.m_max.x && p.y > bb.m_min.y && p.y < bb.m_max.y && p.z > bb.m_min.z &&
                p.z < bb.m_max.z && !(tree.m_brushes[b].m_flags & BSP_BRUSH_CONTENT_BITS & ~0x1))
                inBrush = true;
        }
        EXPECT_EQ(tree.PointInSolid(p, 0x1), (leaf == -1 || inBrush) ? 1 : 0);
    }
    EXPECT_EQ(tree.m_queryCounters[BSP_QUERY_ANONYMOUS][BSP_COUNT_GET_LEAF], 40000);
}

// Every point GetLeaf puts in a leaf of a content lies in that content's bounds; points away
// from it do not; the bounds follow the level through Scale and a load into the same tree.
TEST(BspRay, ContentBoundsHoldEveryLeafOfTheContent)
{
    const tLevel level = BuildGrid(3);
    tLoaded loaded = LoadLevel(level);
    cBspTree& tree = *loaded.m_tree;
    std::vector<int> contents;
    for (int i = 0; i < tree.m_leafCount; ++i)
        if (std::find(contents.begin(), contents.end(), tree.m_leaves[i].m_content) ==
            contents.end())
            contents.push_back(tree.m_leaves[i].m_content);
    ASSERT_GE(contents.size(), 2u) << "the grid level has air and water";
    const tAABB world = level.m_model.m_world;
    auto check = [&](float scale, unsigned seed)
    {
        std::mt19937 rng(seed);
        std::vector<int> inside(contents.size()), outside(contents.size());
        for (int i = 0; i < 20000; ++i)
        {
            cVector3 p;
            for (int a = 0; a < 3; ++a)
                p[a] = scale * std::uniform_real_distribution<float>(world.m_min[a] - 100.0f,
                                                                     world.m_max[a] + 100.0f)(rng);
            const int leaf = tree.GetLeaf(p, 0);
            for (size_t c = 0; c < contents.size(); ++c)
            {
                const int may = tree.MayBeInContent(p, contents[c]);
                if (leaf >= 0 && tree.m_leaves[leaf].m_content == contents[c])
                {
                    ASSERT_EQ(may, 1) << "content " << contents[c] << " at " << p.x << " "
                                      << p.y << " " << p.z;
                    ++inside[c];
                }
                outside[c] += may == 0;
            }
            ASSERT_EQ(tree.MayBeInContent(p, 77), 0) << "no leaf has content 77";
        }
        for (size_t c = 0; c < contents.size(); ++c)
        {
            EXPECT_GT(inside[c], 0) << "content " << contents[c];
            EXPECT_GT(outside[c], 0) << "content " << contents[c];
        }
    };
    check(1.0f, 5);
    tree.Scale(0.01f);
    check(0.01f, 6);
    // A level of one dry room, loaded into the same tree: none of the first level's water is
    // left.
    const tLevel room = Described("room 0 0 0 512 256 512\n");
    ASSERT_EQ(tree.LoadFromMemory(room.m_bytes.data(), room.m_bytes.size(),
                                  BSP_LOAD_ALL & ~(BSP_LOAD_SHADERS | BSP_LOAD_LIGHTMAPS)),
              1);
    int roomContents = 0;
    for (int c : contents)
    {
        bool has = false;
        for (int i = 0; i < tree.m_leafCount; ++i)
            has = has || tree.m_leaves[i].m_content == c;
        if (has)
            ++roomContents;
        else
            for (const cVector3& p : {cVector3(1.0f, 1.0f, 1.0f), cVector3(250.0f, 30.0f, 250.0f),
                                      cVector3(5000.0f, 10.0f, 5000.0f)})
                EXPECT_EQ(tree.MayBeInContent(p, c), 0) << "content " << c;
    }
    EXPECT_GE(roomContents, 1);
}

TEST(BspRay, PointOnABrushFaceIsOutsideIt)
{
    tLevel level = TwoRoomsLevel();
    // Slant the crate's +x face (64..128 on x and z, 0..64 high) through a point well inside the
    // crate's bounds, so that the face itself, not the bounds, decides for that point.
    const cVector3 onFace(100, 40, 96);
    tBspPlane slant{};
    slant.m_normal.Set(0.6f, 0.8f, 0.0f);
    slant.m_dist = DotProduct(slant.m_normal, onFace);
    slant.m_type = 3;
    tBuiltLevel& model = level.m_model;
    const tBspBrush& crate = model.m_brushes[0];
    ASSERT_EQ(crate.m_bounds.m_max.x, 128.0f);
    int slanted = 0;
    for (int s = crate.m_firstSide; s < crate.m_firstSide + crate.m_sideCount; ++s)
        if (model.m_planes[model.m_brushSides[s].m_plane].m_normal.x == 1.0f)
        {
            model.m_brushSides[s].m_plane = int(model.m_planes.size());
            ++slanted;
        }
    ASSERT_EQ(slanted, 1);
    model.m_planes.push_back(slant);
    level.m_bytes = WriteLevel(model);
    tLoaded loaded = LoadLevel(level);
    cBspTree& tree = *loaded.m_tree;
    EXPECT_EQ(tree.PointInSolid(onFace, 0x1), 0);
    EXPECT_EQ(tree.PointInSolid(cVector3(99, 40, 96), 0x1), 1); // a unit inside the face
    EXPECT_EQ(tree.PointInSolid(cVector3(101, 40, 96), 0x1), 0);
}

TEST(BspRay, LineOfSightAgreesWithBruteForce)
{
    const tLevel level = BuildGrid(3);
    tLoaded loaded = LoadLevel(level);
    cBspTree& tree = *loaded.m_tree;
    SetBspSide(0);
    std::mt19937 rng(11);
    std::vector<std::unique_ptr<cTestEntity>> owned;
    std::vector<cObjEntity*> blockers;
    for (int i = 0; i < 100; ++i)
    {
        owned.push_back(std::make_unique<cTestEntity>());
        const cVector3 c = RandomAirPoint(level.m_model, rng);
        owned.back()->SetBox(tAABB{{c.x - 20, c.y - 20, c.z - 20}, {c.x + 20, c.y + 20, c.z + 20}});
        owned.back()->m_blocks = i % 2; // half of them block in their own test
        tree.UpdateEntity(owned.back().get());
        if (i % 2)
            blockers.push_back(owned.back().get());
    }
    int clear = 0;
    for (int i = 0; i < 10000; ++i)
    {
        const cVector3 a = RandomAirPoint(level.m_model, rng),
                       b = RandomAirPoint(level.m_model, rng);
        cVector3 d(b.x - a.x, b.y - a.y, b.z - a.z);
        const float length = d.Length();
        d.Normalize();
        for (int mask : {0, 0x33, 0x233})
        {
            const tOracleHit ref = OracleRay(tree, a, d, length, mask | BSP_MASK_START_INSIDE,
                                             mask & 0x200 ? blockers : std::vector<cObjEntity*>{});
            const int expect = ref.m_kind == -2 ? 1 : 0;
            ASSERT_EQ(tree.Point2Point(a, b, mask), expect) << "pair " << i << " mask " << mask;
            clear += expect;
        }
    }
    EXPECT_GT(clear, 1000);
    // The entities' own tests ran only for boxes the segment touched and only with 0x200.
    int calls = 0;
    for (auto& e : owned)
        calls += e->m_point2PointCalls;
    EXPECT_GT(calls, 0);
    for (auto& e : owned)
        tree.ClearEntity(e.get());
}

namespace
{
// Three boxes of one room for the box shortcut's edges: a plain one, a sliver and a point.
const tAABB kShortcutBoxes[] = {{{100, 50, 100}, {140, 130, 140}},
                                {{200.25f, 0.5f, 300}, {200.5f, 255, 300.125f}},
                                {{7, 7, 7}, {7, 7, 7}}};

// A coordinate along the axis on, a hair off or far off one of the box's faces or its middle,
// kept inside the room.
float NearBoxFace(std::mt19937& rng, const tAABB& box, int axis)
{
    const float faces[] = {box.m_min[axis], box.m_max[axis],
                           0.5f * (box.m_min[axis] + box.m_max[axis])};
    const float f = faces[rng() % 3];
    float v;
    switch (rng() % 6)
    {
    case 0:
        v = f;
        break;
    case 1:
        v = std::nextafter(f, 1e30f);
        break;
    case 2:
        v = std::nextafter(f, -1e30f);
        break;
    case 3:
        v = f + std::uniform_real_distribution<float>(-1e-3f, 1e-3f)(rng);
        break;
    case 4:
        v = f * (1.0f + std::uniform_real_distribution<float>(-3e-6f, 3e-6f)(rng));
        break;
    default:
        v = f + std::uniform_real_distribution<float>(-60.0f, 60.0f)(rng);
        break;
    }
    return std::clamp(v, 1.0f, axis == 1 ? 255.0f : 511.0f);
}
} // namespace

// In one room (one leaf, so a line is never cut at a node), a line of sight is blocked by an
// entity that blocks in its own test exactly when the box test of the whole line touches the
// entity's box: the sight walk skips the box test for boxes wholly beyond the line's own box,
// and must not skip one the box test would have touched. The ends lie on, a hair off and far
// off the boxes' faces and edges, where rounding decides.
TEST(BspRay, LineOfSightSkipsOnlyBoxesTheBoxTestMisses)
{
    const tLevel level = Described("room 0 0 0 512 256 512\n");
    tLoaded loaded = LoadLevel(level);
    cBspTree& tree = *loaded.m_tree;
    SetBspSide(0);
    const int leaf = tree.GetLeaf(cVector3(100, 100, 100));
    ASSERT_GE(leaf, 0);
    ASSERT_EQ(tree.GetLeaf(cVector3(400, 200, 400)), leaf);
    const auto& boxes = kShortcutBoxes;
    std::vector<std::unique_ptr<cTestEntity>> owned;
    for (const tAABB& box : boxes)
    {
        owned.push_back(std::make_unique<cTestEntity>());
        owned.back()->SetBox(box);
        owned.back()->m_blocks = 1;
        tree.UpdateEntity(owned.back().get());
    }
    std::mt19937 rng(5);
    auto near = [&](const tAABB& box, int axis) { return NearBoxFace(rng, box, axis); };
    int blocked = 0, clear = 0;
    for (int i = 0; i < 60000; ++i)
    {
        const tAABB& box = boxes[i % 3];
        const cVector3 a(near(box, 0), near(box, 1), near(box, 2));
        const cVector3 b(near(box, 0), near(box, 1), near(box, 2));
        bool touched = false;
        for (const tAABB& other : boxes)
            touched = touched || tree.RayHitAABB(a, b, other, nullptr) != 0;
        const int seen = tree.Point2Point(a, b, 0x200);
        ASSERT_EQ(seen, touched ? 0 : 1) << i << " " << a.x << "," << a.y << "," << a.z << " to "
                                         << b.x << "," << b.y << "," << b.z;
        blocked += !seen;
        clear += seen;
    }
    EXPECT_GT(blocked, 5000);
    EXPECT_GT(clear, 5000);
    for (auto& e : owned)
        tree.ClearEntity(e.get());
}

// The same shortcut in a ray's walk over a leaf's entities: in one room, rays with ends on, a
// hair off and far off the faces and edges of three boxes answer the entity and the point that
// the leaf's plain walk gives (each box's test on the ray cut at the nearest hit so far, in the
// leaf's link order), and the query counters count every ray-visible box of the leaf once.
TEST(BspRay, RayHitSkipsOnlyBoxesTheBoxTestMisses)
{
    const tLevel level = Described("room 0 0 0 512 256 512\n");
    tLoaded loaded = LoadLevel(level);
    cBspTree& tree = *loaded.m_tree;
    SetBspSide(0);
    const int leaf = tree.GetLeaf(cVector3(100, 100, 100));
    ASSERT_GE(leaf, 0);
    const auto& boxes = kShortcutBoxes;
    std::vector<std::unique_ptr<cTestEntity>> owned;
    for (const tAABB& box : boxes)
    {
        owned.push_back(std::make_unique<cTestEntity>());
        owned.back()->SetBox(box);
        tree.UpdateEntity(owned.back().get());
        ASSERT_EQ(tree.GetLeaf(cVector3(box.m_min.x, box.m_min.y, box.m_min.z)), leaf);
    }
    std::mt19937 rng(5);
    auto near = [&](const tAABB& box, int axis) { return NearBoxFace(rng, box, axis); };
    const tBspLinkPool& pool = tree.GetLinkPool(BSP_POOL_LEAF_ENTITY, 0);
    const int category = GetBspQueryCategory();
    int hits = 0, misses = 0, inside = 0;
    for (int i = 0; i < 60000; ++i)
    {
        const tAABB& box = boxes[i % 3];
        const cVector3 a(near(box, 0), near(box, 1), near(box, 2));
        const cVector3 b(near(box, 0), near(box, 1), near(box, 2));
        cVector3 direction = VectorSubtract(b, a);
        const float length = direction.Length();
        if (!(length > 0.0f))
            continue;
        direction.Normalize();
        const int mask = BSP_MASK_ENTITIES | (i % 2 ? BSP_MASK_START_INSIDE : 0);
        // The leaf's plain walk, on the ray's own end point.
        cVector3 e(a.x + direction.x * length, a.y + direction.y * length,
                   a.z + direction.z * length);
        cObjEntity* expected = nullptr;
        int visible = 0;
        for (int k = tree.m_leaves[leaf].m_linkHead[0]; k != -1; k = pool.m_links[k].m_next)
        {
            cObjEntity* entity = pool.m_links[k].m_entity;
            if (!(entity->m_properties & kEntityRayVisible))
                continue;
            ++visible;
            tRayHit at;
            const int r = tree.RayHitAABB(a, e, entity->m_bound, &at);
            if (r == 1)
            {
                expected = entity;
                e = at.m_point;
            }
            else if (r == -1 && (mask & BSP_MASK_START_INSIDE))
            {
                expected = entity;
                e = a;
            }
        }
        const int counted = tree.m_queryCounters[category][BSP_COUNT_RAY_HIT_AABB];
        tRayHit hit{};
        hit.m_kind = -1;
        const int r = tree.RayHit(a, direction, length, &hit, mask);
        ASSERT_EQ(tree.m_queryCounters[category][BSP_COUNT_RAY_HIT_AABB] - counted, visible) << i;
        if (!expected)
        {
            ASSERT_TRUE(r != 1 || hit.m_kind != BSP_HIT_ENTITY) << i;
            ++misses;
            continue;
        }
        ASSERT_EQ(r, 1) << i;
        ASSERT_EQ(hit.m_kind, BSP_HIT_ENTITY) << i;
        ASSERT_EQ(hit.m_entity, expected) << i;
        ASSERT_EQ(std::memcmp(&hit.m_point, &e, sizeof e), 0)
            << i << " " << a.x << "," << a.y << "," << a.z << " to " << b.x << "," << b.y << ","
            << b.z;
        ++hits;
        inside += e.x == a.x && e.y == a.y && e.z == a.z;
    }
    EXPECT_GT(hits, 5000);
    EXPECT_GT(misses, 5000);
    EXPECT_GT(inside, 100);
    for (auto& e : owned)
        tree.ClearEntity(e.get());
}

// A ray that starts in the solid world or inside a brush answers -1, and its record then says
// "no hit" whatever the caller's record held before: callers that test the answer for truth read
// on (an effect looks for the floor under it), and a stale or zeroed record would read as a world
// hit on surface 0.
TEST(BspRay, AStartInsideLeavesARecordOfNoHit)
{
    const tLevel& level = TwoRoomsLevel();
    tLoaded loaded = LoadLevel(level);
    cBspTree& tree = *loaded.m_tree;
    // In the wall between the rooms, and inside the crate (64..128 on x and z, 0..64 high).
    const cVector3 starts[2] = {cVector3(600, 100, 100), cVector3(96, 32, 96)};
    for (const cVector3& start : starts)
        for (const uint8_t poison : {uint8_t(0x00), uint8_t(0xA5)})
        {
            tRayHit hit;
            memset(&hit, poison, sizeof hit);
            ASSERT_EQ(tree.RayHit(start, Dir(0, -1, 0), 100, &hit, 0x401), -1) << start.x;
            EXPECT_EQ(hit.m_kind, BSP_HIT_NONE) << start.x << " " << int(poison);
            EXPECT_EQ(hit.m_surface, -1) << start.x << " " << int(poison);
            EXPECT_EQ(hit.m_brush, -1) << start.x << " " << int(poison);
            EXPECT_EQ(hit.m_entity, nullptr) << start.x << " " << int(poison);
            EXPECT_EQ(std::memcmp(&hit.m_point, &start, sizeof start), 0) << start.x;

            tRayHit entry, exit;
            memset(&entry, poison, sizeof entry);
            memset(&exit, poison, sizeof exit);
            ASSERT_EQ(tree.RayHit2(start, Dir(1, 0, 0), 100, &entry, &exit, 0x401), -1)
                << start.x;
            EXPECT_EQ(entry.m_kind, BSP_HIT_NONE) << start.x << " " << int(poison);
            EXPECT_EQ(entry.m_surface, -1) << start.x << " " << int(poison);
            EXPECT_EQ(std::memcmp(&entry.m_point, &start, sizeof start), 0) << start.x;
            EXPECT_EQ(exit.m_kind, BSP_HIT_NONE) << start.x << " " << int(poison);
        }
}

TEST(BspRay, EdgeCases)
{
    const tLevel& level = TwoRoomsLevel();
    tLoaded loaded = LoadLevel(level);
    cBspTree& tree = *loaded.m_tree;
    tRayHit hit{};

    // Start in solid: -1 from RayHit, blocked for Point2Point.
    EXPECT_EQ(tree.RayHit(cVector3(600, 100, 100), Dir(1, 0, 0), 100, &hit, 0x401), -1);
    EXPECT_EQ(tree.Point2Point(cVector3(600, 100, 100), cVector3(300, 100, 100), 0), 0);

    // Through the wall between the rooms: entry and exit with their surfaces.
    tRayHit entry{}, exit{};
    ASSERT_EQ(tree.RayHit2(cVector3(300, 200, 100), Dir(1, 0, 0), 2000, &entry, &exit, 0x400), 1);
    EXPECT_EQ(entry.m_kind, BSP_HIT_WORLD);
    EXPECT_FLOAT_EQ(entry.m_point.x, 512.0f);
    EXPECT_EQ(entry.m_normal.x, -1.0f);
    ASSERT_EQ(exit.m_kind, BSP_HIT_WORLD);
    EXPECT_FLOAT_EQ(exit.m_point.x, 768.0f);
    EXPECT_EQ(exit.m_normal.x, 1.0f);
    EXPECT_NE(exit.m_surface, -1);

    // The one-sided pane at z = 400 faces +z: seen from +z only.
    ASSERT_EQ(tree.RayHit(cVector3(320, 64, 480), Dir(0, 0, -1), 200, &hit, 0x401), 1);
    EXPECT_EQ(hit.m_kind, BSP_HIT_BRUSH);
    EXPECT_FLOAT_EQ(hit.m_point.z, 400.0f);
    ASSERT_EQ(tree.RayHit(cVector3(320, 64, 300), Dir(0, 0, 1), 300, &hit, 0x401), 1);
    EXPECT_EQ(hit.m_kind, BSP_HIT_WORLD); // passes the pane from behind, hits the wall
    EXPECT_FLOAT_EQ(hit.m_point.z, 512.0f);

    // The two-sided glass in the doorway at x = 512: both ways, and RayHit2 names the other face.
    for (float dir : {1.0f, -1.0f})
    {
        const cVector3 start(dir > 0 ? 400.0f : 640.0f, 100.0f, 256.0f);
        ASSERT_EQ(tree.RayHit2(start, Dir(dir, 0, 0), 300, &entry, &exit, 0x401), 1);
        EXPECT_EQ(entry.m_kind, BSP_HIT_BRUSH);
        EXPECT_EQ(entry.m_brush, level.m_model.m_glassBrush);
        EXPECT_FLOAT_EQ(entry.m_point.x, 512.0f);
        EXPECT_EQ(entry.m_normal.x, -dir);
        ASSERT_EQ(exit.m_kind, BSP_HIT_BRUSH);
        EXPECT_NE(exit.m_surface, entry.m_surface);
        EXPECT_EQ(exit.m_normal.x, dir);
    }
    // A solid brush: entry and exit of the crate (64..128 on x and z, 0..64 high).
    ASSERT_EQ(tree.RayHit2(cVector3(20, 32, 96), Dir(1, 0, 0), 300, &entry, &exit, 0x401), 1);
    EXPECT_EQ(entry.m_kind, BSP_HIT_BRUSH);
    EXPECT_FLOAT_EQ(entry.m_point.x, 64.0f);
    ASSERT_EQ(exit.m_kind, BSP_HIT_BRUSH);
    EXPECT_FLOAT_EQ(exit.m_point.x, 128.0f);

    // A segment lying in a side plane of the crate misses it; one in its top face plane too.
    EXPECT_EQ(
        tree.RayHitBrush(cVector3(64, 32, 20), cVector3(64, 32, 200), tree.m_brushes[0], &hit), 0);
    EXPECT_EQ(tree.RayHit(cVector3(20, 64, 96), Dir(1, 0, 0), 1000, &hit, 0x401), 1);
    EXPECT_EQ(hit.m_kind, BSP_HIT_WORLD);
    // A segment in a box face plane is not cut by that face but still hits the box.
    const tAABB box{{0, 0, 0}, {10, 10, 10}};
    EXPECT_EQ(tree.RayHitAABB(cVector3(-5, 0, 5), cVector3(5, 0, 5), box, &hit), 1);
    EXPECT_FLOAT_EQ(hit.m_point.x, 0.0f);
    EXPECT_EQ(tree.RayHitAABB(cVector3(5, 5, 5), cVector3(20, 5, 5), box, &hit), -1);
    EXPECT_EQ(tree.RayHitAABB(cVector3(-5, 20, 5), cVector3(5, 20, 5), box, &hit), 0);
    EXPECT_EQ(tree.RayHitAABBOff(cVector3(-5, 11, 5), cVector3(5, 11, 5), 2.0f, box, &hit), 1);

    // Content change: from air into the water (content 2, y < 64 at x 896..1152, z 128..384).
    ASSERT_EQ(tree.RayHit(cVector3(1000, 150, 250), Dir(0, -1, 0), 300, &hit, 0xc01), 1);
    EXPECT_EQ(hit.m_kind, BSP_HIT_CONTENT);
    EXPECT_EQ(hit.m_contentBefore, 1);
    EXPECT_EQ(hit.m_contentAfter, 2);
    EXPECT_FLOAT_EQ(hit.m_point.y, 64.0f);
    ASSERT_NE(hit.m_surface, -1);
    EXPECT_STREQ(tree.m_shaders[tree.m_surfaces[hit.m_surface].m_shader].m_name, "water_test");
    EXPECT_EQ(tree.m_leaves[hit.m_leaf].m_content, 1);
    // ... and out of it again.
    ASSERT_EQ(tree.RayHit(cVector3(1000, 30, 250), Dir(0, 1, 0), 300, &hit, 0xc01), 1);
    EXPECT_EQ(hit.m_contentBefore, 2);
    EXPECT_EQ(hit.m_contentAfter, 1);
    EXPECT_EQ(tree.m_leaves[hit.m_leaf].m_content, 2);
    // Without 0x800 the water is passed.
    ASSERT_EQ(tree.RayHit(cVector3(1000, 150, 250), Dir(0, -1, 0), 300, &hit, 0x401), 1);
    EXPECT_EQ(hit.m_kind, BSP_HIT_WORLD);
    EXPECT_FLOAT_EQ(hit.m_point.y, 0.0f);

    // Entity box in front of a brush wins; behind it the brush hides it.
    SetBspSide(0);
    cTestEntity near, far;
    near.SetBox(tAABB{{30, 20, 80}, {40, 40, 110}});
    far.SetBox(tAABB{{200, 20, 80}, {210, 40, 110}});
    tree.UpdateEntity(&near);
    tree.UpdateEntity(&far);
    ASSERT_EQ(tree.RayHit(cVector3(10, 32, 96), Dir(1, 0, 0), 300, &hit, 0x601), 1);
    EXPECT_EQ(hit.m_kind, BSP_HIT_ENTITY);
    EXPECT_EQ(hit.m_entity, &near);
    EXPECT_FLOAT_EQ(hit.m_point.x, 30.0f);
    ASSERT_EQ(tree.RayHit(cVector3(140, 32, 96), Dir(-1, 0, 0), 300, &hit, 0x601), 1);
    EXPECT_EQ(hit.m_kind, BSP_HIT_BRUSH); // the crate hides the near box from this side
    ASSERT_EQ(tree.RayHit(cVector3(140, 32, 96), Dir(1, 0, 0), 300, &hit, 0x601), 1);
    EXPECT_EQ(hit.m_entity, &far);
    // A start inside an entity box counts only with 0x1000.
    ASSERT_EQ(tree.RayHit(cVector3(35, 30, 96), Dir(0, 0, 1), 1000, &hit, 0x201), 1);
    EXPECT_EQ(hit.m_kind, BSP_HIT_WORLD);
    ASSERT_EQ(tree.RayHit(cVector3(35, 30, 96), Dir(0, 0, 1), 300, &hit, 0x1201), 1);
    EXPECT_EQ(hit.m_kind, BSP_HIT_ENTITY);
    EXPECT_FLOAT_EQ(hit.m_point.z, 96.0f);
    // Not visible to rays without the properties bit.
    near.m_properties = 0;
    ASSERT_EQ(tree.RayHit(cVector3(10, 32, 96), Dir(1, 0, 0), 300, &hit, 0x601), 1);
    EXPECT_EQ(hit.m_kind, BSP_HIT_BRUSH);
    tree.ClearEntity(&near);
    tree.ClearEntity(&far);
}

TEST(BspRay, SegmentInANodePlaneTakesTheBackChild)
{
    const tLevel level = BuildGrid(2);
    tLoaded loaded = LoadLevel(level);
    cBspTree& tree = *loaded.m_tree;
    int tested = 0;
    std::mt19937 rng(21);
    for (int i = 0; i < 2000 && tested < 50; ++i)
    {
        cVector3 p = RandomAirPoint(level.m_model, rng);
        // Move the point onto a node plane on its way down and walk along that plane.
        int node = 0, axis = -1;
        float coord = 0.0f;
        while (node > 0 || (node == 0 && axis == -1))
        {
            const tBspNode& n = tree.m_nodes[node];
            const tBspPlane& plane = tree.m_planes[n.m_plane];
            if (n.m_children[0] != 0 && n.m_children[1] != 0 &&
                plane.m_dist > level.m_model.m_world.m_min[plane.m_type] &&
                plane.m_dist < level.m_model.m_world.m_max[plane.m_type] && (rng() & 1))
            {
                axis = plane.m_type;
                coord = plane.m_dist;
                break;
            }
            const int child = p[plane.m_type] > plane.m_dist ? n.m_children[0] : n.m_children[1];
            if (child <= 0)
                break;
            node = child;
        }
        if (axis < 0)
            continue;
        p[axis] = coord;
        const int leaf = tree.GetLeaf(p, 0);
        if (leaf < 0)
            continue;
        // On the plane a point goes to the back child: its leaf ends at the plane.
        EXPECT_LE(tree.m_leaves[leaf].m_bounds.m_max[axis], coord);
        cVector3 d(0, 0, 0);
        d[(axis + 1) % 3] = 1.0f;
        tRayHit hit;
        tree.RayHit(p, d, 100.0f, &hit, 0x10000);
        for (int k = 0; k < tree.m_visitedLeafCount; ++k)
            EXPECT_LE(tree.m_leaves[tree.m_visitedLeaves[k]].m_bounds.m_max[axis], coord);
        ++tested;
    }
    EXPECT_GT(tested, 10);
}

TEST(BspRay, FromAPointOnANodePlaneRaysAndSightLinesKeepToTheirSide)
{
    // Starts exactly on node planes between air on both sides (an eye on a doorway's plane):
    // every ray and sight line must meet the walls a brute-force test finds, in either direction.
    const tLevel level = BuildGrid(3);
    tLoaded loaded = LoadLevel(level);
    cBspTree& tree = *loaded.m_tree;
    std::mt19937 rng(1707);
    int starts = 0, rays = 0, misses = 0;
    for (int i = 0; i < 20000 && starts < 200; ++i)
    {
        cVector3 p = RandomAirPoint(level.m_model, rng);
        const tBspNode& n =
            tree.m_nodes[std::uniform_int_distribution<int>(0, tree.m_nodeCount - 1)(rng)];
        const tBspPlane& plane = tree.m_planes[n.m_plane];
        if (plane.m_type > 2)
            continue;
        p[plane.m_type] = plane.m_dist;
        cVector3 before = p, after = p;
        before[plane.m_type] -= 0.01f;
        after[plane.m_type] += 0.01f;
        if (tree.GetLeaf(p, 0) < 0 || tree.PointInSolid(before, 0) || tree.PointInSolid(after, 0))
            continue;
        ++starts;
        for (int k = 0; k < 8; ++k)
        {
            cVector3 dir = RandomDirection(rng);
            // Half of them cross the plane's own axis at a shallow angle.
            if (k & 1)
                dir[plane.m_type] *= 0.05f;
            dir.Normalize();
            tRayHit hit{};
            const int r = tree.RayHit(p, dir, 3000.0f, &hit, 0);
            const tOracleHit ref = OracleRay(tree, p, dir, 3000.0f, 0, {});
            ++rays;
            const bool same =
                ref.m_kind == -2
                    ? r == 0
                    : r == 1 && VectorSubtract(hit.m_point, ref.m_point).Length() <= 0.05f;
            if (!same && ++misses <= 5)
                ADD_FAILURE() << "ray from (" << p.x << " " << p.y << " " << p.z << ") dir ("
                              << dir.x << " " << dir.y << " " << dir.z << "): tree " << r << " at ("
                              << hit.m_point.x << " " << hit.m_point.y << " " << hit.m_point.z
                              << "), reference kind " << ref.m_kind << " at (" << ref.m_point.x
                              << " " << ref.m_point.y << " " << ref.m_point.z << ")";
            // A sight line to a point beyond the first wall is blocked.
            if (ref.m_kind >= 0 && ref.m_t > 1.0f)
            {
                const cVector3 beyond = VectorAdd(p, VectorScale(dir, ref.m_t + 1.0f));
                EXPECT_EQ(tree.Point2Point(p, beyond, 0), 0);
            }
        }
    }
    EXPECT_GE(starts, 100);
    EXPECT_EQ(misses, 0) << "of " << rays;
}

TEST(BspRay, SkySurfacesAndTheLastSky)
{
    const tLevel& level = TwoRoomsLevel();
    cRecordingRender render;
    cRenderScope scope(&render);
    cBspTree tree;
    ASSERT_EQ(tree.LoadFromMemory(level.m_bytes.data(), level.m_bytes.size(), BSP_LOAD_ALL), 1);
    tRayHit hit{};
    // The second room has a sky ceiling at y = 256.
    ASSERT_EQ(tree.RayHit(cVector3(1000, 128, 100), Dir(0, 1, 0), 500, &hit, 0x401), 1);
    EXPECT_EQ(hit.m_kind, BSP_HIT_SKY);
    EXPECT_FLOAT_EQ(hit.m_point.y, 256.0f);
    ASSERT_EQ(tree.RayHitLastSky(cVector3(1000, 128, 100), Dir(0.1f, 1, 0), 100, &hit), 1);
    EXPECT_FLOAT_EQ(hit.m_point.y, 256.0f);
    EXPECT_EQ(hit.m_normal.y, -1.0f);
    // The first room's ceiling is a wall.
    ASSERT_EQ(tree.RayHit(cVector3(300, 128, 100), Dir(0, 1, 0), 500, &hit, 0x401), 1);
    EXPECT_EQ(hit.m_kind, BSP_HIT_WORLD);
    EXPECT_EQ(tree.RayHitLastSky(cVector3(300, 128, 100), Dir(0, 1, 0), 100, &hit), 0);
}

TEST(BspRay, SolidWithoutASurfaceIsStillAHit)
{
    tLevel level = TwoRoomsLevel();
    // Take every surface away from the leaves of the first room.
    for (tBspLeaf& leaf : level.m_model.m_leaves)
        if (leaf.m_zone == 0)
            leaf.m_surfaceCount = 0;
    level.m_bytes = WriteLevel(level.m_model);
    tLoaded loaded = LoadLevel(level);
    cLogCapture log;
    tRayHit hit{};
    ASSERT_EQ(loaded.m_tree->RayHit(cVector3(300, 200, 100), Dir(1, 0, 0), 2000, &hit, 0x400), 1);
    EXPECT_EQ(hit.m_kind, BSP_HIT_WORLD);
    EXPECT_FLOAT_EQ(hit.m_point.x, 512.0f);
    EXPECT_EQ(hit.m_surface, -1);
    EXPECT_EQ(hit.m_normal.x, -1.0f); // the plane that stopped it, facing the ray
    EXPECT_EQ(loaded.m_tree->m_hitsWithoutSurface, 1u);
    EXPECT_TRUE(log.Contains("lies on no surface"));
    EXPECT_EQ(loaded.m_tree->Point2Point(cVector3(300, 200, 100), cVector3(1000, 200, 100), 0), 0);
}

TEST(BspRay, ContentChangeWithoutASurfaceIsNoHit)
{
    tLevel level = TwoRoomsLevel();
    // Take every surface away from the leaves above and in the water at x 1000, z 250.
    for (tBspLeaf& leaf : level.m_model.m_leaves)
        if (leaf.m_bounds.m_min.x <= 1000 && leaf.m_bounds.m_max.x >= 1000 &&
            leaf.m_bounds.m_min.z <= 250 && leaf.m_bounds.m_max.z >= 250)
            leaf.m_surfaceCount = 0;
    level.m_bytes = WriteLevel(level.m_model);
    tLoaded loaded = LoadLevel(level);
    cBspTree& tree = *loaded.m_tree;
    cLogCapture log;
    // Into the water: the change is found, but with no surface there it is no hit.
    tRayHit hit{};
    hit.m_kind = 99;
    EXPECT_EQ(tree.RayHit(cVector3(1000, 150, 250), Dir(0, -1, 0), 300, &hit, 0xc01), 0);
    EXPECT_EQ(hit.m_kind, 99); // left as it was
    tRayHit entry{}, exit{};
    entry.m_kind = 99;
    EXPECT_EQ(tree.RayHit2(cVector3(1000, 150, 250), Dir(0, -1, 0), 300, &entry, &exit, 0xc01), 0);
    EXPECT_EQ(entry.m_kind, 99);
    EXPECT_EQ(exit.m_kind, BSP_HIT_NONE);
    EXPECT_EQ(tree.m_hitsWithoutSurface, 2u);
    // The solid floor below still stops the ray, surface or not.
    ASSERT_EQ(tree.RayHit(cVector3(1000, 150, 250), Dir(0, -1, 0), 300, &hit, 0x401), 1);
    EXPECT_EQ(hit.m_kind, BSP_HIT_WORLD);
    EXPECT_FLOAT_EQ(hit.m_point.y, 0.0f);
    EXPECT_EQ(hit.m_surface, -1);
}

TEST(BspRay, AnEntitysOwnTestMayQueryTheTreeAgain)
{
    const tLevel& level = TwoRoomsLevel();
    tLoaded loaded = LoadLevel(level);
    cBspTree& tree = *loaded.m_tree;
    SetBspSide(1);
    cTestEntity inner;
    inner.SetBox(tAABB{{200, 50, 200}, {220, 70, 220}});
    inner.m_reenter = &tree;
    inner.m_blocks = 0;
    tree.UpdateEntity(&inner);
    // The segment passes the entity's box, its own test queries the tree, the outer walk goes on
    // to the far room and is blocked by the wall only when it reaches it.
    EXPECT_EQ(tree.Point2Point(cVector3(100, 60, 100), cVector3(400, 60, 400), 0x200), 1);
    EXPECT_EQ(inner.m_point2PointCalls, 1);
    EXPECT_EQ(tree.Point2Point(cVector3(100, 60, 100), cVector3(1000, 60, 400), 0x200), 0);
    inner.m_blocks = 1;
    EXPECT_EQ(tree.Point2Point(cVector3(100, 60, 100), cVector3(400, 60, 400), 0x200), 0);
    EXPECT_EQ(tree.Point2Point(cVector3(100, 60, 100), cVector3(400, 60, 400), 0x0), 1);
    tree.ClearEntity(&inner);
}

// Rays of every length, most of them short (a prop's step, a shot's last leg), against the
// brute-force reference; and rays through the grid's pool with the content-change mask, whose
// answer is known in closed form: the crossing of the water's top plane, with the contents on
// both sides, the surface there and its normal.
TEST(BspRay, ShortRaysAndWaterCrossingsAgreeWithReferences)
{
    const tLevel level = BuildGrid(3);
    tLoaded loaded = LoadLevel(level);
    cBspTree& tree = *loaded.m_tree;
    std::mt19937 rng(4242);
    std::uniform_real_distribution<float> logLength(-1.0f, std::log(3000.0f));
    int mismatches = 0, hits = 0, misses = 0;
    for (int i = 0; i < 6000; ++i)
    {
        const cVector3 start = RandomAirPoint(level.m_model, rng);
        const cVector3 dir = RandomDirection(rng);
        const float length = std::exp(logLength(rng));
        const int mask = i % 2 ? 0x435 : 0x401;
        tRayHit hit{};
        const int r = tree.RayHit(start, dir, length, &hit, mask);
        const tOracleHit ref = OracleRay(tree, start, dir, length, mask, {});
        bool same;
        if (ref.m_kind == -2)
            same = r == 0;
        else if (ref.m_kind == -1)
            same = r == -1;
        else
        {
            const cVector3 d = VectorSubtract(hit.m_point, ref.m_point);
            same = r == 1 && hit.m_kind == ref.m_kind && d.Length() <= 0.05f &&
                   (ref.m_kind != BSP_HIT_BRUSH || hit.m_brush == ref.m_brush);
        }
        (r == 1 ? hits : misses)++;
        if (!same && ++mismatches <= 5)
            ADD_FAILURE() << "ray " << i << " length " << length << " mask " << mask << ": tree "
                          << r << " kind " << hit.m_kind << ", reference kind " << ref.m_kind;
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(hits, 1000);
    EXPECT_GT(misses, 1000);

    // The pool: x and z 1664 .. 1920, water 0 .. 64 high, air (content 1) above it, water
    // content 2. The room's crate stands outside it, at 1600 .. 1664.
    const float kTop = 64.0f;
    std::uniform_real_distribution<float> across(1670.0f, 1914.0f), above(kTop + 0.01f, 250.0f),
        below(0.5f, kTop - 0.01f);
    int crossings = 0;
    for (int i = 0; i < 4000; ++i)
    {
        const bool down = i % 2 == 0;
        // Half of them short steps straight down or up, as a falling or rising body casts.
        const bool step = i % 4 < 2;
        cVector3 a(across(rng), above(rng), across(rng)), b(across(rng), below(rng), across(rng));
        if (step)
        {
            a.y = kTop + std::uniform_real_distribution<float>(0.01f, 20.0f)(rng);
            b = cVector3(a.x, kTop - std::uniform_real_distribution<float>(0.01f, 20.0f)(rng), a.z);
        }
        const cVector3 from = down ? a : b, to = down ? b : a;
        const cVector3 way = VectorSubtract(to, from);
        const float length = way.Length();
        const cVector3 dir = VectorScale(way, 1.0f / length);
        // Past the far end too, as the prop's ray is (0.2 longer than the step), but never to the
        // pool's floor.
        const float cast = step ? length + 0.2f : length;
        tRayHit hit{};
        ASSERT_EQ(tree.RayHit(from, dir, cast, &hit, 0xc35), 1) << i;
        ASSERT_EQ(hit.m_kind, BSP_HIT_CONTENT) << i;
        const float t = (kTop - from.y) / dir.y;
        EXPECT_NEAR(hit.m_point.x, from.x + dir.x * t, 0.01f) << i;
        EXPECT_NEAR(hit.m_point.y, kTop, 0.01f) << i;
        EXPECT_NEAR(hit.m_point.z, from.z + dir.z * t, 0.01f) << i;
        EXPECT_EQ(hit.m_contentBefore, down ? 1 : 2) << i;
        EXPECT_EQ(hit.m_contentAfter, down ? 2 : 1) << i;
        ASSERT_GE(hit.m_surface, 0) << i;
        const tBspPlane& plane = tree.m_planes[tree.m_surfaces[hit.m_surface].m_plane];
        EXPECT_EQ(std::fabs(plane.m_normal.y), 1.0f) << i;
        EXPECT_EQ(std::fabs(plane.m_dist), kTop) << i;
        EXPECT_EQ(hit.m_normal.y, plane.m_normal.y) << i;
        ++crossings;
        // Rays that stay on one side of the surface see no change: the plain answer.
        const cVector3 high(a.x, kTop + 1.0f, a.z), low(b.x, kTop - 1.0f, b.z);
        const std::pair<cVector3, cVector3> sameSide[2] = {{a, high}, {b, low}};
        for (const auto& [other, end] : sameSide)
        {
            const cVector3 w = VectorSubtract(end, other);
            const float l = w.Length();
            if (l < 0.01f)
                continue;
            const cVector3 d = VectorScale(w, 1.0f / l);
            tRayHit plain{};
            const int r = tree.RayHit(other, d, l, &plain, 0xc35);
            const tOracleHit ref = OracleRay(tree, other, d, l, 0x435, {});
            EXPECT_EQ(r, ref.m_kind == -2 ? 0 : 1) << i;
        }
    }
    EXPECT_EQ(crossings, 4000);
}
