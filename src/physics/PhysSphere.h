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
    // Slow and not left rolling by its weight (see RollsOnItsContacts).
    int TestStop() override;
    // The weight, with the parts pressing into this step's contacts taken out, still pulls the
    // ball along them: it lies on a slope (or hangs free) and must not sleep however slow it is.
    bool RollsOnItsContacts() const;

    float m_radius;
};
