/*
 * Converts between the wire bytes of one segment and a tSegment. The type byte picks the fields,
 * and the switches in ReadSegment and WriteSegment must keep the same fields in the same order, or
 * one side misreads the other. Sizes come from the shared format table, indexed by type. No state
 * is kept between calls.
 */
#include "net/Segment.h"

const char* SegmentName(int type)
{
    return type >= 1 && type <= kSegmentTypeCount ? kSegmentFormats[type].m_name : "";
}

// Returns the bytes taken, or a negated SEGMENT_ reason; bytes after the segment are no error, so
// a caller can step on to the next one.
int ReadSegment(const uint8_t* bytes, int length, tSegment* out)
{
    if (length < 1 || !bytes)
        return -SEGMENT_EMPTY;
    const int type = bytes[0];
    if (type < 1 || type > kSegmentTypeCount)
        return -SEGMENT_UNKNOWN_TYPE;
    const tSegmentFormat& format = kSegmentFormats[type];
    if (length < format.m_size)
        return -SEGMENT_TRUNCATED;

    SegmentReader in(bytes, length);
    tSegment s;
    uint8_t typeByte = 0;
    in.U8(typeByte);
    s.m_type = type;
    switch (type)
    {
    case SEG_SYN:
    case SEG_RESEND:
        in.U32(s.m_sequence);
        in.U32(s.m_second);
        break;
    case SEG_SYN_ACK:
        in.U8(s.m_byte);
        in.U32(s.m_sequence);
        in.U32(s.m_second);
        break;
    case SEG_ACK:
    case SEG_NUL_ACK:
        in.U8(s.m_byte);
        break;
    case SEG_NUL:
    case SEG_TIME:
        in.U32(s.m_sequence);
        break;
    case SEG_DATA:
    case SEG_UNRELIABLE:
    case SEG_SERVERINFO:
    {
        if (type != SEG_SERVERINFO)
            in.U32(s.m_sequence);
        uint16_t n = 0;
        in.U16(n);
        // The announced length is checked against what is left: a 10-byte DATA has 1 + 4 + 2 = 7
        // fixed bytes, so n = 5 fails with 3 left.
        if (!in.Bytes(n, s.m_payload))
            return -SEGMENT_BAD_LENGTH;
        s.m_payloadLength = n;
        break;
    }
    default:
        break;
    }
    // Copied only after every check, so a failed read leaves the caller's segment untouched.
    if (out)
        *out = s;
    return in.Position();
}

int SegmentWireSize(const tSegment& segment)
{
    const int fixed = SegmentFixedSize(segment.m_type);
    if (fixed == 0)
        return 0;
    // A length offset of 0 marks a type without payload, whose m_payloadLength is ignored.
    if (kSegmentFormats[segment.m_type].m_lengthOffset != 0)
        return fixed + (segment.m_payloadLength > 0 ? segment.m_payloadLength : 0);
    return fixed;
}

int WriteSegment(const tSegment& segment, uint8_t* out, int capacity)
{
    const int type = segment.m_type;
    if (type < 1 || type > kSegmentTypeCount)
        return 0;
    // Applies to every type, so even an ACK with a stray payload length is refused.
    if (segment.m_payloadLength < 0 || segment.m_payloadLength > kMaxSegmentPayload)
        return 0;
    SegmentWriter w(out, capacity);
    w.U8(uint8_t(type));
    switch (type)
    {
    case SEG_SYN:
    case SEG_RESEND:
        w.U32(segment.m_sequence);
        w.U32(segment.m_second);
        break;
    case SEG_SYN_ACK:
        w.U8(segment.m_byte);
        w.U32(segment.m_sequence);
        w.U32(segment.m_second);
        break;
    case SEG_ACK:
    case SEG_NUL_ACK:
        w.U8(segment.m_byte);
        break;
    case SEG_NUL:
    case SEG_TIME:
        w.U32(segment.m_sequence);
        break;
    case SEG_DATA:
    case SEG_UNRELIABLE:
    case SEG_SERVERINFO:
        if (type != SEG_SERVERINFO)
            w.U32(segment.m_sequence);
        w.U16(uint16_t(segment.m_payloadLength));
        w.Bytes(segment.m_payload, segment.m_payloadLength);
        break;
    default:
        break;
    }
    // One check here covers all the writes above.
    return w.Ok() ? w.Length() : 0;
}
