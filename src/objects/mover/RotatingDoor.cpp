/*
 * Runs a brush door as a rigid body on a hinge. Keys are parsed into fields first; Spawn then
 * turns them into a mass, a joint and angle limits, and LinkWithPhysics and UnlinkWithPhysics put
 * that joint into the physics world and take it out. Update compares the body's speed from frame
 * to frame for creaks and applies a lock left over from Spawn. Use, Update and Spawn share
 * m_rlock, which has to stay in step with the Lock and Unlock calls on the body. The wind variant
 * adds timed pushes that go through the same Impulse as shots.
 */
#include "objects/mover/RotatingDoor.h"

#include "entity/ObjManager.h"
#include "entity/SaveLoad.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "objects/level/BrushColModel.h"
#include "objects/level/LevelEntityHost.h"
#include "objects/level/OwnedText.h"
#include "objects/mover/MoverJoint.h"
#include "physics/Hinge.h"
#include "physics/Joint.h"
#include "physics/PhysManager.h"
#include "physics/PhysObj.h"
#include "physics/PhysicsObject.h"
#include "platform/Crt.h"
#include "platform/Time.h"
#include "render/Render.h"

#include <cmath>
#include <cstdio>
#include <cstring>

cEntityReplicator cObjRotatingDoor::s_replicator = {
    "cObjRotatingDoor",
    static_cast<int32_t>(sizeof(cObjRotatingDoor)),
    "obj_rotating_door",
    -1,
    nullptr,
    nullptr,
    4,
    0xFFFFFF,
    "base rotating door",
    "target_name,rlock,rteam,pivot,rotate CCW,rotate CW,rotation axe,mass,death sound,open "
    "sound,collision type,break style,health,use when die",
};

cEntityReplicator cObjWindDoor::s_replicator = {
    "cObjWindDoor",
    static_cast<int32_t>(sizeof(cObjWindDoor)),
    "obj_wind_door",
    -1,
    nullptr,
    nullptr,
    4,
    0xFFFFFF,
    "rotating door blown up by the wind",
    "target_name,rlock,rteam,pivot,rotate CCW,rotate CW,rotation axe,mass,death sound,collision "
    "type,break style,health,use when die,impulse,timer",
};

cEntityClassKeys cObjRotatingDoor::s_classKeys(&cObjRotatingDoor::s_replicator,
                                               &cObjEntityModel::s_classKeys, 1.0f, 1.0f, 1.0f,
                                               -1.0f, -1.0f, -1.0f);
cEntityClassKeys cObjWindDoor::s_classKeys(&cObjWindDoor::s_replicator,
                                           &cObjRotatingDoor::s_classKeys, 1.0f, 1.0f, 1.0f, -1.0f,
                                           -1.0f, -1.0f);

// The count after the table is written by hand and must equal the number of rows, now 10. The raw
// row of 20 bytes is m_openSound, five indices of 4 bytes, so resizing that array means changing
// the row too.
SAVE_TABLE_BEGIN
const tSaveVar cObjRotatingDoor::s_saveTable[] = {
    SAVE_VAR(SAVE_JOINT, cObjRotatingDoor, m_joint, 1, 8),
    SAVE_VAR(SAVE_STRING, cObjRotatingDoor, m_pivot, 1, 8),
    SAVE_VAR(SAVE_INT, cObjRotatingDoor, m_axe, 1, 4),
    SAVE_VAR(SAVE_FLOAT, cObjRotatingDoor, m_minAngle, 1, 4),
    SAVE_VAR(SAVE_FLOAT, cObjRotatingDoor, m_maxAngle, 1, 4),
    SAVE_VAR(SAVE_INT, cObjRotatingDoor, m_rlock, 1, 4),
    SAVE_VAR(SAVE_INT, cObjRotatingDoor, m_rteam, 1, 4),
    SAVE_VAR(SAVE_FLOAT, cObjRotatingDoor, m_fLastSpd, 1, 4),
    SAVE_VAR(SAVE_RAW, cObjRotatingDoor, m_openSound, 1, 20),
    SAVE_VAR(SAVE_INT, cObjRotatingDoor, m_nSounds, 1, 4),
};
SAVE_TABLE_END
const int cObjRotatingDoor::s_saveTableCount = 10;

namespace
{
cKeyStringProperty s_keyDoorPivot("pivot", "object to rotate around", "");
cKeyChoiceProperty s_keyRLock("rlock", "door lock", 2,
                              NewItemListElement(1, "Locked",
                                                 NewItemListElement(2, "Unlocked", nullptr)));
cKeyIntProperty s_keyRTeam("rteam", "team that owns this door", -1);
cKeyChoiceProperty s_keyAxe(
    "rotation axe", "axe to rotate about (from pivot object)", 1,
    NewItemListElement(0, "x axis",
                       NewItemListElement(1, "y axis", NewItemListElement(2, "z axis", nullptr))));
cKeyChoiceProperty s_keyOpenSound(
    "open sound", "open sound type", 0,
    NewItemListElement(0, "wood",
                       NewItemListElement(1, "metal", NewItemListElement(2, "prison", nullptr))));
cKeyFloatProperty s_keyRotateCW("rotate CW", ".....", 90.0f);
cKeyFloatProperty s_keyRotateCCW("rotate CCW", ".....", 90.0f);
cKeyFloatProperty s_keyImpulse("impulse", ".....", 0.0f);
cKeyFloatProperty s_keyTimer("timer", ".....", 0.0f);

// Runs as the initializer of s_rotatingDoorKeyCount. Statics of one source file are built from top
// to bottom, so the class keys and properties above already exist; moving the call above them
// would add to unbuilt lists. The result 9 is seven door keys plus two wind keys.
int RegisterRotatingDoorKeys()
{
    cKeyProperty* keys[] = {&s_keyDoorPivot,     &s_keyRLock,    &s_keyRTeam,    &s_keyAxe,
                            &s_keyOpenSound, &s_keyRotateCW, &s_keyRotateCCW};
    for (cKeyProperty* key : keys)
        cObjRotatingDoor::s_classKeys.m_keys.Add(key);
    cObjWindDoor::s_classKeys.m_keys.Add(&s_keyImpulse);
    cObjWindDoor::s_classKeys.m_keys.Add(&s_keyTimer);
    return 9;
}
const int s_rotatingDoorKeyCount = RegisterRotatingDoorKeys();

int LoadSound(const char* name, uint8_t value, float distance)
{
    return HostLoadSoundIndex(name, value, distance);
}

// Null both for a missing joint and for one whose constraint is not a hinge, so callers test the
// result before using it.
cHinge* HingeOf(cJoint* joint)
{
    return joint ? dynamic_cast<cHinge*>(joint->m_pConstraint) : nullptr;
}
} // namespace

// The format must take exactly one integer, which is 1 or 2. Styles 1, 2, 3, 4 and 6 draw a second
// random number, so the style decides how far the random sequence moves.
void PickBreakSound(int style, const char* firstPickFormat, char* out, size_t size)
{
    // The first pick is drawn even when the style replaces it, so seeded runs stay in step.
    snprintf(out, size, firstPickFormat, rand() % 2 + 1);
    switch (style)
    {
    case 0:
        snprintf(out, size, "Brk\\device1.wav");
        break;
    case 1:
        snprintf(out, size, "Brk\\met%i.wav", rand() % 2 + 1);
        break;
    case 2:
        snprintf(out, size, "Brk\\glsdoor%i.wav", rand() % 2 + 1);
        break;
    case 3:
        snprintf(out, size, "Brk\\glass%i.wav", rand() % 3 + 1);
        break;
    case 4:
        snprintf(out, size, "Brk\\sb%i.wav", rand() % 2 + 1);
        break;
    case 5:
        snprintf(out, size, "Brk\\exp1.wav");
        break;
    case 6:
        snprintf(out, size, "Brk\\door%i.wav", rand() % 2 + 1);
        break;
    // An unlisted style keeps the first pick: with "Brk\\door%i.wav" and an odd draw, out stays
    // "Brk\\door2.wav".
    default:
        break;
    }
}

cObjEntity* CreatecObjRotatingDoor()
{
    GUARD("CreatecObjRotatingDoor");
    return SNEW cObjRotatingDoor;
    UNGUARD;
}

cObjEntity* CreatecObjWindDoor()
{
    GUARD("CreatecObjWindDoor");
    return SNEW cObjWindDoor;
    UNGUARD;
}

cObjRotatingDoor::cObjRotatingDoor()
{
    m_properties |= 0x0420;
    // The body exists from construction on, with the mass m_mass has before any key is parsed. The
    // mask ~7 sets every bit except the lowest three; Spawn sets the same value again.
    m_physModel = SNEW cPhysicsObject(m_mass, 0.1f, 0.1f, 0.1f, 0);
    m_physModel->m_testColisions = ~7;
    m_health = m_baseHealth = 200.0f;
    m_deathSoundStyle = 0;
}

cObjRotatingDoor::~cObjRotatingDoor()
{
    GUARD("cObjRotatingDoor::~cObjRotatingDoor");
    // The joint refers to the body in m_physModel, a base class member, so it goes before the base
    // destructor runs.
    ReleaseMoverJoint(m_joint, true);
    FreeOwnedText(m_pivot);
    UNGUARD;
}

cEntityReplicator* cObjRotatingDoor::GetReplicator()
{
    return &s_replicator;
}
cEntityReplicator* cObjWindDoor::GetReplicator()
{
    return &s_replicator;
}

void cObjRotatingDoor::DumpKeys(FILE* file)
{
    GUARD("cObjRotatingDoor::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}
void cObjWindDoor::DumpKeys(FILE* file)
{
    GUARD("cObjWindDoor::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

// Returns 1 when a key is taken here and 0 for a null key; an unknown key is left to the model
// entity, whose answer is returned.
int cObjRotatingDoor::ParseKey(const char* key, const char* value)
{
    GUARD("cObjRotatingDoor::ParseKey");
    if (!key)
        return 0;
    if (TextEqualNoCase(key, s_keyDoorPivot.m_name))
    {
        // The new text is read before the old one is freed, so a value that points into the old
        // m_pivot is still readable.
        char* text = s_keyDoorPivot.Read(value);
        FreeOwnedText(m_pivot);
        m_pivot = text;
        return 1;
    }
    // Pairs each choice key with the field it fills. A further choice key needs a row here and an
    // entry in RegisterRotatingDoorKeys.
    struct
    {
        cKeyChoiceProperty* key;
        int32_t* field;
    } choices[] = {
        {&s_keyRLock, &m_rlock}, {&s_keyAxe, &m_axe}, {&s_keyOpenSound, &m_openSoundType}};
    for (const auto& c : choices)
        if (TextEqualNoCase(key, c.key->m_name))
        {
            *c.field = c.key->Read(value);
            return 1;
        }
    if (TextEqualNoCase(key, s_keyRTeam.m_name))
    {
        m_rteam = s_keyRTeam.Read(value);
        return 1;
    }
    // CW fills m_minAngle and CCW fills m_maxAngle, the two limits Spawn passes to the hinge in
    // that order: CW 30 and CCW 110 become SetAngleConstraintRel(30, 110).
    if (TextEqualNoCase(key, s_keyRotateCW.m_name))
    {
        m_minAngle = s_keyRotateCW.Read(value);
        return 1;
    }
    if (TextEqualNoCase(key, s_keyRotateCCW.m_name))
    {
        m_maxAngle = s_keyRotateCCW.Read(value);
        return 1;
    }
    return cObjEntityModel::ParseKey(key, value);
    UNGUARD;
}

// A null key fails both tests and reaches the door's ParseKey, which returns 0 for it.
int cObjWindDoor::ParseKey(const char* key, const char* value)
{
    GUARD("cObjWindDoor::ParseKey");
    if (key && TextEqualNoCase(key, s_keyImpulse.m_name))
    {
        m_windImpulse = s_keyImpulse.Read(value);
        return 1;
    }
    if (key && TextEqualNoCase(key, s_keyTimer.m_name))
    {
        m_windTimer = s_keyTimer.Read(value);
        return 1;
    }
    return cObjRotatingDoor::ParseKey(key, value);
    UNGUARD;
}

// Reads the base part first and then this table, the order in which Save writes them. A failed
// base read returns before any field of this class is touched.
int cObjRotatingDoor::Load(FILE* file)
{
    GUARD("cObjRotatingDoor::Load");
    if (!cObjEntityModel::Load(file))
        return 0;
    // The pivot has a row in the table, so its present text is released before that row is read;
    // once cleared, the pointer cannot dangle if the read stops early.
    FreeOwnedText(m_pivot);
    m_pivot = nullptr;
    return LoadFields(file, "cObjRotatingDoor", this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

int cObjRotatingDoor::Save(FILE* file)
{
    GUARD("cObjRotatingDoor::Save");
    if (!cObjEntityModel::Save(file))
        return 0;
    return SaveFields(file, "cObjRotatingDoor", this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

void cObjRotatingDoor::EnumEntities(cList<cObjEntity*>* list)
{
    GUARD("cObjRotatingDoor::EnumEntities");
    cObjEntityModel::EnumEntities(list);
    ::EnumEntities(list, this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

// The empty bodies replace whatever the base class does for a path update or a hit, so neither
// call changes the door.
void cObjRotatingDoor::UpdatePath(cPathGrid*) {}
void cObjRotatingDoor::OnHit(cObjEntity*, const cVector3&, const cVector3&) {}

// Looks up the pivot by name on each call and takes only its position; its orientation plays no
// part. Without a match the point lies one unit towards negative x from the door: a door at (10,
// 0, 5) hinges at (9, 0, 5).
void cObjRotatingDoor::GetAxeAndPoint(cVector3* axis, cVector3* point)
{
    GUARD("cObjRotatingDoor::GetAxeAndPoint");
    ASSERT(m_pivot);
    // The first entity of the door's manager (the game server's table) of that target name.
    cObjEntity* pivot = nullptr;
    if (m_pivot && GetObjMgr())
        for (int i = 0; i < GetObjMgr()->m_nEntities && !pivot; ++i)
        {
            cObjEntity* e = GetObjMgr()->m_entities[i];
            if (e && TextEqualNoCase(e->m_targetName ? e->m_targetName : "", m_pivot))
                pivot = e;
        }
    *point = pivot ? pivot->m_pos : VectorSubtract(m_pos, cVector3(1.0f, 0.0f, 0.0f));
    // The axis is a unit vector along a world axis. Any value other than 0 and 2 gives y.
    switch (m_axe)
    {
    case 0:
        *axis = cVector3(1.0f, 0.0f, 0.0f);
        break;
    case 2:
        *axis = cVector3(0.0f, 0.0f, 1.0f);
        break;
    default:
        *axis = cVector3(0.0f, 1.0f, 0.0f);
        break;
    }
    UNGUARD;
}

void cObjRotatingDoor::Precache()
{
    GUARD("cObjRotatingDoor::Precache");
    char breakName[64];
    // Drawn once per Precache, so the door keeps one break sound instead of choosing again when it
    // breaks.
    PickBreakSound(m_deathSoundStyle, "Brk\\door%i.wav", breakName, sizeof breakName);
    static const char* const kWood[] = {"Drs\\wood1.wav", "Drs\\wood2.wav", "Drs\\wood3.wav",
                                        "Drs\\wood4.wav"};
    static const char* const kMetal[] = {"Drs\\metal1.wav", "Drs\\metal2.wav", "Drs\\metal3.wav",
                                         "Drs\\metal4.wav", "Drs\\metal5.wav"};
    static const char* const kPrison[] = {"Drs\\prison1.wav", "Drs\\prison2.wav",
                                          "Drs\\prison3.wav"};
    const char* const* files = nullptr;
    int count = 0;
    float distance = 1.0f;
    // Each count must match its list and may not exceed the five slots of m_openSound, which the
    // metal set fills. An unknown type leaves files null and m_nSounds as it was.
    switch (m_openSoundType)
    {
    case 0:
        files = kWood, count = 4;
        break;
    case 1:
        files = kMetal, count = 5, distance = 1.2f;
        break;
    case 2:
        files = kPrison, count = 3;
        break;
    default:
        break;
    }
    if (files)
    {
        for (int i = 0; i < count; ++i)
            m_openSound[i] = LoadSound(files[i], 220, distance);
        m_nSounds = count;
    }
    m_deathSoundIndex = LoadSound(breakName, 245, 3.0f);
    UNGUARD;
}

void cObjRotatingDoor::Spawn()
{
    GUARD("cObjRotatingDoor::Spawn");
    Precache();
    ASSERT(m_physModel);
    if (!m_physModel)
        return;
    m_properties |= 0x0080;
    m_physModel->m_testColisions = ~7;
    cPhysObj* body = m_physModel->m_body;
    if (body->m_invMass != 0.0f)
    {
        // Only m_mass is scaled by 100 here, so afterwards it is no longer the reciprocal of
        // m_invMass. With m_invMass at 0.02, SetMass receives 50. Code that needs the mass the
        // solver's inverse stands for has to take 1 / m_invMass, as Impulse does.
        m_physModel->SetMass(1.0f / body->m_invMass);
        body->m_mass *= 100.0f;
    }
    else
    {
        // An infinite mass would turn the world's numbers into NaN: the door stays immovable.
        static bool s_logged = false;
        if (!s_logged)
            LogPrintf(LOG_PHYS, "rotating door '%s' has no mass: it stays where it is\n",
                      m_name ? m_name : "");
        s_logged = true;
    }
    // An earlier Spawn or a loaded save may have left a joint, which would leak if the pointer
    // were simply overwritten.
    ReleaseMoverJoint(m_joint, true);
    m_joint = SNEW cJoint(5);
    // The door is the second body. Impulse reads the hinge's axis and point in the frame of the
    // first, Body(0).
    m_joint->SetBodies(nullptr, m_physModel);
    cVector3 axis, point;
    GetAxeAndPoint(&axis, &point);
    if (cHinge* hinge = HingeOf(m_joint))
    {
        hinge->Init(&axis, &point);
        hinge->SetAngleConstraintRel(m_minAngle, m_maxAngle);
    }
    // A body that is not in a physics world yet gets its joint added later, by LinkWithPhysics.
    if (m_physModel->m_physManager)
        m_physModel->m_physManager->AddJoint(m_joint);
    // Starting the use clock here makes Use refuse everything in the first two seconds after the
    // spawn.
    m_lastUseTick = GetTickCount();
    m_hingeAxis = axis;
    m_hingePoint = point;
    // The key only states the wish to be locked, the body is still free. The state goes from 1 to
    // 3 here, and the first Update locks the body and sets it back to 1.
    if (m_rlock == RDOOR_LOCKED)
        m_rlock = RDOOR_LOCK_PENDING;
    UNGUARD;
}

void cObjRotatingDoor::LinkWithPhysics(cPhysManager* manager)
{
    GUARD("cObjRotatingDoor::LinkWithPhysics");
    // Calls cObjEntity directly, so a version in the model class would be passed over; the brush
    // collision model is set below instead.
    cObjEntity::LinkWithPhysics(manager);
    if (!manager || !m_physModel)
        return;
    SetBrushColModel(manager, m_physModel, m_model);
    m_physModel->m_colFlags = 1;
    // Spawn may already have added the joint; the manager test keeps it from being added twice.
    if (m_joint && !m_joint->GetPhysManager())
        manager->AddJoint(m_joint);
    UNGUARD;
}

void cObjRotatingDoor::UnlinkWithPhysics(int deleteBody)
{
    GUARD("cObjRotatingDoor::UnlinkWithPhysics");
    // The joint leaves the world before the body does. With deleteBody 0 it stays allocated, and a
    // later LinkWithPhysics adds the same joint again.
    ReleaseMoverJoint(m_joint, deleteBody != 0);
    cObjEntity::UnlinkWithPhysics(deleteBody);
    UNGUARD;
}

void cObjRotatingDoor::Use(int, cObjEntity* activator)
{
    GUARD("cObjRotatingDoor::Use");
    const uint32_t now = GetTickCount();
    // Unsigned subtraction stays right when the tick counter wraps: a last use at 0xFFFFFF00 and a
    // call at 0x00000100 are 512 ms apart, so the call is refused.
    if (now - m_lastUseTick < 2000u)
        return;
    // Refuses only players of another team, and only while the door is locked. Other entities and
    // a null activator pass, and anybody may lock an unlocked team door.
    if (m_rteam != -1 && activator && activator->IsEntityKindOf("obj_player") &&
        HostGetPlayerTeam(activator) != m_rteam && m_rlock == RDOOR_LOCKED)
        return;
    cPhysObj* body = m_physModel ? m_physModel->m_body : nullptr;
    // Hurt passes the door itself as activator once its health is gone. That case may only unlock;
    // as a toggle, every second hit would lock the broken door again. The two-second gap above
    // holds for it as well.
    if (m_health > 0.0f || activator != this)
    {
        m_lastUseTick = now;
        if (m_rlock == RDOOR_UNLOCKED)
        {
            if (body)
                body->Lock();
            m_rlock = RDOOR_LOCKED;
        }
        else
        {
            if (body)
                body->Unlock();
            m_rlock = RDOOR_UNLOCKED;
        }
    }
    else if (m_rlock == RDOOR_LOCKED)
    {
        // A broken door hit again frees itself; the use clock is left alone.
        if (body)
            body->Unlock();
        m_rlock = RDOOR_UNLOCKED;
    }
    UNGUARD;
}

void cObjRotatingDoor::Hurt(float amount, cObjEntity* inflictor, cObjEntity* attacker,
                            const cVector3& point, const cVector3& direction, int damageType)
{
    GUARD("cObjRotatingDoor::Hurt");
    // Damage counts only while health is left. After that a hit becomes a Use with the door as its
    // own activator, the mark Use looks for.
    if (m_health > 0.0f)
        cObjEntity::Hurt(amount, inflictor, attacker, point, direction, damageType);
    else
        Use(1, this);
    UNGUARD;
}

void cObjRotatingDoor::Impulse(const cVector3& point, const cVector3& direction, float strength)
{
    GUARD("cObjRotatingDoor::Impulse");
    if (!m_physModel)
        return;
    cVector3 unit = direction;
    const float length = unit.Length();
    // A zero direction stays zero instead of being divided by its length, and the push is then
    // zero too.
    if (length != 0.0f)
        unit = VectorScale(unit, 1.0f / length);
    const cVector3 push = VectorScale(unit, strength * 25.0f);
    cPhysObj* body = m_physModel->m_body;
    const cHinge* hinge = HingeOf(m_joint);
    const cPhysObj* frame = hinge ? hinge->Body(0) : nullptr;
    // Without a hinge there is no axis to turn about, and with an inverse mass of 0 the mass below
    // would be infinite, so the plain push at the hit point is used.
    if (!frame || body->m_invMass == 0.0f)
    {
        m_physModel->AddImpulse(push, VectorSubtract(point, body->m_pos));
        return;
    }
    // The hinge keeps only the centre's speed along its circle and drops any spin, so the push
    // is given as that speed: the turn a rigid door on this axis takes from the push at the hit
    // point, its lever arm about the axis over the door's moment about the axis.
    cVector3 axis = MulVectorMatrix33(hinge->m_axis, frame->m_orientation2);
    // The projection and both moments below hold only for an axis of length 1.
    axis.Normalize();
    const cVector3 linePoint =
        VectorAdd(frame->m_pos, MulVectorMatrix33(hinge->m_point, frame->m_orientation2));
    const cVector3 offset = VectorSubtract(body->m_pos, linePoint);
    // Removes the part of the offset along the axis, leaving the arm from the hinge line to the
    // centre.
    const cVector3 radial = VectorSubtract(offset, VectorScale(axis, DotProduct(offset, axis)));
    const float mass = 1.0f / body->m_invMass;
    // The turn rate a unit torque about the axis gives the free body; its reciprocal is the body's
    // own moment, so 0.01 gives 100.
    const float spinResponse = DotProduct(axis, MulVectorMatrix33(axis, body->m_invInertiaWorld));
    // A body the physics never turns counts as its mass at its centre.
    const float ownMoment = spinResponse > 0.0f ? 1.0f / spinResponse : 0.0f;
    // The parallel axis theorem: the moment about the hinge line is the body's own plus mass times
    // the squared arm.
    const float moment = ownMoment + mass * DotProduct(radial, radial);
    // Zero, NaN and infinite moments all leave here, before the division by moment below.
    if (!(moment > 0.0f) || !std::isfinite(moment))
    {
        // The centre on the axis: no speed along a circle can carry the turn.
        m_physModel->AddImpulse(push, VectorSubtract(point, body->m_pos));
        return;
    }
    // Example: strength 4 gives a push of 100. Striking squarely 4 units from the axis, it makes a
    // torque of 400. With mass 50, the centre 2 units out and no moment of its own, the moment is
    // 200 and the turn rate 2. The centre then needs speed 4, and the impulse is 2 * 400 * 50 /
    // 200 = 200, which is 50 * 4.
    const float torque = DotProduct(CrossProduct(VectorSubtract(point, linePoint), push), axis);
    // The centre's speed a x radial x turn rate, given as the push at the centre that makes it.
    m_physModel->AddImpulse(VectorScale(CrossProduct(axis, radial), torque * mass / moment),
                            g_vectorZero);
    UNGUARD;
}

void cObjRotatingDoor::Die(const cVector3& point, const cVector3& direction)
{
    GUARD("cObjRotatingDoor::Die");
    // A door already marked for removal does not play its break effects again.
    if (m_flags & kEntityFlagRemove)
        return;
    DieFx(&point, &direction);
    cObjEntity::Die(point, direction);
    UNGUARD;
}

void cObjRotatingDoor::Draw()
{
    GUARD("cObjRotatingDoor::Draw");
    cObjEntityModel::Draw();
    if (!render)
        return;
    // Shows the hinge axis, the arm from hinge to door, and half the local box size laid off from
    // the hinge point.
    render->DrawDart(m_hingePoint, m_hingeAxis, 0xFF00FF00, 2.0f);
    render->DrawLine3D(m_hingePoint, m_pos, 0xFF0000FF);
    const cVector3 half = VectorScale(VectorSubtract(m_localBound.m_max, m_localBound.m_min), 0.5f);
    render->DrawLine3D(m_hingePoint, VectorAdd(m_hingePoint, half), 0xFFFF00FF);
    UNGUARD;
}

void cObjRotatingDoor::Update(float frameTime)
{
    GUARD("cObjRotatingDoor::Update");
    cObjEntityModel::Update(frameTime);
    // This runs before the return for a missing body, so the state settles to locked even when
    // there is no body to lock.
    if (m_rlock == RDOOR_LOCK_PENDING)
    {
        if (m_physModel)
            m_physModel->m_body->Lock();
        m_rlock = RDOOR_LOCKED;
    }
    if (!m_physModel)
        return;
    const float speed = m_physModel->m_body->m_linVel.Length();
    if (m_health > 0.0f)
    {
        const int r = rand() % 100;
        // A creak needs a jump in speed within one update, not a high speed. From 1.0 with r = 50
        // the threshold is 0.3 + 1.0 + 0.8 = 2.1, so 2.0 is silent and 2.2 creaks. Resetting
        // m_lifeTime makes the next creak wait until it has passed 1.5 again.
        if (float(r) * 0.006f + m_fLastSpd + 0.8f < speed && m_lifeTime > 1.5)
        {
            // Also keeps the remainder below from dividing by zero when no open sounds were
            // loaded.
            if (m_nSounds != 0)
                HostPlaySound(m_openSound[rand() % m_nSounds], m_hingePoint, 100, 0, 4);
            m_lifeTime = 0.0;
        }
    }
    // Stored on each update with a body, even for a broken door, so the comparison is always with
    // the previous frame.
    m_fLastSpd = speed;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// obj_wind_door.

void cObjWindDoor::Spawn()
{
    GUARD("cObjWindDoor::Spawn");
    cObjRotatingDoor::Spawn();
    // Taken once from the orientation at spawn, so gusts keep this world direction however far the
    // door has swung.
    if (m_physModel)
        m_windDirection =
            MulVectorMatrix33(cVector3(1.0f, 0.0f, 0.0f), m_physModel->m_body->m_orientation);
    UNGUARD;
}

void cObjWindDoor::Update(float frameTime)
{
    GUARD("cObjWindDoor::Update");
    cObjRotatingDoor::Update(frameTime);
    // While the wind is off or a key is too small the clock stands still; it is not reset, so
    // switching on again continues from the old value.
    if (!m_bWindOn || !(m_windImpulse > 0.05f) || !(m_windTimer > 0.0005f) || !m_physModel)
        return;
    m_windClock += frameTime;
    // From 80% of the timer on, each update draws once, and a little under half the draws (1025 to
    // 2047 of 2048) give a gust. A failed draw leaves the clock running, so the next update tries
    // again: with a timer of 5 the tries begin just after 4 seconds.
    if (m_windClock > m_windTimer * 0.8f)
    {
        m_windRandom = float(rand() % 2048) / 2048.0f;
        if (m_windRandom > 0.5f)
        {
            // Aimed at the body's centre, but Impulse still scales it: a key value of 2 becomes a
            // push of 50.
            Impulse(m_physModel->m_body->m_pos, m_windDirection, m_windImpulse);
            m_windClock = 0.0f;
        }
    }
    UNGUARD;
}

// Takes the place of the lock, so neither the two-second gap nor the team test applies. Modes
// other than 1, 2 and 3 change nothing.
void cObjWindDoor::Use(int mode, cObjEntity*)
{
    GUARD("cObjWindDoor::Use");
    if (mode == 1)
        m_bWindOn = 1;
    else if (mode == 2)
        m_bWindOn = 0;
    else if (mode == 3)
        m_bWindOn = !m_bWindOn;
    UNGUARD;
}
