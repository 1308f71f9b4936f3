#pragma once
// The game's frame clock: elapsed seconds as a double from the high-resolution counter.
// Every instance reads and moves the same process-wide state, so the game application's clock
// and any other one agree. Time between Lock and Unlock is not counted (the game holds the clock
// while it is paused or loading). Main thread only.

#include <cstdint>

class cClock
{
public:
    // Raises "No hardware timer available" when there is no high-resolution counter.
    cClock();
    virtual ~cClock();

    // Reads the counter and returns the seconds counted so far.
    double Time();
    // Counting starts again from 0.
    void Reset();
    // Keeps the current count; Unlock drops everything counted after it.
    void Lock();
    void Unlock();
};
