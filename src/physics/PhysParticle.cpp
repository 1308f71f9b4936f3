/*
 * Moves point particles by Verlet integration and holds them together or in place with links. A
 * particle stores no velocity: it is the gap between m_pos and m_oldPos, so whatever shifts m_pos
 * alone also changes the motion. ComputeForces restarts the force from gravity, so AddForce and
 * the planar link's ComputeConstraint belong after it and before Integrate. TestCollisions leaves
 * the contact that SolveCollisions, ComputeForces and Integrate then read.
 */
#include "physics/PhysParticle.h"

#include "foundation/debug/Guard.h"
#include "world/bsp/BspTree.h"

int cPhysLink::s_linkCounter = 0;

namespace
{
// The contact point is held this far off the surface, towards the particle.
constexpr float kContactOffset = 0.1f;
// What SolveCollisions adds along the contact normal.
constexpr float kSolveOffset = 0.001f;
// A particle on a floor steeper than this (normal y) keeps only 5 % of its motion.
constexpr float kFloorNormalY = 0.75f;
// Used directly as an acceleration along y; the mass does not scale it.
constexpr float kGravity = -8.0f;
constexpr float kAirKeep = 0.99999f;
constexpr float kFloorKeep = 0.05f;
constexpr float kPlaneDeadZone = 0.001f;
constexpr float kPlanePenalty = 49.0f;
} // namespace

// ---------------------------------------------------------------------------------------------
// cPhysParticle

cPhysParticle::cPhysParticle()
    : m_force(g_vectorZero), m_mass(100.0f), m_colliding(0), m_colNormal(g_vectorZero),
      m_pos(g_vectorZero), m_oldPos(g_vectorZero), m_colPos(g_vectorZero), m_index(0)
{
}

void cPhysParticle::SetPosition(const cVector3& p)
{
    // Setting both positions leaves the particle at rest.
    m_pos = p;
    m_oldPos = p;
}

// Gives the position from before the last Integrate, not the newest m_pos.
cVector3* cPhysParticle::GetPosition(cVector3* out)
{
    *out = m_oldPos;
    return out;
}

void cPhysParticle::ComputeForces()
{
    // A particle this light gets no gravity, and its force is not reset, so earlier AddForce calls
    // stay in it.
    if (m_mass <= 0.0001f)
        return;
    m_force.Set(0.0f, kGravity, 0.0f);
    if (m_colliding)
        m_force = VectorAdd(m_force, VectorSubtract(m_oldPos, m_pos));
}

void cPhysParticle::Integrate(float dt)
{
    const cVector3 p = m_pos;
    const cVector3 motion = VectorSubtract(p, m_oldPos);
    // A contact counts as floor when its normal is within about 41 degrees of straight up; steeper
    // ones keep the air factor.
    const float keep = (m_colliding && m_colNormal.y > kFloorNormalY) ? kFloorKeep : kAirKeep;
    // With dt 0.1 a force of -8 adds -0.08 to y. The motion is a distance per step, not scaled by
    // dt, so speed holds only while dt stays the same.
    m_pos = VectorAdd(VectorAdd(p, VectorScale(motion, keep)), VectorScale(m_force, dt * dt));
    m_oldPos = p;
}

void cPhysParticle::TestCollisions()
{
    m_colliding = 0;
    m_colPos = g_vectorZero;
    m_colNormal = g_vectorZero;
    if (!g_world)
        return;
    int hits = 0;
    for (int i = 0; i < kRays; ++i)
    {
        tRayHit hit;
        if (g_world->RayHit(m_pos, g_axisDirections[i], kRayLength, &hit, kContentMask) != 1)
            continue;
        m_colliding = 1;
        cVector3 d = VectorSubtract(m_pos, hit.m_point);
        d.Normalize();
        // For a particle at y 5 and a floor hit at 4.7 this adds 4.8; alone, with an upright
        // normal, it makes SolveCollisions place the particle at 4.801.
        m_colPos = VectorAdd(m_colPos, VectorAdd(hit.m_point, VectorScale(d, kContactOffset)));
        ++hits;
        m_colNormal = VectorAdd(m_colNormal, hit.m_normal);
    }
    if (hits)
    {
        m_colNormal.Normalize();
        m_colPos = VectorScale(m_colPos, 1.0f / float(hits));
    }
}

void cPhysParticle::SolveCollisions()
{
    // m_oldPos is left alone, so the correction counts as motion in the next Integrate.
    if (m_colliding)
        m_pos = VectorAdd(m_colPos, VectorScale(m_colNormal, kSolveOffset));
}

void cPhysParticle::AddForce(const cVector3& f)
{
    m_force = VectorAdd(m_force, f);
}

// ---------------------------------------------------------------------------------------------
// cPhysLink

cPhysLink::cPhysLink()
    : m_first(nullptr), m_second(nullptr), m_id(s_linkCounter++), m_restLength(0.0f), m_active(0)
{
}

void cPhysLink::Link(cPhysParticle* first, cPhysParticle* second)
{
    GUARD("cPhysLink::Link");
    if (!first)
    {
        cDebugSystem::AssertHelper("first", __FILE__, __LINE__);
        // Continued past the assertion: the link stays dead rather than be stepped on null.
        m_first = m_second = nullptr;
        return;
    }
    m_first = first;
    m_second = second;
    // The rest length is the present gap, so place the particles before linking. Without a second
    // particle the length is kept, and only a planar link still works.
    if (second)
        m_restLength = VectorSubtract(first->m_pos, second->m_pos).Length();
    UNGUARD;
}

void cPhysLink::ApplyConstraint()
{
    if (!m_first || !m_second)
        return;
    const cVector3 d = VectorSubtract(m_first->m_pos, m_second->m_pos);
    const float r2 = m_restLength * m_restLength;
    // Approximates the exact correction without a square root: at rest length 10 and distance 11,
    // f is about -0.0475 and the new distance about 9.95. Both ends move equally, whatever their
    // masses.
    const float f = r2 / (r2 + DotProduct(d, d)) - 0.5f;
    m_first->m_pos = VectorAdd(m_first->m_pos, VectorScale(d, f));
    m_second->m_pos = VectorSubtract(m_second->m_pos, VectorScale(d, f));
}

// ---------------------------------------------------------------------------------------------
// cPhysLinkSpring

cPhysLinkSpring::cPhysLinkSpring()
    : m_stiffness(200.0f), m_damping(0.1f), m_minLength2(0.0f), m_maxLength2(0.0f)
{
}

void cPhysLinkSpring::SetSpring(float stiffness, float damping)
{
    m_stiffness = stiffness;
    m_damping = damping;
}

// Call this before the first ApplyConstraint: both limits start at 0, so any gap would be over the
// maximum and be pulled almost shut. A restLength of about zero keeps the one from Link.
void cPhysLinkSpring::SetLimits(float minLength, float maxLength, float restLength)
{
    m_minLength2 = minLength * minLength;
    m_maxLength2 = maxLength * maxLength;
    if (restLength > 0.000001f)
        m_restLength = restLength;
}

// Only the limits act here; between them the particles are untouched and m_active stays 0. With
// maximum 10 and distance 12, f is about -0.089 and the new distance about 9.86.
void cPhysLinkSpring::ApplyConstraint()
{
    m_active = 0;
    if (!m_first || !m_second)
        return;
    const cVector3 d = VectorSubtract(m_first->m_pos, m_second->m_pos);
    const float L2 = DotProduct(d, d);
    float target;
    if (L2 < m_minLength2)
        target = m_minLength2;
    else if (L2 > m_maxLength2)
        target = m_maxLength2;
    else
        return;
    m_active = 1;
    // 0.499 rather than 0.5: a link at its limit still leans a little towards the inside.
    const float f = target / (target + L2) - 0.499f;
    m_first->m_pos = VectorAdd(m_first->m_pos, VectorScale(d, f));
    m_second->m_pos = VectorSubtract(m_second->m_pos, VectorScale(d, f));
}

// ---------------------------------------------------------------------------------------------
// cPhysLinkPlanar

cPhysLinkPlanar::cPhysLinkPlanar() : m_flags(0), m_normal(g_vectorZero), m_point(g_vectorZero) {}

void cPhysLinkPlanar::SetPlane(const cVector3& normal, const cVector3& point, int flags)
{
    m_normal = normal;
    // Unit length makes the dot product in ComputeConstraint a true distance from the plane.
    m_normal.Normalize();
    m_point = point;
    m_flags = flags;
}

void cPhysLinkPlanar::ComputeConstraint()
{
    if (!m_flags || !m_first)
        return;
    const float s = DotProduct(VectorSubtract(m_first->m_pos, m_point), m_normal);
    // PLANE_POSITIVE keeps the particle on the normal's side, PLANE_NEGATIVE on the other, and
    // PLANE_ON pulls from both sides with no dead zone. At s = -0.1 the force gains 4.9 along the
    // normal.
    if (((m_flags & PLANE_POSITIVE) && s < -kPlaneDeadZone) ||
        ((m_flags & PLANE_NEGATIVE) && s > kPlaneDeadZone) || (m_flags & PLANE_ON))
        m_first->m_force = VectorSubtract(m_first->m_force, VectorScale(m_normal, kPlanePenalty * s));
}
