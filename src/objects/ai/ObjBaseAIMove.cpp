// The AI's locomotion, in its smallest working form: the body's moves, straight-line walking
// and following by point lists, and the hooks of destinations, dodging and stuck detection. The
// path-grid walking, make-way, dodges and the stuck detector come with the locomotion work and
// replace these bodies.
#include "foundation/debug/Guard.h"
#include "objects/ai/ObjBaseAI.h"
#include "physics/PhysicsObject.h"
#include "platform/Crt.h"

#include <cmath>
#include <cstdlib>

namespace
{
float HorizontalDistance(const cVector3& a, const cVector3& b)
{
    const float dx = a.x - b.x, dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}
} // namespace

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

void cObjBaseAI::Strafe() {}
void cObjBaseAI::SetForwardAnimation() {}
void cObjBaseAI::SetBackwardAnimation() {}
void cObjBaseAI::SetStrafeLeftAnimation() {}
void cObjBaseAI::SetStrafeRightAnimation() {}

int cObjBaseAI::CanStrafeLeft(cVector3& point)
{
    point = m_pos;
    return 0;
}
int cObjBaseAI::CanStrafeRight(cVector3& point)
{
    point = m_pos;
    return 0;
}
int cObjBaseAI::CanWalkForward(cVector3& point)
{
    point = m_pos;
    return 0;
}
int cObjBaseAI::CanWalkBackward(cVector3& point)
{
    point = m_pos;
    return 0;
}

int cObjBaseAI::RandomBoolean()
{
    return rand() % 2;
}

void cObjBaseAI::SetCollider(cObjEntity* entity)
{
    ClearCollider();
    if (!entity)
        return;
    m_pCollider = entity;
    if (entity != &m_pointTarget)
        entity->AddRef();
}

void cObjBaseAI::ClearCollider()
{
    cObjEntity* e = m_pCollider;
    m_pCollider = nullptr;
    if (e && e != &m_pointTarget)
        e->InternalRelease();
}

void cObjBaseAI::SetCurrentDestination(cObjEntity* entity, float radius)
{
    ClearCurrentDestination();
    m_fDestinationRadius = radius;
    if (!entity)
        return;
    m_pDestination = entity;
    if (entity != &m_pointTarget)
        entity->AddRef();
    m_bDestinationActive = 1;
    m_bDestinationNewPath = 1;
    m_nConditions |= COND_DESTINATION_SET;
}

void cObjBaseAI::ClearCurrentDestination()
{
    cObjEntity* e = m_pDestination;
    m_pDestination = nullptr;
    m_bDestinationActive = 0;
    if (e && e != &m_pointTarget)
        e->InternalRelease();
}

int cObjBaseAI::GoToDestination(int run)
{
    (void)run;
    // No base schedule sets a destination.
    return m_bDestinationActive ? 2 : -4;
}

int cObjBaseAI::IsDestinationValid()
{
    return m_bDestinationActive && m_pDestination ? 1 : 0;
}

int cObjBaseAI::GotStuck()
{
    return 0;
}
void cObjBaseAI::ResetStuckDetector() {}
void cObjBaseAI::InitStuckDetector()
{
    m_bStuckActive = 0;
    m_nStuckSamples = 0;
    m_nStuckCount = 0;
}
void cObjBaseAI::UpdateStuckDetector() {}

int cObjBaseAI::MakeWay(int keepFacing)
{
    (void)keepFacing;
    // A bumped AI does not step aside yet: the request ends at once.
    return 0;
}

int cObjBaseAI::GetWalkMode(float mode, float runDistance)
{
    if (mode == 1.0f || mode == 3.0f)
        return 0;
    if (mode == 2.0f || mode == 4.0f)
        return 1;
    cVector3 gun;
    GetGunPos(gun);
    return VectorSubtract(gun, m_vTargetPos).Length() >= runDistance ? 1 : 0;
}

int cObjBaseAI::FindPath(const cVector3& goal, cObjEntity* entity, int run, int flags)
{
    GUARD("cObjBaseAI::FindPath");
    (void)entity;
    (void)flags;
    // A straight walk to the goal: one point for the body.
    SetWalkMode(run ? WALK_MODE_RUN : WALK_MODE_WALK);
    m_vPathGoal = goal;
    m_fClosestDist = 9999999.0f;
    Forward1(&goal, 1);
    return 1;
    UNGUARD;
}

int cObjBaseAI::WalkPath(cObjEntity* entity, int run, int flags)
{
    (void)entity;
    (void)run;
    (void)flags;
    return (m_physModel && !m_physModel->m_movementDone) ? 1 : 0;
}

int cObjBaseAI::StartWalkToTarget(float mode)
{
    GUARD("cObjBaseAI::StartWalkToTarget");
    if (!m_aiTarget)
        return 0;
    return FindPath(m_vTargetPos, m_aiTarget, GetWalkMode(mode, 4.0f), 0);
    UNGUARD;
}

int cObjBaseAI::RunWalkToTarget(float mode, int needSight, float arrivalDistance)
{
    GUARD("cObjBaseAI::RunWalkToTarget");
    if (!m_aiTarget)
        return 0;
    cVector3 gun;
    GetGunPos(gun);
    const float d = HorizontalDistance(gun, m_vTargetPos);
    if (d < arrivalDistance && (!needSight || SeeEntity(m_aiTarget)))
    {
        Stop(1);
        return 2;
    }
    if (!WalkPath(m_aiTarget, GetWalkMode(mode, 4.0f), 0))
        return 2;
    return 1;
    UNGUARD;
}

int cObjBaseAI::StartTargetFollow(float mode)
{
    GUARD("cObjBaseAI::StartTargetFollow");
    if (!m_aiTarget)
        return 0;
    m_aiTarget->GetGunPos(m_vTargetPos);
    return FindPath(m_vTargetPos, m_aiTarget, GetWalkMode(mode, 7.0f), 0);
    UNGUARD;
}

int cObjBaseAI::RunFollowTarget(float mode, float stopDistance, float restartDistance,
                                float runDistance, int doneFlag)
{
    GUARD("cObjBaseAI::RunFollowTarget");
    if (!m_aiTarget)
        return 2;
    m_aiTarget->GetGunPos(m_vTargetPos);
    cVector3 gun;
    GetGunPos(gun);
    const float d = HorizontalDistance(gun, m_vTargetPos);
    const int done = doneFlag ? 2 : 0;
    const bool walking = m_physModel && !m_physModel->m_movementDone;
    if (d <= stopDistance)
    {
        if (walking)
            Stop(1);
        FaceAt(m_vTargetPos);
        return done;
    }
    if (!walking)
    {
        if (d < restartDistance)
        {
            FaceAt(m_vTargetPos);
            return 0;
        }
        FindPath(m_vTargetPos, m_aiTarget, GetWalkMode(mode, runDistance), 0);
        return 0;
    }
    // Keep the point list aimed at where the target is now.
    if (HorizontalDistance(m_vPathGoal, m_vTargetPos) > 1.0f)
        FindPath(m_vTargetPos, m_aiTarget, GetWalkMode(mode, runDistance), 0);
    return 0;
    UNGUARD;
}

int cObjBaseAI::ShouldStrafe()
{
    return 0;
}
int cObjBaseAI::ShouldCrouch()
{
    return 0;
}
int cObjBaseAI::ShouldWalk()
{
    return 0;
}

void cObjBaseAI::AvoidGrenade()
{
    m_bAvoidingGrenade = 0;
}

void cObjBaseAI::AvoidExplosion()
{
    GUARD("cObjBaseAI::AvoidExplosion");
    if (m_fAvoidTime >= 7.0f)
    {
        // Done running: the avoid task ends at its next run.
        m_bDodging = 1;
        return;
    }
    if (m_bDodging)
        return;
    // Run ten units straight away from the blast.
    cVector3 away = VectorSubtract(m_pos, m_vExplosionPos);
    away.y = 0.0f;
    if (away.Length() < 0.01f)
        away.Set(0.0f, 0.0f, 1.0f);
    away.Normalize();
    const cVector3 point(m_pos.x + away.x * 10.0f, m_pos.y, m_pos.z + away.z * 10.0f);
    SetWalkMode(WALK_MODE_RUN);
    m_vStrafePoint = point;
    m_bDodging = 1;
    Forward1(&point, 1);
    UNGUARD;
}
