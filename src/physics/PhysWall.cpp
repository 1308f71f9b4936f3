#include "physics/PhysWall.h"

#include "foundation/debug/Guard.h"

cPhysWall::cPhysWall()
{
    GUARD("cPhysWall::cPhysWall");
    cPhysWall::Init();
    UNGUARD;
}

// Every further Init adds one more zero force while the table has room; a full table leaves the
// id at -1, which is harmless.
void cPhysWall::Init()
{
    GUARD("cPhysWall::Init");
    m_invMass = 0.0f;
    m_gravityForceId = AddPermForce2(g_vectorZero);
    m_inertia = g_zero33;
    m_invInertiaWorld = g_zero33;
    m_levelFromGround = 0;
    UNGUARD;
}

void cPhysWall::Integrate(float dt)
{
    GUARD("cPhysWall::Integrate");
    m_pos = VectorAdd(m_pos, VectorScale(m_linVel, dt));
    Rotate(dt, m_angVel);
    UNGUARD;
}

void cPhysWall::ResetLevelFromGround()
{
    m_levelFromGround = 0;
}

void cPhysWall::SolveColisions(cPhysObj* other, tColisionInfo* rec, const cVector3&)
{
    GUARD("cPhysWall::SolveColisions");
    if (!other)
        return;
    int thisBlocked = 0, otherBlocked = 0;
    GetOutOfColisionWithBody(rec, other, &thisBlocked, &otherBlocked);
    if (otherBlocked)
        return;
    // The normal already points from the wall into the other body: out of the plane into the
    // body, as its plane solver takes it. Negated, the body would see the wall on its far side
    // and sink into it step after step.
    rec->m_refPos = other->m_pos;
    other->SolveColisions(nullptr, rec, m_linVel);
    UNGUARD;
}

int cPhysWall::TestStop()
{
    return DotProduct(m_linVel, m_linVel) < 0.01f && DotProduct(m_angVel, m_angVel) < 0.01f;
}

void cPhysWall::DeactivateObject(int)
{
    m_active = 0;
}

void cPhysWall::ActivateObject()
{
    m_active = 1;
}

void cPhysWall::ForceActivate()
{
    m_active = 1;
}
