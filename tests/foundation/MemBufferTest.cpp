// cMemBuffer: its documented edges and a random differential run against std::vector<uint8_t>
// with offsets and counts in and out of range.
#include "foundation/stream/MemBuffer.h"

#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
// The length is passed explicitly because the buffer's bytes carry no terminator.
std::string Text(const cMemBuffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), size_t(buffer.GetLength()));
}
}

TEST(MemBufferTest, AddReturnsWhereTheBytesLanded)
{
    cMemBuffer buffer;
    EXPECT_EQ(buffer.GetGrowSize(), 2048);
    // Add returns the offset of the first byte it wrote: 0 on an empty buffer, then 5 after the
    // five bytes of "abcde".
    EXPECT_EQ(buffer.Add("abcde", 5), 0);
    EXPECT_EQ(buffer.GetCapacity(), 2048);
    EXPECT_EQ(buffer.Add("xyz", 3), 5);
    EXPECT_EQ(Text(buffer), "abcdexyz");
    // A negative grow size is replaced by the default of 2048.
    EXPECT_EQ(cMemBuffer(-4).GetGrowSize(), 2048);
}

TEST(MemBufferTest, GrowsInWholeBlocks)
{
    cMemBuffer buffer(2048);
    std::vector<uint8_t> bytes(2000, 1);
    buffer.Add(bytes.data(), 2000);
    EXPECT_EQ(buffer.GetCapacity(), 2048);
    // 2000 + 100 = 2100 bytes no longer fit in 2048, so the capacity rises by a whole block to
    // 4096, not just to 2100.
    buffer.Add(bytes.data(), 100);
    EXPECT_EQ(buffer.GetCapacity(), 4096);
    EXPECT_EQ(buffer.GetLength(), 2100);
}

TEST(MemBufferTest, InsertSetAndRemoveAtOffsets)
{
    cMemBuffer buffer;
    buffer.Add("abc", 3);
    // Insert reports success as 1, not an offset as Add does. The tail "bc" moves up by two to
    // make room.
    EXPECT_EQ(buffer.Insert(1, "xy", 2), 1);
    EXPECT_EQ(Text(buffer), "axybc");

    cMemBuffer removal;
    removal.Add("abcd", 4);
    EXPECT_EQ(removal.Remove(1, 2), 1);
    EXPECT_EQ(Text(removal), "ad");
    cMemBuffer four;
    four.Add("abcd", 4);
    // Bytes 3 and 4 are asked for but only 3 exists. The call is refused as a whole instead of
    // being trimmed to the end.
    EXPECT_EQ(four.Remove(3, 2), 0);
    EXPECT_EQ(Text(four), "abcd");

    EXPECT_EQ(four.Set(-1, "s", 1), 0);
    // Set overwrites in place: 3 + 1 equals the length of 4, the furthest a write may reach.
    EXPECT_EQ(four.Set(3, "s", 1), 1);
    EXPECT_EQ(Text(four), "abcs");
}

TEST(MemBufferTest, EmptyKeepsOrReleasesTheStorage)
{
    cMemBuffer buffer;
    buffer.Add("hello", 5);
    uint8_t* storage = buffer.GetData();
    // Empty(0) drops the contents but keeps the block, which the saved pointer and the allocation
    // counters confirm below.
    buffer.Empty(0);
    EXPECT_EQ(buffer.GetLength(), 0);
    SetMemoryStatistics(1);
    // Taken once counting is on, so any allocation made by the next Add would show as a
    // difference.
    const tMemoryStatistics before = GetMemoryStatistics();
    EXPECT_EQ(buffer.Add("again", 5), 0);
    EXPECT_EQ(GetMemoryStatistics().m_smalloc, before.m_smalloc);
    EXPECT_EQ(GetMemoryStatistics().m_total, before.m_total);
    SetMemoryStatistics(0);
    EXPECT_EQ(buffer.GetData(), storage);
    buffer.Empty(1);
    EXPECT_EQ(buffer.GetData(), nullptr);
    EXPECT_EQ(buffer.GetCapacity(), 0);
}

TEST(MemBufferTest, ReleasingANeverAllocatedBufferIsQuiet)
{
    zrtest::TempDir dir;
    SetLogFileName(dir.File("debug.log").c_str());
    // Sends the memory channel to the file only, so that a message about a null block would end up
    // where the test can read it.
    OpenChannel(LOG_MEMORY, LOG_OUT_FILE);
    cMemBuffer buffer;
    buffer.Empty(1);
    EXPECT_EQ(buffer.GetLength(), 0);
    EXPECT_EQ(buffer.GetData(), nullptr);
    // The log exists only if something was written to it.
    const std::string log = zrtest::ReadFileText(dir.File("debug.log"));
    // The channel setting is not tied to the test's objects, so it is set back to all outputs for
    // whatever runs next.
    OpenChannel(LOG_MEMORY, LOG_OUT_ALL);
    EXPECT_EQ(log.find("NULL"), std::string::npos) << log;
}

TEST(MemBufferTest, MatchesAVectorWithCheckedOffsets)
{
    std::mt19937 rng(555);
    // The negative values probe the sign checks. Those near INT_MAX would overflow an int if
    // offset and count were simply added.
    const int wild[] = {INT_MIN, -100, -1, INT_MAX, INT_MAX - 1, 1 << 30};
    // Apart from the wild one in six, offsets run from -1 to length + 1, just past both valid
    // ends. With length 10, rng() % 13 - 1 gives -1 to 11.
    auto offsetFor = [&](int length) {
        if (rng() % 6 == 0)
            return wild[rng() % 6];
        return int(rng() % unsigned(length + 3)) - 1;
    };
    auto countFor = [&] {
        if (rng() % 8 == 0)
            return wild[rng() % 6];
        return int(rng() % 12);
    };
    for (int round = 0; round < 50; ++round)
    {
        // Grow sizes below 40 bytes make the 400 operations cross block edges often.
        cMemBuffer buffer(int(rng() % 40));
        std::vector<uint8_t> model;
        uint8_t source[16];
        for (int op = 0; op < 400; ++op)
        {
            for (auto& b : source)
                b = uint8_t(rng());
            const int length = int(model.size());
            const int kind = int(rng() % 5);
            if (kind == 0)
            {
                // Positive counts within the source; the wild ones only where they are refused.
                int count = countFor();
                // Turns INT_MAX and 1 << 30 into negative counts, which Add refuses before it
                // could read past the 16 source bytes. Values that are already negative are left
                // alone, so INT_MIN is never negated.
                if (count > 16)
                    count = -count;
                const int result = buffer.Add(source, count);
                // Adding zero bytes fails only while the buffer has no storage; after that it
                // returns the current length.
                if (count < 0 || (count == 0 && !buffer.GetData()))
                    ASSERT_EQ(result, -1);
                else
                {
                    ASSERT_EQ(result, length);
                    model.insert(model.end(), source, source + count);
                }
            }
            else if (kind == 1)
            {
                const int offset = offsetFor(length);
                // Capped at the source size, because Insert accepts any count that is not negative
                // and would read that many bytes.
                const int count = std::min(countFor(), 16);
                const int result = buffer.Insert(offset, source, count);
                // An offset equal to the length is valid here and appends.
                const bool valid = offset >= 0 && offset <= length && count >= 0 &&
                                   !(count == 0 && !buffer.GetData());
                ASSERT_EQ(result, valid ? 1 : 0) << offset << " " << count;
                if (valid)
                    model.insert(model.begin() + offset, source, source + count);
            }
            else if (kind == 2)
            {
                const int offset = offsetFor(length);
                const int count = countFor();
                // The sum is taken in 64 bits so that INT_MAX plus a count does not overflow in
                // the test itself. The model stays far shorter than 1 << 30, so a valid count is
                // at most 11 and fits in the source.
                const bool valid = offset >= 0 && count >= 0 && int64_t(offset) + count <= length;
                ASSERT_EQ(buffer.Set(offset, source, count), valid ? 1 : 0);
                if (valid)
                    std::copy(source, source + count, model.begin() + offset);
            }
            else if (kind == 3)
            {
                const int offset = offsetFor(length);
                const int count = countFor();
                const bool valid = offset >= 0 && count >= 0 && int64_t(offset) + count <= length;
                ASSERT_EQ(buffer.Remove(offset, count), valid ? 1 : 0) << offset << " " << count;
                if (valid)
                    model.erase(model.begin() + offset, model.begin() + offset + count);
            }
            else
            {
                const int count = countFor();
                // ResizeBuffer takes the number of bytes to add, not the new length.
                const int64_t needed = int64_t(length) + count;
                if (count >= 0 && needed <= INT_MAX && needed > (1 << 20))
                    continue;   // a real allocation of a gigabyte is not the point here
                const int result = buffer.ResizeBuffer(count);
                // With length 5, a count of INT_MAX needs more than an int length can express, so
                // the call must fail; with length 0 it would just fit and is skipped above.
                if (count < 0 || needed > INT_MAX)
                {
                    ASSERT_EQ(result, 0);
                }
                else
                {
                    ASSERT_EQ(result, buffer.GetData() ? 1 : 0);
                    // The new bytes are undefined: give them values in both.
                    model.resize(size_t(needed));
                    if (count > 0)
                    {
                        memset(buffer.GetData() + length, 0x5A, size_t(count));
                        memset(model.data() + length, 0x5A, size_t(count));
                    }
                }
            }
            // Checked after refused calls too: a refusal must leave length and contents as they
            // were.
            ASSERT_EQ(buffer.GetLength(), int(model.size()));
            ASSERT_LE(buffer.GetLength(), buffer.GetCapacity());
            // An empty buffer may have no storage, and memcmp must not be given a null pointer.
            if (!model.empty())
            {
                ASSERT_EQ(memcmp(buffer.GetData(), model.data(), model.size()), 0);
            }
        }
    }
}
