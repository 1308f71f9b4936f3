/*
 * Decides which entities a multiplayer bot goes after, with one objective class per kind of
 * entity. A cObjective handle builds the implementation for its kind code and passes calls on to
 * it. SetParent belongs before IsBetterObjective: it loads the bot's current entity and gives
 * access to the bot's comparisons. An offered entity then passes through IsMyKind, the comparison,
 * the condition bits and SetObjective, which writes the bot's slot. Those slots are the shared
 * state and outlast the objectives, so a choice stays with the bot after its handle is gone.
 */
#include "objects/ai/BotObjective.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "objects/ai/ObjBot.h"
#include "objects/weapon/ObjItem.h"

// ---------------------------------------------------------------------------------------------
// The plain objective.

cBaseObjective::cBaseObjective()
{
    // A virtual call in a constructor runs this class's own version, so these defaults are in
    // place before a kind's constructor sets its class name, type, condition or target flag.
    Reset();
}

cBaseObjective::~cBaseObjective()
{
    // The derived part is already gone here, so the base Destroy and Reset run, and they touch no
    // bot. Deleting an objective therefore leaves the entity in the bot's slot; ClearObjective is
    // what takes it out.
    Destroy();
}

void cBaseObjective::SetPriority(int priority)
{
    m_nPriority = priority;
}

void cBaseObjective::SetType(int type)
{
    // Replaces the type the constructor chose. A nonzero type makes IsMyKind turn away whatever is
    // not a cObjEntityItem of that type; 0 drops the test.
    m_nType = type;
}

void cBaseObjective::SetParent(cObjBot* parent)
{
    m_pParent = parent;
}

int cBaseObjective::IsTargetObjective()
{
    return m_bTarget;
}

int cBaseObjective::IsBetterObjective(cObjEntity* entity)
{
    // Takes nothing, whatever the class name. While the name is empty IsMyKind gives 0, so the
    // entity stays free for a later objective.
    return IsMyKind(entity) ? OBJECTIVE_NOT_BETTER : OBJECTIVE_NOT_MINE;
}

void cBaseObjective::SetObjective(cObjEntity* entity)
{
    ClearObjective();
    m_pObjective = entity;
}

void cBaseObjective::ClearObjective()
{
    m_pObjective = nullptr;
}

cObjEntity* cBaseObjective::GetObjective()
{
    return m_pObjective;
}

void cBaseObjective::Reset()
{
    m_szClassName = "";
    // Type 0 switches off the item test, condition 0 raises no bits and target flag 0 marks a
    // taken entity as a destination. The kinds rely on these zeros and set just the fields that
    // differ.
    m_nType = 0;
    m_nPriority = 0;
    m_nCondition = 0;
    m_bTarget = 0;
    m_pObjective = nullptr;
    m_pParent = nullptr;
}

void cBaseObjective::Destroy()
{
    Reset();
}

int cBaseObjective::IsMyKind(cObjEntity* entity)
{
    GUARD("cBaseObjective::IsMyKind");
    // The empty class name of the plain objective accepts nothing.
    if (!entity || !m_szClassName || !m_szClassName[0] || !entity->IsEntityKindOf(m_szClassName))
        return 0;
    if (m_nType != 0)
    {
        // Primary weapons and side arms share the class name weapon_entity, so the item type has
        // to tell them apart. The cast gives null for an entity that is not an item, which counts
        // as a mismatch.
        auto* item = dynamic_cast<cObjEntityItem*>(entity);
        if (!item || item->GetItemType() != m_nType)
            return 0;
    }
    return 1;
    UNGUARD;
}

namespace
{
// The common answer of the kinds: not mine, mine but not better, or taken with the kind's
// condition bits raised on the bot. A parentless objective takes whatever is of its kind.
template <class tBetter> int TakeIfBetter(cBaseObjective& kind, cObjEntity* entity, tBetter better)
{
    if (!kind.IsMyKind(entity))
        return OBJECTIVE_NOT_MINE;
    if (kind.m_pParent)
    {
        // With a bot set, the enemy kind answers 0 above for an entity that is not an
        // obj_character, 1 here for a character the comparison rejects, and 2 below for one it
        // prefers. The 1 still claims the entity.
        if (!better(*kind.m_pParent))
            return OBJECTIVE_NOT_BETTER;
        // The OR keeps bits that other objectives have raised on the same bot. For kinds whose
        // condition is 0, such as weapons and ammunition, this changes nothing.
        kind.m_pParent->m_nConditions |= kind.m_nCondition;
    }
    // This call is virtual, so the kind's own version runs and writes the bot's slot along with
    // m_pObjective.
    kind.SetObjective(entity);
    return OBJECTIVE_TAKEN;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// The enemy: a character, held in the AI's spotted slot.

cEnemyObjective::cEnemyObjective()
{
    m_szClassName = "obj_character";
    m_nCondition = COND_SEE_ENEMY;
    m_bTarget = 1;
}

void cEnemyObjective::SetParent(cObjBot* parent)
{
    m_pParent = parent;
    // Copies the slot straight into the field. Going through SetObjective would clear the bot's
    // spotted target and set it again merely to attach the bot.
    m_pObjective = parent ? parent->m_pSpotedTarget : nullptr;
}

int cEnemyObjective::IsBetterObjective(cObjEntity* entity)
{
    GUARD("cEnemyObjective::IsBetterObjective");
    // Any answer above 0 of the bot's comparison (a seen or a heard enemy) is better.
    return TakeIfBetter(*this, entity,
                        [entity](cObjBot& bot) { return bot.IsBetterTarget(entity); });
    UNGUARD;
}

void cEnemyObjective::SetObjective(cObjEntity* entity)
{
    GUARD("cEnemyObjective::SetObjective");
    // Must come before the assignment, because it sets m_pObjective to null. It also empties the
    // bot's slot before the new entity goes in.
    ClearObjective();
    m_pObjective = entity;
    if (m_pParent)
        m_pParent->SetSpotedTarget(entity);
    UNGUARD;
}

void cEnemyObjective::ClearObjective()
{
    GUARD("cEnemyObjective::ClearObjective");
    // The pointer and the slot are emptied together: the pointer is not counted, so keeping it
    // after the slot lets go could leave it pointing to a deleted entity.
    m_pObjective = nullptr;
    if (m_pParent)
        m_pParent->ClearSpotedTarget();
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// A primary weapon to fetch.

cWeaponObjective::cWeaponObjective()
{
    m_szClassName = "weapon_entity";
    // A side arm fails this type test and gets OBJECTIVE_NOT_MINE, so it passes on to the side arm
    // objective instead of being claimed here.
    m_nType = ITEM_TYPE_PRIMARY;
}

void cWeaponObjective::SetParent(cObjBot* parent)
{
    m_pParent = parent;
    m_pObjective = parent ? parent->GetWeaponTarget() : nullptr;
}

int cWeaponObjective::IsBetterObjective(cObjEntity* entity)
{
    GUARD("cWeaponObjective::IsBetterObjective");
    return TakeIfBetter(*this, entity,
                        [entity](cObjBot& bot) { return bot.IsBetterWeaponTarget(entity); });
    UNGUARD;
}

void cWeaponObjective::SetObjective(cObjEntity* entity)
{
    GUARD("cWeaponObjective::SetObjective");
    ClearObjective();
    m_pObjective = entity;
    if (m_pParent)
        m_pParent->SetWeaponTarget(entity);
    UNGUARD;
}

void cWeaponObjective::ClearObjective()
{
    GUARD("cWeaponObjective::ClearObjective");
    m_pObjective = nullptr;
    if (m_pParent)
        m_pParent->ClearWeaponTarget();
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// A side arm to fetch.

cWeaponSideArmObjective::cWeaponSideArmObjective()
{
    m_szClassName = "weapon_entity";
    // The mirror of cWeaponObjective: the type keeps primary weapons out, and the bot's side arm
    // operations replace the primary ones throughout.
    m_nType = ITEM_TYPE_SIDEARM;
}

void cWeaponSideArmObjective::SetParent(cObjBot* parent)
{
    m_pParent = parent;
    m_pObjective = parent ? parent->GetWeaponSideArmTarget() : nullptr;
}

int cWeaponSideArmObjective::IsBetterObjective(cObjEntity* entity)
{
    GUARD("cWeaponSideArmObjective::IsBetterObjective");
    return TakeIfBetter(*this, entity,
                        [entity](cObjBot& bot) { return bot.IsBetterWeaponSideArmTarget(entity); });
    UNGUARD;
}

void cWeaponSideArmObjective::SetObjective(cObjEntity* entity)
{
    GUARD("cWeaponSideArmObjective::SetObjective");
    ClearObjective();
    m_pObjective = entity;
    if (m_pParent)
        m_pParent->SetWeaponSideArmTarget(entity);
    UNGUARD;
}

void cWeaponSideArmObjective::ClearObjective()
{
    GUARD("cWeaponSideArmObjective::ClearObjective");
    m_pObjective = nullptr;
    if (m_pParent)
        m_pParent->ClearWeaponSideArmTarget();
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Ammunition for the primary weapon. Every ammunition entity is claimed by the first ammunition
// objective of the list, better or not.

cAmmoObjective::cAmmoObjective()
{
    // m_nType stays 0, so IsMyKind accepts any ammo_entity and the choice is left to the bot's
    // IsBetterPrimaryAmmoTarget.
    m_szClassName = "ammo_entity";
}

void cAmmoObjective::SetParent(cObjBot* parent)
{
    m_pParent = parent;
    m_pObjective = parent ? parent->GetAmmoTarget() : nullptr;
}

int cAmmoObjective::IsBetterObjective(cObjEntity* entity)
{
    GUARD("cAmmoObjective::IsBetterObjective");
    return TakeIfBetter(*this, entity,
                        [entity](cObjBot& bot) { return bot.IsBetterPrimaryAmmoTarget(entity); });
    UNGUARD;
}

void cAmmoObjective::SetObjective(cObjEntity* entity)
{
    GUARD("cAmmoObjective::SetObjective");
    ClearObjective();
    m_pObjective = entity;
    if (m_pParent)
        m_pParent->SetAmmoTarget(entity);
    UNGUARD;
}

void cAmmoObjective::ClearObjective()
{
    GUARD("cAmmoObjective::ClearObjective");
    m_pObjective = nullptr;
    if (m_pParent)
        m_pParent->ClearAmmoTarget();
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Ammunition for the side arm.

cAmmoSideArmObjective::cAmmoSideArmObjective()
{
    // Class name and type match cAmmoObjective's, so IsMyKind cannot tell the two apart. They
    // differ in the comparison they ask and the slot they use.
    m_szClassName = "ammo_entity";
}

void cAmmoSideArmObjective::SetParent(cObjBot* parent)
{
    m_pParent = parent;
    m_pObjective = parent ? parent->GetAmmoSideArmTarget() : nullptr;
}

int cAmmoSideArmObjective::IsBetterObjective(cObjEntity* entity)
{
    GUARD("cAmmoSideArmObjective::IsBetterObjective");
    return TakeIfBetter(*this, entity,
                        [entity](cObjBot& bot) { return bot.IsBetterSecondaryAmmoTarget(entity); });
    UNGUARD;
}

void cAmmoSideArmObjective::SetObjective(cObjEntity* entity)
{
    GUARD("cAmmoSideArmObjective::SetObjective");
    ClearObjective();
    m_pObjective = entity;
    if (m_pParent)
        m_pParent->SetAmmoSideArmTarget(entity);
    UNGUARD;
}

void cAmmoSideArmObjective::ClearObjective()
{
    GUARD("cAmmoSideArmObjective::ClearObjective");
    m_pObjective = nullptr;
    if (m_pParent)
        m_pParent->ClearAmmoSideArmTarget();
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// A live grenade: watched as a target while the bot stands outside its blast, a place to get
// away from (and an alarm) once the bot's comparison finds it inside.

cGrenadeObjective::cGrenadeObjective()
{
    m_szClassName = "grenade_frag";
    m_nCondition = COND_BOT_GRENADE;
    m_bTarget = 1;
}

void cGrenadeObjective::SetParent(cObjBot* parent)
{
    m_pParent = parent;
    m_pObjective = parent ? parent->GetGrenadeTarget() : nullptr;
}

int cGrenadeObjective::IsBetterObjective(cObjEntity* entity)
{
    GUARD("cGrenadeObjective::IsBetterObjective");
    // Does the steps of TakeIfBetter by hand, because here the condition bit depends on where the
    // bot stands and must not be raised for each grenade taken.
    if (!IsMyKind(entity))
        return OBJECTIVE_NOT_MINE;
    if (m_pParent)
    {
        // Has to run before m_bAvoidingGrenade is read below, or the test would see the flag as it
        // was before this grenade was compared.
        if (!m_pParent->IsBetterGrenadeTarget(entity))
            return OBJECTIVE_NOT_BETTER;
        // The comparison raises the avoidance flag when the bot stands inside the blast.
        if (m_pParent->m_bAvoidingGrenade == 1)
        {
            m_pParent->m_nConditions |= m_nCondition;
            // Outside the blast the flag stays 1 and no bit is raised; inside it becomes 0 with
            // the bit raised. Both cases return 2, so IsTargetObjective tells them apart and must
            // be asked after this method. Nothing here sets the flag back to 1; a newly built
            // handle starts with 1 again.
            m_bTarget = 0;
        }
    }
    SetObjective(entity);
    return OBJECTIVE_TAKEN;
    UNGUARD;
}

void cGrenadeObjective::SetObjective(cObjEntity* entity)
{
    GUARD("cGrenadeObjective::SetObjective");
    ClearObjective();
    m_pObjective = entity;
    if (m_pParent)
        m_pParent->SetGrenadeTarget(entity);
    UNGUARD;
}

void cGrenadeObjective::ClearObjective()
{
    GUARD("cGrenadeObjective::ClearObjective");
    m_pObjective = nullptr;
    if (m_pParent)
        m_pParent->ClearGrenadeTarget();
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// A flying projectile.

cProjectileObjective::cProjectileObjective()
{
    m_szClassName = "obj_projectile";
    // Unlike the grenade's, this bit is raised whenever a bot takes a projectile. m_bTarget stays
    // 0, so the projectile is treated as a destination, not as something to engage.
    m_nCondition = COND_BOT_PROJECTILE;
}

void cProjectileObjective::SetParent(cObjBot* parent)
{
    m_pParent = parent;
    m_pObjective = parent ? parent->GetProjectileTarget() : nullptr;
}

int cProjectileObjective::IsBetterObjective(cObjEntity* entity)
{
    GUARD("cProjectileObjective::IsBetterObjective");
    return TakeIfBetter(*this, entity,
                        [entity](cObjBot& bot) { return bot.IsBetterProjectileTarget(entity); });
    UNGUARD;
}

void cProjectileObjective::SetObjective(cObjEntity* entity)
{
    GUARD("cProjectileObjective::SetObjective");
    ClearObjective();
    m_pObjective = entity;
    if (m_pParent)
        m_pParent->SetProjectileTarget(entity);
    UNGUARD;
}

void cProjectileObjective::ClearObjective()
{
    GUARD("cProjectileObjective::ClearObjective");
    m_pObjective = nullptr;
    if (m_pParent)
        m_pParent->ClearProjectileTarget();
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The handle.

void cObjective::tDeleter::operator()(cBaseObjective* base) const
{
    static constexpr const char* kTraceName = "cObjective::tDeleter";
    // Pairs with the SNEW in Init, which is why the handle has its own deleter. The virtual
    // destructor of cBaseObjective makes deleting through the base pointer correct for the derived
    // kinds.
    SDELETE(base);
}

cObjective::cObjective()
{
    Init(OBJECTIVE_NONE);
}

cObjective::cObjective(int kind)
{
    Init(kind);
}

cObjective::~cObjective()
{
    Destroy();
}

void cObjective::SetPriority(int priority)
{
    if (m_pBase)
        m_pBase->SetPriority(priority);
}

int cObjective::GetPriority()
{
    return m_pBase ? m_pBase->m_nPriority : 0;
}

void cObjective::SetType(int type)
{
    if (m_pBase)
        m_pBase->SetType(type);
}

void cObjective::SetParent(cObjBot* parent)
{
    // A null bot leaves the earlier parent in place, whereas the implementation's SetParent would
    // store the null.
    if (m_pBase && parent)
        m_pBase->SetParent(parent);
}

int cObjective::IsTargetObjective()
{
    return m_pBase ? m_pBase->IsTargetObjective() : 0;
}

int cObjective::IsBetterObjective(cObjEntity* entity)
{
    if (!m_pBase || !entity)
        return OBJECTIVE_NOT_MINE;
    return m_pBase->IsBetterObjective(entity);
}

void cObjective::ClearObjective()
{
    if (m_pBase)
        m_pBase->ClearObjective();
}

void cObjective::SetObjective(cObjEntity* entity)
{
    if (!m_pBase)
        return;
    // Clearing here lets a null entity simply empty the slot, without passing null to the bot's
    // set operation. For a real entity the kind's SetObjective clears once more before it sets.
    m_pBase->ClearObjective();
    if (entity)
        m_pBase->SetObjective(entity);
}

cObjEntity* cObjective::GetObjective()
{
    return m_pBase ? m_pBase->GetObjective() : nullptr;
}

void cObjective::Init(int kind)
{
    GUARD("cObjective::Init");
    cBaseObjective* base = nullptr;
    switch (kind)
    {
    case OBJECTIVE_ENEMY:
        base = SNEW cEnemyObjective;
        break;
    case OBJECTIVE_PRIMARY_WEAPON:
        base = SNEW cWeaponObjective;
        break;
    case OBJECTIVE_SIDEARM:
        base = SNEW cWeaponSideArmObjective;
        break;
    case OBJECTIVE_PRIMARY_AMMO:
        base = SNEW cAmmoObjective;
        break;
    case OBJECTIVE_SIDEARM_AMMO:
        base = SNEW cAmmoSideArmObjective;
        break;
    case OBJECTIVE_GRENADE:
        base = SNEW cGrenadeObjective;
        break;
    case OBJECTIVE_PROJECTILE:
        base = SNEW cProjectileObjective;
        break;
    // OBJECTIVE_NONE and OBJECTIVE_CADAVER end up here along with unlisted codes, so they give an
    // objective that accepts nothing instead of a null m_pBase.
    default:
        base = SNEW cBaseObjective;
        break;
    }
    // Deletes the previous implementation after the new one is built. Its parent, priority and any
    // changed type are not carried over, so SetParent must be called again after a new Init.
    m_pBase.reset(base);
    UNGUARD;
}

void cObjective::Destroy()
{
    // Afterwards the setters do nothing and the queries answer 0 or null until Init builds a new
    // implementation.
    m_pBase.reset();
}
