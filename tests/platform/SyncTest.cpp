// Critical sections, the single-instance lock across processes, mutexes, events, ids and the
// memory status.
#include "platform/Sync.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <sys/sysinfo.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using tClock = std::chrono::steady_clock;

// The count is cut to whole milliseconds, so a wait of 59.9 ms reads as 59. That is why the lower
// bounds below sit one under the time asked for: 59 for 60, 39 for 40.
long ElapsedMs(tClock::time_point since)
{
    return long(
        std::chrono::duration_cast<std::chrono::milliseconds>(tClock::now() - since).count());
}

// A name no other run of the tests (or a running game) uses.
std::string UniqueName(const char* what)
{
    // The process id keeps two test runs at the same time apart. A forked child must use the
    // string its parent built, because calling this again in the child would give another name.
    return std::string("ZR UNIQUE MUTEX ") + what + " " + std::to_string(getpid());
}

// Runs body in a child process; its return value becomes the exit status.
template <typename tBody> int RunInChild(tBody body)
{
    // The child leaves through _exit, so it skips the exit handlers and the stdio buffers it
    // inherited from the test runner.
    const pid_t pid = fork();
    if (pid == 0)
        _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    // Only the low 8 bits of the body's result survive. Death by a signal gives 128 plus its
    // number, for example 139 for signal 11, so a crash can't pass for the 0 of success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The section is entered twice and left twice, with a probe from another thread at each depth:
// refused at 2, refused at 1, let in at 0.
TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads)
{
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    EnterCriticalSection(&section);
    EnterCriticalSection(&section);

    // The probe needs a thread of its own, since a try from the owner would succeed by re-entry.
    // It leaves again if it got in, so asking doesn't change the state, and the join settles the
    // result before it is read.
    auto otherThreadGetsIn = [&]
    {
        bool entered = false;
        std::thread other(
            [&]
            {
                entered = TryEnterCriticalSection(&section) != 0;
                if (entered)
                    LeaveCriticalSection(&section);
            });
        other.join();
        return entered;
    };
    EXPECT_FALSE(otherThreadGetsIn());
    LeaveCriticalSection(&section);
    EXPECT_FALSE(otherThreadGetsIn()); // still entered once
    LeaveCriticalSection(&section);
    EXPECT_TRUE(otherThreadGetsIn());
    DeleteCriticalSection(&section);
}

// The counter is a plain long, so only the section keeps two threads from reading the same value
// and losing an increment. Four threads of 20000 passes must give exactly 80000.
TEST(CriticalSection, SerialisesIncrementsOfManyThreads)
{
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < 20000; ++i)
                {
                    // Both locks end with the pass, the inner one first. The section is free for
                    // the other threads only after the outer one has gone too.
                    cCriticalSectionLock lock(&section);
                    cCriticalSectionLock again(&section); // re-entry on the same thread
                    counter = counter + 1;
                }
            });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(counter, 80000);
    DeleteCriticalSection(&section);
}

// Three processes compete for one name: the first copy, this process and a later one. Pipes order
// their steps, so no step depends on a guessed delay.
TEST(SingleInstance, SecondProcessSeesAlreadyExistsUntilTheFirstDies)
{
    const std::string name = UniqueName("instance");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t first = fork();
    ASSERT_GE(first, 0);
    if (first == 0)
    {
        close(ready[0]);
        // The handle alone doesn't tell a new mutex from an existing one; the last error does, so
        // it is read before another call can change it. 0xFFFF stands for a failed creation.
        HANDLE mutex = CreateMutex(nullptr, TRUE, name.c_str());
        const DWORD error = mutex ? GetLastError() : 0xFFFF;
        if (write(ready[1], &error, sizeof error) != sizeof error)
            _exit(2);
        // Staying alive is what holds the name while the parent makes its checks.
        pause(); // until killed
        _exit(0);
    }
    // With the parent's copy of the write end closed, a child that dies before writing makes the
    // read return 0 and the test fail, where it would otherwise block forever.
    close(ready[1]);
    DWORD firstError = 0xFFFFFFFF;
    ASSERT_EQ(read(ready[0], &firstError, sizeof firstError), ssize_t(sizeof firstError));
    close(ready[0]);
    EXPECT_EQ(firstError, DWORD(ERROR_SUCCESS));

    // This process is the second copy: a handle, "already exists", and no ownership.
    HANDLE second = CreateMutex(nullptr, TRUE, name.c_str());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    // Asking for initial ownership has no effect on a mutex that already exists, so there is
    // nothing to release here.
    EXPECT_FALSE(ReleaseMutex(second));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_OWNER));
    EXPECT_TRUE(CloseHandle(second));

    // The first copy dies without any clean-up: the kernel frees the name. A process started
    // before this one takes the name must then find it taken.
    kill(first, SIGKILL);
    int status = 0;
    // The wait returns once the first copy is really gone; without it the name could still be
    // taken when the third mutex is created.
    waitpid(first, &status, 0);
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    // The fork comes before the third mutex is made, so this child inherits no trace of it and can
    // learn that the name is taken only from outside its own memory.
    const pid_t later = fork();
    ASSERT_GE(later, 0);
    if (later == 0)
    {
        char c;
        // Blocks until the parent writes its byte, which it does after taking the name.
        if (read(go[0], &c, 1) != 1)
            _exit(2);
        HANDLE h = CreateMutex(nullptr, FALSE, name.c_str());
        _exit(h && GetLastError() == ERROR_ALREADY_EXISTS ? 0 : 1);
    }
    HANDLE third = CreateMutex(nullptr, TRUE, name.c_str());
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    ASSERT_EQ(write(go[1], "x", 1), 1);
    waitpid(later, &status, 0);
    close(go[0]);
    close(go[1]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    EXPECT_TRUE(ReleaseMutex(third));
    EXPECT_TRUE(CloseHandle(third));

    // Closed by its last handle: free again for another process.
    EXPECT_EQ(RunInChild(
                  [&]
                  {
                      // This child is forked after the parent closed its handle, so it shows that
                      // closing gave up the name both in the copied process state and outside it.
                      HANDLE h = CreateMutex(nullptr, TRUE, name.c_str());
                      return h && GetLastError() == ERROR_SUCCESS ? 0 : 1;
                  }),
              0);
}

// Two handles with different values lead to one mutex, so ownership and count are shared whichever
// handle is used.
TEST(SingleInstance, SameProcessGetsTheSameMutex)
{
    const std::string name = UniqueName("same");
    HANDLE a = CreateMutex(nullptr, TRUE, name.c_str());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    HANDLE b = CreateMutex(nullptr, TRUE, name.c_str());
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    // One object: the owner of a holds b too; another thread cannot take it.
    EXPECT_EQ(WaitForSingleObject(b, 0), DWORD(WAIT_OBJECT_0));
    DWORD other = 0;
    // The variable starts at 0, which is also WAIT_OBJECT_0, so the check passes only if the other
    // thread's wait really stored a timeout.
    std::thread([&] { other = WaitForSingleObject(b, 0); }).join();
    EXPECT_EQ(other, DWORD(WAIT_TIMEOUT));
    // The count is 2: one from creating a as owner, one from the wait on b. Creating b added none.
    // One release through each handle brings it to 0, so the third fails.
    EXPECT_TRUE(ReleaseMutex(a));
    EXPECT_TRUE(ReleaseMutex(b));
    EXPECT_FALSE(ReleaseMutex(a));
    EXPECT_TRUE(CloseHandle(a));
    EXPECT_TRUE(CloseHandle(b));

    // Names of any length stay usable.
    const std::string longName(300, 'x');
    // 300 characters exceed the 255 bytes Linux allows in a file name, so the name can't serve as
    // one unchanged.
    HANDLE l = CreateMutex(nullptr, FALSE, longName.c_str());
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    EXPECT_TRUE(CloseHandle(l));
}

TEST(Mutex, OwnerMayReenterOthersWaitUntilReleased)
{
    HANDLE mutex = CreateMutex(nullptr, TRUE, nullptr);
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), DWORD(WAIT_OBJECT_0)); // count 2

    // 0xDEAD is no result of a wait, so seeing it means the waiter is still blocked.
    std::atomic<DWORD> result{0xDEAD};
    std::atomic<bool> started{false};
    std::thread waiter(
        [&]
        {
            started = true;
            result = WaitForSingleObject(mutex, INFINITE);
            ReleaseMutex(mutex);
        });
    // Without this loop the checks below could pass merely because the thread had not started. The
    // flag is set just before the wait, and the sleep covers the gap between them.
    while (!started)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(result.load(), DWORD(0xDEAD));
    EXPECT_TRUE(ReleaseMutex(mutex));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(result.load(), DWORD(0xDEAD)); // still held once
    // The count goes from 1 to 0 here, and only now can the waiter take the mutex.
    EXPECT_TRUE(ReleaseMutex(mutex));
    waiter.join();
    EXPECT_EQ(result.load(), DWORD(WAIT_OBJECT_0));
    // By now the waiter has taken and released the mutex, so this thread is no longer its owner.
    EXPECT_FALSE(ReleaseMutex(mutex));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_OWNER));
    EXPECT_TRUE(CloseHandle(mutex));
}

TEST(Event, ManualResetStaysSignalledUntilReset)
{
    HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 0), DWORD(WAIT_TIMEOUT));
    EXPECT_TRUE(SetEvent(event));
    // A successful wait doesn't use up the signal of a manual-reset event, so the second wait
    // succeeds as well.
    EXPECT_EQ(WaitForSingleObject(event, 0), DWORD(WAIT_OBJECT_0));
    EXPECT_EQ(WaitForSingleObject(event, 0), DWORD(WAIT_OBJECT_0));
    EXPECT_TRUE(ResetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), DWORD(WAIT_TIMEOUT));
    EXPECT_TRUE(CloseHandle(event));

    HANDLE initiallySet = CreateEvent(nullptr, TRUE, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(initiallySet, 0), DWORD(WAIT_OBJECT_0));
    CloseHandle(initiallySet);
}

TEST(Event, AutoResetReleasesOneWaiter)
{
    HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    EXPECT_TRUE(SetEvent(event));
    // The first wait takes the signal with it, so the next one finds the event unset.
    EXPECT_EQ(WaitForSingleObject(event, 0), DWORD(WAIT_OBJECT_0));
    EXPECT_EQ(WaitForSingleObject(event, 0), DWORD(WAIT_TIMEOUT));

    std::atomic<int> released{0}, timedOut{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i)
        waiters.emplace_back(
            [&]
            {
                // Both threads should be waiting when the event is set at about 50 ms. One signal
                // frees one of them, and the other runs out its 400 ms.
                if (WaitForSingleObject(event, 400) == WAIT_OBJECT_0)
                    ++released;
                else
                    ++timedOut;
            });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    SetEvent(event);
    for (std::thread& t : waiters)
        t.join();
    EXPECT_EQ(released.load(), 1);
    EXPECT_EQ(timedOut.load(), 1);
    CloseHandle(event);
}

TEST(Event, WaitTimesOutAfterTheGivenTimeOrWakesWhenSet)
{
    HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    tClock::time_point start = tClock::now();
    EXPECT_EQ(WaitForSingleObject(event, 60), DWORD(WAIT_TIMEOUT));
    const long waited = ElapsedMs(start);
    EXPECT_GE(waited, 59);
    // The upper bound is loose so that a busy machine doesn't fail the test.
    EXPECT_LT(waited, 2000);

    start = tClock::now();
    std::thread setter(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            SetEvent(event);
        });
    EXPECT_EQ(WaitForSingleObject(event, INFINITE), DWORD(WAIT_OBJECT_0));
    // The clock was read before the setter thread began its 40 ms sleep, so the wait can't
    // properly end sooner than that.
    EXPECT_GE(ElapsedMs(start), 39);
    setter.join();
    CloseHandle(event);
}

TEST(Event, NamedEventsAreSharedInTheProcess)
{
    const std::string name = UniqueName("event");
    HANDLE a = CreateEvent(nullptr, TRUE, FALSE, name.c_str());
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    // This asks for an auto-reset event that starts set. The timeout below shows it isn't set, and
    // the two successful waits show it isn't auto-reset.
    HANDLE b = CreateEvent(nullptr, FALSE, TRUE, name.c_str()); // flags of the first win
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(WaitForSingleObject(b, 0), DWORD(WAIT_TIMEOUT));
    SetEvent(a);
    EXPECT_EQ(WaitForSingleObject(b, 0), DWORD(WAIT_OBJECT_0));
    EXPECT_EQ(WaitForSingleObject(b, 0), DWORD(WAIT_OBJECT_0)); // manual reset
    CloseHandle(a);
    CloseHandle(b);
}

TEST(Handles, StaleAndForeignHandlesFailCleanly)
{
    HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    EXPECT_TRUE(CloseHandle(event));
    int local = 0;
    // A closed handle, null, the invalid value and the address of an ordinary variable. No handle
    // is created between the close and the loop, so the stale value can't have been given out
    // again.
    const HANDLE handles[] = {event, nullptr, INVALID_HANDLE_VALUE, &local};
    for (HANDLE h : handles)
    {
        // Cleared so that the error checked next comes from this pass and not from the one before.
        SetLastError(0);
        EXPECT_EQ(WaitForSingleObject(h, 0), DWORD(WAIT_FAILED));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
        EXPECT_FALSE(SetEvent(h));
        EXPECT_FALSE(ReleaseMutex(h));
        EXPECT_FALSE(CloseHandle(h));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    }
    // A mutex handle is not an event and the other way round.
    HANDLE mutex = CreateMutex(nullptr, FALSE, nullptr);
    // The handle is valid here, so the refusal depends on the kind of object behind it.
    EXPECT_FALSE(SetEvent(mutex));
    EXPECT_FALSE(ResetEvent(mutex));
    CloseHandle(mutex);
}

TEST(Ids, ThreadAndProcessIdsAreTheKernels)
{
    EXPECT_EQ(GetCurrentProcessId(), DWORD(getpid()));
    EXPECT_EQ(GetCurrentThreadId(), DWORD(gettid()));
    // In the main thread the Linux thread id equals the process id, so only a second thread can
    // tell the two functions apart.
    DWORD inThread = 0, kernel = 0;
    std::thread(
        [&]
        {
            inThread = GetCurrentThreadId();
            kernel = DWORD(gettid());
        })
        .join();
    EXPECT_EQ(inThread, kernel);
    EXPECT_NE(inThread, GetCurrentThreadId());
}

TEST(Memory, StatusAgreesWithTheKernel)
{
    MEMORYSTATUS status;
    GlobalMemoryStatus(&status);
    struct sysinfo info;
    ASSERT_EQ(sysinfo(&info), 0);
    EXPECT_EQ(status.dwLength, DWORD(sizeof status));
    // The kernel counts memory in units of mem_unit bytes. The product is formed in 64 bits, since
    // 4000000 units of 4096 bytes would overflow 32.
    EXPECT_EQ(status.dwTotalPhys, SIZE_T(uint64_t(info.totalram) * info.mem_unit));
    EXPECT_GT(status.dwAvailPhys, 0u);
    EXPECT_LE(status.dwAvailPhys, status.dwTotalPhys);
    EXPECT_LE(status.dwMemoryLoad, 100u);
    const uint64_t used = status.dwTotalPhys - status.dwAvailPhys;
    // The load is a whole percentage, cut off: 16000 in total with 4000 available gives 12000 *
    // 100 / 16000 = 75. All the figures come from one call, so the match can be exact.
    EXPECT_EQ(status.dwMemoryLoad, DWORD(used * 100 / status.dwTotalPhys));
    EXPECT_GE(status.dwTotalPageFile, status.dwTotalPhys);
    EXPECT_GT(status.dwAvailVirtual, 0u);
    // Strictly less, because the running process already occupies part of its address space.
    EXPECT_LT(status.dwAvailVirtual, status.dwTotalVirtual);
}
} // namespace
