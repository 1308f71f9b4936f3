// The folder archive on real temporary trees: its directory equals `find home -type f`, its
// order does not depend on the order files were made in, opens reach the real (case-sensitive)
// file, whole-name tests are exact, nothing outside the home can be reached, and the used-file
// listings follow what was opened.
#include "FileTestHelpers.h"
#include "foundation/file/DiskArchive.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace filetest;
namespace fs = std::filesystem;

namespace
{
std::string Key(std::string name)
{
    for (char& c : name)
    {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        if (c == '/')
            c = '\\';
    }
    return name;
}
} // namespace

TEST(DiskArchive, DirectoryOfANestedTreeAndItsSearches)
{
    zrtest::TempDir dir;
    MakeFile(dir.File("home/a.txt"), "A");
    MakeFile(dir.File("home/Sub/b.txt"), "B");
    MakeFile(dir.File("home/Sub/bb.txt"), "BB");
    MakeFile(dir.File("home/Sub/Deep/c.txt"), "C");
    cDiskArchive archive(cDiskArchive::MODE_DIRECTORY);
    ASSERT_EQ(archive.SetHome(dir.File("home").c_str()), 1);
    EXPECT_EQ(EntryNames(archive),
              (std::vector<std::string>{"A.TXT", "SUB\\B.TXT", "SUB\\BB.TXT", "SUB\\DEEP\\C.TXT"}));
    EXPECT_STREQ(archive.GetEntry(1)->m_extension, "TXT");

    // Pattern search: substrings, in directory order; lower case and slashes work too.
    std::vector<std::string> found;
    for (const char* n = archive.FindFirst(".txt"); n; n = archive.FindNext())
        found.push_back(n);
    EXPECT_EQ(found, EntryNames(archive));
    EXPECT_EQ(archive.FindNext(), nullptr);
    EXPECT_STREQ(archive.FindFirst("sub/deep"), "SUB\\DEEP\\C.TXT");
    EXPECT_STREQ(archive.FindFirst("B.TXT"), "SUB\\B.TXT");
    EXPECT_STREQ(archive.FindNext(), "SUB\\BB.TXT"); // the substring rule, kept for listings

    // Whole names are exact.
    EXPECT_EQ(archive.HasFile("sub/b.txt"), 1);
    EXPECT_EQ(archive.HasFile("B.TXT"), 0);
    EXPECT_EQ(archive.HasFile("SUB\\B"), 0);
    EXPECT_EQ(archive.HasFile("SUB\\B.TXT\\"), 0);
    std::unique_ptr<cFile> file(archive.Open("sub\\deep/C.TXT"));
    ASSERT_TRUE(file);
    EXPECT_EQ(ReadAll(file.get()), "C");
    EXPECT_EQ(archive.Open("B.TXT"), nullptr);
}

TEST(DiskArchive, DirectoryEqualsFindAndOpensTheRealFiles)
{
    zrtest::TempDir dir;
    const std::string home = dir.File("Home Dir");
    MakeFile(home + "/Sub/b.TXT", "real b");
    MakeFile(home + "/Mixed Case/Some File.Dat", "spaces");
    MakeFile(home + "/\xC3\xA9t\xC3\xA9/caf\xC3\xA9.txt", "utf8");
    MakeFile(home + "/x/y/z/w/deep.bin", "deep");
    MakeFile(home + "/.hidden", "dot");
    MakeFile(home + "/empty.txt", "");
    fs::create_directories(home + "/Empty Folder");
    fs::create_symlink(home, home + "/x/loop");                  // a folder link back up
    fs::create_symlink(home + "/Sub/b.TXT", home + "/link.txt"); // a file link
    fs::create_symlink(home + "/nowhere", home + "/dangling");

    cDiskArchive archive(cDiskArchive::MODE_DIRECTORY);
    ASSERT_EQ(archive.SetHome(home.c_str()), 1);

    std::string listing;
    // Links count as what they lead to; find stops at the loop with a complaint, as the walk
    // stops at the folder it has walked already.
    ASSERT_EQ(zrtest::RunCommand(
                  "cd " + Quote(home) + " && { find -L . -type f 2>/dev/null; true; }", &listing),
              0);
    std::set<std::string> expected;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);)
        expected.insert(Key(line.substr(2)));
    std::vector<std::string> names = EntryNames(archive);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);
    EXPECT_EQ(names.size(), expected.size());

    // Names of any case reach the real file on the case-sensitive disk.
    std::unique_ptr<cFile> b(archive.Open("sub/b.txt"));
    ASSERT_TRUE(b);
    EXPECT_EQ(ReadAll(b.get()), "real b");
    std::unique_ptr<cFile> spaces(archive.Open("MIXED CASE\\SOME FILE.DAT"));
    ASSERT_TRUE(spaces);
    EXPECT_EQ(ReadAll(spaces.get()), "spaces");
    std::unique_ptr<cFile> utf8(archive.Open("\xC3\xA9T\xC3\xA9\\CAF\xC3\xA9.TXT"));
    ASSERT_TRUE(utf8);
    EXPECT_EQ(ReadAll(utf8.get()), "utf8");
    std::unique_ptr<cFile> empty(archive.Open("empty.txt"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->GetSize(), 0);
    std::unique_ptr<cFile> link(archive.Open("link.txt"));
    ASSERT_TRUE(link);
    EXPECT_EQ(ReadAll(link.get()), "real b");
    EXPECT_EQ(archive.HasFile("dangling"), 0);
    EXPECT_EQ(archive.HasFile("x\\loop\\sub\\b.txt"), 0);
}

TEST(DiskArchive, AHomeOfLinksShowsWhatTheyLeadTo)
{
    // The layout of a packaged install: the home's folders and files are links into a store,
    // two of them lead to the same folder, and one folder links back to the home.
    zrtest::TempDir dir;
    const std::string store = dir.File("store"), home = dir.File("home");
    MakeFile(store + "/cfg/render.cfg", "WIDTH = 800");
    MakeFile(store + "/fonts/a.fnt", "font");
    MakeFile(store + "/bsp/demo.bsp", "level");
    fs::create_directories(home + "/Fonts");
    fs::create_symlink(store + "/cfg", home + "/Cfg");
    fs::create_symlink(store + "/fonts/a.fnt", home + "/Fonts/a.fnt");
    fs::create_symlink(store + "/bsp", home + "/Bsp");
    fs::create_symlink(store + "/bsp", home + "/Levels");
    fs::create_symlink(home, home + "/Fonts/up");

    cDiskArchive archive(cDiskArchive::MODE_DIRECTORY);
    cLogRecorder log;
    ASSERT_EQ(archive.SetHome(home.c_str()), 1);
    const std::vector<std::string> names = EntryNames(archive);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
              (std::set<std::string>{"BSP\\DEMO.BSP", "CFG\\RENDER.CFG", "FONTS\\A.FNT"}));
    EXPECT_EQ(names.size(), 3u);
    EXPECT_TRUE(log.HasPart("Folder 'Fonts/up' in '"));
    EXPECT_TRUE(log.HasPart("Folder 'Levels' in '"));
    for (const auto& [name, text] :
         {std::pair<const char*, const char*>{"cfg/render.cfg", "WIDTH = 800"},
          {"FONTS\\A.FNT", "font"},
          {"bsp\\demo.bsp", "level"}})
    {
        std::unique_ptr<cFile> file(archive.Open(name));
        ASSERT_TRUE(file) << name;
        EXPECT_EQ(ReadAll(file.get()), text);
    }
}

TEST(DiskArchive, OrderDoesNotDependOnCreationOrder)
{
    const std::vector<std::string> files = {"b.txt",  "A.txt",     "c/z.txt", "C/a.txt",
                                            "_u.txt", "a/b/c.txt", "a.zip",   "Z.zip"};
    std::vector<std::vector<std::string>> orders;
    for (int round = 0; round < 3; ++round)
    {
        zrtest::TempDir dir;
        std::vector<std::string> order = files;
        if (round == 1)
            std::reverse(order.begin(), order.end());
        if (round == 2)
            std::rotate(order.begin(), order.begin() + 3, order.end());
        for (const auto& f : order)
            MakeFile(dir.File("h/" + f), f);
        cDiskArchive archive(cDiskArchive::MODE_DIRECTORY);
        ASSERT_EQ(archive.SetHome(dir.File("h").c_str()), 1);
        orders.push_back(EntryNames(archive));
    }
    EXPECT_EQ(orders[0], orders[1]);
    EXPECT_EQ(orders[0], orders[2]);
    // Each folder sorted by upper-cased name, subfolders expanded where they fall.
    // The folder A sorts before A.TXT (a prefix first), and of the folders C and c the upper
    // one comes first.
    EXPECT_EQ(orders[0], (std::vector<std::string>{"A\\B\\C.TXT", "A.TXT", "A.ZIP", "B.TXT",
                                                   "C\\A.TXT", "C\\Z.TXT", "Z.ZIP", "_U.TXT"}));
}

TEST(DiskArchive, NamesDifferingOnlyInCaseShareOneKey)
{
    zrtest::TempDir dir;
    MakeFile(dir.File("h/x.txt"), "lower");
    MakeFile(dir.File("h/X.TXT"), "upper");
    cLogRecorder log;
    cDiskArchive archive(cDiskArchive::MODE_DIRECTORY);
    ASSERT_EQ(archive.SetHome(dir.File("h").c_str()), 1);
    EXPECT_EQ(archive.GetEntryCount(), 2);
    // Byte order breaks the tie: "X.TXT" comes first and wins; the clash is logged.
    std::unique_ptr<cFile> file(archive.Open("x.txt"));
    ASSERT_TRUE(file);
    EXPECT_EQ(ReadAll(file.get()), "upper");
    EXPECT_TRUE(log.HasPart("differ only in case"));
}

TEST(DiskArchive, UsedAndUnusedListings)
{
    zrtest::TempDir dir;
    MakeFile(dir.File("h/a.txt"), "A");
    MakeFile(dir.File("h/Sub/b.txt"), "B");
    MakeFile(dir.File("h/Sub/Deep/c.txt"), "C");
    cDiskArchive archive(cDiskArchive::MODE_DIRECTORY);
    const std::string home = dir.File("h");
    ASSERT_EQ(archive.SetHome(home.c_str()), 1);
    delete archive.Open("SUB\\B.TXT");
    // A missing name marks nothing; a vanished file still counts as used.
    EXPECT_EQ(archive.Open("nothing.txt"), nullptr);
    fs::remove(dir.File("h/Sub/Deep/c.txt"));
    EXPECT_EQ(archive.Open("sub/deep/c.txt"), nullptr);

    cLogRecorder log;
    archive.ShowUsedFiles();
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Archive : " + home + "\n", "SUB\\B.TXT\n",
                                                     "SUB\\DEEP\\C.TXT\n"}));
    log.Clear();
    archive.ShowUnusedFiles();
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Archive : " + home + "\n", "A.TXT\n"}));
}

TEST(DiskArchive, MissingHomeGivesAnEmptyDirectory)
{
    zrtest::TempDir dir;
    cDiskArchive archive(cDiskArchive::MODE_DIRECTORY);
    EXPECT_EQ(archive.SetHome(dir.File("nowhere").c_str()), 1);
    EXPECT_EQ(archive.GetEntryCount(), 0);
    EXPECT_EQ(archive.Open("a.txt"), nullptr);
    EXPECT_EQ(archive.FindFirst(""), nullptr);
    // A home given as a Windows name with a drive letter remembers the drive.
    cDiskArchive drive(cDiskArchive::MODE_DIRECTORY);
    EXPECT_EQ(drive.SetHome("C:\\Game\\Data\\"), 1);
    EXPECT_EQ(drive.GetDrive(), 'C');
    // A home longer than the path field is refused, not cut.
    cDiskArchive tooLong(cDiskArchive::MODE_DIRECTORY);
    EXPECT_EQ(tooLong.SetHome(std::string(400, 'a').c_str()), 0);
}

TEST(DiskArchive, NothingOutsideTheHomeIsReachable)
{
    zrtest::TempDir dir;
    MakeFile(dir.File("outside.txt"), "secret");
    MakeFile(dir.File("h/in/inside.txt"), "inside");
    for (int mode : {int(cDiskArchive::MODE_DIRECTORY), int(cDiskArchive::MODE_DIRECT)})
    {
        SCOPED_TRACE(mode);
        cDiskArchive archive(mode);
        ASSERT_EQ(archive.SetHome(dir.File("h").c_str()), 1);
        const std::string outside = dir.File("outside.txt");
        const char* names[] = {"..\\outside.txt",       "../outside.txt", "in\\..\\..\\outside.txt",
                               "in/.../../outside.txt", outside.c_str(),  "C:\\outside.txt",
                               "\\outside.txt"};
        for (const char* name : names)
        {
            EXPECT_EQ(archive.Open(name), nullptr) << name;
            EXPECT_EQ(archive.HasFile(name), 0) << name;
        }
        std::unique_ptr<cFile> inside(archive.Open("IN/INSIDE.TXT"));
        ASSERT_TRUE(inside);
        EXPECT_EQ(ReadAll(inside.get()), "inside");
        EXPECT_EQ(archive.HasFile("in\\inside.txt"), 1);
    }
    EXPECT_FALSE(cDiskArchive::IsSafeRelativeName(""));
    EXPECT_FALSE(cDiskArchive::IsSafeRelativeName("a/ . ./b"));
    EXPECT_TRUE(cDiskArchive::IsSafeRelativeName("a/.b/c..d/.x"));
}

TEST(DiskArchive, DirectModeRecordsDiskAccesses)
{
    zrtest::TempDir dir;
    MakeFile(dir.File("h/a.txt"), "A");
    MakeFile(dir.File("h/b.wav"), "B");
    cDiskArchive archive(cDiskArchive::MODE_DIRECT);
    const std::string home = dir.File("h");
    ASSERT_EQ(archive.SetHome(home.c_str()), 1);
    archive.SetTrace(1);
    delete archive.Open("A.TXT");
    EXPECT_EQ(archive.Open("missing.txt"), nullptr);
    // The folder search of direct mode: the operating system's, over the pattern.
    EXPECT_STREQ(archive.FindFirst("*.wav"), "b.wav");
    EXPECT_EQ(archive.FindNext(), nullptr);
    EXPECT_EQ(archive.GetFoundPath(), "");

    cLogRecorder log;
    archive.ShowUsedFiles();
    const std::vector<std::string> expected = {"Archive : " + home + "\n",
                                               "Disk access records: \n", home + "\\A.TXT\n",
                                               home + "\\missing.txt\n"};
    EXPECT_EQ(log.Lines(), expected);
}

TEST(DiskArchive, TwentyThousandEntriesWalkAndLookUp)
{
    zrtest::TempDir dir;
    const std::string home = dir.File("big");
    for (int folder = 0; folder < 20; ++folder)
    {
        fs::create_directories(home + "/F" + std::to_string(folder));
        for (int i = 0; i < 1000; ++i)
        {
            FILE* f =
                fopen((home + "/F" + std::to_string(folder) + "/file" + std::to_string(i) + ".tga")
                          .c_str(),
                      "wb");
            ASSERT_TRUE(f);
            fclose(f);
        }
    }
    cDiskArchive archive(cDiskArchive::MODE_DIRECTORY);
    ASSERT_EQ(archive.SetHome(home.c_str()), 1);
    ASSERT_EQ(archive.GetEntryCount(), 20000);
    for (int folder = 0; folder < 20; folder += 7)
        for (int i = 0; i < 1000; i += 97)
        {
            std::string name = "f";
            name += std::to_string(folder);
            name += "/FILE";
            name += std::to_string(i);
            name += ".TGA";
            EXPECT_EQ(archive.HasFile(name.c_str()), 1) << name;
        }
    EXPECT_EQ(archive.HasFile("f0/file1000.tga"), 0);
}
