// The ping manager's reply decoder on any datagram, with and without an IP header: it answers
// -1 or a round trip, and never reads past the datagram (the datagram is a heap block of
// exactly its size, so one byte too far shows under AddressSanitizer).
//
// Input: byte 0 bit 0 says the datagram has no IP header; the rest is the datagram.
#include "net/PingManager.h"

#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int noIpHeader = data[0] & 1;
    const size_t length = size - 1;
    std::unique_ptr<uint8_t[]> datagram(new uint8_t[length ? length : 1]);
    if (length)
        memcpy(datagram.get(), data + 1, length);
    const double rtt = cPing::DecodeResponse(datagram.get(), int(length), nullptr, noIpHeader,
                                             noIpHeader ? 0x4321 : -1);
    if (!(rtt == -1.0 || rtt >= 0.0))
        abort();
    return 0;
}
