#pragma once
// Windows base types, the thread's last error, and the synchronisation objects the game uses:
// critical sections, the single-instance mutex, events, process and thread ids, and the
// memory-status query.
//
// Handles (mutexes, events) are numbers looked up in a table, never pointers into memory, so a
// stale or foreign handle gives ERROR_INVALID_HANDLE instead of a crash.
//
// A named mutex is the single-instance lock: its name is bound as an abstract-namespace Unix
// socket, which the kernel releases when the process dies, so no stale lock file can survive a
// crash. Another process creating the same name gets a handle and ERROR_ALREADY_EXISTS, as on
// Windows; ownership is only modelled inside one process (the game only asks whether the name
// exists). The names are per user (the user id is part of the socket name) and per network
// namespace, where Windows scopes them per session.

#include <cstddef>
#include <cstdint>
#include <pthread.h>

typedef int BOOL;
typedef uint8_t BYTE;
typedef uint32_t DWORD;
typedef uint32_t UINT;
typedef int32_t LONG;
typedef size_t SIZE_T;
typedef void* HANDLE;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))

inline constexpr int MAX_PATH = 260;

// Windows error numbers the platform layer reports (the texts are in FormatMessage).
enum : DWORD
{
    ERROR_SUCCESS = 0,
    ERROR_INVALID_FUNCTION = 1,
    ERROR_FILE_NOT_FOUND = 2,
    ERROR_PATH_NOT_FOUND = 3,
    ERROR_ACCESS_DENIED = 5,
    ERROR_INVALID_HANDLE = 6,
    ERROR_NOT_ENOUGH_MEMORY = 8,
    ERROR_NO_MORE_FILES = 18,
    ERROR_INVALID_PARAMETER = 87,
    ERROR_INSUFFICIENT_BUFFER = 122,
    ERROR_MOD_NOT_FOUND = 126,
    ERROR_ALREADY_EXISTS = 183,
    ERROR_FILENAME_EXCED_RANGE = 206,
    ERROR_MORE_DATA = 234,
    ERROR_NO_MORE_ITEMS = 259,
    ERROR_NOT_OWNER = 288,
    ERROR_MR_MID_NOT_FOUND = 317,
    ERROR_BADDB = 1009,
    ERROR_CANTWRITE = 1013,
    ERROR_KEY_DELETED = 1018,
};

// The calling thread's last error, as Windows keeps it (thread-local, starts at 0).
DWORD GetLastError();
void SetLastError(DWORD error);

// ---------------------------------------------------------------------------------------------
// Critical sections: recursive, like the Windows ones (the owning thread may enter again and
// must leave as often as it entered).

struct CRITICAL_SECTION
{
    pthread_mutex_t m_mutex;
};

void InitializeCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
// 1 when the section was entered, 0 when another thread holds it.
BOOL TryEnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);

// Holds a critical section for the life of the object.
class cCriticalSectionLock
{
public:
    explicit cCriticalSectionLock(CRITICAL_SECTION* section) : m_section(section)
    {
        EnterCriticalSection(m_section);
    }
    ~cCriticalSectionLock() { LeaveCriticalSection(m_section); }
    cCriticalSectionLock(const cCriticalSectionLock&) = delete;
    cCriticalSectionLock& operator=(const cCriticalSectionLock&) = delete;

private:
    CRITICAL_SECTION* m_section;
};

// ---------------------------------------------------------------------------------------------
// Kernel objects: mutexes and events.

inline constexpr DWORD INFINITE = 0xFFFFFFFF;

enum : DWORD
{
    WAIT_OBJECT_0 = 0,
    WAIT_TIMEOUT = 258,
    WAIT_FAILED = 0xFFFFFFFF,
};

// Creates a mutex, owned by the calling thread when initialOwner is set. A name makes it the
// machine-wide single-instance lock described above: when the name is already taken (by this or
// another process) the result is a handle with GetLastError() == ERROR_ALREADY_EXISTS and the
// initial ownership is not granted; otherwise GetLastError() is 0. Null with the last error set
// when the lock cannot be made. The name is released when the last handle of this process closes
// or the process ends.
HANDLE CreateMutex(void* security, BOOL initialOwner, const char* name);
// 0 with ERROR_NOT_OWNER when the calling thread does not own the mutex.
BOOL ReleaseMutex(HANDLE mutex);

// Creates an event: manual-reset events stay signalled until ResetEvent; auto-reset events
// release one waiter and reset themselves. A name shares the event inside this process (a second
// creation returns another handle to it with ERROR_ALREADY_EXISTS).
HANDLE CreateEvent(void* security, BOOL manualReset, BOOL initialState, const char* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// Waits for a mutex (taking it; recursive for its owner) or an event, at most the given number of
// milliseconds (INFINITE never times out; 0 just tests). WAIT_OBJECT_0, WAIT_TIMEOUT, or
// WAIT_FAILED with ERROR_INVALID_HANDLE.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

// Closes a mutex or event handle; 0 with ERROR_INVALID_HANDLE for anything else.
BOOL CloseHandle(HANDLE handle);

// ---------------------------------------------------------------------------------------------
// Ids and memory status.

// The kernel's thread id (unique among live threads of the machine).
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();

struct MEMORYSTATUS
{
    DWORD dwLength;
    DWORD dwMemoryLoad; // percent of physical memory in use
    SIZE_T dwTotalPhys;
    SIZE_T dwAvailPhys;     // what can be had without swapping (MemAvailable)
    SIZE_T dwTotalPageFile; // physical memory plus swap
    SIZE_T dwAvailPageFile;
    SIZE_T dwTotalVirtual; // the process's address-space limit
    SIZE_T dwAvailVirtual;
};

void GlobalMemoryStatus(MEMORYSTATUS* status);
