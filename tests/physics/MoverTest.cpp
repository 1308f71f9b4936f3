// The character and mover body: its rules against planes, players, lifts, free movers and
// objects, its integration, damage and stop test.
#include "physics/PhysConfig.h"
#include "physics/PhysMover.h"
#include "physics/PhysParalelipiped.h"

#include <cmath>
#include <gtest/gtest.h>

namespace
{
class MoverTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(WorldInit(400), 1); }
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

// A player of mass 80 at a position, its snapshots taken there.
struct tPlayer
{
    explicit tPlayer(const cVector3& pos, float mass = 80.0f) : body(mass, pos)
    {
        body.m_isPlayer = 1;
        body.SetState();
        body.SetState();
    }
    cPhysMover body;
};

bool Finite(const cVector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
} // namespace

TEST_F(MoverTest, ConstructionAndForces)
{
    cPhysMover mover(80.0f, cVector3(1, 2, 3));
    EXPECT_EQ(mover.m_geometricType, 2);
    EXPECT_EQ(mover.m_nPermForces, 3);
    EXPECT_EQ(mover.m_moverForceId, 2);
    ExpectVec(mover.m_permForces[0].m_force, 0, 80 * g_gravity, 0);
    mover.SetMass(40.0f);
    EXPECT_FLOAT_EQ(mover.m_invMass, 1.0f / 40.0f);
    ExpectVec(mover.m_permForces[0].m_force, 0, 40 * g_gravity, 0, 1e-3f);
    mover.SetMass(0.0f);
    EXPECT_EQ(mover.m_invMass, 0.0f);
    EXPECT_EQ(mover.m_levelFromGround, 0);
    ExpectVec(mover.m_permForces[0].m_force, 0, 0, 0, 0.0f);
    // Never turns: the orientation stays whatever the angular speed.
    cPhysMover spinning(1.0f);
    spinning.m_angVel.Set(3, 3, 3);
    spinning.Update(0.02f);
    EXPECT_EQ(spinning.m_orientation.m[0][0], 1.0f);
    EXPECT_EQ(spinning.m_orientation.m[0][1], 0.0f);
}

TEST_F(MoverTest, PlayerStandsOnAFloorAndMovesWithIt)
{
    tPlayer p(cVector3(0, 0.99f, 0));
    p.body.m_levelFromGround = 0;
    p.body.SetState();
    p.body.m_linVel.Set(0.5f, -1.0f, 0.0f);
    tColisionInfo rec = Contact(cVector3(0, 0, 0), p.body.m_pos, g_axisY, 0.01f);
    p.body.SolveColisions(nullptr, &rec, g_vectorZero);
    EXPECT_EQ(p.body.m_levelFromGround, 0);
    EXPECT_EQ(p.body.m_onGround, 1);
    EXPECT_NEAR(p.body.m_pos.y, 1.0f, 1e-6f);
    EXPECT_NEAR(p.body.m_linVel.y, 0.0f, 1e-5f) << "no bounce";
    // The sliding goes at the next integration (gravity aside).
    p.body.ModifyPermForce(p.body.m_gravityForceId, g_vectorZero);
    p.body.Update(0.02f);
    EXPECT_NEAR(p.body.m_linVel.x, 0.0f, 1e-4f);
    // On a floor moving at 2 along z the player moves with it.
    tPlayer q(cVector3(0, 1, 0));
    q.body.ModifyPermForce(q.body.m_gravityForceId, g_vectorZero);
    rec = Contact(cVector3(0, 0, 0), q.body.m_pos, g_axisY, 0.0f);
    q.body.SolveColisions(nullptr, &rec, cVector3(0, 0, 2));
    q.body.Update(0.02f);
    EXPECT_NEAR(q.body.m_linVel.z, 2.0f, 1e-4f);
}

TEST_F(MoverTest, PlayerSlidesAlongWallsAndSteepSlopes)
{
    tPlayer p(cVector3(0, 1, 0));
    p.body.m_linVel.Set(3.0f, 0.0f, 2.0f);
    tColisionInfo rec = Contact(cVector3(0.5f, 1, 0), p.body.m_pos, cVector3(-1, 0, 0), 0.02f);
    p.body.SolveColisions(nullptr, &rec, g_vectorZero);
    EXPECT_EQ(p.body.m_bumped, 1);
    EXPECT_NEAR(p.body.m_linVel.x, 0.0f, 1e-5f);
    EXPECT_NEAR(p.body.m_linVel.z, 2.0f, 1e-5f) << "no friction on a wall";
    EXPECT_NEAR(p.body.m_pos.x, -0.02f, 1e-6f);
    EXPECT_EQ(p.body.m_nInstForces, 0);
    // A slope of normal y 0.5 is a wall: pushed out horizontally by depth x 0.866, never lifted.
    tPlayer s(cVector3(0, 1, 0));
    rec = Contact(cVector3(0, 0.5f, 0), s.body.m_pos, cVector3(0.8660254f, 0.5f, 0), 0.1f);
    s.body.SolveColisions(nullptr, &rec, g_vectorZero);
    EXPECT_EQ(s.body.m_bumped, 1);
    EXPECT_NEAR(s.body.m_pos.x, 0.0866025f, 1e-5f);
    EXPECT_NEAR(s.body.m_pos.y, 1.0f, 1e-6f);
    EXPECT_EQ(s.body.m_levelFromGround, 1000);
    // A slope of normal y 0.8 is a floor.
    tPlayer f(cVector3(0, 1, 0));
    rec = Contact(cVector3(0, 0.5f, 0), f.body.m_pos, cVector3(0.6f, 0.8f, 0), 0.1f);
    f.body.SolveColisions(nullptr, &rec, g_vectorZero);
    EXPECT_EQ(f.body.m_levelFromGround, 0);
    EXPECT_EQ(f.body.m_bumped, 0);
}

TEST_F(MoverTest, FreeMoverFriction)
{
    for (float speed : {1.5f, 3.0f})
    {
        cPhysMover m(10.0f, cVector3(0, 1, 0));
        m.m_linVel.Set(speed, -2.0f, 0);
        tColisionInfo rec = Contact(cVector3(0, 0, 0), m.m_pos, g_axisY, 0.0f);
        m.SolveColisions(nullptr, &rec, g_vectorZero);
        ASSERT_EQ(m.m_nInstForces, 1);
        // Jn = 2 x 10 = 20; friction 4.9 Jn below 2 units per second, 0.7 Jn above, never more
        // than what stops the slide (mass x slide).
        const float expected = std::min(speed < 2.0f ? 4.9f * 20.0f : 0.7f * 20.0f, 10.0f * speed);
        EXPECT_NEAR(-m.m_instForces[0].m_force.x * 0.02f, expected, 1e-3f) << speed;
    }
}

TEST_F(MoverTest, TwoPlayers)
{
    struct
    {
        float vA, vB;
        float expectA, expectB;
    } cases[] = {
        {1.0f, -1.0f, 0.0f, 0.0f},  // walking into each other: both stop along n
        {2.0f, 1.0f, 1.0f, 1.0f},   // catching up: slowed to the slower one's speed
        {-1.0f, 1.0f, -1.0f, 1.0f}, // moving apart: nothing
        {-1.0f, 0.0f, 0.0f, 0.0f},  // walking away from a standing player: loses its normal speed
    };
    for (const auto& c : cases)
    {
        tPlayer a(cVector3(0, 1, 0)), b(cVector3(0.5f, 1, 0));
        a.body.m_linVel.Set(c.vA, 0, 0.5f);
        b.body.m_linVel.Set(c.vB, 0, 0);
        tColisionInfo rec = Contact(cVector3(0.25f, 1, 0), g_vectorZero, g_axisX, 0.0f);
        a.body.SolveColisions(&b.body, &rec, g_vectorZero);
        EXPECT_NEAR(a.body.m_linVel.x, c.expectA, 1e-5f) << c.vA << " " << c.vB;
        EXPECT_NEAR(b.body.m_linVel.x, c.expectB, 1e-5f) << c.vA << " " << c.vB;
        EXPECT_NEAR(a.body.m_linVel.z, 0.5f, 1e-6f) << "walls between players have no friction";
    }
    // Two massless players: separated by position only, nothing becomes NaN.
    tPlayer a(cVector3(0, 1, 0), 0.0f), b(cVector3(0, 1.9f, 0), 0.0f);
    a.body.m_linVel.Set(0, 1, 1);
    b.body.m_linVel.Set(0, -1, 0);
    tColisionInfo rec = Contact(cVector3(0, 1.5f, 0), g_vectorZero, g_axisY, 0.1f);
    a.body.SolveColisions(&b.body, &rec, g_vectorZero);
    EXPECT_TRUE(Finite(a.body.m_linVel) && Finite(b.body.m_linVel));
    EXPECT_TRUE(Finite(a.body.m_pos) && Finite(b.body.m_pos));
}

TEST_F(MoverTest, PlayerPushesAFreeMoverAndRidesALift)
{
    tPlayer p(cVector3(0, 1, 0));
    cPhysMover crate(20.0f, cVector3(0.6f, 1, 0));
    p.body.m_linVel.Set(2.0f, 0, 0);
    tColisionInfo rec = Contact(cVector3(0.3f, 1, 0), g_vectorZero, g_axisX, 0.0f);
    p.body.SolveColisions(&crate, &rec, g_vectorZero);
    // j = -(0.8 x 2) / (1/80 + 1/20) = -25.6: the mover gets 25.6 at once, the player at the next
    // integration.
    EXPECT_NEAR(crate.m_linVel.x, 25.6f / 20.0f, 1e-4f);
    EXPECT_NEAR(p.body.m_linVel.x, 2.0f, 1e-6f);
    ASSERT_EQ(p.body.m_nInstForces, 1);
    EXPECT_NEAR(p.body.m_instForces[0].m_force.x * 0.02f, -25.6f, 1e-3f);
    // A lift moving up at 1: the player rides it without sinking.
    tPlayer rider(cVector3(0, 1, 0));
    rider.body.ModifyPermForce(rider.body.m_gravityForceId, g_vectorZero);
    cPhysMover lift(0.0f, cVector3(0, 0.5f, 0));
    lift.m_linVel.Set(0, 1, 0);
    rec = Contact(cVector3(0, 0.51f, 0), g_vectorZero, g_axisY, 0.01f); // from the lift up
    lift.SolveColisions(&rider.body, &rec, g_vectorZero);
    EXPECT_NEAR(rider.body.m_linVel.y, 1.0f, 1e-4f);
    EXPECT_EQ(rider.body.m_levelFromGround, 0);
    // Two fixed movers do nothing to each other.
    cPhysMover door(0.0f, cVector3(2, 0, 0)), other(0.0f, cVector3(2.5f, 0, 0));
    door.m_linVel.Set(1, 0, 0);
    rec = Contact(cVector3(2.2f, 0, 0), g_vectorZero, g_axisX, 0.1f);
    door.SolveColisions(&other, &rec, g_vectorZero);
    ExpectVec(other.m_linVel, 0, 0, 0, 0.0f);
    ExpectVec(door.m_linVel, 1, 0, 0, 0.0f);
}

TEST_F(MoverTest, MoverAgainstObjects)
{
    // A carried object lighter than twice its carrier takes its velocity and stops spinning.
    tPlayer p(cVector3(0, 1, 0));
    cPhysParalelipiped carried(10.0f, 0.2f, 0.2f, 0.2f, cVector3(0.5f, 1, 0));
    carried.m_jointed = 1;
    carried.m_angVel.Set(1, 2, 3);
    p.body.m_linVel.Set(1, 0, 0);
    tColisionInfo rec = Contact(cVector3(0.3f, 1, 0), g_vectorZero, g_axisX, 0.0f);
    p.body.SolveColisions(&carried, &rec, g_vectorZero);
    ExpectVec(carried.m_linVel, 1, 0, 0, 0.0f);
    ExpectVec(carried.m_angVel, 0, 0, 0, 0.0f);
    // A free box: pushed at its centre (no spin), the player held back.
    tPlayer q(cVector3(0, 1, 0));
    cPhysParalelipiped box(10.0f, 0.2f, 0.2f, 0.2f, cVector3(0.5f, 1.1f, 0));
    q.body.m_linVel.Set(1, 0, 0);
    rec = Contact(cVector3(0.3f, 1.2f, 0), g_vectorZero, g_axisX, 0.0f);
    q.body.SolveColisions(&box, &rec, g_vectorZero);
    EXPECT_GT(box.m_linVel.x, 0.0f);
    ExpectVec(box.m_angVel, 0, 0, 0, 0.0f);
    EXPECT_LT(q.body.m_linVel.x, 1.0f);
    EXPECT_EQ(q.body.m_takesDamage, 0);
}

TEST_F(MoverTest, LandingDamageAndCrushing)
{
    struct
    {
        float speed;
        int savedLevel;
        float damage;
    } cases[] = {
        {8.0f, 1000, 8.0f}, // falling: the landing impulse counts
        {7.0f, 1000, 0.0f}, // below 7.75
        {8.0f, 0, 0.0f},    // was standing: never
    };
    for (const auto& c : cases)
    {
        tPlayer p(cVector3(0, 1, 0), 1.0f);
        p.body.m_levelFromGround = c.savedLevel;
        p.body.SetState();
        p.body.m_linVel.Set(0, -c.speed, 0);
        tColisionInfo rec = Contact(cVector3(0, 0, 0), p.body.m_pos, g_axisY, 0.0f);
        p.body.SolveColisions(nullptr, &rec, g_vectorZero);
        EXPECT_NEAR(p.body.m_damage, c.damage, 1e-4f) << c.speed << " " << c.savedLevel;
    }
    // A free mover with damage on, landing at 3: 3 x 3 = 9.
    cPhysMover m(1.0f, cVector3(0, 1, 0));
    m.m_linVel.Set(0, -3, 0);
    tColisionInfo rec = Contact(cVector3(0, 0, 0), m.m_pos, g_axisY, 0.0f);
    m.SolveColisions(nullptr, &rec, g_vectorZero);
    EXPECT_NEAR(m.m_damage, 9.0f, 1e-4f);
    // Crushed: 100 at every approaching plane contact, which is not resolved.
    tPlayer c(cVector3(0, 1, 0));
    const cVector3 down = g_axisNegY, still = g_vectorZero, closing(0, -0.5f, 0);
    c.body.AddContact(nullptr, &g_axisY, &still, 0.0f, g_vectorZero);
    c.body.AddContact(nullptr, &down, &closing, 0.0f, g_vectorZero);
    c.body.m_linVel.Set(0, -1, 0);
    rec = Contact(cVector3(0, 0, 0), c.body.m_pos, g_axisY, 0.0f);
    c.body.SolveColisions(nullptr, &rec, g_vectorZero);
    EXPECT_FLOAT_EQ(c.body.m_damage, 100.0f);
    EXPECT_FLOAT_EQ(c.body.m_linVel.y, -1.0f);
}

TEST_F(MoverTest, AirFrictionAndStopTest)
{
    cPhysMover m(1.0f, cVector3(0, 5, 0));
    m.m_linVel.Set(4, -2, 4);
    m.ComputeForcesAndTorques();
    m.Integrate(0.02f);
    const float k = g_airFriction * 61.3f * 0.02f;
    EXPECT_NEAR(m.m_linVel.x, 4.0f - k * 4.0f, 1e-4f);
    EXPECT_NEAR(m.m_linVel.y, -2.0f + g_gravity * 0.02f, 1e-4f) << "vertical untouched";
    m.m_levelFromGround = 0;
    m.m_linVel.Set(4, 0, 0);
    m.ModifyPermForce(m.m_gravityForceId, g_vectorZero);
    m.Integrate(0.02f);
    EXPECT_NEAR(m.m_linVel.x, 4.0f, 1e-5f) << "no air friction on the ground";
    // TestStop: a massless jointed mover below 0.1, others below 0.5 when supported.
    cPhysMover door(0.0f);
    door.m_jointed = 1;
    door.m_linVel.Set(0.09f, 0, 0);
    EXPECT_EQ(door.TestStop(), 1);
    door.m_linVel.Set(0.11f, 0, 0);
    EXPECT_EQ(door.TestStop(), 0);
    cPhysMover walker(1.0f);
    walker.m_levelFromGround = 0;
    walker.m_linVel.Set(0.4f, 0, 0);
    EXPECT_EQ(walker.TestStop(), 1);
    walker.m_levelFromGround = 1000;
    EXPECT_EQ(walker.TestStop(), 0);
}
