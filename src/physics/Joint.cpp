/*
 * Turns a joint's type number into one of nine constraint classes, then passes bodies, loading and
 * saving from the handle on to that object. A handle gets its constraint when it is built with a
 * type, and SetBodies then ties it to the objects. Constraints reach the rigid bodies through
 * Body, and HasBodies tells a step whether it can run.
 */
#include "physics/Joint.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "physics/BallAndSocket.h"
#include "physics/CarWheel.h"
#include "physics/Hinge.h"
#include "physics/PhysObj.h"
#include "physics/PhysPicker.h"
#include "physics/PhysicsObject.h"
#include "physics/Spring.h"

cConstraint::cConstraint()
    : body{nullptr, nullptr}, m_jointForce(g_vectorZero), m_frame(g_identity33), m_firstStep(1)
{
}

void cConstraint::SetBodies(cPhysicsObject* first, cPhysicsObject* second)
{
    body[0] = first;
    body[1] = second;
    // The mark sits on the rigid body, so an object whose m_body is still null here goes unmarked.
    for (cPhysicsObject* o : body)
        if (o && o->m_body)
            o->m_body->m_jointed = 1;
}

cPhysObj* cConstraint::Body(int i) const
{
    return body[i] ? body[i]->m_body : nullptr;
}

int cConstraint::HasBodies(int needSecond, const char* who)
{
    if (Body(0) && (!needSecond || Body(1)))
        return 1;
    // The flag is never cleared, so a joint that lacks a body for a thousand steps writes one
    // line.
    if (!m_missingLogged)
    {
        m_missingLogged = 1;
        LogPrintf(LOG_PHYS, "PHYS - %s: a body the joint needs is missing; the joint does nothing\n",
                  who);
    }
    return 0;
}

cConstraint* NewConstraint(int type)
{
    GUARD("NewConstraint");
    // The manager writes these numbers into saved games, so an existing number must keep its
    // class.
    switch (type)
    {
    case 0:
        return SNEW cSpring;
    case 1:
        return SNEW cPlanar;
    case 2:
        return SNEW cPendulum;
    case 3:
        return SNEW cPrismatic;
    case 4:
        return SNEW cBallAndSocket2;
    case 5:
        return SNEW cHinge;
    case 6:
        return SNEW cUniversalJoint;
    case 7:
        return SNEW cCarWheel;
    case 8:
        return SNEW cPhysPicker;
    default:
        return nullptr;
    }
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
    // The base destructor is virtual, which lets a hinge release the frame it owns.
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

int cJoint::LoadChecked(FILE* file)
{
    GUARD("cJoint::LoadChecked");
    if (m_type >= 0 && m_type <= 7)
        return m_pConstraint ? m_pConstraint->Load(file) : 1;
    // Type 8 succeeds without moving the file position; a default handle, type -1, fails.
    return m_type == 8 ? 1 : 0;
    UNGUARD;
}

int cJoint::Load(FILE* file)
{
    GUARD("cJoint::Load");
    if (!IsValidType(m_type))
        return 0;
    LoadChecked(file);
    return 1;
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
