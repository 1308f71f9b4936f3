#pragma once
// The one millisecond tick clock (GetTickCount: milliseconds on the monotonic clock, wrapping at
// 2^32 like the Windows boot clock), the high-resolution counter and sleeping. Input time stamps
// and every stored tick count come from GetTickCount. Tests may replace the clock source.

#include <cstdint>

uint32_t GetTickCount();
// Counts of the high-resolution counter; the frequency is 1,000,000,000 a second. Return 1.
int QueryPerformanceCounter(int64_t* count);
int QueryPerformanceFrequency(int64_t* frequency);
// Sleep(0) yields the time slice.
void Sleep(uint32_t milliseconds);
// Sleeps until the high-resolution counter reaches the deadline (a count as QueryPerformanceCounter
// gives), with an absolute deadline on the monotonic clock: a wake-up that comes late is not
// added to the next wait, and a deadline already past returns at once. With the counter replaced
// and no replacement for this sleep it returns at once: the counter is then not the clock it
// would sleep on.
void SleepUntilCounter(int64_t deadline);

// Replaces the source of GetTickCount (null restores the monotonic clock).
typedef uint32_t (*tTickSource)();
void SetTickSource(tTickSource source);
// Replaces the high-resolution counter (nanoseconds) and Sleep (null restores the real ones), so
// that timing code runs on exact step sequences in tests.
typedef int64_t (*tCounterSource)();
void SetCounterSource(tCounterSource source);
typedef void (*tSleepSource)(uint32_t milliseconds);
void SetSleepSource(tSleepSource source);
typedef void (*tSleepUntilSource)(int64_t deadline);
void SetSleepUntilSource(tSleepUntilSource source);

// "MMdd" and "HHmmss" of the local time, for file names stamped with the date.
void FormatLocalDate(char* buffer, int size);
void FormatLocalTime(char* buffer, int size);
