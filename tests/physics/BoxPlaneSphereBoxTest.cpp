// Box and cylinder against a plane, and the sphere against a turned box checked against the exact
// closest point of the box in double precision.
#include "PhysicsTestSupport.h"

#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <set>

using namespace phystest;

namespace
{
void ExpectVec(const cVector3& v, float x, float y, float z, float tol = 1e-5f)
{
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

tPlane Plane(cVector3 n, float d)
{
    tPlane p{};
    n.Normalize();
    p.m_normal = n;
    p.m_dist = d;
    return p;
}
} // namespace

TEST(BoxVsPlane, DocumentedCases)
{
    const tPlane floor = Plane(cVector3(0, 1, 0), 0.0f);
    struct
    {
        tBox box;
        int nPoints, edge, face;
        float depth;
        cVector3 point;
    } cases[] = {
        // Flat, bottom face 0.01 below: four corners, face contact at the bottom face's centre.
        {MakeTurnedBox(cVector3(2, 0.49f, 3), cVector3(1, 0.5f, 0.5f), 0, 0, 30),
         4,
         0,
         1,
         0.01f,
         {2, -0.01f, 3}},
        // On an edge: turned 45 degrees about z, the lowest edge 0.1 under the floor.
        {MakeTurnedBox(cVector3(0, 0.6071068f, 0), cVector3(0.5f, 0.5f, 1), 45, 0, 0),
         2,
         1,
         0,
         0.1f,
         {0, -0.1f, 0}},
        // Wholly behind, bottom face parallel: all eight, face contact at the bottom face.
        {MakeTurnedBox(cVector3(0, -3, 0), cVector3(1, 1, 1), 0, 0, 0), 8, 0, 1, 4.0f, {0, -4, 0}},
    };
    for (auto& c : cases)
    {
        tColisionInfo rec{};
        ASSERT_EQ(BoxVsPlane(c.box, floor, rec, 1), 1);
        EXPECT_EQ(rec.m_nPoints, c.nPoints);
        EXPECT_EQ(rec.m_edgeContact, c.edge);
        EXPECT_EQ(rec.m_faceContact, c.face);
        EXPECT_NEAR(rec.m_depth, c.depth, 1e-5f);
        ExpectVec(rec.m_point, c.point.x, c.point.y, c.point.z, 1e-5f);
        ExpectVec(rec.m_normal, 0, 1, 0, 0.0f);
        for (int i = 0; i < c.nPoints; ++i)
            EXPECT_LT(rec.m_points[i].y, 0.0f);
    }
    // A single deepest corner sets neither flag; a box above the plane is no contact.
    tBox tilted = MakeTurnedBox(cVector3(0, 0.8f, 0), cVector3(0.5f, 0.5f, 0.5f), 35, 20, 10);
    tColisionInfo rec{};
    ASSERT_EQ(BoxVsPlane(tilted, floor, rec, 1), 1);
    EXPECT_EQ(rec.m_edgeContact + rec.m_faceContact, 0);
    tBox above = MakeTurnedBox(cVector3(0, 5, 0), cVector3(1, 1, 1), 10, 10, 10);
    EXPECT_EQ(BoxVsPlane(above, floor, rec, 1), 0);
    EXPECT_EQ(rec.m_depth, 0.0f);
}

namespace
{
// The plain form of the box-plane test (a branch per corner), kept as the reference the
// branch-free one must match bit for bit.
int PlainBoxVsPlane(const tBox& box, const tPlane& plane, tColisionInfo& rec)
{
    rec.m_depth = 0.0f;
    float depth[8];
    int count = 0;
    for (int i = 0; i < 8; ++i)
    {
        rec.m_points[i] = g_vectorZero;
        depth[i] = -1.0f;
    }
    for (int i = 0; i < 8; ++i)
    {
        const float a = plane.m_dist - DotProduct(plane.m_normal, box.m_corners[i]);
        if (a > 0.0f)
        {
            depth[i] = a;
            rec.m_points[count++] = box.m_corners[i];
            if (a > rec.m_depth)
                rec.m_depth = a;
        }
    }
    rec.m_edgeContact = 0;
    rec.m_faceContact = 0;
    if (count == 0)
        return 0;
    rec.m_nPoints = int8_t(count);
    cVector3 sum = g_vectorZero;
    int deepest = 0;
    for (int i = 0; i < 8; ++i)
        if (depth[i] > 0.0f && fabsf(depth[i] - rec.m_depth) < 0.001f)
        {
            sum = VectorAdd(sum, box.m_corners[i]);
            ++deepest;
        }
    rec.m_point = VectorScale(sum, 1.0f / float(deepest));
    if (deepest == 2)
        rec.m_edgeContact = 1;
    else if (deepest == 3 || deepest == 4)
        rec.m_faceContact = 1;
    rec.m_normal = plane.m_normal;
    return 1;
}

uint32_t Bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

::testing::AssertionResult SameBits(const cVector3& a, const cVector3& b)
{
    if (Bits(a.x) == Bits(b.x) && Bits(a.y) == Bits(b.y) && Bits(a.z) == Bits(b.z))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs ("
                                         << b.x << ", " << b.y << ", " << b.z << ")";
}
} // namespace

// Random boxes against planes that cut them, graze them or miss them: flat boxes on a grid of
// eighths give exact ties between corners and depths of exactly 0, turned ones the general case.
// Every field of the record, untouched ones included, must match the plain form bit for bit.
TEST(BoxVsPlane, MatchesThePlainFormBitForBit)
{
    std::mt19937 rng(2020);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::uniform_int_distribution<int> eighth(-16, 16), kind(0, 3);
    int contacts = 0, ties = 0;
    for (int n = 0; n < 20000; ++n)
    {
        const int k = kind(rng);
        tBox box = RandomBox(rng, 2.0f);
        if (k == 0)
        {
            // World axes and a centre on the grid: corners land exactly on the plane.
            MakeBox(float(1 + eighth(rng) % 8 + 8) / 8.0f, float(1 + (eighth(rng) + 16) % 8) / 8.0f,
                    0.5f, box);
            box.m_center.Set(eighth(rng) / 8.0f, eighth(rng) / 8.0f, eighth(rng) / 8.0f);
            TransformBox(box);
        }
        tPlane plane{};
        if (k <= 1)
            plane.m_normal = (n & 1) ? g_axisY : cVector3(0.0f, 0.0f, -1.0f);
        else
        {
            plane.m_normal.Set(u(rng), u(rng), u(rng));
            plane.m_normal.Normalize();
        }
        plane.m_dist =
            k == 0 ? eighth(rng) / 8.0f : DotProduct(plane.m_normal, box.m_center) + 1.2f * u(rng);
        // A few poisoned inputs: the plane infinitely far behind every corner (no corner within
        // 0.001 of an infinite depth), a corner of NaN, a plane of NaN.
        if (n % 997 == 1)
            plane.m_dist = std::numeric_limits<float>::infinity();
        else if (n % 997 == 2)
            box.m_corners[n % 8].y = std::numeric_limits<float>::quiet_NaN();
        else if (n % 997 == 3)
            plane.m_dist = std::numeric_limits<float>::quiet_NaN();
        tColisionInfo plain, fast;
        std::memset(&plain, 0x5a, sizeof plain);
        std::memset(&fast, 0x5a, sizeof fast);
        const int expected = PlainBoxVsPlane(box, plane, plain);
        ASSERT_EQ(BoxVsPlane(box, plane, fast, 0), expected) << n;
        contacts += expected;
        ties += plain.m_edgeContact + plain.m_faceContact;
        ASSERT_EQ(Bits(fast.m_depth), Bits(plain.m_depth)) << n;
        ASSERT_EQ(fast.m_nPoints, plain.m_nPoints) << n;
        ASSERT_EQ(fast.m_edgeContact, plain.m_edgeContact) << n;
        ASSERT_EQ(fast.m_faceContact, plain.m_faceContact) << n;
        ASSERT_TRUE(SameBits(fast.m_point, plain.m_point)) << n;
        ASSERT_TRUE(SameBits(fast.m_normal, plain.m_normal)) << n;
        ASSERT_TRUE(SameBits(fast.m_refPos, plain.m_refPos)) << n;
        for (int i = 0; i < 15; ++i)
            ASSERT_TRUE(SameBits(fast.m_points[i], plain.m_points[i])) << n << " point " << i;
    }
    // The mix must reach contacts, misses and both kinds of tie.
    EXPECT_GT(contacts, 5000);
    EXPECT_LT(contacts, 15000);
    EXPECT_GT(ties, 2000);
}

TEST(CylinderVsPlane, DocumentedCases)
{
    tCylinder c;
    makeCylinder(0.5f, 1.0f, c);
    c.m_center.Set(0, 0.8f, 0);
    tColisionInfo rec{};
    // Floor: the bottom cap 0.2 below.
    ASSERT_EQ(CylinderVsPlane(c, Plane(cVector3(0, 1, 0), 0.0f), rec), 1);
    ExpectVec(rec.m_point, 0, -0.2f, 0);
    EXPECT_NEAR(rec.m_depth, 0.2f, 1e-6f);
    // Ceiling at 1.7 facing down: the top cap (1.8) 0.1 above it.
    ASSERT_EQ(CylinderVsPlane(c, Plane(cVector3(0, -1, 0), -1.7f), rec), 1);
    ExpectVec(rec.m_point, 0, 1.8f, 0);
    EXPECT_NEAR(rec.m_depth, 0.1f, 1e-5f);
    // Not reached.
    EXPECT_EQ(CylinderVsPlane(c, Plane(cVector3(0, 1, 0), -0.5f), rec), 0);
    // A vertical wall at x = 0.3 facing -x: both rim points equally deep, the midpoint wins.
    ASSERT_EQ(CylinderVsPlane(c, Plane(cVector3(-1, 0, 0), -0.3f), rec), 1);
    ExpectVec(rec.m_point, 0.5f, 0.8f, 0);
    EXPECT_NEAR(rec.m_depth, 0.2f, 1e-6f);
    // A tilted plane: the deeper rim point.
    const tPlane slope = Plane(cVector3(-1, 1, 0), 0.0f);
    ASSERT_EQ(CylinderVsPlane(c, slope, rec), 1);
    ExpectVec(rec.m_point, 0.5f, -0.2f, 0);
    EXPECT_NEAR(rec.m_depth, DotProduct(slope.m_normal, cVector3(-0.5f, 0.2f, 0)), 1e-5f);
}

TEST(SphereVsBox, DocumentedCases)
{
    tBox cube;
    MakeBox(1, 1, 1, cube);
    tColisionInfo rec{};
    // Centre exactly on the +x face plane: inside region, depth r, normal -X.
    ASSERT_EQ(SphereVsBox(tSphere{{1, 0.2f, 0.3f}, 0.5f}, cube, rec, 1), 1);
    EXPECT_NEAR(rec.m_depth, 0.5f, 1e-6f);
    ExpectVec(rec.m_normal, -1, 0, 0, 0.0f);
    ExpectVec(rec.m_point, 0.5f, 0.2f, 0.3f);
    // Equal gaps to +x and +y: the x face.
    ASSERT_EQ(SphereVsBox(tSphere{{0.5f, 0.5f, 0}, 0.1f}, cube, rec, 1), 1);
    ExpectVec(rec.m_normal, -1, 0, 0, 0.0f);
    EXPECT_NEAR(rec.m_depth, 0.6f, 1e-6f);
    // Radius 1, centre 0.9999 beyond a face: depth 0.0001, no contact.
    EXPECT_EQ(SphereVsBox(tSphere{{0, 1.9999f, 0}, 1.0f}, cube, rec, 1), 0);
    // Touching a face exactly: no contact (strict).
    EXPECT_EQ(SphereVsBox(tSphere{{0, 0, 2.0f}, 1.0f}, cube, rec, 1), 0);
    // An edge of a box with world axes: the expected point, on the diagonal into the box.
    ASSERT_EQ(SphereVsBox(tSphere{{1.3f, 1.4f, 0.25f}, 1.0f}, cube, rec, 1), 1);
    const float depth = 1.0f - 0.5f;
    EXPECT_NEAR(rec.m_depth, depth, 1e-5f);
    const float k = depth * 0.70710677f;
    ExpectVec(rec.m_point, 1 - k, 1 - k, 0.25f);
    ExpectVec(rec.m_normal, -0.70710677f, -0.70710677f, 0);
}

TEST(SphereVsBox, MatchesTheExactClosestPointInEveryRegion)
{
    std::mt19937 rng(21);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f), r(0.05f, 1.0f);
    std::set<int> regions;
    int contacts = 0;
    for (int n = 0; n < 20000; ++n)
    {
        tBox box = RandomBox(rng, 0.0f);
        // Centres around the box so that every region is reached.
        cVector3 local(u(rng) * (box.m_extents[0] + 1.0f), u(rng) * (box.m_extents[1] + 1.0f),
                       u(rng) * (box.m_extents[2] + 1.0f));
        tSphere s;
        Local2World(local, box, box.m_axes, s.m_center);
        s.m_radius = r(rng);
        cVector3 L;
        World2Local(s.m_center, box, box.m_axes, L);
        const int code = PointRelBox(L, box);
        const tD3 c = D(s.m_center);
        const double signedDist = SignedBoxDistance(box, c);
        // Outside: r minus the distance; inside: the least gap plus r, which is r - signedDist too.
        const double exactDepth = s.m_radius - signedDist;
        if (std::fabs(exactDepth - 0.001) < 1e-4)
            continue;
        tColisionInfo rec{};
        const int hit = SphereVsBox(s, box, rec, 1);
        ASSERT_EQ(hit, exactDepth > 0.001 ? 1 : 0) << n;
        if (!hit)
            continue;
        ++contacts;
        regions.insert(code);
        EXPECT_NEAR(rec.m_depth, exactDepth, 2e-4) << n;
        // The point is the sphere's deepest point: within the sphere, and for a centre outside
        // the box at the depth from the exact closest point.
        const tD3 p = D(rec.m_point);
        EXPECT_LE(Len(Sub(p, c)), s.m_radius + 2e-4) << n;
        if (code != 0)
        {
            const tD3 q = ClosestOnBox(box, c);
            EXPECT_NEAR(Len(Sub(p, q)), rec.m_depth, 2e-4) << n;
            // The normal points from the sphere into the box.
            EXPECT_GT(Dot(D(rec.m_normal), Sub(q, c)), 0.0) << n;
        }
        EXPECT_NEAR(rec.m_normal.Length(), 1.0f, 1e-5f);
    }
    EXPECT_EQ(regions.size(), 27u);
    EXPECT_GT(contacts, 5000);
}
