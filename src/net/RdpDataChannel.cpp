/*
 * One connection of the reliable datagram protocol, seen from one end. Outgoing segments are
 * numbered by InitDataSeg, sent and repeated by Transmit, and taken off the segment list by OnAck,
 * which also adjusts the resend delay and the count of unacknowledged segments. Incoming reliable
 * data goes through CheckAOS into a queue sorted by sequence, from which Read releases only the
 * part without gaps; unreliable data has its own queue and may have losses. The driver is shared
 * with other channels and does the actual sending, while PingClient decides whether the peer still
 * counts as alive.
 */
#include "net/RdpDataChannel.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "net/RdpDriver.h"
#include "net/Segment.h"
#include "platform/Time.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>

cRdpDataChannel::cRdpDataChannel(cSegmentList* ignored, cRdpDriver* driver)
    : cLanDataChannel(ignored), m_driver(driver)
{
    GUARD("cRdpDataChannel::cRdpDataChannel");
    DebugTrace(LOG_NET, "create rdp channel", 0);
    // All clocks start at creation, so neither the keep-alive nor the dead-peer check measures
    // from zero and fires at once.
    const uint32_t now = GetTickCount();
    m_lastSendTime = now;
    m_lastReceiveTime = now;
    m_lastHeardTime = now;
    m_createdTime = now;
    if (m_driver)
        m_driver->m_pending.push_back(this);
    UNGUARD;
}

cRdpDataChannel::~cRdpDataChannel()
{
    GUARD("cRdpDataChannel::~cRdpDataChannel");
    DebugTrace(LOG_NET, "destroy rdp channel", 0);
    // Taken out of the driver first, so that it holds no pointer to this channel while the rest is
    // torn down.
    if (m_driver)
        m_driver->RemoveChannel(this);
    // Payloads that nobody read still belong to the channel; those handed out by Read do not.
    for (tRecord& record : m_receiveQueue)
        SFREE(record.m_payload);
    for (tRecord& record : m_unreliableQueue)
        SFREE(record.m_payload);
    // The list is not owned and may by now serve another channel, whose link must stay.
    if (m_segList && m_segList->GetChannel() == this)
        m_segList->SetChannel(nullptr);
    UNGUARD;
}

int cRdpDataChannel::SendToPeer(const uint8_t* bytes, int length)
{
    return m_driver ? m_driver->SendDatagramTo(m_peer, bytes, length) : 0;
}

int cRdpDataChannel::InitDataSeg(cDataSegment* segment, int* sequence)
{
    GUARD("cRdpDataChannel::InitDataSeg");
    // A number is given only on an established connection. On 0 neither the segment nor the
    // sequence is touched.
    if (m_state != STATE_ESTABLISHED)
        return 0;
    ++m_numbered;
    if (m_driver)
    {
        ++m_driver->m_segmentsNumbered;
        m_driver->m_dataToSend.Set();
    }
    const uint32_t now = GetTickCount();
    // A count of 0 marks the segment as never sent, which steers Transmit to its first-send branch
    // with the window checks.
    segment->m_sendCount = 0;
    segment->m_sequence = m_nextSequence;
    segment->m_lastSendTime = now;
    segment->m_firstSendTime = now;
    *sequence = m_nextSequence;
    ++m_nextSequence;
    return 1;
    UNGUARD;
}

uint8_t* cRdpDataChannel::Read(int* length)
{
    GUARD("cRdpDataChannel::Read");
    if (m_state != STATE_ESTABLISHED)
        return nullptr;
    if (m_driver)
        ++m_driver->m_readRequests;
    while (m_state == STATE_ESTABLISHED)
    {
        if (!m_dataReady.IsSet())
            return nullptr;
        // Releases only numbers up to m_inOrder. With the mark at 5 and 4, 5, 7 queued, two calls
        // return 4 and 5; the third finds 7 beyond the gap and returns null until 6 arrives.
        if (m_receiveQueue.empty() || SerialLess(m_inOrder, m_receiveQueue.front().m_sequence))
        {
            // Nothing in order: the flag goes down and the next turn returns.
            m_dataReady.Reset();
            continue;
        }
        // Copied before the pop, which destroys the queue's element. The payload now belongs to
        // the caller.
        const tRecord record = m_receiveQueue.front();
        m_receiveQueue.pop_front();
        *length = record.m_length;
        return record.m_payload;
    }
    return nullptr;
    UNGUARD;
}

// Unlike Read it does not ask for the state, so data queued before a close can still be fetched.
// The caller takes over the payload.
uint8_t* cRdpDataChannel::ReadUnreliable(int* length)
{
    GUARD("cRdpDataChannel::ReadUnreliable");
    if (m_driver)
        ++m_driver->m_unreliableReadRequests;
    if (m_unreliableQueue.empty())
        return nullptr;
    const tRecord record = m_unreliableQueue.front();
    m_unreliableQueue.pop_front();
    *length = record.m_length;
    return record.m_payload;
    UNGUARD;
}

int cRdpDataChannel::SendUnreliable(uint8_t* segment, int length)
{
    GUARD("cRdpDataChannel::SendUnreliable");
    // Bytes 5 and 6 hold the payload length, low byte first, after a type byte and a 4-byte
    // sequence. A payload of 300 has 0x2C 0x01 there and needs a length of 307; an empty payload
    // is refused.
    if (length < 8 || !segment || length != (segment[5] | (segment[6] << 8)) + 7)
        return 0;
    const uint32_t sequence = uint32_t(m_nextUnreliable);
    // Writes the sequence into the caller's buffer, low byte first, so the segment must be
    // writable.
    for (int i = 0; i < 4; ++i)
        segment[1 + i] = uint8_t(sequence >> (8 * i));
    // The number is used up even if the send below fails. The receiver accepts gaps, as it only
    // turns away numbers that went backwards.
    ++m_nextUnreliable;
    if (m_state != STATE_ESTABLISHED)
        return 0;
    if (!SendToPeer(segment, length))
        return 0;
    m_unreliableSent += 2;
    m_unreliableBytesSent += length;
    if (m_driver)
        ++m_driver->m_unreliableSent;
    return 1;
    UNGUARD;
}

int cRdpDataChannel::Close()
{
    GUARD("cRdpDataChannel::Close");
    // From here InitDataSeg, Read and SendUnreliable refuse work and PingClient keeps nothing
    // alive. The object itself stays until its destructor runs.
    m_state = STATE_CLOSING;
    m_closeTime = GetTickCount();
    // Sent once and not repeated: a peer that misses it has to notice the silence by itself.
    const uint8_t rst = SEG_RST;
    SendToPeer(&rst, 1);
    // Drops what was still waiting for its first send or an acknowledgement; a closed connection
    // does not deliver it any more.
    if (m_segList)
        m_segList->Clear();
    return 1;
    UNGUARD;
}

int cRdpDataChannel::QueryInfo(int kind, void* out, int outSize)
{
    GUARD("cRdpDataChannel::QueryInfo");
    if (outSize < 4 || !out)
        return 0;
    // The mean round trip is the one value given as a double and needs 8 bytes; the other kinds
    // write a 4-byte int.
    if (kind == 8)
    {
        if (outSize < int(sizeof(double)))
            return 0;
        memcpy(out, &m_rttMean, sizeof(double));
        return 1;
    }
    int value;
    switch (kind)
    {
    case 9: value = m_duplicates; break;
    case 10: value = m_resends; break;
    case 11: value = int(m_reliableBytesReceived + m_unreliableBytesReceived); break;
    case 12: value = int(m_reliableBytesSent + m_unreliableBytesSent); break;
    case 13: value = m_numbered + m_unreliableSent; break;
    case 14: value = 0; break;
    case 15: value = int(m_reliableBytesReceived); break;
    case 16: value = int(m_unreliableBytesReceived); break;
    case 17: value = int(m_reliableBytesSent); break;
    case 18: value = int(m_unreliableBytesSent); break;
    case 19: value = m_unacked; break;
    case 20: value = m_staleDropped; break;
    default: return 0;
    }
    // Copied bytewise, so the caller's buffer needs no alignment.
    memcpy(out, &value, sizeof value);
    return 1;
    UNGUARD;
}

int cRdpDataChannel::IsClosed()
{
    // Also true while the connection is still being set up, not just after Close.
    return m_state != STATE_ESTABLISHED;
}

int cRdpDataChannel::ScheduleTimeSync()
{
    GUARD("cRdpDataChannel::ScheduleTimeSync");
    if (m_state != STATE_ESTABLISHED)
        return 0;
    const uint32_t now = GetTickCount();
    m_timeReqSent = now;
    // Gives GetRemoteTime a request time before the first answer; from then on OnTime sets it.
    if (m_timeReqAnswered == 0)
        m_timeReqAnswered = now;
    const uint8_t request = SEG_TIME_REQ;
    return SendToPeer(&request, 1);
    UNGUARD;
}

int cRdpDataChannel::GetRemoteTime(float* milliseconds)
{
    if (!m_remoteTimeValid)
        return 0;
    const uint32_t now = GetTickCount();
    // The peer's tick, plus the time since it arrived, plus half the round trip for its way here.
    // A tick of 10000, asked for at 500 and received at 540, gives 10000 + 60 + 20 = 10080 when
    // read at 600.
    const double estimate = double(m_peerTick) + double(uint32_t(now - m_timeArrival)) +
                            double(uint32_t(m_timeArrival - m_timeReqAnswered)) / 2.0;
    *milliseconds = float(estimate);
    return 1;
}

int cRdpDataChannel::GetRemoteInfo(tRemoteInfo* out)
{
    snprintf(out->m_hostName, sizeof out->m_hostName, "%s", m_peerName);
    // The address stays in network byte order, while the port is turned to host order.
    out->m_address = m_peer.sin_addr.s_addr;
    out->m_port = ntohs(m_peer.sin_port);
    return 0;
}

int cRdpDataChannel::IsLocalConnection()
{
    return m_state == STATE_ESTABLISHED && m_driver && m_driver->IsLocalConnection(m_peer) ? 1 : 0;
}

uint32_t cRdpDataChannel::GetSilence()
{
    return uint32_t(GetTickCount() - m_lastHeardTime);
}

// ---------------------------------------------------------------------------------------------
// Receiving reliable data.

int cRdpDataChannel::CheckAOS(const tRecord& record)
{
    // Takes over the record's payload on every path: it is either queued or freed here, so the
    // caller must not use it afterwards. Returns 0 only for a record outside the window, which
    // gets no acknowledgement and so remains pending at the sender.
    GUARD("cRdpDataChannel::CheckAOS");
    const uint32_t c = record.m_sequence;
    const uint32_t now = GetTickCount();
    if (!SerialLess(m_inOrder, c))
    {
        // At or below the in-order mark: delivered already; acknowledged again.
        ++m_duplicates;
        SFREE(record.m_payload);
    }
    else if (uint32_t(c - m_inOrder) > kReceiveWindow)
    {
        // Far ahead of anything a sender of ours has in flight: kept it would pin memory until
        // a gap closes that may never close.
        ++m_outOfWindow;
        SFREE(record.m_payload);
        return 0;
    }
    else
    {
        bool inserted = false;
        tQueuePos at = InsertBefore(record, &inserted);
        if (!inserted)
        {
            ++m_duplicates;
            SFREE(record.m_payload);
        }
        // Only the number right after the mark can close a gap. With the mark at 5 and 7, 8
        // queued, the arrival of 6 moves it to 8 and makes all three readable.
        if (c == m_inOrder + 1)
        {
            // The mark moves over every number now contiguous.
            m_inOrder = c;
            for (++at; at != m_receiveQueue.end() && at->m_sequence == m_inOrder + 1; ++at)
                m_inOrder = at->m_sequence;
            m_dataReady.Set();
        }
    }
    if (SerialLess(m_highest, c))
        m_highest = c;
    m_lastReceiveTime = now;
    // Acknowledges this very segment, not the mark, and does so for duplicates as well, because
    // the earlier acknowledgement may have been lost and the sender would repeat forever. Only the
    // low byte travels; OnAck at the other end finds the full number.
    if (m_driver && m_driver->SendAck(m_peer, uint8_t(c)))
        m_lastSendTime = now;
    return 1;
    UNGUARD;
}

cRdpDataChannel::tQueuePos cRdpDataChannel::InsertBefore(const tRecord& record, bool* inserted)
{
    // Keeps the queue ascending and free of duplicates. For a number already there it returns that
    // element and stores nothing, so the payload stays with the caller.
    GUARD("cRdpDataChannel::InsertBefore");
    // New records almost always belong at the end: search from there.
    tQueuePos at = m_receiveQueue.end();
    while (at != m_receiveQueue.begin())
    {
        tQueuePos before = std::prev(at);
        if (before->m_sequence == record.m_sequence)
        {
            *inserted = false;
            return before;
        }
        // Stops behind the first smaller number: putting 8 into 7, 9 passes 9, stops at 7 and
        // inserts between them.
        if (SerialLess(before->m_sequence, record.m_sequence))
            break;
        at = before;
    }
    *inserted = true;
    return m_receiveQueue.insert(at, record);
    UNGUARD;
}

// Tells whether the numbers from the position to the end follow each other without a gap: 4, 5, 6
// gives 1 and 4, 5, 7 gives 0. The end position and a queue of at most one record count as in
// sequence.
int cRdpDataChannel::CheckInSequence(tQueuePos position)
{
    if (m_receiveQueue.size() <= 1 || position == m_receiveQueue.end())
        return 1;
    for (tQueuePos next = std::next(position); next != m_receiveQueue.end(); position = next++)
        if (next->m_sequence != position->m_sequence + 1)
            return 0;
    return 1;
}

int cRdpDataChannel::FindSegment(uint32_t sequence, tQueuePos position)
{
    for (; position != m_receiveQueue.end(); ++position)
        if (position->m_sequence == sequence)
            return 1;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Sending reliable data.

bool cRdpDataChannel::Transmit(cDataSegment* segment, uint32_t windowBase)
{
    // The result steers the caller's walk over the list: false means stop, true means go on with
    // the next segment. It does not tell whether anything was sent.
    GUARD("cRdpDataChannel::Transmit");
    if (!m_driver)
        return false;
    const uint32_t now = GetTickCount();
    const uint8_t* bytes = segment->GetData();
    const int size = segment->GetSize();
    if (segment->m_sendCount <= 0)
    {
        // Segments are sent first in ascending order, so once one is held back every later one
        // is as well: the caller stops walking this list.
        if (!CanSendData())
            return false;
        // Unsigned distance from the window base, right across the wrap of the numbers too.
        // Sending further ahead would let two segments in flight share a low byte, and OnAck could
        // not tell them apart.
        if (uint32_t(uint32_t(segment->m_sequence) - windowBase) >= kAckWindow)
            return false;
        // When the driver does not take it, the send count stays 0 and the segment is tried as a
        // first send again later.
        if (m_driver->SendBandwidthAware(m_peer, bytes, size) != 1)
            return false;
        IncrementUnacked();
        segment->m_sendCount = 1;
        segment->m_firstSendTime = segment->m_lastSendTime = now;
        ++m_driver->m_sentPackets;
        m_reliableBytesSent += size;
        m_lastSendTime = now;
        return true;
    }
    // A repeat is due once the last send is older than the mean acknowledgement time. It skips the
    // window checks, since the segment is already counted as unacknowledged.
    if (uint32_t(now - segment->m_lastSendTime) > uint32_t(m_ackMean))
    {
        ++m_resends;
        if (m_driver->SendBandwidthAware(m_peer, bytes, size) == 1)
        {
            // Set only after a successful send, so a refused repeat is due again at the next pass.
            segment->m_lastSendTime = now;
            ++segment->m_sendCount;
            m_lastSendTime = now;
            ++m_driver->m_resends;
            ++m_driver->m_sentPackets;
            m_reliableBytesSent += size;
        }
    }
    return true;
    UNGUARD;
}

void cRdpDataChannel::OnAck(uint8_t low)
{
    GUARD("cRdpDataChannel::OnAck");
    if (m_segList)
    {
        // Every segment that can be pending and sent lies within kAckWindow of the first of the
        // list, where each low byte names one segment; one match at most.
        cSegmentList* list = m_segList;
        cSegmentList::tPosition at = list->Begin();
        if (at != list->End())
        {
            const uint32_t base = uint32_t(list->Get()->m_sequence);
            while (at != list->End())
            {
                cDataSegment* segment = list->Get();
                if (uint32_t(uint32_t(segment->m_sequence) - base) >= kAckWindow)
                    break;
                // A segment not yet sent cannot be acknowledged; without this test an old
                // acknowledgement with the same low byte could remove it unsent. If the list
                // starts at 250 and 260 lies in the window, a low byte of 4 picks 260.
                if (uint8_t(segment->m_sequence) == low && segment->m_sendCount > 0)
                {
                    // Reads the segment's send time, so it comes before the segment is
                    // acknowledged and leaves the list.
                    UpdateAckAverageTime(segment);
                    list->Acknowleadge();
                    DecrementUnacked();
                    break;
                }
                at = list->Next();
            }
        }
    }
    m_lastReceiveTime = GetTickCount();
    UNGUARD;
}

void cRdpDataChannel::UpdateAckAverageTime(cDataSegment* segment)
{
    if (segment->m_sendCount <= 0)
        return;
    const uint32_t now = GetTickCount();
    // Measured from the last send, not the first, so waiting before a repeat does not count.
    const uint64_t sample = uint32_t(now - segment->m_lastSendTime);
    if (m_ackSamples == 0)
    {
        m_ackMean = int(sample > 0x7FFFFFFF ? 0x7FFFFFFF : sample);
        m_ackSamples = 1;
        return;
    }
    const uint64_t n = uint64_t(m_ackSamples);
    // Running mean in whole milliseconds: three samples averaging 40 and a new one of 80 give (80
    // + 3 * 40) / 4 = 50. The product needs 64 bits, as both factors can come close to 2^31.
    const uint64_t mean = (sample + n * uint64_t(uint32_t(m_ackMean))) / (n + 1);
    m_ackMean = int(mean > 0x7FFFFFFF ? 0x7FFFFFFF : mean);
    if (m_ackSamples < 0x7FFFFFFF)
        ++m_ackSamples;
    // Transmit repeats whatever is older than this mean; near zero it would repeat segments on
    // almost every pass.
    if (m_ackMean < 10)
        m_ackMean = 10;
}

// Lowers the m_canSend flag as soon as the count reaches kCanSendMark and never counts beyond it.
// Returns 1 while there is still room after this segment.
int cRdpDataChannel::IncrementUnacked()
{
    if (m_unacked >= kCanSendMark)
    {
        m_canSend.Reset();
        return 0;
    }
    ++m_unacked;
    if (m_unacked == kCanSendMark)
    {
        m_canSend.Reset();
        return 0;
    }
    return 1;
}

int cRdpDataChannel::DecrementUnacked()
{
    // Keeps the count from going below zero, which would let more than kCanSendMark segments out
    // later.
    if (m_unacked <= 0)
        return 0;
    --m_unacked;
    // One acknowledgement below the mark is enough to raise the flag again.
    if (m_unacked < kCanSendMark)
        m_canSend.Set();
    return 1;
}

int cRdpDataChannel::Resend(uint32_t)
{
    // Replaying queued payloads as bare datagrams would hand message bytes to the peer's
    // segment parser, and let one small datagram trigger the whole queue: nothing is sent.
    if (m_driver)
        m_driver->CountDrop(cRdpDriver::DROP_RESEND, &m_peer);
    return 0;
}

int cRdpDataChannel::UpdateRoundTripTime()
{
    GUARD("cRdpDataChannel::UpdateRoundTripTime");
    const uint8_t request = SEG_ROUNDTRIPREQ;
    if (!SendToPeer(&request, 1))
        return 0;
    // Set only when the request went out; OnRoundTrip ignores answers while it is 0.
    m_rttPending = 1;
    m_rttRequestTime = GetTickCount();
    return 1;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Keep-alive, unreliable data, time.

int cRdpDataChannel::SendNul()
{
    uint8_t nul[5];
    tSegment segment;
    segment.m_type = SEG_NUL;
    segment.m_sequence = uint32_t(m_keepAliveCounter);
    WriteSegment(segment, nul, sizeof nul);
    // Counts on even if the send fails, so no two NUL segments of the channel share a number until
    // the counter wraps.
    ++m_keepAliveCounter;
    return SendToPeer(nul, sizeof nul);
}

// Returns 0 when the connection should be taken as lost and 1 otherwise. It sends at most one NUL
// per call.
int cRdpDataChannel::PingClient()
{
    GUARD("cRdpDataChannel::PingClient");
    // A closing channel is governed by its close wait alone: it keeps nothing alive.
    if (m_state == STATE_CLOSING)
        return 1;
    const uint32_t now = GetTickCount();
    // Whatever the gate word and the queue: a peer silent past the dead-peer time-out is gone.
    const uint32_t deadAfter = m_driver ? m_driver->GetDeadPeerTimeout() : 0;
    // A time-out of 0 turns this check off.
    if (deadAfter > 0 && (m_state == STATE_ESTABLISHED || m_state == STATE_SYN_RECEIVED) &&
        uint32_t(now - m_lastHeardTime) > deadAfter)
        return 0;
    const bool idle = uint32_t(now - m_lastSendTime) > kKeepAliveIdle;
    if (m_keepAlive == 0 || !m_segList || m_segList->Size() != 0)
    {
        // An idle connection still says NUL, which every peer answers, so a live peer is never
        // taken for dead by the time-out above.
        if (idle && SendNul())
            m_lastSendTime = now;
        return 1;
    }
    if (idle)
    {
        // In this branch a NUL that cannot be sent counts as a lost connection, whereas above the
        // failure is passed over and tried again.
        if (!SendNul())
            return 0;
        m_lastSendTime = now;
        return 1;
    }
    // Not idle and nothing pending: the peer is judged by how far our last send lies after the
    // last receipt noted by CheckAOS or OnAck.
    return SerialDiff(m_lastSendTime, m_lastReceiveTime) <= kKeepAliveDeath ? 1 : 0;
    UNGUARD;
}

void cRdpDataChannel::OnUnreliable(uint32_t sequence, const uint8_t* payload, int length)
{
    GUARD("cRdpDataChannel::OnUnreliable");
    // Numbers older than the last one accepted are dropped, so the reader never sees data go
    // backwards. A jump ahead is accepted and the skipped numbers are lost.
    if (SerialLess(sequence, m_lastUnreliable))
    {
        ++m_staleDropped;
        return;
    }
    // Bounds the memory held when nobody reads. The newcomer is dropped, and m_lastUnreliable
    // stays as it was.
    if (int(m_unreliableQueue.size()) >= kMaxUnreliableQueued)
    {
        ++m_unreliableOverflow;
        return;
    }
    // A copy, because the queue outlives this call and the bytes belong to the caller. The extra
    // byte gives an empty payload a block of its own, as null from ReadUnreliable means that
    // nothing is there.
    uint8_t* copy = static_cast<uint8_t*>(SMALLOC(size_t(length) + 1));
    if (length > 0)
        memcpy(copy, payload, size_t(length));
    m_unreliableQueue.push_back({sequence, length, copy});
    // Counts the 7 header bytes too, matching the sender, which adds the whole segment length.
    m_unreliableBytesReceived += 7 + length;
    m_lastUnreliable = sequence;
    if (m_driver)
        ++m_driver->m_receivedPackets;
    UNGUARD;
}

void cRdpDataChannel::OnTime(uint32_t peerTick)
{
    m_remoteTimeValid = 1;
    m_peerTick = peerTick;
    m_timeArrival = GetTickCount();
    // Ties the answer to the latest request, so GetRemoteTime can halve the time between the two.
    m_timeReqAnswered = m_timeReqSent;
}

void cRdpDataChannel::OnRoundTrip()
{
    // An answer nobody asked for, or a second one to the same request, would distort the mean.
    if (!m_rttPending)
        return;
    const uint32_t now = GetTickCount();
    const double rtt = double(uint32_t(now - m_rttRequestTime));
    const double n = double(m_rttSamples);
    m_rttMean = (n * m_rttMean + rtt) / (n + 1.0);
    ++m_rttSamples;
    // Closes the measurement; the next sample needs a new UpdateRoundTripTime.
    m_rttPending = 0;
    m_rttRequestTime = 0;
}
