#pragma once
// cCarWheel (type 7): a wheel mount of a spring and a hinge between a car body and a wheel. Its
// own step does nothing: a loaded type 7 joint marks its bodies jointed and holds them in no way.
// cCar: a vehicle of one box body, four sphere wheels and four springs (stiffness 50, damping 5)
// whose Update steps the springs. Each spring is bound to the car body and its wheel when the car
// is made. Nothing in the game makes a car; the car's parts are in no manager until its user
// adds them.
//
// Ownership: the mount owns its spring and hinge; the car owns its body, wheels and springs.
// Main thread only.

#include "physics/Joint.h"

class cHinge;
class cSpring;

class cCarWheel : public cConstraint
{
public:
    cCarWheel();
    ~cCarWheel() override;

    // The mount's own bodies, and the spring's and the hinge's.
    void SetBodies(cPhysicsObject* first, cPhysicsObject* second) override;
    void ComputeConstraint() override {}
    void ApplyConstraint() override {}
    // The spring's rest length becomes the distance of the spring point from the wheel.
    using cConstraint::Init;
    virtual void Init(const cVector3* springPoint, const cVector3* hingePoint);

    cSpring* m_spring; // owned
    cHinge* m_hinge;   // owned
    cVector3 m_hingePoint;
    cVector3 m_springPoint;
};

class cCar
{
public:
    cCar();
    virtual ~cCar();
    cCar(const cCar&) = delete;
    cCar& operator=(const cCar&) = delete;

    // Each spring's force phase, then its correction; the time is not used.
    void Update(float dt);

    int m_nWheels;
    cPhysicsObject* m_carBody;   // owned
    cPhysicsObject** m_wheels;   // owned
    cSpring** m_springs;         // owned
};
