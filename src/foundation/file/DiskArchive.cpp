/*
 * Finds and opens loose files below one home folder, either through a list of entries built
 * beforehand or by asking the disk at each call. In directory mode SetHome leads to RecSearch,
 * which resolves the home and has Walk add a tDiskEntry for each file; look-ups then go to the
 * cArchive base by key, and OpenEntry turns the chosen entry back into a disk path. In direct mode
 * Open, HasKey and the searches build a path from m_path and the name or pattern instead. Entry
 * paths are relative to m_diskHome, so RecSearch replaces the two together.
 */
#include "foundation/file/DiskArchive.h"

#include "foundation/common/Text.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/DiskFile.h"
#include "platform/Crt.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>

namespace
{
// Deeper trees than this are not data homes; the limit keeps a runaway tree from exhausting the
// stack.
constexpr int kMaxWalkDepth = 256;

// Only a to z are raised, so other bytes keep their value and the result does not depend on the
// locale. "Bsp/Level.bsp" gives "BSP\LEVEL.BSP".
std::string UpperKey(const std::string& name)
{
    std::string key = name;
    for (char& c : key)
    {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        else if (c == '/')
            c = '\\';
    }
    return key;
}

// A copy of what readdir reported, since the next call may overwrite its record. m_name keeps the
// spelling the disk needs, m_key the one for sorting and look-up; m_type may be DT_UNKNOWN where
// the file system reports no types.
struct tListed
{
    std::string m_name;
    std::string m_key;
    unsigned char m_type;
};
} // namespace

tDiskEntry::~tDiskEntry()
{
    GUARD("tDiskEntry::~tDiskEntry");
    if (m_diskPath)
        SFREE(m_diskPath);
    m_diskPath = nullptr;
    UNGUARD;
}

cDiskArchive::cDiskArchive(int mode)
    : m_mode(mode), m_homeLength(0), m_searchHandle(-1), m_foundIndex(-1)
{
    GUARD("cDiskArchive::cDiscArchive");
    memset(&m_searchRecord, 0, sizeof m_searchRecord);
    // Direct mode alone gets an access list, so Open tests the pointer before adding to it.
    if (m_mode == MODE_DIRECT)
        m_diskAccesses = SNEW cList<tFileName*>(100, 100);
    UNGUARD;
}

cDiskArchive::~cDiskArchive()
{
    GUARD("cDiskArchive::~cDiskArchive");
    Release();
    CloseSearch();
    UNGUARD;
}

void cDiskArchive::CloseSearch()
{
    if (m_searchHandle != -1)
        _findclose(m_searchHandle);
    // -1 marks that no search is open, so calling this again closes nothing twice.
    m_searchHandle = -1;
}

// Cuts the name at either separator and judges each component by itself. "maps\.. \x" is refused
// because its middle component is two dots and a blank; "..a" passes because of the letter, and a
// single "." passes because it stays in the same folder.
bool cDiskArchive::IsSafeRelativeName(const char* name)
{
    if (!name || !name[0])
        return false;
    if (name[0] == '/' || name[0] == '\\' || cFile::GetDrive(name))
        return false;
    // No component of dots alone (with Windows' trailing dots and blanks dropped, "..", "..."
    // and ". ." all lead upwards or nowhere).
    const char* start = name;
    // The loop has no end test because the terminating zero also ends a component: the last one
    // must be checked before the loop stops.
    for (const char* p = name;; ++p)
    {
        if (*p == '/' || *p == '\\' || *p == 0)
        {
            int dots = 0;
            bool onlyDots = p > start;
            for (const char* q = start; q < p; ++q)
            {
                if (*q == '.')
                    ++dots;
                else if (*q != ' ')
                    onlyDots = false;
            }
            if (onlyDots && dots >= 2)
                return false;
            if (*p == 0)
                break;
            start = p + 1;
        }
    }
    return true;
}

bool cDiskArchive::JoinHome(const char* name, char* out, size_t size) const
{
    const size_t homeLength = strlen(m_path);
    // An empty home gets no separator, as a leading one would turn the relative name into an
    // absolute one.
    const bool separator =
        homeLength > 0 && m_path[homeLength - 1] != '\\' && m_path[homeLength - 1] != '/';
    const int n = snprintf(out, size, "%s%s%s", m_path, separator ? "\\" : "", name);
    // snprintf returns the length the whole text needs without its terminator, so a result equal
    // to size already means it was cut. "data" and "a.bsp" give "data\a.bsp", 10 characters, which
    // need a size of 11.
    return n >= 0 && size_t(n) < size;
}

int cDiskArchive::SetHome(const char* path)
{
    GUARD("cDiskArchive::SetHome");
    if (!m_entries)
        return 0;
    if (!cArchive::SetHome(path))
        return 0;
    m_diskHome.clear();
    if (!SetPath(path))
    {
        LogPrintf(LOG_PAK, "Home path '%s' is too long\n", path ? path : "");
        return 0;
    }
    const size_t length = strlen(m_path);
    // Counts the separator JoinHome would add: "data" and "data\" both give 5.
    m_homeLength = int(length) +
                   (length > 0 && m_path[length - 1] != '\\' && m_path[length - 1] != '/' ? 1 : 0);
    return RecSearch();
    UNGUARD;
}

int cDiskArchive::RecSearch()
{
    GUARD("cDiskArchive::RecSearch");
    if (!m_entries)
        return 0;
    cArchive::Release();
    m_diskHome.clear();
    m_foundIndex = -1;
    bool exists = false;
    std::string resolved = ResolvePath(m_path[0] ? m_path : ".", false, &exists);
    struct stat st;
    if (!exists || stat(resolved.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return 1; // no folder: an empty directory
    m_diskHome = resolved;
    m_walkedFolders.clear();
    // The home itself counts as met, so a link in the tree that leads back to it is not walked.
    // Inode numbers are unique only within one file system, hence the device number beside them.
    m_walkedFolders.insert({st.st_dev, st.st_ino});
    Walk(m_diskHome, "", "", 0);
    m_walkedFolders.clear();
    return 1;
    UNGUARD;
}

// Carries three spellings of the same place down the tree. For Bsp/Level.bsp below /data, the full
// path "/data/Bsp/Level.bsp" is used for disk calls, "Bsp/Level.bsp" is stored for opening, and
// "BSP\LEVEL.BSP" becomes the key.
void cDiskArchive::Walk(const std::string& diskFolder, const std::string& relativeDisk,
                        const std::string& relativeKey, int depth)
{
    GUARD("cDiskArchive::RecSearch");
    if (depth > kMaxWalkDepth)
    {
        LogPrintf(LOG_PAK, "Folder '%s' lies too deep below '%s'; not searched\n",
                  relativeDisk.c_str(), m_path);
        return;
    }
    DIR* dir = opendir(diskFolder.c_str());
    if (!dir)
        return;
    std::vector<tListed> listed;
    while (dirent* d = readdir(dir))
    {
        if (strcmp(d->d_name, ".") == 0 || strcmp(d->d_name, "..") == 0)
            continue;
        listed.push_back({d->d_name, UpperKey(d->d_name), d->d_type});
    }
    // Closed before any subfolder is entered, so a deep tree does not hold one descriptor per
    // level.
    closedir(dir);
    // The real name breaks ties between equal keys, which fixes the winner of a clash: "Map.bsp"
    // sorts before "map.bsp" because capitals have the lower byte values.
    std::sort(listed.begin(), listed.end(),
              [](const tListed& a, const tListed& b)
              { return a.m_key != b.m_key ? a.m_key < b.m_key : a.m_name < b.m_name; });

    for (const tListed& item : listed)
    {
        const std::string full = diskFolder + "/" + item.m_name;
        unsigned char type = item.m_type;
        struct stat st;
        // Plain files skip the stat call. Folders need it even when their type is known, because
        // the device and inode numbers in st are used below.
        if (type == DT_DIR || type == DT_LNK || type == DT_UNKNOWN)
        {
            // Links count as what they lead to; a link that leads nowhere is nothing.
            if (stat(full.c_str(), &st) != 0)
                continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        const std::string disk =
            relativeDisk.empty() ? item.m_name : relativeDisk + "/" + item.m_name;
        const std::string key = relativeKey.empty() ? item.m_key : relativeKey + "\\" + item.m_key;
        if (type == DT_DIR)
        {
            // Each folder once, however many links lead to it: a link loop ends here.
            if (m_walkedFolders.insert({st.st_dev, st.st_ino}).second)
                Walk(full, disk, key, depth + 1);
            else
                LogPrintf(LOG_PAK, "Folder '%s' in '%s' was searched already; not searched again\n",
                          disk.c_str(), m_path);
            continue;
        }
        if (type != DT_REG)
            continue; // devices, sockets, pipes: not files of the game

        tDiskEntry* entry = SNEW tDiskEntry;
        entry->m_name = sstrdup(key.c_str());
        entry->m_diskPath = sstrdup(disk.c_str());
        cFile::GetExtension(entry->m_extension, sizeof entry->m_extension, item.m_name.c_str());
        _strupr(entry->m_extension);
        // A refusal is taken as a key clash, so FindEntry is expected to return the earlier entry.
        // The casts hold because Walk adds nothing but tDiskEntry objects.
        if (!AddEntry(entry))
        {
            const tFileEntry* first = FindEntry(tNameKey(entry->m_name));
            LogPrintf(LOG_PAK, "'%s' and '%s' in '%s' differ only in case; '%s' is used\n",
                      static_cast<const tDiskEntry*>(first)->m_diskPath, entry->m_diskPath, m_path,
                      static_cast<const tDiskEntry*>(first)->m_diskPath);
        }
    }
    UNGUARD;
}

// The entry must be one that this archive's Walk made, as the cast is not checked. A home of "/"
// is left out before the separator is added, giving "/a.bsp" and not "//a.bsp".
std::string cDiskArchive::GetEntryDiskPath(const tFileEntry* entry) const
{
    if (!entry || m_diskHome.empty())
        return "";
    const tDiskEntry* disk = static_cast<const tDiskEntry*>(entry);
    // Appended piece by piece: GCC takes "literal" + std::string for an overlapping copy.
    std::string path = m_diskHome == "/" ? std::string() : m_diskHome;
    path += '/';
    path += disk->m_diskPath;
    return path;
}

cFile* cDiskArchive::OpenEntry(tFileEntry* entry)
{
    GUARD("cDiskArchive::Open");
    const std::string path = GetEntryDiskPath(entry);
    cDiskFile* file = SNEW cDiskFile;
    // The path already has the disk's own spelling, so it is opened without the resolver. It is
    // empty for a null entry or a home that was not found.
    if (path.empty() || !file->OpenDiskPath(path.c_str()))
    {
        SDELETE(file);
        return nullptr;
    }
    return file;
    UNGUARD;
}

cFile* cDiskArchive::Open(const char* name)
{
    GUARD("cDiskArchive::Open");
    if (!m_entries || !name)
        return nullptr;
    tNameKey key(name);
    if (m_mode != MODE_DIRECT)
        return cArchive::OpenKey(key);

    // Direct mode: the name as given, below the home.
    if (!IsSafeRelativeName(name))
        return nullptr;
    char path[kPathSize];
    if (!JoinHome(name, path, sizeof path))
        return nullptr;
    cDiskFile* file = SNEW cDiskFile;
    if (!file->Open(path, -1))
    {
        SDELETE(file);
        file = nullptr;
    }
    // Runs after a failed open too, so the list also names files that were asked for but could not
    // be opened.
    if (m_trace && m_diskAccesses)
        m_diskAccesses->Add(SNEW tFileName(path));
    return file;
    UNGUARD;
}

cFile* cDiskArchive::OpenKey(const tNameKey& key)
{
    GUARD("cDiskArchive::OpenKey");
    if (m_mode == MODE_DIRECT)
        return Open(key.GetText());
    return cArchive::OpenKey(key);
    UNGUARD;
}

// Direct mode answers from the disk at the time of the call. Only a regular file counts, which
// matches cDiskFile refusing to open a folder.
int cDiskArchive::HasKey(const tNameKey& key)
{
    GUARD("cDiskArchive::HasKey");
    if (m_mode != MODE_DIRECT)
        return cArchive::HasKey(key);
    if (!IsSafeRelativeName(key.GetText()))
        return 0;
    char path[kPathSize];
    if (!JoinHome(key.GetText(), path, sizeof path))
        return 0;
    bool exists = false;
    std::string resolved = ResolvePath(path, false, &exists);
    struct stat st;
    return exists && stat(resolved.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0;
    UNGUARD;
}

const char* cDiskArchive::FindFirst(const char* pattern)
{
    GUARD("cDiskArchive::FindFirst");
    // In directory mode FindNext is what sets this index again, so GetFoundPath after a FindFirst
    // relies on the base search going through that override.
    m_foundIndex = -1;
    if (m_mode != MODE_DIRECT)
        return cArchive::FindFirst(pattern);

    CloseSearch();
    char home[kPathSize];
    strcpy(home, m_path);
    size_t length = strlen(home);
    // Trailing separators are cut so that "data\" and "data" both search "data\*.*". A home made
    // of separators alone ends up empty and finds nothing.
    while (length > 0 && (home[length - 1] == '\\' || home[length - 1] == '/'))
        home[--length] = 0;
    if (!length)
        return nullptr;
    char wildcard[kPathSize];
    int n = snprintf(wildcard, sizeof wildcard, "%s\\%s", home, pattern && pattern[0] ? pattern : "*.*");
    if (n < 0 || size_t(n) >= sizeof wildcard)
        return nullptr;
    m_searchHandle = _findfirst(wildcard, &m_searchRecord);
    if (m_searchHandle == -1)
        return nullptr;
    // Points into m_searchRecord, so the next search call overwrites the name; copy it to keep it.
    return m_searchRecord.name;
    UNGUARD;
}

const char* cDiskArchive::FindNext()
{
    GUARD("cDiskArchive::FindNext");
    if (m_mode != MODE_DIRECT)
    {
        const char* found = cArchive::FindNext();
        // m_searchIndex is read as standing one past the entry just returned: 5 means entry 4.
        m_foundIndex = found ? m_searchIndex - 1 : -1;
        return found;
    }
    if (m_searchHandle == -1)
        return nullptr;
    if (_findnext(m_searchHandle, &m_searchRecord) != 0)
    {
        CloseSearch();
        return nullptr;
    }
    return m_searchRecord.name;
    UNGUARD;
}

std::string cDiskArchive::GetFoundPath() const
{
    if (m_mode != MODE_DIRECT)
    {
        if (m_foundIndex < 0 || m_foundIndex >= GetEntryCount())
            return "";
        return GetEntryDiskPath(GetEntry(m_foundIndex));
    }
    if (m_searchHandle == -1)
        return "";
    char path[kPathSize];
    if (!JoinHome(m_searchRecord.name, path, sizeof path))
        return "";
    return path;
}
