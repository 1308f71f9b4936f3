// The other process of the transport's two-process tests. Modes:
//   net_test_peer stream <port> <count> <seconds>
//     connects to 127.0.0.1:<port> over UDP and runs one end of the checked two-way stream
//     (sending stream 2, expecting stream 1), exits 0 once both directions are complete,
//     1 on a wrong message or a lost connection, 2 when the time runs out.
#include "NetTestSupport.h"
#include "foundation/debug/Guard.h"
#include "net/RdpDriver.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{
int Stream(int port, int count, int seconds)
{
    GUARD("Stream");
    cRdpDriver driver;
    if (!driver.StartConnect("127.0.0.1", port))
        return 1;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    cLanDataChannel* out = nullptr;
    while (!out)
    {
        if (!driver.UpdateConnectStatus(&out))
        {
            fprintf(stderr, "peer: connect failed\n");
            return 1;
        }
        driver.WaitForPacket(1000);
        if (std::chrono::steady_clock::now() > until)
            return 2;
    }
    std::unique_ptr<cLanDataChannel> channel(out);
    nettest::cStreamEnd end(2, 1, count);
    end.Attach(channel.get());
    // Keep stepping a little after completion so the last acknowledgements reach the server.
    auto finished = std::chrono::steady_clock::time_point::max();
    while (std::chrono::steady_clock::now() < until)
    {
        driver.WaitForPacket(1000);
        driver.RxTx();
        if (!end.Step())
        {
            fprintf(stderr, "peer: %s\n", end.m_error.c_str());
            return 1;
        }
        if (channel->IsClosed())
        {
            fprintf(stderr, "peer: connection lost after %d messages\n", end.m_received);
            return 1;
        }
        if (end.Done() && finished == std::chrono::steady_clock::time_point::max())
            finished = std::chrono::steady_clock::now();
        if (std::chrono::steady_clock::now() - finished > std::chrono::milliseconds(500))
        {
            printf("peer: %d received, %d unreliable\n", end.m_received, end.m_unreliableReceived);
            return 0;
        }
    }
    fprintf(stderr, "peer: time out with %d of %d received\n", end.m_received, count);
    return 2;
    UNGUARD;
}
}

int main(int argc, char** argv)
{
    if (argc == 5 && strcmp(argv[1], "stream") == 0)
        return Stream(atoi(argv[2]), atoi(argv[3]), atoi(argv[4]));
    fprintf(stderr, "usage: net_test_peer stream <port> <count> <seconds>\n");
    return 3;
}
