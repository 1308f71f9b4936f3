#pragma once
// cPhysWall: an immovable body (kind 0). No weight, no inertia, no forces; it moves only at the
// speeds set on it, and passes every collision with a movable body on to that body as a contact
// with a plane moving at the wall's velocity. Its level from ground is always 0.

#include "physics/PhysObj.h"

class cPhysWall : public cPhysObj
{
public:
    cPhysWall();
    ~cPhysWall() override = default;

    void Init() override;
    void ComputeForcesAndTorques() override {}
    void Integrate(float dt) override;
    void ResetLevelFromGround() override;
    int GetLevelFromGround() override { return 0; }
    void SetLevelFromGround(int) override {}
    void SolveColisions(cPhysObj* other, tColisionInfo* rec, const cVector3& planeVel) override;
    void SetMass(float) override {}
    int TestStop() override;
    void DeactivateObject(int) override;
    void ActivateObject() override;
    void ForceActivate() override;
};
