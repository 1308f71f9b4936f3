// What a bot perceives and how it fights: when it looks and listens, what it sees and hears,
// which enemy it takes, where it aims, when it fires and how it changes weapons. The one skill
// of all bots (cObjBot::s_fSkill) scales most of these rules, read afresh at every use.
#include "entity/ObjManager.h"
#include "foundation/debug/Guard.h"
#include "objects/EntityServer.h"
#include "objects/ai/ObjBot.h"
#include "objects/ai/SoundEvents.h"
#include "objects/character/CharacterInternal.h"
#include "objects/weapon/EntityWeapon.h"
#include "physics/PhysicsObject.h"
#include "world/LoadedLevel.h"
#include "world/bsp/BspTree.h"

#include <cmath>

namespace
{
// The level's sight test between the two gun positions.
constexpr int kBotSightMask = 0x43d;
// The relationship that makes another character the bot's enemy.
constexpr int kBotHostile = 6;
// Fewer rounds than this in all count as low.
constexpr int kBotLowAmmo = 50;

cVector3 BotGunOf(cObjEntity* entity)
{
    cVector3 gun;
    entity->GetGunPos(gun);
    return gun;
}

float BotDistance2(const cVector3& a, const cVector3& b)
{
    const cVector3 d = VectorSubtract(a, b);
    return DotProduct(d, d);
}

// A zero vector comes back as zero instead of being divided by its own length. Its dot product
// with a facing is then 0, which the cone and aim tests can still compare.
cVector3 BotUnit(cVector3 v)
{
    if (v.Length() > 0.0f)
        v.Normalize();
    return v;
}

// The horizontal facing of a yaw in degrees: the world forward axis turned by it.
cVector3 BotFacingOfYaw(float yawDegrees)
{
    // Yaw 0 gives (0, 0, 1) and yaw 90 gives (1, 0, 0). The y part stays 0, so the bot's pitch
    // plays no part in the cone or in the probe for a step ahead.
    const float r = yawDegrees * kDegreesToRadians;
    return cVector3(sinf(r), 0.0f, cosf(r));
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Senses.

int cObjBot::CanLook()
{
    // The wait between two looks is 1.4 - skill + m_fSenseDelay: at skill 0.5 with no delay the
    // timer must pass 0.9. A refusal leaves the timer alone, so time gathered during blindness
    // still counts towards the next look.
    if (m_fBlindTime > 0.01f || !(m_fSightTimer > 1.4f - s_fSkill + m_fSenseDelay))
    {
        m_bLookNow = 0;
        return 0;
    }
    // Being granted a look spends it. With a wait above zero, a second call straight after gets 0
    // and clears m_bLookNow, which Cover reads to tell whether the bot has just looked.
    m_fSightTimer = 0.0f;
    m_bLookNow = 1;
    return 1;
}

int cObjBot::CanListen()
{
    // The same wait as for looking, on a timer of its own. Blindness is not tested, so a blinded
    // bot still hears.
    if (!(m_fHearingTimer > 1.4f - s_fSkill + m_fSenseDelay))
    {
        m_bListenNow = 0;
        return 0;
    }
    m_fHearingTimer = 0.0f;
    m_bListenNow = 1;
    return 1;
}

int cObjBot::IsInVisibilityCone(cObjEntity* entity)
{
    if (!entity)
        return 0;
    const cVector3 to = BotUnit(VectorSubtract(BotGunOf(entity), BotGunOf(this)));
    // At skill 0 the limit of 0.3 lets in about 72 degrees to each side; at skill 0.5 it is -0.2,
    // about 101 degrees. The direction keeps its height while the facing is level, so an entity
    // far above or below scores lower than its bearing alone would give.
    return DotProduct(to, BotFacingOfYaw(m_angle.y)) >= 0.3f - s_fSkill ? 1 : 0;
}

// Fills out in the order of the manager's slots, not by distance, and stops at maximum, so a
// nearer entity in a later slot can be left out. The tests run from cheap to dear: range, cone,
// then the line of sight.
int cObjBot::GetEntitiesInSight(cObjEntity** out, int maximum, float range, cBspTree* level)
{
    GUARD("cObjBot::GetEntitiesInSight");
    cObjManager* manager = GetObjMgr();
    if (!manager || !out || maximum <= 0)
        return 0;
    const cVector3 eye = BotGunOf(this);
    const float range2 = range * range;
    // The cone test of IsInVisibilityCone with the bot's own eye and facing taken once for the
    // whole table, not again for every entity in range.
    const cVector3 facing = BotFacingOfYaw(m_angle.y);
    const float cone = 0.3f - s_fSkill;
    const int slots = manager->m_nEntities;
    int count = 0;
    for (int i = 0; i < slots && count < maximum; ++i)
    {
        cObjEntity* e = manager->GetEntity(i);
        // Slots may be empty, and the bot must not find itself.
        if (!e || e->m_id == m_id)
            continue;
        const cVector3 gun = BotGunOf(e);
        const cVector3 to = VectorSubtract(gun, eye);
        // Squared lengths are compared, which spares a root for every entity out of range.
        if (DotProduct(to, to) > range2)
            continue;
        if (!(DotProduct(BotUnit(to), facing) >= cone))
            continue;
        // Without a level the line of sight is not tested, and range and cone alone decide.
        if (level && !level->EntSeeEnt(this, eye, e, gun, kBotSightMask))
            continue;
        out[count++] = e;
    }
    return count;
    UNGUARD;
}

void cObjBot::Look(float range)
{
    // A bot looks through its tasks (Look1); this one stays for the classes built on it.
    cObjBaseAI::Look(range);
}

// Keeps one answer, keyed by the entity and both gun positions, so repeated questions about an
// unmoved pair cost one cast. Anything further that SeeEntity should depend on would have to join
// this key. Outside thinking the memo is neither read nor written.
int cObjBot::SeesEntity(cObjEntity* entity)
{
    if (!entity || !m_bThinking)
        return SeeEntity(entity);
    cVector3 from, to;
    GetGunPos(from);
    entity->GetGunPos(to);
    // The floats are compared exactly on purpose: the smallest movement of either gun asks for a
    // new cast.
    if (entity == m_seenMemoEntity && from.x == m_seenMemoFrom.x && from.y == m_seenMemoFrom.y &&
        from.z == m_seenMemoFrom.z && to.x == m_seenMemoTo.x && to.y == m_seenMemoTo.y &&
        to.z == m_seenMemoTo.z)
        return m_seenMemo;
    m_seenMemo = SeeEntity(entity);
    m_seenMemoEntity = entity;
    m_seenMemoFrom = from;
    m_seenMemoTo = to;
    return m_seenMemo;
}

// Turns the sounds heard into targets. IsBetterTarget answers 0 for no, 1 for an enemy worth
// remembering and 2 for one to take at once. Events are handled in turn, so a later one can
// replace the choice of an earlier one.
void cObjBot::Listen()
{
    GUARD("cObjBot::Listen");
    if (!CanListen())
        return;
    cEntityServer* server = EntityServerOf(this);
    cObjManager* manager = GetObjMgr();
    if (!server || !manager)
        return;
    tSoundEvent events[15];
    const int count = server->HearSound(BotGunOf(this), events, 15);
    for (int i = 0; i < count && i < 15; ++i)
    {
        // A negative index names no entity and must not reach the manager.
        cObjEntity* e = events[i].m_entity >= 0 ? manager->GetEntity(events[i].m_entity) : nullptr;
        if (!e || e == this || !e->IsEntityKindOf("obj_character"))
            continue;
        const int answer = IsBetterTarget(e);
        if (answer == 1)
        {
            SetPotentialTarget(e);
            m_nConditions |= COND_BOT_HEAR_ENEMY;
        }
        else if (answer == 2)
            SetTarget(e);
        // Raised for any other character heard, friend or foe, whatever the answer above. The kind
        // of sound is not read, so the three bits go up together, and tasks that end on
        // COND_HEAR_WEAPON end on any of these sounds.
        m_nConditions |= COND_HEAR_MOVE | COND_HEAR_WEAPON | COND_HEAR_DIE;
    }
    UNGUARD;
}

void cObjBot::LookForAmmoAndEnemy() {}

// ---------------------------------------------------------------------------------------------
// Targets.

int cObjBot::IsDesirableTarget(cObjEntity* entity)
{
    if (!entity || entity->m_bDead || !entity->IsEntityKindOf("obj_character"))
        return 0;
    return GetRelationship(entity) == kBotHostile ? 1 : 0;
}

// Positive pitch looks down: pitch 30 at yaw 0 gives about (0, -0.5, 0.87). An entity without a
// physics model gets the zero vector, which can never pass the limit in IsPointingAtMe at skills
// from 0 to 1.
cVector3 cObjBot::GetWatchDirectionOfEntity(cObjEntity* entity)
{
    if (!entity || !entity->m_physModel)
        return cVector3(0.0f, 0.0f, 0.0f);
    // The world forward axis turned by roll, pitch and yaw: the roll leaves it where it is.
    const float p = entity->m_angle.x * kDegreesToRadians;
    const float y = entity->m_angle.y * kDegreesToRadians;
    return cVector3(sinf(y) * cosf(p), -sinf(p), cosf(y) * cosf(p));
}

void cObjBot::SetTarget(cObjEntity* entity)
{
    GUARD("cObjBot::SetTarget");
    // Held across the reset: the entity may be the target now held, on its last reference.
    cBotEntityRef keep;
    // The flag is off for m_pointTarget, which is a member of the bot and so outlives this call
    // without being held.
    keep.Set(entity, entity && entity != &m_pointTarget);
    ResetTarget();
    // The old target is already gone here, so passing null or a dead entity amounts to a reset.
    if (!entity || entity->m_bDead)
        return;
    cObjBaseAI::SetTarget(entity);
    m_nConditions |= COND_BOT_HAS_TARGET;
    m_targetViewDir = GetWatchDirectionOfEntity(entity);
    // Both directions start equal, so the test of two directions in IsPointingAtMe does not work
    // with one left from another target.
    m_targetPrevViewDir = m_targetViewDir;
    UNGUARD;
}

void cObjBot::ResetTarget()
{
    GUARD("cObjBot::ResetTarget");
    cObjBaseAI::ResetTarget();
    m_targetPrevViewDir.Set(0.0f, 0.0f, 0.0f);
    m_targetViewDir.Set(0.0f, 0.0f, 0.0f);
    m_nConditions &= ~uint32_t(COND_BOT_HAS_TARGET);
    UNGUARD;
}

// Moves the current view direction into the past. IsPointingAtMe renews only the current one, so
// the distance in time between the two is set by how often this is called.
void cObjBot::UpdateTargetOrientation()
{
    m_targetPrevViewDir = m_targetViewDir;
}

// More than a question: on a missing, dead or removed target it also resets the target and raises
// COND_BOT_TARGET_LOST. Callers must run it before they read m_aiTarget.
int cObjBot::TargetIsValid()
{
    if (m_aiTarget && m_aiTarget->m_id >= 0 && !m_aiTarget->m_bDead)
        return 1;
    ResetTarget();
    m_nConditions |= COND_BOT_TARGET_LOST;
    return 0;
}

// The counterpart of TargetIsValid for the grenade, with the same side effects and the same
// condition bit, so the bit alone does not tell which of the two was lost.
int cObjBot::IsGrenadeValid()
{
    cObjEntity* grenade = m_pGrenadeTarget.Get();
    if (grenade && grenade->m_id >= 0)
        return 1;
    ClearGrenadeTarget();
    m_nConditions |= COND_BOT_TARGET_LOST;
    return 0;
}

// Rates a candidate against the spotted target: 0 is no, 1 is worth remembering, 2 is take it now.
// With nothing spotted, any desirable candidate gets 1, or 2 when it is in sight. Otherwise it
// must at least be aiming at the bot.
int cObjBot::IsBetterTarget(cObjEntity* candidate)
{
    GUARD("cObjBot::IsBetterTarget");
    if (!IsDesirableTarget(candidate))
        return 0;
    // The line of sight is cast only for the answers that use it: it is the dearest step, most
    // candidates of a look do not aim at the bot, and the test changes nothing it would read.
    auto seen = [&] { return SeesEntity(candidate) ? 1 : 0; };
    cObjEntity* spotted = m_pSpotedTarget;
    if (!spotted)
        return 1 + seen();
    if (!IsPointingAtMe(candidate))
        return 0;
    // The spotted one is no threat at the moment, so a candidate that aims at the bot and is seen
    // gets 1, and an unseen one 0. This branch never gives 2.
    if (!IsPointingAtMe(spotted))
        return seen();
    // Both aim at the bot, so greater health wins first and then the shorter distance. A candidate
    // with 70 against 40 gets 2 if seen, else 1. Equal values do not win, which keeps the present
    // choice.
    if (spotted->m_health < candidate->m_health)
        return 1 + seen();
    if (BotDistance2(candidate->m_pos, m_pos) < BotDistance2(spotted->m_pos, m_pos))
        return 1 + seen();
    return 0;
    UNGUARD;
}

int cObjBot::IsPointingAtMe(cObjEntity* entity)
{
    GUARD("cObjBot::IsPointingAtMe");
    if (!entity)
        return 0;
    // At skill 0 the entity's view must lie within about 8 degrees of the line to the bot; at
    // skill 0.5 the limit is 0.89, about 27 degrees, so a better bot feels threatened sooner.
    const float c = 0.99f - 0.2f * s_fSkill;
    // The vector runs from the bot to the entity, so a view straight at the bot gives -1, hence
    // the comparisons with -c.
    const cVector3 v = BotUnit(VectorSubtract(BotGunOf(entity), BotGunOf(this)));
    if (entity != m_aiTarget)
        return DotProduct(v, GetWatchDirectionOfEntity(entity)) < -c ? 1 : 0;
    // For the current target this call also stores the new view direction, which
    // UpdateTargetOrientation later makes the previous one.
    m_targetViewDir = GetWatchDirectionOfEntity(entity);
    const float n = DotProduct(v, m_targetViewDir);
    const float p = DotProduct(v, m_targetPrevViewDir);
    // One of the two directions must be within the limit and the other must at least point the
    // bot's way. With c at 0.89, p = -0.95 and n = -0.6 still count, while n = 0.1 does not, since
    // the target has turned away.
    return (n < -c || p < -c) && n * p > 0.0f ? 1 : 0;
    UNGUARD;
}

int cObjBot::IsFiringAtMe(cObjEntity* entity)
{
    // IsPointingAtMe also turns away null, and the kind test must come before the cast below.
    if (!IsPointingAtMe(entity) || !entity->IsEntityKindOf("obj_character"))
        return 0;
    return static_cast<cObjCharacter*>(entity)->IsFiring() ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Aim and fire.

void cObjBot::LookAt(const cVector3& point)
{
    if (m_fBlindTime > 0.01f)
        return;
    // Aimed below the head: less so the better the bot.
    cVector3 lowered = point;
    // At skill 0.5 the aim drops by 0.7 * 0.35 = 0.245, at skill 1 by 0.07. FaceAt passes its
    // point on unchanged.
    lowered.y -= (1.2f - s_fSkill) * 0.35f;
    cObjBaseAI::LookAt(lowered);
}

void cObjBot::FaceAt(const cVector3& point)
{
    if (m_fBlindTime > 0.01f)
        return;
    cObjBaseAI::FaceAt(point);
}

cObjEntityWeapon* cObjBot::GetWeaponInHand()
{
    return HasWeaponArmed() ? GetHandWeapon() : nullptr;
}

// The factor is tighter during an approach, so the bot does not flicker between walking and
// shooting at the border. For a gun with range 40 the approach begins beyond 32 and ends at 30. An
// empty hand gives 0.
float cObjBot::GetFiringRange(int approaching)
{
    cObjEntityWeapon* weapon = GetWeaponInHand();
    if (!weapon)
        return 0.0f;
    const bool knife = weapon->IsEntityKindOf("weapon_knife");
    const float factor = approaching ? (knife ? 0.6f : 0.75f) : (knife ? 0.75f : 0.8f);
    return weapon->m_effectiveRange * factor;
}

int cObjBot::TargetIsInEffectiveFiringRange()
{
    GUARD("cObjBot::TargetIsInEffectiveFiringRange");
    // A missing weapon or target gives the same 0 as being too far away, so callers that would
    // walk closer on 0 have to rule these out first.
    if (!GetWeaponInHand() || !m_aiTarget)
        return 0;
    const float d = BotDistance2(BotGunOf(m_aiTarget), BotGunOf(this));
    const float r = GetFiringRange(m_bApproaching);
    if (d <= r * r)
    {
        m_bInFiringRange = 1;
        return 1;
    }
    if (m_bApproaching)
    {
        // Too far for the tighter limit but inside the wider one. For a knife with range 2 this is
        // between 1.2 and 1.5, where the knife task already strikes while the bot still walks in.
        const float wide = GetFiringRange(0);
        if (d < wide * wide)
            m_bClosingIn = 1;
    }
    return 0;
    UNGUARD;
}

int cObjBot::GetIntoEffectiveFiringPosition()
{
    GUARD("cObjBot::GetIntoEffectiveFiringPosition");
    if (!GetWeaponInHand() || !m_aiTarget)
        return 0;
    LookAt(BotGunOf(m_aiTarget));
    // Read after LookAt so that any turn it made counts in the probe.
    const cVector3 facing = BotFacingOfYaw(m_angle.y);
    cVector3 ahead = BotGunOf(this);
    ahead.x += facing.x * 0.2f;
    ahead.y += facing.y * 0.2f;
    ahead.z += facing.z * 0.2f;
    // The probe lies 0.2 ahead of the gun. If it is not valid the bot has turned to the target but
    // does not start walking, and the approach flag stays as it was.
    if (!IsMovePointValid(ahead))
        return 0;
    m_bApproaching = 1;
    m_nWalkFlags = 0;
    Forward();
    return 1;
    UNGUARD;
}

void cObjBot::StopGettingIntoEffectiveFiringPosition()
{
    Stop(1);
    m_bApproaching = 0;
}

// Fires along the present facing, unlike FireAt, which turns to the entity first but leaves the
// fire mode as it is.
void cObjBot::FireWeapon(int mode)
{
    GUARD("cObjBot::FireWeapon");
    cObjEntityWeapon* weapon = GetWeaponInHand();
    if (!weapon)
        return;
    if (mode == 1)
        weapon->SetFireMode(1, 1);
    ForgetSeen();
    if (!weapon->SmartFire(this, 1))
        weapon->StopPrimary(1);
    UNGUARD;
}

void cObjBot::FireAt(cObjEntity* entity)
{
    GUARD("cObjBot::FireAt");
    cObjEntityWeapon* weapon = GetWeaponInHand();
    if (!weapon || !entity)
        return;
    LookAt(BotGunOf(entity));
    ForgetSeen();
    if (!weapon->SmartFire(this, 1))
        weapon->StopPrimary(1);
    UNGUARD;
}

void cObjBot::ShootToCover()
{
    GUARD("cObjBot::ShootToCover");
    // The order matters: TargetIsValid must pass before m_aiTarget is handed on. A target out of
    // sight is given up, not waited for.
    if (GetWeaponInHand() && TargetIsValid() && SeesEntity(m_aiTarget))
        FireWeapon(1);
    else
        ResetTarget();
    UNGUARD;
}

// Lets a bot busy with something else fight on the side. It relies on a look made just before,
// through COND_SEE_ENEMY and m_bLookNow.
void cObjBot::Cover()
{
    GUARD("cObjBot::Cover");
    cObjEntityWeapon* weapon = GetWeaponInHand();
    if (!weapon)
        return;
    if (m_nConditions & COND_SEE_ENEMY)
        SetTarget(m_pSpotedTarget);
    else if (m_bLookNow && !(m_aiTarget && m_aiTarget->m_id >= 0 && !m_aiTarget->m_bDead))
        SetMoveType(BOT_MOVE_FORWARD);
    if (!TargetIsValid())
        return;
    // With only a knife, a bot on its way to a hint node keeps walking until the target is nearer
    // than 7.5 (56.25 squared), then changes to the knife schedule. It does not shoot here in
    // either case.
    if (weapon->IsEntityKindOf("weapon_knife") && IsDestinationValid() && m_pDestination &&
        m_pDestination->IsEntityKindOf("info_hintnode"))
    {
        if (BotDistance2(BotGunOf(m_aiTarget), BotGunOf(this)) < 56.25f)
        {
            SetTarget(m_pSpotedTarget);
            ChangeSchedule(GetScheduleById(SCHED_BOT_ATTACK_WITH_KNIFE));
        }
        return;
    }
    if (!(m_nConditions & COND_BOT_NO_AMMO))
        ShootToCover();
    else
        m_bDefend = 0;
    UNGUARD;
}

// Takes the first weapon with rounds left in the order primary, sidearm, first equipment, second
// equipment, and the knife when all are empty. Since TestLowAmmo calls this each time, a primary
// that gets rounds again displaces whatever is in hand.
void cObjBot::AutoChangeWeapon()
{
    GUARD("cObjBot::AutoChangeWeapon");
    if (m_bDying)
        return;
    cObjEntityWeapon* hand = GetWeaponInHand();
    // Counts all rounds, not just the clip, so a gun with an empty clip and a reserve still
    // qualifies.
    auto loaded = [](cObjEntityWeapon* w) { return w && w->GetTotalAmmo(1) > 0; };
    if (cObjEntityWeapon* primary = GetPrimaryWeapon(nullptr, 0); loaded(primary))
    {
        if (primary != hand)
        {
            SwitchToPrimary(1);
            // Asked for again because hand still points to the weapon held before the switch.
            if (cObjEntityWeapon* now = GetHandWeapon())
                now->Reload();
        }
        return;
    }
    if (cObjEntityWeapon* sidearm = GetSidearmWeapon(nullptr, 0); loaded(sidearm))
    {
        if (sidearm != hand)
        {
            SwitchToSidearm(1);
            if (cObjEntityWeapon* now = GetHandWeapon())
                now->Reload();
        }
        return;
    }
    if (cObjEntityWeapon* equip = GetPrimaryEquip(nullptr); loaded(equip))
    {
        if (equip != hand)
            SwitchToEquip1(1);
        return;
    }
    if (cObjEntityWeapon* equip = GetSecondaryEquip(nullptr); loaded(equip))
    {
        if (equip != hand)
            SwitchToEquip2(1);
        return;
    }
    // An empty hand also gets the knife; one already holding it is left alone.
    if (!(hand && hand->IsEntityKindOf("weapon_knife")))
        SwitchToKnife();
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The frame's tests.

void cObjBot::TestCriticalEvents()
{
    TestLowAmmo();
    TestLowHealth();
}

void cObjBot::TestLowAmmo()
{
    GUARD("cObjBot::TestLowAmmo");
    // The change comes first, so the bits below describe the weapon the bot will actually use.
    AutoChangeWeapon();
    cObjEntityWeapon* weapon = GetWeaponInHand();
    // A knife or an empty hand counts as no ammunition, but does not raise the low bit. A gun with
    // 0 rounds raises both.
    if (!weapon || weapon->IsEntityKindOf("weapon_knife"))
    {
        m_nConditions |= COND_BOT_NO_AMMO;
        return;
    }
    const int total = weapon->GetTotalAmmo(1);
    if (total < kBotLowAmmo)
        m_nConditions |= COND_BOT_LOW_AMMO;
    if (total <= 0)
        m_nConditions |= COND_BOT_NO_AMMO;
    UNGUARD;
}

void cObjBot::TestLowHealth()
{
    // At skill 0 the limit is 30 percent of the base health, at skill 1 it is 5 percent. With a
    // base of 100 and skill 0.5 it is 17.5, so a better bot fights on longer.
    if (m_health < (30.0f - 25.0f * s_fSkill) / 100.0f * m_baseHealth)
        m_nConditions |= COND_BOT_LOW_HEALTH;
    if (m_health < 0.01f)
        m_nConditions |= COND_DYING;
}
