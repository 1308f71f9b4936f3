// Pack archives: the transform undoes itself, and zips made by Debian's zip (and the shared
// fixtures, in every old method) turned into packs by the pack writer list the same entries and
// extract to unzip -p's bytes (or the CRC-32 the fixtures' headers carry). Plain zips read as
// packs, and packs read as zips, give empty directories.
#include "FileTestHelpers.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/PackArchive.h"
#include "foundation/file/PackWriter.h"
#include "foundation/file/ZipArchive.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace filetest;
namespace fs = std::filesystem;

namespace
{
// Converts the zip into a pack and checks that both give the same names and the same bytes.
void CheckConversion(const std::string& zipPath, const std::string& packPath, uint32_t seed)
{
    // Adds the zip's path to every failure below, since many archives pass through this one
    // function.
    SCOPED_TRACE(zipPath);
    cPackWriter writer;
    ASSERT_EQ(writer.Create(packPath.c_str(), seed), 1);
    ASSERT_EQ(writer.AddZipArchive(zipPath.c_str()), 1);
    // Finish has to come before the pack is opened for reading.
    ASSERT_EQ(writer.Finish(), 1);

    cZipArchive zip;
    ASSERT_EQ(zip.SetHome(zipPath.c_str()), 1);
    cKeltoArchive pack;
    ASSERT_EQ(pack.SetHome(packPath.c_str()), 1);
    EXPECT_EQ(EntryNames(pack), EntryNames(zip));
    EXPECT_EQ(writer.GetEntryCount(), zip.GetEntryCount());
    // Both counts bound the loop because a mismatch above does not stop the function. Entries are
    // paired by index, which relies on the pack keeping the zip's order.
    for (int i = 0; i < zip.GetEntryCount() && i < pack.GetEntryCount(); ++i)
    {
        const tZipEntry* z = static_cast<const tZipEntry*>(zip.GetEntry(i));
        const tZipEntry* p = static_cast<const tZipEntry*>(pack.GetEntry(i));
        EXPECT_EQ(p->m_method, z->m_method);
        EXPECT_EQ(p->m_crc, z->m_crc);
        EXPECT_EQ(p->m_uncompressedSize, z->m_uncompressedSize);
        // In the zip format, flag bit 3 says that sizes and CRC follow the data instead of
        // standing in the header. The pack must have it cleared even when the source zip was
        // streamed.
        EXPECT_EQ(p->m_flags & 8, 0);
        uint32_t zs = 0, ps = 0;
        uint8_t* zb = zip.ExtractFile(z->m_offset, &zs);
        uint8_t* pb = pack.ExtractFile(p->m_offset, &ps);
        // Either both extractions work or both fail; an entry that neither archive can extract
        // counts as agreement.
        EXPECT_EQ(zb == nullptr, pb == nullptr) << z->m_name;
        if (zb && pb)
        {
            EXPECT_EQ(zs, ps);
            EXPECT_EQ(memcmp(zb, pb, zs), 0) << z->m_name;
        }
        // The extracted block belongs to the caller and comes from the accounted allocator, so it
        // goes back through SFREE.
        if (zb)
            SFREE(zb);
        if (pb)
            SFREE(pb);
    }
}
} // namespace

TEST(Pack, MangleTwiceIsTheIdentity)
{
    std::mt19937 rng(77);
    for (int round = 0; round < 2000; ++round)
    {
        const uint8_t key = uint8_t(rng());
        const uint8_t step = uint8_t(rng());
        // Lengths run from 0 to 299, so empty input is covered as well.
        const std::string original = RandomBytes(rng() % 300, rng());
        std::string bytes = original;
        cKeltoArchive pack;
        EXPECT_EQ(
            pack.Mangle(reinterpret_cast<uint8_t*>(bytes.data()), int(bytes.size()), key, step),
            int(bytes.size()));
        // Shorter inputs could come out unchanged by chance, so a difference is expected only from
        // 8 bytes up.
        if (bytes.size() >= 8)
        {
            EXPECT_NE(bytes, original); // the stream never is all zeros over 8 bytes
        }
        // The same key and step, started again from the first byte, undo the first pass.
        pack.Mangle(reinterpret_cast<uint8_t*>(bytes.data()), int(bytes.size()), key, step);
        EXPECT_EQ(bytes, original);
    }
    // The signature never survives scrambling unchanged.
    uint8_t signature[4] = {'P', 'K', 3, 4};
    cKeltoArchive::MangleBytes(signature, 4, cKeltoArchive::kSignatureKey,
                               cKeltoArchive::kSignatureStep);
    EXPECT_NE(memcmp(signature, "PK\x03\x04", 4), 0);
}

TEST(Pack, DebianZipsRoundTripThroughPacks)
{
    if (!HaveTool("zip") || !HaveTool("unzip"))
        GTEST_SKIP() << "zip or unzip missing";
    zrtest::TempDir dir;
    // An empty file, text that compresses well, bytes that hardly compress, and a name with
    // folders and spaces.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"empty.txt", ""},
        {"text.txt", TextLike(60000, 1)},
        {"random.bin", RandomBytes(20000, 2)},
        {"Sub/Dir/name with spaces.cfg", TextLike(3000, 3)}};
    std::string list;
    for (const auto& f : files)
    {
        MakeFile(dir.File(f.first), f.second);
        // Every name gets its own leading space, so the list can be appended straight to a
        // command.
        list += ' ';
        list += Quote(f.first);
    }
    int seed = 1;
    // Level 0 stores the data and the others deflate it, so both methods go through the
    // conversion.
    for (const char* level : {"-0", "-1", "-6", "-9"})
    {
        const std::string zip = dir.File(std::string("l") + level + ".zip");
        // Runs inside the folder so that the entry names are relative; -D leaves out entries for
        // directories.
        ASSERT_EQ(Shell(dir.Path(), std::string("zip -q -D ") + level + " " + Quote(zip) + list),
                  0);
        CheckConversion(zip, dir.File(std::string("l") + level + ".kelto"), uint32_t(seed++));
    }
    const std::string dd = dir.File("dd.zip");
    // Writing into a pipe, zip cannot seek back to fill in the header, so sizes and CRC follow the
    // data. The cat is what makes the output a pipe; a plain redirection would be a seekable file.
    ASSERT_EQ(zrtest::RunCommand("cd " + Quote(dir.Path()) + " && zip -q -D - " + list +
                                 " | cat > " + Quote(dd)),
              0);
    CheckConversion(dd, dir.File("dd.kelto"), 9);
    const std::string z64 = dir.File("z64.zip");
    // Here the input is a pipe too, so zip does not know the size when it starts the entry.
    ASSERT_EQ(
        zrtest::RunCommand("cat " + Quote(dir.File("text.txt")) + " | zip -q > " + Quote(z64)), 0);
    CheckConversion(z64, dir.File("z64.kelto"), 10);

    // And against unzip -p, entry by entry, for the streamed one.
    cKeltoArchive pack;
    ASSERT_EQ(pack.SetHome(dir.File("dd.kelto").c_str()), 1);
    for (const auto& f : files)
    {
        // The file object is declared after the pack and so is destroyed before it in each pass.
        std::unique_ptr<cFile> file(pack.Open(f.first.c_str()));
        ASSERT_TRUE(file) << f.first;
        // Compared inside EXPECT_TRUE so that a mismatch does not print up to 60000 bytes.
        EXPECT_TRUE(ReadAll(file.get()) == UnzipP(dd, f.first)) << f.first;
    }
}

TEST(Pack, FixturesInEveryMethodSurviveConversion)
{
    const std::string fixtures = zrtest::FixturesDir();
    // Without the fixtures the test is skipped, not failed.
    if (fixtures.empty() || !fs::exists(fixtures + "/zip"))
        GTEST_SKIP() << "no shared fixtures";
    zrtest::TempDir dir;
    int seed = 100;
    for (const auto& e : fs::directory_iterator(fixtures + "/zip"))
    {
        if (e.path().extension() != ".zip" && e.path().extension() != ".ZIP")
            continue;
        // Each archive gets a seed of its own. Directory order is unspecified, so a given fixture
        // may get another seed on another machine.
        CheckConversion(e.path().string(), dir.File(e.path().stem().string() + ".kelto"),
                        uint32_t(seed++));
    }
}

TEST(Pack, ZipsAndPacksDoNotReadAsEachOther)
{
    zrtest::TempDir dir;
    WriteBytes(dir.File("plain.zip"), MakeZip({{"a.txt", "alpha", 8}, {"b.txt", "beta", 0}}));
    // Only the file name changes; the bytes remain those of a plain zip.
    fs::copy_file(dir.File("plain.zip"), dir.File("plain.kelto"));
    cPackWriter writer;
    ASSERT_EQ(writer.Create(dir.File("real.kelto").c_str(), 5), 1);
    ASSERT_EQ(writer.AddZipArchive(dir.File("plain.zip").c_str()), 1);
    ASSERT_EQ(writer.Finish(), 1);
    fs::copy_file(dir.File("real.kelto"), dir.File("real.zip"));

    cKeltoArchive plainAsPack;
    // SetHome succeeds on the wrong format too; the mismatch shows only as an entry count of zero.
    // A caller cannot tell the formats apart by the return value.
    ASSERT_EQ(plainAsPack.SetHome(dir.File("plain.kelto").c_str()), 1);
    EXPECT_EQ(plainAsPack.GetEntryCount(), 0);
    cZipArchive packAsZip;
    ASSERT_EQ(packAsZip.SetHome(dir.File("real.zip").c_str()), 1);
    EXPECT_EQ(packAsZip.GetEntryCount(), 0);
    cKeltoArchive pack;
    ASSERT_EQ(pack.SetHome(dir.File("real.kelto").c_str()), 1);
    // Names are listed in upper case, yet Open below finds them from lower-case names.
    EXPECT_EQ(EntryNames(pack), (std::vector<std::string>{"A.TXT", "B.TXT"}));

    // Names and headers are not readable in the file; each entry has its own key and step.
    const std::string bytes = zrtest::ReadFileText(dir.File("real.kelto"));
    EXPECT_EQ(bytes.find("A.TXT"), std::string::npos);
    EXPECT_EQ(bytes.find("PK"), std::string::npos);
    const tZipEntry* b = static_cast<const tZipEntry*>(pack.GetEntry(1));
    // Skips the four signature bytes and compares the next two, the scrambled version field, of
    // both entries. The first entry starts at file offset 0, hence the plain 4.
    EXPECT_NE(bytes.substr(4, 2), bytes.substr(size_t(b->m_offset) + 4, 2));
    std::unique_ptr<cFile> fa(pack.Open("a.txt"));
    std::unique_ptr<cFile> fb(pack.Open("b.txt"));
    ASSERT_TRUE(fa && fb);
    EXPECT_EQ(ReadAll(fa.get()), "alpha");
    EXPECT_EQ(ReadAll(fb.get()), "beta");
    // The version field keeps its low byte, the entry's key.
    EXPECT_EQ(b->m_version, uint8_t(bytes[size_t(b->m_offset) + 4]));
}

TEST(Pack, FoldersAndMemoryEntriesAndDamage)
{
    zrtest::TempDir dir;
    fs::create_directories(dir.File("src/Sub"));
    WriteBytes(dir.File("src/one.txt"), "one");
    WriteBytes(dir.File("src/Sub/two.bin"), RandomBytes(5000, 3));
    cPackWriter writer;
    ASSERT_EQ(writer.Create(dir.File("f.kelto").c_str(), 7), 1);
    ASSERT_EQ(writer.AddFolder(dir.File("src").c_str()), 1);
    ASSERT_EQ(writer.AddStored("extra/mem.txt", "memory", 6), 1);
    ASSERT_EQ(writer.Finish(), 1);
    cKeltoArchive pack;
    ASSERT_EQ(pack.SetHome(dir.File("f.kelto").c_str()), 1);
    // The names are relative to the added folder, so "src" does not appear, and slashes become
    // backslashes. The memory entry comes last because it was added last.
    EXPECT_EQ(EntryNames(pack),
              (std::vector<std::string>{"ONE.TXT", "SUB\\TWO.BIN", "EXTRA\\MEM.TXT"}));
    std::unique_ptr<cFile> two(pack.Open("sub/two.bin"));
    ASSERT_TRUE(two);
    // The same size and seed produce the same bytes again, so no copy has to be kept.
    EXPECT_TRUE(ReadAll(two.get()) == RandomBytes(5000, 3));

    // A flipped data byte is caught by the CRC-32; a truncated pack keeps the whole entries.
    std::string bytes = zrtest::ReadFileText(dir.File("f.kelto"));
    const tZipEntry* entry = static_cast<const tZipEntry*>(pack.GetEntry(1));
    std::string damaged = bytes;
    // 30 bytes of fixed local header, 11 of name and 100 more: 141 bytes past the entry's start,
    // well inside its data.
    const size_t at = size_t(entry->m_offset) + 30 + strlen("SUB\\TWO.BIN") + 100;
    damaged[at] = char(damaged[at] ^ 1);
    WriteBytes(dir.File("d.kelto"), damaged);
    cKeltoArchive bad;
    // The damage lies in the data, not in a header, so SetHome still succeeds and the error
    // appears only when the entry is opened.
    ASSERT_EQ(bad.SetHome(dir.File("d.kelto").c_str()), 1);
    cLogRecorder log;
    EXPECT_EQ(bad.Open("sub/two.bin"), nullptr);
    EXPECT_TRUE(log.HasPart("CRC-32"));
    // The cut falls inside the second entry's data and drops everything behind it. Only the first
    // entry is whole, so it must be found without the end of the file.
    WriteBytes(dir.File("t.kelto"), bytes.substr(0, at));
    cKeltoArchive cut;
    ASSERT_EQ(cut.SetHome(dir.File("t.kelto").c_str()), 1);
    EXPECT_EQ(EntryNames(cut), (std::vector<std::string>{"ONE.TXT"}));

    // Failures: unreadable inputs make Finish fail and leave no file.
    cPackWriter failing;
    ASSERT_EQ(failing.Create(dir.File("x.kelto").c_str(), 1), 1);
    // The writer remembers a failed add: Finish then returns 0 and removes the file that Create
    // began.
    EXPECT_EQ(failing.AddZipArchive(dir.File("missing.zip").c_str()), 0);
    EXPECT_EQ(failing.Finish(), 0);
    EXPECT_FALSE(fs::exists(dir.File("x.kelto")));
}
