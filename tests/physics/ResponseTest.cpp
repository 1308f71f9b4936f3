// The collision response and the contact tables of the rigid body: the documented cases of the
// plane solver, the separation between bodies, stacking levels, penalties, the contact
// bookkeeping and the resting, stop and crush tests.
#include "physics/PhysConfig.h"
#include "physics/PhysObj.h"
#include "physics/PhysParalelipiped.h"

#include <cmath>
#include <gtest/gtest.h>

namespace
{
class ResponseTest : public ::testing::Test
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

tColisionInfo Contact(const cVector3& point, const cVector3& ref, const cVector3& normal,
                      float depth)
{
    tColisionInfo rec{};
    rec.m_point = point;
    rec.m_refPos = ref;
    rec.m_normal = normal;
    rec.m_depth = depth;
    return rec;
}

bool Finite(const cVector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
} // namespace

TEST_F(ResponseTest, BoxFallingStraightOntoAFloor)
{
    cPhysParalelipiped box(1.0f, 0.5f, 0.5f, 0.5f, cVector3(0, 0.49f, 0));
    box.m_restitCoef = 0.5f;
    box.m_linVel.Set(0, -0.2f, 0);
    tColisionInfo rec = Contact(cVector3(0, -0.01f, 0), box.m_pos, g_axisY, 0.01f);
    box.SolveColisions(nullptr, &rec, g_vectorZero);
    EXPECT_NEAR(box.m_pos.y, 0.5f, 1e-6f) << "reference plus depth";
    EXPECT_EQ(box.m_levelFromGround, 0);
    EXPECT_EQ(box.m_onGround, 1);
    EXPECT_NEAR(box.m_linVel.y, 0.0f, 1e-6f) << "a straight impact does not bounce";
    EXPECT_EQ(rec.m_depth, 0.0f);
    ASSERT_EQ(box.m_nContacts, 1);
    EXPECT_EQ(box.m_contacts[0].m_bodyIndex, -1);
    // The same impact sliding: it leaves at +0.1 and gets its friction as a force.
    cPhysParalelipiped slider(1.0f, 0.5f, 0.5f, 0.5f, cVector3(0, 0.49f, 0));
    slider.m_restitCoef = 0.5f;
    slider.m_linVel.Set(3.0f, -0.2f, 0);
    rec = Contact(cVector3(0, -0.01f, 0), slider.m_pos, g_axisY, 0.01f);
    slider.SolveColisions(nullptr, &rec, g_vectorZero);
    EXPECT_NEAR(slider.m_linVel.y, 0.1f * 0.98f / 0.98f, 0.01f);
    ASSERT_EQ(slider.m_nInstForces, 1);
    EXPECT_LT(slider.m_instForces[0].m_force.x, 0.0f) << "friction opposes the slide";
}

TEST_F(ResponseTest, SteepSlopeIsNoFloorAndStaticFriction)
{
    cPhysParalelipiped box(1.0f, 0.5f, 0.5f, 0.5f);
    cVector3 n(0.714f, 0.7f, 0);
    n.Normalize();
    ASSERT_LT(n.y, FloorCos());
    tColisionInfo rec = Contact(box.m_pos, box.m_pos, n, 0.01f);
    box.SolveColisions(nullptr, &rec, g_vectorZero);
    EXPECT_EQ(box.m_levelFromGround, 1000);
    EXPECT_EQ(box.m_onGround, 0);
    // The plane solver uses the static factor below 1 unit per second of sliding.
    for (float speed : {0.5f, 3.0f})
    {
        cPhysParalelipiped b(1.0f, 0.5f, 0.5f, 0.5f);
        b.m_colArm.Set(0, -0.5f, 0);
        cVector3 F;
        int limited;
        const cVector3 t(speed, 0, 0);
        b.ComputeFrictionImpulse(cVector3(0, 1, 0), 0.02f, F, g_axisX, t, limited);
        // The force before the stop-in-step cap is mu |J| / dt; cap or full step: never more.
        const float mu = speed < 1.0f ? 0.7f * 7.0f : 0.7f;
        EXPECT_LE(std::fabs(F.x), mu * 1.0f + 1e-4f);
        EXPECT_LT(F.x, 0.0f);
        if (!limited)
        {
            EXPECT_NEAR(F.x, -mu, 1e-4f);
        }
    }
}

TEST_F(ResponseTest, PenaltyDampsTheSpin)
{
    cPhysObj body(1.0f);
    body.m_angVel.Set(0, 2.0f, 0);
    body.ApplyPenalty(g_axisY, 0);
    EXPECT_NEAR(body.m_angVel.y, 1.8f, 1e-6f);
    body.m_angVel.Set(0, 0.5f, 0);
    body.ApplyPenalty(g_axisY, 0);
    EXPECT_NEAR(body.m_angVel.y, 0.5f * 0.9f / 1.15f, 1e-6f);
    // With transfer, the rotation removed becomes motion at the contact.
    body.m_angVel.Set(0, 0, 2.0f);
    body.m_linVel = g_vectorZero;
    body.m_colArm.Set(0, -1, 0);
    body.ApplyPenalty(g_axisY, 1);
    ExpectVec(body.m_linVel, CrossProduct(cVector3(0, 0, 0.2f), cVector3(0, -1, 0)).x, 0, 0);
}

TEST_F(ResponseTest, SeparationBetweenBodies)
{
    // Equal speeds towards each other: half the depth each.
    cPhysParalelipiped a(1.0f, 0.5f, 0.5f, 0.5f, cVector3(0, 0, 0));
    cPhysParalelipiped b(1.0f, 0.5f, 0.5f, 0.5f, cVector3(0.9f, 0, 0));
    a.m_linVel.Set(1, 0, 0);
    b.m_linVel.Set(-1, 0, 0);
    int ta, tb;
    tColisionInfo rec = Contact(cVector3(0.45f, 0, 0), g_vectorZero, g_axisX, 0.1f);
    a.GetOutOfColisionWithBody(&rec, &b, &ta, &tb);
    EXPECT_NEAR(a.m_pos.x, -0.05f, 1e-6f);
    EXPECT_NEAR(b.m_pos.x, 0.95f, 1e-6f);
    EXPECT_EQ(ta + tb, 0);
    EXPECT_TRUE(a.IsInContact(&b) || b.m_index == -1);
    // Both moving the same way: only the faster moves, by the whole depth.
    cPhysParalelipiped c(1.0f, 0.5f, 0.5f, 0.5f, cVector3(0, 0, 0));
    cPhysParalelipiped d(1.0f, 0.5f, 0.5f, 0.5f, cVector3(0.9f, 0, 0));
    c.m_linVel.Set(2, 0, 0);
    d.m_linVel.Set(1, 0, 0);
    rec = Contact(cVector3(0.45f, 0, 0), g_vectorZero, g_axisX, 0.1f);
    c.GetOutOfColisionWithBody(&rec, &d, &ta, &tb);
    EXPECT_NEAR(c.m_pos.x, -0.1f, 1e-6f);
    EXPECT_NEAR(d.m_pos.x, 0.9f, 1e-6f);
    // Wedged against a wall: the box is blocked and the other is solved against it as a plane.
    cPhysParalelipiped wedged(1.0f, 0.5f, 0.5f, 0.5f, cVector3(0, 0, 0));
    cPhysParalelipiped pusher(1.0f, 0.5f, 0.5f, 0.5f, cVector3(-0.9f, 0, 0));
    const cVector3 wallNormal(-1, 0, 0); // the wall at +x pushes the box back
    wedged.AddContact(nullptr, &wallNormal, &g_vectorZero, 0.0f, g_vectorZero);
    pusher.m_linVel.Set(1, 0, 0);
    rec = Contact(cVector3(-0.45f, 0, 0), g_vectorZero, g_axisNegX, 0.1f);
    wedged.SolveColisions(&pusher, &rec, g_vectorZero);
    EXPECT_NEAR(pusher.m_pos.x, -1.0f, 1e-5f);
    EXPECT_NEAR(wedged.m_pos.x, 0.0f, 1e-6f);
    EXPECT_LE(pusher.m_linVel.x, 1e-5f) << "stopped against the wedged box";
}

TEST_F(ResponseTest, StackingLevels)
{
    // A box resting on a box that rests on the ground gets level 1.
    cPhysParalelipiped bottom(1.0f, 0.5f, 0.5f, 0.5f, cVector3(0, 0.5f, 0));
    cPhysParalelipiped top(1.0f, 0.5f, 0.5f, 0.5f, cVector3(0, 1.49f, 0));
    bottom.m_levelFromGround = 0;
    const cVector3 up = g_axisY;
    bottom.AddContact(nullptr, &up, &g_vectorZero, 0.0f, g_vectorZero);
    top.m_linVel.Set(0, -0.5f, 0);
    tColisionInfo rec = Contact(cVector3(0, 0.995f, 0), g_vectorZero, g_axisNegY, 0.01f);
    // Solved on the top box with the normal from the top into the bottom.
    top.SolveColisions(&bottom, &rec, g_vectorZero);
    EXPECT_EQ(top.m_levelFromGround, 1);
    EXPECT_NEAR(top.m_pos.y, 1.5f, 1e-5f);
    EXPECT_GE(top.m_linVel.y, -1e-5f);
    // An immovable body never receives an impulse and never produces NaN.
    cPhysObj wall(0.0f);
    wall.m_linVel.Set(0, -1, 0);
    rec = Contact(cVector3(0, 0, 0), g_vectorZero, g_axisY, 0.1f);
    wall.SolveColisions(nullptr, &rec, g_vectorZero);
    EXPECT_TRUE(Finite(wall.m_linVel) && Finite(wall.m_angVel) && Finite(wall.m_pos));
    EXPECT_FLOAT_EQ(wall.m_linVel.y, -0.98f) << "damped as any body, but no impulse";
    cPhysObj wall2(0.0f);
    rec = Contact(cVector3(0, 0, 0), g_vectorZero, g_axisY, 0.1f);
    wall.SolveColisions(&wall2, &rec, g_vectorZero);
    EXPECT_TRUE(Finite(wall.m_linVel) && Finite(wall2.m_linVel));
}

TEST_F(ResponseTest, ContactTable)
{
    cPhysObj body(1.0f);
    body.m_managerId = 3;
    const cVector3 up = g_axisY;
    // 15 degrees apart: one contact; 20 degrees: two.
    const cVector3 n15(std::sin(0.2617994f), std::cos(0.2617994f), 0);
    const cVector3 n20(std::sin(0.3490659f), std::cos(0.3490659f), 0);
    body.AddContact(nullptr, &up, &g_vectorZero, 0.1f, cVector3(1, 0, 0));
    body.AddContact(nullptr, &n15, &g_vectorZero, 0.2f, cVector3(2, 0, 0));
    EXPECT_EQ(body.m_nContacts, 1);
    EXPECT_FLOAT_EQ(body.m_contacts[0].m_depth, 0.1f) << "a refresh keeps the record";
    body.AddContact(nullptr, &n20, &g_vectorZero, 0.2f, cVector3(2, 0, 0));
    EXPECT_EQ(body.m_nContacts, 2);
    // The same normal with a surface velocity 0.05 off is another contact.
    const cVector3 moving(0.05f, 0, 0);
    body.AddContact(nullptr, &up, &moving, 0.1f, g_vectorZero);
    EXPECT_EQ(body.m_nContacts, 3);
    // Removing contact 0 of three moves record 2 into place 0.
    body.RemoveContact(nullptr, &up);
    ASSERT_EQ(body.m_nContacts, 2);
    ExpectVec(body.m_contacts[0].m_surfaceVel, 0.05f, 0, 0, 0.0f);
    // Body contacts by identity; another manager's are extern.
    cPhysObj other(1.0f), foreign(1.0f);
    other.m_index = 7;
    other.m_managerId = 3;
    foreign.m_index = 7;
    foreign.m_managerId = 4;
    body.AddContact(&other, &up, &g_vectorZero, 0.0f, g_vectorZero);
    body.AddContact(&foreign, &up, &g_vectorZero, 0.0f, g_vectorZero);
    body.AddContact(&other, &n20, &g_vectorZero, 0.3f, g_vectorZero);
    EXPECT_EQ(body.m_nContacts, 4);
    EXPECT_EQ(body.IsInContact(7), 1);
    EXPECT_EQ(body.IsInContact(&foreign), 1);
    int index, manager;
    body.GetFirstExternContact(&index, &manager);
    EXPECT_EQ(index, 7);
    EXPECT_EQ(manager, 4);
    // A reset of an active body drops its own manager's body contacts only and marks planes old.
    body.ResetColisionParameters();
    EXPECT_EQ(body.IsInContact(&other), 0);
    EXPECT_EQ(body.IsInContact(&foreign), 1);
    body.RemoveExternContacts();
    EXPECT_EQ(body.IsInContact(&foreign), 0);
    for (int i = 0; i < body.m_nContacts; ++i)
        EXPECT_EQ(body.m_contacts[i].m_old, 1);
    body.ResetPlaneContacts();
    EXPECT_EQ(body.m_nContacts, 0);
    // A full table does not even refresh.
    for (int i = 0; i < kPhysMaxContacts; ++i)
    {
        cPhysObj b(1.0f);
        b.m_index = 100 + i;
        b.m_managerId = 3;
        body.AddContact(&b, &up, &g_vectorZero, 0.0f, g_vectorZero);
    }
    EXPECT_EQ(body.m_nContacts, kPhysMaxContacts);
    body.m_contacts[0].m_old = 1;
    cPhysObj first(1.0f);
    first.m_index = 100;
    first.m_managerId = 3;
    const uint32_t dropped = cPhysObj::s_droppedEntries;
    body.AddContact(&first, &n20, &g_vectorZero, 0.0f, g_vectorZero);
    EXPECT_EQ(body.m_contacts[0].m_old, 1);
    EXPECT_EQ(cPhysObj::s_droppedEntries, dropped + 1);
}

TEST_F(ResponseTest, SleepingBodyRebuildsItsContacts)
{
    cPhysObj body(1.0f);
    body.m_managerId = 0;
    cPhysObj other(1.0f);
    other.m_index = 2;
    other.m_managerId = 0;
    const cVector3 up = g_axisY, side = g_axisX;
    body.AddBodyInContact(&other, &side);
    body.AddBodyInContact(nullptr, &up);
    body.AddBodyInContact(nullptr, &up);
    EXPECT_EQ(body.m_nBodiesInContact, 2);
    body.DeactivateObject(1);
    body.ResetColisionParameters();
    ASSERT_EQ(body.m_nContacts, 2);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(body.m_contacts[i].m_old, 1);
        ExpectVec(body.m_contacts[i].m_surfaceVel, 0, 0, 0, 0.0f);
    }
    EXPECT_EQ(body.IsInContact(&other), 1);
}

TEST_F(ResponseTest, RestingAndStopTests)
{
    cPhysParalelipiped box(1.0f, 0.5f, 0.5f, 0.5f, cVector3(0, 0.5f, 0));
    box.m_levelFromGround = 0;
    const cVector3 square[4] = {
        {0.5f, 0, 0.5f}, {-0.5f, 0, 0.5f}, {-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}};
    for (const cVector3& p : square)
        box.AddColisionPoint(&p);
    EXPECT_EQ(box.GravityInRestingSurface(), 1);
    // All the points to one side of the centre (tipped over an edge).
    box.m_pos.Set(1.2f, 0.5f, 0);
    EXPECT_EQ(box.GravityInRestingSurface(), 0);
    // A point right under the centre, first or among the others (a cylinder standing centred on
    // the box), neither opens nor closes the support around it; alone it makes none.
    box.m_pos.Set(0, 0.5f, 0);
    const cVector3 under(0, 1.0f, 0);
    for (int at = 0; at < 5; ++at)
    {
        box.m_nColisionPoints = 0;
        for (int i = 0; i < 5; ++i)
            box.AddColisionPoint(i == at ? &under : &square[i < at ? i : i - 1]);
        EXPECT_EQ(box.GravityInRestingSurface(), 1) << at;
        box.m_pos.Set(1.2f, 0.5f, 0);
        EXPECT_EQ(box.GravityInRestingSurface(), 0) << at;
        box.m_pos.Set(0, 0.5f, 0);
    }
    box.m_nColisionPoints = 0;
    for (int i = 0; i < 3; ++i)
        box.AddColisionPoint(&under);
    EXPECT_EQ(box.GravityInRestingSurface(), 0);
    // Two points make no resting surface.
    box.m_nColisionPoints = 2;
    EXPECT_EQ(box.GravityInRestingSurface(), 0);
    // TestStop: slow and supported around the centre stops; at 0.6 it does not.
    box.m_nColisionPoints = 0;
    const cVector3 tri[3] = {{0.5f, 0, 0.5f}, {-0.5f, 0, 0.3f}, {0.0f, 0, -0.5f}};
    for (const cVector3& p : tri)
        box.AddColisionPoint(&p);
    box.m_linVel.Set(0.4f, 0, 0);
    EXPECT_EQ(box.TestStop(), 1);
    box.m_linVel.Set(0.6f, 0, 0);
    EXPECT_EQ(box.TestStop(), 0);
}

TEST_F(ResponseTest, CrushedBetweenClosingPlanes)
{
    struct
    {
        cVector3 firstNormal, firstVel, secondNormal, secondVel;
        int crushed;
    } cases[] = {
        {{0, 1, 0}, {0, 0, 0}, {0, -1, 0}, {0, -0.5f, 0}, 1}, // floor first, ceiling coming down
        {{0, -1, 0}, {0, -0.5f, 0}, {0, 1, 0}, {0, 0, 0}, 1}, // ceiling first
        {{0, 1, 0}, {0, 0, 0}, {0, -1, 0}, {0, 0.5f, 0}, 0},  // ceiling moving up
        {{0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {-1, 0, 0}, 0},     // planes not opposed
    };
    for (const auto& c : cases)
    {
        cPhysObj body(1.0f);
        body.AddContact(nullptr, &c.firstNormal, &c.firstVel, 0.0f, g_vectorZero);
        body.AddContact(nullptr, &c.secondNormal, &c.secondVel, 0.0f, g_vectorZero);
        EXPECT_EQ(body.IsCrushed(), c.crushed);
    }
}
