/*
 * Runs one UDP socket for many peer channels: it accepts or opens connections, sends what the
 * channels have waiting, and parses received datagrams back into channel calls. RxTx is the
 * frame's step: PacketDispatcher retires dead channels and transmits in rounds, then
 * PacketReceiver drains the socket through ParseDatagram and ParseSegment. A channel is built into
 * m_pending and moves to m_channels when Listen or a connect hands it to its owner, and from then
 * on the dispatcher serves it. Sends made while m_batching is set gather in m_batch, which holds
 * pointers and must be flushed before those bytes change. The local-network search borrows the
 * same socket, so connecting, listening and searching each adjust the shared socket flags.
 */
#include "net/RdpDriver.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "net/Segment.h"
#include "platform/Time.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>

namespace
{
// An IPv4 address in network byte order; 0 makes RequestServerList broadcast instead.
uint32_t g_searchTarget = 0;
// When not 0 it replaces the host name look-up in OwnHostAddress.
uint32_t g_ownHostAddress = 0;
// The search binds a port of its own (0: any free one), not the game port: answers go back to
// the request's source, and a search socket sharing the game port with address reuse took the
// datagrams of a server on the same machine.
int g_searchBindPort = 0;
// Milliseconds. The constructor copies it into the driver, so setting it later leaves the
// m_deadPeerTimeout of existing drivers as it was.
uint32_t g_deadPeerTimeout = 60000;

// Larger than the biggest UDP payload over IPv4 (65507 bytes), so an ordinary datagram is not cut
// short.
constexpr int kReceiveBufferSize = 65536;
// 16 slots of 65536 bytes make 1 MiB for each thread that receives.
constexpr int kReceiveSlots = 16;
constexpr int kSocketBufferSize = 32768;
// Each end drains its socket once a frame, and everything the other sent since waits there: at
// 32768 bytes (64 KiB once Linux doubles it) a frame of a second or more on a slow or busy
// machine lost most of it: on a client the one record that gave a new entity its model, for as
// many refresh rounds as the stalls went on; on a server its players' commands and the
// handshakes of those joining. The system caps the size.
constexpr int kReceiveSocketBufferSize = 1 << 20;
constexpr int kReceivePerChannel = 4096;
// Bounds one UpdateConnectStatus call, so a stream of stray datagrams cannot hold up the frame.
constexpr int kConnectReadsPerUpdate = 64;
// Shared bound of the drop-log and answer-rate maps. A map that reaches it is emptied whole, which
// keeps the memory bounded whatever number of source addresses turns up.
constexpr int kMaxRateEntries = 4096;
constexpr uint32_t kDropLogInterval = 60000;

// Where datagrams are received: a few buffers of the largest datagram, per thread (every driver
// parses what it received before it receives again, and copies what it keeps), so one
// recvmmsg takes several datagrams without each driver holding the memory.
struct tReceiveArena
{
    // The bytes are left uninitialised, so a reader must check the received length before it looks
    // at any of them.
    tReceiveArena() : m_bytes(new uint8_t[size_t(kReceiveSlots) * kReceiveBufferSize])
    {
        // Slot i starts at i * 65536, so slot 3 starts at byte 196608. The slots point into
        // m_bytes and live exactly as long as it does.
        for (int i = 0; i < kReceiveSlots; ++i)
            m_slots[i] = {m_bytes.get() + size_t(i) * kReceiveBufferSize, kReceiveBufferSize, 0, {}};
    }
    std::unique_ptr<uint8_t[]> m_bytes;
    tInDatagram m_slots[kReceiveSlots];
};

// Built on a thread's first call and shared by all drivers of that thread, so a received payload
// must be copied before anything receives again.
tReceiveArena& ReceiveArena()
{
    thread_local tReceiveArena s_arena;
    return s_arena;
}

// Indexed by eDrop, so the order must follow the enum. A reason added without its text would leave
// a null pointer at the end of the table.
const char* const kDropNames[cRdpDriver::DROP_COUNT] = {
    "empty datagram",        "truncated segment",       "bad segment length",
    "unknown segment type",  "no channel",              "remote ignored",
    "closed channel",        "DATA beyond the window",  "SYN refused",
    "half-open channel expired", "SYN_ACK from a stranger", "unsolicited SERVERINFO",
    "search request over the rate", "RESEND",           "receive error",
    "datagram bound reached",
};
}

void SetRdpSearchTarget(uint32_t address)
{
    g_searchTarget = address;
}

void SetRdpOwnHostAddress(uint32_t address)
{
    g_ownHostAddress = address;
}

void SetRdpSearchBindPort(int port)
{
    // A negative port becomes 0, which lets the system choose a free one.
    g_searchBindPort = port < 0 ? 0 : port;
}

void SetRdpDeadPeerTimeout(uint32_t milliseconds)
{
    g_deadPeerTimeout = milliseconds;
}

uint32_t GetRdpDeadPeerTimeout()
{
    return g_deadPeerTimeout;
}

// The range test keeps a stray value from reading outside the table.
const char* cRdpDriver::DropName(eDrop reason)
{
    return reason >= 0 && reason < DROP_COUNT ? kDropNames[reason] : "";
}

// Returns a static buffer that the next call overwrites, so two addresses in one print need a copy
// of the first. The longest text, 15 characters of address, a colon and 5 digits, fits easily.
const char* FormatSockAddr(const sockaddr_in& address)
{
    static char s_text[32];
    char dotted[INET_ADDRSTRLEN];
    FormatDottedAddress(address.sin_addr.s_addr, dotted, sizeof dotted);
    snprintf(s_text, sizeof s_text, "%s:%d", dotted, ntohs(address.sin_port));
    return s_text;
}

// ---------------------------------------------------------------------------------------------
// Life.

cRdpDriver::cRdpDriver(uint32_t bandwidth) : m_bandwidth(bandwidth), m_deadPeerTimeout(g_deadPeerTimeout)
{
}

// Channels already handed out outlive the driver: they are detached and marked closed, and their
// owners delete them later. The others have no owner and are deleted here.
cRdpDriver::~cRdpDriver()
{
    GUARD("cRdpDriver::~cRdpDriver");
    m_stop = 1;
    CloseSocket();
    std::vector<cRdpDataChannel*> channels;
    // The lists are emptied into a local vector first, because a channel's destructor takes it out
    // of the driver's lists and would otherwise disturb the loop.
    channels.swap(m_channels);
    channels.insert(channels.end(), m_pending.begin(), m_pending.end());
    m_pending.clear();
    for (cRdpDataChannel* channel : channels)
    {
        channel->m_driver = nullptr;
        if (channel->m_handedOut)
            channel->m_state = cRdpDataChannel::STATE_CLOSED; // its owner deletes it
        else
            SDELETE(channel);
    }
    UNGUARD;
}

// Called when a channel goes away, possibly during a dispatcher pass. Entries of m_enrolled are
// marked done and not erased, because the dispatcher walks that vector by reference and skips done
// entries before touching their channel.
void cRdpDriver::RemoveChannel(cRdpDataChannel* channel)
{
    m_channels.erase(std::remove(m_channels.begin(), m_channels.end(), channel), m_channels.end());
    m_pending.erase(std::remove(m_pending.begin(), m_pending.end(), channel), m_pending.end());
    for (tEnrolled& e : m_enrolled)
        if (e.m_channel == channel)
            e.m_done = true;
}

// ---------------------------------------------------------------------------------------------
// Sockets.

SOCKET cRdpDriver::OpenSocket(bool listening, bool broadcastFirst)
{
    // Returns an unbound socket and leaves m_socket alone; the caller stores it and so becomes
    // responsible for closing it.
    GUARD("cRdpDriver::OpenSocket");
    const SOCKET s = OpenUdpSocket();
    if (s == INVALID_SOCKET)
        return INVALID_SOCKET;
    if (broadcastFirst)
        SetSocketOption(s, SOL_SOCKET, SO_BROADCAST, 1);
    // The TCP no-delay option of the original set-up fails on a UDP socket and is ignored.
    SetSocketOption(s, IPPROTO_TCP, 1, 1);
    SetSocketOption(s, SOL_SOCKET, SO_RCVBUF, kReceiveSocketBufferSize);
    SetSocketOption(s, SOL_SOCKET, SO_SNDBUF, kSocketBufferSize);
    // Address reuse has to be set before the bind, which Listen does after this returns.
    if (listening)
        SetSocketOption(s, SOL_SOCKET, SO_REUSEADDR, 1);
    if (!broadcastFirst)
        SetSocketOption(s, SOL_SOCKET, SO_BROADCAST, 1);
    return s;
    UNGUARD;
}

// Also ends a connect in progress and an open search, since both read from this socket. Calling it
// with no socket open is harmless.
void cRdpDriver::CloseSocket()
{
    if (m_socket != INVALID_SOCKET)
        closesocket(m_socket);
    m_socket = INVALID_SOCKET;
    m_connecting = 0;
    m_searchSocketFound = 0;
    m_searchOpen = 0;
}

// An error from the readiness test is reported like silence, as 0.
int cRdpDriver::WaitForPacket(int microseconds)
{
    if (m_socket == INVALID_SOCKET)
        return 0;
    return SocketReadable(m_socket, microseconds) == 1 ? 1 : 0;
}

// 1 means the system took the whole datagram, not that it arrived. A short send counts as a
// failure.
int cRdpDriver::SendDatagramTo(const sockaddr_in& to, const uint8_t* data, int length)
{
    if (m_socket == INVALID_SOCKET)
        return 0;
    return SendDatagram(m_socket, data, length, to) == length ? 1 : 0;
}

// Outside a batch the datagram goes out at once. Inside one just the pointer is stored, so the
// bytes must stay valid and unchanged until FlushBatch; the 1 returned then means queued, and a
// later send failure shows up in m_sendFailures alone.
int cRdpDriver::QueueDatagram(const sockaddr_in& to, const uint8_t* data, int length)
{
    if (!m_batching)
        return SendDatagramTo(to, data, length);
    if (m_socket == INVALID_SOCKET)
        return 0;
    // A full batch is sent first to make room, so queueing does not fail for lack of space.
    if (m_batchCount == kBatch)
        FlushBatch();
    m_batch[m_batchCount++] = {data, length, to};
    return 1;
}

// An acknowledgement carries the low byte of the sequence number. While batching, its two bytes
// live in m_batchAcks at the index of their batch entry, because a local array would be gone
// before the flush.
int cRdpDriver::SendAck(const sockaddr_in& to, uint8_t low)
{
    if (!m_batching)
    {
        const uint8_t ack[2] = {SEG_ACK, low};
        return SendDatagramTo(to, ack, 2);
    }
    if (m_socket == INVALID_SOCKET)
        return 0;
    if (m_batchCount == kBatch)
        FlushBatch();
    uint8_t* bytes = m_batchAcks[m_batchCount];
    bytes[0] = SEG_ACK;
    bytes[1] = low;
    m_batch[m_batchCount++] = {bytes, 2, to};
    return 1;
}

// What the system did not take is counted and forgotten, not retried here. With 10 queued, a
// result of 7 adds 3 failures and a result of -1 adds all 10. The count is reset even without a
// socket, so old pointers cannot be sent later.
void cRdpDriver::FlushBatch()
{
    if (m_batchCount == 0)
        return;
    const int sent = m_socket == INVALID_SOCKET ? 0 : SendDatagrams(m_socket, m_batch, m_batchCount);
    if (sent < m_batchCount)
        m_sendFailures += m_batchCount - (sent > 0 ? sent : 0);
    m_batchCount = 0;
}

// For small control segments that fit 16 bytes. It bypasses the batch because the bytes are local,
// so such a segment can overtake datagrams queued earlier.
int cRdpDriver::SendSegment(const sockaddr_in& to, const tSegment& segment)
{
    uint8_t bytes[16];
    const int size = WriteSegment(segment, bytes, sizeof bytes);
    return size > 0 ? SendDatagramTo(to, bytes, size) : 0;
}

// Returns 1 when queued or sent, 0 on failure and -1 when this second's budget is spent; only
// successes are charged.
int cRdpDriver::SendBandwidthAware(const sockaddr_in& to, const uint8_t* data, int length)
{
    const uint32_t now = GetTickCount();
    // The unsigned difference survives the tick counter's wrap: from 4294967000 to 100 it is 396,
    // still the same second.
    if (uint32_t(now - m_bandwidthSecond) >= 1000)
    {
        m_bandwidthSecond = now;
        m_bandwidthBytes = 0;
    }
    // This driver's bytes against this driver's bandwidth: every channel within its share on
    // average, and one driver never eats into another's budget.
    const int64_t budget = m_bandwidth != 0 ? int64_t(m_bandwidth) : 1024;
    // Tested before the new length is added, so the last datagram may overshoot. With a budget of
    // 1024 and 1000 bytes used, 500 more still go out; at 1500 the next one gets -1.
    if (m_bandwidthBytes > budget)
        return -1;
    if (!QueueDatagram(to, data, length))
        return 0;
    m_bandwidthBytes += length;
    return 1;
}

// The look-up can block on the resolver, so its outcome is remembered, a failure included, and
// later calls do not ask again.
uint32_t cRdpDriver::OwnHostAddress()
{
    if (g_ownHostAddress != 0)
        return g_ownHostAddress;
    if (!m_ownAddressKnown)
    {
        char name[256];
        uint32_t address = 0;
        if (GetLocalHostName(name, sizeof name) == 0 && LookupHostAddress(name, &address))
            m_ownAddress = address;
        m_ownAddressKnown = true;
    }
    return m_ownAddress;
}

int cRdpDriver::IsLocalConnection(const sockaddr_in& address)
{
    const uint32_t a = address.sin_addr.s_addr;
    // The test for 0 keeps a sender address of 0 from matching an own address that could not be
    // found.
    return a == kLoopbackAddress || (a != 0 && a == OwnHostAddress()) ? 1 : 0;
}

// Channels already handed out are searched before pending ones, so they win if both lists hold the
// same peer.
cRdpDataChannel* cRdpDriver::LookupChannel(const sockaddr_in& address)
{
    for (cRdpDataChannel* channel : m_channels)
        if (SameSocketAddress(channel->m_peer, address))
            return channel;
    for (cRdpDataChannel* channel : m_pending)
        if (SameSocketAddress(channel->m_peer, address))
            return channel;
    return nullptr;
}

// A null sender means count without logging. The log test compares enum values, so a new reason's
// place relative to DROP_CLOSED_CHANNEL decides whether it can be logged.
void cRdpDriver::CountDrop(eDrop reason, const sockaddr_in* from)
{
    ++m_drops[reason];
    // Only what marks a broken or hostile peer is logged, at most once a minute per peer.
    if (!from || reason > DROP_CLOSED_CHANNEL)
        return;
    // The 32 address bits sit above the 16 port bits, so two peers behind one address are limited
    // separately. The port stays in network order, which is enough for an equality key.
    const uint64_t key = (uint64_t(from->sin_addr.s_addr) << 16) | from->sin_port;
    const uint32_t now = GetTickCount();
    auto found = m_dropLogTime.find(key);
    if (found != m_dropLogTime.end() && uint32_t(now - found->second) < kDropLogInterval)
        return;
    // Emptying the map costs at most a few log lines that come earlier than the interval allows.
    if (m_dropLogTime.size() >= size_t(kMaxRateEntries))
        m_dropLogTime.clear();
    m_dropLogTime[key] = now;
    LogPrintf(LOG_NET, "RdpDriver: %s from %s dropped\n", DropName(reason), FormatSockAddr(*from));
}

// Returns 0 for a null or unknown host. A dotted address is settled without the resolver; a name
// is looked up on the calling thread and may block it. Text longer than the name buffer is cut.
int cRdpDriver::ResolveHost(const char* host, uint32_t* address, char* name, int nameSize)
{
    if (!host)
        return 0;
    // An address is named as given: its reverse look-up asked the resolver on the frame's thread
    // and held the window for the resolver's time-outs, for a name only logs show.
    if (ParseDottedAddress(host, address))
    {
        snprintf(name, size_t(nameSize), "%s", host);
        return 1;
    }
    if (!LookupHostAddress(host, address))
        return 0;
    snprintf(name, size_t(nameSize), "%s", host);
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Listening and accepting.

int cRdpDriver::SetBlocking(int)
{
    return 0;
}

cLanDataChannel* cRdpDriver::Listen(int port, int maxChannels)
{
    // Meant to be called repeatedly: the first call opens the socket, and each call hands over at
    // most one finished connection, which the caller then owns. Null means either a failed set-up
    // or nobody ready, and maxChannels is read only when the socket is opened.
    GUARD("cRdpDriver::Listen");
    if (!m_listening)
    {
        CloseSocket();
        const SOCKET s = OpenSocket(true, false);
        if (s == INVALID_SOCKET)
            return nullptr;
        m_socket = s;
        m_port = port;
        if (BindSocket(s, INADDR_ANY, port) != 0)
        {
            printf("Listen: bind on port %d failed\n", port);
            CloseSocket();
            return nullptr;
        }
        // Port 0 takes a free one: keep the port really bound.
        m_port = GetSocketPort(s);
        // Set after the bind has succeeded, so a failed call leaves the driver free to try again
        // on the next one.
        m_listening = 1;
        m_maxChannels = maxChannels;
        // A server drains its socket once a frame, and every client's datagrams of that frame
        // wait there meanwhile: 32768 bytes (64 KiB once Linux doubles it) drop a quarter of
        // them with 64 clients, so the buffer grows with the channels (the system caps it).
        if (maxChannels > 8)
            SetSocketOption(s, SOL_SOCKET, SO_RCVBUF, maxChannels * kReceivePerChannel);
    }
    // ParseSegment raises this event when a handshake completes; until then the pending list need
    // not be searched.
    if (!m_newConnection.IsSet())
        return nullptr;
    // The oldest channel whose handshake is complete: a channel still half-open would look
    // closed to its new owner.
    cRdpDataChannel* taken = nullptr;
    bool more = false;
    // The loop goes on past the channel it takes to learn whether another is ready. With pending
    // states half-open, established, established, the second is taken and the third keeps the
    // event up.
    for (cRdpDataChannel* channel : m_pending)
    {
        if (channel->m_state != cRdpDataChannel::STATE_ESTABLISHED)
            continue;
        if (!taken)
            taken = channel;
        else
            more = true;
    }
    // The event stays up while another one waits, so each Listen hands out the next.
    if (!more)
        m_newConnection.Reset();
    if (!taken)
        return nullptr;
    m_pending.erase(std::find(m_pending.begin(), m_pending.end(), taken));
    GetLocalHostName(taken->m_peerName, sizeof taken->m_peerName);
    // From here the dispatcher pings the channel and transmits its segments, which it does not do
    // for pending ones.
    m_channels.push_back(taken);
    // Moves the duty of deletion to the caller: the destructor and AnswerRepeatedSyn close a
    // handed-out channel but do not delete it.
    taken->m_handedOut = true;
    return taken;
    UNGUARD;
}

void cRdpDriver::StopListening()
{
    CloseSocket();
}

// Frees the places of peers that sent a SYN and then fell silent, since pending channels count
// towards the limit in Accept. An established channel waiting for Listen is left alone.
void cRdpDriver::ExpirePending()
{
    GUARD("cRdpDriver::ExpirePending");
    const uint32_t now = GetTickCount();
    // The index advances only past a channel that stays, because a deletion moves the next one
    // into the same position.
    for (size_t i = 0; i < m_pending.size();)
    {
        cRdpDataChannel* channel = m_pending[i];
        if (channel->m_state == cRdpDataChannel::STATE_SYN_RECEIVED &&
            uint32_t(now - channel->m_createdTime) > kPendingTimeout)
        {
            ++m_drops[DROP_PENDING_EXPIRED];
            SDELETE(channel); // takes itself out of m_pending
            continue;
        }
        ++i;
    }
    UNGUARD;
}

// The peer gets a SYN_ACK either way, and bit 0 of its byte says whether it was accepted. The
// channel's constructor enters it in m_pending, where it waits for the handshake's last ACK or for
// its expiry.
void cRdpDriver::Accept(const sockaddr_in& from, const tSegment& syn)
{
    GUARD("cRdpDriver::Accept");
    ++m_synReceived;
    tSegment reply;
    reply.m_type = SEG_SYN_ACK;
    reply.m_byte = 1;
    reply.m_sequence = 1;
    reply.m_second = kSegmentMss;
    cRdpDataChannel* channel = nullptr;
    if (int(m_channels.size()) < m_maxChannels && int(m_pending.size()) < m_maxChannels)
    {
        ++m_synAccepted;
        channel = SNEW cRdpDataChannel(m_defaultSegList, this);
        channel->m_peer = from;
        channel->m_peerInitialSequence = syn.m_sequence;
        // Matches the sequence 1 of the SYN_ACK: the client acknowledges with byte 1, ParseSegment
        // finds it equal to m_nextSequence, and the first reliable segment then gets number 2.
        channel->m_nextSequence = 1;
        channel->m_state = cRdpDataChannel::STATE_SYN_RECEIVED;
        channel->m_peerMss = syn.m_second;
    }
    else
    {
        reply.m_byte = 0;
        ++m_synRefused;
        CountDrop(DROP_SYN_REFUSED, &from);
    }
    // If the answer could not leave, the peer knows of no connection, so the channel is dropped at
    // once and does not hold a place until it expires.
    if (!SendSegment(from, reply) && channel)
        SDELETE(channel);
    UNGUARD;
}

// Repeats the acceptance without making a second channel for the same peer. It may delete the
// channel, so the caller must not use the pointer afterwards; ParseSegment returns straight away.
void cRdpDriver::AnswerRepeatedSyn(cRdpDataChannel* channel, const sockaddr_in& from)
{
    GUARD("cRdpDriver::AnswerRepeatedSyn");
    tSegment reply;
    reply.m_type = SEG_SYN_ACK;
    reply.m_byte = 1;
    reply.m_sequence = 0;
    reply.m_second = kSegmentMss;
    if (SendSegment(from, reply))
        return;
    // Given up: a channel nobody holds yet goes; one already handed out is closed for its owner.
    if (!channel->m_handedOut)
        SDELETE(channel);
    else
    {
        channel->m_state = cRdpDataChannel::STATE_CLOSED;
        channel->WakeAll();
    }
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Connecting.

int cRdpDriver::StartConnect(const char* host, int port)
{
    // Prepares the socket and address but sends nothing; UpdateConnectStatus does the handshake in
    // later calls. A host name is still resolved here and may block.
    GUARD("cRdpDriver::StartConnect");
    m_listening = 0;
    CloseSocket();
    const SOCKET s = OpenSocket(false, true);
    if (s == INVALID_SOCKET)
        return 0;
    m_socket = s;
    uint32_t address = 0;
    char name[128];
    if (!ResolveHost(host, &address, name, sizeof name))
    {
        CloseSocket();
        return 0;
    }
    m_port = port;
    snprintf(m_name, sizeof m_name, "%s", name);
    m_connectAddress = MakeSocketAddress(address, port);
    m_connectDone = 0;
    m_synOutstanding = 0;
    m_synAttempts = 0;
    m_synTime = 0;
    // Must follow CloseSocket, which clears it. While it is set PacketReceiver leaves the socket
    // alone, so the SYN_ACK is read by UpdateConnectStatus and not swallowed by the general
    // parser.
    m_connecting = 1;
    return 1;
    UNGUARD;
}

int cRdpDriver::SendSyn()
{
    tSegment syn;
    syn.m_type = SEG_SYN;
    syn.m_sequence = 0;
    syn.m_second = kSegmentMss;
    return SendSegment(m_connectAddress, syn);
}

// Builds the client's end once the ACK has been sent, so the channel starts established. The
// caller becomes its owner.
cRdpDataChannel* cRdpDriver::MakeConnectedChannel(const sockaddr_in& server, const tSegment& synAck)
{
    GUARD("cRdpDriver::MakeConnectedChannel");
    cRdpDataChannel* channel = SNEW cRdpDataChannel(m_defaultSegList, this);
    channel->m_peer = server;
    channel->m_state = cRdpDataChannel::STATE_ESTABLISHED;
    channel->m_peerInitialSequence = synAck.m_sequence;
    // The handshake used up number 1 in both directions: this end sends its first reliable segment
    // as 2, and with the in-order mark at 1 it expects the server's first to be 2 as well.
    channel->m_nextSequence = 2;
    channel->m_inOrder = 1;
    channel->m_peerMss = synAck.m_second;
    snprintf(channel->m_peerName, sizeof channel->m_peerName, "%s", m_name);
    // The constructor put the channel in m_pending, where it would wait for a Listen; a client's
    // channel goes straight to the served list.
    m_pending.erase(std::find(m_pending.begin(), m_pending.end(), channel));
    m_channels.push_back(channel);
    channel->m_handedOut = true;
    return channel;
    UNGUARD;
}

int cRdpDriver::UpdateConnectStatus(cLanDataChannel** out)
{
    // Does one step without waiting. It returns 1 while the attempt runs and after it has
    // succeeded, and 0 on failure. The channel is written to *out in a single call and *out is
    // untouched while waiting, so the caller should clear it first and watch it for success.
    GUARD("cRdpDriver::UpdateConnectStatus");
    // A connect that made its channel is over: the socket's datagrams are the channel's now.
    if (m_connectDone)
        return 1;
    // A send that fails and a SYN left unanswered for over 500 ms both count as an attempt, so a
    // silent server is given up after a little more than 5 seconds.
    if (m_synAttempts >= 10 || m_socket == INVALID_SOCKET)
    {
        m_connecting = 0;
        *out = nullptr;
        return 0;
    }
    const uint32_t now = GetTickCount();
    if (!m_synOutstanding)
    {
        if (SendSyn())
        {
            m_synTime = now;
            m_synOutstanding = 1;
        }
        else
            ++m_synAttempts;
        return 1;
    }
    // The reply goes into an address of its own: only the server the SYN went to may answer.
    uint8_t* const buffer = ReceiveArena().m_slots[0].m_buffer;
    for (int i = 0; i < kConnectReadsPerUpdate; ++i)
    {
        sockaddr_in from{};
        int truncated = 0;
        const int n = ReceiveDatagram(m_socket, buffer, kReceiveBufferSize, &from, &truncated);
        if (n < 0)
            break;
        if (!SameSocketAddress(from, m_connectAddress))
        {
            CountDrop(DROP_SYN_ACK_STRANGER, nullptr);
            continue;
        }
        // The length is tested first because an empty datagram would leave an earlier one's bytes
        // in the shared buffer. Other segments from the server are skipped here.
        if (n < 1 || buffer[0] != SEG_SYN_ACK)
            continue;
        tSegment synAck;
        if (ReadSegment(buffer, n, &synAck) <= 0)
        {
            CountDrop(DROP_TRUNCATED, &from);
            continue;
        }
        // A refusal is final: no further SYN is sent, and closing the socket also ends the
        // connecting state.
        if (!(synAck.m_byte & 1))
        {
            *out = nullptr;
            CloseSocket();
            return 0;
        }
        tSegment ack;
        ack.m_type = SEG_ACK;
        ack.m_byte = uint8_t(synAck.m_sequence);
        // Without the ACK no channel is made. The SYN stays outstanding, so the time-out below
        // leads to a new one.
        if (!SendSegment(m_connectAddress, ack))
            return 1;
        *out = MakeConnectedChannel(m_connectAddress, synAck);
        m_connectDone = 1;
        // Hands the reading of the socket back to PacketReceiver.
        m_connecting = 0;
        return 1;
    }
    if (uint32_t(now - m_synTime) > 500)
    {
        ++m_synAttempts;
        m_synOutstanding = 0;
    }
    return 1;
    UNGUARD;
}

cLanDataChannel* cRdpDriver::Connect(const char* host, int port)
{
    // The waiting form of StartConnect and UpdateConnectStatus. It reads the replies itself, so
    // m_connecting stays 0 and the frame's step has no part in the handshake.
    GUARD("cRdpDriver::Connect");
    m_listening = 0;
    CloseSocket();
    const SOCKET s = OpenSocket(false, true);
    if (s == INVALID_SOCKET)
        return nullptr;
    m_socket = s;
    uint32_t address = 0;
    char name[128];
    if (!ResolveHost(host, &address, name, sizeof name))
    {
        CloseSocket();
        return nullptr;
    }
    m_port = port;
    snprintf(m_name, sizeof m_name, "%s", host);
    m_connectAddress = MakeSocketAddress(address, port);
    uint8_t* const buffer = ReceiveArena().m_slots[0].m_buffer;
    for (int attempt = 0; attempt < 10; ++attempt)
    {
        SendSyn();
        if (!WaitForPacket(500))
            continue;
        sockaddr_in from{};
        int truncated = 0;
        const int n = ReceiveDatagram(m_socket, buffer, kReceiveBufferSize, &from, &truncated);
        if (n < 1)
            continue;
        if (!SameSocketAddress(from, m_connectAddress))
        {
            CountDrop(DROP_SYN_ACK_STRANGER, nullptr);
            continue;
        }
        tSegment synAck;
        if (buffer[0] != SEG_SYN_ACK || ReadSegment(buffer, n, &synAck) <= 0)
            continue;
        if (!(synAck.m_byte & 1))
        {
            CloseSocket();
            return nullptr;
        }
        tSegment ack;
        ack.m_type = SEG_ACK;
        ack.m_byte = uint8_t(synAck.m_sequence);
        // A lost chance to acknowledge costs one attempt; the next round begins with a fresh SYN.
        if (!SendSegment(m_connectAddress, ack))
            continue;
        // Must come before the channel is made, which copies m_name as its peer name.
        snprintf(m_name, sizeof m_name, "%s", name);
        return MakeConnectedChannel(m_connectAddress, synAck);
    }
    return nullptr;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The frame's step.

int cRdpDriver::RxTx()
{
    // Sends before it receives, so an acknowledgement read in this call affects the transmissions
    // of the next. With m_threaded set it does nothing but return that value; otherwise -1 means
    // there is no socket.
    GUARD("cRdpDriver::RxTx");
    if (m_threaded)
        return m_threaded;
    PacketDispatcher();
    return PacketReceiver();
    UNGUARD;
}

void cRdpDriver::PacketDispatcher()
{
    GUARD("cRdpDriver::PacketDispatcher");
    ExpirePending();
    const uint32_t now = GetTickCount();
    m_enrolled.clear();
    // Channels that stay are moved down over those that leave: from A, B, C with B dead, C takes
    // index 1 and the list shrinks to 2. Leaving the list deletes nothing, as the owner still
    // holds the channel. Nothing called in this loop may add or remove channels.
    size_t kept = 0;
    for (size_t i = 0; i < m_channels.size(); ++i)
    {
        cRdpDataChannel* channel = m_channels[i];
        bool keep = true;
        if (!channel->PingClient())
        {
            channel->m_state = cRdpDataChannel::STATE_CLOSED;
            channel->WakeAll();
            keep = false;
        }
        else if (channel->m_state == cRdpDataChannel::STATE_CLOSING)
        {
            // A closing channel stays listed so that ParseSegment can answer a peer still sending
            // with RST. Once the wait is over it becomes closed here, and the next pass takes it
            // off the list.
            if (uint32_t(now - channel->m_closeTime) > cRdpDataChannel::kCloseWait)
                channel->m_state = cRdpDataChannel::STATE_CLOSED;
        }
        else if (channel->m_state == cRdpDataChannel::STATE_CLOSED ||
                 channel->m_state == cRdpDataChannel::STATE_RESET)
        {
            // A RST merely marks the channel as reset; this step turns that into closed and sets
            // its events.
            channel->m_state = cRdpDataChannel::STATE_CLOSED;
            channel->WakeAll();
            keep = false;
        }
        else if (cSegmentList* list = channel->m_segList)
        {
            // Begin places the list's own cursor, which Get and Next then use, so nothing else may
            // walk the list until the rounds are over. The first segment's number becomes the
            // window base for the whole pass.
            const cSegmentList::tPosition at = list->Begin();
            if (at != list->End())
                m_enrolled.push_back({channel, at, uint32_t(list->Get()->m_sequence), false});
        }
        if (keep)
            m_channels[kept++] = channel;
    }
    m_channels.resize(kept);

    // Rounds: each considers one segment of every enrolled list, so channels share the socket
    // and the budget fairly. What goes out leaves in batches.
    m_batching = true;
    for (bool more = true; more;)
    {
        more = false;
        // With three segments in list A and one in B, the order is A1, B1, A2, A3, so a long queue
        // cannot starve a short one.
        for (tEnrolled& e : m_enrolled)
        {
            if (e.m_done)
                continue;
            cSegmentList* list = e.m_channel->m_segList;
            // False means no later segment of this list can have its first transmission in this
            // pass, so the channel drops out while the others go on.
            if (!e.m_channel->Transmit(list->Get(), e.m_windowBase))
            {
                e.m_done = true;
                continue;
            }
            e.m_position = list->Next();
            if (e.m_position == list->End())
                e.m_done = true;
            else
                more = true;
        }
    }
    m_batching = false;
    // The batch holds pointers to bytes owned elsewhere, so the remainder must leave before
    // control returns to code that may release them.
    FlushBatch();
    m_enrolled.clear();
    UNGUARD;
}

int cRdpDriver::PacketReceiver()
{
    GUARD("cRdpDriver::PacketReceiver");
    if (m_socket == INVALID_SOCKET)
        return -1;
    // Handshake replies belong to UpdateConnectStatus until the connect has ended.
    if (m_connecting)
        return 0;
    tReceiveArena& arena = ReceiveArena();
    // The acknowledgements of a batch of datagrams leave together.
    m_batching = true;
    for (int count = 0;;)
    {
        if (m_stop || m_socket == INVALID_SOCKET)
            break;
        // Bounds the time one frame spends receiving, however fast datagrams arrive.
        if (count >= kMaxDatagramsPerRxTx)
        {
            // The rest waits for the next frame.
            ++m_drops[DROP_DRAIN_LIMIT];
            break;
        }
        // Asks for no more than the limit still allows: with 5 left it asks for 5, with 100 left
        // for 16.
        const int want = kMaxDatagramsPerRxTx - count < kReceiveSlots ? kMaxDatagramsPerRxTx - count : kReceiveSlots;
        const int n = ReceiveDatagrams(m_socket, arena.m_slots, want);
        if (n < 0)
        {
            ++m_drops[DROP_RECEIVE_ERROR];
            LogPrintf(LOG_NET, "RdpDriver: receive failed (error=%d)\n", WSAGetLastError());
            break;
        }
        // The socket is tested again for each datagram, and the rest of the batch is abandoned if
        // handling one has closed it.
        for (int i = 0; i < n && m_socket != INVALID_SOCKET; ++i)
        {
            const tInDatagram& in = arena.m_slots[i];
            m_receiveSize = in.m_length;
            if (in.m_length == 0)
                CountDrop(DROP_EMPTY_DATAGRAM, &in.m_from);
            else if (in.m_length > in.m_capacity)
                CountDrop(DROP_BAD_LENGTH, &in.m_from);
            else
                ParseDatagram(in.m_from, in.m_buffer, in.m_length);
        }
        // Dropped datagrams count as well, so a flood of malformed ones uses up the limit like any
        // other.
        count += n;
        FlushBatch();
        // Fewer than asked for: the socket was empty a moment ago; the rest is the next frame's.
        if (n < want)
            break;
    }
    m_batching = false;
    FlushBatch();
    return 0;
    UNGUARD;
}

// A datagram may hold several segments back to back: a 2-byte ACK followed by a 10-byte segment
// moves the offset from 0 to 2 to 12. A result below 1 abandons the rest, because the start of the
// next segment is then unknown.
void cRdpDriver::ParseDatagram(const sockaddr_in& from, const uint8_t* bytes, int length)
{
    GUARD("cRdpDriver::ParseDatagram");
    for (int at = 0; at < length;)
    {
        const int used = ParseSegment(from, bytes + at, length - at);
        if (used < 1)
            break;
        at += used;
    }
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The parser.

int cRdpDriver::ParseSegment(const sockaddr_in& from, const uint8_t* bytes, int length)
{
    // Returns the number of bytes used, or 0 to make ParseDatagram ignore the rest. State checks
    // on the sender's channel come before decoding, so closed channels take in nothing more.
    GUARD("cRdpDriver::ParseSegment");
    if (length < 1)
        return 0;
    const int type = bytes[0];
    // Looked up again for each segment, because an earlier one in the same datagram may have
    // created or deleted the channel.
    cRdpDataChannel* channel = LookupChannel(from);
    // Search traffic is exempt: it belongs to no connection and must work whatever the state of a
    // channel with the same address.
    if (channel && type != SEG_SERVERINFO_REQUEST && type != SEG_SERVERINFO)
    {
        if (channel->m_state == cRdpDataChannel::STATE_CLOSING)
        {
            // How a closed peer learns; every segment restarts the close wait.
            channel->m_closeTime = GetTickCount();
            const uint8_t rst = SEG_RST;
            SendDatagramTo(channel->m_peer, &rst, 1);
            // Claims the whole remainder, so a datagram of many segments draws a single RST.
            return length;
        }
        if (channel->m_state == cRdpDataChannel::STATE_CLOSED || channel->m_state == cRdpDataChannel::STATE_RESET)
        {
            CountDrop(DROP_CLOSED_CHANNEL, nullptr);
            return 0;
        }
    }
    if (m_ignoreRemotes && !IsLocalConnection(from))
    {
        CountDrop(DROP_REMOTE_IGNORED, &from);
        return 0;
    }
    tSegment segment;
    const int size = ReadSegment(bytes, length, &segment);
    if (size <= 0)
    {
        // A negative size is the negated reason for the failure; anything without a case of its
        // own counts as truncated.
        switch (-size)
        {
        case SEGMENT_UNKNOWN_TYPE: CountDrop(DROP_UNKNOWN_TYPE, &from); break;
        case SEGMENT_BAD_LENGTH: CountDrop(DROP_BAD_LENGTH, &from); break;
        default: CountDrop(DROP_TRUNCATED, &from); break;
        }
        return 0;
    }
    const uint32_t now = GetTickCount();
    // Set only after the segment has decoded properly, so malformed bytes do not keep a dead
    // peer's channel alive.
    if (channel)
        channel->m_lastHeardTime = now;
    // Segments without a channel are counted here, and most callers still return the segment's
    // size so that the rest of the datagram is parsed.
    const auto needChannel = [&]() -> bool
    {
        if (channel)
            return true;
        CountDrop(DROP_NO_CHANNEL, &from);
        return false;
    };

    switch (type)
    {
    case SEG_SYN:
        if (channel)
            AnswerRepeatedSyn(channel, from);
        else if (m_listening)
            Accept(from, segment);
        else
            CountDrop(DROP_NO_CHANNEL, &from);
        return size;
    // Connect and UpdateConnectStatus read the handshake's reply themselves, so one arriving here
    // is a late repeat and is skipped.
    case SEG_SYN_ACK:
        return size;
    case SEG_ACK:
        if (!needChannel())
            return size;
        // The ACK that completes the handshake carries the low byte of m_nextSequence, which is 1
        // in a new channel. Other acknowledgements are for reliable segments and go to OnAck.
        if (channel->m_state == cRdpDataChannel::STATE_SYN_RECEIVED &&
            uint8_t(channel->m_nextSequence) == segment.m_byte)
        {
            channel->m_state = cRdpDataChannel::STATE_ESTABLISHED;
            ++channel->m_nextSequence;
            channel->m_lastReceiveTime = now;
            m_newConnection.Set();
        }
        else
            channel->OnAck(segment.m_byte);
        return size;
    case SEG_DATA:
    {
        if (!needChannel())
            return size;
        if (channel->m_state == cRdpDataChannel::STATE_SYN_RECEIVED)
        {
            // The handshake's ACK was lost: the first DATA completes it.
            channel->m_state = cRdpDataChannel::STATE_ESTABLISHED;
            // The same step as for the handshake's ACK, so numbering continues at 2 whichever of
            // the two arrives first.
            ++channel->m_nextSequence;
            m_newConnection.Set();
        }
        ++m_receivedPackets;
        // The payload is copied because the receive buffer is used again, and CheckAOS takes over
        // the block, so it is not freed here. The extra byte keeps the request above zero for an
        // empty payload.
        uint8_t* payload = static_cast<uint8_t*>(SMALLOC(size_t(segment.m_payloadLength) + 1));
        if (segment.m_payloadLength > 0)
            memcpy(payload, segment.m_payload, size_t(segment.m_payloadLength));
        // Counts the whole segment, header included, before CheckAOS decides, so repeated and
        // refused DATA is counted too.
        channel->m_reliableBytesReceived += size;
        if (!channel->CheckAOS({segment.m_sequence, segment.m_payloadLength, payload}))
            ++m_drops[DROP_OUT_OF_WINDOW];
        return size;
    }
    case SEG_RST:
        for (auto it = m_channels.rbegin(); it != m_channels.rend(); ++it)
            if (SameSocketAddress((*it)->m_peer, from))
            {
                (*it)->m_state = cRdpDataChannel::STATE_RESET;
                break;
            }
        return size;
    case SEG_NUL:
        if (needChannel())
        {
            channel->m_lastReceiveTime = now;
            tSegment reply;
            reply.m_type = SEG_NUL_ACK;
            reply.m_byte = uint8_t(segment.m_sequence);
            // The send time is updated only when the reply really left, as it records this end's
            // own traffic.
            if (SendSegment(from, reply))
                channel->m_lastSendTime = now;
        }
        return size;
    case SEG_NUL_ACK:
        if (needChannel())
            channel->m_lastReceiveTime = now;
        return size;
    case SEG_RESEND:
        if (needChannel())
            channel->Resend(segment.m_sequence);
        return size;
    case SEG_UNRELIABLE:
        if (needChannel())
            channel->OnUnreliable(segment.m_sequence, segment.m_payload, segment.m_payloadLength);
        return size;
    case SEG_SERVERINFO_REQUEST:
        AnswerServerInfoRequest(from);
        return size;
    case SEG_SERVERINFO:
        if (!m_searchOpen)
            CountDrop(DROP_SERVERINFO_UNSOLICITED, nullptr);
        else
            TakeServerInfo(from, segment);
        return size;
    case SEG_TIME_REQ:
        if (needChannel())
        {
            tSegment reply;
            reply.m_type = SEG_TIME;
            // Milliseconds since this driver's epoch as an unsigned difference, which stays right
            // when the tick counter wraps.
            reply.m_sequence = now - m_clockEpoch;
            SendSegment(from, reply);
        }
        return size;
    case SEG_TIME:
        if (needChannel())
            channel->OnTime(segment.m_sequence);
        return size;
    case SEG_ROUNDTRIPREQ:
        if (needChannel())
        {
            const uint8_t reply = SEG_ROUNDTRIP;
            SendDatagramTo(from, &reply, 1);
        }
        // Returning 0 ends the datagram, so nothing after a round-trip request is parsed.
        return 0;
    case SEG_ROUNDTRIP:
        if (needChannel())
            channel->OnRoundTrip();
        return 0;
    default:
        return 0;
    }
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The local-network search.

void cRdpDriver::AnswerServerInfoRequest(const sockaddr_in& from)
{
    // Needs no channel, since a searching client has none yet. Without a server info block the
    // request is ignored in silence.
    GUARD("cRdpDriver::AnswerServerInfoRequest");
    if (!m_serverInfo || m_serverInfoSize <= 0)
        return;
    const uint32_t own = OwnHostAddress();
    // A machine's own broadcast also reaches itself; leaving it unanswered keeps a server from
    // being listed there under its own address.
    if (own != 0 && from.sin_addr.s_addr == own)
        return;
    // A one-byte request draws the whole block: answers are rate-limited so the server cannot
    // be used to flood a third party.
    const uint32_t now = GetTickCount();
    if (uint32_t(now - m_answerSecond) >= 1000)
    {
        m_answerSecond = now;
        m_answersThisSecond = 0;
    }
    // Emptying the map forgets the counts per source, but the total for the second is kept
    // separately and still holds.
    if (m_answerRate.size() >= size_t(kMaxRateEntries))
        m_answerRate.clear();
    tRate& rate = m_answerRate[from.sin_addr.s_addr];
    // A count of 0 marks an entry just created, whose second has yet to be set.
    if (uint32_t(now - rate.m_second) >= 1000 || rate.m_count == 0)
    {
        rate.m_second = now;
        rate.m_count = 0;
    }
    // Both limits are tested before either count is raised, so a refused request uses up no
    // allowance.
    if (rate.m_count >= kAnswersPerSourcePerSecond || m_answersThisSecond >= kAnswersPerSecond)
    {
        CountDrop(DROP_SERVERINFO_REQUEST_LIMITED, nullptr);
        return;
    }
    ++rate.m_count;
    ++m_answersThisSecond;
    // The block goes out exactly as stored, so it must already be a complete segment with its type
    // byte.
    SendDatagramTo(from, m_serverInfo, m_serverInfoSize);
    UNGUARD;
}

void cRdpDriver::TakeServerInfo(const sockaddr_in& from, const tSegment& segment)
{
    // Keeps one record per address whatever the port, so repeated answers add nothing. The name
    // look-up may block the frame; if it fails the dotted address serves as the name.
    GUARD("cRdpDriver::TakeServerInfo");
    // Known addresses and a full list are settled before the blocking name look-up.
    for (const tLanServerInfo& listed : m_serverInfoList)
        if (listed.m_address == from.sin_addr.s_addr)
            return;
    if (int(m_serverInfoList.size()) >= kMaxServerInfos)
    {
        ++m_serverInfoOverflows;
        return;
    }
    tLanServerInfo record{};
    if (!ReverseLookupAddress(from.sin_addr.s_addr, record.m_hostName, sizeof record.m_hostName))
        FormatDottedAddress(from.sin_addr.s_addr, record.m_hostName, sizeof record.m_hostName);
    record.m_address = from.sin_addr.s_addr;
    // The port is turned to host order while the address stays in network order.
    record.m_port = ntohs(from.sin_port);
    record.m_infoLength = uint32_t(segment.m_payloadLength);
    if (segment.m_payloadLength > 0)
    {
        // The payload lies in the receive buffer, which later datagrams overwrite, so the record
        // needs its own copy. An empty payload leaves m_info null.
        record.m_info = static_cast<uint8_t*>(SMALLOC(size_t(segment.m_payloadLength)));
        memcpy(record.m_info, segment.m_payload, size_t(segment.m_payloadLength));
    }
    AddServerInfo(&record);
    UNGUARD;
}

int cRdpDriver::RequestServerList(int port)
{
    // Starts a search and returns without waiting: answers are collected by later RxTx calls until
    // the first GetServerInfo. A socket already open is used again; otherwise one is made for the
    // search.
    GUARD("cRdpDriver::RequestServerList");
    bool made = false;
    if (m_socket == INVALID_SOCKET)
    {
        const SOCKET s = OpenUdpSocket();
        if (s == INVALID_SOCKET)
        {
            LogPrintf(LOG_NET, "RequestServerInfo: failed to create search socket (err=%d)!\n", WSAGetLastError());
            return 0;
        }
        SetSocketOption(s, IPPROTO_TCP, 1, 1);
        SetSocketOption(s, SOL_SOCKET, SO_RCVBUF, kSocketBufferSize);
        SetSocketOption(s, SOL_SOCKET, SO_SNDBUF, kSocketBufferSize);
        SetSocketOption(s, SOL_SOCKET, SO_REUSEADDR, 1);
        // Without this option the system refuses to send to the broadcast address.
        SetSocketOption(s, SOL_SOCKET, SO_BROADCAST, 1);
        const int bindPort = g_searchBindPort;
        // A failed bind is logged and the search goes on, because an unbound UDP socket gets a
        // free port with its first send.
        if (BindSocket(s, INADDR_ANY, bindPort) != 0)
            LogPrintf(LOG_SYSTEM, "RequestServerInfo: Failed to bind to %d. error=%d\n", bindPort, WSAGetLastError());
        m_socket = s;
        made = true;
    }
    // Remembers whose socket it is: GetServerInfo closes one made for the search and leaves one
    // that was already open.
    m_searchSocketFound = made ? 0 : 1;
    ClearServerInfoList();
    const uint32_t target = g_searchTarget != 0 ? g_searchTarget : INADDR_BROADCAST;
    const uint8_t request = SEG_SERVERINFO_REQUEST;
    if (!SendDatagramTo(MakeSocketAddress(target, port), &request, 1))
    {
        LogPrintf(LOG_NET, "RequestServerInfo: sendto failed error=%d!\n", WSAGetLastError());
        CloseSocket();
        return 0;
    }
    m_listening = 1;
    m_port = made ? GetSocketPort(m_socket) : kRdpGamePort;
    m_searchOpen = 1;
    return 1;
    UNGUARD;
}

int cRdpDriver::GetServerInfo(tLanServerInfo* out)
{
    GUARD("cRdpDriver::GetServerInfo");
    // The first take ends the search: later answers are not waited for.
    const bool searching = m_searchOpen != 0;
    // The flag is read before it is cleared, so only the first take after a request closes the
    // socket. A later take must not close one that has since been opened for a connection.
    m_searchOpen = 0;
    if (searching && m_searchSocketFound == 0)
    {
        m_listening = 0;
        m_port = -1;
        CloseSocket();
    }
    return cLanDriver::GetServerInfo(out);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Statistics.

int cRdpDriver::QueryInfo(int kind, void* out, int outSize)
{
    // Each answer is a 4-byte integer. It is copied with memcpy, so the output need not be
    // aligned; an unknown kind returns 0 and leaves it untouched.
    if (outSize < 4 || !out)
        return 0;
    int value;
    switch (kind)
    {
    case 1: value = int(m_channels.size()); break;
    case 2: value = m_synReceived; break;
    case 3: value = m_synRefused; break;
    case 4: value = m_synAccepted; break;
    case 5: value = m_sendDelay; break;
    case 6: value = int(m_bandwidth); break;
    case 7: value = m_maxChannels; break;
    default: return 0;
    }
    memcpy(out, &value, sizeof value);
    return 1;
}

void cRdpDriver::DumpStatistics()
{
    LogMsg(4, "STATISTICS ---\n");
    LogMsg(4, "Resends count: %d\n", m_resends);
    // First transmissions and resends are counted apart: 100 sent and 7 resent print as 100 (107
    // with resends).
    LogMsg(4, "Sent packets: %d (%d with resends)\n", m_sentPackets, m_sentPackets + m_resends);
    LogMsg(4, "Received packets: %d\n", m_receivedPackets);
    LogMsg(4, "Read requests: %d\n", m_readRequests);
    LogMsg(4, "Bandwidth %d bytes/sec\n", int(m_bandwidth));
}
