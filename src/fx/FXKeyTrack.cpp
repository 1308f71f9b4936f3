#include "fx/FXKeyTrack.h"

#include "platform/Crt.h"

#include <cmath>

int cFXRectTrack::Get(float t, int clamp, tFXRect* out) const
{
    if (m_nKeys <= 0)
        return 0;
    t = FXTrackTime(m_times, m_nKeys, t, clamp);
    int found = 0;
    for (int i = 0; i < m_nKeys; ++i)
        if (m_times[i] < t)
            found = i;
    *out = m_values[found];
    return 1;
}

float FXRandRange(float a, float b)
{
    if (a == b)
        return a;
    return static_cast<float>(a + fmod(rand() * 0.01, static_cast<double>(b - a)));
}

int FXRandBit()
{
    return rand() % 2;
}
