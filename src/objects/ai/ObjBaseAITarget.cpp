// The AI's counted reference slots and the target services the think step needs: sight of one
// entity, target desirability, difficulty and the release of every reference. Pain reactions,
// gun spread by light and grenade avoidance come with the target work and replace the plain
// bodies here.
#include "app/GameAppFlags.h"
#include "foundation/debug/Guard.h"
#include "objects/ai/ObjBaseAI.h"
#include "world/bsp/BspTree.h"

namespace
{
// The slot's setter: the old reference goes, the new one is taken (never on the point target).
void SetSlot(cObjEntity*& slot, cObjEntity* entity, const cObjEntity* pointTarget)
{
    if (slot)
    {
        cObjEntity* old = slot;
        slot = nullptr;
        if (old != pointTarget)
            old->InternalRelease();
    }
    if (entity)
    {
        slot = entity;
        if (entity != pointTarget)
            entity->AddRef();
    }
}
} // namespace

void cObjBaseAI::SetLastTarget(cObjEntity* entity)
{
    SetSlot(m_pLastTarget, entity, &m_pointTarget);
}
void cObjBaseAI::ClearLastTarget()
{
    SetSlot(m_pLastTarget, nullptr, &m_pointTarget);
}
void cObjBaseAI::SetDamageInflictor(cObjEntity* entity)
{
    SetSlot(m_pDamageInflictor, entity, nullptr);
}
void cObjBaseAI::ClearDamageInflictor()
{
    SetSlot(m_pDamageInflictor, nullptr, nullptr);
}
void cObjBaseAI::SetSpotedTarget(cObjEntity* entity)
{
    SetSlot(m_pSpotedTarget, entity, nullptr);
}
void cObjBaseAI::ClearSpotedTarget()
{
    SetSlot(m_pSpotedTarget, nullptr, nullptr);
}
void cObjBaseAI::SetUserEntity(cObjEntity* entity)
{
    SetSlot(m_pUserEntity, entity, nullptr);
}
void cObjBaseAI::ClearUserEntity()
{
    SetSlot(m_pUserEntity, nullptr, nullptr);
}
void cObjBaseAI::SetDeadEntity(cObjEntity* entity)
{
    SetSlot(m_pDeadEntity, entity, nullptr);
}
void cObjBaseAI::ClearDeadEntity()
{
    SetSlot(m_pDeadEntity, nullptr, nullptr);
}
void cObjBaseAI::SetFiringEntity(cObjEntity* entity)
{
    SetSlot(m_pFiringEntity, entity, nullptr);
}
void cObjBaseAI::ClearFiringEntity()
{
    SetSlot(m_pFiringEntity, nullptr, nullptr);
}

void cObjBaseAI::ReleaseReferencedEntities()
{
    GUARD("cObjBaseAI::ReleaseReferencedEntities");
    ResetTarget();
    ClearSeenEntities();
    ClearLastTarget();
    ClearDamageInflictor();
    ClearSpotedTarget();
    ClearUserEntity();
    ClearDeadEntity();
    ClearFiringEntity();
    ClearCurrentDestination();
    ClearCollider();
    UNGUARD;
}

int cObjBaseAI::Release()
{
    GUARD("cObjBaseAI::Release");
    ReleaseReferencedEntities();
    return InternalRelease();
    UNGUARD;
}

cObjEntity* cObjBaseAI::FindNextTarget(cObjEntity* previous)
{
    if (!m_bHintWalker)
        return nullptr;
    return cObjEntity::FindNextTarget(previous);
}

void cObjBaseAI::Draw()
{
    cObjCharacter::Draw();
}

int cObjBaseAI::SeeEntity(cObjEntity* entity)
{
    GUARD("cObjBaseAI::SeeEntity");
    if (!g_world || !entity || m_leafLinkHead < 0 || entity->m_leafLinkHead < 0)
        return 0;
    cVector3 a, b;
    GetGunPos(a);
    entity->GetGunPos(b);
    return g_world->EntSeeEnt(this, a, entity, b, 0x233) ? 1 : 0;
    UNGUARD;
}

int cObjBaseAI::IsDesirableTarget(cObjEntity* entity)
{
    if (!entity || entity->m_bDead || !entity->IsEntityKindOf("obj_character"))
        return 0;
    const int r = GetRelationship(entity);
    return (r >= 4 && r <= 6) ? 1 : 0;
}

float cObjBaseAI::GetGunSpread(cVector3 point)
{
    (void)point;
    const int d = (m_nDifficulty >= 0 && m_nDifficulty <= 2) ? m_nDifficulty : 0;
    return g_aiGunSpread[d];
}

void cObjBaseAI::SetDifficultyLevel(int level)
{
    m_nDifficulty = level;
    m_fReactionTime = GetReactionTime();
}

int cObjBaseAI::Pain()
{
    // No pain moves yet: the reaction is over at once.
    m_nPainState = -1;
    return 0;
}
