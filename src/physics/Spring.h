#pragma once
// The simple joints: cSpring (type 0, a damped spring between two points), cPlanar (1, keeps a
// body on the plane through its starting position), cPendulum (2, a body hanging from a world
// point at a fixed distance), cPrismatic (3, a body sliding along a line between two end points:
// the movers) and cUniversalJoint (6, a rigid rod between two centres).
//
// Body 1 is body[0]'s rigid body, body 2 body[1]'s. Every joint needs body 1; the universal
// joint needs both. A joint without the bodies it needs does nothing in its steps (and logs it
// once). Nothing here allocates or raises in a step. Main thread only.

#include "physics/Joint.h"

#include <cstdint>

class cSpring : public cConstraint
{
public:
    cSpring();

    // Asserts "_kd > 0.0f". Anchors are relative to the centres in the bodies' frames; with no
    // body 2, anchor2 is a world point. The rest length is the present distance.
    virtual void Init(float ks, float kd, const cVector3* anchor1, const cVector3* anchor2);
    using cConstraint::Init;
    // The spring force of the step, at the attachment points.
    void ComputeConstraint() override;
    // Hands the force to the bodies as instantaneous forces of the next step.
    void ApplyConstraint() override;

    // Below this length the spring has no direction: it applies no force in that step.
    static constexpr float kMinLength = 1e-6f;

    float m_ks;
    float m_kd;
    float m_restLength;
    cVector3 m_anchor1;
    cVector3 m_anchor2;

private:
    // The attachment offsets in world axes.
    void Arms(cVector3& r1, cVector3& r2) const;
};

class cPlanar : public cConstraint
{
public:
    cPlanar();

    using cConstraint::SetBodies;
    // The body alone; unlike the base it does not mark the body jointed.
    virtual void SetBodies(cPhysicsObject* object);
    // The plane's normal from the first three floats; it goes through the body's position.
    using cConstraint::Init;
    virtual void Init(const float plane[4]);
    void ComputeConstraint() override;
    void ApplyConstraint() override;

    cVector3 m_normal;
    float m_planeD; // the plane is normal . x + m_planeD = 0
    cVector3 m_normalForce;
};

class cPendulum : public cConstraint
{
public:
    cPendulum();

    // The pivot (world) and the attachment offset in the body's frame; the length is measured
    // from the body's centre.
    using cConstraint::Init;
    virtual void Init(const cVector3* pivot, float x, float y, float z);
    void ComputeConstraint() override;
    void ApplyConstraint() override;

    cVector3 m_pivot;
    cVector3 m_attach;      // body frame
    cVector3 m_attachWorld; // turned by the body once per step
    float m_length;
};

class cPrismatic : public cConstraint
{
public:
    cPrismatic();

    using cConstraint::Init;
    // A slide between two world points, starting from the body's present position.
    virtual void Init(const cVector3* from, const cVector3* to);
    // An unbounded slide along a direction.
    virtual void Init(const cVector3* dir);
    // 1 when the body is within 0.1 of the end (1 m_from, 2 m_to).
    virtual int onTarget(int targetID);
    void ComputeConstraint() override;
    void ApplyConstraint() override;
    // The 68-byte record.
    int Load(FILE* file) override;
    int Save(FILE* file) override;

    static constexpr int kRecordSize = 68;

    cVector3 m_dir;
    cVector3 m_from;
    cVector3 m_to;
    cVector3 m_origin;
    float m_length; // 0: unbounded
    int32_t m_end;  // 0 between the ends, 1 stopped at m_from, 2 at m_to
    int32_t m_reserved;
};

class cUniversalJoint : public cConstraint
{
public:
    cUniversalJoint();

    // Asserts "body[0]" and "body[1]"; keeps the present distance of the centres.
    void Init() override;
    void ApplyConstraint() override;

    float m_halfDistance;
};
