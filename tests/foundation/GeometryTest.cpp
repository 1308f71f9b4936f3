// Boxes, rays and planes, and RaySeparated against an exact ray-segment intersection in double
// precision.
#include "foundation/math/Geometry.h"
#include "foundation/math/MathUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
void ExpectVector(const cVector3& v, float x, float y, float z, float tolerance = 1e-5f)
{
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

void ExpectPlane(const tPlane& p, float nx, float ny, float nz, float dist)
{
    ExpectVector(p.m_normal, nx, ny, nz, 0.0f);
    EXPECT_NEAR(p.m_dist, dist, 1e-6f);
}

// Front of a plane: normal . p > distance.
bool InFront(const tPlane& plane, const cVector3& p) { return DotProduct(plane.m_normal, p) > plane.m_dist; }

// The crossing of the view ray from P along the view angles with the segment A-B, seen from
// above, solved exactly in double: P + s h = A + t (B - A). Answers 1 for a crossing with s > 0
// and t within the segment, 0 for none, -1 when the case sits too close to an edge of that
// answer for float input to decide.
int ExactCrossing(const cVector3& P, const cVector3& angles, const cVector3& A, const cVector3& B)
{
    const double b = angles.x * M_PI / 180.0, c = angles.y * M_PI / 180.0;
    // Row 2 of Rz * Rx * Ry: the forward direction, whatever the roll.
    double hx = std::sin(c) * std::cos(b), hz = std::cos(c) * std::cos(b);
    const double hl = std::hypot(hx, hz);
    if (hl < 1e-6)
        return -1;
    hx /= hl;
    hz /= hl;
    const double dx = double(B.x) - A.x, dz = double(B.z) - A.z;
    const double ax = double(A.x) - P.x, az = double(A.z) - P.z;
    // [hx -dx; hz -dz] [s t]^T = [ax az]^T
    const double det = -hx * dz + hz * dx;
    const double scale = std::hypot(dx, dz);
    if (std::fabs(det) < 1e-4 * scale)
        return -1;
    const double s = (-ax * dz + az * dx) / det;
    const double t = (hx * az - hz * ax) / det;
    const double size = std::max({std::fabs(ax), std::fabs(az), scale, 1.0});
    if (std::fabs(s) < 1e-4 * size || std::fabs(t) < 1e-4 || std::fabs(t - 1.0) < 1e-4)
        return -1;
    return (s > 0.0 && t > 0.0 && t < 1.0) ? 1 : 0;
}
}

TEST(BoxTest, MakeBoxCornersAndPlanes)
{
    tBox box;
    MakeBox(1, 2, 3, box);
    ExpectVector(box.m_center, 0, 0, 0, 0);
    ExpectVector(box.m_corners[0], 1, 2, 3, 0);
    ExpectVector(box.m_corners[6], -1, -2, -3, 0);
    ExpectVector(box.m_corners[2], 1, -2, -3, 0);
    EXPECT_FLOAT_EQ(box.m_radius, std::sqrt(14.0f));
    ExpectPlane(box.m_planes[0], 1, 0, 0, 1);
    ExpectPlane(box.m_planes[3], 0, -1, 0, 2);
    ExpectPlane(box.m_planes[5], 0, 0, -1, 3);
    const float signs[8][3] = {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1},
                               {-1, 1, 1}, {-1, 1, -1}, {-1, -1, -1}, {-1, -1, 1}};
    for (int i = 0; i < 8; ++i)
        ExpectVector(box.m_corners[i], signs[i][0], 2 * signs[i][1], 3 * signs[i][2], 0);
}

TEST(BoxTest, EveryCornerTouchesThreeFacesOfARandomBox)
{
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> angle(-180, 180), extent(0.1f, 5), shift(-50, 50), local(-1, 1);
    for (int i = 0; i < 500; ++i)
    {
        tBox box;
        MakeBox(extent(rng), extent(rng), extent(rng), box);
        cMatrix4 m;
        const float y = angle(rng) * kDegToRad, p = angle(rng) * kDegToRad, r = angle(rng) * kDegToRad;
        m.SetRotationYXZ(std::sin(y), std::cos(y), std::sin(p), std::cos(p), std::sin(r), std::cos(r));
        m.SetTranslation(cVector3(shift(rng), shift(rng), shift(rng)));
        TransformBox(box, m);
        for (int c = 0; c < 8; ++c)
        {
            int onFaces = 0;
            for (const tPlane& plane : box.m_planes)
            {
                const float d = DotProduct(plane.m_normal, box.m_corners[c]) - plane.m_dist;
                ASSERT_LT(d, 1e-3f);   // never clearly in front
                if (std::fabs(d) < 1e-3f)
                    ++onFaces;
            }
            ASSERT_EQ(onFaces, 3);
        }
        // Points given in box coordinates are inside exactly when every coordinate is.
        for (int k = 0; k < 20; ++k)
        {
            const float u = local(rng) * 1.2f, v = local(rng) * 1.2f, w = local(rng) * 1.2f;
            cVector3 point = box.m_center;
            for (int axis = 0; axis < 3; ++axis)
            {
                const float t = (axis == 0 ? u : axis == 1 ? v : w) * box.m_extents[axis];
                point = VectorAdd(point, VectorScale(box.m_axes[axis], t));
            }
            const float margin = std::max({std::fabs(u), std::fabs(v), std::fabs(w)});
            if (std::fabs(margin - 1.0f) < 1e-3f)
                continue;
            bool inside = true;
            for (const tPlane& plane : box.m_planes)
                inside = inside && !InFront(plane, point);
            ASSERT_EQ(inside, margin < 1.0f);
        }
    }
}

TEST(BoxTest, TransformVariants)
{
    tBox box;
    MakeBox(1, 2, 3, box);
    const tBox original = box;
    cMatrix4 shift = g_identity44;
    shift.SetTranslation(cVector3(5, 0, 0));
    TransformBox(box, shift);
    ExpectVector(box.m_center, 5, 0, 0, 0);
    for (int i = 0; i < 8; ++i)
        ExpectVector(box.m_corners[i], original.m_corners[i].x + 5, original.m_corners[i].y,
                     original.m_corners[i].z, 0);
    for (int a = 0; a < 3; ++a)
        ExpectVector(box.m_axes[a], original.m_axes[a].x, original.m_axes[a].y, original.m_axes[a].z, 0);

    // The centre moves by the translation only; it is not turned.
    cMatrix4 turnAndShift;
    turnAndShift.SetRotationYX(1, 0, 0, 1);   // Ry(90)
    turnAndShift.SetTranslation(cVector3(0, 1, 0));
    TransformBox(box, turnAndShift);
    ExpectVector(box.m_center, 5, 1, 0, 0);
    ExpectVector(box.m_axes[0], 0, 0, -1);
    tBox rel = original;
    TransformBoxRel(rel, turnAndShift);
    ExpectVector(rel.m_corners[0], box.m_corners[0].x - 5, box.m_corners[0].y, box.m_corners[0].z);

    cMatrix3 turn;
    turn.SetRotationDegrees(30, 40, 50);
    tBox turned = original;
    TransformBox(turned, turn);
    tBox again = turned;
    TransformBox(again, g_identity33);   // relative: stays turned
    ExpectVector(again.m_axes[2], turned.m_axes[2].x, turned.m_axes[2].y, turned.m_axes[2].z, 0);
    TransformBoxAbs(again, g_identity33);   // absolute: back on the world axes
    for (int i = 0; i < 8; ++i)
        ExpectVector(again.m_corners[i], original.m_corners[i].x, original.m_corners[i].y,
                     original.m_corners[i].z);
    tBox rel3 = original;
    TransformBoxRel(rel3, turn);
    ExpectVector(rel3.m_corners[3], turned.m_corners[3].x, turned.m_corners[3].y, turned.m_corners[3].z, 0);

    tBox kept = original;
    TransformBoxWMAxis(kept, turn);
    for (int a = 0; a < 3; ++a)
        ExpectVector(kept.m_axes[a], original.m_axes[a].x, original.m_axes[a].y, original.m_axes[a].z, 0);
    for (int i = 0; i < 8; ++i)
        ExpectVector(kept.m_corners[i], turned.m_corners[i].x, turned.m_corners[i].y, turned.m_corners[i].z, 0);
    for (int p = 0; p < 6; ++p)
        ExpectVector(kept.m_planes[p].m_normal, turned.m_planes[p].m_normal.x, turned.m_planes[p].m_normal.y,
                     turned.m_planes[p].m_normal.z, 0);
    EXPECT_EQ(kept.m_radius, original.m_radius);
}

TEST(PlaneTest, BuildersAndTransform)
{
    tPlane plane;
    MakePlane(cVector3(0, 0, 0), cVector3(1, 0, 0), cVector3(0, 1, 0), plane);
    ExpectPlane(plane, 0, 0, 1, 0);
    MakePlane(cVector3(0, 0, 2), cVector3(0, 1, 2), cVector3(1, 0, 2), plane);
    ExpectPlane(plane, 0, 0, -1, -2);
    MakePlane(cVector3(0, 0, 0), cVector3(1, 1, 1), cVector3(2, 2, 2), plane);   // collinear
    ExpectPlane(plane, 0, 0, 0, 0);
    MakePlane(cVector3(0, 2, 0), cVector3(3, 5, 7), plane);   // normal taken as it is
    ExpectPlane(plane, 0, 2, 0, 10);

    tRay ray;
    MakeRay(cVector3(1, 1, 1), cVector3(1, 1, 4), ray);
    ExpectVector(ray.m_origin, 1, 1, 1, 0);
    ExpectVector(ray.m_dir, 0, 0, 1, 0);
    MakeRay(cVector3(1, 1, 1), cVector3(1, 1, 1), ray);
    ExpectVector(ray.m_dir, 0, 0, 0, 0);
    // The plane holding the ray and the point.
    MakeRay(cVector3(0, 0, 0), cVector3(0, 0, 10), ray);
    MakePlane(ray, cVector3(0, 3, 5), plane);
    ExpectPlane(plane, 1, 0, 0, 0);

    MakePlane(cVector3(0, 0, 1), cVector3(0, 0, 4), plane);
    cMatrix3 turn;
    PlaneTransform(plane, turn.SetRotationDegrees(0, 0, 90));
    ExpectVector(plane.m_normal, 1, 0, 0);
    EXPECT_EQ(plane.m_dist, 4.0f);
}

TEST(RaySeparatedTest, DocumentedCases)
{
    const cVector3 origin(0, 0, 0), ahead(0, 0, 0);
    EXPECT_EQ(RaySeparated(origin, ahead, cVector3(-1, 0, 5), cVector3(1, 0, 5)), 1);
    EXPECT_EQ(RaySeparated(origin, ahead, cVector3(-1, 0, -5), cVector3(1, 0, -5)), 0);   // behind
    EXPECT_EQ(RaySeparated(origin, ahead, cVector3(1, 0, 5), cVector3(1, 0, -5)), 0);     // one side
    // A long segment that crosses the view line behind the viewer (at z = -2).
    EXPECT_EQ(RaySeparated(origin, ahead, cVector3(-10, 0, -3), cVector3(10, 0, -1)), 0);
    EXPECT_EQ(RaySeparated(origin, ahead, cVector3(-10, 0, 1), cVector3(10, 0, 3)), 1);
    // Heights play no part.
    EXPECT_EQ(RaySeparated(origin, ahead, cVector3(-1, 100, 5), cVector3(1, -40, 5)), 1);
    // Parallel to the view line.
    EXPECT_EQ(RaySeparated(origin, ahead, cVector3(0, 0, 1), cVector3(0, 0, 9)), 0);
    // Turned to look along +X (yaw 90).
    EXPECT_EQ(RaySeparated(cVector3(2, 0, 2), cVector3(0, 90, 0), cVector3(7, 0, -1), cVector3(7, 0, 3)), 1);
    EXPECT_EQ(RaySeparated(cVector3(2, 0, 2), cVector3(0, 90, 0), cVector3(-7, 0, -1), cVector3(-7, 0, 3)), 0);
}

TEST(RaySeparatedTest, MatchesAnExactIntersectionOverRandomCases)
{
    std::mt19937 rng(77);
    std::uniform_real_distribution<float> coordinate(-20, 20), angle(-180, 180), pitch(-80, 80), scale(0.01f, 100);
    int decided = 0, crossings = 0;
    for (int i = 0; i < 200000; ++i)
    {
        const cVector3 P(coordinate(rng), coordinate(rng), coordinate(rng));
        const cVector3 view(pitch(rng), angle(rng), angle(rng));
        // Segments from a hundredth of a unit to thousands of units long.
        const cVector3 A(coordinate(rng), coordinate(rng), coordinate(rng));
        const float s = scale(rng);
        const cVector3 B(A.x + coordinate(rng) * s, A.y, A.z + coordinate(rng) * s);
        const int expected = ExactCrossing(P, view, A, B);
        if (expected < 0)
            continue;
        ++decided;
        crossings += expected;
        ASSERT_EQ(RaySeparated(P, view, A, B), expected)
            << "P " << P.x << "," << P.z << " view " << view.x << "," << view.y << " A " << A.x << "," << A.z
            << " B " << B.x << "," << B.z;
    }
    EXPECT_GT(decided, 190000);
    EXPECT_GT(crossings, 10000);
}

namespace
{
// A box turned by a random rotation, centred anywhere, with its corners derived.
tBox RandomBox(std::mt19937& rng)
{
    std::uniform_real_distribution<float> u(-1.0f, 1.0f), h(0.1f, 2.0f), angle(-180.0f, 180.0f);
    tBox box;
    MakeBox(h(rng), h(rng), h(rng), box);
    cMatrix3 m;
    m.SetRotationDegrees(angle(rng), angle(rng), angle(rng));
    box.m_center.Set(3.0f * u(rng), 3.0f * u(rng), 3.0f * u(rng));
    TransformBoxAbs(box, m);
    return box;
}

// The line origin + t dir against the box slabs in double: the entry and exit parameters, or
// false when the line misses.
bool SlabCrossing(const tRay& ray, const tBox& box, double& tIn, double& tOut)
{
    tIn = -1e300;
    tOut = 1e300;
    for (int a = 0; a < 3; ++a)
    {
        const cVector3& axis = box.m_axes[a];
        const double o = (double(ray.m_origin.x) - box.m_center.x) * axis.x +
                         (double(ray.m_origin.y) - box.m_center.y) * axis.y +
                         (double(ray.m_origin.z) - box.m_center.z) * axis.z;
        const double d = double(ray.m_dir.x) * axis.x + double(ray.m_dir.y) * axis.y +
                         double(ray.m_dir.z) * axis.z;
        const double h = box.m_extents[a];
        if (std::fabs(d) < 1e-12)
        {
            if (std::fabs(o) > h)
                return false;
            continue;
        }
        double t0 = (-h - o) / d, t1 = (h - o) / d;
        if (t0 > t1)
            std::swap(t0, t1);
        tIn = std::max(tIn, t0);
        tOut = std::min(tOut, t1);
    }
    return tIn <= tOut;
}
} // namespace

TEST(BoxFrameTest, LocalAndWorldRoundTripInEveryAxisOrder)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-2.0f, 2.0f);
    for (int n = 0; n < 200; ++n)
    {
        const tBox box = RandomBox(rng);
        const cVector3 p(u(rng), u(rng), u(rng));
        cVector3 local, back;
        EXPECT_EQ(World2Local(p, box, box.m_axes, local), box.m_axes);
        Local2World(local, box, box.m_axes, back);
        ExpectVector(back, p.x, p.y, p.z, 1e-5f);
        // The local point is the projection on each axis.
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(local[a], DotProduct(VectorSubtract(p, box.m_center), box.m_axes[a]),
                        1e-5f);
        // Directions ignore the centre.
        cVector3 ld, wd;
        World2Local(p, box.m_axes, ld);
        Local2World(ld, box.m_axes, wd);
        ExpectVector(wd, p.x, p.y, p.z, 1e-5f);
        for (int order = 0; order < 3; ++order)
        {
            cVector3 ordered(7, 7, 7), world;
            World2Local(p, box, box.m_axes, order, ordered);
            for (int j = 0; j < 3; ++j)
                EXPECT_FLOAT_EQ(ordered[j], local[(order + j) % 3]);
            Local2World(ordered, box, box.m_axes, order, world);
            ExpectVector(world, p.x, p.y, p.z, 1e-5f);
        }
        cVector3 untouched(7, 7, 7), centre;
        World2Local(p, box, box.m_axes, 3, untouched);
        ExpectVector(untouched, 7, 7, 7, 0.0f);
        Local2World(local, box, box.m_axes, -1, centre);
        ExpectVector(centre, box.m_center.x, box.m_center.y, box.m_center.z, 0.0f);
    }
}

TEST(BoxFrameTest, RayInBoxDocumentedCases)
{
    tBox box;
    MakeBox(1.0f, 1.0f, 1.0f, box);
    struct
    {
        cVector3 origin, dir;
        int hit;
        cVector3 point;
    } cases[] = {
        // Along +x from the left and along -x from the right: the nearer face by parameter.
        {{-5, 0.5f, 0}, {1, 0, 0}, 1, {-1, 0.5f, 0}},
        {{5, 0.5f, 0}, {-1, 0, 0}, 1, {1, 0.5f, 0}},
        // Wholly behind the origin: the crossing of smallest (most negative) parameter.
        {{5, 0, 0}, {1, 0, 0}, 1, {-1, 0, 0}},
        // From inside: the face behind the origin.
        {{0, 0, 0}, {0, 1, 0}, 1, {0, -1, 0}},
        // A miss, and a line that grazes an edge (within the half-sizes counts).
        {{-5, 1.5f, 0}, {1, 0, 0}, 0, {0, 0, 0}},
        {{-5, 1.0f, 1.0f}, {1, 0, 0}, 1, {-1, 1, 1}},
        // A zero direction finds nothing.
        {{0, 0, 0}, {0, 0, 0}, 0, {0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        tRay ray{c.origin, c.dir};
        cVector3 out(9, 9, 9);
        EXPECT_EQ(RayInBox(ray, box), c.hit);
        EXPECT_EQ(RayInBox(ray, box, out), c.hit);
        if (c.hit)
            ExpectVector(out, c.point.x, c.point.y, c.point.z);
        else
            ExpectVector(out, 9, 9, 9, 0.0f);
    }
    // A direction within 0.001 of zero on every axis: the boolean form takes it as it is and finds
    // nothing, the world form normalises it first.
    tRay tiny{{0, 0, 0}, {0.0005f, 0.0005f, 0.0005f}};
    cVector3 out;
    EXPECT_EQ(RayInBox(tiny, box), 0);
    EXPECT_EQ(RayInBox(tiny, box, out), 1);
    ExpectVector(out, -1, -1, -1);
}

TEST(BoxFrameTest, RayInBoxMatchesTheSlabCrossingOfTurnedBoxes)
{
    std::mt19937 rng(12);
    std::uniform_real_distribution<float> u(-6.0f, 6.0f);
    int hits = 0, checked = 0;
    for (int n = 0; n < 3000; ++n)
    {
        const tBox box = RandomBox(rng);
        tRay ray;
        ray.m_origin.Set(u(rng), u(rng), u(rng));
        // Aim near the box so that about half the lines hit.
        const cVector3 target(box.m_center.x + 0.5f * u(rng), box.m_center.y + 0.5f * u(rng),
                              box.m_center.z + 0.5f * u(rng));
        MakeRay(ray.m_origin, target, ray);
        double tIn, tOut;
        const bool exact = SlabCrossing(ray, box, tIn, tOut);
        // Lines that only graze the box are left to rounding.
        if (exact && tOut - tIn < 1e-3)
            continue;
        if (!exact)
        {
            double a, b;
            tBox grown = box;
            for (float& h : grown.m_extents)
                h += 1e-3f;
            if (SlabCrossing(ray, grown, a, b))
                continue;
        }
        ++checked;
        cVector3 out;
        ASSERT_EQ(RayInBox(ray, box), exact ? 1 : 0) << n;
        ASSERT_EQ(RayInBox(ray, box, out), exact ? 1 : 0) << n;
        if (!exact)
            continue;
        ++hits;
        // The reported point is the entry of the whole line.
        const cVector3& o = ray.m_origin;
        const cVector3& d = ray.m_dir;
        ExpectVector(out, float(o.x + tIn * d.x), float(o.y + tIn * d.y), float(o.z + tIn * d.z),
                     2e-4f);
    }
    EXPECT_GT(checked, 2500);
    EXPECT_GT(hits, 600);
}
