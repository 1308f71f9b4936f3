#pragma once
// CRC-32 as zip archives store it (the reflected IEEE 802.3 polynomial 0xEDB88320, register
// inverted before and after). Start with 0 and feed the bytes in any number of pieces:
// Crc32Update(Crc32Update(0, a, n), b, m) equals the CRC-32 of a followed by b.
// Pure function of its arguments; safe on any thread.

#include <cstddef>
#include <cstdint>

uint32_t Crc32Update(uint32_t crc, const void* data, size_t size);
