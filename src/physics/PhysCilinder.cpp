/*
 * Moves an upright cylinder by linear motion only and answers its contacts. Each step, Update
 * gathers the forces, then Integrate turns them into velocity and position and clears the total.
 * SolveColisions sends a contact with no second body, or with a kind 2 body, to the plane rule;
 * other pairs are separated and may trade an impulse. The plane rule divides by the m_dt that
 * Integrate stored, so a step must precede a sliding floor contact.
 */
#include "physics/PhysCilinder.h"

#include "foundation/debug/Guard.h"
#include "physics/PhysConfig.h"

cPhysCilinder::cPhysCilinder() : m_radius(1.0f), m_halfHeight(2.0f)
{
    GUARD("cPhysCilinder::cPhysCilinder");
    cPhysCilinder::Init();
    UNGUARD;
}

cPhysCilinder::cPhysCilinder(float mass) : cPhysObj(mass), m_radius(1.0f), m_halfHeight(2.0f)
{
    GUARD("cPhysCilinder::cPhysCilinder");
    cPhysCilinder::Init();
    UNGUARD;
}

cPhysCilinder::cPhysCilinder(float mass, float radius, float halfHeight)
    : cPhysObj(mass), m_radius(radius), m_halfHeight(halfHeight)
{
    GUARD("cPhysCilinder::cPhysCilinder");
    cPhysCilinder::Init();
    UNGUARD;
}

cPhysCilinder::cPhysCilinder(float mass, float radius, float halfHeight, const cVector3& pos)
    : cPhysObj(mass, pos), m_radius(radius), m_halfHeight(halfHeight)
{
    GUARD("cPhysCilinder::cPhysCilinder");
    cPhysCilinder::Init();
    UNGUARD;
}

void cPhysCilinder::Init()
{
    GUARD("cPhysCilinder::Init");
    if (m_invMass != 0.0f)
    {
        m_mass = 1.0f / m_invMass;
        // g_gravity is already negative: at -9.81 a mass of 2 weighs -19.62 along y. A later
        // change of g_gravity does not alter this stored weight by itself.
        const cVector3 weight(0.0f, g_gravity * m_mass, 0.0f);
        // An id of -1 means the force is not registered yet, so a repeated Init changes the weight
        // in place instead of adding a second one.
        if (m_gravityForceId == -1)
            m_gravityForceId = AddPermForce2(weight);
        else
            ModifyPermForce(m_gravityForceId, weight);
    }
    else if (m_gravityForceId == -1)
        m_gravityForceId = AddPermForce2(g_vectorZero);
    if (m_userForceId == -1)
        m_userForceId = AddPermForce2(g_vectorZero);
    m_geometricType = 5;
    UNGUARD;
}

void cPhysCilinder::ComputeForcesAndTorques()
{
    totalResultantOfForces();
}

void cPhysCilinder::Update(float dt)
{
    GUARD("cPhysCilinder::Update");
    ComputeForcesAndTorques();
    Integrate(dt);
    UNGUARD;
}

void cPhysCilinder::Integrate(float dt)
{
    GUARD("cPhysCilinder::Integrate");
    m_dt = dt;
    // Velocity is updated first and the position then moves with the new velocity (semi-implicit
    // Euler).
    m_linVel = VectorAdd(m_linVel, VectorScale(m_force, m_invMass * dt));
    ApplyLinearAirFriction();
    FilterSpeeds(0, 12.0f, 5.0f);
    m_pos = VectorAdd(m_pos, VectorScale(m_linVel, dt));
    m_lastPos = m_pos;
    m_nInstForces = 0;
    m_force = g_vectorZero;
    m_extraVel = g_vectorZero;
    UNGUARD;
}

int cPhysCilinder::TestStop()
{
    if (!m_active && !m_colliding)
        return 1;
    // The limit is a squared speed: 0.25 means 0.5 units a second. Extra velocity counts here but
    // not in the last test, which needs a contact instead of level 0.
    const cVector3 v = VectorAdd(m_linVel, m_extraVel);
    if (DotProduct(v, v) < 0.25f && m_levelFromGround == 0)
        return 1;
    return DotProduct(m_linVel, m_linVel) < 0.25f && m_levelFromGround < 1000 && m_nContacts > 0;
}

void cPhysCilinder::SolveColisionWithPlane(tColisionInfo* rec, const cVector3& planeVel)
{
    GUARD("cPhysCilinder::SolveColisionWithPlane");
    cPhysObj::GetOutOfColisionWithPlane(rec, g_vectorZero);
    const cVector3 n = rec->m_normal;
    const bool floor = n.y > FloorCos();
    if (floor)
    {
        m_levelFromGround = 0;
        m_onGround = 1;
    }
    const float rn = DotProduct(VectorSubtract(m_linVel, planeVel), n);
    // A massless cylinder has no impulse to take: the rule ends before dividing by its mass.
    if (rn >= 0.0f || m_invMass == 0.0f)
        return;
    const cVector3 t = VectorSubtract(m_linVel, VectorScale(n, DotProduct(m_linVel, n)));
    const float mass = 1.0f / m_invMass;
    // With rn = -2, restitution 0.5 and mass 3 this is 9 along n; divided by the mass it adds 3,
    // so the cylinder leaves at 1.
    const cVector3 Jn = VectorScale(n, -(1.0f + m_restitCoef) * rn * mass);
    if (DotProduct(t, t) > 0.0005f && m_frictionCoef != 0.0f && floor)
    {
        const cVector3 u = VectorScale(t, 1.0f / t.Length());
        // Integrate zeroed m_force, so the forces are gathered again before the contact is added
        // as impulse over time.
        ComputeForcesAndTorques();
        m_force = VectorAdd(m_force, VectorScale(Jn, 1.0f / m_dt));
        const cVector3 f = VectorScale(u, -m_frictionCoef * Jn.Length());
        const cVector3 a = VectorScale(VectorAdd(m_force, VectorScale(f, 1.0f / m_dt)), m_invMass);
        const float au = DotProduct(a, u);
        // Time until the slide stops. At speed 1 and au = -100 it is 0.01, inside a step of 0.02,
        // so the slide is removed instead of reversed; at au = -20 it is 0.05 and the speed only
        // drops to 0.6.
        const float s = au != 0.0f ? -DotProduct(m_linVel, u) / au : -1.0f;
        if (s > 0.0f && s < m_dt)
            m_linVel = VectorScale(n, DotProduct(m_linVel, n));
        else
            m_linVel = VectorAdd(m_linVel, VectorScale(u, au * m_dt));
    }
    m_linVel = VectorAdd(m_linVel, VectorScale(Jn, m_invMass));
    Truncate5(m_linVel, unsigned(m_decimals));
    FilterColisionSpeeds();
    UNGUARD;
}

void cPhysCilinder::SolveColisions(cPhysObj* other, tColisionInfo* rec, const cVector3& planeVel)
{
    GUARD("cPhysCilinder::SolveColisions");
    if (!other)
    {
        SolveColisionWithPlane(rec, planeVel);
        return;
    }
    if (other->m_geometricType == 2)
    {
        // The record is changed in place, so the caller finds the normal flipped and the reference
        // point replaced.
        rec->m_normal = VectorNegate(rec->m_normal);
        rec->m_refPos = m_pos;
        SolveColisionWithPlane(rec, other->m_linVel);
        return;
    }
    int stackedThis = 0, stackedOther = 0;
    GetOutOfColisionWithBody(rec, other, &stackedThis, &stackedOther);
    if (stackedThis || stackedOther)
    {
        SolveColisionAcording2ColisionPlanes(stackedThis, stackedOther, other, rec);
        return;
    }
    const cVector3 n = rec->m_normal;
    cVector3 J;
    ComputeB2BColisionImpulse(n, rec->m_point, J, other);
    // A pair that already moves apart along n would be pulled together by the formula.
    if (DotProduct(J, n) > 0.0f)
        return;
    const cVector3 rA = VectorSubtract(rec->m_point, m_pos);
    const cVector3 rB = VectorSubtract(rec->m_point, other->m_pos);
    m_linVel = VectorAdd(m_linVel, VectorScale(J, m_invMass));
    m_angVel = VectorAdd(m_angVel, MulVectorMatrix33(CrossProduct(rA, J), m_invInertiaWorld));
    // The other body takes the opposite of J, which keeps the pair's total linear momentum.
    other->m_linVel = VectorSubtract(other->m_linVel, VectorScale(J, other->m_invMass));
    other->m_angVel = VectorSubtract(
        other->m_angVel, MulVectorMatrix33(CrossProduct(rB, J), other->m_invInertiaWorld));
    m_colSolved = 1;
    other->m_colSolved = 1;
    Truncate5(m_linVel, 5);
    Truncate5(m_angVel, 5);
    Truncate5(other->m_linVel, 5);
    Truncate5(other->m_angVel, 5);
    FilterColisionSpeeds();
    other->FilterColisionSpeeds();
    UNGUARD;
}
