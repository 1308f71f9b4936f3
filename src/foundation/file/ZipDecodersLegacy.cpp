// The methods of the early PKZIP versions: shrink (1), reduce (2 to 5) and implode (6).
// Rare in data, so these aim at being exact and safe rather than fast; each runs until the
// declared size is produced and treats any use of bits past the compressed data as truncation.
#include <cstring>

#include "foundation/debug/Guard.h"
#include "foundation/file/ZipDecoders.h"

namespace
{
// Shrink: LZW codes of 9 to 13 bits; 256 is the control code.
constexpr uint32_t kShrinkCodes = 8192;
constexpr uint32_t kShrinkFirstFree = 257;
constexpr uint16_t kShrinkFree = 0xFFFF;
constexpr uint32_t kShrinkMaxCodeSize = 13;
// The longest expansion: a chain through every table entry plus the literal and one more.
constexpr uint32_t kShrinkStackSize = kShrinkCodes + 2;

// Reduce: 256 follower sets of a count and up to 32 bytes.
constexpr uint32_t kReduceSetSize = 33;
constexpr uint8_t kReduceEscape = 144;
// Bits of a follower index for a set of n followers.
constexpr uint8_t kReduceIndexBits[33] = {0, 1, 1, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4,
                                          5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5};

// Implode: look-up tables over the next 8 bits, with second-level tables for longer codes.
// Entries: the value in bits 16-31, the bits to drop in bits 0-7; a link has kExLink, the
// start of its table in bits 16-31 and its width in bits 8-11. A complete code of n values
// needs at most 256 + (n / 9) * 256 + 256 entries (each second-level table of 2^k entries
// holds at least k + 1 codes).
constexpr uint32_t kExLink = 0x2000;
constexpr uint32_t kExMainBits = 8;
constexpr uint32_t kExLiteralTableSize = 256 + 28 * 256 + 256;
constexpr uint32_t kExSmallTableSize = 256 + 7 * 256 + 256;

inline uint32_t Reverse16(uint32_t v)
{
    v = ((v >> 1) & 0x5555) | ((v & 0x5555) << 1);
    v = ((v >> 2) & 0x3333) | ((v & 0x3333) << 2);
    v = ((v >> 4) & 0x0F0F) | ((v & 0x0F0F) << 4);
    v = ((v >> 8) & 0x00FF) | ((v & 0x00FF) << 8);
    return v;
}
}

eZipResult cZipDecoders::EShrunk()
{
    GUARD("cZipDecoders::EShrunk");
    if (m_out == m_outEnd)
        return ZIP_OK;
    uint8_t* scratch = Scratch(kShrinkCodes * 3 + kShrinkStackSize);
    uint16_t* prefix = reinterpret_cast<uint16_t*>(scratch);
    uint8_t* suffix = scratch + kShrinkCodes * 2;
    uint8_t* stack = suffix + kShrinkCodes;
    for (uint32_t c = 0; c < kShrinkCodes; ++c)
    {
        prefix[c] = c < kShrinkFirstFree ? 0 : kShrinkFree;
        suffix[c] = static_cast<uint8_t>(c);
    }

    uint32_t codeSize = 9;
    uint32_t freeCode = kShrinkFirstFree;
    uint32_t previous = GetBits(codeSize);
    if (Overread())
        return Truncated();
    if (previous > 255)
        return Fail(ZIP_BAD_DATA, "shrunk data does not start with a literal");
    uint8_t lastChar = static_cast<uint8_t>(previous);
    *m_out++ = lastChar;

    while (m_out < m_outEnd)
    {
        uint32_t code = GetBits(codeSize);
        if (Overread())
            return Truncated();
        if (code == 256)
        {
            uint32_t sub = GetBits(codeSize);
            if (Overread())
                return Truncated();
            if (sub == 1)
            {
                if (++codeSize > kShrinkMaxCodeSize)
                    return Fail(ZIP_BAD_DATA, "shrink code size past 13 bits");
            }
            else if (sub == 2)
            {
                // Partial clear: every entry that is no used entry's prefix becomes free. The
                // whole table is scanned, so a prefix is never freed under a used entry.
                bool isPrefix[kShrinkCodes] = {};
                for (uint32_t c = kShrinkFirstFree; c < kShrinkCodes; ++c)
                    if (prefix[c] != kShrinkFree && prefix[c] >= kShrinkFirstFree)
                        isPrefix[prefix[c]] = true;
                for (uint32_t c = kShrinkFirstFree; c < kShrinkCodes; ++c)
                    if (!isPrefix[c])
                        prefix[c] = kShrinkFree;
                freeCode = kShrinkFirstFree;
                while (freeCode < kShrinkCodes && prefix[freeCode] != kShrinkFree)
                    ++freeCode;
            }
            else
                return Fail(ZIP_BAD_DATA, "unknown shrink control code");
            continue;
        }

        // Expand the code backwards onto the stack.
        uint8_t* top = stack + kShrinkStackSize;
        uint32_t c = code;
        if (c >= kShrinkFirstFree && prefix[c] == kShrinkFree)
        {
            // Only the entry this very step defines may be used before it exists.
            if (c != freeCode)
                return Fail(ZIP_BAD_DATA, "shrink code not in the table");
            *--top = lastChar;
            c = previous;
        }
        while (c >= kShrinkFirstFree)
        {
            if (prefix[c] == kShrinkFree || top == stack + 1)
                return Fail(ZIP_BAD_DATA, "broken shrink code chain");
            *--top = suffix[c];
            c = prefix[c];
        }
        *--top = static_cast<uint8_t>(c);
        lastChar = *top;
        uint64_t n = static_cast<uint64_t>(stack + kShrinkStackSize - top);
        if (n > static_cast<uint64_t>(m_outEnd - m_out))
            return Fail(ZIP_TOO_LONG, "data runs past the declared size");
        memcpy(m_out, top, n);
        m_out += n;

        if (freeCode < kShrinkCodes)
        {
            prefix[freeCode] = static_cast<uint16_t>(previous);
            suffix[freeCode] = lastChar;
            ++freeCode;
            while (freeCode < kShrinkCodes && prefix[freeCode] != kShrinkFree)
                ++freeCode;
        }
        previous = code;
    }
    return ZIP_OK;
    UNGUARD;
}

eZipResult cZipDecoders::EExpand(uint32_t factor)
{
    GUARD("cZipDecoders::EExpand");
    if (m_out == m_outEnd)
        return ZIP_OK;
    uint8_t* sets = Scratch(256 * kReduceSetSize);
    for (int s = 255; s >= 0; --s)
    {
        uint8_t* set = sets + s * kReduceSetSize;
        uint32_t count = GetBits(6);
        if (count > 32)
            return Overread() ? Truncated() : Fail(ZIP_BAD_DATA, "follower set larger than 32");
        set[0] = static_cast<uint8_t>(count);
        for (uint32_t i = 1; i <= count; ++i)
            set[i] = static_cast<uint8_t>(GetBits(8));
        if (Overread())
            return Truncated();
    }

    const uint32_t lengthMask = 0xFFu >> factor;   // 0x7F, 0x3F, 0x1F, 0x0F
    const uint32_t distanceShift = 8 - factor;     // 7, 6, 5, 4
    uint32_t last = 0;
    uint32_t state = 0;
    uint32_t v = 0;
    uint32_t length = 0;
    while (m_out < m_outEnd)
    {
        const uint8_t* set = sets + last * kReduceSetSize;
        uint32_t count = set[0];
        uint32_t c;
        if (count == 0 || GetBits(1))
            c = GetBits(8);
        else
        {
            uint32_t index = GetBits(kReduceIndexBits[count]);
            if (index >= count)
                return Overread() ? Truncated() : Fail(ZIP_BAD_DATA, "follower index out of range");
            c = set[1 + index];
        }
        if (Overread())
            return Truncated();
        last = c;

        switch (state)
        {
        case 0:
            if (c != kReduceEscape)
                *m_out++ = static_cast<uint8_t>(c);
            else
                state = 1;
            break;
        case 1:
            if (c == 0)
            {
                *m_out++ = kReduceEscape;
                state = 0;
            }
            else
            {
                v = c;
                length = c & lengthMask;
                state = length == lengthMask ? 2 : 3;
            }
            break;
        case 2:
            length += c;
            state = 3;
            break;
        default:
        {
            uint64_t distance = uint64_t(v >> distanceShift) * 256 + c + 1;
            eZipResult result = CopyBack(distance, length + 3);
            if (result != ZIP_OK)
                return result;
            state = 0;
            break;
        }
        }
    }
    return ZIP_OK;
    UNGUARD;
}

eZipResult cZipDecoders::ExLoadTree(uint32_t* table, uint32_t tableSize, uint32_t count)
{
    GUARD("cZipDecoders::ExLoadTree");
    // The description: a byte holding the number of bytes that follow minus one; each byte
    // gives a bit length (low 4 bits + 1) for (high 4 bits + 1) consecutive values.
    uint8_t lens[256];
    uint32_t bytes = GetBits(8) + 1;
    uint32_t values = 0;
    for (uint32_t i = 0; i < bytes; ++i)
    {
        uint32_t b = GetBits(8);
        uint32_t len = (b & 15) + 1;
        uint32_t repeat = (b >> 4) + 1;
        if (Overread())
            return Truncated();
        if (repeat > count - values)
            return Fail(ZIP_BAD_DATA, "implode tree describes more values than it holds");
        memset(lens + values, static_cast<int>(len), repeat);
        values += repeat;
    }
    if (values != count)
        return Fail(ZIP_BAD_DATA, "implode tree describes fewer values than it holds");

    // Only a complete code decodes every bit pattern; the compressors write nothing else.
    uint32_t kraft = 0;
    for (uint32_t v = 0; v < count; ++v)
        kraft += 1u << (16 - lens[v]);
    if (kraft != 1u << 16)
        return Fail(ZIP_BAD_DATA, "implode tree is not a complete code");

    // Sort by bit length, then value; codes are handed out from the longest to the shortest.
    uint32_t lengthCount[17] = {};
    for (uint32_t v = 0; v < count; ++v)
        ++lengthCount[lens[v]];
    uint32_t offset[17];
    offset[1] = 0;
    for (uint32_t len = 1; len < 16; ++len)
        offset[len + 1] = offset[len] + lengthCount[len];
    uint8_t sorted[256];
    for (uint32_t v = 0; v < count; ++v)
        sorted[offset[lens[v]]++] = static_cast<uint8_t>(v);
    uint32_t codes[256];
    uint32_t code = 0;
    uint32_t increment = 0;
    uint32_t lastLength = 0;
    for (int i = static_cast<int>(count) - 1; i >= 0; --i)
    {
        uint32_t v = sorted[i];
        code += increment;
        if (lens[v] != lastLength)
        {
            lastLength = lens[v];
            increment = 1u << (16 - lastLength);
        }
        // The stream gives the code's highest bit first: reversed, it indexes the table.
        codes[v] = Reverse16(code & 0xFFFF);
    }

    // Second-level tables, one per 8-bit prefix of the longer codes, as wide as its longest.
    uint8_t subBits[256] = {};
    for (uint32_t v = 0; v < count; ++v)
        if (lens[v] > kExMainBits)
        {
            uint32_t p = codes[v] & 0xFF;
            uint32_t bits = lens[v] - kExMainBits;
            if (bits > subBits[p])
                subBits[p] = static_cast<uint8_t>(bits);
        }
    uint32_t next = 1u << kExMainBits;
    for (uint32_t p = 0; p < 256; ++p)
    {
        table[p] = 0;
        if (subBits[p])
        {
            if (next + (1u << subBits[p]) > tableSize)
                return Fail(ZIP_BAD_DATA, "implode tree too large");
            table[p] = kExLink | (next << 16) | (uint32_t(subBits[p]) << 8) | kExMainBits;
            next += 1u << subBits[p];
        }
    }
    for (uint32_t v = 0; v < count; ++v)
    {
        uint32_t len = lens[v];
        if (len <= kExMainBits)
        {
            for (uint32_t j = codes[v]; j < 256; j += 1u << len)
                table[j] = (v << 16) | len;
        }
        else
        {
            uint32_t link = table[codes[v] & 0xFF];
            uint32_t start = link >> 16;
            uint32_t width = (link >> 8) & 0xF;
            uint32_t subLen = len - kExMainBits;
            for (uint32_t j = codes[v] >> kExMainBits; j < (1u << width); j += 1u << subLen)
                table[start + j] = (v << 16) | subLen;
        }
    }
    return ZIP_OK;
    UNGUARD;
}

uint32_t cZipDecoders::ExRead(const uint32_t* table)
{
    NeedBits(16);
    uint32_t e = table[PeekBits(kExMainBits)];
    if (e & kExLink)
    {
        DropBits(kExMainBits);
        e = table[(e >> 16) + PeekBits((e >> 8) & 0xF)];
    }
    DropBits(e & 0xFF);
    return e >> 16;
}

eZipResult cZipDecoders::EExplode(uint32_t flags)
{
    GUARD("cZipDecoders::EExplode");
    if (m_out == m_outEnd)
        return ZIP_OK;
    const bool bigWindow = (flags & 2) != 0;
    const bool literalTree = (flags & 4) != 0;
    const uint32_t lowBits = bigWindow ? 7 : 6;
    const uint32_t minMatch = literalTree ? 3 : 2;

    uint32_t* tables = reinterpret_cast<uint32_t*>(
        Scratch((kExLiteralTableSize + 2 * kExSmallTableSize) * sizeof(uint32_t)));
    uint32_t* literals = tables;
    uint32_t* lengths = literals + kExLiteralTableSize;
    uint32_t* distances = lengths + kExSmallTableSize;
    eZipResult result;
    if (literalTree && (result = ExLoadTree(literals, kExLiteralTableSize, 256)) != ZIP_OK)
        return result;
    if ((result = ExLoadTree(lengths, kExSmallTableSize, 64)) != ZIP_OK)
        return result;
    if ((result = ExLoadTree(distances, kExSmallTableSize, 64)) != ZIP_OK)
        return result;

    while (m_out < m_outEnd)
    {
        if (GetBits(1))
        {
            uint32_t c = literalTree ? ExRead(literals) : GetBits(8);
            if (Overread())
                return Truncated();
            *m_out++ = static_cast<uint8_t>(c);
            continue;
        }
        uint32_t low = GetBits(lowBits);
        uint32_t high = ExRead(distances);
        uint32_t length = ExRead(lengths);
        if (length == 63)
            length += GetBits(8);
        if (Overread())
            return Truncated();
        uint64_t distance = ((uint64_t(high) << lowBits) | low) + 1;
        if ((result = CopyBack(distance, length + minMatch)) != ZIP_OK)
            return result;
    }
    return ZIP_OK;
    UNGUARD;
}
