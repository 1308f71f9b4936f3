#pragma once
// Processor faults as structured exceptions. SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGTRAP are
// caught on an alternate stack and described as the Windows exception record would describe
// them (code, faulting instruction, access kind and address); the installed translator gets the
// record in signal context. A fault near the bottom of the main stack is a stack overflow.
// The translator must not return (it jumps away or ends the process); if it does, the process
// ends with the fault's signal.

#include <cstdint>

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
    EXCEPTION_ARRAY_BOUNDS_EXCEEDED = 0xC000008C,
};

typedef void (*tSeTranslator)(const tExceptionInfo& info);

// Installs the translator (the first call installs the signal handlers); null removes it and
// puts the default dispositions back. Returns the previous translator.
tSeTranslator _set_se_translator(tSeTranslator translator);

// Gives the calling thread an alternate signal stack (the main thread gets one on install).
void PrepareThreadForFaults();
