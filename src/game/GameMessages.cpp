/*
 * Turns the game's event records into bytes and back: a writer puts the id byte and the fields
 * into a cGameMsgWriter, and the matching reader, called once the id byte has been taken, fills a
 * record from a cGameMsgReader in the same order. The two must change together, since nothing on
 * the wire marks where a field begins. Where one record serves several ids, the id given to the
 * reader must be the one that was written, because it decides which fields are present or needed.
 * Readers that can refuse read every field first and judge afterwards, so the stream ends up
 * behind the message whatever the answer.
 */
#include "game/GameMessages.h"

#include <cmath>
#include <cstring>

namespace
{
// One infinite or NaN component spoils the whole vector.
bool Finite(const cVector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A message whose float is not finite is consumed whole and refused.
int RefuseNonFinite(cGameMsgReader& in)
{
    // Only counts and answers 0; it reads nothing itself. Callers therefore use it once per
    // message and still take any trailing fields.
    CountGameMsgRefused(in.Side(), GAME_REFUSED_NON_FINITE);
    return 0;
}

// A vector the reader must have: 0 when missing (counted short by the reader) or not finite.
int ReadNeededVec(cGameMsgReader& in, cVector3* out, int* nonFinite)
{
    *out = in.ReadVec3(cVector3(0, 0, 0));
    // LastWhole speaks of the latest read, so it has to be asked before anything else is taken
    // from the reader.
    if (!in.LastWhole())
        return 0;
    if (!Finite(*out))
    {
        *nonFinite = 1;
        // The flag is only ever set here, never cleared, so one variable started at 0 can gather
        // the verdict over several vectors. It lets the caller tell a bad float, which is counted
        // as a refusal, from a missing vector, which is not.
        return 0;
    }
    return 1;
}

// The fields of a short message gathered in their wire order and handed to the stream in one
// write: the effect and sound messages are the server's most frequent (a chain of blasts sends
// both per charge), and a stream write per field cost more than the message itself. The bytes are the same as field by field; a
// stream at its limit takes none of them instead of the fields that still fit.
class cMsgStage
{
public:
    // The argument's own type fixes how many bytes go on the wire, so ids are cast to uint8_t
    // before they are added. Changing the type of a record field changes the message.
    template <typename T>
    void Add(T value)
    {
        static_assert(sizeof(T) <= 4, "one field at a time");
        // memcpy because m_size may be odd after the id byte, where a direct store of a wider type
        // would be misaligned.
        std::memcpy(m_bytes + m_size, &value, sizeof(T));
        m_size += int(sizeof(T));
    }
    void AddVec3(const cVector3& value)
    {
        Add(value.x);
        Add(value.y);
        Add(value.z);
    }
    void SendTo(cGameMsgWriter& out) const { out.WriteBytes(m_bytes, m_size); }

private:
    // Must hold the longest staged message: the effect takes 26 bytes, the sound with an entity
    // 21. Add does not compare m_size with this size, so a longer message needs a larger array
    // first.
    uint8_t m_bytes[32];
    int m_size = 0;
};

// The text and its terminator, cut to 255 characters so every receiver takes it whole.
void WriteGameText(cGameMsgWriter& out, const char* text)
{
    if (!text)
        text = "";
    // Stops at 255, leaving room for the terminator: a text of 300 characters goes out as 255 plus
    // the zero, 256 bytes, which is exactly kGameTextSize. The text is cut by bytes, with no
    // regard to multi-byte characters.
    const size_t length = strnlen(text, kGameTextSize - 1);
    out.WriteBytes(text, int(length));
    out.WriteU8(0);
}

// Both vectors of a message: 1 when both are whole and finite; a non-finite one is counted.
int ReadTwoVecs(cGameMsgReader& in, cVector3* a, cVector3* b)
{
    int nonFinite = 0;
    // Both reads go into variables before any test. Joining them with && would skip the second
    // vector when the first fails, and the fields behind it would be read from the wrong place.
    const int first = ReadNeededVec(in, a, &nonFinite);
    const int second = ReadNeededVec(in, b, &nonFinite);
    // Tested before the missing case, and once for both vectors: a message with two bad vectors
    // counts as one refusal.
    if (nonFinite)
        return RefuseNonFinite(in);
    return first && second;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// The distance byte and the load record.

uint8_t EncodeSoundDistance(float distance)
{
    // Written as a negated comparison so that NaN, for which every comparison is false, lands here
    // along with the negative values.
    if (!(distance >= 0.0f))
        return 255;
    if (distance < 10.0f)
    {
        // Cuts, does not round: 3.27 becomes 32 and decodes to 3.2. A value just under 10 can
        // reach 100 when multiplied in float, and 100 already means ten whole units, hence the
        // limit of 99.
        const int tenths = int(distance * 10.0f);
        return uint8_t(tenths > 99 ? 99 : tenths);
    }
    if (distance >= 164.0f)
        return 254;
    // 10 gives 100 and 163.9 gives 253, so this range meets the tenths below it and the 254 above
    // it without overlap. Infinity has already been caught by the test before.
    return uint8_t(int(distance) + 90);
}

float DecodeSoundDistance(uint8_t byte)
{
    if (byte == 255)
        return kSoundNotPositional;
    if (byte < 100)
        return float(byte) / 10.0f;
    // Undoes the offset of 90: 100 gives 10 and 254 gives 164. Fractions from 10 upwards were lost
    // in encoding, so 57.8 comes back as 57.
    return float(byte - 90);
}

tSoundLoadRecord MakeSoundLoadRecord(int cacheIndex, int nameIndex, int recordFlag,
                                     uint8_t distanceByte, uint8_t loadFlags)
{
    tSoundLoadRecord record;
    // Example: cache index 5, name index 3, flag set and distance byte 100 give 5 + 6144 + 4194304
    // + 838860800 = 843061253. The masks keep an oversized or negative index out of its
    // neighbours' bits, but change it: 2048 is stored as 0 and -1 as 2047. Bit 31 stays 0.
    record.m_bits = (uint32_t(cacheIndex) & 0x7FFu) | ((uint32_t(nameIndex) & 0x7FFu) << 11) |
                    ((recordFlag ? 1u : 0u) << 22) | (uint32_t(distanceByte) << 23);
    record.m_loadFlags = loadFlags;
    return record;
}

void WriteSoundLoadRecord(cGameMsgWriter& out, const tSoundLoadRecord& record)
{
    out.WriteU32(record.m_bits);
    out.WriteU8(record.m_loadFlags);
}

int ReadSoundLoadRecord(cGameMsgReader& in, tSoundLoadRecord* record)
{
    record->m_bits = in.ReadU32(0);
    record->m_loadFlags = in.ReadU8(0);
    // The flags byte is the last of the five, so asking about it alone covers the whole record.
    return in.LastWhole() ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Effects, breaks and bullets.

void WriteLightStateMsg(cGameMsgWriter& out, const tLightStateMsg& m)
{
    out.WriteU8(SvMsg_LightState);
    out.WriteU16(m.m_light);
    out.WriteU8(m.m_appearance);
}

int ReadLightStateMsg(cGameMsgReader& in, tLightStateMsg* m)
{
    m->m_light = in.ReadU16(0);
    m->m_appearance = in.ReadU8(0);
    // Answers 1 even for a short message: both fields have usable defaults and neither is a float.
    return 1;
}

void WriteBulletSurfaceMsg(cGameMsgWriter& out, eGameMessageId id, const tBulletSurfaceMsg& m)
{
    out.WriteU8(uint8_t(id));
    out.WriteU16(m.m_surface);
    out.WriteVec3(m.m_point);
    out.WriteVec3(m.m_source);
    out.WriteU8(m.m_flags);
}

int ReadBulletSurfaceMsg(cGameMsgReader& in, tBulletSurfaceMsg* m)
{
    m->m_surface = in.ReadU16(0xFFFF);
    // The answer is kept while the flags are still to be read. Returning at once on 0 would leave
    // that byte in the stream to be taken for the next message's id.
    const int vectors = ReadTwoVecs(in, &m->m_point, &m->m_source);
    m->m_flags = in.ReadU8(255);
    return vectors;
}

void WriteBulletEntityMsg(cGameMsgWriter& out, eGameMessageId id, const tBulletEntityMsg& m)
{
    out.WriteU8(uint8_t(id));
    out.WriteU16(m.m_entity);
    out.WriteU32(m.m_detail);
    out.WriteVec3(m.m_point);
    out.WriteVec3(m.m_second);
    out.WriteU8(m.m_flags);
}

int ReadBulletEntityMsg(cGameMsgReader& in, tBulletEntityMsg* m)
{
    m->m_entity = in.ReadU16(0xFFFF);
    m->m_detail = in.ReadU32(0xFFFFFFFFu);
    const int vectors = ReadTwoVecs(in, &m->m_point, &m->m_second);
    m->m_flags = in.ReadU8(255);
    return vectors;
}

void WriteBulletShellMsg(cGameMsgWriter& out, const tBulletShellMsg& m)
{
    out.WriteU8(SvMsg_BulletShell);
    out.WriteVec3(m.m_pos);
    out.WriteU16(AngleToWire(m.m_angles.x));
    out.WriteU16(AngleToWire(m.m_angles.y));
    out.WriteU16(AngleToWire(m.m_angles.z));
    out.WriteFloat(m.m_speedScale);
    out.WriteU8(m.m_kind);
    out.WriteU16(m.m_owner);
}

int ReadBulletShellMsg(cGameMsgReader& in, tBulletShellMsg* m)
{
    // The position and the speed scale share one check at the end, so the message is refused at
    // most once. A missing speed scale reads as 0, which is finite; of the missing fields only the
    // position makes the answer 0.
    int nonFinite = 0;
    const int pos = ReadNeededVec(in, &m->m_pos, &nonFinite);
    m->m_angles.x = AngleFromWire(in.ReadU16(0xFFFF));
    m->m_angles.y = AngleFromWire(in.ReadU16(0xFFFF));
    m->m_angles.z = AngleFromWire(in.ReadU16(0xFFFF));
    m->m_speedScale = in.ReadFloat(0.0f);
    m->m_kind = in.ReadU8(255);
    m->m_owner = in.ReadU16(0xFFFF);
    if (nonFinite || !std::isfinite(m->m_speedScale))
        return RefuseNonFinite(in);
    return pos;
}

void WriteBreakMsg(cGameMsgWriter& out, eGameMessageId id, const tBreakMsg& m)
{
    out.WriteU8(uint8_t(id));
    out.WriteU16(m.m_index);
    out.WriteVec3(m.m_pos);
    out.WriteVec3(m.m_dir);
    out.WriteU8(m.m_style);
}

int ReadBreakMsg(cGameMsgReader& in, eGameMessageId id, tBreakMsg* m)
{
    m->m_index = in.ReadU16(0xFFFF);
    // The two ids have the same layout and differ only in how a short message is treated.
    // ReadTwoVecs would answer 0 for a missing vector, so this branch reads the vectors directly
    // and tests only for bad floats.
    if (id == SvMsg_BreakBsp)
    {
        // The brush break takes missing vectors as zero.
        m->m_pos = in.ReadVec3(cVector3(0, 0, 0));
        m->m_dir = in.ReadVec3(cVector3(0, 0, 0));
        m->m_style = in.ReadU8(255);
        if (!Finite(m->m_pos) || !Finite(m->m_dir))
            return RefuseNonFinite(in);
        return 1;
    }
    const int vectors = ReadTwoVecs(in, &m->m_pos, &m->m_dir);
    m->m_style = in.ReadU8(255);
    return vectors;
}

void WriteFXMsg(cGameMsgWriter& out, const tFXMsg& m)
{
    cMsgStage stage;
    stage.Add(uint8_t(SvMsg_FX));
    stage.AddVec3(m.m_pos);
    stage.AddVec3(m.m_dir);
    stage.Add(m.m_type);
    stage.SendTo(out);
}

int ReadFXMsg(cGameMsgReader& in, tFXMsg* m)
{
    const int vectors = ReadTwoVecs(in, &m->m_pos, &m->m_dir);
    m->m_type = in.ReadU8(255);
    return vectors;
}

void WriteFXPoolMsg(cGameMsgWriter& out, const tFXPoolMsg& m)
{
    out.WriteU8(SvMsg_FXPool);
    out.WriteVec3(m.m_pos);
    out.WriteU8(m.m_kind);
}

int ReadFXPoolMsg(cGameMsgReader& in, tFXPoolMsg* m)
{
    int nonFinite = 0;
    const int pos = ReadNeededVec(in, &m->m_pos, &nonFinite);
    m->m_kind = in.ReadU8(255);
    if (nonFinite)
        return RefuseNonFinite(in);
    return pos;
}

void WriteParticleFXMsg(cGameMsgWriter& out, const tParticleFXMsg& m)
{
    out.WriteU8(SvMsg_ParticleFX);
    out.WriteVec3(m.m_a);
    out.WriteVec3(m.m_b);
    out.WriteU8(m.m_burst);
    out.WriteU32(m.m_spawn);
    out.WriteU8(m.m_index);
}

int ReadParticleFXMsg(cGameMsgReader& in, tParticleFXMsg* m)
{
    const int vectors = ReadTwoVecs(in, &m->m_a, &m->m_b);
    m->m_burst = in.ReadU8(255);
    m->m_spawn = in.ReadU32(0);
    m->m_index = in.ReadU8(255);
    // Must directly follow the read of m_index, since it asks about that read. The index does not
    // affect the return value: a message without it can still answer 1.
    m->m_hasIndex = in.LastWhole() ? 1 : 0;
    return vectors;
}

void WriteParticleTrailMsg(cGameMsgWriter& out, const tParticleTrailMsg& m)
{
    out.WriteU8(SvMsg_ParticleTrail);
    out.WriteVec3(m.m_a);
    out.WriteVec3(m.m_b);
    out.WriteU8(m.m_kind);
}

int ReadParticleTrailMsg(cGameMsgReader& in, tParticleTrailMsg* m)
{
    const int vectors = ReadTwoVecs(in, &m->m_a, &m->m_b);
    // The trailing kind byte is consumed whatever its use.
    m->m_kind = in.ReadU8(255);
    return vectors;
}

// ---------------------------------------------------------------------------------------------
// Sounds.

void WritePlaySoundMsg(cGameMsgWriter& out, eGameMessageId id, const tPlaySoundMsg& m)
{
    cMsgStage stage;
    stage.Add(uint8_t(id));
    stage.Add(m.m_cacheIndex);
    stage.Add(m.m_playId);
    // The entity sits between the play id and the position and is left out for the plain sound,
    // making 21 bytes against 19. ReadPlaySoundMsg repeats the same test.
    if (id == SvMsg_PlaySoundWithEnt)
        stage.Add(m.m_entity);
    stage.AddVec3(m.m_pos);
    stage.Add(m.m_gain);
    stage.Add(m.m_looping);
    stage.SendTo(out);
}

int ReadPlaySoundMsg(cGameMsgReader& in, eGameMessageId id, tPlaySoundMsg* m)
{
    m->m_cacheIndex = in.ReadU16(0);
    m->m_playId = in.ReadU16(0);
    m->m_entity = id == SvMsg_PlaySoundWithEnt ? in.ReadU16(0) : 0;
    int nonFinite = 0;
    const int pos = ReadNeededVec(in, &m->m_pos, &nonFinite);
    m->m_gain = in.ReadU8(255);
    m->m_looping = in.ReadU8(255);
    if (nonFinite)
        return RefuseNonFinite(in);
    return pos;
}

void WritePlayIdMsg(cGameMsgWriter& out, eGameMessageId id, uint16_t playId)
{
    out.WriteU8(uint8_t(id));
    out.WriteU16(playId);
}

uint16_t ReadPlayIdMsg(cGameMsgReader& in)
{
    return in.ReadU16(0);
}

void WriteSoundChangeMsg(cGameMsgWriter& out, eGameMessageId id, const tSoundChangeMsg& m)
{
    out.WriteU8(uint8_t(id));
    out.WriteU16(m.m_playId);
    if (id != SvMsg_SetSoundGain)
        out.WriteVec3(m.m_pos);
    // Each test names the one id that lacks the field, so the third message, and any other id
    // passed in, carries position and gain both.
    if (id != SvMsg_SetSoundPos)
        out.WriteU8(m.m_gain);
}

int ReadSoundChangeMsg(cGameMsgReader& in, eGameMessageId id, tSoundChangeMsg* m)
{
    m->m_playId = in.ReadU16(0);
    // Starts at 1 because the gain message has no vector that could be missing. In that case m_pos
    // keeps whatever the record held before.
    int usable = 1;
    int nonFinite = 0;
    if (id != SvMsg_SetSoundGain)
        usable = ReadNeededVec(in, &m->m_pos, &nonFinite);
    if (id != SvMsg_SetSoundPos)
        m->m_gain = in.ReadU8(255);
    if (nonFinite)
        return RefuseNonFinite(in);
    return usable;
}

void WriteReleaseSoundMsg(cGameMsgWriter& out, uint16_t cacheIndex)
{
    out.WriteU8(SvMsg_ReleaseSound);
    out.WriteU16(cacheIndex);
}

uint16_t ReadReleaseSoundMsg(cGameMsgReader& in)
{
    return in.ReadU16(0);
}

void WriteMusicTrackMsg(cGameMsgWriter& out, const tMusicTrackMsg& m)
{
    out.WriteU8(SvMsg_PlayMusicTrack);
    out.WriteU8(m.m_track);
    out.WriteU16(m.m_playId);
    out.WriteU8(m.m_looped);
}

void ReadMusicTrackMsg(cGameMsgReader& in, tMusicTrackMsg* m)
{
    m->m_track = in.ReadU8(0);
    m->m_playId = in.ReadU16(0);
    m->m_looped = in.ReadU8(0);
}

// Has no reader of its own: behind the id byte lies a plain load record, which ReadSoundLoadRecord
// takes.
void WriteLoadSoundMsg(cGameMsgWriter& out, const tSoundLoadRecord& record)
{
    out.WriteU8(SvMsg_LoadSound);
    WriteSoundLoadRecord(out, record);
}

void WritePlayDialogMsg(cGameMsgWriter& out, const char* name, uint16_t playId, uint16_t entity,
                        const cVector3& pos, uint8_t distance, uint8_t loadFlags, uint8_t gain)
{
    out.WriteU8(SvMsg_PlayDialog);
    WriteGameText(out, name);
    out.WriteU16(playId);
    out.WriteU16(entity);
    out.WriteVec3(pos);
    out.WriteU8(distance);
    out.WriteU8(loadFlags);
    out.WriteU8(gain);
}

int ReadPlayDialogMsg(cGameMsgReader& in, tPlayDialogMsg* m)
{
    const int read = in.ReadString(m->m_name, kGameTextSize);
    // A bad name does not end the reading. The fields behind it are still consumed, and the name
    // only counts in the final answer.
    m->m_nameWhole = read == cByteStream::READSTRING_OK ? 1 : 0;
    m->m_playId = in.ReadU16(0);
    m->m_entity = in.ReadU16(0);
    int nonFinite = 0;
    const int pos = ReadNeededVec(in, &m->m_pos, &nonFinite);
    m->m_distance = in.ReadU8(10);
    m->m_loadFlags = in.ReadU8(255);
    m->m_gain = in.ReadU8(100);
    if (nonFinite)
        return RefuseNonFinite(in);
    // Needs both a whole position and a whole name; the other fields fall back to their defaults
    // without changing the answer.
    return pos && m->m_nameWhole;
}

// Writes no id byte, unlike the message writers around it, so where the count belongs to a message
// the caller has to write the id first.
void WriteSoundListCount(cGameMsgWriter& out, uint16_t count)
{
    out.WriteU16(count);
}

uint16_t ReadSoundListCount(cGameMsgReader& in)
{
    return in.ReadU16(0);
}

// ---------------------------------------------------------------------------------------------
// Texts, chat, camera and pause.

void WriteChatMsg(cGameMsgWriter& out, uint8_t mode, const char* text)
{
    out.WriteU8(ClMsg_Chat);
    out.WriteU8(mode);
    WriteGameText(out, text);
}

void ReadChatMsg(cGameMsgReader& in, tChatMsg* m)
{
    m->m_mode = in.ReadU8(0);
    in.ReadString(m->m_text, kGameTextSize);
}

void WriteTextMsg(cGameMsgWriter& out, uint8_t kind, const char* text)
{
    out.WriteU8(SvMsg_Text);
    out.WriteU8(kind);
    WriteGameText(out, text);
}

void ReadTextMsg(cGameMsgReader& in, tTextMsg* m)
{
    m->m_kind = in.ReadU8(0);
    in.ReadString(m->m_text, kGameTextSize);
}

uint8_t ReadPauseMsg(cGameMsgReader& in)
{
    return in.ReadU8(0);
}

void WriteCameraParamsMsg(cGameMsgWriter& out, const tCameraParamsMsg& m)
{
    out.WriteU8(SvMsg_CameraParams);
    out.WriteU8(m.m_effect);
    out.WriteFloat(m.m_level);
}

int ReadCameraParamsMsg(cGameMsgReader& in, tCameraParamsMsg* m)
{
    m->m_effect = in.ReadU8(0);
    m->m_level = in.ReadFloat(0.0f);
    // A missing level reads as 0 and passes; only one that arrived as NaN or infinity is refused.
    if (!std::isfinite(m->m_level))
        return RefuseNonFinite(in);
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Statistics, scores and game over.

void WriteStatsMsg(cGameMsgWriter& out, const tStatsMsg& m)
{
    out.WriteU8(SvMsg_Stats);
    out.WriteI32(m.m_clientId);
    out.WriteU8(m.m_bits);
    // The cast keeps the low 16 bits and the reader extends the sign: -5 travels as 65531 and
    // returns as -5, while 40000 returns as -25536. Values outside -32768 to 32767 do not survive
    // the trip.
    if (m.m_bits & STATS_KILLS)
        out.WriteU16(uint16_t(m.m_kills));
    if (m.m_bits & STATS_SCORE)
        out.WriteU16(uint16_t(m.m_score));
    if (m.m_bits & STATS_DEATHS)
        out.WriteU16(uint16_t(m.m_deaths));
    if (m.m_bits & STATS_TEAM)
        out.WriteU8(uint8_t(m.m_team));
    if (m.m_bits & STATS_TEAM_A_SCORE)
        out.WriteU16(uint16_t(m.m_teamAScore));
    if (m.m_bits & STATS_TEAM_T_SCORE)
        out.WriteU16(uint16_t(m.m_teamTScore));
    if (m.m_bits & STATS_READY)
        out.WriteU8(uint8_t(m.m_ready));
}

void ReadStatsMsg(cGameMsgReader& in, tStatsMsg* m)
{
    m->m_clientId = in.ReadI32(-1);
    // With this byte missing, 255 sets every bit, so all the fields below are read and take their
    // missing values. Otherwise a field whose bit is clear is not touched and keeps what the
    // caller's record held.
    m->m_bits = in.ReadU8(255);
    if (m->m_bits & STATS_KILLS)
        m->m_kills = in.ReadI16(-1);
    if (m->m_bits & STATS_SCORE)
        m->m_score = in.ReadI16(-1);
    if (m->m_bits & STATS_DEATHS)
        m->m_deaths = in.ReadI16(-1);
    if (m->m_bits & STATS_TEAM)
        m->m_team = in.ReadU8(255);
    if (m->m_bits & STATS_TEAM_A_SCORE)
        m->m_teamAScore = in.ReadI16(-1);
    if (m->m_bits & STATS_TEAM_T_SCORE)
        m->m_teamTScore = in.ReadI16(-1);
    if (m->m_bits & STATS_READY)
        m->m_ready = in.ReadU8(0);
}

int StatsMsgSize(uint8_t bits)
{
    // Id byte, client id and bits. Kills and team together (0x09) make 6 + 2 + 1 = 9 bytes, and
    // STATS_ALL makes 18. The widths added below must match those in WriteStatsMsg.
    int size = 1 + 4 + 1;
    size += (bits & STATS_KILLS) ? 2 : 0;
    size += (bits & STATS_SCORE) ? 2 : 0;
    size += (bits & STATS_DEATHS) ? 2 : 0;
    size += (bits & STATS_TEAM) ? 1 : 0;
    size += (bits & STATS_TEAM_A_SCORE) ? 2 : 0;
    size += (bits & STATS_TEAM_T_SCORE) ? 2 : 0;
    size += (bits & STATS_READY) ? 1 : 0;
    return size;
}

void WriteGameScoresMsg(cGameMsgWriter& out, const tGameScoresMsg& m)
{
    // One record a client each time the scores change: written at once.
    uint8_t bytes[6];
    bytes[0] = SvMsg_GameScores;
    const uint16_t a = uint16_t(m.m_teamAScore), t = uint16_t(m.m_teamTScore);
    // Copied because offsets 1 and 3 are not aligned for a uint16_t. The layout is the id at 0,
    // the scores at 1 and 3 and the flags at 5, the order in which ReadGameScoresMsg takes them.
    memcpy(bytes + 1, &a, 2);
    memcpy(bytes + 3, &t, 2);
    bytes[5] = m.m_flagBits;
    out.WriteBytes(bytes, 6);
}

void ReadGameScoresMsg(cGameMsgReader& in, tGameScoresMsg* m)
{
    // Read as signed, so a score of -1 sent as 65535 comes back as -1.
    m->m_teamAScore = in.ReadI16(0);
    m->m_teamTScore = in.ReadI16(0);
    m->m_flagBits = in.ReadU8(0);
}
