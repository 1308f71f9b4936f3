#pragma once
// Key tracks: how an effect's values change over a normalised age. A track holds up to 64 keys
// appended in ascending time by the effect-script commands; cFXKeyTrack interpolates floats,
// cFXColorTrack interpolates bytes (truncated), cFXRectTrack steps through texture rectangles.
//
// Evaluation at t, unless clamped, first wraps t into the span of the keys (two keys or more),
// so looping tracks repeat. A time that is not a number, before or after the wrap, reads as the
// first key's time, and a track whose last key time equals its first is read without wrapping:
// a system with no life of its own still reads its keys, never an undefined value. An empty
// track answers 0 and leaves the caller's default. A key beyond the 64th is ignored.
//
// Also the effects' shared random rule: RandRange(a, b) = a when a equals b, else
// a + fmod(rand() x 0.01, b - a) with the game's 15-bit generator; the result lies in [a, b) only
// while b - a is at most 327.67. Plain data; main thread only.

#include <cmath>
#include <cstdint>

inline constexpr int kFXMaxKeys = 64;

// A texture rectangle: first u, first v, second u, second v.
struct tFXRect
{
    float u0, v0, u1, v1;
};

// The keys of a track: the 64 times, the 64 values, the key count; the one virtual operation is
// the destructor.
template <class tValue> class cFXTrackKeys
{
public:
    cFXTrackKeys() : m_nKeys(0) {}
    virtual ~cFXTrackKeys() = default;

    // Appends a key; one beyond the 64th is ignored.
    void AddKey(float time, const tValue& value)
    {
        if (m_nKeys >= kFXMaxKeys)
            return;
        m_times[m_nKeys] = time;
        m_values[m_nKeys] = value;
        ++m_nKeys;
    }
    int Count() const { return m_nKeys; }
    void Clear() { m_nKeys = 0; }

    float m_times[kFXMaxKeys];
    tValue m_values[kFXMaxKeys];
    int32_t m_nKeys;
};

class cFXKeyTrack : public cFXTrackKeys<float>
{
public:
    // 1 with the value at t in *out; 0 (out untouched) for an empty track.
    int Get(float t, int clamp, float* out) const;
    float Get(float t, int clamp, float fallback) const
    {
        float v = fallback;
        Get(t, clamp, &v);
        return v;
    }
};

class cFXColorTrack : public cFXTrackKeys<uint8_t>
{
public:
    int Get(float t, int clamp, uint8_t* out) const;
    uint8_t Get(float t, int clamp, uint8_t fallback) const
    {
        uint8_t v = fallback;
        Get(t, clamp, &v);
        return v;
    }
};

class cFXRectTrack : public cFXTrackKeys<tFXRect>
{
public:
    // The rectangle of the last key whose time lies below t, or of the first key when none does.
    int Get(float t, int clamp, tFXRect* out) const;
};

// The effects' random value between a and b (see above).
float FXRandRange(float a, float b);
// rand() modulo 2.
int FXRandBit();

// ---- evaluation, inline: particles read several tracks each frame ----

// The time at which a track of these key times is read: wrapped into the span unless clamped
// (with two keys or more and a span that is not empty), and the first key's time for NaN.
inline float FXTrackTime(const float* times, int count, float t, int clamp)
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

// The key i with time(i) < t <= time(i + 1), found by bisection; -1 when t is at or below the
// first key (NaN included) or at or above the last (*last set). Keys out of order find some
// interval and never read outside the keys.
inline int FXFindInterval(const float* times, int count, float t, int* last)
{
    *last = 0;
    if (!(t > times[0]))
        return -1;
    if (t >= times[count - 1])
    {
        *last = 1;
        return -1;
    }
    int lo = 0, hi = count - 1; // times[lo] < t <= times[hi] for ordered keys
    while (hi - lo > 1)
    {
        const int mid = (lo + hi) / 2;
        if (times[mid] < t)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

inline int cFXKeyTrack::Get(float t, int clamp, float* out) const
{
    if (m_nKeys <= 0)
        return 0;
    // Read clamped, a time that is not a number falls below the first key by itself.
    if (!clamp)
        t = FXTrackTime(m_times, m_nKeys, t, clamp);
    int last;
    const int i = FXFindInterval(m_times, m_nKeys, t, &last);
    if (i < 0)
        *out = last ? m_values[m_nKeys - 1] : m_values[0];
    else
        *out = m_values[i] +
               (t - m_times[i]) / (m_times[i + 1] - m_times[i]) * (m_values[i + 1] - m_values[i]);
    return 1;
}

inline int cFXColorTrack::Get(float t, int clamp, uint8_t* out) const
{
    if (m_nKeys <= 0)
        return 0;
    if (!clamp)
        t = FXTrackTime(m_times, m_nKeys, t, clamp);
    int last;
    const int i = FXFindInterval(m_times, m_nKeys, t, &last);
    if (i < 0)
    {
        *out = last ? m_values[m_nKeys - 1] : m_values[0];
        return 1;
    }
    const float a = m_values[i], b = m_values[i + 1];
    if (!(m_times[i + 1] > m_times[i]))
    {
        *out = m_values[i + 1];
        return 1;
    }
    float v = a + (t - m_times[i]) / (m_times[i + 1] - m_times[i]) * (b - a);
    // Between two bytes; the bounds only guard the rounding of the last bit.
    v = v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v);
    *out = static_cast<uint8_t>(static_cast<int>(v));
    return 1;
}
