#pragma once
// cHinge (type 5): body 2 turns about an axis fixed in body 1, keeps its distance from the hinge
// line, stays within an angle range (bouncing back at 0.95 of its speed) and is slowed by
// friction. A rotating door's hinge has no body 1 of its own: Init makes an immovable frame at
// the world origin, which the hinge owns (it is in no manager and saved as no object), so the
// door's world axis and point are also frame coordinates. A door slower than a third of a unit
// per second that touches nothing is put to sleep.
//
// Angles are in degrees, 0 to 360, measured about the axis from the direction of body 2 when
// Init ran. m_side 1 takes the axis reversed, 2 the reference reversed (a door that opens to
// both sides measures 180 at its starting position).
//
// Promises: the frame is released exactly once (by the destructor, or by a new body 1 or a
// loaded record taking its place); a body 1 given from outside is never freed. A hinge without
// its bodies does nothing in its steps (logged once). Main thread only.

#include "physics/Joint.h"

#include <cstdint>

// The point turned by an angle in degrees about the line through linePoint along direction
// (any length; a zero direction turns nothing). A positive angle turns as +X turns to +Y about
// +Z.
cVector3 RotateAboutLine(const cVector3& point, const cVector3& linePoint, const cVector3& direction,
                         float degrees);

class cHinge : public cConstraint
{
public:
    cHinge();
    ~cHinge() override;

    // A new body 1 in place of an owned frame releases the frame.
    void SetBodies(cPhysicsObject* first, cPhysicsObject* second) override;
    // Axis and point in body 1's frame (for a door, the world). Asserts
    // "VectLen (hingeAxis) > 0.f".
    using cConstraint::Init;
    virtual void Init(const cVector3* hingeAxis, const cVector3* point);
    // Absolute limits; asserts "lowAngle >= 0.0f" and "highAngle >= 0.0f".
    virtual void SetAngleConstraint(float lowAngle, float highAngle);
    // Opening angles to each side of the starting position; asserts
    // "fabs(leftAngle) <= 360.0f" and "fabs(rightAngle) <= 360.0f".
    virtual void SetAngleConstraintRel(float leftAngle, float rightAngle);
    // Asserts "VectLen (direction) > 0.03f"; kept and saved, not otherwise used.
    virtual void SetReferenceDirection(const cVector3* direction);
    // Asserts "frcCoef >= 0".
    virtual void SetFriction(float frcCoef);
    void ComputeConstraint() override;
    void ApplyConstraint() override;
    // The 72-byte record; a frame-owning hinge makes its frame anew.
    int Load(FILE* file) override;
    int Save(FILE* file) override;
    int OwnsFirstBody() const override { return m_ownsBody1; }

    static constexpr int kRecordSize = 72;
    // The radius is restored when body 2's distance from the hinge line is off by more.
    static constexpr float kRadiusTolerance = 0.003f;

    cVector3 m_axis;
    cVector3 m_point;
    cVector3 m_refDir;
    cVector3 m_refPoint;
    float m_radius;
    float m_low;
    float m_high;
    float m_angle;
    int32_t m_ownsBody1;
    int32_t m_side;
    float m_friction;

private:
    void MakeFrame();
    void ReleaseFrame();
};
