#pragma once
// Small helpers shared by the test programs.

#include <memory>
#include <string>

namespace zrtest
{
// A fresh folder under the system's temporary folder, removed with everything in it when the
// object goes.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return m_path; }
    // Path + "/" + relative
    std::string File(const std::string& relative) const;

private:
    std::string m_path;
};

std::string ReadFileText(const std::string& path);
void WriteFileText(const std::string& path, const std::string& text);

// The shared fixtures folder (ZR_FIXTURES, else the nearest shared/fixtures beside the checkout
// or above it), or "" when it is absent: tests using it then skip, except under CI (CI=true),
// where the case also fails.
std::string FixturesDir();
// The same for a checkout in another folder.
std::string FixturesDirFor(const std::string& checkout);

// Reads a whole plain file into a zero-terminated buffer from the accounted allocator (the shape
// of the engine's game-file readers); null when it cannot be read.
char* ReadAccountedFile(const char* name, size_t* size);

// Runs a command through the shell; returns its exit status (-1 when it could not run) and
// what it printed on standard output.
int RunCommand(const std::string& command, std::string* output = nullptr);

// True when the process runs in the network namespace that tests/support/own-network.sh made for
// its test (ZR_OWN_NETNS names it): no other test's program shares its loopback.
bool OwnsNetworkNamespace();

// Holds the game port (UDP 7778) for the object's life: every test that runs the program hosting
// or joining a game takes it, so that test programs started side by side never meet on the port.
// A test in a network namespace of its own (OwnsNetworkNamespace) has the port to itself and
// takes no lock.
class GamePortLock
{
public:
    GamePortLock();
    ~GamePortLock();
    GamePortLock(const GamePortLock&) = delete;
    GamePortLock& operator=(const GamePortLock&) = delete;

private:
    int m_fd = -1;
};
// A bound on the work of the calling thread, in its processor time: waiting for a core on a
// loaded machine costs none, so the bound holds where a wall-clock one flakes. Past the limit a
// watcher ends the process with the message, so work that never stops fails instead of hanging.
class ThreadCpuLimit
{
public:
    ThreadCpuLimit(double seconds, std::string what);
    ~ThreadCpuLimit();
    ThreadCpuLimit(const ThreadCpuLimit&) = delete;
    ThreadCpuLimit& operator=(const ThreadCpuLimit&) = delete;
    // The thread's processor time since the object was made, in seconds.
    double Used() const;
    double Limit() const;

private:
    struct tWatch;
    std::unique_ptr<tWatch> m_watch;
};

// The calling thread's processor time, in seconds.
double ThreadCpuSeconds();

// Sets a variable (a global the code under test reads) for a scope and puts its old value back
// when the scope ends, whether the test passed or failed.
template <class T> class cKeep
{
public:
    cKeep(T& place, T value) : m_place(place), m_saved(place) { m_place = value; }
    ~cKeep() { m_place = m_saved; }
    cKeep(const cKeep&) = delete;
    cKeep& operator=(const cKeep&) = delete;

private:
    T& m_place;
    T m_saved;
};
} // namespace zrtest
