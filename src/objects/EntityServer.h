#pragma once
// cEntityServer: what the game's entities (characters, AI, weapons, movers, level logic) ask of
// the game server: effects, breaks, bullet marks and shells sent to the clients; the server's
// sound cache, sounds, music, dialogs and the heard sounds the AI listens to; texts; the players'
// names, teams and scores; the game's rules, team, kind, difficulty and map; the model index of a
// file name. The game server (cQVServer) is one; the entities know it only through here, so this
// layer takes nothing of the game's server code.
//
// g_entityServer is the running game server: set (and cleared) with the game's g_server, null
// while none runs, in programs without a server and on clients. Entities on the server find it
// also through their manager (EntityServerOf). The movers' and props' Host* shorthands
// (level/LevelEntityHost.h) call it with their defaults when there is none.
//
// The level's logic entities and the explosions, whose calls each name the manager they come
// from, reach the same server through the entity layer's table (entity/WorldEntityServer.h),
// which lies below the effects; the same server fills it in.
//
// Main thread only.

#include "foundation/math/Vector3.h"
#include "objects/GameRecords.h"

#include <cstdint>

class cObjEntity;
class cObjGameRules;
class cObjManager;
class cObjTeam;
struct tSoundEvent;

// What model-index look-ups answer for a null or unknown name (a u16 field's "none").
inline constexpr int kNoModelIndex = 0xFFFF;

class cEntityServer
{
public:
    virtual ~cEntityServer();

    // The server's entity manager (the world's entity table).
    virtual cObjManager* GetEntityManager() = 0;

    // ---- the game ----
    virtual cObjGameRules* GetGameRules() const = 0;
    virtual cObjTeam* GetTeam() const = 0;
    // The kind of game (1 single player) and the single-player difficulty.
    virtual int GetGameKind() const = 0;
    virtual int GetDifficulty() const = 0;
    // The rules' game type, or 255 without rules.
    virtual int GetServerGameRulesType() const = 0;
    virtual const char* GetMapName() const = 0;
    // The game ends: won 1, lost 0.
    virtual void GameOver(int won) = 0;
    // The character uses what it faces.
    virtual void Use(cObjEntity* character) = 0;
    // The server's model-name index of a file name (kNoModelIndex for none or an unknown one).
    virtual int SvGetModelIndex(const char* fileName) = 0;

    // ---- players, teams and scores ----
    // The name of a team index; "NONE" outside 0 to 4.
    static const char* GetTeamName(int index);
    // Whether a client of that id is connected.
    virtual int HasClient(int clientId) = 0;
    // The team of the client whose player the entity is (4 when none), the client id owning an
    // entity (-1), and that client's player name (null).
    virtual int GetPlayerTeam(cObjEntity* entity) = 0;
    virtual int GetPlayerId(cObjEntity* entity) = 0;
    virtual const char* GetPlayerName(cObjEntity* entity) = 0;
    virtual int RespawnAllPlayers() = 0;
    // The values, or -1 for a client not in the table.
    virtual int GetClientKills(int clientId) = 0;
    virtual int GetClientScore(int clientId) = 0;
    virtual int GetClientDeaths(int clientId) = 0;
    virtual void SetClientScore(int clientId, int score) = 0;
    virtual void SetClientDeaths(int clientId, int deaths) = 0;
    // A character was hurt to death: the killer's client's score, kill and civilian count.
    virtual void AddKillingScoreForPlayer(cObjEntity* killer, cObjEntity* victim) = 0;
    virtual void AddTeamAScore(int points) = 0;
    virtual void AddTeamTScore(int points) = 0;
    virtual int GetTeamAScore() const = 0;
    virtual int GetTeamTScore() const = 0;
    // The capture-the-flag bits the clients are sent with the scores.
    virtual uint8_t GetFlagBits() const = 0;
    virtual void SetFlagBits(uint8_t bits) = 0;

    // ---- effects, breaks and bullets ----
    virtual void SendFX(const cVector3& pos, const cVector3& dir, uint8_t type) = 0;
    virtual void SendFXPool(const cVector3& pos, uint8_t kind) = 0;
    virtual void SendBreak(uint16_t entity, const cVector3& pos, const cVector3& dir,
                           uint8_t style) = 0;
    virtual void SendBreakBsp(uint16_t brush, const cVector3& pos, const cVector3& dir,
                              uint8_t style) = 0;
    virtual void SendBulletHit(int surface, const cVector3& point, const cVector3& source,
                               uint8_t flags) = 0;
    virtual void SendBulletOut(int surface, const cVector3& point, const cVector3& source,
                               uint8_t flags) = 0;
    virtual void SendParticleTrail(const cVector3& a, const cVector3& b, uint8_t kind) = 0;
    virtual void SendParticleFX(const cVector3& a, const cVector3& b, uint8_t burst,
                                uint32_t spawn, uint8_t index) = 0;
    virtual void SendBulletShell(const cVector3& pos, const cVector3& angles, float speedScale,
                                 uint8_t kind, uint16_t owner) = 0;
    virtual void SendCameraParams(uint8_t effect, float level) = 0;
    // Every client looks through the entity (enable 1); the clients looking through it get their
    // own player back.
    virtual void SetViewEntity(cObjEntity* entity, int enable) = 0;

    // ---- sounds ----
    // The cache index of the registered sound, 0xFFFF when it cannot be registered.
    virtual uint16_t svLoadSound(const char* fileName, uint8_t loadFlags, float minDistance,
                                 uint8_t recordFlag) = 0;
    // The play id, or -1 for an index outside the cache or not in use (or no entity).
    virtual int SvSendPlaySound(int cacheIndex, const cVector3& pos, uint8_t gain,
                                uint8_t looping, int kind) = 0;
    virtual int SvSendPlaySound(int cacheIndex, int entity, const cVector3& pos, uint8_t gain,
                                uint8_t looping, int kind) = 0;
    virtual void svStopSound(int playId) = 0;
    virtual void svStopLoopingSound(int playId) = 0;
    virtual void svSetSoundPos(int playId, const cVector3& pos) = 0;
    virtual void SvReleaseSound(int cacheIndex) = 0;
    virtual int SvSendPlayMusicTrack(uint8_t track, uint8_t looped) = 0;
    virtual void SvSendStopLoopingMusicTrack(uint16_t playId) = 0;
    // The level's music track list.
    virtual void MusicSetTracks(const char* text) = 0;
    virtual int SvPlayDialog(const char* fileName, uint8_t loadFlags, int entity,
                             const cVector3& pos, float minDistance, uint8_t gain, int kind) = 0;
    virtual void AddSoundEvent(int kind, const cVector3& pos, int entity, int looping) = 0;
    // The events the listener hears, at most capacity of them: their count.
    virtual int HearSound(const cVector3& listener, tSoundEvent* out, int capacity) = 0;

    // ---- texts and dialogs ----
    virtual int SendTextMessage(const char* text, uint8_t mode, int senderId) = 0;
    virtual int SendTextMessage2Player(cObjEntity* player, const char* text) = 0;
    // 1 when a client's player is that entity (its inventory dialog opens), else 0.
    virtual int SendPlayerInventoryDialogData(cObjEntity* player, const tItemInfo* list,
                                              int count) = 0;
};

// The running game server; null while none runs.
extern cEntityServer* g_entityServer;

// The game server whose entity the entity is: its manager when that is a game server, else null.
cEntityServer* EntityServerOf(cObjEntity* entity);
