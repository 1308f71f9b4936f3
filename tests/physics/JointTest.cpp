// The joints against the physics they stand for: the handle and its step order, spring and
// pendulum periods against their closed forms, the slide's end stops, the hinge's angle limits
// placed by geometry, the ball joints, the picker, the car, and the two joint records of a saved
// game as hand-computed bytes and through a whole world.

#include "PhysicsScene.h"
#include "model/ModelTestSupport.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "foundation/math/MathUtil.h"
#include "physics/BallAndSocket.h"
#include "physics/CarWheel.h"
#include "physics/Hinge.h"
#include "physics/Joint.h"
#include "physics/PhysConfig.h"
#include "physics/PhysList.h"
#include "physics/PhysManager.h"
#include "physics/PhysObj.h"
#include "physics/PhysPicker.h"
#include "physics/PhysicsObject.h"
#include "physics/Spring.h"
#include "platform/MsgBox.h"
#include "world/bsp/BspTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{

constexpr double kPi = 3.14159265358979323846;

// No level (bodies meet nothing) and the world's default settings; gravity as each test asks.
class JointTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(WorldInit(400), 1);
        m_savedWorld = g_world;
        g_world = nullptr;
        m_gravity = g_gravity;
    }
    void TearDown() override
    {
        g_world = m_savedWorld;
        g_gravity = m_gravity;
        SetMessageBoxPolicy(MSGBOX_POLICY_DEFAULT, -1);
    }
    cBspTree* m_savedWorld = nullptr;
    float m_gravity = 0.0f;
};

cPhysicsObject* Box(const cVector3& pos, float mass = 2.0f)
{
    cPhysicsObject* o = SNEW cPhysicsObject(mass, 0.2f, 0.2f, 0.2f, 0);
    o->SetPosition(pos);
    return o;
}

double Dist(const cVector3& a, const cVector3& b)
{
    const double x = double(a.x) - b.x, y = double(a.y) - b.y, z = double(a.z) - b.z;
    return std::sqrt(x * x + y * y + z * z);
}

cVector3 Along(double degrees, float r)
{
    // Angle 0 is +x; positive angles turn towards +z (about +y as the hinge measures them).
    const double t = degrees * kPi / 180.0;
    return cVector3(float(std::cos(t) * r), 0.0f, float(std::sin(t) * r));
}

// Times at which x crosses zero going up, by linear interpolation between steps.
struct cCrossings
{
    void Add(double t, double x)
    {
        if (m_has && m_last < 0.0 && x >= 0.0)
            m_times.push_back(t - 0.02 * x / (x - m_last));
        m_last = x;
        m_has = true;
    }
    double Period() const
    {
        return (m_times.back() - m_times.front()) / double(m_times.size() - 1);
    }
    std::vector<double> m_times;
    double m_last = 0.0;
    bool m_has = false;
};

template <class T> T* ConstraintOf(cJoint* j)
{
    return static_cast<T*>(j->m_pConstraint);
}

std::vector<uint8_t> SaveRecord(cConstraint* c)
{
    FILE* f = tmpfile();
    EXPECT_EQ(c->Save(f), 1);
    std::vector<uint8_t> bytes(size_t(ftell(f)));
    rewind(f);
    EXPECT_EQ(fread(bytes.data(), 1, bytes.size(), f), bytes.size());
    fclose(f);
    return bytes;
}

FILE* FileOf(const std::vector<uint8_t>& bytes)
{
    FILE* f = tmpfile();
    if (!bytes.empty())
        fwrite(bytes.data(), 1, bytes.size(), f);
    rewind(f);
    return f;
}

std::vector<uint8_t> SaveWorld(cPhysManager& world)
{
    FILE* f = tmpfile();
    EXPECT_EQ(world.Save(f), 1);
    std::vector<uint8_t> bytes(size_t(ftell(f)));
    rewind(f);
    EXPECT_EQ(fread(bytes.data(), 1, bytes.size(), f), bytes.size());
    fclose(f);
    return bytes;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// The handle

TEST_F(JointTest, HandleMarksBodiesAndLinksOnce)
{
    cPhysManager world(8, 8);
    cPhysicsObject* a = Box(cVector3(0, 1, 0));
    cPhysicsObject* b = Box(cVector3(1, 1, 0));
    world.AddObject(a, 1);
    world.AddObject(b, 1);
    {
        cJoint only1(0);
        only1.SetBodies(a, nullptr);
        EXPECT_EQ(a->m_body->m_jointed, 1);
        EXPECT_EQ(b->m_body->m_jointed, 0);
        a->m_body->m_jointed = 0;
        cJoint only2(0);
        only2.SetBodies(nullptr, b);
        EXPECT_EQ(a->m_body->m_jointed, 0);
        EXPECT_EQ(b->m_body->m_jointed, 1);
    }
    cJoint* j = SNEW cJoint(6);
    j->SetBodies(a, b);
    j->m_pConstraint->Init();
    // Linking as the callers do: only while the joint has no manager.
    for (int i = 0; i < 2; ++i)
        if (!j->GetPhysManager())
            world.AddJoint(j);
    EXPECT_EQ(world.m_nJoints, 1);
    EXPECT_EQ(j->GetPhysManager(), &world);
    world.RemoveJoint(j, 0);
    EXPECT_EQ(j->GetPhysManager(), nullptr);
    EXPECT_EQ(j->m_index, -1);
    EXPECT_EQ(world.m_nJoints, 0);
    SDELETE(j);

    // A picker's and a spring's Load read nothing and answer 1.
    FILE* f = FileOf({1, 2, 3, 4});
    for (int type : {8, 0})
    {
        cJoint k(type);
        EXPECT_EQ(k.Load(f), 1);
        EXPECT_EQ(ftell(f), 0) << type;
    }
    fclose(f);

    // From code, a type outside 0 to 8 is a fatal error.
    modeltest::cLogCapture log;
    EXPECT_THROW(cJoint bad(9), cBackTraceException);
    EXPECT_TRUE(log.Contains("This type of joint is not yet implemented")) << log.Text();
}

TEST_F(JointTest, UnlinkedJointNeverMovesItsBodies)
{
    g_gravity = -9.81f;
    cPhysManager world(8, 8);
    cPhysicsObject* a = Box(cVector3(0, 3, 0));
    cPhysicsObject* free = Box(cVector3(4, 3, 0));
    world.AddObject(a, 1);
    world.AddObject(free, 1);
    cJoint pendulum(2);
    pendulum.SetBodies(a, nullptr);
    const cVector3 pivot(1, 3, 0);
    ConstraintOf<cPendulum>(&pendulum)->Init(&pivot, 0, 0, 0);
    for (int i = 0; i < 20; ++i)
        world.Update(0.02f);
    // The same fall as a body with no joint at all.
    EXPECT_EQ(a->m_body->m_pos.y, free->m_body->m_pos.y);
    EXPECT_EQ(a->m_body->m_pos.x, 0.0f);
    EXPECT_LT(a->m_body->m_pos.y, 2.9f);
}

// Two joints on one body in slots 2 and 5: the lower slot computes first and applies first.
TEST_F(JointTest, LowerSlotComputesAndAppliesFirst)
{
    g_gravity = -9.81f;
    cPhysManager world(8, 8);
    cPhysicsObject* body = Box(cVector3(0, 2, 0));
    cPhysicsObject* other = Box(cVector3(5, 2, 5));
    world.AddObject(body, 1);
    world.AddObject(other, 1);
    std::vector<cJoint*> fillers;
    for (int i = 0; i < 6; ++i)
    {
        cJoint* j;
        if (i == 2)
        {
            // A slide along x: its compute takes the weight out of the body's force.
            j = SNEW cJoint(3);
            j->SetBodies(body, nullptr);
            const cVector3 x(1, 0, 0);
            ConstraintOf<cPrismatic>(j)->Init(&x);
        }
        else if (i == 5)
        {
            // A pendulum from a pivot above and aside: its compute sees the slide's force.
            j = SNEW cJoint(2);
            j->SetBodies(body, nullptr);
            const cVector3 pivot(0.5f, 3.0f, 0.0f);
            ConstraintOf<cPendulum>(j)->Init(&pivot, 0, 0, 0);
        }
        else
        {
            j = SNEW cJoint(6);
            j->SetBodies(other, nullptr);
        }
        ASSERT_EQ(world.AddJoint(j), 1);
        EXPECT_EQ(j->m_index, i);
        fillers.push_back(j);
    }
    body->SetLinearSpeed(cVector3(1.0f, -1.0f, 0.0f));
    ASSERT_EQ(world.Update(0.02f), 1);
    const cPendulum* p = ConstraintOf<cPendulum>(fillers[5]);
    // The slide ran first: the pendulum found no force left along its arm.
    EXPECT_EQ(p->m_jointForce.Length(), 0.0f);
    // The pendulum applied last: the body is at its length from the pivot, off the slide's line.
    EXPECT_NEAR(Dist(body->m_body->m_pos, p->m_pivot), double(p->m_length), 1e-5);
    EXPECT_GT(std::fabs(body->m_body->m_pos.y - 2.0f), 1e-4f);
}

// ---------------------------------------------------------------------------------------------
// Spring, planar, pendulum, prismatic, universal

TEST_F(JointTest, SpringPeriodFollowsTheFacadeMass)
{
    g_gravity = 0.0f;
    const float k = 40.0f, m = 3.0f;
    cPhysManager world(8, 8);
    cPhysicsObject* b = Box(cVector3(5.0f, 1, 0), 7.0f);
    b->SetMass(m);
    world.AddObject(b, 1);
    cJoint* j = SNEW cJoint(0);
    j->SetBodies(b, nullptr);
    const cVector3 anchor(0, 1, 0);
    // Rest length 5, then stretched by 0.05. The force of a step acts in the next one, which
    // feeds the swing a little each period: a long spring keeps it in its straight range.
    ConstraintOf<cSpring>(j)->Init(k, 0.01f * std::sqrt(k * m), &g_vectorZero, &anchor);
    EXPECT_FLOAT_EQ(ConstraintOf<cSpring>(j)->m_restLength, 5.0f);
    b->SetPosition(cVector3(5.05f, 1, 0));
    world.AddJoint(j);
    cCrossings c;
    for (int i = 0; i < 1000; ++i)
    {
        world.Update(0.02f);
        c.Add(0.02 * (i + 1), b->m_body->m_pos.x - 5.0);
        ASSERT_TRUE(std::isfinite(b->m_body->m_pos.x));
    }
    ASSERT_GE(c.m_times.size(), 5u);
    const double expected = 2.0 * kPi * std::sqrt(double(m) / k);
    EXPECT_NEAR(c.Period(), expected, 0.03 * expected);
    // Still swinging (light damping), along x only.
    EXPECT_NEAR(b->m_body->m_pos.y, 1.0f, 1e-4f);
}

TEST_F(JointTest, SpringForcesAtTheAttachmentPoints)
{
    cPhysicsObject a(2.0f, 0.2f, 0.2f, 0.2f, 0);
    cPhysicsObject b(2.0f, 0.2f, 0.2f, 0.2f, 0);
    a.SetPosition(cVector3(0, 0, 0));
    b.SetPosition(cVector3(1, 0, 0));
    // To the world: stretched by 0.5 at rest, the pull is -ks * s * n at the attachment point.
    {
        cSpring s;
        s.SetBodies(&a, nullptr);
        const cVector3 r1(0, 0.1f, 0), world(0, 0.1f, 2.0f);
        s.Init(20.0f, 1.0f, &r1, &world);
        EXPECT_FLOAT_EQ(s.m_restLength, 2.0f);
        a.SetPosition(cVector3(0, 0, -0.5f));
        a.m_body->m_nInstForces = 0;
        s.ComputeConstraint();
        s.ApplyConstraint();
        ASSERT_EQ(a.m_body->m_nInstForces, 1);
        const tPhysForce& f = a.m_body->m_instForces[0];
        // n points from the world point to the body; the body is pulled back along -n, scaled
        // by the facade's 0.1.
        EXPECT_NEAR(f.m_force.z, 0.1f * 20.0f * 0.5f, 1e-5f);
        EXPECT_NEAR(f.m_force.x, 0.0f, 1e-6f);
        EXPECT_NEAR(f.m_force.y, 0.0f, 1e-6f);
        EXPECT_NEAR(f.m_point.y, 0.1f, 1e-6f);
    }
    // Two bodies: equal and opposite.
    {
        a.SetPosition(cVector3(0, 0, 0));
        a.m_body->m_nInstForces = b.m_body->m_nInstForces = 0;
        cSpring s;
        s.SetBodies(&a, &b);
        s.Init(10.0f, 2.0f, &g_vectorZero, &g_vectorZero);
        b.SetPosition(cVector3(1.5f, 0.2f, 0));
        b.SetLinearSpeed(cVector3(0.3f, 0, 0));
        s.ComputeConstraint();
        s.ApplyConstraint();
        ASSERT_EQ(a.m_body->m_nInstForces, 1);
        ASSERT_EQ(b.m_body->m_nInstForces, 1);
        const cVector3 fa = a.m_body->m_instForces[0].m_force;
        const cVector3 fb = b.m_body->m_instForces[0].m_force;
        EXPECT_EQ(fa.x, -fb.x);
        EXPECT_EQ(fa.y, -fb.y);
        EXPECT_EQ(fa.z, -fb.z);
        EXPECT_GT(fa.x, 0.0f) << "a is pulled towards b";
    }
}

TEST_F(JointTest, SpringWithCoincidentPointsStaysFinite)
{
    g_gravity = -9.81f;
    cPhysManager world(8, 8);
    cPhysicsObject* b = Box(cVector3(0, 1, 0));
    world.AddObject(b, 1);
    cJoint* j = SNEW cJoint(0);
    j->SetBodies(b, nullptr);
    const cVector3 anchor(0, 1, 0); // the body's own centre
    ConstraintOf<cSpring>(j)->Init(30.0f, 2.0f, &g_vectorZero, &anchor);
    world.AddJoint(j);
    for (int i = 0; i < 200; ++i)
    {
        world.Update(0.02f);
        const cPhysObj* p = b->m_body;
        ASSERT_TRUE(std::isfinite(p->m_pos.x) && std::isfinite(p->m_pos.y) &&
                    std::isfinite(p->m_pos.z) && std::isfinite(p->m_linVel.y))
            << "step " << i;
    }
    // Rest length 0: the spring holds the body below its anchor against gravity.
    EXPECT_LT(b->m_body->m_pos.y, 1.0f);
    EXPECT_GT(b->m_body->m_pos.y, -20.0f);
}

TEST_F(JointTest, PendulumPeriodAndLength)
{
    g_gravity = -9.81f;
    const double L = 1.0, theta0 = 10.0 * kPi / 180.0;
    cPhysManager world(8, 8);
    const cVector3 pivot(0, 3, 0);
    cPhysicsObject* b =
        Box(cVector3(float(L * std::sin(theta0)), float(3.0 - L * std::cos(theta0)), 0.0f));
    world.AddObject(b, 1);
    cJoint* j = SNEW cJoint(2);
    j->SetBodies(b, nullptr);
    ConstraintOf<cPendulum>(j)->Init(&pivot, 0, 0, 0);
    EXPECT_NEAR(ConstraintOf<cPendulum>(j)->m_length, 1.0f, 1e-6f);
    world.AddJoint(j);
    cCrossings c;
    for (int i = 0; i < 1000; ++i)
    {
        world.Update(0.02f);
        const cPhysObj* p = b->m_body;
        c.Add(0.02 * (i + 1), p->m_pos.x);
        ASSERT_NEAR(Dist(p->m_pos, pivot), L, 1e-3) << "step " << i;
        const cVector3 u = VectorSubtract(p->m_pos, pivot);
        ASSERT_NEAR(DotProduct(u, p->m_linVel), 0.0f, 1e-4f) << "no radial speed, step " << i;
        ASSERT_EQ(p->m_angVel.Length(), 0.0f);
        // The y row points from the body to the pivot.
        const cVector3 y = p->m_orientation2.GetRow(1);
        ASSERT_NEAR(DotProduct(y, VectorScale(u, -1.0f)), 1.0f, 1e-4f);
    }
    ASSERT_GE(c.m_times.size(), 5u);
    const double expected = 2.0 * kPi * std::sqrt(L / 9.81) * (1.0 + theta0 * theta0 / 16.0);
    EXPECT_NEAR(c.Period(), expected, 0.03 * expected);
}

TEST_F(JointTest, PlanarKeepsTheStartingPlane)
{
    g_gravity = -9.81f;
    cPhysManager world(8, 8);
    cPhysicsObject* b = Box(cVector3(0.5f, 2, 0.25f));
    world.AddObject(b, 1);
    cJoint* j = SNEW cJoint(1);
    cPlanar* planar = ConstraintOf<cPlanar>(j);
    planar->SetBodies(b);
    EXPECT_EQ(b->m_body->m_jointed, 0) << "the planar's own SetBodies marks nothing";
    const float plane[4] = {1, 1, 0, 99};
    planar->Init(plane);
    world.AddJoint(j);
    b->SetLinearSpeed(cVector3(2, 0, 1));
    for (int i = 0; i < 50; ++i)
    {
        world.Update(0.02f);
        const cVector3& p = b->m_body->m_pos;
        ASSERT_NEAR((p.x + p.y) / std::sqrt(2.0f), 2.5f / std::sqrt(2.0f), 1e-4f);
    }
    EXPECT_GT(b->m_body->m_pos.z, 0.5f) << "free along the plane";
}

TEST_F(JointTest, PrismaticEndStops)
{
    cPhysicsObject o(2.0f, 0.2f, 0.2f, 0.2f, 0);
    cPhysObj* b = o.m_body;
    const cVector3 from(1, 2, 3), to(1, 2, 7);
    struct
    {
        float at;    // distance from m_from along the slide
        float speed; // along the slide
        float putAt;
        float speedAfter;
        int end;
    } cases[] = {
        {4.5f, 1.0f, 4.0f, 0.0f, 2},   // beyond m_to: put there, stopped
        {0.05f, -1.0f, 0.0f, 0.0f, 1}, // near m_from moving towards it: put there, stopped
        {0.05f, 1.0f, 0.05f, 1.0f, 0}, // near m_from moving away: left moving
        {2.0f, -1.0f, 2.0f, -1.0f, 0},
    };
    for (const auto& c : cases)
    {
        cPrismatic s;
        s.SetBodies(&o, nullptr);
        b->m_pos = from;
        s.Init(&from, &to);
        EXPECT_FLOAT_EQ(s.m_length, 4.0f);
        b->m_pos = VectorAdd(from, cVector3(0.0f, 0.0f, c.at));
        b->m_linVel = cVector3(0.5f, -0.25f, c.speed);
        b->m_angVel = cVector3(1, 2, 3);
        b->m_force = cVector3(3, 4, 5);
        b->m_torque = cVector3(1, 1, 1);
        s.ComputeConstraint();
        // Only the components along the slide are left; no spin.
        EXPECT_EQ(b->m_force.x, 0.0f);
        EXPECT_EQ(b->m_force.y, 0.0f);
        EXPECT_EQ(b->m_force.z, 5.0f);
        EXPECT_EQ(b->m_linVel.x, 0.0f);
        EXPECT_EQ(b->m_linVel.y, 0.0f);
        EXPECT_EQ(b->m_angVel.Length(), 0.0f);
        EXPECT_EQ(b->m_torque.Length(), 0.0f);
        s.ApplyConstraint();
        EXPECT_NEAR(b->m_pos.z - from.z, c.putAt, 1e-5f) << c.at;
        EXPECT_EQ(b->m_pos.x, 1.0f);
        EXPECT_EQ(b->m_pos.y, 2.0f);
        EXPECT_EQ(b->m_linVel.z, c.speedAfter) << c.at;
        EXPECT_EQ(s.m_end, c.end) << c.at;
        EXPECT_EQ(b->m_levelFromGround, 0);
    }
    // onTarget: within 0.1, exclusive.
    cPrismatic s;
    s.SetBodies(&o, nullptr);
    b->m_pos = from;
    s.Init(&from, &to);
    b->m_pos = cVector3(1, 2, 3.09f);
    EXPECT_EQ(s.onTarget(1), 1);
    EXPECT_EQ(s.onTarget(2), 0);
    b->m_pos = cVector3(1, 2, 3.11f);
    EXPECT_EQ(s.onTarget(1), 0);
    b->m_pos = cVector3(1, 2, 6.95f);
    EXPECT_EQ(s.onTarget(2), 1);
    SetMessageBoxPolicy(MSGBOX_POLICY_AUTO, 1);
    EXPECT_EQ(s.onTarget(3), 1) << "asserts, then takes m_to";
}

TEST_F(JointTest, UniversalKeepsTheDistanceAboutTheMidpoint)
{
    cPhysicsObject a(2.0f, 0.2f, 0.2f, 0.2f, 0);
    cPhysicsObject b(2.0f, 0.2f, 0.2f, 0.2f, 0);
    a.SetPosition(cVector3(0, 1, 0));
    b.SetPosition(cVector3(0, 1, 2));
    cUniversalJoint u;
    u.SetBodies(&a, &b);
    u.Init();
    EXPECT_FLOAT_EQ(u.m_halfDistance, 1.0f);
    a.m_body->m_pos = cVector3(1, 1, 0);
    b.m_body->m_pos = cVector3(1, 3, 3);
    a.m_body->m_linVel = cVector3(1, 2, 3);
    b.m_body->m_linVel = cVector3(-1, 0, 0.5f);
    u.ApplyConstraint();
    EXPECT_NEAR(Dist(a.m_body->m_pos, b.m_body->m_pos), 2.0, 1e-5);
    EXPECT_NEAR(a.m_body->m_pos.y + b.m_body->m_pos.y, 4.0f, 1e-5f);
    EXPECT_NEAR(a.m_body->m_pos.z + b.m_body->m_pos.z, 3.0f, 1e-5f);
    EXPECT_EQ(a.m_body->m_linVel.y, 2.0f);
    EXPECT_EQ(b.m_body->m_linVel.z, 0.5f);

    // Missing its second body: it does nothing, and says so once.
    SetMessageBoxPolicy(MSGBOX_POLICY_AUTO, 1);
    cUniversalJoint lone;
    lone.SetBodies(&a, nullptr);
    lone.Init();
    const cVector3 before = a.m_body->m_pos;
    lone.ApplyConstraint();
    EXPECT_EQ(a.m_body->m_pos.x, before.x);
    EXPECT_EQ(a.m_body->m_pos.y, before.y);
}

// ---------------------------------------------------------------------------------------------
// Hinge

TEST_F(JointTest, HingeAngleLimitSetters)
{
    struct
    {
        bool rel;
        float left, right;
        float low, high;
        int side;
    } cases[] = {
        {true, 90, 90, 90, 270, 2}, {true, 0, 90, 0, 90, 0},       {true, 90, 0, 0, 90, 1},
        {true, 30, 60, 60, 330, 2}, {false, 120, 30, 30, 120, 1}, {false, 10, 80, 10, 80, 0},
    };
    for (const auto& c : cases)
    {
        cHinge h;
        if (c.rel)
            h.SetAngleConstraintRel(c.left, c.right);
        else
            h.SetAngleConstraint(c.left, c.right);
        EXPECT_EQ(h.m_low, c.low) << c.left << " " << c.right;
        EXPECT_EQ(h.m_high, c.high) << c.left << " " << c.right;
        EXPECT_EQ(h.m_side, c.side) << c.left << " " << c.right;
    }
    // Neither setter takes m_side back to 0.
    cHinge h;
    h.SetAngleConstraint(50, 10);
    h.SetAngleConstraintRel(0, 90);
    EXPECT_EQ(h.m_side, 1);
}

// A door on a vertical hinge line through the origin, one unit out along +x at its start.
struct cDoor
{
    cDoor() : m_door(2.0f, 0.3f, 0.5f, 0.05f, 0)
    {
        m_door.SetPosition(cVector3(1, 0, 0));
        m_hinge.SetBodies(nullptr, &m_door);
        const cVector3 axis(0, 1, 0);
        m_hinge.Init(&axis, &g_vectorZero);
    }
    // Puts the door at an angle (measured from its start, positive towards +z) moving along
    // the circle at the speed, and runs one compute and apply.
    void Step(double degrees, float speed)
    {
        cPhysObj* b = m_door.m_body;
        b->m_pos = Along(degrees, 1.0f);
        const cVector3 tangent = Along(degrees + 90.0, 1.0f);
        b->m_linVel = VectorScale(tangent, speed);
        b->m_nInstForces = 0;
        m_hinge.ComputeConstraint();
        m_hinge.ApplyConstraint();
    }
    double AngleNow() const
    {
        const cVector3& p = m_door.m_body->m_pos;
        double a = std::atan2(double(p.z), double(p.x)) * 180.0 / kPi;
        return a < -1e-3 ? a + 360.0 : a;
    }
    cPhysicsObject m_door;
    cHinge m_hinge;
};

TEST_F(JointTest, HingeTurnsBackToTheNearerLimit)
{
    struct
    {
        bool rel;
        float a, b;
        double at, back;
    } cases[] = {
        {false, 0, 90, 100, 90},  // 10 above m_high
        {false, 0, 90, 359, 0},   // 1 below m_low, wrapping through 360
        {false, 0, 90, 200, 90},  // nearer the high limit
        {false, 0, 90, 300, 0},   // nearer the low limit, through 360
        {false, 0, 90, 45, 45},   // inside
        {false, 20, 90, 10, 20},  // below m_low
        {false, 20, 90, 100, 90}, // above m_high with m_low above 5
        {true, 90, 90, 275, 270}, // both sides: 95 beyond the start (reads 180) each way
        {true, 90, 90, 85, 90},
        {true, 90, 90, 200, 200},
    };
    for (const auto& c : cases)
    {
        cDoor d;
        if (c.rel)
            d.m_hinge.SetAngleConstraintRel(c.a, c.b);
        else
            d.m_hinge.SetAngleConstraint(c.a, c.b);
        // The two-sided door measures 180 at its start, so its start is this far round.
        const double base = c.rel ? 180.0 : 0.0;
        d.Step(c.at - base, 1.0f);
        double got = d.AngleNow() + base;
        got = std::fmod(got + 360.0, 360.0);
        double want = std::fmod(c.back + 360.0, 360.0);
        if (std::fabs(got - want) > 180.0)
            got += got < want ? 360.0 : -360.0;
        EXPECT_NEAR(got, want, 0.01) << c.a << " " << c.b << " at " << c.at;
        EXPECT_NEAR(d.m_hinge.m_angle, float(std::fmod(c.at + 360.0, 360.0)), 0.01f) << c.at;
        const cVector3 tangent = Along(c.at - base + 90.0, 1.0f);
        const float along = DotProduct(d.m_door.m_body->m_linVel, tangent);
        // Bounced back at 0.95 of its speed, or left.
        EXPECT_NEAR(along, c.back == c.at ? 1.0f : -0.95f, 1e-4f) << c.at;
    }
}

// A slow door touching nothing is placed by its first step, then left where it is.
TEST_F(JointTest, SlowDoorIsPlacedOnlyInItsFirstStep)
{
    cDoor d;
    d.m_hinge.SetAngleConstraint(0, 90);
    EXPECT_EQ(d.m_hinge.m_firstStep, 1);
    d.Step(100.0, 0.1f);
    EXPECT_NEAR(d.AngleNow(), 90.0, 0.01) << "the first step corrects";
    EXPECT_EQ(d.m_hinge.m_firstStep, 0);
    d.Step(100.0, 0.1f);
    EXPECT_NEAR(d.AngleNow(), 100.0, 0.01) << "later ones put it to sleep as it is";
    d.Step(100.0, 1.0f);
    EXPECT_NEAR(d.AngleNow(), 90.0, 0.01) << "a moving door is corrected";
}

// The set-up operations' assertions, each refused under the non-interactive policy.
TEST_F(JointTest, SetUpAssertions)
{
    cPhysicsObject a(2.0f, 0.2f, 0.2f, 0.2f, 0);
    cPhysicsObject b(2.0f, 0.2f, 0.2f, 0.2f, 0);
    b.SetPosition(cVector3(1, 0, 0));
    SetMessageBoxPolicy(MSGBOX_POLICY_AUTO, 0);
    const cVector3 zero(0, 0, 0), small(0.02f, 0, 0);
    struct
    {
        const char* text;
        std::function<void()> call;
    } cases[] = {
        {"_kd > 0.0f", [&] { cSpring s; s.SetBodies(&a, &b); s.Init(1, 0, &zero, &zero); }},
        {"VectLen (hingeAxis) > 0.f", [&] { cHinge h; h.SetBodies(&a, &b); h.Init(&zero, &zero); }},
        {"lowAngle >= 0.0f", [&] { cHinge h; h.SetAngleConstraint(-1, 10); }},
        {"highAngle >= 0.0f", [&] { cHinge h; h.SetAngleConstraint(1, -10); }},
        {"fabs(leftAngle) <= 360.0f", [&] { cHinge h; h.SetAngleConstraintRel(361, 10); }},
        {"fabs(rightAngle) <= 360.0f", [&] { cHinge h; h.SetAngleConstraintRel(1, -361); }},
        {"VectLen (direction) > 0.03f", [&] { cHinge h; h.SetReferenceDirection(&small); }},
        {"frcCoef >= 0", [&] { cHinge h; h.SetFriction(-0.5f); }},
        {"body[0]", [&] { cUniversalJoint u; u.SetBodies(nullptr, &b); u.Init(); }},
        {"body[1]", [&] { cUniversalJoint u; u.SetBodies(&a, nullptr); u.Init(); }},
    };
    for (const auto& c : cases)
    {
        const std::string error = modeltest::ErrorOf(c.call);
        EXPECT_NE(error.find(c.text), std::string::npos) << c.text << ": " << error;
    }
}

TEST_F(JointTest, HingeFrictionBySpeed)
{
    for (const auto& [speed, factor] : {std::pair{1.0f, -1.5f}, {4.0f, -3.0f}})
    {
        cDoor d;
        d.m_hinge.SetAngleConstraint(0, 180);
        d.Step(30.0, speed);
        const cPhysObj* b = d.m_door.m_body;
        ASSERT_EQ(b->m_nInstForces, 1);
        // Through the facade's 0.1.
        const cVector3 want = VectorScale(b->m_linVel, 0.1f * factor);
        EXPECT_NEAR(b->m_instForces[0].m_force.x, want.x, 1e-5f) << speed;
        EXPECT_NEAR(b->m_instForces[0].m_force.z, want.z, 1e-5f) << speed;
        // Tangential, no spin, at the radius.
        EXPECT_NEAR(DotProduct(b->m_linVel, b->m_pos), 0.0f, 1e-5f);
        EXPECT_EQ(b->m_angVel.Length(), 0.0f);
        EXPECT_NEAR(b->m_pos.Length(), 1.0f, 1e-5f);
    }
}

TEST_F(JointTest, PushedDoorStaysInItsLimitsAndSleepsWhenSlow)
{
    g_gravity = -9.81f;
    cPhysManager world(8, 8);
    cPhysicsObject* door = Box(cVector3(2.0f, 1.0f, 1.0f));
    world.AddObject(door, 1);
    cJoint* j = SNEW cJoint(5);
    j->SetBodies(nullptr, door);
    cHinge* h = ConstraintOf<cHinge>(j);
    const cVector3 axis(0, 1, 0), point(2.0f, 1.0f, 0.2f);
    h->Init(&axis, &point);
    h->SetAngleConstraintRel(90, 90);
    EXPECT_EQ(h->m_ownsBody1, 1);
    EXPECT_NEAR(h->m_radius, 0.8f, 1e-6f);
    world.AddJoint(j);
    double lowest = 360, highest = 0;
    int slowSteps = 0;
    for (int i = 0; i < 2000; ++i)
    {
        // Struck hard every 40 steps, twice one way, then twice the other.
        if (i % 40 == 0)
        {
            const cVector3 out = VectorSubtract(door->m_body->m_pos, point);
            const cVector3 tangent(-out.z / 0.8f, 0.0f, out.x / 0.8f);
            const float sign = (i / 80) % 2 ? -1.0f : 1.0f;
            door->AddImpulse(VectorScale(tangent, 100.0f * sign), g_vectorZero);
        }
        world.Update(0.02f);
        const cVector3 q = VectorSubtract(door->m_body->m_pos, point);
        // In the plane across the axis at the radius (within the tolerance of the correction,
        // plus what a slow step that skips it may add).
        ASSERT_NEAR(std::sqrt(q.x * q.x + q.z * q.z), 0.8, 0.003 + 1e-4) << "step " << i;
        ASSERT_NEAR(q.y, 0.0f, 1e-4f) << "step " << i;
        ASSERT_GE(h->m_angle, 0.0f);
        // The angle read before the correction may overshoot; the door put back may not.
        double a = std::atan2(double(q.x), double(q.z)) * 180.0 / kPi; // 0 at the start
        lowest = std::min(lowest, a);
        highest = std::max(highest, a);
        // A bounce that leaves the door slower than a third of a unit per second, touching
        // nothing, puts it to sleep where it stands: one slow step past its stop at most
        // (under half a degree at this radius), put back as soon as it moves again.
        ASSERT_LE(std::fabs(a), 90.0 + 0.48) << "step " << i;
        if (std::fabs(a) > 90.01)
            ++slowSteps;
    }
    EXPECT_LT(lowest, -80.0) << "pushed to one side";
    EXPECT_GT(highest, 80.0) << "and the other";
    EXPECT_LT(slowSteps, 40);
    // Set moving along its circle: a fast door stays awake, a slow one goes to sleep.
    for (const float speed : {2.0f, 0.2f})
    {
        const cVector3 q = VectorSubtract(door->m_body->m_pos, point);
        door->SetLinearSpeed(VectorScale(cVector3(-q.z, 0.0f, q.x), speed / 0.8f));
        door->ForceActivateObject();
        world.Update(0.02f);
        world.Update(0.02f);
        EXPECT_EQ(door->IsInActiveList(), speed > 1.0f ? 1 : 0) << speed;
    }
}

// ---------------------------------------------------------------------------------------------
// Ball joints

TEST_F(JointTest, BallAndSocketKeepsTheArmAndLimitsTheSwing)
{
    cPhysicsObject anchor(0.0f, 0.5f, 0.5f, 0.5f, 0); // an immovable frame
    anchor.SetPosition(cVector3(0, 2, 0));
    // The arm placed at an angle about the world y axis from the reference direction: inside
    // the limits, above, below.
    for (double turn : {40.0, 80.0, 5.0})
    {
        cPhysicsObject ball(2.0f, 0.2f, 0.2f, 0.2f, 0);
        ball.SetPosition(cVector3(0, 1, 1)); // the joint point is (0, 2, 0): an arm of sqrt(2)
        cBallAndSocket2 j;
        j.SetBodies(&anchor, &ball);
        j.SetJointParameters(&g_vectorZero, 10.0f, 60.0f);
        EXPECT_NEAR(j.m_length, std::sqrt(2.0f), 1e-6f);
        const cVector3 ref(1, 0, 0);
        j.SetReferenceDirection(&ref);
        // The arm swung horizontally to the turn from +x, a little long, with a tangential and
        // a radial speed.
        const cVector3 dir = Along(turn, 1.0f);
        ball.m_body->m_pos = VectorAdd(cVector3(0, 2, 0), VectorScale(dir, 1.6f));
        const cVector3 tangent = Along(turn + 90.0, 1.0f);
        ball.m_body->m_linVel = VectorAdd(VectorScale(tangent, 2.0f), VectorScale(dir, 0.7f));
        ball.m_body->m_angVel = cVector3(1, 1, 1);
        j.ApplyConstraint();
        const cPhysObj* b = ball.m_body;
        EXPECT_NEAR(Dist(b->m_pos, cVector3(0, 2, 0)), std::sqrt(2.0), 1e-5) << turn;
        EXPECT_EQ(b->m_angVel.Length(), 0.0f);
        const cVector3 arm = VectorSubtract(b->m_pos, cVector3(0, 2, 0));
        // The measured angle: how far the arm turns about +y to reach the reference.
        const double measured = std::fmod(360.0 + turn, 360.0);
        EXPECT_NEAR(j.m_angle, float(measured), 0.01f) << turn;
        const double now = std::atan2(double(arm.z), double(arm.x)) * 180.0 / kPi;
        if (measured >= 10.0 && measured <= 60.0)
        {
            EXPECT_NEAR(now, turn, 0.01) << "inside: left where it is";
            EXPECT_NEAR(DotProduct(arm, b->m_linVel), 0.0f, 1e-5f) << "no speed along the arm";
            EXPECT_NEAR(DotProduct(b->m_linVel, tangent), 2.0f, 1e-5f);
        }
        else
        {
            // Beyond a limit: put back to it, speed reversed at a tenth.
            EXPECT_NEAR(now, measured < 10.0 ? 10.0 : 60.0, 0.01) << turn;
            EXPECT_NEAR(b->m_linVel.Length(), 0.2f, 1e-5f) << turn;
            EXPECT_LT(DotProduct(b->m_linVel, tangent), 0.0f);
        }
    }
    // A reference of 0.03 or less is refused by the assertion.
    cBallAndSocket2 j;
    SetMessageBoxPolicy(MSGBOX_POLICY_AUTO, 0);
    const cVector3 tiny(0.02f, 0, 0);
    EXPECT_THROW(j.SetReferenceDirection(&tiny), cBackTraceException);
}

TEST_F(JointTest, CompositeBallFacesBothBodies)
{
    g_gravity = 0.0f;
    cPhysicsObject a(2.0f, 0.2f, 0.2f, 0.2f, 0);
    cPhysicsObject b(2.0f, 0.2f, 0.2f, 0.2f, 0);
    a.SetPosition(cVector3(-1, 1, 0));
    b.SetPosition(cVector3(0, 1, 2));
    const int64_t before = GetMemoryStatistics().m_total;
    {
        cBallAndSocket j;
        j.SetBodies(&a, &b);
        const cVector3 at(0, 1, 0);
        j.SetJointPosition(&at);
        j.SetAlignMode(3, nullptr, nullptr);
        a.m_body->m_pos = cVector3(-1.5f, 1, 0);
        j.ComputeConstraint();
        j.ApplyConstraint();
        const cVector3 ball = j.m_ball->m_body->m_pos;
        // The second universal joint runs last and keeps its distance exactly; the first one's
        // was moved a little by it.
        EXPECT_NEAR(Dist(b.m_body->m_pos, ball), 2.0, 1e-5);
        EXPECT_NEAR(Dist(a.m_body->m_pos, ball), 1.0, 0.01);
        for (const cPhysicsObject* o : {&a, &b})
        {
            cVector3 away = VectorSubtract(o->m_body->m_pos, ball);
            away.Normalize();
            EXPECT_NEAR(DotProduct(o->m_body->m_orientation.GetRow(1), away), 1.0f, 1e-5f);
        }
    }
    EXPECT_EQ(GetMemoryStatistics().m_total, before) << "the ball and its joints go with it";
}

// ---------------------------------------------------------------------------------------------
// Picker

TEST_F(JointTest, PickerCarriesThrowsAndDrops)
{
    g_gravity = -9.81f;
    cPhysManager world(8, 8);
    cPhysicsObject* user = Box(cVector3(0, 1, 0), 80.0f);
    cPhysicsObject* thing = Box(cVector3(0, 1.5f, 2.0f), 2.0f);
    world.AddObject(user, 1);
    world.AddObject(thing, 1);
    user->TestObjColisions();
    thing->TestObjColisions();
    const int testedBefore = world.StillTestColision(user, thing);
    ASSERT_EQ(testedBefore, 1);
    const cVector3 eye(0, 1.5f, 0);
    cVector3 angles(0, 0, 0);
    cJoint* j = SNEW cJoint(8);
    cPhysPicker* picker = ConstraintOf<cPhysPicker>(j);
    picker->SetUser(user, thing, &eye, &angles);
    world.AddJoint(j);
    EXPECT_EQ(thing->m_body->m_jointed, 1);
    EXPECT_EQ(world.StillTestColision(user, thing), 0);
    EXPECT_EQ(world.StillTestColision(thing, user), 0);
    // The view turns 90 degrees: the object is 2 in front of the new view at the next step.
    user->SetLinearSpeed(cVector3(1.0f, 0.0f, 0.5f));
    angles.y = 90.0f;
    picker->SetUser(&eye, &angles, &angles);
    picker->ComputeConstraint();
    const cPhysObj* b = thing->m_body;
    EXPECT_NEAR(b->m_pos.x, 2.0f, 1e-5f);
    EXPECT_NEAR(b->m_pos.y, 1.5f, 1e-5f);
    EXPECT_NEAR(b->m_pos.z, 0.0f, 1e-5f);
    EXPECT_EQ(b->m_linVel.x, 1.0f);
    EXPECT_EQ(b->m_linVel.z, 0.5f);
    EXPECT_EQ(b->m_angVel.Length(), 0.0f);
    // Turned with the view: its x row (world +x at the pick) now points along -z.
    EXPECT_NEAR(b->m_orientation2.GetRow(0).z, -1.0f, 1e-5f);
    // Carried through whole steps it neither falls nor spins.
    for (int i = 0; i < 10; ++i)
    {
        user->SetLinearSpeed(g_vectorZero);
        world.Update(0.02f);
        picker->SetUser(&eye, &angles, &angles);
    }
    EXPECT_NEAR(b->m_pos.y, 1.5f, 0.01f);
    const cMatrix3 carried = b->m_orientation2;
    // Released looking along +z: the impulse (0, 0, 30), through the facade's 0.1.
    angles = cVector3(0, 0, 0);
    picker->SetUser(&eye, &angles, &angles);
    picker->ComputeConstraint();
    const cMatrix3 held = b->m_orientation2;
    const cVector3 v0 = b->m_linVel;
    picker->Throw();
    EXPECT_NEAR(b->m_linVel.z - v0.z, 30.0f * 0.1f * b->m_invMass, 1e-5f);
    EXPECT_NEAR(b->m_linVel.x - v0.x, 0.0f, 1e-6f);
    EXPECT_EQ(memcmp(&b->m_orientation, &held, sizeof(cMatrix3)), 0) << "keeps its carried turn";
    (void)carried;
    EXPECT_EQ(picker->m_picked, nullptr);
    EXPECT_EQ(b->m_jointed, 0);
    EXPECT_EQ(world.StillTestColision(user, thing), testedBefore);
    world.RemoveJoint(j, 1);
}

TEST_F(JointTest, PickerDropKeepsOtherJointsAndRestoredPickerIsIdle)
{
    cPhysManager world(8, 8);
    cPhysicsObject* user = Box(cVector3(0, 1, 0), 80.0f);
    cPhysicsObject* thing = Box(cVector3(0, 1.5f, 2.0f));
    world.AddObject(user, 1);
    world.AddObject(thing, 1);
    cJoint* spring = SNEW cJoint(0);
    spring->SetBodies(thing, nullptr);
    ConstraintOf<cSpring>(spring)->Init(1.0f, 1.0f, &g_vectorZero, &g_vectorZero);
    world.AddJoint(spring);
    cJoint* j = SNEW cJoint(8);
    const cVector3 eye(0, 1.5f, 0);
    ConstraintOf<cPhysPicker>(j)->SetUser(user, thing, &eye, &g_vectorZero);
    world.AddJoint(j);
    ConstraintOf<cPhysPicker>(j)->Drop();
    EXPECT_EQ(thing->m_body->m_jointed, 1) << "the spring still holds it";

    // A picker as a saved game brings it back: no object, no user. Its steps do nothing.
    cJoint restored(8);
    const cVector3 at = thing->m_body->m_pos;
    restored.m_pConstraint->ComputeConstraint();
    restored.m_pConstraint->ApplyConstraint();
    static_cast<cPhysPicker*>(restored.m_pConstraint)->Throw();
    static_cast<cPhysPicker*>(restored.m_pConstraint)->Drop();
    EXPECT_EQ(thing->m_body->m_pos.x, at.x);
}

// ---------------------------------------------------------------------------------------------
// Car and car wheel

TEST_F(JointTest, CarWheelHoldsNothingAndCarCleansUp)
{
    g_gravity = -9.81f;
    // Two equal worlds, one with a loaded car wheel joint between its bodies: the same bits.
    cVector3 pos[2][2];
    for (int withJoint = 0; withJoint < 2; ++withJoint)
    {
        cPhysManager world(8, 8);
        cPhysicsObject* car = Box(cVector3(0, 2, 0), 10.0f);
        cPhysicsObject* wheel = SNEW cPhysicsObject(1.0f, 0.3f, 0);
        wheel->SetPosition(cVector3(1, 1.5f, 0));
        world.AddObject(car, 1);
        world.AddObject(wheel, 1);
        car->SetLinearSpeed(cVector3(1, 0, 0));
        if (withJoint)
        {
            cJoint* j = SNEW cJoint(7);
            j->SetBodies(car, wheel);
            EXPECT_EQ(car->m_body->m_jointed, 1);
            EXPECT_EQ(wheel->m_body->m_jointed, 1);
            FILE* f = FileOf({});
            EXPECT_EQ(j->Load(f), 1);
            fclose(f);
            world.AddJoint(j);
            cCarWheel* w = ConstraintOf<cCarWheel>(j);
            EXPECT_EQ(w->m_spring->body[0], car);
            EXPECT_EQ(w->m_hinge->body[1], wheel);
        }
        else
        {
            car->m_body->m_jointed = wheel->m_body->m_jointed = 1;
        }
        for (int i = 0; i < 30; ++i)
            world.Update(0.02f);
        pos[withJoint][0] = car->m_body->m_pos;
        pos[withJoint][1] = wheel->m_body->m_pos;
    }
    EXPECT_EQ(memcmp(pos[0], pos[1], sizeof(pos[0])), 0);

    // A car owns its body, wheels and springs; each spring is bound to the body and its wheel.
    const int64_t before = GetMemoryStatistics().m_total;
    {
        cCar* car = SNEW cCar;
        ASSERT_EQ(car->m_nWheels, 4);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(car->m_springs[i]->body[0], car->m_carBody);
            EXPECT_EQ(car->m_springs[i]->body[1], car->m_wheels[i]);
        }
        car->Update(0.02f);
        SDELETE(car);
    }
    EXPECT_EQ(GetMemoryStatistics().m_total, before);
    // A car wheel joint takes its spring and hinge with it.
    {
        cJoint* j = SNEW cJoint(7);
        SDELETE(j);
    }
    EXPECT_EQ(GetMemoryStatistics().m_total, before);
}

// A car made as the class makes it, its parts shaped and placed on the floor of a large room and
// its springs set up again where they stand, from the body's lower corners to the wheels' centres
// (springs meeting at the body's centre would push round wheels out from under it): it comes to
// rest on its springs.
TEST_F(JointTest, CarSettlesOnItsSprings)
{
    phystest::cScene scene("room 0 0 0 1600 800 1600\nno sky\nno light\nvis none\n");
    ASSERT_TRUE(scene.m_loaded);
    cCar* car = SNEW cCar;
    const cVector3 centre(8.0f, 5.2f, 8.0f);
    // The class gives its parts their kinds only; their shapes are the user's to give.
    car->m_carBody->SetDimensions(cVector3(2, 2, 2));
    car->m_carBody->SetPosition(centre);
    scene.Add(car->m_carBody, cVector3(2, 2, 2));
    for (int i = 0; i < 4; ++i)
    {
        const cVector3 corner(i & 1 ? 1.5f : -1.5f, -2.0f, i & 2 ? 1.5f : -1.5f);
        car->m_wheels[i]->SetDimensions(cVector3(1, 1, 1));
        car->m_wheels[i]->SetPosition(cVector3(centre.x + corner.x, 1.0f, centre.z + corner.z));
        scene.Add(car->m_wheels[i], cVector3(1, 1, 1));
        car->m_springs[i]->Init(50.0f, 5.0f, &corner, &g_vectorZero);
    }
    cVector3 wheelsBefore[4];
    for (int i = 0; i < 500; ++i)
    {
        if (i == 400)
            for (int k = 0; k < 4; ++k)
                wheelsBefore[k] = car->m_wheels[k]->m_body->m_pos;
        car->Update(0.02f);
        scene.Step(1);
    }
    const cPhysObj* body = car->m_carBody->m_body;
    EXPECT_LT(body->m_linVel.Length(), 0.05f);
    EXPECT_LT(body->m_angVel.Length(), 0.05f);
    // The springs gave under its weight (9.81 against four of 50 through the facade's 0.1: about
    // 0.49) and hold it off the wheels.
    EXPECT_NEAR(body->m_pos.y, centre.y - 0.49f, 0.1f);
    for (int i = 0; i < 4; ++i)
    {
        const cPhysObj* w = car->m_wheels[i]->m_body;
        EXPECT_NEAR(w->m_pos.y, 1.0f, 0.05f) << i;
        // On the floor the step leaves a wheel its pull of the step in its speed; it stays put.
        EXPECT_LT(Dist(w->m_pos, wheelsBefore[i]), 0.01) << i;
    }
    // The scene's world deletes the bodies it holds; the car deletes its springs.
    car->m_carBody = nullptr;
    for (int i = 0; i < 4; ++i)
        car->m_wheels[i] = nullptr;
    SDELETE(car);
}

// ---------------------------------------------------------------------------------------------
// Save records

TEST_F(JointTest, PrismaticRecordBytes)
{
    cPhysicsObject o(2.0f, 0.2f, 0.2f, 0.2f, 0);
    o.SetPosition(cVector3(1, 2, 3));
    cPrismatic s;
    s.SetBodies(&o, nullptr);
    const cVector3 from(1, 2, 3), to(1, 2, 7);
    s.Init(&from, &to);
    s.ApplyConstraint(); // at m_from, not moving: stopped there
    ASSERT_EQ(s.m_end, 1);
    static const uint8_t golden[68] = {
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3f, // dir 0 0 1
        0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x40, // from 1 2 3
        0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0xe0, 0x40, // to 1 2 7
        0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x40, // origin 1 2 3
        0x00, 0x00, 0x80, 0x40,                                                 // length 4
        0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,                         // end, reserved
        0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,                         // again
    };
    const std::vector<uint8_t> bytes = SaveRecord(&s);
    ASSERT_EQ(bytes.size(), 68u);
    EXPECT_EQ(memcmp(bytes.data(), golden, 68), 0);

    // Read back into a fresh slide; the second copies of end and reserved win.
    std::vector<uint8_t> edited(golden, golden + 68);
    edited[52] = 2;
    edited[60] = 0;
    cPrismatic back;
    FILE* f = FileOf(edited);
    EXPECT_EQ(back.Load(f), 1);
    fclose(f);
    EXPECT_EQ(back.m_end, 0);
    EXPECT_EQ(back.m_length, 4.0f);
    EXPECT_EQ(back.m_to.z, 7.0f);
    // A short record changes nothing.
    cPrismatic untouched;
    f = FileOf(std::vector<uint8_t>(golden, golden + 40));
    EXPECT_EQ(untouched.Load(f), 0);
    fclose(f);
    EXPECT_EQ(untouched.m_length, 0.0f);
}

TEST_F(JointTest, HingeRecordBytes)
{
    cPhysicsObject door(2.0f, 0.3f, 0.5f, 0.05f, 0);
    door.SetPosition(cVector3(1, 0, 1));
    cHinge h;
    h.SetBodies(nullptr, &door);
    const cVector3 axis(0, 2, 0), point(1, 0, 0), ref(0, 0, 2);
    h.Init(&axis, &point);
    h.SetAngleConstraintRel(90, 90);
    h.SetReferenceDirection(&ref);
    h.SetFriction(0.5f);
    static const uint8_t golden[72] = {
        0x01, 0x00, 0x00, 0x00,                                                 // owns its frame
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0x00, // axis 0 1 0
        0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // point 1 0 0
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, // ref dir 0 0 2
        0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3f, // ref pt 1 0 1
        0x00, 0x00, 0x80, 0x3f,                                                 // radius 1
        0x00, 0x00, 0xb4, 0x42,                                                 // low 90
        0x00, 0x00, 0x87, 0x43,                                                 // high 270
        0x00, 0x00, 0x00, 0x3f,                                                 // friction 0.5
        0x02, 0x00, 0x00, 0x00,                                                 // side 2
    };
    const std::vector<uint8_t> bytes = SaveRecord(&h);
    ASSERT_EQ(bytes.size(), 72u);
    EXPECT_EQ(memcmp(bytes.data(), golden, 72), 0);

    const int64_t before = GetMemoryStatistics().m_total;
    // Loaded again over its own frame: the old frame goes, a new one comes, nothing leaks.
    FILE* f = FileOf(bytes);
    EXPECT_EQ(h.Load(f), 1);
    fclose(f);
    EXPECT_EQ(GetMemoryStatistics().m_total, before);
    ASSERT_NE(h.body[0], nullptr);
    EXPECT_EQ(h.m_side, 2);
    EXPECT_EQ(h.m_friction, 0.5f);

    // Loaded over a body 1 given from outside: that body stays its owner's.
    cPhysicsObject* given = SNEW cPhysicsObject(2.0f, 0.2f, 0.2f, 0.2f, 0);
    {
        cHinge other;
        other.SetBodies(given, &door);
        f = FileOf(bytes);
        EXPECT_EQ(other.Load(f), 1);
        fclose(f);
        EXPECT_NE(other.body[0], given);
        EXPECT_EQ(other.m_ownsBody1, 1);
    }
    given->SetPosition(cVector3(1, 2, 3)); // still alive (ASan would see a freed one)
    SDELETE(given);
    // A damaged record (a side that does not exist) changes nothing.
    std::vector<uint8_t> bad = bytes;
    bad[68] = 7;
    cHinge fresh;
    f = FileOf(bad);
    EXPECT_EQ(fresh.Load(f), 0);
    fclose(f);
    EXPECT_EQ(fresh.m_ownsBody1, 0);
    EXPECT_EQ(fresh.body[0], nullptr);
}

// A world with one joint of every type, saved and loaded through the physics block.
TEST_F(JointTest, EveryTypeThroughTheWorldSave)
{
    g_gravity = -9.81f;
    std::vector<uint8_t> bytes;
    std::vector<std::vector<uint8_t>> records(9);
    int slots[9][2];
    const int64_t before = GetMemoryStatistics().m_total;
    {
        cPhysManager world(32, 16);
        std::vector<cPhysicsObject*> o;
        for (int i = 0; i < 12; ++i)
        {
            o.push_back(Box(cVector3(float(i), 2.0f, float(i % 3))));
            world.AddObject(o.back(), 1);
        }
        for (int type = 0; type < 9; ++type)
        {
            cJoint* j = SNEW cJoint(type);
            cPhysicsObject* a = o[size_t(type)];
            cPhysicsObject* b = o[size_t(type + 1)];
            switch (type)
            {
            case 0:
                j->SetBodies(a, b);
                ConstraintOf<cSpring>(j)->Init(5, 1, &g_vectorZero, &g_vectorZero);
                break;
            case 1:
            {
                ConstraintOf<cPlanar>(j)->SetBodies(a);
                const float plane[4] = {0, 0, 1, 0};
                ConstraintOf<cPlanar>(j)->Init(plane);
                break;
            }
            case 2:
            {
                j->SetBodies(a, nullptr);
                const cVector3 pivot(2, 4, 2);
                ConstraintOf<cPendulum>(j)->Init(&pivot, 0, 0, 0);
                break;
            }
            case 3:
            {
                j->SetBodies(a, nullptr);
                const cVector3 from(3, 2, 0), to(3, 2, 3);
                ConstraintOf<cPrismatic>(j)->Init(&from, &to);
                break;
            }
            case 4:
                j->SetBodies(a, b);
                ConstraintOf<cBallAndSocket2>(j)->SetJointParameters(&g_vectorZero, 0, 360);
                break;
            case 5:
            {
                j->SetBodies(nullptr, a);
                const cVector3 axis(0, 1, 0), point(5.5f, 2, 2);
                ConstraintOf<cHinge>(j)->Init(&axis, &point);
                ConstraintOf<cHinge>(j)->SetAngleConstraintRel(45, 80);
                break;
            }
            case 6:
                j->SetBodies(a, b);
                j->m_pConstraint->Init();
                break;
            case 7:
                j->SetBodies(a, b);
                break;
            case 8:
            {
                const cVector3 eye(8, 3, 0);
                ConstraintOf<cPhysPicker>(j)->SetUser(b, a, &eye, &g_vectorZero);
                break;
            }
            }
            ASSERT_EQ(world.AddJoint(j), 1);
        }
        for (int i = 0; i < 5; ++i)
            world.Update(0.02f);
        for (int type = 0; type < 9; ++type)
        {
            cConstraint* c = world.m_joints[type]->m_pConstraint;
            records[size_t(type)] = SaveRecord(c);
            for (int k = 0; k < 2; ++k)
                slots[type][k] = c->body[k] && !(k == 0 && c->OwnsFirstBody())
                                     ? c->body[k]->m_body->m_index
                                     : -1;
        }
        EXPECT_EQ(records[3].size(), 68u);
        EXPECT_EQ(records[5].size(), 72u);
        bytes = SaveWorld(world);
    }
    {
        cPhysManager loaded(32, 16);
        FILE* f = FileOf(bytes);
        ASSERT_EQ(loaded.Load(f), 1);
        fclose(f);
        ASSERT_EQ(loaded.m_nJoints, 9);
        for (int type = 0; type < 9; ++type)
        {
            cJoint* j = loaded.m_joints[type];
            ASSERT_NE(j, nullptr);
            EXPECT_EQ(j->m_type, type);
            cConstraint* c = j->m_pConstraint;
            if (type != 8)
                for (int k = 0; k < 2; ++k)
                {
                    const int slot = c->body[k] && !(k == 0 && c->OwnsFirstBody())
                                         ? c->body[k]->m_body->m_index
                                         : -1;
                    EXPECT_EQ(slot, slots[type][k]) << type << " " << k;
                }
            if (type == 3 || type == 5)
            {
                EXPECT_EQ(SaveRecord(c), records[size_t(type)]) << type;
            }
        }
        EXPECT_EQ(loaded.m_joints[5]->m_pConstraint->OwnsFirstBody(), 1);
        EXPECT_EQ(static_cast<cPhysPicker*>(loaded.m_joints[8]->m_pConstraint)->m_picked, nullptr);
        // The loaded world steps, the restored picker doing nothing.
        for (int i = 0; i < 5; ++i)
            loaded.Update(0.02f);
        EXPECT_EQ(SaveWorld(loaded).size(), bytes.size());
    }
    // The fuzz target's seed with a joint of every type (a door hinge owning its frame among
    // them): ZR_WRITE_PHYSICS_SEEDS=1 writes it again; every run checks that it still loads.
    const std::string seed = std::string(ZR_SOURCE_DIR) + "/fuzz/corpus/physics_save/every_type.phy";
    if (getenv("ZR_WRITE_PHYSICS_SEEDS"))
    {
        FILE* out = fopen(seed.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), out);
        fclose(out);
    }
    {
        FILE* in = fopen(seed.c_str(), "rb");
        ASSERT_NE(in, nullptr) << "the seed corpus is missing every_type.phy";
        cPhysManager again(32, 16);
        EXPECT_EQ(again.Load(in), 1);
        fclose(in);
        EXPECT_EQ(again.m_nJoints, 9);
    }
    EXPECT_EQ(GetMemoryStatistics().m_total, before) << "the frames went with their hinges";
}

// ---------------------------------------------------------------------------------------------
// Steps allocate nothing

TEST_F(JointTest, StepsAllocateNothing)
{
    g_gravity = -9.81f;
    cPhysManager world(16, 16);
    std::vector<cPhysicsObject*> o;
    for (int i = 0; i < 8; ++i)
    {
        o.push_back(Box(cVector3(float(i), 2.0f, 0.0f)));
        world.AddObject(o.back(), 1);
    }
    auto add = [&](int type, cPhysicsObject* a, cPhysicsObject* b) {
        cJoint* j = SNEW cJoint(type);
        j->SetBodies(a, b);
        world.AddJoint(j);
        return j;
    };
    ConstraintOf<cSpring>(add(0, o[0], o[1]))->Init(10, 1, &g_vectorZero, &g_vectorZero);
    const cVector3 pivot(2, 4, 0), from(3, 2, 0), to(3, 2, 3), axis(0, 1, 0), hp(4, 2, 0.5f);
    ConstraintOf<cPendulum>(add(2, o[2], nullptr))->Init(&pivot, 0, 0, 0);
    ConstraintOf<cPrismatic>(add(3, o[3], nullptr))->Init(&from, &to);
    cHinge* h = ConstraintOf<cHinge>(add(5, nullptr, o[4]));
    h->Init(&axis, &hp);
    h->SetAngleConstraintRel(60, 60);
    ConstraintOf<cBallAndSocket2>(add(4, o[5], o[6]))->SetJointParameters(&g_vectorZero, 0, 90);
    add(6, o[6], o[7])->m_pConstraint->Init();
    const cVector3 eye(7, 3, 0);
    cJoint* picker = SNEW cJoint(8);
    ConstraintOf<cPhysPicker>(picker)->SetUser(o[0], o[7], &eye, &g_vectorZero);
    world.AddJoint(picker);
    world.Update(0.02f);
    const tMemoryStatistics before = GetMemoryStatistics();
    for (int i = 0; i < 1000; ++i)
    {
        o[4]->AddInstForce1(cVector3(5, 0, 5));
        world.ComputeConstraints();
        world.ApplyConstraints();
    }
    const tMemoryStatistics after = GetMemoryStatistics();
    EXPECT_EQ(after.m_smalloc, before.m_smalloc);
    EXPECT_EQ(after.m_snew, before.m_snew);
}
