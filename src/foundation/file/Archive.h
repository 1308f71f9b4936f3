#pragma once
// cArchive: one place the file manager looks for game files (a folder, a zip archive or a pack
// archive), with its directory of entries. Every entry is known by its key: the relative name
// upper-cased with backslash separators ("BSP\LEVEL1.BSP"). The archive answers:
// - whole-name look-ups (Open, HasFile): exact, through a hash index, the first entry of a key
//   winning over later ones;
// - pattern searches (FindFirst, FindNext): every entry whose key contains the pattern, in
//   directory order, for listings by extension;
// - the used-file listings of the "-files" report: an entry is marked used once it was opened.
//
// The archive owns its entries. Names of any length are handled; the archive's own path must
// fit kPathSize - 1 characters (the Windows limit the path resolver keeps too). Main thread only.

#include "foundation/common/List.h"
#include "foundation/file/File.h"
#include "foundation/file/NameIndex.h"

#include <cstdint>

// One directory entry. The derived archive kinds add what they need to open it.
class tFileEntry
{
public:
    tFileEntry();
    virtual ~tFileEntry();
    tFileEntry(const tFileEntry&) = delete;
    tFileEntry& operator=(const tFileEntry&) = delete;

    char* m_name;                            // key: upper-cased, backslashes (accounted heap)
    char m_extension[cFile::kExtensionSize]; // after the first dot, upper-cased, at most 9
    uint64_t m_offset;                       // zip and pack: the local header's offset
    uint8_t m_used;                          // 1 once opened
};

// One path a direct-mode folder archive opened, for the "-files" report.
class tFileName
{
public:
    explicit tFileName(const char* path);
    virtual ~tFileName();
    tFileName(const tFileName&) = delete;
    tFileName& operator=(const tFileName&) = delete;

    char* m_path;
};

class cArchive
{
public:
    static constexpr int kPathSize = 260;

    cArchive();
    virtual ~cArchive();
    cArchive(const cArchive&) = delete;
    cArchive& operator=(const cArchive&) = delete;

    virtual void SetDrive(char letter) { m_drive = letter; }
    virtual char GetDrive() const { return m_drive; }
    // The next entry whose key contains the running search's pattern, or null.
    virtual const char* FindNext();
    // Starts a search (pattern in any case, either slash); the first match or null.
    virtual const char* FindFirst(const char* pattern);
    // The file of a name (any case, either slash), or null; the entry is marked used.
    virtual cFile* Open(const char* name);
    // Deletes every entry.
    virtual void Release();
    // Remembers the drive of the path and empties the directory; 1, or 0 without an entry list.
    // The derived kinds then build their directory.
    virtual int SetHome(const char* path);
    // "Archive : %s" and every used entry on channel 33 (and the disk-access records).
    virtual void ShowUsedFiles();
    // "Archive : %s" and every entry never opened, on channel 33.
    virtual void ShowUnusedFiles();
    virtual void SetTrace(int on) { m_trace = on; }

    // Open with a key already made (the file manager makes it once for all its archives).
    virtual cFile* OpenKey(const tNameKey& key);
    // Whether an entry of exactly this name exists (no substring match); nothing is marked.
    virtual int HasKey(const tNameKey& key);
    int HasFile(const char* name);

    const char* GetPath() const { return m_path; }
    int GetEntryCount() const { return m_entries ? m_entries->Count() : 0; }
    tFileEntry* GetEntry(int index) const { return *m_entries->Get(index); }
    // The first entry of the key, or null.
    tFileEntry* FindEntry(const tNameKey& key) const
    {
        const int index = m_index.Find(key);
        return index >= 0 ? GetEntry(index) : nullptr;
    }

protected:
    // Opens a found entry the kind's way; the entry is already marked used.
    virtual cFile* OpenEntry(tFileEntry* entry) { return nullptr; }
    // Appends an entry; false when its key was already there (the earlier entry keeps the key;
    // the new one stays in the listing).
    bool AddEntry(tFileEntry* entry);
    // Copies the path into the path field; 0 (field empty) when it does not fit.
    int SetPath(const char* path);

    char m_path[kPathSize];
    cList<tFileEntry*>* m_entries;
    cList<tFileName*>* m_diskAccesses;
    char m_drive;
    int m_searchIndex;
    char m_searchPattern[kPathSize];
    int m_trace;
    cNameIndex m_index;
};
