#include "physics/Joint.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "physics/PhysObj.h"
#include "physics/PhysicsObject.h"

cConstraint::cConstraint()
    : body{nullptr, nullptr}, m_jointForce(g_vectorZero), m_frame(g_identity33), m_firstStep(1)
{
}

void cConstraint::SetBodies(cPhysicsObject* first, cPhysicsObject* second)
{
    body[0] = first;
    body[1] = second;
    for (cPhysicsObject* o : body)
        if (o && o->m_body)
            o->m_body->m_jointed = 1;
}

cConstraint* NewConstraint(int)
{
    GUARD("NewConstraint");
    return SNEW cConstraint;
    UNGUARD;
}

cJoint::cJoint() = default;

cJoint::cJoint(int type)
{
    GUARD("cJoint::cJoint");
    if (!IsValidType(type))
        RAISE_ERROR(LOG_PHYS, "This type of joint is not yet implemented");
    m_pConstraint = NewConstraint(type);
    m_type = type;
    UNGUARD;
}

cJoint::~cJoint()
{
    GUARD("cJoint::~cJoint");
    if (m_pConstraint)
        SDELETE(m_pConstraint);
    m_pConstraint = nullptr;
    UNGUARD;
}

void cJoint::SetBodies(cPhysicsObject* first, cPhysicsObject* second)
{
    if (m_pConstraint)
        m_pConstraint->SetBodies(first, second);
}

int cJoint::Load(FILE* file)
{
    GUARD("cJoint::Load");
    if (m_type >= 0 && m_type <= 7)
    {
        if (m_pConstraint)
            m_pConstraint->Load(file);
        return 1;
    }
    return m_type == 8 ? 1 : 0;
    UNGUARD;
}

int cJoint::Save(FILE* file)
{
    GUARD("cJoint::Save");
    if (m_type >= 0 && m_type <= 7)
    {
        if (m_pConstraint)
            m_pConstraint->Save(file);
        return 1;
    }
    return m_type == 8 ? 1 : 0;
    UNGUARD;
}
