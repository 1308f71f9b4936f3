#pragma once
// cPhysCilinder: an upright cylinder body (kind 5). It never turns: no inertia, only linear
// motion, and every contact is answered with linear impulses. Rolling bands and user speeds do
// not carry it.

#include "physics/PhysObj.h"

class cPhysCilinder : public cPhysObj
{
public:
    cPhysCilinder();
    explicit cPhysCilinder(float mass);
    cPhysCilinder(float mass, float radius, float halfHeight);
    cPhysCilinder(float mass, float radius, float halfHeight, const cVector3& pos);
    ~cPhysCilinder() override = default;

    void Init() override;
    void ComputeForcesAndTorques() override;
    void Integrate(float dt) override;
    void Update(float dt) override;
    // A massless cylinder ends its plane rule before any division by its mass; the impulse
    // exchange with another body skips a pair that already moves apart.
    void SolveColisions(cPhysObj* other, tColisionInfo* rec, const cVector3& planeVel) override;
    void SolveColisionWithPlane(tColisionInfo* rec, const cVector3& planeVel) override;
    int TestStop() override;

    float m_radius;
    float m_halfHeight;
};
