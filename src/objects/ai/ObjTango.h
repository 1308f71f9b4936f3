#pragma once
// cObjTango ("obj_tango"): the terrorist of the single-player missions. A thin class on the AI
// base: it keeps the base machinery and adds its own state and schedule choice, ten schedules
// and five tasks of its own, the memory of the last dead body seen, the flight from live
// grenades, the choice to throw a grenade, the alarm, the warning to the tangos it sees when an
// enemy hurts it, and its tuning by skill level.
//
// Promises:
// - Its enemies are the player, the agents and the protectee, tested by class kind; nothing
//   else makes a tango attack.
// - Schedules and tasks are constant tables; choosing one never allocates.
// - Game server only, main thread, inside the server's entity update. It saves nothing of its
//   own: its parents' fields hold its saved state.

#include "objects/ai/ObjBaseAI.h"

// Memory bit: the tango has committed to an attack (set by the combat choices, cleared when a
// schedule fails, in every idle decision and when combat ends).
inline constexpr uint32_t MEMORY_ENGAGED = 0x80000000u;
// Condition bit: a living protectee was among the entities of the last look.
inline constexpr uint32_t COND_SEE_PROTECTEE = 0x40000000u;

// The tango's own tasks.
enum
{
    TASK_HARASS = 60,
    TASK_SET_INVESTIGATE_TARGET = 61,
    TASK_SET_INVESTIGATE_TIMEOUT = 62,
    TASK_SET_ALARM_TARGET = 63,
    TASK_SOUND_ALARM = 64,
};

// The tango's own schedule codes.
enum
{
    SCHED_TANGO_ACTIVE_IDLE = 31,
    SCHED_TANGO_HARASS = 32,
    SCHED_TANGO_INVESTIGATE = 33,
    SCHED_TANGO_PATROL = 34,
    SCHED_TANGO_DAMAGE_ATTACK = 35,
    SCHED_TANGO_DAMAGE_COVER = 36,
    SCHED_TANGO_CROUCH_AND_WEEP = 37,
    SCHED_TANGO_ATTACK = 38,
    SCHED_TANGO_THROW_GRENADE = 39,
    SCHED_TANGO_SOUND_ALARM = 40,
};

// Tango types of the "type" key; only the sniper changes behaviour.
enum
{
    TANGO_WANDERER = 1,
    TANGO_GUARD = 2,
    TANGO_ASSASIN = 3,
    TANGO_HARASSER = 4,
    TANGO_SNIPPER = 5,
};

class cObjTango : public cObjBaseAI
{
public:
    cObjTango();

    // ---- entity operations, in slot order ----
    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    ~cObjTango() override;
    void Update(float frameTime) override;
    void Spawn() override;
    void Hurt(float amount, cObjEntity* inflictor, cObjEntity* attacker, const cVector3& point,
              const cVector3& direction, int damageType) override;
    int Release() override;

    // ---- AI operations, in slot order ----
    void UpdateStress() override;
    void StartTask(Task* task) override;
    void RunTask(Task* task) override;
    void CompleteTask(Task* task) override;
    void Look(float range) override;
    void OnScheduleChange(int code, uint32_t interruptMask) override;
    void OnScheduleFail(int code, int failCode) override;
    float GetAttackRange() override;
    const Schedule* GetScheduleById(int code) override;
    void GetNewState() override;
    void Preschedule() override;
    const Schedule* GetSchedule() override;
    float GetListenRange() override;
    float GetGunSpread(cVector3 point) override;
    float GetReactionTime() override;

    // ---- added by the tango ----
    // 1 when a grenade may be thrown at the position: 10 to 50 units away, a grenade carried,
    // and, while a grenade is already in hand, no living tango in sight of the target within its
    // damage range.
    virtual int CanUseGrenade(const cVector3& position);
    // 1 while the inventory holds a hand grenade with a grenade left to throw.
    int CarriesGrenade();
    // 1 when the tango chooses to throw: always with an empty gun in hand, else one in three.
    virtual int ShouldUseGrenade();

    // The nearest alarm hint node in sight becomes the target: 1, or 0 with none.
    int SetAlarmTarget();
    void ClearKillTarget();
    // 1 for the tango's enemies: the player, an agent or the protectee.
    static int IsEnemy(cObjEntity* entity);

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;

    int32_t m_nSkillLevel;
    int32_t m_nTangoType;
    cVector3 m_vInvestigatePos;
    float m_fInvestigateTimeOut;

private:
    // The heard death as the place to investigate: 1 when it may and can be seen from here.
    int CanInvestigateDeath();
};

cObjEntity* CreatecObjTango();
