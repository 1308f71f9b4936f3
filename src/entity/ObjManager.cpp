/*
 * Creates entities from registered classes and keeps them in two fixed-size slot tables, one for
 * ordinary and one for temporary entities. A class id or script name leads to a replicator, which
 * builds the object, and storing the object stamps it with its slot, a serial and its owner. Both
 * tables draw serials from the same counter. Removal goes through one helper that empties the
 * slot, detaches the entity, takes it out of the world and optionally releases it. Stored entities
 * keep their index, so tables may hold null holes, and loops over them must test each slot.
 */
#include "entity/ObjManager.h"

#include "entity/EntityReplicator.h"
#include "entity/ObjEntity.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "platform/Time.h"

#include <cstring>

namespace
{
// The tick count at program start: GetTime counts from here, so that a float keeps whole
// milliseconds for hours instead of losing them to the machine's uptime.
const uint32_t g_startTick = GetTickCount();
} // namespace

cObjManager::cObjManager()
    : m_entities(nullptr), m_nEntities(0), m_maxEntities(kSlots), m_nextSerial(0),
      m_tempEntities(nullptr), m_nTempEntities(0), m_maxTempEntities(kSlots), m_physWorld(nullptr)
{
    GUARD("cObjManager::cObjManager");
    // The creation methods look classes up by id or name, so the classes are registered before any
    // entity can be requested.
    RegisterEntityClasses();
    m_entities = static_cast<cObjEntity**>(SMALLOC(sizeof(cObjEntity*) * kSlots));
    // Null means a free slot. Removal checks indices against the capacity, not the used count, so
    // slots never filled must read as null too.
    memset(m_entities, 0, sizeof(cObjEntity*) * kSlots);
    m_tempEntities = static_cast<cObjEntity**>(SMALLOC(sizeof(cObjEntity*) * kSlots));
    memset(m_tempEntities, 0, sizeof(cObjEntity*) * kSlots);
    UNGUARD;
}

cObjManager::~cObjManager()
{
    GUARD("cObjManager::~cObjManager");
    // Must run before the tables are freed, because removing an entity reads and clears its slot.
    DeleteAllObjects();
    SFREE(m_entities);
    SFREE(m_tempEntities);
    m_entities = m_tempEntities = nullptr;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
cObjEntity* cObjManager::CreateEntity(int classId, int creationKind)
{
    GUARD("cObjManager::CreateEntity");
    cEntityReplicator* replicator = GetReplicatorByClassId(classId);
    if (!replicator)
    {
        LogPrintf(LOG_RUNTIME, "CreateObject: Unknown class id %d\n", classId);
        return nullptr;
    }
    cObjEntity* entity = replicator->CreateObject();
    if (!entity)
        return nullptr;
    // The new entity is in no table yet. The caller holds its single reference and must either
    // store it or release it.
    entity->m_creationKind = creationKind;
    return entity;
    UNGUARD;
}

cObjEntity* cObjManager::CreateEntity(int classId, int creationKind, int netId)
{
    GUARD("cObjManager::CreateEntity");
    cObjEntity* entity = CreateEntity(classId, creationKind);
    if (entity)
        entity->m_netId = netId;
    return entity;
    UNGUARD;
}

cObjEntity* cObjManager::CreateEntity(const char* scriptName, int creationKind)
{
    GUARD("cObjManager::CreateEntity");
    const int classId = GetClassIdByName(scriptName);
    if (classId < 0)
        LogPrintf(LOG_RUNTIME, "CreateObject: Unknown entity '%s'\n", scriptName ? scriptName : "");
    return CreateEntity(classId, creationKind);
    UNGUARD;
}

int cObjManager::CreateAndAddByName(const char* scriptName, int creationKind)
{
    GUARD("cObjManager::CreateAndAddByName");
    cObjEntity* entity = CreateEntity(scriptName, creationKind);
    if (!entity)
        return -1;
    const int index = AddEntity(entity);
    // With a full table nothing took over the creation reference, so it is given back here. On
    // success the slot holds that reference and the caller gets only the index.
    if (index < 0)
        entity->Release();
    return index;
    UNGUARD;
}

int cObjManager::CreateAndAddById(int classId, int creationKind)
{
    GUARD("cObjManager::CreateAndAddById");
    cObjEntity* entity = CreateEntity(classId, creationKind);
    if (!entity)
        return -1;
    const int index = AddEntity(entity);
    if (index < 0)
        entity->Release();
    return index;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
int cObjManager::AddToSlots(cObjEntity** slots, int32_t& used, int32_t capacity, cObjEntity* entity)
{
    if (!entity)
        return -1;
    int index = -1;
    // New entities are appended until the used count reaches the capacity; only then are holes
    // searched, lowest first. With slots 0 to 2 used and slot 1 emptied, the next entity still
    // goes to slot 3. Returns -1 when no slot is free, leaving the entity untouched.
    if (used < capacity)
        index = used++;
    else
        for (int i = 0; i < used; ++i)
            if (!slots[i])
            {
                index = i;
                break;
            }
    if (index < 0)
        return -1;
    slots[index] = entity;
    entity->m_id = index;
    // A reused slot gets a new serial, so index and serial together tell a successor from the
    // entity that held the slot before. No reference is added: the slot takes over the caller's.
    entity->m_serial = m_nextSerial++;
    entity->m_owner = this;
    return index;
}

int cObjManager::AddEntity(cObjEntity* entity)
{
    GUARD("cObjManager::AddEntity");
    return AddToSlots(m_entities, m_nEntities, m_maxEntities, entity);
    UNGUARD;
}

int cObjManager::AddTempEntity(cObjEntity* entity)
{
    GUARD("cObjManager::AddTempEntity");
    if (!entity)
        return -1;
    // Set before a slot is sought, so the kind is overwritten even when the table turns out to be
    // full.
    entity->m_creationKind = 1;
    return AddToSlots(m_tempEntities, m_nTempEntities, m_maxTempEntities, entity);
    UNGUARD;
}

int cObjManager::IsServer()
{
    return 1;
}

int cObjManager::GetConnectionCount()
{
    return 1;
}

float cObjManager::GetTime()
{
    // Unsigned subtraction stays right when the tick counter wraps: from a start of 0xFFFFFF00 to
    // a tick of 0x100 it gives 0x200, or 512 ms. The float holds whole milliseconds exactly up to
    // 16,777,216, about 4.6 hours.
    return static_cast<float>(static_cast<uint32_t>(GetTickCount() - g_startTick));
}

// ---------------------------------------------------------------------------------------------
namespace
{
void Detach(cObjEntity* entity)
{
    // An id of -1 marks a detached entity. A serial of 0 does not, since the first entity stored
    // also gets 0.
    entity->m_id = -1;
    entity->m_serial = 0;
    entity->m_owner = nullptr;
    entity->m_netId = -1;
}

// Whether the entity sits in its own slot of the manager's table (of size places). A removed or
// displaced entity no longer names its old slot.
bool InOwnSlot(const cObjManager* manager, cObjEntity* const* table, int size,
               const cObjEntity* entity)
{
    // The range test must precede the table read. The final pointer comparison also separates the
    // two tables: a temporary entity with id 3 has the same owner, but slot 3 of the main table
    // does not point to it.
    return entity && entity->m_owner == manager && entity->m_id >= 0 && entity->m_id < size &&
           table[entity->m_id] == entity;
}

// Empties a slot and cuts its entity loose: it names no slot or owner, leaves the world, and is
// released when asked.
void ClearSlot(cObjEntity*& slot, int release)
{
    // The slot is emptied and the entity detached first, so anything run by the unlinking or the
    // release no longer finds it in the table. Release comes last because it may delete the
    // entity.
    cObjEntity* entity = slot;
    slot = nullptr;
    Detach(entity);
    entity->UnlinkFromWorld();
    if (release)
        entity->Release();
}
} // namespace

int cObjManager::RemoveEntity2(cObjEntity* entity, int release)
{
    GUARD("cObjManager::RemoveEntity2");
    // Never remove the successor of a removed or displaced entity.
    if (!InOwnSlot(this, m_entities, m_maxEntities, entity))
        return 0;
    return RemoveEntity1(entity->m_id, release);
    UNGUARD;
}

int cObjManager::RemoveEntity1(int index, int release)
{
    GUARD("cObjManager::RemoveEntity1");
    if (index < 0 || index >= m_maxEntities || !m_entities[index])
        return 0;
    // The used count stays as it is, so the slot becomes a hole and the other indices remain
    // valid.
    ClearSlot(m_entities[index], release);
    return 1;
    UNGUARD;
}

int cObjManager::RemoveTempEntity2(cObjEntity* entity, int)
{
    GUARD("cObjManager::RemoveTempEntity2");
    if (!InOwnSlot(this, m_tempEntities, m_maxTempEntities, entity))
        return 0;
    // The release argument is ignored: removal by pointer always releases a temporary entity.
    return RemoveTempEntity1(entity->m_id, 1);
    UNGUARD;
}

int cObjManager::RemoveTempEntity1(int index, int release)
{
    GUARD("cObjManager::RemoveTempEntity1");
    if (index < 0 || index >= m_maxTempEntities || !m_tempEntities[index])
        return 0;
    // Only removing the last used slot lowers the count, and by one. Emptying slot 1 and then slot
    // 2 of three leaves a count of 2, with slot 1 still a hole.
    if (index + 1 == m_nTempEntities)
        --m_nTempEntities;
    ClearSlot(m_tempEntities[index], release);
    return 1;
    UNGUARD;
}

void cObjManager::DeleteAllObjects()
{
    GUARD("cObjManager::DeleteAllObjects");
    cObjEntity::s_deletedCount = 0;
    IsServer();
    // Removal leaves the main count alone, so it can bound this loop. It is reread on each pass,
    // so an entity appended during the sweep is removed as well.
    for (int i = 0; i < m_nEntities; ++i)
        if (m_entities[i])
            RemoveEntity2(m_entities[i], 1);
    m_nEntities = 0;
    // Walk the whole temporary table: removing the last one lowers the used count.
    for (int i = 0; i < m_maxTempEntities; ++i)
        if (m_tempEntities[i])
            RemoveTempEntity2(m_tempEntities[i], 1);
    m_nTempEntities = 0;
    UNGUARD;
}

// Puts an entity into a chosen slot, releasing a different one already there. Setting the entity a
// slot already holds releases nothing but still gives it a new serial.
void cObjManager::Set(int index, cObjEntity* entity)
{
    GUARD("cObjManager::Set");
    if (index < 0 || index >= m_maxEntities || !entity)
        return;
    cObjEntity* previous = m_entities[index];
    if (previous != entity)
    {
        // The entity leaves any other slot of ours first: one entity, one slot.
        if (InOwnSlot(this, m_entities, m_maxEntities, entity))
            m_entities[entity->m_id] = nullptr;
        if (previous)
            ClearSlot(m_entities[index], 1);
    }
    // Slots skipped over become holes: with a count of 3, setting index 10 raises it to 11 and
    // leaves 3 to 9 as they were, normally null.
    if (index >= m_nEntities)
        m_nEntities = index + 1;
    m_entities[index] = entity;
    entity->m_id = index;
    entity->m_serial = m_nextSerial++;
    entity->m_owner = this;
    UNGUARD;
}

int cObjManager::GetEntityByTargetName(const char* name, cObjEntity* start)
{
    GUARD("cObjManager::GetEntityByTargetName");
    if (!name || !*name)
        return -1;
    // The search includes the start entity's own slot, so a matching start is returned again; to
    // find the next match, begin past it. A detached start, with id -1, searches from slot 0.
    int first = start ? start->m_id : 0;
    if (first < 0)
        first = 0;
    for (int i = first; i < m_nEntities; ++i)
    {
        cObjEntity* entity = m_entities[i];
        if (entity && entity->m_targetName && TextEqualNoCase(entity->m_targetName, name))
            return i;
    }
    return -1;
    UNGUARD;
}

void cObjManager::DumpEntities()
{
    GUARD("cObjManager::DumpEntities");
    // One log line per entity, so that a game can be watched from outside (its console display
    // stays clean): slot, class, map name, place, heading and whether it lives.
    for (int i = 0; i < m_nEntities; ++i)
        if (cObjEntity* e = m_entities[i])
        {
            const cEntityReplicator* replicator = e->GetReplicator();
            LogPrintf(LOG_SERVER, "entity %d %s '%.64s' at (%.2f, %.2f, %.2f) yaw %.1f%s\n", i,
                      replicator && replicator->m_scriptName ? replicator->m_scriptName : "?",
                      e->m_name ? e->m_name : "", double(e->m_pos.x), double(e->m_pos.y),
                      double(e->m_pos.z), double(e->m_angle.y), e->m_bDead ? " dead" : "");
        }
    UNGUARD;
}

void cObjManager::DumpTempEntities()
{
    GUARD("cObjManager::DumpTempEntities");
    for (int i = 0; i < m_nTempEntities; ++i)
        if (m_tempEntities[i])
            (void)m_tempEntities[i]->GetReplicator();
    UNGUARD;
}

void cObjManager::DumpClasses() {}
