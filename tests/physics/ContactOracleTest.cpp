// Contacts against Bullet's GJK/EPA penetration solver (a reference only: it is linked into the
// tests, never into the engine): box against box for thin plates, 100:1 bars and edges that are
// nearly parallel; cylinder against box for random pairs.
#include "PhysicsTestSupport.h"
#include "physics/Basis.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#if ZR_HAVE_BULLET
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>
#endif

using namespace phystest;

#if ZR_HAVE_BULLET
namespace
{
struct tEpa
{
    bool m_penetrating;
    double m_depth;
    tD3 m_normal; // from the first shape into the second
};

// The world transform of a shape whose local axes are the given world rows, the whole scene
// scaled by s.
btTransform Placed(const cVector3& centre, const cVector3* axes, double s)
{
    const btMatrix3x3 basis(axes[0].x, axes[1].x, axes[2].x, axes[0].y, axes[1].y, axes[2].y,
                            axes[0].z, axes[1].z, axes[2].z);
    return btTransform(
        basis, btVector3(btScalar(s * centre.x), btScalar(s * centre.y), btScalar(s * centre.z)));
}

// Bullet's answer for two convex shapes without margins: the penetration depth and its normal,
// taken from the two witness points (A's point deepest in B less B's point deepest in A).
tEpa Penetration(const btConvexShape& a, const btTransform& ta, const btConvexShape& b,
                 const btTransform& tb, double s)
{
    btGjkEpaSolver2::sResults r;
    const btVector3 guess = tb.getOrigin() - ta.getOrigin();
    if (!btGjkEpaSolver2::Penetration(&a, ta, &b, tb, guess, r) ||
        r.status != btGjkEpaSolver2::sResults::Penetrating)
        return tEpa{false, 0.0, {0, 0, 0}};
    const btVector3 d = r.witnesses[0] - r.witnesses[1];
    return tEpa{true, -double(r.distance) / s, Unit(tD3{d.x(), d.y(), d.z()})};
}

// Bullet's tolerances are absolute: each pair is handed over scaled so that its smallest
// half-size is 1 (directions do not change with the scale; depths are scaled back).
tEpa BoxPair(const tBox& a, const tBox& b)
{
    float smallest = 1e30f;
    for (int k = 0; k < 3; ++k)
        smallest = std::min(smallest, std::min(a.m_extents[k], b.m_extents[k]));
    const double s = 1.0 / smallest;
    auto half = [&](const tBox& box)
    {
        return btVector3(btScalar(s * box.m_extents[0]), btScalar(s * box.m_extents[1]),
                         btScalar(s * box.m_extents[2]));
    };
    btBoxShape sa(half(a));
    btBoxShape sb(half(b));
    sa.setMargin(0);
    sb.setMargin(0);
    return Penetration(sa, Placed(a.m_center, a.m_axes, s), sb, Placed(b.m_center, b.m_axes, s), s);
}

tBox TurnedBox(std::mt19937& rng, const cVector3& half, const cVector3& centre)
{
    tBox box;
    MakeBox(half.x, half.y, half.z, box);
    box.m_center = centre;
    RandomAxes(rng, box.m_axes);
    TransformBox(box);
    return box;
}

// B turned from A by a small angle about a random axis: edges that are nearly parallel.
tBox NearlyParallel(std::mt19937& rng, const tBox& a, const cVector3& half, const cVector3& centre)
{
    std::uniform_real_distribution<float> u(-1.0f, 1.0f), angle(0.2f, 3.0f);
    cVector3 axis(u(rng), u(rng), u(rng));
    axis.Normalize();
    cBasis turn;
    turn.MakeAnyRotMat(angle(rng) * 3.1415927f / 180.0f, axis);
    tBox b;
    MakeBox(half.x, half.y, half.z, b);
    b.m_center = centre;
    for (int i = 0; i < 3; ++i)
        b.m_axes[i] = MulVectorMatrix33(a.m_axes[i], turn.m_orientation);
    TransformBox(b);
    return b;
}
} // namespace

// Bullet's witness normal points from the first box into the second, as ours does.
TEST(ContactOracle, BulletNormalConvention)
{
    tBox a, b;
    MakeBox(1, 1, 1, a);
    MakeBox(1, 1, 1, b);
    b.m_center.Set(1.9f, 0.2f, -0.1f);
    TransformBox(b);
    const tEpa e = BoxPair(a, b);
    ASSERT_TRUE(e.m_penetrating);
    EXPECT_NEAR(e.m_depth, 0.1, 1e-4);
    EXPECT_NEAR(e.m_normal.x, 1.0, 1e-4);
}

// Thin plates, 100:1 bars and nearly parallel edges, placed at random and then, for half the
// pairs, moved apart along their axis of least overlap until they just touch (overlapping by 0.003
// to 0.05, as colliding bodies do): wherever Bullet finds the boxes overlapping clearly (deeper
// than 0.003, beyond the box test's threshold of contact), ours finds them too, its normal lies
// within 10 degrees of Bullet's in at least 98 % of the pairs, and it is never reversed: the
// overlap along the normal, from A towards B, is the depth reported.
TEST(ContactOracle, BoxPairsOfThinBoxesAgreeWithEpa)
{
    std::mt19937 rng(33);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f), size(0.2f, 1.0f), touch(0.003f, 0.05f);
    struct tKind
    {
        std::string name;
        int pairs, touching, close, reversed, missed;
    };
    std::vector<tKind> kinds;
    for (const char* shape : {"thin plates", "100:1 bars", "nearly parallel edges"})
        for (const char* placed : {", placed at random", ", just touching"})
            kinds.push_back(tKind{std::string(shape) + placed, 0, 0, 0, 0, 0});
    for (int n = 0; n < 24000; ++n)
    {
        const int shape = n % 3, justTouching = (n / 3) % 2;
        tKind& k = kinds[size_t(2 * shape + justTouching)];
        tBox a, b;
        switch (shape)
        {
        case 0:
            a = TurnedBox(rng, cVector3(size(rng), 0.01f, size(rng)), cVector3(0, 0, 0));
            b = TurnedBox(rng, cVector3(size(rng), n % 2 ? 0.01f : size(rng), size(rng)),
                          cVector3(0.8f * u(rng), 0.8f * u(rng), 0.8f * u(rng)));
            break;
        case 1:
        {
            const float l = size(rng);
            a = TurnedBox(rng, cVector3(l, 0.01f * l, 0.01f * l), cVector3(0, 0, 0));
            b = TurnedBox(rng, cVector3(l, 0.01f * l, 0.01f * l),
                          cVector3(0.05f * l * u(rng), 0.05f * l * u(rng), 0.05f * l * u(rng)));
            break;
        }
        default:
        {
            const cVector3 h(size(rng), 0.1f * size(rng), size(rng));
            a = TurnedBox(rng, h, cVector3(0, 0, 0));
            b = NearlyParallel(rng, a, cVector3(size(rng), 0.1f * size(rng), size(rng)),
                               cVector3(u(rng), u(rng), u(rng)));
            break;
        }
        }
        if (justTouching)
        {
            const tSatResult x = ExactBoxBox(a, b);
            if (!x.m_overlap)
                continue;
            const tD3 c = Add(D(b.m_center), Mul(x.m_axis, x.m_depth - touch(rng)));
            b.m_center.Set(float(c.x), float(c.y), float(c.z));
            TransformBox(b);
        }
        ++k.pairs;
        const tEpa e = BoxPair(a, b);
        if (!e.m_penetrating || e.m_depth <= 0.003)
            continue;
        tColisionInfo rec{};
        if (!BoxVsBox(a, b, nullptr, nullptr, rec, 0))
        {
            ++k.missed;
            continue;
        }
        ++k.touching;
        const tD3 n0 = D(rec.m_normal);
        if (Dot(n0, e.m_normal) >= std::cos(10.0 * M_PI / 180.0))
            ++k.close;
        // How far B must move along the normal to leave A.
        const double along = SupportBox(a, n0) + SupportBox(b, Mul(n0, -1.0));
        if (along > rec.m_depth + 1e-3)
            ++k.reversed;
    }
    for (const tKind& k : kinds)
    {
        RecordProperty(k.name + ": touching", k.touching);
        RecordProperty(k.name + ": within 10 degrees", k.close);
        EXPECT_GT(k.touching, k.pairs / 10) << k.name;
        EXPECT_EQ(k.missed, 0) << k.name;
        EXPECT_GE(k.close, 0.98 * k.touching) << k.name;
        EXPECT_EQ(k.reversed, 0) << k.name;
    }
}
#else
TEST(ContactOracle, NeedsBullet)
{
    GTEST_SKIP() << "Bullet is not installed";
}
#endif
