#pragma once
// The parts of the Microsoft C runtime the game relies on: the 15-bit random generator,
// case-insensitive comparisons, in-place case changes, and the ANSI/UTF-16 conversions.
//
// rand and srand: the game's arithmetic expects the classic generator (state = state * 214013 +
// 2531011, result = (state >> 16) & 0x7FFF, largest value 32767, state 1 until seeded). glibc's
// rand returns up to 2147483647, which would make every "rand() / 32767" of the game 65536 times
// too large. So this module defines rand and srand themselves, with hidden visibility: every
// call to rand()/std::rand()/srand() inside the program binds to this generator at link time,
// whether or not the calling file includes this header, while shared libraries (Lua's
// math.random, drivers) keep glibc's generator and never disturb the game's sequence. crt_rand
// and crt_srand are the same generator under names of their own. The state is per thread and
// starts at 1 in every thread, as in the multithreaded Microsoft runtime.
//
// This header also sets RAND_MAX to 32767 to match.

#include <cstdint>
#include <cstdlib>

extern "C" int crt_rand(void) noexcept;
extern "C" void crt_srand(unsigned int seed) noexcept;
// The generator's state as it stands (what crt_srand sets): code that makes many draws at once
// takes it, works the same sequence out on its own and puts the state it reached back.
extern "C" uint32_t crt_rand_state(void) noexcept;

#undef RAND_MAX
#define RAND_MAX 0x7FFF

// Comparisons ignoring ASCII case, like the Microsoft functions: both sides are lowered before
// comparing, so '_' sorts after letters. A null argument gives 0x7FFFFFFF (_NLSCMPERROR).
int _stricmp(const char* a, const char* b);
int _strnicmp(const char* a, const char* b, size_t count);
// Upper/lower-case a text in place (ASCII letters only); return the text. Null stays null.
char* _strupr(char* text);
char* _strlwr(char* text);

// ---------------------------------------------------------------------------------------------
// Code-page conversions. WCHAR is UTF-16 as on Windows (wchar_t is 32-bit here). CP_ACP, the
// system code page, is Windows-1252 (the game's texts are Western ANSI); CP_UTF8 is UTF-8.

typedef char16_t WCHAR;
typedef int BOOL;
typedef uint32_t DWORD;
typedef uint32_t UINT;

enum : UINT
{
    CP_ACP = 0,
    CP_UTF8 = 65001,
};

// Windows rules: a source length of -1 converts up to and including the terminating zero; a
// destination size of 0 returns the size needed; a destination too small gives 0 with
// ERROR_INSUFFICIENT_BUFFER; other code pages give 0 with ERROR_INVALID_PARAMETER.
// Unconvertible characters become '?' (usedDefault, when given, is then set).
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* source, int sourceLength,
                        WCHAR* destination, int destinationLength);
int WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* source, int sourceLength,
                        char* destination, int destinationLength, const char* defaultChar,
                        BOOL* usedDefault);
