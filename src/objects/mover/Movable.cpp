/*
 * Behaviour shared by loose props and fixed breakables: being carried, knocking against the level,
 * splashing through water, dying, and saving. Spawn loads the sounds and hooks the collision
 * callback, which leads to Collision and a knock whose loudness follows the impact. Update
 * advances the timers, copies the contact state and looks for a change between water and other
 * contents along the path moved. The carrier is held as a checked reference, with a raw pointer
 * used only to pass through the save table. The body writes its contact flag into the prop through
 * a mirror, so every change of body must be paired with CopyBodyContact.
 */
#include "objects/mover/Movable.h"

#include "entity/SaveLoad.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "model/ModelData.h"
#include "objects/level/BrushColModel.h"
#include "objects/level/LevelEntityHost.h"
#include "objects/mover/ModelClock.h"
#include "objects/mover/RotatingDoor.h"
#include "physics/PhysManager.h"
#include "physics/PhysObj.h"
#include "physics/PhysicsObject.h"
#include "platform/Crt.h"
#include "platform/Time.h"
#include "world/bsp/BspTree.h"

#include <algorithm>
#include <cmath>

cEntityReplicator cObjBaseMovable::s_replicator = {
    "cObjBaseMovable",
    static_cast<int32_t>(sizeof(cObjBaseMovable)),
    "obj_movable",
    -1,
    nullptr,
    nullptr,
    4,
    0xFFFFFF,
    "base object that can be moved around",
    "mass,death sound,death FX,break style,collision type,health,target_name,use when die",
};

cEntityReplicator cObjBreakable::s_replicator = {
    "cObjBreakable",
    static_cast<int32_t>(sizeof(cObjBreakable)),
    "obj_breakable",
    -1,
    nullptr,
    nullptr,
    4,
    0xFFFFFF,
    "object that can not move around, but can be breaked",
    "death sound,death FX,break style,collision type,health,target_name,use when die",
};

cEntityClassKeys cObjBaseMovable::s_classKeys(&cObjBaseMovable::s_replicator,
                                              &cObjEntityModel::s_classKeys, 1.0f, 1.0f, 1.0f,
                                              -1.0f, -1.0f, -1.0f);
cEntityClassKeys cObjBreakable::s_classKeys(&cObjBreakable::s_replicator,
                                            &cObjBaseMovable::s_classKeys, 1.0f, 1.0f, 1.0f, -1.0f,
                                            -1.0f, -1.0f);

// The byte sizes must match the arrays: three sound indices of 4 bytes make 12, four make 16. The
// carrier is saved through m_pPicker, which Save fills just before writing; m_picker itself is not
// in the table. A row added here also needs s_saveTableCount raised.
SAVE_TABLE_BEGIN
const tSaveVar cObjBaseMovable::s_saveTable[] = {
    SAVE_VAR(SAVE_FLOAT, cObjBaseMovable, m_fCollisionTime, 1, 4),
    SAVE_VAR(SAVE_BOOL, cObjBaseMovable, m_bColiding, 1, 4),
    SAVE_VAR(SAVE_RAW, cObjBaseMovable, m_splashSound, 1, 12),
    SAVE_VAR(SAVE_RAW, cObjBaseMovable, m_collSoundIndex, 1, 16),
    SAVE_VAR(SAVE_ENTITY_REF, cObjBaseMovable, m_pPicker, 1, 4),
    SAVE_VAR(SAVE_BOOL, cObjBaseMovable, m_bCanBePicked, 1, 4),
};
SAVE_TABLE_END
const int cObjBaseMovable::s_saveTableCount = 6;

// Shared by all props, so the limit on splash sounds counts for the whole level and not for each
// object.
uint32_t cObjBaseMovable::s_lastSplashTick = 0;

namespace
{
int LoadSound(const char* name, uint8_t value, float distance)
{
    return HostLoadSoundIndex(name, value, distance);
}
} // namespace

cObjEntity* CreatecObjBaseMovable()
{
    GUARD("CreatecObjBaseMovable");
    return SNEW cObjBaseMovable;
    UNGUARD;
}

cObjEntity* CreatecObjBreakable()
{
    GUARD("CreatecObjBreakable");
    return SNEW cObjBreakable;
    UNGUARD;
}

cObjBaseMovable::cObjBaseMovable()
{
    m_properties |= 0x0420;
    m_physModel = SNEW cPhysicsObject(m_mass, 0.1f, 0.1f, 0.1f, 0);
    m_physModel->m_testColisions = 7;
    m_health = m_baseHealth = 100.0f;
    m_deathSoundStyle = 0;
    // Must follow the creation of the body, as the mirror is attached to that body.
    CopyBodyContact(true);
}

cObjBaseMovable::~cObjBaseMovable()
{
    // The body outlives this part of the prop (the entity base deletes it): no copies into it.
    CopyBodyContact(false);
}

// Turns the mirroring of the body's contact flag into m_bodyColliding on or off, which lets Update
// read the flag without touching the body. With no body the local copy is cleared, so an old
// contact can't linger after the body is gone.
void cObjBaseMovable::CopyBodyContact(bool on)
{
    if (m_physModel && m_physModel->m_body)
        m_physModel->m_body->m_colliding.SetMirror(on ? &m_bodyColliding : nullptr);
    else
        m_bodyColliding = 0;
}

cObjBreakable::cObjBreakable()
{
    // PickBy refuses an object while this is 0, so a breakable starts out impossible to carry.
    m_bCanBePicked = 0;
    // An AI bumping into a breakable does not plan around it.
    m_bNoNodeBlock = 1;
}

cEntityReplicator* cObjBaseMovable::GetReplicator()
{
    return &s_replicator;
}
cEntityReplicator* cObjBreakable::GetReplicator()
{
    return &s_replicator;
}

void cObjBaseMovable::DumpKeys(FILE* file)
{
    GUARD("cObjBaseMovable::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}
void cObjBreakable::DumpKeys(FILE* file)
{
    GUARD("cObjBreakable::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

int cObjBaseMovable::ParseKey(const char* key, const char* value)
{
    return cObjEntityModel::ParseKey(key, value);
}

// The mirror is detached before the base load may replace the body, and the small guard object
// attaches it again when its block ends, on success, on a return of 0 and on a throw alike. Both
// carrier fields are then cleared so that what LoadFields puts into m_pPicker is the only carrier
// left for GetPicker to adopt.
int cObjBaseMovable::Load(FILE* file)
{
    GUARD("cObjBaseMovable::Load");
    // The entity's load hands it the loaded world's body: the copy of the contact flag moves
    // from the old body to that one, whatever the load's outcome (a failure throws).
    struct tFollowBody
    {
        cObjBaseMovable* m_prop;
        ~tFollowBody() { m_prop->CopyBodyContact(true); }
    };
    CopyBodyContact(false);
    {
        tFollowBody follow{this};
        if (!cObjEntityModel::Load(file))
            return 0;
    }
    m_picker.Clear();
    m_pPicker = nullptr;
    return LoadFields(file, "cObjBaseMovable", this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

int cObjBaseMovable::Save(FILE* file)
{
    GUARD("cObjBaseMovable::Save");
    if (!cObjEntityModel::Save(file))
        return 0;
    // Puts the live carrier, or null if it has gone, where the table expects it. The pointer left
    // behind is dropped by the next Update through GetPicker.
    m_pPicker = GetPicker();
    return SaveFields(file, "cObjBaseMovable", this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

void cObjBaseMovable::EnumEntities(cList<cObjEntity*>* list)
{
    GUARD("cObjBaseMovable::EnumEntities");
    cObjEntityModel::EnumEntities(list);
    ::EnumEntities(list, this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

// Returns the living carrier or null. A raw pointer from a load is turned into a reference once,
// and a reference already set takes precedence. m_pPicker is emptied in every case, so it can't
// outlive the entity it pointed to for long.
cObjEntity* cObjBaseMovable::GetPicker()
{
    // A carrier that came with a loaded game becomes a reference once it is in place.
    if (m_pPicker && !m_picker.IsSet())
        m_picker.Set(m_pPicker);
    m_pPicker = nullptr;
    return m_picker.Get(GetObjMgr());
}

void cObjBaseMovable::OnHit(cObjEntity*, const cVector3&, const cVector3&) {}

// Returns 1 if the object is now carried. Clearing m_bCanBePicked also serves as the lock: a
// second player is refused until DropBy sets it again.
int cObjBaseMovable::PickBy(cObjEntity* picker)
{
    GUARD("cObjBaseMovable::PickBy");
    if (!m_bCanBePicked || !picker || !picker->IsEntityKindOf("obj_player"))
        return 0;
    m_picker.Set(picker);
    m_bCanBePicked = 0;
    return 1;
    UNGUARD;
}

void cObjBaseMovable::DropBy(cObjEntity*)
{
    m_picker.Clear();
    m_pPicker = nullptr;
    m_bCanBePicked = 1;
}

// Used when the object itself must leave its carrier, on death or unlinking. The reference is
// cleared here as well, so that outcome doesn't depend on what the host call does with it.
void cObjBaseMovable::PickerDropObject()
{
    GUARD("cObjBaseMovable::PickerDropObject");
    // A carrier that has gone drops nothing; the object is simply free.
    if (cObjEntity* picker = GetPicker())
        HostDropPickedObject(picker);
    m_picker.Clear();
    UNGUARD;
}

void cObjBaseMovable::Precache()
{
    GUARD("cObjBaseMovable::Precache");
    char breakName[64];
    // The style number picks the file name, so m_deathSoundStyle must be final before Spawn, which
    // calls this method.
    PickBreakSound(m_deathSoundStyle, "Brk\\sb%i.wav", breakName, sizeof breakName);
    m_deathSoundIndex = LoadSound(breakName, 128, 3.0f);
    static const char* const kSplash[3] = {"Rollover\\Water1.wav", "Rollover\\Water2.wav",
                                           "Rollover\\Water3.wav"};
    static const char* const kKnock[4] = {"Rollover\\Wood1.wav", "Rollover\\Wood2.wav",
                                          "Rollover\\Wood3.wav", "Rollover\\Wood4.wav"};
    // The loop bounds here and below match the rand() % 3 and rand() % 4 picks at playback, so
    // each slot that can be chosen has been filled.
    for (int i = 0; i < 3; ++i)
        m_splashSound[i] = LoadSound(kSplash[i], 180, 1.4f);
    for (int i = 0; i < 4; ++i)
        m_collSoundIndex[i] = LoadSound(kKnock[i], 170, 0.8f);
    UNGUARD;
}

void cObjBaseMovable::Spawn()
{
    GUARD("cObjBaseMovable::Spawn");
    Precache();
    m_properties |= 0x0480;
    if (m_physModel)
    {
        m_physModel->m_callbackData = this;
        m_physModel->m_colisionCallback = &cObjBaseMovable::OnCollision;
        m_physModel->m_callbackFlags = 2;
    }
    UNGUARD;
}

// Reacts only when the other side has no owner, as with level geometry, which is also the kind of
// contact Collision searches for. Hits between two entities make no knock here.
void cObjBaseMovable::OnCollision(void* owner, void* other)
{
    if (owner && !other)
        static_cast<cObjBaseMovable*>(owner)->Collision();
}

void cObjBaseMovable::LinkWithPhysics(cPhysManager* manager)
{
    GUARD("cObjBaseMovable::LinkWithPhysics");
    cObjEntity::LinkWithPhysics(manager);
    if (manager && m_model)
        SetBrushColModel(manager, m_physModel, m_model);
    if (m_physModel)
        m_physModel->m_colFlags = m_collisionType | 0x50;
    UNGUARD;
}

// Calls the entity's link directly instead of the movable's, since the flags differ: the collision
// type is used without the extra 0x50. The mask replaces the constructor's 7 by its complement,
// and zero mass with a forced deactivation keeps the body in place.
void cObjBreakable::LinkWithPhysics(cPhysManager* manager)
{
    GUARD("cObjBreakable::LinkWithPhysics");
    cObjEntity::LinkWithPhysics(manager);
    if (!m_physModel)
        return;
    if (manager && m_model)
        SetBrushColModel(manager, m_physModel, m_model);
    m_physModel->m_colFlags = m_collisionType;
    m_physModel->m_testColisions = ~7;
    m_physModel->SetMass(0.0f);
    m_physModel->ForceDeactivateObject(1);
    UNGUARD;
}

void cObjBaseMovable::UnlinkWithPhysics(int deleteBody)
{
    GUARD("cObjBaseMovable::UnlinkWithPhysics");
    // The carrier lets go first, while the body still exists; the base call below may delete it.
    PickerDropObject();
    cObjEntity::UnlinkWithPhysics(deleteBody);
    // A deleted body took its contact flag along: none now.
    CopyBodyContact(true);
    UNGUARD;
}

// Only the direction's orientation counts, its length is divided out: (0, 0, 2) with strength 3
// becomes (0, 0, 120). A zero direction stays zero and so adds a zero impulse. The second argument
// is the offset from the body's position, which lets an off-centre hit turn the object.
void cObjBaseMovable::Impulse(const cVector3& point, const cVector3& direction, float strength)
{
    GUARD("cObjBaseMovable::Impulse");
    if (!m_physModel)
        return;
    cVector3 unit = direction;
    const float length = unit.Length();
    if (length != 0.0f)
        unit = VectorScale(unit, 1.0f / length);
    m_physModel->AddImpulse(VectorScale(unit, strength * 40.0f),
                            VectorSubtract(point, m_physModel->m_body->m_pos));
    UNGUARD;
}

void cObjBaseMovable::Die(const cVector3& point, const cVector3& direction)
{
    GUARD("cObjBaseMovable::Die");
    // An object already marked for removal is left alone, so a further hit doesn't repeat the drop
    // and the death effects.
    if (m_flags & kEntityFlagRemove)
        return;
    PickerDropObject();
    DieFx(&point, &direction);
    cObjEntity::Die(point, direction);
    UNGUARD;
}

void cObjBaseMovable::Update(float frameTime)
{
    GUARD("cObjBaseMovable::Update");
    // Adopts a carrier from a loaded game at the first update, and clears the pointer that Save
    // leaves.
    if (m_pPicker)
        GetPicker();
    UpdateModelEntity(*this, frameTime);
    m_fCollisionTime += frameTime;
    m_bColiding = (m_physModel && m_bodyColliding) ? 1 : 0;

    // The water test, only once the object moved 0.1 since the last one. A resting object
    // leaves before the square root: below 0.0099 the distance is surely below 0.1.
    const cVector3 moved = VectorSubtract(m_pos, m_lastWaterPos);
    const float squared = moved.x * moved.x + moved.y * moved.y + moved.z * moved.z;
    if (squared < 0.0099f)
        return;
    const float d = sqrtf(squared);
    // The last tested position is kept on this return, so slow movement adds up. At 0.04 a frame
    // in a straight line the distances are 0.04, 0.08 and 0.12, and the third frame runs the test.
    // It also means d is at least 0.1 when WaterCrossing divides by it.
    if (d < 0.1f)
        return;

    // The probe, just above the object, in the update itself: a falling object takes it every
    // frame. Only a change of water state casts the crossing ray, which is a call of its own.
    int contents = 0;
    int leaf = -1;
    if (const cBspTree* world = g_world)
    {
        const cVector3 probe = VectorAdd(m_pos, cVector3(0.0f, 0.1f, 0.0f));
        leaf = g_world->GetLeaf(probe, 0);
        // Without a world, or with a leaf outside the array, the contents stay 0, which counts as
        // not being in water.
        if (leaf >= 0 && leaf < world->m_leafCount)
            contents = world->m_leaves[leaf].m_content;
    }
    if (contents != m_lastContents)
    {
        // Contents of 1 stand for water here. Going from 0 to 1 or from 1 to 0 casts the ray;
        // going from 0 to another non-water value is only remembered.
        if (contents == 1 || m_lastContents == 1)
            WaterCrossing(d);
        m_lastContents = contents;
    }
    // Updated after the crossing test, because WaterCrossing still needs the old position and leaf
    // as the start of its ray.
    m_lastWaterPos = m_pos;
    m_lastLeaf = leaf;
    UNGUARD;
}

// Finds where the path since the last test met the water surface and puts a splash there. The
// argument d must be the distance from m_lastWaterPos to m_pos, as it serves both to normalise the
// direction and to set the ray's length. The extra 0.2 carries the ray past the current position.
// Only a hit with water on one of its two sides counts.
void cObjBaseMovable::WaterCrossing(float d)
{
    GUARD("cObjBaseMovable::WaterCrossing");
    if (!g_world)
        return;
    const cVector3 from = VectorAdd(m_lastWaterPos, cVector3(0.0f, 0.1f, 0.0f));
    const cVector3 way = VectorScale(VectorSubtract(m_pos, m_lastWaterPos), 1.0f / d);
    // What is read of the answer, set: a block clear of the whole record costs more.
    tRayHit hit;
    hit.m_kind = BSP_HIT_NONE;
    hit.m_point.Set(0.0f, 0.0f, 0.0f);
    hit.m_contentBefore = hit.m_contentAfter = 0;
    // The ray starts at the last test's probe: its leaf spares the walk the way down.
    if (g_world->RayHit(from, way, d + 0.2f, &hit, 0xC35, m_lastLeaf) && hit.m_kind == 3 &&
        (hit.m_contentBefore == 1 || hit.m_contentAfter == 1))
    {
        const cVector3 at = VectorAdd(hit.m_point, cVector3(0.0f, 0.008f, 0.0f));
        HostSendFX(at, cVector3(-90.0f, 0.0f, 0.0f), 7);
        const uint32_t now = GetTickCount();
        // Limits the sound to one in more than 200 milliseconds, while the effect above is sent
        // for each crossing. The unsigned subtraction stays right when the tick counter wraps:
        // from 0xFFFFFFF0 to 0x000000F0 it gives 256.
        if (now - s_lastSplashTick > 200u)
        {
            s_lastSplashTick = now;
            HostPlaySound(m_splashSound[rand() % 3], hit.m_point, 100, 0, 0);
        }
    }
    UNGUARD;
}

// Turns the reported contact into a knock. It needs 0.3 since the last one handled and an object
// at least 5.0 old, so props settling right after they appear stay silent. These early returns
// leave the timer running, whereas a contact that gets past them restarts it even if it proves too
// weak to be heard.
void cObjBaseMovable::Collision()
{
    GUARD("cObjBaseMovable::Collision");
    if (!(m_fCollisionTime >= 0.3f) || !(m_lifeTime >= 5.0) || !m_physModel)
        return;
    const cPhysObj* body = m_physModel->m_body;
    // The contact the manager recorded last for this body (the one being reported), else the
    // last one the body keeps.
    bool found = false;
    cVector3 P, N;
    // Searches from the newest record back, so the first match is the latest level contact of this
    // body.
    if (const cPhysManager* manager = m_physModel->m_physManager)
        for (int i = manager->m_nColData - 1; i >= 0 && !found; --i)
        {
            const tPhysManagerColisionData& d = manager->m_colData[i];
            if (d.m_withLevel && d.m_slotA == body->m_index)
            {
                P = d.m_contact.m_point;
                N = d.m_contact.m_normal;
                found = true;
            }
        }
    if (!found && body->m_nContacts > 0)
    {
        P = body->m_contacts[body->m_nContacts - 1].m_point;
        N = body->m_contacts[body->m_nContacts - 1].m_normal;
        found = true;
    }
    // An immovable body (no mass) never knocks: its mass would be infinite.
    if (body->m_invMass != 0.0f && found)
    {
        const cVector3 r = VectorSubtract(P, body->m_pos);
        // Velocity of the body at the contact point: a spinning object can strike hard there even
        // when its centre hardly moves.
        const cVector3 u = VectorAdd(body->m_linVel, CrossProduct(body->m_angVel, r));
        // Speed along the normal times mass times 0.2; sliding along a surface adds nothing. With
        // mass 1 and a normal speed of 3.1 the impact is 0.62, above the 0.4 threshold, and the
        // volume is 20 plus the whole part of 17.6, so 37. From about 1.4 on it stays at 100,
        // which keeps the value within a byte.
        const float impact = fabsf(DotProduct(N, u)) * (1.0f / body->m_invMass) * 0.2f;
        if (impact >= 0.4f && std::isfinite(impact))
        {
            const float loud = std::min(100.0f, 20.0f + std::trunc((impact - 0.4f) * 80.0f));
            // The sound is placed 0.1 along the contact normal from the point of contact, not
            // exactly on the surface.
            HostPlaySound(m_collSoundIndex[rand() % 4], VectorAdd(P, VectorScale(N, 0.1f)),
                          uint8_t(loud), 0, 0);
        }
    }
    m_fCollisionTime = 0.0f;
    UNGUARD;
}
