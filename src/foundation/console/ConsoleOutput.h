#pragma once
// Where the console's command parser writes: the display lines, the command history and the
// input line. The console display implements it; tests implement it to read what was shown.

#include <cstdint>

class cConsoleOutput
{
public:
    virtual ~cConsoleOutput() {}

    // Adds one display line in the colour (ARGB); returns the text's length, 0 when the text is
    // null or empty and nothing was added.
    virtual int AddText2Display(uint32_t colour, const char* text) = 0;
    // Keeps a typed line in the command history.
    virtual void Add2History(const char* text) = 0;
    // Empties the input line.
    virtual void CommandClear() = 0;
};
