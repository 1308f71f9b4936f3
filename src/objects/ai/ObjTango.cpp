// The tango: its class data and keys, its schedules and tasks, its state and schedule choice,
// what it sees, how it takes a hit, and the grenade and alarm decisions.
#include "objects/ai/ObjTango.h"

#include "entity/ObjManager.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "objects/ai/ObjHintNode.h"
#include "objects/weapon/EntityWeapon.h"
#include "platform/Crt.h"
#include "world/LoadedLevel.h"
#include "world/bsp/BspTree.h"

#include <cstdlib>

// ---------------------------------------------------------------------------------------------
// Class data.

cEntityReplicator cObjTango::s_replicator = {
    "cObjTango",
    static_cast<int32_t>(sizeof(cObjTango)),
    "obj_tango",
    -1,
    nullptr,
    nullptr,
    2,
    0xFF0000,
    "Tango AI",
    "model,health,placement radius,presence options,probability of presence,related entity "
    "name,target,target_name,weapon to arm,ammo,skill level,type,use when die,flashlight,"
    "properties,weapon secondary,ammo secondary",
};

cEntityClassKeys cObjTango::s_classKeys(&cObjTango::s_replicator, &cObjBaseAI::s_classKeys, 1.2f,
                                        3.6f, 1.2f, -1.2f, -3.6f, -1.2f);

namespace
{
// The list is built from the inside out: each call takes the rest of the list as its last argument
// and nullptr ends it. The TANGO_WANDERER given to the key equals the constructor's starting type,
// so change the two together.
cKeyChoiceProperty s_tangoKeyType(
    "type", "Tango type", TANGO_WANDERER,
    NewItemListElement(
        TANGO_WANDERER, "Wanderer",
        NewItemListElement(TANGO_GUARD, "Guard",
                           NewItemListElement(TANGO_ASSASIN, "Assasin",
                                              NewItemListElement(TANGO_SNIPPER, "Snipper",
                                                                 NewItemListElement(TANGO_HARASSER,
                                                                                    "Harasser",
                                                                                    nullptr))))));
cKeyChoiceProperty s_tangoKeySkill(
    "skill level", "Skill level", 1,
    NewItemListElement(1, "Novice",
                       NewItemListElement(2, "Medium", NewItemListElement(3, "Expert", nullptr))));

// Runs during static initialization and uses s_classKeys and both key objects. Within one source
// file such objects are built in the order they are written, so this must stay below all three.
int RegisterTangoKeys()
{
    cKeyList& keys = cObjTango::s_classKeys.m_keys;
    keys.Add(&s_tangoKeyType);
    keys.Add(&s_tangoKeySkill);
    return keys.Count();
}
// Exists to make the registration run before the program's main code; the count itself is not
// needed.
const int s_tangoKeyCount = RegisterTangoKeys();

// A choice read from level text; a value none of the choices names is kept (the tango treats
// it as no special type or skill) and logged for the level's author.
int ReadTangoChoice(const cKeyChoiceProperty& key, const char* value, const char* entityName)
{
    const int chosen = key.Read(value);
    for (const tItemListElement* item = key.m_items; item; item = item->m_next)
        if (item->m_value == chosen)
            return chosen;
    LogPrintf(LOG_DATA, "tango '%s': key '%s' value '%s' is none of its choices\n",
              entityName ? entityName : "", key.m_name, value ? value : "");
    // A skill level of 7, for instance, stays 7: Hurt then leaves the stress alone, and spread and
    // reaction time go unscaled, as for level 3.
    return chosen;
}

#define TASKS(name) const Task name[] =
// Counts the tasks with sizeof, so a table can grow without another edit, but the argument must be
// an array and not a pointer.
#define SCHEDULE(tasks, mask, text)                                                                \
    {                                                                                              \
        tasks, int32_t(sizeof tasks / sizeof tasks[0]), mask, text                                 \
    }

TASKS(kTangoActiveIdle){{TASK_STOP, 0.0f},
                        {TASK_SET_HINT_NODE_TARGET, 0.0f},
                        {TASK_WALK_TO_TARGET, 1.0f},
                        {TASK_ROTATE_HINT_NODE, 0.0f},
                        {TASK_SUGEST_HINT_NODE_SCHEDULE, 0.0f},
                        {TASK_PLAY_HINT_NODE_ANIM, 0.0f},
                        {TASK_WAIT_IN_HINT_NODE, 0.0f}};
// The present target is stored before the enemy takes its place, so that the later steps can
// restore it and walk back.
TASKS(kTangoHarass){{TASK_STOP, 0.0f},
                    {TASK_STORE_LAST_TARGET, 0.0f},
                    {TASK_SET_SPOTED_ENEMY_TARGET, 0.0f},
                    {TASK_ARM_WEAPON, 0.0f},
                    {TASK_GET_INTO_FIRING_POSITION, 0.0f},
                    {TASK_AIM_TARGET, 0.0f},
                    {TASK_HARASS, 0.0f},
                    {TASK_SET_LAST_TARGET, 0.0f},
                    {TASK_CLEAR_LAST_TARGET, 0.0f},
                    {TASK_WALK_TO_TARGET, 2.0f},
                    {TASK_ROTATE_HINT_NODE, 0.0f},
                    {TASK_SUGEST_HINT_NODE_SCHEDULE, 0.0f},
                    {TASK_PLAY_HINT_NODE_ANIM, 0.0f},
                    {TASK_WAIT_IN_HINT_NODE, 0.0f}};
// Goes to the spot, waits, and returns to the stored target. The timeout is the last step, so an
// investigation that is interrupted or fails starts no cooldown.
TASKS(kTangoInvestigate){{TASK_STOP, 0.0f},
                         {TASK_STORE_LAST_TARGET, 0.0f},
                         {TASK_SET_INVESTIGATE_TARGET, 0.0f},
                         {TASK_WALK_TO_TARGET, 2.0f},
                         {TASK_STOP, 0.0f},
                         {TASK_WAIT, 10.0f},
                         {TASK_SET_LAST_TARGET, 0.0f},
                         {TASK_WALK_TO_TARGET, 1.0f},
                         {TASK_CLEAR_LAST_TARGET, 0.0f},
                         {TASK_SET_INVESTIGATE_TIMEOUT, 0.0f}};
// The three turns, -45, +90 and -45, add up to 0, so the tango looks to both sides and ends on the
// heading it began with.
TASKS(kTangoPatrol){{TASK_STOP, 0.0f},
                    {TASK_SET_HINT_NODE_TARGET, 0.0f},
                    {TASK_WALK_TO_TARGET, 1.0f},
                    {TASK_ROTATE_HINT_NODE, 0.0f},
                    {TASK_SUGEST_HINT_NODE_SCHEDULE, 0.0f},
                    {TASK_PLAY_HINT_NODE_ANIM, 0.0f},
                    {TASK_ROTATE, -45.0f},
                    {TASK_WAIT_IN_HINT_NODE, 0.0f},
                    {TASK_ROTATE, 90.0f},
                    {TASK_ROTATE, -45.0f}};
// The pain steps come before arming and aiming, so a hit delays the answering fire.
TASKS(kTangoDamageAttack){{TASK_STOP, 0.0f},
                          {TASK_PLAY_SOUND, 8.0f},
                          {TASK_PAIN, 0.0f},
                          {TASK_STOP, 0.0f},
                          {TASK_SET_ENEMY_TARGET, 0.0f},
                          {TASK_ARM_WEAPON, 0.0f},
                          {TASK_GET_INTO_FIRING_POSITION, 0.0f},
                          {TASK_AIM_TARGET, 0.0f},
                          {TASK_WAIT, 1.0f},
                          {TASK_ATTACK_TARGET, 0.0f}};
// Cover is looked for and reached first; the enemy becomes the target after that, because the walk
// needs the cover spot as its target.
TASKS(kTangoDamageCover){{TASK_STOP, 0.0f},           {TASK_PLAY_SOUND, 8.0f},
                         {TASK_PAIN, 0.0f},           {TASK_FIND_COVER_FROM_ENEMY, 0.0f},
                         {TASK_WALK_TO_TARGET, 2.0f}, {TASK_SET_ENEMY_TARGET, 0.0f},
                         {TASK_FACE_TARGET, 0.0f}};
// GetSchedule names this as the fallback when a tango without ammunition fails to reach cover.
TASKS(kTangoCrouchAndWeep){{TASK_HOLSTER_WEAPON, 0.0f},
                           {TASK_WAIT, 0.0f},
                           {TASK_STOP, 0.0f},
                           {TASK_SET_SPOTED_TARGET, 0.0f},
                           {TASK_FACE_TARGET, 0.0f},
                           {TASK_PLAY_SOUND, 6.0f},
                           {TASK_WEEP, 0.0f},
                           {TASK_WAIT_ANIM, 0.0f},
                           {TASK_STOP, 0.0f}};
// Waits 0.5 between aiming and firing, half of the pause in the damage attack.
TASKS(kTangoAttack){{TASK_STOP, 0.0f},
                    {TASK_SET_SPOTED_TARGET, 0.0f},
                    {TASK_PLAY_SOUND, 9.0f},
                    {TASK_ARM_WEAPON, 0.0f},
                    {TASK_GET_INTO_FIRING_POSITION, 0.0f},
                    {TASK_STOP, 0.0f},
                    {TASK_AIM_TARGET, 0.0f},
                    {TASK_WAIT, 0.5f},
                    {TASK_ATTACK_TARGET, 0.0f}};
TASKS(kTangoThrowGrenade){{TASK_STOP, 0.0f},
                          {TASK_SET_SPOTED_ENEMY_TARGET, 0.0f},
                          {TASK_GET_INTO_FIRING_POSITION, 0.0f},
                          {TASK_FACE_TARGET, 0.0f},
                          {TASK_SWITCH_GRENADE, 3.0f},
                          {TASK_AIM_GRENADE, 0.0f},
                          {TASK_THROW_GRENADE, -1.0f},
                          {TASK_STOP_FIRE, 0.0f},
                          {TASK_WAIT, 1.0f}};
// The second step fails when no alarm node is in sight, so the walk and the use have a target to
// work on.
TASKS(kTangoSoundAlarm){{TASK_STOP, 0.0f},
                        {TASK_SET_ALARM_TARGET, 0.0f},
                        {TASK_WALK_TO_TARGET, 2.0f},
                        {TASK_SOUND_ALARM, 0.0f}};

// Codes 31 to 40 at indices 0 to 9; code 38 also answers with the grenade throw (code 39's).
const Schedule kTangoSchedules[10] = {
    SCHEDULE(kTangoActiveIdle, 0x4000624au, "Tango Active Idle"),
    SCHEDULE(kTangoHarass, 0x240u, "Harrass enemy"),
    SCHEDULE(kTangoInvestigate, 0x24au, "Investigate location"),
    SCHEDULE(kTangoPatrol, 0x4000624au, "Tango Patrol"),
    SCHEDULE(kTangoDamageAttack, 0x240u, "Take damage and attack"),
    SCHEDULE(kTangoDamageCover, 0x240u, "Take damage and take cover"),
    SCHEDULE(kTangoCrouchAndWeep, 0x240u, "Tango Crouch And Weep"),
    SCHEDULE(kTangoAttack, 0x340u, "Tango attack enemy"),
    SCHEDULE(kTangoThrowGrenade, 0x240u, "Tango Throw Grenade"),
    SCHEDULE(kTangoSoundAlarm, 0x200u, "Sound alarm"),
};
#undef TASKS
#undef SCHEDULE

// The base schedules the tango asks for by code.
constexpr int kSchedAttackCurrentTarget = 5;
constexpr int kSchedFaceMoveSound = 11;
constexpr int kSchedInvestigateWeaponSound = 16;
constexpr int kSchedCoverFromSpotedEnemy = 24;
// Asked for by Look, which switches to it at once; the other codes here are chosen in GetSchedule.
constexpr int kSchedAvoidGrenade = 28;

// The line the heard death must be seen along.
constexpr int kInvestigateMask = 51;
// Entities gathered around the grenade target.
constexpr int kGrenadeNeighbours = 256;
} // namespace

cObjEntity* CreatecObjTango()
{
    GUARD("CreatecObjTango");
    return SNEW cObjTango;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Life.

cObjTango::cObjTango()
    : m_nSkillLevel(1), m_nTangoType(TANGO_WANDERER), m_vInvestigatePos(0, 0, 0),
      m_fInvestigateTimeOut(0.0f)
{
    m_health = 100.0f;
    m_baseHealth = 100.0f;
    m_nMonsterClass = 4;
}

cObjTango::~cObjTango()
{
    GUARD("cObjTango::~cObjTango");
    ClearKillTarget();
    UNGUARD;
}

cEntityReplicator* cObjTango::GetReplicator()
{
    return &s_replicator;
}

void cObjTango::DumpKeys(FILE* file)
{
    GUARD("cObjTango::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

int cObjTango::ParseKey(const char* key, const char* value)
{
    GUARD("cObjTango::ParseKey");
    if (TextEqualNoCase(key, s_tangoKeyType.m_name))
    {
        // The name is passed for the log line; if it is null, the log shows an empty one.
        m_nTangoType = ReadTangoChoice(s_tangoKeyType, value, m_name);
        return 1;
    }
    if (TextEqualNoCase(key, s_tangoKeySkill.m_name))
    {
        m_nSkillLevel = ReadTangoChoice(s_tangoKeySkill, value, m_name);
        return 1;
    }
    return cObjBaseAI::ParseKey(key, value);
    UNGUARD;
}

void cObjTango::Spawn()
{
    GUARD("cObjTango::Spawn");
    cObjBaseAI::Spawn();
    // Zero lets the first heard death be investigated without a wait.
    m_fInvestigateTimeOut = 0.0f;
    if (m_nTangoType == TANGO_SNIPPER)
    {
        // Set after the base's Spawn, so a range given there does not win. It matches the 100
        // GetAttackRange answers for this type, so what can be seen can also be attacked.
        m_fSightRange = 100.0f;
        // At or past any look interval, so the first AI frame already looks.
        m_fLookTimer = 3.0f;
    }
    // Repeated from the constructor, so the class holds whatever the base's Spawn does to the
    // field.
    m_nMonsterClass = 4;
    m_nPainLoopsMin = 1;
    m_nPainLoopsMax = 2;
    UNGUARD;
}

void cObjTango::Update(float frameTime)
{
    GUARD("cObjTango::Update");
    // Stops once it reaches or passes zero, so it usually rests slightly below: 0.010 less a frame
    // of 0.016 leaves -0.006. OnScheduleChange relies on telling that from Spawn's exact 0.
    if (m_fInvestigateTimeOut > 0.0f)
        m_fInvestigateTimeOut -= frameTime;
    cObjBaseAI::Update(frameTime);
    UNGUARD;
}

int cObjTango::Release()
{
    return cObjBaseAI::Release();
}

void cObjTango::ClearKillTarget()
{
    ResetTarget();
}

int cObjTango::IsEnemy(cObjEntity* entity)
{
    // Null answers 0, so callers can pass the spotted target, the inflictor and the current target
    // unchecked.
    return entity && (entity->IsEntityKindOf("obj_player") || entity->IsEntityKindOf("obj_agent") ||
                      entity->IsEntityKindOf("obj_protectee"))
               ? 1
               : 0;
}

// ---------------------------------------------------------------------------------------------
// Damage.

void cObjTango::Hurt(float amount, cObjEntity* inflictor, cObjEntity* attacker,
                     const cVector3& point, const cVector3& direction, int damageType)
{
    GUARD("cObjTango::Hurt");
    // Taken before the base applies the damage, so the end of the method can tell the killing hit
    // from later ones.
    const float before = m_health;
    cObjBaseAI::Hurt(amount, inflictor, attacker, point, direction, damageType);

    // An enemy's hit alerts every tango this one sees, unless it is blocked or already attacking.
    if (attacker && !attacker->IsEntityKindOf("obj_tango"))
        for (int i = 0; i < m_nSeenEntities; ++i)
        {
            cObjBaseAI* other = dynamic_cast<cObjBaseAI*>(m_seenEntities[i]);
            if (!other || !other->IsEntityKindOf("obj_tango"))
                continue;
            // The code is also SCHED_TANGO_ATTACK while a grenade throw chosen under it runs, so a
            // tango about to throw is left alone too.
            if (other->GetRunningTask() == TASK_BLOCK ||
                other->m_nScheduleCode == SCHED_TANGO_ATTACK)
                continue;
            // The seen list can be older than this hit, so the sight is tested again now, after
            // the cheaper checks.
            if (!SeeEntity(other))
                continue;
            // Set before the schedule changes, so the alerted tango already knows whom to blame
            // when it next picks a state or schedule.
            other->SetDamageInflictor(attacker);
            // GetScheduleById is called on the other tango because it records the code on its
            // object and weighs a grenade against that object's spotted target.
            other->ChangeSchedule(other->GetScheduleById(SCHED_TANGO_ATTACK));
        }

    // Truncated, so 60.9 counts as 60 and is not above 60.
    const int health = int(m_health);
    // Stress grows as health falls, and later for higher skills. At 65 health levels 1 to 3 get 3;
    // at 40, levels 1 and 2 get 4 while level 3 still gets 3. Other levels keep the stress they
    // had.
    switch (m_nSkillLevel)
    {
    case 1:
        m_fStress = health > 60 ? 3.0f : 4.0f;
        break;
    case 2:
        m_fStress = health > 90 ? 2.0f : (health > 50 ? 3.0f : 4.0f);
        break;
    case 3:
        m_fStress = health > 70 ? 2.0f : (health > 30 ? 3.0f : 4.0f);
        break;
    default:
        break;
    }

    // Counts the step from above zero to zero or below, once: a hit from 20 to -5 scores, a
    // further hit on the body starts at -5 and does not. The kind test is what makes the static
    // cast valid.
    if (before > 0.0f && m_health <= 0.0f && attacker && attacker->IsEntityKindOf("obj_character"))
        ++static_cast<cObjCharacter*>(attacker)->m_nHostilesNeutralized;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Sight.

void cObjTango::Look(float range)
{
    GUARD("cObjTango::Look");
    cObjBaseAI::Look(range);
    cVector3 gun;
    GetGunPos(gun);
    for (int i = 0; i < m_nSeenEntities; ++i)
    {
        cObjEntity* e = m_seenEntities[i];
        if (!e)
            continue;
        // Tested first, so a dead protectee counts as a body and not as a protectee in sight. With
        // several bodies in the list the last one sets the position.
        if (e->m_bDead)
        {
            e->GetGunPos(m_vInvestigatePos);
            m_nConditions |= COND_SEE_DEAD;
        }
        else if (e->IsEntityKindOf("obj_protectee"))
            m_nConditions |= COND_SEE_PROTECTEE;
        else if (e->IsEntityKindOf("grenade_frag") &&
                 VectorSubtract(e->m_pos, gun).Length() < 1.2f * e->GetDamageRange())
        {
            // The grenade is made the target before the change, so the avoiding schedule has
            // something to avoid. The 1.2 is a margin: with a damage range of 10, the tango reacts
            // below 12 units.
            SetTarget(e);
            ChangeSchedule(GetScheduleById(kSchedAvoidGrenade));
        }
    }
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// State and schedule choice.

void cObjTango::GetNewState()
{
    GUARD("cObjTango::GetNewState");
    switch (m_nMonsterState)
    {
    case MONSTERSTATE_NONE:
        SetIdealMonsterState(MONSTERSTATE_IDLE);
        break;
    case MONSTERSTATE_IDLE:
        // Cleared while idle, so combat does not begin on the mark of an earlier fight.
        m_nMemory &= ~MEMORY_ENGAGED;
        if (m_nConditions & (COND_SEE_ENEMY | COND_SEE_ARMED_ENEMY | COND_HURT))
        {
            // The conditions alone are not enough: a hit or a sighting that involves no enemy
            // leaves the tango idle.
            if (IsEnemy(m_pDamageInflictor) || IsEnemy(m_pSpotedTarget))
                SetIdealMonsterState(MONSTERSTATE_COMBAT);
            if (IsEnemy(m_aiTarget))
                SetIdealMonsterState(MONSTERSTATE_COMBAT);
        }
        break;
    case MONSTERSTATE_COMBAT:
        // Combat lasts while the engaged mark stands and the target is still worth attacking.
        // GetSchedule sets the mark and OnScheduleFail removes it, so a failed schedule leads back
        // to idle.
        if ((m_nMemory & MEMORY_ENGAGED) && IsDesirableTarget(m_aiTarget))
            break;
        SetIdealMonsterState(MONSTERSTATE_IDLE);
        m_nMemory &= ~MEMORY_ENGAGED;
        break;
    default:
        break;
    }
    UNGUARD;
}

int cObjTango::CanInvestigateDeath()
{
    if (m_fInvestigateTimeOut > 0.0f)
        return 0;
    // Written before the line is tested, so the position changes even when the answer is 0. During
    // the cooldown it is left alone.
    m_vInvestigatePos = m_vDieSoundPos;
    cVector3 gun;
    GetGunPos(gun);
    // With no world loaded the answer is 0. Otherwise the line runs from the place of the death to
    // the tango's gun position.
    return g_world && g_world->Point2Point(m_vInvestigatePos, gun, kInvestigateMask) == 1 ? 1 : 0;
}

const Schedule* cObjTango::GetSchedule()
{
    GUARD("cObjTango::GetSchedule");
    // The condition bits do not say who was seen or who did the harm, so both flags also need an
    // enemy behind them.
    const bool seesEnemy =
        (m_nConditions & (COND_SEE_ENEMY | COND_SEE_ARMED_ENEMY)) && IsEnemy(m_pSpotedTarget);
    const bool hurtByEnemy = (m_nConditions & COND_HURT) && IsEnemy(m_pDamageInflictor);
    switch (m_nMonsterState)
    {
    case MONSTERSTATE_DEAD:
        return cObjBaseAI::GetSchedule();
    case MONSTERSTATE_IDLE:
        // The idle order is: hurt, enemy seen, death heard, weapon heard, movement heard. The
        // first that holds decides.
        if (hurtByEnemy)
        {
            if (WeaponHasAmmo() > 0)
            {
                // With ammunition the tango fights and falls back to idling if that fails; without
                // it, it seeks cover and falls back to crouching. The same pairing is used for a
                // seen enemy below.
                m_nFailSchedule = SCHED_TANGO_ACTIVE_IDLE;
                return GetScheduleById(SCHED_TANGO_DAMAGE_ATTACK);
            }
            m_nFailSchedule = SCHED_TANGO_CROUCH_AND_WEEP;
            return GetScheduleById(SCHED_TANGO_DAMAGE_COVER);
        }
        if (seesEnemy)
        {
            if (WeaponHasAmmo() > 0)
            {
                m_nFailSchedule = SCHED_TANGO_ACTIVE_IDLE;
                return GetScheduleById(SCHED_TANGO_ATTACK);
            }
            m_nFailSchedule = SCHED_TANGO_CROUCH_AND_WEEP;
            return GetScheduleById(kSchedCoverFromSpotedEnemy);
        }
        // During the cooldown this branch is skipped and the weapon and movement sounds still get
        // their turn. After it, a death out of sight ends in the idle schedule and those sounds
        // are passed over.
        if ((m_nConditions & COND_HEAR_DIE) && m_fInvestigateTimeOut <= 0.0f)
        {
            if (CanInvestigateDeath())
            {
                m_nFailSchedule = SCHED_TANGO_ACTIVE_IDLE;
                return GetScheduleById(SCHED_TANGO_INVESTIGATE);
            }
            return GetScheduleById(SCHED_TANGO_ACTIVE_IDLE);
        }
        if (m_nConditions & COND_HEAR_WEAPON)
        {
            m_nFailSchedule = SCHED_TANGO_ACTIVE_IDLE;
            return GetScheduleById(kSchedInvestigateWeaponSound);
        }
        if (m_nConditions & COND_HEAR_MOVE)
            return GetScheduleById(kSchedFaceMoveSound);
        return GetScheduleById(SCHED_TANGO_ACTIVE_IDLE);
    case MONSTERSTATE_COMBAT:
        // An engaged tango stays on its target. This comes before the ammunition test, so running
        // dry does not change the choice while the mark stands.
        if (m_nMemory & MEMORY_ENGAGED)
            return GetScheduleById(kSchedAttackCurrentTarget);
        if (WeaponHasAmmo() <= 0)
        {
            m_nFailSchedule = SCHED_TANGO_CROUCH_AND_WEEP;
            return GetScheduleById(kSchedCoverFromSpotedEnemy);
        }
        if (hurtByEnemy)
        {
            // From the next choice on, the mark leads to the attack on the current target instead
            // of restarting this schedule.
            m_nMemory |= MEMORY_ENGAGED;
            m_nFailSchedule = SCHED_TANGO_ACTIVE_IDLE;
            return GetScheduleById(SCHED_TANGO_DAMAGE_ATTACK);
        }
        if (seesEnemy)
        {
            m_nMemory |= MEMORY_ENGAGED;
            m_nFailSchedule = SCHED_TANGO_ACTIVE_IDLE;
            return GetScheduleById(SCHED_TANGO_ATTACK);
        }
        // CanInvestigateDeath checks the cooldown itself, so during it combat falls through to
        // idling. Weapon and movement sounds have no part in this state.
        if ((m_nConditions & COND_HEAR_DIE) && CanInvestigateDeath())
        {
            m_nFailSchedule = SCHED_TANGO_ACTIVE_IDLE;
            return GetScheduleById(SCHED_TANGO_INVESTIGATE);
        }
        return GetScheduleById(SCHED_TANGO_ACTIVE_IDLE);
    default:
        return GetScheduleById(SCHED_TANGO_ACTIVE_IDLE);
    }
    UNGUARD;
}

const Schedule* cObjTango::GetScheduleById(int code)
{
    GUARD("cObjTango::GetScheduleById");
    // The tango's codes run from 31 to 40; lower ones, such as the base codes named above, go to
    // the base.
    if (code < SCHED_TANGO_ACTIVE_IDLE || code > SCHED_TANGO_SOUND_ALARM)
        return cObjBaseAI::GetScheduleById(code);
    // Records the code that was asked for, so a throw chosen below is still known as the attack,
    // code 38.
    m_nScheduleCode = code;
    if (code == SCHED_TANGO_ATTACK && m_pSpotedTarget)
    {
        cVector3 at;
        m_pSpotedTarget->GetGunPos(at);
        // The possibility is checked first, so the random choice is made just when a throw could
        // happen. Asking twice for the attack can therefore give two different schedules.
        if (CanUseGrenade(at) && ShouldUseGrenade())
            return &kTangoSchedules[SCHED_TANGO_THROW_GRENADE - SCHED_TANGO_ACTIVE_IDLE];
    }
    // The code less 31 is the index: code 39, the throw, is entry 8. Reordering the table without
    // the codes would mix up the schedules.
    return &kTangoSchedules[code - SCHED_TANGO_ACTIVE_IDLE];
    UNGUARD;
}

void cObjTango::Preschedule()
{
    GUARD("cObjTango::Preschedule");
    cObjBaseAI::Preschedule();
    // A target that died is let go here, so the tango does not hold on to a body.
    if (m_aiTarget && m_aiTarget->m_bDead)
        ClearKillTarget();
    UNGUARD;
}

void cObjTango::OnScheduleChange(int code, uint32_t interruptMask)
{
    GUARD("cObjTango::OnScheduleChange");
    // A dead body seen again does not break what the tango does while investigations are
    // allowed or cooling down.
    if (!(m_fInvestigateTimeOut < 0.0f))
    {
        // The timer is 0 from Spawn until the first finished investigation, above 0 while cooling
        // down, and normally just below 0 afterwards. In that last case the bit stays in the mask
        // and a body in sight can interrupt.
        interruptMask &= ~uint32_t(COND_SEE_DEAD);
        m_interruptMask = interruptMask;
    }
    cObjBaseAI::OnScheduleChange(code, interruptMask);
    UNGUARD;
}

void cObjTango::OnScheduleFail(int code, int failCode)
{
    (void)code;
    (void)failCode;
    // Without this, GetSchedule would keep answering with the attack on the current target after
    // that attack had failed.
    m_nMemory &= ~MEMORY_ENGAGED;
}

// ---------------------------------------------------------------------------------------------
// Tasks.

void cObjTango::StartTask(Task* task)
{
    GUARD("cObjTango::StartTask");
    // The base handles the task first; the switch then adds the tango's own ids.
    cObjBaseAI::StartTask(task);
    if (!task)
        return;
    switch (task->id)
    {
    case TASK_HARASS:
        // Stays on this step until one of the schedule's interrupts ends it.
        break;
    case TASK_SET_INVESTIGATE_TARGET:
        // Copied when the task starts, so a body that Look finds during the walk does not redirect
        // it.
        m_pointTarget.m_pos = m_vInvestigatePos;
        SetTarget(&m_pointTarget);
        CompleteTask(task);
        break;
    case TASK_SET_INVESTIGATE_TIMEOUT:
        // Update counts this down; until it runs out CanInvestigateDeath answers 0.
        m_fInvestigateTimeOut = 20.0f;
        CompleteTask(task);
        break;
    case TASK_SET_ALARM_TARGET:
        if (SetAlarmTarget())
            CompleteTask(task);
        else
            FailTask(task);
        break;
    case TASK_SOUND_ALARM:
        // The target can be gone by the time the walk ends, so it is tested again before use.
        if (!m_aiTarget)
        {
            FailTask(task);
            break;
        }
        m_aiTarget->Use(1, this);
        CompleteTask(task);
        break;
    default:
        break;
    }
    UNGUARD;
}

void cObjTango::RunTask(Task* task)
{
    cObjBaseAI::RunTask(task);
}

void cObjTango::CompleteTask(Task* task)
{
    cObjBaseAI::CompleteTask(task);
}

void cObjTango::UpdateStress()
{
    cObjBaseAI::UpdateStress();
}

// Picks the nearest alarm node among the entities now in the seen list, not among those of the
// whole level. If there is none it answers 0 and the current target stays.
int cObjTango::SetAlarmTarget()
{
    GUARD("cObjTango::SetAlarmTarget");
    cVector3 gun;
    GetGunPos(gun);
    cObjEntity* best = nullptr;
    float bestDistance = 0.0f;
    for (int i = 0; i < m_nSeenEntities; ++i)
    {
        cObjEntity* e = m_seenEntities[i];
        if (!e || !e->IsEntityKindOf("info_hintnode"))
            continue;
        // The cast relies on the kind test just above, so the two must stay in this order.
        if (!(static_cast<cObjHintNode*>(e)->m_nProperties & HINTNODE_ALARM))
            continue;
        cVector3 there;
        e->GetGunPos(there);
        const float d = VectorSubtract(there, gun).Length();
        // The first node found is taken whatever its distance; after that a strictly nearer one
        // wins, so of two equally far the earlier stays.
        if (!best || d < bestDistance)
        {
            best = e;
            bestDistance = d;
        }
    }
    if (!best)
        return 0;
    SetTarget(best);
    return 1;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Grenades and tuning.

int cObjTango::CanUseGrenade(const cVector3& position)
{
    GUARD("cObjTango::CanUseGrenade");
    cVector3 gun;
    GetGunPos(gun);
    const float d = VectorSubtract(position, gun).Length();
    // Both limits are allowed distances: 10 and 50 pass, 9.9 and 50.1 do not.
    if (d < 10.0f || d > 50.0f)
        return 0;
    // Without a grenade to throw the throw's switch fails at once: the tango would stand through
    // a schedule that fails instead of shooting.
    if (!CarriesGrenade())
        return 0;
    cObjEntityItem* hand = GetHandItem();
    // The radius comes from the item in the hand, so the search for other tangos near the target
    // is made when that item is a grenade. One living tango inside it forbids the throw.
    if (m_aiTarget && m_aiTarget->m_id >= 0 && hand && hand->IsEntityKindOf("weapon_grenade"))
    {
        cObjEntity* around[kGrenadeNeighbours];
        const int count = m_aiTarget->GetEntitiesInSphere(around, kGrenadeNeighbours,
                                                          hand->GetDamageRange(), g_world);
        for (int i = 0; i < count; ++i)
            if (!around[i]->m_bDead && around[i]->IsEntityKindOf("obj_tango"))
                return 0;
    }
    return 1;
    UNGUARD;
}

int cObjTango::CarriesGrenade()
{
    GUARD("cObjTango::CarriesGrenade");
    // Goes through the whole inventory, not just the hand, since the throw schedule switches to
    // the grenade itself.
    for (int i = 0; i < GetInventoryCount(); ++i)
    {
        cObjEntityItem* item = GetInventoryItem(i);
        auto* weapon = item && item->IsEntityKindOf("weapon_grenade")
                           ? dynamic_cast<cObjEntityWeapon*>(item)
                           : nullptr;
        if (!weapon)
            continue;
        // The count held with the character's own stock of grenades, as it is now.
        weapon->CalcTotalAmmo();
        if (weapon->GetTotalAmmo(1) > 0)
            return 1;
    }
    return 0;
    UNGUARD;
}

int cObjTango::ShouldUseGrenade()
{
    GUARD("cObjTango::ShouldUseGrenade");
    cObjEntityItem* hand = GetHandItem();
    // An armed weapon that is empty makes the throw certain. GetSchedule asks for the attack just
    // with ammunition left, but the alert in Hurt does not check, so this case can occur there.
    if (HasWeaponArmed() && hand && !hand->IsEntityKindOf("weapon_grenade") && WeaponHasAmmo() <= 0)
        return 1;
    // In other cases about one request in three ends in a throw.
    return rand() % 3 == 0 ? 1 : 0;
    UNGUARD;
}

float cObjTango::GetAttackRange()
{
    // Equal to the sight range set in Spawn for this type; change them together.
    if (m_nTangoType == TANGO_SNIPPER)
        return 100.0f;
    return cObjBaseAI::GetAttackRange();
}

float cObjTango::GetListenRange()
{
    return cObjBaseAI::GetListenRange();
}

float cObjTango::GetGunSpread(cVector3 point)
{
    GUARD("cObjTango::GetGunSpread");
    // Scales the base's value, so a spread of 0.02 becomes 0.10 at level 1, 0.06 at level 2 and
    // stays 0.02 otherwise.
    const float spread = cObjBaseAI::GetGunSpread(point);
    if (m_nSkillLevel == 1)
        return spread * 5.0f;
    if (m_nSkillLevel == 2)
        return spread * 3.0f;
    return spread;
    UNGUARD;
}

float cObjTango::GetReactionTime()
{
    // A base time of 0.5 becomes 2.0 at level 1 and 1.0 at level 2; other levels keep 0.5.
    const float time = cObjBaseAI::GetReactionTime();
    if (m_nSkillLevel == 1)
        return time * 4.0f;
    if (m_nSkillLevel == 2)
        return time * 2.0f;
    return time;
}
