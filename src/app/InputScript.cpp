/*
 * Turns a text script into a list of timed input events and sends them out as the game's frame
 * count reaches them. Loading parses and checks the whole text, sorts the lines by frame and only
 * then puts them in the shared list. Each step sends the lines that have come due and moves a
 * shared cursor past them; the pending query compares that cursor with the list's size. Loading
 * and freeing both reset the list and the cursor, so one script is active at a time.
 */
#include "app/InputScript.h"

#include "foundation/console/Console.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

namespace
{
enum tInputVerb
{
    INPUT_KEY,
    INPUT_BUTTON,
    INPUT_MOVE,
    INPUT_WHEEL,
    INPUT_CONSOLE,
    INPUT_FOCUS,
};

// One parsed line; the verb decides which fields count. For a key or button m_a is 1 for down and
// 0 for up, for focus 1 for gained and 0 for lost, for the wheel the notches, and for a move m_a
// and m_b are DX and DY. A console line uses m_text alone.
struct tInputLine
{
    int m_frame = 0;
    tInputVerb m_verb = INPUT_KEY;
    std::string m_text; // key or button name, or console line
    int m_a = 0, m_b = 0;
};

std::vector<tInputLine> s_lines;
// Index of the first line not sent yet. Lines before it have gone out, and it equals the list's
// size when nothing is left.
size_t s_next = 0;

// A whole decimal number within int's range.
bool ReadInt(const std::string& word, int& out)
{
    // Without this test an empty word would pass as 0, since strtol stops at once on the
    // terminating zero. A missing number in a script line arrives here as an empty word.
    if (word.empty())
        return false;
    // strtol sets errno on overflow but does not clear it on success, so an older error would
    // otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    const long v = strtol(word.c_str(), &end, 10);
    // The test of *end refuses trailing characters, as in "12x". The comparison with int's limits
    // matters where long is wider than int.
    if (errno || !end || *end || v < INT_MIN || v > INT_MAX)
        return false;
    out = int(v);
    return true;
}

bool ParseLine(const std::string& raw, tInputLine& line, std::string& why)
{
    std::istringstream in(raw);
    std::string frame, verb;
    in >> frame >> verb;
    if (!ReadInt(frame, line.m_frame) || line.m_frame < 0)
    {
        why = "the frame '" + frame + "' is not a number of 0 or more";
        return false;
    }
    std::string a, b, rest;
    if (verb == "key")
    {
        in >> a >> b;
        if (a.empty() || (b != "down" && b != "up"))
        {
            why = "a key line is: FRAME key NAME down|up";
            return false;
        }
        line.m_verb = INPUT_KEY;
        line.m_text = a;
        line.m_a = b == "down";
    }
    else if (verb == "button")
    {
        in >> a >> b;
        // This call, with no window, serves as the check of the button's name: a result of 0
        // rejects the line.
        if (!PostScriptedButton(nullptr, a.c_str(), 0) || (b != "down" && b != "up"))
        {
            why = "a button line is: FRAME button left|right|middle down|up";
            return false;
        }
        line.m_verb = INPUT_BUTTON;
        line.m_text = a;
        line.m_a = b == "down";
    }
    else if (verb == "move")
    {
        in >> a >> b;
        line.m_verb = INPUT_MOVE;
        if (!ReadInt(a, line.m_a) || !ReadInt(b, line.m_b))
        {
            why = "a move line is: FRAME move DX DY";
            return false;
        }
    }
    else if (verb == "wheel")
    {
        in >> a;
        line.m_verb = INPUT_WHEEL;
        if (!ReadInt(a, line.m_a) || line.m_a == 0)
        {
            why = "a wheel line is: FRAME wheel N, N not 0";
            return false;
        }
    }
    else if (verb == "focus")
    {
        in >> a;
        if (a != "lost" && a != "gained")
        {
            why = "a focus line is: FRAME focus lost|gained";
            return false;
        }
        line.m_verb = INPUT_FOCUS;
        line.m_a = a == "gained";
    }
    else if (verb == "console")
    {
        // The rest of the line is taken whole, so inner spaces and a '#' stay part of the command;
        // only leading blanks are cut.
        std::getline(in, rest);
        const size_t first = rest.find_first_not_of(" \t");
        line.m_verb = INPUT_CONSOLE;
        line.m_text = first == std::string::npos ? "" : rest.substr(first);
        if (line.m_text.empty())
        {
            why = "a console line needs its text";
            return false;
        }
        return true;
    }
    else
    {
        why = "unknown action '" + verb + "' (key, button, move, wheel, console, focus)";
        return false;
    }
    // A leftover word is an error, and that includes a comment after an action: "10 key W down #
    // jump" fails on '#'.
    if (in >> rest)
    {
        why = "unexpected '" + rest + "' at the end";
        return false;
    }
    return true;
}
} // namespace

int LoadInputScript(const char* path, std::string& error)
{
    // The old script goes first, so a failed load leaves none active.
    FreeInputScript();
    FILE* file = path ? fopen(path, "rb") : nullptr;
    if (!file)
    {
        error = std::string("cannot read '") + (path ? path : "") + "': " + strerror(errno);
        return 0;
    }
    std::vector<tInputLine> lines;
    std::string text;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, got);
    fclose(file);
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    while (std::getline(in, raw))
    {
        // Blank and comment lines are counted too, so the number in an error matches the line in
        // the file.
        ++number;
        if (!raw.empty() && raw.back() == '\r')
            raw.pop_back();
        const size_t first = raw.find_first_not_of(" \t");
        if (first == std::string::npos || raw[first] == '#')
            continue;
        tInputLine line;
        std::string why;
        if (!ParseLine(raw, line, why))
        {
            error = std::string(path) + ":" + std::to_string(number) + ": " + why;
            return 0;
        }
        // Key names are checked at load, so a misspelt one fails here and not in the middle of a
        // run.
        if (line.m_verb == INPUT_KEY && !ScriptedKeyKnown(line.m_text.c_str()))
        {
            error = std::string(path) + ":" + std::to_string(number) + ": unknown key '" +
                    line.m_text + "'";
            return 0;
        }
        lines.push_back(line);
    }
    // A key held over other lines is written where it starts and where it ends: the lines go out
    // in frame order, those of one frame in the order of the file.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const tInputLine& a, const tInputLine& b)
                     { return a.m_frame < b.m_frame; });
    // The shared list is touched only once every line has passed; the error returns above drop the
    // local one.
    s_lines.swap(lines);
    s_next = 0;
    return 1;
}

void StepInputScript(HWND window, int framesShown)
{
    // If the count jumps from 3 to 10, the lines of frames 4 to 10 all go out in this one call.
    while (s_next < s_lines.size() && s_lines[s_next].m_frame <= framesShown)
    {
        // The cursor moves on before the line is sent, so handling a line cannot lead to the same
        // one being sent again.
        const tInputLine& line = s_lines[s_next++];
        switch (line.m_verb)
        {
        case INPUT_KEY:
            PostScriptedKey(window, line.m_text.c_str(), line.m_a);
            break;
        case INPUT_BUTTON:
            PostScriptedButton(window, line.m_text.c_str(), line.m_a);
            break;
        case INPUT_MOVE:
            PostScriptedMotion(window, line.m_a, line.m_b);
            break;
        case INPUT_WHEEL:
            PostScriptedWheel(window, line.m_a);
            break;
        case INPUT_FOCUS:
            PostScriptedFocus(window, line.m_a);
            break;
        case INPUT_CONSOLE:
            // Without a console the line is dropped but still counts as sent.
            if (g_console)
                g_console->ProcessCommand(line.m_text.c_str());
            break;
        }
    }
}

int InputScriptPending()
{
    return s_next < s_lines.size() ? 1 : 0;
}

void FreeInputScript()
{
    s_lines.clear();
    s_next = 0;
}
