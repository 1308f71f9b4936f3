// Fuzz target for the zip decoders. Input layout:
//   byte 0     bits 0-3: the method and its options (stored, shrunk, reduced 1-4, imploded in
//              its four variants, deflated); bit 4: feed the input through cZipInput in small
//              pieces; bit 5: check the CRC-32 (bytes 4-7 of the data then hold it)
//   bytes 1-3  the declared uncompressed size (little-endian, at most 4 MiB)
//   the rest   the compressed data
// The output block is exactly the declared size, so AddressSanitizer sees any write past it;
// a success that did not produce every declared byte aborts.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/file/ZipDecoders.h"

namespace
{
// Hands the data out in pieces of 1 to 97 bytes, so block changes fall everywhere.
class cPieceInput : public cZipInput
{
public:
    cPieceInput(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    int Read(void* destination, int count) override
    {
        size_t n = m_size - m_pos;
        size_t piece = 1 + (m_pos * 31 + 7) % 97;
        if (n > piece)
            n = piece;
        if (n > static_cast<size_t>(count))
            n = static_cast<size_t>(count);
        memcpy(destination, m_data + m_pos, n);
        m_pos += n;
        return static_cast<int>(n);
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

struct tVariant
{
    uint32_t m_method;
    uint32_t m_flags;
};

const tVariant kVariants[16] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {6, 2},
                                {6, 4}, {6, 6}, {8, 0}, {8, 0}, {8, 0}, {8, 0}, {1, 0}, {6, 6}};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    // One decoder object for the whole run, as an archive keeps one.
    static cZipDecoders* decoders = new cZipDecoders;

    const uint8_t select = data[0];
    const tVariant& variant = kVariants[select & 15];
    uint64_t declared = data[1] | (uint32_t(data[2]) << 8) | (uint32_t(data[3]) << 16);
    declared &= (4u << 20) - 1;
    data += 4;
    size -= 4;

    tZipEntryInfo entry;
    entry.m_method = variant.m_method;
    entry.m_flags = variant.m_flags;
    entry.m_uncompressedSize = declared;
    entry.m_checkCrc = 0;
    if ((select & 32) && size >= 4)
    {
        entry.m_checkCrc = 1;
        entry.m_crc = data[0] | (uint32_t(data[1]) << 8) | (uint32_t(data[2]) << 16) | (uint32_t(data[3]) << 24);
        data += 4;
        size -= 4;
    }
    entry.m_compressedSize = size;

    std::vector<uint8_t> output(declared);
    eZipResult result;
    if (select & 16)
    {
        cPieceInput input(data, size);
        result = decoders->Decode(entry, &input, output.data());
    }
    else
        result = decoders->DecodeMemory(entry, data, output.data());
    if (result == ZIP_OK && decoders->GetOutputCount() != declared)
        abort();
    if (result != ZIP_OK && decoders->GetErrorText()[0] == 0)
        abort();
    return 0;
}
