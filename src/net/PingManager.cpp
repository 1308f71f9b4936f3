/*
 * Measures round trips to hosts with ICMP echo requests over one socket that the manager opens
 * when it is made. AddPing puts a host in the table; PollPing, which has to be called again and
 * again, first moves the entries through due, waiting and answered, then empties the socket and
 * matches replies to entries by source address. The performance counter travels inside the request
 * and comes back in the reply, so DecodeResponse needs no stored start time. GetPing only hands
 * out the text that PollPing last left in the entry.
 */
#include "net/PingManager.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "platform/Time.h"

#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/icmp.h>
#endif

namespace
{
// Read only in the constructor: a manager that already has its socket keeps it when this changes.
int g_forceNoSocket = 0;

int DefaultSend(SOCKET s, const uint8_t* packet, int size, const sockaddr_in& to, void*)
{
    return SendDatagram(s, packet, size, to);
}

// Enough to empty the socket's queue each step: only echo replies reach it where the filter
// exists, and the replies to other processes' pings are the most that can wait there.
constexpr int kMaxRepliesPerStep = 1024;
// Milliseconds an answered entry rests before PollPing makes its next request due.
constexpr uint32_t kRepingAfter = 5000;

// On Linux a raw ICMP socket receives every ICMP message of the host (unreachables, other
// programs' traffic, our own requests on the loopback); under load those fill its queue and the
// replies we wait for are dropped. The kernel can keep everything but echo replies out.
void KeepOnlyEchoReplies(SOCKET s)
{
#if defined(__linux__) && defined(ICMP_FILTER)
    icmp_filter filter{};
    // A set bit blocks the ICMP type of that number. Echo reply is type 0, so the mask 0xFFFFFFFE
    // lets that one type through.
    filter.data = ~(1u << ICMP_ECHOREPLY);
    // A refusal is only logged, since DecodeResponse rejects other message types anyway; the
    // filter just saves queue space.
    if (setsockopt(s, SOL_RAW, ICMP_FILTER, &filter, sizeof filter) != 0)
        LogPrintf(LOG_NET, "The ICMP socket takes no filter; every ICMP message reaches it\n");
#else
    (void)s;
#endif
}
}

// ---------------------------------------------------------------------------------------------
// cPing

uint16_t cPing::OwnIdentifier()
{
    // A process id may need more than 16 bits. Requests and the matching of replies use the same
    // cut value, so they still agree.
    return uint16_t(getpid());
}

uint16_t cPing::CheckSum(const uint8_t* bytes, int size)
{
    uint32_t sum = 0;
    int i = 0;
    for (; i + 1 < size; i += 2)
        sum += uint32_t(bytes[i] << 8 | bytes[i + 1]);
    if (i < size)
        sum += uint32_t(bytes[i]) << 8;
    // Folds the carries back in. FF FF 00 02 sums to 0x10001, folds to 0x0002 and gives 0xFFFD.
    // The first fold can itself carry (0x1FFFF becomes 0x10000), hence the second one below.
    sum = (sum >> 16) + (sum & 0xFFFF);
    sum += sum >> 16;
    return uint16_t(~sum);
}

void cPing::FillIcmpData(uint8_t* packet, int packetSize, const void* data, int dataSize,
                         uint16_t sequence)
{
    if (packetSize < 8)
        return;
    packet[0] = 8;
    packet[1] = 0;
    // The checksum field has to be zero while the sum is taken, or its old content would count.
    packet[2] = packet[3] = 0;
    const uint16_t id = OwnIdentifier();
    // Copied in host byte order; DecodeResponse reads it back the same way, so no swap is needed
    // on either side.
    memcpy(packet + 4, &id, 2);
    packet[6] = uint8_t(sequence >> 8);
    packet[7] = uint8_t(sequence);
    if (packetSize > 16)
    {
        memset(packet + 16, 'E', size_t(packetSize - 16));
        // In the 24-byte packet of PollPing 8 bytes fit, so its 8 data bytes replace the whole
        // filling. Longer data is cut.
        const int fits = dataSize < packetSize - 16 ? dataSize : packetSize - 16;
        if (fits > 0)
            memcpy(packet + 16, data, size_t(fits));
    }
    // The sum covers offsets 8 to 15 too, so the caller must have written them before this call; a
    // later change would spoil the checksum.
    const uint16_t sum = CheckSum(packet, packetSize);
    packet[2] = uint8_t(sum >> 8);
    packet[3] = uint8_t(sum);
}

double cPing::DecodeResponse(const uint8_t* datagram, int length, const sockaddr_in*,
                             int noIpHeader, int identifier, int sequence)
{
    if (!datagram || length <= 0)
        return -1;
    int header = 0;
    if (!noIpHeader)
    {
        // The low four bits of the first byte give the IP header length in 32-bit words: 5 means
        // 20 bytes, the least a valid header has. Options make it longer, so the ICMP part has no
        // fixed offset.
        header = (datagram[0] & 0x0F) * 4;
        if (header < 20)
            return -1;
    }
    // The ICMP header (8 bytes) and the echoed counter (8 bytes) must be there.
    if (length - header < 16)
        return -1;
    const uint8_t* icmp = datagram + header;
    // Type 0 is an echo reply. Our own request, type 8, can come back on the loopback and is
    // turned away here.
    if (icmp[0] != 0)
        return -1;
    uint16_t id;
    memcpy(&id, icmp + 4, 2);
    const uint16_t expected = identifier < 0 ? OwnIdentifier() : uint16_t(identifier);
    if (id != expected)
        return -1;
    // Rejects a late reply to an earlier request, whose counter would give a round trip that is
    // too long.
    if (sequence >= 0 && (icmp[6] << 8 | icmp[7]) != sequence)
        return -1;
    int64_t sent;
    memcpy(&sent, icmp + 8, 8);
    int64_t now = 0;
    int64_t frequency = 1;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    // The counter came back from the network: one from the future or below zero is not ours.
    if (sent < 0 || sent > now || frequency <= 0)
        return -1;
    // Frequency times 0.000001 is the ticks in one microsecond: at 10000000 ticks a second, 5000
    // ticks are 500 microseconds.
    return double(now - sent) / (double(frequency) * 0.000001);
}

// ---------------------------------------------------------------------------------------------
// cPingManager

void cPingManager::ForceNoSocket(int on)
{
    g_forceNoSocket = on;
}

cPingManager::cPingManager() : m_send(DefaultSend)
{
    GUARD("cPingManager::cPingManager");
    if (g_forceNoSocket)
        return;
    // The raw socket is tried first and the ping socket only when it is refused. If both fail,
    // m_socket stays invalid and the other methods return early or find an empty table.
    m_socket = OpenIcmpSocket(ICMP_SOCKET_RAW);
    if (m_socket != INVALID_SOCKET)
    {
        m_kind = ICMP_SOCKET_RAW;
        m_identifier = cPing::OwnIdentifier();
        KeepOnlyEchoReplies(m_socket);
        return;
    }
    m_socket = OpenIcmpSocket(ICMP_SOCKET_PING);
    if (m_socket != INVALID_SOCKET)
    {
        // The kernel puts the socket's port in place of our identifier: bind to learn it.
        m_kind = ICMP_SOCKET_PING;
        BindSocket(m_socket, 0, 0);
        sockaddr_in local{};
        socklen_t size = sizeof local;
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&local), &size);
        uint16_t id;
        // The port's bytes are taken as they lie, without a swap, because DecodeResponse compares
        // them with the raw identifier bytes of the reply.
        memcpy(&id, &local.sin_port, 2);
        m_identifier = id;
    }
    UNGUARD;
}

cPingManager::~cPingManager()
{
    GUARD("cPingManager::~cPingManager");
    if (m_socket >= 0)
        closesocket(m_socket);
    m_socket = INVALID_SOCKET;
    m_table.clear();
    UNGUARD;
}

void cPingManager::SetSendStep(tSendStep step, void* context)
{
    // A null step brings the default back, so PollPing can call m_send unchecked.
    m_send = step ? step : DefaultSend;
    m_sendContext = context;
}

int cPingManager::AddPing(const char* host, int timeout, int textSize)
{
    GUARD("cPingManager::AddPing");
    // Tested before the look-up, so that no resolver query is spent on a ping that cannot be sent.
    if (m_socket < 0)
        return -1;
    uint32_t address = 0;
    if (!LookupHostAddress(host, &address))
        return -1;
    return AddPingAddress(address, timeout, textSize);
    UNGUARD;
}

int cPingManager::AddPingAddress(uint32_t address, int timeout, int textSize)
{
    GUARD("cPingManager::AddPingAddress");
    if (m_socket < 0)
        return -1;
    const sockaddr_in where = MakeSocketAddress(address, 0);
    // One entry per address, because replies are matched by address alone. The listed entry keeps
    // its own timeout; the one passed here is ignored.
    if (tEntry* listed = GetByAddr(where))
        return listed->m_id;
    tEntry entry{};
    entry.m_id = m_nextId;
    entry.m_address = where;
    entry.m_state = 0;
    entry.m_textSize = textSize & 0xFF;
    entry.m_timeout = timeout;
    snprintf(entry.m_text, sizeof entry.m_text, "%s", "Pinging");
    m_table[m_nextId] = entry;
    return m_nextId++;
    UNGUARD;
}

void cPingManager::PollPing()
{
    GUARD("cPingManager::PollPing");
    if (m_socket < 0)
        return;
    // One time for the whole step: sends, time-outs and answers of this call are all stamped with
    // it.
    const uint32_t now = GetTickCount();
    for (auto& [id, entry] : m_table)
    {
        // An entry takes one transition per call. One that times out or has rested becomes due now
        // and is sent in the next call; until an answer or time-out rewrites it, its old text
        // stays visible.
        switch (entry.m_state)
        {
        case 0:
        {
            uint8_t packet[cPing::kEchoSize];
            int64_t counter = 0;
            QueryPerformanceCounter(&counter);
            // Goes in before FillIcmpData, whose checksum includes it.
            memcpy(packet + 8, &counter, 8);
            // Each request its own sequence number, never 0: a reply answers this request only.
            if (++m_lastSequence == 0)
                m_lastSequence = 1;
            entry.m_sequence = m_lastSequence;
            cPing::FillIcmpData(packet, sizeof packet, "12345678", 8, entry.m_sequence);
            // A failed send is not noticed: the entry times out.
            m_send(m_socket, packet, sizeof packet, entry.m_address, m_sendContext);
            entry.m_state = 1;
            entry.m_sendTime = now;
            break;
        }
        case 1:
            // The unsigned difference survives the wrap of the tick count: sent at 0xFFFFFFF0 and
            // polled at 0x10 gives 32 ms. Widening to 64 bits keeps a negative timeout negative,
            // so it expires at the next poll.
            if (int64_t(uint32_t(now - entry.m_sendTime)) > int64_t(entry.m_timeout))
            {
                snprintf(entry.m_text, sizeof entry.m_text, "%s", "Timeout");
                entry.m_state = 0;
            }
            break;
        case 2:
            if (uint32_t(now - entry.m_answerTime) > kRepingAfter)
                entry.m_state = 0;
            break;
        default:
            break;
        }
    }
    for (int i = 0; i < kMaxRepliesPerStep; ++i)
    {
        uint8_t reply[1024];
        sockaddr_in from{};
        int truncated = 0;
        const int n = ReceiveDatagram(m_socket, reply, sizeof reply, &from, &truncated);
        if (n < 0)
            break;
        tEntry* entry = GetByAddr(from);
        // Datagrams from unlisted hosts, and second answers to the same request, are read and
        // dropped.
        if (!entry || entry->m_state != 1)
            continue;
        // The length is capped at the buffer size, so decoding never reads past what was stored
        // even if a larger datagram length is reported.
        const double t =
            cPing::DecodeResponse(reply, n > int(sizeof reply) ? int(sizeof reply) : n, &from,
                                  m_kind == ICMP_SOCKET_PING, m_identifier, entry->m_sequence);
        if (t < 0)
            continue;
        const int answers = entry->m_answers;
        // Running mean without stored samples: two answers averaging 300 and a new one of 600 give
        // (2 * 300 + 600) / 3 = 400. Time-outs do not enter it.
        entry->m_mean = answers == 0 ? float(t) : float((double(answers) * entry->m_mean + t) / (answers + 1));
        ++entry->m_answers;
        FormatMean(entry->m_mean, entry->m_text);
        entry->m_answerTime = now;
        entry->m_state = 2;
    }
    UNGUARD;
}

void cPingManager::FormatMean(float mean, char (&text)[32])
{
    // The mean is in microseconds, so 1234.5 shows as "1.23 ms" and 250 as "250.00 us".
    const int written = mean >= 1000.0f ? snprintf(text, sizeof text, "%.02f ms", mean * 0.001)
                                        : snprintf(text, sizeof text, "%.02f us", double(mean));
    if (written < 0 || written >= int(sizeof text))
        snprintf(text, sizeof text, "%s", "> 1e6 ms");
}

// The pointer leads into the table entry: PollPing changes the text behind it, and RemoveAllPings
// or the destructor ends its life.
const char* cPingManager::GetPing(int id)
{
    auto found = m_table.find(id);
    return found == m_table.end() ? "Error" : found->second.m_text;
}

void cPingManager::RemoveAllPings()
{
    // m_nextId is not reset, so an id handed out before finds nothing and reads "Error" rather
    // than another host's time.
    m_table.clear();
}

// Ports are not compared, as ICMP has none. The pointer stays valid while entries are added, since
// a map does not move its nodes.
cPingManager::tEntry* cPingManager::GetByAddr(const sockaddr_in& address)
{
    for (auto& [id, entry] : m_table)
        if (entry.m_address.sin_addr.s_addr == address.sin_addr.s_addr)
            return &entry;
    return nullptr;
}
