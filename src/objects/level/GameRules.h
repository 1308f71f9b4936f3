#pragma once
// cObjGameRules: how a game is scored and how it ends. The game server owns exactly one for its
// whole life; it is not an entity (outside the entity tables, never saved). The server starts it
// after a level's entities have spawned (StartGame with the level's game_rules_data entity, or
// null), picks the multiplayer game definition (SetMultiPlayerOptions), then calls Update once
// per server frame. It answers the game's type, the score of a kill, the limits, whether players
// start armed and the debriefing lines, and ends the game through GameOver, after which it calls
// the server's GameOver once, a short delay later.
//
// Main thread only, inside the server's frame.

#include "foundation/common/List.h"
#include "objects/level/CompactServerInfo.h"

class cObjEntity;
class cObjGameRulesData;
struct tMPGameType;

class cObjGameRules
{
public:
    cObjGameRules();
    virtual ~cObjGameRules();
    virtual void Update(float frameTime);

    void StartGame(cObjGameRulesData* data);
    void SetMultiPlayerOptions(int index);
    void CheckEndGameCondition();
    void GameOver(int win, const char* message);
    void RequestGameOver(int win, const char* message);
    int IsGameFinished() const { return m_bGameOver; }
    int GetGameType() const { return m_nGameType; }
    const tMPGameType* GetMPGT() const;
    int GetKillingScore(cObjEntity* killer, cObjEntity* victim);
    int GetKillLimit() const;
    int GetFlagCaptureLimit() const;
    float GetTimeLimit() const;
    int GetRespawnLimit() const;
    int GetCiviliansKilledLimit() const;
    int PlayerIsInitialyArmed() const;
    void AddDebriefMsg(const char* text);
    void ClearDebriefing();
    int GetDebriefLineCount() const { return m_debriefing.Count(); }
    // The line stays the rules'. Index 0 of an empty list gives null; any other index must lie
    // below the count.
    const char* GetDebriefLine(int index) const
    {
        if (index == 0 && m_debriefing.Count() == 0)
            return nullptr;
        return *m_debriefing.Get(index);
    }
    void DumpDebriefing();
    void GetCompactServerInfo(tCompactServerInfo* out);

    cObjGameRulesData* m_rulesData = nullptr; // not owned
    int m_nMaxAlive = 0;
    int m_nMaxAliveTeamA = 0;
    int m_nMaxAliveTeamT = 0;
    int m_nGameType = 32;
    int m_nMPGame = -1; // -1: single player
    float m_time = 0;
    float m_checkTimer = 0;
    float m_gameOverTime = 0;
    int m_bGameOver = 0;
    int m_bWin = 0;
    int m_nRound = 1;
    cList<char*> m_debriefing{16, 16}; // owned heap texts
    int m_bRequestGameOver = 0;
    int m_bRequestWin = 0;
    char m_requestMessage[1024] = {};
};
