/*
 * Computes MD5 digests incrementally. MD5Init loads the starting state, MD5Update counts the input
 * and feeds it to Compress in 64-byte blocks, and MD5Final pads the message, writes the state out
 * as 16 bytes and clears the context. A partial block waits in the context's buffer between
 * updates, and its fill level is not stored but derived from the bit count, so the count and the
 * buffer must change together. Words are read and written low byte first through the two
 * little-endian helpers.
 */
#include "platform/Md5.h"

#include <bit>
#include <cstring>

namespace
{
inline uint32_t LoadLittle32(const uint8_t* p)
{
    // Byte by byte so the result does not depend on the host's byte order; compilers turn it
    // into one load on little-endian machines.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The inverse of LoadLittle32: the low byte goes first, so 0x67452301 is stored as 01 23 45 67.
inline void StoreLittle32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// The four auxiliary functions, in forms that need fewer operations than RFC 1321's but give
// the same bits. G's two terms never share a set bit, so they can be added.
#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
// The second round's step. It expands to two statements without braces, so it cannot stand as the
// body of an unbraced if or loop.
#define MD5_G_STEP(a, b, c, d, x, s, t)                                                            \
    a += ((d) & (b)) + (~(d) & (c)) + (x) + (t);                                                   \
    a = std::rotl(a, s) + (b)
// One step of the other three rounds: f mixes the three words that stay, and the result replaces
// the word passed as a. The sums wrap modulo 2^32, which the algorithm relies on.
#define MD5_STEP(f, a, b, c, d, x, s, t)                                                           \
    a += f((b), (c), (d)) + (x) + (t);                                                             \
    a = std::rotl(a, s) + (b)
#define MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))

// Compresses count consecutive blocks. Kept apart from the guarded entry point so a long update
// pays the guard once, not per block.
void Compress(uint32_t state[4], const uint8_t* blocks, size_t count)
{
    // The working words live in locals across all the blocks and go back to state once, after the
    // loop. With a count of 0 the state comes out unchanged.
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (; count > 0; --count, blocks += 64)
    {
        uint32_t x[16];
        for (int i = 0; i < 16; ++i)
            x[i] = LoadLittle32(blocks + 4 * i);
        // The state before this block, added back in after the last step.
        const uint32_t a0 = a, b0 = b, c0 = c, d0 = d;

        // Round one takes the words in order. The roles rotate by one place each step, so the word
        // just written is the next step's b; the order of the lines is therefore part of the
        // algorithm.
        MD5_STEP(MD5_F, a, b, c, d, x[0], 7, 0xd76aa478);
        MD5_STEP(MD5_F, d, a, b, c, x[1], 12, 0xe8c7b756);
        MD5_STEP(MD5_F, c, d, a, b, x[2], 17, 0x242070db);
        MD5_STEP(MD5_F, b, c, d, a, x[3], 22, 0xc1bdceee);
        MD5_STEP(MD5_F, a, b, c, d, x[4], 7, 0xf57c0faf);
        MD5_STEP(MD5_F, d, a, b, c, x[5], 12, 0x4787c62a);
        MD5_STEP(MD5_F, c, d, a, b, x[6], 17, 0xa8304613);
        MD5_STEP(MD5_F, b, c, d, a, x[7], 22, 0xfd469501);
        MD5_STEP(MD5_F, a, b, c, d, x[8], 7, 0x698098d8);
        MD5_STEP(MD5_F, d, a, b, c, x[9], 12, 0x8b44f7af);
        MD5_STEP(MD5_F, c, d, a, b, x[10], 17, 0xffff5bb1);
        MD5_STEP(MD5_F, b, c, d, a, x[11], 22, 0x895cd7be);
        MD5_STEP(MD5_F, a, b, c, d, x[12], 7, 0x6b901122);
        MD5_STEP(MD5_F, d, a, b, c, x[13], 12, 0xfd987193);
        MD5_STEP(MD5_F, c, d, a, b, x[14], 17, 0xa679438e);
        MD5_STEP(MD5_F, b, c, d, a, x[15], 22, 0x49b40821);

        // Round two takes word (5i + 1) mod 16 at step i: 1, 6, 11, then 16 mod 16 = 0.
        MD5_G_STEP(a, b, c, d, x[1], 5, 0xf61e2562);
        MD5_G_STEP(d, a, b, c, x[6], 9, 0xc040b340);
        MD5_G_STEP(c, d, a, b, x[11], 14, 0x265e5a51);
        MD5_G_STEP(b, c, d, a, x[0], 20, 0xe9b6c7aa);
        MD5_G_STEP(a, b, c, d, x[5], 5, 0xd62f105d);
        MD5_G_STEP(d, a, b, c, x[10], 9, 0x02441453);
        MD5_G_STEP(c, d, a, b, x[15], 14, 0xd8a1e681);
        MD5_G_STEP(b, c, d, a, x[4], 20, 0xe7d3fbc8);
        MD5_G_STEP(a, b, c, d, x[9], 5, 0x21e1cde6);
        MD5_G_STEP(d, a, b, c, x[14], 9, 0xc33707d6);
        MD5_G_STEP(c, d, a, b, x[3], 14, 0xf4d50d87);
        MD5_G_STEP(b, c, d, a, x[8], 20, 0x455a14ed);
        MD5_G_STEP(a, b, c, d, x[13], 5, 0xa9e3e905);
        MD5_G_STEP(d, a, b, c, x[2], 9, 0xfcefa3f8);
        MD5_G_STEP(c, d, a, b, x[7], 14, 0x676f02d9);
        MD5_G_STEP(b, c, d, a, x[12], 20, 0x8d2a4c8a);

        // Round three takes word (3i + 5) mod 16: 5, 8, 11, 14, then 17 mod 16 = 1.
        MD5_STEP(MD5_H, a, b, c, d, x[5], 4, 0xfffa3942);
        MD5_STEP(MD5_H, d, a, b, c, x[8], 11, 0x8771f681);
        MD5_STEP(MD5_H, c, d, a, b, x[11], 16, 0x6d9d6122);
        MD5_STEP(MD5_H, b, c, d, a, x[14], 23, 0xfde5380c);
        MD5_STEP(MD5_H, a, b, c, d, x[1], 4, 0xa4beea44);
        MD5_STEP(MD5_H, d, a, b, c, x[4], 11, 0x4bdecfa9);
        MD5_STEP(MD5_H, c, d, a, b, x[7], 16, 0xf6bb4b60);
        MD5_STEP(MD5_H, b, c, d, a, x[10], 23, 0xbebfbc70);
        MD5_STEP(MD5_H, a, b, c, d, x[13], 4, 0x289b7ec6);
        MD5_STEP(MD5_H, d, a, b, c, x[0], 11, 0xeaa127fa);
        MD5_STEP(MD5_H, c, d, a, b, x[3], 16, 0xd4ef3085);
        MD5_STEP(MD5_H, b, c, d, a, x[6], 23, 0x04881d05);
        MD5_STEP(MD5_H, a, b, c, d, x[9], 4, 0xd9d4d039);
        MD5_STEP(MD5_H, d, a, b, c, x[12], 11, 0xe6db99e5);
        MD5_STEP(MD5_H, c, d, a, b, x[15], 16, 0x1fa27cf8);
        MD5_STEP(MD5_H, b, c, d, a, x[2], 23, 0xc4ac5665);

        // Round four takes word 7i mod 16: 0, 7, 14, then 21 mod 16 = 5.
        MD5_STEP(MD5_I, a, b, c, d, x[0], 6, 0xf4292244);
        MD5_STEP(MD5_I, d, a, b, c, x[7], 10, 0x432aff97);
        MD5_STEP(MD5_I, c, d, a, b, x[14], 15, 0xab9423a7);
        MD5_STEP(MD5_I, b, c, d, a, x[5], 21, 0xfc93a039);
        MD5_STEP(MD5_I, a, b, c, d, x[12], 6, 0x655b59c3);
        MD5_STEP(MD5_I, d, a, b, c, x[3], 10, 0x8f0ccc92);
        MD5_STEP(MD5_I, c, d, a, b, x[10], 15, 0xffeff47d);
        MD5_STEP(MD5_I, b, c, d, a, x[1], 21, 0x85845dd1);
        MD5_STEP(MD5_I, a, b, c, d, x[8], 6, 0x6fa87e4f);
        MD5_STEP(MD5_I, d, a, b, c, x[15], 10, 0xfe2ce6e0);
        MD5_STEP(MD5_I, c, d, a, b, x[6], 15, 0xa3014314);
        MD5_STEP(MD5_I, b, c, d, a, x[13], 21, 0x4e0811a1);
        MD5_STEP(MD5_I, a, b, c, d, x[4], 6, 0xf7537e82);
        MD5_STEP(MD5_I, d, a, b, c, x[11], 10, 0xbd3af235);
        MD5_STEP(MD5_I, c, d, a, b, x[2], 15, 0x2ad7d2bb);
        MD5_STEP(MD5_I, b, c, d, a, x[9], 21, 0xeb86d391);

        // Adding the earlier state chains this block to the ones before it; without it the steps
        // could be run backwards.
        a += a0;
        b += b0;
        c += c0;
        d += d0;
    }
    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
}
} // namespace

void MD5Init(tMD5Context* context)
{
    // The starting state fixed by RFC 1321; any other value gives digests that match no other MD5.
    context->m_state[0] = 0x67452301;
    context->m_state[1] = 0xefcdab89;
    context->m_state[2] = 0x98badcfe;
    context->m_state[3] = 0x10325476;
    context->m_count[0] = 0;
    context->m_count[1] = 0;
}

void MD5Update(tMD5Context* context, const void* input, size_t count)
{
    // Leaving here means input is not touched for an empty piece, so it may be null then.
    if (count == 0)
        return;
    const uint8_t* bytes = static_cast<const uint8_t*>(input);
    // Bits to bytes, then the position within the block: after 70 bytes the count is 560, and 70 &
    // 63 = 6 bytes wait in the buffer. The low count word is enough for this.
    const size_t used = (context->m_count[0] >> 3) & 0x3F;

    // The bit length is kept modulo 2^64, as RFC 1321 prescribes.
    const uint64_t bits =
        (uint64_t(context->m_count[1]) << 32 | context->m_count[0]) + (uint64_t(count) << 3);
    context->m_count[0] = uint32_t(bits);
    context->m_count[1] = uint32_t(bits >> 32);

    size_t done = 0;
    if (used > 0)
    {
        // Tops up the waiting block first. With 60 bytes waiting and 10 arriving, 4 complete the
        // block and the other 6 start the next one.
        const size_t room = 64 - used;
        if (count < room)
        {
            memcpy(context->m_buffer + used, bytes, count);
            return;
        }
        memcpy(context->m_buffer + used, bytes, room);
        MD5Transform(context->m_state, context->m_buffer);
        done = room;
    }
    // Whole blocks are compressed straight from the caller's memory, without a copy through the
    // buffer.
    const size_t blocks = (count - done) / 64;
    if (blocks > 0)
    {
        Compress(context->m_state, bytes + done, blocks);
        done += blocks * 64;
    }
    // The buffer is empty at this point, either from the start or because its block was just
    // compressed, so the tail goes to its beginning.
    if (done < count)
        memcpy(context->m_buffer, bytes + done, count - done);
}

void MD5Final(uint8_t digest[16], tMD5Context* context)
{
    // The length is saved before the padding, because the MD5Update calls below advance the count.
    uint8_t length[8];
    StoreLittle32(length, context->m_count[0]);
    StoreLittle32(length + 4, context->m_count[1]);

    // 0x80, then zeros up to 56 bytes modulo 64, then the bit length.
    static const uint8_t padding[64] = {0x80};
    const size_t used = (context->m_count[0] >> 3) & 0x3F;
    // With 3 bytes used, 53 bytes of padding reach 56. With 60 used there is no room left for the
    // length, so 60 bytes run on to 120, in a further block. The result lies between 1 and 64, so
    // the padding array is long enough.
    const size_t padLength = used < 56 ? 56 - used : 120 - used;
    MD5Update(context, padding, padLength);
    // These 8 bytes fill the block exactly, so MD5Update compresses it and the state is final.
    MD5Update(context, length, 8);

    for (int i = 0; i < 4; ++i)
        StoreLittle32(digest + 4 * i, context->m_state[i]);
    // The context needs MD5Init before another message, as zeros are not the starting state.
    memset(context, 0, sizeof *context);
}

// Works on the state alone; a caller that keeps a context has to maintain the count itself.
void MD5Transform(uint32_t state[4], const uint8_t block[64])
{
    Compress(state, block, 1);
}
