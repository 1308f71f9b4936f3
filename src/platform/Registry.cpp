/*
 * Keeps a registry of keys and values in one text file, with a section per key and a line per
 * value, and offers it through Win32-style Reg calls. A call that reads or changes keys builds a
 * cStoreCall, which holds the process mutex, loads the whole file into a fresh cRegistryStore and
 * finds the key there. A change also holds a folder lock from load to save. Handles are numbers
 * that tRegistryState maps to a key path and rights, so they outlive any one store. FormatMessage
 * stands apart and reads only a fixed table.
 */
#include "platform/Registry.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// A file bigger than this is not a registry file; it is neither read nor written.
constexpr size_t kMaxFileSize = 16 * 1024 * 1024;
// Counts the bytes of one component, not of the whole path: 255 passes, 256 is refused.
constexpr size_t kMaxKeyNameLength = 255;

// Must stay upper-case: Parse and CreateKey use these strings unchanged as keys of m_keys, while
// FindKey looks up an upper-cased path. KeyOfHandle relies on the order.
const char* const kRootNames[] = {"HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"};

// Folds ASCII letters only and ignores the locale, so bytes from 0x80 up keep their value.
int Upper(int c)
{
    return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
}

std::string UpperText(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        c = char(Upper(static_cast<unsigned char>(c)));
    return out;
}

bool EqualNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && UpperText(a) == UpperText(b);
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void AppendEscaped(std::string& out, unsigned char c)
{
    static const char kHex[] = "0123456789ABCDEF";
    out.push_back('%');
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 15]);
}

// Control bytes would break the line structure (a newline ends a value, and Parse cuts a trailing
// carriage return), and a bare percent sign would read as the start of an escape. Bytes from 0x80
// up are written as they are.
bool NeedsEscape(unsigned char c)
{
    return c < 0x20 || c == 0x7F || c == '%';
}

std::string EscapeData(const std::string& bytes)
{
    std::string out;
    for (unsigned char c : bytes)
        if (NeedsEscape(c))
            AppendEscaped(out, c);
        else
            out.push_back(char(c));
    return out;
}

// ParseValueLine splits at the first '=', so that is escaped anywhere in a name. At the start, '['
// would read as a section and ';' or '#' as a comment; a leading space could hide one of the
// comment signs, since Parse skips blanks before testing for them.
std::string EscapeName(const std::string& bytes)
{
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        const bool first = i == 0;
        if (NeedsEscape(c) || c == '=' || (first && (c == '[' || c == ';' || c == '#' || c == ' ')))
            AppendEscaped(out, c);
        else
            out.push_back(char(c));
    }
    return out;
}

// Strict inverse of EscapeData and EscapeName: "%3D" gives 3 * 16 + 13 = 61, which is '='. On
// false, out holds the part decoded so far.
bool Unescape(const std::string& text, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '%')
        {
            out.push_back(text[i]);
            continue;
        }
        // Both digits have to be there: in "a%4" the sign is at 1, and 1 + 2 reaches the size 3.
        if (i + 2 >= text.size())
            return false;
        const int high = HexDigit(text[i + 1]);
        const int low = HexDigit(text[i + 2]);
        if (high < 0 || low < 0)
            return false;
        out.push_back(char(high * 16 + low));
        i += 2;
    }
    return true;
}

// The backslash-separated components of a key path, empty ones included ("" is one empty
// component).
std::vector<std::string> KeyComponents(const std::string& path)
{
    std::vector<std::string> parts;
    size_t pos = 0;
    // The test is <= so that a trailing backslash yields a last empty component: "a\" has size 2,
    // and pos 2 still gets its pass. The final pass sets pos to size + 1, which ends the loop.
    while (pos <= path.size())
    {
        size_t end = path.find('\\', pos);
        if (end == std::string::npos)
            end = path.size();
        parts.push_back(path.substr(pos, end - pos));
        pos = end + 1;
    }
    return parts;
}

// Splits "ROOT\a\b" into the canonical root name and its components; false when the root is
// unknown or a component is empty or too long.
bool SplitKeyPath(const std::string& path, std::string& root, std::vector<std::string>& names)
{
    names.clear();
    const std::vector<std::string> parts = KeyComponents(path);
    root.clear();
    // parts[0] exists because KeyComponents returns at least one component. root takes the
    // spelling of kRootNames, not the caller's.
    for (const char* name : kRootNames)
        if (EqualNoCase(parts[0], name))
            root = name;
    if (root.empty())
        return false;
    for (size_t i = 1; i < parts.size(); ++i)
    {
        if (parts[i].empty() || parts[i].size() > kMaxKeyNameLength)
            return false;
        names.push_back(parts[i]);
    }
    return true;
}

// Reads name=kind:data, the form ValueLine writes, with the kind in any case. On false, value may
// be partly filled and has to be dropped.
bool ParseValueLine(const std::string& line, cRegistryStore::tValue& value)
{
    const size_t equals = line.find('=');
    if (equals == std::string::npos)
        return false;
    if (!Unescape(line.substr(0, equals), value.m_name))
        return false;
    // No kind contains a colon, so the first one after '=' ends the kind and later ones belong to
    // the data: "sz:C:\x" holds "C:\x".
    const size_t colon = line.find(':', equals + 1);
    if (colon == std::string::npos)
        return false;
    const std::string kind = UpperText(line.substr(equals + 1, colon - equals - 1));
    const std::string data = line.substr(colon + 1);
    if (kind == "SZ" || kind == "EXPAND_SZ")
    {
        if (!Unescape(data, value.m_data))
            return false;
        // The file leaves out the terminating zero, but the stored data includes it, so the sizes
        // callers see count it. ValueLine takes it off again.
        value.m_data.push_back('\0');
        value.m_type = kind == "SZ" ? REG_SZ : REG_EXPAND_SZ;
        return true;
    }
    if (kind == "DWORD")
    {
        // Eight hex digits are 32 bits, so number cannot overflow below.
        if (data.empty() || data.size() > 8)
            return false;
        uint32_t number = 0;
        for (char c : data)
        {
            const int digit = HexDigit(c);
            if (digit < 0)
                return false;
            number = number * 16 + uint32_t(digit);
        }
        value.m_type = REG_DWORD;
        // Stored low byte first whatever the machine's byte order: "1F4" is 500 and becomes F4 01
        // 00 00.
        value.m_data.assign(4, '\0');
        for (int i = 0; i < 4; ++i)
            value.m_data[i] = char((number >> (8 * i)) & 0xFF);
        return true;
    }
    // The size test leaves at least one character between the brackets: "TYPE(3)" has 7
    // characters, and the substr below takes 7 - 6 = 1.
    if (kind.size() > 6 && kind.compare(0, 5, "TYPE(") == 0 && kind.back() == ')')
    {
        const std::string digits = kind.substr(5, kind.size() - 6);
        if (digits.empty() || digits.size() > 10)
            return false;
        uint64_t number = 0;
        for (char c : digits)
        {
            if (c < '0' || c > '9')
                return false;
            number = number * 10 + uint64_t(c - '0');
        }
        // Ten decimal digits fit in 64 bits but can exceed 32: 4294967295 is accepted, 4294967296
        // is not.
        if (number > 0xFFFFFFFFull)
            return false;
        value.m_type = DWORD(number);
        return Unescape(data, value.m_data);
    }
    return false;
}

// Uses a readable form only when ParseValueLine would rebuild the same bytes from it, and type(n)
// otherwise. A REG_SZ value without a final zero, or a REG_DWORD that is not four bytes long, thus
// survives a save unchanged.
std::string ValueLine(const cRegistryStore::tValue& value)
{
    std::string line = EscapeName(value.m_name) + "=";
    const std::string& d = value.m_data;
    if ((value.m_type == REG_SZ || value.m_type == REG_EXPAND_SZ) && !d.empty() && d.back() == 0)
    {
        line += value.m_type == REG_SZ ? "sz:" : "expand_sz:";
        line += EscapeData(d.substr(0, d.size() - 1));
    }
    else if (value.m_type == REG_DWORD && d.size() == 4)
    {
        uint32_t number = 0;
        for (int i = 3; i >= 0; --i)
            number = (number << 8) | static_cast<unsigned char>(d[i]);
        char text[16];
        snprintf(text, sizeof text, "dword:%08x", number);
        line += text;
    }
    else
    {
        line += "type(" + std::to_string(value.m_type) + "):" + EscapeData(d);
    }
    return line;
}

// ---------------------------------------------------------------------------------------------
// The store's file on disk.

struct tOpenKey
{
    std::string m_path;
    REGSAM m_access = 0;
};

// One per process. The other fields may be touched only while m_lock is held.
struct tRegistryState
{
    std::mutex m_lock;
    bool m_hasFile = false;
    std::string m_file;
    uintptr_t m_nextHandle = 0x1000;
    std::map<uintptr_t, tOpenKey> m_handles;
};

tRegistryState& State()
{
    static tRegistryState* s_state = new tRegistryState; // outlives static destructors
    return *s_state;
}

// Tries ZR_REGISTRY_FILE, an absolute XDG_CONFIG_HOME, HOME, the user's passwd entry and at last
// the working folder. HOME=/h gives "/h/.config/zr/registry.ini". It is worked out again on each
// use, so a changed environment moves the file for the next call.
std::string DefaultFile()
{
    const char* env = getenv("ZR_REGISTRY_FILE");
    if (env && *env)
        return env;
    const char* config = getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/')
        return std::string(config) + "/zr/registry.ini";
    const char* home = getenv("HOME");
    if (!home || !*home)
    {
        const passwd* entry = getpwuid(getuid());
        home = entry ? entry->pw_dir : nullptr;
    }
    return std::string(home && *home ? home : ".") + "/.config/zr/registry.ini";
}

// The caller holds state.m_lock.
std::string FileLocked(tRegistryState& state)
{
    return state.m_hasFile ? state.m_file : DefaultFile();
}

// "/a/x.ini" gives "/a", "/x.ini" gives "/", and a bare "x.ini" gives ".".
std::string ParentFolder(const std::string& file)
{
    const size_t slash = file.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return file.substr(0, slash);
}

// Makes parents first: "/a/b" makes "/a", then "/a/b". Starting at 1 skips the empty name before a
// leading slash. Results are ignored because mkdir also fails for a level that exists; a folder
// still missing shows up when SaveStore creates its temporary file.
void MakeFolders(const std::string& folder)
{
    for (size_t pos = 1; pos <= folder.size(); ++pos)
        if (pos == folder.size() || folder[pos] == '/')
            mkdir(folder.substr(0, pos).c_str(), 0755);
}

LONG ErrorOfErrno(int error)
{
    if (error == EACCES || error == EPERM || error == EROFS)
        return ERROR_ACCESS_DENIED;
    return ERROR_CANTWRITE;
}

LONG LoadStore(const std::string& file, cRegistryStore& store)
{
    // Leaves a store with just the root keys, so a missing file counts as an empty registry and
    // not as an error.
    store.Parse("");
    FILE* f = fopen(file.c_str(), "rb");
    if (!f)
        return errno == ENOENT ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
    std::string text;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
    {
        text.append(buffer, n);
        if (text.size() > kMaxFileSize)
        {
            fclose(f);
            return ERROR_BADDB;
        }
    }
    // fread returns 0 both at the end and on an error. Without this test a partly read file would
    // pass as complete, and the next save would drop the rest.
    const bool failed = ferror(f) != 0;
    fclose(f);
    if (failed)
        return ERROR_ACCESS_DENIED;
    store.Parse(text);
    return ERROR_SUCCESS;
}

// Writes the store through a temporary file in the same folder and a rename, so the file is
// replaced whole or not at all.
LONG SaveStore(const std::string& file, const cRegistryStore& store)
{
    // Lines that Parse could not read are not in the store, so writing it would erase them. Such a
    // file can still be queried, but changes to it fail.
    if (store.BadLines() > 0)
        return ERROR_BADDB;
    const std::string text = store.Serialize();
    // LoadStore would refuse a bigger file on the next call.
    if (text.size() > kMaxFileSize)
        return ERROR_CANTWRITE;
    std::string temporary = file + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0)
        return ErrorOfErrno(errno);
    // mkstemp makes the file accessible to its owner alone, so the old file's permission bits are
    // carried over, or 0644 is set when there is no old file.
    struct stat old;
    fchmod(fd, stat(file.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644);
    size_t written = 0;
    int error = 0;
    // write may take fewer bytes than asked, so each pass goes on where the last one stopped; an
    // interrupted call is repeated.
    while (written < text.size())
    {
        const ssize_t n = write(fd, text.data() + written, text.size() - written);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        written += size_t(n);
    }
    // The data has to reach the disk before the rename, or a crash could leave the real name on an
    // incomplete file. close is checked too, since some file systems report write errors only
    // then.
    if (!error && fsync(fd) != 0)
        error = errno;
    if (close(fd) != 0 && !error)
        error = errno;
    if (!error && rename(temporary.c_str(), file.c_str()) != 0)
        error = errno;
    if (error)
    {
        unlink(temporary.c_str());
        return ErrorOfErrno(error);
    }
    return ERROR_SUCCESS;
}

// Serialises changes of this and other processes: the process lock, then an advisory lock on
// the file's folder for as long as a change is read, made and written.
class cChangeLock
{
public:
    explicit cChangeLock(const std::string& file)
    {
        // The folder is locked rather than the file because SaveStore's rename puts a new file in
        // place: a lock on the old one would not hold back a process that opens the new one.
        const std::string folder = ParentFolder(file);
        MakeFolders(folder);
        m_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd >= 0)
            flock(m_fd, LOCK_EX);
    }
    ~cChangeLock()
    {
        if (m_fd >= 0)
        {
            flock(m_fd, LOCK_UN);
            close(m_fd);
        }
    }
    // A copy would unlock and close the same descriptor a second time.
    cChangeLock(const cChangeLock&) = delete;
    cChangeLock& operator=(const cChangeLock&) = delete;

private:
    int m_fd = -1;
};

// The path and rights of a root or an open handle; false for anything else.
bool KeyOfHandle(tRegistryState& state, HKEY key, std::string* path, REGSAM* access)
{
    if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE)
    {
        *path = key == HKEY_CURRENT_USER ? kRootNames[0] : kRootNames[1];
        *access = KEY_ALL_ACCESS;
        return true;
    }
    auto it = state.m_handles.find(reinterpret_cast<uintptr_t>(key));
    if (it == state.m_handles.end())
        return false;
    *path = it->second.m_path;
    *access = it->second.m_access;
    return true;
}

// Appends the backslash-separated components of subKey; false when one is too long.
bool AppendSubKey(std::string& path, const char* subKey)
{
    if (!subKey)
        return true;
    for (const std::string& part : KeyComponents(subKey))
    {
        // Leading, doubled and trailing backslashes thus make no difference: "\a\\b\" appends
        // "\a\b". An empty subKey leaves path naming the handle's own key.
        if (part.empty())
            continue;
        if (part.size() > kMaxKeyNameLength)
            return false;
        path += "\\" + part;
    }
    return true;
}

// Needs m_lock held. A handle stands for a path, not a tKey pointer, because each cStoreCall
// builds its own store. Values run 0x1000, 0x1004 and so on without reuse, so a closed handle is
// not mistaken for a later one.
HKEY AddHandle(tRegistryState& state, const std::string& path, REGSAM access)
{
    const uintptr_t value = state.m_nextHandle;
    state.m_nextHandle += 4;
    state.m_handles[value] = tOpenKey{path, access};
    return reinterpret_cast<HKEY>(value);
}

// One call on the store. Holds the process lock for the whole call and, for a change, the change
// lock from the read to the write, so that no other writer comes between them. The file is read
// afresh by every call.
class cStoreCall
{
public:
    // The mutex is not recursive: while one cStoreCall lives, its thread must not make another or
    // call SetRegistryFile, GetRegistryFile or RegCloseKey.
    cStoreCall() : m_state(State()), m_lock(m_state.m_lock) {}

    // The path of a root or an open handle that has every right in needed; ERROR_INVALID_HANDLE
    // or ERROR_ACCESS_DENIED otherwise.
    LONG Handle(HKEY key, REGSAM needed, std::string* path)
    {
        REGSAM access;
        if (!KeyOfHandle(m_state, key, path, &access))
            return ERROR_INVALID_HANDLE;
        // With needed 0, as LoadSubKey passes it, any known handle succeeds.
        return (access & needed) == needed ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
    }

    // Reads the file into Store(); a change takes the change lock first.
    LONG Load(bool change)
    {
        m_file = FileLocked(m_state);
        // The lock has to come before the read, or another process could save in between and have
        // its change overwritten. A plain read does without it: the rename in SaveStore shows it
        // either the old file or the new one, whole.
        if (change)
            m_change.emplace(m_file);
        return LoadStore(m_file, m_store);
    }

    // Handle, then Load, then the handle's key in the file (ERROR_KEY_DELETED when it is gone).
    LONG LoadKey(HKEY key, REGSAM needed, bool change, cRegistryStore::tKey** found)
    {
        std::string path;
        LONG error = Handle(key, needed, &path);
        if (error == ERROR_SUCCESS)
            error = Load(change);
        if (error != ERROR_SUCCESS)
            return error;
        *found = m_store.FindKey(path);
        // The key belongs to m_store, so the pointer must not be used after this object is gone.
        return *found ? ERROR_SUCCESS : ERROR_KEY_DELETED;
    }

    // For opening a key below a handle: the handle's path (any rights), the path with subKey
    // appended (ERROR_INVALID_PARAMETER when a component is too long), then Load.
    LONG LoadSubKey(HKEY key, const char* subKey, bool change, std::string* basePath,
                    std::string* path)
    {
        const LONG error = Handle(key, 0, basePath);
        if (error != ERROR_SUCCESS)
            return error;
        *path = *basePath;
        if (!AppendSubKey(*path, subKey))
            return ERROR_INVALID_PARAMETER;
        return Load(change);
    }

    // Call only after Load(true), which sets m_file and takes the change lock.
    LONG Save() const { return SaveStore(m_file, m_store); }
    cRegistryStore& Store() { return m_store; }
    HKEY NewHandle(const std::string& path, REGSAM access)
    {
        return AddHandle(m_state, path, access);
    }

private:
    // The member order matters: m_state is bound before m_lock uses it, and destruction runs
    // backwards, so m_change gives up the folder lock before the mutex is released.
    tRegistryState& m_state;
    std::lock_guard<std::mutex> m_lock;
    std::string m_file;
    std::optional<cChangeLock> m_change;
    cRegistryStore m_store;
};

// Copies type and data out because the value lives in the store inside call, which ends with this
// function.
LONG QueryValue(HKEY key, const std::string& name, DWORD* type, std::string* data)
{
    cStoreCall call;
    cRegistryStore::tKey* k = nullptr;
    const LONG error = call.LoadKey(key, KEY_QUERY_VALUE, false, &k);
    if (error != ERROR_SUCCESS)
        return error;
    cRegistryStore::tValue* v = cRegistryStore::FindValue(*k, name);
    if (!v)
        return ERROR_FILE_NOT_FOUND;
    *type = v->m_type;
    *data = v->m_data;
    return ERROR_SUCCESS;
}

// Null data with a size asks for the length needed. For "abc", stored as 4 bytes, a *size of 3
// comes back as 4 with ERROR_MORE_DATA and no bytes copied; a *size of 10 also comes back as 4,
// with data filled. type is set even when the buffer is too short.
LONG CopyValue(DWORD valueType, const std::string& bytes, DWORD* type, BYTE* data, DWORD* size)
{
    if (data && !size)
        return ERROR_INVALID_PARAMETER;
    if (type)
        *type = valueType;
    if (!size)
        return ERROR_SUCCESS;
    const DWORD needed = DWORD(bytes.size());
    if (data && *size < needed)
    {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (data)
        memcpy(data, bytes.data(), bytes.size());
    *size = needed;
    return ERROR_SUCCESS;
}

struct tMessage
{
    DWORD m_id;
    const char* m_text;
};

// Each text ends in a line break, which counts in the length FormatMessage returns. An id that is
// not listed makes it fail with ERROR_MR_MID_NOT_FOUND.
const tMessage kMessages[] = {
    {ERROR_SUCCESS, "The operation completed successfully.\r\n"},
    {ERROR_INVALID_FUNCTION, "Incorrect function.\r\n"},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified.\r\n"},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified.\r\n"},
    {ERROR_ACCESS_DENIED, "Access is denied.\r\n"},
    {ERROR_INVALID_HANDLE, "The handle is invalid.\r\n"},
    {ERROR_NOT_ENOUGH_MEMORY,
     "Not enough memory resources are available to process this command.\r\n"},
    {ERROR_NO_MORE_FILES, "There are no more files.\r\n"},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect.\r\n"},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small.\r\n"},
    {ERROR_MOD_NOT_FOUND, "The specified module could not be found.\r\n"},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists.\r\n"},
    {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long.\r\n"},
    {ERROR_MORE_DATA, "More data is available.\r\n"},
    {WAIT_TIMEOUT, "The wait operation timed out.\r\n"},
    {ERROR_NO_MORE_ITEMS, "No more data is available.\r\n"},
    {ERROR_NOT_OWNER, "Attempt to release mutex not owned by caller.\r\n"},
    {ERROR_BADDB, "The configuration registry database is corrupt.\r\n"},
    {ERROR_CANTWRITE, "The configuration registry key could not be written.\r\n"},
    {ERROR_KEY_DELETED,
     "Illegal operation attempted on a registry key that has been marked for deletion.\r\n"},
};
} // namespace

// ---------------------------------------------------------------------------------------------
// cRegistryStore

void cRegistryStore::Parse(const std::string& text)
{
    m_keys.clear();
    m_badLines = 0;
    // The roots exist even for an empty file, so the predefined handles find their key.
    for (const char* root : kRootNames)
        m_keys[root] = tKey{root, {}};

    size_t pos = 0;
    // A byte-order mark left by an editor.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        pos = 3;
    tKey* current = nullptr;
    while (pos < text.size())
    {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();

        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == ';' || line[first] == '#')
            continue;
        if (line[0] == '[')
        {
            const size_t last = line.find_last_not_of(" \t");
            std::string path;
            bool created = false;
            // Cleared first so that values after an unreadable section do not land in the section
            // before it.
            current = nullptr;
            // The last ']' closes the section, so a key name may contain one:
            // "[HKEY_CURRENT_USER\a]b]" names the key "a]b". A section that appears twice adds to
            // the same key.
            if (line[last] == ']' && last >= 1 && Unescape(line.substr(1, last - 1), path))
                current = CreateKey(path, &created);
            if (!current)
                ++m_badLines;
            continue;
        }
        tValue value;
        if (!current || !ParseValueLine(line, value))
        {
            // Values under a key that could not be read are lost with it; count them.
            ++m_badLines;
            continue;
        }
        // When a name is given twice, the later line wins and takes the place of the earlier one.
        if (tValue* existing = FindValue(*current, value.m_name))
            *existing = value;
        else
            current->m_values.push_back(value);
    }
}

std::string cRegistryStore::Serialize() const
{
    std::string text = "; Registry of the game, rewritten by it on every change (comments are "
                       "not kept).\n";
    for (const auto& [upper, key] : m_keys)
    {
        // ']' and '=' need no escape here, since Parse takes everything up to the last ']'.
        text += "\n[" + EscapeData(key.m_path) + "]\n";
        for (const tValue& value : key.m_values)
            text += ValueLine(value) + "\n";
    }
    return text;
}

// Matches without regard to ASCII case. The store keeps ownership of the key.
cRegistryStore::tKey* cRegistryStore::FindKey(const std::string& path)
{
    auto it = m_keys.find(UpperText(path));
    return it == m_keys.end() ? nullptr : &it->second;
}

// Walks down from the root and adds each missing level, so a new key's parents exist too. Existing
// levels lend their stored spelling: with "HKEY_CURRENT_USER\Soft" present,
// "hkey_current_user\SOFT\New" becomes "HKEY_CURRENT_USER\Soft\New". created is true when at least
// one level was added. Returns null for a path that SplitKeyPath refuses.
cRegistryStore::tKey* cRegistryStore::CreateKey(const std::string& path, bool* created)
{
    std::string root;
    std::vector<std::string> names;
    if (created)
        *created = false;
    if (!SplitKeyPath(path, root, names))
        return nullptr;
    std::string display = root;
    tKey* key = &m_keys[root];
    key->m_path = root;
    for (const std::string& name : names)
    {
        const std::string candidate = display + "\\" + name;
        const std::string upper = UpperText(candidate);
        auto it = m_keys.find(upper);
        if (it == m_keys.end())
        {
            it = m_keys.emplace(upper, tKey{candidate, {}}).first;
            if (created)
                *created = true;
        }
        key = &it->second;
        display = key->m_path;
    }
    return key;
}

// The empty name is matched like any other; the Reg functions turn a null name into it.
cRegistryStore::tValue* cRegistryStore::FindValue(tKey& key, const std::string& name)
{
    for (tValue& value : key.m_values)
        if (EqualNoCase(value.m_name, name))
            return &value;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------

void SetRegistryFile(const char* path)
{
    tRegistryState& state = State();
    std::lock_guard<std::mutex> lock(state.m_lock);
    // Null goes back to the DefaultFile rule. Open handles stay in the table, and later calls look
    // up their paths in the new file.
    state.m_hasFile = path != nullptr;
    state.m_file = path ? path : "";
}

std::string GetRegistryFile()
{
    tRegistryState& state = State();
    std::lock_guard<std::mutex> lock(state.m_lock);
    return FileLocked(state);
}

// reserved, className, options and security have no effect. access is stored with the new handle,
// and later calls check it through Handle.
LONG RegCreateKeyEx(HKEY key, const char* subKey, DWORD reserved, char* className, DWORD options,
                    REGSAM access, void* security, HKEY* result, DWORD* disposition)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    cStoreCall call;
    std::string basePath, path;
    LONG error = call.LoadSubKey(key, subKey, true, &basePath, &path);
    if (error != ERROR_SUCCESS)
        return error;
    // Without this test CreateKey would bring a vanished base key back as a missing parent.
    if (!call.Store().FindKey(basePath))
        return ERROR_KEY_DELETED;
    bool created = false;
    cRegistryStore::tKey* k = call.Store().CreateKey(path, &created);
    if (!k)
        return ERROR_INVALID_PARAMETER;
    const std::string stored = k->m_path;
    // A key that already exists leaves the file unwritten. A failed save returns before a handle
    // is made, so no handle refers to a key that was not stored.
    if (created)
    {
        error = call.Save();
        if (error != ERROR_SUCCESS)
            return error;
    }
    *result = call.NewHandle(stored, access);
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

// A null or empty subKey gives another handle to the same key. Only the full path is looked up, so
// a base key that is gone also ends in ERROR_FILE_NOT_FOUND.
LONG RegOpenKeyEx(HKEY key, const char* subKey, DWORD options, REGSAM access, HKEY* result)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    cStoreCall call;
    std::string basePath, path;
    const LONG error = call.LoadSubKey(key, subKey, false, &basePath, &path);
    if (error != ERROR_SUCCESS)
        return error;
    cRegistryStore::tKey* k = call.Store().FindKey(path);
    if (!k)
        return ERROR_FILE_NOT_FOUND;
    *result = call.NewHandle(k->m_path, access);
    return ERROR_SUCCESS;
}

// Stores exactly size bytes; a string passed without its terminating zero is kept without it.
LONG RegSetValueEx(HKEY key, const char* valueName, DWORD reserved, DWORD type, const BYTE* data,
                   DWORD size)
{
    if (!data && size)
        return ERROR_INVALID_PARAMETER;
    cStoreCall call;
    cRegistryStore::tKey* k = nullptr;
    const LONG error = call.LoadKey(key, KEY_SET_VALUE, true, &k);
    if (error != ERROR_SUCCESS)
        return error;
    cRegistryStore::tValue value;
    value.m_name = valueName ? valueName : "";
    value.m_type = type;
    value.m_data.assign(reinterpret_cast<const char*>(data), size);
    if (cRegistryStore::tValue* existing = cRegistryStore::FindValue(*k, value.m_name))
    {
        // The name keeps the spelling it already has in the store.
        existing->m_type = value.m_type;
        existing->m_data = value.m_data;
    }
    else
        k->m_values.push_back(value);
    return call.Save();
}

LONG RegQueryValueEx(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                     DWORD* size)
{
    DWORD valueType = 0;
    std::string bytes;
    const LONG error = QueryValue(key, valueName ? valueName : "", &valueType, &bytes);
    if (error != ERROR_SUCCESS)
        return error;
    return CopyValue(valueType, bytes, type, data, size);
}

// Names and strings are stored in the ANSI code page, so the name is converted on the way in and
// text on the way out. Other types are passed on byte for byte.
LONG RegQueryValueExW(HKEY key, const WCHAR* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* size)
{
    std::string name;
    if (valueName && valueName[0])
    {
        // With length -1 the count includes the terminating zero: a two-letter ASCII name gives 3
        // and is cut back to 2 below.
        const int n = WideCharToMultiByte(CP_ACP, 0, valueName, -1, nullptr, 0, nullptr, nullptr);
        if (n <= 0)
            return ERROR_INVALID_PARAMETER;
        name.resize(size_t(n));
        WideCharToMultiByte(CP_ACP, 0, valueName, -1, name.data(), n, nullptr, nullptr);
        name.resize(size_t(n) - 1); // the terminating zero
    }
    DWORD valueType = 0;
    std::string bytes;
    const LONG error = QueryValue(key, name, &valueType, &bytes);
    if (error != ERROR_SUCCESS)
        return error;
    if ((valueType == REG_SZ || valueType == REG_EXPAND_SZ || valueType == REG_MULTI_SZ) &&
        !bytes.empty())
    {
        // The explicit length makes inner and final zeros part of the conversion, which
        // REG_MULTI_SZ needs. CopyValue then counts UTF-16 bytes: "abc" is 4 bytes in the store
        // and 4 * 2 = 8 here.
        const int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), nullptr, 0);
        std::u16string wide(size_t(n), u'\0');
        MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), wide.data(), n);
        bytes.assign(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(char16_t));
    }
    return CopyValue(valueType, bytes, type, data, size);
}

LONG RegDeleteValue(HKEY key, const char* valueName)
{
    cStoreCall call;
    cRegistryStore::tKey* k = nullptr;
    const LONG error = call.LoadKey(key, KEY_SET_VALUE, true, &k);
    if (error != ERROR_SUCCESS)
        return error;
    const std::string name = valueName ? valueName : "";
    for (auto it = k->m_values.begin(); it != k->m_values.end(); ++it)
        if (EqualNoCase(it->m_name, name))
        {
            k->m_values.erase(it);
            // Leaves the loop at once, as erase may invalidate the iterator. When no name matches,
            // the file is not rewritten.
            return call.Save();
        }
    return ERROR_FILE_NOT_FOUND;
}

// Works on the handle table alone, without reading the file. The roots are not in that table, so
// closing one always succeeds; closing an opened key twice gives ERROR_INVALID_HANDLE.
LONG RegCloseKey(HKEY key)
{
    if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE)
        return ERROR_SUCCESS;
    tRegistryState& state = State();
    std::lock_guard<std::mutex> lock(state.m_lock);
    return state.m_handles.erase(reinterpret_cast<uintptr_t>(key)) == 1 ? ERROR_SUCCESS
                                                                        : ERROR_INVALID_HANDLE;
}

// Unlike the Reg functions, reports failure as 0 with the reason in SetLastError. source,
// languageId and arguments are not used.
DWORD FormatMessage(DWORD flags, const void* source, DWORD messageId, DWORD languageId,
                    char* buffer, DWORD size, void* arguments)
{
    const DWORD supported =
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK;
    if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || (flags & ~supported) || !buffer)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Later failures thus leave an empty text instead of the buffer's old content; with size 0
    // nothing may be written.
    if (size)
        buffer[0] = 0;
    const char* text = nullptr;
    for (const tMessage& m : kMessages)
        if (m.m_id == messageId)
            text = m.m_text;
    if (!text)
    {
        SetLastError(ERROR_MR_MID_NOT_FOUND);
        return 0;
    }
    const size_t length = strlen(text);
    // The terminating zero needs room but is not counted in the result: "Access is denied." with
    // its line break has 19 characters, needs a size of at least 20 and returns 19.
    if (length + 1 > size)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    memcpy(buffer, text, length + 1);
    return DWORD(length);
}
