#pragma once
// cPhysicsObject: the physics body an entity owns (its m_physModel), and the only way other
// subsystems reach a body. This declaration carries what the entity system uses: the owning
// manager (null while the object belongs to none), the owning entity, the body (owned, deleted
// with the object) and the four operations an entity calls when it is moved, turned, weighed or
// pushed. The physics subsystem gives the operations their bodies; until then a caller supplies
// a derived object.

#include "foundation/math/Matrix3.h"
#include "foundation/math/Vector3.h"

class cObjEntity;
class cPhysManager;
class cPhysObj;

class cPhysicsObject
{
public:
    cPhysicsObject();
    virtual ~cPhysicsObject();

    cPhysicsObject(const cPhysicsObject&) = delete;
    cPhysicsObject& operator=(const cPhysicsObject&) = delete;

    // Moves the body to the position (world units).
    virtual void SetPosition(const cVector3& position) = 0;
    // Sets the body's orientation.
    virtual void SetOrientation2(const cMatrix3& rotation) = 0;
    // Sets the body's mass (kilograms).
    virtual void SetMass(float mass) = 0;
    // Applies an impulse at an offset from the body's centre.
    virtual void AddImpulse(const cVector3& impulse, const cVector3& offset) = 0;

    cPhysObj* m_body;            // owned
    cPhysManager* m_physManager; // not owned; null when linked to no manager
    cObjEntity* m_entity;        // the owning entity; null until the entity links the object
};
