// The point, plane, ray and sphere primitives and the out-codes: the documented edge cases as
// tables, and the ray tests against exact crossings in double precision.
#include "PhysicsTestSupport.h"

#include <gtest/gtest.h>

using namespace phystest;

namespace
{
void ExpectVec(const cVector3& v, float x, float y, float z, float tol = 1e-5f)
{
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

tPlane Plane(float nx, float ny, float nz, float d)
{
    tPlane p{};
    p.m_normal.Set(nx, ny, nz);
    p.m_dist = d;
    return p;
}

tCylinder Cylinder(const cVector3& centre, float r, float hh)
{
    tCylinder c;
    makeCylinder(r, hh, c);
    c.m_center = centre;
    return c;
}
} // namespace

TEST(ColisionPrimitives, PointsOnTheSurfaceCountAsInside)
{
    const tBox box = MakeTurnedBox(cVector3(1, 2, 3), cVector3(1, 0.5f, 2), 0, 0, 0);
    const tCylinder cyl = Cylinder(cVector3(0, 1, 0), 0.5f, 1.0f);
    struct
    {
        cVector3 p;
        int inBox, inCylinder;
    } cases[] = {
        {box.m_center, 1, 0},          {box.m_corners[3], 1, 0},
        {cVector3(0, 2, 0), 0, 1},                                           // on the top cap
        {cVector3(0.5f, 1, 0), 0, 1},                                        // on the side
        {cVector3(0, 2.01f, 0), 0, 0}, {cVector3(0.36f, 0.5f, 0.36f), 0, 0}, // beside the side
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(PointInCylinder(c.p, cyl), c.inCylinder);
        if (c.inBox)
        {
            EXPECT_EQ(PointInBox(c.p, box), 1);
        }
    }
    // Just beyond and just within a face of a turned box.
    const tBox turned = MakeTurnedBox(cVector3(1, 2, 3), cVector3(1, 0.5f, 2), 30, 20, 10);
    cVector3 out;
    Local2World(cVector3(1.001f, 0, 0), turned, turned.m_axes, out);
    EXPECT_EQ(PointInBox(out, turned), 0);
    Local2World(cVector3(0.999f, 0.499f, -1.999f), turned, turned.m_axes, out);
    EXPECT_EQ(PointInBox(out, turned), 1);
}

TEST(ColisionPrimitives, PlaneCrossingsOfSegmentsAndRays)
{
    const tPlane floor = Plane(0, 1, 0, 0);
    struct
    {
        cVector3 a, b;
        int result;
        bool written;
        cVector3 crossing;
    } cases[] = {
        {{0, 2, 0}, {0, -2, 0}, 1, true, {0, 0, 0}},
        {{1, 2, 0}, {1, 0, 0}, 1, true, {1, 0, 0}},        // ends on the plane
        {{0, 3, 0}, {0, 1, 0}, 0, true, {0, 0, 0}},        // stops short: crossing written anyway
        {{0, 1, 0}, {0, 3, 0}, 0, false, {0, 0, 0}},       // moves away
        {{0, 1, 0}, {5, 1.0004f, 0}, 0, false, {0, 0, 0}}, // parallel within 0.001
    };
    for (const auto& c : cases)
    {
        const cVector3 seg[2] = {c.a, c.b};
        cVector3 out(9, 9, 9);
        EXPECT_EQ(PlaneVsSegment(floor, seg, out), c.result);
        if (c.written)
            ExpectVec(out, c.crossing.x, c.crossing.y, c.crossing.z);
        else
            ExpectVec(out, 9, 9, 9, 0.0f);
    }
    // A ray's crossing behind the origin counts; a parallel ray does not.
    tRay ray{cVector3(0, 2, 0), cVector3(0, 1, 0)};
    cVector3 out;
    EXPECT_EQ(PlaneVsRay(floor, ray, out), 1);
    ExpectVec(out, 0, 0, 0);
    ray.m_dir.Set(1, 0, 0);
    EXPECT_EQ(PlaneVsRay(floor, ray, out), 0);
}

TEST(ColisionPrimitives, RaysAgainstSpheresAndCylindersMatchExactCrossings)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-3.0f, 3.0f);
    int sphereHits = 0, cylinderHits = 0;
    for (int n = 0; n < 4000; ++n)
    {
        tRay ray;
        ray.m_origin.Set(u(rng), u(rng), u(rng));
        const cVector3 target(0.5f * u(rng), 0.5f * u(rng), 0.5f * u(rng));
        MakeRay(ray.m_origin, target, ray);
        if (n % 10 == 0)
        {
            ray.m_dir.y = 0.0f; // some horizontal rays
            ray.m_dir.Normalize();
            if (ray.m_dir.Length() == 0.0f)
                continue;
        }
        const tD3 o = D(ray.m_origin), d = D(ray.m_dir);
        // Sphere at the origin, radius 1: |o + t d|^2 = 1.
        tSphere s{cVector3(0, 0, 0), 1.0f};
        const double b = Dot(o, d), c = Dot(o, o) - 1.0;
        const double disc = b * b - c;
        if (std::fabs(disc) > 1e-3)
        {
            cVector3 out;
            EXPECT_EQ(RayInSphere(ray, s), disc > 0 ? 1 : 0);
            ASSERT_EQ(RayInSphere(ray, s, out), disc > 0 ? 1 : 0);
            if (disc > 0)
            {
                ++sphereHits;
                const double t = -b - std::sqrt(disc);
                ExpectVec(out, float(o.x + t * d.x), float(o.y + t * d.y), float(o.z + t * d.z),
                          1e-3f);
            }
        }
        // Upright cylinder at the origin: radius 0.8, half-height 1. Exact: every crossing of
        // the line with the closed surface, and the one of least |t|.
        const tCylinder cyl = Cylinder(cVector3(0, 0, 0), 0.8f, 1.0f);
        double bestT = 1e300;
        bool hit = false, marginal = false;
        auto consider = [&](double t, double slack)
        {
            if (std::fabs(slack) < 1e-3)
                marginal = true;
            if (slack > 0.0)
            {
                hit = true;
                if (std::fabs(t) < std::fabs(bestT))
                    bestT = t;
            }
        };
        if (std::fabs(d.y) >= 0.001)
            for (double cap : {1.0, -1.0})
            {
                const double t = (cap - o.y) / d.y;
                const double x = o.x + t * d.x, z = o.z + t * d.z;
                consider(t, 0.64 - (x * x + z * z));
            }
        const double a2 = d.x * d.x + d.z * d.z;
        if (a2 > 1e-12)
        {
            const double b2 = 2 * (o.x * d.x + o.z * d.z), c2 = o.x * o.x + o.z * o.z - 0.64;
            const double disc2 = b2 * b2 - 4 * a2 * c2;
            if (std::fabs(disc2) < 1e-3)
                marginal = true;
            if (disc2 > 0)
                for (double sign : {-1.0, 1.0})
                {
                    const double t = (-b2 + sign * std::sqrt(disc2)) / (2 * a2);
                    consider(t, 1.0 - std::fabs(o.y + t * d.y));
                }
        }
        if (marginal)
            continue;
        cVector3 out;
        ASSERT_EQ(RayInCylinder(ray, cyl), hit ? 1 : 0) << n;
        ASSERT_EQ(RayInCylinder(ray, cyl, out), hit ? 1 : 0) << n;
        if (hit && std::fabs(d.y) >= 0.001)
        {
            ++cylinderHits;
            ExpectVec(out, float(o.x + bestT * d.x), float(o.y + bestT * d.y),
                      float(o.z + bestT * d.z), 1e-3f);
        }
    }
    EXPECT_GT(sphereHits, 500);
    EXPECT_GT(cylinderHits, 500);
}

TEST(ColisionPrimitives, SphereContactsAsDocumented)
{
    struct
    {
        tSphere a, b;
        int result;
        bool written;
        float depth;
        cVector3 normal, point;
    } cases[] = {
        // Overlapping by 0.5 along x: normal from A to B, point on B facing A.
        {{{0, 0, 0}, 1}, {{1.5f, 0, 0}, 1}, 1, true, 0.5f, {1, 0, 0}, {0.5f, 0, 0}},
        // Touching exactly: no contact, nothing written.
        {{{0, 0, 0}, 1}, {{2, 0, 0}, 1}, 0, false, 0, {0, 0, 0}, {0, 0, 0}},
        // Equal spheres with coinciding centres: depth 0, no contact, normal zero.
        {{{1, 1, 1}, 1}, {{1, 1, 1}, 1}, 0, true, 0.0f, {0, 0, 0}, {1, 1, 1}},
        // A small sphere wholly inside a large first one: negative depth, no contact.
        {{{0, 0, 0}, 3}, {{0.5f, 0, 0}, 1}, 0, true, -1.5f, {1, 0, 0}, {-0.5f, 0, 0}},
        // Roles swapped: a deep contact.
        {{{0.5f, 0, 0}, 1}, {{0, 0, 0}, 3}, 1, true, 2.5f, {-1, 0, 0}, {3, 0, 0}},
    };
    for (const auto& c : cases)
    {
        tColisionInfo rec{};
        rec.m_depth = 77.0f;
        EXPECT_EQ(SphereVsSphere(c.a, c.b, rec), c.result);
        if (!c.written)
        {
            EXPECT_EQ(rec.m_depth, 77.0f) << "not written";
            continue;
        }
        EXPECT_NEAR(rec.m_depth, c.depth, 1e-5f);
        ExpectVec(rec.m_normal, c.normal.x, c.normal.y, c.normal.z);
        ExpectVec(rec.m_point, c.point.x, c.point.y, c.point.z);
    }
    // Against a plane: behind it, in front within the radius, wholly in front.
    const tPlane floor = Plane(0, 1, 0, 1);
    tColisionInfo rec{};
    EXPECT_EQ(SphereVsPlane(tSphere{{0, 1.5f, 0}, 1}, floor, rec), 1);
    EXPECT_NEAR(rec.m_depth, 0.5f, 1e-6f);
    ExpectVec(rec.m_point, 0, 0.5f, 0);
    ExpectVec(rec.m_normal, 0, 1, 0);
    EXPECT_EQ(SphereVsPlane(tSphere{{0, 2.0f, 0}, 1}, floor, rec), 1) << "touching counts";
    EXPECT_EQ(rec.m_depth, 0.0f);
    EXPECT_EQ(SphereVsPlane(tSphere{{0, 2.5f, 0}, 1}, floor, rec), 0);
}

TEST(ColisionPrimitives, OutCodesAsDocumented)
{
    tBox box;
    MakeBox(1, 2, 3, box);
    struct
    {
        cVector3 p;
        uint8_t code, code1;
    } cases[] = {
        {{0, 0, 0}, 0, 0},
        {{1, 2, 3}, 0, 0},                     // on the corner: inside
        {{1.0005f, 0, 0}, kOutPosX, 0},        // within the 0.001 of PointRelBox1
        {{-1.002f, 0, 0}, kOutNegX, kOutNegX}, // beyond it
        {{0, 2.5f, -3.5f}, kOutPosY | kOutNegZ, kOutPosY | kOutNegZ},
        {{-5, -5, 5}, kOutNegX | kOutNegY | kOutPosZ, kOutNegX | kOutNegY | kOutPosZ},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(PointRelBox(c.p, box), c.code);
        EXPECT_EQ(PointRelBox1(c.p, box), c.code1);
        EXPECT_EQ(PointRelBox2(c.p, box, 0.001f, 0.001f, 0.001f), c.code1);
    }
    EXPECT_EQ(PointRelBox2(cVector3(1.5f, 2.5f, 0), box, 0.6f, 0.4f, 0.0f), kOutPosY);
    // The margin form on an axis-aligned box: the grown face counts as inside.
    const tAABB aabb{cVector3(0, 0, 0), cVector3(1, 1, 1)};
    EXPECT_EQ(PointRelBox1(cVector3(1.5f, 0.5f, 0.5f), aabb, 0.5f), 0);
    EXPECT_EQ(PointRelBox1(cVector3(1.5001f, 0.5f, 0.5f), aabb, 0.5f), kOutPosX);
    EXPECT_EQ(PointRelBox1(cVector3(-0.6f, 0.5f, 1.7f), aabb, 0.5f), kOutNegX | kOutPosZ);
}
