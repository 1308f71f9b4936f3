// The client's record file: the recorded frames played back one per client frame, the end of a
// play-back, bad files, and a live recording replayed to the same messages.
#include "NetHarness.h"
#include "entity/ObjEntity.h"
#include "NetTestSupport.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace nettest;

namespace
{
// Builds record files byte by byte, plays them through a cNetClient and compares the messages that
// come out with those put in. The helpers nest: Custom makes a payload, Record puts a nine-byte
// head before it, and File joins such records behind the header line. Each ReceiveServerMessages
// call moves the play-back on, and Messages then drains what it brought. The last test starts from
// a file the client recorded itself.
tBytes Custom(const std::string& text)
{
    tBytes record = {4, uint8_t(text.size()), uint8_t(text.size() >> 8)};
    record.insert(record.end(), text.begin(), text.end());
    return record;
}

// The head is the kind byte, the payload length in four bytes and the frame in four, both low byte
// first. Record(4, Custom("a")) has the payload 4 1 0 'a', so it gives 1, 4 0 0 0, 4 0 0 0 and
// those four bytes, 13 in all.
tBytes Record(uint32_t frame, const tBytes& payload, uint8_t kind = 1)
{
    tBytes out = {kind};
    const uint32_t length = uint32_t(payload.size());
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(length >> (8 * i)));
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(frame >> (8 * i)));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// The header line is 15 bytes with its newline; the cuts in BadFilesEndThePlayback count from
// there.
std::string File(const std::vector<tBytes>& records)
{
    std::string bytes = "QV_Record_File\n";
    for (const tBytes& r : records)
        bytes.append(r.begin(), r.end());
    return bytes;
}

// Drains the client's queue until it gives null. Each message is the caller's to release, so its
// bytes are copied to a string before SFREE.
std::vector<std::string> Messages(cNetClient& client)
{
    std::vector<std::string> out;
    int length = 0;
    while (uint8_t* m = client.ReadCustomMessage(&length))
    {
        out.push_back(Text(m, length));
        SFREE(m);
    }
    return out;
}
}

TEST(NetRecord, FramesAreReplayedOnePerClientFrame)
{
    zrtest::TempDir dir;
    const std::string path = dir.File("game.rec");
    // Play-back starts at the first recorded frame, here 4, not at 0: the first receive gives a
    // and b, the second is frame 5, and the third reaches c.
    zrtest::WriteFileText(path, File({Record(4, Custom("a")), Record(4, Custom("b")), Record(6, Custom("c"))}));
    cNetClient client;
    client.Set(3, SNEW cObjEntity);
    ASSERT_EQ(client.PlayRecordFile(path.c_str()), 1);
    EXPECT_EQ(client.IsConnected(), 1);
    EXPECT_EQ(client.ConnectionSucceeded(), 1);
    client.ReceiveServerMessages(-1);
    EXPECT_EQ(Messages(client), (std::vector<std::string>{"a", "b"}));
    client.ReceiveServerMessages(-1);
    EXPECT_TRUE(Messages(client).empty()) << "frame 5 was recorded empty";
    EXPECT_EQ(client.IsPlaying(), 1);
    client.ReceiveServerMessages(-1);
    // The end of the file is met in the third frame: the entities go and the list is emptied
    // before anyone reads.
    EXPECT_EQ(client.IsPlaying(), 0);
    EXPECT_TRUE(Messages(client).empty());
    EXPECT_EQ(client.GetEntity(3), nullptr);
    EXPECT_EQ(client.IsConnected(), 0);
}

TEST(NetRecord, BadFilesEndThePlayback)
{
    zrtest::TempDir dir;
    // The cuts count 15 bytes of header line and 9 of record head: 15 + 9 + 4 keeps four of the
    // nine payload bytes, and 15 + 5 keeps the kind and the length but no frame number. The huge
    // length is 0x7fffffff with no payload behind it.
    struct tCase
    {
        const char* m_name;
        std::string m_bytes;
        std::vector<std::string> m_messages;
    } cases[] = {
        {"header only", File({}), {}},
        {"kind 0", File({Record(1, Custom("x"), 0)}), {}},
        {"huge length", File({Record(1, Custom("x"))}).substr(0, 15) + std::string("\x01\xff\xff\xff\x7f\x01\0\0\0", 9), {}},
        {"cut payload", File({Record(1, Custom("abcdef"))}).substr(0, 15 + 9 + 4), {}},
        {"cut head", File({Record(1, Custom("x"))}).substr(0, 15 + 5), {}},
        {"shorter than its header", "QV_Rec", {}},
    };
    for (const tCase& c : cases)
    {
        const std::string path = dir.File("bad.rec");
        zrtest::WriteFileText(path, c.m_bytes);
        cNetClient client;
        testing::internal::CaptureStdout();
        ASSERT_EQ(client.PlayRecordFile(path.c_str()), 1) << c.m_name;
        client.ReceiveServerMessages(-1);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(client.IsPlaying(), 0) << c.m_name;
    }
    // An empty payload is delivered (and parses to nothing); play-back goes on.
    const std::string path = dir.File("empty.rec");
    // The record of frame 2 keeps the file from ending within the first receive, so IsPlaying can
    // still be 1 after it.
    zrtest::WriteFileText(path, File({Record(1, {}), Record(1, Custom("after")), Record(2, Custom("z"))}));
    cNetClient client;
    ASSERT_EQ(client.PlayRecordFile(path.c_str()), 1);
    client.ReceiveServerMessages(-1);
    EXPECT_EQ(Messages(client), (std::vector<std::string>{"after"}));
    EXPECT_EQ(client.IsPlaying(), 1);
}

TEST(NetRecord, ARecordLongerThanTheFileOrASegmentIsRefusedBeforeItIsRead)
{
    // A length near 4 GB, one of a thousand bytes with four left in the file, and one just past
    // the largest payload whose bytes are all there (custom records of one letter): each ends
    // the play-back with its line, nothing delivered.
    zrtest::TempDir dir;
    tBytes oversized;
    // Custom("x") is four bytes, so the payload grows in fours; the assertion after the loop holds
    // it to exactly one byte over the limit.
    while (oversized.size() <= size_t(kMaxSegmentPayload))
    {
        const tBytes x = Custom("x");
        oversized.insert(oversized.end(), x.begin(), x.end());
    }
    ASSERT_EQ(oversized.size(), size_t(kMaxSegmentPayload) + 1);
    // The length bytes f0 ff ff ff read low byte first as 0xfffffff0. The count 9 is given because
    // the head holds zero bytes, at which a plain C string would end.
    const std::string nearFourGb =
        File({}) + std::string("\x01\xf0\xff\xff\xff\x01\0\0\0", 9) + "abcd";
    const std::string pastTheEnd = File({}) + std::string("\x01\xe8\x03\0\0\x01\0\0\0", 9) + "abcd";
    for (const std::string& bytes : {nearFourGb, pastTheEnd, File({Record(1, oversized)})})
    {
        const std::string path = dir.File("long.rec");
        zrtest::WriteFileText(path, bytes);
        cNetClient client;
        ASSERT_EQ(client.PlayRecordFile(path.c_str()), 1);
        testing::internal::CaptureStdout();
        client.ReceiveServerMessages(-1);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_NE(log.find("ReadRecordSegment: record of "), std::string::npos) << log;
        EXPECT_NE(log.find(" does not fit the file"), std::string::npos) << log;
        EXPECT_EQ(client.IsPlaying(), 0);
        EXPECT_TRUE(Messages(client).empty());
    }
}

TEST(NetRecord, RecordingAndPlayingExcludeEachOther)
{
    zrtest::TempDir dir;
    cNetClient client;
    EXPECT_EQ(client.StopRecord(), 0) << "not recording";
    EXPECT_EQ(client.PlayRecordFile(dir.File("missing.rec").c_str()), 0);
    EXPECT_EQ(client.IsPlaying(), 0);
    ASSERT_EQ(client.RecordToFile(dir.File("a.rec").c_str()), 1);
    EXPECT_EQ(client.PlayRecordFile(dir.File("a.rec").c_str()), 0) << "recording";
    EXPECT_EQ(client.StopRecord(), 1);
    // A recording in which no frame was received still has its header line.
    EXPECT_EQ(zrtest::ReadFileText(dir.File("a.rec")), "QV_Record_File\n");
    EXPECT_EQ(client.RecordToFile(dir.File("no/such/folder/b.rec").c_str()), 0);
    EXPECT_EQ(client.IsRecording(), 0);
    EXPECT_EQ(client.StopRecordPlay(), 0);
}

TEST(NetRecord, ALiveRecordingReplaysToTheSameMessages)
{
    zrtest::TempDir dir;
    const std::string path = dir.File("live.rec");
    std::vector<std::vector<std::string>> live;
    {
        cNetHarness h(false, 1);
        ASSERT_TRUE(h.Join());
        cNetClient& client = *h.m_clients[0];
        ASSERT_EQ(client.RecordToFile(path.c_str()), 1);
        cNetClientInfo* record = h.m_server.GetClientById(1);
        for (int frame = 0; frame < 12; ++frame)
        {
            // Frames send 0, 1 and 2 messages in turn, 12 in the whole run, so empty frames lie
            // between full ones.
            for (int i = 0; i < frame % 3; ++i)
            {
                const std::string m = "f" + std::to_string(frame) + "m" + std::to_string(i);
                record->m_segments.SendCustomSegment(m.data(), int(m.size()), i % 2 ? 1 : 2);
            }
            h.Frame();
            live.push_back(Messages(client));
        }
        client.RecordToFile(nullptr);
    }
    cNetClient player;
    ASSERT_EQ(player.PlayRecordFile(path.c_str()), 1);
    std::vector<std::string> played, recorded;
    for (auto& frame : live)
        recorded.insert(recorded.end(), frame.begin(), frame.end());
    // The limit of 30 keeps a play-back that does not end from hanging the test. The frames are
    // joined into one list, so content and order are compared, not which frame brought a message.
    for (int frame = 0; frame < 30 && player.IsPlaying(); ++frame)
    {
        player.ReceiveServerMessages(-1);
        for (const std::string& m : Messages(player))
            played.push_back(m);
    }
    // The last frame's messages go with the end of the play-back: all but those.
    ASSERT_FALSE(recorded.empty());
    // If the last live frame was empty, the last messages recorded are taken from the frame before
    // it.
    const std::vector<std::string>& lastLive = live.back().empty() ? live[live.size() - 2] : live.back();
    ASSERT_GE(recorded.size(), lastLive.size());
    recorded.resize(recorded.size() - lastLive.size());
    EXPECT_EQ(played, recorded);
}
