/*
 * Joins a client and a server in one process by passing wire-format segments through memory
 * buffers. The two drivers meet in process-wide state: StartConnect raises a request, Listen
 * answers it with the server channel, and UpdateConnectStatus then makes the client channel. RxTx
 * writes its own channel's pending reliable segments to an out buffer, moves the out buffers of
 * both sides to the opposite in buffers, and parses its own input into the queues that Read and
 * ReadUnreliable empty. A side therefore sees its peer's data once it runs its own RxTx. Channel
 * state 5 means connected, 1 closed.
 */
#include "net/LocalDriver.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "net/Segment.h"
#include "platform/Time.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <utility>

namespace
{
cLocalDataChannel* g_clientChannel = nullptr;
cLocalDataChannel* g_serverChannel = nullptr;
// The handshake as request and answer: StartConnect sets 1 and 0, Listen makes it 1 and 1, and a
// successful UpdateConnectStatus leaves 0 and 1.
int g_connectRequested = 0;
int g_serverAccepted = 0;
uint32_t g_clockEpoch = 0;

constexpr int kBufferGrowStep = 32000;
}

cLocalDataChannel* GetLocalClientChannel()
{
    return g_clientChannel;
}

cLocalDataChannel* GetLocalServerChannel()
{
    return g_serverChannel;
}

// Forgets the channels without deleting them; OwnChannel no longer finds one that is still alive.
void ResetLocalDriverState()
{
    g_clientChannel = nullptr;
    g_serverChannel = nullptr;
    g_connectRequested = 0;
    g_serverAccepted = 0;
    g_clockEpoch = 0;
}

// ---------------------------------------------------------------------------------------------
// cDataBuffer

cDataBuffer::cDataBuffer(int growStep, int length)
    : m_growStep(growStep > 0 ? growStep : 1024), m_length(length)
{
}

cDataBuffer::~cDataBuffer()
{
    GUARD("cDataBuffer::~cDataBuffer");
    Close();
    UNGUARD;
}

// Makes room for size bytes in all, in whole grow steps: 32001 with a step of 32000 gives 64000.
// Memory lent through SetBuf is not reallocated. Close sets the step to 0, so a closed buffer
// cannot grow again.
int cDataBuffer::GrowStream(int size)
{
    GUARD("cDataBuffer::GrowStream");
    if (size <= m_capacity)
        return 1;
    if (size < 0 || m_growStep <= 0)
        return 0;
    // Rounded up to whole grow steps, in 64 bits so a size near the int limit cannot wrap.
    const int64_t rounded = (int64_t(size) + m_growStep - 1) / m_growStep * m_growStep;
    if (rounded > INT_MAX)
        return 0;
    if (!m_ownsMemory && m_memory)
        return 0;
    m_memory = static_cast<uint8_t*>(m_memory ? SREALLOC(size_t(rounded), m_memory) : SMALLOC(size_t(rounded)));
    m_capacity = int(rounded);
    m_ownsMemory = 1;
    return 1;
    UNGUARD;
}

// Writes over what is at the current position and extends the length only when it ends beyond it:
// 20 bytes at position 90 of 100 give length 110. A failed write moves neither position nor
// length.
int cDataBuffer::Write(const void* source, int n)
{
    GUARD("cDataBuffer::Write");
    if (n < 0 || int64_t(m_position) + n > INT_MAX)
    {
        LogPrintf(LOG_NET, "cDataBuffer::Write: %d bytes at %d lost\n", n, m_position);
        return 0;
    }
    if (m_position + n > m_capacity && !GrowStream(m_position + n))
    {
        LogPrintf(LOG_NET, "cDataBuffer::Write: %d bytes at %d lost\n", n, m_position);
        return 0;
    }
    if (n > 0)
        memcpy(m_memory + m_position, source, size_t(n));
    m_position += n;
    if (m_position > m_length)
        m_length = m_position;
    return 1;
    UNGUARD;
}

// Returns a pointer into the buffer, good only until the memory is reallocated, freed or swapped
// away. With 4 bytes left, a request for 10 gets 4. Exactly at the end the pointer can be non-null
// with a count of 0, so go by the count.
const uint8_t* cDataBuffer::Read(int n, int* got)
{
    *got = 0;
    if (n <= 0 || m_position > m_length || !m_memory)
        return nullptr;
    const int left = m_length - m_position;
    *got = n < left ? n : left;
    const uint8_t* where = m_memory + m_position;
    m_position += *got;
    return where;
}

void cDataBuffer::Swap(cDataBuffer& other)
{
    std::swap(m_growStep, other.m_growStep);
    std::swap(m_position, other.m_position);
    std::swap(m_capacity, other.m_capacity);
    std::swap(m_length, other.m_length);
    // The ownership flag must travel with the memory, or lent memory would be freed and owned
    // memory leaked.
    std::swap(m_ownsMemory, other.m_ownsMemory);
    std::swap(m_memory, other.m_memory);
    std::swap(m_maxSize, other.m_maxSize);
}

// Origin 0 is the start, 1 the current position, 2 the end. Returns the new position, so 0 is a
// success, or -1 with the position unchanged when the target lies outside 0 to the length.
int cDataBuffer::Seek(int offset, int origin)
{
    int64_t target;
    switch (origin)
    {
    case 0:
        target = offset;
        break;
    case 1:
        target = int64_t(m_position) + offset;
        break;
    case 2:
        target = int64_t(m_length) + offset;
        break;
    default:
        return -1;
    }
    if (target < 0 || target > m_length)
        return -1;
    m_position = int(target);
    return m_position;
}

void cDataBuffer::Close()
{
    GUARD("cDataBuffer::Close");
    if (m_ownsMemory && m_memory)
        SFREE(m_memory);
    m_memory = nullptr;
    m_position = m_capacity = m_length = m_growStep = 0;
    UNGUARD;
}

// Wraps a block that stays the caller's and must outlive its use here. The length becomes the full
// size, so the bytes can be read at once.
void cDataBuffer::SetBuf(uint8_t* memory, int size)
{
    GUARD("cDataBuffer::SetBuf");
    if (m_ownsMemory && m_memory)
        SFREE(m_memory);
    m_memory = memory;
    m_ownsMemory = 0;
    m_position = 0;
    m_length = m_capacity = size > 0 ? size : 0;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// cLocalDataChannel

cLocalDataChannel::cLocalDataChannel(cSegmentList* ignored, cLocalDriver* driver)
    : cLanDataChannel(ignored), m_reliableIn(kBufferGrowStep, 0), m_unreliableIn(kBufferGrowStep, 0),
      m_reliableOut(kBufferGrowStep, 0), m_unreliableOut(kBufferGrowStep, 0), m_driver(driver),
      m_dispatchTick(GetTickCount())
{
    DebugTrace(LOG_NET, "create local channel", 0);
}

cLocalDataChannel::~cLocalDataChannel()
{
    GUARD("cLocalDataChannel::~cLocalDataChannel");
    DebugTrace(LOG_NET, "destroy local channel", 0);
    // Whichever side this is, the process-wide pointer must not outlive it.
    if (g_clientChannel == this)
        g_clientChannel = nullptr;
    if (g_serverChannel == this)
        g_serverChannel = nullptr;
    for (tRecord& record : m_receiveQueue)
        SFREE(record.m_payload);
    for (tRecord& record : m_unreliableQueue)
        SFREE(record.m_payload);
    if (m_segList && m_segList->GetChannel() == this)
        m_segList->SetChannel(nullptr);
    UNGUARD;
}

// The send count of 0 marks the segment as unwritten for PacketDispatcher. When not connected, no
// number is used up and the output is left alone.
int cLocalDataChannel::InitDataSeg(cDataSegment* segment, int* sequence)
{
    GUARD("cLocalDataChannel::InitDataSeg");
    if (m_state != 5)
        return 0;
    // Stamped with the last dispatch's tick: the dispatch that writes the segment stamps it
    // again, and a clock read for every message is a good part of a message's cost here.
    segment->m_sendCount = 0;
    segment->m_sequence = m_nextSequence;
    segment->m_lastSendTime = m_dispatchTick;
    segment->m_firstSendTime = m_dispatchTick;
    *sequence = m_nextSequence;
    ++m_nextSequence;
    return 1;
    UNGUARD;
}

// Hands the oldest payload to the caller. On null the length is not written. Payloads still queued
// at Close can no longer be read and wait for the destructor to free them.
uint8_t* cLocalDataChannel::Read(int* length)
{
    GUARD("cLocalDataChannel::Read");
    if (m_state != 5 || m_receiveQueue.empty())
        return nullptr;
    tRecord record = m_receiveQueue.front();
    m_receiveQueue.pop_front();
    *length = record.m_length;
    return record.m_payload;
    UNGUARD;
}

uint8_t* cLocalDataChannel::ReadUnreliable(int* length)
{
    GUARD("cLocalDataChannel::ReadUnreliable");
    if (m_state != 5 || m_unreliableQueue.empty())
        return nullptr;
    tRecord record = m_unreliableQueue.front();
    m_unreliableQueue.pop_front();
    *length = record.m_length;
    return record.m_payload;
    UNGUARD;
}

int cLocalDataChannel::SendUnreliable(uint8_t* segment, int length)
{
    GUARD("cLocalDataChannel::SendUnreliable");
    if (length <= 7)
        return 0;
    // The head is 7 bytes, with the payload length in bytes 5 and 6, low byte first: 0x2C and 0x01
    // mean 300, so the whole segment must be 307 bytes.
    const int expected = (segment[5] | (segment[6] << 8)) + 7;
    if (length != expected)
    {
        LogPrintf(LOG_NET, "SendUnreliable: Invalid segment size %d (should be %d)\n", length, expected);
        return 0;
    }
    memset(segment + 1, 0, 4);
    if (m_state != 5)
        return 0;
    m_unreliableOut.Write(segment, length);
    return 1;
    UNGUARD;
}

// State 1 stops PacketDispatcher and PacketReceiver for this side. Bytes already in its out
// buffers are still moved to the peer, since RxTx does not look at the state when moving.
int cLocalDataChannel::Close()
{
    GUARD("cLocalDataChannel::Close");
    m_state = 1;
    if (m_segList)
        m_segList->Clear();
    return 1;
    UNGUARD;
}

int cLocalDataChannel::QueryInfo(int, void*, int)
{
    return 0;
}

int cLocalDataChannel::IsClosed()
{
    return m_state != 5;
}

int cLocalDataChannel::ScheduleTimeSync()
{
    return m_state == 5 ? 1 : 0;
}

// The unsigned difference stays right when the tick counter wraps: epoch 0xFFFFFF00 and tick 0x100
// give 512.
int cLocalDataChannel::GetRemoteTime(float* milliseconds)
{
    // Both ends share the clock; the server counts it from its own start.
    *milliseconds = float(double(uint32_t(GetTickCount() - g_clockEpoch)));
    return 1;
}

int cLocalDataChannel::GetRemoteInfo(tRemoteInfo* out)
{
    snprintf(out->m_hostName, sizeof out->m_hostName, "%s", "127.0.0.1");
    out->m_address = 0xFFFF;
    out->m_port = 0xFFFF;
    return 0;
}

int cLocalDataChannel::IsLocalConnection()
{
    return 1;
}

// Takes over the payload and queues it without checking the sequence: segments are written in list
// order into one buffer, so they arrive in that order.
void cLocalDataChannel::CheckAOS(uint32_t sequence, int length, uint8_t* payload)
{
    GUARD("cLocalDataChannel::CheckAOS");
    m_receiveQueue.push_back({sequence, length, payload});
    UNGUARD;
}

void cLocalDataChannel::AppendUnreliable(int length, uint8_t* payload)
{
    GUARD("cLocalDataChannel::AppendUnreliable");
    m_unreliableQueue.push_back({0, length, payload});
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// cLocalDriver

cLocalDriver::cLocalDriver(uint32_t)
{
    // Creating either driver resets the handshake for both, so both must exist before StartConnect
    // is called.
    g_connectRequested = 0;
    g_serverAccepted = 0;
}

cLocalDriver::~cLocalDriver()
{
    GUARD("cLocalDriver::~cLocalDriver");
    // The channel belongs to whoever it was handed to; it only forgets this driver.
    if (cLocalDataChannel* channel = OwnChannel())
        channel->m_driver = nullptr;
    UNGUARD;
}

// The driver check is needed because the global may name a channel that another driver made on the
// same side.
cLocalDataChannel* cLocalDriver::OwnChannel() const
{
    cLocalDataChannel* channel = m_serverSide ? g_serverChannel : g_clientChannel;
    return channel && channel->m_driver == this ? channel : nullptr;
}

void cLocalDriver::SetClockEpoch(uint32_t epoch)
{
    g_clockEpoch = epoch;
}

int cLocalDriver::SetBlocking(int)
{
    return 0;
}

// Meant to be polled. After it has answered a request it returns null until the next StartConnect
// clears g_serverAccepted.
cLanDataChannel* cLocalDriver::Listen(int port, int)
{
    GUARD("cLocalDriver::Listen");
    m_serverSide = 1;
    m_port = port;
    // One channel per connect request: a request already answered waits for the client.
    if (!g_connectRequested || g_serverAccepted)
        return nullptr;
    cLocalDataChannel* channel = SNEW cLocalDataChannel(m_defaultSegList, this);
    g_serverChannel = channel;
    channel->m_state = 5;
    g_serverAccepted = 1;
    return channel;
    UNGUARD;
}

void cLocalDriver::StopListening()
{
}

cLanDataChannel* cLocalDriver::Connect(const char*, int)
{
    return nullptr;
}

// The comparison is textual, so "localhost" is refused. Starting again drops an earlier answer and
// restarts the attempt count.
int cLocalDriver::StartConnect(const char* host, int port)
{
    GUARD("cLocalDriver::StartConnect");
    if (!host || strcmp(host, "127.0.0.1") != 0)
        return 0;
    m_serverSide = 0;
    g_connectRequested = 1;
    g_serverAccepted = 0;
    m_connectAttempts = 0;
    m_port = port;
    return 1;
    UNGUARD;
}

// Polled after StartConnect: ten calls may look for the server's answer, and from the eleventh the
// attempt has failed. While waiting it returns 1 without writing the output, so the caller must
// set that to null beforehand to tell waiting from success.
int cLocalDriver::UpdateConnectStatus(cLanDataChannel** out)
{
    GUARD("cLocalDriver::UpdateConnectStatus");
    if (m_connectAttempts >= 10)
    {
        *out = nullptr;
        return 0;
    }
    ++m_connectAttempts;
    if (g_connectRequested && g_serverAccepted)
    {
        cLocalDataChannel* channel = SNEW cLocalDataChannel(m_defaultSegList, this);
        g_clientChannel = channel;
        channel->m_state = 5;
        *out = channel;
        // Withdrawn so that a further call does not make a second client channel.
        g_connectRequested = 0;
        return 1;
    }
    if (g_connectRequested)
        return 1;
    if (!g_serverAccepted)
    {
        g_connectRequested = 1;
        return 0;
    }
    return 1;
    UNGUARD;
}

int cLocalDriver::RequestServerList(int)
{
    LogPrintf(LOG_NET, "LocalDriver: requested server list\n");
    LogPrintf(LOG_NET, "LocalDriver: NOT IMPLEMENTED YET !!!\n");
    return 1;
}

int cLocalDriver::RxTx()
{
    GUARD("cLocalDriver::RxTx");
    PacketDispatcher();
    // Until both ends exist, written bytes wait in the out buffers.
    if (g_serverChannel && g_clientChannel)
    {
        auto move = [](cDataBuffer& from, cDataBuffer& to)
        {
            if (from.GetMemory() && from.GetLength() > 0)
            {
                // Into an empty end the bytes move by exchanging the buffers, not by copying.
                if (to.GetLength() == 0)
                    to.Swap(from);
                else
                {
                    // Write works at the current position, so without this seek it would overwrite
                    // bytes the peer has not parsed yet. With 50 waiting, 30 more give 80.
                    to.Seek(0, 2);
                    to.Write(from.GetMemory(), from.GetLength());
                }
                from.Empty();
            }
        };
        move(g_serverChannel->m_reliableOut, g_clientChannel->m_reliableIn);
        move(g_serverChannel->m_unreliableOut, g_clientChannel->m_unreliableIn);
        move(g_clientChannel->m_reliableOut, g_serverChannel->m_reliableIn);
        move(g_clientChannel->m_unreliableOut, g_serverChannel->m_unreliableIn);
        g_serverChannel->m_reliableIn.Rewind();
        g_serverChannel->m_unreliableIn.Rewind();
        g_clientChannel->m_reliableIn.Rewind();
        g_clientChannel->m_unreliableIn.Rewind();
    }
    PacketReceiver();
    return 0;
    UNGUARD;
}

void cLocalDriver::PacketDispatcher()
{
    GUARD("cLocalDriver::PacketDispatcher");
    cLocalDataChannel* channel = OwnChannel();
    if (!channel || channel->m_state == 1 || !channel->m_segList)
        return;
    cSegmentList* list = channel->m_segList;
    const uint32_t now = GetTickCount();
    channel->m_dispatchTick = now;
    for (cSegmentList::tPosition at = list->Begin(); at != list->End();)
    {
        cDataSegment* segment = list->Get();
        if (segment->m_sendCount != 0)
        {
            at = list->Next();
            continue;
        }
        // Stopping here instead of trying the next segment keeps the order, and since Write is all
        // or nothing, no partial segment is left behind.
        if (!channel->m_reliableOut.Write(segment->GetData(), segment->GetSize()))
            break; // kept for the next step
        // Stamped before Acknowleadge, which frees the segment.
        segment->m_sendCount = 1;
        segment->m_firstSendTime = segment->m_lastSendTime = now;
        // Written into this process's other end: delivered, so the list may let it go.
        at = list->Acknowleadge();
    }
    UNGUARD;
}

// Parses this side's input, reliable first. Each buffer is emptied even if the parser stopped
// early, so a broken tail is not parsed again.
void cLocalDriver::PacketReceiver()
{
    GUARD("cLocalDriver::PacketReceiver");
    cLocalDataChannel* channel = OwnChannel();
    if (!channel || channel->m_state == 1)
        return;
    if (channel->m_reliableIn.GetLength() > 0)
    {
        channel->m_reliableIn.Rewind();
        ParseSegment(&channel->m_reliableIn, 1);
        channel->m_reliableIn.Empty();
    }
    if (channel->m_unreliableIn.GetLength() > 0)
    {
        channel->m_unreliableIn.Rewind();
        ParseSegment(&channel->m_unreliableIn, 0);
        channel->m_unreliableIn.Empty();
    }
    UNGUARD;
}

// Splits a run of segments laid end to end. The type byte, not the second argument, decides which
// queue a payload joins.
void cLocalDriver::ParseSegment(cDataBuffer* buffer, int)
{
    GUARD("cLocalDriver::ParseSegment");
    cLocalDataChannel* channel = OwnChannel();
    // Indexed by the type byte; entry 0 is a filler, since the range check below starts at 1.
    static const int kLogChannels[kSegmentTypeCount + 1] = {0, 5, 5, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0};
    const char* side = m_serverSide ? "SERVER" : "CLIENT";
    while (buffer->GetPosition() < buffer->GetLength())
    {
        const int at = buffer->GetPosition();
        const int left = buffer->GetLength() - at;
        const uint8_t* bytes = buffer->GetMemory() + at;
        const int type = bytes[0];
        if (type == SEG_DATA || type == SEG_UNRELIABLE)
        {
            tSegment segment;
            const int size = ReadSegment(bytes, left, &segment);
            if (size <= 0)
            {
                // A short segment ends the buffer: what follows cannot be found again.
                ++m_drops[LOCAL_DROP_TRUNCATED];
                LogPrintf(LOG_NET, "SegmentParser: short %s of %d bytes dropped (%s)\n", SegmentName(type), left, side);
                break;
            }
            buffer->Seek(size, 1);
            // Copied because the buffer is emptied after parsing while the reader keeps the
            // payload. The extra byte gives even an empty payload a block, so null from Read still
            // means nothing is waiting.
            uint8_t* payload = static_cast<uint8_t*>(SMALLOC(size_t(segment.m_payloadLength) + 1));
            if (segment.m_payloadLength > 0)
                memcpy(payload, segment.m_payload, size_t(segment.m_payloadLength));
            if (!channel)
                SFREE(payload);
            else if (type == SEG_DATA)
                channel->CheckAOS(segment.m_sequence, segment.m_payloadLength, payload);
            else
                channel->AppendUnreliable(segment.m_payloadLength, payload);
            continue;
        }
        // Other types are passed over by the type byte alone. Each pass moves on by at least one
        // byte, so the loop ends.
        buffer->Seek(1, 1);
        if (type >= 1 && type <= kSegmentTypeCount)
            LogPrintf(kLogChannels[type], "SegmentParser: got %s (%s)\n", SegmentName(type), side);
        else
        {
            ++m_drops[LOCAL_DROP_UNKNOWN_TYPE];
            LogPrintf(LOG_SYSTEM, "Receiver: Invalid packet type %d\n", type);
        }
    }
    UNGUARD;
}
