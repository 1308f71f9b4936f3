// The loopback driver's receive-buffer parser on any bytes: it must stop at the buffer's end,
// never copy past it, and queue only whole payloads.
//
// Input: the bytes of one receive buffer.
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "foundation/debug/Log.h"
#include "net/LocalDriver.h"

#include <cstdlib>
#include <memory>

namespace
{
void Check(bool condition)
{
    if (!condition)
        abort();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr const char* kTraceName = "fuzz_net_local_buffer";
    if (size > 65536)
        return 0;
    ResetLocalDriverState();
    cLocalDriver server, client;
    client.StartConnect("127.0.0.1", 7778);
    std::unique_ptr<cLanDataChannel> serverChannel(server.Listen(7778, 1));
    cLanDataChannel* out = nullptr;
    client.UpdateConnectStatus(&out);
    std::unique_ptr<cLanDataChannel> clientChannel(out);
    Check(serverChannel && clientChannel);

    cDataBuffer buffer(0, 0);
    if (size > 0)
        buffer.Write(data, int(size));
    buffer.Rewind();
    client.ParseSegment(&buffer, 1);
    Check(buffer.GetPosition() <= buffer.GetLength());

    int64_t total = 0;
    for (bool reliable : {true, false})
        for (;;)
        {
            int got = -1;
            uint8_t* payload = reliable ? clientChannel->Read(&got) : clientChannel->ReadUnreliable(&got);
            if (!payload)
                break;
            Check(got >= 0);
            total += got + 7;
            SFREE(payload);
        }
    Check(total <= int64_t(size));
    clientChannel.reset();
    serverChannel.reset();
    ResetLocalDriverState();
    return 0;
}
