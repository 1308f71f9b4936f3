#pragma once
// cFileManager: the game's virtual file system. It keeps one ordered list of archives: for each
// data home, the home folder (loose files), then every zip archive found below it, then every
// pack archive; Open asks them in that order and the first hit wins. So within a home a loose
// file beats a zip entry, which beats a pack entry, and an earlier home beats a later one.
// Names are relative, in any case, with either slash; nothing above a home is reachable.
//
// Writable files never go into the install tree. InitFileManager sets a user folder
// ($XDG_DATA_HOME/zr, else ~/.local/share/zr) and adds its Data folder as the very first home,
// so that what the game writes there (configuration, profiles, recordings) is read back before
// the installed data. GetInstallPath, the place of everything the game writes, then always
// answers a path in the user folder. For reading a file by path, GetInstallReadPath and
// GetFullPath answer the user's copy when there is one, else the installed one.
//
// Paths are Windows names as the game writes them (backslashes); every open and create goes
// through the path resolver. The three path builders share one result buffer that the next call
// overwrites; a result that would not fit is "" (logged). The "-files" report (trace state on)
// prints at destruction, on channel 33, every archive's used files and then its unused ones.
// Main thread only.

#include "foundation/common/List.h"
#include "foundation/file/Archive.h"
#include "foundation/file/File.h"

#include <cstddef>
#include <cstdint>
#include <string>

class cFileManager
{
public:
    static constexpr int kPathSize = 260;
    static constexpr int kExtensionSize = 10;

    // zipExtension and packExtension (".zip", ".kelto") are cut to 10 characters and upper-cased;
    // mode is the first home's folder-archive mode (2: directory, 1: direct).
    cFileManager(const char* zipExtension, int mode, const char* packExtension);
    virtual ~cFileManager();
    cFileManager(const cFileManager&) = delete;
    cFileManager& operator=(const cFileManager&) = delete;

    // Appends a data home: its folder, its zip archives, its pack archives.
    void AddHomeDirectory(const char* path);
    // The first archive's file of that name, or null ("file '%s' not found" on channel 33).
    // The caller deletes the file.
    cFile* Open(const char* name);
    // Whether any archive has a file of exactly that name (no substring match, nothing logged).
    int Exists(const char* name);
    // Every name that contains the pattern, archive by archive (a name once per archive that
    // has it); null at the end. The text stays valid until the next search call.
    const char* FindFirst(const char* pattern);
    const char* FindNext();
    void SetTraceState(int on);
    int GetTraceState() const { return m_traceState; }
    void ShowFileUsage();
    // Deletes every archive.
    void Release();

    // The first home joined with the name. With a user folder: the user's data folder, unless
    // only the install's first home has the name.
    const char* GetFullPath(const char* name);
    // The install folder (the first home without a last folder named "Data") joined with the
    // name; with a user folder, the user folder joined with the name: where files are written
    // (the folders above the name are made in the user folder when missing).
    const char* GetInstallPath(const char* name);
    // As GetInstallPath, but for reading: the install's copy when the user folder has none.
    const char* GetInstallReadPath(const char* name);
    // "%s%d.%s": the stem, one more than the largest number that follows the first
    // strlen(stem) characters of a name matching "folder\*.extension", and the extension.
    const char* CreateFileName(const char* folder, const char* stem, const char* extension);

    // The user folder for written files; its "Data" folder becomes the first home. Made when
    // missing. Null or "" switches it off.
    void SetUserFolder(const char* folder);
    const char* GetUserFolder() const { return m_userFolder; }
    const char* GetFirstHome() const { return m_firstHome; }
    // $XDG_DATA_HOME/zr, else $HOME/.local/share/zr, else "".
    static std::string GetDefaultUserFolder();

    int GetArchiveCount() const { return m_archives ? m_archives->Count() : 0; }
    cArchive* GetArchive(int index) const { return *m_archives->Get(index); }

private:
    void AddHome(const char* path, int mode);
    const char* SetResult(const std::string& path);

    int m_nextHomeMode;
    char m_zipExtension[kExtensionSize + 1];
    char m_packExtension[kExtensionSize + 1];
    cList<cArchive*>* m_archives;
    int m_searchIndex;
    char m_searchPattern[kPathSize];
    uint8_t m_searchStart;
    int m_traceState;
    char m_firstHome[kPathSize];
    char m_resultPath[kPathSize];
    char m_userFolder[kPathSize];
    char m_userHome[kPathSize];
    char m_installHome[kPathSize];
};

extern cFileManager* g_fileManager;

// Creates the global manager (".kelto" packs), registers "DonePakFileManager", installs the
// script and command-line file readers and adds the user folder's home.
void InitFileManager(const char* zipExtension, int mode);
void DoneFileManager();
// A whole game file through the global manager: a zero-terminated block from the accounted
// allocator (SFREE it), its size in *size; null when it cannot be read.
char* ReadGameFile(const char* fileName, size_t* size);
