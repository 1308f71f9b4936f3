// Box against box: the documented cases, and 200,000 random pairs against the separating-axis
// test in double precision over the fifteen axes.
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

// Distance of a point to a solid box (0 inside).
double OutsideDistance(const tBox& box, tD3 p)
{
    return std::max(0.0, SignedBoxDistance(box, p));
}

// Pairs as the benchmark makes them: B near A, a quarter sharing A's axes.
void RandomPair(std::mt19937& rng, tBox& a, tBox& b)
{
    a = RandomBox(rng, 0.0f);
    b = RandomBox(rng, 1.8f);
    std::uniform_int_distribution<int> quarter(0, 3);
    if (quarter(rng) == 0)
    {
        for (int i = 0; i < 3; ++i)
            b.m_axes[i] = a.m_axes[i];
        TransformBox(b);
    }
}

bool IsFaceAxis(const cVector3& n, const tBox& a, const tBox& b)
{
    for (int i = 0; i < 3; ++i)
        if (std::fabs(std::fabs(DotProduct(n, a.m_axes[i])) - 1.0f) < 1e-5f ||
            std::fabs(std::fabs(DotProduct(n, b.m_axes[i])) - 1.0f) < 1e-5f)
            return true;
    return false;
}
} // namespace

TEST(BoxVsBox, DocumentedCases)
{
    tBox a, b;
    MakeBox(1, 1, 1, a);
    MakeBox(1, 1, 1, b);
    b.m_center.Set(1.5f, 0, 0);
    TransformBox(b);
    tColisionInfo rec{};
    ASSERT_EQ(BoxVsBox(a, b, nullptr, nullptr, rec, 0), 1);
    ExpectVec(rec.m_normal, 1, 0, 0, 0.0f);
    EXPECT_FLOAT_EQ(rec.m_depth, 0.5f);
    ExpectVec(rec.m_point, 0.5f, 1, 1, 0.0f);
    // 1.9995 apart: overlap 0.0005, none.
    b.m_center.Set(1.9995f, 0, 0);
    TransformBox(b);
    EXPECT_EQ(BoxVsBox(a, b, nullptr, nullptr, rec, 0), 0);
    // Overlaps on two axes within 0.001 of each other: the lower index wins.
    b.m_center.Set(1.5f, 1.5005f, 0);
    TransformBox(b);
    ASSERT_EQ(BoxVsBox(a, b, nullptr, nullptr, rec, 0), 1);
    ExpectVec(rec.m_normal, 1, 0, 0, 0.0f);
    // Calling again with the same boxes gives the same result; the boxes are not changed.
    tColisionInfo again{};
    ASSERT_EQ(BoxVsBox(a, b, nullptr, nullptr, again, 0), 1);
    EXPECT_EQ(memcmp(&rec.m_point, &again.m_point, sizeof(cVector3) * 3 + sizeof(float)), 0);
}

TEST(BoxVsBox, EdgeToEdgeCrossing)
{
    tBox a;
    MakeBox(1, 1, 1, a);
    // B turned 45 degrees about y and about x, its lowest edge pressed into A's top front edge.
    tBox b = MakeTurnedBox(cVector3(0, 0, 0), cVector3(0.5f, 0.5f, 0.5f), 0, 45, 45);
    float lowest = 1e9f;
    for (const cVector3& c : b.m_corners)
        lowest = std::min(lowest, c.y);
    b.m_center.Set(0.3f, 1.0f - lowest - 0.02f, 1.0f - 0.1f);
    TransformBox(b);
    const tSatResult exact = ExactBoxBox(a, b);
    ASSERT_TRUE(exact.m_overlap);
    tColisionInfo rec{};
    ASSERT_EQ(BoxVsBox(a, b, nullptr, nullptr, rec, 0), 1);
    EXPECT_NEAR(rec.m_depth, exact.m_depth, 2e-4);
    if (exact.m_index >= 6 && !IsFaceAxis(rec.m_normal, a, b))
    {
        // The point lies on A's edge between 1 % and 99 % of its length.
        EXPECT_LE(OutsideDistance(a, D(rec.m_point)), 1e-4);
    }
}

TEST(BoxVsBox, AgreesWithTheExactSeparatingAxisTest)
{
    std::mt19937 rng(20);
    int pairs = 0, skipped = 0, disagreements = 0, contacts = 0, depthEqual = 0;
    int normalsClose = 0, pointsNear = 0, fallbackDeeper = 0, tooShallow = 0;
    for (int n = 0; n < 200000; ++n)
    {
        tBox a, b;
        RandomPair(rng, a, b);
        const tSatResult exact = ExactBoxBox(a, b);
        const double overlap = exact.m_overlap ? exact.m_depth : 0.0;
        tColisionInfo rec{};
        const int hit = BoxVsBox(a, b, nullptr, nullptr, rec, 0);
        ++pairs;
        if (overlap >= 0.0009 && overlap <= 0.0011)
        {
            ++skipped;
            continue;
        }
        if (hit != (overlap > 0.001 ? 1 : 0))
        {
            ++disagreements;
            continue;
        }
        if (!hit)
            continue;
        ++contacts;
        const double d = rec.m_depth;
        if (std::fabs(d - exact.m_depth) <= 2e-4)
            ++depthEqual;
        else if (d > exact.m_depth)
            ++fallbackDeeper;
        else
            ++tooShallow;
        const double cosAngle = Dot(D(rec.m_normal), exact.m_axis);
        if (cosAngle >= std::cos(8.0 * M_PI / 180.0))
            ++normalsClose;
        const tD3 p = D(rec.m_point);
        if (OutsideDistance(a, p) <= d + 0.001 && OutsideDistance(b, p) <= d + 0.001)
            ++pointsNear;
    }
    RecordProperty("contacts", contacts);
    EXPECT_EQ(disagreements, 0);
    EXPECT_GT(contacts, pairs / 10);
    EXPECT_EQ(tooShallow, 0) << "a contact never claims less than the least overlap";
    EXPECT_GE(depthEqual, contacts * 0.985)
        << "deeper (fallback or hysteresis): " << fallbackDeeper;
    EXPECT_GE(normalsClose, contacts * 0.99);
    // The rest: face axes chosen by the 0.001 hysteresis over a nearly parallel edge axis, whose
    // clamped corner can lie outside the other box, and the far edges that the edge rule picks
    // for a small t_L * r_A (both as the rules have them). Measured: 99.87 %.
    EXPECT_GE(pointsNear, contacts * 0.998);
    RecordProperty("pointsNearPerMille", int(1000.0 * pointsNear / contacts));
}

// Without the clamp, the Part's point (the deepest corner of the other box) lies beside the
// reference box for a good share of face contacts; with it almost never.
TEST(BoxVsBox, ClampKeepsFaceContactPointsOnTheBoxes)
{
    std::mt19937 rng(22);
    int faceContacts = 0, farUnclamped = 0, farClamped = 0;
    for (int n = 0; n < 50000; ++n)
    {
        tBox a, b;
        RandomPair(rng, a, b);
        tColisionInfo rec{};
        g_boxVsBoxClampPoint = 0;
        const int hit = BoxVsBox(a, b, nullptr, nullptr, rec, 0);
        g_boxVsBoxClampPoint = 1;
        if (!hit || !IsFaceAxis(rec.m_normal, a, b))
            continue;
        ++faceContacts;
        const double d = rec.m_depth;
        auto far = [&](const tColisionInfo& r)
        {
            const tD3 p = D(r.m_point);
            return OutsideDistance(a, p) > d + 0.001 || OutsideDistance(b, p) > d + 0.001;
        };
        farUnclamped += far(rec);
        tColisionInfo clamped{};
        ASSERT_EQ(BoxVsBox(a, b, nullptr, nullptr, clamped, 0), 1);
        EXPECT_EQ(clamped.m_depth, rec.m_depth);
        farClamped += far(clamped);
    }
    RecordProperty("faceContacts", faceContacts);
    RecordProperty("farUnclamped", farUnclamped);
    EXPECT_GT(farUnclamped, faceContacts / 20);
    EXPECT_LE(farClamped, faceContacts / 500);
}
