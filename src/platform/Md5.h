#pragma once
// The MD5 message digest of RFC 1321. Passwords and parental-lock codes are compared, stored and
// sent as these 16-byte digests, so the result must match every other MD5 bit for bit: the
// state and the bit count are exact 32-bit words whatever the width of `long`.
//
// Usage: MD5Init, MD5Update as often as needed (pieces of any size), MD5Final. MD5Final wipes
// the context so no trace of the digested text stays in memory.

#include <cstddef>
#include <cstdint>

struct tMD5Context
{
    uint32_t m_state[4];  // A, B, C, D
    uint32_t m_count[2];  // message length in bits, low word first
    uint8_t m_buffer[64]; // the bytes of the block not yet complete
};
static_assert(sizeof(tMD5Context) == 88);

void MD5Init(tMD5Context* context);
void MD5Update(tMD5Context* context, const void* input, size_t count);
void MD5Final(uint8_t digest[16], tMD5Context* context);
// The 64-step compression of one 64-byte block into the state.
void MD5Transform(uint32_t state[4], const uint8_t block[64]);
