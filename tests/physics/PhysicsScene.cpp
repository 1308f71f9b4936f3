/*
 * Builds a small level in memory from a text description, makes it the global world and fills it
 * with physics bodies for the tests. Each body is paired with an entity that carries its bound in
 * the level tree, and every step moves the bodies first and then refreshes those bounds. The
 * constructor saves the previous world and BSP side for the destructor to restore, so scenes that
 * overlap must be destroyed in reverse order of creation.
 */
#include "PhysicsScene.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "physics/PhysConfig.h"
#include "physics/PhysList.h"
#include "physics/PhysObj.h"

#include <gtest/gtest.h>

namespace phystest
{
// In level units, which the constructor scales by 0.01: the room becomes 5.12 by 2.56 by 5.12.
const char* const kOneRoom = "room 0 0 0 512 256 512\nno sky\nno light\nvis none\n";
const char* const kGrid2 = "grid 2\nno sky\nno light\n";

void cBodyEntity::UpdateAABB()
{
    // The bound follows the body's position but not its rotation, so m_half must already cover any
    // turn.
    const cVector3 p = m_physModel ? m_physModel->m_body->m_pos : m_pos;
    m_pos = p;
    m_bound.m_min = VectorSubtract(p, m_half);
    m_bound.m_max = VectorAdd(p, m_half);
}

cScene::cScene(const std::string& description, int maxObjects)
    : m_world(maxObjects, maxObjects), m_savedWorld(g_world), m_savedSide(GetBspSide())
{
    WorldInit(400);
    tLevelDescription d;
    std::string error;
    tBuiltLevel built;
    cLevelBuilder builder;
    if (!ParseLevelDescription(description, d, error) || !builder.Build(d, built, error))
    {
        // Leaves before g_world is replaced; the failure is recorded without stopping the test,
        // hence the callers' own check of m_loaded.
        ADD_FAILURE() << "level: " << error;
        return;
    }
    const std::vector<uint8_t> bytes = WriteLevel(built);
    const int mask = BSP_LOAD_ALL & ~(BSP_LOAD_SHADERS | BSP_LOAD_LIGHTMAPS);
    m_loaded = m_tree.LoadFromMemory(bytes.data(), bytes.size(), mask) == 1;
    EXPECT_TRUE(m_loaded);
    m_tree.Scale(0.01f);
    g_world = &m_tree;
    SetBspSide(1);
}

cScene::~cScene()
{
    for (cBodyEntity* e : m_entities)
    {
        // Tree and physics links go before the reference is dropped; m_tree and m_world, being
        // members, still exist here.
        m_tree.ClearEntity(e);
        e->UnlinkWithPhysics(1);
        e->Release();
    }
    g_world = m_savedWorld;
    SetBspSide(m_savedSide);
}

cPhysicsObject* cScene::Add(cPhysicsObject* object, const cVector3& half)
{
    static constexpr const char* kTraceName = "cScene";
    // The owners set the masks: this world tests everything.
    object->TestAllColisions();
    cBodyEntity* e = SNEW cBodyEntity;
    e->m_half = half;
    e->m_physModel = object;
    e->LinkWithPhysics(&m_world);
    // Needs the body's position, so callers set it before Add; the tree then receives a current
    // bound.
    e->UpdateAABB();
    m_tree.UpdateEntity(e);
    m_entities.push_back(e);
    return object;
}

cPhysicsObject* cScene::AddBox(const cVector3& pos, const cVector3& half, float mass,
                               const cVector3& turn)
{
    static constexpr const char* kTraceName = "cScene";
    cPhysicsObject* o = SNEW cPhysicsObject(mass * 0.1f, half.x, half.y, half.z, 0);
    o->SetPosition(pos);
    if (turn.x != 0.0f || turn.y != 0.0f || turn.z != 0.0f)
        o->SetOrientation(turn);
    // The box's bound: its corners' reach.
    const float r = half.Length();
    // A half size of 0.25 each way gives r of about 0.433, enough at any orientation.
    return Add(o, cVector3(r, r, r));
}

cPhysicsObject* cScene::AddSphere(const cVector3& pos, float radius, float mass)
{
    static constexpr const char* kTraceName = "cScene";
    cPhysicsObject* o = SNEW cPhysicsObject(mass * 0.1f, radius, 0);
    o->SetPosition(pos);
    return Add(o, cVector3(radius, radius, radius));
}

cPhysicsObject* cScene::AddPlayer(const cVector3& pos, const cVector3& half)
{
    static constexpr const char* kTraceName = "cScene";
    cPhysicsObject* o = SNEW cPhysicsObject(10.0f, 0);
    o->SetDimensions(half);
    o->MakePlayer(1);
    o->SetMass(800.0f);
    o->SetPosition(pos);
    Add(o, half);
    // Set after Add, because Add calls TestAllColisions on the object.
    o->m_colFlags = 0x18;
    return o;
}

void cScene::Relink()
{
    for (cBodyEntity* e : m_entities)
    {
        e->UpdateAABB();
        m_tree.UpdateEntity(e);
    }
}

void cScene::Step(int steps)
{
    for (int i = 0; i < steps; ++i)
    {
        m_world.Update(0.02f);
        // Done within the loop so that the next update starts from current bounds.
        Relink();
    }
}

// Returns the zero-based step after which the active list is empty, or -1; at 0.02 s a step, 100
// steps cover 2 s.
int cScene::StepUntilAsleep(int maxSteps)
{
    for (int s = 0; s < maxSteps; ++s)
    {
        Step(1);
        if (m_world.m_activeObjects->NObjectsInList() == 0)
            return s;
    }
    return -1;
}
} // namespace phystest
