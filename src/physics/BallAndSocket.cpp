/*
 * Holds two bodies together at a point in one of two ways. The first joint measures its length and
 * reference at set-up, then in each step takes the force along the arm off body 2, and afterwards
 * corrects its velocity, position, swing angle and orientation. The second puts a ball of its own
 * between the bodies and passes the work to two inner joints, one per body. In both, set-up has to
 * come after the bodies are bound and before the first step, because it measures where they stand.
 */
#include "physics/BallAndSocket.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/math/MathUtil.h"
#include "physics/Hinge.h"
#include "physics/PhysObj.h"
#include "physics/PhysicsObject.h"

namespace
{
// The inverse from the cofactors and the determinant; a singular matrix gives the identity.
cMatrix3 Inverse(const cMatrix3& m)
{
    // The first-row cofactors serve twice: they give the determinant and, scaled, the first column
    // of the result. For a diagonal of 2, 4, 5, c00 is 20, det is 40 and k is 0.025, so the new
    // diagonal is 0.5, 0.25, 0.2.
    const float(&a)[3][3] = m.m;
    const float c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    const float c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    const float c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    const float det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
    // Only an exact zero is caught; a nearly singular matrix still gets inverted, with very large
    // entries.
    if (det == 0.0f)
        return g_identity33;
    const float k = 1.0f / det;
    cMatrix3 r;
    r.m[0][0] = c00 * k;
    r.m[1][0] = c01 * k;
    r.m[2][0] = c02 * k;
    r.m[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) * k;
    r.m[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) * k;
    r.m[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) * k;
    r.m[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) * k;
    r.m[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) * k;
    r.m[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) * k;
    return r;
}

// A frame whose y row points along u (from the ball to the body).
cMatrix3 Facing(const cVector3& bodyPos, const cVector3& ballPos)
{
    // With the body straight above the ball, u is (0,1,0), t is (0,0,-1) and w is (-1,0,0), a
    // right-handed set of rows.
    const cVector3 u = Normalised(VectorSubtract(bodyPos, ballPos));
    const cVector3 t = Normalised(CrossProduct(u, g_axisX));
    const cVector3 w = Normalised(CrossProduct(u, t));
    cMatrix3 f;
    f.SetRow(0, w);
    f.SetRow(1, u);
    f.SetRow(2, t);
    return f;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// cBallAndSocket2

cBallAndSocket2::cBallAndSocket2()
    : m_localPoint(g_vectorZero), m_worldOffset(g_vectorZero), m_arm(g_vectorZero), m_length(0.0f),
      m_minAngle(0.0f), m_maxAngle(0.0f), m_angle(0.0f), m_refDir(g_vectorZero)
{
}

void cBallAndSocket2::SetJointParameters(const cVector3* jointPoint, float minAngle, float maxAngle)
{
    GUARD("cBallAndSocket2::SetJointParameters");
    // The limits are stored before the body check, so they are kept even when the rest of the
    // set-up is skipped.
    m_minAngle = minAngle;
    m_maxAngle = maxAngle;
    if (!HasBodies(1, "cBallAndSocket2::SetJointParameters"))
        return;
    const cPhysObj* b1 = Body(0);
    const cPhysObj* b2 = Body(1);
    const cVector3 point = jointPoint ? *jointPoint : g_vectorZero;
    // The point is taken back through body 1's orientation so that it can be turned forward again
    // each step and follow the body.
    m_localPoint = MulVectorMatrix33(point, Inverse(b1->m_orientation2));
    m_worldOffset = MulVectorMatrix33(m_localPoint, b1->m_orientation2);
    // With body 1 at the origin, the point at (0,2,0) and body 2 at (0,5,0), the length is 3 and
    // the reference (0,3,0).
    m_length = VectorSubtract(VectorSubtract(b2->m_pos, b1->m_pos), m_worldOffset).Length();
    // Replaces any earlier reference, so SetReferenceDirection has an effect only when called
    // after this method.
    m_refDir = VectorSubtract(b2->m_pos, VectorAdd(b1->m_pos, m_worldOffset));
    UNGUARD;
}

void cBallAndSocket2::SetReferenceDirection(const cVector3* refDir)
{
    GUARD("cBallAndSocket2::SetReferenceDirection");
    // Null is read as the zero vector, which then fails the length check below.
    const cVector3 dir = refDir ? *refDir : g_vectorZero;
    ZR_JOINT_ASSERT(dir.Length() > 0.03f, "VectLen (refDir) > 0.03f");
    m_refDir = Normalised(dir);
    UNGUARD;
}

cVector3 cBallAndSocket2::WorldReference() const
{
    // Normalised here because the set-up stores the reference at its full length.
    return Normalised(MulVectorMatrix33(m_refDir, Body(0)->m_orientation2));
}

void cBallAndSocket2::ComputeConstraint()
{
    GUARD("cBallAndSocket2::ComputeConstraint");
    if (!HasBodies(1, "cBallAndSocket2"))
        return;
    const cPhysObj* b1 = Body(0);
    cPhysObj* b2 = Body(1);
    m_worldOffset = MulVectorMatrix33(m_localPoint, b1->m_orientation2);
    // This arm runs from body 2 to the joint, the opposite of the one in ApplyConstraint. The
    // projection below uses u twice, so the sign cancels out.
    m_arm = VectorSubtract(VectorAdd(b1->m_pos, m_worldOffset), b2->m_pos);
    const cVector3 u = Normalised(m_arm);
    // Takes the part of the gathered force that lies along the arm, so other forces must be in
    // m_force by now. With u (0,1,0) and force (3,-10,0) it is (0,-10,0), and the body is handed
    // the opposite.
    m_jointForce = VectorScale(u, DotProduct(u, b2->m_force));
    body[1]->AddInstForce1(VectorNegate(m_jointForce));
    // Body 2's orientation is built from the arm in ApplyConstraint, so no torque is left to turn
    // it.
    b2->m_torque = g_vectorZero;
    UNGUARD;
}

void cBallAndSocket2::ApplyConstraint()
{
    GUARD("cBallAndSocket2::ApplyConstraint");
    if (!HasBodies(1, "cBallAndSocket2"))
        return;
    const cPhysObj* b1 = Body(0);
    cPhysObj* b2 = Body(1);
    // A body that collided in this step goes back to where it was before it.
    if (b2->m_colliding)
        b2->m_pos = b2->m_state->m_pos;
    // Worked out anew, since body 1 may have turned since ComputeConstraint.
    m_worldOffset = MulVectorMatrix33(m_localPoint, b1->m_orientation2);
    const cVector3 joint = VectorAdd(b1->m_pos, m_worldOffset);
    // The arm from where the body is now: measured from the snapshot of the step before, the
    // body would be put back there every step and could never swing.
    m_arm = VectorSubtract(b2->m_pos, joint);
    const cVector3 u = Normalised(m_arm);
    // Removes the speed along the arm and keeps the swing: with u (0,1,0), a velocity of (1,4,0)
    // becomes (1,0,0).
    b2->m_linVel = VectorSubtract(b2->m_linVel, VectorScale(u, DotProduct(u, b2->m_linVel)));
    b2->m_angVel = g_vectorZero;
    // Puts the centre back at the exact length, so drift cannot build up: a body found at 3.2 on a
    // joint of length 3 returns to 3.
    b2->m_pos = VectorAdd(joint, VectorScale(u, m_length));
    m_arm = VectorSubtract(b2->m_pos, joint);

    const cVector3 ref = WorldReference();
    m_angle = AngleAroundAxis(u, ref, g_axisY);
    const cVector3 axes[3] = {g_axisZ, g_axisY, g_axisX};
    // -1 marks a failed measurement, so each loop stops at the first axis that works. Body 1's z,
    // y and x are tried before the world's.
    for (int i = 0; i < 3 && m_angle == -1.0f; ++i)
        m_angle = AngleAroundAxis(u, ref, Normalised(MulVectorMatrix33(axes[i], b1->m_orientation2)));
    for (int i = 0; i < 3 && m_angle == -1.0f; ++i)
        m_angle = AngleAroundAxis(u, ref, axes[i]);
    if (m_angle == -1.0f && !m_unmeasuredLogged)
    {
        // Counted as below the range, as it always was; a set-up that lands here shows it.
        m_unmeasuredLogged = 1;
        LogPrintf(LOG_PHYS, "PHYS - ball joint: the swing angle cannot be measured\n");
    }

    if (m_angle < m_minAngle || m_angle > m_maxAngle)
    {
        // The nearer broken limit is the target: at 100 degrees in a range of 30 to 90, delta is
        // -10.
        const float target = m_angle < m_minAngle ? m_minAngle : m_maxAngle;
        const float delta = target - m_angle;
        // Perpendicular to both directions, so turning about it moves the body within their plane.
        // When they are parallel there is no such axis and the position stays, but the velocity is
        // still reversed.
        const cVector3 w = Normalised(CrossProduct(ref, u));
        if (w.x != 0.0f || w.y != 0.0f || w.z != 0.0f)
            b2->m_pos = RotateAboutLine(b2->m_pos, joint, w, delta);
        // Reversed at a tenth of its speed.
        b2->m_linVel = VectorSubtract(b2->m_linVel, VectorScale(b2->m_linVel, 1.1f));
    }

    const cVector3 z1 = MulVectorMatrix33(g_axisZ, b1->m_orientation2);
    cVector3 w = CrossProduct(z1, u);
    // Of the two opposite perpendiculars, takes the one on the side of the body's present x row,
    // which still holds the last orientation. Without this the body could flip half a turn between
    // steps.
    if (!(DotProduct(w, b2->m_orientation2.GetRow(0)) > 0.0f))
        w = VectorNegate(w);
    // When the arm lies along body 1's z axis the cross product vanishes and gives no direction,
    // so body 1's orientation is used instead.
    if (w.Length() > 0.000001f)
    {
        w.Normalize();
        const cVector3 v = Normalised(CrossProduct(u, w));
        m_frame.SetRow(0, w);
        m_frame.SetRow(1, v);
        m_frame.SetRow(2, u);
    }
    else
        m_frame = b1->m_orientation2;
    // Body 2's own m_orientation acts first, then the joint frame. It is only read here, so
    // repeated steps do not pile up turns.
    b2->m_orientation2 = MulMatrix33(b2->m_orientation, m_frame);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// cBallAndSocket

cBallAndSocket::cBallAndSocket()
    : m_ball(nullptr), m_offset1(g_vectorZero), m_offset2(g_vectorZero), m_alignMode(0),
      m_ballJoints(nullptr)
{
    GUARD("cBallAndSocket::cBallAndSocket");
    m_ball = SNEW cPhysicsObject(6, 0);
    m_ball->m_body->Build(6);
    m_ballJoints = static_cast<cJoint**>(SMALLOC(sizeof(cJoint*) * 2));
    m_ballJoints[0] = m_ballJoints[1] = nullptr;
    // The inner joints have no bodies yet; SetJointPosition binds them.
    m_ballJoints[0] = SNEW cJoint(6);
    m_ballJoints[1] = SNEW cJoint(6);
    UNGUARD;
}

cBallAndSocket::~cBallAndSocket()
{
    GUARD("cBallAndSocket::~cBallAndSocket");
    if (m_ballJoints)
    {
        // The joints go before the ball they are bound to.
        for (int i = 0; i < 2; ++i)
            if (m_ballJoints[i])
                SDELETE(m_ballJoints[i]);
        SFREE(m_ballJoints);
        m_ballJoints = nullptr;
    }
    if (m_ball)
        SDELETE(m_ball);
    m_ball = nullptr;
    UNGUARD;
}

void cBallAndSocket::SetJointPosition(const cVector3* point)
{
    GUARD("cBallAndSocket::SetJointPosition");
    const cVector3 at = point ? *point : g_vectorZero;
    m_ball->m_body->m_pos = at;
    if (!HasBodies(1, "cBallAndSocket::SetJointPosition"))
        return;
    m_offset1 = VectorSubtract(at, Body(0)->m_pos);
    m_offset2 = VectorSubtract(at, Body(1)->m_pos);
    // Binding comes before Init, and the ball is already in place, so Init finds both ends where
    // they should be held. The ball is the second body of both joints.
    m_ballJoints[0]->SetBodies(body[0], m_ball);
    m_ballJoints[1]->SetBodies(body[1], m_ball);
    m_ballJoints[0]->m_pConstraint->Init();
    m_ballJoints[1]->m_pConstraint->Init();
    UNGUARD;
}

void cBallAndSocket::SetAlignMode(int mode, const cVector3*, const cVector3*)
{
    // Any value is accepted, and the two vectors are ignored.
    m_alignMode = mode;
}

void cBallAndSocket::ComputeConstraint()
{
    GUARD("cBallAndSocket::ComputeConstraint");
    if (!HasBodies(1, "cBallAndSocket"))
        return;
    // The ball's own forces come first, so that the inner joints work with them already present.
    m_ball->ComputeForcesAndTorques();
    m_ballJoints[0]->m_pConstraint->ComputeConstraint();
    m_ballJoints[1]->m_pConstraint->ComputeConstraint();
    const cVector3 ball = m_ball->m_body->m_pos;
    m_offset1 = VectorSubtract(ball, Body(0)->m_pos);
    m_offset2 = VectorSubtract(ball, Body(1)->m_pos);
    UNGUARD;
}

void cBallAndSocket::ApplyConstraint()
{
    GUARD("cBallAndSocket::ApplyConstraint");
    if (!HasBodies(1, "cBallAndSocket"))
        return;
    // The ball is in no manager: the joint integrates it, one step.
    m_ball->Integrate(0.02f);
    m_ballJoints[0]->m_pConstraint->ApplyConstraint();
    m_ballJoints[1]->m_pConstraint->ApplyConstraint();
    // Read after both inner joints have run, so the bodies face the ball's corrected place.
    const cVector3 ball = m_ball->m_body->m_pos;
    cPhysObj* b1 = Body(0);
    cPhysObj* b2 = Body(1);
    if (m_alignMode == 1 || m_alignMode == 3)
        b1->m_orientation = Facing(b1->m_pos, ball);
    if (m_alignMode == 2 || m_alignMode == 3)
        b2->m_orientation = Facing(b2->m_pos, ball);
    UNGUARD;
}
