/*
 * Drives a network server and its clients frame by frame for the tests, and checks the messages
 * that pass between them. Join must succeed before the ids in m_clientIds can be used; after that
 * Frame moves the traffic one step and FramesUntil repeats it. The checked streams never exchange
 * what they expect: both ends generate the same bytes from a stream number and an index, and
 * Receive compares what came with its own copy. Send belongs before a frame and Receive after it.
 * The first mismatch stays in m_error, so later calls keep returning false.
 */
#include "NetHarness.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "net/LocalDriver.h"
#include "net/RdpDriver.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <numeric>
#include <thread>

namespace nettest
{
cRecordingServer::~cRecordingServer()
{
    // The records go while this class can still hear of them.
    ShutdownServer();
}

cNetHarness::cNetHarness(bool udp, int clients, int maxClients) : m_savedFlag(g_networkGame), m_udp(udp)
{
    ResetLocalDriverState();
    // Set before any manager is created or initialised, because their drivers depend on it. The
    // initializer list has already saved the old value.
    g_networkGame = udp ? 1 : 0;
    // Port 0: the driver takes a free one, read back once it listens.
    m_server.Create(0, 0, maxClients);
    m_server.CheckNewClients(); // opens the listening end
    if (udp)
        m_port = static_cast<cRdpDriver*>(m_server.GetDriver())->GetPort();
    for (int i = 0; i < clients; ++i)
    {
        m_clients.push_back(std::make_unique<cNetClient>());
        m_clients.back()->Init(0, "127.0.0.1", m_port);
        m_clientIds.push_back(-1);
    }
}

cNetHarness::~cNetHarness()
{
    // Children first: a client process outliving its server would only wait for its time-out.
    m_children.clear();
    m_clients.clear();
    m_server.ShutdownServer();
    ResetLocalDriverState();
    // Restored only after the clients are gone and the server is shut down, so they finish under
    // the flag they started with.
    g_networkGame = m_savedFlag;
}

// Succeeds only when every client's attempt has ended, its connection stands and an id has been
// recorded for it. A failed attempt is not restarted, so it uses up the remaining frames and
// returns false. With no clients it succeeds after one frame.
bool cNetHarness::Join(int boundFrames)
{
    std::vector<bool> pending(m_clients.size(), true);
    for (int frame = 0; frame < boundFrames; ++frame)
    {
        bool all = true;
        for (size_t i = 0; i < m_clients.size(); ++i)
            if (pending[i])
                pending[i] = m_clients[i]->TryConnect() == 1;
        m_server.RxTx();
        // Takes every client accepted in this frame. Each id fills the first slot still at -1, in
        // order of acceptance: ids 1 and 2 go to slots 0 and 1. To join a client again, set its
        // slot back to -1 first.
        for (int id; (id = m_server.CheckNewClients()) >= 0;)
            for (size_t i = 0; i < m_clientIds.size(); ++i)
                if (m_clientIds[i] < 0)
                {
                    m_clientIds[i] = id;
                    break;
                }
        for (size_t i = 0; i < m_clients.size(); ++i)
            all = all && !pending[i] && m_clients[i]->ConnectionSucceeded() && m_clientIds[i] >= 0;
        if (all)
            return true;
        if (m_udp)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

size_t cNetHarness::Turn(size_t k) const
{
    const size_t count = m_clients.size();
    // Also keeps the modulo below from dividing by zero when there are no clients.
    if (count < 2)
        return 0;
    size_t stride = std::max<size_t>(1, size_t(double(count) * 0.6180339887 + 0.5));
    // A stride without a common factor with count makes the start visit every client once in count
    // frames. For 10 clients, 6.18 + 0.5 gives 6, which shares 2 with 10, so it becomes 7 and the
    // starts run 0, 7, 4, 1, 8, 5, 2, 9, 6, 3.
    while (std::gcd(stride, count) != 1)
        ++stride;
    return (m_frames * stride + k) % count;
}

void cNetHarness::Frame()
{
    const size_t count = m_clients.size();
    std::vector<size_t> order(count);
    for (size_t k = 0; k < count; ++k)
        order[k] = Turn(k);
    // Advanced only once the order is complete, since Turn reads it. From here on Turn describes
    // the next frame.
    ++m_frames;
    for (size_t i : order)
        m_clients[i]->SendMessages();
    m_server.RxTx();
    m_server.ReceiveClientMessages();
    // Accepts at most one client, and its id is not recorded in m_clientIds; only Join does that.
    m_server.CheckNewClients();
    m_server.DispatchMessages();
    for (size_t i : order)
    {
        cNetClient& client = *m_clients[i];
        client.RxTx();
        client.ReceiveServerMessages(-1);
    }
}

// The condition is tested after each frame and before the clock, so at least one frame runs and a
// success in the last frame still counts. The bound is real time, even when a test steps the tick
// clock.
bool cNetHarness::FramesUntil(const std::function<bool()>& done, int boundMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    for (;;)
    {
        Frame();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > until)
            return false;
        if (m_udp)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}
}

namespace nettest
{
// ---------------------------------------------------------------------------------------------
// The two-process form.

int cNetHarness::StartProcessClient(int count, int maxSize, int seconds, int port, uint32_t startTick)
{
#ifndef ZR_NET_PEER
    // Only the test program knows where the peer program is.
    (void)count, (void)maxSize, (void)seconds, (void)port, (void)startTick;
    return -1;
#else
    m_children.push_back(std::make_unique<cChildProcess>());
    std::vector<std::string> argv = {ZR_NET_PEER,
                                     "client",
                                     std::to_string(port ? port : m_port),
                                     std::to_string(count),
                                     std::to_string(maxSize),
                                     std::to_string(seconds)};
    // An optional last argument: left out when 0.
    if (startTick)
        argv.push_back(std::to_string(startTick));
    if (!m_children.back()->Start(argv))
        return -1;
    m_childPids.push_back(m_children.back()->Pid());
    return int(m_children.size()) - 1;
#endif
}

// ---------------------------------------------------------------------------------------------
// Checked message streams.

namespace
{
// splitmix64: a fixed, seedable generator for message sizes and bytes.
struct tMix
{
    uint64_t m_state;
    uint64_t Next()
    {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
};

constexpr uint8_t kReliable = 'R';
constexpr uint8_t kUnreliable = 'U';
constexpr uint8_t kTag = 'T';
// The kind byte, a 4-byte counter and the 4-byte float clock.
constexpr int kUnreliableSize = 1 + 4 + 4;
}

// Depends on nothing but its arguments, so both ends must use the same maxSize, and it must be at
// least 1.
tBytes cMessageStream::Message(uint32_t stream, int index, int maxSize)
{
    // The stream fills the upper 32 bits and the index the lower ones. The cast through uint32_t
    // keeps a negative index from spilling into the stream's half.
    tMix mix{(uint64_t(stream) << 32) ^ uint64_t(uint32_t(index)) ^ 0x5EEDull};
    const int size = 1 + int(mix.Next() % uint64_t(maxSize));
    tBytes bytes(static_cast<size_t>(size));
    bytes[0] = kReliable;
    size_t at = 1;
    // A 3-byte message is 'R' and two random bytes. A 12-byte one is 'R', the index and seven
    // random bytes, cut from a single 8-byte word.
    if (size >= 5)
    {
        memcpy(bytes.data() + 1, &index, 4);
        at = 5;
    }
    while (at < bytes.size())
    {
        const uint64_t word = mix.Next();
        const size_t n = std::min<size_t>(8, bytes.size() - at);
        memcpy(bytes.data() + at, &word, n);
        at += n;
    }
    return bytes;
}

cMessageStream::cMessageStream(uint32_t sendStream, uint32_t receiveStream, int count, int maxSize, int window)
    : m_sendStream(sendStream), m_receiveStream(receiveStream), m_count(count), m_maxSize(maxSize), m_window(window)
{
}

bool cMessageStream::Send(cNetGameState& list, float clock)
{
    // While the tag is refused nothing else is queued, so it stays ahead of every other message.
    if (!m_tagSent && m_tag >= 0)
    {
        uint8_t tag[5] = {kTag};
        memcpy(tag + 1, &m_tag, 4);
        if (list.SendCustomSegment(tag, 5, 2))
            m_tagSent = true;
        else
            return m_error.empty();
    }
    while ((m_count < 0 || m_sent < m_count) && list.Size() < m_window)
    {
        const tBytes message = Message(m_sendStream, m_sent, m_maxSize);
        // When the list refuses, m_sent stays put and the next call builds the same message again.
        if (!list.SendCustomSegment(message.data(), int(message.size()), 2))
            break;
        ++m_sent;
    }
    uint8_t unreliable[kUnreliableSize] = {kUnreliable};
    memcpy(unreliable + 1, &m_unreliableSent, 4);
    memcpy(unreliable + 5, &clock, 4);
    // The counter moves only when the message was queued, so a refusal leaves no gap in it.
    if (list.SendCustomSegment(unreliable, kUnreliableSize, 1))
        ++m_unreliableSent;
    // Nothing here sets m_error; a false result passes on what Receive found earlier.
    return m_error.empty();
}

bool cMessageStream::Receive(cNetGameState& list)
{
    GUARD("cMessageStream::Receive");
    int length = 0;
    // After an error the loop still empties the list and frees each message, but checks nothing
    // more.
    while (uint8_t* message = list.ReadCustomMessage(&length))
    {
        if (m_error.empty())
        {
            // The tag and unreliable kinds need their exact length as well as their first byte.
            // Everything else is held against the next reliable message.
            if (length >= 1 && message[0] == kTag && length == 5)
                memcpy(&m_peerTag, message + 1, 4);
            else if (length >= 1 && message[0] == kUnreliable && length == kUnreliableSize)
            {
                uint32_t counter = 0;
                memcpy(&counter, message + 1, 4);
                memcpy(&m_peerClock, message + 5, 4);
                m_havePeerClock = true;
                // Duplicated datagrams may bring a counter twice; never an older one.
                if (int64_t(counter) < m_lastUnreliable)
                    m_error = "unreliable counter went back from " + std::to_string(m_lastUnreliable) + " to " +
                              std::to_string(counter);
                // It is wider than the counter and starts at -1, so the first counter, 0, passes
                // the test above.
                m_lastUnreliable = counter;
                ++m_unreliableReceived;
            }
            else if (m_count >= 0 && m_received >= m_count)
                m_error = "more reliable messages than were sent";
            else
            {
                const tBytes expected = Message(m_receiveStream, m_received, m_maxSize);
                if (size_t(length) != expected.size() || memcmp(message, expected.data(), expected.size()) != 0)
                {
                    // Stays -1 in the report when the message is too short to hold an index.
                    int index = -1;
                    if (length >= 5)
                        memcpy(&index, message + 1, 4);
                    m_error = "reliable message " + std::to_string(m_received) + " (" +
                              std::to_string(expected.size()) + " bytes) expected, got " + std::to_string(length) +
                              " bytes with index " + std::to_string(index);
                }
                ++m_received;
            }
        }
        SFREE(message);
    }
    return m_error.empty();
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The server's ends.

cMessageStream& cServerStreams::Stream(int clientId)
{
    // The lookup inserts an empty pointer for a new id, which is filled at once, so the map holds
    // no null streams.
    std::unique_ptr<cMessageStream>& stream = m_streams[clientId];
    if (!stream)
        stream = std::make_unique<cMessageStream>(1, 2, m_count, m_maxSize, m_window);
    return *stream;
}

cMessageStream* cServerStreams::Of(int clientId)
{
    // Uses find, so asking about an unknown client does not create a stream.
    auto found = m_streams.find(clientId);
    return found == m_streams.end() ? nullptr : found->second.get();
}

int cServerStreams::ClientOfTag(int tag) const
{
    // Streams are not removed when their client goes, so the tag of a lost client is still found.
    for (const auto& [id, stream] : m_streams)
        if (stream->m_peerTag == tag)
            return id;
    return -1;
}

bool cServerStreams::Send(cNetServer& server)
{
    const float clock = server.GetTime();
    for (int i = 0; i < server.GetClientCount(); ++i)
    {
        const int id = server.GetClientId(i);
        cNetClientInfo* record = server.GetClientById(id);
        // A record without a channel is skipped and gets no stream.
        if (!record || !record->m_channel)
            continue;
        cMessageStream& stream = Stream(id);
        // Each stream sends even after another has failed; only the first failure is kept, with
        // its client id.
        if (!stream.Send(record->m_segments, clock) && m_error.empty())
            m_error = "to client " + std::to_string(id) + ": " + stream.m_error;
    }
    return m_error.empty();
}

bool cServerStreams::Receive(cNetServer& server)
{
    for (int i = 0; i < server.GetClientCount(); ++i)
    {
        const int id = server.GetClientId(i);
        cNetClientInfo* record = server.GetClientById(id);
        if (!record || !record->m_channel)
            continue;
        // Makes the stream if this client was accepted after the last Send, so its first messages
        // are checked too.
        cMessageStream& stream = Stream(id);
        if (!stream.Receive(record->m_segments) && m_error.empty())
            m_error = "from client " + std::to_string(id) + ": " + stream.m_error;
    }
    return m_error.empty();
}
}
