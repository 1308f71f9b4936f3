/*
 * Supports test programs with temporary folders, whole-file reads and writes, shell commands, a
 * machine-wide lock for the game port and a limit on a thread's processor time. The folder, the
 * lock and the limit are each tied to an object's life, so their destructors do the clean-up. The
 * limit runs a second thread that polls the first one's processor clock until the destructor stops
 * it.
 */
#include "support/TestSupport.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <pthread.h>
#include <sstream>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace zrtest
{
TempDir::TempDir()
{
    // mkdtemp replaces the X's in place, so the pattern has to be a writable string; afterwards it
    // holds the real path.
    std::string pattern = (std::filesystem::temp_directory_path() / "zrtest-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        abort();
    m_path = pattern;
}

TempDir::~TempDir()
{
    // The error-code overloads report failures here instead of throwing out of a destructor.
    std::error_code ec;
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    // The iterator enters a folder only when it advances, so rights added to the current entry
    // arrive in time for a folder that a test had locked.
    for (auto& entry : std::filesystem::recursive_directory_iterator(m_path, ec))
        if (entry.is_directory(ec))
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_path, ec);
}

std::string TempDir::File(const std::string& relative) const
{
    return m_path + "/" + relative;
}

std::string ReadFileText(const std::string& path)
{
    // A file that cannot be opened gives "", the same as an empty one.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFileText(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
}

char* ReadAccountedFile(const char* name, size_t* size)
{
    GUARD("ReadAccountedFile");
    FILE* f = fopen(name, "rb");
    if (!f)
        return nullptr;
    fseek(f, 0, SEEK_END);
    const long length = ftell(f);
    fseek(f, 0, SEEK_SET);
    // The extra byte holds the terminator, which *size does not count.
    char* buffer = static_cast<char*>(SMALLOC(size_t(length) + 1));
    *size = fread(buffer, 1, size_t(length), f);
    buffer[*size] = 0;
    fclose(f);
    return buffer;
    UNGUARD;
}

int RunCommand(const std::string& command, std::string* output)
{
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, n);
    int status = pclose(pipe);
    if (output)
        *output = text;
    if (status == -1)
        return -1;
    // An exit code of 3 gives 3; a shell ended by signal 9 gives 128 + 9 = 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool OwnsNetworkNamespace()
{
    const char* made = getenv("ZR_OWN_NETNS");
    if (!made || !*made)
        return false;
    // The variable is inherited by child processes, so it counts only while it still matches the
    // namespace link of this process.
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::read_symlink("/proc/self/ns/net", ec);
    return !ec && here.string() == made;
}

GamePortLock::GamePortLock()
{
    // Alone on its loopback, the port is the process's own.
    if (OwnsNetworkNamespace())
        return;
    m_fd = open("/tmp/zr_game_port_7778.lock", O_CREAT | O_RDWR, 0666);
    // Blocks until the current holder lets go.
    if (m_fd >= 0)
        flock(m_fd, LOCK_EX);
}

GamePortLock::~GamePortLock()
{
    if (m_fd >= 0)
        close(m_fd);
}

namespace
{
double ClockSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
} // namespace

double ThreadCpuSeconds()
{
    return ClockSeconds(CLOCK_THREAD_CPUTIME_ID);
}

// m_mutex guards m_done; the clock, start, limit and text are set before the watcher starts and
// only read after that.
struct ThreadCpuLimit::tWatch
{
    clockid_t m_clock = CLOCK_THREAD_CPUTIME_ID;
    double m_start = 0;
    double m_limit = 0;
    std::string m_what;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::thread m_watcher;

    double Used() const { return ClockSeconds(m_clock) - m_start; }
};

ThreadCpuLimit::ThreadCpuLimit(double seconds, std::string what)
    : m_watch(std::make_unique<tWatch>())
{
    tWatch& w = *m_watch;
    // The watcher reads this thread's clock from its own thread.
    pthread_getcpuclockid(pthread_self(), &w.m_clock);
    // Read after the clock id is replaced: the default id means whichever thread asks, so the
    // watcher would measure itself.
    w.m_start = ClockSeconds(w.m_clock);
    w.m_limit = seconds;
    w.m_what = std::move(what);
    w.m_watcher = std::thread(
        [&w]
        {
            std::unique_lock<std::mutex> lock(w.m_mutex);
            // False after 20 ms without m_done, which leads to another check of the limit; true
            // ends the loop.
            while (
                !w.m_wake.wait_for(lock, std::chrono::milliseconds(20), [&w] { return w.m_done; }))
            {
                if (w.Used() > w.m_limit)
                {
                    fprintf(stderr, "%s: still running after %.1f s of processor time\n",
                            w.m_what.c_str(), w.m_limit);
                    // _Exit flushes no streams and runs no destructors.
                    fflush(stderr);
                    _Exit(1);
                }
            }
        });
}

ThreadCpuLimit::~ThreadCpuLimit()
{
    {
        // Setting the flag under the mutex keeps the wake-up from falling between the watcher's
        // test and its sleep.
        std::lock_guard<std::mutex> lock(m_watch->m_mutex);
        m_watch->m_done = true;
    }
    m_watch->m_wake.notify_one();
    // The watcher holds a reference into m_watch, so it must finish before that is freed.
    m_watch->m_watcher.join();
}

double ThreadCpuLimit::Used() const
{
    return m_watch->Used();
}
double ThreadCpuLimit::Limit() const
{
    return m_watch->m_limit;
}
} // namespace zrtest
