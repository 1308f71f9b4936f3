// The file-backed registry: results of every case, key creation, hostile values, the file's
// atomic replacement, its parser, and the system error texts.
#include "platform/Registry.h"

#include "support/TestSupport.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
// Exercises the registry functions against a store kept as a text file, and checks results from
// three sides: the calls' return codes, the raw file text, and that text parsed again by
// cRegistryStore. The fixture points the layer at a file in a temporary folder before each test
// and drops that setting afterwards; its Set and Get helpers do the common open, access and close
// sequence. Tests outside the fixture cover the parser on text in memory, the choice of the file's
// path and the error texts. The path setting and the environment are shared by the whole process,
// so tests must restore them.
const char* const kProductKey = "Software\\Brannock Rirar\\Kelto labs\\Vardel Dira (mature)";

class RegistryTest : public testing::Test
{
protected:
    // Redirects the registry to this test's own file. Without it the calls would go to the file
    // chosen from the environment, which may be the user's real one.
    void SetUp() override
    {
        m_file = m_dir.File("config/zr/registry.ini");
        SetRegistryFile(m_file.c_str());
    }
    // A null path drops the override, so GetRegistryFile goes back to the environment instead of
    // keeping this test's path for later tests.
    void TearDown() override { SetRegistryFile(nullptr); }

    // Sets a value below HKEY_LOCAL_MACHINE, creating the key.
    LONG Set(const char* subKey, const std::string& name, DWORD type, const std::string& bytes)
    {
        HKEY key = nullptr;
        // Opens the key if it exists already, so repeated Set calls on one path add to the same
        // key. Either step's error code is returned as it is, which lets tests expect failures
        // such as ERROR_BADDB through this helper.
        LONG result =
            RegCreateKeyEx(HKEY_LOCAL_MACHINE, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                           KEY_ALL_ACCESS, nullptr, &key, nullptr);
        if (result != ERROR_SUCCESS)
            return result;
        // The length comes from the string and no terminator is added. A caller who wants one
        // stored has to count it: std::string("abc", 4) stores three letters and the zero.
        result = RegSetValueEx(key, name.c_str(), 0, type,
                               reinterpret_cast<const BYTE*>(bytes.data()), DWORD(bytes.size()));
        RegCloseKey(key);
        return result;
    }

    // Reads a value the way the game does: open for querying, query, close.
    LONG Get(const char* subKey, const std::string& name, DWORD* type, std::string* bytes)
    {
        HKEY key = nullptr;
        LONG result = RegOpenKeyEx(HKEY_LOCAL_MACHINE, subKey, 0, KEY_QUERY_VALUE, &key);
        if (result != ERROR_SUCCESS)
            return result;
        DWORD size = 0;
        // The first query has no buffer and asks for the size alone; the second one fills a string
        // of exactly that size. On failure *bytes keeps its former content, so tests compare it
        // after a successful result.
        result = RegQueryValueEx(key, name.c_str(), nullptr, type, nullptr, &size);
        if (result == ERROR_SUCCESS)
        {
            bytes->assign(size, '\0');
            result = RegQueryValueEx(key, name.c_str(), nullptr, type,
                                     reinterpret_cast<BYTE*>(bytes->data()), &size);
        }
        RegCloseKey(key);
        return result;
    }

    // Lists the folder that holds the registry file, without the two dot entries, so a test can
    // notice temporary files left behind. A folder that can't be opened gives an empty list.
    // readdir promises no order, so a comparison with more than one name would need sorting first.
    std::vector<std::string> FolderEntries() const
    {
        std::vector<std::string> names;
        DIR* dir = opendir(m_dir.File("config/zr").c_str());
        if (!dir)
            return names;
        while (dirent* e = readdir(dir))
            if (strcmp(e->d_name, ".") && strcmp(e->d_name, ".."))
                names.push_back(e->d_name);
        closedir(dir);
        return names;
    }

    zrtest::TempDir m_dir;
    std::string m_file;
};

// Walks the size protocol of RegQueryValueEx with a 4-byte value. With a 3-byte buffer the call
// returns ERROR_MORE_DATA, sets size to 4 and leaves the buffer alone; with 100 bytes it succeeds
// and lowers size to 4. A missing value leaves size as it was passed in.
TEST_F(RegistryTest, QueryResultsByKeyValueAndBuffer)
{
    ASSERT_EQ(Set(kProductKey, "Path1", REG_SZ, std::string("abc", 4)), ERROR_SUCCESS);

    struct tCase
    {
        bool m_keyExists;
        bool m_valueExists;
        int m_buffer; // -1: no buffer, only the size is asked
        LONG m_result;
        DWORD m_size; // *size after the call
    };
    // The -1 and 0 rows differ on purpose: a null buffer is a question about the size and
    // succeeds, while a real buffer of length 0 is too small and gives ERROR_MORE_DATA. Both
    // report 4.
    const tCase cases[] = {
        {false, false, 16, ERROR_FILE_NOT_FOUND, 16},
        {true, false, 16, ERROR_FILE_NOT_FOUND, 16},
        {true, false, -1, ERROR_FILE_NOT_FOUND, 0},
        {true, true, -1, ERROR_SUCCESS, 4},
        {true, true, 0, ERROR_MORE_DATA, 4},
        {true, true, 3, ERROR_MORE_DATA, 4},
        {true, true, 4, ERROR_SUCCESS, 4},
        {true, true, 100, ERROR_SUCCESS, 4},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.m_keyExists << c.m_valueExists << " " << c.m_buffer);
        HKEY key = nullptr;
        const std::string subKey = std::string(kProductKey) + (c.m_keyExists ? "" : "\\Missing");
        const LONG opened =
            RegOpenKeyEx(HKEY_LOCAL_MACHINE, subKey.c_str(), 0, KEY_QUERY_VALUE, &key);
        // For a missing key the open itself must fail, so there is no handle to query or close,
        // and the row's buffer and size go unchecked.
        if (!c.m_keyExists)
        {
            EXPECT_EQ(opened, c.m_result);
            continue;
        }
        ASSERT_EQ(opened, ERROR_SUCCESS);
        BYTE buffer[128];
        // The fill pattern differs from the stored bytes, so the ERROR_MORE_DATA check below can
        // tell an untouched buffer from a partly filled one.
        memset(buffer, 0xCC, sizeof buffer);
        DWORD size = c.m_buffer < 0 ? 0 : DWORD(c.m_buffer);
        DWORD type = 0;
        const LONG result = RegQueryValueEx(key, c.m_valueExists ? "Path1" : "Path2", nullptr,
                                            &type, c.m_buffer < 0 ? nullptr : buffer, &size);
        EXPECT_EQ(result, c.m_result);
        EXPECT_EQ(size, c.m_size);
        if (result == ERROR_SUCCESS)
        {
            EXPECT_EQ(type, DWORD(REG_SZ));
        }
        if (result == ERROR_SUCCESS && c.m_buffer >= 0)
        {
            EXPECT_EQ(memcmp(buffer, "abc", 4), 0);
        }
        if (result == ERROR_MORE_DATA)
        {
            EXPECT_EQ(buffer[0], 0xCC); // nothing copied
        }
        EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    }
}

// Creating a deep path has to make the levels above it too. The disposition reports whether the
// last level was new: the first call creates \Parental, while the later call on a parent, spelled
// in capitals, reports an existing key.
TEST_F(RegistryTest, CreatingAKeyCreatesTheWholePath)
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    const std::string parental = std::string(kProductKey) + "\\Parental";
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, parental.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                             nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, DWORD(REG_CREATED_NEW_KEY));
    RegCloseKey(key);

    // Every level exists now, found in any case; other roots are separate.
    for (const char* path :
         {"Software", "SOFTWARE\\brannock rirar", "software\\Brannock Rirar\\KELTO LABS",
          kProductKey, "Software\\Brannock Rirar\\Kelto labs\\Vardel Dira (mature)\\parental"})
    {
        EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key), ERROR_SUCCESS) << path;
        RegCloseKey(key);
    }
    // The same name under another root must not be found, so lookups have to take the root into
    // account.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);

    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\BRANNOCK RIRAR", 0, nullptr, 0,
                             KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, DWORD(REG_OPENED_EXISTING_KEY));
    // Relative to an open key, with the case of the first creation kept in the file.
    HKEY child = nullptr;
    ASSERT_EQ(RegCreateKeyEx(key, "Extra\\Deeper", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child,
                             &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, DWORD(REG_CREATED_NEW_KEY));
    RegCloseKey(child);
    RegCloseKey(key);
    // The parent handle was opened in capitals, yet the new child's header must carry the parent's
    // first spelling. That shows the stored name is used, not the text the handle was opened with.
    const std::string text = zrtest::ReadFileText(m_file);
    EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\Software\\Brannock Rirar\\Extra\\Deeper]\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\Software\\Brannock Rirar\\Kelto labs\\Vardel Dira "
                        "(mature)\\Parental]\n"),
              std::string::npos);
}

TEST_F(RegistryTest, ValueNamesIgnoreCaseAndValuesCanBeDeleted)
{
    ASSERT_EQ(Set(kProductKey, "Path1", REG_SZ, std::string("first", 6)), ERROR_SUCCESS);
    // Same value name in another case: this must overwrite the data of the first value and not add
    // a second one.
    ASSERT_EQ(Set(kProductKey, "PATH1", REG_SZ, std::string("second", 7)), ERROR_SUCCESS);
    DWORD type = 0;
    std::string bytes;
    ASSERT_EQ(Get(kProductKey, "path1", &type, &bytes), ERROR_SUCCESS);
    EXPECT_EQ(bytes, std::string("second", 7));
    // A separate store parses the file, so this checks what was written to disk and not just what
    // the calls return. The root is spelled in small letters here because FindKey ignores case for
    // the whole path.
    cRegistryStore store;
    store.Parse(zrtest::ReadFileText(m_file));
    const cRegistryStore::tKey* key =
        store.FindKey(std::string("hkey_local_machine\\") + kProductKey);
    ASSERT_NE(key, nullptr);
    ASSERT_EQ(key->m_values.size(), 1u);
    EXPECT_EQ(key->m_values[0].m_name, "Path1"); // the first spelling stays

    HKEY handle = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_ALL_ACCESS, &handle),
              ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValue(handle, "PATH1"), ERROR_SUCCESS);
    // Deleting again reports a missing value, which proves the first call removed it and that a
    // repeat isn't silently accepted.
    EXPECT_EQ(RegDeleteValue(handle, "PATH1"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(handle);
    EXPECT_EQ(Get(kProductKey, "Path1", &type, &bytes), ERROR_FILE_NOT_FOUND);
}

// Access rights are fixed when a handle is opened and checked on each call: a query handle can't
// set or delete, and a set handle can't query. Both handles name the same key, so a write through
// one shows through the other.
TEST_F(RegistryTest, HandlesKeepTheirRights)
{
    ASSERT_EQ(Set(kProductKey, "Lock", REG_SZ, std::string("", 1)), ERROR_SUCCESS);
    HKEY query = nullptr, write = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_QUERY_VALUE, &query),
              ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_SET_VALUE, &write),
              ERROR_SUCCESS);
    const BYTE one[] = "1";
    EXPECT_EQ(RegSetValueEx(query, "Lock", 0, REG_SZ, one, 2), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValue(query, "Lock"), ERROR_ACCESS_DENIED);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueEx(write, "Lock", nullptr, nullptr, nullptr, &size),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegSetValueEx(write, "Lock", 0, REG_SZ, one, 2), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueEx(query, "Lock", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    // Two bytes, the digit and its terminator, were written through the other handle after this
    // one was opened.
    EXPECT_EQ(size, 2u);

    EXPECT_EQ(RegCloseKey(query), ERROR_SUCCESS);
    // A closed handle must be recognised as dead, both when closed a second time and when used for
    // a query.
    EXPECT_EQ(RegCloseKey(query), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueEx(query, "Lock", nullptr, nullptr, nullptr, &size),
              ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(write), ERROR_SUCCESS);
    // The predefined roots aren't opened by the caller, so closing one succeeds. Other tests go on
    // using it afterwards.
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
    HKEY none = nullptr;
    // A null output pointer is refused even though the key exists, since the handle could not be
    // handed back.
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_READ, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegOpenKeyEx(reinterpret_cast<HKEY>(uintptr_t(0x80000005)), "x", 0, KEY_READ, &none),
              ERROR_INVALID_HANDLE);
}

// Names and data full of the file's own syntax (brackets, equals signs, comment marks, percent
// signs, line breaks) must come back byte for byte with their type. Since the file is line-based,
// a value that isn't escaped properly could end its line early or pass for a key header.
TEST_F(RegistryTest, HostileNamesAndValuesRoundTrip)
{
    std::string allBytes;
    for (int i = 0; i < 256; ++i)
        allBytes.push_back(char(i));
    struct tCase
    {
        std::string m_name;
        DWORD m_type;
        std::string m_data;
    };
    // Lengths are given explicitly because the terminator is part of the data. "abc" is stored
    // with no terminator (3 bytes) and with two (5 bytes), and "empty" has no bytes at all;
    // reading must not add or drop a zero. "short dword" has 2 bytes instead of the usual 4 and
    // must still keep its type.
    const std::vector<tCase> cases = {
        {"", REG_SZ, std::string("default", 8)},
        {"=", REG_SZ, std::string("a=b=c", 6)},
        {"[HKEY_LOCAL_MACHINE\\Evil]", REG_SZ, std::string("[x]\n[HKEY_CURRENT_USER]\n", 25)},
        {";not a comment", REG_SZ, std::string(";", 2)},
        {"#neither", REG_EXPAND_SZ, std::string("%PATH%\\x", 9)},
        {" spaced ", REG_SZ, std::string("  both ends  ", 14)},
        {"line\nbreak\r\n", REG_SZ, std::string("one\ntwo\r\nthree\r", 16)},
        {"percent%41", REG_SZ, std::string("%41%%", 6)},
        {"no terminator", REG_SZ, std::string("abc", 3)},
        {"two terminators", REG_SZ, std::string("abc\0\0", 5)},
        {"empty", REG_SZ, std::string()},
        {"all bytes", REG_BINARY, allBytes},
        {"zeros", REG_BINARY, std::string("\0\0\xff", 3)},
        {"count", REG_DWORD, std::string("\x2a\0\0\0", 4)},
        {"short dword", REG_DWORD, std::string("\x01\x02", 2)},
        {"odd type", 0xFFFFFFFF, std::string("\x80\x81", 2)},
        {"utf8 \xC3\xA9", REG_SZ, std::string("/home/jos\xC3\xA9/game", 17)},
    };
    for (const tCase& c : cases)
        ASSERT_EQ(Set("Software\\Hostile", c.m_name, c.m_type, c.m_data), ERROR_SUCCESS)
            << c.m_name;
    // Reading starts after all the writes, so a value damaged by a later write to the same file is
    // caught as well.
    for (const tCase& c : cases)
    {
        DWORD type = 0;
        std::string bytes;
        ASSERT_EQ(Get("Software\\Hostile", c.m_name, &type, &bytes), ERROR_SUCCESS) << c.m_name;
        EXPECT_EQ(type, c.m_type) << c.m_name;
        EXPECT_EQ(bytes, c.m_data) << c.m_name;
    }

    const std::string text = zrtest::ReadFileText(m_file);
    // The four bytes 2a 00 00 00 are little-endian, so the number is written as 0000002a.
    EXPECT_NE(text.find("count=dword:0000002a\n"), std::string::npos) << text;
    cRegistryStore store;
    store.Parse(text);
    EXPECT_EQ(store.BadLines(), 0);
    // Parsing and writing again must give the identical text; otherwise merely rewriting the file
    // would change values nobody touched.
    EXPECT_EQ(store.Serialize(), text);
    // The keys the hostile texts spell were not made.
    EXPECT_EQ(store.FindKey("HKEY_LOCAL_MACHINE\\Evil"), nullptr);
    ASSERT_NE(store.FindKey("HKEY_LOCAL_MACHINE\\Software\\Hostile"), nullptr);
    // The count catches a value that was split in two, merged with another or lost.
    EXPECT_EQ(store.FindKey("HKEY_LOCAL_MACHINE\\Software\\Hostile")->m_values.size(),
              cases.size());
}

// Forces a write to fail partway and checks that the old file survives whole. The limit is set in
// a forked child because it holds for a whole process and would otherwise hamper the tests that
// follow.
TEST_F(RegistryTest, FailedWriteLeavesTheOldFile)
{
    ASSERT_EQ(Set(kProductKey, "Path1", REG_SZ, std::string("/opt/game", 10)), ERROR_SUCCESS);
    const std::string before = zrtest::ReadFileText(m_file);

    // A child whose files may not grow past 4 KiB tries to store 64 KiB.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
        // Passing the file size limit raises SIGXFSZ, which kills the process by default. Ignored,
        // it lets the write fail with an error that the registry code can report.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        const LONG result = Set(kProductKey, "Big", REG_BINARY, std::string(65536, 'x'));
        // The result travels as the exit status, since a failed expectation in the child would not
        // reach the parent's test run. _exit also skips exit handlers and the flushing of output
        // buffers copied from the parent.
        _exit(result == LONG(ERROR_CANTWRITE) ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(zrtest::ReadFileText(m_file), before);
    // The registry file must be alone in its folder: a failed write may not leave a temporary file
    // behind.
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"registry.ini"});
    DWORD type = 0;
    std::string bytes;
    EXPECT_EQ(Get(kProductKey, "Big", &type, &bytes), ERROR_FILE_NOT_FOUND);
}

// Edits made directly to the file must show in the next call, without any reload. The text also
// has a byte order mark, CRLF line ends, blanks after the header and an indented comment, all of
// which must be accepted.
TEST_F(RegistryTest, ValuesWrittenByOthersAreSeenAtOnce)
{
    // The installer's contract: a file written by hand.
    zrtest::WriteFileText(m_file, "\xEF\xBB\xBF; written by the installer\r\n"
                                  "[HKEY_LOCAL_MACHINE\\Software\\Brannock Rirar\\Kelto labs\\"
                                  "Vardel Dira (mature)]   \r\n"
                                  "Path1=sz:/opt/zr\r\n"
                                  "  # an indented comment\r\n");
    DWORD type = 0;
    std::string bytes;
    ASSERT_EQ(Get(kProductKey, "Path1", &type, &bytes), ERROR_SUCCESS);
    // The file's text has 7 characters; the sz form adds the terminator, which makes 8 bytes.
    EXPECT_EQ(bytes, std::string("/opt/zr", 8));

    // A key removed from the file under an open handle.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    zrtest::WriteFileText(m_file, "");
    DWORD size = 0;
    // The handle is still open but its key is gone from the file. That is reported as a deleted
    // key, not as a missing value, and the set below must fail too instead of bringing the key
    // back.
    EXPECT_EQ(RegQueryValueEx(key, "Path1", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    const BYTE v[] = "x";
    EXPECT_EQ(RegSetValueEx(key, "Path1", 0, REG_SZ, v, 2), ERROR_KEY_DELETED);
    RegCloseKey(key);
}

// A damaged file still yields its readable values, but writes are refused, because saving the
// parsed part would drop the lines that could not be understood.
TEST_F(RegistryTest, DamagedFileIsReadButNotOverwritten)
{
    // Three lines are bad here: the dword has nine digits where eight is the limit, the root is
    // unknown, and C has no valid key to belong to. It must not fall back to the Good key above
    // it.
    const std::string damaged = "[HKEY_LOCAL_MACHINE\\Good]\n"
                                "A=sz:kept\n"
                                "B=dword:123456789\n"
                                "[HKEY_NOWHERE\\Bad]\n"
                                "C=sz:lost with its key\n";
    zrtest::WriteFileText(m_file, damaged);
    DWORD type = 0;
    std::string bytes;
    EXPECT_EQ(Get("Good", "A", &type, &bytes), ERROR_SUCCESS);
    EXPECT_EQ(bytes, std::string("kept", 5));
    EXPECT_EQ(Get("Good", "B", &type, &bytes), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Set("Good", "D", REG_SZ, std::string("x", 2)), ERROR_BADDB);
    EXPECT_EQ(zrtest::ReadFileText(m_file), damaged);

    // Too big to be a registry: refused whole.
    ASSERT_EQ(truncate(m_file.c_str(), 17 * 1024 * 1024), 0);
    HKEY key = nullptr;
    // truncate lengthened the file to 17 MiB. Unlike the damaged file before, this one already
    // fails at the open.
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Good", 0, KEY_READ, &key), ERROR_BADDB);

    // Something that cannot be read at all is not replaced either.
    ASSERT_EQ(unlink(m_file.c_str()), 0);
    // A folder in the file's place can't be read as a file even by root, whom permission bits
    // would not stop.
    ASSERT_EQ(mkdir(m_file.c_str(), 0777), 0);
    EXPECT_EQ(Set("Good", "D", REG_SZ, std::string("x", 2)), ERROR_ACCESS_DENIED);
}

// The parser never gives up on a text: it skips a bad line, counts it and goes on. A broken header
// costs two in these cases, one for itself and one for the value below it, which then has no key.
TEST(RegistryFile, ParserSkipsAndCountsBadLines)
{
    struct tCase
    {
        const char* m_text;
        int m_bad;
        const char* m_value; // the value of HKEY_CURRENT_USER\K "v" as text, or null
    };
    // Bad lines include cut or non-hex percent escapes, a type number of 4294967296 (one more than
    // 32 bits hold), and a doubled backslash, which makes an empty key name. Names and type words
    // ignore case, so "V=SZ:two" replaces "v=sz:one". A last line without a line break counts too.
    const tCase cases[] = {
        {"v=sz:before any key\n", 1, nullptr},
        {"[HKEY_CURRENT_USER\\K]\nv=sz:ok", 0, "ok"},
        {"[HKEY_CURRENT_USER\\K]\r\nv=sz:crlf\r\n", 0, "crlf"},
        {"[HKEY_CURRENT_USER\\K]\nv=sz:%4", 1, nullptr},
        {"[HKEY_CURRENT_USER\\K]\nv=sz:%zz", 1, nullptr},
        {"[HKEY_CURRENT_USER\\K]\nv=dword:", 1, nullptr},
        {"[HKEY_CURRENT_USER\\K]\nv=dword:12345678g", 1, nullptr},
        {"[HKEY_CURRENT_USER\\K]\nv=type(4294967296):x", 1, nullptr},
        {"[HKEY_CURRENT_USER\\K]\nv=type():x", 1, nullptr},
        {"[HKEY_CURRENT_USER\\K]\nv=other:x", 1, nullptr},
        {"[HKEY_CURRENT_USER\\K]\nv", 1, nullptr},
        {"[HKEY_CURRENT_USER\\K]\nv=sz", 1, nullptr},
        {"[HKEY_CURRENT_USER\\K\nv=sz:x", 2, nullptr},
        {"[HKEY_CURRENT_USER\\\\K]\nv=sz:x", 2, nullptr},
        {"[]\n[\n]\n", 3, nullptr},
        {"[HKEY_CURRENT_USER\\K]\nv=sz:one\nV=SZ:two\n", 0, "two"},
        {"[hkey_current_user\\k]\nv=type(1):raw", 0, "raw"},
        {"\n\n   \n;x\n#y\n\t;z\n", 0, nullptr},
        {"", 0, nullptr},
    };
    for (const tCase& c : cases)
    {
        cRegistryStore store;
        store.Parse(c.m_text);
        EXPECT_EQ(store.BadLines(), c.m_bad) << c.m_text;
        cRegistryStore::tKey* key = store.FindKey("HKEY_CURRENT_USER\\K");
        // The key may be missing or may exist without the value; both end as null, which is what
        // the rows without text expect.
        cRegistryStore::tValue* value = key ? cRegistryStore::FindValue(*key, "v") : nullptr;
        if (!c.m_value)
        {
            EXPECT_EQ(value, nullptr) << c.m_text;
            continue;
        }
        ASSERT_NE(value, nullptr) << c.m_text;
        // c_str cuts the data at its first zero, so this compares the text alone and not whether a
        // terminator was stored.
        EXPECT_EQ(std::string(value->m_data.c_str()), c.m_value) << c.m_text;
    }
}

// The wide query turns string data into UTF-16 but hands binary data over unchanged. Byte E9
// becomes U+00E9 and byte 80 becomes U+20AC, as in Windows code page 1252.
TEST_F(RegistryTest, WideQueryConvertsStringsFromTheSystemCodePage)
{
    ASSERT_EQ(Set(kProductKey, "Name", REG_SZ, std::string("Caf\xE9 \x80", 7)), ERROR_SUCCESS);
    ASSERT_EQ(Set(kProductKey, "Bytes", REG_BINARY, std::string("\xE9", 1)), ERROR_SUCCESS);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    WCHAR text[16];
    // Sizes are in bytes, so 4 leaves room for two UTF-16 units. The call must ask for 14: six
    // characters and the zero, two bytes each.
    DWORD size = 4;
    DWORD type = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"NAME", nullptr, &type, reinterpret_cast<BYTE*>(text), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, 14u); // seven UTF-16 units with the terminating zero
    size = sizeof text;
    ASSERT_EQ(RegQueryValueExW(key, u"NAME", nullptr, &type, reinterpret_cast<BYTE*>(text), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_SZ));
    EXPECT_EQ(std::u16string(text), u"Caf\u00E9 \u20AC");
    BYTE raw[4];
    // size is both input and output, so it has to be set again; its former value would claim more
    // room than the 4 bytes of raw.
    size = sizeof raw;
    ASSERT_EQ(RegQueryValueExW(key, u"Bytes", nullptr, &type, raw, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 1u);
    EXPECT_EQ(raw[0], 0xE9);
    RegCloseKey(key);
}

// Sources are added from weakest to strongest, each overriding the last: HOME, an absolute
// XDG_CONFIG_HOME, ZR_REGISTRY_FILE, then the setter. The checks are EXPECT and not ASSERT, so a
// mismatch doesn't skip the restoring of the environment at the end.
TEST(RegistryFile, LocationFollowsSetterEnvironmentAndXdg)
{
    const char* names[] = {"ZR_REGISTRY_FILE", "XDG_CONFIG_HOME", "HOME"};
    std::string saved[3];
    // Kept apart from the saved text, because a variable that was set but empty must be restored
    // as empty and not removed.
    bool had[3];
    for (int i = 0; i < 3; ++i)
    {
        const char* value = getenv(names[i]);
        had[i] = value != nullptr;
        saved[i] = value ? value : "";
    }
    SetRegistryFile(nullptr);
    setenv("HOME", "/home/player", 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("ZR_REGISTRY_FILE");
    EXPECT_EQ(GetRegistryFile(), "/home/player/.config/zr/registry.ini");
    // A relative path is not accepted here and the HOME default stays in force.
    setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    EXPECT_EQ(GetRegistryFile(), "/home/player/.config/zr/registry.ini");
    setenv("XDG_CONFIG_HOME", "/xdg", 1);
    EXPECT_EQ(GetRegistryFile(), "/xdg/zr/registry.ini");
    // This variable names the file itself, whereas XDG_CONFIG_HOME names a folder to which
    // zr/registry.ini is added.
    setenv("ZR_REGISTRY_FILE", "/etc/zr.ini", 1);
    EXPECT_EQ(GetRegistryFile(), "/etc/zr.ini");
    SetRegistryFile("/set/by/call.ini");
    EXPECT_EQ(GetRegistryFile(), "/set/by/call.ini");
    SetRegistryFile(nullptr);
    for (int i = 0; i < 3; ++i)
        if (had[i])
            setenv(names[i], saved[i].c_str(), 1);
        else
            unsetenv(names[i]);
}

// Checks exact texts for some codes, that others have a text at all, and the failures. A failed
// call returns 0 and gives its reason through GetLastError, which is read right after each call
// because the next one may replace it.
TEST(SystemErrorText, WindowsTextsForTheRegistryNumbers)
{
    struct tCase
    {
        DWORD m_code;
        const char* m_text;
    };
    const tCase cases[] = {
        {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified.\r\n"},
        {ERROR_ACCESS_DENIED, "Access is denied.\r\n"},
        {ERROR_MORE_DATA, "More data is available.\r\n"},
        {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists.\r\n"},
    };
    const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    for (const tCase& c : cases)
    {
        char buffer[512];
        const DWORD length =
            FormatMessage(flags, nullptr, c.m_code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                          buffer, sizeof buffer, nullptr);
        // The returned length counts the closing CR and LF but not the terminating zero.
        EXPECT_EQ(length, strlen(c.m_text));
        EXPECT_STREQ(buffer, c.m_text);
    }
    // Every number the platform layer reports has a text.
    for (DWORD code : {ERROR_INVALID_HANDLE, ERROR_INVALID_PARAMETER, ERROR_BADDB, ERROR_CANTWRITE,
                       ERROR_KEY_DELETED, ERROR_NOT_OWNER, ERROR_PATH_NOT_FOUND})
    {
        char buffer[512];
        EXPECT_GT(FormatMessage(flags, nullptr, code, 0, buffer, sizeof buffer, nullptr), 0u)
            << code;
    }

    char buffer[16];
    // Old content and a cleared error number make sure that the empty string and the code seen
    // below come from the call.
    strcpy(buffer, "stale");
    SetLastError(0);
    EXPECT_EQ(FormatMessage(flags, nullptr, 99999, 0, buffer, sizeof buffer, nullptr), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MR_MID_NOT_FOUND));
    EXPECT_STREQ(buffer, "");
    // The text has 44 characters and needs a zero as well, so it can't fit in 16 bytes; the call
    // has to fail and not hand out a shortened text.
    EXPECT_EQ(
        FormatMessage(flags, nullptr, ERROR_FILE_NOT_FOUND, 0, buffer, sizeof buffer, nullptr), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    // A message given as a string, instead of looked up in the system's texts, is refused as an
    // invalid parameter.
    EXPECT_EQ(FormatMessage(FORMAT_MESSAGE_FROM_STRING, "x", 0, 0, buffer, sizeof buffer, nullptr),
              0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}
} // namespace
