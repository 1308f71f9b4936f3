#pragma once
// A fault-injecting UDP proxy on 127.0.0.1 for the transport's tests and benchmarks.
//
// Clients send to the front port; each client gets a back socket of its own towards the
// server, so the server sees one address per client, and the server's answers go back out of
// the front port to that client. Per direction the proxy drops a datagram with a seeded
// probability, holds it for a fixed delay plus a uniform jitter (which reorders), and sends a
// second copy with a duplication probability. It runs on a thread of its own until it is
// destroyed, so it treats our driver and any other transport alike. Only 127.0.0.1 is ever
// addressed.

#include <atomic>
#include <cstdint>
#include <thread>

class cLossyProxy
{
public:
    struct tFaults
    {
        double m_loss = 0;      // probability a datagram is dropped
        int m_delayUs = 0;      // fixed delay
        int m_jitterUs = 0;     // plus a uniform 0..jitter
        double m_duplicate = 0; // probability of a second copy
    };
    struct tCounters
    {
        std::atomic<int64_t> m_received{0};
        std::atomic<int64_t> m_dropped{0};
        std::atomic<int64_t> m_duplicated{0};
        std::atomic<int64_t> m_sent{0};
    };

    // Starts forwarding at once.
    cLossyProxy(int serverPort, const tFaults& toServer, const tFaults& toClient, uint32_t seed);
    ~cLossyProxy();

    cLossyProxy(const cLossyProxy&) = delete;
    cLossyProxy& operator=(const cLossyProxy&) = delete;

    int FrontPort() const { return m_frontPort; }
    // Faults on (as constructed) or off (every datagram passes at once), from any thread.
    void SetFaulty(bool on) { m_faulty = on; }
    // An outage: every datagram both ways is dropped while it lasts, faults on or off.
    void SetOutage(bool on) { m_outage = on; }
    const tCounters& ToServer() const { return m_toServer; }
    const tCounters& ToClient() const { return m_toClient; }

private:
    void Run();

    int m_serverPort;
    tFaults m_faultsToServer;
    tFaults m_faultsToClient;
    uint32_t m_seed;
    int m_front = -1;
    int m_frontPort = 0;
    tCounters m_toServer;
    tCounters m_toClient;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_faulty{true};
    std::atomic<bool> m_outage{false};
    std::thread m_thread;
};
