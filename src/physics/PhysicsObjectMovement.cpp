// cPhysicsObject: the movement commands of characters and AI, the path they walk, and the
// shared movement parameters.

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "physics/PhysList.h"
#include "physics/PhysManager.h"
#include "physics/PhysObj.h"
#include "physics/PhysicsObject.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
// Compares bit patterns, not values: a NaN matches an identical NaN, while +0 and -0 differ.
// Copying through memcpy reads the bits without breaking the aliasing rules.
bool SameFloat(float a, float b)
{
    uint32_t x, y;
    memcpy(&x, &a, sizeof x);
    memcpy(&y, &b, sizeof y);
    return x == y;
}
} // namespace

// One set of values serves every object, so a setter call changes them all at once. The starting
// values already satisfy the setters' limits: for instance CrouchRunCoef 0.5 lies between
// CrouchCoef 0.3 and 1.
float cPhysicsObject::ForwardSpeed = 3.0f;
float cPhysicsObject::BackwardSpeed = 3.0f;
float cPhysicsObject::Acceleration = 0.2f;
float cPhysicsObject::StrafeSpeed = 1.5f;
float cPhysicsObject::StrafeAcceleration = 0.2f;
float cPhysicsObject::JumpSpeed = 4.6f;
float cPhysicsObject::RunCoef = 2.0f;
float cPhysicsObject::CrouchRunCoef = 0.5f;
float cPhysicsObject::StrafeRunCoef = 2.66f;
float cPhysicsObject::CrouchCoef = 0.3f;
float cPhysicsObject::OnAirCoef = 0.01f;

// A NaN fails the comparison, here and in the other setters, and so leaves the old value in place.
void cPhysicsObject::SetForwardSpeed(float v)
{
    if (v > 0.0f)
        ForwardSpeed = v;
}

void cPhysicsObject::SetBackwardSpeed(float v)
{
    if (v > 0.0f)
        BackwardSpeed = v;
}

// A value above the smaller of the two speeds is replaced by the larger of them. With both speeds
// at 3, passing 5 stores 3 and passing 0.2 stores 0.2.
void cPhysicsObject::SetAcceleration(float v)
{
    if (!(v > 0.0f))
        return;
    const float smaller = fminf(ForwardSpeed, BackwardSpeed);
    Acceleration = v > smaller ? fmaxf(ForwardSpeed, BackwardSpeed) : v;
}

void cPhysicsObject::SetStrafeSpeed(float v)
{
    if (v > 0.0f)
        StrafeSpeed = v;
}

// The limit is the StrafeSpeed in force at the call, so when both values are raised, StrafeSpeed
// must be set first. With StrafeSpeed at 1.5, a value of 2 is ignored.
void cPhysicsObject::SetStrafeAcceleration(float v)
{
    if (v > 0.0f && v <= StrafeSpeed)
        StrafeAcceleration = v;
}

void cPhysicsObject::SetJumpSpeed(float v)
{
    if (v > 0.0f)
        JumpSpeed = v;
}

void cPhysicsObject::SetRunCoef(float v)
{
    if (v > 1.0f)
        RunCoef = v;
}

// The lower bound is the current CrouchCoef, so the order of the two setters matters: with
// CrouchCoef at 0.3, a value of 0.2 is ignored, but it is accepted once CrouchCoef has been
// lowered to 0.1.
void cPhysicsObject::SetCrouchRunCoef(float v)
{
    if (v < 1.0f && v > CrouchCoef)
        CrouchRunCoef = v;
}

void cPhysicsObject::SetStrafeRunCoef(float v)
{
    if (v > 1.0f)
        StrafeRunCoef = v;
}

void cPhysicsObject::SetCrouchCoef(float v)
{
    if (v > 0.0f && v < 1.0f)
        CrouchCoef = v;
}

void cPhysicsObject::SetOnAirCoef(float v)
{
    if (v > 0.0f && v < 0.5f)
        OnAirCoef = v;
}

// --- path storage ---

void cPhysicsObject::InitMovement()
{
    GUARD("cPhysicsObject::InitMovement");
    if (m_points)
        SFREE(m_points);
    m_points = static_cast<cVector3*>(SMALLOC(sizeof(cVector3) * 32));
    m_curMoveDir = g_vectorZero;
    m_nPoints = 0;
    // A current point of -1 fails the range checks in ReachedCurrentDestination, ComputeMoveDir
    // and GetForwardDir, so none of them reads a point or the body.
    m_curPoint = -1;
    m_movementDone = 1;
    m_pointsCapacity = 32;
    UNGUARD;
}

void cPhysicsObject::ReallocPointsList(int n)
{
    GUARD("cPhysicsObject::ReallocPointsList");
    // Rounds up to a multiple of 32 that is strictly above n, so there is always a spare slot: 33
    // gives 64, and 64 gives 96.
    m_pointsCapacity = (n / 32 + 1) * 32;
    m_points =
        static_cast<cVector3*>(SREALLOC(sizeof(cVector3) * size_t(m_pointsCapacity), m_points));
    UNGUARD;
}

// The object keeps its own copy, so the caller may release its points afterwards. Only the count
// is set here; StartMovement has to reset m_curPoint before this.
void cPhysicsObject::CopyPoints(const cVector3* points, int count)
{
    if (count > m_pointsCapacity)
        ReallocPointsList(count);
    memcpy(m_points, points, sizeof(cVector3) * size_t(count));
    m_nPoints = count;
}

// --- commands ---

void cPhysicsObject::ClearCommands(int clearRun)
{
    m_fForward = m_fBackward = m_fStrafeLeft = m_fStrafeRight = m_fJump = 0.0f;
    if (clearRun)
        m_fRun = 0.0f;
    m_moveDir = g_vectorZero;
}

// Rebuilds the direction flags from the bits of m_moveType: 10 is 2 + 8, so it sets forward and
// strafe left. A pending jump is dropped and m_moveDir becomes zero.
void cPhysicsObject::SetCommand()
{
    ClearCommands(0);
    if (m_moveType & 2)
        m_fForward = 1.0f;
    if (m_moveType & 4)
        m_fBackward = 1.0f;
    if (m_moveType & 8)
        m_fStrafeLeft = 1.0f;
    if (m_moveType & 16)
        m_fStrafeRight = 1.0f;
}

// The common body of the eight direction commands. Forward and backward form one axis and the two
// strafes another; a command is refused while its own axis is in use, but may join one on the
// other axis. The run flag and the direction then come from the latest accepted command.
void cPhysicsObject::DirectionCommand(int bit, float& own, float& opposite, int run,
                                      const cVector3& dir)
{
    GUARD("cPhysicsObject::DirectionCommand");
    const bool along = bit == 2 || bit == 4;
    const float busy = along ? m_fForward + m_fBackward : m_fStrafeLeft + m_fStrafeRight;
    // Since the axis must be cleared first, RunForward during WalkForward changes nothing, not
    // even the pace.
    if (busy != 0.0f)
        return;
    own = 1.0f;
    opposite = 0.0f;
    m_fRun = run ? 1.0f : 0.0f;
    m_moveDir = dir;
    // Marks the command as pending. Until this is 1 again, StopMoving and Idle do nothing, so a
    // soft stop cannot cancel a command that has not yet taken effect.
    m_commandApplied = 0;
    m_moveType |= bit;
    if (m_physManager)
        m_physManager->AddObject2ActivateByPlayer1(this);
    UNGUARD;
}

void cPhysicsObject::WalkForward(const cVector3& d)
{
    DirectionCommand(2, m_fForward, m_fBackward, 0, d);
}
void cPhysicsObject::WalkBackward(const cVector3& d)
{
    DirectionCommand(4, m_fBackward, m_fForward, 0, d);
}
void cPhysicsObject::WalkStrafeLeft(const cVector3& d)
{
    DirectionCommand(8, m_fStrafeLeft, m_fStrafeRight, 0, d);
}
void cPhysicsObject::WalkStrafeRight(const cVector3& d)
{
    DirectionCommand(16, m_fStrafeRight, m_fStrafeLeft, 0, d);
}
void cPhysicsObject::RunForward(const cVector3& d)
{
    DirectionCommand(2, m_fForward, m_fBackward, 1, d);
}
void cPhysicsObject::RunBackward(const cVector3& d)
{
    DirectionCommand(4, m_fBackward, m_fForward, 1, d);
}
void cPhysicsObject::RunStrafeLeft(const cVector3& d)
{
    DirectionCommand(8, m_fStrafeLeft, m_fStrafeRight, 1, d);
}
void cPhysicsObject::RunStrafeRight(const cVector3& d)
{
    DirectionCommand(16, m_fStrafeRight, m_fStrafeLeft, 1, d);
}

// A second jump is ignored until ClearCommands or ForceStop has reset the flag. The direction
// flags stay, but m_moveDir is replaced by the jump's direction.
void cPhysicsObject::Jump(const cVector3& dir)
{
    if (m_fJump != 0.0f)
        return;
    m_fJump = 1.0f;
    m_moveDir = dir;
    m_commandApplied = 0;
    if (m_physManager)
        m_physManager->AddObject2ActivateByPlayer1(this);
}

// m_fCrouch is a factor, not a flag: exactly 1 when standing, CrouchCoef when crouched. The
// coefficient is copied here, so changing it later does not affect a body already crouched.
void cPhysicsObject::Crouch()
{
    if (m_fCrouch != 1.0f)
        return;
    m_commandApplied = 0;
    m_fCrouch = CrouchCoef;
    if (m_physManager)
        m_physManager->AddObject2ActivateByPlayer1(this);
}

void cPhysicsObject::StandUp()
{
    // SetCrouchCoef accepts only values below 1, so a factor below 1 means crouched.
    if (!(m_fCrouch < 1.0f))
        return;
    m_fCrouch = 1.0f;
    m_commandApplied = 0;
    if (m_physManager)
        m_physManager->AddObject2ActivateByPlayer1(this);
}

namespace
{
// Takes the body off its manager's list of bodies the player wakes. That list is nearly always
// empty, and every AI stops its body at each schedule change: an empty list is seen here without
// the two calls through the manager and the list.
void LeaveActivateByPlayerList(cPhysManager* manager, cPhysicsObject* object)
{
    if (!manager)
        return;
    const cPhysList* list = manager->m_objectsToActivateByPlayer;
    // Only a list known to be empty takes the shortcut; if the list or its m_impl is null, the
    // manager still gets the call.
    if (list && list->m_impl && list->m_impl->m_count == 0)
        return;
    manager->RemoveObjectFromObject2ActivateByPlayerList1(object);
}
} // namespace

// The soft stop: it is ignored while a command is pending or a path is being walked. ForceStop is
// the one that breaks off a path.
void cPhysicsObject::StopMoving()
{
    if (m_commandApplied != 1 || m_nPoints != 0)
        return;
    ClearCommands(1);
    m_nPoints = 0;
    m_movementDone = 1;
    LeaveActivateByPlayerList(m_physManager, this);
}

// Under the same conditions as StopMoving, this zeroes the four directional speeds, whereas
// StopMoving clears the command flags. Ending a movement fully takes both.
void cPhysicsObject::Idle()
{
    if (m_commandApplied != 1 || m_nPoints != 0)
        return;
    m_fForwardSpd = m_fBackwardSpd = m_fStrafeLeftSpd = m_fStrafeRightSpd = 0.0f;
    m_movementDone = 1;
    LeaveActivateByPlayerList(m_physManager, this);
}

// Clears the commands and drops the path whatever the state. If a command is still pending, Idle
// is not called and the four directional speeds keep their values.
void cPhysicsObject::ForceStop()
{
    m_fForward = m_fBackward = m_fStrafeLeft = m_fStrafeRight = m_fRun = m_fJump = 0.0f;
    m_moveDir = g_vectorZero;
    // Must come before the call to Idle, which returns at once while the path still has points.
    m_nPoints = 0;
    m_movementDone = 1;
    // Idle takes the body off the list itself when the command was applied: once is enough, and
    // every AI force-stops at each schedule change.
    if (m_commandApplied == 1)
        Idle();
    else
        LeaveActivateByPlayerList(m_physManager, this);
}

int cPhysicsObject::GetMoveType()
{
    return m_moveType;
}

void cPhysicsObject::SetMoveType(int type)
{
    switch (type)
    {
    case 2:
    case 4:
    case 8:
    case 16:
    // The combined values pair one direction along with one strafe: 10 is 2 + 8, 18 is 2 + 16, 12
    // is 4 + 8 and 20 is 4 + 16. Opposed pairs such as 6 (2 + 4) fall to the default and become 0.
    case 10:
    case 18:
    case 12:
    case 20:
        m_moveType = type;
        break;
    default:
        m_moveType = 0;
        break;
    }
    // The flags must be rebuilt first, because ComputeMoveDir weighs the directions by them.
    SetCommand();
    ComputeMoveDir();
}

// --- paths ---

void cPhysicsObject::StartMovement()
{
    StopMoving();
    Idle();
    m_curPoint = 0;
    m_curMoveDir = g_vectorZero;
    m_movementDone = 0;
    m_nPoints = 0;
    m_commandApplied = 1;
}

// The common body of the eight path commands; an empty or null path leaves the current movement
// untouched. The order matters: StartMovement zeroes the count that CopyPoints then sets, and the
// command sets the flags that ComputeMoveDir needs. The command itself receives a zero direction,
// and UpdateMovement later copies the computed one into m_moveDir. The member pointer dispatches
// virtually, so an override of the walk or run command is used.
void cPhysicsObject::PointCommand(int bit, void (cPhysicsObject::*command)(const cVector3&),
                                  const cVector3* points, int count)
{
    GUARD("cPhysicsObject::PointCommand");
    if (count <= 0 || !points)
        return;
    m_moveType = bit;
    StartMovement();
    CopyPoints(points, count);
    (this->*command)(m_curMoveDir);
    ComputeMoveDir();
    UNGUARD;
}

void cPhysicsObject::WalkForward2(const cVector3* p, int n)
{
    PointCommand(2, &cPhysicsObject::WalkForward, p, n);
}
void cPhysicsObject::RunForward2(const cVector3* p, int n)
{
    PointCommand(2, &cPhysicsObject::RunForward, p, n);
}
void cPhysicsObject::WalkBackward2(const cVector3* p, int n)
{
    PointCommand(4, &cPhysicsObject::WalkBackward, p, n);
}
void cPhysicsObject::RunBackward2(const cVector3* p, int n)
{
    PointCommand(4, &cPhysicsObject::RunBackward, p, n);
}
void cPhysicsObject::WalkStrafeLeft2(const cVector3* p, int n)
{
    PointCommand(8, &cPhysicsObject::WalkStrafeLeft, p, n);
}
void cPhysicsObject::RunStrafeLeft2(const cVector3* p, int n)
{
    PointCommand(8, &cPhysicsObject::RunStrafeLeft, p, n);
}
void cPhysicsObject::WalkStrafeRight2(const cVector3* p, int n)
{
    PointCommand(16, &cPhysicsObject::WalkStrafeRight, p, n);
}
void cPhysicsObject::RunStrafeRight2(const cVector3* p, int n)
{
    PointCommand(16, &cPhysicsObject::RunStrafeRight, p, n);
}

// Measures in the ground plane only, so a point above or below the body counts as reached. The
// limit 0.09 is 0.3 squared, which avoids a square root: offsets of 0.2 and 0.2 give 0.08,
// reached.
int cPhysicsObject::ReachedCurrentDestination()
{
    if (m_curPoint < 0 || m_curPoint >= m_nPoints)
        return 0;
    const cVector3& p = m_points[m_curPoint];
    const cVector3& pos = m_body->m_pos;
    const float dx = p.x - pos.x, dz = p.z - pos.z;
    return dx * dx + dz * dz < 0.09f;
}

// Does not check that another point exists: UpdateMovement checks before calling, ComputeMoveDir
// after.
void cPhysicsObject::SetNextDestination()
{
    ++m_curPoint;
    ComputeMoveDir();
    m_moveDir = m_curMoveDir;
}

// Works out a unit heading for the current point from the move type. It is the way the body is
// turned rather than the way it travels: for a backward move it points away from the target, and
// for a strafe it is at right angles to it.
void cPhysicsObject::ComputeMoveDir()
{
    m_curMoveDir = g_vectorZero;
    // The current point must be one of the path's; without a path there is no direction.
    if (m_curPoint < 0 || m_curPoint >= m_nPoints)
        return;
    // A path may begin where the body already stands. That first point is skipped, or the movement
    // ended if it is the only one. SetNextDestination calls back into this method, but with the
    // index then at 1 this branch is not entered again.
    if (m_curPoint == 0 && m_movementDone == 0 && ReachedCurrentDestination())
    {
        if (m_nPoints <= 1)
        {
            ForceStop();
            return;
        }
        SetNextDestination();
        if (m_curPoint >= m_nPoints)
            return;
    }
    cVector3 d = VectorSubtract(m_points[m_curPoint], m_body->m_pos);
    // Height is removed before normalizing, so the result has full length in the ground plane even
    // when the point lies on a slope.
    d.y = 0.0f;
    d.Normalize();
    m_curMoveDir = d;
    cVector3 f = g_vectorZero, s = g_vectorZero;
    if (m_moveType & 2)
        f = d;
    else if (m_moveType & 4)
        f = VectorNegate(d);
    const cVector3 across = CrossProduct(g_axisY, d);
    if (m_moveType & 8)
        s = across;
    else if (m_moveType & 16)
        s = VectorNegate(across);
    // With flags of 0 or 1 these sums pick the speed of each axis. At the default 3 and 1.5,
    // forward plus strafe turns the heading about 27 degrees from the line to the point, since 1.5
    // / 3 is the tangent.
    const float w = ForwardSpeed * m_fForward + BackwardSpeed * m_fBackward;
    const float r = (m_fStrafeLeft + m_fStrafeRight) * StrafeSpeed;
    m_curMoveDir = VectorAdd(VectorScale(f, w), VectorScale(s, r));
    m_curMoveDir.Normalize();
}

// The per-update step along a path; without one it leaves m_moveDir as the command set it. The
// direction is recomputed each time, so a body pushed off its line still heads for the point.
void cPhysicsObject::UpdateMovement()
{
    GUARD("cPhysicsObject::UpdateMovement");
    if (m_nPoints == 0)
        return;
    if (ReachedCurrentDestination())
    {
        if (m_curPoint < m_nPoints - 1)
            SetNextDestination();
        else
        {
            m_movementDone = 1;
            // The count must be zero before the two calls below, since both refuse to act while a
            // path remains.
            m_nPoints = 0;
            StopMoving();
            Idle();
        }
        return;
    }
    ComputeMoveDir();
    m_moveDir = m_curMoveDir;
    UNGUARD;
}

// The flat direction to the current point whatever the move type, unlike m_curMoveDir, which is
// turned for backward and strafing moves. Zero without a path.
cVector3 cPhysicsObject::GetForwardDir()
{
    if (m_curPoint < 0 || m_curPoint >= m_nPoints)
        return g_vectorZero;
    cVector3 d = VectorSubtract(m_points[m_curPoint], m_body->m_pos);
    d.y = 0.0f;
    d.Normalize();
    return d;
}

// The heading in degrees, measured from +z towards +x. As m_curMoveDir is a flat unit vector, its
// z is the cosine of the angle; a zero vector gives 90.
float cPhysicsObject::GetOrientation()
{
    float z = m_curMoveDir.z;
    cPhysObj::Truncate4(z, 5);
    // fmaxf(-1, fminf(1, z)) without the library calls: a NaN gives 1 as fminf's does, and a
    // signed zero keeps its sign.
    float c = z < 1.0f ? z : 1.0f;
    c = c > -1.0f ? c : -1.0f;
    // A body walking a straight stretch cuts the same cosine frame after frame, and its AI asks
    // more than once a frame: the last angle is kept with its cosine, compared bit for bit.
    if (!SameFloat(c, m_headingCos))
    {
        m_headingCos = c;
        m_headingAngle = acosf(c);
    }
    const float a = m_headingAngle;
    cPhysObj::Truncate4(m_curMoveDir.x, 5);
    // The arc cosine covers only 0 to pi, so the sign of x picks the half-circle: x = -1 with z =
    // 0 gives 90 degrees, mirrored to 360 - 90 = 270.
    const float heading = m_curMoveDir.x < 0.0f ? 6.2831855f - a : a;
    return heading * 57.29578f;
}

// --- the free functions of characters and AI ---

namespace
{
// The null check shared by the free functions; the name of the refused command goes to the log.
bool Linked(cPhysicsObject* object, const char* command)
{
    if (object)
        return true;
    LogPrintf(LOG_PHYS, "%s: no physics object\n", command);
    return false;
}
} // namespace

// The three macros generate the free functions, one for each argument list. #name turns the
// function's own name into the text Linked logs.
#define ZR_USER_COMMAND(name, call)                                                                \
    void name(cPhysicsObject* object)                                                              \
    {                                                                                              \
        if (Linked(object, #name))                                                                 \
            object->call();                                                                        \
    }
// A null direction is passed on as the zero vector, so the methods can take a reference.
#define ZR_USER_DIRECTION(name, call)                                                              \
    void name(cPhysicsObject* object, const cVector3* dir)                                         \
    {                                                                                              \
        if (Linked(object, #name))                                                                 \
            object->call(dir ? *dir : g_vectorZero);                                               \
    }
// Null points or a count of zero or less need no check here, because PointCommand ignores them.
#define ZR_USER_PATH(name, call)                                                                   \
    void name(cPhysicsObject* object, const cVector3* points, int count)                           \
    {                                                                                              \
        if (Linked(object, #name))                                                                 \
            object->call(points, count);                                                           \
    }

// The calls go through the object's virtual methods, so overrides apply. The path functions map to
// the methods ending in 2, which take points instead of a direction.
ZR_USER_COMMAND(USER_STOP, StopMoving)
ZR_USER_COMMAND(USER_FORCE_STOP, ForceStop)
ZR_USER_COMMAND(USER_CROUCH, Crouch)
ZR_USER_COMMAND(USER_STAND_UP, StandUp)
ZR_USER_COMMAND(USER_IDLE, Idle)
ZR_USER_DIRECTION(USER_WALK_FORWARD, WalkForward)
ZR_USER_DIRECTION(USER_WALK_BACKWARD, WalkBackward)
ZR_USER_DIRECTION(USER_WALK_STRAFE_LEFT, WalkStrafeLeft)
ZR_USER_DIRECTION(USER_WALK_STRAFE_RIGHT, WalkStrafeRight)
ZR_USER_DIRECTION(USER_RUN_FORWARD, RunForward)
ZR_USER_DIRECTION(USER_RUN_BACKWARD, RunBackward)
ZR_USER_DIRECTION(USER_RUN_STRAFE_LEFT, RunStrafeLeft)
ZR_USER_DIRECTION(USER_RUN_STRAFE_RIGHT, RunStrafeRight)
ZR_USER_DIRECTION(USER_JUMP, Jump)
ZR_USER_PATH(USER_WALK_FORWARD_TO, WalkForward2)
ZR_USER_PATH(USER_RUN_FORWARD_TO, RunForward2)
ZR_USER_PATH(USER_WALK_BACKWARD_TO, WalkBackward2)
ZR_USER_PATH(USER_RUN_BACKWARD_TO, RunBackward2)
ZR_USER_PATH(USER_WALK_STRAFE_LEFT_TO, WalkStrafeLeft2)
ZR_USER_PATH(USER_RUN_STRAFE_LEFT_TO, RunStrafeLeft2)
ZR_USER_PATH(USER_WALK_STRAFE_RIGHT_TO, WalkStrafeRight2)
ZR_USER_PATH(USER_RUN_STRAFE_RIGHT_TO, RunStrafeRight2)

#undef ZR_USER_COMMAND
#undef ZR_USER_DIRECTION
#undef ZR_USER_PATH
