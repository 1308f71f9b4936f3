/*
 * Lets an operator type console commands on standard input while the program keeps running. Each
 * poll takes whatever bytes are waiting without blocking, cuts them into lines, and hands on at
 * most one finished line, either as a command or as a refusal with its reason. Unfinished input
 * and finished lines stay in the reader between calls.
 */
#include "app/OperatorConsole.h"

#include "foundation/console/Console.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <poll.h>
#include <unistd.h>
#include <utility>

// New input is read only once the queue is empty, so lines keep their order and a pasted block
// runs one line per call. The result is 1 when a line or refusal was handed on.
int cConsoleLineReader::Poll(const std::function<void(const char*)>& take,
                             const std::function<void(const char*)>& refuse)
{
    if (m_ready.empty())
        Read();
    if (m_ready.empty())
        return 0;
    const tReady next = std::move(m_ready.front());
    m_ready.pop_front();
    (next.m_refused ? refuse : take)(next.m_text.c_str());
    return 1;
}

void cConsoleLineReader::Read()
{
    if (m_ended)
        return;
    pollfd ready{m_fd, POLLIN, 0};
    // A timeout of 0 makes poll return at once; the read below happens only when it reports
    // something.
    const int polled = m_fd >= 0 ? poll(&ready, 1, 0) : -1;
    if (polled < 0 && errno == EINTR)
        return;
    if (polled < 0 || (ready.revents & POLLNVAL))
    {
        m_ended = true;
        return;
    }
    if (polled == 0)
        return;
    char buffer[kReadSize];
    const ssize_t got = read(m_fd, buffer, sizeof buffer);
    if (got < 0)
    {
        // A terminal the process is in the background of answers EIO: it may come to the front.
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK && errno != EIO)
            m_ended = true;
        return;
    }
    if (got == 0)
    {
        // Input that ends without a line feed still yields its last line.
        if (!m_line.empty() || m_overlong)
            Finish();
        m_ended = true;
        return;
    }
    for (ssize_t i = 0; i < got; ++i)
    {
        const char c = buffer[i];
        if (c == '\n')
        {
            Finish();
            continue;
        }
        // The rest of an overlong line is thrown away up to its line feed, so its tail is not
        // taken for a command.
        if (m_overlong)
            continue;
        m_line += c;
        // A carriage return before the line feed is not part of the line.
        const size_t limit = kMaxLine + (c == '\r' ? 1 : 0);
        if (m_line.size() > limit)
        {
            m_overlong = true;
            m_line.clear();
        }
    }
}

void cConsoleLineReader::Finish()
{
    std::string line;
    // The line and its flag are reset before any return, so the next line starts empty.
    line.swap(m_line);
    const bool overlong = m_overlong;
    m_overlong = false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (overlong || line.size() > kMaxLine)
    {
        char why[96];
        snprintf(why, sizeof why, "Console line longer than %zu characters: not run", kMaxLine);
        m_ready.push_back({why, true});
        return;
    }
    bool blank = true;
    // Tabs become spaces and other control characters refuse the line, while bytes from 128 up
    // pass. A blank line adds nothing to the queue.
    for (char& c : line)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\t')
            c = ' ';
        else if (byte < 32 || byte == 127)
        {
            m_ready.push_back({"Console line with control characters: not run", true});
            return;
        }
        blank = blank && c == ' ';
    }
    if (!blank)
        m_ready.push_back({std::move(line), false});
}

// Control bytes, tabs included, are printed as '?', so echoed text cannot steer the terminal.
void WriteConsoleEcho(FILE* out, const char* line)
{
    for (const char* c = line; *c; ++c)
    {
        const auto byte = static_cast<unsigned char>(*c);
        fputc(byte < 32 || byte == 127 ? '?' : byte, out);
    }
    fputc('\n', out);
    fflush(out);
}

namespace
{
void EchoToStdout(uint32_t, const char* line)
{
    WriteConsoleEcho(stdout, line);
}

cConsoleLineReader& StdinReader()
{
    // Started in the background of a shell, reading the terminal would stop the server.
    signal(SIGTTIN, SIG_IGN);
    static cConsoleLineReader reader(STDIN_FILENO);
    return reader;
}
} // namespace

void PollOperatorConsole()
{
    if (!g_console)
        return;
    static cConsoleLineReader& reader = StdinReader();
    // Set every step, so that a console made again echoes too.
    g_console->SetEcho(EchoToStdout);
    reader.Poll([](const char* line) { g_console->ProcessCommand(line); }, [](const char* why)
                { g_console->AddText2Display(g_console->m_errorColour, why); });
}

// Only the echo is removed; a later poll would set it again.
void StopOperatorConsole()
{
    if (g_console)
        g_console->SetEcho(nullptr);
}
