/*
 * Carries one body rigidly in its user's view. SetUser stores the view and lets Pick turn the
 * body's position and orientation into that view's frame. Use then rebuilds the world pose at each
 * constraint step from the latest view, so the view must be refreshed for the body to follow.
 * During the carry m_orientation is relative to the view and m_orientation2 holds the world
 * result, which Drop copies back.
 */
#include "physics/PhysPicker.h"

#include "foundation/debug/Guard.h"
#include "physics/PhysList.h"
#include "physics/PhysManager.h"
#include "physics/PhysObj.h"
#include "physics/PhysicsObject.h"

#include <cmath>

namespace
{
cMatrix3 Transposed(const cMatrix3& m)
{
    cMatrix3 t;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            t.m[r][c] = m.m[c][r];
    return t;
}

constexpr float kRadToDeg = 57.295776f;
} // namespace

cPhysPicker::cPhysPicker()
    : m_picked(nullptr), m_user(nullptr), m_offset(g_vectorZero), m_userPos(g_vectorZero),
      m_userMatrix(g_identity33)
{
}

cPhysPicker::~cPhysPicker()
{
    m_picked = nullptr;
}

// A null position or null angles count as zero. With no pitch or roll, a yaw of 90 gives the
// forward row (1, 0, 0). A positive pitch looks down: 30 gives a forward y of -0.5.
void cPhysPicker::SetUser(const cVector3* pos, const cVector3* angles, const cVector3*)
{
    m_userPos = pos ? *pos : g_vectorZero;
    const cVector3 a = angles ? *angles : g_vectorZero;
    const float k = 0.01745329238474369f;
    const float sx = sinf(a.x * k), cx = cosf(a.x * k);
    const float sy = sinf(a.y * k), cy = cosf(a.y * k);
    const float sz = sinf(a.z * k), cz = cosf(a.z * k);
    m_userMatrix.SetRow(0, cVector3(sz * sy * sx + cz * cy, sz * cx, sz * cy * sx - cz * sy));
    m_userMatrix.SetRow(1, cVector3(cz * sy * sx - sz * cy, cz * cx, cz * cy * sx + sz * sy));
    m_userMatrix.SetRow(2, cVector3(sy * cx, -sx, cy * cx));
}

void cPhysPicker::SetUser(cPhysicsObject* user, cPhysicsObject* object, const cVector3* pos,
                          const cVector3* angles)
{
    GUARD("cPhysPicker::SetUser");
    // The view comes first because Pick measures the offset and the orientation against m_userPos
    // and m_userMatrix; a stale view would shift the body at the first Use.
    SetUser(pos, angles, &g_vectorZero);
    m_user = user;
    Pick(object);
    if (m_user && object && m_user->m_noColisionList)
        m_user->m_noColisionList->AddObject2List(object);
    UNGUARD;
}

void cPhysPicker::Pick(cPhysicsObject* object)
{
    GUARD("cPhysPicker::Pick");
    m_picked = object;
    if (!object || !object->m_body)
        return;
    cPhysObj* b = object->m_body;
    b->m_jointed = 1;
    // The transpose of a rotation is its inverse, so this turns world vectors into view vectors.
    const cMatrix3 back = Transposed(m_userMatrix);
    m_offset = MulVectorMatrix33(VectorSubtract(b->m_pos, m_userPos), back);
    // From here on the object's orientation is relative to the view.
    b->m_orientation = MulMatrix33(b->m_orientation, back);
    UNGUARD;
}

void cPhysPicker::Use()
{
    GUARD("cPhysPicker::Use");
    if (!m_picked || !m_picked->m_body || !m_user || !m_user->m_body)
        return;
    cPhysObj* b = m_picked->m_body;
    const cVector3 off = MulVectorMatrix33(m_offset, m_userMatrix);
    // The user's velocity replaces the body's own, so speed gained from contacts does not build up
    // during the carry.
    m_picked->SetLinearSpeed(m_user->m_body->m_linVel);
    m_picked->SetAngularSpeed(g_vectorZero);
    m_picked->ForceActivateObject();
    const int g = b->m_gravityForceId;
    if (g >= 0 && g < kPhysMaxPermForces)
        m_picked->AddInstForce1(VectorNegate(b->m_permForces[g].m_force));
    b->m_orientation2 = MulMatrix33(b->m_orientation, m_userMatrix);
    b->m_pos = VectorAdd(m_userPos, off);
    UNGUARD;
}

void cPhysPicker::ComputeConstraint()
{
    Use();
}

void cPhysPicker::Drop()
{
    GUARD("cPhysPicker::Drop");
    if (!m_picked)
        return;
    cPhysicsObject* o = m_picked;
    if (m_user && m_user->m_noColisionList)
        m_user->m_noColisionList->RemoveObjectFromList(o);
    if (o->m_body)
    {
        o->m_body->m_orientation = o->m_body->m_orientation2;
        if (cPhysManager* mgr = o->m_physManager)
        {
            // Still jointed while another joint (not a picker) holds it.
            o->m_body->m_jointed = 0;
            for (int slot = 0; slot < mgr->m_nJointSlots; ++slot)
            {
                const cJoint* j = mgr->m_joints[slot];
                if (j && j->m_type != 8 && j->m_pConstraint &&
                    (j->m_pConstraint->body[0] == o || j->m_pConstraint->body[1] == o))
                    o->m_body->m_jointed = 1;
            }
        }
    }
    m_picked = nullptr;
    UNGUARD;
}

void cPhysPicker::Throw()
{
    GUARD("cPhysPicker::Throw");
    if (!m_picked)
        return;
    const cVector3 impulse = VectorScale(m_userMatrix.GetRow(2), kThrowImpulse);
    // The arm is zero, so the push adds no spin. It must come before Drop, which clears m_picked.
    m_picked->AddImpulse(impulse, g_vectorZero);
    Drop();
    UNGUARD;
}

int cPhysPicker::GetAllowedAngle(cVector3* out)
{
    if (!out || !m_picked || !m_picked->m_body)
        return 0;
    cVector3 n = VectorSubtract(m_picked->m_body->m_pos, m_userPos);
    n.Normalize();
    // h is the level part of the unit direction: n = (0, 0.6, 0.8) gives h = 0.8, a pitch of -36.9
    // and a yaw of 0. Straight up or down h is 0 and the yaw is set to 0.
    const float h = sqrtf(n.x * n.x + n.z * n.z);
    out->x = atan2f(-n.y, h) * kRadToDeg;
    out->y = h != 0.0f ? atan2f(n.x, n.z) * kRadToDeg : 0.0f;
    cMatrix3 undo;
    if (h != 0.0f)
        undo.SetRotationYX(-n.x / h, n.z / h, n.y, h);
    else
        undo.SetRotationYX(0.0f, 1.0f, n.y, h);
    const cVector3 u =
        MulVectorMatrix33(cVector3(-n.x * n.y, n.x * n.x + n.z * n.z, -n.y * n.z), undo);
    out->z = atan2f(-u.x, u.y) * kRadToDeg;
    return 0;
}
