// obj_door, obj_button and obj_elevator: movers that slide open by their own extent, wait, fire
// their targets and close again.
#include "entity/SaveLoad.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "objects/level/LevelEntityHost.h"
#include "objects/mover/BaseMover.h"
#include "physics/PhysicsObject.h"

cEntityReplicator cObjDoor::s_replicator = {
    "cObjDoor",
    static_cast<int32_t>(sizeof(cObjDoor)),
    "obj_door",
    -1,
    nullptr,
    nullptr,
    4,
    0xFFFFFF,
    "base sliding door",
    "health,speed,wait,target,target_name,direction,lip,wait before reactivate,lock,team,use "
    "mode,collision type,sound",
};

// The sound key is absent from this key list because the button's Precache loads a fixed sound.
cEntityReplicator cObjButton::s_replicator = {
    "cObjButton",
    static_cast<int32_t>(sizeof(cObjButton)),
    "obj_button",
    -1,
    nullptr,
    nullptr,
    4,
    0xFFFFFF,
    "base sliding button",
    "health,speed,wait,target,lip,target_name,direction,wait before reactivate,use mode,used "
    "object,collision type",
};

cEntityReplicator cObjElevator::s_replicator = {
    "cObjElevator",
    static_cast<int32_t>(sizeof(cObjElevator)),
    "obj_elevator",
    -1,
    nullptr,
    nullptr,
    4,
    0xFFFFFF,
    "base sliding elevator",
    "health,speed,wait,target,lip,target_name,direction,wait before reactivate,use "
    "mode,collision type",
};

// Each class's keys name those of its parent, the same chain that ParseKey follows when it passes
// an unknown key upward.
cEntityClassKeys cObjDoor::s_classKeys(&cObjDoor::s_replicator, &cObjBaseMover::s_classKeys, 1.0f,
                                       1.0f, 1.0f, -1.0f, -1.0f, -1.0f);
cEntityClassKeys cObjButton::s_classKeys(&cObjButton::s_replicator, &cObjDoor::s_classKeys, 1.0f,
                                         1.0f, 1.0f, -1.0f, -1.0f, -1.0f);
cEntityClassKeys cObjElevator::s_classKeys(&cObjElevator::s_replicator, &cObjDoor::s_classKeys,
                                           1.0f, 1.0f, 1.0f, -1.0f, -1.0f, -1.0f);

// m_soundIndex is saved here because the base mover's table leaves it out. The count after the
// table must match its entries.
SAVE_TABLE_BEGIN
const tSaveVar cObjDoor::s_saveTable[] = {
    SAVE_VAR(SAVE_FLOAT, cObjDoor, m_wait, 1, 4),
    SAVE_VAR(SAVE_FLOAT, cObjDoor, m_waitBeforeReactivate, 1, 4),
    SAVE_VAR(SAVE_FLOAT, cObjDoor, m_lip, 1, 4),
    // The phase travels in a float field as its four bytes.
    SAVE_VAR(SAVE_RAW, cObjDoor, m_point, 1, 4),
    SAVE_VAR(SAVE_VECTOR, cObjDoor, m_dest, 2, 12),
    SAVE_VAR(SAVE_BOOL, cObjDoor, m_bCanOpenOnHurt, 1, 4),
    SAVE_VAR(SAVE_INT, cObjDoor, m_nUseMessage, 1, 4),
    SAVE_VAR(SAVE_INT, cObjDoor, m_lock, 1, 4),
    SAVE_VAR(SAVE_INT, cObjDoor, m_team, 1, 4),
    SAVE_VAR(SAVE_RAW, cObjDoor, m_soundIndex, 1, 4),
    SAVE_VAR(SAVE_ENTITY_REF, cObjDoor, m_pObjectHitDoor, 1, 4),
    SAVE_VAR(SAVE_BOOL, cObjDoor, m_bNoMove, 1, 4),
};
SAVE_TABLE_END
const int cObjDoor::s_saveTableCount = 12;

namespace
{
// Any value of -1 or less keeps the door open for good; see Next.
cKeyFloatProperty s_keyWait("wait", "wait time before closing (-1 remains oppened)", 1.0f);
cKeyFloatProperty s_keyLip("lip", "distance to remain outside the wall", 0.0f);
cKeyFloatProperty s_keyWaitBeforeReactivate("wait before reactivate",
                                            "time to wait before the object can be reactivated",
                                            1.0f);
cKeyChoiceProperty s_keyLock("lock", "door lock", 2,
                             NewItemListElement(1, "Locked",
                                                NewItemListElement(2, "Unlocked", nullptr)));
cKeyIntProperty s_keyDoorTeam("team", "team that owns this door", -1);
// The choice values are the modes that Use switches on: 1 starts, 2 stops and 3 toggles.
cKeyChoiceProperty s_keyUseMode(
    "use mode", "mode that targets are used", 3,
    NewItemListElement(1, "On",
                       NewItemListElement(2, "Off", NewItemListElement(3, "Toggle", nullptr))));
cKeyChoiceProperty s_keySound("sound", "wave file to play", 0,
                              NewItemListElement(0, "Hangar door",
                                                 NewItemListElement(1, "Stone Door", nullptr)));

// A key needs its entry here and a matching one in ParseKey, which is what stores its value. The
// function must stay below the key objects and s_classKeys so that they are constructed before it
// runs.
int RegisterDoorKeys()
{
    cKeyProperty* keys[] = {&s_keyWait, &s_keyLip,  &s_keyWaitBeforeReactivate,
                            &s_keyLock, &s_keyDoorTeam, &s_keyUseMode,
                            &s_keySound};
    for (cKeyProperty* key : keys)
        cObjDoor::s_classKeys.m_keys.Add(key);
    return 7;
}
const int s_doorKeyCount = RegisterDoorKeys();
} // namespace

cObjEntity* CreatecObjDoor()
{
    GUARD("CreatecObjDoor");
    return SNEW cObjDoor;
    UNGUARD;
}

cObjEntity* CreatecObjButton()
{
    GUARD("CreatecObjButton");
    return SNEW cObjButton;
    UNGUARD;
}

cObjEntity* CreatecObjElevator()
{
    GUARD("CreatecObjElevator");
    return SNEW cObjElevator;
    UNGUARD;
}

// With a health of 0 the door skips the damage step in Hurt, so hits do nothing unless a health
// above 0 is set later.
cObjDoor::cObjDoor()
{
    m_dest[0] = m_dest[1] = cVector3(0.0f, 0.0f, 0.0f);
    m_health = 0.0f;
}

cObjButton::cObjButton()
{
    m_soundType = -1;
}

// With a sound type of -1 the inherited Precache finds no wave file and leaves m_soundIndex at -1,
// which StartMoveSound takes as silence.
cObjElevator::cObjElevator()
{
    m_soundType = -1;
}

cEntityReplicator* cObjDoor::GetReplicator()
{
    return &s_replicator;
}
cEntityReplicator* cObjButton::GetReplicator()
{
    return &s_replicator;
}
cEntityReplicator* cObjElevator::GetReplicator()
{
    return &s_replicator;
}

void cObjDoor::DumpKeys(FILE* file)
{
    GUARD("cObjDoor::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}
void cObjButton::DumpKeys(FILE* file)
{
    GUARD("cObjButton::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}
void cObjElevator::DumpKeys(FILE* file)
{
    GUARD("cObjElevator::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

// Returns 1 once a key is stored and 0 for a null key. The small tables pair each key with its
// field, so a further float or choice key needs only one more row.
int cObjDoor::ParseKey(const char* key, const char* value)
{
    GUARD("cObjDoor::ParseKey");
    if (!key)
        return 0;
    struct
    {
        cKeyFloatProperty* key;
        float* field;
    } floats[] = {{&s_keyWait, &m_wait},
                  {&s_keyLip, &m_lip},
                  {&s_keyWaitBeforeReactivate, &m_waitBeforeReactivate}};
    for (const auto& f : floats)
        if (TextEqualNoCase(key, f.key->m_name))
        {
            *f.field = f.key->Read(value);
            return 1;
        }
    struct
    {
        cKeyChoiceProperty* key;
        int32_t* field;
    } choices[] = {
        {&s_keyLock, &m_lock}, {&s_keyUseMode, &m_nUseMessage}, {&s_keySound, &m_soundType}};
    for (const auto& c : choices)
        if (TextEqualNoCase(key, c.key->m_name))
        {
            *c.field = c.key->Read(value);
            return 1;
        }
    if (TextEqualNoCase(key, s_keyDoorTeam.m_name))
    {
        m_team = s_keyDoorTeam.Read(value);
        return 1;
    }
    return cObjBaseMover::ParseKey(key, value);
    UNGUARD;
}

int cObjDoor::Load(FILE* file)
{
    GUARD("cObjDoor::Load");
    if (!cObjBaseMover::Load(file))
        return 0;
    // Update adopts a loaded toucher only while this reference is unset, so the old one has to go.
    m_objectHitDoor.Clear();
    return LoadFields(file, "cObjDoor", this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

int cObjDoor::Save(FILE* file)
{
    GUARD("cObjDoor::Save");
    if (!cObjBaseMover::Save(file))
        return 0;
    // Only the raw pointer is in the save table, so the reference is resolved here; a toucher that
    // no longer exists is saved as null.
    m_pObjectHitDoor = m_objectHitDoor.Get(GetObjMgr());
    return SaveFields(file, "cObjDoor", this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

void cObjDoor::EnumEntities(cList<cObjEntity*>* list)
{
    GUARD("cObjDoor::EnumEntities");
    cObjBaseMover::EnumEntities(list);
    ::EnumEntities(list, this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

// The empty override keeps the inherited path-grid update from running for doors.
void cObjDoor::UpdatePath(cPathGrid*) {}

void cObjDoor::Precache()
{
    GUARD("cObjDoor::Precache");
    const char* file = m_soundType == 0   ? "Drs\\Hangar.wav"
                       : m_soundType == 1 ? "Drs\\stone.wav"
                                          : nullptr;
    if (!file)
        return;
    m_soundIndex = HostLoadSoundIndex(file, 128, 3.0f);
    UNGUARD;
}

// Replaces the door's choice by m_soundType, so a button has this sound whatever that field holds.
void cObjButton::Precache()
{
    GUARD("cObjButton::Precache");
    m_soundIndex = HostLoadSoundIndex("Drs\\push_button.wav", 240, 0.6f);
    UNGUARD;
}

// Works out the two end points of the slide. The closed point is the spawn position; the open one
// adds, on each axis, the brush size less the lip, times the unit direction. For a brush 96 high,
// direction (0,0,1) and lip 8, the door rises 96 - 8 = 88. With direction (-1,0,0), width 64 and
// lip 4, x changes by -64 + 4 = -60. A zero direction makes both points the same.
void cObjDoor::Spawn()
{
    GUARD("cObjDoor::Spawn");
    AcquireTargets();
    // Precache is virtual, so a button loads its own sound through this call.
    Precache();
    cObjBaseMover::Spawn();
    m_point = DOOR_CLOSED;
    m_dest[0] = m_pos;
    cVector3 u = m_direction;
    const float length = u.Length();
    if (length != 0.0f)
        u = VectorScale(u, 1.0f / length);
    const cVector3 size = VectorSubtract(m_localBound.m_max, m_localBound.m_min);
    m_dest[1] =
        cVector3(m_dest[0].x + size.x * u.x - m_lip * u.x, m_dest[0].y + size.y * u.y - m_lip * u.y,
                 m_dest[0].z + size.z * u.z - m_lip * u.z);
    if (m_physModel)
    {
        // OnCollision casts this pointer straight back to cObjDoor, so it must be a door.
        m_physModel->m_callbackData = this;
        m_physModel->m_colisionCallback = &cObjDoor::OnCollision;
        m_physModel->m_callbackFlags = 1;
    }
    UNGUARD;
}

// Only records the toucher; the door is used later, from Update, and not inside the physics
// callback. The pointer given as the other party must be an entity or null.
void cObjDoor::OnCollision(void* owner, void* other)
{
    if (!owner)
        return;
    cObjDoor* door = static_cast<cObjDoor*>(owner);
    // A body without an owner records nothing, which triggers nothing.
    door->m_objectHitDoor.Set(static_cast<cObjEntity*>(other));
}

void cObjDoor::Update(float frameTime)
{
    GUARD("cObjDoor::Update");
    // A loaded toucher becomes a reference; the field is written only then, so an idle door
    // leaves its line clean.
    if (m_pObjectHitDoor)
    {
        if (!m_objectHitDoor.IsSet())
            m_objectHitDoor.Set(m_pObjectHitDoor);
        m_pObjectHitDoor = nullptr;
    }
    // The state step comes before the touch, so a door whose cycle ends in this update can be
    // opened again by a toucher at once.
    MoverUpdate(frameTime);
    if (!m_objectHitDoor.IsSet())
        return;
    // A toucher that has gone since the physics step counts as none.
    cObjEntity* toucher = m_objectHitDoor.Get(GetObjMgr());
    // Cleared before the use, so one recorded contact opens the door only once and a vanished
    // toucher is not looked up again.
    m_objectHitDoor.Clear();
    if (toucher)
        Use(1, toucher);
    UNGUARD;
}

// The lock m_bNoMove is set by Next when the door has opened for good, and from then on it refuses
// every mode. Touches and hits come through here too, so both must pass the base class's name
// test: a named door ignores a toucher whose target text does not contain its name.
void cObjDoor::Use(int mode, cObjEntity* activator)
{
    GUARD("cObjDoor::Use");
    if (m_bNoMove)
        return;
    cObjBaseMover::Use(mode, activator);
    UNGUARD;
}

void cObjDoor::Hurt(float amount, cObjEntity* inflictor, cObjEntity* attacker,
                    const cVector3& point, const cVector3& direction, int damageType)
{
    GUARD("cObjDoor::Hurt");
    // A door with health must first be broken. The hit that brings its health to 0 or below sets
    // m_bCanOpenOnHurt and already opens the door; later hits skip the damage and go straight to
    // Use.
    if (m_health > 0.0f)
    {
        cObjEntity::Hurt(amount, inflictor, attacker, point, direction, damageType);
        if (m_health <= 0.0f)
            m_bCanOpenOnHurt = 1;
    }
    if (m_bCanOpenOnHurt)
        Use(1, inflictor);
    UNGUARD;
}

// Runs one phase of the cycle and stores the phase for the next call, so m_point is already ahead
// of the motion. With a wait of 2 and a reactivation wait of 1, the first call opens the door; 2
// seconds after it arrives, the second fires the targets and closes it; 1 second after it is shut,
// the third makes it idle. Until then the state is not MOVER_STOPPED, so a use of mode 1 has no
// effect.
void cObjDoor::Next()
{
    GUARD("cObjDoor::Next");
    switch (m_point)
    {
    case DOOR_CLOSED:
    {
        m_timer = 0.0f;
        // Marks the travel as unfinished. If the door is stopped on its way, Start then resumes
        // through the waiting state and does not run the next phase at once.
        m_bTargetReached = 0;
        m_nextTargetPoint = m_dest[1];
        m_state = MOVER_TRAVELLING;
        // This is the time spent open, counted after arrival. A wait of -1 becomes 0, so the phase
        // that locks the door follows without a pause.
        m_delayTime = m_wait > -1.0f ? m_wait : 0.0f;
        m_point = DOOR_OPEN;
        const cVector3 target = m_nextTargetPoint;
        SetTarget(&target);
        StartMoveSound();
        break;
    }
    case DOOR_OPEN:
    {
        m_timer = 0.0f;
        m_bTargetReached = 0;
        m_state = MOVER_TRAVELLING;
        // The door already stands at the open point, so the target is set there again and no sound
        // is started. One more call reaches the default case and leaves the door stopped, with
        // m_bNoMove blocking further use.
        if (m_wait <= -1.0f)
        {
            // Open for good.
            m_nextTargetPoint = m_dest[1];
            const cVector3 target = m_nextTargetPoint;
            SetTarget(&target);
            m_delayTime = 0.0f;
            m_point = DOOR_CLOSING;
            m_bNoMove = 1;
        }
        else
        {
            m_nextTargetPoint = m_dest[0];
            const cVector3 target = m_nextTargetPoint;
            SetTarget(&target);
            // The pause is counted once the door is shut and holds off the next opening.
            m_delayTime = m_waitBeforeReactivate > -1.0f ? m_waitBeforeReactivate : 0.0f;
            m_point = DOOR_CLOSING;
            StartMoveSound();
        }
        // Fires last, when state and phase are already stored: a target that uses this door in
        // return with mode 1 finds it travelling and changes nothing.
        ActivateTargets(m_nUseMessage, m_target);
        break;
    }
    // Reached from DOOR_CLOSING. It replaces the travelling state that StepState set just before
    // the call, and with m_bTargetReached at 1 the next Start begins a new cycle immediately.
    default:
        m_point = DOOR_CLOSED;
        m_bTargetReached = 1;
        m_state = MOVER_STOPPED;
        break;
    }
    UNGUARD;
}
