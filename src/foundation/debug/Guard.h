#pragma once
// The back-trace guard, the error report and the assertion.
//
// Every function that can fail wraps its body:
//
//     int cThing::Load(const char* name)
//     {
//         GUARD("cThing::Load");
//         ...
//         UNGUARD;
//     }
//
// A failure travels upwards as cBackTraceException; each guard it passes logs its own trace
// name, so the log shows the chain from the failing function up to WinMain. Processor faults
// (null access, division by zero, stack overflow) never unwind: the fault handler writes the
// text and the same chain from the guard stack, then jumps to the entry routine's last-chance
// handler (see platform/Seh.h).
//
// The guard costs a zero-cost try block and two stores on the thread's guard stack.

#include <cstddef>
#include <cstdint>

// The failure travelling upwards: the error report throws it with counter 1, a guard that
// converts a foreign exception throws it with counter 0.
class cBackTraceException
{
public:
    explicit cBackTraceException(int32_t counter) : m_counter(counter) {}
    int32_t m_counter;
};

// An operating-system fault turned into an exception object; the text is copied by value.
class cStructuredException
{
public:
    explicit cStructuredException(const char* text);
    char m_text[256];
};

// The names of the guards the thread is inside, innermost last. Frames past the capacity are
// counted but not named.
struct tGuardStack
{
    static constexpr uint32_t kCapacity = 4096;
    uint32_t m_depth;
    const char* m_names[kCapacity];
};
extern thread_local tGuardStack g_guardStack;

class cGuardFrame
{
public:
    explicit cGuardFrame(const char* traceName)
    {
        tGuardStack& s = g_guardStack;
        if (s.m_depth < tGuardStack::kCapacity)
            s.m_names[s.m_depth] = traceName;
        ++s.m_depth;
    }
    ~cGuardFrame() { --g_guardStack.m_depth; }
    cGuardFrame(const cGuardFrame&) = delete;
    cGuardFrame& operator=(const cGuardFrame&) = delete;
};

// The three catch clauses of the guard; always throws.
[[noreturn]] void GuardCatch(const char* traceName);

// Outside any guard, reports and allocations name this.
inline constexpr const char* kTraceName = "(unguarded)";

#define GUARD(name)                                                                                \
    static constexpr const char* kTraceName = name;                                                \
    ::cGuardFrame guardFrame_{kTraceName};                                                         \
    try                                                                                            \
    {

#define UNGUARD                                                                                    \
    }                                                                                              \
    catch (...)                                                                                    \
    {                                                                                              \
        ::GuardCatch(kTraceName);                                                                  \
    }

// The error report: location, then the message on its channel, then the failure.
[[noreturn]] void ErrorReport(const char* file, int line, const char* function, int channel,
                              const char* format, ...) __attribute__((format(printf, 5, 6)));
#define RAISE_ERROR(channel, ...) ::ErrorReport(__FILE__, __LINE__, kTraceName, channel, __VA_ARGS__)

void SetBackTraceCapture(int on);
int GetBackTraceCapture();
// A copy of the back-trace text collected since capture last went on.
const char* GetBackTraceText();

void PrintErrorLocation(const char* kind, const char* file, int line, const char* function);

// Structured-exception information: the fields of the Windows exception record the texts use.
struct tExceptionInfo
{
    uint32_t m_code;
    uintptr_t m_address;     // the faulting instruction
    uintptr_t m_params[2];   // access violation: [0] 0 read / 1 write, [1] the address accessed
};

enum : uint32_t
{
    EXCEPTION_ACCESS_VIOLATION = 0xC0000005,
    EXCEPTION_BREAKPOINT = 0x80000003,
    EXCEPTION_FLT_DENORMAL_OPERAND = 0xC000008D,
    EXCEPTION_FLT_DIVIDE_BY_ZERO = 0xC000008E,
    EXCEPTION_FLT_INEXACT_RESULT = 0xC000008F,
    EXCEPTION_FLT_INVALID_OPERATION = 0xC0000090,
    EXCEPTION_FLT_OVERFLOW = 0xC0000091,
    EXCEPTION_FLT_STACK_CHECK = 0xC0000092,
    EXCEPTION_FLT_UNDERFLOW = 0xC0000093,
    EXCEPTION_ILLEGAL_INSTRUCTION = 0xC000001D,
    EXCEPTION_IN_PAGE_ERROR = 0xC0000006,
    EXCEPTION_INT_DIVIDE_BY_ZERO = 0xC0000094,
    EXCEPTION_INT_OVERFLOW = 0xC0000095,
    EXCEPTION_PRIV_INSTRUCTION = 0xC0000096,
    EXCEPTION_STACK_OVERFLOW = 0xC00000FD,
};

// Fills the buffer with the exception's text; 0 for a code without one.
int GetStructuredExceptionText(char* buffer, size_t size, const tExceptionInfo& info);
// Logs the text and " in function <name>" on channel 0; 0 when the code has no text.
int LogStructuredException(const char* function, const tExceptionInfo& info);
// The translator: the text of the exception, or "Unknown structured exception", as an exception.
[[noreturn]] void TranslateStructuredException(const tExceptionInfo& info);

// "Dump [...]" of count bytes; unreadable memory gives " <<< Not accessible >>>".
void FormatMemoryDump(char* output, size_t outputSize, const void* bytes, int count);

class cDebugSystem
{
public:
    // The failure branch of ASSERT: logs, asks "ASSERTION FAILED" (Yes goes on, No fails).
    static void AssertHelper(const char* expression, const char* file, int line);
    static int s_lastAnswer;
    static char s_assertBuffer[2048];
};

#define ASSERT(expr) ((expr) ? (void)0 : ::cDebugSystem::AssertHelper(#expr, __FILE__, __LINE__))
