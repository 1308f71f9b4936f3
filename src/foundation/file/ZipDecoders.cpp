/*
 * Turns one zip entry's compressed bytes into the caller's output block and reports the outcome as
 * a result code plus a text. Decode and DecodeMemory only set up where input comes from, a reader
 * or a block in memory; both then go through Run, which resets the per-entry state, picks the
 * method and checks length and CRC-32. Decoders draw input through NextBlock, except that stored
 * data read from a reader goes straight into the output. The input and scratch buffers outlive an
 * entry and are reused, so one object can serve only one decode at a time.
 */
#include "foundation/file/ZipDecoders.h"

#include <cstring>

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/Crc32.h"

namespace
{
// Compressed input is read in blocks of this size.
constexpr int kInputBlockSize = 64 * 1024;
// Stored data goes straight from the input into the output in steps of at most this.
constexpr uint64_t kDirectReadStep = 1 << 20;
}

cZipDecoders::cZipDecoders()
{
}

cZipDecoders::~cZipDecoders()
{
    // Both buffers are allocated on first need, so either may still be null here.
    GUARD("cZipDecoders::~cZipDecoders");
    if (m_inputBlock)
        SFREE(m_inputBlock);
    if (m_scratch)
        SFREE(m_scratch);
    UNGUARD;
}

int cZipDecoders::IsMethodSupported(uint32_t method)
{
    return method <= 6 || method == 8;
}

const char* cZipDecoders::GetResultName(eZipResult result)
{
    switch (result)
    {
    case ZIP_OK: return "ok";
    case ZIP_UNSUPPORTED: return "unsupported method";
    case ZIP_ENCRYPTED: return "encrypted";
    case ZIP_BAD_DATA: return "bad data";
    case ZIP_TRUNCATED: return "truncated";
    case ZIP_TOO_LONG: return "longer than declared";
    case ZIP_TOO_SHORT: return "shorter than declared";
    case ZIP_READ_ERROR: return "read error";
    case ZIP_BAD_CRC: return "CRC-32 mismatch";
    }
    return "unknown";
}

eZipResult cZipDecoders::Decode(const tZipEntryInfo& entry, cZipInput* input, uint8_t* output)
{
    GUARD("cZipDecoders::Decode");
    if (!m_inputBlock)
        m_inputBlock = static_cast<uint8_t*>(SMALLOC(kInputBlockSize));
    m_input = input;
    m_inputLeft = input ? entry.m_compressedSize : 0;
    // An empty window makes the first request for input fetch a block, and drops what the previous
    // entry left behind.
    m_in = m_inEnd = m_inputBlock;
    eZipResult result = Run(entry, output);
    // The reader belongs to the caller and is used only during this call.
    m_input = nullptr;
    return result;
    UNGUARD;
}

eZipResult cZipDecoders::DecodeMemory(const tZipEntryInfo& entry, const void* data, uint8_t* output)
{
    GUARD("cZipDecoders::DecodeMemory");
    m_input = nullptr;
    m_inputLeft = 0;
    m_in = static_cast<const uint8_t*>(data);
    // The whole input is one window with nothing left to fetch, so NextBlock returns false once it
    // is used up.
    m_inEnd = m_in ? m_in + entry.m_compressedSize : m_in;
    if (!m_in && entry.m_compressedSize)
        return Fail(ZIP_READ_ERROR, "no compressed data");
    return Run(entry, output);
    UNGUARD;
}

eZipResult cZipDecoders::Run(const tZipEntryInfo& entry, uint8_t* output)
{
    GUARD("cZipDecoders::Run");
    m_result = ZIP_OK;
    m_errorText = "";
    m_crc = 0;
    m_bitBuf = 0;
    m_bitCount = 0;
    m_overrun = 0;
    m_readFailed = 0;
    m_outStart = m_out = output;
    m_outEnd = output ? output + entry.m_uncompressedSize : output;
    // A null block is accepted only for an entry that declares zero bytes.
    if (!output && entry.m_uncompressedSize)
        return Fail(ZIP_TOO_LONG, "no output block");

    // Tested before the method, so an encrypted entry with an unknown method still reports
    // ZIP_ENCRYPTED.
    if (entry.m_flags & 1)
        return Fail(ZIP_ENCRYPTED, "entry is encrypted");
    if (!IsMethodSupported(entry.m_method))
        return Fail(ZIP_UNSUPPORTED, "unsupported compression method");

    // Methods 2 to 5 reach EExpand as factors 1 to 4; method 5, for example, gives factor 4.
    eZipResult result = ZIP_OK;
    if (entry.m_compressedSize == 0 && entry.m_uncompressedSize == 0)
        result = ZIP_OK;   // an empty entry written with no data at all, whatever the method
    else if (entry.m_method == 0)
        result = EStored();
    else if (entry.m_method == 1)
        result = EShrunk();
    else if (entry.m_method <= 5)
        result = EExpand(entry.m_method - 1);
    else if (entry.m_method == 6)
        result = EExplode(entry.m_flags);
    else
        result = EInflate();
    if (result != ZIP_OK)
        return result;
    if (m_out != m_outEnd)
        return Fail(ZIP_TOO_SHORT, "decoder stopped short of the declared size");

    if (entry.m_checkCrc)
    {
        // The sum is taken in one pass over the finished block; an entry with no output block
        // counts as 0.
        m_crc = m_outStart ? Crc32Update(0, m_outStart, m_outEnd - m_outStart) : 0;
        if (m_crc != entry.m_crc)
            return Fail(ZIP_BAD_CRC, "CRC-32 of the data differs from the entry's");
    }
    return ZIP_OK;
    UNGUARD;
}

bool cZipDecoders::NextBlock()
{
    if (!m_input || m_inputLeft == 0 || m_readFailed)
        return false;
    // The smaller value is chosen before the cast, so it fits an int. An entry of 150000
    // compressed bytes asks for 65536, 65536 and then 18928 when each read is filled.
    int want = static_cast<int>(m_inputLeft < uint64_t(kInputBlockSize) ? m_inputLeft
                                                                         : kInputBlockSize);
    int got = m_input->Read(m_inputBlock, want);
    // A count above want would wrap m_inputLeft and put m_inEnd beyond the block, so it is treated
    // as a failed read. A short read is fine: the rest is asked for next time.
    if (got <= 0 || got > want)
    {
        m_readFailed = 1;
        return false;
    }
    m_inputLeft -= static_cast<uint64_t>(got);
    m_in = m_inputBlock;
    m_inEnd = m_inputBlock + got;
    return true;
}

eZipResult cZipDecoders::Truncated()
{
    // Running out of input looks the same to a decoder in both cases; this flag tells a failed
    // read from data that really ended.
    if (m_readFailed)
        return Fail(ZIP_READ_ERROR, "archive file ends inside the entry's data");
    return Fail(ZIP_TRUNCATED, "compressed data ends before the entry is complete");
}

eZipResult cZipDecoders::Fail(eZipResult result, const char* text)
{
    m_result = result;
    // Only the pointer is kept, so the text must outlive the decode, as string literals do.
    m_errorText = text;
    return result;
}

uint8_t* cZipDecoders::Scratch(size_t size)
{
    GUARD("cZipDecoders::Scratch");
    // The buffer only grows and is not cleared, so old table contents may remain; growing it may
    // move it, which invalidates pointers from earlier calls.
    if (m_scratchSize < size)
    {
        m_scratch = static_cast<uint8_t*>(SREALLOC(size, m_scratch));
        m_scratchSize = size;
    }
    return m_scratch;
    UNGUARD;
}

eZipResult cZipDecoders::CopyBack(uint64_t distance, uint64_t length)
{
    uint8_t* out = m_out;
    // Checked before anything is written, so a match that is too long leaves the output untouched.
    if (length > static_cast<uint64_t>(m_outEnd - out))
        return Fail(ZIP_TOO_LONG, "match runs past the declared size");
    // The history before the entry's first byte is zeros, as the old compressors assumed.
    uint64_t position = static_cast<uint64_t>(out - m_outStart);
    // With 3 bytes written, distance 5 and length 6, two zeros go out first; the remaining 4 bytes
    // are then copied from the start of the output.
    while (length && distance > position)
    {
        *out++ = 0;
        ++position;
        --length;
    }
    const uint8_t* from = out - distance;
    // Must run forward one byte at a time: when distance is less than length, the copy reads bytes
    // it has just written. Distance 1 repeats the last byte, which memcpy would not guarantee.
    while (length--)
        *out++ = *from++;
    m_out = out;
    return ZIP_OK;
}

eZipResult cZipDecoders::EStored()
{
    GUARD("cZipDecoders::EStored");
    // Stored data is the entry itself: the two sizes must agree.
    uint64_t size = static_cast<uint64_t>(m_outEnd - m_out);
    // Counts both sources: Decode starts with an empty window and everything in m_inputLeft,
    // DecodeMemory the other way round.
    if (size != static_cast<uint64_t>(m_inEnd - m_in) + m_inputLeft)
        return Fail(ZIP_BAD_DATA, "stored entry's sizes differ");
    while (m_out < m_outEnd)
    {
        uint64_t left = static_cast<uint64_t>(m_outEnd - m_out);
        if (m_in < m_inEnd)
        {
            uint64_t n = static_cast<uint64_t>(m_inEnd - m_in);
            if (n > left)
                n = left;
            memcpy(m_out, m_in, n);
            m_out += n;
            m_in += n;
            continue;
        }
        if (m_input && m_inputLeft && !m_readFailed)
        {
            // The step limit keeps the count within an int, and capping it at left keeps the read
            // inside the output block.
            uint64_t want = left < kDirectReadStep ? left : kDirectReadStep;
            if (want > m_inputLeft)
                want = m_inputLeft;
            int got = m_input->Read(m_out, static_cast<int>(want));
            // Zero counts as failure too, since bytes are still owed; otherwise the loop would
            // never advance.
            if (got <= 0 || static_cast<uint64_t>(got) > want)
            {
                m_readFailed = 1;
                return Truncated();
            }
            m_inputLeft -= static_cast<uint64_t>(got);
            m_out += got;
            continue;
        }
        return Truncated();
    }
    return ZIP_OK;
    UNGUARD;
}
