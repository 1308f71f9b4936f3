// The physics world without a level: tables and slots, manager ids, the facade, the object
// lists, the step arithmetic and its order, activation, movement commands and user speeds.
#include "physics/PhysManager.h"

#include "foundation/debug/Memory.h"
#include "physics/Joint.h"
#include "physics/PhysConfig.h"
#include "physics/PhysList.h"
#include "physics/PhysMover.h"
#include "physics/PhysObj.h"
#include "physics/PhysParalelipiped.h"
#include "physics/PhysicsObject.h"
#include "world/bsp/BspTree.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
class PhysManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(WorldInit(400), 1);
        m_savedWorld = g_world;
        g_world = nullptr;
    }
    void TearDown() override { g_world = m_savedWorld; }
    cBspTree* m_savedWorld = nullptr;
};

void ExpectVec(const cVector3& v, float x, float y, float z, float tol = 1e-4f)
{
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

cPhysicsObject* Box(float half = 0.25f)
{
    static constexpr const char* kTraceName = "test";
    cPhysicsObject* o = SNEW cPhysicsObject(10.0f, half, half, half, 0);
    return o;
}

// A player character as the characters make it: a mover of mass 10 with a box shape.
cPhysicsObject* Player(const cVector3& pos)
{
    static constexpr const char* kTraceName = "test";
    cPhysicsObject* o = SNEW cPhysicsObject(10.0f, 0);
    o->SetDimensions1(0.3f, 0.9f, 0.3f);
    o->MakePlayer(1);
    o->SetPosition(pos);
    return o;
}

// Every call of a step, in order, with the step number.
std::vector<std::string> g_calls;

class cRecordingConstraint : public cConstraint
{
public:
    explicit cRecordingConstraint(const char* name) : m_name(name) {}
    void ComputeConstraint() override { g_calls.push_back(m_name + " compute"); }
    void ApplyConstraint() override { g_calls.push_back(m_name + " apply"); }
    std::string m_name;
};

class cRecordingSoftHuman : public cPhysicsObject
{
public:
    cRecordingSoftHuman() { m_kind = 9; }
    void Update(float dt) override { g_calls.push_back("ragdoll update " + std::to_string(dt)); }
    int TestStop() override
    {
        g_calls.push_back("ragdoll test stop");
        return 0;
    }
};

class cRecordingBox : public cPhysicsObject
{
public:
    cRecordingBox() : cPhysicsObject(10.0f, 0.25f, 0.25f, 0.25f, 0) {}
    void ComputeForcesAndTorques() override
    {
        g_calls.push_back("forces");
        cPhysicsObject::ComputeForcesAndTorques();
    }
    void Integrate(float dt) override
    {
        g_calls.push_back("integrate");
        cPhysicsObject::Integrate(dt);
    }
    void Start() override
    {
        g_calls.push_back("start");
        cPhysicsObject::Start();
    }
    void SetState() override
    {
        g_calls.push_back("set state");
        cPhysicsObject::SetState();
    }
};
} // namespace

TEST_F(PhysManagerTest, SlotsAndCounts)
{
    cPhysManager world(4, 2);
    cPhysicsObject* a = Box();
    cPhysicsObject* b = Box();
    cPhysicsObject* c = Box();
    world.AddObject(a, 1);
    world.AddObject(b, 1);
    world.AddObject(c, 1);
    EXPECT_EQ(a->m_body->m_index, 0);
    EXPECT_EQ(c->m_body->m_index, 2);
    EXPECT_EQ(a->m_colFlags, 0x55);
    EXPECT_EQ(a->m_physManager, &world);
    EXPECT_EQ(a->m_body->m_managerId, world.m_id);
    EXPECT_EQ(a->IsInActiveList(), 1);
    ASSERT_NE(world.m_geomObjects[0], nullptr);
    EXPECT_EQ(world.m_geomObjects[0]->m_kind, 4);
    // Removing slot 1: the next object takes it and the bound stays; removing slot 2 lowers it.
    world.RemoveObject(b, 1, 1);
    EXPECT_EQ(world.m_nObjectSlots, 3);
    cPhysicsObject* d = Box();
    world.AddObject(d, 1);
    EXPECT_EQ(d->m_body->m_index, 1);
    world.RemoveObject(c, 0, 1);
    EXPECT_EQ(world.m_nObjectSlots, 2);
    EXPECT_EQ(c->m_physManager, nullptr);
    EXPECT_EQ(c->m_body->m_index, 2) << "the body keeps its slot";
    // (object, 0, 0) leaves the shape alive but no longer the manager's.
    cPhysicsObject* e = Box();
    world.AddObject(e, 1);
    tGeomObject* shape = world.m_geomObjects[e->m_body->m_index];
    world.RemoveObject(e, 0, 0);
    EXPECT_EQ(world.m_geomObjects[2], nullptr);
    EXPECT_EQ(e->m_hasGeomObject, 1);
    static constexpr const char* kTraceName = "test";
    SDELETE(static_cast<tBox*>(shape->m_shape));
    SDELETE(shape);
    // The fifth object of a world of four is refused with the message box and a log line.
    world.AddObject(c, 1);
    world.AddObject(e, 1);
    EXPECT_EQ(world.m_nObjects, 4);
    cPhysicsObject* f = Box();
    world.AddObject(f, 1);
    EXPECT_EQ(f->m_physManager, nullptr);
    EXPECT_EQ(world.m_nObjects, 4);
    SDELETE(f);
}

TEST_F(PhysManagerTest, MoversAndShapes)
{
    cPhysManager world(8, 0);
    static constexpr const char* kTraceName = "test";
    // A mover without dimensions is not added (logged); with them it goes through AddObject3.
    cPhysicsObject* mover = SNEW cPhysicsObject(0.0f, 0);
    world.AddObject(mover, 1);
    EXPECT_EQ(mover->m_physManager, nullptr);
    struct
    {
        cVector3 d;
        int kind;
    } cases[] = {{{0.3f, 0.9f, 0.3f}, 4}, {{0.5f, 0, 0}, 6}, {{0.5f, 1, 0}, 5}};
    for (const auto& c : cases)
    {
        cPhysicsObject* m = SNEW cPhysicsObject(10.0f, 0);
        m->SetDimensions(c.d);
        EXPECT_EQ(m->m_geomType, c.kind);
        world.AddObject(m, 1);
        ASSERT_EQ(m->m_physManager, &world);
        EXPECT_EQ(m->m_colFlags, 0x15);
        EXPECT_EQ(world.m_geomObjects[m->m_body->m_index]->m_kind, c.kind);
    }
    SDELETE(mover);
    // AddObject2 on a mover: a unit shape of the kind.
    cPhysicsObject* unit = SNEW cPhysicsObject(2, 0);
    world.AddObject2(unit, 5);
    ASSERT_EQ(unit->m_physManager, &world);
    const tCylinder* cyl =
        static_cast<const tCylinder*>(world.m_geomObjects[unit->m_body->m_index]->m_shape);
    EXPECT_EQ(cyl->m_radius, 1.0f);
    EXPECT_EQ(cyl->m_halfHeight, 2.0f);
    ExpectVec(unit->m_dimensions, 1, 2, 0, 0.0f);
    // Zero dimensions only show the message box.
    unit->SetDimensions(g_vectorZero);
    ExpectVec(unit->m_dimensions, 1, 2, 0, 0.0f);
}

TEST_F(PhysManagerTest, ManagerIdsNeverCollide)
{
    cPhysManager* first = new cPhysManager(2, 0);
    cPhysManager* second = new cPhysManager(2, 0);
    EXPECT_EQ(first->m_id, 0);
    EXPECT_EQ(second->m_id, 1);
    delete first;
    cPhysManager* third = new cPhysManager(2, 0);
    EXPECT_NE(third->m_id, second->m_id) << "a live manager's id is not handed out again";
    delete second;
    delete third;
    cPhysManager fresh(2, 0);
    EXPECT_EQ(fresh.m_id, 0) << "with none alive the count starts again";
    fresh.Clean();
    EXPECT_EQ(fresh.m_id, 0);
}

TEST_F(PhysManagerTest, JointsBySlot)
{
    cPhysManager world(4, 2), other(4, 2);
    static constexpr const char* kTraceName = "test";
    cJoint* a = SNEW cJoint(0);
    cJoint* b = SNEW cJoint(5);
    cJoint* c = SNEW cJoint(2);
    EXPECT_EQ(world.AddJoint(a), 1);
    EXPECT_EQ(world.AddJoint(b), 1);
    EXPECT_EQ(world.AddJoint(c), 0) << "full";
    EXPECT_EQ(b->m_index, 1);
    EXPECT_EQ(b->GetPhysManager(), &world);
    other.RemoveJoint(a, 0);
    EXPECT_EQ(a->GetPhysManager(), &world) << "another manager's joint is left alone";
    world.RemoveJoint(a, 0);
    EXPECT_EQ(a->GetPhysManager(), nullptr);
    EXPECT_EQ(a->m_index, -1);
    EXPECT_EQ(world.m_nJoints, 1);
    SDELETE(a);
    SDELETE(c);
    EXPECT_THROW(cJoint bad(9), cBackTraceException);
}

TEST_F(PhysManagerTest, FacadeScalingAndPriorities)
{
    cPhysManager world(8, 0);
    cPhysicsObject* box = Box();
    world.AddObject(box, 1);
    box->SetMass(80.0f);
    EXPECT_FLOAT_EQ(1.0f / box->m_body->m_invMass, 8.0f);
    box->AddImpulse(cVector3(0, 0, 80), g_vectorZero);
    ExpectVec(box->m_body->m_linVel, 0, 0, 1);
    // A facade force F on a facade mass m gives the acceleration F / m.
    box->m_body->m_linVel = g_vectorZero;
    box->ModifyPermForce(box->m_body->m_gravityForceId, g_vectorZero);
    box->AddInstForce1(cVector3(40, 0, 0));
    box->ComputeForcesAndTorques();
    box->Integrate(0.02f);
    EXPECT_NEAR(box->m_body->m_linVel.x, 40.0f / 80.0f * 0.02f, 1e-5f);
    EXPECT_EQ(box->GetForce(4).x, 0.0f);
    // Priorities equal kinds; all objects gone, the next one still gets its kind.
    for (int kind = 0; kind <= 6; ++kind)
    {
        cPhysicsObject o(kind, 0);
        EXPECT_EQ(o.GetColisionSolvePriority1(), kind);
    }
    EXPECT_EQ(box->TestStop(), box->m_body->TestStop());
    box->DontSolveAllColisions();
    EXPECT_EQ(box->TestStop(), 1);
    // A record with a negative depth or a short normal resolves nothing.
    tColisionInfo rec{};
    rec.m_normal.Set(0.1f, 0, 0);
    rec.m_depth = 0.5f;
    ExpectVec(box->SolveColisions(nullptr, &rec, g_vectorZero), 0, 0, 0, 0.0f);
    rec.m_normal.Set(0, 1, 0);
    rec.m_depth = -0.01f;
    ExpectVec(box->SolveColisions(nullptr, &rec, g_vectorZero), 0, 0, 0, 0.0f);
}

TEST_F(PhysManagerTest, FacadePositionOrientationFlyNoClip)
{
    cPhysicsObject box(4, 0);
    box.SetPosition(cVector3(1, 2, 3));
    ExpectVec(box.m_body->m_state->m_pos, 1, 2, 3, 0.0f);
    ExpectVec(box.m_body->m_prevState->m_pos, 1, 2, 3, 0.0f);
    box.SetPosition(cVector3(4, 5, 6));
    ExpectVec(box.m_body->m_state->m_pos, 1, 2, 3, 0.0f);
    box.SetOrientation(cVector3(0, 0.5f, 0));
    EXPECT_NE(box.m_body->m_orientation.m[0][0], 1.0f);
    cPhysicsObject mover(2, 0), cylinder(5, 0);
    mover.SetOrientation(cVector3(0, 0.5f, 0));
    cylinder.SetOrientation(cVector3(0.3f, 0.5f, 0));
    EXPECT_EQ(mover.m_body->m_orientation.m[0][0], 1.0f);
    EXPECT_EQ(cylinder.m_body->m_orientation.m[0][0], 1.0f);
    // NoClip: nothing on a box; a mover stops testing, ignores everything and floats.
    box.NoClip(1);
    EXPECT_EQ(box.m_testColisions, -8);
    mover.NoClip(1);
    EXPECT_EQ(mover.m_testColisions, -8);
    EXPECT_EQ(mover.m_ignoreColisions, 7);
    EXPECT_EQ(mover.m_fly, 1);
    const cPhysObj* b = mover.m_body;
    ExpectVec(b->m_permForces[b->m_moverForceId].m_force, 0,
              -b->m_permForces[b->m_gravityForceId].m_force.y, 0);
    mover.NoClip(0);
    EXPECT_EQ(mover.m_testColisions, 7);
    EXPECT_EQ(mover.m_ignoreColisions, -8);
    ExpectVec(b->m_permForces[b->m_moverForceId].m_force, 0, 0, 0, 0.0f);
}

TEST_F(PhysManagerTest, WallAndBoxResolveByPriority)
{
    cPhysicsObject wall(0, 0);
    cPhysicsObject box(4, 0);
    box.m_body->m_pos.Set(0, 0.45f, 0);
    box.m_body->m_linVel.Set(0, -1, 0);
    // Called on the box: the normal is negated and the wall resolves (the box is moved out).
    tColisionInfo rec{};
    rec.m_normal.Set(0, -1, 0); // from the box into the wall
    rec.m_depth = 0.05f;
    rec.m_point.Set(0, 0, 0);
    box.SolveColisions(&wall, &rec, g_vectorZero);
    EXPECT_NEAR(box.m_body->m_pos.y, 0.5f, 1e-5f);
    EXPECT_EQ(wall.m_body->m_pos.y, 0.0f);
    EXPECT_GE(box.m_body->m_linVel.y, -1e-5f);
}

TEST_F(PhysManagerTest, ObjectLists)
{
    cPhysManager world(400, 0), other(400, 0);
    cPhysList large(64, 1), small(64, 0), unbound(64, 1);
    large.SetPhysManager(&world);
    small.SetPhysManager(&world);
    std::vector<cPhysicsObject*> objects;
    for (int i = 0; i < 301; ++i)
    {
        objects.push_back(Box());
        world.AddObject(objects.back(), 0);
    }
    // The same object twice is one member.
    large.AddObject2List(objects[3]);
    large.AddObject2List(objects[3]);
    EXPECT_EQ(large.NObjectsInList(), 1);
    // 3, 7, 5, then 3 removed: 5 moves into place 0.
    large.AddObject2List(objects[7]);
    large.AddObject2List(objects[5]);
    large.RemoveObjectFromList(objects[3]);
    EXPECT_EQ(large.ObjectIndex(0), 5);
    EXPECT_EQ(large.ObjectIndex(1), 7);
    // Index 200 grows a large list of 64 to 256; a question about 300 does not grow it.
    large.AddObject2List(objects[200]);
    EXPECT_EQ(large.m_impl->m_capacity, 256);
    EXPECT_EQ(large.IsInList(objects[300]), 0);
    EXPECT_EQ(large.m_impl->m_capacity, 256);
    // A small list of 64 holding 64 grows to 192 on the next add.
    for (int i = 0; i < 65; ++i)
        small.AddObject2List(objects[i]);
    EXPECT_EQ(small.m_impl->m_capacity, 192);
    EXPECT_EQ(small.NObjectsInList(), 65);
    // After ResetList the former members are out and are accepted again.
    large.ResetList();
    EXPECT_EQ(large.IsInList(objects[5]), 0);
    large.AddObject2List(objects[5]);
    EXPECT_EQ(large.IsInList(objects[5]), 1);
    // A list bound to no manager, or to another, ignores every object; null is no member.
    unbound.AddObject2List(objects[1]);
    EXPECT_EQ(unbound.NObjectsInList(), 0);
    cPhysList foreign(64, 1);
    foreign.SetPhysManager(&other);
    foreign.AddObject2List(objects[1]);
    EXPECT_EQ(foreign.IsInList(objects[1]), 0);
    EXPECT_EQ(large.IsInList(nullptr), 0);
    // The property of the active list: the player flag.
    cPhysLargeList* active = static_cast<cPhysLargeList*>(world.m_activeObjects->m_impl);
    EXPECT_EQ(active->m_propertyKind, 6);
    active->SetTestProperty(objects[2]);
    EXPECT_EQ(active->HasProperty(2), 0);
    objects[2]->m_body->m_isPlayer = 1;
    EXPECT_EQ(active->HasProperty(2), 1);
}

TEST_F(PhysManagerTest, StepArithmetic)
{
    cPhysManager world(4, 0);
    EXPECT_EQ(world.Update(0.019f), 0);
    EXPECT_FLOAT_EQ(world.m_accumTime, 0.019f);
    EXPECT_EQ(world.Update(0.001f), 1);
    EXPECT_EQ(world.m_stepsRun, 1u);
    EXPECT_NEAR(world.m_accumTime, 0.0f, 1e-6f);
    // 0.05 with 0.005 carried: two steps.
    world.m_accumTime = 0.005f;
    world.Update(0.05f);
    EXPECT_EQ(world.m_stepsRun, 3u);
    EXPECT_NEAR(world.m_accumTime, 0.015f, 1e-5f);
    // Bad frame times run nothing and keep the carried time.
    const float carried = world.m_accumTime;
    for (float bad : {-0.5f, std::nanf(""), INFINITY, -INFINITY})
    {
        EXPECT_EQ(world.Update(bad), 0);
        EXPECT_EQ(world.m_accumTime, carried);
        EXPECT_EQ(world.m_stepsRun, 3u);
    }
    // A 5 s frame runs the whole steps of it; a 30 s frame runs 500 and drops the rest.
    world.m_accumTime = 0.0f;
    world.Update(5.0f);
    EXPECT_NEAR(double(world.m_stepsRun - 3), 250.0, 1.0);
    EXPECT_EQ(world.m_droppedSteps, 0u);
    const uint32_t before = world.m_stepsRun;
    world.m_accumTime = 0.0f;
    world.Update(30.0f);
    EXPECT_EQ(world.m_stepsRun - before, 500u);
    EXPECT_NEAR(double(world.m_droppedSteps), 1000.0, 1.0);
    EXPECT_LT(world.m_accumTime, 0.02f);
}

// The order of one step read from a recording constraint, soft human and box.
TEST_F(PhysManagerTest, StepOrder)
{
    cPhysManager world(8, 4);
    static constexpr const char* kTraceName = "test";
    cRecordingBox* box = SNEW cRecordingBox;
    world.AddObject(box, 1);
    cRecordingSoftHuman* ragdoll = SNEW cRecordingSoftHuman;
    world.AddSoftHuman(ragdoll);
    cJoint* first = SNEW cJoint(0);
    cJoint* second = SNEW cJoint(2);
    SDELETE(first->m_pConstraint);
    SDELETE(second->m_pConstraint);
    first->m_pConstraint = SNEW cRecordingConstraint("joint 0");
    second->m_pConstraint = SNEW cRecordingConstraint("joint 1");
    world.AddJoint(first);
    world.AddJoint(second);
    box->ActivateObject();
    box->ForceActivateObject();
    g_calls.clear();
    ASSERT_EQ(world.Update(0.02f), 1);
    const std::vector<std::string> expected = {
        "ragdoll update 0.010000", "ragdoll update 0.010000", "start",     "forces",
        "joint 0 compute",         "joint 1 compute",         "integrate", "joint 0 apply",
        "joint 1 apply",           "ragdoll test stop",       "set state",
    };
    EXPECT_EQ(g_calls, expected);
}

TEST_F(PhysManagerTest, SleepGroupsAndWakeUps)
{
    cPhysManager world(8, 0);
    cPhysicsObject* a = Box();
    cPhysicsObject* b = Box();
    world.AddObject(a, 1);
    world.AddObject(b, 1);
    // Two boxes resting on each other on the ground: both stopped in the same step, each saving
    // the other.
    for (cPhysicsObject* o : {a, b})
    {
        o->m_body->m_levelFromGround = 0;
        const cVector3 pts[3] = {{1, 0, 1}, {-1, 0, 1}, {0, 0, -1}};
        for (const cVector3& p : pts)
            o->m_body->AddColisionPoint(&p);
    }
    const cVector3 up = g_axisY, down = g_axisNegY;
    a->m_body->AddContact(b->m_body, &down, &g_vectorZero, 0.0f, g_vectorZero);
    b->m_body->AddContact(a->m_body, &up, &g_vectorZero, 0.0f, g_vectorZero);
    ASSERT_EQ(a->TestStop(), 1);
    world.DeactivateObjects();
    EXPECT_EQ(a->m_body->m_active, 0);
    EXPECT_EQ(b->m_body->m_active, 0);
    EXPECT_EQ(a->m_body->IsInBodyContact(b->m_body), 1);
    EXPECT_EQ(b->m_body->IsInBodyContact(a->m_body), 1);
    EXPECT_EQ(world.m_activeObjects->NObjectsInList(), 0);
    // Waking one wakes the other in the same wake-up pass (it joins the force list behind).
    EXPECT_EQ(world.AddObject2Activate(a), 1);
    world.ActivateObjects();
    EXPECT_EQ(a->m_body->m_active, 1);
    EXPECT_EQ(b->m_body->m_active, 1);
    EXPECT_EQ(b->IsInActiveList(), 1);
    EXPECT_EQ(world.m_objectsToForceActivate->NObjectsInList(), 0);
    EXPECT_EQ(world.AddObject2Activate(a), 1) << "an active object queues nothing";
    EXPECT_EQ(world.m_objectsToActivate->NObjectsInList(), 0);
    // A resting box touching a moving ball stays awake with it.
    static constexpr const char* kTraceName = "test";
    cPhysicsObject* ball = SNEW cPhysicsObject(10.0f, 0.3f, 0);
    world.AddObject(ball, 1);
    ball->m_body->m_linVel.Set(3, 0, 0);
    a->m_body->m_nContacts = 0;
    a->m_body->AddContact(ball->m_body, &up, &g_vectorZero, 0.0f, g_vectorZero);
    a->m_body->m_linVel = g_vectorZero;
    world.DeactivateObjects();
    EXPECT_EQ(a->m_body->m_active, 1);
    EXPECT_TRUE(world.m_objectsToActivate->IsInList(ball) || ball->IsInActiveList());
    // A queued object is stopped even when it moves, unless force-activated.
    b->m_body->m_linVel.Set(5, 0, 0);
    b->m_body->m_nContacts = 0;
    b->DeactivateObject(0);
    world.DeactivateObjects();
    EXPECT_EQ(b->m_body->m_active, 0);
    b->ForceActivateObject();
    world.ActivateObjects();
    b->DeactivateObject(0);
    b->ForceActivateObject();
    world.DeactivateObjects();
    EXPECT_EQ(b->m_body->m_active, 1);
}

TEST_F(PhysManagerTest, MovementCommands)
{
    cPhysManager world(8, 0);
    cPhysicsObject* p = Player(cVector3(0, 1, 0));
    world.AddObject(p, 1);
    const cVector3 ahead(0, 0, 1), right(1, 0, 0);
    USER_WALK_FORWARD(p, &ahead);
    EXPECT_EQ(p->m_fForward, 1.0f);
    EXPECT_EQ(p->m_commandApplied, 0);
    EXPECT_TRUE(world.m_objectsToActivateByPlayer->IsInList(p));
    // Busy axis and a stop before the step change nothing.
    USER_STOP(p);
    USER_WALK_BACKWARD(p, &right);
    EXPECT_EQ(p->m_fBackward, 0.0f);
    ExpectVec(p->m_moveDir, 0, 0, 1, 0.0f);
    // Forward and strafe hold together.
    USER_WALK_STRAFE_LEFT(p, &ahead);
    EXPECT_EQ(p->m_fStrafeLeft, 1.0f);
    EXPECT_EQ(p->m_moveType, 2 | 8);
    // After a step: stop, then run.
    world.ApplyUserSpeeds();
    EXPECT_EQ(p->m_commandApplied, 1);
    USER_STOP(p);
    EXPECT_EQ(p->m_fForward, 0.0f);
    USER_RUN_FORWARD(p, &right);
    EXPECT_EQ(p->m_fRun, 1.0f);
    ExpectVec(p->m_moveDir, 1, 0, 0, 0.0f);
    // Crouch twice, stand up when standing.
    USER_CROUCH(p);
    EXPECT_FLOAT_EQ(p->m_fCrouch, 0.3f);
    p->m_fCrouch = 0.7f;
    USER_CROUCH(p);
    EXPECT_FLOAT_EQ(p->m_fCrouch, 0.7f);
    p->m_fCrouch = 1.0f;
    USER_STAND_UP(p);
    EXPECT_FLOAT_EQ(p->m_fCrouch, 1.0f);
    // Move types and the orientation of the travel direction.
    p->SetMoveType(6);
    EXPECT_EQ(p->GetMoveType(), 0);
    struct
    {
        cVector3 dir;
        float heading;
    } headings[] = {{{1, 0, 0}, 90}, {{-1, 0, 0}, 270}, {{0, 0, 1}, 0}, {{0, 0, -1}, 180}};
    for (const auto& h : headings)
    {
        p->m_curMoveDir = h.dir;
        EXPECT_NEAR(p->GetOrientation(), h.heading, 1e-3f);
    }
    // Paths: 33 points grow the capacity to 64 and a later 10 keep it.
    std::vector<cVector3> points(33, cVector3(5, 1, 5));
    USER_FORCE_STOP(p);
    USER_WALK_FORWARD_TO(p, points.data(), 33);
    EXPECT_EQ(p->m_pointsCapacity, 64);
    USER_FORCE_STOP(p);
    USER_WALK_FORWARD_TO(p, points.data(), 10);
    EXPECT_EQ(p->m_pointsCapacity, 64);
    USER_WALK_FORWARD_TO(p, points.data(), 0); // nothing
    // A one-point path on which the body stands: stopped at once.
    USER_FORCE_STOP(p);
    const cVector3 here = p->m_body->m_pos;
    USER_WALK_FORWARD_TO(p, &here, 1);
    EXPECT_EQ(p->m_nPoints, 0);
    EXPECT_EQ(p->m_movementDone, 1);
    // A strafe-left path faces at right angles to the point's direction.
    USER_FORCE_STOP(p);
    const cVector3 target(0, 1, 10);
    USER_WALK_STRAFE_LEFT_TO(p, &target, 1);
    ExpectVec(p->m_curMoveDir, 1, 0, 0);
    // Commands to no object are a logged no-op.
    USER_WALK_FORWARD(nullptr, &ahead);
    USER_STOP(nullptr);
}

// The heading of the travel direction keeps its last arc cosine: every answer, fresh or kept,
// must be the one the cut cosine gives, whatever direction came before, and the cut of x
// stays in the body as before.
TEST_F(PhysManagerTest, HeadingFollowsEveryChangeOfDirection)
{
    cPhysManager world(8, 0);
    cPhysicsObject* p = Player(cVector3(0, 1, 0));
    world.AddObject(p, 1);
    auto cut = [](float v)
    {
        const double q = 100000.0 * double(v);
        return float(double(int32_t(q)) / 100000.0);
    };
    auto expected = [&](const cVector3& d)
    {
        const float a = acosf(fmaxf(-1.0f, fminf(1.0f, cut(d.z))));
        return (cut(d.x) < 0.0f ? 6.2831855f - a : a) * 57.29578f;
    };
    const cVector3 dirs[] = {{0.6f, 0, 0.8f},  {0.6f, 0, 0.8f},       {-0.6f, 0, 0.8f},
                             {0.8f, 0, -0.6f}, {0.6f, 0, 0.8f},       {0.70710677f, 0, 0.70710677f},
                             {0, 0, 0},        {0.3f, 0, 0.9539392f}, {0.3f, 0, 0.95394f},
                             {-1e-6f, 0, -1},  {2.0f, 0, 3.0f}};
    for (int pass = 0; pass < 2; ++pass)
        for (const cVector3& d : dirs)
        {
            p->m_curMoveDir = d;
            const float want = expected(d);
            EXPECT_EQ(p->GetOrientation(), want) << d.x << " " << d.z;
            EXPECT_EQ(p->m_curMoveDir.x, cut(d.x));
            EXPECT_EQ(p->m_curMoveDir.z, d.z); // only x is cut in place
        }
}

// Each kind of stop takes its body, and only its body, off the list of bodies the player wakes,
// and a stop with the list empty leaves it empty.
TEST_F(PhysManagerTest, StopsLeaveTheListOfBodiesThePlayerWakes)
{
    struct
    {
        const char* name;
        bool stepped; // the walk command was applied by a step before the stop
        void (*stop)(cPhysicsObject*);
    } cases[] = {{"force stop before a step", false, USER_FORCE_STOP},
                 {"force stop after a step", true, USER_FORCE_STOP},
                 {"stop after a step", true, USER_STOP}};
    const cVector3 ahead(0, 0, 1);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        cPhysManager world(8, 0);
        cPhysicsObject* p = Player(cVector3(0, 1, 0));
        cPhysicsObject* q = Player(cVector3(3, 1, 0));
        world.AddObject(p, 1);
        world.AddObject(q, 1);
        USER_WALK_FORWARD(p, &ahead);
        USER_WALK_FORWARD(q, &ahead);
        if (c.stepped)
            world.ApplyUserSpeeds();
        ASSERT_TRUE(world.m_objectsToActivateByPlayer->IsInList(p));
        ASSERT_TRUE(world.m_objectsToActivateByPlayer->IsInList(q));
        c.stop(p);
        EXPECT_FALSE(world.m_objectsToActivateByPlayer->IsInList(p));
        EXPECT_TRUE(world.m_objectsToActivateByPlayer->IsInList(q));
        EXPECT_EQ(p->m_movementDone, 1);
        c.stop(q);
        EXPECT_EQ(world.m_objectsToActivateByPlayer->NObjectsInList(), 0);
        c.stop(q);
        c.stop(p);
        EXPECT_EQ(world.m_objectsToActivateByPlayer->NObjectsInList(), 0);
        EXPECT_EQ(q->m_movementDone, 1);
    }
}

TEST_F(PhysManagerTest, UserSpeeds)
{
    struct
    {
        const char* name;
        void (*command)(cPhysicsObject*);
        int steps;
        cVector3 added; // velocity added in the last step (gravity aside)
    } cases[] = {
        {"walk",
         [](cPhysicsObject* p)
         {
             const cVector3 d(0, 0, 1);
             USER_WALK_FORWARD(p, &d);
         },
         1,
         {0, 0, 3.0f}},
        {"run 1",
         [](cPhysicsObject* p)
         {
             const cVector3 d(0, 0, 1);
             USER_RUN_FORWARD(p, &d);
         },
         1,
         {0, 0, 3.2f}},
        {"run 15",
         [](cPhysicsObject* p)
         {
             const cVector3 d(0, 0, 1);
             USER_RUN_FORWARD(p, &d);
         },
         15,
         {0, 0, 6.0f}},
        {"crouch walk",
         [](cPhysicsObject* p)
         {
             const cVector3 d(0, 0, 1);
             USER_CROUCH(p);
             USER_WALK_FORWARD(p, &d);
         },
         1,
         {0, 0, 0.9f}},
        {"strafe left",
         [](cPhysicsObject* p)
         {
             const cVector3 d(0, 0, 1);
             USER_WALK_STRAFE_LEFT(p, &d);
         },
         1,
         {-1.5f, 0, 0}},
        {"jump",
         [](cPhysicsObject* p)
         {
             const cVector3 d(0, 0, 1);
             USER_JUMP(p, &d);
         },
         1,
         {0, 4.6f, 0}},
    };
    for (const auto& c : cases)
    {
        cPhysManager world(4, 0);
        cPhysicsObject* p = Player(cVector3(0, 1, 0));
        world.AddObject(p, 1);
        p->m_body->m_levelFromGround = 0; // on the ground
        c.command(p);
        cVector3 before = p->m_body->m_linVel;
        for (int s = 0; s < c.steps; ++s)
        {
            world.ActivateUserObjects();
            before = p->m_body->m_linVel;
            world.ApplyUserSpeeds();
        }
        const cVector3 added = VectorSubtract(p->m_body->m_linVel, before);
        ExpectVec(added, c.added.x, c.added.y, c.added.z, 1e-4f);
        EXPECT_EQ(p->m_commandApplied, 1) << c.name;
    }
    // In the air a walk adds 0.03 per step; a jump waits.
    cPhysManager world(4, 0);
    cPhysicsObject* p = Player(cVector3(0, 5, 0));
    world.AddObject(p, 1);
    p->m_body->m_levelFromGround = 1000;
    const cVector3 d(0, 0, 1);
    USER_WALK_FORWARD(p, &d);
    USER_JUMP(p, &d);
    world.ActivateUserObjects();
    world.ApplyUserSpeeds();
    ExpectVec(p->m_body->m_linVel, 0, 0, 0.03f, 1e-5f);
    EXPECT_EQ(p->m_fJump, 1.0f);
    // Along a floor tilted 10 degrees the motion follows the floor.
    cPhysicsObject* q = Player(cVector3(0, 1, 0));
    world.AddObject(q, 1);
    const float a = 10.0f * 3.14159265f / 180.0f;
    const cVector3 n(0, std::cos(a), -std::sin(a));
    q->m_body->AddContact(nullptr, &n, &g_vectorZero, 0.0f, g_vectorZero);
    cVector3 dir(0, 0, 3);
    world.AdjustMoveDir(q, &dir);
    EXPECT_NEAR(DotProduct(dir, n), 0.0f, 1e-5f);
    EXPECT_GT(dir.y, 0.0f);
}

TEST_F(PhysManagerTest, DamageOfSmallObjects)
{
    cPhysManager world(8, 0);
    static constexpr const char* kTraceName = "test";
    cPhysicsObject* item = SNEW cPhysicsObject(5.0f, 0.05f, 0.05f, 0.05f, 0);
    cPhysicsObject* p = Player(cVector3(0, 1, 0));
    world.AddObject(item, 1);
    world.AddObject(p, 1);
    EXPECT_LT(item->m_volume, 0.002f);
    tPhysManagerColisionData record{};
    record.m_slotA = item->m_body->m_index;
    record.m_slotB = p->m_body->m_index;
    record.m_contact.m_normal.Set(1, 0, 0);
    record.m_contact.m_depth = 0.1f;
    item->TakeDamage();
    p->TakeDamage();
    world.TestIfTakeDamage(item, p, nullptr, &record);
    EXPECT_EQ(item->m_body->m_takesDamage, 0);
    EXPECT_EQ(p->m_body->m_takesDamage, 0);
    EXPECT_EQ(record.m_contact.m_depth, 0.1f);
    item->m_body->m_jointed = 1; // carried
    world.TestIfTakeDamage(item, p, nullptr, &record);
    EXPECT_EQ(record.m_contact.m_depth, 0.0f);
    ExpectVec(record.m_contact.m_normal, 0, 0, 0, 0.0f);
    // Two ordinary objects take damage.
    cPhysicsObject* crate = Box();
    world.AddObject(crate, 1);
    crate->TakeDamage();
    p->TakeDamage();
    world.TestIfTakeDamage(crate, p, nullptr, &record);
    EXPECT_EQ(crate->m_body->m_takesDamage, 1);
}
