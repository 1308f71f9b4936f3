// Brush models: construction from the level's records and from world brushes, the move and turn
// marks, Update, and the ray and line-of-sight tests against a mesh-triangle reference.

#include "WorldTestSupport.h"

#include "foundation/debug/Memory.h"
#include "world/brushmodel/BspModel.h"
#include "world/brushmodel/BspModelDecals.h"

#include <gtest/gtest.h>
#include <memory>
#include <random>

using namespace worldtest;

namespace
{
// Builds brush models from a scaled grid level and compares their bounds, marks and ray answers
// with values worked out independently from the same polygons. The fixture owns a fresh level for
// each test and publishes it through g_level, which the free helpers read. A pose is set with
// SetPos and SetRot and takes effect in the bounds and the render matrix only at the next Update,
// so the ray tests call Update before they shoot. The large ray test runs each segment through
// both RayHit and a double-precision triangle test, and lets them differ only close to an edge.
struct tModelLevel
{
    tModelLevel()
    {
        // A constructor can't use the fatal ASSERT macros, so a failed load is reported here and
        // the test still runs on.
        EXPECT_EQ(tree.LoadFromMemory(Grid2().m_bytes.data(), Grid2().m_bytes.size(), kNoRender),
                  1);
        tree.Scale(0.01f);
    }
    cBspTree tree;
};

// One scaled tree per test.
tModelLevel* g_level = nullptr;
// Valid only between SetUp and TearDown, as the pointer is null outside a running test.
tModelLevel& Level()
{
    return *g_level;
}

// GoogleTest builds a new fixture for every test, so what one test changes in the tree doesn't
// reach the next. The level is a member and is therefore loaded before SetUp publishes its
// address.
class BspModel : public ::testing::Test
{
protected:
    void SetUp() override { g_level = &m_level; }
    void TearDown() override { g_level = nullptr; }
    tModelLevel m_level;
};

// The returned pointer owns the model, and it is empty when the name is null or matches no model
// exactly.
tModelPtr GetModel(const char* name)
{
    return tModelPtr(Level().tree.GetModel(name));
}

// The order in which the three angles are drawn is left open by the language. A seed therefore
// repeats a run of the same build, but tests shouldn't depend on one particular pose.
cMatrix3 RandomRotation(std::mt19937& rng)
{
    std::uniform_real_distribution<float> angle(-180.0f, 180.0f);
    cMatrix3 m;
    m.SetRotationDegrees(angle(rng), angle(rng), angle(rng));
    return m;
}

// Takes a point as a row vector: it is turned by the model's rotation first and then moved to its
// position.
cVector3 ToWorld(const cBspModel& m, const cVector3& p)
{
    return VectorAdd(MulVectorMatrix33(p, m.m_rotation), m.m_position);
}

// Undoes ToWorld in reverse order, taking off the position before turning back. The transpose
// stands in for the inverse, which holds for a pure rotation without scale.
cVector3 ToLocal(const cBspModel& m, const cVector3& p)
{
    cMatrix3 inv;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            inv.m[r][c] = m.m_rotation.m[c][r];
    return MulVectorMatrix33(VectorSubtract(p, m.m_position), inv);
}

// Segment against triangle, both faces (Moller-Trumbore in double precision); t in [0, 1].
bool SegmentTriangle(const cVector3& s, const cVector3& e, const cVector3& a, const cVector3& b,
                     const cVector3& c, double* tOut)
{
    // One operand of each difference is widened first, so the subtraction itself runs in double
    // and the reference isn't limited by float rounding.
    const double d[3] = {(double)e.x - s.x, (double)e.y - s.y, (double)e.z - s.z};
    const double e1[3] = {(double)b.x - a.x, (double)b.y - a.y, (double)b.z - a.z};
    const double e2[3] = {(double)c.x - a.x, (double)c.y - a.y, (double)c.z - a.z};
    const double p[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2],
                         d[0] * e2[1] - d[1] * e2[0]};
    // The determinant's sign tells which face the segment meets; only its size is tested, so both
    // faces count. Near zero the segment is parallel to the triangle or the triangle has no area,
    // and dividing by it would be meaningless.
    const double det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
    if (std::fabs(det) < 1e-15)
        return false;
    const double inv = 1.0 / det;
    const double tv[3] = {(double)s.x - a.x, (double)s.y - a.y, (double)s.z - a.z};
    // For a triangle (0,0,0), (1,0,0), (0,1,0) and a segment from (0.25, 0.25, 1) to (0.25, 0.25,
    // -1), the determinant is 2, u and v are both 0.25, and t is 0.5. All are in range, so the
    // segment hits at its middle.
    const double u = (tv[0] * p[0] + tv[1] * p[1] + tv[2] * p[2]) * inv;
    if (u < 0.0 || u > 1.0)
        return false;
    const double q[3] = {tv[1] * e1[2] - tv[2] * e1[1], tv[2] * e1[0] - tv[0] * e1[2],
                         tv[0] * e1[1] - tv[1] * e1[0]};
    const double v = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) * inv;
    if (v < 0.0 || u + v > 1.0)
        return false;
    const double t = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) * inv;
    // The line may meet the triangle beyond either end of the segment. The caller's value is left
    // untouched on every miss, so it may be read only after true.
    if (t < 0.0 || t > 1.0)
        return false;
    *tOut = t;
    return true;
}

// The starting values lie outside the segment's range of 0 to 1: any real hit is nearer than 2 and
// farther than -1, so no separate first-hit case is needed.
struct tRefHit
{
    bool hit = false;
    double t = 2.0;
    double exitT = -1.0;
    int brush = -1;
    cVector3 normal{0, 0, 0}; // model space
};

// The nearest hit of the segment over the model's side polygons (fanned into triangles), per
// brush; brushes flagged translucent are skipped when asked.
tRefHit ReferenceHit(const cBspModel& m, const cVector3& s, const cVector3& e, bool skipTranslucent)
{
    tRefHit best;
    for (int b = 0; b < m.m_brushCount; ++b)
    {
        const tModelBrush& brush = m.m_brushes[b];
        if (skipTranslucent && (brush.m_flags & MODEL_BRUSH_TRANSLUCENT))
            continue;
        // Entry and exit are kept per brush, so the exit belongs to the brush that was hit and not
        // to another one behind it.
        double nearT = 2.0, farT = -1.0;
        cVector3 nearNormal{0, 0, 0};
        for (int k = 0; k < brush.m_sideCount; ++k)
        {
            const tModelSide& side = brush.m_sides[k];
            // Fans the polygon from its first point, so a quad gives the triangles 0-1-2 and
            // 0-2-3. This covers the side exactly only while it is convex.
            for (int i = 1; i + 1 < side.m_pointCount; ++i)
            {
                double t;
                if (SegmentTriangle(s, e, ToWorld(m, side.m_points[0]), ToWorld(m, side.m_points[i]),
                                    ToWorld(m, side.m_points[i + 1]), &t))
                {
                    if (t < nearT)
                    {
                        nearT = t;
                        nearNormal = side.m_plane.m_normal;
                    }
                    // The farthest hit is where the segment leaves the brush. If the segment ends
                    // inside, only the entry face is met and this stays equal to the near value.
                    farT = std::max(farT, t);
                }
            }
        }
        // The strict comparison keeps the brush listed first when two are hit at the same
        // distance.
        if (nearT <= 1.0 && nearT < best.t)
        {
            best.hit = true;
            best.t = nearT;
            best.exitT = farT;
            best.brush = b;
            best.normal = nearNormal;
        }
    }
    return best;
}

// Whether the point lies inside a solid brush (the demo's brushes are boxes on the model axes).
bool InsideSolid(const cBspModel& m, const cVector3& world, bool skipTranslucent)
{
    // In model space the boxes lie along the axes whatever the pose, so three comparisons against
    // the half sizes are enough.
    const cVector3 p = ToLocal(m, world);
    for (int b = 0; b < m.m_brushCount; ++b)
    {
        const tModelBrush& brush = m.m_brushes[b];
        // A single polygon has no interior, so a point can't be inside it.
        if ((brush.m_flags & MODEL_BRUSH_SINGLE_POLYGON) ||
            (skipTranslucent && (brush.m_flags & MODEL_BRUSH_TRANSLUCENT)))
            continue;
        bool inside = true;
        // The comparison is strict, so a point exactly on a face counts as outside.
        for (int a = 0; a < 3; ++a)
            inside = inside && std::fabs(p[a] - brush.m_centre[a]) < brush.m_extents[a];
        if (inside)
            return true;
    }
    return false;
}

// The distance from a model-space point to the nearest side edge.
float EdgeDistance(const cBspModel& m, const cVector3& p)
{
    float best = 1e30f;
    for (int b = 0; b < m.m_brushCount; ++b)
        for (int k = 0; k < m.m_brushes[b].m_sideCount; ++k)
        {
            const tModelSide& side = m.m_brushes[b].m_sides[k];
            for (int i = 0; i < side.m_pointCount; ++i)
            {
                const cVector3& a = side.m_points[i];
                const cVector3& c = side.m_points[(i + 1) % side.m_pointCount];
                const cVector3 ab = VectorSubtract(c, a);
                // The projection onto the edge is a fraction of its length, and clamping it keeps
                // the nearest point on the edge. For an edge from (0,0,0) to (2,0,0) and the point
                // (3,1,0) it is 1.5, clamped to 1, which gives a distance of 1.414. An edge has to
                // have some length for the division.
                float t = DotProduct(VectorSubtract(p, a), ab) / DotProduct(ab, ab);
                t = std::clamp(t, 0.0f, 1.0f);
                best = std::min(best, VectorSubtract(p, VectorAdd(a, VectorScale(ab, t))).Length());
            }
        }
    return best;
}

float Distance(const cVector3& a, const cVector3& b) { return VectorSubtract(a, b).Length(); }
} // namespace

TEST_F(BspModel, GetModelFindsModelsByExactName)
{
    cBspTree& tree = Level().tree;
    for (const char* name : {"~door1", "~pane1", "~crate2"})
    {
        tModelPtr m = GetModel(name);
        ASSERT_TRUE(m) << name;
        const tBspModel& record = tree.m_models[tree.FindModel(name)];
        EXPECT_EQ(m->m_brushCount, record.m_brushCount);
        EXPECT_EQ(m->m_meshCount, record.m_shaderCount);
        EXPECT_EQ(m->m_position.x, record.m_position.x);
        // A new model carries both marks, so its first Update treats it as moved and turned.
        EXPECT_EQ(m->m_dirty, MODEL_DIRTY_MOVED | MODEL_DIRTY_ROTATED);
        ASSERT_NE(m->m_decals, nullptr);
        EXPECT_EQ(m->m_decals->m_owner, m.get());
        for (int b = 0; b < m->m_brushCount; ++b)
            for (int s = 0; s < m->m_brushes[b].m_sideCount; ++s)
                EXPECT_EQ(m->m_brushes[b].m_sides[s].m_firstDecal, -1);
    }
    // The lookup is case-sensitive and doesn't accept a mere prefix of a name.
    EXPECT_FALSE(GetModel("~DOOR1"));
    EXPECT_FALSE(GetModel("~door"));
    EXPECT_FALSE(GetModel(nullptr));

    // The flat model's zero vector keeps its unit axis instead of a division by zero.
    tModelPtr pane = GetModel("~pane1");
    EXPECT_EQ(pane->m_extents[2], 0.0f);
    EXPECT_EQ(pane->m_axes[2].z, 1.0f);
    tModelPtr crate = GetModel("~crate2");
    ASSERT_EQ(crate->m_brushCount, 2);
    EXPECT_NE(crate->m_brushes[0].m_sides[0].m_shader, -2);
    // The second crate brush is centred 0.24 above the model's origin; the ray test further down
    // finds its top at 0.48.
    EXPECT_FLOAT_EQ(crate->m_brushes[1].m_centre.y, 0.24f);
}

TEST_F(BspModel, MarksOnlyRealChanges)
{
    tModelPtr m = GetModel("~door1");
    m->Update();
    EXPECT_EQ(m->m_dirty, 0);
    const cVector3 p = m->m_position;
    // Setting the position it already has leaves no mark, so callers may set it every frame
    // without making Update do work.
    m->SetPos(p.x, p.y, p.z);
    EXPECT_EQ(m->m_dirty, 0);
    cMatrix3 r = m->m_rotation;
    // Both changes are below the tolerance. Floats just under 1 are 5.96e-8 apart, so subtracting
    // 4e-8 rounds to one such step. The later step of 1e-6 is large enough to be marked.
    r.m[1][2] += 1e-7f * 0.5f;
    r.m[0][0] -= 1e-7f * 0.4f; // 1 - 5.96e-8, the float below 1
    m->SetRot(r);
    EXPECT_EQ(m->m_dirty, 0);
    const tAABB before = m->m_bounds;
    m->Update();
    EXPECT_TRUE(AABBEqual(before, m->m_bounds));
    r.m[0][0] -= 1e-6f;
    m->SetRot(r);
    EXPECT_EQ(m->m_dirty, MODEL_DIRTY_ROTATED);
    m->SetPos(p.x, p.y + 1.0f, p.z);
    // Marks add up until the next Update, so the move doesn't wipe out the turn.
    EXPECT_EQ(m->m_dirty, MODEL_DIRTY_ROTATED | MODEL_DIRTY_MOVED);
}

TEST_F(BspModel, PureMoveShiftsBoundsExactly)
{
    for (const char* name : {"~door1", "~pane1", "~crate2"})
    {
        tModelPtr m = GetModel(name);
        // As built: a move only, from the record's bounds (the pane's are flat).
        m->m_dirty = MODEL_DIRTY_MOVED;
        const tAABB start = m->m_bounds;
        const cVector3 from = m->m_position;
        m->SetPos(from.x + 0.25f, from.y - 1.5f, from.z + 3.0f);
        // The shift is taken from the stored positions and not from the constants, because adding
        // 0.25 to a float position may round. The exact comparison below needs the difference that
        // really took place.
        const cVector3 d = VectorSubtract(m->m_position, from);
        m->Update();
        for (int a = 0; a < 3; ++a)
        {
            // Equality to the bit holds only because a pure move adds the difference to the old
            // bounds; recomputing them from the extents could round differently.
            EXPECT_EQ(m->m_bounds.m_min[a], start.m_min[a] + d[a]) << name;
            EXPECT_EQ(m->m_bounds.m_max[a], start.m_max[a] + d[a]) << name;
        }
        EXPECT_EQ(m->m_dirty, 0);
        EXPECT_EQ(m->m_renderMatrix.m[3][1], m->m_position.y);
    }
}

TEST_F(BspModel, TurnedFlatModelGetsMinimumThickness)
{
    tModelPtr m = GetModel("~pane1");
    // The model still carries its turned mark from construction, so this Update rebuilds the
    // bounds and applies the minimum thickness, unlike the pure move above.
    m->Update();
    EXPECT_FLOAT_EQ(m->m_bounds.m_max.z - m->m_bounds.m_min.z, 0.4f);
    // The thickness is added evenly, 0.2 on each side, so the centre stays on the polygon.
    EXPECT_FLOAT_EQ((m->m_bounds.m_max.z + m->m_bounds.m_min.z) * 0.5f, m->m_position.z);
    EXPECT_FLOAT_EQ(m->m_bounds.m_max.x - m->m_bounds.m_min.x, 0.64f);
    // A quarter turn about y puts the flat axis on x.
    cMatrix3 r;
    r.SetRotationDegrees(0.0f, 0.0f, 90.0f);
    m->SetRot(r);
    m->Update();
    EXPECT_FLOAT_EQ(m->m_bounds.m_max.x - m->m_bounds.m_min.x, 0.4f);
    EXPECT_NEAR(m->m_bounds.m_max.z - m->m_bounds.m_min.z, 0.64f, 1e-5f);
    // The turned door's bounds hold every turned mesh vertex.
    tModelPtr door = GetModel("~door1");
    std::mt19937 rng(5);
    door->SetRot(RandomRotation(rng));
    door->Update();
    for (int i = 0; i < door->m_meshes[0].m_vertexCount; ++i)
    {
        const cVector3 w = ToWorld(*door, door->m_meshes[0].m_vertices[i].m_pos);
        for (int a = 0; a < 3; ++a)
        {
            // The bounds and the reference vertex are rotated by different sums, so the comparison
            // leaves 1e-5 for rounding.
            EXPECT_LE(door->m_bounds.m_min[a], w[a] + 1e-5f);
            EXPECT_GE(door->m_bounds.m_max[a], w[a] - 1e-5f);
        }
    }
}

// Random segments around the models under random positions and rotations against the mesh
// triangles: hit or miss, the hit point, the brush and the side normal; starts inside give -1.
TEST_F(BspModel, RayHitAgreesWithTriangleReference)
{
    std::mt19937 rng(1234);
    int hits = 0, insides = 0, tolerated = 0, compared = 0;
    for (const char* name : {"~door1", "~pane1", "~crate2"})
    {
        tModelPtr m = GetModel(name);
        for (int pose = 0; pose < 50; ++pose)
        {
            std::uniform_real_distribution<float> shift(-2.0f, 2.0f);
            // Each pose starts from the last one, so the model wanders away from its first place
            // instead of circling it.
            m->SetPos(m->m_position.x + shift(rng), m->m_position.y + shift(rng),
                      m->m_position.z + shift(rng));
            m->SetRot(RandomRotation(rng));
            m->Update();
            tAABB box = m->m_bounds;
            for (int a = 0; a < 3; ++a)
            {
                // Half the size added on both sides doubles the box, so the segments include
                // starts inside, clean misses and hits on every side.
                const float grow = (box.m_max[a] - box.m_min[a]) * 0.5f;
                box.m_min[a] -= grow;
                box.m_max[a] += grow;
            }
            auto point = [&]()
            {
                cVector3 p;
                for (int a = 0; a < 3; ++a)
                    p[a] = std::uniform_real_distribution<float>(box.m_min[a], box.m_max[a])(rng);
                return p;
            };
            for (int k = 0; k < 700; ++k)
            {
                const cVector3 s = point(), e = point();
                tRayHit hit{}, exit{};
                const int r = m->RayHit(s, e, &hit, &exit);
                ++compared;
                if (InsideSolid(*m, s, false))
                {
                    EXPECT_EQ(r, -1);
                    // A start inside a brush counts as blocked for the line-of-sight test.
                    EXPECT_EQ(m->Point2Point(s, e), 0);
                    ++insides;
                    continue;
                }
                const tRefHit ref = ReferenceHit(*m, s, e, false);
                const cVector3 refPoint =
                    VectorAdd(s, VectorScale(VectorSubtract(e, s), (float)ref.t));
                if ((r == 1) != ref.hit)
                {
                    // Only a graze of an edge may go either way.
                    const cVector3 at = r == 1 ? hit.m_point : refPoint;
                    // The answers may differ only within 0.001 of an edge, measured in model space
                    // where the side points are stored. An ASSERT stops here, as a real
                    // disagreement would otherwise repeat for many segments.
                    ASSERT_LT(EdgeDistance(*m, ToLocal(*m, at)), 1e-3f)
                        << name << " ours " << r << " reference " << ref.hit;
                    ++tolerated;
                    continue;
                }
                // The two answers are opposites: 1 means a clear line. Point2Point lets
                // translucent brushes through and RayHit doesn't, so the pairing holds only for
                // brushes without that flag.
                EXPECT_EQ(m->Point2Point(s, e), r == 1 ? 0 : 1);
                if (r != 1)
                    continue;
                ++hits;
                EXPECT_LT(Distance(hit.m_point, refPoint), 1e-4f);
                EXPECT_EQ(hit.m_brush, ref.brush);
                EXPECT_LT(Distance(hit.m_localPoint, ToLocal(*m, hit.m_point)), 1e-5f);
                const bool pane = m->m_brushes[hit.m_brush].m_flags & MODEL_BRUSH_SINGLE_POLYGON;
                if (!pane)
                {
                    EXPECT_LT(Distance(hit.m_localNormal, ref.normal), 1e-6f);
                    EXPECT_TRUE(DotProduct(hit.m_localNormal,
                                           m->m_brushes[hit.m_brush].m_sides[hit.m_side]
                                               .m_plane.m_normal) == 1.0f);
                    // Exit: the far face, or the end inside the brush.
                    if (m->m_brushCount == 1)
                    {
                        // A reference exit beyond the entry means a second face was met. Otherwise
                        // the segment ends inside the brush, and RayHit reports side -1 with the
                        // segment's end as the exit point.
                        if (ref.exitT > ref.t + 1e-6)
                        {
                            const cVector3 refExit = VectorAdd(
                                s, VectorScale(VectorSubtract(e, s), (float)ref.exitT));
                            EXPECT_LT(Distance(exit.m_point, refExit), 1e-4f);
                            EXPECT_GE(exit.m_side, 0);
                        }
                        else
                        {
                            EXPECT_EQ(exit.m_side, -1);
                            EXPECT_LT(Distance(exit.m_point, e), 1e-5f);
                        }
                    }
                }
                else
                {
                    EXPECT_EQ(hit.m_localNormal.z, m->m_brushes[0].m_sides[0].m_plane.m_normal.z);
                    // A pane's two sides are numbered 0 and 1, so a ray that comes in through one
                    // leaves through the other.
                    EXPECT_EQ(exit.m_side, 1 - hit.m_side);
                }
            }
        }
    }
    // There are 3 models x 50 poses x 700 segments, 105000 in all. That asks for more than 10500
    // hits and allows fewer than 110 edge cases, so the test can't pass by comparing almost
    // nothing.
    EXPECT_GT(hits, compared / 10);
    EXPECT_GT(insides, 100);
    EXPECT_LT(tolerated, compared / 1000 + 5);
}

TEST_F(BspModel, PaneSidesAndTranslucentBrushes)
{
    tModelPtr pane = GetModel("~pane1");
    pane->Update();
    const cVector3 c = pane->m_position;
    // The pane faces +z: from behind is side 1, from the front side 0.
    tRayHit hit{}, exit{};
    ASSERT_EQ(pane->RayHit(cVector3(c.x, c.y, c.z - 1.0f), cVector3(c.x, c.y, c.z + 1.0f), &hit,
                           &exit),
              1);
    EXPECT_EQ(hit.m_side, 1);
    EXPECT_EQ(exit.m_side, 0);
    EXPECT_FLOAT_EQ(hit.m_point.z, c.z);
    ASSERT_EQ(pane->RayHit(cVector3(c.x, c.y, c.z + 1.0f), cVector3(c.x, c.y, c.z - 1.0f), &hit), 1);
    EXPECT_EQ(hit.m_side, 0);
    // Beside the polygon: no hit.
    EXPECT_EQ(pane->RayHit(cVector3(c.x + 0.5f, c.y, c.z + 1.0f),
                           cVector3(c.x + 0.5f, c.y, c.z - 1.0f), &hit),
              0);
    EXPECT_EQ(pane->Point2Point(cVector3(c.x, c.y, c.z + 1.0f), cVector3(c.x, c.y, c.z - 1.0f)), 0);
    // The flag changes only the line of sight, not the ray: sight passes through the pane but a
    // ray still stops at it.
    pane->m_brushes[0].m_flags |= MODEL_BRUSH_TRANSLUCENT;
    EXPECT_EQ(pane->Point2Point(cVector3(c.x, c.y, c.z + 1.0f), cVector3(c.x, c.y, c.z - 1.0f)), 1);
    // A ray still hits it.
    EXPECT_EQ(pane->RayHit(cVector3(c.x, c.y, c.z + 1.0f), cVector3(c.x, c.y, c.z - 1.0f), &hit), 1);

    // Through both crate brushes from above: the upper one, listed second, is nearer.
    tModelPtr crate = GetModel("~crate2");
    crate->Update();
    const cVector3 p = crate->m_position;
    ASSERT_EQ(crate->RayHit(cVector3(p.x, p.y + 2.0f, p.z), cVector3(p.x, p.y - 2.0f, p.z), &hit), 1);
    EXPECT_EQ(hit.m_brush, 1);
    EXPECT_FLOAT_EQ(hit.m_point.y, p.y + 0.48f);
    // At 0.25 to the side the ray passes the upper brush and lands on the top of the lower one,
    // level with the model's origin.
    ASSERT_EQ(crate->RayHit(cVector3(p.x + 0.25f, p.y + 2.0f, p.z),
                            cVector3(p.x + 0.25f, p.y - 2.0f, p.z), &hit),
              1);
    EXPECT_EQ(hit.m_brush, 0);
    EXPECT_FLOAT_EQ(hit.m_point.y, p.y);
}

// The model of a world brush: centred on its bounds, its sides the surfaces' polygons, its mesh
// texture coordinates those of the world surfaces.
TEST_F(BspModel, WorldBrushModelContinuesTheWorldTexture)
{
    cBspTree& tree = Level().tree;
    cRecordingRender services;
    cRenderScope scope(&services);
    int checked = 0;
    for (int b = 0; b < tree.m_brushCount; ++b)
    {
        const tBspBrush& brush = tree.m_brushes[b];
        if (brush.m_flags & BSP_BRUSH_CONTENT_8)
            continue;
        static constexpr const char* kTraceName = "test";
        tModelPtr m(SNEW cBspModel(&tree, brush));
        ASSERT_EQ(m->m_brushCount, 1);
        ASSERT_EQ(m->m_brushes[0].m_sideCount, brush.m_sideCount);
        const cVector3 c = m->m_position;
        EXPECT_FLOAT_EQ(c.x, (brush.m_bounds.m_min.x + brush.m_bounds.m_max.x) * 0.5f);
        EXPECT_EQ(m->m_brushes[0].m_flags, brush.m_flags);
        const tModelMesh& mesh = m->m_meshes[0];
        // Runs on across all sides, because the mesh holds the sides' vertices one after another
        // in side order. The final check that it equals the vertex count shows that none are left
        // over.
        int v = 0;
        for (int s = 0; s < brush.m_sideCount; ++s)
        {
            const int surface = tree.m_brushSides[brush.m_firstSide + s].m_surface;
            const tBspVertex* sv = tree.GetSurfaceVertices(surface);
            for (int i = 0; i < tree.m_surfaces[surface].m_vertexCount; ++i, ++v)
            {
                ASSERT_LT(v, mesh.m_vertexCount);
                // Mesh vertices are stored relative to the model's centre, so the position is
                // added before comparing with the world.
                EXPECT_LT(Distance(VectorAdd(mesh.m_vertices[v].m_pos, c), sv[i].m_pos), 1e-5f);
                EXPECT_NEAR(mesh.m_vertices[v].m_u, sv[i].m_uv[0], 1e-4f);
                EXPECT_NEAR(mesh.m_vertices[v].m_v, sv[i].m_uv[1], 1e-4f);
                ++checked;
            }
        }
        EXPECT_EQ(v, mesh.m_vertexCount);
        // Every side is a quad cut into two triangles, so 4 vertices take 6 indices; a box of six
        // sides has 24 and 36.
        EXPECT_EQ(mesh.m_indexCount, (mesh.m_vertexCount / 4) * 6);
        m->Update();
        // A flat brush is left out because its bounds get a minimum thickness that the world brush
        // doesn't have.
        if (!(brush.m_flags & BSP_BRUSH_SINGLE_POLYGON))
            for (int a = 0; a < 3; ++a)
            {
                EXPECT_NEAR(m->m_bounds.m_min[a], brush.m_bounds.m_min[a], 1e-5f);
                EXPECT_NEAR(m->m_bounds.m_max[a], brush.m_bounds.m_max[a], 1e-5f);
            }
    }
    EXPECT_GT(checked, 24);
    EXPECT_GE(services.m_begin, 1);
    EXPECT_EQ(services.m_begin, services.m_end);
}

TEST_F(BspModel, WorldBrushSideWithoutSurfaceIsLeftOut)
{
    // Uses its own level and tree, because the brush side is altered below.
    tLevel level = BuildGrid(2);
    ASSERT_GE(level.m_model.m_glassBrush, 0);
    cBspTree tree;
    ASSERT_EQ(tree.LoadFromMemory(level.m_bytes.data(), level.m_bytes.size(), kNoRender), 1);
    // The first crate: take the surface away from its first side.
    const tBspBrush& brush = tree.m_brushes[0];
    tree.m_brushSides[brush.m_firstSide].m_surface = -1;
    cLogCapture log;
    static constexpr const char* kTraceName = "test";
    tModelPtr m(SNEW cBspModel(&tree, brush));
    // Only the side without a surface is dropped; the brush keeps the others. Of six sides five
    // remain, with 20 mesh vertices.
    EXPECT_EQ(m->m_brushes[0].m_sideCount, brush.m_sideCount - 1);
    EXPECT_EQ(m->m_meshes[0].m_vertexCount, 4 * (brush.m_sideCount - 1));
    EXPECT_TRUE(log.Contains("has no surface"));
}

TEST_F(BspModel, TexVecsFromSurfReproducesTheSurfaceCoordinates)
{
    cBspTree& tree = Level().tree;
    for (int surface = 0; surface < tree.m_surfaceCount; surface += 7)
    {
        // Only the plane is filled in beforehand; TexVecsFromSurf supplies the axes and the
        // offsets.
        tModelSide side{};
        side.m_plane = tree.m_planes[tree.m_surfaces[surface].m_plane];
        ASSERT_EQ(TexVecsFromSurf(tree, surface, side), 1);
        const tBspVertex* v = tree.GetSurfaceVertices(surface);
        // The texture axes are measured from the point of the plane nearest the origin. With the
        // normal (0, 1, 0) and distance 2 that is (0, 2, 0), so the vertex (3, 2, 5) becomes (3,
        // 0, 5). An S axis of (0.5, 0, 0) and an offset of 0.25 then give u = 1.75.
        const cVector3 onPlane = VectorScale(side.m_plane.m_normal, side.m_plane.m_dist);
        for (int i = 0; i < tree.m_surfaces[surface].m_vertexCount; ++i)
        {
            const cVector3 rel = VectorSubtract(v[i].m_pos, onPlane);
            EXPECT_NEAR(DotProduct(rel, side.m_axisS) + side.m_offsetS, v[i].m_uv[0], 1e-3f);
            EXPECT_NEAR(DotProduct(rel, side.m_axisT) + side.m_offsetT, v[i].m_uv[1], 1e-3f);
        }
    }
}
