#pragma once
// The game protocol: the one table of message ids, the framing constants, and the small reader
// and writer through which every message handler of the game server and client reads and writes
// its fields. A game message is one type byte followed by its fields, little-endian and packed;
// it travels as one custom message of the connection's segment list.
//
// Everything that arrives is outside input: the reader never reads past the received bytes, a
// field that is not all there reads as the handler's default and is noted (each handler can then
// apply its default or refuse), and every dropped or refused message is counted here by side and
// reason, so the tests and the "srvInfo"/"cliInfo" dumps can see what a peer sent.
//
// The writers of the messages of joining and leaving, of the game's state and of the
// server-information record of the network search live here too, so each of these layouts is
// written in one place. Main thread only.

#include "foundation/math/Vector3.h"
#include "foundation/stream/ByteStream.h"

#include <cstdint>
#include <cstring>
#include <vector>

struct tCompactServerInfo;

// Message ids, both directions. Ids 4, 20, 27, 31, 42 and 74 to 99 carry no message.
enum eGameMessageId
{
    SvMsg_ServerInfo = 1,
    SvMsg_ClientJoined = 2,
    SvMsg_AuthReply = 3,
    SvMsg_GameStart = 5,
    SvMsg_ClientLeft = 6,
    SvMsg_GameReset = 7,
    ClMsg_Auth = 8,
    ClMsg_GameLoaded = 9,
    ClMsg_GameLoadFailed = 10,
    ClMsg_Command = 11,
    ClMsg_SameCommand = 12,
    SvMsg_Snapshot = 13,
    SvMsg_ViewEntity = 14,
    SvMsg_ClientData = 15,
    SvMsg_Stats = 16,
    SvMsg_Time = 17,
    ClMsg_Chat = 18,
    SvMsg_Text = 19,
    SvMsg_PlaySound = 21,
    SvMsg_StopSound = 22,
    SvMsg_StopLoopingSound = 23,
    SvMsg_SetSoundPos = 24,
    SvMsg_SetSoundGain = 25,
    SvMsg_SetSoundPosGain = 26,
    SvMsg_ReleaseSound = 28,
    SvMsg_PlayMusicTrack = 29,
    SvMsg_LoadSound = 30,
    SvMsg_PlayDialog = 32,
    SvMsg_PlaySoundWithEnt = 33,
    SvMsg_PlayerEntity = 34,
    SvMsg_RemoveEntity = 35,
    SvMsg_LightState = 36,
    SvMsg_BulletHit = 37,
    SvMsg_BulletOut = 38,
    SvMsg_BulletHitEnt = 39,
    SvMsg_BulletOutEnt = 40,
    SvMsg_BulletShell = 41,
    SvMsg_Break = 43,
    SvMsg_BreakBsp = 44,
    SvMsg_FX = 45,
    SvMsg_FXPool = 46,
    SvMsg_ParticleFX = 47,
    SvMsg_ParticleTrail = 48,
    SvMsg_PickDialog = 49,
    ClMsg_PickDialogData = 50,
    ClMsg_PickDialogCancel = 51,
    SvMsg_InventoryDialog = 52,
    ClMsg_InventoryDialogData = 53,
    SvMsg_ModelName = 54,
    SvMsg_ObserverData = 55,
    SvMsg_JoinState = 56,
    ClMsg_JoinTeam = 57,
    SvMsg_GameOverSinglePlayer = 58,
    SvMsg_GameOverNoTeam = 59,
    SvMsg_GameOverTeam = 60,
    SvMsg_Pause = 61,
    SvMsg_CameraParams = 62,
    SvMsg_OpenJoinDlg = 63,
    SvMsg_OpenEquipDlg = 64,
    SvMsg_EquipData = 65,
    ClMsg_EquipData = 65,
    SvMsg_OpenLobby = 66,
    ClMsg_Ready = 67,
    ClMsg_SelectTeam = 68,
    SvMsg_StopMusicTrack = 69,
    SvMsg_StopLoopingMusicTrack = 70,
    SvMsg_GameScores = 71,
    ClMsg_RequestJoinInfo = 72,
    SvMsg_SoundList = 73,
    SvMsg_Disconnect = 100,
    ClMsg_Disconnect = 100,
};

// The most players a game holds, bots included (a server's -maxplayers is at most this).
inline constexpr int kGameMaxPlayers = 32;

// Version 1.5: high byte the major number, low byte the minor number.
inline constexpr uint16_t kGameProtocolVersion = 0x0105;
inline constexpr int kGameProtocolMajor = 1;
inline constexpr int kGameProtocolMinor = 5;

// Delivery modes handed to the segment list unchanged; any other mode sends nothing.
inline constexpr int kGameMsgUnreliable = 1;
inline constexpr int kGameMsgReliable = 2;

// The largest message a sender may hand over, and what the managers refuse.
inline constexpr int kMaxGameMessage = 0x7FFF;
inline constexpr int kGameMsgSizeLimit = 0x8000;
// The growth step of every message stream of both ends.
inline constexpr int kGameStreamGrow = 0x8000;
// The type byte of a message whose first byte could not be read.
inline constexpr uint8_t kGameMsgNoType = 255;

// The fixed sizes of the join messages' blocks.
inline constexpr int kRestrictionBlockSize = 64;
inline constexpr int kPasswordDigestSize = 16;
inline constexpr int kCompactServerInfoSize = 23;
// The server-information record of the network search is this long before its map name.
inline constexpr int kServerInfoRecordHead = 93;
// ... and this long with the shortest map name (its terminator alone).
inline constexpr int kServerInfoRecordMin = 94;

// ---------------------------------------------------------------------------------------------
// Counters of what the dispatchers dropped or refused, by side (the link-side numbering: 0 the
// client, 1 the server) and, for refusals, by reason.

enum eGameSide
{
    GAME_SIDE_CLIENT = 0,
    GAME_SIDE_SERVER = 1,
};

enum eGameRefusal
{
    GAME_REFUSED_NOT_AUTHENTICATED = 0, // server: a message before an accepted authentication
    GAME_REFUSED_JOIN_TIMEOUT,          // server: a connection that never authenticated
    GAME_REFUSED_WRONG_PASSWORD,        // server: a digest that does not match
    GAME_REFUSED_SHORT_DIGEST,          // server: a digest of fewer than 16 bytes
    GAME_REFUSED_AUTH_STATE,            // server: an authentication after the first
    GAME_REFUSED_OVERSIZE,              // server: a message of 0x8000 bytes or more to send
    GAME_REFUSED_PROTOCOL_VERSION,      // client: a server of another version
    GAME_REFUSED_SERVER_INFO,           // client: a server information without its whole block
    GAME_REFUSED_GAME_START,            // client: a game start over the client's fixed storage
    GAME_REFUSED_BRUSH_INDEX,           // client: a broken brush the level does not have
    GAME_REFUSED_SEARCH_ANSWER,         // client: a search answer shorter than its fixed part
    GAME_REFUSED_NON_FINITE,            // both: a float that is not a number or infinite
    GAME_REFUSED_SOUND_INDEX,           // client: a cache index beyond the cache or not loaded
    GAME_REFUSED_SOUND_NAME,            // client: a dialog file name that could leave the data
    GAME_REFUSED_SURFACE_INDEX,         // client: a surface the level does not have
    GAME_REFUSAL_COUNT,
};

// Messages whose type byte has no handler (the server logs them; the client skips the byte).
extern int c_gameMsgUnknownId[2];
// Messages in which a field was not all there (counted once per message).
extern int c_gameMsgShort[2];
// Refused messages, by reason.
extern int c_gameMsgRefused[2][GAME_REFUSAL_COUNT];

void CountGameMsgRefused(int side, eGameRefusal reason);
int GetGameMsgRefusedTotal(int side);
const char* GetGameRefusalName(int reason);
void ResetGameMsgCounters();
// Writes the side's counters on the log channel, nothing for zero counts but the first line.
void DumpGameMsgCounters(int side, int channel);

// ---------------------------------------------------------------------------------------------
// Reading. Every field read reports whether all its bytes were there (LastWhole); a field that
// was not reads as the default given, and the message counts once as short.
//
// The reader walks the bytes of the message its stream holds with a cursor of its own, taken
// when the message arrives (Attach), so a whole field costs a bounds test and a copy, all inline
// (a handler that only reads its fields calls nothing). A field that is not whole takes the rest
// of the bytes with it, so every field after it is short too: one flag answers LastWhole, and a
// stream holds at most one short message (the last), counted once. Stream() hands the stream back
// with its position where the reader stands.

class cGameMsgReader
{
public:
    cGameMsgReader(cByteStream& stream, int side)
        : m_stream(stream), m_side(side),
          m_shortCount(&c_gameMsgShort[side == GAME_SIDE_SERVER ? 1 : 0])
    {
    }

    // The stream holds a new message: reading starts where the stream stands.
    void Attach()
    {
        m_begin = m_stream.GetBuffer();
        m_end = m_begin ? m_begin + m_stream.GetLength() : nullptr;
        m_at = m_begin ? m_begin + m_stream.GetPosition() : nullptr;
        m_short = false;
    }
    // Nothing more is read of the message.
    void Detach()
    {
        m_stream.Empty();
        Attach();
    }

    uint8_t ReadU8(uint8_t def) { return ReadField(def); }
    uint16_t ReadU16(uint16_t def) { return ReadField(def); }
    int16_t ReadI16(int16_t def) { return ReadField(def); }
    int32_t ReadI32(int32_t def) { return ReadField(def); }
    uint32_t ReadU32(uint32_t def) { return ReadField(def); }
    float ReadFloat(float def) { return ReadField(def); }
    cVector3 ReadVec3(const cVector3& def)
    {
        if (m_end - m_at >= 12) [[likely]]
        {
            cVector3 value;
            std::memcpy(&value.x, m_at, 4);
            std::memcpy(&value.y, m_at + 4, 4);
            std::memcpy(&value.z, m_at + 8, 4);
            m_at += 12;
            return value;
        }
        m_at = m_end;
        NoteShort();
        return def;
    }
    // A zero-terminated text into dst (room for cap bytes, cap above 0), always terminated: a
    // cByteStream::READSTRING_ result. Whole when its terminator was there (a text cut to fit is
    // whole; the caller sees the cut in the result).
    int ReadString(char* dst, int cap);
    // Up to count raw bytes into dst: how many were there (whole only when all were). Bytes that
    // were not there are left as they were in dst.
    int ReadBytes(void* dst, int count);

    // The next byte, when Remaining() is above 0 (the dispatch loop's type byte).
    uint8_t TakeByte() { return *m_at++; }
    // Where the reader stands and where the message ends; Resume puts it back at a position
    // of the same message (a dispatch loop that kept the position in a register).
    const uint8_t* At() const { return m_at; }
    const uint8_t* End() const { return m_end; }
    void Resume(const uint8_t* at) { m_at = at; }
    bool LastWhole() const { return !m_short; }
    int Remaining() const { return int(m_end - m_at); }
    cByteStream& Stream()
    {
        m_stream.Seek(m_begin ? int(m_at - m_begin) : 0, 0);
        return m_stream;
    }
    int Side() const { return m_side; }

private:
    template <class T> T ReadField(T def)
    {
        if (m_end - m_at >= int(sizeof(T))) [[likely]]
        {
            T value;
            std::memcpy(&value, m_at, sizeof(T));
            m_at += sizeof(T);
            return value;
        }
        // What there was is passed over, as a short read of the stream does.
        m_at = m_end;
        NoteShort();
        return def;
    }
    void NoteShort()
    {
        if (!m_short)
        {
            m_short = true;
            ++*m_shortCount;
        }
    }

    cByteStream& m_stream;
    int m_side;
    int* m_shortCount; // this side's counter of short messages
    const uint8_t* m_begin = nullptr;
    const uint8_t* m_end = nullptr;
    const uint8_t* m_at = nullptr;
    bool m_short = false;
};

// ---------------------------------------------------------------------------------------------
// Writing: appends little-endian fields to a stream; Ok() turns false once a write was refused
// (the stream's limit).

class cGameMsgWriter
{
public:
    explicit cGameMsgWriter(cByteStream& stream) : m_stream(stream) {}

    void WriteU8(uint8_t value) { Put(&value, 1); }
    void WriteU16(uint16_t value) { Put(&value, 2); }
    void WriteI16(int16_t value) { Put(&value, 2); }
    void WriteI32(int32_t value) { Put(&value, 4); }
    void WriteU32(uint32_t value) { Put(&value, 4); }
    void WriteFloat(float value) { Put(&value, 4); }
    void WriteVec3(const cVector3& value)
    {
        WriteFloat(value.x);
        WriteFloat(value.y);
        WriteFloat(value.z);
    }
    // The characters and one zero byte; a null text is written as the empty text.
    void WriteString(const char* text);
    void WriteBytes(const void* bytes, int count) { Put(bytes, count); }

    bool Ok() const { return m_ok; }
    cByteStream& Stream() { return m_stream; }

private:
    void Put(const void* bytes, int count);

    cByteStream& m_stream;
    bool m_ok = true;
};

// ---------------------------------------------------------------------------------------------
// The messages of joining, leaving and the game's state, each written here and only here.

// 1: the server's answer to a new connection.
struct tServerInfoMessage
{
    uint16_t m_version = kGameProtocolVersion;
    uint8_t m_maxPlayers = 0;
    uint8_t m_playerCount = 0;
    uint8_t m_flags = 0;
    uint8_t m_rulesType = 255;
    const char* m_mapName = "";
    uint8_t m_restrictions[kRestrictionBlockSize] = {};
};
void WriteServerInfoMsg(cGameMsgWriter& out, const tServerInfoMessage& message);
// 2 and 6.
void WriteClientJoinedMsg(cGameMsgWriter& out, int32_t clientId, const char* name);
void WriteClientLeftMsg(cGameMsgWriter& out, int32_t clientId);
// 3: the client's id, or -1 for a refused password.
void WriteAuthReplyMsg(cGameMsgWriter& out, int32_t clientId);
// 8: the digest (16 bytes) and the player name.
void WriteAuthMsg(cGameMsgWriter& out, const uint8_t digest[kPasswordDigestSize], const char* name);
// 5, in three parts around the sound list that the sound cache writes between them.
void WriteGameStartHead(cGameMsgWriter& out, const char* mapName, uint8_t gameMode,
                        uint8_t rulesType, int32_t modelCount);
void WriteGameStartTail(cGameMsgWriter& out, const uint8_t* lightStates, int lightBytes,
                        const uint16_t* brushes, int brushCount, const tCompactServerInfo* compact);
// 7, 9, 10, 66 and the server's 100: the id alone.
void WriteIdMsg(cGameMsgWriter& out, eGameMessageId id);
// 36: a static light's new appearance (the light's index, low 16 bits).
void WriteLightStateMsg(cGameMsgWriter& out, uint16_t light, uint8_t appearance);
// The client's 100: the i32 100 (the id and three zero bytes).
void WriteClientDisconnectMsg(cGameMsgWriter& out);
// 14 and 34: an entity slot.
void WriteEntitySlotMsg(cGameMsgWriter& out, eGameMessageId id, int32_t slot);
// 17: the game time in seconds.
void WriteTimeMsg(cGameMsgWriter& out, float gameTime);
// 35: the removed entity's slot.
void WriteRemoveEntityMsg(cGameMsgWriter& out, uint16_t slot);
// 56: the view mode; 61: the pause flag.
void WriteJoinStateMsg(cGameMsgWriter& out, uint8_t viewMode);
void WritePauseMsg(cGameMsgWriter& out, uint8_t paused);
// 58: the won flag; 59 and 60: the result text.
void WriteGameOverSinglePlayerMsg(cGameMsgWriter& out, uint8_t won);
void WriteGameOverTextMsg(cGameMsgWriter& out, eGameMessageId id, const char* text);
// 72: the client the sender does not know.
void WriteRequestJoinInfoMsg(cGameMsgWriter& out, int32_t clientId);

// The server-information record of the network search: 93 fixed bytes, then the map name with
// its terminator.
struct tServerInfoRecord
{
    uint8_t m_playerCount = 0;
    uint8_t m_maxPlayers = 0;
    uint8_t m_rulesType = 255;
    uint8_t m_flags = 0;
    const tCompactServerInfo* m_compact = nullptr; // null: 23 zero bytes
    const uint8_t* m_restrictions = nullptr;       // 64 bytes; null: zeros
    const char* m_mapName = "none";
};
std::vector<uint8_t> BuildServerInfoRecord(const tServerInfoRecord& record);

// One record of a search answer as the client reads it; Parse fails (0) for a block shorter
// than the fixed part. The map name is read within the block only and cut at its end when it
// has no terminator there.
struct tServerInfoAnswer
{
    uint16_t m_version;
    int m_playerCount;
    int m_maxPlayers;
    int m_rulesType;
    int m_flags;
    uint8_t m_compact[kCompactServerInfoSize];
    uint8_t m_restrictions[kRestrictionBlockSize];
    char m_mapName[64];
};
int ParseServerInfoRecord(const uint8_t* block, int size, tServerInfoAnswer* out);

// Angles on the wire: a u16 of degrees times 65536/360. To the wire, a non-finite angle is 0,
// the product is converted to a 32-bit integer (clamped to its range, truncated towards zero)
// and its low 16 bits are kept, so -1 degree travels as 65354; from the wire the u16 times
// 360/65536 gives degrees from 0 to below 360.
uint16_t AngleToWire(float degrees);
float AngleFromWire(uint16_t value);

// The MD5 digest of the password's characters (RFC 1321), or 16 zero bytes for none.
void PasswordDigest(const char* password, uint8_t digest[kPasswordDigestSize]);
// 1 when the digests are equal; compares every byte whatever the first difference.
int DigestsEqual(const uint8_t* a, const uint8_t* b);

// How long (milliseconds) a peer in a game may stay silent before the other end drops it: the
// server a client whose game started, a client its server. The command line's "-timeout" (in
// seconds) sets it for a program; 0 never drops.
extern uint32_t g_gamePeerTimeout;
inline constexpr uint32_t kGamePeerTimeoutDefault = 20000;
