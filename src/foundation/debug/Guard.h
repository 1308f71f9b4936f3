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

#include "platform/Seh.h"

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <pthread.h>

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

// The names of the guards the thread is inside. The outermost kHalf frames keep fixed slots and
// the innermost kHalf a ring, so that a runaway recursion still shows both ends of its chain.
struct tGuardStack
{
    static constexpr uint32_t kHalf = 2048;
    uint32_t m_depth;
    const char* m_names[2 * kHalf];

    static uint32_t Slot(uint32_t depth) { return depth < kHalf ? depth : kHalf + (depth & (kHalf - 1)); }
    // The name of frame i, or null when a deeper frame has taken its slot.
    const char* Name(uint32_t i) const
    {
        return (i < kHalf || i + kHalf >= m_depth) ? m_names[Slot(i)] : nullptr;
    }
};
extern thread_local constinit tGuardStack g_guardStack;

class cGuardFrame
{
public:
    explicit cGuardFrame(const char* traceName) : m_depth(g_guardStack.m_depth)
    {
        tGuardStack& s = g_guardStack;
        s.m_names[tGuardStack::Slot(m_depth)] = traceName;
        s.m_depth = m_depth + 1;
    }
    // Restores the depth it found rather than counting down: no read of the stack on the way out.
    ~cGuardFrame() { g_guardStack.m_depth = m_depth; }
    cGuardFrame(const cGuardFrame&) = delete;
    cGuardFrame& operator=(const cGuardFrame&) = delete;

private:
    uint32_t m_depth;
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

// Fills the buffer with the exception's text; 0 for a code without one.
int GetStructuredExceptionText(char* buffer, size_t size, const tExceptionInfo& info);
// Logs the text and " in function <name>" on channel 0; 0 when the code has no text.
int LogStructuredException(const char* function, const tExceptionInfo& info);
// The translator: the text of the exception, or "Unknown structured exception", as an exception.
[[noreturn]] void TranslateStructuredException(const tExceptionInfo& info);

// The signal-side translator: writes what the guards would have logged had the fault been
// thrown through them, then jumps to the armed last-chance target (or ends the process).
void ProcessorFaultTranslator(const tExceptionInfo& info);

// The entry routine's last-chance target for processor faults:
//     tLastChance lastChance;
//     if (sigsetjmp(lastChance.m_env, 1) == 0) { ArmLastChance(&lastChance); ...guarded body... }
//     else { ...last-chance handler... }
struct tLastChance
{
    sigjmp_buf m_env;
    uint32_t m_depth;
    pthread_t m_thread;
};
void ArmLastChance(tLastChance* target);
void DisarmLastChance();

// The main window that owns message boxes while it exists (set by the application shell).
void SetMessageBoxOwnerSource(void* (*source)());
void* GetMessageBoxOwner();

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
