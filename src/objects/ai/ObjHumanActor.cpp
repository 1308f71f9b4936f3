#include "objects/ai/ObjHumanActor.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "model/Bone.h"
#include "model/MeshModel.h"
#include "model/ModelData.h"
#include "objects/EntityServer.h"
#include "objects/character/CharacterInternal.h"
#include "objects/level/WayPoint.h"
#include "objects/weapon/EntityWeapon.h"

#include <cmath>
#include <typeinfo>

cEntityReplicator cObjHumanActor::s_replicator = {
    "cObjHumanActor",
    static_cast<int32_t>(sizeof(cObjHumanActor)),
    "obj_human_actor",
    -1,
    nullptr,
    nullptr,
    2,
    0xFF7F7F,
    "human_actor",
    "target,target_name,weapon to arm,model",
};

cEntityClassKeys cObjHumanActor::s_classKeys(&cObjHumanActor::s_replicator,
                                             &cObjBaseAI::s_classKeys, 1.0f, 1.5f, 1.0f, -1.0f,
                                             -1.5f, -1.0f);

cObjEntity* CreatecObjHumanActor()
{
    GUARD("CreatecObjHumanActor");
    return SNEW cObjHumanActor;
    UNGUARD;
}

cObjHumanActor::cObjHumanActor()
    : m_fWaitTimer(0.0f), m_bActive(0), m_nAction(ACTOR_ACTION_NONE), m_bDying(0),
      m_bDeathFinished(0)
{
}

cObjHumanActor::~cObjHumanActor() = default;

cEntityReplicator* cObjHumanActor::GetReplicator()
{
    return &s_replicator;
}

void cObjHumanActor::DumpKeys(FILE* file)
{
    GUARD("cObjHumanActor::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

int cObjHumanActor::ParseKey(const char* key, const char* value)
{
    GUARD("cObjHumanActor::ParseKey");
    return cObjBaseAI::ParseKey(key, value);
    UNGUARD;
}

int cObjHumanActor::RoundCount(float rollAngle)
{
    // The key is level text: NaN and anything below 1 fire one round, and the count stays where
    // an int holds it (more rounds than any weapon carries, so such a burst ends on an empty gun).
    if (!(rollAngle >= 1.0f))
        return 1;
    if (rollAngle > 1000000.0f)
        return 1000000;
    return int(rollAngle);
}

cObjWayPoint* cObjHumanActor::WayPointOf(const tEntityRef& ref)
{
    cObjEntity* e = ref.Get(GetObjMgr());
    // Asked twice a frame: a plain way point is told by its type alone, before the full cast.
    if (e && &typeid(*e) == &typeid(cObjWayPoint))
        return static_cast<cObjWayPoint*>(e);
    return dynamic_cast<cObjWayPoint*>(e);
}

namespace
{
cObjEntity* EntityByTargetName(cObjManager* manager, const char* name)
{
    if (!manager || !name || !*name)
        return nullptr;
    return manager->GetEntity(manager->GetEntityByTargetName(name, nullptr));
}
} // namespace

cObjEntity* cObjHumanActor::CommandEntity(cObjWayPoint* point)
{
    return point ? EntityByTargetName(GetObjMgr(), point->m_commandParams) : nullptr;
}

void cObjHumanActor::Use(int mode, cObjEntity* activator)
{
    GUARD("cObjHumanActor::Use");
    (void)activator;
    if (m_bDying)
        return;
    if (mode == 1 && !m_bActive)
    {
        m_bActive = 1;
        m_targetWayPoint.Clear();
        m_currentWayPoint.Clear();
        m_nAction = ACTOR_ACTION_NONE;
    }
    else if (mode == 2 && m_bActive)
    {
        m_bActive = 0;
        m_targetWayPoint.Clear();
        m_nAction = ACTOR_ACTION_NONE;
    }
    UNGUARD;
}

void cObjHumanActor::Update(float frameTime)
{
    GUARD("cObjHumanActor::Update");
    cBone* root = m_model ? m_model->GetModel() : nullptr;
    if (m_bDying && !m_bDeathFinished)
    {
        if (IsDeathEnded())
        {
            if (root)
                root->FinishAnimation();
            m_bDeathFinished = 1;
            m_bActive = 0;
            EndDie();
        }
        else
            cObjCharacter::Update(frameTime);
        return;
    }
    if (!m_bActive)
    {
        // A path may end on the frame a weapon change begins (a holster at the last way
        // point): the character's update still finishes it, or the weapon stays in the hand.
        if (WeaponChangeUnderway())
            cObjCharacter::Update(frameTime);
        return;
    }
    cObjCharacter::Update(frameTime);
    // Only a game server's actor acts: the one that holds it, or the process's.
    if (!EntityServerOf(this) && !g_entityServer)
        return;

    cObjWayPoint* current = WayPointOf(m_currentWayPoint);
    if (m_nAction == ACTOR_ACTION_DRAW)
    {
        Stop(1);
        if (!HasWeaponArmed())
            return;
        Stop(1);
        m_nAction = ACTOR_ACTION_NONE;
    }
    if (m_nAction == ACTOR_ACTION_FIRE)
        if (cObjEntityWeapon* weapon = GetHandWeapon())
        {
            Stop(1);
            if (cObjEntity* at = CommandEntity(current))
            {
                cVector3 gun;
                LookAt(at->GetGunPos(gun));
            }
            weapon->FirePrimary(1);
            weapon->StopPrimary(1);
            const int left = WeaponHasAmmo();
            // A weapon whose rounds never go down (a knife) would hold the burst forever: it
            // ends once no round has gone for a while.
            m_fBurstStall = left < m_nBurstLeft ? 0.0f : m_fBurstStall + frameTime;
            m_nBurstLeft = left;
            if (m_nAmmoAtAttack - left < m_nBurst && left > 0 && m_fBurstStall < kBurstStallTime)
                return;
            m_nAction = ACTOR_ACTION_NONE;
            Stop(1);
        }
    if (m_nAction == ACTOR_ACTION_ANIMATE)
    {
        if (root && root->GetAnimationStatus() < 1.0f)
            return;
        Stop(1);
        m_nAction = ACTOR_ACTION_NONE;
    }
    if (m_fWaitTimer > 0.0f)
    {
        Stop(1);
        if (current && current->m_command == WAYPOINT_CMD_LOOK_AT)
            if (cObjEntity* at = CommandEntity(current))
            {
                cVector3 gun;
                LookAt(at->GetGunPos(gun));
            }
        m_fWaitTimer -= frameTime;
        return;
    }
    cObjWayPoint* target = WayPointOf(m_targetWayPoint);
    if (!target && current)
    {
        // The path is over (or its next way point went away).
        m_bActive = 0;
        Stop(1);
        return;
    }

    m_currentWayPoint = m_targetWayPoint;
    current = target;
    cObjEntity* next = nullptr;
    if (!target)
        next = EntityByTargetName(GetObjMgr(), m_target);
    else
    {
        const int run = target->m_walkMode == 1 ? 1 : 0;
        if (m_nWalkFlags == 0)
            FindPath(target->m_pos, target, run, 0);
        if (WalkPath(target, run, 0))
            return;
        next = EntityByTargetName(GetObjMgr(), target->m_target);
    }
    cObjWayPoint* nextPoint = dynamic_cast<cObjWayPoint*>(next);
    m_targetWayPoint.Set(nextPoint);
    if (nextPoint && !FindPath(nextPoint->m_pos, nextPoint, nextPoint->m_walkMode == 1 ? 1 : 0, 0))
        Stop(1);
    if (current)
        ArriveAt(current);
    UNGUARD;
}

bool cObjHumanActor::WeaponChangeUnderway()
{
    cObjEntityItem* hand = GetHandItem();
    if (hand && hand->m_change)
        return true;
    cObjEntityItem* wanted = m_newWeapon >= 0 ? GetInventoryItem(m_newWeapon) : m_noWeapon;
    return wanted && hand != wanted;
}

void cObjHumanActor::ArriveAt(cObjWayPoint* point)
{
    GUARD("cObjHumanActor::ArriveAt");
    m_fWaitTimer = point->m_waitTime;
    m_angle.x = 0.0f;
    cObjEntity* e = CommandEntity(point);
    cVector3 at;
    switch (point->m_command)
    {
    case WAYPOINT_CMD_LOOK_AT:
        if (e)
            LookAt(e->GetGunPos(at));
        break;
    case WAYPOINT_CMD_FACE_AT:
        if (e)
            FaceAt(e->GetGunPos(at));
        break;
    case WAYPOINT_CMD_USE_ON:
    case WAYPOINT_CMD_USE_OFF:
    case WAYPOINT_CMD_USE_TOGGLE:
        if (e)
            e->Use(point->m_command - WAYPOINT_CMD_USE_ON + 1, this);
        break;
    case WAYPOINT_CMD_PLAY_ANIMATION_HERE:
        Stop(1);
        // An animation the model does not have would be waited for forever: none is played.
        if (m_model && point->m_commandParams && m_model->SetAnim(point->m_commandParams))
            m_nAction = ACTOR_ACTION_ANIMATE;
        break;
    case WAYPOINT_CMD_HOLSTER:
        if (HasWeaponArmed())
        {
            SwitchNoWeapon();
            Stop(1);
        }
        break;
    case WAYPOINT_CMD_UNHOLSTER:
        if (!HasWeaponArmed())
        {
            SwitchFiringWeapon();
            m_nAction = ACTOR_ACTION_DRAW;
        }
        break;
    case WAYPOINT_CMD_FIRE_AT:
        if (HasWeaponArmed())
        {
            m_nAmmoAtAttack = WeaponHasAmmo();
            m_nBurstLeft = m_nAmmoAtAttack;
            m_fBurstStall = 0.0f;
            m_nBurst = RoundCount(point->m_rollAngle);
            m_nAction = ACTOR_ACTION_FIRE;
        }
        break;
    default:
        break;
    }
    UNGUARD;
}

void cObjHumanActor::Die(const cVector3& point, const cVector3& direction)
{
    GUARD("cObjHumanActor::Die");
    cObjCharacter::Die(point, direction);
    // An inactive actor is set on its path and takes one step of it as it dies.
    Use(1, this);
    Update(0.0f);
    m_bDying = 1;
    m_bDeathFinished = 0;
    Stop(1);
    StopPrimaryFire();
    StopSecondaryFire();
    DropPrimary();
    BeginDie();
    ResetTarget();
    UNGUARD;
}
