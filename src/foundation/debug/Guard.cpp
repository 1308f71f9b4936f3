/*
 * Turns failures into a logged chain of function names, for thrown errors and processor faults
 * alike. A raised error switches the back-trace capture on, logs its location and message and
 * throws cBackTraceException; the guards it passes call GuardCatch, which logs a name and throws
 * again. A processor fault instead walks the stack, matches frames to guard marks and logs a
 * similar chain before it jumps to the armed last-chance target or ends the process. Both paths
 * write through the logger, which hands its lines back to the text kept here while capture is on.
 * Changes to that text, its counter and the capture switch are made under LogLock().
 */
#include "foundation/debug/Guard.h"

#include "foundation/debug/Log.h"
#include "foundation/debug/LogInternal.h"
#include "platform/DebugOut.h"
#include "platform/MsgBox.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <algorithm>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unwind.h>
#include <unistd.h>


namespace
{
std::string& BackTraceText()
{
    // Allocated once and not deleted, so code that logs from a static destructor still finds a
    // live string.
    static auto* s_text = new std::string();
    return *s_text;
}

// Atomic because GetBackTraceCapture reads it without taking the log lock.
std::atomic<int> g_capture{0};
// Characters ever appended to the back-trace text, for the marks of caught failures.
uint64_t g_appended = 0;
const char kDroppedNotice[] = "(older back-trace text dropped)\n";
std::atomic<tLastChance*> g_lastChance{nullptr};
void* (*g_ownerSource)() = nullptr;

struct tExceptionText
{
    uint32_t m_code;
    const char* m_text;
};

// Access violations are absent here because their text also needs the exception's parameters;
// GetStructuredExceptionText builds it separately.
const tExceptionText kExceptionTexts[] = {
    {0x80000003, "Breakpoint exception (EXCEPTION_BREAKPOINT)"},
    {0xC000008D, "FLT: Denormal operand exception (EXCEPTION_FLT_DENORMAL_OPERAND)"},
    {0xC000008E, "FLT: Divide by zero exception (EXCEPTION_FLT_DIVIDE_BY_ZERO)"},
    {0xC000008F, "FLT: Inexact result exception (EXCEPTION_FLT_INEXACT_RESULT)"},
    {0xC0000090, "FLT: Invalid operation exception (EXCEPTION_FLT_INVALID_OPERATION)"},
    {0xC0000091, "FLT: Overflow exception (EXCEPTION_FLT_OVERFLOW)"},
    {0xC0000092, "FLT: Stack check exception (EXCEPTION_FLT_STACK_CHECK)"},
    {0xC0000093, "FLT: Underflow exception (EXCEPTION_FLT_UNDERFLOW)"},
    {0xC000001D, "Illegal instruction exception (EXCEPTION_ILLEGAL_INSTRUCTION)"},
    {0xC0000006, "In page error exception (EXCEPTION_IN_PAGE_ERROR)"},
    {0xC0000094, "Divide by zero exception (EXCEPTION_INT_DIVIDE_BY_ZERO)"},
    {0xC0000095, "Owerflow exception (EXCEPTION_INT_OVERFLOW)"},
    {0xC0000096, "Privileaged instruction exception (EXCEPTION_PRIV_INSTRUCTION)"},
    {0xC00000FD, "Stack overflow exception (EXCEPTION_STACK_OVERFLOW)"},
};

// Addresses are printed whole: a 64-bit address cut to 32 bits would point elsewhere.
unsigned long long Addr(uintptr_t a)
{
    return static_cast<unsigned long long>(a);
}
}

cStructuredException::cStructuredException(const char* text)
{
    snprintf(m_text, sizeof m_text, "%s", text ? text : "");
}

// The text must not be null. The counter grows by the full length even when old text is then
// dropped, so marks taken earlier still measure what was added after them.
void AppendBackTraceText(const char* text)
{
    std::lock_guard<std::recursive_mutex> lock(LogLock());
    std::string& backTrace = BackTraceText();
    const size_t length = strlen(text);
    backTrace.append(text, length);
    g_appended += length;
    if (backTrace.size() <= kMaxBackTraceText)
        return;
    // Keep the newest half from a line start, so the cut happens once per half a cap of text.
    size_t cut = backTrace.size() - kMaxBackTraceText / 2;
    // With 65600 characters held, the cut starts at 65600 - 32768 = 32832 and moves on to just
    // after the next newline. A newline that is the very last character is not used, since cutting
    // there would drop the whole text.
    const size_t line = backTrace.find('\n', cut);
    if (line != std::string::npos && line + 1 < backTrace.size())
        cut = line + 1;
    backTrace.replace(0, cut, kDroppedNotice);
}

tBackTraceMark MarkBackTrace()
{
    std::lock_guard<std::recursive_mutex> lock(LogLock());
    return tBackTraceMark{g_capture.load(), g_appended};
}

// With capture off at the mark, all the text belongs to the caught failure and goes. Otherwise
// only the tail added since goes: a mark at 100 and a counter now at 130 remove the last 30
// characters. The minimum matters once old text was dropped, when the counter difference can
// exceed what is still held.
void ForgetCaughtFailure(const tBackTraceMark& mark)
{
    std::lock_guard<std::recursive_mutex> lock(LogLock());
    std::string& backTrace = BackTraceText();
    if (!mark.m_capture)
        backTrace.clear();
    else
        backTrace.resize(backTrace.size() - std::min<uint64_t>(g_appended - mark.m_appended,
                                                               backTrace.size()));
    g_capture.store(mark.m_capture);
}

// Only the change from off to on clears the text. GuardCatch switches capture on again at each
// guard, and those repeated calls must keep the lines already collected. Switching off leaves the
// text readable.
void SetBackTraceCapture(int on)
{
    std::lock_guard<std::recursive_mutex> lock(LogLock());
    if (on && !g_capture.load())
        BackTraceText().clear();
    g_capture.store(on ? 1 : 0);
}

int GetBackTraceCapture()
{
    return g_capture.load();
}

// The pointer leads into the live string, so a later append, clear or forget can invalidate it.
const char* GetBackTraceText()
{
    return BackTraceText().c_str();
}

// Must be called from inside a catch block: the bare throw raises the current exception again so
// that it can be sorted by type, and without one the program would terminate. The throws in the
// handlers below leave this function for the next guard up.
void GuardCatch(const char* traceName)
{
    try
    {
        throw;
    }
    catch (const cBackTraceException& e)
    {
        SetBackTraceCapture(1);
        // An error raised with counter 1 makes the nearest guard log "Caught in function A" and
        // pass on 0; the guards above it then log "<-B", "<-C". Foreign exceptions start at 0
        // because their first line is logged right where they are converted.
        if (e.m_counter > 0)
        {
            LogPrintf(-1, "Caught in function %s", traceName);
            throw cBackTraceException(e.m_counter - 1);
        }
        LogPrintf(-1, "<-%s", traceName);
        throw cBackTraceException(0);
    }
    catch (const cStructuredException& e)
    {
        SetBackTraceCapture(1);
        LogPrintf(0, "%s caught in function %s", e.m_text, traceName);
        throw cBackTraceException(0);
    }
    catch (...)
    {
        SetBackTraceCapture(1);
        LogPrintf(0, "Unknown exception caught in function %s\n", traceName);
        throw cBackTraceException(0);
    }
}

// Holding the lock throughout keeps lines from other threads out of the middle of this one.
// Standard output and the file get the text cut to 1023 characters, while the debugger and the
// back-trace get it in pieces and so uncut.
void PrintErrorLocation(const char* kind, const char* file, int line, const char* function)
{
    std::lock_guard<std::recursive_mutex> lock(LogLock());
    char text[1024];
    snprintf(text, sizeof text, "%s in file %s at line %d in function %s:\n", kind, file, line,
             function);
    // The same outputs as a log line: the ones the logger lets any message reach.
    const int outputs = GetLogOutputs();
    if (outputs & LOG_OUT_STDOUT)
    {
        fputs(text, stdout);
        fflush(stdout);
    }
    // Needs no test of the outputs here, because AppendLogFile checks the file bit itself.
    AppendLogFile(text);
    char number[16];
    snprintf(number, sizeof number, "%d", line);
    const char* pieces[] = {kind, " in file ", file, " at line ", number, " in function ", function,
                            ":\n"};
    if (outputs & LOG_OUT_DEBUGGER)
        for (const char* piece : pieces)
            OutputDebugStringA(piece);
    if ((outputs & LOG_OUT_BACKTRACE) && GetBackTraceCapture())
        for (const char* piece : pieces)
            AppendBackTraceText(piece);
}

// Capture goes on first so that the location and the message both enter the back-trace text. The
// variable arguments are closed before the throw, which skips whatever follows it.
void ErrorReport(const char* file, int line, const char* function, int channel, const char* format,
                 ...)
{
    SetBackTraceCapture(1);
    PrintErrorLocation("Error", file, line, function);
    va_list args;
    va_start(args, format);
    LogPrintfV(channel, format, args);
    va_end(args);
    throw cBackTraceException(1);
}

// Returns 0 with the buffer untouched when the code is not known, so callers supply their own
// wording. The parameters are read for access violations only, and a nonzero first parameter
// counts as writing.
int GetStructuredExceptionText(char* buffer, size_t size, const tExceptionInfo& info)
{
    if (!buffer || size == 0)
        return 0;
    if (info.m_code == EXCEPTION_ACCESS_VIOLATION)
    {
        snprintf(buffer, size, "Access violation exception while %s address 0x%llx at address 0x%llx",
                 info.m_params[0] == 0 ? "reading from" : "writting to", Addr(info.m_params[1]),
                 Addr(info.m_address));
        return 1;
    }
    for (const tExceptionText& row : kExceptionTexts)
        if (row.m_code == info.m_code)
        {
            snprintf(buffer, size, "%s at adress 0x%llx", row.m_text, Addr(info.m_address));
            return 1;
        }
    return 0;
}

// A code without text returns before capture is switched on, so it leaves no trace in the log or
// the switch.
int LogStructuredException(const char* function, const tExceptionInfo& info)
{
    static char s_buffer[256];
    char text[256];
    if (!GetStructuredExceptionText(text, sizeof text, info))
        return 0;
    // A long name is cut to the buffer, as the log line always was.
    if (snprintf(s_buffer, sizeof s_buffer, "%s in function %s", text, function) >=
        int(sizeof s_buffer))
        s_buffer[sizeof s_buffer - 1] = '\0';
    SetBackTraceCapture(1);
    LogPrintf(0, "%s", s_buffer);
    return 1;
}

// The nearest guard catches this as cStructuredException, logs its text with the function's name
// and passes it on as cBackTraceException.
void TranslateStructuredException(const tExceptionInfo& info)
{
    char text[256];
    if (!GetStructuredExceptionText(text, sizeof text, info))
        snprintf(text, sizeof text, "Unknown structured exception");
    throw cStructuredException(text);
}

// The thread is filled in before the pointer is published, so a fault handler that sees the target
// also sees its thread. The target is not copied: it must stay alive, and the function that called
// sigsetjmp must not have returned, until DisarmLastChance.
void ArmLastChance(tLastChance* target)
{
    target->m_thread = pthread_self();
    g_lastChance.store(target);
}

void DisarmLastChance()
{
    g_lastChance.store(nullptr);
}

// ---- The chain of a processor fault, read from the guards' marks along the stack ----

extern "C" const tGuardMark __start_zr_guards[] __attribute__((weak));
// The linker supplies these two bounds of the mark section. Being weak, they are null instead of a
// link error when the program holds no marks.
extern "C" const tGuardMark __stop_zr_guards[] __attribute__((weak));

namespace
{
// The guard of one function: the first mark in it is the function's own (its GUARD opens the
// body); later marks belong to guards inlined into it.
struct tGuardOwner
{
    uintptr_t m_function;
    uintptr_t m_mark;
    const char* m_name;
};

// State of one stack walk: m_count is the number of slots filled, m_total the number of frames
// seen. They differ only when the stack was deeper than m_capacity.
struct tFaultWalk
{
    uintptr_t* m_pcs;
    size_t m_count;
    size_t m_capacity;
    size_t m_total;
};

// The start of the function whose code holds address (the unwinder looks one byte back).
uintptr_t FunctionOf(uintptr_t address)
{
    return reinterpret_cast<uintptr_t>(_Unwind_FindEnclosingFunction(reinterpret_cast<void*>(address + 1)));
}

// Memory for the walk: the heap may be what failed, so it comes straight from the kernel.
void* MapPages(size_t bytes)
{
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

_Unwind_Reason_Code CollectFrame(_Unwind_Context* context, void* arg)
{
    tFaultWalk* walk = static_cast<tFaultWalk*>(arg);
    int beforeInstruction = 0;
    uintptr_t pc = _Unwind_GetIPInfo(context, &beforeInstruction);
    if (!pc)
        return _URC_NO_REASON;
    // A return address points past its call; the faulting frame's address is the instruction.
    if (!beforeInstruction)
        --pc;
    ++walk->m_total;
    // With 65536 slots, frames 0 to 32767 stay put for good. Frame 65536 goes to slot 32768 +
    // (65536 - 32768) % 32768 = 32768, over the oldest frame of the upper half.
    const size_t half = walk->m_capacity / 2;
    if (walk->m_count < walk->m_capacity)
        walk->m_pcs[walk->m_count++] = pc;
    else   // keep the innermost half and, in a ring, the outermost half
        walk->m_pcs[half + (walk->m_total - 1 - half) % half] = pc;
    return _URC_NO_REASON;
}

// One owner per function that holds marks, sorted by function.
size_t BuildOwners(tGuardOwner* owners, const tGuardMark* marks, size_t count)
{
    size_t made = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const uintptr_t function = FunctionOf(uintptr_t(marks[i].m_address));
        if (function)
            owners[made++] = {function, uintptr_t(marks[i].m_address), marks[i].m_name};
    }
    // Sorting by mark address within a function puts its lowest mark first, and the loop below
    // keeps just that one. The order by function is also what the binary search in LogFaultChain
    // relies on.
    std::sort(owners, owners + made, [](const tGuardOwner& a, const tGuardOwner& b) {
        return a.m_function != b.m_function ? a.m_function < b.m_function : a.m_mark < b.m_mark;
    });
    size_t kept = 0;
    for (size_t i = 0; i < made; ++i)
        if (kept == 0 || owners[kept - 1].m_function != owners[i].m_function)
            owners[kept++] = owners[i];
    return kept;
}

// Logs the chain the guards on the stack would have logged, innermost first.
void LogFaultChain(const char* text)
{
    const size_t markCount =
        __start_zr_guards && __stop_zr_guards ? size_t(__stop_zr_guards - __start_zr_guards) : 0;
    constexpr size_t kFrames = 65536;
    tFaultWalk walk{static_cast<uintptr_t*>(MapPages(kFrames * sizeof(uintptr_t))), 0, kFrames, 0};
    // One spare entry keeps the size above zero when there are no marks, since mmap refuses an
    // empty mapping.
    tGuardOwner* owners = static_cast<tGuardOwner*>(MapPages((markCount + 1) * sizeof(tGuardOwner)));
    // Without memory for the walk the fault is still reported, just without its chain.
    if (!walk.m_pcs || !owners)
    {
        LogPrintf(0, "%s", text);
        return;
    }
    const size_t ownerCount = BuildOwners(owners, __start_zr_guards, markCount);
    _Unwind_Backtrace(CollectFrame, &walk);

    const size_t half = walk.m_capacity / 2;
    const bool wrapped = walk.m_total > walk.m_count;
    bool first = true;
    for (size_t f = 0; f < walk.m_count; ++f)
    {
        size_t index = f;
        if (wrapped && f >= half)
        {
            if (f == half)
                LogPrintf(-1, "<-(%zu more frames)", walk.m_total - walk.m_count);
            index = half + (walk.m_total + (f - half)) % half;   // oldest of the ring first
        }
        // Frames without a known function or without a guard are skipped, so the chain names
        // guarded functions only.
        const uintptr_t function = FunctionOf(walk.m_pcs[index]);
        if (!function)
            continue;
        const tGuardOwner* owner = std::lower_bound(
            owners, owners + ownerCount, function,
            [](const tGuardOwner& o, uintptr_t fn) { return o.m_function < fn; });
        if (owner == owners + ownerCount || owner->m_function != function)
            continue;
        // The innermost guarded frame carries the fault's text, as GuardCatch does for a
        // cStructuredException; if no frame had a guard, the text is logged alone after the loop.
        if (first)
            LogPrintf(0, "%s caught in function %s", text, owner->m_name);
        else
            LogPrintf(-1, "<-%s", owner->m_name);
        first = false;
    }
    if (first)
        LogPrintf(0, "%s", text);
    munmap(walk.m_pcs, kFrames * sizeof(uintptr_t));
    munmap(owners, (markCount + 1) * sizeof(tGuardOwner));
}
}

void ProcessorFaultTranslator(const tExceptionInfo& info)
{
    // Set while a report is being written. A second fault in that time ends the process with a
    // bare write and _exit, which use neither the logger nor stdio.
    static std::atomic<int> s_inside{0};
    if (s_inside.exchange(1))
    {
        static const char msg[] = "\nFault while reporting a fault.\n";
        ssize_t ignored = write(2, msg, sizeof msg - 1);
        (void)ignored;
        _exit(4);
    }
    char text[256];
    if (!GetStructuredExceptionText(text, sizeof text, info))
        snprintf(text, sizeof text, "Unknown structured exception");

    SetBackTraceCapture(1);
    LogFaultChain(text);

    tLastChance* target = g_lastChance.load();
    // Jumping is valid only on the thread whose stack sigsetjmp recorded; a fault on another
    // thread ends the process instead.
    if (target && pthread_equal(target->m_thread, pthread_self()))
    {
        // Cleared before the jump because the program continues after it, and a later fault must
        // be reported rather than taken for a nested one.
        s_inside.store(0);
        siglongjmp(target->m_env, 1);
    }
    LogPrintf(-1, "\n\nForced exit.\n");
    _exit(3);
}

// A count of zero or less gives an empty dump, and a partial read counts as not accessible. Bytes
// outside 32 to 126 become dots, so a zero byte cannot end the text early.
void FormatMemoryDump(char* output, size_t outputSize, const void* bytes, int count)
{
    if (!output || outputSize == 0)
        return;
    std::string text = "Dump [";
    std::string body;
    bool readable = count <= 0;
    if (count > 0)
    {
        // Read through the kernel so that an unmapped address fails instead of faulting.
        std::string copy(size_t(count), '\0');
        iovec local{copy.data(), size_t(count)};
        iovec remote{const_cast<void*>(bytes), size_t(count)};
        readable = process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == count;
        if (readable)
            for (char c : copy)
                body += (static_cast<unsigned char>(c) >= 32 && static_cast<unsigned char>(c) < 127)
                            ? c
                            : '.';
    }
    if (!readable)
        body = " <<< Not accessible >>>";
    text += body;
    // Pads the body to at least 48 characters: a 4-byte dump gets 44 spaces before the bracket.
    if (body.size() < 48)
        text.append(48 - body.size(), ' ');
    text += "]";
    snprintf(output, outputSize, "%s", text.c_str());
}

int cDebugSystem::s_lastAnswer = 0;
char cDebugSystem::s_assertBuffer[2048];

void SetMessageBoxOwnerSource(void* (*source)())
{
    g_ownerSource = source;
}

// The source is asked on each call, so the owner follows the window's present state; without a
// source the result is null.
void* GetMessageBoxOwner()
{
    return g_ownerSource ? g_ownerSource() : nullptr;
}

void cDebugSystem::AssertHelper(const char* expression, const char* file, int line)
{
    GUARD("cDebugSystem::AssertHelper");
    // Capping the expression at 1600 characters leaves 447 of the buffer for the file, the line
    // and the question.
    snprintf(s_assertBuffer, sizeof s_assertBuffer, "%.1600s\n\nIn file '%s'\nAt line %d\n\nContinue anyway?",
             expression ? expression : "", file ? file : "", line);
    LogPrintf(0, "ASSERTION FAILED : %s\n", s_assertBuffer);
    s_lastAnswer = MessageBoxA(GetMessageBoxOwner(), s_assertBuffer, "ASSERTION FAILED",
                               MB_YESNO | MB_ICONEXCLAMATION);
    // The error is thrown inside this function's own guard, so the chain starts with
    // cDebugSystem::AssertHelper and goes on to the caller. Any answer but No returns to the code
    // after the assertion.
    if (s_lastAnswer == IDNO)
        RAISE_ERROR(0, "Assertion Failed\n");
    UNGUARD;
}
