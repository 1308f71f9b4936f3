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

#include <cstdint>

inline constexpr int kFXMaxKeys = 64;

// A texture rectangle: first u, first v, second u, second v.
struct tFXRect
{
    float u0, v0, u1, v1;
};

// The time at which a track of these key times is read: wrapped into the span unless clamped
// (with two keys or more and a span that is not empty), and the first key's time for NaN.
float FXTrackTime(const float* times, int count, float t, int clamp);

class cFXKeyTrack
{
public:
    cFXKeyTrack() : m_nKeys(0) {}
    virtual ~cFXKeyTrack() = default;

    void AddKey(float time, float value);
    // 1 with the value at t in *out; 0 (out untouched) for an empty track.
    int Get(float t, int clamp, float* out) const;
    float Get(float t, int clamp, float fallback) const
    {
        float v = fallback;
        Get(t, clamp, &v);
        return v;
    }
    int Count() const { return m_nKeys; }
    void Clear() { m_nKeys = 0; }

    float m_times[kFXMaxKeys];
    float m_values[kFXMaxKeys];
    int32_t m_nKeys;
};

class cFXColorTrack
{
public:
    cFXColorTrack() : m_nKeys(0) {}
    virtual ~cFXColorTrack() = default;

    void AddKey(float time, uint8_t value);
    int Get(float t, int clamp, uint8_t* out) const;
    uint8_t Get(float t, int clamp, uint8_t fallback) const
    {
        uint8_t v = fallback;
        Get(t, clamp, &v);
        return v;
    }
    int Count() const { return m_nKeys; }
    void Clear() { m_nKeys = 0; }

    float m_times[kFXMaxKeys];
    uint8_t m_values[kFXMaxKeys];
    int32_t m_nKeys;
};

class cFXRectTrack
{
public:
    cFXRectTrack() : m_nKeys(0) {}
    virtual ~cFXRectTrack() = default;

    void AddKey(float time, const tFXRect& rect);
    // The rectangle of the last key whose time lies below t, or of the first key when none does.
    int Get(float t, int clamp, tFXRect* out) const;
    int Count() const { return m_nKeys; }
    void Clear() { m_nKeys = 0; }

    float m_times[kFXMaxKeys];
    tFXRect m_values[kFXMaxKeys];
    int32_t m_nKeys;
};

// The effects' random value between a and b (see above).
float FXRandRange(float a, float b);
// rand() modulo 2.
int FXRandBit();
