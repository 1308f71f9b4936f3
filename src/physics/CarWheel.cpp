/*
 * Ties wheels to a car body in two forms: a spring and a hinge sharing one pair of bodies, and a
 * whole car that owns its body, its wheels and a spring for each wheel. The pair must be bound
 * before its set-up, which measures the second body. The car does both in its constructor, and its
 * update then runs only the springs.
 */
#include "physics/CarWheel.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "physics/Hinge.h"
#include "physics/PhysObj.h"
#include "physics/PhysicsObject.h"
#include "physics/Spring.h"

cCarWheel::cCarWheel()
    : m_spring(nullptr), m_hinge(nullptr), m_hingePoint(g_vectorZero), m_springPoint(g_vectorZero)
{
    GUARD("cCarWheel::cCarWheel");
    m_spring = SNEW cSpring;
    m_hinge = SNEW cHinge;
    UNGUARD;
}

cCarWheel::~cCarWheel()
{
    GUARD("cCarWheel::~cCarWheel");
    if (m_spring)
        SDELETE(m_spring);
    if (m_hinge)
        SDELETE(m_hinge);
    m_spring = nullptr;
    m_hinge = nullptr;
    UNGUARD;
}

void cCarWheel::SetBodies(cPhysicsObject* first, cPhysicsObject* second)
{
    // The base and both parts must hold the same pair, so bodies are to be changed through this
    // method and not on one part alone.
    cConstraint::SetBodies(first, second);
    m_spring->SetBodies(first, second);
    m_hinge->SetBodies(first, second);
}

void cCarWheel::Init(const cVector3* springPoint, const cVector3* hingePoint)
{
    GUARD("cCarWheel::Init");
    m_springPoint = springPoint ? *springPoint : g_vectorZero;
    m_hingePoint = hingePoint ? *hingePoint : g_vectorZero;
    if (!HasBodies(1, "cCarWheel::Init"))
        return;
    // The present distance becomes the rest length, so the spring starts unstretched: a point at
    // (0,1,0) and a body at (0,0.4,0) give 0.6.
    m_spring->m_restLength = VectorSubtract(m_springPoint, Body(1)->m_pos).Length();
    UNGUARD;
}

cCar::cCar() : m_nWheels(4), m_carBody(nullptr), m_wheels(nullptr), m_springs(nullptr)
{
    GUARD("cCar::cCar");
    m_carBody = SNEW cPhysicsObject(4, 0);
    m_carBody->m_body->Build(4);
    // Both arrays are sized by m_nWheels, and the destructor and update loop over the same count,
    // so it must not change after this.
    m_wheels = static_cast<cPhysicsObject**>(SMALLOC(sizeof(cPhysicsObject*) * size_t(m_nWheels)));
    m_springs = static_cast<cSpring**>(SMALLOC(sizeof(cSpring*) * size_t(m_nWheels)));
    for (int i = 0; i < m_nWheels; ++i)
        m_wheels[i] = nullptr, m_springs[i] = nullptr;
    for (int i = 0; i < m_nWheels; ++i)
    {
        m_wheels[i] = SNEW cPhysicsObject(6, 0);
        m_wheels[i]->m_body->Build(6);
        m_springs[i] = SNEW cSpring;
        // Bound before its set-up, which measures the bodies.
        m_springs[i]->SetBodies(m_carBody, m_wheels[i]);
        m_springs[i]->Init(50.0f, 5.0f, &g_vectorZero, &g_vectorZero);
    }
    UNGUARD;
}

cCar::~cCar()
{
    GUARD("cCar::~cCar");
    if (m_springs)
    {
        // Springs go first, while the bodies they are bound to still exist. The elements are
        // deleted singly, the array itself with SFREE to match SMALLOC.
        for (int i = 0; i < m_nWheels; ++i)
            if (m_springs[i])
                SDELETE(m_springs[i]);
        SFREE(m_springs);
    }
    if (m_wheels)
    {
        for (int i = 0; i < m_nWheels; ++i)
            if (m_wheels[i])
                SDELETE(m_wheels[i]);
        SFREE(m_wheels);
    }
    if (m_carBody)
        SDELETE(m_carBody);
    m_springs = nullptr;
    m_wheels = nullptr;
    m_carBody = nullptr;
    UNGUARD;
}

void cCar::Update(float)
{
    GUARD("cCar::Update");
    // Each spring is computed and applied before the next, so whatever one changes on the shared
    // car body is seen by those after it. The time argument is unused, and the bodies are not
    // integrated here.
    for (int i = 0; i < m_nWheels; ++i)
    {
        m_springs[i]->ComputeConstraint();
        m_springs[i]->ApplyConstraint();
    }
    UNGUARD;
}
