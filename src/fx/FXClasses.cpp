// The ordered list of the effect layer's entity classes. A class's position is its class id: the
// effects come first in the game's list, so that every process of one build numbers them alike.

#include "fx/FXClasses.h"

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
// {&cClass::s_replicator, &cParent::s_replicator, CreatecClass}; the list ends with an empty line.
const tEntityClassEntry kFxEntityClasses[] = {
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
static_assert(sizeof kFxEntityClasses / sizeof kFxEntityClasses[0] == kFxEntityClassCount + 1);

bool g_fxClassesRegistered = false;
} // namespace

void RegisterFxEntityClasses()
{
    GUARD("RegisterFxEntityClasses");
    if (g_fxClassesRegistered)
        return;
    g_fxClassesRegistered = true;
    RegisterEntityClassTable(kFxEntityClasses);
    UNGUARD;
}
