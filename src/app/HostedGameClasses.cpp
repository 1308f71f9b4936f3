// The classes of the hosted game's actors: the model entity, the characters and the player, the
// way points and the walkers. The game program appends them after the game's class list (so
// every copy of one build numbers them alike); test programs register their own stand-ins under
// some of these names instead, so the list lives apart from the base one.
#include "app/GameApp.h"
#include "entity/EntityReplicator.h"
#include "entity/ObjEntity.h"
#include "foundation/debug/Guard.h"
#include "objects/character/Character.h"
#include "objects/character/GameCamera.h"
#include "objects/character/NonHumanActor.h"
#include "objects/character/PathWalker.h"
#include "objects/character/Player.h"
#include "objects/level/ObjEntityModel.h"
#include "objects/level/WayPoint.h"

namespace
{
const tEntityClassEntry kHostedGameClasses[] = {
    {&cObjEntityModel::s_replicator, &cObjEntity::s_replicator, CreatecObjEntityModel},
    {&cObjCharacter::s_replicator, &cObjEntityModel::s_replicator, CreatecObjCharacter},
    {&cObjPlayer::s_replicator, &cObjCharacter::s_replicator, CreatecObjPlayer},
    {&cObjWayPoint::s_replicator, &cObjEntity::s_replicator, CreatecObjWayPoint},
    {&cObjPivotPoint::s_replicator, &cObjEntity::s_replicator, CreatecObjPivotPoint},
    {&cObjPathWalker::s_replicator, &cObjEntityModel::s_replicator, CreatecObjPathWalker},
    {&cObjCamera::s_replicator, &cObjPathWalker::s_replicator, CreatecObjCamera},
    {&cObjNonHumanActor::s_replicator, &cObjPathWalker::s_replicator, CreatecObjNonHumanActor},
    {nullptr, nullptr, nullptr},
};
} // namespace

void RegisterHostedGameClasses()
{
    GUARD("RegisterHostedGameClasses");
    RegisterEntityClasses();
    for (const tEntityClassEntry* entry = kHostedGameClasses; entry->m_replicator; ++entry)
        if (entry->m_replicator->m_classId < 0)
            RegisterEntityClass(entry->m_replicator, entry->m_parent, entry->m_factory);
    UNGUARD;
}
