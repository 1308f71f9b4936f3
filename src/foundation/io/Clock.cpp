/*
 * Turns readings of the high-resolution counter into a running count of seconds. Time adds the
 * difference since the previous reading to one shared total; Reset, Lock and Unlock work by
 * changing that total.
 */
#include "foundation/io/Clock.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/io/FrameTime.h"
#include "platform/Time.h"

double g_frameTime = 0.0;

namespace
{
// The one clock every cClock shares.
double s_secondsPerTick = 0.0;
int64_t s_currentCounter = 0;
int64_t s_referenceCounter = 0;
double s_lastTime = 0.0;
double s_elapsed = 0.0;
double s_heldElapsed = 0.0;
int s_firstCall = 1;
} // namespace

cClock::cClock()
{
    GUARD("cClock::cClock");
    int64_t frequency = 0;
    if (!QueryPerformanceFrequency(&frequency) || frequency <= 0)
        RAISE_ERROR(LOG_APP, "No hardware timer available\n");
    s_secondsPerTick = 1.0 / double(frequency);
    // The total is shared, so constructing another clock also sets the count of the existing ones
    // back to 0.
    Reset();
    UNGUARD;
}

cClock::~cClock() {}

double cClock::Time()
{
    QueryPerformanceCounter(&s_currentCounter);
    const double t = double(s_currentCounter) * s_secondsPerTick;
    if (s_firstCall)
    {
        s_lastTime = t;
        s_referenceCounter = s_currentCounter;
        s_firstCall = 0;
    }
    double delta = t - s_lastTime;
    // A counter whose high word went down has wrapped: count nothing for this reading.
    if (uint32_t(uint64_t(s_currentCounter) >> 32) < uint32_t(uint64_t(s_referenceCounter) >> 32))
    {
        LogPrintf(LOG_SYSTEM, "Time turned over\n");
        s_referenceCounter = s_currentCounter;
        delta = 0.0;
    }
    s_elapsed += delta;
    s_lastTime = t;
    return s_elapsed;
}

void cClock::Reset()
{
    // Moves s_lastTime up to now; otherwise the next reading would add the time before the reset.
    Time();
    s_elapsed = 0.0;
    s_heldElapsed = 0.0;
}

void cClock::Lock()
{
    // Keeps the total of the latest Time call; the counter is not read here.
    s_heldElapsed = s_elapsed;
}

void cClock::Unlock()
{
    Time();
    s_elapsed = s_heldElapsed;
}
