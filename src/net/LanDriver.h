#pragma once
// The datagram driver interface that the network managers talk to, in place of sockets:
// cLanDriver (one socket or loopback end with its connections), cLanDataChannel (one
// connection), cSegmentList (the queue of reliable segments a manager attaches to a connection)
// and cDataSegment (one entry of it); the records tRemoteInfo and tLanServerInfo; the
// server-information list kept for the local-network search; and the network log LogMsg.
//
// Two drivers implement the pair: the reliable protocol over UDP (cRdpDriver) and the
// in-process loopback (cLocalDriver). Operations a driver must supply are real virtual
// functions whose base form reports "PURE virtual function call" through the error path, so a
// missing override is an error report, never a crash.
//
// Ownership: a channel that a driver hands out (Listen, UpdateConnectStatus) belongs to the
// caller, who deletes it; its destructor takes it out of its driver. A driver deletes only the
// channels it never handed out, and detaches the others when it goes first. Payloads returned
// by Read and ReadUnreliable are heap blocks of safe_malloc that the caller frees with
// safe_free. Everything runs on the main thread.

#include <cstdarg>
#include <cstdint>
#include <deque>

class cLanDataChannel;

// Reports a call of an operation that the concrete class does not supply; never returns.
[[noreturn]] void LanPureVirtualCall(const char* name);

// One entry of a segment list. A channel writes the four fields; the list owns the segment.
class cDataSegment
{
public:
    cDataSegment() = default;
    virtual ~cDataSegment() = default;
    // The whole size of the segment as it goes on the wire.
    virtual int GetSize();
    // Those bytes, beginning with the type byte.
    virtual const uint8_t* GetData();

    int m_sequence = -1;                 // -1 until a channel numbers it
    int m_sendCount = 0;                 // 0 until the first transmission
    uint32_t m_lastSendTime = 0xFFFFFFFFu;
    uint32_t m_firstSendTime = 0xFFFFFFFFu;
};

// The queue of reliable segments of one connection, with a cursor. A channel relies on:
// Begin puts the cursor on the first pending segment (lowest sequence first) and returns a
// token, End's token when the list is empty; Get the segment under the cursor; Next moves on
// and returns the new token or End's past the last; Clear is called when the channel closes;
// Size counts the segments; Acknowleadge removes and frees the segment under the cursor and
// returns the token of the one that followed, or End's.
class cSegmentList
{
public:
    typedef void* tPosition;

    cSegmentList() = default;
    // Detaches from its channel: list and channel each forget the other when they go.
    virtual ~cSegmentList();
    virtual tPosition Begin();
    virtual tPosition End();
    virtual cDataSegment* Get();
    virtual tPosition Next();
    virtual void Clear();
    virtual int Size();
    virtual tPosition Acknowleadge();

    void SetChannel(cLanDataChannel* channel) { m_channel = channel; }
    cLanDataChannel* GetChannel() const { return m_channel; }

protected:
    cLanDataChannel* m_channel = nullptr;
};

// A connection's peer: host name, IPv4 address (network order) and port (host order).
struct tRemoteInfo
{
    char m_hostName[128];
    uint32_t m_address;
    uint32_t m_port;
};

// One answer of the local-network search. The information block is a heap copy owned by the
// record (by the driver's list while it is listed, by the caller once taken out).
struct tLanServerInfo
{
    char m_hostName[64];   // from a reverse look-up of the sender, always terminated
    uint32_t m_address;    // network order
    uint32_t m_port;       // host order
    uint8_t* m_info;
    uint32_t m_infoLength;
};

// One connection. The keep-alive gate word switches the reliable channel's keep-alive NULs and
// its 20-second death rule on while it is non-zero; every new channel starts with 1, so a peer
// that dies while joining is noticed, and the game clears it once the client is in.
class cLanDataChannel
{
public:
    explicit cLanDataChannel(cSegmentList* ignored = nullptr);
    // Detaches from its segment list: list and channel each forget the other when they go.
    virtual ~cLanDataChannel();

    cLanDataChannel(const cLanDataChannel&) = delete;
    cLanDataChannel& operator=(const cLanDataChannel&) = delete;

    // Numbers a reliable segment (sequence, send count 0, send times now); 1, or 0 when the
    // connection is not established.
    virtual int InitDataSeg(cDataSegment* segment, int* sequence);
    // The next payload in order (reliable) or the next unreliable one; null when none.
    virtual uint8_t* Read(int* length);
    virtual uint8_t* ReadUnreliable(int* length);
    // Sends a complete UNRELIABLE segment (the channel writes its sequence field); 1 when sent.
    virtual int SendUnreliable(uint8_t* segment, int length);
    virtual int Close();
    virtual int QueryInfo(int kind, void* out, int outSize);
    virtual int IsClosed();
    virtual int ScheduleTimeSync();
    virtual int GetRemoteTime(float* milliseconds);
    virtual int GetRemoteInfo(tRemoteInfo* out);
    virtual int IsLocalConnection();
    // Milliseconds since anything last came from the peer; 0 for a channel that cannot go
    // silent (the loopback).
    virtual uint32_t GetSilence();

    // Attaches the manager's segment list (and tells the list its channel).
    void SetSegList(cSegmentList* list);
    cSegmentList* GetSegList() const { return m_segList; }

    cSegmentList* m_segList = nullptr;
    int m_keepAlive = 1;
};

// One socket or loopback end with its channels, and the server-information list of the
// local-network search.
class cLanDriver
{
public:
    // Most records the search keeps; later answers from new addresses are counted and dropped.
    static constexpr int kMaxServerInfos = 256;

    cLanDriver() = default;
    virtual ~cLanDriver();

    cLanDriver(const cLanDriver&) = delete;
    cLanDriver& operator=(const cLanDriver&) = delete;

    virtual int SetBlocking(int blocking);
    // Opens the listening end on the first call; each call hands out at most one newly accepted
    // connection.
    virtual cLanDataChannel* Listen(int port, int maxChannels);
    virtual void StopListening();
    virtual cLanDataChannel* Connect(const char* host, int port);
    // One send and receive step.
    virtual int RxTx();
    virtual int StartConnect(const char* host, int port);
    // 1 while pending or on success (*out set), 0 when the attempt failed (*out null).
    virtual int UpdateConnectStatus(cLanDataChannel** out);
    // Stores the block answered to SERVERINFO_REQUESTs as a complete SERVERINFO segment.
    virtual int SetServerInfo(const void* data, int length);
    virtual int GetServerInfo(tLanServerInfo* out);
    virtual void AddServerInfo(const tLanServerInfo* record);
    virtual int RequestServerList(int port);
    virtual void ClearServerInfoList();
    virtual void FreeServerInfo(tLanServerInfo* record);
    virtual int QueryInfo(int kind, void* out, int outSize);

    void SetDefaultSegList(cSegmentList* list) { m_defaultSegList = list; }
    // The stored SERVERINFO segment and its size (0 when none).
    const uint8_t* GetServerInfoBlock() const { return m_serverInfo; }
    int GetServerInfoBlockSize() const { return m_serverInfoSize; }
    int GetServerInfoCount() const { return int(m_serverInfoList.size()); }
    // Answers dropped because the list was full.
    int GetServerInfoOverflows() const { return m_serverInfoOverflows; }

    int m_ignoreRemotes = 0;

protected:
    cSegmentList* m_defaultSegList = nullptr;
    uint8_t* m_serverInfo = nullptr;
    int m_serverInfoSize = 0;
    std::deque<tLanServerInfo> m_serverInfoList;
    int m_serverInfoOverflows = 0;
};

// The network log: a message of level 0 always passes, others when at most 10; a passing message
// goes to "C:\NET.log" (through the path resolver, appended per message, "[thread id] " first)
// and to log channel 15 (NET_RDP).
void LogMsg(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
