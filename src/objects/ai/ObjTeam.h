#pragma once
// cObjTeam: the player's squad on the game server of a single-player mission: the player, the
// protectee the squad escorts and up to five agents. The game server owns one; everything else
// reaches it through the server. It keeps counted references to its members, answers look-ups
// for the head-up display and the debriefing, relays attacks on the player and the protectee to
// the agents as per-frame event words, carries out the team commands chosen on the head-up
// display and the one-shot order that makes the civilians near the player get down.
//
// Promises:
// - Every member and attacker it stores holds one reference, given back when replaced, cleared
//   or at InternalRelease (which the server calls before deleting the team).
// - The event words live for one server frame: set during the entity updates, cleared by
//   ClearEvents after them; the attacker references stay until replaced.
// - Operations that query the world switch the BSP link side to the server's and restore the
//   caller's before returning (the head-up display calls them from the client's side).
// Main thread only.

#include <cstdint>

class cObjAgent;
class cObjEntity;
class cObjManager;
class cObjPlayer;
class cObjProtectee;

class cObjTeam
{
public:
    static constexpr int kMaxAgents = 5;
    // Event bits: the player was attacked in this frame; the protectee was.
    static constexpr uint32_t kPlayerAttacked = 0x2000000;
    static constexpr uint32_t kProtecteeAttacked = 0x10000000;
    // The condition bit of a hurt AI.
    static constexpr uint32_t kCondHurt = 0x40;
    // The team's command codes: what ExecCommand and ExecProtecteeCommand take, and the
    // head-up display's orders give.
    enum
    {
        CMD_WAIT_HERE = 1,
        CMD_GO_TO_POINT = 2,
        CMD_FOLLOW_ME = 3,
        CMD_STOP_FIRE = 4,
        CMD_REPORT_STATUS = 5,
        CMD_ATTACK = 6,
        CMD_FLASHBANG = 8,
        CMD_GRENADE = 9,
        CMD_SMOKE = 10,
        CMD_WATCH_DIRECTION = 11,
        CMD_WATCH_PERSON = 12,
        CMD_USE_SENSOR = 13,
        CMD_PROTECTEE_FOLLOW_AGENT = 20,
        CMD_FOLLOW_PERSON = 23,
        CMD_GET_DOWN = 29,
    };

    // Makes the first "obj_protectee" of the entity table (the game server's when none is given)
    // the protectee, with id 15 and name "Protectee".
    cObjTeam();
    explicit cObjTeam(cObjManager* entities);
    virtual ~cObjTeam();

    // ---- members ----
    // A null player only clears the reference.
    void SetPlayer(cObjPlayer* player);
    // Also writes the team, id and name into a non-null protectee. Returns the protectee.
    cObjProtectee* SetProtectee(cObjProtectee* protectee, int id, const char* name);
    // Appends the agent (type 1 point, 2 middle, 3 rear, 4 dynamic, 5 static), placing point,
    // middle and rear agents around the protectee, and writes team, index, type, id and name into
    // it. 0 and nothing done for a null agent or a full table, else 1.
    int AddAgent(cObjAgent* agent, int agentType, int id, const char* name);
    void ClearProtectee();
    void ClearPlayer();
    // Also clears the player events.
    void ClearPlayerAttacker();
    void ClearProtecteeAttacker();
    // Gives back every reference it holds.
    void InternalRelease();

    // ---- look-ups (index: position in the agent table) ----
    cObjAgent* GetAgent(int index);
    int GetAgentCount() const { return m_nAgentCount; }
    // Copies the name into buffer (128 characters); 0 out of range.
    int GetAgentName(int index, char* buffer);
    // -1 out of range.
    int GetAgentId(int index);
    int GetAgentType(int index);
    int GetAgentAction(int index);
    // The first agent in table order with the id, or null.
    cObjAgent* GetAgentById(int id);
    // 0 without a protectee.
    int GetProtecteeName(char* buffer);
    int GetProtecteeId();
    // What the player aims at within 100 units: a protectee (kind 1) or an agent (kind 2) with an
    // id; 1 then, else 0. An aimed protectee becomes the team's when it has none.
    int GetTargetedAgent(int* outId, int* outKind);
    cObjPlayer* GetPlayer() const { return m_pPlayer; }
    cObjProtectee* GetProtectee() const { return m_pProtectee; }
    cObjEntity* GetPlayerAttacker() const { return m_pPlayerAttacker; }
    cObjEntity* GetProtecteeAttacker() const { return m_pProtecteeAttacker; }

    // ---- events ----
    void SetPlayerAttacker(cObjEntity* attacker);
    // The protectee's condition word of its AI frame: a hurt takes its attacker.
    void UpdateProtecteeEvents(uint32_t conditions);
    void ClearEvents();

    // ---- commands ----
    // ids: count agent ids (not table indices) chosen on the head-up display.
    void ExecCommand(int command, const int* ids, int count);
    void ExecProtecteeCommand(int command);
    // Carries out a waiting get-down order.
    void Update(float frameTime);

    // ---- fields ----
    cObjProtectee* m_pProtectee;
    cObjEntity* m_pProtecteeAttacker;
    cObjPlayer* m_pPlayer;
    cObjEntity* m_pPlayerAttacker;
    uint32_t m_nProtecteeEvents;
    uint32_t m_nPlayerEvents;
    int32_t m_nAgentCount;
    cObjAgent* m_agents[kMaxAgents];
    int32_t m_bGetDown;

private:
    // Stores into a reference slot: takes the new reference, gives back the old.
    template <class T> static void Replace(T*& slot, T* entity);
};
