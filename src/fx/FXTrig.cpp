#include "fx/FXTrig.h"

// The scalar form and the lanes must round alike: no multiply-add fused in either, whatever the
// target.
#if defined(__clang__)
#pragma clang fp contract(off)
#else
#pragma GCC optimize("fp-contract=off")
#endif

#include "platform/Simd.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace
{
// Angles up to this size are reduced here: k x the 33-bit head of pi/2 is then exact.
constexpr double kLimit = 1048576.0;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
// pi/2 as a 33-bit head and the double nearest the rest.
constexpr double kHalfPiHead = 0x1.921fb544p+0;
constexpr double kHalfPiTail = 0x1.0b4611a626331p-34;
// Adding and subtracting it rounds to the nearest integer, whose low bits it leaves in the low
// word (two's complement for negative values).
constexpr double kRound = 0x1.8p52;
// Taylor terms of sine and cosine: on |r| <= pi/4 the first left out is below 3e-14 of the value.
constexpr double kS1 = -1.0 / 6.0, kS2 = 1.0 / 120.0, kS3 = -1.0 / 5040.0, kS4 = 1.0 / 362880.0,
                 kS5 = -1.0 / 39916800.0, kS6 = 1.0 / 6227020800.0;
constexpr double kC1 = -0.5, kC2 = 1.0 / 24.0, kC3 = -1.0 / 720.0, kC4 = 1.0 / 40320.0,
                 kC5 = -1.0 / 3628800.0, kC6 = 1.0 / 479001600.0, kC7 = -1.0 / 87178291200.0;

void Far(float x, float* s, float* c)
{
    *s = static_cast<float>(std::sin(static_cast<double>(x)));
    *c = static_cast<float>(std::cos(static_cast<double>(x)));
}
} // namespace

void FXSinCos(float x, float* sine, float* cosine)
{
    const double d = x;
    if (!(std::fabs(d) <= kLimit))
    {
        Far(x, sine, cosine);
        return;
    }
    // A zero angle keeps its sign in the sine (the series' zero term would be +0).
    if (d == 0.0)
    {
        *sine = x;
        *cosine = 1.0f;
        return;
    }
    const double shifted = d * kTwoOverPi + kRound;
    const double k = shifted - kRound;
    uint64_t bits;
    memcpy(&bits, &shifted, sizeof bits);
    const uint32_t quadrant = uint32_t(bits);
    const double r = (d - k * kHalfPiHead) - k * kHalfPiTail;
    const double r2 = r * r;
    const double sp =
        r + r * r2 * (kS1 + r2 * (kS2 + r2 * (kS3 + r2 * (kS4 + r2 * (kS5 + r2 * kS6)))));
    const double cp =
        1.0 +
        r2 * (kC1 + r2 * (kC2 + r2 * (kC3 + r2 * (kC4 + r2 * (kC5 + r2 * (kC6 + r2 * kC7))))));
    double s = quadrant & 1 ? cp : sp;
    double c = quadrant & 1 ? sp : cp;
    if (quadrant & 2)
        s = -s;
    if ((quadrant + 1) & 2)
        c = -c;
    *sine = static_cast<float>(s);
    *cosine = static_cast<float>(c);
}

#if defined(__SSE2__)
namespace
{
namespace lanes2
{
struct tLanes2
{
    using D = __m128d;
    static constexpr int W = 2;
    static D Set(double v) { return _mm_set1_pd(v); }
    static D Load(const float* p)
    {
        return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
    }
    static void Store(float* p, D v)
    {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(_mm_cvtpd_ps(v)));
    }
    static D Add(D a, D b) { return _mm_add_pd(a, b); }
    static D Sub(D a, D b) { return _mm_sub_pd(a, b); }
    static D Mul(D a, D b) { return _mm_mul_pd(a, b); }
    static D Xor(D a, D b) { return _mm_xor_pd(a, b); }
    static D IsZero(D a) { return _mm_cmpeq_pd(a, _mm_setzero_pd()); }
    static D Select(D mask, D yes, D no)
    {
        return _mm_or_pd(_mm_and_pd(mask, yes), _mm_andnot_pd(mask, no));
    }
    // All bits set where bit `bit` of the quadrant (+ add) is set.
    static D QuadrantMask(D shifted, int bit, int add)
    {
        const __m128i q = _mm_add_epi64(_mm_castpd_si128(shifted), _mm_set1_epi64x(add));
        const __m128i b = _mm_and_si128(q, _mm_set1_epi64x(int64_t(1) << bit));
        return _mm_castsi128_pd(_mm_cmpeq_epi32(
            _mm_shuffle_epi32(b, _MM_SHUFFLE(2, 2, 0, 0)),
            _mm_shuffle_epi32(_mm_set1_epi64x(int64_t(1) << bit), _MM_SHUFFLE(2, 2, 0, 0))));
    }
    // The sign bit where bit 1 of the quadrant + add is set.
    static D QuadrantSign(D shifted, int add)
    {
        const __m128i q = _mm_add_epi64(_mm_castpd_si128(shifted), _mm_set1_epi64x(add));
        return _mm_castsi128_pd(_mm_slli_epi64(_mm_and_si128(q, _mm_set1_epi64x(2)), 62));
    }
    static int Beyond(D d, D limit)
    {
        const D abs = _mm_andnot_pd(_mm_set1_pd(-0.0), d);
        return _mm_movemask_pd(_mm_cmpnle_pd(abs, limit));
    }
};
#include "fx/FXTrigLanes.inc"
} // namespace lanes2
} // namespace

namespace
{
struct tLanes4
{
    using D = __m256d;
    static constexpr int W = 4;
    ZR_AVX2 static D Set(double v) { return _mm256_set1_pd(v); }
    ZR_AVX2 static D Load(const float* p) { return _mm256_cvtps_pd(_mm_loadu_ps(p)); }
    ZR_AVX2 static void Store(float* p, D v) { _mm_storeu_ps(p, _mm256_cvtpd_ps(v)); }
    ZR_AVX2 static D Add(D a, D b) { return _mm256_add_pd(a, b); }
    ZR_AVX2 static D Sub(D a, D b) { return _mm256_sub_pd(a, b); }
    ZR_AVX2 static D Mul(D a, D b) { return _mm256_mul_pd(a, b); }
    ZR_AVX2 static D Xor(D a, D b) { return _mm256_xor_pd(a, b); }
    ZR_AVX2 static D IsZero(D a) { return _mm256_cmp_pd(a, _mm256_setzero_pd(), _CMP_EQ_OQ); }
    ZR_AVX2 static D Select(D mask, D yes, D no) { return _mm256_blendv_pd(no, yes, mask); }
    ZR_AVX2 static D QuadrantMask(D shifted, int bit, int add)
    {
        const __m256i q = _mm256_add_epi64(_mm256_castpd_si256(shifted), _mm256_set1_epi64x(add));
        const __m256i one = _mm256_set1_epi64x(int64_t(1) << bit);
        return _mm256_castsi256_pd(_mm256_cmpeq_epi64(_mm256_and_si256(q, one), one));
    }
    ZR_AVX2 static D QuadrantSign(D shifted, int add)
    {
        const __m256i q = _mm256_add_epi64(_mm256_castpd_si256(shifted), _mm256_set1_epi64x(add));
        return _mm256_castsi256_pd(
            _mm256_slli_epi64(_mm256_and_si256(q, _mm256_set1_epi64x(2)), 62));
    }
    ZR_AVX2 static int Beyond(D d, D limit)
    {
        const D abs = _mm256_andnot_pd(_mm256_set1_pd(-0.0), d);
        return _mm256_movemask_pd(_mm256_cmp_pd(abs, limit, _CMP_NLE_UQ));
    }
};

#define ZR_TRIG_LANES ZR_AVX2
#include "fx/FXTrigLanes.inc"

ZR_AVX2 void Many4(const float* x, float* sine, float* cosine, int n)
{
    Lanes<tLanes4>(x, sine, cosine, n);
}
} // namespace

int g_fxTrigLanes = __builtin_cpu_supports("avx2") ? 4 : 2;

void FXSinCosMany(const float* x, float* sine, float* cosine, int n)
{
    if (g_fxTrigLanes == 4)
        Many4(x, sine, cosine, n);
    else
        lanes2::Lanes<lanes2::tLanes2>(x, sine, cosine, n);
}
#else
int g_fxTrigLanes = 1;

void FXSinCosMany(const float* x, float* sine, float* cosine, int n)
{
    for (int i = 0; i < n; ++i)
        FXSinCos(x[i], sine + i, cosine + i);
}
#endif
