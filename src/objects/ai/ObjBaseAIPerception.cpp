// What an AI sees and hears: the relationship table, the sight query and the look, the
// listening, and the difficulty's look delay and hearing range.
#include "entity/ObjManager.h"
#include "foundation/debug/Guard.h"
#include "objects/EntityServer.h"
#include "objects/ObjectVars.h"
#include "objects/ai/ObjBaseAI.h"
#include "objects/ai/SoundEvents.h"
#include "objects/character/CharacterInternal.h"
#include "objects/character/Player.h"
#include "world/bsp/BspTree.h"

// Rows: the class seen; columns: the class of the AI that looks.
const int kRelationship[kRelationshipClasses * kRelationshipClasses] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, // none
    0, 0, 1, 3, 6, 1, 6, 6, 1, // player
    0, 1, 1, 1, 0, 1, 1, 0, 1, // civilian
    0, 3, 1, 0, 4, 3, 6, 4, 3, // protectee
    0, 6, 4, 6, 1, 6, 6, 1, 6, // tango
    0, 1, 1, 3, 6, 1, 6, 6, 1, // agent
    0, 6, 1, 6, 6, 6, 6, 6, 6, // bot
    0, 6, 1, 6, 1, 6, 6, 1, 6, // tango bot
    0, 1, 1, 3, 6, 1, 6, 6, 1, // agent bot
};

namespace
{
// The line of sight between two entities.
constexpr int kSightMask = 0x233;
// Sounds read per listen.
constexpr int kHeardCapacity = 15;

// Values 1 and 3 count as not hostile, and so does 0, the entry for classes that have no relation.
// Look picks its enemy or friend branch with this test.
int IsHostile(int relationship)
{
    return relationship >= 4 && relationship <= 6;
}

int ClassIndex(int monsterClass)
{
    // Classes beyond the table come from derived classes only: they relate to nobody.
    return (monsterClass >= 0 && monsterClass < kRelationshipClasses) ? monsterClass : 0;
}
} // namespace

// The row comes from the other entity and the column from this one, and swapping them changes the
// answer. A tango (4) that sees a player (1) reads entry 1 * 9 + 4 = 13, which is 6 and hostile. A
// civilian (2) that sees a tango reads 4 * 9 + 2 = 38, which is 4, while the tango that sees the
// civilian reads 2 * 9 + 4 = 22, which is 0.
int cObjBaseAI::GetRelationship(cObjEntity* other)
{
    if (!other)
        return 0;
    return kRelationship[ClassIndex(other->m_nMonsterClass) * kRelationshipClasses +
                         ClassIndex(m_nMonsterClass)];
}

// Unit length matters here: the cone test compares a dot product with a fixed limit, so a longer
// or shorter vector would change the width of the cone.
cVector3 cObjBaseAI::GetViewDirectionFull() const
{
    cVector3 dir = GetViewDirection();
    dir.Normalize();
    return dir;
}

// With both vectors of unit length the dot product is the cosine of the angle between them, so
// g_aiFov is a cosine and a larger value means a narrower cone: 0.5 would admit 60 degrees to each
// side. Height counts too, as nothing is flattened.
int cObjBaseAI::IsInVisibilityCone(const cVector3& eye, const cVector3& direction,
                                   cObjEntity* entity)
{
    cVector3 gun;
    entity->GetGunPos(gun);
    cVector3 to = VectorSubtract(gun, eye);
    // A target exactly at the eye has no direction; its vector stays zero and the dot product is
    // 0.
    if (to.Length() > 0.0f)
        to.Normalize();
    return DotProduct(to, direction) > g_aiFov ? 1 : 0;
}

// Measured from the point towards this entity: 1 when its own gun position lies on the side the
// direction points to, or level with the point. Only the sign is used, so the direction need not
// be normalized.
int cObjBaseAI::IsInFront(const cVector3& point, const cVector3& direction)
{
    cVector3 gun;
    GetGunPos(gun);
    return DotProduct(VectorSubtract(gun, point), direction) >= 0.0f ? 1 : 0;
}

// Fills the array in the manager's order, not by distance, and stops once it is full, so a nearer
// entity later in the table can be left out. The pointers carry no reference; the caller must add
// its own if it keeps them. Without a level the occlusion test is skipped.
int cObjBaseAI::GetEntitiesInSight(cObjEntity** out, int maximum, float range, cBspTree* level)
{
    GUARD("cObjBaseAI::GetEntitiesInSight");
    cObjManager* manager = GetObjMgr();
    if (!manager || maximum <= 0)
        return 0;
    cVector3 eye;
    GetGunPos(eye);
    const cVector3 dir = GetViewDirectionFull();
    // Squared once so that no entity needs a square root: with a range of 10, an offset of (6, 0,
    // 8) gives 100 and still passes.
    const float range2 = range * range;
    int count = 0;
    for (int i = 0; i < manager->m_nEntities && count < maximum; ++i)
    {
        cObjEntity* e = manager->GetEntity(i);
        if (!e || e == this || !(e->m_flags & 0x10))
            continue;
        cVector3 gun;
        e->GetGunPos(gun);
        // Cheapest first: distance, then the cone, then the level.
        const cVector3 d = VectorSubtract(gun, eye);
        if (DotProduct(d, d) > range2)
            continue;
        if (!IsInVisibilityCone(eye, dir, e))
            continue;
        if (level && !level->EntSeeEnt(this, eye, e, gun, kSightMask))
            continue;
        out[count++] = e;
    }
    return count;
    UNGUARD;
}

void cObjBaseAI::ClearSeenEntities()
{
    GUARD("cObjBaseAI::ClearSeenEntities");
    for (int i = 0; i < m_nSeenEntities; ++i)
        if (cObjEntity* e = m_seenEntities[i])
        {
            // The slot is emptied before the release, so the array never holds a pointer to an
            // entity that the release may destroy.
            m_seenEntities[i] = nullptr;
            e->InternalRelease();
        }
    m_nSeenEntities = 0;
    UNGUARD;
}

// Rebuilds the seen list, then turns it into condition bits and targets. An enemy outranks friends
// wherever it stands in the list: it wipes the friendly bits, and later friends are skipped while
// an enemy bit is set. Characters passed over below still stay in the seen list.
void cObjBaseAI::Look(float range)
{
    GUARD("cObjBaseAI::Look");
    ClearSeenEntities();
    m_nSeenEntities = GetEntitiesInSight(m_seenEntities, kMaxSeen, range, g_world);
    // These references are held until the next ClearSeenEntities, which has to run before the
    // array is overwritten.
    for (int i = 0; i < m_nSeenEntities; ++i)
        m_seenEntities[i]->AddRef();
    cVector3 eye;
    GetGunPos(eye);
    for (int i = 0; i < m_nSeenEntities; ++i)
    {
        cObjEntity* e = m_seenEntities[i];
        const bool player = e->IsEntityKindOf("obj_player");
        if (player)
        {
            if (g_aiHollowMan)
                continue;
            cVector3 gun;
            e->GetGunPos(gun);
            // A player with the flashlight off is noticed only within five sixths of the range: 25
            // units of 30.
            if (!static_cast<cObjCharacter*>(e)->m_bFlashLight &&
                VectorSubtract(gun, eye).Length() > range * 0.8333333f)
                continue;
        }
        if (!e->IsEntityKindOf("obj_character"))
            continue;
        cObjCharacter* c = static_cast<cObjCharacter*>(e);
        // Tested before the relationship, so a corpse is reported as such and never becomes a
        // spotted target or an enemy.
        if (c->m_bDead)
        {
            SetDeadEntity(c);
            m_nConditions |= COND_SEE_DEAD;
            continue;
        }
        const int relationship = GetRelationship(c);
        if (IsHostile(relationship))
        {
            const uint32_t friendly =
                COND_SEE_FRIEND | COND_SEE_ARMED_FRIEND | COND_SEE_PLAYER | COND_FRIEND_FIRING;
            // A friend was noted before this enemy; its bits and the spotted target go first, so
            // that the conditions don't describe both sides at once.
            if (m_nConditions & friendly)
            {
                m_nConditions &= ~friendly;
                ClearSpotedTarget();
            }
            m_nConditions |= COND_SEE_ENEMY;
            SetSpotedTarget(c);
            if (c->HasWeaponArmed())
                m_nConditions |= COND_SEE_ARMED_ENEMY;
            if (c->IsFiring())
            {
                m_nConditions |= COND_ENEMY_FIRING;
                SetFiringEntity(c);
            }
            continue;
        }
        // The enemy bits are not cleared at the start of the look, so one still set from earlier
        // also holds friends back.
        if (m_nConditions & (COND_SEE_ENEMY | COND_SEE_ARMED_ENEMY | COND_ENEMY_FIRING))
            continue;
        // Comes before the test for a zero relationship, so a player who isn't hostile is spotted
        // even by an AI whose class has no relation to players.
        if (player)
        {
            SetSpotedTarget(c);
            m_nConditions |= COND_SEE_PLAYER;
            if (c->IsFiring())
            {
                m_nConditions |= COND_FRIEND_FIRING;
                SetFiringEntity(c);
            }
        }
        else if (relationship != 0)
        {
            if (c->IsFiring())
            {
                m_nConditions |= COND_FRIEND_FIRING;
                SetFiringEntity(c);
            }
            SetSpotedTarget(c);
            m_nConditions |= COND_SEE_FRIEND;
            if (c->HasWeaponArmed())
                m_nConditions |= COND_SEE_ARMED_FRIEND;
        }
    }
    UNGUARD;
}

// Turns the sounds heard at the gun position into condition bits and positions. When several
// sounds share a position field, the last one in the list wins.
void cObjBaseAI::Listen()
{
    GUARD("cObjBaseAI::Listen");
    cEntityServer* server = EntityServerOf(this);
    if (!server)
        return;
    cVector3 ear;
    GetGunPos(ear);
    tSoundEvent heard[kHeardCapacity];
    const int count = server->HearSound(ear, heard, kHeardCapacity);
    const bool agent = IsEntityKindOf("obj_agent") != 0;
    for (int i = 0; i < count; ++i)
    {
        const tSoundEvent& s = heard[i];
        // Checked before the source filter, so an explosion counts whoever caused it. It drops the
        // target, switches to schedule 29 if that exists, and leaves the remaining sounds unread.
        if (s.m_kind == 5)
        {
            m_nConditions |= COND_HURT | COND_HEAR_EXPLOSION | COND_HEAR_WEAPON;
            m_vWeaponSoundPos = s.m_pos;
            m_vExplosionPos = s.m_pos;
            ResetTarget();
            if (const Schedule* avoid = GetScheduleById(29))
                ChangeSchedule(avoid);
            return;
        }
        // An index outside the table or of an emptied slot is no player.
        cObjEntity* source = server->GetEntityManager()->GetEntity(s.m_entity);
        // Agents react to every source, other AIs to players alone.
        if (!agent && !(source && source->IsEntityKindOf("obj_player")))
            continue;
        switch (s.m_kind)
        {
        case 1:
        case 2:
            m_nConditions |= COND_HEAR_WEAPON;
            m_vWeaponSoundPos = s.m_pos;
            break;
        case 3:
        case 4:
        case 7:
            m_nConditions |= COND_HEAR_MOVE;
            m_vMoveSoundPos = s.m_pos;
            break;
        case 6:
            m_nConditions |= COND_HEAR_DIE;
            m_vDieSoundPos = s.m_pos;
            break;
        default:
            break;
        }
    }
    UNGUARD;
}

// A difficulty outside 0 to 2 falls back to entry 0, which keeps the index inside the table.
float cObjBaseAI::GetReactionTime()
{
    const int d = (m_nDifficulty >= 0 && m_nDifficulty <= 2) ? m_nDifficulty : 0;
    return g_aiLookDelay[d];
}

float cObjBaseAI::GetListenRange()
{
    const int d = (m_nDifficulty >= 0 && m_nDifficulty <= 2) ? m_nDifficulty : 0;
    return g_aiHearRange[d];
}
