// cPhysManager: the tables, adding and removing objects and joints, collision shapes, external
// objects, brush collision models and the small services other subsystems call.

#include "physics/PhysManager.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "physics/Joint.h"
#include "physics/PhysList.h"
#include "physics/PhysObj.h"
#include "physics/PhysicsObject.h"
#include "platform/MsgBox.h"
#include "world/brushmodel/BspModel.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace
{
// The last id handed out and the managers alive. The counter starts again at 0 only when no
// manager is alive, so two live worlds never share an id.
int g_lastManagerId = -1;
int g_managersAlive = 0;

// Returns zeroed memory without running constructors, so T must be usable as all zero bytes. A
// count of 0 still gets room for one element, which keeps the pointer non-null; Destroy takes a
// null m_objects to mean already destroyed.
template <class T> T* NewTable(int count)
{
    const size_t bytes = sizeof(T) * size_t(count > 0 ? count : 1);
    T* table = static_cast<T*>(::safe_malloc(bytes, __FILE__, __LINE__, "cPhysManager::Init"));
    memset(static_cast<void*>(table), 0, bytes);
    return table;
}

// Frees the table alone, not what its entries point to, and clears the caller's pointer through
// the reference.
template <class T> void FreeTable(T*& table)
{
    if (table)
        ::safe_free(table, __FILE__, __LINE__, "cPhysManager::Destroy");
    table = nullptr;
}

void LogFull()
{
    LogPrintf(LOG_SYSTEM, "PHYS - No memory left for alocating objects\n");
}
} // namespace

cPhysManager::cPhysManager() : cPhysManager(3, 0) {}

// Negative limits become 0. The limits are set once here and outlive Destroy, which is how Clean
// can build tables of the same size again.
cPhysManager::cPhysManager(int maxObjects, int maxJoints)
    : m_objects(nullptr), m_geomObjects(nullptr), m_colModels(nullptr), m_joints(nullptr),
      m_externData(nullptr), m_levelContacts(nullptr), m_brushContacts(nullptr), m_timeScale(1.0f),
      m_id(-1), m_nObjects(0), m_nJoints(0), m_nObjectSlots(0), m_nJointSlots(0), m_nActive(0),
      m_freeObject(-1), m_freeJoint(-1), m_nPairTests(0), m_nPairCandidates(0), m_accumTime(0.0f),
      m_objectsToActivateByPlayer(nullptr), m_activeObjects(nullptr), m_externObjects(nullptr),
      m_nExternObjects(0), m_nColData(0), m_contact{},
      m_maxObjects(maxObjects < 0 ? 0 : maxObjects), m_maxJoints(maxJoints < 0 ? 0 : maxJoints),
      m_colData(nullptr), m_colDataCapacity(0), m_objectsToActivate(nullptr),
      m_objectsToForceActivate(nullptr), m_objectsToDeactivate(nullptr),
      m_deactivateCandidates(nullptr), m_keepActive(nullptr), m_stuckObjects(nullptr),
      m_softHumans(nullptr)
{
    GUARD("cPhysManager::cPhysManager");
    Init();
    UNGUARD;
}

cPhysManager::~cPhysManager()
{
    GUARD("cPhysManager::~cPhysManager");
    Destroy();
    UNGUARD;
}

// Builds all tables and lists from m_maxObjects and m_maxJoints. Steps depend on each other: the
// id comes first because SetPhysManager copies it into each list, and the resets at the end write
// into tables and lists that must exist by then. On a manager that still holds its tables it would
// lose them, so Destroy has to run before a second Init.
void cPhysManager::Init()
{
    GUARD("cPhysManager::Init");
    m_id = ++g_lastManagerId;
    ++g_managersAlive;
    m_objects = NewTable<cPhysicsObject*>(m_maxObjects);
    m_geomObjects = NewTable<tGeomObject*>(m_maxObjects);
    m_colModels = NewTable<cBspModel*>(m_maxObjects);
    m_externData = NewTable<tExternData>(m_maxObjects);
    m_joints = NewTable<cJoint*>(m_maxJoints);
    cPhysList** lists[] = {&m_objectsToActivateByPlayer,
                           &m_activeObjects,
                           &m_objectsToActivate,
                           &m_objectsToForceActivate,
                           &m_objectsToDeactivate,
                           &m_deactivateCandidates,
                           &m_keepActive,
                           &m_stuckObjects,
                           &m_softHumans};
    for (cPhysList** list : lists)
    {
        // The stuck objects and soft humans get the small, searched kind of list; the other seven
        // get the large kind with slot tables.
        const int kind = (list == &m_stuckObjects || list == &m_softHumans) ? 0 : 1;
        *list = SNEW cPhysList(64, kind);
        (*list)->SetPhysManager(this);
        if (list == &m_activeObjects)
        {
            m_activeObjects->SetTestProperty(6);
            m_activeObjects->UseSwitch(1);
        }
    }
    // The 64 here must match the loop and the capacity in InitManagerColisionData, which expects
    // this table to exist.
    m_colData = NewTable<tPhysManagerColisionData>(64);
    InitManagerColisionData();
    m_externObjects = NewTable<int>(m_maxObjects);
    m_freeObject = m_freeJoint = -1;
    m_nObjects = m_nJoints = m_nObjectSlots = m_nJointSlots = m_nActive = 0;
    m_nExternObjects = 0;
    m_nPairTests = m_nPairCandidates = 0;
    m_accumTime = 0.0f;
    m_timeScale = 1.0f;
    InitobjectsToActivateByPlayerFlags();
    InitActiveObjectsFlags();
    ResetActiveObjectsIndexes();
    ResetExternData();
    ResetObjects();
    UNGUARD;
}

// Also allocates the two contact buffers, so a second call without Destroy would lose the first
// pair.
void cPhysManager::InitManagerColisionData()
{
    GUARD("cPhysManager::InitManagerColisionData");
    for (int i = 0; i < 64; ++i)
        m_colData[i].m_withLevel = 0;
    m_nColData = 0;
    m_colDataCapacity = 64;
    m_levelContacts = NewTable<tColisionInfo>(kPhysLevelContacts);
    m_brushContacts = NewTable<tColisionInfo>(kPhysBrushContacts);
    UNGUARD;
}

// Deletes the objects, joints, shapes and lists the manager still holds, then can be followed by
// Init. Collision models are not deleted: only the table of pointers to them is freed, so they
// belong to someone else. A second call returns at once, which lets the destructor follow an
// explicit Destroy.
void cPhysManager::Destroy()
{
    GUARD("cPhysManager::Destroy");
    if (!m_objects)
        return; // already destroyed
    // With managers 0 and 1 alive, destroying 0 leaves the counter alone and the next one gets id
    // 2; once both are gone, numbering starts at 0 again.
    if (--g_managersAlive <= 0)
    {
        g_managersAlive = 0;
        g_lastManagerId = -1;
    }
    FreeTable(m_levelContacts);
    FreeTable(m_brushContacts);
    for (int i = 0; i < m_maxObjects; ++i)
        DeletePhysicsObject(i);
    FreeTable(m_objects);
    for (int i = 0; i < m_maxJoints; ++i)
        DeleteJoint(i);
    FreeTable(m_joints);
    for (int i = 0; i < m_maxObjects; ++i)
        DeleteGeometricObject(i);
    FreeTable(m_geomObjects);
    FreeTable(m_colModels);
    FreeTable(m_externData);
    FreeTable(m_colData);
    FreeTable(m_externObjects);
    DeleteObjectsToActivateByPlayer();
    DeleteActiveObjectsVector();
    for (cPhysList** list :
         {&m_objectsToActivate, &m_objectsToForceActivate, &m_objectsToDeactivate,
          &m_deactivateCandidates, &m_keepActive, &m_stuckObjects, &m_softHumans})
        if (*list)
        {
            SDELETE(*list);
            *list = nullptr;
        }
    m_nObjects = m_nJoints = m_nObjectSlots = m_nJointSlots = 0;
    m_colDataCapacity = m_nColData = 0;
    UNGUARD;
}

// The rebuilt manager takes a new id whenever another one is alive, so bodies still carrying the
// old id are no longer recognised by its lists.
void cPhysManager::Clean()
{
    GUARD("cPhysManager::Clean");
    Destroy();
    Init();
    UNGUARD;
}

void cPhysManager::DeleteObjectsToActivateByPlayer()
{
    GUARD("cPhysManager::DeleteObjectsToActivateByPlayer");
    if (m_objectsToActivateByPlayer)
        SDELETE(m_objectsToActivateByPlayer);
    m_objectsToActivateByPlayer = nullptr;
    UNGUARD;
}

void cPhysManager::DeleteActiveObjectsVector()
{
    GUARD("cPhysManager::DeleteActiveObjectsVector");
    if (m_activeObjects)
        SDELETE(m_activeObjects);
    m_activeObjects = nullptr;
    UNGUARD;
}

void cPhysManager::DeletePhysicsObject(int slot)
{
    GUARD("cPhysManager::DeletePhysicsObject");
    if (m_objects[slot])
    {
        // The back pointer is cleared before the delete, so the object has no manager to call
        // while it is being destroyed. Counters and lists are left alone here; RemoveObject takes
        // care of those.
        m_objects[slot]->m_physManager = nullptr;
        SDELETE(m_objects[slot]);
    }
    m_objects[slot] = nullptr;
    UNGUARD;
}

void cPhysManager::DeleteJoint(int slot)
{
    GUARD("cPhysManager::DeleteJoint");
    if (m_joints[slot])
        SDELETE(m_joints[slot]);
    m_joints[slot] = nullptr;
    UNGUARD;
}

void cPhysManager::DeleteGeometricObject(int slot)
{
    GUARD("cPhysManager::DeleteGeometricObject");
    tGeomObject* g = m_geomObjects[slot];
    if (!g)
        return;
    // The shape is cast back to the type that ConstructGeometricObject created for this kind, so
    // each delete matches its new. A new shape kind has to be added in both places, and in
    // MakeShape and ResizeGeometricObject.
    switch (g->m_kind)
    {
    case 4:
        SDELETE(static_cast<tBox*>(g->m_shape));
        break;
    case 5:
        SDELETE(static_cast<tCylinder*>(g->m_shape));
        break;
    case 6:
        SDELETE(static_cast<tSphere*>(g->m_shape));
        break;
    default:
        break;
    }
    SDELETE(g);
    m_geomObjects[slot] = nullptr;
    UNGUARD;
}

// Forgets the pointers without deleting anything, so it suits only fresh tables such as those in
// Init.
void cPhysManager::ResetObjects()
{
    for (int i = 0; i < m_maxObjects; ++i)
    {
        m_objects[i] = nullptr;
        m_geomObjects[i] = nullptr;
        m_colModels[i] = nullptr;
    }
    for (int i = 0; i < m_maxJoints; ++i)
        m_joints[i] = nullptr;
}

void cPhysManager::ResetExternData()
{
    for (int i = 0; i < m_maxObjects; ++i)
    {
        // NewTable leaves zeros, but 0 is a valid slot and a valid manager id, so an empty entry
        // must be marked with -1.
        m_externData[i] = tExternData{-1, nullptr, -1};
        m_externObjects[i] = -1;
    }
}

void cPhysManager::InitActiveObjectsFlags()
{
    m_activeObjects->ResetList();
}

void cPhysManager::ResetActiveObjectsIndexes()
{
    m_activeObjects->ResetList();
}

int cPhysManager::CheckObject(cPhysicsObject* object)
{
    return object && object->m_body;
}

int cPhysManager::GetFirstEmptySlot()
{
    // The answer is returned and also left in m_freeObject, which BuildGeometricObject,
    // BackUpExternalData and AddExternalObject2List read afterwards. A free preferred slot wins
    // over a lower one: with 7 preferred and 2 also free, the answer is 7. With a full table it is
    // -1.
    m_freeObject = -1;
    if (m_preferredSlot >= 0 && m_preferredSlot < m_maxObjects && !m_objects[m_preferredSlot])
    {
        m_freeObject = m_preferredSlot;
        return m_freeObject;
    }
    for (int i = 0; i < m_maxObjects; ++i)
        if (!m_objects[i])
        {
            m_freeObject = i;
            break;
        }
    return m_freeObject;
}

int cPhysManager::GetFirstEmptyJoint()
{
    for (int i = 0; i < m_maxJoints; ++i)
        if (!m_joints[i])
        {
            m_freeJoint = i;
            break;
        }
    return m_freeJoint;
}

cPhysicsObject* cPhysManager::GetObject(int slot)
{
    return m_objects[slot];
}

// --- shapes ---

tGeomObject* cPhysManager::ConstructGeometricObject(int kind)
{
    // An unknown kind still yields a wrapper, with a null shape. The shape has no chosen size yet;
    // MakeShape sets it.
    GUARD("cPhysManager::ConstructGeometricObject");
    tGeomObject* g = SNEW tGeomObject{kind, nullptr};
    switch (kind)
    {
    case 4:
        g->m_shape = SNEW tBox();
        break;
    case 5:
        g->m_shape = SNEW tCylinder();
        break;
    case 6:
        g->m_shape = SNEW tSphere();
        break;
    default:
        break;
    }
    return g;
    UNGUARD;
}

namespace
{
// The three numbers depend on the kind: half extents for a box, radius and half height for a
// cylinder, radius alone for a sphere. Numbers a kind does not need are ignored.
tGeomObject* MakeShape(cPhysManager* manager, int kind, float x, float y, float z)
{
    tGeomObject* g = manager->ConstructGeometricObject(kind);
    switch (kind)
    {
    case 4:
        MakeBox(x, y, z, *static_cast<tBox*>(g->m_shape));
        break;
    case 5:
        makeCylinder(x, y, *static_cast<tCylinder*>(g->m_shape));
        break;
    case 6:
        MakeSphere(x, *static_cast<tSphere*>(g->m_shape));
        break;
    default:
        break;
    }
    return g;
}
} // namespace

void cPhysManager::BuildGeometricObject(int kind)
{
    GUARD("cPhysManager::BuildGeometricObject");
    // Works on the slot in m_freeObject, where the object must already be stored: AddObject fills
    // that entry first. Any shape left at the slot is deleted before its pointer is replaced.
    const cVector3& d = m_objects[m_freeObject]->m_dimensions;
    DeleteGeometricObject(m_freeObject);
    m_geomObjects[m_freeObject] = MakeShape(this, kind, d.x, d.y, d.z);
    UNGUARD;
}

void cPhysManager::ResizeGeometricObject(cPhysicsObject* object, const cVector3& d)
{
    const int slot = object->m_body->m_index;
    // The slot is believed only when this manager really holds the object there. An object of
    // another manager could carry a slot number that is valid here too.
    if (slot < 0 || slot >= m_maxObjects || m_objects[slot] != object || !m_geomObjects[slot])
        return;
    tGeomObject* g = m_geomObjects[slot];
    switch (g->m_kind)
    {
    case 4:
    {
        tBox* box = static_cast<tBox*>(g->m_shape);
        box->m_extents[0] = d.x;
        box->m_extents[1] = d.y;
        box->m_extents[2] = d.z;
        // The corners are derived from the extents, so they have to be worked out again after a
        // resize.
        TransformBox(*box);
        break;
    }
    case 5:
    {
        tCylinder* c = static_cast<tCylinder*>(g->m_shape);
        c->m_radius = d.x;
        c->m_halfHeight = d.y;
        // The distance from the centre to the rim, so a sphere of this radius encloses the
        // cylinder: radius 3 and half height 4 give 5.
        c->m_boundRadius = sqrtf(d.x * d.x + d.y * d.y);
        break;
    }
    case 6:
        static_cast<tSphere*>(g->m_shape)->m_radius = d.x;
        break;
    default:
        break;
    }
}

// --- adding ---

void cPhysManager::FinishAdd(cPhysicsObject* object, int slot, int colFlags)
{
    // Slot and manager have to be in place before the object goes on a list, since a list ignores
    // a body that does not carry its manager's id and a slot.
    object->SetPhysManager(this);
    object->m_colFlags = colFlags;
    AddActiveObject2List(object, 1);
    Flush(object);
    object->SetState();
    object->SetState();
    // A loaded object may go back into a slot above the bound: the bound covers it.
    if (slot >= m_nObjectSlots)
        m_nObjectSlots = slot + 1;
    // This counts objects, while m_nObjectSlots bounds the slots in use: an object loaded into
    // slot 7 of an empty table makes them 1 and 8. Loops up to the bound must therefore skip empty
    // slots.
    ++m_nObjects;
}

void cPhysManager::AddObject(cPhysicsObject* object, int withShape)
{
    GUARD("cPhysManager::AddObject");
    if (!CheckObject(object))
        return;
    const int kind = object->m_kind;
    const cVector3& d = object->m_dimensions;
    const bool noSize = d.x == 0.0f && d.y == 0.0f && d.z == 0.0f;
    if ((kind == 2 || kind == 8 || kind == 9) && noSize)
    {
        // A mover without dimensions gets no shape and would never move: say why.
        LogPrintf(LOG_PHYS, "PHYS - object of kind %d without dimensions is not added\n", kind);
        return;
    }
    // Kinds 2 and 8 get a shape worked out from their dimensions, so withShape has no effect on
    // them.
    if (kind == 2 || kind == 8)
    {
        AddObject3(object, d.x, d.y, d.z);
        return;
    }
    // The count is tested first; GetFirstEmptySlot then both checks for room and sets m_freeObject
    // for the lines below.
    if (m_nObjects >= m_maxObjects || GetFirstEmptySlot() < 0)
    {
        MessageBoxA(nullptr, "Maximum number of Physics objects reached. Try again later",
                    "Physics Error", MB_OK);
        LogFull();
        return;
    }
    const int slot = m_freeObject;
    m_objects[slot] = object;
    object->m_body->m_index = slot;
    if (withShape)
    {
        object->m_hasGeomObject = 1;
        BuildGeometricObject(object->m_geomType);
    }
    else
        object->m_hasGeomObject = 0;
    // 0x55 is 0x15 plus 0x40, which is PHYS_LEVEL_FACES: objects added this way use 14 probes with
    // depths capped at 0.1, those added with 0x15 only the eight corners. Both values contain the
    // two merge flags.
    FinishAdd(object, slot, 0x55);
    UNGUARD;
}

// Adds an object whose shape follows from which numbers are zero. The manager takes over the
// object: unless it is removed first, Destroy deletes it together with its shape. When the table
// is full the object is left as it was and stays with the caller.
void cPhysManager::AddObject3(cPhysicsObject* object, float x, float y, float z)
{
    GUARD("cPhysManager::AddObject3");
    if (!CheckObject(object))
        return;
    if (m_nObjects >= m_maxObjects || GetFirstEmptySlot() < 0)
    {
        LogFull();
        return;
    }
    const float dimX = x, dimY = y, dimZ = z;
    ASSERT(dimX > 0.0f && dimY >= 0.0f && dimZ >= 0.0f);
    object->m_dimensions.Set(x, y, z);
    const int slot = m_freeObject;
    m_objects[slot] = object;
    object->m_body->m_index = slot;
    object->m_hasGeomObject = 1;
    // (0.5, 0, 0) becomes a sphere, (0.5, 1, 0) a cylinder and (0.5, 1, 0.5) a box. y is tested
    // first, so a zero y means a sphere whatever z is.
    const int kind = y == 0.0f ? 6 : (z == 0.0f ? 5 : 4);
    DeleteGeometricObject(slot);
    m_geomObjects[slot] = MakeShape(this, kind, x, y, z);
    object->m_geomType = kind;
    FinishAdd(object, slot, 0x15);
    UNGUARD;
}

void cPhysManager::AddObject4(cPhysicsObject* object, const cVector3& d)
{
    AddObject3(object, d.x, d.y, d.z);
}

// Adds an object with a shape the caller has built. On success the manager owns the shape and
// deletes it with the slot; on an early return it still belongs to the caller.
void cPhysManager::AddObject1(cPhysicsObject* object, tGeomObject* shape)
{
    GUARD("cPhysManager::AddObject1");
    if (!CheckObject(object))
        return;
    if (m_nObjects >= m_maxObjects || GetFirstEmptySlot() < 0)
    {
        LogFull();
        return;
    }
    if (!shape)
    {
        MessageBoxA(nullptr, "You must pass a valid geometric Object", "Physics error", MB_OK);
        return;
    }
    // For kinds 2 and 8 the dimensions are taken from the shape so that the two agree. Only the
    // numbers the shape has are written: a sphere leaves y and z as they were.
    if ((object->m_kind == 2 || object->m_kind == 8) && shape->m_shape)
    {
        switch (shape->m_kind)
        {
        case 4:
        {
            const tBox* box = static_cast<const tBox*>(shape->m_shape);
            object->m_dimensions.Set(box->m_extents[0], box->m_extents[1], box->m_extents[2]);
            break;
        }
        case 5:
        {
            const tCylinder* c = static_cast<const tCylinder*>(shape->m_shape);
            object->m_dimensions.x = c->m_radius;
            object->m_dimensions.y = c->m_halfHeight;
            break;
        }
        case 6:
            object->m_dimensions.x = static_cast<const tSphere*>(shape->m_shape)->m_radius;
            break;
        default:
            break;
        }
    }
    const int slot = m_freeObject;
    m_objects[slot] = object;
    object->m_body->m_index = slot;
    DeleteGeometricObject(slot);
    m_geomObjects[slot] = shape;
    object->m_hasGeomObject = 1;
    object->m_geomType = shape->m_kind;
    FinishAdd(object, slot, 0x15);
    UNGUARD;
}

// Adds an object of kind 2 with a stock shape: a box of half extents 1, a cylinder of radius 1 and
// half height 2, or a sphere of radius 1. Another shape kind adds nothing. AddObject1 then copies
// the sizes into the object.
void cPhysManager::AddObject2(cPhysicsObject* object, int kind)
{
    GUARD("cPhysManager::AddObject2");
    if (!CheckObject(object) || object->m_kind != 2)
        return;
    // Tested before a shape is built, because AddObject1 would return on a full table without
    // taking the shape.
    if (m_nObjects >= m_maxObjects || GetFirstEmptySlot() < 0)
    {
        LogFull();
        return;
    }
    tGeomObject* shape;
    switch (kind)
    {
    case 4:
        shape = MakeShape(this, 4, 1.0f, 1.0f, 1.0f);
        break;
    case 5:
        shape = MakeShape(this, 5, 1.0f, 2.0f, 0.0f);
        break;
    case 6:
        shape = MakeShape(this, 6, 1.0f, 0.0f, 0.0f);
        break;
    default:
        return;
    }
    object->SetGeometricType(kind);
    AddObject1(object, shape);
    UNGUARD;
}

// A ragdoll bypasses FinishAdd: it gets no shape and no collision flags here and goes on
// m_softHumans instead of through AddActiveObject2List. As in FinishAdd, the slot and manager are
// set before the list is asked to take it.
void cPhysManager::AddSoftHuman(cPhysicsObject* ragdoll)
{
    GUARD("cPhysManager::AddSoftHuman");
    if (!ragdoll || !ragdoll->m_body || ragdoll->m_kind != 9)
        return;
    if (m_nObjects >= m_maxObjects || GetFirstEmptySlot() < 0)
    {
        MessageBoxA(nullptr, "Maximum number of Physics objects reached. Try again later",
                    "Physics Error", MB_OK);
        LogPrintf(LOG_SYSTEM, "PHYS - No memory left for alocating objects - soft Human\n");
        return;
    }
    const int slot = m_freeObject;
    m_objects[slot] = ragdoll;
    ragdoll->m_body->m_index = slot;
    ragdoll->m_hasGeomObject = 0;
    ragdoll->m_hasColModel = 0;
    ragdoll->SetPhysManager(this);
    m_softHumans->AddObject2List(ragdoll);
    if (slot == m_nObjectSlots)
        ++m_nObjectSlots;
    ++m_nObjects;
    UNGUARD;
}

// The object is returned whether or not the manager took it, so the result does not show that it
// was added. With a null manager, or after a refusal such as a full table, the caller is its only
// owner.
cPhysicsObject* AddObject(cPhysManager* manager, int kind, int withShape)
{
    GUARD("AddObject");
    cPhysicsObject* object = SNEW cPhysicsObject(kind, 0);
    if (manager)
        manager->AddObject(object, withShape);
    return object;
    UNGUARD;
}

// --- removing ---

void cPhysManager::RemoveObject(cPhysicsObject* object, int deleteObject, int deleteShape)
{
    GUARD("cPhysManager::RemoveObject");
    if (!CheckObject(object))
        return;
    // Soft humans take their own path, on which neither delete flag is used.
    if (object->m_kind == 9)
    {
        RemoveSoftHuman(object);
        return;
    }
    const int slot = object->m_body->m_index;
    // Only an object that this manager holds in that slot.
    if (slot < 0 || slot >= m_maxObjects || m_objects[slot] != object)
        return;
    // Must come while the body still has its slot and manager id, because the contacts and lists
    // find it by them.
    RemoveObjectFromLists(object);
    if (object->m_hasGeomObject)
    {
        // With deleteShape the shape is freed and both flags on the object are cleared. Without it
        // the table merely lets go of the shape and the object keeps its flags.
        if (deleteShape)
        {
            DeleteGeometricObject(slot);
            object->m_hasGeomObject = 0;
            object->m_hasColModel = 0;
        }
        else
            m_geomObjects[slot] = nullptr;
    }
    object->m_physManager = nullptr;
    // The object may be gone after this, so the rest works from slot alone.
    if (deleteObject)
        DeletePhysicsObject(slot);
    // The bound falls by one at most. With slots 0 to 4 in use, removing 3 leaves it at 5;
    // removing 4 afterwards makes it 4, although slot 3 is empty.
    if (slot == m_nObjectSlots - 1)
        --m_nObjectSlots;
    m_objects[slot] = nullptr;
    m_geomObjects[slot] = nullptr;
    m_colModels[slot] = nullptr;
    --m_nObjects;
    UNGUARD;
}

// Takes the ragdoll out without deleting it, so it goes back to the caller. m_softHumans is
// handled here because RemoveObjectFromLists does not cover it.
void cPhysManager::RemoveSoftHuman(cPhysicsObject* ragdoll)
{
    GUARD("cPhysManager::RemoveSoftHuman");
    if (!CheckObject(ragdoll))
        return;
    const int slot = ragdoll->m_body->m_index;
    if (slot < 0 || slot >= m_maxObjects || m_objects[slot] != ragdoll)
        return;
    RemoveObjectFromLists(ragdoll);
    m_softHumans->RemoveObjectFromList(ragdoll);
    if (slot == m_nObjectSlots - 1)
        --m_nObjectSlots;
    m_objects[slot] = nullptr;
    m_geomObjects[slot] = nullptr;
    m_colModels[slot] = nullptr;
    --m_nObjects;
    UNGUARD;
}

void cPhysManager::RemoveObjectFromLists(cPhysicsObject* object)
{
    GUARD("cPhysManager::RemoveObjectFromLists");
    if (!object)
        return;
    UpdateBodiesInContact(object);
    UpdateContacts(object);
    for (cPhysList* list :
         {m_objectsToActivateByPlayer, m_activeObjects, m_objectsToActivate, m_objectsToDeactivate,
          m_objectsToForceActivate, m_deactivateCandidates})
        list->RemoveObjectFromList(object);
    UNGUARD;
}

// Contacts are recorded on both bodies, so each neighbour first drops its entry for this body and
// then this body's own list is emptied at once. A neighbour left out would go on naming a slot
// that may soon hold something else.
void cPhysManager::UpdateContacts(cPhysicsObject* object)
{
    GUARD("cPhysManager::UpdateContacts");
    cPhysObj* body = object->m_body;
    if (body->m_managerId != m_id)
        return;
    for (int i = 0; i < body->m_nContacts; ++i)
    {
        const tPhysContact& c = body->m_contacts[i];
        if (c.m_bodyIndex < 0 || c.m_bodyIndex >= m_maxObjects || c.m_managerId != m_id)
            continue;
        cPhysicsObject* other = m_objects[c.m_bodyIndex];
        // Skipping the object itself also keeps RemoveContact from changing the array that this
        // loop is walking.
        if (other && other != object)
            other->m_body->RemoveContact(body, &g_vectorZero);
    }
    body->m_nContacts = 0;
    UNGUARD;
}

void cPhysManager::UpdateBodiesInContact(cPhysicsObject* object)
{
    GUARD("cPhysManager::UpdateBodiesInContact");
    cPhysObj* body = object->m_body;
    if (body->m_managerId != m_id)
        return;
    for (int i = 0; i < body->m_nBodiesInContact; ++i)
    {
        const tBodyInContact& c = body->m_bodiesInContact[i];
        if (c.m_bodyIndex < 0 || c.m_bodyIndex >= m_maxObjects || c.m_managerId != m_id)
            continue;
        cPhysicsObject* other = m_objects[c.m_bodyIndex];
        if (other && other != object)
        {
            other->m_body->RemoveBodyFromContact(body, &g_vectorZero);
            // Neighbours are woken because the body they touched is going away: one at rest on top
            // of it has to start moving again.
            other->ForceActivateObject();
        }
    }
    body->m_nBodiesInContact = 0;
    UNGUARD;
}

void cPhysManager::MoveObj(int from, int to)
{
    // Needed for correctness, not just speed: moving a slot onto itself would end by clearing it.
    if (from == to)
        return;
    m_objects[to] = m_objects[from];
    m_geomObjects[to] = m_geomObjects[from];
    m_objects[from] = nullptr;
    m_geomObjects[from] = nullptr;
}

void cPhysManager::SetObjectDeltaTime(float dt)
{
    // Runs to the slot bound and not to m_nObjects, since removals leave empty slots between the
    // objects.
    for (int i = 0; i < m_nObjectSlots; ++i)
        if (m_objects[i])
            m_objects[i]->m_body->m_dt = dt;
}

// --- joints ---

int cPhysManager::AddJoint(cJoint* joint)
{
    // Returns 1 when the joint was stored and 0 otherwise. A stored joint belongs to the manager,
    // whose Destroy deletes it unless RemoveJoint took it out before.
    GUARD("cPhysManager::AddJoint");
    if (!joint || m_nJoints >= m_maxJoints)
        return 0;
    const int slot = GetFirstEmptyJoint();
    // With no free slot GetFirstEmptyJoint returns its earlier answer, so the entry is checked to
    // be empty as well as in range.
    if (slot < 0 || slot >= m_maxJoints || m_joints[slot])
        return 0;
    m_joints[slot] = joint;
    joint->m_index = slot;
    joint->m_pPhysManager = this;
    // Equality is enough: slots from the bound upwards are empty, so the first empty one cannot
    // lie beyond it.
    if (slot == m_nJointSlots)
        ++m_nJointSlots;
    ++m_nJoints;
    return 1;
    UNGUARD;
}

void cPhysManager::RemoveJoint(cJoint* joint, int deleteJoint)
{
    GUARD("cPhysManager::RemoveJoint");
    if (!joint || joint->m_pPhysManager != this)
        return;
    const int slot = joint->m_index;
    if (slot < 0 || slot >= m_nJointSlots || m_joints[slot] != joint)
        return;
    // The joint is detached from manager and table before a possible delete, so neither refers to
    // the other while it is destroyed. A joint that is kept gets index -1 and can be added again.
    joint->m_pPhysManager = nullptr;
    m_joints[slot] = nullptr;
    if (deleteJoint)
        SDELETE(joint);
    else
        joint->m_index = -1;
    if (slot == m_nJointSlots - 1)
        --m_nJointSlots;
    --m_nJoints;
    UNGUARD;
}

// --- external objects ---

void cPhysManager::BackUpExternalData(cPhysicsObject* object)
{
    if (!CheckObject(object) || m_freeObject < 0 || m_freeObject >= m_maxObjects)
        return;
    // Saves where the object lives in its home manager, filed under the slot it will borrow here.
    // m_freeObject must already be chosen, and the body must still carry its home slot and id, so
    // this comes before those are overwritten.
    m_externData[m_freeObject] =
        tExternData{object->m_body->m_index, object->m_physManager, object->m_body->m_managerId};
    object->m_body->m_external = 1;
}

void cPhysManager::AddExternalObject2List()
{
    if (m_freeObject < 0 || m_nExternObjects >= m_maxObjects)
        return;
    m_externObjects[m_nExternObjects++] = m_freeObject;
}

void cPhysManager::RemoveExternalObjects()
{
    GUARD("cPhysManager::RemoveExternalObjects");
    while (m_nExternObjects > 0)
    {
        const int before = m_nExternObjects;
        // Entry 0 is taken each time, because a removal moves the last entry into the gap and
        // shortens the list.
        RemoveExternalObject(m_externObjects[0]);
        // RemoveExternalObject returns early for a slot out of range and leaves the entry listed.
        // Dropping it here makes each round shorten the list, so the loop ends.
        if (m_nExternObjects == before)
            RemoveExternalObjectFromExternObjectList(m_externObjects[0]);
    }
    UNGUARD;
}

void cPhysManager::RemoveExternalObject(int slot)
{
    GUARD("cPhysManager::RemoveExternalObject");
    if (slot < 0 || slot >= m_maxObjects)
        return;
    cPhysicsObject* object = m_objects[slot];
    if (object)
    {
        // The order matters: RemoveObject needs the slot and id held here, the restore then
        // overwrites both, and unlisting comes after it because it clears the backup. An object
        // from slot 12 of manager 0, lent to slot 3 here, ends with slot 12 and id 0 again.
        RemoveObject(object, 0, 0);
        RestoreDataFromExternData(object, slot);
    }
    RemoveExternalObjectFromExternObjectList(slot);
    if (object)
    {
        object->m_body->RemoveExternContacts();
        object->m_body->RemoveExternBodiesInContact();
    }
    UNGUARD;
}

// The backup of the removed slot is cleared, not that of the list's last position (which may
// belong to another object still held).
void cPhysManager::RemoveExternalObjectFromExternObjectList(int slot)
{
    for (int i = 0; i < m_nExternObjects; ++i)
        if (m_externObjects[i] == slot)
        {
            if (i != m_nExternObjects - 1)
            {
                m_externObjects[i] = m_externObjects[m_nExternObjects - 1];
                m_externObjects[m_nExternObjects - 1] = -1;
            }
            else
                m_externObjects[i] = -1;
            ClearExternData(slot);
            --m_nExternObjects;
            return;
        }
}

void cPhysManager::MoveExternData(int from, int to)
{
    m_externData[to] = m_externData[from];
    // The index alone marks an entry as empty, as RestoreDataFromExternData tests nothing else.
    m_externData[from].m_index = -1;
}

void cPhysManager::RestoreDataFromExternData(cPhysicsObject* object, int slot)
{
    const tExternData& e = m_externData[slot];
    if (e.m_index == -1)
        return;
    // Slot, id and manager are restored together, because lists and removal accept the body only
    // when they match.
    object->m_body->m_index = e.m_index;
    object->m_body->m_managerId = e.m_managerId;
    object->m_physManager = e.m_manager;
    object->m_body->m_external = 0;
}

void cPhysManager::ClearExternData(int slot)
{
    if (slot >= 0 && slot < m_maxObjects)
        m_externData[slot] = tExternData{-1, nullptr, -1};
}

// --- brush models, bounds, mass ---

void cPhysManager::SetColModel(int slot, cBspModel* model)
{
    GUARD("cPhysManager::SetColModel");
    try
    {
        if (slot < 0 || slot >= m_maxObjects)
        {
            LogPrintf(LOG_PHYS, "Object index is not valid - index = %d\n", slot);
            return;
        }
        cPhysicsObject* object = m_objects[slot];
        if (!object)
            return;
        // A model from the level file with more brushes than the brush pass can hold would end
        // every step: it is refused and the object keeps its box.
        if (model && model->m_brushCount > kPhysMaxBrushes)
        {
            LogPrintf(LOG_PHYS, "SetColModel - model with %d brushes refused (at most %d)\n",
                      model->m_brushCount, kPhysMaxBrushes);
            model = nullptr;
        }
        if (model)
        {
            m_colModels[slot] = model;
            object->m_hasColModel = 1;
            cPhysObj* body = object->m_body;
            for (int i = 0; i < 3; ++i)
                body->m_colModelAxes.SetRow(i, model->m_axes[i]);
            body->m_colModelOffset.Set(model->m_extents[0], model->m_extents[1],
                                       model->m_extents[2]);
            object->SetDimensions(body->m_colModelOffset);
            tGeomObject* g = m_geomObjects[slot];
            // Only a box is adjusted, and the stored shape's own kind is checked before the cast,
            // so a cylinder or sphere is not written to as a box.
            if (object->m_hasGeomObject && object->m_geomType == 4 && g && g->m_kind == 4)
            {
                tBox* box = static_cast<tBox*>(g->m_shape);
                for (int i = 0; i < 3; ++i)
                {
                    box->m_axes[i] = model->m_axes[i];
                    box->m_extents[i] = model->m_extents[i];
                }
            }
        }
        Flush(object);
        object->ForceActivateObject();
    }
    catch (...)
    {
        LogPrintf(LOG_PHYS, "SetColModel - object index %d, model pointer - %p\n", slot,
                  static_cast<void*>(model));
        throw;
    }
    UNGUARD;
}

void cPhysManager::GetBBox(tBox& out, cPhysicsObject* object)
{
    GUARD("cPhysManager::GetBBox");
    const cPhysObj* body = object->m_body;
    float half[3] = {0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 3; ++i)
    {
        const cVector3 axis =
            object->m_hasColModel ? body->m_colModelAxes.GetRow(i) : g_axisDirections[i];
        const cVector3 turned = MulVectorMatrix33(axis, body->m_orientation);
        for (int k = 0; k < 3; ++k)
            half[k] = fmaxf(half[k], fabsf(turned[k]));
    }
    MakeBox(half[0], half[1], half[2], out);
    UNGUARD;
}

float ComputeObjectMass(cPhysicsObject* object, cBspModel* model)
{
    GUARD("ComputeObjectMass");
    // 0 means that no mass was worked out. An inverse mass of 0 marks a body that forces cannot
    // move, so it gets none either.
    if (!object || !model || object->m_body->m_invMass == 0.0f)
        return 0.0f;
    float volume = 0.0f;
    for (int i = 0; i < model->m_brushCount; ++i)
    {
        const cVector3& e = model->m_brushes[i].m_extents;
        // Extents are half sizes, hence the factor 8: a brush with 0.5 on each axis has volume 1
        // and mass 300. If the object's own volume is 10 or more, ten times that of the brushes,
        // the mass doubles to 600.
        volume += 8.0f * e.x * e.y * e.z;
    }
    // Also guards the division below.
    if (volume == 0.0f)
        return 0.0f;
    float mass = 300.0f * volume;
    if (object->m_volume / volume >= 10.0f)
        mass *= 2.0f;
    return mass;
    UNGUARD;
}

void cPhysManager::DumpGeometricReport(int slot)
{
    if (slot >= 0 && slot < m_maxObjects && m_geomObjects[slot])
        LogPrintf(LOG_PHYS, "geometric object %d: kind %d\n", slot, m_geomObjects[slot]->m_kind);
}

void cPhysManager::VerifyGeomObject(int slot)
{
    if (slot < 0 || slot >= m_maxObjects || !m_geomObjects[slot] ||
        m_geomObjects[slot]->m_kind != 4)
        return;
    const tBox* box = static_cast<const tBox*>(m_geomObjects[slot]->m_shape);
    for (int i = 0; i < 6; ++i)
        for (int j = i + 1; j < 6; ++j)
            if (DotProduct(box->m_planes[i].m_normal, box->m_planes[j].m_normal) > 0.1f)
            {
                DumpGeometricReport(slot);
                return;
            }
}

void cPhysManager::VerifyPrevState()
{
    for (int i = 0; i < m_nObjects && i < m_maxObjects; ++i)
        if (m_objects[i])
        {
            const cPhysObj* b = m_objects[i]->m_body;
            // Compared exactly, with no tolerance, so the slightest difference between the
            // position in m_state and the body's own trips the assert.
            const bool same = b->m_state->m_pos.x == b->m_pos.x &&
                              b->m_state->m_pos.y == b->m_pos.y &&
                              b->m_state->m_pos.z == b->m_pos.z;
            const int res = same;
            ASSERT(res);
        }
}
