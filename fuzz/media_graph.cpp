// Fuzz target: the players' media graph over a file of the input's bytes: loading (the header
// checks), then one run with the clock far past the end, so that every picture is decoded,
// converted and handed to the callback as fast as it comes. Every input must be refused or
// decode to its end without a crash, a hang or a leak.
#include "platform/MediaGraph.h"
#include "platform/Time.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
std::atomic<uint32_t> g_graphClock{0};
uint32_t GraphFuzzTicks()
{
    return g_graphClock.load();
}

class cCheckingCallback : public cMediaSampleCallback
{
public:
    cCheckingCallback(int width, int height) : m_size(long(width) * height * 3) {}
    HRESULT SampleCB(double, const uint8_t* bytes, long size) override
    {
        // Every picture is exactly the promised size; touch its first and last bytes.
        if (size != m_size || !bytes)
            __builtin_trap();
        m_sum += bytes[0] + bytes[size - 1];
        return S_OK;
    }
    long m_size;
    unsigned m_sum = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    char path[] = "/tmp/zr_media_graph_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return 0;
    const bool written = write(fd, data, size) == ssize_t(size);
    close(fd);
    if (written)
    {
        cMediaGraph graph;
        if (SUCCEEDED(graph.RenderFile(path)))
        {
            cCheckingCallback callback(graph.GetSourceWidth(), graph.GetSourceHeight());
            graph.SetCallback(&callback);
            SetTickSource(GraphFuzzTicks);
            g_graphClock = 1000;
            graph.Run();
            // Past any length the header can claim within a bounded wait.
            g_graphClock = 1000u + 0x7FFFFFFFu;
            for (int i = 0; i < 2000 && !graph.IsFinished(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            int64_t current = 0, stop = 0;
            graph.GetPositions(&current, &stop);
            if (current > stop)
                __builtin_trap();
            graph.Stop();
            SetTickSource(nullptr);
        }
    }
    std::remove(path);
    return 0;
}
