// The game protocol's framing: golden bytes of the messages of joining and leaving, written from
// the message tables, and the reader's handling of short and hostile input.
#include "game/GameProtocol.h"

#include "objects/level/CompactServerInfo.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// Checks the byte layout of game messages and how the reader and writer behave at the edges of a
// buffer. The writing tests put a cGameMsgWriter over a fresh cByteStream, call a Write function
// and compare the stream's bytes with a hand-built list, so field order, width and byte order are
// all pinned. The reading tests go the other way: SetBuf supplies raw bytes, Attach begins a
// message, and the reads are checked for value, wholeness and position. The short-read and refusal
// counters are global, so the tests that check them reset them first.
typedef std::vector<uint8_t> tBytes;

tBytes BytesOf(const cByteStream& stream)
{
    return tBytes(stream.GetBuffer(), stream.GetBuffer() + stream.GetLength());
}

// Takes the text two digits at a time, so "9001" gives 0x90, 0x01. An odd last digit is dropped,
// and a pair that does not start with a hex digit makes std::stoi throw.
tBytes Hex(const char* text)
{
    tBytes out;
    for (const char* p = text; p[0] && p[1]; p += 2)
        out.push_back(uint8_t(std::stoi(std::string(p, 2), nullptr, 16)));
    return out;
}

void Append(tBytes& out, const char* text)
{
    // The + 1 takes in the terminator, because texts in these messages end with a zero byte and
    // carry no length.
    out.insert(out.end(), text, text + strlen(text) + 1);
}
} // namespace

TEST(GameProtocol, ServerInfoMessageGoldenBytes)
{
    tServerInfoMessage message;
    message.m_maxPlayers = 8;
    message.m_playerCount = 1;
    message.m_flags = 0x03;
    message.m_rulesType = 255;
    message.m_mapName = "demo";
    for (int i = 0; i < kRestrictionBlockSize; ++i)
        message.m_restrictions[i] = uint8_t(0xA0 + i);
    cByteStream stream;
    cGameMsgWriter out(stream);
    WriteServerInfoMsg(out, message);
    // The id comes first, then the version low byte first (0x05, 0x01 reads back as 0x0105), then
    // four single-byte fields. The 64 restriction bytes follow the map name directly, with no
    // count before them.
    tBytes expected = {1, 0x05, 0x01, 8, 1, 0x03, 255};
    Append(expected, "demo");
    for (int i = 0; i < 64; ++i)
        expected.push_back(uint8_t(0xA0 + i));
    EXPECT_EQ(BytesOf(stream), expected);
    EXPECT_TRUE(out.Ok());
}

TEST(GameProtocol, AuthMessageCarriesTheRfc1321Digest)
{
    uint8_t digest[16];
    PasswordDigest("abc", digest);
    cByteStream stream;
    cGameMsgWriter out(stream);
    WriteAuthMsg(out, digest, "Pell");
    // The digest travels as 16 raw bytes right after the id, with no length, and the name follows
    // as terminated text.
    tBytes expected = {8};
    const tBytes md5 = Hex("900150983cd24fb0d6963f7d28e17f72");
    expected.insert(expected.end(), md5.begin(), md5.end());
    Append(expected, "Pell");
    EXPECT_EQ(BytesOf(stream), expected);

    // No password: 16 zero bytes; the empty text is a password like any other.
    PasswordDigest(nullptr, digest);
    EXPECT_EQ(tBytes(digest, digest + 16), tBytes(16, 0));
    PasswordDigest("", digest);
    EXPECT_EQ(tBytes(digest, digest + 16), Hex("d41d8cd98f00b204e9800998ecf8427e"));
}

TEST(GameProtocol, SmallMessagesGoldenBytes)
{
    struct tCase
    {
        const char* name;
        // The lambdas capture nothing, so they convert to plain function pointers and the table
        // needs no std::function.
        void (*write)(cGameMsgWriter&);
        // Multi-byte values are expected low byte first: 1.5f is 0x3FC00000 and so 0, 0, 0xC0,
        // 0x3F, while entity 0x0102 takes two bytes, 2, 1. A slot of -1 fills four bytes with
        // 0xFF.
        tBytes bytes;
    } cases[] = {
        {"client disconnect",
         [](cGameMsgWriter& o) { WriteClientDisconnectMsg(o); },
         {0x64, 0, 0, 0}},
        {"server disconnect", [](cGameMsgWriter& o) { WriteIdMsg(o, SvMsg_Disconnect); }, {0x64}},
        {"auth reply refused",
         [](cGameMsgWriter& o) { WriteAuthReplyMsg(o, -1); },
         {3, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"auth reply",
         [](cGameMsgWriter& o) { WriteAuthReplyMsg(o, 0x01020304); },
         {3, 4, 3, 2, 1}},
        {"client left", [](cGameMsgWriter& o) { WriteClientLeftMsg(o, 7); }, {6, 7, 0, 0, 0}},
        {"client joined",
         [](cGameMsgWriter& o) { WriteClientJoinedMsg(o, 2, "Ab"); },
         {2, 2, 0, 0, 0, 'A', 'b', 0}},
        {"game time", [](cGameMsgWriter& o) { WriteTimeMsg(o, 1.5f); }, {17, 0, 0, 0xC0, 0x3F}},
        {"remove entity", [](cGameMsgWriter& o) { WriteRemoveEntityMsg(o, 0x0102); }, {35, 2, 1}},
        {"join state", [](cGameMsgWriter& o) { WriteJoinStateMsg(o, 1); }, {56, 1}},
        {"pause", [](cGameMsgWriter& o) { WritePauseMsg(o, 1); }, {61, 1}},
        {"game loaded", [](cGameMsgWriter& o) { WriteIdMsg(o, ClMsg_GameLoaded); }, {9}},
        {"request join info",
         [](cGameMsgWriter& o) { WriteRequestJoinInfoMsg(o, 3); },
         {72, 3, 0, 0, 0}},
        {"view entity",
         [](cGameMsgWriter& o) { WriteEntitySlotMsg(o, SvMsg_ViewEntity, -1); },
         {14, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"game over",
         [](cGameMsgWriter& o) { WriteGameOverTextMsg(o, SvMsg_GameOverTeam, "Go"); },
         {60, 'G', 'o', 0}},
    };
    for (const tCase& c : cases)
    {
        cByteStream stream;
        cGameMsgWriter out(stream);
        c.write(out);
        EXPECT_EQ(BytesOf(stream), c.bytes) << c.name;
    }
}

TEST(GameProtocol, GameStartGoldenBytes)
{
    cByteStream stream;
    cGameMsgWriter out(stream);
    // The message is written in two halves because the sound list sits between them; the order
    // head, list, tail is part of the format.
    WriteGameStartHead(out, "m", 2, 255, 0x10);
    out.WriteU16(0); // the sound list the cache writes: empty
    const uint8_t lights[3] = {1, 2, 3};
    const uint16_t brushes[2] = {5, 0x0102};
    tCompactServerInfo compact;
    // The whole record goes into the message, so fields not set below must be zero for the padded
    // expectation to match.
    memset(&compact, 0, sizeof compact);
    compact.m_gameType = 3;
    compact.m_killsLimit = 20;
    WriteGameStartTail(out, lights, 3, brushes, 2, &compact);
    // After the id and "m" come 2 and 255, then 0x10 as four bytes and the empty sound list as
    // two. Each array has a 16-bit count in front: 3, 0 before the light bytes and 2, 0 before the
    // brushes 5, 0 and 2, 1. The compact record begins with type 3 and kills limit 20, 0.
    tBytes expected = {5, 'm', 0, 2, 255, 0x10, 0, 0, 0, 0, 0,  3, 0,
                       1, 2,   3, 2, 0,   5,    0, 2, 1, 3, 20, 0};
    // Three of the compact record's 23 bytes are listed above, so 20 zeros complete it.
    expected.resize(expected.size() + 20, 0);
    EXPECT_EQ(BytesOf(stream), expected);

    // Without rules: 23 zero bytes.
    cByteStream bare;
    cGameMsgWriter bareOut(bare);
    WriteGameStartTail(bareOut, nullptr, 0, nullptr, 0, nullptr);
    // These four bytes are the two 16-bit counts, both zero; null arrays are accepted with a count
    // of 0.
    tBytes zeros = {0, 0, 0, 0};
    zeros.resize(4 + 23, 0);
    EXPECT_EQ(BytesOf(bare), zeros);
}

TEST(GameProtocol, ServerInfoRecordIs94BytesPlusTheMapName)
{
    uint8_t restrictions[64];
    for (int i = 0; i < 64; ++i)
        restrictions[i] = uint8_t(i);
    tCompactServerInfo compact;
    memset(&compact, 0, sizeof compact);
    compact.m_gameType = 2;
    tServerInfoRecord record;
    record.m_playerCount = 3;
    record.m_maxPlayers = 16;
    record.m_rulesType = 2;
    record.m_flags = 1;
    record.m_compact = &compact;
    record.m_restrictions = restrictions;
    record.m_mapName = "demo";
    const tBytes bytes = BuildServerInfoRecord(record);
    // Six leading bytes, 23 of compact record and 64 of restrictions put the name at offset 93;
    // its terminator makes 94, and "demo" adds 4. This is an ASSERT because the checks below index
    // into the bytes.
    ASSERT_EQ(bytes.size(), 94u + 4u);
    EXPECT_EQ(bytes[0], 0x05);
    EXPECT_EQ(bytes[1], 0x01);
    EXPECT_EQ(bytes[2], 3);
    EXPECT_EQ(bytes[3], 16);
    EXPECT_EQ(bytes[4], 2);
    EXPECT_EQ(bytes[5], 1);
    // Offset 6 is the first byte of the compact record, its game type.
    EXPECT_EQ(bytes[6], 2);
    EXPECT_EQ(tBytes(bytes.begin() + 29, bytes.begin() + 93),
              tBytes(restrictions, restrictions + 64));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[93])), "demo");
    EXPECT_EQ(bytes.back(), 0);

    tServerInfoAnswer answer;
    // Reads the built record back, so builder and parser are held to the same offsets.
    ASSERT_EQ(ParseServerInfoRecord(bytes.data(), int(bytes.size()), &answer), 1);
    EXPECT_EQ(answer.m_version, 0x0105);
    EXPECT_EQ(answer.m_playerCount, 3);
    EXPECT_EQ(answer.m_maxPlayers, 16);
    EXPECT_STREQ(answer.m_mapName, "demo");
}

TEST(GameProtocol, SearchAnswersAreReadWithinTheirBlock)
{
    // 93 bytes: the fixed part without even the map's terminator.
    tBytes block(93, 0);
    tServerInfoAnswer answer;
    EXPECT_EQ(ParseServerInfoRecord(block.data(), 93, &answer), 0);
    // 100 bytes and no terminator: the name is cut where the block ends.
    block.assign(100, 'x');
    EXPECT_EQ(ParseServerInfoRecord(block.data(), 100, &answer), 1);
    EXPECT_STREQ(answer.m_mapName, "xxxxxxx");
    // A name longer than the client keeps is cut to 63 characters.
    block.assign(93 + 200, 'y');
    EXPECT_EQ(ParseServerInfoRecord(block.data(), int(block.size()), &answer), 1);
    EXPECT_EQ(strlen(answer.m_mapName), 63u);
}

TEST(GameProtocol, ReaderGivesDefaultsForMissingFieldsAndCountsOnce)
{
    ResetGameMsgCounters();
    // Two bytes make a whole 16-bit value, 0x1234; the one left over is too few for the 32-bit
    // read that follows.
    const uint8_t bytes[] = {0x34, 0x12, 0x78};
    cByteStream stream;
    stream.SetBuf(bytes, sizeof bytes);
    cGameMsgReader in(stream, GAME_SIDE_CLIENT);
    in.Attach();
    EXPECT_EQ(in.ReadU16(0xFFFF), 0x1234);
    EXPECT_TRUE(in.LastWhole());
    // Short: the default, and the rest of the bytes go with it.
    EXPECT_EQ(in.ReadI32(-1), -1);
    EXPECT_FALSE(in.LastWhole());
    EXPECT_EQ(in.Remaining(), 0);
    EXPECT_EQ(in.ReadU8(255), 255);
    EXPECT_EQ(in.ReadFloat(2.5f), 2.5f);
    // A short vector read returns the default as a whole, not a mix of read and default
    // components.
    const cVector3 v = in.ReadVec3(cVector3(1, 2, 3));
    EXPECT_EQ(v.x, 1);
    EXPECT_EQ(v.z, 3);
    EXPECT_FALSE(in.LastWhole());
    // The stream's position follows the reader.
    EXPECT_EQ(in.Stream().GetPosition(), 3);
    // Four reads came up short, but they belong to one message and count once.
    EXPECT_EQ(c_gameMsgShort[GAME_SIDE_CLIENT], 1);
    EXPECT_EQ(c_gameMsgShort[GAME_SIDE_SERVER], 0);
    // The next message counts again.
    stream.SetBuf(bytes, 1);
    // Attach starts the reader on the new buffer, sets LastWhole back to true and lets a short
    // read be counted again. The total goes from 1 to 2 because the counter itself is not cleared.
    in.Attach();
    EXPECT_TRUE(in.LastWhole());
    EXPECT_EQ(in.ReadU8(9), 0x34);
    EXPECT_EQ(in.ReadU8(9), 9);
    EXPECT_EQ(c_gameMsgShort[GAME_SIDE_CLIENT], 2);
}

TEST(GameProtocol, ReaderBoundsTextsAndBlocks)
{
    const char bytes[] = "abcdefgh\0xy";
    cByteStream stream;
    // The literal holds 12 bytes with its own terminator; passing 11 leaves that out, so "xy" ends
    // at the buffer's edge.
    stream.SetBuf(bytes, 11);
    cGameMsgReader in(stream, GAME_SIDE_SERVER);
    in.Attach();
    char name[4];
    // A text too long for the caller's array is cut to 3 characters plus terminator, yet consumed
    // up to its own terminator. The next read therefore starts at "xy" and not at "d", and the
    // message still counts as whole.
    EXPECT_EQ(in.ReadString(name, sizeof name), cByteStream::READSTRING_TRUNCATED);
    EXPECT_STREQ(name, "abc");
    EXPECT_TRUE(in.LastWhole());
    // The rest has no terminator: what is there, terminated, and noted as short.
    EXPECT_EQ(in.ReadString(name, sizeof name), cByteStream::READSTRING_END);
    EXPECT_STREQ(name, "xy");
    EXPECT_FALSE(in.LastWhole());

    const uint8_t digest[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    cByteStream shortDigest;
    shortDigest.SetBuf(digest, 10);
    cGameMsgReader digestIn(shortDigest, GAME_SIDE_SERVER);
    digestIn.Attach();
    uint8_t out[16];
    // The fill value shows which bytes ReadBytes touched: it copies the 10 available, returns that
    // count and leaves the rest as they were. There is no default here, so a caller has to look at
    // the count or LastWhole.
    memset(out, 0xEE, sizeof out);
    EXPECT_EQ(digestIn.ReadBytes(out, 16), 10);
    EXPECT_FALSE(digestIn.LastWhole());
    EXPECT_EQ(out[9], 10);
    EXPECT_EQ(out[10], 0xEE);
}

TEST(GameProtocol, WriterStopsAtTheStreamLimit)
{
    cByteStream stream;
    stream.SetLimit(4);
    cGameMsgWriter out(stream);
    out.WriteU32(1);
    EXPECT_TRUE(out.Ok());
    // The four bytes before this fill the limit exactly, which is still fine; the fifth is
    // dropped, the length stays 4 and Ok turns false.
    out.WriteU8(2);
    EXPECT_FALSE(out.Ok());
    EXPECT_EQ(stream.GetLength(), 4);
}

TEST(GameProtocol, DigestComparison)
{
    uint8_t a[16], b[16];
    // MD5 works in 64-byte blocks, so 70 characters run past the first block and the 64 used below
    // fill one exactly, with the padding in a block of its own.
    PasswordDigest(std::string(70, 'p').c_str(), a);
    PasswordDigest(std::string(70, 'p').c_str(), b);
    EXPECT_EQ(DigestsEqual(a, b), 1);
    PasswordDigest(std::string(64, 'p').c_str(), b);
    EXPECT_EQ(DigestsEqual(a, b), 0);
    b[15] ^= 1;
    EXPECT_EQ(DigestsEqual(b, b), 1);
}

TEST(GameProtocol, RefusalCountersByReason)
{
    ResetGameMsgCounters();
    CountGameMsgRefused(GAME_SIDE_SERVER, GAME_REFUSED_NOT_AUTHENTICATED);
    CountGameMsgRefused(GAME_SIDE_SERVER, GAME_REFUSED_NOT_AUTHENTICATED);
    CountGameMsgRefused(GAME_SIDE_CLIENT, GAME_REFUSED_BRUSH_INDEX);
    EXPECT_EQ(c_gameMsgRefused[GAME_SIDE_SERVER][GAME_REFUSED_NOT_AUTHENTICATED], 2);
    // The total adds up one side's refusals over the reasons, and the client's refusal does not
    // leak into the server's 2.
    EXPECT_EQ(GetGameMsgRefusedTotal(GAME_SIDE_SERVER), 2);
    EXPECT_EQ(GetGameMsgRefusedTotal(GAME_SIDE_CLIENT), 1);
    EXPECT_STREQ(GetGameRefusalName(GAME_REFUSED_NOT_AUTHENTICATED), "not authenticated");
    // GAME_REFUSAL_COUNT is not a reason itself, so it checks that a value outside the names gets
    // a fallback text.
    EXPECT_STREQ(GetGameRefusalName(GAME_REFUSAL_COUNT), "unknown");
}
