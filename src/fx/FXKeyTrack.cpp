#include "fx/FXKeyTrack.h"

#include "fx/FXRandom.h"
#include "fx/FXTrig.h"
#include "platform/Crt.h"
#include "platform/Simd.h"

#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

float FXRangeOf(int draw, float a, float b)
{
    const double x = draw * 0.01;
    const double y = fabs(static_cast<double>(b - a));
    // The remainder of x by y, which is exact, without the library's general loop while the
    // rounded quotient stays below 2^28. The rest (a span that is 0, not finite or so small that
    // the quotient is huge, a draw outside the generator's range) goes to fmod.
    if (x >= 0.0 && x < 327.68 && y > 0.0 && y <= 1e300)
    {
        if (x < y)
            return static_cast<float>(a + x);
        const double q = x / y;
        if (q < 268435456.0)
            return static_cast<float>(a + FXExactRemainder(x, y, q));
    }
    return static_cast<float>(a + fmod(x, static_cast<double>(b - a)));
}

int FXRandBit()
{
    return rand() % 2;
}

#if defined(__SSE2__)
namespace
{
// cFXRange::OfMany's operations on four draws at once.
struct tRangeLanes4
{
    ZR_AVX2 tRangeLanes4(double spanValue, double inverseValue, float low)
        : hundredth(_mm256_set1_pd(0.01)), span(_mm256_set1_pd(spanValue)),
          inverse(_mm256_set1_pd(inverseValue)), zero(_mm256_setzero_pd()),
          a(_mm256_set1_pd(static_cast<double>(low)))
    {
    }
    ZR_AVX2 __m128 Of(__m128i draws) const
    {
        const __m256d x = _mm256_mul_pd(_mm256_cvtepi32_pd(draws), hundredth);
        // The quotient truncated (it lies below 2^25), at most one off the true one.
        const __m256d q =
            _mm256_round_pd(_mm256_mul_pd(x, inverse), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
        __m256d r = _mm256_sub_pd(x, _mm256_mul_pd(q, span));
        // Put right by a span: the quotient's correction on the remainder. Every value here is
        // a multiple of x's last place no larger than x, so each step is exact and the remainder
        // the one of the true quotient, bit for bit.
        r = _mm256_sub_pd(r, _mm256_and_pd(_mm256_cmp_pd(r, span, _CMP_GE_OQ), span));
        r = _mm256_add_pd(r, _mm256_and_pd(_mm256_cmp_pd(r, zero, _CMP_LT_OQ), span));
        return _mm256_cvtpd_ps(_mm256_add_pd(a, r));
    }
    __m256d hundredth, span, inverse, zero, a;
};

// tRangeLanes4 for a span above every draw's hundredths.
struct tWideLanes4
{
    ZR_AVX2 explicit tWideLanes4(float low)
        : hundredth(_mm256_set1_pd(0.01)), a(_mm256_set1_pd(static_cast<double>(low)))
    {
    }
    ZR_AVX2 __m128 Of(__m128i draws) const
    {
        return _mm256_cvtpd_ps(
            _mm256_add_pd(a, _mm256_mul_pd(_mm256_cvtepi32_pd(draws), hundredth)));
    }
    __m256d hundredth, a;
};

// cFXRange::OfMany's lanes four at a time, the same operations.
ZR_AVX2 int RangeLanes4(const int32_t* draws, int stride, float* out, int n, double spanValue,
                        double inverseValue, float low)
{
    const tRangeLanes4 range(spanValue, inverseValue, low);
    int i = 0;
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps(out + i,
                      range.Of(_mm_set_epi32(draws[(i + 3) * stride], draws[(i + 2) * stride],
                                             draws[(i + 1) * stride], draws[i * stride])));
    return i;
}
} // namespace

// cFXRange::OfLanes: the generator's eight lanes stepped in one register, each step's draws
// mapped four at a time; the lanes' jumps and the constants set up once for all the ranges.
ZR_AVX2 void cFXRange::OfGenerator(const cFXRange* const* ranges, const uint32_t* firsts,
                                   float* const* outs, int count, const tFXRandLanes& lanes, int n)
{
    const __m256i laneA = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes.a));
    const __m256i laneC = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes.c));
    const __m256i a = _mm256_set1_epi32(int(lanes.stepA)), c = _mm256_set1_epi32(int(lanes.stepC));
    const __m256i mask = _mm256_set1_epi32(0x7FFF);
    auto run = [&](auto map, float* out, uint32_t first) ZR_AVX2
    {
        __m256i state =
            _mm256_add_epi32(_mm256_mullo_epi32(laneA, _mm256_set1_epi32(int(first))), laneC);
        for (int i = 0;;)
        {
            const __m256i draws = _mm256_and_si256(_mm256_srli_epi32(state, 16), mask);
            _mm_storeu_ps(out + i, map.Of(_mm256_castsi256_si128(draws)));
            _mm_storeu_ps(out + i + 4, map.Of(_mm256_extracti128_si256(draws, 1)));
            i += 8;
            if (i >= n)
                break;
            state = _mm256_add_epi32(_mm256_mullo_epi32(state, a), c);
        }
    };
    for (int r = 0; r < count; ++r)
    {
        const cFXRange& range = *ranges[r];
        // A span wider than every draw's hundredths (a turn of 360 degrees) leaves each draw as it
        // is: its quotient is 0, and the full form's steps give a + x.
        if (range.m_span > 327.68)
            run(tWideLanes4(range.m_a), outs[r], firsts[r]);
        else
            run(tRangeLanes4(range.m_span, range.m_inverse, range.m_a), outs[r], firsts[r]);
    }
}
#endif

void cFXRange::OfMany(const int32_t* draws, int stride, float* out, int n) const
{
    int i = 0;
#if defined(__SSE2__)
    if (m_kind == kReciprocal && g_fxTrigLanes == 4)
    {
        i = RangeLanes4(draws, stride, out, n, m_span, m_inverse, m_a);
        if (i == n)
            return;
    }
    if (m_kind == kReciprocal)
    {
        // OfHundredths without its branches: a quotient at most one off is put right by the sign
        // of the remainder (at most one of the two corrections applies), and a draw below the
        // span ends with the quotient 0 and the draw's hundredths as they are.
        const __m128d hundredth = _mm_set1_pd(0.01), span = _mm_set1_pd(m_span),
                      inverse = _mm_set1_pd(m_inverse), one = _mm_set1_pd(1.0),
                      zero = _mm_setzero_pd(), a = _mm_set1_pd(static_cast<double>(m_a));
        for (i = i / 2 * 2; i + 2 <= n; i += 2)
        {
            const __m128d x = _mm_mul_pd(
                _mm_cvtepi32_pd(_mm_set_epi32(0, 0, draws[(i + 1) * stride], draws[i * stride])),
                hundredth);
            __m128d q = _mm_cvtepi32_pd(_mm_cvttpd_epi32(_mm_mul_pd(x, inverse)));
            const __m128d r = _mm_sub_pd(x, _mm_mul_pd(q, span));
            q = _mm_add_pd(q, _mm_and_pd(_mm_cmpge_pd(r, span), one));
            q = _mm_sub_pd(q, _mm_and_pd(_mm_cmplt_pd(r, zero), one));
            const __m128d value = _mm_add_pd(a, _mm_sub_pd(x, _mm_mul_pd(q, span)));
            _mm_storel_pi(reinterpret_cast<__m64*>(out + i), _mm_cvtpd_ps(value));
        }
    }
#endif
    for (; i < n; ++i)
        out[i] = Of(draws[i * stride]);
}
