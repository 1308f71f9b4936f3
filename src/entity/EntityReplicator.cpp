/*
 * Keeps a growing array of class descriptors in which the position is the class id.
 * RegisterEntityClass checks a replicator, has AddReplicator append it, and then stores the id,
 * parent and factory in it. Lookups by name or id read the same array, and CreateObject uses the
 * stored factory. The array and counters are unlocked, so registration must be over before other
 * threads read them.
 */
#include "entity/EntityReplicator.h"

#include "entity/ObjManager.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"

#include <cstdlib>
#include <cstring>

namespace
{
// The registry: grown by one place per class, never shrunk, never freed.
int g_classCount = 0;
cEntityReplicator** g_replicators = nullptr;
int g_nextClassId = 0;
// The program's registration of the game's classes.
void (*g_classRegistration)() = nullptr;
} // namespace

cObjEntity* cEntityReplicator::CreateObject() const
{
    GUARD("cEntityReplicator::CreateObject");
    if (!m_factory)
        return nullptr;
    return m_factory();
    UNGUARD;
}

int cObjManager::AddReplicator(cEntityReplicator* replicator)
{
    GUARD("cObjManager::AddReplicator");
    // The table lives as long as the process and is never given back, so it stays outside the
    // accounted memory: the shutdown statistics then show only what the game itself still holds.
    auto* grown = static_cast<cEntityReplicator**>(
        realloc(g_replicators, sizeof(cEntityReplicator*) * (g_classCount + 1)));
    // The old array is still valid when realloc fails, which is why its pointer is replaced only
    // after this test.
    if (!grown)
        RAISE_ERROR(LOG_SYSTEM, "Out of memory registering entity class %d\n", g_classCount);
    g_replicators = grown;
    g_replicators[g_classCount++] = replicator;
    // Both counters start at 0 and advance together here, so id and index agree: with three
    // classes present, the next takes slot 3 and id 3.
    return g_nextClassId++;
    UNGUARD;
}

int cObjManager::GetClassIdByName(const char* scriptName)
{
    if (!scriptName)
        return -1;
    // The comparison is case-sensitive, and if two classes share a script name the lower id wins.
    for (int i = 0; i < g_classCount; ++i)
        if (g_replicators[i]->m_scriptName &&
            strcmp(g_replicators[i]->m_scriptName, scriptName) == 0)
            return i;
    return -1;
}

cEntityReplicator* cObjManager::GetReplicatorByClassId(int classId)
{
    if (classId < 0 || classId >= g_classCount)
        return nullptr;
    return g_replicators[classId];
}

int GetEntityClassCount()
{
    return g_classCount;
}

int RegisterEntityClass(cEntityReplicator* replicator, cEntityReplicator* parent,
                        tEntityFactory factory)
{
    GUARD("RegisterEntityClass");
    if (!replicator)
        RAISE_ERROR(LOG_RUNTIME, "RegisterEntityClass: no replicator\n");
    // A second registration would give one replicator two slots, and its stored id would match
    // only the later one.
    if (replicator->m_classId != -1)
        RAISE_ERROR(LOG_RUNTIME,
                    "RegisterEntityClass: class '%s' is already registered with id %d\n",
                    replicator->m_className ? replicator->m_className : "", replicator->m_classId);
    const int id = cObjManager::AddReplicator(replicator);
    replicator->m_classId = id;
    replicator->m_parent = parent;
    replicator->m_factory = factory;
    return id;
    UNGUARD;
}

void RegisterEntityClassTable(const tEntityClassEntry* table)
{
    GUARD("RegisterEntityClassTable");
    for (const tEntityClassEntry* entry = table; entry && entry->m_replicator; ++entry)
        RegisterEntityClass(entry->m_replicator, entry->m_parent, entry->m_factory);
    UNGUARD;
}

void SetEntityClassRegistration(void (*registerClasses)())
{
    g_classRegistration = registerClasses;
}

void RegisterEntityClasses()
{
    GUARD("RegisterEntityClasses");
    if (g_classRegistration)
        g_classRegistration();
    UNGUARD;
}
