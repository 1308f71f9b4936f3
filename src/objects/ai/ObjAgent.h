#pragma once
// cObjAgent ("obj_agent"): a member of the player's squad in single-player missions, an AI
// character that keeps its formation place around the protectee, obeys the team's commands,
// fights back when the player or the protectee is attacked and talks on the radio (voice files
// played on the server's machine, "This is <name>: <text>" lines sent to every client). An agent
// outside the team (placed by a level) is a static agent and sends no radio text.
//
// Promises:
// - The person of a person command is one counted reference, given back on the next command,
//   on Release and at destruction; the team pointer is not counted (the team clears it).
// - Schedules are constant tables; the radio path is a fixed buffer: a frame allocates nothing.
// - Game server only, main thread, inside the server's entity update.
//
// Split by topic: ObjAgent.cpp (life, schedules and their choice, tasks), ObjAgentCommands.cpp
// (the commands, use and hurt), ObjAgentRadio.cpp (voices, radio texts, status and crowd reports).

#include "objects/ai/CountedEntityRef.h"
#include "objects/ai/ObjBaseAI.h"

class cObjTeam;

// Agent types: the formation place an agent keeps.
enum
{
    AGENT_POINT = 1,
    AGENT_MIDDLE = 2,
    AGENT_REAR = 3,
    AGENT_DYNAMIC = 4,
    AGENT_STATIC = 5,
};

class cObjAgent : public cObjBaseAI
{
public:
    // Condition and memory bits of the agent (the same numbers mean other things elsewhere).
    static constexpr uint32_t COND_NEW_COMMAND = 0x100000;
    // Shares its bit with the base's COND_DESTINATION_LOST.
    static constexpr uint32_t COND_PLAYER_ATTACKED = 0x2000000;
    static constexpr uint32_t COND_PROTECTEE_ATTACKED = 0x10000000;
    static constexpr uint32_t MEMORY_COMMAND = 0x100000;
    static constexpr uint32_t MEMORY_WARNED = 0x200000;
    static constexpr uint32_t MEMORY_ATTACKING = 0x80000000;

    // The agent's task ids.
    enum
    {
        TASK_SET_POINT_POSITION_TARGET = 60,
        TASK_SET_MIDDLE_POSITION_TARGET = 61,
        TASK_SET_REAR_POSITION_TARGET = 62,
        TASK_SET_PERSON_TARGET = 63,
        TASK_JOIN_TEAM = 64,
        TASK_SET_PLAYER_TARGET = 65,
        TASK_REPORT_STATUS = 66,
        TASK_SCAN_CROWD = 67,
    };

    // The agent's schedule codes.
    enum
    {
        SCHED_AGENT_IDLE = 31,
        SCHED_FOLLOW_POINT_POSITION = 32,
        SCHED_FOLLOW_MIDDLE_POSITION = 33,
        SCHED_FOLLOW_REAR_POSITION = 34,
        SCHED_WATCH_DIRECTION = 35,
        SCHED_WATCH_PERSON = 36,
        SCHED_ATTACK_PERSON = 37,
        SCHED_STOP_FIRE = 38,
        SCHED_JOIN_TEAM = 39,
        SCHED_TAKE_COVER = 40,
        SCHED_SHADOW_PERSON = 41,
        SCHED_GO_TO_POINT = 42,
        SCHED_FOLLOW_PERSON = 43,
        SCHED_REPORT_STATUS = 44,
        SCHED_FOLLOW_PLAYER = 45,
        SCHED_WAIT_HERE = 46,
        SCHED_USE_SENSOR = 47,
        SCHED_STATIC_IDLE = 48,
        SCHED_WARN_SPOTED_ENEMY = 49,
        SCHED_AGENT_LAST = 49,
    };

    // Command codes (m_nCommand).
    enum
    {
        CMD_WATCH_DIRECTION = 1,
        CMD_WATCH_PERSON = 2,
        CMD_SNIPE = 3,
        CMD_ATTACK_PERSON = 4,
        CMD_STOP_FIRE = 5,
        CMD_JOIN_TEAM = 6,
        CMD_CARRY_ON = 7,
        CMD_TAKE_COVER = 8,
        CMD_SHADOW_PERSON = 9,
        CMD_GO_TO_POINT = 10,
        CMD_FOLLOW_PERSON = 11,
        CMD_WAIT_HERE = 12,
        CMD_REPORT_STATUS = 13,
        CMD_USE_SENSOR = 14,
        CMD_THROW_FLASHBANG = 15,
        CMD_THROW_GRENADE = 16,
        CMD_THROW_SMOKE = 17,
    };

    // Radio codes of PlaySound (the base's sound categories play nothing here).
    enum
    {
        RADIO_ALL_CLEAR = 13,
        RADIO_BAD_GUYS_IN_SIGHT = 14,
        RADIO_BADLY_INJURED = 15,
        RADIO_INJURED = 16,
        RADIO_ROGER = 17,
        RADIO_TASK_DONE = 18,
        RADIO_CANT_COMPLY = 19,
        RADIO_IN_CONTACT = 20,
        RADIO_IM_HIT = 21,
    };

    cObjAgent();

    // ---- overrides, in slot order ----
    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    ~cObjAgent() override;
    void Update(float frameTime) override;
    void Spawn() override;
    void Use(int mode, cObjEntity* activator) override;
    void Hurt(float amount, cObjEntity* inflictor, cObjEntity* attacker, const cVector3& point,
              const cVector3& direction, int damageType) override;
    int Release() override;
    void PlaySound(int code) override;
    int IsDesirableTarget(cObjEntity* entity) override;
    void StartTask(Task* task) override;
    void OnScheduleChange(int code, uint32_t interruptMask) override;
    const Schedule* GetScheduleById(int code) override;
    void GetNewState() override;
    void Preschedule() override;
    const Schedule* GetSchedule() override;
    int ShouldStrafe() override;

    // ---- the commands (the team's ExecCommand and Use call them) ----
    // 1 taken, 0 refused (the point is hidden from the agent, or there is no level).
    int WatchDirection(const cVector3& point);
    int WatchPerson(cObjEntity* person);
    int Snipe(const cVector3& point);
    int AttackPerson(cObjEntity* person);
    int StopFire();
    int JoinTeam();
    int CarryOn();
    int TakeCover();
    int ShadowPerson(cObjEntity* person);
    int GoToPoint(const cVector3& point);
    int FollowPerson(cObjEntity* person);
    int WaitHere();
    int ReportStatus();
    int UseSensor();
    // kind: 1 flashbang, 2 smoke, 3 grenade. Always 0.
    int ThrowGrenade(const cVector3& point, int kind);

    // ---- other operations ----
    // The schedule code of the current command, or 0.
    int GetCommand();
    void SetPerson(cObjEntity* person);
    void ClearPerson();
    cObjEntity* GetPerson() const { return m_pPerson.Get(); }
    // Sends "This is <name>: <text>" to every client; nothing without a team.
    void Report(const char* text);
    cObjEntity* GetProtectee();
    int CanFire();
    // The damage inflictor or spotted target while it lives and is an AI, else null.
    cObjEntity* GetAttacker();
    cObjEntity* GetSpotedEntity();
    int GetCommonSchedule();
    int GetPointAgentSchedule();
    int GetMiddleAgentSchedule();
    int GetRearAgentSchedule();
    int GetDynamicAgentSchedule();
    int GetStaticAgentSchedule();
    void TaskReportStatus();
    void TaskScanCrowd();
    // Plays a voice file now through the sound interface (skipped without one).
    static void PlayRadioFile(const char* path);

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
    // A static agent says "bad guys in sight" once in the program's run; tests reset it.
    static int s_bStaticSightReported;

    // ---- written by the team (cObjTeam::AddAgent) ----
    int32_t m_nTeamIndex = -1;
    cObjTeam* m_pTeam = nullptr; // not counted
    int32_t m_nAgentType = AGENT_STATIC;
    int32_t m_nCommand = -1; // the last command given; -1 none
    char m_szName[128] = "Zelt";
    int32_t m_nId = -1; // game-data character id

    // ---- the agent's own ----
    int32_t m_nPlayerHits = 0;
    uint32_t m_nLastUseTime = 0; // tick count; 0: never used
    cCountedEntityRef m_pPerson;
    int32_t m_bHitReported = 0;
    int32_t m_bRadioPending = 0;
    float m_fRadioDelay = 0.0f;
    char m_szRadioSound[260] = "";
};

cObjEntity* CreatecObjAgent();
