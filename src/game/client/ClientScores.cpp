// cQVClient's scores and game over: the statistics of the player list (message 16, a client it
// does not know asked of the server with 72), both team scores with the flag bits (71), and the
// three game-over messages, which stop every sound and clear the view effects.
#include "foundation/debug/Guard.h"
#include "game/GameMessages.h"
#include "game/client/QVClient.h"
#include "sound/Music.h"
#include "sound/QVSoundInterface.h"

#include <cstdio>

int cQVClient::OnStats(cQVClient& c)
{
    GUARD("cQVClient::OnStats");
    tStatsMsg m;
    ReadStatsMsg(c.Reader(), &m);
    tJoinedClient* record = c.FindJoinedClient(m.m_clientId);
    if (!record)
    {
        c.StartMessage(0);
        cGameMsgWriter out(c.GetMessageStream());
        WriteRequestJoinInfoMsg(out, m.m_clientId);
        c.EndMessage(kGameMsgReliable);
        return PARSE_NEXT;
    }
    if (m.m_bits & STATS_KILLS)
        record->m_kills = m.m_kills;
    if (m.m_bits & STATS_SCORE)
        record->m_score = m.m_score;
    if (m.m_bits & STATS_DEATHS)
        record->m_deaths = m.m_deaths;
    if (m.m_bits & STATS_TEAM)
        record->m_team = m.m_team;
    if (m.m_bits & STATS_TEAM_A_SCORE)
        record->m_teamAScore = m.m_teamAScore;
    if (m.m_bits & STATS_TEAM_T_SCORE)
        record->m_teamTScore = m.m_teamTScore;
    if (m.m_bits & STATS_READY)
        record->m_ready = m.m_ready;
    return PARSE_NEXT;
    UNGUARD;
}

int cQVClient::OnGameScores(cQVClient& c)
{
    tGameScoresMsg m;
    ReadGameScoresMsg(c.Reader(), &m);
    c.m_teamAScore = m.m_teamAScore;
    c.m_teamTScore = m.m_teamTScore;
    c.m_flagBits = m.m_flagBits;
    return PARSE_NEXT;
}

void cQVClient::EndOfGame()
{
    GUARD("cQVClient::EndOfGame");
    if (g_soundInterface)
    {
        g_soundInterface->Stop();
        StopMusic();
    }
    ResetClientVisualStates();
    UNGUARD;
}

int cQVClient::OnGameOverSinglePlayer(cQVClient& c)
{
    GUARD("cQVClient::OnGameOverSinglePlayer");
    c.m_bDebriefRequest = 1;
    c.m_bWon = c.Reader().ReadU8(255) == 1 ? 1 : 0;
    c.m_bGameOver = 1;
    c.EndOfGame();
    return PARSE_NEXT;
    UNGUARD;
}

int cQVClient::OnGameOverText(cQVClient& c)
{
    GUARD("cQVClient::OnGameOverText");
    c.m_bShowStats = 1;
    c.m_bGameOver = 1;
    c.m_bCloseGameMenu = 1;
    c.Reader().ReadString(c.m_gameOverText, sizeof c.m_gameOverText);
    c.EndOfGame();
    return PARSE_NEXT;
    UNGUARD;
}
