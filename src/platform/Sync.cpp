#include "platform/Sync.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/sysinfo.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
thread_local DWORD t_lastError = 0;

DWORD ThreadId()
{
    static thread_local const DWORD s_id = DWORD(gettid());
    return s_id;
}

// The state behind mutex handles. A named mutex of this process keeps the bound socket until
// its last handle is closed.
struct tMutexState
{
    std::mutex m_lock;
    std::condition_variable m_released;
    DWORD m_owner = 0; // thread id, 0 when free
    uint32_t m_count = 0;
    int m_socket = -1;
    std::string m_name;

    ~tMutexState()
    {
        if (m_socket >= 0)
            close(m_socket);
    }
};

struct tEventState
{
    std::mutex m_lock;
    std::condition_variable m_signalled;
    bool m_manualReset = false;
    bool m_state = false;
    std::string m_name;
};

struct tKernelObject
{
    std::shared_ptr<tMutexState> m_mutex;
    std::shared_ptr<tEventState> m_event;
};

// Handle table. Handle values count up in steps of 4 like Windows handles and are never reused.
struct tHandleTable
{
    std::mutex m_lock;
    uintptr_t m_next = 0x100;
    std::map<uintptr_t, tKernelObject> m_objects;
    std::map<std::string, std::weak_ptr<tMutexState>> m_namedMutexes;
    std::map<std::string, std::weak_ptr<tEventState>> m_namedEvents;
};

tHandleTable& Handles()
{
    static tHandleTable* s_table = new tHandleTable; // outlives every static destructor
    return *s_table;
}

// A new handle for a created (or, when existed, opened) object; the last error tells which.
HANDLE AddObject(tHandleTable& table, tKernelObject object, bool existed)
{
    const uintptr_t value = table.m_next;
    table.m_next += 4;
    table.m_objects.emplace(value, std::move(object));
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return reinterpret_cast<HANDLE>(value);
}

bool FindObject(HANDLE handle, tKernelObject* out)
{
    tHandleTable& table = Handles();
    std::lock_guard<std::mutex> lock(table.m_lock);
    auto it = table.m_objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it == table.m_objects.end())
        return false;
    *out = it->second;
    return true;
}

// The state behind a handle of one kind (kind: &tKernelObject::m_mutex or m_event); null with
// ERROR_INVALID_HANDLE for any other handle.
template <class T>
std::shared_ptr<T> FindObjectOfKind(HANDLE handle, std::shared_ptr<T> tKernelObject::*kind)
{
    tKernelObject object;
    if (FindObject(handle, &object) && object.*kind)
        return object.*kind;
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

// Waits on signal until ready() holds, for ever with INFINITE; false on time-out.
template <class Ready>
bool WaitUntil(std::condition_variable& signal, std::unique_lock<std::mutex>& lock,
               DWORD milliseconds, Ready ready)
{
    if (milliseconds == INFINITE)
    {
        signal.wait(lock, ready);
        return true;
    }
    return signal.wait_for(lock, std::chrono::milliseconds(milliseconds), ready);
}

// Binds the abstract socket that stands for the name; -1 with errno when it could not be bound
// (EADDRINUSE: someone holds it).
int BindInstanceSocket(const std::string& name)
{
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_un address;
    memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // Abstract namespace: a leading zero byte, then the name (not zero-terminated).
    std::string full = "zr-mutex:" + std::to_string(getuid()) + ":" + name;
    const size_t room = sizeof address.sun_path - 1;
    if (full.size() > room)
    {
        // Keep the names distinct past the limit: the tail is replaced by a hash of the whole.
        uint64_t hash = 1469598103934665603ull;
        for (unsigned char c : full)
            hash = (hash ^ c) * 1099511628211ull;
        char tail[24];
        snprintf(tail, sizeof tail, "#%016llx", static_cast<unsigned long long>(hash));
        full = full.substr(0, room - strlen(tail)) + tail;
    }
    memcpy(address.sun_path + 1, full.data(), full.size());
    const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + full.size());
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0)
    {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// Takes the mutex for the calling thread; false on time-out.
bool AcquireMutex(tMutexState& m, DWORD milliseconds)
{
    const DWORD self = ThreadId();
    std::unique_lock<std::mutex> lock(m.m_lock);
    if (m.m_owner == self)
    {
        ++m.m_count;
        return true;
    }
    if (!WaitUntil(m.m_released, lock, milliseconds, [&] { return m.m_owner == 0; }))
        return false;
    m.m_owner = self;
    m.m_count = 1;
    return true;
}

bool WaitEvent(tEventState& e, DWORD milliseconds)
{
    std::unique_lock<std::mutex> lock(e.m_lock);
    if (!WaitUntil(e.m_signalled, lock, milliseconds, [&] { return e.m_state; }))
        return false;
    if (!e.m_manualReset)
        e.m_state = false;
    return true;
}

// One "Key: value kB" line of /proc/meminfo in bytes; false when absent.
bool ReadMeminfo(const char* key, uint64_t* bytes)
{
    FILE* f = fopen("/proc/meminfo", "r");
    if (!f)
        return false;
    char line[256];
    bool found = false;
    const size_t keyLength = strlen(key);
    while (fgets(line, sizeof line, f))
    {
        if (strncmp(line, key, keyLength) == 0 && line[keyLength] == ':')
        {
            unsigned long long kb = 0;
            if (sscanf(line + keyLength + 1, "%llu", &kb) == 1)
            {
                *bytes = uint64_t(kb) * 1024;
                found = true;
            }
            break;
        }
    }
    fclose(f);
    return found;
}

// The process's virtual size from /proc/self/statm (pages), in bytes.
uint64_t VirtualSizeInUse()
{
    FILE* f = fopen("/proc/self/statm", "r");
    if (!f)
        return 0;
    unsigned long long pages = 0;
    if (fscanf(f, "%llu", &pages) != 1)
        pages = 0;
    fclose(f);
    return uint64_t(pages) * uint64_t(sysconf(_SC_PAGESIZE));
}
} // namespace

DWORD GetLastError()
{
    return t_lastError;
}

void SetLastError(DWORD error)
{
    t_lastError = error;
}

// ---------------------------------------------------------------------------------------------

void InitializeCriticalSection(CRITICAL_SECTION* section)
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&section->m_mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

void EnterCriticalSection(CRITICAL_SECTION* section)
{
    pthread_mutex_lock(&section->m_mutex);
}

BOOL TryEnterCriticalSection(CRITICAL_SECTION* section)
{
    return pthread_mutex_trylock(&section->m_mutex) == 0;
}

void LeaveCriticalSection(CRITICAL_SECTION* section)
{
    pthread_mutex_unlock(&section->m_mutex);
}

void DeleteCriticalSection(CRITICAL_SECTION* section)
{
    pthread_mutex_destroy(&section->m_mutex);
}

// ---------------------------------------------------------------------------------------------

HANDLE CreateMutex(void* security, BOOL initialOwner, const char* name)
{
    tHandleTable& table = Handles();
    std::lock_guard<std::mutex> lock(table.m_lock);
    std::shared_ptr<tMutexState> state;
    bool existed = false;
    if (name)
    {
        auto it = table.m_namedMutexes.find(name);
        if (it != table.m_namedMutexes.end())
            state = it->second.lock();
        if (state)
            existed = true;
        else
        {
            const int fd = BindInstanceSocket(name);
            if (fd < 0 && errno != EADDRINUSE)
            {
                SetLastError(errno == ENOMEM || errno == ENOBUFS ? ERROR_NOT_ENOUGH_MEMORY
                                                                 : ERROR_ACCESS_DENIED);
                return nullptr;
            }
            state = std::make_shared<tMutexState>();
            state->m_name = name;
            state->m_socket = fd;
            // Held by another process: this process gets its own object standing for it, but
            // the name stays taken, so the next creation asks the kernel again.
            if (fd < 0)
                existed = true;
            else
                table.m_namedMutexes[name] = state;
        }
    }
    else
        state = std::make_shared<tMutexState>();

    if (initialOwner && !existed)
    {
        state->m_owner = ThreadId();
        state->m_count = 1;
    }
    tKernelObject object;
    object.m_mutex = state;
    return AddObject(table, object, existed);
}

BOOL ReleaseMutex(HANDLE mutex)
{
    const std::shared_ptr<tMutexState> state = FindObjectOfKind(mutex, &tKernelObject::m_mutex);
    if (!state)
        return FALSE;
    tMutexState& m = *state;
    {
        std::lock_guard<std::mutex> lock(m.m_lock);
        if (m.m_owner != ThreadId() || m.m_count == 0)
        {
            SetLastError(ERROR_NOT_OWNER);
            return FALSE;
        }
        if (--m.m_count == 0)
            m.m_owner = 0;
    }
    m.m_released.notify_one();
    return TRUE;
}

HANDLE CreateEvent(void* security, BOOL manualReset, BOOL initialState, const char* name)
{
    tHandleTable& table = Handles();
    std::lock_guard<std::mutex> lock(table.m_lock);
    std::shared_ptr<tEventState> state;
    bool existed = false;
    if (name)
    {
        auto it = table.m_namedEvents.find(name);
        if (it != table.m_namedEvents.end())
            state = it->second.lock();
        existed = state != nullptr;
    }
    if (!state)
    {
        state = std::make_shared<tEventState>();
        state->m_manualReset = manualReset != 0;
        state->m_state = initialState != 0;
        if (name)
        {
            state->m_name = name;
            table.m_namedEvents[name] = state;
        }
    }
    tKernelObject object;
    object.m_event = state;
    return AddObject(table, object, existed);
}

BOOL SetEvent(HANDLE event)
{
    const std::shared_ptr<tEventState> state = FindObjectOfKind(event, &tKernelObject::m_event);
    if (!state)
        return FALSE;
    tEventState& e = *state;
    {
        std::lock_guard<std::mutex> lock(e.m_lock);
        e.m_state = true;
    }
    if (e.m_manualReset)
        e.m_signalled.notify_all();
    else
        e.m_signalled.notify_one();
    return TRUE;
}

BOOL ResetEvent(HANDLE event)
{
    const std::shared_ptr<tEventState> state = FindObjectOfKind(event, &tKernelObject::m_event);
    if (!state)
        return FALSE;
    std::lock_guard<std::mutex> lock(state->m_lock);
    state->m_state = false;
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    tKernelObject object;
    if (!FindObject(handle, &object))
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    // The shared state stays alive for the wait even if another thread closes the handle.
    if (object.m_mutex)
        return AcquireMutex(*object.m_mutex, milliseconds) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
    return WaitEvent(*object.m_event, milliseconds) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL CloseHandle(HANDLE handle)
{
    tKernelObject object;
    {
        tHandleTable& table = Handles();
        std::lock_guard<std::mutex> lock(table.m_lock);
        auto it = table.m_objects.find(reinterpret_cast<uintptr_t>(handle));
        if (it == table.m_objects.end())
        {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        object = std::move(it->second);
        table.m_objects.erase(it);
        // Forget names whose last handle this was, so the name can be created anew.
        if (object.m_mutex && object.m_mutex.use_count() == 1 && !object.m_mutex->m_name.empty())
        {
            auto named = table.m_namedMutexes.find(object.m_mutex->m_name);
            if (named != table.m_namedMutexes.end() && named->second.lock() == object.m_mutex)
                table.m_namedMutexes.erase(named);
        }
        if (object.m_event && object.m_event.use_count() == 1 && !object.m_event->m_name.empty())
            table.m_namedEvents.erase(object.m_event->m_name);
    }
    // The last reference (if this was it) goes here, outside the table lock: that closes the
    // socket of a named mutex and frees the name for other processes.
    object = tKernelObject();
    return TRUE;
}

// ---------------------------------------------------------------------------------------------

DWORD GetCurrentThreadId()
{
    return ThreadId();
}

DWORD GetCurrentProcessId()
{
    return DWORD(getpid());
}

void GlobalMemoryStatus(MEMORYSTATUS* status)
{
    if (!status)
        return;
    memset(status, 0, sizeof *status);
    status->dwLength = sizeof *status;

    uint64_t total = 0, available = 0, swapTotal = 0, swapFree = 0;
    struct sysinfo info;
    const bool haveInfo = sysinfo(&info) == 0;
    if (!ReadMeminfo("MemTotal", &total) && haveInfo)
        total = uint64_t(info.totalram) * info.mem_unit;
    if (!ReadMeminfo("MemAvailable", &available) && haveInfo)
        available = (uint64_t(info.freeram) + info.bufferram) * info.mem_unit;
    if (!ReadMeminfo("SwapTotal", &swapTotal) && haveInfo)
        swapTotal = uint64_t(info.totalswap) * info.mem_unit;
    if (!ReadMeminfo("SwapFree", &swapFree) && haveInfo)
        swapFree = uint64_t(info.freeswap) * info.mem_unit;
    if (available > total)
        available = total;

    status->dwTotalPhys = SIZE_T(total);
    status->dwAvailPhys = SIZE_T(available);
    status->dwMemoryLoad = total ? DWORD((total - available) * 100 / total) : 0;
    status->dwTotalPageFile = SIZE_T(total + swapTotal);
    status->dwAvailPageFile = SIZE_T(available + swapFree);

    // The user address space of x86-64 (47 bits) unless a limit makes it smaller.
    uint64_t virtualTotal = uint64_t(1) << 47;
    rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        uint64_t(limit.rlim_cur) < virtualTotal)
        virtualTotal = uint64_t(limit.rlim_cur);
    const uint64_t used = VirtualSizeInUse();
    status->dwTotalVirtual = SIZE_T(virtualTotal);
    status->dwAvailVirtual = SIZE_T(used < virtualTotal ? virtualTotal - used : 0);
}
