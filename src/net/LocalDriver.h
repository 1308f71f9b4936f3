#pragma once
// The in-process loopback: the single-player game's client and server talk without sockets.
//
// One connection per process. The server's cLocalDriver hands out the server-side
// cLocalDataChannel, the client's driver the client-side one; each RxTx writes what the list of
// its channel holds into the channel's send buffer, moves the send buffers of both sides into
// the other side's receive buffers, and parses its own receive buffers. Only DATA and
// UNRELIABLE segments travel: no handshake, no acknowledgement on the wire, no keep-alive.
// Delivery inside one process is certain, so the dispatcher acknowledges each reliable segment
// to its list as soon as it has written it, and the list lets it go.
//
// The two channel pointers and the two connect flags are process-wide, as the one connection
// is; ResetLocalDriverState puts them back for tests. Main thread only.

#include "net/LanDriver.h"

#include <deque>

class cLocalDriver;

// A growable byte buffer with a position: written at the position, read from it.
class cDataBuffer
{
public:
    // A grow step not above 0 means 1024.
    cDataBuffer(int growStep, int length);
    virtual ~cDataBuffer();

    cDataBuffer(const cDataBuffer&) = delete;
    cDataBuffer& operator=(const cDataBuffer&) = delete;

    // Makes the capacity at least size, in whole grow steps; 1, or 0 with the buffer unchanged.
    int GrowStream(int size);
    // Copies n bytes at the position; 1, or 0 when the buffer cannot grow (data lost, logged).
    int Write(const void* source, int n);
    // The next n bytes from the position (got: how many are really there); null when n is 0,
    // the position is past the length or there is no memory.
    const uint8_t* Read(int n, int* got);
    // Origin 0 start, 1 position, 2 length; the new position, or -1 for another origin or a
    // position outside 0..length.
    int Seek(int offset, int origin);
    void Close();
    // Reads the given block without owning it.
    void SetBuf(uint8_t* memory, int size);
    void Empty() { m_position = m_length = 0; }
    void Rewind() { m_position = 0; }
    // Exchanges the two buffers' storage and state.
    void Swap(cDataBuffer& other);

    int GetPosition() const { return m_position; }
    int GetLength() const { return m_length; }
    int GetCapacity() const { return m_capacity; }
    const uint8_t* GetMemory() const { return m_memory; }

private:
    int m_growStep;
    int m_position = 0;
    int m_capacity = 0;
    int m_length;
    int m_ownsMemory = 1;
    uint8_t* m_memory = nullptr;
    int m_maxSize = -1;
};

// One end of the loopback connection.
class cLocalDataChannel : public cLanDataChannel
{
public:
    cLocalDataChannel(cSegmentList* ignored, cLocalDriver* driver);
    ~cLocalDataChannel() override;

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

    // Appends a received reliable payload (owned from now on) to the receive queue.
    void CheckAOS(uint32_t sequence, int length, uint8_t* payload);
    void AppendUnreliable(int length, uint8_t* payload);

    int GetState() const { return m_state; }
    int GetReceiveCount() const { return int(m_receiveQueue.size()); }
    int GetUnreliableCount() const { return int(m_unreliableQueue.size()); }

private:
    friend class cLocalDriver;
    struct tRecord
    {
        uint32_t m_sequence;
        int m_length;
        uint8_t* m_payload;
    };

    int m_state = 1;
    int m_nextSequence = 0;
    cDataBuffer m_reliableIn;
    cDataBuffer m_unreliableIn;
    cDataBuffer m_reliableOut;
    cDataBuffer m_unreliableOut;
    cLocalDriver* m_driver;
    uint32_t m_dispatchTick; // the tick of the last dispatch step
    std::deque<tRecord> m_receiveQueue;
    std::deque<tRecord> m_unreliableQueue;
};

class cLocalDriver : public cLanDriver
{
public:
    // Why the parser stopped early or skipped bytes.
    enum eDrop
    {
        LOCAL_DROP_TRUNCATED = 0, // a segment that claims more bytes than the buffer holds
        LOCAL_DROP_UNKNOWN_TYPE,  // a byte outside 1..15 where a type was due
        LOCAL_DROP_COUNT,
    };

    explicit cLocalDriver(uint32_t bandwidth = 0);
    ~cLocalDriver() override;

    int SetBlocking(int blocking) override;
    cLanDataChannel* Listen(int port, int maxChannels) override;
    void StopListening() override;
    cLanDataChannel* Connect(const char* host, int port) override;
    int RxTx() override;
    int StartConnect(const char* host, int port) override;
    int UpdateConnectStatus(cLanDataChannel** out) override;
    int RequestServerList(int port) override;

    // Parses one receive buffer of this driver's channel from its position to its length.
    void ParseSegment(cDataBuffer* buffer, int reliable);

    int IsServerSide() const { return m_serverSide; }
    // The server's clock starts here: the client's channel reports the server's time as the
    // tick count less this epoch (one connection, one process-wide epoch).
    void SetClockEpoch(uint32_t epoch);
    int GetDropCount(eDrop reason) const { return m_drops[reason]; }

private:
    cLocalDataChannel* OwnChannel() const;
    void PacketDispatcher();
    void PacketReceiver();

    int m_serverSide = 0;
    int m_port = -1;
    [[maybe_unused]] char m_name[128] = {}; // kept in the record's member order; nothing reads it yet
    int m_connectAttempts = 0;
    int m_drops[LOCAL_DROP_COUNT] = {};
};

// The process-wide loopback connection.
cLocalDataChannel* GetLocalClientChannel();
cLocalDataChannel* GetLocalServerChannel();
// Forgets both channel pointers and clears both flags (tests start each case from here).
void ResetLocalDriverState();
