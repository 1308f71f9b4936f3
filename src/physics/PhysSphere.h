#pragma once
// cPhysSphere: a ball body (kind 6) that turns and rolls, with a plane response of its own
// (friction at the contact point, stopped within the step) and a two-body impulse between
// spheres.

#include "physics/PhysObj.h"

class cPhysSphere : public cPhysObj
{
public:
    cPhysSphere();
    explicit cPhysSphere(float mass);
    cPhysSphere(float mass, float radius);
    cPhysSphere(float mass, float radius, const cVector3& pos);
    ~cPhysSphere() override = default;

    void Init() override;
    void Integrate(float dt) override;
    void Update(float dt) override;
    void SolveColisions(cPhysObj* other, tColisionInfo* rec, const cVector3& planeVel) override;
    void SolveColisionWithPlane(tColisionInfo* rec, const cVector3& planeVel) override;
    int TestStop() override;

    float m_radius;
};
