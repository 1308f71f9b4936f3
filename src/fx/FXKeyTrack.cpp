#include "fx/FXKeyTrack.h"

#include "platform/Crt.h"

#include <cmath>

float FXTrackTime(const float* times, int count, float t, int clamp)
{
    const float t0 = times[0];
    if (std::isnan(t))
        return t0;
    if (clamp || count < 2)
        return t;
    const float t1 = times[count - 1];
    // All keys at one time: there is no span to wrap into.
    if (!(t1 != t0))
        return t;
    const float e = fmodf(t - t0, t1 - t0);
    const float wrapped = e >= 0.0f ? t0 + e : t1 + e;
    // An infinite age wraps to NaN.
    return std::isnan(wrapped) ? t0 : wrapped;
}

namespace
{
// The key i with time(i) < t <= time(i + 1); -1 when t is at or below the first key or at or
// above the last, or (keys out of order) no interval holds it.
int FindInterval(const float* times, int count, float t, int* last)
{
    *last = 0;
    if (t <= times[0])
        return -1;
    if (t >= times[count - 1])
    {
        *last = 1;
        return -1;
    }
    for (int i = 0; i + 1 < count; ++i)
        if (times[i] < t && t <= times[i + 1])
            return i;
    *last = 1;
    return -1;
}
} // namespace

void cFXKeyTrack::AddKey(float time, float value)
{
    if (m_nKeys >= kFXMaxKeys)
        return;
    m_times[m_nKeys] = time;
    m_values[m_nKeys] = value;
    ++m_nKeys;
}

int cFXKeyTrack::Get(float t, int clamp, float* out) const
{
    if (m_nKeys <= 0)
        return 0;
    t = FXTrackTime(m_times, m_nKeys, t, clamp);
    int last;
    const int i = FindInterval(m_times, m_nKeys, t, &last);
    if (i < 0)
        *out = last ? m_values[m_nKeys - 1] : m_values[0];
    else
        *out = m_values[i] +
               (t - m_times[i]) / (m_times[i + 1] - m_times[i]) * (m_values[i + 1] - m_values[i]);
    return 1;
}

void cFXColorTrack::AddKey(float time, uint8_t value)
{
    if (m_nKeys >= kFXMaxKeys)
        return;
    m_times[m_nKeys] = time;
    m_values[m_nKeys] = value;
    ++m_nKeys;
}

int cFXColorTrack::Get(float t, int clamp, uint8_t* out) const
{
    if (m_nKeys <= 0)
        return 0;
    t = FXTrackTime(m_times, m_nKeys, t, clamp);
    int last;
    const int i = FindInterval(m_times, m_nKeys, t, &last);
    if (i < 0)
    {
        *out = last ? m_values[m_nKeys - 1] : m_values[0];
        return 1;
    }
    const float a = m_values[i], b = m_values[i + 1];
    float v = a + (t - m_times[i]) / (m_times[i + 1] - m_times[i]) * (b - a);
    // Between two bytes; the bounds only guard the rounding of the last bit.
    v = v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v);
    *out = static_cast<uint8_t>(static_cast<int>(v));
    return 1;
}

void cFXRectTrack::AddKey(float time, const tFXRect& rect)
{
    if (m_nKeys >= kFXMaxKeys)
        return;
    m_times[m_nKeys] = time;
    m_values[m_nKeys] = rect;
    ++m_nKeys;
}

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
