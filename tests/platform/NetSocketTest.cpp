// The socket layer on two real UDP sockets on 127.0.0.1.
#include "platform/net/Socket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <vector>

namespace
{
// Sends real UDP datagrams between pairs of sockets on the loopback address and checks the return
// values, lengths, sender addresses and error codes of the socket layer. Each bound socket takes a
// port chosen by the system and reads it back, so tests do not compete for a fixed number.
// Receiving does not block, so the tests wait for readability before they read. The destructor
// closes the handle, so one of these objects must not be copied.
struct tBoundSocket
{
    // Fatal assertions cannot be used in a constructor, so failures are only recorded here.
    tBoundSocket()
    {
        m_socket = OpenUdpSocket();
        EXPECT_NE(m_socket, INVALID_SOCKET);
        // Port 0 asks the system for a free port; the real number is known only after the bind.
        EXPECT_EQ(BindSocket(m_socket, kLoopbackAddress, 0), 0);
        m_port = GetSocketPort(m_socket);
        EXPECT_GT(m_port, 0);
    }
    ~tBoundSocket() { closesocket(m_socket); }
    sockaddr_in Address() const { return MakeSocketAddress(kLoopbackAddress, m_port); }
    SOCKET m_socket;
    int m_port;
};
}

TEST(NetSocket, DatagramsTravelBetweenTwoSockets)
{
    tBoundSocket a, b;
    // A timeout of zero only polls, and nothing has been sent yet.
    EXPECT_EQ(SocketReadable(b.m_socket, 0), 0);
    char buffer[64];
    EXPECT_EQ(ReceiveDatagram(b.m_socket, buffer, sizeof buffer, nullptr, nullptr), SOCKET_ERROR);
    EXPECT_TRUE(WSAGetLastError() == EAGAIN || WSAGetLastError() == EWOULDBLOCK) << "nothing blocks";

    ASSERT_EQ(SendDatagram(a.m_socket, "hello", 5, b.Address()), 5);
    ASSERT_EQ(SocketReadable(b.m_socket, 1000000), 1);
    int waiting = 0;
    ASSERT_EQ(SocketBytesWaiting(b.m_socket, &waiting), 0);
    EXPECT_EQ(waiting, 5);
    sockaddr_in from{};
    // Starts at a value the call never reports, so the zero checked below proves that it was
    // written.
    int truncated = -1;
    ASSERT_EQ(ReceiveDatagram(b.m_socket, buffer, sizeof buffer, &from, &truncated), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_EQ(truncated, 0);
    EXPECT_TRUE(SameSocketAddress(from, a.Address()));
}

TEST(NetSocket, AnEmptyDatagramIsConsumed)
{
    // With the bytes-waiting test alone an empty datagram stays readable for ever.
    tBoundSocket a, b;
    ASSERT_EQ(SendDatagram(a.m_socket, "", 0, b.Address()), 0);
    // Readable means that a datagram is queued, even one without a single byte.
    ASSERT_EQ(SocketReadable(b.m_socket, 1000000), 1);
    int waiting = -1;
    ASSERT_EQ(SocketBytesWaiting(b.m_socket, &waiting), 0);
    EXPECT_EQ(waiting, 0);
    char buffer[8];
    // Zero is a successful receive here; failure is SOCKET_ERROR, so callers must not treat zero
    // as "nothing there".
    EXPECT_EQ(ReceiveDatagram(b.m_socket, buffer, sizeof buffer, nullptr, nullptr), 0);
    EXPECT_EQ(SocketReadable(b.m_socket, 0), 0) << "the empty datagram is gone";
}

TEST(NetSocket, ACutDatagramReportsItsRealLength)
{
    tBoundSocket a, b;
    ASSERT_EQ(SendDatagram(a.m_socket, "0123456789", 10, b.Address()), 10);
    ASSERT_EQ(SocketReadable(b.m_socket, 1000000), 1);
    char buffer[4];
    int truncated = 0;
    // The result can exceed the buffer: 10 is returned although only 4 bytes were stored. Callers
    // must limit their reads to the buffer size.
    EXPECT_EQ(ReceiveDatagram(b.m_socket, buffer, sizeof buffer, nullptr, &truncated), 10);
    EXPECT_EQ(truncated, 1);
    EXPECT_EQ(std::string(buffer, 4), "0123");
}

TEST(NetSocket, BatchedSendAndReceive)
{
    tBoundSocket a, b;
    std::vector<std::string> texts = {"a", "bb", "", "dddd"};
    // The entries point into the strings above, which therefore have to stay alive and unchanged
    // until the send returns.
    std::vector<tOutDatagram> out;
    for (const std::string& t : texts)
        out.push_back({t.data(), int(t.size()), b.Address()});
    ASSERT_EQ(SendDatagrams(a.m_socket, out.data(), int(out.size())), 4);
    ASSERT_EQ(SocketReadable(b.m_socket, 1000000), 1);
    // Three bytes per slot, so the four-byte text is the only one that does not fit.
    uint8_t storage[4][3];
    tInDatagram in[4];
    for (int i = 0; i < 4; ++i)
        in[i] = {storage[i], 3, 0, {}};
    int got = 0;
    // The batch may arrive in several parts, so each round continues behind the entries already
    // filled. The limit on tries turns a lost datagram into a failure instead of a hang.
    for (int tries = 0; got < 4 && tries < 100; ++tries)
    {
        const int n = ReceiveDatagrams(b.m_socket, in + got, 4 - got);
        ASSERT_GE(n, 0);
        got += n;
        if (got < 4)
            SocketReadable(b.m_socket, 10000);
    }
    ASSERT_EQ(got, 4);
    EXPECT_EQ(in[0].m_length, 1);
    EXPECT_EQ(in[1].m_length, 2);
    EXPECT_EQ(in[2].m_length, 0);
    EXPECT_EQ(in[3].m_length, 4) << "cut to 3 bytes: reported longer than the buffer";
    EXPECT_TRUE(SameSocketAddress(in[0].m_from, a.Address()));
    // An empty queue gives zero here, whereas the single receive reports an error.
    EXPECT_EQ(ReceiveDatagrams(b.m_socket, in, 4), 0);
}

TEST(NetSocket, OptionsAndBindFailures)
{
    tBoundSocket a;
    ASSERT_EQ(SetSocketOption(a.m_socket, SOL_SOCKET, SO_RCVBUF, 32768), 0);
    int value = 0;
    ASSERT_EQ(GetSocketOption(a.m_socket, SOL_SOCKET, SO_RCVBUF, &value), 0);
    EXPECT_EQ(value, 65536) << "Linux doubles the requested size";
    EXPECT_EQ(SetSocketOption(a.m_socket, IPPROTO_TCP, 1, 1), SOCKET_ERROR) << "no TCP option on UDP";
    // The same port twice without address reuse.
    const SOCKET second = OpenUdpSocket();
    EXPECT_EQ(BindSocket(second, kLoopbackAddress, a.m_port), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), EADDRINUSE);
    // The port must be range-checked before it is narrowed to 16 bits, where 70000 would become
    // 4464 and bind successfully.
    EXPECT_EQ(BindSocket(second, kLoopbackAddress, 70000), SOCKET_ERROR);
    closesocket(second);
}

TEST(NetSocket, AddressesAndNames)
{
    uint32_t address = 0;
    ASSERT_EQ(ParseDottedAddress("127.0.0.1", &address), 1);
    EXPECT_EQ(address, kLoopbackAddress);
    // Addresses are kept in network byte order throughout.
    EXPECT_EQ(address, htonl(INADDR_LOOPBACK));
    // Exactly four numbers in range are accepted: no names, no missing parts and no trailing
    // space.
    for (const char* bad : {"", "127.0.0", "256.1.1.1", "localhost", "1.2.3.4 "})
        EXPECT_EQ(ParseDottedAddress(bad, &address), 0) << bad;
    char text[16];
    FormatDottedAddress(htonl(0xC0A80001), text, sizeof text);
    EXPECT_STREQ(text, "192.168.0.1");
    // Room for three characters and the terminator, so the text is cut but still ends properly.
    char small[4];
    FormatDottedAddress(kLoopbackAddress, small, sizeof small);
    EXPECT_STREQ(small, "127");

    ASSERT_EQ(LookupHostAddress("localhost", &address), 1);
    EXPECT_EQ(address, kLoopbackAddress);
    EXPECT_EQ(LookupHostAddress("", &address), 0);
    // The .invalid domain is reserved and never resolves.
    EXPECT_EQ(LookupHostAddress("no-such-host.invalid", &address), 0);
    char name[128] = "unchanged";
    // Whether the address has a name depends on the machine, so only a reported success is
    // checked.
    if (ReverseLookupAddress(kLoopbackAddress, name, sizeof name))
    {
        EXPECT_STRNE(name, "unchanged");
    }
    char host[256];
    ASSERT_EQ(GetLocalHostName(host, sizeof host), 0);
    EXPECT_GT(strlen(host), 0u);
}

TEST(NetSocket, IcmpSocketsOpenWhereAllowed)
{
    const SOCKET raw = OpenIcmpSocket(ICMP_SOCKET_RAW);
    const SOCKET ping = OpenIcmpSocket(ICMP_SOCKET_PING);
    // Raw and ping sockets depend on privileges and system settings, so having neither is a skip,
    // not a failure.
    if (raw == INVALID_SOCKET && ping == INVALID_SOCKET)
        GTEST_SKIP() << "neither a raw nor a ping ICMP socket is allowed here";
    if (raw != INVALID_SOCKET)
        closesocket(raw);
    if (ping != INVALID_SOCKET)
        closesocket(ping);
}
