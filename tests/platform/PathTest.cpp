// The Windows-path resolver, the file functions on it, wildcards and sorted folder listings.
#include "platform/Path.h"

#include "support/TestSupport.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
// A small tree with mixed case, including two names that differ only in case (possible here,
// not on Windows).
class PathTest : public testing::Test
{
protected:
    // Builds the tree in a temporary folder and remembers the working folder, which some tests
    // change.
    void SetUp() override
    {
        m_root = m_dir.Path();
        zrtest::WriteFileText(m_dir.File("Game/Data/Cfg/Render.cfg"), "render");
        zrtest::WriteFileText(m_dir.File("Game/Data/Fonts/FontSmall.fnt"), "font");
        // Made directly because it has to start empty; the other folders come into being with the
        // files written into them.
        mkdir(m_dir.File("Game/Save").c_str(), 0777);
        zrtest::WriteFileText(m_dir.File("Mixed/readme.TXT"), "lower");
        zrtest::WriteFileText(m_dir.File("Mixed/README.txt"), "upper");
        char cwd[PATH_MAX];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        m_savedCwd = cwd;
    }

    // The working folder and the drive settings belong to the whole process, so they are put back
    // for the next test. Leaving the temporary folder comes first, before its owner is destroyed
    // along with the fixture.
    void TearDown() override
    {
        ASSERT_EQ(chdir(m_savedCwd.c_str()), 0);
        SetDriveBase(nullptr);
        for (char letter = 'A'; letter <= 'Z'; ++letter)
            SetDriveRoot(letter, nullptr);
    }

    // The Windows spelling of a path below the tree: the temporary folder, then backslashes.
    std::string Win(const std::string& relative) const { return m_root + "\\" + relative; }
    // The expected result on disk, with the real case and forward slashes.
    std::string Disk(const std::string& relative) const { return m_root + "/" + relative; }

    // Collects the names of a search in the order they are delivered. No match gives an empty
    // list; otherwise it also checks that the search ends with ENOENT and that its handle closes.
    static std::vector<std::string> FindAll(const std::string& spec)
    {
        std::vector<std::string> names;
        _finddata_t data;
        const intptr_t handle = _findfirst(spec.c_str(), &data);
        if (handle == -1)
            return names;
        // The first call has already filled in an entry, so it is stored before the next one is
        // requested.
        do
            names.push_back(data.name);
        while (_findnext(handle, &data) == 0);
        EXPECT_EQ(errno, ENOENT);
        EXPECT_EQ(_findclose(handle), 0);
        return names;
    }

    // Owns the temporary folder for the length of one test; the paths built by Win and Disk are
    // only valid while it lives.
    zrtest::TempDir m_dir;
    std::string m_root;
    std::string m_savedCwd;
};

TEST_F(PathTest, ResolvesExistingNamesExactFirstThenIgnoringCase)
{
    struct tCase
    {
        const char* m_windows;
        const char* m_disk;
    };
    const tCase cases[] = {
        {"Game\\Data\\Cfg\\Render.cfg", "Game/Data/Cfg/Render.cfg"},
        {"GAME\\DATA\\CFG\\RENDER.CFG", "Game/Data/Cfg/Render.cfg"},
        {"game/data/fonts/fontsmall.fnt", "Game/Data/Fonts/FontSmall.fnt"},
        {"Game\\\\Data\\\\Fonts\\\\FONTSMALL.FNT", "Game/Data/Fonts/FontSmall.fnt"},
        // An exact entry wins over another that sorts first.
        {"Mixed\\readme.TXT", "Mixed/readme.TXT"},
        {"Mixed\\README.txt", "Mixed/README.txt"},
        // Neither is exact: the first in byte order.
        {"Mixed\\ReadMe.Txt", "Mixed/README.txt"},
        // ".", ".." and trailing dots and spaces as Windows treats them.
        {"Game\\.\\Data\\..\\Save\\", "Game/Save"},
        {"Game\\Data\\Cfg\\render.cfg.", "Game/Data/Cfg/Render.cfg"},
        {"Game\\Data \\Cfg\\render.cfg", "Game/Data/Cfg/Render.cfg"},
    };
    // Win puts the root's forward slashes in front of the backslashes, so each case also mixes
    // both separators.
    for (const tCase& c : cases)
    {
        char out[PATH_MAX];
        EXPECT_EQ(ResolvePathForOpen(Win(c.m_windows).c_str(), out, sizeof out), 1) << c.m_windows;
        EXPECT_EQ(std::string(out), Disk(c.m_disk)) << c.m_windows;
    }
}

TEST_F(PathTest, MissingComponentsFailForOpenAndKeepTheirCaseForCreate)
{
    char out[PATH_MAX];
    errno = 0;
    // The first component matches in another case; the missing folder after it makes the whole
    // lookup fail.
    EXPECT_EQ(ResolvePathForOpen(Win("GAME\\Nope\\X.cfg").c_str(), out, sizeof out), 0);
    EXPECT_EQ(errno, ENOENT);

    // Existing folders take their case from the disk, while the new last name keeps the case it
    // was given.
    EXPECT_EQ(ResolvePathForCreate(Win("GAME\\SAVE\\Profile1.SAV").c_str(), out, sizeof out), 1);
    EXPECT_EQ(std::string(out), Disk("Game/Save/Profile1.SAV"));
    // Several missing levels are no obstacle to resolving; each keeps its spelling.
    EXPECT_EQ(ResolvePathForCreate(Win("game\\NewDir\\Sub\\File.Txt").c_str(), out, sizeof out), 1);
    EXPECT_EQ(std::string(out), Disk("Game/NewDir/Sub/File.Txt"));
    // An existing entry in another case is reused, not doubled.
    EXPECT_EQ(ResolvePathForCreate(Win("game\\data\\cfg\\RENDER.CFG").c_str(), out, sizeof out), 1);
    EXPECT_EQ(std::string(out), Disk("Game/Data/Cfg/Render.cfg"));

    // Starts at the opposite of the expected answer, so the check proves that the flag was
    // written.
    bool exists = true;
    // With true, as for creating, a missing last name still yields a path, and the flag tells that
    // nothing is there yet.
    EXPECT_EQ(ResolvePath(Win("Game\\Save\\x").c_str(), true, &exists), Disk("Game/Save/x"));
    EXPECT_FALSE(exists);
    EXPECT_EQ(ResolvePath(Win("game\\save").c_str(), false, &exists), Disk("Game/Save"));
    EXPECT_TRUE(exists);
}

TEST_F(PathTest, RelativeNamesResolveAgainstTheWorkingFolder)
{
    ASSERT_EQ(chdir(Disk("Game").c_str()), 0);
    char out[PATH_MAX];
    // A relative name gives a relative result; the working folder is not put in front of it.
    EXPECT_EQ(ResolvePathForOpen("data\\CFG\\render.CFG", out, sizeof out), 1);
    EXPECT_EQ(std::string(out), "Data/Cfg/Render.cfg");
    // The first ".." cancels Data and the second climbs out of Game, so one ".." remains. The file
    // name matches neither entry exactly, so the upper-case one wins.
    EXPECT_EQ(ResolvePathForOpen("Data\\..\\..\\MIXED\\readme.txt", out, sizeof out), 1);
    EXPECT_EQ(std::string(out), "../Mixed/README.txt");
    EXPECT_EQ(ResolvePathForOpen(".", out, sizeof out), 1);
    EXPECT_EQ(std::string(out), ".");
}

TEST_F(PathTest, DriveLettersMapToConfiguredRoots)
{
    // Without a root of its own, a drive maps to a folder "drive_" plus the lower-case letter
    // below this base.
    SetDriveBase(m_root.c_str());
    EXPECT_EQ(GetDriveRoot('C'), Disk("drive_c"));
    EXPECT_EQ(GetDriveRoot('c'), Disk("drive_c"));
    // Anything but a letter has no root and gives an empty string.
    EXPECT_EQ(GetDriveRoot('1'), "");

    // Creating on a drive makes its root, as a Windows drive always exists.
    char out[PATH_MAX];
    EXPECT_EQ(ResolvePathForCreate("C:\\NET.log", out, sizeof out), 1);
    EXPECT_EQ(std::string(out), Disk("drive_c/NET.log"));
    struct stat st;
    // Resolving the name above was enough to make the drive's folder, although no file has been
    // written.
    EXPECT_EQ(stat(Disk("drive_c").c_str(), &st), 0);
    EXPECT_EQ(ResolvePathForCreate("c:/qv/save.phy", out, sizeof out), 1);
    EXPECT_EQ(std::string(out), Disk("drive_c/qv/save.phy"));
    // ".." does not climb out of a drive; "C:x" is relative to the drive's root.
    EXPECT_EQ(ResolvePathForCreate("C:\\..\\..\\x.txt", out, sizeof out), 1);
    EXPECT_EQ(std::string(out), Disk("drive_c/x.txt"));
    EXPECT_EQ(ResolvePathForCreate("C:x.txt", out, sizeof out), 1);
    EXPECT_EQ(std::string(out), Disk("drive_c/x.txt"));

    // A drive set on its own, matched ignoring case below it.
    SetDriveRoot('d', Disk("Game/").c_str());
    EXPECT_EQ(ResolvePathForOpen("d:\\data\\cfg\\render.cfg", out, sizeof out), 1);
    EXPECT_EQ(std::string(out), Disk("Game/Data/Cfg/Render.cfg"));
    // A drive whose root does not exist has nothing to open.
    EXPECT_EQ(ResolvePathForOpen("E:\\anything", out, sizeof out), 0);

    // The environment names the base when no setter did.
    SetDriveBase(nullptr);
    setenv("ZR_DRIVE_ROOT", (m_root + "/env/").c_str(), 1);
    EXPECT_EQ(GetDriveRoot('Q'), m_root + "/env/drive_q");
    // A relative base counts from the folder the program started in, not the current one.
    setenv("ZR_DRIVE_ROOT", "relative", 1);
    // Moving away from the starting folder makes the two readings of a relative base differ.
    ASSERT_EQ(chdir(m_root.c_str()), 0);
    EXPECT_EQ(GetDriveRoot('Q'), m_savedCwd + "/relative/drive_q");
    // The environment is shared by the whole process, so the variable must not reach later tests.
    unsetenv("ZR_DRIVE_ROOT");
}

TEST_F(PathTest, LongNamesAndSmallBuffersFailWithATerminatedBuffer)
{
    char out[PATH_MAX];
    // The last name alone is MAX_PATH long, so the limit is exceeded wherever the temporary folder
    // lies.
    const std::string tooLong = Win(std::string(MAX_PATH, 'a'));
    errno = 0;
    EXPECT_EQ(ResolvePathForCreate(tooLong.c_str(), out, sizeof out), 0);
    EXPECT_EQ(errno, ENAMETOOLONG);
    EXPECT_EQ(PathOpen(tooLong.c_str(), "wb"), nullptr);

    char small[8];
    // Filled with a visible character, so a zero in the first byte proves that the failing call
    // terminated the buffer.
    memset(small, 'x', sizeof small);
    errno = 0;
    EXPECT_EQ(ResolvePathForOpen(Win("Game").c_str(), small, sizeof small), 0);
    EXPECT_EQ(errno, ENAMETOOLONG);
    EXPECT_EQ(small[0], 0);

    // An empty or null name is an ordinary failure, not a crash or the current folder.
    EXPECT_EQ(ResolvePathForOpen("", out, sizeof out), 0);
    EXPECT_EQ(ResolvePathForOpen(nullptr, out, sizeof out), 0);
}

TEST_F(PathTest, OpenReadsAnyCaseAndCreatesWithTheGivenCase)
{
    FILE* f = PathOpen(Win("GAME\\DATA\\CFG\\RENDER.CFG").c_str(), "rt");
    ASSERT_NE(f, nullptr);
    char text[16] = {};
    // One byte is held back for the terminator, as fread adds none.
    EXPECT_EQ(fread(text, 1, sizeof text - 1, f), 6u);
    EXPECT_STREQ(text, "render");
    EXPECT_EQ(_filelength(_fileno(f)), 6);
    fclose(f);

    // Appending goes to the existing file, whatever case the name has.
    f = PathOpen(Win("game\\data\\cfg\\render.CFG").c_str(), "at");
    ASSERT_NE(f, nullptr);
    fputs("+more", f);
    fclose(f);
    EXPECT_EQ(zrtest::ReadFileText(Disk("Game/Data/Cfg/Render.cfg")), "render+more");

    f = PathOpen(Win("game\\SAVE\\New.TXT").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fclose(f);
    // The new file keeps its given spelling, while its folder was found under another case.
    EXPECT_EQ(FindAll(Win("Game\\Save\\*")), (std::vector<std::string>{".", "..", "New.TXT"}));

    errno = 0;
    EXPECT_EQ(PathOpen(Win("Game\\Save\\Missing.txt").c_str(), "rb"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    // Opening for writing creates the file but not a missing folder above it.
    EXPECT_EQ(PathOpen(Win("Game\\NoFolder\\New.txt").c_str(), "wb"), nullptr);

    errno = 0;
    // A bad descriptor gives -1 and EBADF, not a length of zero.
    EXPECT_EQ(_filelength(-1), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST_F(PathTest, MakeFolderOneLevelWithTheRuntimeErrors)
{
    // The parent is matched ignoring case, and the new folder keeps the spelling given.
    EXPECT_EQ(_mkdir(Win("game\\SAVE\\Shots").c_str()), 0);
    struct stat st;
    EXPECT_EQ(stat(Disk("Game/Save/Shots").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));

    struct tCase
    {
        const char* m_windows;
        int m_errno;
    };
    const tCase failures[] = {
        {"GAME\\save\\shots", EEXIST},           // exists in another case
        {"Game\\Data\\Cfg\\render.cfg", EEXIST}, // a file of that name
        {"Game\\Nope\\Deep", ENOENT},            // the parent is missing
    };
    for (const tCase& c : failures)
    {
        // Cleared before each case, so a value left by the previous one cannot pass the check.
        errno = 0;
        EXPECT_EQ(_mkdir(Win(c.m_windows).c_str()), -1) << c.m_windows;
        EXPECT_EQ(errno, c.m_errno) << c.m_windows;
    }
}

TEST_F(PathTest, ChangeAndReadTheWorkingFolder)
{
    // The folder is entered under its real name, so reading it back gives the case on disk, not
    // the one typed.
    EXPECT_EQ(_chdir(Win("GAME\\data").c_str()), 0);
    char buffer[PATH_MAX];
    ASSERT_EQ(_getcwd(buffer, sizeof buffer), buffer);
    EXPECT_EQ(std::string(buffer), Disk("Game/Data"));

    // With a null buffer the result is allocated, and the caller has to free it.
    char* allocated = _getcwd(nullptr, 0);
    ASSERT_NE(allocated, nullptr);
    EXPECT_EQ(std::string(allocated), Disk("Game/Data"));
    free(allocated);

    char small[4];
    errno = 0;
    // Four bytes cannot hold an absolute path this long; nothing cut is handed back.
    EXPECT_EQ(_getcwd(small, sizeof small), nullptr);
    EXPECT_EQ(errno, ERANGE);

    errno = 0;
    EXPECT_EQ(_chdir(Win("Game\\Nowhere").c_str()), -1);
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    // A file in place of a folder counts as not found, where a plain POSIX chdir would report
    // ENOTDIR.
    EXPECT_EQ(_chdir(Win("Game\\Data\\Cfg\\Render.cfg").c_str()), -1);
    EXPECT_EQ(errno, ENOENT);
    // Drives are numbered from 1 for A, so 3 is C and 27 lies beyond Z.
    EXPECT_EQ(_chdrive(3), 0);
    EXPECT_EQ(_chdrive(27), -1);
}

TEST_F(PathTest, AccessChecksExistence)
{
    EXPECT_EQ(_access(Win("game\\data\\cfg\\render.cfg").c_str(), 0), 0);
    // Mode 6 asks for reading and writing together.
    EXPECT_EQ(_access(Win("game\\data\\cfg\\render.cfg").c_str(), 6), 0);
    errno = 0;
    EXPECT_EQ(_access(Win("game\\data\\cfg\\nothing.cfg").c_str(), 0), -1);
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    // Only existence (0), writing (2), reading (4) and both (6) are valid modes; the POSIX execute
    // bit is an invalid argument.
    EXPECT_EQ(_access(Win("game").c_str(), 1), -1);
    EXPECT_EQ(errno, EINVAL);
}

TEST_F(PathTest, DeleteFileReportsWindowsErrors)
{
    // Neither entry is exact: the first in byte order goes, the other stays.
    EXPECT_TRUE(DeleteFileA(Win("MIXED\\readme.txt").c_str()));
    EXPECT_EQ(FindAll(Win("Mixed\\*.*")), (std::vector<std::string>{".", "..", "readme.TXT"}));

    struct tCase
    {
        const char* m_windows;
        DWORD m_error;
    };
    // A missing file and a missing folder above it are told apart, unlike errno, which is ENOENT
    // for both. A folder is not deleted but denied.
    const tCase failures[] = {
        {"Game\\Save\\gone.txt", ERROR_FILE_NOT_FOUND},
        {"Game\\NoFolder\\gone.txt", ERROR_PATH_NOT_FOUND},
        {"Game\\Save", ERROR_ACCESS_DENIED},
    };
    for (const tCase& c : failures)
    {
        SetLastError(0);
        EXPECT_FALSE(DeleteFileA(Win(c.m_windows).c_str())) << c.m_windows;
        EXPECT_EQ(GetLastError(), c.m_error) << c.m_windows;
    }
}

// Expects the full path of the running program, so it depends on the executable keeping the name
// checked here.
TEST(Path, ModuleFileNameIsTheExecutableAndCutsSafely)
{
    char buffer[MAX_PATH + 1];
    const DWORD length = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    ASSERT_GT(length, 0u);
    // The returned length does not count the terminator.
    EXPECT_EQ(strlen(buffer), length);
    EXPECT_EQ(buffer[0], '/');
    EXPECT_TRUE(std::string(buffer).ends_with("/test_platform")) << buffer;

    char small[6];
    // When the buffer is too small the result is its size, not the length needed: 6 bytes hold
    // five characters and the terminator.
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), DWORD(sizeof small));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::string(small), std::string(buffer, 5));

    // Only the program itself, named by null, is known; another module handle gives zero.
    int other = 0;
    EXPECT_EQ(GetModuleFileNameA(&other, buffer, sizeof buffer), 0u);
}

TEST(Path, WindowsWildcards)
{
    struct tCase
    {
        const char* m_pattern;
        const char* m_name;
        bool m_match;
    };
    const tCase cases[] = {
        {"*.*", "save", true},
        {"*.*", "a.b.c", true},
        {"*.*", ".", true},
        {"*", "..", true},
        {"save*.*", "save", true},
        {"save*.*", "SAVE12.profile", true},
        {"save*.*", "Save2.PROFILE", true},
        {"save*.*", "mysave.txt", false},
        {"save*", "save", true},
        {"*.txt", "a.TXT", true},
        {"*.txt", "a.b.txt", true},
        {"*.txt", "a.txt.bak", false},
        {"*.ZIP", "data.zip", true},
        {"?.txt", "a.txt", true},
        {"?.txt", "ab.txt", false},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"file?.txt", "file.txt", true},
        {"a??", "a", true},
        {"a??", "abcd", false},
        {"*.", "readme", true},
        {"*.", "read.me", false},
        {".*", "..", true},
        {".*", "abc", false},
        {"*A*", "banana", true},
        {"s*e", "save", true},
        {"s*e", "saved", false},
        {"b.txt", "B.TXT", true},
        {"b.txt", "bb.txt", false},
        {"*.p*", "x.profile", true},
        {"", "x", false},
    };
    for (const tCase& c : cases)
        EXPECT_EQ(WildcardMatch(c.m_pattern, c.m_name), c.m_match)
            << '"' << c.m_pattern << "\" on \"" << c.m_name << '"';
}

TEST_F(PathTest, ListingsAreSortedByUpperCasedNameWithDotsFirst)
{
    // Made in an order unrelated to the expected one.
    for (const char* name :
         {"_under", "Zeta", "same", "B.txt", "#hash", "alpha", "SAME", "Beta", "A.txt"})
        zrtest::WriteFileText(m_dir.File(std::string("List/") + name), name);
    mkdir(m_dir.File("List/Sub").c_str(), 0777);

    // Names compare as if in upper case, which puts "_" after "Z"; compared in lower case it would
    // come before the letters. "SAME" and "same" are equal that way, so byte order decides and the
    // upper-case one comes first.
    const std::vector<std::string> expected = {".",    "..",   "#hash", "A.txt", "alpha", "B.txt",
                                               "Beta", "SAME", "same",  "Sub",   "Zeta",  "_under"};
    EXPECT_EQ(FindAll(Win("LIST\\*.*")), expected);
    EXPECT_EQ(FindAll(Win("list\\*")), expected);

    _finddata_t data;
    // A pattern without wildcards finds the single entry under its real name.
    const intptr_t handle = _findfirst(Win("list\\beta").c_str(), &data);
    ASSERT_NE(handle, -1);
    EXPECT_STREQ(data.name, "Beta");
    EXPECT_EQ(data.attrib, unsigned(_A_ARCH));
    // Each file holds its own name as text, so "Beta" has four bytes.
    EXPECT_EQ(data.size, 4u);
    EXPECT_EQ(_findnext(handle, &data), -1);
    EXPECT_EQ(_findclose(handle), 0);
    // A handle is invalid once closed, and closing it again is reported as an error.
    EXPECT_EQ(_findclose(handle), -1);

    const intptr_t sub = _findfirst(Win("List\\S*").c_str(), &data);
    ASSERT_NE(sub, -1);
    EXPECT_STREQ(data.name, "SAME");
    // The matches are "SAME", "same" and "Sub" in this order, so two steps lead to the folder.
    ASSERT_EQ(_findnext(sub, &data), 0);
    ASSERT_EQ(_findnext(sub, &data), 0);
    EXPECT_STREQ(data.name, "Sub");
    EXPECT_EQ(data.attrib & _A_SUBDIR, unsigned(_A_SUBDIR));
    _findclose(sub);

    errno = 0;
    EXPECT_EQ(_findfirst(Win("List\\*.none").c_str(), &data), -1);
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    // A missing folder looks the same as no match here; the Win32 search tells the two apart.
    EXPECT_EQ(_findfirst(Win("Nowhere\\*.*").c_str(), &data), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(PathTest, RootsListNoDotEntries)
{
    SetDriveBase(m_root.c_str());
    zrtest::WriteFileText(Disk("drive_c/autoexec.bat"), "");
    // A drive's root is an ordinary folder on disk, so its dot entries have to be left out on
    // purpose.
    EXPECT_EQ(FindAll("C:\\*.*"), (std::vector<std::string>{"autoexec.bat"}));
    EXPECT_EQ(FindAll("c:*"), (std::vector<std::string>{"autoexec.bat"}));
    // The same rule holds for the real root of the file system.
    const std::vector<std::string> top = FindAll("/*");
    ASSERT_FALSE(top.empty());
    EXPECT_NE(top[0], ".");
}

TEST_F(PathTest, Win32SearchFindsSaveFilesInOrder)
{
    // Written out of order and with two names that must not match, so both the filter and the
    // sorting are put to the test.
    for (const char* name : {"save1.profile", "profile.cfg", "mysave", "Save2.PROFILE", "save"})
        zrtest::WriteFileText(m_dir.File(std::string("Game/Save/") + name), "12345");

    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA(Win("GAME\\SAVE\\save*.*").c_str(), &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    std::vector<std::string> names;
    do
    {
        names.push_back(data.cFileName);
        EXPECT_EQ(data.dwFileAttributes, DWORD(FILE_ATTRIBUTE_ARCHIVE));
        EXPECT_EQ(data.nFileSizeLow, 5u);
        EXPECT_EQ(data.nFileSizeHigh, 0u);
        EXPECT_STREQ(data.cAlternateFileName, "");
    } while (FindNextFileA(search, &data));
    // The loop ends on a FALSE result; this code tells a normal end from a failed search.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(search));
    // The order is by upper-cased name, where "SAVE" comes before "SAVE1.PROFILE" and that before
    // "SAVE2.PROFILE".
    EXPECT_EQ(names, (std::vector<std::string>{"save", "save1.profile", "Save2.PROFILE"}));

    search = FindFirstFileA(Win("Game\\*").c_str(), &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cFileName, ".");
    EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, DWORD(FILE_ATTRIBUTE_DIRECTORY));
    FindClose(search);

    EXPECT_EQ(FindFirstFileA(Win("Game\\Save\\*.none").c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(FindFirstFileA(Win("Game\\Nowhere\\*.*").c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
    // This handle was closed above, so a second close must fail with an error instead of touching
    // a freed search.
    EXPECT_FALSE(FindClose(search));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST_F(PathTest, SearchTimesUseTheWindowsEpochs)
{
    // 2000-01-01 00:00:00 UTC: Unix 946684800, FILETIME 0x01BF53EB256D4000.
    const std::string file = Disk("Game/Save/old.dat");
    zrtest::WriteFileText(file, "");
    // The first entry is the access time and the second the modification time; both are checked
    // below.
    const timespec times[2] = {{946684800, 0}, {946684800, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

    WIN32_FIND_DATAA win;
    HANDLE search = FindFirstFileA(Win("Game\\Save\\OLD.DAT").c_str(), &win);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    // The entry was copied into win by the search, so the handle can be closed before the data is
    // read.
    FindClose(search);
    // FILETIME counts 100 ns steps from 1601, split into two 32-bit halves: 946684800 +
    // 11644473600 seconds, times ten million.
    EXPECT_EQ(win.ftLastWriteTime.dwHighDateTime, 0x01BF53EBu);
    EXPECT_EQ(win.ftLastWriteTime.dwLowDateTime, 0x256D4000u);
    EXPECT_EQ(win.ftLastAccessTime.dwHighDateTime, 0x01BF53EBu);

    _finddata_t data;
    const intptr_t handle = _findfirst(Win("Game\\Save\\OLD.DAT").c_str(), &data);
    ASSERT_NE(handle, -1);
    _findclose(handle);
    // The runtime's search reports the same moment in plain Unix seconds.
    EXPECT_EQ(data.time_write, 946684800);
}
} // namespace
