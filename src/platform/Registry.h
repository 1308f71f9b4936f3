#pragma once
// A small file-backed store in place of the Windows registry, and the system's texts of the
// Windows error numbers.
//
// The store is one text file (see GetRegistryFile). Every call reads it afresh and every change
// writes it anew through a temporary file and a rename, so the file on disk is always either the
// old or the new content, and values an installer or a person put there are seen at once. Keys
// and value names are compared ignoring ASCII case and keep the case they were created with.
// Results are the Windows error numbers: ERROR_FILE_NOT_FOUND for a missing key or value,
// ERROR_MORE_DATA when the buffer is too small, ERROR_ACCESS_DENIED for a handle opened without
// the needed right or a file that cannot be read or replaced, ERROR_BADDB when the file is
// damaged (too big, or lines that could not be read: reading goes on without them, but changes
// are refused so that nothing in the file is lost), ERROR_CANTWRITE when writing fails otherwise.
//
// The file format (written by the program; comments are not kept):
//     [HKEY_LOCAL_MACHINE\Software\Some Company\Some Product]
//     Path1=sz:/home/player/game
//     Count=dword:0000002a
//     Blob=type(3):%00%01raw bytes
// One [key] line for every key, then its values as name=kind:data. "sz" (and "expand_sz") is a
// string whose stored bytes end with one terminating zero, which the line leaves out; "dword" is
// four bytes as eight hexadecimal digits; "type(N)" is any type N with the bytes exactly. Bytes
// below 0x20, 0x7F and '%' are written as %XX (two hexadecimal digits), and so are '=' in names
// and '[', ';', '#' at the start of a name, so every name and value survives the round trip.
// Lines that are empty or start with ';' or '#' are comments.
//
// Nothing here logs; the callers report the numbers (FormatMessage gives the texts).

#include "platform/Crt.h"
#include "platform/Sync.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct tRegKeyHandle;
typedef tRegKeyHandle* HKEY;
typedef DWORD REGSAM;

#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002)))

enum : DWORD
{
    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
    REG_MULTI_SZ = 7,
    REG_QWORD = 11,
};

enum : DWORD
{
    KEY_QUERY_VALUE = 0x0001,
    KEY_SET_VALUE = 0x0002,
    KEY_CREATE_SUB_KEY = 0x0004,
    KEY_ENUMERATE_SUB_KEYS = 0x0008,
    KEY_NOTIFY = 0x0010,
    KEY_CREATE_LINK = 0x0020,
    KEY_READ = 0x20019,
    KEY_WRITE = 0x20006,
    KEY_ALL_ACCESS = 0xF003F,
};

enum : DWORD
{
    REG_OPTION_NON_VOLATILE = 0,
    REG_CREATED_NEW_KEY = 1,
    REG_OPENED_EXISTING_KEY = 2,
};

// Opens the key below key (a root or an open handle), creating it and every missing key on the
// way. subKey components are separated by backslashes; null or "" opens key itself.
LONG RegCreateKeyEx(HKEY key, const char* subKey, DWORD reserved, char* className, DWORD options,
                    REGSAM access, void* security, HKEY* result, DWORD* disposition);
// Opens an existing key; ERROR_FILE_NOT_FOUND when it does not exist.
LONG RegOpenKeyEx(HKEY key, const char* subKey, DWORD options, REGSAM access, HKEY* result);
// Stores size bytes as the value (for REG_SZ the caller includes the terminating zero).
// Needs KEY_SET_VALUE.
LONG RegSetValueEx(HKEY key, const char* valueName, DWORD reserved, DWORD type, const BYTE* data,
                   DWORD size);
// Reads a value: type (when given) gets its type; with data null, *size gets the byte count;
// otherwise *size must hold the buffer size and gets the byte count (ERROR_MORE_DATA when the
// buffer is too small; nothing is copied then). Needs KEY_QUERY_VALUE.
LONG RegQueryValueEx(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                     DWORD* size);
// The same with a UTF-16 name; string values (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) come out in
// UTF-16, converted from the system code page, and sizes count bytes.
LONG RegQueryValueExW(HKEY key, const WCHAR* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* size);
// Needs KEY_SET_VALUE; ERROR_FILE_NOT_FOUND when the value does not exist.
LONG RegDeleteValue(HKEY key, const char* valueName);
LONG RegCloseKey(HKEY key);

// The store's file: the one set with SetRegistryFile, else the environment variable
// ZR_REGISTRY_FILE, else $XDG_CONFIG_HOME/zr/registry.ini, else ~/.config/zr/registry.ini.
// Its folder is made when the first change is written.
void SetRegistryFile(const char* path); // null: back to the rule above
std::string GetRegistryFile();

// ---------------------------------------------------------------------------------------------
// The content of a registry file, as the calls above read and write it; public so that the
// parser can be tested and fuzzed on its own.
class cRegistryStore
{
public:
    struct tValue
    {
        std::string m_name;
        DWORD m_type = REG_NONE;
        std::string m_data; // the bytes exactly
        bool operator==(const tValue&) const = default;
    };
    struct tKey
    {
        std::string m_path;           // "HKEY_LOCAL_MACHINE\A\B" with the case of creation
        std::vector<tValue> m_values; // in creation order
        bool operator==(const tKey&) const = default;
    };

    // Reads a file's text (replacing what the store held). Lines that cannot be read are
    // skipped and counted; the rest is kept.
    void Parse(const std::string& text);
    // The file's text. Keys come sorted by their upper-cased path.
    std::string Serialize() const;
    int BadLines() const { return m_badLines; }

    // The key of a full path such as "HKEY_CURRENT_USER\Software\X" (any case), or null.
    tKey* FindKey(const std::string& path);
    // Creates the key and every missing parent; created tells whether anything was new.
    // Null when the path is not a valid key path.
    tKey* CreateKey(const std::string& path, bool* created);
    static tValue* FindValue(tKey& key, const std::string& name);

    // Keys by upper-cased path.
    const std::map<std::string, tKey>& Keys() const { return m_keys; }
    bool operator==(const cRegistryStore& other) const { return m_keys == other.m_keys; }

private:
    std::map<std::string, tKey> m_keys;
    int m_badLines = 0;
};

// ---------------------------------------------------------------------------------------------
// The system's message texts of the Windows error numbers (English, with the trailing CR LF
// Windows adds).

enum : DWORD
{
    FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x0100,
    FORMAT_MESSAGE_IGNORE_INSERTS = 0x0200,
    FORMAT_MESSAGE_FROM_STRING = 0x0400,
    FORMAT_MESSAGE_FROM_HMODULE = 0x0800,
    FORMAT_MESSAGE_FROM_SYSTEM = 0x1000,
    FORMAT_MESSAGE_ARGUMENT_ARRAY = 0x2000,
    FORMAT_MESSAGE_MAX_WIDTH_MASK = 0x00FF,
};

enum : DWORD
{
    LANG_NEUTRAL = 0x00,
    SUBLANG_DEFAULT = 0x01,
};

constexpr DWORD MAKELANGID(DWORD primary, DWORD sub)
{
    return (sub << 10) | primary;
}

// Only the system table (FORMAT_MESSAGE_FROM_SYSTEM) into a caller's buffer is supported; the
// language is ignored (the table is English). Returns the text's length without the terminating
// zero, or 0 with ERROR_MR_MID_NOT_FOUND for a number without a text (the buffer then holds an
// empty text), ERROR_INSUFFICIENT_BUFFER when the text does not fit, ERROR_INVALID_PARAMETER for
// other flags.
DWORD FormatMessage(DWORD flags, const void* source, DWORD messageId, DWORD languageId,
                    char* buffer, DWORD size, void* arguments);
