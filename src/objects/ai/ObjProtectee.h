#pragma once
// cObjProtectee ("obj_protectee"): the person the player's squad escorts in a single-player
// mission. A civilian that follows, waits, walks to a point or crouches when a character tells
// it to, carries the three formation markers of the point, middle and rear agents around itself,
// and tells the team when it is attacked. Its alarm and courage reactions are the civilian's.
//
// Promises:
// - The commanding character is one counted reference, given back on the next command, when it
//   dies, on Release and at destruction; the team pointer is not counted (the team clears it).
// - The markers are plain entities in no manager, born with the one reference the protectee
//   holds; it gives that back when it goes, so an agent still following a marker keeps it alive
//   until it lets go.
// - Game server only, main thread, inside the server's entity update; Draw runs on the client's
//   debug view.

#include "objects/ai/CountedEntityRef.h"
#include "objects/ai/ObjCivilian.h"

class cObjTeam;

class cObjProtectee : public cObjCivilian
{
public:
    // A protectee command was given (condition) and stays in force (memory).
    static constexpr uint32_t COND_PROTECTEE_COMMAND = 0x40000000;
    static constexpr uint32_t MEMORY_PROTECTEE_COMMAND = 0x40000000;

    // The protectee's task ids.
    enum
    {
        TASK_SET_COMMAND_AGENT_TARGET = 69,
        TASK_SET_COMMAND_POINT_TARGET = 70,
        TASK_SET_CROUCH = 71,
        TASK_APPLY_FORCE = 72,
    };

    // The protectee's schedule codes (42 to 44 replace the civilian's).
    enum
    {
        SCHED_REFUSE_COMMAND = 39,
        SCHED_CROUCH = 40,
        SCHED_UNCROUCH = 42,
        SCHED_FOLLOW_AGENT = 43,
        SCHED_GO_TO_POINT = 44,
        SCHED_STOP = 45,
        SCHED_APPLY_FORCE = 46,
        SCHED_TOGGLE_CROUCH = 47,
    };

    // Commands (m_nCommand).
    enum
    {
        PCMD_FOLLOW = 1,
        PCMD_MOVE_TO = 2,
        PCMD_WAIT = 3,
        PCMD_PUSH_AWAY = 4,
        PCMD_TOGGLE_CROUCH = 5,
    };

    // The frame offsets of the point, middle and rear markers (the same as the team's places).
    static const cVector3 kMarkerOffsets[3];

    cObjProtectee();

    // ---- overrides, in slot order ----
    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    ~cObjProtectee() override;
    void Draw() override;
    void Update(float frameTime) override;
    void Spawn() override;
    void Use(int mode, cObjEntity* activator) override;
    void Hurt(float amount, cObjEntity* inflictor, cObjEntity* attacker, const cVector3& point,
              const cVector3& direction, int damageType) override;
    int Release() override;
    void StartTask(Task* task) override;
    void OnScheduleChange(int code, uint32_t interruptMask) override;
    const Schedule* GetScheduleById(int code) override;
    void Preschedule() override;
    const Schedule* GetSchedule() override;

    // ---- commands in a character's name; each answers 1 ----
    int FollowAgent(cObjEntity* character);
    int MoveTo(cObjEntity* character, const cVector3& point);
    // A null character clears the commanding character.
    int WaitHere(cObjEntity* character);
    // Nothing at all when the protectee sees the character within 2 units.
    int ApplyForce(cObjEntity* character);
    int CommandCrouch(cObjEntity* character);

    // ---- other operations ----
    void SetCommandAgent(cObjEntity* character);
    void ClearCommandAgent();
    cObjEntity* GetCommandAgent() const { return m_pCommandAgent.Get(); }
    // The living character that last hurt the protectee, or null.
    cObjEntity* GetAttacker();
    // Pushes the protectee along the direction (task 72).
    void TaskApplyForce(const cVector3& direction);
    // Moves the markers to the gun position plus the offsets turned by the yaw.
    void PlaceMarkers();

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;

    uint32_t m_nLastUseTime = 0; // the protectee's own, beside the civilian's; 0 never used
    int32_t m_nCommand = 0;
    cObjTeam* m_pTeam = nullptr; // not counted
    cVector3 m_vCommandPoint{0.0f, 0.0f, 0.0f};
    cCountedEntityRef m_pCommandAgent;
    // The formation places of the point, middle and rear agents (null until it spawns).
    cObjEntity* m_pPointMarker = nullptr;
    cObjEntity* m_pRearMarker = nullptr;
    cObjEntity* m_pMiddleMarker = nullptr;

    // ---- written by the team (cObjTeam::SetProtectee) ----
    char m_szName[128] = "Zelt";
    int32_t m_nId = -1; // game-data character id
};

cObjEntity* CreatecObjProtectee();
