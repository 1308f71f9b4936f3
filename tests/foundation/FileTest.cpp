// File objects: the loose-file and in-memory kinds read the same bytes the same way, lines and
// tokens stay inside the caller's buffer, and closed files answer as documented. The same text
// is also read out of a zip made by Debian's zip, and tokens are checked against glibc's sscanf.
#include "FileTestHelpers.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/DiskFile.h"
#include "foundation/file/MemFile.h"
#include "foundation/file/ZipArchive.h"
#include "support/TestSupport.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <malloc.h>
#include <memory>
#include <string>
#include <vector>

using namespace filetest;

namespace
{
// Both kinds of file over the same bytes.
struct tPair
{
    std::unique_ptr<cDiskFile> m_disk;
    std::unique_ptr<cMemFile> m_mem;
};

class FileTest : public ::testing::Test
{
protected:
    tPair Make(const std::string& bytes)
    {
        std::string name = "f";
        name += std::to_string(m_count++);
        name += ".txt";
        const std::string path = m_dir.File(name);
        WriteBytes(path, bytes);
        tPair pair;
        pair.m_disk = std::make_unique<cDiskFile>();
        EXPECT_EQ(pair.m_disk->Open(path.c_str(), -1), 1);
        pair.m_mem = std::make_unique<cMemFile>();
        uint8_t* block = static_cast<uint8_t*>(SMALLOC(bytes.size() + 1));
        memcpy(block, bytes.data(), bytes.size());
        block[bytes.size()] = 0;
        EXPECT_EQ(pair.m_mem->OpenBlock(block, uint32_t(bytes.size())), 1);
        return pair;
    }

    static std::vector<std::pair<std::string, int>> Lines(cFile* file, int max)
    {
        std::vector<std::pair<std::string, int>> lines;
        std::vector<char> buffer(size_t(max) + 1, 'X');
        for (int guard = 0; !file->Eof() && guard < 100000; ++guard)
        {
            int n = file->ReadStr(buffer.data(), max);
            lines.emplace_back(buffer.data(), n);
        }
        return lines;
    }

    zrtest::TempDir m_dir;
    int m_count = 0;
};

} // namespace

TEST_F(FileTest, LineSequencesAgreeForBothKinds)
{
    struct tCase
    {
        std::string m_bytes;
        int m_max;
        std::vector<std::pair<std::string, int>> m_lines;
    };
    const std::vector<tCase> cases = {
        {std::string("a\nbb\r\n\nccc", 10), 255, {{"a", 1}, {"bb", 2}, {"", 0}, {"ccc", 3}}},
        {"abcd\nxy\n", 3, {{"abc", 3}, {"d", 1}, {"xy", 2}}},
        {"abc\n", 3, {{"abc", 3}, {"", 0}}},
        {"lone\rcr\nnext", 255, {{"lone", 4}, {"next", 4}}},
        {std::string("nul\0byte\nz", 10), 255, {{"nul", 3}, {"z", 1}}},
        {"\n\n\n", 255, {{"", 0}, {"", 0}, {"", 0}}},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.m_bytes);
        tPair pair = Make(c.m_bytes);
        EXPECT_EQ(Lines(pair.m_disk.get(), c.m_max), c.m_lines);
        EXPECT_EQ(Lines(pair.m_mem.get(), c.m_max), c.m_lines);
        // At the end: the empty line and 0 from both.
        char buffer[8] = "junk";
        EXPECT_EQ(pair.m_mem->ReadStr(buffer, 7), 0);
        EXPECT_STREQ(buffer, "");
        strcpy(buffer, "junk");
        EXPECT_EQ(pair.m_disk->ReadStr(buffer, 7), 0);
        EXPECT_STREQ(buffer, "");
        EXPECT_EQ(pair.m_disk->Eof(), 1);
        EXPECT_EQ(pair.m_mem->Eof(), 1);
    }
}

TEST_F(FileTest, TokensAndMalformedTokens)
{
    tPair pair = Make(" 12 -3.5  word\n12abc 7\tx1 \r\n");
    for (cFile* file :
         {static_cast<cFile*>(pair.m_disk.get()), static_cast<cFile*>(pair.m_mem.get())})
    {
        int i = 0;
        float f = 0;
        char word[16];
        EXPECT_EQ(file->ReadInt(&i), 1);
        EXPECT_EQ(i, 12);
        EXPECT_EQ(file->ReadFloat(&f), 1);
        EXPECT_EQ(f, -3.5f);
        EXPECT_EQ(file->ReadString(word, sizeof word), 1);
        EXPECT_STREQ(word, "word");
        // "12abc" gives 12 and is used up whole, by both kinds.
        EXPECT_EQ(file->ReadInt(&i), 1);
        EXPECT_EQ(i, 12);
        EXPECT_EQ(file->ReadInt(&i), 1);
        EXPECT_EQ(i, 7);
        EXPECT_EQ(file->ReadInt(&i), 0);  // "x1" is no number, and is used up
        EXPECT_EQ(file->ReadInt(&i), -1); // only separators left
        EXPECT_EQ(file->ReadInt(&i), 0);  // at the end
    }
}

TEST_F(FileTest, ReadGivesTheSameCountForBothKinds)
{
    tPair pair = Make("0123456789");
    for (cFile* file :
         {static_cast<cFile*>(pair.m_disk.get()), static_cast<cFile*>(pair.m_mem.get())})
    {
        EXPECT_EQ(file->GetSize(), 10);
        EXPECT_EQ(file->GetPos(), 0);
        EXPECT_EQ(file->Eof(), 0);
        char buffer[20] = {};
        EXPECT_EQ(file->Read(buffer, 20), 10);
        EXPECT_EQ(std::string(buffer, 10), "0123456789");
        EXPECT_EQ(file->Eof(), 1);
        EXPECT_EQ(file->Read(buffer, 20), 0);
        EXPECT_EQ(file->Seek(3, 0), 0);
        EXPECT_EQ(file->Read(buffer, 4), 4);
        EXPECT_EQ(std::string(buffer, 4), "3456");
        EXPECT_EQ(file->GetPos(), 7);
        EXPECT_EQ(file->Read(nullptr, 4), 0);
    }
}

TEST_F(FileTest, MemorySeekRules)
{
    tPair pair = Make("0123456789");
    cMemFile& mem = *pair.m_mem;
    EXPECT_EQ(mem.Seek(8, 0), 0);
    EXPECT_EQ(mem.Seek(5, 1), 1);
    EXPECT_EQ(mem.GetPos(), 10);
    EXPECT_EQ(mem.Seek(0, 3), 1);
    EXPECT_EQ(mem.GetPos(), 10);
    EXPECT_EQ(mem.Seek(-2, 2), 0);
    EXPECT_EQ(mem.GetPos(), 8);
    EXPECT_EQ(mem.Seek(-20, 1), 1); // below the start reads as past the end (unsigned)
    EXPECT_EQ(mem.GetPos(), 10);
}

TEST_F(FileTest, ClosedFilesAnswerQuietly)
{
    cMemFile mem;
    char buffer[8] = "junk";
    EXPECT_EQ(mem.Eof(), 0);
    EXPECT_EQ(mem.GetSize(), 0);
    EXPECT_EQ(mem.Read(buffer, 4), 0);
    EXPECT_EQ(mem.ReadStr(buffer, 7), 0);
    EXPECT_STREQ(buffer, "");
    int i = 5;
    EXPECT_EQ(mem.ReadInt(&i), 0);
    EXPECT_EQ(mem.Open(nullptr, 10), 0);

    cDiskFile disk;
    strcpy(buffer, "junk");
    EXPECT_NE(disk.Eof(), 0);
    EXPECT_EQ(disk.GetPos(), -1);
    EXPECT_EQ(disk.Seek(3, 0), 0);
    EXPECT_EQ(disk.GetSize(), 0);
    EXPECT_EQ(disk.ReadStr(buffer, 7), 0);
    EXPECT_STREQ(buffer, "junk"); // a closed disk file leaves the buffer alone
    EXPECT_EQ(disk.Read(buffer, 4), 0);
    EXPECT_EQ(disk.Open(m_dir.File("missing.txt").c_str(), -1), 0);
    EXPECT_EQ(disk.Open(m_dir.Path().c_str(), -1), 0); // a folder is not a file

    cFile base;
    EXPECT_EQ(base.Eof(), 1);
    EXPECT_EQ(base.Read(buffer, 4), 0);
    EXPECT_EQ(base.ReadStr(buffer, 4), 0);
}

TEST_F(FileTest, MemoryFileOwnsItsBlocks)
{
    const auto before = GetMemoryStatistics();
    {
        cMemFile mem;
        // Size 0: the block's usable size.
        uint8_t* block = static_cast<uint8_t*>(SMALLOC(100));
        EXPECT_EQ(mem.Open(block, 0), 1);
        EXPECT_EQ(size_t(mem.GetSize()), malloc_usable_size(block));
        EXPECT_GE(mem.GetSize(), 100);
        // A second block replaces the first, which is freed.
        uint8_t* second = static_cast<uint8_t*>(SMALLOC(10));
        memcpy(second, "abcdefghij", 10);
        EXPECT_EQ(mem.Open(second, 10), 1);
        EXPECT_EQ(mem.GetSize(), 10);
        // An archive entry of size 0 opens empty.
        uint8_t* empty = static_cast<uint8_t*>(SMALLOC(1));
        EXPECT_EQ(mem.OpenBlock(empty, 0), 1);
        EXPECT_EQ(mem.GetSize(), 0);
        EXPECT_EQ(mem.Eof(), 1);
    }
    const auto after = GetMemoryStatistics();
    EXPECT_EQ(after.m_total, before.m_total);
}

TEST_F(FileTest, LongTokensAndLinesStayInTheBuffer)
{
    const std::string token(10000, 'q');
    tPair pair = Make(token + " next " + std::string(600, 'L') + "\n");
    for (cFile* file :
         {static_cast<cFile*>(pair.m_disk.get()), static_cast<cFile*>(pair.m_mem.get())})
    {
        // Heap buffers of the exact size, so one byte too many shows under AddressSanitizer.
        std::unique_ptr<char[]> word(new char[256]);
        EXPECT_EQ(file->ReadString(word.get(), 256), 1);
        EXPECT_EQ(strlen(word.get()), 255u);
        EXPECT_EQ(file->ReadString(word.get(), 256), 1);
        EXPECT_STREQ(word.get(), "next");
        // The token left the position on its separator: the line is a blank and 600 L.
        std::unique_ptr<char[]> line(new char[256]);
        EXPECT_EQ(file->ReadStr(line.get(), 255), 255);
        EXPECT_EQ(file->ReadStr(line.get(), 255), 255);
        EXPECT_EQ(file->ReadStr(line.get(), 255), 91);
        EXPECT_EQ(file->Eof(), 1);
    }
}

TEST_F(FileTest, DriveAndExtension)
{
    EXPECT_EQ(cFile::GetDrive("d:\\game"), 'd');
    EXPECT_EQ(cFile::GetDrive("C:x"), 'C');
    EXPECT_EQ(cFile::GetDrive("game\\d:"), 0);
    EXPECT_EQ(cFile::GetDrive(nullptr), 0);
    EXPECT_EQ(cFile::GetDrive("d"), 0);

    struct tCase
    {
        const char* m_name;
        int m_size;
        const char* m_extension;
    };
    const tCase cases[] = {
        {"a.b.tga", 12, "b.tga"},
        {"noext", 12, ""},
        {"x.", 12, ""},
        {"s.123456789ABC", 12, "123456789"}, // at most 9, and terminated
        {"s.123456789ABC", 4, "123"},        // never past the destination
        {"dir.v2\\file", 12, "v2\\file"},
    };
    for (const tCase& c : cases)
    {
        std::unique_ptr<char[]> out(new char[size_t(c.m_size)]);
        memset(out.get(), 'Z', size_t(c.m_size));
        cFile::GetExtension(out.get(), c.m_size, c.m_name);
        EXPECT_STREQ(out.get(), c.m_extension) << c.m_name;
    }
    // A dot only after the first 260 characters does not count.
    std::string longName(300, 'n');
    longName += ".txt";
    char out[12];
    cFile::GetExtension(out, sizeof out, longName.c_str());
    EXPECT_STREQ(out, "");
}

// The same text as a loose file and as an entry of a zip made by Debian's zip reads as the same
// lines and tokens; numbers agree with glibc's sscanf on each token.
TEST_F(FileTest, LooseFileAndZipEntryReadTheSame)
{
    if (!HaveTool("zip"))
        GTEST_SKIP() << "zip missing";
    std::string text = "first line\r\nsecond\nthird\rstill third\n\n\r\n" + std::string(255, 'w') +
                       "\n" + std::string(256, 'v') +
                       "\n12abc 3.25e2 -0 +7 0x10 1e999 .5 - abc\n\t 42\t\n" + TextLike(20000, 9);
    WriteBytes(m_dir.File("data.txt"), text);
    ASSERT_EQ(Shell(m_dir.Path(), "zip -q -9 t.zip data.txt"), 0);
    cZipArchive zip;
    ASSERT_EQ(zip.SetHome(m_dir.File("t.zip").c_str()), 1);

    auto lines = [&](cFile* file) { return Lines(file, 255); };
    std::unique_ptr<cFile> entry(zip.Open("DATA.TXT"));
    ASSERT_TRUE(entry);
    cDiskFile disk;
    ASSERT_EQ(disk.Open(m_dir.File("data.txt").c_str(), -1), 1);
    EXPECT_EQ(lines(entry.get()), lines(&disk));

    // Tokens: both kinds against sscanf on the token itself.
    std::vector<std::string> tokens;
    {
        std::string current;
        for (char c : text)
        {
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            {
                if (!current.empty())
                    tokens.push_back(current);
                current.clear();
            }
            else
                current += c;
        }
        if (!current.empty())
            tokens.push_back(current);
    }
    std::unique_ptr<cFile> e1(zip.Open("data.txt"));
    cDiskFile d1;
    ASSERT_EQ(d1.Open(m_dir.File("data.txt").c_str(), -1), 1);
    for (size_t k = 0; k < tokens.size(); ++k)
    {
        const bool asFloat = k % 2 == 1;
        if (asFloat)
        {
            float expected = 0, a = 0, b = 0;
            const int r = sscanf(tokens[k].c_str(), "%f", &expected);
            ASSERT_EQ(e1->ReadFloat(&a), r) << tokens[k];
            ASSERT_EQ(d1.ReadFloat(&b), r) << tokens[k];
            if (r == 1)
            {
                EXPECT_EQ(memcmp(&a, &expected, sizeof a), 0) << tokens[k];
                EXPECT_EQ(memcmp(&b, &expected, sizeof b), 0) << tokens[k];
            }
        }
        else
        {
            int expected = 0, a = 0, b = 0;
            const int r = sscanf(tokens[k].c_str(), "%d", &expected);
            ASSERT_EQ(e1->ReadInt(&a), r) << tokens[k];
            ASSERT_EQ(d1.ReadInt(&b), r) << tokens[k];
            if (r == 1)
            {
                EXPECT_EQ(a, expected) << tokens[k];
                EXPECT_EQ(b, expected) << tokens[k];
            }
        }
    }
    int last = 0;
    EXPECT_EQ(e1->ReadInt(&last), d1.ReadInt(&last));
}
