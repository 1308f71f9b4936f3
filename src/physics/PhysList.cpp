/*
 * Keeps sets of physics objects by table slot, with a front that forwards each call to the
 * implementation chosen at construction. An object is first turned into its slot by IndexOf, which
 * compares the body's manager id with the list's; the id is -1 until SetPhysManager is called, so
 * that call has to come before objects are added. The small list searches its array, while the
 * large one keeps side tables that its add, remove, reset and swap must update together. Growth
 * replaces the arrays, so pointers into them do not outlast an add.
 */
#include "physics/PhysList.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "physics/PhysManager.h"
#include "physics/PhysObj.h"
#include "physics/PhysicsObject.h"

#include <initializer_list>

namespace
{
// Property kind 2 reads the facade's first word, which is never 0.
const int kFacadeFirstWord = 1;

// The multiple of 64 just above n.
int GrownCapacity(int n)
{
    // The result is strictly above n, so n itself becomes a valid index: 63 gives 64, but 64 gives
    // 128. The large list relies on this when it passes a slot number.
    return (n / 64 + 1) * 64;
}

// The block may move, so the caller has to store the returned pointer. Existing entries are kept
// and only the new tail gets the fill value.
int* GrowInts(int* block, int oldCapacity, int newCapacity, int fill)
{
    GUARD("cPhysList::ReallocList");
    int* grown = static_cast<int*>(SREALLOC(sizeof(int) * size_t(newCapacity), block));
    for (int i = oldCapacity; i < newCapacity; ++i)
        grown[i] = fill;
    return grown;
    UNGUARD;
}
} // namespace

// --- base ---

int cPhysBaseList::IndexOf(cPhysicsObject* object) const
{
    if (!object || !object->m_body)
        return -1;
    const cPhysObj* body = object->m_body;
    // A body held by another manager may have the same slot number as one of ours, so the manager
    // id is compared before the slot is believed. A negative slot means the body sits in no table.
    if (body->m_managerId != m_managerId || body->m_index < 0)
        return -1;
    return body->m_index;
}

void cPhysBaseList::ResetList()
{
    for (int i = 0; i < m_count; ++i)
        m_list[i] = -1;
    m_count = 0;
}

// --- small list ---

cPhysSmallList::cPhysSmallList(int capacity)
{
    GUARD("cPhysSmallList::cPhysSmallList");
    m_capacity = capacity < 1 ? 64 : capacity;
    Init();
    UNGUARD;
}

cPhysSmallList::~cPhysSmallList()
{
    cPhysSmallList::Destroy();
}

// Allocates for the m_capacity set beforehand. Calling it again without Destroy would lose the old
// block.
void cPhysSmallList::Init()
{
    GUARD("cPhysSmallList::Init");
    m_managerId = -1;
    m_manager = nullptr;
    m_list = static_cast<int*>(SMALLOC(sizeof(int) * size_t(m_capacity)));
    ResetLists();
    UNGUARD;
}

void cPhysSmallList::ResetLists()
{
    for (int i = 0; i < m_capacity; ++i)
        m_list[i] = -1;
    m_count = 0;
}

// Leaves null pointers and zero counts behind, so an explicit call followed by the destructor
// frees the block just once.
void cPhysSmallList::Destroy()
{
    GUARD("cPhysSmallList::Destroy");
    if (m_list)
        SFREE(m_list);
    m_list = nullptr;
    m_count = m_capacity = 0;
    m_manager = nullptr;
    m_managerId = -1;
    UNGUARD;
}

void cPhysSmallList::ReallocList(int n)
{
    // The caller already asks for 64 more and the rounding goes above that: a full list of 64
    // passes 128 and ends up at 192.
    const int capacity = GrownCapacity(n);
    m_list = GrowInts(m_list, m_capacity, capacity, -1);
    m_capacity = capacity;
}

void cPhysSmallList::SetPhysManager(cPhysManager* manager)
{
    if (!manager)
        return;
    m_manager = manager;
    m_managerId = manager->m_id;
}

int cPhysSmallList::NObjectsInList()
{
    return m_count;
}

int cPhysSmallList::ObjectIndex(int position)
{
    return m_list[position];
}

void cPhysSmallList::ResetList()
{
    // Old entries stay in the array; the methods of this class that search it stop at m_count.
    m_count = 0;
}

int cPhysSmallList::IsInList(cPhysicsObject* object)
{
    const int index = IndexOf(object);
    if (index < 0)
        return 0;
    for (int i = 0; i < m_count; ++i)
        if (m_list[i] == index)
            return 1;
    return 0;
}

void cPhysSmallList::AddObject2List(cPhysicsObject* object)
{
    GUARD("cPhysSmallList::AddObject2List");
    const int index = IndexOf(object);
    if (index < 0 || IsInList(object))
        return;
    if (m_count >= m_capacity)
        ReallocList(m_capacity + 64);
    m_list[m_count++] = index;
    UNGUARD;
}

void cPhysSmallList::RemoveObjectFromList(cPhysicsObject* object)
{
    const int index = IndexOf(object);
    if (index < 0 || m_count == 0)
        return;
    for (int i = 0; i < m_count; ++i)
        if (m_list[i] == index)
        {
            if (i != m_count - 1)
                m_list[i] = m_list[m_count - 1];
            --m_count;
            return;
        }
}

// --- large list ---

cPhysLargeList::cPhysLargeList(int capacity)
{
    GUARD("cPhysLargeList::cPhysLargeList");
    m_capacity = capacity < 1 ? 64 : capacity;
    Init();
    UNGUARD;
}

cPhysLargeList::~cPhysLargeList()
{
    cPhysLargeList::Destroy();
}

// Four arrays of one capacity, indexed in two ways: m_list by position, the others by slot. For a
// slot s in the list, m_inList[s] is 1 and m_list[m_position[s]] is s. Since members are distinct
// slots below the capacity, m_list cannot fill up before the slot tables need to grow.
void cPhysLargeList::Init()
{
    GUARD("cPhysLargeList::Init");
    m_managerId = -1;
    m_manager = nullptr;
    const size_t n = size_t(m_capacity);
    m_list = static_cast<int*>(SMALLOC(sizeof(int) * n));
    m_position = static_cast<int*>(SMALLOC(sizeof(int) * n));
    m_inList = static_cast<int*>(SMALLOC(sizeof(int) * n));
    m_property = static_cast<const int**>(SMALLOC(sizeof(int*) * n));
    m_testProperty = m_useSwitch = m_propertyKind = 0;
    ResetLists();
    UNGUARD;
}

void cPhysLargeList::ResetLists()
{
    for (int i = 0; i < m_capacity; ++i)
    {
        m_list[i] = -1;
        m_position[i] = -1;
        m_inList[i] = 0;
        m_property[i] = nullptr;
    }
    m_count = 0;
}

void cPhysLargeList::Destroy()
{
    GUARD("cPhysLargeList::Destroy");
    for (int** block : {&m_list, &m_position, &m_inList})
        if (*block)
        {
            SFREE(*block);
            *block = nullptr;
        }
    if (m_property)
        SFREE(m_property);
    m_property = nullptr;
    m_count = m_capacity = 0;
    m_manager = nullptr;
    m_managerId = -1;
    UNGUARD;
}

void cPhysLargeList::ReallocList(int n)
{
    GUARD("cPhysLargeList::ReallocList");
    const int capacity = GrownCapacity(n);
    m_list = GrowInts(m_list, m_capacity, capacity, -1);
    m_position = GrowInts(m_position, m_capacity, capacity, -1);
    m_inList = GrowInts(m_inList, m_capacity, capacity, 0);
    m_property = static_cast<const int**>(SREALLOC(sizeof(int*) * size_t(capacity), m_property));
    for (int i = m_capacity; i < capacity; ++i)
        m_property[i] = nullptr;
    // Updated last, because the fills above use the old capacity to find where the new tail
    // starts.
    m_capacity = capacity;
    UNGUARD;
}

void cPhysLargeList::SetPhysManager(cPhysManager* manager)
{
    if (!manager)
        return;
    m_manager = manager;
    m_managerId = manager->m_id;
}

void cPhysLargeList::SetTestProperty(int kind)
{
    // Kind 0 is ignored, so a property kind once chosen can be replaced but not switched off here.
    if (kind == 0)
        return;
    m_testProperty = 1;
    m_propertyKind = kind;
}

void cPhysLargeList::UseSwitch(int value)
{
    m_useSwitch = value;
}

int cPhysLargeList::NObjectsInList()
{
    return m_count;
}

int cPhysLargeList::ObjectIndex(int position)
{
    return m_list[position];
}

void cPhysLargeList::ResetList()
{
    // Clears the side tables for members only, so the cost follows the count and not the capacity.
    // It must run before the base reset, which overwrites the slots read here with -1.
    for (int i = 0; i < m_count; ++i)
    {
        const int index = m_list[i];
        m_inList[index] = 0;
        m_position[index] = -1;
    }
    cPhysBaseList::ResetList();
}

void cPhysLargeList::AddObject2List(cPhysicsObject* object)
{
    GUARD("cPhysLargeList::AddObject2List");
    const int index = IndexOf(object);
    if (index < 0)
        return;
    if (index >= m_capacity)
        ReallocList(index);
    // Has to follow the growth above, as the slot may lie beyond the old tables: slot 130 with
    // capacity 64 first grows them to 192.
    if (m_inList[index] == 1)
        return;
    m_list[m_count] = index;
    m_position[index] = m_count;
    m_inList[index] = 1;
    ++m_count;
    UNGUARD;
}

void cPhysLargeList::RemoveObjectFromList(cPhysicsObject* object)
{
    const int index = IndexOf(object);
    if (index < 0 || index >= m_capacity || m_inList[index] == 0)
        return;
    // Taking 5 out of {5, 9, 2}: the last member 2 moves to position 0 and its m_position becomes
    // 0, leaving {2, 9}. For the last member itself nothing moves.
    const int p = m_position[index];
    const int last = m_count - 1;
    if (p != last)
    {
        const int moved = m_list[last];
        m_list[p] = moved;
        m_position[moved] = p;
    }
    m_list[last] = -1;
    m_position[index] = -1;
    m_inList[index] = 0;
    --m_count;
}

int cPhysLargeList::IsInList(cPhysicsObject* object)
{
    const int index = IndexOf(object);
    if (index < 0 || index >= m_capacity)
        return 0;
    return m_inList[index];
}

void cPhysLargeList::SetTestProperty(cPhysicsObject* object)
{
    GUARD("cPhysLargeList::SetTestProperty");
    const int index = IndexOf(object);
    if (m_propertyKind == 0 || index < 0)
        return;
    if (index >= m_capacity)
        ReallocList(index);
    // A pointer to the live field is stored, not its value, so HasProperty sees later changes
    // without a new call. The object must therefore outlive the use of its entry. With kind 3 the
    // value read is the slot number, so slot 0 answers no.
    const int* flag = nullptr;
    switch (m_propertyKind)
    {
    case 1:
        flag = &object->m_body->m_active;
        break;
    case 2:
        flag = &kFacadeFirstWord;
        break;
    case 3:
        flag = &object->m_body->m_index;
        break;
    case 4:
        flag = &object->m_hasColModel;
        break;
    case 5:
        flag = &object->m_hasGeomObject;
        break;
    case 6:
        flag = &object->m_body->m_isPlayer;
        break;
    default:
        return;
    }
    m_property[index] = flag;
    UNGUARD;
}

int cPhysLargeList::HasProperty(int index)
{
    if (index < 0 || index >= m_capacity || !m_property[index])
        return 0;
    return *m_property[index] != 0;
}

void cPhysLargeList::SwitchObjectsInList(cPhysicsObject* a, cPhysicsObject* b)
{
    if (!a || !b || !a->m_physManager || !b->m_physManager)
        return;
    if (a->m_physManager->m_id != m_managerId || b->m_physManager->m_id != m_managerId)
        return;
    if (!IsInList(a) || !IsInList(b))
        return;
    SwitchObjectsInList1(a->m_body->m_index, b->m_body->m_index);
}

void cPhysLargeList::SwitchObjectsInList1(int a, int b)
{
    if (a < 0 || b < 0 || a >= m_capacity || b >= m_capacity || !m_inList[a] || !m_inList[b])
        return;
    // Swaps places, not membership: with 5 at position 0 and 9 at position 2, 9 ends at 0 and 5 at
    // 2. Equal arguments change nothing.
    const int pa = m_position[a], pb = m_position[b];
    m_list[pa] = b;
    m_list[pb] = a;
    m_position[a] = pb;
    m_position[b] = pa;
}

// --- front ---

cPhysList::cPhysList() : cPhysList(64, 1) {}

cPhysList::cPhysList(int capacity, int kind)
{
    GUARD("cPhysList::cPhysList");
    if (capacity < 1)
        capacity = 64;
    if (kind == 0)
        m_impl = SNEW cPhysSmallList(capacity);
    else
        m_impl = SNEW cPhysLargeList(capacity);
    UNGUARD;
}

cPhysList::~cPhysList()
{
    cPhysList::Destroy();
}

// Afterwards m_impl is null and the forwarding methods use it unchecked, so only another Destroy
// or the destructor may follow.
void cPhysList::Destroy()
{
    GUARD("cPhysList::Destroy");
    if (m_impl)
        SDELETE(m_impl);
    m_impl = nullptr;
    UNGUARD;
}

void cPhysList::SetPhysManager(cPhysManager* manager)
{
    m_impl->SetPhysManager(manager);
}

void cPhysList::SetTestProperty(int kind)
{
    // Takes effect on a large list only; the small one inherits the empty base method. The same
    // holds for UseSwitch.
    m_impl->SetTestProperty(kind);
}

void cPhysList::UseSwitch(int value)
{
    m_impl->UseSwitch(value);
}

int cPhysList::NObjectsInList()
{
    return m_impl->NObjectsInList();
}

int cPhysList::ObjectIndex(int position)
{
    return m_impl->ObjectIndex(position);
}

void cPhysList::ResetList()
{
    m_impl->ResetList();
}

void cPhysList::AddObject2List(cPhysicsObject* object)
{
    if (object)
        m_impl->AddObject2List(object);
}

void cPhysList::RemoveObjectFromList(cPhysicsObject* object)
{
    // Nothing to take from an empty list: a body stopping (every AI's schedule change) takes
    // itself off the nearly always empty list of bodies the player wakes.
    if (object && m_impl->m_count > 0)
        m_impl->RemoveObjectFromList(object);
}

int cPhysList::IsInList(cPhysicsObject* object)
{
    // An empty list answers without reading the object: the pair search asks each body's
    // (nearly always empty) no-collision list about every body in its leaves.
    return object && m_impl->m_count > 0 ? m_impl->IsInList(object) : 0;
}
