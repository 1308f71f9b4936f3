/*
 * Wraps Linux datagram and ICMP sockets, name lookup and address text in a small Winsock-like
 * interface. Failing system calls mostly pass through Fail, which saves errno per thread for
 * WSAGetLastError to return later. Sends and receives never block, so a caller that wants to wait
 * does so in SocketReadable first. IPv4 addresses travel as 32-bit words already in network order,
 * while ports are plain ints converted at the edges.
 */
#include "platform/net/Socket.h"

#include <arpa/inet.h>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netdb.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

static_assert(std::endian::native == std::endian::little,
              "addresses are kept in network order inside little-endian words");

namespace
{
// Success does not clear it, so the value means something only right after a call that reported
// failure.
thread_local int t_socketError = 0;

// Must run before any other library call, which could overwrite errno.
int Fail()
{
    t_socketError = errno;
    return SOCKET_ERROR;
}
} // namespace

int WSAGetLastError()
{
    return t_socketError;
}

SOCKET OpenUdpSocket()
{
    const SOCKET s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (s < 0)
        return Fail();
    return s;
}

SOCKET OpenIcmpSocket(eIcmpSocketKind kind)
{
    const int type = kind == ICMP_SOCKET_RAW ? SOCK_RAW : SOCK_DGRAM;
    const SOCKET s = socket(AF_INET, type | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (s < 0)
        return Fail();
    return s;
}

int closesocket(SOCKET s)
{
    if (close(s) != 0)
        return Fail();
    return 0;
}

int BindSocket(SOCKET s, uint32_t address, int port)
{
    // The later cast to 16 bits would turn 65536 into 0, and port 0 asks the kernel to choose a
    // free port. GetSocketPort then tells which one it took.
    if (port < 0 || port > 65535)
    {
        t_socketError = EINVAL;
        return SOCKET_ERROR;
    }
    const sockaddr_in local = MakeSocketAddress(address, port);
    if (bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
        return Fail();
    return 0;
}

int GetSocketPort(SOCKET s)
{
    sockaddr_in local{};
    socklen_t size = sizeof local;
    if (getsockname(s, reinterpret_cast<sockaddr*>(&local), &size) != 0)
    {
        Fail();
        // Cannot be mistaken for a port, which lies between 0 and 65535.
        return -1;
    }
    return ntohs(local.sin_port);
}

int SendDatagram(SOCKET s, const void* data, int length, const sockaddr_in& to)
{
    // Cast to size_t, a negative length would become a huge one.
    if (length < 0)
    {
        t_socketError = EINVAL;
        return SOCKET_ERROR;
    }
    // With a full send buffer this fails with EAGAIN instead of waiting.
    const ssize_t sent = sendto(s, data, size_t(length), MSG_DONTWAIT | MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (sent < 0)
        return Fail();
    return int(sent);
}

// An empty queue is reported as SOCKET_ERROR with EAGAIN, while 0 means a datagram without
// payload. The result may exceed capacity: 1500 bytes arriving for a 1024-byte buffer return 1500
// with truncated set to 1, yet only 1024 bytes were stored.
int ReceiveDatagram(SOCKET s, void* buffer, int capacity, sockaddr_in* from, int* truncated)
{
    sockaddr_in sender{};
    socklen_t size = sizeof sender;
    // MSG_TRUNC makes the result the datagram's real length, so a cut one is noticed.
    const ssize_t got =
        recvfrom(s, buffer, capacity > 0 ? size_t(capacity) : 0, MSG_DONTWAIT | MSG_TRUNC,
                 reinterpret_cast<sockaddr*>(&sender), &size);
    if (got < 0)
        return Fail();
    if (from)
        *from = sender;
    if (truncated)
        *truncated = got > capacity ? 1 : 0;
    return int(got);
}

// Sends in batches of 64, so 150 datagrams go out as 64, 64 and 22. The result counts datagrams,
// not bytes, and may be below count; the caller can resume from that index.
int SendDatagrams(SOCKET s, const tOutDatagram* datagrams, int count)
{
    constexpr int kBatch = 64;
    int total = 0;
    while (total < count)
    {
        mmsghdr headers[kBatch];
        iovec vectors[kBatch];
        const int n = count - total < kBatch ? count - total : kBatch;
        for (int i = 0; i < n; ++i)
        {
            const tOutDatagram& d = datagrams[total + i];
            vectors[i].iov_base = const_cast<void*>(d.m_data);
            vectors[i].iov_len = size_t(d.m_length);
            memset(&headers[i], 0, sizeof headers[i]);
            headers[i].msg_hdr.msg_name = const_cast<sockaddr_in*>(&d.m_to);
            headers[i].msg_hdr.msg_namelen = sizeof d.m_to;
            headers[i].msg_hdr.msg_iov = &vectors[i];
            headers[i].msg_hdr.msg_iovlen = 1;
        }
        const int sent = sendmmsg(s, headers, unsigned(n), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent < 0)
        {
            if (total == 0)
                return Fail();
            // Earlier batches have already gone out, so their count is returned and the error is
            // only recorded.
            Fail();
            return total;
        }
        total += sent;
        // The kernel stopped partway through the batch, so the rest is left to the caller.
        if (sent < n)
            break;
    }
    return total;
}

// Takes at most 64 datagrams per call, so a full result may mean more are waiting. Unlike
// ReceiveDatagram, it returns 0 for an empty queue and keeps SOCKET_ERROR for real failures.
int ReceiveDatagrams(SOCKET s, tInDatagram* datagrams, int count)
{
    constexpr int kBatch = 64;
    if (count > kBatch)
        count = kBatch;
    if (count <= 0)
        return 0;
    mmsghdr headers[kBatch];
    iovec vectors[kBatch];
    for (int i = 0; i < count; ++i)
    {
        vectors[i].iov_base = datagrams[i].m_buffer;
        vectors[i].iov_len = size_t(datagrams[i].m_capacity);
        memset(&headers[i], 0, sizeof headers[i]);
        headers[i].msg_hdr.msg_name = &datagrams[i].m_from;
        headers[i].msg_hdr.msg_namelen = sizeof datagrams[i].m_from;
        headers[i].msg_hdr.msg_iov = &vectors[i];
        headers[i].msg_hdr.msg_iovlen = 1;
    }
    const int got = recvmmsg(s, headers, unsigned(count), MSG_DONTWAIT, nullptr);
    if (got < 0)
    {
        if (errno == EAGAIN || errno == EWOULDBLOCK)
        {
            t_socketError = errno;
            return 0;
        }
        return Fail();
    }
    for (int i = 0; i < got; ++i)
    {
        // recvmmsg has no MSG_TRUNC result length: a cut datagram shows by the flag, and is
        // reported one byte longer than the buffer so the caller sees it was cut.
        datagrams[i].m_length = int(headers[i].msg_len);
        if (headers[i].msg_hdr.msg_flags & MSG_TRUNC)
            datagrams[i].m_length = datagrams[i].m_capacity + 1;
    }
    return got;
}

// A negative wait blocks without limit and 0 only checks. 1 microsecond becomes 1 ms, and 1500
// become 2499 / 1000 = 2 ms.
int SocketReadable(SOCKET s, int microseconds)
{
    pollfd p{s, POLLIN, 0};
    // poll counts milliseconds: a positive wait below one is rounded up so it still waits.
    const int timeout = microseconds < 0 ? -1 : (microseconds + 999) / 1000;
    const int result = poll(&p, 1, timeout);
    if (result < 0)
        return Fail();
    // A pending socket error counts as readable, so the caller goes on to a receive call that can
    // report it.
    return result > 0 && (p.revents & (POLLIN | POLLERR)) ? 1 : 0;
}

// On a UDP socket Linux reports the size of the next datagram, not the sum of the queue, so 0 can
// also mean an empty datagram is waiting.
int SocketBytesWaiting(SOCKET s, int* count)
{
    int n = 0;
    if (ioctl(s, FIONREAD, &n) != 0)
        return Fail();
    *count = n;
    return 0;
}

int SetSocketOption(SOCKET s, int level, int name, int value)
{
    if (setsockopt(s, level, name, &value, sizeof value) != 0)
        return Fail();
    return 0;
}

int GetSocketOption(SOCKET s, int level, int name, int* value)
{
    socklen_t size = sizeof *value;
    if (getsockopt(s, level, name, value, &size) != 0)
        return Fail();
    return 0;
}

int GetLocalHostName(char* name, int size)
{
    if (size <= 0)
        return SOCKET_ERROR;
    if (gethostname(name, size_t(size)) != 0)
    {
        name[0] = 0;
        return Fail();
    }
    // gethostname may leave a name that was cut to fit without its terminator.
    name[size - 1] = 0;
    return 0;
}

// Returns 1 or 0, not SOCKET_ERROR. Dotted text is tried first and so never reaches the resolver,
// which can block on the network.
int LookupHostAddress(const char* name, uint32_t* address)
{
    if (!name || !*name)
        return 0;
    if (ParseDottedAddress(name, address))
        return 1;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const int result = getaddrinfo(name, nullptr, &hints, &found);
    if (result != 0 || !found)
    {
        // Resolver codes are not errno values; only EAI_SYSTEM leaves the cause in errno, so the
        // others are all reported as EHOSTUNREACH.
        t_socketError = result == EAI_SYSTEM ? errno : EHOSTUNREACH;
        return 0;
    }
    *address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return 1;
}

// NI_NAMEREQD makes an address without a name fail instead of coming back as digits. The lookup
// uses a full-size buffer, so a small caller's buffer merely shortens the name.
int ReverseLookupAddress(uint32_t address, char* name, int size)
{
    if (size <= 0)
        return 0;
    const sockaddr_in where = MakeSocketAddress(address, 0);
    char host[NI_MAXHOST];
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&where), sizeof where, host, sizeof host,
                    nullptr, 0, NI_NAMEREQD) != 0)
        return 0;
    snprintf(name, size_t(size), "%s", host);
    return 1;
}

// inet_pton wants all four decimal parts, so "10.1" is refused. On failure the address is left
// unchanged.
int ParseDottedAddress(const char* text, uint32_t* address)
{
    in_addr parsed{};
    if (!text || inet_pton(AF_INET, text, &parsed) != 1)
        return 0;
    *address = parsed.s_addr;
    return 1;
}

void FormatDottedAddress(uint32_t address, char* text, int size)
{
    if (size <= 0)
        return;
    in_addr a{};
    a.s_addr = address;
    char buffer[INET_ADDRSTRLEN];
    if (!inet_ntop(AF_INET, &a, buffer, sizeof buffer))
        buffer[0] = 0;
    snprintf(text, size_t(size), "%s", buffer);
}

sockaddr_in MakeSocketAddress(uint32_t address, int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = address;
    return a;
}

// Linux sockets need no start-up, so the requested version is simply echoed back as accepted.
int WSAStartup(uint16_t version, WSADATA* data)
{
    if (data)
    {
        data->wVersion = version;
        data->wHighVersion = version;
    }
    return 0;
}

int WSACleanup()
{
    return 0;
}
