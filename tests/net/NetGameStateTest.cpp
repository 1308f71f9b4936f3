// The connection's segment list: the custom record as golden bytes, the queue's order and
// acknowledgement, the payload parser on good and bad records, and unreliable state packing.
#include "NetTestSupport.h"
#include "entity/ObjEntity.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "net/NetGameState.h"

#include <gtest/gtest.h>

using namespace nettest;

namespace
{
// A channel that numbers segments from a list it is given and keeps what it is asked to send.
class cRecordingChannel : public cLanDataChannel
{
public:
    int InitDataSeg(cDataSegment* segment, int* sequence) override
    {
        if (!m_open)
            return 0;
        const int number = m_numbers.empty() ? m_next++ : m_numbers[m_used++ % m_numbers.size()];
        segment->m_sequence = number;
        segment->m_sendCount = 0;
        *sequence = number;
        return 1;
    }
    int SendUnreliable(uint8_t* segment, int length) override
    {
        m_unreliable.emplace_back(segment, segment + length);
        return 1;
    }
    int IsClosed() override { return m_open ? 0 : 1; }
    bool m_open = true;
    int m_next = 2;
    std::vector<int> m_numbers;
    size_t m_used = 0;
    std::vector<tBytes> m_unreliable;
};

tBytes Bytes(const cDataSegment* segment)
{
    cDataSegment* s = const_cast<cDataSegment*>(segment);
    return tBytes(s->GetData(), s->GetData() + s->GetSize());
}

std::vector<std::string> Messages(cNetGameState& list)
{
    std::vector<std::string> out;
    int length = 0;
    while (uint8_t* message = list.ReadCustomMessage(&length))
    {
        out.push_back(Text(message, length));
        SFREE(message);
    }
    return out;
}

tBytes Custom(const std::string& text)
{
    tBytes record = {4, uint8_t(text.size()), uint8_t(text.size() >> 8)};
    record.insert(record.end(), text.begin(), text.end());
    return record;
}
}

TEST(NetGameState, ReliableCustomMessageIsOneSegmentOfItsOwn)
{
    cRecordingChannel channel;
    cNetGameState list;
    channel.SetSegList(&list);
    ASSERT_EQ(list.SendCustomSegment("hello", 5, 2), 1);
    ASSERT_EQ(list.Size(), 1);
    ASSERT_NE(list.Begin(), list.End());
    EXPECT_EQ(Bytes(list.Get()), (tBytes{4, 2, 0, 0, 0, 8, 0, 4, 5, 0, 'h', 'e', 'l', 'l', 'o'}));
    ASSERT_EQ(list.SendCustomSegment("x", 1, 2), 1);
    EXPECT_EQ(list.Size(), 2) << "never merged into a segment that holds records";
    list.Begin();
    EXPECT_NE(list.Acknowleadge(), list.End());
    EXPECT_EQ(list.Size(), 1);
    EXPECT_EQ(list.Acknowleadge(), list.End());
    EXPECT_EQ(list.Size(), 0);
    EXPECT_EQ(list.Acknowleadge(), list.End()) << "past the last: nothing removed";
    EXPECT_EQ(list.Begin(), list.End()) << "an empty list";
    channel.SetSegList(nullptr);
}

// Acknowledged segments are kept for reuse: one that carried a large message, entity blocks
// and a send count comes back as a fresh segment with only the new message's bytes. Large
// storage is kept by a few of them only.
TEST(NetGameState, AReusedSegmentCarriesNothingOfItsLastMessage)
{
    cRecordingChannel channel;
    cNetGameState list;
    channel.SetSegList(&list);
    const tBytes big(0x8000, 'b');
    ASSERT_EQ(list.SendCustomSegment(big.data(), int(big.size()), 2), 1);
    list.Begin();
    auto* used = static_cast<cNetSegment*>(list.Get());
    used->m_blocks[7] = {7, 1, 4, 1};
    used->m_sendCount = 3;
    used->m_lastSendTime = 1234;
    EXPECT_EQ(list.Acknowleadge(), list.End());
    ASSERT_EQ(list.SendCustomSegment("ab", 2, 2), 1);
    list.Begin();
    auto* fresh = static_cast<cNetSegment*>(list.Get());
    EXPECT_EQ(fresh, used) << "the node is reused";
    EXPECT_EQ(Bytes(fresh), (tBytes{4, 3, 0, 0, 0, 5, 0, 4, 2, 0, 'a', 'b'}));
    EXPECT_EQ(fresh->m_sendCount, 0);
    EXPECT_EQ(fresh->m_blocks.size(), 0u);
    EXPECT_FALSE(fresh->m_closed);
    EXPECT_EQ(list.Acknowleadge(), list.End());

    // Eight large messages delivered, then eight small ones on the reused segments.
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(list.SendCustomSegment(big.data(), int(big.size()), 2), 1);
    for (auto at = list.Begin(); at != list.End();)
        at = list.Acknowleadge();
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(list.SendCustomSegment("cd", 2, 2), 1);
    int large = 0;
    for (auto at = list.Begin(); at != list.End(); at = list.Next())
    {
        auto* segment = static_cast<cNetSegment*>(list.Get());
        const tBytes bytes = Bytes(segment);
        EXPECT_EQ(tBytes(bytes.begin() + 7, bytes.end()), (tBytes{4, 2, 0, 'c', 'd'}));
        large += segment->m_buffer.GetCapacity() > cNetSegment::kKeptCapacity ? 1 : 0;
    }
    EXPECT_EQ(large, cNetGameState::kMaxLargeSpares) << "large storage is given back but for a few";
    channel.SetSegList(nullptr);
}

TEST(NetGameState, UnreliableCustomMessageGoesOutAtOnce)
{
    cRecordingChannel channel;
    cNetGameState list;
    channel.SetSegList(&list);
    ASSERT_EQ(list.SendCustomSegment("hello", 5, 1), 1);
    ASSERT_EQ(channel.m_unreliable.size(), 1u);
    EXPECT_EQ(channel.m_unreliable[0], (tBytes{9, 0, 0, 0, 0, 8, 0, 4, 5, 0, 'h', 'e', 'l', 'l', 'o'}));
    EXPECT_EQ(list.Size(), 0);
    // Other modes are ignored; without a channel every mode is refused.
    EXPECT_EQ(list.SendCustomSegment("a", 1, 0), 1);
    EXPECT_EQ(list.SendCustomSegment("a", 1, 3), 1);
    EXPECT_EQ(channel.m_unreliable.size(), 1u);
    EXPECT_EQ(list.Size(), 0);
    cNetGameState detached;
    for (int mode : {0, 1, 2, 3})
        EXPECT_EQ(detached.SendCustomSegment("a", 1, mode), 0) << mode;
    // A channel that refuses to number: the segment does not stay.
    channel.m_open = false;
    EXPECT_EQ(list.SendCustomSegment("a", 1, 2), 0);
    EXPECT_EQ(list.Size(), 0);
    channel.SetSegList(nullptr);
}

TEST(NetGameState, MessagesOver0x8000BytesAreRefused)
{
    cRecordingChannel channel;
    cNetGameState list;
    channel.SetSegList(&list);
    std::vector<uint8_t> big(0x8001, 'b');
    testing::internal::CaptureStdout();
    EXPECT_EQ(list.SendCustomSegment(big.data(), 0x8001, 2), 0);
    EXPECT_EQ(list.SendCustomSegment(big.data(), 0x8001, 1), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("SendCustomSegment: message of 32769 bytes refused (at most 32768)"),
              std::string::npos);
    EXPECT_EQ(list.Size(), 0);
    EXPECT_TRUE(channel.m_unreliable.empty());
    ASSERT_EQ(list.SendCustomSegment(big.data(), 0x8000, 2), 1);
    list.Begin();
    const tBytes segment = Bytes(list.Get());
    ASSERT_EQ(segment.size(), 7u + 3 + 0x8000);
    EXPECT_EQ(segment[5] | (segment[6] << 8), 0x8003);
    EXPECT_EQ(segment[8] | (segment[9] << 8), 0x8000);
    channel.SetSegList(nullptr);
}

TEST(NetGameState, BeginWalksInSequenceOrder)
{
    cRecordingChannel channel;
    channel.m_numbers = {7, 5, 6};
    cNetGameState list;
    channel.SetSegList(&list);
    for (const char* m : {"seven", "five", "six"})
        ASSERT_EQ(list.SendCustomSegment(m, int(strlen(m)), 2), 1);
    std::vector<int> walked;
    for (auto at = list.Begin(); at != list.End(); at = list.Next())
        walked.push_back(list.Get()->m_sequence);
    EXPECT_EQ(walked, (std::vector<int>{5, 6, 7}));
    // Across the wrap of the sequence numbers: serial order.
    cNetGameState wrapped;
    cRecordingChannel other;
    other.m_numbers = {1, int(0xFFFFFFFEu), int(0xFFFFFFFFu), 0};
    other.SetSegList(&wrapped);
    for (int i = 0; i < 4; ++i)
        wrapped.SendCustomSegment("w", 1, 2);
    walked.clear();
    for (auto at = wrapped.Begin(); at != wrapped.End(); at = wrapped.Next())
        walked.push_back(wrapped.Get()->m_sequence);
    EXPECT_EQ(walked, (std::vector<int>{int(0xFFFFFFFEu), int(0xFFFFFFFFu), 0, 1}));
    channel.SetSegList(nullptr);
    other.SetSegList(nullptr);
}

TEST(NetGameState, PayloadParser)
{
    cNetGameState list;
    // Two custom records: two messages in order, then none.
    tBytes payload = Custom("first");
    const tBytes second = Custom("second");
    payload.insert(payload.end(), second.begin(), second.end());
    EXPECT_EQ(list.ParseNetSegment(nullptr, payload.data(), int(payload.size())), 1);
    EXPECT_EQ(Messages(list), (std::vector<std::string>{"first", "second"}));
    // A record announcing 10 bytes with 9 there: nothing; an exact fit: one message.
    tBytes cut = Custom("0123456789");
    cut.pop_back();
    EXPECT_EQ(list.ParseNetSegment(nullptr, cut.data(), int(cut.size())), 0);
    EXPECT_TRUE(Messages(list).empty());
    EXPECT_EQ(list.GetParseFailures(cNetGameState::PARSE_TRUNCATED), 1);
    const tBytes exact = Custom("0123456789");
    EXPECT_EQ(list.ParseNetSegment(nullptr, exact.data(), int(exact.size())), 1);
    EXPECT_EQ(Messages(list).size(), 1u);
    // An empty message, a lone length byte, unknown record types.
    const tBytes empty = Custom("");
    EXPECT_EQ(list.ParseNetSegment(nullptr, empty.data(), 3), 1);
    EXPECT_EQ(Messages(list), (std::vector<std::string>{""}));
    for (tBytes bad : {tBytes{4, 1}, tBytes{7, 1, 2}, tBytes{0}, tBytes{200}})
        EXPECT_EQ(list.ParseNetSegment(nullptr, bad.data(), int(bad.size())), 0);
    EXPECT_EQ(list.GetParseFailures(cNetGameState::PARSE_UNKNOWN_RECORD), 3);
    // Records before a bad one keep their effect.
    tBytes mixed = Custom("kept");
    mixed.push_back(9);
    EXPECT_EQ(list.ParseNetSegment(nullptr, mixed.data(), int(mixed.size())), 0);
    EXPECT_EQ(Messages(list), (std::vector<std::string>{"kept"}));
    // Unread messages go with the list (ASan).
    list.ParseNetSegment(nullptr, exact.data(), int(exact.size()));
}

namespace
{
class cPlainEntity : public cObjEntity
{
};
}

TEST(NetGameState, StateRecordsOfUnreliableMessagesStayBelow0x8000)
{
    cNetGameState list;
    cRecordingChannel channel;
    channel.SetSegList(&list);
    cPlainEntity entity;
    entity.m_id = 12;
    cEntityStateStream big("big", 0x10);
    std::vector<uint8_t> bytes(0x4000, 's');
    big.m_bytes.Write(bytes.data(), int(bytes.size()));
    ASSERT_EQ(list.AddUnreliableState(0x10, &entity, &big), 1);
    ASSERT_EQ(list.AddUnreliableState(0x10, &entity, &big), 1);
    EXPECT_EQ(list.GetUnreliableCount(), 2) << "two records of 0x4004 bytes do not share a message";
    cEntityStateStream small("small", 0);
    small.m_bytes.Write("ab", 2);
    ASSERT_EQ(list.AddUnreliableState(0, &entity, &small), 1);
    EXPECT_EQ(list.GetUnreliableCount(), 2);
    EXPECT_EQ(list.SendUnreliableMessages(&channel), 1);
    EXPECT_EQ(list.SendUnreliableMessages(&channel), 1);
    EXPECT_EQ(list.SendUnreliableMessages(&channel), 0);
    EXPECT_EQ(list.SendUnreliableMessages(nullptr), 0);
    ASSERT_EQ(channel.m_unreliable.size(), 2u);
    const tBytes& second = channel.m_unreliable[1];
    EXPECT_EQ(second[0], 9);
    EXPECT_EQ(int(second.size()) - 7, second[5] | (second[6] << 8));
    // Its last record: 1, u16 12, one state, index 0 (no bit set), the two bytes.
    EXPECT_EQ(tBytes(second.end() - 7, second.end()), (tBytes{1, 12, 0, 1, 0, 'a', 'b'}));
    // The first record's index is that of bit 0x10.
    EXPECT_EQ(channel.m_unreliable[0][11], 4);
    // A state too big for any message is refused.
    cEntityStateStream huge("huge", 1);
    std::vector<uint8_t> hugeBytes(0x8000, 'h');
    huge.m_bytes.Write(hugeBytes.data(), 0x8000);
    testing::internal::CaptureStdout();
    EXPECT_EQ(list.AddUnreliableState(1, &entity, &huge), 0);
    testing::internal::GetCapturedStdout();
    channel.SetSegList(nullptr);
}
