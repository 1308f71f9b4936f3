// The civilian: its class data and keys, its schedules and tasks, its life, what it sees, how it
// is used and hurt, the conversation and the searches for a way out and for the player.
#include "objects/ai/ObjCivilian.h"

#include "entity/ObjManager.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/math/Geometry.h"
#include "objects/ai/ObjHintNode.h"
#include "objects/character/CharacterInternal.h"
#include "physics/PhysicsObject.h"
#include "platform/Crt.h"
#include "platform/Time.h"
#include "world/LoadedLevel.h"
#include "world/bsp/BspTree.h"

#include <cstring>

// ---------------------------------------------------------------------------------------------
// Class data.

cEntityReplicator cObjCivilian::s_replicator = {
    "cObjCivilian",
    static_cast<int32_t>(sizeof(cObjCivilian)),
    "obj_civilian",
    -1,
    nullptr,
    nullptr,
    2,
    0xFFFFFF,
    "Civilian AI",
    "model,placement radius,play when used or triggered,presence options,probability of "
    "presence,related entity name,target,target_name,courage level,use when die",
};

cEntityClassKeys cObjCivilian::s_classKeys(&cObjCivilian::s_replicator, &cObjBaseAI::s_classKeys,
                                           1.2f, 3.6f, 1.2f, -1.2f, -3.6f, -1.2f);

namespace
{
cKeyStringProperty s_civilianKeySounds(
    "play when used or triggered",
    "A list of sounds separated by ';' played randomly when the this entity is used or triggered",
    "");
// The choices are chained from the inside out: High is built first with nullptr as the end of the
// list, then Medium and Low are put in front of it. COURAGE_LOW is the default here and in the
// constructor, so keep the two in step.
cKeyChoiceProperty s_civilianKeyCourage(
    "courage level", "Courage level", COURAGE_LOW,
    NewItemListElement(COURAGE_LOW, "Low",
                       NewItemListElement(COURAGE_MEDIUM, "Medium",
                                          NewItemListElement(COURAGE_HIGH, "High", nullptr))));

// Adds the civilian's own two keys to the class key list. The returned count matters little;
// returning a value lets the call serve as the initialiser of a constant.
int RegisterCivilianKeys()
{
    cKeyList& keys = cObjCivilian::s_classKeys.m_keys;
    keys.Add(&s_civilianKeySounds);
    keys.Add(&s_civilianKeyCourage);
    return keys.Count();
}
// Initialising this constant is what runs the registration, before main. The key list and both
// properties are defined higher up in this file and are therefore already constructed; moving this
// line above them would add keys to an object that does not exist yet.
const int s_civilianKeyCount = RegisterCivilianKeys();

// The array size is left open so that SCHEDULE can work it out from the rows given.
#define TASKS(name) const Task name[] =
// The count comes from sizeof, which is right only while the macro is handed the array itself and
// not a pointer to it. For kCivPanicStream it gives 6.
#define SCHEDULE(code, tasks, mask, text)                                                          \
    {                                                                                              \
        code,                                                                                      \
        {                                                                                          \
            tasks, int32_t(sizeof tasks / sizeof tasks[0]), mask, text                             \
        }                                                                                          \
    }

// The task that no class starts or runs: "Ask Question" stays on it until interrupted.
constexpr int kTaskNeverEnds = 56;

// The float beside a task reaches StartTask as task->param, and what it means depends on the task.
TASKS(kCivCrouchAndWeep){{TASK_HOLSTER_WEAPON, 0.0f},
                         {TASK_WAIT, 0.0f},
                         {TASK_STOP, 0.0f},
                         {TASK_SET_SPOTED_TARGET, 0.0f},
                         {TASK_FACE_TARGET, 0.0f},
                         {TASK_PLAY_SOUND, 0.0f},
                         {TASK_WEEP, 0.0f},
                         {TASK_WAIT_ANIM, 0.0f},
                         {TASK_STOP, 0.0f}};
// The partner is used before the walk begins, so it can learn of the approach while this civilian
// is still on its way. TASK_CONVERSATE finishes as soon as it has picked a move, which leaves the
// waiting to TASK_WAIT_ANIM.
TASKS(kCivConversation){{TASK_SET_SPOTED_CIVILIAN_TARGET, 0.0f},
                        {TASK_USE_SPOTED_CIVILIAN, 0.0f},
                        {TASK_WALK_TO_TARGET, 0.0f},
                        {TASK_FACE_TARGET, 0.0f},
                        {TASK_CONVERSATE, 0.0f},
                        {TASK_WAIT_ANIM, 0.0f},
                        {TASK_STOP, 0.0f}};
TASKS(kCivActiveIdle){{TASK_STOP, 0.0f},
                      {TASK_SET_HINT_NODE_TARGET, 0.0f},
                      {TASK_WALK_TO_TARGET, 1.0f},
                      {TASK_ROTATE_HINT_NODE, 0.0f},
                      {TASK_WAIT_IN_HINT_NODE, 0.0f},
                      {TASK_SUGEST_HINT_NODE_SCHEDULE, 0.0f},
                      {TASK_PLAY_HINT_NODE_ANIM, 0.0f}};
// The place of the sighting is stored first, so m_vLastPos keeps where the target was at the start
// and not where it has gone by the end of the walk. TASK_SET_LAST_POS_TARGET comes after the walk,
// since the walk needs the found player as its target.
TASKS(kCivContactAgent){{TASK_STOP, 0.0f},
                        {TASK_STORE_SPOTED_POS, 0.0f},
                        {TASK_FIND_FRIENDLY_AGENT, 0.0f},
                        {TASK_WALK_TO_TARGET, 2.0f},
                        {TASK_FACE_TARGET, 0.3f},
                        {TASK_NOTHING, 0.0f},
                        {TASK_SET_LAST_POS_TARGET, 0.0f},
                        {TASK_PLAY_ANIM, 38.0f},
                        {TASK_PLAY_SOUND, 1.0f},
                        {TASK_WAIT, 0.3f},
                        {TASK_FACE_TARGET, 0.0f},
                        {TASK_WAIT_ANIM, 0.0f}};
TASKS(kCivCoverNearAgents){{TASK_STOP, 0.0f},         {TASK_FIND_FRIENDLY_AGENT, 0.0f},
                           {TASK_CHASE_TARGET, 2.0f}, {TASK_FACE_TARGET, 0.0f},
                           {TASK_PLAY_SOUND, 0.0f},   {TASK_PLAY_ANIM, 26.0f}};
TASKS(kCivAskHelp){{TASK_STOP, 0.0f},         {TASK_FIND_FRIENDLY_AGENT, 0.0f},
                   {TASK_CHASE_TARGET, 2.0f}, {TASK_PLAY_SOUND, 2.0f},
                   {TASK_FACE_TARGET, 0.0f},  {TASK_PLAY_ANIM, 39.0f},
                   {TASK_WAIT_ANIM, 0.0f}};
TASKS(kCivCoverAndFollow){{TASK_STOP, 0.0f},          {TASK_FIND_FRIENDLY_AGENT, 0.0f},
                          {TASK_CHASE_TARGET, 2.0f},  {TASK_PLAY_SOUND, 0.0f},
                          {TASK_FOLLOW_TARGET, 4.0f}, {TASK_FACE_TARGET, 0.0f},
                          {TASK_WAIT_ANIM, 0.0f}};
TASKS(kCivAskQuestion){{TASK_STOP, 0.0f},           {TASK_SET_SPOTED_TARGET, 0.0f},
                       {TASK_WALK_TO_TARGET, 1.0f}, {TASK_PLAY_SOUND, 5.0f},
                       {TASK_FACE_TARGET, 0.0f},    {TASK_PLAY_ANIM, 43.0f},
                       {kTaskNeverEnds, 0.0f}};
// The 5 given to TASK_FIND_FRIENDLY_AGENT is a search radius, so the player has to be close. The
// schedules that pass 0 search with kFriendlyDefaultRadius, which is 50.
TASKS(kCivPanicStream){{TASK_WAIT, 0.0f},        {TASK_FIND_FRIENDLY_AGENT, 5.0f},
                       {TASK_FACE_TARGET, 0.0f}, {TASK_PLAY_SOUND, 0.0f},
                       {TASK_WEEP, 0.0f},        {TASK_WAIT_ANIM, 0.0f}};
TASKS(kCivPanicFromSound){{TASK_STOP, 0.0f},
                          {TASK_FIND_COVER_FROM_SOUND, 0.0f},
                          {TASK_PLAY_SOUND, 0.0f},
                          {TASK_WALK_TO_TARGET, 2.0f},
                          {TASK_SET_WEAPON_SOUND_TARGET, 0.0f},
                          {TASK_FACE_TARGET, 0.0f},
                          {TASK_WEEP, 0.0f},
                          {TASK_WAIT_ANIM, 0.0f},
                          {TASK_WAIT, 2.0f},
                          {TASK_STOP, 0.0f}};
// The target is used twice. First it is the hint node picked by FindTargetInLineOfFire, which the
// civilian walks to; then it is switched to the spotted entity so that the civilian turns that way
// before weeping. Switching before the walk would send it to the entity instead of the node.
TASKS(kCivPanicFromSpoted){{TASK_STOP, 0.0f},
                           {TASK_FIND_LINE_OF_FIRE_TARGET, 0.0f},
                           {TASK_PLAY_SOUND, 0.0f},
                           {TASK_WALK_TO_TARGET, 2.0f},
                           {TASK_SET_SPOTED_TARGET, 0.0f},
                           {TASK_FACE_TARGET, 0.0f},
                           {TASK_WEEP, 0.0f},
                           {TASK_WAIT_ANIM, 0.0f},
                           {TASK_WAIT, 2.0f},
                           {TASK_STOP, 0.0f}};
TASKS(kCivPanicFromSound2){{TASK_STOP, 0.0f},
                           {TASK_COVER_FROM_SPOTED_ENEMY, 0.0f},
                           {TASK_PLAY_SOUND, 0.0f},
                           {TASK_WALK_TO_TARGET, 2.0f},
                           {TASK_SET_ENEMY_TARGET, 0.0f},
                           {TASK_FACE_TARGET, 0.0f},
                           {TASK_WEEP, 0.0f},
                           {TASK_WAIT_ANIM, 0.0f},
                           {TASK_WAIT, 2.0f},
                           {TASK_STOP, 0.0f}};
// Unlike the other three run-in-panic lists, this one plays its sound after the run and the turn,
// not before the walk.
TASKS(kCivPanicFromEnemy){{TASK_STOP, 0.0f},           {TASK_FIND_COVER_FROM_ENEMY, 0.0f},
                          {TASK_WALK_TO_TARGET, 2.0f}, {TASK_SET_ENEMY_TARGET, 0.0f},
                          {TASK_FACE_TARGET, 0.0f},    {TASK_PLAY_SOUND, 0.0f},
                          {TASK_WEEP, 0.0f},           {TASK_WAIT_ANIM, 0.0f},
                          {TASK_WAIT, 2.0f},           {TASK_STOP, 0.0f}};

// Ties a schedule code to its schedule. GetScheduleById hands out pointers to m_schedule, so the
// table has to live as long as the program does.
struct tCivilianSchedule
{
    int m_code;
    Schedule m_schedule;
};
// GetScheduleById searches this table before it asks the base class, so a code listed here hides a
// base schedule with the same code. The codes must stay unique, since the first match wins. The
// mask is the set of conditions that interrupt the schedule; OnScheduleChange adds three more to
// it.
const tCivilianSchedule kCivilianSchedules[] = {
    SCHEDULE(7, kCivCrouchAndWeep, 0x240u, "Civilian Crouch And Weep"),
    SCHEDULE(31, kCivConversation, 0xce42u, "Conversation"),
    SCHEDULE(32, kCivActiveIdle, 0x42cau, "Civilian Active Idle"),
    SCHEDULE(33, kCivContactAgent, 0x2c0u, "Contact Nearest Agent"),
    SCHEDULE(34, kCivCoverNearAgents, 0x2c0u, "Take Cover Near Agents"),
    SCHEDULE(35, kCivAskHelp, 0x2c0u, "Ask help from agents"),
    SCHEDULE(36, kCivCoverAndFollow, 0x2c0u, "Take cover near agents and follow"),
    SCHEDULE(37, kCivAskQuestion, 0xeec8u, "Ask Question"),
    SCHEDULE(38, kCivPanicStream, 0x2c0u, "Panic Stream"),
    SCHEDULE(41, kCivPanicFromSound, 0x280u, "Run In Panic From Sound"),
    SCHEDULE(42, kCivPanicFromSpoted, 0x280u, "Run In Panic From Spoted Enemy"),
    SCHEDULE(43, kCivPanicFromSound2, 0x280u, "Run In Panic From Sound"),
    SCHEDULE(44, kCivPanicFromEnemy, 0x280u, "Run In Panic From Enemy"),
};
#undef TASKS
#undef SCHEDULE

// What the shooter's view is searched with.
constexpr int kLineOfFireCapacity = 32;
constexpr float kLineOfFireRange = 20.0f;
constexpr int kFriendlyCapacity = 32;
// Used when a task passes a radius of 0.
constexpr float kFriendlyDefaultRadius = 50.0f;
// The conversation moves.
constexpr int kFirstConversationMove = 38;
// rand() % 7 gives 0 to 6, so the moves run from 38 to 44. Keep this at 2 or more: with a single
// move, Conversate would loop for ever once the partner is playing it.
constexpr int kConversationMoves = 7;
} // namespace

cObjEntity* CreatecObjCivilian()
{
    GUARD("CreatecObjCivilian");
    return SNEW cObjCivilian;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Life.

cObjCivilian::cObjCivilian() : m_nCourage(COURAGE_LOW), m_nLastUseTime(0)
{
    m_nMonsterClass = 2;
    m_fStress = 0.0f;
}

// Repeats the clearing done in Release, which covers a civilian destroyed without it. After a
// normal Release the three calls therefore run a second time and must cope with references that
// are already cleared.
cObjCivilian::~cObjCivilian()
{
    GUARD("cObjCivilian::~cObjCivilian");
    ClearSpotedCivilian();
    ClearSpotedAgent();
    ClearStressedCivlian();
    UNGUARD;
}

// The civilian's own references are dropped before the base class releases the rest of the object.
int cObjCivilian::Release()
{
    GUARD("cObjCivilian::Release");
    ClearSpotedCivilian();
    ClearSpotedAgent();
    ClearStressedCivlian();
    return cObjBaseAI::Release();
    UNGUARD;
}

cEntityReplicator* cObjCivilian::GetReplicator()
{
    return &s_replicator;
}

void cObjCivilian::DumpKeys(FILE* file)
{
    GUARD("cObjCivilian::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

// Returns 1 for a key that is taken here and otherwise gives the base class's answer. Key names
// are compared without regard to case.
int cObjCivilian::ParseKey(const char* key, const char* value)
{
    GUARD("cObjCivilian::ParseKey");
    if (TextEqualNoCase(key, s_civilianKeySounds.m_name))
        return 1; // declared for the editor; the civilian plays no such sounds
    if (TextEqualNoCase(key, s_civilianKeyCourage.m_name))
    {
        m_nCourage = s_civilianKeyCourage.Read(value);
        // Kept as given: a civilian of no known courage idles and never relaxes.
        if (m_nCourage < COURAGE_LOW || m_nCourage > COURAGE_HIGH)
            LogPrintf(LOG_DATA, "civilian '%s': courage level '%s' is none of its choices\n",
                      m_name ? m_name : "", value ? value : "");
        return 1;
    }
    return cObjBaseAI::ParseKey(key, value);
    UNGUARD;
}

// The base Spawn runs first, so the monster class and fail schedule set after it are the values
// that stand.
void cObjCivilian::Spawn()
{
    GUARD("cObjCivilian::Spawn");
    cObjBaseAI::Spawn();
    m_nMonsterClass = 2;
    // Code 18 is not in kCivilianSchedules, so looking it up falls through to the base class.
    // Choose replaces it when a schedule is picked with its own fallback.
    m_nFailSchedule = 18;
    UNGUARD;
}

void cObjCivilian::Draw()
{
    cObjBaseAI::Draw();
}

void cObjCivilian::OnHit(cObjEntity* other, const cVector3& point, const cVector3& direction)
{
    cObjBaseAI::OnHit(other, point, direction);
}

void cObjCivilian::RunTask(Task* task)
{
    cObjBaseAI::RunTask(task);
}

// ---------------------------------------------------------------------------------------------
// Use and damage.

void cObjCivilian::Use(int mode, cObjEntity* activator)
{
    GUARD("cObjCivilian::Use");
    (void)mode;
    // A use that AcceptUse turns down leaves the conditions and the user entity untouched.
    if (!AcceptUse(activator, m_nLastUseTime, kUseInterval))
        return;
    m_nConditions |= COND_USED;
    // Accepted uses alternate. With no user entity the activator becomes it; with one already set,
    // the next use clears it, whoever the activator is. That second use also raises COND_HURT, so
    // this condition does not prove that health was lost.
    if (m_pUserEntity)
    {
        ClearUserEntity();
        m_nConditions |= COND_HURT;
    }
    else
        SetUserEntity(activator);
    UNGUARD;
}

void cObjCivilian::Hurt(float amount, cObjEntity* inflictor, cObjEntity* attacker,
                        const cVector3& point, const cVector3& direction, int damageType)
{
    GUARD("cObjCivilian::Hurt");
    // Read before the base class applies the damage, because only the step from alive to dead may
    // count. With health 10, a hit that takes 15 leaves -5 and counts once; a later hit on the
    // body finds alive false and adds nothing.
    const bool alive = !m_bDead && m_health > 0.0f;
    cObjBaseAI::Hurt(amount, inflictor, attacker, point, direction, damageType);
    // Counted on the damage actually taken, so a hit that armour or god mode absorbs is no kill;
    // derived classes (the protectee) count nothing here.
    if (alive && m_health <= 0.0f && attacker && attacker->IsEntityKindOf("obj_character") &&
        std::strcmp(GetReplicator()->m_scriptName, "obj_civilian") == 0)
        ++static_cast<cObjCharacter*>(attacker)->m_nCiviliansKilled;
    UNGUARD;
}

void cObjCivilian::OrderGetDown()
{
    // OnScheduleChange makes COND_GET_DOWN an interrupt of schedule 14 too, so raising it while
    // that schedule runs would break the very schedule the order asks for.
    if (m_nScheduleCode != 14)
        m_nConditions |= COND_GET_DOWN;
}

// ---------------------------------------------------------------------------------------------
// Sight.

void cObjCivilian::Look(float range)
{
    GUARD("cObjCivilian::Look");
    // The base class looks first; the loop below then sorts the entities in m_seenEntities into
    // the references that the civilian's tasks use.
    cObjBaseAI::Look(range);
    cVector3 gun;
    GetGunPos(gun);
    for (int i = 0; i < m_nSeenEntities; ++i)
    {
        cObjEntity* e = m_seenEntities[i];
        if (!e || e == this)
            continue;
        if (e->IsEntityKindOf("obj_civilian"))
        {
            cVector3 there;
            e->GetGunPos(there);
            // The distance is taken between the two gun positions, and a civilian more than 1 unit
            // away is ignored even when it is in plain sight. The one kept here is the partner for
            // the conversation tasks.
            if (VectorSubtract(there, gun).Length() <= 1.0f)
            {
                SetSpotedCivilian(e);
                const cObjBaseAI* ai = dynamic_cast<const cObjBaseAI*>(e);
                // A close civilian is also remembered as stressed once its stress reaches 3. The
                // cast gives null for an entity that is not an AI, and such an entity has no
                // stress to read.
                if (ai && ai->m_fStress >= 3.0f)
                    SetStressedCivilian(e);
            }
        }
        else if (e->IsEntityKindOf("obj_agent") || e->IsEntityKindOf("obj_player"))
            SetSpotedAgent(e);
    }
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Schedules and tasks.

const Schedule* cObjCivilian::GetScheduleById(int code)
{
    GUARD("cObjCivilian::GetScheduleById");
    for (const tCivilianSchedule& s : kCivilianSchedules)
        if (s.m_code == code)
        {
            // The lookup also records the code as the current schedule, which OrderGetDown tests.
            // Do not call this function just to inspect a schedule.
            m_nScheduleCode = code;
            return &s.m_schedule;
        }
    return cObjBaseAI::GetScheduleById(code);
    UNGUARD;
}

// Sets the fallback together with the schedule it belongs to, so a fail code left from an earlier
// choice is not carried over.
const Schedule* cObjCivilian::Choose(int failCode, int code)
{
    m_nFailSchedule = failCode;
    return GetScheduleById(code);
}

void cObjCivilian::OnScheduleChange(int code, uint32_t interruptMask)
{
    GUARD("cObjCivilian::OnScheduleChange");
    // A get-down order and anyone firing in sight break whatever the civilian does.
    interruptMask |= COND_GET_DOWN | COND_ENEMY_FIRING | COND_FRIEND_FIRING;
    // The widened mask is stored and also passed to the base class, so both work with the same set
    // of interrupts.
    m_interruptMask = interruptMask;
    cObjBaseAI::OnScheduleChange(code, interruptMask);
    UNGUARD;
}

void cObjCivilian::StartTask(Task* task)
{
    GUARD("cObjCivilian::StartTask");
    // The base class sees the task first, including those handled below. The switch adds the
    // civilian's own work, and a task it does not list is left entirely to the base class.
    cObjBaseAI::StartTask(task);
    if (!task)
        return;
    switch (task->id)
    {
    case TASK_SET_SPOTED_CIVILIAN_TARGET:
        // Without a spotted civilian the task still completes and the old target stays.
        // TASK_SET_SPOTED_AGENT_TARGET differs: it fails when it has no agent.
        if (m_pSpotedCivilian.Get())
            SetTarget(m_pSpotedCivilian.Get());
        CompleteTask(task);
        break;
    case TASK_USE_SPOTED_CIVILIAN:
        // When the partner is a civilian and accepts the use, it gets COND_USED, and this civilian
        // becomes its user entity if it had none. The mode of 1 has no effect in
        // cObjCivilian::Use.
        if (cObjEntity* partner = m_pSpotedCivilian.Get())
            partner->Use(1, this);
        CompleteTask(task);
        break;
    case TASK_CONVERSATE:
        Conversate();
        CompleteTask(task);
        break;
    case TASK_FIND_LINE_OF_FIRE_TARGET:
        if (m_pFiringEntity && FindTargetInLineOfFire(m_pFiringEntity))
            CompleteTask(task);
        else
            FailTask(task);
        break;
    case TASK_FIND_FRIENDLY_AGENT:
        // The task's parameter is the search radius, with 0 standing for the default.
        if (FindFriendlyAgent(task->param))
            CompleteTask(task);
        else
            FailTask(task);
        break;
    case TASK_STORE_SPOTED_POS:
        // With nothing spotted, the place of the last weapon sound is stored instead, so
        // m_vLastPos is set either way.
        if (m_pSpotedTarget)
            m_pSpotedTarget->GetGunPos(m_vLastPos);
        else
            m_vLastPos = m_vWeaponSoundPos;
        CompleteTask(task);
        break;
    case TASK_NOTHING:
        CompleteTask(task);
        break;
    case TASK_SET_SPOTED_AGENT_TARGET:
        if (!m_pSpotedAgent.Get())
        {
            FailTask(task);
            break;
        }
        SetTarget(m_pSpotedAgent.Get());
        CompleteTask(task);
        break;
    default:
        break;
    }
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Conversation and searches.

void cObjCivilian::Conversate()
{
    GUARD("cObjCivilian::Conversate");
    // The civilian is halted before the partner is checked, so it stands still even when no
    // conversation move follows.
    if (m_physModel)
        USER_STOP(m_physModel);
    m_nWalkFlags = 0;
    cObjEntity* partner = m_pSpotedCivilian.Get();
    if (m_bWeep || !partner || partner->m_bDead)
        return;
    const cObjCharacter* other = dynamic_cast<const cObjCharacter*>(partner);
    // A partner that is not a character gives -1, which equals none of the moves 38 to 44, so the
    // first draw is kept.
    const int partnerMove = other ? other->m_moveState : -1;
    int move = kFirstConversationMove + rand() % kConversationMoves;
    // Draws again until the two civilians play different moves. If the partner is on 40, a draw of
    // 2 gives 40 and is thrown away, while a draw of 5 gives 43 and is kept.
    while (move == partnerMove)
        move = kFirstConversationMove + rand() % kConversationMoves;
    SetMove(move);
    UNGUARD;
}

// Looks for a hint node to flee to. It gathers what is in sight from the shooter's position, keeps
// the unoccupied nodes that RaySeparated accepts for the shooter's position and angle, and targets
// the one farthest from the civilian. It returns 1 with the target set, or 0 with the target
// unchanged.
int cObjCivilian::FindTargetInLineOfFire(cObjEntity* shooter)
{
    GUARD("cObjCivilian::FindTargetInLineOfFire");
    if (!shooter)
        return 0;
    cVector3 civilianGun;
    GetGunPos(civilianGun);
    cVector3 shooterGun;
    shooter->GetGunPos(shooterGun);

    // The sight query looks from the civilian's place: it stands at the shooter's gun for the
    // call, and is put back on every way out.
    cObjEntity* seen[kLineOfFireCapacity];
    int count = 0;
    {
        struct tPutBack
        {
            cObjEntity* m_entity;
            cVector3 m_pos;
            ~tPutBack() { m_entity->m_pos = m_pos; }
        } putBack{this, m_pos};
        // putBack has to be built before this line, since it copies the civilian's true position.
        // Its destructor restores that position at the end of the block, before the nodes are
        // judged.
        m_pos = shooterGun;
        count = GetEntitiesInSight(seen, kLineOfFireCapacity, kLineOfFireRange, g_world);
    }

    cObjEntity* best = nullptr;
    float bestDistance = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        cObjEntity* e = seen[i];
        if (!e || !e->IsEntityKindOf("info_hintnode"))
            continue;
        if (static_cast<cObjHintNode*>(e)->IsOccupied())
            continue;
        if (!RaySeparated(shooterGun, shooter->m_angle, e->m_pos, civilianGun))
            continue;
        const float d = VectorSubtract(e->m_pos, civilianGun).Length();
        // The farthest node wins, and on a tie the earlier one stays: distances of 4, 9 and 6
        // select the node at 9. Testing best first lets the first candidate in even at distance 0.
        if (!best || d > bestDistance)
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

// Targets the first obj_player in the order the sphere query returns, with no comparison of
// distances. An obj_agent is not matched here, although Look records both kinds as a spotted
// agent. When no player is found it returns 0 and keeps the old target, and StartTask then fails
// the task.
int cObjCivilian::FindFriendlyAgent(float radius)
{
    GUARD("cObjCivilian::FindFriendlyAgent");
    if (radius == 0.0f)
        radius = kFriendlyDefaultRadius;
    cObjEntity* found[kFriendlyCapacity];
    const int count = GetEntitiesInSphere(found, kFriendlyCapacity, radius, g_world);
    for (int i = 0; i < count; ++i)
        if (found[i]->IsEntityKindOf("obj_player"))
        {
            SetTarget(found[i]);
            return 1;
        }
    return 0;
    UNGUARD;
}
