// The AI's counted reference slots and the services about other entities: sight of one entity,
// following and walking to the target, desirability, the random decisions of the aiming tasks,
// the aiming spread, the grenade and explosion avoidance, the pain reaction, the cover search
// over the hint nodes and the debug drawing.
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "model/Bone.h"
#include "model/MeshModel.h"
#include "model/ModelData.h"
#include "objects/ObjectVars.h"
#include "objects/ai/ObjBaseAI.h"
#include "objects/ai/ObjHintNode.h"
#include "physics/PhysicsObject.h"
#include "platform/Crt.h"
#include "render/Font.h"
#include "render/Render.h"
#include "world/LoadedLevel.h"
#include "world/bsp/BspTree.h"

#include <cmath>

namespace
{
// A slot's setter. The new reference is taken before the old one goes: setting a slot to the
// entity it holds, when the slot's reference is the entity's last, must not free it between.
void SetSlot(cObjEntity*& slot, cObjEntity* entity, const cObjEntity* uncounted)
{
    // The uncounted entity is one whose reference count the slot must leave alone, both when it
    // comes in and when it goes out. Null for that parameter means that every entity is counted.
    if (entity && entity != uncounted)
        entity->AddRef();
    cObjEntity* old = slot;
    slot = entity;
    if (old && old != uncounted)
        old->InternalRelease();
}

void ClearSlot(cObjEntity*& slot, const cObjEntity* uncounted)
{
    cObjEntity* old = slot;
    // The slot is emptied before the release, so code that runs while the entity goes away finds
    // null here and not a dying pointer.
    slot = nullptr;
    if (old && old != uncounted)
        old->InternalRelease();
}

bool IsHintNodeEntity(cObjEntity* entity)
{
    return entity && entity->IsEntityKindOf("info_hintnode");
}

bool PathFindingOn()
{
    // Needs both a loaded path grid and the switch. Without either, the walking code steers
    // straight at the target.
    return GetWorldPathGrid() && g_aiUsePathFinding != 0;
}

cBone* AiRootBone(cObjBaseAI* ai)
{
    return ai->m_model ? ai->m_model->GetModel() : nullptr;
}
} // namespace

void cObjBaseAI::SetLastTarget(cObjEntity* entity)
{
    // The last target may be the AI's own m_pointTarget, a member that lives and dies with the AI,
    // so it is passed as the uncounted entity. The other slots pass null and count whatever they
    // hold.
    SetSlot(m_pLastTarget, entity, &m_pointTarget);
}
void cObjBaseAI::ClearLastTarget()
{
    ClearSlot(m_pLastTarget, &m_pointTarget);
}
void cObjBaseAI::SetDamageInflictor(cObjEntity* entity)
{
    SetSlot(m_pDamageInflictor, entity, nullptr);
}
void cObjBaseAI::ClearDamageInflictor()
{
    ClearSlot(m_pDamageInflictor, nullptr);
}
void cObjBaseAI::SetSpotedTarget(cObjEntity* entity)
{
    SetSlot(m_pSpotedTarget, entity, nullptr);
}
void cObjBaseAI::ClearSpotedTarget()
{
    ClearSlot(m_pSpotedTarget, nullptr);
}
void cObjBaseAI::SetUserEntity(cObjEntity* entity)
{
    SetSlot(m_pUserEntity, entity, nullptr);
}
void cObjBaseAI::ClearUserEntity()
{
    ClearSlot(m_pUserEntity, nullptr);
}
void cObjBaseAI::SetDeadEntity(cObjEntity* entity)
{
    SetSlot(m_pDeadEntity, entity, nullptr);
}
void cObjBaseAI::ClearDeadEntity()
{
    ClearSlot(m_pDeadEntity, nullptr);
}
void cObjBaseAI::SetFiringEntity(cObjEntity* entity)
{
    SetSlot(m_pFiringEntity, entity, nullptr);
}
void cObjBaseAI::ClearFiringEntity()
{
    ClearSlot(m_pFiringEntity, nullptr);
}

// Gives up every counted reference the AI holds. Each slot is nulled as it is released, so a
// second call finds nothing left to release.
void cObjBaseAI::ReleaseReferencedEntities()
{
    GUARD("cObjBaseAI::ReleaseReferencedEntities");
    ClearDamageInflictor();
    ClearDeadEntity();
    ClearFiringEntity();
    ClearLastTarget();
    ClearSpotedTarget();
    ClearUserEntity();
    ClearCurrentDestination();
    ClearCollider();
    ResetTarget();
    // The seen list keeps its count; Look fills it again.
    for (int i = 0; i < m_nSeenEntities && i < kMaxSeen; ++i)
        if (cObjEntity* e = m_seenEntities[i])
        {
            m_seenEntities[i] = nullptr;
            e->InternalRelease();
        }
    UNGUARD;
}

int cObjBaseAI::Release()
{
    GUARD("cObjBaseAI::Release");
    // This comes before InternalRelease because that call may destroy the object. It also breaks
    // cycles: two AIs that hold each other as targets would otherwise keep each other's count
    // above zero.
    ReleaseReferencedEntities();
    return InternalRelease();
    UNGUARD;
}

cObjEntity* cObjBaseAI::FindNextTarget(cObjEntity* previous)
{
    if (!m_bHintWalker)
        return nullptr;
    return cObjEntity::FindNextTarget(previous);
}

int cObjBaseAI::SeeEntity(cObjEntity* entity)
{
    GUARD("cObjBaseAI::SeeEntity");
    // A negative leaf link means that an entity is not linked into the world's leaves, so there is
    // no place to trace from or to and the answer is no.
    if (!g_world || !entity || m_leafLinkHead < 0 || entity->m_leafLinkHead < 0)
        return 0;
    cVector3 a, b;
    GetGunPos(a);
    entity->GetGunPos(b);
    return g_world->EntSeeEnt(this, a, entity, b, 0x233) ? 1 : 0;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Following and walking to the target.

int cObjBaseAI::StartTargetFollow(float mode)
{
    GUARD("cObjBaseAI::StartTargetFollow");
    if (PathFindingOn())
    {
        if (!FindPath(m_vTargetPos, m_aiTarget, GetWalkMode(mode, 4.0f), 0))
            return 0;
    }
    else
    {
        cVector3 gun;
        GetGunPos(gun);
        // Without paths the starting distance is kept instead of a route. With paths a failed
        // search returns 0 and leaves the timer and the stance untouched.
        m_fClosestDist = VectorSubtract(gun, m_vTargetPos).Length();
    }
    m_fTaskTimer = 0.0f;
    Crouch(0);
    return 1;
    UNGUARD;
}

int cObjBaseAI::IsFollowEnded(float mode, float distance, int useDistance)
{
    GUARD("cObjBaseAI::IsFollowEnded");
    const float d = VectorSubtract(m_pos, m_vTargetPos).Length();
    const int whole = int(mode);
    // Modes 1 and 2 end within a fixed 4 units of the target and ignore the distance argument. A
    // body 3.5 away has ended even if the caller passed 2.
    if (whole == 1 || whole == 2)
        return d <= 4.0f ? 1 : 0;
    // In modes 3 and 4 the call itself runs the follow clock down by one frame time, so it is not
    // a mere query.
    if (whole == 3 || whole == 4)
        m_fFollowTimeOut -= m_fFrameTime;
    if (m_fFollowTimeOut <= 0.0f && (mode == 3.0f || mode == 4.0f))
        return 1;
    return useDistance && d <= distance ? 1 : 0;
    UNGUARD;
}

int cObjBaseAI::RunFollowTarget(float mode, float stopDistance, float restartDistance,
                                float runDistance, int doneFlag)
{
    GUARD("cObjBaseAI::RunFollowTarget");
    // The result is 0 while following goes on, 1 when no path can be found, and 2 when it is over.
    // With doneFlag 0 an arrival also reports 0, so the AI keeps following when the target moves
    // away again.
    const int done = doneFlag ? 2 : 0;
    if (!m_aiTarget)
        return 2;
    cObjEntity* target = m_aiTarget;
    const int run = GetWalkMode(mode, runDistance);
    target->GetGunPos(m_vTargetPos);
    if ((mode == 3.0f || mode == 4.0f) && m_fFollowTimeOut <= 0.0f)
        return 2;
    const bool paths = PathFindingOn();
    if (!paths)
        FaceAt(m_vTargetPos);
    cVector3 gun;
    GetGunPos(gun);
    // Arrival takes nearness and sight together, so a target close by behind a wall is still
    // followed. IsFollowEnded measures from the body position, d from the gun position; either may
    // satisfy the nearness.
    auto arrived = [&](float d)
    { return (IsFollowEnded(mode, stopDistance, 1) || d <= stopDistance) && SeeEntity(target); };
    if (m_nWalkFlags == 0 && !m_bCrouch)
    {
        Stop(1);
        const float d = VectorSubtract(gun, m_vTargetPos).Length();
        // A standing AI starts again only when the target is at least restartDistance away or out
        // of sight. With a stop distance of 3 and a restart distance of 5, a target moving between
        // the two makes it turn but not walk, which avoids constant stopping and starting.
        if (d < restartDistance && SeeEntity(target))
        {
            FaceAt(m_vTargetPos);
            return 0;
        }
        if (paths)
        {
            if (FindPath(m_vTargetPos, target, run, 0))
                return 0;
            if (arrived(d))
                return done;
            if (FindPath(m_vTargetPos, target, run, 0))
                return 0;
            Stop(1);
            return 1;
        }
        SetWalkMode(run ? WALK_MODE_RUN : WALK_MODE_WALK);
        Forward();
        return 0;
    }
    const float d = VectorSubtract(gun, m_vTargetPos).Length();
    if (arrived(d))
    {
        Stop(1);
        // The route belongs to the request and is freed on arrival. Pointer and count are cleared
        // together, because Draw and the path walking would otherwise use freed memory.
        if (m_pathRequest.m_path)
            SFREE(m_pathRequest.m_path);
        m_pathRequest.m_path = nullptr;
        m_pathRequest.m_pathCount = 0;
        return done;
    }
    if (paths)
    {
        // When the route is lost the order is: accept an arrival, search a new route from here,
        // and only if that fails stop and report 1.
        if (WalkPath(target, run, 0))
            return 0;
        if (arrived(d))
            return done;
        if (FindPath(m_vTargetPos, target, run, 0))
            return 0;
        Stop(1);
        return 1;
    }
    if (arrived(d))
        return done;
    SetWalkMode(run ? WALK_MODE_RUN : WALK_MODE_WALK);
    Forward();
    return 0;
    UNGUARD;
}

int cObjBaseAI::StartWalkToTarget(float mode)
{
    GUARD("cObjBaseAI::StartWalkToTarget");
    if (!m_aiTarget)
        return 0;
    if (PathFindingOn())
    {
        if (!FindPath(m_vTargetPos, m_aiTarget, GetWalkMode(mode, 4.0f), 0))
            return 0;
    }
    else
    {
        cVector3 gun;
        GetGunPos(gun);
        // The extra 0.1 keeps the first RunWalkToTarget from ending at once. A body that has not
        // moved yet shows a gain of about 0.1, well above the 0.0008 below which it counts as
        // stuck.
        m_fClosestDist = VectorSubtract(gun, m_vTargetPos).Length() + 0.1f;
    }
    Crouch(0);
    return 1;
    UNGUARD;
}

int cObjBaseAI::RunWalkToTarget(float mode, int needSight, float arrivalDistance)
{
    GUARD("cObjBaseAI::RunWalkToTarget");
    cObjEntity* target = m_aiTarget;
    // The result is 0 without a target, 1 while under way and 2 when the walk is over, whether by
    // arrival, by lack of progress or by a lost path.
    if (!target)
        return 0;
    cVector3 gun;
    GetGunPos(gun);
    const float d = VectorSubtract(gun, m_vTargetPos).Length();
    const bool paths = PathFindingOn();
    if (!paths)
    {
        const float gain = m_fClosestDist - d;
        // m_fClosestDist holds the distance of the previous call. From 5.0 to 4.9995 the gain is
        // 0.0005, so the walk ends as if arrived. A gain of exactly 0 or a growing distance does
        // not trigger this.
        if (gain > 0.0f && gain < 0.0008f)
        {
            Stop(1);
            return 2;
        }
    }
    const int run = GetWalkMode(mode, 4.0f);
    if (IsHintNodeEntity(target))
    {
        // A hint node widens the arrival distance by its own stop radius: 0.5 plus a radius of 1
        // ends the walk inside 1.5. needSight plays no part for hint nodes.
        if (d < arrivalDistance + static_cast<cObjHintNode*>(target)->m_fStopRadius)
        {
            Stop(1);
            return 2;
        }
        if (paths)
        {
            if (!WalkPath(target, run, 0))
            {
                Stop(1);
                return 2;
            }
        }
        else
        {
            SetWalkMode(run ? WALK_MODE_RUN : WALK_MODE_WALK);
            Forward();
        }
    }
    else
    {
        // The leaf link and sight are tested only when the caller asks for sight; otherwise the
        // distance alone decides.
        if (d < arrivalDistance &&
            (!needSight || (target->m_leafLinkHead >= 0 && SeeEntity(target))))
        {
            Stop(1);
            return 2;
        }
        if (paths)
        {
            // A lost path counts as arrival; the body is left as it is.
            if (!WalkPath(target, run, 0))
                return 2;
        }
        else
        {
            m_fClosestDist = d;
            Forward();
        }
    }
    if (!paths)
        m_fClosestDist = d;
    return 1;
    UNGUARD;
}

int cObjBaseAI::IsDesirableTarget(cObjEntity* entity)
{
    if (!entity || entity->m_bDead || !entity->IsEntityKindOf("obj_character"))
        return 0;
    const int r = GetRelationship(entity);
    // Relationship values 4 to 6 are accepted, both ends included. Null, dead and non-character
    // entities were turned away before GetRelationship is asked.
    return (r >= 4 && r <= 6) ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// The random decisions, the spread and the difficulty.

int cObjBaseAI::RandomBoolean()
{
    // The chance of yes grows with the difficulty: 50 percent at level 0, 62.5 at 1 and 75 at 2.
    // ShouldStrafe, ShouldWalk and parts of ShouldCrouch all draw from it.
    return float(rand()) / 32767.0f * 100.0f < 50.0f + 12.5f * float(m_nDifficulty) ? 1 : 0;
}

int cObjBaseAI::ShouldStrafe()
{
    return RandomBoolean();
}

int cObjBaseAI::ShouldWalk()
{
    return RandomBoolean();
}

int cObjBaseAI::ShouldCrouch()
{
    // The limits are milliseconds of think time. A crouching AI stays down up to 2000, draws at
    // random up to 4000 and then stands up; a standing one stays up until 4000 and draws after
    // that.
    if (m_bCrouch)
    {
        if (m_fThinkTime <= 2000.0f)
            return 1;
        if (m_fThinkTime <= 4000.0f)
            return RandomBoolean();
        return 0;
    }
    if (m_fThinkTime <= 4000.0f)
        return 0;
    return RandomBoolean();
}

float cObjBaseAI::GetGunSpread(cVector3 point)
{
    GUARD("cObjBaseAI::GetGunSpread");
    // A difficulty outside 0 to 2 uses the entry of level 0, which keeps the table index in range.
    const int level = (m_nDifficulty >= 0 && m_nDifficulty <= 2) ? m_nDifficulty : 0;
    cVector3 gun;
    GetGunPos(gun);
    const float d = VectorSubtract(gun, point).Length();
    const float light = GetLightOnPoint(point);
    // Base spread, darkness and distance add up. With g_aiDarkSpread at 3 and light at 0.25 the
    // darkness adds 0.75 * 2 = 1.5, and a point 20 units away adds another 2. Full light adds
    // nothing.
    return g_aiGunSpread[level] + (1.0f - light) * (g_aiDarkSpread - 1.0f) + 0.1f * d;
    UNGUARD;
}

void cObjBaseAI::SetDifficultyLevel(int level)
{
    m_nDifficulty = level;
    // The level is stored first because GetReactionTime gets no argument and can only work from
    // the AI's state. The result is the interval between two looks in RunAI.
    m_fReactionTime = GetReactionTime();
}

// ---------------------------------------------------------------------------------------------
// Avoidance.

void cObjBaseAI::AvoidGrenade()
{
    GUARD("cObjBaseAI::AvoidGrenade");
    cObjEntity* grenade = m_aiTarget;
    m_bAvoidingGrenade = 1;
    if (!grenade)
    {
        m_bAvoidingGrenade = 0;
        return;
    }
    cVector3 gun, at;
    GetGunPos(gun);
    grenade->GetGunPos(at);
    const float r = grenade->GetDamageRange();
    // The danger ends at 1.2 times the damage range or when the grenade is out of sight. With a
    // range of 5 the AI stops avoiding at a distance of 6.
    if (VectorSubtract(at, gun).Length() >= 1.2f * r || !SeeEntity(grenade))
    {
        m_bAvoidingGrenade = 0;
        return;
    }
    // A dodge in progress is left to finish. Update clears m_bDodging once the physics model
    // reports the movement done, and the next call can choose a new step.
    if (m_bDodging)
        return;
    LookAt(at);
    cVector3 point;
    // The AI faces the grenade at this point, so stepping back is the first choice and walking
    // forward, towards it, the last. If no direction is free, m_bAvoidingGrenade stays set and a
    // later call tries again.
    if (CanWalkBackward(point))
        Backward1(&point, 1);
    else if (CanStrafeLeft(point))
        StrafeLeft1(&point, 1);
    else if (CanStrafeRight(point))
        StrafeRight1(&point, 1);
    else if (CanWalkForward(point))
        Forward1(&point, 1);
    else
        return;
    m_bDodging = 1;
    UNGUARD;
}

void cObjBaseAI::AvoidExplosion()
{
    GUARD("cObjBaseAI::AvoidExplosion");
    m_nWalkMode = WALK_MODE_RUN;
    if (m_bDestinationActive)
        return;
    cVector3 gun;
    GetGunPos(gun);
    cVector3 node(0.0f, 0.0f, 0.0f);
    int found = 0;
    if (cPathGrid* grid = GetWorldPathGrid())
        found = grid->SupplyNod(&gun, &node, &m_pointTarget, 10.0f);
    if (!found)
        node.Set(0.0f, 0.0f, 0.0f);
    m_pointTarget.m_pos = node;
    // A grid node is used only if it was found and the way to it is open. m_pointTarget then
    // serves as the destination, so its position has to be written before this.
    if (found && IsWay(node, &m_pointTarget, 1, 0))
    {
        SetCurrentDestination(&m_pointTarget, 4.0f);
        return;
    }
    if (m_bDodging)
        return;
    cVector3 a = VectorSubtract(m_vExplosionPos, m_pos);
    // Height is dropped so that the escape direction is level. The normalisation is skipped when
    // the explosion lies straight above or below, where the vector has no length.
    a.y = 0.0f;
    if (a.x != 0.0f || a.z != 0.0f)
        a.Normalize();
    // Turns the back to the explosion: with the blast towards +x, a is (1, 0, 0) and the AI looks
    // towards -x, so walking forward leads away from it.
    LookAt(VectorSubtract(gun, a));
    InitStuckDetector();
    cVector3 point;
    if (CanWalkForward(point))
    {
        Forward1(&point, 1);
        m_bDodging = 1;
        return;
    }
    // Running away is blocked, so the AI turns to face the blast and tries a side step, left
    // first.
    LookAt(VectorAdd(gun, a));
    if (CanStrafeLeft(point))
        StrafeLeft1(&point, 1);
    else if (CanStrafeRight(point))
        StrafeRight1(&point, 1);
    else
        return;
    m_bDodging = 1;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Pain and blindness.

int cObjBaseAI::Pain()
{
    GUARD("cObjBaseAI::Pain");
    // The hit move and its loop of the zones 4 (spine) to 12.
    static const int kHitMoves[9][2] = {{57, 66}, {49, 58}, {51, 60}, {50, 59}, {52, 61},
                                        {53, 62}, {55, 64}, {54, 63}, {56, 65}};
    cBone* root = AiRootBone(this);
    // The state is -1 when no pain is running, 0 during the hit move and 1 during its loop. The
    // function returns 1 as long as it needs more calls and 0 when it is over.
    if (m_nPainState == -1)
    {
        if (root)
            root->StopAnimation();
        m_nPainHitType = m_nLastHitType;
        // The hit type is copied when the reaction starts, so a later hit cannot change the moves
        // halfway. The range check guards the table index: type 6 gives row 2, the moves 51 and
        // 60, and types outside 4 to 12 have no reaction.
        if (m_nPainHitType < 4 || m_nPainHitType > 12)
        {
            m_nPainState = -1;
            return 0;
        }
        SetMove(kHitMoves[m_nPainHitType - 4][0]);
        m_nPainState = 0;
        const int span = m_nPainLoopsMax - m_nPainLoopsMin;
        // The maximum is excluded: 2 and 5 give 2, 3 or 4 loops. Equal or reversed limits use the
        // minimum, which also avoids a modulo by zero.
        m_nPainLoops = span > 0 ? m_nPainLoopsMin + rand() % span : m_nPainLoopsMin;
        return 1;
    }
    // Without a bone the moves have no time: each stage is over at once.
    const float status = root ? root->GetAnimationStatus() : 9999999.0f;
    if (m_nPainState == 0)
    {
        if (status >= 1.0f)
        {
            SetMove(kHitMoves[m_nPainHitType - 4][1]);
            m_nPainState = 1;
        }
        return 1;
    }
    // The animation status is compared with the number of loops drawn, so with 3 loops the
    // reaction ends when the status reaches 3.
    if (float(m_nPainLoops) <= status)
    {
        Stop(1);
        m_nPainState = -1;
        return 0;
    }
    return 1;
    UNGUARD;
}

void cObjBaseAI::Blind(const cVector3& point, float seconds)
{
    // The factor turns degrees into radians. A yaw of 0 looks along +z and 90 along +x, and only a
    // point in front of that direction blinds. RunAI counts the time down and does not call Look
    // while it is above 0.
    const float r = m_angle.y * 0.017453292f;
    if (IsInFront(point, cVector3(sinf(r), 0.0f, cosf(r))))
        m_fBlindTime = seconds;
}

// ---------------------------------------------------------------------------------------------
// Cover.

cObjEntity* cObjBaseAI::FindCoverHintNode(const cVector3& point, float minimum, float maximum)
{
    GUARD("cObjBaseAI::FindCoverHintNode");
    // The buffer is static to keep 1024 pointers off the stack, so all AIs share it. Its entries
    // hold no references and mean nothing after the call.
    static cObjEntity* s_found[1024];
    const int count = GetEntitiesInSphere(s_found, 1024, maximum, g_world);
    cObjEntity* farthest = nullptr;
    cObjEntity* hidden = nullptr;
    float farthestD = -1.0f, hiddenD = -1.0f;
    for (int i = 0; i < count; ++i)
    {
        cObjEntity* e = s_found[i];
        if (!IsHintNodeEntity(e) || static_cast<cObjHintNode*>(e)->IsOccupied())
            continue;
        const float d = VectorSubtract(e->m_pos, point).Length();
        // The sphere query is not given the point, so the distance to it is checked separately,
        // with both limits included.
        if (d < minimum || d > maximum)
            continue;
        if (d >= farthestD)
        {
            farthestD = d;
            farthest = e;
        }
        // The line test runs only for nodes farther than the best hidden one so far, which saves
        // traces. A result of 0 from Point2Point marks the node as hidden from the point.
        if (d > hiddenD && g_world && g_world->Point2Point(e->m_pos, point, 0x33) == 0)
        {
            hiddenD = d;
            hidden = e;
        }
    }
    // A hidden node wins even when a visible one is farther: hidden at 8 beats visible at 15.
    // Without a hidden one the farthest node is returned, and null if none qualified.
    return hidden ? hidden : farthest;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The debug overlay.

void cObjBaseAI::Draw()
{
    GUARD("cObjBaseAI::Draw");
    if (render)
    {
        cVector3 gun;
        GetGunPos(gun);
        if (m_aiTarget)
        {
            tAABB box;
            box.m_min = VectorSubtract(m_aiTarget->m_pos, cVector3(0.5f, 0.5f, 0.5f));
            box.m_max = VectorAdd(m_aiTarget->m_pos, cVector3(0.5f, 0.5f, 0.5f));
            render->DrawBox(box, 0xFF0000FFu);
            cVector3 at;
            m_aiTarget->GetGunPos(at);
            render->DrawLine3D(gun, at, 0xFFFF00FFu);
        }
        cPathGrid* grid = GetWorldPathGrid();
        if (grid && g_aiUsePathFinding)
        {
            const cVector3 half(0.3f, 0.1f, 0.3f);
            auto nodeBox = [&](int node, uint32_t colour)
            {
                // Path entries are checked against the grid before use, so an index outside it is
                // left undrawn and not read.
                if (node < 0 || node >= grid->GetNodeCount())
                    return;
                const cVector3& p = grid->GetNode(node).m_pos;
                tAABB box;
                box.m_min = VectorSubtract(p, half);
                box.m_max = VectorAdd(p, half);
                render->DrawBox(box, colour);
            };
            const int* path = m_pathRequest.m_path;
            const int count = path ? m_pathRequest.m_pathCount : 0;
            for (int i = 0; i < count; ++i)
            {
                nodeBox(path[i], i == m_pathRequest.m_currentNode ? 0xFFFF0000u : 0xFF00FFFFu);
                if (i + 1 < count && path[i] >= 0 && path[i] < grid->GetNodeCount() &&
                    path[i + 1] >= 0 && path[i + 1] < grid->GetNodeCount())
                {
                    const cVector3& a = grid->GetNode(path[i]).m_pos;
                    const cVector3& b = grid->GetNode(path[i + 1]).m_pos;
                    cVector3 dir = VectorSubtract(b, a);
                    const float length = dir.Length();
                    // Two nodes at the same place give a vector without length, which must not be
                    // normalised.
                    if (length > 0.0f)
                        dir.Normalize();
                    render->DrawDart(a, dir, 0xFFFF0000u, length);
                }
            }
            const int* zones = m_pathRequest.m_primaryPath;
            const int zoneCount = zones ? m_pathRequest.m_primaryCount : 0;
            auto entryNode = [&](int k) -> int
            {
                // The primary path holds indices of primaries, not of grid nodes, so each is
                // translated to its grid node here. A bad index gives -1, which nodeBox and the
                // line loop both reject.
                const int primary = zones[k];
                if (primary < 0 || primary >= grid->GetPrimaryCount())
                    return -1;
                return grid->GetPrimary(primary).m_gridNode;
            };
            if (zoneCount == 1)
                nodeBox(entryNode(0),
                        m_pathRequest.m_currentNode == count ? 0xFFFF0000u : 0xFF00FF00u);
            for (int k = 0; k + 1 < zoneCount; ++k)
            {
                const int a = entryNode(k), b = entryNode(k + 1);
                if (a >= 0 && a < grid->GetNodeCount() && b >= 0 && b < grid->GetNodeCount())
                    render->DrawLine3D(grid->GetNode(a).m_pos, grid->GetNode(b).m_pos, 0xFF00FF00u);
            }
        }
        if (cFont* font = g_gameFont)
        {
            // The game font is shared, so its scale and colour are saved here and put back after
            // the last line. An early exit between the two would change all later text.
            const float scaleX = font->m_fScaleX, scaleY = font->m_fScaleY;
            const uint32_t colour = font->m_colour;
            font->m_colour = 0xFFFFFFFFu;
            font->m_fScaleX = font->m_fScaleY = 3.0f;
            float y = gun.y + 0.7f;
            font->TextF3D(gun.x, y, gun.z, "%s", GetReplicator()->m_scriptName);
            y -= 0.2f;
            if (m_pSchedule)
            {
                Task* task = GetCurrentTask();
                font->TextF3D(gun.x, y, gun.z, "%s (%d) (state=%d)", m_pSchedule->name,
                              task ? task->id : -1, m_nMonsterState);
            }
            // The height drops whether or not the line above was printed, so each kind of
            // information keeps its place over the head.
            y -= 0.2f;
            if (m_aiTarget)
                font->TextF3D(gun.x, y, gun.z, "Target %s",
                              m_aiTarget->GetReplicator()->m_scriptName);
            y -= 0.2f;
            if (HasWeaponArmed())
                font->TextF3D(gun.x, y, gun.z, "%d Ammo: %d", m_nSeenEntities, WeaponHasAmmo());
            else
                font->TextF3D(gun.x, y, gun.z, "%d No weapon!", m_nSeenEntities);
            y -= 0.1f;
            font->TextF3D(gun.x, y, gun.z, "(%f, %f, %f)", gun.x, gun.y, gun.z);
            font->m_fScaleX = scaleX;
            font->m_fScaleY = scaleY;
            font->m_colour = colour;
        }
    }
    // The base class draws in every case, also when there is no renderer for the overlay.
    cObjCharacter::Draw();
    UNGUARD;
}
