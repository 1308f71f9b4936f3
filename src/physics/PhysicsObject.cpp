// cPhysicsObject: construction, the forwards to the body, masks, dimensions, activation and the
// resolution of one collision.

#include "physics/PhysicsObject.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "physics/ColisionTests.h"
#include "physics/PhysCilinder.h"
#include "physics/PhysList.h"
#include "physics/PhysManager.h"
#include "physics/PhysMover.h"
#include "physics/PhysParalelipiped.h"
#include "physics/PhysRollingBand.h"
#include "physics/PhysSphere.h"
#include "physics/PhysWall.h"
#include "platform/MsgBox.h"
#include "render/Render.h"

#include <cstring>

// One table for all objects, indexed by kind, with a count of its uses. InitColPriority makes it
// for the first object, and the destructor that brings the count to 0 frees it; without a table a
// lookup answers 0.
int* cPhysicsObject::s_priorities = nullptr;
int cPhysicsObject::s_priorityUses = 0;

namespace
{
constexpr float kScale = 0.1f; // masses, forces and impulses reach the body scaled

// Compares bytes, so a matrix merely close to the identity, or with a -0.0 in it, does not count.
// The orientation setters use it to tell a body that was not turned yet.
bool IsIdentity(const cMatrix3& m)
{
    return memcmp(&m, &g_identity33, sizeof(cMatrix3)) == 0;
}
} // namespace

// The fields every constructor sets before Init; Init sets the rest.
#define ZR_PHYSICS_OBJECT_FIELDS                                                                   \
    m_body(nullptr), m_physManager(nullptr), m_noColisionList(nullptr), m_colidedList(nullptr),    \
        m_entity(nullptr), m_kind(4), m_geomType(4), m_points(nullptr), m_pointsCapacity(0),       \
        m_colPriority(0)

cPhysicsObject::cPhysicsObject() : ZR_PHYSICS_OBJECT_FIELDS
{
    GUARD("cPhysicsObject::cPhysicsObject");
    m_body = SNEW cPhysParalelipiped;
    m_kind = 4;
    Init();
    SetGeometricType(4);
    SetColisionSolvePriority();
    UNGUARD;
}

// m_kind has to be set before Init, which hands it to the body's Build, and the priority looked up
// after Init, which sets it to 0. The player argument is read for kind 3 only. Kinds 2 and 3 keep
// the shape 4 that the field list gave them.
cPhysicsObject::cPhysicsObject(int kind, int player) : ZR_PHYSICS_OBJECT_FIELDS
{
    GUARD("cPhysicsObject::cPhysicsObject1");
    switch (kind)
    {
    case 0:
        m_body = SNEW cPhysWall;
        break;
    case 1:
        m_body = SNEW cPhysRollingBand;
        break;
    case 2:
    case 3:
        m_body = SNEW cPhysMover;
        break;
    case 5:
        m_body = SNEW cPhysCilinder;
        break;
    case 6:
        m_body = SNEW cPhysSphere;
        break;
    default:
        // The kinds lie in 0 to 6; anything else is made a box rather than left without a body.
        if (kind != 4)
            LogPrintf(LOG_PHYS, "cPhysicsObject: unknown kind %d made a box\n", kind);
        // SetDimensions and GetBBox choose their cast of m_body by m_kind, so the kind stored must
        // be that of the body made here, not the number passed in.
        kind = 4;
        m_body = SNEW cPhysParalelipiped;
        break;
    }
    m_kind = kind;
    Init();
    if (kind == 3)
        MakePlayer(player);
    if (kind == 5 || kind == 6)
        SetGeometricType(kind);
    else if (kind != 2 && kind != 3)
        SetGeometricType(4);
    SetColisionSolvePriority();
    UNGUARD;
}

cPhysicsObject::cPhysicsObject(float mass, int) : ZR_PHYSICS_OBJECT_FIELDS
{
    GUARD("cPhysicsObject::cPhysicsObject9");
    m_body = SNEW cPhysMover(mass);
    m_kind = 2;
    Init();
    SetColisionSolvePriority();
    UNGUARD;
}

// A mass of 0 makes a wall that still has the box shape: kind 0, shape 4. The dimensions are set
// after Init because Init clears them, and FinishShape needs them for the volume.
cPhysicsObject::cPhysicsObject(float mass, float x, float y, float z, int)
    : ZR_PHYSICS_OBJECT_FIELDS
{
    GUARD("cPhysicsObject::cPhysicsObject5");
    if (mass != 0.0f)
    {
        m_body = SNEW cPhysParalelipiped(mass, x, y, z);
        m_kind = 4;
    }
    else
    {
        m_body = SNEW cPhysWall;
        m_kind = 0;
    }
    Init();
    m_dimensions.Set(x, y, z);
    FinishShape(4);
    UNGUARD;
}

// The radius goes into x, the half height into y, and z stays 0, the same layout by which
// SetDimensions recognises a cylinder.
cPhysicsObject::cPhysicsObject(float mass, float radius, float halfHeight, int)
    : ZR_PHYSICS_OBJECT_FIELDS
{
    GUARD("cPhysicsObject::cPhysicsObject4");
    if (mass != 0.0f)
    {
        m_body = SNEW cPhysCilinder(mass, radius, halfHeight);
        m_kind = 5;
    }
    else
    {
        m_body = SNEW cPhysWall;
        m_kind = 0;
    }
    Init();
    m_dimensions.Set(radius, halfHeight, 0.0f);
    FinishShape(5);
    UNGUARD;
}

cPhysicsObject::cPhysicsObject(float mass, float radius, int) : ZR_PHYSICS_OBJECT_FIELDS
{
    GUARD("cPhysicsObject::cPhysicsObject3");
    if (mass != 0.0f)
    {
        m_body = SNEW cPhysSphere(mass, radius);
        m_kind = 6;
    }
    else
    {
        m_body = SNEW cPhysWall;
        m_kind = 0;
    }
    Init();
    m_dimensions.Set(radius, 0.0f, 0.0f);
    FinishShape(6);
    UNGUARD;
}

#undef ZR_PHYSICS_OBJECT_FIELDS

// The shape must be set first, because ModifyBBox picks its volume formula by it.
void cPhysicsObject::FinishShape(int geomType)
{
    SetGeometricType(geomType);
    ModifyBBox(m_dimensions);
    SetColisionSolvePriority();
}

cPhysicsObject::~cPhysicsObject()
{
    GUARD("cPhysicsObject::~cPhysicsObject");
    if (m_body)
    {
        SDELETE(m_body);
        m_body = nullptr;
    }
    if (m_noColisionList)
        SDELETE(m_noColisionList);
    if (m_colidedList)
        SDELETE(m_colidedList);
    m_noColisionList = m_colidedList = nullptr;
    if (m_points)
        SFREE(m_points);
    m_points = nullptr;
    // The shared priority table goes with the last object.
    if (s_priorityUses > 0 && --s_priorityUses == 0 && s_priorities)
    {
        SFREE(s_priorities);
        s_priorities = nullptr;
    }
    UNGUARD;
}

// Needs the body and m_kind in place. It clears m_physManager, so SetPhysManager has to come
// later. Each call also counts one use of the priority table, while the destructor gives back one,
// so the two must stay paired.
void cPhysicsObject::Init()
{
    GUARD("cPhysicsObject::Init");
    m_fSpeedCoef = 1.0f;
    m_colPriority = 0;
    if (!m_noColisionList)
        m_noColisionList = SNEW cPhysList(32, 0);
    if (!m_colidedList)
        m_colidedList = SNEW cPhysList(32, 0);
    // -8 has the three low bits clear and the rest set, 7 the reverse. A new object therefore has
    // no collision marked for testing until a Test method is called, has all three marked for
    // solving, and none to be ignored.
    m_testColisions = -8;
    m_solveColisions = 7;
    m_ignoreColisions = -8;
    m_pPosition = &m_body->m_pos;
    m_fly = 0;
    m_hasGeomObject = 0;
    m_hasColModel = 0;
    m_body->Build(m_kind);
    m_dimensions = g_vectorZero;
    m_volume = 0.0f;
    m_physManager = nullptr;
    m_entity = nullptr;
    m_callbackData = nullptr;
    m_colisionCallback = nullptr;
    m_callbackFlags = 1;
    m_colFlags = 0;
    m_fForward = m_fBackward = m_fStrafeLeft = m_fStrafeRight = 0.0f;
    m_fRun = m_fJump = 0.0f;
    m_moveDir = g_vectorZero;
    m_moveType = 0;
    InitSpeeds();
    InitMovement();
    InitColPriority();
    m_commandApplied = 1;
    StopMoving();
    SetState();
    UNGUARD;
}

void cPhysicsObject::InitSpeeds()
{
    m_fForwardSpd = m_fBackwardSpd = m_fStrafeLeftSpd = m_fStrafeRightSpd = 0.0f;
    m_userVel = g_vectorZero;
    m_fCrouch = 1.0f;
}

// --- priorities: the kind, from a table shared by all objects ---

void cPhysicsObject::InitColPriority()
{
    GUARD("cPhysicsObject::InitColPriority");
    if (s_priorityUses == 0 || !s_priorities)
    {
        if (!s_priorities)
            s_priorities = static_cast<int*>(SMALLOC(sizeof(int) * 10));
        // The priority equals the kind: a wall has 0 and a ball 6, and the lower number solves the
        // collision.
        for (int i = 0; i < 10; ++i)
            s_priorities[i] = i;
        s_priorityUses = 1;
    }
    else
        ++s_priorityUses;
    UNGUARD;
}

int cPhysicsObject::GetColisionSolvePriority(int kind)
{
    if (!s_priorities || kind < 0 || kind > 9)
        return 0;
    return s_priorities[kind];
}

void cPhysicsObject::SetColisionSolvePriority()
{
    m_colPriority = GetColisionSolvePriority(m_kind);
}

int cPhysicsObject::GetColisionSolvePriority1()
{
    return m_colPriority;
}

// Accepts every result. SolveColisions asks it before a response between two bodies; a 0 would
// skip the response but not change the vector returned.
int cPhysicsObject::ValidateColisionResult(tColisionInfo*, cPhysicsObject*, cPhysicsObject*)
{
    return 1;
}

// --- forces ---

void cPhysicsObject::Activates()
{
    ForceActivateObject();
}

// The forms ending in 1 here take no point, but the body numbers its own differently: its
// AddInstForceLocal takes the force alone and its AddInstForceLocal1 the point as well. Match the
// two by their arguments, not by the suffix.
void cPhysicsObject::AddInstForceLocal1(const cVector3& force)
{
    m_body->AddInstForceLocal(VectorScale(force, kScale));
    Activates();
}

void cPhysicsObject::AddInstForceLocal(const cVector3& force, const cVector3& point)
{
    m_body->AddInstForceLocal1(VectorScale(force, kScale), point);
    Activates();
}

void cPhysicsObject::AddInstForce1(const cVector3& force)
{
    m_body->AddInstForce1(VectorScale(force, kScale));
    Activates();
}

void cPhysicsObject::AddInstForce(const cVector3& force, const cVector3& point)
{
    m_body->AddInstForce2(VectorScale(force, kScale), point);
    Activates();
}

int cPhysicsObject::AddPermForceLocal1(const cVector3& force)
{
    const int id = m_body->AddPermForceLocal(VectorScale(force, kScale));
    Activates();
    return id;
}

int cPhysicsObject::AddPermForceLocal(const cVector3& force, const cVector3& point)
{
    const int id = m_body->AddPermForceLocal1(VectorScale(force, kScale), point);
    Activates();
    return id;
}

int cPhysicsObject::AddPermForce1(const cVector3& force)
{
    const int id = m_body->AddPermForce2(VectorScale(force, kScale));
    Activates();
    return id;
}

int cPhysicsObject::AddPermForce(const cVector3& force, const cVector3& point)
{
    const int id = m_body->AddPermForce1(VectorScale(force, kScale), point);
    Activates();
    return id;
}

void cPhysicsObject::ModifyPermForce(int id, const cVector3& force, const cVector3& point)
{
    m_body->ModifyPermForce(id, force, point);
    Activates();
}

void cPhysicsObject::ModifyPermForce(int id, const cVector3& force)
{
    m_body->ModifyPermForce(id, force);
    Activates();
}

// Gives the force in the body's units, with the 0.1 already in it: 10 added through AddPermForce1
// reads back as 1. The range test also catches an id of -1, which means that no slot was obtained.
cVector3 cPhysicsObject::GetForce(int id)
{
    if (id < 0 || id >= kPhysMaxPermForces)
        return g_vectorZero;
    return m_body->m_permForces[id].m_force;
}

// --- masks ---

void cPhysicsObject::TestAllColisions()
{
    // The three masks share one layout: 1 for Bsp, 2 for Obj, 4 for Mov. From 7,
    // DontTestMovColisions leaves 3; from -8, TestBspColisions gives -7, with the high bits still
    // set.
    m_testColisions = 7;
}
void cPhysicsObject::TestBspColisions()
{
    m_testColisions |= 1;
}
void cPhysicsObject::TestObjColisions()
{
    m_testColisions |= 2;
}
void cPhysicsObject::TestMovColisions()
{
    m_testColisions |= 4;
}
void cPhysicsObject::DontTestAllColisions()
{
    m_testColisions = -8;
}
void cPhysicsObject::DontTestBspColisions()
{
    m_testColisions &= ~1;
}
void cPhysicsObject::DontTestObjColisions()
{
    m_testColisions &= ~2;
}
void cPhysicsObject::DontTestMovColisions()
{
    m_testColisions &= ~4;
}
void cPhysicsObject::SolveAllColisions()
{
    m_solveColisions = 7;
}
void cPhysicsObject::DontSolveAllColisions()
{
    m_solveColisions = -8;
}
void cPhysicsObject::IgnoreAllColisions()
{
    m_ignoreColisions = 7;
}
void cPhysicsObject::IgnoreBspColisions()
{
    m_ignoreColisions |= 1;
}
void cPhysicsObject::IgnoreObjColisions()
{
    m_ignoreColisions |= 2;
}
void cPhysicsObject::IgnoreMovColisions()
{
    m_ignoreColisions |= 4;
}
void cPhysicsObject::DontIgnoreAllColisions()
{
    m_ignoreColisions = -8;
}
void cPhysicsObject::DontIgnoreBspColisions()
{
    m_ignoreColisions &= ~1;
}
void cPhysicsObject::DontIgnoreObjColisions()
{
    m_ignoreColisions &= ~2;
}
void cPhysicsObject::DontIgnoreMovColisions()
{
    m_ignoreColisions &= ~4;
}

// --- state ---

void cPhysicsObject::SetLinearSpeed1(float x, float y, float z)
{
    SetLinearSpeed(cVector3(x, y, z));
}

void cPhysicsObject::SetLinearSpeed(const cVector3& v)
{
    m_body->SetLinearSpeed(v);
    Activates();
}

void cPhysicsObject::SetAngularSpeed1(float x, float y, float z)
{
    SetAngularSpeed(cVector3(x, y, z));
}

void cPhysicsObject::SetAngularSpeed(const cVector3& w)
{
    m_body->SetAngularSpeed(w);
    Activates();
}

void cPhysicsObject::SetPosition1(float x, float y, float z)
{
    SetPosition(cVector3(x, y, z));
}

void cPhysicsObject::SetPosition(const cVector3& p)
{
    GUARD("cPhysicsObject::SetPosition");
    cPhysObj* b = m_body;
    // A body at the exact origin is taken as not placed yet, so both saved states move with it and
    // neither is left behind at the origin. Otherwise only the current position changes.
    if (b->m_pos.x == 0.0f && b->m_pos.y == 0.0f && b->m_pos.z == 0.0f)
    {
        b->m_state->m_pos = p;
        b->m_prevState->m_pos = p;
    }
    b->m_pos = p;
    Activates();
    UNGUARD;
}

void cPhysicsObject::SetOrientation1(float x, float y, float z)
{
    SetOrientation(cVector3(x, y, z));
}

void cPhysicsObject::SetOrientation(const cVector3& angles)
{
    GUARD("cPhysicsObject::SetOrientation");
    cPhysObj* b = m_body;
    // Must be read before the matrix is overwritten, as it decides whether the saved state takes
    // the new orientation too.
    const bool wasIdentity = IsIdentity(b->m_orientation);
    b->m_orientation = g_identity33;
    b->m_orientation2 = g_identity33;
    // Kinds 2 and 5 stay at the identity whatever the angles are; SetOrientation2 makes no such
    // exception.
    if (m_kind != 2 && m_kind != 5)
    {
        cVector3 turn = angles;
        b->Rotate(turn);
    }
    if (wasIdentity)
    {
        b->m_prevState->m_orientation = b->m_orientation;
        b->m_prevState->m_orientation2 = b->m_orientation;
    }
    Activates();
    UNGUARD;
}

void cPhysicsObject::SetOrientation2(const cMatrix3& m)
{
    GUARD("cPhysicsObject::SetOrientation2");
    cPhysObj* b = m_body;
    const bool wasIdentity = IsIdentity(b->m_orientation);
    b->m_orientation = m;
    b->m_orientation2 = m;
    if (wasIdentity)
    {
        b->m_prevState->m_orientation = m;
        b->m_prevState->m_orientation2 = m;
    }
    Activates();
    UNGUARD;
}

void cPhysicsObject::SetMass(float mass)
{
    // Scaled like the added forces, so force over mass is unchanged: 20 on a mass of 10 reaches
    // the body as 2 on 1, still an acceleration of 2.
    m_body->SetMass(mass * kScale);
    Activates();
}

void cPhysicsObject::SetState()
{
    m_body->SetState();
}

void cPhysicsObject::Return2PrevPosition()
{
    m_body->Return2PrevState();
}

void cPhysicsObject::AddImpulse1(float x, float y, float z, const cVector3& point)
{
    AddImpulse(cVector3(x, y, z), point);
}

// Changes the speeds directly instead of adding a force, so it takes effect without waiting for a
// step. r is the arm from the centre in world axes. With an inverse mass of 0.5 an impulse of 20
// adds 20 * 0.1 * 0.5 = 1 to the speed; a wall, with inverse mass and inertia 0, gains nothing.
void cPhysicsObject::AddImpulse(const cVector3& J, const cVector3& r)
{
    GUARD("cPhysicsObject::AddImpulse");
    cPhysObj* b = m_body;
    b->m_linVel = VectorAdd(b->m_linVel, VectorScale(J, kScale * b->m_invMass));
    const cVector3 L = CrossProduct(r, J);
    b->m_angVel =
        VectorAdd(b->m_angVel, VectorScale(MulVectorMatrix33(L, b->m_invInertiaWorld), kScale));
    Activates();
    UNGUARD;
}

void cPhysicsObject::SetFrictionCoef(float f)
{
    m_body->m_frictionCoef = f;
}

void cPhysicsObject::SetBodyFrictionCoef1(float f)
{
    m_body->m_frictionCoef = f;
}

void cPhysicsObject::ResetLevelFromGround()
{
    m_body->ResetLevelFromGround();
}

int cPhysicsObject::IsCrushed()
{
    return m_body->IsCrushed();
}

void cPhysicsObject::MakePlayer(int on)
{
    if ((m_kind == 2 || m_kind == 3) && on)
    {
        // With a zero inverse inertia no torque or off-centre impulse can turn the player.
        m_body->m_isPlayer = 1;
        m_body->m_inertia = g_zero33;
        m_body->m_invInertiaWorld = g_zero33;
    }
    else
        m_body->m_isPlayer = 0;
}

// Flight cancels the weight with an equal and opposite permanent force in the mover's own slot,
// leaving the gravity slot intact. The value goes from GetForce straight to the body, without
// kScale, because both use the body's units. Repeating the current setting does nothing.
void cPhysicsObject::Fly(int on)
{
    GUARD("cPhysicsObject::Fly");
    if (m_body->m_geometricType != 2 || on == m_fly)
        return;
    m_fly = on;
    const cVector3 f = on ? VectorNegate(GetForce(m_body->m_gravityForceId)) : g_vectorZero;
    m_body->ModifyPermForce(m_body->m_moverForceId, f);
    UNGUARD;
}

// Fly goes with the masks because a mover that ignores the level would otherwise fall through it.
// Switching back sets the full masks, not the earlier ones, so single Test or Ignore settings have
// to be made again.
void cPhysicsObject::NoClip(int on)
{
    if (m_kind != 2)
        return;
    if (on)
    {
        DontTestAllColisions();
        IgnoreAllColisions();
        Fly(1);
    }
    else
    {
        m_testColisions = 7;
        m_ignoreColisions = -8;
        Fly(0);
    }
}

void cPhysicsObject::TakeNoDamage()
{
    m_body->m_takesDamage = 0;
}

void cPhysicsObject::TakeDamage()
{
    m_body->m_takesDamage = 1;
}

// --- the manager ---

void cPhysicsObject::ActivateObject()
{
    if (m_physManager)
        m_physManager->AddObject2Activate(this);
}

void cPhysicsObject::ForceActivateObject()
{
    m_body->ForceActivate();
    if (m_physManager)
    {
        // The object moves from the ordinary queue to the forced one, so that it does not wait in
        // both.
        m_physManager->m_objectsToActivate->RemoveObjectFromList(this);
        m_physManager->m_objectsToForceActivate->AddObject2List(this);
    }
}

void cPhysicsObject::DeactivateObject(int)
{
    if (m_physManager)
        m_physManager->AddObject2Deactivate(this);
}

void cPhysicsObject::ForceDeactivateObject(int a)
{
    DeactivateObject(a);
}

int cPhysicsObject::IsInActiveList()
{
    return m_physManager ? m_physManager->m_activeObjects->IsInList(this) : 0;
}

int cPhysicsObject::TestStop()
{
    // A bit above the lowest three, as DontSolveAllColisions sets them, makes the object count as
    // stopped whatever its speed.
    if (m_solveColisions & ~7)
        return 1;
    return m_body->TestStop();
}

int cPhysicsObject::GetPhysManagerIndex()
{
    return m_physManager ? m_physManager->m_id : -1;
}

void cPhysicsObject::SetPhysManager(cPhysManager* manager)
{
    // A null is ignored, so this call cannot detach an object from its manager.
    if (!manager)
        return;
    m_physManager = manager;
    m_body->m_managerId = manager->m_id;
    m_noColisionList->SetPhysManager(manager);
    m_colidedList->SetPhysManager(manager);
}

// Enters the active list at once instead of through a queue, and wakes the bodies in contact,
// since one resting on this object may lose its support when it moves.
void cPhysicsObject::Start()
{
    GUARD("cPhysicsObject::Start");
    m_body->ForceActivate();
    if (m_physManager)
    {
        m_physManager->AddActiveObject2List(this, 0);
        m_physManager->ActivateBodiesInContact(this);
    }
    m_body->ResetColisionParameters();
    UNGUARD;
}

void cPhysicsObject::Stop()
{
    GUARD("cPhysicsObject::Stop");
    m_body->DeactivateObject(1);
    m_body->ResetColisionParameters();
    m_colidedList->ResetList();
    SetState();
    if (m_physManager)
    {
        m_physManager->RemoveObjectFromActiveList1(this);
        // A wake request still waiting in the queue would bring the object back after it was
        // stopped.
        m_physManager->m_objectsToActivate->RemoveObjectFromList(this);
        m_physManager->Flush(this);
    }
    UNGUARD;
}

// --- shape ---

void cPhysicsObject::SetGeometricType(int type)
{
    m_geomType = type;
}

void cPhysicsObject::SetDimensions1(float x, float y, float z)
{
    SetDimensions(cVector3(x, y, z));
    Activates();
}

void cPhysicsObject::SetDimensions(const cVector3& d)
{
    GUARD("cPhysicsObject::SetDimensions");
    // Refused before anything is stored, so the old size stays. One non-zero component is enough
    // to pass.
    if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f)
    {
        MessageBoxA(nullptr, "Invalid Dimensions Of the object - 0", "Phys Error", MB_OK);
        return;
    }
    m_dimensions = d;
    switch (m_kind)
    {
    case 2:
        // A mover's shape is told by the zeros in its size: (0.4, 0, 0) is a ball, (0.4, 0.9, 0) a
        // cylinder and (0.4, 0.9, 0.4) a box. A zero y decides for the ball whatever z is.
        m_geomType = d.y == 0.0f ? 6 : (d.z == 0.0f ? 5 : 4);
        break;
    case 4:
        static_cast<cPhysParalelipiped*>(m_body)->m_halfSize = d;
        m_body->Init();
        m_geomType = 4;
        break;
    case 5:
    {
        cPhysCilinder* c = static_cast<cPhysCilinder*>(m_body);
        c->m_radius = d.x;
        c->m_halfHeight = d.y;
        m_body->Init();
        m_geomType = 5;
        break;
    }
    case 6:
        static_cast<cPhysSphere*>(m_body)->m_radius = d.x;
        // The new radius must be in the body before its Init, which works the inertia out from it.
        m_body->Init();
        m_geomType = 6;
        break;
    default:
        break;
    }
    ModifyBBox(m_dimensions);
    UNGUARD;
}

cVector3 cPhysicsObject::GetBBox()
{
    // Kind and shape are joined into one number, so 55 is a cylinder body with a cylinder shape.
    // Both have to agree because the cast relies on the body's class. A wall or a mover gives
    // zero, even when m_dimensions holds a size.
    switch (m_kind * 10 + m_geomType)
    {
    case 44:
        return static_cast<cPhysParalelipiped*>(m_body)->m_halfSize;
    case 55:
    {
        const cPhysCilinder* c = static_cast<cPhysCilinder*>(m_body);
        return cVector3(c->m_radius, c->m_halfHeight, c->m_radius);
    }
    case 66:
    {
        const float r = static_cast<cPhysSphere*>(m_body)->m_radius;
        return cVector3(r, r, r);
    }
    default:
        return g_vectorZero;
    }
}

void cPhysicsObject::ModifyBBox(const cVector3& d)
{
    GUARD("cPhysicsObject::ModifyBBox");
    // A size whose squared length is under 0.001, about 0.03 long, leaves the volume and the
    // manager's shape as they were.
    if (DotProduct(d, d) < 0.001f)
        return;
    switch (m_geomType)
    {
    case 4:
        // The dimensions are half sizes: (0.5, 1, 2) is a box of 1 by 2 by 4, volume 8.
        m_volume = 8.0f * d.x * d.y * d.z;
        break;
    case 5:
        m_volume = 25.132742f * d.x * d.x * d.y;
        break;
    case 6:
        m_volume = 33.510323f * d.x * d.x * d.x;
        break;
    default:
        m_volume = 1.0f;
        break;
    }
    if (m_physManager && m_hasGeomObject)
        m_physManager->ResizeGeometricObject(this, d);
    UNGUARD;
}

void cPhysicsObject::SetInertia()
{
    if (m_kind != 2 || m_geomType != 4)
        return;
    const float x = m_dimensions.x, y = m_dimensions.y, z = m_dimensions.z;
    const float k = m_body->m_invMass;
    const float d[3] = {(y * y + z * z) / k / 12.0f, (x * x + z * z) / k / 12.0f,
                        (x * x + y * y) / k / 12.0f};
    for (int i = 0; i < 3; ++i)
    {
        m_body->m_inertia.m[i][i] = d[i];
        m_body->m_invInertiaWorld.m[i][i] = 1.0f / d[i];
    }
}

void cPhysicsObject::Update(float dt)
{
    m_body->Update(dt);
}

void cPhysicsObject::ComputeForcesAndTorques()
{
    m_body->ComputeForcesAndTorques();
}

void cPhysicsObject::Integrate(float dt)
{
    m_body->Integrate(dt);
}

// --- one collision ---

cVector3 cPhysicsObject::SolveColisions(cPhysicsObject* other, tColisionInfo* rec,
                                        const cVector3& planeVel)
{
    GUARD("cPhysicsObject::SolveColisions");
    // 0.04 is 0.2 squared: a shorter normal gives no usable direction. A depth of exactly 0 still
    // counts as a contact.
    if (rec->m_depth < 0.0f || DotProduct(rec->m_normal, rec->m_normal) < 0.04f)
        return g_vectorZero;
    // Depth and normal are copied before solving because a solver may change the record; the
    // sphere's, for one, negates the normal in place.
    const float depth = rec->m_depth;
    if (!other)
    {
        const cVector3 normal = rec->m_normal;
        m_body->SolveColisions(nullptr, rec, planeVel);
        return VectorScale(normal, depth);
    }
    // The lower priority solves. For a ball (6) against a wall (0) the wall's solver runs, with
    // the normal turned to point from the wall into the ball, and gives the ball a plane contact.
    // On equal priorities this object solves. The vector returned follows the normal as turned.
    if (other->m_colPriority < m_colPriority)
    {
        rec->m_normal = VectorNegate(rec->m_normal);
        const cVector3 normal = rec->m_normal;
        if (ValidateColisionResult(rec, other, this))
            other->m_body->SolveColisions(m_body, rec, planeVel);
        return VectorScale(normal, depth);
    }
    const cVector3 normal = rec->m_normal;
    if (ValidateColisionResult(rec, this, other))
        m_body->SolveColisions(other->m_body, rec, planeVel);
    return VectorScale(normal, depth);
    UNGUARD;
}

// The collision shape in red while awake, green while asleep, then the body's contact darts.
// Nothing is drawn without a renderer, a manager or a shape, nor for a ragdoll.
void cPhysicsObject::Draw()
{
    GUARD("cPhysicsObject::Draw");
    if (!render || !m_hasGeomObject || !m_physManager || m_kind == 9)
        return;
    const int slot = m_body->m_index;
    if (slot < 0 || slot >= m_physManager->m_maxObjects || m_physManager->m_objects[slot] != this)
        return;
    const tGeomObject* g = m_physManager->m_geomObjects[slot];
    // The shape is cast by m_geomType below, so the stored kind has to match it, or the memory
    // would be read as the wrong type.
    if (!g || !g->m_shape || g->m_kind != m_geomType)
        return;
    const uint32_t colour = m_body->m_active ? 0xffff0000u : 0xff00ff00u;
    switch (m_geomType)
    {
    case 4:
        render->DrawBox(*static_cast<const tBox*>(g->m_shape), colour);
        break;
    case 5:
    {
        const tCylinder* c = static_cast<const tCylinder*>(g->m_shape);
        render->DrawCylinder(tRenderCylinder{c->m_center, c->m_radius, c->m_halfHeight}, 32,
                             colour);
        break;
    }
    case 6:
    {
        const tSphere* s = static_cast<const tSphere*>(g->m_shape);
        render->DrawSphere(tRenderSphere{s->m_center, s->m_radius}, colour);
        break;
    }
    default:
        break;
    }
    m_body->Draw();
    UNGUARD;
}
