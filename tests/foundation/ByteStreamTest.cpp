// cByteStream: its documented edges, the bounds it keeps against hostile input, and a random
// differential run against a plain byte-vector model.
#include "foundation/stream/ByteStream.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
// Writes the text with its terminating zero, so that ReadString can find where the field ends.
// ASSERT_EQ returns from this helper only, so after a failed write the calling test still goes on.
void WriteText(cByteStream& stream, const char* text)
{
    ASSERT_EQ(stream.Write(text, int(strlen(text)) + 1), 1);
}
}

TEST(ByteStreamTest, GrowsInBlocksOfTheGrowSize)
{
    // A grow size of 0 is not kept: the stream falls back to 1024, and the first ten bytes already
    // take one whole block of that size.
    cByteStream small(0, 0);
    EXPECT_EQ(small.GetGrowSize(), 1024);
    const char ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_EQ(small.Write(ten, 10), 1);
    EXPECT_EQ(small.GetCapacity(), 1024);
    EXPECT_EQ(small.GetLength(), 10);
    EXPECT_EQ(small.GetPosition(), 10);

    cByteStream big(32768, 0);
    // 40000 bytes do not fit one block of 32768, so the capacity goes up to two blocks, 65536, in
    // a single write.
    std::vector<uint8_t> bytes(40000, 0xAB);
    ASSERT_EQ(big.Write(bytes.data(), int(bytes.size())), 1);
    EXPECT_EQ(big.GetCapacity(), 65536);
    EXPECT_EQ(memcmp(big.GetBuffer(), bytes.data(), bytes.size()), 0);
}

TEST(ByteStreamTest, WritingAfterASeekOverwrites)
{
    cByteStream stream(32768, 0);
    const char ten[] = "0123456789";
    // The count of 10 leaves out the literal's terminator, so the stream holds just the digits.
    stream.Write(ten, 10);
    EXPECT_EQ(stream.Seek(0, 0), 0);
    stream.Write("abc", 3);
    // The overwrite ends at 3, inside the ten bytes already there. The length is the furthest end
    // written and not the current position, so it stays 10.
    EXPECT_EQ(stream.GetLength(), 10);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.GetBuffer()), 10), "abc3456789");
}

TEST(ByteStreamTest, ReadsGiveShortCountsAtTheEnd)
{
    cByteStream stream(32768, 0);
    stream.Write("ABCDEF", 6);
    // Two of the six bytes lie after position 4, so a request for four yields two and stops at 6.
    stream.Seek(4, 0);
    int got = -1;
    const uint8_t* p = stream.Read(4, got);
    EXPECT_EQ(p, stream.GetBuffer() + 4);
    EXPECT_EQ(got, 2);
    EXPECT_EQ(stream.GetPosition(), 6);
    p = stream.Read(4, got);
    // At the end a positive count still gives a non-null pointer, while a count of 0 gives null.
    // Callers must therefore look at the count, not the pointer, to notice the end of the data.
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(stream.Read(0, got), nullptr);
    EXPECT_EQ(got, 0);
}

TEST(ByteStreamTest, ReadStringReadsTerminatedStrings)
{
    cByteStream stream(32768, 0);
    WriteText(stream, "ab");
    WriteText(stream, "cd");
    stream.Rewind();
    char d[64];
    EXPECT_EQ(stream.ReadString(d, 64), cByteStream::READSTRING_OK);
    EXPECT_STREQ(d, "ab");
    EXPECT_EQ(stream.ReadString(d, 64), cByteStream::READSTRING_OK);
    EXPECT_STREQ(d, "cd");
    // Both fields are used up and the position equals the length. The output is still terminated,
    // so a caller that ignores the result sees an empty string and not the old "cd".
    EXPECT_EQ(stream.ReadString(d, 64), cByteStream::READSTRING_END);
    EXPECT_STREQ(d, "");
}

TEST(ByteStreamTest, ALongStringIsCutAndTheNextFieldStaysInPlace)
{
    cByteStream stream(32768, 0);
    WriteText(stream, "abcd");
    WriteText(stream, "ef");
    stream.Rewind();
    // Three bytes hold two characters and the terminator, so "abcd" is cut to "ab". The read still
    // passes over "cd" and the zero, to position 5, which is why the next call starts at "ef".
    char d[3];
    EXPECT_EQ(stream.ReadString(d, 3), cByteStream::READSTRING_TRUNCATED);
    EXPECT_STREQ(d, "ab");
    EXPECT_EQ(stream.ReadString(d, 3), cByteStream::READSTRING_OK);
    EXPECT_STREQ(d, "ef");
    // Room for the terminator only.
    stream.Rewind();
    // The preset 'x' shows that the terminator really gets written. The position still moves by 5,
    // four characters and the zero, though none of the text was stored.
    char one[1] = {'x'};
    EXPECT_EQ(stream.ReadString(one, 1), cByteStream::READSTRING_TRUNCATED);
    EXPECT_EQ(one[0], 0);
    EXPECT_EQ(stream.GetPosition(), 5);
}

TEST(ByteStreamTest, AnUnterminatedStringIsBoundedAndTerminated)
{
    cByteStream stream(32768, 0);
    // The two writes leave 13 bytes in a row without a zero. The buffer of 8 takes seven of them
    // and a terminator. The result is END and not TRUNCATED, although text was cut, because no
    // terminator was found before the end of the data.
    stream.Write("xyz", 3);
    stream.Write("0123456789", 10);
    stream.Rewind();
    char d[8];
    memset(d, '#', sizeof d);
    EXPECT_EQ(stream.ReadString(d, 8), cByteStream::READSTRING_END);
    EXPECT_STREQ(d, "xyz0123");
    EXPECT_EQ(stream.GetPosition(), stream.GetLength());
    // No size, no read: there is no unbounded form.
    stream.Rewind();
    // With a size of 0 or less there is no room even for a terminator, so the call must leave the
    // position alone.
    EXPECT_EQ(stream.ReadString(d, 0), cByteStream::READSTRING_END);
    EXPECT_EQ(stream.ReadString(d, -5), cByteStream::READSTRING_END);
    EXPECT_EQ(stream.GetPosition(), 0);
}

TEST(ByteStreamTest, ABorrowedBlockIsReadInPlaceAndNeverWritten)
{
    std::vector<uint8_t> block(100);
    for (int i = 0; i < 100; ++i)
        block[i] = uint8_t(i);
    // The copy is taken before the stream sees the block, and compared after the inner scope
    // closes, so that the stream's destructor is covered as well.
    const std::vector<uint8_t> original = block;
    {
        cByteStream stream(32768, 0);
        stream.Write("owned", 5);   // the owned buffer goes when the block comes
        stream.SetBuf(block.data(), 100);
        EXPECT_EQ(stream.OwnsBuffer(), 0);
        EXPECT_EQ(stream.GetLength(), 100);
        int got = 0;
        // The returned pointer is the block's own address: reading from a borrowed block makes no
        // copy, so the block must outlive the stream's use of it.
        EXPECT_EQ(stream.Read(100, got), block.data());
        EXPECT_EQ(got, 100);
        // Writes are refused, whether they fit or would grow the block.
        stream.Seek(0, 0);
        EXPECT_EQ(stream.Write("zz", 2), 0);
        // Origin 2 seeks from the end. At position 100 a write would need more room, whereas the
        // one at position 0 would have fitted; both must fail because the stream does not own the
        // memory.
        stream.Seek(0, 2);
        EXPECT_EQ(stream.Write("zz", 2), 0);
        EXPECT_EQ(stream.GrowStream(1000), 0);
        EXPECT_EQ(stream.GetCapacity(), 100);
        EXPECT_EQ(stream.GetLength(), 100);
    }
    EXPECT_EQ(block, original);   // untouched, and still ours (ASan would catch a free)
}

TEST(ByteStreamTest, EmptyLetsABorrowedBlockGo)
{
    uint8_t block[4] = {1, 2, 3, 4};
    cByteStream stream(32768, 0);
    stream.SetBuf(block, 4);
    // After this the stream owns its storage again, so the next write goes to memory of its own.
    // Had it gone through to the old block, block[0] would now be 'h'.
    stream.Empty();
    EXPECT_EQ(stream.OwnsBuffer(), 1);
    ASSERT_EQ(stream.Write("hello", 5), 1);
    EXPECT_NE(stream.GetBuffer(), block);
    EXPECT_EQ(block[0], 1);
}

TEST(ByteStreamTest, TheLimitIsTheLargestLength)
{
    cByteStream stream(32768, 0);
    // The limit is inclusive: 5 + 3 = 8 bytes are accepted, and the ninth is refused without
    // changing the length.
    stream.SetLimit(8);
    EXPECT_EQ(stream.Write("12345", 5), 1);
    EXPECT_EQ(stream.Write("678", 3), 1);
    EXPECT_EQ(stream.Write("9", 1), 0);
    EXPECT_EQ(stream.GetLength(), 8);
    stream.Seek(2, 0);
    EXPECT_EQ(stream.Write("ab", 2), 1);   // inside the limit: fine
    // A negative limit lifts the restriction, so the write at the end that failed before now
    // succeeds.
    stream.SetLimit(-1);
    stream.Seek(0, 2);
    EXPECT_EQ(stream.Write("9", 1), 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.GetBuffer()), 9), "12ab56789");
}

TEST(ByteStreamTest, SeekKeepsThePositionInsideTheData)
{
    cByteStream stream(32768, 0);
    stream.Write("0123456789", 10);
    struct tCase
    {
        int offset, origin, result;
    };
    // With ten bytes, 10 is a valid target, since the position may stand just past the last byte,
    // but 11 is not. Origins other than 0, 1 and 2 are refused. The INT_MAX row would overflow an
    // int if the offset were simply added to the length.
    const tCase cases[] = {
        {3, 0, 3},          {-1, 0, -1},       {11, 0, -1},       {10, 0, 10},
        {0, 2, 10},         {-10, 2, 0},       {-11, 2, -1},      {1, 2, -1},
        {INT_MAX, 2, -1},   {INT_MIN, 2, -1},  {0, 3, -1},        {0, -1, -1},
    };
    for (const tCase& c : cases)
    {
        // Each case starts from 5, so a refused seek can be told from one that moved: the position
        // must still be 5.
        stream.Seek(5, 0);
        EXPECT_EQ(stream.Seek(c.offset, c.origin), c.result) << c.offset << " " << c.origin;
        EXPECT_EQ(stream.GetPosition(), c.result < 0 ? 5 : c.result);
    }
    stream.Seek(5, 0);
    // Origin 1 counts from the current position. 5 + INT_MAX does not fit an int, 5 + INT_MIN is
    // negative, and 5 - 2 gives 3.
    EXPECT_EQ(stream.Seek(INT_MAX, 1), -1);
    EXPECT_EQ(stream.Seek(INT_MIN, 1), -1);
    EXPECT_EQ(stream.Seek(-2, 1), 3);
}

TEST(ByteStreamTest, HugeAndNegativeCountsStayInsideTheBuffer)
{
    cByteStream stream(32768, 0);
    stream.Write("0123456789", 10);
    stream.Seek(3, 0);
    int got = -1;
    EXPECT_EQ(stream.Read(-1, got), nullptr);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(stream.Read(INT_MIN, got), nullptr);
    // The count is cut to the seven bytes left after position 3. Computing position plus count in
    // an int would overflow here.
    const uint8_t* p = stream.Read(INT_MAX, got);
    EXPECT_EQ(p, stream.GetBuffer() + 3);
    EXPECT_EQ(got, 7);
    EXPECT_EQ(stream.GetPosition(), 10);
    // Writes whose end would not fit an int are refused before anything is touched.
    stream.Seek(5, 0);
    // From position 5 the end would be 5 + INT_MAX. The source is a two-byte literal, so the
    // refusal has to come before any copying.
    EXPECT_EQ(stream.Write("x", INT_MAX), 0);
    EXPECT_EQ(stream.Write("x", -3), 0);
    EXPECT_EQ(stream.GetLength(), 10);
    EXPECT_EQ(stream.GetPosition(), 5);
}

TEST(ByteStreamTest, ValuesRoundTripAsLittleEndianBytes)
{
    cByteStream stream(32768, 0);
    stream.WriteValue(uint16_t(0x1234));
    stream.WriteValue(int32_t(-2));
    stream.WriteValue(1.5f);
    stream.WriteValue(uint8_t(7));
    // The values lie back to back without padding: 2 + 4 + 4 + 1 = 11 bytes. 0x1234 is stored low
    // byte first, -2 is 0xFFFFFFFE, and 1.5f has the bit pattern 0x3FC00000.
    const uint8_t expected[] = {0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xC0, 0x3F, 7};
    ASSERT_EQ(stream.GetLength(), int(sizeof expected));
    EXPECT_EQ(memcmp(stream.GetBuffer(), expected, sizeof expected), 0);
    stream.Rewind();
    uint16_t a = 0;
    int32_t b = 0;
    float c = 0;
    uint32_t d = 0xFFFFFFFF;
    EXPECT_EQ(stream.ReadValue(a), 1);
    EXPECT_EQ(stream.ReadValue(b), 1);
    EXPECT_EQ(stream.ReadValue(c), 1);
    EXPECT_EQ(a, 0x1234);
    EXPECT_EQ(b, -2);
    EXPECT_EQ(c, 1.5f);
    EXPECT_EQ(stream.ReadValue(d), 0);   // one byte left: too short, the default stays
    EXPECT_EQ(d, 0xFFFFFFFFu);
}

TEST(ByteStreamTest, AnInitialLengthIsRealZeroBytes)
{
    // The second argument sets a length but leaves the position at the start, so the five bytes
    // can be read at once without a seek.
    cByteStream stream(16, 5);
    EXPECT_EQ(stream.GetLength(), 5);
    EXPECT_GE(stream.GetCapacity(), 5);
    int got = 0;
    const uint8_t* p = stream.Read(5, got);
    ASSERT_EQ(got, 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(p[i], 0);
}

TEST(ByteStreamTest, MatchesAByteVectorModelOverRandomOperations)
{
    // The seed is fixed, so a failing round comes out the same on the next run.
    std::mt19937 rng(2024);
    for (int round = 0; round < 200; ++round)
    {
        // Grow sizes run from -8 to 55. This covers zero and negative values, and blocks small
        // enough that the stream has to grow often.
        cByteStream stream(int(rng() % 64) - 8, 0);
        std::vector<uint8_t> data;
        size_t position = 0;
        for (int op = 0; op < 200; ++op)
        {
            const int kind = int(rng() % 5);
            if (kind == 0)
            {
                // From 0 to 39 bytes. An empty write must succeed too, even though data() of an
                // empty vector may be null.
                std::vector<uint8_t> bytes(rng() % 40);
                for (auto& b : bytes)
                    b = uint8_t(rng() % 4);   // plenty of zeros for the strings
                ASSERT_EQ(stream.Write(bytes.data(), int(bytes.size())), 1);
                // The model overwrites in place and grows only by what passes its end: with 10
                // bytes and position 8, writing 5 gives a length of 13.
                if (data.size() < position + bytes.size())
                    data.resize(position + bytes.size());
                std::copy(bytes.begin(), bytes.end(), data.begin() + long(position));
                position += bytes.size();
            }
            else if (kind == 1)
            {
                const int count = int(rng() % 50) - 5;
                int got = -1;
                const uint8_t* p = stream.Read(count, got);
                if (count <= 0)
                {
                    ASSERT_EQ(p, nullptr);
                    ASSERT_EQ(got, 0);
                    // Skips the checks at the foot of the loop, so a position wrongly moved by
                    // this call shows up in a later operation.
                    continue;
                }
                // The subtraction cannot wrap, because the model keeps its position at or below
                // the data size.
                const size_t expected = std::min(size_t(count), data.size() - position);
                ASSERT_EQ(size_t(got), expected);
                if (got > 0)
                {
                    ASSERT_EQ(memcmp(p, data.data() + position, expected), 0);
                }
                position += expected;
            }
            else if (kind == 2)
            {
                const int max = int(rng() % 10);
                char d[16];
                const int result = stream.ReadString(d, max);
                if (max <= 0)
                {
                    ASSERT_EQ(result, cByteStream::READSTRING_END);
                    continue;
                }
                std::string text;
                // The scan ignores max and collects the whole field, since a cut string must still
                // be passed over in full. Only the stored copy is limited, to max - 1 characters.
                size_t end = position;
                while (end < data.size() && data[end] != 0)
                    text.push_back(char(data[end++]));
                const bool terminated = end < data.size();
                const std::string stored = text.substr(0, size_t(max - 1));
                ASSERT_STREQ(d, stored.c_str());
                if (!terminated)
                {
                    ASSERT_EQ(result, cByteStream::READSTRING_END);
                    position = data.size();
                }
                else
                {
                    // Comparing the two lengths tells a cut from an exact fit: with max 3, "ab" is
                    // OK and "abc" is TRUNCATED. Both end just after the zero.
                    ASSERT_EQ(result, stored.size() < text.size() ? cByteStream::READSTRING_TRUNCATED
                                                                    : cByteStream::READSTRING_OK);
                    position = end + 1;
                }
            }
            else if (kind == 3)
            {
                const int origin = int(rng() % 4);
                const int offset = int(rng() % 80) - 40;
                // Origin 3 also lands in the last branch, but its target is not used, as the check
                // below expects -1 for it.
                const long base = origin == 0 ? 0 : origin == 1 ? long(position) : long(data.size());
                const long target = base + offset;
                const int result = stream.Seek(offset, origin);
                if (origin == 3 || target < 0 || target > long(data.size()))
                    ASSERT_EQ(result, -1);
                else
                {
                    ASSERT_EQ(result, int(target));
                    position = size_t(target);
                }
            }
            else if (rng() % 8 == 0)
            {
                // Reached in about one of eight operations of kind 4; the others do nothing, so
                // streams have time to fill up between resets.
                stream.Empty();
                data.clear();
                position = 0;
            }
            ASSERT_EQ(stream.GetPosition(), int(position));
            ASSERT_EQ(stream.GetLength(), int(data.size()));
            ASSERT_LE(stream.GetLength(), stream.GetCapacity());
        }
        // Either buffer may be null when there is no data, and memcmp must not be given a null
        // pointer even for zero bytes.
        if (!data.empty())
        {
            EXPECT_EQ(memcmp(stream.GetBuffer(), data.data(), data.size()), 0);
        }
    }
}
