#pragma once
// The wire format of the datagram transport: the 15 segment types, their sizes, and the one
// reader and writer that every parser and builder of segments goes through.
//
// A segment is a type byte and that type's fields, little-endian and packed. Fields are read and
// written one by one through SegmentReader / SegmentWriter, never by laying a struct over the
// bytes, and a reader never looks past the bytes it was given: ReadSegment checks the whole size
// of a segment (fixed part and announced payload) against what is there before any field is
// taken, and says why a segment was refused.

#include <cstdint>
#include <cstring>

enum eSegmentType
{
    SEG_SYN = 1,
    SEG_SYN_ACK = 2,
    SEG_ACK = 3,
    SEG_DATA = 4,
    SEG_RST = 5,
    SEG_NUL = 6,
    SEG_NUL_ACK = 7,
    SEG_RESEND = 8,
    SEG_UNRELIABLE = 9,
    SEG_SERVERINFO_REQUEST = 10,
    SEG_SERVERINFO = 11,
    SEG_TIME_REQ = 12,
    SEG_TIME = 13,
    SEG_ROUNDTRIPREQ = 14,
    SEG_ROUNDTRIP = 15,
};
inline constexpr int kSegmentTypeCount = 15;

// Sequence numbers and tick counts compare as serial numbers: the difference taken as a signed
// 32-bit value, so counters may wrap through 2^32.
inline int32_t SerialDiff(uint32_t a, uint32_t b)
{
    return int32_t(a - b);
}
inline bool SerialLess(uint32_t a, uint32_t b)
{
    return SerialDiff(a, b) < 0;
}

// One row of the segment table. m_size is the whole size of a fixed segment, or the size of the
// part before the payload for the three types that carry one (their u16 payload length sits at
// m_lengthOffset, and the payload follows it).
struct tSegmentFormat
{
    const char* m_name;
    int m_size;
    int m_lengthOffset; // 0: no payload
};

// The table, indexed by type (entry 0 is unused); see GetSegmentFormat.
inline constexpr tSegmentFormat kSegmentFormats[kSegmentTypeCount + 1] = {
    {"", 0, 0},
    {"SEG_SYN", 9, 0},                // u32 initial sequence, u32 maximum segment size
    {"SEG_SYN_ACK", 10, 0},           // u8 accepted, u32 sequence, u32 maximum segment size
    {"SEG_ACK", 2, 0},                // u8 low byte of the acknowledged sequence
    {"SEG_DATA", 7, 5},               // u32 sequence, u16 n, n bytes
    {"SEG_RST", 1, 0},                //
    {"SEG_NUL", 5, 0},                // u32 keep-alive counter
    {"SEG_NUL_ACK", 2, 0},            // u8 low byte of the counter
    {"SEG_RESEND", 9, 0},             // u32 sequence, u32 second field
    {"SEG_UNRELIABLE", 7, 5},         // u32 unreliable sequence, u16 n, n bytes
    {"SEG_SERVERINFO_REQUEST", 1, 0}, //
    {"SEG_SERVERINFO", 3, 1},         // u16 n, n bytes
    {"SEG_TIME_REQ", 1, 0},           //
    {"SEG_TIME", 5, 0},               // u32 the sender's tick count
    {"SEG_ROUNDTRIPREQ", 1, 0},       //
    {"SEG_ROUNDTRIP", 1, 0},          //
};

constexpr int SegmentFixedSize(int type)
{
    return type >= 1 && type <= kSegmentTypeCount ? kSegmentFormats[type].m_size : 0;
}
static_assert(SegmentFixedSize(SEG_SYN) == 9 && SegmentFixedSize(SEG_SYN_ACK) == 10 &&
              SegmentFixedSize(SEG_ACK) == 2 && SegmentFixedSize(SEG_DATA) == 7 &&
              SegmentFixedSize(SEG_RST) == 1 && SegmentFixedSize(SEG_NUL) == 5 &&
              SegmentFixedSize(SEG_NUL_ACK) == 2 && SegmentFixedSize(SEG_RESEND) == 9 &&
              SegmentFixedSize(SEG_UNRELIABLE) == 7 &&
              SegmentFixedSize(SEG_SERVERINFO_REQUEST) == 1 &&
              SegmentFixedSize(SEG_SERVERINFO) == 3 && SegmentFixedSize(SEG_TIME_REQ) == 1 &&
              SegmentFixedSize(SEG_TIME) == 5 && SegmentFixedSize(SEG_ROUNDTRIPREQ) == 1 &&
              SegmentFixedSize(SEG_ROUNDTRIP) == 1,
              "segment sizes are part of the wire format");

// "SEG_SYN" ... for types 1 to 15, "" otherwise.
const char* SegmentName(int type);

// The announced maximum segment size of SYN and SYN_ACK; nothing enforces it.
inline constexpr uint32_t kSegmentMss = 512;
// The largest payload a segment can announce.
inline constexpr int kMaxSegmentPayload = 0xFFFF;
// The largest segment: a DATA or UNRELIABLE with the largest payload.
inline constexpr int kMaxSegmentSize = 7 + kMaxSegmentPayload;

// Reads little-endian fields from a byte range; every read checks the bytes left and fails
// (false, nothing read) when they are short.
class SegmentReader
{
public:
    SegmentReader(const uint8_t* bytes, int length) : m_bytes(bytes), m_length(length > 0 ? length : 0) {}
    bool U8(uint8_t& value)
    {
        if (Left() < 1)
            return false;
        value = m_bytes[m_at++];
        return true;
    }
    bool U16(uint16_t& value)
    {
        if (Left() < 2)
            return false;
        value = uint16_t(m_bytes[m_at] | (m_bytes[m_at + 1] << 8));
        m_at += 2;
        return true;
    }
    bool U32(uint32_t& value)
    {
        if (Left() < 4)
            return false;
        value = uint32_t(m_bytes[m_at]) | (uint32_t(m_bytes[m_at + 1]) << 8) |
                (uint32_t(m_bytes[m_at + 2]) << 16) | (uint32_t(m_bytes[m_at + 3]) << 24);
        m_at += 4;
        return true;
    }
    // Points at the next count bytes and moves past them.
    bool Bytes(int count, const uint8_t*& where)
    {
        if (count < 0 || Left() < count)
            return false;
        where = m_bytes + m_at;
        m_at += count;
        return true;
    }
    int Left() const { return m_length - m_at; }
    int Position() const { return m_at; }

private:
    const uint8_t* m_bytes;
    int m_length;
    int m_at = 0;
};

// Writes little-endian fields into a buffer of fixed capacity; a write that would not fit is
// refused and marks the writer failed (Ok() false), so a builder checks once at the end.
class SegmentWriter
{
public:
    SegmentWriter(uint8_t* buffer, int capacity) : m_buffer(buffer), m_capacity(capacity > 0 ? capacity : 0) {}
    void U8(uint8_t value)
    {
        if (Room(1))
            m_buffer[m_at++] = value;
    }
    void U16(uint16_t value)
    {
        if (!Room(2))
            return;
        m_buffer[m_at++] = uint8_t(value);
        m_buffer[m_at++] = uint8_t(value >> 8);
    }
    void U32(uint32_t value)
    {
        if (!Room(4))
            return;
        for (int i = 0; i < 4; ++i)
            m_buffer[m_at++] = uint8_t(value >> (8 * i));
    }
    void Bytes(const void* source, int count)
    {
        if (count < 0 || !Room(count))
            return;
        if (count > 0)
            memcpy(m_buffer + m_at, source, size_t(count));
        m_at += count;
    }
    bool Ok() const { return m_ok; }
    int Length() const { return m_at; }

private:
    bool Room(int count)
    {
        if (!m_ok || m_capacity - m_at < count)
        {
            m_ok = false;
            return false;
        }
        return true;
    }
    uint8_t* m_buffer;
    int m_capacity;
    int m_at = 0;
    bool m_ok = true;
};

// One segment as its fields. Which fields a type uses:
//   SYN: m_sequence (initial sequence), m_second (maximum segment size)
//   SYN_ACK: m_byte (accepted), m_sequence, m_second (maximum segment size)
//   ACK, NUL_ACK: m_byte
//   DATA, UNRELIABLE: m_sequence, m_payload / m_payloadLength
//   NUL: m_sequence (keep-alive counter); TIME: m_sequence (tick count)
//   RESEND: m_sequence, m_second
//   SERVERINFO: m_payload / m_payloadLength
struct tSegment
{
    int m_type = 0;
    uint8_t m_byte = 0;
    uint32_t m_sequence = 0;
    uint32_t m_second = 0;
    const uint8_t* m_payload = nullptr;
    int m_payloadLength = 0;
};

// Why ReadSegment refused a segment (returned as the negative value).
enum eSegmentError
{
    SEGMENT_EMPTY = 1,        // no bytes at all
    SEGMENT_UNKNOWN_TYPE = 2, // a type byte outside 1..15
    SEGMENT_TRUNCATED = 3,    // the fixed part does not fit in the bytes left
    SEGMENT_BAD_LENGTH = 4,   // the announced payload runs past the bytes left
};

// Reads the segment at the front of the bytes: its whole size (above 0), with its fields in
// *out (the payload points into the bytes), or -eSegmentError.
int ReadSegment(const uint8_t* bytes, int length, tSegment* out);
// The whole size a segment takes on the wire (fixed size, plus the payload for the three types
// that carry one); 0 for an unknown type.
int SegmentWireSize(const tSegment& segment);
// Writes the segment; its size, or 0 when it does not fit the capacity, its payload is longer
// than 65535 bytes or its type is unknown.
int WriteSegment(const tSegment& segment, uint8_t* out, int capacity);
