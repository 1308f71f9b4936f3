#pragma once
// cPhysMover: the body of everything that walks or is driven rather than tumbling: characters,
// movers, doors, lifts and platforms. It never turns: it integrates only its linear motion and
// answers contacts by rules chosen by what meets what (a player, a fixed mover, a free mover,
// an object) instead of the general rigid-body response.
//
// Promises: m_geometricType is 2 for every mover; rules that divide by a mass stop first for a
// massless body; two massless players in contact are separated by position only (no impulse);
// nothing here logs or allocates.

#include "physics/PhysObj.h"

class cPhysMover : public cPhysObj
{
public:
    cPhysMover();
    explicit cPhysMover(float mass);
    cPhysMover(float mass, const cVector3& pos);
    cPhysMover(float mass, const cVector3& pos, const cVector3& vel);
    ~cPhysMover() override = default;

    void Init() override;
    void Update(float dt) override;
    void ComputeForcesAndTorques() override;
    void Integrate(float dt) override;
    void SolveColisions(cPhysObj* other, tColisionInfo* rec, const cVector3& planeVel) override;
    void SetMass(float mass) override;
    void SolveColisionWithPlane(tColisionInfo* rec, const cVector3& planeVel) override;
    int TestStop() override;
    void ApplyColisionImpulse(const cVector3& impulse, int asForce, const cVector3& arm,
                              int damageFlag) override;
    void ApplyAbsoluteImpulse(const float* impulse, int asForce, int damageFlag) override;
    void ApplyLinearAirFriction() override;
    void GetOutOfColisionWithPlane(tColisionInfo* rec, cVector3 planeVel) override;
    void GetOutOfColisionWithBody(tColisionInfo* rec, cPhysObj* other, int* stackedThis,
                                  int* stackedOther) override;

    virtual void SolvePlayerVSPlane(tColisionInfo* rec, const cVector3& planeVel);
    virtual void SolvePlayerVSPlayer(tColisionInfo* rec, cPhysObj* other);
    virtual void SolvePlayerVSElevator(tColisionInfo* rec, cPhysObj* other);
    virtual void SolvePlayerVSMover(tColisionInfo* rec, cPhysObj* other);
    virtual void SolvePlayerVSObject(tColisionInfo* rec, cPhysObj* other);
    virtual void SolveMoverVSPlane(tColisionInfo* rec, const cVector3& planeVel);
    virtual void SolveMoverVsMover(tColisionInfo* rec, cPhysObj* other);
    virtual void SolveMoverVsElevator(tColisionInfo* rec, cPhysObj* other);
    virtual void SolveMoverVSObject(tColisionInfo* rec, cPhysObj* other);
    // -mass x slide into out.
    virtual void ComputePlayerFriction(const cVector3& slide, const cVector3& normalImpulse,
                                       float coefficient, cVector3& out);
};
