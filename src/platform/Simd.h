#pragma once
// Marks a function compiled for AVX2 inside an object built for the plain x86-64 set. Callers pick
// such a function only when the processor reports AVX2 (__builtin_cpu_supports). An attribute on
// each function, since clang ignores GCC's target pragmas and a lambda or a member function
// defined inside a marked one is not marked with it. No FMA: the lanes must round as the plain
// forms do, and a fused multiply-add would not.
#define ZR_AVX2 __attribute__((target("avx2")))
