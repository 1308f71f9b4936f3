// The UDP driver on real sockets on 127.0.0.1, with the tick clock stepped: the handshake both
// ways, the parser's answers segment by segment (spoken by a plain socket), the keep-alive,
// dead-peer and close-wait rules, the SYN limits, the bandwidth budget and the search.
#include "NetTestSupport.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "platform/Path.h"
#include "platform/Time.h"
#include "support/TestSupport.h"

#include <functional>
#include <gtest/gtest.h>

#include <arpa/inet.h>

using namespace nettest;

namespace
{
// Steps a driver once its socket has something (bounded), so a datagram just sent is read.
void StepWhenReady(cRdpDriver& driver, int waitMs = 200)
{
    // The wait is handed over in microseconds, so 200 ms becomes 200000. RxTx runs even when the
    // wait ends with nothing to read, so the driver's timers are still checked.
    driver.WaitForPacket(waitMs * 1000);
    driver.RxTx();
}

// The fields left out are zero, so a call names only what matters: Seg(SEG_SYN, 0, 0, 512) is a
// SYN with sequence 0, byte 0 and second value 512.
tSegment Seg(int type, uint32_t sequence = 0, uint8_t byte = 0, uint32_t second = 0)
{
    tSegment s;
    s.m_type = type;
    s.m_sequence = sequence;
    s.m_byte = byte;
    s.m_second = second;
    return s;
}

// The segment a datagram holds (its first), or type 0.
tSegment Parse(const tBytes& bytes)
{
    tSegment s;
    // A datagram that does not parse gets type 0, which matches none of the segment types the
    // tests compare with. Bad bytes then fail an expectation instead of passing on half-filled
    // fields.
    if (ReadSegment(bytes.data(), int(bytes.size()), &s) <= 0)
        s.m_type = 0;
    return s;
}

// Every test gets its own listening server on a free port, a tick clock that starts at 100000, and
// a list of channels to delete. Nothing runs in the background: a datagram is handled only when a
// test steps the driver that holds the socket.
class RdpDriverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Port 0 lets the system pick a free port, so runs side by side do not collide; GetPort
        // then tells which one it was. The 4 is the maximum number of connections. Null is the
        // expected result because this first call only opens the socket and no peer has connected
        // yet.
        ASSERT_EQ(m_server.Listen(0, 4), nullptr);
        m_port = m_server.GetPort();
        ASSERT_GT(m_port, 0);
    }
    void TearDown() override
    {
        // A channel handed out belongs to the caller. TearDown runs before the fixture's members
        // are destroyed, so these channels go while m_server still exists. A client driver local
        // to a test body is gone by now, which a channel must survive;
        // ADriverGoingFirstLeavesItsHandedOutChannels checks that.
        for (cLanDataChannel* channel : m_owned)
            delete channel;
    }
    // Null passes straight through, so the result of Listen or a connect can be wrapped without a
    // test first. Give each channel here once only, since every entry is deleted in TearDown.
    cRdpDataChannel* Own(cLanDataChannel* channel)
    {
        if (channel)
            m_owned.push_back(channel);
        return static_cast<cRdpDataChannel*>(channel);
    }

    // The plain socket opens a connection to the server as a client of ours would.
    cRdpDataChannel* Handshake(cUdpPeer& peer, cTestSegmentList* list = nullptr)
    {
        // The three steps are SYN, SYN-ACK and ACK. The server must be stepped after each datagram
        // sent to it, or the reply or the finished channel is not there yet for the next line.
        peer.SendTo(m_port, Seg(SEG_SYN, 0, 0, 512));
        StepWhenReady(m_server);
        tBytes reply;
        // These are EXPECT and not ASSERT because a fatal assertion returns without a value, which
        // a function that returns a pointer cannot do. Callers therefore check the returned
        // channel themselves.
        EXPECT_TRUE(peer.Receive(&reply));
        const tSegment synAck = Parse(reply);
        EXPECT_EQ(synAck.m_type, SEG_SYN_ACK);
        // In a SYN-ACK the byte field is the verdict: 1 is accepted, 0 refused. The second value
        // echoes the 512 of the SYN.
        EXPECT_EQ(synAck.m_byte, 1);
        EXPECT_EQ(synAck.m_sequence, 1u);
        EXPECT_EQ(synAck.m_second, 512u);
        // An ACK carries only the low byte of the sequence it confirms, here 1. This makes the
        // half-open channel established, and only then does the next Listen hand it out.
        peer.SendTo(m_port, Seg(SEG_ACK, 0, uint8_t(synAck.m_sequence)));
        StepWhenReady(m_server);
        // Once the socket is open, the same call polls for an accepted channel and gives null when
        // there is none.
        cRdpDataChannel* channel = Own(m_server.Listen(m_port, 4));
        if (channel && list)
            channel->SetSegList(list);
        return channel;
    }

    // A client driver of ours connected to the server; both channels handed out.
    bool Connect(cRdpDriver& client, cRdpDataChannel** clientChannel, cRdpDataChannel** serverChannel)
    {
        // StartConnect sends nothing itself; the SYN goes out in the first UpdateConnectStatus of
        // the pump below.
        if (!client.StartConnect("127.0.0.1", m_port))
            return false;
        cLanDataChannel* out = nullptr;
        cLanDataChannel* accepted = nullptr;
        // Both ends share this thread, so each round steps the client and then the server. Each
        // pointer is asked for only until it is set, because a further call would write over a
        // channel already held and lose it.
        const bool done = PumpUntil(
            [&]
            {
                if (!out)
                    client.UpdateConnectStatus(&out);
                m_server.RxTx();
                if (!accepted)
                    accepted = m_server.Listen(m_port, 4);
            },
            [&] { return out && accepted; });
        *clientChannel = Own(out);
        *serverChannel = Own(accepted);
        // Whichever channels came are in m_owned by now, so a connect that got only halfway is
        // still cleaned up when this returns false.
        return done;
    }

    // Members are built in the order they are declared and destroyed in reverse, so the stepped
    // clock is in place before the server exists and outlasts it. Keep it above m_server.
    cTickStepper m_ticks{100000};
    cRdpDriver m_server;
    int m_port = 0;
    std::vector<cLanDataChannel*> m_owned;
};
}

// ---------------------------------------------------------------------------------------------
// Handshake and the segment answers.

TEST_F(RdpDriverTest, HandshakeWithAPlainPeer)
{
    cUdpPeer peer;
    EXPECT_EQ(m_server.Listen(m_port, 4), nullptr) << "nothing accepted yet";
    cRdpDataChannel* channel = Handshake(peer);
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->GetState(), cRdpDataChannel::STATE_ESTABLISHED);
    EXPECT_EQ(m_server.GetChannelCount(), 1);
    EXPECT_EQ(m_server.GetPendingCount(), 0);
    tRemoteInfo info{};
    channel->GetRemoteInfo(&info);
    EXPECT_EQ(info.m_address, kLoopbackAddress);
    EXPECT_EQ(int(info.m_port), peer.Port());
    EXPECT_EQ(channel->IsLocalConnection(), 1);
    EXPECT_EQ(m_server.Listen(m_port, 4), nullptr) << "each channel is handed out once";

    // A repeated SYN from a known peer is answered with sequence 0.
    peer.SendTo(m_port, Seg(SEG_SYN, 0, 0, 512));
    // The first answer carried sequence 1; a 0 here tells a repeat from a new connection. The
    // counts below confirm it: still one channel, and one SYN accepted out of two sent.
    StepWhenReady(m_server);
    tBytes reply;
    ASSERT_TRUE(peer.Receive(&reply));
    EXPECT_EQ(reply, Fixed(Seg(SEG_SYN_ACK, 0, 1, 512)));
    int value = 0;
    ASSERT_EQ(m_server.QueryInfo(1, &value, 4), 1);
    EXPECT_EQ(value, 1);
    ASSERT_EQ(m_server.QueryInfo(4, &value, 4), 1);
    EXPECT_EQ(value, 1) << "SYNs accepted";
    ASSERT_EQ(m_server.QueryInfo(7, &value, 4), 1);
    EXPECT_EQ(value, 4);
    // QueryInfo takes an index, a buffer and the buffer's size, and returns 1 when it filled the
    // buffer. Index 8 and a size of 3 bytes are each enough to get 0.
    EXPECT_EQ(m_server.QueryInfo(8, &value, 4), 0);
    EXPECT_EQ(m_server.QueryInfo(1, &value, 3), 0);
}

TEST_F(RdpDriverTest, DataIsAcknowledgedByItsLowByteAndReadInOrder)
{
    cUdpPeer peer;
    cRdpDataChannel* channel = Handshake(peer);
    ASSERT_NE(channel, nullptr);
    // Sequence 4 arrives before 3 and is acknowledged at once all the same. It is held back from
    // the reader until 3 fills the gap, so the read below gives m2, m3, m4.
    for (uint32_t sequence : {2u, 4u, 3u})
    {
        peer.SendTo(m_port, MakeSegment(SEG_DATA, sequence, Bytes("m" + std::to_string(sequence))));
        StepWhenReady(m_server);
        tBytes ack;
        ASSERT_TRUE(peer.Receive(&ack));
        EXPECT_EQ(ack, (tBytes{SEG_ACK, uint8_t(sequence)}));
    }
    EXPECT_EQ(ReadAll(channel), (std::vector<std::string>{"m2", "m3", "m4"}));
    // A DATA at or below the mark is acknowledged again and dropped.
    peer.SendTo(m_port, MakeSegment(SEG_DATA, 3, Bytes("again")));
    StepWhenReady(m_server);
    tBytes ack;
    ASSERT_TRUE(peer.Receive(&ack));
    EXPECT_EQ(ack, (tBytes{SEG_ACK, 3}));
    EXPECT_TRUE(ReadAll(channel).empty());
    EXPECT_EQ(channel->GetDuplicates(), 1);
    // 258 acknowledges with byte 2.
    tRdpTestAccess::SetSequences(channel, 2, 257, 257);
    // With the marks moved to 257, the next DATA in order is 258. That is 256 + 2, so only the 2
    // fits in the one-byte acknowledgement.
    peer.SendTo(m_port, MakeSegment(SEG_DATA, 258, Bytes("x")));
    StepWhenReady(m_server);
    ASSERT_TRUE(peer.Receive(&ack));
    EXPECT_EQ(ack, (tBytes{SEG_ACK, 2}));
}

TEST_F(RdpDriverTest, KeepAliveTimeAndRoundTripAnswers)
{
    cUdpPeer peer;
    ASSERT_NE(Handshake(peer), nullptr);
    // The clock stands at 100000, so a time request is now answered with 100000 - 40000 = 60000.
    m_server.SetClockEpoch(40000);
    // NUL and TIME_REQ in one datagram: both answered.
    tBytes both = Fixed(Seg(SEG_NUL, 0x1234));
    // TIME_REQ is a one-byte segment, so its type is all there is to append.
    both.push_back(SEG_TIME_REQ);
    peer.SendTo(m_port, both);
    StepWhenReady(m_server);
    std::vector<tBytes> replies = peer.Drain();
    ASSERT_EQ(replies.size(), 2u);
    // NUL_ACK returns only the low byte of the sequence: 0x1234 comes back as 0x34.
    EXPECT_EQ(replies[0], (tBytes{SEG_NUL_ACK, 0x34}));
    const tSegment time = Parse(replies[1]);
    EXPECT_EQ(time.m_type, SEG_TIME);
    EXPECT_EQ(time.m_sequence, m_ticks.Now() - 40000) << "the tick count counts from the epoch";

    // A ROUNDTRIPREQ is answered and ends the datagram: the NUL behind it goes unanswered.
    tBytes trip = {SEG_ROUNDTRIPREQ};
    const tBytes nul = Fixed(Seg(SEG_NUL, 1));
    trip.insert(trip.end(), nul.begin(), nul.end());
    peer.SendTo(m_port, trip);
    StepWhenReady(m_server);
    replies = peer.Drain();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0], (tBytes{SEG_ROUNDTRIP}));

    // A RESEND is read and counted, and draws nothing.
    peer.SendTo(m_port, Fixed(Seg(SEG_RESEND, 2, 0, 0)));
    StepWhenReady(m_server);
    EXPECT_TRUE(peer.Drain().empty());
    // The drop counter is the only trace a RESEND leaves, so it is what shows that the segment was
    // parsed at all.
    EXPECT_EQ(m_server.GetDropCount(cRdpDriver::DROP_RESEND), 1);
}

TEST_F(RdpDriverTest, UnreliableSegmentsBothWays)
{
    cUdpPeer peer;
    cTestSegmentList list;
    cRdpDataChannel* channel = Handshake(peer, &list);
    ASSERT_NE(channel, nullptr);
    // Unreliable segments are filtered against the highest sequence seen. After 3, a second 3
    // still passes because it is not lower, while 2 is stale and dropped. The gaps at 1 and 4 hold
    // nothing up.
    for (uint32_t sequence : {0u, 3u, 3u, 2u, 5u})
        peer.SendTo(m_port, MakeSegment(SEG_UNRELIABLE, sequence, Bytes("u" + std::to_string(sequence))));
    // One step may not find all five datagrams, so the pump goes on until kept and stale together
    // make 5, here 4 + 1.
    PumpUntil([&] { StepWhenReady(m_server, 10); }, [&] { return channel->GetUnreliableCount() + channel->GetStaleDropped() == 5; });
    EXPECT_EQ(ReadAll(channel, false), (std::vector<std::string>{"u0", "u3", "u3", "u5"}));
    EXPECT_EQ(channel->GetStaleDropped(), 1);

    // Sending numbers the segment and sends it at once.
    ASSERT_EQ(list.SendUnreliable(Bytes("out")), 1);
    ASSERT_EQ(list.SendUnreliable(Bytes("out2")), 1);
    tBytes got;
    ASSERT_TRUE(peer.Receive(&got));
    EXPECT_EQ(got, MakeSegment(SEG_UNRELIABLE, 0, Bytes("out")));
    ASSERT_TRUE(peer.Receive(&got));
    EXPECT_EQ(got, MakeSegment(SEG_UNRELIABLE, 1, Bytes("out2")));
    tBytes lying = MakeSegment(SEG_UNRELIABLE, 0, Bytes("abc"));
    // The length handed in is one byte more than the three-byte payload the segment declares. The
    // mismatch is refused with 0 before the extra byte, which lies past the end of the buffer,
    // could be sent.
    EXPECT_EQ(channel->SendUnreliable(lying.data(), int(lying.size()) + 1), 0);
}

// ---------------------------------------------------------------------------------------------
// Two drivers of ours.

TEST_F(RdpDriverTest, ReliableDataBetweenTwoDriversWithTheWindowOf12)
{
    cRdpDriver client;
    cRdpDataChannel* clientChannel = nullptr;
    cRdpDataChannel* serverChannel = nullptr;
    ASSERT_TRUE(Connect(client, &clientChannel, &serverChannel));
    EXPECT_EQ(clientChannel->GetState(), cRdpDataChannel::STATE_ESTABLISHED);
    cTestSegmentList clientList, serverList;
    clientChannel->SetSegList(&clientList);
    serverChannel->SetSegList(&serverList);

    // Queueing sends nothing yet. The segments wait in the list until RxTx, which is why one pass
    // can be measured on its own below.
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(clientList.SendReliable(Bytes("c" + std::to_string(i))), 1);
    EXPECT_EQ(clientList.At(0)->m_sequence, 2) << "each side numbers its first DATA 2";
    // Of the 20 queued segments, 8 stay behind until acknowledgements free places in the window.
    client.RxTx(); // one pass: the window lets 12 out
    EXPECT_EQ(clientChannel->GetUnacked(), 12);
    EXPECT_EQ(client.GetSentPackets(), 12);
    std::vector<std::string> got;
    // Two things must both happen: the server reads all 20 messages, and the client receives the
    // ACKs that empty its list. Stopping at the first would make the unacknowledged count below
    // depend on timing.
    PumpUntil(
        [&]
        {
            StepWhenReady(m_server, 5);
            StepWhenReady(client, 5);
            for (const std::string& s : ReadAll(serverChannel))
                got.push_back(s);
        },
        [&] { return got.size() == 20 && clientList.Size() == 0; });
    ASSERT_EQ(got.size(), 20u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(got[size_t(i)], "c" + std::to_string(i));
    EXPECT_EQ(clientChannel->GetUnacked(), 0);
    EXPECT_EQ(client.GetResendCount(), 0) << "time stood still: nothing was due again";

    // The other direction has its own numbering, so the server's first DATA is 2 as well, although
    // the client has already used 2 to 21.
    ASSERT_EQ(serverList.SendReliable(Bytes("s0")), 1);
    EXPECT_EQ(serverList.At(0)->m_sequence, 2);
    std::vector<std::string> back;
    PumpUntil(
        [&]
        {
            StepWhenReady(m_server, 5);
            StepWhenReady(client, 5);
            for (const std::string& s : ReadAll(clientChannel))
                back.push_back(s);
        },
        [&] { return back.size() == 1 && serverList.Size() == 0; });
    EXPECT_EQ(back, (std::vector<std::string>{"s0"}));
}

// An end that does not read for a while (a frame of a few seconds on a busy machine) finds every
// message the other sent meanwhile: 90 of 1200 bytes, three seconds of a server's frames. Each
// socket held about 64 KiB, a third of them, and the rest were lost: on a client the records of
// the game, on a server its players' commands.
TEST_F(RdpDriverTest, AnEndThatStallsKeepsWhatTheOtherSentMeanwhile)
{
    cRdpDriver client;
    cRdpDataChannel* clientChannel = nullptr;
    cRdpDataChannel* serverChannel = nullptr;
    ASSERT_TRUE(Connect(client, &clientChannel, &serverChannel));
    cTestSegmentList clientList, serverList;
    clientChannel->SetSegList(&clientList);
    serverChannel->SetSegList(&serverList);
    constexpr int kMessages = 90;
    // Each row names the end that stalls, the list the other end sends from, the channel that
    // reads, and the step that wakes the stalled end. One body then tests both directions.
    const struct
    {
        const char* stalled;
        cTestSegmentList& sender;
        cRdpDataChannel* reader;
        std::function<void()> step;
    } ends[] = {
        {"the client", serverList, clientChannel, [&] { StepWhenReady(client, 5); }},
        {"the server", clientList, serverChannel, [&] { m_server.RxTx(); }},
    };
    for (const auto& end : ends)
    {
        SCOPED_TRACE(end.stalled);
        // The stalled end is not stepped in this loop. SendUnreliable puts each message on the
        // wire at once, so all 90 × 1200 = 108000 payload bytes have to wait in the receiving
        // socket's buffer.
        for (int i = 0; i < kMessages; ++i)
        {
            std::string text = std::to_string(i) + ":";
            // The number before the colon identifies the message and a letter pads it to full
            // size. Message 27 is "27:" followed by b's, since 27 % 26 = 1.
            text.resize(1200, char('a' + i % 26));
            ASSERT_EQ(end.sender.SendUnreliable(Bytes(text)), 1);
        }
        std::vector<std::string> got;
        PumpUntil(
            [&]
            {
                end.step();
                for (const std::string& s : ReadAll(end.reader, false))
                    got.push_back(s);
            },
            [&] { return int(got.size()) == kMessages; });
        // This has to be fatal: the loop below indexes got up to kMessages - 1 and would run past
        // the end if a message were lost.
        ASSERT_EQ(int(got.size()), kMessages);
        for (int i = 0; i < kMessages; ++i)
        {
            EXPECT_EQ(got[size_t(i)].size(), 1200u);
            EXPECT_EQ(got[size_t(i)].substr(0, got[size_t(i)].find(':')), std::to_string(i));
        }
    }
}

TEST_F(RdpDriverTest, ALostSegmentIsSentAgainAfterTheMeanAcknowledgementTime)
{
    cUdpPeer peer;
    cTestSegmentList list;
    cRdpDataChannel* channel = Handshake(peer, &list);
    ASSERT_NE(channel, nullptr);
    ASSERT_EQ(list.SendReliable(Bytes("once")), 1);
    m_server.RxTx();
    tBytes first;
    ASSERT_TRUE(peer.Receive(&first));
    // The time-out is passed only when more than 200 ms have gone by. At exactly 200 nothing is
    // sent; one tick later the same bytes go out, sequence included.
    m_ticks.Advance(200);
    m_server.RxTx();
    EXPECT_TRUE(peer.Drain().empty()) << "200 ms is not past the 200 ms time-out";
    m_ticks.Advance(1);
    m_server.RxTx();
    tBytes again;
    ASSERT_TRUE(peer.Receive(&again));
    EXPECT_EQ(again, first);
    EXPECT_EQ(channel->GetResends(), 1);
    // The first reliable DATA has sequence 2, so this byte confirms it and takes it off the list.
    peer.SendTo(m_port, tBytes{SEG_ACK, 2});
    StepWhenReady(m_server);
    EXPECT_EQ(list.Size(), 0);
    // The acknowledgement time is measured from the latest transmission. Measured from the first
    // one it would have been 201 ms.
    EXPECT_EQ(channel->GetAckMeanTime(), 0) << "the ACK came with no time passed since the resend";
}

TEST_F(RdpDriverTest, FirstTransmissionsStayWithin128OfTheOldestPendingSegment)
{
    cUdpPeer peer;
    cTestSegmentList list;
    cRdpDataChannel* channel = Handshake(peer, &list);
    ASSERT_NE(channel, nullptr);
    // The 300 segments get sequences 2 to 301, far more than the span under test lets out.
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(list.SendReliable(Bytes("x")), 1);
    // The peer acknowledges everything but the first (2), which is lost every time.
    uint32_t highest = 0;
    // Segment 2 keeps one of the 12 window places, so after the first pass at most 11 new ones go
    // out each time. The 127 that may pass need about 12 passes; 60 leave ample room for the limit
    // to show itself.
    for (int pass = 0; pass < 60; ++pass)
    {
        m_server.RxTx();
        for (const tBytes& datagram : peer.Drain())
        {
            const tSegment s = Parse(datagram);
            if (s.m_type != SEG_DATA)
                continue;
            highest = std::max(highest, s.m_sequence);
            if (s.m_sequence != 2)
                peer.SendTo(m_port, tBytes{SEG_ACK, uint8_t(s.m_sequence)});
        }
        StepWhenReady(m_server, 2);
    }
    // The highest is 2 + 128 - 1 = 129. An ACK has one byte, in which 2 and 258 look the same;
    // with pending sequences less than 128 apart, no two of them share a low byte.
    EXPECT_EQ(highest, 2u + cRdpDataChannel::kAckWindow - 1) << "never 128 or more above 2";
    EXPECT_EQ(list.At(0)->m_sequence, 2);
    // Sequences 3 to 129 were acknowledged, 127 in all. What remains is 2 and the 172 unsent ones
    // from 130 to 301, 173 together. Only 2 is in flight, hence the count of 1 below.
    EXPECT_EQ(list.Size(), 300 - 127);
    EXPECT_EQ(channel->GetUnacked(), 1);
}

// ---------------------------------------------------------------------------------------------
// Accepting.

TEST_F(RdpDriverTest, SynLimits)
{
    // Several SYNs before Listen takes any are all accepted, up to the maximum pending.
    std::vector<std::unique_ptr<cUdpPeer>> peers;
    // There are five peers against the server's maximum of 4, with no Listen in between to take
    // any of them off the pending list.
    for (int i = 0; i < 5; ++i)
    {
        peers.push_back(std::make_unique<cUdpPeer>());
        peers.back()->SendTo(m_port, Seg(SEG_SYN, 0, 0, 512));
    }
    PumpUntil([&] { StepWhenReady(m_server, 5); }, [&] {
        // The sockets are only polled here, with no wait and without reading, so the replies are
        // still there for the loop that counts them.
        int answered = 0;
        for (auto& p : peers)
            answered += SocketReadable(p->Socket(), 0) == 1;
        return answered == 5;
    });
    int accepted = 0;
    for (auto& p : peers)
    {
        tBytes reply;
        ASSERT_TRUE(p->Receive(&reply));
        // The byte is 1 for accepted and 0 for refused, so the sum is the number of accepted SYNs.
        // Which peer was refused does not matter.
        accepted += Parse(reply).m_byte;
    }
    EXPECT_EQ(accepted, 4) << "the fifth found 4 pending and was refused";
    EXPECT_EQ(m_server.GetPendingCount(), 4);
    EXPECT_EQ(m_server.GetDropCount(cRdpDriver::DROP_SYN_REFUSED), 1);

    // Half-open channels go after 5000 ms.
    m_ticks.Advance(5001);
    m_server.RxTx();
    EXPECT_EQ(m_server.GetPendingCount(), 0);
    EXPECT_EQ(m_server.GetDropCount(cRdpDriver::DROP_PENDING_EXPIRED), 4);
}

TEST_F(RdpDriverTest, AFullServerRefusesAndMaximumZeroRefusesAll)
{
    cRdpDriver small;
    ASSERT_EQ(small.Listen(0, 1), nullptr);
    const int port = small.GetPort();
    cUdpPeer first, second;
    first.SendTo(port, Seg(SEG_SYN, 0, 0, 512));
    StepWhenReady(small);
    tBytes reply;
    ASSERT_TRUE(first.Receive(&reply));
    first.SendTo(port, tBytes{SEG_ACK, 1});
    StepWhenReady(small);
    // The channel is declared after the driver, so it is destroyed first. It stays alive through
    // the second SYN on purpose: nothing is pending by then, so it is this handed-out channel that
    // uses up the maximum of 1.
    std::unique_ptr<cLanDataChannel> channel(small.Listen(port, 1));
    ASSERT_NE(channel, nullptr);
    second.SendTo(port, Seg(SEG_SYN, 0, 0, 512));
    StepWhenReady(small);
    ASSERT_TRUE(second.Receive(&reply));
    EXPECT_EQ(reply, Fixed(Seg(SEG_SYN_ACK, 1, 0, 512))) << "accepted 0, no channel";
    EXPECT_EQ(small.GetPendingCount(), 0);

    // With a maximum of 0 the SYN is still answered, with a refusal, so the client does not have
    // to run through its repeated SYNs to find out.
    cRdpDriver none;
    ASSERT_EQ(none.Listen(0, 0), nullptr);
    first.SendTo(none.GetPort(), Seg(SEG_SYN, 0, 0, 512));
    StepWhenReady(none);
    ASSERT_TRUE(first.Receive(&reply));
    EXPECT_EQ(Parse(reply).m_byte, 0);
}

TEST_F(RdpDriverTest, ALostHandshakeAckIsMadeUpForByTheFirstData)
{
    cUdpPeer peer;
    peer.SendTo(m_port, Seg(SEG_SYN, 0, 0, 512));
    StepWhenReady(m_server);
    tBytes reply;
    ASSERT_TRUE(peer.Receive(&reply));
    // DATA with sequence 2 shows that the peer received the SYN-ACK, so it completes the half-open
    // channel as the ACK would have. The payload is kept and can be read once Listen hands the
    // channel out.
    peer.SendTo(m_port, MakeSegment(SEG_DATA, 2, Bytes("first")));
    StepWhenReady(m_server);
    cRdpDataChannel* channel = Own(m_server.Listen(m_port, 4));
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(ReadAll(channel), (std::vector<std::string>{"first"}));
    cTestSegmentList list;
    channel->SetSegList(&list);
    ASSERT_EQ(list.SendReliable(Bytes("r")), 1);
    // The server's own numbering is the same as after a normal handshake.
    EXPECT_EQ(list.At(0)->m_sequence, 2);
}

TEST_F(RdpDriverTest, ListenHandsOutEveryEstablishedChannelInTurn)
{
    std::vector<std::unique_ptr<cUdpPeer>> peers;
    for (int i = 0; i < 3; ++i)
    {
        peers.push_back(std::make_unique<cUdpPeer>());
        peers.back()->SendTo(m_port, Seg(SEG_SYN, 0, 0, 512));
        StepWhenReady(m_server);
        tBytes reply;
        ASSERT_TRUE(peers.back()->Receive(&reply));
    }
    // The middle one completes first; the first stays half-open.
    for (int i : {1, 2})
        peers[size_t(i)]->SendTo(m_port, tBytes{SEG_ACK, 1});
    PumpUntil([&] { StepWhenReady(m_server, 5); }, [&] { return m_server.GetPendingCount() == 3; });
    StepWhenReady(m_server, 5);
    cRdpDataChannel* a = Own(m_server.Listen(m_port, 4));
    cRdpDataChannel* b = Own(m_server.Listen(m_port, 4));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The channels come in the order their peers first called, passing over the first one, which
    // never completed. A half-open channel must not block those behind it.
    EXPECT_EQ(ntohs(a->GetPeer().sin_port), peers[1]->Port());
    EXPECT_EQ(ntohs(b->GetPeer().sin_port), peers[2]->Port());
    EXPECT_EQ(a->GetState(), cRdpDataChannel::STATE_ESTABLISHED);
    EXPECT_EQ(m_server.Listen(m_port, 4), nullptr) << "the half-open one is not handed out";
}

// ---------------------------------------------------------------------------------------------
// Connecting.

TEST_F(RdpDriverTest, TenUnansweredSynsEndAConnectAfterAboutFiveSeconds)
{
    cUdpPeer silent;
    cRdpDriver client;
    ASSERT_EQ(client.StartConnect("127.0.0.1", silent.Port()), 1);
    // The pointer starts as a made-up non-null value, so the null found after the loop proves that
    // UpdateConnectStatus wrote it. It is never dereferenced.
    cLanDataChannel* out = reinterpret_cast<cLanDataChannel*>(intptr_t(1));
    const uint32_t start = m_ticks.Now();
    int calls = 0;
    // UpdateConnectStatus returns 1 while the connect is pending and 0 once it has ended. The
    // limit of 1000 calls stops a connect that never ends; the expected run takes 520.
    while (client.UpdateConnectStatus(&out) == 1 && calls < 1000)
    {
        ++calls;
        m_ticks.Advance(10);
    }
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(silent.Drain().size(), 10u) << "ten SYNs";
    // Each SYN waits until more than 500 ms have passed, seen in 10 ms steps.
    EXPECT_EQ(m_ticks.Now() - start, 10u * 520u);
    EXPECT_NE(client.GetSocket(), INVALID_SOCKET) << "left open after unanswered SYNs";
}

TEST_F(RdpDriverTest, ARefusingSynAckClosesTheSocket)
{
    cUdpPeer refuser;
    cRdpDriver client;
    ASSERT_EQ(client.StartConnect("127.0.0.1", refuser.Port()), 1);
    cLanDataChannel* out = nullptr;
    ASSERT_EQ(client.UpdateConnectStatus(&out), 1); // the SYN
    tBytes syn;
    sockaddr_in from{};
    // The client's socket sits on a port the system chose, so the refuser takes the address to
    // answer from the datagram itself.
    ASSERT_TRUE(refuser.Receive(&syn, 200, &from));
    EXPECT_EQ(syn, Fixed(Seg(SEG_SYN, 0, 0, 512)));
    // The byte of 0 makes this SYN-ACK a refusal. The temporary that holds the bytes lives until
    // the end of the whole statement, so the pointer taken from it stays good during the call.
    SendDatagram(refuser.Socket(), Fixed(Seg(SEG_SYN_ACK, 1, 0, 512)).data(), 10, from);
    client.WaitForPacket(200000);
    EXPECT_EQ(client.UpdateConnectStatus(&out), 0);
    EXPECT_EQ(out, nullptr);
    // A refusal is a final answer and closes the socket at once, whereas a connect that merely ran
    // out of SYNs leaves it open.
    EXPECT_EQ(client.GetSocket(), INVALID_SOCKET);
}

TEST_F(RdpDriverTest, ASynAckFromAnotherAddressIsIgnored)
{
    cRdpDriver client;
    ASSERT_EQ(client.StartConnect("127.0.0.1", m_port), 1);
    cLanDataChannel* out = nullptr;
    ASSERT_EQ(client.UpdateConnectStatus(&out), 1); // the SYN, not yet read by the server
    const int clientPort = GetSocketPort(client.GetSocket());
    cUdpPeer hijacker;
    hijacker.SendTo(clientPort, Seg(SEG_SYN_ACK, 1, 1, 512));
    client.WaitForPacket(200000);
    ASSERT_EQ(client.UpdateConnectStatus(&out), 1);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(client.GetDropCount(cRdpDriver::DROP_SYN_ACK_STRANGER), 1);
    EXPECT_TRUE(hijacker.Drain().empty()) << "no ACK to the stranger";
    // The target must still be the real server. Had the stranger's address been taken over, the
    // rest of the connection would go to it.
    EXPECT_EQ(ntohs(client.GetConnectAddress().sin_port), m_port);
    // The real server answers and the connect completes with it.
    PumpUntil([&] {
        // The server was not stepped until now, so the client's SYN has been waiting in its socket
        // the whole time.
        StepWhenReady(m_server, 5);
        if (!out)
            client.UpdateConnectStatus(&out);
    }, [&] { return out != nullptr; });
    ASSERT_NE(Own(out), nullptr);
    EXPECT_EQ(ntohs(static_cast<cRdpDataChannel*>(out)->GetPeer().sin_port), m_port);
}

// A frame loop that steps the client's driver while its connect is pending leaves the SYN-ACK
// to the connect; once connected, the steps read the channel's data again.
TEST_F(RdpDriverTest, SteppingADriverWhileItConnectsLeavesTheSynAckToTheConnect)
{
    cRdpDriver client;
    ASSERT_EQ(client.StartConnect("127.0.0.1", m_port), 1);
    cLanDataChannel* out = nullptr;
    cLanDataChannel* accepted = nullptr;
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            // A step reads whatever is in the socket, so without the rule under test it could
            // swallow the SYN-ACK before UpdateConnectStatus sees it. The second step at the end
            // of the round covers the moment just after the server has answered.
            client.RxTx();
            if (!out)
                client.UpdateConnectStatus(&out);
            StepWhenReady(m_server, 5);
            if (!accepted)
                accepted = m_server.Listen(m_port, 4);
            client.RxTx();
        },
        [&] { return out && accepted; }));
    cRdpDataChannel* mine = Own(out);
    cRdpDataChannel* theirs = Own(accepted);
    cTestSegmentList from;
    theirs->SetSegList(&from);
    ASSERT_EQ(from.SendReliable(Bytes("after")), 1);
    std::vector<std::string> read;
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            m_server.RxTx();
            // The wait is 5 ms, given in microseconds, and only keeps the loop from spinning. The
            // read itself happens in RxTx, which must now deliver data where it held off before.
            client.WaitForPacket(5000);
            client.RxTx();
            for (const std::string& message : ReadAll(mine))
                read.push_back(message);
        },
        [&] { return !read.empty(); }));
    EXPECT_EQ(read, (std::vector<std::string>{"after"}));
    // The list is a local and is destroyed before TearDown deletes the channel, so the channel is
    // told to let go of it first.
    theirs->SetSegList(nullptr);
}

TEST_F(RdpDriverTest, ConnectingByNameAndTheBlockingForm)
{
    cRdpDriver client;
    // The .invalid top-level domain is reserved and never resolves, so the name lookup itself
    // fails and StartConnect returns 0 without a connect being started.
    EXPECT_EQ(client.StartConnect("no-such-host.invalid", m_port), 0);
    ASSERT_EQ(client.StartConnect("localhost", m_port), 1);
    cRdpDriver blocking;
    // Nobody answers within the blocking form's short waits on a silent port.
    cUdpPeer silent;
    EXPECT_EQ(blocking.Connect("127.0.0.1", silent.Port()), nullptr);
    // The blocking form gives up after the same ten SYNs as the stepped one.
    EXPECT_EQ(silent.Drain().size(), 10u);
}

// ---------------------------------------------------------------------------------------------
// Closing, keep-alive and death.

TEST_F(RdpDriverTest, AfterCloseEverySegmentDrawsAnRstAndRestartsTheWait)
{
    cUdpPeer peer;
    cTestSegmentList list;
    cRdpDataChannel* channel = Handshake(peer, &list);
    ASSERT_NE(channel, nullptr);
    // Close clears the send list once and sends the RST itself, without a step of the driver. The
    // channel then lingers in the closing state to answer late segments.
    channel->Close();
    EXPECT_EQ(list.m_clears, 1);
    tBytes got;
    ASSERT_TRUE(peer.Receive(&got));
    EXPECT_EQ(got, (tBytes{SEG_RST}));
    for (int i = 0; i < 3; ++i)
    {
        // Each round stays under the 15000 ms wait, but three rounds make 42000. The channel is
        // still closing at the end only because every datagram from the peer starts the wait
        // afresh.
        m_ticks.Advance(14000);
        tBytes two = Fixed(Seg(SEG_NUL, 1));
        two.push_back(SEG_TIME_REQ);
        peer.SendTo(m_port, two);
        StepWhenReady(m_server);
        std::vector<tBytes> replies = peer.Drain();
        ASSERT_EQ(replies.size(), 1u) << "one RST for the whole datagram, and no keep-alive";
        EXPECT_EQ(replies[0], (tBytes{SEG_RST}));
        EXPECT_EQ(channel->GetState(), cRdpDataChannel::STATE_CLOSING);
    }
    // A search request is no segment of the connection: no RST.
    peer.SendTo(m_port, tBytes{SEG_SERVERINFO_REQUEST});
    StepWhenReady(m_server);
    EXPECT_TRUE(peer.Drain().empty());
    // The wait counts from the last datagram answered and ends once more than 15000 ms have
    // passed. One pass marks the channel closed and the next takes it out of the driver's list.
    m_ticks.Advance(15001);
    m_server.RxTx();
    EXPECT_EQ(channel->GetState(), cRdpDataChannel::STATE_CLOSED);
    EXPECT_EQ(m_server.GetChannelCount(), 1) << "dropped on the pass after";
    m_server.RxTx();
    EXPECT_EQ(m_server.GetChannelCount(), 0);
}

TEST_F(RdpDriverTest, AnRstFromThePeerResetsItsChannel)
{
    cUdpPeer peer;
    cRdpDataChannel* channel = Handshake(peer);
    ASSERT_NE(channel, nullptr);
    // Both segments travel in one datagram, so the DATA is parsed right after the RST has changed
    // the channel's state, with no step between them.
    tBytes rstThenData = {SEG_RST};
    const tBytes data = MakeSegment(SEG_DATA, 2, Bytes("late"));
    rstThenData.insert(rstThenData.end(), data.begin(), data.end());
    peer.SendTo(m_port, rstThenData);
    StepWhenReady(m_server);
    EXPECT_EQ(channel->GetState(), cRdpDataChannel::STATE_RESET);
    EXPECT_NE(channel->IsClosed(), 0);
    EXPECT_TRUE(peer.Drain().empty()) << "the DATA behind the RST met a reset channel: no ACK";
    EXPECT_EQ(m_server.GetDropCount(cRdpDriver::DROP_CLOSED_CHANNEL), 1);
    // A channel reset by its peer has no closing wait: one pass both closes it and removes it,
    // while a channel closed from this side stays for 15 seconds and goes in two.
    m_server.RxTx();
    EXPECT_EQ(channel->GetState(), cRdpDataChannel::STATE_CLOSED);
    EXPECT_EQ(m_server.GetChannelCount(), 0);
}

TEST_F(RdpDriverTest, AnIdleChannelWhosePeerIsSilentDiesAfterTheSecondUnansweredNul)
{
    cUdpPeer peer;
    cTestSegmentList list;
    cRdpDataChannel* channel = Handshake(peer, &list);
    ASSERT_NE(channel, nullptr);
    // The keep-alive goes out when more than 10000 ms have passed with nothing sent or received;
    // exactly 10000 is still quiet. The NULs carry their own count, 0 and then 1.
    m_ticks.Advance(10000);
    m_server.RxTx();
    EXPECT_TRUE(peer.Drain().empty()) << "10000 ms is not more than 10000";
    m_ticks.Advance(1);
    m_server.RxTx();
    std::vector<tBytes> sent = peer.Drain();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], Fixed(Seg(SEG_NUL, 0)));
    m_ticks.Advance(10001);
    m_server.RxTx();
    sent = peer.Drain();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], Fixed(Seg(SEG_NUL, 1)));
    EXPECT_EQ(channel->GetState(), cRdpDataChannel::STATE_ESTABLISHED) << "20002 ms since the last receive";
    m_ticks.Advance(10001);
    m_server.RxTx(); // the third NUL goes out: the last send is now more than 20000 past
    EXPECT_EQ(channel->GetState(), cRdpDataChannel::STATE_ESTABLISHED);
    // The clock has not moved since the last step. The pass that sends the third NUL leaves the
    // channel alive, and only the pass after it sees the overdue peer and closes.
    m_server.RxTx();
    EXPECT_EQ(channel->GetState(), cRdpDataChannel::STATE_CLOSED);
    EXPECT_EQ(m_server.GetChannelCount(), 0);
}

TEST_F(RdpDriverTest, APeerThatAnswersNulsStaysAlive)
{
    cUdpPeer peer;
    cTestSegmentList list;
    cRdpDataChannel* channel = Handshake(peer, &list);
    ASSERT_NE(channel, nullptr);
    for (int i = 0; i < 10; ++i)
    {
        // Ten rounds make 100010 ms, well beyond the roughly 30 seconds after which a silent
        // peer's channel is closed. A NUL_ACK alone, without any data, is enough to keep the
        // channel.
        m_ticks.Advance(10001);
        m_server.RxTx();
        for (const tBytes& d : peer.Drain())
        {
            const tSegment s = Parse(d);
            ASSERT_EQ(s.m_type, SEG_NUL);
            peer.SendTo(m_port, tBytes{SEG_NUL_ACK, uint8_t(s.m_sequence)});
        }
        StepWhenReady(m_server);
    }
    EXPECT_EQ(channel->GetState(), cRdpDataChannel::STATE_ESTABLISHED);
}

TEST_F(RdpDriverTest, QueuedDataAndASilentPeerEndAtTheDeadPeerTimeout)
{
    cUdpPeer peer;
    cTestSegmentList list;
    cRdpDataChannel* channel = Handshake(peer, &list);
    ASSERT_NE(channel, nullptr);
    ASSERT_EQ(list.SendReliable(Bytes("never acknowledged")), 1);
    channel->m_keepAlive = 0; // the game cleared the gate word
    // This makes 59 steps of one second. With the gate word clear the 20-second rule is off, so
    // only the dead-peer time-out can end the channel.
    for (uint32_t t = 0; t < 59000; t += 1000)
    {
        m_ticks.Advance(1000);
        m_server.RxTx();
    }
    EXPECT_EQ(channel->GetState(), cRdpDataChannel::STATE_ESTABLISHED) << "59 s of silence";
    // The silence is now 59000 + 1001 = 60001 ms, the first tick past the limit of 60000.
    m_ticks.Advance(1001);
    m_server.RxTx();
    EXPECT_EQ(channel->GetState(), cRdpDataChannel::STATE_CLOSED);
    peer.Drain();
}

TEST_F(RdpDriverTest, UnreliableOrTimeSegmentsKeepAPeerAlive)
{
    cUdpPeer peer;
    cTestSegmentList list;
    cRdpDataChannel* channel = Handshake(peer, &list);
    ASSERT_NE(channel, nullptr);
    ASSERT_EQ(list.SendReliable(Bytes("queued")), 1);
    for (int i = 0; i < 12; ++i)
    {
        m_ticks.Advance(10000);
        // Even rounds send TIME and odd rounds UNRELIABLE, so both kinds are shown to count as a
        // sign of life. The unreliable sequences 1, 3, 5 and so on rise, so none is dropped as
        // stale.
        peer.SendTo(m_port, i % 2 ? MakeSegment(SEG_UNRELIABLE, uint32_t(i), Bytes("u")) : Fixed(Seg(SEG_TIME, 5)));
        StepWhenReady(m_server);
        peer.Drain();
    }
    EXPECT_EQ(channel->GetState(), cRdpDataChannel::STATE_ESTABLISHED) << "120 s, never silent for 60";
    // With the time-out off, the old rule holds: queued data never times out.
    m_server.SetDeadPeerTimeout(0);
    m_ticks.Advance(600000);
    m_server.RxTx();
    EXPECT_EQ(channel->GetState(), cRdpDataChannel::STATE_ESTABLISHED);
}

TEST_F(RdpDriverTest, AnIdleChannelWithTheGateWordClearStillSaysNul)
{
    cUdpPeer peer;
    cTestSegmentList list;
    cRdpDataChannel* channel = Handshake(peer, &list);
    ASSERT_NE(channel, nullptr);
    channel->m_keepAlive = 0;
    m_ticks.Advance(10001);
    m_server.RxTx();
    const std::vector<tBytes> sent = peer.Drain();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Parse(sent[0]).m_type, SEG_NUL);
    // The silence is now 40001 ms, twice what would end an idle channel whose gate word is set.
    m_ticks.Advance(30000);
    m_server.RxTx();
    EXPECT_EQ(channel->GetState(), cRdpDataChannel::STATE_ESTABLISHED) << "no 20-second rule with the word clear";
}

TEST_F(RdpDriverTest, TimersWorkAcrossTheTickCounterWrapping)
{
    // The counter is 3001 ticks short of wrapping to 0. Advancing by 3100 leaves it at 99, and the
    // unsigned difference to the sending time is still 3100. Comparing the raw values would put
    // the present before the send, and nothing would be resent.
    m_ticks.Set(0xFFFFFFFFu - 3000);
    cUdpPeer peer;
    cTestSegmentList list;
    cRdpDataChannel* channel = Handshake(peer, &list);
    ASSERT_NE(channel, nullptr);
    ASSERT_EQ(list.SendReliable(Bytes("w")), 1);
    m_server.RxTx();
    ASSERT_EQ(peer.Drain().size(), 1u);
    m_ticks.Advance(3100); // past 2^32
    m_server.RxTx();
    EXPECT_EQ(peer.Drain().size(), 1u) << "resent: 3100 ms passed across the wrap";
    peer.SendTo(m_port, tBytes{SEG_ACK, 2});
    StepWhenReady(m_server);
    EXPECT_EQ(list.Size(), 0);
    m_ticks.Advance(10001);
    m_server.RxTx();
    EXPECT_EQ(peer.Drain().size(), 1u) << "the keep-alive NUL";
    EXPECT_EQ(channel->GetState(), cRdpDataChannel::STATE_ESTABLISHED);
}

// ---------------------------------------------------------------------------------------------
// The budget and the search.

TEST_F(RdpDriverTest, BandwidthBudgetOfOneSecond)
{
    // The budget here is 2048 bytes a second. What was already sent is compared with it before
    // each send, not the sum with the new datagram. The first sees 0 and the second 2048, so both
    // go; the third sees 4096 and gets -1.
    cRdpDriver driver(2048);
    ASSERT_EQ(driver.Listen(0, 1), nullptr);
    cUdpPeer peer;
    const std::vector<uint8_t> datagram(2048, 0xAB);
    EXPECT_EQ(driver.SendBandwidthAware(peer.Address(), datagram.data(), 2048), 1);
    EXPECT_EQ(driver.SendBandwidthAware(peer.Address(), datagram.data(), 2048), 1) << "2048 is not over 2048";
    EXPECT_EQ(driver.SendBandwidthAware(peer.Address(), datagram.data(), 2048), -1);
    // At 999 ms the second is not over, so even a single byte is turned down. The next tick starts
    // a new count.
    m_ticks.Advance(999);
    EXPECT_EQ(driver.SendBandwidthAware(peer.Address(), datagram.data(), 1), -1);
    m_ticks.Advance(1);
    EXPECT_EQ(driver.SendBandwidthAware(peer.Address(), datagram.data(), 2048), 1) << "a new second";
    EXPECT_EQ(peer.Drain().size(), 3u);
    // Another driver's traffic does not count against this one.
    EXPECT_EQ(tRdpTestAccess::BandwidthBytes(&m_server), 0);
}

namespace
{
// The search aimed at 127.0.0.1 and a free port for the whole test.
struct tSearchScope
{
    // These settings are global to the process. The destructor puts them back even when a failed
    // ASSERT leaves the test early, so later tests are not aimed at the wrong address.
    tSearchScope()
    {
        SetRdpSearchTarget(kLoopbackAddress);
        SetRdpSearchBindPort(0);
    }
    ~tSearchScope()
    {
        SetRdpSearchTarget(0);
        SetRdpSearchBindPort(-1);
        SetRdpOwnHostAddress(0);
    }
};
}

TEST_F(RdpDriverTest, SearchFindsAServerAndKeepsOneRecordPerAddress)
{
    tSearchScope scope;
    SetRdpOwnHostAddress(htonl(0x0A0B0C0D)); // "this host" is not 127.0.0.1 here
    const uint8_t info[] = {'Q', 'V', 1, 2};
    ASSERT_EQ(m_server.SetServerInfo(info, 4), 1);
    cRdpDriver searcher;
    ASSERT_EQ(searcher.RequestServerList(m_port), 1);
    EXPECT_EQ(searcher.IsListening(), 1);
    EXPECT_EQ(searcher.IsSearchOpen(), 1);
    // The search was bound to port 0, so the port the system gave it has to be read back before
    // the second server can answer to it.
    const int searchPort = GetSocketPort(searcher.GetSocket());
    StepWhenReady(m_server);
    PumpUntil([&] { StepWhenReady(searcher, 5); }, [&] { return searcher.GetServerInfoCount() == 1; });
    // A second server on the same address answers too: one record per address.
    cUdpPeer otherServer;
    // A SERVERINFO is its type, the payload length in two bytes with the low one first, and the
    // payload: here length 1 and the byte x.
    otherServer.SendTo(searchPort, tBytes{SEG_SERVERINFO, 1, 0, 'x'});
    StepWhenReady(searcher);
    EXPECT_EQ(searcher.GetServerInfoCount(), 1);

    tLanServerInfo record{};
    ASSERT_EQ(searcher.GetServerInfo(&record), 1);
    // The record still holds the first answer, with the server's own port and its 4 bytes of
    // information. The later answer from the same address neither replaced it nor added another.
    EXPECT_EQ(record.m_address, kLoopbackAddress);
    EXPECT_EQ(int(record.m_port), m_port);
    ASSERT_EQ(record.m_infoLength, 4u);
    EXPECT_EQ(memcmp(record.m_info, info, 4), 0);
    EXPECT_GT(strlen(record.m_hostName), 0u);
    searcher.FreeServerInfo(&record);
    EXPECT_EQ(searcher.GetSocket(), INVALID_SOCKET) << "the first take closes the search's socket";
    EXPECT_EQ(searcher.IsListening(), 0);
    // GetServerInfo takes the record out of the list, so a second call finds nothing.
    EXPECT_EQ(searcher.GetServerInfo(&record), 0);
}

// A second program on the machine of a server that listens on the game port searches the
// network: its search socket must not take the datagrams sent to that server, so a player
// connecting to the game port during the search still reaches the server.
TEST_F(RdpDriverTest, ASearchLeavesTheGamePortToTheServerOnIt)
{
    // The game port is a fixed number, so this test cannot move to a free port like the others.
    // The lock is held until the test ends.
    zrtest::GamePortLock lock;
    SetRdpSearchTarget(kLoopbackAddress);
    {
        cRdpDriver host;
        ASSERT_EQ(host.Listen(kRdpGamePort, 4), nullptr);
        ASSERT_EQ(host.IsListening(), 1);
        cRdpDriver searcher;
        ASSERT_EQ(searcher.RequestServerList(m_port), 1);
        // The search leaves its bind port at the default here, unlike the tests that use
        // tSearchScope, because that default is what must keep clear of the game port.
        EXPECT_NE(GetSocketPort(searcher.GetSocket()), kRdpGamePort);
        cRdpDriver player;
        ASSERT_EQ(player.StartConnect("127.0.0.1", kRdpGamePort), 1);
        cLanDataChannel* out = nullptr;
        cLanDataChannel* accepted = nullptr;
        const bool done = PumpUntil(
            [&]
            {
                if (!out)
                    player.UpdateConnectStatus(&out);
                host.RxTx();
                // The searcher is stepped as well, so a datagram that went to its socket by
                // mistake would be used up there and the connect would fail.
                searcher.RxTx();
                if (!accepted)
                    accepted = host.Listen(kRdpGamePort, 4);
            },
            [&] { return out && accepted; });
        EXPECT_TRUE(done) << "the player's connection went to the search's socket";
        // The channels go before their drivers.
        delete out;
        delete accepted;
    }
    SetRdpSearchTarget(0);
}

TEST_F(RdpDriverTest, UnsolicitedServerInfoAndRequestsFromThisHost)
{
    tSearchScope scope;
    ASSERT_EQ(m_server.SetServerInfo("abc", 3), 1);
    cUdpPeer peer;
    // No search open: a SERVERINFO is counted and dropped.
    peer.SendTo(m_port, tBytes{SEG_SERVERINFO, 1, 0, 'x'});
    StepWhenReady(m_server);
    EXPECT_EQ(m_server.GetServerInfoCount(), 0);
    EXPECT_EQ(m_server.GetDropCount(cRdpDriver::DROP_SERVERINFO_UNSOLICITED), 1);
    // A request from the configured own address gets no answer; from elsewhere it does.
    SetRdpOwnHostAddress(kLoopbackAddress);
    cRdpDriver server; // own address is read per driver
    server.Listen(0, 1);
    server.SetServerInfo("abc", 3);
    peer.SendTo(server.GetPort(), tBytes{SEG_SERVERINFO_REQUEST});
    StepWhenReady(server);
    EXPECT_TRUE(peer.Drain().empty());
    // The same running driver now answers, so the change takes effect without building a new one.
    SetRdpOwnHostAddress(htonl(0x0A0B0C0D));
    peer.SendTo(server.GetPort(), tBytes{SEG_SERVERINFO_REQUEST});
    StepWhenReady(server);
    std::vector<tBytes> answers = peer.Drain();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], (tBytes{SEG_SERVERINFO, 3, 0, 'a', 'b', 'c'}));
    // At most 10 answers a second to one source.
    for (int i = 0; i < 15; ++i)
        peer.SendTo(server.GetPort(), tBytes{SEG_SERVERINFO_REQUEST});
    PumpUntil([&] { StepWhenReady(server, 5); }, [&] {
        return server.GetDropCount(cRdpDriver::DROP_SERVERINFO_REQUEST_LIMITED) == 6;
    }, 1000);
    EXPECT_EQ(peer.Drain().size(), 9u);
    m_ticks.Advance(1000);
    peer.SendTo(server.GetPort(), tBytes{SEG_SERVERINFO_REQUEST});
    StepWhenReady(server);
    EXPECT_EQ(peer.Drain().size(), 1u) << "a new second";
}

TEST_F(RdpDriverTest, IgnoreRemotesDropsEverySenderButThisMachine)
{
    SetRdpOwnHostAddress(htonl(0x0A0B0C0D));
    m_server.m_ignoreRemotes = 1;
    // 127.0.0.2 is this machine's too, but not one of the two addresses that count as local.
    const SOCKET other = OpenUdpSocket();
    ASSERT_EQ(BindSocket(other, htonl(0x7F000002), 0), 0);
    const tBytes syn = Fixed(Seg(SEG_SYN, 0, 0, 512));
    SendDatagram(other, syn.data(), int(syn.size()), MakeSocketAddress(kLoopbackAddress, m_port));
    StepWhenReady(m_server);
    EXPECT_EQ(m_server.GetDropCount(cRdpDriver::DROP_REMOTE_IGNORED), 1);
    EXPECT_EQ(m_server.GetPendingCount(), 0);
    closesocket(other);
    cUdpPeer local;
    ASSERT_NE(Handshake(local), nullptr);
    SetRdpOwnHostAddress(0);
}

// ---------------------------------------------------------------------------------------------
// Hostile input.

TEST_F(RdpDriverTest, HostileDatagramsAreCountedAndTheDriverStaysResponsive)
{
    cUdpPeer peer;
    cRdpDataChannel* channel = Handshake(peer);
    ASSERT_NE(channel, nullptr);
    cUdpPeer stranger;
    std::vector<tBytes> junk;
    junk.push_back({});                                // empty datagram
    for (int type = 1; type <= kSegmentTypeCount; ++type)
    {
        // Each type cut one byte short of its fixed part (or its payload).
        tBytes whole = type == SEG_DATA || type == SEG_UNRELIABLE ? MakeSegment(type, 2, Bytes("pay"))
                                                                   : tBytes(size_t(SegmentFixedSize(type)), 0);
        // The fixed part was filled with zeros, so the type has to be written in before the
        // segment is cut.
        whole[0] = uint8_t(type);
        // SERVERINFO is built by hand so that the missing byte is one of the payload: it declares
        // 2 bytes and holds 1. Cutting its fixed part would count as truncated instead of as a bad
        // length.
        if (type == SEG_SERVERINFO)
            whole = {SEG_SERVERINFO, 2, 0, 'a'};
        else
            whole.pop_back();
        // A one-byte segment is empty after the cut and is left out. Otherwise it would be one
        // more empty datagram and upset that count.
        if (!whole.empty() && whole.size() >= 1)
            junk.push_back(whole);
    }
    // The length field reads 65535 while a single byte follows. The parser must compare it with
    // what is really left in the datagram before it touches the payload.
    junk.push_back({SEG_DATA, 2, 0, 0, 0, 0xFF, 0xFF, 'x'}); // a lying length
    for (int type : {0, 16, 200, 255})
        junk.push_back({uint8_t(type), 1, 2, 3});
    // The same list is sent by the connected peer and by a stranger, which is why each expected
    // count below has a factor of 2.
    for (const tBytes& j : junk)
        peer.SendTo(m_port, j);
    for (const tBytes& j : junk)
        stranger.SendTo(m_port, j);
    // The pump ends when the server's socket has nothing left to read, since most of these
    // datagrams cause no reply to wait for.
    PumpUntil([&] { StepWhenReady(m_server, 5); }, [&] { return SocketReadable(m_server.GetSocket(), 0) == 0; });
    EXPECT_EQ(m_server.GetDropCount(cRdpDriver::DROP_EMPTY_DATAGRAM), 2);
    // Cut fixed parts: SYN, SYN_ACK, ACK, NUL, NUL_ACK, RESEND, TIME (the one-byte types have
    // nothing to cut); cut payloads: DATA, UNRELIABLE, SERVERINFO and the lying length.
    EXPECT_EQ(m_server.GetDropCount(cRdpDriver::DROP_TRUNCATED), 2 * 7);
    EXPECT_EQ(m_server.GetDropCount(cRdpDriver::DROP_BAD_LENGTH), 2 * 4);
    EXPECT_EQ(m_server.GetDropCount(cRdpDriver::DROP_UNKNOWN_TYPE), 2 * 4);
    EXPECT_EQ(channel->GetState(), cRdpDataChannel::STATE_ESTABLISHED);
    EXPECT_EQ(m_server.GetPendingCount(), 0) << "a cut SYN makes no channel";
    // From a stranger, valid segments that need a channel are counted, never acted on.
    for (int type : {SEG_ACK, SEG_NUL, SEG_TIME_REQ})
        stranger.SendTo(m_port, Fixed(Seg(type)));
    stranger.SendTo(m_port, MakeSegment(SEG_DATA, 2, Bytes("d")));
    PumpUntil([&] { StepWhenReady(m_server, 5); }, [&] { return m_server.GetDropCount(cRdpDriver::DROP_NO_CHANNEL) >= 4; });
    // Exactly 4, although the stranger also sent the whole junk list: a malformed segment is
    // counted as such and never gets as far as the search for a channel.
    EXPECT_EQ(m_server.GetDropCount(cRdpDriver::DROP_NO_CHANNEL), 4);
    EXPECT_TRUE(stranger.Drain().empty());
    // The connection still works.
    peer.SendTo(m_port, MakeSegment(SEG_DATA, 2, Bytes("fine")));
    StepWhenReady(m_server);
    EXPECT_EQ(ReadAll(channel), (std::vector<std::string>{"fine"}));
}

TEST_F(RdpDriverTest, AFloodOfSynsFromManyPortsCostsBoundedMemory)
{
    constexpr int kSyns = 10000;
    const tBytes syn = Fixed(Seg(SEG_SYN, 0, 0, 512));
    for (int i = 0; i < kSyns; ++i)
    {
        // A new socket for each SYN gives it a port of its own, so the server sees a new peer each
        // time. The datagram is already queued at the server when the socket is closed.
        const SOCKET s = OpenUdpSocket();
        ASSERT_NE(s, INVALID_SOCKET);
        SendDatagram(s, syn.data(), int(syn.size()), MakeSocketAddress(kLoopbackAddress, m_port));
        closesocket(s);
        if (i % 256 == 255)
            m_server.RxTx(); // the socket's buffer holds a few hundred at a time
    }
    PumpUntil([&] { m_server.RxTx(); }, [&] { return SocketReadable(m_server.GetSocket(), 0) == 0; });
    int received = 0;
    // The kernel may drop some of the flood, so the number the server really read is the basis for
    // the checks below, not kSyns.
    m_server.QueryInfo(2, &received, 4);
    EXPECT_GT(received, 1000) << "most SYNs got through the kernel's buffer";
    EXPECT_EQ(m_server.GetPendingCount(), 4) << "at most the maximum waits";
    // Only the first four got a channel and every later SYN was refused. The memory used follows
    // the maximum given to Listen and not the number of SYNs.
    EXPECT_EQ(m_server.GetDropCount(cRdpDriver::DROP_SYN_REFUSED), received - 4);
    // Processor time, which a loaded machine does not stretch.
    const double cpu0 = zrtest::ThreadCpuSeconds();
    m_server.RxTx();
    const double ms = (zrtest::ThreadCpuSeconds() - cpu0) * 1e3;
    EXPECT_LT(ms, 50.0) << "the step after the flood is quick";
    m_ticks.Advance(5001);
    m_server.RxTx();
    EXPECT_EQ(m_server.GetPendingCount(), 0);
}

TEST_F(RdpDriverTest, OneStepReadsAtMost4096Datagrams)
{
    cUdpPeer peer;
    // Big enough a socket buffer for the test, not the driver.
    SetSocketOption(m_server.GetSocket(), SOL_SOCKET, SO_RCVBUFFORCE, 8 << 20);
    int sent = 0;
    for (int i = 0; i < 5000; ++i)
        sent += SendDatagram(peer.Socket(), "", 0, MakeSocketAddress(kLoopbackAddress, m_port)) == 0;
    m_server.RxTx();
    const int first = m_server.GetDropCount(cRdpDriver::DROP_EMPTY_DATAGRAM);
    // A smaller count means that the buffer overflowed before the step, so the limit was never
    // reached and there is nothing to judge.
    if (first < cRdpDriver::kMaxDatagramsPerRxTx)
        GTEST_SKIP() << "the socket buffer held only " << first << " datagrams";
    EXPECT_EQ(first, cRdpDriver::kMaxDatagramsPerRxTx);
    EXPECT_EQ(m_server.GetDropCount(cRdpDriver::DROP_DRAIN_LIMIT), 1);
    m_server.RxTx();
    // The second step picks up what the first left in the socket, 904 datagrams if all 5000 were
    // sent. The limit delays datagrams but does not lose them.
    EXPECT_EQ(m_server.GetDropCount(cRdpDriver::DROP_EMPTY_DATAGRAM), sent);
}

TEST_F(RdpDriverTest, ADriverGoingFirstLeavesItsHandedOutChannels)
{
    auto server = std::make_unique<cRdpDriver>();
    ASSERT_EQ(server->Listen(0, 2), nullptr);
    cUdpPeer peer, halfOpen;
    peer.SendTo(server->GetPort(), Seg(SEG_SYN, 0, 0, 512));
    halfOpen.SendTo(server->GetPort(), Seg(SEG_SYN, 0, 0, 512));
    // Both SYNs must have their channels before the ACK is sent, so that one peer is established
    // and the other still half-open when the driver goes.
    PumpUntil([&] { StepWhenReady(*server, 5); }, [&] { return tRdpTestAccess::PendingOf(server.get()) == 2; });
    peer.SendTo(server->GetPort(), tBytes{SEG_ACK, 1});
    cLanDataChannel* channel = nullptr;
    // Once a channel has come it is kept and Listen is not called again, since its next result
    // would be null and overwrite the pointer.
    PumpUntil([&] { StepWhenReady(*server, 5); channel = channel ? channel : server->Listen(0, 2); },
              [&] { return channel != nullptr; });
    ASSERT_NE(channel, nullptr);
    server.reset(); // deletes the half-open one, leaves ours
    // The channel must answer for itself without its driver: it reports closed and reads nothing
    // instead of reaching for the object that is gone.
    EXPECT_NE(channel->IsClosed(), 0);
    int length = 0;
    EXPECT_EQ(channel->Read(&length), nullptr);
    // This channel was never given to Own, so it is deleted here. It also has to come apart
    // cleanly after its driver.
    delete channel;
}

TEST_F(RdpDriverTest, StatisticsGoToTheNetworkLog)
{
    zrtest::TempDir dir;
    // Drive C is mapped to a temporary folder, so the log is written there and not into a real
    // installation. The mapping is taken off again before the checks, so a failure cannot leave it
    // behind.
    SetDriveRoot('C', dir.Path().c_str());
    testing::internal::CaptureStdout();
    m_server.DumpStatistics();
    const std::string out = testing::internal::GetCapturedStdout();
    SetDriveRoot('C', nullptr);
    EXPECT_NE(zrtest::ReadFileText(dir.File("NET.log")).find("Resends count: 0"), std::string::npos);
    EXPECT_NE(out.find("STATISTICS ---"), std::string::npos);
    // The fixture's server was built without a budget, so this is the default: 32 × 1024 × 1024
    // bytes a second.
    EXPECT_NE(out.find("Bandwidth 33554432 bytes/sec"), std::string::npos);
    EXPECT_STREQ(FormatSockAddr(MakeSocketAddress(kLoopbackAddress, 7778)), "127.0.0.1:7778");
}
