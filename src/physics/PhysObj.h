#pragma once
// cPhysObj: the rigid body at the bottom of every physics body (movers, boxes, cylinders,
// spheres, walls, rolling bands derive from it). It holds the kinematic state, mass and
// diagonal inertia, 4 permanent and 16 instantaneous forces, the semi-implicit integrator of one
// fixed step, two snapshots of its state, activation and sleep flags, damage bookkeeping, the
// contact records that the collision response fills, and the collision response itself.
//
// Promises:
// - Owned by its cPhysicsObject, which creates and deletes it; the manager only refers to it.
//   The rest of the game names a body by m_index (its slot in the manager's object table) and
//   m_managerId.
// - A fixed-size object: every table (forces, contacts, saved contacts, collision points) and
//   both snapshots lie inside it; no operation allocates.
// - Tables that are full drop new entries (the drops are counted in s_droppedEntries).
// - Every operation reaches the others through the virtual table, so a derived body's override
//   takes effect from the base operations.
// - Single precision; velocities and rotation vectors are cut towards zero to 5 decimals each
//   step, and a value too large for that cut is left for the speed limits instead.
// - Main thread only (the game server's physics step).

#include "foundation/math/Matrix3.h"
#include "foundation/math/Vector3.h"
#include "physics/Basis.h"
#include "physics/ColisionTests.h"

#include <cmath>
#include <cstdint>

// The kinematic part of a body; objects of this class alone serve as its two snapshots.
class cPhysState : public cBasis
{
public:
    cVector3 m_pos;             // centre of mass
    cVector3 m_linVel;          // units per second
    cVector3 m_angVel;          // radians per second, world axes
    cMatrix3 m_orientation2;    // orientation of the collision shape (joints write it)
    int32_t m_levelFromGround;  // 0 on the ground or immovable, n on n bodies, 1000 in the air
    cMatrix3 m_inertia;         // body axes; only the diagonal is used
    cMatrix3 m_invInertiaWorld; // world axes, rebuilt by SetInvInertia
};

// One force: its own index, the force, and the point of application relative to the centre of
// mass in world axes.
struct tPhysForce
{
    int32_t m_id;
    cVector3 m_force;
    cVector3 m_point;
};

// One contact of a body with a plane of the level or another body.
struct tPhysContact
{
    int32_t m_old;         // 0 touched in this step, 1 carried over
    cVector3 m_normal;     // into this body
    float m_depth;         // penetration when recorded
    cVector3 m_surfaceVel; // of the touching surface
    cVector3 m_point;      // world
    int32_t m_bodyIndex;   // other body's slot; -1 a plane; -2 never used
    int32_t m_managerId;   // other body's manager; a plane: the body's own
};

// One contact remembered while the body sleeps.
struct tBodyInContact
{
    int32_t m_bodyIndex; // -1 a plane
    cVector3 m_normal;
    int32_t m_managerId;
};

// A body's contact flag ("touched something in this step"), with an optional copy kept where its
// owner reads it every frame: a prop checks it in each update and would otherwise walk from its
// entity through the physics object to the body. Every write goes through the assignment, so
// the copy follows each change (steps, sleep and wake, removal, re-initialisation); it is
// written only when the value changes, so a body whose flag stays put never touches it.
class cContactFlag
{
public:
    cContactFlag() = default;
    cContactFlag(const cContactFlag&) = delete;
    cContactFlag& operator=(const cContactFlag&) = delete;

    operator int32_t() const { return m_value; }
    cContactFlag& operator=(int32_t value)
    {
        if (value != m_value && m_mirror)
            *m_mirror = value;
        m_value = value;
        return *this;
    }
    // The copy takes the present value and then every change; null ends the copying.
    void SetMirror(int32_t* mirror)
    {
        m_mirror = mirror;
        if (mirror)
            *mirror = m_value;
    }

private:
    int32_t m_value = 0;
    int32_t* m_mirror = nullptr;
};

inline constexpr int kPhysMaxPermForces = 4;
inline constexpr int kPhysMaxInstForces = 16;
inline constexpr int kPhysMaxContacts = 128;

class cPhysObj : public cPhysState
{
public:
    cPhysObj();
    explicit cPhysObj(float mass);
    cPhysObj(float mass, const cVector3& pos);
    cPhysObj(float mass, const cVector3& pos, const cVector3& linVel);
    ~cPhysObj() override;
    cPhysObj(const cPhysObj&) = delete;
    cPhysObj& operator=(const cPhysObj&) = delete;

    // --- mass, forces, speeds ---
    // Immovable and still (through the speed setters, also awake); Unlock gives the mass back.
    virtual void Lock();
    virtual void Unlock();
    virtual void DumpContacts() {}
    virtual void DumpBodiesInContact() {}
    virtual void Build(int type);
    // The body has no local forces: the facade converts them itself.
    virtual void AddInstForceLocal(const cVector3&) {}
    virtual void AddInstForceLocal1(const cVector3&, const cVector3&) {}
    // Forces of at most 0.001 and the 17th force are dropped; an added force wakes the body.
    virtual void AddInstForce1(const cVector3& force);
    virtual void AddInstForce2(const cVector3& force, const cVector3& point);
    virtual int AddPermForceLocal(const cVector3&) { return -1; }
    virtual int AddPermForceLocal1(const cVector3&, const cVector3&) { return -1; }
    // The new force's id (its index), or -1 when the table of four is full.
    virtual int AddPermForce2(const cVector3& force);
    virtual int AddPermForce1(const cVector3& force, const cVector3& point);
    // Ids outside 0 to 3 are ignored.
    virtual void ModifyPermForce(int id, const cVector3& force, const cVector3& point);
    virtual void ModifyPermForce(int id, const cVector3& force);
    virtual void SetLinearSpeed1(float x, float y, float z);
    virtual void SetLinearSpeed(const cVector3& v);
    virtual void SetAngularSpeed(float x, float y, float z);
    virtual void SetAngularSpeed(const cVector3& w);
    // Mass and the two standard permanent forces (weight, then a zero force).
    virtual void Init();
    virtual void Update(float dt);
    virtual void ComputeForcesAndTorques();
    virtual void Integrate(float dt);

    // --- collision bookkeeping of a step (contacts: PhysObjContacts.cpp) ---
    virtual void ResetColisionParameters();
    virtual void ResetColisionImpulses();
    virtual void TransferColisionImpulse(int) {}
    virtual void TakeNoDamage();
    virtual void TakeDamage();
    virtual void ResetLevelFromGround();
    virtual int GetLevelFromGround();
    virtual void SetLevelFromGround(int level);
    // Resolves one contact: other null for the level; planeVel the velocity of the plane side.
    virtual void SolveColisions(cPhysObj* other, tColisionInfo* rec, const cVector3& planeVel);
    virtual void SetMass(float mass);
    virtual void SetInvInertia();
    virtual void SetState();
    virtual void BackupState();
    virtual void Draw();
    virtual void DrawColisionNormals();
    // Pose (position and both orientations) back from the older snapshot; speeds stay.
    virtual void Return2PrevState();
    virtual void Rotate(float dt, const cVector3& angVel);
    // Turns the body by the rotation vector, which is itself cut to m_decimals decimals.
    virtual void Rotate(cVector3& rotVec);
    virtual void ComputeLinearAcceleration(cVector3& out);
    virtual void ComputeAngularAcceleration(cVector3& out);
    virtual void ComputeRotationPoint();
    virtual void SolveColisionWithPlane(tColisionInfo* rec, const cVector3& planeVel);
    virtual void ComputeB2BColisionImpulse(const cVector3& n, const cVector3& point, cVector3& out,
                                           cPhysObj* other);
    virtual void AddBodyInContact(cPhysObj* body, const cVector3* normal);
    virtual void AddContact(cPhysObj* body, const cVector3* normal, const cVector3* surfaceVel,
                            float depth, cVector3 point);
    virtual void AddColisionPoint(const cVector3* point);
    virtual void RemoveContact(cPhysObj* body, const cVector3* normal);
    virtual void RemoveExternContact(int bodyIndex, int managerId);
    virtual void RemoveBodyFromContact(cPhysObj* body, const cVector3* ignored);
    virtual void RemoveExternBodyFromContact(int bodyIndex, int managerId);
    virtual void RemoveContacts();
    virtual void RemoveExternContacts();
    virtual void RemoveExternBodiesInContact();
    virtual void GetFirstExternContact(int* bodyIndex, int* managerId);
    virtual void GetFirstExternBodyInContact(int* bodyIndex, int* managerId);
    virtual int NewBodyInContact(cPhysObj* body, const cVector3* normal);
    virtual int NewContact(cPhysObj* body, const cVector3* normal, const cVector3* surfaceVel);
    virtual int IsInContact(int bodyIndex);
    virtual int IsInContact(cPhysObj* body);
    virtual int IsInBodyContact(int bodyIndex);
    virtual int IsInBodyContact(cPhysObj* body);
    virtual int IsOnGround();
    virtual int FalledOnGround();
    virtual int IsCrushed();
    virtual int TestStop();
    virtual void ForceDeactivate(int stop);
    virtual void DeactivateObject(int stop);
    virtual void ActivateObject();
    virtual void ForceActivate();
    virtual void AddColision(tColisionInfo* rec);
    virtual void AddPlaneColision(const cVector3* normal, int bothSides);

    // --- response (PhysObjResponse.cpp) ---
    virtual void ApplyColisionImpulse(const cVector3& impulse, int asForce, const cVector3& arm,
                                      int report);
    // Damage: a speed change of at least 7.75 from an impulse applied as a velocity change.
    virtual void ApplyAbsoluteImpulse(const float* impulse, int asForce, int);
    virtual void Filter1(float& value, float limit);
    virtual void Filter2(cVector3& v, float limit);
    // |v| above 24 is scaled to 24, |w| above 24 to 8.
    virtual void FilterSpeeds(int skip, float, float);
    virtual void FilterColisionSpeeds();
    virtual void ApplyLinearAirFriction();
    virtual void ApplyAngularAirFriction();
    virtual void totalMomentumOfForces(const cVector3& point);
    virtual void totalResultantOfForces();
    virtual void ComputeTotalResultantOfInstantaneousForces();
    virtual void ComputeTotalResultantOfPermanentForces();
    virtual void ComputeTotalMomentumOfPermanentForces(const cVector3& ref);
    virtual void ComputeTotalMomentumOfInstantaneousForces(const cVector3& ref);
    virtual void GetOutOfColisionWithPlane(tColisionInfo* rec, cVector3 surfaceVel);
    virtual void RollBack(tColisionInfo* rec);
    virtual void GetOutOfColisionWithBody(tColisionInfo* rec, cPhysObj* other, int* thisBlocked,
                                          int* otherBlocked);
    virtual float TurnBackToColisionTime(float dt, float distance, const cVector3& n,
                                         const cVector3& point, const cVector3& origin);
    virtual void ComputeColisionImpulse(const cVector3& n, cVector3& out, const cVector3& ignored);
    virtual void ComputeFrictionImpulse(const cVector3& J, float dt, cVector3& out,
                                        const cVector3& tHat, const cVector3& t, int& limited);
    virtual void RecomputeFrictionImpulse(const cVector3& n, float& out, cVector3& dir);
    virtual void ApplyPenalty(const cVector3& n, int transfer);
    virtual void DecrementFilters();
    virtual void Orizontalize(const cVector3* up, int, int);
    virtual int GravityInRestingSurface();
    virtual void PrepareRestingSurface();
    virtual void SortRestingPoints();
    virtual void SolveColisionAcording2ColisionPlanes(int thisBlocked, int otherBlocked,
                                                      cPhysObj* other, tColisionInfo* rec);
    // 1 when the two bodies separate or keep their distance at the contact point.
    virtual int BodiesSeparating(cPhysObj* other, tColisionInfo* rec);

    // --- non-virtual helpers ---
    void MainInit();
    void InitForces();
    void ResetColisionInfo();
    void ResetPlaneContacts();
    void ResetBodyContacts();
    void MarkPrevContacts();

    // Rounding: components of at most eps become 0 (Truncate1, Truncate2); values cut towards
    // zero to a number of decimals (Truncate3 a matrix, Truncate4 a float, Truncate5 a vector).
    // A value whose scaled form does not fit a 32-bit int, or a NaN, is left as it is.
    static void Truncate1(cVector3& v, float eps);
    static void Truncate2(float& x, float eps);
    static void Truncate3(cMatrix3& m, unsigned decimals);
    static inline void Truncate4(float& x, unsigned decimals);
    static void Truncate5(cVector3& v, unsigned decimals);

    // Entries that full tables dropped (forces, contacts, saved contacts, collision points), all
    // bodies together.
    static uint32_t s_droppedEntries;

    int32_t m_jointed;
    int32_t m_orizontalizeJointed;
    cPhysState* m_state;     // written by SetState
    cPhysState* m_prevState; // the older snapshot
    cVector3 m_torque;
    cVector3 m_force;
    cVector3 m_permTorque;
    cVector3 m_instTorque;
    cVector3 m_instForce;
    cVector3 m_permForce;
    float m_invMass; // 0 = immovable
    int32_t m_geometricType;
    cMatrix3 m_colModelAxes;
    cVector3 m_colModelOffset;
    int32_t m_index = -1;     // slot in the manager's object table; -1 in no manager
    int32_t m_managerId = -1; // id of the manager holding the body; -1 in none
    int32_t m_isPlayer;
    int32_t m_wasDeactivated;
    int32_t m_active;
    int32_t m_external;
    float m_dt;
    float m_restitCoef;
    float m_frictionCoef;
    float m_staticFrictionFactor;
    float m_normalSpinDamp;
    float m_normalSpinDampSlow;
    float m_rollDamp;
    float m_rollDampSlow;
    float m_filter1;
    float m_filter2;
    int32_t m_decimals;
    tPhysForce m_permForces[kPhysMaxPermForces];
    tPhysForce m_instForces[kPhysMaxInstForces];
    int32_t m_nPermForces;
    int32_t m_nInstForces;
    cVector3 m_lastPos;
    cVector3 m_lastLinVel;
    float m_damage;
    float m_colImpulse;
    float m_colForceImpulse;
    float m_mass;
    int32_t m_nContacts;
    cContactFlag m_colliding;
    int32_t m_bumped;
    int32_t m_takesDamage;
    int32_t m_onGround;
    tPhysContact m_contacts[kPhysMaxContacts];
    tBodyInContact m_bodiesInContact[kPhysMaxContacts];
    int32_t m_nBodiesInContact;
    cVector3 m_rotationPoint;
    cVector3 m_lastRotation;
    cVector3 m_colArm;
    int32_t m_userForceId;
    int32_t m_gravityForceId;
    int32_t m_moverForceId;
    int32_t m_colSolved;
    int32_t m_nColisionPoints;
    cVector3 m_extraVel;
    int32_t m_hasRestingSurface;
    cVector3 m_restingPoints[kPhysMaxContacts];
    cVector3 m_colisionPoints[kPhysMaxContacts];
    float m_restingKeys[kPhysMaxContacts];

private:
    // The two snapshots live inside the body; m_state and m_prevState point at them and are
    // swapped by BackupState.
    cPhysState m_snapshots[2];
};

// The cut goes through a 32-bit integer: a product outside its range (a body hit by a huge
// impulse) or a NaN would make the conversion undefined and flip a large speed's sign, so such
// a value is left for the speed limits.
//
// The product is formed in double so that the cut sees the float's own digits: -0.19619999f
// (the first step of a free fall) becomes -0.19619, not -0.1962 after a rounding of the product.
// Inline: every walking body's heading cuts two values a frame.
inline void cPhysObj::Truncate4(float& x, unsigned decimals)
{
    int32_t s = 1;
    for (unsigned i = 0; i < decimals && i < 9; ++i)
        s *= 10;
    const double scale = double(s);
    const double p = scale * double(x);
    if (!(fabs(p) < 2147483648.0))
        return;
    x = float(double(int32_t(p)) / scale);
}

// cos(pi/4) as the contact rules compute it: a normal whose y exceeds it is a floor.
float FloorCos();
