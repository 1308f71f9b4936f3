// The reliable channel's own rules, driven directly with records before any datagram travels:
// putting DATA back in order (a table of the receive cases and a brute-force oracle over random
// arrival orders), reading, acknowledgement matching, the resend time-out, the send window,
// stale unreliable segments, the clock estimate and the round trip.
#include "NetTestSupport.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

using namespace nettest;

namespace
{
// A channel whose peer is a plain socket nobody reads: what it keeps is the point.
class RdpChannelTest : public ::testing::Test
{
protected:
    // The driver listens before the first channel is built on it, and Fresh forces the established
    // state, so no handshake has to run in these tests.
    RdpChannelTest()
    {
        m_driver.Listen(0, 0);
        m_channel = Fresh();
    }
    // State and peer are written through the test access instead of being negotiated. The caller
    // owns the result: whoever replaces m_channel must SDELETE the old one first, because the
    // destructor releases only the current one. A new channel's in-order mark stands at 1, so 2 is
    // the first number it waits for.
    cRdpDataChannel* Fresh()
    {
        cRdpDataChannel* channel = SNEW cRdpDataChannel(nullptr, &m_driver);
        tRdpTestAccess::SetState(channel, cRdpDataChannel::STATE_ESTABLISHED);
        tRdpTestAccess::SetPeer(channel, m_sink.Address());
        return channel;
    }
    ~RdpChannelTest() override { SDELETE(m_channel); }

    // The payload is the sequence number in decimal, without a terminating zero, so what is read
    // back shows which record it came from. The SMALLOC buffer is not freed here; it goes into the
    // record handed to CheckAOS.
    void Arrive(uint32_t sequence)
    {
        const std::string text = std::to_string(sequence);
        uint8_t* payload = static_cast<uint8_t*>(SMALLOC(text.size()));
        memcpy(payload, text.data(), text.size());
        m_channel->CheckAOS({sequence, int(text.size()), payload});
    }
    // Drains everything readable, so it changes the channel: check marks and flags before calling
    // it. A payload that is no longer a number makes stoul throw, which fails the test.
    std::vector<uint32_t> ReadNumbers()
    {
        std::vector<uint32_t> out;
        for (const std::string& text : ReadAll(m_channel))
            out.push_back(uint32_t(std::stoul(text)));
        return out;
    }

    // The driver is declared before the channel pointer and the destructor body deletes the
    // channel first, so the driver outlives each channel built on it.
    cTickStepper m_ticks;
    cUdpPeer m_sink;
    cRdpDriver m_driver;
    cRdpDataChannel* m_channel;
    static constexpr const char* kTraceName = "RdpChannelTest";
};

struct tReceiveCase
{
    const char* m_name;
    // L and H in the case names: L is the number up to which everything has arrived, H the highest
    // number received so far.
    uint32_t m_inOrder, m_highest;
    std::vector<uint32_t> m_queued; // arrived earlier, in this order
    uint32_t m_arriving;
    uint32_t m_expectInOrder, m_expectHighest;
    std::vector<uint32_t> m_expectRead; // what Read hands out afterwards
    bool m_expectReady;
    int m_expectDuplicates;
};
}

TEST_F(RdpChannelTest, ReceiveCasesMoveTheInOrderMarkOverEveryContiguousNumber)
{
    // For example, "gap after" starts at L = 1 with 3 and 5 held. When 2 arrives the mark passes 2
    // and 3 and stops before the missing 4, so L becomes 3, H stays 5, and only 2 and 3 can be
    // read.
    const tReceiveCase cases[] = {
        {"at or below L: duplicate", 5, 5, {}, 3, 5, 5, {}, false, 1},
        {"L+1 = H+1: appended", 1, 1, {}, 2, 2, 2, {2}, true, 0},
        {"L+1 = H-1: fills the one gap", 1, 1, {3}, 2, 3, 3, {2, 3}, true, 0},
        {"L+1 below H-1, contiguous after", 1, 1, {4, 3}, 2, 4, 4, {2, 3, 4}, true, 0},
        {"L+1 below H-1, gap after", 1, 1, {3, 5}, 2, 3, 5, {2, 3}, true, 0},
        {"above L+1 and H: kept out of order", 1, 1, {}, 3, 1, 3, {}, false, 0},
        {"above L+1, equal to H: duplicate", 1, 1, {3}, 3, 1, 3, {}, false, 1},
        {"above L+1, below H: inserted", 1, 1, {5}, 3, 1, 5, {}, false, 0},
    };
    for (const tReceiveCase& c : cases)
    {
        SCOPED_TRACE(c.m_name);
        SDELETE(m_channel);
        m_channel = Fresh();
        // These are the marks before the queued numbers arrive. The H a case name speaks of is the
        // one after them: queuing 3 raises it from 1 to 3.
        tRdpTestAccess::SetSequences(m_channel, 2, c.m_inOrder, c.m_highest);
        for (uint32_t s : c.m_queued)
            Arrive(s);
        // Taken after the queued arrivals, so that the checks below measure the effect of the one
        // arriving number alone.
        const bool readyBefore = m_channel->IsDataReady();
        const int duplicatesBefore = m_channel->GetDuplicates();
        Arrive(c.m_arriving);
        EXPECT_EQ(m_channel->GetInOrderMark(), c.m_expectInOrder);
        EXPECT_EQ(m_channel->GetHighestReceived(), c.m_expectHighest);
        EXPECT_EQ(m_channel->IsDataReady(), c.m_expectReady || readyBefore);
        EXPECT_EQ(m_channel->GetDuplicates() - duplicatesBefore, c.m_expectDuplicates);
        // Reading comes last because it empties the channel and can clear the data-ready flag
        // checked above.
        EXPECT_EQ(ReadNumbers(), c.m_expectRead);
    }
}

TEST_F(RdpChannelTest, RandomArrivalOrdersMatchTheLargestContiguousOracle)
{
    // The fixed seed repeats the same sequence of random values on each run, so the round number
    // in a failure message is enough to find the case again.
    std::mt19937 random(20240611);
    for (int round = 0; round < 200; ++round)
    {
        SDELETE(m_channel);
        // n lies between 2 and 61, far inside the receive window, so no arrival is refused for
        // being too far ahead.
        m_channel = Fresh();
        // Numbers 2..n, with some duplicates, in a random order; reads interleaved at random.
        const uint32_t n = 2 + random() % 60;
        std::vector<uint32_t> arrivals;
        for (uint32_t s = 2; s <= n; ++s)
        {
            arrivals.push_back(s);
            if (random() % 4 == 0)
                arrivals.push_back(s);
        }
        std::shuffle(arrivals.begin(), arrivals.end(), random);
        // The oracle starts with 1 because a fresh channel's mark stands there. It counts up from
        // 1 again after each arrival: {1, 2, 3, 5} gives 3. A duplicate leaves the set, and so the
        // expected mark, unchanged.
        std::set<uint32_t> received = {1};
        std::vector<uint32_t> read;
        for (uint32_t s : arrivals)
        {
            Arrive(s);
            received.insert(s);
            uint32_t contiguous = 1;
            while (received.count(contiguous + 1))
                ++contiguous;
            ASSERT_EQ(m_channel->GetInOrderMark(), contiguous) << "round " << round;
            // Reads at random moments let a duplicate arrive both before and after its number was
            // handed out. They must not move the in-order mark, which is why the oracle ignores
            // them.
            if (random() % 3 == 0)
                for (uint32_t r : ReadNumbers())
                    read.push_back(r);
        }
        // The last arrivals may not have been followed by a read, so the rest is collected here.
        for (uint32_t r : ReadNumbers())
            read.push_back(r);
        std::vector<uint32_t> expected;
        for (uint32_t s = 2; s <= n; ++s)
            expected.push_back(s);
        ASSERT_EQ(read, expected) << "every number once, in order, round " << round;
        // Nothing may stay held once all is read, which also shows that duplicates were not
        // stored.
        EXPECT_EQ(m_channel->GetReceiveCount(), 0);
    }
}

TEST_F(RdpChannelTest, ReadingStopsAtAGapAndGoesOnWhenItCloses)
{
    // 2, 4, 3 arriving without a read between are read 2, 3, 4; 5 afterwards at once.
    Arrive(2);
    Arrive(4);
    Arrive(3);
    EXPECT_EQ(ReadNumbers(), (std::vector<uint32_t>{2, 3, 4}));
    Arrive(5);
    EXPECT_EQ(ReadNumbers(), (std::vector<uint32_t>{5}));
    // 6 and 8 with 7 missing: 6, then nothing until 7 comes.
    Arrive(6);
    Arrive(8);
    EXPECT_EQ(ReadNumbers(), (std::vector<uint32_t>{6}));
    EXPECT_FALSE(m_channel->IsDataReady()) << "a read that finds nothing readable clears the flag";
    Arrive(7);
    EXPECT_EQ(ReadNumbers(), (std::vector<uint32_t>{7, 8}));
    // 3 before 2 on a fresh channel: kept, and the data-ready flag goes up only with 2.
    SDELETE(m_channel);
    m_channel = SNEW cRdpDataChannel(nullptr, &m_driver);
    tRdpTestAccess::SetState(m_channel, cRdpDataChannel::STATE_ESTABLISHED);
    Arrive(3);
    EXPECT_FALSE(m_channel->IsDataReady());
    Arrive(2);
    EXPECT_TRUE(m_channel->IsDataReady());
    // A closed channel reads nothing.
    tRdpTestAccess::SetState(m_channel, cRdpDataChannel::STATE_CLOSED);
    int length = 0;
    EXPECT_EQ(m_channel->Read(&length), nullptr);
}

TEST_F(RdpChannelTest, DataFarAheadIsNotKept)
{
    Arrive(1 + cRdpDataChannel::kReceiveWindow); // just inside: L + 1024 from L = 1
    EXPECT_EQ(m_channel->GetReceiveCount(), 1);
    Arrive(2 + cRdpDataChannel::kReceiveWindow);
    // From L = 1 this is 0x7FFFFFFF ahead, the largest distance that is still positive as a signed
    // 32-bit number. It has to count as out of the window, not as a duplicate from behind.
    Arrive(0x80000000u);
    EXPECT_EQ(m_channel->GetReceiveCount(), 1);
    EXPECT_EQ(m_channel->GetOutOfWindow(), 2);
    // Refused numbers must not raise the highest mark either, or the channel would take them for
    // received.
    EXPECT_EQ(m_channel->GetHighestReceived(), 1 + cRdpDataChannel::kReceiveWindow);
}

TEST_F(RdpChannelTest, SequenceNumbersWrapThrough2To32)
{
    tRdpTestAccess::SetSequences(m_channel, 2, 0xFFFFFFFEu, 0xFFFFFFFEu);
    Arrive(0);           // two past the top, held
    Arrive(0xFFFFFFFFu); // fills the gap
    Arrive(1);
    EXPECT_EQ(m_channel->GetInOrderMark(), 1u);
    EXPECT_EQ(ReadNumbers(), (std::vector<uint32_t>{0xFFFFFFFFu, 0, 1}));
    // 17 behind the mark at 1, counted through the wrap. A plain unsigned comparison would take it
    // for a number far ahead.
    Arrive(0xFFFFFFF0u);
    EXPECT_EQ(m_channel->GetDuplicates(), 1) << "behind the mark across the wrap";
}

TEST_F(RdpChannelTest, AnAckRemovesTheOneMatchingSegmentInsideTheWindow)
{
    cTestSegmentList list;
    m_channel->SetSegList(&list);
    // Two sent segments whose numbers share the low byte (256 apart).
    list.Push(2, Bytes("a"))->m_sendCount = 1;
    list.Push(258, Bytes("b"))->m_sendCount = 1;
    list.Push(3, Bytes("c")); // never sent: an ACK cannot name it
    // Pushing onto the list does not go through the channel's counter, so it is set by hand to
    // match the two sent segments.
    tRdpTestAccess::SetUnacked(m_channel, 2);
    m_channel->OnAck(3);
    EXPECT_EQ(list.Size(), 3) << "an unsent segment is not acknowledged";
    EXPECT_EQ(m_channel->GetUnacked(), 2);
    m_channel->OnAck(2);
    ASSERT_EQ(list.Size(), 2);
    // Pushed as 2, 258, 3 but found as 3, 258: the list is in sequence order, which makes its
    // first entry the oldest pending one.
    EXPECT_EQ(list.At(0)->m_sequence, 3);
    EXPECT_EQ(list.At(1)->m_sequence, 258);
    EXPECT_EQ(m_channel->GetUnacked(), 1);
    // The same byte again (a late duplicate ACK): 258 lies 255 past the oldest pending (3).
    m_channel->OnAck(2);
    EXPECT_EQ(list.Size(), 2);
    EXPECT_EQ(m_channel->GetUnacked(), 1) << "an ACK that removed nothing leaves the count";
    // Begin goes to the first entry, 3, and Acknowleadge takes it out without touching the
    // channel's count, which is still 1 for the ACK of 258 to bring to 0.
    list.Begin();
    list.Acknowleadge(); // 3 leaves by other means: 258 is now the window's base
    m_channel->OnAck(2);
    EXPECT_EQ(list.Size(), 0);
    EXPECT_EQ(m_channel->GetUnacked(), 0);
    m_channel->OnAck(2);
    EXPECT_EQ(m_channel->GetUnacked(), 0);
}

TEST_F(RdpChannelTest, MeanAcknowledgementTime)
{
    cTestSegmentList list;
    m_channel->SetSegList(&list);
    EXPECT_EQ(m_channel->GetAckMeanTime(), 200);
    // Sends and acknowledges one segment with exactly the given delay on the stepped clock. The
    // new mean is (delay + n x old mean) / (n + 1), with n the number of earlier samples.
    auto ackAfter = [&](int sequence, uint32_t delay)
    {
        cTestSegment* s = list.Push(sequence, Bytes("x"));
        s->m_sendCount = 1;
        s->m_lastSendTime = m_ticks.Now();
        m_ticks.Advance(delay);
        m_channel->OnAck(uint8_t(sequence));
    };
    ackAfter(2, 0);
    EXPECT_EQ(m_channel->GetAckMeanTime(), 0) << "the first sample replaces 200 outright";
    ackAfter(3, 40);
    EXPECT_EQ(m_channel->GetAckMeanTime(), 20) << "(40 + 1 x 0) / 2";
    ackAfter(4, 2);
    EXPECT_EQ(m_channel->GetAckMeanTime(), 14) << "(2 + 2 x 20) / 3";
    // By the same rule the next zero delay gives 42 / 4, about 10, and the ones after it would
    // fall to about 8, where the lower limit of 10 holds.
    ackAfter(5, 0);
    ackAfter(6, 0);
    ackAfter(7, 0);
    EXPECT_EQ(m_channel->GetAckMeanTime(), 10) << "never below 10 after the first";
}

TEST_F(RdpChannelTest, UnacknowledgedCountAndItsEvents)
{
    EXPECT_TRUE(m_channel->CanSendEvent());
    // Two limits are walked through: CanSendData refuses from 12 unacknowledged, CanSendEvent from
    // 50. The loops bring the count to 11 and later to 49, so that the single calls between them
    // land exactly on each limit.
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(m_channel->IncrementUnacked(), 1);
    EXPECT_EQ(m_channel->CanSendData(), 1);
    EXPECT_EQ(m_channel->IncrementUnacked(), 1);
    EXPECT_EQ(m_channel->CanSendData(), 0) << "12 unacknowledged";
    for (int i = 12; i < 49; ++i)
        m_channel->IncrementUnacked();
    EXPECT_TRUE(m_channel->CanSendEvent());
    EXPECT_EQ(m_channel->IncrementUnacked(), 0) << "reaching 50";
    EXPECT_FALSE(m_channel->CanSendEvent());
    // At the limit a further increment is refused and the count stays at 50.
    EXPECT_EQ(m_channel->IncrementUnacked(), 0);
    EXPECT_EQ(m_channel->GetUnacked(), 50);
    EXPECT_EQ(m_channel->WaitSendData(), 0) << "returns at once";
    EXPECT_EQ(m_channel->DecrementUnacked(), 1);
    EXPECT_TRUE(m_channel->CanSendEvent());
    tRdpTestAccess::SetUnacked(m_channel, 0);
    EXPECT_EQ(m_channel->DecrementUnacked(), 0);
}

TEST_F(RdpChannelTest, UnreliableSegmentsOlderThanTheLastAreStale)
{
    const uint8_t payload[] = {1, 2, 3};
    // Each payload has a different length, so the sizes read back tell which segments were kept:
    // 3, 2 and 0 remain, while lengths 1 of numbers 4 and 0xFFFFFFF0 are dropped.
    m_channel->OnUnreliable(5, payload, 3);
    m_channel->OnUnreliable(5, payload, 2); // the same number is accepted
    m_channel->OnUnreliable(4, payload, 1);
    m_channel->OnUnreliable(0xFFFFFFF0u, payload, 1); // far behind, across the wrap
    // An empty payload is still a message: it is queued and read as a text of length 0.
    m_channel->OnUnreliable(6, payload, 0);
    EXPECT_EQ(m_channel->GetStaleDropped(), 2);
    const std::vector<std::string> got = ReadAll(m_channel, false);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].size(), 3u);
    EXPECT_EQ(got[1].size(), 2u);
    EXPECT_EQ(got[2].size(), 0u);
    int stale = 0;
    EXPECT_EQ(m_channel->QueryInfo(20, &stale, 4), 1);
    EXPECT_EQ(stale, 2);
    // Unread payloads are bounded.
    for (int i = 0; i < cRdpDataChannel::kMaxUnreliableQueued + 10; ++i)
        m_channel->OnUnreliable(7, payload, 1);
    EXPECT_EQ(m_channel->GetUnreliableCount(), cRdpDataChannel::kMaxUnreliableQueued);
}

TEST_F(RdpChannelTest, RemoteTimeFollowsTheHalfRoundTripRule)
{
    float remote = -1;
    // Without an answer from the peer there is no estimate, and the call returns 0.
    EXPECT_EQ(m_channel->GetRemoteTime(&remote), 0);
    m_ticks.Set(10000);
    tRdpTestAccess::SetTimeSync(m_channel, 10000); // the request went out at 10000
    m_ticks.Set(10040);
    m_channel->OnTime(500000);                     // the answer: the peer's clock read 500000
    m_ticks.Set(10100);
    ASSERT_EQ(m_channel->GetRemoteTime(&remote), 1);
    // peer tick + (now - arrival) + (arrival - request) / 2
    EXPECT_FLOAT_EQ(remote, 500000.0f + 60.0f + 20.0f);
}

TEST_F(RdpChannelTest, RoundTripMeanOverThreeSamples)
{
    for (uint32_t rtt : {10u, 20u, 60u})
    {
        ASSERT_EQ(m_channel->UpdateRoundTripTime(), 1);
        m_ticks.Advance(rtt);
        m_channel->OnRoundTrip();
    }
    // Were this late answer counted, the mean would rise from 30 to (90 + 1000) / 4 = 272.5.
    m_ticks.Advance(1000);
    m_channel->OnRoundTrip(); // no request pending: ignored
    EXPECT_EQ(tRdpTestAccess::RoundTripSamples(m_channel), 3);
    EXPECT_DOUBLE_EQ(tRdpTestAccess::RoundTripMean(m_channel), 30.0);
    double mean = 0;
    ASSERT_EQ(m_channel->QueryInfo(8, &mean, 8), 1);
    EXPECT_DOUBLE_EQ(mean, 30.0);
}

TEST_F(RdpChannelTest, QueryInfoKindsAndSizes)
{
    int value = -1;
    // A size too small for the kind is refused, as is the unknown kind 21 below.
    EXPECT_EQ(m_channel->QueryInfo(9, &value, 3), 0);
    EXPECT_EQ(m_channel->QueryInfo(21, &value, 4), 0);
    EXPECT_EQ(m_channel->QueryInfo(14, &value, 4), 1);
    // The start value of -1 shows that the 0 was really written.
    EXPECT_EQ(value, 0);
    double mean = -1;
    EXPECT_EQ(m_channel->QueryInfo(8, &mean, 4), 0) << "a double needs 8 bytes";
    EXPECT_EQ(m_channel->QueryInfo(8, &mean, 8), 1);
    // With no round trip measured yet, the mean reads as 0.
    EXPECT_EQ(mean, 0.0);
    EXPECT_EQ(m_channel->SendUnreliable(nullptr, 0), 0);
}
