#include "foundation/file/Crc32.h"

#include <cstring>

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
}

uint32_t Crc32Update(uint32_t crc, const void* data, size_t size)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t c = ~crc;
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
