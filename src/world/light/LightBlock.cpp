// The check of the static light block.

#include "world/light/LightBlock.h"

#include "world/light/BaseLight.h"

#include <cstdio>
#include <vector>

// Checks a static light block by walking it light by light, the way cLightEngine::Load reads it
// later. StaticLightRecordSize gives the step for a type and link count and must agree with the
// size the light reports itself, or the two walks part. On the way the walk gathers the bits
// linked to each surface; only after the last light can the highest light map of a surface be
// compared with the level's count.
int StaticLightRecordSize(int type, int64_t links)
{
    // Four bytes for the link count and eight per link, a surface and a bit: 3 links add 28 bytes
    // to the base record.
    const int64_t base = kLightBaseRecordSize + 4 + 8 * links;
    switch (type)
    {
    case LIGHT_POINT_RADIAL:
        return (int)base;
    case LIGHT_POINT_SPOT:
        return (int)(base + 20);
    case LIGHT_DIRECTIONAL:
        return (int)(base + 12);
    default:
        return -1;
    }
}

// Returns from the function that uses it and needs why and whySize in scope there. The do-while
// makes it one statement under an unbraced if.
#define BLOCK_FAIL(...)                                                                            \
    do                                                                                             \
    {                                                                                              \
        if (why && whySize)                                                                        \
            snprintf(why, whySize, __VA_ARGS__);                                                   \
        return 0;                                                                                  \
    } while (0)

int CheckStaticLightBlock(const uint8_t* block, int size, const tBspSurface* surfaces,
                          int surfaceCount, int lightMapCount, char* why, size_t whySize)
{
    if (!block || size < 20)
        BLOCK_FAIL("%d bytes hold no light count", size);
    const int32_t count = ReadLightInt(block + 16);
    // Every light takes at least its type word and a record without links.
    if (count < 0 || (int64_t)count * (4 + kLightBaseRecordSize + 4) > (int64_t)size - 20)
        BLOCK_FAIL("%d lights do not fit %d bytes", count, size);
    std::vector<uint32_t> bits(surfaceCount > 0 ? (size_t)surfaceCount : 0, 0);
    std::vector<uint8_t> linked(bits.size(), 0);
    int64_t at = 20;
    bool otherSeen = false;
    for (int i = 0; i < count; ++i)
    {
        // Covers the type word and the link count, the two values read before the record's full
        // size is known.
        if (at + 4 + kLightBaseRecordSize + 4 > size)
            BLOCK_FAIL("light %d does not fit the block", i);
        const int32_t type = ReadLightInt(block + at);
        if (type != LIGHT_POINT_RADIAL && type != LIGHT_POINT_SPOT && type != LIGHT_DIRECTIONAL)
            BLOCK_FAIL("light %d has type %d", i, type);
        // LightsOnBound takes the first m_directionalCount lights as the directional ones, which
        // holds only in this order.
        if (type == LIGHT_DIRECTIONAL && otherSeen)
            BLOCK_FAIL("directional light %d stands after another light", i);
        if (type != LIGHT_DIRECTIONAL)
            otherSeen = true;
        const uint8_t* record = block + at + 4;
        const int32_t links = ReadLightInt(record + kLightBaseRecordSize);
        if (links < 0 || links > (size - at) / 8)
            BLOCK_FAIL("light %d has %d links", i, links);
        const int recordSize = StaticLightRecordSize(type, links);
        if (at + 4 + recordSize > size)
            BLOCK_FAIL("light %d with %d links does not fit the block", i, links);
        for (int k = 0; k < links; ++k)
        {
            const int32_t surface = ReadLightInt(record + kLightBaseRecordSize + 4 + k * 8);
            const int32_t bit = ReadLightInt(record + kLightBaseRecordSize + 8 + k * 8);
            // Stands before the read of surfaces, so a null pointer with a count of 0 is not
            // dereferenced.
            if (surface < 0 || surface >= surfaceCount)
                BLOCK_FAIL("light %d links surface %d of %d", i, surface, surfaceCount);
            if (bit < 0 || bit > 31)
                BLOCK_FAIL("light %d links surface %d with bit %d", i, surface, bit);
            if (surfaces[surface].m_firstLightMap < 0)
                BLOCK_FAIL("light %d links surface %d, which has no light map", i, surface);
            // Bits 0 and 2 on one surface give 5; with first record 10, record 15 must exist.
            bits[surface] |= 1u << bit;
            linked[surface] = 1;
        }
        at += 4 + recordSize;
    }
    if (at != size && at + 4 != size)
        BLOCK_FAIL("%d lights end at byte %lld of %d", count, (long long)at, size);
    for (size_t s = 0; s < bits.size(); ++s)
        if (linked[s] && (int64_t)surfaces[s].m_firstLightMap + bits[s] >= lightMapCount)
            BLOCK_FAIL("surface %zu: variant %u after record %d passes the %d records", s,
                       bits[s], surfaces[s].m_firstLightMap, lightMapCount);
    return 1;
}
