#pragma once
// The sockets of the network layer: IPv4 UDP sockets, ICMP sockets, zero-time-out readiness,
// bytes waiting, options, and host and address look-ups, on POSIX sockets in place of Winsock.
//
// Nothing here ever blocks the caller: every send and receive uses MSG_DONTWAIT, and a waiting
// time-out is given in microseconds (0 only tests). A failed call answers SOCKET_ERROR (or 0
// where documented) and leaves its errno for WSAGetLastError, per thread, as Winsock keeps its
// last error. Host look-ups use getaddrinfo/getnameinfo, which are thread-safe.
//
// Addresses are kept as Winsock keeps them: the IPv4 address in network byte order, the port
// in host byte order where a function takes it separately.

#include <cstdint>
#include <netinet/in.h>

typedef int SOCKET;
inline constexpr SOCKET INVALID_SOCKET = -1;
inline constexpr int SOCKET_ERROR = -1;

// The start and end of the socket layer. POSIX sockets need neither: both succeed (0) and do
// nothing; the start fills the record with the version asked for.
struct WSADATA
{
    uint16_t wVersion;
    uint16_t wHighVersion;
};
int WSAStartup(uint16_t version, WSADATA* data);
int WSACleanup();

// The errno of the last failing call of this layer on this thread (0 when none failed yet).
int WSAGetLastError();

// A new IPv4 UDP socket, or INVALID_SOCKET.
SOCKET OpenUdpSocket();

// ICMP sockets for the echo of the ping manager. A raw socket needs privileges; an
// unprivileged "ping" socket (datagram type, protocol ICMP) exists where the system allows it.
enum eIcmpSocketKind
{
    ICMP_SOCKET_RAW = 1,  // replies come with their IP header; the identifier is ours
    ICMP_SOCKET_PING = 2, // replies come without an IP header; the kernel sets the identifier
};
SOCKET OpenIcmpSocket(eIcmpSocketKind kind);

int closesocket(SOCKET s);

// Binds to the address (network order; INADDR_ANY for any) and port (host order; 0 for any free
// one). 0 or SOCKET_ERROR.
int BindSocket(SOCKET s, uint32_t address, int port);
// The local port (host order) the socket is bound to, or -1.
int GetSocketPort(SOCKET s);

// Sends one datagram; the byte count or SOCKET_ERROR (EAGAIN when the socket buffer is full).
int SendDatagram(SOCKET s, const void* data, int length, const sockaddr_in& to);

// Receives one datagram into the buffer. Returns its real length (which may exceed the
// capacity: the bytes past the capacity are lost and *truncated is set), 0 for an empty
// datagram, or SOCKET_ERROR when none is waiting (EAGAIN) or the receive failed. The datagram
// is always consumed, empty ones included, so a reader can never spin on one.
int ReceiveDatagram(SOCKET s, void* buffer, int capacity, sockaddr_in* from, int* truncated);

// Batched forms: one system call for up to count datagrams.
struct tOutDatagram
{
    const void* m_data;
    int m_length;
    sockaddr_in m_to;
};
// The number of datagrams sent from the front of the array (those after the first failure are
// not sent), or SOCKET_ERROR when the first one failed.
int SendDatagrams(SOCKET s, const tOutDatagram* datagrams, int count);

struct tInDatagram
{
    uint8_t* m_buffer; // capacity bytes, filled by the receive
    int m_capacity;
    int m_length;    // the real length; above the capacity when the datagram was cut
    sockaddr_in m_from;
};
// Receives up to count waiting datagrams; the number received (0 when none waits), or
// SOCKET_ERROR when the receive failed.
int ReceiveDatagrams(SOCKET s, tInDatagram* datagrams, int count);

// 1 when a datagram (or an error) is waiting within the time-out (microseconds; 0 only tests,
// a negative time-out waits without limit), 0 when not, SOCKET_ERROR on failure.
int SocketReadable(SOCKET s, int microseconds);
// The bytes of the next waiting datagram (FIONREAD); 0 or SOCKET_ERROR.
int SocketBytesWaiting(SOCKET s, int* count);

// setsockopt/getsockopt with an int value; 0 or SOCKET_ERROR.
int SetSocketOption(SOCKET s, int level, int name, int value);
int GetSocketOption(SOCKET s, int level, int name, int* value);

// This host's name, bounded and terminated; 0 or SOCKET_ERROR.
int GetLocalHostName(char* name, int size);
// The first IPv4 address of a name (a dotted address is taken as it is); 1 or 0.
int LookupHostAddress(const char* name, uint32_t* address);
// The name of an address from a reverse look-up, bounded and terminated; 1, or 0 when there is
// none (name untouched).
int ReverseLookupAddress(uint32_t address, char* name, int size);
// A dotted IPv4 address text to an address; 1, or 0 when the text is not one.
int ParseDottedAddress(const char* text, uint32_t* address);
// The dotted text of an address, bounded and terminated.
void FormatDottedAddress(uint32_t address, char* text, int size);

// An IPv4 socket address: the address in network order, the port in host order.
sockaddr_in MakeSocketAddress(uint32_t address, int port);
inline bool SameSocketAddress(const sockaddr_in& a, const sockaddr_in& b)
{
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}
inline constexpr uint32_t kLoopbackAddress = 0x0100007Fu; // 127.0.0.1 in network order
