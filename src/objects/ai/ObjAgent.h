#pragma once
// cObjAgent ("obj_agent"): a member of the player's squad in single-player missions, an AI
// character that keeps its formation place around the protectee, obeys the team's commands and
// talks on the radio. Declared with the fields the team writes and the command operations the
// team calls; the artificial intelligence gives the operations their bodies (pure until then,
// see ObjCivilian.h) and adds the rest of the class.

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
    // ---- the team's commands; each answers 1 when taken (WatchDirection: 0 when refused;
    // ThrowGrenade always 0) ----
    virtual int WatchDirection(const cVector3& point) = 0;
    virtual int WatchPerson(cObjEntity* person) = 0;
    virtual int AttackPerson(cObjEntity* person) = 0;
    virtual int StopFire() = 0;
    virtual int GoToPoint(const cVector3& point) = 0;
    virtual int FollowPerson(cObjEntity* person) = 0;
    virtual int WaitHere() = 0;
    virtual int ReportStatus() = 0;
    virtual int UseSensor() = 0;
    // kind: 1 flashbang, 2 smoke, 3 grenade.
    virtual int ThrowGrenade(const cVector3& point, int kind) = 0;

    // ---- written by the team (cObjTeam::AddAgent) ----
    int32_t m_nTeamIndex = -1;
    cObjTeam* m_pTeam = nullptr; // not counted
    int32_t m_nAgentType = AGENT_STATIC;
    int32_t m_nCommand = -1; // the last command given; -1 none
    char m_szName[128] = "Zelt";
    int32_t m_nId = -1; // game-data character id
};
