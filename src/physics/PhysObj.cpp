// cPhysObj: construction, forces, the integrator, mass and inertia, snapshots, activation, speed
// limits and rounding.

#include "physics/PhysObj.h"

#include "foundation/debug/Guard.h"
#include "physics/PhysConfig.h"

#include <cmath>
#include <initializer_list>

// One counter serves all bodies. Here AddInstForce2 and AddPermForce1 raise it when their table is
// full; a force dropped for being too small is not counted.
uint32_t cPhysObj::s_droppedEntries = 0;

float FloorCos()
{
    return cosf(0.7853982f);
}

// MainInit leaves an inverse mass of 1, so this body weighs 1. Init runs as the base version
// because a derived part does not exist yet; a derived class has to run its own set-up in its own
// constructor.
cPhysObj::cPhysObj()
{
    GUARD("cPhysObj::cPhysObj");
    MainInit();
    cPhysObj::Init();
    UNGUARD;
}

// The inverse mass is written after MainInit, which would reset it to 1, and before Init, which
// derives m_mass and the weight from it. A mass of 4 gives 0.25; a mass of 0 gives 0, an immovable
// body without weight whose m_mass stays 1.
cPhysObj::cPhysObj(float mass)
{
    GUARD("cPhysObj::cPhysObj");
    MainInit();
    m_invMass = mass != 0.0f ? 1.0f / mass : 0.0f;
    cPhysObj::Init();
    UNGUARD;
}

cPhysObj::cPhysObj(float mass, const cVector3& pos)
{
    GUARD("cPhysObj::cPhysObj");
    MainInit();
    m_invMass = mass != 0.0f ? 1.0f / mass : 0.0f;
    m_pos = pos;
    cPhysObj::Init();
    UNGUARD;
}

cPhysObj::cPhysObj(float mass, const cVector3& pos, const cVector3& linVel)
{
    GUARD("cPhysObj::cPhysObj");
    MainInit();
    m_invMass = mass != 0.0f ? 1.0f / mass : 0.0f;
    m_pos = pos;
    m_linVel = linVel;
    cPhysObj::Init();
    UNGUARD;
}

cPhysObj::~cPhysObj() = default;

// Each slot carries its own index as id even while empty. Only the counts decide which slots are
// summed, so later code empties the instantaneous table by setting its count to 0.
void cPhysObj::InitForces()
{
    m_nPermForces = 0;
    m_nInstForces = 0;
    for (int i = 0; i < kPhysMaxPermForces; ++i)
        m_permForces[i] = tPhysForce{i, g_vectorZero, g_vectorZero};
    for (int i = 0; i < kPhysMaxInstForces; ++i)
        m_instForces[i] = tPhysForce{i, g_vectorZero, g_vectorZero};
    m_instForce = g_vectorZero;
    m_permForce = g_vectorZero;
}

// Puts every body into the same state before a constructor adds mass, position or speed. It must
// run first: it overwrites all of those and forgets the ids of the permanent forces.
void cPhysObj::MainInit()
{
    GUARD("cPhysObj::MainInit");
    InitForces();
    m_dt = 0.02f;
    m_restitCoef = 0.0f;
    m_frictionCoef = 0.7f;
    m_staticFrictionFactor = 7.0f;
    m_normalSpinDamp = 0.9f;
    m_normalSpinDampSlow = 1.15f;
    m_rollDamp = 0.9f;
    m_rollDampSlow = 1.15f;
    m_filter1 = 12.0f;
    m_filter2 = 6.0f;
    m_decimals = 5;
    m_nContacts = 0;
    m_nBodiesInContact = 0;
    m_nColisionPoints = 0;
    ResetColisionInfo();
    for (cVector3* v :
         {&m_lastPos, &m_lastLinVel, &m_rotationPoint, &m_colArm, &m_extraVel, &m_lastRotation,
          &m_pos, &m_linVel, &m_angVel, &m_force, &m_torque, &m_permTorque, &m_instTorque,
          &m_instForce, &m_permForce, &m_colModelOffset})
        *v = g_vectorZero;
    m_inertia = g_zero33;
    m_invInertiaWorld = g_zero33;
    m_damage = 0.0f;
    m_colImpulse = m_colForceImpulse = 0.0f;
    m_colliding = m_bumped = m_onGround = m_colSolved = 0;
    m_isPlayer = m_external = m_jointed = m_orizontalizeJointed = 0;
    m_hasRestingSurface = 0;
    m_mass = 1.0f;
    m_levelFromGround = 1000;
    m_takesDamage = 1;
    m_active = 1;
    m_wasDeactivated = 1;
    m_orientation.SetIdentity();
    m_orientation2.SetIdentity();
    m_colModelAxes.SetIdentity();
    // An id of -1 tells Init that the force does not exist yet, so it adds one instead of
    // modifying a slot.
    m_userForceId = m_gravityForceId = m_moverForceId = -1;
    m_index = -1;
    m_managerId = -1;
    m_geometricType = 4;
    m_invMass = 1.0f;
    // The snapshots hold the fresh state until the first SetState.
    m_snapshots[0] = *static_cast<cPhysState*>(this);
    m_snapshots[1] = *static_cast<cPhysState*>(this);
    m_state = &m_snapshots[0];
    m_prevState = &m_snapshots[1];
    UNGUARD;
}

// Can be called again: the first call takes slots 0 and 1 of a fresh table for the weight and the
// user force, later calls rewrite those slots and so do not use up the table of four. A repeated
// call also sets the user force back to zero.
void cPhysObj::Init()
{
    GUARD("cPhysObj::Init");
    cVector3 weight = g_vectorZero;
    if (m_invMass != 0.0f)
    {
        m_mass = 1.0f / m_invMass;
        weight.Set(0.0f, g_gravity * m_mass, 0.0f);
    }
    if (m_gravityForceId == -1)
        m_gravityForceId = AddPermForce2(weight);
    else
        ModifyPermForce(m_gravityForceId, weight);
    if (m_userForceId == -1)
        m_userForceId = AddPermForce2(g_vectorZero);
    else
        ModifyPermForce(m_userForceId, g_vectorZero);
    UNGUARD;
}

void cPhysObj::Build(int type)
{
    m_geometricType = type;
}

// Other permanent forces stay in the table but add no speed, since Integrate multiplies them by an
// inverse mass and inverse inertia that are now zero. SetMass does not touch m_mass, which is how
// Unlock still knows the value to pass back.
void cPhysObj::Lock()
{
    GUARD("cPhysObj::Lock");
    SetMass(0.0f);
    SetLinearSpeed(g_vectorZero);
    SetAngularSpeed(g_vectorZero);
    UNGUARD;
}

void cPhysObj::Unlock()
{
    GUARD("cPhysObj::Unlock");
    SetMass(m_mass);
    UNGUARD;
}

void cPhysObj::AddInstForce1(const cVector3& force)
{
    AddInstForce2(force, g_vectorZero);
}

// The force acts until the next Integrate or until the body is put to sleep, as both set the count
// to 0. A force that is dropped returns early and does not wake the body.
void cPhysObj::AddInstForce2(const cVector3& force, const cVector3& point)
{
    GUARD("cPhysObj::AddInstForce2");
    if (force.Length() <= 0.001f)
        return;
    if (m_nInstForces >= kPhysMaxInstForces)
    {
        ++s_droppedEntries;
        return;
    }
    tPhysForce& f = m_instForces[m_nInstForces];
    f.m_id = m_nInstForces;
    f.m_force = force;
    f.m_point = point;
    ++m_nInstForces;
    ForceActivate();
    UNGUARD;
}

int cPhysObj::AddPermForce2(const cVector3& force)
{
    return AddPermForce1(force, g_vectorZero);
}

// A full table answers -1: handing out the id of an existing force would let the caller change
// someone else's force later.
int cPhysObj::AddPermForce1(const cVector3& force, const cVector3& point)
{
    GUARD("cPhysObj::AddPermForce1");
    if (m_nPermForces >= kPhysMaxPermForces)
    {
        ++s_droppedEntries;
        return -1;
    }
    tPhysForce& f = m_permForces[m_nPermForces];
    f.m_id = m_nPermForces;
    f.m_force = force;
    f.m_point = point;
    ++m_nPermForces;
    ForceActivate();
    return m_nPermForces - 1;
    UNGUARD;
}

// An id of -1, as AddPermForce1 returns for a full table, is ignored here, so callers may pass a
// stored id unchecked. The overload without a point keeps the old point of application.
void cPhysObj::ModifyPermForce(int id, const cVector3& force, const cVector3& point)
{
    GUARD("cPhysObj::ModifyPermForce");
    if (id < 0 || id >= kPhysMaxPermForces)
        return;
    m_permForces[id].m_force = force;
    m_permForces[id].m_point = point;
    ForceActivate();
    UNGUARD;
}

void cPhysObj::ModifyPermForce(int id, const cVector3& force)
{
    GUARD("cPhysObj::ModifyPermForce");
    if (id < 0 || id >= kPhysMaxPermForces)
        return;
    m_permForces[id].m_force = force;
    ForceActivate();
    UNGUARD;
}

void cPhysObj::SetLinearSpeed1(float x, float y, float z)
{
    SetLinearSpeed(cVector3(x, y, z));
}

void cPhysObj::SetLinearSpeed(const cVector3& v)
{
    m_linVel = v;
    ForceActivate();
}

void cPhysObj::SetAngularSpeed(float x, float y, float z)
{
    SetAngularSpeed(cVector3(x, y, z));
}

void cPhysObj::SetAngularSpeed(const cVector3& w)
{
    m_angVel = w;
    ForceActivate();
}

// The order matters: ComputeForcesAndTorques fills m_force and m_torque from the tables, and
// Integrate uses them and then clears them together with the instantaneous forces.
void cPhysObj::Update(float dt)
{
    GUARD("cPhysObj::Update");
    ComputeForcesAndTorques();
    Integrate(dt);
    UNGUARD;
}

void cPhysObj::ComputeForcesAndTorques()
{
    GUARD("cPhysObj::ComputeForcesAndTorques");
    totalResultantOfForces();
    totalMomentumOfForces(g_vectorZero);
    UNGUARD;
}

void cPhysObj::Integrate(float dt)
{
    GUARD("cPhysObj::Integrate");
    m_dt = dt;
    // Speed is updated before position, so the step moves with the new speed. From rest with an
    // acceleration of -9.81 and a dt of 0.02, the speed becomes -0.1962, is cut to -0.19619, and
    // the position changes by -0.0039238.
    m_linVel = VectorAdd(m_linVel, VectorScale(m_force, dt * m_invMass));
    const cVector3 alpha = MulVectorMatrix33(m_torque, m_invInertiaWorld);
    m_angVel = VectorAdd(m_angVel, VectorScale(alpha, dt));
    // The extra velocity joins m_linVel ahead of the speed limit, so it counts towards the 24 and
    // remains part of the speed after m_extraVel is cleared below.
    m_linVel = VectorAdd(m_linVel, m_extraVel);
    Truncate5(m_linVel, 5);
    Truncate5(m_angVel, 5);
    // Runs after the cut because Truncate5 leaves values too large for it unchanged, and before
    // the move so that the position never uses a speed above the limit.
    FilterSpeeds(0, 12.0f, 5.0f);
    m_pos = VectorAdd(m_pos, VectorScale(m_linVel, dt));
    m_lastPos = m_pos;
    m_lastLinVel = m_linVel;
    Rotate(dt, m_angVel);
    m_nInstForces = 0;
    m_force = g_vectorZero;
    m_torque = g_vectorZero;
    m_extraVel = g_vectorZero;
    UNGUARD;
}

// Works on a local vector because the overload it calls cuts its argument in place; the angular
// velocity itself stays as it was.
void cPhysObj::Rotate(float dt, const cVector3& angVel)
{
    cVector3 rotVec = VectorScale(angVel, dt);
    Rotate(rotVec);
}

void cPhysObj::Rotate(cVector3& rotVec)
{
    GUARD("cPhysObj::Rotate");
    // Stored before the cut, so m_lastRotation keeps the full digits of the requested turn.
    m_lastRotation = rotVec;
    Truncate5(rotVec, unsigned(m_decimals));
    cBasis turn;
    turn.rotate(rotVec);
    MulMatrix33(m_orientation, turn.m_orientation, m_orientation);
    // Thousands of float products drift from a rotation (7e-4 after 10,000 small turns); the
    // rows are made orthonormal again each time.
    cVector3 r0 = m_orientation.GetRow(0);
    const cVector3 r1in = m_orientation.GetRow(1);
    r0.Normalize();
    // Row 0 keeps its direction, row 2 is rebuilt perpendicular to rows 0 and 1, and row 1 is then
    // rebuilt from those two. With r0 = (1, 0, 0) and r1in = (0.001, 1, 0), r2 is (0, 0, 1) and r1
    // becomes (0, 1, 0). The order of the factors keeps the axes right-handed.
    cVector3 r2 = CrossProduct(r0, r1in);
    r2.Normalize();
    cVector3 r1 = CrossProduct(r2, r0);
    r1.Normalize();
    m_orientation.SetRow(0, r0);
    m_orientation.SetRow(1, r1);
    m_orientation.SetRow(2, r2);
    // The world inverse inertia depends on the orientation, so it has to follow each turn.
    SetInvInertia();
    UNGUARD;
}

// An immovable body returns early and keeps the zero inverse that MainInit or SetMass gave it.
void cPhysObj::SetInvInertia()
{
    GUARD("cPhysObj::SetInvInertia");
    if (m_invMass == 0.0f)
        return;
    // A body without inertia about an axis (a bare body, a box flat on two axes) cannot be
    // turned about it: no infinite entry that would make the world inverse NaN.
    cMatrix3 D = g_zero33;
    for (int i = 0; i < 3; ++i)
        D.m[i][i] = m_inertia.m[i][i] != 0.0f ? 1.0f / m_inertia.m[i][i] : 0.0f;
    // The body's axes are the rows of its orientation (the shapes and the integrator's turn read
    // them so): a world vector goes into body axes by R transposed, is scaled there and comes
    // back by R, which for row vectors makes the world inverse R transposed D R.
    const cMatrix3& R = m_orientation;
    cMatrix3 Rt;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            Rt.m[r][c] = R.m[c][r];
    // With a diagonal inertia of (2, 4, 0), D is (0.5, 0.25, 0). After a quarter turn about z the
    // body's x axis lies along world y, and the result is diagonal with (0.25, 0.5, 0).
    MulMatrix33(MulMatrix33(Rt, D), R, m_invInertiaWorld);
    UNGUARD;
}

// Rescales inertia and weight from their present values instead of recomputing them from a shape.
// A mass of at most 0.00001, negative ones included, makes the body immovable and sets its level
// to 0, the same level as standing on the ground.
void cPhysObj::SetMass(float mass)
{
    GUARD("cPhysObj::SetMass");
    if (mass <= 0.00001f)
    {
        m_invMass = 0.0f;
        m_inertia = g_zero33;
        m_invInertiaWorld = g_zero33;
        m_levelFromGround = 0;
        ModifyPermForce(m_gravityForceId, g_vectorZero);
        return;
    }
    float inertiaScale, invInertiaScale, weightScale;
    if (m_invMass > 0.0001f)
    {
        // Going from mass 2 to 6, m_invMass is 0.5 and k is 3: inertia and weight are tripled and
        // the inverse inertia is divided by 3.
        const float k = mass * m_invMass;
        inertiaScale = k;
        invInertiaScale = 1.0f / k;
        weightScale = k;
    }
    else
    {
        // A very heavy or immovable body: an immovable one's zero inertia and weight stay zero.
        inertiaScale = 1.0f / (mass * m_mass);
        invInertiaScale = mass * m_invMass;
        weightScale = mass * m_invMass;
    }
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
        {
            m_inertia.m[r][c] *= inertiaScale;
            m_invInertiaWorld.m[r][c] *= invInertiaScale;
        }
    // The id is checked here as well as in ModifyPermForce because the table is read to build the
    // argument, before that call can reject a bad id.
    if (m_gravityForceId >= 0 && m_gravityForceId < kPhysMaxPermForces)
        ModifyPermForce(m_gravityForceId,
                        VectorScale(m_permForces[m_gravityForceId].m_force, weightScale));
    // Assigned last, as the scales above need the old inverse mass.
    m_invMass = 1.0f / mass;
    UNGUARD;
}

// The swap comes first, so the write lands on the oldest snapshot and the previous one survives as
// m_prevState. After calls in states A, B and C, m_state holds C and m_prevState holds B.
void cPhysObj::SetState()
{
    GUARD("cPhysObj::SetState");
    BackupState();
    cPhysState& s = *m_state;
    s.m_pos = m_pos;
    s.m_linVel = m_linVel;
    s.m_angVel = m_angVel;
    s.m_orientation = m_orientation;
    s.m_orientation2 = m_orientation2;
    s.m_levelFromGround = m_levelFromGround;
    s.m_invInertiaWorld = m_invInertiaWorld;
    UNGUARD;
}

// Only the pointers change places; no state is copied. Until SetState writes over it, m_state then
// refers to the older data.
void cPhysObj::BackupState()
{
    cPhysState* t = m_state;
    m_state = m_prevState;
    m_prevState = t;
}

void cPhysObj::Return2PrevState()
{
    m_pos = m_prevState->m_pos;
    m_orientation = m_prevState->m_orientation;
    m_orientation2 = m_prevState->m_orientation2;
}

// Leaves the fresh sum in m_force as a side effect but does not use up the instantaneous forces,
// so the next Update still applies them.
void cPhysObj::ComputeLinearAcceleration(cVector3& out)
{
    totalResultantOfForces();
    out = VectorScale(m_force, m_invMass);
}

void cPhysObj::ComputeAngularAcceleration(cVector3& out)
{
    totalMomentumOfForces(g_vectorZero);
    out = MulVectorMatrix33(m_torque, m_invInertiaWorld);
}

// Weights each point of application by the size of its force. Two parallel forces of 1 at x = 1
// and 3 at x = 2 give (1 + 6) / 4 = 1.75.
void cPhysObj::ComputeRotationPoint()
{
    GUARD("cPhysObj::ComputeRotationPoint");
    m_rotationPoint = g_vectorZero;
    for (int i = 0; i < m_nPermForces; ++i)
        m_rotationPoint = VectorAdd(m_rotationPoint, VectorScale(m_permForces[i].m_point,
                                                                 m_permForces[i].m_force.Length()));
    for (int i = 0; i < m_nInstForces; ++i)
        m_rotationPoint = VectorAdd(m_rotationPoint, VectorScale(m_instForces[i].m_point,
                                                                 m_instForces[i].m_force.Length()));
    totalResultantOfForces();
    const float f = m_force.Length();
    // With a zero resultant there is nothing to divide by, and the undivided sum stays in
    // m_rotationPoint.
    if (f != 0.0f)
        m_rotationPoint = VectorScale(m_rotationPoint, 1.0f / f);
    UNGUARD;
}

void cPhysObj::ComputeTotalResultantOfInstantaneousForces()
{
    m_instForce = g_vectorZero;
    for (int i = 0; i < m_nInstForces; ++i)
        m_instForce = VectorAdd(m_instForce, m_instForces[i].m_force);
}

void cPhysObj::ComputeTotalResultantOfPermanentForces()
{
    m_permForce = g_vectorZero;
    for (int i = 0; i < m_nPermForces; ++i)
        m_permForce = VectorAdd(m_permForce, m_permForces[i].m_force);
}

void cPhysObj::totalResultantOfForces()
{
    ComputeTotalResultantOfInstantaneousForces();
    ComputeTotalResultantOfPermanentForces();
    m_force = VectorAdd(m_instForce, m_permForce);
}

// The torque is the arm crossed with the force: a force (0, 5, 0) at (1, 0, 0) gives (0, 0, 5)
// about the origin. The weight is added at point zero and so never turns the body.
void cPhysObj::ComputeTotalMomentumOfPermanentForces(const cVector3& ref)
{
    m_permTorque = g_vectorZero;
    for (int i = 0; i < m_nPermForces; ++i)
        m_permTorque =
            VectorAdd(m_permTorque, CrossProduct(VectorSubtract(m_permForces[i].m_point, ref),
                                                 m_permForces[i].m_force));
}

void cPhysObj::ComputeTotalMomentumOfInstantaneousForces(const cVector3& ref)
{
    m_instTorque = g_vectorZero;
    for (int i = 0; i < m_nInstForces; ++i)
        m_instTorque =
            VectorAdd(m_instTorque, CrossProduct(VectorSubtract(m_instForces[i].m_point, ref),
                                                 m_instForces[i].m_force));
}

// Torques are taken about the centre of mass, whatever the argument.
void cPhysObj::totalMomentumOfForces(const cVector3&)
{
    ComputeTotalMomentumOfPermanentForces(g_vectorZero);
    ComputeTotalMomentumOfInstantaneousForces(g_vectorZero);
    m_torque = VectorAdd(m_permTorque, m_instTorque);
}

void cPhysObj::ForceDeactivate(int stop)
{
    DeactivateObject(stop);
}

// Pending instantaneous forces are discarded so that they cannot act on waking, while permanent
// forces stay in their table. A jointed body keeps its speeds even when a stop is asked for.
void cPhysObj::DeactivateObject(int stop)
{
    if (stop && !m_jointed)
    {
        m_linVel = g_vectorZero;
        m_angVel = g_vectorZero;
    }
    m_nInstForces = 0;
    m_force = g_vectorZero;
    m_torque = g_vectorZero;
    m_lastLinVel = g_vectorZero;
    m_active = 0;
    m_wasDeactivated = 1;
}

void cPhysObj::ActivateObject()
{
    m_active = 1;
}

void cPhysObj::ForceActivate()
{
    m_active = 1;
}

// A movable body that touches the ground keeps its level; otherwise it goes back to 1000, in the
// air, until a contact lowers it.
void cPhysObj::ResetLevelFromGround()
{
    if (m_invMass == 0.0f)
        m_levelFromGround = 0;
    else if (!m_onGround)
        m_levelFromGround = 1000;
}

int cPhysObj::GetLevelFromGround()
{
    return m_levelFromGround;
}

void cPhysObj::SetLevelFromGround(int level)
{
    if (m_levelFromGround >= 0 && m_levelFromGround <= 1000)
        m_levelFromGround = level;
}

// A sleeping body counts as on the ground whatever its level; an awake one does if its level is
// below 1000, which includes standing on other bodies.
int cPhysObj::IsOnGround()
{
    return !m_active || m_levelFromGround < 1000;
}

// A landing: on the ground now, and more than 100 in the older snapshot, which holds the level
// of the step before the last snapshot was taken.
int cPhysObj::FalledOnGround()
{
    return m_levelFromGround == 0 && m_prevState->m_levelFromGround > 100;
}

void cPhysObj::TakeNoDamage()
{
    m_takesDamage = 0;
}

void cPhysObj::TakeDamage()
{
    m_takesDamage = 1;
}

// m_damage is not cleared here; it keeps adding up.
void cPhysObj::ResetColisionImpulses()
{
    m_colImpulse = 0.0f;
    m_colForceImpulse = 0.0f;
}

void cPhysObj::ApplyAbsoluteImpulse(const float* impulse, int asForce, int)
{
    if (m_takesDamage == 1 && !asForce)
    {
        // Reads one float, the size of the impulse, and turns it into a speed change. For a mass
        // of 2, an impulse of 20 gives 10 and adds 10 to the damage, while 15 gives 7.5 and adds
        // nothing. An immovable body gets 0 and takes no damage.
        const float x = m_invMass * *impulse;
        if (x >= 7.75f)
            m_damage += x;
    }
}

void cPhysObj::Filter1(float& value, float limit)
{
    if (value > limit)
        value = limit;
    else if (value < -limit)
        value = -limit;
}

// Clamps each component by itself, so the direction can change: (30, 5, 0) with a limit of 12
// becomes (12, 5, 0).
void cPhysObj::Filter2(cVector3& v, float limit)
{
    Filter1(v.x, limit);
    Filter1(v.y, limit);
    Filter1(v.z, limit);
}

void cPhysObj::FilterSpeeds(int skip, float, float)
{
    if (skip)
        return;
    // Scales the whole vector, which keeps its direction: (30, 40, 0) has length 50 and becomes
    // (14.4, 19.2, 0).
    const float v = m_linVel.Length();
    if (v > 24.0f)
        m_linVel = VectorScale(m_linVel, 24.0f / v);
    // The spin drops well below its threshold instead of to it: 32 is scaled by 8 / 32 to 8, while
    // 24 is left alone.
    const float w = m_angVel.Length();
    if (w > 24.0f)
        m_angVel = VectorScale(m_angVel, 8.0f / w);
}

void cPhysObj::ApplyLinearAirFriction()
{
    // Compares squares to avoid a root: 6.25 is a speed of 2.5. Faster bodies lose 2 percent per
    // call, whatever the step length, so 10 becomes 9.8; slower ones are not braked.
    if (DotProduct(m_linVel, m_linVel) > 6.25f)
        m_linVel = VectorScale(m_linVel, 0.98f);
}

void cPhysObj::ApplyAngularAirFriction()
{
    if (DotProduct(m_angVel, m_angVel) > 6.25f)
        m_angVel = VectorScale(m_angVel, 0.97f);
}

// Each call lowers both limits a little until they reach their floors: from the starting 12 and 6
// that takes about 1067 calls to 4 and about 467 calls to 2.5.
void cPhysObj::DecrementFilters()
{
    m_filter1 -= 0.0075f;
    m_filter2 -= 0.0075f;
    if (m_filter1 < 4.0f)
        m_filter1 = 4.0f;
    if (m_filter2 < 2.5f)
        m_filter2 = 2.5f;
}

void cPhysObj::Draw()
{
    DrawColisionNormals();
}

// The comparison includes eps itself and ignores the sign; larger components keep all their
// digits, unlike in Truncate5.
void cPhysObj::Truncate1(cVector3& v, float eps)
{
    for (int i = 0; i < 3; ++i)
        if (fabsf(v[i]) <= eps)
            v[i] = 0.0f;
}

void cPhysObj::Truncate2(float& x, float eps)
{
    if (fabsf(x) <= eps)
        x = 0.0f;
}

void cPhysObj::Truncate3(cMatrix3& m, unsigned decimals)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            Truncate4(m.m[r][c], decimals);
}

void cPhysObj::Truncate5(cVector3& v, unsigned decimals)
{
    Truncate4(v.x, decimals);
    Truncate4(v.y, decimals);
    Truncate4(v.z, decimals);
}
