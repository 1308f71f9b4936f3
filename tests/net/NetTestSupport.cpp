/*
 * Gives network tests an in-memory segment queue, a hand-set clock, a raw loopback socket, a
 * self-checking message stream and a child process handle. A cStreamEnd must be attached to a
 * channel before its Step does any work; each Step then queues messages in its cTestSegmentList
 * and compares what the channel delivers with what StreamMessage regenerates, so no expected data
 * is exchanged. Segments built here are serialised by Fixed. The stepped clock is one value shared
 * by the whole program, while PumpUntil and Wait measure real time and so still expire when the
 * stepped clock stands still.
 */
#include "NetTestSupport.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "platform/Time.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace nettest
{
// ---------------------------------------------------------------------------------------------
// The test segment list.

cSegmentList::tPosition cTestSegmentList::Begin()
{
    std::stable_sort(m_segments.begin(), m_segments.end(),
                     [](const std::unique_ptr<cTestSegment>& a, const std::unique_ptr<cTestSegment>& b)
                     { return SerialLess(uint32_t(a->m_sequence), uint32_t(b->m_sequence)); });
    m_cursor = 0;
    // Token is the cursor plus one, so index 0 yields a non-null position; an empty list yields
    // null, which equals End().
    return Token();
}

cDataSegment* cTestSegmentList::Get()
{
    return m_cursor < m_segments.size() ? m_segments[m_cursor].get() : nullptr;
}

cSegmentList::tPosition cTestSegmentList::Next()
{
    if (m_cursor < m_segments.size())
        ++m_cursor;
    return Token();
}

cSegmentList::tPosition cTestSegmentList::Acknowleadge()
{
    if (m_cursor >= m_segments.size())
        return nullptr;
    // Erasing slides the following record into the cursor's index, so the returned position is
    // already the next segment: with the cursor at 1 of 3, the former third is now current.
    // Calling Next as well would skip it. The erased segment is destroyed, so pointers to it from
    // Get, At or Push die here.
    m_segments.erase(m_segments.begin() + std::ptrdiff_t(m_cursor));
    ++m_acknowledged;
    return Token();
}

int cTestSegmentList::SendReliable(const tBytes& payload)
{
    if (!m_channel)
        return 0;
    auto segment = std::make_unique<cTestSegment>();
    int sequence = 0;
    // The channel assigns the number, so the bytes can be built only after this call. On refusal
    // the segment is freed and the list stays unchanged.
    if (!m_channel->InitDataSeg(segment.get(), &sequence))
        return 0;
    segment->m_bytes = MakeSegment(SEG_DATA, uint32_t(sequence), payload);
    m_segments.push_back(std::move(segment));
    return 1;
}

int cTestSegmentList::SendUnreliable(const tBytes& payload)
{
    if (!m_channel)
        return 0;
    tBytes bytes = MakeSegment(SEG_UNRELIABLE, 0, payload);
    return m_channel->SendUnreliable(bytes.data(), int(bytes.size()));
}

cTestSegment* cTestSegmentList::Push(int sequence, const tBytes& payload)
{
    auto segment = std::make_unique<cTestSegment>();
    segment->m_sequence = sequence;
    segment->m_bytes = MakeSegment(SEG_DATA, uint32_t(sequence), payload);
    m_segments.push_back(std::move(segment));
    // The list keeps ownership. The pointer survives later growth and sorting, because only the
    // owning pointers move, but not acknowledgement.
    return m_segments.back().get();
}

tBytes MakeSegment(int type, uint32_t sequence, const tBytes& payload)
{
    tSegment segment;
    segment.m_type = type;
    segment.m_sequence = sequence;
    // Borrowed, not copied: the payload must stay alive until Fixed has serialised it.
    segment.m_payload = payload.data();
    segment.m_payloadLength = int(payload.size());
    return Fixed(segment);
}

tBytes Fixed(const tSegment& segment)
{
    tBytes bytes(size_t(SegmentWireSize(segment)));
    const int size = WriteSegment(segment, bytes.data(), int(bytes.size()));
    // A mismatch means the size calculation and the writer disagree about the layout, so the test
    // stops rather than use a malformed segment.
    if (size != int(bytes.size()))
        abort();
    return bytes;
}

// ---------------------------------------------------------------------------------------------
// The stepped clock.

namespace
{
// Kept at namespace scope because the tick source is a plain function with no object to read from.
// Two live steppers would share this time, and the first destroyed clears the source for both.
uint32_t g_now = 0;
uint32_t SteppedTicks()
{
    return g_now;
}
}

cTickStepper::cTickStepper(uint32_t start)
{
    g_now = start;
    SetTickSource(SteppedTicks);
}

cTickStepper::~cTickStepper()
{
    SetTickSource(nullptr);
}

void cTickStepper::Set(uint32_t now)
{
    g_now = now;
}

void cTickStepper::Advance(uint32_t milliseconds)
{
    // Unsigned arithmetic wraps, so a test can cross the tick rollover: 0xFFFFFFFF advanced by 2
    // gives 1.
    g_now += milliseconds;
}

uint32_t cTickStepper::Now() const
{
    return g_now;
}

// ---------------------------------------------------------------------------------------------
// The raw peer.

cUdpPeer::cUdpPeer()
{
    m_socket = OpenUdpSocket();
    if (m_socket == INVALID_SOCKET || BindSocket(m_socket, kLoopbackAddress, 0) != 0)
        abort();
    // Binding to port 0 lets the system choose, so the real port has to be read back.
    m_port = GetSocketPort(m_socket);
}

cUdpPeer::~cUdpPeer()
{
    closesocket(m_socket);
}

sockaddr_in cUdpPeer::Address() const
{
    return MakeSocketAddress(kLoopbackAddress, m_port);
}

void cUdpPeer::SendTo(int port, const tBytes& bytes)
{
    SendDatagram(m_socket, bytes.data(), int(bytes.size()), MakeSocketAddress(kLoopbackAddress, port));
}

bool cUdpPeer::Receive(tBytes* bytes, int waitMs, sockaddr_in* from)
{
    if (SocketReadable(m_socket, waitMs * 1000) != 1)
        return false;
    // Larger than any UDP payload over IPv4, so the truncation flag needs no check. The contents
    // count only when the result is true; an empty datagram is a success with zero bytes.
    bytes->resize(65536);
    int truncated = 0;
    const int n = ReceiveDatagram(m_socket, bytes->data(), int(bytes->size()), from, &truncated);
    if (n < 0)
        return false;
    bytes->resize(size_t(n));
    return true;
}

std::vector<tBytes> cUdpPeer::Drain()
{
    std::vector<tBytes> all;
    tBytes bytes;
    while (Receive(&bytes, 0))
        all.push_back(bytes);
    return all;
}

bool PumpUntil(const std::function<void()>& step, const std::function<bool()>& done, int boundMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    for (;;)
    {
        step();
        // Tested after each step and before the deadline, so at least one step runs even with a
        // zero bound, and success on a late step still counts.
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

tBytes Bytes(const std::string& text)
{
    return tBytes(text.begin(), text.end());
}

std::string Text(const uint8_t* bytes, int length)
{
    return std::string(reinterpret_cast<const char*>(bytes), size_t(length));
}

std::vector<std::string> ReadAll(cLanDataChannel* channel, bool reliable)
{
    GUARD("nettest::ReadAll");
    std::vector<std::string> out;
    for (;;)
    {
        int length = 0;
        uint8_t* payload = reliable ? channel->Read(&length) : channel->ReadUnreliable(&length);
        if (!payload)
            return out;
        // Copied out before the block is released.
        out.push_back(Text(payload, length));
        SFREE(payload);
    }
    UNGUARD;
}
}

namespace nettest
{
tBytes StreamMessage(uint32_t stream, int index)
{
    uint32_t state = stream * 2654435761u ^ uint32_t(index) * 40503u ^ 0x9E3779B9u;
    auto next = [&]
    {
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat with short periods, so they are dropped.
        return state >> 8;
    };
    // The length is the first draw and the body follows; changing the order of draws changes every
    // message. A remainder of 199 gives the longest, 203 bytes.
    const size_t length = 4 + next() % 200;
    tBytes bytes(length);
    memcpy(bytes.data(), &index, 4);
    for (size_t i = 4; i < length; ++i)
        bytes[i] = uint8_t(next());
    return bytes;
}

cStreamEnd::cStreamEnd(uint32_t sendStream, uint32_t receiveStream, int count)
    : m_sendStream(sendStream), m_receiveStream(receiveStream), m_count(count)
{
}

void cStreamEnd::Attach(cLanDataChannel* channel)
{
    m_channel = channel;
    // The channel receives the address of a member, so this object must stay in place while the
    // channel uses the list.
    channel->SetSegList(&m_list);
}

bool cStreamEnd::Step()
{
    GUARD("cStreamEnd::Step");
    if (!m_channel || !m_error.empty())
        return m_error.empty();
    // The count advances only when a message is queued, so a refused one is retried with the same
    // index on a later step.
    while (m_sent < m_count && m_list.Size() < 64 && m_list.SendReliable(StreamMessage(m_sendStream, m_sent)))
        ++m_sent;
    tBytes counter(8, 0);
    memcpy(counter.data(), &m_unreliableSent, 4);
    if (m_list.SendUnreliable(counter))
        ++m_unreliableSent;
    for (;;)
    {
        int length = 0;
        uint8_t* payload = m_channel->Read(&length);
        if (!payload)
            break;
        const tBytes expected = StreamMessage(m_receiveStream, m_received);
        // Loss, duplication and reordering all show up as a mismatch: if 6 arrives in place of 5,
        // the error names 5 as expected and 6 as received. A message under 4 bytes reports index
        // -1.
        if (tBytes(payload, payload + length) != expected)
        {
            int index = -1;
            if (length >= 4)
                memcpy(&index, payload, 4);
            m_error = "reliable message " + std::to_string(m_received) + " expected, got index " +
                      std::to_string(index) + " of " + std::to_string(length) + " bytes";
        }
        SFREE(payload);
        ++m_received;
    }
    for (;;)
    {
        int length = 0;
        uint8_t* payload = m_channel->ReadUnreliable(&length);
        if (!payload)
            break;
        uint32_t value = 0;
        if (length == 8)
            memcpy(&value, payload, 4);
        SFREE(payload);
        // Gaps and repeats are accepted, since unreliable data may be lost: after 5, both 5 and 7
        // pass but 4 fails. Starting from -1 lets the first counter be 0.
        if (length != 8 || int64_t(value) < m_lastUnreliable)
            m_error = "unreliable counter went back to " + std::to_string(value);
        m_lastUnreliable = value;
        ++m_unreliableReceived;
    }
    // A surplus message with the right bytes for its index passes the comparison above, so the
    // total is checked separately.
    if (m_received > m_count)
        m_error = "more messages than were sent";
    return m_error.empty();
    UNGUARD;
}
}

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

// POSIX leaves it to the program to declare this.
extern char** environ;

namespace nettest
{
cChildProcess::~cChildProcess()
{
    if (Running())
    {
        Kill(SIGKILL);
        // Killing alone would leave a zombie; waiting collects the exit status.
        Wait(5000);
    }
}

bool cChildProcess::Start(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    // These point into the caller's strings, which outlive the spawn call. The first entry names
    // the program, so argv must not be empty.
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        return false;
    m_pid = pid;
    m_status = -1;
    return true;
}

bool cChildProcess::Running()
{
    if (m_pid <= 0)
        return false;
    int status = 0;
    const pid_t done = waitpid(m_pid, &status, WNOHANG);
    if (done == 0)
        return true;
    // An exit code of 3 is stored as 3; death by SIGKILL, signal 9, becomes 137.
    if (done == m_pid)
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Once reaped, the pid may be reused by the system, so forgetting it keeps Kill from
    // signalling an unrelated process.
    m_pid = -1;
    return false;
}

int cChildProcess::Wait(int boundMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    while (Running())
    {
        // Running out of time leaves the child running and still owned, so the caller may wait
        // again or kill it.
        if (std::chrono::steady_clock::now() > until)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return m_status;
}

void cChildProcess::Kill(int signal)
{
    if (m_pid > 0)
        kill(m_pid, signal);
}
}
