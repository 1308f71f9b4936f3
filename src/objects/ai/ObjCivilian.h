#pragma once
// cObjCivilian ("obj_civilian"): the bystander of single-player levels. An AI character that
// idles at hint nodes, can hold a conversation, follows a character that uses it, and once
// alarmed reacts through its stress (0 to 4) and the courage level the level designer gave it:
// it takes cover, runs in panic (even across a shooter's line of fire), asks the player for help
// or crouches and weeps. Killing one counts against the killer. The protectee derives from it.
//
// Promises:
// - The three entities it remembers (the civilian next to it, the last agent or player seen,
//   a stressed civilian next to it) are counted references, given back on every overwrite, when
//   they die, on Release and on destruction.
// - Schedules, tasks and the courage tables are constant data; choosing never allocates.
// - Game server only, main thread, inside the server's entity update. Callers find civilians by
//   their script class kind ("obj_civilian"), never by their dynamic type.
//
// Split: ObjCivilian.cpp (class data, life, senses, use, damage, tasks), ObjCivilianCourage.cpp
// (state and schedule choice, the courage tables, stress).

#include "objects/ai/ObjBaseAI.h"

// Condition bit a get-down order raises on a civilian.
inline constexpr uint32_t COND_GET_DOWN = 0x20000;
// Condition bit that asks for a conversation (nothing raises it on its own).
inline constexpr uint32_t COND_CONVERSATION = 0x100000;

// The alarmed state in which the courage tables choose.
inline constexpr int MONSTERSTATE_PANIC = 7;

// The civilian's own tasks.
enum
{
    TASK_SET_SPOTED_CIVILIAN_TARGET = 60,
    TASK_USE_SPOTED_CIVILIAN = 61,
    TASK_CONVERSATE = 62,
    TASK_FIND_LINE_OF_FIRE_TARGET = 63,
    TASK_FIND_FRIENDLY_AGENT = 64,
    TASK_STORE_SPOTED_POS = 65,
    TASK_NOTHING = 66,
    TASK_SET_SPOTED_AGENT_TARGET = 67,
};

// The civilian's own schedule codes (7 replaces the base's "Crouch And Weep").
enum
{
    SCHED_CIVILIAN_CROUCH_AND_WEEP = 7,
    SCHED_CIVILIAN_CONVERSATION = 31,
    SCHED_CIVILIAN_ACTIVE_IDLE = 32,
    SCHED_CIVILIAN_CONTACT_AGENT = 33,
    SCHED_CIVILIAN_COVER_NEAR_AGENTS = 34,
    SCHED_CIVILIAN_ASK_HELP = 35,
    SCHED_CIVILIAN_COVER_AND_FOLLOW = 36,
    SCHED_CIVILIAN_ASK_QUESTION = 37,
    SCHED_CIVILIAN_PANIC_STREAM = 38,
    SCHED_CIVILIAN_PANIC_FROM_SOUND = 41,
    SCHED_CIVILIAN_PANIC_FROM_SPOTED = 42,
    SCHED_CIVILIAN_PANIC_FROM_SOUND_2 = 43,
    SCHED_CIVILIAN_PANIC_FROM_ENEMY = 44,
};

// Courage levels of the "courage level" key.
enum
{
    COURAGE_LOW = 1,
    COURAGE_MEDIUM = 2,
    COURAGE_HIGH = 3,
};

class cObjCivilian : public cObjBaseAI
{
public:
    cObjCivilian();

    // ---- entity and character operations, in slot order ----
    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    ~cObjCivilian() override;
    void Draw() override;
    void Spawn() override;
    void OnHit(cObjEntity* other, const cVector3& point, const cVector3& direction) override;
    void Use(int mode, cObjEntity* activator) override;
    void Hurt(float amount, cObjEntity* inflictor, cObjEntity* attacker, const cVector3& point,
              const cVector3& direction, int damageType) override;
    int Release() override;

    // ---- AI operations, in slot order ----
    void UpdateStress() override;
    void StartTask(Task* task) override;
    void RunTask(Task* task) override;
    void Look(float range) override;
    void OnScheduleChange(int code, uint32_t interruptMask) override;
    const Schedule* GetScheduleById(int code) override;
    void GetNewState() override;
    void Preschedule() override;
    const Schedule* GetSchedule() override;

    // Raises COND_GET_DOWN unless the civilian already runs its "Get Down" schedule (code 14).
    // Virtual so the team's tests can count the orders.
    virtual void OrderGetDown();

    // ---- non-virtual operations ----
    // Stops, then starts a conversation move differing from the partner's.
    void Conversate();
    // The free hint node the civilian would reach across the shooter's line of fire, farthest
    // from it, becomes the target: 1, or 0 with none.
    int FindTargetInLineOfFire(cObjEntity* shooter);
    // The player within the radius (0: 50) and in sight becomes the target: 1, or 0.
    int FindFriendlyAgent(float radius);
    // The stress rules by courage, on the frame's conditions: the first that applies sets the
    // stress, none leaves it. Preschedule runs them once a think.
    void ApplyStressRules();
    // The courage tables of the alarmed state.
    const Schedule* GetScheduleLowCourage();
    const Schedule* GetScheduleMediumCourage();
    const Schedule* GetScheduleHighCourage();

    void SetSpotedCivilian(cObjEntity* entity) { m_pSpotedCivilian.Set(entity); }
    void ClearSpotedCivilian() { m_pSpotedCivilian.Set(nullptr); }
    void SetSpotedAgent(cObjEntity* entity) { m_pSpotedAgent.Set(entity); }
    void ClearSpotedAgent() { m_pSpotedAgent.Set(nullptr); }
    void SetStressedCivilian(cObjEntity* entity) { m_pStressedCivilian.Set(entity); }
    void ClearStressedCivlian() { m_pStressedCivilian.Set(nullptr); }

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;

    // A counted entity reference: the new one is taken before the old one goes back.
    class cCountedRef
    {
    public:
        cCountedRef() = default;
        cCountedRef(const cCountedRef&) = delete;
        cCountedRef& operator=(const cCountedRef&) = delete;
        ~cCountedRef() { Set(nullptr); }
        void Set(cObjEntity* entity)
        {
            if (entity)
                entity->AddRef();
            cObjEntity* old = m_entity;
            m_entity = entity;
            if (old)
                old->InternalRelease();
        }
        cObjEntity* Get() const { return m_entity; }

    private:
        cObjEntity* m_entity = nullptr;
    };

    cCountedRef m_pSpotedCivilian;
    int32_t m_nCourage;
    uint32_t m_nLastUseTime; // tick count of the last accepted use; 0 never
    cCountedRef m_pSpotedAgent;
    cCountedRef m_pStressedCivilian;

    // The milliseconds between two accepted uses.
    static constexpr uint32_t kUseInterval = 2000;

protected:
    // Sets the fail schedule and returns the schedule of the code.
    const Schedule* Choose(int failCode, int code);
};

cObjEntity* CreatecObjCivilian();
