#pragma once
// The one Windows-path resolver, and the C runtime and Win32 file functions built on it.
//
// Every file name the game uses is a Windows name ("Cfg\render.cfg", "C:\NET.log", an
// install folder that was upper-cased on the way). Every open, create, folder change, delete and
// search goes through the resolver, which turns such a name into a path on this disk:
//   - backslashes become slashes; repeated separators and "." components go; ".." removes the
//     component before it (a drive root or "/" stays put), as Windows does it lexically;
//   - trailing dots and spaces of a component are dropped, as Windows does ("save." is "save");
//   - a drive letter ("C:\x", "c:/x", "C:x") is replaced by that drive's root folder (see
//     GetDriveRoot); a leading slash is a path of this machine; anything else is relative to the
//     working folder;
//   - each component is matched against the real folder: an entry of exactly that name wins;
//     otherwise an entry equal ignoring ASCII case; among several such entries (possible here,
//     not on Windows) the first in byte order;
//   - from the first component that does not exist on, components keep the case they were given
//     (this is how a file or folder is created with the game's spelling).
// Windows names longer than MAX_PATH - 1 characters are refused (ENAMETOOLONG), as the ANSI
// Windows functions refuse them.
//
// Folder listings (the _findfirst and FindFirstFileA families) are sorted by the upper-cased
// name, byte by byte ("." and ".." first where Windows returns them), so results never depend on
// the order readdir happens to use. Wildcards follow Windows rules, not fnmatch (see
// WildcardMatch).
//
// Return conventions are those of the functions replaced: -1 and errno for the C runtime ones,
// 0 / INVALID_HANDLE_VALUE and GetLastError() for the Win32 ones. Every text written into a
// caller's buffer is bounded by the given size and terminated. Nothing here logs.

#include "platform/Sync.h"

#include <cstdint>
#include <cstdio>
#include <string>

// ---------------------------------------------------------------------------------------------
// Drive roots.
//
// Drive X: is the folder set with SetDriveRoot('X', ...); otherwise the folder "drive_x" (the
// letter in lower case) under the drive base. The drive base is the folder set with
// SetDriveBase, else the environment variable ZR_DRIVE_ROOT, else the working folder the
// program started in (a relative folder given by the setters or the variable counts from there
// too). Creating a file or folder on a drive makes its root folder when missing, since a Windows
// drive always exists.

void SetDriveBase(const char* folder); // null: back to ZR_DRIVE_ROOT or the start folder
void SetDriveRoot(char letter, const char* folder); // null: back to the drive base rule
std::string GetDriveRoot(char letter);              // "" for a character that is not a letter

// ---------------------------------------------------------------------------------------------
// Resolution. Both write the path on this disk into out (at most size bytes, terminated) and
// return 1, or return 0 with errno set.

// For an existing file or folder: ENOENT when a component is missing (out then holds the best
// guess: matched components, then the rest as given), ENAMETOOLONG when the name or the result
// is too long.
int ResolvePathForOpen(const char* path, char* out, size_t size);
// For a file or folder to create: existing components matched, missing ones as given; fails only
// for an empty or too long name.
int ResolvePathForCreate(const char* path, char* out, size_t size);
// The same as a string ("" on failure, errno set); exists (when given) tells whether every
// component was found.
std::string ResolvePath(const char* path, bool forCreate, bool* exists = nullptr);

// Windows wildcard matching of one file name, ignoring ASCII case: '*' matches any run of
// characters; '?' one character, or none in front of a dot or at the end; '*' in front of a dot
// stops at the name's last dot; a dot in front of '*' or '?' or at the end of the pattern also
// matches the end of a name without a dot, so "*.*" matches every name and "save*.*" matches
// "save".
bool WildcardMatch(const char* pattern, const char* name);

// ---------------------------------------------------------------------------------------------
// C runtime file functions.

// fopen through the resolver: "r" modes need an existing file, "w"/"a" modes create with the
// given case. The text-mode letter 't' is accepted (files are written as they are).
FILE* PathOpen(const char* path, const char* mode);
// One level: -1 with EEXIST when the name exists (in any case), ENOENT when the parent is missing.
int _mkdir(const char* path);
int _chdir(const char* path);
// The working folder; with a null buffer a block of max(size, needed) bytes is allocated with
// malloc (the caller frees it). Null with ERANGE when the buffer is too small.
char* _getcwd(char* buffer, int size);
// Drive letters have no current-drive state here: 0 for drives 1 (A) to 26 (Z), else -1 EACCES.
int _chdrive(int drive);
// Modes 0 (exists), 2 (write), 4 (read), 6 (both): 0, or -1 with ENOENT / EACCES / EINVAL.
int _access(const char* path, int mode);
// The length of an open file in bytes, -1 with EBADF.
long _filelength(int fd);
inline int _fileno(FILE* file)
{
    return fileno(file);
}

// ---------------------------------------------------------------------------------------------
// Win32 file functions.

// 0 with ERROR_FILE_NOT_FOUND / ERROR_PATH_NOT_FOUND / ERROR_ACCESS_DENIED (also for a folder).
BOOL DeleteFileA(const char* path);
// The executable's path (module must be null). Copies at most size - 1 characters and always
// terminates; returns the length copied, or size with ERROR_INSUFFICIENT_BUFFER when cut.
DWORD GetModuleFileNameA(void* module, char* buffer, DWORD size);

// ---------------------------------------------------------------------------------------------
// File search, C runtime form. The whole matching list is taken when the search starts.

enum : unsigned
{
    _A_NORMAL = 0x00,
    _A_RDONLY = 0x01,
    _A_HIDDEN = 0x02,
    _A_SYSTEM = 0x04,
    _A_SUBDIR = 0x10,
    _A_ARCH = 0x20,
};

struct _finddata_t
{
    unsigned attrib; // _A_SUBDIR for folders, _A_ARCH for files, plus _A_RDONLY
    int64_t time_create;
    int64_t time_access;
    int64_t time_write;
    uint32_t size; // larger files report 0xFFFFFFFF
    char name[MAX_PATH];
};

// A handle, or -1 with ENOENT (folder missing or nothing matches) or EINVAL.
intptr_t _findfirst(const char* spec, _finddata_t* data);
// 0, or -1 with ENOENT at the end of the list.
int _findnext(intptr_t handle, _finddata_t* data);
int _findclose(intptr_t handle);

// ---------------------------------------------------------------------------------------------
// File search, Win32 form.

struct FILETIME
{
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

enum : DWORD
{
    FILE_ATTRIBUTE_READONLY = 0x01,
    FILE_ATTRIBUTE_HIDDEN = 0x02,
    FILE_ATTRIBUTE_DIRECTORY = 0x10,
    FILE_ATTRIBUTE_ARCHIVE = 0x20,
    FILE_ATTRIBUTE_NORMAL = 0x80,
};

struct WIN32_FIND_DATAA
{
    DWORD dwFileAttributes;
    FILETIME ftCreationTime; // 100 ns units since 1601-01-01
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    char cFileName[MAX_PATH];
    char cAlternateFileName[14]; // always empty: there are no 8.3 names here
};
static_assert(sizeof(WIN32_FIND_DATAA) == 320, "WIN32_FIND_DATAA keeps the Windows layout");

// A handle, or INVALID_HANDLE_VALUE with ERROR_PATH_NOT_FOUND (folder missing) or
// ERROR_FILE_NOT_FOUND (nothing matches).
HANDLE FindFirstFileA(const char* spec, WIN32_FIND_DATAA* data);
// 0 with ERROR_NO_MORE_FILES at the end of the list.
BOOL FindNextFileA(HANDLE search, WIN32_FIND_DATAA* data);
BOOL FindClose(HANDLE search);
