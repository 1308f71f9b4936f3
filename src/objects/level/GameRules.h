#pragma once
// cObjGameRules: how a game is scored and how it ends. The game server owns exactly one for its
// whole life; it is not an entity (outside the entity tables, never saved). The server starts it
// after a level's entities have spawned (StartGame with the level's game_rules_data entity, or
// null), picks the multiplayer game definition (SetMultiPlayerOptions), then calls Update once
// per server frame. It answers the game's type, the score of a kill, the limits, whether players
// start armed and the debriefing lines, and ends the game through GameOver, after which it calls
// the server's GameOver once, a short delay later.
//
// The level's rules entity is kept as an (id, serial) pair of the server's table: a level script
// may remove it, and a stale pair reads as none.
//
// cObjGameRulesData ("game_rules_data"): the level's single-player settings (game type,
// civilians-killed limit, whether the player starts armed) and the targets fired when the game
// starts. It does nothing when updated or drawn and saves nothing of its own.
//
// Main thread only, inside the server's frame.

#include "entity/ObjEntity.h"
#include "foundation/common/List.h"
#include "objects/level/CompactServerInfo.h"

#include <cstddef>

struct tMPGameType;

class cObjGameRulesData : public cObjEntity
{
public:
    cObjGameRulesData();

    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    ~cObjGameRulesData() override;

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;

    int32_t m_playerProperties = 0; // "player properties"; bit 1 "Weapon In Hands"
    int32_t m_nGameType = 0;        // "game type": 0 kill all tangos, 32 ai driven, 33 cutscene
    int32_t m_nCiviliansKilledLimit = 0;
    int32_t m_bTargetsFired = 0;
};

cObjEntity* CreatecObjGameRulesData();

// Game types.
enum
{
    GAMETYPE_KILL_ALL_TANGOS = 0,
    GAMETYPE_SURVIVAL = 1,
    GAMETYPE_DEATHMATCH = 2,
    GAMETYPE_TEAM_DEATHMATCH = 3,
    GAMETYPE_CTF = 4,
    GAMETYPE_AI_DRIVEN = 32,
    GAMETYPE_CUTSCENE = 33,
};

// "No limit" of the kill, capture and respawn limits.
inline constexpr int kNoGameLimit = 0x100000;

class cObjGameRules
{
public:
    cObjGameRules();
    virtual ~cObjGameRules();
    virtual void Update(float frameTime);

    cObjGameRules(const cObjGameRules&) = delete;
    cObjGameRules& operator=(const cObjGameRules&) = delete;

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
    // The level's rules entity, or null when there is none or it has left the server's table.
    cObjGameRulesData* GetRulesData() const;

    int32_t m_rulesDataId = -1; // the entity given to StartGame, as a pair of the server's table
    int32_t m_rulesDataSerial = 0;
    int m_nMaxAlive = 0;
    int m_nMaxAliveTeamA = 0;
    int m_nMaxAliveTeamT = 0;
    int m_nGameType = 255; // 255 until the first StartGame: no game yet
    int m_nMPGame = -1;    // -1: single player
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

private:
    // Whether the server plays a single-player game (its game kind 1); without a server, whether
    // no multiplayer definition is chosen.
    int IsSinglePlayer() const;
    // Debriefing line of the match winner by the server's two team scores.
    void AddMatchWinnerLine();
    void PlayAnnouncement(const char* file);
};
