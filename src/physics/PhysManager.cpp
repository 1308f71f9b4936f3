#include "physics/PhysManager.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "physics/Joint.h"
#include "physics/PhysObj.h"
#include "physics/PhysicsObject.h"
#include "platform/MsgBox.h"

#include <cstring>

namespace
{
// Managers are told apart by id in the bodies they hold.
int g_nextManagerId = 0;
} // namespace

cPhysManager::cPhysManager() : cPhysManager(3, 0) {}

cPhysManager::cPhysManager(int maxObjects, int maxJoints)
    : m_objects(nullptr), m_joints(nullptr), m_id(0), m_nObjects(0), m_nJoints(0),
      m_nObjectSlots(0), m_nJointSlots(0), m_freeObject(-1), m_freeJoint(-1),
      m_maxObjects(maxObjects < 0 ? 0 : maxObjects), m_maxJoints(maxJoints < 0 ? 0 : maxJoints)
{
    GUARD("cPhysManager::cPhysManager");
    Init();
    UNGUARD;
}

cPhysManager::~cPhysManager()
{
    GUARD("cPhysManager::~cPhysManager");
    Destroy();
    UNGUARD;
}

void cPhysManager::Init()
{
    GUARD("cPhysManager::Init");
    m_id = g_nextManagerId++;
    m_objects =
        static_cast<cPhysicsObject**>(SMALLOC(sizeof(cPhysicsObject*) * (m_maxObjects + 1)));
    memset(m_objects, 0, sizeof(cPhysicsObject*) * (m_maxObjects + 1));
    m_joints = static_cast<cJoint**>(SMALLOC(sizeof(cJoint*) * (m_maxJoints + 1)));
    memset(m_joints, 0, sizeof(cJoint*) * (m_maxJoints + 1));
    m_nObjects = m_nJoints = m_nObjectSlots = m_nJointSlots = 0;
    m_freeObject = m_freeJoint = -1;
    UNGUARD;
}

void cPhysManager::Destroy()
{
    GUARD("cPhysManager::Destroy");
    if (m_objects)
    {
        for (int i = 0; i < m_maxObjects; ++i)
            if (m_objects[i])
            {
                m_objects[i]->m_physManager = nullptr;
                SDELETE(m_objects[i]);
                m_objects[i] = nullptr;
            }
        SFREE(m_objects);
        m_objects = nullptr;
    }
    if (m_joints)
    {
        for (int i = 0; i < m_maxJoints; ++i)
            if (m_joints[i])
            {
                SDELETE(m_joints[i]);
                m_joints[i] = nullptr;
            }
        SFREE(m_joints);
        m_joints = nullptr;
    }
    m_nObjects = m_nJoints = m_nObjectSlots = m_nJointSlots = 0;
    UNGUARD;
}

int cPhysManager::GetFirstEmptySlot()
{
    m_freeObject = -1;
    for (int i = 0; i < m_maxObjects; ++i)
        if (!m_objects[i])
        {
            m_freeObject = i;
            break;
        }
    return m_freeObject;
}

int cPhysManager::GetFirstEmptyJoint()
{
    for (int i = 0; i < m_maxJoints; ++i)
        if (!m_joints[i])
        {
            m_freeJoint = i;
            return i;
        }
    return -1;
}

void cPhysManager::AddObject(cPhysicsObject* object, int withShape)
{
    GUARD("cPhysManager::AddObject");
    if (!object || !object->m_body)
        return;
    if (m_nObjects >= m_maxObjects || GetFirstEmptySlot() < 0)
    {
        MessageBoxA(nullptr, "Maximum number of Physics objects reached. Try again later",
                    "Physics Error", MB_OK);
        LogPrintf(0, "PHYS - No memory left for alocating objects\n");
        return;
    }
    const int slot = m_freeObject;
    m_objects[slot] = object;
    object->m_body->m_index = slot;
    object->m_body->m_managerId = m_id;
    object->m_physManager = this;
    if (slot == m_nObjectSlots)
        ++m_nObjectSlots;
    ++m_nObjects;
    UNGUARD;
}

cPhysicsObject* cPhysManager::GetObject(int slot)
{
    return m_objects[slot];
}

void cPhysManager::RemoveObject(cPhysicsObject* object, int deleteObject, int deleteShape)
{
    GUARD("cPhysManager::RemoveObject");
    if (!object || !object->m_body)
        return;
    const int slot = object->m_body->m_index;
    if (slot < 0 || slot >= m_maxObjects || m_objects[slot] != object)
        return;
    object->m_physManager = nullptr;
    m_objects[slot] = nullptr;
    if (deleteObject)
        SDELETE(object);
    if (slot == m_nObjectSlots - 1)
        --m_nObjectSlots;
    --m_nObjects;
    UNGUARD;
}

void cPhysManager::AddJoint(cJoint* joint)
{
    GUARD("cPhysManager::AddJoint");
    if (!joint)
        return;
    if (m_nJoints >= m_maxJoints || GetFirstEmptyJoint() < 0)
    {
        LogPrintf(0, "PHYS - No memory left for alocating joints\n");
        return;
    }
    const int slot = m_freeJoint;
    m_joints[slot] = joint;
    joint->m_index = slot;
    if (slot == m_nJointSlots)
        ++m_nJointSlots;
    ++m_nJoints;
    UNGUARD;
}

void cPhysManager::RemoveJoint(cJoint* joint, int deleteJoint)
{
    GUARD("cPhysManager::RemoveJoint");
    if (!joint)
        return;
    const int slot = joint->m_index;
    if (slot < 0 || slot >= m_maxJoints || m_joints[slot] != joint)
        return;
    m_joints[slot] = nullptr;
    if (deleteJoint)
        SDELETE(joint);
    if (slot == m_nJointSlots - 1)
        --m_nJointSlots;
    --m_nJoints;
    UNGUARD;
}
