/*
 * Turns processor faults into Windows-style exception records and hands them to one process-wide
 * translator. The first call of _set_se_translator with a translator measures the stack, prepares
 * an alternate signal stack and hooks the signals; later ones only swap the pointer until null
 * unhooks them. A fault then runs OnFault, which has Describe build the record and passes it on.
 * The handlers serve the whole process, but an alternate stack belongs to one thread, so other
 * threads call PrepareThreadForFaults themselves.
 */
#include "platform/Seh.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

namespace
{
std::atomic<tSeTranslator> g_translator{nullptr};
bool g_installed = false;
uintptr_t g_mainStackLow = 0;   // lowest mapped address of the main thread's stack

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP};
// Large enough for the logger and sanitizer-instrumented code run from the handler.
constexpr size_t kAltStackSize = 512 * 1024;

// Measures the calling thread, so the installing call has to come from the main thread. On failure
// g_mainStackLow stays 0 and IsStackOverflow answers false.
void FindMainStack()
{
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return;
    void* addr = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attr, &addr, &size) == 0)
        g_mainStackLow = uintptr_t(addr);
    pthread_attr_destroy(&attr);
}

// Accepts 256 KB below to 64 KB above the recorded bottom: with 0x10000000, the addresses
// 0x0FFC0000 to 0x1000FFFF. An overflow on another thread's stack is outside this window and is
// reported as an access violation.
bool IsStackOverflow(uintptr_t accessed)
{
    if (!g_mainStackLow)
        return false;
    // The guard area lies just below the lowest mapped page of the stack.
    const uintptr_t margin = 256 * 1024;
    return accessed + margin >= g_mainStackLow && accessed < g_mainStackLow + 64 * 1024;
}

tExceptionInfo Describe(int sig, const siginfo_t* si, const ucontext_t* uc)
{
    tExceptionInfo info{};
#if defined(__x86_64__)
    // For SIGSEGV si_addr is the data address, so the faulting instruction has to come from the
    // saved registers.
    info.m_address = uintptr_t(uc->uc_mcontext.gregs[REG_RIP]);
#else
    info.m_address = uintptr_t(si->si_addr);
#endif
    const uintptr_t accessed = uintptr_t(si->si_addr);
    switch (sig)
    {
    case SIGSEGV:
        // The kernel uses this code for general protection faults, which carry no usable address,
        // so it is tested before si_addr is looked at.
        if (si->si_code == SI_KERNEL)
        {
            info.m_code = EXCEPTION_PRIV_INSTRUCTION;
            break;
        }
        if (IsStackOverflow(accessed))
        {
            info.m_code = EXCEPTION_STACK_OVERFLOW;
            break;
        }
        info.m_code = EXCEPTION_ACCESS_VIOLATION;
#if defined(__x86_64__)
        // Bit 1 of the x86 page fault error code marks a write: 6 & 2 gives 1, 4 & 2 gives 0.
        info.m_params[0] = (uc->uc_mcontext.gregs[REG_ERR] & 2) ? 1 : 0;
#endif
        info.m_params[1] = accessed;
        break;
    case SIGBUS:
        info.m_code = EXCEPTION_IN_PAGE_ERROR;
        break;
    case SIGFPE:
        switch (si->si_code)
        {
        case FPE_INTDIV: info.m_code = EXCEPTION_INT_DIVIDE_BY_ZERO; break;
        case FPE_INTOVF: info.m_code = EXCEPTION_INT_OVERFLOW; break;
        case FPE_FLTDIV: info.m_code = EXCEPTION_FLT_DIVIDE_BY_ZERO; break;
        case FPE_FLTOVF: info.m_code = EXCEPTION_FLT_OVERFLOW; break;
        case FPE_FLTUND: info.m_code = EXCEPTION_FLT_UNDERFLOW; break;
        case FPE_FLTRES: info.m_code = EXCEPTION_FLT_INEXACT_RESULT; break;
        case FPE_FLTINV: info.m_code = EXCEPTION_FLT_INVALID_OPERATION; break;
        case FPE_FLTSUB: info.m_code = EXCEPTION_ARRAY_BOUNDS_EXCEEDED; break;
        default: info.m_code = EXCEPTION_INT_DIVIDE_BY_ZERO; break;
        }
        break;
    case SIGILL:
        info.m_code = si->si_code == ILL_PRVOPC ? EXCEPTION_PRIV_INSTRUCTION
                                                : EXCEPTION_ILLEGAL_INSTRUCTION;
        break;
    case SIGTRAP:
        info.m_code = EXCEPTION_BREAKPOINT;
        break;
    }
    return info;
}

void OnFault(int sig, siginfo_t* si, void* context)
{
    tSeTranslator translator = g_translator.load();
    if (translator)
    {
        // The translator usually leaves by siglongjmp; let the same signal arrive again later.
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, sig);
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        translator(Describe(sig, si, static_cast<ucontext_t*>(context)));
    }
    // No translator, or it returned: die of the signal itself.
    signal(sig, SIG_DFL);
    raise(sig);
    // Reached only if raise comes back; SIGSEGV (11) then gives exit status 139.
    _exit(128 + sig);
}
}

void PrepareThreadForFaults()
{
    stack_t current;
    // A large enough alternate stack is kept, so repeated calls on a thread map nothing new.
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) &&
        current.ss_size >= kAltStackSize)
        return;
    void* memory = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return;
    stack_t ss{};
    ss.ss_sp = memory;
    ss.ss_size = kAltStackSize;
    ss.ss_flags = 0;
    sigaltstack(&ss, nullptr);   // the stack lives as long as the thread; never unmapped
}

tSeTranslator _set_se_translator(tSeTranslator translator)
{
    // Stored before the handlers go in, so the first fault they catch already finds it.
    tSeTranslator previous = g_translator.exchange(translator);
    if (translator && !g_installed)
    {
        FindMainStack();
        PrepareThreadForFaults();
        struct sigaction sa;
        memset(&sa, 0, sizeof sa);
        sa.sa_sigaction = OnFault;
        // SA_ONSTACK lets the handler run when the normal stack is exhausted; SA_NODEFER keeps the
        // signal deliverable while the translator runs.
        sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
        sigemptyset(&sa.sa_mask);
        for (int sig : kSignals)
            sigaction(sig, &sa, nullptr);
        g_installed = true;
    }
    else if (!translator && g_installed)
    {
        for (int sig : kSignals)
            signal(sig, SIG_DFL);
        g_installed = false;
    }
    return previous;
}
