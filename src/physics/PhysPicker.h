#pragma once
// cPhysPicker (type 8): carries a picked-up object in front of its user (the player). While
// carried the object follows the user's eye point and view angles rigidly, moves with the user's
// velocity, does not spin, stays awake, does not fall and is never tested against the user;
// dropped, it keeps the orientation it was carried with; thrown, it leaves at 30 along the view.
//
// The picker uses neither body[0] nor body[1] and saves nothing. A picker without a carried
// object or a user (one restored from a saved game) does nothing in its steps. It owns neither
// object. Main thread only.

#include "physics/Joint.h"

class cPhysPicker : public cConstraint
{
public:
    cPhysPicker();
    ~cPhysPicker() override;

    // The carrying step.
    virtual void Use();
    // The eye point and the view angles in degrees (x pitch, y yaw, z roll); dir is not read.
    virtual void SetUser(const cVector3* pos, const cVector3* angles, const cVector3* dir);
    // Picks the object up for the user.
    virtual void SetUser(cPhysicsObject* user, cPhysicsObject* object, const cVector3* pos,
                         const cVector3* angles);
    // The view angles that look from the eye point at the carried object; returns 0.
    virtual int GetAllowedAngle(cVector3* out);
    virtual void Pick(cPhysicsObject* object);
    virtual void Drop();
    // 30 along the view, then Drop.
    virtual void Throw();
    void ComputeConstraint() override;
    void ApplyConstraint() override {}

    static constexpr float kThrowImpulse = 30.0f;

    cPhysicsObject* m_picked;
    cPhysicsObject* m_user;
    cVector3 m_offset;     // in the user's view frame
    cVector3 m_userPos;    // the eye point
    cMatrix3 m_userMatrix; // rows right, up, forward
};
