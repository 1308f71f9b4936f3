#pragma once
// cConsoleWnd: the text console of "-console" and "-console98", where standard output (and with
// it every log line sent there) can be watched live.
//
// On this platform the program's standard output already reaches the terminal that started it,
// so opening the console swaps no stream: it makes standard output unbuffered, and the cursor
// and colour operations speak ANSI escape sequences when standard output is a terminal (and
// nothing otherwise). Standard output is the same stream before, during and after the console.
// A closed console does nothing and returns 0. Main thread only.

#include <cstdio>

class cConsoleWnd
{
public:
    cConsoleWnd();
    virtual ~cConsoleWnd();

    void Init();
    int Write(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void GotoXY(int column, int row);
    void GetPosition(int* column, int* row);
    // The console attribute foreground + 16 x background, of the 16 console colours.
    void SetColors(int foreground, int background);
    void SetDimensions(int bottomRow);

    int IsOpen() const { return m_open; }
    FILE* GetOutput() const { return m_stream; }
    const char* GetTitle() const { return m_title; }

private:
    int m_output;   // descriptor of standard output
    int m_input;    // descriptor of standard input
    FILE* m_stream; // the stream written to
    int m_open;
    char m_title[80];
    void* m_window; // no console window of our own exists
    int m_terminal; // standard output is a terminal: escape sequences are understood
    int m_column;
    int m_row;
    int m_coloured; // attributes were changed and are reset at the end
};

extern cConsoleWnd* g_consoleWnd;

// Opens the console when "-console" or "-console98" is on the command line (the latter also
// yields after every standard-output message); registers "DoneConsole" in every case.
void InitConsole();
void DoneConsole();
// The output of the console, or null when none is open.
FILE* GetConsoleHandle();
