#pragma once
// cRdpDriver: the datagram driver of multiplayer games. One UDP socket, the channels to the
// peers that use it, and the protocol machinery around them: listening and accepting,
// connecting, the local-network server search, and each frame's RxTx, which gives every
// channel's due reliable segments to the socket and then drains and parses what has arrived.
//
// Everything runs on the calling thread and nothing blocks: there are no driver threads, every
// receive uses MSG_DONTWAIT, and one RxTx reads at most 4096 datagrams, so a flood cannot hold
// the frame.
//
// Every datagram is outside input. Each segment's whole size is checked against the bytes left
// before any field is read; a bad segment ends the walk of its datagram and is counted per
// reason (and logged at most once a minute per peer). What a stranger can make the driver
// keep is bounded: at most maxChannels channels waiting for Listen (SYNs beyond are refused,
// and one left half-open for 5000 ms is deleted), at most 256 search answers, taken only while
// a search is open; answers to search requests are rate-limited, and a SYN_ACK counts only from
// the address the SYN went to.
//
// Channels handed out (Listen, UpdateConnectStatus, Connect) belong to the caller; the driver
// deletes the ones it never handed out and detaches the others when it is destroyed.

#include "net/LanDriver.h"
#include "net/RdpDataChannel.h"
#include "net/Segment.h"
#include "platform/net/Socket.h"

#include <unordered_map>
#include <vector>

// The game port.
inline constexpr int kRdpGamePort = 7778;
// Bytes a second the managers give their drivers.
inline constexpr uint32_t kRdpBandwidth = 0x2000000;

// Process-wide settings of the local-network search and of the own-host rule. Tests point the
// search at 127.0.0.1 (no datagram may leave this machine) and say what "this host" is.
// The target and the own address: 0 restores the default (255.255.255.255; a look-up of this
// host's name). The port the search socket binds (0: any free one): negative restores 7778.
void SetRdpSearchTarget(uint32_t address);
void SetRdpOwnHostAddress(uint32_t address);
void SetRdpSearchBindPort(int port);
// The default dead-peer time-out of new drivers, in milliseconds (0: never; default 60000).
void SetRdpDeadPeerTimeout(uint32_t milliseconds);
uint32_t GetRdpDeadPeerTimeout();

class cRdpDriver : public cLanDriver
{
public:
    // Why a datagram or a segment was dropped (GetDropCount).
    enum eDrop
    {
        DROP_EMPTY_DATAGRAM = 0,
        DROP_TRUNCATED,          // the fixed part of a segment runs past the datagram
        DROP_BAD_LENGTH,         // an announced payload runs past the datagram
        DROP_UNKNOWN_TYPE,       // type byte 0 or 16..255
        DROP_NO_CHANNEL,         // a segment that needs a channel, from a sender without one
        DROP_REMOTE_IGNORED,     // ignore-remotes is set and the sender is not this machine
        DROP_CLOSED_CHANNEL,     // the sender's channel is closed or reset
        DROP_OUT_OF_WINDOW,      // DATA beyond the receive window
        DROP_SYN_REFUSED,        // SYNs answered with accepted 0
        DROP_PENDING_EXPIRED,    // half-open channels deleted after 5000 ms
        DROP_SYN_ACK_STRANGER,   // a connect reply from another address than the server's
        DROP_SERVERINFO_UNSOLICITED, // a SERVERINFO while no search is open
        DROP_SERVERINFO_REQUEST_LIMITED, // search requests over the answer rate
        DROP_RESEND,             // RESENDs (answered with nothing)
        DROP_RECEIVE_ERROR,      // a failed receive
        DROP_DRAIN_LIMIT,        // RxTx stopped reading at its datagram bound
        DROP_COUNT,
    };
    static const char* DropName(eDrop reason);

    static constexpr int kMaxDatagramsPerRxTx = 4096;
    static constexpr uint32_t kPendingTimeout = 5000;
    static constexpr int kAnswersPerSourcePerSecond = 10;
    static constexpr int kAnswersPerSecond = 200;

    explicit cRdpDriver(uint32_t bandwidth = kRdpBandwidth);
    ~cRdpDriver() override;

    int SetBlocking(int blocking) override;
    cLanDataChannel* Listen(int port, int maxChannels) override;
    // Closes the socket; the listening flag and the channels stay.
    void StopListening() override;
    cLanDataChannel* Connect(const char* host, int port) override;
    int RxTx() override;
    int StartConnect(const char* host, int port) override;
    int UpdateConnectStatus(cLanDataChannel** out) override;
    int GetServerInfo(tLanServerInfo* out) override;
    int RequestServerList(int port) override;
    int QueryInfo(int kind, void* out, int outSize) override;

    cRdpDataChannel* LookupChannel(const sockaddr_in& address);
    int IsLocalConnection(const sockaddr_in& address);
    int WaitForPacket(int microseconds);
    // Sends one datagram through the bandwidth budget: 1 sent, 0 failed, -1 refused.
    int SendBandwidthAware(const sockaddr_in& to, const uint8_t* data, int length);
    // Sends one datagram outside the budget: 1 sent, 0 failed.
    int SendDatagramTo(const sockaddr_in& to, const uint8_t* data, int length);
    // An acknowledgement: held for the batched send while the receive step runs, else sent.
    int SendAck(const sockaddr_in& to, uint8_t low);
    // Parses the segment at the front of the bytes from the sender; the bytes it took, 0 or less
    // to end the walk of the datagram.
    int ParseSegment(const sockaddr_in& from, const uint8_t* bytes, int length);
    // Walks one received datagram segment by segment.
    void ParseDatagram(const sockaddr_in& from, const uint8_t* bytes, int length);
    void DumpStatistics();
    void SetSendDelay(int delay) { m_sendDelay = delay; }

    // The tick count a TIME segment carries is GetTickCount() minus this epoch (a server counts
    // from its start).
    void SetClockEpoch(uint32_t epoch) { m_clockEpoch = epoch; }
    uint32_t GetClockEpoch() const { return m_clockEpoch; }
    void SetDeadPeerTimeout(uint32_t milliseconds) { m_deadPeerTimeout = milliseconds; }
    uint32_t GetDeadPeerTimeout() const { return m_deadPeerTimeout; }

    int GetPort() const { return m_port; }
    SOCKET GetSocket() const { return m_socket; }
    int IsListening() const { return m_listening; }
    const sockaddr_in& GetConnectAddress() const { return m_connectAddress; }
    int GetChannelCount() const { return int(m_channels.size()); }
    int GetPendingCount() const { return int(m_pending.size()); }
    int GetDropCount(eDrop reason) const { return m_drops[reason]; }
    int GetSentPackets() const { return m_sentPackets; }
    int GetReceivedPackets() const { return m_receivedPackets; }
    int GetResendCount() const { return m_resends; }
    // Batched datagrams the socket did not take (their segments go again on time-out).
    int GetSendFailures() const { return m_sendFailures; }
    int IsSearchOpen() const { return m_searchOpen; }

private:
    friend class cRdpDataChannel;
    friend struct tRdpTestAccess; // the tests' hand on the counters

    SOCKET OpenSocket(bool listening, bool broadcastFirst);
    void CloseSocket();
    int ResolveHost(const char* host, uint32_t* address, char* name, int nameSize);
    cRdpDataChannel* MakeConnectedChannel(const sockaddr_in& server, const tSegment& synAck);
    int SendSegment(const sockaddr_in& to, const tSegment& segment);
    int SendSyn();
    void PacketDispatcher();
    int PacketReceiver();
    // Holds a datagram for the batched send while batching, else sends it: 1, or 0 on failure.
    int QueueDatagram(const sockaddr_in& to, const uint8_t* data, int length);
    void FlushBatch();
    void ExpirePending();
    void Accept(const sockaddr_in& from, const tSegment& syn);
    void AnswerRepeatedSyn(cRdpDataChannel* channel, const sockaddr_in& from);
    void AnswerServerInfoRequest(const sockaddr_in& from);
    void TakeServerInfo(const sockaddr_in& from, const tSegment& segment);
    void RemoveChannel(cRdpDataChannel* channel);
    void CountDrop(eDrop reason, const sockaddr_in* from);
    uint32_t OwnHostAddress();

    int m_port = -1;
    char m_name[128] = {};
    SOCKET m_socket = INVALID_SOCKET;
    int m_listening = 0;
    sockaddr_in m_connectAddress{};
    int m_stop = 0;
    int m_win2k = 0; // no connection-reset reports on these sockets: a failed receive resets nothing
    int m_receiveSize = 0;
    int m_maxChannels = 0;
    int m_maxSegmentSize = static_cast<int>(kSegmentMss);
    std::vector<cRdpDataChannel*> m_channels;
    std::vector<cRdpDataChannel*> m_pending;
    int m_searchSocketFound = 0;
    cRdpEvent m_closeEvent;
    cRdpEvent m_newConnection;
    cRdpEvent m_dataToSend;
    int m_resends = 0;
    int m_sentPackets = 0;
    int m_receivedPackets = 0;
    int m_readRequests = 0;
    int m_unreliableReadRequests = 0;
    int m_segmentsNumbered = 0;
    int m_unreliableSent = 0;
    int m_synReceived = 0;
    int m_synRefused = 0;
    int m_synAccepted = 0;
    int m_blocking = 1;
    int m_sendDelay = 0;
    uint32_t m_bandwidth;
    int m_threaded = 0;
    int m_synOutstanding = 0;
    int m_connectDone = 0;
    // A StartConnect in progress: its socket's datagrams (the SYN-ACK among them) are read by
    // UpdateConnectStatus alone, whoever steps the driver meanwhile.
    int m_connecting = 0;
    int m_synAttempts = 0;
    uint32_t m_synTime = 0;

    // The bandwidth second of this driver.
    uint32_t m_bandwidthSecond = 0;
    int64_t m_bandwidthBytes = 0;

    uint32_t m_clockEpoch = 0;
    uint32_t m_deadPeerTimeout;
    int m_searchOpen = 0;
    uint32_t m_ownAddress = 0;
    bool m_ownAddressKnown = false;
    int m_drops[DROP_COUNT] = {};

    // Datagrams held for one sendmmsg: the dispatcher's DATA (pointing into the segments, which
    // stay put until the flush at the end of the pass) and the receive step's ACKs (their two
    // bytes kept beside each entry).
    static constexpr int kBatch = 64;
    bool m_batching = false;
    int m_batchCount = 0;
    tOutDatagram m_batch[kBatch];
    uint8_t m_batchAcks[kBatch][2];
    int m_sendFailures = 0;

    // The dispatcher's enrolment table, kept between passes.
    struct tEnrolled
    {
        cRdpDataChannel* m_channel;
        cSegmentList::tPosition m_position;
        uint32_t m_windowBase;
        bool m_done;
    };
    std::vector<tEnrolled> m_enrolled;

    // Rate limits of search answers and of the log of bad segments: per source, reset when
    // the table gets large.
    struct tRate
    {
        uint32_t m_second;
        int m_count;
    };
    std::unordered_map<uint32_t, tRate> m_answerRate;
    uint32_t m_answerSecond = 0;
    int m_answersThisSecond = 0;
    std::unordered_map<uint64_t, uint32_t> m_dropLogTime;
};

// "%s:%d" of an address, in one static buffer.
const char* FormatSockAddr(const sockaddr_in& address);
