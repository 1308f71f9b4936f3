// The wire records of the game's event families: every fixed message is as long as its table
// says, round-trips through its writer and reader, takes its defaults when short, and is refused
// when one of its floats is not finite; the distance byte and the load record.
#include "game/GameMessages.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace
{
// A reader over the bytes a writer left, past the id byte.
struct tWire
{
    // Members are initialised in declaration order, so each stream has to stay declared before the
    // writer or reader constructed on it. Swapping them would hand over a stream that does not
    // exist yet.
    cByteStream m_stream;
    cGameMsgWriter m_out{m_stream};
    cByteStream m_in;
    cGameMsgReader m_reader{m_in, GAME_SIDE_CLIENT};

    // Hands the first `keep` bytes (all: -1) to the reader and reads the id byte.
    int Open(int keep = -1)
    {
        // A non-negative keep passes on only a prefix of what was written, which is how the tests
        // imitate a message cut off in transit. m_stream itself is left untouched, so one tWire
        // can be opened again with a different cut, as the load record test does with Open() and
        // then Open(4).
        const int length = keep < 0 ? m_stream.GetLength() : keep;
        m_in.Empty();
        m_in.Write(m_stream.GetBuffer(), length);
        m_in.Seek(0, 0);
        m_reader.Attach();
        // Consuming the id here leaves the reader at the first field, which is where the
        // Read...Msg functions expect to start. For a later message in the same stream the test
        // has to read the id itself.
        return m_reader.ReadU8(255);
    }
};

// The bytes a field-by-field writer lays down: little-endian, in the record's order.
struct tBytes
{
    std::vector<uint8_t> m_bytes;
    // The number of bytes added is the size of the deduced type, so callers cast every integer:
    // Add(uint8_t(12)) lays down one byte, while a bare 12 would lay down a whole int. The bytes
    // are copied as they lie in memory, so they come out little-endian only on a little-endian
    // host.
    template <typename T>
    tBytes& Add(T value)
    {
        const uint8_t* at = reinterpret_cast<const uint8_t*>(&value);
        m_bytes.insert(m_bytes.end(), at, at + sizeof(T));
        return *this;
    }
    tBytes& Vec(float x, float y, float z) { return Add(x).Add(y).Add(z); }
};

// NaN compares unequal even to itself, so the tests check what a reader returns for it and never
// compare the value read back.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
} // namespace

// The sizes include the id byte. Play sound, for instance, is 1 id + 2 cache index + 2 play id +
// 12 position + 1 gain + 1 looping = 19, and the variant with an entity adds 2 to make 21.
TEST(GameMessages, FixedMessagesHaveTheirTableSizes)
{
    struct tCase
    {
        const char* name;
        // Lambdas that capture nothing convert to this plain function pointer, so each row can
        // build its own message type behind one signature.
        void (*write)(cGameMsgWriter&);
        int size;
    };
    // The dialog row is the one whose size depends on its arguments: the name "ab" takes three
    // bytes, its length plus one, so another name would need another expected size.
    const tCase cases[] = {
        {"36", [](cGameMsgWriter& o) { WriteLightStateMsg(o, {}); }, 4},
        {"37", [](cGameMsgWriter& o) { WriteBulletSurfaceMsg(o, SvMsg_BulletHit, {}); }, 28},
        {"40", [](cGameMsgWriter& o) { WriteBulletEntityMsg(o, SvMsg_BulletOutEnt, {}); }, 32},
        {"41", [](cGameMsgWriter& o) { WriteBulletShellMsg(o, {}); }, 26},
        {"44", [](cGameMsgWriter& o) { WriteBreakMsg(o, SvMsg_BreakBsp, {}); }, 28},
        {"45", [](cGameMsgWriter& o) { WriteFXMsg(o, {}); }, 26},
        {"46", [](cGameMsgWriter& o) { WriteFXPoolMsg(o, {}); }, 14},
        {"47", [](cGameMsgWriter& o) { WriteParticleFXMsg(o, {}); }, 31},
        {"48", [](cGameMsgWriter& o) { WriteParticleTrailMsg(o, {}); }, 26},
        {"21", [](cGameMsgWriter& o) { WritePlaySoundMsg(o, SvMsg_PlaySound, {}); }, 19},
        {"33", [](cGameMsgWriter& o) { WritePlaySoundMsg(o, SvMsg_PlaySoundWithEnt, {}); }, 21},
        {"22", [](cGameMsgWriter& o) { WritePlayIdMsg(o, SvMsg_StopSound, 1); }, 3},
        {"24", [](cGameMsgWriter& o) { WriteSoundChangeMsg(o, SvMsg_SetSoundPos, {}); }, 15},
        {"25", [](cGameMsgWriter& o) { WriteSoundChangeMsg(o, SvMsg_SetSoundGain, {}); }, 4},
        {"26", [](cGameMsgWriter& o) { WriteSoundChangeMsg(o, SvMsg_SetSoundPosGain, {}); }, 16},
        {"28", [](cGameMsgWriter& o) { WriteReleaseSoundMsg(o, 3); }, 3},
        {"29", [](cGameMsgWriter& o) { WriteMusicTrackMsg(o, {}); }, 5},
        {"30", [](cGameMsgWriter& o) { WriteLoadSoundMsg(o, {}); }, 6},
        {"32", [](cGameMsgWriter& o) { WritePlayDialogMsg(o, "ab", 1, 2, {}, 3, 4, 5); }, 23},
        {"71", [](cGameMsgWriter& o) { WriteGameScoresMsg(o, {}); }, 6},
        {"62", [](cGameMsgWriter& o) { WriteCameraParamsMsg(o, {}); }, 6},
    };
    for (const tCase& c : cases)
    {
        // A fresh stream for each row makes its length the size of that one message.
        cByteStream stream;
        cGameMsgWriter out(stream);
        c.write(out);
        EXPECT_EQ(stream.GetLength(), c.size) << c.name;
    }
}

// The byte has two scales. Below 10 it counts tenths, cut off rather than rounded, so 9.95 gives
// 99 and reads back as 9.9. From 10 upwards it is 90 plus the whole units, so 163.9 gives 253 and
// reads back as 163. The top of the range is 254, because 255 stands for -1 and is also what NaN
// encodes to. Without the cap, 200 would become 290, wrap to 34 and read back as 3.4.
TEST(GameMessages, DistanceByteSaturatesInsteadOfWrapping)
{
    const struct
    {
        float in;
        int byte;
        float out;
    } cases[] = {{9.95f, 99, 9.9f},   {164.7f, 254, 164.0f}, {200.0f, 254, 164.0f},
                 {0.0f, 0, 0.0f},     {10.0f, 100, 10.0f},   {163.9f, 253, 163.0f},
                 {-1.0f, 255, -1.0f}, {kNaN, 255, -1.0f},    {1e30f, 254, 164.0f}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(EncodeSoundDistance(c.in), c.byte) << c.in;
        // The comparison allows for float rounding, since values such as 9.9 have no exact binary
        // form.
        EXPECT_FLOAT_EQ(DecodeSoundDistance(uint8_t(c.byte)), c.out) << c.in;
    }
}

TEST(GameMessages, LoadRecordPacksItsFieldsByShifts)
{
    const tSoundLoadRecord r = MakeSoundLoadRecord(511, 2047, 1, 254, 0x5A);
    // The cache index starts at bit 0, the name index at bit 11, the flag is bit 22 and the
    // distance byte fills bits 23 to 30, leaving bit 31 clear. With these inputs the word is
    // 0x7F7FF9FF, which travels low byte first as FF F9 7F 7F, between the id 30 and the load
    // flags 0x5A.
    EXPECT_EQ(r.m_bits, 511u | (2047u << 11) | (1u << 22) | (254u << 23));
    EXPECT_EQ(SoundRecordCacheIndex(r), 511);
    EXPECT_EQ(SoundRecordNameIndex(r), 2047);
    EXPECT_EQ(SoundRecordFlag(r), 1);
    EXPECT_EQ(SoundRecordDistanceByte(r), 254);
    EXPECT_EQ(r.m_bits >> 31, 0u);
    tWire w;
    WriteLoadSoundMsg(w.m_out, r);
    const uint8_t expected[] = {30, 0xFF, 0xF9, 0x7F, 0x7F, 0x5A};
    ASSERT_EQ(w.m_stream.GetLength(), 6);
    EXPECT_EQ(memcmp(w.m_stream.GetBuffer(), expected, 6), 0);
    ASSERT_EQ(w.Open(), SvMsg_LoadSound);
    tSoundLoadRecord back;
    EXPECT_EQ(ReadSoundLoadRecord(w.m_reader, &back), 1);
    EXPECT_EQ(back.m_bits, r.m_bits);
    EXPECT_EQ(back.m_loadFlags, 0x5A);
    // Four bytes are the id and three quarters of the packed word, so no record can be put
    // together and the reader returns 0.
    ASSERT_EQ(w.Open(4), SvMsg_LoadSound);
    EXPECT_EQ(ReadSoundLoadRecord(w.m_reader, &back), 0);
}

TEST(GameMessages, EffectAndSoundMessagesLayTheirFieldsInWireOrder)
{
    // Each 16-bit value has two different bytes and no byte is shared between them, so swapped
    // fields or a swapped byte order would show in the comparison. 0x0102, for example, must
    // appear as 02 01.
    const tPlaySoundMsg sound{0x0102, 0x0304, 0x0506, cVector3(7.5f, -8.0f, 9.25f), 200, 1};
    // Id, cache index, play id, the entity for 33 only, position, gain, looping.
    const auto soundBytes = [](eGameMessageId id, bool entity)
    {
        tBytes b;
        b.Add(uint8_t(id)).Add(uint16_t(0x0102)).Add(uint16_t(0x0304));
        if (entity)
            b.Add(uint16_t(0x0506));
        return b.Vec(7.5f, -8.0f, 9.25f).Add(uint8_t(200)).Add(uint8_t(1)).m_bytes;
    };
    struct tCase
    {
        const char* name;
        // The sound message is passed to every row to keep one signature; the effect row ignores
        // it and builds its own.
        void (*write)(cGameMsgWriter&, const tPlaySoundMsg&);
        std::vector<uint8_t> expected;
    };
    const tCase cases[] = {
        {"45",
         [](cGameMsgWriter& o, const tPlaySoundMsg&)
         { WriteFXMsg(o, {cVector3(1.0f, 2.5f, -3.0f), cVector3(-90.0f, 0.0f, 4.0f), 12}); },
         tBytes().Add(uint8_t(SvMsg_FX)).Vec(1.0f, 2.5f, -3.0f).Vec(-90.0f, 0.0f, 4.0f).Add(uint8_t(12)).m_bytes},
        {"21", [](cGameMsgWriter& o, const tPlaySoundMsg& m) { WritePlaySoundMsg(o, SvMsg_PlaySound, m); },
         soundBytes(SvMsg_PlaySound, false)},
        {"33", [](cGameMsgWriter& o, const tPlaySoundMsg& m) { WritePlaySoundMsg(o, SvMsg_PlaySoundWithEnt, m); },
         soundBytes(SvMsg_PlaySoundWithEnt, true)},
    };
    for (const tCase& c : cases)
    {
        // After what the stream already holds, the message's bytes follow whole.
        cByteStream stream;
        cGameMsgWriter out(stream);
        // The marker byte puts the message at offset 1, so the checks below also show that writing
        // appends and leaves earlier bytes alone.
        out.WriteU8(0xEE);
        c.write(out, sound);
        EXPECT_TRUE(out.Ok()) << c.name;
        ASSERT_EQ(stream.GetLength(), int(c.expected.size()) + 1) << c.name;
        EXPECT_EQ(stream.GetBuffer()[0], 0xEE) << c.name;
        EXPECT_EQ(memcmp(stream.GetBuffer() + 1, c.expected.data(), c.expected.size()), 0) << c.name;

        // A stream at its limit takes none of a message rather than its first fields.
        cByteStream full;
        // The limit is one byte less than the message needs. For the effect message that is 25 of
        // 26 bytes, so both vectors would fit and only the last byte would not. The length must
        // still be 0, because a partial message would make the receiver read the following bytes
        // as its missing fields.
        full.SetLimit(int(c.expected.size()) - 1);
        cGameMsgWriter cut(full);
        c.write(cut, sound);
        EXPECT_FALSE(cut.Ok()) << c.name;
        EXPECT_EQ(full.GetLength(), 0) << c.name;
    }
}

// Each message gets its own tWire, so a mistake in one reader cannot shift the bytes that the next
// one sees.
TEST(GameMessages, EffectMessagesRoundTrip)
{
    tWire w;
    tBulletEntityMsg hit;
    hit.m_entity = 77;
    hit.m_detail = 0x01020304;
    hit.m_point = cVector3(1, 2, 3);
    hit.m_second = cVector3(-4, 5, -6);
    hit.m_flags = 0x40;
    WriteBulletEntityMsg(w.m_out, SvMsg_BulletHitEnt, hit);
    ASSERT_EQ(w.Open(), SvMsg_BulletHitEnt);
    tBulletEntityMsg back;
    EXPECT_EQ(ReadBulletEntityMsg(w.m_reader, &back), 1);
    EXPECT_EQ(back.m_entity, 77);
    EXPECT_EQ(back.m_detail, 0x01020304u);
    EXPECT_EQ(back.m_second.z, -6.0f);
    EXPECT_EQ(back.m_flags, 0x40);

    tWire s;
    tBulletShellMsg shell;
    shell.m_pos = cVector3(1, 1, 1);
    shell.m_angles = cVector3(90, 180, 270);
    shell.m_speedScale = 1.5f;
    shell.m_kind = 2;
    shell.m_owner = 12;
    WriteBulletShellMsg(s.m_out, shell);
    ASSERT_EQ(s.Open(), SvMsg_BulletShell);
    tBulletShellMsg shellBack;
    EXPECT_EQ(ReadBulletShellMsg(s.m_reader, &shellBack), 1);
    // The angles need a tolerance because they do not travel as full floats: three of them would
    // not fit in the 26-byte message beside the position and the speed scale. The speed scale is
    // compared exactly.
    EXPECT_NEAR(shellBack.m_angles.y, 180.0f, 0.01f);
    EXPECT_EQ(shellBack.m_speedScale, 1.5f);
    EXPECT_EQ(shellBack.m_owner, 12);

    // A particle effect without its index byte is read but has no index.
    tWire p;
    WriteParticleFXMsg(p.m_out, {});
    // The whole message is 31 bytes, so keeping 30 drops just the trailing index byte.
    ASSERT_EQ(p.Open(30), SvMsg_ParticleFX);
    tParticleFXMsg fx;
    EXPECT_EQ(ReadParticleFXMsg(p.m_reader, &fx), 1);
    EXPECT_EQ(fx.m_hasIndex, 0);

    // A trail consumes its trailing byte: the next message starts right after it.
    tWire t;
    WriteParticleTrailMsg(t.m_out, {});
    WriteLightStateMsg(t.m_out, {9, 1});
    ASSERT_EQ(t.Open(), SvMsg_ParticleTrail);
    tParticleTrailMsg trail;
    EXPECT_EQ(ReadParticleTrailMsg(t.m_reader, &trail), 1);
    // Reading the light state id here proves the position. If the trail reader left its last byte
    // behind, that byte would come back instead.
    EXPECT_EQ(t.m_reader.ReadU8(0), SvMsg_LightState);
}

TEST(GameMessages, ShortMessagesTakeTheFamilyDefaults)
{
    // The counters are shared by all readers of a side and outlive a single test, so they are
    // cleared before exact counts are checked.
    ResetGameMsgCounters();
    // Entity message cut after its id: no vectors, so not usable, the defaults stand.
    tWire w;
    WriteBulletEntityMsg(w.m_out, SvMsg_BulletOutEnt, {});
    ASSERT_EQ(w.Open(1), SvMsg_BulletOutEnt);
    tBulletEntityMsg m;
    // A value other than the default is planted first, so the check for 0xFFFF shows that the
    // reader overwrites the field even when nothing arrived for it.
    m.m_entity = 5;
    EXPECT_EQ(ReadBulletEntityMsg(w.m_reader, &m), 0);
    EXPECT_EQ(m.m_entity, 0xFFFF);
    EXPECT_EQ(m.m_detail, 0xFFFFFFFFu);
    EXPECT_EQ(m.m_flags, 255);
    // Several fields were missing but the count is 1, so a short message is counted once and not
    // once per field.
    EXPECT_EQ(c_gameMsgShort[GAME_SIDE_CLIENT], 1);

    // The brush break takes missing vectors as zero and still acts.
    tWire b;
    tBreakMsg brk;
    brk.m_index = 3;
    WriteBreakMsg(b.m_out, SvMsg_BreakBsp, brk);
    // Three bytes are the id and the 16-bit index, so the index survives while both vectors and
    // the style are missing.
    ASSERT_EQ(b.Open(3), SvMsg_BreakBsp);
    tBreakMsg brkBack;
    EXPECT_EQ(ReadBreakMsg(b.m_reader, SvMsg_BreakBsp, &brkBack), 1);
    EXPECT_EQ(brkBack.m_index, 3);
    EXPECT_EQ(brkBack.m_style, 255);

    // Dialog voice without its last three bytes: distance 1.0, flags 255, gain 100.
    tWire d;
    WritePlayDialogMsg(d.m_out, "Voice\\demo_brief.wav", 7, 0xFFFF, cVector3(1, 2, 3), 40, 1, 60);
    // Cutting from the end keeps this independent of the name's length. The dropped values 40, 1
    // and 60 all differ from the defaults, so the checks cannot pass on transmitted data. The
    // default distance byte is 10, which decodes to 1.0.
    ASSERT_EQ(d.Open(d.m_stream.GetLength() - 3), SvMsg_PlayDialog);
    tPlayDialogMsg dialog;
    EXPECT_EQ(ReadPlayDialogMsg(d.m_reader, &dialog), 1);
    EXPECT_STREQ(dialog.m_name, "Voice\\demo_brief.wav");
    EXPECT_EQ(dialog.m_playId, 7);
    EXPECT_FLOAT_EQ(DecodeSoundDistance(dialog.m_distance), 1.0f);
    EXPECT_EQ(dialog.m_loadFlags, 255);
    EXPECT_EQ(dialog.m_gain, 100);

    // A play message with only its index: id and entity 0, gain and looping 255, not usable.
    tWire s;
    WritePlaySoundMsg(s.m_out, SvMsg_PlaySoundWithEnt, {});
    // The id and the cache index take up the three bytes kept, so the position is missing and the
    // reader returns 0.
    ASSERT_EQ(s.Open(3), SvMsg_PlaySoundWithEnt);
    tPlaySoundMsg play;
    EXPECT_EQ(ReadPlaySoundMsg(s.m_reader, SvMsg_PlaySoundWithEnt, &play), 0);
    EXPECT_EQ(play.m_playId, 0);
    EXPECT_EQ(play.m_gain, 255);
    EXPECT_EQ(play.m_looping, 255);
}

// Messages are written back to back, and the id read after each refusal must be the next
// message's. A reader that stopped at the bad float would leave the rest of its fields to be taken
// for a new message.
TEST(GameMessages, NonFiniteFloatsAreConsumedAndRefused)
{
    ResetGameMsgCounters();
    // The bad value sits in a different component each time, so a check that looked at x alone
    // would fail here.
    const cVector3 bad[] = {cVector3(kNaN, 0, 0), cVector3(0, kInf, 0), cVector3(0, 0, -kInf)};
    int refused = 0;
    for (const cVector3& v : bad)
    {
        tWire w;
        WriteFXMsg(w.m_out, {v, cVector3(0, 0, 1), 1});
        // The first vector is finite and the second is bad, so the reader has to check both.
        WriteBreakMsg(w.m_out, SvMsg_BreakBsp, {4, cVector3(0, 0, 0), v, 1});
        WritePlaySoundMsg(w.m_out, SvMsg_PlaySound, {1, 2, 0, v, 50, 0});
        WriteSoundChangeMsg(w.m_out, SvMsg_SetSoundPosGain, {3, v, 9});
        WriteLightStateMsg(w.m_out, {1, 2});
        ASSERT_EQ(w.Open(), SvMsg_FX);
        tFXMsg fx;
        EXPECT_EQ(ReadFXMsg(w.m_reader, &fx), 0);
        EXPECT_EQ(w.m_reader.ReadU8(0), SvMsg_BreakBsp);
        tBreakMsg brk;
        EXPECT_EQ(ReadBreakMsg(w.m_reader, SvMsg_BreakBsp, &brk), 0);
        EXPECT_EQ(w.m_reader.ReadU8(0), SvMsg_PlaySound);
        tPlaySoundMsg play;
        EXPECT_EQ(ReadPlaySoundMsg(w.m_reader, SvMsg_PlaySound, &play), 0);
        EXPECT_EQ(w.m_reader.ReadU8(0), SvMsg_SetSoundPosGain);
        tSoundChangeMsg change;
        EXPECT_EQ(ReadSoundChangeMsg(w.m_reader, SvMsg_SetSoundPosGain, &change), 0);
        // The gain comes after the bad vector on the wire, so its arrival shows that reading went
        // on to the end of the refused message.
        EXPECT_EQ(change.m_gain, 9);
        EXPECT_EQ(w.m_reader.ReadU8(0), SvMsg_LightState);
        refused += 4;
    }
    tWire c;
    WriteCameraParamsMsg(c.m_out, {3, kNaN});
    tBulletShellMsg shell;
    shell.m_speedScale = kInf;
    WriteBulletShellMsg(c.m_out, shell);
    ASSERT_EQ(c.Open(), SvMsg_CameraParams);
    tCameraParamsMsg camera;
    EXPECT_EQ(ReadCameraParamsMsg(c.m_reader, &camera), 0);
    EXPECT_EQ(c.m_reader.ReadU8(0), SvMsg_BulletShell);
    tBulletShellMsg shellBack;
    EXPECT_EQ(ReadBulletShellMsg(c.m_reader, &shellBack), 0);
    EXPECT_EQ(c.m_reader.Remaining(), 0);
    refused += 2;
    // Three rounds of four refusals plus the camera and shell messages make 14. The short counter
    // stays at 0, since a message that arrived whole but was refused is not counted as short.
    EXPECT_EQ(c_gameMsgRefused[GAME_SIDE_CLIENT][GAME_REFUSED_NON_FINITE], refused);
    EXPECT_EQ(c_gameMsgShort[GAME_SIDE_CLIENT], 0);
}

// The bits byte says which optional fields follow, so the length varies with it. All 128
// combinations of the seven low bits are tried, and a field whose bit is clear must read back as
// 0.
TEST(GameMessages, StatsLengthMatchesItsBitsForEveryPattern)
{
    for (int bits = 0; bits < 128; ++bits)
    {
        tWire w;
        tStatsMsg m;
        // Client ids from 1000 to 1127 do not fit in one byte, so a truncated id would be noticed.
        m.m_clientId = 1000 + bits;
        m.m_bits = uint8_t(bits);
        m.m_kills = 3;
        m.m_score = -7;
        m.m_deaths = 70000;
        m.m_team = 1;
        m.m_teamAScore = 70000;
        m.m_teamTScore = -2;
        m.m_ready = 1;
        WriteStatsMsg(w.m_out, m);
        ASSERT_EQ(w.m_stream.GetLength(), StatsMsgSize(uint8_t(bits))) << bits;
        ASSERT_EQ(w.Open(), SvMsg_Stats);
        tStatsMsg back;
        ReadStatsMsg(w.m_reader, &back);
        EXPECT_EQ(w.m_reader.Remaining(), 0);
        // Nothing left over together with a whole read means the writer and reader agree on
        // exactly which fields each pattern carries.
        EXPECT_TRUE(w.m_reader.LastWhole());
        EXPECT_EQ(back.m_clientId, 1000 + bits);
        EXPECT_EQ(back.m_bits, bits);
        // 70000 travels as its low half, read signed.
        EXPECT_EQ(back.m_deaths, bits & STATS_DEATHS ? int16_t(70000 & 0xFFFF) : 0);
        // 70000 is 0x11170, and its low 16 bits, 0x1170, are 4464.
        EXPECT_EQ(back.m_teamAScore, bits & STATS_TEAM_A_SCORE ? 4464 : 0);
        EXPECT_EQ(back.m_score, bits & STATS_SCORE ? -7 : 0);
        EXPECT_EQ(back.m_ready, bits & STATS_READY ? 1 : 0);
    }
    // Short: client -1, bits 255, a missing u16 -1, team 255, ready 0.
    tWire w;
    cGameMsgWriter(w.m_stream).WriteU8(SvMsg_Stats);
    ASSERT_EQ(w.Open(), SvMsg_Stats);
    tStatsMsg s;
    ReadStatsMsg(w.m_reader, &s);
    EXPECT_EQ(s.m_clientId, -1);
    // The missing bits byte reads as 255, which marks every field as present. The reader therefore
    // tries each one and gives it its missing-data default, which is why kills is -1 here and not
    // the 0 of a field whose bit is clear.
    EXPECT_EQ(s.m_bits, 255);
    EXPECT_EQ(s.m_kills, -1);
    EXPECT_EQ(s.m_team, 255);
    EXPECT_EQ(s.m_ready, 0);
}

TEST(GameMessages, TextsAreCutTo255AndOtherwiseByteForByte)
{
    // Six awkward characters, format specifiers and control codes, come first so that they survive
    // the cut. The whole text is 306 characters.
    const std::string hostile = std::string("%s%n\n\x1B") + std::string(300, 'x');
    tWire w;
    WriteTextMsg(w.m_out, 2, hostile.c_str());
    WriteChatMsg(w.m_out, 1, "%s%n");
    // The first message is id, kind, 255 characters and one more byte for the string. The second
    // is id, mode and the four characters plus one.
    EXPECT_EQ(w.m_stream.GetLength(), 1 + 1 + 255 + 1 + 1 + 1 + 5);
    ASSERT_EQ(w.Open(), SvMsg_Text);
    tTextMsg text;
    ReadTextMsg(w.m_reader, &text);
    EXPECT_EQ(text.m_kind, 2);
    EXPECT_EQ(std::string(text.m_text), hostile.substr(0, 255));
    ASSERT_EQ(w.m_reader.ReadU8(0), ClMsg_Chat);
    tChatMsg chat;
    ReadChatMsg(w.m_reader, &chat);
    EXPECT_EQ(chat.m_mode, 1);
    EXPECT_STREQ(chat.m_text, "%s%n");

    // A text longer than the record from a peer that does not cut it: 255 kept, terminated.
    tWire raw;
    raw.m_out.WriteU8(SvMsg_Text);
    raw.m_out.WriteU8(0);
    // Writing the string directly skips the cut that WriteTextMsg makes, so all 306 characters go
    // on the wire.
    raw.m_out.WriteString(hostile.c_str());
    ASSERT_EQ(raw.Open(), SvMsg_Text);
    ReadTextMsg(raw.m_reader, &text);
    EXPECT_EQ(strlen(text.m_text), 255u);
    // The 51 characters that do not fit in the record must still be consumed, or the next message
    // would start in the middle of this text.
    EXPECT_EQ(raw.m_reader.Remaining(), 0);
}

TEST(GameMessages, ScoresAndCameraRoundTrip)
{
    tWire w;
    WriteGameScoresMsg(w.m_out, {70000, -3, 0x05});
    WriteCameraParamsMsg(w.m_out, {129, 0.8f});
    ASSERT_EQ(w.Open(), SvMsg_GameScores);
    tGameScoresMsg scores;
    ReadGameScoresMsg(w.m_reader, &scores);
    // Team scores are 16-bit on the wire as in the stats message, so 70000 comes back as 4464
    // while -3 keeps its sign.
    EXPECT_EQ(scores.m_teamAScore, 4464);
    EXPECT_EQ(scores.m_teamTScore, -3);
    EXPECT_EQ(scores.m_flagBits, 5);
    ASSERT_EQ(w.m_reader.ReadU8(0), SvMsg_CameraParams);
    tCameraParamsMsg camera;
    // A result of 1 is the accepting case of the finiteness check that turns down a NaN level.
    EXPECT_EQ(ReadCameraParamsMsg(w.m_reader, &camera), 1);
    EXPECT_EQ(camera.m_effect, 129);
    EXPECT_FLOAT_EQ(camera.m_level, 0.8f);
}
