#pragma once
// The operator's console of a dedicated server: each line typed on its standard input runs as a
// line of the in-game console, and every line the console shows (answers, refusals, reports) is
// also written to standard output, where the log's lines already go.
//
// - Reading never blocks the server's frame: only what is ready is read, one buffer at a time,
//   and only once the lines read before have all run.
// - One line a frame, as the in-game console takes one typed line at a time: lines pasted at
//   once do not run in one frame, where the server would take three "srvAddBot()" as one
//   request.
// - The end of the input (a server started from a service with its input closed, or with
//   /dev/null) ends the reading, not the server.
// - A server started in the background of a shell keeps running: reading the terminal there
//   would stop the process, so that signal is ignored and the read simply finds nothing.
// - A line is what the console's own input line takes: at most 255 characters, printable ones
//   and tabs. A longer line, or one with other control characters, is refused whole with a
//   reason, never cut or run in part.

#include <cstddef>
#include <cstdio>
#include <deque>
#include <functional>
#include <string>

class cConsoleLineReader
{
public:
    static constexpr size_t kMaxLine = 255;
    static constexpr size_t kReadSize = 4096;

    explicit cConsoleLineReader(int fd) : m_fd(fd) {}

    // Hands out the next line to `take` (without its line end: a trailing carriage return goes
    // too, tabs become spaces) or the next refusal's reason to `refuse`, reading what is ready
    // when nothing waits. At the end of the input an unfinished last line counts as a line.
    // Returns 1 when it handed something out, 0 when nothing was ready.
    int Poll(const std::function<void(const char* line)>& take,
             const std::function<void(const char* why)>& refuse);
    // The input has ended and everything read from it was handed out.
    bool Ended() const { return m_ended && m_ready.empty(); }

private:
    struct tReady
    {
        std::string m_text;
        bool m_refused;
    };
    void Read();
    void Finish();

    int m_fd;
    std::deque<tReady> m_ready;
    std::string m_line;
    bool m_overlong = false;
    bool m_ended = false;
};

// One echoed console line and its line feed. A display line may hold what a player sent (a name,
// a chat line): its control characters go out as '?', never as escape sequences to the
// operator's terminal.
void WriteConsoleEcho(FILE* out, const char* line);

// A dedicated server's frame: the first call starts the console on standard input and output,
// later ones run what was typed since.
void PollOperatorConsole();
// Stops echoing the console to standard output.
void StopOperatorConsole();
