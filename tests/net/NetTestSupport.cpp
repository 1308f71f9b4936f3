#include "NetTestSupport.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "platform/Time.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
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
    return m_segments.back().get();
}

tBytes MakeSegment(int type, uint32_t sequence, const tBytes& payload)
{
    tSegment segment;
    segment.m_type = type;
    segment.m_sequence = sequence;
    segment.m_payload = payload.data();
    segment.m_payloadLength = int(payload.size());
    return Fixed(segment);
}

tBytes Fixed(const tSegment& segment)
{
    tBytes bytes(size_t(SegmentWireSize(segment)));
    const int size = WriteSegment(segment, bytes.data(), int(bytes.size()));
    if (size != int(bytes.size()))
        abort();
    return bytes;
}

// ---------------------------------------------------------------------------------------------
// The stepped clock.

namespace
{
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
        out.push_back(Text(payload, length));
        SFREE(payload);
    }
    UNGUARD;
}
}
