// The AI's locomotion: paths of the level's grid handed to the body as point lists, stretch by
// stretch; the destination that RunAI follows every frame with its stuck detector; stepping
// aside when bumped, the short dodge and the free-direction probes; the movement overrides with
// their animation companions.
//
// The AI never steers its body frame by frame: it gives whole point lists and asks for the next
// stretch only when the body has walked the last one.
#include "foundation/debug/Guard.h"
#include "objects/ai/ObjBaseAI.h"
#include "objects/ai/ObjHintNode.h"
#include "physics/PhysObj.h"
#include "physics/PhysicsObject.h"
#include "platform/Crt.h"
#include "world/LoadedLevel.h"
#include "world/bsp/BspTree.h"

#include <cmath>
#include <cstdlib>

namespace
{
constexpr float kAiDegToRad = 0.017453292f;
constexpr int kProbeMask = 0x605;
constexpr int kGroundMask = 0x43D;
constexpr float kGroundDepth = 4.6f;

// The horizontal direction of a yaw in degrees.
cVector3 YawDirection(float yaw)
{
    const float r = yaw * kAiDegToRad;
    return cVector3(sinf(r), 0.0f, cosf(r));
}

float AiHorizontalDistance(const cVector3& a, const cVector3& b)
{
    const float dx = a.x - b.x, dz = a.z - b.z;
    return sqrtf(dx * dx + dz * dz);
}

// 1 when a ray from the point along the direction hits nothing over the length.
int AiRayClear(const cVector3& from, const cVector3& dir, float length)
{
    if (!g_world)
        return 0;
    tRayHit hit;
    return g_world->RayHit(from, dir, length, &hit, kProbeMask) ? 0 : 1;
}

int BodyStopped(cObjEntity* entity)
{
    return entity->m_physModel && entity->m_physModel->m_movementDone;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Paths.

void cObjBaseAI::CopyToPathNodeBuf()
{
    GUARD("cObjBaseAI::CopyToPathNodeBuf");
    m_nPathNodeBufCount = 0;
    cPathGrid* grid = GetWorldPathGrid();
    const int count = m_pathRequest.m_pathCount;
    if (!grid || !m_pathRequest.m_path || count < 1)
        return;
    ResizeNodeBuf(count);
    for (int i = 0; i < count; ++i)
    {
        const int node = m_pathRequest.m_path[i];
        if (node < 0 || node >= grid->GetNodeCount())
            return;
        m_pathNodeBuf[i] = grid->GetNode(node).m_pos;
    }
    m_nPathNodeBufCount = count;
    UNGUARD;
}

namespace
{
// The buffer's points to the body, walking or running.
void HandPointsToBody(cObjBaseAI* ai, int run)
{
    if (ai->m_nPathNodeBufCount < 1 || !ai->m_physModel)
        return;
    if (run)
    {
        ai->SetWalkMode(WALK_MODE_RUN);
        USER_RUN_FORWARD_TO(ai->m_physModel, ai->m_pathNodeBuf, ai->m_nPathNodeBufCount);
    }
    else
    {
        ai->SetWalkMode(WALK_MODE_WALK);
        USER_WALK_FORWARD_TO(ai->m_physModel, ai->m_pathNodeBuf, ai->m_nPathNodeBufCount);
    }
}

void YawFromBody(cObjBaseAI* ai)
{
    if (ai->m_physModel)
        ai->m_angle.y = ai->m_physModel->GetOrientation();
}
} // namespace

int cObjBaseAI::FindPath(const cVector3& goal, cObjEntity* entity, int run, int flags)
{
    GUARD("cObjBaseAI::FindPath");
    if (!GetFirstPathNode(goal, entity, flags))
        return 0;
    m_fClosestDist = 9999999.0f;
    CopyToPathNodeBuf();
    // Turned to where the new stretch begins; the body's own turn follows at once. With a body
    // that turn is the body's heading, which replaces the yaw before anything reads it (facing
    // writes the yaw alone, and handing the points over reads none of it).
    if (m_nPathNodeBufCount > 0 && !m_physModel)
        FaceAt(m_pathNodeBuf[0]);
    HandPointsToBody(this, run);
    YawFromBody(this);
    Forward();
    return 1;
    UNGUARD;
}

int cObjBaseAI::IsWay(const cVector3& goal, cObjEntity* entity, int unused, int flags)
{
    GUARD("cObjBaseAI::IsWay");
    (void)unused;
    return GetFirstPathNode(goal, entity, flags) ? 1 : 0;
    UNGUARD;
}

int cObjBaseAI::WalkPath(cObjEntity* entity, int run, int flags)
{
    GUARD("cObjBaseAI::WalkPath");
    if (m_physModel && m_physModel->m_movementDone)
    {
        if (!GetNextPathNode(entity, flags))
            return 0;
        CopyToPathNodeBuf();
        HandPointsToBody(this, run);
    }
    YawFromBody(this);
    Forward();
    return 1;
    UNGUARD;
}

int cObjBaseAI::GetWalkMode(float mode, float runDistance)
{
    GUARD("cObjBaseAI::GetWalkMode");
    if (m_aiTarget && m_aiTarget->IsEntityKindOf("info_hintnode"))
        return static_cast<cObjHintNode*>(m_aiTarget)->m_nRun ? 1 : 0;
    if (mode == 2.0f || mode == 4.0f)
        return 1;
    if (mode == 1.0f || mode == 3.0f)
        return 0;
    return VectorSubtract(m_pos, m_vTargetPos).Length() >= runDistance ? 1 : 0;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The destination.

void cObjBaseAI::SetCurrentDestination(cObjEntity* entity, float radius)
{
    GUARD("cObjBaseAI::SetCurrentDestination");
    // Held before the old one goes, so that setting the same entity again cannot free it.
    if (entity && entity != &m_pointTarget)
        entity->AddRef();
    ClearCurrentDestination();
    if (!entity)
        return;
    m_fDestinationRadius = radius;
    m_bDestinationActive = 1;
    m_bDestinationNewPath = 1;
    m_pDestination = entity;
    m_nConditions |= COND_DESTINATION_SET;
    ++entity->m_nTargetedCount;
    UNGUARD;
}

void cObjBaseAI::ClearCurrentDestination()
{
    GUARD("cObjBaseAI::ClearCurrentDestination");
    cObjEntity* e = m_pDestination;
    m_pDestination = nullptr;
    m_bDestinationActive = 0;
    if (!e)
        return;
    --e->m_nTargetedCount;
    if (e != &m_pointTarget)
        e->InternalRelease();
    UNGUARD;
}

int cObjBaseAI::IsDestinationValid()
{
    GUARD("cObjBaseAI::IsDestinationValid");
    if (m_pDestination && (m_pDestination == &m_pointTarget || m_pDestination->m_id >= 0))
        return 1;
    if (m_bDestinationActive)
        m_nConditions |= COND_DESTINATION_LOST;
    ClearCurrentDestination();
    return 0;
    UNGUARD;
}

cObjBaseAI::tDestinationStep cObjBaseAI::StepToDestination(int run)
{
    // The distance and the goal are read where they are used: nothing before moves either
    // entity, and most frames of a walk use neither.
    cObjEntity* dest = m_pDestination;
    auto close = [&] { return AiHorizontalDistance(m_pos, dest->m_pos) < m_fDestinationRadius; };
    cVector3 goal;
    if (m_bDestinationNewPath)
    {
        InitStuckDetector();
        const int started = FindPath(dest->GetGunPos(goal), dest, run, 0);
        m_bDestinationNewPath = 0;
        return started ? DEST_STARTED : DEST_FAILED;
    }
    if (BodyStopped(this))
    {
        if (close() && SeeEntity(dest))
            return DEST_ARRIVED;
        return WalkPath(dest, run, 0) ? DEST_STARTED : DEST_FAILED;
    }
    const int stuck = GotStuck();
    if (!IsMakingWay() && !stuck)
        return DEST_ON_THE_WAY;
    if (close() && SeeEntity(dest))
        return DEST_ARRIVED;
    if (stuck >= 2)
        return DEST_FAILED;
    dest->GetGunPos(goal);
    // Around the collider: its nodes count as blocked for this one search.
    cPathGrid* grid = GetWorldPathGrid();
    cObjEntity* collider = m_pCollider;
    const bool blocked = collider && grid && !collider->m_bNoNodeBlock;
    if (blocked)
        collider->BlockNodes(grid, 1);
    const int started = FindPath(goal, dest, run, PATHREQ_NO_SMOOTH);
    if (blocked)
        collider->BlockNodes(grid, 0);
    return started ? DEST_STARTED : DEST_FAILED;
}

int cObjBaseAI::GoToDestination(int run)
{
    GUARD("cObjBaseAI::GoToDestination");
    if (!m_bDestinationActive)
        return -4;
    tDestinationStep outcome = DEST_FAILED;
    if (IsDestinationValid())
        outcome = StepToDestination(run);
    switch (outcome)
    {
    case DEST_ARRIVED:
        Stop(1);
        ClearCurrentDestination();
        return -1;
    case DEST_FAILED:
        Stop(1);
        m_nConditions |= COND_DESTINATION_FAILED;
        ClearCurrentDestination();
        return -3;
    case DEST_STARTED:
        YawFromBody(this);
        return 1;
    case DEST_ON_THE_WAY:
    default:
        YawFromBody(this);
        return 2;
    }
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The stuck detector: a window of about 0.43 s after each wall contact.
//
// The window and the pace are kept in time, not in frames: a fixed distance a frame judged a
// body at 100 frames a second that walks (3 units a second, 0.03 a frame) or slides along a crate
// as stuck at every contact, and a walk that starts against a wall as stuck before its body had
// taken its second physics step. The numbers are those of a frame of a 30th of a second: a window
// of 13 such frames, judged from its third, stuck below 0.03 units a frame (0.9 a second).

namespace
{
constexpr float kStuckFrame = 1.0f / 30.0f;
constexpr float kStuckWindow = 12.0f * kStuckFrame; // time after the window's first sample
constexpr float kStuckJudgedFrom = 2.0f * kStuckFrame;
constexpr float kStuckPace = 0.03f / kStuckFrame; // units a second

// The frame's time as the detector counts it: a frame with no usable time counts as one
// reference frame.
float StuckFrameTime(float frameTime)
{
    return std::isfinite(frameTime) && frameTime > 0.0f ? frameTime : kStuckFrame;
}
} // namespace

void cObjBaseAI::ResetStuckDetector()
{
    m_bStuckActive = 0;
    m_nStuckSamples = 0;
    m_fStuckTravelled = 0.0f;
    m_fStuckTime = 0.0f;
    m_vStuckDisplacement.Set(0.0f, 0.0f, 0.0f);
    m_vStuckLastPos = m_pos;
}

void cObjBaseAI::InitStuckDetector()
{
    ResetStuckDetector();
    m_nStuckCount = 0;
}

void cObjBaseAI::UpdateStuckDetector()
{
    GUARD("cObjBaseAI::UpdateStuckDetector");
    // The destination step that follows reads the destination's record first; it is asked for
    // now, so that its miss overlaps the body's instead of following it.
    if (m_pDestination)
        __builtin_prefetch(m_pDestination);
    if (!m_physModel || m_physModel->m_movementDone)
        return;
    // The contact flag is read only when it can open a window: the body's record is far.
    cPhysObj* body = m_physModel->m_body;
    if (!m_bStuckActive && body && body->m_bumped)
    {
        // Lowered only when a window opens: a contact during a window opens the next one.
        body->m_bumped = 0;
        ResetStuckDetector();
        m_bStuckActive = 1;
    }
    if (!m_bStuckActive)
        return;
    // The first sample is where the window opened: it spans no time and adds no distance.
    if (m_nStuckSamples > 0)
        m_fStuckTime += StuckFrameTime(m_fFrameTime);
    ++m_nStuckSamples;
    const float dx = m_pos.x - m_vStuckLastPos.x, dz = m_pos.z - m_vStuckLastPos.z;
    m_fStuckTravelled += sqrtf(dx * dx + dz * dz);
    m_vStuckDisplacement.x += dx;
    m_vStuckDisplacement.z += dz;
    m_vStuckLastPos = m_pos;
    if (m_fStuckTime > kStuckWindow - 0.5f * kStuckFrame)
        ResetStuckDetector();
    UNGUARD;
}

int cObjBaseAI::GotStuck()
{
    if (!m_bStuckActive || m_nStuckSamples <= 2 || m_fStuckTime < kStuckJudgedFrom * 0.999f)
        return 0;
    const float least = kStuckPace * m_fStuckTime;
    const float net = m_vStuckDisplacement.x * m_vStuckDisplacement.x +
                      m_vStuckDisplacement.z * m_vStuckDisplacement.z;
    if (m_fStuckTravelled >= least && net >= least * least)
        return 0;
    // One report a window: the window closes with it, so a second ask in the same frame (the
    // walk task asks after the AI frame did) finds nothing new, and the new path that answers the
    // report is judged on its own contacts.
    ResetStuckDetector();
    return ++m_nStuckCount;
}

// ---------------------------------------------------------------------------------------------
// The collider.

void cObjBaseAI::SetCollider(cObjEntity* entity)
{
    GUARD("cObjBaseAI::SetCollider");
    const bool take = entity && !entity->m_bDead;
    if (take && entity != &m_pointTarget)
        entity->AddRef();
    ClearCollider();
    if (take)
        m_pCollider = entity;
    UNGUARD;
}

void cObjBaseAI::ClearCollider()
{
    GUARD("cObjBaseAI::ClearCollider");
    cObjEntity* e = m_pCollider;
    m_pCollider = nullptr;
    if (e && e != &m_pointTarget)
        e->InternalRelease();
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Probes, stepping aside and the dodge.

int cObjBaseAI::IsMovePointValid(const cVector3& point)
{
    GUARD("cObjBaseAI::IsMovePointValid");
    if (!g_world)
        return 0;
    tRayHit hit;
    return g_world->RayHit(point, cVector3(0.0f, -1.0f, 0.0f), kGroundDepth, &hit, kGroundMask) ? 1
                                                                                                : 0;
    UNGUARD;
}

namespace
{
// The probe of one direction: the out point 1.5 along it, free when the ray is clear and there
// is ground under the out point and the middle.
int ProbeDirection(cObjBaseAI* ai, float yaw, cVector3& point)
{
    const cVector3 d = YawDirection(yaw);
    cVector3 gun;
    ai->GetGunPos(gun);
    point = VectorAdd(gun, VectorScale(d, 1.5f));
    const cVector3 middle = VectorAdd(gun, VectorScale(d, 0.75f));
    return AiRayClear(gun, d, 1.5f) && ai->IsMovePointValid(point) && ai->IsMovePointValid(middle)
               ? 1
               : 0;
}
} // namespace

int cObjBaseAI::CanWalkForward(cVector3& point)
{
    return ProbeDirection(this, m_angle.y, point);
}
int cObjBaseAI::CanWalkBackward(cVector3& point)
{
    return ProbeDirection(this, m_angle.y - 180.0f, point);
}
int cObjBaseAI::CanStrafeLeft(cVector3& point)
{
    return ProbeDirection(this, m_angle.y - 90.0f, point);
}
int cObjBaseAI::CanStrafeRight(cVector3& point)
{
    return ProbeDirection(this, m_angle.y + 90.0f, point);
}

int cObjBaseAI::MakeWay(int keepFacing)
{
    GUARD("cObjBaseAI::MakeWay");
    if (m_bSteppingAside)
    {
        if (!BodyStopped(this) && m_fStepAsideTime <= 1.0f)
        {
            m_fStepAsideTime += m_fFrameTime;
            return 1;
        }
        m_bSteppingAside = 0;
        m_bMakingWay = 0;
        Stop(1);
        if (!m_bWasStanding)
            FindPath(m_vPathGoal, m_aiTarget, m_nBumpWalkMode == WALK_MODE_RUN ? 1 : 0, 0);
        return 0;
    }
    m_fStepAsideTime = 0.0f;
    cVector3 gun;
    GetGunPos(gun);
    int inFront = 0;
    if (!keepFacing)
        FaceAt(m_vColliderPos);
    else
    {
        const cVector3 at(m_vColliderPos.x, gun.y, m_vColliderPos.z);
        inFront = IsInFront(at, YawDirection(m_angle.y));
    }
    const float yaws[3] = {m_angle.y + 90.0f, m_angle.y - 90.0f, m_angle.y - 180.0f};
    for (int side = 0; side < 3; ++side)
    {
        const cVector3 d = YawDirection(yaws[side]);
        const cVector3 candidate = VectorAdd(gun, d);
        if (!AiRayClear(gun, d, 2.0f) || !IsMovePointValid(candidate))
            continue;
        m_vStepPoint = candidate;
        if (m_physModel)
            USER_WALK_FORWARD_TO(m_physModel, &m_vStepPoint, 1);
        m_bSteppingAside = 1;
        SetWalkMode(WALK_MODE_WALK);
        if (side == 0)
            keepFacing && !inFront ? StrafeLeft() : StrafeRight();
        else if (side == 1)
            keepFacing&& inFront ? StrafeRight() : StrafeLeft();
        else
            keepFacing && !inFront ? Forward() : Backward();
        return 1;
    }
    m_bSteppingAside = 0;
    m_bMakingWay = 0;
    return 0;
    UNGUARD;
}

int cObjBaseAI::ChooseStrafeSide(cVector3& point)
{
    GUARD("cObjBaseAI::ChooseStrafeSide");
    cVector3 gun;
    GetGunPos(gun);
    const cVector3 leftDir = YawDirection(m_angle.y - 90.0f);
    const cVector3 rightDir = YawDirection(m_angle.y + 90.0f);
    const cVector3 left = VectorAdd(gun, VectorScale(leftDir, 1.5f));
    const cVector3 right = VectorAdd(gun, VectorScale(rightDir, 1.5f));
    const int leftFree = AiRayClear(gun, leftDir, 1.5f) && IsMovePointValid(left);
    const int rightFree = AiRayClear(gun, rightDir, 1.5f) && IsMovePointValid(right);
    int goRight;
    if (leftFree && rightFree)
        goRight = rand() % 2;
    else if (leftFree || rightFree)
        goRight = rightFree;
    else
        return -1;
    point = goRight ? right : left;
    return goRight;
    UNGUARD;
}

void cObjBaseAI::Strafe()
{
    GUARD("cObjBaseAI::Strafe");
    if (m_nWalkFlags != 0 || m_bCrouch)
        return;
    cVector3 point;
    const int goRight = ChooseStrafeSide(point);
    if (goRight < 0)
        return;
    SetWalkMode(WALK_MODE_RUN);
    if (goRight)
        StrafeRight();
    else
        StrafeLeft();
    m_vStrafePoint = point;
    m_bDodging = 1;
    if (m_physModel)
        USER_RUN_FORWARD_TO(m_physModel, &m_vStrafePoint, 1);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Movement overrides.

void cObjBaseAI::Stop(int force)
{
    GUARD("cObjBaseAI::Stop");
    cObjCharacter::Stop(force);
    m_angle.x = 0.0f;
    m_angle.z = 0.0f;
    UNGUARD;
}

void cObjBaseAI::Forward1(const cVector3* points, int count)
{
    cObjCharacter::Forward1(points, count);
}
void cObjBaseAI::Forward()
{
    cObjCharacter::Forward();
}
void cObjBaseAI::Backward1(const cVector3* points, int count)
{
    cObjCharacter::Backward1(points, count);
}
void cObjBaseAI::Backward()
{
    cObjCharacter::Backward();
}
void cObjBaseAI::StrafeLeft1(const cVector3* points, int count)
{
    cObjCharacter::StrafeLeft1(points, count);
}
void cObjBaseAI::StrafeLeft()
{
    cObjCharacter::StrafeLeft();
}
void cObjBaseAI::StrafeRight1(const cVector3* points, int count)
{
    cObjCharacter::StrafeRight1(points, count);
}
void cObjBaseAI::StrafeRight()
{
    cObjCharacter::StrafeRight();
}
int cObjBaseAI::Crouch(int crouch)
{
    return cObjCharacter::Crouch(crouch);
}

// The animation companions: walk flags and the move, for the bots' own steering.
namespace
{
// The run move of the forward and backward companions: a strafe bit picks the strafing run.
int AiRunMove(int flags, int plain)
{
    if (flags & WALK_STRAFE_LEFT)
        return 8;
    if (flags & WALK_STRAFE_RIGHT)
        return 9;
    return plain;
}

void AiPlayCompanionMove(cObjBaseAI* ai, int walkMove, int runMove)
{
    if (ai->m_bCrouch)
        return;
    if (ai->m_nWalkMode == WALK_MODE_WALK)
        ai->SetMove(walkMove);
    else if (ai->m_nWalkMode == WALK_MODE_RUN)
        ai->SetMove(runMove);
}
} // namespace

void cObjBaseAI::SetForwardAnimation()
{
    GUARD("cObjBaseAI::SetForwardAnimation");
    if (m_bWeep)
        return;
    m_nWalkFlags = (m_nWalkFlags | WALK_FORWARD) & ~WALK_BACKWARD;
    cMatrix3 frame;
    AdjustPlayerAngle(frame);
    AiPlayCompanionMove(this, 2, AiRunMove(m_nWalkFlags, 4));
    UNGUARD;
}

void cObjBaseAI::SetBackwardAnimation()
{
    GUARD("cObjBaseAI::SetBackwardAnimation");
    if (m_bWeep)
        return;
    m_nWalkFlags = (m_nWalkFlags | WALK_BACKWARD) & ~WALK_FORWARD;
    cMatrix3 frame;
    AdjustPlayerAngle(frame);
    AiPlayCompanionMove(this, 3, AiRunMove(m_nWalkFlags, 5));
    UNGUARD;
}

void cObjBaseAI::SetStrafeLeftAnimation()
{
    GUARD("cObjBaseAI::SetStrafeLeftAnimation");
    if (m_bWeep)
        return;
    m_nWalkFlags = (m_nWalkFlags | WALK_STRAFE_LEFT) & ~WALK_STRAFE_RIGHT;
    AiPlayCompanionMove(this, 6, 8);
    UNGUARD;
}

void cObjBaseAI::SetStrafeRightAnimation()
{
    GUARD("cObjBaseAI::SetStrafeRightAnimation");
    if (m_bWeep)
        return;
    m_nWalkFlags = (m_nWalkFlags | WALK_STRAFE_RIGHT) & ~WALK_STRAFE_LEFT;
    cMatrix3 frame;
    AdjustPlayerAngle(frame);
    AiPlayCompanionMove(this, 7, 9);
    UNGUARD;
}
