/*
 * Holds objects to one another or to fixed geometry: a damped spring, a plane, a pendulum, a
 * sliding rail and a fixed distance between two bodies. The objects have to be in body[0] and
 * body[1] before Init, which measures the starting geometry from them. Where a joint has both
 * steps, ComputeConstraint runs first and prepares a force or trims the motion, and
 * ApplyConstraint then adds the force or moves the bodies back onto the constraint. When a needed
 * body is missing, these steps leave the bodies alone. The rail can also be written to and read
 * from a saved game.
 */
#include "physics/Spring.h"

#include "foundation/debug/Guard.h"
#include "physics/JointRecord.h"
#include "physics/PhysObj.h"
#include "physics/PhysicsObject.h"

#include <cstddef>

namespace
{
// The prismatic record of a saved game. The length, end and reserved words appear once as a
// block of 12 bytes and then end and reserved once more; a load takes the second copies.
struct tPrismaticRecord
{
    float m_dir[3];
    float m_from[3];
    float m_to[3];
    float m_origin[3];
    float m_length;
    int32_t m_end;
    int32_t m_reserved;
    int32_t m_end2;
    int32_t m_reserved2;
};
// Twelve vector floats, the length and four integers make 17 words of 4 bytes, or 68.
// cPrismatic::Save writes its words one by one in this order, so a change to the layout needs the
// same change there and in Load.
static_assert(sizeof(tPrismaticRecord) == cPrismatic::kRecordSize, "the prismatic record is 68 bytes");
static_assert(offsetof(tPrismaticRecord, m_length) == 48 && offsetof(tPrismaticRecord, m_end2) == 60,
              "the prismatic record's layout");
} // namespace

// ---------------------------------------------------------------------------------------------
// cSpring

cSpring::cSpring()
    : m_ks(0.0f), m_kd(0.0f), m_restLength(0.0f), m_anchor1(g_vectorZero), m_anchor2(g_vectorZero)
{
}

// Either anchor may be null and then counts as zero. The constants and anchors are stored before
// the body check, so without a first body only the rest length keeps its old value.
void cSpring::Init(float ks, float kd, const cVector3* anchor1, const cVector3* anchor2)
{
    GUARD("cSpring::Init");
    ZR_JOINT_ASSERT(kd > 0.0f, "_kd > 0.0f");
    m_ks = ks;
    m_kd = kd;
    m_anchor1 = anchor1 ? *anchor1 : g_vectorZero;
    m_anchor2 = anchor2 ? *anchor2 : g_vectorZero;
    if (!HasBodies(0, "cSpring::Init"))
        return;
    const cPhysObj* b2 = Body(1);
    const cVector3 p2 = b2 ? VectorAdd(b2->m_pos, m_anchor2) : m_anchor2;
    // The spring is at rest at its length on this call. With no second body, m_anchor2 is a world
    // point: a body at (0, 5, 0) with a zero first anchor and m_anchor2 at (0, 8, 0) gives a rest
    // length of 3.
    m_restLength = VectorSubtract(VectorAdd(Body(0)->m_pos, m_anchor1), p2).Length();
    UNGUARD;
}

// Turns the body-frame anchors into world directions from each body's position. Without a second
// body, r2 is the fixed world point itself. Body(0) is used unchecked, so callers test HasBodies
// first.
void cSpring::Arms(cVector3& r1, cVector3& r2) const
{
    r1 = MulVectorMatrix33(m_anchor1, Body(0)->m_orientation2);
    const cPhysObj* b2 = Body(1);
    r2 = b2 ? MulVectorMatrix33(m_anchor2, b2->m_orientation2) : m_anchor2;
}

void cSpring::ComputeConstraint()
{
    GUARD("cSpring::ComputeConstraint");
    if (!HasBodies(0, "cSpring"))
        return;
    cPhysObj* b1 = Body(0);
    cPhysObj* b2 = Body(1);
    // Arms turns the anchors by m_orientation2, so this copy has to come before it; otherwise the
    // arms would follow an older orientation.
    b1->m_orientation2 = b1->m_orientation;
    if (b2)
        b2->m_orientation2 = b2->m_orientation;
    cVector3 r1, r2;
    Arms(r1, r2);
    const cVector3 p2 = b2 ? VectorAdd(b2->m_pos, r2) : r2;
    // Points from the second attachment to the first, which fixes the sign of the stored force.
    const cVector3 d = VectorSubtract(VectorAdd(b1->m_pos, r1), p2);
    const float L = d.Length();
    if (L < kMinLength)
        // The two points coincide: no direction to push along, and the damping term would
        // divide by the length.
        m_jointForce = g_vectorZero;
    else
    {
        const cVector3 n = VectorScale(d, 1.0f / L);
        // The velocity of the attachment point, not of the body's centre: the spin adds the cross
        // product of the angular velocity and the arm.
        const cVector3 vA = VectorAdd(b1->m_linVel, CrossProduct(b1->m_angVel, r1));
        const cVector3 vB = b2 ? VectorAdd(b2->m_linVel, CrossProduct(b2->m_angVel, r2)) : g_vectorZero;
        const cVector3 dv = VectorSubtract(vA, vB);
        // Stretch and damping both act along n, since dividing the dot product with d by L gives
        // the speed of separation. With m_ks 10, m_kd 1, rest length 2, L 3 and the points parting
        // at 0.5, the size is 10 * 1 + 0.5 = 10.5.
        m_jointForce = VectorAdd(VectorScale(n, m_ks * (L - m_restLength)),
                                 VectorScale(n, DotProduct(dv, d) * m_kd / L));
    }
    // Reached also when the points coincide and the force is zero.
    body[0]->ForceActivateObject();
    if (body[1])
        body[1]->ForceActivateObject();
    UNGUARD;
}

void cSpring::ApplyConstraint()
{
    GUARD("cSpring::ApplyConstraint");
    if (!HasBodies(0, "cSpring"))
        return;
    cVector3 r1, r2;
    Arms(r1, r2);
    // m_jointForce points from the second attachment towards the first for a stretched spring, so
    // the first body takes it negated and is pulled back. The second body, if there is one, takes
    // the equal and opposite force.
    body[0]->AddInstForce(VectorNegate(m_jointForce), r1);
    if (body[1])
        body[1]->AddInstForce(m_jointForce, r2);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// cPlanar

cPlanar::cPlanar() : m_normal(g_vectorZero), m_planeD(0.0f), m_normalForce(g_vectorZero) {}

// A plane holds a single object, so the second place is cleared.
void cPlanar::SetBodies(cPhysicsObject* object)
{
    body[0] = object;
    body[1] = nullptr;
}

void cPlanar::Init(const float plane[4])
{
    GUARD("cPlanar::Init");
    if (!plane)
        return;
    m_normal = Normalised(cVector3(plane[0], plane[1], plane[2]));
    if (!HasBodies(0, "cPlanar::Init"))
        return;
    // The plane is laid through the body's present position and plane[3] is not read. With normal
    // (0, 1, 0) and the body at height 5 this gives -5. The normal must be set before this line.
    m_planeD = -DotProduct(m_normal, Body(0)->m_pos);
    UNGUARD;
}

void cPlanar::ComputeConstraint()
{
    if (!HasBodies(0, "cPlanar"))
        return;
    // Only the part of the force along the normal is kept, for ApplyConstraint to take away. A
    // force added between the two calls is not covered by it.
    m_normalForce = VectorScale(m_normal, DotProduct(m_normal, Body(0)->m_force));
}

void cPlanar::ApplyConstraint()
{
    if (!HasBodies(0, "cPlanar"))
        return;
    cPhysObj* b = Body(0);
    b->m_force = VectorSubtract(b->m_force, m_normalForce);
    // The bracketed sum is the signed distance from the plane. With an offset of -5, a body at
    // height 5.2 is 0.2 off and is moved back to 5.
    b->m_pos = VectorSubtract(b->m_pos, VectorScale(m_normal, DotProduct(m_normal, b->m_pos) + m_planeD));
    b->m_linVel = VectorSubtract(b->m_linVel, VectorScale(m_normal, DotProduct(m_normal, b->m_linVel)));
}

// ---------------------------------------------------------------------------------------------
// cPendulum

cPendulum::cPendulum()
    : m_pivot(g_vectorZero), m_attach(g_vectorZero), m_attachWorld(g_vectorZero), m_length(0.0f)
{
}

void cPendulum::Init(const cVector3* pivot, float x, float y, float z)
{
    GUARD("cPendulum::Init");
    body[1] = nullptr;
    m_pivot = pivot ? *pivot : g_vectorZero;
    m_attach.Set(x, y, z);
    if (!HasBodies(0, "cPendulum::Init"))
        return;
    // The length runs from the pivot to the body's position, without the attachment offset.
    m_length = VectorSubtract(Body(0)->m_pos, m_pivot).Length();
    UNGUARD;
}

void cPendulum::ComputeConstraint()
{
    if (!HasBodies(0, "cPendulum"))
        return;
    const cPhysObj* b = Body(0);
    // The body-frame offset stays as given; its turned form is made anew each step.
    m_attachWorld = MulVectorMatrix33(m_attach, b->m_orientation2);
    const cVector3 u = Normalised(VectorSubtract(m_pivot, VectorAdd(b->m_pos, m_attachWorld)));
    // Cancels the part of the force that acts along the line to the pivot. With the pivot straight
    // above and a force of (0, -10, 0), u is (0, 1, 0) and the result is (0, 10, 0).
    m_jointForce = VectorScale(u, -DotProduct(u, b->m_force));
}

// Uses m_jointForce and m_attachWorld as ComputeConstraint left them, so that must have run in the
// same step.
void cPendulum::ApplyConstraint()
{
    GUARD("cPendulum::ApplyConstraint");
    if (!HasBodies(0, "cPendulum"))
        return;
    cPhysObj* b = Body(0);
    const cVector3& a = m_attachWorld;
    b->AddInstForce2(m_jointForce, a);
    // Cleared after the joint force is added, so that any torque which came with it is dropped as
    // well.
    b->m_torque = g_vectorZero;
    const cVector3 u = Normalised(VectorSubtract(b->m_pos, m_pivot));
    b->m_pos = VectorAdd(VectorSubtract(m_pivot, a), VectorScale(u, m_length));
    // Takes out the speed towards or away from the pivot and leaves the swing across the line.
    b->m_linVel = VectorSubtract(b->m_linVel, VectorScale(u, DotProduct(u, b->m_linVel)));
    b->m_angVel = g_vectorZero;
    // The hanging body's y axis points at the pivot.
    const cVector3 y = VectorNegate(u);
    const cVector3 t = Normalised(CrossProduct(y, g_axisX));
    // y and t are perpendicular unit vectors, so s has unit length without normalising.
    const cVector3 s = CrossProduct(y, t);
    m_frame.SetRow(0, s);
    m_frame.SetRow(1, y);
    m_frame.SetRow(2, t);
    b->m_orientation2 = m_frame;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// cPrismatic

cPrismatic::cPrismatic()
    : m_dir(g_vectorZero), m_from(g_vectorZero), m_to(g_vectorZero), m_origin(g_vectorZero),
      m_length(0.0f), m_end(0), m_reserved(0)
{
}

void cPrismatic::Init(const cVector3* dir)
{
    GUARD("cPrismatic::Init");
    m_dir = dir ? Normalised(*dir) : g_vectorZero;
    m_from = m_to = g_vectorZero;
    // A zero length marks a rail without ends: ApplyConstraint then takes its early branch and
    // leaves m_end alone.
    m_length = 0.0f;
    body[1] = nullptr;
    if (HasBodies(0, "cPrismatic::Init"))
        m_origin = Body(0)->m_pos;
    UNGUARD;
}

void cPrismatic::Init(const cVector3* from, const cVector3* to)
{
    GUARD("cPrismatic::Init");
    m_from = from ? *from : g_vectorZero;
    m_to = to ? *to : g_vectorZero;
    const cVector3 span = VectorSubtract(m_to, m_from);
    m_length = span.Length();
    // Equal end points would divide by zero, so the zero span itself becomes the direction. From
    // (0, 0, 0) to (0, 4, 0) the length is 4 and the direction (0, 1, 0).
    m_dir = m_length != 0.0f ? VectorScale(span, 1.0f / m_length) : span;
    body[1] = nullptr;
    if (HasBodies(0, "cPrismatic::Init"))
        m_origin = Body(0)->m_pos;
    UNGUARD;
}

int cPrismatic::onTarget(int targetID)
{
    GUARD("cPrismatic::onTarget");
    ZR_JOINT_ASSERT(targetID == 1 || targetID == 2, "(targetID == 1) || (targetID == 2)");
    if (!HasBodies(0, "cPrismatic::onTarget"))
        return 0;
    // The numbers agree with m_end: 1 stands for m_from and 2 for m_to.
    const cVector3& target = targetID == 1 ? m_from : m_to;
    return VectorSubtract(target, Body(0)->m_pos).Length() < 0.1f ? 1 : 0;
    UNGUARD;
}

void cPrismatic::ComputeConstraint()
{
    if (!HasBodies(0, "cPrismatic"))
        return;
    cPhysObj* b = Body(0);
    // Force and velocity keep only their part along the rail: with direction (0, 1, 0), a velocity
    // of (3, 2, 0) becomes (0, 2, 0). The torque and spin are cleared so that the body does not
    // turn.
    b->m_force = VectorScale(m_dir, DotProduct(m_dir, b->m_force));
    b->m_linVel = VectorScale(m_dir, DotProduct(m_dir, b->m_linVel));
    b->m_torque = g_vectorZero;
    b->m_angVel = g_vectorZero;
}

void cPrismatic::ApplyConstraint()
{
    m_reserved = 0;
    if (!HasBodies(0, "cPrismatic"))
        return;
    cPhysObj* b = Body(0);
    b->m_levelFromGround = 0;
    // A distance from m_from, not a signed projection.
    float along = VectorSubtract(b->m_pos, m_from).Length();
    if (m_length == 0.0f)
    {
        b->m_pos = VectorAdd(m_origin, VectorScale(m_dir, along));
        return;
    }
    if (along >= m_length)
    {
        b->m_linVel = g_vectorZero;
        along = m_length;
        m_end = 2;
    }
    else if (along < 0.1f && DotProduct(b->m_linVel, m_dir) <= 0.0f)
    {
        b->m_linVel = g_vectorZero;
        along = 0.0f;
        m_end = 1;
    }
    else
        m_end = 0;
    b->m_pos = VectorAdd(m_from, VectorScale(m_dir, along));
}

int cPrismatic::Save(FILE* file)
{
    GUARD("cPrismatic::Save");
    uint8_t bytes[kRecordSize];
    cRecordWriter w(bytes);
    w.Vector(m_dir);
    w.Vector(m_from);
    w.Vector(m_to);
    w.Vector(m_origin);
    w.Float(m_length);
    w.Int(m_end);
    w.Int(m_reserved);
    // The end and reserved words are written a second time because the layout holds two copies,
    // and Load keeps these.
    w.Int(m_end);
    w.Int(m_reserved);
    if (!file || fwrite(bytes, sizeof(bytes), 1, file) != 1)
        return 0;
    return 1;
    UNGUARD;
}

int cPrismatic::Load(FILE* file)
{
    GUARD("cPrismatic::Load");
    uint8_t bytes[kRecordSize];
    if (!file || fread(bytes, sizeof(bytes), 1, file) != 1)
        return 0;
    cRecordReader r(bytes);
    tPrismaticRecord rec;
    // Each declarator is initialised in turn, so the four reads follow the file order. As
    // arguments of one call their order would not be fixed.
    const cVector3 dir = r.Vector(), from = r.Vector(), to = r.Vector(), origin = r.Vector();
    rec.m_length = r.Float();
    rec.m_end = r.Int();
    rec.m_reserved = r.Int();
    rec.m_end2 = r.Int();
    rec.m_reserved2 = r.Int();
    // A damaged record (not finite, a negative length, an end that does not exist) changes
    // nothing.
    if (!r.AllFinite() || rec.m_length < 0.0f || rec.m_end2 < 0 || rec.m_end2 > 2)
        return 0;
    // Assigned only after all checks have passed. The bodies are not part of the record and have
    // to be set separately.
    m_dir = dir;
    m_from = from;
    m_to = to;
    m_origin = origin;
    m_length = rec.m_length;
    m_end = rec.m_end2;
    m_reserved = rec.m_reserved2;
    return 1;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// cUniversalJoint

cUniversalJoint::cUniversalJoint() : m_halfDistance(0.0f) {}

void cUniversalJoint::Init()
{
    GUARD("cUniversalJoint::Init");
    ZR_JOINT_ASSERT(body[0], "body[0]");
    ZR_JOINT_ASSERT(body[1], "body[1]");
    if (!HasBodies(1, "cUniversalJoint::Init"))
        return;
    // Half the starting distance between the two centres is kept, because ApplyConstraint places
    // each body that far from the midpoint.
    m_halfDistance = VectorSubtract(Body(0)->m_pos, Body(1)->m_pos).Length() * 0.5f;
    UNGUARD;
}

void cUniversalJoint::ApplyConstraint()
{
    if (!HasBodies(1, "cUniversalJoint"))
        return;
    cPhysObj* b1 = Body(0);
    cPhysObj* b2 = Body(1);
    const cVector3 mid = VectorScale(VectorAdd(b1->m_pos, b2->m_pos), 0.5f);
    const cVector3 u = Normalised(VectorSubtract(b1->m_pos, b2->m_pos));
    // Both bodies move equally about their midpoint, whatever their masses. With the bodies at x 0
    // and 6 and a half distance of 2, the midpoint is 3 and they end at 1 and 5. Their velocities
    // are left alone.
    b1->m_pos = VectorAdd(mid, VectorScale(u, m_halfDistance));
    b2->m_pos = VectorSubtract(mid, VectorScale(u, m_halfDistance));
    b1->m_orientation2 = b1->m_orientation;
    b2->m_orientation2 = b2->m_orientation;
}
