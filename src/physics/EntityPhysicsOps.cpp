/*
 * Forwards requests about bodies, worlds and joints to the physics classes through a constant
 * table of function pointers. InstallEntityPhysics hands over the table's address, after which
 * calls made through it arrive at the small functions here. They keep no state of their own.
 */
#include "physics/EntityPhysicsOps.h"

#include "entity/EntityPhysics.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "physics/Joint.h"
#include "physics/PhysManager.h"
#include "physics/PhysObj.h"
#include "physics/PhysicsObject.h"

namespace
{
void EntitySetBodyPosition(cPhysicsObject* body, const cVector3& position)
{
    body->SetPosition(position);
}

void EntitySetBodyOrientation(cPhysicsObject* body, const cMatrix3& rotation)
{
    body->SetOrientation2(rotation);
}

void EntitySetBodyMass(cPhysicsObject* body, float mass)
{
    body->SetMass(mass);
}

void EntityAddBodyImpulse(cPhysicsObject* body, const cVector3& impulse, const cVector3& point)
{
    body->AddImpulse(impulse, point);
}

cPhysManager* EntityBodyWorld(const cPhysicsObject* body)
{
    return body->m_physManager;
}

cObjEntity* EntityBodyEntity(const cPhysicsObject* body)
{
    return body->m_entity;
}

void EntitySetBodyEntity(cPhysicsObject* body, cObjEntity* entity)
{
    body->m_entity = entity;
}

void EntityLinkBody(cPhysManager* world, cPhysicsObject* body)
{
    world->AddObject(body, 1);
}

void EntityUnlinkBody(cPhysicsObject* body)
{
    // The manager is taken from the body, so the body must belong to one when this is called.
    body->m_physManager->RemoveObject(body, 0, 1);
}

void EntityDeleteBody(cPhysicsObject* body)
{
    GUARD("EntityDeleteBody");
    SDELETE(body);
    UNGUARD;
}

int EntityBodySlot(const cPhysicsObject* body)
{
    // -1 stands for a body without a manager or without its inner m_body.
    return (body->m_physManager && body->m_body) ? body->m_body->m_index : -1;
}

int EntityJointSlot(const cJoint* joint)
{
    return joint->m_index;
}

int EntityBodySlots(const cPhysManager* world)
{
    return world->m_maxObjects;
}

cPhysicsObject* EntityBodyAt(cPhysManager* world, int slot)
{
    return world->GetObject(slot);
}

int EntityJointSlots(const cPhysManager* world)
{
    return world->m_maxJoints;
}

cJoint* EntityJointAt(cPhysManager* world, int slot)
{
    // The slot indexes the array directly; callers keep it at 0 or above and below
    // EntityJointSlots.
    return world->m_joints[slot];
}

// The entries are matched by position, so their order must follow tEntityPhysics. EntityBodySlots
// and EntityJointSlots share a signature, and swapping them would still compile.
const tEntityPhysics kEntityPhysics = {
    EntitySetBodyPosition, EntitySetBodyOrientation, EntitySetBodyMass, EntityAddBodyImpulse,
    EntityBodyWorld,       EntityBodyEntity,         EntitySetBodyEntity, EntityLinkBody,
    EntityUnlinkBody,      EntityDeleteBody,         EntityBodySlot,    EntityJointSlot,
    EntityBodySlots,       EntityBodyAt,             EntityJointSlots,  EntityJointAt,
};
} // namespace

void InstallEntityPhysics()
{
    SetEntityPhysics(&kEntityPhysics);
}
