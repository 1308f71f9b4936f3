// The ping manager: the Internet checksum against RFC 1071's example, the echo request's
// layout, the reply decoder on good and hostile datagrams, the display texts, the time-out cycle
// with a stepped clock, the "Error" path, and a real echo answered by this machine's kernel
// (skipped where no ICMP socket may be opened), and every ping answered under a flood of other
// ICMP traffic in private network namespaces (skipped where those cannot be made).
#include "net/PingManager.h"

#include "NetTestSupport.h"
#include "platform/Time.h"
#include "support/TestSupport.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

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
    // A request's own sequence number, big-endian.
    cPing::FillIcmpData(packet, sizeof packet, "12345678", 8, 0x1234);
    EXPECT_EQ(packet[6], 0x12);
    EXPECT_EQ(packet[7], 0x34);
    EXPECT_EQ(cPing::CheckSum(packet, sizeof packet), 0);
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
    // The sequence number, big-endian, when one is asked for.
    tBytes numbered = Reply(0, id, sent);
    numbered[26] = 0x12;
    numbered[27] = 0x34;
    EXPECT_GT(cPing::DecodeResponse(numbered.data(), 44, nullptr, 0, -1, 0x1234), 0.0);
    EXPECT_GT(cPing::DecodeResponse(numbered.data(), 44, nullptr), 0.0);
    EXPECT_EQ(cPing::DecodeResponse(numbered.data(), 44, nullptr, 0, -1, 0x1235), -1.0);
    EXPECT_EQ(cPing::DecodeResponse(numbered.data(), 44, nullptr, 0, -1, 0x3412), -1.0);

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

// --- Under a flood of other ICMP traffic, in private network namespaces ------------------------
//
// The pinger runs in a namespace of its own joined by a veth pair to a second one, where a
// process answers the echoes while it floods the pinger with ICMP port-unreachable messages and
// with echo replies that carry the pinger's identifier but no request's sequence. Nothing of it
// reaches the machine's own network. Where namespaces cannot be made, it skips.

namespace
{
constexpr int kSkipped = 77;
// The pinged hosts of the second namespace: 10.77.0.2 and on.
constexpr int kPeerHosts = 6;

bool RunQuiet(const std::string& command)
{
    return system((command + " > /dev/null 2>&1").c_str()) == 0;
}

// The second namespace's process: waits for its end of the veth pair, sets it up with two
// addresses, and from then on floods the pinger while it answers the pinger's echo requests
// itself, each 8 ms late (a host some way off; the kernel's own answers are switched off), so
// that every answer arrives while the flood has had time to fill the pinger's queue.
[[noreturn]] void FloodFromPeer(int readyFd, int goFd, pid_t pinger)
{
    if (unshare(CLONE_NEWNET) != 0)
        _exit(kSkipped);
    char c = 1;
    if (write(readyFd, &c, 1) != 1 || read(goFd, &c, 1) != 1)
        _exit(1);
    if (!RunQuiet("ip link set lo up") || !RunQuiet("ip link set zrping1 up") ||
        !RunQuiet("echo 1 > /proc/sys/net/ipv4/icmp_echo_ignore_all"))
        _exit(1);
    // One sending socket per address, so that each answer comes from the address pinged.
    uint32_t hosts[kPeerHosts];
    int senders[kPeerHosts];
    for (int i = 0; i < kPeerHosts; ++i)
    {
        if (!RunQuiet("ip addr add 10.77.0." + std::to_string(2 + i) + "/24 dev zrping1"))
            _exit(1);
        hosts[i] = htonl(0x0A4D0002u + uint32_t(i));
        senders[i] = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
        const sockaddr_in local = MakeSocketAddress(hosts[i], 0);
        if (senders[i] < 0 ||
            bind(senders[i], reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
            _exit(1);
    }
    const int requests = socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK, IPPROTO_ICMP);
    if (requests < 0)
        _exit(1);
    const sockaddr_in to = MakeSocketAddress(htonl(0x0A4D0001u), 0); // 10.77.0.1
    // A port unreachable: the ICMP header, then the IP and UDP headers of the datagram it
    // answers; and a stale echo reply: the pinger's identifier, sequence 0, a counter long past.
    uint8_t unreachable[36] = {3, 3};
    unreachable[8] = 0x45;
    unreachable[17] = 17;
    uint8_t stale[24] = {0};
    const uint16_t id = uint16_t(pinger);
    memcpy(stale + 4, &id, 2);
    const int64_t past = 1;
    memcpy(stale + 8, &past, 8);
    auto seal = [](uint8_t* packet, int size)
    {
        packet[2] = packet[3] = 0;
        const uint16_t sum = cPing::CheckSum(packet, size);
        packet[2] = uint8_t(sum >> 8);
        packet[3] = uint8_t(sum);
    };
    seal(unreachable, sizeof unreachable);
    seal(stale, sizeof stale);
    struct tAnswer
    {
        std::chrono::steady_clock::time_point m_due;
        int m_sender;
        std::vector<uint8_t> m_packet;
    };
    std::vector<tAnswer> answers;
    if (write(readyFd, &c, 1) != 1)
        _exit(1);
    for (uint32_t n = 0;; ++n)
    {
        uint8_t in[1500];
        for (ssize_t got; (got = recv(requests, in, sizeof in, 0)) > 0;)
        {
            const int header = (in[0] & 0x0F) * 4;
            uint32_t destination;
            memcpy(&destination, in + 16, 4);
            if (got < header + 8 || in[header] != 8)
                continue;
            int sender = senders[0];
            for (int i = 0; i < kPeerHosts; ++i)
                if (destination == hosts[i])
                    sender = senders[i];
            tAnswer answer{std::chrono::steady_clock::now() + std::chrono::milliseconds(8), sender,
                           std::vector<uint8_t>(in + header, in + got)};
            answer.m_packet[0] = 0;
            seal(answer.m_packet.data(), int(answer.m_packet.size()));
            answers.push_back(answer);
        }
        const auto now = std::chrono::steady_clock::now();
        for (size_t i = 0; i < answers.size();)
            if (answers[i].m_due <= now)
            {
                sendto(answers[i].m_sender, answers[i].m_packet.data(), answers[i].m_packet.size(),
                       0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
                answers.erase(answers.begin() + long(i));
            }
            else
                ++i;
        for (int k = 0; k < 64; ++k)
        {
            const bool isStale = (n * 64 + uint32_t(k)) % 16 == 0;
            sendto(senders[0], isStale ? stale : unreachable,
                   isStale ? sizeof stale : sizeof unreachable, 0,
                   reinterpret_cast<const sockaddr*>(&to), sizeof to);
        }
    }
}

// The pinger's process: a namespace with the veth pair, the flooder beside it, then a few
// seconds of pinging. Its exit code is the verdict; what went wrong goes to standard error.
[[noreturn]] void PingUnderFlood()
{
    if (unshare(CLONE_NEWNET) != 0)
        _exit(kSkipped);
    int ready[2], go[2];
    if (pipe(ready) != 0 || pipe(go) != 0)
        _exit(1);
    const pid_t pinger = getpid();
    const pid_t flooder = fork();
    if (flooder == 0)
        FloodFromPeer(ready[1], go[0], pinger);
    auto fail = [&](const char* why, int code)
    {
        fprintf(stderr, "%s\n", why);
        fflush(stderr);
        kill(flooder, SIGKILL);
        waitpid(flooder, nullptr, 0);
        _exit(code);
    };
    char c;
    if (read(ready[0], &c, 1) != 1)
        fail("the flooder's namespace could not be made", kSkipped);
    if (!RunQuiet("ip link set lo up") ||
        !RunQuiet("ip link add zrping0 type veth peer name zrping1 netns " +
                  std::to_string(flooder)) ||
        !RunQuiet("ip addr add 10.77.0.1/24 dev zrping0") || !RunQuiet("ip link set zrping0 up"))
        fail("the veth pair could not be made", kSkipped);
    if (write(go[1], &c, 1) != 1 || read(ready[0], &c, 1) != 1)
        fail("the flooder did not start", 1);
    // The flood must be there, and fill the queues before the first request goes out: a raw
    // socket of its own counts what arrives in a fifth of a second.
    const int watcher = socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK, IPPROTO_ICMP);
    int flooded = 0;
    for (int step = 0; step < 200 && watcher >= 0; ++step)
    {
        uint8_t in[256];
        while (recv(watcher, in, sizeof in, 0) > 0)
            ++flooded;
        usleep(1000);
    }
    if (watcher >= 0)
        close(watcher);
    if (flooded < 2000)
        fail(("only " + std::to_string(flooded) + " ICMP messages arrived in the flood").c_str(),
             1);

    cPingManager manager;
    if (!manager.HasSocket())
        fail("no ICMP socket", kSkipped);
    std::vector<std::string> hosts = {"127.0.0.1"};
    for (int i = 0; i < kPeerHosts; ++i)
        hosts.push_back("10.77.0." + std::to_string(2 + i));
    std::vector<int> ids;
    for (const std::string& host : hosts)
    {
        ids.push_back(manager.AddPing(host.c_str(), 1000, 32));
        if (ids.back() < 0)
            fail("AddPing failed", 1);
    }
    // Each host must answer its first request, before its time-out; the menu polls once a
    // frame.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(900);
    bool all = false;
    while (!all && std::chrono::steady_clock::now() < until)
    {
        manager.PollPing();
        all = true;
        for (int id : ids)
        {
            const std::string text = manager.GetPing(id);
            all = all && text != "Pinging" && text != "Timeout";
        }
        usleep(10000);
    }
    std::string report;
    for (size_t i = 0; i < hosts.size(); ++i)
    {
        uint32_t address = 0;
        LookupHostAddress(hosts[i].c_str(), &address);
        const cPingManager::tEntry* entry = manager.GetByAddr(MakeSocketAddress(address, 0));
        // A real round trip here is well below a second; the stale replies would claim ages.
        if (!entry || entry->m_answers != 1 || !(entry->m_mean < 1e6f))
            report += hosts[i] + ": '" + manager.GetPing(ids[i]) + "' after " +
                      std::to_string(entry ? entry->m_answers : -1) + " answer(s); ";
    }
    if (!report.empty())
        fail(report.c_str(), 1);
    kill(flooder, SIGKILL);
    waitpid(flooder, nullptr, 0);
    _exit(0);
}
} // namespace

TEST(PingNamespace, EveryPingGetsItsTimeUnderAFloodOfOtherIcmp)
{
    if (geteuid() != 0 || system("command -v ip > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "private network namespaces need root and the ip tool";
    zrtest::TempDir dir;
    const std::string errors = dir.File("errors.txt");
    fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        freopen(errors.c_str(), "w", stderr);
        PingUnderFlood();
    }
    int status = 0;
    bool ended = false;
    for (int waited = 0; waited < 20000 && !(ended = waitpid(child, &status, WNOHANG) == child);
         waited += 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!ended)
    {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the pinger did not end";
    }
    const std::string why = zrtest::ReadFileText(errors);
    if (WIFEXITED(status) && WEXITSTATUS(status) == kSkipped)
        GTEST_SKIP() << why;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << (WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                              : "signal " + std::to_string(WTERMSIG(status)))
        << ": " << why;
}
