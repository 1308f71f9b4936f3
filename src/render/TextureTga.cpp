// The TGA reader, the resampler and the pixel-format conversion of cTexture.
#include "render/Texture.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/File.h"
#include "foundation/file/FileManager.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr size_t kTgaHeaderSize = 18;

// The file's first byte becomes the lowest byte of the texel and the top byte, which the code
// below treats as alpha, stays 0. The bytes 0x10, 0x20, 0x30 give 0x00302010.
inline uint32_t Read24(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16; }

inline uint32_t Read32(const uint8_t* p)
{
    uint32_t v;
    // The pixels follow an id field of any length, so p may have any alignment; memcpy does not
    // depend on it.
    memcpy(&v, p, 4);
    return v;
}

// Copies count texels of the file's layout into a row of 32-bit texels.
inline void CopyTexels(uint32_t* out, const uint8_t* in, int count, int bytes)
{
    if (bytes == 4)
        memcpy(out, in, size_t(count) * 4);
    else
        for (int i = 0; i < count; ++i, in += 3)
            out[i] = Read24(in);
}

// One channel blend in 16.16: a + (((b - a) * f) >> 16), the shift arithmetic.
inline int Blend(int a, int b, int f) { return a + (((b - a) * f) >> 16); }

// Each 8-bit channel is blended on its own, so no carry or borrow reaches its neighbour. f is a
// fraction from 0 to 65535, and 0 gives exactly a. Results round down in both directions: 5
// towards 10 at 32768 gives 7, and so does 10 towards 5, as -2.5 becomes -3.
inline uint32_t BlendTexel(uint32_t a, uint32_t b, int f)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= uint32_t(Blend(int((a >> shift) & 0xFF), int((b >> shift) & 0xFF), f) & 0xFF) << shift;
    return out;
}
} // namespace

// Opens the file by name and leaves the reading to the overload that takes a cFile. The texels
// returned come from SMALLOC and belong to the caller, who frees them with SFREE or passes them to
// ResizeTga or ConvertTga, which take them over.
uint32_t* cTexture::LoadTga(const char* name)
{
    GUARD("cTexture::LoadTga");
    if (!g_fileManager || !name)
        return nullptr;
    cFile* file = g_fileManager->Open(name);
    if (!file)
        return nullptr;
    uint32_t* texels = nullptr;
    // No owning object holds the file, so the exception is caught just to delete it and then goes
    // on unchanged.
    try
    {
        texels = LoadTga(file, name);
    }
    catch (...)
    {
        SDELETE(file);
        throw;
    }
    SDELETE(file);
    return texels;
    UNGUARD;
}

// Loads the whole file into memory for DecodeTga and frees that copy on both the normal and the
// throwing path. A null or empty file leaves data null, which DecodeTga reports as too short. The
// file object stays the caller's.
uint32_t* cTexture::LoadTga(cFile* file, const char* name)
{
    GUARD("cTexture::LoadTga");
    const int size = file ? file->GetSize() : 0;
    uint8_t* data = size > 0 ? static_cast<uint8_t*>(SMALLOC(size_t(size))) : nullptr;
    const int got = data ? file->Read(data, size) : 0;
    uint32_t* texels = nullptr;
    try
    {
        // The count really read is passed, not the file size, so a short read meets the length
        // checks in DecodeTga. A negative count becomes 0.
        texels = DecodeTga(data, size_t(got > 0 ? got : 0), name);
    }
    catch (...)
    {
        if (data)
            SFREE(data);
        throw;
    }
    if (data)
        SFREE(data);
    return texels;
    UNGUARD;
}

// Decodes raw (type 2) and run-length (type 10) true-colour images into a new buffer of 32-bit
// texels. The size members are written only at the end, so a rejected file leaves the earlier
// values in place. ResizeTga depends on those sizes, and data is only read.
uint32_t* cTexture::DecodeTga(const uint8_t* data, size_t size, const char* name)
{
    GUARD("cTexture::DecodeTga");
    if (!name)
        name = "";
    if (!data || size < kTgaHeaderSize)
    {
        LogPrintf(LOG_BASETEXTURE, "%s - the file is shorter than a targa header\n", name);
        return nullptr;
    }
    const int idLength = data[0];
    const int colourMapType = data[1];
    const int imageType = data[2];
    const int colourMapLength = data[5] | (data[6] << 8);
    const int colourMapEntryBits = data[7];
    const int width = data[12] | (data[13] << 8);
    const int height = data[14] | (data[15] << 8);
    // The depth byte is taken as signed, so 128 and above turn negative and fall under the test
    // for less than 24 bits.
    const int bits = int(int8_t(data[16]));
    // When this bit is clear, the file's first row is the bottom one and rowOf turns the order
    // round.
    const bool topDown = (data[17] & 0x20) != 0;

    if (bits < 24)
        RAISE_ERROR(LOG_BASETEXTURE, "%s - invalid format use 24bit or 32bit targa instead of %dbit\n", name, bits);
    if (imageType != 2 && imageType != 10)
    {
        LogPrintf(LOG_BASETEXTURE, "%s - targa image type %d is not read\n", name, imageType);
        return nullptr;
    }
    if (width == 0 || height == 0)
    {
        LogPrintf(LOG_BASETEXTURE, "%s - the targa image has no pixels\n", name);
        return nullptr;
    }
    const int bytes = bits == 32 ? 4 : 3;
    // The pixels start behind the header, the id field and the colour map, which a true-colour
    // file may carry too. Map entries take whole bytes: 256 entries of 15 bits fill 512 bytes.
    uint64_t offset = kTgaHeaderSize + uint64_t(idLength);
    if (colourMapType != 0)
        offset += uint64_t(colourMapLength) * uint64_t((colourMapEntryBits + 7) / 8);
    const uint64_t texels = uint64_t(width) * uint64_t(height);
    // An offset past the end counts as nothing available; the unsigned subtraction would otherwise
    // wrap to a huge number.
    const uint64_t available = offset <= size ? size - offset : 0;
    // What the header promises must be in the file before anything is allocated for it.
    const uint64_t needed = imageType == 2 ? texels * uint64_t(bytes) : (texels + 127) / 128 * uint64_t(1 + bytes);
    // For run-length data this is only a lower limit: a packet holds at most 128 texels and takes
    // at least 1 + bytes. 300 texels of 24 bits need 3 packets, so 12 bytes, against 900 raw. The
    // loop below therefore still checks each packet.
    if (available < needed)
    {
        LogPrintf(LOG_BASETEXTURE, "%s - the targa file is shorter than its %d x %d image\n", name, width, height);
        return nullptr;
    }

    uint32_t* out = static_cast<uint32_t*>(SMALLOC(size_t(texels) * 4));
    const uint8_t* in = data + offset;
    const uint8_t* end = data + size;
    // The buffer always starts with the top row.
    auto rowOf = [&](int fileRow) { return out + size_t(topDown ? fileRow : height - 1 - fileRow) * size_t(width); };

    if (imageType == 2)
    {
        // Here the file's layout equals the buffer's, so one copy does for all rows.
        if (topDown && bytes == 4)
            memcpy(out, in, size_t(texels) * 4);
        else
            for (int row = 0; row < height; ++row, in += size_t(width) * size_t(bytes))
                CopyTexels(rowOf(row), in, width, bytes);
    }
    else
    {
        int row = 0, x = 0;
        uint32_t* line = rowOf(0);
        bool broken = false;
        // row and x name the next texel to write, and line is the start of its row. A packet may
        // run over the end of a row, so both branches write it in spans: at x 3 of a width of 5, a
        // packet of 4 writes 2 texels, moves to the next row and writes the other 2.
        while (row < height)
        {
            if (in >= end)
            {
                broken = true;
                break;
            }
            const int header = *in++;
            // The low seven bits hold the count less one and the top bit marks a run: 0x83 repeats
            // one texel 4 times, 0x03 is followed by 4 separate texels.
            int count = (header & 0x7F) + 1;
            // A packet may not pass the image's end.
            if (uint64_t(row) * uint64_t(width) + uint64_t(x) + uint64_t(count) > texels)
            {
                broken = true;
                break;
            }
            if (header & 0x80)
            {
                if (end - in < bytes)
                {
                    broken = true;
                    break;
                }
                const uint32_t texel = bytes == 4 ? Read32(in) : Read24(in);
                in += bytes;
                while (count > 0)
                {
                    const int span = std::min(count, width - x);
                    std::fill(line + x, line + x + span, texel);
                    x += span;
                    count -= span;
                    // After the last row line stays put, as rowOf(height) would lie outside the
                    // buffer. The check on the image's end ensures that count is 0 by then.
                    if (x == width && ++row < height)
                        x = 0, line = rowOf(row);
                }
            }
            else
            {
                if (end - in < ptrdiff_t(count) * bytes)
                {
                    broken = true;
                    break;
                }
                while (count > 0)
                {
                    const int span = std::min(count, width - x);
                    CopyTexels(line + x, in, span, bytes);
                    in += size_t(span) * size_t(bytes);
                    x += span;
                    count -= span;
                    if (x == width && ++row < height)
                        x = 0, line = rowOf(row);
                }
            }
        }
        if (broken)
        {
            LogPrintf(LOG_BASETEXTURE, "%s - the run-length data of the targa file is broken\n", name);
            SFREE(out);
            return nullptr;
        }
    }
    m_nOriginalWidth = width;
    m_nOriginalHeight = height;
    // Scaled sizes are cut to whole texels: 5 at a scale of 0.5 gives 2. A result of 0 makes
    // ResizeTga free the image and return null.
    m_nWidth = int(float(width) * m_fScale);
    m_nHeight = int(float(height) * m_fScale);
    return out;
    UNGUARD;
}

// Averages each channel over the texels from x0 up to but not including x1, and likewise for y,
// rounding down. The rectangle is not clipped, so the caller keeps it inside the buffer; rowLength
// counts texels, not bytes.
uint32_t cTexture::GetRectColor(int x0, int y0, int x1, int y1, const uint32_t* buffer, int rowLength)
{
    // Each side is clamped before multiplying, since two negative sides would give a positive
    // count. An empty rectangle returns 0 and never reaches the division.
    const uint64_t count = uint64_t(std::max(0, x1 - x0)) * uint64_t(std::max(0, y1 - y0));
    if (count == 0)
        return 0;
    uint64_t a = 0, r = 0, g = 0, b = 0;
    for (int y = y0; y < y1; ++y)
    {
        const uint32_t* row = buffer + size_t(y) * size_t(rowLength);
        // 32-bit sums per row: a row is at most 65535 texels, far below where they overflow.
        uint32_t ra = 0, rr = 0, rg = 0, rb = 0;
        for (int x = x0; x < x1; ++x)
        {
            const uint32_t t = row[x];
            ra += t >> 24;
            rr += (t >> 16) & 0xFF;
            rg += (t >> 8) & 0xFF;
            rb += t & 0xFF;
        }
        a += ra;
        r += rr;
        g += rg;
        b += rb;
    }
    return uint32_t(a / count) << 24 | uint32_t(r / count) << 16 | uint32_t(g / count) << 8 | uint32_t(b / count);
}

// Takes over in: it is freed, or returned itself when the size does not change, so the caller goes
// on with the returned pointer only. Each axis is handled by its own rule: a growing one blends
// neighbouring texels, any other averages boxes of source texels.
uint32_t* cTexture::ResizeTga(uint32_t* in)
{
    GUARD("cTexture::ResizeTga");
    if (!in)
        return nullptr;
    const int W = m_nOriginalWidth, H = m_nOriginalHeight;
    const int w = m_nWidth, h = m_nHeight;
    if (w <= 0 || h <= 0 || W <= 0 || H <= 0)
    {
        SFREE(in);
        return nullptr;
    }
    if (w == W && h == H)
        return in;
    uint32_t* out = static_cast<uint32_t*>(SMALLOC(size_t(w) * size_t(h) * 4));
    const int64_t one = 65536;
    // Steps of 16.16 positions; the products need 64 bits from a side of 32768 on.
    const int64_t enlargeX = w > 1 ? (int64_t(W) * one - one) / (w - 1) : 0;
    // The enlarging step spreads the targets from the first source texel to the last: 2 texels to
    // 3 gives a step of 32768 and positions 0, 0.5 and 1. The steps are computed whichever branch
    // follows, so a target side of 1 must not divide by zero.
    const int64_t enlargeY = h > 1 ? (int64_t(H) * one - one) / (h - 1) : 0;
    // Shrinking 4 texels to 2 gives a step of 131072 and the boxes 0 to 2 and 2 to 4. On an axis
    // that does not grow the step is at least 65536, so no box is empty.
    const int64_t boxX = int64_t(W) * one / w;
    const int64_t boxY = int64_t(H) * one / h;

    if (w > W && h > H)
    {
        for (int j = 0; j < h; ++j)
        {
            const int64_t y = j * enlargeY;
            // The row below the last one does not exist, so the last row is blended with itself.
            const int y0 = int(y >> 16), y1 = std::min(y0 + 1, H - 1);
            const int fy = int(y & 65535);
            const uint32_t* top = in + size_t(y0) * size_t(W);
            const uint32_t* bottom = in + size_t(y1) * size_t(W);
            uint32_t* dst = out + size_t(j) * size_t(w);
            for (int i = 0; i < w; ++i)
            {
                const int64_t x = i * enlargeX;
                const int x0 = int(x >> 16), x1 = std::min(x0 + 1, W - 1);
                const uint32_t left = BlendTexel(top[x0], bottom[x0], fy);
                const uint32_t right = BlendTexel(top[x1], bottom[x1], fy);
                dst[i] = BlendTexel(left, right, int(x & 65535));
            }
        }
    }
    else if (w > W)
    {
        // Only the width grows: the rows r0 to r1 are averaged in two neighbouring columns and the
        // two results are blended. With equal heights the box is a single row.
        for (int j = 0; j < h; ++j)
        {
            const int64_t y = j * boxY;
            const int r0 = int(y >> 16), r1 = int((y + boxY) >> 16);
            uint32_t* dst = out + size_t(j) * size_t(w);
            for (int i = 0; i < w; ++i)
            {
                const int64_t x = i * enlargeX;
                const int c = int(x >> 16), next = c < W - 1 ? c + 1 : c;
                const uint32_t a = GetRectColor(c, r0, c + 1, r1, in, W);
                const uint32_t b = GetRectColor(next, r0, next + 1, r1, in, W);
                dst[i] = BlendTexel(a, b, int(x & 65535));
            }
        }
    }
    else if (h > H)
    {
        // The same with the axes exchanged: columns are averaged in two neighbouring rows, then
        // blended by fy.
        for (int j = 0; j < h; ++j)
        {
            const int64_t y = j * enlargeY;
            const int r = int(y >> 16), next = r < H - 1 ? r + 1 : r;
            const int fy = int(y & 65535);
            uint32_t* dst = out + size_t(j) * size_t(w);
            for (int i = 0; i < w; ++i)
            {
                const int64_t x = i * boxX;
                const int c0 = int(x >> 16), c1 = int((x + boxX) >> 16);
                const uint32_t a = GetRectColor(c0, r, c1, r + 1, in, W);
                const uint32_t b = GetRectColor(c0, next, c1, next + 1, in, W);
                dst[i] = BlendTexel(a, b, fy);
            }
        }
    }
    else
    {
        for (int j = 0; j < h; ++j)
        {
            const int64_t y = j * boxY;
            const int r0 = int(y >> 16), r1 = int((y + boxY) >> 16);
            uint32_t* dst = out + size_t(j) * size_t(w);
            for (int i = 0; i < w; ++i)
            {
                const int64_t x = i * boxX;
                dst[i] = GetRectColor(int(x >> 16), r0, int((x + boxX) >> 16), r1, in, W);
            }
        }
    }
    SFREE(in);
    return out;
    UNGUARD;
}

// Keeps the top bits of each channel and packs them with alpha highest and blue lowest. With 0, 5,
// 6 and 5 bits, 0xFF8040C0 becomes 0x8218: red 16 << 11, green 16 << 5, blue 24. A channel may
// have at most 8 bits, or the right shift would be negative.
uint32_t cTexture::PackTexel(uint32_t t) const
{
    const int A = m_nAlphaBits, R = m_nRedBits, G = m_nGreenBits, B = m_nBlueBits;
    const uint32_t a = t >> 24, r = (t >> 16) & 0xFF, g = (t >> 8) & 0xFF, b = t & 0xFF;
    // A channel of no bits contributes nothing (a shift by 8 would keep the top bit).
    const uint32_t pa = A ? (a >> (8 - A)) << (R + G + B) : 0;
    const uint32_t pr = R ? (r >> (8 - R)) << (G + B) : 0;
    const uint32_t pg = G ? (g >> (8 - G)) << B : 0;
    const uint32_t pb = B ? b >> (8 - B) : 0;
    return pa | pr | pg | pb;
}

// Packs the texels into the format given by the channel bit counts, then frees in. It reads
// m_nWidth * m_nHeight texels, so in must already have the scaled size.
uint8_t* cTexture::ConvertTga(uint32_t* in)
{
    GUARD("cTexture::ConvertTga");
    if (!in)
        return nullptr;
    int bytes = (m_nAlphaBits + m_nRedBits + m_nGreenBits + m_nBlueBits) / 8;
    // A format of 24 bits is stored in 4 bytes, with the top byte left 0 by PackTexel.
    if (bytes == 3)
        bytes = 4;
    const size_t count = size_t(std::max(0, m_nWidth)) * size_t(std::max(0, m_nHeight));
    // At least one byte is requested, so an image without texels does not ask for a block of size
    // 0.
    uint8_t* out = static_cast<uint8_t*>(SMALLOC(std::max<size_t>(count * size_t(bytes), 1)));
    // The search starts from the stored limits, so the new range also takes in what they held
    // before. Alpha is measured at 8 bits, before packing drops any of them.
    uint32_t lowest = uint32_t(m_nAlphaMin), highest = uint32_t(m_nAlphaMax);
    const bool same = bytes == 4 && m_nAlphaBits == 8 && m_nRedBits == 8 && m_nGreenBits == 8 && m_nBlueBits == 8;
    for (size_t i = 0; i < count; ++i)
    {
        const uint32_t a = in[i] >> 24;
        lowest = std::min(lowest, a);
        highest = std::max(highest, a);
    }
    if (same)
        memcpy(out, in, count * 4);
    else
        for (size_t i = 0; i < count; ++i)
        {
            const uint32_t v = PackTexel(in[i]);
            uint8_t* p = out + i * size_t(bytes);
            // The low byte goes first, whatever the number of bytes.
            for (int k = 0; k < bytes; ++k)
                p[k] = uint8_t(v >> (8 * k));
        }
    m_nAlphaMin = int32_t(lowest);
    m_nAlphaMax = int32_t(highest);
    SFREE(in);
    return out;
    UNGUARD;
}
