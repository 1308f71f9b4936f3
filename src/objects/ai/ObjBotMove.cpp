// How a bot moves: walk animations that match where it goes and where it looks (so it backs away
// or strafes while facing its enemy), going to its destination, side steps and dodges, backing
// away from grenades, its hint-node lists and its footsteps.
#include "entity/ObjManager.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "objects/EntityServer.h"
#include "objects/ai/ObjBot.h"
#include "objects/ai/ObjHintNode.h"
#include "objects/character/CharacterInternal.h"
#include "objects/character/Player.h"
#include "physics/PhysObj.h"
#include "physics/PhysicsObject.h"
#include "platform/Crt.h"
#include "world/LoadedLevel.h"
#include "world/bsp/BspTree.h"
#include "world/path/PathGrid.h"

#include <cmath>

namespace
{
// Single precision on purpose: the zone tables and SelectBestWalkMode both build a full turn as 2
// * kBotPi, so their ends match exactly.
constexpr float kBotPi = 3.14159265f;
// The side-step rays and the footstep ray.
constexpr int kBotDodgeMask = 0x605;
constexpr int kBotStepMask = 0x635;
// Both the length of the test ray and the distance to the point a dodge walks to, so a dodge never
// goes further than was tested.
constexpr float kBotDodgeLength = 1.5f;
// Turning this much (10.6 degrees) away from the walk direction changes the walk animation.
constexpr float kBotWalkModeSlack = 0.1848f;
// The footstep byte of the water and the extra wood steps.
constexpr uint8_t kBotLoudStep = 201;
// Rows of m_stepSounds, so each must stay below cObjBot::kStepGroups.
constexpr int kBotWaterGroup = 7;
constexpr int kBotWoodGroup = 4;
constexpr int kBotExtraWoodGroup = 6;

// The two walk-zone tables ([low, high) pairs, radians), built once for all bots.
float g_botWalkZones[cObjBot::kZones * 2];
float g_botRunZones[cObjBot::kZones * 2];
// Set by InitZones. Until then both tables are zero, no angle lies in any zone, and GetAngleZone
// answers 0 (forward).
bool g_botZonesBuilt = false;
// Indexed by zone, in the order of the directions in BuildBotZones. Forward appears at both ends
// because straight ahead lies on the seam between 0 and a full turn.
const int kBotZoneMoveTypes[cObjBot::kZones] = {
    BOT_MOVE_FORWARD,
    BOT_MOVE_FORWARD | BOT_MOVE_STRAFE_RIGHT,
    BOT_MOVE_STRAFE_RIGHT,
    BOT_MOVE_BACKWARD | BOT_MOVE_STRAFE_RIGHT,
    BOT_MOVE_BACKWARD,
    BOT_MOVE_BACKWARD | BOT_MOVE_STRAFE_LEFT,
    BOT_MOVE_STRAFE_LEFT,
    BOT_MOVE_FORWARD | BOT_MOVE_STRAFE_LEFT,
    BOT_MOVE_FORWARD,
};

// The zone bounds: the midpoints between the eight directions a body moves in at these speeds.
void BuildBotZones(float* table, float forward, float backward, float strafe)
{
    const float twoPi = 2.0f * kBotPi;
    // A diagonal's angle follows from its two speeds: strafe 3 with forward 4 gives atan(0.75),
    // about 37 degrees off straight ahead rather than 45. Slower strafing pulls the diagonals
    // towards the forward and backward axis.
    const float front = atanf(strafe / forward), back = atanf(strafe / backward);
    const float directions[9] = {0.0f,        front,          kBotPi * 0.5f,
                                 kBotPi - back, kBotPi,       kBotPi + back,
                                 kBotPi * 1.5f, twoPi - front, twoPi};
    table[0] = 0.0f;
    for (int zone = 0; zone < 8; ++zone)
    {
        // Each bound is written twice, as the end of this zone and the start of the next, so the
        // zones leave no gap and never overlap. With three equal speeds the directions are 45
        // degrees apart and the bounds fall at 22.5, 67.5 and so on up to 337.5.
        const float bound = 0.5f * (directions[zone] + directions[zone + 1]);
        table[zone * 2 + 1] = bound;
        table[zone * 2 + 2] = bound;
    }
    table[17] = twoPi;
}

cVector3 BotMoveGun(cObjEntity* entity)
{
    cVector3 gun;
    entity->GetGunPos(gun);
    return gun;
}

cVector3 BotAlong(const cVector3& from, const cVector3& dir, float length)
{
    // The result lies length away only if dir is a unit vector; the callers here build theirs from
    // a sine and a cosine.
    return cVector3(from.x + dir.x * length, from.y + dir.y * length, from.z + dir.z * length);
}

int BotRayClear(const cVector3& from, const cVector3& dir, float length)
{
    // Without a level there is nothing to hit, so the way counts as free.
    if (!g_world)
        return 1;
    tRayHit hit;
    return g_world->RayHit(from, dir, length, &hit, kBotDodgeMask) ? 0 : 1;
}

int BotBodyIdle(cObjEntity* entity)
{
    // A bot with no body counts as not idle, which makes Avoid leave early instead of starting a
    // dodge.
    return entity->m_physModel && entity->m_physModel->m_movementDone;
}

void BotYawFromBody(cObjEntity* entity)
{
    if (entity->m_physModel)
        entity->m_angle.y = entity->m_physModel->GetOrientation();
}

// A variant 0..3 unlike the last one.
int DrawStepVariant(int last)
{
    // A last value of -1 matches no draw, so the first step takes any variant. Later draws repeat
    // until they differ, which needs kStepVariants to be more than 1.
    int variant = rand() % cObjBot::kStepVariants;
    while (variant == last)
        variant = rand() % cObjBot::kStepVariants;
    return variant;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Plain moves and the move type.

void cObjBot::Stop(int force)
{
    GUARD("cObjBot::Stop");
    ResetAnimation();
    cObjBaseAI::Stop(force);
    UNGUARD;
}

void cObjBot::Forward1(const cVector3* points, int count)
{
    // The base call goes first, here and in the other moves below: SetMoveType ignores a body
    // whose movement is done, so the type can only stick once the base has set the body going.
    cObjBaseAI::Forward1(points, count);
    SetMoveType(BOT_MOVE_FORWARD);
}

void cObjBot::Forward()
{
    cObjBaseAI::Forward();
    SetMoveType(BOT_MOVE_FORWARD);
}

void cObjBot::Backward1(const cVector3* points, int count)
{
    cObjBaseAI::Backward1(points, count);
    SetMoveType(BOT_MOVE_BACKWARD);
}

void cObjBot::Backward()
{
    cObjBaseAI::Backward();
    SetMoveType(BOT_MOVE_BACKWARD);
}

void cObjBot::StrafeLeft1(const cVector3* points, int count)
{
    cObjBaseAI::StrafeLeft1(points, count);
    SetMoveType(BOT_MOVE_STRAFE_LEFT);
}

void cObjBot::StrafeLeft()
{
    cObjBaseAI::StrafeLeft();
    SetMoveType(BOT_MOVE_STRAFE_LEFT);
}

void cObjBot::StrafeRight1(const cVector3* points, int count)
{
    cObjBaseAI::StrafeRight1(points, count);
    SetMoveType(BOT_MOVE_STRAFE_RIGHT);
}

void cObjBot::StrafeRight()
{
    cObjBaseAI::StrafeRight();
    SetMoveType(BOT_MOVE_STRAFE_RIGHT);
}

void cObjBot::ResetAnimation()
{
    m_nWalkFlags = 0;
}

void cObjBot::SetMoveType(int type)
{
    GUARD("cObjBot::SetMoveType");
    // With no body, or one at rest, neither the move type nor the walk flags change.
    if (!m_physModel || BotBodyIdle(this))
        return;
    m_physModel->SetMoveType(type);
    // The flags are emptied first so that nothing of the previous direction is left beside the new
    // one. A diagonal then makes two calls: 2 | 16 asks for the forward and the strafe-right
    // animation. If opposite bits are both set, forward wins over backward and left over right.
    ResetAnimation();
    if (type & BOT_MOVE_FORWARD)
        SetForwardAnimation();
    else if (type & BOT_MOVE_BACKWARD)
        SetBackwardAnimation();
    if (type & BOT_MOVE_STRAFE_LEFT)
        SetStrafeLeftAnimation();
    else if (type & BOT_MOVE_STRAFE_RIGHT)
        SetStrafeRightAnimation();
    UNGUARD;
}

int cObjBot::GetMoveType()
{
    // 0 holds none of the BOT_MOVE bits, so a missing body reads as no direction at all.
    return m_physModel ? m_physModel->GetMoveType() : 0;
}

void cObjBot::ComputeForwardDir(cVector3& out)
{
    // The result is a flat unit vector, or zero when there is no body or no horizontal distance or
    // motion to take a direction from.
    out.Set(0.0f, 0.0f, 0.0f);
    if (!m_physModel)
        return;
    // Towards the next point of the body's point list.
    cPhysicsObject* body = m_physModel;
    if (body->m_points && body->m_curPoint >= 0 && body->m_curPoint < body->m_nPoints)
    {
        const cVector3& next = body->m_points[body->m_curPoint];
        out.Set(next.x - m_pos.x, 0.0f, next.z - m_pos.z);
    }
    else
        out.Set(body->m_curMoveDir.x, 0.0f, body->m_curMoveDir.z);
    // A zero vector has no direction, so it is handed back as it is instead of being divided by
    // its length.
    if (out.Length() > 0.0f)
        out.Normalize();
}

void cObjBot::ComputeStrafeDir(cVector3& out)
{
    ComputeForwardDir(out);
    // A quarter turn to the left: walking along +z, (0, 0, 1), gives (-1, 0, 0), the same side
    // that Strafe computes as left for a yaw of 0. A zero forward direction stays zero.
    out.Set(-out.z, 0.0f, out.x);
}

// ---------------------------------------------------------------------------------------------
// Walk zones.

void cObjBot::InitZones()
{
    // SelectBestWalkMode calls this each time, so only the first call of the first bot does the
    // work.
    if (g_botZonesBuilt)
        return;
    // From the body's own speeds as the physics starts with them.
    const float f = cPhysicsObject::ForwardSpeed, b = cPhysicsObject::BackwardSpeed,
                s = cPhysicsObject::StrafeSpeed;
    BuildBotZones(g_botWalkZones, f, b, s);
    // Strafing has a run factor of its own, so the diagonals of a running body can lie at other
    // angles than those of a walking one. That is why there are two tables.
    BuildBotZones(g_botRunZones, f * cPhysicsObject::RunCoef, b * cPhysicsObject::RunCoef,
                  s * cPhysicsObject::StrafeRunCoef);
    g_botZonesBuilt = true;
}

const float* cObjBot::GetZoneTable(int running)
{
    return running ? g_botRunZones : g_botWalkZones;
}

int cObjBot::GetZoneMoveType(int zone)
{
    // A zone outside the table falls back to forward, so the caller needs no check.
    return zone >= 0 && zone < kZones ? kBotZoneMoveTypes[zone] : BOT_MOVE_FORWARD;
}

int cObjBot::InZone(int zone, float angle, int running)
{
    if (zone < 0 || zone >= kZones)
        return 0;
    const float* table = GetZoneTable(running);
    // The lower bound belongs to the zone and the upper one to the next, so an angle exactly on a
    // bound is in one zone only.
    return table[zone * 2] <= angle && angle < table[zone * 2 + 1] ? 1 : 0;
}

int cObjBot::GetAngleZone(float angle, int running)
{
    for (int zone = 0; zone < kZones; ++zone)
        if (InZone(zone, angle, running))
            return zone;
    // Reached for an angle outside [0, 2 pi). Exactly 2 pi, which SelectBestWalkMode yields when
    // walk and look directions agree, lands here too; zone 0 means forward just as zone 8 does, so
    // the move type is right.
    return 0;
}

void cObjBot::SelectBestWalkMode(const cVector3& direction)
{
    GUARD("cObjBot::SelectBestWalkMode");
    InitZones();
    // The direction argument is where the bot should look, as a flat unit vector; f is where the
    // body walks. The angle between them picks the zone.
    cVector3 f;
    ComputeForwardDir(f);
    float c = DotProduct(f, direction);
    cPhysObj::Truncate4(c, 5);
    // Rounding can push the dot product of two unit vectors slightly past 1, and acosf would then
    // return a NaN that fits no zone.
    c = c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : c);
    float a = acosf(c);
    // acosf gives only 0 to pi and cannot tell left from right, so the sign of the cross product
    // extends it to a full turn. Walking along +z while looking along +x gives c = 0 and a = pi/2;
    // the cross term is 1, so a becomes 3 pi/2, zone 6, strafe left. That fits, since +z is on the
    // left of someone facing +x.
    if (f.z * direction.x - f.x * direction.z >= 0.0f)
        a = 2.0f * kBotPi - a;
    const float yaw = m_angle.y * kDegreesToRadians;
    if (std::fabs(yaw - a) > kBotWalkModeSlack)
        SetMoveType(GetZoneMoveType(GetAngleZone(a, m_nWalkMode != WALK_MODE_WALK)));
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Going to the destination.

int cObjBot::GoToDestination(int run)
{
    // Returns -1 when there is no destination or it has been reached, -3 when it failed, 1 on the
    // step that starts the walk and 2 while it goes on.
    GUARD("cObjBot::GoToDestination");
    if (!m_bDestinationActive)
        return -1;
    // Starting from failure lets an invalid destination share the failure branch without a step
    // being tried.
    tDestinationStep outcome = DEST_FAILED;
    // An invalid destination raises COND_DESTINATION_LOST there, then fails below.
    if (IsDestinationValid())
        outcome = StepToDestination(run);
    switch (outcome)
    {
    case DEST_ARRIVED:
        Stop(1);
        AutoPick();
        ClearCurrentDestination();
        return -1;
    case DEST_FAILED:
        Stop(1);
        // Leaves the failure in the conditions as well as in the return value; arrival sets no
        // such bit.
        m_nConditions |= COND_DESTINATION_FAILED;
        ClearCurrentDestination();
        return -3;
    case DEST_STARTED:
    case DEST_ON_THE_WAY:
    default:
        // Only a defending bot picks its walk mode by its enemy. TargetIsValid must come first,
        // because m_aiTarget is dereferenced right after it.
        if (m_bDefend && TargetIsValid())
        {
            const cVector3 to = VectorSubtract(m_aiTarget->m_pos, m_pos);
            // Height is dropped because the zones are angles in the ground plane; an enemy on a
            // roof straight ahead is still straight ahead.
            cVector3 flat(to.x, 0.0f, to.z);
            if (flat.Length() > 0.0f)
                flat.Normalize();
            SelectBestWalkMode(flat);
        }
        BotYawFromBody(this);
        m_nConditions |= COND_BOT_MOVING;
        return outcome == DEST_STARTED ? 1 : 2;
    }
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Side steps and dodges.

int cObjBot::ShouldStrafe()
{
    // With rand() in 0 to 32767 the left side runs from 0 to 100. Skill 0 strafes practically
    // every time, skill 0.5 in about 87.5 percent of the draws and skill 1 in about 75; otherwise
    // Avoid calls Walk.
    return float(rand()) * 100.0f / 32767.0f < 100.0f - 25.0f * s_fSkill ? 1 : 0;
}

int cObjBot::Walk()
{
    GUARD("cObjBot::Walk");
    // Yaw 0 looks along +z and yaw 90 along +x, hence the sine for x and the cosine for z.
    const float r = m_angle.y * kDegreesToRadians;
    const cVector3 forward(sinf(r), 0.0f, cosf(r));
    const cVector3 backward(-forward.x, 0.0f, -forward.z);
    const cVector3 gun = BotMoveGun(this);
    const cVector3 ahead = BotAlong(gun, forward, kBotDodgeLength);
    const cVector3 behind = BotAlong(gun, backward, kBotDodgeLength);
    // Two tests for each side: the ray finds something in the way, and IsMovePointValid judges the
    // end point itself.
    const bool front = BotRayClear(gun, forward, kBotDodgeLength) && IsMovePointValid(ahead);
    const bool back = BotRayClear(gun, backward, kBotDodgeLength) && IsMovePointValid(behind);
    if (!front && !back)
        return 0;
    // A coin decides when both ways are free. Otherwise front alone is enough, since at least one
    // way is free here and a blocked front means the back is open.
    const bool goForward = front && back ? rand() % 2 == 0 : front;
    const cVector3 point = goForward ? ahead : behind;
    SetWalkMode(WALK_MODE_RUN);
    if (goForward)
        Forward1(&point, 1);
    else
        Backward1(&point, 1);
    m_vStrafePoint = point;
    // Marks the dodge as under way; Avoid clears it once the body has come to rest.
    m_bDodging = 1;
    return 1;
    UNGUARD;
}

void cObjBot::Strafe()
{
    GUARD("cObjBot::Strafe");
    const float r = (m_angle.y - 90.0f) * kDegreesToRadians;
    const cVector3 left(sinf(r), 0.0f, cosf(r));
    const cVector3 right(-left.x, 0.0f, -left.z);
    const cVector3 gun = BotMoveGun(this);
    const cVector3 leftPoint = BotAlong(gun, left, kBotDodgeLength);
    const cVector3 rightPoint = BotAlong(gun, right, kBotDodgeLength);
    // Sideways the halfway point, 0.75 along, must be valid as well, a test that Walk does not
    // make.
    const bool leftFree = BotRayClear(gun, left, kBotDodgeLength) &&
                          IsMovePointValid(leftPoint) &&
                          IsMovePointValid(BotAlong(gun, left, kBotDodgeLength * 0.5f));
    const bool rightFree = BotRayClear(gun, right, kBotDodgeLength) &&
                           IsMovePointValid(rightPoint) &&
                           IsMovePointValid(BotAlong(gun, right, kBotDodgeLength * 0.5f));
    // Leaves m_bDodging untouched, which is how Avoid learns that no side step was possible.
    if (!leftFree && !rightFree)
        return;
    const bool goLeft = leftFree && rightFree ? rand() % 2 == 0 : leftFree;
    const cVector3 point = goLeft ? leftPoint : rightPoint;
    SetWalkMode(WALK_MODE_RUN);
    if (goLeft)
        StrafeLeft1(&point, 1);
    else
        StrafeRight1(&point, 1);
    m_vStrafePoint = point;
    m_bDodging = 1;
    UNGUARD;
}

void cObjBot::Avoid()
{
    GUARD("cObjBot::Avoid");
    // A bot closing in on its target does not dodge, and its crouch is left alone too.
    if (m_bApproaching)
        return;
    // Comes before the idle test, so the stance is decided again even in the middle of a dodge.
    Crouch(ShouldCrouch());
    if (!BotBodyIdle(this))
        return;
    if (m_bDodging)
    {
        // The dodge is over: the next one comes on a later frame.
        m_bDodging = 0;
        return;
    }
    ResetAnimation();
    if (ShouldStrafe())
    {
        Strafe();
        // Strafe returns nothing, so the flag tells whether it started. It is known to be 0 before
        // the call because of the test above, and a bot with both sides blocked then tries forward
        // or back.
        if (!m_bDodging)
            Walk();
    }
    else
        Walk();
    UNGUARD;
}

void cObjBot::AvoidGrenade()
{
    GUARD("cObjBot::AvoidGrenade");
    cObjEntity* grenade = m_pGrenadeTarget.Get();
    // A threat must be both seen and within its own damage range. Once it is not, or the grenade
    // is gone, the avoiding flag drops and the method does nothing more.
    bool threat = grenade && SeesEntity(grenade);
    if (threat)
    {
        const float range = grenade->GetDamageRange();
        const cVector3 d = VectorSubtract(BotMoveGun(grenade), BotMoveGun(this));
        // Squares are compared to spare a root: with a range of 5, an offset of (4, 0, 2) gives 20
        // against 25 and counts as a threat.
        threat = DotProduct(d, d) <= range * range;
    }
    if (!threat)
    {
        m_bAvoidingGrenade = 0;
        return;
    }
    // The walk to a destination is given up first, so that it does not compete with the step away
    // from the grenade.
    if (m_bDestinationActive)
    {
        ClearCurrentDestination();
        Stop(1);
    }
    // One step at a time: while a dodge is marked, neither the facing nor the goal point changes.
    if (m_bDodging)
        return;
    // Facing the grenade comes before the choice of step, so that backward leads away from it. The
    // sides come next, and forward, towards the grenade, is the last resort. If no way is open the
    // flag stays 0 and the next call tries again.
    LookAt(BotMoveGun(grenade));
    cVector3 point;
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

// Slots nothing in the game calls; kept for the classes built on the bot.
void cObjBot::DoAditionalMoves() {}
int cObjBot::SelectAditionalMove()
{
    return 0;
}
void cObjBot::InitAditionalMoves() {}
void cObjBot::AvoidProjectile() {}
void cObjBot::StrafeArroundAttacker() {}
void cObjBot::BotFollowTarget() {}
void cObjBot::MakeWayToTarget() {}

// ---------------------------------------------------------------------------------------------
// Hint-node lists: (id, serial) pairs, resolved at each use.

void cObjBot::BuildHintNodesList()
{
    GUARD("cObjBot::BuildHintNodesList");
    cObjManager* manager = GetObjMgr();
    if (!manager)
        return;
    // Counted first and filled in a second pass, so the block has exactly the size needed. The old
    // list is freed only after a manager is known to exist; without one it stays as it was.
    int count = 0;
    for (int i = 0; i < manager->m_nEntities; ++i)
        if (cObjEntity* e = manager->GetEntity(i); e && e->IsEntityKindOf("info_hintnode"))
            ++count;
    if (m_hintNodes)
        SFREE(m_hintNodes);
    // m_unvisited holds indices into this list and is not touched here, so it has to be rebuilt
    // whenever this list changes.
    m_hintNodes = nullptr;
    m_nHintNodes = 0;
    if (count == 0)
        return;
    m_hintNodes = static_cast<tEntityRef*>(SMALLOC(sizeof(tEntityRef) * size_t(count)));
    // m_nHintNodes is the write position and the final length at once; the check against count
    // keeps the fill inside the block.
    for (int i = 0; i < manager->m_nEntities && m_nHintNodes < count; ++i)
        if (cObjEntity* e = manager->GetEntity(i); e && e->IsEntityKindOf("info_hintnode"))
        {
            tEntityRef ref;
            ref.Set(e);
            m_hintNodes[m_nHintNodes++] = ref;
        }
    UNGUARD;
}

void cObjBot::BuildHideNodesList()
{
    GUARD("cObjBot::BuildHideNodesList");
    cObjManager* manager = GetObjMgr();
    if (!manager)
        return;
    // The kind test must stay in front of the cast: only an info_hintnode may be read as a
    // cObjHintNode. Both passes share this test, so they agree on the count.
    auto isHide = [](cObjEntity* e) {
        return e && e->IsEntityKindOf("info_hintnode") &&
               (static_cast<cObjHintNode*>(e)->m_nProperties & HINTNODE_TAKE_COVER);
    };
    int count = 0;
    for (int i = 0; i < manager->m_nEntities; ++i)
        if (isHide(manager->GetEntity(i)))
            ++count;
    if (m_hideNodes)
        SFREE(m_hideNodes);
    m_hideNodes = nullptr;
    m_nHideNodes = 0;
    if (count == 0)
        return;
    m_hideNodes = static_cast<tEntityRef*>(SMALLOC(sizeof(tEntityRef) * size_t(count)));
    for (int i = 0; i < manager->m_nEntities && m_nHideNodes < count; ++i)
        if (cObjEntity* e = manager->GetEntity(i); isHide(e))
        {
            tEntityRef ref;
            ref.Set(e);
            m_hideNodes[m_nHideNodes++] = ref;
        }
    UNGUARD;
}

void cObjBot::EraseHintNodesList()
{
    if (m_hintNodes)
        SFREE(m_hintNodes);
    if (m_hideNodes)
        SFREE(m_hideNodes);
    m_hintNodes = nullptr;
    m_hideNodes = nullptr;
    m_nHintNodes = 0;
    m_nHideNodes = 0;
    // Marks the node lists as not built. The unvisited list has its own
    // EraseUnvisitedHintNodesList and is left alone here.
    m_bNodeListsBuilt = 0;
}

void cObjBot::BuildUnvisitedHintnodesList()
{
    GUARD("cObjBot::BuildUnvisitedHintnodesList");
    if (m_unvisited)
        SFREE(m_unvisited);
    m_unvisited = nullptr;
    m_nUnvisited = 0;
    // The hint-node list must be built before this one; with no nodes the unvisited list stays
    // null and empty.
    if (m_nHintNodes <= 0)
        return;
    m_unvisited = static_cast<int32_t*>(SMALLOC(sizeof(int32_t) * size_t(m_nHintNodes)));
    // Every node starts as unvisited: three hint nodes give the indices 0, 1, 2 and a count of 3.
    for (int i = 0; i < m_nHintNodes; ++i)
        m_unvisited[i] = i;
    m_nUnvisited = m_nHintNodes;
    UNGUARD;
}

void cObjBot::EraseUnvisitedHintNodesList()
{
    if (m_unvisited)
        SFREE(m_unvisited);
    m_unvisited = nullptr;
    m_nUnvisited = 0;
    m_bUnvisitedBuilt = 0;
}

cObjEntity* cObjBot::GetHintNode(int index) const
{
    // The range test also covers an index left over from a longer, earlier list: it yields null
    // instead of a read past the end.
    if (!m_hintNodes || index < 0 || index >= m_nHintNodes)
        return nullptr;
    return m_hintNodes[index].Get(GetObjMgr());
}

cObjEntity* cObjBot::GetHideNode(int index) const
{
    // These indices count hiding places only; the same number means another node in GetHintNode.
    if (!m_hideNodes || index < 0 || index >= m_nHideNodes)
        return nullptr;
    return m_hideNodes[index].Get(GetObjMgr());
}

// ---------------------------------------------------------------------------------------------
// Footsteps.

void cObjBot::PlayStepSound(int running, int foot, const cVector3& side, int landing)
{
    GUARD("cObjBot::PlayStepSound");
    (void)foot;
    (void)side;
    (void)landing;
    float interval;
    int volume;
    if (running)
    {
        interval = 0.3f;
        volume = m_bCrouch ? 70 : 95;
    }
    else if (m_bCrouch)
    {
        interval = 0.5f;
        volume = 30;
    }
    else
    {
        interval = 0.39f;
        volume = 40;
    }
    // Sets the pace of the steps: a call before the interval has passed does nothing. The timer is
    // only read and reset here, so it has to be advanced elsewhere.
    if (!(m_fStepTimer > interval))
        return;
    cEntityServer* server = EntityServerOf(this);
    cVector3 pos = BotMoveGun(this);
    pos.y += 0.001f;
    const int kind = running ? 3 : 9;
    // Water is handled before the ground ray because its sound group is fixed; no surface has to
    // be found. The variant and timer advance even without a server to send the sound.
    if (m_bInWater)
    {
        const int variant = DrawStepVariant(m_lastStepVariant);
        if (server)
            server->SvSendPlaySound(m_stepSounds[kBotWaterGroup][variant], m_id,
                                    cVector3(pos.x, pos.y - 0.6f, pos.z), kBotLoudStep, 0, kind);
        m_lastStepVariant = variant;
        m_fStepTimer = 0.0f;
        return;
    }
    if (!g_world)
        return;
    const cVector3 down(0.0f, -1.0f, 0.0f);
    tRayHit hit;
    // No ground within 2 units below the gun position means no step. The timer is not reset, so
    // the first call that finds ground again can sound at once.
    if (!g_world->RayHit(pos, down, 2.0f, &hit, kBotStepMask))
        return;
    // The group is used as a row of m_stepSounds without a check, so it must lie in 0 to
    // kStepGroups - 1.
    const int group = GetStepGroupOfSurface(GetHitSurfaceType(hit, pos, down, 2.0f));
    const int variant = DrawStepVariant(m_lastStepVariant);
    // The sound comes from just above the ground that was hit, not from the height of the gun.
    const cVector3 at(pos.x, hit.m_point.y + 0.2f, pos.z);
    // The volume is sent as a byte offset by 101: walking 40 becomes 141, running 95 becomes 196.
    // The largest volume here is 95, so the remainder never wraps; kBotLoudStep, 201, is what a
    // volume of 100 would give.
    if (server)
        server->SvSendPlaySound(m_stepSounds[group][variant], m_id, at,
                                uint8_t((volume + 101) % 256), 0, kind);
    // About one walking step in eight on wood adds a second sound over the normal one. Its variant
    // is drawn freely and not remembered, so it may repeat.
    if (group == kBotWoodGroup && !running && rand() % 8 == 0)
    {
        const int extra = rand() % kStepVariants;
        if (server)
            server->SvSendPlaySound(m_stepSounds[kBotExtraWoodGroup][extra], m_id, at,
                                    kBotLoudStep, 0, 3);
    }
    m_lastStepVariant = variant;
    m_fStepTimer = 0.0f;
    UNGUARD;
}
