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
#include "game/GameProtocol.h"
#include "game/GameRecords.h"
#include "net/NetServer.h"

#include <cstdint>
#include <map>

class cObjGameRules;
class cObjTeam;
class cPhysManager;
struct lua_State;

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
    // The game scores of message 71 as last sent.
    int32_t m_lastTeamAScore = -1;
    int32_t m_lastTeamTScore = -1;
    uint8_t m_lastFlagBits = 0;
    // Sounds registered while the client loads its level, sent when it has loaded.
    uint16_t m_pendingSounds[4096] = {};
    int32_t m_pendingSoundCount = 0;

    // Joining: when the record was made (the time-out of a connection that never
    // authenticates), whether an accepted authentication counted it among the players, and
    // whether a message it sent before that was logged already.
    uint32_t m_createdTick = 0;
    int32_t m_bCounted = 0;
    int32_t m_bRefusalLogged = 0;
};

class cQVServer : public cNetServer
{
public:
    // The port every server listens on, and the longest a connection may stay unauthenticated.
    static constexpr int kGamePort = 7778;
    static constexpr uint32_t kJoiningTimeout = 10000;
    static constexpr int kMaxPassword = 64;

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
    const char* GetMapName() const { return m_mapName; }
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
    int GetServerGameRulesType() const;
    int CanOpenMenus() const { return GetServerGameRulesType() != 33 ? 1 : 0; }

    // ---- the frame and the game ----
    void ResetClientStates(int clientId, int resetEquipment, int keepEntityRecords);
    int Listen();
    int CanUpdateGame();
    void Update(float frameTime);
    int StartGame(const char* mapName);
    int StartLoby(const char* mapName);
    int StopGame();
    void GameOver(int won);
    int RestartGame();
    void RequestNewLevel(const char* levelName, int saveProgress);
    // The level-change request of RequestNewLevel: the application polls it and answers with
    // RestartGame.
    int IsLevelChangeRequested() const { return m_bLevelChange; }
    void SetGameRules();
    void SetDifficultyLevel(int profileDifficulty);
    int DumpServerInfo();
    float GetGameTime() const { return m_gameTime; }
    int GetGameKind() const { return m_gameKind; }
    int GetDifficulty() const { return m_difficulty; }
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
    ClientInfo* GetClientInfo(int clientId);
    // The position of the client id among the connected clients, or -1.
    int GetClientIndex(int clientId);
    int GetClientInfoCount() const { return int(m_clients.size()); }
    int GetJoinedCount() const { return m_joinedCount; }
    int GetMaxPlayers() const { return m_maxPlayers; }
    int HasPassword() const { return m_bPassword; }
    int GetServerFlags() const { return m_serverFlags; }
    cPhysManager* GetPhysManager() const { return m_physManager; }
    cObjGameRules* GetGameRules() const { return m_gameRules; }
    cObjTeam* GetTeam() const { return m_team; }

    // ---- operations of the neighbouring parts, each defined in the file of its topic ----
    // Spawning and teams (ServerSpawn.cpp).
    static const char* GetTeamName(int index);
    void SetClientTeam(int clientId, int team);
    int GetBestTeamForClient(int clientId);
    cObjEntity* SpawnClient(int clientIndex);
    void SpawnObserver(int clientIndex);
    int KillClient(int clientId);
    // Kicks every client of that player name (letter case ignored): 1 when one was kicked.
    int KillClient2(const char* name);
    // The player name of the client whose player the entity (or entity slot) is, or null.
    const char* GetPlayerName(cObjEntity* entity);
    const char* GetPlayerName(int entityIndex);
    int RespawnAllPlayers();
    void CreateTeam(cObjEntity* player);
    // Scores and statistics (ServerScores.cpp).
    void InitClientStats(int clientId, uint8_t keepBits);
    void UpdateClientStats();
    void BuildStatsSegment(cByteStream* buffer, int full);
    void PackStatsForClient(int clientId, cByteStream* buffer, int full);
    // The sound cache, music and heard sounds (ServerSound.cpp).
    void SvSoundinit();
    void SvSendLoadSoundList();
    void SvSendCachedSounds2Client(int clientId);
    void SvRefreshMusic(float gameTime);
    void AgeSoundEvents(float frameTime);
    void ClearSoundEvents();
    // Message 32: every client loads and plays the sound at the position (name, load flags,
    // entity id or -1, position, minimum distance, gain, heard-sound kind); null sends nothing.
    void SvPlayDialog(const char* name, uint8_t loadFlags, int entityId, const cVector3& position,
                      float minDistance, uint8_t gain, int kind);
    // Message 44 (ServerFX.cpp): every client breaks that level brush (index, hit point,
    // direction, break kind).
    void SendBreakBsp(int brush, const cVector3& position, const cVector3& direction,
                      uint8_t kind);
    // Texts (ServerText.cpp).
    int SendTextMessage(const char* text, uint8_t mode, int senderId);
    // Dialogs and equipment (ServerDialogs.cpp).
    void SetDefaultTeamEquipment(int clientIndex, int team);
    void SendPlayerEquipData(int clientIndex);
    // The per-frame message of each client (ServerSnapshot.cpp).
    void SendClientMessages(int clientIndex);
    // Bots (ServerBots.cpp).
    cObjEntity* AddBot(int team);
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

private:
    friend struct tServerTestAccess;
    friend struct tServerDispatchAccess;

    void RegisterConsoleEntries();
    void RemoveConsoleEntries();
    void CopyPhysicsToEntities();
    void RelinkEntities();
    void HandleBotRequests();
    void DropUnauthenticated();
    // The table of built-in handlers (and the neighbours' as they come).
    void InstallMessageHandlers();
    void HandleAuth(int clientId, int clientIndex, ClientInfo& info);
    void HandleGameLoaded(int clientId, int clientIndex, ClientInfo& info);
    void HandleGameLoadFailed(int clientId);
    void HandleJoinTeam(int clientId, int clientIndex);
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
    uint8_t m_gameKind = 0;
    int m_bLevelChange = 0;
    int m_difficulty = 2;
    float m_gameTime = 0;
    std::map<int, ClientInfo> m_clients;
    cByteStream m_receive{kGameStreamGrow};
    cByteStream m_message{kGameStreamGrow};
    cByteStream m_broadcast{kGameStreamGrow};
    cGameMsgReader m_reader{m_receive, GAME_SIDE_SERVER};
    uint8_t* m_heldMessage = nullptr;
    cPhysManager* m_physManager = nullptr;
    cObjGameRules* m_gameRules = nullptr;
    cObjTeam* m_team = nullptr;
    int m_lastError = SERVER_ERROR_NONE;
    tMessageHandler m_handlers[256] = {};
    bool m_handlersReady = false;
};

// The one game server; null outside the application's life (and in tests that make their own).
// Defined in a unit of its own, so that entities that only look at it do not link the server.
extern cQVServer* g_server;

// The index of a model file name in the running server's model-name table (FindModelNameIndex);
// kNoModelIndex without a server or a table.
int ServerModelNameIndex(const char* name);

// Hands the level logic entities their server operations (ServerWorldEntities.cpp).
void InstallWorldEntityServer();
