#pragma once
// cQVClient: the game client, one per process (g_client). It is the network client manager, so
// its entity tables hold the mirrored world. It joins a server (its own through the loopback
// driver, or a remote one over UDP), follows the server's messages through a state machine of
// joining, waiting, loading the level and playing, keeps the player list and the server search,
// and records the received traffic or plays a record back through the same steps.
//
// Promises:
// - Every message from the server is outside input: each field is checked against the bytes
//   received, a value that indexes a table is checked against it, and the fixed storage of the
//   game-start data is never overrun (an over-long block makes the message unusable).
// - A map name from a server goes only through the world's one check of map names.
// - Main thread only: the game application's frame and the console.

#include "foundation/common/Queue.h"
#include "game/EntityScript.h"
#include "game/GameProtocol.h"
#include "game/SnapshotRecord.h"
#include "game/WorldLists.h"
#include "game/client/ClientSound.h"
#include "game/client/KeyActions.h"
#include "net/LanDriver.h"
#include "net/NetClient.h"
#include "objects/GameRecords.h"
#include "objects/level/CompactServerInfo.h"

#include <cstdint>
#include <memory>
#include <vector>

class cObjEntity;
class cObjEntityModel;
struct lua_State;
struct tSoundLoadRecord;
struct tMaterial;
class cBspModel;

enum tClientState
{
    Client_Joining = 0,
    Client_WaitForGameToStart = 1,
    Client_StartingGame = 2,
    Client_GameStarted = 3,
    Client_Disconnected = 4,
    Client_ConnectFailed = 5,
    Client_AuthFailed = 6,
};

// Client error codes (GetErrorMessage).
enum eClientError
{
    CLIENT_ERROR_NONE = 0,
    CLIENT_ERROR_DISCONNECTED = 1,
    CLIENT_ERROR_AUTH = 2,
    CLIENT_ERROR_CONNECT = 3,
    CLIENT_ERROR_MAP = 4,
    CLIENT_ERROR_UNKNOWN = 5,
    CLIENT_ERROR_VERSION = 6,
    CLIENT_ERROR_MISMATCH = 7,
    // The server's name has no address: said as soon as the resolver answers, with no attempt
    // to connect (it was "Connect Failed" after the attempts, as if the server did not answer).
    CLIENT_ERROR_NO_SUCH_HOST = 8,
};

// The records each item list of the dialogs holds.
inline constexpr int kClientDialogList = 32;

// The client's fixed storage of the game-start data.
inline constexpr int kMaxLightStateBytes = 2048;
inline constexpr int kMaxGameStartBrushes = 10240;

// What the client keeps of each mirrored entity slot beside the entity: the entity it was kept
// for (a new one at the slot starts afresh), whether its position was interpolated since its last
// record, the game times of the last two snapshots that carried it, and whether the frame must
// relink it.
struct tMirrorState
{
    const cObjEntity* m_entity = nullptr;
    int32_t m_bHasInterpolatedPos = 0;
    float m_snapTimes[2] = {0, 0}; // older, newer
    int32_t m_bRelink = 0;
    // The entity's first posed bones and its refused ones are each told in the log once: a body
    // gets (or refuses) them in every snapshot while it falls.
    int32_t m_bBonesPosed = 0;
    int32_t m_bBonesRefused = 0;
};

// The game-start data of the last game-start message.
struct tGameStartData
{
    int m_lightBytes;
    uint8_t m_lights[kMaxLightStateBytes];
    int m_brushCount;
    uint16_t m_brushes[kMaxGameStartBrushes];
    tCompactServerInfo m_compact;
    int32_t m_modelCount;
    uint8_t m_gameMode;
    uint8_t m_rulesType;
};

class cQVClient : public cNetClient
{
public:
    // The port a client joins when its caller names no other.
    static constexpr int kGamePort = 7778;
    // How long the joining steps wait for the server information and for the reply to the
    // authentication, in milliseconds.
    static constexpr uint32_t kServerInfoTimeout = 5000;
    static constexpr uint32_t kAuthTimeout = 5000;

    cQVClient();
    ~cQVClient() override;

    // ---- the frame ----
    void Update(double frameTime);

    // ---- joining (QVClientJoin.cpp) ----
    // Starts the connection: 1, or 0 when it could not start.
    int Join(const char* address, const char* playerName, const char* password, int port);
    // The host's own client joins its server at 127.0.0.1 on the port given: "-port" is for
    // reaching another's server, and would send the host to a port nobody listens on.
    int JoinOwnServer(const char* playerName, const char* password, int port);
    void PollJoin();
    int PollServerInfo();
    int PollAuth();
    int ParseServerInfo();
    int ParseAuthMessage();
    int WaitForGameStart();
    int SendGameLoaded(int loaded);
    // 0 when play-back started (or Disconnect left another state), 1 when the file did not open.
    int PlayRecordFile(const char* fileName) override;
    int RecordToFile(const char* fileName) override;
    void StopPlayRecord();
    int Disconnect();

    // ---- messages ----
    int StartMessage(int kind);
    int EndMessage(int mode);
    int ReceiveMessage();
    // 1 normally, 0 when the game-start message failed; the server information's result when it
    // came.
    int ParseMessage();
    cByteStream& GetMessageStream() { return m_message; }
    cByteStream& GetReceiveStream() { return m_receive; }
    cGameMsgReader& Reader() { return m_reader; }

    // What a handler asks of the parse after its message.
    enum eParseStep
    {
        PARSE_NEXT = 0,   // go on with the next message
        PARSE_STOP_0 = 1, // stop; ParseMessage returns 0
        PARSE_STOP_1 = 2, // stop; ParseMessage returns 1
    };
    // A handler of one server message type; reads its fields through Reader().
    typedef int (*tMessageHandler)(cQVClient& client);
    // What the dispatcher calls for a type: the read position comes in and goes back with the
    // step in registers, not through the reader's memory, so the walk from message to message
    // is not held up by a store and a load. Entry<H> makes one of a handler (H is inlined in it
    // when its body is seen, and then reads from the registers too).
    struct tParsed
    {
        const uint8_t* m_at;
        int m_step;
    };
    typedef tParsed (*tMessageEntry)(cQVClient& client, const uint8_t* at);
    template <tMessageHandler H> static tParsed Entry(cQVClient& c, const uint8_t* at)
    {
        c.m_reader.Resume(at);
        const int step = H(c);
        return {c.m_reader.At(), step};
    }
    // Replaces the entry of a type (tests and benchmarks); the previous one.
    tMessageEntry SetMessageHandler(int type, tMessageEntry entry);

    // ---- the entity tables ----
    int AddEntity(cObjEntity* entity) override;
    int AddTempEntity(cObjEntity* entity) override;
    int RemoveEntity2(cObjEntity* entity, int release) override;
    int RemoveTempEntity2(cObjEntity* entity, int release) override;
    void LinkEntity(cObjEntity* entity);

    // ---- states and the server information ----
    int GetClientState() const { return m_state; }
    void SetState(int state);
    int GetPrevState() const { return m_prevState; }
    const char* GetStateDesc() const { return GetStateDescOf(m_state); }
    static const char* GetStateDescOf(int state);
    int GetServerInfoStatus() const { return m_state >= 1 && m_state <= 3 ? 1 : 0; }
    int GetAuthStatus() const { return GetServerInfoStatus(); }
    int GetGameStartStatus() const { return m_state == Client_GameStarted ? 1 : 0; }
    const char* GetGameName() const { return m_bServerInfo ? m_gameName : nullptr; }
    const char* GetMapName() const { return m_bServerInfo ? m_mapName : nullptr; }
    int GetMaxClients() const { return m_bServerInfo ? m_maxClients : -1; }
    int GetClientCount() const { return m_bServerInfo ? m_clientCount : -1; }
    int GetGameType() const { return m_bServerInfo ? m_gameType : -1; }
    int GetGameState() const { return m_bServerInfo ? (m_gameFlags & 1) : 0; }
    int GetGameFlags() const { return m_bServerInfo ? m_gameFlags : 0; }
    int GetError() const { return m_error; }
    const char* SetError(int code);
    static const char* GetErrorMessage(int code);
    // The address and port the last Join was given (after "-port"), for the player's messages.
    const char* GetJoinAddress() const { return m_joinAddress; }
    int GetJoinPort() const { return m_joinPort; }
    // Whether the join still waits for the address of its server's name.
    bool IsLookingUpServer() const { return m_nameLookup != nullptr; }
    int GetClientId() const { return m_clientId; }
    const char* GetPlayerName() const { return m_playerName; }
    const tGameStartData& GetGameStartData() const { return *m_gameStart; }
    const tCompactServerInfo& GetCompactServerInfo() const { return m_gameStart->m_compact; }
    int GetGameMode() const { return m_gameMode; }
    int GetGameRulesType() const { return m_rulesType; }
    int GetJoinState() const { return m_joinState; }
    int IsPaused() const { return m_bPaused; }
    int GetViewEntity() const { return m_viewEntity; }
    int GetPlayerEntity() const { return m_playerEntity; }
    float GetServerGameTime() const { return m_serverTime; }

    // ---- the player list ----
    int GetJoinedClientCount() const { return int(m_players.size()); }
    int GetJoinedClientInfo(int index, int* score, int* teamAScore, int* teamTScore, int* kills,
                            int* deaths, int* team, int* clientId, char* name, int nameSize,
                            int* ready) const;
    int GetClientInfo(int* score, int* teamAScore, int* teamTScore, int* kills, int* deaths,
                      int* team, char* name, int nameSize, int* ready) const;
    int GetClientTeamAScore(int* out) const;
    int GetClientTeamTScore(int* out) const;
    int GetClientScore(int* out) const;
    int GetClientKills(int* out) const;
    int GetClientDeaths(int* out) const;
    int GetClientTeam(int* out) const;
    int GetClientReady(int* out) const;
    // The record of a client id, or null (the score messages fill it).
    tJoinedClient* FindJoinedClient(int clientId);

    // ---- the game scores (message 71) ----
    // Both team scores and the capture-the-flag bits (value 2: team 0's flag is carried, value
    // 1: team 1's), kept for the head-up display.
    void SetGameScores(int team0, int team1, int flags)
    {
        m_teamScores[0] = team0;
        m_teamScores[1] = team1;
        m_ctfFlags = flags;
    }
    int GetTeamScore(int team) const { return team == 0 || team == 1 ? m_teamScores[team] : 0; }
    int GetCtfFlags() const { return m_ctfFlags; }

    // ---- the server search ----
    int SearchServers();
    int GetFoundServersCount() const { return int(m_foundServers.size()); }
    int GetFoundServerInfo(int index, tLanServerInfo* out) const;
    void ClearFoundServersList();

    // ---- resets ----
    void ResetClientStates();
    void ResetClientVisualStates();
    void DumpInfo();
    void DumpPlayerStats();

    // ---- console entries ----
    static void s_DumpClientInfo(cQVClient* client);
    static void s_SearchServers(cQVClient* client);
    static void s_Disconnect(cQVClient* client);
    static void s_Join(cQVClient* client, const char* address);
    static void s_Chat(cQVClient* client, const char* text);
    static void s_DumpEntities(cQVClient* client);
    static void s_DumpTempEntities(cQVClient* client);
    static void s_PlayRecord(cQVClient* client, const char* fileName);
    static void s_RecordToFile(cQVClient* client, const char* fileName);
    static void s_DumpPlayerStats(cQVClient* client);

    // ---- operations of the neighbouring parts, each defined in the file of its topic ----
    // Snapshots and prediction (ClientSnapshot.cpp).
    virtual void ClInterpolation();
    virtual void ResetPredictionStates();
    virtual void ClUpdatePrediction(int ackSequence);
    virtual void ClPrediction(float pitch, float yaw, float roll);
    // The handlers of 13, 15, 55 and 35.
    void ReceiveClientUpdate();
    void ReceiveClientData();
    void ReceiveObserverData();
    void ReceiveRemoveEntity();
    const cVector3& GetPredictedAngles() const { return m_predictedAngles; }
    int GetLastAcknowledged() const { return m_lastAck; }
    int GetNextCommandSequence() const { return m_nextSequence; }
    const cVector3& GetObserverPos() const { return m_observerPos; }
    const cVector3& GetObserverAngles() const { return m_observerAngles; }
    const tClientData& GetClientData() const { return m_clientData; }
    // The first-person weapon entity the gun view shows: null before a game starts.
    cObjEntityModel* GetViewModelEntity() const;
    float GetHeadHeight() const { return m_clientData.m_headHeight; }
    int IsExhausted() const { return m_bExhausted; }
    int GetUpdatedCount() const { return m_updatedCount; }
    const tMirrorState* GetMirrorState(int slot) const
    {
        return slot >= 0 && slot < int(m_mirrors.size()) ? &m_mirrors[size_t(slot)] : nullptr;
    }
    // Whether the connection counts as one to this machine (snapshots then carry final values:
    // no interpolation, no correction of the predicted view) while no record plays back.
    int IsLocalLink();
    // Player commands (ClientCommands.cpp): once a frame the game application asks for the
    // frame's command, which is applied to the predicted view, moves an observer's camera and is
    // sent (in full, or as "the same again").
    void SendCommandsToServer();
    void GetClientInput(PlayerCommand* command);
    void UpdateKeyState(tKeyAction* action);
    void UpdateOrientation(PlayerCommand* command);
    void UpdateMovement(PlayerCommand* command);
    void UpdateDizzyMovement(PlayerCommand* command);
    void UpdateTeamCommands(PlayerCommand* command);
    void UpdateCommands(PlayerCommand* command);
    void SendInput(PlayerCommand* command);
    // Moves the watching client's camera by the command's movement, sliding along walls and
    // kept 0.3 units off them.
    void MoveObserverCamera(const PlayerCommand& command);
    // Dialogs, equipment and the lobby (ClientDialogs.cpp). The one-shot queries return 1 once
    // when their request stands and the dialog may open now (no play-back, no game over, ...).
    void ResetMenuBools();
    void SetRestrictions(const uint8_t* block);
    void GetRestrictions(uint8_t* block) const;
    void ClearRestrictions();
    int GetOpenPickDialogStatus();
    int GetOpenInventoryDialogStatus();
    int GetOpenDebriefingDialogStatus();
    int GetOpenJoinDlgStatus();
    int GetOpenEquipDlgStatus();
    int GetCloseGameMenu();
    int GetOpenLobyDialogStatus();
    int GetOpenNoteBookDialogStatus();
    // The notebook key of the game application.
    void RequestNoteBook() { m_bOpenNoteBook = 1; }
    // The lists hold at most kClientDialogList records; longer ones are cut.
    void GetPickData(tItemInfo* list1, int* count1, tItemInfo* list2, int* count2) const;
    void SetPickData(const tItemInfo* list1, int count1, const tItemInfo* list2, int count2,
                     const tItemInfo* list3, int count3);
    void GetInventoryData(tItemInfo* list1, int* count1) const;
    void SetInventoryData(const tItemInfo* list1, int count1, const tItemInfo* list3, int count3);
    void GetNextRespawnEquipment(void* buffer) const; // 84 bytes
    void SendPickDialogData();
    void SendPickDialogCancel();
    void SendInventoryDialogData();
    void SendJoinTeam(int team);
    void SetNextRespawnEquipment(const tRespawnEquipment* equipment);
    void SendClientReady(int ready);
    void SendClientSelectTeam(int team);
    // Server lists that came longer than the client's lists.
    int GetDialogListsCut() const { return m_dialogListsCut; }
    // Sounds (ClientSound.cpp).
    void ClSoundInit();
    void ClSoundReleaseAll();
    // The sound list of the game-start message: 1 when every record loaded.
    int clLoadSoundList();
    void clLoadMaterialSounds();
    void ClRefreshSound(float frameTime);
    // Loads one cache entry; 0 for an index beyond the cache (logged and counted).
    int LoadSound(int index, const char* path, int loadFlags, float minDistance, int recordFlag);
    // The sound messages' handlers, each reading its message through Reader().
    void PlaySound();
    void StopSound();
    void StopLoopingSound();
    void SetSoundChange(int id); // 24, 25 and 26
    void ClPlaySoundTrack();
    void ClLoadNewSound();
    void ClLoadAndPlaySound();
    void ClPlaySoundWithEnt();
    void ClStopSoundTrack();
    void ClStopLoopingSoundTrack();
    void ReceiveLoadSoundList();
    // The surface sounds of an impact and of a casing, played on the client alone.
    void ClPlayHitSound(int surfaceType, const cVector3& point, const cVector3& normal);
    void ClPlayShellSound(int surfaceType, const cVector3& point);
    // Effects, breaks and bullets (ClientEffects.cpp): the receivers of 36 to 48, each reading
    // its message through Reader(), and the effect entities they make (temporary entities).
    void ReceiveLightMsg();
    void ReceiveBulletSurface(int id); // 37 and 38
    void ReceiveBulletEntity(int id);  // 39 and 40
    void ReceiveBulletShell();
    void ReceiveBreak();
    void ReceiveBreakBsp();
    void ReceiveFX();
    void ReceiveFXPool();
    void ReceiveParticleFX();
    void ReceiveParticleTrail();
    // Reads an entity id, a point and a normal and lays a decal on the entity; no message.
    void ReceiveAddDecalOnEntity();
    // The effect message's systems, decals, flash and sounds of one effect type.
    void PlayFX(const cVector3& position, const cVector3& direction, int type);
    void CreateFXPSSystem(const cVector3& position, const cVector3& direction, int burst,
                          int index);
    // The trail form: a burst from the target back to the start.
    void CreateFXPSSystem(const cVector3& target, const cVector3& start, int burst,
                          float spawnValue, int index);
    void CreateFXGeSystem(const cVector3& position, const cVector3& direction, int a, int index);
    void CreateFXLineSprite(const cVector3& start, const cVector3& offset, int style);
    void CreateFXGe(const cVector3& position, const cVector3& angles, float speedScale, int kind);
    void CreateFXPool(const cVector3& position, int kind);
    void FXBulletHitSrf(int surface, const cVector3& at, const cVector3& source, int flags);
    void FXBulletOutSrf(int surface, const cVector3& at, const cVector3& source, int flags);
    // The impact effects and sound of a surface's material (also for brush-model entities).
    void FXBulletHit(const cVector3& at, const cVector3& normal, const cVector3& direction,
                     int shaderSlot);
    // A material sound set's id in the sound interface (eMaterialSoundSet), -1 when unfilled.
    int GetMaterialSoundSet(int set) const;
    const tClientSoundEntry& GetSoundEntry(int index) const
    {
        return m_sound.m_cache[index >= 0 && index < kClientSoundCache ? index : 0];
    }
    const tClientEntitySound& GetEntitySound(int i) const { return m_sound.m_entitySounds[i]; }
    const tClientSoundCounters& GetSoundCounters() const { return m_sound.m_counters; }
    // Texts and chat (ClientText.cpp).
    int SendChat(const char* text, uint8_t mode);
    // The script overlay named by the level's world properties (ClientScript.cpp): made by
    // SetClientScript, gone with its level; the hooks do nothing while there is none.
    void SetClientScript(const char* fileName);
    void ClearClientScript();
    // The title of the mission being played, empty for any other game: the overlay reads it as
    // "MissionTitle", so missions that share a level each show their own.
    void SetMissionTitle(const char* title);
    const char* GetMissionTitle() const { return m_missionTitle; }
    void UpdateClientScript(float frameTime);
    void PreDrawClientScript();
    void PostDrawClientScript();
    // The level's entity script (ClientScript.cpp). A failed chunk raises the error report.
    void ExecuteScript(const char* chunk);
    static int s_CreateEntity(lua_State* L);
    static int s_SetEntityProperty(lua_State* L);

    // ---- fields the neighbouring parts share ----
    // One-shot dialog requests of the game menu (Part of the dialogs): the game-start message
    // raises the request to close the game menu; the game-over messages raise the game-over flag,
    // which a normal parse clears.
    int m_bCloseGameMenu = 0;
    int m_bGameOver = 0;
    // The game-over messages: the debriefing request and the won flag of single player, the
    // statistics display and the result text of multiplayer. The statistics display is the
    // lasting "this multiplayer game is over" (the game-over flag lasts one parse): the next
    // game start clears it with the text.
    int m_bDebriefRequest = 0;
    int m_bWon = 0;
    int m_bShowStats = 0;
    char m_gameOverText[256] = {};
    // The restriction block of the server information.
    uint8_t m_restrictions[kRestrictionBlockSize] = {};
    // The level's entity script: its state, the pending entity and the script index.
    tEntityScriptEnd m_script;
    // The view model entity, made when a game starts.
    cObjEntity* m_viewModel = nullptr;
    // The port the server search asks on: 7778. Only tests change it.
    int m_searchPort = kGamePort;
    // Only tests set it: a connection to this machine is treated as one to another.
    int m_localAsRemote = 0;
    // The sleep of the play-back pacing and the search's waits (tests replace it).
    void (*m_sleep)(uint32_t milliseconds) = nullptr;
    // The local view and input (Parts of the player commands and the snapshots).
    cVector3 m_cameraPos{0, 0, 0};
    cVector3 m_viewAngles{0, 0, 0};
    uint8_t m_health = 100;
    PlayerCommand m_lastCommand = {};
    int m_framesSinceFullCommand = 0;
    float m_timeSinceGameStart = 0;
    float m_timeSinceServerTime = 0;
    // The game times of the last two time messages and their interval.
    float m_serverTime = 0;
    float m_prevServerTime = 0;
    float m_serverTimeInterval = 0;
    // Commands sent in full and not yet confirmed.
    cQueue<PlayerCommand> m_pendingCommands{128};
    // The view effects of a camera and of the client data, cleared with the visual states.
    uint8_t m_cameraEffect = 0;
    float m_cameraEffectLevel = 0;
    uint8_t m_eyeEffect[2] = {};
    float m_eyeEffectLevel[2] = {};

private:
    // Join's work at the port given, whatever the command line says.
    int JoinAt(const char* address, const char* playerName, const char* password, int port);
    // The driver's connection to the address at the join's port: 1 when it started; a name
    // without an address sets CLIENT_ERROR_NO_SUCH_HOST.
    int StartConnecting(const char* address);
    // The join's name look-up: 1 while it runs or in the frame it ended (the connection then
    // started, or the join failed), 0 when the join has none.
    int PollNameLookup();
    friend struct tClientTestAccess;

    void InstallMessageHandlers();
    void InstallDialogHandlers();
    struct tDialogHandlers; // the dialog messages' handlers (a nested class reaches the members)
    bool DialogsAllowed() const;
    void SendByteMessage(int type, int value);
    void ReadEquipment();
    void StartingGame();
    void GameStarted(float frameTime);
    int ParseGameStart();
    void PacePlayback(float gameTime);
    void RegisterConsoleEntries();
    void RemoveConsoleEntries();
    void AddJoinedClient(int clientId, const char* name);
    void RemoveJoinedClient(int clientId);
    const tJoinedClient* FindOwnRecord() const;

    static int OnServerInfo(cQVClient& c);
    static int OnClientJoined(cQVClient& c);
    static int OnGameStart(cQVClient& c);
    static int OnClientLeft(cQVClient& c);
    static int OnGameReset(cQVClient& c);
    static int OnViewEntity(cQVClient& c);
    static int OnTime(cQVClient& c);
    static int OnReleaseSound(cQVClient& c);
    static int OnPlayerEntity(cQVClient& c);
    static int OnModelName(cQVClient& c);
    static int OnJoinState(cQVClient& c);
    static int OnPause(cQVClient& c);
    static int OnDisconnect(cQVClient& c);
    static int OnText(cQVClient& c);
    static int OnStats(cQVClient& c);
    static int OnGameScores(cQVClient& c);
    static int OnGameOverSinglePlayer(cQVClient& c);
    static int OnGameOverText(cQVClient& c);
    // What every game-over message does last: every sound stops, the view effects clear.
    void EndOfGame();
    // The sound messages' entries in the handler table.
    template <void (cQVClient::*Handler)()> static int OnSound(cQVClient& c)
    {
        (c.*Handler)();
        return PARSE_NEXT;
    }
    template <int Id> static int OnSoundChange(cQVClient& c)
    {
        c.SetSoundChange(Id);
        return PARSE_NEXT;
    }
    template <void (cQVClient::*Handler)(int), int Id> static int OnEvent(cQVClient& c)
    {
        (c.*Handler)(Id);
        return PARSE_NEXT;
    }
    void InstallSoundHandlers();
    void InstallEffectHandlers();
    int SurfaceShader(int surface) const;
    const tMaterial* ShaderMaterial(int slot) const;
    void AddBulletHole(int surface, const cVector3& at, const cVector3& normal, int style);
    bool SurfaceImpact(int surface, const cVector3& at, const cVector3& source, int* slot,
                       cVector3* direction, float* length, cVector3* normal);
    void StartBreakSystem(const cVector3& at, const cVector3& direction, int count,
                          cBspModel** pieces, int style);
    void BlastDecals(const cVector3& at, float length, int type);
    void DownwardBlastDecal(const cVector3& at, float size);
    int LoadSoundRecord(const tSoundLoadRecord& record, bool logMissing);
    const tClientSoundEntry* PlayableEntry(int index);
    bool IsOwnView(int entity) const;
    bool ListenerOutdoors(const cVector3& messagePos) const;
    int PlaceSound(int sound, int entity, const cVector3& pos, bool head, int loadFlags);
    void RememberEntitySound(int entity, int playId, bool head);
    static int OnCameraParams(cQVClient& c);
    static int OnSnapshot(cQVClient& c);
    static int OnClientData(cQVClient& c);
    static int OnObserverData(cQVClient& c);
    static int OnRemoveEntity(cQVClient& c);
    // One snapshot record's changes to its entity; the entity's slot is below the table's size.
    void ApplySnapRecord(const tSnapRecordIn& record, const tBoneRecord* bones);
    // The client's model-name entry of a snapshot's index, null for none; an index outside the
    // table is logged, counted and taken as none.
    const char* SnapModelName(uint16_t index);
    // The weapon model and animation of a client-data message on the first-person weapon
    // entity; what it shows is kept in m_weaponModel and m_weaponAnim.
    void ApplyWeaponView(uint8_t bits, const tClientData& data);

    int m_clientCount = 0;
    int m_maxClients = 0;
    int m_gameType = 0;
    int m_gameFlags = 0;
    char m_gameName[64] = {};
    char m_mapName[64] = {};
    int m_bServerInfo = 0;
    int m_teamScores[2] = {0, 0};
    int m_ctfFlags = 0;
    uint8_t* m_incoming = nullptr;
    cByteStream m_message{kGameStreamGrow};
    int m_messageKind = 0;
    cByteStream m_receive{kGameStreamGrow};
    cGameMsgReader m_reader{m_receive, GAME_SIDE_CLIENT};
    char m_playerName[32] = {};
    uint8_t m_passwordDigest[kPasswordDigestSize] = {};
    int m_clientId = -1;
    int m_state = Client_Disconnected;
    int m_prevState = Client_Disconnected;
    uint32_t m_connectTick = 0xFFFFFFFFu;
    uint32_t m_authTick = 0xFFFFFFFFu;
    std::vector<tJoinedClient> m_players;
    // Whether a player over the game's maximum was refused (and logged) in this game.
    int m_bPlayerListFullLogged = 0;
    std::vector<tLanServerInfo> m_foundServers;
    tGameStartData* m_gameStart = nullptr;
    // The view mode the server last reported: 0 observer, 1 playing, 2 not in the game. Until
    // the server places the client in a game it is not in it (not watching from the origin).
    int m_joinState = 2;
    uint8_t m_gameMode = 0xFF;
    uint8_t m_rulesType = 0xFF;
    int m_bPaused = 0;
    int m_error = CLIENT_ERROR_NONE;
    char m_joinAddress[128] = {};
    int m_joinPort = 0;
    // The look-up of a join's server name runs on a thread of its own (a resolver that does not
    // answer froze the window for its time-outs before the first frame); the join polls it. The
    // thread holds the record too, so a join given up leaves it to end by itself.
    struct tNameLookup;
    std::shared_ptr<tNameLookup> m_nameLookup;
    int m_viewEntity = -1;
    int m_playerEntity = -1;
    // The play-back pacing point: a server time and the tick count it was reached at.
    float m_paceTime = 0;
    uint32_t m_paceTick = 0;
    tMessageEntry m_handlers[256] = {};
    // Snapshots and prediction.
    std::vector<tMirrorState> m_mirrors;
    std::vector<uint16_t> m_relinked; // the slots whose mirror m_bRelink is set
    std::vector<tBoneRecord> m_boneScratch;
    tSnapRecordIn m_snapRecord; // the record being read
    int m_updatedCount = 0;
    cVector3 m_predictedAngles{0, 0, 0};
    int m_lastAck = -1;
    int m_nextSequence = 1;
    cVector3 m_observerPos{0, 0, 0};
    cVector3 m_observerAngles{0, 0, 0};
    tClientData m_clientData;
    uint16_t m_weaponModel = 0xFFFE; // the first-person gun's model as last set
    uint8_t m_weaponAnim = 255;
    int m_bExhausted = 0;
    // The sound cache, the entity sounds and the material sets.
    tClientSoundTables m_sound;
    // The dialogs: the item lists (the player's, the container's, the dropped), the next
    // respawn's equipment and the one-shot requests.
    tItemInfo m_dialogLists[3][kClientDialogList] = {};
    int m_dialogCounts[3] = {0, 0, 0};
    int m_dialogListsCut = 0;
    tRespawnEquipment m_nextEquipment = {};
    int m_bOpenPick = 0;
    int m_bOpenInventory = 0;
    int m_bOpenJoin = 0;
    int m_bOpenEquip = 0;
    int m_bOpenLobby = 0;
    int m_bOpenNoteBook = 0;
    char m_missionTitle[64] = {};
};

// The model names of the loaded level as the server indexes them, and their count.
extern tWorldModelName g_clientModelNames[kMaxWorldModels];
extern int g_clientModelCount;
// Effects the client let go because its temporary table was full.
extern int g_fxTableFull;

// The observer's movement settings ("obsMoveSpeed" ... "obsRunFactor"), read by the input.
extern float g_obsMoveSpeed;
extern float g_obsStrafeSpeed;
extern float g_obsPitchSpeed;
extern float g_obsYawSpeed;
extern float g_obsMouseSpeed;
extern float g_obsRunFactor;
// The low-health sway of the commands: its period (0 while none runs), its time and divisor.
extern float g_swayPeriod;
extern float g_swayTime;
extern float g_swayDivisor;

// Where the received texts go (message 19): the head-up display's and the game menu's line lists
// set their receivers while they exist. The text is always the receiver's data, never a format.
typedef void (*tClientTextReceiver)(const char* text, int kind);
extern tClientTextReceiver g_hudTextReceiver;
extern tClientTextReceiver g_menuTextReceiver;

// The one game client; null outside the application's life (and in tests that make their own).
extern cQVClient* g_client;
