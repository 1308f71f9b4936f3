#pragma once
// cPhysManager: the physics world. This declaration carries the part the entity system relies on:
// the object table (an object's slot is its body's m_index), the joint table (a joint's slot is
// its m_index), adding and removing objects and joints, and the object look-up by slot that the
// saved-game loader uses. The manager deletes the objects and joints still in its tables when it
// goes; RemoveObject and RemoveJoint delete only when asked. The step, the collision shapes and
// the activation lists belong to the physics subsystem and are added with it.

class cJoint;
class cPhysicsObject;

class cPhysManager
{
public:
    // Sizes 3 objects and no joints.
    cPhysManager();
    cPhysManager(int maxObjects, int maxJoints);
    virtual ~cPhysManager();

    cPhysManager(const cPhysManager&) = delete;
    cPhysManager& operator=(const cPhysManager&) = delete;

    // Puts the object into the first empty slot and makes this its manager. A full table logs and
    // adds nothing; so does an object without a body.
    virtual void AddObject(cPhysicsObject* object, int withShape);
    // The object in a slot; no range test (the caller checks against m_maxObjects).
    virtual cPhysicsObject* GetObject(int slot);
    // The lowest empty slot into m_freeObject, -1 when full.
    virtual int GetFirstEmptySlot();
    // Takes the object out of its slot and clears its manager; deletes it when asked. The body
    // keeps its slot number.
    virtual void RemoveObject(cPhysicsObject* object, int deleteObject, int deleteShape);
    // The lowest empty joint slot into m_freeJoint.
    virtual int GetFirstEmptyJoint();
    // Puts the joint into the first empty joint slot; a full table adds nothing.
    virtual void AddJoint(cJoint* joint);
    virtual void RemoveJoint(cJoint* joint, int deleteJoint);

    void Init();
    void Destroy();

    cPhysicsObject** m_objects;
    cJoint** m_joints;
    int m_id;
    int m_nObjects;
    int m_nJoints;
    int m_nObjectSlots;
    int m_nJointSlots;
    int m_freeObject;
    int m_freeJoint;
    int m_maxObjects;
    int m_maxJoints;
};
