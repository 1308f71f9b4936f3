// The ping manager: the Internet checksum against RFC 1071's example, the echo request's
// layout, the reply decoder on good and hostile datagrams, the display texts, the time-out cycle
// with a stepped clock, the "Error" path, and a real echo answered by this machine's kernel
// (skipped where no ICMP socket may be opened).
#include "NetTestSupport.h"
#include "net/PingManager.h"
#include "platform/Time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

using namespace nettest;

namespace
{
// A reply as a raw socket delivers it: a 20-byte IP header, then the ICMP echo reply.
tBytes Reply(int type, uint16_t id, int64_t counter, int ipHeaderLength = 20, int total = -1)
{
    tBytes bytes(size_t(ipHeaderLength) + 24, 0);
    if (ipHeaderLength > 0)
        bytes[0] = uint8_t(0x40 | (ipHeaderLength / 4));
    uint8_t* icmp = bytes.data() + ipHeaderLength;
    icmp[0] = uint8_t(type);
    memcpy(icmp + 4, &id, 2);
    memcpy(icmp + 8, &counter, 8);
    if (total >= 0)
        bytes.resize(size_t(total));
    return bytes;
}

int64_t Counter()
{
    int64_t now = 0;
    QueryPerformanceCounter(&now);
    return now;
}
}

TEST(Ping, ChecksumOfTheRfc1071Example)
{
    const uint8_t example[] = {0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7};
    // The RFC's sum is 0xddf2; the checksum is its complement.
    EXPECT_EQ(cPing::CheckSum(example, 8), 0x220d);
    EXPECT_EQ(cPing::CheckSum(example, 0), 0xFFFF);
    // An odd length counts as padded with a zero byte.
    for (int n : {1, 3, 5, 7})
    {
        uint8_t padded[8] = {};
        memcpy(padded, example, size_t(n));
        EXPECT_EQ(cPing::CheckSum(example, n), cPing::CheckSum(padded, n + 1)) << n;
    }
    EXPECT_EQ(cPing::CheckSum(example, 1), uint16_t(~0x0000 & 0xFFFF)) << "0x00 high byte";
    const uint8_t one[] = {0x12};
    EXPECT_EQ(cPing::CheckSum(one, 1), uint16_t(~0x1200));
}

TEST(Ping, EchoRequestLayout)
{
    uint8_t packet[cPing::kEchoSize];
    const int64_t counter = 0x0102030405060708;
    memcpy(packet + 8, &counter, 8);
    cPing::FillIcmpData(packet, sizeof packet, "12345678", 8);
    EXPECT_EQ(packet[0], 8);
    EXPECT_EQ(packet[1], 0);
    uint16_t id;
    memcpy(&id, packet + 4, 2);
    EXPECT_EQ(id, cPing::OwnIdentifier());
    EXPECT_EQ(packet[6], 0);
    EXPECT_EQ(packet[7], 0);
    EXPECT_EQ(memcmp(packet + 16, "12345678", 8), 0);
    EXPECT_EQ(cPing::CheckSum(packet, sizeof packet), 0) << "a packet with its checksum sums to zero";
    // A longer packet is filled with 'E' behind the data.
    uint8_t longer[40];
    cPing::FillIcmpData(longer, sizeof longer, "ab", 2);
    EXPECT_EQ(longer[16], 'a');
    EXPECT_EQ(longer[18], 'E');
    EXPECT_EQ(longer[39], 'E');
    EXPECT_EQ(cPing::CheckSum(longer, sizeof longer), 0);
}

TEST(Ping, DecodeResponseChecksEverySize)
{
    const uint16_t id = cPing::OwnIdentifier();
    const int64_t sent = Counter() - 850000; // 850 microseconds ago
    const double rtt = cPing::DecodeResponse(Reply(0, id, sent).data(), 44, nullptr);
    EXPECT_GE(rtt, 850.0);
    EXPECT_LT(rtt, 850.0 + 1e6);
    // Longer IP headers are skipped by their length.
    EXPECT_GT(cPing::DecodeResponse(Reply(0, id, sent, 24).data(), 48, nullptr), 0.0);
    // Without an IP header (ping sockets), matching the identifier given.
    EXPECT_GT(cPing::DecodeResponse(Reply(0, 0x4321, sent, 0).data(), 24, nullptr, 1, 0x4321), 0.0);
    EXPECT_EQ(cPing::DecodeResponse(Reply(0, 0x4321, sent, 0).data(), 24, nullptr, 1, 0x4322), -1.0);

    struct tCase
    {
        const char* m_name;
        tBytes m_bytes;
    } cases[] = {
        {"our own request looped back", Reply(8, id, sent)},
        {"another process's reply", Reply(0, uint16_t(id + 1), sent)},
        {"an IP header length below 20", Reply(0, id, sent, 16)},
        {"cut inside the counter", Reply(0, id, sent, 20, 35)},
        {"cut inside the ICMP header", Reply(0, id, sent, 20, 23)},
        {"a header longer than the datagram", Reply(0, id, sent, 60, 40)},
        {"a counter from the future", Reply(0, id, Counter() + 1000000000)},
        {"a negative counter", Reply(0, id, INT64_MIN + 1)},
        {"nothing", tBytes{}},
    };
    for (const tCase& c : cases)
        EXPECT_EQ(cPing::DecodeResponse(c.m_bytes.data(), int(c.m_bytes.size()), nullptr), -1.0) << c.m_name;
}

TEST(Ping, DisplayTexts)
{
    char text[32];
    cPingManager::FormatMean(850.0f, text);
    EXPECT_STREQ(text, "850.00 us");
    cPingManager::FormatMean(1500.0f, text);
    EXPECT_STREQ(text, "1.50 ms");
    cPingManager::FormatMean(999.994f, text);
    EXPECT_STREQ(text, "999.99 us");
    cPingManager::FormatMean(3.0e38f, text);
    EXPECT_STREQ(text, "> 1e6 ms") << "a text that would not fit";
}

TEST(Ping, WithoutAnyIcmpSocketEveryCallSaysError)
{
    cPingManager::ForceNoSocket(1);
    cPingManager manager;
    cPingManager::ForceNoSocket(0);
    EXPECT_EQ(manager.HasSocket(), 0);
    EXPECT_EQ(manager.AddPing("127.0.0.1", 5000, 32), -1);
    manager.PollPing();
    EXPECT_STREQ(manager.GetPing(1), "Error");
    EXPECT_STREQ(manager.GetPing(0), "Error");
}

namespace
{
class PingSocketTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!m_manager.HasSocket())
            GTEST_SKIP() << "no raw or ping ICMP socket may be opened here";
    }
    cPingManager m_manager;
};

struct tDropped
{
    int m_sends = 0;
};
int DropSend(SOCKET, const uint8_t*, int size, const sockaddr_in& to, void* context)
{
    // Only this machine's addresses are ever named by these tests.
    EXPECT_EQ(to.sin_addr.s_addr & 0xFF, 127u);
    ++static_cast<tDropped*>(context)->m_sends;
    return size;
}
}

TEST_F(PingSocketTest, OneEntryPerAddressAndErrorAfterRemoveAll)
{
    const int byAddress = m_manager.AddPing("127.0.0.1", 5000, 32);
    ASSERT_GT(byAddress, 0);
    EXPECT_EQ(m_manager.AddPing("localhost", 5000, 32), byAddress);
    EXPECT_EQ(m_manager.AddPing("no-such-host.invalid", 5000, 32), -1);
    const int other = m_manager.AddPing("127.0.0.2", 5000, 32);
    EXPECT_EQ(other, byAddress + 1);
    EXPECT_STREQ(m_manager.GetPing(byAddress), "Pinging");
    m_manager.RemoveAllPings();
    EXPECT_STREQ(m_manager.GetPing(byAddress), "Error");
    EXPECT_STREQ(m_manager.GetPing(other), "Error");
    EXPECT_EQ(m_manager.AddPing("127.0.0.1", 5000, 32), other + 1) << "ids keep counting";
}

TEST_F(PingSocketTest, AnUnansweredHostTimesOutAndIsPingedAgain)
{
    cTickStepper ticks(5000);
    tDropped dropped;
    m_manager.SetSendStep(DropSend, &dropped);
    const int id = m_manager.AddPing("127.0.0.3", 100, 32);
    ASSERT_GT(id, 0);
    m_manager.PollPing();
    EXPECT_EQ(dropped.m_sends, 1);
    EXPECT_STREQ(m_manager.GetPing(id), "Pinging");
    ticks.Advance(100);
    m_manager.PollPing();
    EXPECT_STREQ(m_manager.GetPing(id), "Pinging") << "100 ms is not past the time-out";
    ticks.Advance(1);
    m_manager.PollPing();
    EXPECT_STREQ(m_manager.GetPing(id), "Timeout");
    EXPECT_EQ(dropped.m_sends, 1);
    m_manager.PollPing();
    EXPECT_EQ(dropped.m_sends, 2) << "a new request on the next step";
    EXPECT_STREQ(m_manager.GetPing(id), "Timeout");
}

TEST_F(PingSocketTest, ThisMachineAnswersAnEcho)
{
    // The kernel answers only a request whose checksum is right.
    const int id = m_manager.AddPing("127.0.0.1", 5000, 32);
    ASSERT_GT(id, 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    std::string text;
    while (std::chrono::steady_clock::now() < until)
    {
        m_manager.PollPing();
        text = m_manager.GetPing(id);
        if (text != "Pinging")
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const bool timed = text.size() > 3 && (text.compare(text.size() - 3, 3, " us") == 0 ||
                                           text.compare(text.size() - 3, 3, " ms") == 0);
    EXPECT_TRUE(timed) << text;
    cPingManager::tEntry* entry = m_manager.GetByAddr(MakeSocketAddress(kLoopbackAddress, 0));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->m_state, 2);
    EXPECT_EQ(entry->m_answers, 1);
}
