#pragma once
// cObjBaseAI ("obj_baseai"): the schedule-and-task base of the computer-driven people (agents,
// civilians, the protectee, tangos, bots and the human actor), and a plain AI of its own when a
// level places one.
//
// Each server frame the AI looks and listens, turns what it perceived into condition bits,
// picks a schedule (a constant list of tasks with an interrupt mask) from its state and those
// bits, and runs the schedule's current task. Derived classes answer their own schedule codes
// (31 up) and task ids (60 up) and pass every other one to this class.
//
// Promises:
// - Every entity pointer it keeps is a counted reference (AddRef / InternalRelease), except its
//   own embedded point-target entity, which is never counted and never in a manager.
// - Schedules and tasks are constant tables: choosing and stepping them never allocates.
// - Game server only, main thread, inside the server's entity update; it sends sounds through
//   the server and never touches the renderer or the sound output.
//
// The class is split by topic: ObjBaseAI.cpp (keys, life, targets, hint-node walk),
// ObjBaseAISchedule.cpp (the think step and the machinery), ObjBaseAIPerception.cpp (sight and
// hearing), ObjBaseAITasks.cpp (the shared tasks), ObjBaseAISchedules.cpp (the base schedule
// tables), ObjBaseAISound.cpp (the sound categories); locomotion and the reference slots live in
// ObjBaseAIMove.cpp and ObjBaseAITarget.cpp.

#include "objects/character/Character.h"
#include "world/path/PathGrid.h"

#include <cstdint>

class cBspTree;

// One step of a schedule: what to do and its parameter.
struct Task
{
    int32_t id;
    float param;
};

// A constant, named list of tasks with the condition bits that end it.
struct Schedule
{
    const Task* tasks;
    int32_t count;
    uint32_t interruptMask;
    const char* name;
};

// AI states.
enum
{
    MONSTERSTATE_NONE = 0,
    MONSTERSTATE_IDLE = 1,
    MONSTERSTATE_DEAD = 2,
    MONSTERSTATE_ALERT = 3,
    MONSTERSTATE_COMBAT = 4,
};

// Task states.
enum
{
    TASKSTATE_STARTING = 0,
    TASKSTATE_RUNNING = 1,
    TASKSTATE_COMPLETED = 2,
    TASKSTATE_FAILED = 3,
};

// Condition bits of the frame (m_nConditions). The base class owns 0x1 to 0x8000 and the three
// destination bits; derived classes use the other high bits.
enum : uint32_t
{
    COND_SEE_FRIEND = 0x1,
    COND_SEE_ENEMY = 0x2,
    COND_SEE_ARMED_FRIEND = 0x4,
    COND_SEE_ARMED_ENEMY = 0x8,
    COND_SEE_DEAD = 0x10,
    COND_SEE_PLAYER = 0x20,
    COND_HURT = 0x40,
    COND_USED = 0x80,
    COND_DYING = 0x200,
    COND_ENEMY_FIRING = 0x400,
    COND_FRIEND_FIRING = 0x800,
    COND_HEAR_EXPLOSION = 0x1000,
    COND_HEAR_MOVE = 0x2000,
    COND_HEAR_WEAPON = 0x4000,
    COND_HEAR_DIE = 0x8000,
    COND_DESTINATION_FAILED = 0x1000000,
    COND_DESTINATION_LOST = 0x2000000,
    COND_DESTINATION_SET = 0x8000000,
};

// Memory bits (m_nMemory), kept from frame to frame.
enum : uint32_t
{
    MEMORY_FOLLOWING = 0x80,
    MEMORY_CALM = 0x100,
    MEMORY_DEATH_SCHEDULE = 0x200,
};

// The shared task ids (1 to 59); derived classes number theirs from 60.
enum
{
    TASK_AIM_GRENADE = 1,
    TASK_AIM_TARGET = 2,
    TASK_ARM_WEAPON = 3,
    TASK_ATTACK_TARGET = 4,
    TASK_BLEED = 5,
    TASK_BLOCK = 6,
    TASK_CHASE_TARGET = 7,
    TASK_CLEAR_LAST_POS = 8,
    TASK_CLEAR_LAST_TARGET = 9,
    TASK_CLOSE_FOLLOW_TARGET = 10,
    TASK_CROUCH = 11,
    TASK_DIE = 12,
    TASK_FACE_TARGET = 13,
    TASK_FOLLOW_POINT = 14,
    TASK_FOLLOW_TARGET = 15,
    TASK_FIND_COVER_FROM_POSITION = 16,
    TASK_FIND_COVER_FROM_SOUND = 17,
    TASK_FIND_COVER_FROM_ENEMY = 18,
    TASK_COVER_FROM_SPOTED_ENEMY = 19,
    TASK_GET_INTO_FIRING_POSITION = 20,
    TASK_GET_DOWN = 21,
    TASK_HOLSTER_WEAPON = 22,
    TASK_IDLE = 23,
    TASK_PAIN = 24,
    TASK_PLAY_HINT_NODE_ANIM = 25,
    TASK_PLAY_ANIM = 26,
    TASK_PLAY_SOUND = 27,
    TASK_REMOVE_BODY = 28,
    TASK_ROTATE = 29,
    TASK_ROTATE_HINT_NODE = 30,
    TASK_SET_MOVE_SOUND_TARGET = 31,
    TASK_SET_WEAPON_SOUND_TARGET = 32,
    TASK_SET_DIE_SOUND_TARGET = 33,
    TASK_SET_LAST_POS_TARGET = 34,
    TASK_SET_ENEMY_TARGET = 35,
    TASK_SET_HINT_NODE_TARGET = 36,
    TASK_SET_SPOTED_ENEMY_TARGET = 37,
    TASK_SET_SPOTED_TARGET = 38,
    TASK_SET_USED_TARGET = 39,
    TASK_SET_LAST_TARGET = 40,
    TASK_SET_FOLLOW_TIME_OUT = 41,
    TASK_SET_POINT_TARGET = 42,
    TASK_SUGEST_HINT_NODE_SCHEDULE = 43,
    TASK_SWITCH_GRENADE = 44,
    TASK_STOP = 45,
    TASK_STOP_FIRE = 46,
    TASK_STORE_LAST_TARGET = 47,
    TASK_STORE_LAST_POS = 48,
    TASK_WALK_TO_TARGET = 49,
    TASK_WALK_TO_TARGET_PROXIMITY = 50,
    TASK_WEEP = 51,
    TASK_WAIT = 52,
    TASK_WAIT_IN_HINT_NODE = 54,
    TASK_WAIT_ANIM = 55,
    TASK_THROW_GRENADE = 57,
    TASK_AVOID_GRENADE = 58,
    TASK_AVOID_EXPLOSION = 59,
    TASK_SHARED_COUNT = 60,
};

// The relationship classes (m_nMonsterClass) and the table of how one regards another:
// kRelationship[seen * 9 + viewer].
inline constexpr int kRelationshipClasses = 9;
extern const int kRelationship[kRelationshipClasses * kRelationshipClasses];

// Tangos inside an attack task, for the statistics overlay.
extern int g_nAttackingTangos;

// The sound categories' shared budget: the most uses at once and the uses now.
inline constexpr int kSoundCategories = 10;
inline constexpr int kSoundVoices = 4;
inline constexpr int kCategorySounds = 16;
extern int g_aiSoundMax[kSoundCategories];
extern int g_aiSoundUsed[kSoundCategories];

// One voice of one category: sound cache indices (-1: a file that could not be loaded).
struct tSoundCategoryVoice
{
    int32_t m_sounds[kCategorySounds];
    int32_t m_count;
};

// Fills a voice with at most 16 of the named sounds, registered with the server's sound cache.
void LoadSoundCategory(int loadValue, tSoundCategoryVoice* voice, int count,
                       const char* const* names);

class cObjBaseAI : public cObjCharacter
{
public:
    cObjBaseAI();

    // ---- overrides of the entity's and the character's operations, in slot order ----
    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    ~cObjBaseAI() override;
    void Draw() override;
    void Update(float frameTime) override;
    void Precache() override;
    void Spawn() override;
    cObjEntity* FindNextTarget(cObjEntity* previous) override;
    void OnHit(cObjEntity* other, const cVector3& point, const cVector3& direction) override;
    void Use(int mode, cObjEntity* activator) override;
    void Hurt(float amount, cObjEntity* inflictor, cObjEntity* attacker, const cVector3& point,
              const cVector3& direction, int damageType) override;
    void SetDifficultyLevel(int level) override;
    // The use gate of the people a player can use (agents, civilians, the protectee): marks the
    // AI a hint walker, then refuses a use by no one, by what is no character, of the dead, and
    // within interval ms of the last accepted one (stored in lastUse: an unsigned difference
    // survives the clock's wrap, and 0 means never used).
    bool AcceptUse(cObjEntity* activator, uint32_t& lastUse, uint32_t interval);
    int Release() override;
    void Stop(int force) override;
    void Forward1(const cVector3* points, int count) override;
    void Forward() override;
    void Backward1(const cVector3* points, int count) override;
    void Backward() override;
    void StrafeLeft1(const cVector3* points, int count) override;
    void StrafeLeft() override;
    void StrafeRight1(const cVector3* points, int count) override;
    void StrafeRight() override;
    int Crouch(int crouch) override;
    int GetCharacterStress() override;
    void StopSound() override;

    // ---- virtual operations added by the AI, in slot order ----
    virtual void PlaySound(int category);
    virtual void UpdateStress();
    virtual int StartTargetFollow(float mode);
    virtual int RunFollowTarget(float mode, float stopDistance, float restartDistance,
                                float runDistance, int doneFlag);
    virtual void SetTaskRunning();
    virtual int IsMakingWay();
    virtual void StopMakingWay();
    virtual void RunSchedule();
    virtual int ScheduleValid();
    virtual void ClearEvents();
    virtual void ClearSeenEntities();
    virtual int IsDesirableTarget(cObjEntity* entity);
    virtual void ResetCommands();
    virtual void UpdateCommands();
    virtual void ExecuteCommands();
    virtual void StartTask(Task* task);
    virtual void RunTask(Task* task);
    virtual void CompleteTask(Task* task);
    virtual void SetTarget(cObjEntity* entity);
    virtual void ResetTarget();
    virtual void Look(float range);
    virtual void Listen();
    virtual void OnScheduleChange(int code, uint32_t interruptMask);
    virtual void OnScheduleFail(int code, int failCode);
    virtual float GetAttackRange();
    virtual void Strafe();
    virtual void ChangeSchedule(const Schedule* schedule);
    virtual const Schedule* GetScheduleById(int code);
    virtual void RunAI();
    virtual void SetMonsterState(int state);
    virtual void GetNewState();
    virtual void SetIdealMonsterState(int state);
    virtual void Preschedule();
    virtual const Schedule* GetSchedule();
    virtual int GetRunningTask();
    virtual int GetEntitiesInSight(cObjEntity** out, int maximum, float range, cBspTree* level);
    virtual int ShouldStrafe();
    virtual int ShouldCrouch();
    virtual int ShouldWalk();
    virtual void SetForwardAnimation();
    virtual void SetBackwardAnimation();
    virtual void SetStrafeLeftAnimation();
    virtual void SetStrafeRightAnimation();
    virtual float GetListenRange();
    virtual float GetGunSpread(cVector3 point);
    virtual float GetReactionTime();
    virtual void AvoidGrenade();
    virtual void AvoidExplosion();
    virtual int CanStrafeLeft(cVector3& point);
    virtual int CanStrafeRight(cVector3& point);
    virtual int CanWalkForward(cVector3& point);
    virtual int CanWalkBackward(cVector3& point);
    virtual int RandomBoolean();
    virtual void SetCollider(cObjEntity* entity);
    virtual void ClearCollider();
    virtual void SetCurrentDestination(cObjEntity* entity, float radius);
    virtual void ClearCurrentDestination();
    virtual int GoToDestination(int run);
    virtual int IsDestinationValid();
    virtual int GotStuck();
    virtual void ResetStuckDetector();
    virtual void InitStuckDetector();
    virtual void UpdateStuckDetector();

    // The thirty run operations of the shared tasks, in task-id order.
    virtual void RunTaskArmWeapon(Task* task);
    virtual void RunTaskAttackTarget(Task* task);
    virtual void RunTaskBlock(Task* task);
    virtual void RunTaskChaseTarget(Task* task);
    virtual void RunTaskCloseFollowTarget(Task* task);
    virtual void RunTaskDie(Task* task);
    virtual void RunTaskFollowPoint(Task* task);
    virtual void RunTaskFollowTarget(Task* task);
    virtual void RunTaskGetIntoFiringPosition(Task* task);
    virtual void RunTaskGetDown(Task* task);
    virtual void RunTaskHolsterWeapon(Task* task);
    virtual void RunTaskIdle(Task* task);
    virtual void RunTaskPain(Task* task);
    virtual void RunTaskPlayHintNodeAnim(Task* task);
    virtual void RunTaskPlayAnim(Task* task);
    virtual void RunTaskPlaySound(Task* task);
    virtual void RunTaskRemoveBody(Task* task);
    virtual void RunTaskRotate(Task* task);
    virtual void RunTaskSetHintNodeTarget(Task* task);
    virtual void RunTaskSetSpotedTarget(Task* task);
    virtual void RunTaskStop(Task* task);
    virtual void RunTaskWalkToTarget(Task* task);
    virtual void RunTaskWalkToTargetProximity(Task* task);
    virtual void RunTaskWeep(Task* task);
    virtual void RunTaskWait(Task* task);
    virtual void RunTaskWaitInHintNode(Task* task);
    virtual void RunTaskWaitAnim(Task* task);
    virtual void RunTaskThrowGrenade(Task* task);
    virtual void RunTaskAvoidGrenade(Task* task);
    virtual void RunTaskAvoidExplosion(Task* task);

    // The forty-three start operations of the shared tasks, in task-id order.
    virtual void StartTaskAimGrenade(Task* task);
    virtual void StartTaskAimTarget(Task* task);
    virtual void StartTaskArmWeapon(Task* task);
    virtual void StartTaskAttackTarget(Task* task);
    virtual void StartTaskBleed(Task* task);
    virtual void StartTaskBlock(Task* task);
    virtual void StartTaskCloseFollowTarget(Task* task);
    virtual void StartTaskClearLastPos(Task* task);
    virtual void StartTaskClearLastTarget(Task* task);
    virtual void StartTaskCrouch(Task* task);
    virtual void StartTaskDie(Task* task);
    virtual void StartTaskFaceTarget(Task* task);
    virtual void StartTaskFindCoverFromPosition(Task* task);
    virtual void StartTaskFindCoverFromSound(Task* task);
    virtual void StartTaskFindCoverFromEnemy(Task* task);
    virtual void StartTaskCoverFromSpotedEnemy(Task* task);
    virtual void StartTaskGetIntoFiringPosition(Task* task);
    virtual void StartTaskHolsterWeapon(Task* task);
    virtual void StartTaskPain(Task* task);
    virtual void StartTaskPlayHintNodeAnim(Task* task);
    virtual void StartTaskRotate(Task* task);
    virtual void StartTaskRotateHintNode(Task* task);
    virtual void StartTaskSetMoveSoundTarget(Task* task);
    virtual void StartTaskSetWeaponSoundTarget(Task* task);
    virtual void StartTaskSetDieSoundTarget(Task* task);
    virtual void StartTaskSetLastPosTarget(Task* task);
    virtual void StartTaskSetEnemyTarget(Task* task);
    virtual void StartTaskSetSpotedEnemyTarget(Task* task);
    virtual void StartTaskSetUsedTarget(Task* task);
    virtual void StartTaskSetLastTarget(Task* task);
    virtual void StartTaskSetFollowTimeOut(Task* task);
    virtual void StartTaskSetPointTarget(Task* task);
    virtual void StartTaskSugestHintNodeSchedule(Task* task);
    virtual void StartTaskSwitchGrenade(Task* task);
    virtual void StartTaskStopFire(Task* task);
    virtual void StartTaskStoreLastTarget(Task* task);
    virtual void StartTaskStoreLastPos(Task* task);
    virtual void StartTaskWalkToTargetProximity(Task* task);
    virtual void StartTaskWait(Task* task);
    virtual void StartTaskWaitInHintNode(Task* task);
    virtual void StartTaskThrowGrenade(Task* task);
    virtual void StartTaskAvoidGrenade(Task* task);
    virtual void StartTaskAvoidExplosion(Task* task);

    // ---- non-virtual operations ----
    void InitAI();
    void PlaceInRadius();
    void FindHintNode();
    void FindRandomHintNode();
    void SetIdle(int flag);
    void Fright();
    // Loaded plus carried rounds of the held weapon's primary fire; 1 when the AI holds no armed
    // weapon.
    int WeaponHasAmmo();
    // With the console's "aiTrace" on, logs the schedule the AI takes, so that a level's author
    // can follow its decisions in the log.
    void TraceSchedule(const Schedule* schedule);
    int GetFirstPathNode(const cVector3& goal, cObjEntity* entity, int flags);
    int GetNextPathNode(cObjEntity* entity, int flags);
    void ResizeNodeBuf(int count);
    void BlockCurrentNodes(int flag);
    void FailTask(Task* task);
    Task* GetCurrentTask();
    // Inline: every schedule change ends with it, and the step is a few words.
    void GetNextTask()
    {
        ++m_nCurrentTask;
        m_nTaskStatus = TASKSTATE_STARTING;
        if (!m_pSchedule || m_nCurrentTask >= m_pSchedule->count)
        {
            m_nScheduleCode = 0;
            m_nCurrentTask = -1;
        }
    }
    int GetRelationship(cObjEntity* other);
    int IsInVisibilityCone(const cVector3& eye, const cVector3& direction, cObjEntity* entity);
    int IsInFront(const cVector3& point, const cVector3& direction);
    // The unit view direction of the three view angles.
    cVector3 GetViewDirectionFull() const;
    // The sound categories' start values, and their files registered with the server.
    void InitSoundCategories();
    void PrecacheSoundCategories();
    // The budget release of one update: timers on, shares given back.
    void UpdateSoundCategories(float frameTime);
    // The voice of the character model: 0 child, 1 man, 2 woman, 3 old woman.
    int GetSoundVoice() const;
    static const char* GetMonsterStateDesc(int state);
    static const char* GetTaskStateDesc(int state);

    // ---- locomotion (ObjBaseAIMove.cpp) ----
    // Starts a path toward the point (and entity), running or walking: 0 when there is none.
    int FindPath(const cVector3& goal, cObjEntity* entity, int run, int flags);
    // One step toward the destination, which must be valid: a new path when one is wanted, the
    // next stretch when the body stands, a search around the collider when stuck or making way;
    // arrival within the radius and in sight.
    enum tDestinationStep
    {
        DEST_ARRIVED,
        DEST_FAILED,
        DEST_STARTED,
        DEST_ON_THE_WAY
    };
    tDestinationStep StepToDestination(int run);
    // Steps along the path: 1 while walking, 0 once it is over or lost.
    int WalkPath(cObjEntity* entity, int run, int flags);
    // Starts a search without handing anything to the body: 1 when a path could be started.
    int IsWay(const cVector3& goal, cObjEntity* entity, int unused, int flags);
    // The positions of the request's node path into the node buffer.
    void CopyToPathNodeBuf();
    // The dodge's side: 1 right, 0 left (the draw when both are free), -1 when neither is, with
    // the point 1.5 out on that side.
    int ChooseStrafeSide(cVector3& point);
    int GetWalkMode(float mode, float runDistance);
    int StartWalkToTarget(float mode);
    int RunWalkToTarget(float mode, int needSight, float arrivalDistance);
    // Steps aside from a character that bumped into the AI: 1 while stepping, 0 when done.
    int MakeWay(int keepFacing);
    // 1 when there is ground within 4.6 units below the point.
    int IsMovePointValid(const cVector3& point);

    // ---- reference slots and target services (ObjBaseAITarget.cpp) ----
    void SetLastTarget(cObjEntity* entity);
    void ClearLastTarget();
    void SetDamageInflictor(cObjEntity* entity);
    void ClearDamageInflictor();
    void SetSpotedTarget(cObjEntity* entity);
    void ClearSpotedTarget();
    void SetUserEntity(cObjEntity* entity);
    void ClearUserEntity();
    void SetDeadEntity(cObjEntity* entity);
    void ClearDeadEntity();
    void SetFiringEntity(cObjEntity* entity);
    void ClearFiringEntity();
    void ReleaseReferencedEntities();
    int SeeEntity(cObjEntity* entity);
    int IsFollowEnded(float mode, float distance, int useDistance);
    int Pain();
    void Blind(const cVector3& point, float seconds);
    // The free hint node within the distances of the point that hides best from it (ObjHintNode
    // search, in ObjBaseAITarget.cpp): the farthest hidden one, else the farthest, else null.
    cObjEntity* FindCoverHintNode(const cVector3& point, float minimum, float maximum);

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;

    // ---- key members ----
    int32_t m_nProbability;
    float m_fPlacementRadius;
    int32_t m_nPresenceOptions;
    int32_t m_nAIProperties;
    char* m_szRelatedEntity; // owned
    int32_t m_nAmmo;
    int32_t m_nAmmoSecondary;
    int32_t m_nWeaponToArm;
    int32_t m_nWeaponSecondary;

    // 1 for the squad members and the protectee the game server makes for a mission (the others
    // come from the level's entity script).
    int32_t m_createdByServer = 0;

    int32_t m_bGiveWeapons;
    int32_t m_bJustSpawned;
    int32_t m_bHintWalker;
    cObjEntity m_pointTarget; // never counted, never in a manager

    // The current target (counted); named apart from the entity's own target-name text. The
    // bots' firing (the weapons' SmartFire) reads it. Only SetTarget and ResetTarget write it.
    cObjEntity* m_aiTarget;
    cVector3 m_vTargetPos;
    cVector3 m_vPoint;
    cVector3 m_vLastPos;
    cObjEntity* m_pLastTarget;
    cObjEntity* m_pDamageInflictor;
    cObjEntity* m_pSpotedTarget;
    cObjEntity* m_pUserEntity;
    cObjEntity* m_pDeadEntity;
    cObjEntity* m_pFiringEntity;
    cVector3 m_vWeaponSoundPos;
    cVector3 m_vMoveSoundPos;
    cVector3 m_vDieSoundPos;
    cVector3 m_vExplosionPos;
    float m_fFollowTimeOut;
    int32_t m_nDifficulty;
    float m_fTaskTimer;
    float m_fRotateLeft;
    int32_t m_nBurst;
    int32_t m_nAmmoAtAttack;
    int32_t m_bWeaponReady;
    float m_fStress;

    // ---- the machinery ----
    const Schedule* m_pSchedule;
    int32_t m_nScheduleCode;
    uint32_t m_interruptMask;
    int32_t m_nCurrentTask;
    int32_t m_nTaskStatus;
    int32_t m_nMonsterState;
    int32_t m_nIdealMonsterState;
    uint32_t m_nConditions;
    uint32_t m_nMemory;
    int32_t m_nFailSchedule;
    float m_fFrameTime;
    float m_fLookTimer;
    float m_fReactionTime;
    float m_fBlindTime;
    float m_fSightRange;
    int32_t m_nDestinationStatus;
    float m_fThinkTime;
    int32_t m_bDisabled;
    float m_fStopCheckClock; // the one-second stop check
    cVector3 m_vStopCheckPos;

    // ---- perception ----
    static constexpr int kMaxSeen = 256;
    cObjEntity* m_seenEntities[kMaxSeen];
    int32_t m_nSeenEntities;

    // ---- sound categories ----
    tSoundCategoryVoice m_soundCategories[kSoundCategories][kSoundVoices];
    float m_fCategoryPeriod[kSoundCategories];
    float m_fCategoryTimer[kSoundCategories];
    int32_t m_nCategoryPending[kSoundCategories];
    int32_t m_nLastSound;

    // ---- locomotion ----
    cVector3* m_pathNodeBuf; // owned
    int32_t m_nPathNodeBufSize;
    int32_t m_nPathNodeBufCount;
    tPathRequest m_pathRequest;
    cVector3 m_vPathGoal;
    cVector3 m_vPathStart;
    // 1 while the request holds only the stand-still stretch the grid gives beyond its searches
    // of a frame; the next stretch then asks for the search again, with these flags.
    int32_t m_bPathWaiting = 0;
    int32_t m_nPathFlags = 0;
    cObjEntity* m_pDestination;
    int32_t m_bDestinationActive;
    int32_t m_bDestinationNewPath;
    float m_fDestinationRadius;
    cObjEntity* m_pCollider;
    int32_t m_bStuckActive;
    int32_t m_nStuckSamples;
    int32_t m_nStuckCount;
    float m_fStuckTravelled = 0.0f;
    // Seconds the window's samples span (the first sample, where the window opened, spans none).
    float m_fStuckTime = 0.0f;
    cVector3 m_vStuckDisplacement{0.0f, 0.0f, 0.0f};
    cVector3 m_vStuckLastPos{0.0f, 0.0f, 0.0f};
    int32_t m_bMakingWay;
    int32_t m_bSteppingAside;
    float m_fStepAsideTime = 0.0f;
    cVector3 m_vStepPoint{0.0f, 0.0f, 0.0f};
    int32_t m_bWasStanding;
    int32_t m_nBumpWalkMode;
    cVector3 m_vColliderPos;
    cVector3 m_vColliderAngle;
    int32_t m_bMakeWayKeepFacing;
    cVector3 m_vStrafePoint;
    int32_t m_bDodging;
    float m_fAvoidTime;

    // ---- targets and pain ----
    float m_fClosestDist;
    int32_t m_nPainState;
    int32_t m_nPainHitType;
    int32_t m_nPainLoops;
    int32_t m_nPainLoopsMin;
    int32_t m_nPainLoopsMax;
    int32_t m_bAvoidingGrenade;
};

cObjEntity* CreatecObjBaseAI();
