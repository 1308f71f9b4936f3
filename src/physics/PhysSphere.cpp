/*
 * Moves a ball body and answers its contacts. Init derives inertia, weight and force slots from
 * the inverse mass and the radius, so it has to run again after either changes. Update gathers the
 * forces, and Integrate turns them into speeds and a pose and stores the step length that the
 * plane response later divides by. SolveColisions chooses by the other body's m_geometricType
 * between a plane contact with friction, a two-ball impulse and handing the pair to the other
 * body. TestStop reads the recorded contacts to keep a ball awake on a slope.
 */
#include "physics/PhysSphere.h"

#include "foundation/debug/Guard.h"
#include "physics/PhysConfig.h"

cPhysSphere::cPhysSphere() : m_radius(1.0f)
{
    GUARD("cPhysSphere::cPhysSphere");
    cPhysSphere::Init();
    UNGUARD;
}

cPhysSphere::cPhysSphere(float mass) : cPhysObj(mass), m_radius(1.0f)
{
    GUARD("cPhysSphere::cPhysSphere");
    cPhysSphere::Init();
    UNGUARD;
}

cPhysSphere::cPhysSphere(float mass, float radius) : cPhysObj(mass), m_radius(radius)
{
    GUARD("cPhysSphere::cPhysSphere");
    cPhysSphere::Init();
    UNGUARD;
}

cPhysSphere::cPhysSphere(float mass, float radius, const cVector3& pos)
    : cPhysObj(mass, pos), m_radius(radius)
{
    GUARD("cPhysSphere::cPhysSphere");
    cPhysSphere::Init();
    UNGUARD;
}

void cPhysSphere::Init()
{
    GUARD("cPhysSphere::Init");
    if (m_invMass != 0.0f)
    {
        m_mass = 1.0f / m_invMass;
        // The inverse of 2/5 m r², the inertia of a solid ball: mass 2 and radius 1 give d = 1.25
        // and an inertia of 0.8. It is the same about every axis, so turning the ball does not
        // change it. The radius must not be 0.
        const float d = m_invMass * 2.5f / m_radius / m_radius;
        for (int i = 0; i < 3; ++i)
        {
            m_invInertiaWorld.m[i][i] = d;
            m_inertia.m[i][i] = 1.0f / d;
        }
        const cVector3 weight(0.0f, g_gravity * m_mass, 0.0f);
        // An id of -1 means no slot yet. A later Init rewrites the same slot, so the weight is not
        // added twice.
        if (m_gravityForceId == -1)
            m_gravityForceId = AddPermForce2(weight);
        else
            ModifyPermForce(m_gravityForceId, weight);
    }
    else if (m_gravityForceId == -1)
        m_gravityForceId = AddPermForce2(g_vectorZero);
    if (m_userForceId == -1)
        m_userForceId = AddPermForce2(g_vectorZero);
    else
        ModifyPermForce(m_userForceId, g_vectorZero);
    m_geometricType = 6;
    UNGUARD;
}

void cPhysSphere::Update(float dt)
{
    GUARD("cPhysSphere::Update");
    ComputeForcesAndTorques();
    Integrate(dt);
    UNGUARD;
}

void cPhysSphere::Integrate(float dt)
{
    GUARD("cPhysSphere::Integrate");
    m_dt = dt;
    // The new speed already moves the ball in this step, so the velocities must be updated before
    // the position.
    m_linVel = VectorAdd(m_linVel, VectorScale(m_force, m_invMass * dt));
    m_angVel = VectorAdd(m_angVel, VectorScale(MulVectorMatrix33(m_torque, m_invInertiaWorld), dt));
    ApplyLinearAirFriction();
    ApplyAngularAirFriction();
    Truncate5(m_linVel, unsigned(m_decimals));
    Truncate5(m_angVel, unsigned(m_decimals));
    FilterSpeeds(0, 12.0f, 5.0f);
    m_pos = VectorAdd(m_pos, VectorScale(m_linVel, dt));
    m_lastPos = m_pos;
    Rotate(dt, m_angVel);
    // Instant forces, the summed force and torque and the extra velocity last one step; left in
    // place they would count again in the next.
    m_nInstForces = 0;
    m_force = g_vectorZero;
    m_torque = g_vectorZero;
    m_extraVel = g_vectorZero;
    UNGUARD;
}

int cPhysSphere::TestStop()
{
    if (!m_active && !m_colliding)
        return 1;
    const cVector3 v = VectorAdd(m_linVel, m_extraVel);
    // 0.25 is 0.5 squared: the linear speed, with m_extraVel included, and the spin must both be
    // under 0.5.
    return DotProduct(v, v) < 0.25f && DotProduct(m_angVel, m_angVel) < 0.25f &&
           !RollsOnItsContacts();
}

bool cPhysSphere::RollsOnItsContacts() const
{
    if (m_invMass == 0.0f || m_gravityForceId < 0 || m_gravityForceId >= kPhysMaxPermForces)
        return false;
    const cVector3 g = VectorScale(m_permForces[m_gravityForceId].m_force, m_invMass);
    const float g2 = DotProduct(g, g);
    if (g2 == 0.0f)
        return false;
    // A ball has no static hold on a surface: what its contacts do not push back moves it. The
    // pushes are found by taking out, a few rounds over the contacts, the part of the pull that
    // goes into each (a ball in a groove between two slopes ends with none left).
    cVector3 left = g;
    // On a 45 degree slope a pull of (0, -10, 0) meets the normal (0.707, 0.707, 0): into is -7.07
    // and (5, -5, 0) is left, so the ball rolls. On a level floor nothing is left. More rounds are
    // needed because taking out the push of one contact can turn the rest into another.
    for (int round = 0; round < 4; ++round)
        for (int i = 0; i < m_nContacts; ++i)
        {
            const tPhysContact& c = m_contacts[i];
            if (c.m_old)
                continue;
            const float into = DotProduct(left, c.m_normal);
            if (into < 0.0f && DotProduct(c.m_normal, c.m_normal) > 0.5f)
                left = VectorSubtract(left, VectorScale(c.m_normal, into));
        }
    // Slopes under about 1 degree hold it.
    return DotProduct(left, left) > 0.0004f * g2;
}

void cPhysSphere::SolveColisionWithPlane(tColisionInfo* rec, const cVector3& planeVel)
{
    GUARD("cPhysSphere::SolveColisionWithPlane");
    const cVector3 n = rec->m_normal;
    if (n.y > FloorCos())
    {
        m_levelFromGround = 0;
        m_onGround = 1;
    }
    const unsigned dec = unsigned(m_decimals);
    m_colArm = VectorSubtract(rec->m_point, m_pos);
    Truncate5(m_colArm, dec);
    cPhysObj::GetOutOfColisionWithPlane(rec, g_vectorZero);
    cVector3 rel = VectorSubtract(VectorAdd(m_linVel, CrossProduct(m_angVel, m_colArm)), planeVel);
    // n points from the plane into the ball, so a product of 0 or more means the contact point is
    // not approaching and needs no impulse.
    if (DotProduct(rel, n) >= 0.0f)
        return;
    Truncate5(rel, dec);
    cVector3 rt = VectorSubtract(rel, VectorScale(n, DotProduct(rel, n)));
    Truncate5(rt, dec);
    float mu = m_frictionCoef;
    if (DotProduct(rel, rel) < 2.25f)
        mu = m_frictionCoef * m_staticFrictionFactor;
    float rtl = rt.Length();
    cVector3 Jn;
    const bool damped = rtl > 0.0005f && mu > 0.0f;
    if (damped)
    {
        // The contact damps the spin first and the friction is then sized on the slip that is
        // left: sized on the slip before the damping, it stops a slide that the damping has
        // already changed, so the slip never ends and the ball never rolls without slipping.
        ApplyPenalty(n, 0);
        rel = VectorSubtract(VectorAdd(m_linVel, CrossProduct(m_angVel, m_colArm)), planeVel);
        Truncate5(rel, dec);
        rt = VectorSubtract(rel, VectorScale(n, DotProduct(rel, n)));
        Truncate5(rt, dec);
        rtl = rt.Length();
    }
    if (rtl > 0.0005f && mu > 0.0f)
    {
        const cVector3 u = VectorScale(rt, 1.0f / rtl);
        ComputeColisionImpulse(n, Jn, planeVel);
        Truncate5(Jn, dec);
        const cVector3 F = VectorScale(Jn, 1.0f / m_dt);
        cVector3 Ff = VectorScale(u, -mu * F.Length());
        Truncate5(Ff, dec);
        const cVector3 alphaN = MulVectorMatrix33(CrossProduct(m_colArm, F), m_invInertiaWorld);
        const cVector3 alphaF = MulVectorMatrix33(CrossProduct(m_colArm, Ff), m_invInertiaWorld);
        cVector3 a = VectorScale(VectorAdd(Ff, F), m_invMass);
        a = VectorAdd(a, CrossProduct(alphaN, m_colArm));
        a = VectorAdd(a, CrossProduct(alphaF, m_colArm));
        const float au = DotProduct(a, u);
        // s is the time this acceleration needs to bring the slip to zero. A slip of 0.2 slowed at
        // 40 stops after 0.005; in a step of 0.02 the friction is cut to a quarter, so it ends the
        // slip instead of reversing it.
        const float s = au != 0.0f ? -DotProduct(rel, u) / au : -1.0f;
        if (s > 0.0f && s < m_dt)
            Ff = VectorScale(Ff, s / m_dt);
        ApplyColisionImpulse(Jn, 0, m_colArm, 1);
        ApplyColisionImpulse(VectorScale(Ff, m_dt), 1, m_colArm, 1);
        return;
    }
    // The damped path has already applied its penalty, so each approaching contact gets exactly
    // one.
    if (!damped)
        ApplyPenalty(n, 1);
    ComputeColisionImpulse(n, Jn, planeVel);
    Truncate5(Jn, dec);
    ApplyColisionImpulse(Jn, 0, g_vectorZero, 1);
    UNGUARD;
}

void cPhysSphere::SolveColisions(cPhysObj* other, tColisionInfo* rec, const cVector3& planeVel)
{
    GUARD("cPhysSphere::SolveColisions");
    if (!other)
    {
        SolveColisionWithPlane(rec, planeVel);
        return;
    }
    if (other->m_geometricType == 2)
    {
        // The record's normal points from this ball to the other body, while the plane response
        // needs it pointing out of the plane into the ball.
        rec->m_normal = VectorNegate(rec->m_normal);
        rec->m_refPos = m_pos;
        SolveColisionWithPlane(rec, other->m_linVel);
        return;
    }
    if (other->m_geometricType == 6)
    {
        cVector3 rA = VectorSubtract(rec->m_point, m_pos);
        cVector3 rB = VectorSubtract(rec->m_point, other->m_pos);
        Truncate5(rA, 5);
        Truncate5(rB, 5);
        int stackedThis = 0, stackedOther = 0;
        GetOutOfColisionWithBody(rec, other, &stackedThis, &stackedOther);
        if (stackedThis || stackedOther)
        {
            SolveColisionAcording2ColisionPlanes(stackedThis, stackedOther, other, rec);
            return;
        }
        const cVector3 n = rec->m_normal;
        const cVector3 vA = VectorAdd(m_linVel, CrossProduct(m_angVel, rA));
        const cVector3 vB = VectorAdd(other->m_linVel, CrossProduct(other->m_angVel, rB));
        const float M = DotProduct(VectorSubtract(vA, vB), n);
        if (M > 0.0f)
        {
            // The two-body impulse with both masses (a mass-free impulse would create energy).
            cVector3 J;
            ComputeB2BColisionImpulse(n, rec->m_point, J, other);
            ApplyColisionImpulse(J, 0, rA, 0);
            other->ApplyColisionImpulse(VectorNegate(J), 0, rB, 0);
        }
        return;
    }
    // Other kinds solve with the roles swapped. A wall, for one, calls back with a null body,
    // which ends in the plane response above.
    rec->m_normal = VectorNegate(rec->m_normal);
    other->SolveColisions(this, rec, g_vectorZero);
    UNGUARD;
}
