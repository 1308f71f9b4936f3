/*
 * Gives a test's entity class an id, trying an earlier registration and the game's own names
 * before adding a new one.
 */
#include "EntityRegistration.h"

#include "entity/ObjManager.h"

#include <gtest/gtest.h>

namespace zrtest
{
int RegisterTestEntityClass(cEntityReplicator* replicator, cEntityReplicator* parent,
                            tEntityFactory factory)
{
    RegisterEntityClasses();
    if (replicator->m_classId >= 0)
        return replicator->m_classId;
    // A replicator without an id cannot own a name found here.
    if (cObjManager::GetClassIdByName(replicator->m_scriptName) >= 0)
    {
        ADD_FAILURE() << "the game registers a class '" << replicator->m_scriptName
                      << "' already: the tests should use it";
        return -1;
    }
    return RegisterEntityClass(replicator, parent, factory);
}
} // namespace zrtest
