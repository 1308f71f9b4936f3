#pragma once
// The console's named variables and functions and the parser of typed command lines.
//
// Other parts register the address of a program variable with its type, or a handler with typed
// parameters; a typed line then shows or sets a variable, or converts the arguments and calls the
// handler. Handlers are ordinary C++ functions: `void s_SetFog(float, float, int, int, int)`
// registered with the codes 6, 6, 4, 4, 4, -1 receives real floats and ints, whatever the calling
// convention does with them. The codes are checked against the handler's parameter types when the
// function is registered, and the count at compile time.
//
// The parser writes only through a cConsoleOutput (the console display); without one, lines go
// nowhere. Look-ups ignore case while the case switch is 0. Hidden entries are listed only with
// the developer switch "-zizorev" but work whenever their name is typed. Entries and their names
// come from the accounted allocator and are freed by ReleaseEntries. Main thread only.

#include "foundation/console/ConsoleOutput.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

// Types of variables and function parameters.
enum eConsoleType
{
    CONSOLE_BYTE = 1,   // 8-bit signed
    CONSOLE_CHAR = 2,   // 8-bit character
    CONSOLE_WORD = 3,   // 16-bit unsigned
    CONSOLE_INT = 4,    // 32-bit signed
    CONSOLE_DWORD = 5,  // 32-bit
    CONSOLE_FLOAT = 6,  // 32-bit float
    CONSOLE_STRING = 7, // character buffer
};

// One converted argument of a function call. m_text is the argument as typed; it lives until
// the handler returns.
struct tConsoleArg
{
    int m_type;
    int m_int;     // CONSOLE_BYTE, CONSOLE_WORD, CONSOLE_INT, CONSOLE_DWORD
    float m_float; // CONSOLE_FLOAT
    char m_char;   // CONSOLE_CHAR
    const char* m_text;
};

// A handler as stored: the registered function pointer, called back through its thunk, which
// knows its real type.
typedef void (*tConsoleHandler)();
typedef void (*tConsoleThunk)(tConsoleHandler handler, void* owner, const tConsoleArg* args);

// One variable or function.
struct tConsCell
{
    static constexpr int kMaxParams = 32;

    int m_kind;                // 1 variable, 2 function
    int m_type;                // variables: eConsoleType
    int m_paramCount;          // functions
    void* m_address;           // variables: the program's variable
    tConsoleHandler m_handler; // functions
    char* m_name;
    tConsCell* m_next;
    int m_paramTypes[kMaxParams];
    int m_form; // 0 arguments only, 1 owner first
    void* m_owner;
    int m_visible;
    tConsoleThunk m_thunk;
    int m_size; // string variables: the buffer's size
};

namespace console_detail
{
// How a handler parameter takes its argument.
enum eParamKind
{
    PARAM_INTEGER,   // integral types but plain char
    PARAM_CHARACTER, // plain char
    PARAM_REAL,      // float, double
    PARAM_TEXT,      // const char*
};

template <class T> constexpr int KindOf()
{
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_same_v<U, char>)
        return PARAM_CHARACTER;
    else if constexpr (std::is_integral_v<U>)
        return PARAM_INTEGER;
    else if constexpr (std::is_floating_point_v<U>)
        return PARAM_REAL;
    else
    {
        static_assert(std::is_same_v<U, const char*>,
                      "console handlers take integers, char, float, double or const char*");
        return PARAM_TEXT;
    }
}

template <class T> T ArgAs(const tConsoleArg& arg)
{
    constexpr int kind = KindOf<T>();
    if constexpr (kind == PARAM_TEXT)
        return arg.m_text;
    else if constexpr (kind == PARAM_REAL)
        return static_cast<T>(arg.m_float);
    else if constexpr (kind == PARAM_CHARACTER)
        return arg.m_char;
    else
        return arg.m_type == CONSOLE_CHAR ? static_cast<T>(arg.m_char) : static_cast<T>(arg.m_int);
}

template <class R, class... A> void ThunkV1(tConsoleHandler handler, void*, const tConsoleArg* args)
{
    auto typed = reinterpret_cast<R (*)(A...)>(handler);
    [&]<std::size_t... I>(std::index_sequence<I...>)
    {
        typed(ArgAs<A>(args[I])...);
    }
    (std::index_sequence_for<A...>{});
}

template <class R, class O, class... A>
void ThunkV2(tConsoleHandler handler, void* owner, const tConsoleArg* args)
{
    auto typed = reinterpret_cast<R (*)(O*, A...)>(handler);
    [&]<std::size_t... I>(std::index_sequence<I...>)
    {
        typed(static_cast<O*>(owner), ArgAs<A>(args[I])...);
    }
    (std::index_sequence_for<A...>{});
}
} // namespace console_detail

class cConsoleEntries
{
public:
    static constexpr int kMaxCallArgs = 15;
    static constexpr uint32_t kHelpColour = 0xFF00FF00;

    cConsoleEntries();
    virtual ~cConsoleEntries();
    cConsoleEntries(const cConsoleEntries&) = delete;
    cConsoleEntries& operator=(const cConsoleEntries&) = delete;

    void SetOutput(cConsoleOutput* output) { m_output = output; }
    cConsoleOutput* GetOutput() const { return m_output; }

    // Case switch 0 and the console's own function "Help".
    void InitEntries();
    // Frees every function and variable.
    void ReleaseEntries();

    // Variables. A string variable's buffer holds `size` bytes with the terminator.
    void AddVariable(const char* name, void* address, int type, int size = 128);
    void AddVariableHidden(const char* name, void* address, int type, int size = 128);

    // Functions: the handler, then one type code per parameter, then -1.
    //   AddFunctionV1("AppResolution", s_SetResolution, 4, 4, -1);
    //   AddFunctionV2("Help", s_Help, this, -1);   // s_Help(cConsoleEntries*)
    template <class R, class... A, std::convertible_to<int>... C>
    void AddFunctionV1(const char* name, R (*handler)(A...), C... codes)
    {
        AddTyped(name, handler, 1, codes...);
    }
    template <class R, class... A, std::convertible_to<int>... C>
    void AddFunctionHiddenV1(const char* name, R (*handler)(A...), C... codes)
    {
        AddTyped(name, handler, IsDeveloper(), codes...);
    }
    template <class R, class O, class... A, std::convertible_to<int>... C>
    void AddFunctionV2(const char* name, R (*handler)(O*, A...), std::type_identity_t<O>* owner,
                       C... codes)
    {
        AddTypedOwner(name, handler, static_cast<O*>(owner), 1, codes...);
    }
    template <class R, class O, class... A, std::convertible_to<int>... C>
    void AddFunctionHiddenV2(const char* name, R (*handler)(O*, A...),
                             std::type_identity_t<O>* owner, C... codes)
    {
        AddTypedOwner(name, handler, static_cast<O*>(owner), IsDeveloper(), codes...);
    }

    // Clear the visible flag of the first entry with exactly that name.
    void HideFunction(const char* name);
    void HideVariable(const char* name);
    // Unlink and free every entry with exactly that name (and, for functions, that handler).
    template <class F> void RemoveFunction(const char* name, F* handler)
    {
        RemoveFunctionEntries(name, reinterpret_cast<tConsoleHandler>(handler));
    }
    void RemoveVariable(const char* name);

    // The first variable of that name, or null.
    tConsCell* FindVar(const char* name);
    // The first function of that name with that many parameters; failing that the oldest of
    // that name; null when none has the name.
    tConsCell* FindFun(const char* name, int count);

    // Runs one typed line: shows or sets a variable, calls a function, "?" lists the entries.
    void ProcessCommand(const char* line);
    // "COMMAND ERROR : " and the formatted text, in the error colour.
    void Error(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // One formatted display line (at most 1023 characters); nothing for an empty text.
    void AddString2Display(uint32_t colour, const char* format, ...)
        __attribute__((format(printf, 3, 4)));

    static void s_Help(cConsoleEntries* console);

    void SetCaseSwitch(int caseSensitive) { m_caseSwitch = caseSensitive; }
    int GetCaseSwitch() const { return m_caseSwitch; }
    // The lists, newest first (completion walks them).
    const tConsCell* GetVariables() const { return m_variables; }
    const tConsCell* GetFunctions() const { return m_functions; }

    // Whether the developer switch is on the command line.
    static int IsDeveloper();

    uint32_t m_defaultColour = 0xFFFFFFFF;
    uint32_t m_errorColour = 0xFFFF0000;
    uint32_t m_completionColour = 0xFFDDDD00;

private:
    template <class R, class... A, class... C>
    void AddTyped(const char* name, R (*handler)(A...), int visible, C... codes)
    {
        static_assert(sizeof...(C) == sizeof...(A) + 1,
                      "give one type code per handler parameter, then -1");
        const int codeList[] = {int(codes)...};
        const int kinds[] = {console_detail::KindOf<A>()..., 0};
        AddFunction(name, reinterpret_cast<tConsoleHandler>(handler),
                    &console_detail::ThunkV1<R, A...>, 0, nullptr, visible, codeList,
                    int(sizeof...(C)), kinds);
    }
    template <class R, class O, class... A, class... C>
    void AddTypedOwner(const char* name, R (*handler)(O*, A...), O* owner, int visible, C... codes)
    {
        static_assert(sizeof...(C) == sizeof...(A) + 1,
                      "give one type code per handler parameter after the owner, then -1");
        const int codeList[] = {int(codes)...};
        const int kinds[] = {console_detail::KindOf<A>()..., 0};
        AddFunction(name, reinterpret_cast<tConsoleHandler>(handler),
                    &console_detail::ThunkV2<R, O, A...>, 1,
                    const_cast<void*>(static_cast<const void*>(owner)), visible, codeList,
                    int(sizeof...(C)), kinds);
    }

    void AddVariableEntry(const char* name, void* address, int type, int size, int visible);
    void AddFunction(const char* name, tConsoleHandler handler, tConsoleThunk thunk, int form,
                     void* owner, int visible, const int* codes, int codeCount, const int* kinds);
    void RemoveFunctionEntries(const char* name, tConsoleHandler handler);
    static void DeleteConsCell(tConsCell* cell);
    int SameName(const char* a, const char* b) const;

    // The refusal of a name that is no variable, with how to call a function of that name.
    void NoSuchVariable(const char* name);
    void ShowVariable(const tConsCell* variable);
    void SetVariable(tConsCell* variable, const char* text);
    void CallFunction(const char* name, const char* argumentText);

    cConsoleOutput* m_output = nullptr;
    tConsCell* m_variables = nullptr;
    tConsCell* m_functions = nullptr;
    int m_caseSwitch = 0;
};
