#pragma once
// cPhysicsObject: the physics body an entity owns (its m_physModel), and the only way other
// subsystems reach a body. It owns exactly one rigid body of a kind (0 wall, 1 rolling band,
// 2 mover, 3 player mover, 4 box, 5 cylinder, 6 sphere; 9 marks a ragdoll) and forwards to it,
// scaling every mass, force and impulse by 0.1 on the way in. Around the body it keeps what the
// manager needs per object: the manager, the collision masks and level-collision flags, the
// owning entity and a collision callback, the dimensions and shape kind, the solve priority
// (= the kind), the movement-command state and the path points.
//
// Promises: the object owns its body, its two lists and its path array; the manager and the
// entity only refer to it, and callers take it out of its manager before deleting it. Nothing
// allocates per step (the path grows only for a longer path). Operations that need the manager
// do nothing of the manager's part without one. Main thread only.

#include "foundation/math/Matrix3.h"
#include "foundation/math/Vector3.h"

#include <cstdint>
#include <cstdio>

class cObjEntity;
class cPhysList;
class cPhysManager;
class cPhysObj;
struct tColisionInfo;

// Called by the collision pass with this object's callback data and the other's (null for the
// level).
typedef void (*tPhysColisionCallback)(void* data, void* otherData);

class cPhysicsObject
{
public:
    // A box body, kind 4.
    cPhysicsObject();
    virtual ~cPhysicsObject();
    cPhysicsObject(const cPhysicsObject&) = delete;
    cPhysicsObject& operator=(const cPhysicsObject&) = delete;

    // By kind (0 to 6); kind 3 is made a player when player is not 0.
    cPhysicsObject(int kind, int player);
    // A mover of that mass (characters pass 10 and set mass and dimensions later; movers 0).
    cPhysicsObject(float mass, int);
    // A box of the half-sizes, or a wall for mass 0.
    cPhysicsObject(float mass, float x, float y, float z, int);
    // An upright cylinder, or a wall for mass 0.
    cPhysicsObject(float mass, float radius, float halfHeight, int);
    // A sphere, or a wall for mass 0.
    cPhysicsObject(float mass, float radius, int);

    virtual void Init();
    virtual void InitSpeeds();
    // Forces and impulses are scaled by 0.1; each wakes the object.
    virtual void AddInstForceLocal1(const cVector3& force);
    virtual void AddInstForceLocal(const cVector3& force, const cVector3& point);
    virtual void AddInstForce1(const cVector3& force);
    virtual void AddInstForce(const cVector3& force, const cVector3& point);
    virtual int AddPermForceLocal1(const cVector3& force);
    virtual int AddPermForceLocal(const cVector3& force, const cVector3& point);
    virtual int AddPermForce1(const cVector3& force);
    virtual int AddPermForce(const cVector3& force, const cVector3& point);
    // In the body's units, unscaled.
    virtual void ModifyPermForce(int id, const cVector3& force, const cVector3& point);
    virtual void ModifyPermForce(int id, const cVector3& force);
    virtual void TestAllColisions();
    virtual void TestBspColisions();
    virtual void TestObjColisions();
    virtual void TestMovColisions();
    virtual void DontTestAllColisions();
    virtual void DontTestBspColisions();
    virtual void DontTestObjColisions();
    virtual void DontTestMovColisions();
    virtual void SolveAllColisions();
    virtual void DontSolveAllColisions();
    virtual void IgnoreAllColisions();
    virtual void IgnoreBspColisions();
    virtual void IgnoreObjColisions();
    virtual void IgnoreMovColisions();
    virtual void DontIgnoreAllColisions();
    virtual void DontIgnoreBspColisions();
    virtual void DontIgnoreObjColisions();
    virtual void DontIgnoreMovColisions();
    virtual void SetLinearSpeed1(float x, float y, float z);
    virtual void SetLinearSpeed(const cVector3& v);
    virtual void SetAngularSpeed1(float x, float y, float z);
    virtual void SetAngularSpeed(const cVector3& w);
    virtual void SetPosition1(float x, float y, float z);
    // The first placement of a body also sets both snapshots, so it leaves no motion behind.
    virtual void SetPosition(const cVector3& position);
    virtual void SetOrientation1(float x, float y, float z);
    virtual void SetOrientation2(const cMatrix3& rotation);
    // A rotation vector; movers and cylinders stay upright.
    virtual void SetOrientation(const cVector3& angles);
    virtual void SetMass(float mass);
    virtual void SetState();
    virtual void Draw();
    virtual void Return2PrevPosition();
    virtual void ActivateObject();
    virtual void ForceActivateObject();
    virtual void DeactivateObject(int);
    virtual void ForceDeactivateObject(int a);
    virtual void MakePlayer(int on);
    virtual void SetFrictionCoef(float f);
    virtual void SetBodyFrictionCoef1(float f);
    virtual void AddImpulse1(float x, float y, float z, const cVector3& point);
    // The point is relative to the centre of mass, in world axes.
    virtual void AddImpulse(const cVector3& impulse, const cVector3& point);
    virtual void ResetLevelFromGround();
    virtual int IsCrushed();
    virtual cVector3 GetForce(int id);
    virtual void Fly(int on);
    virtual void NoClip(int on);
    virtual int IsInActiveList();
    virtual int TestStop();
    virtual int GetPhysManagerIndex();
    virtual void SetPhysManager(cPhysManager* manager);
    virtual void SetGeometricType(int type);
    // Zero dimensions only show "Invalid Dimensions Of the object - 0".
    virtual void SetDimensions(const cVector3& d);
    virtual void SetDimensions1(float x, float y, float z);
    // Resolves one collision of the step; the lower kind resolves a pair. Returns depth x normal.
    virtual cVector3 SolveColisions(cPhysicsObject* other, tColisionInfo* rec,
                                    const cVector3& planeVel);
    virtual cVector3 GetBBox();
    virtual void ModifyBBox(const cVector3& d);
    virtual void SetInertia();
    // The 868-byte record (PhysicsObjectSave.cpp). Load returns 1 when a whole record was read.
    virtual int Load(FILE* file);
    virtual int Save(FILE* file);
    virtual void Update(float dt);
    virtual void ComputeForcesAndTorques();
    virtual void Integrate(float dt);
    virtual void Start();
    virtual void Stop();
    virtual void TakeNoDamage();
    virtual void TakeDamage();
    // Movement commands (PhysicsObjectMovement.cpp).
    virtual void StopMoving();
    virtual void ForceStop();
    virtual void WalkForward(const cVector3& dir);
    virtual void WalkBackward(const cVector3& dir);
    virtual void WalkStrafeLeft(const cVector3& dir);
    virtual void WalkStrafeRight(const cVector3& dir);
    virtual void RunForward(const cVector3& dir);
    virtual void RunBackward(const cVector3& dir);
    virtual void RunStrafeLeft(const cVector3& dir);
    virtual void RunStrafeRight(const cVector3& dir);
    virtual void Jump(const cVector3& dir);
    virtual void Crouch();
    virtual void StandUp();
    virtual void Idle();
    virtual void UpdateMovement();
    virtual float GetOrientation();
    virtual cVector3 GetForwardDir();
    virtual int GetMoveType();
    virtual void SetMoveType(int type);
    virtual void WalkForward2(const cVector3* points, int count);
    virtual void RunForward2(const cVector3* points, int count);
    virtual void WalkBackward2(const cVector3* points, int count);
    virtual void RunBackward2(const cVector3* points, int count);
    virtual void WalkStrafeLeft2(const cVector3* points, int count);
    virtual void RunStrafeLeft2(const cVector3* points, int count);
    virtual void WalkStrafeRight2(const cVector3* points, int count);
    virtual void RunStrafeRight2(const cVector3* points, int count);
    virtual int GetColisionSolvePriority1();

    // --- not virtual ---
    // A trigger's pause: the three collision classes of the ignore mask are set, or cleared
    // again, leaving the other bits of the word as they were.
    void SuspendColisions() { m_ignoreColisions |= 7; }
    void ResumeColisions() { m_ignoreColisions &= ~7; }
    void InitColPriority();
    void SetColisionSolvePriority();
    static int GetColisionSolvePriority(int kind);
    int ValidateColisionResult(tColisionInfo* rec, cPhysicsObject* object, cPhysicsObject* other);
    void InitMovement();
    void CopyPoints(const cVector3* points, int count);
    void ReallocPointsList(int n);
    void StartMovement();
    void SetNextDestination();
    int ReachedCurrentDestination();
    void ClearCommands(int clearRun);
    void SetCommand();
    void ComputeMoveDir();

    // The shared movement parameters; a setter ignores a value outside its range.
    static float ForwardSpeed, BackwardSpeed, Acceleration, StrafeSpeed, StrafeAcceleration,
        JumpSpeed, RunCoef, CrouchRunCoef, StrafeRunCoef, CrouchCoef, OnAirCoef;
    static void SetForwardSpeed(float v);
    static void SetBackwardSpeed(float v);
    static void SetAcceleration(float v);
    static void SetStrafeSpeed(float v);
    static void SetStrafeAcceleration(float v);
    static void SetJumpSpeed(float v);
    static void SetRunCoef(float v);
    static void SetCrouchRunCoef(float v);
    static void SetStrafeRunCoef(float v);
    static void SetCrouchCoef(float v);
    static void SetOnAirCoef(float v);

    cPhysObj* m_body;            // owned
    cPhysManager* m_physManager; // not owned; null when linked to no manager
    cPhysList* m_noColisionList; // owned: objects never tested against this one
    cPhysList* m_colidedList;    // owned: objects met in this collision pass
    cObjEntity* m_entity;        // the owning entity; null until the entity links the object
    int32_t m_kind;
    int32_t m_geomType; // 4 box, 5 cylinder, 6 sphere
    int32_t m_testColisions;
    int32_t m_solveColisions;
    int32_t m_ignoreColisions;
    int32_t m_fly;
    float m_fSpeedCoef;
    float m_fForward, m_fBackward, m_fStrafeLeft, m_fStrafeRight;
    float m_fRun;
    float m_fJump;
    float m_fCrouch;
    cVector3 m_moveDir;
    int32_t m_commandApplied;
    float m_fForwardSpd, m_fBackwardSpd, m_fStrafeLeftSpd, m_fStrafeRightSpd;
    cVector3 m_userVel;
    int32_t m_hasGeomObject;
    int32_t m_hasColModel;
    cVector3 m_dimensions;
    float m_volume;
    int32_t m_colFlags;
    int32_t m_callbackFlags;
    void* m_callbackData;
    tPhysColisionCallback m_colisionCallback;
    cVector3* m_pPosition;
    int32_t m_movementDone;
    cVector3* m_points;
    cVector3 m_curMoveDir;
    // GetOrientation's last cosine and its arc cosine; 2 (no cosine) until the first call.
    float m_headingCos = 2.0f;
    float m_headingAngle = 0.0f;
    int32_t m_curPoint;
    int32_t m_nPoints;
    int32_t m_pointsCapacity;
    int32_t m_moveType;
    int32_t m_colPriority;

private:
    void Activates();
    // The common end of the mass-and-shape constructors.
    void FinishShape(int geomType);
    void DirectionCommand(int bit, float& own, float& opposite, int run, const cVector3& dir);
    void PointCommand(int bit, void (cPhysicsObject::*command)(const cVector3&),
                      const cVector3* points, int count);

    static int* s_priorities;
    static int s_priorityUses;
};

// The movement commands of characters and AI; each forwards to the object (a null object is a
// logged no-op).
void USER_STOP(cPhysicsObject* object);
void USER_FORCE_STOP(cPhysicsObject* object);
void USER_WALK_FORWARD(cPhysicsObject* object, const cVector3* dir);
void USER_WALK_BACKWARD(cPhysicsObject* object, const cVector3* dir);
void USER_WALK_STRAFE_LEFT(cPhysicsObject* object, const cVector3* dir);
void USER_WALK_STRAFE_RIGHT(cPhysicsObject* object, const cVector3* dir);
void USER_RUN_FORWARD(cPhysicsObject* object, const cVector3* dir);
void USER_RUN_BACKWARD(cPhysicsObject* object, const cVector3* dir);
void USER_RUN_STRAFE_LEFT(cPhysicsObject* object, const cVector3* dir);
void USER_RUN_STRAFE_RIGHT(cPhysicsObject* object, const cVector3* dir);
void USER_JUMP(cPhysicsObject* object, const cVector3* dir);
void USER_CROUCH(cPhysicsObject* object);
void USER_STAND_UP(cPhysicsObject* object);
void USER_IDLE(cPhysicsObject* object);
void USER_WALK_FORWARD_TO(cPhysicsObject* object, const cVector3* points, int count);
void USER_RUN_FORWARD_TO(cPhysicsObject* object, const cVector3* points, int count);
void USER_WALK_BACKWARD_TO(cPhysicsObject* object, const cVector3* points, int count);
void USER_RUN_BACKWARD_TO(cPhysicsObject* object, const cVector3* points, int count);
void USER_WALK_STRAFE_LEFT_TO(cPhysicsObject* object, const cVector3* points, int count);
void USER_RUN_STRAFE_LEFT_TO(cPhysicsObject* object, const cVector3* points, int count);
void USER_WALK_STRAFE_RIGHT_TO(cPhysicsObject* object, const cVector3* points, int count);
void USER_RUN_STRAFE_RIGHT_TO(cPhysicsObject* object, const cVector3* points, int count);

// The object record framed by its kind: kinds 0 to 4 write the kind and the record; 5 and 6
// write nothing. Load returns null for another kind, and for a record that could not be read.
int Save(cPhysicsObject* object, FILE* file);
cPhysicsObject* Load(FILE* file);
