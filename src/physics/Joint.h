#pragma once
// cJoint: a constraint between one physics object and the world, or between two objects, held
// in its manager's joint table. The handle owns one constraint object of a numbered type (0 to 8)
// and forwards to it; the manager runs every joint once a step through the constraint's two
// operations (ComputeConstraint before integration, ApplyConstraint after the collisions) and
// saves each joint's type, its two objects' slots and the constraint's own record. The joint
// keeps its own slot in the table, which saved games store to name it.
//
// The constraint classes of the nine types belong with the joints themselves; until they are
// there, every type is made with the base constraint, which does nothing and saves nothing.

#include "foundation/math/Matrix3.h"
#include "foundation/math/Vector3.h"

#include <cstdio>

class cPhysManager;
class cPhysicsObject;

// The abstract base of the constraint classes.
class cConstraint
{
public:
    cConstraint();
    virtual ~cConstraint() = default;
    cConstraint(const cConstraint&) = delete;
    cConstraint& operator=(const cConstraint&) = delete;

    virtual void Init() {}
    // Stores both (second null: tied to the world) and marks each given body jointed.
    virtual void SetBodies(cPhysicsObject* first, cPhysicsObject* second);
    virtual void ComputeConstraint() {}
    virtual void ApplyConstraint() {}
    virtual int Load(FILE*) { return 1; }
    virtual int Save(FILE*) { return 1; }

    cPhysicsObject* body[2];
    cVector3 m_jointForce;
    cMatrix3 m_frame;
    int m_firstStep;
};

class cJoint
{
public:
    // A handle without a constraint (nothing to run or save).
    cJoint();
    // The constraint of the type; a type outside 0 to 8 raises "This type of joint is not yet
    // implemented" (callers that read types from outside input check them first).
    explicit cJoint(int type);
    virtual ~cJoint();
    cJoint(const cJoint&) = delete;
    cJoint& operator=(const cJoint&) = delete;

    virtual void SetBodies(cPhysicsObject* first, cPhysicsObject* second);
    virtual cPhysManager* GetPhysManager() { return m_pPhysManager; }
    // Types 0 to 7 run the constraint's own; 8 reads and writes nothing; others return 0.
    virtual int Load(FILE* file);
    virtual int Save(FILE* file);

    // 1 for the types a joint can have.
    static int IsValidType(int type) { return type >= 0 && type <= 8; }

    cConstraint* m_pConstraint = nullptr; // owned
    int m_type = -1;
    cPhysManager* m_pPhysManager = nullptr; // null until AddJoint, again after RemoveJoint
    int m_index = -1;                       // slot in the manager's joint table; -1 in none
};

// The constraint object of a type (0 to 8).
cConstraint* NewConstraint(int type);
