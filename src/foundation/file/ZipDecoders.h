#pragma once
// The zip decoders: stored (0), shrunk (1), reduced with factors 1 to 4 (2 to 5), imploded (6)
// and deflated (8, RFC 1951), our own code for every one of them.
//
// One cZipDecoders object decodes one entry at a time (the zip and pack archives keep one and
// call it from ExtractFile); it holds the bit reader and the deflate tables between calls, so
// nothing is allocated per deflate block. Main thread only, like the archives.
//
// What it promises, whatever the archive data holds:
// - It writes only inside the caller's output block of exactly the declared uncompressed size,
//   and takes at most the declared compressed size from the input.
// - No table is indexed or filled past its end by anything read from the archive.
// - Every loop ends: each step produces output or consumes input, and input past the end of
//   the compressed data ends the entry as truncated.
// - A damaged or lying stream ends with a result other than ZIP_OK and a text saying why;
//   it never comes back as success with bytes left unwritten. With m_checkCrc the CRC-32 of
//   the output is compared with the entry's.
// The decoders log nothing: the archive reports the failure on its own channel.
//
// Output goes straight into the caller's block, which is also the history that matches copy
// from: for reduce and implode the bytes before the entry's start read as zeros, as the old
// compressors assumed; for deflate such a distance is bad data. Shrink, reduce and implode
// have no end marker and stop when the declared size is produced, so there a size that is
// too large can only show as truncation or, when padding bits happen to decode, through the
// CRC-32: archives always ask for the check.

#include <cstddef>
#include <cstdint>

enum eZipResult
{
    ZIP_OK = 0,
    ZIP_UNSUPPORTED,   // a compression method these decoders do not know
    ZIP_ENCRYPTED,     // flag bit 0: the data is encrypted
    ZIP_BAD_DATA,      // the stream breaks the method's rules (text says which)
    ZIP_TRUNCATED,     // the compressed data ended before the entry was complete
    ZIP_TOO_LONG,      // the stream describes more bytes than the declared size
    ZIP_TOO_SHORT,     // the stream ended (final deflate block) short of the declared size
    ZIP_READ_ERROR,    // the input could not deliver the declared compressed size
    ZIP_BAD_CRC,       // decoded completely, but the CRC-32 differs from the entry's
};

// The facts about one entry that decoding needs, taken from the archive's directory.
struct tZipEntryInfo
{
    uint32_t m_method = 0;             // compression method of the local header
    uint32_t m_flags = 0;              // general-purpose flags (bits 1 and 2 steer implode)
    uint64_t m_compressedSize = 0;     // bytes of data the decoder may take
    uint64_t m_uncompressedSize = 0;   // bytes it must produce, exactly
    uint32_t m_crc = 0;                // the entry's CRC-32
    int m_checkCrc = 1;                // 0: leave the CRC-32 uncomputed (raw streams)
};

// Where compressed bytes come from when they are not all in memory: an archive file standing
// at the entry's data. The decoders ask for large blocks (64 KiB) and never more than the
// entry's compressed size in total.
class cZipInput
{
public:
    virtual ~cZipInput() {}
    // Reads up to count bytes; returns how many were read, 0 at the end, below 0 on failure.
    virtual int Read(void* destination, int count) = 0;
};

class cZipDecoders
{
public:
    cZipDecoders();
    ~cZipDecoders();
    cZipDecoders(const cZipDecoders&) = delete;
    cZipDecoders& operator=(const cZipDecoders&) = delete;

    // Decodes the entry whole into output (m_uncompressedSize bytes), taking the compressed
    // data from input.
    eZipResult Decode(const tZipEntryInfo& entry, cZipInput* input, uint8_t* output);
    // The same with the compressed data already in memory (m_compressedSize bytes at data).
    eZipResult DecodeMemory(const tZipEntryInfo& entry, const void* data, uint8_t* output);

    // The outcome of the last decode and, when it failed, what went wrong ("" after success).
    eZipResult GetResult() const { return m_result; }
    const char* GetErrorText() const { return m_errorText; }
    // CRC-32 of the last decode's output (computed when the entry asked for the check).
    uint32_t GetCrc() const { return m_crc; }
    // Bytes written by the last decode (all of them after success; where it stopped otherwise).
    uint64_t GetOutputCount() const { return static_cast<uint64_t>(m_out - m_outStart); }

    static int IsMethodSupported(uint32_t method);
    static const char* GetResultName(eZipResult result);

    // Table sizes of the deflate decoder: the main tables are indexed by 11, 8 and 7 bits;
    // the counts include room for every second-level table a valid set of lengths can need.
    static constexpr uint32_t kLitTableBits = 11;
    static constexpr uint32_t kDistTableBits = 8;
    static constexpr uint32_t kPreTableBits = 7;
    static constexpr uint32_t kLitTableSize = 2342;
    static constexpr uint32_t kDistTableSize = 402;
    static constexpr uint32_t kPreTableSize = 128;

private:
    eZipResult Run(const tZipEntryInfo& entry, uint8_t* output);

    // The methods. Each returns ZIP_OK when the output is complete.
    eZipResult EStored();
    eZipResult EShrunk();
    eZipResult EExpand(uint32_t factor);
    eZipResult EExplode(uint32_t flags);
    eZipResult EInflate();

    // Inflate's parts.
    eZipResult IStored();
    void IFixed();
    eZipResult IDynamic();
    eZipResult ICodes(const uint32_t* litTable, const uint32_t* distTable);
    eZipResult ICodesSlow(const uint32_t* litTable, const uint32_t* distTable);

    // Implode's trees: a description from the stream to a look-up table.
    eZipResult ExLoadTree(uint32_t* table, uint32_t tableSize, uint32_t count);
    uint32_t ExRead(const uint32_t* table);

    // The input: a 64-bit bit buffer, lowest bits first. Bits above m_bitCount are either zero
    // or copies of the input bytes that follow, so topping up with a whole word is harmless.
    inline void Refill();
    inline void NeedBits(uint32_t n)
    {
        if (m_bitCount < n)
            Refill();
    }
    inline uint32_t PeekBits(uint32_t n) const
    {
        return static_cast<uint32_t>(m_bitBuf & ((uint64_t(1) << n) - 1));
    }
    inline void DropBits(uint32_t n)
    {
        m_bitBuf >>= n;
        m_bitCount -= n;
    }
    inline uint32_t GetBits(uint32_t n)
    {
        NeedBits(n);
        uint32_t v = PeekBits(n);
        DropBits(n);
        return v;
    }
    // True once a decoder has used bits past the end of the compressed data (they read as 0).
    inline bool Overread() const { return m_overrun * 8 > m_bitCount; }
    // True when the next n bits are not all real data.
    inline bool PastEnd(uint32_t n) const { return m_overrun * 8 + n > m_bitCount; }
    // Moves to the next block of compressed input; false at the end of the entry's data.
    bool NextBlock();
    eZipResult Truncated();

    eZipResult Fail(eZipResult result, const char* text);
    // A buffer of at least size bytes for the legacy methods' tables, kept between entries.
    uint8_t* Scratch(size_t size);
    // Copies a back-reference of the legacy methods: bytes before the entry's start read as 0.
    eZipResult CopyBack(uint64_t distance, uint64_t length);

    // Input state.
    const uint8_t* m_in = nullptr;      // next byte of the current block not yet in m_bitBuf
    const uint8_t* m_inEnd = nullptr;   // end of the current block
    uint64_t m_bitBuf = 0;
    uint32_t m_bitCount = 0;
    uint32_t m_overrun = 0;             // zero bytes fed to the bit buffer past the end
    cZipInput* m_input = nullptr;       // null: the whole input is the one block in memory
    uint64_t m_inputLeft = 0;           // compressed bytes not yet read from m_input
    uint8_t* m_inputBlock = nullptr;    // where blocks of m_input land
    int m_readFailed = 0;
    uint8_t* m_scratch = nullptr;
    size_t m_scratchSize = 0;

    // Output state: the caller's block; back-references read it directly.
    uint8_t* m_outStart = nullptr;
    uint8_t* m_out = nullptr;
    uint8_t* m_outEnd = nullptr;

    eZipResult m_result = ZIP_OK;
    const char* m_errorText = "";
    uint32_t m_crc = 0;

    // Deflate tables; the fixed ones are built on first use and kept.
    int m_fixedBuilt = 0;
    uint32_t m_litTable[kLitTableSize];
    uint32_t m_distTable[kDistTableSize];
    uint32_t m_preTable[kPreTableSize];
    uint32_t m_fixedLitTable[1u << kLitTableBits];
    uint32_t m_fixedDistTable[1u << kDistTableBits];
    uint8_t m_lens[288 + 32];
};

inline void cZipDecoders::Refill()
{
    // Callers top up only below 57 bits, so the shift stays inside the word.
    if (m_inEnd - m_in >= 8)
    {
        uint64_t word;
        __builtin_memcpy(&word, m_in, 8);
        m_bitBuf |= word << m_bitCount;
        m_in += (63 - m_bitCount) >> 3;
        m_bitCount |= 56;
        return;
    }
    while (m_bitCount <= 56)
    {
        if (m_in == m_inEnd && !NextBlock())
        {
            // Past the end of the data: zero bits, counted so that using them shows.
            ++m_overrun;
            m_bitCount += 8;
            continue;
        }
        m_bitBuf |= uint64_t(*m_in++) << m_bitCount;
        m_bitCount += 8;
    }
}
