// Box, cylinder and sphere bodies, walls and rolling bands: mass properties, their own rules,
// and conservation laws of the sphere impulse checked as independent physics.
#include "physics/PhysCilinder.h"
#include "physics/PhysConfig.h"
#include "physics/PhysMover.h"
#include "physics/PhysParalelipiped.h"
#include "physics/PhysRollingBand.h"
#include "physics/PhysSphere.h"
#include "physics/PhysWall.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace
{
class ShapeBodiesTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(WorldInit(400), 1); }
    void TearDown() override { WorldInit(400); }
};

void ExpectVec(const cVector3& v, float x, float y, float z, float tol = 1e-4f)
{
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

tColisionInfo Contact(const cVector3& point, const cVector3& ref, cVector3 normal, float depth)
{
    tColisionInfo rec{};
    normal.Normalize();
    rec.m_point = point;
    rec.m_refPos = ref;
    rec.m_normal = normal;
    rec.m_depth = depth;
    return rec;
}

double Energy(const cPhysObj& b)
{
    const double m = 1.0 / b.m_invMass;
    double e = 0.5 * m * DotProduct(b.m_linVel, b.m_linVel);
    for (int i = 0; i < 3; ++i)
        e += 0.5 * b.m_inertia.m[i][i] * b.m_angVel[i] * b.m_angVel[i];
    return e;
}

// A sphere on the floor y = 0, stepped as the manager does: forces, integration, the contact,
// its resolution, the stale planes dropped.
void StepOnFloor(cPhysSphere& s, float dt)
{
    s.ComputeForcesAndTorques();
    s.Integrate(dt);
    s.ResetColisionParameters();
    tSphere shape{s.m_pos, s.m_radius};
    tPlane floor{};
    floor.m_normal = g_axisY;
    floor.m_dist = 0.0f;
    tColisionInfo rec{};
    if (SphereVsPlane(shape, floor, rec))
    {
        rec.m_refPos = s.m_pos;
        s.m_colliding = 1;
        s.SolveColisions(nullptr, &rec, g_vectorZero);
    }
    s.ResetPlaneContacts();
    s.ResetLevelFromGround();
}
} // namespace

TEST_F(ShapeBodiesTest, MassProperties)
{
    cPhysParalelipiped box(10.0f, 1, 2, 3);
    EXPECT_NEAR(box.m_inertia.m[0][0], 10.8333f, 1e-3f);
    EXPECT_NEAR(box.m_inertia.m[1][1], 8.3333f, 1e-3f);
    EXPECT_NEAR(box.m_inertia.m[2][2], 4.1667f, 1e-3f);
    EXPECT_NEAR(box.m_invInertiaWorld.m[0][0], 1.0f / 10.8333f, 1e-5f);
    EXPECT_EQ(box.m_geometricType, 4);
    cPhysSphere sphere(2.0f, 0.5f);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FLOAT_EQ(sphere.m_invInertiaWorld.m[i][i], 5.0f);
        EXPECT_FLOAT_EQ(sphere.m_inertia.m[i][i], 0.2f);
    }
    EXPECT_EQ(sphere.m_geometricType, 6);
    cPhysCilinder cyl(3.0f, 0.5f, 1.0f);
    EXPECT_EQ(cyl.m_inertia.m[0][0], 0.0f);
    EXPECT_EQ(cyl.m_geometricType, 5);
    EXPECT_EQ(cyl.m_nPermForces, 2);
    // A massless box: infinite mass, zero weight.
    cPhysParalelipiped still(0.0f, 1, 1, 1);
    EXPECT_TRUE(std::isinf(still.m_mass));
    ExpectVec(still.m_permForces[still.m_gravityForceId].m_force, 0, 0, 0, 0.0f);
    // Init again (new sizes) keeps the force ids.
    box.m_halfSize.Set(1, 1, 1);
    box.Init();
    EXPECT_EQ(box.m_nPermForces, 2);
    EXPECT_NEAR(box.m_inertia.m[0][0], 10.0f * 2.0f / 12.0f, 1e-4f);
}

TEST_F(ShapeBodiesTest, CylinderNeverTurnsNorRides)
{
    cPhysCilinder cyl(1.0f, 0.5f, 1.0f);
    cPhysParalelipiped box(1.0f, 0.5f, 0.5f, 0.5f, cVector3(1.0f, 0.5f, 0));
    box.m_linVel.Set(-2, 0, 0);
    // Struck off-centre: no spin.
    tColisionInfo rec = Contact(cVector3(0.5f, 0.9f, 0), g_vectorZero, g_axisX, 0.01f);
    cyl.SolveColisions(&box, &rec, g_vectorZero);
    ExpectVec(cyl.m_angVel, 0, 0, 0, 0.0f);
    EXPECT_LT(cyl.m_linVel.x, 0.0f);
    // An extra velocity (a band, user speeds) is not carried.
    cyl.m_extraVel.Set(1, 0, 0);
    const cVector3 before = cyl.m_linVel;
    cyl.ModifyPermForce(cyl.m_gravityForceId, g_vectorZero);
    cyl.Update(0.02f);
    EXPECT_NEAR(cyl.m_linVel.x, before.x, 1e-6f);
    // A pair already moving apart is left alone (it would be pulled together otherwise).
    cPhysCilinder a(1.0f, 0.5f, 1.0f), b(1.0f, 0.5f, 1.0f, cVector3(0.9f, 0, 0));
    a.m_linVel.Set(-1, 0, 0);
    b.m_linVel.Set(1, 0, 0);
    rec = Contact(cVector3(0.45f, 0, 0), g_vectorZero, g_axisX, 0.1f);
    a.SolveColisions(&b, &rec, g_vectorZero);
    EXPECT_FLOAT_EQ(a.m_linVel.x, -1.0f);
    EXPECT_FLOAT_EQ(b.m_linVel.x, 1.0f);
}

TEST_F(ShapeBodiesTest, CylinderOnAFloorAndAgainstAMover)
{
    // Sliding slowly: friction stops it within the step; only the normal velocity is kept.
    cPhysCilinder cyl(1.0f, 0.5f, 1.0f, cVector3(0, 1, 0));
    cyl.m_linVel.Set(0.05f, -1.0f, 0);
    tColisionInfo rec = Contact(cVector3(0, 0, 0), cyl.m_pos, g_axisY, 0.0f);
    cyl.SolveColisions(nullptr, &rec, g_vectorZero);
    ExpectVec(cyl.m_linVel, 0, 0, 0, 1e-5f);
    EXPECT_EQ(cyl.m_levelFromGround, 0);
    // A massless cylinder pressed into a plane: the rule ends, nothing becomes NaN.
    cPhysCilinder still(0.0f, 0.5f, 1.0f);
    still.m_linVel.Set(0, -1, 0);
    rec = Contact(cVector3(0, -1, 0), still.m_pos, g_axisY, 0.1f);
    still.SolveColisions(nullptr, &rec, g_vectorZero);
    EXPECT_TRUE(std::isfinite(still.m_linVel.y));
    EXPECT_FLOAT_EQ(still.m_linVel.y, -1.0f);
    // Against a walking character: it bounces as off a wall moving with the character, which the
    // rule leaves alone.
    cPhysCilinder c2(1.0f, 0.5f, 1.0f);
    cPhysMover walker(80.0f, cVector3(0.9f, 0, 0));
    walker.m_linVel.Set(-1, 0, 0);
    rec = Contact(cVector3(0.45f, 0, 0), g_vectorZero, g_axisX, 0.0f);
    c2.SolveColisions(&walker, &rec, g_vectorZero);
    EXPECT_NEAR(c2.m_linVel.x, -1.0f * (1.0f + c2.m_restitCoef), 1e-5f);
    ExpectVec(walker.m_linVel, -1, 0, 0, 0.0f);
}

TEST_F(ShapeBodiesTest, SphereOnAPlane)
{
    // Resting with no sliding: the impulse acts at the centre, no spin from the floor.
    cPhysSphere s(1.0f, 0.5f, cVector3(0, 0.49f, 0));
    s.m_linVel.Set(0, -0.5f, 0);
    tColisionInfo rec = Contact(cVector3(0, -0.01f, 0), s.m_pos, g_axisY, 0.01f);
    s.SolveColisions(nullptr, &rec, g_vectorZero);
    ExpectVec(s.m_angVel, 0, 0, 0, 0.0f);
    // The sphere's impulse is worked out over twice its inverse mass: half the approach goes.
    EXPECT_NEAR(s.m_linVel.y, -0.25f, 1e-5f);
    // Sliding slowly meets seven times the friction of a fast slide.
    float forces[2];
    const float speeds[2] = {1.0f, 3.0f};
    for (int i = 0; i < 2; ++i)
    {
        cPhysSphere b(1.0f, 0.5f, cVector3(0, 0.5f, 0));
        b.m_linVel.Set(speeds[i], -0.1f, 0);
        rec = Contact(cVector3(0, 0, 0), b.m_pos, g_axisY, 0.0f);
        b.SolveColisions(nullptr, &rec, g_vectorZero);
        ASSERT_EQ(b.m_nInstForces, 1);
        forces[i] = std::fabs(b.m_instForces[0].m_force.x);
    }
    EXPECT_GT(forces[0], 0.0f);
    EXPECT_GE(forces[0] / forces[1], 1.0f) << "the slow slide is never held less";
}

// The sphere against a floor, stepped as the manager does: thrown sliding without spin, the
// floor's friction turns it the right way until it rolls without slipping (v = w r within 2 %),
// and it keeps rolling so while the contact's rolling damping slows it down. It never sinks and
// never speeds up.
TEST_F(ShapeBodiesTest, SphereRollingOnAFloor)
{
    cPhysSphere s(1.0f, 0.5f, cVector3(0, 0.5f, 0));
    s.m_linVel.Set(3.0f, 0, 0);
    float lastSpeed = 3.0f;
    int rollingFrom = -1, slipsAfter = 0;
    for (int i = 0; i < 60; ++i)
    {
        StepOnFloor(s, 0.02f);
        EXPECT_LE(s.m_linVel.x, lastSpeed + 1e-5f);
        lastSpeed = s.m_linVel.x;
        EXPECT_NEAR(s.m_pos.y, 0.5f, 0.01f);
        EXPECT_LE(s.m_angVel.z, 0.0f) << "turned the right way";
        if (s.m_linVel.x < 0.05f)
            continue;
        const float ratio = -s.m_angVel.z * s.m_radius / s.m_linVel.x;
        if (std::fabs(ratio - 1.0f) <= 0.02f)
        {
            if (rollingFrom < 0)
                rollingFrom = i;
        }
        else if (rollingFrom >= 0)
            ++slipsAfter;
    }
    RecordProperty("rollingFromStep", rollingFrom);
    ASSERT_GE(rollingFrom, 0) << "never rolls without slipping";
    EXPECT_LT(rollingFrom, 30);
    EXPECT_EQ(slipsAfter, 0);
    EXPECT_LT(lastSpeed, 0.05f) << "the rolling damping stops it";
}

// Two spheres head-on without gravity: momentum is kept, and the separation speed is the
// restitution times the approach speed (no energy is created).
TEST_F(ShapeBodiesTest, SphereImpulseConservesMomentumAndEnergy)
{
    WorldSetParam("gravity", "0");
    for (float e : {1.0f, 0.3f, 0.0f})
    {
        char text[16];
        snprintf(text, sizeof(text), "%g", e);
        WorldSetParam("bodyRestitCoef", text);
        for (float massB : {1.0f, 3.0f})
        {
            cPhysSphere a(1.0f, 0.5f, cVector3(0, 0, 0)), b(massB, 0.5f, cVector3(0.95f, 0, 0));
            a.m_linVel.Set(2, 0, 0);
            b.m_linVel.Set(-1, 0, 0);
            const double p0 = 1.0 * a.m_linVel.x + massB * b.m_linVel.x;
            const double e0 = Energy(a) + Energy(b);
            const double approach = a.m_linVel.x - b.m_linVel.x;
            tSphere sa{a.m_pos, 0.5f}, sb{b.m_pos, 0.5f};
            tColisionInfo rec{};
            ASSERT_EQ(SphereVsSphere(sa, sb, rec), 1);
            a.SolveColisions(&b, &rec, g_vectorZero);
            const double p1 = 1.0 * a.m_linVel.x + massB * b.m_linVel.x;
            const double e1 = Energy(a) + Energy(b);
            EXPECT_NEAR(p1, p0, 1e-4 * std::fabs(p0) + 1e-5) << e << " " << massB;
            if (e == 1.0f)
            {
                EXPECT_NEAR(e1, e0, 1e-3 * e0);
            }
            EXPECT_LE(e1, e0 * (1 + 1e-6));
            const double separation = b.m_linVel.x - a.m_linVel.x;
            EXPECT_NEAR(separation, e * approach, 0.02 * approach + 1e-5) << e << " " << massB;
        }
    }
    // Two default spheres used to leave at 1.6 times their approach speed.
    WorldSetParam("bodyRestitCoef", "0.3");
    cPhysSphere a(1.0f), b(1.0f, 1.0f, cVector3(1.9f, 0, 0));
    a.m_linVel.Set(1, 0, 0);
    b.m_linVel.Set(-1, 0, 0);
    tColisionInfo rec{};
    ASSERT_EQ(SphereVsSphere(tSphere{a.m_pos, 1}, tSphere{b.m_pos, 1}, rec), 1);
    a.SolveColisions(&b, &rec, g_vectorZero);
    EXPECT_NEAR(b.m_linVel.x - a.m_linVel.x, 0.3f * 2.0f, 1e-4f);
}

TEST_F(ShapeBodiesTest, Walls)
{
    cPhysWall wall;
    EXPECT_EQ(wall.m_invMass, 0.0f);
    EXPECT_EQ(wall.m_levelFromGround, 0);
    EXPECT_EQ(wall.TestStop(), 1);
    wall.m_linVel.Set(0.1f, 0, 0);
    EXPECT_EQ(wall.TestStop(), 0) << "a squared speed of 0.01 is not below 0.01";
    wall.SetMass(5.0f);
    EXPECT_EQ(wall.m_invMass, 0.0f);
    wall.SetLevelFromGround(5);
    EXPECT_EQ(wall.GetLevelFromGround(), 0);
    // Kinematic: moves only at its speeds, whatever the forces.
    wall.AddInstForce1(cVector3(100, 0, 0));
    wall.Update(0.5f);
    EXPECT_NEAR(wall.m_pos.x, 0.05f, 1e-6f);
    // A box falling onto a wall moving up at 1: the box alone moves out and takes the wall's
    // velocity as a plane's.
    cPhysWall floor;
    floor.m_linVel.Set(0, 1, 0);
    cPhysParalelipiped box(1.0f, 0.5f, 0.5f, 0.5f, cVector3(0, 0.45f, 0));
    box.m_linVel.Set(0, -2, 0);
    tColisionInfo rec =
        Contact(cVector3(0, -0.05f, 0), g_vectorZero, g_axisY, 0.05f); // wall into box
    floor.SolveColisions(&box, &rec, g_vectorZero);
    EXPECT_NEAR(box.m_pos.y, 0.5f, 1e-5f);
    // It no longer moves into the wall: a straight hit that does not slide keeps no normal speed
    // (the plane rule's last step), a sliding one leaves with the wall's.
    EXPECT_NEAR(box.m_linVel.y, 0.0f, 1e-4f);
    cPhysParalelipiped slider(1.0f, 0.5f, 0.5f, 0.5f, cVector3(0, 0.45f, 0));
    slider.m_linVel.Set(3, -2, 0);
    rec = Contact(cVector3(0, -0.05f, 0), g_vectorZero, g_axisY, 0.05f);
    floor.SolveColisions(&slider, &rec, g_vectorZero);
    EXPECT_NEAR(slider.m_linVel.y, 1.0f, 1e-4f);
    ExpectVec(floor.m_pos, 0, 0, 0, 0.0f);
    ExpectVec(floor.m_linVel, 0, 1, 0, 0.0f);
    // Repeated Init fills the force table and then leaves the id at -1.
    for (int i = 0; i < 3; ++i)
        wall.Init();
    EXPECT_EQ(wall.m_gravityForceId, -1);
    EXPECT_EQ(wall.m_nPermForces, 4);
}

TEST_F(ShapeBodiesTest, RollingBands)
{
    cPhysRollingBand band;
    band.SetLinearSpeed(cVector3(2, 1, 0));
    ExpectVec(band.m_bandDir, 0.894427f, 0.447214f, 0);
    ExpectVec(band.m_pushDir, 1, 0, 0);
    EXPECT_NEAR(band.m_bandSpeed, 2.236068f, 1e-5f);
    band.SetLinearSpeed(cVector3(2, -1, 0));
    ExpectVec(band.m_pushDir, 0.894427f, -0.447214f, 0);
    band.SetLinearSpeed(cVector3(1, 0, 0));
    cPhysParalelipiped box(1.0f, 0.5f, 0.5f, 0.5f);
    tColisionInfo rec{};
    box.m_levelFromGround = 100;
    band.SolveColisions(&box, &rec, g_vectorZero);
    ExpectVec(box.m_extraVel, 0, 0, 0, 0.0f);
    box.m_levelFromGround = 99;
    band.SolveColisions(&box, &rec, g_vectorZero);
    ExpectVec(box.m_extraVel, 1, 0, 0);
    EXPECT_EQ(box.m_nContacts, 1);
    // The band moves nothing of its own; a band without speed stops a resting body's extra speed.
    band.Update(1.0f);
    ExpectVec(band.m_pos, 0, 0, 0, 0.0f);
    cPhysRollingBand idle;
    idle.SolveColisions(&box, &rec, g_vectorZero);
    ExpectVec(box.m_extraVel, 0, 0, 0, 0.0f);
    EXPECT_EQ(idle.TestStop(), 1);
    idle.m_colliding = 1;
    EXPECT_EQ(idle.TestStop(), 0);
}

// A turned box answers a turn about one of its own axes about that axis, at the closed-form rate
// (impulse over the moment of inertia m (h1² + h2²) / 12 of that axis), whether the turn comes as
// a collision impulse couple or as a torque through the integrator; spun about its long axis in
// free flight it keeps that axis.
TEST_F(ShapeBodiesTest, TurnedBoxTurnsAboutTheAxisItIsTurnedAbout)
{
    std::mt19937 rng(33);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f), half(0.05f, 1.0f), mass(0.5f, 20.0f);
    int checked = 0;
    for (int n = 0; n < 300; ++n)
    {
        const cVector3 h =
            n == 0 ? cVector3(1.0f, 0.1f, 0.3f) : cVector3(half(rng), half(rng), half(rng));
        const float m = mass(rng);
        const cVector3 turn =
            n == 0 ? cVector3(0, 0.5235988f, 0) : cVector3(3 * u(rng), 3 * u(rng), 3 * u(rng));
        const double I[3] = {m * (double(h.y) * h.y + double(h.z) * h.z) / 12.0,
                             m * (double(h.x) * h.x + double(h.z) * h.z) / 12.0,
                             m * (double(h.x) * h.x + double(h.y) * h.y) / 12.0};
        for (int k = 0; k < 3; ++k)
            for (int viaTorque = 0; viaTorque < 2; ++viaTorque)
            {
                cPhysParalelipiped box(m, h.x, h.y, h.z);
                box.ModifyPermForce(box.m_gravityForceId, g_vectorZero);
                cVector3 rot = turn;
                box.Rotate(rot);
                const cVector3 axis = box.m_orientation.GetRow(k);
                const cVector3 arm = box.m_orientation.GetRow((k + 1) % 3);
                const cVector3 push = box.m_orientation.GetRow((k + 2) % 3);
                // Equal and opposite pushes at opposite arms: 2 arm x push = 2 axis, no net push.
                const float L = 2.0f * float(std::min(I[0], std::min(I[1], I[2])));
                const cVector3 J = VectorScale(push, 0.5f * L);
                if (viaTorque)
                {
                    const float dt = 0.02f;
                    box.AddInstForce2(VectorScale(J, 1.0f / dt), arm);
                    box.AddInstForce2(VectorScale(J, -1.0f / dt), VectorNegate(arm));
                    box.ComputeForcesAndTorques();
                    box.Integrate(dt);
                }
                else
                {
                    box.ApplyColisionImpulse(J, 0, arm, 0);
                    box.ApplyColisionImpulse(VectorNegate(J), 0, VectorNegate(arm), 0);
                }
                const double rate = L / I[k];
                const cVector3 w = box.m_angVel;
                const double along = DotProduct(w, axis);
                const double off = VectorSubtract(w, VectorScale(axis, float(along))).Length();
                EXPECT_NEAR(along, rate, 1e-3 * rate + 2e-5) << "box " << n << " axis " << k;
                EXPECT_LE(off, 1e-3 * rate + 2e-5) << "box " << n << " axis " << k;
                ++checked;
            }
    }
    EXPECT_EQ(checked, 300 * 6);

    // Free flight: the bar of the finding, spun about its long axis, for 10 s.
    for (int n = 0; n < 20; ++n)
    {
        cPhysParalelipiped bar(2.0f, 1.0f, 0.1f, 0.3f);
        cVector3 rot =
            n == 0 ? cVector3(0, 0.5235988f, 0) : cVector3(3 * u(rng), 3 * u(rng), 3 * u(rng));
        bar.Rotate(rot);
        const cVector3 start = bar.m_orientation.GetRow(0);
        const cVector3 arm = bar.m_orientation.GetRow(1);
        const cVector3 push = bar.m_orientation.GetRow(2);
        bar.ApplyColisionImpulse(VectorScale(push, 0.05f), 0, arm, 0);
        bar.ApplyColisionImpulse(VectorScale(push, -0.05f), 0, VectorNegate(arm), 0);
        const float spin = DotProduct(bar.m_angVel, start);
        EXPECT_GT(spin, 1.0f);
        for (int step = 0; step < 500; ++step)
            bar.Update(0.02f);
        EXPECT_GT(DotProduct(bar.m_orientation.GetRow(0), start), cosf(1.0f * 3.1415927f / 180.0f))
            << "bar " << n;
    }
}
