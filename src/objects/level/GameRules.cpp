/*
 * Decides when a game ends and what follows. Update runs the clock, fires the level's targets once
 * and calls CheckEndGameCondition from time to time; that counts who is still in the game and
 * calls GameOver, which either starts the next round or sets a deadline after which Update tells
 * the server. Scores and limits come from the selected entry of the multiplayer table, or from
 * fixed values and the level's rules entity when none is selected. StartGame must come before
 * SetMultiPlayerOptions, because it clears the selection.
 */
#include "objects/level/GameRules.h"

#include "foundation/common/Text.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "objects/EntityServer.h"
#include "objects/GameData.h"

#include <cstdio>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// The level's rules entity.

cEntityReplicator cObjGameRulesData::s_replicator = {
    "cObjGameRulesData",
    static_cast<int32_t>(sizeof(cObjGameRulesData)),
    "game_rules_data",
    -1,
    nullptr,
    nullptr,
    2,
    0xFFFFFF,
    "game rules data",
    "target,civilians killed limit,game type,player properties",
};

cEntityClassKeys cObjGameRulesData::s_classKeys(&cObjGameRulesData::s_replicator,
                                                &cObjEntity::s_classKeys, 0.5f, 0.5f, 0.5f, -0.5f,
                                                -0.5f, -0.5f);

namespace
{
cKeyIntProperty s_keyCiviliansLimit("civilians killed limit", "civlians killed limit", 0);
cKeyChoiceProperty s_keyGameType(
    "game type", "game type", 0,
    NewItemListElement(0, "kill all tangos",
                       NewItemListElement(32, "ai driven",
                                          NewItemListElement(33, "cutscene", nullptr))));
cKeyFlagsProperty s_keyPlayerProperties("player properties", "player properties", 0,
                                        NewItemListElement(1, "Weapon In Hands", nullptr));

// Called through the constant below during static initialisation, after the key objects and
// s_classKeys above have been constructed.
int RegisterGameRulesDataKeys()
{
    cKeyList& keys = cObjGameRulesData::s_classKeys.m_keys;
    keys.Add(&s_keyCiviliansLimit);
    keys.Add(&s_keyGameType);
    keys.Add(&s_keyPlayerProperties);
    return keys.Count();
}
const int s_gameRulesDataKeyCount = RegisterGameRulesDataKeys();

// The arguments every rules and flag announcement shares: heard everywhere, owned by nobody.
constexpr uint8_t kAnnounceLoadFlags = 255;
constexpr uint8_t kAnnounceGain = 100;
} // namespace

cObjEntity* CreatecObjGameRulesData()
{
    GUARD("CreatecObjGameRulesData");
    return SNEW cObjGameRulesData;
    UNGUARD;
}

cObjGameRulesData::cObjGameRulesData() {}

cObjGameRulesData::~cObjGameRulesData() {}

cEntityReplicator* cObjGameRulesData::GetReplicator()
{
    return &s_replicator;
}

void cObjGameRulesData::DumpKeys(FILE* file)
{
    GUARD("cObjGameRulesData::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

// Matches names without regard to case and returns 1 for a key it stores; other keys go to
// cObjEntity, and a null key returns 0.
int cObjGameRulesData::ParseKey(const char* key, const char* value)
{
    GUARD("cObjGameRulesData::ParseKey");
    if (!key)
        return 0;
    if (TextEqualNoCase(key, s_keyCiviliansLimit.m_name))
    {
        m_nCiviliansKilledLimit = s_keyCiviliansLimit.Read(value);
        return 1;
    }
    if (TextEqualNoCase(key, s_keyGameType.m_name))
    {
        m_nGameType = s_keyGameType.Read(value);
        return 1;
    }
    if (TextEqualNoCase(key, s_keyPlayerProperties.m_name))
    {
        m_playerProperties = s_keyPlayerProperties.Read(value);
        return 1;
    }
    return cObjEntity::ParseKey(key, value);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Life and the game's start.

cObjGameRules::cObjGameRules()
{
    // -1 means no multiplayer game is selected: GetMPGT then returns null, and the score and limit
    // methods use their fallback values.
    m_nMPGame = -1;
    m_bRequestGameOver = 0;
    m_bRequestWin = 0;
    m_requestMessage[0] = 0;
}

cObjGameRules::~cObjGameRules()
{
    GUARD("cObjGameRules::~cObjGameRules");
    ClearDebriefing();
    UNGUARD;
}

// The rules entity is held as an id and serial, not a pointer, and looked up on each call. The
// serial rejects another entity that has since taken the same id, and the replicator test makes
// the cast valid. Callers must accept null.
cObjGameRulesData* cObjGameRules::GetRulesData() const
{
    if (m_rulesDataId < 0 || !g_entityServer)
        return nullptr;
    cObjEntity* entity = g_entityServer->GetEntityManager()->GetEntity(m_rulesDataId);
    if (!entity || entity->m_serial != m_rulesDataSerial ||
        entity->GetReplicator() != &cObjGameRulesData::s_replicator)
        return nullptr;
    return static_cast<cObjGameRulesData*>(entity);
}

// Resets the clock, round and counts for a new game. Null data is allowed and leaves an AI-driven
// game, a type for which CheckEndGameCondition has no test.
void cObjGameRules::StartGame(cObjGameRulesData* data)
{
    GUARD("cObjGameRules::StartGame");
    ClearDebriefing();
    m_nMaxAlive = m_nMaxAliveTeamA = m_nMaxAliveTeamT = 0;
    m_time = 0;
    m_bGameOver = 0;
    // Gives players ten seconds to appear before the first end check; after that Update checks
    // every two seconds.
    m_checkTimer = 10.0f;
    m_nGameType = GAMETYPE_AI_DRIVEN;
    m_rulesDataId = data ? data->m_id : -1;
    m_rulesDataSerial = data ? data->m_serial : 0;
    m_nMPGame = -1;
    m_nRound = 1;
    if (data)
    {
        // Lets the level's targets fire again when the same entity starts another game.
        data->m_bTargetsFired = 0;
        m_nGameType = data->m_nGameType;
    }
    UNGUARD;
}

// Selects a table entry, whose type replaces the one StartGame took from the level. A bad index
// clears the selection but leaves the type as it was.
void cObjGameRules::SetMultiPlayerOptions(int index)
{
    GUARD("cObjGameRules::SetMultiPlayerOptions");
    if (index < 0 || index >= kMPGameTypeCount)
    {
        LogPrintf(LOG_SERVER, "invalid multiplayer game index: %d\n", index);
        m_nMPGame = -1;
        return;
    }
    m_nMPGame = index;
    m_nGameType = g_mpGameTypes[index].m_type;
    UNGUARD;
}

// Points into the global table rather than at a copy, so a later change to the entry is seen at
// the next call.
const tMPGameType* cObjGameRules::GetMPGT() const
{
    return m_nMPGame >= 0 && m_nMPGame < kMPGameTypeCount ? &g_mpGameTypes[m_nMPGame] : nullptr;
}

// The server's game kind decides when there is a server; otherwise the lack of a multiplayer
// selection does.
int cObjGameRules::IsSinglePlayer() const
{
    if (g_entityServer)
        return g_entityServer->GetGameKind() == 1 ? 1 : 0;
    return m_nMPGame < 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// The frame.

void cObjGameRules::Update(float frameTime)
{
    GUARD("cObjGameRules::Update");
    // A requested end is carried out here, at the start of the frame, and its flag is cleared
    // first so that one request ends the game once.
    if (m_bRequestGameOver)
    {
        m_bRequestGameOver = 0;
        GameOver(m_bRequestWin, m_requestMessage);
    }
    if (cObjGameRulesData* data = GetRulesData())
        if (!data->m_bTargetsFired && data->m_target && data->m_target[0])
        {
            // Marked first: a target that restarts the game must not fire them twice.
            data->m_bTargetsFired = 1;
            data->ActivateTargets(1, data->m_target);
        }
    m_time += frameTime;
    if (!m_bGameOver)
    {
        m_checkTimer -= frameTime;
        if (m_checkTimer <= 0.0f)
        {
            m_checkTimer = 2.0f;
            CheckEndGameCondition();
        }
        if (m_time >= GetTimeLimit())
        {
            // A last check lets a result already reached, such as a team wiped out since the
            // previous check, count before the game is called on time.
            CheckEndGameCondition();
            if (!m_bGameOver)
            {
                if (m_nGameType == GAMETYPE_TEAM_DEATHMATCH)
                {
                    GameOver(0, "Round time is over!");
                    // Still not over means GameOver started another round, so the round clock
                    // restarts.
                    if (!m_bGameOver)
                        m_time = 0;
                    PlayAnnouncement("Sound\\mp\\drow.wav");
                }
                else
                    GameOver(0, "Time limit hit!");
            }
        }
    }
    // The deadline lies on the same clock as m_time, which keeps running after the end. An end at
    // 100 with a 7-second delay reaches the server once m_time is 107; setting the deadline to -1
    // then stops a second report.
    if (m_bGameOver && m_gameOverTime > 0.0f && m_time >= m_gameOverTime)
    {
        m_gameOverTime = -1.0f;
        if (g_entityServer)
            g_entityServer->GameOver(m_bWin);
    }
    UNGUARD;
}

void cObjGameRules::PlayAnnouncement(const char* file)
{
    GUARD("cObjGameRules::PlayAnnouncement");
    if (g_entityServer)
        g_entityServer->SvPlayDialog(file, kAnnounceLoadFlags, -1, cVector3(0, 0, 0), -1.0f,
                               kAnnounceGain, 0);
    UNGUARD;
}

namespace
{
// The kind tests of one end check, answered once for each class met: the table holds many
// entities of few classes, and a kind test walks the class chain comparing names.
class cKindCache
{
public:
    // Keeps the two name pointers without copying them, so the strings must outlive the cache; the
    // callers pass literals. The second name may be null.
    cKindCache(const char* kind, const char* other) : m_kind(kind), m_other(other) {}
    // Looks the entity up by its replicator's address, which stands for its class. Only the first
    // kClasses classes are remembered; later ones still get a correct answer, just computed each
    // time.
    bool Test(cObjEntity* entity)
    {
        const cEntityReplicator* replicator = entity->GetReplicator();
        for (int i = 0; i < m_count; ++i)
            if (m_classes[i] == replicator)
                return m_answers[i];
        const bool answer =
            entity->IsEntityKindOf(m_kind) || (m_other && entity->IsEntityKindOf(m_other));
        if (m_count < kClasses)
        {
            m_classes[m_count] = replicator;
            m_answers[m_count++] = answer;
        }
        return answer;
    }

private:
    static constexpr int kClasses = 32;
    const char* m_kind;
    const char* m_other;
    const cEntityReplicator* m_classes[kClasses] = {};
    bool m_answers[kClasses] = {};
    int m_count = 0;
};
} // namespace

// Counts the entities that matter to the game type and ends the game or round when the count
// decides it. Game types without a case here end by the time limit or by a call from elsewhere.
void cObjGameRules::CheckEndGameCondition()
{
    GUARD("cObjGameRules::CheckEndGameCondition");
    if (m_bGameOver || !g_entityServer)
        return;
    cEntityServer* server = g_entityServer;
    const int count = server->GetEntityManager()->m_nEntities;
    const int respawnLimit = GetRespawnLimit();
    // A player is in the game while alive, or dead with respawns left.
    cKindCache players("obj_player", "obj_Bot");
    auto inGame = [&](cObjEntity* entity)
    {
        if (!players.Test(entity))
            return false;
        // With a limit of 3, a dead player with 2 deaths still counts (2 < 3) but one with 3 does
        // not. A living player counts whatever the number of deaths.
        return !entity->m_bDead ||
               server->GetClientDeaths(server->GetPlayerId(entity)) < respawnLimit;
    };
    switch (m_nGameType)
    {
    case GAMETYPE_KILL_ALL_TANGOS:
    {
        int alive = 0;
        cKindCache tangos("obj_tango", nullptr);
        for (int i = 0; i < count; ++i)
        {
            cObjEntity* entity = server->GetEntityManager()->GetEntity(i);
            if (entity && !entity->m_bDead && tangos.Test(entity))
                ++alive;
        }
        // A level with no living tango at the first check is therefore won at once.
        if (alive == 0)
            GameOver(1, "You've killed all the terrorists!");
        break;
    }
    case GAMETYPE_SURVIVAL:
    {
        // This count hides the kind cache of the same name within the case; inGame still uses the
        // cache, which it captured outside.
        int players = 0;
        cObjEntity* last = nullptr;
        for (int i = 0; i < count; ++i)
        {
            cObjEntity* entity = server->GetEntityManager()->GetEntity(i);
            if (entity && inGame(entity))
            {
                ++players;
                last = entity;
            }
        }
        if (players > m_nMaxAlive)
            m_nMaxAlive = players;
        // At least two players must have been seen in the game at once, so somebody waiting alone
        // on a server is not declared the survivor.
        if (players == 1 && m_nMaxAlive >= 2)
        {
            // A bot without a client has no name: the text names nobody rather than a null.
            const char* name = server->GetPlayerName(last);
            char text[256];
            snprintf(text, sizeof text, "%s is the survivor!", name ? name : "");
            GameOver(1, text);
        }
        break;
    }
    case GAMETYPE_TEAM_DEATHMATCH:
    {
        int teamA = 0, teamT = 0;
        for (int i = 0; i < count; ++i)
        {
            cObjEntity* entity = server->GetEntityManager()->GetEntity(i);
            if (!entity || !inGame(entity))
                continue;
            const int team = server->GetPlayerTeam(entity);
            // Players of any other team are left out of both counts and cannot keep a round going.
            if (team == TEAM_SPECOPS)
                ++teamA;
            else if (team == TEAM_TANGO)
                ++teamT;
        }
        // The highest count seen this round shows that a team really took part; an empty team that
        // never had a player does not hand the other one a win.
        if (teamA > m_nMaxAliveTeamA)
            m_nMaxAliveTeamA = teamA;
        if (teamT > m_nMaxAliveTeamT)
            m_nMaxAliveTeamT = teamT;
        char text[256];
        if (teamA > 0 && teamT == 0 && m_nMaxAliveTeamT > 0)
        {
            // The point must be added before GameOver, which reads the team scores to name the
            // match winner when this was the last round.
            server->AddTeamAScore(1);
            PlayAnnouncement("Sound\\mp\\agents_victory.wav");
            snprintf(text, sizeof text, "%s won this round!", cEntityServer::GetTeamName(TEAM_SPECOPS));
            GameOver(1, text);
        }
        else if (teamA == 0 && m_nMaxAliveTeamA >= 1 && teamT > 0)
        {
            server->AddTeamTScore(1);
            PlayAnnouncement("Sound\\mp\\terro_victory.wav");
            snprintf(text, sizeof text, "%s won this round!", cEntityServer::GetTeamName(TEAM_TANGO));
            GameOver(1, text);
        }
        else if (teamA == 0 && teamT == 0 && m_nMaxAliveTeamA >= 1 && m_nMaxAliveTeamT >= 1)
        {
            PlayAnnouncement("Sound\\mp\\drow.wav");
            GameOver(0, "This round was a draw!");
        }
        break;
    }
    default:
        break;
    }
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The end of a game.

void cObjGameRules::AddMatchWinnerLine()
{
    GUARD("cObjGameRules::AddMatchWinnerLine");
    // Without a server both scores are 0, so the line reports a draw.
    const int a = g_entityServer ? g_entityServer->GetTeamAScore() : 0;
    const int t = g_entityServer ? g_entityServer->GetTeamTScore() : 0;
    if (a == t)
    {
        AddDebriefMsg("This match was a draw!");
        return;
    }
    char text[256];
    snprintf(text, sizeof text, "Team %s has won this match!",
             cEntityServer::GetTeamName(a > t ? TEAM_SPECOPS : TEAM_TANGO));
    AddDebriefMsg(text);
    UNGUARD;
}

// Ends a round, a match or a plain game. A game with rounds may go on to the next one and return
// with m_bGameOver still 0, so callers must test that flag afterwards. Once the game is over,
// further calls do nothing and the first result stands.
void cObjGameRules::GameOver(int win, const char* message)
{
    GUARD("cObjGameRules::GameOver");
    if (m_bGameOver)
        return;
    const tMPGameType* game = GetMPGT();
    if (game && game->m_hasRounds)
    {
        // m_nRound starts at 1. With 3 rounds, the first two ends give 2 and 3 and play goes on;
        // the third gives 4 and the match is over.
        ++m_nRound;
        // The kill limit ends the whole match, not just the round, and is recognised by its text:
        // a caller that words the message differently would only start the next round.
        if (m_nRound <= game->m_rounds && !(message && TextEqualNoCase(message, "Kill limit hit!")))
        {
            if (message && g_entityServer)
                g_entityServer->SendTextMessage(message, 0, -1);
            if (g_entityServer)
                g_entityServer->RespawnAllPlayers();
            m_checkTimer = 10.0f;
            // Forgetting the old counts makes the new round wait until both teams have been seen
            // again; with the old ones, a team still respawning could lose at the first check.
            m_nMaxAlive = m_nMaxAliveTeamA = m_nMaxAliveTeamT = 0;
            return;
        }
        ClearDebriefing();
        AddMatchWinnerLine();
        if (g_entityServer)
        {
            const int scores[2] = {g_entityServer->GetTeamTScore(),
                                   g_entityServer->GetTeamAScore()};
            const int teams[2] = {TEAM_TANGO, TEAM_SPECOPS};
            for (int i = 0; i < 2; ++i)
            {
                char text[256];
                if (scores[i] == 1)
                    snprintf(text, sizeof text, "%s won 1 round.",
                             cEntityServer::GetTeamName(teams[i]));
                else
                    snprintf(text, sizeof text, "%s won %d rounds.",
                             cEntityServer::GetTeamName(teams[i]), scores[i]);
                g_entityServer->SendTextMessage(text, 0, -1);
            }
        }
        // Leaves seven seconds to read the results before Update reports the end to the server.
        m_gameOverTime = m_time + 7.0f;
        m_bGameOver = 1;
        m_bWin = win;
        return;
    }
    // A flag game has no rounds to go through here, and the team scores decide it; the caller's
    // message is not shown.
    if (game && game->m_type == GAMETYPE_CTF)
    {
        ClearDebriefing();
        AddMatchWinnerLine();
        m_gameOverTime = m_time + 7.0f;
        m_bGameOver = 1;
        m_bWin = win;
        return;
    }
    const int single = IsSinglePlayer();
    // In a single-player game the lines collected so far stay and the final message joins them; in
    // multiplayer the message stands alone.
    if (!single)
        ClearDebriefing();
    AddDebriefMsg(message);
    // Single player gets a three-second pause. The others get none, so an end found during Update
    // is normally reported in the same frame.
    m_gameOverTime = m_time + (single ? 3.0f : 0.0f);
    m_bGameOver = 1;
    m_bWin = win;
    UNGUARD;
}

// Defers the end to the next Update, so it can be called from code that should not end the game on
// the spot. The message is copied and cut to the buffer, so the caller's text need not last; a
// second request before that update replaces the first.
void cObjGameRules::RequestGameOver(int win, const char* message)
{
    GUARD("cObjGameRules::RequestGameOver");
    m_bRequestGameOver = 1;
    m_bRequestWin = win;
    snprintf(m_requestMessage, sizeof m_requestMessage, "%s", message ? message : "");
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Scores and limits.

int cObjGameRules::GetKillingScore(cObjEntity* killer, cObjEntity* victim)
{
    GUARD("cObjGameRules::GetKillingScore");
    if (!victim)
        return 0;
    const tMPGameType* game = GetMPGT();
    if (!game)
    {
        // Tested before suicide, so with no multiplayer game a civilian victim costs 3 points
        // whoever the killer is.
        if (victim->IsEntityKindOf("obj_civilian"))
            return -3;
        return victim == killer ? -1 : 1;
    }
    if (victim == killer)
        return game->m_suicideScore;
    // Team scores apply only when a player or bot is killed in a team game; every other victim or
    // game type gives the plain kill score.
    if ((!victim->IsEntityKindOf("obj_player") && !victim->IsEntityKindOf("obj_Bot")) ||
        (m_nGameType != GAMETYPE_TEAM_DEATHMATCH && m_nGameType != GAMETYPE_CTF))
        return game->m_killScore;
    // A killer that is no client's (a trigger, the world, none) has team 4: never the victim's.
    const int killerTeam = killer && g_entityServer ? g_entityServer->GetPlayerTeam(killer) : TEAM_NONE;
    const int victimTeam = g_entityServer ? g_entityServer->GetPlayerTeam(victim) : TEAM_NONE;
    return killerTeam != victimTeam ? game->m_otherKillScore : game->m_teamKillScore;
    UNGUARD;
}

// A limit below 1, such as 0 or -1, means none and becomes kNoGameLimit, so callers can compare
// without a special case.
int cObjGameRules::GetKillLimit() const
{
    const tMPGameType* game = GetMPGT();
    return game && game->m_killLimit >= 1 ? game->m_killLimit : kNoGameLimit;
}

int cObjGameRules::GetFlagCaptureLimit() const
{
    const tMPGameType* game = GetMPGT();
    return game && game->m_captureLimit >= 1 ? game->m_captureLimit : kNoGameLimit;
}

// In seconds, to compare with m_time: 10 minutes give 600. Without a limit the answer is 86400,
// one day, rather than a special value, so such a game still ends after a day.
float cObjGameRules::GetTimeLimit() const
{
    const tMPGameType* game = GetMPGT();
    if (!game || !game->m_useTimeLimit)
        return 86400.0f;
    // Below one minute the value counts seconds: a "0 minutes" game lasts 5 s.
    return game->m_timeLimit < 1 ? 5.0f : float(game->m_timeLimit) * 60.0f;
}

int cObjGameRules::GetRespawnLimit() const
{
    // In single player one death is final: the test in CheckEndGameCondition becomes 1 < 1, which
    // fails.
    if (g_entityServer && g_entityServer->GetGameKind() == 1)
        return 1;
    const tMPGameType* game = GetMPGT();
    if (!game || !game->m_useRespawnLimit)
        return kNoGameLimit;
    return game->m_respawnLimit;
}

int cObjGameRules::GetCiviliansKilledLimit() const
{
    const cObjGameRulesData* data = GetRulesData();
    if (!data)
        return 5;
    // A level value of 0 means no limit and is returned as a number too high to reach in play;
    // without a rules entity the limit is 5.
    return data->m_nCiviliansKilledLimit == 0 ? 100000 : data->m_nCiviliansKilledLimit;
}

int cObjGameRules::PlayerIsInitialyArmed() const
{
    if (IsSinglePlayer())
    {
        const cObjGameRulesData* data = GetRulesData();
        // Bit 1 is the "Weapon In Hands" choice of the player properties key.
        return data ? (data->m_playerProperties & 1) : 0;
    }
    const tMPGameType* game = GetMPGT();
    return game ? game->m_weaponInHand : 0;
}

// ---------------------------------------------------------------------------------------------
// The debriefing.

void cObjGameRules::AddDebriefMsg(const char* text)
{
    GUARD("cObjGameRules::AddDebriefMsg");
    if (!text)
        return;
    const size_t length = strlen(text);
    // The list owns this copy, terminator included, and ClearDebriefing frees it; the caller keeps
    // its own text, which may be a local buffer as in AddMatchWinnerLine.
    char* copy = static_cast<char*>(SMALLOC(length + 1));
    memcpy(copy, text, length + 1);
    m_debriefing.Add(copy);
    if (g_entityServer)
        g_entityServer->SendTextMessage(text, 0, -1);
    UNGUARD;
}

void cObjGameRules::ClearDebriefing()
{
    GUARD("cObjGameRules::ClearDebriefing");
    // The list holds bare pointers, so each line is freed before Reset drops them; in the other
    // order the memory would be lost.
    for (int i = 0; i < m_debriefing.Count(); ++i)
        if (char* line = *m_debriefing.Get(i))
            SFREE(line);
    m_debriefing.Reset();
    UNGUARD;
}

void cObjGameRules::DumpDebriefing()
{
    GUARD("cObjGameRules::DumpDebriefing");
    // The lines are walked for a dump that writes nothing in this build.
    for (int i = 0; i < m_debriefing.Count(); ++i)
        (void)*m_debriefing.Get(i);
    UNGUARD;
}
