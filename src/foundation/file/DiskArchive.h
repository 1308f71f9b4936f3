#pragma once
// cDiskArchive: a folder tree as an archive, the loose files of a data home.
//
// Directory mode (2), the one the game uses: SetHome walks the whole tree once, depth first,
// each folder's listing sorted by upper-cased name (so the order never depends on readdir), a
// subfolder's files coming in where the subfolder is met. Only regular files count. Symbolic
// links count as what they lead to (packaged installs lay homes out with them), so the directory
// is what `find -L home -type f` lists, except that each folder is walked once however many
// links lead to it: a link loop cannot trap the walk, and a link that leads nowhere is skipped.
// Each entry keeps its path below the home, which is what Open opens: the disk is case-sensitive
// even though the game's names are not. Two files whose names differ only in case share a key;
// the first in walk order wins, and the clash is logged.
//
// Direct mode (1): no look-up; Open joins the home and the name and opens that through the path
// resolver, recording the access for the "-files" report. Names that could leave the home
// ("..", an absolute name, a drive letter) are refused in both modes.

#include "foundation/file/Archive.h"
#include "platform/Path.h"

#include <cstdint>
#include <set>
#include <string>
#include <sys/types.h>
#include <utility>

class tDiskEntry : public tFileEntry
{
public:
    tDiskEntry() : m_diskPath(nullptr) {}
    ~tDiskEntry() override;

    char* m_diskPath; // real relative path below the home, '/' separators (accounted heap)
};

class cDiskArchive : public cArchive
{
public:
    enum eMode
    {
        MODE_DIRECT = 1,
        MODE_DIRECTORY = 2,
    };

    explicit cDiskArchive(int mode);
    ~cDiskArchive() override;

    const char* FindNext() override;
    const char* FindFirst(const char* pattern) override;
    cFile* Open(const char* name) override;
    // The path (at most 259 characters) becomes the home; the tree is walked. A folder that
    // does not exist gives an empty directory and still answers 1.
    int SetHome(const char* path) override;
    cFile* OpenKey(const tNameKey& key) override;
    int HasKey(const tNameKey& key) override;

    // Walks the home again from scratch (directory mode); 1, or 0 without an entry list.
    int RecSearch();

    int GetMode() const { return m_mode; }
    // The real path of the home on this disk ("" when it does not exist).
    const char* GetDiskHome() const { return m_diskHome.c_str(); }
    // The path of the file the last FindFirst or FindNext returned: in directory mode its real
    // path on disk, in direct mode the home joined with the found name. "" when none.
    std::string GetFoundPath() const;
    // The real path of an entry.
    std::string GetEntryDiskPath(const tFileEntry* entry) const;

    // Whether a caller's relative name stays inside a home: not empty, no "..", no leading
    // separator, no drive letter.
    static bool IsSafeRelativeName(const char* name);

protected:
    cFile* OpenEntry(tFileEntry* entry) override;

private:
    void Walk(const std::string& diskFolder, const std::string& relativeDisk,
              const std::string& relativeKey, int depth);
    void CloseSearch();
    // The home joined with a relative name by a backslash; false when it does not fit.
    bool JoinHome(const char* name, char* out, size_t size) const;

    int m_mode;
    int m_homeLength;
    std::string m_diskHome;
    _finddata_t m_searchRecord;
    intptr_t m_searchHandle;
    int m_foundIndex; // directory mode: the entry FindFirst/FindNext returned last, -1 none
    std::set<std::pair<dev_t, ino_t>> m_walkedFolders; // during a walk: the folders met so far
};
