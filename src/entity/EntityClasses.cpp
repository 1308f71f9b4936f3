// The ordered list of the game's entity classes. A class's position here is its class id, which
// travels in network messages: append new classes at the end and never reorder, so that every
// process of one build numbers them alike.

#include "entity/EntityReplicator.h"
#include "foundation/debug/Guard.h"

namespace
{
// Each game class adds its line here: {&cClass::s_replicator, &cParent::s_replicator,
// CreatecClass}. The list ends with an empty line.
const tEntityClassEntry kEntityClasses[] = {
    {nullptr, nullptr, nullptr},
};

bool g_classesRegistered = false;
} // namespace

void RegisterEntityClasses()
{
    GUARD("RegisterEntityClasses");
    if (g_classesRegistered)
        return;
    g_classesRegistered = true;
    for (const tEntityClassEntry* entry = kEntityClasses; entry->m_replicator; ++entry)
        RegisterEntityClass(entry->m_replicator, entry->m_parent, entry->m_factory);
    UNGUARD;
}
