#pragma once
// cJoint: a constraint between one physics object and the world, or between two objects, held
// in its manager's joint table. The handle owns one constraint object of a numbered type and
// forwards to it:
//   0 cSpring, 1 cPlanar, 2 cPendulum, 3 cPrismatic (Spring.h), 4 cBallAndSocket2
//   (BallAndSocket.h), 5 cHinge (Hinge.h), 6 cUniversalJoint (Spring.h), 7 cCarWheel
//   (CarWheel.h), 8 cPhysPicker (PhysPicker.h).
// The manager runs every joint once a step, in slot order: ComputeConstraint after the bodies'
// forces are summed and before they are integrated, ApplyConstraint after the collisions are
// solved. There is no iterative solver: a joint in a higher slot sees the corrections of a lower
// one in the same pass. The manager saves each joint's type, its two objects' slots and the
// constraint's own record (types 3 and 5 only). The joint keeps its own slot in the table, which
// saved games store to name it.
//
// Ownership: the caller that made a joint owns it (the manager deletes joints only in Destroy or
// when RemoveJoint is asked to); the joint owns its constraint; a constraint never owns the
// bodies it is given, except the frame a door hinge makes for itself. Main thread only.

#include "foundation/debug/Guard.h"
#include "foundation/math/Matrix3.h"
#include "foundation/math/Vector3.h"

#include <cstdint>
#include <cstdio>

class cPhysManager;
class cPhysObj;
class cPhysicsObject;

// An assertion that shows its own text (the joints' assertions name their arguments, not the
// expression tested).
#define ZR_JOINT_ASSERT(condition, text)                                                           \
    ((condition) ? (void)0 : ::cDebugSystem::AssertHelper((text), __FILE__, __LINE__))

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
    // The constraint's own record of a saved game; 1 when read (or when there is none), 0 when
    // the record was short or damaged, in which case nothing changed.
    virtual int Load(FILE*) { return 1; }
    virtual int Save(FILE*) { return 1; }
    // 1 when body[0] is a frame the constraint made itself (saved as no object).
    virtual int OwnsFirstBody() const { return 0; }

    // The rigid body of body[i], null without one.
    cPhysObj* Body(int i) const;
    // 1 when body[0] (and body[1] when asked) are there; else logs once for this constraint
    // and answers 0, and the caller's step does nothing.
    int HasBodies(int needSecond, const char* who);

    cPhysicsObject* body[2];
    cVector3 m_jointForce;
    cMatrix3 m_frame;
    int m_firstStep;

private:
    int m_missingLogged = 0;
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
    // Types 0 to 7 run the constraint's own and answer 1 whatever it answered; 8 reads and
    // writes nothing; others return 0.
    virtual int Load(FILE* file);
    virtual int Save(FILE* file);

    // Load, but 0 also when the constraint refused its record (the physics block's loader,
    // which must not take a damaged record as good).
    int LoadChecked(FILE* file);

    // 1 for the types a joint can have.
    static int IsValidType(int type) { return type >= 0 && type <= 8; }

    cConstraint* m_pConstraint = nullptr; // owned
    int m_type = -1;
    cPhysManager* m_pPhysManager = nullptr; // null until AddJoint, again after RemoveJoint
    int m_index = -1;                       // slot in the manager's joint table; -1 in none
};

// The constraint object of a type (0 to 8); null for another type.
cConstraint* NewConstraint(int type);
