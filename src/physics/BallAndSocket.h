#pragma once
// Ball joints: body 2 swings about a point fixed on body 1.
//
// cBallAndSocket2 (type 4): keeps body 2's centre at a fixed distance from the joint point and
// limits the swing angle, measured about the world y axis (or, where that cannot measure it,
// about body 1's and then the world's other axes) from a reference direction.
// cBallAndSocket (no type): a separate ball tied to each body by a universal joint, which the
// joint integrates itself; the bodies may be turned to face the ball.
//
// Both need two bodies and do nothing in their steps without them (logged once). Nothing in the
// game makes either: a type 4 joint comes only from a saved world. Main thread only.

#include "physics/Joint.h"

class cBallAndSocket2 : public cConstraint
{
public:
    cBallAndSocket2();

    // The joint point relative to body 1's centre in world axes; the swing limits in degrees.
    virtual void SetJointParameters(const cVector3* jointPoint, float minAngle, float maxAngle);
    // Asserts "VectLen (refDir) > 0.03f"; the direction is in body 1's frame.
    virtual void SetReferenceDirection(const cVector3* refDir);
    void ComputeConstraint() override;
    void ApplyConstraint() override;

    cVector3 m_localPoint;
    cVector3 m_worldOffset;
    cVector3 m_arm;
    float m_length;
    float m_minAngle;
    float m_maxAngle;
    float m_angle; // 0 to 360, or -1 when it cannot be measured
    cVector3 m_refDir;

private:
    // The reference direction in world axes.
    cVector3 WorldReference() const;
    int m_unmeasuredLogged = 0;
};

class cBallAndSocket : public cConstraint
{
public:
    cBallAndSocket();
    ~cBallAndSocket() override;

    // Puts the ball there and ties it to both bodies at their present distances.
    virtual void SetJointPosition(const cVector3* point);
    // 1 turns body 1 to face the ball, 2 body 2, 3 both, others neither.
    virtual void SetAlignMode(int mode, const cVector3* a, const cVector3* b);
    void ComputeConstraint() override;
    void ApplyConstraint() override;

    cPhysicsObject* m_ball; // owned
    cVector3 m_offset1;
    cVector3 m_offset2;
    int m_alignMode;
    cJoint** m_ballJoints; // owned, two universal joints
};
