// Bodies against the level (probe rays of boxes, the character's axis rays, the merge) on built
// levels, against a brute-force reference of the room's walls; the wake-up of a leaf's bodies;
// and the pair search against a brute-force scan of all pairs.
#include "physics/PhysLevel.h"

#include "PhysicsScene.h"
#include "PhysicsTestSupport.h"
#include "foundation/debug/Memory.h"
#include "physics/PhysList.h"
#include "physics/PhysObj.h"
#include "physics/PhysPairs.h"
#include "world/brushmodel/BspModel.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <set>

using namespace phystest;

namespace
{
void ExpectVec(const cVector3& v, float x, float y, float z, float tol = 1e-4f)
{
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

// The air of the one-room level in world units.
const tAABB kRoom{cVector3(0, 0, 0), cVector3(5.12f, 2.56f, 5.12f)};

// The first crossing of the segment from c (inside the room) to q with the room's walls: the
// brute-force reference of one probe.
bool ReferenceProbe(const cVector3& c, const cVector3& q, cVector3& hit, cVector3& normal)
{
    double best = 2.0;
    for (int a = 0; a < 3; ++a)
        for (int side = 0; side < 2; ++side)
        {
            const double wall = side ? kRoom.m_max[a] : kRoom.m_min[a];
            const double d = double(q[a]) - c[a];
            if (d == 0.0)
                continue;
            const double t = (wall - c[a]) / d;
            if (t > 0.0 && t <= 1.0 && t < best)
            {
                best = t;
                normal = g_vectorZero;
                normal[a] = side ? -1.0f : 1.0f;
            }
        }
    if (best > 1.0)
        return false;
    hit.Set(float(c.x + best * (q.x - c.x)), float(c.y + best * (q.y - c.y)),
            float(c.z + best * (q.z - c.z)));
    return true;
}

tColisionInfo Rec(const cVector3& point, const cVector3& normal, float depth)
{
    tColisionInfo r{};
    r.m_point = point;
    r.m_normal = normal;
    r.m_depth = depth;
    return r;
}
} // namespace

TEST(PhysLevel, BoxProbesDocumentedCases)
{
    cScene scene(kOneRoom);
    ASSERT_TRUE(scene.m_loaded);
    cBspTree* tree = &scene.m_tree;
    tBox box;
    MakeBox(0.3f, 0.6f, 0.3f, box);
    box.m_center.Set(2, 0.55f, 2);
    tColisionInfo contacts[kPhysProbeContacts];
    int count = 0, unmerged = 0;
    cVector3 points[kPhysProbeContacts];
    // Flags 0: the four lower corners, 0.05 below the floor.
    ASSERT_EQ(BABoxOnBsp(tree, &box, g_vectorZero, &count, contacts, &unmerged, points, 0), 1);
    ASSERT_EQ(count, 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(contacts[i].m_depth, 0.05f, 1e-4f);
        ExpectVec(contacts[i].m_normal, 0, 1, 0);
    }
    // Merged (0x10): one contact at the mean of the corners, four points; the unmerged count 4.
    ASSERT_EQ(BABoxOnBsp(tree, &box, g_vectorZero, &count, contacts, &unmerged, points, 0x10), 1);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(contacts[0].m_nPoints, 4);
    EXPECT_EQ(unmerged, 4);
    ExpectVec(contacts[0].m_point, 2, -0.05f, 2);
    EXPECT_NEAR(contacts[0].m_depth, 0.05f, 1e-4f);
    // With the face probes (0x50) the -Y face centre joins the group.
    ASSERT_EQ(BABoxOnBsp(tree, &box, g_vectorZero, &count, contacts, &unmerged, points, 0x50), 1);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(contacts[0].m_nPoints, 5);
    // A corner 1.5 behind a wall without 0x40: depth 1.0 at the hit point.
    tBox deep;
    MakeBox(0.1f, 0.1f, 0.1f, deep);
    deep.m_center.Set(0.3f, 1.0f, 2.0f);
    deep.m_extents[0] = 1.8f; // the -x corners reach 1.5 behind the wall at x = 0
    ASSERT_EQ(BABoxOnBsp(tree, &deep, g_vectorZero, &count, contacts, nullptr, nullptr, 0), 1);
    ASSERT_GE(count, 1);
    EXPECT_FLOAT_EQ(contacts[0].m_depth, 1.0f);
    EXPECT_NEAR(contacts[0].m_point.x, 0.0f, 1e-4f);
    // A centre inside solid: 2 and no contact.
    box.m_center.Set(-1, 1, 1);
    EXPECT_EQ(BABoxOnBsp(tree, &box, g_vectorZero, &count, contacts, &unmerged, points, 0x10), 2);
    EXPECT_EQ(count, 0);
    // Free in the air, and with no level at all.
    box.m_center.Set(2, 1.5f, 2);
    EXPECT_EQ(BABoxOnBsp(tree, &box, g_vectorZero, &count, contacts, &unmerged, points, 0x10), 0);
    box.m_center.Set(2, 0.55f, 2);
    EXPECT_EQ(BABoxOnBsp(nullptr, &box, g_vectorZero, &count, contacts, &unmerged, points, 0x10),
              0);
    EXPECT_EQ(count, 0);
}

TEST(PhysLevel, CharacterAxisRays)
{
    cScene scene(kOneRoom);
    ASSERT_TRUE(scene.m_loaded);
    tBox box;
    MakeBox(0.3f, 0.9f, 0.3f, box);
    box.m_center.Set(2, 0.85f, 2);
    tColisionInfo contacts[kPhysProbeContacts];
    int count = 0;
    // Standing 0.05 in the floor: the -Y ray.
    ASSERT_EQ(AABoxOnBsp(&scene.m_tree, &box, &count, contacts, 0), 1);
    ASSERT_EQ(count, 1);
    EXPECT_NEAR(contacts[0].m_depth, 0.05f, 1e-4f);
    ExpectVec(contacts[0].m_normal, 0, 1, 0);
    ExpectVec(contacts[0].m_point, 2, 0, 2);
    // With the shortened box (0x08) the corner test leaves out the lowest part: still one floor.
    ASSERT_EQ(AABoxOnBsp(&scene.m_tree, &box, &count, contacts, 0x08), 1);
    EXPECT_EQ(count, 1);
    // Against a wall: the +X ray.
    box.m_center.Set(5.0f, 1.2f, 2);
    ASSERT_EQ(AABoxOnBsp(&scene.m_tree, &box, &count, contacts, 0), 1);
    ASSERT_EQ(count, 1);
    ExpectVec(contacts[0].m_normal, -1, 0, 0);
    EXPECT_NEAR(contacts[0].m_depth, 0.18f, 1e-4f);
    // Inside the wall: 2.
    box.m_center.Set(6.0f, 1.2f, 2);
    EXPECT_EQ(AABoxOnBsp(&scene.m_tree, &box, &count, contacts, 0), 2);
    EXPECT_EQ(count, 0);
}

TEST(PhysLevel, MergeThresholds)
{
    const cVector3 up = g_axisY;
    const float a99 = std::acos(0.99f), a98 = std::acos(0.98f);
    const cVector3 n99(std::sin(a99), std::cos(a99), 0), n98(std::sin(a98), std::cos(a98), 0);
    struct
    {
        cVector3 normal, offset;
        int merged;
    } cases[] = {
        {n99, {0, -0.005f, 0}, 1}, // 0.005 behind
        {n99, {0, 0.02f, 0}, 1},   // 0.02 in front
        {n99, {0, -0.02f, 0}, 0},  // 0.02 behind
        {n98, {0, 0, 0}, 0},       // a dot product of 0.98 exactly never merges
    };
    for (const auto& c : cases)
    {
        tColisionInfo contacts[2] = {Rec(cVector3(0, 0, 0), up, 0.1f),
                                     Rec(c.offset, c.normal, 0.3f)};
        int count = 2;
        CheckCollisions(&count, contacts);
        EXPECT_EQ(count, c.merged ? 1 : 2);
        if (c.merged)
        {
            EXPECT_EQ(contacts[0].m_nPoints, 2);
            EXPECT_FLOAT_EQ(contacts[0].m_depth, 0.3f);
        }
    }
    // A deep last contact is never dropped by a merge: j's record is replaced by it.
    tColisionInfo contacts[3] = {Rec(cVector3(0, 0, 0), up, 0.1f), Rec(cVector3(1, 0, 0), up, 0.2f),
                                 Rec(cVector3(0, 0, 0), g_axisX, 1.0f)};
    int count = 3;
    CheckCollisions(&count, contacts);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(contacts[0].m_nPoints, 2);
    EXPECT_FLOAT_EQ(contacts[1].m_depth, 1.0f);
}

// Random boxes in the room: every probe agrees with the reference on hit, depth and normal.
TEST(PhysLevel, ProbesAgreeWithTheReference)
{
    cScene scene(kOneRoom);
    ASSERT_TRUE(scene.m_loaded);
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> u(0.2f, 4.9f), uy(0.2f, 2.3f), h(0.05f, 0.6f);
    int hits = 0;
    for (int n = 0; n < 2000; ++n)
    {
        tBox box;
        MakeBox(h(rng), h(rng), h(rng), box);
        RandomAxes(rng, box.m_axes);
        box.m_center.Set(u(rng), uy(rng), u(rng));
        tColisionInfo contacts[kPhysProbeContacts];
        int count = 0, unmerged = 0;
        cVector3 points[kPhysProbeContacts];
        const int r =
            BABoxOnBsp(&scene.m_tree, &box, g_vectorZero, &count, contacts, &unmerged, points, 0);
        // The reference: each corner probe against the walls.
        std::vector<tColisionInfo> expected;
        for (int i = 0; i < 8; ++i)
        {
            cVector3 hit(0, 0, 0), normal(0, 0, 0);
            const cVector3& q = box.m_corners[i];
            if (!ReferenceProbe(box.m_center, q, hit, normal))
                continue;
            tColisionInfo k{};
            k.m_normal = normal;
            k.m_point = q;
            k.m_depth = DotProduct(VectorSubtract(hit, q), normal);
            if (k.m_depth > 1.0f)
            {
                k.m_depth = 1.0f;
                k.m_point = hit;
            }
            // Probes within rounding of the 0.001 threshold are left out of the comparison.
            if (std::fabs(k.m_depth - 0.001f) < 1e-4f)
            {
                expected.clear();
                count = -1;
                break;
            }
            if (k.m_depth >= 0.001f)
                expected.push_back(k);
        }
        if (count < 0)
            continue;
        ASSERT_EQ(count, int(expected.size())) << n;
        if (count)
        {
            ++hits;
            EXPECT_EQ(r, 1);
        }
        for (int i = 0; i < count; ++i)
        {
            EXPECT_NEAR(contacts[i].m_depth, expected[size_t(i)].m_depth, 2e-4f) << n;
            ExpectVec(contacts[i].m_normal, expected[size_t(i)].m_normal.x,
                      expected[size_t(i)].m_normal.y, expected[size_t(i)].m_normal.z, 1e-5f);
            ExpectVec(contacts[i].m_point, expected[size_t(i)].m_point.x,
                      expected[size_t(i)].m_point.y, expected[size_t(i)].m_point.z, 2e-4f);
        }
    }
    EXPECT_GT(hits, 300);
}

namespace
{
// A room with a ramp rising towards +x (x 1 .. 4, height 1, z 1 .. 4) and a crate (x 6 .. 8,
// height 0.6, z 2 .. 3), and the same solids as plane sets (outward normals) for the reference.
const char* const kBrushRoom = "room 0 0 0 1024 256 512\n"
                               "ramp 100 0 100 400 100 400 +x\n"
                               "crate 600 0 200 800 60 300\n"
                               "no sky\nno light\nvis none\n";

struct tRefPlane
{
    cVector3 n;
    float d;
};

std::vector<std::vector<tRefPlane>> BrushRoomSolids()
{
    const float s = 1.0f / std::sqrt(10.0f); // the slope's normal: (-1, 3, 0) / sqrt 10
    return {{{{-s, 3 * s, 0}, -s * 1.0f},
             {{0, -1, 0}, 0.0f},
             {{1, 0, 0}, 4.0f},
             {{0, 0, 1}, 4.0f},
             {{0, 0, -1}, -1.0f}},
            {{{1, 0, 0}, 8.0f},
             {{-1, 0, 0}, -6.0f},
             {{0, 1, 0}, 0.6f},
             {{0, -1, 0}, 0.0f},
             {{0, 0, 1}, 3.0f},
             {{0, 0, -1}, -2.0f}}};
}

// The first solid surface the segment from c to q meets in the brush room: the room's walls from
// inside, then each solid clipped by its planes. -1: c lies inside a solid; 0: no hit; 1: hit.
int ReferenceBrushProbe(const cVector3& c, const cVector3& q, cVector3& hit, cVector3& normal,
                        bool& onSolid)
{
    onSolid = false;
    static const std::vector<std::vector<tRefPlane>> solids = BrushRoomSolids();
    const tAABB room{cVector3(0, 0, 0), cVector3(10.24f, 2.56f, 5.12f)};
    double best = 2.0;
    for (int a = 0; a < 3; ++a)
        for (int side = 0; side < 2; ++side)
        {
            const double wall = side ? room.m_max[a] : room.m_min[a];
            const double d = double(q[a]) - c[a];
            if (d == 0.0)
                continue;
            const double t = (wall - c[a]) / d;
            if (t > 0.0 && t <= 1.0 && t < best)
            {
                best = t;
                normal = g_vectorZero;
                normal[a] = side ? -1.0f : 1.0f;
            }
        }
    for (const std::vector<tRefPlane>& solid : solids)
    {
        double enter = 0.0, leave = 1.0;
        bool outside = false, entered = false;
        cVector3 enterNormal;
        for (const tRefPlane& p : solid)
        {
            const double ds = Dot(D(p.n), D(c)) - p.d, de = Dot(D(p.n), D(q)) - p.d;
            if (ds > 0.0 && de > 0.0)
            {
                outside = true;
                break;
            }
            if (ds <= 0.0 && de <= 0.0)
                continue;
            const double t = ds / (ds - de);
            if (ds > 0.0)
            {
                entered = true;
                if (t > enter)
                {
                    enter = t;
                    enterNormal = p.n;
                }
            }
            else
                leave = std::min(leave, t);
        }
        if (outside)
            continue;
        if (!entered)
            return -1;
        if (enter <= leave && enter < best)
        {
            best = enter;
            normal = enterNormal;
            onSolid = true;
        }
    }
    if (best > 1.0)
        return 0;
    hit.Set(float(c.x + best * (q.x - c.x)), float(c.y + best * (q.y - c.y)),
            float(c.z + best * (q.z - c.z)));
    return 1;
}
} // namespace

// Random boxes among the level's brushes (a ramp and a crate) and walls: every probe agrees with
// the reference (each probe segment clipped against the walls and every solid) on hit, depth,
// point and normal, and a box whose centre lies inside a solid is reported embedded.
TEST(PhysLevel, ProbesAgreeWithTheReferenceAmongBrushes)
{
    cScene scene(kBrushRoom);
    ASSERT_TRUE(scene.m_loaded);
    std::mt19937 rng(19);
    std::uniform_real_distribution<float> ux(0.2f, 10.0f), uy(0.1f, 1.5f), uz(0.2f, 4.9f),
        h(0.05f, 0.6f);
    int hits = 0, brushHits = 0, embedded = 0;
    for (int n = 0; n < 2000; ++n)
    {
        tBox box;
        MakeBox(h(rng), h(rng), h(rng), box);
        RandomAxes(rng, box.m_axes);
        box.m_center.Set(ux(rng), uy(rng), uz(rng));
        TransformBox(box);
        tColisionInfo contacts[kPhysProbeContacts];
        int count = 0, unmerged = 0;
        cVector3 points[kPhysProbeContacts];
        std::vector<tColisionInfo> expected;
        bool inside = false, borderline = false, onBrush = false;
        for (int i = 0; i < 8 && !inside && !borderline; ++i)
        {
            cVector3 hit(0, 0, 0), normal(0, 0, 0);
            bool onSolid = false;
            const cVector3& q = box.m_corners[i];
            const int r = ReferenceBrushProbe(box.m_center, q, hit, normal, onSolid);
            if (r < 0)
                inside = true;
            if (r <= 0)
                continue;
            tColisionInfo k{};
            k.m_normal = normal;
            k.m_point = q;
            k.m_depth = DotProduct(VectorSubtract(hit, q), normal);
            if (k.m_depth > 1.0f)
            {
                k.m_depth = 1.0f;
                k.m_point = hit;
            }
            // Probes within rounding of the 0.001 threshold or grazing an edge of a solid are
            // left out of the comparison.
            borderline = std::fabs(k.m_depth - 0.001f) < 1e-4f;
            if (k.m_depth >= 0.001f)
            {
                expected.push_back(k);
                onBrush = onBrush || onSolid;
            }
        }
        if (borderline)
            continue;
        const int r =
            BABoxOnBsp(&scene.m_tree, &box, g_vectorZero, &count, contacts, &unmerged, points, 0);
        if (inside)
        {
            ++embedded;
            EXPECT_EQ(r, 2) << n;
            EXPECT_EQ(count, 0) << n;
            continue;
        }
        ASSERT_EQ(count, int(expected.size())) << n;
        if (count)
        {
            ++hits;
            EXPECT_EQ(r, 1);
        }
        for (int i = 0; i < count; ++i)
        {
            const tColisionInfo& e = expected[size_t(i)];
            EXPECT_NEAR(contacts[i].m_depth, e.m_depth, 2e-4f) << n;
            ExpectVec(contacts[i].m_normal, e.m_normal.x, e.m_normal.y, e.m_normal.z, 1e-5f);
            ExpectVec(contacts[i].m_point, e.m_point.x, e.m_point.y, e.m_point.z, 2e-4f);
        }
        brushHits += onBrush;
    }
    RecordProperty("hits", hits);
    RecordProperty("brushHits", brushHits);
    RecordProperty("embedded", embedded);
    EXPECT_GT(hits, 300);
    EXPECT_GT(brushHits, 100);
    EXPECT_GT(embedded, 20);
}

TEST(PhysLevel, ActivateTheBodiesOfALeaf)
{
    cScene scene(kOneRoom);
    ASSERT_TRUE(scene.m_loaded);
    cPhysicsObject* box = scene.AddBox(cVector3(2, 0.25f, 2), cVector3(0.25f, 0.25f, 0.25f), 10.0f);
    box->Stop();
    EXPECT_EQ(box->m_body->m_active, 0);
    ActivatePhysObjectsInLeaf(&scene.m_tree, -1);
    ActivatePhysObjectsInLeaf(&scene.m_tree, scene.m_tree.m_leafCount);
    ActivatePhysObjectsInLeaf(nullptr, 0);
    EXPECT_EQ(box->m_body->m_active, 0);
    const int leaf = scene.m_tree.GetLeaf(cVector3(2, 0.25f, 2));
    ASSERT_GE(leaf, 0);
    ActivatePhysObjectsInLeaf(&scene.m_tree, leaf);
    EXPECT_EQ(box->m_body->m_active, 1);
    EXPECT_TRUE(scene.m_world.m_objectsToForceActivate->IsInList(box));
}

// 200 bodies at random in the 2 x 2 grid: the pairs that reach the narrow test are those of a
// brute-force scan (speed-grown bounds overlapping strictly), once per shared leaf and direction.
TEST(PhysLevel, PairSearchMatchesTheBruteForceScan)
{
    cScene scene(kGrid2, 256);
    ASSERT_TRUE(scene.m_loaded);
    std::mt19937 rng(10);
    std::uniform_real_distribution<float> room(0.4f, 4.7f), high(0.3f, 2.0f), v(-5.0f, 5.0f);
    std::uniform_int_distribution<int> which(0, 3);
    for (int n = 0; n < 200; ++n)
    {
        const int r = which(rng);
        const cVector3 pos(room(rng) + 7.68f * (r % 2), high(rng), room(rng) + 7.68f * (r / 2));
        cPhysicsObject* o = scene.AddBox(pos, cVector3(0.2f, 0.2f, 0.2f), 10.0f);
        o->m_body->m_linVel.Set(v(rng), v(rng), v(rng));
        o->TestAllColisions();
    }
    cPhysManager& w = scene.m_world;
    // The brute-force count.
    std::vector<std::set<int>> leaves(scene.m_entities.size());
    for (size_t i = 0; i < scene.m_entities.size(); ++i)
    {
        int found[256], count = 256;
        scene.m_tree.LeafsInBound(scene.m_entities[i]->m_bound, found, &count);
        leaves[i].insert(found, found + count);
    }
    auto grown = [&](size_t i)
    {
        tAABB b = scene.m_entities[i]->m_bound;
        const float g = 0.04f * scene.m_entities[i]->m_physModel->m_body->m_linVel.Length();
        for (int a = 0; a < 3; ++a)
            if (b.m_max[a] - b.m_min[a] < g)
            {
                b.m_min[a] -= g;
                b.m_max[a] += g;
            }
        return b;
    };
    int expected = 0;
    for (size_t i = 0; i < scene.m_entities.size(); ++i)
        for (size_t j = 0; j < scene.m_entities.size(); ++j)
        {
            if (i == j)
                continue;
            const tAABB a = grown(i), b = grown(j);
            bool overlap = true;
            for (int k = 0; k < 3; ++k)
                overlap = overlap && a.m_max[k] > b.m_min[k] && a.m_min[k] < b.m_max[k];
            if (!overlap)
                continue;
            int shared = 0;
            for (int leaf : leaves[i])
                shared += int(leaves[j].count(leaf));
            expected += shared;
        }
    w.m_nPairTests = 0;
    w.m_nPairCandidates = 0;
    for (int place = 0; place < w.m_activeObjects->NObjectsInList(); ++place)
        w.m_objects[w.m_activeObjects->ObjectIndex(place)]->m_colidedList->ResetList();
    EXPECT_EQ(AskBsp(&w, &scene.m_tree), 200);
    EXPECT_EQ(int(w.m_nPairTests), expected);
    EXPECT_GT(expected, 20);
    EXPECT_LE(int(w.m_nPairTests), int(w.m_nPairCandidates));
    w.m_nColData = 0;
}

namespace
{
// The pair pass for plain bodies spelled out step by step: every bound refreshed each time it is
// met, the grown boxes formed for every candidate. AskBsp skips the repeats that cannot change
// anything; this is what it must match.
void LiteralPairPass(cPhysManager& m, cBspTree& tree)
{
    auto refresh = [](cObjEntity* e)
    {
        if (!e->m_bBoundUpdated)
            e->UpdateAABB();
        e->m_bBoundUpdated = 0;
    };
    auto grown = [](const cObjEntity* e, const cPhysObj* body)
    {
        tAABB b = e->m_bound;
        const float g = 0.04f * body->m_linVel.Length();
        for (int k = 0; k < 3; ++k)
            if (b.m_max[k] - b.m_min[k] < g)
            {
                b.m_min[k] -= g;
                b.m_max[k] += g;
            }
        return b;
    };
    auto overlap = [](const tAABB& a, const tAABB& b)
    {
        for (int k = 0; k < 3; ++k)
            if (!(a.m_max[k] > b.m_min[k] && a.m_min[k] < b.m_max[k]))
                return false;
        return true;
    };
    for (int place = 0; place < m.m_activeObjects->NObjectsInList(); ++place)
    {
        cPhysicsObject* a = m.m_objects[m.m_activeObjects->ObjectIndex(place)];
        cObjEntity* e = a->m_entity;
        refresh(e);
        int leaf = -1;
        for (int l = tree.FirstServerLeafOf(e, &leaf); l != -1; l = tree.NextServerLeafOf(l, &leaf))
        {
            cObjEntity* o = nullptr;
            for (int k = tree.FirstServerEntityIn(leaf, &o); k != -1;
                 k = tree.NextServerEntityIn(k, &o))
            {
                refresh(o);
                cPhysicsObject* b = o->m_physModel;
                if (!b || o == e || !m.StillTestColision(a, b))
                    continue;
                ++m.m_nPairCandidates;
                if (!overlap(grown(e, a->m_body), grown(o, b->m_body)))
                    continue;
                ++m.m_nPairTests;
                int swapped = 0;
                if (overlap(e->m_bound, o->m_bound) && m.TestColision(a, b, &swapped))
                    m.AddPhysManagerColisionData(a, b, &m.m_contact, swapped);
            }
        }
    }
}

// A contact callback that throws the reporting body 0.3 along x (and 0.5 up on every third
// report): the bounds met later in the same pass must follow.
int g_throws = 0;
void ThrowOnContact(void* data, void*)
{
    cPhysicsObject* o = static_cast<cPhysicsObject*>(data);
    o->m_body->m_pos.x += 0.3f;
    if (++g_throws % 3 == 0)
        o->m_body->m_pos.y += 0.5f;
    o->m_body->m_linVel.x += 2.0f;
}

// The pass of a fresh crowded scene, by AskBsp or by the literal form: its counters and reports.
struct tPassResult
{
    int candidates, tests;
    std::vector<int> slots;
    std::vector<float> points;
};

tPassResult RunPass(bool literal, bool callbacks)
{
    cScene scene(kGrid2, 256);
    g_throws = 0;
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> room(0.4f, 4.7f), high(0.3f, 1.2f), v(-5.0f, 5.0f);
    std::uniform_int_distribution<int> which(0, 3);
    for (int n = 0; n < 160; ++n)
    {
        const int r = which(rng);
        const cVector3 pos(room(rng) * 0.5f + 7.68f * (r % 2), high(rng),
                           room(rng) * 0.5f + 7.68f * (r / 2));
        cPhysicsObject* o = scene.AddBox(pos, cVector3(0.25f, 0.25f, 0.25f), 10.0f);
        o->m_body->m_linVel.Set(v(rng), v(rng), v(rng));
        o->TestAllColisions();
        if (callbacks)
        {
            o->m_callbackFlags = 0x01;
            o->m_callbackData = o;
            o->m_colisionCallback = ThrowOnContact;
        }
    }
    cPhysManager& w = scene.m_world;
    w.m_nPairTests = 0;
    w.m_nPairCandidates = 0;
    w.m_nColData = 0;
    for (int place = 0; place < w.m_activeObjects->NObjectsInList(); ++place)
        w.m_objects[w.m_activeObjects->ObjectIndex(place)]->m_colidedList->ResetList();
    if (literal)
        LiteralPairPass(w, scene.m_tree);
    else
        AskBsp(&w, &scene.m_tree);
    tPassResult r{int(w.m_nPairCandidates), int(w.m_nPairTests), {}, {}};
    for (int i = 0; i < w.m_nColData; ++i)
    {
        const tPhysManagerColisionData& d = w.m_colData[i];
        r.slots.push_back(d.m_slotA);
        r.slots.push_back(d.m_slotB);
        r.points.push_back(d.m_contact.m_point.x);
        r.points.push_back(d.m_contact.m_point.y);
        r.points.push_back(d.m_contact.m_point.z);
        r.points.push_back(d.m_contact.m_depth);
    }
    w.m_nColData = 0;
    return r;
}
} // namespace

// A crowd of plain boxes, without and with contact callbacks that move the bodies in the middle
// of the pass: AskBsp meets, tests and reports exactly what the literal pass does, in its order.
TEST(PhysLevel, PairSearchMatchesTheLiteralPass)
{
    for (const bool callbacks : {false, true})
    {
        const tPassResult expected = RunPass(true, callbacks);
        const tPassResult got = RunPass(false, callbacks);
        EXPECT_GT(expected.slots.size(), 40u) << callbacks;
        EXPECT_EQ(got.candidates, expected.candidates) << callbacks;
        EXPECT_EQ(got.tests, expected.tests) << callbacks;
        EXPECT_EQ(got.slots, expected.slots) << callbacks;
        EXPECT_EQ(got.points, expected.points) << callbacks;
    }
}

namespace
{
// A brush model of n box brushes, all centred at the given offset with the half-sizes, the model's
// own box of half-size extent.
cBspModel* BrushModel(int n, const cVector3& offset, float half, float extent)
{
    static constexpr const char* kTraceName = "test";
    cBspModel* m = SNEW cBspModel;
    m->m_brushCount = n;
    m->m_brushes = static_cast<tModelBrush*>(SMALLOC(sizeof(tModelBrush) * size_t(n)));
    memset(static_cast<void*>(m->m_brushes), 0, sizeof(tModelBrush) * size_t(n));
    for (int i = 0; i < n; ++i)
    {
        tModelBrush& b = m->m_brushes[i];
        b.m_centre = offset;
        b.m_axes[0] = g_axisX;
        b.m_axes[1] = g_axisY;
        b.m_axes[2] = g_axisZ;
        b.m_extents.Set(half, half, half);
    }
    for (int i = 0; i < 3; ++i)
        m->m_extents[i] = extent;
    return m;
}
} // namespace

TEST(PhysLevel, BrushModelsAreCheckedWhenAttached)
{
    cScene scene(kOneRoom, 8);
    ASSERT_TRUE(scene.m_loaded);
    cPhysicsObject* box =
        scene.AddBox(cVector3(2.5f, 1.0f, 2.5f), cVector3(0.25f, 0.25f, 0.25f), 10.0f);
    const int slot = box->m_body->m_index;
    cBspModel* big = BrushModel(1025, cVector3(0, 0, 0), 0.1f, 0.5f);
    scene.m_world.SetColModel(-1, big);
    scene.m_world.SetColModel(8, big);
    scene.m_world.SetColModel(slot, big); // refused: the object keeps its box
    EXPECT_EQ(box->m_hasColModel, 0);
    EXPECT_EQ(scene.m_world.m_colModels[slot], nullptr);
    cBspModel* small = BrushModel(3, cVector3(0, 0, 0), 0.1f, 0.5f);
    scene.m_world.SetColModel(slot, small);
    EXPECT_EQ(box->m_hasColModel, 1);
    EXPECT_EQ(scene.m_world.m_colModels[slot], small);
    EXPECT_FLOAT_EQ(box->m_dimensions.x, 0.5f);
    static constexpr const char* kTraceName = "test";
    scene.m_world.SetColModel(slot, nullptr);
    SDELETE(big);
    box->m_hasColModel = 0;
    scene.m_world.m_colModels[slot] = nullptr;
    SDELETE(small);
}

// A body with a brush model overlapping a plain body in several shared leaves: the pair's brush
// tests run once a step (one record), whichever body the search starts from; two plain bodies in
// the same leaves are met once per shared leaf from each side.
TEST(PhysLevel, ABrushModelPairIsTestedOncePerStep)
{
    cScene scene(kGrid2, 8);
    ASSERT_TRUE(scene.m_loaded);
    // A spot where two overlapping boxes share at least two leaves.
    const cVector3 half(0.2f, 0.2f, 0.2f);
    cVector3 at;
    int shared = 0;
    for (float x = 0.3f; x < 12.5f && shared < 2; x += 0.05f)
        for (float z = 0.3f; z < 12.5f && shared < 2; z += 0.37f)
        {
            tAABB a{VectorSubtract(cVector3(x, 0.5f, z), VectorScale(half, 1.7320508f)),
                    VectorAdd(cVector3(x, 0.5f, z), VectorScale(half, 1.7320508f))};
            tAABB b = a;
            b.m_min.x += 0.2f;
            b.m_max.x += 0.2f;
            int la[64], lb[64], na = 64, nb = 64;
            scene.m_tree.LeafsInBound(a, la, &na);
            scene.m_tree.LeafsInBound(b, lb, &nb);
            int common = 0;
            for (int i = 0; i < na; ++i)
                for (int j = 0; j < nb; ++j)
                    common += la[i] == lb[j];
            if (common >= 2 && scene.m_tree.PointInSolid(cVector3(x, 0.5f, z), 1) == 0)
            {
                shared = common;
                at.Set(x, 0.5f, z);
            }
        }
    ASSERT_GE(shared, 2);
    RecordProperty("sharedLeaves", shared);
    cPhysicsObject* a = scene.AddBox(at, half, 10.0f);
    cPhysicsObject* b = scene.AddBox(VectorAdd(at, cVector3(0.2f, 0, 0)), half, 10.0f);
    cPhysManager& w = scene.m_world;
    auto records = [&]()
    {
        for (int place = 0; place < w.m_activeObjects->NObjectsInList(); ++place)
            w.m_objects[w.m_activeObjects->ObjectIndex(place)]->m_colidedList->ResetList();
        w.m_nColData = 0;
        AskBsp(&w, &scene.m_tree);
        const int n = w.m_nColData;
        w.m_nColData = 0;
        return n;
    };
    EXPECT_EQ(records(), 2 * shared) << "plain pair: once per shared leaf from each side";
    cBspModel* model = BrushModel(1, cVector3(0, 0, 0), 0.2f, 0.2f);
    model->m_brushes[0].m_bounds = a->m_entity->m_bound;
    model->m_bounds = a->m_entity->m_bound;
    w.SetColModel(a->m_body->m_index, model);
    ASSERT_EQ(a->m_hasColModel, 1);
    for (int flags : {0x02, 0x01})
    {
        a->m_colFlags = flags;
        b->m_colFlags = 0x01;
        EXPECT_EQ(records(), 1) << flags;
        // Started from the plain body first.
        w.m_activeObjects->RemoveObjectFromList(a);
        w.m_activeObjects->AddObject2List(a);
        EXPECT_EQ(records(), 1) << flags;
    }
    static constexpr const char* kTraceName = "test";
    w.m_colModels[a->m_body->m_index] = nullptr;
    a->m_hasColModel = 0;
    SDELETE(model);
}

// 300 brushes sunk into the floor give 1,200 level contacts: the table of 1,024 is filled, nothing
// is written beyond it, and the rest is counted.
TEST(PhysLevel, BrushPassFillsTheLevelContactsAndCountsTheRest)
{
    cScene scene(kOneRoom, 8);
    ASSERT_TRUE(scene.m_loaded);
    cPhysicsObject* box =
        scene.AddBox(cVector3(2.5f, 0.5f, 2.5f), cVector3(0.6f, 0.6f, 0.6f), 10.0f);
    cBspModel* model = BrushModel(300, cVector3(0, -0.3f, 0), 0.3f, 0.6f);
    scene.m_world.SetColModel(box->m_body->m_index, model);
    box->m_colFlags = 0x02;
    box->m_body->m_pos.Set(2.5f, 0.5f, 2.5f);
    scene.m_world.Flush(box);
    scene.m_world.TestColisions();
    EXPECT_EQ(scene.m_world.m_nColData, kPhysLevelContacts);
    EXPECT_EQ(scene.m_world.m_droppedLevelContacts, 1200u - kPhysLevelContacts);
    scene.m_world.SolveColisions();
    static constexpr const char* kTraceName = "test";
    const int slot = box->m_body->m_index;
    scene.m_world.m_colModels[slot] = nullptr;
    box->m_hasColModel = 0;
    SDELETE(model);
}
