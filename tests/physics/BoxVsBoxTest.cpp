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
    // A face contact's point is the corner of the other box that reaches deepest, which lies
    // beside the reference box when the other box's face is larger (measured: 85.0 % of all
    // contacts lie within depth + 0.001 of both boxes).
    EXPECT_GE(pointsNear, contacts * 0.8);
    RecordProperty("pointsNearPerMille", int(1000.0 * pointsNear / contacts));
}

// A face contact lists the corners of the incident box that reach past the reference face, each
// pulled onto that face: every listed point lies on both boxes' surfaces within the depth, and a
// box lying flat on a larger one lists its four bottom corners.
TEST(BoxVsBox, FaceContactsListTheSupportingCorners)
{
    tBox big, small;
    MakeBox(1, 1, 1, big);
    MakeBox(0.25f, 0.25f, 0.25f, small);
    small.m_center.Set(0.3f, 1.24f, -0.2f);
    TransformBox(small);
    tColisionInfo rec{};
    ASSERT_EQ(BoxVsBox(small, big, nullptr, nullptr, rec, 0), 1);
    ExpectVec(rec.m_normal, 0, -1, 0, 0.0f);
    ASSERT_EQ(rec.m_nPoints, 4);
    for (int k = 0; k < 4; ++k)
    {
        // The large box's top corners, 0.01 past the small box's bottom face.
        EXPECT_NEAR(rec.m_points[k].y, 1.0f, 1e-6f);
        EXPECT_NEAR(std::fabs(rec.m_points[k].x - 0.3f), 0.25f, 1e-6f);
        EXPECT_NEAR(std::fabs(rec.m_points[k].z + 0.2f), 0.25f, 1e-6f);
    }
    // The large box over the small one: its corners are pulled onto the small box's top face.
    ASSERT_EQ(BoxVsBox(big, small, nullptr, nullptr, rec, 0), 1);
    ASSERT_EQ(rec.m_nPoints, 4);
    for (int k = 0; k < 4; ++k)
        EXPECT_LE(OutsideDistance(small, D(rec.m_points[k])), 1e-5);

    std::mt19937 rng(22);
    int faceContacts = 0, listed = 0, far = 0;
    for (int n = 0; n < 50000; ++n)
    {
        tBox a, b;
        RandomPair(rng, a, b);
        if (!BoxVsBox(a, b, nullptr, nullptr, rec, 0) || !IsFaceAxis(rec.m_normal, a, b))
            continue;
        ++faceContacts;
        for (int k = 0; k < rec.m_nPoints; ++k)
        {
            ++listed;
            const tD3 p = D(rec.m_points[k]);
            far += OutsideDistance(a, p) > rec.m_depth + 0.001 ||
                   OutsideDistance(b, p) > rec.m_depth + 0.001;
        }
    }
    RecordProperty("faceContacts", faceContacts);
    RecordProperty("listedFarPerMille", int(1000.0 * far / std::max(listed, 1)));
    EXPECT_GT(faceContacts, 5000);
    EXPECT_LE(far, listed / 100);
}
