// cPhysObj: the collision response. A body is pushed out of a plane or shares the separation
// with another body, exchanges a normal impulse, gets Coulomb friction as a force for the next
// step, and has the rotation at the contact damped (the penalty).

#include "foundation/debug/Guard.h"
#include "physics/PhysConfig.h"
#include "physics/PhysObj.h"

#include <cmath>

namespace
{
// S(r): the cross-product matrix of a lever arm, row-major.
cMatrix3 Skew(const cVector3& r)
{
    cMatrix3 s;
    s.m[0][0] = 0.0f;
    s.m[0][1] = -r.z;
    s.m[0][2] = r.y;
    s.m[1][0] = r.z;
    s.m[1][1] = 0.0f;
    s.m[1][2] = -r.x;
    s.m[2][0] = -r.y;
    s.m[2][1] = r.x;
    s.m[2][2] = 0.0f;
    return s;
}

// m I - S(r) Iinv S(r), added into k.
void AddCollisionMatrix(cMatrix3& k, float invMass, const cVector3& r, const cMatrix3& invInertia)
{
    const cMatrix3 s = Skew(r);
    const cMatrix3 sis = MulMatrix33(MulMatrix33(s, invInertia), s);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            k.m[i][j] += (i == j ? invMass : 0.0f) - sis.m[i][j];
}

// The inverse by the adjugate over the determinant. A singular matrix (an immovable body with
// no inertia) has no inverse: 0, and no impulse can be formed.
int Invert(const cMatrix3& k, cMatrix3& out)
{
    const float(*m)[3] = k.m;
    const float c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    const float c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    const float c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    const float det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
    if (det == 0.0f || !std::isfinite(det))
        return 0;
    const float inv = 1.0f / det;
    out.m[0][0] = c00 * inv;
    out.m[1][0] = c01 * inv;
    out.m[2][0] = c02 * inv;
    out.m[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * inv;
    out.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * inv;
    out.m[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * inv;
    out.m[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * inv;
    out.m[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * inv;
    out.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * inv;
    return 1;
}

cVector3 PointVelocity(const cPhysObj* b, const cVector3& r)
{
    return VectorAdd(b->m_linVel, CrossProduct(b->m_angVel, r));
}
} // namespace

void cPhysObj::SolveColisions(cPhysObj* other, tColisionInfo* rec, const cVector3& planeVel)
{
    GUARD("cPhysObj::SolveColisions");
    m_colSolved = 1;
    if (!other)
    {
        SolveColisionWithPlane(rec, planeVel);
        return;
    }
    const cVector3 rA = VectorSubtract(rec->m_point, m_pos);
    const cVector3 rB = VectorSubtract(rec->m_point, other->m_pos);
    int thisBlocked = 0, otherBlocked = 0;
    GetOutOfColisionWithBody(rec, other, &thisBlocked, &otherBlocked);
    const cVector3 vA = PointVelocity(this, rA);
    const cVector3 vB = PointVelocity(other, rB);
    const cVector3 n = rec->m_normal;
    if (DotProduct(vA, n) < 0.0f && DotProduct(vB, n) > 0.0f)
        return;
    if (thisBlocked || otherBlocked)
    {
        SolveColisionAcording2ColisionPlanes(thisBlocked, otherBlocked, other, rec);
        return;
    }
    if (other->m_geometricType == 2)
    {
        rec->m_normal = VectorNegate(rec->m_normal);
        other->SolveColisions(this, rec, planeVel);
        return;
    }
    ApplyPenalty(n, 0);
    other->ApplyPenalty(n, 0);
    m_linVel = VectorScale(m_linVel, 0.95f);
    other->m_linVel = VectorScale(other->m_linVel, 0.95f);
    const cVector3 dv = VectorSubtract(vA, vB);
    // The impulse stops the approach along n and acts along n alone. The full inverse of the
    // collision matrix would also keep the sliding speed while it exchanged momentum across n,
    // and with a spinning body that exchange gave the pair more energy than it had (up to a
    // sixth in a glancing hit). It is worked out from the speeds the damping above left, so that
    // it never stops more approach than there is.
    const float approach =
        DotProduct(VectorSubtract(PointVelocity(this, rA), PointVelocity(other, rB)), n);
    cMatrix3 K = g_zero33;
    AddCollisionMatrix(K, m_invMass, rA, m_invInertiaWorld);
    AddCollisionMatrix(K, other->m_invMass, rB, other->m_invInertiaWorld);
    // n K n: how fast the pair's approach falls per unit of impulse; 0 for two immovable bodies.
    const float response = DotProduct(MulVectorMatrix33(n, K), n);
    if (approach > 0.0f && response > 0.0f)
    {
        const cVector3 J = VectorScale(n, -approach / response);
        ApplyColisionImpulse(J, 0, rA, 0);
        other->ApplyColisionImpulse(VectorNegate(J), 0, rB, 0);
    }
    // Friction between two bodies is worked out by the rule but not applied: stacked bodies get
    // theirs through the blocked-body path.
    const cVector3 t = VectorSubtract(dv, VectorScale(n, DotProduct(dv, n)));
    if (t.Length() <= 0.001f)
    {
        ApplyPenalty(n, 1);
        other->ApplyPenalty(n, 1);
    }
    UNGUARD;
}

void cPhysObj::GetOutOfColisionWithBody(tColisionInfo* rec, cPhysObj* other, int* thisBlocked,
                                        int* otherBlocked)
{
    GUARD("cPhysObj::GetOutOfColisionWithBody");
    *thisBlocked = 0;
    *otherBlocked = 0;
    const cVector3 n = rec->m_normal;
    const float d = rec->m_depth;
    const float h = d * 0.5f;
    const cVector3 negN = VectorNegate(n);
    AddContact(other, &negN, &g_vectorZero, d, rec->m_point);
    other->AddContact(this, &n, &g_vectorZero, d, rec->m_point);
    if (m_invMass == 0.0f && other->m_invMass != 0.0f)
    {
        other->m_pos = VectorAdd(other->m_pos, VectorScale(n, d));
        *thisBlocked = 1;
        rec->m_depth = 0.0f;
        return;
    }
    if (m_invMass != 0.0f && other->m_invMass == 0.0f)
    {
        m_pos = VectorSubtract(m_pos, VectorScale(n, d));
        *otherBlocked = 1;
        rec->m_depth = 0.0f;
        return;
    }
    // Planes that hold either body back.
    cVector3 sA = g_vectorZero, sB = g_vectorZero;
    for (int i = 0; i < m_nContacts; ++i)
    {
        const tPhysContact& c = m_contacts[i];
        if (c.m_bodyIndex != -1)
            continue;
        const float s = DotProduct(n, c.m_normal);
        if (s > 0.0f)
        {
            sA = VectorAdd(sA, VectorScale(c.m_normal, s));
            if (s > 0.95f)
            {
                *thisBlocked = 1;
                other->AddContact(nullptr, &n, &g_vectorZero, 0.0f, g_vectorZero);
            }
        }
    }
    for (int i = 0; i < other->m_nContacts; ++i)
    {
        const tPhysContact& c = other->m_contacts[i];
        if (c.m_bodyIndex != -1)
            continue;
        const float s = DotProduct(n, c.m_normal);
        if (s < 0.0f)
        {
            sB = VectorAdd(sB, VectorScale(c.m_normal, s));
            if (s < -0.95f)
            {
                *otherBlocked = 1;
                AddContact(nullptr, &negN, &g_vectorZero, 0.0f, g_vectorZero);
            }
        }
    }
    cVector3 eA = VectorSubtract(VectorAdd(negN, sA), sB);
    cVector3 eB = VectorSubtract(VectorAdd(n, sA), sB);
    if (fabsf(DotProduct(eA, eB)) > 0.95f)
    {
        const float vA = DotProduct(m_linVel, n), vB = DotProduct(other->m_linVel, n);
        const float a = fabsf(vA), b = fabsf(vB);
        float wA, wB;
        if (vA * vB < 0.0f)
        {
            wA = a;
            wB = b;
        }
        else if (a > b)
        {
            wA = 1.0f;
            wB = 0.0f;
        }
        else if (a < b)
        {
            wA = 0.0f;
            wB = 1.0f;
        }
        else
            wA = wB = 1.0f;
        const float sum = wA + wB;
        eA = VectorScale(eA, 2.0f * wA / sum);
        eB = VectorScale(eB, 2.0f * wB / sum);
    }
    m_pos = VectorAdd(m_pos, VectorScale(eA, h));
    other->m_pos = VectorAdd(other->m_pos, VectorScale(eB, h));
    rec->m_depth = 0.0f;
    UNGUARD;
}

void cPhysObj::SolveColisionAcording2ColisionPlanes(int thisBlocked, int otherBlocked,
                                                    cPhysObj* other, tColisionInfo* rec)
{
    GUARD("cPhysObj::SolveColisionAcording2ColisionPlanes");
    const float floorCos = FloorCos();
    if (thisBlocked)
    {
        rec->m_depth = 0.0f;
        rec->m_refPos = other->m_pos;
        const int level = other->m_levelFromGround;
        other->SolveColisionWithPlane(rec, g_vectorZero);
        other->m_levelFromGround = rec->m_normal.y > floorCos ? m_levelFromGround + 1 : level;
    }
    else if (otherBlocked)
    {
        rec->m_normal = VectorNegate(rec->m_normal);
        rec->m_depth = 0.0f;
        rec->m_refPos = m_pos;
        const int level = m_levelFromGround;
        SolveColisionWithPlane(rec, g_vectorZero);
        m_levelFromGround = rec->m_normal.y > floorCos ? other->m_levelFromGround + 1 : level;
    }
    UNGUARD;
}

void cPhysObj::SolveColisionWithPlane(tColisionInfo* rec, const cVector3& planeVel)
{
    GUARD("cPhysObj::SolveColisionWithPlane");
    GetOutOfColisionWithPlane(rec, g_vectorZero);
    const cVector3 n = rec->m_normal;
    if (n.y > FloorCos())
    {
        m_levelFromGround = 0;
        m_onGround = 1;
    }
    cVector3 r = VectorSubtract(rec->m_point, m_pos);
    Truncate5(r, 5);
    m_colArm = r;
    ApplyPenalty(n, 0);
    m_linVel = VectorScale(m_linVel, 0.98f);
    const cVector3 v = VectorSubtract(PointVelocity(this, r), planeVel);
    const float vn = DotProduct(v, n);
    if (vn >= 0.0f)
        return;
    cMatrix3 K = g_zero33, Kinv;
    AddCollisionMatrix(K, m_invMass, r, m_invInertiaWorld);
    // An immovable body has no collision matrix: nothing can change its velocity.
    if (!Invert(K, Kinv))
        return;
    const cVector3 J = MulVectorMatrix33(VectorScale(n, -(1.0f + m_restitCoef) * vn), Kinv);
    const cVector3 t = VectorSubtract(v, VectorScale(n, vn));
    ApplyColisionImpulse(J, 0, r, 1);
    const float tl = t.Length();
    if (tl > 0.001f && m_frictionCoef > 0.0f)
    {
        cVector3 F;
        int limited;
        ComputeFrictionImpulse(J, m_dt, F, VectorScale(t, 1.0f / tl), t, limited);
        ApplyColisionImpulse(F, 1, r, 1);
        return;
    }
    m_linVel = VectorSubtract(m_linVel, VectorScale(n, DotProduct(m_linVel, n)));
    ApplyPenalty(n, 1);
    UNGUARD;
}

void cPhysObj::GetOutOfColisionWithPlane(tColisionInfo* rec, cVector3 surfaceVel)
{
    GUARD("cPhysObj::GetOutOfColisionWithPlane");
    AddContact(nullptr, &rec->m_normal, &surfaceVel, rec->m_depth, rec->m_point);
    const cVector3& n = rec->m_normal;
    m_pos = VectorSubtract(m_pos, VectorScale(n, DotProduct(m_pos, n)));
    m_pos = VectorAdd(m_pos, VectorScale(n, DotProduct(rec->m_refPos, n) + rec->m_depth));
    rec->m_depth = 0.0f;
    UNGUARD;
}

void cPhysObj::ApplyColisionImpulse(const cVector3& J, int asForce, const cVector3& arm, int report)
{
    GUARD("cPhysObj::ApplyColisionImpulse");
    if (!asForce)
    {
        m_linVel = VectorAdd(m_linVel, VectorScale(J, m_invMass));
        m_angVel = VectorAdd(m_angVel, MulVectorMatrix33(CrossProduct(arm, J), m_invInertiaWorld));
        if (report)
        {
            m_colImpulse = J.Length();
            ApplyAbsoluteImpulse(&m_colImpulse, 0, 1);
        }
    }
    else
    {
        AddInstForce2(VectorScale(J, 1.0f / m_dt), arm);
        if (report)
        {
            m_colForceImpulse = J.Length();
            ApplyAbsoluteImpulse(&m_colForceImpulse, 1, 1);
        }
    }
    UNGUARD;
}

// Coulomb friction capped so that it does not reverse the sliding within the step. When the
// sliding would not stop within the step (or speeds up under the other forces) the friction is
// one full step of Coulomb friction.
void cPhysObj::ComputeFrictionImpulse(const cVector3& J, float dt, cVector3& out,
                                      const cVector3& tHat, const cVector3& t, int& limited)
{
    GUARD("cPhysObj::ComputeFrictionImpulse");
    limited = 0;
    float mu = m_frictionCoef;
    if (DotProduct(t, t) < 1.0f)
        mu *= m_staticFrictionFactor;
    const float Fn = J.Length() / dt;
    cVector3 Ff = VectorScale(tHat, -mu * Fn);
    const cVector3& r = m_colArm;
    const cVector3 tauF = CrossProduct(r, Ff);
    ComputeTotalResultantOfInstantaneousForces();
    ComputeTotalMomentumOfPermanentForces(g_vectorZero);
    cVector3 a = VectorScale(VectorAdd(m_instForce, Ff), m_invMass);
    a = VectorAdd(a, CrossProduct(MulVectorMatrix33(m_permTorque, m_invInertiaWorld), r));
    a = VectorAdd(a, CrossProduct(MulVectorMatrix33(tauF, m_invInertiaWorld), r));
    const float at = DotProduct(a, tHat);
    const float k = at != 0.0f ? -DotProduct(t, tHat) / at : -1.0f;
    if (k >= 0.0f && k < dt)
    {
        Ff = VectorScale(Ff, k / dt);
        limited = 1;
    }
    out = VectorScale(Ff, dt);
    UNGUARD;
}

void cPhysObj::ComputeColisionImpulse(const cVector3& n, cVector3& out, const cVector3&)
{
    GUARD("cPhysObj::ComputeColisionImpulse");
    const cVector3& r = m_colArm;
    const cVector3 v = PointVelocity(this, r);
    const cVector3 w = MulVectorMatrix33(CrossProduct(r, n), m_invInertiaWorld);
    const float den = 2.0f * (m_invMass + DotProduct(n, CrossProduct(w, r)));
    const float j = den != 0.0f ? -(1.0f + m_restitCoef) * DotProduct(v, n) / den : 0.0f;
    out = VectorScale(n, j);
    UNGUARD;
}

void cPhysObj::ComputeB2BColisionImpulse(const cVector3& n, const cVector3& point, cVector3& out,
                                         cPhysObj* other)
{
    GUARD("cPhysObj::ComputeB2BColisionImpulse");
    const cVector3 rA = VectorSubtract(point, m_pos);
    const cVector3 rB = VectorSubtract(point, other->m_pos);
    const float kA =
        m_invMass +
        DotProduct(n, CrossProduct(MulVectorMatrix33(CrossProduct(rA, n), m_invInertiaWorld), rA));
    const float kB =
        other->m_invMass +
        DotProduct(
            n, CrossProduct(MulVectorMatrix33(CrossProduct(rB, n), other->m_invInertiaWorld), rB));
    const cVector3 dv = VectorSubtract(PointVelocity(this, rA), PointVelocity(other, rB));
    const float k = kA + kB;
    // Two immovable bodies exchange nothing.
    const float j = k != 0.0f ? -(1.0f + g_bodyRestitCoef) * DotProduct(dv, n) / k : 0.0f;
    out = VectorScale(n, j);
    UNGUARD;
}

void cPhysObj::ApplyPenalty(const cVector3& n, int transfer)
{
    const cVector3 w = m_angVel;
    const cVector3 wn = VectorScale(n, DotProduct(w, n));
    const cVector3 wt = VectorSubtract(w, wn);
    float a = m_normalSpinDamp, b = m_rollDamp;
    if (DotProduct(wn, wn) < 0.5f)
        a /= m_normalSpinDampSlow;
    if (DotProduct(wt, wt) < 0.5f)
        b /= m_rollDampSlow;
    m_angVel = VectorAdd(VectorScale(wn, a), VectorScale(wt, b));
    if (transfer)
        m_linVel = VectorAdd(m_linVel, CrossProduct(VectorSubtract(w, m_angVel), m_colArm));
}

void cPhysObj::FilterColisionSpeeds()
{
    FilterSpeeds(0, 12.0f, 5.0f);
    m_colSolved = 1;
}

int cPhysObj::BodiesSeparating(cPhysObj* other, tColisionInfo* rec)
{
    const cVector3& P = rec->m_point;
    const cVector3 vThis = PointVelocity(this, VectorSubtract(P, m_pos));
    const cVector3 vOther = PointVelocity(other, VectorSubtract(P, other->m_pos));
    return DotProduct(vOther, rec->m_normal) >= DotProduct(vThis, rec->m_normal);
}

// --- operations the collision pass never calls ---

float cPhysObj::TurnBackToColisionTime(float dt, float distance, const cVector3& n,
                                       const cVector3& point, const cVector3& origin)
{
    GUARD("cPhysObj::TurnBackToColisionTime");
    // Recursion ends when the time or the miss gets small; the depth is bounded by the halving.
    float t = dt;
    for (int depth = 0; depth < 32; ++depth)
    {
        cVector3 back = VectorScale(m_angVel, -t);
        Truncate5(back, 5);
        cBasis turn;
        turn.rotate(back);
        cVector3 arm = VectorSubtract(point, origin);
        arm = MulVectorMatrix33(arm, turn.m_orientation);
        const cVector3 p = VectorAdd(VectorAdd(origin, arm), VectorScale(m_linVel, -t));
        const float miss = DotProduct(p, n) - distance;
        if (fabsf(miss) < 0.002f || t < 0.0002f)
            return t;
        t *= 0.5f;
    }
    return t;
    UNGUARD;
}

void cPhysObj::RollBack(tColisionInfo* rec)
{
    GUARD("cPhysObj::RollBack");
    const float w = m_angVel.Length();
    if (w == 0.0f || rec->m_faceContact)
        return;
    // Half of the angle the arm swept towards the contact normal in the last step.
    const cVector3 axis = VectorScale(m_angVel, 1.0f / w);
    const float angle = -0.5f * w * m_dt;
    cBasis turn;
    turn.MakeAnyRotMat(angle, axis);
    MulMatrix33(m_orientation, turn.m_orientation, m_orientation);
    m_colArm = MulVectorMatrix33(m_colArm, turn.m_orientation);
    SetInvInertia();
    UNGUARD;
}

void cPhysObj::Orizontalize(const cVector3*, int, int)
{
    GUARD("cPhysObj::Orizontalize");
    if (m_jointed && !m_orizontalizeJointed)
        return;
    // The body axis nearest to the world's up direction is turned exactly vertical.
    int best = 0;
    float bestDot = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        const float d = fabsf(m_orientation.m[i][1]);
        if (d > bestDot)
        {
            bestDot = d;
            best = i;
        }
    }
    const cVector3 axis = m_orientation.GetRow(best);
    const cVector3 up = axis.y >= 0.0f ? g_axisY : g_axisNegY;
    cVector3 turnAxis = CrossProduct(axis, up);
    const float s = turnAxis.Length();
    if (s != 0.0f)
    {
        const float angle = atan2f(s, DotProduct(axis, up));
        cBasis turn;
        turn.MakeAnyRotMat(angle, turnAxis);
        MulMatrix33(m_orientation, turn.m_orientation, m_orientation);
    }
    Truncate3(m_orientation, unsigned(m_decimals));
    cVector3 r0 = m_orientation.GetRow(0), r1 = m_orientation.GetRow(1);
    r0.Normalize();
    cVector3 r2 = CrossProduct(r0, r1);
    r2.Normalize();
    r1 = CrossProduct(r2, r0);
    m_orientation.SetRow(0, r0);
    m_orientation.SetRow(1, r1);
    m_orientation.SetRow(2, r2);
    SetInvInertia();
    UNGUARD;
}

void cPhysObj::RecomputeFrictionImpulse(const cVector3& n, float& out, cVector3& dir)
{
    GUARD("cPhysObj::RecomputeFrictionImpulse");
    // The contact point's response to a unit impulse along n, split into its normal and
    // tangential parts.
    const cVector3& r = m_colArm;
    const cVector3 response =
        VectorAdd(VectorScale(n, m_invMass),
                  CrossProduct(MulVectorMatrix33(CrossProduct(r, n), m_invInertiaWorld), r));
    const float normal = DotProduct(response, n);
    dir = VectorSubtract(response, VectorScale(n, normal));
    const float tangential = dir.Length();
    dir.Normalize();
    out = normal != 0.0f ? tangential / normal : 0.0f;
    UNGUARD;
}
