#pragma once
// The wire records of the game's event families: effects, breaks and bullets; sounds, music and
// dialog voices with the sound cache's load record and distance byte; texts, chat, camera and
// pause; statistics, scores and game over. Each message has one record, one writer that appends
// it (id byte first) and one reader that fills it from the field after the id byte.
//
// What the readers promise, since everything they read came from a peer:
// - A field the message is too short to hold takes the family's default (set in the record's
//   initialisers, or given per message below) and the message counts once as short.
// - A float that is not finite (a position, a direction, a speed scale, a level) makes the
//   reader answer 0: the message is consumed whole and must not be acted on; it is counted
//   among the refusals. A position or direction the message is too short to hold is not
//   guessed either (answer 0), except in the brush break, whose missing vectors are zero.
// - Texts are read into 256-byte records: at most 255 characters, always terminated.
// Main thread only.

#include "game/GameProtocol.h"

#include <cstdint>

// ---------------------------------------------------------------------------------------------
// Sizes of the fixed messages, the id byte included.

inline constexpr int kVecBytes = 12;
inline constexpr int kMsgSizeLightState = 1 + 2 + 1;
inline constexpr int kMsgSizeBulletSurface = 1 + 2 + 2 * kVecBytes + 1;
inline constexpr int kMsgSizeBulletEntity = 1 + 2 + 4 + 2 * kVecBytes + 1;
inline constexpr int kMsgSizeBulletShell = 1 + kVecBytes + 3 * 2 + 4 + 1 + 2;
inline constexpr int kMsgSizeBreak = 1 + 2 + 2 * kVecBytes + 1;
inline constexpr int kMsgSizeFX = 1 + 2 * kVecBytes + 1;
inline constexpr int kMsgSizeFXPool = 1 + kVecBytes + 1;
inline constexpr int kMsgSizeParticleFX = 1 + 2 * kVecBytes + 1 + 4 + 1;
inline constexpr int kMsgSizeParticleTrail = 1 + 2 * kVecBytes + 1;
inline constexpr int kMsgSizePlaySound = 1 + 2 + 2 + kVecBytes + 1 + 1;
inline constexpr int kMsgSizePlayId = 1 + 2;
inline constexpr int kMsgSizeSoundPos = 1 + 2 + kVecBytes;
inline constexpr int kMsgSizeSoundGain = 1 + 2 + 1;
inline constexpr int kMsgSizeSoundPosGain = 1 + 2 + kVecBytes + 1;
inline constexpr int kMsgSizeReleaseSound = 1 + 2;
inline constexpr int kMsgSizeMusicTrack = 1 + 1 + 2 + 1;
inline constexpr int kSoundLoadRecordBytes = 5;
inline constexpr int kMsgSizeLoadSound = 1 + kSoundLoadRecordBytes;
// The dialog voice: this plus the name's characters.
inline constexpr int kMsgSizeDialogFixed = 1 + 1 + 2 + 2 + kVecBytes + 1 + 1 + 1;
inline constexpr int kMsgSizeSoundWithEnt = 1 + 2 + 2 + 2 + kVecBytes + 1 + 1;
inline constexpr int kMsgSizeGameScores = 1 + 2 + 2 + 1;
inline constexpr int kMsgSizePause = 1 + 1;
inline constexpr int kMsgSizeCameraParams = 1 + 1 + 4;

static_assert(kMsgSizeLightState == 4 && kMsgSizeBulletSurface == 28 &&
              kMsgSizeBulletEntity == 32 && kMsgSizeBulletShell == 26 && kMsgSizeBreak == 28 &&
              kMsgSizeFX == 26 && kMsgSizeFXPool == 14 && kMsgSizeParticleFX == 31 &&
              kMsgSizeParticleTrail == 26);
static_assert(kMsgSizePlaySound == 19 && kMsgSizePlayId == 3 && kMsgSizeSoundPos == 15 &&
              kMsgSizeSoundGain == 4 && kMsgSizeSoundPosGain == 16 && kMsgSizeReleaseSound == 3 &&
              kMsgSizeMusicTrack == 5 && kMsgSizeLoadSound == 6 && kMsgSizeDialogFixed == 21 &&
              kMsgSizeSoundWithEnt == 21);
static_assert(kMsgSizeGameScores == 6 && kMsgSizePause == 2 && kMsgSizeCameraParams == 6);

// Texts of this family: 255 characters and the terminator.
inline constexpr int kGameTextSize = 256;

// ---------------------------------------------------------------------------------------------
// The sound cache's load record and the distance byte.

inline constexpr int kSoundCacheSize = 512;
inline constexpr float kSoundNotPositional = -1.0f;

// One byte for a distance: 255 for a negative value or not a number; below 10, tenths (0..99);
// from 10, whole units plus 90, saturating at 254 (164 units) so that a far sound never wraps
// into a near one or into "heard everywhere".
uint8_t EncodeSoundDistance(float distance);
// 255 gives -1 (not positional), below 100 tenths, else whole units.
float DecodeSoundDistance(uint8_t byte);

// The 5-byte load record: a u32 with the cache index in bits 0-10, the sound-name index in bits
// 11-21, the record flag in bit 22 and the distance byte in bits 23-30, then the load flags.
struct tSoundLoadRecord
{
    uint32_t m_bits = 0;
    uint8_t m_loadFlags = 0;
};
// Packs the fields (each cut to its bits).
tSoundLoadRecord MakeSoundLoadRecord(int cacheIndex, int nameIndex, int recordFlag,
                                     uint8_t distanceByte, uint8_t loadFlags);
inline int SoundRecordCacheIndex(const tSoundLoadRecord& r)
{
    return int(r.m_bits & 0x7FFu);
}
inline int SoundRecordNameIndex(const tSoundLoadRecord& r)
{
    return int((r.m_bits >> 11) & 0x7FFu);
}
inline int SoundRecordFlag(const tSoundLoadRecord& r)
{
    return int((r.m_bits >> 22) & 1u);
}
inline uint8_t SoundRecordDistanceByte(const tSoundLoadRecord& r)
{
    return uint8_t((r.m_bits >> 23) & 0xFFu);
}
void WriteSoundLoadRecord(cGameMsgWriter& out, const tSoundLoadRecord& record);
// 1 when all five bytes were there.
int ReadSoundLoadRecord(cGameMsgReader& in, tSoundLoadRecord* record);

// ---------------------------------------------------------------------------------------------
// Effects, breaks and bullets (server to client, the per-frame broadcast).

// 36
struct tLightStateMsg
{
    uint16_t m_light = 0;
    uint8_t m_appearance = 0;
};
void WriteLightStateMsg(cGameMsgWriter& out, const tLightStateMsg& m);
int ReadLightStateMsg(cGameMsgReader& in, tLightStateMsg* m);

// 37 and 38: a bullet meeting or leaving a level surface.
struct tBulletSurfaceMsg
{
    uint16_t m_surface = 0xFFFF;
    cVector3 m_point{0, 0, 0};
    cVector3 m_source{0, 0, 0};
    uint8_t m_flags = 255;
};
void WriteBulletSurfaceMsg(cGameMsgWriter& out, eGameMessageId id, const tBulletSurfaceMsg& m);
int ReadBulletSurfaceMsg(cGameMsgReader& in, tBulletSurfaceMsg* m);

// 39 and 40: a bullet meeting or leaving an entity.
struct tBulletEntityMsg
{
    uint16_t m_entity = 0xFFFF;
    uint32_t m_detail = 0xFFFFFFFFu;
    cVector3 m_point{0, 0, 0};
    cVector3 m_second{0, 0, 0};
    uint8_t m_flags = 255;
};
void WriteBulletEntityMsg(cGameMsgWriter& out, eGameMessageId id, const tBulletEntityMsg& m);
int ReadBulletEntityMsg(cGameMsgReader& in, tBulletEntityMsg* m);

// 41: the angles travel as u16 (degrees times 65536/360), read back in degrees.
struct tBulletShellMsg
{
    cVector3 m_pos{0, 0, 0};
    cVector3 m_angles{0, 0, 0};
    float m_speedScale = 0;
    uint8_t m_kind = 255;
    uint16_t m_owner = 0xFFFF;
};
void WriteBulletShellMsg(cGameMsgWriter& out, const tBulletShellMsg& m);
int ReadBulletShellMsg(cGameMsgReader& in, tBulletShellMsg* m);

// 43 (an entity id) and 44 (a brush index).
struct tBreakMsg
{
    uint16_t m_index = 0xFFFF;
    cVector3 m_pos{0, 0, 0};
    cVector3 m_dir{0, 0, 0};
    uint8_t m_style = 255;
};
void WriteBreakMsg(cGameMsgWriter& out, eGameMessageId id, const tBreakMsg& m);
int ReadBreakMsg(cGameMsgReader& in, eGameMessageId id, tBreakMsg* m);

// 45
struct tFXMsg
{
    cVector3 m_pos{0, 0, 0};
    cVector3 m_dir{0, 0, 0};
    uint8_t m_type = 255;
};
void WriteFXMsg(cGameMsgWriter& out, const tFXMsg& m);
int ReadFXMsg(cGameMsgReader& in, tFXMsg* m);

// 46
struct tFXPoolMsg
{
    cVector3 m_pos{0, 0, 0};
    uint8_t m_kind = 255;
};
void WriteFXPoolMsg(cGameMsgWriter& out, const tFXPoolMsg& m);
int ReadFXPoolMsg(cGameMsgReader& in, tFXPoolMsg* m);

// 47: m_hasIndex is 0 when the effect index byte was missing.
struct tParticleFXMsg
{
    cVector3 m_a{0, 0, 0};
    cVector3 m_b{0, 0, 0};
    uint8_t m_burst = 255;
    uint32_t m_spawn = 0;
    uint8_t m_index = 255;
    int m_hasIndex = 1;
};
void WriteParticleFXMsg(cGameMsgWriter& out, const tParticleFXMsg& m);
int ReadParticleFXMsg(cGameMsgReader& in, tParticleFXMsg* m);

// 48
struct tParticleTrailMsg
{
    cVector3 m_a{0, 0, 0};
    cVector3 m_b{0, 0, 0};
    uint8_t m_kind = 255;
};
void WriteParticleTrailMsg(cGameMsgWriter& out, const tParticleTrailMsg& m);
int ReadParticleTrailMsg(cGameMsgReader& in, tParticleTrailMsg* m);

// ---------------------------------------------------------------------------------------------
// Sounds (server to client). Missing ids, indices and entity ids read as 0, gain and looping
// bytes as 255, track numbers and looped bytes as 0.

// 21 and 33 (33 names an entity).
struct tPlaySoundMsg
{
    uint16_t m_cacheIndex = 0;
    uint16_t m_playId = 0;
    uint16_t m_entity = 0;
    cVector3 m_pos{0, 0, 0};
    uint8_t m_gain = 255;
    uint8_t m_looping = 255;
};
void WritePlaySoundMsg(cGameMsgWriter& out, eGameMessageId id, const tPlaySoundMsg& m);
int ReadPlaySoundMsg(cGameMsgReader& in, eGameMessageId id, tPlaySoundMsg* m);

// 22, 23, 69 and 70: a play id alone.
void WritePlayIdMsg(cGameMsgWriter& out, eGameMessageId id, uint16_t playId);
uint16_t ReadPlayIdMsg(cGameMsgReader& in);

// 24, 25 and 26: a position (24, 26) and a gain (25, 26).
struct tSoundChangeMsg
{
    uint16_t m_playId = 0;
    cVector3 m_pos{0, 0, 0};
    uint8_t m_gain = 255;
};
void WriteSoundChangeMsg(cGameMsgWriter& out, eGameMessageId id, const tSoundChangeMsg& m);
int ReadSoundChangeMsg(cGameMsgReader& in, eGameMessageId id, tSoundChangeMsg* m);

// 28
void WriteReleaseSoundMsg(cGameMsgWriter& out, uint16_t cacheIndex);
uint16_t ReadReleaseSoundMsg(cGameMsgReader& in);

// 29
struct tMusicTrackMsg
{
    uint8_t m_track = 0;
    uint16_t m_playId = 0;
    uint8_t m_looped = 0;
};
void WriteMusicTrackMsg(cGameMsgWriter& out, const tMusicTrackMsg& m);
void ReadMusicTrackMsg(cGameMsgReader& in, tMusicTrackMsg* m);

// 30
void WriteLoadSoundMsg(cGameMsgWriter& out, const tSoundLoadRecord& record);

// 32: a missing distance byte reads as 10 (1.0), missing load flags as 255, a missing gain as
// 100. m_nameWhole is 0 when the name had no terminator in the message.
struct tPlayDialogMsg
{
    char m_name[kGameTextSize] = {};
    int m_nameWhole = 1;
    uint16_t m_playId = 0;
    uint16_t m_entity = 0;
    cVector3 m_pos{0, 0, 0};
    uint8_t m_distance = 10;
    uint8_t m_loadFlags = 255;
    uint8_t m_gain = 100;
};
// The name as given (null: empty); what the receivers take is their own check.
void WritePlayDialogMsg(cGameMsgWriter& out, const char* name, uint16_t playId, uint16_t entity,
                        const cVector3& pos, uint8_t distance, uint8_t loadFlags, uint8_t gain);
int ReadPlayDialogMsg(cGameMsgReader& in, tPlayDialogMsg* m);

// 73 and the list of the game start: a u16 count (0 when missing), then the records.
void WriteSoundListCount(cGameMsgWriter& out, uint16_t count);
uint16_t ReadSoundListCount(cGameMsgReader& in);

// ---------------------------------------------------------------------------------------------
// Texts, chat, camera and pause.

// 18 (client to server): the mode (0 when missing) and the text.
struct tChatMsg
{
    uint8_t m_mode = 0;
    char m_text[kGameTextSize] = {};
};
void WriteChatMsg(cGameMsgWriter& out, uint8_t mode, const char* text);
void ReadChatMsg(cGameMsgReader& in, tChatMsg* m);

// 19: the kind (0 when missing) and the text.
struct tTextMsg
{
    uint8_t m_kind = 0;
    char m_text[kGameTextSize] = {};
};
void WriteTextMsg(cGameMsgWriter& out, uint8_t kind, const char* text);
void ReadTextMsg(cGameMsgReader& in, tTextMsg* m);

// 61: the pause byte (0 when missing); only 1 means paused.
uint8_t ReadPauseMsg(cGameMsgReader& in);

// 62: the camera effect (0) and its level (0.0).
struct tCameraParamsMsg
{
    uint8_t m_effect = 0;
    float m_level = 0;
};
void WriteCameraParamsMsg(cGameMsgWriter& out, const tCameraParamsMsg& m);
int ReadCameraParamsMsg(cGameMsgReader& in, tCameraParamsMsg* m);

// ---------------------------------------------------------------------------------------------
// Statistics, scores and game over.

// Changed bits of a client's statistics, in the order of their fields in message 16.
enum
{
    STATS_KILLS = 0x01,
    STATS_SCORE = 0x02,
    STATS_DEATHS = 0x04,
    STATS_TEAM = 0x08,
    STATS_TEAM_A_SCORE = 0x10,
    STATS_TEAM_T_SCORE = 0x20,
    STATS_READY = 0x40,
    STATS_ALL = 0x7F,
};

// 16: values wider than their fields travel as their low bits and are read signed. A missing
// client id reads as -1, missing bits as 255, a missing u16 as -1, a missing team as 255, a
// missing ready byte as 0.
struct tStatsMsg
{
    int32_t m_clientId = -1;
    uint8_t m_bits = 255;
    int32_t m_kills = 0;
    int32_t m_score = 0;
    int32_t m_deaths = 0;
    int32_t m_team = 0;
    int32_t m_teamAScore = 0;
    int32_t m_teamTScore = 0;
    int32_t m_ready = 0;
};
void WriteStatsMsg(cGameMsgWriter& out, const tStatsMsg& m);
void ReadStatsMsg(cGameMsgReader& in, tStatsMsg* m);
// The length of message 16 with these bits.
int StatsMsgSize(uint8_t bits);

// 71: two i16 and the flag bits, each 0 when missing.
struct tGameScoresMsg
{
    int32_t m_teamAScore = 0;
    int32_t m_teamTScore = 0;
    uint8_t m_flagBits = 0;
};
void WriteGameScoresMsg(cGameMsgWriter& out, const tGameScoresMsg& m);
void ReadGameScoresMsg(cGameMsgReader& in, tGameScoresMsg* m);
