/*
 * Checks the MD5 functions against published digests, against a single hand-padded block and
 * against the md5sum tool. Digests are taken either in one MD5Update call or from random pieces,
 * and both ways turn the 16 bytes into lowercase hex text so that they compare as strings. A
 * context goes through MD5Init, then updates, then MD5Final, which also clears it, so a context
 * needs a new MD5Init before it is used again.
 */
#include "platform/Md5.h"

#include "support/TestSupport.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{
std::string Hex(const uint8_t digest[16])
{
    // 32 hex digits and the terminator. Each snprintf writes two digits and a zero that the next
    // pass overwrites; the last pass puts its zero at text[32].
    char text[33];
    for (int i = 0; i < 16; ++i)
        snprintf(text + 2 * i, 3, "%02x", digest[i]);
    return text;
}

std::string DigestWhole(const std::string& text)
{
    tMD5Context context;
    MD5Init(&context);
    MD5Update(&context, text.data(), text.size());
    uint8_t digest[16];
    MD5Final(digest, &context);
    return Hex(digest);
}

// Feeds the bytes in random pieces of 0 to maxPiece bytes.
std::string DigestInPieces(const std::vector<uint8_t>& bytes, std::mt19937& random, size_t maxPiece)
{
    tMD5Context context;
    MD5Init(&context);
    std::uniform_int_distribution<size_t> pieceSize(0, maxPiece);
    size_t at = 0;
    while (at < bytes.size())
    {
        // A piece of 0 bytes leaves `at` where it was, so the loop also covers empty updates. The
        // minimum keeps the last piece inside the input.
        size_t n = std::min(pieceSize(random), bytes.size() - at);
        MD5Update(&context, bytes.data() + at, n);
        at += n;
    }
    uint8_t digest[16];
    MD5Final(digest, &context);
    return Hex(digest);
}

// An ASSERT here ends only this helper, not the calling test, and needs a void return type.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!bytes.empty())
    {
        ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    }
    fclose(f);
}
} // namespace

TEST(Md5, Rfc1321TestSuite)
{
    struct Case
    {
        const char* text;
        const char* digest;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
         "0",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DigestWhole(c.text), c.digest) << "text: \"" << c.text << "\"";
}

TEST(Md5, FinalWipesTheContext)
{
    tMD5Context context;
    MD5Init(&context);
    MD5Update(&context, "secret password", 15);
    uint8_t digest[16];
    MD5Final(digest, &context);
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(&context);
    // Reads the object as raw bytes so that state, length and buffered input are all covered,
    // whatever the layout.
    for (size_t i = 0; i < sizeof context; ++i)
        ASSERT_EQ(raw[i], 0) << "byte " << i;
}

TEST(Md5, TransformIsOneCompressionOfTheInitialState)
{
    // One padded block holding "abc" compressed from the initial state is the whole digest.
    uint8_t block[64] = {'a', 'b', 'c', 0x80};
    // Three bytes are 24 bits. The length field fills bytes 56 to 63, and the initializer already
    // zeroed the upper seven.
    block[56] = 24; // bit length, little-endian
    tMD5Context context;
    MD5Init(&context);
    MD5Transform(context.m_state, block);
    uint8_t digest[16];
    // MD5 writes each state word with its low byte first: word 1 gives digest[4] to digest[7].
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k)
            digest[4 * i + k] = uint8_t(context.m_state[i] >> (8 * k));
    EXPECT_EQ(Hex(digest), "900150983cd24fb0d6963f7d28e17f72");
}

// Every length 0 to 1000 and one 10 MB input, random bytes fed in random pieces, against the
// md5sum of coreutils.
TEST(Md5, RandomInputsInRandomPiecesEqualMd5sum)
{
    zrtest::TempDir dir;
    // A fixed seed makes a failing input come back on the next run.
    std::mt19937 random(20240521);
    std::uniform_int_distribution<int> byte(0, 255);

    std::vector<std::vector<uint8_t>> inputs;
    for (size_t length = 0; length <= 1000; ++length)
    {
        std::vector<uint8_t> bytes(length);
        for (auto& b : bytes)
            b = uint8_t(byte(random));
        inputs.push_back(std::move(bytes));
    }
    std::vector<uint8_t> big(10 * 1024 * 1024);
    for (size_t i = 0; i < big.size(); i += 4)
    {
        // One draw fills four bytes; the size is a multiple of 4, so big[i + k] stays in range.
        uint32_t v = uint32_t(random());
        for (int k = 0; k < 4; ++k)
            big[i + k] = uint8_t(v >> (8 * k));
    }
    inputs.push_back(std::move(big));

    std::vector<std::string> ours;
    std::string command = "cd '" + dir.Path() + "' && md5sum";
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        // Pieces up to 70 bytes end before, on and beyond the 64-byte block edge. The big input
        // takes larger pieces to keep the number of updates low.
        const size_t maxPiece = inputs[i].size() > 1000 ? 100000 : 70;
        ours.push_back(DigestInPieces(inputs[i], random, maxPiece));
        std::string name = "in" + std::to_string(i);
        WriteBytes(dir.File(name), inputs[i]);
        command += " " + name;
    }

    std::string output;
    ASSERT_EQ(zrtest::RunCommand(command, &output), 0);
    std::istringstream lines(output);
    std::string digest, name;
    size_t checked = 0;
    while (lines >> digest >> name)
    {
        // The name carries the index: "in37" gives 37, so the order of the output lines does not
        // matter.
        size_t index = std::stoul(name.substr(2));
        ASSERT_LT(index, ours.size());
        EXPECT_EQ(ours[index], digest) << "input of " << inputs[index].size() << " bytes";
        ++checked;
    }
    // Without this count, missing lines in the output would pass unnoticed.
    EXPECT_EQ(checked, inputs.size());
}
