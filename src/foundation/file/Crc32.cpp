#include "foundation/file/Crc32.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace
{
// Slicing by eight: table k gives the CRC of a byte followed by k zero bytes, so eight input
// bytes fold into the register with eight independent look-ups per step.
struct tCrcTables
{
    uint32_t m_t[8][256];
};

constexpr tCrcTables MakeCrcTables()
{
    tCrcTables r{};
    for (uint32_t i = 0; i < 256; ++i)
    {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        r.m_t[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; ++i)
        for (int s = 1; s < 8; ++s)
            r.m_t[s][i] = (r.m_t[s - 1][i] >> 8) ^ r.m_t[0][r.m_t[s - 1][i] & 0xFF];
    return r;
}

constexpr tCrcTables kCrc = MakeCrcTables();

#if defined(__x86_64__) || defined(__i386__)
// Folding with carry-less multiplication: four 128-bit lanes take 64 bytes a step, as the
// slice-by-eight tables take 8, then fold into one lane, to 64 and 32 bits, and a Barrett
// reduction gives the register. The constants are powers of x modulo the polynomial (x^(4*128
// +- 32) and x^(128 +- 32) for the folds, x^64 for the last one), and the polynomial with its
// Barrett quotient, all bit-reflected. Takes and returns the inverted register; size is at
// least 64 and a multiple of 16.
__attribute__((target("pclmul,sse4.1"))) inline __m128i FoldLane(__m128i lane, __m128i next, __m128i k)
{
    const __m128i low = _mm_clmulepi64_si128(lane, k, 0x00);
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(lane, k, 0x11), low), next);
}

// The four lanes from their first 64 bytes (already holding the register) on: the 64-byte
// steps, then down to the 32-bit register. size is a multiple of 16.
__attribute__((target("pclmul,sse4.1"))) uint32_t FoldClmulLanes(__m128i x1, __m128i x2, __m128i x3,
                                                                 __m128i x4, const uint8_t* p, size_t size)
{
    const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124);
    const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);

    while (size >= 64)
    {
        const __m128i f1 = _mm_clmulepi64_si128(x1, k1k2, 0x00);
        const __m128i f2 = _mm_clmulepi64_si128(x2, k1k2, 0x00);
        const __m128i f3 = _mm_clmulepi64_si128(x3, k1k2, 0x00);
        const __m128i f4 = _mm_clmulepi64_si128(x4, k1k2, 0x00);
        x1 = _mm_xor_si128(_mm_clmulepi64_si128(x1, k1k2, 0x11), f1);
        x2 = _mm_xor_si128(_mm_clmulepi64_si128(x2, k1k2, 0x11), f2);
        x3 = _mm_xor_si128(_mm_clmulepi64_si128(x3, k1k2, 0x11), f3);
        x4 = _mm_xor_si128(_mm_clmulepi64_si128(x4, k1k2, 0x11), f4);
        x1 = _mm_xor_si128(x1, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        x2 = _mm_xor_si128(x2, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)));
        x3 = _mm_xor_si128(x3, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)));
        x4 = _mm_xor_si128(x4, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48)));
        p += 64;
        size -= 64;
    }
    // One lane: fold each into the next, then the remaining 16-byte blocks.
    x1 = FoldLane(x1, x2, k3k4);
    x1 = FoldLane(x1, x3, k3k4);
    x1 = FoldLane(x1, x4, k3k4);
    for (; size >= 16; p += 16, size -= 16)
        x1 = FoldLane(x1, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), k3k4);
    // 128 to 64 bits, then to 32 bits with x^64.
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k3k4, 0x10));
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5, 0x00), _mm_srli_si128(x1, 4));
    // Barrett reduction to the 32-bit register.
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), poly, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), poly, 0x00);
    return uint32_t(_mm_extract_epi32(_mm_xor_si128(x1, t), 1));
}

__attribute__((target("pclmul,sse4.1"))) uint32_t FoldClmul(const uint8_t* p, size_t size, uint32_t c)
{
    __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i x3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    const __m128i x4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48));
    x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(int(c)));
    return FoldClmulLanes(x1, x2, x3, x4, p + 64, size - 64);
}

// The same fold four times wider where the processor multiplies 512-bit registers: sixteen
// 128-bit lanes take 256 bytes a step (x^(2048 +- 32)), then fold into four lanes (x^(512 +- 32))
// and finish as above. size is at least 256 and a multiple of 16.
#define ZR_CRC_WIDE_TARGET __attribute__((target("vpclmulqdq,avx512f,pclmul,sse4.1")))
ZR_CRC_WIDE_TARGET inline __m512i FoldWide(__m512i lanes, __m512i next, __m512i k)
{
    return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(lanes, k, 0x00),
                                     _mm512_clmulepi64_epi128(lanes, k, 0x11), next, 0x96);
}

ZR_CRC_WIDE_TARGET uint32_t FoldClmulWide(const uint8_t* p, size_t size, uint32_t c)
{
    const __m512i k2048 = _mm512_set_epi64(0x01322d1430, 0x011542778a, 0x01322d1430, 0x011542778a,
                                           0x01322d1430, 0x011542778a, 0x01322d1430, 0x011542778a);
    const __m512i k512 = _mm512_set_epi64(0x01c6e41596, 0x0154442bd4, 0x01c6e41596, 0x0154442bd4,
                                          0x01c6e41596, 0x0154442bd4, 0x01c6e41596, 0x0154442bd4);
    __m512i x0 = _mm512_loadu_si512(p);
    __m512i x1 = _mm512_loadu_si512(p + 64);
    __m512i x2 = _mm512_loadu_si512(p + 128);
    __m512i x3 = _mm512_loadu_si512(p + 192);
    x0 = _mm512_xor_si512(x0, _mm512_zextsi128_si512(_mm_cvtsi32_si128(int(c))));
    p += 256;
    size -= 256;
    while (size >= 256)
    {
        x0 = FoldWide(x0, _mm512_loadu_si512(p), k2048);
        x1 = FoldWide(x1, _mm512_loadu_si512(p + 64), k2048);
        x2 = FoldWide(x2, _mm512_loadu_si512(p + 128), k2048);
        x3 = FoldWide(x3, _mm512_loadu_si512(p + 192), k2048);
        p += 256;
        size -= 256;
    }
    x1 = FoldWide(x0, x1, k512);
    x2 = FoldWide(x1, x2, k512);
    x3 = FoldWide(x2, x3, k512);
    alignas(64) uint8_t lanes[64];
    _mm512_store_si512(lanes, x3);
    // No upper register halves left in use: every SSE instruction after this, ours and every
    // library's, would otherwise pay for them until the next clearing. The lanes go through
    // memory so that no wide register has to live across the clearing.
    asm volatile("" ::: "memory");
    _mm256_zeroupper();
    asm volatile("" ::: "memory");
    return FoldClmulLanes(_mm_load_si128(reinterpret_cast<const __m128i*>(lanes)),
                          _mm_load_si128(reinterpret_cast<const __m128i*>(lanes + 16)),
                          _mm_load_si128(reinterpret_cast<const __m128i*>(lanes + 32)),
                          _mm_load_si128(reinterpret_cast<const __m128i*>(lanes + 48)), p, size);
}
#undef ZR_CRC_WIDE_TARGET

bool HasWideClmul()
{
    static const bool has = __builtin_cpu_supports("vpclmulqdq") && __builtin_cpu_supports("avx512f");
    return has;
}

bool HasClmul()
{
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return has;
}
#endif
}

uint32_t Crc32Update(uint32_t crc, const void* data, size_t size)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t c = ~crc;
#if defined(__x86_64__) || defined(__i386__)
    // Archive entries are checked whole: large blocks take the multiplying fold.
    if (size >= 64 && HasClmul())
    {
        const size_t blocks = size & ~size_t(15);
        c = blocks >= 256 && HasWideClmul() ? FoldClmulWide(p, blocks, c) : FoldClmul(p, blocks, c);
        p += blocks;
        size -= blocks;
    }
#endif
    while (size >= 8)
    {
        uint64_t v;
        memcpy(&v, p, 8);   // little-endian machine: the first byte lands in the low bits
        v ^= c;
        c = kCrc.m_t[7][v & 0xFF] ^ kCrc.m_t[6][(v >> 8) & 0xFF] ^ kCrc.m_t[5][(v >> 16) & 0xFF] ^
            kCrc.m_t[4][(v >> 24) & 0xFF] ^ kCrc.m_t[3][(v >> 32) & 0xFF] ^
            kCrc.m_t[2][(v >> 40) & 0xFF] ^ kCrc.m_t[1][(v >> 48) & 0xFF] ^ kCrc.m_t[0][v >> 56];
        p += 8;
        size -= 8;
    }
    while (size--)
        c = kCrc.m_t[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
    return ~c;
}
