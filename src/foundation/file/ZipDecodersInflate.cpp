// Method 8, deflate (RFC 1951): the decoder of nearly every entry, so it is built for speed.
//
// Huffman codes are decoded with one table look-up indexed by the next 11 (literal/length),
// 8 (distance) or 7 (code length) bits; longer codes follow one link into a second-level
// table. A table entry carries everything the loop needs: what the symbol is (literal, end of
// block, length or distance base), how many bits the code and its extra bits take, and where
// the extra bits start. The hot loop runs while at least kFastInput input bytes and
// kFastOutput output bytes remain, so inside it the 64-bit bit buffer is topped up with one
// unaligned load and matches are copied a word at a time without bounds checks; near either
// end one symbol at a time goes through the checked path.
#include <cstring>

#include "foundation/debug/Guard.h"
#include "foundation/file/ZipDecoders.h"

namespace
{
// Entry layout: bits 0-7 the bits to consume (code plus extra bits), bits 8-11 the code's
// length (where the extra bits start), bits 12-15 flags, bits 16-31 the value (literal byte,
// length base, distance base, code-length symbol, or the start of a second-level table).
// A second-level link keeps the main table's width in bits 0-7 and its own in bits 8-11.
constexpr uint32_t kEntryLiteral = 0x8000;
constexpr uint32_t kEntryExceptional = 0x4000;   // end of block, link or invalid
constexpr uint32_t kEntrySubtable = 0x2000;
constexpr uint32_t kEntryEnd = 0x1000;
constexpr uint32_t kEntryInvalid = kEntryExceptional | 1;

// The fast loop runs while one more step cannot reach past either end: a step reads one
// 8-byte word of input and writes at most three literals or a 258-byte match plus the copy's
// overshoot.
constexpr ptrdiff_t kFastInput = 16;
constexpr ptrdiff_t kFastOutput = 258 + 48;

constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10,  11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistanceBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                        33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                        1025, 1537, 2049, 3073, 4097, 6145,  8193,  12289, 16385,
                                        24577};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// What each symbol decodes to, before the code's own length is added in.
struct tResults
{
    uint32_t m_lit[288];
    uint32_t m_dist[32];
    uint32_t m_pre[19];
};

constexpr tResults MakeResults()
{
    tResults r{};
    for (uint32_t s = 0; s < 256; ++s)
        r.m_lit[s] = kEntryLiteral | (s << 16);
    r.m_lit[256] = kEntryExceptional | kEntryEnd;
    for (uint32_t s = 257; s < 286; ++s)
        r.m_lit[s] = (uint32_t(kLengthBase[s - 257]) << 16) | kLengthExtra[s - 257];
    r.m_lit[286] = r.m_lit[287] = kEntryExceptional;   // in the fixed code, never valid
    for (uint32_t s = 0; s < 30; ++s)
        r.m_dist[s] = (uint32_t(kDistanceBase[s]) << 16) | kDistanceExtra[s];
    r.m_dist[30] = r.m_dist[31] = kEntryExceptional;
    for (uint32_t s = 0; s < 19; ++s)
        r.m_pre[s] = s << 16;
    return r;
}

constexpr tResults kResults = MakeResults();

inline uint64_t Load64(const uint8_t* p)
{
    uint64_t v;
    memcpy(&v, p, 8);
    return v;
}

inline void Store64(uint8_t* p, uint64_t v)
{
    memcpy(p, &v, 8);
}

// Builds the look-up table of a canonical Huffman code from its code lengths (0 = unused).
// Over-subscribed sets fail. Incomplete sets fail too, except (as zlib allows) a literal/length
// or distance code made of a single code of one bit, and a distance code with no codes at all;
// the missing codes then decode as invalid. The table never grows past tableSize entries.
bool IBuildTree(const uint8_t* lens, uint32_t symbolCount, const uint32_t* results, uint32_t* table,
                uint32_t tableBits, uint32_t tableSize, bool codeLengthCode)
{
    uint32_t count[16] = {};
    for (uint32_t s = 0; s < symbolCount; ++s)
        ++count[lens[s]];
    count[0] = 0;
    uint32_t maxLen = 15;
    while (maxLen && !count[maxLen])
        --maxLen;

    const uint32_t mainSize = 1u << tableBits;
    if (maxLen == 0)
    {
        if (codeLengthCode)
            return false;
        for (uint32_t i = 0; i < mainSize; ++i)
            table[i] = kEntryInvalid;
        return true;
    }
    int32_t left = 1;
    for (uint32_t len = 1; len <= 15; ++len)
    {
        left <<= 1;
        left -= static_cast<int32_t>(count[len]);
        if (left < 0)
            return false;
    }
    if (left > 0 && (codeLengthCode || maxLen != 1))
        return false;

    // Symbols in canonical order: by code length, then by value.
    uint32_t offset[16];
    offset[1] = 0;
    for (uint32_t len = 1; len < 15; ++len)
        offset[len + 1] = offset[len] + count[len];
    uint16_t sorted[288];
    for (uint32_t s = 0; s < symbolCount; ++s)
        if (lens[s])
            sorted[offset[lens[s]]++] = static_cast<uint16_t>(s);

    // Codes are assigned in increasing order but read lowest bit first, so the table index of
    // a code is its bit-reversed value; `code` is kept reversed and incremented as such.
    auto nextCode = [](uint32_t code, uint32_t len) {
        uint32_t bit = 1u << (len - 1);
        while (code & bit)
            bit >>= 1;
        return bit ? (code & (bit - 1)) | bit : 0;
    };

    // The main table is built at the width of the current code length and doubled (copied
    // onto its upper half) before each longer length, so a code of length L ends up at every
    // index whose low L bits are the code. Slots no code reaches stay invalid.
    uint32_t i = 0;
    uint32_t code = 0;
    uint32_t size = 2;
    table[0] = table[1] = kEntryInvalid;
    const uint32_t mainMax = maxLen < tableBits ? maxLen : tableBits;
    for (uint32_t len = 1; len <= mainMax; ++len)
    {
        if (len > 1)
        {
            memcpy(table + size, table, size * sizeof(uint32_t));
            size *= 2;
        }
        for (uint32_t n = count[len]; n; --n, ++i)
        {
            table[code] = results[sorted[i]] + (len << 8) + len;
            code = nextCode(code, len);
        }
    }
    for (; size < mainSize; size *= 2)
        memcpy(table + size, table, size * sizeof(uint32_t));

    // Longer codes go to second-level tables, one per main-table prefix.
    uint32_t remaining[16];
    memcpy(remaining, count, sizeof remaining);
    uint32_t next = mainSize;
    uint32_t currentPrefix = ~0u;
    uint32_t subStart = 0;
    uint32_t subBits = 0;
    for (uint32_t len = tableBits + 1; len <= maxLen; ++len)
        for (uint32_t n = count[len]; n; --n, ++i)
        {
            uint32_t prefix = code & (mainSize - 1);
            if (prefix != currentPrefix)
            {
                // A new second-level table, wide enough for every code under this prefix.
                currentPrefix = prefix;
                subBits = len - tableBits;
                int32_t room = 1 << subBits;
                while (subBits + tableBits < maxLen)
                {
                    room -= static_cast<int32_t>(remaining[subBits + tableBits]);
                    if (room <= 0)
                        break;
                    ++subBits;
                    room <<= 1;
                }
                if (next + (1u << subBits) > tableSize)
                    return false;
                subStart = next;
                next += 1u << subBits;
                table[prefix] = kEntryExceptional | kEntrySubtable | (subStart << 16) | (subBits << 8) | tableBits;
            }
            uint32_t subLen = len - tableBits;
            uint32_t entry = results[sorted[i]] + (subLen << 8) + subLen;
            for (uint32_t j = code >> tableBits; j < (1u << subBits); j += 1u << subLen)
                table[subStart + j] = entry;
            --remaining[len];
            code = nextCode(code, len);
        }
    return true;
}

// Copies a match inside the fast region a word at a time: the first 32 bytes unconditionally
// (most matches are shorter), so up to 31 bytes past the match are written and later
// overwritten by what follows. No load reads a byte that is not yet written.
inline void CopyMatchFast(uint8_t* out, uint32_t distance, uint32_t length)
{
    const uint8_t* from = out - distance;
    uint8_t* end = out + length;
    if (distance >= 8)
    {
        Store64(out, Load64(from));
        Store64(out + 8, Load64(from + 8));
        Store64(out + 16, Load64(from + 16));
        Store64(out + 24, Load64(from + 24));
        out += 32;
        from += 32;
        while (out < end)
        {
            Store64(out, Load64(from));
            out += 8;
            from += 8;
        }
    }
    else if (distance == 1)
    {
        uint64_t v = 0x0101010101010101ull * *from;
        Store64(out, v);
        Store64(out + 8, v);
        Store64(out + 16, v);
        Store64(out + 24, v);
        out += 32;
        while (out < end)
        {
            Store64(out, v);
            out += 8;
        }
    }
    else
    {
        // Short periods: the first word holds whole periods of the pattern; stepping by a
        // multiple of the period keeps every later load on bytes already written.
        uint32_t step = 8 - 8 % distance;
        for (uint32_t k = 0; k < 8; ++k)
            out[k] = from[k % distance];
        out += step;
        while (out < end)
        {
            Store64(out, Load64(out - step));
            out += step;
        }
    }
}
}

eZipResult cZipDecoders::EInflate()
{
    GUARD("cZipDecoders::EInflate");
    for (;;)
    {
        NeedBits(3);
        uint32_t final = GetBits(1);
        uint32_t type = GetBits(2);
        if (Overread())
            return Truncated();
        eZipResult result;
        if (type == 0)
            result = IStored();
        else if (type == 1)
        {
            IFixed();
            result = ICodes(m_fixedLitTable, m_fixedDistTable);
        }
        else if (type == 2)
        {
            result = IDynamic();
            if (result == ZIP_OK)
                result = ICodes(m_litTable, m_distTable);
        }
        else
            return Fail(ZIP_BAD_DATA, "invalid block type");
        if (result != ZIP_OK)
            return result;
        if (final)
            break;
    }
    if (Overread())
        return Truncated();
    if (m_out != m_outEnd)
        return Fail(ZIP_TOO_SHORT, "deflate stream ends short of the declared size");
    return ZIP_OK;
    UNGUARD;
}

eZipResult cZipDecoders::IStored()
{
    GUARD("cZipDecoders::IStored");
    DropBits(m_bitCount & 7);
    NeedBits(32);
    uint32_t len = GetBits(16);
    uint32_t nlen = GetBits(16);
    if (Overread())
        return Truncated();
    if (len != (~nlen & 0xFFFF))
        return Fail(ZIP_BAD_DATA, "invalid stored block lengths");
    if (len > static_cast<uint64_t>(m_outEnd - m_out))
        return Fail(ZIP_TOO_LONG, "stored block runs past the declared size");
    // Whole bytes already in the bit buffer come first; the zero bytes past the end do not count.
    uint32_t held = m_bitCount / 8 - m_overrun;
    while (len && held)
    {
        *m_out++ = static_cast<uint8_t>(m_bitBuf);
        DropBits(8);
        --len;
        --held;
    }
    if (len)
    {
        if (m_overrun)
            return Truncated();
        // The buffer is empty; what it held above its count were copies of the bytes that are
        // now copied directly.
        m_bitBuf = 0;
        while (len)
        {
            if (m_in == m_inEnd && !NextBlock())
                return Truncated();
            uint32_t n = static_cast<uint32_t>(m_inEnd - m_in);
            if (n > len)
                n = len;
            memcpy(m_out, m_in, n);
            m_out += n;
            m_in += n;
            len -= n;
        }
    }
    return ZIP_OK;
    UNGUARD;
}

void cZipDecoders::IFixed()
{
    if (m_fixedBuilt)
        return;
    GUARD("cZipDecoders::IFixed");
    uint8_t lens[288];
    for (uint32_t s = 0; s < 288; ++s)
        lens[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    IBuildTree(lens, 288, kResults.m_lit, m_fixedLitTable, kLitTableBits, 1u << kLitTableBits, false);
    memset(lens, 5, 32);
    IBuildTree(lens, 32, kResults.m_dist, m_fixedDistTable, kDistTableBits, 1u << kDistTableBits, false);
    m_fixedBuilt = 1;
    UNGUARD;
}

eZipResult cZipDecoders::IDynamic()
{
    GUARD("cZipDecoders::IDynamic");
    NeedBits(14);
    uint32_t litCount = GetBits(5) + 257;
    uint32_t distCount = GetBits(5) + 1;
    uint32_t preCount = GetBits(4) + 4;
    if (Overread())
        return Truncated();
    if (litCount > 286 || distCount > 30)
        return Fail(ZIP_BAD_DATA, "too many length or distance symbols");

    uint8_t preLens[19] = {};
    for (uint32_t i = 0; i < preCount; ++i)
        preLens[kCodeLengthOrder[i]] = static_cast<uint8_t>(GetBits(3));
    if (Overread())
        return Truncated();
    if (!IBuildTree(preLens, 19, kResults.m_pre, m_preTable, kPreTableBits, kPreTableSize, true))
        return Fail(ZIP_BAD_DATA, "invalid code lengths set");

    uint32_t total = litCount + distCount;
    uint32_t n = 0;
    while (n < total)
    {
        NeedBits(kPreTableBits + 7);
        uint32_t e = m_preTable[PeekBits(kPreTableBits)];
        DropBits(e & 0xFF);
        uint32_t symbol = e >> 16;
        if (symbol < 16)
        {
            m_lens[n++] = static_cast<uint8_t>(symbol);
            continue;
        }
        uint32_t value = 0;
        uint32_t repeat;
        if (symbol == 16)
        {
            if (n == 0)
                return Fail(ZIP_BAD_DATA, "invalid bit length repeat");
            value = m_lens[n - 1];
            repeat = 3 + GetBits(2);
        }
        else if (symbol == 17)
            repeat = 3 + GetBits(3);
        else
            repeat = 11 + GetBits(7);
        if (Overread())
            return Truncated();
        if (repeat > total - n)
            return Fail(ZIP_BAD_DATA, "invalid bit length repeat");
        memset(m_lens + n, static_cast<int>(value), repeat);
        n += repeat;
    }
    if (Overread())
        return Truncated();
    if (m_lens[256] == 0)
        return Fail(ZIP_BAD_DATA, "invalid code -- missing end-of-block");
    if (!IBuildTree(m_lens, litCount, kResults.m_lit, m_litTable, kLitTableBits, kLitTableSize, false))
        return Fail(ZIP_BAD_DATA, "invalid literal/lengths set");
    if (!IBuildTree(m_lens + litCount, distCount, kResults.m_dist, m_distTable, kDistTableBits,
                    kDistTableSize, false))
        return Fail(ZIP_BAD_DATA, "invalid distances set");
    return ZIP_OK;
    UNGUARD;
}

namespace
{
// The state the fast loop works on, in locals of its own.
struct tFastState
{
    uint64_t m_bitBuf;
    uint32_t m_bitCount;   // exact in its low 8 bits; the bits above are left as they fall
    const uint8_t* m_in;
    uint8_t* m_out;
};

enum eFastEnd
{
    FAST_MARGIN,          // too close to the end of the input block or of the output
    FAST_END_OF_BLOCK,
    FAST_BAD_LITERAL,
    FAST_BAD_DISTANCE,
    FAST_TOO_FAR_BACK,
};

// The fast loop. One step per symbol, or per run of up to three literals. Each step starts
// with a full bit buffer (at least 56 counted bits, and all 64 bits real input) and the next
// literal/length entry already looked up. A step takes at most 48 bits (a length with a
// second-level code and extra bits, then a distance likewise), which leaves 16 real bits to
// look up the next entry before the buffer is topped up again. An entry's bits are dropped
// at once; its extra bits are taken from the saved buffer.
//
// The bit count is lowered by whole entries: only its low 8 bits are meaningful (they stay
// exact because the count never goes below zero), which saves a zero-extension per symbol.
__attribute__((always_inline)) inline eFastEnd FastLoop(tFastState& state, const uint32_t* litTable,
                                                        const uint32_t* distTable, const uint8_t* inLast,
                                                        uint8_t* outStart, uint8_t* outLast)
{
    constexpr uint64_t litMask = (1u << cZipDecoders::kLitTableBits) - 1;
    constexpr uint64_t distMask = (1u << cZipDecoders::kDistTableBits) - 1;
    uint64_t bitBuf = state.m_bitBuf;
    uint32_t bitCount = state.m_bitCount;
    const uint8_t* in = state.m_in;
    uint8_t* out = state.m_out;
    eFastEnd end = FAST_MARGIN;

#define ZIP_REFILL()                                                                               \
    do                                                                                             \
    {                                                                                              \
        bitBuf |= Load64(in) << (bitCount & 63);                                                   \
        in += 7 - ((bitCount >> 3) & 7);                                                           \
        bitCount |= 56;                                                                            \
    } while (0)
#define ZIP_CONSUME(e)                                                                             \
    do                                                                                             \
    {                                                                                              \
        bitBuf >>= ((e) & 63);                                                                     \
        bitCount -= (e);                                                                           \
    } while (0)
#define ZIP_EXTRA(saved, e)                                                                        \
    static_cast<uint32_t>(((saved) & ((uint64_t(1) << ((e) & 63)) - 1)) >> (((e) >> 8) & 0xF))

    ZIP_REFILL();
    uint32_t e = litTable[bitBuf & litMask];
    do
    {
        if (e & kEntryLiteral)
        {
            ZIP_CONSUME(e);
            *out++ = static_cast<uint8_t>(e >> 16);
            e = litTable[bitBuf & litMask];
            if (e & kEntryLiteral)
            {
                ZIP_CONSUME(e);
                *out++ = static_cast<uint8_t>(e >> 16);
                e = litTable[bitBuf & litMask];
                if (e & kEntryLiteral)
                {
                    ZIP_CONSUME(e);
                    *out++ = static_cast<uint8_t>(e >> 16);
                    e = litTable[bitBuf & litMask];
                }
            }
            ZIP_REFILL();
            continue;
        }
        if (e & kEntryExceptional)
        {
            if (e & kEntrySubtable)
            {
                ZIP_CONSUME(e & 0xFF);
                e = litTable[(e >> 16) + (bitBuf & ((1u << ((e >> 8) & 0xF)) - 1))];
                if (e & kEntryLiteral)
                {
                    ZIP_CONSUME(e);
                    *out++ = static_cast<uint8_t>(e >> 16);
                    e = litTable[bitBuf & litMask];
                    ZIP_REFILL();
                    continue;
                }
            }
            if (e & kEntryExceptional)
            {
                if (e & kEntryEnd)
                {
                    ZIP_CONSUME(e);
                    end = FAST_END_OF_BLOCK;
                }
                else
                    end = FAST_BAD_LITERAL;
                break;
            }
        }
        uint64_t saved = bitBuf;
        ZIP_CONSUME(e);
        uint32_t length = (e >> 16) + ZIP_EXTRA(saved, e);
        e = distTable[bitBuf & distMask];
        if (e & kEntryExceptional)
        {
            if (e & kEntrySubtable)
            {
                ZIP_CONSUME(e & 0xFF);
                e = distTable[(e >> 16) + (bitBuf & ((1u << ((e >> 8) & 0xF)) - 1))];
            }
            if (e & kEntryExceptional)
            {
                end = FAST_BAD_DISTANCE;
                break;
            }
        }
        saved = bitBuf;
        ZIP_CONSUME(e);
        uint32_t distance = (e >> 16) + ZIP_EXTRA(saved, e);
        if (distance > static_cast<uint64_t>(out - outStart))
        {
            end = FAST_TOO_FAR_BACK;
            break;
        }
        // Look up the next symbol and top up before the copy, so that they overlap it.
        e = litTable[bitBuf & litMask];
        ZIP_REFILL();
        CopyMatchFast(out, distance, length);
        out += length;
    } while (in <= inLast && out <= outLast);
#undef ZIP_REFILL
#undef ZIP_CONSUME
#undef ZIP_EXTRA

    state.m_bitBuf = bitBuf;
    state.m_bitCount = bitCount & 0xFF;
    state.m_in = in;
    state.m_out = out;
    return end;
}

// The same loop built for processors with BMI2 (one-instruction variable shifts and bit
// field extraction), chosen at run time.
__attribute__((target("bmi2"))) eFastEnd FastLoopBmi2(tFastState& state, const uint32_t* litTable,
                                                       const uint32_t* distTable, const uint8_t* inLast,
                                                       uint8_t* outStart, uint8_t* outLast)
{
    return FastLoop(state, litTable, distTable, inLast, outStart, outLast);
}

eFastEnd FastLoopGeneric(tFastState& state, const uint32_t* litTable, const uint32_t* distTable,
                         const uint8_t* inLast, uint8_t* outStart, uint8_t* outLast)
{
    return FastLoop(state, litTable, distTable, inLast, outStart, outLast);
}

const bool kHaveBmi2 = __builtin_cpu_supports("bmi2");
}

eZipResult cZipDecoders::ICodes(const uint32_t* litTable, const uint32_t* distTable)
{
    GUARD("cZipDecoders::ICodes");
    for (;;)
    {
        // (A full 64-bit buffer, possible after a byte-wise top-up, first goes one symbol
        // through the checked path: the fast top-up assumes fewer.)
        if (m_inEnd - m_in >= kFastInput && m_outEnd - m_out >= kFastOutput && m_bitCount < 64)
        {
            tFastState state{m_bitBuf, m_bitCount, m_in, m_out};
            eFastEnd end = (kHaveBmi2 ? FastLoopBmi2 : FastLoopGeneric)(
                state, litTable, distTable, m_inEnd - kFastInput, m_outStart, m_outEnd - kFastOutput);
            m_bitBuf = state.m_bitBuf;
            m_bitCount = state.m_bitCount;
            m_in = state.m_in;
            m_out = state.m_out;
            if (end == FAST_END_OF_BLOCK)
                return ZIP_OK;
            if (end == FAST_BAD_LITERAL)
                return Fail(ZIP_BAD_DATA, "invalid literal/length code");
            if (end == FAST_BAD_DISTANCE)
                return Fail(ZIP_BAD_DATA, "invalid distance code");
            if (end == FAST_TOO_FAR_BACK)
                return Fail(ZIP_BAD_DATA, "invalid distance too far back");
        }

        // Near the end of the input block or of the output: one symbol, every step checked.
        NeedBits(48);
        uint32_t e = litTable[PeekBits(kLitTableBits)];
        if (e & kEntrySubtable)
        {
            DropBits(e & 0xFF);
            e = litTable[(e >> 16) + PeekBits((e >> 8) & 0xF)];
        }
        if (e & kEntryLiteral)
        {
            DropBits(e & 0xFF);
            if (Overread())
                return Truncated();
            if (m_out == m_outEnd)
                return Fail(ZIP_TOO_LONG, "data runs past the declared size");
            *m_out++ = static_cast<uint8_t>(e >> 16);
            continue;
        }
        if (e & kEntryExceptional)
        {
            // A code that runs into the padding past the end is truncation, not bad data.
            if (PastEnd(e & 0xFF))
                return Truncated();
            if (e & kEntryEnd)
            {
                DropBits(e & 0xFF);
                return ZIP_OK;
            }
            return Fail(ZIP_BAD_DATA, "invalid literal/length code");
        }
        uint32_t length = (e >> 16) + (PeekBits(e & 0xFF) >> ((e >> 8) & 0xF));
        DropBits(e & 0xFF);
        e = distTable[PeekBits(kDistTableBits)];
        if (e & kEntrySubtable)
        {
            DropBits(e & 0xFF);
            e = distTable[(e >> 16) + PeekBits((e >> 8) & 0xF)];
        }
        if (e & kEntryExceptional)
        {
            if (PastEnd(e & 0xFF))
                return Truncated();
            return Fail(ZIP_BAD_DATA, "invalid distance code");
        }
        uint32_t distance = (e >> 16) + (PeekBits(e & 0xFF) >> ((e >> 8) & 0xF));
        DropBits(e & 0xFF);
        if (Overread())
            return Truncated();
        if (distance > static_cast<uint64_t>(m_out - m_outStart))
            return Fail(ZIP_BAD_DATA, "invalid distance too far back");
        if (length > static_cast<uint64_t>(m_outEnd - m_out))
            return Fail(ZIP_TOO_LONG, "data runs past the declared size");
        const uint8_t* from = m_out - distance;
        uint8_t* out = m_out;
        for (uint32_t k = 0; k < length; ++k)
            out[k] = from[k];
        m_out = out + length;
    }
    UNGUARD;
}
