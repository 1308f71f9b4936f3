/*
 * A body of zero inverse mass and inertia that carries what touches it. SetLinearSpeed splits the
 * given velocity into directions and a speed, and SolveColisions writes them into the other body's
 * m_extraVel rather than its m_linVel. A ball clears that field in each Integrate, so the push
 * must be renewed by a new contact.
 */
#include "physics/PhysRollingBand.h"

#include "foundation/debug/Guard.h"

cPhysRollingBand::cPhysRollingBand()
{
    GUARD("cPhysRollingBand::cPhysRollingBand");
    cPhysRollingBand::Init();
    UNGUARD;
}

void cPhysRollingBand::Init()
{
    GUARD("cPhysRollingBand::Init");
    m_invMass = 0.0f;
    m_gravityForceId = AddPermForce2(g_vectorZero);
    m_inertia = g_zero33;
    m_invInertiaWorld = g_zero33;
    m_levelFromGround = 0;
    m_bandDir = g_vectorZero;
    m_pushDir = g_vectorZero;
    m_bandSpeed = 0.0f;
    UNGUARD;
}

void cPhysRollingBand::SetLinearSpeed(const cVector3& v)
{
    GUARD("cPhysRollingBand::SetLinearSpeed");
    cVector3 u = v;
    u.Normalize();
    m_bandDir = u;
    m_pushDir = u;
    // A speed of (3, 4, 0) gives m_bandSpeed 5 and the push direction (1, 0, 0): the climb is
    // dropped, the full speed kept.
    if (u.y > 0.0f)
    {
        m_pushDir.y = 0.0f;
        m_pushDir.Normalize();
    }
    m_bandSpeed = v.Length();
    cPhysObj::SetLinearSpeed(v);
    UNGUARD;
}

void cPhysRollingBand::ResetLevelFromGround()
{
    m_levelFromGround = 0;
}

void cPhysRollingBand::SolveColisions(cPhysObj* other, tColisionInfo*, const cVector3&)
{
    GUARD("cPhysRollingBand::SolveColisions");
    if (!other || other->m_levelFromGround >= 100)
        return;
    other->AddContact(this, &g_vectorZero, &g_vectorZero, 0.0f, g_vectorZero);
    cVector3 e = other->m_extraVel;
    e.Normalize();
    // Two bands at right angles push along the diagonal, at the speed of the one solved last.
    cVector3 s = VectorAdd(e, m_pushDir);
    s.Normalize();
    other->m_extraVel = VectorScale(s, m_bandSpeed);
    UNGUARD;
}

int cPhysRollingBand::TestStop()
{
    return m_colliding == 0;
}

void cPhysRollingBand::DeactivateObject(int)
{
    m_active = 0;
}

void cPhysRollingBand::ActivateObject()
{
    m_active = 1;
}

void cPhysRollingBand::ForceActivate()
{
    m_active = 1;
}
