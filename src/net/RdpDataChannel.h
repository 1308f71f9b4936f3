#pragma once
// cRdpDataChannel: one connection of the UDP driver to one peer.
//
// It numbers the reliable segments of its list, decides when each is sent and sent again,
// matches acknowledgements, puts received DATA back in order, keeps the connection alive with
// NULs, notices a dead peer, closes with RST, passes unreliable segments both ways (dropping
// stale ones), estimates the peer's clock and can measure the round trip. The driver owns the
// socket: it parses every datagram and calls into the channel of the sender.
//
// Sequence numbers and tick counts are compared as serial numbers (the difference taken as a
// signed 32-bit value), so a connection survives its counters wrapping through 2^32.
//
// Bounds a peer cannot push past: out-of-order DATA is kept only within 1024 numbers above the
// in-order mark; at most 4096 unreliable payloads wait unread. An acknowledgement byte matches
// only one segment: first transmissions stay within 128 numbers of the oldest segment still
// pending, and the byte is looked up only inside that window.
//
// Owned by whoever the driver handed it to; its destructor takes it out of the driver's lists.
// Main thread only: the locks and events of a threaded driver are plain flags here and nothing
// waits on them.

#include "net/LanDriver.h"
#include "net/Segment.h"

#include <list>
#include <netinet/in.h>

class cRdpDriver;

// A manual-reset event that nothing waits on.
class cRdpEvent
{
public:
    explicit cRdpEvent(bool set = false) : m_set(set) {}
    void Set() { m_set = true; }
    void Reset() { m_set = false; }
    bool IsSet() const { return m_set; }

private:
    bool m_set;
};

class cRdpDataChannel : public cLanDataChannel
{
public:
    enum eState
    {
        STATE_CLOSED = 1,
        STATE_SYN_RECEIVED = 4,
        STATE_ESTABLISHED = 5,
        STATE_RESET = 6,
        STATE_CLOSING = 7,
    };

    // How far above the in-order mark out-of-order DATA is kept.
    static constexpr uint32_t kReceiveWindow = 1024;
    // First transmissions stay this close to the oldest pending segment.
    static constexpr uint32_t kAckWindow = 128;
    static constexpr int kMaxUnreliableQueued = 4096;
    static constexpr int kSendWindow = 12;   // CanSendData
    static constexpr int kCanSendMark = 50;  // the can-send event
    static constexpr uint32_t kKeepAliveIdle = 10000;
    static constexpr int32_t kKeepAliveDeath = 20000;
    static constexpr uint32_t kCloseWait = 15000;

    cRdpDataChannel(cSegmentList* ignored, cRdpDriver* driver);
    ~cRdpDataChannel() override;

    int InitDataSeg(cDataSegment* segment, int* sequence) override;
    uint8_t* Read(int* length) override;
    uint8_t* ReadUnreliable(int* length) override;
    int SendUnreliable(uint8_t* segment, int length) override;
    int Close() override;
    int QueryInfo(int kind, void* out, int outSize) override;
    int IsClosed() override;
    int ScheduleTimeSync() override;
    int GetRemoteTime(float* milliseconds) override;
    int GetRemoteInfo(tRemoteInfo* out) override;
    int IsLocalConnection() override;
    uint32_t GetSilence() override;

    // A received payload: sequence number, length, heap block (owned by the record).
    struct tRecord
    {
        uint32_t m_sequence;
        int m_length;
        uint8_t* m_payload;
    };
    typedef std::list<tRecord>::iterator tQueuePos;

    // Stores a received DATA record (taking its payload); 1 when it is to be acknowledged, 0
    // when it was dropped unacknowledged (beyond the receive window). The driver sends the ACK.
    int CheckAOS(const tRecord& record);
    // Inserts in ascending order; the queued record with the same number when there is one
    // (the new one is not inserted), else the new record's position.
    tQueuePos InsertBefore(const tRecord& record, bool* inserted);
    // 1 when every record from the position on carries its predecessor's number plus 1.
    int CheckInSequence(tQueuePos position);
    int FindSegment(uint32_t sequence, tQueuePos position);
    // The keep-alive test; 0 means the peer is dead.
    int PingClient();
    int IncrementUnacked();
    int DecrementUnacked();
    int CanSendData() const { return m_unacked < kSendWindow; }
    // Returns at once with the can-send state (nothing ever waits here).
    int WaitSendData() { return m_canSend.IsSet() && m_state == STATE_ESTABLISHED ? 1 : 0; }
    void UpdateAckAverageTime(cDataSegment* segment);
    // The answer to a RESEND: counted, nothing sent (see the driver).
    int Resend(uint32_t sequence);
    int UpdateRoundTripTime();

    // The driver's handling of segments for this channel.
    void OnAck(uint8_t low);
    void OnUnreliable(uint32_t sequence, const uint8_t* payload, int length);
    void OnTime(uint32_t peerTick);
    void OnRoundTrip();
    // The transmission rule for one segment of the list; false when no later segment of the list
    // can get its first transmission in this pass either.
    bool Transmit(cDataSegment* segment, uint32_t windowBase);

    int GetState() const { return m_state; }
    void SetState(int state) { m_state = state; }
    const sockaddr_in& GetPeer() const { return m_peer; }
    uint32_t GetInOrderMark() const { return m_inOrder; }
    uint32_t GetHighestReceived() const { return m_highest; }
    int GetAckMeanTime() const { return m_ackMean; }
    int GetUnacked() const { return m_unacked; }
    int GetReceiveCount() const { return int(m_receiveQueue.size()); }
    int GetUnreliableCount() const { return int(m_unreliableQueue.size()); }
    int GetDuplicates() const { return m_duplicates; }
    int GetResends() const { return m_resends; }
    int GetStaleDropped() const { return m_staleDropped; }
    int GetOutOfWindow() const { return m_outOfWindow; }
    bool IsDataReady() const { return m_dataReady.IsSet(); }
    bool CanSendEvent() const { return m_canSend.IsSet(); }
    cRdpDriver* GetDriver() const { return m_driver; }

private:
    friend class cRdpDriver;
    friend struct tRdpTestAccess; // the tests' hand on the counters

    int SendToPeer(const uint8_t* bytes, int length);
    int SendNul();
    void WakeAll()
    {
        m_dataReady.Set();
        m_canSend.Set();
    }

    cRdpDriver* m_driver;
    int m_nextSequence = 0;
    uint32_t m_peerInitialSequence = 0;
    uint32_t m_inOrder = 1; // L: the last sequence number delivered in order
    sockaddr_in m_peer{};
    char m_peerName[128] = {};
    int m_state = STATE_CLOSED;
    int m_ackMean = 200;
    int m_ackSamples = 0;
    uint32_t m_highest = 1; // H: the highest sequence number received
    uint32_t m_lastUnreliable = 0;
    int m_nextUnreliable = 0;
    int m_keepAliveCounter = 0;
    int m_duplicates = 0;
    int m_resends = 0;
    int m_numbered = 0;
    int m_zero1 = 0;
    int m_unreliableSent = 0;
    int m_zero2 = 0;
    int m_staleDropped = 0;
    uint32_t m_lastSendTime;
    uint32_t m_lastReceiveTime;
    uint32_t m_closeTime = 0;
    cRdpEvent m_dataReady{false};
    cRdpEvent m_canSend{true};
    std::list<tRecord> m_receiveQueue;
    int m_unacked = 0;
    uint32_t m_peerMss = 0;
    int64_t m_reliableBytesSent = 0;
    int64_t m_reliableBytesReceived = 0;
    int64_t m_unreliableBytesSent = 0;
    int64_t m_unreliableBytesReceived = 0;
    std::list<tRecord> m_unreliableQueue;
    uint32_t m_timeReqSent = 0;
    uint32_t m_timeReqAnswered = 0;
    uint32_t m_peerTick = 0xFFFFFFFFu;
    int m_remoteTimeValid = 0;
    uint32_t m_timeArrival = 0xFFFFFFFFu;
    int m_rttPending = 0;
    uint32_t m_rttRequestTime = 0;
    double m_rttMean = 0;
    int m_rttSamples = 0;

    // When any valid segment last came from the peer (the dead-peer time-out).
    uint32_t m_lastHeardTime;
    // When the channel was made (a pending channel left in state 4 expires).
    uint32_t m_createdTime;
    int m_outOfWindow = 0;
    int m_unreliableOverflow = 0;
    bool m_handedOut = false;
};
