// Particles, links, particle bones and meshes: closed forms of the Verlet step, the link
// corrections, the plane dead zone, contacts in a built room, and the bone invariants.

#include "PhysicsScene.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "physics/PhysBone.h"
#include "physics/PhysParticle.h"
#include "platform/MsgBox.h"
#include "world/bsp/BspTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

// No level: particle rays find nothing.
class cNoLevel
{
public:
    cNoLevel() : m_saved(g_world) { g_world = nullptr; }
    ~cNoLevel() { g_world = m_saved; }

private:
    cBspTree* m_saved;
};

// Assertions answered with "continue" (Yes) or "stop" (No) for a scope.
class cAssertAnswer
{
public:
    explicit cAssertAnswer(bool yes) { SetMessageBoxPolicy(MSGBOX_POLICY_AUTO, yes ? 1 : 0); }
    ~cAssertAnswer() { SetMessageBoxPolicy(MSGBOX_POLICY_DEFAULT, -1); }
};

void Step(cPhysParticle& p, float dt)
{
    p.ComputeForces();
    p.Integrate(dt);
    p.TestCollisions();
    p.SolveCollisions();
}

double Len(const cVector3& v)
{
    return std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
}
} // namespace

TEST(Particle, FreeFallFollowsTheVerletClosedForm)
{
    cNoLevel noLevel;
    cPhysParticle p;
    const cVector3 start(1.0f, 1.0f, -2.0f);
    p.SetPosition(start);
    Step(p, 0.01f);
    EXPECT_NEAR(p.m_pos.y - start.y, -0.0008f, 1.2e-7f);
    cVector3 got;
    p.GetPosition(&got);
    EXPECT_EQ(got.y, start.y) << "GetPosition answers the position before the step";
    // v_k = c v_(k-1) + a dt^2, x_n = x_0 + sum v_k, with the air factor c = 0.99999.
    const double c = 0.99999, a = -8.0, dt = 0.01;
    double v = a * dt * dt, y = double(start.y) + v;
    for (int n = 2; n <= 300; ++n)
    {
        Step(p, 0.01f);
        v = c * v + a * dt * dt;
        y += v;
    }
    EXPECT_NEAR(p.m_pos.y, y, 2e-4 * std::fabs(y - start.y) + 1e-5);
    EXPECT_EQ(p.m_pos.x, start.x);
    EXPECT_EQ(p.m_pos.z, start.z);
    EXPECT_EQ(p.m_colliding, 0) << "six rays without a level find nothing";
}

TEST(Particle, FloorFrictionOnlyAboveTheSteepnessTest)
{
    struct
    {
        float normalY;
        float keep;
    } cases[] = {{0.75f, 0.99999f}, {0.8f, 0.05f}, {0.0f, 0.99999f}};
    for (const auto& c : cases)
    {
        cPhysParticle p;
        p.m_pos.Set(0.0f, 1.0f, 0.0f);
        p.m_oldPos.Set(-0.02f, 1.01f, 0.0f);
        p.m_colliding = 1;
        p.m_colNormal.Set(0.0f, c.normalY, 0.66f);
        p.ComputeForces();
        // Gravity and the drag against the last motion.
        EXPECT_FLOAT_EQ(p.m_force.x, -0.02f);
        EXPECT_FLOAT_EQ(p.m_force.y, -8.0f + 0.01f);
        const cVector3 before = p.m_pos, motion = VectorSubtract(p.m_pos, p.m_oldPos);
        const cVector3 force = p.m_force;
        p.Integrate(0.01f);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(p.m_pos[i], before[i] + c.keep * motion[i] + 0.0001f * force[i], 1e-6f)
                << "normal y " << c.normalY << " axis " << i;
        EXPECT_EQ(p.m_oldPos.x, before.x);
        EXPECT_EQ(p.m_oldPos.y, before.y);
    }
}

TEST(Particle, RigidLinkCorrections)
{
    cPhysParticle a, b;
    a.SetPosition(cVector3(0, 0, 0));
    b.SetPosition(cVector3(1, 0, 0));
    cPhysLink link;
    link.Link(&a, &b);
    EXPECT_FLOAT_EQ(link.m_restLength, 1.0f);
    link.ApplyConstraint();
    EXPECT_EQ(a.m_pos.x, 0.0f) << "at its rest length nothing moves";
    EXPECT_EQ(b.m_pos.x, 1.0f);
    // Twice the rest length: each end moves 0.3 of the difference towards the other.
    b.m_pos.Set(0.0f, 2.0f, 0.0f);
    link.ApplyConstraint();
    EXPECT_NEAR(a.m_pos.y, 0.6f, 1e-6f);
    EXPECT_NEAR(b.m_pos.y, 1.4f, 1e-6f);
    // Compressed to half: pushed apart (f = 1/1.25 - 0.5 = 0.3 of d each).
    a.m_pos.Set(0, 0, 0);
    b.m_pos.Set(0, 0, 0.5f);
    link.ApplyConstraint();
    EXPECT_NEAR(a.m_pos.z, -0.15f, 1e-6f);
    EXPECT_NEAR(b.m_pos.z, 0.65f, 1e-6f);
    // Repeated, the link converges to its length.
    for (int i = 0; i < 20; ++i)
        link.ApplyConstraint();
    EXPECT_NEAR(Len(VectorSubtract(a.m_pos, b.m_pos)), 1.0, 1e-4);
}

TEST(Particle, RangeLinkIsSlackInsideItsLimits)
{
    cPhysParticle a, b;
    a.SetPosition(cVector3(0, 0, 0));
    b.SetPosition(cVector3(0, 1, 0));
    cPhysLinkSpring link;
    EXPECT_EQ(link.m_stiffness, 200.0f);
    EXPECT_EQ(link.m_damping, 0.1f);
    link.Link(&a, &b);
    link.SetLimits(0.5f, 2.0f, 0.0f);
    EXPECT_EQ(link.m_restLength, 1.0f) << "a rest length of 0 keeps the bound one";
    link.SetLimits(0.5f, 2.0f, 1.5f);
    EXPECT_EQ(link.m_restLength, 1.5f);
    b.m_pos.Set(0, 1.7f, 0);
    link.ApplyConstraint();
    EXPECT_EQ(link.m_active, 0);
    EXPECT_EQ(b.m_pos.y, 1.7f) << "inside the range nothing moves";
    // Beyond the maximum: T = 4, L2 = 9, f = 4/13 - 0.499.
    b.m_pos.Set(0, 3.0f, 0);
    link.ApplyConstraint();
    EXPECT_EQ(link.m_active, 1);
    const float f = 4.0f / 13.0f - 0.499f;
    EXPECT_NEAR(a.m_pos.y, -3.0f * f, 1e-6f);
    EXPECT_NEAR(b.m_pos.y, 3.0f + 3.0f * f, 1e-6f);
    // Below the minimum it pushes apart.
    a.m_pos.Set(0, 0, 0);
    b.m_pos.Set(0, 0.25f, 0);
    link.ApplyConstraint();
    EXPECT_EQ(link.m_active, 1);
    EXPECT_GT(b.m_pos.y - a.m_pos.y, 0.25f);
    // Both limits 0: it pulls its ends together at every step (f = -0.499).
    cPhysLinkSpring tight;
    a.m_pos.Set(0, 0, 0);
    b.m_pos.Set(1, 0, 0);
    tight.Link(&a, &b);
    tight.ApplyConstraint();
    EXPECT_NEAR(a.m_pos.x, 0.499f, 1e-6f);
    EXPECT_NEAR(b.m_pos.x, 0.501f, 1e-6f);
}

TEST(Particle, PlaneLinkDeadZone)
{
    struct
    {
        int flags;
        float s; // signed distance from the plane
        bool penalty;
    } cases[] = {
        {1, -0.0005f, false}, {1, -0.002f, true}, {1, 0.5f, false},  {2, 0.0005f, false},
        {2, 0.002f, true},    {2, -0.5f, false},  {4, 0.0005f, true}, {4, -0.3f, true},
        {0, -1.0f, false},
    };
    for (const auto& c : cases)
    {
        cPhysParticle p;
        cPhysLinkPlanar link;
        link.Link(&p, nullptr);
        link.SetPlane(cVector3(0, 0, 2), cVector3(0, 0, 1), c.flags);
        EXPECT_EQ(link.m_normal.z, 1.0f) << "the normal is made unit";
        p.m_pos.Set(0, 0, 1.0f + c.s);
        p.m_force.Set(0, 0, 0);
        link.ComputeConstraint();
        const float expected = c.penalty ? -49.0f * c.s : 0.0f;
        // s itself is known to the float spacing near 1 (1.2e-7), times 49.
        EXPECT_NEAR(p.m_force.z, expected, 1e-5f) << "flags " << c.flags << " s " << c.s;
        link.ApplyConstraint();
        EXPECT_EQ(p.m_pos.z, 1.0f + c.s) << "a plane link moves nothing directly";
    }
    // A zero normal stays zero.
    cPhysLinkPlanar flat;
    flat.SetPlane(cVector3(0, 0, 0), cVector3(1, 2, 3), 1);
    EXPECT_EQ(flat.m_normal.x, 0.0f);
    EXPECT_EQ(flat.m_normal.y, 0.0f);
}

TEST(Particle, LinkWithoutFirstParticleIsDead)
{
    cPhysParticle b;
    b.SetPosition(cVector3(5, 0, 0));
    {
        cAssertAnswer no(false);
        cPhysLink link;
        EXPECT_THROW(link.Link(nullptr, &b), cBackTraceException);
    }
    cAssertAnswer yes(true);
    cPhysLink rigid;
    cPhysLinkSpring range;
    cPhysLinkPlanar plane;
    rigid.Link(nullptr, &b);
    range.Link(nullptr, &b);
    plane.Link(nullptr, nullptr);
    plane.SetPlane(cVector3(1, 0, 0), cVector3(0, 0, 0), 4);
    for (cPhysLink* l : {static_cast<cPhysLink*>(&rigid), static_cast<cPhysLink*>(&range),
                         static_cast<cPhysLink*>(&plane)})
    {
        EXPECT_TRUE(l->IsDead());
        l->ComputeConstraint();
        l->ApplyConstraint();
    }
    EXPECT_EQ(b.m_pos.x, 5.0f);
    EXPECT_EQ(range.m_active, 0);
    // Links count up from one process-wide counter.
    cPhysLink x, y;
    EXPECT_EQ(y.m_id, x.m_id + 1);
}

TEST(Particle, ContactsWithTheLevel)
{
    phystest::cScene scene("room 0 0 0 400 300 400\nno sky\nno light\nvis none\n");
    ASSERT_TRUE(scene.m_loaded);
    // 0.05 above the floor: the -y ray hits; the contact point is held 0.1 off the floor.
    cPhysParticle p;
    p.SetPosition(cVector3(2.0f, 0.05f, 2.0f));
    p.TestCollisions();
    ASSERT_EQ(p.m_colliding, 1);
    EXPECT_NEAR(p.m_colNormal.y, 1.0f, 1e-5f);
    EXPECT_NEAR(p.m_colPos.y, 0.1f, 1e-4f);
    p.SolveCollisions();
    EXPECT_NEAR(p.m_pos.y, 0.101f, 1e-4f);
    EXPECT_EQ(p.m_oldPos.y, 0.05f) << "the old position is not touched";
    // In a corner: three rays hit; the normal is their normalised sum, the point their mean.
    cPhysParticle corner;
    corner.SetPosition(cVector3(0.05f, 0.05f, 0.05f));
    corner.TestCollisions();
    ASSERT_EQ(corner.m_colliding, 1);
    const float k = 1.0f / std::sqrt(3.0f);
    EXPECT_NEAR(corner.m_colNormal.x, k, 1e-4f);
    EXPECT_NEAR(corner.m_colNormal.y, k, 1e-4f);
    EXPECT_NEAR(corner.m_colNormal.z, k, 1e-4f);
    // Each contact point is the particle's position with one coordinate moved to 0.1.
    EXPECT_NEAR(corner.m_colPos.x, (0.1f + 0.05f + 0.05f) / 3.0f, 1e-4f);
    // In the middle of the room all six rays miss.
    cPhysParticle free;
    free.SetPosition(cVector3(2.0f, 1.5f, 2.0f));
    free.TestCollisions();
    EXPECT_EQ(free.m_colliding, 0);
    free.SolveCollisions();
    EXPECT_EQ(free.m_pos.y, 1.5f);
    // Dropped, a particle comes to rest on the floor and stays above it.
    cPhysParticle drop;
    drop.SetPosition(cVector3(1.0f, 1.0f, 3.0f));
    for (int i = 0; i < 400; ++i)
    {
        Step(drop, 0.01f);
        ASSERT_GT(drop.m_pos.y, 0.0f) << "step " << i;
    }
    EXPECT_NEAR(drop.m_pos.y, 0.101f, 0.01f);
    EXPECT_EQ(drop.m_colliding, 1);
}

// --- bones and meshes ---

TEST(PhysBone, TetrahedronOfThePart)
{
    cPhysBone bone;
    bone.SetPosition(cVector3(0, 0, 0));
    bone.SetOrientation(g_identity33);
    bone.SetSize(0.7f, 0.1f);
    bone.Create();
    const cVector3 expected[4] = {
        {0.7f, 0.1f / 3.0f, 0.0f}, {0.0f, 0.1f, 0.0f}, {0.0f, 0.0f, 0.057735f}, {0.0f, 0.0f, -0.057735f}};
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(bone.m_particles[i]->m_pos[c], expected[i][c], 1e-5f) << i << " " << c;
    cVector3 centre;
    bone.GetPosition(&centre);
    EXPECT_NEAR(centre.x, 0.0f, 1e-6f);
    EXPECT_NEAR(centre.y, 0.0333333f, 1e-6f);
    EXPECT_NEAR(centre.z, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(bone.GetSize(), 0.7f);
    // The base is equilateral with side 2B/sqrt 3; the links hold the distances.
    const double side = 2.0 * 0.1 / std::sqrt(3.0);
    EXPECT_NEAR(bone.m_links[3]->m_restLength, side, 1e-6);
    EXPECT_NEAR(bone.m_links[4]->m_restLength, side, 1e-6);
    EXPECT_NEAR(bone.m_links[5]->m_restLength, side, 1e-6);
    // The read-back frames: the orientation is the bone's; the transform has its translation in
    // the fourth column.
    cMatrix3 o;
    bone.GetOrientation(&o);
    EXPECT_NEAR(o.m[0][0], 1.0f, 1e-6f);
    EXPECT_NEAR(o.m[2][1], 1.0f, 1e-6f) << "the third row points at particle 1";
    cMatrix4 tm;
    bone.GetTM(&tm);
    EXPECT_NEAR(tm.m[0][3], 0.0f, 1e-6f);
    EXPECT_EQ(tm.m[3][3], 1.0f);
    EXPECT_EQ(tm.m[3][0], 0.0f);
}

TEST(PhysBone, SpinningBoneKeepsItsShape)
{
    cNoLevel noLevel;
    cPhysBone bone;
    bone.SetPosition(cVector3(0, 5, 0));
    cMatrix3 turn;
    turn.SetRotationDegrees(20.0f, 30.0f, 40.0f);
    bone.SetOrientation(turn);
    bone.SetSize(0.7f, 0.1f);
    bone.Create();
    // Thrown with a spin of 3 rad/s about z and a speed of 2 along x: the old positions are set
    // back by one quarter step of that motion.
    const float h = 0.02f * 0.25f;
    cVector3 centre;
    bone.GetPosition(&centre);
    for (cPhysParticle* p : bone.m_particles)
    {
        const cVector3 r = VectorSubtract(p->m_pos, centre);
        const cVector3 v = VectorAdd(cVector3(2, 0, 0), CrossProduct(cVector3(0, 0, 3), r));
        p->m_oldPos = VectorSubtract(p->m_pos, VectorScale(v, h));
    }
    for (int step = 0; step < 500; ++step)
    {
        bone.Update(0.02f);
        for (cPhysLink* l : bone.m_links)
            ASSERT_NEAR(Len(VectorSubtract(l->m_first->m_pos, l->m_second->m_pos)), l->m_restLength,
                        1e-3)
                << "step " << step;
        cMatrix3 o;
        bone.GetOrientation(&o);
        for (int r = 0; r < 3; ++r)
            ASSERT_NEAR(Len(o.GetRow(r)), 1.0, 1e-3);
        const double det = DotProduct(o.GetRow(0), CrossProduct(o.GetRow(1), o.GetRow(2)));
        ASSERT_NEAR(det, 1.0, 1e-3) << "step " << step;
        ASSERT_NEAR(DotProduct(o.GetRow(0), o.GetRow(2)), 0.0, 1e-3);
        cMatrix4 tm;
        bone.GetTM(&tm);
        for (int r = 0; r < 3; ++r)
            ASSERT_NEAR(Len(cVector3(tm.m[r][0], tm.m[r][1], tm.m[r][2])), 1.0, 1e-3);
    }
    cVector3 after;
    bone.GetPosition(&after);
    EXPECT_LT(after.y, 4.0f) << "it fell";
    EXPECT_GT(after.x, 0.5f) << "it flew along x";
}

TEST(PhysBone, NullPiecesAreRefused)
{
    cPhysBone bone;
    cPhysParticle extra;
    cPhysLink link;
    cPhysParticle* const before = bone.m_particles[2];
    {
        cAssertAnswer no(false);
        EXPECT_THROW(bone.SetParticles(&extra, &extra, nullptr, &extra), cBackTraceException);
        EXPECT_THROW(bone.SetLinks(&link, &link, &link, &link, &link, nullptr), cBackTraceException);
    }
    cAssertAnswer yes(true);
    bone.SetParticles(&extra, &extra, nullptr, &extra);
    EXPECT_EQ(bone.m_particles[2], before) << "continued, the table is left as it was";
    EXPECT_EQ(bone.m_particles[0], bone.m_particles[0]);
    bone.SetLinks(nullptr, &link, &link, &link, &link, &link);
    EXPECT_NE(bone.m_links[1], &link);
    cPhysMesh mesh;
    const int i[1] = {0};
    EXPECT_EQ(mesh.MakeJoint(4, nullptr, mesh.m_bones[1], i, i), 0);
    EXPECT_EQ(mesh.MakeJoint(4, mesh.m_bones[0], nullptr, i, i), 0);
    // Given pieces replace the table without changing hands.
    cPhysParticle p[4];
    bone.SetParticles(&p[0], &p[1], &p[2], &p[3]);
    EXPECT_EQ(bone.m_particles[3], &p[3]);
}

TEST(PhysMesh, FigureSharesItsJointParticles)
{
    cNoLevel noLevel;
    cPhysMesh mesh;
    ASSERT_EQ(mesh.m_nBones, 9);
    cPhysBone** b = mesh.m_bones;
    const int none[3] = {0, 1, 2};
    cPhysParticle* const kept = b[1]->m_particles[0];
    EXPECT_EQ(mesh.MakeJoint(7, b[0], b[1], none, none), 0);
    EXPECT_EQ(b[1]->m_particles[0], kept) << "type 7 shares nothing";
    mesh.Create();
    EXPECT_EQ(b[1]->m_particles[0], b[0]->m_particles[3]);
    EXPECT_EQ(b[2]->m_particles[0], b[0]->m_particles[2]);
    EXPECT_EQ(b[3]->m_particles[2], b[1]->m_particles[2]);
    EXPECT_EQ(b[3]->m_particles[3], b[1]->m_particles[3]);
    EXPECT_EQ(b[5]->m_particles[1], b[0]->m_particles[0]);
    EXPECT_EQ(b[6]->m_particles[1], b[5]->m_particles[1]);
    EXPECT_EQ(b[6]->m_particles[3], b[5]->m_particles[3]);
    EXPECT_EQ(b[7]->m_particles[0], b[5]->m_particles[0]);
    EXPECT_EQ(b[8]->m_particles[0], b[6]->m_particles[0]);
    // Bone 0 hangs down from the origin (-90 degrees about z turns x to -y); its particle 0 is
    // shared with bones 5 and 6, and the last of them to be created placed it: bone 6, turned
    // half about z, puts its particle 1 at (0, -1, 0) - 0.1 y.
    EXPECT_NEAR(b[0]->m_particles[1]->m_pos.x, 0.1f, 1e-6f);
    EXPECT_NEAR(b[0]->m_particles[0]->m_pos.y, -1.1f, 1e-6f);
    // Bone 7 (created after 5) placed the apex they share; likewise bone 8 for bone 6.
    EXPECT_NEAR(b[5]->m_particles[0]->m_pos.x, -1.0f / 3.0f - 0.1f / 3.0f, 1e-6f);
    EXPECT_NEAR(b[6]->m_particles[0]->m_pos.x, 1.0f / 3.0f - 0.1f / 3.0f, 1e-6f);

    // The separation rule, against the bones' own steps run by hand on a twin figure.
    auto same = [](cPhysMesh& x, cPhysMesh& y)
    {
        for (int k = 0; k < 9; ++k)
            for (int i = 0; i < 4; ++i)
                for (int c = 0; c < 3; ++c)
                    if (x.m_bones[k]->m_particles[i]->m_pos[c] != y.m_bones[k]->m_particles[i]->m_pos[c])
                        return false;
        return true;
    };
    cPhysMesh twin;
    twin.Create();
    ASSERT_TRUE(same(mesh, twin));
    // Apexes 0.6 apart, more than bone 5's length: no correction.
    mesh.Update(0.02f);
    for (int k = 0; k < 9; ++k)
        twin.m_bones[k]->Update(0.02f);
    EXPECT_TRUE(same(mesh, twin));
    // Apexes pushed together: bone 6's is put at 0.3 x (P1 + P2 + P3 of bone 5) - d / 2.
    const cVector3 near5 = b[5]->m_particles[0]->m_pos;
    const cVector3 near6 = VectorAdd(near5, cVector3(0.02f, 0.0f, 0.0f));
    b[6]->m_particles[0]->SetPosition(near6);
    twin.m_bones[6]->m_particles[0]->SetPosition(near6);
    mesh.Update(0.02f);
    cPhysBone* t5 = twin.m_bones[5];
    const cVector3 d = VectorSubtract(t5->m_particles[0]->m_pos, near6);
    const cVector3 sum = VectorAdd(VectorAdd(t5->m_particles[1]->m_pos, t5->m_particles[2]->m_pos),
                                   t5->m_particles[3]->m_pos);
    twin.m_bones[6]->m_particles[0]->SetPosition(VectorSubtract(VectorScale(sum, 0.3f), VectorScale(d, 0.5f)));
    for (int k = 0; k < 9; ++k)
        twin.m_bones[k]->Update(0.02f);
    EXPECT_TRUE(same(mesh, twin));
    // The figure stays finite as it falls.
    for (int i = 0; i < 200; ++i)
        mesh.Update(0.02f);
    for (int k = 0; k < 9; ++k)
        for (cPhysParticle* p : b[k]->m_particles)
            ASSERT_TRUE(std::isfinite(p->m_pos.y));
}

// A figure falling into the small room and lying there: its steps (particle rays, links, bone
// corrections) allocate nothing.
TEST(PhysMesh, StepsAllocateNothing)
{
    phystest::cScene scene("room 0 0 0 400 300 400\nno sky\nno light\nvis none\n");
    ASSERT_TRUE(scene.m_loaded);
    cPhysMesh mesh;
    mesh.Create();
    // Moved whole into the room: each shared particle once.
    std::vector<cPhysParticle*> moved;
    for (int k = 0; k < mesh.m_nBones; ++k)
        for (cPhysParticle* p : mesh.m_bones[k]->m_particles)
            if (std::find(moved.begin(), moved.end(), p) == moved.end())
            {
                p->SetPosition(VectorAdd(p->m_pos, cVector3(2.0f, 1.6f, 2.0f)));
                moved.push_back(p);
            }
    mesh.Update(0.02f);
    const tMemoryStatistics before = GetMemoryStatistics();
    for (int i = 0; i < 1000; ++i)
        mesh.Update(0.02f);
    const tMemoryStatistics after = GetMemoryStatistics();
    EXPECT_EQ(after.m_smalloc, before.m_smalloc);
    EXPECT_EQ(after.m_snew, before.m_snew);
    // It came down onto the floor and stays in the room.
    for (cPhysParticle* p : moved)
    {
        EXPECT_GT(p->m_pos.y, -0.02f);
        EXPECT_LT(p->m_pos.y, 1.0f);
    }
}
