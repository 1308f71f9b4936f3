/*
 * Relays UDP datagrams on one worker thread between a front socket and a back socket per client.
 * Each pass of the loop sends the held copies that are due, polls, then drains the readable
 * sockets into the queue of held copies. Datagrams without a delay go through that queue as well
 * and leave on a later pass. The maps, the queue and the random generator belong to the thread
 * alone; other threads steer it through atomic flags and read atomic counters.
 */
#include "LossyProxy.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <queue>
#include <random>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace
{
int64_t NowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Port 0 makes bind let the kernel pick a free port, which is how every socket here gets its own.
sockaddr_in Loopback(int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

int BoundSocket()
{
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        abort();
    const sockaddr_in any = Loopback(0);
    if (bind(s, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0)
        abort();
    // Room for bursts: the proxy must not be where datagrams are lost by accident.
    const int size = 4 << 20;
    // The FORCE variants can exceed the system-wide buffer limits, which Linux allows only with
    // CAP_NET_ADMIN.
    setsockopt(s, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size);
    setsockopt(s, SOL_SOCKET, SO_SNDBUFFORCE, &size, sizeof size);
    return s;
}

struct tHeld
{
    int64_t m_due;
    uint64_t m_order;
    int m_socket;
    sockaddr_in m_to;
    std::vector<uint8_t> m_bytes;
    // Used by std::greater to put the earliest due copy on top. Copies due in the same microsecond
    // leave in the order they were queued: with equal m_due, order 3 goes before order 4.
    bool operator>(const tHeld& other) const
    {
        return m_due != other.m_due ? m_due > other.m_due : m_order > other.m_order;
    }
};
} // namespace

cLossyProxy::cLossyProxy(int serverPort, const tFaults& toServer, const tFaults& toClient,
                         uint32_t seed)
    : m_serverPort(serverPort), m_faultsToServer(toServer), m_faultsToClient(toClient), m_seed(seed)
{
    m_front = BoundSocket();
    sockaddr_in local{};
    socklen_t size = sizeof local;
    // The socket was bound to port 0, so the port must be asked for.
    getsockname(m_front, reinterpret_cast<sockaddr*>(&local), &size);
    m_frontPort = ntohs(local.sin_port);
    // Started last, because Run reads m_front and the fault settings without a lock.
    m_thread = std::thread(&cLossyProxy::Run, this);
}

cLossyProxy::~cLossyProxy()
{
    // Run sees the flag within about a millisecond, its longest poll. The join must come before
    // the close, as Run uses m_front until it returns.
    m_stop = true;
    m_thread.join();
    close(m_front);
}

void cLossyProxy::Run()
{
    std::mt19937_64 random(m_seed);
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    // Each client's back socket, and the client behind each back socket.
    std::map<std::pair<uint32_t, uint16_t>, int> backOf;
    std::map<int, sockaddr_in> clientOf;
    std::priority_queue<tHeld, std::vector<tHeld>, std::greater<tHeld>> held;
    uint64_t order = 0;
    const sockaddr_in server = Loopback(m_serverPort);
    // Larger than any UDP payload over IPv4, so recvfrom cuts nothing off.
    std::vector<uint8_t> buffer(65536);

    const tFaults none;
    auto forward =
        [&](const tFaults& given, tCounters& counters, int socket, const sockaddr_in& to, size_t n)
    {
        const tFaults& faults = m_faulty ? given : none;
        ++counters.m_received;
        // Draws lie in [0, 1), so a loss of 0 drops nothing and a loss of 1 drops everything.
        // During an outage no number is drawn.
        if (m_outage || chance(random) < faults.m_loss)
        {
            ++counters.m_dropped;
            return;
        }
        const int copies = chance(random) < faults.m_duplicate ? 2 : 1;
        if (copies == 2)
            ++counters.m_duplicated;
        for (int c = 0; c < copies; ++c)
        {
            // Each copy draws its own jitter, so the second can overtake the first. A delay of
            // 20000 with a jitter of 5000 and a draw of 0.5 gives 22500 us.
            int64_t delay = faults.m_delayUs;
            if (faults.m_jitterUs > 0)
                delay += int64_t(chance(random) * faults.m_jitterUs);
            held.push({NowUs() + delay, order++, socket, to,
                       std::vector<uint8_t>(buffer.begin(), buffer.begin() + long(n))});
        }
    };

    while (!m_stop)
    {
        // Send what is due.
        const int64_t now = NowUs();
        while (!held.empty() && held.top().m_due <= now)
        {
            // h points into the queue, so the pop has to wait until the copy is sent and counted.
            const tHeld& h = held.top();
            sendto(h.m_socket, h.m_bytes.data(), h.m_bytes.size(), MSG_DONTWAIT,
                   reinterpret_cast<const sockaddr*>(&h.m_to), sizeof h.m_to);
            (h.m_socket == m_front ? m_toClient : m_toServer).m_sent++;
            held.pop();
        }
        // Wait for traffic or the next due datagram, at most a millisecond.
        std::vector<pollfd> fds;
        fds.push_back({m_front, POLLIN, 0});
        for (const auto& [socket, client] : clientOf)
            fds.push_back({socket, POLLIN, 0});
        int waitMs = 1;
        // poll counts in whole milliseconds and would oversleep a copy due in, say, 400 us, so the
        // loop spins instead.
        if (!held.empty() && held.top().m_due - NowUs() < 1000)
            waitMs = 0;
        if (poll(fds.data(), fds.size(), waitMs) <= 0)
            continue;
        for (const pollfd& p : fds)
        {
            if (!(p.revents & POLLIN))
                continue;
            for (;;)
            {
                sockaddr_in from{};
                socklen_t size = sizeof from;
                const ssize_t n = recvfrom(p.fd, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                           reinterpret_cast<sockaddr*>(&from), &size);
                if (n < 0)
                    break;
                if (p.fd == m_front)
                {
                    const auto key =
                        std::make_pair(uint32_t(from.sin_addr.s_addr), uint16_t(from.sin_port));
                    auto found = backOf.find(key);
                    // A new client's back socket is first polled on the next pass, when fds is
                    // built again.
                    if (found == backOf.end())
                    {
                        const int back = BoundSocket();
                        found = backOf.emplace(key, back).first;
                        clientOf[back] = from;
                    }
                    forward(m_faultsToServer, m_toServer, found->second, server, size_t(n));
                }
                else
                    forward(m_faultsToClient, m_toClient, m_front, clientOf[p.fd], size_t(n));
            }
        }
    }
    // Copies still held at this point are discarded unsent.
    for (const auto& [socket, client] : clientOf)
        close(socket);
}
