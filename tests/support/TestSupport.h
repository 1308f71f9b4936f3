#pragma once
// Small helpers shared by the test programs.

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

// The shared fixtures folder, or "" when it is absent (tests using it then skip).
std::string FixturesDir();

// Reads a whole plain file into a zero-terminated buffer from the accounted allocator (the shape
// of the engine's game-file readers); null when it cannot be read.
char* ReadAccountedFile(const char* name, size_t* size);

// Runs a command through the shell; returns its exit status (-1 when it could not run) and
// what it printed on standard output.
int RunCommand(const std::string& command, std::string* output = nullptr);

// Holds the game port (UDP 7778) for the object's life: every test that runs the program hosting
// or joining a game takes it, so that test programs started side by side never meet on the port.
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
} // namespace zrtest
