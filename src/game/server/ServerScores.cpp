// cQVServer's scores and statistics: each client's kills, score and deaths with their changed
// bits, both team scores, the limits that end a game through the rules, and the messages that
// tell the clients what changed (16 per changed client once a frame, 71 per client on change).
#include "entity/ObjEntity.h"
#include "foundation/debug/Guard.h"
#include "game/GameMessages.h"
#include "game/server/QVServer.h"
#include "objects/level/GameRules.h"

#include <cstdio>

// Zeroes each statistic whose bit is missing from keepBits, with the team going to TEAM_NONE. For
// example, STATS_TEAM | STATS_READY keeps the team and the ready state and clears kills, score,
// deaths and both team scores. An unknown id changes nothing.
void cQVServer::InitClientStats(int clientId, uint8_t keepBits)
{
    GUARD("cQVServer::InitClientStats");
    ClientInfo* info = GetClientInfo(clientId);
    if (!info)
        return;
    // Kept values are marked as well, so the next changed-only pack carries the full set for this
    // client.
    info->m_statsChanged = STATS_ALL;
    if (!(keepBits & STATS_KILLS))
        info->m_kills = 0;
    if (!(keepBits & STATS_SCORE))
        info->m_score = 0;
    if (!(keepBits & STATS_DEATHS))
        info->m_deaths = 0;
    if (!(keepBits & STATS_TEAM))
        info->m_team = TEAM_NONE;
    if (!(keepBits & STATS_TEAM_A_SCORE))
        info->m_teamAScore = 0;
    if (!(keepBits & STATS_TEAM_T_SCORE))
        info->m_teamTScore = 0;
    if (!(keepBits & STATS_READY))
        info->m_ready = 0;
    // The per-client bits alone are not enough: BuildStatsSegment returns before looking at any
    // record while this flag is 0.
    m_bClientListChanged = 1;
    UNGUARD;
}

void cQVServer::AddClientKill(int clientId)
{
    GUARD("cQVServer::AddClientKill");
    ClientInfo* info = GetClientInfo(clientId);
    if (!info)
        return;
    ++info->m_kills;
    info->m_statsChanged |= STATS_KILLS;
    m_bClientListChanged = 1;
    // The kill is counted before the test, so with a limit of 20 the twentieth kill asks for the
    // end of the game.
    if (m_gameRules && info->m_kills >= m_gameRules->GetKillLimit())
        m_gameRules->RequestGameOver(1, "Kill limit hit!");
    UNGUARD;
}

// Takes the new total, not a difference. An equal value returns early, so setting the same score
// again marks nothing for sending; SetClientDeaths works the same way.
void cQVServer::SetClientScore(int clientId, int score)
{
    ClientInfo* info = GetClientInfo(clientId);
    if (!info || info->m_score == score)
        return;
    info->m_score = score;
    info->m_statsChanged |= STATS_SCORE;
    m_bClientListChanged = 1;
}

void cQVServer::SetClientDeaths(int clientId, int deaths)
{
    ClientInfo* info = GetClientInfo(clientId);
    if (!info || info->m_deaths == deaths)
        return;
    info->m_deaths = deaths;
    info->m_statsChanged |= STATS_DEATHS;
    m_bClientListChanged = 1;
}

int cQVServer::GetClientKills(int clientId)
{
    const ClientInfo* info = GetClientInfo(clientId);
    return info ? info->m_kills : -1;
}

int cQVServer::GetClientScore(int clientId)
{
    const ClientInfo* info = GetClientInfo(clientId);
    return info ? info->m_score : -1;
}

int cQVServer::GetClientDeaths(int clientId)
{
    const ClientInfo* info = GetClientInfo(clientId);
    return info ? info->m_deaths : -1;
}

void cQVServer::AddClientScore(cObjEntity* entity, int points)
{
    if (ClientInfo* info = GetClientInfo(GetPlayerId(entity)))
        info->m_score += points;
}

// The score comes from the rules, and without rules it stays as it is while the kill still counts.
// A player who kills himself gets the rules' score for it but no kill, and so cannot reach the
// kill limit that way.
void cQVServer::AddKillingScoreForPlayer(cObjEntity* killer, cObjEntity* victim)
{
    GUARD("cQVServer::AddKillingScoreForPlayer");
    const int id = GetPlayerId(killer);
    ClientInfo* info = GetClientInfo(id);
    if (!info)
        return;
    if (m_gameRules)
        SetClientScore(id, info->m_score + m_gameRules->GetKillingScore(killer, victim));
    if (killer != victim)
        AddClientKill(id);
    // The second test matters for a victim that is of both kinds: a protectee is left out of the
    // civilian count.
    if (victim && victim->IsEntityKindOf("obj_civilian") &&
        !victim->IsEntityKindOf("obj_protectee"))
    {
        // This count has no field in the stats message, so the text line is what reports it.
        const int count = ++info->m_civilianKills;
        char line[kGameTextSize];
        if (count == 1)
            snprintf(line, sizeof line, "You've killed 1 civilian.");
        else
            snprintf(line, sizeof line, "You've killed %d civilians.", count);
        SendTextMessage(line, 0, -1);
        if (m_gameRules && count >= m_gameRules->GetCiviliansKilledLimit())
            m_gameRules->RequestGameOver(0, "Too many civilian casualties!");
    }
    UNGUARD;
}

// Any team other than TEAM_SPECOPS is credited to the T side. The server's total is the master
// value, copied into every client's record so that PackStats can read it from there.
void cQVServer::AddTeamScore(int team, int points)
{
    GUARD("cQVServer::AddTeamScore");
    // A reference, so the addition below changes the server's own member, which
    // SendChangedGameScores reads too.
    int32_t& total = team == TEAM_SPECOPS ? m_teamAScore : m_teamTScore;
    const uint8_t bit = team == TEAM_SPECOPS ? STATS_TEAM_A_SCORE : STATS_TEAM_T_SCORE;
    total += points;
    for (auto& [id, info] : m_clients)
    {
        (team == TEAM_SPECOPS ? info.m_teamAScore : info.m_teamTScore) = total;
        info.m_statsChanged |= bit;
    }
    m_bClientListChanged = 1;
    // The new total is compared, so points may jump past the limit: 4 plus 2 gives 6 and ends a
    // game with a limit of 5.
    if (m_gameRules && total >= m_gameRules->GetFlagCaptureLimit())
    {
        char line[64];
        snprintf(line, sizeof line, "%s win!", GetTeamName(team));
        m_gameRules->RequestGameOver(1, line);
    }
    UNGUARD;
}

void cQVServer::AddTeamAScore(int points)
{
    AddTeamScore(TEAM_SPECOPS, points);
}

void cQVServer::AddTeamTScore(int points)
{
    AddTeamScore(TEAM_TANGO, points);
}

// Goes straight to one record without looking at m_bClientListChanged. With full 0 it also uses up
// that client's changed bits, so a later changed-only BuildStatsSegment skips the client until
// something changes again.
void cQVServer::PackStatsForClient(int clientId, cByteStream* buffer, int full)
{
    GUARD("cQVServer::PackStatsForClient");
    if (ClientInfo* info = GetClientInfo(clientId))
        PackStats(clientId, info, buffer, full);
    UNGUARD;
}

void cQVServer::PackStats(int clientId, ClientInfo* info, cByteStream* buffer, int full)
{
    GUARD("cQVServer::PackStats");
    // A null buffer returns before the bits are cleared, so the change stays pending.
    if (!buffer || (!full && !(info->m_statsChanged & STATS_ALL)))
        return;
    tStatsMsg m;
    m.m_clientId = clientId;
    m.m_bits = full ? uint8_t(STATS_ALL) : uint8_t(info->m_statsChanged & STATS_ALL);
    m.m_kills = info->m_kills;
    m.m_score = info->m_score;
    m.m_deaths = info->m_deaths;
    m.m_team = info->m_team;
    m.m_teamAScore = info->m_teamAScore;
    m.m_teamTScore = info->m_teamTScore;
    m.m_ready = info->m_ready;
    cGameMsgWriter out(*buffer);
    WriteStatsMsg(out, m);
    // A full pack leaves the pending bits alone, so the next changed-only pack still carries those
    // changes.
    if (!full)
        info->m_statsChanged = 0;
    UNGUARD;
}

// Changes pass two gates: the list flag says that some record changed, then PackStats skips the
// records without changed bits. With full nonzero both gates are open and neither is reset.
void cQVServer::BuildStatsSegment(cByteStream* buffer, int full)
{
    GUARD("cQVServer::BuildStatsSegment");
    if (m_clients.empty() || (!full && !m_bClientListChanged))
        return;
    // The record at hand, not looked up again by its id.
    for (auto& [id, info] : m_clients)
        PackStats(id, &info, buffer, full);
    if (!full)
        m_bClientListChanged = 0;
    UNGUARD;
}

// Packing clears the changed bits, so a lost message would not be repeated by the next call; it
// goes out as kGameMsgReliable. When nothing changed the segment may add no bytes, and EndMessage
// is not called.
void cQVServer::SendClientStats()
{
    GUARD("cQVServer::SendClientStats");
    StartMessage(0);
    BuildStatsSegment(&m_message, 0);
    if (m_message.GetLength() > 0)
        EndMessage(-1, kGameMsgReliable, 1);
    UNGUARD;
}

// The bytes are built once and reused while both scores and the flag bits stay the same: sixteen
// clients told of one change cost one build and sixteen sends. The client's m_last values are
// recorded first, and no comparison with them is made here.
void cQVServer::SendChangedGameScores(int clientIndex, ClientInfo* info)
{
    GUARD("cQVServer::SendChangedGameScores");
    info->m_lastTeamAScore = m_teamAScore;
    info->m_lastTeamTScore = m_teamTScore;
    info->m_lastFlagBits = m_flagBits;
    // The length test covers the first use, when the remembered values could already equal the
    // current ones although no message has been built.
    if (m_gameScoresMessage.GetLength() == 0 || m_gameScoresA != m_teamAScore ||
        m_gameScoresT != m_teamTScore || m_gameScoresFlags != m_flagBits)
    {
        // The buffer still holds the previous message, and the writer must start from an empty
        // one.
        m_gameScoresMessage.Empty();
        cGameMsgWriter out(m_gameScoresMessage);
        WriteGameScoresMsg(out, {m_teamAScore, m_teamTScore, m_flagBits});
        m_gameScoresA = m_teamAScore;
        m_gameScoresT = m_teamTScore;
        m_gameScoresFlags = m_flagBits;
    }
    SendBytesAt(clientIndex, info, m_gameScoresMessage.GetBuffer(), m_gameScoresMessage.GetLength(),
                kGameMsgReliable, 1);
    UNGUARD;
}
