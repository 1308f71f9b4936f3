/*
 * Turns a game file name into an open file by asking an ordered list of archives, and builds the
 * disk paths used outside that list. InitFileManager creates the global manager and puts the
 * user's home first; later AddHomeDirectory calls append homes behind it through AddHome, which
 * loads a home's folder and its archives. Open, Exists and the FindFirst/FindNext pair walk the
 * list from the front, so its order decides which copy wins. GetFullPath and the two install path
 * methods work from the recorded home strings, not from the list, and answer through SetResult.
 */
#include "foundation/file/FileManager.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/debug/Shutdown.h"
#include "foundation/file/DiskArchive.h"
#include "foundation/file/PackArchive.h"
#include "foundation/file/ZipArchive.h"
#include "foundation/io/CmdLine.h"
#include "foundation/script/ScriptRunner.h"
#include "platform/Crt.h"
#include "platform/Path.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <vector>

cFileManager* g_fileManager = nullptr;

namespace
{
bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// "folder" + "\" + name, without doubling a separator the folder already ends with.
std::string JoinPath(const std::string& folder, const char* name)
{
    if (folder.empty())
        return name;
    if (IsSeparator(folder.back()))
        return folder + name;
    return folder + "\\" + name;
}

// The install folder of a data home: the home without a last component named "Data" (in any
// case), else the home itself; trailing separators dropped.
std::string InstallRootOf(const char* home)
{
    // "C:\Game\Data\" first loses its trailing separator, then its last component "Data", then the
    // separator before that, which leaves "C:\Game". "C:\Game" itself comes back unchanged. The
    // size checks keep a lone separator, so a root folder does not become an empty string.
    std::string root = home;
    while (root.size() > 1 && IsSeparator(root.back()))
        root.pop_back();
    size_t start = root.size();
    while (start > 0 && !IsSeparator(root[start - 1]))
        --start;
    if (_stricmp(root.c_str() + start, "Data") == 0)
    {
        root.resize(start);
        while (root.size() > 1 && IsSeparator(root.back()))
            root.pop_back();
    }
    return root;
}

bool PathExists(const std::string& path)
{
    bool exists = false;
    // Only the flag matters here; the resolved path is dropped.
    ResolvePath(path.c_str(), false, &exists);
    return exists;
}

// Makes a folder and its missing parents.
void MakeFolderTree(const std::string& folder)
{
    std::string partial;
    // The loop runs one step past the last character so that the final component is made too:
    // "a\b" makes "a", then "a\b". A separator at index 0 is passed over because nothing stands
    // before it.
    for (size_t i = 0; i <= folder.size(); ++i)
    {
        if (i == folder.size() || (IsSeparator(folder[i]) && i > 0))
        {
            partial = folder.substr(0, i);
            if (!PathExists(partial))
                _mkdir(partial.c_str());
        }
    }
}

// The destination must hold kExtensionSize + 1 characters. A null extension leaves it empty, and
// AddHome then skips that kind of archive. Upper case is also the form that tNameKey::Normalize
// gives to search patterns.
void CopyExtension(char* destination, const char* extension)
{
    // strncpy semantics over the 10 characters, then a terminator the field always has.
    memset(destination, 0, cFileManager::kExtensionSize + 1);
    if (extension)
        strncpy(destination, extension, cFileManager::kExtensionSize);
    _strupr(destination);
}
} // namespace

cFileManager::cFileManager(const char* zipExtension, int mode, const char* packExtension)
    : m_nextHomeMode(mode), m_archives(nullptr), m_searchIndex(0), m_searchStart(1), m_traceState(0)
{
    GUARD("cFileManager::cFileManager");
    CopyExtension(m_zipExtension, zipExtension);
    CopyExtension(m_packExtension, packExtension);
    // An empty string means "not set" for the home and user folder fields; the methods below test
    // their first character.
    m_searchPattern[0] = 0;
    m_firstHome[0] = 0;
    m_resultPath[0] = 0;
    m_userFolder[0] = 0;
    m_userHome[0] = 0;
    m_installHome[0] = 0;
    m_archives = SNEW cList<cArchive*>(10, 10);
    UNGUARD;
}

cFileManager::~cFileManager()
{
    GUARD("cFileManager::~cFileManager");
    // The report goes through the archives, so it has to run before Release deletes them.
    if (m_traceState)
        ShowFileUsage();
    Release();
    if (m_archives)
        SDELETE(m_archives);
    m_archives = nullptr;
    UNGUARD;
}

// Deletes the archives but keeps the list object, so homes can be added again afterwards. The
// search fields go back to the start because an old index would point into a list that is now
// empty.
void cFileManager::Release()
{
    GUARD("cFileManager::Release");
    if (!m_archives)
        return;
    for (int i = 0; i < m_archives->Count(); ++i)
    {
        cArchive* archive = *m_archives->Get(i);
        SDELETE(archive);
    }
    m_archives->Reset();
    m_searchIndex = 0;
    m_searchStart = 1;
    UNGUARD;
}

void cFileManager::AddHomeDirectory(const char* path)
{
    GUARD("cFileManager::AddHomeDirectory");
    if (!path || !m_archives)
        return;
    LogPrintf(LOG_APP, "Home Path = '%s'\n", path);
    // Once SetUserFolder has filled m_firstHome, a home added here no longer takes that place.
    // m_installHome still records the first path passed to this method, which is how the path
    // builders find the installed copy behind the user's one.
    if (!m_firstHome[0])
    {
        if (strlen(path) < sizeof m_firstHome)
            strcpy(m_firstHome, path);
        else
            LogPrintf(LOG_PAK, "Home path '%s' is too long\n", path);
    }
    if (!m_installHome[0] && strlen(path) < sizeof m_installHome)
        strcpy(m_installHome, path);
    const int count = m_archives->Count();
    AddHome(path, m_nextHomeMode);
    // The constructor's mode is meant for one home only. It is used up when AddHome has really
    // added something; a home that fails leaves it for the next call.
    if (m_archives->Count() > count)
        m_nextHomeMode = cDiskArchive::MODE_DIRECTORY;
    UNGUARD;
}

// Puts one home at the end of the list: the folder archive first, then what its own search finds.
// If the folder is refused, nothing is added, and callers notice that by comparing the archive
// count before and after.
void cFileManager::AddHome(const char* path, int mode)
{
    GUARD("cFileManager::AddHomeDirectory");
    cDiskArchive* disk = SNEW cDiskArchive(mode);
    if (!disk->SetHome(path))
    {
        SDELETE(disk);
        return;
    }
    m_archives->Add(disk);

    // Then every zip archive of the home, then every pack archive, in the folder's order. Any
    // name that contains the extension counts, so each one taken is logged.
    for (int kind = 0; kind < 2; ++kind)
    {
        const char* extension = kind == 0 ? m_zipExtension : m_packExtension;
        if (!extension[0])
            continue;
        for (const char* name = disk->FindFirst(extension); name; name = disk->FindNext())
        {
            const std::string archivePath = disk->GetFoundPath();
            cZipArchive* archive = kind == 0 ? SNEW cZipArchive : SNEW cKeltoArchive;
            // An archive that cannot be opened is logged and deleted, and the loop goes on, so one
            // bad archive does not cost the home its others.
            if (archivePath.empty() || !archive->SetHome(archivePath.c_str()))
            {
                LogPrintf(LOG_PAK, "Archive '%s' cannot be read\n", archivePath.c_str());
                SDELETE(archive);
                continue;
            }
            m_archives->Add(archive);
            LogPrintf(LOG_PAK, "Archive '%s' added (%d files)\n", archive->GetPath(),
                      archive->GetEntryCount());
        }
    }
    // Applies the current state to the whole list again, so that the archives just added trace
    // like the older ones.
    SetTraceState(m_traceState);
    UNGUARD;
}

void cFileManager::SetUserFolder(const char* folder)
{
    GUARD("cFileManager::SetUserFolder");
    m_userFolder[0] = 0;
    if (!folder || !folder[0] || !m_archives)
        return;
    // Room for the "\Data\" home below it.
    if (strlen(folder) + 6 >= sizeof m_userFolder)
    {
        LogPrintf(LOG_PAK, "User folder '%s' is too long\n", folder);
        return;
    }
    std::string root = folder;
    while (root.size() > 1 && IsSeparator(root.back()))
        root.pop_back();
    const std::string home = root + "\\Data\\";
    // The folder is made before AddHome opens it, since a new user has none yet.
    MakeFolderTree(root + "\\Data");
    strcpy(m_userFolder, root.c_str());
    strcpy(m_userHome, home.c_str());

    // The user's home goes before every home already added, and becomes the first home.
    const int before = m_archives->Count();
    LogPrintf(LOG_APP, "Home Path = '%s'\n", home.c_str());
    AddHome(home.c_str(), cDiskArchive::MODE_DIRECTORY);
    const int added = m_archives->Count() - before;
    // AddHome can only append, so the new archives are moved to the front afterwards. With A B
    // already present and U V added, the list A B U V becomes U V A B; both groups keep their
    // inner order. When the list was empty before, there is nothing to move.
    if (added > 0 && before > 0)
    {
        std::vector<cArchive*> order;
        for (int i = before; i < m_archives->Count(); ++i)
            order.push_back(*m_archives->Get(i));
        for (int i = 0; i < before; ++i)
            order.push_back(*m_archives->Get(i));
        for (int i = 0; i < int(order.size()); ++i)
            *m_archives->Get(i) = order[size_t(i)];
    }
    strcpy(m_firstHome, home.c_str());
    UNGUARD;
}

std::string cFileManager::GetDefaultUserFolder()
{
    const char* data = getenv("XDG_DATA_HOME");
    // A relative value is passed over, and the choice falls to HOME.
    if (data && data[0] == '/')
        return std::string(data) + "/zr";
    const char* home = getenv("HOME");
    if (home && home[0])
        return std::string(home) + "/.local/share/zr";
    return "";
}

cFile* cFileManager::Open(const char* name)
{
    GUARD("cFileManager::Open");
    if (!name || !m_archives)
        return nullptr;
    // The key is normalized and hashed once and then shared by every archive asked.
    tNameKey key(name);
    for (int i = 0; i < m_archives->Count(); ++i)
    {
        cFile* file = (*m_archives->Get(i))->OpenKey(key);
        if (file)
            return file;
    }
    // Logged only after the last archive has missed; use Exists to probe for a file without a log
    // line.
    LogPrintf(LOG_PAK, "file '%s' not found\n", name);
    return nullptr;
    UNGUARD;
}

int cFileManager::Exists(const char* name)
{
    GUARD("cFileManager::Exists");
    if (!name || !m_archives)
        return 0;
    tNameKey key(name);
    for (int i = 0; i < m_archives->Count(); ++i)
        if ((*m_archives->Get(i))->HasKey(key))
            return 1;
    return 0;
    UNGUARD;
}

// Starts a search whose position lives in the manager and in its archives, so there can be one at
// a time: a second FindFirst abandons the first. Adding or reordering homes while a search runs
// changes what m_searchIndex refers to.
const char* cFileManager::FindFirst(const char* pattern)
{
    GUARD("cFileManager::FindFirst");
    if (!m_archives)
        return nullptr;
    m_searchIndex = 0;
    m_searchStart = 1;
    if (!pattern || !tNameKey::Normalize(pattern, m_searchPattern, sizeof m_searchPattern))
    {
        // A null pattern, or one of 260 characters or more, puts the index at the end, so a
        // following FindNext answers null instead of continuing an earlier search.
        m_searchIndex = m_archives->Count();
        return nullptr;
    }
    return FindNext();
    UNGUARD;
}

// m_searchStart tells whether the archive at m_searchIndex still has to be asked with FindFirst
// (1) or is being continued with FindNext (0). It goes back to 1 whenever an archive runs out, so
// the next one starts afresh. After the last, the index stays at the count and further calls keep
// answering null.
const char* cFileManager::FindNext()
{
    GUARD("cFileManager::FindNext");
    if (!m_archives)
        return nullptr;
    for (; m_searchIndex < m_archives->Count(); ++m_searchIndex)
    {
        cArchive* archive = *m_archives->Get(m_searchIndex);
        const char* found =
            m_searchStart ? archive->FindFirst(m_searchPattern) : archive->FindNext();
        if (found)
        {
            m_searchStart = 0;
            return found;
        }
        m_searchStart = 1;
    }
    m_searchIndex = m_archives->Count();
    return nullptr;
    UNGUARD;
}

void cFileManager::SetTraceState(int on)
{
    GUARD("cFileManager::SetTraceState");
    m_traceState = on;
    if (!m_archives)
        return;
    for (int i = 0; i < m_archives->Count(); ++i)
        (*m_archives->Get(i))->SetTrace(on);
    UNGUARD;
}

void cFileManager::ShowFileUsage()
{
    GUARD("cFileManager::ShowFileUsage");
    if (!m_archives)
        return;
    LogPrintf(LOG_PAK, "Used Files ................................\n");
    // Two passes, so that the used files of all archives stand together under the first heading
    // and the unused ones under the second.
    for (int i = 0; i < m_archives->Count(); ++i)
        (*m_archives->Get(i))->ShowUsedFiles();
    LogPrintf(LOG_PAK, "UnUsed Files ................................\n");
    for (int i = 0; i < m_archives->Count(); ++i)
        (*m_archives->Get(i))->ShowUnusedFiles();
    UNGUARD;
}

// The one place that writes a built path into the shared buffer. 259 characters is the longest
// path that fits with its terminator; a longer one is never cut short, since a truncated path
// could name another file.
const char* cFileManager::SetResult(const std::string& path)
{
    if (path.size() >= sizeof m_resultPath)
    {
        LogPrintf(LOG_PAK, "Path '%s' is too long\n", path.c_str());
        m_resultPath[0] = 0;
        return m_resultPath;
    }
    memcpy(m_resultPath, path.c_str(), path.size() + 1);
    return m_resultPath;
}

// With both copies missing the user's path is the answer, so a caller that goes on to create the
// file does so in the user's home.
const char* cFileManager::GetFullPath(const char* name)
{
    if (!name)
        name = "";
    if (m_userFolder[0] && strcmp(m_firstHome, m_userHome) == 0)
    {
        const std::string user = JoinPath(m_firstHome, name);
        if (!PathExists(user) && m_installHome[0])
        {
            const std::string installed = JoinPath(m_installHome, name);
            if (PathExists(installed))
                return SetResult(installed);
        }
        return SetResult(user);
    }
    return SetResult(JoinPath(m_firstHome, name));
}

const char* cFileManager::GetInstallPath(const char* name)
{
    if (!name)
        name = "";
    if (m_userFolder[0])
    {
        // The user folder starts empty: the folders a file is written into are made here, as
        // the install tree had them.
        const std::string path = JoinPath(m_userFolder, name);
        // Finds where the last component starts, to make only the folders above it. For user
        // folder "/u/zr" and name "Save\a.cfg", end stops after "Save\" and "/u/zr\Save" is made.
        // For "a.cfg" end is 6, not more than 5 + 1, so nothing is made. A path too long for the
        // result buffer makes no folders either.
        size_t end = path.size();
        while (end > 0 && IsSeparator(path[end - 1]))
            --end;
        while (end > 0 && !IsSeparator(path[end - 1]))
            --end;
        if (end > strlen(m_userFolder) + 1 && path.size() < sizeof m_resultPath)
            MakeFolderTree(path.substr(0, end - 1));
        return SetResult(path);
    }
    return SetResult(JoinPath(InstallRootOf(m_firstHome), name));
}

// Looks below the user folder first, then below the install root taken from m_installHome. Unlike
// GetInstallPath it makes no folders.
const char* cFileManager::GetInstallReadPath(const char* name)
{
    if (!name)
        name = "";
    if (m_userFolder[0])
    {
        const std::string user = JoinPath(m_userFolder, name);
        if (!PathExists(user) && m_installHome[0])
        {
            const std::string installed = JoinPath(InstallRootOf(m_installHome), name);
            if (PathExists(installed))
                return SetResult(installed);
        }
        return SetResult(user);
    }
    return SetResult(JoinPath(InstallRootOf(m_firstHome), name));
}

// Answers a bare file name without the folder. With stem "shot" and extension "tga", a folder
// holding "shot7.tga" and "shot12.tga" gives "shot13.tga"; with no numbered file the result is
// "shot1.tga".
const char* cFileManager::CreateFileName(const char* folder, const char* stem,
                                         const char* extension)
{
    if (!stem)
        stem = "";
    if (!extension)
        extension = "";
    const size_t stemLength = strlen(stem);
    long largest = 0;
    char wildcard[kPathSize];
    const int n = snprintf(wildcard, sizeof wildcard, "%s\\*.%s", folder ? folder : "", extension);
    if (n >= 0 && size_t(n) < sizeof wildcard)
    {
        _finddata_t found;
        const intptr_t search = _findfirst(wildcard, &found);
        if (search != -1)
        {
            do
            {
                // A name no longer than the stem has no digits to read. The continue still runs
                // _findnext in the loop condition, so the search moves on.
                if (strlen(found.name) <= stemLength)
                    continue;
                const char* digits = found.name + stemLength;
                char* end = nullptr;
                const long value = strtol(digits, &end, 10);
                // end equal to digits means that no number was there. Values from INT_MAX up are
                // left out so that largest + 1 still fits the int printed below.
                if (end != digits && value > largest && value < INT_MAX)
                    largest = value;
            } while (_findnext(search, &found) == 0);
            _findclose(search);
        }
    }
    char result[kPathSize];
    const int written =
        snprintf(result, sizeof result, "%s%d.%s", stem, int(largest + 1), extension);
    if (written < 0 || size_t(written) >= sizeof result)
    {
        LogPrintf(LOG_PAK, "File name '%s...%s' is too long\n", stem, extension);
        m_resultPath[0] = 0;
        return m_resultPath;
    }
    return SetResult(result);
}

// An empty file gives a non-null block holding just the terminator, with *size 0, which tells it
// apart from a failure, where the result is null.
char* ReadGameFile(const char* fileName, size_t* size)
{
    GUARD("ReadGameFile");
    // Cleared first, so that each failing return below leaves 0 there.
    if (size)
        *size = 0;
    if (!g_fileManager || !fileName)
        return nullptr;
    cFile* file = g_fileManager->Open(fileName);
    if (!file)
        return nullptr;
    const int length = file->GetSize();
    if (length < 0 || uint64_t(length) > cZipArchive::kMaxEntrySize)
    {
        LogPrintf(LOG_PAK, "'%s' is too large to read whole\n", fileName);
        SDELETE(file);
        return nullptr;
    }
    char* buffer = static_cast<char*>(SMALLOC(size_t(length) + 1));
    const int read = length ? file->Read(buffer, length) : 0;
    SDELETE(file);
    // A short read counts as a failure; the partly filled block is freed rather than handed out.
    if (read != length)
    {
        LogPrintf(LOG_PAK, "'%s' could not be read whole\n", fileName);
        SFREE(buffer);
        return nullptr;
    }
    buffer[length] = 0;
    if (size)
        *size = size_t(length);
    return buffer;
    UNGUARD;
}

void DoneFileManager()
{
    GUARD("DoneFileManager");
    // The readers are taken away first because both lead through ReadGameFile to the manager that
    // is about to be deleted.
    SetScriptFileReader(nullptr);
    SetCmdFileReader(nullptr);
    if (g_fileManager)
        SDELETE(g_fileManager);
    // Makes a second call harmless: this runs both as a shutdown procedure and from
    // InitFileManager when a manager already exists.
    g_fileManager = nullptr;
    UNGUARD;
}

void InitFileManager(const char* zipExtension, int mode)
{
    GUARD("InitFileManager");
    if (g_fileManager)
        DoneFileManager();
    g_fileManager = SNEW cFileManager(zipExtension, mode, ".kelto");
    AddShutdownProcedure(DoneFileManager, "DonePakFileManager");
    SetScriptFileReader(ReadGameFile);
    SetCmdFileReader(ReadGameFile);
    // Set while the list is still empty, so the user's home lands in front without reordering.
    // When no default folder can be found the manager runs without one, and GetInstallPath answers
    // paths in the install tree.
    const std::string user = cFileManager::GetDefaultUserFolder();
    if (!user.empty())
        g_fileManager->SetUserFolder(user.c_str());
    UNGUARD;
}
