// The wire format: golden bytes of one segment of each type (computed by hand from the segment
// table, not by the writer), read back field by field, and every cut or lying segment refused.
#include "NetTestSupport.h"

#include <gtest/gtest.h>

using nettest::tBytes;

namespace
{
// Pairs a segment with the exact bytes it must take on the wire. The segment keeps its payload as
// a bare pointer, so whatever it points at has to outlive the pair.
struct tGolden
{
    tSegment m_segment;
    tBytes m_bytes;
};

// Builds the table both golden tests walk through. Fields a type doesn't carry are given as 0, and
// the read-back test compares those too, so a reader that left something else in them would fail.
std::vector<tGolden> Goldens()
{
    // Static because the returned segments hold only pointers to these arrays; as plain locals
    // they would be gone before a test compares the payloads.
    static const uint8_t abc[] = {'a', 'b', 'c'};
    static const uint8_t xy[] = {'x', 'y'};
    static const uint8_t hi[] = {'h', 'i'};
    auto seg = [](int type, uint8_t byte, uint32_t sequence, uint32_t second, const uint8_t* payload, int n)
    {
        tSegment s;
        s.m_type = type;
        s.m_byte = byte;
        s.m_sequence = sequence;
        s.m_second = second;
        s.m_payload = payload;
        s.m_payloadLength = n;
        return s;
    };
    // Multi-byte fields go lowest byte first: 512 becomes 00 02 00 00, and 0x01020304 becomes 04
    // 03 02 01. DATA is one type byte, a four-byte sequence, a two-byte length and then the
    // payload, so "abc" makes 7 + 3 = 10 bytes.
    return {
        {seg(SEG_SYN, 0, 0, 512, nullptr, 0), {0x01, 0, 0, 0, 0, 0x00, 0x02, 0, 0}},
        {seg(SEG_SYN_ACK, 1, 1, 512, nullptr, 0), {0x02, 0x01, 0x01, 0, 0, 0, 0x00, 0x02, 0, 0}},
        {seg(SEG_ACK, 0x05, 0, 0, nullptr, 0), {0x03, 0x05}},
        {seg(SEG_DATA, 0, 2, 0, abc, 3), {0x04, 0x02, 0, 0, 0, 0x03, 0x00, 'a', 'b', 'c'}},
        {seg(SEG_RST, 0, 0, 0, nullptr, 0), {0x05}},
        {seg(SEG_NUL, 0, 0x01020304, 0, nullptr, 0), {0x06, 0x04, 0x03, 0x02, 0x01}},
        {seg(SEG_NUL_ACK, 0x04, 0, 0, nullptr, 0), {0x07, 0x04}},
        {seg(SEG_RESEND, 0, 7, 9, nullptr, 0), {0x08, 0x07, 0, 0, 0, 0x09, 0, 0, 0}},
        {seg(SEG_UNRELIABLE, 0, 0x100, 0, xy, 2), {0x09, 0x00, 0x01, 0, 0, 0x02, 0x00, 'x', 'y'}},
        {seg(SEG_SERVERINFO_REQUEST, 0, 0, 0, nullptr, 0), {0x0A}},
        {seg(SEG_SERVERINFO, 0, 0, 0, hi, 2), {0x0B, 0x02, 0x00, 'h', 'i'}},
        {seg(SEG_TIME_REQ, 0, 0, 0, nullptr, 0), {0x0C}},
        {seg(SEG_TIME, 0, 0xAABBCCDD, 0, nullptr, 0), {0x0D, 0xDD, 0xCC, 0xBB, 0xAA}},
        {seg(SEG_ROUNDTRIPREQ, 0, 0, 0, nullptr, 0), {0x0E}},
        {seg(SEG_ROUNDTRIP, 0, 0, 0, nullptr, 0), {0x0F}},
    };
}
}

TEST(Segment, GoldenBytesOfEveryTypeWrittenAndReadBack)
{
    const std::vector<tGolden> goldens = Goldens();
    // A type added to the protocol without a row in the table fails here instead of going
    // untested.
    ASSERT_EQ(goldens.size(), size_t(kSegmentTypeCount));
    for (const tGolden& g : goldens)
    {
        SCOPED_TRACE(SegmentName(g.m_segment.m_type));
        uint8_t out[32] = {};
        const int size = WriteSegment(g.m_segment, out, sizeof out);
        // Must stop the test on a mismatch, since the next line uses size as the end of a range
        // within out.
        ASSERT_EQ(size, int(g.m_bytes.size()));
        EXPECT_EQ(tBytes(out, out + size), g.m_bytes);
        EXPECT_EQ(SegmentWireSize(g.m_segment), size);

        tSegment back;
        ASSERT_EQ(ReadSegment(g.m_bytes.data(), int(g.m_bytes.size()), &back), size);
        EXPECT_EQ(back.m_type, g.m_segment.m_type);
        EXPECT_EQ(back.m_byte, g.m_segment.m_byte);
        EXPECT_EQ(back.m_sequence, g.m_segment.m_sequence);
        EXPECT_EQ(back.m_second, g.m_segment.m_second);
        ASSERT_EQ(back.m_payloadLength, g.m_segment.m_payloadLength);
        // Rows without a payload hold a null pointer, which must not reach memcmp even for zero
        // bytes.
        if (back.m_payloadLength > 0)
        {
            EXPECT_EQ(0, memcmp(back.m_payload, g.m_segment.m_payload, size_t(back.m_payloadLength)));
        }

        // A segment followed by more bytes reads only itself.
        tBytes longer = g.m_bytes;
        longer.push_back(0xEE);
        EXPECT_EQ(ReadSegment(longer.data(), int(longer.size()), &back), size);
    }
}

TEST(Segment, EveryCutSegmentIsRefusedWithItsReason)
{
    for (const tGolden& g : Goldens())
    {
        SCOPED_TRACE(SegmentName(g.m_segment.m_type));
        const int fixed = SegmentFixedSize(g.m_segment.m_type);
        // Tries every proper prefix. For the DATA row, with 7 bytes ahead of its payload, lengths
        // 1 to 6 are truncated, while 7 to 9 hold a readable length field that promises more than
        // is there. One-byte types are only tried empty.
        for (int length = 0; length < int(g.m_bytes.size()); ++length)
        {
            tSegment out;
            // A value no type uses, so any write to the output of a refused segment shows up.
            // Refusals come back as negated reasons and can't be mistaken for a size.
            out.m_type = -7;
            const int result = ReadSegment(g.m_bytes.data(), length, &out);
            if (length == 0)
                EXPECT_EQ(result, -SEGMENT_EMPTY);
            else if (length < fixed)
                EXPECT_EQ(result, -SEGMENT_TRUNCATED) << length;
            else
                EXPECT_EQ(result, -SEGMENT_BAD_LENGTH) << length;
            EXPECT_EQ(out.m_type, -7) << "nothing is handed out for a refused segment";
        }
    }
}

TEST(Segment, LengthFieldMustFitTheBytes)
{
    // A DATA whose length field says 10 is 17 bytes: 16 bytes holding it are not a segment.
    tBytes data = {0x04, 2, 0, 0, 0, 10, 0};
    data.resize(17, 'p');
    EXPECT_EQ(ReadSegment(data.data(), 16, nullptr), -SEGMENT_BAD_LENGTH);
    EXPECT_EQ(ReadSegment(data.data(), 17, nullptr), 17);
    // The largest length a u16 can announce, with nothing behind it.
    const tBytes lying = {0x09, 0, 0, 0, 0, 0xFF, 0xFF, 1, 2, 3};
    EXPECT_EQ(ReadSegment(lying.data(), int(lying.size()), nullptr), -SEGMENT_BAD_LENGTH);
    // SERVERINFO has no sequence, so its length follows the type byte directly: it announces 5
    // bytes and only 4 follow.
    const tBytes info = {0x0B, 0x05, 0x00, 1, 2, 3, 4};
    EXPECT_EQ(ReadSegment(info.data(), int(info.size()), nullptr), -SEGMENT_BAD_LENGTH);
}

TEST(Segment, UnknownTypesAndOversizedWrites)
{
    // The known types run from 1 to 15, so 0 and 16 are the nearest values outside them, and 255
    // is the largest a type byte can hold.
    for (int type : {0, 16, 17, 100, 255})
    {
        const uint8_t byte = uint8_t(type);
        EXPECT_EQ(ReadSegment(&byte, 1, nullptr), -SEGMENT_UNKNOWN_TYPE) << type;
        EXPECT_STREQ(SegmentName(type), "");
    }
    tSegment segment;
    segment.m_type = SEG_DATA;
    // Larger than the biggest length tried, so the pointer and length stay truthful and the
    // refusal can only come from the length field's range.
    std::vector<uint8_t> big(70000, 1);
    segment.m_payload = big.data();
    segment.m_payloadLength = 65536;
    std::vector<uint8_t> out(80000);
    EXPECT_EQ(WriteSegment(segment, out.data(), int(out.size())), 0) << "a u16 cannot carry 65536";
    segment.m_payloadLength = 65535;
    // 7 bytes ahead of the payload plus 65535 makes 65542, the largest DATA segment; the next
    // check offers one byte less and gets 0, the writer's sign of refusal.
    EXPECT_EQ(WriteSegment(segment, out.data(), int(out.size())), 65542);
    EXPECT_EQ(WriteSegment(segment, out.data(), 65541), 0) << "one byte short of room";
    segment.m_type = 0;
    EXPECT_EQ(WriteSegment(segment, out.data(), int(out.size())), 0);
}

TEST(Segment, ReaderAndWriterRefuseShortRanges)
{
    const uint8_t bytes[] = {1, 2, 3};
    SegmentReader in(bytes, 3);
    uint32_t value = 77;
    // A refused read neither touches the output nor consumes anything: the U16 that follows still
    // starts at the first byte and yields 0x0201, leaving one byte for the Bytes calls.
    EXPECT_FALSE(in.U32(value));
    EXPECT_EQ(value, 77u);
    uint16_t half = 0;
    EXPECT_TRUE(in.U16(half));
    EXPECT_EQ(half, 0x0201);
    const uint8_t* where = nullptr;
    EXPECT_FALSE(in.Bytes(2, where));
    // A negative count is below what is left, so comparing it with the remaining bytes alone would
    // let it through.
    EXPECT_FALSE(in.Bytes(-1, where));
    EXPECT_TRUE(in.Bytes(1, where));
    EXPECT_EQ(in.Left(), 0);

    uint8_t out[5];
    SegmentWriter w(out, 5);
    w.U32(0x11223344);
    EXPECT_TRUE(w.Ok());
    // Four of the five bytes are taken, so two more don't fit. The length stays at 4: no
    // half-written field is counted.
    w.U16(1);
    EXPECT_FALSE(w.Ok()) << "a field that does not fit fails the writer";
    EXPECT_EQ(w.Length(), 4);
    EXPECT_EQ(out[0], 0x44);
}
