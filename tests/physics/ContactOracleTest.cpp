// Contacts against Bullet's GJK/EPA penetration solver (a reference only: it is linked into the
// tests, never into the engine): box against box for thin plates, 100:1 bars and edges that are
// nearly parallel; cylinder against box for random pairs.
#include "PhysicsScene.h"
#include "PhysicsTestSupport.h"
#include "physics/Basis.h"
#include "physics/PhysConfig.h"
#include "physics/PhysManager.h"
#include "physics/PhysObj.h"
#include "physics/PhysicsObject.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#if ZR_HAVE_BULLET
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCylinderShape.h>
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

// Bullet's answer for an upright cylinder against a box, scaled as the box pairs are.
tEpa CylinderBox(const tCylinder& c, const tBox& b)
{
    float smallest = std::min(c.m_radius, c.m_halfHeight);
    for (int k = 0; k < 3; ++k)
        smallest = std::min(smallest, b.m_extents[k]);
    const double s = 1.0 / smallest;
    btCylinderShape sc(btVector3(btScalar(s * c.m_radius), btScalar(s * c.m_halfHeight),
                                 btScalar(s * c.m_radius)));
    btBoxShape sb(btVector3(btScalar(s * b.m_extents[0]), btScalar(s * b.m_extents[1]),
                            btScalar(s * b.m_extents[2])));
    sc.setMargin(0);
    sb.setMargin(0);
    const cVector3 world[3] = {cVector3(1, 0, 0), cVector3(0, 1, 0), cVector3(0, 0, 1)};
    return Penetration(sc, Placed(c.m_center, world, s), sb, Placed(b.m_center, b.m_axes, s), s);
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
// Random cylinder and box pairs (a third of the boxes upright, turned about y; thin plates and
// long bars among them), placed at random and, for half the pairs, moved apart along Bullet's
// normal until they just touch (0.003 to 0.05): wherever Bullet finds them overlapping by more
// than 0.003 ours finds them too, and reports the depth within 0.005 of Bullet's in at least 98 %
// of the pairs, never much shallower (by 0.02) and with a normal along which the shapes overlap
// by that depth.
TEST(ContactOracle, CylinderBoxDepthsAgreeWithEpa)
{
    std::mt19937 rng(34);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f), size(0.2f, 0.8f), turn(-180.0f, 180.0f),
        touch(0.003f, 0.05f);
    int pairs[2] = {}, touching[2] = {}, close[2] = {}, missed[2] = {}, shallow[2] = {},
        offNormal[2] = {};
    for (int n = 0; n < 8000; ++n)
    {
        const int justTouching = n % 2;
        tBox box = RandomBox(rng, 0.0f);
        if (n % 3 == 0)
            box = MakeTurnedBox(g_vectorZero,
                                cVector3(box.m_extents[0], box.m_extents[1], box.m_extents[2]), 0,
                                0, turn(rng));
        else
        {
            RandomAxes(rng, box.m_axes);
            TransformBox(box);
        }
        tCylinder cyl;
        makeCylinder(size(rng), size(rng), cyl);
        cyl.m_center.Set(1.2f * u(rng), 1.2f * u(rng), 1.2f * u(rng));
        tEpa e = CylinderBox(cyl, box);
        if (justTouching)
        {
            if (!e.m_penetrating)
                continue;
            const tD3 c = Add(D(cyl.m_center), Mul(e.m_normal, -(e.m_depth - touch(rng))));
            cyl.m_center.Set(float(c.x), float(c.y), float(c.z));
            e = CylinderBox(cyl, box);
        }
        ++pairs[justTouching];
        if (!e.m_penetrating || e.m_depth <= 0.003)
            continue;
        tColisionInfo rec{};
        if (!CylinderVsBox(cyl, box, rec, 0))
        {
            ++missed[justTouching];
            continue;
        }
        ++touching[justTouching];
        close[justTouching] += std::fabs(rec.m_depth - e.m_depth) <= 0.005;
        shallow[justTouching] += rec.m_depth < e.m_depth - 0.02;
        const tD3 nn = D(rec.m_normal);
        const double along = SupportCylinder(cyl, nn) + SupportBox(box, Mul(nn, -1.0));
        offNormal[justTouching] += std::fabs(along - rec.m_depth) > 1e-3;
    }
    for (int k = 0; k < 2; ++k)
    {
        const char* name = k ? "just touching" : "placed at random";
        RecordProperty(std::string(name) + ": touching", touching[k]);
        RecordProperty(std::string(name) + ": depth within 0.005", close[k]);
        EXPECT_GT(touching[k], pairs[k] / 8) << name;
        EXPECT_EQ(missed[k], 0) << name;
        EXPECT_GE(close[k], 0.98 * touching[k]) << name;
        EXPECT_EQ(shallow[k], 0) << name;
        EXPECT_EQ(offNormal[k], 0) << name;
    }
}
namespace
{
// The box and the cylinder shapes the world placed for two objects at the end of its last step,
// and how deep they overlap by Bullet.
double SceneDepth(cScene& scene, cPhysicsObject* box, cPhysicsObject* cylinder)
{
    const tBox& b = *static_cast<tBox*>(scene.m_world.m_geomObjects[box->m_body->m_index]->m_shape);
    const tCylinder& c =
        *static_cast<tCylinder*>(scene.m_world.m_geomObjects[cylinder->m_body->m_index]->m_shape);
    const tEpa e = CylinderBox(c, b);
    return e.m_penetrating ? e.m_depth : 0.0;
}

cPhysicsObject* AddCylinder(cScene& scene, const cVector3& at, float radius, float halfHeight)
{
    static constexpr const char* kTraceName = "ContactOracleTest";
    cPhysicsObject* c = SNEW cPhysicsObject(1.0f, radius, halfHeight, 0);
    c->SetPosition(at);
    const float reach = std::max(radius, halfHeight);
    return scene.Add(c, cVector3(reach, reach, reach));
}
} // namespace

// A crate resting on a cylinder that stands on the floor, and a cylinder standing on a crate
// (upright, turned, off the middle), kept awake for their first 2 s and then left alone: for
// 10 s neither sinks into the other deeper than 0.02, by Bullet's measure, the upper body stays
// up there and the crate level (it does not rock on the cap), and both fall asleep.
TEST(ContactOracle, CratesAndCylindersRestOnEachOther)
{
    struct tCase
    {
        const char* name;
        bool crateOnTop;
        float radius, halfHeight, crateHalf, offset, turn;
    } cases[] = {{"crate on a cylinder", true, 0.4f, 0.3f, 0.25f, 0.1f, 0.0f},
                 {"turned crate on a cylinder", true, 0.35f, 0.45f, 0.3f, -0.05f, 0.6f},
                 {"crate overhanging a cylinder", true, 0.2f, 0.3f, 0.3f, 0.1f, 0.3f},
                 {"cylinder on a crate", false, 0.2f, 0.35f, 0.4f, 0.1f, 0.0f},
                 {"cylinder on a turned crate", false, 0.3f, 0.2f, 0.35f, 0.0f, 0.8f}};
    for (const tCase& k : cases)
    {
        cScene scene(kOneRoom);
        ASSERT_TRUE(scene.m_loaded);
        const cVector3 half(k.crateHalf, k.crateHalf, k.crateHalf);
        cPhysicsObject *crate, *cylinder;
        if (k.crateOnTop)
        {
            cylinder =
                AddCylinder(scene, cVector3(2.5f, k.halfHeight, 2.5f), k.radius, k.halfHeight);
            crate = scene.AddBox(cVector3(2.5f + k.offset, 2.0f * k.halfHeight + k.crateHalf, 2.5f),
                                 half, 10.0f, cVector3(0, k.turn, 0));
        }
        else
        {
            crate = scene.AddBox(cVector3(2.5f, k.crateHalf, 2.5f), half, 10.0f,
                                 cVector3(0, k.turn, 0));
            cylinder = AddCylinder(
                scene,
                cVector3(2.5f + k.offset, 2.0f * k.crateHalf + k.halfHeight, 2.5f - k.offset),
                k.radius, k.halfHeight);
        }
        cPhysicsObject* upper = k.crateOnTop ? crate : cylinder;
        const float startY = upper->m_body->m_pos.y;
        double deepest = 0.0;
        float tilt = 1.0f;
        for (int s = 0; s < 500; ++s)
        {
            if (s < 100)
            {
                crate->ForceActivateObject();
                cylinder->ForceActivateObject();
            }
            scene.Step(1);
            deepest = std::max(deepest, SceneDepth(scene, crate, cylinder));
            tilt = std::min(tilt, crate->m_body->m_orientation.GetRow(1).y);
        }
        RecordProperty(std::string(k.name) + ": deepest (micrometres)", int(deepest * 1e6));
        EXPECT_LE(deepest, 0.02) << k.name;
        EXPECT_NEAR(upper->m_body->m_pos.y, startY, 0.03f) << k.name << ": still up there";
        EXPECT_GT(tilt, std::cos(2.0f * 3.1415927f / 180.0f)) << k.name << ": level";
        EXPECT_EQ(crate->m_body->m_active, 0) << k.name;
        EXPECT_EQ(cylinder->m_body->m_active, 0) << k.name;
    }
}

// Random collisions of a turned box and a cylinder in free space (no gravity): after every step
// the two overlap by no more than 0.05, by Bullet's measure.
TEST(ContactOracle, CylinderBoxCollisionsEndShallow)
{
    std::mt19937 rng(35);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f), size(0.15f, 0.5f), speed(1.0f, 5.0f);
    double deepest = 0.0;
    int collided = 0;
    for (int n = 0; n < 60; ++n)
    {
        cScene scene(kOneRoom, 8);
        ASSERT_TRUE(scene.m_loaded);
        WorldSetParam("gravity", "0");
        const cVector3 centre(2.5f, 1.3f, 2.5f);
        cPhysicsObject* box = scene.AddBox(centre, cVector3(size(rng), size(rng), size(rng)), 10.0f,
                                           cVector3(3 * u(rng), 3 * u(rng), 3 * u(rng)));
        cVector3 from(u(rng), 0.5f * u(rng), u(rng));
        from.Normalize();
        cPhysicsObject* cylinder =
            AddCylinder(scene, VectorAdd(centre, VectorScale(from, 1.1f)), size(rng), size(rng));
        cylinder->SetLinearSpeed(VectorScale(from, -speed(rng)));
        box->SetLinearSpeed(cVector3(0.3f * u(rng), 0.3f * u(rng), 0.3f * u(rng)));
        bool touched = false;
        for (int s = 0; s < 40; ++s)
        {
            scene.Step(1);
            const double d = SceneDepth(scene, box, cylinder);
            touched = touched || d > 0.0;
            deepest = std::max(deepest, d);
            EXPECT_LE(d, 0.05) << n << " step " << s;
        }
        collided += touched;
        WorldSetParam("gravity", "9.81");
    }
    RecordProperty("deepest (micrometres)", int(deepest * 1e6));
    EXPECT_GT(collided, 40);
}
#else
TEST(ContactOracle, NeedsBullet)
{
    GTEST_SKIP() << "Bullet is not installed";
}
#endif
