// The ordered list of the game's entity classes. A class's position here is its class id, which
// travels in network messages: append new classes at the end and never reorder, so that every
// process of one build numbers them alike.

#include "entity/EntityReplicator.h"
#include "entity/ObjEntity.h"
#include "foundation/debug/Guard.h"
#include "fx/Explosion.h"
#include "fx/FXBreakSystem.h"
#include "fx/FXGe.h"
#include "fx/FXGeSystem.h"
#include "fx/FXLineSprite.h"
#include "fx/FXPSMov.h"
#include "fx/FXPSSystem.h"
#include "fx/FXPool.h"
#include "fx/RainEntity.h"

namespace
{
// Each game class adds its line here: {&cClass::s_replicator, &cParent::s_replicator,
// CreatecClass}. The list ends with an empty line.
const tEntityClassEntry kEntityClasses[] = {
    {&cObjFXPSSystem::s_replicator, &cObjEntity::s_replicator, CreatecObjFXPSSystem},
    {&cObjFXPSMov::s_replicator, &cObjFXPSSystem::s_replicator, CreatecObjFXPSMov},
    {&cObjFXGeSystem::s_replicator, &cObjEntity::s_replicator, CreatecObjFXGeSystem},
    {&cObjFXGe::s_replicator, &cObjEntity::s_replicator, CreatecObjFXGe},
    {&cObjFXLineSprite::s_replicator, &cObjEntity::s_replicator, CreatecObjFXLineSprite},
    {&cObjFXPool::s_replicator, &cObjEntity::s_replicator, CreatecObjFXPool},
    {&cObjFXBreakSystem::s_replicator, &cObjEntity::s_replicator, CreatecObjFXBreakSystem},
    {&cObjExplosion::s_replicator, &cObjEntity::s_replicator, CreatecObjExplosion},
    {&cObjRain::s_replicator, &cObjEntity::s_replicator, CreatecObjRain},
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
