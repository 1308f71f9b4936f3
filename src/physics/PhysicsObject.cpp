#include "physics/PhysicsObject.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "physics/PhysObj.h"

cPhysicsObject::cPhysicsObject() : m_body(nullptr), m_physManager(nullptr), m_entity(nullptr)
{
    GUARD("cPhysicsObject::cPhysicsObject");
    m_body = SNEW cPhysObj;
    UNGUARD;
}

cPhysicsObject::~cPhysicsObject()
{
    if (m_body)
    {
        ::debug_delete(m_body, __FILE__, __LINE__, "cPhysicsObject::~cPhysicsObject");
        delete m_body;
        m_body = nullptr;
    }
}
