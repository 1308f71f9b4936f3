/*
 * Turns standard output into a live console with cursor and colour control. InitConsole creates
 * the object from the command line, Init binds it to the standard streams and sets m_open, and the
 * writing and cursor operations return early until then. Escape sequences go out only when
 * m_terminal is set, so redirected output stays plain text.
 */
#include "foundation/app/ConsoleWnd.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/debug/Shutdown.h"
#include "foundation/io/CmdLine.h"

#include <cstdarg>
#include <cstring>
#include <unistd.h>

cConsoleWnd* g_consoleWnd = nullptr;

namespace
{
// Console colours are bit sets (1 blue, 2 green, 4 red, 8 bright); ANSI counts red, green, blue.
int AnsiColour(int consoleColour)
{
    // Red and blue trade places while green stays: 4 becomes 1, 1 becomes 4, and 6 (red and green)
    // becomes 3. The bright bit is dropped here and handled by SetColors.
    return ((consoleColour & 4) ? 1 : 0) | ((consoleColour & 2) ? 2 : 0) |
           ((consoleColour & 1) ? 4 : 0);
}
} // namespace

cConsoleWnd::cConsoleWnd()
{
    m_output = -1;
    m_input = -1;
    m_stream = nullptr;
    m_open = 0;
    m_title[0] = 0;
    m_window = nullptr;
    m_terminal = 0;
    m_column = 0;
    m_row = 0;
    m_coloured = 0;
}

cConsoleWnd::~cConsoleWnd()
{
    if (!m_open)
        return;
    // Without the reset the terminal would keep the last colours after the program ends.
    if (m_coloured && m_terminal)
        fputs("\x1b[0m", m_stream);
    fflush(m_stream);
    setvbuf(stdout, nullptr, _IONBF, 0);
    m_open = 0;
}

void cConsoleWnd::Init()
{
    GUARD("cConsoleWnd::Init");
    if (m_open)
        return;
    m_output = STDOUT_FILENO;
    m_stream = stdout;
    m_terminal = isatty(m_output) ? 1 : 0;
    const char* name = m_terminal ? ttyname(m_output) : nullptr;
    snprintf(m_title, sizeof m_title, "%s", name ? name : "");
    // Lines show the moment they are written, as in the console window of old.
    fflush(stdout);
    setvbuf(stdout, nullptr, _IONBF, 0);
    m_input = STDIN_FILENO;
    m_open = 1;
    UNGUARD;
}

int cConsoleWnd::Write(const char* format, ...)
{
    if (!m_open)
        return 0;
    va_list args;
    va_start(args, format);
    vfprintf(m_stream, format, args);
    va_end(args);
    return 1;
}

void cConsoleWnd::GotoXY(int column, int row)
{
    if (!m_open)
        return;
    // The position is kept zero-based even without a terminal, while the escape sequence counts
    // from 1 with the row first. GetPosition reports this stored value, which Write does not
    // advance.
    m_column = column < 0 ? 0 : column;
    m_row = row < 0 ? 0 : row;
    if (m_terminal)
        fprintf(m_stream, "\x1b[%d;%dH", m_row + 1, m_column + 1);
}

void cConsoleWnd::GetPosition(int* column, int* row)
{
    if (!m_open)
        return;
    if (column)
        *column = m_column;
    if (row)
        *row = m_row;
}

void cConsoleWnd::SetColors(int foreground, int background)
{
    if (!m_open)
        return;
    // Foreground 12 on background 1 gives attribute 28, split again into 12 and 1 and sent as
    // codes 91 (bright red) and 44 (blue).
    const int attribute = (foreground & 15) + 16 * (background & 15);
    if (!m_terminal)
        return;
    const int fg = attribute & 15;
    const int bg = (attribute >> 4) & 15;
    fprintf(m_stream, "\x1b[%d;%dm", ((fg & 8) ? 90 : 30) + AnsiColour(fg),
            ((bg & 8) ? 100 : 40) + AnsiColour(bg));
    m_coloured = 1;
}

void cConsoleWnd::SetDimensions(int)
{
    // A terminal's size belongs to whoever opened it; nothing to change.
}

void InitConsole()
{
    GUARD("InitConsole");
    if (g_cmdLine && g_cmdLine->Search("-console", 0) >= 0)
    {
        g_consoleWnd = SNEW cConsoleWnd();
        g_consoleWnd->Init();
    }
    else if (g_cmdLine && g_cmdLine->Search("-console98", 0) >= 0)
    {
        g_consoleWnd = SNEW cConsoleWnd();
        g_consoleWnd->Init();
        SetStdoutYield(1);
    }
    // Harmless without a console, since DoneConsole checks the pointer.
    AddShutdownProcedure(DoneConsole, "DoneConsole");
    UNGUARD;
}

void DoneConsole()
{
    GUARD("DoneConsole");
    if (g_consoleWnd)
    {
        SDELETE(g_consoleWnd);
        g_consoleWnd = nullptr;
    }
    UNGUARD;
}

FILE* GetConsoleHandle()
{
    return g_consoleWnd && g_consoleWnd->IsOpen() ? g_consoleWnd->GetOutput() : nullptr;
}
