#pragma once
// cPhysRollingBand: a conveyor (kind 1). The band never moves; a body resting on it is carried
// at the band's speed along its push direction (the band's direction, made horizontal when it
// points upwards).

#include "physics/PhysObj.h"

class cPhysRollingBand : public cPhysObj
{
public:
    cPhysRollingBand();
    ~cPhysRollingBand() override = default;

    using cPhysObj::SetLinearSpeed;
    void SetLinearSpeed(const cVector3& v) override;
    void Init() override;
    void ComputeForcesAndTorques() override {}
    void Integrate(float) override {}
    void ResetLevelFromGround() override;
    int GetLevelFromGround() override { return 0; }
    void SetLevelFromGround(int) override {}
    void SolveColisions(cPhysObj* other, tColisionInfo* rec, const cVector3& planeVel) override;
    void SetMass(float) override {}
    int TestStop() override;
    void DeactivateObject(int) override;
    void ActivateObject() override;
    void ForceActivate() override;

    cVector3 m_bandDir;
    cVector3 m_pushDir;
    float m_bandSpeed;
};
