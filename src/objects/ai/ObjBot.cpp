// The bot's class, life and frame: descriptor, construction, spawn, the update and the AI frame,
// damage with the kill messages, the respawn hand-shake, the skin, the skill and the target slots.
#include "objects/ai/ObjBot.h"

#include "entity/ObjManager.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/FileManager.h"
#include "fx/GameSettings.h"
#include "model/Bone.h"
#include "model/MeshModel.h"
#include "model/ModelData.h"
#include "objects/EntityServer.h"
#include "objects/ObjectVars.h"
#include "objects/character/CharacterInternal.h"
#include "objects/character/Player.h"
#include "objects/level/GameRules.h"
#include "physics/PhysObj.h"
#include "physics/PhysicsObject.h"
#include "platform/Crt.h"
#include "render/Render.h"

#include <cmath>
#include <cstdio>

// The key list is split over two literals that the compiler joins, so the space that ends the
// first half is part of the key "related entity name". Without it the name would read "related
// entityname".
cEntityReplicator cObjBot::s_replicator = {
    "cObjBot",
    static_cast<int32_t>(sizeof(cObjBot)),
    "obj_Bot",
    -1,
    nullptr,
    nullptr,
    2,
    0xFF0000,
    "Bot AI",
    "model,health,placement radius,presence options,probability of presence,related entity "
    "name,target,target_name,weapon to arm,ammo,use when die,flashlight,properties",
};

// Keys the bot does not declare itself come from the cObjBaseAI table linked here. The six numbers
// are one triple and its exact negative, so a change to one side needs the same change on the
// other.
cEntityClassKeys cObjBot::s_classKeys(&cObjBot::s_replicator, &cObjBaseAI::s_classKeys, 1.2f,
                                      3.6f, 1.2f, -1.2f, -3.6f, -1.2f);

// One value for all bots, not one per bot. It starts in the middle of the 0 to 1 range that
// SetSkillLevel enforces.
float cObjBot::s_fSkill = 0.5f;

cObjEntity* CreatecObjBot()
{
    GUARD("CreatecObjBot");
    return SNEW cObjBot;
    UNGUARD;
}

namespace
{
// A uniform draw in [0, 1] of the game's generator.
float BotUnitRandom()
{
    // The divisor has to match the generator's highest value: 32767 gives exactly 1.0. With a
    // generator that goes higher, results would pass 1 and stretch the timers seeded from them.
    return float(rand()) / 32767.0f;
}
} // namespace

cObjBot::cObjBot()
{
    GUARD("cObjBot::cObjBot");
    m_nMonsterClass = 6;
    m_health = 100.0f;
    // The bot's plain moves drive its body, unlike the other AIs' point lists only.
    m_bPathDriven = 0;
    m_bTouchPick = 1;
    m_nPainLoopsMin = 1;
    m_nPainLoopsMax = 2;
    ClearCurrentDestination();
    m_fDestinationRadius = 1.0f;
    InitStuckDetector();
    for (auto& group : m_stepSounds)
        for (int32_t& index : group)
            index = -1;
    // As with the sound indices above, -1 means none yet, because 0 is a valid variant.
    m_lastStepVariant = -1;
    // An empty name stands for no skin chosen, which GetSkinName tests for.
    m_szSkin[0] = 0;
    // Bots spawned together do not all look and listen in the same frame.
    m_fHearingTimer = 0.2f * BotUnitRandom();
    m_fSightTimer = 0.3f * BotUnitRandom();
    m_fSenseDelay = 0.05f * BotUnitRandom();
    InitAditionalMoves();
    InitObjectives();
    UNGUARD;
}

// ClearEntities also runs from Release, so it may run twice on one bot. Anything added to it must
// tolerate slots and lists that are already empty.
cObjBot::~cObjBot()
{
    GUARD("cObjBot::~cObjBot");
    ClearEntities();
    EraseObjectives();
    UNGUARD;
}

cEntityReplicator* cObjBot::GetReplicator()
{
    return &s_replicator;
}

void cObjBot::DumpKeys(FILE* file)
{
    GUARD("cObjBot::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

int cObjBot::ParseKey(const char* key, const char* value)
{
    GUARD("cObjBot::ParseKey");
    return cObjBaseAI::ParseKey(key, value);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Life.

void cObjBot::Spawn()
{
    GUARD("cObjBot::Spawn");
    cObjBaseAI::Spawn();
    // A fresh bot waits up to a second longer before its first look and listen.
    const float r = BotUnitRandom();
    // These replace the values drawn in the constructor. RunAI adds the frame time to both timers,
    // so a draw of 0.4 starts them at -0.4 and they need 0.4 s just to reach zero. One draw serves
    // both, which keeps the first look and the first listen together.
    m_fSightTimer = -r;
    m_fHearingTimer = -r;
    if (m_physModel)
    {
        // Ties the physics model back to this bot, so that a contact reaches OnCollision with the
        // bot as its first argument. A bot without a physics model gets no contacts this way.
        m_physModel->m_entity = this;
        m_physModel->m_callbackData = this;
        m_physModel->m_colisionCallback = OnCollision;
        m_physModel->m_callbackFlags = 1;
    }
    UNGUARD;
}

void cObjBot::Precache()
{
    GUARD("cObjBot::Precache");
    cObjBaseAI::Precache();
    // Without a server the sound table keeps the -1 entries from the constructor.
    cEntityServer* server = EntityServerOf(this);
    if (!server)
        return;
    // The position in this table is the group number used in m_stepSounds and in the test for
    // group 6 below, so entries can't be reordered freely. There must be kStepGroups names, since
    // a missing one would be a null pointer given to the %s below.
    static const char* const kGroups[kStepGroups] = {"Def", "Cn", "Met", "Grs",
                                                     "Wd",  "Grv", "Fl", "Wt"};
    for (int group = 0; group < kStepGroups; ++group)
        for (int variant = 0; variant < kStepVariants; ++variant)
        {
            char file[32];
            // File names count variants from 1 while the table counts from 0: group 3, variant 0
            // loads "S\Grs1.wav".
            snprintf(file, sizeof file, "S\\%s%d.wav", kGroups[group], variant + 1);
            const uint16_t index = server->svLoadSound(file, 200, group == 6 ? 2.4f : 2.0f, 1);
            // The server's 16-bit failure value 0xFFFF becomes -1. Stored unchanged in the 32-bit
            // table it would be 65535 and pass for a real index.
            m_stepSounds[group][variant] = index == 0xFFFF ? -1 : index;
        }
    UNGUARD;
}

int cObjBot::Release()
{
    GUARD("cObjBot::Release");
    // References to other entities are dropped before the base class handles the release, while
    // the bot is still whole.
    ClearEntities();
    return cObjBaseAI::Release();
    UNGUARD;
}

// Returns the bot to knowing nobody: targets, collider, seen list, objectives and hint node lists.
// ClearKillTarget only calls ResetTarget again, so the second reset finds nothing left to do.
void cObjBot::ClearEntities()
{
    GUARD("cObjBot::ClearEntities");
    ResetTarget();
    ClearKillTarget();
    ClearSpotedTarget();
    ClearPotentialTarget();
    ClearAmmoTarget();
    ClearWeaponTarget();
    ClearAmmoSideArmTarget();
    ClearWeaponSideArmTarget();
    ClearGrenadeTarget();
    ClearProjectileTarget();
    ClearCurrentDestination();
    ClearCollider();
    ClearSeenEntities();
    ClearObjectives();
    EraseHintNodesList();
    EraseUnvisitedHintNodesList();
    UNGUARD;
}

void cObjBot::ClearSeenEntities()
{
    // The seen list holds counted references: each goes back as its entry is nulled.
    for (int i = 0; i < m_nSeenEntities && i < kMaxSeen; ++i)
        if (cObjEntity* seen = m_seenEntities[i])
        {
            // The entry is emptied before the release, so nothing set off by the release can find
            // the entity through this list.
            m_seenEntities[i] = nullptr;
            seen->InternalRelease();
        }
    m_nSeenEntities = 0;
}

// Physics callback registered in Spawn. It notes what the bot touched and then lets the character
// react. The note is short-lived: RunAI clears the collider at the end of each AI frame, after the
// schedule has had its chance to read it.
void cObjBot::OnCollision(void* self, void* other)
{
    GUARD("cObjBot::OnCollision");
    if (!self || !other)
        return;
    static_cast<cObjBot*>(static_cast<cObjEntity*>(self))
        ->SetCollider(static_cast<cObjEntity*>(other));
    cObjCharacter::OnCollision(self, other);
    UNGUARD;
}

void cObjBot::OnHit(cObjEntity* other, const cVector3& point, const cVector3& direction)
{
    cObjBaseAI::OnHit(other, point, direction);
}

void cObjBot::CompleteTask(Task* task)
{
    cObjBaseAI::CompleteTask(task);
}

int cObjBot::StartTargetFollow(float mode)
{
    return cObjBaseAI::StartTargetFollow(mode);
}

int cObjBot::Crouch(int crouch)
{
    GUARD("cObjBot::Crouch");
    // The stance itself is compared, not the request or the result, so asking for the stance the
    // bot already has leaves the think clock running.
    const int before = m_bCrouch;
    const int result = cObjBaseAI::Crouch(crouch);
    // A change of stance restarts the AI's think clock.
    if (m_bCrouch != before)
        m_fThinkTime = 0.0f;
    return result;
    UNGUARD;
}

int cObjBot::ShouldCrouch()
{
    return cObjBaseAI::ShouldCrouch();
}

int cObjBot::ShouldWalk()
{
    return cObjBaseAI::ShouldWalk();
}

int cObjBot::IsDeathEnded()
{
    GUARD("cObjBot::IsDeathEnded");
    // Unlike the character, the bot stays linked with the physics: its respawn task unlinks it.
    // A body that has not come to rest within a few seconds (one draped over a crate's edge or
    // lying on another, rocked by whoever walks over it) ends the wait anyway: the player behind
    // the bot would otherwise sit out most of a round.
    if (m_fDeadTime >= kDeathRestLimit)
    {
        // The property is set along with the return value, so code that reads only the flags also
        // sees that the death is over.
        m_properties |= kPropDeathEnded;
        return 1;
    }
    // With ragdolls only the physics body matters: the wait lasts while a body of a kind 9 model
    // is active. Otherwise the death animation must reach status 1.0 first, and then the body must
    // come to rest. A bot with no model and no physics model passes every test and ends at once.
    if (g_gameSettings.ragdollDeaths)
    {
        if (m_physModel && m_physModel->m_kind == 9 && m_physModel->m_body &&
            m_physModel->m_body->m_active)
            return 0;
    }
    else
    {
        cBone* root = m_model ? m_model->GetModel() : nullptr;
        if (root && root->GetAnimationStatus() < 1.0f)
            return 0;
        if (m_physModel && m_physModel->m_body && m_physModel->m_body->m_active)
            return 0;
    }
    m_properties |= kPropDeathEnded;
    return 1;
    UNGUARD;
}

void cObjBot::Draw()
{
    GUARD("cObjBot::Draw");
    cObjBaseAI::Draw();
    // Marks the current destination with a green sphere of radius 3.
    if (m_pDestination && render)
        render->DrawSphere(tRenderSphere{m_pDestination->m_pos, 3.0f}, 0xFF00FF00u);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The frame.

void cObjBot::Update(float frameTime)
{
    GUARD("cObjBot::Update");
    // Done once, on the bot's first update. The unvisited list has its own flag below, so clearing
    // that flag rebuilds it without redoing the other lists.
    if (!m_bNodeListsBuilt)
    {
        BuildHintNodesList();
        BuildHideNodesList();
        InitZones();
        m_bNodeListsBuilt = 1;
    }
    if (!m_bUnvisitedBuilt)
    {
        m_bUnvisitedBuilt = 1;
        BuildUnvisitedHintnodesList();
    }
    // The presence options are judged once, on the first update after a spawn.
    if (m_bJustSpawned)
    {
        m_bJustSpawned = 0;
        cObjManager* manager = GetObjMgr();
        cObjEntity* related = nullptr;
        if (manager && m_szRelatedEntity && *m_szRelatedEntity)
            related =
                manager->GetEntity(manager->GetEntityByTargetName(m_szRelatedEntity, nullptr));
        // An entity already marked for removal counts as absent, although the manager can still
        // find it.
        const bool present = related && !(related->m_flags & kEntityFlagRemove);
        // Option 2 keeps the bot only if the related entity is present, option 3 only if it is
        // absent. With no related name set, present is false, so option 2 removes the bot and
        // option 3 keeps it.
        if ((m_nPresenceOptions == 2 && !present) || (m_nPresenceOptions == 3 && present))
        {
            m_flags |= kEntityFlagRemove;
            return;
        }
    }
    // Disabling the AI skips steps, dodging and thinking, but the character update at the end
    // still runs, and so does the clock of a dead bot.
    if (!g_aiDisable && !m_bDisabled)
    {
        m_fStepTimer += frameTime;
        // RunAI takes its time step from this member, not from an argument. It is zeroed after the
        // call, so code running outside the AI frame sees no elapsed time.
        m_fFrameTime = frameTime;
        if (m_physModel && !m_physModel->m_movementDone)
            PlayStepSound(m_nWalkMode == WALK_MODE_RUN ? 1 : 0, 0, cVector3(0.0f, 0.0f, 0.0f),
                          0);
        // A dodge ends when its move is done, when the bot is making way or when the body bumped
        // into something. This comes before RunAI, so the schedule already sees the dodge as
        // finished.
        if (m_bDodging && !m_bDestinationActive && m_physModel)
        {
            cPhysObj* body = m_physModel->m_body;
            if (m_physModel->m_movementDone || IsMakingWay() || (body && body->m_bumped))
            {
                m_bDodging = 0;
                // The bump is used up here. Left set, it would end the next dodge on its first
                // frame.
                if (body)
                    body->m_bumped = 0;
                Stop(1);
            }
        }
        RunAI();
        m_fFrameTime = 0.0f;
    }
    // A NaN added to the clock would stay there and make the time limit test in IsDeathEnded false
    // forever, so such frames are not counted.
    if (m_bDead && std::isfinite(frameTime) && frameTime > 0.0f)
        m_fDeadTime += frameTime;
    cObjCharacter::Update(frameTime);
    UNGUARD;
}

void cObjBot::RunAI()
{
    GUARD("cObjBot::RunAI");
    // Bodies and links moved since the last AI frame.
    ForgetSeen();
    // Set for the length of the AI frame and cleared near its end, so an early return added
    // between the two would leave the bot marked as thinking.
    m_bThinking = 1;
    m_bLookNow = 0;
    m_bListenNow = 0;
    const float dt = m_fFrameTime;
    m_fLookTimer += dt;
    // Counts down where the other timers count up, and isn't stopped at zero, so a bot that is not
    // blinded holds a negative value.
    m_fBlindTime -= dt;
    // This clock is in milliseconds while its neighbours are in seconds: a frame of 0.016 s adds
    // 16.
    m_fThinkTime += 1000.0f * dt;
    m_fListenTaskTime += dt;
    m_fHearingTimer += dt;
    m_fSightTimer += dt;
    UpdateStuckDetector();
    GoToDestination(1);
    // The order matters from here on. Critical events are tested before the schedule is prepared
    // and run, and the events, collider and objectives are cleared only afterwards, so that tasks
    // can still read them.
    TestCriticalEvents();
    Preschedule();
    RunSchedule();
    UpdateTargetOrientation();
    // Has to come before the closing ForgetSeen, because it relies on the sight answers kept
    // during this frame.
    WatchStillness(dt);
    ClearEvents();
    ClearCollider();
    StopMakingWay();
    ClearObjectives();
    m_bThinking = 0;
    ForgetSeen();
    UNGUARD;
}

void cObjBot::WatchStillness(float dt)
{
    GUARD("cObjBot::WatchStillness");
    // A target in sight is a fight, where standing is the bot's choice; asked while the frame's
    // sight answers are kept, so the tasks that asked already paid for the line test.
    cObjEntity* target = m_aiTarget;
    // SeesEntity stands last so that it is asked only for a live, valid target.
    const bool fighting = target && target->m_id >= 0 && !target->m_bDead && SeesEntity(target);
    // Only ground distance counts, so a bot moving straight up or down still stands still.
    const float dx = m_pos.x - m_vStillAnchor.x, dz = m_pos.z - m_vStillAnchor.z;
    if (m_bDead || fighting || dx * dx + dz * dz > kStillRadius * kStillRadius ||
        !std::isfinite(dt))
    {
        // EndStillness prints the anchor, so the anchor may move only after this call. The other
        // way round, the log would name the new place instead of the one where the bot stood.
        EndStillness();
        m_vStillAnchor = m_pos;
        return;
    }
    m_fStillTime += dt;
    // Reported once per stand. The flag also tells EndStillness that a closing message is due, so
    // short stops leave no trace in the log.
    if (!m_bStillReported && m_fStillTime > kStillReport)
    {
        m_bStillReported = 1;
        cEntityServer* server = EntityServerOf(this);
        const char* name = server ? server->GetPlayerName(this) : nullptr;
        // What it was after, for the operator who looks into why.
        char after[160] = "";
        if (target && target->m_id >= 0)
        {
            const char* targetName = server ? server->GetPlayerName(target) : nullptr;
            const cVector3 d = VectorSubtract(target->m_pos, m_pos);
            snprintf(after, sizeof after, ", after '%s' %.1f away at (%.2f, %.2f, %.2f)%s",
                     targetName ? targetName : "?", double(d.Length()), double(target->m_pos.x),
                     double(target->m_pos.y), double(target->m_pos.z),
                     m_bDestinationActive ? ", walking to it" : "");
        }
        LogPrintf(LOG_BOT, "bot '%s' has stood still %.0f s at (%.2f, %.2f, %.2f) in \"%s\"%s\n",
                  name ? name : "", double(m_fStillTime), double(m_pos.x), double(m_pos.y),
                  double(m_pos.z), m_pSchedule && m_pSchedule->name ? m_pSchedule->name : "",
                  after);
    }
    UNGUARD;
}

void cObjBot::EndStillness()
{
    GUARD("cObjBot::EndStillness");
    if (m_bStillReported)
    {
        cEntityServer* server = EntityServerOf(this);
        const char* name = server ? server->GetPlayerName(this) : nullptr;
        LogPrintf(LOG_BOT, "bot '%s' stood still %.1f s at (%.2f, %.2f)\n", name ? name : "",
                  double(m_fStillTime), double(m_vStillAnchor.x), double(m_vStillAnchor.z));
    }
    m_bStillReported = 0;
    m_fStillTime = 0.0f;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Damage and death.

void cObjBot::Hurt(float amount, cObjEntity* inflictor, cObjEntity* attacker,
                   const cVector3& point, const cVector3& direction, int damageType)
{
    GUARD("cObjBot::Hurt");
    // Kept to recognise the hit that kills: health above zero before and not above zero after.
    // Later hits on the body start at or below zero, so one death is counted and announced once.
    const float before = m_health;
    if (!g_aiGodMode)
        cObjCharacter::Hurt(amount, inflictor, attacker, point, direction, damageType);
    // Runs even when god mode has blocked the damage, so the bot still notices who attacked it.
    if (attacker && IsDesirableTarget(attacker) == 1)
        SetDamageInflictor(attacker);
    cEntityServer* server = EntityServerOf(this);
    if (before > 0.0f && !(m_health > 0.0f) && server)
    {
        const int client = server->GetPlayerId(this);
        // Deaths are stored only for a bot that the server has as a client. For others the count
        // stays 0 and the respawn limit is not checked.
        const bool counted = server->HasClient(client) != 0;
        const int deaths = counted ? server->GetClientDeaths(client) + 1 : 0;
        if (counted)
            server->SetClientDeaths(client, deaths);
        if (server->GetGameKind() != 1)
        {
            // A bot no client owns (a level's) has no player name: it is shown empty.
            const char* victim = server->GetPlayerName(this);
            if (!victim)
                victim = "";
            // The killer stays null for a suicide, for damage without an attacker and for an
            // attacker without a player name. The last two fall through to the plain "died"
            // message.
            const char* killer =
                attacker && attacker != this ? server->GetPlayerName(attacker) : nullptr;
            char text[640];
            if (attacker && attacker == this)
                snprintf(text, sizeof text, "Bot '%s' killed h%sself!", victim,
                         m_nSex == 1 ? "im" : "er");
            else if (killer)
                snprintf(text, sizeof text, "Bot '%s' was killed by '%s'!", victim, killer);
            else
                snprintf(text, sizeof text, "Bot '%s' died!", victim);
            server->SendTextMessage(text, 0, -1);
            const cObjGameRules* rules = server->GetGameRules();
            // The count already includes this death, so with a limit of 3 the third death brings
            // the message.
            if (counted && rules && deaths >= rules->GetRespawnLimit())
            {
                snprintf(text, sizeof text, "Bot '%s' hit respawn limit!", victim);
                server->SendTextMessage(text, 0, -1);
            }
        }
    }
    // This looks at the monster state, not at the health before the hit. Until the state is dead,
    // a hit that leaves no health asks for that state and raises COND_DYING. Once it is dead,
    // further hits raise only COND_HURT.
    if (m_health > 0.0f || m_nMonsterState == MONSTERSTATE_DEAD)
        m_nConditions |= COND_HURT;
    else
    {
        SetIdealMonsterState(MONSTERSTATE_DEAD);
        m_nConditions |= COND_DYING;
    }
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The server's questions, the skin and the skill.

int cObjBot::IsReadyToRespawn()
{
    return m_bNeedRespawn;
}

int cObjBot::SetMultiplayerSkin(const char* file, int sex)
{
    GUARD("cObjBot::SetMultiplayerSkin");
    // A name that is empty or that the file manager can't find clears the skin, so an earlier
    // choice does not survive a failed one.
    if (file && *file && g_fileManager && g_fileManager->FindFirst(file))
        snprintf(m_szSkin, sizeof m_szSkin, "%.259s", file);
    else
        m_szSkin[0] = 0;
    // Only 1 and 2 are accepted; 0 or 7, for instance, becomes 1. The caller gets back the value
    // actually stored.
    m_nSex = sex == 1 || sex == 2 ? sex : 1;
    return m_nSex;
    UNGUARD;
}

void cObjBot::GetSkinName(char* buffer, int size)
{
    GUARD("cObjBot::GetSkinName");
    // A character id alone is enough to take this path, so the answer can be an empty string. The
    // model row below is used only when neither an id nor a skin is set.
    if (m_nCharacterId || m_szSkin[0])
    {
        if (buffer && size > 0)
            snprintf(buffer, size_t(size), "%s", m_szSkin);
        return;
    }
    TakeModelRow(kPlayerModelRow, buffer, size);
    UNGUARD;
}

void cObjBot::SetSkillLevel(float skill)
{
    // Not a number counts as below the range: a NaN skill would stop every look and listen.
    if (!(skill >= 0.0f))
        skill = 0.0f;
    if (skill > 1.0f)
        skill = 1.0f;
    // The value is static, so a call through one bot changes the skill of all of them.
    s_fSkill = skill;
}

void cObjBot::SetTeam(int team)
{
    m_team = team;
}

int cObjBot::GetTeam()
{
    return m_team;
}

// ---------------------------------------------------------------------------------------------
// The target slots.

void cObjBot::ClearPotentialTarget()
{
    m_pPotentialTarget.Clear();
}

void cObjBot::SetPotentialTarget(cObjEntity* entity)
{
    // A null or dead entity is ignored and the previous target stays, unlike the item slots below,
    // where setting null empties the slot.
    if (!entity || entity->m_bDead)
        return;
    // The flag is false only for m_pointTarget, which is a member of this bot and not an entity of
    // its own.
    m_pPotentialTarget.Set(entity, entity != &m_pointTarget);
}

void cObjBot::ClearKillTarget()
{
    // There is no separate kill slot: the kill target is the AI's main target, so clearing or
    // setting it also changes what the rest of the AI is after.
    ResetTarget();
}

void cObjBot::SetKillTarget(cObjEntity* entity)
{
    ResetTarget();
    SetTarget(entity);
}

// Generates Set, Get and Clear for one slot. Set empties the slot before it checks the entity, so
// Set with null does the same as Clear. Dead entities are accepted here, which the cadaver slot
// needs.
#define BOT_ITEM_SLOT(Name, member)                                                                \
    void cObjBot::Set##Name(cObjEntity* entity)                                                    \
    {                                                                                              \
        member.Clear();                                                                            \
        if (entity)                                                                                \
            member.Set(entity, entity != &m_pointTarget);                                          \
    }                                                                                              \
    cObjEntity* cObjBot::Get##Name()                                                               \
    {                                                                                              \
        return member.Get();                                                                       \
    }                                                                                              \
    void cObjBot::Clear##Name()                                                                    \
    {                                                                                              \
        member.Clear();                                                                            \
    }

// Each line defines three methods whose names are built from the first argument, so a text search
// for SetWeaponTarget, for example, finds no definition here.
BOT_ITEM_SLOT(CadaverTarget, m_pCadaverTarget)
BOT_ITEM_SLOT(WeaponTarget, m_pWeaponTarget)
BOT_ITEM_SLOT(AmmoTarget, m_pAmmoTarget)
BOT_ITEM_SLOT(AmmoSideArmTarget, m_pAmmoSideArmTarget)
BOT_ITEM_SLOT(WeaponSideArmTarget, m_pWeaponSideArmTarget)
BOT_ITEM_SLOT(GrenadeTarget, m_pGrenadeTarget)
BOT_ITEM_SLOT(ProjectileTarget, m_pProjectileTarget)

#undef BOT_ITEM_SLOT
