/*
 * Holds one connection's outgoing reliable segments, queued unreliable messages and received game
 * messages. SendCustomSegment wraps a message in a type 4 record and queues it through NewSegment
 * or sends it at once; the channel then walks the reliable queue with Begin, Get and Next, and
 * Acknowleadge moves a delivered segment to a spare list that NewSegment draws from. In the other
 * direction ParseNetSegment splits a payload into records and ParseCustomSegment queues message
 * copies for ReadCustomMessage. The walk shares one cursor, so Begin must come first. Methods that
 * expose or change the reliable queue call ForgetFill beforehand, because the last segment may
 * carry reserve bytes and an outdated header.
 */
#include "net/NetGameState.h"

#include "entity/ObjEntity.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "net/Segment.h"
#include "platform/Path.h"

#include <cstdio>
#include <cstring>

namespace
{
// Low byte first: a length of 0x8003 is stored as 03 80. Bits above the lowest 16 are dropped, so
// callers keep the value within 65535.
void PutU16(uint8_t* at, int value)
{
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

// The bytes are unsigned, so the result lies in 0 to 65535 and a length read with it needs no
// check for a negative value.
uint16_t GetU16(const uint8_t* at)
{
    return uint16_t(at[0] | (at[1] << 8));
}
}

// ---------------------------------------------------------------------------------------------
// cNetSegment: the wire part.

bool cNetSegment::operator<(const cNetSegment& other) const
{
    if (m_buffer.GetLength() <= 7 || other.m_buffer.GetLength() <= 7)
        return false;
    uint32_t mine, theirs;
    // Copied because the number starts at byte 1, which is not aligned for a 32-bit load. The
    // header stores it low byte first, so the comparison relies on a little-endian host.
    memcpy(&mine, m_buffer.GetData() + 1, 4);
    memcpy(&theirs, other.m_buffer.GetData() + 1, 4);
    return SerialLess(mine, theirs);
}

void cNetSegment::SegmentInit(uint32_t sequence)
{
    GUARD("cNetSegment::SegmentInit");
    // The DATA header as the segment writer lays it out: type, u32 sequence, u16 length.
    const uint8_t header[7] = {SEG_DATA,
                               uint8_t(sequence),
                               uint8_t(sequence >> 8),
                               uint8_t(sequence >> 16),
                               uint8_t(sequence >> 24),
                               0,
                               0};
    m_buffer.Empty(0);
    m_buffer.Add(header, sizeof header);
    UNGUARD;
}

// Clearing the block and one-shot vectors keeps their storage for the next use. m_closed has to be
// reset too, or the reused segment would still count as full.
void cNetSegment::Recycle(bool keepStorage)
{
    GUARD("cNetSegment::Recycle");
    m_sequence = -1;
    m_sendCount = 0;
    m_lastSendTime = 0xFFFFFFFFu;
    m_firstSendTime = 0xFFFFFFFFu;
    // With keepStorage false, a capacity of 6000 passes 1 and a capacity of exactly 4096 passes 0;
    // with keepStorage true it is 0 at any capacity.
    m_buffer.Empty(!keepStorage && m_buffer.GetCapacity() > kKeptCapacity ? 1 : 0);
    m_blocks.clear();
    m_oneShots.clear();
    m_closed = false;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// cNetGameState: the channel's contract.

cNetGameState::cNetGameState()
{
    // Set in the body, not in an initializer: m_cursor is declared before m_reliable, so the list
    // does not exist yet when the cursor is constructed. Token and Get compare the cursor with
    // end(), which needs a valid iterator.
    m_cursor = m_reliable.end();
}

cNetGameState::cNetGameState(int connectionId) : m_connectionId(connectionId)
{
    m_cursor = m_reliable.end();
}

// EmptyState is needed here because received messages are held as raw pointers that the deque
// would not free.
cNetGameState::~cNetGameState()
{
    GUARD("cNetGameState::~cNetGameState");
    EmptyState();
    UNGUARD;
}

cSegmentList::tPosition cNetGameState::Begin()
{
    GUARD("cNetGameState::Begin");
    // Must precede the walk: it cuts off the reserve bytes and sets the header, so that the
    // channel sees the segment's true length.
    ForgetFill();
    if (m_reliable.empty())
    {
        m_cursor = m_reliable.end();
        return nullptr;
    }
    // Segments are numbered in queue order, so the sort is almost never needed: it runs only
    // when a segment was queued behind a higher number.
    if (!m_sorted && m_reliable.size() > 1)
        m_reliable.sort([](const cNetSegment& a, const cNetSegment& b) { return a < b; });
    m_sorted = true;
    m_cursor = m_reliable.begin();
    return Token();
    UNGUARD;
}

cDataSegment* cNetGameState::Get()
{
    // The caller may change the segment (a channel marks it sent).
    ForgetFill();
    // The end position has no element behind it, so it must be turned into null and not
    // dereferenced.
    return m_cursor != m_reliable.end() ? &*m_cursor : nullptr;
}

cSegmentList::tPosition cNetGameState::Next()
{
    ForgetFill();
    // At the end the cursor stays put, so further calls keep returning null.
    if (m_cursor != m_reliable.end())
        ++m_cursor;
    return Token();
}

// Removes the segment under the cursor and returns the one after it, so a walk that acknowledges
// must not call Next as well, or it would skip a segment.
cSegmentList::tPosition cNetGameState::Acknowleadge()
{
    GUARD("cNetGameState::Acknowleadge");
    ForgetFill();
    if (m_cursor == m_reliable.end())
        return nullptr;
    cNetSegment* delivered = &*m_cursor;
    // A stream is placed in a segment only inside its entity's block there: the records of the
    // segment's blocks are all that can point at it.
    if (m_hasStates)
        for (const auto& [id, block] : delivered->m_blocks)
            if (cEntityAllStates* states = FindStates(id))
                states->ResetCounters(delivered);
    // Taken before the node leaves the queue: after the splice the old cursor would step through
    // m_spare, and after the erase it would be invalid.
    const auto next = std::next(m_cursor);
    if (m_spare.size() < kMaxSpareSegments)
    {
        // Large storage is given back, but for a few segments kept at the front of the spares:
        // a connection that fills whole segments with entity states every frame would otherwise
        // grow a new one from nothing every time.
        const bool keep = delivered->m_buffer.GetCapacity() > cNetSegment::kKeptCapacity &&
                          m_largeSpares < kMaxLargeSpares;
        delivered->Recycle(keep);
        if (keep)
            ++m_largeSpares;
        m_spare.splice(keep ? m_spare.begin() : m_spare.end(), m_reliable, m_cursor);
    }
    else
        m_reliable.erase(m_cursor);
    m_cursor = next;
    return Token();
    UNGUARD;
}

// Takes a spare node if there is one, has the channel number it, then writes a header with payload
// length 0. The caller appends its records and calls UpdateSegment to set the length.
cNetSegment* cNetGameState::NewSegment()
{
    GUARD("cNetGameState::NewSegment");
    ForgetFill();
    if (!m_channel)
        return nullptr;
    const bool wasEmpty = m_reliable.empty();
    if (m_spare.empty())
        m_reliable.emplace_back();
    else
    {
        // Spares with large storage sit at the front, so checking the first one is enough to keep
        // m_largeSpares in step.
        if (m_spare.front().m_buffer.GetCapacity() > cNetSegment::kKeptCapacity)
            --m_largeSpares;
        m_reliable.splice(m_reliable.end(), m_spare, m_spare.begin());
    }
    cNetSegment& segment = m_reliable.back();
    int sequence = 0;
    if (!m_channel->InitDataSeg(&segment, &sequence))
    {
        // The cursor never rests on the segment just made, so dropping it keeps the cursor.
        m_reliable.pop_back();
        return nullptr;
    }
    segment.SegmentInit(uint32_t(sequence));
    if (!wasEmpty)
    {
        // The queue was not empty before, so it now holds at least two segments and the second to
        // last exists. If that one has number 8 and the new one 7, Begin has to sort.
        const cNetSegment& before = *std::prev(std::prev(m_reliable.end()));
        if (SerialLess(uint32_t(segment.m_sequence), uint32_t(before.m_sequence)))
            m_sorted = false;
    }
    return &segment;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Game messages.

int cNetGameState::SendCustomSegment(const void* data, int length, int mode)
{
    GUARD("cNetGameState::SendCustomSegment");
    if (!m_channel)
        return 0;
    // The largest message gives a record of 3 + 32768 = 32771 bytes, which still fits the header's
    // u16 payload length.
    if (length < 0 || length > kMaxCustomMessage)
    {
        // Cut, it would be read on the other side as a whole, shorter message.
        LogPrintf(LOG_NET, "SendCustomSegment: message of %d bytes refused (at most %d)\n", length, kMaxCustomMessage);
        return 0;
    }
    uint8_t record[3] = {4, 0, 0};
    PutU16(record + 1, length);
    if (mode == 2)
    {
        cNetSegment* segment = NewSegment();
        if (!segment)
            return 0;
        // The record and the message land with one growth of the buffer.
        const int at = segment->m_buffer.GetLength();
        if (segment->m_buffer.ResizeBuffer(3 + length))
        {
            // GetData is called after the resize because growing may move the storage.
            memcpy(segment->m_buffer.GetData() + at, record, 3);
            if (length > 0)
                memcpy(segment->m_buffer.GetData() + at + 3, data, size_t(length));
        }
        // SegmentInit left the payload length at 0. For a 5-byte message the buffer holds 7 + 3 +
        // 5 = 15 bytes, so 8 is written.
        segment->UpdateSegment();
        return 1;
    }
    if (mode == 1)
    {
        // The UNRELIABLE header (the channel numbers it), the record, the message.
        m_scratch.Empty(0);
        if (!m_scratch.ResizeBuffer(7 + 3 + length))
            return 0;
        uint8_t* out = m_scratch.GetData();
        out[0] = SEG_UNRELIABLE;
        memset(out + 1, 0, 4);
        PutU16(out + 5, 3 + length);
        memcpy(out + 7, record, 3);
        if (length > 0)
            memcpy(out + 10, data, size_t(length));
        // An unreliable message may be lost like any other: the result is not looked at.
        m_channel->SendUnreliable(m_scratch.GetData(), m_scratch.GetLength());
        m_scratch.Empty(0);
        return 1;
    }
    return 1;
    UNGUARD;
}

// Ownership of the block passes to the caller. When nothing is queued, *length is left untouched.
uint8_t* cNetGameState::ReadCustomMessage(int* length)
{
    if (m_messages.empty())
        return nullptr;
    // A copy, since pop_front destroys the queued element.
    const tMessage message = m_messages.front();
    m_messages.pop_front();
    *length = message.m_length;
    return message.m_data;
}

// Each parser returns the bytes it used after the type byte, or a negative value on failure. A
// 5-byte custom message is 04 05 00 and the text: available is 7, used is 7, and the position
// moves on by 8.
int cNetGameState::ParseNetSegment(cObjManager* manager, const uint8_t* payload, int length)
{
    GUARD("cNetGameState::ParseNetSegment");
    int at = 0;
    while (at < length)
    {
        const int type = payload[at];
        const uint8_t* record = payload + at + 1;
        const int available = length - at - 1;
        int used;
        switch (type)
        {
        case 1: used = ParseStateUpdate(manager, record, available); break;
        case 2: used = ParseNewEntity(manager, record, available); break;
        case 3: used = ParseNewEntityRequest(manager, record, available); break;
        case 4: used = ParseCustomSegment(record, available); break;
        case 5: used = ParseRemoveEntity(manager, record, available); break;
        case 6: used = ParseNewEntityGroup(manager, record, available); break;
        default: used = Fail(PARSE_UNKNOWN_RECORD); break;
        }
        // Without a valid size the start of the next record is unknown, so the walk ends. Records
        // taken earlier in the payload stay applied.
        if (used < 0)
            return 0;
        at += 1 + used;
    }
    return 1;
    UNGUARD;
}

int cNetGameState::ParseCustomSegment(const uint8_t* record, int available)
{
    GUARD("cNetGameState::ParseCustomSegment");
    if (available < 2)
        return Fail(PARSE_TRUNCATED);
    const int n = GetU16(record);
    // Both sides count the 2 length bytes: with n = 5, at least 7 bytes must be available.
    if (2 + n > available)
        return Fail(PARSE_TRUNCATED);
    // Copied so that the message can outlive the payload it came in.
    uint8_t* data = static_cast<uint8_t*>(SMALLOC(size_t(n)));
    if (n > 0)
        memcpy(data, record + 2, size_t(n));
    m_messages.push_back({n, data});
    return n + 2;
    UNGUARD;
}

int cNetGameState::SendUnreliableMessages(cLanDataChannel* channel)
{
    GUARD("cNetGameState::SendUnreliableMessages");
    if (!channel || m_unreliable.empty())
        return 0;
    cNetUnreliableSegment& oldest = m_unreliable.front();
    channel->SendUnreliable(oldest.m_buffer.GetData(), oldest.m_buffer.GetLength());
    // Dropped whatever the send returned; an unreliable message is not tried again.
    m_unreliable.pop_front();
    return 1;
    UNGUARD;
}

int cNetGameState::AddUnreliableState(int stateBit, cObjEntity* entity, cEntityStateStream* stream)
{
    GUARD("cNetGameState::AddUnreliableState");
    const int streamLength = stream->m_bytes.GetLength();
    // One state record is 4 bytes and the state; it must fit one message's u16 length.
    if (7 + 4 + streamLength >= kMaxCustomMessage)
    {
        LogPrintf(LOG_NET, "AddUnreliableState: state of %d bytes refused\n", streamLength);
        return 0;
    }
    // States share a message while they fit. A 20-byte state makes a message of 7 + 5 + 20 = 32
    // bytes; a 100-byte state then gives 100 + 4 + 32 = 136, below the limit, and joins it.
    if (m_unreliable.empty() || streamLength + 4 + m_unreliable.back().m_buffer.GetLength() >= kMaxCustomMessage)
    {
        cNetUnreliableSegment& message = m_unreliable.emplace_back();
        const uint8_t header[7] = {SEG_UNRELIABLE, 0, 0, 0, 0, 0, 0};
        message.m_buffer.Add(header, 7);
    }
    cMemBuffer& buffer = m_unreliable.back().m_buffer;
    uint8_t head[5] = {1, 0, 0, 1, uint8_t(StateIndex(stateBit))};
    PutU16(head + 1, entity->m_id);
    buffer.Add(head, 5);
    if (streamLength > 0)
        buffer.Add(stream->m_bytes.GetBuffer(), streamLength);
    // Rewritten after each state so that the queued message can be sent at any time: 32 bytes give
    // a payload length of 25, and 137 after the second state give 130. The pointer is fetched anew
    // because Add may move the storage.
    PutU16(buffer.GetData() + 5, buffer.GetLength() - 7);
    return 1;
    UNGUARD;
}

void cNetGameState::EmptyState()
{
    GUARD("cNetGameState::EmptyState");
    // Has to come first, while the segment m_fill points at still exists.
    ForgetFill();
    m_cursor = m_reliable.end();
    for (cEntityAllStates*& states : m_slotStates)
        m_statesPool.Delete(states);
    for (auto& [id, states] : m_otherStates)
        m_statesPool.Delete(states);
    m_slotStates.clear();
    // With the table empty, StatesOf sends every id to OtherStatesOf, which makes the table again
    // when a record is next needed.
    m_slotStates.shrink_to_fit();
    m_otherStates.clear();
    m_statesPool.Clear();
    m_hasStates = false;
    m_reliable.clear();
    m_spare.clear();
    // Reset together with m_spare; a stale count would stop Acknowleadge from keeping large
    // storage.
    m_largeSpares = 0;
    m_cursor = m_reliable.end();
    m_sorted = true;
    for (tMessage& message : m_messages)
        SFREE(message.m_data);
    m_messages.clear();
    m_unreliable.clear();
    UNGUARD;
}

void cNetGameState::DumpNetSegs()
{
    GUARD("cNetGameState::DumpNetSegs");
    ForgetFill();
    // Append mode, so repeated dumps add up in the file. If it cannot be opened, the sizes are
    // still printed.
    FILE* file = PathOpen("trafic", "ab");
    for (cNetSegment& segment : m_reliable)
    {
        printf("NetSeg: size=%d, buf=0x%x\n", segment.GetSize(), unsigned(uintptr_t(segment.GetData())));
        if (file && segment.GetSize() > 0)
            fwrite(segment.GetData(), 1, size_t(segment.GetSize()), file);
    }
    if (file)
        fclose(file);
    UNGUARD;
}
