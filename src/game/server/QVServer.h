#pragma once
// cQVServer: the authoritative game server, one per process (g_server). It is the network
// server manager, so its entity tables are the world's own; around them it keeps one record per
// client (ClientInfo, by client id), the message streams of the game protocol, the physics
// world, the game rules and the player's team, the level's model-name cache and a Lua state for
// the level's entity script.
//
// Each frame (Update) it takes every client's messages, runs the game and sends every client its
// messages; clients join through the server information, an authentication by password digest,
// the game-start message and their report that the level loaded; leaving is announced to the
// others.
//
// Promises:
// - A client record never leaves its map slot while the server runs a frame over it; records
//   are large and never copied.
// - A connection that has not authenticated is heard only for its authentication and its
//   leaving, and is cut after 10000 ms.
// - Every message it sends is at most 0x7FFF bytes; a longer one is refused with the assertion.
// - Neither the password nor its digest is ever logged.
// Main thread only: the game application's frame and the console.

#include "game/EntityScript.h"
#include "game/GameMessages.h"
#include "game/GameProtocol.h"
#include "game/SnapshotRecord.h"
#include "game/server/ClientRecords.h"
#include "net/NetServer.h"
#include "objects/EntityServer.h"
#include "objects/GameRecords.h"
#include "objects/ai/SoundEvents.h"
#include "objects/level/CompactServerInfo.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <vector>

class cBspTree;
class cObjBaseAI;
class cObjEntity;
class cObjGameRules;
class cObjCharacter;
class cObjPlayer;
class cObjTeam;
class cPhysManager;
struct lua_State;
struct tGameCharacter;

enum tServerState
{
    Server_NotStarted = 0,
    Server_Listening = 1,
    Server_GameStarted = 3,
};

enum tClientInfoState
{
    ClientInfo_Joining = 0,       // connected, not authenticated
    ClientInfo_Authenticated = 1, // password accepted
    ClientInfo_GameStarting = 2,  // game-start message sent, the client loads the level
    ClientInfo_GameStarted = 3,   // the client reported its level loaded
};

// Server error codes (GetErrorMessage).
enum eServerError
{
    SERVER_ERROR_NONE = 0,
    SERVER_ERROR_MAP = 1,
    SERVER_ERROR_CREATE = 2,
    SERVER_ERROR_UNKNOWN = 3,
};

// Bits of a client's statistics that InitClientStats keeps.
inline constexpr uint8_t kStatsKeepNothing = 0x00;
inline constexpr uint8_t kStatsKeepTeam = 0x08;

// The dialogs the server opens for a client, and the items it offered in the one open: a result
// is taken only for the dialog open and only within the offer.
enum eServerDialog
{
    DIALOG_NONE = 0,
    DIALOG_PICK = 1,
    DIALOG_INVENTORY = 2,
};
inline constexpr int kDialogListSize = 32;
struct tDialogOffer
{
    int32_t m_open = DIALOG_NONE;
    int32_t m_count = 0;
    tItemInfo m_items[2 * kDialogListSize] = {};
};

// What a client may send of one kind of request that costs the other players (a chat line
// relayed to all, a team selection announced to all): a burst, then a steady rate (a bucket of
// tokens that fills with the tick clock). A flood past it is refused with one log line, logged
// again only after a quiet spell has filled the bucket.
struct tClientRate
{
    float m_tokens = -1.0f; // below 0: not started, the bucket is full
    uint32_t m_tick = 0;
    int32_t m_bRefusalLogged = 0;
};

// The server's record of one client.
struct ClientInfo
{
    int32_t m_state = ClientInfo_Joining;
    char m_name[64] = {};
    // The last command received; its sequence number goes back in every snapshot.
    PlayerCommand m_lastCommand = {};

    // The player data of message 15 as last sent.
    float m_headHeight = -1;
    uint16_t m_weaponModel = 0xFFFE;
    int32_t m_weaponType = 255;
    uint8_t m_weaponAnim = 255;
    int32_t m_fireMode = -1;
    float m_recoil = -1;
    uint8_t m_zoomKind = 240;
    float m_zoomLevel = -1;
    uint16_t m_shotsLeft = 0;
    uint8_t m_ammoKind = 0;
    uint8_t m_clips = 0;
    uint8_t m_healthPercent = 100;
    uint8_t m_armorType = 255;
    uint8_t m_eyeBits = 255;
    float m_bombClock = -1;
    uint8_t m_shellKind = 0;

    int32_t m_playerEntity = -1;
    int32_t m_viewEntity = -1;
    int32_t m_viewMode = 2; // 0 observer, 1 playing, 2 not in the game
    int32_t m_lastPause = 1;
    int32_t m_bBot = 0;
    int32_t m_lastViewEntity = -1;

    // Statistics; each change raises its bit in m_statsChanged.
    int32_t m_statsChanged = 127;
    int32_t m_kills = 0;
    int32_t m_score = 0;
    int32_t m_deaths = 0;
    int32_t m_team = TEAM_NONE;
    int32_t m_teamAScore = 0;
    int32_t m_teamTScore = 0;
    int32_t m_ready = 0;
    int32_t m_civilianKills = 0;

    cVector3 m_observerPos{0, 0, 0};
    cVector3 m_observerAngles{0, 0, 0};
    tRespawnEquipment m_equipment = {};
    tDialogOffer m_dialog;
    // The game scores of message 71 as last sent.
    int32_t m_lastTeamAScore = -1;
    int32_t m_lastTeamTScore = -1;
    uint8_t m_lastFlagBits = 0;
    // Sounds registered while the client loads its level, sent when it has loaded.
    uint16_t m_pendingSounds[4096] = {};
    int32_t m_pendingSoundCount = 0;

    // The snapshots (ServerSnapshot.cpp): what was last sent of each entity slot, and the refresh
    // of lost updates, which resets the records of the visible entities round robin by slot.
    tSnapEntityRecord m_entityRecords[kSnapshotRecordSlots] = {};
    int32_t m_refreshSlot = 0;
    float m_refreshCarry = 0;
    // Per slot, how many more refresh rounds repeat the removal (message 35) of an entity the
    // client was sent, once the slot is empty: a lost removal would leave it shown for ever.
    uint8_t m_removalRepeats[kSnapshotRecordSlots] = {};
    // The game time of the last message from the client.
    float m_heardTime = 0;
    // The frame of the client's last snapshot whose records all went out (0 for none): every
    // record it left with a send count matched the values of that frame.
    uint32_t m_snapSyncFrame = 0;

    // Joining: when the record was made (the time-out of a connection that never
    // authenticates), whether an accepted authentication counted it among the players, and
    // whether a message it sent before that was logged already.
    uint32_t m_createdTick = 0;
    int32_t m_bCounted = 0;
    int32_t m_bRefusalLogged = 0;

    // Team joins (message 57): the game time of the last one taken, and the team of one taken
    // that waits for the client's old body (its slot and serial) to leave the entity table.
    float m_lastJoinTeamTime = -1.0f;
    int32_t m_pendingJoinTeam = -1;
    int32_t m_oldBodySlot = -1;
    int32_t m_oldBodySerial = -1;
    int32_t m_bJoinTeamRefusalLogged = 0;
    // Chat lines (message 18) and team selections (message 68) within their rates, and whether
    // texts to this client are being dropped for its full reliable queue (logged once a spell).
    tClientRate m_chatRate;
    tClientRate m_selectTeamRate;
    int32_t m_bTextsDropped = 0;
    // The server's log: whether the player's joining was logged (his leaving is then logged
    // too), and why he leaves when the server sends him away (null: his connection was lost).
    int32_t m_bJoinLogged = 0;
    const char* m_leaveReason = nullptr;
};

// One entry of the server's sound cache.
struct tSvSoundEntry
{
    int32_t m_inUse = 0;
    char* m_path = nullptr; // owned, as registered
    uint8_t m_loadFlags = 0;
    float m_minDistance = 0;
    int32_t m_refCount = 0;
    uint8_t m_recordFlag = 1;
};

class cQVServer : public cNetServer, public cEntityServer
{
public:
    // The port every server listens on, and the longest a connection may stay unauthenticated.
    static constexpr int kGamePort = 7778;
    static constexpr uint32_t kJoiningTimeout = 10000;
    static constexpr int kMaxPassword = 64;
    // A dead player may come back after this many seconds; a client's team joins are taken at
    // most once in as long.
    static constexpr float kRespawnDelay = 3.0f;
    // A client's chat: a few lines at once, then two a second; its team selections: three at
    // once, then one a second. What comes faster is refused.
    static constexpr int kChatBurst = 5;
    static constexpr float kChatPerSecond = 2.0f;
    static constexpr int kSelectTeamBurst = 3;
    static constexpr float kSelectTeamPerSecond = 1.0f;
    // Texts (message 19) are not queued for a client whose reliable queue holds this many
    // segments not yet acknowledged: a client that does not keep up (or does not acknowledge)
    // cannot make the server hold texts without end.
    static constexpr int kTextQueueBound = 256;

    cQVServer();
    ~cQVServer() override;

    // ---- lifetime and states ----
    // Stops a running server, then listens for maxPlayers clients: 1, or 0 and error 2.
    int StartListen(int maxPlayers, const char* password, int flags);
    int StopServer();
    void SetState(int state);
    int GetState() const { return m_state; }
    int GetPrevState() const { return m_prevState; }
    static const char* GetServerStateDesc(int state);
    static const char* GetClientStateDesc(int state);
    const char* GetMapName() const override { return m_mapName; }
    const char* GetGameName() const { return m_gameName; }
    int GetError() const { return m_lastError; }
    // Stores the code; its text.
    const char* SetError(int code);
    static const char* GetErrorMessage(int code);
    void SetRestrictions(const uint8_t* block);
    void GetRestrictions(uint8_t* block) const;
    void ClearRestrictions();
    void PauseGame(int flag) { m_bPaused = flag ? 1 : 0; }
    int IsPaused() const { return m_bPaused; }
    // Measurement only (the server-frame benchmark's reference): while set, the frame's entity
    // updates leave the bots out; everything else about the frame stays.
    void SkipBotUpdates(bool skip) { m_bSkipBotUpdates = skip; }
    int GetServerGameRulesType() const override;
    int CanOpenMenus() const { return GetServerGameRulesType() != 33 ? 1 : 0; }

    // ---- the frame and the game ----
    void ResetClientStates(int clientId, int resetEquipment, int keepEntityRecords);
    int Listen();
    int CanUpdateGame();
    void Update(float frameTime);
    int StartGame(const char* mapName);
    int StartLoby(const char* mapName);
    int StopGame();
    void GameOver(int won) override;
    int RestartGame();
    void RequestNewLevel(const char* levelName, int saveProgress);
    // The level-change request of RequestNewLevel: the application polls it and answers with
    // RestartGame.
    int IsLevelChangeRequested() const { return m_bLevelChange; }
    void SetGameRules();
    void SetDifficultyLevel(int profileDifficulty);
    int DumpServerInfo();
    float GetGameTime() const { return m_gameTime; }
    int GetGameKind() const override { return m_gameKind; }
    int GetDifficulty() const override { return m_difficulty; }
    int IsLobby() const { return m_bLobby; }
    int IsDedicated() const { return m_bDedicated; }

    // ---- the entity tables ----
    void DeleteAllObjects() override;
    int AddEntity(cObjEntity* entity) override;
    int AddTempEntity(cObjEntity* entity) override;
    int RemoveEntity2(cObjEntity* entity, int release) override;
    int RemoveTempEntity2(cObjEntity* entity, int release) override;
    void LinkEntity(cObjEntity* entity);

    // ---- messages ----
    // Empties the message stream; a limit above 0 becomes its largest length.
    void StartMessage(int sizeLimit);
    // The message stream to one client (clientId) or all (-1), optionally only to clients past
    // joining; 1 when handed over, 0 when refused (empty or too long).
    int EndMessage(int clientId, int mode, int onlyPastJoining);
    // The same to the client at a place of the client list, its record at hand.
    int EndMessageAt(int clientIndex, ClientInfo* info, int mode, int onlyPastJoining);
    // The same for a message held elsewhere than the message stream.
    int SendBytesAt(int clientIndex, ClientInfo* info, const uint8_t* bytes, int size, int mode,
                    int onlyPastJoining);
    // Takes the client's next custom message into the receive stream: 1, or 0 when none waits.
    int ReceiveMessage(int clientId);
    // Handles exactly one game message of each custom message the client sent.
    void CheckAndParseClientMessage(int clientIndex);
    cByteStream& GetMessageStream() { return m_message; }
    cByteStream& GetBroadcastStream() { return m_broadcast; }
    cByteStream& GetReceiveStream() { return m_receive; }
    // The reader over the receive stream, for the handlers.
    cGameMsgReader& Reader() { return m_reader; }

    // A handler of one client message type; reads its fields through Reader().
    typedef void (*tMessageHandler)(cQVServer& server, int clientId, int clientIndex);
    // Replaces the handler of a type (tests and benchmarks); the previous one.
    tMessageHandler SetMessageHandler(int type, tMessageHandler handler);

    // ---- joining and leaving ----
    void SendJoinInfoToClient(int connectionIndex);
    void SendJoinInfo(int describedId, int addressedId, int withStatistics);
    void ReceiveRequestJoinInfo(int clientId);
    int SendGameStateToClient(int clientId);
    void ClientJoinGame(int connectionIndex);
    void SendJoinMessage(int clientId, int team);
    void SendPartInfo(int clientId);
    void SetServerInfo(const char* mapName, int rulesType);
    void SendDisconnectMsg(int clientId);
    void ClientDisconnected(int clientId) override;
    // The record of a client id, or null.
    ClientInfo* GetClientInfo(int clientId) { return m_clients.Find(clientId); }
    // The position of the client id among the connected clients, or -1.
    int GetClientIndex(int clientId);
    int GetClientInfoCount() const { return int(m_clients.size()); }
    int GetJoinedCount() const { return m_joinedCount; }
    // The players the server information and the search answers count: the joined players and
    // the bots, who take places alike (at most 255).
    int GetCountedPlayers() const;
    int GetMaxPlayers() const { return m_maxPlayers; }
    int HasPassword() const { return m_bPassword; }
    int GetServerFlags() const { return m_serverFlags; }
    cPhysManager* GetPhysManager() const { return m_physManager; }
    cObjGameRules* GetGameRules() const override { return m_gameRules; }
    // The rules' compact record of the current game, as the game start and the network search
    // carry it.
    const tCompactServerInfo& GetCompactInfo() const { return m_compactInfo; }
    cObjTeam* GetTeam() const override { return m_team; }
    cObjManager* GetEntityManager() override { return this; }
    int HasClient(int clientId) override { return m_clients.Find(clientId) ? 1 : 0; }
    int GetTeamAScore() const override { return m_teamAScore; }
    int GetTeamTScore() const override { return m_teamTScore; }
    uint8_t GetFlagBits() const override { return m_flagBits; }
    void SetFlagBits(uint8_t bits) override { m_flagBits = bits; }

    // ---- operations of the neighbouring parts, each defined in the file of its topic ----
    // Spawning and teams (ServerSpawn.cpp); the team names are the entity server's
    // (GetTeamName).
    // The operator's log line's team: "team SpecOps", or "no team" in a game without teams.
    static const char* GetTeamLogText(int index);
    void SetClientTeam(int clientId, int team);
    int GetBestTeamForClient(int clientId);
    cObjEntity* SpawnClient(int clientIndex);
    void SpawnObserver(int clientIndex);
    int KillClient(int clientId);
    void SetClientReady(int clientId, int ready);
    int CanRespawnClient(int clientIndex);
    int GetClientReady(int clientId);
    // The team of a client (-1 when unknown), of the client whose player the entity is (4 when
    // none), and the client id owning an entity (-1).
    int GetClientTeam(int clientId);
    int GetPlayerTeam(cObjEntity* entity) override;
    int GetPlayerId(cObjEntity* entity) override;
    // Connected clients of the team other than the excluded one.
    int GetTeamPlayers(int team, int excludedId);
    // A spawn point of the team (else of team 3, else the origin), kept at least 7 units from a
    // previous position that is not zero while another point is left untried.
    void FindSpawnPoint(cVector3* position, cVector3* angles, int team, const cVector3& previous);
    // Kicks every client of that player name (letter case ignored): 1 when one was kicked.
    int KillClient2(const char* name);
    // The player name of the client whose player the entity (or entity slot) is, or null.
    const char* GetPlayerName(cObjEntity* entity) override;
    const char* GetPlayerName(int entityIndex);
    int RespawnAllPlayers() override;
    // The single-player squad of the current mission's plan around the player.
    void CreateTeam(cObjEntity* player);
    // The agents the level places join that squad.
    void JoinLevelSquad();
    // Scores and statistics (ServerScores.cpp).
    void InitClientStats(int clientId, uint8_t keepBits);
    // Every frame; mostly nothing changed, and that test is inline.
    void UpdateClientStats()
    {
        if (m_bClientListChanged)
            SendClientStats();
    }
    void SendClientStats();
    void BuildStatsSegment(cByteStream* buffer, int full);
    void PackStatsForClient(int clientId, cByteStream* buffer, int full);
    // PackStatsForClient of a record at hand.
    void PackStats(int clientId, ClientInfo* info, cByteStream* buffer, int full);
    // Asked for every client every frame, and mostly nothing changed: the test is inline.
    void SendGameScores(int clientIndex)
    {
        const int id = GetClientId(clientIndex);
        ClientInfo* info = m_clients.Find(id, size_t(clientIndex));
        if (info && (info->m_lastTeamAScore != m_teamAScore ||
                     info->m_lastTeamTScore != m_teamTScore || info->m_lastFlagBits != m_flagBits))
            SendChangedGameScores(clientIndex, info);
    }
    void SendChangedGameScores(int clientIndex, ClientInfo* info);
    void AddClientKill(int clientId);
    void SetClientScore(int clientId, int score) override;
    void SetClientDeaths(int clientId, int deaths) override;
    // The values, or -1 for a client not in the table.
    int GetClientKills(int clientId) override;
    int GetClientScore(int clientId) override;
    int GetClientDeaths(int clientId) override;
    // Points to the score of the client owning the entity, without a changed bit.
    void AddClientScore(cObjEntity* entity, int points);
    // A character was hurt to death: the killer's client's score, kill and civilian count.
    void AddKillingScoreForPlayer(cObjEntity* killer, cObjEntity* victim) override;
    void AddTeamAScore(int points) override;
    void AddTeamTScore(int points) override;
    // The team's total grows, every client's copy follows, the capture limit is checked.
    void AddTeamScore(int team, int points);
    // The sound cache, music and heard sounds (ServerSound.cpp).
    void SvSoundinit();
    void SvSendLoadSoundList();
    void SvSendCachedSounds2Client(int clientId);
    void SvRefreshMusic(float gameTime);
    // The cache's block of a quick save: 1 when written, or read whole and sound.
    int SaveSound(FILE* file);
    int LoadSound(FILE* file);
    void AgeSoundEvents(float frameTime);
    void ClearSoundEvents();
    // The cache index of the registered sound, 0xFFFF when it cannot be registered.
    uint16_t svLoadSound(const char* fileName, uint8_t loadFlags, float minDistance,
                         uint8_t recordFlag) override;
    void InternalSendLoadSound(int cacheIndex, const char* path, uint8_t loadFlags,
                               float minDistance, uint8_t recordFlag);
    void SvReleaseSound(int cacheIndex) override;
    // The play id, or -1 for an index outside the cache or not in use (or no entity).
    int SvSendPlaySound(int cacheIndex, const cVector3& pos, uint8_t gain, uint8_t looping,
                        int kind) override;
    int SvSendPlaySound(int cacheIndex, int entity, const cVector3& pos, uint8_t gain,
                        uint8_t looping, int kind) override;
    void svStopSound(int playId) override;
    void svStopLoopingSound(int playId) override;
    void svSetSoundPos(int playId, const cVector3& pos) override;
    void svSetSoundGain(int playId, uint8_t gain);
    void svSetSoundPosGain(int playId, const cVector3& pos, uint8_t gain);
    int SvSendPlayMusicTrack(uint8_t track, uint8_t looped) override;
    void SvSendStopMusicTrack(uint16_t playId);
    void SvSendStopLoopingMusicTrack(uint16_t playId) override;
    int SvPlayDialog(const char* fileName, uint8_t loadFlags, int entity, const cVector3& pos,
                     float minDistance, uint8_t gain, int kind) override;
    void MusicSetTracks(const char* text) override;
    void AddSoundEvent(int kind, const cVector3& pos, int entity, int looping) override;
    // The events the listener hears, at most capacity of them: their count.
    int HearSound(const cVector3& listener, tSoundEvent* out, int capacity) override;
    const tSvSoundEntry& GetSoundEntry(int cacheIndex) const { return m_sounds[cacheIndex & 511]; }
    int GetPlayIdCounter() const { return m_playId; }
    void SetPlayIdCounter(int value) { m_playId = value; }
    int GetMusicTrackCount() const { return m_musicTrackCount; }
    const cSoundEventTable& GetSoundEvents() const { return m_soundEvents; }
    // Texts (ServerText.cpp).
    int SendTextMessage(const char* text, uint8_t mode, int senderId) override;
    int SendTextMessage2Player(cObjEntity* player, const char* text) override;
    // Message 19 of that kind to one client (or all: -1).
    void SendText(int clientId, uint8_t kind, const char* text);
    // Queues the message stream's text for the client at that place of the list, unless it has
    // not authenticated or its reliable queue is full (kTextQueueBound).
    void QueueTextAt(int clientIndex);
    // Message 62 into the frame's broadcast.
    void SendCameraParams(uint8_t effect, float level) override;
    // Every client looks through the entity (enable 1); the clients looking through it get their
    // own player back.
    void SetViewEntity(cObjEntity* entity, int enable) override;
    void EndCameraSession(cObjEntity* entity);
    // The handler of a client's chat (message 18).
    static void ReceiveChat(cQVServer& server, int clientId, int clientIndex);
    // Takes one request of the client within the rate (1), or refuses it (0) with one log line
    // a flood: "client N <what> too often: <refused> refused".
    static int TakeClientRate(tClientRate& rate, int burst, float perSecond, int clientId,
                              const char* what, const char* refused);
    // Dialogs, equipment and the lobby (ServerDialogs.cpp). The senders of the pick and
    // inventory dialogs: 1 when a client's player is that entity (its dialog opens), else 0.
    int SendPlayerPickDialogData(cObjEntity* player, const tItemInfo* list1, int count1,
                                 const tItemInfo* list2, int count2);
    int SendPlayerInventoryDialogData(cObjEntity* player, const tItemInfo* list,
                                      int count) override;
    void ReceivePlayerPickDialogData(int clientId);
    void ReceivePlayerPickDialogCancel(int clientId);
    void ReceivePlayerInventoryDialogData(int clientId);
    void SendOpenJoinDlg(int clientIndex);
    void SendOpenEquipDlg(int clientIndex);
    // The side's default: from the level's definition in single player, else the first records
    // the restriction block allows the side.
    void SetDefaultTeamEquipment(int clientIndex, int team);
    void ReceivePlayerEquipData(int clientIndex);
    void SendPlayerEquipData(int clientIndex);
    void ReceiveClientReady(int clientId);
    void ReceiveClientSelectTeam(int clientId);
    // The six slots of the side's default equipment.
    void DefaultEquipmentOf(int team, uint16_t* slots);
    // Whether the restriction block lets the side have the value in the equipment slot (none
    // always).
    int EquipmentSlotAllowed(int team, int slot, uint16_t value) const;
    // The per-frame message of each client (ServerSnapshot.cpp). The frame prepares the
    // snapshots once before the clients' messages (the entities' values are taken once for all
    // clients) and clears the attachments' new-animation bits after them.
    void PrepareSnapshots(float frameTime);
    void SendClientMessages(int clientIndex);
    // Effects, breaks and bullets into the frame's broadcast (ServerFX.cpp).
    void SendFX(const cVector3& pos, const cVector3& dir, uint8_t type) override;
    void SendFXPool(const cVector3& pos, uint8_t kind) override;
    void SendBreak(uint16_t entity, const cVector3& pos, const cVector3& dir,
                   uint8_t style) override;
    void SendBreakBsp(uint16_t brush, const cVector3& pos, const cVector3& dir,
                      uint8_t style) override;
    // A surface outside 0..65535 sends nothing; the kind-8 heard sound is recorded even when the
    // game hides bullet impacts.
    void SendBulletHit(int surface, const cVector3& point, const cVector3& source,
                       uint8_t flags) override;
    void SendBulletOut(int surface, const cVector3& point, const cVector3& source,
                       uint8_t flags) override;
    void SendBulletSurface(eGameMessageId id, int surface, const cVector3& point,
                           const cVector3& source, uint8_t flags);
    void SendBulletHitEnt(int entity, uint32_t detail, const cVector3& point,
                          const cVector3& second, uint8_t flags);
    void SendBulletOutEnt(int entity, uint32_t detail, const cVector3& point,
                          const cVector3& second, uint8_t flags);
    void SendBulletEntity(eGameMessageId id, int entity, uint32_t detail, const cVector3& point,
                          const cVector3& second, uint8_t flags);
    void SendParticleTrail(const cVector3& a, const cVector3& b, uint8_t kind) override;
    void SendParticleFX(const cVector3& a, const cVector3& b, uint8_t burst, uint32_t spawn,
                        uint8_t index) override;
    void SendParticleFX(const cVector3& a, const cVector3& b, uint8_t burst, uint8_t index);
    void SendBulletShell(const cVector3& pos, const cVector3& angles, float speedScale,
                         uint8_t kind, uint16_t owner) override;
    // Whether the active multiplayer game shows bullet impacts (always in single player).
    bool BulletImpactsShown() const;
    // Bots (ServerBots.cpp).
    cObjEntity* AddBot(int team);
    cObjEntity* SpawnBot(int clientIndex);
    void SelectBotSkin(int clientIndex, int team);
    void SelectBotRandomWeapons(int clientIndex, int team);
    // The class of a bot of the team: "obj_agentBot", "obj_tangoBot" or "obj_Bot".
    static const char* GetBotClassName(int team);
    // The team colour mark of a client's body by its team.
    static void SetClientTeamColour(cObjEntity* body, int team);
    // A client's body is marked for removal and its slots cleared: where it stood, or zero.
    cVector3 DropClientBody(ClientInfo& info);
    // The five chosen items of the client's equipment given to a character body.
    void GiveChosenItems(cObjEntity* body, const ClientInfo& info);
    // The firing weapon taken in hand when the rules start players armed.
    void ArmIfRulesSay(cObjEntity* body);
    void ClearAttachmentAnimBits();
    // The records of the snapshot into the message stream, within the size limit.
    void WriteSnapshotRecords(int clientId, ClientInfo& info);
    // The frame's mirrored entities and their leaves, made again when the frame or the entity
    // table changed since they were made.
    void PrepareSnapCandidates(const cBspTree* tree);
    // The records of one client: from the frame's candidates (values taken once for every
    // client), or straight from the entity table when the frame has one client.
    struct tSnapWrite;
    void WriteSnapCandidates(tSnapWrite& w);
    void WriteSnapDirect(tSnapWrite& w);
    // The server's model-name index of a file name (kNoModelIndex for none or an unknown one).
    int SvGetModelIndex(const char* fileName) override;
    // Player commands and the use action (ServerCommands.cpp).
    void ReceiveClientCommand(int clientId);
    void ReceiveSameClientCommand(int clientId);
    void Use(cObjEntity* character) override;
    // The entity as a player character ("obj_player" built on the player class), or null.
    static cObjPlayer* AsPlayer(cObjEntity* entity);
    // Quick save and quick load (ServerQuickSave.cpp): the file is placed by the file manager
    // where the game writes; 1 when written or read whole, else 0 (see the file).
    int QuickSaveGame(const char* fileName);
    int QuickLoadGame(const char* fileName);
    // The level's entity script (ServerScript.cpp) and the console commands (ServerConsole.cpp).
    // A failed chunk raises the error report; what it placed before the failure stays.
    void ExecuteScript(const char* chunk);
    static int s_CreateEntity(lua_State* L);
    static int s_SetEntityProperty(lua_State* L);
    static int s_LuaError(lua_State* L);
    static int s_AddBot(cQVServer* server);
    static int s_AddTangoBot(cQVServer* server);
    static int s_AddSopBot(cQVServer* server);
    static int s_SetBotSkill(cQVServer* server, float skill);
    static int s_KillClient(cQVServer* server, const char* name);
    static int s_DumpServerInfo(cQVServer* server);
    static int s_StartServer(cQVServer* server);
    static int s_StopServer(cQVServer* server);
    static int s_StartGame(cQVServer* server, const char* mapName);
    static int s_StopGame(cQVServer* server);
    static int s_DumpEntities(cQVServer* server);
    static int s_DumpTempEntities(cQVServer* server);
    static int s_Teleport(cQVServer* server, float x, float y, float z);
    static int s_DumpAIPos(cQVServer* server);
    static int s_GiveAll(cQVServer* server);
    static int s_GiveAmmo(cQVServer* server);
    static int s_WinGame(cQVServer* server);

    // ---- fields the neighbouring parts share ----
    // Bot requests of the console commands, acted on by the next frame.
    int m_botRequestAny = 0;
    int m_botRequestTango = 0;
    int m_botRequestSpecOps = 0;
    // Team scores and the capture-the-flag bits (message 71).
    int32_t m_teamAScore = 0;
    int32_t m_teamTScore = 0;
    uint8_t m_flagBits = 0;
    // Set whenever a team, ready flag or statistic of a client changes.
    int m_bClientListChanged = 0;
    int m_bStatsChanged = 0;
    // Bots added since the server started.
    int m_botCount = 0;
    // Dialog results refused and equipment slots replaced by the side's default.
    int m_dialogRefused = 0;
    int m_equipmentReplaced = 0;
    // The cut-scene menu request: -1 none, 3 after a cut-scene ends; the application takes it.
    int m_cutsceneMenuRequest = -1;
    // The level's model names as both ends index them, and their count.
    char (*m_modelNames)[512] = nullptr;
    int m_modelNameCount = 0;
    // The level's entity script: its state, the pending entity and the script index.
    tEntityScriptEnd m_script;
    // The UDP port the network server is made on: 7778. Only tests change it, to run servers
    // side by side.
    int m_listenPort = kGamePort;
    // Only tests set it: a connection from this machine is then treated as one from another
    // (the snapshots' refresh of lost updates runs for it), as the lossy proxy's tests need on
    // 127.0.0.1.
    int m_localAsRemote = 0;
    // The snapshots' state: the entities' values of this frame, taken once for every client
    // (tSnapSlotValues, by slot), the frame they belong to, the frame time, and the scratch of a
    // record and of bones.
    std::vector<tSnapSlotValues> m_snapSlots;
    // The frame's mirrored entities with their server leaves, made by the first client's snapshot
    // of the frame for all of them (the entity table it was made from, to see a change; the
    // frame it belongs to; whether it may still serve).
    std::vector<tSnapCandidate> m_snapCandidates;
    std::vector<int32_t> m_snapLeaves;
    std::vector<cObjEntity*> m_snapTable;
    uint32_t m_snapCandidatesFrame = 0;
    bool m_snapCandidatesReady = false;
    // The last frame whose entity list was made again among its clients (a bot's spawn or a
    // changed table): records it left may match another entity's values than its last ones.
    uint32_t m_snapUnsettledFrame = 0;
    uint32_t m_snapFrame = 0;
    float m_snapFrameTime = 0;
    // How many clients the frame's snapshots are for, as PrepareSnapshots counted them: with one,
    // the entities are walked once, straight, with nothing kept for other clients.
    int m_snapWriters = 0;
    std::vector<uint8_t> m_recordScratch;
    std::vector<tBoneRecord> m_boneScratch;
    // The slots whose removal this client's message repeats (WriteSnapshotRecords).
    std::vector<uint16_t> m_snapRemovals;

private:
    friend struct tServerTestAccess;
    // The next play id: the counter grows, wrapping above 64000 to 0.
    int NextPlayId();
    // The load record of a cached sound; 0 when its path is not in the name list.
    int SoundRecordOf(int cacheIndex, const char* path, uint8_t loadFlags, float minDistance,
                      uint8_t recordFlag, tSoundLoadRecord* record);
    // A play-id sender's message into the frame's broadcast.
    void BroadcastPlayId(eGameMessageId id, int playId);

    friend struct tServerDispatchAccess;

    // A squad member or the protectee of the mission for CreateTeam; null when none can be made.
    cObjBaseAI* CreateTeamMember(const char* scriptName, const char* className,
                                 const tGameCharacter& character);
    void RegisterConsoleEntries();
    void RemoveConsoleEntries();
    void CopyPhysicsToEntities();
    void RelinkEntities();
    void HandleBotRequests();
    void DropUnauthenticated();
    // Clients in a game whose connection has been silent past g_gamePeerTimeout go as if they
    // had sent their disconnect message.
    void DropSilentClients();
    // The table of built-in handlers (and the neighbours' as they come).
    void InstallMessageHandlers();
    void InstallDialogHandlers();
    void SendEquipment(int clientIndex, eGameMessageId id);
    int OpenItemDialog(cObjEntity* player, int dialog, const tItemInfo* list1, int count1,
                       const tItemInfo* list2, int count2);
    cObjPlayer* DialogPlayer(const ClientInfo& info);
    static cObjCharacter* PickedContainer(cObjPlayer* player);
    void ReleasePickedContainer(const ClientInfo& info);
    int AcceptDialogResult(int clientId, ClientInfo& info, int dialog,
                           const std::vector<const std::vector<tItemInfo>*>& lists);
    void HandleAuth(int clientId, int clientIndex, ClientInfo& info);
    void HandleGameLoaded(int clientId, int clientIndex, ClientInfo& info);
    void HandleGameLoadFailed(int clientId);
    void HandleJoinTeam(int clientId, int clientIndex);
    // The server log's line of a player who joined: name, address and team (once a player).
    void LogJoin(int connectionIndex);
    // The body of a team join taken earlier, once the client's old body has left the table.
    void FinishJoinTeam(int clientIndex);
    int GatherBrokenBrushes(uint16_t* brushes, int capacity);
    // The steps a game's and a lobby's start share, up to a listening server with the map's name
    // stored: 1, or 0 (and error 1 for a name too long).
    int BeginStart(const char* map, bool lobby, const char* caller);
    void SendGameStateToAuthenticated();

    int m_state = Server_NotStarted;
    int m_prevState = Server_NotStarted;
    int m_maxPlayers = 32;
    int m_joinedCount = 0;
    int m_bPassword = 0;
    char m_password[kMaxPassword + 1] = {};
    uint8_t m_passwordDigest[kPasswordDigestSize] = {};
    int m_serverFlags = 0;
    char m_gameName[64] = "none";
    char m_mapName[64] = "none";
    uint8_t m_restrictions[kRestrictionBlockSize] = {};
    int m_bLobby = 0;
    int m_bDedicated = 0;
    int m_bPaused = 0;
    bool m_bSkipBotUpdates = false;
    uint8_t m_gameKind = 0;
    int m_bLevelChange = 0;
    int m_difficulty = 2;
    float m_gameTime = 0;
    cClientRecords<ClientInfo> m_clients;
    cByteStream m_receive{kGameStreamGrow};
    cByteStream m_message{kGameStreamGrow};
    // Message 71 as last written and the scores it holds: every client due it in a frame gets
    // the same bytes, written once a change.
    cByteStream m_gameScoresMessage{kGameStreamGrow};
    int32_t m_gameScoresA = 0;
    int32_t m_gameScoresT = 0;
    uint8_t m_gameScoresFlags = 0;
    cByteStream m_broadcast{kGameStreamGrow};
    cGameMsgReader m_reader{m_receive, GAME_SIDE_SERVER};
    uint8_t* m_heldMessage = nullptr;
    // Messages handed to the clients' records by EndMessage: Listen dispatches only when its
    // own steps queued some.
    uint32_t m_queuedMessages = 0;
    cPhysManager* m_physManager = nullptr;
    cObjGameRules* m_gameRules = nullptr;
    tCompactServerInfo m_compactInfo = {255, 0, 0, 0, 0, 0, {}};
    cObjTeam* m_team = nullptr;
    int m_lastError = SERVER_ERROR_NONE;
    tMessageHandler m_handlers[256] = {};
    bool m_handlersReady = false;
    // The sound cache, the play ids, the music rotation and the heard sounds.
    tSvSoundEntry m_sounds[512];
    int m_playId = 0;
    int m_musicTracks[32] = {};
    int m_musicTrackCount = 0;
    int m_bMusicStarted = 0;
    float m_musicLast = 0;
    float m_musicDelay = 0;
    int m_musicLastPick = -1;
    cSoundEventTable m_soundEvents;
};

// Every '/' of the text becomes '\', in place; the text.
char* strConvertBackslash(char* text);

// The one game server; null outside the application's life (and in tests that make their own).
// It reads as a cQVServer*; setting it sets the entities' g_entityServer alike, so that the
// entities always talk to this server and to no other.
class cGameServerSlot
{
public:
    constexpr cGameServerSlot() = default;
    cGameServerSlot(const cGameServerSlot&) = delete;
    cGameServerSlot& operator=(const cGameServerSlot&) = delete;

    cGameServerSlot& operator=(cQVServer* server);
    operator cQVServer*() const { return m_server; }
    cQVServer* operator->() const { return m_server; }

private:
    cQVServer* m_server = nullptr;
};
extern cGameServerSlot g_server;

// Hands the level logic entities their server operations (ServerWorldEntities.cpp).
void InstallWorldEntityServer();
