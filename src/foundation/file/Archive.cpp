/*
 * Keeps an archive's directory as a list of owned entries plus an index from key to list position,
 * and answers look-ups and searches from it. Open makes a key, OpenKey finds and marks the entry,
 * and the virtual OpenEntry produces the file. FindFirst stores a pattern and a position that
 * FindNext carries on from, so an archive runs one search at a time.
 */
#include "foundation/file/Archive.h"

#include "foundation/common/Text.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "platform/Path.h"

#include <cstring>

tFileEntry::tFileEntry() : m_name(nullptr), m_offset(0), m_used(0)
{
    m_extension[0] = 0;
}

tFileEntry::~tFileEntry()
{
    GUARD("tFileEntry::~tFileEntry");
    // safe_free logs a null pointer, so an entry that never got a name skips it.
    if (m_name)
        SFREE(m_name);
    m_name = nullptr;
    UNGUARD;
}

tFileName::tFileName(const char* path) : m_path(nullptr)
{
    GUARD("tFileName::tFileName");
    m_path = sstrdup(path ? path : "");
    UNGUARD;
}

tFileName::~tFileName()
{
    GUARD("tFileName::~tFileName");
    if (m_path)
        SFREE(m_path);
    m_path = nullptr;
    UNGUARD;
}

cArchive::cArchive()
    : m_entries(nullptr), m_diskAccesses(nullptr), m_drive(0), m_searchIndex(0), m_trace(0)
{
    GUARD("cArchive::cArchive");
    m_path[0] = 0;
    m_searchPattern[0] = 0;
    m_entries = SNEW cList<tFileEntry*>(10, 10);
    UNGUARD;
}

cArchive::~cArchive()
{
    GUARD("cArchive::~cArchive");
    // The base's own Release: a derived part is gone by now.
    cArchive::Release();
    if (m_entries)
        SDELETE(m_entries);
    m_entries = nullptr;
    // cArchive::Release leaves these records alone, so they last through its clearing of the
    // directory and are deleted here.
    if (m_diskAccesses)
    {
        for (int i = 0; i < m_diskAccesses->Count(); ++i)
        {
            tFileName* record = *m_diskAccesses->Get(i);
            SDELETE(record);
        }
        SDELETE(m_diskAccesses);
        m_diskAccesses = nullptr;
    }
    UNGUARD;
}

int cArchive::SetPath(const char* path)
{
    // Emptied first, so a refused path leaves no old one behind. With the terminator, 259
    // characters fit and 260 do not. path must not point into m_path.
    m_path[0] = 0;
    if (!path || strlen(path) >= sizeof m_path)
        return 0;
    strcpy(m_path, path);
    return 1;
}

int cArchive::SetHome(const char* path)
{
    GUARD("cArchive::SetHome");
    if (!m_entries)
        return 0;
    const char drive = cFile::GetDrive(path);
    if (drive)
    {
        m_drive = drive;
        const char upper = drive >= 'a' && drive <= 'z' ? char(drive - 'a' + 'A') : drive;
        // Drives are numbered from 1 here: 'c' becomes 'C' and passes 3.
        if (upper >= 'A' && upper <= 'Z')
            _chdrive(upper - 'A' + 1);
    }
    Release();
    return 1;
    UNGUARD;
}

void cArchive::Release()
{
    GUARD("cArchive::Release");
    // The index holds positions in the list, so it must not outlive the entries.
    m_index.Clear();
    if (!m_entries)
        return;
    for (int i = 0; i < m_entries->Count(); ++i)
    {
        tFileEntry* entry = *m_entries->Get(i);
        SDELETE(entry);
    }
    m_entries->Reset();
    m_searchIndex = 0;
    UNGUARD;
}

bool cArchive::AddEntry(tFileEntry* entry)
{
    GUARD("cArchive::AddEntry");
    // The list comes first because its position is what the index stores. The archive owns the
    // entry even when this returns false, so the caller must not delete it.
    const int index = m_entries->Add(entry);
    return m_index.Add(entry->m_name, index);
    UNGUARD;
}

const char* cArchive::FindFirst(const char* pattern)
{
    GUARD("cArchive::FindFirst");
    if (!m_entries || !pattern)
        return nullptr;
    m_searchIndex = 0;
    // A pattern longer than any key can hold matches nothing rather than a cut-off part of it.
    if (!tNameKey::Normalize(pattern, m_searchPattern, sizeof m_searchPattern))
    {
        // Parks the search at the end, so a following FindNext finds nothing either.
        m_searchIndex = m_entries->Count();
        return nullptr;
    }
    return FindNext();
    UNGUARD;
}

const char* cArchive::FindNext()
{
    GUARD("cArchive::FindNext");
    if (!m_entries)
        return nullptr;
    for (int i = m_searchIndex; i < m_entries->Count(); ++i)
    {
        tFileEntry* entry = *m_entries->Get(i);
        if (strstr(entry->m_name, m_searchPattern))
        {
            // A match at position 2 leaves 3, so the next call starts behind it. The returned name
            // belongs to the entry and dies with it in Release.
            m_searchIndex = i + 1;
            return entry->m_name;
        }
    }
    return nullptr;
    UNGUARD;
}

cFile* cArchive::Open(const char* name)
{
    GUARD("cArchive::Open");
    if (!m_entries || !name)
        return nullptr;
    tNameKey key(name);
    return OpenKey(key);
    UNGUARD;
}

cFile* cArchive::OpenKey(const tNameKey& key)
{
    GUARD("cArchive::OpenKey");
    tFileEntry* entry = FindEntry(key);
    if (!entry)
        return nullptr;
    // Marked before opening, so an entry whose OpenEntry returns null still counts as used.
    entry->m_used = 1;
    return OpenEntry(entry);
    UNGUARD;
}

int cArchive::HasKey(const tNameKey& key)
{
    return FindEntry(key) ? 1 : 0;
}

int cArchive::HasFile(const char* name)
{
    GUARD("cArchive::HasFile");
    if (!name)
        return 0;
    tNameKey key(name);
    return HasKey(key);
    UNGUARD;
}

void cArchive::ShowUsedFiles()
{
    GUARD("cArchive::ShowUsedFiles");
    if (!m_entries)
        return;
    LogPrintf(LOG_PAK, "Archive : %s\n", m_path);
    for (int i = 0; i < m_entries->Count(); ++i)
    {
        tFileEntry* entry = *m_entries->Get(i);
        if (entry->m_used == 1)
            LogPrintf(LOG_PAK, "%s\n", entry->m_name);
    }
    if (m_diskAccesses)
    {
        LogPrintf(LOG_PAK, "Disk access records: \n");
        for (int i = 0; i < m_diskAccesses->Count(); ++i)
            LogPrintf(LOG_PAK, "%s\n", (*m_diskAccesses->Get(i))->m_path);
    }
    UNGUARD;
}

void cArchive::ShowUnusedFiles()
{
    GUARD("cArchive::ShowUnusedFiles");
    if (!m_entries)
        return;
    LogPrintf(LOG_PAK, "Archive : %s\n", m_path);
    for (int i = 0; i < m_entries->Count(); ++i)
    {
        tFileEntry* entry = *m_entries->Get(i);
        // FindEntry does not reach a later entry with a duplicate key, so OpenKey leaves that one
        // unmarked and it is listed here even after its name was opened.
        if (entry->m_used == 0)
            LogPrintf(LOG_PAK, "%s\n", entry->m_name);
    }
    UNGUARD;
}
