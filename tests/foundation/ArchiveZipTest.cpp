// The zip archive against archives nobody here wrote (the shared fixtures, whose SOURCES.md
// lists every entry's name, sizes and CRC-32) and archives of Debian's zip at every level, to a
// pipe (data descriptors) and from a pipe (Zip64 sizes), checked byte for byte against unzip -p.
// Then hand-made hostile archives: flipped bytes, truncation, bombs, lying sizes, names of every
// length. Each must fail cleanly, inside ASan and UBSan, and never return a wrong block.
#if defined(__GNUC__) && !defined(__clang__)
// libstdc++'s <regex> compiler copies std::function members that GCC, with the sanitizers on,
// takes for uninitialized; the warning is about the library, not these tests.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "FileTestHelpers.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/MemFile.h"
#include "foundation/file/ZipArchive.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <vector>

using namespace filetest;
namespace fs = std::filesystem;

namespace
{
struct tListed
{
    std::string m_name;
    int m_method;
    uint64_t m_compressed;
    uint64_t m_uncompressed;
    uint32_t m_crc;
};

// The entries SOURCES.md lists for each fixture, in file order.
std::map<std::string, std::vector<tListed>> FixtureListings(const std::string& dir)
{
    std::map<std::string, std::vector<tListed>> listings;
    std::ifstream in(dir + "/SOURCES.md");
    std::string line, current;
    const std::regex heading("^## (\\S+)$");
    const std::regex entry("^(\\S+)\\s+m=(\\d+)\\(\\w+\\) flag=0x\\w+ ver=\\d+ csize=(\\d+) "
                           "usize=(\\d+) crc=([0-9a-f]{8}).*$");
    while (std::getline(in, line))
    {
        std::smatch m;
        if (std::regex_match(line, m, heading))
            current = m[1];
        else if (!current.empty() && std::regex_match(line, m, entry))
            listings[current].push_back({m[1], std::stoi(m[2]), std::stoull(m[3]),
                                         std::stoull(m[4]),
                                         uint32_t(std::stoul(m[5], nullptr, 16))});
    }
    return listings;
}

std::string Upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return s;
}

// Opens every entry; a success must hold exactly the entry's size and CRC-32.
int OpenEverything(cZipArchive& archive)
{
    int opened = 0;
    for (int i = 0; i < archive.GetEntryCount(); ++i)
    {
        // The entry a name opens is the first one of that name.
        const tZipEntry* entry =
            static_cast<const tZipEntry*>(archive.FindEntry(tNameKey(archive.GetEntry(i)->m_name)));
        std::unique_ptr<cFile> file(archive.Open(entry->m_name));
        if (!file)
            continue;
        ++opened;
        const std::string data = ReadAll(file.get());
        EXPECT_EQ(data.size(), entry->m_uncompressedSize);
        EXPECT_EQ(Crc(data), entry->m_crc);
    }
    return opened;
}
} // namespace

TEST(ZipArchive, SharedFixturesListAndExtractWithTheirCrc)
{
    const std::string dir = zrtest::FixturesDir();
    if (dir.empty() || !fs::exists(dir + "/zip/SOURCES.md"))
        GTEST_SKIP() << "no shared fixtures";
    const auto listings = FixtureListings(dir + "/zip");
    ASSERT_GE(listings.size(), 10u);
    for (const auto& [file, listed] : listings)
    {
        SCOPED_TRACE(file);
        cLogRecorder log;
        cZipArchive archive;
        ASSERT_EQ(archive.SetHome((dir + "/zip/" + file).c_str()), 1);
        std::vector<std::string> expectedNames;
        for (const tListed& e : listed)
        {
            std::string key = Upper(e.m_name);
            std::replace(key.begin(), key.end(), '/', '\\');
            expectedNames.push_back(key);
        }
        EXPECT_EQ(EntryNames(archive), expectedNames);
        for (size_t i = 0; i < listed.size() && int(i) < archive.GetEntryCount(); ++i)
        {
            const tListed& e = listed[i];
            const tZipEntry* entry = static_cast<const tZipEntry*>(archive.GetEntry(int(i)));
            EXPECT_EQ(entry->m_crc, e.m_crc) << e.m_name;
            EXPECT_EQ(entry->m_uncompressedSize, e.m_uncompressed) << e.m_name;
            EXPECT_EQ(entry->m_compressedSize, e.m_compressed) << e.m_name;
            log.Clear();
            uint32_t size = 0;
            uint8_t* block = archive.ExtractFile(entry->m_offset, &size);
            if (e.m_method == 9)
            {
                // Deflate64: refused with the three lines, and nothing else is lost.
                EXPECT_EQ(block, nullptr);
                EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                                           "PAK: unsupported compression method : 9 (0x9)\n",
                                           "PAK: version needed to extract : 20 (0x14)\n",
                                           "PAK: bit-flag : 8 (0x8)\n"}));
                continue;
            }
            ASSERT_NE(block, nullptr) << e.m_name;
            EXPECT_EQ(size, e.m_uncompressed);
            EXPECT_EQ(Crc32Update(0, block, size), e.m_crc) << e.m_name;
            EXPECT_EQ(block[size], 0);
            SFREE(block);
            EXPECT_TRUE(log.Lines().empty());
        }
    }
}

class DebianZip : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!HaveTool("zip") || !HaveTool("unzip"))
            GTEST_SKIP() << "zip or unzip missing";
        m_files = {
            {"empty.txt", ""},
            {"one.txt", "x"},
            {"text.txt", TextLike(120000, 2)},
            {"exact40000.bin", TextLike(40000, 3)},
            {"random.bin", RandomBytes(70000, 4)},
            {"Folder/Nested Name.dat", TextLike(5000, 5) + RandomBytes(3000, 6)},
            {"packed.gz", Deflate(TextLike(50000, 7), 9)},
        };
        for (const auto& f : m_files)
        {
            MakeFile(m_dir.File(f.first), f.second);
        }
    }

    std::string FileList() const
    {
        std::string list;
        for (const auto& f : m_files)
        {
            list += ' ';
            list += Quote(f.first);
        }
        return list;
    }

    // Every file of the set is an entry, and each extracts to unzip -p's bytes.
    void Check(const std::string& zip, bool namesFromFiles = true)
    {
        cZipArchive archive;
        ASSERT_EQ(archive.SetHome(zip.c_str()), 1) << zip;
        if (namesFromFiles)
        {
            std::vector<std::string> expected;
            for (const auto& f : m_files)
            {
                std::string key = Upper(f.first);
                std::replace(key.begin(), key.end(), '/', '\\');
                expected.push_back(key);
            }
            EXPECT_EQ(EntryNames(archive), expected) << zip;
        }
        for (int i = 0; i < archive.GetEntryCount(); ++i)
        {
            std::string name = archive.GetEntry(i)->m_name;
            std::unique_ptr<cFile> file(archive.Open(name.c_str()));
            ASSERT_TRUE(file) << zip << " " << name;
            const std::string data = ReadAll(file.get());
            std::string original = namesFromFiles ? m_files[size_t(i)].first : name;
            const std::string expected = UnzipP(zip, original);
            EXPECT_EQ(data.size(), expected.size()) << zip << " " << name;
            EXPECT_TRUE(data == expected) << zip << " " << name;
            if (namesFromFiles)
            {
                EXPECT_TRUE(data == m_files[size_t(i)].second) << name;
            }
        }
    }

    zrtest::TempDir m_dir;
    std::vector<std::pair<std::string, std::string>> m_files;
};

TEST_F(DebianZip, EveryLevelMatchesUnzip)
{
    for (int level = 0; level <= 9; ++level)
    {
        const std::string zip = m_dir.File("level" + std::to_string(level) + ".zip");
        ASSERT_EQ(Shell(m_dir.Path(),
                        "zip -q -X -D -" + std::to_string(level) + " " + Quote(zip) + FileList()),
                  0);
        Check(zip);
    }
}

TEST_F(DebianZip, StreamedArchivesWithDescriptorsAndZip64)
{
    const std::string dd = m_dir.File("dd.zip");
    ASSERT_EQ(zrtest::RunCommand("cd " + Quote(m_dir.Path()) + " && zip -q -D - " + FileList() +
                                 " | cat > " + Quote(dd)),
              0);
    {
        cZipArchive archive;
        ASSERT_EQ(archive.SetHome(dd.c_str()), 1);
        ASSERT_GT(archive.GetEntryCount(), 1);
        EXPECT_TRUE(static_cast<const tZipEntry*>(archive.GetEntry(1))->m_flags & 8);
    }
    Check(dd);

    // From a pipe: Zip64 sizes in the local header, a Zip64 end record. The central directory
    // is read (no fallback to the local headers).
    cLogRecorder log;
    const std::string z64 = m_dir.File("z64.zip");
    ASSERT_EQ(
        zrtest::RunCommand("cat " + Quote(m_dir.File("text.txt")) + " | zip -q > " + Quote(z64)),
        0);
    m_files = {{"-", m_files[2].second}};
    Check(z64);
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(DebianZip, Bzip2GivesTheThreeLinesAndEncryptionIsRefusedSilently)
{
    const std::string bz = m_dir.File("bz.zip");
    ASSERT_EQ(Shell(m_dir.Path(), "zip -q -Z bzip2 bz.zip text.txt one.txt"), 0);
    cZipArchive archive;
    ASSERT_EQ(archive.SetHome(bz.c_str()), 1);
    ASSERT_EQ(archive.GetEntryCount(), 2);
    {
        cLogRecorder log;
        EXPECT_EQ(archive.Open("text.txt"), nullptr);
        ASSERT_EQ(log.Lines().size(), 3u);
        EXPECT_EQ(log.Lines()[0], "PAK: unsupported compression method : 12 (0xc)\n");
        EXPECT_TRUE(std::regex_match(
            log.Lines()[1],
            std::regex("PAK: version needed to extract : (\\d+) \\(0x[0-9a-f]+\\)\n")));
        EXPECT_TRUE(std::regex_match(log.Lines()[2],
                                     std::regex("PAK: bit-flag : (\\d+) \\(0x[0-9a-f]+\\)\n")));
        EXPECT_EQ(archive.GetEntry(0)->m_used, 1);
    }

    const std::string enc = m_dir.File("enc.zip");
    ASSERT_EQ(Shell(m_dir.Path(), "zip -q -e -P secret enc.zip text.txt"), 0);
    cZipArchive encrypted;
    ASSERT_EQ(encrypted.SetHome(enc.c_str()), 1);
    cLogRecorder log;
    EXPECT_EQ(encrypted.Open("TEXT.TXT"), nullptr);
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(DebianZip, FlippedBytesAndTruncationFailCleanly)
{
    const std::string zip = m_dir.File("all.zip");
    ASSERT_EQ(Shell(m_dir.Path(), "zip -q -X -D -6 all.zip" + FileList()), 0);
    const std::string bytes = zrtest::ReadFileText(zip);

    // A flipped byte in the data of text.txt: refused (CRC-32 or a broken stream), logged.
    cZipArchive clean;
    ASSERT_EQ(clean.SetHome(zip.c_str()), 1);
    const tZipEntry* text = static_cast<const tZipEntry*>(clean.GetEntry(2));
    ASSERT_STREQ(text->m_name, "TEXT.TXT");
    const auto u16 = [&](size_t at)
    { return size_t(uint8_t(bytes[at])) | size_t(uint8_t(bytes[at + 1])) << 8; };
    const size_t dataStart =
        text->m_offset + 30 + u16(text->m_offset + 26) + u16(text->m_offset + 28);
    // (Not the last byte: its padding bits after the end of the stream may flip unnoticed.)
    for (size_t at : {dataStart + 10, dataStart + text->m_compressedSize / 3,
                      dataStart + text->m_compressedSize / 2})
    {
        std::string damaged = bytes;
        damaged[at] = char(damaged[at] ^ 0x10);
        WriteBytes(m_dir.File("damaged.zip"), damaged);
        cZipArchive archive;
        ASSERT_EQ(archive.SetHome(m_dir.File("damaged.zip").c_str()), 1);
        cLogRecorder log;
        EXPECT_EQ(archive.Open("text.txt"), nullptr) << at;
        EXPECT_TRUE(log.HasPart("Cannot extract 'TEXT.TXT'")) << at;
        std::unique_ptr<cFile> other(archive.Open("random.bin"));
        ASSERT_TRUE(other);
        EXPECT_TRUE(ReadAll(other.get()) == m_files[4].second);
    }

    // Truncated anywhere: whatever is still listed extracts right or not at all.
    for (size_t cut = 0; cut < bytes.size(); cut += 1 + cut / 7)
    {
        WriteBytes(m_dir.File("cut.zip"), bytes.substr(0, cut));
        cZipArchive archive;
        ASSERT_EQ(archive.SetHome(m_dir.File("cut.zip").c_str()), 1);
        OpenEverything(archive);
    }
}

TEST(ZipArchive, BombsAndLyingSizesAreRefused)
{
    zrtest::TempDir dir;
    const std::string zeros(1 << 20, '\0');
    const std::string packed = Deflate(zeros, 9);
    std::vector<tMadeEntry> entries(6);
    // Claims 4 GiB - 2 from a kilobyte: refused before any allocation.
    entries[0] = {"claims4g.bin", zeros, 8};
    entries[0].m_uncompressedSize = 0xFFFFFFFEu;
    // Within the cap, beyond what deflate can make of its compressed size.
    entries[1] = {"ratio.bin", zeros, 8};
    entries[1].m_uncompressedSize = 600 * 1000 * 1000;
    // Says 100 bytes, the stream makes a megabyte: stopped at the declared size.
    entries[2] = {"liar.bin", zeros, 8};
    entries[2].m_uncompressedSize = 100;
    // Says 150000 bytes, the stream ends at 100000: short.
    entries[3] = {"short.bin", TextLike(100000, 3), 8};
    entries[3].m_uncompressedSize = 150000;
    // Stored with a compressed size that runs past the end of the data.
    entries[4] = {"past.bin", "abc", 0};
    entries[4].m_compressedSize = 1 << 20;
    entries[5] = {"good.txt", "still here", 8};
    WriteBytes(dir.File("bomb.zip"), MakeZip(entries));

    // A Zip64 entry claiming 4 GiB in the central directory.
    tMadeEntry z64 = {"z64.bin", zeros, 8};
    z64.m_zip64 = true;
    z64.m_uncompressedSize = uint64_t(4) << 30;
    WriteBytes(dir.File("z64.zip"), MakeZip({z64}));

    cZipArchive archive;
    ASSERT_EQ(archive.SetHome(dir.File("bomb.zip").c_str()), 1);
    cLogRecorder log;
    const std::pair<const char*, const char*> refusals[] = {
        {"claims4g.bin", "claims 4294967294 bytes"},
        {"ratio.bin", "claims 600000000 bytes"},
        {"liar.bin", "longer than declared"},
        {"short.bin", "Cannot extract 'SHORT.BIN'"},
    };
    for (const auto& [name, message] : refusals)
    {
        log.Clear();
        EXPECT_EQ(archive.Open(name), nullptr) << name;
        EXPECT_TRUE(log.HasPart(message)) << name;
    }
    // The entry that runs past the directory is not even listed.
    EXPECT_EQ(archive.HasFile("past.bin"), 0);
    std::unique_ptr<cFile> good(archive.Open("good.txt"));
    ASSERT_TRUE(good);
    EXPECT_EQ(ReadAll(good.get()), "still here");

    cZipArchive big;
    ASSERT_EQ(big.SetHome(dir.File("z64.zip").c_str()), 1);
    ASSERT_EQ(big.GetEntryCount(), 1);
    EXPECT_EQ(static_cast<const tZipEntry*>(big.GetEntry(0))->m_uncompressedSize, uint64_t(4)
                                                                                      << 30);
    log.Clear();
    EXPECT_EQ(big.Open("z64.bin"), nullptr);
    EXPECT_TRUE(log.HasPart("claims 4294967296 bytes"));
}

TEST(ZipArchive, NamesDuplicatesFoldersAndOffsets)
{
    zrtest::TempDir dir;
    const std::string longName = std::string(300, 'n') + "/" + std::string(400, 'm') + ".txt";
    std::vector<tMadeEntry> entries = {
        {"Textures/Wall.tga", "wall one", 8},
        {"TEXTURES\\WALL.TGA", "wall two", 0},
        {"Textures/", "", 0},
        {longName, "long", 0},
        {"../escape.txt", "just a key", 0},
        {std::string("nul\0name", 8), "hidden", 0},
        {"empty.txt", "", 0},
        {"after.txt", "after", 8},
    };
    for (bool central : {true, false})
    {
        SCOPED_TRACE(central);
        // Something ahead of the archive (a self-extracting stub) shifts every offset.
        const std::string zip =
            (central ? std::string(777, 'S') : std::string()) + MakeZip(entries, central);
        WriteBytes(dir.File("names.zip"), zip);
        cZipArchive archive;
        ASSERT_EQ(archive.SetHome(dir.File("names.zip").c_str()), 1);
        const std::vector<std::string> expected = {
            "TEXTURES\\WALL.TGA",
            "TEXTURES\\WALL.TGA",
            Upper(std::string(300, 'n') + "\\" + std::string(400, 'm') + ".txt"),
            "..\\ESCAPE.TXT",
            "EMPTY.TXT",
            "AFTER.TXT"};
        EXPECT_EQ(EntryNames(archive), expected);
        std::unique_ptr<cFile> wall(archive.Open("textures/wall.tga"));
        ASSERT_TRUE(wall);
        EXPECT_EQ(ReadAll(wall.get()), "wall one"); // the first of a name wins
        EXPECT_STREQ(archive.GetEntry(0)->m_extension, "TGA");
        std::unique_ptr<cFile> lng(archive.Open(longName.c_str()));
        ASSERT_TRUE(lng);
        EXPECT_EQ(ReadAll(lng.get()), "long");
        EXPECT_EQ(archive.Open(longName.substr(0, 260).c_str()), nullptr);
        std::unique_ptr<cFile> escape(archive.Open("..\\escape.txt"));
        ASSERT_TRUE(escape);
        EXPECT_EQ(ReadAll(escape.get()), "just a key");
        std::unique_ptr<cFile> empty(archive.Open("EMPTY.TXT"));
        ASSERT_TRUE(empty);
        EXPECT_EQ(empty->GetSize(), 0);
        EXPECT_EQ(empty->Eof(), 1);
        std::unique_ptr<cFile> after(archive.Open("after.txt"));
        ASSERT_TRUE(after);
        EXPECT_EQ(ReadAll(after.get()), "after");
        EXPECT_EQ(archive.Open("nul"), nullptr);
        // Extracted blocks carry a zero after the data.
        uint32_t size = 0;
        uint8_t* block = archive.ExtractFile(archive.GetEntry(5)->m_offset, &size);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(size, 5u);
        EXPECT_STREQ(reinterpret_cast<char*>(block), "after");
        SFREE(block);
    }
}

TEST(ZipArchive, WalkWithoutCentralDirectoryStopsAtAStreamedEntry)
{
    zrtest::TempDir dir;
    std::vector<tMadeEntry> entries = {{"a.txt", "first", 0},
                                       {"b.txt", "second", 8},
                                       {"c.txt", "third", 8},
                                       {"d.txt", "fourth", 0}};
    // c.txt streamed: bit 3, zero sizes in its header, the real ones after the data.
    entries[2].m_flags = 8;
    entries[2].m_crc = 0;
    entries[2].m_compressedSize = 0;
    entries[2].m_uncompressedSize = 0;
    std::string bytes = MakeZip(entries, false);
    WriteBytes(dir.File("walk.zip"), bytes);
    cLogRecorder log;
    cZipArchive archive;
    ASSERT_EQ(archive.SetHome(dir.File("walk.zip").c_str()), 1);
    EXPECT_EQ(EntryNames(archive), (std::vector<std::string>{"A.TXT", "B.TXT"}));
    EXPECT_TRUE(log.HasPart("gives its size only after its data"));
    std::unique_ptr<cFile> b(archive.Open("b.txt"));
    ASSERT_TRUE(b);
    EXPECT_EQ(ReadAll(b.get()), "second");

    // With descriptors that repeat the sizes (and a signature), the walk goes through.
    std::vector<tMadeEntry> plain = {{"a.txt", "first", 0}, {"b.txt", "second", 8}};
    std::string withDescriptor = MakeZip({plain[0]}, false);
    std::string second = MakeZip({plain[1]}, false);
    second[6] = 8; // flag bit 3
    const std::string raw = Deflate("second");
    Put32(second, 0x08074B50);
    Put32(second, Crc("second"));
    Put32(second, uint32_t(raw.size()));
    Put32(second, 6);
    withDescriptor += second + MakeZip({{"c.txt", "third", 0}}, false);
    WriteBytes(dir.File("dd.zip"), withDescriptor);
    cZipArchive dd;
    ASSERT_EQ(dd.SetHome(dir.File("dd.zip").c_str()), 1);
    EXPECT_EQ(EntryNames(dd), (std::vector<std::string>{"A.TXT", "B.TXT", "C.TXT"}));
    EXPECT_EQ(OpenEverything(dd), 3);
}

TEST(ZipArchive, FilesThatAreNoZipGiveAnEmptyDirectory)
{
    zrtest::TempDir dir;
    WriteBytes(dir.File("notes.zip"), "just some text, PK\x05\x06 in the middle of nowhere\n");
    WriteBytes(dir.File("empty.zip"), "");
    WriteBytes(dir.File("onlyend.zip"), MakeZip({}));
    for (const char* name : {"notes.zip", "empty.zip", "onlyend.zip"})
    {
        cZipArchive archive;
        EXPECT_EQ(archive.SetHome(dir.File(name).c_str()), 1) << name;
        EXPECT_EQ(archive.GetEntryCount(), 0) << name;
    }
    cZipArchive missing;
    EXPECT_EQ(missing.SetHome(dir.File("missing.zip").c_str()), 0);
}

// Random damage anywhere in real archives: no crash, no hang, and every entry that still opens
// holds exactly its size and CRC-32.
TEST(ZipArchive, RandomDamageNeverGivesAWrongBlock)
{
    zrtest::TempDir dir;
    std::vector<std::string> sources;
    const std::string fixtures = zrtest::FixturesDir();
    if (!fixtures.empty())
        for (const auto& e : fs::directory_iterator(fixtures + "/zip"))
            if (e.path().extension() == ".zip" || e.path().extension() == ".ZIP")
                sources.push_back(zrtest::ReadFileText(e.path().string()));
    sources.push_back(MakeZip(
        {{"a.txt", TextLike(3000, 1), 8}, {"b.bin", RandomBytes(500, 2), 0}, {"c.txt", "c", 8}}));
    std::mt19937 rng(1234);
    for (const std::string& source : sources)
        for (int round = 0; round < 30; ++round)
        {
            std::string bytes = source;
            const int flips = 1 + int(rng() % 4);
            for (int f = 0; f < flips; ++f)
                bytes[rng() % bytes.size()] = char(rng());
            WriteBytes(dir.File("r.zip"), bytes);
            cZipArchive archive;
            ASSERT_EQ(archive.SetHome(dir.File("r.zip").c_str()), 1);
            OpenEverything(archive);
        }
}

// A large stored entry is served from a mapping of the archive file that the archive keeps: the
// bytes are right, a file outlives its archive, and a change of the file on disk after a first
// open (in place or by a shorter copy) is seen at the next open and refused, never served stale.
TEST(ZipArchive, LargeStoredEntriesReadFromTheArchiveFileAsItIsNow)
{
    zrtest::TempDir dir;
    const std::string big = RandomBytes(300000, 9), other = TextLike(150000, 10);
    const std::string bytes =
        MakeZip({{"small.txt", "small", 0}, {"big.bin", big, 0}, {"other.txt", other, 0}});
    const std::string path = dir.File("m.zip");
    WriteBytes(path, bytes);
    auto archive = std::make_unique<cZipArchive>();
    ASSERT_EQ(archive->SetHome(path.c_str()), 1);
    std::unique_ptr<cFile> first(archive->Open("big.bin"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetSize(), int(big.size()));
    ASSERT_EQ(first->Seek(1000, 0), 0);
    char piece[16];
    ASSERT_EQ(first->Read(piece, 16), 16);
    EXPECT_EQ(std::string(piece, 16), big.substr(1000, 16));
    ASSERT_EQ(first->Seek(0, 0), 0);
    EXPECT_TRUE(ReadAll(first.get()) == big);

    // Damaged in place (same file, same size): the next open checks the bytes as they are now.
    const tZipEntry* entry = static_cast<const tZipEntry*>(archive->GetEntry(1));
    const size_t dataStart = entry->m_offset + 30 + strlen("big.bin");
    std::string damaged = bytes;
    damaged[dataStart + 200000] = char(damaged[dataStart + 200000] ^ 0x01);
    {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(std::streamoff(dataStart + 200000));
        f.put(damaged[dataStart + 200000]);
    }
    {
        cLogRecorder log;
        EXPECT_EQ(archive->Open("big.bin"), nullptr);
        EXPECT_TRUE(log.HasPart("Cannot extract 'BIG.BIN'"));
        std::unique_ptr<cFile> still(archive->Open("other.txt"));
        ASSERT_TRUE(still);
        EXPECT_TRUE(ReadAll(still.get()) == other);
    }

    // Cut short after the directory was read: whatever no longer lies whole in the file is
    // refused.
    WriteBytes(path, bytes.substr(0, dataStart + 100000));
    {
        cLogRecorder log;
        EXPECT_EQ(archive->Open("big.bin"), nullptr);
        EXPECT_EQ(archive->Open("other.txt"), nullptr);
        EXPECT_FALSE(log.Lines().empty());
        std::unique_ptr<cFile> small(archive->Open("small.txt"));
        ASSERT_TRUE(small);
        EXPECT_EQ(ReadAll(small.get()), "small");
    }

    // Whole again: served, and the file outlives the archive.
    WriteBytes(path, bytes);
    std::unique_ptr<cFile> last(archive->Open("other.txt"));
    ASSERT_TRUE(last);
    archive.reset();
    EXPECT_TRUE(ReadAll(last.get()) == other);
}
