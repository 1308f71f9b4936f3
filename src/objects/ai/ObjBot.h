#pragma once
// cObjBot ("obj_Bot"; "obj_agentBot" and "obj_tangoBot" derive from it): the computer-driven
// player of a multiplayer game. It stands on the server like a connected player (a name, a team,
// a skin, a death count, respawns), and an AI drives it: it looks and listens from inside its
// tasks, keeps a short list of objectives (an enemy, a weapon, ammunition, a live grenade) that
// each look rebuilds, chooses its schedules with a small state machine of its own, walks the
// level's hint nodes, dodges and backs away while facing its enemy, and plays its own footsteps.
//
// Promises:
// - Every entity it keeps across frames is either a counted reference (the AI target, the
//   potential target and the seven item targets, each in a handle that gives its reference back
//   on clear, overwrite and destruction) or an (id, serial) pair (the hint-node lists). The AI's
//   embedded point target is never counted.
// - A dead bot is never revived in place: it reports IsReadyToRespawn and the server spawns a new
//   entity for it.
// - One skill for every bot (s_fSkill, 0 to 1, read live by every rule); SetSkillLevel clamps it,
//   and a value that is not a number stores 0.
// - Game server only, main thread, inside the server's entity update.
//
// The class is split by topic: ObjBot.cpp (descriptor, life, update, damage, respawn, skin,
// skill, target slots), ObjBotSenses.cpp (sight, hearing, target choice, combat),
// ObjBotSchedules.cpp (states, schedules, objectives), ObjBotMove.cpp (walk modes, dodges,
// hint-node lists, footsteps) and ObjBotTasks.cpp (the bot's tasks).

#include "objects/ai/ObjBaseAI.h"
#include "objects/character/EntityRef.h"

#include <cstdint>

class cObjective;
class cObjEntityItem;
class cObjEntityWeapon;

// The bot's condition bits, beside the AI base's (it also sets the base's destination bits).
// Plain constants, so they combine with the base's bits without casts.
inline constexpr uint32_t COND_BOT_HAS_TARGET = 0x20000;
inline constexpr uint32_t COND_BOT_HEAR_ENEMY = 0x40000;
inline constexpr uint32_t COND_BOT_LOW_AMMO = 0x80000;
inline constexpr uint32_t COND_BOT_NO_AMMO = 0x100000;
inline constexpr uint32_t COND_BOT_LOW_HEALTH = 0x200000;
inline constexpr uint32_t COND_BOT_TARGET_LOST = 0x400000;
inline constexpr uint32_t COND_BOT_NOTHING_TO_FETCH = 0x800000;
inline constexpr uint32_t COND_BOT_MOVING = 0x4000000;
inline constexpr uint32_t COND_BOT_LEADER = 0x10000000;
inline constexpr uint32_t COND_BOT_GRENADE = 0x20000000;
inline constexpr uint32_t COND_BOT_PROJECTILE = 0x40000000;

// The bot's hiding state, beside the AI states (it has no name of its own).
inline constexpr int MONSTERSTATE_BOT_HIDE = 5;

// The bot's schedule codes (31 to 44; 41 is none of the bot's).
enum
{
    SCHED_BOT_ACTIVE_IDLE = 31,
    SCHED_BOT_TAKE_DAMAGE_AND_ATTACK = 32,
    SCHED_BOT_TAKE_DAMAGE_AND_COVER = 33,
    SCHED_BOT_ATTACK_ENEMY = 34,
    SCHED_BOT_INVESTIGATE_LOCATION = 35,
    SCHED_BOT_FOLLOW_ENEMY = 36,
    SCHED_BOT_FOLLOW_AND_SHOOT_ENEMY = 37,
    SCHED_BOT_FIND_ENEMY = 38,
    SCHED_BOT_FIND_HIDING_PLACE = 39,
    SCHED_BOT_FIND_AMMO_AND_DEFEND = 40,
    SCHED_BOT_AVOID_GRENADE = 42,
    SCHED_BOT_ATTACK_WITH_KNIFE = 43,
    SCHED_BOT_DIE = 44,
};

// The bot's task ids (60 to 79; 66 is none of the bot's and goes to the AI base).
enum
{
    TASK_BOT_SET_INVESTIGATE_TARGET = 60,
    TASK_BOT_NOTHING = 61,
    TASK_BOT_FOLLOW_ENEMY = 62,
    TASK_BOT_FOLLOW_AND_SHOOT_ENEMY = 63,
    TASK_BOT_AVOID_ENEMY_FIRE = 64,
    TASK_BOT_FIND_AMMO = 65,
    TASK_BOT_SCAN_AREA = 67,
    TASK_BOT_LISTEN = 68,
    TASK_BOT_ATTACK_TARGET = 69,
    TASK_BOT_PICK_UP = 70,
    TASK_BOT_WALK_TO_AMMO = 71,
    TASK_BOT_WALK_HINT_NODES = 72,
    TASK_BOT_RELOAD = 73,
    TASK_BOT_WALK_HIDE_NODES = 74,
    TASK_BOT_WEEP = 75,
    TASK_BOT_AVOID_GRENADE = 76,
    TASK_BOT_ATTACK_WITH_KNIFE = 77,
    TASK_BOT_RESPAWN = 78,
    TASK_BOT_AIM_TARGET = 79,
};

// The bot's schedule records, by code. Three of them (34, 37, 38) hold tasks whose start writes
// its turn into the task, so every record is the bot's own writable table.
extern Schedule g_botScheduleActiveIdle;            // 31 "Bot Active Idle"
extern Schedule g_botScheduleTakeDamageAndAttack;   // 32 "Take damage and attack"
extern Schedule g_botScheduleTakeDamageAndCover;    // 33 "Take damage and take cover"
extern Schedule g_botScheduleAttackEnemy;           // 34 "Bot attack enemy"
extern Schedule g_botScheduleInvestigateLocation;   // 35 "Investigate location"
extern Schedule g_botScheduleFollowEnemy;           // 36 "Bot follow enemy"
extern Schedule g_botScheduleFollowAndShootEnemy;   // 37 "Bot follow and shoot enemy"
extern Schedule g_botScheduleFindEnemy;             // 38 "Bot Find Enemy"
extern Schedule g_botScheduleFindHidingPlace;       // 39 "Bot Find Hiding Place"
extern Schedule g_botScheduleFindAmmoAndDefend;     // 40 "Bot Find Ammo And Defend"
extern Schedule g_botScheduleAvoidGrenade;          // 42 "Bot Avoid Grenade"
extern Schedule g_botScheduleAttackEnemyWithKnife;  // 43 "Bot Attack enemy with Knife"
extern Schedule g_botScheduleDie;                   // 44 "Die"

// Move types of the body (the physics body's own bits): a diagonal is a forward or backward bit
// with a strafe bit.
enum
{
    BOT_MOVE_FORWARD = 2,
    BOT_MOVE_BACKWARD = 4,
    BOT_MOVE_STRAFE_LEFT = 8,
    BOT_MOVE_STRAFE_RIGHT = 16,
};

// A counted reference to another entity: it takes a reference on set (unless told the entity
// is not to be counted, as the AI's point target) and gives it back on clear, on overwrite and
// on destruction. Not copyable.
class cBotEntityRef
{
public:
    cBotEntityRef() = default;
    ~cBotEntityRef() { Clear(); }
    cBotEntityRef(const cBotEntityRef&) = delete;
    cBotEntityRef& operator=(const cBotEntityRef&) = delete;

    // The new reference is taken before the old one goes, so setting the entity already held
    // never frees it in between.
    void Set(cObjEntity* entity, bool counted)
    {
        if (entity && counted)
            entity->AddRef();
        cObjEntity* old = m_entity;
        const bool oldCounted = m_counted;
        m_entity = entity;
        m_counted = entity && counted;
        if (old && oldCounted)
            old->InternalRelease();
    }
    void Clear()
    {
        cObjEntity* old = m_entity;
        const bool oldCounted = m_counted;
        m_entity = nullptr;
        m_counted = false;
        if (old && oldCounted)
            old->InternalRelease();
    }
    cObjEntity* Get() const { return m_entity; }

private:
    cObjEntity* m_entity = nullptr;
    bool m_counted = false;
};

class cObjBot : public cObjBaseAI
{
public:
    cObjBot();

    // ---- overrides of the entity's operations ----
    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    ~cObjBot() override;
    void Draw() override;
    void Update(float frameTime) override;
    void Precache() override;
    void Spawn() override;
    void OnHit(cObjEntity* other, const cVector3& point, const cVector3& direction) override;
    void Hurt(float amount, cObjEntity* inflictor, cObjEntity* attacker, const cVector3& point,
              const cVector3& direction, int damageType) override;
    int Release() override;

    // ---- overrides of the character's operations ----
    void GetSkinName(char* buffer, int size) override;
    void Stop(int force) override;
    void Forward1(const cVector3* points, int count) override;
    void Forward() override;
    void Backward1(const cVector3* points, int count) override;
    void Backward() override;
    void StrafeLeft1(const cVector3* points, int count) override;
    void StrafeLeft() override;
    void StrafeRight1(const cVector3* points, int count) override;
    void StrafeRight() override;
    void LookAt(const cVector3& point) override;
    void FaceAt(const cVector3& point) override;
    int Crouch(int crouch) override;
    int IsDeathEnded() override;

    // ---- overrides of the AI base's operations ----
    int StartTargetFollow(float mode) override;
    void RunSchedule() override;
    int ScheduleValid() override;
    void ClearSeenEntities() override;
    int IsDesirableTarget(cObjEntity* entity) override;
    void StartTask(Task* task) override;
    void RunTask(Task* task) override;
    void CompleteTask(Task* task) override;
    void SetTarget(cObjEntity* entity) override;
    void ResetTarget() override;
    void Look(float range) override;
    void Listen() override;
    void OnScheduleChange(int code, uint32_t interruptMask) override;
    void OnScheduleFail(int code, int failCode) override;
    void Strafe() override;
    void ChangeSchedule(const Schedule* schedule) override;
    const Schedule* GetScheduleById(int code) override;
    void RunAI() override;
    // The stillness watch's step (end of the AI frame) and the end of a stretch.
    void WatchStillness(float dt);
    void EndStillness();
    void GetNewState() override;
    void Preschedule() override;
    const Schedule* GetSchedule() override;
    int GetEntitiesInSight(cObjEntity** out, int maximum, float range, cBspTree* level) override;
    int ShouldStrafe() override;
    int ShouldCrouch() override;
    int ShouldWalk() override;
    void AvoidGrenade() override;
    int GoToDestination(int run) override;
    // The shared tasks whose steps the bot replaces.
    void RunTaskAttackTarget(Task* task) override;
    void RunTaskRotate(Task* task) override;
    void RunTaskWait(Task* task) override;
    void StartTaskAimTarget(Task* task) override;
    void StartTaskAttackTarget(Task* task) override;
    void StartTaskBleed(Task* task) override;
    void StartTaskDie(Task* task) override;

    // ---- virtual operations the bot adds, in slot order ----
    // 1. the unvisited hint-node list
    virtual void BuildUnvisitedHintnodesList();
    virtual void EraseUnvisitedHintNodesList();
    // 2.
    virtual void UpdateTargetOrientation();
    // 3. walk zones
    virtual void SelectBestWalkMode(const cVector3& direction);
    virtual int GetAngleZone(float angle, int running);
    virtual int InZone(int zone, float angle, int running);
    virtual void InitZones();
    // 4. the potential and the kill target
    virtual void ClearPotentialTarget();
    virtual void SetPotentialTarget(cObjEntity* entity);
    virtual void ClearKillTarget();
    virtual void SetKillTarget(cObjEntity* entity);
    // 5. judging and shooting the target
    virtual int TargetIsValid();
    virtual int IsPointingAtMe(cObjEntity* entity);
    virtual int IsFiringAtMe(cObjEntity* entity);
    virtual void FireAt(cObjEntity* entity);
    virtual void ShootToCover();
    virtual void Cover();
    // 6.
    virtual void SetTeam(int team);
    virtual int GetTeam();
    // 7. the item targets
    virtual void SetCadaverTarget(cObjEntity* entity);
    virtual cObjEntity* GetCadaverTarget();
    virtual void ClearCadaverTarget();
    virtual void SetWeaponTarget(cObjEntity* entity);
    virtual cObjEntity* GetWeaponTarget();
    virtual void ClearWeaponTarget();
    virtual void SetAmmoTarget(cObjEntity* entity);
    virtual cObjEntity* GetAmmoTarget();
    virtual void ClearAmmoTarget();
    virtual void SetAmmoSideArmTarget(cObjEntity* entity);
    virtual cObjEntity* GetAmmoSideArmTarget();
    virtual void ClearAmmoSideArmTarget();
    virtual void SetWeaponSideArmTarget(cObjEntity* entity);
    virtual cObjEntity* GetWeaponSideArmTarget();
    virtual void ClearWeaponSideArmTarget();
    virtual void SetGrenadeTarget(cObjEntity* entity);
    virtual cObjEntity* GetGrenadeTarget();
    virtual void ClearGrenadeTarget();
    virtual int IsGrenadeValid();
    virtual void SetProjectileTarget(cObjEntity* entity);
    virtual cObjEntity* GetProjectileTarget();
    virtual void ClearProjectileTarget();
    // 8.
    virtual float GetFiringRange(int approaching);
    // 9. comparisons the objectives ask for
    virtual int IsBetterCadaverTarget(cObjEntity* entity);
    virtual int IsBetterTarget(cObjEntity* candidate);
    virtual int IsBetterGrenadeTarget(cObjEntity* grenade);
    virtual int IsBetterProjectileTarget(cObjEntity* projectile);
    virtual int IsBetterPrimaryAmmoTarget(cObjEntity* item);
    virtual int IsBetterSecondaryAmmoTarget(cObjEntity* item);
    virtual int IsBetterWeaponTarget(cObjEntity* weapon);
    virtual int IsBetterWeaponSideArmTarget(cObjEntity* weapon);
    // 10.
    virtual void SelectTargets();
    virtual void AutoPick();
    virtual void AutoChangeWeapon();
    // 11. firing range and the frame's tests
    virtual int GetIntoEffectiveFiringPosition();
    virtual void StopGettingIntoEffectiveFiringPosition();
    virtual int TargetIsInEffectiveFiringRange();
    virtual void TestCriticalEvents();
    // 12. the look and the objective list
    virtual void Look1();
    virtual void AddObjective(cObjective* objective);
    virtual int HasThisObjective(cObjective* objective);
    virtual void BuildObjectivesList();
    virtual void AddCadaverObjective(int priority);
    virtual void AddPrimaryWeaponObjective(int priority);
    virtual void AddSecondaryWeaponObjective(int priority);
    virtual void AddPrimaryWeaponAmmoObjective(int priority);
    virtual void AddSecondaryWeaponAmmoObjective(int priority);
    virtual void AddEnemyObjective(int priority);
    virtual void AddGrenadeObjective(int priority);
    virtual void AddProjectileObjective(int priority);
    virtual int TestPrimaryWeaponTarget();
    virtual int TestSecondaryWeaponTarget();
    virtual int TestPrimaryAmmoTarget();
    virtual int TestSecondaryAmmoTarget();
    virtual int TestGrenadeTarget();
    virtual int TestProjectileTarget();
    virtual void ClearObjectives();
    virtual void InitObjectives();
    virtual void EraseObjectives();
    // 13.
    virtual void LookForAmmoAndEnemy();
    virtual int CanLook();
    virtual cObjEntityWeapon* GetWeaponInHand();
    // 14. walk animation and move type
    virtual void ResetAnimation();
    virtual void SetMoveType(int type);
    virtual int GetMoveType();
    // 15. the server's questions
    virtual int IsReadyToRespawn();
    virtual int SetMultiplayerSkin(const char* file, int sex);
    // 16.
    virtual void PlayStepSound(int running, int foot, const cVector3& side, int landing);
    virtual int IsInVisibilityCone(cObjEntity* entity);
    // 17. side steps and dodges
    virtual void DoAditionalMoves();
    virtual int SelectAditionalMove();
    virtual void InitAditionalMoves();
    virtual void ComputeStrafeDir(cVector3& out);
    virtual void ComputeForwardDir(cVector3& out);
    virtual int Walk();
    virtual void Avoid();
    virtual void AvoidProjectile();
    // 18.
    virtual int CanListen();
    virtual void TestLowAmmo();
    virtual void TestLowHealth();
    virtual void FireWeapon(int mode);
    // 19.
    virtual const Schedule* GetCurrentSchedule();
    virtual void EndSchedule();
    // 20.
    virtual void StrafeArroundAttacker();
    virtual void BotFollowTarget();
    virtual cVector3 GetWatchDirectionOfEntity(cObjEntity* entity);
    virtual void SyncronizeWithTarget();
    virtual void MakeWayToTarget();
    // 21.
    virtual void ClearEntities();
    // 22. the bot task starters, by task id
    virtual void StartTaskBotFollowAndShootEnemy(Task* task); // 63
    virtual void StartTaskBotFindAmmo(Task* task);            // 65: a hint-node walk
    virtual void StartTaskBotScanArea(Task* task);            // 67
    virtual void StartTaskBotListen(Task* task);              // 68
    virtual void StartTaskBotAttackTarget(Task* task);        // 69
    virtual void StartTaskBotPickUp(Task* task);              // 70: the pick-up step
    virtual void StartTaskBotWalkHintNodes(Task* task);       // 72
    virtual void StartTaskBotReload(Task* task);              // 73
    virtual void StartTaskBotWalkHideNodes(Task* task);       // 74
    virtual void StartTaskBotWeep(Task* task);                // 75
    virtual void StartTaskBotRespawn(Task* task);             // 78
    virtual void StartTaskBotAimTarget(Task* task);           // 79
    // ... then the runners, by task id
    virtual void RunTaskBotFollowEnemy(Task* task);           // 62
    virtual void RunTaskBotFollowAndShootEnemy(Task* task);   // 63
    virtual void RunTaskBotAvoidEnemyFire(Task* task);        // 64
    virtual void RunTaskBotScanArea(Task* task);              // 67
    virtual void RunTaskBotListen(Task* task);                // 68
    virtual void RunTaskBotAttackTarget(Task* task);          // 69
    virtual void RunTaskBotFindAmmo(Task* task);              // 71
    virtual void RunTaskBotWalkHintNodes(Task* task);         // 72
    virtual void RunTaskBotWalkHideNodes(Task* task);         // 74
    virtual void RunTaskBotAvoidGrenade(Task* task);          // 76
    virtual void RunTaskBotAttackEnemyWithKnife(Task* task);  // 77
    virtual void RunTaskBotRespawn(Task* task);               // 78
    virtual void RunTaskBotAimTarget(Task* task);             // 79

    // ---- non-virtual operations ----
    // The body's collision callback: the owner's SetCollider (other), then the character's.
    static void OnCollision(void* self, void* other);
    // The skill every bot plays with: clamped to [0, 1], and 0 for a value that is not a number.
    static void SetSkillLevel(float skill);
    static float GetSkillLevel() { return s_fSkill; }
    // Every "info_hintnode" of the level, and those of them that are hiding places.
    void BuildHintNodesList();
    void BuildHideNodesList();
    void EraseHintNodesList();
    // The AI base's SeeEntity, answered again without a new line test while the AI frame asks
    // it of the same entity from the same two gun positions: the tasks of one frame ask it of
    // their target several times, and nothing between the asks changes the level's links. A
    // round the bot fires may break the level, so every shot forgets the answer.
    int SeesEntity(cObjEntity* entity);
    void ForgetSeen() { m_seenMemoEntity = nullptr; }
    // A hint-node list entry resolved now: null for a node that left the world.
    cObjEntity* GetHintNode(int index) const;
    cObjEntity* GetHideNode(int index) const;
    // The walk zone bounds (radians) and the move type of each zone.
    static constexpr int kZones = 9;
    static const float* GetZoneTable(int running); // kZones pairs [low, high)
    static int GetZoneMoveType(int zone);

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;

    static constexpr int kMaxObjectives = 16;
    // Seconds after its death that a body still in motion counts as at rest (IsDeathEnded).
    static constexpr float kDeathRestLimit = 5.0f;
    static constexpr float kStillRadius = 0.5f;
    static constexpr float kStillReport = 10.0f;
    static constexpr int kSkinSize = 260;
    static constexpr int kStepGroups = 8;
    static constexpr int kStepVariants = 4;

    // The one skill of all bots.
    static float s_fSkill;

    // ---- fields ----
    int32_t m_bNodeListsBuilt = 0;
    tEntityRef* m_hintNodes = nullptr; // owned
    int32_t m_nHintNodes = 0;
    tEntityRef* m_hideNodes = nullptr; // owned
    int32_t m_nHideNodes = 0;
    int32_t* m_unvisited = nullptr; // owned; indices into m_hintNodes
    int32_t m_nUnvisited = 0;
    int32_t m_bUnvisitedBuilt = 0;
    float m_fListenTaskTime = 0.0f;
    int32_t m_team = -1;
    cVector3 m_investigatePoint{0.0f, 0.0f, 0.0f};
    cBotEntityRef m_pPotentialTarget;
    cVector3 m_targetPrevViewDir{0.0f, 0.0f, 0.0f};
    cVector3 m_targetViewDir{0.0f, 0.0f, 0.0f};
    cBotEntityRef m_pAmmoTarget;
    cBotEntityRef m_pWeaponTarget;
    cBotEntityRef m_pAmmoSideArmTarget;
    cBotEntityRef m_pWeaponSideArmTarget;
    cBotEntityRef m_pGrenadeTarget;
    cBotEntityRef m_pProjectileTarget;
    cBotEntityRef m_pCadaverTarget;
    int32_t m_bDefend = 0;
    int32_t m_bApproaching = 0;
    int32_t m_bInFiringRange = 0;
    int32_t m_bClosingIn = 0;
    cObjective** m_objectives = nullptr; // owned, kMaxObjectives entries, each owned
    int32_t m_nObjectives = 0;
    int32_t m_bLookNow = 0;
    char m_szSkin[kSkinSize] = {};
    float m_fStepTimer = 0.0f;
    int32_t m_lastStepVariant = -1;
    int32_t m_stepSounds[kStepGroups][kStepVariants];
    float m_fSightTimer = 0.0f;
    float m_fHearingTimer = 0.0f;
    float m_fSenseDelay = 0.0f;
    float m_fRespawnTimer = 0.0f;
    // Game seconds since the bot died (grows from its death on, whatever its AI does); the server
    // logs it when the bot comes back.
    float m_fDeadTime = 0.0f;
    // The stillness watch: where the living bot stands and for how long it has stood within
    // kStillRadius of it with no target in sight; a stretch over kStillReport seconds is logged
    // when it passes that and again when it ends, for the operator's long runs.
    cVector3 m_vStillAnchor{0.0f, 0.0f, 0.0f};
    float m_fStillTime = 0.0f;
    int32_t m_bStillReported = 0;
    // The dead bot may be respawned by the server (IsReadyToRespawn).
    int32_t m_bNeedRespawn = 0;
    int32_t m_bDying = 0;
    int32_t m_bListenNow = 0;
    // 1 while the bot fires single shots (the attack step's fire-mode request).
    int32_t m_bSingleShots = 0;
    // SeesEntity's last answer and what it was asked of (never counted), kept only while RunAI
    // runs.
    int32_t m_bThinking = 0;
    cObjEntity* m_seenMemoEntity = nullptr;
    cVector3 m_seenMemoFrom{0.0f, 0.0f, 0.0f};
    cVector3 m_seenMemoTo{0.0f, 0.0f, 0.0f};
    int32_t m_seenMemo = 0;
};

cObjEntity* CreatecObjBot();
