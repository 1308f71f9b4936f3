// The rigid body: the basis rotation against GLM, forces, the integrator against its closed form,
// the 5-decimal cut (with its overflow), speed limits, snapshots, mass, activation and damage.
#include "physics/Basis.h"
#include "physics/PhysConfig.h"
#include "physics/PhysObj.h"

#include <gtest/gtest.h>

#define GLM_ENABLE_EXPERIMENTAL
#include <cmath>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <random>

namespace
{
class BodyTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(WorldInit(400), 1); }
};

void ExpectVec(const cVector3& v, float x, float y, float z, float tol = 1e-5f)
{
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

float OrthonormalError(const cMatrix3& m)
{
    float worst = 0.0f;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            worst = std::max(
                worst, std::fabs(DotProduct(m.GetRow(i), m.GetRow(j)) - (i == j ? 1.0f : 0.0f)));
    return worst;
}

bool Orthonormal(const cMatrix3& m, float tol)
{
    return OrthonormalError(m) <= tol;
}
} // namespace

// GLM builds the column-vector rotation; ours is for row vectors, so it is the transpose.
TEST_F(BodyTest, BasisRotationMatchesGlmAxisAngle)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f), angle(-6.0f, 6.0f);
    for (int n = 0; n < 500; ++n)
    {
        cVector3 axis(u(rng), u(rng), u(rng));
        if (n % 50 == 0)
            axis.Set(0, n % 100 == 0 ? 2.0f : -1.0f, 0); // along +y or -y, not unit
        const float a = angle(rng);
        cBasis basis;
        basis.MakeAnyRotMat(a, axis);
        const glm::mat4 ref = glm::rotate(glm::mat4(1.0f), a, glm::vec3(axis.x, axis.y, axis.z));
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(basis.m_orientation.m[r][c], ref[r][c], 2e-5f) << n;
        EXPECT_TRUE(Orthonormal(basis.m_orientation, 2e-6f));
        // The rotation vector form is the same rotation.
        cBasis byVector;
        cVector3 unit = axis;
        unit.Normalize();
        byVector.rotate(VectorScale(unit, a));
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(byVector.m_orientation.m[r][c], basis.m_orientation.m[r][c], 2e-5f);
    }
    cBasis basis;
    basis.rotate(g_vectorZero);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(basis.m_orientation.m[r][c], r == c ? 1.0f : 0.0f);
    basis.rotate(cVector3(0, float(M_PI) / 2, 0));
    ExpectVec(MulVectorMatrix33(g_axisX, basis.m_orientation), 0, 0, -1);
}

TEST_F(BodyTest, ComposedSmallRotationsStayOrthonormal)
{
    cPhysObj body(1.0f);
    body.m_inertia = g_identity33;
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> u(-0.05f, 0.05f);
    for (int n = 0; n < 10000; ++n)
    {
        cVector3 turn(u(rng), u(rng), u(rng));
        body.Rotate(turn);
    }
    EXPECT_LE(OrthonormalError(body.m_orientation), 1e-4f);
}

TEST_F(BodyTest, ForceTables)
{
    cPhysObj body(2.0f);
    EXPECT_FLOAT_EQ(body.m_invMass, 0.5f);
    EXPECT_FLOAT_EQ(body.m_mass, 2.0f);
    ASSERT_EQ(body.m_nPermForces, 2);
    EXPECT_EQ(body.m_gravityForceId, 0);
    EXPECT_EQ(body.m_userForceId, 1);
    ExpectVec(body.m_permForces[0].m_force, 0, 2 * g_gravity, 0, 0.0f);
    ExpectVec(body.m_permForces[1].m_force, 0, 0, 0, 0.0f);
    EXPECT_EQ(body.AddPermForce2(cVector3(1, 0, 0)), 2);
    EXPECT_EQ(body.AddPermForce2(cVector3(0, 1, 0)), 3);
    // A full table: -1 and nothing added (never the id of an existing force).
    EXPECT_EQ(body.AddPermForce2(cVector3(0, 0, 1)), -1);
    EXPECT_EQ(body.m_nPermForces, 4);
    body.ModifyPermForce(-1, cVector3(5, 5, 5));
    body.ModifyPermForce(4, cVector3(5, 5, 5));
    ExpectVec(body.m_permForces[3].m_force, 0, 1, 0, 0.0f);
    // Sixteen instantaneous forces are taken, the seventeenth dropped; tiny ones never wake.
    body.DeactivateObject(1);
    body.AddInstForce1(cVector3(0.0005f, 0, 0));
    EXPECT_EQ(body.m_nInstForces, 0);
    EXPECT_EQ(body.m_active, 0);
    body.AddInstForce1(cVector3(0.002f, 0, 0));
    EXPECT_EQ(body.m_nInstForces, 1);
    EXPECT_EQ(body.m_active, 1);
    for (int i = 0; i < 20; ++i)
        body.AddInstForce2(cVector3(1, 0, 0), cVector3(0, 1, 0));
    EXPECT_EQ(body.m_nInstForces, 16);
    // Resultant and torque about the centre.
    body.totalResultantOfForces();
    body.totalMomentumOfForces(cVector3(9, 9, 9));
    ExpectVec(body.m_force, 0.002f + 15 + 1, 2 * g_gravity + 1, 0, 1e-4f);
    ExpectVec(body.m_torque, 0, 0, -15, 1e-4f);
}

TEST_F(BodyTest, FreeFallMatchesTheClosedFormOfTheStep)
{
    cPhysObj body(1.0f);
    body.m_pos.Set(0, 10, 0);
    const float dt = 0.02f, g = g_gravity;
    for (int n = 1; n <= 10; ++n)
    {
        body.Update(dt);
        // v = n g dt, y = y0 + g dt^2 n (n + 1) / 2, each to the 5-decimal cut.
        EXPECT_NEAR(body.m_linVel.y, n * g * dt, n * 1e-5f) << n;
        EXPECT_NEAR(body.m_pos.y, 10.0f + g * dt * dt * n * (n + 1) / 2, n * 1e-6f + 1e-5f) << n;
    }
    // The first step exactly: the float velocity -0.19619999 is cut towards zero.
    cPhysObj first(1.0f);
    first.Update(dt);
    EXPECT_FLOAT_EQ(first.m_linVel.y, -0.19619f);
    EXPECT_FLOAT_EQ(first.m_pos.y, -0.0039238f);
}

TEST_F(BodyTest, TruncationCutsTowardsZeroAndLeavesOversizedValues)
{
    struct
    {
        float in, out;
    } cases[] = {
        {0.123456789f, 0.12345f}, {-0.123456789f, -0.12345f}, {1.0000099f, 1.0f},
        {21474.0f, 21474.0f},     {30000.0f, 30000.0f}, // 3e9 does not fit an int: left as it is
        {-30000.0f, -30000.0f},
    };
    for (const auto& c : cases)
    {
        float x = c.in;
        cPhysObj::Truncate4(x, 5);
        EXPECT_FLOAT_EQ(x, c.out) << c.in;
    }
    float nan = std::nanf("");
    cPhysObj::Truncate4(nan, 5);
    EXPECT_TRUE(std::isnan(nan));
    float y = 0.0009f;
    cPhysObj::Truncate2(y, 0.001f);
    EXPECT_EQ(y, 0.0f);
}

TEST_F(BodyTest, SpeedLimits)
{
    cPhysObj body(1.0f);
    body.ModifyPermForce(body.m_gravityForceId, g_vectorZero);
    // 30,000 units per second (a huge impulse) ends at speed 24 in the same direction.
    body.m_linVel.Set(30000.0f, -30000.0f, 0.0f);
    body.Update(0.02f);
    EXPECT_NEAR(body.m_linVel.Length(), 24.0f, 1e-3f);
    EXPECT_GT(body.m_linVel.x, 0.0f);
    EXPECT_LT(body.m_linVel.y, 0.0f);
    body.m_linVel.Set(30, 0, 0);
    body.Update(0.02f);
    EXPECT_NEAR(body.m_linVel.x, 24.0f, 1e-4f);
    body.m_inertia = g_identity33;
    body.m_invInertiaWorld = g_identity33;
    body.m_angVel.Set(0, 25, 0);
    body.Update(0.02f);
    EXPECT_NEAR(body.m_angVel.y, 8.0f, 1e-4f);
    body.m_angVel.Set(0, 24, 0);
    body.Update(0.02f);
    EXPECT_NEAR(body.m_angVel.y, 24.0f, 1e-4f);
    for (int i = 0; i < 2000; ++i)
        body.DecrementFilters();
    EXPECT_FLOAT_EQ(body.m_filter1, 4.0f);
    EXPECT_FLOAT_EQ(body.m_filter2, 2.5f);
}

TEST_F(BodyTest, SnapshotsAndDeactivation)
{
    cPhysObj body(1.0f);
    body.m_pos.Set(1, 2, 3);
    body.SetState();
    body.m_pos.Set(4, 5, 6);
    body.m_orientation.m[0][1] = 0.5f;
    body.SetState();
    body.m_pos.Set(7, 8, 9);
    body.m_linVel.Set(1, 1, 1);
    body.Return2PrevState();
    ExpectVec(body.m_pos, 1, 2, 3, 0.0f);
    EXPECT_EQ(body.m_orientation.m[0][1], 0.0f);
    ExpectVec(body.m_linVel, 1, 1, 1, 0.0f);
    // A jointed body keeps its speeds; a free one stops; both lose their forces.
    body.m_jointed = 1;
    body.AddInstForce1(cVector3(1, 0, 0));
    body.DeactivateObject(1);
    ExpectVec(body.m_linVel, 1, 1, 1, 0.0f);
    EXPECT_EQ(body.m_nInstForces, 0);
    EXPECT_EQ(body.m_active, 0);
    body.m_jointed = 0;
    body.DeactivateObject(1);
    ExpectVec(body.m_linVel, 0, 0, 0, 0.0f);
    EXPECT_EQ(body.IsOnGround(), 1) << "a sleeping body counts as on the ground";
}

TEST_F(BodyTest, MassLockAndDamage)
{
    cPhysObj body(2.0f);
    body.m_inertia = g_identity33;
    body.m_invInertiaWorld = g_identity33;
    body.SetMass(4.0f);
    EXPECT_FLOAT_EQ(body.m_invMass, 0.25f);
    EXPECT_FLOAT_EQ(body.m_inertia.m[1][1], 2.0f);
    EXPECT_FLOAT_EQ(body.m_invInertiaWorld.m[1][1], 0.5f);
    ExpectVec(body.m_permForces[0].m_force, 0, 4 * g_gravity, 0, 1e-5f);
    EXPECT_FLOAT_EQ(body.m_mass, 2.0f) << "the next Init sets it";
    // Lock and Unlock: immovable and still, then 1 / mass back with weight and inertia 0.
    body.Lock();
    EXPECT_EQ(body.m_invMass, 0.0f);
    EXPECT_EQ(body.m_levelFromGround, 0);
    EXPECT_EQ(body.m_active, 1);
    body.Unlock();
    EXPECT_FLOAT_EQ(body.m_invMass, 0.5f);
    ExpectVec(body.m_permForces[0].m_force, 0, 0, 0, 0.0f);
    EXPECT_EQ(body.m_inertia.m[0][0], 0.0f);
    // Damage: a speed change of 7.75 or more from an impulse applied as a velocity change.
    cPhysObj one(1.0f);
    float impulse = 7.75f;
    one.ApplyAbsoluteImpulse(&impulse, 0, 1);
    EXPECT_FLOAT_EQ(one.m_damage, 7.75f);
    impulse = 7.7f;
    one.ApplyAbsoluteImpulse(&impulse, 0, 1);
    EXPECT_FLOAT_EQ(one.m_damage, 7.75f);
    impulse = 10.0f;
    one.ApplyAbsoluteImpulse(&impulse, 1, 1);
    one.TakeNoDamage();
    one.ApplyAbsoluteImpulse(&impulse, 0, 1);
    EXPECT_FLOAT_EQ(one.m_damage, 7.75f);
}

TEST_F(BodyTest, WorldSettings)
{
    EXPECT_FLOAT_EQ(g_gravity, -9.81f);
    EXPECT_FLOAT_EQ(g_airFriction, 0.12f);
    EXPECT_FLOAT_EQ(g_groundFriction, 0.5f);
    EXPECT_FLOAT_EQ(g_bodyRestitCoef, 0.3f);
    struct
    {
        const char* name;
        const char* value;
        int result;
        float* global;
        float stored;
    } cases[] = {
        {"GRAVITY", "9.81", 1, &g_gravity, -9.81f},
        {"Gravity", "-5", 1, &g_gravity, 5.0f},
        {"gravity", "9.81f", 1, &g_gravity, -9.81f},
        {" gravity", "1", 0, &g_gravity, -9.81f},
        {"grav", "1", 0, &g_gravity, -9.81f},
        {"airFriction", "abc", 1, &g_airFriction, 0.0f},
        {"bodyRestitCoef", "0.8xyz", 1, &g_bodyRestitCoef, 0.8f},
        {"groundFriction", "nan", 0, &g_groundFriction, 0.5f},
        {"groundFriction", "inf", 0, &g_groundFriction, 0.5f},
        {"groundFriction", "1e60", 0, &g_groundFriction, 0.5f},
        {nullptr, "1", 0, &g_gravity, -9.81f},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(WorldSetParam(c.name, c.value), c.result) << (c.name ? c.name : "null");
        EXPECT_FLOAT_EQ(*c.global, c.stored) << (c.name ? c.name : "null");
    }
    // A body made before the settings keeps its weight until its next Init.
    WorldSetParam("gravity", "0");
    cPhysObj early(1.0f);
    WorldSetParam("gravity", "9.81");
    EXPECT_EQ(early.m_permForces[early.m_gravityForceId].m_force.y, 0.0f);
    early.Init();
    EXPECT_FLOAT_EQ(early.m_permForces[early.m_gravityForceId].m_force.y, -9.81f);
}

// The value is read in the "C" locale even when the program runs in one with a decimal comma.
TEST_F(BodyTest, WorldSettingsIgnoreTheLocale)
{
    const char* saved = setlocale(LC_NUMERIC, nullptr);
    const std::string keep = saved ? saved : "C";
    if (!setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "no de_DE.UTF-8 locale";
    EXPECT_EQ(WorldSetParam("gravity", "9.81"), 1);
    EXPECT_FLOAT_EQ(g_gravity, -9.81f);
    setlocale(LC_NUMERIC, keep.c_str());
}
