/*
 * Holds the second body on a circle about an axis fixed to the first body, within angle limits, as
 * a door hangs on its frame. SetBodies comes before Init, which stores the axis, radius and start
 * position and makes an immovable frame if there is no first body. In each step ComputeConstraint
 * has to run first: it leaves the tangent of the circle in m_jointForce, and ApplyConstraint uses
 * it to correct velocity, angle, position and orientation. Save and Load carry the settings but
 * neither the body pointers nor the current angle.
 */
#include "physics/Hinge.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "foundation/math/Matrix4.h"
#include "physics/JointRecord.h"
#include "physics/PhysObj.h"
#include "physics/PhysicsObject.h"

#include <cmath>
#include <cstddef>

namespace
{
// The comparison is exact, so a slightly tilted or downward axis fails it and such a door is not
// put to sleep by the door rules.
bool IsUpAxis(const cVector3& a)
{
    return a.x == 0.0f && a.y == 1.0f && a.z == 0.0f;
}

// The hinge record of a saved game.
struct tHingeRecord
{
    int32_t m_ownsBody1;
    float m_axis[3];
    float m_point[3];
    float m_refDir[3];
    float m_refPoint[3];
    float m_radius;
    float m_low;
    float m_high;
    float m_friction;
    int32_t m_side;
};
// The fields add up to 4 + 4 * 12 + 5 * 4 = 72 bytes. Save and Load move them one at a time in
// this order, so a change here has to be made in both.
static_assert(sizeof(tHingeRecord) == cHinge::kRecordSize, "the hinge record is 72 bytes");
static_assert(offsetof(tHingeRecord, m_radius) == 52 && offsetof(tHingeRecord, m_side) == 68,
              "the hinge record's layout");

// Speeds below which the bodies or a door count as resting.
constexpr float kRestSpeed = 1.3f;
// Used by ComputeConstraint; the slightly higher kDoorRestSpeed below is ApplyConstraint's limit.
constexpr float kDoorSleepSpeed = 0.3f;
constexpr float kDoorRestSpeed = 0.3333333f;
} // namespace

// Turns a point about the line through p along a, which may have any length. A zero axis leaves
// the matrix at identity, so the point comes back unchanged.
cVector3 RotateAboutLine(const cVector3& point, const cVector3& p, const cVector3& a, float degrees)
{
    const float theta = degrees * 0.01745329238474369f;
    const float length = a.Length();
    cMatrix4 M = g_identity44;
    if (length != 0.0f)
    {
        const float h = sqrtf(a.x * a.x + a.z * a.z);
        float sy = 0.0f, cy = 1.0f;
        // An axis along y has no heading, so the defaults sine 0 and cosine 1 stand in and the
        // division by zero is avoided.
        if (h != 0.0f)
        {
            sy = -a.x / h;
            cy = a.z / h;
        }
        const float sp = a.y / length;
        const float cp = h / length;
        // Turn the axis onto z, turn about z, turn back.
        cMatrix4 toZ, back;
        toZ.SetRotationYXZ(sy, cy, sp, cp, sinf(theta), cosf(theta));
        back.SetRotationXY(-sp, cp, -sy, cy);
        MultiplyMatrices(toZ, back, M);
    }
    cVector3 turned;
    RotateVector(p, M, turned);
    // Translating by p minus its turned image keeps p in place, which moves the rotation's centre
    // from the origin onto the line.
    M.SetTranslation(VectorSubtract(p, turned));
    cVector3 out;
    TransformPoint(point, M, out);
    return out;
}

// Both limits start at 0, so until a range is set or loaded ApplyConstraint treats any measured
// angle above 0 as past the limit.
cHinge::cHinge()
    : m_axis(g_vectorZero), m_point(g_vectorZero), m_refDir(g_vectorZero), m_refPoint(g_vectorZero),
      m_radius(0.0f), m_low(0.0f), m_high(0.0f), m_angle(0.0f), m_ownsBody1(0), m_side(0),
      m_friction(0.75f)
{
    m_frame = g_identity33;
}

cHinge::~cHinge()
{
    GUARD("cHinge::~cHinge");
    ReleaseFrame();
    UNGUARD;
}

// Overwrites body[0] without releasing it. Init therefore calls this only for an empty slot, and
// Load frees a frame of its own first.
void cHinge::MakeFrame()
{
    GUARD("cHinge::MakeFrame");
    // Mass 0: an immovable wall body at the origin, in no manager and not marked jointed.
    cPhysicsObject* frame = SNEW cPhysicsObject(0.0f, 1.0f, 1.0f, 1.0f, 0);
    frame->SetPosition1(0.0f, 0.0f, 0.0f);
    body[0] = frame;
    m_ownsBody1 = 1;
    UNGUARD;
}

void cHinge::ReleaseFrame()
{
    GUARD("cHinge::ReleaseFrame");
    // Only a frame made here is deleted; a first body given from outside is left alone. Clearing
    // the pointer and the flag makes a second call harmless.
    if (m_ownsBody1 && body[0])
    {
        cPhysicsObject* frame = body[0];
        SDELETE(frame);
        body[0] = nullptr;
    }
    m_ownsBody1 = 0;
    UNGUARD;
}

void cHinge::SetBodies(cPhysicsObject* first, cPhysicsObject* second)
{
    GUARD("cHinge::SetBodies");
    // Handing the hinge its own frame back keeps it; any other first body, null included, frees
    // the frame before the pointer is replaced.
    if (m_ownsBody1 && body[0] != first)
        ReleaseFrame();
    cConstraint::SetBodies(first, second);
    UNGUARD;
}

void cHinge::Init(const cVector3* hingeAxis, const cVector3* point)
{
    GUARD("cHinge::Init");
    const cVector3 axis = hingeAxis ? *hingeAxis : g_vectorZero;
    ZR_JOINT_ASSERT(axis.Length() > 0.0f, "VectLen (hingeAxis) > 0.f");
    m_axis = Normalised(axis);
    m_point = point ? *point : g_vectorZero;
    if (!body[0])
        MakeFrame();
    if (!HasBodies(1, "cHinge::Init"))
        return;
    const cPhysObj* b1 = Body(0);
    cPhysObj* b2 = Body(1);
    m_radius = VectorSubtract(b2->m_pos, VectorAdd(b1->m_pos, m_point)).Length();
    // A door that starts turned back or far open starts its swing the other way.
    const cVector3 r = MulVectorMatrix33(m_point, b1->m_orientation2);
    const cVector3 z = MulVectorMatrix33(g_axisZ, b1->m_orientation2);
    const cVector3 d = Normalised(VectorSubtract(VectorSubtract(b2->m_pos, r), b1->m_pos));
    const cVector3 rn = Normalised(r);
    const float s = DotProduct(CrossProduct(d, rn), z);
    float start = 0.0f; // an unmeasurable start counts as 0
    if (s != 0.0f)
    {
        float c = DotProduct(d, rn);
        // Rounding can carry the dot product of two unit vectors just past 1, where acosf returns
        // NaN.
        if (fabsf(c) > 1.0f)
            c = c > 0.0f ? 1.0f : -1.0f;
        // acosf gives 0 to 180 degrees and the sign of s tells the side: c = 0 with a negative s
        // gives -90, so the velocity is reversed below.
        start = acosf(c) * 57.2957763671875f * (s / fabsf(s));
    }
    if (start < 0.0f || start > 150.0f)
        b2->m_linVel = VectorNegate(b2->m_linVel);
    // The position at this moment becomes the zero of the hinge angle, so the body must already
    // stand in its start place.
    m_refPoint = b2->m_pos;
    UNGUARD;
}

void cHinge::SetAngleConstraint(float lowAngle, float highAngle)
{
    GUARD("cHinge::SetAngleConstraint");
    ZR_JOINT_ASSERT(lowAngle >= 0.0f, "lowAngle >= 0.0f");
    ZR_JOINT_ASSERT(highAngle >= 0.0f, "highAngle >= 0.0f");
    m_low = lowAngle;
    m_high = highAngle;
    // Limits given in falling order ask for a swing the other way: 90 and 0 are stored as 0 to 90
    // with m_side 1, for which ApplyConstraint negates the axis.
    if (lowAngle > highAngle)
    {
        m_low = highAngle;
        m_high = lowAngle;
        m_side = 1;
    }
    UNGUARD;
}

void cHinge::SetAngleConstraintRel(float leftAngle, float rightAngle)
{
    GUARD("cHinge::SetAngleConstraintRel");
    ZR_JOINT_ASSERT(fabsf(leftAngle) <= 360.0f, "fabs(leftAngle) <= 360.0f");
    ZR_JOINT_ASSERT(fabsf(rightAngle) <= 360.0f, "fabs(rightAngle) <= 360.0f");
    if (leftAngle >= 0.001f && rightAngle >= 0.001f)
    {
        m_high = rightAngle;
        m_low = 360.0f - leftAngle;
        // Angles of 90 and 90 first give a low of 270 and a high of 90, an empty range. Swapped,
        // they become 90 to 270, with the start at 180 in the middle.
        if (m_low > rightAngle)
        {
            // Measured from the reversed reference: the start reads 180.
            m_side = 2;
            m_high = 360.0f - leftAngle;
            m_low = rightAngle;
        }
    }
    else if (leftAngle <= rightAngle)
    {
        m_low = leftAngle;
        m_high = rightAngle;
    }
    else
    {
        m_low = rightAngle;
        m_high = leftAngle;
        m_side = 1;
    }
    UNGUARD;
}

void cHinge::SetReferenceDirection(const cVector3* direction)
{
    GUARD("cHinge::SetReferenceDirection");
    const cVector3 dir = direction ? *direction : g_vectorZero;
    ZR_JOINT_ASSERT(dir.Length() > 0.03f, "VectLen (direction) > 0.03f");
    const cPhysObj* b1 = Body(0);
    // Turned by the first body's orientation at the time of the call, so later turns of that body
    // are not included. Without a first body the direction is stored as given.
    m_refDir = b1 ? MulVectorMatrix33(dir, b1->m_orientation) : dir;
    UNGUARD;
}

void cHinge::SetFriction(float frcCoef)
{
    GUARD("cHinge::SetFriction");
    ZR_JOINT_ASSERT(frcCoef >= 0.0f, "frcCoef >= 0");
    m_friction = frcCoef;
    UNGUARD;
}

void cHinge::ComputeConstraint()
{
    GUARD("cHinge::ComputeConstraint");
    if (!HasBodies(1, "cHinge"))
        return;
    const cPhysObj* b1 = Body(0);
    cPhysObj* b2 = Body(1);
    // The method goes on after putting the door to sleep, so the force is still projected in that
    // step.
    if (m_ownsBody1 && b2->m_linVel.Length() < kDoorSleepSpeed && IsUpAxis(m_axis))
        body[1]->DeactivateObject(1);
    const cVector3 r = MulVectorMatrix33(m_point, b1->m_orientation2);
    const cVector3 a = Normalised(MulVectorMatrix33(m_axis, b1->m_orientation2));
    // ApplyConstraint builds the orientation from the hinge itself, so torque has no part in it.
    b2->m_torque = g_vectorZero;
    const cVector3 p = VectorAdd(b1->m_pos, r);
    const cVector3 u = Normalised(VectorSubtract(p, b2->m_pos));
    // The direction in which body 2's centre may move.
    m_jointForce = CrossProduct(a, u);
    // Keeps only the force along the swing. With the axis (0, 1, 0) and the body on the +x side,
    // the tangent is (0, 0, 1) and a force of (3, -9, 2) becomes (0, 0, 2).
    b2->m_force = VectorScale(m_jointForce, DotProduct(m_jointForce, b2->m_force));
    if (m_ownsBody1)
        b2->AddPlaneColision(&a, 1);
    UNGUARD;
}

void cHinge::ApplyConstraint()
{
    GUARD("cHinge::ApplyConstraint");
    if (!HasBodies(1, "cHinge"))
        return;
    cPhysObj* b1 = Body(0);
    cPhysObj* b2 = Body(1);
    // Both bodies must be slow in every respect and in contact before the pair sleeps; the step
    // then ends without moving anything.
    if (b1->m_linVel.Length() < kRestSpeed && b1->m_angVel.Length() < kRestSpeed &&
        b2->m_linVel.Length() < kRestSpeed && b2->m_angVel.Length() < kRestSpeed && b1->m_colliding &&
        b2->m_colliding)
    {
        body[0]->DeactivateObject(1);
        body[1]->DeactivateObject(1);
        return;
    }
    if (m_ownsBody1 && b2->m_linVel.Length() < kDoorRestSpeed && IsUpAxis(m_axis) && !b2->m_colliding)
    {
        // A resting door sleeps, except in its first step, which places it without waking it.
        if (!m_firstStep)
        {
            body[1]->DeactivateObject(1);
            return;
        }
    }
    else
        body[1]->ForceActivateObject();
    // Reached by every pass that does not return early, so the first-step exemption is used up
    // once the door has been placed.
    m_firstStep = 0;

    cVector3 a = MulVectorMatrix33(m_axis, b1->m_orientation2);
    const cVector3 r = MulVectorMatrix33(m_point, b1->m_orientation2);
    const cVector3 p = VectorAdd(b1->m_pos, r);
    cVector3 dn = Normalised(VectorSubtract(b2->m_pos, p));
    const cVector3 t = Normalised(m_jointForce);
    // Drops the velocity that would leave the circle. The tangent is the one ComputeConstraint
    // stored, hence the order of the two calls.
    b2->m_linVel = VectorScale(t, DotProduct(t, b2->m_linVel));
    b2->m_angVel = g_vectorZero;

    cVector3 ref = MulVectorMatrix33(Normalised(VectorSubtract(m_refPoint, p)), b1->m_orientation2);
    if (m_side == 1)
        a = VectorNegate(a);
    else if (m_side == 2)
        ref = VectorNegate(ref);

    const cVector3 c = Normalised(CrossProduct(dn, ref));
    // The arm lies along the reference line, so there is no side to tell. Taking m_low keeps the
    // limit test below from firing.
    if (c.x == 0.0f && c.y == 0.0f && c.z == 0.0f)
        m_angle = m_low;
    else
    {
        const float s = DotProduct(a, c);
        float cs = DotProduct(ref, dn);
        if (fabsf(cs) > 1.0f)
            cs = cs > 0.0f ? 1.0f : -1.0f;
        // acos covers only 0 to 180; a turn against the axis is completed to a full circle, so cs
        // = 0 with s negative reads 270.
        m_angle = float(acos(double(cs)) * 57.29577791868205);
        if (s < 0.0f)
            m_angle = 360.0f - m_angle;
    }

    if (m_angle < m_low || m_angle > m_high)
    {
        float delta;
        if (m_angle < m_low)
            delta = m_angle - m_low;
        else if (m_low > 5.0f)
            delta = m_angle - m_high;
        else
        {
            // A range that starts near 0 wraps through 360: the nearer limit.
            const float x = m_high - m_angle;
            const float y = m_angle - m_low - 360.0f;
            delta = x <= y ? y : -x;
        }
        b2->m_pos = RotateAboutLine(b2->m_pos, p, a, delta);
        // The body has moved, and the placement and frame below need the new arm direction.
        dn = Normalised(VectorSubtract(b2->m_pos, p));
        // Reversed at 0.95 of its speed.
        b2->m_linVel = VectorSubtract(b2->m_linVel, VectorScale(b2->m_linVel, 1.95f));
    }

    bool axial = false;
    const float pr = DotProduct(a, dn);
    // pr is the cosine between axis and arm. Near 1 or -1 the arm runs along the axis, and no
    // direction away from the axis can be taken from it.
    if (fabsf(fabsf(pr) - 1.0f) > 0.001f)
    {
        // Removing the part along the axis leaves a direction square to it, so P lies on the
        // circle in the hinge point's plane.
        dn = Normalised(VectorSubtract(dn, VectorScale(a, pr)));
        const cVector3 P = VectorAdd(p, VectorScale(dn, m_radius));
        const cVector3 off = VectorSubtract(b2->m_pos, p);
        const cVector3 radial = VectorSubtract(off, VectorScale(a, DotProduct(off, a)));
        // Only the distance from the axis is compared; an error within kRadiusTolerance leaves the
        // position as it is, without a snap.
        if (fabsf(radial.Length() - m_radius) > kRadiusTolerance)
            b2->m_pos = P;
    }
    else
    {
        b2->m_pos = VectorAdd(p, VectorScale(Normalised(a), m_radius));
        axial = true;
    }

    if (b1->m_orizontalizeJointed)
        b1->m_orientation2 = b1->m_orientation;
    // Builds an orthonormal frame from the tangent, the axis side and the arm. An axis of (0, 1,
    // 0) and an arm of (0, 0, 1) give the rows (1, 0, 0), (0, 1, 0), (0, 0, 1), which is no
    // rotation at all.
    const cVector3 w0 = CrossProduct(a, dn);
    if (w0.Length() > 0.0000002f)
    {
        const cVector3 w = Normalised(w0);
        const cVector3 v = Normalised(CrossProduct(dn, w));
        m_frame.SetRow(0, w);
        m_frame.SetRow(1, v);
        m_frame.SetRow(2, dn);
    }
    else
        m_frame = b1->m_orientation2;
    if (axial)
        b2->m_orientation2 = MulMatrix33(b2->m_orientation2, m_frame);
    else
        b2->m_orientation2 = m_frame;

    const float speed = b2->m_linVel.Length();
    // The factor multiplies the velocity again below, so the drag grows with the square of the
    // speed above 2 and linearly under it. With friction 0.75, speed 4 gives -3; at speed 2 both
    // forms give -1.5, so there is no jump.
    const float f = speed > 2.0f ? -(speed * m_friction) : -(2.0f * m_friction);
    body[1]->AddInstForce1(VectorScale(b2->m_linVel, f));
    UNGUARD;
}

int cHinge::Save(FILE* file)
{
    GUARD("cHinge::Save");
    uint8_t bytes[kRecordSize];
    cRecordWriter w(bytes);
    w.Int(m_ownsBody1);
    w.Vector(m_axis);
    w.Vector(m_point);
    w.Vector(m_refDir);
    w.Vector(m_refPoint);
    w.Float(m_radius);
    w.Float(m_low);
    w.Float(m_high);
    w.Float(m_friction);
    w.Int(m_side);
    // The record goes out in one block, and a null file or a short write returns 0.
    if (!file || fwrite(bytes, sizeof(bytes), 1, file) != 1)
        return 0;
    return 1;
    UNGUARD;
}

int cHinge::Load(FILE* file)
{
    GUARD("cHinge::Load");
    uint8_t bytes[kRecordSize];
    // The whole record is read before any member changes, so a short file leaves the hinge as it
    // was.
    if (!file || fread(bytes, sizeof(bytes), 1, file) != 1)
        return 0;
    cRecordReader r(bytes);
    tHingeRecord rec;
    rec.m_ownsBody1 = r.Int();
    const cVector3 axis = r.Vector(), point = r.Vector(), refDir = r.Vector(), refPoint = r.Vector();
    rec.m_radius = r.Float();
    rec.m_low = r.Float();
    rec.m_high = r.Float();
    rec.m_friction = r.Float();
    rec.m_side = r.Int();
    // A damaged record changes nothing.
    if (!r.AllFinite() || (rec.m_ownsBody1 != 0 && rec.m_ownsBody1 != 1) || rec.m_side < 0 ||
        rec.m_side > 2)
        return 0;
    // A frame this hinge made goes; a body 1 given from outside stays its owner's.
    if (m_ownsBody1)
        ReleaseFrame();
    m_axis = axis;
    m_point = point;
    m_refDir = refDir;
    m_refPoint = refPoint;
    m_radius = rec.m_radius;
    m_low = rec.m_low;
    m_high = rec.m_high;
    m_friction = rec.m_friction;
    m_side = rec.m_side;
    // Without the flag body[0] keeps an outside body, or is null if a frame was just released;
    // SetBodies then has to supply one.
    if (rec.m_ownsBody1)
        MakeFrame();
    return 1;
    UNGUARD;
}
