#include "fx/FXRandom.h"

#include "fx/FXTrig.h"
#include "platform/Crt.h"
#include "platform/Simd.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace
{
using namespace fx_rand;

constexpr tJump Power(uint32_t k)
{
    tJump result{1u, 0u};
    tJump step{kMul, kAdd};
    for (; k; k >>= 1, step = Then(step, step))
        if (k & 1)
            result = Then(result, step);
    return result;
}

// Lane j starts j + 1 draws ahead; every lane moves on by the lane count.
constexpr tJump kStart[kLanes] = {Power(1), Power(2), Power(3), Power(4),
                                  Power(5), Power(6), Power(7), Power(8)};
constexpr tJump kStride = Power(kLanes);

inline int32_t Value(uint32_t state)
{
    return int32_t((state >> 16) & 0x7FFF);
}

#if defined(__SSE2__)
// The low 32 bits of the lanes' products (SSE2 multiplies only even lanes to 64 bits).
inline __m128i MulLow(__m128i a, __m128i b)
{
    const __m128i even = _mm_mul_epu32(a, b);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}
#endif
} // namespace

#if defined(__SSE2__)
namespace
{
// FXRandFill's lanes in one register, multiplied natively: the draws of whole steps of the lanes
// (n >= kLanes), with s left at the state of the last draw made; returns how many.
ZR_AVX2 int FillLanes8(int32_t* out, int n, uint32_t& s)
{
    __m256i lanes =
        _mm256_setr_epi32(int(kStart[0].a * s + kStart[0].c), int(kStart[1].a * s + kStart[1].c),
                          int(kStart[2].a * s + kStart[2].c), int(kStart[3].a * s + kStart[3].c),
                          int(kStart[4].a * s + kStart[4].c), int(kStart[5].a * s + kStart[5].c),
                          int(kStart[6].a * s + kStart[6].c), int(kStart[7].a * s + kStart[7].c));
    const __m256i a = _mm256_set1_epi32(int(kStride.a)), c = _mm256_set1_epi32(int(kStride.c));
    const __m256i mask = _mm256_set1_epi32(0x7FFF);
    int i = 0;
    for (;;)
    {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_and_si256(_mm256_srli_epi32(lanes, 16), mask));
        i += kLanes;
        if (n - i < kLanes)
            break;
        lanes = _mm256_add_epi32(_mm256_mullo_epi32(lanes, a), c);
    }
    s = uint32_t(_mm256_extract_epi32(lanes, 7));
    return i;
}
} // namespace
#endif

void FXRandFill(int32_t* out, int n)
{
    uint32_t s = crt_rand_state();
    int i = 0;
#if defined(__SSE2__)
    if (n >= kLanes && g_fxTrigLanes == 4)
        i = FillLanes8(out, n, s);
    else if (n >= kLanes)
    {
        uint32_t lanes[kLanes];
        for (int j = 0; j < kLanes; ++j)
            lanes[j] = kStart[j].a * s + kStart[j].c;
        __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes));
        __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes + 4));
        const __m128i a = _mm_set1_epi32(int(kStride.a)), c = _mm_set1_epi32(int(kStride.c));
        const __m128i mask = _mm_set1_epi32(0x7FFF);
        for (;;)
        {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                             _mm_and_si128(_mm_srli_epi32(lo, 16), mask));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 4),
                             _mm_and_si128(_mm_srli_epi32(hi, 16), mask));
            i += kLanes;
            if (n - i < kLanes)
                break;
            lo = _mm_add_epi32(MulLow(lo, a), c);
            hi = _mm_add_epi32(MulLow(hi, a), c);
        }
        // The last lane holds the state of the last draw made.
        s = uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(hi, _MM_SHUFFLE(3, 3, 3, 3))));
    }
#endif
    for (; i < n; ++i)
    {
        s = s * kMul + kAdd;
        out[i] = Value(s);
    }
    crt_srand(s);
}

void FXRandSkip(uint32_t n)
{
    const tJump jump = n <= uint32_t(kReach) ? kJumps.of[n] : Power(n);
    crt_srand(jump.a * crt_rand_state() + jump.c);
}
