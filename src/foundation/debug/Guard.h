#pragma once
// The back-trace guard, the error report and the assertion.
//
// Every function that can fail wraps its body (the name must be a string literal):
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
// text and the same chain, read from the guards' marks along the stack, then jumps to the entry
// routine's last-chance handler (see platform/Seh.h).
//
// A guard costs nothing on the path that does not fail: a zero-cost try block and a mark in the
// program image.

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

// Each guard leaves a mark in the program image, at no cost when it runs: the address where its
// body begins and its trace name, in the section "zr_guards" (kept with the function's own
// section group, so a discarded inline copy takes its mark with it). After a processor fault the
// handler walks the stack and names the guard of every frame it passes, innermost first, as the
// guards would have logged a failure. A guard inlined into another function shares its frame;
// its name then shows through the C++ chain only.
struct tGuardMark
{
    const void* m_address;
    const char* m_name;
};

#define ZR_GUARD_MARK_(name)                                                                       \
    asm volatile(".pushsection zr_guards,\"aw?\",@progbits\n\t.balign 8\n\t.quad 1f\n\t.quad 2f\n\t" \
                 ".pushsection .rodata.zr_guard_names,\"a?\",@progbits\n"                          \
                 "2:\t.asciz \"" name "\"\n\t.popsection\n\t.popsection\n1:\n")

// The three catch clauses of the guard; always throws.
[[noreturn]] void GuardCatch(const char* traceName);

// Outside any guard, reports and allocations name this.
inline constexpr const char* kTraceName = "(unguarded)";

#define GUARD(name)                                                                                \
    static constexpr const char* kTraceName = name;                                                \
    ZR_GUARD_MARK_(name);                                                                       \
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
// The back-trace text collected since capture last went on. It never holds more than
// kMaxBackTraceText characters: past that, the oldest part is dropped and the text says so.
const char* GetBackTraceText();
inline constexpr size_t kMaxBackTraceText = 65536;

// A failure that is caught and handled, after which the program goes on, must leave neither the
// capture on nor its text behind, or every later log line would be collected and a later
// "EXCEPTION" box would show stale text. Take a mark before the try and forget the failure in
// the catch: the switch goes back to what it was and the text loses what came since the mark,
// so a failure caught while another one travels (in a destructor) keeps the outer one's text.
struct tBackTraceMark
{
    int m_capture;
    uint64_t m_appended;
};
tBackTraceMark MarkBackTrace();
void ForgetCaughtFailure(const tBackTraceMark& mark);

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
