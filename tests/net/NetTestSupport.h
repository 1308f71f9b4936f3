#pragma once
// What the network tests share: a small segment list written against the cSegmentList contract
// (the channels' tests drive every transport through it), a stepped tick clock, a plain UDP
// socket on 127.0.0.1 for speaking raw segments to a driver, and bounded pumping helpers.
// Nothing here ever addresses anything outside 127.0.0.0/8.

#include "net/LanDriver.h"
#include "net/Segment.h"
#include "platform/net/Socket.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace nettest
{
typedef std::vector<uint8_t> tBytes;

// One reliable segment of the test list: a complete DATA segment.
class cTestSegment : public cDataSegment
{
public:
    int GetSize() override { return int(m_bytes.size()); }
    const uint8_t* GetData() override { return m_bytes.data(); }
    tBytes m_bytes;
};

// A segment list over owned records. Begin sorts by sequence number (serial order) so the
// walk is ascending; Acknowleadge removes the record under the cursor.
class cTestSegmentList : public cSegmentList
{
public:
    tPosition Begin() override;
    tPosition End() override { return nullptr; }
    cDataSegment* Get() override;
    tPosition Next() override;
    void Clear() override { ++m_clears; }
    int Size() override { return int(m_segments.size()); }
    tPosition Acknowleadge() override;

    // Numbers a DATA segment holding the payload through the channel and queues it; 0 when the
    // channel refuses (not established) or none is attached.
    int SendReliable(const tBytes& payload);
    // Builds an UNRELIABLE segment and hands it to the channel; the channel's result.
    int SendUnreliable(const tBytes& payload);
    cTestSegment* At(int index) { return m_segments[size_t(index)].get(); }
    // A segment placed as it is, for the edge cases (sequence, send count as given).
    cTestSegment* Push(int sequence, const tBytes& payload);

    int m_clears = 0;
    int m_acknowledged = 0;

private:
    tPosition Token() const { return m_cursor < m_segments.size() ? reinterpret_cast<tPosition>(m_cursor + 1) : nullptr; }
    std::vector<std::unique_ptr<cTestSegment>> m_segments;
    size_t m_cursor = 0;
};

// Builds a DATA or UNRELIABLE segment.
tBytes MakeSegment(int type, uint32_t sequence, const tBytes& payload);
tBytes Fixed(const tSegment& segment);

// The tick clock under the test's hand for its lifetime.
class cTickStepper
{
public:
    explicit cTickStepper(uint32_t start = 1000);
    ~cTickStepper();
    void Set(uint32_t now);
    void Advance(uint32_t milliseconds);
    uint32_t Now() const;
};

// A plain UDP socket bound to 127.0.0.1 on a free port.
class cUdpPeer
{
public:
    cUdpPeer();
    ~cUdpPeer();
    int Port() const { return m_port; }
    sockaddr_in Address() const;
    void SendTo(int port, const tBytes& bytes);
    void SendTo(int port, const tSegment& segment) { SendTo(port, Fixed(segment)); }
    // The next datagram within the wait (milliseconds), or false.
    bool Receive(tBytes* bytes, int waitMs = 200, sockaddr_in* from = nullptr);
    // Every datagram waiting now.
    std::vector<tBytes> Drain();
    SOCKET Socket() const { return m_socket; }

private:
    SOCKET m_socket;
    int m_port;
};

// Pumps until the condition holds or the bound (real milliseconds) passes; whether it held.
bool PumpUntil(const std::function<void()>& step, const std::function<bool()>& done, int boundMs = 3000);

tBytes Bytes(const std::string& text);
std::string Text(const uint8_t* bytes, int length);
// Takes every reliable (or unreliable) payload waiting on the channel, freeing the blocks.
std::vector<std::string> ReadAll(cLanDataChannel* channel, bool reliable = true);
}

#include "net/RdpDriver.h"

// The tests' hand on the reliable channel's and the UDP driver's inner numbers.
struct tRdpTestAccess
{
    static void SetState(cRdpDataChannel* c, int state) { c->m_state = state; }
    static void SetPeer(cRdpDataChannel* c, const sockaddr_in& peer) { c->m_peer = peer; }
    static void SetSequences(cRdpDataChannel* c, int next, uint32_t inOrder, uint32_t highest)
    {
        c->m_nextSequence = next;
        c->m_inOrder = inOrder;
        c->m_highest = highest;
    }
    static void SetAckMean(cRdpDataChannel* c, int mean, int samples)
    {
        c->m_ackMean = mean;
        c->m_ackSamples = samples;
    }
    static void SetUnacked(cRdpDataChannel* c, int unacked) { c->m_unacked = unacked; }
    static uint32_t LastSend(cRdpDataChannel* c) { return c->m_lastSendTime; }
    static uint32_t LastReceive(cRdpDataChannel* c) { return c->m_lastReceiveTime; }
    static int KeepAliveCounter(cRdpDataChannel* c) { return c->m_keepAliveCounter; }
    static double RoundTripMean(cRdpDataChannel* c) { return c->m_rttMean; }
    static int RoundTripSamples(cRdpDataChannel* c) { return c->m_rttSamples; }
    static void SetTimeSync(cRdpDataChannel* c, uint32_t reqSent) { c->m_timeReqSent = reqSent; }
    static int PendingOf(cRdpDriver* d) { return int(d->m_pending.size()); }
    static int64_t BandwidthBytes(cRdpDriver* d) { return d->m_bandwidthBytes; }
};

namespace nettest
{
// The bytes of message `index` of a numbered stream: 4 to 203 bytes, the index first, the rest
// from a generator seeded by stream and index, so the receiver can check every byte.
tBytes StreamMessage(uint32_t stream, int index);

// One end of a checked two-way stream over a channel: sends `count` numbered reliable
// messages (at most 64 queued at a time) and an unreliable counter each step, and checks that
// the other end's reliable messages arrive whole, in order and once, and its unreliable
// counters never go back.
class cStreamEnd
{
public:
    cStreamEnd(uint32_t sendStream, uint32_t receiveStream, int count);
    void Attach(cLanDataChannel* channel);
    // Queues, sends the unreliable counter, reads and checks; false once an error was found.
    bool Step();
    bool Done() { return m_sent == m_count && m_list.Size() == 0 && m_received == m_count; }

    std::string m_error;
    int m_received = 0;
    int m_unreliableReceived = 0;
    cTestSegmentList m_list;

private:
    uint32_t m_sendStream, m_receiveStream;
    int m_count;
    int m_sent = 0;
    uint32_t m_unreliableSent = 0;
    int64_t m_lastUnreliable = -1;
    cLanDataChannel* m_channel = nullptr;
};
}

namespace nettest
{
// A child program run beside the test; killed when the object goes.
class cChildProcess
{
public:
    cChildProcess() = default;
    ~cChildProcess();
    bool Start(const std::vector<std::string>& argv);
    // Whether it still runs (reaps it when it ended).
    bool Running();
    // Its exit status once ended (-1 while running, 128 + signal when killed by one).
    int Status() const { return m_status; }
    // Waits until it ends, at most the bound; its status, or -1.
    int Wait(int boundMs);
    void Kill(int signal);
    int Pid() const { return m_pid; }

private:
    int m_pid = -1;
    int m_status = -1;
};
}
