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

#include "fx/FXTrig.h"
#include "platform/Simd.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Where a time falls among a byte track's keys: a key read as it is, or the fraction of the way
// from a key to the next.
struct tFXKeyPlace
{
    // Zero from the start: the optimiser cannot see that Locate fills every field a caller reads
    // whenever it answers 1, and warns.
    int32_t key = 0;
    int32_t between = 0;
    float fraction = 0.0f;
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
    // Get in two halves: the place of t (0 for an empty track), then the value at a place, which
    // any track with the same key times reads alike.
    int Locate(float t, int clamp, tFXKeyPlace* place) const;
    uint8_t At(const tFXKeyPlace& place) const;
    // 1 when both tracks have the same key count and the same key times, bit for bit.
    int SameTimes(const cFXColorTrack& other) const
    {
        return m_nKeys == other.m_nKeys &&
               memcmp(m_times, other.m_times, sizeof(float) * size_t(m_nKeys)) == 0;
    }
};

// The colour A << 24 | R << 16 | G << 8 | B of four byte tracks read clamped at t, 255 for an empty
// track. With `shared` (the four tracks' SameTimes) the place among the keys is found once.
inline uint32_t FXTrackColour(const cFXColorTrack& a, const cFXColorTrack& r,
                              const cFXColorTrack& g, const cFXColorTrack& b, float t,
                              int shared = 0);
// Whether four colour tracks may be read with `shared`.
inline int FXSameTimes(const cFXColorTrack& a, const cFXColorTrack& r, const cFXColorTrack& g,
                       const cFXColorTrack& b)
{
    return a.SameTimes(r) && a.SameTimes(g) && a.SameTimes(b);
}

// Four colour tracks read at many times (a system's particles in one frame), with the values of
// FXTrackColour. When the four share their key times, as scripts mostly key them, the place
// among the keys is found once and the four channels are interpolated side by side.
class cFXColourReader
{
public:
    cFXColourReader(const cFXColorTrack& a, const cFXColorTrack& r, const cFXColorTrack& g,
                    const cFXColorTrack& b);
    uint32_t At(float t) const;

private:
    const cFXColorTrack &m_a, &m_r, &m_g, &m_b;
    int m_shared;
    // Each key's blue, green, red and alpha, the order of the packed colour's bytes.
    alignas(16) float m_keys[kFXMaxKeys][4];
};

class cFXRectTrack : public cFXTrackKeys<tFXRect>
{
public:
    // The rectangle of the last key whose time lies below t, or of the first key when none does.
    int Get(float t, int clamp, tFXRect* out) const;
};

// The value between a and b (a different from b) of one draw of the generator: what
// FXRandRange gives for that draw.
float FXRangeOf(int draw, float a, float b);
// The effects' random value between a and b (see above): no draw when they are equal.
inline float FXRandRange(float a, float b)
{
    return a == b ? a : FXRangeOf(rand(), a, b);
}
// rand() modulo 2.
int FXRandBit();

// A random range drawn many times (the values of a burst): FXRandRange's values and draws, with
// the span and its reciprocal worked out once, so that a draw needs no division.
struct tFXRandLanes;

class cFXRange
{
public:
    cFXRange(float a, float b);
    // FXRandRange(a, b): no draw when a equals b. The game's generator gives 0 to 32767, whose
    // hundredths lie inside the range Of checks for: a draw goes straight to the remainder.
    float Draw() const
    {
        if (m_kind == kEqual)
            return m_a;
        const int draw = rand();
        return m_kind == kReciprocal ? OfHundredths(draw * 0.01) : FXRangeOf(draw, m_a, m_b);
    }
    // FXRangeOf(draw, a, b).
    float Of(int draw) const;
    // Of for n draws, each `stride` apart in draws, into out: the same values, made in lanes.
    void OfMany(const int32_t* draws, int stride, float* out, int n) const;
    // Of for the n draws of the generator's lanes (lane k's i-th step: draw i * 8 + k), for count
    // ranges at once: range r's lanes moved to start at firsts[r] (FXRandAhead of its offset),
    // its values into outs[r] (up to n rounded up to 8 written). 0 (what was written undefined)
    // unless every range and the processor have the lanes.
    static int OfLanes(const cFXRange* const* ranges, const uint32_t* firsts, float* const* outs,
                       int count, const tFXRandLanes& lanes, int n)
    {
#if defined(__SSE2__)
        // Inline: a burst asks once, and most ask of ranges that have the lanes.
        if (g_fxTrigLanes != 4)
            return 0;
        for (int r = 0; r < count; ++r)
            if (ranges[r]->m_kind != kReciprocal)
                return 0;
        if (n > 0 && count > 0)
            OfGenerator(ranges, firsts, outs, count, lanes, n);
        return 1;
#else
        (void)ranges, (void)firsts, (void)outs, (void)count, (void)lanes, (void)n;
        return 0;
#endif
    }
    // Whether Draw draws (the bounds differ), and what it gives when it does not.
    bool Draws() const { return m_kind != kEqual; }
    float Fixed() const { return m_a; }

private:
#if defined(__SSE2__)
    // OfLanes's work, in AVX2 (n > 0, count > 0).
    ZR_AVX2 static void OfGenerator(const cFXRange* const* ranges, const uint32_t* firsts,
                                    float* const* outs, int count, const tFXRandLanes& lanes,
                                    int n);
#endif
    // Of for a draw of 0 to 32767 (x its hundredths) of a span kept with its reciprocal.
    float OfHundredths(double x) const;
    enum
    {
        kEqual,
        // A finite span of at least 1e-5: every draw's quotient lies below 2^25.
        kReciprocal,
        // Spans that are not a number, not finite or tiny: FXRangeOf's own way.
        kGeneral,
    };
    float m_a, m_b;
    int32_t m_kind;
    double m_span, m_inverse;
};

// The remainder of x by y (both positive) from a quotient q at most one off the true one and
// below 2^28, exactly: with a span of float precision the product n y is exact in a double, so is
// x - n y once n is the true quotient, and the sign of x - n y (kept by rounding) tells a
// truncated quotient that is one off.
inline double FXExactRemainder(double x, double y, double q)
{
    // Positive: truncation is the floor.
    double n = static_cast<double>(static_cast<int32_t>(q));
    double r = x - n * y;
    if (r < 0.0)
    {
        n -= 1.0;
        r = x - n * y;
    }
    else if (r >= y)
    {
        n += 1.0;
        r = x - n * y;
    }
    return r;
}

inline cFXRange::cFXRange(float a, float b)
    : m_a(a), m_b(b), m_kind(kGeneral), m_span(0.0), m_inverse(0.0)
{
    if (a == b)
    {
        m_kind = kEqual;
        return;
    }
    const double y = std::fabs(static_cast<double>(b - a));
    if (y >= 1e-5 && y <= 1e300)
    {
        m_kind = kReciprocal;
        m_span = y;
        m_inverse = 1.0 / y;
    }
}

inline float cFXRange::OfHundredths(double x) const
{
    if (x < m_span)
        return static_cast<float>(m_a + x);
    // The product by the reciprocal misses the true quotient by far less than 1.
    return static_cast<float>(m_a + FXExactRemainder(x, m_span, x * m_inverse));
}

inline float cFXRange::Of(int draw) const
{
    const double x = draw * 0.01;
    if (m_kind != kReciprocal || !(x >= 0.0 && x < 327.68))
        return FXRangeOf(draw, m_a, m_b);
    return OfHundredths(x);
}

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
    // The first inner key at or above t: the key before it lies below t. A search that branches
    // (rather than selects) lets a frame's particles, which mostly read the same interval, run
    // ahead on the prediction instead of waiting for each comparison.
    return int(std::lower_bound(times + 1, times + count - 1, t) - times) - 1;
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

inline int cFXColorTrack::Locate(float t, int clamp, tFXKeyPlace* place) const
{
    if (m_nKeys <= 0)
        return 0;
    if (!clamp)
        t = FXTrackTime(m_times, m_nKeys, t, clamp);
    int last;
    const int i = FXFindInterval(m_times, m_nKeys, t, &last);
    place->between = 0;
    if (i < 0)
        place->key = last ? m_nKeys - 1 : 0;
    else if (!(m_times[i + 1] > m_times[i]))
        place->key = i + 1;
    else
    {
        place->key = i;
        place->between = 1;
        place->fraction = (t - m_times[i]) / (m_times[i + 1] - m_times[i]);
    }
    return 1;
}

inline uint8_t cFXColorTrack::At(const tFXKeyPlace& place) const
{
    if (!place.between)
        return m_values[place.key];
    const float a = m_values[place.key], b = m_values[place.key + 1];
    float v = a + place.fraction * (b - a);
    // Between two bytes; the bounds guard the rounding of the last bit, and a fraction that is
    // not a number (keys at infinite times) reads 0 rather than an undefined conversion.
    v = v > 0.0f ? v : 0.0f;
    v = v < 255.0f ? v : 255.0f;
    return static_cast<uint8_t>(static_cast<int>(v));
}

inline int cFXColorTrack::Get(float t, int clamp, uint8_t* out) const
{
    tFXKeyPlace place;
    if (!Locate(t, clamp, &place))
        return 0;
    *out = At(place);
    return 1;
}

inline uint32_t FXTrackColour(const cFXColorTrack& a, const cFXColorTrack& r,
                              const cFXColorTrack& g, const cFXColorTrack& b, float t, int shared)
{
    if (shared)
    {
        tFXKeyPlace place;
        if (!a.Locate(t, 1, &place))
            return 0xFFFFFFFFu;
        return uint32_t(a.At(place)) << 24 | uint32_t(r.At(place)) << 16 |
               uint32_t(g.At(place)) << 8 | uint32_t(b.At(place));
    }
    return uint32_t(a.Get(t, 1, uint8_t(255))) << 24 | uint32_t(r.Get(t, 1, uint8_t(255))) << 16 |
           uint32_t(g.Get(t, 1, uint8_t(255))) << 8 | uint32_t(b.Get(t, 1, uint8_t(255)));
}

// The rectangle rule: the last key strictly below t.
inline int cFXRectTrack::Get(float t, int clamp, tFXRect* out) const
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

inline cFXColourReader::cFXColourReader(const cFXColorTrack& a, const cFXColorTrack& r,
                                        const cFXColorTrack& g, const cFXColorTrack& b)
    : m_a(a), m_r(r), m_g(g), m_b(b), m_shared(FXSameTimes(a, r, g, b))
{
    if (!m_shared)
        return;
    for (int i = 0; i < a.m_nKeys; ++i)
    {
        m_keys[i][0] = b.m_values[i];
        m_keys[i][1] = g.m_values[i];
        m_keys[i][2] = r.m_values[i];
        m_keys[i][3] = a.m_values[i];
    }
}

inline uint32_t cFXColourReader::At(float t) const
{
#if defined(__SSE2__)
    if (m_shared)
    {
        tFXKeyPlace place;
        if (!m_a.Locate(t, 1, &place))
            return 0xFFFFFFFFu;
        __m128 v = _mm_load_ps(m_keys[place.key]);
        if (place.between)
        {
            // The lanes of cFXColorTrack::At: the same operations in the same order, and the
            // same bounds (a lane that is not a number takes the lower one).
            const __m128 next = _mm_load_ps(m_keys[place.key + 1]);
            v = _mm_add_ps(v, _mm_mul_ps(_mm_set1_ps(place.fraction), _mm_sub_ps(next, v)));
            v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f));
        }
        const __m128i bytes = _mm_cvttps_epi32(v);
        const __m128i words = _mm_packs_epi32(bytes, bytes);
        return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
    }
#endif
    return FXTrackColour(m_a, m_r, m_g, m_b, t, m_shared);
}
