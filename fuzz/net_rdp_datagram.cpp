// Datagrams into the UDP driver's parser: from a peer with an established channel (with sent,
// unacknowledged segments queued) and from a sender the driver does not know, on a listening
// driver with a search open. Checks that the driver keeps its bounds whatever arrives: at most
// the maximum channels waiting, the receive window, the search list, and that every payload it
// hands out is whole.
//
// Input: byte 0 chooses the sender of each datagram (bit n for datagram n, cycling), bit 7 sets
// ignore-remotes; then datagrams, each a length byte and that many bytes.
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "net/RdpDriver.h"

#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
void Check(bool condition)
{
    if (!condition)
        abort();
}

// The smallest list the channel contract allows: owned DATA segments in sequence order.
class cSegment : public cDataSegment
{
public:
    int GetSize() override { return int(m_bytes.size()); }
    const uint8_t* GetData() override { return m_bytes.data(); }
    std::vector<uint8_t> m_bytes;
};

class cList : public cSegmentList
{
public:
    tPosition Begin() override
    {
        m_at = 0;
        return Token();
    }
    tPosition End() override { return nullptr; }
    cDataSegment* Get() override { return m_at < m_items.size() ? m_items[m_at].get() : nullptr; }
    tPosition Next() override
    {
        if (m_at < m_items.size())
            ++m_at;
        return Token();
    }
    void Clear() override {}
    int Size() override { return int(m_items.size()); }
    tPosition Acknowleadge() override
    {
        if (m_at >= m_items.size())
            return nullptr;
        m_items.erase(m_items.begin() + std::ptrdiff_t(m_at));
        return Token();
    }
    void Queue(cLanDataChannel* channel, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            auto s = std::make_unique<cSegment>();
            int sequence = 0;
            if (!channel->InitDataSeg(s.get(), &sequence))
                return;
            s->m_bytes = {4, uint8_t(sequence), uint8_t(sequence >> 8), 0, 0, 1, 0, 'q'};
            m_items.push_back(std::move(s));
        }
    }

private:
    tPosition Token() const { return m_at < m_items.size() ? reinterpret_cast<tPosition>(m_at + 1) : nullptr; }
    std::vector<std::unique_ptr<cSegment>> m_items;
    size_t m_at = 0;
};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr const char* kTraceName = "fuzz_net_rdp_datagram";
    if (size < 1)
        return 0;
    const uint8_t senders = data[0];
    cRdpDriver driver;
    if (driver.Listen(0, 4) != nullptr || driver.GetSocket() == INVALID_SOCKET)
        return 0;
    // The known peer and the stranger: ports on this machine that nobody listens on.
    const sockaddr_in peer = MakeSocketAddress(kLoopbackAddress, 9);
    const sockaddr_in stranger = MakeSocketAddress(kLoopbackAddress, 13);
    const uint8_t syn[] = {1, 0, 0, 0, 0, 0, 2, 0, 0};
    const uint8_t ack[] = {3, 1};
    driver.ParseDatagram(peer, syn, sizeof syn);
    driver.ParseDatagram(peer, ack, sizeof ack);
    std::unique_ptr<cLanDataChannel> channel(driver.Listen(0, 4));
    Check(channel != nullptr);
    cList list;
    channel->SetSegList(&list);
    list.Queue(channel.get(), 20);
    driver.RxTx(); // the first 12 go out
    driver.SetServerInfo("info", 4);
    driver.m_ignoreRemotes = (senders & 0x80) ? 1 : 0;

    size_t at = 1;
    for (int n = 0; at < size; ++n)
    {
        const size_t length = data[at++];
        const size_t take = length < size - at ? length : size - at;
        const bool fromPeer = (senders >> (n % 7)) & 1;
        driver.ParseDatagram(fromPeer ? peer : stranger, data + at, int(take));
        at += take;

        Check(driver.GetPendingCount() <= 4);
        Check(driver.GetServerInfoCount() <= cLanDriver::kMaxServerInfos);
        auto* rdp = static_cast<cRdpDataChannel*>(channel.get());
        Check(rdp->GetReceiveCount() <= int(cRdpDataChannel::kReceiveWindow) + 256 * 8);
        Check(rdp->GetUnacked() >= 0 && rdp->GetUnacked() <= 12);
        for (;;)
        {
            int got = -1;
            uint8_t* payload = channel->Read(&got);
            if (!payload)
                break;
            Check(got >= 0 && got <= 255);
            SFREE(payload);
        }
        for (;;)
        {
            int got = -1;
            uint8_t* payload = channel->ReadUnreliable(&got);
            if (!payload)
                break;
            Check(got >= 0 && got <= 255);
            SFREE(payload);
        }
    }
    driver.RxTx();
    return 0;
}
