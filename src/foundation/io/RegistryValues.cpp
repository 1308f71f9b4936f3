/*
 * Reads, writes and deletes single registry values, and adds helpers for system error text, drive
 * letters and folders. A registry operation opens or creates its key, makes one call on it and
 * passes the handle with the result to CloseAndReport, which closes the key and turns the result
 * into 1 or 0. Failed registry calls are logged here, so callers need only test the return value.
 * The forms without a root work under HKEY_LOCAL_MACHINE. GetSystemErrorText hands out one shared
 * buffer, so its text must be used or copied before the next call.
 */
#include "foundation/io/RegistryValues.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "platform/Crt.h"
#include "platform/Path.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace
{
char g_systemErrorText[512];

void LogRegistryError(LONG error)
{
    // The system's text ends in "\r\n" (or in nothing, for a number without a text): the line
    // break is ours, once, so the log gets neither a CR nor an empty line.
    std::string text = GetSystemErrorText(int(error));
    // Trimming works on the string's own copy, so the shared error buffer keeps its text.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    LogPrintf(5, "Registry error #%i : %s\n", int(error), text.c_str());
}

// Opens an existing key; logs when it cannot.
bool OpenKey(HKEY root, const char* subKey, REGSAM access, HKEY* key)
{
    // Only an existing key is opened, so reading or deleting under a missing key fails instead of
    // leaving an empty key behind.
    if (RegOpenKeyEx(root, subKey, 0, access, key) == ERROR_SUCCESS)
        return true;
    LogPrintf(5, "Registry error: unable to open registry !\n");
    return false;
}

// Closes the key and reports the result of the call made on it: 1, or 0 with the error logged.
int CloseAndReport(HKEY key, LONG result)
{
    // The registry call ran while the arguments were evaluated, so its result is already fixed
    // here and the key is released on success and failure alike.
    RegCloseKey(key);
    if (result != ERROR_SUCCESS)
    {
        LogRegistryError(result);
        return 0;
    }
    return 1;
}

int SetOpenedValue(HKEY key, const char* valueName, DWORD type, const char* text)
{
    // A null text is stored as an empty string. The size passed on includes the terminating zero,
    // as string values require: "abc" is written as 4 bytes.
    const char* value = text ? text : "";
    return CloseAndReport(key, RegSetValueEx(key, valueName, 0, type, reinterpret_cast<const BYTE*>(value),
                                             DWORD(strlen(value) + 1)));
}
}

const char* GetSystemErrorText(int error)
{
    g_systemErrorText[0] = 0;
    // Inserts are ignored because no arguments are passed: a message containing %1 keeps it
    // literally instead of looking for a value.
    const DWORD length =
        FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, DWORD(error),
                      MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), g_systemErrorText, sizeof g_systemErrorText,
                      nullptr);
    if (length == 0)
        g_systemErrorText[0] = 0;
    g_systemErrorText[sizeof g_systemErrorText - 1] = 0;
    return g_systemErrorText;
}

int SetRegVal(HKEY root, const char* subKey, const char* valueName, DWORD type, const char* text)
{
    GUARD("SetRegVal");
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyEx(root, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                       &disposition) != ERROR_SUCCESS)
    {
        LogPrintf(5, "Registry error: unable to open registry !\n");
        return 0;
    }
    return SetOpenedValue(key, valueName, type, text);
    UNGUARD;
}

int SetRegVal(HKEY root, const char* parentKey, const char* subKey, const char* valueName, DWORD type,
              const char* text)
{
    GUARD("SetRegVal");
    HKEY parent = nullptr;
    // Unlike the form without a parent, this one requires the parent key to exist; only the subkey
    // is created when missing.
    if (!OpenKey(root, parentKey, KEY_ALL_ACCESS, &parent))
        return 0;
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyEx(parent, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                       &disposition) != ERROR_SUCCESS)
    {
        RegCloseKey(parent);
        LogPrintf(5, "Registry error: unable create key !\n");
        return 0;
    }
    // The opened subkey has a handle of its own, so the parent can be closed before the value is
    // written.
    RegCloseKey(parent);
    return SetOpenedValue(key, valueName, type, text);
    UNGUARD;
}

int SetRegVal(const char* subKey, const char* valueName, const char* text)
{
    return SetRegVal(HKEY_LOCAL_MACHINE, subKey, valueName, REG_SZ, text);
}

int GetRegVal(HKEY root, const char* subKey, const char* valueName, DWORD* type, void* buffer, DWORD* size)
{
    GUARD("GetRegVal");
    HKEY key = nullptr;
    if (!OpenKey(root, subKey, KEY_QUERY_VALUE, &key))
        return 0;
    return CloseAndReport(key,
                          RegQueryValueEx(key, valueName, nullptr, type, static_cast<BYTE*>(buffer), size));
    UNGUARD;
}

int GetRegVal(const char* subKey, const char* valueName, DWORD* type, void* buffer, DWORD* size)
{
    return GetRegVal(HKEY_LOCAL_MACHINE, subKey, valueName, type, buffer, size);
}

int GetRegValWide(HKEY root, const char* subKey, const char* valueName, DWORD* type, char* text, DWORD* size)
{
    GUARD("GetRegVal");
    if (!text || !size || *size == 0)
        return 0;
    HKEY key = nullptr;
    if (!OpenKey(root, subKey, KEY_QUERY_VALUE, &key))
        return 0;
    WCHAR wideName[260];
    if (MultiByteToWideChar(CP_ACP, 0, valueName ? valueName : "", -1, wideName, 260) == 0)
        wideName[0] = 0;
    // The query counts bytes and a UTF-16 unit takes two, so a 64-byte caller buffer allows 128
    // bytes here. The 2 extra bytes allocated are not offered to the query; they hold the
    // terminator added below.
    DWORD wideSize = *size * 2;
    BYTE* wide = static_cast<BYTE*>(SMALLOC(wideSize + 2));
    if (!CloseAndReport(key, RegQueryValueExW(key, wideName, nullptr, type, wide, &wideSize)))
    {
        SFREE(wide);
        return 0;
    }
    // Terminate the UTF-16 text whatever the value held, then convert what fits.
    wide[wideSize] = 0;
    wide[wideSize + 1] = 0;
    std::u16string copy(reinterpret_cast<const WCHAR*>(wide), wideSize / 2);
    SFREE(wide);
    // Stored strings usually include their terminator. Cutting at the first zero makes the
    // returned *size the text length alone, whereas GetRegVal reports the stored byte count.
    const size_t end = copy.find(u'\0');
    if (end != std::u16string::npos)
        copy.resize(end);
    const int written = WideCharToMultiByte(CP_ACP, 0, copy.c_str(), int(copy.size()), text, int(*size - 1),
                                            nullptr, nullptr);
    text[written > 0 ? written : 0] = 0;
    *size = DWORD(written > 0 ? written : 0);
    return 1;
    UNGUARD;
}

int DelRegVal(HKEY root, const char* subKey, const char* valueName)
{
    GUARD("DelRegVal");
    HKEY key = nullptr;
    if (!OpenKey(root, subKey, KEY_ALL_ACCESS, &key))
        return 0;
    return CloseAndReport(key, RegDeleteValue(key, valueName));
    UNGUARD;
}

int DelRegVal(const char* subKey, const char* valueName)
{
    return DelRegVal(HKEY_LOCAL_MACHINE, subKey, valueName);
}

int GetDriveTypeOf(char letter)
{
    char root[8];
    // Letter D gives "D:\", which is resolved to a real path and tested as a folder. DRIVE_FIXED
    // and DRIVE_NO_ROOT_DIR are the only results.
    snprintf(root, sizeof root, "%c:\\", letter);
    char resolved[MAX_PATH];
    if (!ResolvePathForOpen(root, resolved, sizeof resolved))
        return DRIVE_NO_ROOT_DIR;
    struct stat st;
    return stat(resolved, &st) == 0 && S_ISDIR(st.st_mode) ? DRIVE_FIXED : DRIVE_NO_ROOT_DIR;
}

int IoToolMakeDirectory(const char* path)
{
    GUARD("IoToolMakeDirectory");
    char current[1024];
    if (!_getcwd(current, sizeof current))
        current[0] = 0;
    // Entering the folder is the test for its existence; _mkdir runs only when that fails. Since a
    // successful test moves the process into the folder, the previous working directory is
    // restored afterwards.
    if (_chdir(path) == 0 || _mkdir(path) == 0)
    {
        if (current[0])
            _chdir(current);
        return 1;
    }
    // errno comes from _mkdir, the last call made, and is saved before logging can change it.
    const int error = errno;
    // Something already has this name but could not be entered, for example a plain file. This
    // case returns 0 without a log line.
    if (error == EEXIST)
        return 0;
    if (error == ENOENT)
        LogPrintf(0, "Fail to create dir %s: path not found\n", path);
    else
        LogPrintf(0, "Fail to create dir %s\n", path);
    return 0;
    UNGUARD;
}
