// The in-process loopback: connecting, the two streams each way, the exchange step, the parser
// of its buffers, and a long session whose memory stays flat.
#include "NetTestSupport.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "net/LocalDriver.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>

using namespace nettest;

namespace
{
// Holds both ends of a loopback connection in one process. The two drivers meet through state kept
// outside the objects, which is why it is reset before and after each test. The fixture owns the
// channels; the drivers only hand them out.
class LocalDriverTest : public ::testing::Test
{
protected:
    void SetUp() override { ResetLocalDriverState(); }
    void TearDown() override
    {
        // TearDown runs before the members are destroyed, so the channels go while their drivers
        // and segment lists still exist. A test that deletes a channel itself must set the pointer
        // to null, or it would be deleted twice here.
        delete m_serverChannel;
        delete m_clientChannel;
        ResetLocalDriverState();
    }

    // A connected pair with a test list on each end.
    void Connect()
    {
        // The order matters: the client has to ask first, since Listen returns null while no
        // request is waiting. Only after the server has accepted does UpdateConnectStatus deliver
        // the client's channel.
        ASSERT_EQ(m_client.StartConnect("127.0.0.1", 7778), 1);
        m_serverChannel = static_cast<cLocalDataChannel*>(m_server.Listen(7778, 4));
        ASSERT_NE(m_serverChannel, nullptr);
        cLanDataChannel* out = nullptr;
        ASSERT_EQ(m_client.UpdateConnectStatus(&out), 1);
        ASSERT_NE(out, nullptr);
        m_clientChannel = static_cast<cLocalDataChannel*>(out);
        m_serverChannel->SetSegList(&m_serverList);
        m_clientChannel->SetSegList(&m_clientList);
    }
    // One exchange, server first. Each driver dispatches its own side's list, so both have to run
    // for traffic in both directions.
    void Step()
    {
        m_server.RxTx();
        m_client.RxTx();
    }

    cLocalDriver m_server;
    cLocalDriver m_client;
    cTestSegmentList m_serverList;
    cTestSegmentList m_clientList;
    cLocalDataChannel* m_serverChannel = nullptr;
    cLocalDataChannel* m_clientChannel = nullptr;
};
}

TEST_F(LocalDriverTest, OnlyTheLoopbackAddressConnects)
{
    for (const char* host : {"localhost", "127.0.0.2", "", "127.0.0.1 "})
        EXPECT_EQ(m_client.StartConnect(host, 7778), 0) << host;
    EXPECT_EQ(m_client.StartConnect(nullptr, 7778), 0);
    EXPECT_EQ(m_client.StartConnect("127.0.0.1", 7778), 1);
    EXPECT_EQ(m_client.IsServerSide(), 0);
}

TEST_F(LocalDriverTest, AClientWhoseServerNeverListensGivesUpOnTheEleventhCall)
{
    ASSERT_EQ(m_client.StartConnect("127.0.0.1", 7778), 1);
    // A non-null start value that is never dereferenced. It makes the null check at the end prove
    // that the call wrote to out.
    cLanDataChannel* out = reinterpret_cast<cLanDataChannel*>(intptr_t(1));
    // A result of 1 means "not failed", not "connected": these ten waiting calls return it, and so
    // does the successful call in Connect. A caller has to look at the channel pointer as well.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(m_client.UpdateConnectStatus(&out), 1) << i;
    EXPECT_EQ(m_client.UpdateConnectStatus(&out), 0);
    EXPECT_EQ(out, nullptr);
}

TEST_F(LocalDriverTest, ConnectingHandsOutOneEstablishedChannelEachSide)
{
    EXPECT_EQ(m_server.Listen(7778, 4), nullptr) << "nobody asked yet";
    Connect();
    EXPECT_EQ(m_serverChannel->GetState(), 5);
    EXPECT_EQ(m_clientChannel->GetState(), 5);
    EXPECT_EQ(GetLocalServerChannel(), m_serverChannel);
    EXPECT_EQ(GetLocalClientChannel(), m_clientChannel);
    // SetSegList links both ways, so the list also knows the channel it belongs to.
    EXPECT_EQ(m_serverList.GetChannel(), m_serverChannel);
    EXPECT_EQ(m_clientChannel->IsLocalConnection(), 1);
    tRemoteInfo info{};
    // The 0 returned here is no failure, as the record is filled in all the same. Address and port
    // both read 0xFFFF, not the 7778 used to connect.
    EXPECT_EQ(m_clientChannel->GetRemoteInfo(&info), 0);
    EXPECT_STREQ(info.m_hostName, "127.0.0.1");
    EXPECT_EQ(info.m_address, 0xFFFFu);
    EXPECT_EQ(info.m_port, 0xFFFFu);
    EXPECT_EQ(m_clientChannel->ScheduleTimeSync(), 1);
    float remote = 0;
    // No Step runs between the request and this call, so the remote time is available without an
    // exchange.
    ASSERT_EQ(m_clientChannel->GetRemoteTime(&remote), 1);
    EXPECT_GT(remote, 0.0f);
}

TEST_F(LocalDriverTest, SegmentsQueuedBeforeTheConnectionAreNotNumbered)
{
    // This channel is built by hand and has no segment list or peer. InitDataSeg refuses it and
    // changes neither the output argument, which keeps its marker of -5, nor the segment, which
    // keeps -1.
    cLocalDataChannel lonely(nullptr, &m_client);
    cTestSegment segment;
    int sequence = -5;
    EXPECT_EQ(lonely.InitDataSeg(&segment, &sequence), 0);
    EXPECT_EQ(sequence, -5);
    EXPECT_EQ(segment.m_sequence, -1);
}

TEST_F(LocalDriverTest, ReliableSegmentsAreWrittenOnceAndArriveInOrder)
{
    Connect();
    for (const char* text : {"one", "two", "three"})
        ASSERT_EQ(m_clientList.SendReliable(Bytes(text)), 1);
    // Numbers are given out when a segment is queued, before any Step, and start at 0. The three
    // texts get 0, 1 and 2.
    EXPECT_EQ(m_clientList.At(0)->m_sequence, 0);
    EXPECT_EQ(m_clientList.At(2)->m_sequence, 2);
    for (int i = 0; i < 5; ++i)
        Step();
    // Delivery inside the process is certain: the list let every segment go at once.
    EXPECT_EQ(m_clientList.Size(), 0);
    EXPECT_EQ(m_clientList.m_acknowledged, 3);
    EXPECT_EQ(ReadAll(m_serverChannel), (std::vector<std::string>{"one", "two", "three"}));
    for (int i = 0; i < 5; ++i)
        Step();
    EXPECT_TRUE(ReadAll(m_serverChannel).empty()) << "each segment is written exactly once";

    // Either driver stepping first moves both directions.
    ASSERT_EQ(m_serverList.SendReliable(Bytes("back")), 1);
    // "back" waits in the server's list until m_server.RxTx takes it out, so a client step before
    // that finds nothing to bring over.
    m_client.RxTx();
    EXPECT_TRUE(ReadAll(m_clientChannel).empty()) << "the server's list is dispatched by the server";
    m_server.RxTx();
    m_client.RxTx();
    EXPECT_EQ(ReadAll(m_clientChannel), (std::vector<std::string>{"back"}));
}

TEST_F(LocalDriverTest, UnreliableSegmentsArriveAsSeparateEntriesInOrder)
{
    Connect();
    ASSERT_EQ(m_serverList.SendUnreliable(Bytes("first")), 1);
    ASSERT_EQ(m_serverList.SendUnreliable(Bytes("second!")), 1);
    Step();
    // Boundaries between messages are kept: a 5-byte and a 7-byte send stay two entries and are
    // not joined into 12 bytes.
    EXPECT_EQ(m_clientChannel->GetUnreliableCount(), 2);
    EXPECT_EQ(ReadAll(m_clientChannel, false), (std::vector<std::string>{"first", "second!"}));

    // Malformed unreliable segments are refused.
    tBytes tiny = {9, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(m_serverChannel->SendUnreliable(tiny.data(), 7), 0);
    // Seven header bytes and "abc" make 10. Passing 9 contradicts the length stored in the
    // segment, and the log names both numbers.
    tBytes lying = MakeSegment(SEG_UNRELIABLE, 0, Bytes("abc"));
    testing::internal::CaptureStdout();
    EXPECT_EQ(m_serverChannel->SendUnreliable(lying.data(), int(lying.size()) - 1), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("SendUnreliable: Invalid segment size 9 (should be 10)"),
              std::string::npos);
}

TEST_F(LocalDriverTest, ClosingOneEndDoesNotReachTheOther)
{
    Connect();
    EXPECT_EQ(m_clientChannel->Close(), 1);
    // Close empties the channel's own list and makes later sends and reads fail on that end.
    // Nothing is sent to the peer, whose state stays at 5.
    EXPECT_EQ(m_clientList.m_clears, 1);
    EXPECT_NE(m_clientChannel->IsClosed(), 0);
    EXPECT_EQ(m_serverChannel->GetState(), 5);
    EXPECT_EQ(m_clientList.SendReliable(Bytes("x")), 0);
    EXPECT_EQ(m_clientChannel->Read(nullptr), nullptr);

    // The server still writes; the exchange stops once the closed channel is gone.
    ASSERT_EQ(m_serverList.SendReliable(Bytes("lost")), 1);
    // Deleting the channel also removes it from the shared state, so the Step below runs with the
    // server's end alone.
    delete m_clientChannel;
    m_clientChannel = nullptr;
    EXPECT_EQ(GetLocalClientChannel(), nullptr);
    Step();
    EXPECT_EQ(m_serverChannel->GetState(), 5);
}

TEST_F(LocalDriverTest, ADriverGoingFirstLeavesItsChannelToItsOwner)
{
    // Connect works on the fixture's m_client, which lives until the test ends. This client has to
    // be destroyed halfway, so the same steps are repeated on a heap object.
    auto client = std::make_unique<cLocalDriver>();
    ASSERT_EQ(client->StartConnect("127.0.0.1", 7778), 1);
    m_serverChannel = static_cast<cLocalDataChannel*>(m_server.Listen(7778, 4));
    cLanDataChannel* out = nullptr;
    ASSERT_EQ(client->UpdateConnectStatus(&out), 1);
    ASSERT_NE(out, nullptr);
    m_clientChannel = static_cast<cLocalDataChannel*>(out);
    m_serverChannel->SetSegList(&m_serverList);
    m_clientChannel->SetSegList(&m_clientList);
    client.reset();
    // The channel lives on with its owner; the other side keeps stepping into it.
    EXPECT_EQ(GetLocalClientChannel(), m_clientChannel);
    ASSERT_EQ(m_serverList.SendReliable(Bytes("still")), 1);
    // The server steps while the client's channel exists but its driver does not. After the delete
    // it steps once more, with the channel gone too.
    m_server.RxTx();
    EXPECT_EQ(m_clientChannel->GetState(), 5);
    delete m_clientChannel;
    m_clientChannel = nullptr;
    m_server.RxTx();
    EXPECT_EQ(GetLocalClientChannel(), nullptr);
}

TEST_F(LocalDriverTest, TheParserDropsWhatDoesNotFit)
{
    Connect();
    cDataBuffer buffer(0, 0);
    // Empty discards what an earlier feed left over, and Rewind returns to the start after the
    // write so that the parser sees the bytes from the first one.
    auto feed = [&](const tBytes& bytes)
    {
        buffer.Empty();
        buffer.Write(bytes.data(), int(bytes.size()));
        buffer.Rewind();
        m_client.ParseSegment(&buffer, 1);
    };
    // A DATA that claims 10 bytes with 3 there: the copy stops at the buffer and the rest goes.
    tBytes cut = MakeSegment(SEG_DATA, 4, Bytes("0123456789"));
    // The full segment is 17 bytes, 7 of header and 10 of payload. Cutting it to 10 keeps the
    // header whole, so the loss is found in the payload, and the partial text is not delivered.
    cut.resize(10);
    testing::internal::CaptureStdout();
    feed(cut);
    EXPECT_EQ(m_client.GetDropCount(cLocalDriver::LOCAL_DROP_TRUNCATED), 1);
    EXPECT_EQ(m_clientChannel->GetReceiveCount(), 0);
    // Each header cut short, for both payload types.
    for (int type : {SEG_DATA, SEG_UNRELIABLE})
        for (int length = 1; length < 7; ++length)
        {
            tBytes header = MakeSegment(type, 1, {});
            header.resize(size_t(length));
            feed(header);
        }
    // Two types with six short lengths each give 12 drops, plus the one from the cut payload.
    EXPECT_EQ(m_client.GetDropCount(cLocalDriver::LOCAL_DROP_TRUNCATED), 13);
    // Bytes outside 1..15 are skipped one by one; other known types consume their type byte only.
    tBytes mixed = {0, 200, SEG_NUL};
    // A valid segment after the junk shows that the parser finds its way back. Its number is 9
    // although 0 to 8 never arrived, so the parser does not insist on an unbroken sequence.
    const tBytes good = MakeSegment(SEG_DATA, 9, Bytes("ok"));
    mixed.insert(mixed.end(), good.begin(), good.end());
    feed(mixed);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(m_client.GetDropCount(cLocalDriver::LOCAL_DROP_UNKNOWN_TYPE), 2);
    EXPECT_NE(log.find("Receiver: Invalid packet type 200"), std::string::npos);
    EXPECT_NE(log.find("SegmentParser: got SEG_NUL (CLIENT)"), std::string::npos);
    EXPECT_EQ(ReadAll(m_clientChannel), (std::vector<std::string>{"ok"}));
}

TEST(DataBuffer, GrowsInWholeStepsAndReadsWithinItsData)
{
    // The first argument is the growth step. Nothing is allocated until the first write, when 6
    // bytes bring a capacity of 100.
    cDataBuffer buffer(100, 0);
    int none = 0;
    EXPECT_EQ(buffer.Read(4, &none), nullptr) << "no memory yet";
    ASSERT_EQ(buffer.Write("abcdef", 6), 1);
    EXPECT_EQ(buffer.GetCapacity(), 100);
    EXPECT_EQ(buffer.GetLength(), 6);
    // 250 is rounded up to three steps of 100. INT_MAX would become 2147483700, which an int
    // cannot hold, so that request fails and the capacity stays.
    ASSERT_EQ(buffer.GrowStream(250), 1);
    EXPECT_EQ(buffer.GetCapacity(), 300);
    EXPECT_EQ(buffer.GrowStream(INT_MAX), 0) << "rounding up would pass the int limit";
    EXPECT_EQ(buffer.GetCapacity(), 300);
    EXPECT_EQ(buffer.Seek(2, 0), 2);
    int got = 0;
    // From position 2 only four of the six bytes remain. A read that asks for more is shortened,
    // and got tells the true count.
    const uint8_t* p = buffer.Read(10, &got);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(got, 4);
    EXPECT_EQ(Text(p, got), "cdef");
    EXPECT_EQ(buffer.Read(0, &got), nullptr);
    // Origin 2 counts from the end: with 6 bytes, +1 would land on 7 and is refused, while -1
    // gives 5. An origin of 3 is not accepted.
    EXPECT_EQ(buffer.Seek(1, 2), -1);
    EXPECT_EQ(buffer.Seek(-1, 2), 5);
    EXPECT_EQ(buffer.Seek(0, 3), -1);
    buffer.Seek(0, 2);
    testing::internal::CaptureStdout();
    EXPECT_EQ(buffer.Write("x", -1), 0);
    testing::internal::GetCapturedStdout();
    buffer.Close();
    EXPECT_EQ(buffer.GetCapacity(), 0);
}

TEST_F(LocalDriverTest, ALongSessionKeepsItsMemoryFlat)
{
    Connect();
    const tBytes message(64, 'm');
    tMemoryStatistics atStart{};
    SetMemoryStatistics(1);
    int64_t received = 0;
    // Drains both kinds of message on both channels until each returns null. The caller owns every
    // payload and must free it, or the memory comparison at the end would fail.
    auto readAll = [&]()
    {
        for (cLocalDataChannel* channel : {m_serverChannel, m_clientChannel})
            for (bool reliable : {true, false})
                for (;;)
                {
                    int length = 0;
                    uint8_t* payload = reliable ? channel->Read(&length) : channel->ReadUnreliable(&length);
                    if (!payload)
                        break;
                    // A payload of the wrong length is not counted, so damage shows up as a total
                    // that is too low, just like a loss.
                    received += length == 64 ? 1 : 0;
                    SFREE(payload);
                }
    };
    constexpr int kFrames = 100000;
    for (int frame = 0; frame < kFrames; ++frame)
    {
        m_clientList.SendReliable(message);
        m_clientList.SendUnreliable(message);
        m_serverList.SendReliable(message);
        m_serverList.SendUnreliable(message);
        Step();
        readAll();
        // The baseline is taken after 101 frames, when the buffers have had time to reach their
        // working size, and after readAll, so that it compares with the drained state at the end.
        if (frame == 100)
            atStart = GetMemoryStatistics();
    }
    // One more exchange collects whatever the last frame may have left on its way, before the
    // total of four messages per frame is checked.
    Step();
    readAll();
    EXPECT_EQ(received, 4 * int64_t(kFrames));
    const tMemoryStatistics atEnd = GetMemoryStatistics();
    SetMemoryStatistics(0);
    EXPECT_EQ(atEnd.m_total, atStart.m_total);
    EXPECT_EQ(m_clientList.Size(), 0);
    EXPECT_EQ(m_serverList.Size(), 0);
    EXPECT_EQ(m_clientChannel->GetReceiveCount(), 0);
}
