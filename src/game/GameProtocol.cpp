/*
 * Builds and takes apart the game's messages, and keeps the per-side counts of what was dropped or
 * refused. Each message function writes a type byte and then its fields through a cGameMsgWriter,
 * whose single failure flag the caller can test once at the end. cGameMsgReader walks a received
 * message with its own cursor, and its string and raw-byte reads live here. The server-information
 * record is built and parsed by a matching pair using the same byte offsets, so a change to one
 * needs the same change to the other. Password digests and the 16-bit angle format complete the
 * wire helpers.
 */
#include "game/GameProtocol.h"

#include "foundation/debug/Log.h"
#include "objects/level/CompactServerInfo.h"
#include "platform/Md5.h"

#include <cmath>
#include <cstring>

uint32_t g_gamePeerTimeout = kGamePeerTimeoutDefault;
int c_gameMsgUnknownId[2];
int c_gameMsgShort[2];
int c_gameMsgRefused[2][GAME_REFUSAL_COUNT];

namespace
{
// Indexed by eGameRefusal, so the order must follow the enum. A reason added there without a text
// here would leave a null pointer at the end of the table.
const char* const kRefusalNames[GAME_REFUSAL_COUNT] = {
    "not authenticated",    "joining timed out", "wrong password",      "short digest",
    "authenticated twice",  "message too long",  "protocol version",    "bad server info",
    "game start too large", "brush index",       "short search answer", "not finite",
    "sound index",          "sound file name",   "surface index",
};

// Every value other than GAME_SIDE_SERVER maps to 0, which keeps the index inside the two-entry
// counter arrays.
int SideIndex(int side)
{
    return side == GAME_SIDE_SERVER ? 1 : 0;
}
} // namespace

void CountGameMsgRefused(int side, eGameRefusal reason)
{
    if (reason >= 0 && reason < GAME_REFUSAL_COUNT)
        ++c_gameMsgRefused[SideIndex(side)][reason];
}

int GetGameMsgRefusedTotal(int side)
{
    int total = 0;
    for (int count : c_gameMsgRefused[SideIndex(side)])
        total += count;
    return total;
}

const char* GetGameRefusalName(int reason)
{
    return reason >= 0 && reason < GAME_REFUSAL_COUNT ? kRefusalNames[reason] : "unknown";
}

void ResetGameMsgCounters()
{
    // Each sizeof takes in the whole array, so both sides are cleared together. A reader whose
    // current message has already been noted as short does not count it again after the reset; its
    // flag clears at the next Attach.
    memset(c_gameMsgUnknownId, 0, sizeof c_gameMsgUnknownId);
    memset(c_gameMsgShort, 0, sizeof c_gameMsgShort);
    memset(c_gameMsgRefused, 0, sizeof c_gameMsgRefused);
}

void DumpGameMsgCounters(int side, int channel)
{
    const int s = SideIndex(side);
    LogPrintf(channel, "Messages: %d unknown ids, %d short, %d refused\n", c_gameMsgUnknownId[s],
              c_gameMsgShort[s], GetGameMsgRefusedTotal(side));
    for (int reason = 0; reason < GAME_REFUSAL_COUNT; ++reason)
        if (c_gameMsgRefused[s][reason])
            LogPrintf(channel, "  refused (%s): %d\n", kRefusalNames[reason],
                      c_gameMsgRefused[s][reason]);
}

// ---------------------------------------------------------------------------------------------
// Reading.

int cGameMsgReader::ReadString(char* dst, int cap)
{
    if (!dst || cap <= 0)
    {
        NoteShort();
        return cByteStream::READSTRING_END;
    }
    const int left = Remaining();
    if (left <= 0)
    {
        dst[0] = 0;
        NoteShort();
        return cByteStream::READSTRING_END;
    }
    const uint8_t* start = m_at;
    const uint8_t* terminator = static_cast<const uint8_t*>(memchr(start, 0, size_t(left)));
    // Without a terminator the rest of the message is taken as the text. For "abcdef" plus its
    // zero byte and a cap of 4, length is 6 and stored is 3: dst gets "abc" and a terminator.
    const int length = terminator ? int(terminator - start) : left;
    const int stored = length < cap - 1 ? length : cap - 1;
    memcpy(dst, start, size_t(stored));
    dst[stored] = 0;
    // The characters that did arrive are already in dst, but the field is not whole, so the cursor
    // goes to the end and later fields read as short too.
    if (!terminator)
    {
        m_at = m_end;
        NoteShort();
        return cByteStream::READSTRING_END;
    }
    // Steps by the full length, not by what was stored, so a text cut to fit still leaves the
    // cursor on the next field.
    m_at += length + 1;
    return stored < length ? cByteStream::READSTRING_TRUNCATED : cByteStream::READSTRING_OK;
}

int cGameMsgReader::ReadBytes(void* dst, int count)
{
    if (count <= 0)
        return 0;
    const int left = Remaining();
    // With 10 bytes left and 16 wanted, got is 10: those are copied, the cursor reaches the end,
    // the message is noted as short and 10 is returned.
    const int got = left < count ? (left > 0 ? left : 0) : count;
    if (got > 0)
        memcpy(dst, m_at, size_t(got));
    m_at += got;
    if (got < count)
        NoteShort();
    return got;
}

// ---------------------------------------------------------------------------------------------
// Writing.

void cGameMsgWriter::Put(const void* bytes, int count)
{
    // The flag is never set back to true here, so one Ok() test after the last field covers the
    // whole message. Later fields are still attempted after a refusal.
    if (!m_stream.Write(bytes, count))
        m_ok = false;
}

void cGameMsgWriter::WriteString(const char* text)
{
    if (!text)
        text = "";
    Put(text, int(strlen(text)) + 1);
}

// ---------------------------------------------------------------------------------------------
// The messages.

void WriteServerInfoMsg(cGameMsgWriter& out, const tServerInfoMessage& message)
{
    out.WriteU8(SvMsg_ServerInfo);
    out.WriteU16(message.m_version);
    // The maximum goes before the current count here, while the search record stores the two the
    // other way round.
    out.WriteU8(message.m_maxPlayers);
    out.WriteU8(message.m_playerCount);
    out.WriteU8(message.m_flags);
    out.WriteU8(message.m_rulesType);
    out.WriteString(message.m_mapName);
    out.WriteBytes(message.m_restrictions, kRestrictionBlockSize);
}

void WriteClientJoinedMsg(cGameMsgWriter& out, int32_t clientId, const char* name)
{
    out.WriteU8(SvMsg_ClientJoined);
    out.WriteI32(clientId);
    out.WriteString(name);
}

void WriteClientLeftMsg(cGameMsgWriter& out, int32_t clientId)
{
    out.WriteU8(SvMsg_ClientLeft);
    out.WriteI32(clientId);
}

void WriteAuthReplyMsg(cGameMsgWriter& out, int32_t clientId)
{
    out.WriteU8(SvMsg_AuthReply);
    out.WriteI32(clientId);
}

void WriteAuthMsg(cGameMsgWriter& out, const uint8_t digest[kPasswordDigestSize], const char* name)
{
    out.WriteU8(ClMsg_Auth);
    out.WriteBytes(digest, kPasswordDigestSize);
    out.WriteString(name);
}

void WriteGameStartHead(cGameMsgWriter& out, const char* mapName, uint8_t gameMode,
                        uint8_t rulesType, int32_t modelCount)
{
    out.WriteU8(SvMsg_GameStart);
    out.WriteString(mapName);
    out.WriteU8(gameMode);
    out.WriteU8(rulesType);
    out.WriteI32(modelCount);
}

void WriteGameStartTail(cGameMsgWriter& out, const uint8_t* lightStates, int lightBytes,
                        const uint16_t* brushes, int brushCount, const tCompactServerInfo* compact)
{
    // A missing array or negative count becomes an empty block, so the count written and the data
    // after it agree. Both counts travel as 16 bits, so callers must keep them at 65535 or below.
    if (!lightStates || lightBytes < 0)
        lightBytes = 0;
    if (!brushes || brushCount < 0)
        brushCount = 0;
    out.WriteU16(uint16_t(lightBytes));
    out.WriteBytes(lightStates, lightBytes);
    out.WriteU16(uint16_t(brushCount));
    for (int i = 0; i < brushCount; ++i)
        out.WriteU16(brushes[i]);
    // The block takes its 23 bytes even without compact information, so the message layout stays
    // the same.
    uint8_t zeros[kCompactServerInfoSize] = {};
    out.WriteBytes(compact ? static_cast<const void*>(compact) : zeros, kCompactServerInfoSize);
}

void WriteIdMsg(cGameMsgWriter& out, eGameMessageId id)
{
    out.WriteU8(uint8_t(id));
}

void WriteLightStateMsg(cGameMsgWriter& out, uint16_t light, uint8_t appearance)
{
    out.WriteU8(SvMsg_LightState);
    out.WriteU16(light);
    out.WriteU8(appearance);
}

void WriteClientDisconnectMsg(cGameMsgWriter& out)
{
    out.WriteI32(ClMsg_Disconnect);
}

void WriteEntitySlotMsg(cGameMsgWriter& out, eGameMessageId id, int32_t slot)
{
    out.WriteU8(uint8_t(id));
    out.WriteI32(slot);
}

void WriteTimeMsg(cGameMsgWriter& out, float gameTime)
{
    out.WriteU8(SvMsg_Time);
    out.WriteFloat(gameTime);
}

void WriteRemoveEntityMsg(cGameMsgWriter& out, uint16_t slot)
{
    // The slot is 16 bits wide here but 32 in WriteEntitySlotMsg, so the receiver must choose the
    // width by the message id.
    out.WriteU8(SvMsg_RemoveEntity);
    out.WriteU16(slot);
}

void WriteJoinStateMsg(cGameMsgWriter& out, uint8_t viewMode)
{
    out.WriteU8(SvMsg_JoinState);
    out.WriteU8(viewMode);
}

void WritePauseMsg(cGameMsgWriter& out, uint8_t paused)
{
    out.WriteU8(SvMsg_Pause);
    out.WriteU8(paused);
}

void WriteGameOverSinglePlayerMsg(cGameMsgWriter& out, uint8_t won)
{
    out.WriteU8(SvMsg_GameOverSinglePlayer);
    out.WriteU8(won);
}

void WriteGameOverTextMsg(cGameMsgWriter& out, eGameMessageId id, const char* text)
{
    // The two result texts share one layout, and only this byte tells the receiver which one it
    // has.
    out.WriteU8(uint8_t(id));
    out.WriteString(text);
}

void WriteRequestJoinInfoMsg(cGameMsgWriter& out, int32_t clientId)
{
    out.WriteU8(ClMsg_RequestJoinInfo);
    out.WriteI32(clientId);
}

// ---------------------------------------------------------------------------------------------
// The server-information record.

std::vector<uint8_t> BuildServerInfoRecord(const tServerInfoRecord& record)
{
    const char* map = record.m_mapName ? record.m_mapName : "";
    // Zero-filled first, so an absent optional block needs no code of its own. The offsets add up:
    // 6 + 23 = 29, where the restrictions start, and 29 + 64 = 93, where the name is appended.
    std::vector<uint8_t> bytes(size_t(kServerInfoRecordHead), 0);
    bytes[0] = uint8_t(kGameProtocolVersion & 0xFF);
    bytes[1] = uint8_t(kGameProtocolVersion >> 8);
    bytes[2] = record.m_playerCount;
    bytes[3] = record.m_maxPlayers;
    bytes[4] = record.m_rulesType;
    bytes[5] = record.m_flags;
    if (record.m_compact)
        memcpy(&bytes[6], record.m_compact, kCompactServerInfoSize);
    if (record.m_restrictions)
        memcpy(&bytes[29], record.m_restrictions, kRestrictionBlockSize);
    bytes.insert(bytes.end(), map, map + strlen(map) + 1);
    return bytes;
}

int ParseServerInfoRecord(const uint8_t* block, int size, tServerInfoAnswer* out)
{
    // Cleared before the size test, so a rejected block leaves a zeroed answer rather than old
    // values. out itself must not be null.
    memset(out, 0, sizeof *out);
    if (!block || size < kServerInfoRecordMin)
        return 0;
    out->m_version = uint16_t(block[0] | (block[1] << 8));
    out->m_playerCount = block[2];
    out->m_maxPlayers = block[3];
    out->m_rulesType = block[4];
    out->m_flags = block[5];
    memcpy(out->m_compact, block + 6, kCompactServerInfoSize);
    memcpy(out->m_restrictions, block + 29, kRestrictionBlockSize);
    // The name ends at its terminator or at the end of the block, whichever comes first.
    const int available = size - kServerInfoRecordHead;
    int length = 0;
    // The bound is tested before the byte is read. A 96-byte block whose last three bytes are
    // "abc" gives available 3, so all three are copied and the terminator is added below. Longer
    // names stop at 63 characters.
    while (length < available && length < int(sizeof out->m_mapName) - 1 &&
           block[kServerInfoRecordHead + length])
        ++length;
    memcpy(out->m_mapName, block + kServerInfoRecordHead, size_t(length));
    out->m_mapName[length] = 0;
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Passwords.

void PasswordDigest(const char* password, uint8_t digest[kPasswordDigestSize])
{
    if (!password)
    {
        memset(digest, 0, kPasswordDigestSize);
        return;
    }
    tMD5Context context;
    MD5Init(&context);
    // strlen leaves the terminator out, so both ends must hash the characters alone to get equal
    // digests.
    MD5Update(&context, password, strlen(password));
    MD5Final(digest, &context);
}

int DigestsEqual(const uint8_t* a, const uint8_t* b)
{
    uint8_t difference = 0;
    // OR keeps every differing bit: 0x41 against 0x43 leaves 2, and no later equal byte can clear
    // it.
    for (int i = 0; i < kPasswordDigestSize; ++i)
        difference |= uint8_t(a[i] ^ b[i]);
    return difference == 0 ? 1 : 0;
}

uint16_t AngleToWire(float degrees)
{
    // NaN would fail both range tests below and reach the integer conversion, which has no defined
    // result for it.
    if (!std::isfinite(degrees))
        return 0;
    // In double so the clamp sees the product before any conversion: a negative float is never
    // converted straight to an unsigned type.
    double units = double(degrees * 182.04445f);
    int32_t whole;
    // A large finite angle can still overflow to infinity in the float product; these tests catch
    // that as well.
    if (units >= 2147483647.0)
        whole = INT32_MAX;
    else if (units <= -2147483648.0)
        whole = INT32_MIN;
    else
        whole = int32_t(units);
    // Keeping the low 16 bits wraps whole turns: 450 degrees gives 81920 and travels as 16384, the
    // same as 90. Minus 90 gives -16384 and travels as 49152.
    return uint16_t(uint32_t(whole) & 0xFFFFu);
}

float AngleFromWire(uint16_t value)
{
    // 49152 comes back as 270, so an angle sent as -90 returns as its positive equivalent, and
    // callers needing a signed angle must wrap it themselves.
    return float(value) * 0.0054931640625f;
}
