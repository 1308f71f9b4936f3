/*
 * Maps Windows-style paths, with drive letters, backslashes and names in any case, onto a
 * case-sensitive POSIX file system, and implements C runtime and Win32 file calls on top of that.
 * A path goes through Resolve, which finds the drive's folder with GetDriveRoot and looks up the
 * components on disk one after the other; the caller then makes the system call and reports
 * failure through errno or SetLastError. Drive settings are shared state behind a mutex and are
 * read again at each resolution of a drive path. A search is run in full by StartSearch and parked
 * in a second locked table, from which both families of find functions draw by handle until it is
 * closed.
 */
#include "platform/Path.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
// Folds ASCII letters only and ignores the locale, so bytes from 0x80 up compare exactly: two
// names that differ in the case of an accented letter are different names here.
int Upper(int c)
{
    return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
}

bool EqualNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Upper(static_cast<unsigned char>(a[i])) != Upper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Listing order: the upper-cased names byte by byte; names equal ignoring case by their bytes.
bool ListingLess(const std::string& a, const std::string& b)
{
    // Folding to upper case decides where punctuation sorts: '_' (0x5F) comes after 'B' (0x42), so
    // "aB" is listed before "a_b". Folding to lower case would reverse the two.
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
    {
        const int ca = Upper(static_cast<unsigned char>(a[i]));
        const int cb = Upper(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca < cb;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    // Only names that differ in nothing but case get here, such as "README" and "readme". The byte
    // comparison gives them a fixed order, so a sorted listing does not depend on the order
    // readdir delivered.
    return a < b;
}

std::string CurrentFolder()
{
    char buffer[PATH_MAX];
    if (getcwd(buffer, sizeof buffer))
        return buffer;
    // Reached when getcwd fails, for instance because the folder was removed or its path does not
    // fit the buffer.
    return ".";
}

// The working folder when the program started: taken during static initialisation at the
// latest, so later folder changes do not move the drives.
const std::string& StartFolder()
{
    static const std::string s_folder = CurrentFolder();
    return s_folder;
}
// The constant exists for its initialiser, which forces the folder to be read before main. If
// another static initialiser calls StartFolder earlier, that call takes the value and this one
// changes nothing.
const bool s_startFolderTaken = (StartFolder(), true);

// Holds the drive settings; m_lock guards both the base and the roots. An empty string means "not
// set" and makes GetDriveRoot go on to its next source.
struct tDriveConfig
{
    std::mutex m_lock;
    std::string m_base;
    // Indexed by letter regardless of case: 0 for A up to 25 for Z.
    std::string m_roots[26];
};

tDriveConfig& DriveConfig()
{
    static tDriveConfig* s_config = new tDriveConfig; // outlives static destructors
    return *s_config;
}

// Declared ahead because ConfiguredFolder, which comes before the definition, needs it.
std::string Join(const std::string& folder, const std::string& name);

// A configured folder: without trailing slashes, and relative to the start folder when it is
// not absolute, so that later folder changes do not move it.
std::string ConfiguredFolder(std::string folder)
{
    // The size test keeps a lone "/" intact. With a start folder of "/srv/game", "data//" becomes
    // "data" here and "/srv/game/data" below. An empty name passes through unchanged and so still
    // means "not set".
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (!folder.empty() && folder[0] != '/')
        folder = Join(StartFolder(), folder);
    return folder;
}

std::string Join(const std::string& folder, const std::string& name)
{
    // An empty folder stands for the start of a relative path; adding a slash here would turn
    // "name" into the absolute "/name".
    if (folder.empty())
        return name;
    if (folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

// Makes a folder and its parents (for drive roots only: the game never asks for this).
void MakeFolders(const std::string& folder)
{
    // Works from the outermost folder inwards: "/a/b" gives an empty first part, which is skipped,
    // then "/a", then "/a/b". The results of mkdir are ignored because folders that already exist
    // make it fail as a matter of course; Resolve checks afterwards whether the root is there.
    std::string partial;
    size_t pos = 0;
    while (pos <= folder.size())
    {
        size_t next = folder.find('/', pos);
        if (next == std::string::npos)
            next = folder.size();
        partial = folder.substr(0, next);
        if (!partial.empty())
            mkdir(partial.c_str(), 0777);
        pos = next + 1;
    }
}

// Uses lstat, so a symbolic link counts as present even when its target is missing.
bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The entry of the folder that stands for the name: the exact name when present, else the
// first (in byte order) of those equal ignoring case; "" when none.
std::string MatchComponent(const std::string& folder, const std::string& name)
{
    const std::string where = folder.empty() ? "." : folder;
    // Trying the exact spelling first avoids reading the folder and lets an exact name win over
    // entries that differ only in case.
    if (Exists(Join(folder, name)))
        return name;
    DIR* dir = opendir(where.c_str());
    // A folder that cannot be opened gives the same answer as one without a matching entry.
    if (!dir)
        return "";
    std::string best;
    while (dirent* entry = readdir(dir))
    {
        const std::string candidate = entry->d_name;
        if (candidate == "." || candidate == "..")
            continue;
        // Keeping the smallest name makes the choice independent of the order of readdir: for
        // "save", with both "Save" and "SAVE" on disk, the result is "SAVE".
        if (EqualNoCase(candidate, name) && (best.empty() || candidate < best))
            best = candidate;
    }
    closedir(dir);
    return best;
}

// What Resolve found out about a path. m_path is filled in even when components are missing, which
// is what lets callers create the file or folder; callers that need an existing one must test
// m_complete.
struct tResolved
{
    std::string m_path;
    bool m_complete = false;  // every component exists
    bool m_isRoot = false;    // a drive root or "/"
    int m_missing = 0;        // components (or the drive root) that do not exist
    bool m_lastFound = false; // the last component exists
};

// Fails only for a null, empty or overlong input. A path with missing components still returns
// true, with the gaps recorded in the result. Existing components take their spelling from disk
// and missing ones keep the caller's, so "C:\SAVE\New.dat" beside a folder "save" ends in
// "save/New.dat".
bool Resolve(const char* input, bool forCreate, tResolved& result)
{
    if (!input || !*input)
    {
        errno = ENOENT;
        return false;
    }
    // The limit applies to the text as passed in and counts the terminator, so a text of exactly
    // MAX_PATH characters is refused. The resolved path may be longer, since the drive's folder is
    // put in front.
    if (strlen(input) >= size_t(MAX_PATH))
    {
        errno = ENAMETOOLONG;
        return false;
    }
    std::string text(input);
    std::replace(text.begin(), text.end(), '\\', '/');

    std::string root;
    size_t pos = 0;
    bool anchored = false;
    bool missing = false;
    if (text.size() >= 2 && text[1] == ':' &&
        ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z')))
    {
        // No current folder is kept per drive, so "C:file" resolves just like "C:\file".
        root = GetDriveRoot(text[0]);
        pos = 2;
        anchored = true;
        // Must come before the existence test below, so that a root made just now is not counted
        // as missing.
        if (forCreate)
            MakeFolders(root);
        if (!Exists(root))
            missing = true;
    }
    else if (text[0] == '/')
    {
        root = "/";
        anchored = true;
    }

    // names and found run in parallel, one flag per component, and must be pushed and popped
    // together.
    std::vector<std::string> names;
    std::vector<bool> found;
    // The bound includes text.size() so that a path ending in a slash finishes with one empty
    // component, which is skipped like those from doubled slashes. After the last component pos is
    // size + 1 and the loop ends.
    while (pos <= text.size())
    {
        size_t end = text.find('/', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string name = text.substr(pos, end - pos);
        pos = end + 1;
        if (name.empty() || name == ".")
            continue;
        if (name == "..")
        {
            // ".." is worked out on the text, not on disk. It removes the component before it
            // along with its flag, so a missing folder that is left again does not make the path
            // incomplete. At a drive root or "/" it is dropped, while a relative path keeps it:
            // "a/../../b" becomes "../b".
            if (!names.empty() && names.back() != "..")
            {
                names.pop_back();
                found.pop_back();
            }
            else if (!anchored)
            {
                names.push_back(name);
                found.push_back(true);
            }
            continue;
        }
        // Windows drops trailing dots and spaces of a component.
        size_t keep = name.find_last_not_of(". ");
        // "save.dat. " becomes "save.dat". A component made up solely of dots and spaces, such as
        // "...", has nothing left to keep and stays as it is.
        if (keep != std::string::npos)
            name.resize(keep + 1);

        // Nothing can exist below a missing folder, so once one component is missing the later
        // ones are not looked up and keep the caller's spelling.
        const bool earlierMissing =
            missing || std::find(found.begin(), found.end(), false) != found.end();
        // Rebuilt for each component because ".." may have shortened the list. It uses the
        // spellings found on disk, without which the lookup in the next folder would fail.
        std::string folder = root;
        for (const std::string& n : names)
            folder = Join(folder, n);
        std::string match = earlierMissing ? std::string() : MatchComponent(folder, name);
        if (match.empty())
        {
            names.push_back(name);
            found.push_back(false);
        }
        else
        {
            names.push_back(match);
            found.push_back(true);
        }
    }

    std::string path = root;
    for (const std::string& n : names)
        path = Join(path, n);
    // A relative path can cancel itself out, as "a/.." does; that means the working folder.
    result.m_path = path.empty() ? std::string(".") : std::move(path);
    // A missing drive root counts as one more. For "C:\save\new\x.dat" where only the root and
    // "save" exist, the count is 2.
    result.m_missing = int(std::count(found.begin(), found.end(), false)) + (missing ? 1 : 0);
    result.m_complete = result.m_missing == 0;
    // Also true when ".." led back to the root, as in "C:\a\..".
    result.m_isRoot = anchored && names.empty();
    result.m_lastFound = !missing && (found.empty() || found.back());
    return true;
}

// Copies the whole text or nothing: a path cut short could name a different file, so a buffer that
// is too small receives an empty string instead.
bool CopyOut(const std::string& text, char* out, size_t size)
{
    if (!out || size == 0)
    {
        errno = ENAMETOOLONG;
        return false;
    }
    if (text.size() + 1 > size)
    {
        out[0] = 0;
        errno = ENAMETOOLONG;
        return false;
    }
    memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

// Resolves path into r and copies the result into out; false with errno set (and out emptied
// when the name itself could not be resolved) otherwise.
bool ResolveInto(const char* path, bool forCreate, tResolved& r, char* out, size_t size)
{
    if (!Resolve(path, forCreate, r))
    {
        if (out && size)
            out[0] = 0;
        return false;
    }
    return CopyOut(r.m_path, out, size);
}

// Resolves the name of an existing file or folder; false with errno set (ENOENT when a
// component is missing) otherwise.
bool ResolveExisting(const char* path, tResolved& r)
{
    if (!Resolve(path, false, r))
        return false;
    if (!r.m_complete)
    {
        errno = ENOENT;
        return false;
    }
    return true;
}

// Cuts the name to fit and terminates it. The size must be at least 1, since size - 1 would wrap
// around for 0.
void CopyName(const std::string& name, char* out, size_t size)
{
    const size_t n = std::min(name.size(), size - 1);
    memcpy(out, name.data(), n);
    out[n] = 0;
}

// ---------------------------------------------------------------------------------------------
// Wildcards: the pattern is turned into tokens with the DOS meanings Windows gives them.

enum eWildKind
{
    WILD_LITERAL,
    WILD_STAR,     // any run
    WILD_DOS_STAR, // any run not reaching past the name's last dot
    WILD_DOS_QM,   // one character, or none in front of a dot or at the end
    WILD_DOS_DOT,  // a dot, or the end of the name
};

// m_char holds the upper-cased character of a WILD_LITERAL and is 0 for the other kinds.
struct tWildToken
{
    eWildKind m_kind;
    int m_char;
};

// Tells whether the tokens match the whole name, ignoring ASCII case. The answers for shorter
// tails are kept in a table, so a pattern with many stars does not cause repeated backtracking.
bool MatchTokens(const std::vector<tWildToken>& tokens, const std::string& name)
{
    const size_t p = tokens.size();
    const size_t n = name.size();
    const size_t lastDot = name.rfind('.');
    // can[i][j]: tokens from i match the name from j. Filled backwards.
    std::vector<std::vector<char>> can(p + 1, std::vector<char>(n + 1, 0));
    // With no tokens and no characters left the match is complete. Tokens used up before the end
    // of the name stay 0, which is what forces the whole name to match.
    can[p][n] = 1;
    // Row i reads only row i + 1, hence the backward order. Testing before the decrement lets the
    // unsigned counter stop cleanly at 0.
    for (size_t i = p; i-- > 0;)
    {
        const tWildToken& t = tokens[i];
        // Starts at n, the position behind the last character, because stars, question marks and
        // the DOS dot can match there without using a character.
        for (size_t j = n + 1; j-- > 0;)
        {
            bool ok = false;
            switch (t.m_kind)
            {
            case WILD_LITERAL:
                ok = j < n && Upper(static_cast<unsigned char>(name[j])) == t.m_char &&
                     can[i + 1][j + 1];
                break;
            case WILD_STAR:
                for (size_t k = j; k <= n && !ok; ++k)
                    ok = can[i + 1][k];
                break;
            case WILD_DOS_STAR:
            {
                // The run may end at the last dot but not cross it. In "a.b.txt" the last dot is
                // at index 3, so the star of "*.txt" can cover "a.b" and leaves ".txt" to the
                // literals. From a position beyond the last dot only the empty run is possible.
                const size_t limit = lastDot == std::string::npos ? n : std::max(j, lastDot);
                for (size_t k = j; k <= limit && !ok; ++k)
                    ok = can[i + 1][k];
                break;
            }
            case WILD_DOS_QM:
                if (j == n || name[j] == '.')
                    ok = can[i + 1][j];
                else
                    ok = can[i + 1][j + 1];
                break;
            case WILD_DOS_DOT:
                // Lets "*." match a name without an extension: for "readme" the star takes the
                // whole name and the dot matches its end. "a.txt" fails, as characters remain
                // after its dot.
                if (j == n)
                    ok = can[i + 1][j];
                else
                    ok = name[j] == '.' && can[i + 1][j + 1];
                break;
            }
            can[i][j] = ok;
        }
    }
    return can[0][0];
}

std::vector<tWildToken> ParseWildcard(const std::string& pattern)
{
    std::vector<tWildToken> tokens;
    // As a whole pattern this means every name, including those without a dot.
    if (pattern == "*.*")
    {
        tokens.push_back({WILD_STAR, 0});
        return tokens;
    }
    for (size_t i = 0; i < pattern.size(); ++i)
    {
        const char c = pattern[i];
        // The meaning of a star or dot depends on the character after it; 0 marks the end of the
        // pattern. "a.?" becomes a literal, a DOS dot and a DOS question mark and so also matches
        // plain "a", while the dot in "a.txt" is an ordinary literal.
        const char next = i + 1 < pattern.size() ? pattern[i + 1] : 0;
        if (c == '?')
            tokens.push_back({WILD_DOS_QM, 0});
        else if (c == '*')
            tokens.push_back({next == '.' ? WILD_DOS_STAR : WILD_STAR, 0});
        else if (c == '.' && (next == '?' || next == '*' || next == 0))
            tokens.push_back({WILD_DOS_DOT, 0});
        else
            tokens.push_back({WILD_LITERAL, Upper(static_cast<unsigned char>(c))});
    }
    return tokens;
}

// ---------------------------------------------------------------------------------------------
// Searches.

struct tFoundEntry
{
    std::string m_name;
    bool m_folder = false;
    bool m_readOnly = false;
    uint64_t m_size = 0;
    timespec m_created{};
    timespec m_accessed{};
    timespec m_written{};
};

// A snapshot of the matches, taken when the search starts; files created or deleted later do not
// change it. m_next is the index of the entry to hand out next.
struct tSearch
{
    std::vector<tFoundEntry> m_entries;
    size_t m_next = 0;
};

struct tSearchTable
{
    std::mutex m_lock;
    // Grows by 4 with each search and is never wound back, so the handles run 0x1000, 0x1004 and
    // so on. A closed handle is not given out again and is recognised as unknown.
    intptr_t m_nextHandle = 0x1000;
    std::map<intptr_t, tSearch> m_searches;
};

tSearchTable& Searches()
{
    static tSearchTable* s_table = new tSearchTable; // outlives static destructors
    return *s_table;
}

tFoundEntry EntryFromStat(const std::string& name, const struct stat& st)
{
    tFoundEntry e;
    e.m_name = name;
    e.m_folder = S_ISDIR(st.st_mode);
    // Looks at the owner's write bit alone, not at whether this process may write the file.
    e.m_readOnly = (st.st_mode & S_IWUSR) == 0;
    e.m_size = e.m_folder ? 0 : uint64_t(st.st_size);
    // There is no birth time in stat; the status-change time is the nearest thing.
    e.m_created = st.st_ctim;
    e.m_accessed = st.st_atim;
    e.m_written = st.st_mtim;
    return e;
}

// The folder's entries without "." and "..", in listing order; false when it cannot be read.
bool ListFolder(const std::string& folder, std::vector<tFoundEntry>& out)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return false;
    while (dirent* entry = readdir(dir))
    {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string full = Join(folder, name);
        struct stat st;
        // stat follows links, so a link to a folder is listed as a folder. lstat is the second
        // try, for a link whose target is missing, which is then listed as the link itself.
        if (stat(full.c_str(), &st) != 0 && lstat(full.c_str(), &st) != 0)
            continue; // vanished since readdir
        out.push_back(EntryFromStat(name, st));
    }
    closedir(dir);
    std::sort(out.begin(), out.end(),
              [](const tFoundEntry& a, const tFoundEntry& b)
              { return ListingLess(a.m_name, b.m_name); });
    return true;
}

// Runs the search of a spec; ERROR_SUCCESS, ERROR_PATH_NOT_FOUND, ERROR_FILE_NOT_FOUND or
// ERROR_FILENAME_EXCED_RANGE.
DWORD StartSearch(const char* spec, tSearch& search)
{
    if (!spec || !*spec)
        return ERROR_FILE_NOT_FOUND;
    if (strlen(spec) >= size_t(MAX_PATH))
        return ERROR_FILENAME_EXCED_RANGE;
    std::string text(spec);
    std::replace(text.begin(), text.end(), '\\', '/');
    std::string folder;
    std::string pattern;
    const size_t slash = text.rfind('/');
    if (slash != std::string::npos)
    {
        // The slash stays with the folder: "C:\data\*.dat" splits into "C:/data/" and "*.dat", and
        // "/x" keeps "/" as its folder instead of an empty name, which Resolve would reject.
        folder = text.substr(0, slash + 1);
        pattern = text.substr(slash + 1);
    }
    else if (text.size() >= 2 && text[1] == ':')
    {
        // "C:*.dat" searches the drive's root folder, as Resolve treats a bare "C:" as that root.
        folder = text.substr(0, 2);
        pattern = text.substr(2);
    }
    else
    {
        folder = ".";
        pattern = text;
    }
    // A spec that ends in a slash or is only a drive names nothing to look for.
    if (pattern.empty())
        return ERROR_FILE_NOT_FOUND;

    tResolved where;
    if (!Resolve(folder.c_str(), false, where))
        return errno == ENAMETOOLONG ? ERROR_FILENAME_EXCED_RANGE : ERROR_PATH_NOT_FOUND;
    std::vector<tFoundEntry> entries;
    // A folder part that turns out to be a file fails in ListFolder and is reported as a missing
    // path too.
    if (!where.m_complete || !ListFolder(where.m_path, entries))
        return ERROR_PATH_NOT_FOUND;

    const std::vector<tWildToken> tokens = ParseWildcard(pattern);
    if (!where.m_isRoot)
    {
        // Windows lists "." and ".." first in every folder but a root.
        struct stat st;
        // The two dot entries must match the pattern like other names, so "*.txt" does not list
        // them.
        if (stat(where.m_path.c_str(), &st) == 0 && MatchTokens(tokens, "."))
            search.m_entries.push_back(EntryFromStat(".", st));
        const std::string parent = Join(where.m_path, "..");
        if (stat(parent.c_str(), &st) == 0 && MatchTokens(tokens, ".."))
            search.m_entries.push_back(EntryFromStat("..", st));
    }
    // The entries are already sorted, so the matches keep the listing order.
    for (tFoundEntry& e : entries)
        if (MatchTokens(tokens, e.m_name))
            search.m_entries.push_back(std::move(e));
    // ERROR_SUCCESS implies at least one entry; the callers rely on this when they read
    // m_entries[0] without a check.
    return search.m_entries.empty() ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS;
}

// Takes over the search and makes it reachable by handle. It stays in the table until CloseSearch
// removes it, even after its last entry was returned.
intptr_t AddSearch(tSearch&& search)
{
    tSearchTable& table = Searches();
    std::lock_guard<std::mutex> lock(table.m_lock);
    const intptr_t handle = table.m_nextHandle;
    table.m_nextHandle += 4;
    table.m_searches.emplace(handle, std::move(search));
    return handle;
}

// The next entry of a search; 0 at the end, -1 for an unknown handle.
int NextEntry(intptr_t handle, tFoundEntry* out)
{
    // The entry is copied out under the lock, so it stays valid for the caller even if another
    // thread closes the search right afterwards. Unless 1 is returned, *out is left untouched.
    tSearchTable& table = Searches();
    std::lock_guard<std::mutex> lock(table.m_lock);
    auto it = table.m_searches.find(handle);
    if (it == table.m_searches.end())
        return -1;
    tSearch& s = it->second;
    if (s.m_next >= s.m_entries.size())
        return 0;
    *out = s.m_entries[s.m_next++];
    return 1;
}

bool CloseSearch(intptr_t handle)
{
    tSearchTable& table = Searches();
    std::lock_guard<std::mutex> lock(table.m_lock);
    // erase returns the number of searches removed, so closing the same handle a second time gives
    // false.
    return table.m_searches.erase(handle) == 1;
}

void FillFindData(const tFoundEntry& e, _finddata_t* data)
{
    memset(data, 0, sizeof *data);
    data->attrib = (e.m_folder ? _A_SUBDIR : _A_ARCH) | (e.m_readOnly ? unsigned(_A_RDONLY) : 0u);
    data->time_create = int64_t(e.m_created.tv_sec);
    data->time_access = int64_t(e.m_accessed.tv_sec);
    data->time_write = int64_t(e.m_written.tv_sec);
    // The field has 32 bits, so larger files report the highest value instead of a wrapped, small
    // one: a 5 GiB file shows 0xFFFFFFFF.
    data->size = e.m_size > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(e.m_size);
    CopyName(e.m_name, data->name, sizeof data->name);
}

FILETIME ToFileTime(const timespec& t)
{
    // 100 ns intervals between 1601-01-01 and 1970-01-01.
    const int64_t epoch = 116444736000000000ll;
    // A second has 10,000,000 intervals of 100 ns, so one second after the start of 1970 gives
    // 116444736010000000.
    int64_t value = epoch + int64_t(t.tv_sec) * 10000000 + t.tv_nsec / 100;
    // Times before 1601 have no FILETIME value and become 0; cast to unsigned, a negative number
    // would turn into a date far in the future.
    if (value < 0)
        value = 0;
    return FILETIME{DWORD(uint64_t(value) & 0xFFFFFFFF), DWORD(uint64_t(value) >> 32)};
}

void FillWin32FindData(const tFoundEntry& e, WIN32_FIND_DATAA* data)
{
    memset(data, 0, sizeof *data);
    data->dwFileAttributes = (e.m_folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE) |
                             (e.m_readOnly ? DWORD(FILE_ATTRIBUTE_READONLY) : 0u);
    data->ftCreationTime = ToFileTime(e.m_created);
    data->ftLastAccessTime = ToFileTime(e.m_accessed);
    data->ftLastWriteTime = ToFileTime(e.m_written);
    // The size is split into 32-bit halves: 5 GiB is 0x140000000, giving 1 in the high half and
    // 0x40000000 in the low one.
    data->nFileSizeHigh = DWORD(e.m_size >> 32);
    data->nFileSizeLow = DWORD(e.m_size & 0xFFFFFFFF);
    CopyName(e.m_name, data->cFileName, sizeof data->cFileName);
}
} // namespace

// ---------------------------------------------------------------------------------------------

void SetDriveBase(const char* folder)
{
    tDriveConfig& config = DriveConfig();
    std::lock_guard<std::mutex> lock(config.m_lock);
    // Null or an empty name clears the base, after which GetDriveRoot falls back to the
    // environment variable or the start folder.
    config.m_base = folder ? ConfiguredFolder(folder) : std::string();
}

void SetDriveRoot(char letter, const char* folder)
{
    // Anything but an ASCII letter falls outside 0 to 25 and is ignored without an error.
    const int index = Upper(static_cast<unsigned char>(letter)) - 'A';
    if (index < 0 || index >= 26)
        return;
    tDriveConfig& config = DriveConfig();
    std::lock_guard<std::mutex> lock(config.m_lock);
    // Null or an empty name removes the drive's own folder, so the drive is placed under the
    // common base again.
    config.m_roots[index] = folder ? ConfiguredFolder(folder) : std::string();
}

// Picks the folder set for this drive, else "drive_" plus the lower-case letter under the base:
// 'C' with the base "/srv/game" gives "/srv/game/drive_c". The folder need not exist. Anything but
// a letter gives an empty string.
std::string GetDriveRoot(char letter)
{
    const int index = Upper(static_cast<unsigned char>(letter)) - 'A';
    if (index < 0 || index >= 26)
        return "";
    tDriveConfig& config = DriveConfig();
    std::lock_guard<std::mutex> lock(config.m_lock);
    if (!config.m_roots[index].empty())
        return config.m_roots[index];
    std::string base = config.m_base;
    // The fallback is worked out on each call and not stored, so a base set later still takes
    // effect.
    if (base.empty())
    {
        const char* env = getenv("ZR_DRIVE_ROOT");
        base = env && *env ? ConfiguredFolder(env) : StartFolder();
    }
    return Join(base, std::string("drive_") + char('a' + index));
}

int ResolvePathForOpen(const char* path, char* out, size_t size)
{
    tResolved r;
    if (!ResolveInto(path, false, r, out, size))
        return 0;
    // The buffer already holds the resolved path at this point, so the return value, not the
    // buffer, tells whether the file exists.
    if (!r.m_complete)
    {
        errno = ENOENT;
        return 0;
    }
    return 1;
}

int ResolvePathForCreate(const char* path, char* out, size_t size)
{
    tResolved r;
    // Missing components are not a failure here. Of the folders in the path only the drive root is
    // created; missing parents remain the caller's business.
    return ResolveInto(path, true, r, out, size) ? 1 : 0;
}

std::string ResolvePath(const char* path, bool forCreate, bool* exists)
{
    tResolved r;
    // Cleared first so that the flag also has a defined value when the path cannot be resolved.
    if (exists)
        *exists = false;
    if (!Resolve(path, forCreate, r))
        return "";
    if (exists)
        *exists = r.m_complete;
    return r.m_path;
}

bool WildcardMatch(const char* pattern, const char* name)
{
    if (!pattern || !name)
        return false;
    return MatchTokens(ParseWildcard(pattern), name);
}

// ---------------------------------------------------------------------------------------------

FILE* PathOpen(const char* path, const char* mode)
{
    if (!path || !mode || !*mode)
    {
        errno = EINVAL;
        return nullptr;
    }
    // Drops the 't' for text mode, which is a Windows addition to the standard fopen modes: "rt"
    // becomes "r". At most 15 characters are kept, leaving room for the terminator.
    char cleanMode[16];
    size_t n = 0;
    for (const char* m = mode; *m && n + 1 < sizeof cleanMode; ++m)
        if (*m != 't')
            cleanMode[n++] = *m;
    cleanMode[n] = 0;

    tResolved r;
    // Modes starting with 'r', "r+" included, need an existing file. The others may create one and
    // therefore also create the drive root. If "Save.dat" exists, writing to "SAVE.DAT" opens that
    // file instead of adding a second one.
    const bool reading = mode[0] == 'r';
    if (!Resolve(path, !reading, r))
        return nullptr;
    if (reading && !r.m_complete)
    {
        errno = ENOENT;
        return nullptr;
    }
    return fopen(r.m_path.c_str(), cleanMode);
}

int _mkdir(const char* path)
{
    tResolved r;
    if (!Resolve(path, true, r))
        return -1;
    // Completeness ignores case, so "SAVE" is refused when "Save" exists, where a plain mkdir
    // would create a second folder.
    if (r.m_complete)
    {
        errno = EEXIST;
        return -1;
    }
    // Creates the last folder only; with a missing parent mkdir fails and its errno is passed on.
    return mkdir(r.m_path.c_str(), 0777) == 0 ? 0 : -1;
}

int _chdir(const char* path)
{
    tResolved r;
    if (!ResolveExisting(path, r))
        return -1;
    if (chdir(r.m_path.c_str()) != 0)
    {
        // A path that names a file is reported as not found, the error the Windows function gives
        // for it.
        if (errno == ENOTDIR)
            errno = ENOENT;
        return -1;
    }
    return 0;
}

char* _getcwd(char* buffer, int size)
{
    const std::string folder = CurrentFolder();
    if (!buffer)
    {
        // The block has at least the requested size and grows if the folder needs more; a negative
        // size counts as 0. It comes from malloc and belongs to the caller, who must free it.
        const size_t bytes = std::max(size_t(size > 0 ? size : 0), folder.size() + 1);
        char* block = static_cast<char*>(malloc(bytes));
        if (!block)
        {
            errno = ENOMEM;
            return nullptr;
        }
        memcpy(block, folder.c_str(), folder.size() + 1);
        return block;
    }
    if (size <= 0 || folder.size() + 1 > size_t(size))
    {
        errno = ERANGE;
        return nullptr;
    }
    memcpy(buffer, folder.c_str(), folder.size() + 1);
    return buffer;
}

int _chdrive(int drive)
{
    // Drives count from 1 for A to 26 for Z. Only the range is checked and no current drive is
    // stored, so paths without a drive letter still start at the working folder.
    if (drive < 1 || drive > 26)
    {
        errno = EACCES;
        return -1;
    }
    return 0;
}

int _access(const char* path, int mode)
{
    if (mode != 0 && mode != 2 && mode != 4 && mode != 6)
    {
        errno = EINVAL;
        return -1;
    }
    tResolved r;
    if (!ResolveExisting(path, r))
        return -1;
    // Bit 2 asks for writing and bit 4 for reading, so 6 asks for both; 0 only asks whether the
    // path exists.
    const int wanted = (mode & 2 ? W_OK : 0) | (mode & 4 ? R_OK : 0);
    if (access(r.m_path.c_str(), wanted ? wanted : F_OK) != 0)
    {
        if (errno != ENOENT)
            errno = EACCES;
        return -1;
    }
    return 0;
}

long _filelength(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
    {
        errno = EBADF;
        return -1;
    }
    return long(st.st_size);
}

BOOL DeleteFileA(const char* path)
{
    tResolved r;
    if (!Resolve(path, false, r))
    {
        SetLastError(errno == ENAMETOOLONG ? ERROR_FILENAME_EXCED_RANGE : ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    // With only "x.dat" missing from "C:\save\x.dat" the count is 1 and the file is reported as
    // not found. If "save" is missing too, the count is 2 and it becomes a path error.
    if (!r.m_complete)
    {
        // Only the file itself missing is "file not found"; a missing folder is a path error.
        SetLastError(r.m_missing == 1 && !r.m_lastFound ? ERROR_FILE_NOT_FOUND
                                                        : ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    struct stat st;
    // lstat does not follow links, so a link to a folder is not refused, and unlink then removes
    // the link and not its target.
    if (lstat(r.m_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (unlink(r.m_path.c_str()) != 0)
    {
        SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}

DWORD GetModuleFileNameA(void* module, char* buffer, DWORD size)
{
    // Only null, meaning the running program, is supported.
    if (module)
    {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    if (!buffer || size == 0)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    char path[PATH_MAX];
    // readlink does not terminate its result, so one byte is held back for the zero written below.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n < 0)
    {
        buffer[0] = 0;
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    path[n] = 0;
    const size_t length = size_t(n);
    // A short buffer receives the cut, terminated path, and the return value equals the buffer
    // size. On success it is the length without the terminator, so callers can tell the two apart.
    if (length + 1 > size)
    {
        CopyName(path, buffer, size);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    memcpy(buffer, path, length + 1);
    SetLastError(ERROR_SUCCESS);
    return DWORD(length);
}

// ---------------------------------------------------------------------------------------------

intptr_t _findfirst(const char* spec, _finddata_t* data)
{
    if (!spec || !data)
    {
        errno = EINVAL;
        return -1;
    }
    tSearch search;
    const DWORD error = StartSearch(spec, search);
    if (error != ERROR_SUCCESS)
    {
        errno = error == ERROR_FILENAME_EXCED_RANGE ? ENAMETOOLONG : ENOENT;
        return -1;
    }
    // The first entry is handed out at once, so the stored search continues at index 1. The search
    // enters the table only on success, so after a failure there is no handle to close.
    FillFindData(search.m_entries[0], data);
    search.m_next = 1;
    return AddSearch(std::move(search));
}

int _findnext(intptr_t handle, _finddata_t* data)
{
    if (!data)
    {
        errno = EINVAL;
        return -1;
    }
    tFoundEntry e;
    const int result = NextEntry(handle, &e);
    if (result <= 0)
    {
        // The end of the list is ENOENT and an unknown handle is EINVAL; a loop over the files
        // must tell them apart through errno, as both return -1.
        errno = result < 0 ? EINVAL : ENOENT;
        return -1;
    }
    FillFindData(e, data);
    return 0;
}

// Frees the stored matches. Reaching the end with _findnext does not do this, so each successful
// _findfirst needs this call.
int _findclose(intptr_t handle)
{
    if (!CloseSearch(handle))
    {
        errno = EINVAL;
        return -1;
    }
    return 0;
}

HANDLE FindFirstFileA(const char* spec, WIN32_FIND_DATAA* data)
{
    if (!spec || !data)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    tSearch search;
    const DWORD error = StartSearch(spec, search);
    if (error != ERROR_SUCCESS)
    {
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    FillWin32FindData(search.m_entries[0], data);
    search.m_next = 1;
    SetLastError(ERROR_SUCCESS);
    // The handle is the table's number in pointer form, not an address, and must not be
    // dereferenced or passed to other handle functions.
    return reinterpret_cast<HANDLE>(AddSearch(std::move(search)));
}

BOOL FindNextFileA(HANDLE search, WIN32_FIND_DATAA* data)
{
    if (!data)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    tFoundEntry e;
    const int result = NextEntry(reinterpret_cast<intptr_t>(search), &e);
    if (result <= 0)
    {
        // ERROR_NO_MORE_FILES is the normal end of a listing; the handle stays open until
        // FindClose.
        SetLastError(result < 0 ? ERROR_INVALID_HANDLE : ERROR_NO_MORE_FILES);
        return FALSE;
    }
    FillWin32FindData(e, data);
    return TRUE;
}

BOOL FindClose(HANDLE search)
{
    if (!CloseSearch(reinterpret_cast<intptr_t>(search)))
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
