/*
 * Sets up a box-shaped rigid body. The constructors pass mass and position to cPhysObj, store the
 * half-sizes and then run Init, which derives mass, inertia and weight from the half-sizes and the
 * base's inverse mass, so both must be set before it runs.
 */
#include "physics/PhysParalelipiped.h"

#include "foundation/debug/Guard.h"
#include "physics/PhysConfig.h"

#include <limits>

cPhysParalelipiped::cPhysParalelipiped() : m_halfSize(2.0f, 2.0f, 2.0f)
{
    GUARD("cPhysParalelipiped::cPhysParalelipiped");
    cPhysParalelipiped::Init();
    UNGUARD;
}

cPhysParalelipiped::cPhysParalelipiped(float mass) : cPhysObj(mass), m_halfSize(2.0f, 2.0f, 2.0f)
{
    GUARD("cPhysParalelipiped::cPhysParalelipiped");
    cPhysParalelipiped::Init();
    UNGUARD;
}

cPhysParalelipiped::cPhysParalelipiped(float mass, float hx, float hy, float hz)
    : cPhysObj(mass), m_halfSize(hx, hy, hz)
{
    GUARD("cPhysParalelipiped::cPhysParalelipiped");
    cPhysParalelipiped::Init();
    UNGUARD;
}

cPhysParalelipiped::cPhysParalelipiped(float mass, float hx, float hy, float hz,
                                       const cVector3& pos)
    : cPhysObj(mass, pos), m_halfSize(hx, hy, hz)
{
    GUARD("cPhysParalelipiped::cPhysParalelipiped");
    cPhysParalelipiped::Init();
    UNGUARD;
}

void cPhysParalelipiped::Init()
{
    GUARD("cPhysParalelipiped::Init");
    m_inertia = g_zero33;
    m_invInertiaWorld = g_zero33;
    cVector3 weight = g_vectorZero;
    // An inverse mass of 0 means an immovable body: inertia and weight stay zero, since a weight
    // made from infinite mass would be infinite too.
    if (m_invMass != 0.0f)
    {
        m_mass = 1.0f / m_invMass;
        const cVector3& h = m_halfSize;
        const float sums[3] = {h.y * h.y + h.z * h.z, h.x * h.x + h.z * h.z, h.x * h.x + h.y * h.y};
        for (int i = 0; i < 3; ++i)
        {
            // With mass 12 and half-sizes 2, 2, 2 each sum is 8, giving inertia 8 and inverse
            // 0.125. At most one half-size may be zero, or a sum becomes 0.
            m_inertia.m[i][i] = sums[i] / m_invMass * 0.083333336f;
            m_invInertiaWorld.m[i][i] = 1.0f / m_inertia.m[i][i];
        }
        weight.Set(0.0f, g_gravity * m_mass, 0.0f);
    }
    else
        m_mass = std::numeric_limits<float>::infinity();
    // An id of -1 means the force is not registered yet; a later Init modifies it instead of
    // adding a second weight.
    if (m_gravityForceId == -1)
        m_gravityForceId = AddPermForce2(weight);
    else
        ModifyPermForce(m_gravityForceId, weight);
    if (m_userForceId == -1)
        m_userForceId = AddPermForce2(g_vectorZero);
    else
        ModifyPermForce(m_userForceId, g_vectorZero);
    m_geometricType = 4;
    UNGUARD;
}
