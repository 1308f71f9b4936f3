// The command parser and the help listing of cConsoleEntries.
#include "foundation/console/ConsoleEntries.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
constexpr int kMaxWord = 127; // name, argument text and each argument
constexpr int kHelpWidth = 80;

// "%d" as the C library scans it, but an out-of-range number is clamped instead of undefined.
bool ScanInt(const char* text, int* value)
{
    // Leading digits are enough: "12abc" gives 12. Without any digits the end stays at the start
    // and the value is left untouched, which both callers rely on.
    char* end = nullptr;
    // Scanned wider than int so the clamp can see the excess: 3000000000 becomes 2147483647.
    const long long v = strtoll(text, &end, 10);
    if (end == text)
        return false;
    *value = v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : int(v);
    return true;
}

// "%f" as the C library scans it.
bool ScanFloat(const char* text, float* value)
{
    char* end = nullptr;
    const float v = strtof(text, &end);
    if (end == text)
        return false;
    *value = v;
    return true;
}

// Indexed by the type code, so the order must follow eConsoleType; slot 0 is a filler because the
// codes start at 1.
const char* TypeName(int type)
{
    static const char* const names[] = {"",    "byte",  "char",  "word",
                                        "int", "dword", "float", "string"};
    return type >= CONSOLE_BYTE && type <= CONSOLE_STRING ? names[type] : "?";
}

// Copies at most kMaxWord characters of [begin, end) and terminates.
void CopyWord(char* out, const char* begin, const char* end)
{
    size_t length = size_t(end - begin);
    if (length > size_t(kMaxWord))
        length = kMaxWord;
    memcpy(out, begin, length);
    out[length] = 0;
}
} // namespace

void cConsoleEntries::AddString2Display(uint32_t colour, const char* format, ...)
{
    GUARD("cConsoleEntries::AddString2Display");
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (text[0] && m_output)
        m_output->AddText2Display(colour, text);
    UNGUARD;
}

// The message is formatted first and then passed on as an argument, so a percent sign in typed
// text is not read as a format again. The prefix takes 16 of the 1023 characters of the display
// line, leaving 1007 for the message.
void cConsoleEntries::Error(const char* format, ...)
{
    GUARD("cConsoleEntries::Error");
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    AddString2Display(m_errorColour, "COMMAND ERROR : %s", text);
    UNGUARD;
}

// Splits the line into a name and the rest, then decides by the first character of the rest:
// nothing shows a variable, "(" calls a function, anything else sets a variable. A null line is
// ignored.
void cConsoleEntries::ProcessCommand(const char* line)
{
    GUARD("cConsoleEntries::ProcessCommand");
    if (!line)
        return;
    // The input line may be the display's own buffer, which CommandClear empties below.
    const std::string typed(line);

    char name[kMaxWord + 1];
    char arguments[kMaxWord + 1];
    const char* p = typed.c_str();
    while (*p == ' ')
        ++p;
    // The name ends at a space or "(", so "Fog(1, 2)" and "Fog (1, 2)" both give "Fog" and "(1,
    // 2)", while "Fog 0.5" gives "Fog" and "0.5".
    const char* nameStart = p;
    while (*p && *p != '(' && *p != ' ')
        ++p;
    CopyWord(name, nameStart, p);
    while (*p == ' ')
        ++p;
    // Takes everything to the end of the line, inner and trailing spaces included, so a string
    // variable can receive several words. The parentheses count towards the 127 characters; a call
    // whose ")" falls beyond them is refused in CallFunction.
    CopyWord(arguments, p, p + strlen(p));

    // Done before the command runs, so its answer appears below the echoed line, and a command
    // that fails is passed to the history as well.
    if (m_output)
    {
        m_output->AddText2Display(m_defaultColour, typed.c_str());
        m_output->Add2History(typed.c_str());
    }

    // Only a lone "?" lists the entries; with anything after it, it is treated as an ordinary
    // name.
    if (strcmp(name, "?") == 0 && arguments[0] == 0)
    {
        if (m_output)
            m_output->CommandClear();
        for (const tConsCell* list : {m_variables, m_functions})
            for (const tConsCell* cell = list; cell; cell = cell->m_next)
                if (cell->m_visible)
                    AddString2Display(m_completionColour, " > %s", cell->m_name);
        return;
    }

    if (m_output)
        m_output->CommandClear();

    // An empty line comes here as well, with an empty name. Trailing spaces after a name were
    // skipped above, so they still mean "show".
    if (arguments[0] == 0)
    {
        if (tConsCell* variable = FindVar(name))
            ShowVariable(variable);
        else
            NoSuchVariable(name);
    }
    else if (arguments[0] != '(')
    {
        if (name[0] == 0)
            Error("Need a function name or a variable name");
        else if (tConsCell* variable = FindVar(name))
            SetVariable(variable, arguments);
        else
            NoSuchVariable(name);
    }
    else
        CallFunction(name, arguments);
    UNGUARD;
}

// Asking FindFun for 0 parameters prefers a function without any, else gives the oldest of that
// name. An empty name gets the refusal without the hint.
void cConsoleEntries::NoSuchVariable(const char* name)
{
    Error("Invalid variable name : %s", name);
    // A command typed without its parentheses is the usual slip: say how it is called.
    if (name[0])
        if (const tConsCell* function = FindFun(name, 0))
            AddString2Display(m_errorColour, "there is a '%s' function expecting %d parameters",
                              function->m_name, function->m_paramCount);
}

// The registered type alone decides how many bytes are read at the address, so it has to match the
// program's variable.
void cConsoleEntries::ShowVariable(const tConsCell* variable)
{
    GUARD("cConsoleEntries::ShowVariable");
    const void* address = variable->m_address;
    const char* name = variable->m_name;
    switch (variable->m_type)
    {
    case CONSOLE_BYTE:
        AddString2Display(m_defaultColour, "%s = %d", name,
                          int(*static_cast<const int8_t*>(address)));
        break;
    case CONSOLE_CHAR:
        AddString2Display(m_defaultColour, "%s = %c", name, *static_cast<const char*>(address));
        break;
    // Widened without a sign, so 0xFFFF shows as 65535.
    case CONSOLE_WORD:
        AddString2Display(m_defaultColour, "%s = %d", name,
                          int(*static_cast<const uint16_t*>(address)));
        break;
    case CONSOLE_INT:
    case CONSOLE_DWORD:
        AddString2Display(m_defaultColour, "%s = %d", name, *static_cast<const int32_t*>(address));
        break;
    case CONSOLE_FLOAT:
        AddString2Display(m_defaultColour, "%s = %f", name,
                          double(*static_cast<const float*>(address)));
        break;
    case CONSOLE_STRING:
    {
        // Shown within its buffer even if the program left it unterminated.
        const char* text = static_cast<const char*>(address);
        AddString2Display(m_defaultColour, "%s = %.*s", name,
                          int(strnlen(text, size_t(variable->m_size))), text);
        break;
    }
    }
    UNGUARD;
}

// Expects a text that is not empty; ProcessCommand sends a bare name to ShowVariable instead.
void cConsoleEntries::SetVariable(tConsCell* variable, const char* text)
{
    GUARD("cConsoleEntries::SetVariable");
    void* address = variable->m_address;
    int number = 0;
    float real = 0.0f;
    // A value that does not scan leaves the variable as it was.
    switch (variable->m_type)
    {
    // Only the low 8 bits are kept: 300 stores 44.
    case CONSOLE_BYTE:
        if (ScanInt(text, &number))
            *static_cast<int8_t*>(address) = int8_t(number);
        break;
    case CONSOLE_CHAR:
        *static_cast<char*>(address) = text[0];
        break;
    // Only the low 16 bits are kept: 70000 stores 4464, and -1 stores 65535.
    case CONSOLE_WORD:
        if (ScanInt(text, &number))
            *static_cast<uint16_t*>(address) = uint16_t(number);
        break;
    case CONSOLE_INT:
    case CONSOLE_DWORD:
        if (ScanInt(text, &number))
            *static_cast<int32_t*>(address) = number;
        break;
    case CONSOLE_FLOAT:
        if (ScanFloat(text, &real))
            *static_cast<float*>(address) = real;
        break;
    case CONSOLE_STRING:
    {
        char* buffer = static_cast<char*>(address);
        size_t length = strlen(text);
        // Leaves room for the terminator: a buffer of 4 bytes given "hello" ends up with "hel".
        // Registration guarantees a size of at least 1, so the subtraction cannot go below zero.
        if (length > size_t(variable->m_size - 1))
            length = size_t(variable->m_size - 1);
        memcpy(buffer, text, length);
        buffer[length] = 0;
        break;
    }
    }
    UNGUARD;
}

// Splits the argument text, picks the function by name and argument count, converts each argument
// by its registered type and calls the handler through its thunk. Each refusal returns before
// anything is called.
void cConsoleEntries::CallFunction(const char* name, const char* argumentText)
{
    GUARD("cConsoleEntries::CallFunction");
    // The first ")" ends the list and what follows it is ignored. There is no quoting, so an
    // argument can hold neither ")" nor a comma.
    const char* close = strchr(argumentText, ')');
    if (!close)
    {
        Error("')' not found");
        return;
    }

    // These copies back the m_text pointers handed to the handler, so they must live until the
    // call returns.
    char texts[tConsCell::kMaxParams][kMaxWord + 1];
    int count = 0;
    int commas = 0;
    // Starts after the "(". For "(1, 2)" it collects "1" and "2" with count 2 and commas 1; "( )"
    // gives 0 and 0. Spaces before an argument are dropped, those after it stay part of its text.
    for (const char* p = argumentText + 1; p < close;)
    {
        while (p < close && *p == ' ')
            ++p;
        const char* start = p;
        while (p < close && *p != ',')
            ++p;
        if (p > start)
        {
            // Arguments beyond the array are counted but not stored. Such a count exceeds what
            // registration allows, so the comparison with m_paramCount below refuses the call
            // before the texts are read.
            if (count < tConsCell::kMaxParams)
                CopyWord(texts[count], start, p);
            ++count;
        }
        if (p < close && *p == ',')
        {
            ++commas;
            ++p;
        }
    }
    // Catches empty arguments, which the loop does not count: "(1,,2)" has 2 arguments and 2
    // commas, "(1,)" has 1 and 1, and both are refused.
    if (commas > 0 && commas != count - 1)
    {
        AddString2Display(m_errorColour, "%s (invalid params)", name);
        return;
    }

    tConsCell* function = FindFun(name, count);
    if (!function)
    {
        Error("invalid function name : '%s'", name);
        return;
    }
    // FindFun falls back to a function of the same name with another count; it serves only to tell
    // the user what is expected.
    if (function->m_paramCount != count)
    {
        Error("invalid number of parameters (%d) in function call : %s", count, name);
        AddString2Display(m_errorColour, "there is a '%s' function expecting %d parameters",
                          function->m_name, function->m_paramCount);
        return;
    }
    // The args array below holds kMaxCallArgs entries, fewer than a function may register: one
    // with 16 to 32 parameters can be listed but not called from here.
    if (count > kMaxCallArgs)
    {
        Error("invalid number of parameters (%d) in function call : %s", count, name);
        AddString2Display(m_errorColour, "expecting %d parameters", function->m_paramCount);
        return;
    }

    tConsoleArg args[kMaxCallArgs];
    for (int i = 0; i < count; ++i)
    {
        tConsoleArg& arg = args[i];
        // Zeroes every value field first, so a failed scan leaves 0. A string argument needs no
        // case below, since its text is set here.
        arg = tConsoleArg{function->m_paramTypes[i], 0, 0.0f, 0, texts[i]};
        // An argument that does not convert passes 0.
        switch (arg.m_type)
        {
        // The value is not narrowed to the code's width here. The thunk casts it to the handler's
        // own parameter type, so 300 typed for a byte code reaches an int parameter as 300.
        case CONSOLE_BYTE:
        case CONSOLE_WORD:
        case CONSOLE_INT:
        case CONSOLE_DWORD:
            ScanInt(texts[i], &arg.m_int);
            break;
        case CONSOLE_CHAR:
            arg.m_char = texts[i][0];
            break;
        case CONSOLE_FLOAT:
            ScanFloat(texts[i], &arg.m_float);
            break;
        }
    }
    // The handler may remove its own entry: call through copies.
    const tConsoleThunk thunk = function->m_thunk;
    const tConsoleHandler handler = function->m_handler;
    void* owner = function->m_owner;
    // The thunk restores the handler's real type and discards what it returns. The function
    // pointer is not used after this, as the record may be gone.
    thunk(handler, owner, args);
    UNGUARD;
}

// Static, so that it can be registered like any other handler, with the console as its owner
// argument.
void cConsoleEntries::s_Help(cConsoleEntries* console)
{
    GUARD("cConsoleEntries::s_Help");
    console->AddString2Display(kHelpColour, "Help :");
    console->AddString2Display(kHelpColour, "*********************************");

    // Items are appended while the line stays within the width, else the line is shown and the
    // item starts the next one.
    std::string line = "FUNCTIONS : ";
    // Two columns are kept spare: a line of 60 characters still takes an item of 18, while one of
    // 19 starts a new line. Items are never split, so one longer than the width stands whole on
    // its line.
    auto append = [&](const std::string& item)
    {
        if (line.size() + item.size() + 2 > size_t(kHelpWidth))
        {
            console->AddString2Display(kHelpColour, "%s", line.c_str());
            line = item;
        }
        else
            line += item;
    };
    for (const tConsCell* cell = console->m_functions; cell; cell = cell->m_next)
    {
        if (!cell->m_visible)
            continue;
        // Builds entries such as "AppResolution(int, int) "; the trailing space separates it from
        // the next item.
        std::string item = cell->m_name;
        if (cell->m_paramCount == 0)
            item += "( ) ";
        else
        {
            item += "(";
            for (int i = 0; i < cell->m_paramCount; ++i)
            {
                if (i > 0)
                    item += ", ";
                item += TypeName(cell->m_paramTypes[i]);
            }
            item += ") ";
        }
        append(item);
    }
    if (!line.empty())
        console->AddString2Display(kHelpColour, "%s", line.c_str());

    // The lambda holds the line by reference, so the last function line must be shown before this
    // restarts it with the new heading.
    line = "VARIABLES : ";
    for (const tConsCell* cell = console->m_variables; cell; cell = cell->m_next)
        if (cell->m_visible)
            append(std::string(cell->m_name) + " ");
    // Shows the remainder that append has not yet put out, or the bare heading when no variable is
    // visible.
    console->AddString2Display(kHelpColour, "%s", line.c_str());
    UNGUARD;
}
