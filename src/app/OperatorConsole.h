#pragma once
// The operator's console of a dedicated server: each line typed on its standard input runs as a
// line of the in-game console, and every line the console shows (answers, refusals, reports) is
// also written to standard output, where the log's lines already go.
//
// - Reading never blocks the server's frame: only what is ready is read, at most one buffer a
//   frame.
// - The end of the input (a server started from a service with its input closed, or with
//   /dev/null) ends the reading, not the server.
// - A server started in the background of a shell keeps running: reading the terminal there
//   would stop the process, so that signal is ignored and the read simply finds nothing.
// - A line is what the console's own input line takes: at most 255 characters, printable ones
//   and tabs. A longer line, or one with other control characters, is refused whole with a
//   reason, never cut or run in part.

#include <cstddef>
#include <functional>
#include <string>

class cConsoleLineReader
{
public:
    static constexpr size_t kMaxLine = 255;
    static constexpr size_t kReadSize = 4096;

    explicit cConsoleLineReader(int fd) : m_fd(fd) {}

    // Reads what is ready and hands out each complete line without its line end (a trailing
    // carriage return goes too, tabs become spaces); a refused line goes to `refuse` with the
    // reason. At the end of the input, an unfinished last line counts as a line. Returns 0 once
    // the input has ended, 1 while more may come.
    int Poll(const std::function<void(const char* line)>& take,
             const std::function<void(const char* why)>& refuse);
    bool Ended() const { return m_ended; }

private:
    void Finish(const std::function<void(const char*)>& take,
                const std::function<void(const char*)>& refuse);

    int m_fd;
    std::string m_line;
    bool m_overlong = false;
    bool m_ended = false;
};

// A dedicated server's frame: the first call starts the console on standard input and output,
// later ones run what was typed since.
void PollOperatorConsole();
// Stops echoing the console to standard output.
void StopOperatorConsole();
