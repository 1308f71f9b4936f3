/*
 * Moves a model entity along linked way points by running one timed curve per segment. Update
 * resolves the stored way point, eases the roll, counts down any wait and then advances m_curve,
 * which writes the position, pitch and yaw straight into the entity. When the curve reports its
 * end, or no way point has been taken yet, Arrive takes up the next one, runs its command and
 * builds the curve to the one after it. Update then calls itself so the new segment starts in the
 * same frame. m_currentWayPoint is therefore the start of the segment being travelled, not its
 * goal.
 */
#include "objects/character/PathWalker.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/math/MathUtil.h"
#include "model/ModelData.h"
#include "objects/EntityServer.h"
#include "objects/character/CharacterInternal.h"
#include "objects/level/WayPoint.h"

#include <cmath>

cEntityReplicator cObjPathWalker::s_replicator = {
    "cObjPathWalker",
    static_cast<int32_t>(sizeof(cObjPathWalker)),
    "obj_pathwalker",
    -1,
    nullptr,
    nullptr,
    1,
    0xFF7F7F,
    "camera",
    "target,target_name",
};

cEntityClassKeys cObjPathWalker::s_classKeys(&cObjPathWalker::s_replicator,
                                             &cObjEntityModel::s_classKeys, 1.0f, 1.0f, 2.0f, -1.0f,
                                             -1.0f, -1.0f);

namespace
{
// An infinite or NaN position gives the curve piece times that no time compares greater than, so
// the segment would never report its end.
bool Finite(const cVector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Replaces an all-zero tangent by (5, 0, 0). Build reads the tangents only in mode 2; in the other
// modes the result has no effect.
cVector3 OrFive(const cVector3& tangent)
{
    if (tangent.x == 0.0f && tangent.y == 0.0f && tangent.z == 0.0f)
        return cVector3(5.0f, 0.0f, 0.0f);
    return tangent;
}
} // namespace

cObjEntity* CreatecObjPathWalker()
{
    GUARD("CreatecObjPathWalker");
    return SNEW cObjPathWalker;
    UNGUARD;
}

// Starts switched off: Update returns at once until m_bActive is set from outside, since the
// methods here only clear it.
cObjPathWalker::cObjPathWalker()
    : m_bActive(0), m_waitTimer(0.0f), m_rollStart(0.0f), m_rollTimer(0.0f), m_lookFade(0.0f),
      m_lookBlend(0.0f)
{
    m_health = 1.0f;
}

cObjPathWalker::~cObjPathWalker() {}

cEntityReplicator* cObjPathWalker::GetReplicator()
{
    return &s_replicator;
}

void cObjPathWalker::DumpKeys(FILE* file)
{
    GUARD("cObjPathWalker::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

int cObjPathWalker::ParseKey(const char* key, const char* value)
{
    GUARD("cObjPathWalker::ParseKey");
    return cObjEntityModel::ParseKey(key, value);
    UNGUARD;
}

// A null or empty name gives null, so callers can pass an entity's optional target or command
// parameters unchecked.
cObjEntity* cObjPathWalker::FindEntity(const char* targetName) const
{
    GUARD("cObjPathWalker::FindEntity");
    cObjManager* manager = GetObjMgr();
    if (!manager || !targetName || !*targetName)
        return nullptr;
    return manager->GetEntity(manager->GetEntityByTargetName(targetName, nullptr));
    UNGUARD;
}

// An entity of another class under that name also gives null, which ends the chain just as a
// missing one does.
cObjWayPoint* cObjPathWalker::FindWayPoint(const char* targetName) const
{
    return dynamic_cast<cObjWayPoint*>(FindEntity(targetName));
}

cObjWayPoint* cObjPathWalker::GetCurrentWayPoint() const
{
    return dynamic_cast<cObjWayPoint*>(m_currentWayPoint.Get(GetObjMgr()));
}

cObjWayPoint* cObjPathWalker::GetPreviousWayPoint() const
{
    return dynamic_cast<cObjWayPoint*>(m_previousWayPoint.Get(GetObjMgr()));
}

cObjEntity* cObjPathWalker::GetLookTarget() const
{
    return m_lookTarget.Get(GetObjMgr());
}

void cObjPathWalker::Update(float frameTime)
{
    GUARD("cObjPathWalker::Update");
    if (!m_bActive)
        return;
    cObjWayPoint* current = GetCurrentWayPoint();
    // A reference that is set but finds nothing means the way point was removed. One never set is
    // the first update, which falls through to Arrive and starts from m_target.
    if (m_currentWayPoint.IsSet() && !current)
    {
        // The way point went away under the walker: the walk ends here.
        m_curve.Reset();
        m_bActive = 0;
        m_currentWayPoint.Clear();
        m_previousWayPoint.Clear();
        m_lookTarget.Clear();
        return;
    }
    if (current)
    {
        // The roll comes before the wait test, so it goes on turning while the walker stands
        // still.
        if (fabsf(current->m_rollAngle - m_angle.z) > 0.0001f)
        {
            m_rollTimer += frameTime;
            if (m_rollTimer > current->m_rollTransition)
                m_angle.z = current->m_rollAngle;
            else
            {
                // Linear from the roll at arrival: from 0 towards 30 over 2 seconds, 0.5 seconds
                // in gives f = 0.25 and a roll of 7.5.
                const float f = m_rollTimer / current->m_rollTransition;
                m_angle.z = (1.0f - f) * m_rollStart + f * current->m_rollAngle;
            }
        }
        if (m_waitTimer > 0.0f)
        {
            // The frame that uses up the wait does not travel either: 0.05 left and a frame of 0.1
            // leaves -0.05, and the curve starts on the next update.
            m_waitTimer -= frameTime;
            return;
        }
        // Advance runs even for a teleport way point; only its answer is overruled, so the walker
        // goes on to the next arrival without travelling the segment.
        if (m_curve.Advance(frameTime, m_pos, m_angle) && current->m_type != WAYPOINT_TELEPORT)
        {
            cObjEntity* look = GetLookTarget();
            if (!look)
            {
                // Also drops a reference whose entity has gone; the angles from the curve then
                // stand as they are.
                m_lookTarget.Clear();
                return;
            }
            if (m_target && *m_target && current->m_targetName &&
                TextEqualNoCase(m_target, current->m_targetName))
            {
                // The walker's own m_target names the way point it starts from, so a look begun
                // there has full weight at once instead of fading in.
                m_lookFade = 0.0f;
                m_lookBlend = 1.0f;
            }
            if (m_lookFade != 0.0f)
            {
                // The sign of m_lookFade gives the direction: with 2.0 a frame of 0.1 adds 0.05 to
                // the blend, with -2.0 it takes 0.05 away.
                m_lookBlend += frameTime / m_lookFade;
                if (m_lookFade > 0.0f && m_lookBlend >= 1.0f)
                {
                    m_lookBlend = 1.0f;
                    m_lookFade = 0.0f;
                }
                else if (m_lookFade < 0.0f && m_lookBlend <= 0.0f)
                {
                    m_lookBlend = 0.0f;
                    m_lookFade = 0.0f;
                    // The target is released only when the fade out is complete, because the blend
                    // needs its position until then.
                    m_lookTarget.Clear();
                }
            }
            if (m_lookBlend > 0.0f)
            {
                cMatrix3 towards;
                DirectionToMatrix(VectorSubtract(look->m_pos, m_pos), towards);
                float roll, pitch, yaw;
                MatrixToAngles(towards, roll, pitch, yaw);
                // Advance has just rewritten pitch and yaw from the path, so each frame blends
                // from the path's angles and the weights do not pile up.
                m_angle.x = (1.0f - m_lookBlend) * m_angle.x + m_lookBlend * pitch;
                m_angle.y = (1.0f - m_lookBlend) * m_angle.y + m_lookBlend * yaw;
            }
            return;
        }
    }
    if (!Arrive(current))
        return;
    // The new segment moves on in the same frame; a frame takes a bounded number of arrivals.
    if (m_arrivals >= kMaxArrivals)
        return;
    // Counts nested calls and is back at 0 once they unwind. A segment without length ends at time
    // 0, so each positive step arrives again until the bound stops it.
    ++m_arrivals;
    Update(frameTime);
    --m_arrivals;
    UNGUARD;
}

// Three way points take part: current is the start of the finished segment, next is where the
// walker now stands, and the one named by next is the new goal. If next is not found nothing
// changes, and an active walker asks again on its next update.
int cObjPathWalker::Arrive(cObjWayPoint* current)
{
    GUARD("cObjPathWalker::Arrive");
    cObjWayPoint* next = FindWayPoint(current ? current->m_target : m_target);
    if (!next)
        return 0;
    if (!Finite(next->m_pos))
    {
        LogPrintf(LOG_PATH, "'%s': the way point '%s' has no valid position; the walk ends\n",
                  m_targetName ? m_targetName : "", next->m_targetName ? next->m_targetName : "");
        m_curve.Reset();
        m_bActive = 0;
        m_currentWayPoint.Clear();
        m_lookTarget.Clear();
        return 0;
    }
    // The old reference has to be copied before Set overwrites it; on the first arrival it is
    // empty and previous is null.
    m_previousWayPoint = m_currentWayPoint;
    m_currentWayPoint.Set(next);
    cObjWayPoint* previous = GetPreviousWayPoint();

    // A look-at whose name finds no entity goes to the else branch below, and so fades out a
    // target that is held.
    cObjEntity* commandEntity = FindEntity(next->m_commandParams);
    if (next->m_command == WAYPOINT_CMD_LOOK_AT && commandEntity)
    {
        if (!GetLookTarget())
        {
            m_lookTarget.Set(commandEntity);
            m_lookFade = 2.0f;
            m_lookBlend = 0.0f;
        }
    }
    else if (GetLookTarget())
        m_lookFade = -2.0f;
    if (IsEntityKindOf("obj_camera"))
        SendCameraMode(next->m_cameraMode);

    m_waitTimer = next->m_waitTime;
    switch (next->m_command)
    {
    case WAYPOINT_CMD_USE_ON:
    case WAYPOINT_CMD_USE_OFF:
    case WAYPOINT_CMD_USE_TOGGLE:
        // USE_ON gives 1 and the other two follow, so the three command values must stay
        // consecutive with USE_ON first.
        ActivateTargets(next->m_command - WAYPOINT_CMD_USE_ON + 1,
                        next->m_commandParams ? next->m_commandParams : "");
        break;
    case WAYPOINT_CMD_PLAY_ANIMATION_HERE:
        if (m_model && m_model->GetAnimCount() > 0)
        {
            m_model->SetAnim("idle");
            if (next->m_commandParams)
                m_model->SetAnim(next->m_commandParams);
        }
        break;
    default:
        break;
    }
    if (fabsf(next->m_rollAngle - m_angle.z) > 0.0001f)
    {
        m_rollStart = m_angle.z;
        m_rollTimer = 0.0f;
    }
    // The inherited speed is written into the way point itself, so it stays for later visits and
    // is handed on: speeds 3, 0, 0 become 3, 3, 3.
    if (next->m_newSpeed == 0.0f)
        next->m_newSpeed = previous ? previous->m_newSpeed : 5.0f;

    // Checked only after the command has run, so the last way point of a chain still carries out
    // its command before the walk ends.
    cObjWayPoint* after = FindWayPoint(next->m_target);
    if (!after || !Finite(after->m_pos))
    {
        if (after)
            LogPrintf(LOG_PATH, "'%s': the way point '%s' has no valid position; the walk ends\n",
                      m_targetName ? m_targetName : "",
                      after->m_targetName ? after->m_targetName : "");
        m_curve.Reset();
        m_bActive = 0;
        m_currentWayPoint.Clear();
        m_lookTarget.Clear();
        return 0;
    }
    const cObjWayPoint* beyond = FindWayPoint(after->m_target);
    // With no neighbour on a side, the segment's own end stands in for it, and the automatic
    // tangent there becomes the plain chord.
    const cVector3 afterEnd = beyond && Finite(beyond->m_pos) ? beyond->m_pos : after->m_pos;
    const cVector3 beforeStart =
        previous && Finite(previous->m_pos) ? previous->m_pos : next->m_pos;
    const float fallback = previous ? previous->m_newSpeed : next->m_newSpeed;
    // A goal speed of 0 makes Build hold the start speed; otherwise the speed changes evenly over
    // the samples.
    m_curve.Build(next->m_pathType, next->m_pos, OrFive(next->m_vecTStart), next->m_newSpeed,
                  after->m_pos, OrFive(next->m_vecTEnd), after->m_newSpeed, afterEnd, beforeStart,
                  fallback, 0.0f, cPathCurve::kMaxSamples);
    return 1;
    UNGUARD;
}

void cObjPathWalker::SendCameraMode(int mode)
{
    GUARD("cObjPathWalker::SendCameraMode");
    cEntityServer* server = EntityServerOf(this);
    if (!server)
        return;
    const uint8_t effect = uint8_t(mode);
    if (mode == 0)
        server->SendCameraParams(0, 0.0f);
    else
        server->SendCameraParams(effect, mode < 128 ? 0.8f : 0.0f);
    UNGUARD;
}
