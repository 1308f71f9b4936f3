#pragma once
// cObjTeam: the player's team of agents and the protectee in a single-player mission. The game
// server makes one when it builds the team from the mission plan, steps it each frame around the
// entity updates, and releases and deletes it with the server's entities. Main thread only.

class cObjEntity;

class cObjTeam
{
public:
    cObjTeam();
    virtual ~cObjTeam();

    void SetPlayer(cObjEntity* player);
    // At most 16 agents; the name is kept to 128 characters.
    void AddAgent(cObjEntity* agent, int type, int id, const char* name);
    void SetProtectee(cObjEntity* protectee, int id, const char* name);
    // The per-frame update, and the end of the frame's events after the entity updates.
    void Update(float frameTime);
    void ClearEvents();
    // Lets go of the entity references it holds, before it is deleted.
    void InternalRelease();
    // Remembers the entity that attacked the player.
    void SetPlayerAttacker(cObjEntity* attacker);
    // The agent of an index, null out of range; and how many agents there are.
    cObjEntity* GetAgent(int index);
    int GetAgentCount();
};
