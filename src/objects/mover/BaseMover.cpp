/*
 * Moves a brush body along a straight line held by a prismatic joint, and runs the state machine
 * that decides when it travels, waits or rests. Spawn makes the joint and leaves the mover
 * stopped; Use calls Start or Stop, and Start hands over to the virtual Next, where derived movers
 * choose a destination and call SetTarget. Each update then steps m_state: arrival on the joint's
 * line leads to waiting, and the end of the wait leads to Next again. The joint must exist before
 * SetTarget or SetTargetNow runs, and it may be made before or after the body joins a physics
 * world.
 */
#include "objects/mover/BaseMover.h"

#include "entity/SaveLoad.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "model/ModelData.h"
#include "objects/level/BrushColModel.h"
#include "objects/level/LevelEntityHost.h"
#include "objects/mover/MoverJoint.h"
#include "physics/Joint.h"
#include "physics/PhysManager.h"
#include "physics/PhysicsObject.h"
#include "physics/Spring.h"

#include <cstring>

cEntityReplicator cObjBaseMover::s_replicator = {
    "cObjBaseMover",
    static_cast<int32_t>(sizeof(cObjBaseMover)),
    "obj_base_mover",
    -1,
    nullptr,
    nullptr,
    1,
    0xFFFFFF,
    "base object that can push around other objects",
    "",
};

cEntityClassKeys cObjBaseMover::s_classKeys(&cObjBaseMover::s_replicator,
                                            &cObjEntityModel::s_classKeys, 1.0f, 1.0f, 1.0f, -1.0f,
                                            -1.0f, -1.0f);

// The entity reference is saved through m_pLastTarget, because m_lastTarget itself is not in the
// table. The count below the table is written by hand and must change with the entries.
SAVE_TABLE_BEGIN
const tSaveVar cObjBaseMover::s_saveTable[] = {
    SAVE_VAR(SAVE_JOINT, cObjBaseMover, m_joint, 1, 8),
    SAVE_VAR(SAVE_FLOAT, cObjBaseMover, m_speed, 1, 4),
    SAVE_VAR(SAVE_INT, cObjBaseMover, m_state, 1, 4),
    SAVE_VAR(SAVE_FLOAT, cObjBaseMover, m_timer, 1, 4),
    SAVE_VAR(SAVE_FLOAT, cObjBaseMover, m_delayTime, 1, 4),
    SAVE_VAR(SAVE_VECTOR, cObjBaseMover, m_direction, 1, 12),
    SAVE_VAR(SAVE_VECTOR, cObjBaseMover, m_vectSpeed, 1, 12),
    SAVE_VAR(SAVE_VECTOR, cObjBaseMover, m_nextTargetPoint, 1, 12),
    SAVE_VAR(SAVE_INT, cObjBaseMover, m_bTargetReached, 1, 4),
    SAVE_VAR(SAVE_ENTITY_REF, cObjBaseMover, m_pLastTarget, 1, 4),
};
SAVE_TABLE_END
const int cObjBaseMover::s_saveTableCount = 10;

namespace
{
cKeyFloatProperty s_keySpeed("speed", "object speed", 1.0f);
cKeyDirectionProperty s_keyDirection("direction", "movement direction", 0.0f, 0.0f, 0.0f);

// Runs during static initialisation to fill the class's key list. It must stay below s_classKeys
// and both key objects, since statics of one source are constructed from top to bottom.
int RegisterBaseMoverKeys()
{
    cObjBaseMover::s_classKeys.m_keys.Add(&s_keySpeed);
    cObjBaseMover::s_classKeys.m_keys.Add(&s_keyDirection);
    return 2;
}
const int s_baseMoverKeyCount = RegisterBaseMoverKeys();

// Gives null for a missing joint and also for a joint whose constraint is of another type, so
// callers test the result before using it.
cPrismatic* PrismaticOf(cJoint* joint)
{
    return joint ? dynamic_cast<cPrismatic*>(joint->m_pConstraint) : nullptr;
}
} // namespace

cObjEntity* CreatecObjBaseMover()
{
    GUARD("CreatecObjBaseMover");
    return SNEW cObjBaseMover;
    UNGUARD;
}

cObjBaseMover::cObjBaseMover()
{
    m_properties |= 0x0420;
    // A moving platform or door must not close the path-grid nodes an AI plans across.
    m_bNoNodeBlock = 1;
    m_physModel = SNEW cPhysicsObject(0.0f, 0);
    m_physModel->m_testColisions = ~7;
}

// The joint has m_physModel as its body, so it is released here, before the base destructors run.
cObjBaseMover::~cObjBaseMover()
{
    GUARD("cObjBaseMover::~cObjBaseMover");
    ReleaseMoverJoint(m_joint, true);
    UNGUARD;
}

cEntityReplicator* cObjBaseMover::GetReplicator()
{
    return &s_replicator;
}

void cObjBaseMover::DumpKeys(FILE* file)
{
    GUARD("cObjBaseMover::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

int cObjBaseMover::ParseKey(const char* key, const char* value)
{
    GUARD("cObjBaseMover::ParseKey");
    if (key && TextEqualNoCase(key, s_keySpeed.m_name))
    {
        m_speed = s_keySpeed.Read(value);
        return 1;
    }
    if (key && TextEqualNoCase(key, s_keyDirection.m_name))
    {
        m_direction = s_keyDirection.Read(value);
        return 1;
    }
    return cObjEntityModel::ParseKey(key, value);
    UNGUARD;
}

int cObjBaseMover::Load(FILE* file)
{
    GUARD("cObjBaseMover::Load");
    if (!cObjEntityModel::Load(file))
        return 0;
    // A loaded mover is placed where its body is; the joint was made again by the physics.
    if (m_joint && !m_joint->GetPhysManager())
        SDELETE(m_joint);
    // The pointer is dropped even when a physics manager still holds the joint; the table's joint
    // field then supplies the loaded one. The last target is cleared too, because
    // AdoptLoadedTarget takes a loaded pointer only while m_lastTarget is unset.
    m_joint = nullptr;
    m_lastTarget.Clear();
    m_pLastTarget = nullptr;
    return LoadFields(file, "cObjBaseMover", this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

int cObjBaseMover::Save(FILE* file)
{
    GUARD("cObjBaseMover::Save");
    if (!cObjEntityModel::Save(file))
        return 0;
    // The pointer stays set after the save. The next AdoptLoadedTarget drops it, as m_lastTarget
    // already holds the same entity.
    m_pLastTarget = GetLastTarget();
    return SaveFields(file, "cObjBaseMover", this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

void cObjBaseMover::EnumEntities(cList<cObjEntity*>* list)
{
    GUARD("cObjBaseMover::EnumEntities");
    cObjEntityModel::EnumEntities(list);
    ::EnumEntities(list, this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

void cObjBaseMover::Draw()
{
    GUARD("cObjBaseMover::Draw");
    cObjEntityModel::Draw();
    UNGUARD;
}

void cObjBaseMover::Precache() {}

// Adopting first gives the right answer even between a load and the first update.
cObjEntity* cObjBaseMover::GetLastTarget()
{
    AdoptLoadedTarget();
    return m_lastTarget.Get(GetObjMgr());
}

void cObjBaseMover::Spawn()
{
    GUARD("cObjBaseMover::Spawn");
    ASSERT(m_physModel);
    if (!m_physModel)
        return;
    m_physModel->m_testColisions = ~7;
    // Releasing any earlier joint first keeps a second Spawn from leaving two joints on the body.
    ReleaseMoverJoint(m_joint, true);
    m_joint = SNEW cJoint(3);
    m_joint->SetBodies(m_physModel, nullptr);
    // A body already in a world takes its joint now; otherwise LinkWithPhysics adds it.
    if (m_physModel->m_physManager)
        m_physModel->m_physManager->AddJoint(m_joint);
    const cVector3 here = m_pos;
    // Needs the joint made above. Targeting its own position leaves the mover at rest where it was
    // placed.
    SetTargetNow(&here);
    m_timer = 0.0f;
    m_delayTime = 0.0f;
    m_bTargetReached = 1;
    m_state = MOVER_STOPPED;
    UNGUARD;
}

void cObjBaseMover::LinkWithPhysics(cPhysManager* manager)
{
    GUARD("cObjBaseMover::LinkWithPhysics");
    cObjEntity::LinkWithPhysics(manager);
    if (!manager || !m_physModel)
        return;
    SetBrushColModel(manager, m_physModel, m_model);
    m_physModel->m_colFlags = m_collisionType | 0x50;
    // A joint that already has a manager was added by Spawn or an earlier link and must not be
    // added twice.
    if (m_joint && !m_joint->GetPhysManager())
        manager->AddJoint(m_joint);
    UNGUARD;
}

void cObjBaseMover::UnlinkWithPhysics(int deleteBody)
{
    GUARD("cObjBaseMover::UnlinkWithPhysics");
    // The joint refers to the body, so it goes before the base class unlinks that body.
    ReleaseMoverJoint(m_joint, deleteBody != 0);
    cObjEntity::UnlinkWithPhysics(deleteBody);
    UNGUARD;
}

void cObjBaseMover::SetTargetNow(const cVector3* point)
{
    GUARD("cObjBaseMover::SetTargetNow");
    ASSERT(m_joint);
    cPrismatic* prismatic = PrismaticOf(m_joint);
    ZR_JOINT_ASSERT(prismatic != nullptr, "m_joint->constraint");
    SetPos(*point);
    // The position was set just before, so both ends given to the constraint are the same point
    // and the line has no length.
    if (prismatic)
        prismatic->Init(point, &m_pos);
    if (m_physModel)
        m_physModel->SetLinearSpeed(m_vectSpeed);
    UNGUARD;
}

// Lays the joint's line from the present position to the point and gives the body a velocity of
// m_speed along it. From (0,0,0) to (0,0,64) at speed 2 the unit vector is (0,0,1) and the
// velocity (0,0,2). A point equal to the position gives zero velocity without a division by zero.
// The caller sets m_state and m_bTargetReached.
void cObjBaseMover::SetTarget(const cVector3* point)
{
    GUARD("cObjBaseMover::SetTarget");
    ASSERT(m_physModel);
    ASSERT(m_joint);
    cPrismatic* prismatic = PrismaticOf(m_joint);
    ZR_JOINT_ASSERT(prismatic != nullptr, "m_joint->constraint");
    const cVector3 here = m_pos;
    if (prismatic)
        prismatic->Init(point, &here);
    const cVector3 way = VectorSubtract(*point, here);
    const float length = way.Length();
    const cVector3 unit = length != 0.0f ? VectorScale(way, 1.0f / length) : way;
    m_vectSpeed = VectorScale(unit, m_speed);
    if (m_physModel)
        m_physModel->SetLinearSpeed(m_vectSpeed);
    UNGUARD;
}

void cObjBaseMover::StartMoveSound()
{
    GUARD("cObjBaseMover::StartMoveSound");
    if (m_soundIndex == -1)
        return;
    m_soundHandle = HostPlaySoundWithEnt(m_soundIndex, m_id, m_pos, 100,
                                         uint8_t(m_bLoopSound ? 1 : 0), m_soundKind);
    UNGUARD;
}

// A mover stopped in mid travel still has m_bTargetReached at 0, so it does not go straight to
// Next. With m_timer 0 and m_delayTime 1 it enters the waiting state, and StepState calls Next
// once that second has passed.
void cObjBaseMover::Start()
{
    GUARD("cObjBaseMover::Start");
    if (!m_bTargetReached)
    {
        m_state = m_timer >= m_delayTime ? MOVER_TRAVELLING : MOVER_WAITING;
        return;
    }
    Next();
    UNGUARD;
}

void cObjBaseMover::Next()
{
    GUARD("cObjBaseMover::Next");
    StartMoveSound();
    UNGUARD;
}

void cObjBaseMover::Stop()
{
    GUARD("cObjBaseMover::Stop");
    if (m_physModel)
        m_physModel->DeactivateObject(1);
    // Must be zeroed before SetTargetNow, which hands m_vectSpeed to the body.
    m_vectSpeed = cVector3(0.0f, 0.0f, 0.0f);
    const cVector3 here = m_pos;
    SetTargetNow(&here);
    m_state = MOVER_STOPPED;
    // A mover that never sounded still sends the stop of -1, as the clients expect.
    HostStopLoopingSound(m_soundHandle);
    m_soundHandle = -1;
    UNGUARD;
}

// The name test applies only when the mover has a name and there is an activator; otherwise the
// use goes through. As the name is searched for inside the target text, one text may name several
// movers.
void cObjBaseMover::Use(int mode, cObjEntity* activator)
{
    GUARD("cObjBaseMover::Use");
    // Only an activator whose target text names the mover (letter case counts) may use it.
    if (m_targetName && *m_targetName && activator)
        if (!activator->m_target || !*activator->m_target ||
            !strstr(activator->m_target, m_targetName))
            return;
    // A waiting mover does not count as stopped, so mode 1 leaves it alone while modes 2 and 3
    // stop it.
    switch (mode)
    {
    case 1:
        if (m_state == MOVER_STOPPED)
            Start();
        break;
    case 2:
        if (m_state != MOVER_STOPPED)
            Stop();
        break;
    case 3:
        if (m_state == MOVER_STOPPED)
            Start();
        else
            Stop();
        break;
    default:
        break;
    }
    UNGUARD;
}

void cObjBaseMover::Update(float frameTime)
{
    GUARD("cObjBaseMover::Update");
    MoverUpdate(frameTime);
    UNGUARD;
}

void cObjBaseMover::StepState(float frameTime)
{
    GUARD("cObjBaseMover::StepState");
    switch (m_state)
    {
    case MOVER_WAITING:
        m_timer += frameTime;
        if (m_timer >= m_delayTime)
        {
            // The timer and state are set before Next because an override may replace them, as the
            // door's does when it ends its cycle in MOVER_STOPPED. With a delay of 1 and frames of
            // 0.25, Next runs on the fourth step.
            m_timer = 0.0f;
            m_state = MOVER_TRAVELLING;
            Next();
        }
        break;
    case MOVER_TRAVELLING:
        if (cPrismatic* prismatic = PrismaticOf(m_joint))
            if (prismatic->onTarget(1))
            {
                // The wait is counted from the following step, so even a delay of 0 leaves one
                // update between arrival and Next.
                m_bTargetReached = 1;
                m_state = MOVER_WAITING;
            }
        break;
    case MOVER_PLACE_START:
    case MOVER_PLACE_STAY:
    {
        // Both starting states place the mover on its first way point; they differ only in whether
        // it then starts or rests. Without a way point it stays where it is.
        const int start = m_state == MOVER_PLACE_START;
        cObjEntity* first = FindNextTarget(nullptr);
        m_lastTarget.Set(first);
        if (first)
        {
            const cVector3 at = first->m_pos;
            SetTargetNow(&at);
            SetTargetEntity(first->m_target);
        }
        if (start)
            Start();
        else
            m_state = MOVER_STOPPED;
        break;
    }
    default:
        break;
    }
    UNGUARD;
}
