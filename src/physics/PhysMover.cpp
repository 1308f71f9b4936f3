/*
 * Steps a body through time and resolves its contacts with planes and other bodies. Update sums
 * the forces, then Integrate turns them into velocity and position and drops the instant forces.
 * SolveColisions separates the pair, sorts both bodies into categories and hands the contact
 * record to one pairwise solver. The solvers answer with impulses that either change velocity at
 * once or are queued as instant forces for the next Integrate. Both paths share m_dt, which
 * Integrate stores, so a step must have run before a queued impulse can be converted. Zero inverse
 * mass marks a body that impulses cannot move.
 */
#include "physics/PhysMover.h"

#include "foundation/debug/Guard.h"
#include "physics/PhysConfig.h"

#include <cmath>

namespace
{
enum eCategory
{
    CAT_PLAYER = 0,
    CAT_FIXED_MOVER = 1,
    CAT_FREE_MOVER = 2,
    CAT_OBJECT = 3,
};

// The player test comes first, so a player is CAT_PLAYER whatever its geometric type or mass.
// SolveColisions casts bodies to cPhysMover on the strength of this result, so a player or a body
// of geometric type 2 has to be a cPhysMover.
int Category(const cPhysObj* b)
{
    if (b->m_isPlayer)
        return CAT_PLAYER;
    if (b->m_geometricType != 2)
        return CAT_OBJECT;
    return b->m_invMass == 0.0f ? CAT_FIXED_MOVER : CAT_FREE_MOVER;
}

// Callers must rule out zero inverse mass first, since the division has no finite result there.
float MassOf(const cPhysObj* b)
{
    return 1.0f / b->m_invMass;
}
} // namespace

cPhysMover::cPhysMover()
{
    GUARD("cMover::cMover");
    cPhysMover::Init();
    UNGUARD;
}

cPhysMover::cPhysMover(float mass) : cPhysObj(mass)
{
    GUARD("cPhysMover::cPhysMover1");
    cPhysMover::Init();
    UNGUARD;
}

cPhysMover::cPhysMover(float mass, const cVector3& pos) : cPhysObj(mass, pos)
{
    GUARD("cPhysMover::cPhysMover2");
    cPhysMover::Init();
    UNGUARD;
}

cPhysMover::cPhysMover(float mass, const cVector3& pos, const cVector3& vel)
    : cPhysObj(mass, pos, vel)
{
    GUARD("cPhysMover::cPhysMover3");
    cPhysMover::Init();
    UNGUARD;
}

// Can be run again on the same body: an id of -1 means the force has no slot yet, and any other id
// has its slot overwritten, so repeated calls do not pile up permanent forces. A body with zero
// inverse mass gets a zero weight but still owns a slot.
void cPhysMover::Init()
{
    GUARD("cPhysMover::Init");
    cVector3 weight = g_vectorZero;
    if (m_invMass != 0.0f)
    {
        m_mass = 1.0f / m_invMass;
        weight.Set(0.0f, g_gravity * m_mass, 0.0f);
    }
    if (m_gravityForceId == -1)
        m_gravityForceId = AddPermForce2(weight);
    else
        ModifyPermForce(m_gravityForceId, weight);
    if (m_userForceId == -1)
        m_userForceId = AddPermForce2(g_vectorZero);
    else
        ModifyPermForce(m_userForceId, g_vectorZero);
    if (m_moverForceId == -1)
        m_moverForceId = AddPermForce2(g_vectorZero);
    else
        ModifyPermForce(m_moverForceId, g_vectorZero);
    // Category tests for this value; without it a non-player mover would be handled as a plain
    // object.
    m_geometricType = 2;
    UNGUARD;
}

void cPhysMover::SetMass(float mass)
{
    GUARD("cPhysMover::SetMass");
    const bool hasWeight = m_gravityForceId >= 0 && m_gravityForceId < kPhysMaxPermForces;
    if (mass != 0.0f)
    {
        if (hasWeight)
        {
            // The weight is scaled by new mass over old mass, so the old m_invMass must be read
            // before it is replaced. Going from 50 to 100 gives 100 * 0.02 = 2, which doubles the
            // stored force.
            const cVector3 w =
                VectorScale(m_permForces[m_gravityForceId].m_force, mass * m_invMass);
            m_invMass = 1.0f / mass;
            ModifyPermForce(m_gravityForceId, w);
        }
        else
            m_invMass = 1.0f / mass;
        return;
    }
    m_invMass = 0.0f;
    ModifyPermForce(m_gravityForceId, g_vectorZero);
    m_levelFromGround = 0;
    UNGUARD;
}

void cPhysMover::ComputeForcesAndTorques()
{
    totalResultantOfForces();
}

void cPhysMover::Update(float dt)
{
    GUARD("cPhysMover::Update");
    // Has to precede Integrate, which reads m_force and then resets the count of instant forces.
    ComputeForcesAndTorques();
    Integrate(dt);
    UNGUARD;
}

void cPhysMover::Integrate(float dt)
{
    GUARD("cPhysMover::Integrate");
    // Stored because air friction, ApplyColisionImpulse and the contact solvers need the step
    // length and do not receive it as an argument.
    m_dt = dt;
    m_linVel = VectorAdd(m_linVel, VectorScale(m_force, m_invMass * dt));
    ApplyLinearAirFriction();
    // Added after air friction, so the extra velocity is not damped in the step that introduces
    // it.
    m_linVel = VectorAdd(m_linVel, m_extraVel);
    Truncate5(m_linVel, 5);
    FilterSpeeds(0, 12.0f, 5.0f);
    // Uses the velocity just updated, truncated and filtered, so the distance moved matches the
    // m_linVel that is kept.
    m_pos = VectorAdd(m_pos, VectorScale(m_linVel, dt));
    m_lastPos = m_pos;
    m_lastLinVel = m_linVel;
    // Instant forces and extra velocity count for one step; left in place, they would be applied
    // again in the next one.
    m_nInstForces = 0;
    m_extraVel = g_vectorZero;
    UNGUARD;
}

// Acts only at ground level 1000 and on bodies with mass. The loss is proportional to horizontal
// speed, and y is left out so that falling is not slowed.
void cPhysMover::ApplyLinearAirFriction()
{
    if (m_levelFromGround != 1000 || m_invMass == 0.0f)
        return;
    const float k = g_airFriction * 61.3f * m_invMass * m_dt;
    m_linVel.x -= k * m_linVel.x;
    m_linVel.z -= k * m_linVel.z;
}

int cPhysMover::TestStop()
{
    GUARD("cPhysMover::TestStop");
    if (!m_active && !m_colliding)
        return 1;
    const cVector3 v = VectorAdd(m_linVel, m_extraVel);
    const float v2 = DotProduct(v, v);
    if (m_invMass == 0.0f && m_jointed)
        return v2 < 0.01f;
    // Looks at m_linVel alone, so a body without mass can stop here even when its pending extra
    // velocity would fail the test below.
    if (m_invMass == 0.0f && DotProduct(m_linVel, m_linVel) < 0.25f && m_levelFromGround < 1000)
        return 1;
    return v2 < 0.25f && m_levelFromGround < 1000;
    UNGUARD;
}

void cPhysMover::ApplyColisionImpulse(const cVector3& impulse, int asForce, const cVector3& arm,
                                      int damageFlag)
{
    GUARD("cPhysMover::ApplyColisionImpulse");
    if (asForce)
    {
        // Dividing by the step makes a force that Integrate multiplies by the step again. With
        // m_dt 0.02, an impulse of 10 becomes a force of 500, and 500 * 0.02 restores 10.
        AddInstForce2(VectorScale(impulse, 1.0f / m_dt), arm);
        m_colForceImpulse = impulse.Length();
        ApplyAbsoluteImpulse(&m_colForceImpulse, 1, damageFlag);
    }
    else
    {
        m_linVel = VectorAdd(m_linVel, VectorScale(impulse, m_invMass));
        m_angVel =
            VectorAdd(m_angVel, MulVectorMatrix33(CrossProduct(arm, impulse), m_invInertiaWorld));
        m_colImpulse = impulse.Length();
        ApplyAbsoluteImpulse(&m_colImpulse, 0, damageFlag);
    }
    UNGUARD;
}

void cPhysMover::ApplyAbsoluteImpulse(const float* impulse, int asForce, int damageFlag)
{
    // Scaling a local copy keeps the caller's m_colImpulse or m_colForceImpulse at its unscaled
    // length.
    float m = *impulse;
    if (!damageFlag)
        m *= 3.0f;
    cPhysObj::ApplyAbsoluteImpulse(&m, asForce, 1);
}

void cPhysMover::SolveColisionWithPlane(tColisionInfo* rec, const cVector3& planeVel)
{
    if (m_isPlayer)
        SolvePlayerVSPlane(rec, planeVel);
    else
        SolveMoverVSPlane(rec, planeVel);
}

// A null other means contact with a plane moving at planeVel. For two bodies the normal points
// from this body towards the other, and the pairwise solvers rely on that direction.
void cPhysMover::SolveColisions(cPhysObj* other, tColisionInfo* rec, const cVector3& planeVel)
{
    GUARD("cPhysMover::SolveColisions");
    if (!other)
    {
        SolveColisionWithPlane(rec, planeVel);
        return;
    }
    int stackedThis = 0, stackedOther = 0;
    GetOutOfColisionWithBody(rec, other, &stackedThis, &stackedOther);
    // Stacked contacts take a separate route, but only if both bodies have mass; otherwise the
    // category dispatch below handles them.
    if ((stackedThis || stackedOther) && m_invMass != 0.0f && other->m_invMass != 0.0f)
    {
        SolveColisionAcording2ColisionPlanes(stackedThis, stackedOther, other, rec);
        return;
    }
    const int self = Category(this);
    const int theirs = Category(other);
    // Needed whenever the roles are swapped, so that the normal again points from the body whose
    // solver runs towards its partner.
    auto negate = [rec]() { rec->m_normal = VectorNegate(rec->m_normal); };
    if (self == CAT_PLAYER)
    {
        switch (theirs)
        {
        case CAT_PLAYER:
            SolvePlayerVSPlayer(rec, other);
            break;
        case CAT_FIXED_MOVER:
            SolvePlayerVSElevator(rec, other);
            break;
        case CAT_FREE_MOVER:
            SolvePlayerVSMover(rec, other);
            break;
        default:
            if (other->m_invMass != 0.0f)
                SolvePlayerVSObject(rec, other);
            else
            {
                negate();
                other->SolveColisions(this, rec, g_vectorZero);
            }
            break;
        }
    }
    else if (self == CAT_FIXED_MOVER)
    {
        switch (theirs)
        {
        case CAT_PLAYER:
            // SolvePlayerVSElevator flips the normal once more. For a player on top, (0,1,0)
            // becomes (0,-1,0) here and (0,1,0) again there, which is a floor.
            negate();
            static_cast<cPhysMover*>(other)->SolvePlayerVSElevator(rec, this);
            break;
        case CAT_FIXED_MOVER:
            break;
        case CAT_FREE_MOVER:
            negate();
            static_cast<cPhysMover*>(other)->SolveMoverVsElevator(rec, this);
            break;
        default:
            // The object sees this body as a plane moving at m_linVel. The normal already points
            // out towards the object, so it is not flipped.
            rec->m_refPos = other->m_pos;
            other->SolveColisions(nullptr, rec, m_linVel);
            break;
        }
    }
    else
    {
        switch (theirs)
        {
        case CAT_PLAYER:
            negate();
            static_cast<cPhysMover*>(other)->SolvePlayerVSMover(rec, this);
            break;
        case CAT_FIXED_MOVER:
            SolveMoverVsElevator(rec, other);
            break;
        case CAT_FREE_MOVER:
            SolveMoverVsMover(rec, other);
            break;
        default:
            SolveMoverVSObject(rec, other);
            break;
        }
    }
    UNGUARD;
}

// A slope too steep to stand on pushes the mover out sideways, by the horizontal part of its
// penetration, and never lifts it.
void cPhysMover::GetOutOfColisionWithPlane(tColisionInfo* rec, cVector3 planeVel)
{
    GUARD("cPhysMover::GetOutOfColisionWithPlane");
    const float floorCos = FloorCos();
    cVector3& n = rec->m_normal;
    if (n.y < floorCos)
    {
        m_bumped = 1;
        if (n.y > 0.0f)
        {
            // The root is the horizontal length of a unit normal. If (0.8, 0.6, 0) counts as too
            // steep, a depth of 0.5 becomes 0.4 and the normal becomes (1, 0, 0).
            rec->m_depth *= sqrtf(1.0f - n.y * n.y);
            n.y = 0.0f;
            const float l = sqrtf(n.x * n.x + n.z * n.z);
            if (l != 0.0f)
            {
                n.x /= l;
                n.z /= l;
            }
        }
    }
    cPhysObj::GetOutOfColisionWithPlane(rec, planeVel);
    UNGUARD;
}

void cPhysMover::GetOutOfColisionWithBody(tColisionInfo* rec, cPhysObj* other, int* stackedThis,
                                          int* stackedOther)
{
    GUARD("cPhysMover::GetOutOfColisionWithBody");
    const float floorCos = FloorCos();
    if (rec->m_normal.y < floorCos)
        m_bumped = 1;
    if (other->m_isPlayer == 1 && rec->m_normal.y > -floorCos)
        other->m_bumped = 1;
    cPhysObj::GetOutOfColisionWithBody(rec, other, stackedThis, stackedOther);
    UNGUARD;
}

void cPhysMover::SolvePlayerVSPlane(tColisionInfo* rec, const cVector3& planeVel)
{
    GUARD("cPhysMover::SolvePlayerVSPlane");
    // Must run before the normal is copied, because it may flatten rec->m_normal; the impulse then
    // follows the same sideways direction as the push.
    GetOutOfColisionWithPlane(rec, planeVel);
    const cVector3 n = rec->m_normal;
    const cVector3 r = VectorSubtract(m_linVel, planeVel);
    ComputeTotalResultantOfInstantaneousForces();
    // Adds the velocity change that queued instant forces will cause, so this contact answers the
    // motion expected after the next step and not just the current velocity.
    const cVector3 rp = VectorAdd(r, VectorScale(m_instForce, m_dt * m_invMass));
    const float vn = DotProduct(rp, n);
    if (vn >= 0.0f)
    {
        if (n.y > 0.0f)
            m_linVel = VectorSubtract(m_linVel, VectorScale(n, DotProduct(m_linVel, n)));
        TakeNoDamage();
    }
    else
    {
        if (IsCrushed() && m_takesDamage)
        {
            m_damage += 100.0f;
            return;
        }
        // A player who was standing takes no landing damage.
        if (m_state->m_levelFromGround < 100)
            TakeNoDamage();
    }
    const bool floor = n.y > FloorCos();
    if (floor)
    {
        m_levelFromGround = 0;
        m_onGround = 1;
    }
    if (m_invMass == 0.0f)
        return;
    const float mass = MassOf(this);
    // ApplyColisionImpulse multiplies by inverse mass, so the mass cancels: an approach at vn = -3
    // with mass 80 gives an impulse of 240 and a velocity change of 3 along the normal.
    const cVector3 J = VectorScale(n, -vn * mass);
    ApplyColisionImpulse(J, 0, g_vectorZero, 1);
    const cVector3 t = VectorSubtract(rp, VectorScale(n, DotProduct(rp, n)));
    // Off the floor the zero coefficient skips friction altogether, so walls and steep slopes do
    // not hold a player.
    const float coefficient = floor ? 100.0f : 0.0f;
    if (DotProduct(t, t) > 0.00001f && coefficient > 0.01f)
    {
        cVector3 F;
        ComputePlayerFriction(t, J, coefficient, F);
        ApplyColisionImpulse(F, 1, g_vectorZero, 1);
    }
    UNGUARD;
}

void cPhysMover::SolveMoverVSPlane(tColisionInfo* rec, const cVector3& planeVel)
{
    GUARD("cPhysMover::SolveMoverVSPlane");
    GetOutOfColisionWithPlane(rec, g_vectorZero);
    // Clears the depth once the overlap has been dealt with, so later users of the record find no
    // penetration left.
    rec->m_depth = 0.0f;
    if (m_invMass == 0.0f)
        return;
    const cVector3 n = rec->m_normal;
    const bool floor = n.y > FloorCos();
    if (floor)
    {
        m_levelFromGround = 0;
        m_onGround = 1;
    }
    const cVector3 r = VectorSubtract(m_linVel, planeVel);
    const float rn = DotProduct(r, n);
    const cVector3 t = VectorSubtract(r, VectorScale(n, rn));
    if (rn > 0.0f)
        return;
    const float mass = MassOf(this);
    const cVector3 Jn = VectorScale(n, -rn * mass);
    ApplyColisionImpulse(Jn, 0, g_vectorZero, 0);
    const float tl = t.Length();
    // Below a slip speed of 2 the coefficient is scaled by the body's own static friction factor.
    float mu = 0.7f;
    if (tl < 2.0f)
        mu = 0.7f * m_staticFrictionFactor;
    if (tl == 0.0f || mu == 0.0f || !floor)
        return;
    // Friction is limited to the impulse that stops the slide, so it cannot reverse it. With mass
    // 10, normal speed 1 and mu 0.7 the limit is 7: a slide of 3 needs 30 and gets 7, while a
    // slide of 0.5 needs 5 and gets 5.
    cVector3 f = VectorScale(t, -mu * Jn.Length() / tl);
    const cVector3 stop = VectorScale(t, -mass);
    if (DotProduct(f, f) > DotProduct(stop, stop))
        f = stop;
    ApplyColisionImpulse(f, 1, g_vectorZero, 0);
    UNGUARD;
}

void cPhysMover::SolvePlayerVSPlayer(tColisionInfo* rec, cPhysObj* other)
{
    GUARD("cPhysMover::SolvePlayerVSPlayer");
    const cVector3 n = rec->m_normal;
    const cVector3 savedThis = m_linVel, savedOther = other->m_linVel;
    const float vA = DotProduct(m_linVel, n), vB = DotProduct(other->m_linVel, n);
    const cVector3 rel = VectorSubtract(m_linVel, other->m_linVel);
    const cVector3 t = VectorSubtract(rel, VectorScale(n, DotProduct(rel, n)));
    // Moving against the normal while the other moves along it means the players are already
    // parting.
    if (vA < 0.0f && vB > 0.0f)
        return;
    if (vA * vB < 0.0f)
    {
        // Players running into each other both lose their normal speed. When both move the same
        // way, the faster one takes the slower one's: 3 and 1 become 1 and 1.
        m_linVel = VectorSubtract(m_linVel, VectorScale(n, vA));
        other->m_linVel = VectorSubtract(other->m_linVel, VectorScale(n, vB));
    }
    else if (fabsf(vA) >= fabsf(vB))
        m_linVel = VectorAdd(m_linVel, VectorScale(n, vB - vA));
    else
        other->m_linVel = VectorAdd(other->m_linVel, VectorScale(n, vA - vB));
    // Two massless players: separated by position only.
    const float invSum = m_invMass + other->m_invMass;
    if (invSum == 0.0f)
        return;
    // Friction between players applies only when one is above the other, in either order, hence
    // the absolute value.
    if (!(fabsf(n.y) > FloorCos()))
        return;
    const float massThis = m_invMass != 0.0f ? MassOf(this) : 0.0f;
    const float massOther = other->m_invMass != 0.0f ? MassOf(other) : 0.0f;
    const cVector3 P =
        VectorAdd(VectorScale(VectorSubtract(savedThis, m_linVel), massThis),
                  VectorScale(VectorSubtract(savedOther, other->m_linVel), massOther));
    const float tl = t.Length();
    if (DotProduct(t, t) > 0.0f && DotProduct(P, P) != 0.0f)
    {
        // tl / invSum is the impulse that would end the relative slide, so it caps the friction.
        const float f = fminf(50.0f * P.Length(), tl / invSum);
        const cVector3 J = VectorScale(t, -f / tl);
        ApplyColisionImpulse(J, 1, g_vectorZero, 0);
        other->ApplyColisionImpulse(VectorNegate(J), 1, g_vectorZero, 0);
    }
    UNGUARD;
}

void cPhysMover::SolvePlayerVSElevator(tColisionInfo* rec, cPhysObj* other)
{
    GUARD("cPhysMover::SolvePlayerVSElevator");
    // The plane solver expects a normal pointing out of the surface towards the player, the
    // reverse of the body-to-body direction. The elevator's velocity then serves as the plane's
    // velocity.
    rec->m_normal = VectorNegate(rec->m_normal);
    rec->m_refPos = m_pos;
    SolveColisionWithPlane(rec, other->m_linVel);
    UNGUARD;
}

void cPhysMover::SolveMoverVsElevator(tColisionInfo* rec, cPhysObj* other)
{
    GUARD("cPhysMover::SolveMoverVsElevator");
    rec->m_normal = VectorNegate(rec->m_normal);
    rec->m_refPos = m_pos;
    SolveColisionWithPlane(rec, other->m_linVel);
    UNGUARD;
}

void cPhysMover::SolvePlayerVSMover(tColisionInfo* rec, cPhysObj* other)
{
    GUARD("cPhysMover::SolvePlayerVSMover");
    if (!m_active)
        ForceActivate();
    if (!other->m_active)
        other->ForceActivate();
    const cVector3 n = rec->m_normal;
    if (DotProduct(m_linVel, n) < 0.0f && DotProduct(other->m_linVel, n) > 0.0f)
        return;
    const float invSum = m_invMass + other->m_invMass;
    if (invSum == 0.0f)
        return;
    // Only 0.8 of the player's velocity counts. A player of mass 80 at 5 against a resting mover
    // of mass 20 gives 4 / 0.0625 = 64: the mover gains 3.2 at once, and the player loses 0.8
    // through a queued force.
    const cVector3 w = VectorSubtract(VectorScale(m_linVel, 0.8f), other->m_linVel);
    const cVector3 J = VectorScale(n, -DotProduct(w, n) / invSum);
    ApplyColisionImpulse(J, 1, g_vectorZero, 0);
    other->ApplyColisionImpulse(VectorNegate(J), 0, g_vectorZero, 0);
    UNGUARD;
}

void cPhysMover::SolveMoverVsMover(tColisionInfo* rec, cPhysObj* other)
{
    GUARD("cPhysMover::SolveMoverVsMover");
    if (!m_active)
        ForceActivate();
    if (!other->m_active)
        other->ForceActivate();
    const cVector3 n = rec->m_normal;
    if (DotProduct(m_linVel, n) < 0.0f && DotProduct(other->m_linVel, n) > 0.0f)
        return;
    const float invSum = m_invMass + other->m_invMass;
    if (invSum == 0.0f)
        return;
    const cVector3 r = VectorSubtract(m_linVel, other->m_linVel);
    const float rn = DotProduct(r, n);
    const cVector3 t = VectorSubtract(r, VectorScale(n, rn));
    // Leaves both movers with the same normal speed, without bounce. Two bodies of mass 10 closing
    // at 4 exchange an impulse of 20 and change by 2 each.
    const cVector3 J = VectorScale(n, -rn / invSum);
    ApplyColisionImpulse(J, 0, g_vectorZero, 0);
    other->ApplyColisionImpulse(VectorNegate(J), 0, g_vectorZero, 0);
    if (DotProduct(t, t) > 0.0f && DotProduct(J, J) > 0.0f)
    {
        const float tl = t.Length();
        const float f = fminf(0.7f * J.Length(), tl / invSum);
        const cVector3 F = VectorScale(t, -f / tl);
        ApplyColisionImpulse(F, 1, g_vectorZero, 0);
        other->ApplyColisionImpulse(VectorNegate(F), 1, g_vectorZero, 0);
    }
    UNGUARD;
}

void cPhysMover::SolveMoverVSObject(tColisionInfo* rec, cPhysObj* other)
{
    SolvePlayerVSObject(rec, other);
}

void cPhysMover::SolvePlayerVSObject(tColisionInfo* rec, cPhysObj* other)
{
    GUARD("cPhysMover::SolvePlayerVSObject");
    // The crush test in SolvePlayerVSPlane reads this flag, so touching an object holds off that
    // damage until the flag is set again.
    m_takesDamage = 0;
    if (BodiesSeparating(other, rec))
        return;
    // A carried object follows its carrier.
    if (other->m_jointed && 0.5f * m_invMass < other->m_invMass)
    {
        // Reached when the jointed object has less than twice the carrier's mass: a carrier of 80
        // takes along anything under 160. No impulse is exchanged, so the load does not slow its
        // carrier.
        other->m_linVel = m_linVel;
        other->m_angVel = g_vectorZero;
        return;
    }
    const cVector3 n = rec->m_normal;
    const cVector3 rO = VectorSubtract(rec->m_point, other->m_pos);
    const cVector3 vrel = VectorSubtract(
        VectorScale(m_linVel, 0.8f), VectorAdd(other->m_linVel, CrossProduct(other->m_angVel, rO)));
    const float c = 1.0f - 0.8f;
    // Takes back the fifth of the normal motion that vrel leaves out. At speed 5 and a step of
    // 0.02 the body moves back by 0.02.
    m_pos = VectorSubtract(m_pos, VectorScale(n, c * m_dt * DotProduct(m_linVel, n)));
    // Inverse mass felt at the contact point: both linear terms plus the object's resistance to
    // turning about its centre. This body adds no rotational term.
    const float k =
        DotProduct(
            CrossProduct(MulVectorMatrix33(CrossProduct(rO, n), other->m_invInertiaWorld), rO), n) +
        m_invMass + other->m_invMass;
    if (k == 0.0f)
        return;
    const cVector3 J = VectorScale(n, -DotProduct(vrel, n) / k);
    ApplyColisionImpulse(J, 0, g_vectorZero, 0);
    other->ApplyColisionImpulse(VectorNegate(J), 0, g_vectorZero, 0);
    UNGUARD;
}

// Cancels the whole slide, ignoring the normal impulse and coefficient: a slide of 2 at mass 80
// gives -160. The caller must have excluded zero inverse mass.
void cPhysMover::ComputePlayerFriction(const cVector3& slide, const cVector3&, float, cVector3& out)
{
    out = VectorScale(slide, -1.0f / m_invMass);
}
