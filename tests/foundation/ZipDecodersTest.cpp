// The zip decoders against oracles nobody here wrote: real archives from other projects (their
// header CRC-32s), Debian's zip and unzip, zlib's deflate and inflate, and bit streams built
// by hand from the format descriptions. Damaged and hostile inputs must end with an error,
// inside the output block, without hanging.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "foundation/file/Crc32.h"
#include "foundation/file/ZipDecoders.h"
#include "support/TestSupport.h"

namespace
{
// ---------------------------------------------------------------------------------------------
// Test data

std::string TextLike(size_t size, uint32_t seed)
{
    static const char* const kWords[] = {
        "the",     "of",     "and",   "to",      "a",       "in",      "is",      "that",
        "for",     "it",     "as",    "was",     "with",    "be",      "by",      "on",
        "not",     "he",     "this",  "are",     "or",      "his",     "from",    "at",
        "which",   "but",    "have",  "an",      "had",     "they",    "you",     "were",
        "their",   "one",    "all",   "we",      "can",     "her",     "has",     "there",
        "been",    "if",     "more",  "when",    "will",    "would",   "who",     "so",
        "weapon",  "player", "level", "texture", "sound",   "archive", "script",  "model",
        "server",  "client", "bullet","door",    "trigger", "light",   "shader",  "physics",
        "counter", "team",   "round", "grenade", "ammunition", "helicopter", "terrorist",
        "operator","mission","briefing", "extraction", "objective", "hostage", "sniper"};
    std::mt19937 rng(seed);
    std::string s;
    s.reserve(size + 32);
    int column = 0;
    while (s.size() < size)
    {
        // Zipf-like: low indices far more often.
        uint32_t r = rng() % 1000;
        size_t index = (r * r / 1000) * (sizeof kWords / sizeof kWords[0]) / 1000;
        const char* w = kWords[index];
        s += w;
        column += static_cast<int>(strlen(w)) + 1;
        if (rng() % 17 == 0)
            s += ',';
        if (rng() % 23 == 0)
            s += std::to_string(rng() % 10000);
        if (column > 70)
        {
            s += rng() % 5 == 0 ? ".\r\n" : "\n";
            column = 0;
        }
        else
            s += ' ';
    }
    s.resize(size);
    return s;
}

std::string RandomBytes(size_t size, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::string s(size, '\0');
    for (auto& c : s)
        c = static_cast<char>(rng());
    return s;
}

// Structured binary: records of small integers and floats with a little noise, long runs.
std::string BinaryLike(size_t size, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::string s;
    s.reserve(size + 64);
    while (s.size() < size)
    {
        uint32_t kind = rng() % 8;
        if (kind == 0)
            s.append(1 + rng() % 300, static_cast<char>(rng() % 3 ? 0 : 0xFF));
        else
        {
            float f = static_cast<float>(rng() % 1000) * 0.25f;
            uint32_t i = rng() % 64;
            s.append(reinterpret_cast<const char*>(&f), 4);
            s.append(reinterpret_cast<const char*>(&i), 4);
        }
    }
    s.resize(size);
    return s;
}

uint32_t Crc(const std::string& s)
{
    return Crc32Update(0, s.data(), s.size());
}

// ---------------------------------------------------------------------------------------------
// zlib, the reference

std::string ZDeflate(const std::string& data, int level, int strategy = Z_DEFAULT_STRATEGY,
                     int windowBits = -15, int memLevel = 8)
{
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, windowBits, memLevel, strategy), Z_OK);
    std::string out(deflateBound(&z, data.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// zlib's verdict on a raw stream that should give exactly `size` bytes: true when it ends the
// stream with exactly that output.
bool ZInflate(const std::string& compressed, size_t size, std::string* output)
{
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK)
        return false;
    output->assign(size + 1, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    z.avail_in = static_cast<uInt>(compressed.size());
    z.next_out = reinterpret_cast<Bytef*>(output->data());
    z.avail_out = static_cast<uInt>(output->size());
    int r = inflate(&z, Z_FINISH);
    size_t produced = z.total_out;
    inflateEnd(&z);
    output->resize(produced);
    return r == Z_STREAM_END && produced == size;
}

// ---------------------------------------------------------------------------------------------
// Running the decoders

// Hands compressed bytes out in pieces no larger than a limit, and can fail after some bytes.
class cTestInput : public cZipInput
{
public:
    cTestInput(const std::string& data, uint32_t seed, int maxPiece, int64_t failAfter = -1)
        : m_data(data), m_rng(seed), m_maxPiece(maxPiece), m_failAfter(failAfter)
    {
    }
    int Read(void* destination, int count) override
    {
        ++m_calls;
        m_smallestAsk = std::min(m_smallestAsk, count);
        m_largestAsk = std::max(m_largestAsk, count);
        if (m_failAfter >= 0 && static_cast<int64_t>(m_pos) >= m_failAfter)
            return -1;
        size_t left = m_data.size() - m_pos;
        size_t n = std::min<size_t>(left, static_cast<size_t>(count));
        if (m_maxPiece > 0)
            n = std::min<size_t>(n, 1 + m_rng() % m_maxPiece);
        memcpy(destination, m_data.data() + m_pos, n);
        m_pos += n;
        return static_cast<int>(n);
    }
    const std::string& m_data;
    std::mt19937 m_rng;
    int m_maxPiece;
    int64_t m_failAfter;
    size_t m_pos = 0;
    int m_calls = 0;
    int m_smallestAsk = 1 << 30;
    int m_largestAsk = 0;
};

enum eFeed
{
    FEED_MEMORY,   // one block in memory
    FEED_BLOCKS,   // through cZipInput in whole blocks
    FEED_PIECES,   // through cZipInput in random pieces of 1 to 300 bytes
};

struct tRun
{
    eZipResult m_result;
    std::string m_output;
    std::string m_error;
};

tRun RunDecoder(cZipDecoders& decoders, uint32_t method, uint32_t flags, const std::string& compressed,
                uint64_t size, uint32_t crc, int checkCrc, eFeed feed = FEED_MEMORY,
                uint64_t declaredCompressed = ~0ull)
{
    tZipEntryInfo entry;
    entry.m_method = method;
    entry.m_flags = flags;
    entry.m_compressedSize = declaredCompressed == ~0ull ? compressed.size() : declaredCompressed;
    entry.m_uncompressedSize = size;
    entry.m_crc = crc;
    entry.m_checkCrc = checkCrc;
    // An exactly sized heap block, so that AddressSanitizer sees any write past it.
    std::vector<uint8_t> output(size);
    tRun run;
    if (feed == FEED_MEMORY)
        run.m_result = decoders.DecodeMemory(entry, compressed.data(), output.data());
    else
    {
        cTestInput input(compressed, 7, feed == FEED_PIECES ? 300 : 0);
        run.m_result = decoders.Decode(entry, &input, output.data());
    }
    run.m_output.assign(reinterpret_cast<const char*>(output.data()), output.size());
    run.m_error = decoders.GetErrorText();
    return run;
}

std::string RawInflate(const std::string& compressed, size_t size, eZipResult* result,
                       eFeed feed = FEED_MEMORY)
{
    cZipDecoders decoders;
    tRun run = RunDecoder(decoders, 8, 0, compressed, size, 0, 0, feed);
    *result = run.m_result;
    return run.m_output;
}

// ---------------------------------------------------------------------------------------------
// A small zip reader for the tests: the end record, the central directory (with Zip64 fields)
// and each local header's name and extra lengths, which give where the data starts.

struct tTestEntry
{
    std::string m_name;
    uint32_t m_method = 0;
    uint32_t m_flags = 0;
    uint32_t m_crc = 0;
    uint64_t m_compressedSize = 0;
    uint64_t m_uncompressedSize = 0;
    uint64_t m_dataOffset = 0;
};

uint64_t Le(const std::string& b, uint64_t at, int bytes)
{
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | static_cast<uint8_t>(b.at(at + i));
    return v;
}

std::vector<tTestEntry> ReadZipDirectory(const std::string& zip)
{
    std::vector<tTestEntry> entries;
    if (zip.size() < 22)
        return entries;
    size_t end = std::string::npos;
    for (size_t at = zip.size() - 22;; --at)
    {
        if (Le(zip, at, 4) == 0x06054B50)
        {
            end = at;
            break;
        }
        if (at == 0 || zip.size() - at > 65557)
            break;
    }
    if (end == std::string::npos)
        return entries;
    uint64_t count = Le(zip, end + 10, 2);
    uint64_t offset = Le(zip, end + 16, 4);
    if ((count == 0xFFFF || offset == 0xFFFFFFFF) && end >= 20 && Le(zip, end - 20, 4) == 0x07064B50)
    {
        uint64_t z64 = Le(zip, end - 20 + 8, 8);
        if (Le(zip, z64, 4) == 0x06064B50)
        {
            count = Le(zip, z64 + 32, 8);
            offset = Le(zip, z64 + 48, 8);
        }
    }
    uint64_t at = offset;
    for (uint64_t i = 0; i < count; ++i)
    {
        if (Le(zip, at, 4) != 0x02014B50)
            break;
        tTestEntry e;
        e.m_flags = static_cast<uint32_t>(Le(zip, at + 8, 2));
        e.m_method = static_cast<uint32_t>(Le(zip, at + 10, 2));
        e.m_crc = static_cast<uint32_t>(Le(zip, at + 16, 4));
        e.m_compressedSize = Le(zip, at + 20, 4);
        e.m_uncompressedSize = Le(zip, at + 24, 4);
        uint64_t nameLength = Le(zip, at + 28, 2);
        uint64_t extraLength = Le(zip, at + 30, 2);
        uint64_t commentLength = Le(zip, at + 32, 2);
        uint64_t local = Le(zip, at + 42, 4);
        e.m_name = zip.substr(at + 46, nameLength);
        for (uint64_t x = at + 46 + nameLength; x + 4 <= at + 46 + nameLength + extraLength;)
        {
            uint64_t id = Le(zip, x, 2);
            uint64_t len = Le(zip, x + 2, 2);
            if (id == 1)
            {
                uint64_t f = x + 4;
                if (e.m_uncompressedSize == 0xFFFFFFFF)
                    e.m_uncompressedSize = Le(zip, f, 8), f += 8;
                if (e.m_compressedSize == 0xFFFFFFFF)
                    e.m_compressedSize = Le(zip, f, 8), f += 8;
                if (local == 0xFFFFFFFF)
                    local = Le(zip, f, 8);
            }
            x += 4 + len;
        }
        if (Le(zip, local, 4) == 0x04034B50)
            e.m_dataOffset = local + 30 + Le(zip, local + 26, 2) + Le(zip, local + 28, 2);
        entries.push_back(e);
        at += 46 + nameLength + extraLength + commentLength;
    }
    return entries;
}

std::string EntryData(const std::string& zip, const tTestEntry& e)
{
    return zip.substr(e.m_dataOffset, e.m_compressedSize);
}

tRun DecodeEntry(cZipDecoders& decoders, const std::string& zip, const tTestEntry& e,
                 eFeed feed = FEED_MEMORY)
{
    return RunDecoder(decoders, e.m_method, e.m_flags, EntryData(zip, e), e.m_uncompressedSize,
                      e.m_crc, 1, feed);
}

std::string Quote(const std::string& s)
{
    return "'" + s + "'";
}

std::string UnzipP(const std::string& zip, const std::string& name)
{
    std::string out;
    zrtest::RunCommand("unzip -p " + Quote(zip) + " " + Quote(name) + " 2>/dev/null", &out);
    return out;
}

bool HaveTool(const char* name)
{
    return zrtest::RunCommand(std::string("command -v ") + name + " >/dev/null 2>&1") == 0;
}

// ---------------------------------------------------------------------------------------------
// Bit streams written by hand: bits lowest first, Huffman codes highest bit first.

class cBitWriter
{
public:
    void Put(uint32_t value, int bits)
    {
        for (int i = 0; i < bits; ++i)
            PutBit((value >> i) & 1);
    }
    void PutCode(uint32_t code, int length)
    {
        for (int i = length - 1; i >= 0; --i)
            PutBit((code >> i) & 1);
    }
    void PutByte(uint8_t b) { Put(b, 8); }
    void Align()
    {
        while (m_count)
            PutBit(0);
    }
    std::string Finish()
    {
        Align();
        return m_bytes;
    }

    // Deflate's fixed code.
    void FixedSymbol(uint32_t s)
    {
        if (s < 144)
            PutCode(0x30 + s, 8);
        else if (s < 256)
            PutCode(0x190 + s - 144, 9);
        else if (s < 280)
            PutCode(s - 256, 7);
        else
            PutCode(0xC0 + s - 280, 8);
    }
    void FixedMatch(uint32_t length, uint32_t distance)
    {
        static const uint16_t lb[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                        31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
        static const uint8_t le[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        static const uint16_t db[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                        33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                        1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
        static const uint8_t de[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                       6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
        int li = 28;
        while (lb[li] > length)
            --li;
        if (length == 258)
            li = 28;
        FixedSymbol(257 + li);
        Put(length - lb[li], le[li]);
        int di = 29;
        while (db[di] > distance)
            --di;
        PutCode(di, 5);
        Put(distance - db[di], de[di]);
    }

private:
    void PutBit(uint32_t bit)
    {
        m_acc |= bit << m_count;
        if (++m_count == 8)
        {
            m_bytes += static_cast<char>(m_acc);
            m_acc = 0;
            m_count = 0;
        }
    }
    std::string m_bytes;
    uint32_t m_acc = 0;
    int m_count = 0;
};

// A dynamic block header whose literal/length code holds 'a' and end of block (one bit each)
// and whose distance code has the three lengths given. The code-length code gives 0, 1, 2 and
// 18 two bits each (0 -> 00, 1 -> 01, 2 -> 10, 18 -> 11).
void DynamicHeaderForA(cBitWriter& w, uint32_t d0, uint32_t d1, uint32_t d2)
{
    w.Put(1, 1), w.Put(2, 2);
    w.Put(0, 5), w.Put(2, 5), w.Put(14, 4);   // 257 literal/length, 3 distance, 18 code lengths
    for (uint32_t l : {0, 0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2})
        w.Put(l, 3);
    w.PutCode(3, 2), w.Put(86, 7);    // 0..96: 97 zeros
    w.PutCode(1, 2);                  // 'a': 1
    w.PutCode(3, 2), w.Put(127, 7);   // 98..235: 138 zeros
    w.PutCode(3, 2), w.Put(9, 7);     // 236..255: 20 zeros
    w.PutCode(1, 2);                  // end of block: 1
    for (uint32_t d : {d0, d1, d2})
        w.PutCode(d, 2);
}

// ---------------------------------------------------------------------------------------------

TEST(Crc32, PublishedCheckValuesAndPieces)
{
    EXPECT_EQ(Crc32Update(0, "", 0), 0u);
    EXPECT_EQ(Crc32Update(0, "123456789", 9), 0xCBF43926u);
    EXPECT_EQ(Crc32Update(0, "The quick brown fox jumps over the lazy dog", 43), 0x414FA339u);
    std::string data = RandomBytes(100003, 1);
    for (size_t start : {0, 1, 3, 7})
        for (size_t length : {0, 1, 7, 8, 9, 63, 64, 65, 80, 127, 255, 256, 257, 271, 320, 511, 512,
                              576, 1039, 4096, 99000})
        {
            const uint8_t* p = reinterpret_cast<const uint8_t*>(data.data()) + start;
            uint32_t ours = Crc32Update(0, p, length);
            EXPECT_EQ(ours, crc32(0, p, static_cast<uInt>(length))) << start << " " << length;
            uint32_t split = Crc32Update(Crc32Update(0, p, length / 3), p + length / 3, length - length / 3);
            EXPECT_EQ(split, ours);
        }
}

// Every archive in the shared fixtures: each entry in a method we decode comes out with the
// header's CRC-32 and size, whichever way the input is fed; where unzip knows the method its
// output is byte-identical; anything else is refused as unsupported.
TEST(ZipDecoders, SharedFixtureArchives)
{
    std::string dir = zrtest::FixturesDir();
    if (dir.empty())
        GTEST_SKIP() << "no shared fixtures";
    dir += "/zip";
    std::vector<std::string> files;
    for (auto& f : std::filesystem::directory_iterator(dir))
        if (f.path().extension() == ".zip" || f.path().extension() == ".ZIP")
            files.push_back(f.path().string());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    bool unzip = HaveTool("unzip");

    cZipDecoders decoders;
    std::vector<uint32_t> methodsSeen;
    int decoded = 0;
    for (const auto& file : files)
    {
        std::string zip = zrtest::ReadFileText(file);
        std::vector<tTestEntry> entries = ReadZipDirectory(zip);
        EXPECT_FALSE(entries.empty()) << file;
        for (const auto& e : entries)
        {
            SCOPED_TRACE(file + " : " + e.m_name);
            if (!cZipDecoders::IsMethodSupported(e.m_method))
            {
                tRun run = DecodeEntry(decoders, zip, e);
                EXPECT_EQ(run.m_result, ZIP_UNSUPPORTED);
                continue;
            }
            for (eFeed feed : {FEED_MEMORY, FEED_BLOCKS, FEED_PIECES})
            {
                tRun run = DecodeEntry(decoders, zip, e, feed);
                ASSERT_EQ(run.m_result, ZIP_OK) << run.m_error << " feed " << feed;
                EXPECT_EQ(decoders.GetCrc(), e.m_crc);
                EXPECT_EQ(run.m_output.size(), e.m_uncompressedSize);
                if (feed == FEED_MEMORY && unzip && e.m_method != 2 && e.m_method != 3 &&
                    e.m_method != 4 && e.m_method != 5)
                {
                    EXPECT_TRUE(UnzipP(file, e.m_name) == run.m_output);
                }
            }
            methodsSeen.push_back(e.m_method * 16 + (e.m_method == 6 ? e.m_flags & 6 : 0));
            ++decoded;
        }
    }
    // The fixtures cover each legacy method and both implode variants named in SOURCES.md.
    for (uint32_t expected : {0u * 16, 1u * 16, 2u * 16, 3u * 16, 4u * 16, 5u * 16, 6u * 16, 6u * 16 + 6, 8u * 16})
        EXPECT_NE(std::find(methodsSeen.begin(), methodsSeen.end(), expected), methodsSeen.end())
            << "method/flags " << expected / 16 << "/" << expected % 16;
    EXPECT_GE(decoded, 20);
}

// The reduced entries have no outside decoder to check them: beyond the header CRC-32, the four
// compression factors must give the same bytes, and those bytes must look like what they are.
TEST(ZipDecoders, ReducedFixturesAgreeAcrossFactors)
{
    std::string dir = zrtest::FixturesDir();
    if (dir.empty())
        GTEST_SKIP() << "no shared fixtures";
    cZipDecoders decoders;
    std::vector<std::string> exe, jpg;
    for (int factor = 1; factor <= 4; ++factor)
    {
        std::string file = dir + "/zip/sharpcompress__Zip.reduce" + std::to_string(factor) + ".zip";
        std::string zip = zrtest::ReadFileText(file);
        for (const auto& e : ReadZipDirectory(zip))
        {
            tRun run = DecodeEntry(decoders, zip, e);
            ASSERT_EQ(run.m_result, ZIP_OK) << file << " " << e.m_name << " " << run.m_error;
            if (e.m_name == "TEST.EXE")
            {
                EXPECT_EQ(e.m_method, uint32_t(factor + 1));
                exe.push_back(run.m_output);
            }
            if (e.m_name == "TEST.JPG")
                jpg.push_back(run.m_output);
        }
    }
    ASSERT_EQ(exe.size(), 4u);
    ASSERT_EQ(jpg.size(), 4u);
    for (int i = 1; i < 4; ++i)
    {
        EXPECT_TRUE(exe[i] == exe[0]);
        EXPECT_TRUE(jpg[i] == jpg[0]);
    }
    EXPECT_EQ(exe[0].substr(0, 2), "MZ");
    EXPECT_EQ(jpg[0].substr(0, 2), "\xFF\xD8");
    EXPECT_EQ(jpg[0].substr(jpg[0].size() - 2), "\xFF\xD9");
}

class ZipToolArchives : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!HaveTool("zip") || !HaveTool("unzip"))
            GTEST_SKIP() << "zip or unzip missing";
        m_files = {
            {"empty.txt", ""},
            {"one.txt", "x"},
            {"text.txt", TextLike(300000, 2)},
            {"exact40000.bin", TextLike(40000, 3)},
            {"random.bin", RandomBytes(70000, 4)},
            {"binary.dat", BinaryLike(200000, 5)},
            {"packed.gz", ZDeflate(TextLike(100000, 6), 9)},
            {"runs.bin", std::string(100000, 'a') + std::string(70000, '\0') + "end"},
        };
        for (const auto& f : m_files)
            zrtest::WriteFileText(m_dir.File(f.first), f.second);
    }

    std::string FileList() const
    {
        std::string list;
        for (const auto& f : m_files)
            list += " " + f.first;
        return list;
    }

    // Every entry of the archive decodes to the original bytes, byte-identical to unzip -p.
    void CheckArchive(const std::string& zipPath, size_t expectedEntries)
    {
        std::string zip = zrtest::ReadFileText(zipPath);
        std::vector<tTestEntry> entries = ReadZipDirectory(zip);
        ASSERT_EQ(entries.size(), expectedEntries) << zipPath;
        cZipDecoders decoders;
        for (const auto& e : entries)
        {
            SCOPED_TRACE(zipPath + " : " + e.m_name);
            tRun run = DecodeEntry(decoders, zip, e, FEED_BLOCKS);
            ASSERT_EQ(run.m_result, ZIP_OK) << run.m_error;
            EXPECT_EQ(decoders.GetCrc(), e.m_crc);
            std::string unzipped = UnzipP(zipPath, e.m_name);
            EXPECT_EQ(unzipped.size(), run.m_output.size());
            EXPECT_TRUE(unzipped == run.m_output);
            for (const auto& f : m_files)
                if (f.first == e.m_name || (e.m_name == "-" && m_files.size() == 1))
                {
                    EXPECT_TRUE(f.second == run.m_output);
                }
        }
    }

    zrtest::TempDir m_dir;
    std::vector<std::pair<std::string, std::string>> m_files;
};

TEST_F(ZipToolArchives, EveryLevelMatchesUnzip)
{
    for (int level = 0; level <= 9; ++level)
    {
        std::string zip = m_dir.File("level" + std::to_string(level) + ".zip");
        ASSERT_EQ(zrtest::RunCommand("cd " + Quote(m_dir.Path()) + " && zip -q -X -" +
                                     std::to_string(level) + " " + Quote(zip) + FileList()),
                  0);
        CheckArchive(zip, m_files.size());
    }
}

TEST_F(ZipToolArchives, StreamedArchivesWithDescriptorsAndZip64)
{
    // zip to a pipe writes data descriptors (flag bit 3); zip from a pipe writes Zip64 sizes.
    std::string dd = m_dir.File("dd.zip");
    ASSERT_EQ(zrtest::RunCommand("cd " + Quote(m_dir.Path()) + " && zip -q - " + FileList() + " | cat > " + Quote(dd)), 0);
    CheckArchive(dd, m_files.size());

    std::string z64 = m_dir.File("z64.zip");
    m_files = {{"-", m_files[2].second}};
    ASSERT_EQ(zrtest::RunCommand("cat " + Quote(m_dir.File("text.txt")) + " | zip -q > " + Quote(z64)), 0);
    CheckArchive(z64, 1);
}

TEST_F(ZipToolArchives, Bzip2IsRefusedAsUnsupported)
{
    std::string zip = m_dir.File("bz.zip");
    ASSERT_EQ(zrtest::RunCommand("cd " + Quote(m_dir.Path()) + " && zip -q -Z bzip2 " + Quote(zip) + " text.txt"), 0);
    std::string bytes = zrtest::ReadFileText(zip);
    std::vector<tTestEntry> entries = ReadZipDirectory(bytes);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].m_method, 12u);
    cZipDecoders decoders;
    tRun run = DecodeEntry(decoders, bytes, entries[0]);
    EXPECT_EQ(run.m_result, ZIP_UNSUPPORTED);
    EXPECT_EQ(run.m_output, std::string(entries[0].m_uncompressedSize, '\0'));   // nothing written
    EXPECT_FALSE(cZipDecoders::IsMethodSupported(12));
}

// A 100 MB file through zip and our inflate, against unzip -p.
TEST_F(ZipToolArchives, HundredMegabyteEntry)
{
    std::string big;
    big.reserve(100 * 1000 * 1000);
    for (uint32_t part = 0; big.size() < 100 * 1000 * 1000; ++part)
        big += part % 3 == 2 ? BinaryLike(1 << 20, part) : TextLike(1 << 20, part);
    big.resize(100 * 1000 * 1000);
    zrtest::WriteFileText(m_dir.File("big.bin"), big);
    std::string zip = m_dir.File("big.zip");
    ASSERT_EQ(zrtest::RunCommand("cd " + Quote(m_dir.Path()) + " && zip -q -1 " + Quote(zip) + " big.bin"), 0);
    std::string bytes = zrtest::ReadFileText(zip);
    std::vector<tTestEntry> entries = ReadZipDirectory(bytes);
    ASSERT_EQ(entries.size(), 1u);
    cZipDecoders decoders;
    tRun run = DecodeEntry(decoders, bytes, entries[0], FEED_BLOCKS);
    ASSERT_EQ(run.m_result, ZIP_OK) << run.m_error;
    EXPECT_TRUE(run.m_output == big);
    EXPECT_TRUE(UnzipP(zip, "big.bin") == run.m_output);
}

// zlib's deflate in every mode it has: stored, fixed and dynamic blocks, long runs, small
// windows; ours must give back the original bytes, fed whole, in blocks and in small pieces.
TEST(ZipDecoders, InflateMatchesZlibAcrossModes)
{
    struct tData
    {
        const char* m_name;
        std::string m_bytes;
    };
    std::vector<tData> data = {
        {"text", TextLike(150000, 10)},
        {"random", RandomBytes(90000, 11)},   // zlib stores most of it
        {"binary", BinaryLike(120000, 12)},
        {"runs", std::string(70000, 'z') + "x" + std::string(600, 'y')},
        {"tiny", "a"},
        {"empty", ""},
        {"mixed", TextLike(30000, 13) + RandomBytes(40000, 14) + TextLike(30000, 15)},
    };
    struct tMode
    {
        int m_level, m_strategy, m_windowBits, m_memLevel;
    };
    const tMode modes[] = {
        {0, Z_DEFAULT_STRATEGY, -15, 8}, {1, Z_DEFAULT_STRATEGY, -15, 8}, {6, Z_DEFAULT_STRATEGY, -15, 8},
        {9, Z_DEFAULT_STRATEGY, -15, 9}, {6, Z_FIXED, -15, 8},            {6, Z_HUFFMAN_ONLY, -15, 8},
        {6, Z_RLE, -15, 8},              {6, Z_FILTERED, -15, 8},         {9, Z_DEFAULT_STRATEGY, -9, 1},
    };
    for (const auto& d : data)
        for (const auto& m : modes)
        {
            std::string z = ZDeflate(d.m_bytes, m.m_level, m.m_strategy, m.m_windowBits, m.m_memLevel);
            for (eFeed feed : {FEED_MEMORY, FEED_BLOCKS, FEED_PIECES})
            {
                eZipResult result;
                std::string out = RawInflate(z, d.m_bytes.size(), &result, feed);
                ASSERT_EQ(result, ZIP_OK) << d.m_name << " level " << m.m_level << " strategy "
                                          << m.m_strategy << " feed " << feed;
                ASSERT_TRUE(out == d.m_bytes) << d.m_name << " level " << m.m_level;
            }
        }
}

// One deflate stream that switches between fixed, stored and dynamic blocks.
TEST(ZipDecoders, InflateMixedBlockTypes)
{
    std::string a = TextLike(5000, 20), b = RandomBytes(3000, 21), c = TextLike(20000, 22);
    z_stream z{};
    ASSERT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_FIXED), Z_OK);
    std::string out(100000, '\0');
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    z.next_in = reinterpret_cast<Bytef*>(a.data());
    z.avail_in = static_cast<uInt>(a.size());
    ASSERT_EQ(deflate(&z, Z_BLOCK), Z_OK);
    ASSERT_EQ(deflateParams(&z, 0, Z_DEFAULT_STRATEGY), Z_OK);   // stored from here
    z.next_in = reinterpret_cast<Bytef*>(b.data());
    z.avail_in = static_cast<uInt>(b.size());
    ASSERT_EQ(deflate(&z, Z_BLOCK), Z_OK);
    ASSERT_EQ(deflateParams(&z, 9, Z_DEFAULT_STRATEGY), Z_OK);   // dynamic from here
    z.next_in = reinterpret_cast<Bytef*>(c.data());
    z.avail_in = static_cast<uInt>(c.size());
    ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    for (eFeed feed : {FEED_MEMORY, FEED_PIECES})
    {
        eZipResult result;
        std::string got = RawInflate(out, a.size() + b.size() + c.size(), &result, feed);
        ASSERT_EQ(result, ZIP_OK);
        EXPECT_TRUE(got == a + b + c);
    }
}

// Streams zlib's compressor never writes: a match 32768 back, 258-byte matches, a stored block
// followed by a fixed one. zlib's inflate is the oracle for the bytes.
TEST(ZipDecoders, InflateHandBuiltStreams)
{
    std::string r = RandomBytes(32768, 30);
    cBitWriter w;
    w.Put(0, 1);   // stored, not final
    w.Put(0, 2);
    w.Align();
    w.Put(32768, 16);
    w.Put(0xFFFF ^ 32768, 16);
    for (char c : r)
        w.PutByte(static_cast<uint8_t>(c));
    w.Put(1, 1);   // fixed, final
    w.Put(1, 2);
    w.FixedMatch(258, 32768);   // reaches the very first byte
    w.FixedMatch(258, 1);
    w.FixedSymbol('!');
    w.FixedMatch(3, 32768);
    w.FixedSymbol(256);
    std::string stream = w.Finish();

    std::string expected = r + r.substr(0, 258);
    expected += std::string(258, expected.back());
    expected += '!';
    expected += expected.substr(expected.size() - 32768, 3);

    std::string zlibOut;
    ASSERT_TRUE(ZInflate(stream, expected.size(), &zlibOut));
    ASSERT_TRUE(zlibOut == expected);

    // A distance code of one code of one bit is incomplete but allowed (zlib agrees).
    cBitWriter lone;
    DynamicHeaderForA(lone, 1, 0, 0);
    lone.PutCode(0, 1), lone.PutCode(0, 1), lone.PutCode(1, 1);   // "aa", end of block
    ASSERT_TRUE(ZInflate(lone.Finish(), 2, &zlibOut));
    eZipResult loneResult;
    EXPECT_EQ(RawInflate(lone.Finish(), 2, &loneResult), "aa");
    EXPECT_EQ(loneResult, ZIP_OK);
    for (eFeed feed : {FEED_MEMORY, FEED_PIECES})
    {
        eZipResult result;
        std::string ours = RawInflate(stream, expected.size(), &result, feed);
        ASSERT_EQ(result, ZIP_OK);
        EXPECT_TRUE(ours == expected);
    }
}

// Hostile deflate constructs, each rejected by zlib too.
TEST(ZipDecoders, InflateRejectsInvalidStreams)
{
    struct tCase
    {
        const char* m_name;
        std::string m_stream;
        eZipResult m_result;
        const char* m_text;
    };
    std::vector<tCase> cases;
    {
        cBitWriter w;   // distance 1 before any byte exists
        w.Put(1, 1), w.Put(1, 2), w.FixedMatch(3, 1), w.FixedSymbol(256);
        cases.push_back({"too far back", w.Finish(), ZIP_BAD_DATA, "invalid distance too far back"});
    }
    {
        cBitWriter w;   // distance 33 after 32 bytes
        w.Put(1, 1), w.Put(1, 2);
        for (int i = 0; i < 32; ++i)
            w.FixedSymbol('a');
        w.FixedMatch(3, 33), w.FixedSymbol(256);
        cases.push_back({"too far back later", w.Finish(), ZIP_BAD_DATA, "invalid distance too far back"});
    }
    {
        cBitWriter w;   // distance code 30 of the fixed code
        w.Put(1, 1), w.Put(1, 2), w.FixedSymbol('a'), w.FixedSymbol(257), w.PutCode(30, 5), w.FixedSymbol(256);
        cases.push_back({"distance code 30", w.Finish(), ZIP_BAD_DATA, "invalid distance code"});
    }
    {
        cBitWriter w;   // length code 286 of the fixed code
        w.Put(1, 1), w.Put(1, 2), w.FixedSymbol(286), w.FixedSymbol(256);
        cases.push_back({"length code 286", w.Finish(), ZIP_BAD_DATA, "invalid literal/length code"});
    }
    {
        cBitWriter w;
        w.Put(1, 1), w.Put(3, 2);
        cases.push_back({"block type 3", w.Finish() + std::string(8, '\0'), ZIP_BAD_DATA, "invalid block type"});
    }
    {
        cBitWriter w;
        w.Put(1, 1), w.Put(0, 2), w.Align(), w.Put(5, 16), w.Put(5, 16);
        cases.push_back({"stored lengths", w.Finish() + "abcde", ZIP_BAD_DATA, "invalid stored block lengths"});
    }
    auto dynamicHeader = [](cBitWriter& w, uint32_t hlit, uint32_t hdist, const std::vector<uint8_t>& pre) {
        w.Put(1, 1), w.Put(2, 2);
        w.Put(hlit - 257, 5), w.Put(hdist - 1, 5), w.Put(static_cast<uint32_t>(pre.size()) - 4, 4);
        for (uint8_t l : pre)
            w.Put(l, 3);
    };
    // Code-length codes are sent in the order 16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13,
    // 2, 14, 1, 15. Lengths {2, 2, 2, 2} give 16, 17, 18 and 0 two bits each, a complete code:
    // 0 -> 00, 16 -> 01, 17 -> 10, 18 -> 11.
    {
        cBitWriter w;   // code 16 (repeat the previous length) with no previous length
        dynamicHeader(w, 257, 1, {2, 2, 2, 2});
        w.PutCode(1, 2);
        w.Put(0, 2);
        cases.push_back({"repeat with no previous", w.Finish() + std::string(40, '\0'), ZIP_BAD_DATA,
                         "invalid bit length repeat"});
    }
    {
        cBitWriter w;   // a run of zeros past the end of the lengths
        dynamicHeader(w, 257, 1, {2, 2, 2, 2});
        w.PutCode(3, 2), w.Put(127, 7);   // 18: 138 zeros
        w.PutCode(3, 2), w.Put(127, 7);   // 18: 138 zeros, 276 > 258
        cases.push_back({"repeat past the end", w.Finish() + std::string(40, '\0'), ZIP_BAD_DATA,
                         "invalid bit length repeat"});
    }
    {
        cBitWriter w;   // all lengths zero: no end-of-block code
        dynamicHeader(w, 257, 1, {2, 2, 2, 2});
        w.PutCode(3, 2), w.Put(127, 7);   // 138 zeros
        w.PutCode(3, 2), w.Put(109, 7);   // 120 zeros: 258 in all
        cases.push_back({"no end of block", w.Finish() + std::string(40, '\0'), ZIP_BAD_DATA,
                         "invalid code -- missing end-of-block"});
    }
    {
        cBitWriter w;   // literal/length lengths over-subscribed: three codes of length 1
        dynamicHeader(w, 257, 1, {2, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2});
        // The 18th in the order is symbol 1: five codes of two bits.
        cases.push_back({"over-subscribed code lengths", w.Finish() + std::string(40, '\0'),
                         ZIP_BAD_DATA, "invalid code lengths set"});
    }
    {
        cBitWriter w;   // lengths 1 for literals 0 and 1 and for end of block: over-subscribed
        // Code-length code: 0, 1, 17 and 18 two bits each: 0 -> 00, 1 -> 01, 17 -> 10, 18 -> 11.
        dynamicHeader(w, 257, 1, {0, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2});
        w.PutCode(1, 2), w.PutCode(1, 2);   // literals 0 and 1
        w.PutCode(3, 2), w.Put(127, 7);     // 138 zeros: 2..139
        w.PutCode(3, 2), w.Put(105, 7);     // 116 zeros: 140..255
        w.PutCode(1, 2);                    // end of block
        w.PutCode(1, 2);                    // distance code 0
        cases.push_back({"over-subscribed literal/length code", w.Finish() + std::string(40, '\0'),
                         ZIP_BAD_DATA, "invalid literal/lengths set"});
    }
    {
        cBitWriter w;   // distance lengths 1 and 2: incomplete, and not the one allowed case
        DynamicHeaderForA(w, 1, 2, 0);
        cases.push_back({"incomplete distance code", w.Finish() + std::string(40, '\0'), ZIP_BAD_DATA,
                         "invalid distances set"});
    }
    {
        cBitWriter w;   // too many length symbols
        w.Put(1, 1), w.Put(2, 2), w.Put(30, 5), w.Put(0, 5), w.Put(0, 4);
        cases.push_back({"hlit 287", w.Finish() + std::string(40, '\0'), ZIP_BAD_DATA,
                         "too many length or distance symbols"});
    }
    {
        // A match reaching before the start deep in a long stream, where the fast loop runs.
        cBitWriter w;
        w.Put(1, 1), w.Put(1, 2);
        for (int i = 0; i < 400; ++i)
            w.FixedSymbol('a' + i % 26);
        w.FixedMatch(10, 401);
        for (int i = 0; i < 400; ++i)
            w.FixedSymbol('a' + i % 26);
        w.FixedSymbol(256);
        cases.push_back({"too far back in the fast loop", w.Finish(), ZIP_BAD_DATA,
                         "invalid distance too far back"});
    }
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_name);
        std::string zlibOut;
        EXPECT_FALSE(ZInflate(c.m_stream, 2000, &zlibOut));
        for (eFeed feed : {FEED_MEMORY, FEED_PIECES})
        {
            cZipDecoders decoders;
            tRun run = RunDecoder(decoders, 8, 0, c.m_stream, 2000, 0, 0, feed);
            EXPECT_EQ(run.m_result, c.m_result) << run.m_error;
            if (c.m_text)
            {
                EXPECT_STREQ(run.m_error.c_str(), c.m_text);
            }
        }
    }
}

// Differential check against zlib on damaged streams: flipped bytes, cut streams, random
// garbage. Whenever zlib completes the stream with exactly the declared size, ours gives the
// same bytes; whenever zlib fails, ours fails. Nothing hangs or writes past the block.
TEST(ZipDecoders, InflateAgreesWithZlibOnDamagedStreams)
{
    std::mt19937 rng(40);
    std::vector<std::pair<std::string, std::string>> sources;
    for (int i = 0; i < 4; ++i)
    {
        std::string d = i == 3 ? BinaryLike(20000, 41) : TextLike(3000 + i * 9000, 42 + i);
        sources.push_back({d, ZDeflate(d, i == 1 ? 1 : 6, i == 2 ? Z_FIXED : Z_DEFAULT_STRATEGY)});
    }
    int agreedOk = 0, agreedFail = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (int trial = 0; trial < 3000; ++trial)
    {
        const auto& src = sources[trial % sources.size()];
        std::string z = src.second;
        int kind = trial % 4;
        if (kind == 0 || kind == 1)
        {
            int flips = 1 + rng() % 3;
            for (int f = 0; f < flips; ++f)
                z[rng() % z.size()] ^= static_cast<char>(1 + rng() % 255);
        }
        else if (kind == 2)
            z.resize(rng() % z.size());
        else
            z = RandomBytes(1 + rng() % 400, static_cast<uint32_t>(trial));
        size_t size = src.first.size();
        std::string zlibOut;
        bool zlibOk = ZInflate(z, size, &zlibOut);
        eZipResult result;
        std::string ours = RawInflate(z, size, &result, trial % 2 ? FEED_PIECES : FEED_MEMORY);
        ASSERT_EQ(result == ZIP_OK, zlibOk) << "trial " << trial;
        if (zlibOk)
        {
            ASSERT_TRUE(ours == zlibOut) << "trial " << trial;
            ++agreedOk;
        }
        else
            ++agreedFail;
    }
    EXPECT_GT(agreedFail, 1000);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(120));
}

// With the CRC-32 checked, a flipped data byte in any method's entry never comes back as
// success, and a cut stream or a wrong size never does either.
TEST(ZipDecoders, DamagedEntriesFailInEveryMethod)
{
    std::string dir = zrtest::FixturesDir();
    struct tSample
    {
        std::string m_zip;
        tTestEntry m_entry;
    };
    std::vector<tSample> samples;
    if (!dir.empty())
        for (auto& f : std::filesystem::directory_iterator(dir + "/zip"))
        {
            std::string zip = zrtest::ReadFileText(f.path().string());
            for (const auto& e : ReadZipDirectory(zip))
                if (cZipDecoders::IsMethodSupported(e.m_method) && e.m_compressedSize > 0)
                    samples.push_back({zip, e});
        }
    {
        // A stored and a deflated entry of our own, so this runs without the fixtures too.
        std::string text = TextLike(5000, 50);
        tTestEntry e;
        e.m_crc = Crc(text);
        e.m_uncompressedSize = text.size();
        e.m_compressedSize = text.size();
        samples.push_back({text, e});
        std::string z = ZDeflate(text, 6);
        e.m_method = 8;
        e.m_compressedSize = z.size();
        samples.push_back({z, e});
    }
    std::mt19937 rng(51);
    cZipDecoders decoders;
    for (const auto& s : samples)
    {
        std::string data = EntryData(s.m_zip, s.m_entry);
        SCOPED_TRACE(s.m_entry.m_name + " method " + std::to_string(s.m_entry.m_method));
        tRun good = RunDecoder(decoders, s.m_entry.m_method, s.m_entry.m_flags, data,
                               s.m_entry.m_uncompressedSize, s.m_entry.m_crc, 1);
        ASSERT_EQ(good.m_result, ZIP_OK) << good.m_error;
        int unchanged = 0;
        for (int trial = 0; trial < 40; ++trial)
        {
            std::string bad = data;
            bad[rng() % bad.size()] ^= static_cast<char>(1 + rng() % 255);
            tRun run = RunDecoder(decoders, s.m_entry.m_method, s.m_entry.m_flags, bad,
                                  s.m_entry.m_uncompressedSize, s.m_entry.m_crc, 1,
                                  trial % 2 ? FEED_PIECES : FEED_MEMORY);
            // A flip in padding bits may leave the output as it was; wrong bytes never pass.
            if (run.m_result == ZIP_OK)
                ++unchanged;
            EXPECT_TRUE(run.m_result != ZIP_OK || run.m_output == good.m_output) << "flip in trial " << trial;
        }
        EXPECT_LT(unchanged, 20);
        // Cut short: the declared compressed size stays, the input ends early.
        for (size_t cut : {size_t(0), data.size() / 3, data.size() - 1})
        {
            tRun run = RunDecoder(decoders, s.m_entry.m_method, s.m_entry.m_flags, data.substr(0, cut),
                                  s.m_entry.m_uncompressedSize, s.m_entry.m_crc, 1, FEED_BLOCKS,
                                  data.size());
            EXPECT_NE(run.m_result, ZIP_OK) << "cut at " << cut;
            run = RunDecoder(decoders, s.m_entry.m_method, s.m_entry.m_flags, data.substr(0, cut),
                             s.m_entry.m_uncompressedSize, s.m_entry.m_crc, 1);
            EXPECT_NE(run.m_result, ZIP_OK) << "cut at " << cut;
        }
        // Claimed uncompressed sizes that lie, larger and smaller.
        for (uint64_t size : {s.m_entry.m_uncompressedSize + 1, s.m_entry.m_uncompressedSize * 2 + 100,
                              s.m_entry.m_uncompressedSize - 1, s.m_entry.m_uncompressedSize / 2})
        {
            tRun run = RunDecoder(decoders, s.m_entry.m_method, s.m_entry.m_flags, data, size,
                                  s.m_entry.m_crc, 1);
            EXPECT_NE(run.m_result, ZIP_OK) << "size " << size;
        }
    }
}

// Random garbage and mutated fixtures for every method and variant, with the CRC check off:
// decoders end (any result), within the block, quickly.
TEST(ZipDecoders, GarbageNeverHangsOrOverruns)
{
    std::mt19937 rng(60);
    const std::pair<uint32_t, uint32_t> variants[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0},
                                                      {6, 0}, {6, 2}, {6, 4}, {6, 6}, {8, 0}};
    auto t0 = std::chrono::steady_clock::now();
    cZipDecoders decoders;
    for (int trial = 0; trial < 4000; ++trial)
    {
        const auto& v = variants[trial % (sizeof variants / sizeof variants[0])];
        std::string input = RandomBytes(rng() % 2000, static_cast<uint32_t>(trial * 7 + 1));
        uint64_t size = rng() % 5 == 0 ? 0 : rng() % 70000;
        tRun run = RunDecoder(decoders, v.first, v.second, input, size, 0, 0,
                              trial % 3 == 0 ? FEED_PIECES : FEED_MEMORY);
        if (run.m_result != ZIP_OK)
        {
            EXPECT_STRNE(run.m_error.c_str(), "");
        }
    }
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(120));
}

// An input that stops delivering before the declared compressed size is a read error, and the
// decoder asks for input in large blocks.
TEST(ZipDecoders, InputReadInLargeBlocksAndReadFailures)
{
    std::string text = TextLike(400000, 70);
    std::string z = ZDeflate(text, 6);
    cZipDecoders decoders;
    tZipEntryInfo entry;
    entry.m_method = 8;
    entry.m_compressedSize = z.size();
    entry.m_uncompressedSize = text.size();
    entry.m_crc = Crc(text);
    std::vector<uint8_t> out(text.size());
    {
        cTestInput input(z, 1, 0);
        ASSERT_EQ(decoders.Decode(entry, &input, out.data()), ZIP_OK);
        EXPECT_GE(input.m_largestAsk, 16 * 1024);
        EXPECT_LE(input.m_calls, static_cast<int>(z.size() / (16 * 1024)) + 2);
    }
    {
        cTestInput input(z, 1, 0, static_cast<int64_t>(z.size() / 2));
        EXPECT_EQ(decoders.Decode(entry, &input, out.data()), ZIP_READ_ERROR);
        EXPECT_NE(std::string(decoders.GetErrorText()), "");
    }
    {
        // Stored data read straight into the output block; a short archive is a read error.
        entry.m_method = 0;
        entry.m_compressedSize = entry.m_uncompressedSize = text.size();
        cTestInput input(text, 1, 0);
        ASSERT_EQ(decoders.Decode(entry, &input, out.data()), ZIP_OK);
        EXPECT_TRUE(std::string(out.begin(), out.end()) == text);
        cTestInput shortInput(text, 1, 50000, 100000);
        EXPECT_EQ(decoders.Decode(entry, &shortInput, out.data()), ZIP_READ_ERROR);
    }
    {
        entry.m_compressedSize = text.size() + 1;   // stored sizes that disagree
        cTestInput input(text, 1, 0);
        EXPECT_EQ(decoders.Decode(entry, &input, out.data()), ZIP_BAD_DATA);
    }
    {
        entry.m_method = 8;
        entry.m_flags = 1;   // encrypted
        cTestInput input(z, 1, 0);
        EXPECT_EQ(decoders.Decode(entry, &input, out.data()), ZIP_ENCRYPTED);
        EXPECT_EQ(input.m_calls, 0);
    }
}

// Shrink, built by hand from the application note's description.
TEST(ZipDecoders, ShrinkHandBuilt)
{
    // a, b, "ab" (257), 259 used by the step that defines it ("ab" + 'a'), "ab"; the entries
    // are then 257 "ab", 258 "ba", 259 "aba", 260 "abaa". A partial clear frees the leaves 258
    // and 260; codes widen to 10 bits. "aba" (259) refills 258 with 257 + 'a'; 258 is "aba";
    // "ab"; 261 (defined by the step before: 258 + 'a'); 263 used by the step that defines it.
    cBitWriter w;
    for (uint32_t c : {97u, 98u, 257u, 259u, 257u, 256u, 2u, 256u, 1u})
        w.Put(c, 9);
    for (uint32_t c : {259u, 258u, 257u, 261u, 263u})
        w.Put(c, 10);
    std::string stream = w.Finish();
    std::string expected =
        std::string("a") + "b" + "ab" + "aba" + "ab" + "aba" + "aba" + "ab" + "abaa" + "abaaa";
    cZipDecoders decoders;
    tRun run = RunDecoder(decoders, 1, 0, stream, expected.size(), Crc(expected), 1);
    ASSERT_EQ(run.m_result, ZIP_OK) << run.m_error;
    EXPECT_EQ(run.m_output, expected);

    struct tBad
    {
        std::vector<std::pair<uint32_t, int>> m_codes;
        eZipResult m_result;
        const char* m_text;
    };
    const tBad bad[] = {
        {{{300, 9}}, ZIP_BAD_DATA, "shrunk data does not start with a literal"},
        {{{97, 9}, {256, 9}, {3, 9}}, ZIP_BAD_DATA, "unknown shrink control code"},
        {{{97, 9}, {300, 9}}, ZIP_BAD_DATA, "shrink code not in the table"},
        {{{97, 9}, {256, 9}, {1, 9}, {256, 10}, {1, 10}, {256, 11}, {1, 11}, {256, 12}, {1, 12}, {256, 13}, {1, 13}},
         ZIP_BAD_DATA, "shrink code size past 13 bits"},
        {{{97, 9}, {98, 9}, {257, 9}}, ZIP_TOO_LONG, "data runs past the declared size"},
        {{{97, 9}, {98, 9}}, ZIP_TRUNCATED, nullptr},
    };
    for (const auto& b : bad)
    {
        cBitWriter bw;
        for (auto [code, bits] : b.m_codes)
            bw.Put(code, bits);
        tRun r = RunDecoder(decoders, 1, 0, bw.Finish(), 3, 0, 0);
        EXPECT_EQ(r.m_result, b.m_result) << r.m_error;
        if (b.m_text)
        {
            EXPECT_STREQ(r.m_error.c_str(), b.m_text);
        }
    }

    // A chain that loops on itself ends as bad data instead of looping: after "ab" (257) the
    // clear frees 257, which then becomes the new entry with 257 itself as its prefix.
    cBitWriter loop;
    for (uint32_t c : {97u, 98u, 257u, 256u, 2u, 97u, 257u})
        loop.Put(c, 9);
    tRun r = RunDecoder(decoders, 1, 0, loop.Finish(), 100, 0, 0);
    EXPECT_EQ(r.m_result, ZIP_BAD_DATA) << r.m_error;
}

// Reduce, built by hand: follower sets, the escape byte, zero history before the start.
TEST(ZipDecoders, ReduceHandBuilt)
{
    for (uint32_t factor = 1; factor <= 4; ++factor)
    {
        SCOPED_TRACE(factor);
        const uint32_t mask = 0xFF >> factor;
        cBitWriter w;
        for (int set = 255; set >= 0; --set)
        {
            if (set == 0)
            {
                w.Put(3, 6);   // set 0: 'A', 'B', 'C'
                w.PutByte('A'), w.PutByte('B'), w.PutByte('C');
            }
            else
                w.Put(0, 6);
        }
        // Byte stream: 'B' (follower 1 of set 0), 'x', 144 0 (a literal 144), then a 5-byte
        // match 5 back (two bytes from before the start), then a long match of mask + 10 + 3
        // bytes at distance 1. After a 0 the next byte is marked as no follower.
        w.Put(0, 1), w.Put(1, 2);
        uint32_t last = 'B';
        for (uint32_t b : {uint32_t('x'), 144u, 0u, 144u, 2u, 4u, 144u, mask, 10u, 0u})
        {
            if (last == 0)
                w.Put(1, 1);
            w.PutByte(static_cast<uint8_t>(b));
            last = b;
        }
        std::string expected = "Bx\x90";
        expected += std::string(2, '\0') + "Bx\x90";
        expected += std::string(mask + 13, '\x90');
        std::string stream = w.Finish();
        cZipDecoders decoders;
        tRun run = RunDecoder(decoders, factor + 1, 0, stream, expected.size(), Crc(expected), 1);
        ASSERT_EQ(run.m_result, ZIP_OK) << run.m_error;
        EXPECT_TRUE(run.m_output == expected);
        // One byte more declared than the stream gives: never success.
        run = RunDecoder(decoders, factor + 1, 0, stream, expected.size() + 1, Crc(expected), 1);
        EXPECT_NE(run.m_result, ZIP_OK);
    }
    {
        cBitWriter w;   // a follower count of 33
        w.Put(33, 6);
        cZipDecoders decoders;
        tRun run = RunDecoder(decoders, 2, 0, w.Finish() + std::string(300, '\0'), 10, 0, 0);
        EXPECT_EQ(run.m_result, ZIP_BAD_DATA);
        EXPECT_STREQ(run.m_error.c_str(), "follower set larger than 32");
    }
    {
        cBitWriter w;   // follower index 3 in a set of 3
        for (int set = 255; set >= 0; --set)
            w.Put(set == 0 ? 3 : 0, 6);
        w.PutByte('A'), w.PutByte('B'), w.PutByte('C');
        w.Put(0, 1), w.Put(3, 2);
        cZipDecoders decoders;
        tRun run = RunDecoder(decoders, 2, 0, w.Finish() + std::string(10, '\0'), 10, 0, 0);
        EXPECT_EQ(run.m_result, ZIP_BAD_DATA);
        EXPECT_STREQ(run.m_error.c_str(), "follower index out of range");
    }
}

// Implode, built by hand: trees of equal code lengths, both windows, both tree counts, matches
// reaching before the start (zeros) and the 8-bit length extension.
TEST(ZipDecoders, ImplodeHandBuilt)
{
    for (uint32_t flags : {0u, 2u, 4u, 6u})
    {
        SCOPED_TRACE(flags);
        const bool literalTree = flags & 4;
        const int lowBits = flags & 2 ? 7 : 6;
        const uint32_t minMatch = literalTree ? 3 : 2;
        cBitWriter w;
        if (literalTree)
        {
            w.PutByte(15);   // 16 description bytes: 16 values of length 8 each
            for (int i = 0; i < 16; ++i)
                w.PutByte(0xF7);
        }
        for (int tree = 0; tree < 2; ++tree)
        {
            w.PutByte(3);   // 4 description bytes: 16 values of length 6 each
            for (int i = 0; i < 4; ++i)
                w.PutByte(0xF5);
        }
        // With equal lengths the codes run downwards: value v has code (count - 1 - v).
        auto literal = [&](uint8_t c) {
            w.Put(1, 1);
            if (literalTree)
                w.PutCode(255 - c, 8);
            else
                w.PutByte(c);
        };
        auto match = [&](uint32_t distance, uint32_t length) {
            w.Put(0, 1);
            uint32_t d = distance - 1;
            w.Put(d & ((1u << lowBits) - 1), lowBits);
            w.PutCode(63 - (d >> lowBits), 6);
            uint32_t l = length - minMatch;
            if (l >= 63)
            {
                w.PutCode(0, 6);
                w.PutByte(static_cast<uint8_t>(l - 63));
            }
            else
                w.PutCode(63 - l, 6);
        };
        match(5, 4);                       // before the start: zeros
        literal('Z');
        match(1, 80);                      // 80 x 'Z' through the length extension
        literal('q');
        match(200, 5);                     // high distance bits; still before the start
        std::string expected = std::string(4, '\0') + "Z" + std::string(80, 'Z') + "q";
        for (int i = 0; i < 5; ++i)
        {
            long from = static_cast<long>(expected.size()) - 200;
            expected += from < 0 ? '\0' : expected[from];
        }
        std::string stream = w.Finish();
        cZipDecoders decoders;
        tRun run = RunDecoder(decoders, 6, flags, stream, expected.size(), Crc(expected), 1);
        ASSERT_EQ(run.m_result, ZIP_OK) << run.m_error;
        EXPECT_TRUE(run.m_output == expected);
        run = RunDecoder(decoders, 6, flags, stream, expected.size() - 2, 0, 0);
        EXPECT_EQ(run.m_result, ZIP_TOO_LONG);
    }
    struct tBadTree
    {
        std::vector<uint8_t> m_bytes;
        const char* m_text;
    };
    const tBadTree bad[] = {
        {{4, 0xF5, 0xF5, 0xF5, 0xF5, 0xF5}, "implode tree describes more values than it holds"},
        {{2, 0xF5, 0xF5, 0xF5}, "implode tree describes fewer values than it holds"},
        {{3, 0xF4, 0xF5, 0xF5, 0xF5}, "implode tree is not a complete code"},
        {{3, 0xF6, 0xF5, 0xF5, 0xF5}, "implode tree is not a complete code"},
    };
    for (const auto& b : bad)
    {
        std::string stream(b.m_bytes.begin(), b.m_bytes.end());
        stream += std::string(64, '\0');
        cZipDecoders decoders;
        tRun run = RunDecoder(decoders, 6, 0, stream, 10, 0, 0);
        EXPECT_EQ(run.m_result, ZIP_BAD_DATA);
        EXPECT_STREQ(run.m_error.c_str(), b.m_text);
    }
}

TEST(ZipDecoders, EmptyEntriesAndUnknownMethods)
{
    cZipDecoders decoders;
    for (uint32_t method : {0u, 1u, 2u, 6u, 8u})
        EXPECT_EQ(RunDecoder(decoders, method, 0, "", 0, 0, 1).m_result, ZIP_OK);
    // An empty deflate stream as zip writes it for a 0-byte file in method 8.
    EXPECT_EQ(RunDecoder(decoders, 8, 0, std::string("\x03\x00", 2), 0, 0, 1).m_result, ZIP_OK);
    EXPECT_EQ(RunDecoder(decoders, 8, 0, std::string("\x03\x00", 2), 1, 0, 0).m_result, ZIP_TOO_SHORT);
    for (uint32_t method : {7u, 9u, 12u, 14u, 93u, 95u, 98u})
    {
        tRun run = RunDecoder(decoders, method, 0, "abc", 3, 0, 1);
        EXPECT_EQ(run.m_result, ZIP_UNSUPPORTED) << method;
        EXPECT_EQ(run.m_output, std::string(3, '\0'));
    }
    EXPECT_STREQ(cZipDecoders::GetResultName(ZIP_BAD_CRC), "CRC-32 mismatch");
}
}
