// The physics links on a real physics world without a level: the pendulum's period and rope
// against the closed form, the spring's damped swing, the links that find no bodies or no
// entities, the three links without a joint, and a save and load that keeps the joint.
#include "objects/level/PhysLink.h"

#include "entity/ObjManager.h"
#include "entity/SaveLoad.h"
#include "foundation/debug/Memory.h"
#include "physics/Joint.h"
#include "physics/PhysConfig.h"
#include "physics/PhysManager.h"
#include "physics/PhysObj.h"
#include "physics/PhysicsObject.h"
#include "physics/Spring.h"
#include "platform/MsgBox.h"
#include "support/EntityRegistration.h"
#include "world/bsp/BspTree.h"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>

namespace
{
constexpr double kPi = 3.14159265358979323846;

// A level entity with a box body ("test_box"), as the movables will be.
class cTestBox : public cObjEntity
{
public:
    cTestBox()
    {
        m_physModel = SNEW cPhysicsObject(2.0f, 0.2f, 0.2f, 0.2f, 0);
        m_physModel->m_entity = this;
    }
    cEntityReplicator* GetReplicator() override { return &s_replicator; }
    static cEntityReplicator s_replicator;
};
cEntityReplicator cTestBox::s_replicator = {
    "cTestBox", sizeof(cTestBox), "test_box", -1, nullptr, nullptr, 2, 0, "a box", ""};

template <class T> cObjEntity* Create()
{
    return SNEW T;
}

void RegisterLinkClasses()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    struct
    {
        cEntityReplicator* r;
        cEntityReplicator* parent;
        tEntityFactory f;
    } classes[] = {
        {&cObjPhysLink::s_replicator, &cObjEntity::s_replicator, CreatecObjPhysLink},
        {&cObjPhysLinkSpring::s_replicator, &cObjPhysLink::s_replicator, CreatecObjPhysLinkSpring},
        {&cObjPhysLinkBallAndSocket::s_replicator, &cObjPhysLink::s_replicator,
         CreatecObjPhysLinkBallAndSocket},
        {&cObjPhysLinkPendulum::s_replicator, &cObjPhysLink::s_replicator,
         CreatecObjPhysLinkPendulum},
        {&cObjPhysLinkHinge::s_replicator, &cObjPhysLink::s_replicator, CreatecObjPhysLinkHinge},
        {&cObjPhysLinkUniversal::s_replicator, &cObjPhysLink::s_replicator,
         CreatecObjPhysLinkUniversal},
        {&cObjPhysLinkPrismatic::s_replicator, &cObjPhysLink::s_replicator,
         CreatecObjPhysLinkPrismatic},
        {&cTestBox::s_replicator, &cObjEntity::s_replicator, Create<cTestBox>},
    };
    for (const auto& c : classes)
        zrtest::RegisterTestEntityClass(c.r, c.parent, c.f);
}

double Dist(const cVector3& a, const cVector3& b)
{
    const double x = double(a.x) - b.x, y = double(a.y) - b.y, z = double(a.z) - b.z;
    return std::sqrt(x * x + y * y + z * z);
}

// Zero crossings of a swing, for its period.
struct tCrossings
{
    double m_last = 0, m_lastT = 0;
    bool m_has = false;
    std::vector<double> m_times;
    void Add(double t, double v)
    {
        if (m_has && ((m_last < 0) != (v < 0)))
            m_times.push_back(m_lastT + (t - m_lastT) * (-m_last / (v - m_last)));
        m_last = v;
        m_lastT = t;
        m_has = true;
    }
    double Period() const
    {
        return 2.0 * (m_times.back() - m_times.front()) / double(m_times.size() - 1);
    }
};

class PhysLink : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterLinkClasses();
        ASSERT_EQ(WorldInit(400), 1);
        m_savedWorld = g_world;
        g_world = nullptr;
        m_gravity = g_gravity;
        m_manager.m_physWorld = &m_world;
    }
    void TearDown() override
    {
        m_manager.DeleteAllObjects();
        g_world = m_savedWorld;
        g_gravity = m_gravity;
        SetMessageBoxPolicy(MSGBOX_POLICY_DEFAULT, -1);
    }
    // An entity of the class at a place, with a target name, in the manager and the world.
    cObjEntity* Add(const char* scriptName, const cVector3& pos, const char* name = nullptr)
    {
        cObjEntity* entity = m_manager.CreateEntity(scriptName, 0);
        EXPECT_NE(entity, nullptr);
        if (name)
            entity->ParseKey("target_name", name);
        entity->m_pos = pos;
        if (entity->m_physModel)
            entity->m_physModel->SetPosition(pos);
        EXPECT_GE(m_manager.AddEntity(entity), 0);
        return entity;
    }
    cObjPhysLink* Link(const char* scriptName, const char* o1, const char* o2)
    {
        cObjPhysLink* link = static_cast<cObjPhysLink*>(Add(scriptName, cVector3(0, 0, 0)));
        if (o1)
            link->ParseKey("Object 1", o1);
        if (o2)
            link->ParseKey("object 2", o2);
        return link;
    }
    void LinkAll()
    {
        for (int i = 0; i < m_manager.m_nEntities; ++i)
            if (cObjEntity* e = m_manager.GetEntity(i))
                e->Spawn();
        for (int i = 0; i < m_manager.m_nEntities; ++i)
            if (cObjEntity* e = m_manager.GetEntity(i))
                e->LinkWithPhysics(&m_world);
    }

    cPhysManager m_world{64, 64};
    cObjManager m_manager;
    cBspTree* m_savedWorld = nullptr;
    float m_gravity = 0.0f;
};
} // namespace

// A box hung from a body-less point by a pendulum link swings with the closed-form period and
// keeps its rope; the body stops testing the level.
TEST_F(PhysLink, PendulumSwingsWithItsClosedFormPeriod)
{
    g_gravity = -9.81f;
    const double L = 1.0, theta0 = 10.0 * kPi / 180.0;
    cObjEntity* box =
        Add("test_box",
            cVector3(float(L * std::sin(theta0)), float(3.0 - L * std::cos(theta0)), 0.0f), "bob");
    Add("test_box", cVector3(9, 9, 9), "other"); // a body the pivot must not be
    cObjEntity* pivot = Add("phys_link_pendulum", cVector3(0, 3, 0), "hook");
    cObjPhysLink* link = Link("phys_link_pendulum", "hook", "bob");
    LinkAll();
    ASSERT_NE(link->m_joint, nullptr);
    EXPECT_EQ(link->m_joint->m_type, 2);
    EXPECT_EQ(link->m_joint->GetPhysManager(), &m_world);
    const cPendulum* p = static_cast<const cPendulum*>(link->m_joint->m_pConstraint);
    EXPECT_EQ(p->body[0], box->m_physModel);
    EXPECT_EQ(p->body[1], nullptr);
    EXPECT_NEAR(p->m_length, 1.0f, 1e-5f);
    EXPECT_EQ(box->m_physModel->m_testColisions & 1, 0);
    (void)pivot;
    tCrossings c;
    for (int i = 0; i < 1000; ++i)
    {
        m_world.Update(0.02f);
        const cPhysObj* b = box->m_physModel->m_body;
        c.Add(0.02 * (i + 1), b->m_pos.x);
        ASSERT_NEAR(Dist(b->m_pos, cVector3(0, 3, 0)), L, 1e-3) << i;
    }
    ASSERT_GE(c.m_times.size(), 5u);
    const double expected = 2.0 * kPi * std::sqrt(L / 9.81) * (1.0 + theta0 * theta0 / 16.0);
    EXPECT_NEAR(c.Period(), expected, 0.03 * expected);
}

// A spring from a body-less point: the box swings about its rest point with the period of
// sqrt(m / k), and the damping takes amplitude away.
TEST_F(PhysLink, SpringSwingsAndDampsAboutItsRest)
{
    g_gravity = 0.0f;
    const float k = 40.0f, m = 3.0f;
    cObjEntity* box = Add("test_box", cVector3(5.0f, 1, 0), "crate");
    box->m_physModel->SetMass(m);
    Add("phys_link_hinge", cVector3(0, 1, 0), "lamp"); // an entity without a body
    cObjPhysLink* link = Link("phys_link_spring", "crate", "lamp");
    link->ParseKey("elasticity", "40");
    link->ParseKey("DAMPING", "3");
    LinkAll();
    const cSpring* s = static_cast<const cSpring*>(link->m_joint->m_pConstraint);
    EXPECT_FLOAT_EQ(s->m_ks, 40.0f);
    EXPECT_FLOAT_EQ(s->m_kd, 3.0f);
    EXPECT_EQ(s->body[1], nullptr);
    EXPECT_FLOAT_EQ(s->m_anchor2.x, 0.0f);
    EXPECT_FLOAT_EQ(s->m_restLength, 5.0f);
    box->m_physModel->SetPosition(cVector3(5.1f, 1, 0));
    tCrossings c;
    double firstPeak = 0, lastPeak = 0;
    for (int i = 0; i < 1000; ++i)
    {
        m_world.Update(0.02f);
        const double x = box->m_physModel->m_body->m_pos.x - 5.0;
        if (i < 400) // later the swing is all but gone and its crossings are noise
            c.Add(0.02 * (i + 1), x);
        if (i < 100)
            firstPeak = std::max(firstPeak, std::fabs(x));
        if (i >= 900)
            lastPeak = std::max(lastPeak, std::fabs(x));
    }
    ASSERT_GE(c.m_times.size(), 5u);
    // The damped period: 2 pi / sqrt(k / m - (kd / 2m)^2).
    const double gamma = 3.0 / (2.0 * m);
    const double expected = 2.0 * kPi / std::sqrt(double(k) / m - gamma * gamma);
    EXPECT_NEAR(c.Period(), expected, 0.05 * expected);
    EXPECT_LT(lastPeak, 0.1 * firstPeak);
}

// Names that find nothing, two bodies on a pendulum, and the links without a joint.
TEST_F(PhysLink, LinksWithoutBodiesOrWithoutJoints)
{
    Add("test_box", cVector3(0, 0, 0), "a");
    Add("test_box", cVector3(2, 0, 0), "b");
    cObjPhysLink* unnamed = Link("phys_link_spring", nullptr, nullptr);
    cObjPhysLink* missing = Link("phys_link_spring", "a", "nobody");
    cObjPhysLink* twoBodies = Link("phys_link_pendulum", "a", "b");
    cObjPhysLink* rod = Link("phys_link_universal", "a", "b");
    cObjPhysLink* half = Link("phys_link_universal", "a", "nobody");
    cObjPhysLink* hinge = Link("phys_link_hinge", "a", "b");
    cObjPhysLink* prismatic = Link("phys_link_prismatic", "a", nullptr);
    prismatic->ParseKey("pivot 1", "p1");
    LinkAll();
    for (cObjPhysLink* link : {unnamed, missing, twoBodies})
    {
        ASSERT_NE(link->m_joint, nullptr);
        EXPECT_EQ(link->m_joint->m_pConstraint->body[0], nullptr);
        EXPECT_EQ(link->m_joint->GetPhysManager(), &m_world); // still added
    }
    const cUniversalJoint* u = static_cast<const cUniversalJoint*>(rod->m_joint->m_pConstraint);
    EXPECT_FLOAT_EQ(u->m_halfDistance, 1.0f);
    EXPECT_NE(half->m_joint->m_pConstraint->body[0], nullptr);
    EXPECT_EQ(half->m_joint->m_pConstraint->body[1], nullptr);
    EXPECT_EQ(hinge->m_joint, nullptr);
    EXPECT_EQ(prismatic->m_joint, nullptr);
    EXPECT_STREQ(static_cast<cObjPhysLinkPrismatic*>(prismatic)->m_pivot1, "p1");
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(m_world.Update(0.02f), 1);
    // Unlinked without deleting, the joint leaves the world and stays the link's.
    rod->UnlinkWithPhysics(0);
    EXPECT_EQ(rod->m_joint->GetPhysManager(), nullptr);
    rod->LinkWithPhysics(&m_world);
    EXPECT_EQ(rod->m_joint->GetPhysManager(), &m_world);
    rod->UnlinkWithPhysics(1);
    EXPECT_EQ(rod->m_joint, nullptr);
}

// A spring's damping of 0 reaches the physics layer's assertion, answered by the policy.
TEST_F(PhysLink, SpringWithoutDampingAsserts)
{
    SetMessageBoxPolicy(MSGBOX_POLICY_AUTO, 0);
    Add("test_box", cVector3(0, 0, 0), "a");
    Add("phys_link_hinge", cVector3(0, 1, 0), "lamp");
    cObjPhysLink* link = Link("phys_link_spring", "a", "lamp");
    link->ParseKey("damping", "0");
    EXPECT_ANY_THROW(link->Spawn());
}

// The saved link names its joint by the world's slot: loaded into a fresh link it is the same
// joint, and the keys come back.
TEST_F(PhysLink, SaveAndLoadKeepTheJoint)
{
    Add("test_box", cVector3(3, 0, 0), "a");
    Add("phys_link_hinge", cVector3(0, 0, 0), "lamp");
    cObjPhysLink* link = Link("phys_link_spring", "a", "lamp");
    link->ParseKey("damping", "0.7");
    link->ParseKey("axe", "1 2 3");
    LinkAll();
    FILE* file = tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(link->Save(file), 1);
    rewind(file);
    cObjPhysLinkSpring* loaded =
        static_cast<cObjPhysLinkSpring*>(m_manager.CreateEntity("phys_link_spring", 0));
    ASSERT_GE(m_manager.AddEntity(loaded), 0);
    ASSERT_EQ(loaded->Load(file), 1);
    fclose(file);
    EXPECT_EQ(loaded->m_joint, link->m_joint);
    EXPECT_STREQ(loaded->m_target1, "a");
    EXPECT_STREQ(loaded->m_target2, "lamp");
    EXPECT_FLOAT_EQ(loaded->m_damping, 0.7f);
    EXPECT_FLOAT_EQ(loaded->m_rotationAxe.z, 3.0f);
    loaded->m_joint = nullptr; // one owner
}
