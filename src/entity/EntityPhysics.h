#pragma once
// tEntityPhysics: what the entity base asks of the physics layer above it. An entity's body
// (m_physModel) is placed, turned, weighed and pushed, linked into a physics world and out of it
// and deleted; a save names a body or joint by its slot in the world, and a load finds it there
// again. The physics layer fills the table in at start-up (physics/EntityPhysicsOps.h,
// InstallEntityPhysics). The entity base calls it only for a body or a world that physics made,
// so a program without physics never needs it; a call before it is filled in is an error report.
// Main thread only.

class cJoint;
class cMatrix3;
class cObjEntity;
class cPhysManager;
class cPhysicsObject;
class cVector3;

struct tEntityPhysics
{
    // A body's place, orientation (the rotation's rows), mass, and an impulse at a point of it.
    void (*SetBodyPosition)(cPhysicsObject* body, const cVector3& position);
    void (*SetBodyOrientation)(cPhysicsObject* body, const cMatrix3& rotation);
    void (*SetBodyMass)(cPhysicsObject* body, float mass);
    void (*AddBodyImpulse)(cPhysicsObject* body, const cVector3& impulse, const cVector3& point);

    // The world a body is linked into (null for none) and the entity that owns it (null until
    // one links it).
    cPhysManager* (*BodyWorld)(const cPhysicsObject* body);
    cObjEntity* (*BodyEntity)(const cPhysicsObject* body);
    void (*SetBodyEntity)(cPhysicsObject* body, cObjEntity* entity);

    // Links a body into a world with its shape; takes it out of its world, keeping the body
    // and freeing its shape; deletes a body (the entity owns its body).
    void (*LinkBody)(cPhysManager* world, cPhysicsObject* body);
    void (*UnlinkBody)(cPhysicsObject* body);
    void (*DeleteBody)(cPhysicsObject* body);

    // For a save: a body's and a joint's slot in their world, -1 when they are in none.
    int (*BodySlot)(const cPhysicsObject* body);
    int (*JointSlot)(const cJoint* joint);
    // For a load: a world's body and joint tables, their sizes and what a slot holds.
    int (*BodySlots)(const cPhysManager* world);
    cPhysicsObject* (*BodyAt)(cPhysManager* world, int slot);
    int (*JointSlots)(const cPhysManager* world);
    cJoint* (*JointAt)(cPhysManager* world, int slot);
};

// Fills in the table (null takes it away).
void SetEntityPhysics(const tEntityPhysics* table);

// The table; an error report when physics has not filled it in.
const tEntityPhysics& EntityPhysics();
